// The pet's messages, the server's results and the interface's commands, and its own target
// choice. Only the local player's pet asks the server and picks targets.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "character/HitNumber.h"
#include "character/Pinokio.h"
#include "framework/FrameClock.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "model/D3DModel.h"
#include "net/CombatMessages.h"
#include "npc/NPC1.h"
#include "npc/NpcLinks.h"
#include "npc/ObjectPositions.h"
#include "npc/PetGround.h"
#include "npc/PetStates.h"
#include "npc/TcPet.h"

namespace {

// Shortest wait between two target searches in mode 1, in milliseconds; AutoAcquireTarget tests
// with a strict greater-than, so a search needs more than 1000 ms since the last one.
constexpr uint32_t kAssistSearchMs = 1000;
constexpr uint32_t kAggressiveSearchMs = 2000;
// Limits where an unengaged pet may begin a search, measured from pet to owner; an engaged pet is
// not held to it.
constexpr float kAssistOwnerNear = 30.0f;
constexpr float kAggressiveRadius = 150.0f;
constexpr uint32_t kCriticalColour = 0xFFF9972B;
constexpr uint32_t kHitColour = 0xFFFFFF00;

}  // namespace

// The meaning of param, extra and the return value depends on kind. Several kinds carry pointers
// cast to intptr_t, so sender and handler must agree on the type behind them.
intptr_t TcPet::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case PetMsg::kDraw:
            if (param == 0)
                Draw();
            return 0;
        case PetMsg::kUpdate:
            FrameUpdate();
            Update();
            return 1;
        // param is a small code or a pointer: 0 asks for the address of the world matrix, 1 for
        // that of the model matrix, and any other value is taken as a float[3] to fill. Without a
        // model the first two give 0, which the caller must test.
        case PetMsg::kPosition:
            if (param == 0)
                return model ? reinterpret_cast<intptr_t>(&model->world) : 0;
            if (param == 1)
                return model ? reinterpret_cast<intptr_t>(&model->modelMatrix) : 0;
            {
                float* out = reinterpret_cast<float*>(param);
                out[0] = values.position[0], out[1] = values.position[1],
                out[2] = values.position[2];
            }
            return 1;
        case PetMsg::kMoveReply:
            // A dead pet drops the reply here, because OnMoveReply would switch the state machine
            // to a moving or standing state.
            if (param && motionState != PetMotionState::kDead)
                OnMoveReply(PetMoveBody::Read(reinterpret_cast<const uint8_t*>(param)));
            return 1;
        case PetMsg::kHighlight:
            if (param == 1) {
                // The pulse starts afresh only when the pointer arrives; repeated highlight
                // messages while mouseOver is set leave it running.
                if (!mouseOver)
                    pulseScale = 0.4f, pulseDir = 1.0f;
                mouseOver = 1;
            } else {
                mouseOver = 0;
            }
            return 1;
        case PetMsg::kModel:
            return reinterpret_cast<intptr_t>(model);
        case PetMsg::kHit:
            OnHit(reinterpret_cast<const void*>(param), reinterpret_cast<const void*>(extra));
            return 1;
        case PetMsg::kSpeed:
            // param points to a factor on the normal speed: 2.0 plays the animation at twice
            // kNormalAnimationSpeed.
            if (param && model)
                model->ticksPerSecond = *reinterpret_cast<const float*>(param) * kNormalAnimationSpeed;
            return 1;
        case PetMsg::kDeathQuery:
            return deathState;
        case PetMsg::kLabelPoint:
            return reinterpret_cast<intptr_t>(LabelPoint());
        case PetMsg::kAttackOwnersTarget:
        case PetMsg::kAttackOwnersTargetB: {
            if (values.command == PetCmd::kRidden)
                return 1;
            LocalPlayerLink* lp = LocalPlayer();
            const int32_t t = lp ? lp->SelectedTargetSlot() : kPetNoSlot;
            // A repeated order on the slot already under attack sends no second move request and
            // leaves the current command as it is.
            if (values.action == PetAct::kAttack && values.targetSlot == t) {
                LogLine("pet attack order : already on slot %d", static_cast<int>(t));
                return 1;
            }
            float at[3];
            // Every test comes before the first write, so a refused order leaves the pet's action,
            // target and engagement untouched.
            if (IsAttackable(t) && IsWithinReach(t) && PositionOf(ObjectAt(t), at)) {
                values.action = PetAct::kAttack;
                values.command = PetCmd::kApproach;
                // engage set to 1 is what later makes ReturnToOwner ask the server for the way
                // back instead of just running.
                engage = 1;
                values.targetSlot = t;
                SendMoveRequest(at);
            } else if (t != kPetNoSlot) {
                // Said, so that an order that moves nothing can be told from one never given.
                LogLine("pet attack order refused : slot %d %s (pet at %.0f %.0f)", static_cast<int>(t),
                        IsAttackable(t) ? "out of reach" : "not attackable",
                        static_cast<double>(values.position[0]), static_cast<double>(values.position[2]));
            }
            return 1;
        }
        case PetMsg::kTargeted:
            targeted = static_cast<uint32_t>(param);
            return 1;
        case PetMsg::kAttackResult: {
            // param: the target's slot of a confirmed attack (0 a result code); extra: the
            // report, read from the parser's payload (which holds the report's 48 bytes).
            attackRequestTick = 0;
            // The request tick is cleared ahead of this test, so an answer that reaches a dead pet
            // or comes without a report still ends the wait.
            if (motionState == PetMotionState::kDead || !extra)
                return 0;
            const PetAttackReport r = PetAttackReport::Read(reinterpret_cast<const uint8_t*>(extra),
                                                            PetAttackReport::kSize);
            // A confirmed attack is only queued here; its damage reaches the target later, through
            // DeliverHits. The code below handles plain result codes.
            if (param)
                return QueueAttack(r, static_cast<int32_t>(param));
            if (!OnAttackResult(r)) {
                // Result 6 has just started a correction through Correct, and going back to the
                // owner now would replace that movement.
                if (r.result != 6)
                    ReturnToOwner();
                return 0;
            }
            // The target can have died or gone while the request was under way, so it is tested
            // again before the attack continues.
            if (!IsAttackable(values.targetSlot)) {
                ReturnToOwner();
                return 0;
            }
            if (!IsOwnedByLocalPlayer())
                return 0;
            values.action = PetAct::kAttack;
            // With a skill in the report and a result other than 10, the pet only falls back to
            // approaching; no new request is sent from here.
            if (r.skillId && r.result != 10) {
                values.command = PetCmd::kApproach;
                return 0;
            }
            float at[3];
            // Picks the next request: out of range asks for a move towards the target, in range
            // asks for the next strike. In range but not yet able to strike, the pet keeps its
            // command and state.
            if (!IsInAttackRange()) {
                if (PositionOf(ObjectAt(values.targetSlot), at))
                    SendMoveRequest(at);
                values.command = PetCmd::kApproach;
            } else if (CanStrikeTarget()) {
                SendAttackRequest(false);
                values.command = PetCmd::kAttackAsked;
            } else {
                return 0;
            }
            // An attack motion already playing is left to finish; otherwise the pet stands while
            // the request just made is under way.
            if (motionState != PetMotionState::kAttacking) {
                motionState = PetMotionState::kStanding;
                stateMachine->ChangeState(&TcPetStand::Instance());
            }
            return 0;
        }
        case PetMsg::kHitList: {
            if (motionState == PetMotionState::kDead || !param)
                return 1;
            PetAttackReport r = PetAttackReport::Read(reinterpret_cast<const uint8_t*>(param),
                                                      PetAttackReport::kSize);
            if (r.attackKind != 150)
                QueueHits(r);
            return 1;
        }
        case PetMsg::kCommand:
            return OnCommand(param, static_cast<int>(extra));
        case PetMsg::kAiMode:
            SetAiMode(static_cast<int32_t>(param));
            return 1;
        case PetMsg::kLooks:
            OnLooks(reinterpret_cast<const uint8_t*>(param), extra);
            return 1;
        case PetMsg::kResetLook:
            ResetLook(param);
            return deathState;
        case PetMsg::kReplace:
            OnReplaceTick();
            return 1;
        default:
            return 1;
    }
}

// Takes a hit on this pet: number, flinch, shake, knock direction and hit mark. hitSource must
// point to a HitDetail that lives for the whole call; null is ignored.
void TcPet::OnHit(const void* attackerRecord, const void* hitSource) {
    (void)attackerRecord;
    const auto* h = static_cast<const HitDetail*>(hitSource);
    if (!h)
        return;
    // Recorded before the damage test, so even a blow without damage gives PickAssistTarget an
    // attacker to answer.
    lastAttackerSlot = h->userSlot;
    // Both 0 and 0xFFFF count as no damage: no number appears and the model does not shake.
    if (h->damage == 0 || h->damage == 0xFFFF)
        return;
    const bool critical = h->one == 1 && h->resultKind == 1;
    new HitNumber(values.position[0], values.position[1] + 13.0f, values.position[2],
                  critical ? kCriticalColour : kHitColour, h->damage, critical ? 1 : 0);
    if (critical)
        flinch = 1;
    if (model) {
        model->hitShake = 1.0f;
        float from[3];
        // The direction runs from the attacker to the pet at length 1. With the attacker at (7, 0,
        // -4) and the pet at (10, 0, 0), the difference (3, 0, 4) has length 5 and gives (0.6, 0,
        // 0.8). The +z default stays when the attacker has no position or stands on the same spot,
        // which also avoids dividing by zero.
        float dir[3] = {0, 0, 1};
        if (PositionOf(ObjectAt(h->userSlot), from)) {
            const float dx = values.position[0] - from[0], dy = values.position[1] - from[1],
                        dz = values.position[2] - from[2];
            const float len = std::sqrt(dx * dx + dy * dy + dz * dz);
            if (len > 0)
                dir[0] = dx / len, dir[1] = dy / len, dir[2] = dz / len;
        }
        std::memcpy(model->knockDirection, dir, sizeof dir);
    }
    // The mark needs an attacker that still exists in its slot, and the hook itself is optional,
    // hence the test before the call.
    if ((flinch == 0 || flinch == 1) && ObjectAt(h->userSlot)) {
        lastHitMarkKind = critical ? 3 : 2;
        if (NpcEffects().hitMark)
            NpcEffects().hitMark(slotIndex, h->userSlot, lastHitMarkKind);
    }
}

// Passes the queued hits to the target as one kHit message per hit. The queue is consumed, while
// attackQueue is read but not popped, so the caller must see to that.
void TcPet::DeliverHits(OBJECT* target) {
    if (!target)
        return;
    // Without a hit list the attack still lands as a single hit, with the damage of the front
    // attack record, or 0 when there is none.
    const int n = hitQueue.empty() ? 1 : static_cast<int>(hitQueue.size());
    // The front record is enough for the total, because QueueHits writes the report's whole damage
    // into each record. Summing the records would multiply it by the number of hits.
    const int32_t total = hitQueue.empty()
                              ? (attackQueue.empty() ? 0 : attackQueue.front().damage)
                              : hitQueue.front().damage;
    const int32_t whole = total < 0 ? 0 : total;
    // Damage 100 over 3 hits goes out as 33, 33 and 34: 100 / 3 is 33 and the remainder 1 is added
    // to the last hit.
    for (int i = 0; i < n; ++i) {
        // The attack's damage split exactly: every hit the same share, the rest on the last.
        const int32_t share = whole / n + (i == n - 1 ? whole % n : 0);
        HitDetail d;
        d.userSlot = slotIndex;
        d.one = 0;
        d.damage = share;
        d.resultKind = !hitQueue.empty() && hitQueue[static_cast<size_t>(i)].critical ? 1 : 0;
        damage = share;
        // Several reports can gather in the queue before delivery, so n may exceed kPetMaxHits;
        // the test keeps the index inside the limit.
        if (i < kPetMaxHits)
            hitFramesDone[i] = 1;
        // d is a local variable passed by address, so the receiver must take what it needs before
        // it returns.
        target->OnMessage(PetMsg::kHit, 0, reinterpret_cast<intptr_t>(&d));
    }
    hitQueue.clear();
}

// A kind of 200 or more is a result code, a lower one a granted movement. The local player's pet
// takes its next command from it; a mirrored pet also takes its destination, pace and target from
// the message.
void TcPet::OnMoveReply(const PetMoveBody& body) {
    EmptyQueues();
    moveRequestTick = 0;
    OBJECT* owner = GetTargetObject(values.ownerSlot, 1);
    if (IsOwnedByLocalPlayer()) {
        if (body.kind >= 200) {
            OnMoveResult(body);
            return;
        }
        if (!owner)
            return;
        // The owner's id is cut to its low 16 bits to match the id in the message; an id of 65541,
        // for example, compares as 5.
        if (body.targetId == static_cast<uint16_t>(owner->objectId)) {
            // A target that is the owner means following; any other means approaching an enemy,
            // except that an attack already asked for or a skill under way keeps its command.
            values.command = PetCmd::kFollow;
        } else if (values.command != PetCmd::kAttackAsked && values.command != PetCmd::kSkill) {
            values.action = PetAct::kAttack;
            values.command = PetCmd::kApproach;
        }
        // A pet already in kMoving is not restarted. replyDriven is set before the state change,
        // so it holds by the time the new state is entered.
        if (motionState != PetMotionState::kMoving) {
            motionState = PetMotionState::kRunToOwner;
            replyDriven = true;
            stateMachine->ChangeState(&TcPetMove::Instance());
        }
        return;
    }
    waypoints.clear();
    if (body.kind >= 200) {
        values.command = PetCmd::kFollow;
        values.action = PetAct::kFollow;
        motionState = PetMotionState::kStanding;
        values.moveTarget[0] = body.position[0], values.moveTarget[1] = 0,
        values.moveTarget[2] = body.position[2];
        stateMachine->ChangeState(&TcPetStand::Instance());
        return;
    }
    // The pace of a mirrored pet: how far it must go against the distance the server reported.
    const float dx = body.destination[0] - values.position[0],
                dz = body.destination[2] - values.position[2];
    // With 30 units to go and a reported distance of 20 the factor is 1.5. It is held between 1
    // and 3, so 100 against 20 gives 3 and not 5. A zero, negative or non-finite distance leaves
    // it at 1.
    float speed = 1.0f;
    if (body.distance > 0.0f && std::isfinite(body.distance)) {
        speed = std::sqrt(dx * dx + dz * dz) / body.distance;
        speed = speed < 1.0f ? 1.0f : speed > 3.0f ? 3.0f : speed;
    }
    lastSpeedFactor = speed;
    values.animationSpeed = speed * kNormalAnimationSpeed;
    if (model)
        model->ticksPerSecond = values.animationSpeed;
    if (owner && body.targetId == static_cast<uint16_t>(owner->objectId)) {
        values.command = PetCmd::kFollow;
        values.action = PetAct::kFollow;
    } else {
        values.action = PetAct::kAttack;
        values.command = PetCmd::kApproach;
    }
    // An id with no object on this client falls back to the owner's slot.
    OBJECT* t = FindObjectById(body.targetId);
    values.targetSlot = t ? t->slotIndex : values.ownerSlot;
    motionState = PetMotionState::kRunToOwner;
    values.moveTarget[0] = body.destination[0], values.moveTarget[1] = body.destination[1],
    values.moveTarget[2] = body.destination[2];
    replyDriven = true;
    stateMachine->ChangeState(&TcPetMove::Instance());
}

// Handles the result codes for the local player's own pet. While a correction runs they are
// ignored, so that none of them can break it off.
void TcPet::OnMoveResult(const PetMoveBody& body) {
    if (values.command == PetCmd::kCorrecting || !GetTargetObject(values.ownerSlot, 1))
        return;
    switch (body.kind) {
        case 200:
        case 201:
        case 203:
            ReturnToOwner();
            return;
        case 202:
            Correct(body.position, false);
            return;
        // The named target is set aside in excludedTargetId, which FindNearestMonster passes over,
        // and the pet stands with its owner as its target again.
        case 204:
            excludedTargetId = body.avoidId;
            values.command = PetCmd::kFollow;
            values.action = PetAct::kFollow;
            values.targetSlot = values.ownerSlot;
            motionState = PetMotionState::kStanding;
            stateMachine->ChangeState(&TcPetStand::Instance());
            return;
        // Runs back without a request to the server and clears engage, unlike the break-off in
        // ReturnToOwner, which sets it to 2.
        case 207:
            values.command = PetCmd::kFollow;
            values.action = PetAct::kFollow;
            values.targetSlot = values.ownerSlot;
            motionState = PetMotionState::kRunToOwner;
            stateMachine->ChangeState(&TcPetMove::Instance());
            engage = 0;
            return;
        default:
            return;
    }
}

// Returns true when the attack may go on, and OnMessage then chooses the next request. On false,
// the cases with a movement of their own have already started it here.
bool TcPet::OnAttackResult(const PetAttackReport& r) {
    EmptyQueues();
    switch (r.result) {
        // Both codes complete the skill at the head of the queue, so it is removed and will not be
        // asked for again; result 8 goes on without touching the queue.
        case 1:
        case 10:
            if (!skillQueue.empty())
                skillQueue.pop_front();
            skillId = 0;
            return true;
        case 8:
            return true;
        case 2:
        case 3:
        case 7:
            ReturnToOwner();
            return false;
        case 6:
            Correct(r.position, true);
            return false;
        case 255:
            values.command = PetCmd::kFollow;
            values.action = PetAct::kFollow;
            values.targetSlot = values.ownerSlot;
            // With engage at 2, AutoAcquireTarget does not search and OnCommand refuses skills of
            // kind 1.
            engage = 2;
            motionState = PetMotionState::kMoving;
            stateMachine->ChangeState(&TcPetMove::Instance());
            return false;
        default:
            return false;
    }
}

// Plain attacks line up behind one another, while an attack with a skill first empties the queues
// and so takes precedence over what was waiting.
int TcPet::QueueAttack(const PetAttackReport& r, int32_t targetSlot) {
    if (r.skillId)
        EmptyQueues();
    values.action = PetAct::kAttack;
    values.targetSlot = targetSlot;
    PetAttackRecord a;
    a.motion = r.attackKind;
    a.skillId = r.skillId;
    a.damage = static_cast<int16_t>(r.damage & 0xFFFF);
    a.targetSlot = static_cast<uint16_t>(targetSlot);
    a.word = r.word;
    a.lastByte = r.lastByte;
    attackQueue.push_back(a);
    return 0;
}

// Turns a hit report into records for DeliverHits. The report is not const because the hit count
// may be overwritten below.
void TcPet::QueueHits(PetAttackReport& r) {
    // The high bit of the count is a signal and not a number: it empties the queues and adds no
    // hits.
    if (r.hitCount & 0x80) {
        EmptyQueues();
        return;
    }
    // This attack kind and the skill below have fixed hit counts that override the reported one;
    // if both match, the skill's 5 wins, being set last.
    if (r.attackKind == 302)
        r.hitCount = 3;
    if (r.skillId == 710103)
        r.hitCount = 5;
    // A report carries five damages at most: a longer list is cut there.
    const int n = r.hitCount > kPetMaxHits ? kPetMaxHits : r.hitCount;
    // The critical bits read from bit 2 downwards: a value of 5, binary 101, makes the first and
    // third hits critical and the second plain.
    for (int i = 0; i < n; ++i) {
        PetHitRecord h;
        h.hitKind = static_cast<uint8_t>(r.attackKind & 0xFF);
        h.damage = r.damage < 0 ? 0 : r.damage;
        // Critical bits for the first three hits only.
        h.critical = i <= 2 ? static_cast<uint8_t>((r.critical >> (2 - i)) & 1) : 0;
        hitQueue.push_back(h);
    }
}

// engage decides how the pet goes back: 1 means engaged, 2 already breaking off, 0 free. Since the
// first branch sets it to 2, a second call in a row takes the other branch.
void TcPet::ReturnToOwner() {
    // The owner's id follows from the pet's own: kPetFirstId + 6 and kPetFirstId + 7 both give 3,
    // so two neighbouring pet ids share one owner.
    OBJECT* owner = FindObjectById(values.objectId >= kPetFirstId ? (values.objectId - kPetFirstId) / 2 : -1);
    if (!owner || !stateMachine)
        return;
    float at[3];
    values.command = PetCmd::kFollow;
    values.targetSlot = values.ownerSlot;
    if (engage == 1 && IsOwnedByLocalPlayer() && PositionOf(ObjectAt(values.ownerSlot), at)) {
        // An engaged pet breaks off: it asks to go back and waits standing for the answer.
        values.action = PetAct::kFollow;
        motionState = PetMotionState::kStanding;
        engage = 2;
        SendMoveRequest(at);
        stateMachine->ChangeState(&TcPetStand::Instance());
    } else {
        values.action = PetAct::kBackAfter;
        motionState = PetMotionState::kRunToOwner;
        stateMachine->ChangeState(&TcPetMove::Instance());
    }
    // Requests of kind 1, queued by OnCommand with sub 1, are dropped on the way back, and those
    // of kind 0 stay. erase returns the next element, so the iterator must not also be advanced
    // after it.
    for (auto it = skillQueue.begin(); it != skillQueue.end();)
        it = it->kind == 1 ? skillQueue.erase(it) : it + 1;
}

// Mode 0 drops all waiting work and calls the pet back at once. A ridden pet only stores the mode,
// since going back would overwrite its ridden command.
void TcPet::SetAiMode(int32_t mode) {
    aiMode = mode;
    if (mode == 0 && values.command != PetCmd::kRidden) {
        EmptyQueues();
        skillQueue.clear();
        ReturnToOwner();
    }
}

// Moves the pet to a position given by the server. The command kCorrecting also shields the
// movement, because OnMoveResult returns early while it is set.
void TcPet::Correct(const float* position, bool attacking) {
    for (int i = 0; i < 3; ++i)
        revisionTarget[i] = position[i];
    if (attacking)
        values.action = PetAct::kAttack;
    values.command = PetCmd::kCorrecting;
    motionState = PetMotionState::kCorrecting;
    values.motion = 4;
    stateMachine->ChangeState(&TcPetRevisionMove::Instance());
}

void TcPet::OnStatusResult(int32_t code) {
    OBJECT* owner = GetTargetObject(values.ownerSlot, 1);
    switch (code) {
        case 1:
            // A motion together: the pet walks to its owner for the joint motion.
            savedTargetSlot = values.targetSlot;
            values.motion = 101;
            motionState = PetMotionState::kJoint;
            if (!owner)
                return;
            values.action = PetAct::kTogether;
            // A value of 1 tells the owner that the joint action begins; DropRider sends 0 to end
            // it.
            owner->OnMessage(PetMsg::kCommand, 1, 0);
            values.command = PetCmd::kApproach;
            stateMachine->ChangeState(&TcPetGoUser::Instance());
            return;
        case 2:
            // A pet that is attacking ignores this code entirely, so its target and command
            // survive.
            if (values.action == PetAct::kAttack)
                return;
            values.action = PetAct::kTogether;
            values.command = PetCmd::kApproach;
            savedTargetSlot = values.targetSlot;
            values.motion = 102;
            return;
        // The command becomes kRidden while the pet is still on its way to the owner. OnCommand
        // therefore also checks for the TcPetGoUser state to tell this approach from a ride under
        // way.
        case 3:
            if (!owner)
                return;
            values.action = PetAct::kRide;
            values.command = PetCmd::kRidden;
            motionState = PetMotionState::kRidden;
            loopMotion = 0;
            stateMachine->ChangeState(&TcPetGoUser::Instance());
            owner->OnMessage(PetMsg::kCommand, 1, 0);
            return;
        case 4:
            if (!owner)
                return;
            values.command = PetCmd::kFollow;
            values.action = PetAct::kFollow;
            values.motion = 1;
            motionState = PetMotionState::kStanding;
            loopMotion = 0;
            stateMachine->ChangeState(&TcPetStand::Instance());
            DropRider();
            return;
        case 5:
        case 6:
        case 7:
            SetLoyalty(0);
            // Code 5 gives death state 1, codes 6 and 7 give 2. A value other than 0 is returned
            // to kDeathQuery and stops Appear from placing the pet again.
            deathState = code == 5 ? 1 : 2;
            values.action = PetAct::kTogether;
            values.command = PetCmd::kApproach;
            stateMachine->ChangeState(&TcPetDead::Instance());
            return;
        default:
            return;
    }
}

// sub selects the command and value is its argument. For requests 1 means taken and 0 refused, so
// the interface can tell whether anything was started.
intptr_t TcPet::OnCommand(intptr_t value, int sub) {
    const bool goingToOwner = stateMachine && stateMachine->IsInState(TcPetGoUser::Instance());
    const bool ridden = values.command == PetCmd::kRidden;
    switch (sub) {
        case 0:
        case 1: {
            if (ridden && goingToOwner)
                return 0;
            if (sub == 1 && engage == 2)
                return 0;
            const int32_t skill = static_cast<int32_t>(value);
            // A skill already waiting is refused whatever its kind, so repeated key presses do not
            // pile up the same request.
            for (const PetSkillRequest& q : skillQueue)
                if (q.skillId == skill)
                    return 0;
            PetSkillRequest q;
            q.kind = static_cast<uint8_t>(sub);
            q.skillId = skill;
            skillQueue.push_back(q);
            return 1;
        }
        case 2:
            // param: the reply {skill id, result, flag}, six bytes the parser copied.
            if (value) {
                const auto* r = reinterpret_cast<const uint8_t*>(value);
                int32_t skill;
                // Copied byte by byte because the reply buffer need not be aligned for a 32-bit
                // read.
                std::memcpy(&skill, r, 4);
                OnSkillReply(skill, r[4], r[5]);
            }
            return 1;
        case 3: {
            const int32_t code = static_cast<int32_t>(value);
            // During a joint motion code 3 is the only one carried out; the others are reported as
            // taken but change nothing.
            if (motionState == PetMotionState::kJoint) {
                if (code == 3)
                    OnStatusResult(code);
                return 1;
            }
            // A ridden pet accepts codes 2, 4, 5 and 6 and refuses the rest.
            if (ridden && code != 2 && code != 4 && code != 5 && code != 6)
                return 0;
            OnStatusResult(code);
            return 1;
        }
        case 5: {
            // No command goes out while the pet walks up to be mounted, is engaged or breaking
            // off, or is in a joint action.
            if ((ridden && goingToOwner) || engage != 0 || values.action == PetAct::kTogether)
                return 0;
            // Command 4 makes sense only during a real ride, so it is refused both without a rider
            // and while the pet is still on its way to the owner.
            if (value == 4 && (!ridden || goingToOwner))
                return 0;
            // Mounting needs an owner on the same ground layer as the pet and no ride yet. Waiting
            // skills are discarded before the request is sent.
            if (value == 3) {
                auto* owner = dynamic_cast<Pinokio*>(GetTargetObject(values.ownerSlot, 1));
                if (!owner || ridden || PetOwnerAttribute(owner) != cellAttribute)
                    return 0;
                skillQueue.clear();
            }
            SendPetCommand(static_cast<uint8_t>(value));
            return 1;
        }
        case 6:
            // A rider's skill bypasses skillQueue and is sent at once, and the return value tells
            // whether the request went out.
            if (!ridden || goingToOwner)
                return 0;
            return SendSkillRequest(static_cast<int32_t>(value), false) ? 1 : 0;
        default:
            return 1;
    }
}

int32_t TcPet::FindNearestMonster() {
    float owner[3];
    if (!PositionOf(GetTargetObject(values.ownerSlot, 1), owner))
        return kPetNoSlot;
    // The first monster in slot order within the radius of the owner: the search takes the
    // first fit, not the nearest.
    for (int slot = 0; slot < kObjectListSize; ++slot) {
        OBJECT* o = ObjectAt(slot);
        if (!o || o->classId != ObjectClassId::kNpc || o->objectId == excludedTargetId)
            continue;
        // Objects that report a death state are passed over, so the pet does not set off towards a
        // corpse.
        if (o->OnMessage(PetMsg::kDeathQuery, 0, 0) != 0)
            continue;
        const intptr_t type = o->OnMessage(ObjectMessageKind::kTypeQuery, 0, 0);
        if (type == 1 || type == 3)
            continue;
        float at[3];
        if (PositionOf(o, at) && PlanarDistance(at, owner) < kAggressiveRadius)
            return slot;
    }
    return kPetNoSlot;
}

// The attacker is used up by reading it: one that cannot be attacked or reached now is not tried
// again until it strikes once more.
int32_t TcPet::PickAssistTarget() {
    const int32_t last = lastAttackerSlot;
    lastAttackerSlot = kPetNoSlot;
    if (IsAttackable(last) && IsWithinReach(last))
        return last;
    return kPetNoSlot;
}

// Kind 2019 searches around the owner; any other kind answers the last attacker. Nothing is
// changed until both slot and position are known, so false leaves the pet as it was.
bool TcPet::AcquireTarget(int kind) {
    const int32_t slot = kind == 2019 ? FindNearestMonster() : PickAssistTarget();
    float at[3];
    if (slot == kPetNoSlot || !PositionOf(ObjectAt(slot), at))
        return false;
    values.action = PetAct::kAttack;
    values.command = PetCmd::kApproach;
    values.targetSlot = slot;
    engage = 1;
    SendMoveRequest(at);
    return true;
}

void TcPet::AutoAcquireTarget() {
    // Modes 0 and 3 never search by themselves; mode 1 answers attackers and the remaining modes
    // look for monsters.
    if (!GetTargetObject(values.ownerSlot, 1) || aiMode == 3 || aiMode == 0)
        return;
    const uint32_t now = Now();
    const uint32_t wait = aiMode == 1 ? kAssistSearchMs : kAggressiveSearchMs;
    // The unsigned difference stays right when the tick counter wraps: now 100 and last 0xFFFFFF9C
    // give 200. An unengaged pet must also be near its owner, so it does not start a fight from
    // afar.
    if (values.command == PetCmd::kFollow && engage != 2 &&
        motionState != PetMotionState::kAttacking &&
        (engage != 0 || DistanceToOwner() <= kAssistOwnerNear) && now - lastSearchTick > wait) {
        if (!AcquireTarget(aiMode == 1 ? 2021 : 2019)) {
            // An engaged pet that finds nothing more to fight is sent home. The search time is
            // stored after success and failure alike, so a failed search waits its full turn too.
            if (engage != 0)
                ReturnToOwner();
        }
        lastSearchTick = now;
    }
    excludedTargetId = 0xEEEEEE;
}

void TcPet::DropRider() {
    auto* owner = dynamic_cast<Pinokio*>(GetTargetObject(values.ownerSlot, 1));
    if (!owner)
        return;
    // Worked out before the fields below are cleared. OnStatusResult has already set the command
    // to kFollow when it calls this, so there a ride is known by loyaltyApplied or lastStateCode.
    const bool wasRidden = loyaltyApplied || values.command == PetCmd::kRidden ||
                           lastStateCode == 30;
    loyalty = 0;
    loyaltyApplied = 0;
    owner->m_petCommand = 0;
    if (!wasRidden)
        return;
    owner->OnMessage(PetMsg::kCommand, 0, 0);
    // The rider comes down on the ground layer the pet carried it on.
    if (cellAttribute != 0)
        owner->m_regionMask = cellAttribute;
    // The rider lands beside the pet, a few steps off in a random direction.
    float dx = static_cast<float>(std::rand() % 100 - 50), dz = static_cast<float>(std::rand() % 100 - 50);
    // Scaled to length 1 so that the rider lands 10 units away whatever was drawn: 30 and 40
    // become 0.6 and 0.8, an offset of 6 and 8. If both draws are 0, the +z direction is used
    // instead.
    const float len = std::sqrt(dx * dx + dz * dz);
    if (len > 0)
        dx /= len, dz /= len;
    else
        dx = 0, dz = 1;
    float at[3];
    PositionOf(owner, at);
    // The height comes from the pet and not from the rider, who was carried above the ground.
    owner->SetPosition(platform::gfx::D3DXVECTOR3(at[0] + 10.0f * dx, values.position[1], at[2] + 10.0f * dz));
    if (stateMachine)
        stateMachine->ChangeState(&TcPetMove::Instance());
}

// Places the pet at its owner. It does nothing for a dead pet or when the owner has no position,
// so the old place and state then remain.
void TcPet::Appear(int mode) {
    if (deathState != 0 || !stateMachine)
        return;
    OBJECT* owner = GetTargetObject(values.ownerSlot, 1);
    float at[3];
    if (!PositionOf(owner, at))
        return;
    GiveSharedLight(model);
    // Placed again beside its owner, the pet takes the owner's ground layer with it.
    cellAttribute = PetOwnerAttribute(owner);
    // Mode 1 takes the terrain's light immediately, replacing the shared light given just before
    // where the terrain has a colour.
    if (mode == 1) {
        RefreshTerrainLight();
        lightTick = Now();
        lightRefresh = 1;
    }
    // A ride under way is restored instead of being reset to following: the pet goes exactly to
    // the owner's position and straight into the ride state.
    if (mode == 1 && (values.command == PetCmd::kRidden || values.action == PetAct::kRide)) {
        values.action = PetAct::kRide;
        values.command = PetCmd::kRidden;
        engage = 0;
        SetPosition(at[0], at[1], at[2]);
        stateMachine->ChangeState(&TcPetRide::Instance());
        return;
    }
    values.command = PetCmd::kFollow;
    values.action = PetAct::kFollow;
    engage = 0;
    motionState = PetMotionState::kStanding;
    values.targetSlot = values.ownerSlot;
    // The pet stands 2.5 units ahead of the owner and 4 to the side. An owner at (100, 0, 200)
    // facing (0, 0, 1) gets it at x 104, z 202.5. With no horizontal direction the side step is
    // left out, which avoids dividing by zero.
    float f[3] = {0, 0, 1};
    OwnerForward(owner, f);
    float x = at[0] + 2.5f * f[0], z = at[2] + 2.5f * f[2];
    const float len = std::sqrt(f[0] * f[0] + f[2] * f[2]);
    if (len > 0)
        x += 4.0f * f[2] / len, z -= 4.0f * f[0] / len;
    SetPosition(x, at[1], z);
    stateMachine->ChangeState(&TcPetStand::Instance());
}
