// The item-use sequence: each stage case sets its ids, grid, slot, map and own values and
// names what came of it (the lines and their channels, a hand-over, the request's bytes); the
// per-item rows; the requests' layouts.
#include "app/Cursor.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "framework/MsgTable.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/slots/ItemUseRules.h"
#include "windows/slots/QuickClass.h"
#include "windows/slots/SlotLinks.h"
#include "windows/slots/UseFixture.h"

namespace slottest {
namespace {

using itemuse::Row;
using itemuse::RowOf;

constexpr int kOwn = 7;

TEST(ItemUseRequests, TheFourRequestsHaveTheirSizesAndFieldsInPlace) {
    UseItemPacket use;
    use.headerId = kOwn;
    use.list = 1;
    use.slot = 4;
    use.itemId = 0x1122334455667788ULL;
    use.count = 5;
    use.target = 0xA0B0C0D0;
    const auto u = use.Bytes();
    const std::vector<uint8_t> b(u.begin(), u.end());
    ASSERT_EQ(b.size(), 34u);
    EXPECT_EQ(b[0], kOwn);
    EXPECT_EQ(OpcodeOf(b), 58);
    EXPECT_EQ(b[4], 28);
    EXPECT_EQ(b[6], 1);
    EXPECT_EQ(b[7], 4);
    EXPECT_EQ(U64At(b, 10), 0x1122334455667788ULL);
    EXPECT_EQ(U32At(b, 22), 5u);
    EXPECT_EQ(U32At(b, 30), 0xA0B0C0D0u);
    for (size_t i : {8u, 9u, 18u, 19u, 20u, 21u, 26u, 27u, 28u, 29u})
        EXPECT_EQ(b[i], 0) << i;

    ItemTargetUsePacket target;
    target.list = 1;
    target.slot = 3;
    target.itemId = 1000000700;
    target.target = 55;
    const auto t = target.Bytes();
    const std::vector<uint8_t> tb(t.begin(), t.end());
    ASSERT_EQ(tb.size(), 26u);
    EXPECT_EQ(OpcodeOf(tb), 5645);
    EXPECT_EQ(tb[4], 20);
    EXPECT_EQ(U32At(tb, 6), 1u);
    EXPECT_EQ(U32At(tb, 10), 3u);
    EXPECT_EQ(U64At(tb, 14), 1000000700u);
    EXPECT_EQ(U32At(tb, 22), 55u);

    NameChangeCheckPacket name;
    name.headerId = kOwn;
    const auto n = name.Bytes();
    const std::vector<uint8_t> nb(n.begin(), n.end());
    ASSERT_EQ(nb.size(), 38u);
    EXPECT_EQ(OpcodeOf(nb), 12403);
    EXPECT_EQ(nb[4], 32);
    EXPECT_EQ(nb[0], kOwn);
    EXPECT_EQ(U64At(nb, 10), 1008000126u);
    for (size_t i = 6; i < 38; ++i) {
        if (i < 10 || i >= 18) {
            EXPECT_EQ(nb[i], 0) << i;
        }
    }

    DiscardItemPacket discard;
    discard.serial = 99;
    discard.itemId = 3001;
    discard.count = 4;
    discard.sourceList = 1;
    discard.sourceSlot = 6;
    discard.recByte79 = 2;
    discard.partCode = 3;
    discard.requiredLevel = 30;
    discard.requiredSide = 1;
    const auto d = discard.Bytes();
    const std::vector<uint8_t> db(d.begin(), d.end());
    ASSERT_EQ(db.size(), 102u);
    EXPECT_EQ(OpcodeOf(db), 14);
    EXPECT_EQ(db[4], 96);
    EXPECT_EQ(U64At(db, 6), 99u);
    EXPECT_EQ(U64At(db, 14), 3001u);
    EXPECT_EQ(U64At(db, 22), 4u);
    EXPECT_EQ((std::vector<uint8_t>(db.begin() + 30, db.begin() + 36)),
              (std::vector<uint8_t>{1, 6, 2, 3, 30, 1}));
}

TEST(ItemUseTables, TheDispatchNamesEachIdsRow) {
    struct Case {
        uint64_t id;
        Row row;
    } cases[] = {
        {1700002, Row::kCharmExpiry},      {1007000008, Row::kCharm},
        {1008000033, Row::kAutoItem1},     {1008000008, Row::kAutoItem2},
        {1008000143, Row::kBuffConflict},  {1008000363, Row::kBuffFamily},
        {1000000536, Row::kSpecialItem},   {1000000279, Row::kSaje},
        {1000000407, Row::kWeight},        {1000000700, Row::kTargetUse},
        {1000000903, Row::kRecall},        {1008000126, Row::kNameChange},
        {1008000061, Row::kPremium},       {1008000320, Row::kPremiumPair},
        {1008000342, Row::kPouchConfirm},  {1008000559, Row::kBoxConfirm},
        {1008001020, Row::kNpcEnchant},    {1008000999, Row::kSend},
        {1000000999, Row::kSend},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RowOf(c.id), c.row) << c.id;
    EXPECT_TRUE(itemuse::InRanges(itemuse::kTableE, 1000000609));
    EXPECT_FALSE(itemuse::InRanges(itemuse::kTableE, 1000000611));
}

class ItemUse : public UseTest {};

// One stage case: what it sets up (the item is already in its grid), where it is used, and
// what must come of it.
struct StageCase {
    const char* name;
    uint64_t id;
    int list = 1;
    int slot = 5;
    std::function<void(ItemUse&, ItemClass&)> setup = {};
    std::vector<int> texts;
    int opcode = 0;  // the one request sent (0: none)
    std::function<void(const ItemUse&, const UseOutcome&)> check = {};
};

void RunCases(ItemUse& t, const std::vector<StageCase>& cases) {
    for (const StageCase& c : cases) {
        SCOPED_TRACE(c.name);
        ListCtrl* grid = c.list == GridList::kQuickBar ? t.quick.get() : FindGrid(c.list);
        ASSERT_NE(grid, nullptr);
        ItemClass& item = t.Put(*grid, c.slot, c.id, 3);
        if (c.setup)
            c.setup(t, item);
        const UseOutcome o = t.Use(c.list, c.slot);
        EXPECT_EQ(o.texts, c.texts);
        EXPECT_EQ(o.sent.size(), c.opcode ? 1u : 0u);
        if (c.opcode && !o.sent.empty()) {
            EXPECT_EQ(OpcodeOf(o.sent[0]), c.opcode);
        }
        if (c.check)
            c.check(t, o);
        delete grid->objects[c.slot];
        grid->objects[c.slot] = nullptr;
        t.map = 101;
        t.targetSlot = kNoTargetSlot;
        t.objects.clear();
        t.secondEquipPage = false;
        ItemUseLock = 0;
    }
}

TEST_F(ItemUse, EntryAndGates) {
    SetText(3518, "use it?");
    bag->CreateUseConfirmBox();
    const auto grade6 = [](ItemUse&, ItemClass&) {
        OwnCharacterInfo().grade = 6;
        OwnCharacterInfo().level = 115;
    };
    RunCases(*this, {
        {"the lock", 1000000500, 1, 5, [](ItemUse&, ItemClass&) { ItemUseLock = 1; }, {}, 0},
        {"a plain item is sent", 1000000500, 1, 5, nullptr, {}, 58,
         [](const ItemUse&, const UseOutcome& o) {
             const auto p = o.First(58);
             EXPECT_EQ(p[0], 0) << "header id 0";
             EXPECT_EQ(p[6], 1);
             EXPECT_EQ(p[7], 5);
             EXPECT_EQ(U64At(p, 10), 1000000500u);
             EXPECT_EQ(U32At(p, 22), 3u) << "the count";
             EXPECT_EQ(U32At(p, 30), 0u);
         }},
        {"a cooling item refuses 40 before its own rule", 1008000216, 1, 5,
         [](ItemUse&, ItemClass& i) { i.coolRemaining = 100; }, {40}, 0},
        {"page 2: part 20", 1000000500, 1, 5,
         [](ItemUse& t, ItemClass& i) { t.secondEquipPage = true; i.partCode = 20; }, {2656}, 0},
        {"page 2: part 22 is silent", 1000000500, 1, 5,
         [](ItemUse& t, ItemClass& i) { t.secondEquipPage = true; i.partCode = 22; }, {}, 0},
        {"page 2 on map 8001", 1000000500, 1, 5,
         [](ItemUse& t, ItemClass& i) { t.secondEquipPage = true; t.map = 8001; i.partCode = 1; },
         {40}, 0},
        {"table A on map 25202", 1000000110, 1, 5, [](ItemUse& t, ItemClass&) { t.map = 25202; },
         {3477}, 0},
        {"table B on map 5201", 1008000113, 1, 5, [](ItemUse& t, ItemClass&) { t.map = 5201; },
         {1902}, 0},
        {"table E on map 8001", 1000000101, 1, 5, [](ItemUse& t, ItemClass&) { t.map = 8001; },
         {1196}, 0},
        {"1000000700 on map 9101", 1000000700, 1, 5, [](ItemUse& t, ItemClass&) { t.map = 9101; },
         {1196}, 0},
        {"table F's 1902 on map 9101", 1000000128, 1, 5,
         [](ItemUse& t, ItemClass&) { t.map = 9101; }, {1902}, 0},
        {"1008000049 below grade 6", 1008000049, 1, 5, nullptr, {3515}, 0},
        {"1008000049 asks first", 1008000049, 1, 5, grade6, {}, 0,
         [](const ItemUse& t, const UseOutcome&) {
             EXPECT_EQ(t.bag->pendingUse.itemId, 1008000049u);
             EXPECT_EQ(t.bag->pendingUse.bagKind, 1);
             EXPECT_EQ(t.bag->pendingUse.slot, 5);
             EXPECT_EQ(t.bag->useBox.frame->visible, 1);
         }},
        {"1008000048 with the own id in the header", 1008000048, 1, 5, grade6, {}, 58,
         [](const ItemUse&, const UseOutcome& o) { EXPECT_EQ(o.First(58)[0], kOwn); }},
        {"1008000048 without the status counter", 1008000048, 1, 5,
         [grade6](ItemUse& t, ItemClass& i) { grade6(t, i); t.statusCounter = 0; }, {3302}, 0},
        {"2441 and on", 1000000438, 1, 5, nullptr, {2441}, 58},
        {"the 800,000,000 range with digit 0", 800000001, 1, 5, nullptr, {}, 0},
        {"the 800,000,000 range with digit 1", 800100001, 1, 5, nullptr, {}, 58},
        {"the millions digit 7 off the bag", 1007000001, 60, 2, nullptr, {1196}, 0},
        {"buff family 1", 1008000312, 1, 5,
         [](ItemUse&, ItemClass&) { ItemUseLinks().buffFamily = [] { return 1; }; }, {40}, 0},
        {"quick-bar exclusion", 1008000007, 1, 5,
         [](ItemUse& t, ItemClass&) { t.Put(*t.quick, 4, 1008000068); }, {1196}, 0},
    });
}

TEST_F(ItemUse, HeldKindsAndListsAndTheSlotLimit) {
    Put(*quick, 2, 1000000500);
    EXPECT_TRUE(Use(GridList::kQuickBar, 2, 4).sent.empty());
    EXPECT_EQ(quickUses, std::vector<int>{2}) << "held kind 4 hands the slot to the HUD";
    Use(GridList::kQuickBar, 3, 4);
    EXPECT_EQ(quickUses.size(), 1u) << "an empty quick slot does nothing";
    const UseOutcome q = Use(GridList::kQuickBar, 2, 0);
    EXPECT_TRUE(q.sent.empty() && q.texts.empty()) << "held kind 0 on the quick bar";
    Put(*bag, 5, 1000000500);
    EXPECT_TRUE(Use(GridList::kBuffs, 5).sent.empty()) << "a list the sequence does not take";
    const UseOutcome high = Use(GridList::kBag, 115);
    EXPECT_TRUE(high.sent.empty() && high.texts.empty());
    EXPECT_EQ(LogLinesWith("RightClick Slot error :115"), 1);
    // An item whose record is missing is logged once and sends nothing.
    ItemClass* orphan = Item(3999, 1);
    bag->InsertSlot(orphan, 9);
    EXPECT_TRUE(Use(GridList::kBag, 9).sent.empty());
    EXPECT_TRUE(Use(GridList::kBag, 9).sent.empty());
    EXPECT_EQ(LogLinesWith("item 3999 has no record"), 1);
}

TEST_F(ItemUse, CursorModesGoOnAndTheGuardOf6000Ms) {
    ItemClass& scroll = Put(*bag, 5, 1000000500);
    scroll.kind = 28;
    bool pending = false;
    ItemUseLinks().setPendingAction = [&](bool on) { pending = on; };
    EXPECT_EQ(Use(GridList::kBag, 5).Sent(58), 1);
    EXPECT_EQ(CurrentCursorMode(), 7);
    EXPECT_TRUE(pending);
    ResetCursorModeForTests();

    Put(*bag, 6, 1000000901);
    clock.Advance(20000);
    lastGuarded = clock.TickMs() - 5999;
    EXPECT_EQ(Use(GridList::kBag, 6).Sent(58), 0) << "5,999 ms after the last result";
    lastGuarded = clock.TickMs() - 6000;
    EXPECT_EQ(Use(GridList::kBag, 6).Sent(58), 1);
}

TEST_F(ItemUse, TakeOffAndPutOn) {
    for (int i = 0; i < kBagWindowSlots; ++i)
        Put(*bag, i, 1000000500);
    Put(*equipment, 3, 3001, 1, 3);
    auto off = Use(GridList::kEquipment, 3).First(26);
    ASSERT_FALSE(off.empty());
    EXPECT_EQ((std::vector<uint8_t>(off.begin() + 6, off.begin() + 10)),
              (std::vector<uint8_t>{0, 3, 1, 36})) << "36 full slots: slot 36";
    delete bag->objects[2];
    bag->objects[2] = nullptr;
    EXPECT_EQ(Use(GridList::kEquipment, 3).First(26)[9], 2);

    Put(*bag, 40, 3002, 1, 3);
    secondEquipPage = true;
    auto on = Use(GridList::kBag, 40).First(26);
    ASSERT_FALSE(on.empty());
    EXPECT_EQ(on[8], GridList::kEquipment2) << "page 2 puts it on list 123";
    EXPECT_EQ(on[9], ListCtrl::EquipSlotForKind(3));
    secondEquipPage = false;
    EXPECT_EQ(Use(GridList::kBag, 40).First(26)[8], GridList::kEquipment);
    OwnCharacterInfo().level = 90;
    Put(*bag, 41, 16900475, 1, 3);
    EXPECT_EQ(Use(GridList::kBag, 41).texts, std::vector<int>{3568});
}

TEST_F(ItemUse, PetItemsWithoutAPet) {
    tables.Item(1000000081).Job(6);
    tables.Item(1000000082).Job(8);
    Put(*bag, 1, 1000000081);
    Put(*bag, 2, 1000000082);
    const auto exempt = Use(GridList::kBag, 1).First(58);
    ASSERT_FALSE(exempt.empty());
    EXPECT_EQ(exempt[0], kOwn) << "sent at once with the own id";
    EXPECT_TRUE(Use(GridList::kBag, 2).sent.empty());
    petOut = true;
    EXPECT_EQ(Use(GridList::kBag, 2).Sent(58), 1);
}

TEST_F(ItemUse, TargetedItems) {
    tables.Item(1000000890).Kind(9);
    tables.Item(1000000896).Kind(10);
    ItemClass& heal = Put(*bag, 1, 1000000890);
    heal.recValue124 = 5000;
    auto* copy = new QuickClass(0);
    copy->itemId = 1000000890;
    quick->InsertSlot(copy, 0);
    Put(*bag, 2, 1000000896);
    EXPECT_EQ(U32At(Use(GridList::kBag, 1).First(58), 30), static_cast<uint32_t>(kOwn))
        << "no target: the own character";
    EXPECT_GT(heal.coolRemaining + heal.coolEnd, 0u) << "the item's cool-down runs";
    EXPECT_GT(copy->coolEnd, 0u) << "and its bar copy's";
    EXPECT_TRUE(Use(GridList::kBag, 2).sent.empty()) << "1000000896 without a target";
    targetSlot = 30;
    objects[30] = {55, 49};
    EXPECT_EQ(U32At(Use(GridList::kBag, 2).First(58), 30), 55u);
    objects[30] = {kOwn, 49};
    EXPECT_TRUE(Use(GridList::kBag, 2).sent.empty()) << "1000000896 on the own character";
    // 1000000910 to 1000000915 need another player or the own character.
    Put(*bag, 3, 1000000912);
    targetSlot = kNoTargetSlot;
    EXPECT_EQ(Use(GridList::kBag, 3).texts, std::vector<int>{1383});
    targetSlot = 31;
    objects[31] = {66, 50};
    EXPECT_EQ(Use(GridList::kBag, 3).texts, std::vector<int>{2416});
    objects[31] = {67, 49};
    EXPECT_EQ(U32At(Use(GridList::kBag, 3).First(58), 30), 67u);
}

TEST_F(ItemUse, VariantDigitScrollTargetsAndTheTraceLine) {
    // A variantB item above 2,000,000,001 whose ten-millions digit is 0 goes with digit 2.
    ItemClass& v = Put(*bag, 1, 2100000005);
    v.variantB = 1;
    EXPECT_EQ(U64At(Use(GridList::kBag, 1).First(58), 10), 2120000005u);
    EXPECT_EQ(v.itemId, 2100000005u) << "the object keeps its id";

    SetText(3498, "%s-%s-%s-%s");
    SetText(3501, "a");
    SetText(3502, "b");
    SetText(3503, "c");
    SetText(3504, "d");
    Put(*bag, 2, 1008000428);
    const UseOutcome scroll = Use(GridList::kBag, 2);
    EXPECT_EQ(U32At(scroll.First(58), 30), static_cast<uint32_t>(kOwn));
    ASSERT_EQ(scroll.texts, std::vector<int>{1023});
    EXPECT_EQ(lines.back().scratch, "a-b-c-d");
    // A format asking for a number where a text comes is copied as it is.
    SetText(3498, "%d%s");
    Use(GridList::kBag, 2);
    EXPECT_EQ(lines.back().scratch, "%d%s");

    Put(*bag, 3, 1000000500);
    Use(GridList::kBag, 3);
    EXPECT_EQ(LogLinesWith("S INDEX:"), 0) << "no trace flag, no line";
    trace = true;
    clock.Advance(250);
    Use(GridList::kBag, 3);
    const std::string expected =
        "S INDEX:1000000500 TIME:0 " + std::to_string(clock.TickMs());
    EXPECT_EQ(LogLinesWith(expected), 1);
    EXPECT_EQ(ItemUseRequestTime, clock.TickMs());
    Use(GridList::kBag, 3);
    EXPECT_EQ(LogLinesWith("S INDEX:1000000500 TIME:0 "), 2) << "the first time is always 0";
}

// ---- the per-item rows ---------------------------------------------------------------------------

TEST_F(ItemUse, CharmsGiboAndWeight) {
    // 1700002 from the pet inventory reads the bag object with the same slot number.
    Put(*pet, 4, 1700002);
    EXPECT_TRUE(Use(GridList::kPetInventory, 4).sent.empty());
    ASSERT_FALSE(handOvers.empty()) << "an empty bag slot is not expired";
    EXPECT_EQ(handOvers.back().first, InterfaceWindowSlot::kCInterCharm);
    EXPECT_EQ(handOvers.back().second.op, HandOverOp::kUseCheck);
    ItemClass& same = Put(*bag, 4, 1000000500);
    same.expired = same.expiredShade = 1;
    const UseOutcome expired = Use(GridList::kPetInventory, 4);
    EXPECT_EQ(expired.texts, std::vector<int>{1839});
    EXPECT_EQ(expired.Sent(58), 1);

    Put(*pet, 5, 1000000330);
    const UseOutcome gibo = Use(GridList::kPetInventory, 5);
    EXPECT_EQ(gibo.texts, std::vector<int>{878});
    EXPECT_EQ(gibo.channels, std::vector<int>{12});

    Put(*bag, 6, 1000000402);
    OwnCharacterInfo().weight = 500;
    OwnCharacterInfo().weightLimit = 500;
    EXPECT_EQ(Use(GridList::kBag, 6).texts, std::vector<int>{219}) << "at the limit";
    OwnCharacterInfo().weight = 499;
    EXPECT_EQ(Use(GridList::kBag, 6).Sent(58), 1);
}

TEST_F(ItemUse, PremiumKindsMarkTheSetOrNothing) {
    for (size_t i = 0; i < std::size(itemuse::kPremiumMarkSet); ++i)
        Put(*bag, static_cast<int>(20 + i), itemuse::kPremiumMarkSet[i]);
    const auto marked = [this] {
        int n = 0;
        for (int i = 0; i < kBagSlotCount; ++i)
            if (auto* b = dynamic_cast<ItemClass*>(bag->At(i)))
                n += b->inUseMark;
        return n;
    };
    Use(GridList::kBag, 20 + 17);  // 1008000051, kind 1
    EXPECT_EQ(marked(), 20);
    for (int i = 0; i < kBagSlotCount; ++i)
        if (auto* b = dynamic_cast<ItemClass*>(bag->At(i)))
            b->inUseMark = 0;
    Use(GridList::kBag, 20 + 4);  // 1008000094, kind 2
    EXPECT_EQ(marked(), 0);
    ASSERT_FALSE(handOvers.empty());
    EXPECT_EQ(handOvers.back().first, InterfaceWindowSlot::kInterPremiumWin);
    EXPECT_EQ(handOvers.back().second.count, 2);
    // 1008000050 is sent at once by the window: it shows no kind.
    Use(GridList::kBag, 20 + 18);
    EXPECT_EQ(handOvers.back().second.id, 1008000050u);
    EXPECT_EQ(handOvers.back().second.count, 0);
}

TEST_F(ItemUse, TheBuffFamilyRefusesWhenAnyMemberDoes) {
    std::vector<uint64_t> asked;
    uint64_t refused = 1008000239;
    SlotHudLinks().checkBuffItemConflict = [&](uint64_t id) {
        asked.push_back(id);
        return id != refused;
    };
    Put(*bag, 1, 1008000363);
    EXPECT_TRUE(Use(GridList::kBag, 1).sent.empty());
    EXPECT_EQ(asked, (std::vector<uint64_t>{1008000095, 1008000096, 1008000097, 1008000239}));
    refused = 0;
    EXPECT_EQ(Use(GridList::kBag, 1).Sent(58), 1);
    SlotHudLinks().checkBuffItemConflict = nullptr;
}

TEST_F(ItemUse, PouchConfirmFormatsItsTextAndMarks) {
    SetText(2468, "%d minutes of %d");
    bag->CreateRequestConfirmBox();
    Put(*bag, 1, 1008000146);
    EXPECT_EQ(Use(GridList::kBag, 1).texts, std::vector<int>{2466}) << "no pouch in the bag";
    Put(*bag, 2, 1600001);
    Put(*bag, 3, 1008000145);
    EXPECT_TRUE(Use(GridList::kBag, 1).sent.empty());
    EXPECT_EQ(bag->requestBox.frame->visible, 1);
    EXPECT_NE(std::string(bag->requestBox.text->GetText()).find("60 minutes of 60"),
              std::string::npos);
    EXPECT_EQ(bag->storedRequestLength, 34);
    EXPECT_EQ(bag->markedSlots[0], 1);
    EXPECT_EQ(bag->markedSlots[1], 3);
    EXPECT_EQ(dynamic_cast<ItemClass*>(bag->At(3))->inUseMark, 1);
    // OK sends the stored copy and clears the marks.
    const UseOutcome ok = Run([&] { bag->OnMessage(UiMessageKind::kClick, GridButton::kRequestOk, 0); });
    EXPECT_EQ(ok.Sent(58), 1);
    EXPECT_EQ(dynamic_cast<ItemClass*>(bag->At(3))->inUseMark, 0);
}

TEST_F(ItemUse, MasterAndDiscipleLevelsAndSides) {
    int side = 0, level = 0;
    std::vector<int> requested;
    ItemUseLinks().playerRecord = [&](int id, int* s, int* l) {
        if (id != 55)
            return false;
        *s = side;
        *l = level;
        return true;
    };
    ItemUseLinks().sajeRequest = [&](int id, const uint8_t*, int n) {
        requested.push_back(id);
        EXPECT_EQ(n, 28);
    };
    struct Case {
        uint64_t id;
        int side, level;
        std::vector<int> texts;
        bool sent;
    } cases[] = {
        {1000000277, 0, 64, {2402}, false}, {1000000277, 0, 65, {}, true},
        {1000000281, 1, 9, {2406}, false},  {1000000281, 2, 80, {519}, false},
        {1000000279, 1, 25, {}, true},
    };
    targetSlot = 40;
    objects[40] = {55, 49};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        side = c.side;
        level = c.level;
        requested.clear();
        Put(*bag, 1, c.id);
        EXPECT_EQ(Use(GridList::kBag, 1).texts, c.texts);
        EXPECT_EQ(!requested.empty(), c.sent);
    }
    objects[40] = {kOwn, 49};
    EXPECT_EQ(Use(GridList::kBag, 1).texts, std::vector<int>{2416});
    objects[40] = {3500, 49};
    requested.clear();
    EXPECT_TRUE(Use(GridList::kBag, 1).texts.empty()) << "a target without a record";
    EXPECT_TRUE(requested.empty());
}

TEST_F(ItemUse, TheTargetUseAndTheNameChangeSendTheirRequests) {
    Put(*bag, 1, 1000000700);
    EXPECT_TRUE(Use(GridList::kBag, 1).sent.empty()) << "no target: silent";
    targetSlot = 20;
    objects[20] = {55, 49};
    const auto t = Use(GridList::kBag, 1).First(5645);
    ASSERT_EQ(t.size(), 26u);
    EXPECT_EQ(U32At(t, 6), 1u);
    EXPECT_EQ(U32At(t, 10), 1u);
    EXPECT_EQ(U32At(t, 22), 55u);

    Put(*bag, 2, 1008000126);
    const auto n = Use(GridList::kBag, 2).First(12403);
    ASSERT_EQ(n.size(), 38u);
    EXPECT_EQ(n[0], kOwn);
    EXPECT_TRUE(HandedOver(HandOverOp::kUseShow));
    shownWindows.insert(InterfaceWindowSlot::kInterExchange);
    EXPECT_TRUE(Use(GridList::kBag, 2).sent.empty()) << "a trade window shown";
}

// An item that records a warp point tells the charm windows once its use goes out, outside the
// 2401 and 21001 map sets; a refused use, those maps and other items tell nothing.
TEST_F(ItemUse, AWarpPointItemSentOutsideTheClosedSetsRecordsTheWarpPoint) {
    const InterfaceWorldLinks savedWorld = InterfaceWorld();
    int recorded = 0;
    ItemUseLinks().warpPointRecorded = [&recorded] { ++recorded; };
    InterfaceWorld().isMapSet2401 = [](int m) { return m == 2401; };
    InterfaceWorld().isMapSet21001 = [](int m) { return m == 21001; };
    const struct {
        const char* name;
        uint64_t id;
        int map;
        int recorded;
    } cases[] = {
        {"a warp item on map 101", 1000000110, 101, 1},
        {"the last of the warp items", 1000000903, 101, 1},
        {"in the 2401 set", 1000000110, 2401, 0},
        {"in the 21001 set", 1000000143, 21001, 0},
        {"refused on map 25202", 1000000110, 25202, 0},
        {"a plain item", 1000000500, 101, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        recorded = 0;
        map = c.map;
        Put(*bag, 5, c.id, 3);
        Use(GridList::kBag, 5);
        EXPECT_EQ(recorded, c.recorded);
        delete bag->objects[5];
        bag->objects[5] = nullptr;
    }
    map = 101;
    ItemUseLinks().warpPointRecorded = nullptr;
    InterfaceWorld() = savedWorld;
}

}  // namespace
}  // namespace slottest
