/*
 * Builds a table of callbacks for each of two premium windows and registers it under that window's
 * slot. The callbacks receive a plain OBJECT pointer and cast it dynamically, so a null or foreign
 * object does nothing or answers 0. One query callback serves two purposes: kShown reports
 * visibility, and kSlotHandOver brings a SlotHandOver record whose op selects the action.
 */
#include "windows/trade/premium/PremiumInstall.h"

#include <utility>

#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/slots/DragDrop.h"
#include "windows/trade/premium/InterPremiumSelect.h"
#include "windows/trade/premium/InterPremiumWin.h"

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

// The integer argument is a pointer only for kSlotHandOver. Any other query, or a zero argument,
// gives null, so callers test the result before they read op.
const SlotHandOver* HandOverOf(Q query, intptr_t arg) {
    return query == Q::kSlotHandOver && arg ? reinterpret_cast<const SlotHandOver*>(arg)
                                            : nullptr;
}

void RegisterSelect() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterPremiumSelect(&manager);
    };
    ops.toggle = [](OBJECT* window, int on) {
        // Only on == 0 acts. Opening needs an item and a group count, which arrive through the
        // kUseShow hand-over instead.
        if (auto* w = dynamic_cast<InterPremiumSelect*>(window); w && on == 0)
            w->Show(false, 0);
    };
    ops.warp = [](OBJECT* window, int) {
        if (auto* w = dynamic_cast<InterPremiumSelect*>(window))
            w->MarkSelectableItems(0);
    };
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* w = dynamic_cast<InterPremiumSelect*>(window);
        if (!w)
            return 0;
        if (query == Q::kShown)
            return w->Shown() ? 1 : 0;
        const SlotHandOver* h = HandOverOf(query, arg);
        if (!h || h->op != HandOverOp::kUseShow)
            return 0;
        // The count is the number of groups the item offers; 0 only dims the premium items
        // while another premium window explains the item.
        if (h->count > 0) {
            w->Show(true, static_cast<int>(h->count));
            w->SetSourceItem(h->slot, h->id);
            w->MarkSelectableItems(1);
        } else {
            // The item is set just for the marking and then cleared to slot -1, id 0, so this
            // window keeps no source item of its own.
            w->SetSourceItem(h->slot, h->id);
            w->MarkSelectableItems(1);
            w->SetSourceItem(-1, 0);
        }
        return 1;
    };
    RegisterInterfaceWindow(S::kInterPremiumSelect, std::move(ops));
}

void RegisterUse() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterPremiumWin(&manager);
    };
    ops.toggle = [](OBJECT* window, int on) {
        if (auto* w = dynamic_cast<InterPremiumWin*>(window); w && on == 0)
            w->HideFrames();
    };
    ops.warp = [](OBJECT* window, int) {
        if (auto* w = dynamic_cast<InterPremiumWin*>(window))
            w->HideFrames();
    };
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* w = dynamic_cast<InterPremiumWin*>(window);
        if (!w)
            return 0;
        if (query == Q::kShown)
            return w->UseShown() || w->ResultShown() ? 1 : 0;
        const SlotHandOver* h = HandOverOf(query, arg);
        if (!h)
            return 0;
        switch (h->op) {
            // Pending compares with kNoSlot (-1), so an item in slot 0 counts as held.
            case HandOverOp::kUseKeepsItem:
                return w->Pending() ? 1 : 0;
            case HandOverOp::kUseShow:
                w->SetUseItem(h->slot, h->id);
                // count carries the kind for ShowForKind here, while the choice window reads the
                // same field as a number of groups.
                w->ShowForKind(true, static_cast<int>(h->count));
                return 1;
            default:
                return 0;
        }
    };
    RegisterInterfaceWindow(S::kInterPremiumWin, std::move(ops));
}

}  // namespace

void InstallPremiumWindows() {
    InstallPremiumCashItem();
    RegisterSelect();
    RegisterUse();
}
