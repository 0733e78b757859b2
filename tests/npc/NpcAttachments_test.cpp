// The soul orbs of a dying monster: their count, their flight through four segments into the
// absorbing player, and a player whose slot was taken over.
#include "npc/NpcTestWorld.h"

namespace {

using npctest::Body;
using npctest::NpcWorld;

struct NpcOrbs : NpcWorld {
    NPC1* n = nullptr;
    Body* player = nullptr;
    int clones = 0, released = 0, drawn = 0;
    std::vector<int32_t> absorbed;
    void SetUp() override {
        NpcWorld::SetUp();
        WriteMonster(15001, {21, 22});
        n = Make(10001, 15001);
        player = new Body(ObjectClassId::kPlayerCharacter, 3, 40, 0);
        NpcEffectLinks& e = NpcEffects();
        e.cloneOrb = [this] { return reinterpret_cast<void*>(static_cast<uintptr_t>(++clones)); };
        e.releaseOrb = [this](void*) { ++released; };
        e.drawOrb = [this](void*, const float*, float) { ++drawn; };
        e.orbsAbsorbed = [this](OBJECT* o, uint32_t) { absorbed.push_back(static_cast<int32_t>(o->objectId)); };
        e.orbRandom = [] { return 9u; };  // the largest step, every time
    }
    void TearDown() override {
        NpcEffects().cloneOrb = nullptr;
        NpcEffects().releaseOrb = nullptr;
        NpcEffects().drawOrb = nullptr;
        NpcEffects().orbsAbsorbed = nullptr;
        NpcEffects().orbRandom = nullptr;
        NpcWorld::TearDown();
    }
    // The absorb message's binding (opcode 6361).
    void Absorb(int count) { n->BindOrbsTo(player, count); }
};

TEST_F(NpcOrbs, TheCountIsTenAtMostOneForANegativeAndNoneForZero) {
    struct Case {
        int asked, kept;
    } cases[] = {{15, 10}, {-3, 1}, {0, 0}, {4, 4}};
    int before = 0;
    for (const Case& c : cases) {
        n->SetOrbCount(c.asked);
        EXPECT_EQ(n->orbCount, c.kept) << c.asked;
        EXPECT_EQ(clones - before, c.kept) << c.asked;
        before = clones;
    }
    // Each call gives back the orbs of the one before.
    EXPECT_EQ(released, 10 + 1 + 0);
}

TEST_F(NpcOrbs, FourSegmentsEndInTheAbsorbingPlayer) {
    Absorb(1);
    int steps = 0;
    int lastSegment = 0;
    while (n->orbsActive && steps < 1000) {
        EXPECT_GE(n->orbSegment, lastSegment);
        lastSegment = n->orbSegment;
        n->StepOrb(0);
        ++steps;
    }
    EXPECT_EQ(n->orbsActive, 0);
    EXPECT_EQ(absorbed, (std::vector<int32_t>{static_cast<int32_t>(player->objectId)}));
    EXPECT_EQ(lastSegment, 3);
    // 0.045 a step on segment 0, 0.0675 on 1 and 2, 0.09 on 3.
    EXPECT_EQ(steps, 23 + 15 + 15 + 12);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(n->orbCount, 0);
}

TEST_F(NpcOrbs, AReplacedTargetStopsThem) {
    Absorb(2);
    n->StepOrb(0);
    const float progress = n->orbProgress;
    EXPECT_GT(progress, 0);
    player->objectId = 4;  // the slot now holds someone else
    for (int i = 0; i < 100; ++i)
        n->StepOrb(0);
    EXPECT_EQ(n->orbProgress, progress);
    EXPECT_TRUE(absorbed.empty());
    EXPECT_EQ(n->orbsActive, 1);
}

// Stone: no mouse-over while it lasts; restored, the fade starts over.
TEST_F(NpcOrbs, PetrifyAndRestore) {
    n->mouseOver = 1;
    n->fadeStep = 2;
    n->SetStone(true);
    EXPECT_EQ(n->petrified, 1);
    EXPECT_EQ(n->mouseOver, 0);
    EXPECT_EQ(n->fadeStep, 2);
    n->SetStone(false);
    EXPECT_EQ(n->petrified, 0);
    EXPECT_EQ(n->fadeStep, 0);
}

}  // namespace
