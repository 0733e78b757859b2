/*
 * Registers InterGibo with the interface manager under kInterGibo as four callbacks, so that other
 * code reaches it without knowing the class. build creates the window, toggle and escape change
 * which of its frames shows, and query answers with a plain integer that may carry a flag, a slot
 * or a pointer. Each callback but build gets the window as OBJECT and casts it back; a null or
 * foreign window yields nothing, false or 0.
 */
#include <utility>

#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/npcservice/InterGibo.h"
#include "windows/slots/DragDrop.h"
#include "windows/slots/ListCtrl.h"

// The manager's toggle of the window opens a frame: 1 the mixture, kGiboDisassemblyFrame the
// disassembly (the NPC box's two talk kinds); 0 closes the mixture.
void InstallMixtureWindow() {
    using Q = InterfaceQuery;
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterGibo(&manager);
    };
    ops.toggle = [](OBJECT* window, int on) {
        auto* w = dynamic_cast<InterGibo*>(window);
        if (!w)
            return;
        // This value is tested first because every other non-zero one opens the mixture: 1 gives
        // ShowMixture(true), 0 gives ShowMixture(false).
        if (on == kGiboDisassemblyFrame)
            w->ShowDisassembly(true);
        else
            w->ShowMixture(on != 0);
    };
    // A shown mixture frame closes without ending the talk; else a ghost frame in use runs its
    // close button's steps.
    ops.escape = [](OBJECT* window, int) {
        auto* w = dynamic_cast<InterGibo*>(window);
        if (!w)
            return false;
        // One call closes at most one frame. With both in use, the first call hides the mixture
        // and a second one closes the ghost.
        if (w->MixtureShown()) {
            w->ShowMixture(false);
            return true;
        }
        if (w->GhostShown()) {
            w->CloseGhost();
            return true;
        }
        return false;
    };
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* w = dynamic_cast<InterGibo*>(window);
        if (!w)
            return 0;
        switch (query) {
            case Q::kShown: return w->MixtureShown() ? 1 : 0;
            case Q::kMainFrame: return reinterpret_cast<intptr_t>(w->mixtureFrame);
            case Q::kSlotGrid: {
                // The mixture's three lists are matched by id here; any other id goes to GridOf. A
                // null grid comes back as 0.
                ListCtrl* grid = arg == kMixtureRecipeListId       ? w->recipeList
                                 : arg == kMixtureResultListId     ? w->resultList
                                 : arg == kMixtureIngredientListId ? w->ingredientList
                                                                   : w->GridOf(static_cast<int>(arg));
                return reinterpret_cast<intptr_t>(grid);
            }
            case Q::kSlotHandOver: {
                // arg is the address of the caller's SlotHandOver, read during this call and not
                // kept, so 0 must be answered before the dereference.
                if (!arg)
                    return 0;
                const SlotHandOver& h = *reinterpret_cast<const SlotHandOver*>(arg);
                switch (h.op) {
                    case HandOverOp::kUseRequestOpen:
                        w->RequestOpen(h.slot, h.list);
                        return 1;
                    case HandOverOp::kUseKeepsItem:
                        // Bag slot 0 is a real slot: the answer is the slot + 1, 0 for none.
                        return GhostToolSlot + 1;
                    case HandOverOp::kPanelShown:
                        // Both range tests include their ends and rely on the list ids of one
                        // frame being consecutive; an id placed between them counts as that
                        // frame's.
                        if (h.list >= kGhostMainList && h.list <= kGhostStoneList)
                            return w->GhostShown() ? 1 : 0;
                        if (h.list >= kDisassemblyMainList && h.list <= kDisassemblyBackList)
                            return w->DisassemblyShown() ? 1 : 0;
                        return 0;
                    default:
                        return 0;
                }
            }
            default: return 0;
        }
    };
    RegisterInterfaceWindow(InterfaceWindowSlot::kInterGibo, std::move(ops));
}
