/*
 * Drives a companion object from messages. An update first checks that the owner still sits in its
 * slot, then runs a follow step, a chain step or nothing, as petAction says. Message 0 switches
 * petAction, and the follow step sends move and speed messages to the NPC1 base instead of moving
 * the model itself. Create has to run before the first update, since an update without an owner
 * deletes the object. The repeat counter of the chain is one static value, so pets share it. The
 * stone NPC here only filters one message.
 */
#include "npc/NpcFamily.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "model/D3DModel.h"
#include "net/CLSock.h"
#include "platform/base/Clock.h"

namespace {

// Steps 0 to 5 of the chain play motions 24 to 29; step 6 plays none.
constexpr int kChainFirstMotion = 24;
constexpr int kChainLastStep = 5;     // the step whose motion repeats
constexpr int kChainDoneStep = 6;     // back to following
// Compared before the increment: counts 0, 1 and 2 restart the motion and 3 ends the chain, so
// from a reset counter the last motion plays four times.
constexpr int32_t kChainRepeatsOfLast = 3;
constexpr int kPoseMotion = 30;
constexpr float kDegree = 0.017453292f;

}  // namespace

int32_t& NpcPetChainRepeats() {
    static int32_t repeats = 0;
    return repeats;
}

CNPCStone::CNPCStone(int32_t entityId) : NPC1(entityId, kNpcLayer, kNpcClass) {}

intptr_t CNPCStone::OnMessage(int kind, intptr_t param, intptr_t extra) {
    if (kind == kNpcStoneRefused && !acceptMessage275)
        return 0;
    return NPC1::OnMessage(kind, param, extra);
}

PET::PET(int32_t entityId, Clock clock, Random random)
    : NPC1(entityId, kNpcLayer, kNpcClass), clock_(std::move(clock)), random_(std::move(random)) {
    classId = kNpcPetClass;
    layer = kNpcLayer;
    // Both ticks start at creation, so the first follow step waits out the full step time too.
    lastStepTick = createdTick = Now();
}

uint32_t PET::Now() const {
    // Calling an empty std::function would throw, so the process tick count stands in for it.
    return clock_ ? clock_() : platform::base::GetTickCount();
}

bool PET::OwnerPosition(float out[3]) const {
    if (!owner)
        return false;
    out[0] = out[1] = out[2] = 0;
    return owner->OnMessage(ObjectMessageKind::kPositionQuery, reinterpret_cast<intptr_t>(out),
                            0) != 0;
}

void PET::Create(int32_t slot, int32_t npcNumber) {
    ownerSlot = slot;
    owner = ObjectAt(slot);
    float start[3] = {0, 0, 0};
    OwnerPosition(start);
    // The height is a fixed 15, whatever the owner's is. If the owner gives no position, the pet
    // starts at x 0, z 0.
    start[1] = 15.0f;
    LoadModel(npcNumber);
    NPC1::OnMessage(NpcMessage::kPlace, reinterpret_cast<intptr_t>(start), 0);
    InitStateMachine();
    fadeStep = NpcFade::kNormal;
}

void PET::FollowStep() {
    float at[3];
    if (!OwnerPosition(at))
        return;
    const platform::gfx::D3DXVECTOR3 me = Position();
    const float dx = me.x - at[0], dz = me.z - at[2];
    const float d = std::sqrt(dx * dx + dz * dz);
    const uint32_t now = Now();
    // The smaller tick is taken from the larger. After the 32-bit tick wraps the difference is
    // huge, so the step goes ahead instead of stalling.
    const uint32_t since = now >= lastStepTick ? now - lastStepTick : lastStepTick - now;
    if (!(d > kNpcPetFollowFrom) || since <= kNpcPetStepMs)
        return;
    lastStepTick = now;
    // Away from the owner towards the pet, turned by a whole-degree random angle.
    const float angle =
        static_cast<float>((random_ ? random_() : static_cast<uint32_t>(std::rand())) % 360u) *
        kDegree;
    // The distance check above keeps d over 6, so the division is sound. With the owner at (0, 0),
    // the pet at (10, 0) and an angle of 90 degrees, the turned direction is (0, -1) and the step
    // ends at (0, -5).
    const float ux = dx / d, uz = dz / d;
    const float c = std::cos(angle), s = std::sin(angle);
    const float rx = ux * c + uz * s, rz = -ux * s + uz * c;
    NpcMoveRecord r;
    r.x = at[0] + kNpcPetStandOff * rx;
    r.z = at[2] + kNpcPetStandOff * rz;
    r.height = static_cast<float>(groundHeight);
    r.targetSlot = 0xFFFF;
    // The condition reads as (far or standing) ? 2 : 1, so a standing pet sets off in mode 2 even
    // when near.
    r.mode = d >= kNpcPetRunFrom || !moving ? 2 : 1;
    r.distance = d;
    lastMove = r;
    // At 18 units the factor is 1.5; up to 12 units it stays 1.
    lastSpeed = d > kNpcPetSpeedFrom ? d / kNpcPetSpeedFrom : 1.0f;
    NPC1::OnMessage(NpcMessage::kMove, reinterpret_cast<intptr_t>(&lastMove), 0);
    NPC1::OnMessage(NpcMessage::kSpeed, reinterpret_cast<intptr_t>(&lastSpeed), 0);
}

bool PET::ApproachPoint(OBJECT* target, float out[3]) const {
    if (!target)
        return false;
    float t[3] = {0, 0, 0};
    if (!target->OnMessage(ObjectMessageKind::kPositionQuery, reinterpret_cast<intptr_t>(t), 0))
        return false;
    const platform::gfx::D3DXVECTOR3 me = Position();
    const float ground = static_cast<float>(groundHeight);
    const float dx = me.x - t[0], dz = me.z - t[2];
    const float d = std::sqrt(dx * dx + dz * dz);
    out[0] = me.x, out[1] = ground, out[2] = me.z;
    if (!(d > 0.0f))
        return true;  // no line from the target to the pet: the pet stays
    // With the target at x 0 and the pet at x 10, the point is x 7. At x 7.5 the pet stays, being
    // only 0.5 away; at x 3 it backs off to 7.
    const float x = t[0] + kNpcPetApproach * dx / d, z = t[2] + kNpcPetApproach * dz / d;
    if (std::hypot(x - me.x, z - me.z) > 1.0f)
        out[0] = x, out[2] = z;
    return true;
}

void PET::SendMoveReport() const {
    CLSock* sock = GameConnection();
    if (!sock)
        return;
    GamePacket p;
    p.SetHeader(static_cast<uint16_t>(objectId), kNpcPetMoveReport, kNpcPetMoveReportSize - 6);
    const platform::gfx::D3DXVECTOR3 me = Position();
    const float words[6] = {moveTarget[0], moveTarget[1], moveTarget[2],
                            me.x,          static_cast<float>(groundHeight), me.z};
    // The six floats fill bytes 10 to 33. The later fields start at 34, off a 4-byte boundary,
    // hence the memcpy.
    std::memcpy(p.bytes + 10, words, sizeof words);
    const int32_t one = 1;
    const float speed = 1.0f;
    const uint16_t noTarget = 0xFFFF;
    std::memcpy(p.bytes + 34, &one, 4);
    std::memcpy(p.bytes + 38, &speed, 4);
    std::memcpy(p.bytes + 42, &noTarget, 2);
    sock->SendPacket(p.bytes, p.Length());
}

void PET::ChainStep() {
    D3DModel* m = ModelManager();
    if (!m || !model || !currentAnim)
        return;
    // A loop end is looked for without moving the clock: the draw pass advances it.
    const float time = model->time;
    // Time and wrap flag are saved, the flag is cleared to catch only this call's wrap, and both
    // are put back so the draw pass sees them unchanged.
    const uint8_t wrapped = model->wrapped;
    model->wrapped = 0;
    m->AdvanceAnimation(model);
    const bool loopEnded = model->wrapped != 0;
    model->time = time;
    model->wrapped = wrapped;
    if (!loopEnded)
        return;
    if (chainStep == kChainLastStep) {
        if (NpcPetChainRepeats()++ == kChainRepeatsOfLast)
            chainStep = kChainDoneStep;
        else
            currentAnim = nullptr;  // the same motion starts again
    } else if (chainStep < kChainLastStep) {
        ++chainStep;
    }
    if (chainStep == kChainDoneStep) {
        petAction = NpcPetAction::kFollow;
        return;
    }
    PlayMotion(chainStep + kChainFirstMotion, kPlayLoop);
}

intptr_t PET::OnMessage(int kind, intptr_t param, intptr_t extra) {
    switch (kind) {
        case 0:
            if (param == 2) {
                petAction = NpcPetAction::kFollow;
                NpcPetChainRepeats() = 0;
                return 0;
            }
            if (param == 0 || param == 1) {
                NpcPetChainRepeats() = 0;
                if (model && owner) {
                    if (auto* turn = reinterpret_cast<const modelfiles::Matrix*>(
                            owner->OnMessage(ObjectMessageKind::kPositionQuery, 1, 0)))
                        model->modelMatrix = *turn;
                    model->ticksPerSecond = kNormalAnimationSpeed;
                    model->time = 0;
                    model->wrapped = 0;
                }
                moving = 0;
                // Cleared for the same reason as in ChainStep: the motion must start afresh even
                // if it is already the current one.
                currentAnim = nullptr;
                if (param == 0) {
                    chainStep = 0;
                    petAction = NpcPetAction::kChain;
                    PlayMotion(kChainFirstMotion, kPlayLoop);
                } else {
                    PlayMotion(kPoseMotion, kPlayLoop);
                    petAction = NpcPetAction::kPosing;
                }
            }
            break;
        case ObjectMessageKind::kUpdate:
            // The slot is compared before the owner pointer is used, because the owner may be
            // gone. After the delete no member may be touched, so this returns without calling the
            // base.
            if (ObjectAt(ownerSlot) != owner || !owner) {
                delete this;
                return 0;
            }
            // A posing pet does nothing here and holds its pose until message 0 changes the
            // action.
            if (petAction == NpcPetAction::kFollow)
                FollowStep();
            else if (petAction == NpcPetAction::kChain)
                ChainStep();
            break;
        case NpcMessage::kAttack:
        case NpcMessage::kHit:
            return 0;
        case NpcMessage::kTargeted:
            return 1;
        default:
            break;
    }
    return NPC1::OnMessage(kind, param, extra);
}
