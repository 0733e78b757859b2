// The development server's answers to the HUD's requests: the PK mode, the look at another
// player's equipment, the restart back to character select and the escape, by the frame's
// length whatever the size field says; the requests it only logs.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "Road.h"
#include "devserver/Options.h"
#include "devserver/Scenario.h"
#include "devserver/Walker.h"

using namespace devserver_test;

namespace {

// A step time of 600,000 ms is ten minutes, so the walker should stay where it is while a test
// asks for its equipment.
void WithWalker(devserver::ServerOptions& o) {
    o.walker = true;
    o.walker_step_ms = 600000;
}

// Logs in, creates a character, takes one packet as the answer to that, picks slot 0 and waits for
// 6. The steps run on even when the login gave id 0, so callers assert that the id is not 0.
uint16_t EnterWorld(Harness& h, TestClient& a) {
    const uint16_t id = EnterGameServer(h, a, "TEST");
    a.SendGame(20, CreatePayload("Alpha"));
    h.Game(a);
    a.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    Next(h, a, 6);
    return id;
}

TEST(DevServerHud, PkModeAndLookAroundAreAnswered) {
    Harness h("", 0, std::function<void(devserver::ServerOptions&)>(&WithWalker));
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NE(EnterWorld(h, a), 0);
    a.SendGame(4117, Wire().u16(2).b);
    Packet pk = Next(h, a, 4118);
    // Offsets count from the start of the frame, whose header is 6 bytes; the two-byte mode
    // follows and comes back as it was sent.
    ASSERT_EQ(pk.bytes.size(), 8u);
    EXPECT_EQ(pk.bytes[6], 2);
    // 110 bytes under a size field of 2,648.
    a.SendGame(6418, Wire().u32(0).u32(devserver::kWalkerId).zeros(96).b, 0, 2648);
    Packet walker = Next(h, a, 6419);
    // The header, 8 bytes for the result and the player's id, then 15 records of 88 bytes make
    // 1,334. Record n starts at 14 + 88 * n; the third one here is empty.
    ASSERT_EQ(walker.bytes.size(), 6u + 8 + 15 * 88);
    EXPECT_EQ(Le32(walker.bytes, 6), 1u);
    EXPECT_EQ(Le32(walker.bytes, 10), devserver::kWalkerId);
    EXPECT_EQ(Le32(walker.bytes, 14), 1001u);
    EXPECT_EQ(Le32(walker.bytes, 14 + 88), 1002u);
    EXPECT_EQ(Le32(walker.bytes, 14 + 2 * 88), 0u);
    // Id 77 belongs to nobody: an answer still comes, with result 0 and an empty first record.
    a.SendGame(6418, Wire().u32(0).u32(77).zeros(96).b, 0, 2648);
    Packet nobody = Next(h, a, 6419);
    EXPECT_EQ(Le32(nobody.bytes, 6), 0u);
    EXPECT_EQ(Le32(nobody.bytes, 14), 0u);
    EXPECT_TRUE(Logged(h, "look around 2999 (size field 2648, 110 bytes): the walker"));
}

TEST(DevServerHud, TheEscapeAnswersItsActionAndMovesTheCharacterWhenTheTimeIsOver) {
    Harness h("");
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NE(EnterWorld(h, a), 0);
    // Action 2 goes last, as the warp (121) is awaited after the loop. Bytes 6 and 7 of the answer
    // both repeat the action.
    for (uint8_t action : {1, 3, 2}) {
        a.SendGame(189, Wire().u8(action).u32(0).b);
        Packet r = Next(h, a, 190);
        ASSERT_EQ(r.bytes.size(), 12u);
        EXPECT_EQ(r.bytes[6], action);
        EXPECT_EQ(r.bytes[7], action);
    }
    Packet warp = Next(h, a, 121);
    ASSERT_EQ(warp.bytes.size(), 26u);
    EXPECT_FLOAT_EQ(LeF32(warp.bytes, 10), 20.0f);
    EXPECT_EQ(Le32(warp.bytes, 18), 101u);
}

TEST(DevServerHud, TheRestartLeavesTheWorldForCharacterSelect) {
    Harness h("");
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NE(EnterWorld(h, a), 0);
    a.SendGame(86, {});
    Packet back = Next(h, a, 87);
    EXPECT_EQ(back.bytes.size(), 6u);
    EXPECT_TRUE(Logged(h, "restart: back to character select"));
}

TEST(DevServerHud, LoggedRequestsAndShortOnesAreReadByTheirFrame) {
    Harness h("");
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NE(EnterWorld(h, a), 0);
    // The log's 7 bytes are the header and one byte of payload, so the length came from the frame.
    // The party invitation below works the same way: 6 + 32 = 38 bytes under a size field of 6.
    a.SendGame(36, Wire().u8(19).b, 0, 0);  // one byte under a size field of 0
    a.SendGame(48, Wire().u16(1).u16(9).u16(42).zeros(26).b, 0, 6);
    a.SendGame(22, Wire().zeros(14).b);
    a.SendGame(5924, Wire().u32(1).b);
    a.SendGame(189, Wire().u8(1).b);  // short: no answer
    // An empty request goes last. Once its line is logged, the requests sent before it on the same
    // connection have been read, so the other lines are checked without pumping.
    a.SendGame(4117, {});
    EXPECT_TRUE(h.Pump([&] { return Logged(h, "ignored: short pk mode request"); }));
    EXPECT_TRUE(Logged(h, "emote 19 (size field 0, 7 bytes)"));
    EXPECT_TRUE(Logged(h, "party invitation 1: party 9 target 42 (38 bytes)"));
    EXPECT_TRUE(Logged(h, "game options 0000"));
    EXPECT_TRUE(Logged(h, "premium rebirth 1"));
    EXPECT_TRUE(Logged(h, "ignored: short escape request"));
}

// The escape and play-time blocks of docs/devserver.md are scripts the server accepts.
TEST(DevServerHud, TheDocumentsEscapeBlocksParse) {
    // The text under this heading is parsed but not played, so the test covers the syntax and the
    // number of blocks, not what the blocks send.
    const std::string script = DocumentScenario("### Scenarios for the escape dialog");
    devserver::Scenario scenario;
    std::string error;
    ASSERT_TRUE(scenario.ParseText(script, &error)) << error;
    EXPECT_EQ(scenario.blocks.size(), 4u);
}

}  // namespace
