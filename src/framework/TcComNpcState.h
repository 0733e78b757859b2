#pragma once
// The movement and animation steps the NPC and pet states share: play an NPC's motion to its
// end, face and start a move toward a point, pace a pet behind its owner, pick a free spot near
// the owner, step along the heading with the terrain's move test, chase an attack target, mount
// a ridden pet. The helpers work on small views of the NPC's and pet's values, named by role;
// NPC1 and TcPet implement the views, the world installs the terrain and path tests.
#include <cstdint>

class OBJECT;

// Pet command codes and action modes the helpers read and write.
namespace PetCommand {
constexpr int32_t kNone = 0;
constexpr int32_t kRidden = 2008;
constexpr int32_t kHold = 2009;
constexpr int32_t kChase = 2013;
constexpr int32_t kChaseB = 2014;
constexpr int32_t kAttack = 2015;
}  // namespace PetCommand
namespace PetAction {
constexpr int32_t kFollow = 1;
constexpr int32_t kRidden = 30;
constexpr int32_t kAttack = 201;
constexpr int32_t kRidePending = 204;
}  // namespace PetAction
namespace PetPace {
constexpr uint8_t kWalk = 0;
constexpr uint8_t kRun = 1;
constexpr uint8_t kStopped = 2;
}  // namespace PetPace
constexpr int kPetMotionStand = 3;
constexpr int kPetMotionMove = 4;
constexpr float kNormalAnimationSpeed = 4800.0f;

// The values of a pet the helpers use, by role (the pet owns them).
struct PetStateValues {
    float position[3] = {0, 0, 0};                       // the model instance's position
    float facing[2] = {0, 1};                            // facing vector x, z
    float orientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};  // the model's rotation rows
    float animationSpeed = kNormalAnimationSpeed;
    int32_t ownerSlot = 0xFFFF;
    int32_t targetSlot = 0xFFFF;
    int32_t command = PetCommand::kNone;
    int32_t action = PetAction::kFollow;
    int32_t requestedAction = 0;
    int32_t pendingState = 0;
    bool hold = false;
    uint8_t pace = PetPace::kWalk;
    int32_t motion = kPetMotionStand;
    float moveTarget[3] = {0, 0, 0};
    float stepSign[2] = {0, 0};
    bool stepFlags[2] = {false, false};
    float collision[3] = {0, 0, 0};
    float step[3] = {0, 0, 0};  // the per-frame step in the model's frame
    bool moving = false;
    bool ridden = false;
    int sizeClass = 4;  // 4 to 7
    int32_t kind = 0;
    float rideSpeed = 1.0f;
    int32_t objectId = 0;
};

enum class PetStateKind { kBuff, kAttack };

// What the helpers ask of the pet object (TcPet).
class PetStateView {
public:
    virtual PetStateValues& Values() = 0;
    // Mode 0: a player or NPC only; mode 1: only the pet's own owner.
    virtual OBJECT* GetTargetObject(int32_t slot, int mode) = 0;
    virtual bool IsOwnedByLocalPlayer() = 0;
    virtual void PlayMotion(int motion, int playMode) = 0;
    virtual int FaceTowards(const float* from, const float* to) = 0;
    virtual bool FindPath(const float* from, const float* to) = 0;
    virtual bool IsTargetInRange() = 0;
    virtual bool IsAttackableNpc(int32_t slot) = 0;
    virtual void MoveTo(const float* position) = 0;
    virtual void ChangeState(PetStateKind state) = 0;
    virtual void ClearPathAndTargets() = 0;
    virtual bool PathEmpty() = 0;
    virtual void AppendWaypoint(const float* position) = 0;
    // Marks the owner as riding (its ride effect from the effect manager, four riding flags).
    virtual void MarkOwnerRiding(OBJECT* owner) = 0;
    // The local player's riding speed factor.
    virtual void SetLocalRidingSpeed(float factor) = 0;
    // The owner's forward vector (the third row of its matrix, its position query with 1).
    virtual bool OwnerForward(OBJECT* owner, float* forward3) = 0;

protected:
    ~PetStateView() = default;
};

// What AdvanceNpcMotion asks of an NPC (NPC1): the animation advance of its model and the
// values it clears.
class NpcMotionView {
public:
    // D3DModel::AdvanceAnimation of the NPC's instance: 0xFFFF a one-shot motion ended, 0xFFFC
    // an action motion ended, anything else nothing to do.
    virtual uint32_t AdvanceAnimation() = 0;
    virtual void ClearMotionWords() = 0;
    virtual void ClearAction() = 0;  // the action value and the action word
    virtual void ClearBusy() = 0;
    virtual int PlayMode() = 0;
    virtual void ZeroRootMotion() = 0;

protected:
    ~NpcMotionView() = default;
};

// The terrain's move test and the path finder's region test.
class NpcStateWorldLink {
public:
    virtual ~NpcStateWorldLink() = default;
    // 0 refused, 1 moved (out valid), 2 stopped.
    // owner: world (terrain)
    virtual int TestMove(const float* /*from*/, const float* /*to*/, float* /*out*/,
                         int32_t* /*scratch3*/, const float* /*collision3*/, bool /*riding*/) {
        return 0;
    }
    // 0 outside every walkable-region outline (a free spot).
    // owner: world (path finding)
    virtual int TestPovSet(const float* /*point*/, float /*parameter*/) { return 0; }
};
NpcStateWorldLink& NpcStateWorld();
void SetNpcStateWorldLink(NpcStateWorldLink* link);  // null: back to the default

// Distance tables by size class 4 to 7.
struct PetDistanceTable {
    float stop, run, sprint, sprintFactor, runFactor, side, back, behind, beside;
};
const PetDistanceTable& PetDistances(int sizeClass);

class TcComNpcState {
public:
    virtual ~TcComNpcState();

    bool AdvanceNpcMotion(NpcMotionView& npc);
    int BeginMoveToTarget(PetStateView& pet);
    int PaceFollowOwner(PetStateView& pet);
    // point: in the owner's position, out the chosen spot (x and z); unchanged when every
    // candidate is refused.
    void ChooseSpotNearOwner(PetStateView& pet, float* point);
    int IsNearTarget(PetStateView& pet);
    int BeginRideOrBuff(PetStateView& pet);
    int ChaseTarget(PetStateView& pet);
    int StepTowardTarget(PetStateView& pet);
    void PlaceBesideOwner(PetStateView& pet);

    // The scratch record the pet helpers hand to the terrain's move test.
    int32_t scratch[3] = {0, 0, 0};
};

// The one helper of the process.
TcComNpcState& ComNpcState();
