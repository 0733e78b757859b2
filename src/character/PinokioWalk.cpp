// The action update: what a character does this frame, driven by the end code its animation
// clock returned. Standing (0), walking (1) and the knock-downs (10, 13) live here; the attack,
// rest, emote and charge states belong to their own owners and only report running for now.
#include <cmath>

#include "character/Pinokio.h"
#include "model/D3DModel.h"
#include "platform/base/Clock.h"
#include "world/terrain/CTerrain.h"

namespace gfx = platform::gfx;

namespace {

constexpr int kEndLoop = 0xFFFF;
constexpr int kEndInPlaceLoop = 0xFFFC;
constexpr uint32_t kStepRenewMs = 300;

}  // namespace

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
            if (a->step == 0) {
                a->step = 1;
                return 1;
            }
            if (endCode == kEndLoop) {
                SetIdle();
                return 0;
            }
            return 1;
        case 1: {
            bool arrived = false;
            if (a->step == 0 || a->step == 2 || a->step == 100) {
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
            return a->active;
        }
        case 10:
        case 13:
            if (a->step == 0) {
                a->step = 1;
                return 1;
            }
            if (endCode == kEndLoop) {
                m_pendingKnock = 0;
                SetIdle();
                return 0;
            }
            return 1;
        default:
            return 1;
    }
}
