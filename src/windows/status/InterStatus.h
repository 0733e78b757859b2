#pragma once
// The character status window: one page with what the server reports about the own character
// (or, in the ability-reset mode, about the character worked on), and behind it the learn panel
// where free skill points go into skills and the skill-slot reset item empties one slot.
#include <cstdint>
#include <functional>

#include "ui/INTERBASE.h"

class ButtonClass;
class ComboBox;
class GageBar;
class InterMsgBox;
class InterWindow;
class ListCtrl;
class TextBox;
struct CharacterInfo;
struct WindowPosEntry;

constexpr int kStatusFieldCount = 25;
constexpr int kLearnPages = 2;
constexpr int kLearnEntries = 15;
constexpr int kLearnSlots = 16;
constexpr int kLearnMaxInvested = 20;
constexpr uint64_t kSkillSlotResetItem = 1008000074;
constexpr int kSwapFramesCode = 20090131;
constexpr int kClickAreaFirst = 20100903;
constexpr int kToMugongButton = 150;
constexpr int kLearnButtonFirst = 300;
constexpr uint32_t kLearnChangedColour = 0xC87878FFu;
constexpr uint32_t kLearnNormalColour = 0xC89EF9E4u;

// One learn entry of a record page: skill id, level and the flag that asks for line 952.
struct LearnEntry {
    uint16_t skillId = 0;
    uint8_t level = 0;
    uint8_t flag = 0;
};

// Named views over the record's blocks: the learn entries of both pages, the free skill points
// and the 30 invested-point bytes (first page, then second) are kept as the answers carried them.
LearnEntry LearnEntryOf(const CharacterInfo& info, int page, int index);
int FreeSkillPoints(const CharacterInfo& info);
uint8_t InvestedPoints(const CharacterInfo& info, int index);  // 0..29
// The 15 bytes of a page's learn entries as sent in the learn request.
void LearnEntryBytes(const CharacterInfo& info, int page, uint8_t out[60]);
// The war values: class (0 none, 1..3), rank (1..8) and number.
int WarClass(const CharacterInfo& info);
int WarRank(const CharacterInfo& info);
int32_t WarNumber(const CharacterInfo& info);

// What the status windows ask of owners still to come.
struct StatusWindowLinkSet {
    // The personal shop is busy (refuses Toggle and ShowLearnPanel).
    std::function<bool()> personalShopBusy;
    // The own pet count the pet status window keeps.
    std::function<int()> petCount;
    // The martial-arts window moves its frame to (x, y) and toggles (button 150); false when it
    // does not exist.
    std::function<bool(int x, int y)> showMugongAt;
};
StatusWindowLinkSet& StatusWindowLinks();

class InterStatus : public INTERBASE {
public:
    InterStatus(int x, int y, int openFlag, OBJECT* manager, WindowPosEntry* entry);
    ~InterStatus() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    void NoOp() {}

    void Toggle();
    bool Shown() const;
    bool LearnShown() const;
    void RefreshInfoPage();
    void SetPetCount(int n);
    void OnOwnStatusPacket(const uint8_t* packet);
    void RefreshOwnStatus(bool keepLastValue = false);
    void RefreshObservedStatus();
    void OnServerPacket(const uint8_t* packet, int length);

    // Rank grades and titles, propensity marks.
    void SetRankGrade(int32_t points, int32_t id);
    void SetObservedRankTitle(int32_t points, int32_t side);
    static const char* GetPropensityText(int32_t propensity);
    static uint32_t GetColourOfPropensity(int32_t propensity);

    // The learn panel.
    void ShowLearnPanel(bool show, int x, int y);
    void SwapFrames(int code);
    void SendLearnRequest(int buttonId);
    void RefreshLearnLists(const uint8_t* packet, int length);
    void OnLearnResult(const uint8_t* packet, int length);
    // The skill-slot reset item's use was answered with result 1: the panel waits for a slot.
    void BeginSkillSlotReset(int bagSlot);
    void OnSkillSlotResetResult(const uint8_t* packet, int length);
    void OnStatusResetResult(const uint8_t* packet, int length);

    InterWindow* frame = nullptr;
    TextBox* fields[kStatusFieldCount + 1] = {};  // 1..25
    GageBar* gauges[4] = {};                      // HP, MP, ST, experience
    ComboBox* titles = nullptr;

    InterWindow* learnFrame = nullptr;
    ListCtrl* lists[kLearnPages] = {};
    ButtonClass* learnButtons[kLearnPages][kLearnSlots] = {};
    TextBox* slotTexts[kLearnPages][kLearnSlots] = {};
    TextBox* freePoints = nullptr;
    ButtonClass* clickAreas[kLearnSlots] = {};
    ButtonClass* toMugong = nullptr;
    InterMsgBox* confirm = nullptr;
    bool secondTabAdded = false;
    int chosenSlot = 0;
    int chosenSkill = 0;        // the chosen icon's skill id when the box was shown
    int cursorResource = 108;   // the client cursor the panel asks for

private:
    void BuildMainFrame(int x, int y, int openFlag);
    void BuildLearnFrame();
    void FillCommon(const CharacterInfo& r);
    void OnLearnClick(int id);
    void OnConfirmAnswer(intptr_t answer);
    void OnLearnFrameClosed();

    WindowPosEntry* entry_ = nullptr;
};

// The bag slot of the skill-slot reset item in use, -1 when none is pending (bag slot 0 is a
// valid slot).
extern int32_t PendingSkillSlotReset;
// The frame of the stat page while the status window lives (null before and after): the frames'
// rules compare with it without reaching into a window that may be going.
extern InterWindow* StatusStatPageFrame;
