// The enhancement windows in their places: the charm windows, the pet charm box and the aging
// window in their interface-manager slots, the attribute window in the NPC box's registry, and
// the item report's hand-over of the option charm's result.
#include "windows/items/EnhanceInstall.h"

#include <cstring>

#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/items/CharmWindows.h"
#include "windows/items/InterAttribute.h"
#include "windows/items/InterInventory.h"
#include "windows/items/InterMyAging.h"
#include "windows/npcservice/NpcServiceRegistry.h"
#include "windows/slots/DragDrop.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

// A window query carries a single intptr_t, so for kSlotHandOver that argument is the address of
// the caller's SlotHandOver. The query code below tests it for zero before going through this
// cast.
const SlotHandOver* HandOverOf(intptr_t arg) {
    return reinterpret_cast<const SlotHandOver*>(arg);
}

// Turns a bag slot into the item id that the mask queries pass on. A missing bag and an empty slot
// both give 0, and SetItemMask is then still called with that 0.
uint64_t BagIdAt(int slot) {
    ListCtrl* bag = enhance::CharacterBag();
    SlotObject* o = bag ? bag->At(slot) : nullptr;
    return o ? o->itemId : 0;
}

// These are the two ids that InterAttribute masks on opening but leaves out of its unmask list.
// The attribute window's query uses them to pick its own hand-overs.
bool IsAttributeCharm(uint64_t id) {
    return id == 1008000214 || id == 1008000215;
}

// One answer routine for the windows registered through RegisterCharmWindow. An answer of 0 means
// no, none or not mine, which is why slot numbers are shifted by one before they are returned.
intptr_t CharmAnswer(InterCharmWindow& w, Q query, intptr_t arg) {
    switch (query) {
        case Q::kShown:
            return w.Shown() ? 1 : 0;
        case Q::kMainFrame:
            return reinterpret_cast<intptr_t>(w.frame);
        // The caller names a list id and gets the grid back only when that id is this window's
        // own; a window without a grid, or a foreign id, answers 0.
        case Q::kSlotGrid:
            return w.Grid() && arg == w.Grid()->listId ? reinterpret_cast<intptr_t>(w.Grid()) : 0;
        // Bag slot 0 answers 1 and bag slot 4 answers 5, while a stored slot of -1 answers 0, the
        // value for none.
        case Q::kServiceKeyItemSlot:
            return w.StoredCharmSlot() + 1;
        // Here the argument is the bag slot itself. The mask value is fixed at 1, so this query
        // can mark a bag item but never unmark it.
        case Q::kSetServiceItemMask:
            w.SetItemMask(BagIdAt(static_cast<int>(arg)), static_cast<int>(arg), 1);
            return 1;
        case Q::kSlotHandOver: {
            if (!arg)
                return 0;
            const SlotHandOver& h = *HandOverOf(arg);
            switch (h.op) {
                case HandOverOp::kUseRequestOpen:
                    w.RequestOpen(h.slot, h.list);
                    w.usePending = 1;
                    return 1;
                case HandOverOp::kUseKeepsItem:
                    // Bag slot 0 is a real slot: the answer is the slot + 1, 0 for none.
                    return w.StoredCharmSlot() + 1;
                case HandOverOp::kPanelShown:
                    return w.Grid() && h.list == w.Grid()->listId && w.Shown() ? 1 : 0;
                default:
                    return 0;
            }
        }
        default:
            return 0;
    }
}

// T has to derive from InterCharmWindow: the warp and query handlers find the window by
// dynamic_cast, and on a failed cast warp does nothing and query answers 0. Build hands the new
// window over as a raw pointer and keeps no copy of it here.
template <typename T>
void RegisterCharmWindow(S slot) {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* { return new T(&manager); };
    // On a warp Toggle is called just for a window that is shown, so a hidden one is left as it
    // is.
    ops.warp = [](OBJECT* window, int) {
        auto* w = dynamic_cast<InterCharmWindow*>(window);
        if (w && w->Shown())
            w->Toggle();
    };
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* w = dynamic_cast<InterCharmWindow*>(window);
        return w ? CharmAnswer(*w, query, arg) : 0;
    };
    RegisterInterfaceWindow(slot, std::move(ops));
}

// The pet charm box has its own query because it is cast to InterJedanbu and opens from a record
// rather than from a slot and list. It answers kShown and the use request; other queries get 0.
void RegisterJedanbu() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterJedanbu(&manager);
    };
    ops.warp = [](OBJECT* window, int) {
        if (auto* w = dynamic_cast<InterJedanbu*>(window))
            if (w->Shown())
                w->Close();
    };
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* w = dynamic_cast<InterJedanbu*>(window);
        if (!w)
            return 0;
        if (query == Q::kShown)
            return w->Shown() ? 1 : 0;
        // The zero test on the argument must stay ahead of the dereference below. An operation
        // other than the use request, or one without a record, is then answered with 0 and opens
        // nothing.
        if (query != Q::kSlotHandOver || !arg)
            return 0;
        const SlotHandOver& h = *HandOverOf(arg);
        if (h.op != HandOverOp::kUseRequestOpen || !h.record)
            return 0;
        // The payload is copied into aligned local words before Open sees it, so the record's own
        // alignment does not matter. The record must hold at least kJedanbuPayloadWords times four
        // bytes, as no length travels with it.
        uint32_t words[kJedanbuPayloadWords];
        std::memcpy(words, h.record, sizeof words);
        w->Open(words);
        return 1;
    };
    RegisterInterfaceWindow(S::kInterJedanbu, std::move(ops));
}

// Unlike the charm windows this one sets no warp handler, and it has several grids, so a grid is
// looked up by list id through GridOf instead of being compared with a single one.
void RegisterAging() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterMyAging(&manager);
    };
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* w = dynamic_cast<InterMyAging*>(window);
        if (!w)
            return 0;
        switch (query) {
            case Q::kShown:
                return w->Shown() ? 1 : 0;
            case Q::kMainFrame:
                return reinterpret_cast<intptr_t>(w->frame);
            case Q::kSlotGrid:
                return reinterpret_cast<intptr_t>(w->GridOf(static_cast<int>(arg)));
            case Q::kServiceKeyItemSlot:
                return w->StoredCharmSlot() + 1;
            // The id is narrowed to intptr_t. An id of the size used in this code, such as
            // 1008000214, is below 2^31 and so fits a 32-bit intptr_t as well.
            case Q::kServiceCashItem:
                return static_cast<intptr_t>(w->CharmId());
            case Q::kSetServiceItemMask:
                w->SetItemMask(BagIdAt(static_cast<int>(arg)), static_cast<int>(arg), 1);
                return 1;
            case Q::kSlotHandOver: {
                if (!arg)
                    return 0;
                const SlotHandOver& h = *HandOverOf(arg);
                if (h.op == HandOverOp::kUseRequestOpen) {
                    w->RequestOpen(h.slot, h.list);
                    return 1;
                }
                if (h.op == HandOverOp::kUseKeepsItem)
                    return w->StoredCharmSlot() + 1;
                if (h.op == HandOverOp::kPanelShown)
                    return w->GridOf(h.list) && w->Shown() ? 1 : 0;
                return 0;
            }
            default:
                return 0;
        }
    };
    RegisterInterfaceWindow(S::kInterMyAging, std::move(ops));
}

// The handlers use static_cast, without a check, so they rely on the registry passing back the
// very object that build made. A different window type in this entry would be undefined behaviour.
NpcServiceOps AttributeOps() {
    NpcServiceOps ops;
    ops.build = [](OBJECT* box) -> OBJECT* { return new InterAttribute(box); };
    // ShowAtNpc is a toggle: called while the window is shown, it closes it. The last int is not
    // used by this window.
    ops.showAtNpc = [](OBJECT* w, int npc, int x, int y, int) {
        static_cast<InterAttribute*>(w)->ShowAtNpc(npc, x, y);
    };
    ops.shown = [](OBJECT* w) { return static_cast<InterAttribute*>(w)->Shown(); };
    ops.setItemMask = [](OBJECT* w, uint64_t id, int slot, uint8_t mask) {
        static_cast<InterAttribute*>(w)->SetItemMask(id, slot, mask);
    };
    ops.setCashIcon = [](OBJECT* w, bool on) {
        static_cast<InterAttribute*>(w)->SetCashItemIcon(on);
    };
    // The flag arrives as the enhance parameter of SendAttributeRequest: true asks for the
    // enhancement, false asks for the placed items to be given back.
    ops.sendCashRequest = [](OBJECT* w, bool withCash) {
        static_cast<InterAttribute*>(w)->SendAttributeRequest(withCash);
    };
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* w = static_cast<InterAttribute*>(window);
        switch (query) {
            case Q::kSlotGrid:
                return reinterpret_cast<intptr_t>(w->GridOf(static_cast<int>(arg)));
            case Q::kSlotHandOver: {
                if (!arg)
                    return 0;
                const SlotHandOver& h = *HandOverOf(arg);
                // This is decided by the list id alone, so it has to come before the charm id
                // test; behind it, a panel question carrying another item's id would be answered
                // 0.
                if (h.op == HandOverOp::kPanelShown)
                    return w->GridOf(h.list) && w->Shown() ? 1 : 0;
                // The box carries the hand-overs of several windows: these are the charm's.
                if (!IsAttributeCharm(h.id))
                    return 0;
                if (h.op == HandOverOp::kUseRequestOpen) {
                    w->RequestOpen(h.slot, h.list);
                    return 1;
                }
                // A plain 1 or 0 for charm mode, not the slot plus one that the charm and aging
                // windows answer to the same operation.
                if (h.op == HandOverOp::kUseKeepsItem)
                    return w->charmMode;
                return 0;
            }
            default:
                return 0;
        }
    };
    return ops;
}

}  // namespace

// Only the handlers are registered here; a window comes into being when its build handler is run.
void InstallEnhanceWindows() {
    RegisterCharmWindow<InterJesukbu>(S::kInterJesukbu);
    RegisterCharmWindow<InterAttributeJesukbu>(S::kInterAttributeJesukbu);
    RegisterJedanbu();
    RegisterAging();
    RegisterNpcServiceWindow(NpcServiceWindow::kAttribute, AttributeOps());
    // The window is looked up at the time of the call and not captured, so the link holds no
    // pointer that could go stale. Without a manager or a window in the slot the result is
    // dropped.
    InventoryWindowLinks().charmUsedUp = [](int32_t option) {
        auto* w = g_pIFManager ? dynamic_cast<InterJesukbu*>(g_pIFManager->Window(S::kInterJesukbu))
                               : nullptr;
        if (w)
            w->ShowOptionResult(option);
    };
}
