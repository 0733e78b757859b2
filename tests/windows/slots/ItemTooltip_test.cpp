// The item tooltip compared as a list of (row text, colour) over a text table of short markers:
// text n reads "t<n>", the texts used as formats read as short formats.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "SlotFixture.h"
#include "app/Cursor.h"
#include "framework/ExpansionOption.h"
#include "framework/MsgTable.h"
#include "framework/OptionsRecord.h"
#include "net/CharParser.h"
#include "ui/ToolTipRender.h"
#include "windows/hud/InterMAIN.h"
#include "windows/manager/TooltipQueries.h"
#include "windows/slots/ItemTooltip.h"
#include "windows/slots/ListCtrl.h"
#include "windows/slots/QuickClass.h"

namespace slottest {
namespace {

using Row = std::pair<std::string, uint32_t>;
using Rows = std::vector<Row>;
namespace c = tipcolour;

// Fixture for comparing a built tooltip row by row. The constructor fills the text table, gives
// four windows a common query answer and sets the player's own values; a test then changes the
// members or globals it needs and builds the tooltip, which reads them at that moment.
class TooltipTest : public SlotTest {
public:
    TooltipTest() {
        // The plain markers go in first, because the formats set below replace some of them. A row
        // such as "t328: 154" therefore tells which text number was used.
        for (int n = 0; n < 5000; ++n)
            SetText(n, ("t" + std::to_string(n)).c_str());
        SetText(2142, "rank%d");
        SetText(2151, "min%d");
        SetText(2152, "sec%d");
        SetText(2432, "wpen%d");
        SetText(2511, "pen%d");
        SetText(2143, "%d-%d-%d %d:%d");
        SetText(2147, "%d-%d-%d %d:%d");
        SetText(3919, "d%d");
        SetText(3914, "a%d/%d");
        SetText(326, "down");
        SetText(327, "up");
        SetText(1029, "none");
        ResetOptions();
        ResetExpansionOptions();
        // The lambda captures the fixture and reads its members when it is called, so a test can
        // set inspected, couple or materials after the constructor has run.
        const auto answer = [this](OBJECT*, InterfaceQuery q, intptr_t arg) -> intptr_t {
            switch (q) {
                case InterfaceQuery::kLookAroundPlayer:
                    return inspected;
                case InterfaceQuery::kCoupleInfo:
                    if (!couple)
                        return 0;
                    *reinterpret_cast<CoupleInfoQuery*>(arg) = *couple;
                    return 1;
                // The answer fills in the count alone; the return value says whether there are any
                // numbers to show.
                case InterfaceQuery::kLotteryNumbers: {
                    auto* n = reinterpret_cast<LotteryNumbersQuery*>(arg);
                    n->count = lotteryCount;
                    return lotteryCount > 0;
                }
                case InterfaceQuery::kLotterySchedule:
                    return 0;  // no round has a record
                case InterfaceQuery::kShown:
                    return manufactureShown;
                case InterfaceQuery::kManufactureMaterials:
                    reinterpret_cast<ManufactureMaterialsQuery*>(arg)->materials = materials;
                    return 1;
                default:
                    return 0;
            }
        };
        for (InterfaceWindowSlot slot :
             {InterfaceWindowSlot::kInterMAIN, InterfaceWindowSlot::kInterCouple,
              InterfaceWindowSlot::kInterNpc, InterfaceWindowSlot::kInterManufacture})
            windows.Ops(slot).query = answer;
        windows.Apply();
        manager.reset();
        Build();
        // These values are the baseline for the requirement colours. A test that depends on
        // another level, job or side changes it before building the tooltip.
        CharacterInfo& own = OwnCharacterInfo();
        own.level = 50;
        own.grade = 3;
        own.job = 2;
        own.side = 1;
        own.money = 1000000;
    }
    // BuffList points into a grid that this fixture owns, so it is cleared before the grid is
    // destroyed. The other resets keep global settings from leaking into the next test.
    ~TooltipTest() override {
        BuffList = nullptr;
        ResetOptions();
        ResetExpansionOptions();
        PremiumServiceFlag = 0;
        ShopPriceMode = 0;
    }

    // The list id says where the item lies: 0 is worn, 1 the bag, 90 the crafting window and 130
    // the look-around window in these tests. Count comes before serial here.
    std::unique_ptr<ItemClass> Make(uint64_t id, int64_t count = 1, uint64_t serial = 0,
                                    uint16_t list = 1) {
        std::unique_ptr<ItemClass> it(ItemClass::ItemClassFromId(id, serial, count, 0));
        it->SetListId(list);
        return it;
    }
    static Rows Tip(ItemClass& it, bool lookAround = false) {
        TooltipBuild b;
        BuildItemTooltip(it, lookAround, b);
        Rows rows;
        // Last() is the index of the last row, not a count, so the loop includes it.
        for (int i = 0; i <= b.Last(); ++i)
            rows.emplace_back(b.Row(i), b.Colour(i));
        return rows;
    }
    static bool Has(const Rows& rows, const std::string& text, uint32_t colour) {
        for (const Row& r : rows)
            if (r.first == text && r.second == colour)
                return true;
        return false;
    }
    // Returns the first row with this text, whatever its colour, or -1. Tests that use the result
    // as an index assert first that it is above 0, which also rules out the title row.
    static int Find(const Rows& rows, const std::string& text) {
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].first == text)
                return static_cast<int>(i);
        return -1;
    }
    // The HUD's buff list holding item buffs of these ids.
    void Buffs(std::vector<uint64_t> ids) {
        // The fixture keeps the grid alive, and BuffList just borrows it. A second call replaces
        // the grid and moves the pointer along with it.
        buffGrid = std::make_unique<ListCtrl>(4, 50, nullptr);
        for (size_t i = 0; i < ids.size(); ++i) {
            auto* q = new QuickClass(0);
            q->itemId = ids[i];
            buffGrid->InsertSlot(q, static_cast<int>(i));
        }
        BuffList = buffGrid.get();
    }

    intptr_t inspected = 0;
    std::unique_ptr<CoupleInfoQuery> couple;
    int lotteryCount = 0;
    int manufactureShown = 0;
    std::vector<ManufactureMaterial> materials;
    std::unique_ptr<ListCtrl> buffGrid;
};

// ---- the stat rows --------------------------------------------------------------------------

TEST_F(TooltipTest, WeaponAndArmourFoldTheirEnhancementTablesIn) {
    tables.Item(3001).Name("Sword").Part(3).Attack(100, 100).Grade(2);
    tables.Item(3002).Name("Coat").Part(1).Defence(50).Level(40);
    auto sword = Make(3001);
    // Options are written directly here, without SetOption, so the enhanced attack has to be set
    // by hand: 100 + 8 * 6 = 148. The tooltip adds a table step of 6, giving 154 and a gain of 54
    // over the base.
    sword->attack1 = sword->attack2 = 148;
    sword->options[0] = {1, 0, 8};
    sword->enhanceLevel = 8;
    Rows rows = Tip(*sword);
    EXPECT_TRUE(Has(rows, "t328: 154", c::kBlue));
    EXPECT_TRUE(Has(rows, "t343 54", c::kBlue));
    // An extra option of kind 1 equal to the attack (its table step included) hides the row.
    sword->options[1] = {1, 0, 155};
    rows = Tip(*sword);
    for (const Row& r : rows)
        EXPECT_NE(r.first.rfind("t328", 0), 0u) << r.first;
    EXPECT_NE(Find(rows, "t343 54"), -1);
    // With an extra option present the displayed attack becomes 155. An option of 155 equals it
    // and hides the row, while 154 differs by one and leaves it visible.
    sword->options[1] = {1, 0, 154};
    EXPECT_TRUE(Has(Tip(*sword), "t328: 155", c::kBlue));

    auto coat = Make(3002);
    // The same for defence: 50 + 5 * 3 = 65, the table adds 30, and the rows show 95 and the gain
    // of 45.
    coat->defence = 65;
    coat->options[0] = {2, 0, 5};
    coat->enhanceLevel = 5;
    rows = Tip(*coat);
    EXPECT_TRUE(Has(rows, "t329: 95", c::kBlue));
    EXPECT_TRUE(Has(rows, "t344 45", c::kBlue));
}

// Most kinds print their text, the amount and a word for the direction, so -7 becomes "7 down".
// For kind 8, 1234505 keeps 34505, which is skill 345 at level 5. An amount of 42 gives skill 0,
// which has no name, so the ordinary text with the whole amount is used.
TEST_F(TooltipTest, OptionRowsByKind) {
    tables.Skill(345, "Slash");
    tables.Item(3003).Name("Ring").Part(5);
    struct Case {
        ItemOption option;
        int timeKind;
        std::string row;
    } cases[] = {
        // Kind 8 names skill (amount mod 100,000) div 100 at level amount mod 100.
        {{8, 0, 1234505}, -1, "Slash 5 up"},
        {{8, 0, 42}, -1, "t309 42 up"},
        {{3, 0, -7}, -1, "t304 7 down"},
        {{9, 0, 12}, -1, "t310 12% up"},
        {{100, 0, 4}, -1, "t997: 4"},
        {{15, 0, 6}, 1, "t1604 6 up"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.row);
        auto ring = Make(3003);
        ring->options[1] = k.option;
        // The time kind is set per case because the kind 15 row is tested on a time-limited item,
        // while the others have no limit.
        ring->timeKind = k.timeKind;
        const Rows rows = Tip(*ring);
        EXPECT_NE(Find(rows, k.row), -1);
    }
    // A time-limited item shows the options of its first two slots only.
    auto ring = Make(3003);
    ring->timeKind = 1;
    // Kind and amount both follow the slot number, so a row found below identifies its slot. Slots
    // 1 and 2 must show, 3 and 4 must not.
    for (int i = 1; i <= 4; ++i)
        ring->options[i] = {i, 0, 10 * i};
    Rows rows = Tip(*ring);
    EXPECT_NE(Find(rows, "t302 10 up"), -1);
    EXPECT_NE(Find(rows, "t303 20 up"), -1);
    EXPECT_EQ(Find(rows, "t304 30 up"), -1);
    EXPECT_EQ(Find(rows, "t305 40 up"), -1);
    // Kind 18 leaves an empty row and counts into the enhancement sum.
    auto kind18 = Make(3003);
    kind18->options[1] = {18, 0, 7};
    rows = Tip(*kind18);
    EXPECT_TRUE(Has(rows, "t3899 7% up", c::kYellow));
    const int sum = Find(rows, "t3899 7% up");
    bool blank = false;
    // The search starts at 1 to skip the title and ends before the sum row. The colour is checked
    // too, because an empty text alone would not show that the row belongs to an option.
    for (int i = 1; i < sum; ++i)
        blank = blank || (rows[static_cast<size_t>(i)].first.empty() &&
                          rows[static_cast<size_t>(i)].second == c::kBlue);
    EXPECT_TRUE(blank) << "the kind-18 row stays empty";
}

TEST_F(TooltipTest, APartNineItemShowsItsFiveBrownRowsAndTheEnhancementAfterThem) {
    tables.Item(3004).Name("Charm").Part(9);
    auto charm = Make(3004);
    charm->options[0] = {3, 0, 10};
    const Rows rows = Tip(*charm);
    const std::vector<std::string> brown = {"t4161 + 2%", "t4164 + 10%", "t4163 + 40%",
                                            "t4162 + 9", "t4160 + 50"};
    int at = Find(rows, brown[0]);
    // Without this stop, a missing first row would give -1 and the casts below would index far
    // outside the vector.
    ASSERT_GT(at, 0);
    for (size_t i = 0; i < brown.size(); ++i)
        EXPECT_EQ(rows[static_cast<size_t>(at) + i], Row(brown[i], c::kBrown));
    // The enhancement text is a row of its own, not written over the last brown row.
    EXPECT_EQ(rows[static_cast<size_t>(at) + brown.size()], Row("t304 0 up", c::kBlue));
}

// ---- titles ---------------------------------------------------------------------------------

TEST_F(TooltipTest, TitlesByCountSerialAndIdRange) {
    // A stack shows its count with thousands separators, and a single item with a serial shows its
    // name alone. A count of 0 is printed as (0) even then. The plain stack with recShort96 at
    // 1000 prints (0), while the same value on the scroll leaves the title bare.
    tables.Item(2001).Name("Potion");
    tables.Item(900000001).Name("Scroll");
    struct Case {
        uint64_t id;
        int64_t count;
        uint64_t serial;
        int recShort96;
        std::string title;
    } cases[] = {
        {2001, 12345, 0, 0, "Potion(12,345)"},
        {900000001, 12345, 0, 0, "Scroll(12,345)"},
        {900000001, 1, 0, 1000, "Scroll"},
        {900000001, 0, 0, 0, "Scroll(0)"},
        {2001, 1, 0, 1000, "Potion(0)"},  // option value 200 of a plain stack
        {2001, 0, 77, 0, "Potion(0)"},
        {2001, 1, 77, 0, "Potion"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.title);
        auto it = Make(k.id, k.count, k.serial);
        it->recShort96 = k.recShort96;
        EXPECT_EQ(Tip(*it)[0], Row(k.title, c::kWhite));
    }
}

// The title colour has an order of precedence. Both pieces of equipment belong to a set, so
// setRecord is removed wherever another colour is to be seen; otherwise green would win.
TEST_F(TooltipTest, TitleColoursOfEquipment) {
    tables.Item(3001).Name("Sword").Part(3);
    tables.Item(3005).Name("Ring").Part(5);
    tables.Set(1, {3005, 3001});
    tables.Item(1000000358).Name("Book");
    // The buff must be in the list before the tooltip is built. It adds the +[2] to the worn
    // weapon but not to the one in the bag.
    Buffs({1000000011});
    // Enhancement 7 worn with the weapon buff: [7]+[2]; the same weapon in the bag: [7].
    auto worn = Make(3001, 1, 5, 0);
    worn->options[0] = {1, 0, 7};
    worn->setRecord = nullptr;
    EXPECT_EQ(Tip(*worn)[0], Row("Sword[7]+[2]", c::kBlue));
    auto bag = Make(3001, 1, 5, 1);
    bag->options[0] = {1, 0, 7};
    bag->setRecord = nullptr;
    EXPECT_EQ(Tip(*bag)[0], Row("Sword[7]", c::kBlue));
    // Three extra options make a cream title; a set piece is green whatever its options.
    auto ring = Make(3005);
    ring->extraOptionCount = 3;
    ring->setRecord = nullptr;
    EXPECT_EQ(Tip(*ring)[0].second, c::kCream);
    // The extra option count is still 3 at this point, so green here shows that the set takes
    // precedence over cream.
    ring->setRecord = ring->FindSetRecord();
    ASSERT_NE(ring->setRecord, nullptr);
    EXPECT_EQ(Tip(*ring)[0].second, c::kGreen);
    // An item for other jobs: red for own job 2, white for job 3.
    auto book = Make(1000000358, 1, 9);
    EXPECT_EQ(Tip(*book)[0].second, c::kRed);
    // The job is read anew for each tooltip: the same item object changes colour without being
    // rebuilt.
    OwnCharacterInfo().job = 3;
    EXPECT_EQ(Tip(*book)[0].second, c::kWhite);
}

// Green and blue fall with the remaining share: 30 of 100 leaves 255 * 0.3 = 76, which is 0x4C,
// while red stays at 0xFF.
TEST_F(TooltipTest, DurabilityShadesTowardsRedAndResolutionZeroDropsTheSpacers) {
    tables.Item(3006).Name("Helm").Part(2).Kind(50);
    auto helm = Make(3006);
    helm->recShort94 = 100;
    helm->extraInfo.durability = 30;
    Rows rows = Tip(*helm);
    EXPECT_TRUE(Has(rows, "t1003 : 30/100", 0xFFFF4C4Cu));
    const int spaced = Find(rows, "t1003 : 30/100");
    EXPECT_EQ(rows[static_cast<size_t>(spaced) - 1].first, "  ");
    Options().nResolution = 0;
    rows = Tip(*helm);
    const int plain = Find(rows, "t1003 : 30/100");
    // Dropping the spacer above the durability row moves that row up by exactly one.
    EXPECT_EQ(plain, spaced - 1);
    EXPECT_NE(rows[static_cast<size_t>(plain) - 1].first, "  ");
    // The look-around form keeps its spacers at the lowest resolution.
    helm->SetListId(130);
    EXPECT_EQ(Tip(*helm, true)[1].first, "  ");
}

// Twenty characters at 7 pixels give a width of 140, and ten rows at 15 give a height of 150. The
// wanted place is x - width + 16 and y + 16, so a mouse at 400, 300 gives 276, 316. The result is
// then limited to 16 pixels from each edge: x 50 would give -74 and becomes 16, and y 700 would
// give 716 and becomes 602.
TEST(ItemTooltipPlace, KeepsSixteenPixelsFromEveryEdge) {
    TooltipBuild rows;
    std::snprintf(rows.Row(0), kToolTipRowText, "%s", std::string(20, 'x').c_str());  // 140 wide
    // A new build already has its title row, so nine additions make ten rows.
    for (int i = 0; i < 9; ++i)
        rows.Add();  // 10 rows: 150 high
    struct Case {
        int x, y, left, top;
    } cases[] = {
        {400, 300, 276, 316},  // left of the mouse, below it
        {50, 300, 16, 316},    // too wide for the room left of the mouse
        {400, 0, 276, 16},     // the top edge
        {1020, 300, 1024 - 140 - 16, 316},
        {400, 700, 276, 768 - 150 - 16},
    };
    for (const Case& k : cases) {
        const TooltipBox b = PlaceItemTooltip(rows, k.x, k.y, 1024, 768);
        EXPECT_EQ(b.width, 140);
        EXPECT_EQ(b.height, 150);
        EXPECT_EQ(b.left, k.left) << k.x << "," << k.y;
        EXPECT_EQ(b.top, k.top) << k.x << "," << k.y;
    }
}

// ---- closing rows ---------------------------------------------------------------------------

TEST_F(TooltipTest, DescriptionPiecesAtCarets) {
    // The description is cut at each caret. An empty piece in the middle keeps its row, but a
    // caret at the end adds none. Percent signs must come out unchanged, so the text may not be
    // passed on as a format. With value124 at 2500 the pieces before the last are blue; with 0 all
    // are white.
    struct Case {
        std::string text;
        uint32_t value124;
        Rows pieces;
    } cases[] = {
        {"a^b^c", 2500, {{"a", c::kBlue}, {"b", c::kBlue}, {"c", c::kWhite}}},
        {"a^b^", 0, {{"a", c::kWhite}, {"b", c::kWhite}}},
        {"a^^b", 0, {{"a", c::kWhite}, {"", c::kWhite}, {"b", c::kWhite}}},
        {"100%s^%d", 0, {{"100%s", c::kWhite}, {"%d", c::kWhite}}},
    };
    uint64_t id = 4000;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        // Each case takes a new id, so it gets a record and text of its own.
        tables.Item(++id).Name("Note").Texts(k.text, "");
        auto it = Make(id);
        it->recValue124 = k.value124;
        const Rows rows = Tip(*it);
        // The description closes the tooltip, so the last rows are compared and the number of rows
        // above them does not matter.
        const Rows tail(rows.end() - static_cast<long>(k.pieces.size()), rows.end());
        EXPECT_EQ(tail, k.pieces);
    }
}

TEST_F(TooltipTest, WornWeaponPenaltyAndPriceRows) {
    // The blade asks for level 130 and grade 6 while the character has 115 and 5. Building the
    // tooltip also writes penaltyPercent into the item, which is why that field is read after Tip.
    tables.Item(3010).Name("Blade").Part(3).Level(130).Grade(6);
    auto blade = Make(3010, 1, 40, 0);
    Wear(blade.get());
    OwnCharacterInfo().level = 115;
    OwnCharacterInfo().grade = 5;
    Rows rows = Tip(*blade);
    EXPECT_EQ(blade->penaltyPercent, 50);
    EXPECT_TRUE(Has(rows, "wpen50", c::kRed));
    // Grade 5 at level 115 meets the weapon's grade rule: the penalty is kept, no row.
    blade->requiredGrade = 5;
    rows = Tip(*blade);
    EXPECT_EQ(blade->penaltyPercent, 50);
    EXPECT_EQ(Find(rows, "wpen50"), -1);

    // Shop goods at the dearer store kind: price B times 1.2.
    tables.Item(3011).Name("Tea");
    SlotHudLinks().npcShopOpen = [] { return true; };
    // The stack of five shows that the price is per piece: 1000 * 1.2 is printed as 1,200 and is
    // not multiplied by the count.
    auto tea = Make(3011, 5);
    tea->recValues100[0] = 1;
    tea->recValues100[2] = 1000;
    ShopPriceMode = 2;
    EXPECT_TRUE(Has(Tip(*tea), "t345: 1,200t186", c::kWhite));
    ShopPriceMode = 1;
    EXPECT_TRUE(Has(Tip(*tea), "t345: 1,000t186", c::kWhite));
}

TEST_F(TooltipTest, PremiumCaretRowsStopBeforeRowFortyNine) {
    tables.Item(3012).Name("Tea");
    SlotHudLinks().npcShopOpen = [] { return true; };
    PremiumServiceFlag = 1;
    std::string carets;
    // Sixty fields are more than can be shown, so the row limit ends the loop and not the end of
    // the text.
    for (int i = 0; i < 60; ++i)
        carets += "p" + std::to_string(i) + "^";
    SetText(2434, carets.c_str());
    auto tea = Make(3012, 5);
    tea->recValues100[0] = 1;
    tea->recValues100[2] = 10;
    TooltipBuild b;
    BuildItemTooltip(*tea, false, b);
    // Counting the rows that begin with p up from the bottom finds the price row without fixing
    // its index, which depends on how many rows come before it.
    const int price = b.Last() - [&] {
        int n = 0;
        while (std::string(b.Row(b.Last() - n)).rfind('p', 0) == 0)
            ++n;
        return n;
    }();
    // n = 48 - last on entry, one row a turn while the field count stays below the rest.
    const int n = 48 - price;
    EXPECT_EQ(b.Last() - price, (n + 1) / 2);
    EXPECT_LE(b.Last(), 48);
    EXPECT_EQ(std::string(b.Row(price + 1)), "p0");
    EXPECT_EQ(b.Colour(price + 1), c::kGold);
}

TEST_F(TooltipTest, CraftingMaterialsArePaddedToTheirWidths) {
    tables.Item(3013).Name("Axe");
    manufactureShown = 1;
    // Both numbers are printed with three digits. Iron, with 3 against 12, is grey, and Silver
    // Ore, with 5 against 5, is white.
    materials = {{"Iron", 3, 12}, {"Silver Ore", 5, 5}};
    auto axe = Make(3013, 1, 0, 90);
    axe->recipeValueD = 4;
    const Rows rows = Tip(*axe);
    // The shorter name is centred in ten characters and three blanks follow, so the numbers start
    // in the same column in both rows.
    EXPECT_TRUE(Has(rows, "   Iron      003/012", c::kGrey));
    EXPECT_TRUE(Has(rows, "Silver Ore   005/005", c::kWhite));
    EXPECT_TRUE(Has(rows, "d4", c::kGrey));
}

TEST_F(TooltipTest, SetPiecesAndBonusSteps) {
    tables.Item(3021).Name("A").Part(1);
    tables.Item(3022).Name("B").Part(2);
    tables.Item(3023).Name("C").Part(4);
    tables.Item(3024).Name("D").Part(5);
    // The order of the ids fixes the order of the piece rows below the set's title.
    tables.Set(9, {3021, 3022, 3023, 3024});
    SetItemRecord& set = GameData().setItems.back();
    std::snprintf(set.name, sizeof set.name, "Robe");
    // Each bonus step occupies 15 entries, so the first entry of step s is at 15 * s. The keys run
    // from 1 to 4 and the amounts from 0 to 30, which ties the amount 30 to the fourth step.
    for (int s = 0; s < 4; ++s)
        set.options[15 * s] = {0, 0, static_cast<uint32_t>(s + 1), static_cast<uint32_t>(10 * s)};
    GameData().setItemOptions.resize(1);
    GameData().setItemOptions[0].SetText(4, 64, "Vigour");
    auto a = Make(3021, 1, 1, 0), b = Make(3022, 1, 2, 0);
    Wear(a.get());
    Wear(b.get());
    // This piece belongs to the set but is not worn. The title therefore counts 2 of 4, its own
    // row is grey, and just the first two bonus steps are green.
    auto c3 = Make(3023);
    ASSERT_NE(c3->setRecord, nullptr);
    const Rows rows = Tip(*c3);
    const int at = Find(rows, "Robe[2/4]");
    ASSERT_GT(at, 0);
    EXPECT_EQ(rows[static_cast<size_t>(at)].second, c::kGold);
    const Rows expected = {{"A", c::kWhite}, {"B", c::kWhite}, {"C", c::kGrey}, {"D", c::kGrey}};
    EXPECT_EQ(Rows(rows.begin() + at + 1, rows.begin() + at + 5), expected);
    EXPECT_TRUE(Has(rows, "[1 t2425]", c::kGreen));
    EXPECT_TRUE(Has(rows, "[2 t2425]", c::kGreen));
    EXPECT_TRUE(Has(rows, "[3 t2425]", c::kGrey));
    EXPECT_TRUE(Has(rows, "[4 t2425]", c::kGrey));
    // No record has key 4: the first record names it.
    EXPECT_TRUE(Has(rows, "Vigour + 30 up", c::kGrey));
}

TEST_F(TooltipTest, TimedRowsCoupleRingAndALotteryRoundWithoutARecord) {
    tables.Item(3030).Name("Lamp");
    auto lamp = Make(3030);
    // The server time is tied to the current tick, so no time has passed when the tooltip is built
    // and the remaining time is exact.
    manager->m_dwServerTime = 100000;
    manager->m_dwServerTimeTick = static_cast<uint32_t>(SlotTickMs()) / 1000u;
    lamp->SetExpireTime(100000 + 3725);
    // 3725 seconds are 1 hour, 2 minutes and 5 seconds. The row shows hours and minutes and drops
    // the seconds.
    EXPECT_TRUE(Has(Tip(*lamp), "t3900 : 1t6802t682", c::kLightGreen));
    lamp->SetExpireTime(100000 - 5);
    EXPECT_EQ(Find(Tip(*lamp), "t3900 : 1t6802t682"), -1);
    EXPECT_EQ(lamp->HasExpireTime(), 0) << "a past expiry is cleared";

    tables.Item(1000000415).Name("Ring");
    couple = std::make_unique<CoupleInfoQuery>();
    couple->state = 1;
    couple->partner = "Lan";
    auto ring = Make(1000000415);
    EXPECT_TRUE(Has(Tip(*ring), "Lan", c::kYellow));

    tables.Item(1000000306).Name("Ticket");
    lotteryCount = 2;
    auto ticket = Make(1000000306, 1, 3, 1);
    // The chosen numbers are stored as bits, and bit i stands for number i + 1. In 0b1010 bits 1
    // and 3 are set, which prints (2) and (4).
    ticket->shopPrice = 0b1010;
    ticket->priceKind = 12;
    const Rows rows = Tip(*ticket);
    const int n = Find(rows, "12t4115  (2) (4) ");
    ASSERT_GT(n, 0);
    EXPECT_EQ(rows[static_cast<size_t>(n)].second, c::kYellow);
    // The fixture answers that no schedule exists for the round, so the ticket must show its
    // numbers but no row with the date text 4116.
    for (const Row& r : rows)
        EXPECT_EQ(r.first.find("t4116"), std::string::npos) << "no date row without a record";
}

// A text from the table is used as a format only when it expects a single number. "%s hit %d"
// would make the formatter read an integer as a string pointer, which is undefined behaviour, so
// it is printed as it stands.
TEST_F(TooltipTest, RecordFormatsTakeOnlyTheNumberTheyExpect) {
    tables.Skill(345, "Slash").SetText(2708, 256, "hit %d^twice");
    tables.Skill(346, "Kick").SetText(2708, 256, "%s hit %d");
    tables.Item(800000047).Name("Manual");
    ExpansionOptionEntry3 key;
    key.values[0] = 2;
    key.values[1] = 100;
    // The item's amount 5 leads to this entry, whose second value 100 names the option record with
    // id 100. Each pair there holds a skill and the number to put into its text: skill 345 with 9
    // gives "hit 9".
    ExpansionOptions().table3[5] = key;
    ExpansionOptionEntry2 option;
    option.id = 100;
    option.pairs[0] = {345, 9};
    option.pairs[1] = {346, 4};
    ExpansionOptions().table2[0] = option;
    auto manual = Make(800000047);
    manual->options[0].amount = 5;
    const Rows rows = Tip(*manual);
    const int slash = Find(rows, "Slash");
    ASSERT_GT(slash, 0);
    EXPECT_EQ(rows[static_cast<size_t>(slash) + 2].first, "hit 9");
    // The caret splits the text after the number has been filled in or left alone, so the second
    // piece takes the following row.
    EXPECT_EQ(rows[static_cast<size_t>(slash) + 3].first, "twice");
    const int kick = Find(rows, "Kick");
    ASSERT_GT(kick, 0);
    EXPECT_EQ(rows[static_cast<size_t>(kick) + 2].first, "%s hit %d") << "shown as written";
}

TEST_F(TooltipTest, MissingRecordShowsTheIdTitleAndLogsOnce) {
    // No table row was added for this id, yet an item object is still created, and its tooltip has
    // one row with the id as the title.
    auto lost = Make(777777);
    EXPECT_EQ(Tip(*lost), (Rows{{"Index: 777777", c::kWhite}}));
    EXPECT_EQ(LogLinesWith("Index = 777777"), 1);
    // A second item with the same id must not log again, so the memory of reported ids outlives a
    // single item.
    Make(777777);
    EXPECT_EQ(LogLinesWith("Index = 777777"), 1);
}

TEST_F(TooltipTest, AnOverfullBuildStopsAtRowFortyNineAndStillShows) {
    std::string text;
    // Seventy pieces exceed the rows available. The build has to stop at the last valid index,
    // keep the text of that row and report itself as overfull instead of writing past the end.
    for (int i = 0; i < 70; ++i)
        text += "line^";
    tables.Item(3040).Name("Tome").Texts(text, "");
    ItemIcon(3040);
    auto tome = Make(3040);
    tome->x = 300;
    tome->y = 300;
    TooltipBuild b;
    BuildItemTooltip(*tome, false, b);
    EXPECT_EQ(b.Last(), kItemTooltipLastRow);
    EXPECT_TRUE(b.Overfull());
    EXPECT_EQ(std::string(b.Row(kItemTooltipLastRow)), "line");

    CToolTipRender renderer(nullptr);
    // The global renderer now points to a local object, so it is set back to null at the end,
    // before that object goes out of scope.
    SetToolTipRenderer(&renderer);
    fakes::FakeCursor pointer{shell};
    // The mouse is placed ten pixels inside the item's position, so the tooltip pass treats it as
    // pointed at and hands over its rows, the overfull ones included.
    shell.mouseX = 310;
    shell.mouseY = 310;
    tome->OnMessage(UiMessageKind::kDraw, UiDrawPass::kToolTip, 0);
    EXPECT_TRUE(renderer.Pending());
    EXPECT_EQ(renderer.RowCount(), kItemTooltipRows);
    SetToolTipRenderer(nullptr);
}

// ---- the look-around form -------------------------------------------------------------------

TEST_F(TooltipTest, LookAroundComparesWithTheInspectedPlayer) {
    tables.Item(3050).Name("Mail").Part(1).Level(60).Side(2).Job(3).Byte79(1);
    // The inspected player's values are raw bytes in the parser's record: level at 41, side at 38,
    // job at 39 and look at 47. The helper below writes them at these offsets.
    uint8_t* r = TheCharParser().PlayerRecordTable()[12].record;
    const auto player = [&](int level, int side, int job, int look) {
        r[41] = static_cast<uint8_t>(level);
        r[38] = static_cast<uint8_t>(side);
        r[39] = static_cast<uint8_t>(job);
        r[47] = static_cast<uint8_t>(look);
    };
    // Counts the red rows, one for each requirement that is not met. The item is made again for
    // each call and lies in list 130 for both forms.
    const auto reds = [&](bool lookAround) {
        auto mail = Make(3050, 1, 0, 130);
        int n = 0;
        for (const Row& row : Tip(*mail, lookAround))
            n += row.second == c::kRed;
        return n;
    };
    // The window answers with the record index plus one, so that 0 can mean that no player is
    // inspected.
    inspected = 12 + 1;
    // The own character (level 50, side 1, job 2, look 0) fails all four; the inspected one
    // meets them.
    player(70, 2, 3, 1);
    OwnCharacterInfo().job = 3;
    OwnCharacterInfo().appearanceByte = 2;
    EXPECT_EQ(reds(false), 3);  // level, side, gender (own job meets)
    EXPECT_EQ(reds(true), 0);
    // The reverse: the own character meets them, the inspected one does not.
    OwnCharacterInfo().level = 90;
    OwnCharacterInfo().side = 2;
    OwnCharacterInfo().appearanceByte = 1;
    player(20, 1, 2, 2);
    EXPECT_EQ(reds(false), 0);
    EXPECT_EQ(reds(true), 4);  // level, job, side, gender
    // An index past the table names no player: nothing turns red.
    inspected = kPlayerRecordCount + 1;
    EXPECT_EQ(reds(true), 0);
    // The record table belongs to the global parser and outlives this test, so the bytes written
    // here are cleared for the tests that follow.
    std::memset(r, 0, kCharacterRecordSize);
}

// The buff is active and the sword has enhancement 7, but the title in this form must lack the
// +[2] that a worn weapon would show.
TEST_F(TooltipTest, LookAroundHasNoBuffBonusAndMapsSkillsByTheInspectedJob) {
    tables.Item(3001).Name("Sword").Part(3);
    tables.Skill(72, "Seventy-two");
    tables.Skill(12, "Twelve");
    Buffs({1000000011});
    auto sword = Make(3001, 1, 5, 130);
    sword->options[0] = {1, 0, 7};
    sword->options[1] = {8, 0, 6203};  // skill 62 at level 3
    EXPECT_EQ(Tip(*sword, true)[0], Row("Sword[7]", c::kBlue));
    uint8_t* r = TheCharParser().PlayerRecordTable()[3].record;
    inspected = 4;
    // The skill shown depends on the inspected player's job: skill 62 turns into 72 for job 6 and
    // into 12 for job 7, while the level 3 stays the same.
    r[39] = 6;
    EXPECT_NE(Find(Tip(*sword, true), "Seventy-two 3 up"), -1);
    r[39] = 7;
    EXPECT_NE(Find(Tip(*sword, true), "Twelve 3 up"), -1);
    // The job byte is put back to 0, since the record is shared with other tests.
    r[39] = 0;
    // The rank row needs only record value 412 in the look-around form.
    tables.Item(3051).Name("Badge").Part(5);
    auto badge = Make(3051, 1, 0, 130);
    badge->recValue412 = 5;
    badge->requiredRankGrade = 0;
    EXPECT_NE(Find(Tip(*badge, true), "rank0"), -1);
    EXPECT_EQ(Find(Tip(*badge, false), "rank0"), -1);
}

}  // namespace
}  // namespace slottest
