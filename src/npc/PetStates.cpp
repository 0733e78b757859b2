#include "npc/PetStates.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "character/Pinokio.h"
#include "framework/FrameClock.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "framework/Telegram.h"
#include "model/D3DModel.h"
#include "net/CharParser.h"
#include "npc/ObjectPositions.h"
#include "npc/TcPet.h"

namespace {

constexpr uint32_t kIdlePoseMs = 30000;
constexpr uint32_t kOwnerStillMs = 4000;
constexpr float kOwnerFar = 20.0f;
constexpr float kTargetArrive = 20.0f;
constexpr float kOwnerReach = 40.0f;  // a walk to the owner that ends farther goes again
constexpr float kRunSpeed = 30.0f;  // units a second at the normal animation rate
constexpr float kLandWithin = 0.01f;
constexpr float kDeathFadeSeconds = 2.5f;
constexpr uint32_t kMotionEnded = 0xFFFF;
constexpr uint32_t kOnceEnded = 0xFFFC;
constexpr uint32_t kHeldAtEnd = 0xFFFE;

OBJECT* Owner(TcPet* pet) {
    return pet->GetTargetObject(pet->values.ownerSlot, 1);
}

// The rider's destination (the owner's answer to its destination query).
void TakeOwnerDestination(TcPet* pet) {
    OBJECT* owner = Owner(pet);
    const intptr_t r = owner ? owner->OnMessage(PinokioMessage::kDestinationQuery, 0, 0) : 0;
    if (r == 0 || r == 1)
        return;
    const auto* goal = reinterpret_cast<const platform::gfx::D3DXVECTOR3*>(r);
    pet->rideGoal[0] = goal->x, pet->rideGoal[1] = goal->y, pet->rideGoal[2] = goal->z;
}

float Sign(float from, float to) {
    return from < to ? 1.0f : from > to ? -1.0f : 0.0f;
}

bool MotionEnded(TcPet* pet) {
    return !pet->animation || pet->animationResult == kMotionEnded ||
           pet->animationResult == kOnceEnded;
}

}  // namespace

bool PetStep(TcPet* pet) {
    PetStateValues& v = pet->values;
    const float d = PlanarDistance(v.position, v.moveTarget);
    float travel = kRunSpeed * v.animationSpeed / kNormalAnimationSpeed * GetFrameClock().deltaSeconds;
    if (!(travel > 0.0f))
        travel = 0.0f;
    // The heading: toward moveTarget, or the way the pet faces when it stands on it.
    float hx = v.facing[0], hz = v.facing[1];
    if (d > 1e-6f) {
        hx = (v.moveTarget[0] - v.position[0]) / d;
        hz = (v.moveTarget[2] - v.position[2]) / d;
        travel = std::min(travel, d);
    }
    const float h = std::sqrt(hx * hx + hz * hz);
    if (h > 1e-6f)
        hx /= h, hz /= h;
    // The model faces along minus its third row: the step is the travel backwards along it.
    const float rows[9] = {hz, 0, -hx, 0, 1, 0, -hx, 0, -hz};
    std::copy(rows, rows + 9, v.orientation);
    v.step[0] = v.step[1] = 0;
    v.step[2] = -travel;
    const bool landing = d > 1e-6f && travel >= d;
    const int r = ComNpcState().StepTowardTarget(*pet);
    // A step that reaches moveTarget ends on it, not a rounding away.
    if (r && landing && v.position[0] != v.moveTarget[0] &&
        PlanarDistance(v.position, v.moveTarget) < kLandWithin)
        v.position[0] = v.moveTarget[0], v.position[2] = v.moveTarget[2];
    pet->SetPosition(v.position[0], v.position[1], v.position[2]);
    if (pet->model)
        pet->model->ticksPerSecond = v.animationSpeed;
    return r != 0;
}

bool PetArrived(TcPet* pet) {
    PetStateValues& v = pet->values;
    const float sx = Sign(v.position[0], v.moveTarget[0]), sz = Sign(v.position[2], v.moveTarget[2]);
    if (sx * v.stepSign[0] <= 0.0f)
        v.stepFlags[0] = true;
    if (sz * v.stepSign[1] <= 0.0f)
        v.stepFlags[1] = true;
    v.stepSign[0] = sx, v.stepSign[1] = sz;
    return v.stepFlags[0] && v.stepFlags[1];
}

bool PetFlinchStep(TcPet* pet, int resumeMotion, int resumeMode) {
    if (pet->flinch == 1) {
        pet->flinch = 2;
        if (pet->model)
            pet->model->turnAngle = kPetFlinchYaw;
        pet->PlayMotionNumber(202, 1);
        return true;
    }
    if (pet->flinch != 2)
        return false;
    if (!pet->animation || pet->animationResult == kMotionEnded) {
        pet->flinch = 0;
        if (pet->model)
            pet->model->turnAngle = 0;
        pet->PlayMotionNumber(resumeMotion, resumeMode);
    }
    return true;
}

void PetEndFlinch(TcPet* pet) {
    pet->flinch = 0;
    if (pet->model)
        pet->model->turnAngle = 0;
}

bool PetRideOrBuff(TcPet* pet) {
    // The shared step reads the state left last, the skill and the motion state by role.
    PetStateValues& v = pet->values;
    v.requestedAction = pet->lastStateCode;
    v.kind = pet->skillId;
    v.pendingState = pet->motionState;
    const int r = ComNpcState().BeginRideOrBuff(*pet);
    if (r)
        pet->motionState = v.pendingState == 0 ? PetMotionState::kBuffing : v.pendingState;
    return r != 0;
}

// ---- global: the owner's telegrams and the pet's own target search ----
void TcPetGlobal::Enter(TcPet*) {}
void TcPetGlobal::Exit(TcPet*) {}
void TcPetGlobal::Execute(TcPet* pet) {
    if (pet->IsOwnedByLocalPlayer() && pet->deathState == 0)
        pet->AutoAcquireTarget();
}
bool TcPetGlobal::OnMessage(TcPet* pet, const Telegram& t) {
    PetStateValues& v = pet->values;
    const bool free = v.command == PetCmd::kFollow && v.action != PetAct::kAttack &&
                      pet->deathState == 0;
    switch (t.msg) {
        case PetTelegram::kGoToOwner:
        case PetTelegram::kGoToOwnerB:
            if (free)
                pet->Machine()->ChangeState(&TcPetMove::Instance());
            return true;
        case PetTelegram::kRiderMoves:  // the owner walks off while the pet is not ridden
        case PetTelegram::kOwnerMoved:
        case PetTelegram::kOwnerStopped:
            if (!free)
                return true;
            if (pet->DistanceToOwner() > kOwnerFar)
                pet->Machine()->ChangeState(&TcPetMove::Instance());
            else
                pet->ownerStillTick = TcPet::Now();
            return true;
        default:
            return false;
    }
}

// ---- standing ----
void TcPetStand::Enter(TcPet* pet) {
    pet->PlayMotionNumber(1, 1);
    pet->values.motion = kPetMotionStand;
    pet->idleTick = pet->stateTick = TcPet::Now();
}
void TcPetStand::Execute(TcPet* pet) {
    PetStateValues& v = pet->values;
    const uint32_t now = TcPet::Now();
    const bool local = pet->IsOwnedByLocalPlayer();
    // A long rest: the idle pose once, then the stand again.
    if (now - pet->idleTick > kIdlePoseMs) {
        pet->idleTick = now;
        if (pet->loopMotion != 2) {
            pet->PlayMotionNumber(2, 0);
            pet->loopMotion = 2;
        } else if (pet->animationResult == kOnceEnded) {
            pet->PlayMotionNumber(1, 1);
            pet->loopMotion = 0;
        }
    } else if (pet->loopMotion == 2 && pet->animationResult == kOnceEnded) {
        pet->loopMotion = 0;
        pet->PlayMotionNumber(1, 1);
    }
    if (PetFlinchStep(pet, 1, 1))
        return;
    if (local && v.command != PetCmd::kSkill && pet->engage != 2 && !pet->skillQueue.empty())
        pet->ProcessQueuedSkill();
    switch (v.action) {
        case PetAct::kAttack: {
            // The shared chase step: a confirmed attack starts it, a target gone or no longer
            // attackable sends the pet back to its owner, one out of reach is walked to.
            v.pendingState = pet->motionState;
            ComNpcState().ChaseTarget(*pet);
            pet->motionState = v.pendingState;
            if (!pet->Machine()->IsInState(TcPetStand::Instance()))
                return;
            break;
        }
        case PetAct::kBuff:
        case PetAct::kTogether: {
            const bool buff = v.action == PetAct::kBuff;
            v.action = pet->lastStateCode == 201 || pet->engage == 1 ? PetAct::kAttack : PetAct::kFollow;
            pet->motionState = buff ? PetMotionState::kBuffing : PetMotionState::kJoint;
            if (buff)
                pet->Machine()->ChangeState(&TcPetBuff::Instance());
            else
                pet->Machine()->ChangeState(&TcPetAction::Instance());
            return;
        }
        case PetAct::kBackAfter:
            v.action = PetAct::kFollow;
            pet->motionState = PetMotionState::kRunToOwner;
            pet->Machine()->ChangeState(&TcPetMove::Instance());
            return;
        default:
            break;
    }
    if (v.command == PetCmd::kFollow && now - pet->stateTick > kOwnerStillMs) {
        pet->stateTick = now;
        if (pet->DistanceToOwner() > kOwnerFar)
            pet->Machine()->ChangeState(&TcPetMove::Instance());
    }
}
void TcPetStand::Exit(TcPet* pet) {
    PetEndFlinch(pet);
    pet->lastStateCode = 1;
}
bool TcPetStand::OnMessage(TcPet*, const Telegram&) {
    return false;
}

// ---- walking to the owner or to a target ----
void TcPetMove::Enter(TcPet* pet) {
    PetStateValues& v = pet->values;
    OBJECT* to = v.targetSlot == v.ownerSlot ? Owner(pet) : pet->GetTargetObject(v.targetSlot, 0);
    if (!to)
        to = Owner(pet);
    float at[3];
    if (!PositionOf(to, at))
        return;
    if (!pet->replyDriven) {
        // Going to its owner the pet asks for a free spot beside it, not the owner's own place.
        if (to == Owner(pet))
            ComNpcState().ChooseSpotNearOwner(*pet, at);
        v.moveTarget[0] = at[0], v.moveTarget[1] = at[1], v.moveTarget[2] = at[2];
        if (pet->IsOwnedByLocalPlayer() && pet->moveRequestTick == 0)
            pet->SendMoveRequest(at);
    }
    pet->replyDriven = false;
    ComNpcState().BeginMoveToTarget(*pet);
    pet->PlayMotionNumber(kPetMotionMove, 1);
    v.motion = kPetMotionMove;
}
void TcPetMove::Execute(TcPet* pet) {
    PetStateValues& v = pet->values;
    if (v.action == PetAct::kTogether) {
        pet->motionState = PetMotionState::kStanding;
        pet->Machine()->ChangeState(&TcPetStand::Instance());
        return;
    }
    // A critical hit mid-walk: the flinch, then the run again.
    if (PetFlinchStep(pet, kPetMotionMove, 1))
        return;
    const bool local = pet->IsOwnedByLocalPlayer();
    if (pet->engage == 2 && ComNpcState().IsNearTarget(*pet)) {
        // Back within reach of what it walks to (its owner, after breaking off): the break-off
        // is over.
        pet->engage = 0;
    } else if (!local || v.command == PetCmd::kSkill || pet->engage == 2) {
        if (v.action == PetAct::kBuff || v.action == PetAct::kTogether) {
            const bool buff = v.action == PetAct::kBuff;
            v.action = PetAct::kBackAfter;
            pet->motionState = buff ? PetMotionState::kBuffing : PetMotionState::kJoint;
            if (buff)
                pet->Machine()->ChangeState(&TcPetBuff::Instance());
            else
                pet->Machine()->ChangeState(&TcPetAction::Instance());
            return;
        }
    } else if (!pet->skillQueue.empty()) {
        pet->ProcessQueuedSkill();
        return;
    }
    const bool toOwner = v.targetSlot == v.ownerSlot || v.targetSlot == kPetNoSlot;
    // Walking to a target: in reach, or at the walk's end, the local pet asks for its attack;
    // the stand state then waits for the server's confirmation. Without the request the pet
    // would stand beside its target for good (the stand state asks for nothing while it
    // approaches). A skill on its way keeps its own request.
    const auto strikeOrStand = [&] {
        if (local && !toOwner && v.action == PetAct::kAttack && v.command != PetCmd::kSkill) {
            if (pet->IsAttackable(v.targetSlot)) {
                pet->SendAttackRequest(false);
                pet->EmptyQueues();
                v.command = PetCmd::kAttackAsked;
                pet->motionState = PetMotionState::kStanding;
            }
        }
        pet->Machine()->ChangeState(&TcPetStand::Instance());
    };
    const auto standFree = [&] {
        v.command = PetCmd::kFollow;
        v.action = PetAct::kFollow;
        pet->motionState = PetMotionState::kStanding;
        pet->Machine()->ChangeState(&TcPetStand::Instance());
    };
    if (!toOwner && pet->IsInAttackRange()) {
        strikeOrStand();
        return;
    }
    // The step along the way; the pace then follows the owner's distance. An own pet whose owner
    // runs on far ahead stands: the owner's next move sends it again.
    if (!PetStep(pet))
        return;
    const float rateBefore = v.animationSpeed;
    const int ahead = ComNpcState().PaceFollowOwner(*pet);
    if (pet->model)
        pet->model->ticksPerSecond = v.animationSpeed;
    if (local && v.animationSpeed != rateBefore)
        LogLine("pet %d paces at %.1f", static_cast<int>(pet->objectId),
                static_cast<double>(v.animationSpeed / kNormalAnimationSpeed));
    if (local && ahead != 0 && pet->engage == 0 && !pet->turning) {
        standFree();
        return;
    }
    if (!PetArrived(pet))
        return;
    float next[3];
    if (pet->PopWaypoint(next)) {
        // The leg ended: on to the next point of the way.
        v.moveTarget[0] = next[0], v.moveTarget[1] = next[1], v.moveTarget[2] = next[2];
        if (local && pet->engage != 0)
            pet->SendMoveRequest(next);
        ComNpcState().BeginMoveToTarget(*pet);
        return;
    }
    // The walk's end: what it went to may have gone on meanwhile, and is walked to again.
    float at[3];
    OBJECT* to = toOwner ? Owner(pet) : pet->GetTargetObject(v.targetSlot, 0);
    if (!PositionOf(to, at)) {
        standFree();
        return;
    }
    if (PlanarDistance(at, v.position) > (toOwner ? kOwnerReach : kTargetArrive)) {
        v.stepFlags[0] = v.stepFlags[1] = false;
        Enter(pet);
        return;
    }
    if (v.action == PetAct::kBackAfter)
        v.action = PetAct::kFollow;
    if (toOwner) {
        // Where the own pet came to rest: an order given now reaches only what stands within
        // its reach of this place.
        if (local)
            LogLine("pet %d stands beside its owner at %.0f %.0f", static_cast<int>(pet->objectId),
                    static_cast<double>(at[0]), static_cast<double>(at[2]));
        pet->Machine()->ChangeState(&TcPetStand::Instance());
    } else {
        strikeOrStand();
    }
}
void TcPetMove::Exit(TcPet* pet) {
    PetEndFlinch(pet);
    pet->lastStateCode = 2006;
}
bool TcPetMove::OnMessage(TcPet*, const Telegram&) {
    return false;
}

// ---- confirmed attacks ----
void TcPetAttack::Enter(TcPet* pet) {
    PetStateValues& v = pet->values;
    if (pet->attackQueue.empty()) {
        pet->Machine()->ChangeState(&TcPetStand::Instance());
        return;
    }
    const PetAttackRecord& a = pet->attackQueue.front();
    v.command = PetCmd::kAttacking;
    pet->motionState = PetMotionState::kAttacking;
    v.motion = a.motion;
    pet->skillId = a.skillId;
    pet->animationResult = 0;
    std::memset(pet->hitFramesDone, 0, sizeof pet->hitFramesDone);
    float at[3];
    if (PositionOf(pet->GetTargetObject(v.targetSlot, 0), at)) {
        const float p[3] = {v.position[0], v.position[1], v.position[2]};
        pet->StartTurn(p, at);
    }
    pet->PlayMotionNumber(a.motion, 0);
    if (a.motion >= 301 && a.motion <= 303) {
        if (ThePetLinks().attackEffect)
            ThePetLinks().attackEffect(pet->slotIndex, v.targetSlot, a.skillId);
        if (pet->IsOwnedByLocalPlayer() && !pet->skillQueue.empty())
            pet->skillQueue.pop_front();
    }
}
void TcPetAttack::Execute(TcPet* pet) {
    PetStateValues& v = pet->values;
    OBJECT* target = pet->GetTargetObject(v.targetSlot, 0);
    if (!target || !MotionEnded(pet))
        if (target)
            return;
    pet->DeliverHits(target);
    if (!pet->attackQueue.empty())
        pet->attackQueue.pop_front();
    if (v.action == PetAct::kBackAfter) {
        v.action = v.targetSlot != v.ownerSlot && pet->engage == 1 ? PetAct::kAttack : PetAct::kFollow;
        pet->motionState = PetMotionState::kRunToOwner;
        pet->Machine()->ChangeState(&TcPetMove::Instance());
    } else {
        pet->Machine()->ChangeState(&TcPetStand::Instance());
    }
}
void TcPetAttack::Exit(TcPet* pet) {
    // A skill attack played out: the local pet strikes on with a plain attack.
    if (pet->skillId != 0 && pet->IsOwnedByLocalPlayer() && pet->CanStrikeTarget()) {
        pet->skillId = 0;
        pet->SendAttackRequest(false);
    }
    pet->flinch = 0;
    pet->values.motion = 1;
    pet->skillId = 0;
    std::memset(pet->hitFramesDone, 0, sizeof pet->hitFramesDone);
    if (pet->values.command == PetCmd::kAttacking)
        pet->values.command = PetCmd::kApproach;
    pet->lastStateCode = 201;
}
bool TcPetAttack::OnMessage(TcPet*, const Telegram&) {
    return false;
}

// ---- walking to the owner to be mounted ----
void TcPetGoUser::Enter(TcPet* pet) {
    PetStateValues& v = pet->values;
    OBJECT* owner = Owner(pet);
    float at[3];
    if (!PositionOf(owner, at)) {
        v.action = PetAct::kRide;
        v.command = PetCmd::kRidden;
        pet->Machine()->ChangeState(&TcPetRide::Instance());
        return;
    }
    if (v.action != PetAct::kRide) {
        // To act together the pet comes round behind its owner and ends at its side. Where no
        // way behind is found the walk starts from here, never from an earlier walk's goal.
        v.moveTarget[0] = v.position[0], v.moveTarget[1] = v.position[1],
        v.moveTarget[2] = v.position[2];
        ComNpcState().PlaceBesideOwner(*pet);
        ComNpcState().BeginMoveToTarget(*pet);
        pet->PlayMotionNumber(kPetMotionMove, 0);
        return;
    }
    v.moveTarget[0] = at[0], v.moveTarget[1] = at[1], v.moveTarget[2] = at[2];
    ComNpcState().BeginMoveToTarget(*pet);
    pet->PlayMotionNumber(pet->DistanceToOwner() > 12.0f ? 4 : 3, 0);
}
void TcPetGoUser::Execute(TcPet* pet) {
    PetStateValues& v = pet->values;
    OBJECT* owner = Owner(pet);
    if (!owner) {
        v.action = PetAct::kRide;
        v.command = PetCmd::kRidden;
        pet->Machine()->ChangeState(&TcPetRide::Instance());
        return;
    }
    PetStep(pet);
    if (!PetArrived(pet))
        return;
    float next[3];
    if (pet->PopWaypoint(next)) {
        // The leg ended: on to the next point of the way.
        v.moveTarget[0] = next[0], v.moveTarget[1] = next[1], v.moveTarget[2] = next[2];
        ComNpcState().BeginMoveToTarget(*pet);
        return;
    }
    if (v.action == PetAct::kRide) {
        const int set = PetRideSet(pet->look);
        if (set >= 0) {
            owner->OnMessage(PetMsg::kCommand, PetRideFirstMotion(set), 0);
            float at[3];
            PositionOf(owner, at);
            pet->SetPosition(at[0], pet->values.position[1], at[2]);
            pet->Machine()->ChangeState(&TcPetRide::Instance());
        } else {
            // A pet that cannot carry its owner stands beside it instead.
            v.action = PetAct::kFollow;
            v.command = PetCmd::kFollow;
            pet->Machine()->ChangeState(&TcPetStand::Instance());
        }
        return;
    }
    if (v.action == PetAct::kTogether) {
        // Together with the owner: the owner plays the joint motion of the pet's look.
        v.action = PetAct::kJoint;
        v.command = PetCmd::kTogether;
        owner->OnMessage(PetMsg::kCommand, PetJointMotion(pet->look), 0);
        pet->Machine()->ChangeState(&TcPetAction::Instance());
        return;
    }
    v.action = PetAct::kFollow;
    v.command = PetCmd::kFollow;
    pet->Machine()->ChangeState(&TcPetStand::Instance());
}
void TcPetGoUser::Exit(TcPet* pet) {
    pet->lastStateCode = 30;
}
bool TcPetGoUser::OnMessage(TcPet*, const Telegram&) {
    return false;
}

// ---- ridden ----
void TcPetRide::Enter(TcPet* pet) {
    pet->PlayMotionNumber(1, 1);
    pet->values.motion = 1;
    pet->values.command = PetCmd::kRidden;
}
void TcPetRide::Execute(TcPet* pet) {
    PetStateValues& v = pet->values;
    if (v.action == PetAct::kTogether) {
        v.action = PetAct::kRide;
        pet->motionState = PetMotionState::kJoint;
        pet->Machine()->ChangeState(&TcPetAction::Instance());
        return;
    }
    if (pet->IsOwnedByLocalPlayer() && v.command != PetCmd::kSkill && !pet->skillQueue.empty())
        pet->ProcessQueuedSkill();
    PetRideOrBuff(pet);
}
void TcPetRide::Exit(TcPet* pet) {
    pet->lastStateCode = 30;
}
bool TcPetRide::OnMessage(TcPet* pet, const Telegram& t) {
    if (t.msg != PetTelegram::kRiderMoves || !Owner(pet))
        return false;
    TakeOwnerDestination(pet);
    pet->Machine()->ChangeState(&TcPetRideMove::Instance());
    return true;
}

// ---- carrying the owner ----
void TcPetRideMove::Enter(TcPet* pet) {
    PetStateValues& v = pet->values;
    if (!Owner(pet)) {
        pet->loyaltyApplied = 0;
        v.action = PetAct::kRide;
        pet->Machine()->ChangeState(&TcPetRide::Instance());
        return;
    }
    v.moveTarget[0] = pet->rideGoal[0], v.moveTarget[1] = pet->rideGoal[1],
    v.moveTarget[2] = pet->rideGoal[2];
    ComNpcState().BeginMoveToTarget(*pet);
    pet->PlayMotionNumber(kPetMotionMove, 1);
    const float factor = pet->loyalty != 0 && pet->loyaltyApplied ? pet->loyalty : 1.0f;
    v.animationSpeed = factor * kNormalAnimationSpeed;
    if (pet->model)
        pet->model->ticksPerSecond = v.animationSpeed;
}
void TcPetRideMove::Execute(TcPet* pet) {
    PetStateValues& v = pet->values;
    OBJECT* owner = Owner(pet);
    if (!owner) {
        pet->loyaltyApplied = 0;
        v.action = PetAct::kRide;
        pet->Machine()->ChangeState(&TcPetRide::Instance());
        return;
    }
    if (v.action == PetAct::kTogether) {
        v.action = PetAct::kRide;
        pet->motionState = PetMotionState::kJoint;
        pet->Machine()->ChangeState(&TcPetAction::Instance());
        return;
    }
    if (pet->IsOwnedByLocalPlayer() && v.command != PetCmd::kSkill && !pet->skillQueue.empty())
        pet->ProcessQueuedSkill();
    if (v.action == PetAct::kBuff && PetRideOrBuff(pet)) {
        if (!pet->Machine()->IsInState(TcPetRideMove::Instance()))
            return;
        if (pet->loyalty != 0) {
            v.animationSpeed = pet->loyalty * kNormalAnimationSpeed;
            if (pet->model)
                pet->model->ticksPerSecond = v.animationSpeed;
        }
    }
    const bool moved = PetStep(pet);
    const bool onGoal = v.position[0] == v.moveTarget[0] && v.position[2] == v.moveTarget[2];
    if (auto* rider = dynamic_cast<Pinokio*>(owner))
        rider->SetPosition(pet->Position());
    if ((!moved && onGoal) || PetArrived(pet))
        pet->Machine()->ChangeState(&TcPetRide::Instance());
}
void TcPetRideMove::Exit(TcPet* pet) {
    // The ride move's mark is the pet's own, not the shared animation's.
    pet->rideMoveMark = 30;
    pet->values.animationSpeed = kNormalAnimationSpeed;
    pet->lastStateCode = 30;
}
bool TcPetRideMove::OnMessage(TcPet* pet, const Telegram& t) {
    if (t.msg != PetTelegram::kRiderMoves)
        return false;
    TakeOwnerDestination(pet);
    pet->Machine()->ChangeState(&TcPetRideMove::Instance());
    return true;
}

// ---- dead: the body fades and the parser removes the pet ----
void TcPetDead::Enter(TcPet* pet) {
    pet->deathFade = 1.0f;
    pet->values.motion = 203;
    pet->values.action = PetAct::kDead;
    pet->values.command = PetCmd::kApproach;
    pet->motionState = PetMotionState::kDead;
    std::memset(pet->motionSoundsPlayed, 0, 4);
    if (pet->deathState == 2)
        pet->PlayMotionNumber(1, 1);
    else
        pet->PlayMotionNumber(203, 2);
    pet->DropRider();
}
void TcPetDead::Execute(TcPet* pet) {
    switch (pet->deathState) {
        case 1:
            if (!pet->animation || pet->animationResult == kHeldAtEnd)
                pet->deathState = 2;
            return;
        case 2:
            pet->deathFade -= GetFrameClock().deltaSeconds / kDeathFadeSeconds;
            if (pet->deathFade <= 0) {
                pet->deathFade = 0;
                pet->deathState = 3;
            }
            return;
        case 3: {
            auto& pets = TheCharParser().Pets();
            auto it = pets.find(pet->objectId);
            if (it != pets.end() && it->second && it->second->state != 10) {
                it->second->state = 10;
                if (pet->IsOwnedByLocalPlayer() && ThePetLinks().resetPetWindows)
                    ThePetLinks().resetPetWindows(pet->objectId);
                if (ThePetLinks().hidePetGauge)
                    ThePetLinks().hidePetGauge(pet->objectId);
            }
            return;
        }
        default:
            return;
    }
}
void TcPetDead::Exit(TcPet* pet) {
    pet->lastStateCode = 203;
}
bool TcPetDead::OnMessage(TcPet*, const Telegram&) {
    return false;
}
