// The shared NPC and pet steps on a pet view whose owner and target are recording objects at
// chosen places, with the terrain and path tests answered by the test.
#include "framework/TcComNpcState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fakes/RecordingObject.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectMessage.h"

namespace {

using fakes::RecordingObject;

// An object that answers the position query with its place.
struct Placed : RecordingObject {
    // Sets x and z only, so y stays 0 and the distances in these tests lie in the ground plane.
    // The handler captures this, so a copy would still answer with the first object's place; keep
    // a Placed where it was built.
    explicit Placed(const char* name, int32_t cls, float x, float z) : RecordingObject(name, cls) {
        pos[0] = x;
        pos[2] = z;
        // A position query is answered through param, taken as the address of three floats, and
        // the return value stays 0. Only the draw state query returns busy, and other kinds get 0.
        onMessage = [this](RecordingObject&, int kind, intptr_t param, intptr_t) {
            if (kind == ObjectMessageKind::kPositionQuery && param) {
                auto* f = reinterpret_cast<float*>(param);
                f[0] = pos[0];
                f[1] = pos[1];
                f[2] = pos[2];
            }
            return kind == ObjectMessageKind::kDrawStateQuery ? busy : 0;
        };
    }
    float pos[3] = {0, 0, 0};
    int busy = 0;
};

// Stands in for the pet: the state lives in v, the questions are answered from plain fields, and
// the actions with a visible effect are logged in calls in the order they arrive. The owner and
// target pointers are borrowed, so a test clears them before its Placed objects go out of scope.
class FakePet : public PetStateView {
public:
    PetStateValues v;
    OBJECT* owner = nullptr;
    OBJECT* target = nullptr;
    bool ownedByLocal = false;
    bool inRange = true;
    bool attackable = true;
    bool pathEmpty = true;
    bool findPath = true;
    std::vector<std::string> calls;

    PetStateValues& Values() override { return v; }
    // Mode 1 yields the owner and any other mode the target; the object id is ignored, so tests
    // need not set one.
    OBJECT* GetTargetObject(int32_t, int mode) override { return mode == 1 ? owner : target; }
    bool IsOwnedByLocalPlayer() override { return ownedByLocal; }
    void PlayMotion(int m, int) override { calls.push_back("motion " + std::to_string(m)); }
    // A fixed value that BeginMoveToTarget is expected to hand back, which shows that its result
    // comes from here.
    int FaceTowards(const float*, const float*) override { return 7; }
    bool FindPath(const float*, const float*) override { return findPath; }
    bool IsTargetInRange() override { return inRange; }
    bool IsAttackableNpc(int32_t) override { return attackable; }
    void MoveTo(const float*) override { calls.push_back("MoveTo"); }
    void ChangeState(PetStateKind k) override {
        // Anything other than kBuff is logged as an attack, so "state attack" does not prove which
        // other kind was passed.
        calls.push_back(k == PetStateKind::kBuff ? "state buff" : "state attack");
    }
    void ClearPathAndTargets() override { calls.push_back("clear"); }
    bool PathEmpty() override { return pathEmpty; }
    // Keeps x and z and drops the height.
    void AppendWaypoint(const float* p) override { waypoints.push_back({p[0], p[2]}); }
    void MarkOwnerRiding(OBJECT*) override { calls.push_back("riding"); }
    void SetLocalRidingSpeed(float f) override { localRide = f; }
    // The owner looks along +z, whichever object is asked about.
    bool OwnerForward(OBJECT*, float* f) override {
        f[0] = 0;
        f[1] = 0;
        f[2] = 1;
        return true;
    }
    std::vector<std::pair<float, float>> waypoints;
    float localRide = 0;
};

class World : public NpcStateWorldLink {
public:
    // Used up one per TestPovSet call and not restored, so each round of a loop has to set it
    // again.
    int refuse = 0;  // candidates to refuse before accepting
    int moveResult = 1;
    int moveCalls = 0;
    float moveTo[3] = {0, 0, 0};
    // Echoes the wanted place plus the moveTo offset, which is zero by default, and returns
    // moveResult as the terrain's verdict. The count lets a test show that no question was asked
    // at all.
    int TestMove(const float*, const float* to, float* out, int32_t*, const float*, bool) override {
        ++moveCalls;
        out[0] = to[0] + moveTo[0];
        out[1] = to[1];
        out[2] = to[2] + moveTo[2];
        return moveResult;
    }
    // Returns 1 for a refused spot. With refuse at 2 the answers run 1, 1, 0, and they stay 0 as
    // the counter goes negative.
    int TestPovSet(const float*, float) override { return refuse-- > 0 ? 1 : 0; }
};

class ComNpcStateTest : public ::testing::Test {
protected:
    void SetUp() override { SetNpcStateWorldLink(&world); }
    // Both links are global and point at objects that live no longer than one test, so they must
    // be cleared before the next test runs.
    void TearDown() override {
        SetNpcStateWorldLink(nullptr);
        SetEffectManager(nullptr);
    }
    World world;
    FakePet pet;
};

// The pet stands at the origin and the owner on the x axis, so the owner's x is the distance. For
// size class 4 the walk begins between 14 and 16; at 45 the pace is still a walk but with motion 4
// at 1.7 * 4800 = 8160, and at 95 it is a run at 2.3 * 4800 = 11040. A ridden pet that stops does
// not play the standing motion.
TEST_F(ComNpcStateTest, APetPacesBehindItsOwnerByDistance) {
    struct Case {
        float distance;
        int32_t command;
        uint8_t pace;
        int motion;
        float speed;
        bool standMotion;  // motion 3 was played
    };
    for (const Case& c : {Case{14, 0, PetPace::kStopped, 3, 4800, true},
                          Case{14, PetCommand::kRidden, PetPace::kStopped, 3, 4800, false},
                          Case{16, 0, PetPace::kWalk, 3, 4800, false},
                          Case{45, 0, PetPace::kWalk, 4, 1.7f * 4800, false},
                          Case{95, 0, PetPace::kRun, 4, 2.3f * 4800, false}}) {
        Placed owner("owner", ObjectClassId::kPlayerCharacter, c.distance, 0);
        pet.owner = &owner;
        pet.calls.clear();
        pet.v = PetStateValues{};
        pet.v.sizeClass = 4;
        pet.v.command = c.command;
        pet.v.motion = kPetMotionStand;
        EXPECT_EQ(ComNpcState().PaceFollowOwner(pet), 0);
        EXPECT_EQ(pet.v.pace, c.pace) << c.distance;
        EXPECT_EQ(pet.v.motion, c.motion) << c.distance;
        EXPECT_FLOAT_EQ(pet.v.animationSpeed, c.speed) << c.distance;
        // The motion field is 3 for the slow walk as well, so only the call log tells whether the
        // standing motion was really played.
        const bool stood =
            std::find(pet.calls.begin(), pet.calls.end(), "motion 3") != pet.calls.end();
        EXPECT_EQ(stood, c.standMotion) << c.distance << " " << c.command;
        pet.owner = nullptr;
    }
}

// Here u points from the owner to the pet and n is square to it. The candidates are tried as 5u +
// 3.5n = (5, -3.5), 5u - 3.5n = (5, 3.5) and -2u = (-2, 0). When all three are refused x and z are
// 0, which is both the owner's place and the value the point began with. The height is left alone
// throughout.
TEST_F(ComNpcStateTest, ASpotNearTheOwnerIsTheFirstFreeCandidate) {
    Placed owner("owner", ObjectClassId::kPlayerCharacter, 0, 0);
    pet.v.sizeClass = 4;
    pet.v.position[0] = 10;  // u = +x, n = (0, -1)
    for (int refused : {0, 1, 2, 3}) {
        world.refuse = refused;
        float point[3] = {0, 7, 0};
        ComNpcState().ChooseSpotNearOwner(pet, point);
        const float expect[4][2] = {{5, -3.5f}, {5, 3.5f}, {-2, 0}, {0, 0}};
        EXPECT_FLOAT_EQ(point[0], expect[refused][0]) << refused;
        EXPECT_FLOAT_EQ(point[2], expect[refused][1]) << refused;
        EXPECT_EQ(point[1], 7);
    }
}

// With no distance and no facing there is no direction to take u from, and dividing by the zero
// length would give NaN. The spot must still be finite and off the owner. The loop stops at two
// refusals because a third ends at (0, 0) in the test above, which the last check would reject.
TEST_F(ComNpcStateTest, APetOnItsOwnerGetsARealSpot) {
    pet.v.sizeClass = 5;
    pet.v.facing[0] = 0;
    pet.v.facing[1] = 0;
    for (int refused : {0, 1, 2}) {
        world.refuse = refused;
        float point[3] = {0, 0, 0};  // the pet stands exactly on the owner
        ComNpcState().ChooseSpotNearOwner(pet, point);
        EXPECT_TRUE(std::isfinite(point[0]) && std::isfinite(point[2])) << refused;
        EXPECT_GT(std::fabs(point[0]) + std::fabs(point[2]), 0.0f) << refused;
    }
}

// The limit is inclusive: 40.0 is near and 40.1 is not. Without a target the answer is 0, the same
// as for a far one.
TEST_F(ComNpcStateTest, TheTargetIsNearUpToFortyUnits) {
    for (float d : {39.9f, 40.0f, 40.1f}) {
        Placed target("t", ObjectClassId::kNpc, 0, d);
        pet.target = &target;
        EXPECT_EQ(ComNpcState().IsNearTarget(pet), d <= 40.0f ? 1 : 0) << d;
    }
    pet.target = nullptr;
    EXPECT_EQ(ComNpcState().IsNearTarget(pet), 0);
}

// The size classes' own distances, and the far owner ahead of the own pet, which the caller
// plans for instead of pacing.
TEST_F(ComNpcStateTest, PacingFollowsTheSizeClassAndLeavesAFarOwnerAheadToThePlan) {
    struct Case {
        int sizeClass;
        float distance;
        bool local;
        float facingX;
        int result;
        float speed;
    } cases[] = {
        {7, 91, false, 0, 0, 3.0f * 4800},     // beyond its sprint distance of 90
        {7, 89, false, 0, 0, 1.5f * 4800},     // beyond its run distance of 40
        {5, 95, false, 1, 0, 2.5f * 4800},     // another's pet facing its owner paces
        {5, 95, true, 1, 1, 1234},             // the own pet facing it: index 1, no pacing
        {5, 95, true, -1, 0, 2.5f * 4800},     // the own pet facing away paces
        {5, 69, true, 1, 0, 1.6f * 4800},      // within run distance + 20: paces
    };
    for (const Case& c : cases) {
        Placed owner("owner", ObjectClassId::kPlayerCharacter, c.distance, 0);
        pet.owner = &owner;
        pet.v = PetStateValues{};
        pet.v.sizeClass = c.sizeClass;
        // The owner is on the +x side, so 1 faces it and -1 faces away.
        pet.v.facing[0] = c.facingX;
        pet.v.facing[1] = 0;
        // A marker value: if it survives the call, the pacing code did not touch the speed.
        pet.v.animationSpeed = 1234;
        pet.ownedByLocal = c.local;
        EXPECT_EQ(ComNpcState().PaceFollowOwner(pet), c.result) << c.sizeClass << " " << c.distance;
        EXPECT_FLOAT_EQ(pet.v.animationSpeed, c.speed) << c.sizeClass << " " << c.distance;
        pet.owner = nullptr;
    }
    pet.ownedByLocal = false;
}

// Each axis gets its own sign, taken from target minus position, and an axis with no way to go
// gets 0 rather than a direction. From the origin, (5, -5) gives 1 and -1.
TEST_F(ComNpcStateTest, AMoveStartsWithTheSignsOfItsWay) {
    const float targets[][2] = {{5, -5}, {-5, 5}, {0, 0}};
    const float signs[][2] = {{1, -1}, {-1, 1}, {0, 0}};
    for (int i = 0; i < 3; ++i) {
        pet.v = PetStateValues{};
        pet.v.moveTarget[0] = targets[i][0];
        pet.v.moveTarget[2] = targets[i][1];
        // Raised first so that the check below shows the call lowering them.
        pet.v.stepFlags[0] = pet.v.stepFlags[1] = true;
        EXPECT_EQ(ComNpcState().BeginMoveToTarget(pet), 7);
        EXPECT_EQ(pet.v.stepSign[0], signs[i][0]) << i;
        EXPECT_EQ(pet.v.stepSign[1], signs[i][1]) << i;
        EXPECT_FALSE(pet.v.stepFlags[0] || pet.v.stepFlags[1]);
    }
}

// Logs each clearing call, so a test can compare both which ones were made and their order.
class FakeNpcMotion : public NpcMotionView {
public:
    uint32_t result = 0;
    int mode = 1;
    std::vector<std::string> calls;
    uint32_t AdvanceAnimation() override { return result; }
    void ClearMotionWords() override { calls.push_back("words"); }
    void ClearAction() override { calls.push_back("action"); }
    void ClearBusy() override { calls.push_back("busy"); }
    int PlayMode() override { return mode; }
    void ZeroRootMotion() override { calls.push_back("root"); }
};

// Only 0xFFFF ends the motion. It clears the words, the action and the busy mark in that order,
// and zeroes the root motion in play modes 1 and 2 but not in 0. 0xFFFC drops the action while the
// motion goes on, and 0xFFFE and 0 leave everything as it was.
TEST_F(ComNpcStateTest, AnNpcMotionEndsByItsAdvanceResult) {
    using Calls = std::vector<std::string>;
    struct Case {
        uint32_t result;
        int mode;
        bool ended;
        Calls calls;
    } cases[] = {
        {0xFFFF, 1, true, {"words", "action", "busy", "root"}},
        {0xFFFF, 2, true, {"words", "action", "busy", "root"}},
        {0xFFFF, 0, true, {"words", "action", "busy"}},
        {0xFFFC, 1, false, {"action"}},
        {0xFFFE, 1, false, {}},
        {0, 1, false, {}},
    };
    for (const Case& c : cases) {
        FakeNpcMotion npc;
        npc.result = c.result;
        npc.mode = c.mode;
        EXPECT_EQ(ComNpcState().AdvanceNpcMotion(npc), c.ended) << std::hex << c.result;
        EXPECT_EQ(npc.calls, c.calls) << std::hex << c.result << " mode " << c.mode;
    }
}

// The order matters, since each step adds to the position the one before it left: z goes from 0 to
// 2 and then to 4.
TEST_F(ComNpcStateTest, AZeroStepNeverAsksTheTerrain) {
    EXPECT_EQ(ComNpcState().StepTowardTarget(pet), 0);
    EXPECT_EQ(world.moveCalls, 0);
    pet.v.step[2] = 2;
    world.moveResult = 1;
    EXPECT_EQ(ComNpcState().StepTowardTarget(pet), 1);
    EXPECT_EQ(world.moveCalls, 1);
    EXPECT_FLOAT_EQ(pet.v.position[2], 2);
    EXPECT_FLOAT_EQ(pet.v.position[1], 0);  // a forward step turned by the upright model
    // A model pitched up: its forward step climbs by the third row's y.
    pet.v.orientation[7] = 0.5f;
    // The step is (0, 0, 2) in the model's own axes. Index 7 is the y of the third row of three,
    // so the climb is 2 * 0.5 = 1.
    EXPECT_EQ(ComNpcState().StepTowardTarget(pet), 1);
    EXPECT_FLOAT_EQ(pet.v.position[1], 1.0f);
    EXPECT_FLOAT_EQ(pet.v.position[2], 4.0f);
    pet.v.orientation[7] = 0;
    // Result 2 still counts as a step, with 1 returned, but it ends the movement.
    world.moveResult = 2;
    pet.v.moving = true;
    EXPECT_EQ(ComNpcState().StepTowardTarget(pet), 1);
    EXPECT_FALSE(pet.v.moving);
}

// Lets the ride test run with an effect manager installed that does nothing when asked to remove
// an effect.
struct NoEffects : EffectManagerLink {
    void RemoveObjectEffect(int32_t) override {}
};

// The kind picks the factor, which must reach both the pet's own rideSpeed and the local riding
// speed. localRide is not reset between rounds, but the three factors differ, so a value left from
// the round before would fail.
TEST_F(ComNpcStateTest, ARiddenPetTakesItsKindsSpeed) {
    struct Case {
        int32_t kind;
        float factor;
    };
    NoEffects effects;
    SetEffectManager(&effects);
    Placed owner("owner", ObjectClassId::kPlayerCharacter, 0, 0);
    for (const Case& c : {Case{700401, 1.2f}, Case{700402, 1.5f}, Case{700403, 2.0f}}) {
        pet.v = PetStateValues{};
        pet.owner = &owner;
        pet.v.action = PetAction::kRidePending;
        pet.v.command = PetCommand::kRidden;
        pet.v.kind = c.kind;
        EXPECT_EQ(ComNpcState().BeginRideOrBuff(pet), 1);
        EXPECT_FLOAT_EQ(pet.v.rideSpeed, c.factor);
        EXPECT_FLOAT_EQ(pet.localRide, c.factor);
        EXPECT_TRUE(pet.v.ridden);
        EXPECT_EQ(pet.v.action, PetAction::kRidden);
    }
    // Only the action is written here, the rest staying as the last ride left it, so a following
    // pet is turned away with 0.
    pet.v.action = PetAction::kFollow;
    EXPECT_EQ(ComNpcState().BeginRideOrBuff(pet), 0);
    pet.owner = nullptr;
}

// The three parts share one pet and v is not rebuilt, so the command is set back to 0 before the
// last part. A result of 1 goes with giving up or still chasing, and 0 with the attack having
// begun.
TEST_F(ComNpcStateTest, AChaseGivesUpAGoneTargetAndFollowsAFarOne) {
    pet.v.command = 0;
    pet.target = nullptr;
    EXPECT_EQ(ComNpcState().ChaseTarget(pet), 1);
    EXPECT_EQ(pet.v.action, PetAction::kFollow);
    EXPECT_EQ(pet.v.command, 0);

    Placed target("t", ObjectClassId::kNpc, 100, 0);
    pet.target = &target;
    pet.inRange = false;
    pet.ownedByLocal = true;
    EXPECT_EQ(ComNpcState().ChaseTarget(pet), 1);
    EXPECT_EQ(pet.v.command, PetCommand::kChase);
    EXPECT_EQ(pet.v.action, PetAction::kAttack);

    pet.v.command = 0;
    pet.inRange = true;
    pet.pathEmpty = false;
    EXPECT_EQ(ComNpcState().ChaseTarget(pet), 0);
    EXPECT_EQ(pet.v.command, PetCommand::kAttack);
    EXPECT_EQ(pet.calls.back(), "state attack");
    pet.target = nullptr;
}

// With the forward given as (0, 0, 1), the move target lies 7 along it, 20 + 7 = 27, at the
// owner's own x. The single waypoint is level with the owner and 4 to the -x side, 10 - 4 = 6.
TEST_F(ComNpcStateTest, ThePetTakesItsPlaceBehindAndBesideTheOwner) {
    Placed owner("owner", ObjectClassId::kPlayerCharacter, 10, 20);
    pet.owner = &owner;
    pet.v.sizeClass = 4;
    ComNpcState().PlaceBesideOwner(pet);
    EXPECT_FLOAT_EQ(pet.v.moveTarget[0], 10);
    EXPECT_FLOAT_EQ(pet.v.moveTarget[2], 27);
    ASSERT_EQ(pet.waypoints.size(), 1u);
    EXPECT_FLOAT_EQ(pet.waypoints[0].first, 6);
    EXPECT_FLOAT_EQ(pet.waypoints[0].second, 20);
    pet.owner = nullptr;
}

}  // namespace
