// The item icon: id decoding, what the object copies from its record (first fill and refill),
// the required title, the queries, the drawing of icon, overlays, shades and count, the
// cool-down and the work progress, and ids the table does not know.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "SlotFixture.h"
#include "core/Texture.h"
#include "framework/MsgTable.h"
#include "windows/slots/SlotClock.h"
#include "world/map/MapNumbers.h"

namespace slottest {
namespace {

using fakes::UiDrawCall;

// Takes ownership of the raw pointer from ItemClassFromId, so an item lives as long as the test's
// local variable or, in a one-line check, until the end of the statement.
std::unique_ptr<ItemClass> Make(uint64_t id, int64_t count = 1, uint64_t serial = 0) {
    return std::unique_ptr<ItemClass>(ItemClass::ItemClassFromId(id, serial, count, 3));
}

// Keeps the calls in the order they were drawn. The tests take 'R' for shades, 'T' for texts and
// 'S' for textured pictures.
std::vector<UiDrawCall> Of(const std::vector<UiDrawCall>& calls, char kind) {
    std::vector<UiDrawCall> out;
    for (const UiDrawCall& c : calls)
        if (c.kind == kind)
            out.push_back(c);
    return out;
}

// Up to the threshold a ten-thousands digit of 1 or 2 is taken out of the id and becomes variant A
// or B, so 1000010001 decodes to 1000000001 with variantA 1. Above it the ten-millions digit plays
// that part: 2010000002 becomes 2000000002, while 2000010001 stays whole. A digit of 3 belongs to
// the id, and a negative id passes through unchanged.
TEST(ItemIdDecoding, VariantDigitsAndTheMarkRule) {
    struct Case {
        int64_t id;
        bool markRule;
        int64_t decoded;
        int variantA, variantB;
    } cases[] = {
        {1000010001, true, 1000000001, 1, 0},
        {1000020001, true, 1000000001, 0, 1},
        {3010000005, true, 3000000005, 1, 0},
        {3020000005, true, 3000000005, 0, 1},
        {1000030001, true, 1000030001, 0, 0},
        // 008 and 65..68: the mark rule, one level down up to 2,000,000,001.
        {1000080065, true, 1000000065, 1, 0},
        {1000080068, true, 1000000068, 1, 0},
        {1000080069, true, 1000080069, 0, 0},
        {10080000067, true, 10000000067, 1, 0},
        {1000080065, false, 1000080065, 0, 0},  // the refill has no mark rule
        // Around the threshold: 2,000,000,001 still reads the ten-thousands, above it the
        // ten-millions.
        {2000000001, true, 2000000001, 0, 0},
        {1999910001, true, 1999900001, 1, 0},
        {2000010001, true, 2000010001, 0, 0},
        {2010000002, true, 2000000002, 1, 0},
        {-1000010001, true, -1000010001, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The rows set at most one of the two variants, and both are checked each time, so a digit
        // credited to the wrong one fails.
        const DecodedItemId d = DecodeItemId(c.id, c.markRule);
        EXPECT_EQ(d.id, c.decoded);
        EXPECT_EQ(d.variantA, c.variantA);
        EXPECT_EQ(d.variantB, c.variantB);
    }
}

class ItemObject : public SlotTest {};

TEST_F(ItemObject, VariantIdsFindTheirRecordAndDrawTheirShade) {
    // The record and the icon are set up for the base id alone, so the two variant ids can reach
    // them only through decoding.
    tables.Item(1000000001).Name("Potion");
    ItemIcon(1000000001);
    const auto a = Make(1000010001);
    const auto b = Make(1000020001);
    EXPECT_EQ(a->itemId, 1000000001u);
    EXPECT_STREQ(a->name, "Potion");
    EXPECT_EQ(b->itemId, 1000000001u);
    ASSERT_NE(a->icon, nullptr);
    // Returns the whole list of shade colours, so a second shade on top of the expected one fails
    // the comparison as well.
    auto shades = [&](ItemClass& o) {
        std::vector<uint32_t> colours;
        for (const UiDrawCall& c : Of(DrawMain(&o), 'R'))
            colours.push_back(c.color);
        return colours;
    };
    EXPECT_EQ(shades(*a), std::vector<uint32_t>{kSlotShadeColour});
    EXPECT_EQ(shades(*b), std::vector<uint32_t>{kVariantBShadeColour});
    EXPECT_EQ(LogLinesWith("Item Img Load Fail"), 0);
}

// The first fill and the refill read the label kind and the "none" bytes differently, and only
// the refill loads the small icon.
TEST_F(ItemObject, ConstructorAgainstRefill) {
    SetText(1689, "A1");
    SetText(1690, "A2");
    SetText(1691, "B1");
    SetText(1692, "B2");
    SetText(1829, "C1");
    SetText(1830, "C2");
    // The constructor gives no label for kind 0 or the unknown kind 7. The refill treats 0 like 1
    // and 7 like 2, and adds a third label, text 1829 for the first pair and 1830 for the second.
    struct Case {
        uint8_t labelKind;
        const char* ctor1;
        const char* ctor2;
        const char* reset1;
        const char* reset2;
        const char* reset3;
    } cases[] = {
        {0, "", "", "A1", "A2", "C1"},
        {1, "A1", "A2", "A1", "A2", "C1"},
        {2, "B1", "B2", "B1", "B2", "C2"},
        {7, "", "", "B1", "B2", "C2"},
    };
    // Each row uses a fresh id, so the record and pictures of an earlier row cannot answer for it.
    uint64_t id = 1001;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.labelKind);
        tables.Item(id).LabelKind(c.labelKind).Side(255).Job(255).Byte79(255).Part(255);
        ItemIcon(id);
        Icon("..\\datas\\interface\\ITEM\\" + std::to_string(id) + "_mini.d2s", 20, 20);
        const auto made = Make(id);
        EXPECT_STREQ(made->factionLabel1, c.ctor1);
        EXPECT_STREQ(made->factionLabel2, c.ctor2);
        // The constructor keeps the record's 255 as it stands, while the refill below turns the
        // same byte into -1. Code that tests these four fields for "none" has to allow for both
        // values, depending on how the item was filled.
        EXPECT_EQ(made->requiredSide, 255);
        EXPECT_EQ(made->requiredJob, 255);
        EXPECT_EQ(made->recByte79, 255);
        EXPECT_EQ(made->partCode, 255);
        // The _mini picture was set up above, so null here means that the constructor did not ask
        // for it, not that the file was absent.
        EXPECT_EQ(made->miniIcon, nullptr);

        ItemClass refilled;
        refilled.ResetItem(id, 4);
        EXPECT_STREQ(refilled.factionLabel1, c.reset1);
        EXPECT_STREQ(refilled.factionLabel2, c.reset2);
        EXPECT_STREQ(refilled.factionLabel3, c.reset3);
        EXPECT_EQ(refilled.requiredSide, -1);
        EXPECT_EQ(refilled.requiredJob, -1);
        EXPECT_EQ(refilled.recByte79, -1);
        EXPECT_EQ(refilled.partCode, -1);
        EXPECT_EQ(refilled.count, 4);
        EXPECT_NE(refilled.miniIcon, nullptr);
        EXPECT_NE(refilled.icon, nullptr);
        ++id;
    }
}

TEST_F(ItemObject, RefillDropsTheMarkRuleAndKeepsOnlyTheLightVariant) {
    // Both the marked id and its base id have a record, so the name shows which one was looked up:
    // the constructor decodes 1000080065 to 1000000065, the refill keeps it.
    tables.Item(1000080065).Name("Marked");
    tables.Item(1000000065).Name("Plain");
    tables.Item(1000000001).Name("Potion");
    const auto made = Make(1000080065);
    EXPECT_STREQ(made->name, "Plain");
    EXPECT_EQ(made->variantA, 1);
    ItemClass o;
    o.ResetItem(1000080065, 1);
    EXPECT_STREQ(o.name, "Marked");
    // The constructor would give this id variantA 1; the refill leaves that field at 0 and sets
    // only variantB, as the next id shows.
    o.ResetItem(1000010001, 1);
    EXPECT_EQ(o.variantA, 0);
    o.ResetItem(1000020001, 1);
    EXPECT_EQ(o.variantB, 1);
}

// The premium icon and text 3318 come only while the benefit flag is set.
TEST_F(ItemObject, PremiumIconAndTextFollowTheBenefitFlag) {
    SetText(3318, "%s +%d [%d/%d]");
    // The style 128 + 5 appears as +5 in the premium text, so the 128 is not part of the printed
    // number. The attack pair 7, 9 is printed second value first, as [9/7].
    tables.Item(1001).Name("Sword").Style(128 + 5).Attack(7, 9).Texts("Sharp", " blade");
    tables.Item(1008000095).Name("Charm").Texts("Lucky", "");
    SetText(2076, "Premium %s");
    for (uint64_t id : {1001ull, 1008000095ull}) {
        ItemIcon(id);
        Icon("..\\datas\\interface\\ITEM\\" + std::to_string(id) + "_PC.d2s", 32, 32);
    }
    const std::string plain = "..\\datas\\interface\\ITEM\\1001.d2s";
    const std::string premium = "..\\datas\\interface\\ITEM\\1001_PC.d2s";

    // The flag is set before the item is built and left alone until its text and picture have been
    // read. Keep that order, since the expected values belong to one state of the flag.
    PremiumServiceFlag = 0;
    auto off = Make(1001);
    EXPECT_STREQ(off->Description(), "Sharp blade");
    EXPECT_EQ(off->icon->Texture2D(), shell.DeviceTextureOf(plain));

    PremiumServiceFlag = 1;
    auto on = Make(1001);
    EXPECT_STREQ(on->Description(), "Sword +5 [9/7]");
    EXPECT_EQ(on->icon->Texture2D(), shell.DeviceTextureOf(premium));
    auto charm = Make(1008000095);
    EXPECT_STREQ(charm->Description(), "Premium Charm");
    EXPECT_EQ(charm->icon->Texture2D(),
              shell.DeviceTextureOf("..\\datas\\interface\\ITEM\\1008000095_PC.d2s"));
}

// A title found by name comes out with a leading space. On side 0, grade 3 uses the numbered text
// 4193 even though a title row exists, and grade 6 moves to 4194 and counts anew as master 1. Job
// 0 on side 1 still finds the title of job 3. A combination without a title gives an empty string.
TEST_F(ItemObject, RequiredTitle) {
    SetText(4193, "grade %d");
    SetText(4194, "master %d");
    tables.Title("Novice", 0, 2, 1);
    tables.Title("Adept", 0, 2, 3);
    tables.Title("Elder", 0, 2, 6);
    tables.Title("Red adept", 1, 3, 3);
    tables.Title("Blue adept", 2, 3, 3);
    struct Case {
        int side, job, grade;
        const char* title;
    } cases[] = {
        {0, 2, 1, " Novice"}, {0, 2, 3, "grade 3"},     {0, 2, 6, "master 1"},
        {2, 3, 3, " Blue adept"}, {1, 0, 3, " Red adept"}, {0, 0, 0, ""},
        {3, 3, 3, ""},        {0, 9, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.side) + "/" + std::to_string(c.job) + "/" +
                     std::to_string(c.grade));
        // The buffer starts uninitialised, so the rows that expect an empty title also prove that
        // the lookup writes a terminator when it finds nothing.
        char out[kItemRequiredTitleSize];
        LookupRequiredTitle(c.side, c.job, c.grade, out, sizeof out);
        EXPECT_STREQ(out, c.title);
    }
    // The same lookup through an item: side, job and grade now come from the record, and the title
    // must match the direct call above.
    tables.Item(1001).Side(2).Job(3).Grade(3);
    EXPECT_STREQ(Make(1001)->RequiredTitle(), " Blue adept");
}

TEST_F(ItemObject, Queries) {
    // The fields get values that differ from one another, so a query that answers from the wrong
    // field fails.
    tables.Item(1001).Level(12).Byte79(4).Side(2).Part(5).Value100(777);
    auto o = Make(1001, 6, 0x123456789ull);
    o->SetListId(9);
    // Query 1055 answers with the address of the serial, not its value, so a caller has to read
    // through the pointer while the item still exists. The others return the value itself.
    struct Case {
        int kind;
        intptr_t value;
    } cases[] = {
        {1055, reinterpret_cast<intptr_t>(&o->serial)},
        {1056, 1001},
        {1057, 6},
        {1059, 0},
        {1060, 12},
        {1062, 4},
        {1063, 2},
        {1064, 5},
        {1065, 9},
        {1066, 3},
        {1067, 777},
        {1058, 1},  // not an item query
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(o->OnMessage(c.kind, 0, 0), c.value);
    }
    EXPECT_TRUE(o->IsItemSlot());
}

TEST_F(ItemObject, ThePlaceholderDrawsOnlyInItsTwoLists) {
    tables.Item(kPlaceholderItemId);
    // The icon is set up, so an empty draw comes from the list id and not from a missing picture.
    ItemIcon(kPlaceholderItemId);
    auto o = Make(kPlaceholderItemId);
    // 134 and 136 stand on either side of 135, so a range check in place of the exact list ids
    // would fail.
    for (uint16_t list : {0, 1, 7, 134, 135, 136, 143}) {
        SCOPED_TRACE(list);
        o->SetListId(list);
        EXPECT_EQ(DrawMain(o.get()).empty(), list != 135 && list != 143);
    }
}

TEST_F(ItemObject, GaugeText) {
    tables.Item(1008000261);
    tables.Item(1008000238);
    // The first id shows current * 100 / max, so 1 of 4 gives 25%. A maximum of zero or less gives
    // 0% and must not reach the division. The second id reads 100% even with both numbers at zero.
    struct Case {
        uint64_t id;
        int32_t current, max;
        const char* text;
    } cases[] = {
        {1008000261, 5, 0, "0%"},
        {1008000261, 5, -3, "0%"},
        {1008000261, 1, 4, "25%"},
        {1008000261, 40, 40, "100%"},
        {1008000238, 0, 0, "100%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto o = Make(c.id);
        o->SetOption({c.current, c.max, 0, 0, 0}, nullptr);
        const auto texts = Of(DrawMain(o.get()), 'T');
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, c.text);
        EXPECT_EQ(texts[0].color, kGaugeTextColour);
    }
}

// The count stands at the bottom right of lists 7 and 152..155, after the shades.
TEST_F(ItemObject, CountInList7) {
    tables.Item(2001);
    ItemIcon(2001);
    // The text prints the low 32 bits of the count as a signed number: 2147483653 less 4294967296
    // is -2147483643. A count of -1 prints nothing, so whether to print is not decided by the sign
    // of the printed number, and 0 is printed like any other count. List 153 has its own colour,
    // and list 1 shows no count.
    struct Case {
        uint16_t list;
        int64_t count;
        const char* text;  // null: none
        uint32_t colour;
    } cases[] = {
        {7, 25, "25", kCountTextColour},
        {7, -1, nullptr, 0},
        {7, 2147483648ll + 5, "-2147483643", kCountTextColour},
        {7, 0, "0", kCountTextColour},
        {153, 3, "3", kServiceCountTextColour},
        {1, 25, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        auto o = Make(2001, c.count);
        o->SetListId(c.list);
        o->x = 100;
        o->y = 50;
        // Brings up a shade, without which the last check could not show that the count is drawn
        // over it.
        o->inUseMark = 1;
        const auto calls = DrawMain(o.get());
        const auto texts = Of(calls, 'T');
        if (!c.text) {
            EXPECT_TRUE(texts.empty());
            continue;
        }
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0].text, c.text);
        EXPECT_EQ(texts[0].color, c.colour);
        // The right and bottom edges are the item's position plus 32: 100 + 32 and 50 + 32.
        EXPECT_EQ(texts[0].x2, 132);
        EXPECT_EQ(texts[0].y2, 82);
        EXPECT_EQ(static_cast<int>(texts[0].sx) & 2, 2);  // right-aligned
        EXPECT_EQ(calls.back().kind, 'T');                // over the shade
    }
}

TEST_F(ItemObject, RepairOverlayOnABrokenRepairableItem) {
    Icon(kRepairOverlayPath);
    // Only the kind differs between the two items: 50 can be repaired, 49 cannot.
    tables.Item(1001).Kind(50);
    tables.Item(1002).Kind(49);
    const void* overlay = nullptr;
    auto broken = Make(1001);
    // Looked up after the item is built and before the first draw, so the overlay texture has to
    // be loaded by this point.
    overlay = shell.DeviceTextureOf(kRepairOverlayPath);
    ASSERT_NE(overlay, nullptr);
    auto drawn = [&](ItemClass& o) {
        for (const UiDrawCall& c : Of(DrawMain(&o), 'S'))
            if (c.texture == overlay)
                return true;
        return false;
    };
    // No durability has been set yet, and for a repairable item that already counts as broken.
    // Storing 30 below takes the overlay away.
    EXPECT_TRUE(drawn(*broken));
    broken->SetDurability(30);
    EXPECT_EQ(broken->GetDurability(), 30);
    EXPECT_FALSE(drawn(*broken));
    auto other = Make(1002);
    other->SetDurability(30);  // not repairable: nothing stored
    EXPECT_EQ(other->GetDurability(), 0);
    EXPECT_FALSE(drawn(*other));
}

TEST_F(ItemObject, WorkProgressGrowsOrShrinks) {
    tables.Item(1001);
    auto o = Make(1001);
    o->x = 10;
    o->y = 10;
    o->workState = 1;
    // These times are seconds of application time, while the clock is set in milliseconds and
    // starts at 1000. At 2 s the share done is (2 - 1) / (5 - 1) = 0.25, which is 8 of 32 pixels,
    // so the growing shade runs from 10 to 18.
    o->workStart = 1.0f;
    o->workEnd = 5.0f;
    clock.Set(1000 + 2000);  // application time 2 s: a quarter done
    auto rect = [&]() {
        const auto r = Of(DrawMain(o.get()), 'R');
        EXPECT_EQ(r.size(), 1u);
        // EXPECT_EQ lets the test run on after a failure, so an empty list returns a blank call
        // and r[0] is not read.
        return r.empty() ? UiDrawCall{} : r[0];
    };
    UiDrawCall grow = rect();
    EXPECT_EQ(grow.color, kWorkShadeColour);
    EXPECT_EQ(grow.x1, 10);
    EXPECT_EQ(grow.x2, 18);
    // Reversed, the shade covers the part still to be done: its left edge moves to 18 and its
    // right edge stays at 10 + 32 = 42.
    o->workReverse = 1;
    UiDrawCall shrink = rect();
    EXPECT_EQ(shrink.x1, 18);
    EXPECT_EQ(shrink.x2, 42);
    // Done after the end: the state moves on in the update, and a finished growing overlay
    // covers the icon.
    clock.Set(1000 + 6000);
    o->OnMessage(UiMessageKind::kUpdate, 0, 0);
    EXPECT_EQ(o->workState, 2);
    // The direction is read when drawing, so it can be switched on an item whose work is already
    // finished.
    o->workReverse = 0;
    UiDrawCall full = rect();
    EXPECT_EQ(full.x1, 10);
    EXPECT_EQ(full.x2, 42);
}

// An id the table does not hold reads nothing past the table: defaults, the "Index:" text,
// one log line per id however often it comes, no icon and no box.
TEST_F(ItemObject, UnknownIdsKeepDefaults) {
    tables.Item(1001).Name("Known").Attack(5, 5);
    for (int i = 0; i < 3; ++i) {
        auto o = Make(1234567, 1);
        EXPECT_EQ(o->itemId, 1234567u);
        EXPECT_STREQ(o->Description(), "Index: 1234567");
        EXPECT_STREQ(o->name, "");
        EXPECT_EQ(o->attack1, 0);
        EXPECT_EQ(o->recordIndex, -1);
        EXPECT_EQ(o->icon, nullptr);
    }
    auto zero = Make(0);
    EXPECT_STREQ(zero->Description(), "Index: 0");
    // The id travels as unsigned and is printed as signed, so -5 comes back as -5 and not as a
    // huge number. A negative count is kept as given.
    auto negative = Make(static_cast<uint64_t>(-5ll), -3);
    EXPECT_STREQ(negative->Description(), "Index: -5");
    EXPECT_EQ(negative->count, -3);
    ItemClass refill;
    refill.ResetItem(1234567, 1);
    EXPECT_STREQ(refill.Description(), "Index: 1234567");
    // Three constructions and one refill of this id have run by now, so a single line means that
    // both ways of filling an item share the memory of what was logged.
    EXPECT_EQ(LogLinesWith("Item Img Load Fail. Index = 1234567"), 1);
    EXPECT_EQ(LogLinesWith("Item Img Load Fail. Index = 0"), 1);
    EXPECT_EQ(LogLinesWith("Item Img Load Fail. Index = -5"), 1);
    // No item picture may even be requested for these ids; a request that fails would also be
    // caught here.
    for (const std::string& path : shell.loadRequests)
        EXPECT_EQ(path.find("ITEM"), std::string::npos) << path;
}

TEST_F(ItemObject, SetRecordAndTradeFlag) {
    tables.Item(1001);
    tables.Item(1002).Kind(8);
    tables.Item(1008000030);
    // 1001 stands second in the set, so the index 0 expected below is not its place among the
    // members.
    tables.Set(7, {1003, 1001});
    auto member = Make(1001);
    ASSERT_NE(member->setRecord, nullptr);
    EXPECT_EQ(member->setRecord->id, 7u);
    EXPECT_EQ(member->GetSetIndex(), 0);
    EXPECT_EQ(member->tradeFlag, 1);
    // Two separate grounds clear the flag: kind 8 in the record, and the digits of the id, which
    // count even when the record sets no kind.
    EXPECT_EQ(Make(1002)->tradeFlag, 0);
    EXPECT_EQ(Make(1008000030)->tradeFlag, 0);  // (id div 100,000) mod 100 is 80
    EXPECT_EQ(Make(1002)->setRecord, nullptr);
}

TEST_F(ItemObject, WornItemAboveTheOwnLevelIsShadedAsUnusable) {
    tables.Item(1001).Level(20);
    auto o = Make(1001, 1, 55);
    // Level 12 is below the required 20, yet the mark must stay 0 until the item is worn.
    OwnCharacterInfo().level = 12;
    o->OnMessage(UiMessageKind::kUpdate, 0, 0);
    EXPECT_EQ(o->unusableMark, 0);  // in the bag
    Wear(o.get());
    o->OnMessage(UiMessageKind::kUpdate, 0, 0);
    EXPECT_EQ(o->unusableMark, 1);
    // A level equal to the required one is enough. The mark changes back only with the next
    // update, so each change here is followed by one.
    OwnCharacterInfo().level = 20;
    o->OnMessage(UiMessageKind::kUpdate, 0, 0);
    EXPECT_EQ(o->unusableMark, 0);
}

TEST_F(ItemObject, AlternativeIconPostsItsLines) {
    tables.Item(1000000321);
    Icon("..\\datas\\interface\\ITEM\\1000000321_r.d2s");
    ItemIcon(1000000321);
    bool leader = true;
    SlotHudLinks().ownIsPartyLeader = [&] { return leader; };
    auto o = Make(1000000321);
    // With true as second argument the call changes nothing and posts no line. With false it
    // brings in the _r picture and posts 3132 and 3223, in that order. SetAltIconEx with a last
    // argument of 0 then returns to the plain picture.
    o->SetAltIcon(1000000321, true);  // kept: nothing
    EXPECT_TRUE(LineTexts().empty());
    o->SetAltIcon(1000000321, false);
    EXPECT_EQ(o->altIconShown, 1);
    EXPECT_EQ(o->icon->Texture2D(),
              shell.DeviceTextureOf("..\\datas\\interface\\ITEM\\1000000321_r.d2s"));
    EXPECT_EQ(LineTexts(), (std::vector<int>{3132, 3223}));
    o->SetAltIconEx(1000000321, false, 0);
    EXPECT_EQ(o->altIconShown, 0);
    EXPECT_EQ(o->icon->Texture2D(),
              shell.DeviceTextureOf("..\\datas\\interface\\ITEM\\1000000321.d2s"));
}

// Countdowns.

TEST_F(ItemObject, BuffLikeCoolDownBlinksInItsLastTenSecondsWithoutShade) {
    tables.Item(1001);
    ItemIcon(1001);
    auto o = Make(1001);
    // A second argument of 0 gives a cool-down that blinks and draws no shade; the shade tests
    // below pass 3.
    o->SetCoolTime(12000, 0);
    EXPECT_TRUE(Of(DrawMain(o.get()), 'R').empty());
    Advance(3000);
    o->OnMessage(UiMessageKind::kUpdate, 0, 0);
    EXPECT_EQ(o->coolRemaining, 9000u);
    EXPECT_EQ(o->coolBlink, 1);
    EXPECT_TRUE(Of(DrawMain(o.get()), 'R').empty());
    // This goes 11,000 ms past the end. The time left must stop at 0 and not run below it, and
    // coolEnd is cleared so that the cool-down counts as over.
    Advance(20000);
    o->OnMessage(UiMessageKind::kUpdate, 0, 0);
    EXPECT_EQ(o->coolRemaining, 0u);
    EXPECT_EQ(o->coolEnd, 0u);
    EXPECT_TRUE(Of(DrawMain(o.get()), 'R').empty());
}

TEST_F(ItemObject, CoolDownBlinkPeriodIsFiveHundredOnFourHundredOff) {
    tables.Item(1001);
    auto o = Make(1001);
    o->SetCoolTime(9000, 0);  // 9,000 ms left: (90 mod 9) = 0, on
    std::string pattern;
    for (int i = 0; i < 18; ++i) {
        // The update comes before the advance, so the first sample is taken with the full 9,000 ms
        // left.
        o->OnMessage(UiMessageKind::kUpdate, 0, 0);
        pattern += o->coolBlink ? '1' : '0';
        Advance(100);
    }
    // The time left in hundreds of milliseconds, mod 9, decides: 0 to 4 is on, 5 to 8 is off.
    // After the first step, 8,900 ms gives 89 mod 9 = 8, off, and 8,600 gives 5, still off; 8,500
    // gives 4 and turns it on until 8,100. As the phase counts from the end, the pattern opens
    // with a single on step.
    EXPECT_EQ(pattern, "100001111100001111");
}

TEST_F(ItemObject, CoolDownShadeShrinksByUpToThirtyTwoPixels) {
    tables.Item(1001);
    tables.Item(1002);
    // The right edge is the width less 32 * passed / 1000. At 500 ms a 48 pixel icon gives 48 - 16
    // = 32, and at 999 ms about 16, so a wide icon keeps a strip of shade until the cool-down is
    // over, while a 32 pixel one is almost clear by then.
    struct Case {
        int width;
        uint32_t passed;
        int right;
    } cases[] = {
        {32, 0, 32},  {32, 500, 16},  {32, 999, 0},
        {48, 0, 48},  {48, 500, 32},  {48, 999, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " after " + std::to_string(c.passed));
        // Each width has its own id, so one id is never set up with two picture sizes.
        const uint64_t id = c.width == 32 ? 1001 : 1002;
        ItemIcon(id, static_cast<uint32_t>(c.width), 32);
        auto o = Make(id);
        // The item takes its width from the picture. The expected edges rest on it, so a wrong
        // width ends the test here.
        ASSERT_EQ(o->width, c.width);
        o->SetCoolTime(1000, 3);
        Advance(c.passed);
        o->OnMessage(UiMessageKind::kUpdate, 0, 0);
        const auto shades = Of(DrawMain(o.get()), 'R');
        ASSERT_EQ(shades.size(), 1u);
        EXPECT_EQ(shades[0].color, kSlotShadeColour);
        EXPECT_EQ(shades[0].x1, 0);
        // One pixel of tolerance covers rounding: at 999 ms the exact edge is 0.032 for the narrow
        // icon.
        EXPECT_NEAR(shades[0].x2, c.right, 1);
        EXPECT_EQ(shades[0].y1, 1);
        EXPECT_EQ(shades[0].y2, 33);
    }
}

// The 32-bit tick wraps after 49.7 days; a cool-down across the wrap still runs its length.
TEST_F(ItemObject, CoolDownRunsAcrossTheTickWrap) {
    tables.Item(1001);
    auto o = Make(1001);
    // This is 256 ms before the wrap, and the tick is read once on this side of it before the
    // cool-down starts. Advancing 512 ms crosses the wrap and leaves 1000 - 512 = 488 ms, so the
    // further 500 ms ends the cool-down. A plain comparison of 32-bit ticks would get the order of
    // now and end wrong.
    clock.Set(0xFFFFFF00u);
    SlotTickMs();
    o->SetCoolTime(1000, 3);
    Advance(0x200);  // the 32-bit tick is now 0x100
    o->OnMessage(UiMessageKind::kUpdate, 0, 0);
    EXPECT_EQ(o->coolRemaining, 1000u - 0x200u);
    Advance(500);
    o->OnMessage(UiMessageKind::kUpdate, 0, 0);
    EXPECT_EQ(o->coolRemaining, 0u);
    EXPECT_EQ(o->coolEnd, 0u);
}

}  // namespace
}  // namespace slottest

namespace slottest {
namespace {

// A stream of new unknown ids does not grow the logged set without bound.
TEST_F(ItemObject, UnknownIdLinesStopAfterTheirCap) {
    int logged = 0;
    // LogOncePerKey returns true when it writes a line. The ids here are all different, so the
    // count stops at 4096 because of the cap and not because of repeats.
    for (int64_t id = 1; id <= 5000; ++id)
        logged += LogOncePerKey("cap", id, "x") ? 1 : 0;
    EXPECT_EQ(logged, 4096);
    // The remaining 904 ids all meet the full set, yet the closing notice is written once.
    EXPECT_EQ(LogLinesWith("cap : further unknown ids are not logged"), 1);
    // Id 1 was logged before the cap was reached. A true here would mean that the set had been
    // emptied when full and that old ids were logged again.
    EXPECT_FALSE(LogOncePerKey("cap", 1, "x"));
}

}  // namespace
}  // namespace slottest
