#pragma once
// What the enhancement windows share, at an NPC or opened by a charm: a frame of their own
// picture that starts centred and hidden, with the close (97), go (98) and cancel (99) buttons;
// the upgrade answer (81) and the charm reply (145) handed to the window; the premium offer's
// icons in the cash grid; and the one-slot placements whose bag copies stay marked while the
// window holds them. Each window keeps its own slots, texts and requests.
#include <cstdint>

#include "ui/INTERBASE.h"
#include "windows/items/EnhanceCommon.h"

class InterSTATIC;
class InterWindow;
class ListCtrl;

// The premium offer's cash item, and the benefit icon a premium account sees in its place.
constexpr uint64_t kPremiumCashIcon = 1008000161;
constexpr uint64_t kPremiumBenefitIcon = 800000045;

class EnhanceWindow : public INTERBASE {
public:
    ~EnhanceWindow() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    bool Shown() const;
    // A packet handed on to the window: the upgrade answer or the charm reply, each read within
    // its length (a packet too short for its opcode is nothing).
    void OnPacket(const uint8_t* packet, int length);
    virtual void OnUpgradeAnswer(const uint8_t* packet, int length) = 0;
    virtual void OnTalkReply(const uint8_t* packet, int length);
    // Marks or unmarks the bag item in the slot, with the window's own line for a slot out of
    // range.
    void SetItemMask(uint64_t itemId, int bagSlot, uint8_t value);
    // The premium offer's cash item in the cash grid while shown and offered; cleared otherwise.
    void SetCashItemIcon(bool show);

    InterWindow* frame = nullptr;
    ListCtrl* cashGrid = nullptr;  // null in a window the offer does not serve
    // The cost and count lines under the slots, null in a window without them.
    InterSTATIC* costText = nullptr;
    InterSTATIC* countText = nullptr;

protected:
    // `centredOn` is the picture whose size centres the frame after a screen-size change (the
    // frame's own when null); `maskLine` the printf line of a bag slot out of range.
    EnhanceWindow(OBJECT* owner, const char* image, const char* centredOn, const char* maskLine);
    // The close, go and cancel buttons at their places on the frame.
    void AddButtons(int closeX, int closeY, int goX, int goY, int cancelX, int cancelY);
    void AddButtons() { AddButtons(227, 4, 65, 411, 142, 411); }
    // The cost and the count lines under the slots.
    void AddResultLines();
    // The answer's cost (with thousands marks) and count in the two lines.
    void ShowCostAndCount(const enhance::UpgradeResult& r);
    // After the slots are emptied: the cash item's icon taken away unless the account is a
    // premium one, and the two lines emptied.
    void ResetCashAndLines();
    // The benefit icon in the cash grid for a premium account, unless the grid holds one.
    void ShowBenefitIcon();
    // The charm reply that opens a charm window: the talk's pending flag cleared by any reply
    // long enough to carry it, true when it is the own character's reply of the sub-command.
    static bool CharmReplyFor(const uint8_t* packet, int length, uint32_t talkSub);
    // Go with the premium offer on and the slots ready shows the offer instead; true when it did.
    static bool OfferTakesGo(bool ready);
    // The one-slot placement of a window that marks its bag copies itself: the answered item's
    // icon in the grid (a first one given back), its bag copy marked and the bag slot kept.
    void PlaceMarked(ListCtrl* grid, int* kept, const enhance::UpgradeResult& r);
    // The grid's item given back: its bag copy unmarked, the icon deleted, no bag slot kept.
    void ReturnMarked(ListCtrl* grid, int* kept);

    // Whether the grid holds an item in the slot.
    static bool Holds(const ListCtrl* grid, int slot = 0);

    // The update pass while the window is shown (the modal flag unless the window says else).
    virtual void WhileShown();
    virtual void OnButton(int button) = 0;

    // The picture whose size centres the frame after a screen-size change.
    const char* centredOn_;

private:
    const char* maskLine_;
};

// A line of refused placement or go the enchant-like windows share (results 3 to 13, the
// enchant's own count line aside); 0 for a result with a line of its window's own.
int EnchantRefusalText(int result);
