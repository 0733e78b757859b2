// The pet's queued skills and the server's skill replies, its defence of its owner, the pet
// windows' re-placement tick, its equipment looks and its offer to the cursor.
#include <cmath>
#include <cstring>

#include "app/CDirectInput.h"
#include "app/CDirectX.h"
#include "app/Cursor.h"
#include "framework/FrameClock.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "model/CharacterModel.h"
#include "model/D3DModel.h"
#include "npc/ObjectPositions.h"
#include "npc/PetStates.h"
#include "npc/TcPet.h"

namespace {

constexpr uint32_t kReplaceEveryMs = 3000;

bool IsRideSkill(int32_t skill) {
    return skill >= 700401 && skill <= 700403;
}

}  // namespace

uint32_t& PetReplaceTick() {
    static uint32_t tick = 0;
    return tick;
}

void TcPet::DropAttackSkills() {
    if (ThePetLinks().clearQuickSlotValues)
        ThePetLinks().clearQuickSlotValues();
    for (auto it = skillQueue.begin(); it != skillQueue.end();)
        it = it->kind == 1 ? skillQueue.erase(it) : it + 1;
}

void TcPet::ProcessQueuedSkill() {
    if (skillQueue.empty() || !stateMachine)
        return;
    const PetSkillRequest q = skillQueue.front();
    if (q.kind == 0) {
        // A skill the pet does not have is never asked for: nothing would answer it, and the
        // pet would wait on its skill command for good.
        skillQueue.pop_front();
        if (!SendSkillRequest(q.skillId, q.quickSlot != 0))
            return;
        values.action = PetAct::kUsingSkill;
        values.command = PetCmd::kSkill;
        skillId = q.skillId;
        return;
    }
    if (q.kind != 1)
        return;
    // The attack skill goes to the target when there is one to strike; it stays queued until
    // the attack result takes it off.
    const auto tryTarget = [&]() {
        if (!IsAttackable(values.targetSlot) || !IsWithinReach(values.targetSlot))
            return false;
        if (engage == 1 && IsInAttackRange()) {
            skillId = q.skillId;
            SendAttackRequest(q.quickSlot != 0);
            EmptyQueues();
            values.action = PetAct::kAttack;
            values.command = PetCmd::kSkill;
            if (motionState != PetMotionState::kStanding) {
                motionState = PetMotionState::kStanding;
                stateMachine->ChangeState(&TcPetStand::Instance());
            }
        } else {
            float at[3];
            PositionOf(ObjectAt(values.targetSlot), at);
            values.action = PetAct::kAttack;
            values.command = PetCmd::kSkill;
            engage = 1;
            SendMoveRequest(at);
        }
        return true;
    };
    if (tryTarget())
        return;
    LocalPlayerLink* lp = LocalPlayer();
    const int32_t selected = lp ? lp->SelectedTargetSlot() : kPetNoSlot;
    if (IsAttackable(selected) && IsWithinReach(selected)) {
        values.targetSlot = selected;
        if (tryTarget())
            return;
    }
    DropAttackSkills();
    if (aiMode != 2 && engage != 0)
        ReturnToOwner();
    else
        AutoAcquireTarget();
}

void TcPet::OnSkillReply(int32_t skill, uint8_t result, uint8_t flag) {
    if (!stateMachine)
        return;
    if (result == 1) {
        if (!IsRideSkill(skill) || flag) {
            // Granted: the buff state plays it (a ridden pet takes it through its ride state).
            savedTargetSlot = values.targetSlot;
            values.action = PetAct::kBuff;
            if (values.command != PetCmd::kRidden) {
                values.command = PetCmd::kSkill;
                motionState = PetMotionState::kBuffing;
                values.motion = 204;
            }
            skillId = skill;
        } else {
            // The ride boost ends.
            loyaltyApplied = 0;
            loyalty = 0;
        }
        return;
    }
    if (!IsOwnedByLocalPlayer() || values.command == PetCmd::kRidden)
        return;
    if (values.targetSlot == values.ownerSlot) {
        values.command = PetCmd::kFollow;
        values.action = PetAct::kFollow;
        motionState = PetMotionState::kRunToOwner;
        stateMachine->ChangeState(&TcPetMove::Instance());
        return;
    }
    if (!IsAttackable(values.targetSlot)) {
        ReturnToOwner();
        return;
    }
    int32_t code = PetCmd::kApproach;
    if (IsInAttackRange()) {
        if (!CanStrikeTarget())
            return;
        skillId = 0;
        SendAttackRequest(false);
        code = PetCmd::kAttackAsked;
    } else {
        float at[3];
        PositionOf(ObjectAt(values.targetSlot), at);
        SendMoveRequest(at);
    }
    values.action = PetAct::kAttack;
    values.command = code;
    motionState = PetMotionState::kStanding;
    stateMachine->ChangeState(&TcPetStand::Instance());
}

void TcPet::DefendOwner(int32_t attacker) {
    if (aiMode != 3 || values.command != PetCmd::kFollow || engage == 2)
        return;
    float at[3];
    if (!IsAttackable(attacker) || !IsWithinReach(attacker) || !PositionOf(ObjectAt(attacker), at))
        return;
    if (motionState != PetMotionState::kAttacking)
        DropAttackSkills();
    values.action = PetAct::kAttack;
    values.command = PetCmd::kApproach;
    engage = 1;
    values.targetSlot = attacker;
    SendMoveRequest(at);
}

void TcPet::OnReplaceTick() {
    // One time for all pets: the windows send the tick often, the pets move at most every 3 s.
    uint32_t& last = PetReplaceTick();
    const uint32_t now = Now();
    if (last != 0 && now - last <= kReplaceEveryMs)
        return;
    last = now ? now : 1;
    if (values.command == PetCmd::kRidden || engage != 0)
        return;
    if (motionState != PetMotionState::kStanding && motionState != PetMotionState::kMoving)
        return;
    if (values.action == PetAct::kAttack || values.action == PetAct::kBuff)
        return;
    Appear(0);
}

namespace {

// The equipment part a look selector dresses: the saddle (2) or the armour (0 for kinds 4
// and 7, 3 for the others).
int ArmourSlot(const ModelPartDesc& look) {
    return look.bodyKind == 4 || look.bodyKind == 7 ? 0 : 3;
}

}  // namespace

void TcPet::OnLooks(const uint8_t* data, intptr_t both) {
    if (!data)
        return;
    const auto dress = [&](int slot, int32_t item, bool noneIsDefault) {
        if (noneIsDefault && item == 0) {
            look.variant = 0;
            look.number = 1;
        } else {
            look.number = PetLookPartNumber(item);
        }
        look.partSlot = slot;
        if (model)
            DressModelPart(model, look, false);
    };
    if (!both) {
        int32_t item;
        std::memcpy(&item, data + 8, 4);
        const uint8_t selector = data[25];
        if (selector == 0)
            dress(2, item, false);
        else if (selector == 3)
            dress(ArmourSlot(look), item, false);
        return;
    }
    int32_t first, second;
    std::memcpy(&first, data, 4);
    std::memcpy(&second, data + 12, 4);
    dress(2, first, true);
    dress(ArmourSlot(look), second, true);
}

void TcPet::ResetLook(intptr_t which) {
    if (which != 0 && which != 3)
        return;
    look.variant = 0;
    look.number = 1;
    look.partSlot = which == 0 ? 2 : ArmourSlot(look);
    if (model)
        DressModelPart(model, look, false);
}

// Under the mouse the pet becomes the cursor's hovered object when it is the nearest one offered
// this frame (by view depth).
void TcPet::OfferToCursor() {
    Cursor* cursor = TheCursor();
    if (!cursor || !model || !model->parts[0])
        return;
    CursorPickRecord pick;
    const float* b = model->parts[0]->bounds;
    for (int i = 0; i < 3; ++i) {
        pick.boxMin[i] = values.position[i] + b[i];
        pick.boxMax[i] = values.position[i] + b[3 + i];
    }
    const InputPoint mouse = MousePosition();
    pick.screenX = mouse.x;
    pick.screenY = mouse.y;
    if (CDirectX* app = DirectX()) {
        const auto& v = app->viewMatrix.m;
        pick.distance = values.position[0] * v[0][2] + values.position[1] * v[1][2] +
                        values.position[2] * v[2][2] + v[3][2];
    }
    // The cursor's hover notice (1011) sets mouseOver during an accepted offer: the log line
    // compares with the state before it.
    const uint32_t was = mouseOver;
    const uint32_t over =
        cursor->OnMessage(kCursorMsgWorldOffer, reinterpret_cast<intptr_t>(&pick), slotIndex) != 0 ? 1 : 0;
    if (over && !was)
        LogLine("pet under the mouse : %d", static_cast<int>(objectId));
    mouseOver = over;
}
