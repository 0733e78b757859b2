// The blood-battle herald (--blood-battle): brought in by a chat line with the character's
// grade 3, his window's grant followed by today's schedule, the entry's question and the OK's
// countdown.
#include <gtest/gtest.h>

#include <ctime>

#include "Road.h"
#include "devserver/Scenario.h"

using namespace devserver_test;

namespace {

struct Herald : ::testing::Test {
    Harness h{"", 5,
              std::function<void(devserver::ServerOptions&)>(
                  [](devserver::ServerOptions& o) { o.blood_battle = true; })};
    TestClient a{h.server().game_port()};
};

std::tm Local(uint32_t t) {
    const std::time_t v = t;
    std::tm out{};
    localtime_r(&v, &out);
    return out;
}

// He is not in the entry's world; the chat line "blood battle" brings him beside the character
// with the grade his talk needs, and a hit on him (a town NPC's) asks for his talk.
TEST_F(Herald, AChatLineBringsHimBesideTheCharacterWithGradeThree) {
    h.Watch(a);
    ASSERT_NO_FATAL_FAILURE(EnterWorldAsAlpha(h, a));
    a.SendGame(8, Wire().u8(0).fixed("", 21).u8(12).fixed("blood battle", 128).zeros(13).b, 0,
               164);
    Packet grade = Next(h, a, 126);
    EXPECT_EQ(grade.bytes[6], 3);
    Packet npc = Next(h, a, 103);
    ASSERT_EQ(Le32(npc.bytes, 6), 1u);
    EXPECT_EQ(Le16(npc.bytes, 10), 10006);
    EXPECT_EQ(Le16(npc.bytes, 14), 6);
    a.SendGame(71, Wire().u32(10006).u32(1).f32(0).f32(0).f32(0).b);
    EXPECT_EQ(Le32(Next(h, a, 10).bytes, 10), 0u) << "a town NPC is not hurt";
}

TEST_F(Herald, HisWindowGetsTodaysScheduleTheEntryItsQuestionAndTheOkItsCountdown) {
    h.Watch(a);
    ASSERT_NO_FATAL_FAILURE(EnterWorldAsAlpha(h, a));
    // Another NPC's kind 130 is refused; his is granted and followed by the list.
    a.SendGame(144, Wire().u32(132).u32(0).u32(1).zeros(12).b);
    EXPECT_EQ(static_cast<int32_t>(Le32(Next(h, a, 145).bytes, 10)), -6);
    a.SendGame(144, Wire().u32(132).u32(0).u32(6).zeros(12).b);
    EXPECT_EQ(Le32(Next(h, a, 145).bytes, 10), 132u);
    Packet list = Next(h, a, 6322);
    ASSERT_EQ(list.size, 416);
    const std::tm day = Local(Le32(list.bytes, 6 + 412));
    int today = 0, other = 0;
    for (int k = 0; k < 20; ++k) {
        const size_t at = 6 + 12 + 20 * static_cast<size_t>(k);
        const uint32_t start = Le32(list.bytes, at + 12);
        if (start == 0)
            continue;
        const std::tm t = Local(start);
        const bool same = t.tm_year == day.tm_year && t.tm_yday == day.tm_yday;
        (same ? today : other) += 1;
        EXPECT_NE(Le16(list.bytes, at + 2), 0) << "an entry number";
    }
    EXPECT_EQ(today, 2);
    EXPECT_EQ(other, 1);

    a.SendGame(6321, Wire().u32(0).u32(1).u16(0).u16(2).zeros(400).b);
    Packet question = Next(h, a, 6329);
    EXPECT_EQ(Le32(question.bytes, 10), 1u) << "shown";
    a.SendGame(6330, Wire().u32(1).u32(1).b);
    Packet countdown = Next(h, a, 6331);
    EXPECT_EQ(Le32(countdown.bytes, 6), 1u);
    EXPECT_EQ(Le32(countdown.bytes, 10), 90u);
    // The battle opens: gates 0 and 2 open, the others close; the first phase's banner, then a
    // text of the band naming the character.
    Packet gates = Next(h, a, 6323);
    ASSERT_EQ(gates.size, 10);
    const uint16_t states[5] = {1, 0, 1, 0, 0};
    for (int g = 0; g < 5; ++g)
        EXPECT_EQ(Le16(gates.bytes, 6 + 2 * g), states[g]) << "gate " << g;
    Packet banner = Next(h, a, 6320);
    ASSERT_EQ(banner.size, 72);
    EXPECT_EQ(Le16(banner.bytes, 6), 2);
    EXPECT_EQ(Le32(banner.bytes, 10), 1u);
    Packet text = Next(h, a, 6320);
    ASSERT_EQ(text.size, 72);
    EXPECT_EQ(Le16(text.bytes, 6), 1);
    EXPECT_EQ(Le32(text.bytes, 10), 4900u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.bytes.data() + 14)), "Alpha");
    bool entry = false;
    for (const std::string& line : h.log())
        entry = entry || line.find("blood battle : entry 2 (6321)") != std::string::npos;
    EXPECT_TRUE(entry);
}

}  // namespace
