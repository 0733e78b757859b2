// The arrow of a ranged attack: how fast it flies, what it hands the target on arrival (the
// hit, or the miss mark for a missed or blocked shot), and that it leaves without a hit when the
// target runs too far or vanishes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "character/HitNumber.h"
#include "character/PinokioFight.h"
#include "framework/FrameClock.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "model/D3DModel.h"
#include "model/ModelFiles.h"
#include "npc/FlyingOBJ.h"

namespace {

namespace gfx = platform::gfx;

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
        if (kind == 1024)
            return reinterpret_cast<intptr_t>(instance);
        if (kind == 1025) {
            const auto* hit = reinterpret_cast<const TechniqueHitRecord*>(param);
            const auto* detail = reinterpret_cast<const HitDetail*>(extra);
            damages.push_back(hit ? hit->value : -1);
            attackers.push_back(detail ? detail->userSlot : -1);
            withRecord.push_back(hit != nullptr);
            if (detail)
                details.push_back(*detail);
        }
        return 0;
    }
    ModelInstance* instance = nullptr;
    std::vector<bool> withRecord;
    std::vector<HitDetail> details;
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

// A shooter whose skeleton has the weapon bone: the arrow rests on it until the draw key of the
// attack, follows the draw until the release key and flies from there.
struct Skeleton {
    Skeleton() {
        root.name = "Bip01";
        root.index = 0;
        root.child = std::make_unique<BoneNode>();
        root.child->name = "dummy_weapon";
        root.child->index = 1;
        instance.skeletonRoot = &root;
        instance.boneMatrices.assign(2, modelfiles::IdentityMatrix());
        instance.boneMatrices[1]._41 = 3;  // the weapon 3 units beside the shooter
        instance.boneMatrices[1]._42 = 5;
        // Attack index 1: drawn from tick 100, released at tick 200.
        modelfiles::SetHeaderI32(instance.header.data(), modelfiles::kAniHitTimesOffset + 4, 100);
        modelfiles::SetHeaderI32(instance.header.data(), modelfiles::kAniMarkTimesOffset + 4, 200);
    }
    BoneNode root;
    ModelInstance instance;
};

TEST_F(ArrowWorld, TheArrowRestsOnTheWeaponUntilTheReleaseKey) {
    Skeleton bow;
    Body shooter(ObjectClassId::kPlayerCharacter, 0, 0);
    shooter.instance = &bow.instance;
    Body target(ObjectClassId::kNpc, 40, 0);
    TechniqueHitRecord hit = Hit(target, 8);
    hit.attackIndex = 1;
    FlyingOBJ* arrow = Shoot(shooter, hit);
    GetFrameClock().deltaSeconds = 0.1f;
    struct Step {
        float clock;
        int phase;
    };
    for (const Step& s : {Step{50, 0}, Step{99, 0}, Step{150, 1}, Step{199, 1}, Step{250, 2}}) {
        SCOPED_TRACE(s.clock);
        bow.instance.time = s.clock;
        RunUpdatePass();
        EXPECT_EQ(arrow->phase, s.phase);
        if (s.phase < 2) {
            EXPECT_FLOAT_EQ(arrow->position.x, 3) << "on the weapon";
            EXPECT_EQ(arrow->progress, 0.0f);
        }
    }
    EXPECT_FLOAT_EQ(arrow->start.x, 3) << "it flies from where the draw released it";
    EXPECT_FLOAT_EQ(arrow->start.y, 5);
    EXPECT_GT(arrow->progress, 0.0f);
    FlyOut(0.1f);
    EXPECT_EQ(target.damages, std::vector<int32_t>{8});
}

// A shooter whose skeleton lacks the weapon bone shoots from the given start at once, and the hit
// the server applied still arrives; a target of any other class than character, NPC or door ends
// the arrow without a hit; a shooter replaced in its slot takes the hit along.
TEST_F(ArrowWorld, MissingBonesStillHitButStrangeTargetsAndReplacedShootersDoNot) {
    BoneNode bare;
    bare.name = "Bip01";
    ModelInstance noWeapon;
    noWeapon.skeletonRoot = &bare;
    Body shooter(ObjectClassId::kPlayerCharacter, 0, 0);
    shooter.instance = &noWeapon;
    Body target(ObjectClassId::kNpc, 30, 0);
    FlyingOBJ* arrow = Shoot(shooter, Hit(target, 3));
    EXPECT_EQ(arrow->phase, 2);
    FlyOut(0.1f);
    EXPECT_EQ(target.damages, std::vector<int32_t>{3});

    Body item(ObjectClassId::kGroundItem, 30, 0);
    Shoot(shooter, Hit(item, 3));
    EXPECT_LE(FlyOut(0.1f), 2);
    EXPECT_TRUE(item.damages.empty());

    auto* first = new Body(ObjectClassId::kPlayerCharacter, 0, 0);
    const int slot = first->slotIndex;
    Shoot(*first, Hit(target, 4));
    delete first;
    Body second(ObjectClassId::kPlayerCharacter, 0, 0);
    ASSERT_EQ(second.slotIndex, slot);
    FlyOut(0.1f);
    EXPECT_EQ(target.damages, std::vector<int32_t>{3}) << "no second hit";
}

// An NPC's arrow hands its six fields on unchanged and no hit record; a player's arrow its hit
// record with the shooter's launch record.
TEST_F(ArrowWorld, AnNpcArrowHandsItsOwnRecordAndAPlayersArrowItsHit) {
    Body npc(ObjectClassId::kNpc, 0, 0);
    Body player(ObjectClassId::kPlayerCharacter, 20, 0);
    HitDetail six;
    six.one = 3;  // the NPC's attack step
    six.userSlot = npc.slotIndex;
    six.flag = 17;
    six.launchPoint = 0x1234;
    six.damage = 23;
    six.resultKind = 0;
    auto* arrow = new FlyingOBJ({0, 6, 0}, npc.slotIndex, player.slotIndex, nullptr, six, 4);
    EXPECT_EQ(arrow->arc, 0.0f) << "only the first attack step curves";
    EXPECT_EQ(arrow->hit.value, 17) << "the third field is the hit value";
    FlyOut(0.1f);
    ASSERT_EQ(player.details.size(), 1u);
    EXPECT_EQ(player.withRecord, std::vector<bool>{false});
    const HitDetail& got = player.details[0];
    EXPECT_EQ(got.one, 3);
    EXPECT_EQ(got.userSlot, npc.slotIndex);
    EXPECT_EQ(got.flag, 17);
    EXPECT_EQ(got.launchPoint, 0x1234);
    EXPECT_EQ(got.damage, 23);
    EXPECT_EQ(got.resultKind, 0);

    Shoot(player, Hit(npc, 9));
    FlyOut(0.1f);
    EXPECT_EQ(npc.withRecord, std::vector<bool>{true});
    EXPECT_EQ(npc.damages, std::vector<int32_t>{9});
    ASSERT_EQ(npc.details.size(), 1u);
    EXPECT_EQ(npc.details[0].one, 1);
    EXPECT_EQ(npc.details[0].userSlot, player.slotIndex);
}

// The streak: one point per drawn frame in flight, each living 0.2 s; a single point draws
// nothing and does not age; two points make one quad across the view, white, or red and twice as
// wide for effect kind 100.
TEST_F(ArrowWorld, TheStreakGrowsAgesAndDrawsFromTwoPoints) {
    Body shooter(ObjectClassId::kPlayerCharacter, 0, 0);
    Body target(ObjectClassId::kNpc, 100, 0);
    for (int32_t kind : {0, kRedTrailEffect}) {
        SCOPED_TRACE(kind);
        TechniqueHitRecord hit = Hit(target, 1, 5, 100);
        hit.effectKind = kind;
        FlyingOBJ* arrow = Shoot(shooter, hit);
        std::vector<TrailVertex> strip;
        const gfx::D3DXVECTOR3 down(0, -1, 0);  // looking straight down on a flight along x
        arrow->BuildTrail(0.05f, down, strip);
        ASSERT_EQ(arrow->TrailPoints(), 1);
        EXPECT_TRUE(strip.empty());
        EXPECT_FLOAT_EQ(arrow->trailOrder[0]->lifetime, kTrailLife) << "a lone point does not age";
        arrow->position.x = 10;
        arrow->BuildTrail(0.05f, down, strip);  // the first point ages only now
        ASSERT_EQ(arrow->TrailPoints(), 2);
        ASSERT_EQ(strip.size(), 4u);
        const float half = kind == kRedTrailEffect ? 0.6f : 0.3f;
        EXPECT_EQ(strip[0].colour, kind == kRedTrailEffect ? 0x30FF0000u : 0x30FFFFFFu);
        EXPECT_FLOAT_EQ(strip[0].z, strip[1].z) << "the oldest point has no width";
        EXPECT_NEAR(std::fabs(strip[2].z - strip[3].z), 2 * half * 0.75f, 1e-4)
            << "the newest point's width shrinks with its life";
        EXPECT_FLOAT_EQ(strip[2].x, 10);
        for (int i = 0; i < 4; ++i)
            arrow->BuildTrail(0.05f, down, strip);
        EXPECT_LE(arrow->TrailPoints(), 5);
        delete arrow;
    }
}

// The skill that is never drawn still flies and hits: its draw makes no streak.
TEST_F(ArrowWorld, TheHiddenSkillsArrowIsNeverDrawnButHits) {
    Body shooter(ObjectClassId::kPlayerCharacter, 0, 0);
    Body target(ObjectClassId::kNpc, 100, 0);
    AddOnMesh* fakeMesh = reinterpret_cast<AddOnMesh*>(&target);  // only compared, never read
    LaunchRecord launch;
    auto* hidden = new FlyingOBJ({0, 6, 0}, Hit(target, 6, 430101, 100), launch,
                                 shooter.slotIndex, fakeMesh, 0);
    auto* shown = new FlyingOBJ({0, 6, 0}, Hit(target, 2, 5, 100), launch, shooter.slotIndex,
                                fakeMesh, 0);
    GetFrameClock().deltaSeconds = 0.02f;
    RunUpdatePass();
    for (int i = 0; i < 3; ++i) {
        hidden->OnMessage(ObjectMessageKind::kDraw, 0, 0);
        shown->OnMessage(ObjectMessageKind::kDraw, 0, 0);
    }
    EXPECT_EQ(hidden->TrailPoints(), 0);
    EXPECT_GT(shown->TrailPoints(), 0);
    FlyOut(0.1f);
    std::vector<int32_t> got = target.damages;
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<int32_t>{2, 6}));
}

}  // namespace
