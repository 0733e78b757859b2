// The demo wars at the development server: the side war's leaders and notices after the entry,
// on map 801 the force war's question, and after the client's yes the countdown, battle,
// members, HP, the captain kill and the ends; challenges accepted by the walker.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>
#include <string>

#include "devserver/Options.h"
#include "devserver/Scenario.h"
#include "Road.h"

using namespace devserver_test;

namespace {

struct WarDemo : ::testing::Test {
    explicit WarDemo(bool gates = false) : gates_(gates) {}
    bool gates_;
    Harness h{"", 0,
              std::function<void(devserver::ServerOptions&)>([this](devserver::ServerOptions& o) {
                  o.war_demo = true;
                  o.war_gates = gates_;
                  o.start_map = 801;
              })};
    TestClient a{h.server().game_port()};
    void SetUp() override {
        h.Watch(a);
        ASSERT_NE(EnterGameServer(h, a, "TEST"), 0);
        a.SendGame(20, CreatePayload("Alpha"));
        h.Game(a);
        a.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
        Next(h, a, 100);
        // The rest of the entry, whatever map 801 sends with it.
        while (!h.Quiet(a) || a.NextGame())
            while (a.NextGame()) {
            }
    }
    Packet Step(uint16_t opcode) {
        h.Advance(1600);
        return Next(h, a, opcode);
    }
    static uint32_t Field(const Packet& p, int at) { return Le32(p.bytes, 6 + static_cast<size_t>(at)); }
    void Answer(uint16_t sub, uint32_t value) {
        a.SendGame(8724, Wire().u16(sub).u16(1).u16(31).u16(0).u32(value).zeros(20).b);
    }
};

TEST_F(WarDemo, TheSideWarThenTheForceWarAfterTheYes) {
    Packet leaders = Step(5728);
    ASSERT_GE(leaders.bytes.size(), 6u + 34);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&leaders.bytes[8])), "Alpha");
    EXPECT_EQ(Le16(leaders.bytes, 6 + 17), 2999);
    Packet soon = Next(h, a, 186);
    EXPECT_EQ(soon.bytes[6], 1);
    EXPECT_EQ(Le16(soon.bytes, 9), 90);
    EXPECT_EQ(Step(186).bytes[6], 2);
    Packet scores = Step(186);
    EXPECT_EQ(scores.bytes[6], 3);
    EXPECT_EQ(Le32(scores.bytes, 11), 3u);
    Packet more = Step(186);
    EXPECT_EQ(Le32(more.bytes, 11), 12u);
    Packet question = Next(h, a, 8723);
    ASSERT_GE(question.bytes.size(), 6u + 32);
    EXPECT_EQ(Le16(question.bytes, 6), 1);
    EXPECT_EQ(Field(question, 12), 1u);
    // Nothing more until the answer.
    h.Advance(5000);
    EXPECT_TRUE(h.Quiet(a));
    a.SendGame(8724, Wire().u16(1).b);
    EXPECT_TRUE(h.Quiet(a));
    EXPECT_TRUE(Logged(h, "force war answer: short"));
    Answer(1, 1);
    EXPECT_TRUE(h.Quiet(a));
    Packet countdown = Step(8723);
    EXPECT_TRUE(Logged(h, "force war answer : sub 1 value 1 (8724)"));
    EXPECT_EQ(Le16(countdown.bytes, 6), 9);
    EXPECT_EQ(Field(countdown, 12), 12u);
    EXPECT_EQ(Le16(Step(8723).bytes, 6), 3);
    Packet members = Next(h, a, 8725);
    EXPECT_EQ(Le16(members.bytes, 6), 3);
    EXPECT_EQ(members.bytes.size(), 6u + 4 + 3 * 32);
    Packet hp = Next(h, a, 8727);
    EXPECT_EQ(Le32(hp.bytes, 6), 750u);
    Packet joined = Step(8728);
    EXPECT_EQ(joined.bytes[6 + 4], 2);
    EXPECT_EQ(Field(Next(h, a, 8723), 16), 5u);
    Packet kill = Step(8723);
    EXPECT_EQ(Le16(kill.bytes, 6), 10);
    EXPECT_EQ(Field(kill, 16), 15493u);
    Packet end = Step(8723);
    EXPECT_EQ(Le16(end.bytes, 6), 4);
    EXPECT_EQ(Field(end, 12), 1u);
    Packet sideEnd = Step(186);
    EXPECT_EQ(sideEnd.bytes[6], 4);
    EXPECT_EQ(sideEnd.bytes[9], 1);
    // Leaving the ended war takes the character into the dungeon of map 21001 with its clock
    // and first notice.
    h.Advance(5000);
    EXPECT_TRUE(h.Quiet(a));
    Answer(11, 1);
    EXPECT_TRUE(h.Quiet(a));
    // The side war closes first, so its VS picture and scores leave the screen with the map.
    Packet closed = Step(186);
    EXPECT_EQ(closed.bytes[6], 6);
    Packet warp = h.Game(a);
    EXPECT_EQ(warp.opcode, 121);
    EXPECT_EQ(Le32(warp.bytes, 6 + 12), 21001u);
    Packet start = Step(5702);
    EXPECT_EQ(Le32(start.bytes, 6), 0u);
    EXPECT_EQ(start.bytes[6 + 4], 1);
    Packet set = Next(h, a, 5702);
    EXPECT_EQ(Le32(set.bytes, 6), 3725u);
    EXPECT_EQ(set.bytes[6 + 4], 2);
    EXPECT_EQ(Le32(Next(h, a, 5661).bytes, 6), 1u);
    // Then a war announcement for the text band: kind 1, text 4620 naming Hero.
    Packet announcement = Step(6320);
    ASSERT_EQ(announcement.bytes.size(), 6u + 72u);
    EXPECT_EQ(Le16(announcement.bytes, 6), 1);
    EXPECT_EQ(Le32(announcement.bytes, 10), 4620u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(announcement.bytes.data()) + 14), "Hero");
    // The guild war waits for its call: another line does nothing, "guild war" takes the
    // character to map 7001, starts the war, opens its gates and sends the teams' scores.
    const auto say = [this](const std::string& text) {
        a.SendGame(8, Wire().u8(0).fixed("", 21).u8(uint8_t(text.size())).fixed(text, 128)
                          .zeros(13).b, 0, 164);
        Next(h, a, 102);  // the line's own echo
    };
    say("hello");
    for (int i = 0; i < 4; ++i) {
        h.Advance(1600);
        EXPECT_TRUE(h.Quiet(a)) << i;
    }
    say("guild war");
    // The dungeon's clock stops before the character leaves the dungeon.
    Packet stopped = Step(5702);
    ASSERT_EQ(stopped.bytes.size(), 6u + 6u);
    EXPECT_EQ(stopped.bytes[6 + 4], 0);
    Packet toWar = h.Game(a);
    EXPECT_EQ(toWar.opcode, 121);
    EXPECT_EQ(Le32(toWar.bytes, 6 + 12), 7001u);
    Packet warStart = Step(4151);
    ASSERT_EQ(warStart.bytes.size(), 6u + 8u);
    EXPECT_EQ(Le16(warStart.bytes, 6), 0);
    EXPECT_EQ(Le16(Next(h, a, 4151).bytes, 6), 10);
    Packet warScores = Step(4153);
    ASSERT_EQ(warScores.bytes.size(), 6u + 8u);
    EXPECT_EQ(Field(warScores, 0), 1500u);
    EXPECT_EQ(Field(warScores, 4), 800u);
    h.Advance(5000);
    EXPECT_TRUE(h.Quiet(a));
    // "war two": the force war's second stage on map 4001, its guard posts, an ally, a capture.
    say("war two");
    EXPECT_EQ(Le16(Step(4151).bytes, 6), 11) << "the gates close first";
    Packet guildEnd = Next(h, a, 4151);
    EXPECT_EQ(Le16(guildEnd.bytes, 6), 13) << "then the guild war's board";
    Packet toWarTwo = h.Game(a);
    EXPECT_EQ(toWarTwo.opcode, 121);
    EXPECT_EQ(Le32(toWarTwo.bytes, 6 + 12), 4001u);
    Packet entry = Step(8723);
    EXPECT_EQ(Le16(entry.bytes, 6), 1);
    EXPECT_EQ(Le16(entry.bytes, 8), 2) << "war type 2";
    EXPECT_EQ(Le16(Next(h, a, 8723).bytes, 6), 3);
    Packet state = Step(8737);
    ASSERT_EQ(state.bytes.size(), 6u + 36u);
    EXPECT_EQ(state.bytes[6 + 2 + 2], 2) << "post 3 side 2's";
    Packet marker = Next(h, a, 8738);
    ASSERT_EQ(marker.bytes.size(), 6u + 16u);
    EXPECT_EQ(marker.bytes[6], 1);
    Packet capture = Next(h, a, 8723);
    EXPECT_EQ(Le16(capture.bytes, 6), 9);
    EXPECT_EQ(Field(capture, 12), 15u);
    EXPECT_EQ(Field(capture, 24), 10u);
    h.Advance(5000);
    EXPECT_TRUE(h.Quiet(a));
}

TEST_F(WarDemo, TheWalkerAcceptsAChallenge) {
    a.SendGame(5729, Wire().u16(10).u16(1).u16(0).fixed("Walker", 15).u8(0).b);
    Packet accepted = Next(h, a, 5730);
    EXPECT_EQ(Le16(accepted.bytes, 6), 23);
    EXPECT_EQ(Le16(accepted.bytes, 10), 2999);
    EXPECT_TRUE(Logged(h, "war challenge : command 10 to Walker (5729)"));
}

TEST_F(WarDemo, ABloodBattleZoneRequestIsAnsweredWithTheZoneTaken) {
    // 18 bytes with the size word 0, as the client sends it.
    a.SendGame(6326, Wire().u32(7).u16(12).u16(0).u16(0).zeros(2).b, 0, 0);
    Packet result = Next(h, a, 6327);
    EXPECT_EQ(Le16(result.bytes, 10), 12);
    EXPECT_EQ(Le16(result.bytes, 14), 1);
    EXPECT_TRUE(Logged(h, "blood battle : zone request 12 state 0 (6326)"));
}

// With --war-gates the guild war's two gate NPCs appear beside the character once its gates
// have opened; an attack fells one (136 from its id), a second attack on it is ignored.
struct WarGates : WarDemo {
    WarGates() : WarDemo(true) {}
    // Every packet of the next steps until one with the opcode (all steps are a second and a
    // half apart).
    Packet Until(uint16_t opcode) {
        for (int step = 0; step < 40; ++step) {
            h.Advance(1600);
            for (;;) {
                while (std::optional<Packet> p = a.NextGame())
                    if (p->opcode == opcode)
                        return *p;
                if (h.Quiet(a) && a.in().size() < 4)
                    break;
            }
        }
        ADD_FAILURE() << "no " << opcode;
        return {};
    }
    void Say(const std::string& text) {
        a.SendGame(8, Wire().u8(0).fixed("", 21).u8(uint8_t(text.size())).fixed(text, 128)
                          .zeros(13).b, 0, 164);
    }
    void Attack(uint16_t target) {
        a.SendGame(71, Wire().u32(target).u32(1).f32(0).f32(0).f32(0).b);
    }
};

TEST_F(WarGates, TheGuildWarsGateNpcsStandAndFall) {
    Until(8723);  // the force war's question
    Answer(1, 1);
    Until(186);   // the side war's end
    Answer(11, 1);
    Until(6320);  // the war announcement
    Say("guild war");
    Until(121);
    EXPECT_EQ(Le16(Until(4151).bytes, 6), 0);
    EXPECT_EQ(Le16(Next(h, a, 4151).bytes, 6), 10);
    // Each gate NPC as one NPC record (count 1, its id and kind): first coming in (103), so
    // that the client makes it, then a step later standing again (123) before the scores, which
    // closes its gate on the client's board.
    for (uint16_t opcode : {uint16_t(103), uint16_t(123)}) {
        SCOPED_TRACE(opcode);
        if (opcode == 123)
            h.Advance(1600);
        std::vector<std::pair<uint32_t, int>> placed;
        for (int i = 0; i < 2; ++i) {
            Packet gate = Next(h, a, opcode);
            ASSERT_GE(gate.bytes.size(), 6u + 4 + 4);
            EXPECT_EQ(Le32(gate.bytes, 6), 1u);
            placed.emplace_back(Le16(gate.bytes, 10), static_cast<int16_t>(Le16(gate.bytes, 14)));
        }
        EXPECT_EQ(placed, (std::vector<std::pair<uint32_t, int>>{{10950, 15350}, {10951, 15349}}));
    }
    EXPECT_TRUE(Logged(h, "guild war: gate npcs 15350 and 15349 come in (103)"));
    EXPECT_TRUE(Logged(h, "guild war: gate npcs 15350 and 15349 stand again (123)"));
    Next(h, a, 4153);
    Attack(10951);
    Packet fall = Next(h, a, 136);
    EXPECT_EQ(fall.id, 10951);
    EXPECT_TRUE(Logged(h, "guild war: gate npc 15349 falls (136)"));
    Attack(10951);
    EXPECT_TRUE(h.Quiet(a));
    EXPECT_TRUE(Logged(h, "guild war: attack on a fallen gate npc ignored"));
}

TEST(WarGatesOption, TheOptionParses) {
    devserver::CommandLine cl;
    std::string error;
    ASSERT_TRUE(devserver::ParseArguments({"--war-demo", "--war-gates"}, &cl, &error)) << error;
    EXPECT_TRUE(cl.server.war_gates);
    devserver::CommandLine plain;
    ASSERT_TRUE(devserver::ParseArguments({"--war-demo"}, &plain, &error)) << error;
    EXPECT_FALSE(plain.server.war_gates);
}

// The war-area scenario of docs/devserver.md (the demo's gate region) is a script the server
// accepts: one block, an opening and then the closing.
TEST(DevServerWar, TheWarAreaScenarioOfTheDocumentParses) {
    const std::string script =
        DocumentScenario("### Scenario: the war areas and the demo's gate region");
    devserver::Scenario scenario;
    std::string error;
    ASSERT_TRUE(scenario.ParseText(script, &error)) << error;
    EXPECT_EQ(scenario.blocks.size(), 1u);
}

}  // namespace
