// The scripted walker of --walker: every client entering the start map hears of it (a 100
// record standing on the square's corner), then a 101 move to the next corner every step, round
// the square; a client entering later hears of it where it now stands.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "Road.h"
#include "devserver/Options.h"
#include "devserver/Walker.h"

using namespace devserver_test;

namespace {

constexpr int kStepMs = 2000;

void WithWalker(devserver::ServerOptions& o) {
    o.walker = true;
    o.walker_step_ms = kStepMs;
}

// Logs in, makes a character and enters the world; returns once the walker's record arrived.
Packet EnterAndMeetTheWalker(Harness& h, TestClient& c, const std::string& account,
                             const std::string& name) {
    EXPECT_NE(EnterGameServer(h, c, account), 0);
    c.SendGame(20, CreatePayload(name));
    h.Game(c);
    c.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    // The entry's own packets (214, 100, the own records, 6 ...) come first.
    for (int i = 0; i < 16; ++i) {
        Packet p = h.Game(c);
        if (p.opcode == 100 && p.id == devserver::kWalkerId)
            return p;
    }
    ADD_FAILURE() << "no walker record";
    return {};
}

TEST(DevServerWalker, ShownOnEntryThenWalksRoundTheSquare) {
    Harness h("", 0, std::function<void(devserver::ServerOptions&)>(&WithWalker));
    TestClient a(h.server().game_port());
    h.Watch(a);
    const Packet record = EnterAndMeetTheWalker(h, a, "TEST", "Alpha");
    ASSERT_EQ(record.size, 4 + 4 + 276);
    EXPECT_EQ(Le32(record.bytes, 6), 1u);
    EXPECT_EQ(Le32(record.bytes, 10), devserver::kWalkerId);
    const size_t rec = 14;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record.bytes[rec])), "Walker");
    // The spawn is (0, 20, 0): the first corner is (-5, -25), ahead of it.
    EXPECT_FLOAT_EQ(LeF32(record.bytes, rec + 52), -5);
    EXPECT_FLOAT_EQ(LeF32(record.bytes, rec + 56), 20);
    EXPECT_FLOAT_EQ(LeF32(record.bytes, rec + 60), -25);
    EXPECT_EQ(Le32(record.bytes, rec + 64), 101u);
    EXPECT_EQ(Le32(record.bytes, rec + 176), static_cast<uint32_t>(devserver::kWalkerKarma));
    EXPECT_TRUE(h.Quiet(a)) << "no move before the first step";

    const float corners[5][2] = {{-5, -25}, {5, -25}, {5, -35}, {-5, -35}, {-5, -25}};
    for (int step = 1; step <= 4; ++step) {
        h.Advance(kStepMs);
        Packet move = h.Game(a);
        ASSERT_EQ(move.opcode, 101) << step;
        EXPECT_EQ(move.id, devserver::kWalkerId);
        ASSERT_EQ(move.size, 40);
        EXPECT_EQ(move.bytes[6], 2);  // walking
        EXPECT_FLOAT_EQ(LeF32(move.bytes, 10), corners[step][0]) << step;
        EXPECT_FLOAT_EQ(LeF32(move.bytes, 18), corners[step][1]) << step;
        EXPECT_FLOAT_EQ(LeF32(move.bytes, 22), corners[step - 1][0]) << step;
        EXPECT_FLOAT_EQ(LeF32(move.bytes, 30), corners[step - 1][1]) << step;
        EXPECT_TRUE(h.Quiet(a)) << "one move a step";
    }

    // A client entering after a step meets the walker on its current corner.
    h.Advance(kStepMs);
    h.Game(a);
    TestClient b(h.server().game_port());
    h.Watch(b);
    const Packet later = EnterAndMeetTheWalker(h, b, "nopin", "Bravo");
    EXPECT_FLOAT_EQ(LeF32(later.bytes, rec + 52), corners[1][0]);
    EXPECT_FLOAT_EQ(LeF32(later.bytes, rec + 60), corners[1][1]);
    EXPECT_EQ(h.Game(a).opcode, 100) << "the first client hears of the second";
    h.Advance(kStepMs);
    EXPECT_EQ(h.Game(a).opcode, 101);
    EXPECT_EQ(h.Game(b).opcode, 101);
}

TEST(DevServerWalker, OffUnlessAskedAndItsOptionsParse) {
    Harness h;
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NE(EnterGameServer(h, a, "TEST"), 0);
    a.SendGame(20, CreatePayload("Alpha"));
    h.Game(a);
    a.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    // The entry's packets in their order, and no other player among them.
    std::vector<uint16_t> entry;
    while (entry.empty() || entry.back() != 6) {
        const Packet p = h.Game(a);
        ASSERT_NE(p.opcode, 0) << "the entry ended early";
        EXPECT_FALSE(p.opcode == 100 && p.id == devserver::kWalkerId) << "a walker unasked";
        entry.push_back(p.opcode);
        ASSERT_LT(entry.size(), 16u);
    }
    ASSERT_GE(entry.size(), 3u);
    EXPECT_EQ(entry[0], 214);
    EXPECT_EQ(entry[1], 100);
    h.Advance(10000);
    h.Quiet(a);
    while (std::optional<Packet> p = a.NextGame())
        EXPECT_NE(p->opcode, 101) << "no walker moves";

    devserver::CommandLine cl;
    std::string error;
    ASSERT_TRUE(devserver::ParseArguments({"--walker", "--walker-step-ms", "500"}, &cl, &error))
        << error;
    EXPECT_TRUE(cl.server.walker);
    EXPECT_EQ(cl.server.walker_step_ms, 500);
    devserver::CommandLine bad;
    EXPECT_FALSE(devserver::ParseArguments({"--walker-step-ms", "5"}, &bad, &error));
}

}  // namespace

TEST(DevServerWalker, AnAttackOnTheWalkerGetsOneHitOfFixedDamage) {
    Harness h("", 0, std::function<void(devserver::ServerOptions&)>(&WithWalker));
    TestClient a(h.server().game_port());
    h.Watch(a);
    EnterAndMeetTheWalker(h, a, "TEST", "Alpha");
    for (uint16_t opcode : {uint16_t{71}, uint16_t{9}}) {
        a.SendGame(opcode, Wire().u32(devserver::kWalkerId).u32(0).f32(12).f32(15).f32(14).b);
        Packet r = h.Game(a);
        ASSERT_EQ(r.opcode, 10) << opcode;
        ASSERT_EQ(r.size, 72);
        EXPECT_EQ(Le16(r.bytes, 6), devserver::kWalkerId);
        EXPECT_EQ(Le32(r.bytes, 10), static_cast<uint32_t>(devserver::kWalkerAttackDamage));
        EXPECT_EQ(r.bytes[51], 1);  // one hit
        EXPECT_FLOAT_EQ(LeF32(r.bytes, 38), 12);
        EXPECT_FLOAT_EQ(LeF32(r.bytes, 46), 14);
        EXPECT_EQ(Le32(r.bytes, 58), 0u);  // the hit landed
    }
    // Anyone else gets nothing; a short request is ignored.
    a.SendGame(71, Wire().u32(5).u32(0).f32(0).f32(15).f32(0).b);
    a.SendGame(71, Wire().u32(devserver::kWalkerId).b);
    EXPECT_TRUE(h.Quiet(a));
}

// With --walker-shoots-back the first hit on the walker is answered once: the walker's own
// attack result on the character from where it stands, 7 damage; later hits are not.
TEST(DevServerWalker, TheWalkerShootsBackOnceAfterItsFirstHit) {
    Harness h("", 0, std::function<void(devserver::ServerOptions&)>([](devserver::ServerOptions& o) {
        WithWalker(o);
        o.walker_shoots_back = true;
    }));
    TestClient a(h.server().game_port());
    h.Watch(a);
    EnterAndMeetTheWalker(h, a, "TEST", "Alpha");
    a.SendGame(71, Wire().u32(devserver::kWalkerId).u32(0).f32(12).f32(15).f32(14).b);
    const Packet own = h.Game(a);
    ASSERT_EQ(own.opcode, 10);
    EXPECT_EQ(Le16(own.bytes, 6), devserver::kWalkerId);
    const Packet shot = h.Game(a);
    ASSERT_EQ(shot.opcode, 10);
    EXPECT_EQ(shot.id, devserver::kWalkerId) << "the walker is the attacker";
    EXPECT_EQ(Le16(shot.bytes, 6), own.id) << "on the character";
    EXPECT_EQ(Le32(shot.bytes, 10), static_cast<uint32_t>(devserver::kWalkerShotDamage));
    EXPECT_EQ(shot.bytes[51], 1);
    EXPECT_FLOAT_EQ(LeF32(shot.bytes, 38), -5) << "from the walker's corner";
    EXPECT_FLOAT_EQ(LeF32(shot.bytes, 46), -25);
    EXPECT_TRUE(Logged(h, "walker: shot back"));
    a.SendGame(71, Wire().u32(devserver::kWalkerId).u32(0).f32(12).f32(15).f32(14).b);
    EXPECT_EQ(h.Game(a).opcode, 10);
    EXPECT_TRUE(h.Quiet(a)) << "only once";

    devserver::CommandLine cl;
    std::string error;
    ASSERT_TRUE(devserver::ParseArguments({"--walker", "--walker-shoots-back"}, &cl, &error))
        << error;
    EXPECT_TRUE(cl.server.walker_shoots_back);
}

namespace {

// A move report: walking (style 2) to a point from another.
Bytes MovePayload(float toX, float toZ, float fromX, float fromZ) {
    return Wire()
        .u8(2)
        .zeros(3)
        .f32(toX)
        .f32(15)
        .f32(toZ)
        .f32(fromX)
        .f32(15)
        .f32(fromZ)
        .u32(0)
        .f32(0)
        .u16(0xFFFF)
        .b;
}

// The packets that arrive until the server is quiet, by opcode.
std::vector<Packet> Drain(Harness& h, TestClient& c) {
    h.Quiet(c);
    std::vector<Packet> got;
    while (std::optional<Packet> p = c.NextGame())
        got.push_back(*p);
    return got;
}

const Packet* Find(const std::vector<Packet>& got, uint16_t opcode) {
    for (const Packet& p : got)
        if (p.opcode == opcode)
            return &p;
    return nullptr;
}

}  // namespace

// After the fight: the walk's first report brings the walker's new look and state, the report
// made at the walk's end the own emote and mark, and a walk elsewhere the move within the map.
TEST(DevServerWalker, AfterTheFightTheWalkBringsLookStateEmoteMarkAndAMapMove) {
    Harness h("", 0, std::function<void(devserver::ServerOptions&)>(&WithWalker));
    TestClient a(h.server().game_port());
    h.Watch(a);
    EnterAndMeetTheWalker(h, a, "TEST", "Alpha");
    // Before any attack a walk brings none of it.
    a.SendGame(7, MovePayload(-20, -30, 0, 0));
    for (const Packet& p : Drain(h, a))
        for (uint16_t later : {118, 5669, 36, 127, 121})
            EXPECT_NE(p.opcode, later) << "before the fight";

    a.SendGame(9, Wire().u32(devserver::kWalkerId).u32(0).f32(12).f32(15).f32(14).b);
    ASSERT_EQ(h.Game(a).opcode, 10);

    a.SendGame(7, MovePayload(-20, -30, -20, -5));
    std::vector<Packet> walk = Drain(h, a);
    const Packet* look = Find(walk, 118);
    ASSERT_NE(look, nullptr);
    EXPECT_EQ(look->id, devserver::kWalkerId);
    EXPECT_EQ(look->size, 2640);
    EXPECT_EQ(Le32(look->bytes, 6 + 3 * 4), 0u) << "no weapon";
    const Packet* state = Find(walk, 5669);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(Le32(state->bytes, 6), 1u);
    EXPECT_EQ(Le32(state->bytes, 10), devserver::kWalkerId);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&state->bytes[14])), "Walker");
    EXPECT_EQ(state->bytes[14 + 39], 12) << "level";
    EXPECT_EQ(state->bytes[14 + 40], 3) << "grade";
    EXPECT_EQ(Find(walk, 36), nullptr) << "no emote while walking";
    EXPECT_EQ(Find(walk, 127), nullptr);

    // A report on the way (the same end, made from elsewhere) is not the arrival.
    a.SendGame(7, MovePayload(-20, -30, -20, -20));
    EXPECT_TRUE(Drain(h, a).empty());
    a.SendGame(7, MovePayload(-20, -30, -20.2f, -30));
    std::vector<Packet> arrival = Drain(h, a);
    const Packet* emote = Find(arrival, 36);
    ASSERT_NE(emote, nullptr);
    EXPECT_EQ(emote->size, 1);
    EXPECT_EQ(emote->bytes[6], 5);
    const Packet* mark = Find(arrival, 127);
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(Le32(mark->bytes, 6), 1008000188u);
    EXPECT_EQ(emote->id, mark->id);
    EXPECT_NE(emote->id, devserver::kWalkerId) << "the own character";
    EXPECT_EQ(Find(arrival, 118), nullptr) << "the look once";

    // The same end again brings nothing; a walk elsewhere the move within the map, once.
    a.SendGame(7, MovePayload(-20, -30, -20, -30));
    EXPECT_TRUE(Drain(h, a).empty());
    a.SendGame(7, MovePayload(10, 10, -20, -30));
    std::vector<Packet> next = Drain(h, a);
    const Packet* move = Find(next, 121);
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->id, emote->id);
    EXPECT_FLOAT_EQ(LeF32(move->bytes, 6), 270) << "near the map's eastern edge";
    EXPECT_FLOAT_EQ(LeF32(move->bytes, 14), -10);
    EXPECT_EQ(Le32(move->bytes, 18), 101u);
    a.SendGame(7, MovePayload(-30, 10, 10, 10));
    EXPECT_EQ(Find(Drain(h, a), 121), nullptr) << "once";
}
