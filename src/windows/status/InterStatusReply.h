#pragma once
// The status-reset window: a status-reset item takes invested skill points back, one click per
// point on the skills listed, until the item's points are used up; OK sends the choice and the
// server's answer consumes the item.
#include <cstdint>

#include "ui/INTERBASE.h"

class ButtonClass;
class InterWindow;
class ListCtrl;
class TextBox;
struct WindowPosEntry;

constexpr uint64_t kStatusResetFive = 1008000009;
constexpr uint64_t kStatusResetOne = 1008000010;
constexpr int kResetSlots = 20;
constexpr int kResetInventoryBag = 1;
constexpr int kResetPetBag = 60;
constexpr int kResetNoSlot = -1;

// The in-use mark of every inventory (0..65) and pet-bag (0..15) item with the id.
void MarkResetItems(uint64_t itemId, bool mark);

class InterStatusReply : public INTERBASE {
public:
    InterStatusReply(int x, int y, int openFlag, OBJECT* manager, WindowPosEntry* entry);
    ~InterStatusReply() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    int CheckUseItem(uint32_t idLow, uint32_t idHigh, int slot, int bag);
    void Show(bool show);
    bool Shown() const;
    void ClearMarks();
    void FillSlots(const uint8_t* packet);
    void StatusResetRequest();
    // The answer arrived: no reset pending any more (the OK button may send again).
    void EndPending() { pendingSlot = kResetNoSlot; sending = false; }

    // The bag slot of the item in use; -1 when none is pending (bag slot 0 is a valid slot).
    int32_t pendingSlot = kResetNoSlot;
    int32_t bag = kResetInventoryBag;
    uint64_t itemId = 0;
    int32_t pointsLeft = 0;
    int32_t invested[kResetSlots] = {};
    int32_t taken[kResetSlots] = {};
    // A request is out: OK stays without effect until the answer, so one item is used once.
    bool sending = false;

    InterWindow* frame = nullptr;
    ListCtrl* list = nullptr;
    ButtonClass* slotButtons[kResetSlots] = {};
    TextBox* slotTexts[kResetSlots] = {};
    TextBox* pointsText = nullptr;
    ButtonClass* okButton = nullptr;
    ButtonClass* cancelButton = nullptr;

private:
    void OnSlotClick(int k);
    WindowPosEntry* entry_ = nullptr;
};
