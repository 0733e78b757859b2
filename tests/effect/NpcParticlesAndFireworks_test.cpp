// The NPC particles and the fireworks the effect manager runs: an NPC's particle is made only for
// a present NPC of a slot below 10000, follows its NPC when placed (advancing that instance
// alone), runs within 200 of the player and is not drawn for a dead NPC; a firework rises, slows,
// bursts by chance (always once heading below -0.4, never while at 0.5 or above), is removed when
// its burst ends, and a firework that lost its flight does not stop the others.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "EffectTestPlayer.h"
#include "character/CharacterEffects.h"
#include "effect/ManagerParticleLists.h"
#include "framework/GameGlobals.h"
#include "framework/OBJECT.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "npc/NPC1.h"

namespace gfx = platform::gfx;

namespace {

// An object that answers the position query with a point (param non-zero) or its world matrix.
class Placed final : public OBJECT {
public:
    explicit Placed(int32_t classId) : OBJECT(classId, false) {}
    intptr_t OnMessage(int kind, intptr_t param, intptr_t) override {
        if (kind != ObjectMessageKind::kPositionQuery)
            return 0;
        if (param == 0)
            return reinterpret_cast<intptr_t>(&world);
        auto* out = reinterpret_cast<float*>(param);
        out[0] = world._41, out[1] = world._42, out[2] = world._43;
        return 1;
    }
    void MoveTo(float x, float z) { world._41 = x, world._43 = z; }
    gfx::D3DXMATRIX world{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

using Player = effect_test::TestPlayer;

int g_random = 0;
int FixedRandom() {
    return g_random;
}

struct ParticleLists : ::testing::Test {
    void SetUp() override {
        ResetObjectListForTests();
        me = new Placed(ObjectClassId::kPlayerCharacter);
        made.push_back(me);
        player.object = me;
        SetLocalPlayer(&player);
        // Emitter clocks that run on (no end) so that each advance shows.
        npcs.Definition().endTime = 1e9f;
        SetEffectRandom(&FixedRandom);
        SetCharacterSoundSink(
            [this](const std::string& path, const gfx::D3DXMATRIX*) { sounds.push_back(path); });
    }
    void TearDown() override {
        npcs.Clear();
        for (OBJECT* o : made)
            delete o;
        SetCharacterSoundSink(nullptr);
        SetEffectRandom(nullptr);
        SetLocalPlayer(nullptr);
        ResetObjectListForTests();
    }
    Placed* Npc(float x, float z) {
        auto* n = new Placed(ObjectClassId::kNpc);
        made.push_back(n);
        n->MoveTo(x, z);
        return n;
    }

    Placed* me = nullptr;
    Player player;
    std::vector<OBJECT*> made;
    std::vector<std::string> sounds;
    NpcParticleList npcs;
};

TEST_F(ParticleLists, AnNpcParticleNeedsAPresentNpcBelowSlotTenThousand) {
    Placed* npc = Npc(30, -4);
    npcs.Add(npc->slotIndex);
    ASSERT_EQ(npcs.Count(), 1u);
    CPART_DATA* first = npcs.Find(npc->slotIndex);
    ASSERT_NE(first, nullptr);
    EXPECT_FLOAT_EQ(first->matrix._41, 30) << "the NPC's world matrix";
    EXPECT_FLOAT_EQ(first->matrix._43, -4);
    EXPECT_EQ(first->emitting, 1);
    npcs.Add(npc->slotIndex);
    EXPECT_EQ(npcs.Find(npc->slotIndex), first) << "one per slot";
    npcs.Add(kNpcParticleSlots);
    npcs.Add(-1);
    npcs.Add(npc->slotIndex + 1);  // empty
    EXPECT_EQ(npcs.Count(), 1u);
    npcs.Remove(npc->slotIndex + 1);  // never added: nothing
    EXPECT_EQ(npcs.Count(), 1u);
    npcs.Remove(npc->slotIndex);
    EXPECT_EQ(npcs.Count(), 0u);
}

TEST_F(ParticleLists, PlacingOneNpcMovesAndAdvancesOnlyItsOwnParticle) {
    Placed* placed = Npc(10, 0);
    Placed* other = Npc(-10, 0);
    npcs.Add(placed->slotIndex);
    npcs.Add(other->slotIndex);
    placed->MoveTo(40, 25);
    npcs.Follow(placed->slotIndex, 0.5f);
    const CPART_DATA* a = npcs.Find(placed->slotIndex);
    const CPART_DATA* b = npcs.Find(other->slotIndex);
    EXPECT_FLOAT_EQ(a->matrix._41, 40);
    EXPECT_FLOAT_EQ(a->matrix._43, 25);
    EXPECT_GT(a->time, 0);
    EXPECT_EQ(b->time, 0) << "the other NPC's particle is not advanced";
    EXPECT_FLOAT_EQ(b->matrix._41, -10);
    // Between two placings the particle stays where it was put.
    placed->MoveTo(90, 90);
    npcs.Update(0.5f);
    EXPECT_FLOAT_EQ(a->matrix._41, 40);
    EXPECT_FLOAT_EQ(a->time, 2 * b->time) << "placed and updated: twice; the other once";
    npcs.Follow(kNpcParticleSlots, 0.5f);  // out of range of slots: nothing
}

TEST_F(ParticleLists, NpcParticlesRunWithinTwoHundredAndADeadNpcIsNotDrawn) {
    Placed* edge = Npc(120, 160);  // exactly 200 away
    Placed* beyond = Npc(0, 200.5f);
    npcs.Add(edge->slotIndex);
    npcs.Add(beyond->slotIndex);
    npcs.Update(0.1f);
    EXPECT_GT(npcs.Find(edge->slotIndex)->time, 0);
    EXPECT_EQ(npcs.Find(beyond->slotIndex)->time, 0);
    npcs.Draw();
    EXPECT_EQ(npcs.DrawnLastFrame(), 1);

    auto* npc = new NPC1(5, kNpcLayer, kNpcClass);
    made.push_back(npc);
    npcs.Add(npc->slotIndex);  // no model: at the origin
    npcs.Draw();
    EXPECT_EQ(npcs.DrawnLastFrame(), 2);
    npc->dead = 1;
    npcs.Draw();
    EXPECT_EQ(npcs.DrawnLastFrame(), 1);
    SetLocalPlayer(nullptr);
    npcs.Draw();
    EXPECT_EQ(npcs.DrawnLastFrame(), 0) << "without a local player nothing is in range";
}

struct Fireworks : ParticleLists {
    void SetUp() override {
        ParticleLists::SetUp();
        shot.endTime = 1e9f;
        burst.endTime = 1e9f;
        launcher.SetDefinitions(&shot, &burst);
    }
    static gfx::D3DXMATRIX Tilted(float angle) {
        gfx::D3DXMATRIX m;
        gfx::D3DXMatrixRotationX(&m, angle);
        return m;
    }
    CParticleEffect shot, burst;
    FireworkLauncher launcher;
};

TEST_F(Fireworks, ARisingFireworkSlowsAndBurstsOnlyOnceHeadingLowEnough) {
    const gfx::D3DXMATRIX identity = Tilted(0);
    launcher.Launch(7, {1, 10, 2}, identity);
    launcher.Launch(7, {50, 50, 50}, identity);  // the key is taken: kept
    ASSERT_EQ(launcher.Count(), 1u);
    FireworkFlight* f = launcher.Flight(7);
    ASSERT_NE(f, nullptr);
    const float n = std::sqrt(0.8f * 0.8f + 1.0f);
    EXPECT_NEAR(f->direction.y, 0.8f / n, 1e-5f);
    EXPECT_NEAR(f->direction.z, -1.0f / n, 1e-5f);
    EXPECT_FLOAT_EQ(f->position.x, 1);

    // Heading up at 0.62: no draw of 0..9 bursts it.
    for (g_random = 0; g_random < 10; ++g_random) {
        const gfx::D3DXVECTOR3 before = f->position;
        const float dy = f->direction.y;
        launcher.Update(0.1f);
        ASSERT_EQ(f->exploded, 0) << g_random;
        EXPECT_NEAR(f->position.y, before.y + dy * 10.0f, 1e-4f);
        EXPECT_NEAR(f->direction.y, dy - 0.01f, 1e-6f);
    }
    EXPECT_FLOAT_EQ(launcher.Find(7)->matrix._42, f->position.y);
    EXPECT_TRUE(sounds.empty());

    // Heading down below -0.4: it bursts at its first update whatever the draw.
    g_random = 9;
    launcher.Launch(8, {0, 0, 0}, Tilted(3.14159265f));
    FireworkFlight* down = launcher.Flight(8);
    ASSERT_LT(down->direction.y, -0.4f);
    launcher.Update(0.1f);
    EXPECT_EQ(down->exploded, 1);
    EXPECT_EQ(launcher.Find(8)->emitting, 0) << "the burst plays once";
    EXPECT_FLOAT_EQ(down->position.y, 0) << "a burst stays where it is";
    launcher.Update(0.1f);
    ASSERT_EQ(sounds.size(), 1u) << "one bang per firework";
    EXPECT_NE(sounds[0].find("\\datas\\sound\\fire_02.wav"), std::string::npos) << sounds[0];
    EXPECT_EQ(launcher.Count(), 2u) << "a burst that never ends stays";
}

TEST_F(Fireworks, AnEndedBurstIsRemovedAndAFireworkWithoutFlightDoesNotStopTheOthers) {
    burst.endTime = 0;  // the burst ends at its first update
    launcher.Launch(1, {0, 0, 0}, Tilted(0));
    launcher.Launch(2, {0, 0, 0}, Tilted(0));
    launcher.Launch(3, {0, 0, 0}, Tilted(3.14159265f));
    launcher.ForgetFlight(1);
    g_random = 0;
    launcher.Update(0.1f);
    EXPECT_GT(launcher.Flight(2)->position.y, 0) << "the next firework still rises";
    EXPECT_EQ(launcher.Flight(3), nullptr) << "its burst ended: removed with its flight";
    EXPECT_EQ(launcher.Find(3), nullptr);
    EXPECT_NE(launcher.Find(1), nullptr) << "the broken entry is skipped, not removed";
    launcher.Draw();
    EXPECT_EQ(launcher.DrawnLastFrame(), 1) << "drawn: the one with a flight";
    me->MoveTo(0, 251);
    launcher.Draw();
    EXPECT_EQ(launcher.DrawnLastFrame(), 0) << "beyond 250";
}

}  // namespace
