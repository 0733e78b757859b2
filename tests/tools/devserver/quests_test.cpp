// The demo quests: the lists once the client is ready, and the quest request's answers.
#include <gtest/gtest.h>

#include "Road.h"

using namespace devserver_test;

namespace {

TEST(DevServerQuests, TheListsComeWithTheReadyClientAndEachActionIsAnswered) {
    Harness h;
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NE(EnterGameServer(h, a, "TEST"), 0);
    a.SendGame(20, CreatePayload("Alpha"));
    h.Game(a);
    a.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    ASSERT_EQ(h.Game(a).opcode, 214);
    a.SendGame(224, {});
    Packet current = Next(h, a, 133);
    ASSERT_GE(current.bytes.size(), 6u + 12u);
    EXPECT_EQ(Le32(current.bytes, 6), 1u);
    EXPECT_EQ(Le16(current.bytes, 10), 1);  // quest 1
    EXPECT_EQ(Le16(current.bytes, 12), 1);  // at step 1
    EXPECT_EQ(Le32(current.bytes, 14), 0u);
    Packet finished = Next(h, a, 139);
    EXPECT_EQ(Le32(finished.bytes, 6), 1u);
    EXPECT_EQ(Le16(finished.bytes, 10), 2);

    // Quest 3: opened (its offer at step 0), accepted (step 1), completed once.
    struct Case {
        int action, result, step;
    } cases[] = {{1, 111, 0}, {2, 21, 1}, {1, 111, 1}, {3, 31, 1}, {4, 41, 0}, {5, 1111, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        a.SendGame(131, Wire().u16(3).u16(static_cast<uint16_t>(c.action)).u16(0).b);
        Packet answer = Next(h, a, 132);
        EXPECT_EQ(Le16(answer.bytes, 6), 3);
        EXPECT_EQ(Le16(answer.bytes, 8), c.result);
        EXPECT_EQ(Le16(answer.bytes, 10), c.step);
    }
    // A finished quest's completion is not answered again.
    a.SendGame(131, Wire().u16(3).u16(5).u16(2).b);
    a.SendGame(131, Wire().u16(3).u16(1).u16(2).b);  // a request the server does answer
    Packet after = Next(h, a, 132);
    EXPECT_EQ(Le16(after.bytes, 8), 111);
    EXPECT_TRUE(Logged(h, "quest 131 quest 3 action 5 step 2 -> 132 result 0"));
}

}  // namespace
