// The arena war at the development server (--arena): the arena keeper after the other NPCs, his
// entry choice, and the arena's answers from the entry to the end on map 25900.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Road.h"
#include "devserver/Options.h"

using namespace devserver_test;

namespace {

struct ArenaDemo : ::testing::Test {
    explicit ArenaDemo(bool arena = true, int32_t map = 0) : arena_(arena), map_(map) {}
    bool arena_;
    int32_t map_;
    Harness h{"", 5,
              std::function<void(devserver::ServerOptions&)>([this](devserver::ServerOptions& o) {
                  o.arena = arena_;
                  o.merchant = true;
                  if (map_ != 0)
                      o.start_map = map_;
              })};
    TestClient a{h.server().game_port()};
    Packet npcs;
    void SetUp() override {
        h.Watch(a);
        ASSERT_NE(EnterGameServer(h, a, "TEST"), 0);
        a.SendGame(20, CreatePayload("Alpha"));
        h.Game(a);
        a.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
        npcs = Next(h, a, 103);
        while (!h.Quiet(a) || a.NextGame())
            while (a.NextGame()) {
            }
    }
    void Ask(uint32_t action, uint32_t value) {
        a.SendGame(289, Wire().u32(action).u32(0).u32(value).b);
    }
    // The next arena answer: kind, result, value.
    struct Arena {
        uint32_t kind;
        int32_t result;
        uint32_t value;
        Packet p;
    };
    Arena Next290() {
        Packet p = Next(h, a, 290);
        return {Le32(p.bytes, 6), static_cast<int32_t>(Le32(p.bytes, 10)), Le32(p.bytes, 14), p};
    }
    Arena Step(uint64_t ms = 1600) {
        h.Advance(ms);
        return Next290();
    }
};

TEST_F(ArenaDemo, TheKeeperComesLastAndTheArenaRunsFromEntryToEnd) {
    // The five demo NPCs, the merchant, then the keeper (kind 5), whose choice 168 is granted.
    ASSERT_EQ(Le32(npcs.bytes, 6), 7u);
    EXPECT_EQ(Le16(npcs.bytes, 10 + 5 * 70 + 4), 3);
    EXPECT_EQ(Le16(npcs.bytes, 10 + 6 * 70), 10007);
    EXPECT_EQ(Le16(npcs.bytes, 10 + 6 * 70 + 4), 5);
    a.SendGame(144, Wire().u32(170).u32(0).u32(5).zeros(12).b);
    EXPECT_EQ(static_cast<int32_t>(Le32(Next(h, a, 145).bytes, 10)), 170);

    Ask(10, 25900);
    Arena entry = Next290();
    EXPECT_EQ(entry.kind, 10u);
    EXPECT_EQ(entry.result, 1);
    Ask(11, 25900);
    EXPECT_EQ(Next290().kind, 11u);
    Arena offer = Step();
    EXPECT_EQ(offer.kind, 20u);
    EXPECT_EQ(offer.value, 7u);
    h.Advance(5000);
    h.Quiet(a);
    EXPECT_FALSE(Logged(h, "arena: champion")) << "the offer waits for its answer";
    Ask(21, 7);
    Arena taken = Next290();
    EXPECT_EQ(taken.kind, 22u);
    EXPECT_EQ(taken.result, 1);
    Packet warp = h.Game(a);
    EXPECT_EQ(warp.opcode, 121);
    EXPECT_EQ(Le32(warp.bytes, 6 + 12), 25900u);
    Arena announced = Step();
    EXPECT_EQ(announced.kind, 30u);
    EXPECT_EQ(announced.result, 3);
    EXPECT_EQ(announced.value, 15522u);
    Arena countdown = Step();
    EXPECT_EQ(countdown.kind, 40u);
    EXPECT_EQ(countdown.value, 60u);
    Arena members = Step();
    EXPECT_EQ(members.kind, 71u);
    ASSERT_EQ(members.value, 4u + 3 * 40);
    ASSERT_EQ(members.p.bytes.size(), 6u + 12 + 4 + 3 * 40);
    EXPECT_EQ(Le32(members.p.bytes, 18), 3u);
    EXPECT_EQ(members.p.bytes[22], 1);
    EXPECT_EQ(members.p.bytes[22 + 80], 2);
    // The end waits out the champion's picture (15 s to 20 s after the announcement).
    h.Advance(15000);
    h.Quiet(a);
    EXPECT_FALSE(Logged(h, "arena: the end"));
    Arena end = Step(8000);
    EXPECT_EQ(end.kind, 50u);
    EXPECT_EQ(end.result, 4);
    Ask(80, 0);
    EXPECT_TRUE(h.Pump([&] { return Logged(h, "arena: left"); }));
}

// Taken on map 4001, the offer first resets the force war's second stage there (its state map
// closes), then the character goes.
struct ArenaFromWarTwo : ArenaDemo {
    ArenaFromWarTwo() : ArenaDemo(true, 4001) {}
};

TEST_F(ArenaFromWarTwo, TheSecondStageIsResetBeforeTheWarp) {
    Ask(21, 7);
    EXPECT_EQ(Next290().kind, 22u);
    Packet reset = h.Game(a);
    ASSERT_EQ(reset.opcode, 8723);
    EXPECT_EQ(Le16(reset.bytes, 6), 2) << "sub-command 2";
    EXPECT_EQ(Le16(reset.bytes, 8), 2) << "war type 2";
    EXPECT_EQ(Le32(reset.bytes, 6 + 12), 14u) << "code 14: the reset";
    EXPECT_EQ(Le32(reset.bytes, 6 + 16), 0u) << "without a line";
    Packet warp = h.Game(a);
    EXPECT_EQ(warp.opcode, 121);
    EXPECT_EQ(Le32(warp.bytes, 6 + 12), 25900u);
}

TEST_F(ArenaDemo, ANoIsTurnedDownAndAShortRequestChangesNothing) {
    a.SendGame(289, Wire().u32(10).b);
    EXPECT_TRUE(h.Quiet(a));
    EXPECT_TRUE(Logged(h, "arena: short request"));
    Ask(22, 7);
    Arena no = Next290();
    EXPECT_EQ(no.kind, 22u);
    EXPECT_EQ(no.result, -1);
    h.Advance(30000);
    h.Quiet(a);
    EXPECT_FALSE(Logged(h, "arena: offer 7"));
}

// The chat line "arena" brings the keeper beside the character on any map (the war road has no
// world NPCs); a hit on him is answered with damage 0, so the client asks for his talk.
TEST_F(ArenaDemo, TheChatLineBringsTheKeeperWhoseHitAsksForTheTalk) {
    a.SendGame(8, Wire().u8(0).fixed("", 21).u8(5).fixed("arena", 128).zeros(13).b, 0, 164);
    Packet in = Next(h, a, 103);
    ASSERT_EQ(Le32(in.bytes, 6), 1u);
    EXPECT_EQ(Le16(in.bytes, 10), 10960);
    EXPECT_EQ(Le16(in.bytes, 10 + 4), 5);
    a.SendGame(71, Wire().u32(10960).u32(0).zeros(12).b);
    Packet hit = Next(h, a, 10);
    EXPECT_EQ(Le16(hit.bytes, 6), 10960);
    EXPECT_EQ(Le32(hit.bytes, 10), 0u) << "no damage";
}

struct NoArena : ArenaDemo {
    NoArena() : ArenaDemo(false) {}
};

TEST_F(NoArena, WithoutTheOptionNoKeeperAndNoAnswers) {
    EXPECT_EQ(Le32(npcs.bytes, 6), 6u);
    Ask(10, 25900);
    EXPECT_TRUE(h.Quiet(a));
}

}  // namespace
