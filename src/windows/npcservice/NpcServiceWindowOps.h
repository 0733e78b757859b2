#pragma once
// The registry entry most NPC service windows make: built with the dialogue box as its owner,
// shown at an NPC, marking the bag items it took, and answering the slot grids' two questions
// (which of its grids holds a list, and whether the window that holds it is shown). A window
// with a premium cash slot also hands its icon and its go to the cash offer. Windows with more
// to answer replace `query` after this.
#include <cstdint>

#include "windows/manager/InterfaceWindows.h"
#include "windows/npcservice/NpcServiceRegistry.h"
#include "windows/slots/DragDrop.h"

template <class Window>
intptr_t AnswerGridQuery(Window* w, InterfaceQuery query, intptr_t arg) {
    if (query == InterfaceQuery::kSlotGrid)
        return reinterpret_cast<intptr_t>(w->GridOf(static_cast<int>(arg)));
    if (query == InterfaceQuery::kSlotHandOver && arg) {
        const SlotHandOver& h = *reinterpret_cast<const SlotHandOver*>(arg);
        if (h.op == HandOverOp::kPanelShown)
            return w->GridOf(h.list) && w->Shown() ? 1 : 0;
    }
    return 0;
}

// `cashRequest` is the window's go (true) or cancel with the cash item, for a window whose
// premium offer can serve it; nullptr for the others.
template <class Window>
NpcServiceOps GridWindowOps(void (Window::*cashRequest)(bool) = nullptr) {
    NpcServiceOps ops;
    ops.build = [](OBJECT* box) -> OBJECT* { return new Window(box); };
    ops.showAtNpc = [](OBJECT* w, int npc, int x, int y, int) {
        static_cast<Window*>(w)->ShowAtNpc(npc, x, y);
    };
    ops.shown = [](OBJECT* w) { return static_cast<Window*>(w)->Shown(); };
    ops.setItemMask = [](OBJECT* w, uint64_t id, int slot, uint8_t mask) {
        static_cast<Window*>(w)->SetItemMask(id, slot, mask);
    };
    if constexpr (requires(Window* w) { w->SetCashItemIcon(true); }) {
        if (cashRequest) {
            ops.setCashIcon = [](OBJECT* w, bool on) {
                static_cast<Window*>(w)->SetCashItemIcon(on);
            };
            ops.sendCashRequest = [cashRequest](OBJECT* w, bool go) {
                (static_cast<Window*>(w)->*cashRequest)(go);
            };
        }
    }
    ops.query = [](OBJECT* w, InterfaceQuery query, intptr_t arg) -> intptr_t {
        return AnswerGridQuery(static_cast<Window*>(w), query, arg);
    };
    return ops;
}
