// The blood-battle herald (--blood-battle): placed after the other NPCs, the character's grade
// 3, the server list's type 3, his window's grant followed by today's schedule, the entry's
// question and the OK's countdown.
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

TEST_F(Herald, StandsAfterTheOtherNpcsAndTheCharacterHasGradeThree) {
    h.Watch(a);
    ASSERT_NE(EnterGameServer(h, a, "TEST"), 0);
    a.SendGame(20, CreatePayload("Alpha"));
    h.Game(a);
    a.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    Packet full = Next(h, a, 160);
    ASSERT_GT(full.bytes.size(), 14u + 42);
    EXPECT_EQ(full.bytes[14 + 42], 3) << "the herald talks from grade 3 on";
    Packet npcs = Next(h, a, 103);
    ASSERT_EQ(Le32(npcs.bytes, 6), 6u);
    const size_t herald = 10 + 5 * 70;
    EXPECT_EQ(Le16(npcs.bytes, herald), 10006);
    EXPECT_EQ(Le16(npcs.bytes, herald + 4), 6);
    const float x = LeF32(npcs.bytes, herald + 2 + 16), z = LeF32(npcs.bytes, herald + 2 + 24);
    EXPECT_LT(x * x + z * z, 20.0f * 20.0f) << "a click reaches him without a long walk";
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
    bool entry = false;
    for (const std::string& line : h.log())
        entry = entry || line.find("blood battle : entry 2 (6321)") != std::string::npos;
    EXPECT_TRUE(entry);
}

}  // namespace
