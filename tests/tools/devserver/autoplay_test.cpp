// Auto-play at the development server: the fight of --autoplay-fight (the potion with the
// second start, the monster with a start while it is in the bag, its blow and the potion's use)
// and the premium supply run's steps (310 -> 311).
#include <gtest/gtest.h>

#include <functional>

#include "Road.h"

using namespace devserver_test;

namespace {

constexpr uint32_t kPotion = 1000000460;
constexpr uint16_t kMonster = 10900;

// Three NPCs that keep their places around the entry (the entry's packets expect them).
std::function<void(devserver::ServerOptions&)> Tune(bool fight) {
    return [fight](devserver::ServerOptions& o) {
        o.autoplay_fight = fight;
        o.npc_step_ms = 0;
    };
}

Bytes State(uint8_t on) {
    return Wire().u8(on).b;
}

Bytes Attack(uint16_t target) {
    return Wire().u32(target).u32(0).f32(1).f32(15).f32(1).b;
}

void ReadyInWorld(Harness& h, TestClient& a) {
    ASSERT_NO_FATAL_FAILURE(EnterWorldAsAlpha(h, a));
    a.SendGame(224, {});
    Next(h, a, 59);  // the auto-play item notice ends the entry
    h.Quiet(a);
    while (a.NextGame()) {
    }
}

TEST(DevServerAutoPlay, TheSecondStartGrantsThePotionAndTheNextBringsTheFight) {
    Harness h("", 3, Tune(true));
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NO_FATAL_FAILURE(ReadyInWorld(h, a));

    // The first start is the plain one; neither the potion nor the monster comes.
    a.SendGame(6424, State(1), 0, 1);
    EXPECT_TRUE(h.Quiet(a));
    a.SendGame(6424, State(0), 0, 1);
    a.SendGame(6424, State(1), 0, 1);
    Packet bag = h.Game(a);
    ASSERT_EQ(bag.opcode, 113);
    EXPECT_TRUE(h.Quiet(a)) << "no monster with the grant";
    int slot = -1;
    for (int s = 0; s < 66; ++s)
        if (Le32(bag.bytes, 6 + 8 + 88 * static_cast<size_t>(s) + 8) == kPotion)
            slot = s;
    ASSERT_GE(slot, 0) << "the potion is in the bag";
    EXPECT_TRUE(Logged(h, "auto-play potion 1000000460 granted in slot " + std::to_string(slot)));

    // An attack on the monster before it came changes nothing.
    a.SendGame(71, Attack(kMonster));
    EXPECT_TRUE(h.Quiet(a));
    EXPECT_TRUE(Logged(h, "auto-play monster: attack on a monster not there ignored"));

    // A start with the potion in the bag: the monster beside Alpha.
    a.SendGame(6424, State(1), 0, 1);
    Packet monster = h.Game(a);
    ASSERT_EQ(monster.opcode, 103);
    EXPECT_EQ(Le32(monster.bytes, 6), 1u);
    EXPECT_EQ(Le16(monster.bytes, 10), kMonster);
    EXPECT_EQ(Le16(monster.bytes, 14), 15001) << "a melee monster of the demo";

    // The first hit: its result, the blow back and the life it leaves; the second only its result.
    a.SendGame(71, Attack(kMonster));
    Packet hit = h.Game(a);
    ASSERT_EQ(hit.opcode, 10);
    EXPECT_EQ(Le16(hit.bytes, 6), kMonster);
    EXPECT_EQ(Le32(hit.bytes, 10), 40u);
    Packet blow = h.Game(a);
    ASSERT_EQ(blow.opcode, 8709);
    EXPECT_EQ(blow.id, kMonster);
    Packet life = h.Game(a);
    ASSERT_EQ(life.opcode, 105);
    EXPECT_EQ(Le32(life.bytes, 10), 400u);
    EXPECT_EQ(Le32(life.bytes, 22), 1000u);
    a.SendGame(71, Attack(kMonster));
    EXPECT_EQ(h.Game(a).opcode, 10);
    EXPECT_TRUE(h.Quiet(a)) << "one blow back";

    // The potion's use: the cool-time group, the use with none left, the life back.
    a.SendGame(58, Wire().u8(1).u8(static_cast<uint8_t>(slot)).zeros(2).u32(kPotion).u32(0)
                       .zeros(4).u32(1).zeros(4).u32(0).b);
    EXPECT_EQ(h.Game(a).opcode, 8497);
    Packet used = h.Game(a);
    ASSERT_EQ(used.opcode, 59);
    EXPECT_EQ(Le32(used.bytes, 10), kPotion);
    EXPECT_EQ(Le32(used.bytes, 22), 0u) << "none left";
    Packet healed = h.Game(a);
    ASSERT_EQ(healed.opcode, 105);
    EXPECT_EQ(Le32(healed.bytes, 10), 900u);
    // Drunk: a later start neither grants again nor brings a second monster.
    a.SendGame(6424, State(1), 0, 1);
    EXPECT_TRUE(h.Quiet(a));
    // Drunk once: a second use is no auto-play potion's.
    a.SendGame(58, Wire().u8(1).u8(static_cast<uint8_t>(slot)).zeros(2).u32(kPotion).u32(0)
                       .zeros(4).u32(1).zeros(4).u32(0).b);
    EXPECT_TRUE(h.Quiet(a));

    // The third hit takes the last of its 100 points; it dies three seconds later.
    a.SendGame(71, Attack(kMonster));
    EXPECT_EQ(h.Game(a).opcode, 10);
    EXPECT_TRUE(Logged(h, "auto-play monster 10900: hit for 40, 0 left"));
    h.Advance(2999);
    EXPECT_TRUE(h.Quiet(a));
    h.Advance(1);
    Packet dead = h.Game(a);
    EXPECT_EQ(dead.opcode, 136);
    EXPECT_EQ(dead.id, kMonster);
}

TEST(DevServerAutoPlay, WithoutTheWordAStartIsOnlyLogged) {
    Harness h("", 3, Tune(false));
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NO_FATAL_FAILURE(ReadyInWorld(h, a));
    for (int i = 0; i < 3; ++i)
        a.SendGame(6424, State(1), 0, 1);
    EXPECT_TRUE(h.Quiet(a)) << "neither the potion nor the monster";
    a.SendGame(71, Attack(kMonster));
    EXPECT_TRUE(h.Quiet(a));
}

// The supply run's steps: the start and the shop phase name the shopkeeper (status 1), the end
// is logged; an unknown step is answered status 0; a short one is not answered.
TEST(DevServerAutoPlay, SupplyStepsAreAnsweredWithTheShopkeeper) {
    Harness h("", 3, Tune(false));
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NO_FATAL_FAILURE(ReadyInWorld(h, a));
    struct Case {
        uint16_t a, b;
        uint32_t npc;
        int32_t status;
    };
    for (const Case c : {Case{1, 1, 1, 1}, {2, 0, 1, 1}, {2, 5, 0, 0}}) {
        a.SendGame(310, Wire().u16(c.a).u16(c.b).u32(0).u32(0).b, 0, 12);
        Packet p = h.Game(a);
        ASSERT_EQ(p.opcode, 311) << c.a << " " << c.b;
        EXPECT_EQ(p.size, 12);
        EXPECT_EQ(Le32(p.bytes, 10), c.npc);
        EXPECT_EQ(static_cast<int32_t>(Le32(p.bytes, 14)), c.status);
    }
    a.SendGame(310, Wire().u16(3).u16(0).u32(0).u32(0).b, 0, 12);
    EXPECT_TRUE(h.Quiet(a));
    EXPECT_TRUE(Logged(h, "supply step 310 (3, 0): the run is over"));
    a.SendGame(310, Wire().u16(1).b);
    EXPECT_TRUE(h.Quiet(a));
    EXPECT_TRUE(Logged(h, "ignored: short supply step"));

    // Kind 134, the run's own choice, is granted only while a run is on.
    a.SendGame(144, Wire().u32(136).u32(0).u32(1).zeros(12).b);
    Packet refused = h.Game(a);
    ASSERT_EQ(refused.opcode, 145);
    EXPECT_EQ(static_cast<int32_t>(Le32(refused.bytes, 10)), -6);
    a.SendGame(310, Wire().u16(1).u16(1).u32(0).u32(0).b, 0, 12);
    EXPECT_EQ(h.Game(a).opcode, 311);
    a.SendGame(144, Wire().u32(136).u32(0).u32(1).zeros(12).b);
    Packet granted = h.Game(a);
    ASSERT_EQ(granted.opcode, 145);
    EXPECT_EQ(Le32(granted.bytes, 10), 136u);
}

// The documented death and revival: the first start is followed by the death, a zone request
// by the warp that ends the revival.
TEST(DevServerAutoPlay, TheDocumentsRevivalScenarioDiesAndWarps) {
    Harness h(DocumentScenario("### Scenario: a death and auto-play's revival"), 3, Tune(false));
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NO_FATAL_FAILURE(ReadyInWorld(h, a));
    a.SendGame(6424, State(1), 0, 1);
    EXPECT_TRUE(h.Quiet(a));
    h.Advance(3000);
    Packet death = h.Game(a);
    ASSERT_EQ(death.opcode, 136);
    EXPECT_NE(death.id, 0);
    a.SendGame(72, Wire().u32(3).f32(0).f32(20).f32(0).u32(101).u32(0).b);
    Packet warp = h.Game(a);
    ASSERT_EQ(warp.opcode, 121);
    EXPECT_EQ(Le32(warp.bytes, 18), 101u);
}

}  // namespace
