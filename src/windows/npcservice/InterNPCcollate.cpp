/*
 * Drives the combination window from the drop of a material to the server's verdict on the new
 * item. MarkCollateDrop marks the bag item at once; OnUpgradeAnswer later places it in the next
 * material slot or takes the mark off again. materialBagSlots_ pairs each material slot with the
 * bag slot it came from, and ClearSlots needs that pairing to give the items back.
 */
#include "windows/npcservice/InterNPCcollate.h"

#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "framework/ObjectMessage.h"
#include "net/PacketDispatcher.h"
#include "ui/INTERBASE.h"
#include "ui/InterWindow.h"
#include "ui/UiHelpers.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/items/CharmWindows.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/npcservice/NpcServiceRegistry.h"
#include "windows/npcservice/NpcServiceWindowOps.h"
#include "windows/npcservice/NpcServiceWindows.h"
#include "windows/npcservice/UpgradeBands.h"
#include "windows/slots/DragDrop.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/SlotLinks.h"

using namespace enhance;

namespace {

// The highest bag slot accepted, itself included: 114 passes and 115 does not.
constexpr int kMaskSlotLimit = 114;

// Null without a bag, past the limit, or when the slot holds no ItemClass; callers must test the
// result.
ItemClass* BagItem(uint32_t slot) {
    ListCtrl* bag = CharacterBag();
    return bag && slot <= static_cast<uint32_t>(kMaskSlotLimit)
               ? dynamic_cast<ItemClass*>(bag->At(static_cast<int>(slot)))
               : nullptr;
}

}  // namespace

void MarkCollateDrop(int bagSlot) {
    if (bagSlot < 0 || bagSlot > kMaskSlotLimit) {
        LogLine("NPCAging SetItemMask slot error:%d", bagSlot);
        return;
    }
    if (ItemClass* item = BagItem(static_cast<uint32_t>(bagSlot)))
        item->inUseMark = 1;
}

InterNPCcollate* TheCollateWindow() {
    return NpcServiceAs<InterNPCcollate>(NpcServiceWindow::kCombination);
}

InterNPCcollate::InterNPCcollate(OBJECT* newOwner)
    : NpcUpgradeWindow(newOwner, NpcServiceWindow::kCombination, kCollateImage, "combination",
                       "collate SetItemMask  slot error :%d") {
    const int32_t xy[8] = {113, 66, 27, 153, 198, 153, 113, 237};
    materialGrid = MakeSlotGrid(this, frame, 47, kCollateSlots, xy, 12);
    AddButtons();
}

ListCtrl* InterNPCcollate::GridOf(int listId) const {
    return listId == 47 ? materialGrid : nullptr;
}

// ClearSlots reaches only bag slots recorded by an answer. A drop still waiting for its answer is
// marked but not recorded, hence UnmaskBag here.
void InterNPCcollate::Close() {
    NpcUpgradeWindow::Close();
    UnmaskBag();
}

void InterNPCcollate::ClearSlots() {
    for (int s = 0; s < kCollateSlots; ++s)
        ReturnSlot(materialGrid, s, &materialBagSlots_[s]);
}

void InterNPCcollate::OnUpgradeAnswer(const uint8_t* p, int length) {
    if (!UpgradeAnswerFor(NpcServiceWindow::kCombination, p, length))
        return;
    UpgradeResult r;
    if (!UpgradeResult::Read(p, length, &r))
        return;
    // Tested before the result is read, so an answer with a larger slot changes nothing, whatever
    // its sub-command.
    if (r.bagSlot > static_cast<uint32_t>(kMaskSlotLimit)) {
        LogLine("collate  slot error:%u ", r.bagSlot);
        return;
    }
    const int sub = r.subCommand;
    LogLine("npc combination answer : sub %d result %d", sub, r.result);
    // Undoes the mark set by MarkCollateDrop when the server turns the material down.
    const auto unmaskSlot = [&] {
        if (ItemClass* item = BagItem(r.bagSlot))
            item->inUseMark = 0;
    };
    switch (r.result) {
        case 0:
            if (sub == 30) {
                ChatText(1127);
                ClearSlots();
                PlayVoice(19);
            }
            break;
        case 1:
            if (sub == 30) {
                ChatText(1128);
                ClearSlots();
                PlayVoice(16);
            } else if (sub == 32) {
                ChatText(1129);
                // Searches from the top for the slot after the last filled one: with 0 and 1 held,
                // Holds fails for 2 and succeeds for 1, giving slot 2. This relies on slots being
                // filled in order.
                const int slot = Holds(materialGrid, 2)   ? 3
                                 : Holds(materialGrid, 1) ? 2
                                 : Holds(materialGrid, 0) ? 1
                                                          : 0;
                PlaceAnswered(materialGrid, slot, r, &materialBagSlots_[slot]);
            } else {
                ChatText(1130);
                ClearSlots();
            }
            break;
        case 4:
            ChatText(1132);
            ClearSlots();
            break;
        // Results 5 to 8 only report; the materials stay in place.
        case 5: ChatText(1133); break;
        case 6: ChatText(1134); break;
        case 7: ChatText(1135); break;
        case 8: ChatText(1136); break;
        case 9:
            ChatText(1137);
            unmaskSlot();
            break;
        case 10:
            ChatText(1131);
            SetItemMask(r.itemId, static_cast<int>(r.bagSlot), 0);
            break;
        case 18:
            ChatText(4439);
            unmaskSlot();
            break;
        default: break;
    }
    // Only a finished combination, sub-command 30 with result 0 or 1, reports money, and only an
    // amount above zero.
    if (sub == 30 && (r.result == 0 || r.result == 1) && r.money > 0)
        ShowMoneyPaid(r.money);
}

// The 30 sent here is the sub-command OnUpgradeAnswer tests for; a 39 answered with result 1 falls
// to its last branch, which empties the grid.
void InterNPCcollate::OnButton(int button) {
    if (button == 97)
        SendNpcClose();
    else if (button == 98)
        SendCharmUpgrade(0, 30, 0, 0);
    else if (button == 99 && Holds(materialGrid, 0))
        SendCharmUpgrade(0, 39, 0, 0);
}

// ---- the box's registry -----------------------------------------------------------------------

void InstallCollateWindow() {
    RegisterNpcServiceWindow(NpcServiceWindow::kCombination, GridWindowOps<InterNPCcollate>());
}
