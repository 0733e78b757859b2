// The debuff strip: the server's debuff packets reach the characters they name and the strip
// shows the local player's kinds right to left; counts and kinds out of range are refused; the
// zone report goes out when the sub-state changes.
#include <gtest/gtest.h>

#include "AroundWorld.h"
#include "character/CPinoDeburp.h"
#include "ui/InterWindow.h"

using namespace chartest;

namespace {

// The expected icon positions below are counted from this width.
constexpr int kWidth = 1024;

// Builds one debuff record: object id at byte 4, kind at 8, timer words at 28 and 32, value at 52.
// A value of 0 ends the debuff, and the activity word follows it as 0 or 1.
std::vector<uint8_t> Record(int32_t objectId, int16_t kind, int16_t value, int32_t word28 = 0,
                            int32_t word32 = 0) {
    std::vector<uint8_t> r(kDebuffRecordSize, 0);
    std::memcpy(r.data() + 4, &objectId, 4);
    std::memcpy(r.data() + 8, &kind, 2);
    const int32_t active = value ? 1 : 0;
    std::memcpy(r.data() + 28, &active, 4);  // the timer's activity word
    // A nonzero word28 replaces the activity word. Passing 0 keeps the derived one, so this
    // argument cannot switch a record with a value off.
    if (word28)
        std::memcpy(r.data() + 28, &word28, 4);
    std::memcpy(r.data() + 32, &word32, 4);
    std::memcpy(r.data() + 52, &value, 2);
    return r;
}

// Puts the six-byte header before the payload: id, opcode and payload length, two bytes each. The
// length is cut to 16 bits, so payloads must stay below 65536 bytes.
std::vector<uint8_t> Packet(uint16_t id, uint16_t opcode, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> p(6);
    const uint16_t size = static_cast<uint16_t>(payload.size());
    std::memcpy(p.data(), &id, 2);
    std::memcpy(p.data() + 2, &opcode, 2);
    std::memcpy(p.data() + 4, &size, 2);
    p.insert(p.end(), payload.begin(), payload.end());
    return p;
}

// Writes a four-byte count, then each record behind two zero bytes. The count is taken as given
// and not from the records, so a test can send one that does not match.
std::vector<uint8_t> List(int32_t count, const std::vector<std::vector<uint8_t>>& records) {
    std::vector<uint8_t> p(4);
    std::memcpy(p.data(), &count, 4);
    for (const auto& r : records) {
        p.push_back(0);
        p.push_back(0);
        p.insert(p.end(), r.begin(), r.end());
    }
    return p;
}

// Object 5 is the local player and object 6 another character. The strip is made last and deleted
// first, and the links are put back to their defaults because they are global.
struct StripWorld : AroundWorld {
    Pinokio* me = nullptr;
    Pinokio* other = nullptr;
    CPinoDeburp* strip = nullptr;

    void SetUp() override {
        AroundWorld::SetUp();
        StripLinks& s = TheStripLinks();
        s.screenWidth = [] { return kWidth; };
        // Text 2322 carries a number pattern for the percent tooltips. Any other number comes back
        // as "t" plus itself, so a tooltip shows which text it asked for.
        s.text = [](int n) { return n == 2322 ? std::string("hp -%d%") : "t" + std::to_string(n); };
        me = MakeLocal(5);
        other = MakeOther(6);
        strip = new CPinoDeburp(nullptr);
    }
    void TearDown() override {
        delete strip;
        delete other;
        delete me;
        TheStripLinks() = StripLinks{};
        AroundWorld::TearDown();
    }
    // The header id matters for skill end and reset, which name their character by it. Debuff
    // records carry the object id themselves, so those packets are sent with id 0.
    void Send(uint16_t id, uint16_t opcode, const std::vector<uint8_t>& payload) {
        const std::vector<uint8_t> p = Packet(id, opcode, payload);
        strip->OnPacket(p.data(), static_cast<int>(p.size()));
    }
    // Walks the kinds in ascending order, so the positions come out by kind and not by place on
    // the screen.
    std::vector<int> ShownX() {
        std::vector<int> xs;
        for (int k = 0; k < kStripKinds; ++k)
            if (strip->Icon(k)->visible)
                xs.push_back(strip->Icon(k)->x);
        return xs;
    }
};

TEST_F(StripWorld, OwnDebuffsShowRightToLeftAndOthersOnlyOverTheirHeads) {
    for (int16_t kind : {2, 7, 20})
        Send(0, StripOpcode::kDebuff, Record(5, kind, 1));
    // With a width of 1024 the icons stand at 814, 776 and 738: the first is 210 from the right
    // edge and each further one 38 more to the left.
    EXPECT_EQ(ShownX(), (std::vector<int>{kWidth - 210, kWidth - 248, kWidth - 286}));
    EXPECT_EQ(strip->DebuffActive(7), 1);
    ASSERT_EQ(me->m_debuffIcons.size(), 3u);
    EXPECT_EQ(me->m_debuffIcons.front().index, 20);  // newest first

    // A record for object 6 goes into that character's own list and leaves the strip as it was.
    Send(0, StripOpcode::kDebuff, Record(6, 3, 1));
    EXPECT_EQ(ShownX().size(), 3u);
    EXPECT_FALSE(strip->Icon(3)->visible);
    ASSERT_EQ(other->m_debuffIcons.size(), 1u);

    // Ending kind 7 moves kind 20 into its place.
    Send(0, StripOpcode::kDebuff, Record(5, 7, 0));
    // Kind 20 moves from 738 to 776, so the row has no gap.
    EXPECT_EQ(ShownX(), (std::vector<int>{kWidth - 210, kWidth - 248}));
    EXPECT_EQ(me->m_debuffIcons.size(), 2u);
}

TEST_F(StripWorld, PercentTooltipsAndValueLimits) {
    // Before any packet the tooltip shows 50; the value of a received record then replaces it.
    EXPECT_EQ(strip->ToolTip(6), "hp -50%");
    Send(0, StripOpcode::kDebuff, Record(5, 6, 35));
    EXPECT_EQ(strip->ToolTip(6), "hp -35%");
    // Reports 1 and not 35: this is a flag, while the value only shows in the tooltip.
    EXPECT_EQ(strip->DebuffActive(6), 1);
    // Here the activity word holds 20 and the value is 1; the tooltip then asks for text 2615.
    Send(0, StripOpcode::kDebuff, Record(5, 13, 1, 20));
    EXPECT_EQ(strip->ToolTip(13), "t2615");
}

TEST_F(StripWorld, ListsCountsKindsAndShortPacketsAreChecked) {
    struct Case {
        const char* what;
        std::vector<uint8_t> payload;
        size_t ownIcons;
    };
    // Claims three records but holds two whole ones. The expected 0 icons mean the count is
    // checked before any record is applied.
    const std::vector<uint8_t> tooMany = List(3, {Record(5, 1, 1), Record(5, 2, 1)});
    // One byte short of a whole record, so kind 4 must not show.
    std::vector<uint8_t> cut = Record(5, 4, 1);
    cut.pop_back();
    const Case cases[] = {
        {"count 0", List(0, {}), 0},
        {"count past the payload", tooMany, 0},
        {"negative count", List(-1, {Record(5, 1, 1)}), 0},
        {"two records", List(2, {Record(5, 1, 1), Record(5, 2, 1)}), 2},
    };
    for (const Case& c : cases) {
        // Clears the icons of the case before, so each count stands alone. The case with two
        // records has to stay last, because the checks after the loop build on it.
        me->ResetDebuffState();
        Send(0, StripOpcode::kDebuffList, c.payload);
        EXPECT_EQ(me->m_debuffIcons.size(), c.ownIcons) << c.what;
    }
    // The last record of a list also reaches the strip.
    EXPECT_TRUE(strip->Icon(2)->visible);
    Send(0, StripOpcode::kDebuff, cut);
    EXPECT_FALSE(strip->Icon(4)->visible);
    // A negative kind indexes nothing.
    Send(0, StripOpcode::kDebuff, Record(5, -3, 1));
    Send(0, StripOpcode::kDebuffList, List(1, {Record(5, -30000, 1)}));
    // Still the two icons of the last list; the records with negative kinds added none.
    EXPECT_EQ(me->m_debuffIcons.size(), 2u);
}

TEST_F(StripWorld, SkillEndResetAndHold) {
    Send(0, StripOpcode::kDebuff, Record(6, 10, 1));
    ASSERT_TRUE(other->m_debuffTimers[10].Active());
    // The payload is a four-byte number, here 15. Sent for object 6, it ends the debuff of kind
    // 10, timer and icon both.
    std::vector<uint8_t> fifteen(4, 0);
    fifteen[0] = 15;
    Send(6, StripOpcode::kSkillEnd, fifteen);
    EXPECT_FALSE(other->m_debuffTimers[10].Active());
    EXPECT_TRUE(other->m_debuffIcons.empty());

    // For kinds 8 and 24 the word at byte 28 is read as a float, the hold time, here 2.0. A record
    // with value 0 stops the hold again.
    for (int16_t kind : {8, 24}) {
        std::vector<uint8_t> r = Record(5, kind, 1);
        const float hold = 2.0f;
        std::memcpy(r.data() + 28, &hold, 4);
        Send(0, StripOpcode::kDebuff, r);
        EXPECT_TRUE(me->m_debuffHold.IsRunning()) << kind;
        Send(0, StripOpcode::kDebuff, Record(5, kind, 0));
        EXPECT_FALSE(me->m_debuffHold.IsRunning()) << kind;
    }

    Send(0, StripOpcode::kDebuff, Record(5, 1, 1));
    Send(0, StripOpcode::kDebuff, Record(6, 1, 1));
    // A reset clears only the character named in the header. The strip keeps its icon until the
    // reset for object 5, the local player, arrives.
    Send(6, StripOpcode::kReset, {});
    EXPECT_TRUE(other->m_debuffIcons.empty());
    EXPECT_TRUE(strip->Icon(1)->visible);
    Send(5, StripOpcode::kReset, {});
    EXPECT_TRUE(me->m_debuffIcons.empty());
    EXPECT_FALSE(strip->Icon(1)->visible);
    EXPECT_EQ(strip->DebuffActive(1), 0);
}

TEST_F(StripWorld, ZoneReportOnEverySubStateChange) {
    me->SetPosition({10, 2, 30});
    struct Step {
        uint32_t flags;
        int reports;  // reports sent so far
        int32_t sub;
    };
    // The rows run in order on one strip, so the report counts add up and each row depends on the
    // state left by the one before. The sub-state is bits 0x40 and 0x80 moved down by six: 0xC0
    // gives 3 and 0x80 gives 2.
    const Step steps[] = {
        {0x20, 0, -1},         // without 0x10 nothing happens
        {0x10 | 0x20, 1, 0},   // in the zone, neither bit: sub-state 0
        {0x10 | 0x20, 1, 0},   // the same again: no report
        {0x10 | 0x20 | 0x40, 2, 1},
        {0x10 | 0x20 | 0xC0, 3, 3},
        {0x10 | 0x20 | 0x80, 4, 2},
        {0x10, 4, -1},         // leaving the zone forgets the state
    };
    for (const Step& s : steps) {
        strip->ReportZoneState(s.flags);
        const auto sent = SentWithOpcode(kZoneReportOpcode);
        EXPECT_EQ(static_cast<int>(sent.size()), s.reports) << std::hex << s.flags;
        EXPECT_EQ(strip->ZoneSubState(), s.sub) << std::hex << s.flags;
    }
    const auto last = SentWithOpcode(kZoneReportOpcode).back();
    ASSERT_EQ(last.size(), static_cast<size_t>(kZoneReportSize));
    // Byte 4 holds the length word and byte 22 the sub-state, which is 2 from the row with 0x80.
    EXPECT_EQ(At<uint16_t>(last, 4), 20);
    EXPECT_EQ(At<uint16_t>(last, 22), 2);
    // While the debuff kind of the sub-state's number is active, no report goes out.
    Send(0, StripOpcode::kDebuff, Record(5, 1, 1));
    // The state was forgotten on leaving, so sub-state 0 is reported again as the fifth report.
    // The step to 1 is held back by the active kind 1, yet the strip still takes on the new
    // sub-state.
    strip->ReportZoneState(0x10 | 0x20);
    strip->ReportZoneState(0x10 | 0x20 | 0x40);
    EXPECT_EQ(SentWithOpcode(kZoneReportOpcode).size(), 5u);
    EXPECT_EQ(strip->ZoneSubState(), 1);
}

}  // namespace
