// Putting an item down on a service window's grid: each target's refusals (text and colour)
// and sub-commands, the own-aging charm table, the item-seal copy, and the bytes of the
// upgrade and repair requests.
#include <functional>

#include "windows/manager/CharacterInfo.h"
#include "windows/slots/GridFixture.h"
#include "windows/slots/ServicePackets.h"

namespace slottest {
namespace {

constexpr uint64_t kWeapon = 1000000700;   // maximum enhancement 10, enhancement option 1
constexpr uint64_t kVariant = 1001000700;  // the millions digit 1
constexpr uint64_t kStone = 1000000710;
// The record sets bytes 119 and 120 but leaves out 118, the maximum enhancement. This separates
// rules that need a maximum from those that do not.
constexpr uint64_t kNoMaximum = 1000000720;

// Reads four bytes in little-endian order. The top byte is cast first because a value of 128 or
// more shifted by 24 would not fit the signed int it is promoted to. The offset is not checked, so
// callers have to know that the buffer reaches off + 3.
uint32_t U32At(const std::vector<uint8_t>& b, size_t off) {
    return b[off] | b[off + 1] << 8 | b[off + 2] << 16 | static_cast<uint32_t>(b[off + 3]) << 24;
}
// The low word comes first. The high word is widened before the shift, as shifting a 32-bit value
// by 32 is undefined.
uint64_t U64At(const std::vector<uint8_t>& b, size_t off) {
    return U32At(b, off) | static_cast<uint64_t>(U32At(b, off + 4)) << 32;
}

// Fixture for one put-down at a time. Hold() makes the item and hangs it on the cursor, a setup
// may then change that item or fill other grids, and Drop() runs the rule and gathers what was
// posted and sent. The fixture's cashItem, premiumShown, serviceMode and keySlot stand for the
// state of the window and keep their values until a test resets them.
class ServiceTest : public GridTest {
public:
    ServiceTest() {
        hand.dragging = 1;
        // Byte 118 is the maximum enhancement, 119 the enhancement option and 120 the group that
        // an item and its charm have to share.
        for (uint64_t id : {kWeapon, kVariant})
            tables.Item(id).U8(118, 10).U8(119, 1).U8(120, 2);
        tables.Item(kStone).U8(120, 2);
        tables.Item(kNoMaximum).U8(119, 1).U8(120, 2);
        // Three charms get group 2 like the weapon. 800000099 gets 5, so that it is refused for
        // its group and not for want of a record.
        for (uint64_t charm : {800000023ull, 800000024ull, 800000062ull, 800000099ull})
            tables.Item(charm).U8(120, charm == 800000099 ? 5 : 2);
        tables.Item(1000000800).Kind(30);
    }
    // Members are destroyed in reverse order, so held frees its item while hand still exists.
    // Clearing the pointer first keeps the cursor from naming a freed object.
    ~ServiceTest() override { hand.draggedObject = nullptr; }

    // The held item: part, enhancement and the other fields the rules read.
    ItemClass& Hold(uint64_t id, int part, int enhancement = 0) {
        // This frees the item of the previous call, so a reference returned by an earlier Hold
        // must not be used afterwards.
        held.reset(Item(id));
        held->partCode = part;
        held->options[0].amount = enhancement;
        hand.draggedObject = held.get();
        return *held;
    }
    // The outcome of one put-down: the lines posted and the sub-command sent (0 for none).
    struct Outcome {
        std::vector<fakes::ChatLine> lines;
        uint32_t sub = 0;
        size_t requests = 0;
    };
    // Puts the held item down and reports this drop alone: lines and requests left over from a
    // setup or an earlier drop are cleared first. The slot is the bag slot the item comes from,
    // not a slot of the target grid.
    Outcome Drop(int list, uint64_t id, int button = 1, int slot = 5) {
        lines.clear();
        sent.clear();
        // The 64-bit id is passed as its low and high halves.
        RegisterIntoServiceGrid(list, 0, button, slot, static_cast<uint32_t>(id),
                                static_cast<uint32_t>(id >> 32));
        Outcome o;
        o.lines = lines;
        o.requests = sent.size();
        // The sub-command follows the six-byte header and is read just from requests whose byte 2
        // is 80. A request of another kind, such as the repair, leaves sub at 0 but is still
        // counted in requests.
        if (!sent.empty() && sent[0].size() >= 10 && sent[0][2] == 80)
            o.sub = U32At(sent[0], 6);
        return o;
    }

    Cursor hand;
    std::unique_ptr<ItemClass> held;
};

// One row of a rule table. Text and sub-command both 0 means that the drop is ignored without a
// line or a request. The colour is compared just when a text is expected.
struct Case {
    const char* what;
    int list;
    uint64_t id;
    std::function<void(ServiceTest&, ItemClass&)> setup;
    int text, colour;  // the refusal, or 0
    uint32_t sub;      // the sub-command sent, or 0
};

// Runs one row. The setup comes after Hold so that it can override the part code and enhancement
// given here, and before Drop, which clears any lines the setup caused. A row passes with exactly
// one line if it names a text, none otherwise, and exactly one request if it names a sub-command.
void Expect(ServiceTest& t, const Case& c, int part, int enhancement) {
    SCOPED_TRACE(c.what);
    ItemClass& held = t.Hold(c.id, part, enhancement);
    if (c.setup)
        c.setup(t, held);
    const ServiceTest::Outcome o = t.Drop(c.list, c.id);
    if (c.text) {
        // A failed assertion leaves this helper and not the calling test, so the remaining rows
        // still run.
        ASSERT_EQ(o.lines.size(), 1u);
        EXPECT_EQ(o.lines[0].text, c.text);
        EXPECT_EQ(o.lines[0].colour, c.colour);
    } else {
        EXPECT_TRUE(o.lines.empty());
    }
    EXPECT_EQ(o.sub, c.sub);
    EXPECT_EQ(o.requests, c.sub ? 1u : 0u);
}

TEST_F(ServiceTest, TheEnchantTargets) {
    for (int list : {21, 22, 23})
        Grid(list, 1);
    // Puts a charm on grid 23 before the item arrives on 21; target below does the reverse.
    // Together they let the level and group rules be checked in either order of placement.
    const auto charm = [](uint64_t id) {
        return [id](ServiceTest& t, ItemClass&) { t.grids[23]->InsertSlot(GridTest::Item(id), 0); };
    };
    const auto target = [](int level) {
        return [level](ServiceTest& t, ItemClass&) {
            ItemClass* item = GridTest::Item(kWeapon);
            item->requiredLevel = level;
            t.grids[21]->InsertSlot(item, 0);
        };
    };
    const Case cases[] = {
        {"free weapon", 21, kWeapon, nullptr, 0, 0, 21},
        {"time-limited", 21, kWeapon, [](ServiceTest&, ItemClass& h) { h.timeKind = 1; }, 2509, 9,
         0},
        {"window-service id", 21, 900010, nullptr, 2509, 9, 0},
        {"enhancement option taken", 21, kWeapon,
         [](ServiceTest&, ItemClass& h) { h.options[1].amount = 4; }, 270, 9, 0},
        {"charm of another group", 21, kWeapon, charm(800000099), 359, 12, 0},
        {"low charm on a low item", 21, kWeapon, charm(800000024), 1353, 12, 0},
        {"target slot taken", 21, kWeapon, target(90), 0, 0, 0},
        {"no record", 21, 1000000999, nullptr, 0, 0, 0},
    };
    for (const Case& c : cases) {
        for (int list : {21, 22, 23})
            grids[list]->Clear();
        Expect(*this, c, 1, 0);
    }
    Hold(kWeapon, 9, 3);
    // at(0) throws if no line was posted, so a missing refusal fails the test instead of reading
    // past the end.
    EXPECT_EQ(Drop(21, kWeapon).lines.at(0).text, 4187);
    // The level-79 item placed after stone 800000023 is accepted, as the other order is below.
    for (int list : {21, 22, 23})
        grids[list]->Clear();
    Expect(*this,
           {"level-79 item after stone 800000023", 21, kWeapon,
            [&](ServiceTest& t, ItemClass& h) {
                // The level has to be set inside the setup, because Hold has just made a new item.
                h.requiredLevel = 79;
                charm(800000023)(t, h);
            },
            0, 0, 21},
           1, 0);
    // The weapon waiting on 21 supplies the level. Charm 800000062 is refused at 100 (3893) and
    // taken at 140. Charm 800000024 is refused at both 140 (3897) and 70 (1353), with its own text
    // for too high and too low.
    const Case parts[] = {
        {"stone on 22", 22, kStone, nullptr, 0, 0, 23},
        {"charm for a level-140 target", 23, 800000062, target(140), 0, 0, 22},
        {"charm for a level-100 target", 23, 800000062, target(100), 3893, 12, 0},
        {"low charm for a level-140 target", 23, 800000024, target(140), 3897, 12, 0},
        {"low charm for a level-70 target", 23, 800000024, target(70), 1353, 12, 0},
        // The stone placed after an item of level 79 meets the same rule as before it.
        {"stone 800000023 after a level-79 item", 23, 800000023, target(79), 0, 0, 22},
    };
    for (const Case& c : parts) {
        for (int list : {21, 22, 23})
            grids[list]->Clear();
        // The part code follows the grid: 11 for the stone on 22, 10 for the charms on 23.
        Expect(*this, c, c.list == 22 ? 11 : 10, 0);
    }
    // With the window's cash item the other sub-commands go.
    for (int list : {21, 22, 23})
        grids[list]->Clear();
    // The cash item changes the request and not the verdict: the weapon that sent 21 without it
    // now sends 141.
    cashItem = 1008000500;
    Expect(*this, {"cash item", 21, kWeapon, nullptr, 0, 0, 141}, 1, 4);
    // Busy while a premium panel is shown.
    cashItem = 0;
    // With the cash item gone this is the drop that was accepted in the first row, so the panel
    // alone explains why nothing is posted or sent.
    premiumShown = true;
    Expect(*this, {"premium panel shown", 21, kWeapon, nullptr, 0, 0, 0}, 1, 0);
}

TEST_F(ServiceTest, TheOwnAgingCharmTable) {
    Grid(49, 1);
    ListCtrl& bag = Grid(GridList::kBag, 66);
    // Each row pairs the charm in the bag with the item put down. Charm 1008000111 takes part 3 at
    // +5 but not at +7 (2176), and part 1 gets 1194. Charm 1008000112 still takes the weapon at +9
    // and refuses it at +10, the record's maximum, with 259. An item without a maximum is refused
    // by 1008000111 and 1008000114 with the texts they use for a wrong part, while 1008000025
    // takes it.
    struct CharmCase {
        uint64_t charm, item;
        int part, enhancement;
        int text;
        uint32_t sub;
    } cases[] = {
        {1008000111, kWeapon, 3, 7, 2176, 0},   {1008000111, kWeapon, 3, 5, 0, 41},
        {1008000111, kWeapon, 1, 5, 1194, 0},   {1008000114, kWeapon, 3, 5, 1195, 0},
        {1008000114, kWeapon, 2, 4, 2184, 0},   {1008000112, kWeapon, 3, 9, 0, 41},
        {1008000131, kVariant, 3, 2, 2172, 0},  {1008000132, kWeapon, 21, 3, 0, 41},
        {1008000030, kWeapon, 3, 2, 1355, 0},   {1008000030, kWeapon, 3, 3, 0, 41},
        {1008000031, kWeapon, 2, 1, 1357, 0},   {1008000024, kWeapon, 3, 0, 1195, 0},
        {1008000025, kVariant, 5, 0, 2172, 0},  {1008000999, kVariant, 5, 0, 0, 41},
        {1008000111, kNoMaximum, 3, 0, 1194, 0}, {1008000114, kNoMaximum, 3, 0, 1195, 0},
        {1008000025, kNoMaximum, 3, 0, 0, 41},  {1008000112, kWeapon, 3, 10, 259, 0},
    };
    // The charm is not an argument of the drop; it is found through the bag slot that keySlot
    // names. This number has to match the slot the loop fills.
    keySlot = 7;
    for (const CharmCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.charm << " part " << c.part << " +" << c.enhancement);
        bag.Clear();
        bag.InsertSlot(Item(c.charm), 7);
        Hold(c.item, c.part, c.enhancement);
        const Outcome o = Drop(49, c.item);
        if (c.text) {
            ASSERT_EQ(o.lines.size(), 1u);
            EXPECT_EQ(o.lines[0].text, c.text);
            EXPECT_EQ(o.lines[0].colour, 9);
        } else {
            EXPECT_TRUE(o.lines.empty());
        }
        EXPECT_EQ(o.sub, c.sub);
    }
    // Bag slot 7 still holds the last row's charm, 1008000112. The item is at +5, well below its
    // maximum, and variantB is what sets it apart from the rows above.
    Hold(kWeapon, 3, 5).variantB = 1;
    EXPECT_EQ(Drop(49, kWeapon).lines.at(0).text, 2200);
}

TEST_F(ServiceTest, SoulStonesMixturesSealsCostumesAndAccessories) {
    for (int list : {99, 100, 101, 102, 111, 112, 125, 128, 145})
        Grid(list, 1);
    // All rows are held with part code 3 and no enhancement. Grids 111 and 128 show two ways of
    // missing a target: the stone on 112 is told so with 3198, while the accessory part on 128 is
    // ignored in silence.
    const Case cases[] = {
        {"weapon on the soul stone", 99, kWeapon, nullptr, 0, 0, 151},
        {"variant on the soul stone", 99, kVariant, nullptr, 2172, 9, 0},
        {"stone on 112 with 111 empty", 112, kStone, nullptr, 3198, 9, 0},
        {"seal grid 101, kind 30", 101, 1000000800,
         [](ServiceTest&, ItemClass& h) { h.kind = 30; }, 266, 12, 0},
        {"seal grid 101, other kind", 101, kWeapon, nullptr, 2799, 12, 0},
        {"costume slot taken", 145, kWeapon,
         [](ServiceTest& t, ItemClass&) { t.grids[145]->InsertSlot(GridTest::Item(1), 0); },
         2509, 12, 0},
        {"costume slot free", 145, kWeapon, nullptr, 0, 0, 211},
        {"accessory part without a target", 128, kWeapon, nullptr, 0, 0, 0},
        {"accessory target", 125, kWeapon, nullptr, 0, 0, 201},
    };
    for (const Case& c : cases) {
        for (auto& [list, grid] : grids)
            grid->Clear();
        Expect(*this, c, 3, 0);
    }
    // The first seal grid takes a local copy of a category-30 bag item, as the second takes its
    // timed item: OK needs both.
    ListCtrl& bag = Grid(GridList::kBag, 66);
    ItemClass* token = Item(1000000800);
    bag.InsertSlot(token, 3);
    grids[101]->Clear();
    Hold(1000000800, 0).kind = 30;
    // The last argument is the token's bag slot, 3. The drop is local: nothing is sent, the grid
    // gains a copy, and the original stays in the bag with its mark set.
    EXPECT_EQ(Drop(101, 1000000800, 1, 3).requests, 0u);
    EXPECT_EQ(grids[101]->CountItems(), 1);
    EXPECT_EQ(token->inUseMark, 1);
    // Grid 99 took this weapon as part 3 in the table above; part 5 is refused.
    Hold(kWeapon, 5);
    EXPECT_EQ(Drop(99, kWeapon).lines.at(0).text, 2509);
}

// The NPC aging window's grids: the item below its maximum aging, the materials by the item's
// level and its count of extra options, the extra of kind 11, an expired item last.
TEST_F(ServiceTest, TheNpcAgingTargets) {
    Grid(24, 1);
    Grid(25, 1);
    Grid(26, 3);
    for (uint64_t id : {800000006ull, 800000060ull, 1000000730ull})
        tables.Item(id);
    // Extras fill options 1 upwards, as option 0 holds the enhancement. The count therefore has to
    // stay below the number of option slots.
    const auto target = [](int level, int extras) {
        return [level, extras](ServiceTest& t, ItemClass&) {
            ItemClass* item = GridTest::Item(kWeapon);
            item->requiredLevel = level;
            for (int e = 1; e <= extras; ++e)
                item->options[e].amount = 1;
            t.grids[24]->InsertSlot(item, 0);
        };
    };
    const auto withMaterialIn = [&](int slot, int extras) {
        return [slot, extras, target](ServiceTest& t, ItemClass& h) {
            target(60, extras)(t, h);
            t.grids[26]->InsertSlot(GridTest::Item(1000000730), slot);
        };
    };
    // The item's extra options choose which material slot has to be free. With two extras it is
    // slot 1, so a material in slot 0 does not matter and one in slot 1 blocks the drop. With four
    // it is slot 2, so slot 1 may be taken. The level rows sit on both sides of the limit:
    // 800000006 serves up to 129 and 800000060 from 130.
    const Case cases[] = {
        {"an item below its maximum", 24, kWeapon, nullptr, 0, 0, 11},
        {"an item at its maximum", 24, kWeapon,
         [](ServiceTest&, ItemClass& h) { h.options[0].amount = 10; }, 0, 0, 0},
        {"a record without a maximum", 24, kNoMaximum, nullptr, 0, 0, 0},
        {"a window-service id", 24, 900010, nullptr, 2509, 9, 0},
        {"a material without an item", 26, 1000000730, nullptr, 0, 0, 12},
        {"800000006 on level 130", 26, 800000006, target(130, 0), 3896, 12, 0},
        {"800000006 on level 129", 26, 800000006, target(129, 0), 0, 0, 12},
        {"800000060 on level 129", 26, 800000060, target(129, 0), 3895, 12, 0},
        {"800000060 on level 130", 26, 800000060, target(130, 0), 0, 0, 12},
        {"two extra options: slot 1 free", 26, 1000000730, withMaterialIn(0, 2), 0, 0, 12},
        {"two extra options: slot 1 taken", 26, 1000000730, withMaterialIn(1, 2), 0, 0, 0},
        {"four extra options: slot 2 free", 26, 1000000730, withMaterialIn(1, 4), 0, 0, 12},
        {"an extra of kind 11", 25, kStone,
         [](ServiceTest&, ItemClass& h) { h.partCode = 11; }, 0, 0, 13},
        {"an extra of another kind", 25, kStone, nullptr, 0, 0, 0},
        {"an expired time-limited item", 24, kWeapon,
         [](ServiceTest&, ItemClass& h) { h.timeKind = 1, h.expired = 1; }, 346, 9, 0},
    };
    for (const Case& c : cases) {
        for (int list : {24, 25, 26})
            for (int s = 0; s < grids[list]->slotCount; ++s) {
                // The objects are freed by hand, so the pointer has to be cleared with them or the
                // grid would keep a freed item.
                delete grids[list]->At(s);
                grids[list]->objects[s] = nullptr;
            }
        // The cursor still names the previous row's item, which the next Hold frees.
        hand.draggedObject = nullptr;
        Expect(*this, c, 12, 0);
    }
    // The expired item's refusal ends the drag.
    Hold(kWeapon, 12).timeKind = 2;
    held->expired = 1;
    Drop(24, kWeapon);
    EXPECT_EQ(hand.draggedObject, nullptr);
}

// The pet item-use grids: the pet item is checked against the summoned pet's own options (its
// option kind at most once already, the option of the pet's next stage still free); the extra
// takes any item, even one the item table does not know.
TEST_F(ServiceTest, ThePetItemUseTargetsReadThePetsOptions) {
    Grid(67, 1);
    Grid(68, 1);
    constexpr uint64_t kPetItem = 1000000760, kUnknown = 1000000999;
    // The held item's first option code is 300 005: option kind 3 of the pet's codes.
    const auto pet = [](int stage, std::vector<int32_t> codes) {
        return [stage, codes](ServiceTest&, ItemClass& h) {
            // Group 3 and value 5 give the code 3 * 100000 + 5 = 300005. The pet's own codes carry
            // the kind in the ten-millions, so 30000010 is of kind 3 as well.
            h.options[0] = ItemOption{0, 3, 5, 0, 0, 0};
            PetInfo& p = OwnPetInfo();
            p.kind1 = static_cast<uint8_t>(stage);
            // Positions beyond the given list are set to 0, which the rules read as a free option.
            for (int i = 0; i < kPetOptionCodes; ++i)
                p.statusTail[i] = static_cast<uint32_t>(i < int(codes.size()) ? codes[i] : 0);
        };
    };
    const auto occupied = [](int list) {
        return [list](ServiceTest& t, ItemClass&) {
            t.grids[list]->InsertSlot(GridTest::Item(kPetItem), 0);
        };
    };
    // The two stage 1 rows isolate index 3. In the refused one index 2 is free and index 3 holds
    // 40000004; in the accepted one index 2 is filled and index 3 is free. Stage 3 is accepted
    // with all five given codes filled, since none of them is a next option.
    const Case cases[] = {
        {"a new kind", 67, kPetItem, pet(0, {10000001, 20000002}), 0, 0, 112},
        {"its kind once", 67, kPetItem, pet(0, {30000010, 20000002}), 0, 0, 112},
        {"its kind twice", 67, kPetItem, pet(3, {30000010, 30000020, 10000001, 10000002, 1}),
         1837, 12, 0},
        {"stage 1, option 3 taken", 67, kPetItem, pet(1, {10000001, 20000002, 0, 40000004}),
         1838, 12, 0},
        {"stage 1, option 3 free", 67, kPetItem, pet(1, {10000001, 20000002, 50000005}), 0, 0,
         112},
        {"stage 3 has no next option", 67, kPetItem,
         pet(3, {10000001, 20000002, 40000004, 50000005, 60000006}), 0, 0, 112},
        {"pet item slot taken", 67, kPetItem, occupied(67), 0, 0, 0},
        {"an extra unknown to the table", 68, kUnknown, nullptr, 0, 0, 113},
        {"extra slot taken", 68, kPetItem, occupied(68), 0, 0, 0},
    };
    for (const Case& c : cases) {
        for (int list : {67, 68})
            grids[list]->Clear();
        // The pet's record is shared state outside the fixture, so a row's stage and codes would
        // otherwise carry over into the next row, and after the test into other tests.
        OwnPetInfo() = PetInfo{};
        Expect(*this, c, c.list == 68 ? 19 : 10, 0);
    }
    // The request carries the item's bag slot, id and option codes.
    for (int list : {67, 68})
        grids[list]->Clear();
    OwnPetInfo() = PetInfo{};
    Hold(kPetItem, 10).options[0] = ItemOption{0, 3, 5, 0, 0, 0};
    Drop(67, kPetItem, 1, 12);
    ASSERT_EQ(sent.size(), 1u);
    // Offsets count from the start of the packet: six header bytes, then the bag slot at 16, the
    // item id at 20 and the first option code at 28.
    EXPECT_EQ(U32At(sent[0], 22), 12u);
    EXPECT_EQ(U64At(sent[0], 26), kPetItem);
    EXPECT_EQ(U32At(sent[0], 34), 300005u);
    OwnPetInfo() = PetInfo{};
}

// A material row of the accessory upgrade takes a material while any slot the accessory's
// answer opened (accepted kind 10) is free, not only while its first slot is.
TEST_F(ServiceTest, AnAccessoryMaterialRowTakesAnyOpenFreeSlot) {
    for (int list : {126, 127}) {
        ListCtrl& row = Grid(list, 4);
        // Slots 0 and 1 are open with kind 10. Slots 2 and 3 have kind 29, the same number as the
        // part code of the held material, and still do not count as places for it.
        const int32_t kinds[4] = {10, 10, 29, 29};
        row.SetSlotItemKinds(kinds, 4);
    }
    const auto fill = [](std::vector<int> slots) {
        return [slots](ServiceTest& t, ItemClass&) {
            for (int s : slots)
                t.grids[126]->InsertSlot(GridTest::Item(1000000640), s);
        };
    };
    const Case cases[] = {
        {"an empty row", 126, kStone, nullptr, 0, 0, 202},
        {"the first slot taken, the second open", 126, kStone, fill({0}), 0, 0, 202},
        {"both open slots taken", 126, kStone, fill({0, 1}), 2509, 12, 0},
        {"the native row", 127, kStone, nullptr, 0, 0, 203},
    };
    for (const Case& c : cases) {
        for (int list : {126, 127})
            for (int s = 0; s < 4; ++s) {
                // Just the objects go; the accepted kinds set above have to stay for the next row.
                delete grids[list]->At(s);
                grids[list]->objects[s] = nullptr;
            }
        Expect(*this, c, 29, 0);
    }
    // All four slots are empty here, so the refusal can come from their kinds alone.
    const int32_t closed[4] = {29, 29, 29, 29};
    grids[127]->SetSlotItemKinds(closed, 4);
    Hold(kStone, 29);
    EXPECT_EQ(Drop(127, kStone).lines.at(0).text, 2509) << "every slot of the row closed";
}

TEST_F(ServiceTest, GhostAndDisassemblySlots) {
    for (int list = 111; list <= 118; ++list)
        Grid(list, 1);
    constexpr uint64_t kGhostVariant = 1002000123;  // the millions digit 2
    tables.Item(kGhostVariant);
    tables.Item(800000004);
    // A main item the ghost takes: a weapon of level 60 with the value at byte 26.
    const auto ghostReady = [](ServiceTest&, ItemClass& h) {
        // These two values are what the ghost's main slot asks of a weapon. The rows below take
        // them away one at a time: without useValue the text is 3197, with level 59 it is 3199.
        h.extraInfo.useValue = 1;
        h.requiredLevel = 60;
    };
    const auto disassemblable = [](ServiceTest&, ItemClass& h) { h.extraInfo.windowValue2 = 1; };
    const auto mainPlaced = [](int list, int level) {
        return [list, level](ServiceTest& t, ItemClass&) {
            ItemClass* item = GridTest::Item(kWeapon);
            item->requiredLevel = level;
            t.grids[list]->InsertSlot(item, 0);
        };
    };
    // Replaces the part code 3 that the loop passes, then runs a further setup if there is one. An
    // empty function is allowed and skipped.
    const auto part = [](int code, std::function<void(ServiceTest&, ItemClass&)> more = nullptr) {
        return [code, more](ServiceTest& t, ItemClass& h) {
            h.partCode = code;
            if (more)
                more(t, h);
        };
    };
    // Grid 111 is the main slot for 112 and 113, and 114 the main slot for 115 and 116. A
    // dependent slot refuses with 3198 while its main is empty. Grids 117 and 118 take nothing
    // from the hand and answer 2656.
    const Case cases[] = {
        {"ghost main", 111, kWeapon, ghostReady, 0, 0, 171},
        {"ghost main: a ring", 111, kWeapon, part(8, ghostReady), 2509, 9, 0},
        {"ghost main: no value at 26", 111, kWeapon,
         [](ServiceTest&, ItemClass& h) { h.requiredLevel = 60; }, 3197, 9, 0},
        {"ghost main: level 59", 111, kWeapon,
         [](ServiceTest&, ItemClass& h) { h.extraInfo.useValue = 1, h.requiredLevel = 59; }, 3199,
         9, 0},
        {"ghost main: variant", 111, kGhostVariant, ghostReady, 2172, 9, 0},
        {"kind 11 before the main", 112, kStone, part(11), 3198, 9, 0},
        {"kind 11", 112, kStone, part(11, mainPlaced(111, 60)), 0, 0, 173},
        {"kind 11: variant", 112, kGhostVariant, part(11, mainPlaced(111, 60)), 2172, 9, 0},
        {"kind 27", 113, kStone, part(27, mainPlaced(111, 60)), 0, 0, 172},
        {"kind 27 above the main's level", 113, kStone,
         part(27, [mainPlaced](ServiceTest& t, ItemClass& h) {
             // One level above the main item's 60; the row before it, without a level of its own,
             // is accepted.
             h.requiredLevel = 61;
             mainPlaced(111, 60)(t, h);
         }),
         3199, 9, 0},
        {"kind 27: another kind", 113, kStone, part(28, mainPlaced(111, 60)), 2509, 9, 0},
        {"kind 27: variant", 113, kGhostVariant, part(27, mainPlaced(111, 60)), 2172, 9, 0},
        {"disassembly main", 114, kWeapon, disassemblable, 0, 0, 191},
        {"disassembly main: no flag", 114, kWeapon, nullptr, 3210, 9, 0},
        {"disassembly main: variant", 114, kGhostVariant, disassemblable, 2172, 9, 0},
        {"disassembly stone", 115, 800000004, part(11, mainPlaced(114, 1)), 0, 0, 193},
        {"disassembly stone: not a listed stone", 115, kStone, part(11, mainPlaced(114, 1)), 2509,
         9, 0},
        {"kind 28", 116, kStone, part(28, mainPlaced(114, 1)), 0, 0, 192},
        {"kind 28: variant", 116, kGhostVariant, part(28, mainPlaced(114, 1)), 2172, 9, 0},
        {"kind 28 before the main", 116, kStone, part(28), 3198, 9, 0},
        {"the result slot", 117, kWeapon, nullptr, 2656, 9, 0},
        {"the lower slot", 118, kStone, part(28), 2656, 9, 0},
    };
    for (const Case& c : cases) {
        for (auto& [list, grid] : grids)
            grid->Clear();
        Expect(*this, c, 3, 0);
    }
}

TEST_F(ServiceTest, JesukbuAttributeUnionStoneAndCollateTargets) {
    // Grid 47 has four slots because the collate rows include a full grid; the others hold one
    // item.
    for (int list : {47, 52, 55, 57, 58, 95, 114})
        Grid(list, list == 47 ? 4 : 1);
    const auto extra = [](ServiceTest&, ItemClass& h) { h.options[2].amount = 3; };
    const auto groupY9 = [](ServiceTest&, ItemClass& h) { h.options[0].groupY = 9; };
    const auto groupG1 = [](ServiceTest&, ItemClass& h) { h.options[0].groupG = 1; };
    // The enhanced jesukbu item has no extra options either, yet it gets 1246 and not 1247, so the
    // enhancement is checked first. In the attribute rows the weapon cash item turns sub-command
    // 61 into 161, while the armour one makes the same weapon fail with 2939. The union rows need
    // serviceMode, as mode 1 takes the weapon that mode 2 refuses.
    const Case cases[] = {
        {"jesukbu: no extra options", 52, kWeapon, nullptr, 1247, 9, 0},
        {"jesukbu: enhanced", 52, kWeapon, [](ServiceTest&, ItemClass& h) { h.options[0].amount = 2; },
         1246, 9, 0},
        {"jesukbu: no enhancement group", 52, kStone, extra, 1248, 9, 0},
        {"jesukbu: a week's item", 52, kWeapon,
         [](ServiceTest&, ItemClass& h) { h.options[2].amount = 3, h.timeKind = 2; }, 2153, 9, 0},
        {"jesukbu", 52, kWeapon, extra, 0, 0, 51},
        {"attribute: a helmet", 55, kWeapon,
         [](ServiceTest&, ItemClass& h) { h.partCode = 2; }, 1417, 12, 0},
        {"attribute: group Y 9", 55, kWeapon, groupY9, 1424, 12, 0},
        {"attribute", 55, kWeapon, nullptr, 0, 0, 61},
        {"attribute with the armour cash item", 55, kWeapon,
         [](ServiceTest& t, ItemClass&) { t.cashItem = 1008000215; }, 2939, 9, 0},
        {"attribute with the weapon cash item", 55, kWeapon,
         [](ServiceTest& t, ItemClass&) { t.cashItem = 1008000214; }, 0, 0, 161},
        {"attribute stone of another group", 57, kStone,
         [](ServiceTest& t, ItemClass& h) {
             h.partCode = 19;
             h.options[0].groupX = 4;
             ItemClass* target = GridTest::Item(kWeapon);
             target->options[0].groupX = 3;
             t.grids[55]->InsertSlot(target, 0);
         },
         1418, 12, 0},
        {"attribute jesukbu: group G 2", 58, kWeapon, nullptr, 1840, 9, 0},
        {"attribute jesukbu", 58, kWeapon, groupG1, 0, 0, 71},
        {"union mode 2: a weapon", 95, kWeapon, [](ServiceTest& t, ItemClass&) { t.serviceMode = 2; },
         1195, 12, 0},
        {"union mode 1: a weapon", 95, kWeapon, [](ServiceTest& t, ItemClass&) { t.serviceMode = 1; },
         0, 0, 81},
        {"union: an item of kind 2", 95, kWeapon,
         [](ServiceTest& t, ItemClass& h) {
             t.serviceMode = 1;
             // The record is built from raw bytes, all zero but byte 32, which holds the kind the
             // union refuses.
             uint8_t b[kItemExtraInfoSize] = {};
             b[32] = 2;
             h.extraInfo = ItemExtraInfo::FromBytes(b, sizeof b);
         },
         2786, 12, 0},
        {"stone without the mark", 114, kStone, nullptr, 3210, 9, 0},
        {"stone", 114, kStone, [](ServiceTest&, ItemClass& h) { h.extraInfo.windowValue2 = 1; }, 0,
         0, 191},
        {"collate", 47, kStone, [](ServiceTest&, ItemClass& h) { h.partCode = 10; }, 0, 0, 32},
        {"collate full", 47, kStone,
         [](ServiceTest& t, ItemClass&) {
             for (int i = 0; i < 4; ++i)
                 t.grids[47]->InsertSlot(GridTest::Item(1), i);
         },
         1131, 12, 0},
    };
    for (const Case& c : cases) {
        for (auto& [list, grid] : grids)
            grid->Clear();
        // The setups change these fixture fields, so they are put back before the next row.
        cashItem = 0;
        serviceMode = 0;
        Expect(*this, c, 3, 0);
    }
    // The masks gather over the whole table. Three entries mean that the accepted drops on 52, 58
    // and 47 set one each, and that the refused drops and the other accepted ones set none.
    EXPECT_EQ(itemMasks, (std::vector<intptr_t>{5, 5, 5})) << "jesukbu, attribute jesukbu, collate";
    // The union's request carries the item's extra record.
    grids[95]->Clear();
    serviceMode = 1;
    ItemClass& h = Hold(kWeapon, 3);
    // A value other than zero, so that a request without the record could not match by its zero
    // bytes.
    h.extraInfo.durability = 0x1234;
    Drop(95, kWeapon);
    ASSERT_EQ(sent.size(), 1u);
    uint8_t expected[kItemExtraInfoSize];
    h.extraInfo.ToBytes(expected);
    // The record starts at 6 + 48 = 54 and is 36 bytes long, hence the end at 90.
    EXPECT_EQ(std::vector<uint8_t>(sent[0].begin() + 54, sent[0].begin() + 90),
              std::vector<uint8_t>(expected, expected + kItemExtraInfoSize));
}

TEST_F(ServiceTest, WearSynthesisTakesACopyIntoItsFirstFreeSlot) {
    ListCtrl& grid = Grid(79, 1);
    // The single slot accepts part 3, which is why the weapon held as part 1 is refused first.
    const int32_t kinds[1] = {3};
    grid.SetSlotItemKinds(kinds, 1);
    ListCtrl& bag = Grid(GridList::kBag, 66);
    ItemClass* source = Item(kWeapon);
    bag.InsertSlot(source, 8);
    Hold(kWeapon, 1);
    EXPECT_EQ(Drop(79, kWeapon, 1, 8).lines.at(0).text, 1980) << "not the slot's part";
    Hold(kWeapon, 3).options[0].amount = 2;
    EXPECT_EQ(Drop(79, kWeapon, 1, 8).lines.at(0).text, 1979);
    // The enhanced item is still held, but the text is 1982 and not 1979: the button is checked
    // before the enhancement.
    EXPECT_EQ(Drop(79, kWeapon, 2, 8).lines.at(0).text, 1982) << "another button";
    ItemClass& h = Hold(kWeapon, 3);
    h.serial = 77;
    const Outcome o = Drop(79, kWeapon, 1, 8);
    EXPECT_TRUE(o.lines.empty());
    EXPECT_EQ(o.requests, 0u);
    auto* copy = dynamic_cast<ItemClass*>(grid.At(0));
    ASSERT_NE(copy, nullptr);
    // The serial was set on the held item and not on the bag item, so the copy is made from what
    // is in the hand. The bag item just receives the mark.
    EXPECT_EQ(copy->serial, 77u);
    EXPECT_EQ(source->inUseMark, 1);
    EXPECT_EQ(Drop(79, kWeapon, 1, 8).lines.at(0).text, 1951) << "taken now: no second copy";
    EXPECT_EQ(grid.CountItems(), 1);
}

TEST_F(ServiceTest, TheSecondSealGridTakesALocalCopyAndMarksTheBagItem) {
    Grid(102, 1);
    ListCtrl& bag = Grid(GridList::kBag, 66);
    ItemClass* source = Item(kWeapon);
    bag.InsertSlot(source, 12);
    ItemClass& h = Hold(kWeapon, 3);
    h.extraInfo.windowValue2 = 2;
    // The serial and the option are set on the held item alone, which shows below where the copy
    // gets its values.
    h.serial = 4242;
    h.options[2].amount = 6;
    const Outcome o = Drop(102, kWeapon, 1, 12);
    EXPECT_EQ(o.requests, 0u);
    ASSERT_EQ(o.lines.size(), 1u);
    // The line is posted although the item is taken, so a posted text does not mean a refusal on
    // this grid.
    EXPECT_EQ(o.lines[0].text, 266);
    auto* copy = dynamic_cast<ItemClass*>(grids[102]->At(0));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->serial, 4242u);
    EXPECT_EQ(copy->options[2].amount, 6);
    // The copy remembers the bag slot it came from, the 12 passed to the drop.
    EXPECT_EQ(copy->linkValue, 12u);
    EXPECT_EQ(copy->workReverse, 1);
    EXPECT_EQ(source->inUseMark, 1);
    grids[102]->Clear();
    // Slot 200 lies outside the bag's 66. The line is still posted, but the copy is not made and
    // the slot is logged.
    EXPECT_EQ(Drop(102, kWeapon, 1, 200).lines.size(), 1u);
    EXPECT_EQ(LogLinesWith("AddListItemSeal Slot error :200"), 1);
    EXPECT_EQ(grids[102]->CountItems(), 0);
}

TEST_F(ServiceTest, TheUpgradeRequestsBytes) {
    Grid(49, 1);
    ListCtrl& bag = Grid(GridList::kBag, 66);
    bag.InsertSlot(Item(1008000111), 7);
    keySlot = 7;
    ItemClass& h = Hold(kWeapon, 3, 5);
    int32_t options[kItemOptionSlots];
    // The expected codes are taken before the drop, from the item as it is held.
    h.GetOptionValues(options);
    Drop(49, kWeapon, 1, 33);
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& b = sent[0];
    // Six header bytes and a body of 104. The header repeats the body length in its last two
    // bytes, low byte first.
    ASSERT_EQ(b.size(), 110u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 6),
              (std::vector<uint8_t>{0, 0, 80, 0, 104, 0}));
    // The body begins with the sub-command, the charm's bag slot from keySlot at 4 and the charm's
    // id at 8. The item follows with its bag slot at 16, its id at 20 and its options from 28 up
    // to 48.
    EXPECT_EQ(U32At(b, 6 + 0), 41u);
    EXPECT_EQ(U32At(b, 6 + 4), 7u);
    EXPECT_EQ(U64At(b, 6 + 8), 1008000111u);
    EXPECT_EQ(U32At(b, 6 + 16), 33u);
    EXPECT_EQ(U64At(b, 6 + 20), kWeapon);
    for (int i = 0; i < kItemOptionSlots; ++i)
        EXPECT_EQ(U32At(b, 6 + 28 + 4 * static_cast<size_t>(i)), static_cast<uint32_t>(options[i]));
    // This sub-command does not carry the item's extra record, so everything after the options
    // stays zero.
    for (size_t i = 6 + 48; i < b.size(); ++i)
        EXPECT_EQ(b[i], 0) << "byte " << i;

    // The extra record takes 36 bytes of the body, from 48 to 83. Marking its first and last byte
    // and checking that 84 is still zero pins both ends.
    UpgradePacket p;
    p.subCommand = 81;
    p.extraInfo[0] = 0xEE;
    p.extraInfo[35] = 0xDD;
    const auto bytes = p.Bytes();
    EXPECT_EQ(bytes[6 + 48], 0xEE);
    EXPECT_EQ(bytes[6 + 83], 0xDD);
    EXPECT_EQ(bytes[6 + 84], 0);
}

TEST_F(ServiceTest, TheRepairRequestAndItsButton) {
    Grid(144, 1);
    ItemClass& h = Hold(kWeapon, 3);
    int32_t options[kItemOptionSlots];
    h.GetOptionValues(options);
    // Button 0 is refused with a text and sends nothing; button 2 below goes through with the same
    // item.
    const Outcome refused = Drop(144, kWeapon, 0);
    ASSERT_EQ(refused.lines.size(), 1u);
    EXPECT_EQ(refused.lines[0].text, 4206);
    EXPECT_EQ(refused.lines[0].colour, 12);
    EXPECT_EQ(refused.requests, 0u);
    Drop(144, kWeapon, 2, 9);
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& b = sent[0];
    // A body of 92 bytes after the header, which again gives the length in its last two bytes.
    // Byte 2 is not 80 here, so the request is checked byte by byte instead of through the
    // outcome's sub.
    ASSERT_EQ(b.size(), 98u);
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 6),
              (std::vector<uint8_t>{0, 0, 0x24, 0x31, 92, 0}));
    EXPECT_EQ(U32At(b, 6), 2u);
    EXPECT_EQ(U32At(b, 10), 10u);
    EXPECT_EQ(U32At(b, 14), 0u);
    EXPECT_EQ(U32At(b, 18), 9u);
    EXPECT_EQ(U64At(b, 22), kWeapon);
    // The options start at 36 of the body, not at 28 as in the upgrade request, and end at 56; the
    // rest is zero.
    for (int i = 0; i < kItemOptionSlots; ++i)
        EXPECT_EQ(U32At(b, 6 + 36 + 4 * static_cast<size_t>(i)), static_cast<uint32_t>(options[i]));
    for (size_t i = 6 + 56; i < b.size(); ++i)
        EXPECT_EQ(b[i], 0);
}

TEST_F(ServiceTest, AGridWhoseWindowIsNotThereDoesNothingAndLogsOnce) {
    Hold(kWeapon, 3);
    // No grid 24 was made in this test. Dropping three times shows that the missing grid is logged
    // once and not per drop.
    for (int i = 0; i < 3; ++i) {
        const Outcome o = Drop(24, kWeapon);
        EXPECT_EQ(o.requests, 0u);
        EXPECT_TRUE(o.lines.empty());
    }
    EXPECT_EQ(LogLinesWith("service grid 24"), 1);
}

}  // namespace
}  // namespace slottest
