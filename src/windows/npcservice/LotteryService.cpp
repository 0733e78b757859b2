// The lottery as one of the NPC dialogue box's service windows: the box builds it, opens it
// through its info request, answers the slot grids' and the ticket tooltip's questions with it,
// and the inventory hands it every ticket's block while the box holds it.
#include "windows/npcservice/NpcServiceInstall.h"

#include <utility>

#include "windows/manager/TooltipQueries.h"
#include "windows/items/InterInventory.h"
#include "windows/items/InterLottery.h"
#include "windows/npcservice/NpcServiceRegistry.h"
#include "windows/slots/DragDrop.h"
#include "windows/slots/ItemClass.h"

namespace {

using Q = InterfaceQuery;

// Gives 0 for whatever the lottery does not handle, so the box's search can go on to another
// service window. Queries with their own structure are filled in place through the argument;
// hand-overs leave the first switch and are dealt with in the second.
intptr_t Answer(InterLottery& l, Q query, intptr_t arg) {
    switch (query) {
        case Q::kSlotGrid:
            if (arg != lottery::kList)
                return 0;
            // Both grids share one list id, so the visible frame decides: 2 gives the ticket slot,
            // 1 the number grid, and none gives 0.
            return reinterpret_cast<intptr_t>(l.VisibleWindow() == 2   ? l.ticketSlot
                                              : l.VisibleWindow() == 1 ? l.numberGrid
                                                                       : nullptr);
        case Q::kLotteryNumbers: {
            if (!arg)
                return 0;
            auto& q = *reinterpret_cast<LotteryNumbersQuery*>(arg);
            const LotteryNumberList n = InterLottery::MaskToNumbers(q.mask);
            q.count = n.count;
            // Only the first count entries are written; the rest of the caller's array keeps its
            // old contents.
            for (int i = 0; i < n.count; ++i)
                q.numbers[i] = n.numbers[i];
            return 1;
        }
        case Q::kLotterySchedule: {
            if (!arg)
                return 0;
            auto& q = *reinterpret_cast<LotteryScheduleQuery*>(arg);
            const LotteryScheduleEntry* e = l.FindSchedule(static_cast<uint32_t>(q.round));
            // For an unknown round the caller's start and end stay untouched, so they are valid
            // only after a 1.
            if (!e)
                return 0;
            q.start = static_cast<int32_t>(e->firstDate);
            q.end = static_cast<int32_t>(e->secondDate);
            return 1;
        }
        case Q::kSlotHandOver: break;
        default: return 0;
    }
    if (!arg)
        return 0;
    const auto& h = *reinterpret_cast<const SlotHandOver*>(arg);
    switch (h.op) {
        case HandOverOp::kPanelShown:
            // The bag's item use drops onto the ticket slot while the exchange window is open.
            return h.list == lottery::kList && l.VisibleWindow() == 2 ? 1 : 0;
        // Unlike the panel question above, this is true even while no lottery frame is visible.
        case HandOverOp::kLotteryPanelExists: return h.list == lottery::kList ? 1 : 0;
        case HandOverOp::kLotteryPlaceTicket:
            // An object that is not an item is ignored, yet the hand-over still counts as handled.
            if (auto* ticket = dynamic_cast<ItemClass*>(h.object))
                l.PlaceTicket(*ticket);
            return 1;
        // The hand-over's count field carries the message number here, not an amount.
        case HandOverOp::kLotteryMessage: l.ShowMessage(static_cast<int>(h.count)); return 1;
        case HandOverOp::kLotteryToggleNumber: return l.ToggleNumber(h.slot);
        default: return 0;
    }
}

}  // namespace

void InstallLotteryService() {
    NpcServiceOps ops;
    ops.build = [](OBJECT* box) -> OBJECT* { return new InterLottery(box); };
    ops.showAtNpc = [](OBJECT* w, int, int, int, int kind) {
        // Opening only sends the request with the chosen kind; no frame is shown at this point.
        static_cast<InterLottery*>(w)->SendInfoRequest(kind);
    };
    ops.shown = [](OBJECT* w) { return static_cast<InterLottery*>(w)->VisibleWindow() != 0; };
    ops.query = [](OBJECT* w, Q query, intptr_t arg) -> intptr_t {
        return Answer(*static_cast<InterLottery*>(w), query, arg);
    };
    RegisterNpcServiceWindow(NpcServiceWindow::kLottery, std::move(ops));
    // SetTicketData is called without a window object, so the link works whether or not the box
    // has built the lottery.
    InventoryWindowLinks().setTicketData = [](ItemClass& item, const uint8_t* block) {
        InterLottery::SetTicketData(item, block);
    };
}
