/*
 * Connects the pet windows to the rest of the interface. The status, naming and bar windows are
 * registered with the interface manager and the storage window with the NPC services, each through
 * callbacks that build and query it. The link tables are then filled with functions by which the
 * HUD, inventory, skill, look and item-result code reach these windows and the pet object. These
 * functions look up the window or object at call time and test for null, so they can be installed
 * before a window exists. The windows share the own pet's record and the four pet summaries.
 */
#include "windows/status/pets/PetsInstall.h"

#include <cstring>
#include <utility>

#include "character/Camera.h"
#include "character/Pinokio.h"
#include "framework/Log.h"
#include "net/CharParser.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "npc/TcPet.h"
#include "ui/InterWindow.h"
#include "windows/manager/HudLinks.h"
#include "windows/manager/HudActionLinks.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/OptionWindowLinks.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/TooltipQueries.h"
#include "windows/manager/WindowPositions.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/items/InterInventory.h"
#include "windows/items/LooksLinks.h"
#include "windows/items/ItemResultLinks.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/npcservice/NpcServiceRegistry.h"
#include "windows/status/pets/InterPetMenuPopup.h"
#include "windows/status/pets/InterPetNaming.h"
#include "windows/status/pets/InterPetQuickslot.h"
#include "windows/status/pets/InterPetStatus.h"
#include "windows/status/pets/InterPetStore.h"
#include "windows/status/pets/PetRecords.h"
#include "windows/skills/InterMugong.h"
#include "windows/slots/DragDrop.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/status/InterStatus.h"
#include "windows/trade/pcstore/InterPCStore.h"

namespace {

using S = InterfaceWindowSlot;
using Q = InterfaceQuery;
using W = NpcServiceWindow;

// Null when there is no manager, no window in the slot, or a window of another type, so callers
// need just one test. The result is looked up anew for each call and not kept, which leaves no
// stale pointer if the window is replaced.
InterPetStatus* PetStatus() {
    return g_pIFManager ? dynamic_cast<InterPetStatus*>(g_pIFManager->Window(S::kInterPetStatus))
                        : nullptr;
}
InterPetNaming* PetNaming() {
    return g_pIFManager ? dynamic_cast<InterPetNaming*>(g_pIFManager->Window(S::kInterPetNaming))
                        : nullptr;
}
InterPetQuickslot* PetBar() {
    return g_pIFManager ? dynamic_cast<InterPetQuickslot*>(
                              g_pIFManager->Window(S::kInterPetQuickslot))
                        : nullptr;
}
// Finds the pet through the object list index stored in the player's character. The index is
// checked against the list size, and the cast turns an object of another type into null.
// OwnPetById searches by id instead, so the two need not agree at every moment.
TcPet* OwnPetObject() {
    LocalPlayerLink* lp = LocalPlayer();
    auto* me = lp ? dynamic_cast<Pinokio*>(lp->PlayerObject()) : nullptr;
    if (!me || me->m_petSlot < 0 || me->m_petSlot >= kObjectListSize)
        return nullptr;
    return dynamic_cast<TcPet*>(ObjectAt(me->m_petSlot));
}
Pinokio* OwnCharacterObject() {
    LocalPlayerLink* lp = LocalPlayer();
    return lp ? dynamic_cast<Pinokio*>(lp->PlayerObject()) : nullptr;
}
// The own pet as the pet look window finds it: the object of the own pet's id and class 47.
TcPet* OwnPetById() {
    Pinokio* me = OwnCharacterObject();
    return me ? dynamic_cast<TcPet*>(FindObjectByIdAndClass(FirstPetIdOf(me->objectId), kPetClass))
              : nullptr;
}
// Answers other code's questions without giving it the window's type. Pointers and flags travel as
// intptr_t, and 0 means no, none or unknown query, so the asker must know which kind of answer its
// query brings.
intptr_t StatusAnswer(InterPetStatus& w, Q query, intptr_t arg) {
    switch (query) {
        case Q::kShown:
            return w.Shown() ? 1 : 0;
        case Q::kMainFrame:
            return reinterpret_cast<intptr_t>(w.frame);
        case Q::kSlotGrid:
            return reinterpret_cast<intptr_t>(w.ListOf(static_cast<int>(arg)));
        case Q::kOwnPet: {
            // Here the argument is the asker's own structure, filled in place. A null pointer or
            // an index outside 0 to 3 returns 0 and writes nothing.
            auto* q = reinterpret_cast<OwnPetQuery*>(arg);
            if (!q || q->index < 0 || q->index >= kPetSummarySlots)
                return 0;
            const PetSummaryRecord& r = PetSummaries()[q->index];
            // The length is that of the destination, so q->name must not be larger than the 21
            // bytes of the record's name.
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
    // Toggle would open a hidden window, so closing has to test Shown first.
    ops.closeAll = [](OBJECT* window, int) {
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
    // No stored position is used for this window, unlike the status window and the bar.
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
        // Returning false tells the caller that Escape was not used here; true means the key
        // closed this window.
        if (!w || !w->Shown())
            return false;
        w->Toggle();
        return true;
    };
    ops.query = [](OBJECT* window, Q query, intptr_t) -> intptr_t {
        auto* w = dynamic_cast<InterPetNaming*>(window);
        return w && query == Q::kShown && w->Shown() ? 1 : 0;
    };
    RegisterInterfaceWindow(S::kInterPetNaming, std::move(ops));
}

// Besides showing and hiding, the bar answers for its layout file and for slots dragged to or from
// it. Both arrive as queries, so the drag and drop code needs no knowledge of the bar's class.
void RegisterPetQuickslot() {
    InterfaceWindowOps ops;
    ops.build = [](IFManager& manager, WindowPositions& positions) -> OBJECT* {
        return new InterPetQuickslot(positions.petQuickslot.x, positions.petQuickslot.y, &manager,
                                     &positions.petQuickslot);
    };
    ops.toggle = [](OBJECT* window, int) {
        if (auto* w = dynamic_cast<InterPetQuickslot*>(window))
            w->ToggleVisible(false, false);
    };
    ops.query = [](OBJECT* window, Q query, intptr_t arg) -> intptr_t {
        auto* w = dynamic_cast<InterPetQuickslot*>(window);
        if (!w)
            return 0;
        switch (query) {
            case Q::kShown:
                return w->Shown() ? 1 : 0;
            case Q::kSavePetLayout:
                // Writes the file but leaves the bar filled, unlike SaveAndClear.
                w->SaveSlotFile(PetKind(OwnPetInfo()));
                return 1;
            case Q::kSlotGrid:
                // The bar owns two grids, told apart by list id; any other id gets 0.
                return arg == kPetBarListId ? reinterpret_cast<intptr_t>(w->slots)
                       : arg == kPetBuffListId ? reinterpret_cast<intptr_t>(w->buffList)
                                               : 0;
            case Q::kSlotHandOver: {
                // The argument is read as a SlotHandOver pointer below, so an empty one has to be
                // turned away first.
                if (!arg)
                    return 0;
                const SlotHandOver& h = *reinterpret_cast<const SlotHandOver*>(arg);
                switch (h.op) {
                    case HandOverOp::kPetQuickRegister:
                        w->RegQuick(h.list, h.slot);
                        return 1;
                    case HandOverOp::kIsPetArt:
                        // The answer depends on the pet that is out now: the same art id can be
                        // valid for one pet kind and not for another.
                        return GetPetMugongKind(PetKind(OwnPetInfo()),
                                                static_cast<int64_t>(h.id)) != 0
                                   ? 1
                                   : 0;
                    case HandOverOp::kUseCheck:
                        w->ActionQuick(h.slot);
                        return 1;
                    case HandOverOp::kUseShow:
                        // An entry dragged out of the bar and let go elsewhere leaves it.
                        if (h.list == kPetBarListId)
                            w->Throw(h.slot);
                        return 1;
                    case HandOverOp::kPanelShown:
                        // Another list's id gets 0 even while the bar is shown, so that an asker
                        // does not take this panel for its own.
                        return h.list == kPetBarListId && w->Shown() ? 1 : 0;
                    default:
                        return 0;
                }
            }
            default:
                return 0;
        }
    };
    RegisterInterfaceWindow(S::kInterPetQuickslot, std::move(ops));
}

void RegisterPetStore() {
    NpcServiceOps ops;
    // The service callbacks get back the object made here, which is why the ones below can use
    // static_cast. Building another type here would break them all.
    ops.build = [](OBJECT* box) -> OBJECT* { return new InterPetStore(box); };
    ops.showAtNpc = [](OBJECT* w, int npc, int x, int y, int) {
        static_cast<InterPetStore*>(w)->ShowAtNpc(npc, x, y);
    };
    ops.shown = [](OBJECT* w) { return static_cast<InterPetStore*>(w)->Shown(); };
    ops.query = [](OBJECT* w, Q query, intptr_t arg) -> intptr_t {
        auto* store = static_cast<InterPetStore*>(w);
        if (query == Q::kSlotGrid)
            return arg == kPetStoreListId ? reinterpret_cast<intptr_t>(store->slots) : 0;
        if (query == Q::kShown)
            return store->Shown() ? 1 : 0;
        // The argument is tested before it is read as a pointer. Only the panel-shown question is
        // answered; every other hand-over falls through to 0.
        if (query == Q::kSlotHandOver && arg) {
            const SlotHandOver& h = *reinterpret_cast<const SlotHandOver*>(arg);
            if (h.op == HandOverOp::kPanelShown && h.list == kPetStoreListId)
                return store->Shown() ? 1 : 0;
        }
        return 0;
    };
    RegisterNpcServiceWindow(W::kPetStorage, std::move(ops));
}

// The HUD's pet panel button opens the popup; the HUD owns it once made.
void OpenPetMenu() {
    const HudWindowLinkSet& hud = HudWindowLinks();
    InterWindow* box = hud.petBox ? hud.petBox() : nullptr;
    OBJECT* owner = HudObject();
    // All of these are needed before a popup is made: without setPetMenu, for instance, nobody
    // would keep the new one and the next click would make another.
    if (!box || !owner || !hud.petMenu || !hud.setPetMenu)
        return;
    auto* popup = dynamic_cast<InterPetMenuPopup*>(hud.petMenu());
    if (!popup) {
        // Made on the first click and reused after that, so the offset of 194 from the pet box is
        // applied only once here.
        popup = new InterPetMenuPopup(box->x + 194, box->y, owner);
        hud.setPetMenu(popup);
    }
    popup->Show(true);
}

// The bar's hand-offs: the pet object, the summon request, the shop states, the pet grids, and
// the calls of the inventory, the pet status window, the pet menu, the manager and the pet.
void FillBarLinks() {
    PetQuickslotLinkSet& bar = PetQuickslotLinks();
    bar.ownPet = []() -> OBJECT* { return OwnPetObject(); };
    bar.requestSummon = [] {
        if (g_pIFManager)
            g_pIFManager->Query(S::kInterInventory, Q::kPetSummonRequest);
    };
    // True while the own shop is being set up or while a shop id other than -1 is current.
    bar.shopBusy = [] { return ShopSetUp != 0 || CurrentShopId != -1; };
    // This is how the bar reads item counts from the pet's bag. With no status window it gets
    // null, and RegQuickSlotWithLoad then uses a count of 0.
    bar.petList = [](int list) -> ListCtrl* {
        InterPetStatus* w = PetStatus();
        return w ? w->ListOf(list) : nullptr;
    };
    bar.petSpeed = []() -> float {
        TcPet* pet = OwnPetObject();
        // The speed is read from the pet object's loyalty field; with no pet out it is 1.0.
        return pet ? pet->loyalty : 1.0f;
    };
    PetMenuLinks().toggleQuickSlots = [] {
        if (InterPetQuickslot* w = PetBar())
            w->ToggleVisible(false, false);
    };
    ManagerMessages().petQuickSlotKey = [] {
        if (InterPetQuickslot* w = PetBar())
            w->ToggleVisible(false, false);
    };
    InventoryWindowLinks().loadPetSlotFile = [](const char* name) {
        // The name comes from the caller but the kind from the own pet's record, so that record
        // must already describe the same pet. The kind decides which default actions are set.
        if (InterPetQuickslot* w = PetBar())
            w->LoadSlotFile(name, PetKind(OwnPetInfo()));
    };
    InventoryWindowLinks().refreshPetSlots = [] {
        if (InterPetQuickslot* w = PetBar())
            w->RefreshAll();
    };
    // PetStatusAnswers calls this after an item use, and the inventory has the same refresh under
    // its own link. Both register the filled entries again in quiet mode.
    PetStatusLinks().refreshQuickSlots = [] {
        if (InterPetQuickslot* w = PetBar())
            w->RefreshAll();
    };
    ItemResultLinks().savePetSlotsAndClear = [] {
        // The name and kind are read when this runs, so the caller must do so while the own pet's
        // record still holds the pet that is leaving.
        if (InterPetQuickslot* w = PetBar())
            w->SaveAndClear(PetKind(OwnPetInfo()));
    };
    ThePetLinks().quickSlotPending = []() -> int32_t {
        InterPetQuickslot* w = PetBar();
        // 0xFFFF means that nothing is reserved, and is also the answer when there is no bar.
        return w && w->reserved ? w->reservedBagSlot : 0xFFFF;
    };
    ThePetLinks().clearQuickSlotValues = [] {
        if (InterPetQuickslot* w = PetBar())
            w->ClearSlotValues();
    };
}

void FillLinks() {
    HudActions().openPetMenu = OpenPetMenu;
    // The pet-action slots command the pet out; the NPC's pet item service needs one out.
    SlotGridLinks().ownPet = []() -> OBJECT* { return OwnPetObject(); };
    // The mount and dismount actions go to the pet the own character keeps linked by its id.
    SlotGridLinks().companion = []() -> OBJECT* {
        Pinokio* me = OwnCharacterObject();
        // Uses the linked id m_petId, not the list index m_petSlot that OwnPetObject uses. A
        // negative id means no linked pet.
        return me && me->m_petId >= 0 ? FindObjectByIdAndClass(me->m_petId, kPetClass) : nullptr;
    };
    NpcBoxLinks().petSummoned = [] { return OwnPetObject() != nullptr; };
    // Items 1000000065..68 put into the pet's bag send the game options again.
    PetStatusLinks().sendGameOptions = [] { SendGameOptionsRequest(); };
    // The window refuses to open while a personal shop is set up, open or being visited, and
    // the shop says why.
    PetStatusLinks().personalShopBusy = [] { return IsPersonalShopBusy(); };
    ItemResultLinkSet& items = ItemResultLinks();
    // With linesOnly set, just the option lines go and the window stays as it is. Otherwise the
    // window is closed if it is shown and then cleared.
    items.clearPetStatus = [](bool linesOnly) {
        InterPetStatus* w = PetStatus();
        if (!w)
            return;
        if (linesOnly) {
            w->ClearOptionLines();
            return;
        }
        if (w->Shown())
            w->Toggle();
        w->Clear();
    };
    items.togglePetNaming = [] {
        if (InterPetNaming* w = PetNaming())
            w->Toggle();
    };
    items.petStatusCondition = [] { return ObjectMessages().count > 0; };
    MugongLinks().refreshPetStatus = [] {
        // Refresh is called here without a packet, so it has to keep accepting null.
        if (InterPetStatus* w = PetStatus())
            w->Refresh(nullptr);
    };
    MugongLinks().petBag = []() -> ListCtrl* {
        InterPetStatus* w = PetStatus();
        return w ? w->bag : nullptr;
    };
    // The pet look change's answer gives the record of the worn pet item (equipment slot 14)
    // its new look.
    LooksWorld().petRecordLook = [](int look) {
        const auto* worn = EquipList ? dynamic_cast<const ItemClass*>(EquipList->At(14)) : nullptr;
        // Unfilled summary records also have serial 0, so without this test an item with no serial
        // would match them and give them a look.
        if (!worn || worn->serial == 0)
            return;
        PetSummaryRecord* records = PetSummaries();
        // The match is by serial, because the records are ordered by pet kind and not by equipment
        // slot. The look lasts until the next pet details answer resets that pair of records.
        for (int i = 0; i < kPetSummarySlots; ++i)
            if (records[i].serial == worn->serial)
                records[i].look = static_cast<int16_t>(look);
    };
    // The pet look window: the own pet's look and kind, a pet made again with another look, and
    // the camera given back to the own character when the close-up of the pet ends.
    LooksWorld().ownPet = [](PetLookInfo& out) {
        // With no pet found the result is false and the caller's structure is left unwritten.
        TcPet* pet = OwnPetById();
        if (!pet)
            return false;
        out.id = pet->objectId;
        out.look = pet->look.classIndex;
        out.kind = pet->look.bodyKind;
        return true;
    };
    LooksWorld().rebuildPet = [](int petId, int look) {
        CAM* cam = TheCamera();
        OBJECT* before = FindObjectByIdAndClass(petId, kPetClass);
        // Has to be decided before the rebuild, while the old object still exists. Afterwards that
        // pointer must not be used.
        const bool followed = cam && before && cam->target == before;
        const bool made = TheCharParser().RebuildPet(petId, look);
        // Searched again by id, because the rebuild puts a new object in place of the old one.
        OBJECT* pet = FindObjectByIdAndClass(petId, kPetClass);
        Pinokio* me = OwnCharacterObject();
        // The own pet gets the camera after a successful rebuild even if the camera was elsewhere;
        // another pet gets it only if it was being followed.
        const bool own = me && petId == FirstPetIdOf(me->objectId);
        // The camera follows the new object; a followed pet that could not be made again
        // leaves the camera on the own character, never on the deleted object.
        if (cam && followed && !pet)
            cam->SetTarget(me);
        else if (cam && made && pet && (own || followed))
            cam->SetTarget(pet);
        if (made)
            LogLine("pet rebuilt : %d look %d", petId, look);
        return made;
    };
    LooksWorld().cameraReturn = [] {
        CAM* cam = TheCamera();
        // Needs both the camera and the own character; if one is missing the camera keeps its
        // target.
        if (Pinokio* me = OwnCharacterObject(); cam && me)
            cam->SetTarget(me);
    };
    StatusWindowLinks().petCount = [] {
        InterPetStatus* w = PetStatus();
        return w ? w->petCount : 0;
    };
    // Called by the pet details answer for kinds 10 to 12, to pass the count on to the character's
    // status window. Nothing happens while that window does not exist.
    PetStatusLinks().setPetCount = [](int count) {
        if (auto* status = g_pIFManager ? dynamic_cast<InterStatus*>(
                                              g_pIFManager->Window(S::kInterStatus))
                                        : nullptr)
            status->SetPetCount(count);
    };
    // The pet's death writes the bar's file and empties the bar, then closes and clears the
    // status window, as a dismissal does.
    ThePetLinks().resetPetWindows = [](int32_t) {
        // The bar goes first because its save reads the name and kind from the own pet's record;
        // keep it ahead of anything that resets that record.
        if (InterPetQuickslot* bar = PetBar())
            bar->SaveAndClear(PetKind(OwnPetInfo()));
        if (InterPetStatus* w = PetStatus()) {
            if (w->Shown())
                w->Toggle();
            w->Clear();
        }
    };
    FillBarLinks();
}

}  // namespace

// Only registers callbacks and fills links; no window is built here. The build callbacks run
// later, when their owners ask for the windows, so this has to be called before that.
void InstallPetWindows() {
    RegisterPetStatus();
    RegisterPetNaming();
    RegisterPetQuickslot();
    RegisterPetStore();
    FillLinks();
}
