#pragma once
// The pet quick-slot bar: ten slots of pet items, pet martial arts and pet actions through which
// the player commands the own pet (right click or Shift+F1..F10), an auto-use toggle per slot
// that fires potions and skills on HP/MP thresholds and timers, four behaviour modes, the pet's
// buff icons, and the riding state that decides what may be used. It has a vertical and a
// horizontal frame sharing one position; one is shown at a time. Its layout is kept per pet in
// "<pet name>.scp" in the client folder.
#include <cstdint>
#include <functional>
#include <string>

#include "ui/INTERBASE.h"
#include "windows/status/pets/PetQuickslotRules.h"

class ButtonClass;
class CCheckBaks;
class InterWindow;
class ListCtrl;
class QuickClass;
class TextBox;
struct WindowPosEntry;

// What the bar reaches outside this layer.
struct PetQuickslotLinkSet {
    // The own pet's object while it is out (null otherwise); orders go to it as messages.
    std::function<OBJECT*()> ownPet;
    // The pet summon (or dismissal) request of the inventory window.
    std::function<void()> requestSummon;
    // A personal shop is set up or visited (the F-keys are ignored then).
    std::function<bool()> shopBusy;
    // The pet status window's grids: the pet bag (60) and the action list (70).
    std::function<ListCtrl*(int list)> petList;
    // The pet's speed factor (1.2, 1.5 or 2.0 while a riding speed skill runs).
    std::function<float()> petSpeed;
};
PetQuickslotLinkSet& PetQuickslotLinks();

// One bar slot's entry.
struct PetBarEntry {
    bool filled = false;
    int kind = 0;
    int64_t id = 0;  // the low 32 bits sign-extended, as the bar keeps every id
    int32_t count = 0;
    int sourceList = 0;
    int sourceSlot = 0;
    bool usable = false;
    uint64_t coolEndMs = 0;  // the cool-down's end on the slot clock (0: none)
};

struct AutoUseTimer {
    float elapsed = 100.0f;
    float period = 100.0f;
    bool enabled = true;
};

struct PetBuffIcon {
    bool filled = false;
    int64_t id = 0;
    uint64_t durationMs = 0;
    uint64_t startMs = 0;
    bool fromItem = false;
    int tooltipTexts[2] = {0, 0};  // the kind-bound items' texts for another pet kind (0: own)
    QuickClass* icon = nullptr;
};

class InterPetQuickslot : public INTERBASE {
public:
    InterPetQuickslot(int x, int y, OBJECT* manager, WindowPosEntry* entry);
    ~InterPetQuickslot() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    // Showing and shape.
    InterWindow* ToggleVisible(bool switchShape, bool force);
    void SwitchOrientation();
    void ToggleLock();
    void FitVisibleFrame();
    void ClampToScreen();
    bool Shown() const;
    int ShownOrientation() const;  // 0 vertical, 1 horizontal, -1 neither

    // Entries.
    void RegQuick(int listId, int slot);
    void MoveSlot(int target, int source, bool swap);
    void Throw(int slot);
    void Clear();
    bool SetItemEntry(int64_t id, int kind, int32_t count, int slot, int sourceList,
                      int sourceSlot, bool quiet);
    bool SetMugongEntry(int64_t id, int kind, int slot, int sourceList, int sourceSlot,
                        bool quiet);
    bool SetActionEntry(int64_t id, int kind, int slot, int sourceList, int sourceSlot);

    // The slot file.
    void SaveSlotFile(int petKind);
    void LoadSlotFile(const char* petName, int petKind);
    void SaveAndClear(int petKind);
    void RegQuickSlotWithLoad(int kind, int sourceList, int sourceSlot, int slot, int32_t id,
                              bool quiet);
    void RefreshAll();

    // Use, automatic use, modes, riding, buffs.
    void ActionQuick(int slot);
    void UseItem(int slot);
    void UseMugong(int64_t id, int slot);
    void UseAction(int slot);
    void ToggleAutoUse(int slot);
    void UpdateAutoUse(float frameSeconds);
    void RestartAutoUseTimers(int64_t usedId);
    void SelectMode(int button, bool quiet);
    void ClearSlotValues();
    void OnPetAction(const uint8_t* packet, int length);
    int TakeBuffSlot(int64_t id);
    bool IsBuffActive(int64_t id) const;
    int GetSpeedClass() const;
    OBJECT* GetOwnPet() const;

    // Answers (the header's id, opcode and payload within the received length).
    void OnPacket(const uint8_t* packet, int length);

    // State (read by tests and the drawing).
    PetBarEntry entries[kPetBarSlots];
    AutoUseTimer timers[kPetBarSlots];
    bool toggleChecked[kPetBarSlots] = {};
    bool toggleEnabled[kPetBarSlots] = {};
    int32_t useMarks[kPetBarSlots] = {};
    PetBuffIcon buffs[kPetBuffSlots];
    int mode = 0;
    bool riding = false;
    bool locked = false;
    bool shiftHeld = false;
    bool registered = false;  // a class-5 item is registered at the server
    int32_t registeredCount = 0;
    bool reserved = false;    // a class-6 item is reserved
    int32_t reservedCount = 0;
    int reservedBagSlot = 0xFFFF;
    bool mpShort = false;
    int lastOrientation = -1;
    float speedFactor = 1.0f;  // the pet's riding speed (for the buff list's speed class)

    InterWindow* frames[2] = {};  // 0 vertical, 1 horizontal
    InterWindow* current = nullptr;
    ListCtrl* slots = nullptr;
    ListCtrl* buffList = nullptr;
    TextBox* countTexts[kPetBarSlots] = {};
    CCheckBaks* toggles[2][kPetBarSlots] = {};
    CCheckBaks* modeMarks[2][4] = {};
    ButtonClass* lockButtons[2] = {};
    int layoutFrame = 0;  // the frame the slot list lives in

private:
    void Release(int slot);  // unregister / unreserve the entry of the slot
    void EmptySlot(int slot);
    void SetCountText(int slot, int32_t count, bool show);
    void SyncToggles(int slot);
    void SyncIcon(int slot);
    void SendRegShortcut(int64_t id, int bagSlot, int action, int slot);
    int PetKindNow() const;
    void Place(int frame);
    void OnUseItemResult(const uint8_t* p, int n);
    void OnItemMoved(const uint8_t* p, int n);
    void OnRegShortcutResult(const uint8_t* p, int n, int headerId);
    void OnUserInfo(const uint8_t* p, int n);
    void OnSummonResult(const uint8_t* p, int n, bool forOwnPet);
    void OnAttackCoolTime(const uint8_t* p, int n);
    void OnMugongUseCoolTime(const uint8_t* p, int n);
    void OnMugongBuffAdded(const uint8_t* p, int n);
    void OnBuffRemoved(const uint8_t* p, int n);
    void OnItemBuffAdded(const uint8_t* p, int n);
    void StartArtCoolDown(int64_t artId);
    void PutBuff(int index, int64_t id, uint64_t durationMs, bool fromItem);
    void WritePosition();

    WindowPosEntry* entry_ = nullptr;
    PetQuickSlotFile file_;
    uint64_t lastFrameMs_ = 0;
};
