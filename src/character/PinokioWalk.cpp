// The action update: what a character does this frame, driven by the end code its animation
// clock returned. Standing (0), walking (1) with its chase of a target, resting (6), the
// knock-downs (10, 13), the initiations (11, 12) and the war motion (14) live here; the attack
// states (2, 3, 5) are the fight's, the emote state is PinokioEmotes.cpp's and the charge
// (9) the starters'.
#include <cmath>

#include <cstring>

#include "character/MotionNames.h"
#include "character/Pinokio.h"
#include "framework/ObjectList.h"
#include "framework/ObjectLookup.h"
#include "framework/ObjectMessage.h"
#include "model/AddOn.h"
#include "model/D3DModel.h"
#include "net/CLSock.h"
#include "net/CombatMessages.h"
#include "platform/base/Clock.h"
#include "world/terrain/CTerrain.h"

namespace gfx = platform::gfx;

namespace {

constexpr int kEndLoop = 0xFFFF;
constexpr int kEndOnce = 0xFFFE;
constexpr int kEndInPlaceLoop = 0xFFFC;
constexpr uint32_t kStepRenewMs = 300;
constexpr int32_t kRepathMs = 100;
constexpr float kRepathDistance = 2.0f;
constexpr int kPetWalkEnded = 0xFFFE;
constexpr uint16_t kInteractOpcode = 36;
constexpr uint8_t kPickUp = 100, kUseObject = 101;
constexpr int kObjectTypeTalking = 1, kObjectTypeUsable = 3;
constexpr uint16_t kRestMovement = 14;

bool PerformanceStep(uint32_t step, bool restStates) {
    return (step >= 107 && step <= 110) || step == 118 || step == 163 ||
           (restStates && (step == 114 || step == 115));
}

void SendInteract(uint8_t what) {
    uint8_t p[7] = {};
    std::memcpy(p + 2, &kInteractOpcode, 2);
    p[6] = what;
    if (CLSock* sock = GameConnection())
        sock->SendPacket(p, sizeof p);
}

}  // namespace

void Pinokio::StopPerformanceMusic() {
    const PinokioAroundLinks& links = PinokioAround();
    if (links.stopMusic)
        links.stopMusic();
    if (links.musicPlayerButton)
        links.musicPlayerButton(4);
}

void Pinokio::PerformanceCheck(const ActionRecord& action, bool restStates) {
    if (m_savedAction.state != 7 || !PerformanceStep(m_savedAction.step, restStates))
        return;
    // The weapon the performance hid comes back from the stored copy.
    if (m_instance && !m_instance->weaponAddOn && m_storedWeapon)
        if (D3DAddOn* addOns = AddOnManager())
            m_instance->weaponAddOn = addOns->Load(m_storedWeapon->name);
    m_savedAction = action;
}

void Pinokio::DashAlongFacing(int kind, float distance) {
    if (kind != 3 && kind != 4)
        return;
    gfx::D3DXVECTOR3 to(m_position.x - m_targetFacing._31 * distance, m_position.y,
                        m_position.z - m_targetFacing._33 * distance);
    if (CTerrain* t = CurrentTerrain()) {
        t->GetTopHeight(to, m_regionMask);
        t->ClipMoveToPovSet(m_position, to, m_regionMask, 0);
    }
    m_path.clear();
    const float dx = to.x - m_position.x, dz = to.z - m_position.z;
    if (!(std::sqrt(dx * dx + dz * dz) >= 2.0f))
        return;
    m_action.x = to.x, m_action.y = to.y, m_action.z = to.z;
    m_action.state = 1;
    m_action.step = 0;
    m_action.active = 1;
    m_action.target = 0xFFFF;
    m_action.range = 0;
    if (m_moveState != 3 && m_moveState != 4)
        m_savedMoveState = m_moveState;
    m_moveState = kind;
}

// A walk that ended beside its target: another player's character only turns to it, the own
// character picks up an item or uses an object; fights are the attack code's.
void Pinokio::ArriveAtTarget(ActionRecord& a) {
    OBJECT* t = ObjectInSlot(a.target);
    if (!t || t == this)
        return;
    float p[3] = {0, 0, 0};
    if (!t->OnMessage(ObjectMessageKind::kPositionQuery, reinterpret_cast<intptr_t>(p), 0))
        return;
    const float dx = p[0] - m_position.x, dz = p[2] - m_position.z;
    if (a.range > 0 && std::sqrt(dx * dx + dz * dz) > a.range + 0.001f)
        return;
    const gfx::D3DXMATRIX current =
        m_instance ? m_instance->modelMatrix
                   : gfx::D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    SetPoseMatrix(m_position, {p[0], p[1], p[2]}, current);
    if (!IsLocal())
        return;
    if (t->classId == ObjectClassId::kGroundItem) {
        SendInteract(kPickUp);
    } else if (t->OnMessage(ObjectMessageKind::kTypeQuery, 0, 0) == kObjectTypeUsable) {
        SendInteract(kUseObject);
    } else if (t->classId == ObjectClassId::kNpc &&
               t->OnMessage(ObjectMessageKind::kTypeQuery, 0, 0) == kObjectTypeTalking) {
        // A town NPC is touched, not fought: its hit asks for its talk and the walk ends with
        // no attack in flight, so the next click on it (or on a monster) acts again.
        HitDetail touch;
        touch.userSlot = slotIndex;
        t->OnMessage(1025, 0, reinterpret_cast<intptr_t>(&touch));
        a.active = 0;
        a.state = 0;
        a.step = 0;
        m_actionState = 0;
        SetIdle();
    } else {
        ArriveToFight(a);
    }
}

uint8_t Pinokio::UpdateAction(ActionRecord* a, int endCode) {
    if (!a || !a->active)
        return 0;
    if (a->state > 14)
        return 1;
    if (a->state != 1)
        m_path.clear();
    if (m_awaitingWarp || m_rideMotion)
        return 1;
    const int32_t now = static_cast<int32_t>(platform::base::GetTickCount());
    switch (a->state) {
        case 0:
            PerformanceCheck(*a, true);
            if (a->step == 0) {
                a->step = 1;
                return 1;
            }
            // A crafting motion is not an idle one: its loop end goes on with the make
            // (EndCraftingMotion), so the idle variation's record must not replace it.
            if (endCode == kEndLoop && !m_craftingFlag) {
                SetIdle();
                return 0;
            }
            return 1;
        case 1: {
            bool arrived = false;
            if (a->step == 0 || a->step == 2 || a->step == 100) {
                PerformanceCheck(*a, true);
                if (a->x == m_position.x && a->z == m_position.z) {
                    arrived = true;
                    m_arrivedA = m_arrivedB = 1;
                } else {
                    const float dest[3] = {a->x, a->y, a->z};
                    OnMessage(PinokioMessage::kFaceWalkTarget, reinterpret_cast<intptr_t>(dest), 0);
                    m_actionState = 1;
                    PlayStanceMotion();
                    a->step = 1;
                    a->stepTick = now;
                    return 1;
                }
            }
            if (!arrived) {
                OnMessage(PinokioMessage::kStep, 2, 0);
                if (IsLocal() && !(m_arrivedA && m_arrivedB) &&
                    now - a->stepTick > static_cast<int32_t>(kStepRenewMs))
                    a->stepTick = now;
                if (!a->active)
                    return 0;  // the step was blocked
                arrived = (m_arrivedA && m_arrivedB) ||
                          ((m_moveState == 3 || m_moveState == 4) && endCode == kEndInPlaceLoop);
                // The own character chasing a target looks again every 100 ms.
                OBJECT* target = IsLocal() && !arrived ? ObjectInSlot(a->target) : nullptr;
                if (target && now - a->repathTick > kRepathMs) {
                    a->repathTick = now;
                    float p[3] = {0, 0, 0};
                    if (target->OnMessage(ObjectMessageKind::kPositionQuery,
                                          reinterpret_cast<intptr_t>(p), 0) &&
                        std::hypot(p[0] - a->targetX, p[2] - a->targetZ) > kRepathDistance) {
                        MoveTowardObject(*a, target);
                        a->step = 100;
                        m_moveReportDue = 1;
                    }
                }
            }
            if (!arrived)
                return 1;
            gfx::D3DXVECTOR3 next;
            while (PopWaypoint(next, *a, 1)) {
                if (next.x == m_position.x && next.z == m_position.z)
                    continue;
                a->x = next.x, a->y = next.y, a->z = next.z;
                a->state = 1;
                a->active = 1;
                a->step = 0;
                a->skill = 0;
                return 1;
            }
            // The walk is over: stand on the ground where it ended.
            SendPetTelegram(kPetWalkEnded, 0.5f);
            gfx::D3DXVECTOR3 at = m_position;
            if (CTerrain* t = CurrentTerrain())
                if (t->GetTopHeight(at, m_regionMask))
                    SetPosition(at);
            const bool report = IsLocal() && m_moveReportDue;
            if (m_pendingKnock) {
                a->state = m_pendingKnock == 1 ? 10 : 13;
                a->step = 0;
                m_actionState = static_cast<int32_t>(a->state);
                m_motionState.movement = 0;
                SetMotion(m_pendingKnock == 1 ? 2 : 3, m_instance, kPlayLoop);
                m_pendingKnock = 0;
            } else {
                SetIdle();
            }
            if (report) {
                SendMove(m_position.x, m_position.y, m_position.z, kMoveStyleResend);
                m_moveReportDue = 0;
                SharedMoveReport().pendingResend = 0;
            }
            m_lastServerDest = m_position;
            if (a->target != 0xFFFF) {
                ArriveAtTarget(*a);
                // A drop stays the ended record's target: the pick-up motion the server answers
                // the interact with asks it for its pick-up (when the motion has a hit point).
                const OBJECT* t = ObjectInSlot(a->target);
                if (!(IsLocal() && t && t->classId == ObjectClassId::kGroundItem))
                    a->target = 0xFFFF;
            }
            return a->active;
        }
        case 2:
        case 3:
        case 5:
            return UpdateAttackState(*a, endCode);
        case 6:
            PerformanceCheck(*a, true);
            if (a->step == 0) {
                // Sitting down ends the own performance's music and what the rings still held.
                if (IsLocal())
                    StopPerformanceMusic();
                m_motionState.movement = kRestMovement;
                SetMotion(0, m_instance, kPlayLoop);
                ResetRings();
                a->step = 1;
            } else if (a->step == 1 && endCode == kEndLoop) {
                m_motionState.movement = kRestMovement;
                SetMotion(1, m_instance, kPlayLoop);
                a->step = 2;
            } else if (a->step == 2 && endCode == kEndLoop) {
                // Each loop of the rest motion plays its sound cues again.
                std::memset(m_soundCueDone, 0, sizeof m_soundCueDone);
            }
            return 1;
        case 8:
            return UpdateQueuedSkill(*a);
        case 9:
            return ChargeStep(*a, endCode);
        case 10:
        case 13:
            // The knock-down plays on by itself; the knock counter brings the character back.
            if (a->step == 0) {
                a->active = 0;
                return 0;
            }
            if (a->step == 1 && endCode == kEndLoop) {
                m_pendingKnock = 0;
                m_motionState.movement = 0;
                SetMotion(8, m_instance, kPlayLoop);
                a->state = 0;
                m_actionState = 0;
            }
            return 1;
        case 11:
        case 12:
            if (a->step == 0 && endCode == kEndLoop) {
                a->step = 1;
                m_motionState.movement = a->state == 11 ? 16 : 17;
                m_motionState.weapon = static_cast<uint16_t>(m_weaponFlag);
                a->active = 1;
                SetMotion(a->state == 11 ? 1 : 3, m_instance, kPlayLoop);
                m_pendingKnock = 0;
            }
            return 1;
        case 14:
            if (a->step == 0 && endCode == kEndOnce) {
                PlayNumberedMotion(830, kPlayLoop);
                a->step = 1;
            } else if (a->step == 1 && endCode == kEndLoop && !m_warMotionHold) {
                PlayNumberedMotion(831, kPlayOnce);
                a->step = 2;
            } else if (a->step == 2 && endCode == kEndOnce) {
                a->state = 0;
                a->active = 1;
                a->skill = 0;
                a->step = 1;
                PlayIdleMotion();
            }
            return 1;
        case 7:
            return UpdateEmote(*a, endCode);
        default:
            return 1;
    }
}

void Pinokio::PlayNumberedMotion(int motion, int mode) {
    m_lastMotion = motion;
    BindMotionFile(MakeMotionFileName(m_look, motion), mode);
}
