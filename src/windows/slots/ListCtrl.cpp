/*
 * Keeps the objects shown in a window's slots: objects[i] is what slot i holds, and slots[i] is
 * its rectangle and state. The insert methods pick an index and hand over to Place, which frees a
 * previous occupant, copies the slot's rectangle, index and list id into the object and then runs
 * OnSlotFilled. Removals delete the object, and methods that shift objects copy the slot data
 * again so both arrays stay in step. Other grids are reached by list id through FindGrid, which
 * asks the window that owns the list. The flash table is shared by all grids, and OnMessage leads
 * drawing, presses, keys and box buttons to their handlers.
 */
#include "windows/slots/ListCtrl.h"

#include "ui/ControlMessages.h"

#include <cstring>

#include "app/Cursor.h"
#include "app/KeyHandler.h"
#include "framework/Log.h"
#include "ui/InterWindow.h"
#include "ui/UiServices.h"
#include "windows/manager/HudLinks.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ItemUse.h"
#include "windows/slots/SlotClock.h"
#include "windows/slots/SlotObject.h"
#include "framework/LinkTables.h"

// An entry stores a selector and a slot, not an item pointer, so ending a flash looks the item up
// again and cannot reach one deleted meanwhile.
SlotFlash SlotFlashTable[kSlotFlashCount];
uint8_t ItemUseLock = 0;
int32_t CurrentDrawSlot = 0;
uint8_t GridInputBoxOpen = 0;
uint16_t ShopPriceMode = 0;
uint16_t ShopSecondPriceFlag = 0;

void SetItemUseLock(uint8_t on) {
    ItemUseLock = on;
}

// The function-local static is built on the first call, so the links can be used whatever order
// the program's globals are initialised in.
SlotGridLinkSet& SlotGridLinks() {
    static SlotGridLinkSet links;
    return links;
}

// Without a send link the request is dropped silently; the caller gets no result to tell the
// difference.
void SendGridRequest(const uint8_t* bytes, int n) {
    if (const auto& send = ManagerMessages().send)
        send(bytes, n);
}

void ResetSlotGridsForTests() {
    for (SlotFlash& f : SlotFlashTable)
        f = {};
    ItemUseLock = 0;
    CurrentDrawSlot = 0;
    GridInputBoxOpen = 0;
    ShopPriceMode = 0;
    ShopSecondPriceFlag = 0;
    SlotGridLinks() = {};
    ItemUseLinks() = {};
    ItemUseRequestTime = 0;
}

// Reads leading decimal digits and stops at the first other character, so "12a3" gives 12, while
// "" and "-5" give 0. The text must not be null. Values too large for the type become INT64_MAX.
int64_t ParseTypedNumber(const char* text) {
    constexpr uint64_t kMax = static_cast<uint64_t>(INT64_MAX);
    uint64_t v = 0;
    for (const char* p = text; *p >= '0' && *p <= '9'; ++p) {
        const uint64_t digit = static_cast<uint64_t>(*p - '0');
        // Tests before multiplying, so v never overflows. With v at 922337203685477580, digit 7
        // passes and gives exactly INT64_MAX, while digit 8 lowers the limit to 922337203685477579
        // and clamps.
        if (v > (kMax - digit) / 10)
            return INT64_MAX;
        v = v * 10 + digit;
    }
    return static_cast<int64_t>(v);
}

int GridScreenX(const INTERBASE& o) {
    return o.ScreenX();
}
int GridScreenY(const INTERBASE& o) {
    return o.ScreenY();
}

// ---- finding the grids of other windows ------------------------------------------------------

namespace {

// Maps a list id to the window asked for its grid. An id not named here goes to the NPC window, so
// a new list of any other window needs its own case.
InterfaceWindowSlot OwnerOfList(int list) {
    using S = InterfaceWindowSlot;
    switch (list) {
        case 0: case 1: case 2: case 3: case 123:
            return S::kInterInventory;
        case 4: case 5: case 43: case 142: case 131: case 44: case 45: case 46:
            return S::kInterMugong;
        case 6:
            return S::kInterStatus;
        case 15: case 16: case 17: case 18:
            return S::kInterExchange;
        case 20:
            return S::kInterParty;
        case 40: case 41:
            return S::kInterPCStore;
        case 48:
            return S::kInterCoatChange;
        case 49: case 50: case 51:
            return S::kInterMyAging;
        case 52:
            return S::kInterJesukbu;
        case 53: case 54:
            return S::kInterMacro;
        case 58:
            return S::kInterAttributeJesukbu;
        case 59: case 60: case 62: case 63: case 70:
            return S::kInterPetStatus;
        case 69:
            return S::kInterPetQuickslot;
        case 73:
            return S::kCSajeSystem;
        case 76:
            return S::kInterNPCUnLock;
        case 81: case 82: case 83: case 84:
            return S::kInterInitiateAbility;
        case 87: case 88: case 89:
            return S::kInterSecretCode;
        case 90: case 91: case 92: case 140: case 141:
            return S::kInterManufacture;
        case 99: case 100:
            return S::kInterSoulStone;
        case 103: case 104:
            return S::kInterCouple;
        case 107:
            return S::kInterAutoPlay;
        case 124:
            return S::kInterQuestEx;
        case 133: case 134: case 135:
            return S::kInterSendPackage;
        default:
            if (list >= 108 && list <= 118)
                return S::kInterGibo;
            // The storage, the NPC shop and every NPC service window are panels of the NPC
            // dialogue window.
            return S::kInterNpc;
    }
}

ListCtrl* FindBag() {
    return FindGrid(GridList::kBag);
}

}  // namespace

InterfaceWindowSlot GridOwnerSlot(int listId) {
    return OwnerOfList(listId);
}

// Finds the live grid for a list id. Three lists come straight from globals and the rest by
// querying the owning window. Callers must expect null: the manager or the grid may not exist yet.
ListCtrl* FindGrid(int listId) {
    switch (listId) {
        case GridList::kQuickBar:
            return dynamic_cast<ListCtrl*>(QuickSlotList);
        case GridList::kBuffs:
            return dynamic_cast<ListCtrl*>(BuffList);
        case GridList::kLookAround:
            return dynamic_cast<ListCtrl*>(LookAroundList);
        default:
            break;
    }
    if (!g_pIFManager)
        return nullptr;
    // The own character's and the pet's single slots are the HUD's.
    const bool hudSlot = listId == GridList::kSelfSlot || listId == GridList::kPetSlot;
    const intptr_t grid = g_pIFManager->Query(
        hudSlot ? InterfaceWindowSlot::kInterMAIN : OwnerOfList(listId), InterfaceQuery::kSlotGrid,
        listId);
    // The query answers with an integer that carries an OBJECT pointer; zero becomes null here.
    // The list id is compared afterwards, so a window answering with another of its grids counts
    // as not found.
    auto* list = dynamic_cast<ListCtrl*>(reinterpret_cast<OBJECT*>(grid));
    return list && list->listId == listId ? list : nullptr;
}

// Builds a grid and hooks it to its frame, the given pages and left mouse input. The link to the
// frame comes before SetSlotRects because that call copies the grid's parent pointers into each
// slot. The list id must be set before the first insert, since Place stamps it on the object and
// tests it for the bag.
ListCtrl* CreateGrid(OBJECT* owner, InterWindow* frame, int listId, int heldKind, int slots,
                     const int32_t* xy, std::initializer_list<int> pages) {
    auto* grid = new ListCtrl(heldKind, slots, owner);
    grid->LinkParent(&frame->x, &frame->y);
    grid->SetSlotRects(xy, slots);
    grid->listId = listId;
    grid->ownerFrame = frame;
    for (int page : pages)
        frame->AddControlToPage(page, grid);
    UiShell().AddKeyHandler(UiInputCode::kMouseLeft, grid);
    return grid;
}

ItemClass* ItemAt(const ListCtrl* grid, int slot) {
    return grid ? AsItem(grid->At(slot)) : nullptr;
}

// ---- construction -----------------------------------------------------------------------------

ListCtrl::ListCtrl(int32_t held, int32_t count, OBJECT* ownerWindow) {
    owner = ownerWindow;
    classId = kListCtrlClassId;
    layer = kInterBaseLayer;
    visible = 1;
    parentX = parentY = nullptr;
    heldKind = held;
    // Clamped to 1..kMaxGridSlots, so slotCount - 1 is a valid index everywhere; AppendAfterLast
    // and PushFront rely on that without checking.
    slotCount = count < 1 ? 1 : count > kMaxGridSlots ? kMaxGridSlots : count;
    for (int i = 0; i < kMaxGridSlots; ++i)
        slots[i].number = static_cast<uint8_t>(i);
    for (int32_t& m : markedSlots)
        m = -1;
    // A flash this grid drops would leave its item marked for good: clear the marks first.
    for (SlotFlash& f : SlotFlashTable) {
        if (f.active) {
            // Selectors 8 and 9 name the lists of the same number and any other selector means the
            // bag. FlashSlot and UpdateSlotFlashes use the same mapping; a change in one place
            // must be made in all three.
            const int list = f.selector == 8 ? 8 : f.selector == 9 ? 9 : GridList::kBag;
            if (ListCtrl* grid = FindGrid(list))
                if (auto* item = dynamic_cast<ItemClass*>(grid->At(f.slot)))
                    item->inUseMark = 0;
        }
        f = {};
    }
    CreateRequestConfirmBox();
    CreateUseConfirmBox();
}

// Walks the whole array rather than slotCount; unused entries are null, and deleting null does
// nothing.
ListCtrl::~ListCtrl() {
    storedRequest.reset();
    for (int i = 0; i < kMaxGridSlots; ++i) {
        delete objects[i];
        objects[i] = nullptr;
    }
    delete keptItem;
    keptItem = nullptr;
    DeleteOwnedObjects();
}

// ---- layout -----------------------------------------------------------------------------------

void ListCtrl::SetSlotRectsEach(const int32_t* xy, const int32_t* sizes, int count) {
    if (!xy || count > slotCount)
        count = xy ? slotCount : 0;
    for (int i = 0; i < count; ++i) {
        ListSlot& s = slots[i];
        s.inUse = 1;
        s.x = xy[2 * i];
        s.y = xy[2 * i + 1];
        s.width = sizes ? sizes[2 * i] : 32;
        s.height = sizes ? sizes[2 * i + 1] : 32;
        s.parentX = parentX;
        s.parentY = parentY;
        s.number = static_cast<uint8_t>(i);
    }
}

void ListCtrl::SetSlotRects(const int32_t* xy, int count) {
    SetSlotRectsEach(xy, nullptr, count);
}

void ListCtrl::SetSlotRectsSized(const int32_t* xy, int count, int w, int h) {
    SetSlotRectsEach(xy, nullptr, count);
    // The clamp in SetSlotRectsEach worked on its own copy of count, so this loop has to check
    // slotCount again.
    for (int i = 0; i < count && i < slotCount; ++i) {
        slots[i].width = w;
        slots[i].height = h;
    }
}

// Moves the slots and gives objects already in them the new x and y only. The objects keep their
// width and height, while the slots go back to 32 by 32.
void ListCtrl::RelayoutSlots(int count, const int32_t* xy) {
    if (count <= 0)
        return;
    SetSlotRects(xy, count);
    for (int i = 0; i < count && i < slotCount; ++i)
        if (objects[i]) {
            objects[i]->x = slots[i].x;
            objects[i]->y = slots[i].y;
        }
}

// Unlike RelayoutSlots, held objects take the whole slot rectangle, including the new size.
void ListCtrl::RelayoutSlotsSized(int count, const int32_t* xy, int w, int h) {
    if (count <= 0)
        return;
    SetSlotRectsSized(xy, count, w, h);
    for (int i = 0; i < count && i < slotCount; ++i)
        if (objects[i])
            TakeSlotRect(objects[i], i);
}

// All or nothing: the array must cover exactly slotCount slots, otherwise nothing is changed and 0
// is returned.
int ListCtrl::SetSlotItemKinds(const int32_t* kinds, int count) {
    if (!kinds || count != slotCount)
        return 0;
    for (int i = 0; i < count; ++i)
        slots[i].acceptedKind = kinds[i];
    return count;
}

// ---- membership -------------------------------------------------------------------------------

void ListCtrl::TakeSlotRect(SlotObject* o, int index) {
    const ListSlot& s = slots[index];
    o->x = s.x;
    o->y = s.y;
    o->width = s.width;
    o->height = s.height;
    o->parentX = s.parentX;
    o->parentY = s.parentY;
    o->SetSlotIndex(s.number);
    o->SetListId(static_cast<uint16_t>(listId));
}

// The common end of all inserts. The index is not checked here, so callers must pass one within
// slotCount. markInUse can only set the flag; false leaves it as it was.
void ListCtrl::Place(SlotObject* o, int index, bool markInUse) {
    // The grid owns what its slots hold: a server answer that fills a taken slot again (a
    // repeated info answer, a slot number sent twice) replaces the object there, which would
    // otherwise be lost. A hand still holding it lets go first, so it keeps no freed object.
    if (SlotObject* occupant = objects[index]; occupant && occupant != o) {
        if (Cursor* hand = TheCursor(); hand && hand->draggedObject == occupant)
            hand->OnMessage(kCursorMsgDragEnd, 0, 0);
        delete occupant;
    }
    // Has to come before OnSlotFilled, which reads the object's slot index to choose its owner
    // window.
    TakeSlotRect(o, index);
    objects[index] = o;
    if (markInUse)
        slots[index].inUse = 1;
    OnSlotFilled(o);
}

// False means the grid did not take the object, and it still belongs to the caller. On true the
// grid owns it, and any other object in that slot has been deleted.
bool ListCtrl::InsertSlot(SlotObject* o, int index) {
    if (!o)
        return false;
    if (index < 0 || index >= slotCount) {
        LogLine("insert slot error : %d", index);
        return false;
    }
    // The bag's in-use flags are left alone, as are those of slots from kBagWindowSlots upward in
    // other grids.
    Place(o, index, listId != GridList::kBag && index < kBagWindowSlots);
    return true;
}

bool ListCtrl::AddToFirstFreeSlot(SlotObject* o) {
    if (!o)
        return false;
    for (int i = 0; i < slotCount; ++i)
        if (!objects[i]) {
            Place(o, i, listId != GridList::kBag && i < kBagWindowSlots);
            return true;
        }
    return false;
}

// Places the object after the highest filled slot and ignores gaps: with 0, 1 and 4 filled it goes
// to 5. A filled last slot means refusal, even when earlier slots are free.
bool ListCtrl::AppendAfterLast(SlotObject* o) {
    if (!o || objects[slotCount - 1])
        return false;
    int next = 0;
    for (int i = slotCount - 1; i >= 0; --i)
        if (objects[i]) {
            next = i + 1;
            break;
        }
    Place(o, next, listId != GridList::kBag && next < kBagWindowSlots);
    return true;
}

// Makes room at slot 0 by shifting only as far as the first gap: A, B, empty, C becomes o, A, B,
// C. Objects beyond the gap do not move, and a full grid refuses.
bool ListCtrl::InsertFront(SlotObject* o) {
    if (!o)
        return false;
    int f = -1;
    for (int i = 0; i < slotCount; ++i)
        if (!objects[i]) {
            f = i;
            break;
        }
    if (f < 0)
        return false;
    // Runs downward so each object is copied on before its slot is overwritten. The in-use flag
    // travels with it.
    for (int i = f; i >= 1; --i) {
        objects[i] = objects[i - 1];
        slots[i].inUse = slots[i - 1].inUse;
        if (objects[i])
            TakeSlotRect(objects[i], i);
    }
    // The pointer left here also sits in slot 1 after the shift; without clearing it, Place would
    // delete that object as the occupant.
    objects[0] = nullptr;
    Place(o, 0, listId != GridList::kBag);
    return true;
}

// Shifts the whole grid by one, gaps included, and drops the last object: in three slots A, empty,
// C becomes o, A, empty. C passes to the caller through pushedOut, which is written only when
// something falls out, so set it to null beforehand.
bool ListCtrl::PushFront(SlotObject* o, SlotObject** pushedOut) {
    if (!o)
        return false;
    const int last = slotCount - 1;
    if (objects[last]) {
        if (pushedOut)
            *pushedOut = objects[last];
        else
            delete objects[last];  // nobody takes it: the grid still owns it
        objects[last] = nullptr;
    }
    for (int i = last; i >= 1; --i) {
        objects[i] = objects[i - 1];
        slots[i].inUse = slots[i - 1].inUse;
        if (objects[i])
            TakeSlotRect(objects[i], i);
    }
    objects[0] = nullptr;
    Place(o, 0, listId != GridList::kBag);
    return true;
}

// Deletes the object and leaves a gap; the others keep their indexes and the slot's in-use flag is
// unchanged.
void ListCtrl::EmptySlotInPlace(int index) {
    if (index < 0 || index >= slotCount || !objects[index])
        return;
    delete objects[index];
    objects[index] = nullptr;
}

// Deletes the object and closes the gap, moving followers down until the next empty slot: removing
// A from A, B, C, empty, D gives B, C, empty, empty, D. Indexes a caller holds for the moved
// objects are stale afterwards.
void ListCtrl::RemoveSlot(int index) {
    if (index < 0 || index >= slotCount || !objects[index])
        return;
    EmptySlotInPlace(index);
    for (int i = index + 1; i < slotCount && objects[i]; ++i) {
        objects[i - 1] = objects[i];
        objects[i] = nullptr;
        TakeSlotRect(objects[i - 1], i - 1);
    }
}

void ListCtrl::RemoveSlotById(int32_t id) {
    // Widened with its sign to match the 64-bit item id: -1 looks for 0xFFFFFFFFFFFFFFFF, not
    // 0xFFFFFFFF.
    const uint64_t wanted = static_cast<uint64_t>(static_cast<int64_t>(id));
    for (int i = 0; i < slotCount; ++i)
        if (objects[i] && objects[i]->itemId == wanted) {
            RemoveSlot(i);
            return;
        }
}

void ListCtrl::RemoveAllById(int32_t id) {
    const uint64_t wanted = static_cast<uint64_t>(static_cast<int64_t>(id));
    // The index advances only when nothing was removed, because RemoveSlot slides the next object
    // into slot i. With two matches side by side, advancing would skip the second.
    for (int i = 0; i < slotCount;) {
        if (objects[i] && objects[i]->itemId == wanted)
            RemoveSlot(i);
        else
            ++i;
    }
}

// Returns how many objects were removed. Without all it stops at the first match, so the result is
// 0 or 1.
int ListCtrl::RemoveByKind(int32_t kind, bool all) {
    int removed = 0;
    for (int i = 0; i < slotCount;) {
        if (objects[i] && objects[i]->slotKind == kind) {
            RemoveSlot(i);
            ++removed;
            if (!all)
                break;
        } else {
            ++i;
        }
    }
    return removed;
}

// Deletes the objects only; slot rectangles, in-use flags and keptItem stay.
void ListCtrl::Clear() {
    for (int i = 0; i < slotCount; ++i) {
        delete objects[i];
        objects[i] = nullptr;
    }
}

// ---- lookup -----------------------------------------------------------------------------------

SlotObject* ListCtrl::FindById(int32_t id) const {
    const uint64_t wanted = static_cast<uint64_t>(static_cast<int64_t>(id));
    for (int i = 0; i < slotCount; ++i)
        if (objects[i] && objects[i]->itemId == wanted)
            return objects[i];
    return nullptr;
}

SlotObject* ListCtrl::FindByKind(int32_t kind) const {
    for (int i = 0; i < slotCount; ++i)
        if (objects[i] && objects[i]->slotKind == kind)
            return objects[i];
    return nullptr;
}

int ListCtrl::CountItems() const {
    int n = 0;
    for (int i = 0; i < slotCount; ++i)
        n += objects[i] != nullptr;
    return n;
}

// Whichever comes first wins, an empty slot or one holding the id: for A, empty, B a search for B
// gives 1. The result is -1 when neither exists.
int ListCtrl::FreeOrHoldingSlot(uint64_t itemId) const {
    for (int i = 0; i < slotCount; ++i)
        if (!objects[i] || objects[i]->itemId == itemId)
            return i;
    return -1;
}

// Chooses the equipment slot for an item kind, looking at the equipment page currently in use.
// Kinds 2, 7 and 8 have a pair of slots: the first is used while free, otherwise the second, even
// if that is taken too. Kinds not listed use their own number as the slot.
int ListCtrl::EquipSlotForKind(int kind) {
    const bool second = g_pIFManager && g_pIFManager->Query(InterfaceWindowSlot::kInterInventory,
                                                            InterfaceQuery::kSecondEquipPage) != 0;
    const ListCtrl* grid = FindGrid(second ? GridList::kEquipment2 : GridList::kEquipment);
    // A grid that cannot be found counts as empty, so paired kinds then get their first slot.
    const auto taken = [grid](int slot) { return grid && grid->At(slot) != nullptr; };
    switch (kind) {
        case 1: return 0;
        case 2: return taken(1) ? 2 : 1;
        case 7: return taken(7) ? 8 : 7;
        case 8: return taken(9) ? 10 : 9;
        case 9: return 11;
        case 20: return 12;
        case 21: return 13;
        case 22: return 14;
        default: return kind;
    }
}

// ---- callbacks --------------------------------------------------------------------------------

void ListCtrl::OnSlotFilled(SlotObject* o) {
    if (!o->IsItemSlot())
        return;
    if (listId != GridList::kBag) {
        o->ownerWindow = nullptr;
        return;
    }
    if (!g_pIFManager)
        return;
    const auto frameOf = [](InterfaceQuery q) {
        return reinterpret_cast<OBJECT*>(
            g_pIFManager->Query(InterfaceWindowSlot::kInterInventory, q));
    };
    const int slot = o->SlotIndex();
    if (slot < kBagWindowSlots) {
        if (OBJECT* frame = frameOf(InterfaceQuery::kMainFrame))
            o->ownerWindow = frame;
    } else if (slot < kBagSlotCount) {
        if (OBJECT* pouch = frameOf(InterfaceQuery::kPouchFrame))
            o->ownerWindow = pouch;
    }
}

// Marks an item for a limited time. The request is dropped when the table is full or the slot
// holds no item, so an entry is never taken without a mark being set.
void ListCtrl::FlashSlot(int selector, int slot) {
    SlotFlash* free = nullptr;
    for (SlotFlash& f : SlotFlashTable)
        if (!f.active) {
            free = &f;
            break;
        }
    if (!free)
        return;
    const int list = selector == 8 ? 8 : selector == 9 ? 9 : GridList::kBag;
    ListCtrl* grid = FindGrid(list);
    auto* item = grid ? dynamic_cast<ItemClass*>(grid->At(slot)) : nullptr;
    if (!item)
        return;
    item->inUseMark = 1;
    *free = {selector, slot, SlotTickMs(), 1};
}

// Ends flashes older than kSlotFlashMs; one exactly that old stays until a later call. The entry
// is freed even when the grid or item has gone.
void ListCtrl::UpdateSlotFlashes() {
    const uint64_t now = SlotTickMs();
    for (SlotFlash& f : SlotFlashTable) {
        if (!f.active || now - f.start <= kSlotFlashMs)
            continue;
        const int list = f.selector == 8 ? 8 : f.selector == 9 ? 9 : GridList::kBag;
        if (ListCtrl* grid = FindGrid(list))
            if (auto* item = dynamic_cast<ItemClass*>(grid->At(f.slot)))
                item->inUseMark = 0;
        f = {};
    }
}

void ListCtrl::MarkBagItemsById(uint32_t low, uint32_t high) {
    // The id arrives as two halves: low 5 and high 1 make 4294967301. Each matching bag item is
    // marked, and no flash entry is made, so no timer is started for these marks.
    const uint64_t id = (static_cast<uint64_t>(high) << 32) | low;
    ListCtrl* bag = FindBag();
    if (!bag)
        return;
    for (int i = 0; i < kBagSlotCount && i < bag->slotCount; ++i)
        if (auto* item = dynamic_cast<ItemClass*>(bag->objects[i]); item && item->itemId == id)
            item->inUseMark = 1;
}

// Carries out the pet action ids 8600001 to 8600007 and ignores others. The own pet must exist for
// all of them, including the summon request and the two companion actions.
void ListCtrl::OnPetActionClick(uint32_t low, uint32_t high) {
    if (high != 0 || low < 8600001 || low > 8600007)
        return;
    const auto& links = SlotGridLinks();
    OBJECT* pet = links.ownPet ? links.ownPet() : nullptr;
    if (!pet)
        return;
    switch (low) {
        case 8600001:
            pet->OnMessage(8600001, 0, 0);
            break;
        case 8600002:
            if (g_pIFManager)
                g_pIFManager->Query(InterfaceWindowSlot::kInterInventory,
                                    InterfaceQuery::kPetSummonRequest);
            break;
        case 8600003:
            pet->OnMessage(2009, 1, 5);
            break;
        case 8600005:
            pet->OnMessage(4010, 0, 0);
            break;
        case 8600006:
        case 8600007:
            // Both companion actions send message 2009 and differ in the parameter: 8600006 sends
            // 3 and 8600007 sends 4.
            if (OBJECT* companion = links.companion ? links.companion() : nullptr)
                companion->OnMessage(2009, low == 8600006 ? 3 : 4, 5);
            break;
        default:  // 8,600,004 does nothing
            break;
    }
}

// ---- messages ---------------------------------------------------------------------------------

intptr_t ListCtrl::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case UiMessageKind::kDraw: {
            // In chat mode 1 all three draw passes are skipped. Otherwise the main pass is
            // unconditional, while the pre pass needs hover and the tooltip pass needs
            // tooltipPass.
            const bool chatMode1 = g_pIFManager && g_pIFManager->Query(InterfaceWindowSlot::kInterChat,
                                                                       InterfaceQuery::kChatMode) == 1;
            if (chatMode1)
                break;
            if (param == UiDrawPass::kMain)
                DrawSlotObjects(-1, -1);
            else if (param == UiDrawPass::kPre && hover)
                DrawSlots(-1, -1);
            else if (param == UiDrawPass::kToolTip && tooltipPass)
                DrawSlotTooltips(-1, -1);
            break;
        }
        case UiMessageKind::kPress:
            OnClick(static_cast<int32_t>(param), extra);
            break;
        case UiMessageKind::kUpdate:
            Update(param, extra);
            break;
        case UiMessageKind::kEditKey:
            // The key comes as the extra value; an edit box that names it in the parameter
            // alone is read the same.
            OnInputKey(param, static_cast<int32_t>(extra != 0 ? extra : param));
            break;
        case UiMessageKind::kClick:
            // Use box buttons end here even when the box is hidden, so a late click never reaches
            // OnInputButton.
            if (param == GridButton::kUseOk || param == GridButton::kUseCancel) {
                if (useBox.frame && useBox.frame->visible)
                    OnUseConfirmButton(static_cast<int>(param));
                break;
            }
            // Request box buttons count only while that box is visible; clicks with other
            // parameters go on to OnInputButton regardless.
            if ((param == GridButton::kRequestOk || param == GridButton::kRequestCancel) &&
                !(requestBox.frame && requestBox.frame->visible))
                break;
            OnInputButton(static_cast<int32_t>(param), extra);
            break;
        case kMsgScreenSizeChanged:
            Recentre();
            break;
        default:
            break;
    }
    return 1;
}

// The two links OnPetActionClick reads; it treats an unset one as no pet or no companion.
CLIENT_LINK_TABLE(SlotGridLinkSet, SlotGridLinks(), ownPet, companion);
