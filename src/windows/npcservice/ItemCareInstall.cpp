/*
 * Connects the item-care windows to the two registries through tables of small callbacks. Each
 * table can build its window and answer queries about it: whether it is shown, which slot grid has
 * a given list id, and what to do with an item handed over by drag and drop. The outfit, repair
 * and lock windows are opened by the NPC box through showAtNpc; the unlock and number-card windows
 * belong to the interface manager and have no such callback here. The callbacks get the window as
 * a plain OBJECT and cast it statically, so each table must be registered only under the slot
 * whose build made that type.
 */
#include "windows/npcservice/ItemCareInstall.h"

#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/items/InterInventory.h"
#include "windows/items/ItemResultLinks.h"
#include "windows/npcservice/InterNPCLock.h"
#include "windows/npcservice/InterNPCUnLock.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/npcservice/InterNpcRepair.h"
#include "windows/npcservice/InterNpc_OrgWear_Requital.h"
#include "windows/npcservice/InterSecretCode.h"
#include "windows/npcservice/NpcServiceRegistry.h"
#include "windows/slots/DragDrop.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;
using W = NpcServiceWindow;

// The grid's address doubles as the answer. A null grid or another list's id gives 0, which lets
// the asker go on to the next window.
intptr_t GridAnswer(ListCtrl* grid, intptr_t list) {
    return grid && grid->listId == list ? reinterpret_cast<intptr_t>(grid) : 0;
}

// The query argument carries a pointer to the hand-over, so callers test it for 0 before they
// dereference the result.
const SlotHandOver* HandOverOf(intptr_t arg) {
    return reinterpret_cast<const SlotHandOver*>(arg);
}

InterNpcRepair* RepairWindow() {
    return NpcServiceAs<InterNpcRepair>(W::kRepair);
}

// Looked up afresh on each call. The dynamic cast also gives null for an empty slot, so callers
// need just one test.
InterNPCUnLock* UnlockWindow() {
    return g_pIFManager ? dynamic_cast<InterNPCUnLock*>(g_pIFManager->Window(S::kInterNPCUnLock))
                        : nullptr;
}

NpcServiceOps OutfitOps() {
    using T = InterNpc_OrgWear_Requital;
    NpcServiceOps ops;
    ops.build = [](OBJECT* box) -> OBJECT* { return new T(box); };
    ops.showAtNpc = [](OBJECT* w, int npc, int x, int y, int) {
        static_cast<T*>(w)->ShowAtNpc(npc, x, y);
    };
    ops.shown = [](OBJECT* w) { return static_cast<T*>(w)->Shown(); };
    ops.query = [](OBJECT* w, Q query, intptr_t arg) -> intptr_t {
        auto* t = static_cast<T*>(w);
        if (query == Q::kSlotGrid)
            return GridAnswer(t->outfit, arg);
        if (query != Q::kSlotHandOver || !arg)
            return 0;
        // A panel-shown question is answered for the outfit list alone. A placement needs an open
        // window and an object that really is an item; it then answers 1 whatever PlaceOutfit
        // makes of it.
        const SlotHandOver& h = *HandOverOf(arg);
        if (h.op == HandOverOp::kPanelShown)
            return h.list == kOutfitSlotList && t->Shown() ? 1 : 0;
        if (h.op == HandOverOp::kOutfitPlace && h.object && t->Shown())
            if (const ItemClass* item = AsItem(h.object)) {
                t->PlaceOutfit(*item, h.list, h.slot);
                return 1;
            }
        return 0;
    };
    return ops;
}

NpcServiceOps RepairOps() {
    NpcServiceOps ops;
    ops.build = [](OBJECT* box) -> OBJECT* { return new InterNpcRepair(box); };
    // Kind 174 asks the quote for every item (13); kind 175 opens the repair frame.
    ops.showAtNpc = [](OBJECT* w, int, int, int, int arg) {
        // With 13 only the request goes out and the frame is not opened here; other values open
        // the frame without asking.
        auto* r = static_cast<InterNpcRepair*>(w);
        if (arg == 13)
            r->SendRepairRequest(1, 13);
        else
            r->Show(true);
    };
    ops.shown = [](OBJECT* w) { return static_cast<InterNpcRepair*>(w)->Shown(); };
    ops.query = [](OBJECT* w, Q query, intptr_t arg) -> intptr_t {
        auto* r = static_cast<InterNpcRepair*>(w);
        if (query == Q::kSlotGrid)
            return GridAnswer(r->slot, arg);
        if (query == Q::kSlotHandOver && arg) {
            const SlotHandOver& h = *HandOverOf(arg);
            if (h.op == HandOverOp::kPanelShown)
                return h.list == kRepairSlotList && r->Shown() ? 1 : 0;
        }
        return 0;
    };
    return ops;
}

NpcServiceOps LockOps() {
    NpcServiceOps ops;
    ops.build = [](OBJECT* box) -> OBJECT* { return new InterNPCLock(box); };
    ops.showAtNpc = [](OBJECT* w, int npc, int, int, int) {
        auto* l = static_cast<InterNPCLock*>(w);
        // Choosing the service again while the window is open closes it, as the shown state is
        // inverted.
        l->Show(l->Shown() ? 0 : 1, npc);
    };
    ops.shown = [](OBJECT* w) { return static_cast<InterNPCLock*>(w)->Shown(); };
    ops.query = [](OBJECT* w, Q query, intptr_t arg) -> intptr_t {
        auto* l = static_cast<InterNPCLock*>(w);
        if (query == Q::kSlotGrid)
            return GridAnswer(l->list, arg);
        if (query == Q::kSlotHandOver && arg) {
            const SlotHandOver& h = *HandOverOf(arg);
            if (h.op == HandOverOp::kPanelShown)
                return h.list == GridList::kLock && l->Shown() ? 1 : 0;
        }
        return 0;
    };
    return ops;
}

// The unlock window and its code window count as one here. CodeWindow() is used without a null
// test, so it has to exist for as long as the unlock window does.
InterfaceWindowOps UnlockOps() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterNPCUnLock(&manager);
    };
    ops.warp = [](OBJECT* w, int) { static_cast<InterNPCUnLock*>(w)->CancelOnMapChange(); };
    ops.query = [](OBJECT* w, Q query, intptr_t arg) -> intptr_t {
        auto* u = static_cast<InterNPCUnLock*>(w);
        switch (query) {
            // Still shown when only the code window is open. The panel question below looks at the
            // unlock frame alone, since that is where the item list is.
            case Q::kShown: return u->Shown() || u->CodeWindow()->Shown() ? 1 : 0;
            case Q::kSlotGrid: return GridAnswer(u->list, arg);
            case Q::kSlotHandOver:
                if (arg && HandOverOf(arg)->op == HandOverOp::kPanelShown)
                    return HandOverOf(arg)->list == kUnlockSlotList && u->Shown() ? 1 : 0;
                return 0;
            default: return 0;
        }
    };
    return ops;
}

InterfaceWindowOps SecretCodeOps() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterSecretCode(&manager);
    };
    ops.query = [](OBJECT* w, Q query, intptr_t arg) -> intptr_t {
        auto* g = static_cast<InterSecretCode*>(w);
        switch (query) {
            case Q::kShown: return g->Shown() ? 1 : 0;
            case Q::kSlotGrid:
                // Each card slot is a grid with its own list id, so the first match is the answer.
                for (ListCtrl* c : g->cards)
                    if (const intptr_t a = GridAnswer(c, arg))
                        return a;
                return 0;
            case Q::kSlotHandOver: {
                if (!arg)
                    return 0;
                const SlotHandOver& h = *HandOverOf(arg);
                if (h.op == HandOverOp::kPanelShown)
                    return h.list >= kFirstCardList && h.list < kFirstCardList + kCardSlots &&
                                   g->Shown()
                               ? 1
                               : 0;
                if (h.op == HandOverOp::kNumberCard) {
                    // The drop's list and slot both go to DropCard, and 1 is answered whatever
                    // comes of it.
                    g->DropCard(h.list, h.slot);
                    return 1;
                }
                return 0;
            }
            default: return 0;
        }
    };
    return ops;
}

}  // namespace

// The links set here look their window up when called, not now, so this may run before any of the
// windows is built. Until then they give null or false, or do nothing.
void InstallItemCareWindows() {
    RegisterNpcServiceWindow(W::kOutfitExchange, OutfitOps());
    RegisterNpcServiceWindow(W::kRepair, RepairOps());
    RegisterNpcServiceWindow(W::kItemLock, LockOps());
    RegisterInterfaceWindow(S::kInterNPCUnLock, UnlockOps());
    RegisterInterfaceWindow(S::kInterSecretCode, SecretCodeOps());
    ManagerMessages().unlockConfirmWindow = []() -> OBJECT* {
        InterNPCUnLock* u = UnlockWindow();
        return u ? u->CodeWindow() : nullptr;
    };
    InventoryWindowLinks().durabilityWarning = [](int state) {
        // A negative state turns the warning off: -1 is passed on as (0, 0), while 2 becomes (2,
        // 1).
        if (InterNpcRepair* r = RepairWindow())
            r->ShowDurabilityWarning(state < 0 ? 0 : state, state < 0 ? 0 : 1);
    };
    ItemResultLinks().npcUnlockShown = [] {
        InterNPCUnLock* u = UnlockWindow();
        return u && (u->Shown() || u->CodeWindow()->Shown());
    };
    ItemResultLinks().showNpcUnlock = [] {
        if (InterNPCUnLock* u = UnlockWindow())
            u->Show(true);
    };
}
