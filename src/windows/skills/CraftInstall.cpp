/*
 * Fills the operation tables by which the interface manager builds, toggles, escapes and queries
 * the two crafting windows, then sets the callbacks through which the manufacture window reaches
 * the player and the inventory, and characters reach it. Callbacks look up their window or
 * character again on every call, because either can be absent. Requests from the slot system
 * arrive as a query whose argument is the address of a hand-over, and pointers travel back as
 * integers, with 0 for nothing.
 */
#include "windows/skills/CraftInstall.h"

#include <utility>

#include "character/Pinokio.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/ObjectList.h"
#include "ui/InterWindow.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/TooltipQueries.h"
#include "windows/manager/WindowPositions.h"
#include "windows/skills/InterManufacture.h"
#include "windows/skills/InterMedicineMaking.h"
#include "windows/slots/DragDrop.h"

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;

// Null without a manager, and also when the slot holds nothing or an object of another class, so
// callers test the result.
InterManufacture* Manufacture() {
    return g_pIFManager ? dynamic_cast<InterManufacture*>(g_pIFManager->Window(S::kInterManufacture))
                        : nullptr;
}

// Null when there is no local player yet or its object is not a Pinokio.
Pinokio* OwnCharacter() {
    LocalPlayerLink* player = LocalPlayer();
    return player ? dynamic_cast<Pinokio*>(player->PlayerObject()) : nullptr;
}

// Carries out one slot hand-over on the manufacture window. Operations that act answer 1 whatever
// the window's method did with the request, so the answer means handled and not succeeded; unknown
// operations answer 0.
intptr_t ManufactureHandOver(InterManufacture& w, const SlotHandOver& h) {
    switch (h.op) {
        case HandOverOp::kManufactureMaking:
        case HandOverOp::kUseBusy:
            return w.IsMaking() ? 1 : 0;
        case HandOverOp::kManufactureMaterialMode:
            // The answer is the craft kind itself, so a 0 here is a value and not a refusal.
            return OwnCraftValues().kind;
        case HandOverOp::kManufactureRefresh:
            w.MarkMakeable();
            w.LayoutLists();
            return 1;
        case HandOverOp::kManufactureSelectRecipe:
            w.QueueRecipe(h.id);
            return 1;
        case HandOverOp::kManufacturePlaceSingle:
            w.DropCatalyst(h.id, h.slot);
            return 1;
        case HandOverOp::kManufactureRemoveQueued:
            w.RemoveFromQueue(h.slot);
            return 1;
        case HandOverOp::kPanelShown:
            // The material list counts as shown only on page 1, the catalyst list only on page 0
            // with its own frame visible. Other list ids ask just for the window.
            if (h.list == kMaterialsListId)
                return w.Shown() && w.Page() == 1 ? 1 : 0;
            if (h.list == kCatalystListId)
                return w.Shown() && w.Page() == 0 && w.catalystFrame->visible ? 1 : 0;
            return w.Shown() ? 1 : 0;
        default:
            return 0;
    }
}

// Registers the manufacture window first and fills the links afterwards. The lambdas capture
// nothing, so they stay valid for as long as they are stored.
void InstallManufacture() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterManufacture(&manager);
    };
    // The requested on/off value is ignored; the window decides for itself what a toggle means.
    ops.toggle = [](OBJECT* window, int) {
        if (auto* w = dynamic_cast<InterManufacture*>(window))
            w->RequestToggle();
    };
    ops.escape = [](OBJECT* window, int) {
        auto* w = dynamic_cast<InterManufacture*>(window);
        // A hidden window answers false, so that only a shown one claims the escape.
        if (!w || !w->Shown())
            return false;
        w->CloseOrCancel();
        return true;
    };
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* w = dynamic_cast<InterManufacture*>(window);
        if (!w)
            return 0;
        switch (query) {
            case Q::kShown: return w->Shown() ? 1 : 0;
            case Q::kMainFrame: return reinterpret_cast<intptr_t>(w->GetFrame());
            // An unknown list id gives 0, which the asker reads as a null grid.
            case Q::kSlotGrid:
                switch (arg) {
                    case kRecipeListId: return reinterpret_cast<intptr_t>(w->recipeList);
                    case kQueueListId: return reinterpret_cast<intptr_t>(w->queueList);
                    case kMaterialsListId: return reinterpret_cast<intptr_t>(w->materialList);
                    case kCatalystRecipeListId:
                        return reinterpret_cast<intptr_t>(w->catalystRecipeList);
                    case kCatalystListId: return reinterpret_cast<intptr_t>(w->catalystList);
                    default: return 0;
                }
            case Q::kSlotHandOver:
                // The hand-over belongs to the caller and is read only during this call.
                return arg ? ManufactureHandOver(*w, *reinterpret_cast<const SlotHandOver*>(arg))
                           : 0;
            case Q::kManufactureCount:
                return w->CountMakeable(static_cast<uint64_t>(arg));
            // The caller's structure serves both ways: itemId goes in and the material rows come
            // out. The old rows are cleared first, so asking twice with the same structure does
            // not double them.
            case Q::kManufactureMaterials: {
                auto* q = reinterpret_cast<ManufactureMaterialsQuery*>(arg);
                if (!q)
                    return 0;
                std::vector<MaterialRow> rows;
                w->BuildMaterialRows(q->itemId, &rows);
                q->materials.clear();
                for (const MaterialRow& r : rows)
                    q->materials.push_back({r.name, r.owned, r.needed});
                return 1;
            }
            default: return 0;
        }
    };
    // The table is moved from here, so every operation has to be set before this call.
    RegisterInterfaceWindow(S::kInterManufacture, std::move(ops));

    ManufactureLinkSet& l = ManufactureLinks();
    l.ownActionState = [] {
        const Pinokio* own = OwnCharacter();
        return own ? own->m_actionState : 0;
    };
    // The inventory window answers this through the same hand-over route that ManufactureHandOver
    // serves for this window.
    l.pouchState = [] {
        SlotHandOver h;
        h.op = HandOverOp::kHasPouch;
        return static_cast<int>(HandOver(S::kInterInventory, h));
    };
    l.inventoryShown = [] {
        return g_pIFManager && g_pIFManager->Query(S::kInterInventory, Q::kShown) != 0;
    };
    l.toggleInventory = [] {
        if (g_pIFManager)
            g_pIFManager->ToggleWindow(S::kInterInventory, 1);
    };
    // Applies a making state to the character with this id, which need not be the player's own.
    // State 1 starts the motion of the craft kind and any other state switches the effect off.
    // State 1 with a kind that has no motion (0) changes nothing.
    l.makeMotion = [](int characterId, int state, int kind) {
        auto* who = dynamic_cast<Pinokio*>(FindObjectById(characterId));
        if (!who)
            return;
        LogLine("Manufacture: motion state %d kind %d of %d", state, kind, characterId);
        if (state != 1)
            who->SetManufactureEffect(0, 34);
        else if (const int motion = CraftMotionOfKind(kind))
            who->SetManufactureEffect(1, motion);
    };
    l.ownEffectOff = [] {
        if (Pinokio* own = OwnCharacter())
            own->SetManufactureEffect(0, 34);
    };
    // These two let character code drive the window without knowing its class.
    PinokioWindows().craftQueueContinue = [] {
        if (InterManufacture* w = Manufacture())
            w->ContinueQueue();
    };
    PinokioWindows().craftCloseOrCancel = [] {
        if (InterManufacture* w = Manufacture())
            w->CloseOrCancel();
    };
}

// Registers the simpler window: it takes no hand-overs and exposes no lists, so its query knows
// only the shown state and the frame.
void InstallMedicineMaking() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterMedicineMaking(&manager);
    };
    // The NPC dialogue box opens it for the medicine-making choice (on 1).
    ops.toggle = [](OBJECT* window, int on) {
        // Unlike the manufacture toggle this one sets the state it is given: 0 hides and any other
        // value shows, so repeating a call does not flip the window.
        if (auto* w = dynamic_cast<InterMedicineMaking*>(window))
            w->Show(on != 0);
    };
    ops.escape = [](OBJECT* window, int) {
        auto* w = dynamic_cast<InterMedicineMaking*>(window);
        if (!w || !w->Shown())
            return false;
        w->Show(false);
        return true;
    };
    ops.query = [](OBJECT* window, Q query, intptr_t) -> intptr_t {
        auto* w = dynamic_cast<InterMedicineMaking*>(window);
        if (!w)
            return 0;
        switch (query) {
            case Q::kShown: return w->Shown() ? 1 : 0;
            case Q::kMainFrame: return reinterpret_cast<intptr_t>(w->frame);
            default: return 0;
        }
    };
    RegisterInterfaceWindow(S::kInterMedicineMaking, std::move(ops));
}

}  // namespace

void InstallCraftWindows() {
    InstallManufacture();
    InstallMedicineMaking();
}
