// The local character's move reports (move, stop and their resends), the walk path, the turn
// towards a point and the spots around a character that its attackers stand on.
#include <cmath>
#include <cstring>

#include "character/Pinokio.h"
#include "framework/FrameClock.h"
#include "framework/Log.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "framework/WorldCoordinates.h"
#include "model/D3DModel.h"
#include "net/CLSock.h"
#include "net/PacketFields.h"
#include "platform/base/Clock.h"
#include "world/path/CPathFinding.h"
#include "world/terrain/CTerrain.h"

namespace gfx = platform::gfx;

namespace {

// The comparison in ResendMove is strict, so a flagged resend goes out only once more than 300 ms
// have passed since resendTick.
constexpr uint32_t kResendSpacingMs = 300;
constexpr float kForceSendDistance = 100.0f;
constexpr float kSpotDistance = 10.0f;
constexpr float kPoseBlendRate = 8.0f;
constexpr int kPetFollow = 30;

using namespace packet_fields;

}  // namespace

// One record serves the whole process, not one per character. PopWaypoint raises its resend flags,
// ResendMove consumes them, and SendMove keeps the last sent destination in it.
MoveReportState& SharedMoveReport() {
    static MoveReportState s;
    return s;
}

// Builds a rotation about the vertical axis from the flat direction between the points; height is
// ignored. The third row points from `to` back to `from`, so a model with this matrix faces along
// its negative z. From (0,0,0) to (0,0,-5), dx is 0 and dz is 1 after scaling, which gives the
// identity.
gfx::D3DXMATRIX MakeFacingMatrix(const gfx::D3DXVECTOR3& from, const gfx::D3DXVECTOR3& to) {
    gfx::D3DXMATRIX m(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    float dx = from.x - to.x, dz = from.z - to.z;
    const float len = std::sqrt(dx * dx + dz * dz);
    // Points that coincide on the ground have no direction, so the identity is returned instead of
    // dividing by zero. The negated test also catches a NaN length.
    if (!(len > 0.0f))
        return m;
    dx /= len;
    dz /= len;
    m._11 = dz, m._12 = 0, m._13 = -dx;
    m._31 = dx, m._32 = 0, m._33 = dz;
    return m;
}

// Returns false when the report is a repeat or its coordinates are refused, and true once the
// report has been built and remembered.
bool Pinokio::SendMove(float x, float y, float z, int style) {
    MoveReportState& s = SharedMoveReport();
    const bool stop = style == kMoveStyleStop;
    // A repeat of the last sent destination is dropped. A stop always passes this test, and so
    // does the local character while m_forceSend is set; otherwise the distance resend in
    // ResendMove, which repeats a destination, would be filtered out here.
    if (!(IsLocal() && m_forceSend) && !stop && s.lastSent.x == x && s.lastSent.y == y &&
        s.lastSent.z == z)
        return false;
    // Also refuses NaN: a destination that is not a number never leaves the client.
    if (!IsWorldCoordinate(x) || !IsWorldCoordinate(z))
        return false;
    // Stored only after the coordinate check, so a refused destination never counts as the last
    // one sent.
    s.lastSent = {x, y, z};
    uint8_t p[kMoveRequestSize] = {};
    Put16(p, 0, static_cast<uint16_t>(static_cast<int32_t>(objectId)));
    Put16(p, 2, stop ? kStopRequestOpcode : kMoveRequestOpcode);
    // The length field leaves out the six bytes of id, opcode and length in front of it.
    Put16(p, 4, kMoveRequestSize - 6);
    p[6] = static_cast<uint8_t>(style);
    PutF32(p, 10, x);
    PutF32(p, 14, y);
    PutF32(p, 18, z);
    PutF32(p, 22, m_position.x);
    // Between the current x and z the packet carries the region mask as a float, not the height.
    PutF32(p, 26, static_cast<float>(m_regionMask));
    PutF32(p, 30, m_position.z);
    // The walk style sits in the low bits and the move state from bit 8 up: state 1 with style 2
    // gives 0x102.
    Put32(p, 34, static_cast<uint32_t>((m_moveState << 8) | m_walkStyle));
    const float dx = x - m_position.x, dz = z - m_position.z;
    PutF32(p, 38, std::sqrt(dx * dx + dz * dz));
    // m_action.target is a slot in the local object list, so it is translated to the object's id
    // for the server. An empty or out-of-range slot stays 0xFFFF.
    uint16_t target = 0xFFFF;
    if (m_action.target != 0xFFFF && m_action.target < static_cast<uint32_t>(kObjectListSize))
        if (OBJECT* o = ObjectAt(static_cast<int32_t>(m_action.target)))
            target = static_cast<uint16_t>(static_cast<int32_t>(o->objectId));
    Put16(p, 42, target);
    // Without a connection the packet is dropped, yet the destination stays remembered and the
    // result is still true.
    if (CLSock* sock = GameConnection())
        sock->SendPacket(p, kMoveRequestSize);
    return true;
}

// Repeats the last server destination for the local character, either after enough distance under
// m_forceSend or when a flag in the shared record asks for it. Nothing is sent once the character
// stands on that destination in x and z.
void Pinokio::ResendMove() {
    if (!IsLocal())
        return;
    if (m_position.x == m_lastServerDest.x && m_position.z == m_lastServerDest.z)
        return;
    MoveReportState& s = SharedMoveReport();
    const uint32_t now = platform::base::GetTickCount();
    if (m_forceSend == 1) {
        // The first forced pass only notes the starting point, so the distance below is 0 and the
        // first resend waits for more than 100 units of travel.
        if (!m_forceSendStarted) {
            m_forceSendStarted = 1;
            m_forceSendFrom = m_position;
        }
        const float dx = m_position.x - m_forceSendFrom.x, dz = m_position.z - m_forceSendFrom.z;
        if (std::sqrt(dx * dx + dz * dz) > kForceSendDistance) {
            SendMove(m_lastServerDest.x, m_lastServerDest.y, m_lastServerDest.z,
                     kMoveStyleResend);
            // Measuring restarts here, otherwise every later call beyond 100 units would send
            // again.
            m_forceSendFrom = m_position;
        }
    }
    // The tick may lie in the future (an arrival holds the next report back): signed difference.
    const bool spaced = static_cast<int32_t>(now - s.resendTick) > static_cast<int32_t>(kResendSpacingMs);
    // This branch also clears the arrival flag, so one report answers both requests. The flags
    // drop even when SendMove refuses the report as a repeat.
    if (s.pendingResend && spaced) {
        SendMove(m_lastServerDest.x, m_lastServerDest.y, m_lastServerDest.z, kMoveStyleResend);
        s.resendTick = now;
        s.pendingResend = 0;
        s.arrivalResend = 0;
        return;
    }
    if (s.arrivalResend && spaced) {
        s.arrivalResend = 0;
        s.resendTick = now;
        SendMove(m_lastServerDest.x, m_lastServerDest.y, m_lastServerDest.z, kMoveStyleResend);
    }
}

// Moves the front of the path into `out` and sets the action's step. Step 2 is used for other
// characters, for action states other than 1 and for mode 0; otherwise step 0 is set and a resend
// is requested. An empty path returns false and leaves `out` and the action untouched.
bool Pinokio::PopWaypoint(gfx::D3DXVECTOR3& out, ActionRecord& action, int mode) {
    if (m_path.empty())
        return false;
    out = m_path.front();
    m_path.erase(m_path.begin());
    if (!IsLocal() || action.state != 1 || mode == 0) {
        action.step = 2;
        return true;
    }
    MoveReportState& s = SharedMoveReport();
    const uint32_t now = platform::base::GetTickCount();
    s.pendingResend = 1;
    // An open arrival request is replaced by the pending one and the tick moves a second ahead.
    // With the 300 ms spacing, ResendMove then waits more than 1300 ms from now.
    if (s.arrivalResend) {
        s.arrivalResend = 0;
        s.resendTick = now + 1000;
    }
    action.step = 0;
    // Backdated, so an interval measured from stepTick already reads 1000 ms.
    action.stepTick = static_cast<int32_t>(now - 1000);
    return true;
}

// Replaces the old path entirely. With a path graph the result can be empty, when no point is
// found or none has finite x and z, so callers must check what PopWaypoint returns.
void Pinokio::BuildPath(const gfx::D3DXVECTOR3& to) {
    m_path.clear();
    CTerrain* t = CurrentTerrain();
    if (t && t->PathGraph()) {
        std::vector<PathPoint> points;
        t->FindPath(m_position, to, m_regionMask, points);
        for (const PathPoint& p : points)
            if (std::isfinite(p.position.x) && std::isfinite(p.position.z))
                m_path.push_back(p.position);
        return;
    }
    // A map without a path graph has nothing to go round: the way is straight.
    m_path.push_back(to);
}

// Starts a turn by storing both orientations as quaternions; UpdatePoseBlend then carries it out.
// A call during a turn restarts the blend at 0 from the matrix passed in.
void Pinokio::SetPoseMatrix(const gfx::D3DXVECTOR3& from, const gfx::D3DXVECTOR3& to,
                            const gfx::D3DXMATRIX& current) {
    m_poseBlendActive = 1;
    gfx::D3DXQuaternionRotationMatrix(&m_poseFrom, &current);
    const gfx::D3DXMATRIX end = MakeFacingMatrix(from, to);
    gfx::D3DXQuaternionRotationMatrix(&m_poseTo, &end);
    m_targetFacing = end;
    m_poseBlend = 0;
}

void Pinokio::SetPoseAtPosition(const gfx::D3DXVECTOR3& to) {
    // Starting from the matrix now on the model lets a new turn continue from the pose reached so
    // far.
    const gfx::D3DXMATRIX current =
        m_instance ? m_instance->modelMatrix
                   : gfx::D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    SetPoseMatrix(m_position, to, current);
}

void Pinokio::UpdatePoseBlend(float dt) {
    if (!m_poseBlendActive)
        return;
    gfx::D3DXMATRIX m;
    gfx::D3DXQUATERNION q;
    // Slerp runs before the blend advances, so the first call after SetPoseMatrix still gives the
    // start pose.
    gfx::D3DXQuaternionSlerp(&q, &m_poseFrom, &m_poseTo, m_poseBlend);
    gfx::D3DXMatrixRotationQuaternion(&m, &q);
    // With dt 0.05 each call adds 0.4, so the third call reaches 1.2 and ends the turn.
    m_poseBlend += kPoseBlendRate * dt;
    // The last call replaces the blended matrix with the exact end pose, so no remainder of the
    // turn is left over.
    if (m_poseBlend > 1.0f) {
        m_poseBlend = 0;
        m_poseBlendActive = 0;
        gfx::D3DXMatrixRotationQuaternion(&m, &m_poseTo);
    }
    if (m_instance)
        m_instance->modelMatrix = m;
}

// The value -1 marks a free spot, which is what ClaimAttackerSpot looks for.
void Pinokio::ResetAttackerSpots() {
    for (int16_t& s : m_attackerSlots)
        s = -1;
}

// Mode 1 releases the attacker's spots and returns a status, not a place: 1000 in each component
// if all spots are still taken, otherwise zeros. Other modes claim a free spot and return its
// position. A claim does not look for an earlier spot of the same attacker, so release that first.
gfx::D3DXVECTOR3 Pinokio::ClaimAttackerSpot(int32_t attackerSlot, int mode) {
    if (mode == 1) {
        int taken = 0;
        for (int16_t& s : m_attackerSlots) {
            if (s == attackerSlot)
                s = -1;
            else if (s != -1)
                ++taken;
        }
        return taken == kAttackerSpots ? gfx::D3DXVECTOR3(1000, 1000, 1000)
                                       : gfx::D3DXVECTOR3(0, 0, 0);
    }
    // The object writes its position through this address; the zeros give defined values when no
    // object is found.
    float a[3] = {0, 0, 0};
    if (OBJECT* o = attackerSlot >= 0 && attackerSlot < kObjectListSize ? ObjectAt(attackerSlot)
                                                                         : nullptr)
        o->OnMessage(ObjectMessageKind::kPositionQuery, reinterpret_cast<intptr_t>(a), 0);
    float dx = m_position.x - a[0], dz = m_position.z - a[2];
    const float len = std::sqrt(dx * dx + dz * dz);
    // An attacker standing exactly on the character leaves a zero direction. All products are then
    // 0 and the first free spot wins.
    if (len > 0.0f)
        dx /= len, dz /= len;
    int best = -1;
    float bestDot = 0, bx = 0, bz = 0;
    for (int i = 0; i < kAttackerSpots; ++i) {
        if (m_attackerSlots[i] != -1)
            continue;
        // Spots lie 22.5 degrees apart; spot 4 is at 90 degrees, direction (0, -1) in x and z.
        const float angle = static_cast<float>(i) * 22.5f * 3.14159265f / 180.0f;
        // (1, 0, 0) turned about the vertical axis.
        const float ux = std::cos(angle), uz = -std::sin(angle);
        // The direction runs from attacker to character, so the smallest product is the spot
        // nearest the attacker's side. For an attacker on the positive x side it is (-1, 0), and
        // spot 0 at (1, 0) scores -1.
        const float dot = ux * dx + uz * dz;
        if (best < 0 || dot < bestDot)
            best = i, bestDot = dot, bx = ux, bz = uz;
    }
    // With no free spot nothing is recorded, and the returned point lies 10 units from the
    // character along the line from the attacker.
    if (best < 0)
        return {m_position.x + dx * kSpotDistance, 0, m_position.z + dz * kSpotDistance};
    m_attackerSlots[best] = static_cast<int16_t>(attackerSlot);
    return {m_position.x + bx * kSpotDistance, 0, m_position.z + bz * kSpotDistance};
}

// Only a step from set 2 to 1 or from 0 to 1 is refused and logged. Other combinations pass, as
// does a map without terrain or a landed path graph.
bool Pinokio::CheckPovSide(const gfx::D3DXVECTOR3& destination) {
    CTerrain* t = CurrentTerrain();
    CPathFinding* g = t ? t->LandedPathGraph() : nullptr;
    if (!g)
        return true;
    const int from = g->TestPovSet(m_position, m_regionMask);
    const int to = g->TestPovSet(destination, m_regionMask);
    const char* text = nullptr;
    if (from == 2 && to == 1)
        text = "PATH ERROR ISSIDE POVSET2";
    else if (from == 0 && to == 1)
        text = "PATH ERROR ISSIDE POVSET1";
    if (!text)
        return true;
    DebugOutputPrintf("%s", text);
    LogLine("PATH ERROR ISSIDE POVSET : X:%02f Z:%02f desX:%02f desZ:%02f", m_position.x,
            m_position.z, destination.x, destination.z);
    return false;
}

void Pinokio::ResetAfterWarp() {
    m_awaitingWarp = 0;
    m_deathState = 0;
    m_moveState = 0;
    m_motionState.movement = 0;
    m_action.target = 0xFFFF;
    m_action.state = 0;
    m_action.active = 0;
    m_nextAction.active = 0;
    m_nextAction.target = 0xFFFF;
    m_actionState = 0;
    m_attackInFlight = 0;
    m_hitsPending = 0;
    m_comboActive = 0;
    m_hitIndex = 0;
    // The old selection must lose its highlight before the slot is cleared below, because the slot
    // is the way to find the object.
    if (OBJECT* selected = m_selectedTarget != kNoSlot ? ObjectAt(m_selectedTarget) : nullptr)
        selected->OnMessage(PinokioMessage::kHighlight, 0, 0);
    m_selectedTarget = kNoSlot;
    SetMotion(8, m_instance, kPlayLoop);
    // The zone answer ends the death's input block too: the revive has arrived.
    if (IsLocal())
        PinokioShared().inputBlocked = 0;
    PinokioWindowLinks& w = PinokioWindows();
    if (w.resetWarFilter)
        w.resetWarFilter();
    if (w.resendGameOptions)
        w.resendGameOptions();
}

// Aims the action at a point `range` away from the object, on the character's side. With the
// object at x 0, the character at x 10 and range 3, the point is x 3.
void Pinokio::MoveTowardObject(ActionRecord& action, OBJECT* object) {
    if (!object)
        return;
    float p[3] = {0, 0, 0};
    if (!object->OnMessage(ObjectMessageKind::kPositionQuery, reinterpret_cast<intptr_t>(p), 0))
        return;
    action.targetX = p[0];
    action.targetZ = p[2];
    // Ground items and objects of type 3 override the range; for others the caller's value stands.
    if (object->classId == ObjectClassId::kGroundItem)
        action.range = 3.0f;
    else if (object->OnMessage(ObjectMessageKind::kTypeQuery, 0, 0) == 3)
        action.range = 5.0f;
    float dx = m_position.x - p[0], dz = m_position.z - p[2];
    const float len = std::sqrt(dx * dx + dz * dz);
    if (len > 0.0f && action.range != 0.0f)
        dx = dx / len * action.range, dz = dz / len * action.range;
    else
        dx = dz = 0;
    const gfx::D3DXVECTOR3 to(p[0] + dx, p[1], p[2] + dz);
    const float ox = to.x - m_position.x, oz = to.z - m_position.z;
    // Within one unit of the point the character stays put: no path is built and no pet telegram
    // is sent.
    if (std::sqrt(ox * ox + oz * oz) < 1.0f) {
        action.x = m_position.x, action.y = m_position.y, action.z = m_position.z;
        return;
    }
    // The pet follows its owner to the approach point (not while the owner rides).
    if (!m_rideMotion) {
        m_petDestination = to;
        SendPetTelegram(kPetFollow, 0.5f);
    }
    if (IsLocal()) {
        // The first waypoint goes into the action and the rest stay in m_path for later
        // PopWaypoint calls. Mode 5 is not 0, so in action state 1 this also requests a resend.
        // With an empty path the action keeps its x, y and z.
        BuildPath(to);
        gfx::D3DXVECTOR3 first;
        if (PopWaypoint(first, action, 5))
            action.x = first.x, action.y = first.y, action.z = first.z;
        return;
    }
    action.x = to.x, action.y = to.y, action.z = to.z;
}
