// The arrow of a ranged attack: how fast it flies, what it hands the target on arrival (the
// hit, or the miss mark for a missed or blocked shot), and that it leaves without a hit when the
// target runs too far or vanishes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "character/HitNumber.h"
#include "character/PinokioFight.h"
#include "framework/FrameClock.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "npc/FlyingOBJ.h"

namespace {

// A world object of a class that answers its position and records the hits it gets.
class Body final : public OBJECT {
public:
    Body(int32_t cls, float x, float z) : OBJECT(cls, false), x_(x), z_(z) { layer = kNoLayer; }
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override {
        if (kind == ObjectMessageKind::kPositionQuery) {
            auto* p = reinterpret_cast<float*>(param);
            p[0] = x_, p[1] = 0, p[2] = z_;
            return 1;
        }
        if (kind == 1025) {
            const auto* hit = reinterpret_cast<const TechniqueHitRecord*>(param);
            const auto* detail = reinterpret_cast<const HitDetail*>(extra);
            damages.push_back(hit ? hit->value : -1);
            attackers.push_back(detail ? detail->userSlot : -1);
        }
        return 0;
    }
    void MoveTo(float x, float z) { x_ = x, z_ = z; }
    std::vector<int32_t> damages, attackers;

private:
    float x_, z_;
};

struct ArrowWorld : ::testing::Test {
    void TearDown() override {
        for (int i = 0; i < kObjectListSize; ++i)
            if (auto* o = ObjectAt(i); dynamic_cast<HitNumber*>(o) || dynamic_cast<FlyingOBJ*>(o))
                delete o;
        ClearObjectMessageQueue();
        ResetHitNumberSharedForTests();
        GetFrameClock().deltaSeconds = 0;
    }
    static TechniqueHitRecord Hit(const OBJECT& target, int32_t damage, int32_t skill = 0,
                                  int32_t kind = 0) {
        TechniqueHitRecord h;
        h.value = damage;
        h.targetSlot = target.slotIndex;
        h.technique = skill;
        h.kind = kind;
        return h;
    }
    static FlyingOBJ* Shoot(const OBJECT& source, const TechniqueHitRecord& hit, int result = 0) {
        LaunchRecord launch;
        launch.userSlot = source.slotIndex;
        return new FlyingOBJ({0, 6, 0}, hit, launch, source.slotIndex, nullptr, result);
    }
    static int Arrows() {
        int n = 0;
        for (int i = 0; i < kObjectListSize; ++i)
            n += dynamic_cast<FlyingOBJ*>(ObjectAt(i)) ? 1 : 0;
        return n;
    }
    // Runs update passes of dt seconds until no arrow is left; the passes it took.
    static int FlyOut(float dt, int limit = 100) {
        GetFrameClock().deltaSeconds = dt;
        int frames = 0;
        while (Arrows() > 0 && frames < limit) {
            RunUpdatePass();
            ++frames;
        }
        return frames;
    }
};

// A flight takes distance / 162 seconds but never less than a sixth of one; the hit arrives with
// its damage and the shooter's slot.
TEST_F(ArrowWorld, ArrowsFlyAtTheirSpeedAndHandOverTheHit) {
    Body shooter(ObjectClassId::kPlayerCharacter, 0, 0);
    struct Case {
        float distance;
        float seconds;
    };
    for (const Case& c : {Case{20, 1.0f / 6.0f}, Case{81, 0.5f}}) {
        SCOPED_TRACE(c.distance);
        Body target(ObjectClassId::kNpc, c.distance, 0);
        FlyingOBJ* arrow = Shoot(shooter, Hit(target, 42));
        EXPECT_NEAR(1.0f / arrow->speed, c.seconds, 0.005f);
        // At 60 passes a second, give or take the pass that delivers the arrow's deletion.
        EXPECT_NEAR(FlyOut(1.0f / 60.0f) / 60.0f, c.seconds, 1.5f / 60.0f);
        EXPECT_EQ(target.damages, std::vector<int32_t>{42});
        EXPECT_EQ(target.attackers, std::vector<int32_t>{shooter.slotIndex});
    }
}

// Plain shots curve, skills fly straight; the curve's middle lies above the straight line.
TEST_F(ArrowWorld, PlainShotsCurveAndSkillsFlyStraight) {
    Body shooter(ObjectClassId::kPlayerCharacter, 0, 0);
    Body target(ObjectClassId::kNpc, 60, 0);
    FlyingOBJ* plain = Shoot(shooter, Hit(target, 1));
    FlyingOBJ* skill = Shoot(shooter, Hit(target, 1, 5, 100));
    EXPECT_GE(plain->arc, 3.5f);
    EXPECT_LE(plain->arc, 5.375f);
    EXPECT_EQ(skill->arc, 0.0f);
    const float straight = (skill->start.y + skill->targetPosition.y) / 2;
    EXPECT_NEAR(skill->PathPoint(0.5f).y, straight, 1e-4);
    EXPECT_GT(plain->PathPoint(0.5f).y, straight + 1.0f);
    EXPECT_NEAR(plain->PathPoint(1.0f).x, 60.0f, 1e-3) << "it ends on the target";
    EXPECT_GE(plain->heightOffset, 4.0f);
    EXPECT_LE(plain->heightOffset, 7.75f);
}

// A missed or blocked shot leaves the mark instead of the hit: an NPC shows one mark for both, a
// player one each.
TEST_F(ArrowWorld, MissesAndBlocksLeaveTheirMark) {
    Body shooter(ObjectClassId::kPlayerCharacter, 0, 0);
    struct Case {
        int32_t targetClass;
        int result;
        const char* mark;
    };
    for (const Case& c : {Case{ObjectClassId::kNpc, 1, "miss_attack_npc.bmp"},
                          Case{ObjectClassId::kNpc, 2, "miss_attack_npc.bmp"},
                          Case{ObjectClassId::kPlayerCharacter, 1, "miss_attack_pc.bmp"},
                          Case{ObjectClassId::kPlayerCharacter, 2, "no_attack.bmp"}}) {
        SCOPED_TRACE(c.mark);
        Body target(c.targetClass, 10, 0);
        Shoot(shooter, Hit(target, 9), c.result);
        FlyOut(0.1f);
        EXPECT_TRUE(target.damages.empty());
        std::vector<std::string> marks;
        for (int i = 0; i < kObjectListSize; ++i)
            if (auto* n = dynamic_cast<HitNumber*>(ObjectAt(i))) {
                marks.push_back(n->pictureName.substr(n->pictureName.rfind('\\') + 1));
                delete n;
            }
        EXPECT_EQ(marks, std::vector<std::string>{c.mark});
    }
}

// A target that runs more than 200 units from the start, or that vanishes, takes the arrow along
// without a hit.
TEST_F(ArrowWorld, ATargetThatRunsOffOrVanishesGetsNoHit) {
    Body shooter(ObjectClassId::kPlayerCharacter, 0, 0);
    Body runner(ObjectClassId::kNpc, 150, 0);
    Shoot(shooter, Hit(runner, 5));
    GetFrameClock().deltaSeconds = 0.1f;
    RunUpdatePass();
    runner.MoveTo(260, 0);
    FlyOut(0.1f);
    EXPECT_TRUE(runner.damages.empty());

    auto* gone = new Body(ObjectClassId::kNpc, 100, 0);
    Shoot(shooter, Hit(*gone, 5));
    delete gone;
    EXPECT_LE(FlyOut(0.1f), 2);
    EXPECT_EQ(Arrows(), 0);
}

}  // namespace
