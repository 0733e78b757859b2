/*
 * Common course of the enhancement windows at an NPC: toggling them, filtering and finishing the
 * server's upgrade answers, and filling their slots. ShowAtNpc opens or closes and then empties
 * the slots through the derived class's ClearSlots. An answer passes ReadAnswer first, is placed
 * into a grid by the derived window's helpers, and ends in FinishAnswer. The NPC's number is kept
 * from Open to Close, so SendNpcClose has to run before Close to name the right NPC.
 */
#include "windows/npcservice/NpcUpgradeWindow.h"

#include "framework/Log.h"
#include "framework/MsgTable.h"
#include "ui/InterWindow.h"
#include "windows/manager/NpcTalkState.h"
#include "windows/npcservice/InterNPCEnchant.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/npcservice/NpcServiceWindows.h"
#include "windows/npcservice/UpgradeBands.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/ServicePackets.h"
#include "windows/slots/SlotObject.h"

using namespace enhance;

// The name is kept as a pointer, not copied, so it must outlive the window; a string literal does.
NpcUpgradeWindow::NpcUpgradeWindow(OBJECT* newOwner, NpcServiceWindow entry, const char* image,
                                   const char* name, const char* maskLine, bool titledByNpc)
    : EnhanceWindow(newOwner, image, kNpcCentreImage, maskLine),
      name_(name),
      entry_(entry),
      titledByNpc_(titledByNpc) {}

// The band check comes first because it also rejects a null packet and one too short for this
// window, before any field is read. On false, the result must not be used.
bool NpcUpgradeWindow::ReadAnswer(const uint8_t* p, int length, UpgradeResult* r) {
    if (!UpgradeAnswerFor(entry_, p, length) || !UpgradeResult::Read(p, length, r))
        return false;
    LogLine("npc %s answer : sub %d result %d", name_, r->subCommand, r->result);
    return true;
}

// Slots are cleared before the cost is shown, since a window's ClearSlots may also reset its
// lines, as EnchantTwinWindow's does through ResetCashAndLines. Result 1 plays voice 16 and result
// 0 voice 19; any other result ends without voice or cost.
void NpcUpgradeWindow::FinishAnswer(const UpgradeResult& r, bool clear, bool go, bool countToo) {
    if (clear)
        ClearSlots();
    if (!go || (r.result != 0 && r.result != 1))
        return;
    PlayVoice(r.result == 1 ? 16 : 19);
    if (countToo)
        ShowCostOrCount(r.money, r.points);
    else if (r.money > 0)
        ShowMoneyPaid(r.money);
}

// A call while shown closes the window whatever NPC it names, so moving to another NPC takes two
// calls.
void NpcUpgradeWindow::ShowAtNpc(int npc, int x, int y) {
    if (Shown()) {
        Close();
        LogLine("npc %s window closed", name_);
    } else {
        Open(npc, x, y);
    }
    ClearSlots();
}

void NpcUpgradeWindow::Open(int npc, int x, int y) {
    npcNumber = npc;
    if (titledByNpc_) {
        OpenServiceWindowAtNpc(this, frame, npc, x, y);
    } else {
        frame->x = x;
        frame->y = y;
        OpenServiceWindow(this, frame);
    }
    LogLine("npc %s window shown : npc %d", name_, npc);
}

// cashGrid decides the path: only a window that built one has an offer to put away. The number is
// zeroed last.
void NpcUpgradeWindow::Close() {
    if (cashGrid)
        CloseServedWindow(this, frame, cashGrid);
    else
        CloseServiceWindow(this, frame);
    npcNumber = 0;
}

void NpcUpgradeWindow::WhileShown() {
    InteractionLock = 1;
}

void NpcUpgradeWindow::SendNpcClose() {
    SendServiceClose(npcNumber);
}

// The base constructor has to have made the frame by now, as both the title and the grid use it.
AccessoryWindow::AccessoryWindow(OBJECT* newOwner, NpcServiceWindow entry, const char* image,
                                 const char* name, const char* maskLine, int title, int listId,
                                 const int32_t* xy)
    : NpcUpgradeWindow(newOwner, entry, image, name, maskLine, false) {
    frame->SetTitle(InterfaceTextTable().GetText(static_cast<uint32_t>(title)), false);
    accessoryGrid = MakeSlotGrid(this, frame, listId, 1, xy, 0);
}

uint64_t AccessoryWindow::AccessoryInSlot() const {
    return Holds(accessoryGrid) ? accessoryGrid->At(0)->itemId : 0;
}

// The id is read from the slot at sending time, not from acceptedAccessory, which keeps its value
// when the slot is emptied.
void AccessoryWindow::SendWithAccessory(uint32_t sub) {
    const uint64_t id = AccessoryInSlot();
    if (!id)
        return;
    UpgradePacket p;
    p.subCommand = sub;
    p.itemId = id;
    SendUpgrade(p);
}

// The chat line and the remembered id follow only a successful placement, so a refused answer
// leaves acceptedAccessory unchanged.
bool AccessoryWindow::PlaceAccessory(const UpgradeResult& r) {
    if (!PlaceAnswered(accessoryGrid, 0, r, &accessoryBagSlot_))
        return false;
    ChatText(3308);
    acceptedAccessory = r.itemId;
    return true;
}

// With itemList 40 the item's list is 40, the extra's 41 and the stone's 42; the cash grid shares
// 41 with the extra.
EnchantTwinWindow::EnchantTwinWindow(OBJECT* newOwner, NpcServiceWindow entry, const char* name,
                                     const char* maskLine, int itemList, int cashY)
    : NpcUpgradeWindow(newOwner, entry, kEnchantImage, name, maskLine) {
    const int32_t itemXy[2] = {113, 153}, stoneXy[2] = {113, 65}, extraXy[2] = {113, 283},
                  cashXy[2] = {158, cashY};
    itemGrid = MakeSlotGrid(this, frame, itemList, 1, itemXy, 0);
    stoneGrid = MakeSlotGrid(this, frame, itemList + 2, 1, stoneXy, 10);
    extraGrid = MakeSlotGrid(this, frame, itemList + 1, 1, extraXy, 11);
    cashGrid = MakeSlotGrid(this, frame, itemList + 1, 1, cashXy, 0);
    AddButtons();
    AddResultLines();
}

// cashGrid is left out on purpose of the look-up: it carries the extra's list id, and a match must
// give the grid that takes the material.
ListCtrl* EnchantTwinWindow::GridOf(int listId) const {
    for (ListCtrl* grid : {itemGrid, extraGrid, stoneGrid})
        if (grid->listId == listId)
            return grid;
    return nullptr;
}

void EnchantTwinWindow::ClearSlots() {
    ReturnMarked(itemGrid, &itemBagSlot_);
    ReturnMarked(extraGrid, &extraBagSlot_);
    ReturnMarked(stoneGrid, &stoneBagSlot_);
    ResetCashAndLines();
}

// Each grid is paired with its own remembered bag slot; any grid other than the item's or the
// stone's is treated as the extra, so cashGrid must not be passed.
void EnchantTwinWindow::PlaceInto(ListCtrl* grid, const UpgradeResult& r) {
    PlaceMarked(grid, grid == itemGrid ? &itemBagSlot_ : grid == stoneGrid ? &stoneBagSlot_
                                                                           : &extraBagSlot_,
                r);
}
