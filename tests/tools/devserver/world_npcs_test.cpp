// The surroundings the server gives a character that enters the world: NPCs, drops, NPC moves
// the ready notice and the player count it answers.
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
    for (uint16_t opcode : {214, 100, 160, 105, 106, 107, 108, 126, 6})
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
    Packet players = h.Game(a);
    EXPECT_EQ(players.opcode, 5634);
    EXPECT_EQ(players.size, 4);
    EXPECT_EQ(Le32(players.bytes, 6), 1u) << "the one player in the world";
    EXPECT_EQ(h.Game(a).opcode, 113) << "the bag once the interface exists";
    EXPECT_EQ(h.Game(a).opcode, 8496);
    EXPECT_EQ(h.Game(a).opcode, 160) << "the inventory's equipment lists";
    EXPECT_EQ(h.Game(a).opcode, 129) << "its quest items";
    EXPECT_EQ(h.Game(a).opcode, 124) << "its money and weight";
    EXPECT_EQ(h.Game(a).opcode, 249) << "the benefit state";
    EXPECT_EQ(h.Game(a).opcode, 4234) << "the skill buff";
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

int GameCloses(const Harness& h) {
    int n = 0;
    for (const std::string& line : h.log())
        n += line.find("[game#") != std::string::npos && line.find("closed:") != std::string::npos;
    return n;
}

// A client that vanishes with a reset while in the world: the server's leave (NPCs gone, the
// others told) writes to a dead socket; the connection closes once and the server carries on.
TEST(DevServerNpcs, AClientResetInTheWorldClosesOnce) {
    Harness h("", 3);
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NE(EnterGameServer(h, a, "TEST"), 0);
    a.SendGame(20, CreatePayload("Alpha"));
    h.Game(a);
    a.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    for (uint16_t opcode : {214, 100, 160, 105, 106, 107, 108, 126, 6, 103, 114})
        ASSERT_EQ(h.Game(a).opcode, opcode);
    h.Unwatch(a);
    a.Abort();
    h.Pump([&] { return GameCloses(h) > 0; }, 2000);
    h.Pump([] { return false; }, 20);
    EXPECT_EQ(GameCloses(h), 1);

    // Still serving: another client logs in.
    TestClient b(h.server().game_port());
    h.Watch(b);
    EXPECT_NE(EnterGameServer(h, b, "TEST"), 0);
}

}  // namespace
