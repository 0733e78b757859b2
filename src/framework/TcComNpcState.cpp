/*
 * Steers pets around their owner and toward targets, and settles NPC motions that have ended. A
 * call makes one decision or one step: it reads the PetStateValues behind the view, writes the
 * outcome back there and asks the view for motions, paths or state changes. BeginMoveToTarget
 * prepares the heading for moveTarget, and StepTowardTarget falls back on that same point when the
 * terrain refuses a step. The distances that depend on a pet's size come from one row of kTables.
 * Shared between all pets are the installed world link and the scratch record of the single
 * helper.
 */
#include "framework/TcComNpcState.h"

#include <cmath>

#include "framework/GameGlobals.h"
#include "framework/OBJECT.h"
#include "framework/ObjectMessage.h"

namespace {

// The default link answers 0 to both tests: a step is refused, and a spot counts as free.
NpcStateWorldLink gDefaultWorld;
NpcStateWorldLink* gWorld = &gDefaultWorld;

// Columns follow PetDistanceTable: stop, run, sprint, sprintFactor, runFactor, side, back, behind,
// beside. In each row stop < run < sprint, which PaceFollowOwner relies on when it tests the
// distances from far to near.
constexpr PetDistanceTable kTables[4] = {
    {15, 40, 90, 2.3f, 1.7f, 3.5f, 2, 7.0f, 4.0f},
    {25, 50, 90, 2.5f, 1.6f, 5.0f, 3, 3.0f, 9.0f},
    {20, 40, 90, 2.5f, 1.5f, 6.3f, 7, 5.5f, 3.5f},
    {20, 40, 90, 3.0f, 1.5f, 6.3f, 7, 5.3f, 4.5f},
};
constexpr float kNearTarget = 40.0f;
constexpr float kAheadDot = 0.0001f;
constexpr float kSpotAhead = 5.0f;
constexpr uint32_t kMotionEnded = 0xFFFF;
constexpr uint32_t kActionEnded = 0xFFFC;

// Clamps instead of failing, so the index always fits kTables: class 3 gives row 0, class 5 row 1
// and class 9 row 3.
int TableIndex(int sizeClass) {
    const int i = sizeClass - 4;
    return i < 0 ? 0 : i > 3 ? 3 : i;
}

bool PositionOf(OBJECT* o, float out[3]) {
    // Zeroed before the query, so an object that writes nothing is taken to stand at the origin.
    out[0] = out[1] = out[2] = 0;
    if (!o)
        return false;
    // The object writes through the pointer carried in the integer argument, so out must have room
    // for three floats.
    o->OnMessage(ObjectMessageKind::kPositionQuery, reinterpret_cast<intptr_t>(out), 0);
    return true;
}

// Height is left out, so a pet on a slope above or below its owner is measured by ground distance
// alone.
float PlanarDistance(const float* a, const float* b) {
    const float dx = a[0] - b[0], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dz * dz);
}

float Sign(float from, float to) {
    return from < to ? 1.0f : from > to ? -1.0f : 0.0f;
}

// The common way out of a failed chase: back to following with no command. The target slot is left
// as it is.
void GiveUp(PetStateValues& v) {
    v.command = PetCommand::kNone;
    v.action = PetAction::kFollow;
    v.pendingState = 1;
}

}  // namespace

NpcStateWorldLink& NpcStateWorld() {
    return *gWorld;
}
// The link is not owned here; it must stay alive until another link or null replaces it.
void SetNpcStateWorldLink(NpcStateWorldLink* link) {
    gWorld = link ? link : &gDefaultWorld;
}

const PetDistanceTable& PetDistances(int sizeClass) {
    return kTables[TableIndex(sizeClass)];
}

TcComNpcState::~TcComNpcState() = default;

TcComNpcState& ComNpcState() {
    static TcComNpcState state;
    return state;
}

// True only when the whole motion has ended. The end of an action motion clears the action alone
// and returns false, because the NPC's motion carries on.
bool TcComNpcState::AdvanceNpcMotion(NpcMotionView& npc) {
    const uint32_t r = npc.AdvanceAnimation();
    if (r == kMotionEnded) {
        npc.ClearMotionWords();
        npc.ClearAction();
        npc.ClearBusy();
        const int mode = npc.PlayMode();
        if (mode == 1 || mode == 2)
            npc.ZeroRootMotion();
        return true;
    }
    if (r == kActionEnded)
        npc.ClearAction();
    return false;
}

// Records on which side of the pet the target lies, per axis: from x 10 to x 4 the sign is -1, and
// 0 when both are equal. Index 1 of stepSign is z, not y.
int TcComNpcState::BeginMoveToTarget(PetStateView& pet) {
    PetStateValues& v = pet.Values();
    v.stepSign[0] = Sign(v.position[0], v.moveTarget[0]);
    v.stepSign[1] = Sign(v.position[2], v.moveTarget[2]);
    v.stepFlags[0] = v.stepFlags[1] = false;
    return pet.FaceTowards(v.position, v.moveTarget);
}

// Between stop and run the pet keeps what it was doing, which prevents flicker at a single
// threshold: in class 4 a standing pet sets off beyond 40 and a moving one halts under 15.
int TcComNpcState::PaceFollowOwner(PetStateView& pet) {
    PetStateValues& v = pet.Values();
    if (v.hold)
        return 0;
    OBJECT* owner = pet.GetTargetObject(v.ownerSlot, 1);
    if (!owner)
        return 0;
    float o[3];
    PositionOf(owner, o);
    const float d = PlanarDistance(v.position, o);
    const int i = TableIndex(v.sizeClass);
    const PetDistanceTable& t = kTables[i];
    // For the local player's pet, an owner far off but ahead of it (positive dot product with the
    // facing) leaves pace and animation untouched. In class 4 this starts beyond 40 + 20 = 60.
    if (pet.IsOwnedByLocalPlayer() && d > t.run + 20.0f) {
        const float dot =
            v.facing[0] * (o[0] - v.position[0]) + v.facing[1] * (o[2] - v.position[2]);
        if (dot > kAheadDot)
            return i;
    }
    // The pace is set only on leaving the stand, while the animation speed follows the distance on
    // every call: in class 4, 1.7 * 4800 = 8160 at distance 50 and 2.3 * 4800 = 11040 at distance
    // 100.
    auto startMove = [&](uint8_t pace, float factor) {
        if (v.motion == kPetMotionStand) {
            pet.PlayMotion(kPetMotionMove, 0);
            v.pace = pace;
            v.motion = kPetMotionMove;
        }
        v.animationSpeed = factor * kNormalAnimationSpeed;
    };
    if (d > t.sprint) {
        startMove(PetPace::kRun, t.sprintFactor);
        return 0;
    }
    if (d > t.run) {
        startMove(PetPace::kWalk, t.runFactor);
        return 0;
    }
    if (d < t.stop) {
        // A ridden pet is marked as stopped too, but no stand motion is played on it.
        if (v.command != PetCommand::kRidden)
            pet.PlayMotion(kPetMotionStand, 0);
        v.pace = PetPace::kStopped;
        v.motion = kPetMotionStand;
        return 0;
    }
    // Here d is at most t.run, so only the class 5 row, with run 50, can pass this test, for
    // distances above 40 up to 50.
    if (v.motion != kPetMotionMove && d > kNearTarget) {
        pet.PlayMotion(kPetMotionMove, 0);
        v.motion = kPetMotionMove;
    }
    v.animationSpeed = kNormalAnimationSpeed;
    v.pace = PetPace::kWalk;
    return 0;
}

// Tries two spots on the pet's side of the owner, left and right of the line between them, then
// one on the far side; the first free one wins. With the owner at (0, 0), the pet at (10, 0) and
// class 4 they are (5, -3.5), (5, 3.5) and (-2, 0).
void TcComNpcState::ChooseSpotNearOwner(PetStateView& pet, float* point) {
    PetStateValues& v = pet.Values();
    const PetDistanceTable& t = kTables[TableIndex(v.sizeClass)];
    float ux = v.position[0] - point[0], uz = v.position[2] - point[2];
    float len = std::sqrt(ux * ux + uz * uz);
    if (!(len > 1e-6f)) {
        // A pet standing on its owner has no direction from it: take the pet's facing, so no
        // spot is ever made of a division by zero.
        ux = v.facing[0];
        uz = v.facing[1];
        len = std::sqrt(ux * ux + uz * uz);
        // The facing may be zero as well; +z then serves as a fixed direction.
        if (!(len > 1e-6f)) {
            ux = 0;
            uz = 1;
            len = 1;
        }
    }
    ux /= len;
    uz /= len;
    const float nx = uz, nz = -ux;  // u turned by +90 degrees
    const float candidates[3][2] = {
        {point[0] + kSpotAhead * ux + nx * t.side, point[2] + kSpotAhead * uz + nz * t.side},
        {point[0] + kSpotAhead * ux - nx * t.side, point[2] + kSpotAhead * uz - nz * t.side},
        {point[0] - t.back * ux, point[2] - t.back * uz},
    };
    for (const auto& c : candidates) {
        const float p[3] = {c[0], point[1], c[1]};
        if (NpcStateWorld().TestPovSet(p, v.collision[0]) == 0) {
            point[0] = c[0];
            point[2] = c[1];
            return;
        }
    }
}

int TcComNpcState::IsNearTarget(PetStateView& pet) {
    PetStateValues& v = pet.Values();
    OBJECT* target = pet.GetTargetObject(v.targetSlot, 0);
    if (!target)
        return 0;
    float p[3];
    PositionOf(target, p);
    return PlanarDistance(v.position, p) <= kNearTarget ? 1 : 0;
}

// Acts only while the action is kRidePending and returns 1 if it did. An attack request comes
// before mounting; with neither, the pet follows after its buff state.
int TcComNpcState::BeginRideOrBuff(PetStateView& pet) {
    PetStateValues& v = pet.Values();
    if (v.action != PetAction::kRidePending)
        return 0;
    if (v.requestedAction == PetAction::kAttack) {
        v.action = PetAction::kAttack;
        v.pendingState = PetAction::kRidePending;
        pet.ChangeState(PetStateKind::kBuff);
        return 1;
    }
    if (v.command == PetCommand::kRidden) {
        float factor = 0;
        switch (v.kind) {
            case 700401:
                factor = 1.2f;
                break;
            case 700402:
                factor = 1.5f;
                break;
            case 700403:
                factor = 2.0f;
                break;
            default:
                break;
        }
        // An unlisted kind keeps the ride speed it had.
        if (factor != 0) {
            v.rideSpeed = factor;
            pet.SetLocalRidingSpeed(factor);
        }
        OBJECT* owner = pet.GetTargetObject(v.ownerSlot, 1);
        // Without an owner or an effect manager the action stays kRidePending, so the next call
        // tries to mount again.
        if (!owner) {
            v.ridden = false;
        } else if (EffectManager()) {
            pet.MarkOwnerRiding(owner);
            v.ridden = true;
            v.action = PetAction::kRidden;
            v.command = PetCommand::kRidden;
        }
        return 1;
    }
    v.action = PetAction::kFollow;
    v.pendingState = PetAction::kRidePending;
    pet.ChangeState(PetStateKind::kBuff);
    return 1;
}

// Returns 1 when the pet gave up or has just set off after its target, otherwise 0, also after the
// switch to the attack state.
int TcComNpcState::ChaseTarget(PetStateView& pet) {
    PetStateValues& v = pet.Values();
    // Once a chase is under way these checks are skipped, so MoveTo is not issued again on every
    // call.
    if (v.command != PetCommand::kChase && v.command != PetCommand::kChaseB &&
        v.command != PetCommand::kHold) {
        OBJECT* target = pet.GetTargetObject(v.targetSlot, 0);
        if (!target) {
            GiveUp(v);
            return 1;
        }
        if (target->OnMessage(ObjectMessageKind::kDrawStateQuery, 0, 0) != 0) {
            pet.ClearPathAndTargets();
            GiveUp(v);
            return 1;
        }
        if (!pet.IsTargetInRange() && pet.IsOwnedByLocalPlayer()) {
            pet.ClearPathAndTargets();
            float p[3];
            PositionOf(target, p);
            pet.MoveTo(p);
            v.action = PetAction::kAttack;
            v.command = PetCommand::kChase;
            v.pendingState = 1;
            return 1;
        }
    }
    if (!pet.PathEmpty()) {
        v.command = PetCommand::kAttack;
        v.pendingState = PetAction::kAttack;
        pet.ChangeState(PetStateKind::kAttack);
    } else if (!pet.IsAttackableNpc(v.targetSlot)) {
        GiveUp(v);
        return 1;
    }
    return 0;
}

// Returns 0 when the pet did not move and no state changed, 1 otherwise.
int TcComNpcState::StepTowardTarget(PetStateView& pet) {
    PetStateValues& v = pet.Values();
    const float* r = v.orientation;
    const float* s = v.step;
    // Row vector times matrix: a step of (0, 0, 1) yields the third row, the model's forward
    // direction in the world.
    const float turned[3] = {s[0] * r[0] + s[1] * r[3] + s[2] * r[6],
                             s[0] * r[1] + s[1] * r[4] + s[2] * r[7],
                             s[0] * r[2] + s[1] * r[5] + s[2] * r[8]};
    const float next[3] = {v.position[0] + turned[0], v.position[1] + turned[1],
                           v.position[2] + turned[2]};
    if (next[0] == v.position[0] && next[2] == v.position[2])
        return 0;
    LocalPlayerLink* local = LocalPlayer();
    OBJECT* localObject = local ? local->PlayerObject() : nullptr;
    const bool riding =
        v.command == PetCommand::kRidden && localObject && localObject->slotIndex == v.ownerSlot;
    // Preset to the wanted point, so a test that reports a move without writing out still lands
    // there.
    float out[3] = {next[0], next[1], next[2]};
    const int result =
        NpcStateWorld().TestMove(v.position, next, out, scratch, v.collision, riding);
    if (result == 0) {
        // A refused step leaves the own object where it stands; another pet is put at its move
        // target in x and z and keeps its height.
        if (v.objectId == OwnObjectId()) {
            out[0] = v.moveTarget[0];
            out[1] = v.moveTarget[1];
            out[2] = v.moveTarget[2];
            return 0;
        }
        v.position[0] = v.moveTarget[0];
        v.position[2] = v.moveTarget[2];
        return 1;
    }
    if (result == 2) {
        v.moving = false;
        return 1;
    }
    v.position[0] = out[0];
    v.position[1] = out[1];
    v.position[2] = out[2];
    return 1;
}

void TcComNpcState::PlaceBesideOwner(PetStateView& pet) {
    PetStateValues& v = pet.Values();
    OBJECT* owner = pet.GetTargetObject(v.ownerSlot, 1);
    if (!owner)
        return;
    const PetDistanceTable& t = kTables[TableIndex(v.sizeClass)];
    float o[3];
    PositionOf(owner, o);
    // Stays +z if OwnerForward writes nothing, as its result is not checked.
    float f[3] = {0, 0, 1};
    pet.OwnerForward(owner, f);
    // With the owner at the origin facing +z and class 4, this point is (0, 0, 7) and the waypoint
    // below is (-4, 0, 0).
    const float behind[3] = {o[0] + f[0] * t.behind, o[1] + f[1] * t.behind,
                             o[2] + f[2] * t.behind};
    const float from[3] = {v.position[0], 0, v.position[2]};
    if (pet.FindPath(from, behind)) {
        v.moveTarget[0] = behind[0];
        v.moveTarget[2] = behind[2];
    }
    // The forward vector turned by 90 degrees in the ground plane; this waypoint is added whether
    // or not a path was found.
    const float beside[3] = {o[0] - f[2] * t.beside, o[1], o[2] + f[0] * t.beside};
    pet.AppendWaypoint(beside);
}
