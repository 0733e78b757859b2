// The surroundings the server gives a character that enters the world: NPCs, drops, NPC moves
// the ready notice and the player count it answers.
#include <gtest/gtest.h>

#include "Road.h"
#include "devserver/Scenario.h"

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
        // The spawn is (0, 20, 0); the shopkeeper stands by the road's move within the map.
        const float cx = i == 0 ? 270.0f : 0.0f, cz = i == 0 ? -10.0f : 0.0f;
        EXPECT_LT((x - cx) * (x - cx) + (z - cz) * (z - cz), 60.0f * 60.0f) << i;
    }
    Packet drops = h.Game(a);
    ASSERT_EQ(drops.opcode, 114);
    EXPECT_EQ(Le32(drops.bytes, 6), 2u);
    EXPECT_EQ(drops.size, 4 + 2 * 96);
    EXPECT_TRUE(h.Quiet(a));
    h.Advance(3000);  // the shopkeeper's turn: a town NPC keeps its place
    EXPECT_TRUE(h.Quiet(a));
    h.Advance(3000);  // the smith's: the same
    EXPECT_TRUE(h.Quiet(a));
    h.Advance(3000);
    Packet move = h.Game(a);
    EXPECT_EQ(move.opcode, 116);
    EXPECT_EQ(move.id, 10003);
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
    EXPECT_EQ(h.Game(a).opcode, 5652) << "the ring's time limit";
    EXPECT_EQ(h.Game(a).opcode, 4107) << "the saved places";
    EXPECT_EQ(h.Game(a).opcode, 8495) << "the waiting parcel";
    EXPECT_EQ(h.Game(a).opcode, 133) << "the current quests";
    EXPECT_EQ(h.Game(a).opcode, 139) << "the finished quests";
    EXPECT_EQ(h.Game(a).opcode, 59) << "the auto-play item notice";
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
    ASSERT_NO_FATAL_FAILURE(EnterWorldAsAlpha(h, a));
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

namespace {

Bytes AttackOn(uint16_t target) {
    return Wire().u32(target).u32(0).f32(0).f32(0).f32(0).b;
}

Bytes MoveTo(float x, float y, float z) {
    return Wire().zeros(4).f32(x).f32(y).f32(z).f32(0).f32(y).f32(0).u32(0).f32(0).u16(0xFFFF)
        .zeros(10).b;
}

struct NpcFight : ::testing::Test {
    Harness h{"", 5,
              std::function<void(devserver::ServerOptions&)>(
                  [](devserver::ServerOptions& o) { o.npc_attack_ms = 4000; })};
    TestClient a{h.server().game_port()};
    void SetUp() override {
        h.Watch(a);
        ASSERT_NO_FATAL_FAILURE(EnterWorldAsAlpha(h, a));
    }
};

TEST_F(NpcFight, TheDemoKindsStandAroundTheSpawn) {
    // Entered again to read the list: the shopkeeper and the smith below 10,000, then a melee
    // monster, the archer and the fire-ball caster.
    a.SendGame(3, {});
    Packet gone = Next(h, a, 104);
    ASSERT_EQ(gone.size, 4 + 5 * 70);
    const int kinds[] = {1, 2, 15001, 15002, 15003};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Le16(gone.bytes, 10 + static_cast<size_t>(i) * 70 + 4), kinds[i]);
}

TEST_F(NpcFight, AttacksTakeHitPointsUntilTheNpcDiesAndComesBack) {
    for (int hit = 0; hit < 3; ++hit) {
        a.SendGame(71, AttackOn(10003));
        Packet r = Next(h, a, 10);
        ASSERT_EQ(Le16(r.bytes, 6), 10003);
        EXPECT_EQ(static_cast<int32_t>(Le32(r.bytes, 10)), 40);
    }
    // The death follows once the blow has landed on the client, and only then.
    h.Advance(2900);
    a.SendGame(144, Wire().u32(1).u32(0).u32(10001).zeros(12).b);
    for (Packet p = h.Game(a); p.opcode != 145; p = h.Game(a))
        ASSERT_NE(p.opcode, 136) << "the death came before the blow had landed";
    h.Advance(100);
    Packet dead = Next(h, a, 136);
    EXPECT_EQ(dead.id, 10003);
    a.SendGame(71, AttackOn(10003));  // a dead NPC takes no hits
    h.Advance(10000);
    Packet back = Next(h, a, 123);
    ASSERT_EQ(Le32(back.bytes, 6), 1u);
    EXPECT_EQ(Le16(back.bytes, 10), 10003);
    EXPECT_EQ(static_cast<int32_t>(Le32(back.bytes, 12 + 8)), 100);
    // A town NPC's hit carries no damage: the client asks for its talk.
    a.SendGame(71, AttackOn(10001));
    EXPECT_EQ(Le32(Next(h, a, 10).bytes, 10), 0u);
}

TEST_F(NpcFight, OnceTheClientIsReadyTheCasterSetsOutOnItsLongWalk) {
    h.Advance(2000);
    EXPECT_TRUE(h.Quiet(a)) << "no walk before the client is ready";
    a.SendGame(224, {});
    Packet walk = Next(h, a, 116);
    EXPECT_EQ(walk.id, 10005);
    EXPECT_FLOAT_EQ(LeF32(walk.bytes, 6), 40.0f);
    EXPECT_FLOAT_EQ(LeF32(walk.bytes, 10), -138.0f);
    // Its turns to step do not call it back: five turns of 3 s bring no move of it.
    for (int turn = 0; turn < 5; ++turn) {
        h.Advance(3000);
        h.Quiet(a);  // lets what the turn sends arrive
        while (std::optional<Packet> p = a.NextGame())
            EXPECT_FALSE(p->opcode == 116 && p->id == 10005) << "turn " << turn;
    }
}

TEST_F(NpcFight, TheTalkIsOpenedAndClosed) {
    for (uint32_t type : {1u, 2u}) {
        a.SendGame(144, Wire().u32(type).u32(0).u32(10001).zeros(12).b);
        Packet r = Next(h, a, 145);
        EXPECT_EQ(Le32(r.bytes, 6), type);
        EXPECT_EQ(Le32(r.bytes, 10), type);
    }
}

TEST_F(NpcFight, EachMonsterNearTheCharacterAttacksItHitAndMissByItsOwnTurns) {
    h.Advance(4000);
    EXPECT_TRUE(h.Quiet(a)) << "nothing within reach of the spawn";
    a.SendGame(7, MoveTo(25, 20, -65));  // beside the melee monster only
    h.Advance(4000);
    Packet first = Next(h, a, 8709);
    ASSERT_EQ(first.id, 10003);
    EXPECT_EQ(Le32(first.bytes, 30), 0u) << "a monster's first attack hits";
    // Between the melee monster and the archer: both attack on each turn; the archer's first
    // attack hits although the melee monster's turn is a miss.
    a.SendGame(7, MoveTo(3.5f, 20, -57.5f));
    std::vector<std::pair<int, uint32_t>> attacks;
    for (int turn = 0; turn < 2; ++turn) {
        h.Advance(4000);
        for (int i = 0; i < 2; ++i) {
            Packet p = Next(h, a, 8709);
            attacks.emplace_back(p.id, Le32(p.bytes, 30));
        }
    }
    EXPECT_EQ(attacks, (std::vector<std::pair<int, uint32_t>>{
                           {10003, 1}, {10004, 0}, {10003, 0}, {10004, 1}}));
}

// --chaos brings the monsters' attacks without --npc-attack-ms, in the honest record (at a share
// of 0 nothing is changed on its way out).
TEST(DevServerNpcs, TheLyingServersMonstersAttack) {
    Harness h{"", 5,
              std::function<void(devserver::ServerOptions&)>([](devserver::ServerOptions& o) {
                  o.chaos = true;
                  o.chaos_share = 0;
              })};
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NO_FATAL_FAILURE(EnterWorldAsAlpha(h, a));
    a.SendGame(7, MoveTo(25, 20, -65));  // beside the melee monster
    h.Advance(4000);
    Packet attack = Next(h, a, 8709);
    EXPECT_EQ(attack.id, 10003);
    EXPECT_EQ(attack.size, 28);
}

// The merchant's guild uniform is only the master's: with --merchant the own full record's
// guild rank (byte 35 of its body) is 6, without it 1.
TEST(DevServerNpcs, TheMerchantsRunMakesTheCharacterItsGuildsMaster) {
    for (const bool merchant : {false, true}) {
        Harness h{"", 5,
                  std::function<void(devserver::ServerOptions&)>(
                      [merchant](devserver::ServerOptions& o) { o.merchant = merchant; })};
        TestClient a(h.server().game_port());
        h.Watch(a);
        ASSERT_NE(EnterGameServer(h, a, "TEST"), 0);
        a.SendGame(20, CreatePayload("Alpha"));
        h.Game(a);
        a.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
        Packet full = Next(h, a, 160);
        ASSERT_GT(full.bytes.size(), 14u + 35);
        EXPECT_EQ(full.bytes[14 + 35], merchant ? 6 : 1) << "merchant " << merchant;
        EXPECT_EQ(Le32(full.bytes, 14 + 16), 1u) << "the guild id";
    }
}

// --merchant: the merchant (kind 3) comes after the five demo NPCs, whose ids and kinds stay, near
// the spawn; a hit on him asks for his talk, his menu is granted, and the money covers a lock.
// His outfit exchange hands over the robe it takes.
TEST(DevServerNpcs, TheMerchantComesAfterTheOtherNpcsAndServesHisMenu) {
    Harness h{"", 5,
              std::function<void(devserver::ServerOptions&)>(
                  [](devserver::ServerOptions& o) { o.merchant = true; })};
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NE(EnterGameServer(h, a, "TEST"), 0);
    a.SendGame(20, CreatePayload("Alpha"));
    h.Game(a);
    a.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    Packet money = Next(h, a, 108);
    EXPECT_EQ(Le32(money.bytes, 6), 5000000u);
    EXPECT_EQ(Le32(money.bytes, 10), 0u);
    Packet npcs = Next(h, a, 103);
    ASSERT_EQ(Le32(npcs.bytes, 6), 6u);
    ASSERT_EQ(npcs.size, 4 + 6 * 70);
    const int kinds[] = {1, 2, 15001, 15002, 15003, 3};
    for (int i = 0; i < 6; ++i) {
        const size_t at = 10 + static_cast<size_t>(i) * 70;
        EXPECT_EQ(Le16(npcs.bytes, at), 10001 + i);
        EXPECT_EQ(Le16(npcs.bytes, at + 4), kinds[i]);
    }
    const size_t merchant = 10 + 5 * 70;
    const float x = LeF32(npcs.bytes, merchant + 2 + 16), z = LeF32(npcs.bytes, merchant + 2 + 24);
    EXPECT_LT(x * x + z * z, 20.0f * 20.0f) << "a click reaches him without a long walk";
    a.SendGame(71, AttackOn(10006));
    EXPECT_EQ(Le32(Next(h, a, 10).bytes, 10), 0u) << "a town NPC is not hurt";
    // His kinds are granted (result = type), another NPC's kind of his is not.
    struct Choice {
        int kind, npc, result;
    };
    for (const auto& [kind, npc, result] :
         {Choice{172, 3, 174}, {173, 3, 175}, {93, 3, 95}, {18, 3, 20}, {53, 3, 55},
          {94, 3, 96}, {174, 3, 176}, {31, 3, 33}, {1, 3, -6}, {93, 1, -6}}) {
        a.SendGame(144, Wire().u32(static_cast<uint32_t>(kind + 2)).u32(0)
                            .u32(static_cast<uint32_t>(npc)).zeros(12).b);
        Packet r = Next(h, a, 145);
        EXPECT_EQ(static_cast<int32_t>(Le32(r.bytes, 10)), result) << kind << " at " << npc;
    }
    // The outfit exchange's choice put the robe it takes into the first free bag slot, once.
    int robes = 0;
    for (const std::string& line : h.log())
        robes += line.find("outfit 1000000741 granted in slot 5") != std::string::npos;
    EXPECT_EQ(robes, 1);
}

TEST(DevServerNpcs, WithNoStepTimeTheNpcsKeepTheirPlaces) {
    Harness h{"", 5,
              std::function<void(devserver::ServerOptions&)>(
                  [](devserver::ServerOptions& o) { o.npc_step_ms = 0; })};
    TestClient a{h.server().game_port()};
    h.Watch(a);
    ASSERT_NO_FATAL_FAILURE(EnterWorldAsAlpha(h, a));
    for (int turn = 0; turn < 10; ++turn) {
        h.Advance(3000);
        EXPECT_TRUE(h.Quiet(a)) << "turn " << turn;
    }
}

}  // namespace

namespace {

// The NPC scenario blocks of docs/devserver.md are scripts the server accepts.
TEST(DevServerNpcs, TheNpcScenariosOfTheDocumentParse) {
    const std::string script = DocumentScenario("### Scenarios for the NPCs");
    devserver::Scenario scenario;
    std::string error;
    ASSERT_TRUE(scenario.ParseText(script, &error)) << error;
    EXPECT_EQ(scenario.blocks.size(), 6u);
}

}  // namespace
