// The pet's buff, its motion together with its owner and the server's position correction.
#include <cmath>

#include "character/Pinokio.h"
#include "framework/FrameClock.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "model/D3DModel.h"
#include "npc/ObjectPositions.h"
#include "npc/PetStates.h"
#include "npc/TcPet.h"

namespace {

constexpr uint32_t kMotionEnded = 0xFFFF;
constexpr uint32_t kOnceEnded = 0xFFFC;

OBJECT* Owner(TcPet* pet) {
    return pet->GetTargetObject(pet->values.ownerSlot, 1);
}

void Stand(TcPet* pet) {
    pet->motionState = PetMotionState::kStanding;
    pet->Machine()->ChangeState(&TcPetStand::Instance());
}

void FollowOwner(TcPet* pet) {
    pet->values.command = PetCmd::kFollow;
    pet->values.action = PetAct::kFollow;
}

// Back to the target kept over the buff or the motion: attack it when in range, else walk to it.
// False when it is no longer there to attack.
bool ResumeSavedTarget(TcPet* pet) {
    PetStateValues& v = pet->values;
    if (!pet->IsAttackable(pet->savedTargetSlot))
        return false;
    v.action = PetAct::kAttack;
    v.command = PetCmd::kApproach;
    pet->motionState = PetMotionState::kStanding;
    v.targetSlot = pet->savedTargetSlot;
    pet->Machine()->ChangeState(&TcPetStand::Instance());
    if (pet->IsInAttackRange()) {
        pet->SendAttackRequest(false);
    } else {
        float at[3];
        PositionOf(ObjectAt(v.targetSlot), at);
        pet->SendMoveRequest(at);
    }
    return true;
}

// The motion a state plays to its end has ended (or there is none to wait for).
bool Ended(TcPet* pet, uint32_t code) {
    return !pet->animation || pet->animationResult == code;
}

}  // namespace

// ---- a buff: the skill's motion, then back to the target or the owner ----
void TcPetBuff::Enter(TcPet* pet) {
    pet->animationResult = 0;
    pet->PlayMotionNumber(pet->values.motion, 0);
    if (pet->values.motion == 204 && ThePetLinks().buffEffect) {
        static constexpr int32_t kBuffOfKind[4] = {700101, 700201, 700301, 700311};
        const int k = pet->look.bodyKind - 4;
        if (k >= 0 && k < 4)
            ThePetLinks().buffEffect(pet->slotIndex, kBuffOfKind[k]);
    }
}
void TcPetBuff::Execute(TcPet* pet) {
    if (!Ended(pet, kOnceEnded))
        return;
    PetStateValues& v = pet->values;
    if (v.targetSlot == v.ownerSlot && pet->lastStateCode == 2006) {
        FollowOwner(pet);
        pet->motionState = PetMotionState::kRunToOwner;
        pet->Machine()->ChangeState(&TcPetMove::Instance());
        return;
    }
    if (v.targetSlot != v.ownerSlot && ResumeSavedTarget(pet))
        return;
    FollowOwner(pet);
    Stand(pet);
}
void TcPetBuff::Exit(TcPet* pet) {
    PetStateValues& v = pet->values;
    // Left while the skill was still its command (a result came first): the target or the
    // owner again, and the skill command ends.
    if (v.command == PetCmd::kSkill) {
        if (v.targetSlot != v.ownerSlot && pet->IsAttackable(pet->savedTargetSlot)) {
            v.targetSlot = pet->savedTargetSlot;
            float at[3];
            if (pet->IsInAttackRange())
                pet->SendAttackRequest(false);
            else if (PositionOf(ObjectAt(v.targetSlot), at))
                pet->SendMoveRequest(at);
        }
        FollowOwner(pet);
        pet->motionState = PetMotionState::kStanding;
    }
    PetEndFlinch(pet);
    pet->skillId = 0;
    pet->lastStateCode = 204;
}
bool TcPetBuff::OnMessage(TcPet*, const Telegram&) {
    return false;
}

// ---- a motion together with the owner ----
void TcPetAction::Enter(TcPet* pet) {
    pet->animationResult = 0;
    pet->PlayMotionNumber(pet->values.motion, 4);
}
void TcPetAction::Execute(TcPet* pet) {
    if (!Ended(pet, kMotionEnded))
        return;
    PetStateValues& v = pet->values;
    if (pet->lastStateCode == 2006 && pet->savedTargetSlot == v.ownerSlot) {
        FollowOwner(pet);
        pet->motionState = PetMotionState::kRunToOwner;
        pet->Machine()->ChangeState(&TcPetMove::Instance());
        return;
    }
    switch (v.action) {
        case PetAct::kRide:
            v.command = PetCmd::kRidden;
            pet->motionState = PetMotionState::kRidden;
            v.motion = 4;
            pet->Machine()->ChangeState(&TcPetRide::Instance());
            return;
        case PetAct::kJoint:
            if (OBJECT* owner = Owner(pet))
                owner->OnMessage(PetMsg::kCommand, 0, 0);  // its joint motion ends
            FollowOwner(pet);
            Stand(pet);
            return;
        default: {
            float at[3];
            if (pet->IsAttackable(pet->savedTargetSlot) &&
                PositionOf(ObjectAt(pet->savedTargetSlot), at)) {
                v.targetSlot = pet->savedTargetSlot;
                v.action = PetAct::kAttack;
                v.command = PetCmd::kApproach;
                pet->SendMoveRequest(at);
            } else {
                FollowOwner(pet);
            }
            Stand(pet);
            return;
        }
    }
}
void TcPetAction::Exit(TcPet* pet) {
    if (pet->values.command != PetCmd::kRidden && pet->motionState != PetMotionState::kRidden) {
        // The owner still held in the joint motion is let go.
        auto* owner = dynamic_cast<Pinokio*>(Owner(pet));
        if (owner && pet->savedTargetSlot == pet->values.ownerSlot && owner->m_rideMotion != 0)
            owner->OnMessage(PetMsg::kCommand, 0, 0);
    }
    PetEndFlinch(pet);
    pet->lastStateCode = 100;
}
bool TcPetAction::OnMessage(TcPet*, const Telegram&) {
    return false;
}

// ---- the server's position correction: a quick walk to the point it gave ----
void TcPetRevisionMove::Enter(TcPet* pet) {
    PetStateValues& v = pet->values;
    for (int i = 0; i < 3; ++i)
        v.moveTarget[i] = pet->revisionTarget[i];
    ComNpcState().BeginMoveToTarget(*pet);
    pet->PlayMotionNumber(v.motion, 0);
    v.animationSpeed = 2.0f * kNormalAnimationSpeed;
    if (pet->model)
        pet->model->ticksPerSecond = v.animationSpeed;
}
void TcPetRevisionMove::Execute(TcPet* pet) {
    PetStateValues& v = pet->values;
    const bool moved = PetStep(pet);
    if (!moved && v.position[0] == v.moveTarget[0] && v.position[2] == v.moveTarget[2]) {
        Stand(pet);
        return;
    }
    if (PetArrived(pet))
        Stand(pet);
}
void TcPetRevisionMove::Exit(TcPet* pet) {
    PetStateValues& v = pet->values;
    v.animationSpeed = kNormalAnimationSpeed;
    if (pet->model)
        pet->model->ticksPerSecond = kNormalAnimationSpeed;
    const bool local = pet->IsOwnedByLocalPlayer();
    // After the correction the pet takes up what it was doing: the attack on its target.
    const auto resume = [&]() {
        if (!pet->IsAttackable(v.targetSlot))
            return false;
        float at[3];
        if (pet->IsInAttackRange()) {
            if (!pet->CanStrikeTarget() || !local)
                return false;
            pet->SendAttackRequest(false);
            v.action = PetAct::kAttack;
            v.command = PetCmd::kAttackAsked;
            return true;
        }
        if (!local || !PositionOf(ObjectAt(v.targetSlot), at))
            return false;
        pet->SendMoveRequest(at);
        v.action = PetAct::kAttack;
        v.command = PetCmd::kApproach;
        return true;
    };
    if (v.action == PetAct::kAttack) {
        resume();
    } else if (v.action == PetAct::kBackAfter) {
        if (!(pet->engage == 1 && v.targetSlot != v.ownerSlot && resume())) {
            v.action = PetAct::kBackAfter;
            v.targetSlot = v.ownerSlot;
        }
    }
    if (v.command == PetCmd::kCorrecting)
        v.command = PetCmd::kFollow;
    pet->lastStateCode = 2005;
}
bool TcPetRevisionMove::OnMessage(TcPet*, const Telegram&) {
    return false;
}
