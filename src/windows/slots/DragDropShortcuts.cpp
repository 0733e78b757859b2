// The two grids that take no items: the technique combination grid (list 43), where the player
// chains techniques into four combinations of four, and the quick bar (list 13), whose
// shortcut records the HUD keeps and rebuilds the bar from.
#include "app/Cursor.h"
#include "framework/GameDataTables.h"
#include "framework/ObjectMessage.h"
#include "windows/manager/HudLinks.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/SharedOperations.h"
#include "windows/manager/UserFiles.h"
#include "windows/slots/DropContext.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/MugongClass.h"
#include "windows/slots/QuickClass.h"

namespace drop {

namespace {

constexpr int kCombinationList = 43;
constexpr int kCombinationSlots = 16;

// Slots 0, 4, 8 and 12 lead the four groups of four.
bool GroupHead(int slot) {
    return slot % 4 == 0;
}

// Empties the target slot, slides the drop towards its group's head and inserts a new technique
// built from the held object's id; the held object itself is not moved. Slot 7 with 5 and 6 empty
// ends at 5: the slide stops once the next slot down is a head, so it neither takes a head slot
// nor crosses into another group.
After Place(Put& p, ListCtrl& grid) {
    int t = p.slot;
    if (SlotObject* old = grid.At(t)) {
        delete old;
        grid.objects[t] = nullptr;
    }
    // A combination has no gaps: the technique moves down to the first free slot after the
    // group's head.
    while (t > 0 && !GroupHead(t) && !grid.At(t - 1) && !GroupHead(t - 1))
        --t;
    auto* technique = new ChosicClass();
    technique->itemId = p.object.itemId;
    technique->SetChosic(static_cast<int32_t>(p.object.itemId));
    // The slide cannot leave the group, so a drop on 13 to 15 still satisfies this test
    // afterwards.
    if (t >= 13)
        technique->techniqueClass = 1;
    // A failed insert leaves the new object owned here, so it must be deleted.
    if (!grid.InsertSlot(technique, t)) {
        delete technique;
        return After::kClear;
    }
    // Integer division finds the head: slot 6 gives 6 / 4 * 4 = 4. The head's class changes once a
    // technique has joined its group.
    if (auto* head = dynamic_cast<ChosicClass*>(grid.At(t / 4 * 4)); head && head != technique)
        head->techniqueClass = head->techniqueClass == 1 ? 3 : 2;
    return After::kClear;
}

// Null when the bar is missing, the slot is empty or its object is of another class, so each
// caller has to test the result.
QuickClass* QuickObject(int i) {
    auto* bar = dynamic_cast<ListCtrl*>(QuickSlotList);
    return bar ? dynamic_cast<QuickClass*>(bar->At(i)) : nullptr;
}

// A null object counts as not cooling, which lets callers pass QuickObject's result straight in.
bool Cooling(const QuickClass* q) {
    return q && q->coolRemaining > 0;
}

// Passes the 64-bit id on as low and high 32-bit words and does nothing while the HUD link is
// unset. The shortcut rule below uses operation 1 for a bag item going onto the bar and 2 for the
// record being displaced.
void Register(uint64_t id, uint8_t slotCode, uint16_t operation, int barSlot) {
    if (const auto& reg = HudWindowLinks().registerShortcut)
        reg(static_cast<uint32_t>(id), static_cast<uint32_t>(id >> 32), slotCode, operation,
            static_cast<uint8_t>(barSlot));
}

// Keeps the low 32 bits and copies bit 31 upwards: 0x80000000 becomes 0xFFFFFFFF80000000, while
// 1008000034 stays as it is. Record ids are stored in this form, so a bar object's id must be
// converted the same way before the two are compared.
uint64_t SignExtended(uint64_t id) {
    return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(id)));
}

// The record's kind: the quick bar's rebuild shows 0 bag items, 2 the martial-arts window's
// entries, 5 and 6 the action window's commands and emotes.
uint8_t RecordKind(const Put& p) {
    if (p.source == 53)
        return 5;
    if (p.source == 54)
        return 6;
    return p.object.slotKind == SlotKind::kItem ? 0 : 2;
}

// True when the quick bar must leave the object alone: either the pet quick-slot window accepts
// the id as its own, or the item's record holds a value from 6 to 10 in byte 74. Ids 1000000179 to
// 1000000184 are exempt from the second test, and an item without a record reads as 0 and is not
// claimed.
bool PetClaimed(const Put& p) {
    const uint64_t id = p.object.itemId;
    if (id >= 700001 && id <= 799999 && p.object.slotKind == SlotKind::kMugong) {
        SlotHandOver s;
        s.op = HandOverOp::kIsPetArt;
        s.id = id;
        if (HandOver(InterfaceWindowSlot::kInterPetQuickslot, s))
            return true;
    }
    if (p.item) {
        const ItemRecord* r = FindItemRecord(id);
        const int job = r ? r->U8(74) : 0;
        if (job >= 6 && job <= 10 && !(id >= 1000000179 && id <= 1000000184))
            return true;
    }
    return false;
}

bool SpecialId(uint64_t id) {
    return id == 1008000034 || id == 1008000035 || id == 1008000157;
}

}  // namespace

// Slots 13 to 15 and the rest follow separate rules. The last three take techniques dragged from
// within this grid, while the other non-head slots are filled from lists 4 and 5. Both paths end
// in Place once their checks pass.
After TechniqueCombination(Put& p) {
    if (p.target != kCombinationList)
        return After::kClear;
    if (p.source == kCombinationList && p.slot == p.sourceSlot)
        return After::kClear;
    ListCtrl* grid = GridOf(p, kCombinationList);
    if (!grid || p.slot >= kCombinationSlots)
        return After::kClear;
    const uint64_t id = p.object.itemId;
    if (p.slot >= 13) {
        if (p.source != kCombinationList)
            return Refuse(969);
        // The target slot is scanned too, so dropping a technique onto its own copy is refused
        // like any other duplicate.
        for (int i = 13; i <= 15; ++i)
            if (grid->At(i) && grid->At(i)->itemId == id)
                return Refuse(970);
        return Place(p, *grid);
    }
    // Tested before the silent source and head check, so these drops get a message wherever in the
    // first thirteen slots they land.
    if (p.source == 131 || ListedIn({501501, 501502, 501601, 501602, 501603}, id))
        return Refuse(3305);
    if ((p.source != 4 && p.source != 5) || GroupHead(p.slot))
        return After::kClear;
    // Each job has one source list: job 5 draws from list 5, the others from list 4.
    if (OwnJob() == 5) {
        if (p.source == 4)
            return Refuse(960);
        if (ListedIn({601101, 601102, 601103}, id))
            return Refuse(962);
    } else if (p.source == 5) {
        return Refuse(961);
    }
    // A group can be extended only behind a present and available head; for slot 6 that is slot 4.
    const int head = p.slot / 4 * 4;
    SlotObject* first = grid->At(head);
    if (!first || !first->available)
        return Refuse(962);
    if (GetOwnJobSkillIndex(static_cast<int32_t>(id)) != 0)
        return Refuse(962);
    // Empty slots are skipped, but one unavailable member blocks the whole group, and an id may
    // appear once among the three slots after the head.
    for (int i = head + 1; i < head + 4; ++i) {
        SlotObject* o = grid->At(i);
        if (!o)
            continue;
        if (!o->available)
            return Refuse(962);
        if (o->itemId == id)
            return Refuse(963);
    }
    return Place(p, *grid);
}

// Works on the shortcut table, not on the bar's objects: it checks the source, builds a record,
// settles what the target slot held, writes the record and removes duplicates, then has the HUD
// rebuild the bar.
After QuickSlotShortcut(Put& p) {
    if (p.item && (p.flags & kRestrictQuickSlots))
        return Refuse(kQuickSlotRestrictionText);
    if (p.target != GridList::kQuickBar || p.slot >= kShortcutCount)
        return After::kClear;
    const int s = p.source;
    if (s == GridList::kQuickBar) {
        if (p.slot == p.sourceSlot)
            return After::kClear;
    } else if (s == GridList::kBag) {
        if (p.item && p.item->partCode == 20)
            return After::kClear;
    } else if (!ListedIn({4, 5, 43, 53, 54, 73, 104, 131}, static_cast<uint64_t>(s))) {
        return After::kClear;
    }
    if (PetClaimed(p))
        return After::kClear;
    ShortcutRecord* table = ShortcutTable();
    ShortcutRecord value;
    value.kind = RecordKind(p);
    // The offsets keep slots of different lists apart within one byte: slot 3 of list 5 is stored
    // as 35 and slot 3 of list 43 as 67.
    value.sourceSlot = static_cast<uint8_t>(p.sourceSlot + (s == 5 ? 32 : s == 43 ? 64 : 0));
    value.count = static_cast<uint16_t>(p.item && s == GridList::kBag ? p.item->count : 0);
    value.id = SignExtended(p.object.itemId);
    const int t = p.slot;
    QuickClass* targetQuick = QuickObject(t);
    // A drag within the bar is a swap. The target's record goes to the source slot here, and the
    // source's record reaches the target with the table write further down.
    if (s == GridList::kQuickBar) {
        if (p.sourceSlot >= kShortcutCount || Cooling(QuickObject(p.sourceSlot)) ||
            Cooling(targetQuick))
            return After::kClear;
        value = table[p.sourceSlot];
        table[p.sourceSlot] = table[t];
    }
    const ShortcutRecord old = table[t];
    if (SpecialId(old.id)) {
        Register(old.id, old.sourceSlot, 2, t);
        p.hand.OnMessage(kCursorMsgDragEnd, 0, 0);
    }
    if (s != GridList::kQuickBar) {
        if (targetQuick && targetQuick->itemId && Cooling(targetQuick))
            return After::kClear;
        if (old.id == 1008000034 || old.id == 1008000157)
            Register(value.id == 1008000035 ? old.id : 1008000034, old.sourceSlot, 2, t);
        else if (old.id == 1008000035)
            Register(1008000035, old.sourceSlot, 2, t);
    }
    // Only bag items are looked up again, through the bag slot kept in the record. One whose
    // second option kind is above 200 and which is not yet on the bar is registered through the
    // HUD link, and the table is not written here.
    if (value.kind == 0) {
        ListCtrl* bag = FindGrid(GridList::kBag);
        auto* bagItem = bag ? dynamic_cast<ItemClass*>(bag->At(value.sourceSlot)) : nullptr;
        bool carried = false;
        for (int i = 0; i < kShortcutCount; ++i)
            if (QuickClass* q = QuickObject(i); q && SignExtended(q->itemId) == value.id)
                carried = true;
        if (bagItem && bagItem->options[1].kind > 200 && !carried) {
            Register(value.id, value.sourceSlot, 1, t);
            return After::kClear;
        }
    }
    // A cooling shortcut with the same id anywhere on the bar blocks the drop.
    for (int i = 0; i < kShortcutCount; ++i)
        if (QuickClass* q = QuickObject(i); q && SignExtended(q->itemId) == value.id && Cooling(q))
            return After::kClear;
    if (targetQuick && targetQuick->itemId && Cooling(targetQuick))
        return After::kClear;
    table[t] = value;
    // Keeps one shortcut per kind and id: an item already on slot 2 and now dropped on slot 5
    // loses its record on slot 2. Both stay when the two bar objects have an option style and
    // differ in their first option's kind.
    for (int i = 0; i < kShortcutCount; ++i) {
        if (i == t || table[i].kind != value.kind || table[i].id != value.id)
            continue;
        const QuickClass* other = QuickObject(i);
        const bool distinct = other && targetQuick && other->optionStyle &&
                              targetQuick->optionStyle &&
                              other->options[0].kind != targetQuick->options[0].kind;
        if (!distinct)
            table[i] = ShortcutRecord{};
    }
    // The rebuild reads the table, so it is requested after the last change to it.
    if (OBJECT* hud = HudObject())
        PostObjectMessage(hud, kMsgQuickSlotRebuild,
                          s == GridList::kSaje ? reinterpret_cast<intptr_t>(&p.object) : 0, 0);
    return After::kClear;
}

}  // namespace drop
