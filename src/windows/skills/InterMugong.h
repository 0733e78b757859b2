#pragma once
// The martial-arts window: the attack, other and ascension pages the own side, job and grade
// allow, the learn and restore buttons of every technique, the raise buttons of the ascension
// techniques, and the combo and song sub-windows. It keeps no martial-art state of its own:
// every own record from the server rebuilds the pages from the martial-art table, and only the
// restore selection and the time of the last combo registration survive a rebuild. While an
// ability initiation runs (the preview mode) it shows the preview record and changes nothing.
#include <cstdint>
#include <functional>

#include "ui/INTERBASE.h"

class IFManager;
class InterWindow;
class ButtonClass;
class TextBox;
class ListCtrl;
class SlotObject;
struct CharacterInfo;

constexpr int kAttackSlots = 32, kOtherSlots = 28, kAscensionSlots = 18;
constexpr int kLearnedSlots = 76;
constexpr int kRaiseButtons = 12;
constexpr int kComboSlots = 16, kSongSlots = 7;
constexpr int kAttackListId = 4, kOtherListId = 5, kAscensionListId = 131, kComboListId = 43,
              kSongListId = 142;
constexpr uint64_t kRestoreItemId = 1008000012;
constexpr int kRestoreFromBag = 1, kRestoreFromPetBag = 60;
constexpr uint32_t kComboGapMs = 30000;
constexpr int kMugongCloseButton = 9, kMugongRegisterButton = 11, kMugongLearnPanelButton = 693;
constexpr int kComboRegisterButton = 7, kComboCancelButton = 8, kComboCloseButton = 10;
constexpr int kSongRegisterButton = 1000, kSongCancelButton = 1001;
constexpr int kFirstLearnButton = 12, kFirstRestoreButton = 72;
constexpr int kFirstRaiseButton = 20081021;
constexpr uint32_t kSongHead = 901303;
constexpr uint32_t kSongNotes[3] = {900401, 900402, 900403};

extern const char* const kMugongPages[3];
extern const char* const kMugongMusicianPages[3];
extern const char* const kMugongLearnImage;
extern const char* const kComboFrameImage;
extern const char* const kSongFrameImage;

// The martial-art values of the own character (or of its preview copy) that the character
// records do not carry by name: the server's record puts the learned technique ids by page slot
// where the client keeps its 304-byte block, the 18 ascension entries in the 144-byte block.
struct MugongValues {
    uint8_t dataValid = 0;
    uint32_t combo[kComboSlots] = {};
    int32_t ascensionPoints = 0;
};
MugongValues& OwnMugongValues();
MugongValues& PreviewMugongValues();
// The learned id of page slot b (0..75) and ascension entry n (0..17) of a record.
uint32_t LearnedId(const CharacterInfo& info, int b);
void AscensionEntry(const CharacterInfo& info, int n, uint32_t* id, uint32_t* level);

// What the window asks of the windows and characters around it (empty: not there).
struct MugongWindowLinks {
    // The learn effect on the character with the id (characters).
    std::function<void(int characterId)> learnEffect;
    // The status window's learn panel (show, x, y) and its values; the pet status window's.
    std::function<void(bool show, int x, int y)> showLearnPanel;
    std::function<bool()> learnPanelShown;
    std::function<void()> refreshStatus;
    std::function<void()> refreshPetStatus;
    // A personal shop deal is busy: the window does not open.
    std::function<bool()> personalShopBusy;
    // The own pet's id (the restore request from the pet bag carries it).
    std::function<int()> ownPetId;
    // The pet bag (list 60), null without it.
    std::function<ListCtrl*()> petBag;
    // The master and disciple window refreshes its list after a rebuild.
    std::function<void()> refreshDiscipleList;
};
MugongWindowLinks& MugongLinks();

// The preview mode of an ability initiation (the initiation window owns it).
bool SkillPreviewMode();
void SetSkillPreviewMode(bool on);

class InterMugong : public INTERBASE {
public:
    InterMugong(int x, int y, int open, IFManager* manager);
    ~InterMugong() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    void Toggle();
    bool Shown() const;
    int CheckUseItem(uint64_t itemId, int16_t itemSlot, int sourceList);
    // The technique the transformed body's special items use: over the first list's slots, the
    // last learned technique (a martial art's own id ends in 0) the level allows; 0 for none.
    int32_t SpecialUseTechnique(int ownLevel) const;
    // Own record (packet: the 107 that asked for it, or null after a rebuild) and preview.
    void FillPages(const uint8_t* packet);
    void FillPreviewPages();
    void ShowNameAndPoints();
    void ShowPreviewNameAndPoints();
    bool CloseOnEscape();
    void OnPacket(const uint8_t* packet, int length);
    void OnButton(int id);
    // Every frame: the learn and restore buttons, the restore selection, the position record.
    void UpdateFrame();

    // Combos and the song.
    void RefreshComboGrid();
    void EmptyComboSlot(int slot);
    void SendComboRegistration(bool wholeTable);
    void FillSongGrid();
    void NextSongNote(int slot);
    void SendSong();
    // The combo grid's drop rules for a technique put down on slot s (true: placed).
    bool DropOnComboGrid(const SlotObject& held, int sourceList, int slot);
    void OpenComboFrame();

    InterWindow* frame = nullptr;
    InterWindow* comboFrame = nullptr;
    InterWindow* songFrame = nullptr;
    ListCtrl* attackList = nullptr;
    ListCtrl* otherList = nullptr;
    ListCtrl* ascensionList = nullptr;
    ListCtrl* comboGrid = nullptr;
    ListCtrl* songGrid = nullptr;
    ButtonClass* learnButtons[kAttackSlots + kOtherSlots] = {};
    ButtonClass* restoreButtons[kAttackSlots + kOtherSlots] = {};
    ButtonClass* raiseButtons[kRaiseButtons] = {};
    ButtonClass* ascensionTab = nullptr;
    ButtonClass* registerButton = nullptr;
    TextBox* levelTexts[kRaiseButtons] = {};
    TextBox* ascensionPointsText = nullptr;
    TextBox* nameText = nullptr;
    TextBox* pointsText = nullptr;
    int32_t restoreSlot = -1;
    int32_t restoreSource = kRestoreFromBag;
    uint32_t lastComboSend = 0;
    bool comboSent = false;  // a registration was sent in this run
    // The combo heads' states (1 registered, 2 open, 3 changed, 4 locked) and values.
    uint8_t comboState[4] = {};
    int32_t comboValue[4] = {};
    IFManager* manager = nullptr;

private:
    void Build(int x, int y);
    void FillLists(const CharacterInfo& info, bool preview);
    void FillAscension(const CharacterInfo& info, const MugongValues& values, bool preview);
    void BuildComboHeads(const CharacterInfo& info, bool anySide, bool own);
    void DropRestoreSelection();
    void Close();
    void Open();
    void Learn(int b);
    void Restore(int b);
    void Raise(int k);
    void OnLearnResult(const uint8_t* p, int length);
    void OnRestoreResult(const uint8_t* p, int length);
    void OnRaiseResult(const uint8_t* p, int length);
    void OnComboResult(const uint8_t* p, int length);
    void OnComboInfo(const uint8_t* p, int length);
    void OnSideChange(const uint8_t* p, int length);
    void OnSongResult(const uint8_t* p, int length);
    void OnItemSlotResult(const uint8_t* p, int length);
    SlotObject* PageObject(int b) const;
    int PageOf(int b) const { return b < kAttackSlots ? 1 : 2; }
    void Line(int text) const;
};

// Posts the HUD's quick-slot rebuild (message 1074) once the own bag has come.
void RebuildHudQuickSlots();

// The registered window (null while the interface has none).
InterMugong* TheMugongWindow();
