// The surroundings the server gives a character that enters the world: NPCs, drops, NPC moves
// and the ready notice.
#include <gtest/gtest.h>

#include "Road.h"

using namespace devserver_test;

namespace {

TEST(DevServerNpcs, NpcsAndDropsFollowTheEntryThenMovesEveryThreeSeconds) {
    Harness h("", 3);
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NE(EnterGameServer(h, a, "TEST"), 0);
    a.SendGame(20, CreatePayload("Alpha"));
    h.Game(a);
    a.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    for (uint16_t opcode : {214, 100, 6})
        ASSERT_EQ(h.Game(a).opcode, opcode);
    Packet npcs = h.Game(a);
    ASSERT_EQ(npcs.opcode, 103);
    ASSERT_EQ(Le32(npcs.bytes, 6), 3u);
    ASSERT_EQ(npcs.size, 4 + 3 * 70);
    for (int i = 0; i < 3; ++i) {
        const size_t at = 10 + static_cast<size_t>(i) * 70;
        EXPECT_EQ(Le16(npcs.bytes, at), 10001 + i);
        EXPECT_EQ(npcs.bytes[at + 2 + 4], 1);  // status
        const float x = LeF32(npcs.bytes, at + 2 + 16), z = LeF32(npcs.bytes, at + 2 + 24);
        EXPECT_LT(x * x + z * z, 60.0f * 60.0f);  // the spawn is (0, 20, 0)
    }
    Packet drops = h.Game(a);
    ASSERT_EQ(drops.opcode, 114);
    EXPECT_EQ(Le32(drops.bytes, 6), 2u);
    EXPECT_EQ(drops.size, 4 + 2 * 96);
    EXPECT_TRUE(h.Quiet(a));
    h.Advance(3000);
    Packet move = h.Game(a);
    EXPECT_EQ(move.opcode, 116);
    EXPECT_EQ(move.id, 10001);
    EXPECT_EQ(move.size, 28);

    a.SendGame(224, {});
    EXPECT_TRUE(h.Quiet(a));
    int ready = 0, ignored = 0;
    for (const std::string& line : h.log()) {
        ready += line.find("client ready on the map") != std::string::npos;
        ignored += line.find("ignored") != std::string::npos;
    }
    EXPECT_EQ(ready, 1);
    EXPECT_EQ(ignored, 0);

    a.SendGame(3, {});  // back to login: the NPCs go
    Packet gone = h.Game(a);
    EXPECT_EQ(gone.opcode, 104);
    EXPECT_EQ(Le32(gone.bytes, 6), 3u);
}

// A client that vanishes in the world is closed once and sent nothing more: the NPCs' leave the
// server sent it failed, and that failure left the world and sent the leave again, endlessly.
TEST(DevServerNpcs, AClientResetInTheWorldIsClosedOnce) {
    Harness h("", 3);
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NE(EnterGameServer(h, a, "TEST"), 0);
    a.SendGame(20, CreatePayload("Alpha"));
    h.Game(a);
    a.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    for (uint16_t opcode : {214, 100, 6, 103, 114})
        ASSERT_EQ(h.Game(a).opcode, opcode);
    h.Unwatch(a);
    a.Reset();
    const size_t before = h.log().size();  // the login connection's close is behind us
    int closes = 0, leaves = 0;
    h.Pump([&] {
        closes = leaves = 0;
        for (size_t i = before; i < h.log().size(); ++i) {
            closes += h.log()[i].find("closed:") != std::string::npos;
            leaves += h.log()[i].find("(104)") != std::string::npos;
        }
        return closes > 0;
    });
    h.Pump([] { return false; }, 20);
    closes = 0;
    for (size_t i = before; i < h.log().size(); ++i)
        closes += h.log()[i].find("closed:") != std::string::npos;
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(leaves, 0) << "nothing is sent to a closed connection";
}

}  // namespace
