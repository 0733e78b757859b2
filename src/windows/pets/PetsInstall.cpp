/*
 * Connects the pet windows to the rest of the interface. InstallPetWindows registers the status
 * and naming windows under interface manager slots and the store as an NPC service window, then
 * fills the link tables through which the HUD, item results, skills, the status window and the pet
 * code reach them. The links keep no window pointer: those that need a window look it up through
 * the manager on each call, so they can be filled before it exists and have to cope with finding
 * none.
 */
#include "windows/pets/PetsInstall.h"

#include <cstring>
#include <utility>

#include "framework/ObjectMessage.h"
#include "npc/TcPet.h"
#include "ui/InterWindow.h"
#include "windows/interface/HudActions.h"
#include "windows/interface/IFManager.h"
#include "windows/interface/InterMAIN.h"
#include "windows/interface/InterOption.h"
#include "windows/interface/InterfaceWindows.h"
#include "windows/interface/TooltipQueries.h"
#include "windows/interface/WindowPositions.h"
#include "windows/items/ItemResultLinks.h"
#include "windows/npcservice/NpcServiceRegistry.h"
#include "windows/pets/InterPetMenuPopup.h"
#include "windows/pets/InterPetNaming.h"
#include "windows/pets/InterPetStatus.h"
#include "windows/pets/InterPetStore.h"
#include "windows/pets/PetRecords.h"
#include "windows/skills/InterMugong.h"
#include "windows/slots/DragDrop.h"
#include "windows/slots/ListCtrl.h"
#include "windows/status/InterStatus.h"

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;
using W = NpcServiceWindow;

// Null without a manager, and also when the slot is empty or holds another type, so callers test
// the result before use.
InterPetStatus* PetStatus() {
    return g_pIFManager ? dynamic_cast<InterPetStatus*>(g_pIFManager->Window(S::kInterPetStatus))
                        : nullptr;
}
InterPetNaming* PetNaming() {
    return g_pIFManager ? dynamic_cast<InterPetNaming*>(g_pIFManager->Window(S::kInterPetNaming))
                        : nullptr;
}
InterMAIN* Hud() {
    return g_pIFManager ? dynamic_cast<InterMAIN*>(g_pIFManager->Window(S::kInterMAIN)) : nullptr;
}

// The answer is one integer whose meaning depends on the query: a flag, a pointer cast to an
// integer, or a success mark for a struct filled in behind arg. Zero serves as "no", as a null
// pointer and as "query not handled".
intptr_t StatusAnswer(InterPetStatus& w, Q query, intptr_t arg) {
    switch (query) {
        case Q::kShown:
            return w.Shown() ? 1 : 0;
        case Q::kMainFrame:
            return reinterpret_cast<intptr_t>(w.frame);
        case Q::kSlotGrid:
            // Here arg is a plain list number, while kOwnPet takes the same argument as a pointer.
            return reinterpret_cast<intptr_t>(w.ListOf(static_cast<int>(arg)));
        case Q::kOwnPet: {
            auto* q = reinterpret_cast<OwnPetQuery*>(arg);
            // Valid indexes run from 0 to kPetSummarySlots - 1. On a refusal the caller's struct
            // is left untouched, so its fields mean something only after an answer of 1.
            if (!q || q->index < 0 || q->index >= kPetSummarySlots)
                return 0;
            const PetSummaryRecord& r = PetSummaries()[q->index];
            // The length is that of the destination, so the record's name must be at least as
            // long. No terminator is added; the bytes arrive as they stand in the record.
            std::memcpy(q->name, r.name, sizeof q->name);
            q->species = r.kind;
            q->stage = r.grade;
            q->level = static_cast<int16_t>(r.level);
            q->value = static_cast<uint32_t>(r.hp);
            for (int i = 0; i < kPetOptionCodes; ++i)
                q->stats[i] = static_cast<uint32_t>(r.options[i]);
            q->experience = static_cast<int64_t>(r.experience);
            q->experienceNeeded = static_cast<int64_t>(r.experienceMax);
            q->serial = r.serial;
            return 1;
        }
        default:
            return 0;
    }
}

void RegisterPetStatus() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions& positions) -> OBJECT* {
        return new InterPetStatus(positions.petStatus.x, positions.petStatus.y,
                                  positions.petStatus.open, &manager, &positions.petStatus);
    };
    ops.toggle = [](OBJECT* window, int) {
        if (auto* w = dynamic_cast<InterPetStatus*>(window))
            w->Toggle();
    };
    ops.closeAll = [](OBJECT* window, int) {
        // The shown test matters because Toggle flips the state: without it, closing everything
        // would open a hidden window.
        if (auto* w = dynamic_cast<InterPetStatus*>(window); w && w->Shown())
            w->Toggle();
    };
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* w = dynamic_cast<InterPetStatus*>(window);
        return w ? StatusAnswer(*w, query, arg) : 0;
    };
    RegisterInterfaceWindow(S::kInterPetStatus, std::move(ops));
}

void RegisterPetNaming() {
    InterfaceWindowOps ops;
    // The saved positions are ignored; this window is built without a stored place or open state.
    ops.build = [](IFManager& manager, WindowPositions&) -> OBJECT* {
        return new InterPetNaming(0, &manager);
    };
    ops.toggle = [](OBJECT* window, int) {
        if (auto* w = dynamic_cast<InterPetNaming*>(window))
            w->Toggle();
    };
    // Escape closes the window while it is shown.
    ops.escape = [](OBJECT* window, int) {
        auto* w = dynamic_cast<InterPetNaming*>(window);
        // False means nothing was done. Toggling a hidden window here would make Escape open it.
        if (!w || !w->Shown())
            return false;
        w->Toggle();
        return true;
    };
    ops.query = [](OBJECT* window, Q query, intptr_t) -> intptr_t {
        auto* w = dynamic_cast<InterPetNaming*>(window);
        // && binds tighter than ?:, so the whole condition picks between 1 and 0, and a missing
        // window answers 0.
        return w && query == Q::kShown && w->Shown() ? 1 : 0;
    };
    RegisterInterfaceWindow(S::kInterPetNaming, std::move(ops));
}

// These operations cast without a check, unlike those of the two manager slots, so they must be
// handed the very object that build made, and not null.
void RegisterPetStore() {
    NpcServiceOps ops;
    ops.build = [](OBJECT* box) -> OBJECT* { return new InterPetStore(box); };
    ops.showAtNpc = [](OBJECT* w, int npc, int x, int y, int) {
        static_cast<InterPetStore*>(w)->ShowAtNpc(npc, x, y);
    };
    ops.shown = [](OBJECT* w) { return static_cast<InterPetStore*>(w)->Shown(); };
    ops.query = [](OBJECT* w, Q query, intptr_t arg) -> intptr_t {
        auto* store = static_cast<InterPetStore*>(w);
        // For this query arg is a list id compared by value; for kSlotHandOver below it is a
        // pointer, which is why only that branch tests it for zero.
        if (query == Q::kSlotGrid)
            return arg == kPetStoreListId ? reinterpret_cast<intptr_t>(store->slots) : 0;
        if (query == Q::kShown)
            return store->Shown() ? 1 : 0;
        if (query == Q::kSlotHandOver && arg) {
            const SlotHandOver& h = *reinterpret_cast<const SlotHandOver*>(arg);
            // Only the "is the panel shown" question about the store's own list gets an answer.
            // Other hand-over operations and other lists fall through to 0.
            if (h.op == HandOverOp::kPanelShown && h.list == kPetStoreListId)
                return store->Shown() ? 1 : 0;
        }
        return 0;
    };
    RegisterNpcServiceWindow(W::kPetStorage, std::move(ops));
}

// The HUD's pet panel button opens the popup; the HUD owns it once made.
void OpenPetMenu() {
    InterMAIN* hud = Hud();
    // The pet box is required because the popup takes its position from it.
    if (!hud || !hud->m_pPetBox)
        return;
    // A popup made by an earlier click is found here and only shown again, so repeated clicks do
    // not allocate more.
    auto* popup = dynamic_cast<InterPetMenuPopup*>(hud->m_pPetMenu);
    if (!popup) {
        // The place is worked out once, at creation: a box at (600, 20) puts the popup at (794,
        // 20). Later clicks do not recompute it.
        popup = new InterPetMenuPopup(hud->m_pPetBox->x + 194, hud->m_pPetBox->y, hud);
        hud->m_pPetMenu = popup;
    }
    popup->Show(true);
}

void FillLinks() {
    HudActions().openPetMenu = OpenPetMenu;
    // Items 1000000065..68 put into the pet's bag send the game options again.
    PetStatusLinks().sendGameOptions = [] { SendGameOptionsRequest(); };
    ItemResultLinkSet& items = ItemResultLinks();
    items.clearPetStatus = [](bool linesOnly) {
        InterPetStatus* w = PetStatus();
        if (!w)
            return;
        // With linesOnly set, just the option lines go, and the window keeps its other contents
        // and stays open or closed as it was.
        if (linesOnly) {
            w->ClearOptionLines();
            return;
        }
        // Only a shown window is toggled, but the clearing below happens either way, so a hidden
        // window does not keep the old pet's data.
        if (w->Shown())
            w->Toggle();
        w->Clear();
    };
    items.togglePetNaming = [] {
        if (InterPetNaming* w = PetNaming())
            w->Toggle();
    };
    // Depends on the object message count alone; the pet window is not consulted.
    items.petStatusCondition = [] { return ObjectMessages().count > 0; };
    MugongLinks().refreshPetStatus = [] {
        if (InterPetStatus* w = PetStatus())
            w->Refresh(nullptr);
    };
    MugongLinks().petBag = []() -> ListCtrl* {
        InterPetStatus* w = PetStatus();
        // Null when there is no status window, so the caller has to test for it.
        return w ? w->bag : nullptr;
    };
    StatusWindowLinks().petCount = [] {
        InterPetStatus* w = PetStatus();
        // Zero can mean either no pets or no window; the caller cannot tell them apart.
        return w ? w->petCount : 0;
    };
    PetStatusLinks().setPetCount = [](int count) {
        // Looks up the character status window, not the pet one. Without it the count is dropped
        // and not kept for later.
        if (auto* status = g_pIFManager ? dynamic_cast<InterStatus*>(
                                              g_pIFManager->Window(S::kInterStatus))
                                        : nullptr)
            status->SetPetCount(count);
    };
    // The pet's death closes and clears the status window, as a dismissal does.
    ThePetLinks().resetPetWindows = [](int32_t) {
        if (InterPetStatus* w = PetStatus()) {
            if (w->Shown())
                w->Toggle();
            w->Clear();
        }
    };
}

}  // namespace

void InstallPetWindows() {
    RegisterPetStatus();
    RegisterPetNaming();
    RegisterPetStore();
    FillLinks();
}
