// Ctrl and the quick put-down: the item just picked up from the bag goes to the first shown
// service window of a fixed order, on the grid that window takes it on.
#include "app/Cursor.h"
#include "windows/slots/DragDrop.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

namespace {

// False for a missing grid as well as for a taken slot, so callers treat a list without a grid as
// full.
bool Empty(int list, int slot = 0) {
    ListCtrl* g = FindGrid(list);
    return g && !g->At(slot);
}

// Looks at no more than count slots and never past the grid's own slotCount. The -1 stands for
// both a full range and a missing grid.
int FirstEmpty(int list, int count) {
    ListCtrl* g = FindGrid(list);
    if (!g)
        return -1;
    for (int i = 0; i < count && i < g->slotCount; ++i)
        if (!g->At(i))
            return i;
    return -1;
}

// Two part-to-list pairs and a fallback: with (part, 11, 25, 12, 26, 24), part 12 gives 26 and
// part 5 gives 24.
int ByPart(int part, int a, int b, int c, int d, int otherwise) {
    return part == a ? b : part == c ? d : otherwise;
}

}  // namespace

// True means the pick-up needs nothing more here, not that the item was placed: an empty hand and
// a full offer page also return true. False means the list is not the bag, no listed window is
// shown, or the shown one has no slot for the item.
bool ListCtrl::PlaceHeldInOpenService(int32_t list) {
    Cursor* hand = TheCursor();
    if (!hand || !hand->draggedObject)
        return true;
    if (list != GridList::kBag)
        return false;
    // A held object that is not an ItemClass keeps part 0 and id 0, so it matches no part or id
    // test and takes the fallback targets.
    auto* item = dynamic_cast<ItemClass*>(hand->draggedObject);
    const int part = item ? item->partCode : 0;
    const uint64_t id = item ? item->itemId : 0;
    const auto here = [this](int target, int slot = 0) {
        Drop(0, static_cast<uint32_t>(target), slot);
        return true;
    };
    // Unlike here, this runs Drop on the target's own grid object; without such a grid nothing is
    // dropped, yet the answer is still true.
    const auto there = [](int target) {
        if (ListCtrl* g = FindGrid(target))
            g->Drop(0, static_cast<uint32_t>(target), 0);
        return true;
    };
    const auto clear = [hand] {
        hand->OnMessage(kCursorMsgDragEnd, 0, 0);
        return true;
    };
    // The order of these tests is the priority: the first shown window decides, and later ones are
    // not asked even if it refuses the item.
    if (PanelShown(24))
        return here(ByPart(part, 11, 25, 12, 26, 24));
    if (PanelShown(21))
        return here(ByPart(part, 11, 22, 10, 23, 21));
    if (PanelShown(55))
        return here(ByPart(part, 11, 56, 19, 57, 55));
    if (PanelShown(47))
        return here(47);
    if (PanelShown(114))
        return here(ByPart(part, 11, 115, 28, 116, 114));
    if (PanelShown(95)) {
        if (part == 11)
            return there(98);
        for (int union_ : {95, 96})
            if (Empty(union_))
                return there(union_);
        // Reached when neither 95 nor 96 has a free slot 0; 97 is used without checking that it is
        // empty.
        return there(97);
    }
    if (PanelShown(129))
        return here(129);
    if (PanelShown(125)) {
        // Ids are tested before parts, so a listed id goes to its own grid even if its part is 6
        // to 8.
        if (id == 1000000640)
            return here(126);
        if (ListedIn({1000000637, 1000000638, 1000000639, 1008000452, 1008000453, 1008000454}, id))
            return here(127);
        if (id == 1008000072 || id == 1000000619)
            return here(128);
        if (part >= 6 && part <= 8)
            return here(125);
        return clear();
    }
    if (PanelShown(79)) {
        if (part == 21)
            return there(79);
        if (part == 9)
            return there(80);
        return clear();
    }
    if (PanelShown(67)) {
        if (part == 11)
            return here(68);
        if (part == 10)
            return here(67);
        return clear();
    }
    if (PanelShown(71))
        return here(71);
    if (PanelShown(99))
        return here(part == 11 ? 100 : 99);
    if (PanelShown(111))
        return here(ByPart(part, 11, 112, 27, 113, 111));
    if (PanelShown(49))
        return here(ByPart(part, 11, 50, 12, 51, 49));
    // The offer pages: a full page keeps the object in the hand.
    for (const auto& [page, slots] : {std::pair{15, 18}, std::pair{40, 8}}) {
        if (!PanelShown(page))
            continue;
        const int free = FirstEmpty(page, slots);
        // With slots 0 to 2 taken the item goes to slot 3.
        return free < 0 ? true : here(page, free);
    }
    if (PanelShown(52))
        return here(52);
    if (PanelShown(58))
        return here(58);
    if (PanelShown(133))
        return here(133);
    if (PanelShown(82)) {
        const int free = FirstEmpty(82, 18);
        return free < 0 ? true : here(82, free);
    }
    if (PanelShown(145)) {
        if (part == 9)
            return here(145);
        if (id == 1000000545)
            return here(146);
        if (part == 11)
            return here(147);
        return false;
    }
    if (PanelShown(148))
        return here(148);
    if (PanelShown(149)) {
        if (part == 9) {
            // 150 is filled before 149; with both taken the item stays in the hand and the answer
            // is false.
            if (Empty(150))
                return here(150);
            if (Empty(149))
                return here(149);
            return false;
        }
        if (id == 1000000545)
            return here(151);
        return false;
    }
    if (PanelShown(143))
        return here(143);
    if (PanelShown(144))
        return here(144);
    if (PanelShown(153))
        return here(153);
    return false;
}
