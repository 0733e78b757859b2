// Options and time limits of an item: the two option encodings, the 36-byte per-item record,
// what SetOption applies, the expiry and its notices, the remaining time and the two bonus sums
// over the worn items.
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "SlotFixture.h"
#include "framework/MsgTable.h"

namespace slottest {
namespace {

// The digit form is read as decimal groups from the left: one digit for g, two for kind, two for
// sub, then five more. With g at 0 those five are the amount, so 1201234 gives sub 12 and amount
// 1234. With g above 0 they split again into x, y and a two-digit amount, so 1301512345 gives 1,
// 30, 15, 12, 3 and 45. The x and y groups are filled even when g is 0: 01234 also gives x 1 and y
// 2.
TEST(OptionCodes, DigitFormDecodesAndEncodesBack) {
    struct Case {
        int32_t code;
        int32_t kind, sub, amount;
        uint16_t g, x, y;
    } cases[] = {
        {1201234, 0, 12, 1234, 0, 1, 2},
        {-301500050, 30, 15, -50, 0, 0, 0},
        {1301512345, 30, 15, 45, 1, 12, 3},
        {-1301512345, 30, 15, 45, 1, 12, 3},  // the long form carries no sign in its amount
        {20000035, 2, 0, 35, 0, 0, 0},
        {500000, 0, 5, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ItemOption o;
        DecodeItemOptionDigits(o, c.code);
        EXPECT_EQ(o.kind, c.kind);
        EXPECT_EQ(o.sub, c.sub);
        EXPECT_EQ(o.amount, c.amount);
        EXPECT_EQ(o.groupG, c.g);
        EXPECT_EQ(o.groupX, c.x);
        EXPECT_EQ(o.groupY, c.y);
        // The negative long form decodes to the same fields as its positive twin, so encoding
        // cannot restore the sign and the round trip is left out for it.
        if (c.code > 0 || c.g == 0) {
            EXPECT_EQ(EncodeOptionRecord(o), c.code);
        }
    }
    // The extremes decode without overflow.
    ItemOption o;
    // INT32_MIN has no positive int32_t counterpart, so a plain negation would overflow. Its
    // digits 2 14 74 83 6 48 put 2 in g and 48 in the amount.
    DecodeItemOptionDigits(o, INT32_MIN);
    EXPECT_EQ(o.groupG, 2);
    EXPECT_EQ(o.amount, 48);
    // Code 0 clears kind and groups and leaves sub and amount.
    o = ItemOption{3, 4, 5, 6, 7, 8};
    // The option starts with six non-zero values, so a field that the decoder leaves alone is told
    // apart from one that it clears.
    DecodeItemOptionDigits(o, 0);
    EXPECT_EQ(o.kind, 0);
    EXPECT_EQ(o.sub, 4);
    EXPECT_EQ(o.amount, 5);
    EXPECT_EQ(o.groupG + o.groupX + o.groupY, 0);
}

// The split form has two parts: the code divided by 10,000,000 is the kind and the remainder is
// the amount, which carries the sign. So 160000007 is kind 16 with 7, and -20000035 is kind 2 with
// -35.
TEST(OptionCodes, SplitFormDecodesAndEncodesBack) {
    struct Case {
        int64_t code;
        int32_t kind, amount;
    } cases[] = {{20000035, 2, 35}, {-20000035, 2, -35}, {160000007, 16, 7}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Starting from a used option shows that sub and amount are overwritten, even for code 0,
        // where the digit form would keep them.
        ItemOption o{9, 9, 9, 1, 2, 3};
        DecodeItemOption(o, c.code);
        EXPECT_EQ(o.kind, c.kind);
        EXPECT_EQ(o.sub, 0);
        EXPECT_EQ(o.amount, c.amount);
        EXPECT_EQ(EncodeItemOption(o), c.code);
    }
}

// Byte i holds i + 1, so each expected value names its own offset: 0x14131211 starts at byte 16
// and is stored low byte first.
TEST(ItemExtraInfo, ReadFieldByField) {
    std::vector<uint8_t> b(kItemExtraInfoSize);
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<uint8_t>(i + 1);
    const ItemExtraInfo e = ItemExtraInfo::FromBytes(b.data(), b.size());
    EXPECT_EQ(e.windowValue0, 0x0201);
    EXPECT_EQ(e.windowValue2, 3);
    EXPECT_EQ(e.expansionIds[0], 0x0605);
    EXPECT_EQ(e.expansionIds[4], 0x0E0D);
    EXPECT_EQ(e.startTime, 0x14131211);
    EXPECT_EQ(e.endTime, 0x18171615);
    EXPECT_EQ(e.durability, 0x1A19);
    EXPECT_EQ(e.useValue, 0x1C1B);
    EXPECT_EQ(e.windowValue28, 0x1D);
    EXPECT_EQ(e.prefixKind, 0x24232221);
    uint8_t back[kItemExtraInfoSize];
    e.ToBytes(back);
    // The offsets are the starts of fields plus byte 35, the last one of prefixKind. Bytes such as
    // 3, 14 and 29 to 31 lie in none of the fields read above, so nothing is expected of them.
    for (size_t i : {0u, 4u, 16u, 20u, 24u, 26u, 28u, 32u, 35u})
        EXPECT_EQ(back[i], b[i]) << i;
    // A short record reads zeros where it ends.
    const ItemExtraInfo cut = ItemExtraInfo::FromBytes(b.data(), 18);
    // Eighteen bytes hold just the low half of startTime, 0x11 and 0x12. The part that is there is
    // kept and the missing high bytes count as zero.
    EXPECT_EQ(cut.startTime, 0x1211);
    EXPECT_EQ(cut.endTime, 0);
    // A null pointer reads as an empty record even though the size passed with it claims 36 bytes.
    EXPECT_EQ(ItemExtraInfo::FromBytes(nullptr, 36).prefixKind, 0);
}

class ItemOptions : public SlotTest {
public:
    // Builds an item with a count of 1. The table row for the id has to be added first, since the
    // item takes its stats and time kind from it; the returned pointer owns the item.
    std::unique_ptr<ItemClass> Make(uint64_t id, uint64_t serial = 0) {
        return std::unique_ptr<ItemClass>(ItemClass::ItemClassFromId(id, serial, 1, 0));
    }
};

// In slot 0 an amount is multiplied before it is added: kind 1 by six (10 + 3 * 6 = 28) and kind 2
// by three (4 + 3 * 3 = 13). In the other slots the plain amount is added, and the item gains an
// extra option instead of an enhancement level. A kind without a rule still counts as an extra
// option.
TEST_F(ItemOptions, AttackOptionOfTheEnhancementSlotCountsSixfold) {
    tables.Item(1001).Attack(10, 12).Defence(4).Stats56(1, 2);
    struct Case {
        int slot;
        int32_t code;
        int32_t attack1, attack2, defence, stat5, stat6, enhance, extra;
    } cases[] = {
        {0, 10000003, 28, 30, 4, 1, 2, 3, 0},
        {1, 10000003, 13, 15, 4, 1, 2, 0, 1},
        {0, 20000003, 10, 12, 13, 1, 2, 3, 0},
        {2, 20000003, 10, 12, 7, 1, 2, 0, 1},
        {3, 50000009, 10, 12, 4, 10, 2, 0, 1},
        {4 - 1, 60000009, 10, 12, 4, 1, 11, 0, 1},
        {1, 990000009, 10, 12, 4, 1, 2, 0, 1},  // a kind no rule knows changes nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // A new item for each case keeps the sums of one case out of the next.
        auto o = Make(1001);
        int32_t codes[kItemOptionSlots] = {};
        codes[c.slot] = c.code;
        o->SetOption(codes, nullptr);
        EXPECT_EQ(o->attack1, c.attack1);
        EXPECT_EQ(o->attack2, c.attack2);
        EXPECT_EQ(o->defence, c.defence);
        EXPECT_EQ(o->stat5, c.stat5);
        EXPECT_EQ(o->stat6, c.stat6);
        EXPECT_EQ(o->enhanceLevel, c.enhance);
        EXPECT_EQ(o->extraOptionCount, c.extra);
        int32_t back[kItemOptionSlots];
        // The codes must come back unchanged although the stats were computed from the decoded
        // options.
        o->GetOptionValues(back);
        EXPECT_EQ(back[c.slot], c.code);
    }
}

// A repeated report of the same options leaves every stat as one report does.
TEST_F(ItemOptions, SetOptionTwiceGivesTheSameStats) {
    // SetOption has to start again from the record's base values. Adding to the current ones would
    // make stat5 15 after the second report instead of 1 + 7 = 8.
    tables.Item(1001).Attack(10, 12).Defence(4).Stats56(1, 2);
    auto o = Make(1001);
    const int32_t codes[kItemOptionSlots] = {10000003, 20000005, 50000007, 60000009, 0};
    o->SetOption(codes, nullptr);
    const int32_t once[] = {o->attack1, o->attack2, o->defence, o->stat5, o->stat6,
                            o->extraOptionCount};
    o->SetOption(codes, nullptr);
    const int32_t twice[] = {o->attack1, o->attack2, o->defence, o->stat5, o->stat6,
                             o->extraOptionCount};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(once[i], twice[i]) << i;
    EXPECT_EQ(o->stat5, 8);
    EXPECT_EQ(o->stat6, 11);
}

// The record's style 1 and part 20 select the split form. The second code shows the difference:
// 2000000077 is kind 200 with 77 here, while the digit form would read a g of 2 and kind 0.
TEST_F(ItemOptions, SplitFormAndItsOwnValue) {
    tables.Item(1001).Style(1).Part(20).Attack(10, 10);
    auto o = Make(1001);
    o->SetOption({10000002, 2000000077, 20000005, 0, 0}, nullptr);
    EXPECT_EQ(o->attack1, 22);
    EXPECT_EQ(o->option200Value, 77);
    EXPECT_EQ(o->extraOptionCount, 0);  // part code 20 of the split form counts no extra options
}

// The first record starts after it ends, and the item comes out expired. The later record with the
// two times in order lifts that state again.
TEST_F(ItemOptions, ExpiredItemIsReportedOnceAndShaded) {
    SetText(2123, "%s has expired");
    tables.Item(1001).Name("Cloak").TimeKind(4);
    auto o = Make(1001, 77);
    const auto bytes = ExtraInfoBytes(1800000000, 1700000000);
    const ItemExtraInfo extra = ItemExtraInfo::FromBytes(bytes.data(), bytes.size());
    o->SetOption({0, 0, 0, 0, 0}, &extra);
    // The same record arrives a second time, and the list below must still hold a single line.
    o->SetOption({0, 0, 0, 0, 0}, &extra);
    ASSERT_EQ(LineTexts(), std::vector<int>{1023});
    EXPECT_EQ(lines[0].scratch, "Cloak has expired");
    EXPECT_EQ(lines[0].colour, 9);
    EXPECT_EQ(o->expired, 1);
    EXPECT_EQ(o->expiredShade, 1);
    EXPECT_EQ(o->timeKind, 1);
    EXPECT_EQ(o->expiryTime, 1700000000);
    // Year and month are the parts checked because they are the same in every time zone for this
    // moment, in the middle of November 2023. The month is counted from 1.
    EXPECT_EQ(o->expiryDate[0], 2023);
    EXPECT_EQ(o->expiryDate[1], 11);
    EXPECT_EQ(o->GetTimeLimit()->endTime, 1700000000);
    // Calls recorded so far are dropped, so a shade found below must come from this draw.
    recorder.calls.clear();
    o->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
    bool shade = false;
    for (const auto& c : recorder.calls)
        shade = shade || (c.kind == 'R' && c.color == kExpiredShadeColour);
    EXPECT_TRUE(shade);
    // A valid range clears it again; a zero time changes nothing.
    const auto fine = ExtraInfoBytes(1600000000, 1750000000);
    const ItemExtraInfo ok = ItemExtraInfo::FromBytes(fine.data(), fine.size());
    o->SetOption({0, 0, 0, 0, 0}, &ok);
    EXPECT_EQ(o->expired, 0);
    // With a start time of 0 the whole pair is ignored, so the end time 500 does not replace the
    // earlier expiry.
    const auto none = ExtraInfoBytes(0, 500);
    const ItemExtraInfo zero = ItemExtraInfo::FromBytes(none.data(), none.size());
    o->SetOption({0, 0, 0, 0, 0}, &zero);
    EXPECT_EQ(o->expiryTime, 1750000000);
}

// The two bonus sums follow the worn, unexpired items: counted once however often the options
// are reported, and gone with the item's expiry.
TEST_F(ItemOptions, BonusSumsAreTakenFromTheWornUnexpiredItems) {
    // The ring needs a time kind, because SetRemainTime has no effect on an item without one and
    // the expiry below would never happen.
    tables.Item(1001).TimeKind(4);
    tables.Item(1002);
    auto ring = Make(1001, 11);
    auto amulet = Make(1002, 12);
    auto bagged = Make(1002, 13);
    Wear(ring.get());
    Wear(amulet.get());
    // The ring brings 5 for kind 16 and 3 for kind 17, and the amulet 2 for kind 16, which makes 7
    // and 3. Counting the repeated report would give 12, and counting the item that is not worn
    // would add 50 to each sum.
    ring->SetOption({0, 160000005, 170000003, 0, 0}, nullptr);
    ring->SetOption({0, 160000005, 170000003, 0, 0}, nullptr);
    amulet->SetOption({0, 0, 0, 160000002, 0}, nullptr);
    bagged->SetOption({0, 160000050, 170000050, 0, 0}, nullptr);
    EXPECT_EQ(OptionBonusSum16, 7);
    EXPECT_EQ(OptionBonusSum17, 3);
    // Expiry takes the ring's share out at once, leaving the amulet's 2, and a new remaining time
    // puts it back without another SetOption.
    ring->SetRemainTime(kExpiredRemainSeconds);
    EXPECT_EQ(OptionBonusSum16, 2);
    EXPECT_EQ(OptionBonusSum17, 0);
    ring->SetRemainTime(600);  // renewed
    EXPECT_EQ(OptionBonusSum16, 7);
}

// SetRemainTime picks the warning stage and the update message acts on it. Stage 1 stays silent at
// 3599 seconds; stage 2 prints the notice, starts buff 99 for 240,000 ms and moves the item to
// stage 3.
TEST_F(ItemOptions, ANearlyExpiredWornItemWarnsOncePerRun) {
    SetText(2155, " runs out soon");
    tables.Item(1001).Name("Hat").TimeKind(5);
    tables.Item(1002).Name("Cap").TimeKind(5);
    auto hat = Make(1001, 21);
    auto cap = Make(1002, 22);
    ASSERT_EQ(hat->timeKind, 2);
    Wear(hat.get());
    Wear(cap.get());
    hat->SetRemainTime(3599);
    EXPECT_EQ(hat->warnStage, 1);
    hat->OnMessage(UiMessageKind::kUpdate, 0, 0);
    EXPECT_TRUE(nameLines.empty());
    hat->SetRemainTime(100);
    cap->SetRemainTime(90);
    EXPECT_EQ(hat->warnStage, 2);
    hat->OnMessage(UiMessageKind::kUpdate, 0, 0);
    cap->OnMessage(UiMessageKind::kUpdate, 0, 0);
    ASSERT_EQ(nameLines.size(), 1u);
    EXPECT_EQ(nameLines[0].text, "Hat runs out soon");
    EXPECT_EQ(nameLines[0].colour, 12);
    EXPECT_EQ(hat->warnStage, 3);
    // The second item stays at stage 2 because the notice was already given for the first. That
    // memory is shared between items, not kept in each one.
    EXPECT_EQ(cap->warnStage, 2);
    EXPECT_EQ(timedBuffs, (std::vector<std::pair<int32_t, uint32_t>>{{99, 240000}}));
}

TEST_F(ItemOptions, TheHourWarningComesFromStageZero) {
    SetText(2154, " has less than an hour");
    tables.Item(1001).Name("Hat").TimeKind(5);
    auto hat = Make(1001, 21);
    Wear(hat.get());
    hat->SetRemainTime(4000);
    EXPECT_EQ(hat->warnStage, 0);
    // Writing the field directly avoids SetRemainTime, which would choose a stage itself. The item
    // is left at stage 0 with under 3600 seconds, the state in which the update prints the hour
    // warning and steps to stage 1.
    hat->remainSeconds = 3000;  // as a later report without its stage
    hat->OnMessage(UiMessageKind::kUpdate, 0, 0);
    ASSERT_EQ(nameLines.size(), 1u);
    EXPECT_EQ(nameLines[0].text, "Hat has less than an hour");
    EXPECT_EQ(hat->warnStage, 1);
}

TEST_F(ItemOptions, ExpiryRemovesTheWarningBuffsAndNoticesOnce) {
    SetText(2156, " has expired");
    tables.Item(1001).Name("Hat").TimeKind(5);
    auto hat = Make(1001, 21);
    Wear(hat.get());
    // The expiry value is reported twice. The two reports leave two removals of buff 99 but one
    // notice, and the remaining time then reads 0 rather than the special value.
    hat->SetRemainTime(kExpiredRemainSeconds);
    hat->SetRemainTime(kExpiredRemainSeconds);
    EXPECT_EQ(buffRemovals, (std::vector<uint64_t>{99, 99}));
    ASSERT_EQ(nameLines.size(), 1u);
    EXPECT_EQ(nameLines[0].text, "Hat has expired");
    EXPECT_EQ(hat->warnStage, 3);
    EXPECT_EQ(hat->expired, 1);
    EXPECT_EQ(hat->GetRemainSeconds(), 0u);
}

TEST_F(ItemOptions, RemainingTimeCountsDownAndStopsAtZero) {
    tables.Item(1001).TimeKind(4);
    tables.Item(1002);
    auto o = Make(1001);
    o->SetRemainTime(10);
    EXPECT_EQ(o->GetRemainSeconds(), 10u);
    // Elapsed time counts in whole seconds: 3.5 seconds take 3 off the 10. After 10.5 seconds in
    // total the result is 0, and it must stay there, since an unsigned subtraction would otherwise
    // wrap to a huge number.
    Advance(3500);
    EXPECT_EQ(o->GetRemainSeconds(), 7u);
    Advance(7000);
    EXPECT_EQ(o->GetRemainSeconds(), 0u);
    Advance(60000);
    EXPECT_EQ(o->GetRemainSeconds(), 0u);
    // Items without a time limit have none.
    auto plain = Make(1002);
    plain->SetRemainTime(10);
    EXPECT_EQ(plain->GetRemainSeconds(), 0u);
    EXPECT_EQ(plain->hasRemain, 0);
}

// With record kind 0 the id can decide the time kind, as the first two rows show. In the rows with
// small ids the record kind is mapped: 4 to 1, 5 to 2, 1 to 3 and 3 to 5. Where neither gives an
// answer the result is -1, no time limit.
TEST_F(ItemOptions, TimeKindFromTheIdAndTheRecord) {
    struct Case {
        uint64_t id;
        uint32_t recordKind;
        int32_t timeKind;
    } cases[] = {{1001000, 0, 1}, {2002000, 0, 2}, {3003000, 0, -1}, {7000, 4, 1},
                 {7001, 5, 2},    {7002, 1, 3},    {7003, 3, 5},     {7004, 9, -1}};
    for (const Case& c : cases) {
        tables.Item(c.id).TimeKind(c.recordKind);
        SCOPED_TRACE(c.id);
        EXPECT_EQ(Make(c.id)->timeKind, c.timeKind);
    }
}

// A record with a prefix kind the tooltip does not know, or negative times, keeps its defaults
// and is logged once per item.
TEST_F(ItemOptions, OutOfRangeExtraRecordsKeepDefaults) {
    tables.Item(1001);
    auto o = Make(1001);
    for (int i = 0; i < 2; ++i) {
        // The start time is negative and the prefix kind is 7. The record is refused as a whole,
        // so its valid end time is not taken over either.
        const auto bytes = ExtraInfoBytes(-5, 1700000000, 0, 0, 7);
        const ItemExtraInfo bad = ItemExtraInfo::FromBytes(bytes.data(), bytes.size());
        o->SetOption({0, 0, 0, 0, 0}, &bad);
    }
    EXPECT_EQ(o->GetTimeLimit()->prefixKind, 0);
    EXPECT_EQ(o->timeKind, -1);
    EXPECT_EQ(o->expiryTime, 0);
    EXPECT_EQ(LogLinesWith("Item extra record out of range. Index = 1001"), 1);
    // A refused record does not block later ones: this one is accepted and its prefix kind is
    // stored.
    const auto fine = ExtraInfoBytes(0, 0, 0, 0, 2);
    const ItemExtraInfo ok = ItemExtraInfo::FromBytes(fine.data(), fine.size());
    o->SetOption({0, 0, 0, 0, 0}, &ok);
    EXPECT_EQ(o->GetTimeLimit()->prefixKind, 2);
    EXPECT_EQ(LogLinesWith("out of range"), 1);
}

// For this id the codes are not decoded but stored whole as amounts. The digit form would split
// 123456789 into kind 12, sub 34 and amount 56789.
TEST_F(ItemOptions, GaugeItemsKeepTheirRawCodes) {
    tables.Item(1008000270);
    auto o = Make(1008000270);
    o->SetOption({123456789, 987654321, 0, 0, 0}, nullptr);
    EXPECT_EQ(o->options[0].amount, 123456789);
    EXPECT_EQ(o->options[1].amount, 987654321);
    EXPECT_EQ(o->options[0].kind, 0);
}

TEST_F(ItemOptions, MarkOverlayFromTheMarkTable) {
    tables.Item(1001);
    Icon("mark.bmp");
    rozu::cTexture* mark = shell.LoadInterfaceTexture("mark.bmp", true);
    // The lookup gets the item id and the full code of slot 0, not the decoded level. It is asked
    // again on each SetOption, so the overlay appears once the code changes from 10000003 to
    // 10000004.
    SlotHudLinks().itemMark = [&](uint64_t id, int32_t code) {
        return id == 1001 && code == 10000004 ? mark : nullptr;
    };
    auto o = Make(1001);
    o->SetOption({10000003, 0, 0, 0, 0}, nullptr);
    EXPECT_EQ(o->markOverlay, nullptr);
    o->SetOption({10000004, 0, 0, 0, 0}, nullptr);
    EXPECT_EQ(o->markOverlay, mark);
}

}  // namespace
}  // namespace slottest
