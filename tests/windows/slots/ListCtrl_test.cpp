// The slot grid: membership and lookup, the slot flashes, the draw passes and the hover
// highlight, and the per-frame check of the typed numbers.
#include <cstring>
#include <memory>

#include "framework/MsgTable.h"
#include "ui/EditBox.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/hud/InterMAIN.h"
#include "windows/slots/GridFixture.h"

namespace slottest {
namespace {

// Flattens the grid to one number per slot, with 0 for an empty one, so a single comparison checks
// both the order of the objects and where the gaps are. An object whose own id is 0 would look
// like a gap, so the tests that use it give their objects other ids.
std::vector<uint64_t> Ids(const ListCtrl& g) {
    std::vector<uint64_t> out;
    for (int i = 0; i < g.slotCount; ++i)
        out.push_back(g.At(i) ? g.At(i)->itemId : 0);
    return out;
}

// ---- membership -------------------------------------------------------------------------------

TEST_F(GridTest, AnIndexOutsideTheGridIsLoggedAndRefused) {
    // With 66 slots the valid indexes run from 0 to 65, so 66 and -1 are the nearest wrong values
    // on either side.
    ListCtrl& bag = Grid(GridList::kBag, 66);
    ItemClass* item = Item(1);
    // A refused insert does not take the item over: the same pointer is offered three times, and
    // the two refusals must leave it usable for the insert that succeeds.
    EXPECT_FALSE(bag.InsertSlot(item, 66));
    EXPECT_EQ(LogLinesWith("insert slot error : 66"), 1);
    EXPECT_FALSE(bag.InsertSlot(item, -1));
    EXPECT_EQ(LogLinesWith("insert slot error : -1"), 1);
    EXPECT_EQ(bag.CountItems(), 0);
    EXPECT_TRUE(bag.InsertSlot(item, 65));
    // A successful insert writes the slot index and the grid's list id into the object, and other
    // code reads its place back from there. The bag's list id is 1.
    EXPECT_EQ(item->SlotIndex(), 65);
    EXPECT_EQ(item->ListId(), 1);
}

// A slot filled again (a repeated answer) frees the object it held; the same object placed
// again is kept, and a hand holding the freed one lets go of it.
class CountedSlot : public DrawnSlot {
public:
    // The counter belongs to the test and the destructor writes through this pointer, so the int
    // must outlive every CountedSlot built on it.
    CountedSlot(uint64_t id, int* freed) : DrawnSlot(SlotKind::kQuick, id), freed_(freed) {}
    ~CountedSlot() override { ++*freed_; }

private:
    int* freed_;
};

TEST_F(GridTest, PlacingOverAnOccupantFreesIt) {
    int freed = 0;
    ListCtrl& g = Grid(GridList::kStorage1, 4);
    auto* first = new CountedSlot(1, &freed);
    ASSERT_TRUE(g.InsertSlot(first, 3));
    // Placing the same pointer in the slot it already occupies must not count as replacing an
    // occupant. If it did, the slot would be left holding a deleted object.
    ASSERT_TRUE(g.InsertSlot(first, 3));
    EXPECT_EQ(freed, 0);
    Cursor hand;
    // The grid reaches the hand through TheCursor(), so the test first makes sure that its local
    // Cursor is the one found there.
    ASSERT_EQ(TheCursor(), &hand);
    hand.draggedObject = first;
    hand.dragging = 1;
    // From the insert below on, first is a deleted object. The hand must be emptied in the same
    // call, both its pointer and its dragging flag, or it would go on using freed memory.
    auto* second = new CountedSlot(2, &freed);
    ASSERT_TRUE(g.InsertSlot(second, 3));
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(g.At(3), second);
    EXPECT_EQ(hand.draggedObject, nullptr);
    EXPECT_EQ(hand.dragging, 0);
    // Erasing here, inside the test body, makes the last destructor run while freed still exists.
    // The fixture's grids live longer than the locals of the test.
    grids.erase(GridList::kStorage1);  // the grid frees the one it still holds
    EXPECT_EQ(freed, 2);
}

// Placing an object marks its slot in use only outside the bag and below slot 36; laid-out
// slots are in use already.
TEST_F(GridTest, PlacingMarksTheSlotInUseOutsideTheBagBelow36) {
    struct Case {
        int list, slot;
        bool inUse;
    } cases[] = {{GridList::kStorage1, 10, true},
                 {GridList::kStorage1, 40, false},
                 {GridList::kBag, 10, false},
                 {GridList::kBag, 40, false}};
    // Slots 10 and 40 lie on either side of the limit of 36. Storage slot 10 is the one
    // combination of the four where placing sets the mark.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "list " << c.list << " slot " << c.slot);
        ListCtrl& g = Grid(c.list, 66);
        g.InsertSlot(Item(5), c.slot);
        EXPECT_EQ(g.slots[c.slot].inUse != 0, c.inUse);
    }
    // RowGrid gives its slots rectangles, and that alone puts them in use: slot 2 of this bag is
    // marked although nothing was placed in it.
    ListCtrl& laid = RowGrid(GridList::kBag, 3);
    EXPECT_TRUE(laid.slots[2].inUse);
}

// The items get the id slot + 1. In the first case slot 2 (id 3) goes, and ids 4, 5 and 6 each
// move down one slot. In the second, slot 4 is empty, so only id 4 moves, from slot 3 to slot 2,
// and id 6 stays at slot 5.
TEST_F(GridTest, RemovingASlotClosesTheGapUpToTheFirstEmptySlot) {
    struct Case {
        std::vector<int> filled;
        std::vector<uint64_t> after;
    } cases[] = {
        {{0, 1, 2, 3, 4, 5}, {1, 2, 4, 5, 6, 0, 0, 0}},
        {{0, 1, 2, 3, 5}, {1, 2, 4, 0, 0, 6, 0, 0}},
    };
    for (const Case& c : cases) {
        ListCtrl& g = RowGrid(GridList::kStorage1, 8);
        for (int s : c.filled)
            g.InsertSlot(Item(static_cast<uint64_t>(s + 1)), s);
        g.RemoveSlot(2);
        EXPECT_EQ(Ids(g), c.after);
        for (int i = 0; i < g.slotCount; ++i)
            if (g.At(i)) {
                // A moved object must be told its new place, not just be stored there. Id 4 ends
                // in slot 2, so its index must read 2 and its x must be 100 + 40 * 2 = 180.
                EXPECT_EQ(g.At(i)->SlotIndex(), i);
                EXPECT_EQ(g.At(i)->x, 100 + 40 * i) << "takes the slot's rectangle";
            }
    }
    ListCtrl& g = Grid(GridList::kStorage1, 4);
    g.RemoveSlot(9);  // outside: nothing
    g.RemoveSlot(1);  // empty: nothing
    EXPECT_EQ(g.CountItems(), 0);
}

// Emptying in place deletes the one object and moves none of the others; the item look-up
// answers null for a missing grid, a slot outside, an empty slot and an object that is no item.
TEST_F(GridTest, EmptyingASlotInPlaceMovesNoOtherObject) {
    ListCtrl& g = RowGrid(GridList::kStorage1, 5);
    for (int s : {0, 1, 2, 3})
        g.InsertSlot(Item(static_cast<uint64_t>(s + 1)), s);
    g.InsertSlot(new DrawnSlot(SlotKind::kQuick, 9), 4);
    // The second call meets the slot the first one has just emptied, so a repeated call must not
    // delete anything twice.
    g.EmptySlotInPlace(1);
    g.EmptySlotInPlace(1);   // empty: nothing
    g.EmptySlotInPlace(5);   // outside: nothing
    g.EmptySlotInPlace(-1);  // outside: nothing
    // Id 2 leaves a 0 behind and ids 3 and 4 keep their slots. RemoveSlot(1) would have pulled the
    // objects after it down instead.
    EXPECT_EQ(Ids(g), (std::vector<uint64_t>{1, 0, 3, 4, 9}));
    EXPECT_EQ(g.At(2)->SlotIndex(), 2);

    EXPECT_EQ(ItemAt(&g, 2), g.At(2));
    // Slot 1 was emptied above, slot 4 holds the DrawnSlot, which is present but not an item, and
    // 5 and -1 lie outside the five slots.
    for (int slot : {1, 4, 5, -1})
        EXPECT_EQ(ItemAt(&g, slot), nullptr) << slot;
    EXPECT_EQ(ItemAt(nullptr, 0), nullptr);
}

// The slot a new icon takes: the first that is empty or already holds the id, whichever comes
// first; none in a grid full of other objects.
TEST_F(GridTest, TheFreeOrHoldingSlotIsTheFirstEmptyOrMatchingOne) {
    struct Case {
        std::vector<uint64_t> held;  // 0: empty
        uint64_t id;
        int slot;
    } cases[] = {
        {{5, 6, 0, 7}, 6, 1},
        {{5, 6, 0, 7}, 7, 2},
        {{5, 6, 0, 7}, 9, 2},
        {{5, 6, 7, 8}, 8, 3},
        {{5, 6, 7, 8}, 9, -1},
    };
    // In {5, 6, 0, 7}, id 6 is met at slot 1 before the gap, while id 7 gives slot 2, because the
    // gap comes before the 7 in slot 3. A caller can therefore be handed an empty slot although
    // the id is held further on.
    for (const Case& c : cases) {
        ListCtrl& g = Grid(GridList::kStorage1, static_cast<int>(c.held.size()));
        for (size_t i = 0; i < c.held.size(); ++i)
            if (c.held[i])
                g.InsertSlot(Item(c.held[i]), static_cast<int>(i));
        EXPECT_EQ(g.FreeOrHoldingSlot(c.id), c.slot) << c.id;
    }
}

// A grid made on a frame keeps the held kind and the list id, puts its slots at the points
// given, stands on each listed page only and names the frame as its own.
TEST_F(GridTest, ACreatedGridStandsOnTheListedPagesOfItsFrame) {
    std::unique_ptr<InterWindow> frame(InterWindow::InterWindowBare(100, 50, 300, 200, nullptr));
    // The points are x, y pairs, one pair for each of the two slots.
    const int32_t xy[4] = {10, 20, 50, 24};
    // The test owns both objects. The grid is declared after the frame and so is destroyed before
    // it. The last argument lists the frame's pages on which the grid becomes a child.
    std::unique_ptr<ListCtrl> g(
        CreateGrid(nullptr, frame.get(), GridList::kStorage1, 6, 2, xy, {1, 2}));
    EXPECT_EQ(g->listId, GridList::kStorage1);
    EXPECT_EQ(g->heldKind, 6);
    EXPECT_EQ(g->slotCount, 2);
    // The slot keeps the point as it was given. The frame stands at 100, 50, and that origin is
    // not added to the stored position.
    EXPECT_EQ(g->slots[1].x, 50);
    EXPECT_EQ(g->slots[1].y, 24);
    EXPECT_EQ(g->ownerFrame, frame.get());
    // Page 0 is not in the list, so it has no child, while pages 1 and 2 share the same grid
    // object.
    EXPECT_EQ(frame->ChildAt(0, 0), nullptr);
    EXPECT_EQ(frame->ChildAt(1, 0), g.get());
    EXPECT_EQ(frame->ChildAt(2, 0), g.get());
}

TEST_F(GridTest, PushFrontHandsBackTheLastObjectAndMovesGaps) {
    ListCtrl& full = RowGrid(GridList::kStorage1, 10);
    for (int i = 0; i < 10; ++i)
        full.InsertSlot(Item(static_cast<uint64_t>(i + 1)), i);
    SlotObject* out = nullptr;
    // Taken before the push, since afterwards slot 9 holds what was in slot 8.
    ItemClass* old9 = dynamic_cast<ItemClass*>(full.At(9));
    EXPECT_TRUE(full.PushFront(Item(99), &out));
    EXPECT_EQ(out, old9);
    EXPECT_EQ(Ids(full), (std::vector<uint64_t>{99, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(full.At(5)->SlotIndex(), 5);
    // The object pushed off the end no longer belongs to the grid. The caller gets it through the
    // second argument and has to delete it.
    delete out;

    // The slots start as 1, empty, 3, empty, empty. The push shifts all of them by one, so the gap
    // moves from slot 1 to slot 2 instead of absorbing the shift. The last slot was empty, so
    // nothing is handed back and out stays null.
    ListCtrl& gap = RowGrid(GridList::kStorage2, 5);
    gap.InsertSlot(Item(1), 0);
    gap.InsertSlot(Item(3), 2);
    out = nullptr;
    EXPECT_TRUE(gap.PushFront(Item(7), &out));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(Ids(gap), (std::vector<uint64_t>{7, 1, 0, 3, 0}));
}

TEST_F(GridTest, RemoveByKindRemovesEveryOrTheFirstMatch) {
    for (bool all : {true, false}) {
        ListCtrl& g = Grid(GridList::kQuickBar, 6, 4);
        // Slots 0 and 1 are neighbours and slot 3 follows a gap, so a scan that stopped at an
        // empty slot would not reach the count of 3. The object of the other kind in slot 4 must
        // survive in both modes.
        for (int s : {0, 1, 3})
            g.InsertSlot(new DrawnSlot(SlotKind::kQuick, static_cast<uint64_t>(s + 10)), s);
        g.InsertSlot(new DrawnSlot(SlotKind::kChosic, 50), 4);
        EXPECT_EQ(g.RemoveByKind(SlotKind::kQuick, all), all ? 3 : 1);
        // Four objects go in. Removing all matches leaves the one of the other kind; removing the
        // first match leaves that one and two of kind kQuick.
        EXPECT_EQ(g.CountItems(), all ? 1 : 3);
        EXPECT_NE(g.FindByKind(SlotKind::kChosic), nullptr);
    }
}

TEST_F(GridTest, ItemKindsAreSetOnlyForTheWholeGrid) {
    ListCtrl& g = Grid(GridList::kEquipment, 3);
    const int32_t kinds[3] = {3, 1, 2};
    // The count must equal the number of slots. With 2 kinds for 3 slots the call returns 0 and
    // writes nothing, not even the two kinds it was given. Otherwise it returns how many were set.
    EXPECT_EQ(g.SetSlotItemKinds(kinds, 2), 0);
    EXPECT_EQ(g.slots[0].acceptedKind, 0);
    EXPECT_EQ(g.SetSlotItemKinds(kinds, 3), 3);
    EXPECT_EQ(g.slots[0].acceptedKind, 3);
}

// Kinds 7 and 8 each have a pair of slots: kind 7 takes slot 7, or 8 when 7 is taken, and kind 8
// takes slot 9, or 10 when 9 is taken. Slot numbers differ from kinds elsewhere too: kind 1 goes
// to slot 0 and kind 22 to slot 14, the last of the first set.
TEST_F(GridTest, TheEquipmentSlotOfAKindDependsOnTheShownSetsFreeSlots) {
    ListCtrl& first = Grid(GridList::kEquipment, 15);
    ListCtrl& second = Grid(GridList::kEquipment2, 14);
    struct Case {
        int kind;
        bool secondPage;
        std::vector<int> taken;
        int slot;
    } cases[] = {
        {7, false, {}, 7},       {7, false, {7}, 8},    {8, false, {}, 9},
        {8, false, {9}, 10},     {2, false, {1}, 2},    {1, false, {}, 0},
        {22, false, {}, 14},     {5, false, {}, 5},     {7, true, {}, 7},
        {7, true, {7}, 8},       {8, true, {9}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " page2 " << c.secondPage);
        first.Clear();
        second.Clear();
        ListCtrl& shown = c.secondPage ? second : first;
        for (int s : c.taken)
            shown.InsertSlot(Item(4), s);
        // The other set has every slot taken: it must not count.
        ListCtrl& other = c.secondPage ? first : second;
        // Filling slots 0 to 10 covers both pairs. If the hidden set were consulted by mistake,
        // kind 7 would no longer get slot 7.
        for (int s = 0; s < 11; ++s)
            other.InsertSlot(Item(4), s);
        // EquipSlotForKind is static and gets nothing but the kind. This flag tells it which of
        // the two sets is shown.
        secondEquipPage = c.secondPage;
        EXPECT_EQ(ListCtrl::EquipSlotForKind(c.kind), c.slot);
    }
}

// ---- flashes ----------------------------------------------------------------------------------

TEST_F(GridTest, AFlashMarksTheItemForMoreThanOneSecond) {
    ListCtrl& bag = Grid(GridList::kBag, 66);
    ItemClass* item = Item(11);
    bag.InsertSlot(item, 4);
    // The flash is addressed by list id and slot index, not by pointer; 1 is the bag. The mark is
    // on the item as soon as the call returns.
    ListCtrl::FlashSlot(1, 4);
    EXPECT_EQ(item->inUseMark, 1);
    Advance(1000);
    bag.OnMessage(UiMessageKind::kUpdate, 0, 0);
    EXPECT_EQ(item->inUseMark, 1) << "one second is not yet more than one second";
    // The limit is a strict one: at 1000 the flash still runs, and at 1001 the next update ends
    // it. The update does the work, so the mark stays until such a message arrives.
    Advance(1);
    bag.OnMessage(UiMessageKind::kUpdate, 0, 0);
    EXPECT_EQ(item->inUseMark, 0);
    EXPECT_EQ(SlotFlashTable[0].active, 0);
}

// The flash table has ten entries. When all are active, a further flash is dropped: its item stays
// unmarked and the earlier flashes keep their entries.
TEST_F(GridTest, TenActiveFlashesLeaveNoRoomForAnEleventh) {
    ListCtrl& bag = Grid(GridList::kBag, 66);
    for (int i = 0; i < 11; ++i)
        bag.InsertSlot(Item(20 + static_cast<uint64_t>(i)), i);
    for (int i = 0; i < 10; ++i)
        ListCtrl::FlashSlot(1, i);
    ListCtrl::FlashSlot(1, 10);
    EXPECT_EQ(dynamic_cast<ItemClass*>(bag.At(10))->inUseMark, 0);
    EXPECT_EQ(dynamic_cast<ItemClass*>(bag.At(9))->inUseMark, 1);
    // A storage page's flash names that page, not the bag.
    ListCtrl& storage = Grid(GridList::kStorage2, 60);
    ItemClass* kept = Item(30);
    storage.InsertSlot(kept, 3);
    // This flash needs a free entry, so the table is emptied first. That clears the records alone
    // and leaves the marks on the bag's items as they are.
    for (SlotFlash& f : SlotFlashTable)
        f = {};
    // List id 9 must lead to the grid made as kStorage2. The bag also has an item in slot 3, so a
    // lookup that fell back to the bag would leave kept unmarked.
    ListCtrl::FlashSlot(9, 3);
    EXPECT_EQ(kept->inUseMark, 1);
}

// A new grid empties the flash table; the items those flashes marked must not stay marked.
TEST_F(GridTest, AGridBuiltWhileFlashesRunLeavesNoMarkedItem) {
    ListCtrl& bag = Grid(GridList::kBag, 66);
    ItemClass* a = Item(1);
    ItemClass* b = Item(2);
    bag.InsertSlot(a, 0);
    bag.InsertSlot(b, 5);
    ListCtrl::FlashSlot(1, 0);
    ListCtrl::FlashSlot(1, 5);
    // Building any grid resets the table, here one with no link to the bag. The records are what
    // the update uses to find the marked items, so the marks have to come off before the records
    // go; otherwise no later update would remove them.
    Grid(GridList::kStorage1, 60);
    for (const SlotFlash& f : SlotFlashTable)
        EXPECT_EQ(f.active, 0);
    EXPECT_EQ(a->inUseMark, 0);
    EXPECT_EQ(b->inUseMark, 0);
}

// ---- drawing ----------------------------------------------------------------------------------

TEST_F(GridTest, TheClipBandHidesObjectsAndTheirTooltips) {
    int32_t frameX = 0, frameY = 50;
    ListCtrl& g = Grid(GridList::kStorage1, 2);
    g.LinkParent(&frameX, &frameY);
    // The slots are 32 high, so their bottoms are 160 + 32 = 192 and 178 + 32 = 210. The band of 0
    // to 200 is measured inside the frame: with the frame's y of 50 added, the first bottom would
    // be 242 and that object would be hidden too.
    const int32_t xy[4] = {10, 160, 10, 178};  // bottoms 192 and 210 within the frame
    g.SetSlotRects(xy, 2);
    g.SetClipRange(0, 200);
    auto* inside = new DrawnSlot(SlotKind::kItem);
    auto* below = new DrawnSlot(SlotKind::kItem);
    g.InsertSlot(inside, 0);
    g.InsertSlot(below, 1);
    for (int pass : {1, 3})
        g.OnMessage(UiMessageKind::kDraw, pass, 0);
    EXPECT_EQ(inside->passes, (std::vector<int>{1, 3}));
    EXPECT_TRUE(below->passes.empty());
    // A band of 0 to 0 switches clipping off; it does not stand for an empty band that hides
    // everything.
    g.SetClipRange(0, 0);
    g.OnMessage(UiMessageKind::kDraw, 1, 0);
    EXPECT_EQ(below->Count(1), 1) << "no band, no clipping";
    chatMode = 1;
    g.OnMessage(UiMessageKind::kDraw, 1, 0);
    EXPECT_EQ(below->Count(1), 1) << "nothing is drawn in the chat window's mode 1";
}

TEST_F(GridTest, TheQuickBarDrawsTheCurrentPageOnly) {
    ListCtrl& bar = Grid(GridList::kQuickBar, 30, SlotKind::kQuick);
    // The 30 slots form three pages of ten. The column is i % 10, so slots 3, 13 and 23 have the
    // same rectangle and only the page number tells them apart.
    std::vector<int32_t> xy;
    for (int i = 0; i < 30; ++i)
        xy.insert(xy.end(), {10 + 40 * (i % 10), 10});
    bar.SetSlotRects(xy.data(), 30);
    std::vector<DrawnSlot*> objects;
    for (int i = 0; i < 30; ++i) {
        objects.push_back(new DrawnSlot());
        bar.InsertSlot(objects.back(), i);
    }
    // Page 1 covers slots 10 to 19. The page is a global value, so the test puts it back to 0 at
    // the end.
    QuickSlotPage = 1;
    bar.OnMessage(UiMessageKind::kDraw, 1, 0);
    bar.OnMessage(UiMessageKind::kDraw, 3, 0);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(objects[i]->passes.size(), i >= 10 && i < 20 ? 2u : 0u) << "slot " << i;
    // The draw pass leaves the index of the last slot it handled in this global, and the last slot
    // of page 1 is 19.
    EXPECT_EQ(CurrentDrawSlot, 19);
    // The pages share their places: the slot under the mouse is lit once, on the shown page.
    shell.mouseX = 10 + 40 * 3 + 5;
    // The mouse x is 10 + 120 + 5 = 135, inside column 3, which starts at 130. Without the page
    // check three rectangles would be drawn on top of each other.
    shell.mouseY = 15;
    recorder.calls.clear();
    bar.DrawSlots(-1, -1);
    ASSERT_EQ(recorder.Count('R'), 1);
    EXPECT_EQ(recorder.calls[0].x1, 130);
    QuickSlotPage = 0;
}

// The slot under the mouse: blue, or red when the held object cannot go there; some slots are
// never lit.
TEST_F(GridTest, TheHoverColourFollowsWhatTheHandHolds) {
    Cursor hand;
    ItemClass* helmet = Item(7);
    // The part code is compared with the slot's accepted kind: 3 refuses this item, 2 matches it,
    // and 0 accepts any part.
    helmet->partCode = 2;
    struct Case {
        const char* what;
        int list, heldKind, accepted;
        SlotObject* held;
        int heldListId;
        uint32_t colour;  // 0: nothing drawn
    } cases[] = {
        {"empty hand", 4, 2, 0, nullptr, 0, kHoverColour},
        {"item over techniques", 4, 2, 0, helmet, 0, kRefuseColour},
        {"item over the quick bar", GridList::kQuickBar, 4, 0, helmet, 0, kHoverColour},
        {"helmet on the weapon slot", GridList::kEquipment, 0, 3, helmet, 0, kRefuseColour},
        {"helmet on a free-kind slot", GridList::kEquipment, 0, 0, helmet, 0, kHoverColour},
        {"helmet on slot 2 of set two", GridList::kEquipment2, 0, 2, helmet, 0, kHoverColour},
        {"item over list 73", GridList::kSaje, 7, 0, helmet, 0, kRefuseColour},
        {"item of list 1 over list 107", GridList::kAutoPlay, 14, 0, helmet, 1, kHoverColour},
        {"item of list 2 over list 107", GridList::kAutoPlay, 14, 0, helmet, 2, kRefuseColour},
        {"enchant slot of no kind", 22, 0, 0, nullptr, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ListCtrl& g = RowGrid(c.list, 1, 100, 100, c.heldKind);
        g.slots[0].acceptedKind = c.accepted;
        hand.draggedObject = c.held;
        hand.dragging = c.held ? 1 : 0;
        // The helmet is never placed in a grid, so its list id is set by hand. List 107 depends on
        // it: an item from list 1, the bag, is welcome and one from list 2 is refused.
        if (c.held)
            c.held->SetListId(static_cast<uint16_t>(c.heldListId));
        shell.mouseX = 110;
        shell.mouseY = 110;
        recorder.calls.clear();
        g.OnMessage(UiMessageKind::kDraw, UiDrawPass::kPre, 0);
        if (!c.colour) {
            EXPECT_EQ(recorder.Count('R'), 0);
            continue;
        }
        ASSERT_EQ(recorder.Count('R'), 1);
        const fakes::UiDrawCall& r = recorder.calls[0];
        EXPECT_EQ(r.color, c.colour);
        // The rectangle is 32 by 32 and sits one row below the slot, at y 101 for a slot at 100.
        EXPECT_EQ(r.x1, 100);
        EXPECT_EQ(r.y1, 101);
        EXPECT_EQ(r.x2, 132);
        EXPECT_EQ(r.y2, 133);
    }
    // The helmet was never inserted, so the test still owns it. The hand lets go first, so that it
    // does not keep a pointer to a deleted item.
    hand.draggedObject = nullptr;
    delete helmet;
}

TEST_F(GridTest, OnlyTheSlotUnderTheMouseLightsAndShopSlot8Never) {
    ListCtrl& shop = RowGrid(GridList::kShopGoods, 9, 0, 0);
    shell.mouseY = 10;
    for (int slot = 0; slot < 9; ++slot) {
        shell.mouseX = 40 * slot + 10;
        recorder.calls.clear();
        // The arguments stay at -1 while the lit slot follows shell.mouseX, so the pass takes the
        // mouse position from the shell. At a pitch of 40, x = 40 * slot + 10 is inside the 32
        // wide slot.
        shop.DrawSlots(-1, -1);
        EXPECT_EQ(recorder.Count('R'), slot == 8 ? 0 : 1) << "slot " << slot;
        if (slot != 8) {
            EXPECT_EQ(recorder.calls[0].x1, 40 * slot);
        }
    }
    // Without the hover flag the pass is not run at all.
    shop.hover = 0;
    // Back over slot 0, which was lit in the loop, so the missing rectangle can only come from the
    // cleared flag.
    shell.mouseX = 10;
    recorder.calls.clear();
    shop.OnMessage(UiMessageKind::kDraw, UiDrawPass::kPre, 0);
    EXPECT_EQ(recorder.Count('R'), 0);
}

TEST_F(GridTest, TheAccessoryGridsShadeTheirSlotsOfKind29) {
    const char* path = "..\\datas\\interface\\data\\acc_inact_native.bmp";
    Icon(path, 34, 34);
    ListCtrl& g = RowGrid(127, 4, 200, 50);
    // Slots 0 and 2 have kind 29, so two of the four slots are shaded.
    const int32_t kinds[4] = {29, 0, 29, 0};
    g.SetSlotItemKinds(kinds, 4);
    g.slots[2].inUse = 0;  // drawn whether in use or not
    recorder.calls.clear();
    g.DrawSlotObjects(-1, -1);
    ASSERT_EQ(recorder.Count('S'), 2);
    // The shade is drawn 2 to the left of its slot: slot 0 at 200 gives 198, and slot 2 at 200 +
    // 80 = 280 gives 278.
    EXPECT_EQ(recorder.calls[0].x1, 198);
    EXPECT_EQ(recorder.calls[0].y1, 49) << "y - 2, drawn one row down as every sprite";
    EXPECT_EQ(recorder.calls[1].x1, 278);
    // The same kinds on a grid with list id 40 draw nothing, so the shade needs both the list id
    // and the kind.
    ListCtrl& other = RowGrid(40, 4, 200, 50);
    other.SetSlotItemKinds(kinds, 4);
    recorder.calls.clear();
    other.DrawSlotObjects(-1, -1);
    EXPECT_EQ(recorder.Count('S'), 0);
}

// ---- the typed numbers ------------------------------------------------------------------------

class BoxTest : public GridTest {
public:
    // The character can still carry 1000 - 100 = 900, which the purchase test relies on. The texts
    // are registered under the numbers that the tests later expect from Lines().
    BoxTest() {
        SetText(377, "at most 9,999");
        SetText(378, "at most 20,000,000,000");
        SetText(374, "money limit");
        SetText(379, "stack limit");
        SetText(186, " gold");
        OwnCharacterInfo() = {};
        OwnCharacterInfo().weightLimit = 1000;
        OwnCharacterInfo().weight = 100;
    }
    // The character data is shared by the whole program, so it is reset here and no test inherits
    // another's money or weight.
    ~BoxTest() override { OwnCharacterInfo() = {}; }
    // One update with the text typed.
    void Frame(ListCtrl& g, const char* typed) {
        // The order matters: the text must be in the input buffer before the update checks it, and
        // the recorded lines are dropped first, so Lines() afterwards shows what this one frame
        // reported.
        Type(typed);
        lines.clear();
        g.OnMessage(UiMessageKind::kUpdate, 0, 0);
    }
    // Adds an item table row of kind 3, with the weight as a 16-bit value at offset 82 and the
    // price as a 64-bit value at offset 100.
    void Stackable(uint64_t id, int16_t weight = 0, uint64_t price = 0) {
        tables.Item(id).Kind(3).I16(82, weight).U64(100, price);
    }
};

TEST_F(BoxTest, OpeningWithPendingKind0OpensNothing) {
    ListCtrl& g = Grid(GridList::kBag, 66);
    g.CreateCountInputBox(100, 100);
    // The last argument is the pending kind, and 0 means there is nothing to confirm. The call
    // must then leave the frame, the stored kind and the chat focus untouched.
    g.OpenCountInputBox(5, 0, 0, 0);
    EXPECT_EQ(g.countBox.frame->visible, 0u);
    EXPECT_EQ(g.countBox.pending, 0);
    EXPECT_TRUE(chatFocus.empty()) << "the chat input keeps the focus";
    g.OpenCountInputBox(5, 0, 0, 8);
    EXPECT_EQ(g.countBox.frame->visible, 1u);
    // The recorded 0 is the chat input losing the focus. Closing the box later records a 1, which
    // gives it back.
    EXPECT_EQ(chatFocus, std::vector<intptr_t>{0});
    EXPECT_EQ(GridInputBoxOpen, 1);
    Grid(GridList::kStorage1, 60).OpenCountInputBox(5, 0, 0, 8);  // never built: nothing
}

TEST_F(BoxTest, TheCountBoxMovesTo600OnAWiderScreen) {
    shell.screenW = 1024;
    shell.AddImage("..\\datas\\interface\\DATA\\input_box_count.bmp", 240, 256);
    ListCtrl& g = Grid(GridList::kBag, 66);
    g.CreateCountInputBox(100, 120);
    EXPECT_EQ(g.countBox.frame->x, 100);
    EXPECT_EQ(g.countBox.frame->y, 120);
    ListCtrl& far = Grid(GridList::kStorage1, 60);
    // 900 + 240 = 1140 is past the screen width of 1024, so the box is centred at x 392. The first
    // box ends at 340 and keeps its place.
    far.CreateCountInputBox(900, 120);
    EXPECT_EQ(far.countBox.frame->x, (1024 - 240) / 2) << "does not fit: centred";
    // At 1280 the size message moves the box to x 600, whatever x it was created with; this one
    // stood at 100.
    shell.screenW = 1280;
    g.OnMessage(kMsgScreenSizeChanged, 0, 0);
    EXPECT_EQ(g.countBox.frame->x, 600);
}

TEST_F(BoxTest, BoxAShowsText4117ForTheOneItemOnly) {
    SetText(4117, "special");
    SetText(349, "sell?");
    SetText(350, "sure");
    ListCtrl& g = Grid(GridList::kShopGoods, 9);
    g.CreateThirdConfirmBox();
    // The same id is opened twice and the second argument decides the first line: 0 gives text
    // 4117, 1 gives the ordinary text 349. Text 350 follows in both, and every line ends with a
    // line break.
    g.OpenThirdConfirmBox(1000000306u, 0, 0, 9);
    EXPECT_STREQ(g.boxA.text->GetText(), "special\nsure\n");
    EXPECT_EQ(g.pendingKind, 9);
    g.OpenThirdConfirmBox(1000000306u, 1, 0, 9);
    EXPECT_STREQ(g.boxA.text->GetText(), "sell?\nsure\n");
}

TEST_F(BoxTest, TheUseConfirmSendsTheUseOnOkOnly) {
    ListCtrl& g = Grid(GridList::kBag, 66);
    SetText(500, "use it?");
    // Each byte of the item id and of the extra value is different, so a swapped or shifted byte
    // shows up in the packet comparison.
    const PendingUse use{0x0102030405060708ull, 17, 1, 0xA1B2C3D4u};
    g.pendingUse = use;
    g.ShowUseConfirm(500, 1);
    EXPECT_EQ(g.useBox.frame->visible, 1u);
    g.OnMessage(UiMessageKind::kClick, GridButton::kUseOk, 0);
    ASSERT_EQ(sent.size(), 1u);
    // Six header bytes are followed by 4 + 8 + 4 + 4 + 8 = 28 payload bytes, the size given in the
    // header. Values of several bytes are stored lowest byte first.
    const std::vector<uint8_t> golden = {
        0, 0, 58, 0, 28, 0,                          // id, opcode, payload size
        1, 17, 0, 0,                                 // bag kind, slot
        0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01,  // item id
        0, 0, 0, 0,                                  // bytes 12..15
        0xD4, 0xC3, 0xB2, 0xA1,                      // extra value
        0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(sent[0], golden);
    EXPECT_EQ(g.useBox.frame->visible, 0u);
    // The pending use is emptied once it is sent, so another click on OK has no old item left to
    // act on.
    EXPECT_EQ(g.pendingUse.itemId, 0u);
    EXPECT_EQ(g.pendingUse.slot, 0);

    // OK has cleared the pending use, so it is filled again. Cancel must clear it as well, but
    // without sending: the number of packets stays at 1.
    g.pendingUse = use;
    g.ShowUseConfirm(500, 1);
    g.OnMessage(UiMessageKind::kClick, GridButton::kUseCancel, 0);
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(g.pendingUse.itemId, 0u);
    EXPECT_EQ(g.pendingUse.extra, 0u);
    EXPECT_EQ(g.useBox.frame->visible, 0u);
}

TEST_F(BoxTest, ClearingRequestMarksStopsAtTheEndOfTheList) {
    ListCtrl& bag = Grid(GridList::kBag, 66);
    std::vector<ItemClass*> items;
    for (int s : {4, 7, 9}) {
        items.push_back(Item(3));
        items.back()->inUseMark = 1;
        bag.InsertSlot(items.back(), s);
    }
    const uint8_t request[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    bag.OpenRequestConfirmBox("a", nullptr, request, 8);
    bag.markedSlots[0] = 4;
    bag.markedSlots[1] = 7;
    // The -1 ends the list. Slots 4 and 7 come before it and lose their marks; slot 9 comes after
    // it, so its item stays marked although its number is in the array.
    bag.markedSlots[2] = -1;
    bag.markedSlots[3] = 9;
    bag.CloseRequestConfirmBox();
    EXPECT_EQ(items[0]->inUseMark, 0);
    EXPECT_EQ(items[1]->inUseMark, 0);
    EXPECT_EQ(items[2]->inUseMark, 1);
    EXPECT_EQ(bag.requestBox.frame->visible, 0u);
}

TEST_F(BoxTest, TheStoredRequestKeepsTheFirstAndNeverPassesItsBuffer) {
    ListCtrl& g = Grid(GridList::kBag, 66);
    std::vector<uint8_t> big(5000, 0x5A);
    // The 5000 bytes are more than the box can store, so the request is cut to kStoredRequestSize,
    // and that length is also what OK sends.
    g.OpenRequestConfirmBox("first", "second", big.data(), static_cast<int>(big.size()));
    EXPECT_EQ(g.storedRequestLength, kStoredRequestSize);
    EXPECT_STREQ(g.requestBox.text->GetText(), "first\nsecond\n");
    const uint8_t other[4] = {1, 2, 3, 4};
    // An open box ignores a second request. Replacing the stored bytes now would make OK confirm
    // something other than what the player is reading.
    g.OpenRequestConfirmBox("again", nullptr, other, 4);
    EXPECT_EQ(g.storedRequestLength, kStoredRequestSize) << "open already: the first stays";
    g.OnMessage(UiMessageKind::kClick, GridButton::kRequestOk, 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), size_t(kStoredRequestSize));
}

TEST_F(BoxTest, PetActionsNeedAPetAnd8600004DoesNothing) {
    fakes::RecordingObject pet{"pet", 2};
    ListCtrl::OnPetActionClick(8600001, 0);  // no pet: nothing
    EXPECT_TRUE(pet.received.empty());
    // The grid code gets the pet through this link. Until it is set there is no pet, and the click
    // above has no effect.
    SlotGridLinks().ownPet = [&pet]() -> OBJECT* { return &pet; };
    ListCtrl::OnPetActionClick(8600004, 0);
    EXPECT_TRUE(pet.received.empty());
    ListCtrl::OnPetActionClick(8600003, 0);
    ListCtrl::OnPetActionClick(8600005, 0);
    ListCtrl::OnPetActionClick(8600003, 1);  // a high part: not a pet action
    // Of the last three clicks two arrive: 8600003 becomes message 2009 with 1 and 5, and 8600005
    // becomes 4010. The repeated 8600003 with 1 as its second argument is ignored.
    ASSERT_EQ(pet.received.size(), 2u);
    EXPECT_EQ(pet.received[0].kind, 2009);
    EXPECT_EQ(pet.received[0].param, 1);
    EXPECT_EQ(pet.received[0].extra, 5);
    EXPECT_EQ(pet.received[1].kind, 4010);
}

TEST_F(BoxTest, APriceOverTheMoneyLimitIsCutWithText378) {
    ListCtrl& g = Grid(GridList::kShopGoods, 9);
    g.CreatePriceInputBox();
    g.OpenPriceInputBox(7, 0, 0, 14);
    Frame(g, "25000000000");
    // The cut is written to two places: the input buffer holds plain digits, which are parsed
    // again on the next frame, and the edit box shows the number with commas.
    EXPECT_EQ(Typed(), "20000000000");
    EXPECT_STREQ(g.priceBox.edit->GetString(), "20,000,000,000");
    EXPECT_EQ(Lines(), std::vector<int>{378});
    // 25 digits saturate instead of wrapping into a small or negative number.
    Frame(g, "9999999999999999999999999");
    EXPECT_EQ(Typed(), "20000000000");
    EXPECT_EQ(ParseTypedNumber("9999999999999999999999999"), INT64_MAX);
    // This is one more than INT64_MAX and has to saturate; the next number is INT64_MAX itself and
    // is reached exactly.
    EXPECT_EQ(ParseTypedNumber("9223372036854775808"), INT64_MAX);
    EXPECT_EQ(ParseTypedNumber("9223372036854775807"), INT64_MAX);
    EXPECT_EQ(ParseTypedNumber("1234"), 1234);
    // A buffer filled to its last byte without a terminator is read within its 204 bytes.
    std::memset(ime.text, '9', kImeTextSize);
    // Length and caret both stand at the full buffer size, which leaves no room for a terminator.
    ime.length = ime.caret = kImeTextSize;
    lines.clear();
    // The update is sent directly, because Frame would type its own text over the filled buffer.
    g.OnMessage(UiMessageKind::kUpdate, 0, 0);
    EXPECT_EQ(Typed(), "20000000000");
    EXPECT_EQ(Lines(), std::vector<int>{378});
}

TEST_F(BoxTest, LettersCancelTheBoxAndZeroEmptiesIt) {
    ListCtrl& g = Grid(GridList::kBag, 66);
    g.CreateCountInputBox(10, 10);
    g.OpenCountInputBox(5, 0, 0, 8);
    Frame(g, "0");
    EXPECT_EQ(g.countBox.frame->visible, 1u) << "0 leaves the box open";
    EXPECT_STREQ(g.countBox.edit->GetString(), "");
    // Opening the box has already recorded a focus change. Dropping it leaves just the one caused
    // by closing.
    chatFocus.clear();
    // A single letter closes the whole box and forgets the pending kind; it is not merely removed
    // from the number.
    Frame(g, "12a");
    EXPECT_EQ(g.countBox.frame->visible, 0u);
    EXPECT_EQ(g.countBox.pending, 0);
    EXPECT_EQ(g.pendingKind, 0);
    EXPECT_EQ(GridInputBoxOpen, 0);
    EXPECT_EQ(chatFocus, std::vector<intptr_t>{1}) << "the chat input takes the focus back";
}

// Typing 10000 for a stack of 120: a trade offer stops at the stack, a withdrawal at what the
// bag's stack of the id can still take (the bag is where the items go).
TEST_F(BoxTest, ACountAboveTheStackIsCutWithText377) {
    const uint64_t id = 1000000500;
    Stackable(id);
    ListCtrl& bag = Grid(GridList::kBag, 66);
    ListCtrl& storage = Grid(GridList::kStorage1, 60);
    ListCtrl& pets = Grid(GridList::kPetInventory, 16);
    bag.InsertSlot(Item(id, 120), 3);
    storage.InsertSlot(Item(id, 50000), 3);
    pets.InsertSlot(Item(id, 9000), 3);  // not where a withdrawal goes: must not count
    struct Case {
        int kind;
        const char* after;
        std::vector<int> texts;
    } cases[] = {{8, "120", {377}}, {7, "9879", {377}}};
    // Kind 8 is the trade offer, bound by the 120 in bag slot 3. Kind 7 is the withdrawal, bound
    // by 9999 - 120 = 9879, as the 50000 in storage do not limit it. Counting the 9000 in the pet
    // grid would leave 999 instead.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ListCtrl& g = Grid(GridList::kStorage2, 60);
        g.CreateCountInputBox(10, 10);
        g.pendingUse.slot = 3;
        // The pending page and slot name the stack a withdrawal takes from. The page may differ
        // from the grid that shows the box, as it does here.
        g.pendingPage = GridList::kStorage1;
        g.OpenCountInputBox(static_cast<uint32_t>(id), 0, 0, c.kind);
        Frame(g, "10000");
        EXPECT_EQ(Typed(), c.after);
        EXPECT_EQ(Lines(), c.texts);
    }
}

TEST_F(BoxTest, AWithdrawalIsBoundByTheBagStackAndTheStorageSource) {
    const uint64_t id = 1000000501;
    Stackable(id);
    ListCtrl& bag = Grid(GridList::kBag, 66);
    ListCtrl& storage = Grid(GridList::kStorage2, 60);
    // Two limits apply and the lower one wins: the bag stack can grow by 9999 - 9000 = 999, and
    // the source holds 500. The bag stack is in slot 20 while the pending slot is 2, so it has to
    // be found by its id.
    bag.InsertSlot(Item(id, 9000), 20);
    storage.InsertSlot(Item(id, 500), 2);
    ListCtrl& g = Grid(GridList::kStorage1, 60);
    g.CreateCountInputBox(10, 10);
    g.pendingUse.slot = 2;
    g.pendingPage = GridList::kStorage2;
    g.OpenCountInputBox(static_cast<uint32_t>(id), 0, 0, 7);
    Frame(g, "1200");
    EXPECT_EQ(Typed(), "500") << "the bag takes 999 more, the storage slot holds 500";
    EXPECT_EQ(Lines(), std::vector<int>{379});
}

TEST_F(BoxTest, ASaleTotalCostsMoreInTheDearerPriceModes) {
    const uint64_t id = 1000000502;
    Stackable(id);
    ListCtrl& bag = Grid(GridList::kBag, 66);
    bag.InsertSlot(Item(id, 50), 4);
    ListCtrl& g = Grid(GridList::kShopGoods, 9);
    g.CreateTotalInputBox();
    g.unitPrice = 100;
    g.pendingUse.slot = 4;
    struct Case {
        uint16_t mode, second;
        const char* total;
    } cases[] = {{0, 0, "1,000 gold"}, {1, 0, "1,000 gold"}, {5, 0, "1,000 gold"},
                 {2, 0, "1,200 gold"}, {0, 1, "1,200 gold"}, {3, 1, "1,200 gold"}};
    // Ten pieces at 100 make 1,000. Price mode 2, or the second flag with mode 0 or 3, adds a
    // fifth and gives 1,200; modes 1 and 5 alone do not. Both values are set before the update,
    // which computes the total.
    for (const Case& c : cases) {
        ShopPriceMode = c.mode;
        ShopSecondPriceFlag = c.second;
        g.OpenTotalInputBox(static_cast<uint32_t>(id), 0, 0, 3);
        Frame(g, "10");
        EXPECT_STREQ(g.totalBox.totalText->GetText(), c.total) << c.mode << "/" << c.second;
    }
    Frame(g, "80");
    EXPECT_EQ(Typed(), "50") << "no more than the bag stack";
}

TEST_F(BoxTest, ASaleThatWouldPassTheMoneyLimitIsLowered) {
    const uint64_t id = 1000000503;
    Stackable(id);
    ListCtrl& bag = Grid(GridList::kBag, 66);
    bag.InsertSlot(Item(id, 100), 0);
    // The money is an item in a grid of its own, with the amount as its stack. It stands 250 below
    // the limit, so at 100 a piece two can be sold: a third would bring 300.
    Grid(GridList::kMoney, 1).InsertSlot(Item(kMoneyItemId, kMoneyLimit - 250), 0);
    ListCtrl& g = Grid(GridList::kShopGoods, 9);
    g.CreateTotalInputBox();
    g.unitPrice = 100;
    g.OpenTotalInputBox(static_cast<uint32_t>(id), 0, 0, 3);
    Frame(g, "10");
    EXPECT_EQ(Typed(), "2");
    EXPECT_EQ(Lines(), std::vector<int>{374});
}

// A purchase: the bag's stack first (and nothing else that frame), then the weight, then the
// money, then a worn stack.
TEST_F(BoxTest, APurchaseIsBoundInFourSteps) {
    const uint64_t id = 1000000504;
    Stackable(id, 10, 50);
    ListCtrl& bag = Grid(GridList::kBag, 66);
    ListCtrl& worn = Grid(GridList::kEquipment, 15);
    ListCtrl& g = Grid(GridList::kShopGoods, 9);
    g.CreateTotalInputBox();
    g.unitPrice = 50;
    struct Case {
        const char* what;
        int64_t bagStack, wornStack, money;
        const char* typed;
        const char* after;
        std::vector<int> texts;
    } cases[] = {
        {"bag stack", 9990, 0, 1000000, "500", "9", {379}},
        {"weight", 0, 0, 1000000, "500", "90", {}},
        {"money", 0, 0, 2000, "50", "40", {}},
        {"worn stack", 0, 9980, 1000000, "50", "19", {379}},
        {"within every limit", 0, 0, 1000000, "20", "20", {}},
    };
    // Room for the stack: 9999 - 9990 = 9 in the bag, 9999 - 9980 = 19 for the worn one. Weight:
    // 900 free at 10 a piece gives 90. Money: 2000 at 50 a piece gives 40. The stack limits report
    // text 379, while the cuts for weight and money are silent.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bag.Clear();
        worn.Clear();
        if (c.bagStack)
            bag.InsertSlot(Item(id, c.bagStack), 0);
        if (c.wornStack)
            worn.InsertSlot(Item(id, c.wornStack), 5);
        // A purchase reads the money from the character data, unlike the sale test above, which
        // puts it in the money grid.
        OwnCharacterInfo().money = c.money;
        g.OpenTotalInputBox(static_cast<uint32_t>(id), 0, 0, 4);
        Frame(g, c.typed);
        EXPECT_EQ(Typed(), c.after);
        EXPECT_EQ(Lines(), c.texts);
    }
}

}  // namespace
}  // namespace slottest
