// The messages that move a character: the per-frame step along its walk, the server's move
// order and walk target, the placement, and the local player's click on the terrain.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/CDirectInput.h"
#include "app/KeyHandler.h"
#include "character/Pinokio.h"
#include "character/PinokioLoot.h"
#include "framework/FrameClock.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "framework/ObjectLookup.h"
#include "framework/ObjectMessage.h"
#include "framework/WorldCoordinates.h"
#include "model/D3DModel.h"
#include "net/CLSock.h"
#include "net/CharParserLinks.h"
#include "net/PacketDispatcher.h"
#include "ui/WindowManager.h"
#include "world/effects/WeatherCtrl.h"
#include "world/map/MapNumbers.h"
#include "world/terrain/CTerrain.h"

namespace gfx = platform::gfx;

namespace {

constexpr float kSamePoint = 0.0001f;
// Walking speeds used when the walk animation carries no root motion, in units per second.
constexpr float kWalkSpeed = 25.0f, kRunSpeed = 50.0f;
constexpr float kMaxSpeedFactor = 100.0f;
constexpr int32_t kGroundMask = 15, kUpperMask = 240;
constexpr int kRefusalTown = 1240, kRefusalLevel = 1237, kRefusalNovice = 1238,
              kRefusalColour = 9;
constexpr int kNoviceStatusBelow = 2;  // job grades 0 and 1 are not fair game
constexpr int32_t kRefusalLevelGap = 21;
constexpr float kNearestReach = 100.0f, kNearestBound = 300.0f;
constexpr float kWalkClickNear = 3.0f, kWalkClickSameWay = 0.99992f, kWalkClickReach = 7.0f;

bool FloorMap(int32_t map) {
    return map == 1301 || map == 9101;
}

bool InWorld(const float* p) {
    return IsWorldPoint(p[0], p[1], p[2]);
}

}  // namespace

void Pinokio::SetIdle() {
    m_actionState = 0;
    m_action.state = 0;
    m_action.active = 0;
    m_action.skill = 0;
    m_action.step = 0;
    m_moveState = m_moveState == 3 || m_moveState == 4 ? m_savedMoveState : m_moveState;
    if (m_instance && m_instance->skeletonRoot)
        PlayIdleMotion();
}

intptr_t Pinokio::OnStep(int param) {
    if (m_awaitingWarp || (m_deathState && !m_pendingKnock))
        return 1;
    const float dt = GetFrameClock().deltaSeconds;
    if (param == 0 || param == 1) {
        if (m_instance) {
            gfx::D3DXMATRIX turn;
            gfx::D3DXMatrixRotationY(&turn, (param == 0 ? -2.0f : 2.0f) * dt);
            m_instance->modelMatrix = m_instance->modelMatrix * turn;
        }
        return 1;
    }
    if (param != 2)
        return 1;
    // The step's length is the walk animation's root travel of this frame; an animation without
    // root motion walks at the walk or run speed. It goes the way of the server's destination.
    float length = std::fabs(m_rootTravel);
    if (!(length > 0.0f))
        length = (m_walkStyle ? kRunSpeed : kWalkSpeed) * dt;
    // The walking speed, or the riding one while the character rides.
    if (m_walkingSpeed > 0.0f && m_walkingSpeed < kMaxSpeedFactor)
        length *= m_walkingSpeed;
    float dx = m_lastServerDest.x - m_position.x, dz = m_lastServerDest.z - m_position.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    gfx::D3DXVECTOR3 to = m_position;
    if (d > 0.0f) {
        to.x += dx / d * length;
        to.z += dz / d * length;
    }
    CTerrain* terrain = CurrentTerrain();
    if (terrain && FloorMap(GetMapNumber())) {
        TerrainCellPos c;
        terrain->GetNearestFloorHeight(to, &c);
    }
    // Past the destination (the two offsets point opposite ways): the step ends on it.
    const float ax = m_lastServerDest.x - m_position.x, az = m_lastServerDest.z - m_position.z;
    const float bx = m_lastServerDest.x - to.x, bz = m_lastServerDest.z - to.z;
    if (ax * bx + az * bz <= 0.0f) {
        m_arrivedA = m_arrivedB = 1;
        to.x = m_lastServerDest.x;
        to.z = m_lastServerDest.z;
        if (!terrain)
            to.y = m_lastServerDest.y;
    }
    if (to.x == m_position.x && to.z == m_position.z)
        return 1;
    int result = MoveResult::kMoved;
    if (terrain) {
        gfx::D3DXVECTOR3 from = m_position;
        TerrainCellPos cell{m_cell[0], m_cell[1]};
        int32_t mask = m_regionMask;
        result = terrain->TestMove(from, to, &cell, &mask, IsLocal() ? 1 : 0);
        if (IsLocal() && (cell.column != m_cell[0] || cell.row != m_cell[1]))
            terrain->RefreshMeshesAround(cell.column, cell.row);
        m_cell[0] = cell.column, m_cell[1] = cell.row;
        if (mask == kGroundMask || mask == kUpperMask)
            m_regionMask = mask;
    }
    if (result == MoveResult::kBlocked || result == MoveResult::kGateSent) {
        if (IsLocal() || m_moveState == 3 || m_moveState == 4) {
            m_action.active = 0;
            if (m_moveState == 3)
                m_moveState = 2;
            else if (m_moveState == 4)
                m_moveState = m_savedMoveState;
            m_actionState = 0;
            m_motionState.movement = 0;
            SetMotion(8, m_instance, kPlayLoop);
            m_rootTravel = 0;
            if (result == MoveResult::kBlocked)
                m_moveReportDue = 1;
            m_lastServerDest = to;
        } else {
            SetPosition({m_lastServerDest.x, m_position.y, m_lastServerDest.z});
        }
        return 1;
    }
    if (result == MoveResult::kOffMap) {
        m_inView = 0;
        return 1;
    }
    SetPosition(to);
    return 1;
}

intptr_t Pinokio::OnMoveOrder(const MoveOrder* order, intptr_t cause) {
    if (!order || m_deathState || !IsWorldCoordinate(order->x) || !IsWorldCoordinate(order->z))
        return 1;
    const bool same = std::fabs(order->x - m_position.x) <= kSamePoint &&
                      std::fabs(order->z - m_position.z) <= kSamePoint;
    if (same) {
        if (m_pendingKnock && m_action.state != 10 && m_action.state != 13 &&
            m_action.state != 15) {
            m_motionState.movement = 0;
            m_action.active = 1;
            m_action.step = 0;
            m_action.state = m_pendingKnock == 1 ? 10 : 13;
            m_actionState = static_cast<int32_t>(m_action.state);
            SetMotion(m_pendingKnock == 1 ? 2 : 3, m_instance, kPlayLoop);
            m_pendingKnock = 0;
        }
        return 1;
    }
    m_moveReportDue = cause == 2 || cause == 84 ? 0 : 1;
    m_action.x = order->x;
    m_action.y = IsWorldCoordinate(order->y) ? order->y : m_position.y;
    m_action.z = order->z;
    m_action.target = order->target == kNoSlot ? 0xFFFF : static_cast<uint32_t>(order->target);
    m_action.state = 1;
    m_action.active = 1;
    m_action.step = 0;
    m_action.skill = 0;
    m_path.clear();
    if (IsLocal()) {
        BuildPath({m_action.x, m_action.y, m_action.z});
        gfx::D3DXVECTOR3 first;
        if (!PopWaypoint(first, m_action, 2)) {
            SetIdle();
            return 1;
        }
        m_action.x = first.x, m_action.y = first.y, m_action.z = first.z;
    }
    ResetAttackerSpots();
    return 1;
}

intptr_t Pinokio::OnFaceWalkTarget(const float* p, intptr_t extra) {
    if (!p || !InWorld(p))
        return 1;
    if (extra == 0 && ((m_action.active && m_action.state == 9) ||
                       (m_nextAction.active && m_nextAction.state == 9)))
        return 1;
    m_arrivedA = m_arrivedB = 0;
    if (m_deathState)
        return 1;
    if (IsLocal())
        m_moveReportDue = 1;
    m_lastServerDest = {p[0], p[1], p[2]};
    if (p[0] == m_position.x && p[2] == m_position.z) {
        SetIdle();
        return 0;
    }
    ResetAttackerSpots();
    const gfx::D3DXMATRIX current =
        m_instance ? m_instance->modelMatrix : gfx::D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    SetPoseMatrix(m_position, m_lastServerDest, current);
    return 1;
}

intptr_t Pinokio::OnPlacement(const float* p, intptr_t) {
    if (!p || !InWorld(p))
        return 1;
    m_awaitingWarp = 0;
    m_deathState = 0;
    m_fade = 0;
    m_fadeDir = 0;
    m_inView = IsLocal() ? 1 : 0;
    m_arrivedA = m_arrivedB = 0;
    const int32_t map = GetMapNumber();
    if (IsLocal() && m_mapSeen != map) {
        m_mapSeen = map;
        GetFrameClock().deltaSeconds = 0;
    }
    // The placement carries the region mask in y; any other value would leave the character on
    // no walkable region at all (frozen), so it falls back to the ground set.
    const int32_t y = static_cast<int32_t>(p[1]);
    m_regionMask = m_floorPlacement == 1 ? kGroundMask
                   : (y == kGroundMask || y == kUpperMask) ? y
                                                           : kGroundMask;
    gfx::D3DXVECTOR3 at(p[0], p[1], p[2]);
    if (CTerrain* terrain = CurrentTerrain()) {
        TerrainCellPos c;
        // A held height (the zone move's own maps keep the floor the character stands on) is
        // not taken from the terrain again.
        if (m_holdHeight)
            at.y = m_position.y;
        else if (FloorMap(map))
            terrain->GetNearestFloorHeight(at, &c);
        else
            terrain->GetTopHeight(at, m_regionMask);
        terrain->PositionToCell(at, c);
        m_cell[0] = c.column, m_cell[1] = c.row;
        if (IsLocal())
            terrain->RefreshMeshesAround(c.column, c.row);
    }
    m_path.clear();
    SetPosition(at);
    m_lastServerDest = at;
    // The own character placed anew, perhaps on another map: while the last time message left
    // snow on, the snow starts again, or stops where this map has none.
    if (IsLocal() && WeatherFlag())
        if (WeatherCtrl* weather = CurrentWeather())
            weather->SetWeather(1);
    SetIdle();
    return 1;
}

intptr_t Pinokio::OnKeyPressed(int key) {
    if (key == kLeftControlKey) {
        PinokioShared().ctrlHeld = 1;
        return 1;
    }
    if (key == kRightMouseKey && IsLocal() && !PinokioShared().inputBlocked && m_moveState != 3 &&
        m_moveState != 4) {
        SelectPlayerUnderCursor();
        return 1;
    }
    if (key != kLocalWalkKey || !IsLocal() || m_deathState || m_awaitingWarp || m_moveState == 3 ||
        m_moveState == 4 || PinokioShared().inputBlocked || MovementLock)
        return 1;
    if (PinokioShared().directionPickPending)
        return PickDirection();
    // Auto-play's walk home is a click on its home point: the mouse, the interface under it and
    // the object under it have no part in it.
    float hit[3] = {0, 0, 0};
    const auto& homeWalk = PinokioWindows().autoPlayHomeWalk;
    const bool walkHome = homeWalk && homeWalk(hit);
    // A press on a window or control (the cursor's hover belongs to the interface) is the
    // interface's: the world neither picks nor walks.
    if (const OBJECT* hovered = HoveredObjectIndex() >= 0 && HoveredObjectIndex() < kObjectListSize
                                    ? ObjectAt(HoveredObjectIndex())
                                    : nullptr;
        !walkHome && hovered && hovered->classId >= ObjectClassId::kInterface &&
        hovered->classId <= ObjectClassId::kWindowManager)
        return 1;
    // A click on a character, monster or item selects it; the second click acts on it (items
    // and talking NPCs at once). With Control held the click goes to the ground under it.
    if (!walkHome && ClickOnShopSign())
        return 1;
    if (!walkHome && !PinokioShared().ctrlHeld && m_knockState == 0 && ClickOnObject())
        return 1;
    CTerrain* terrain = CurrentTerrain();
    if (!terrain)
        return 1;
    const InputPoint mouse = MousePosition();
    const int32_t point[2] = {mouse.x, mouse.y};
    if (!walkHome && terrain->OnMessage(TerrainMsg::kPick, reinterpret_cast<intptr_t>(point),
                                        reinterpret_cast<intptr_t>(hit)) != 1)
        return 1;
    if (!InWorld(hit))
        return 1;
    const gfx::D3DXVECTOR3 to(hit[0], hit[1], hit[2]);
    const float dx = to.x - m_position.x, dz = to.z - m_position.z;
    if (std::sqrt(dx * dx + dz * dz) < 2.0f)
        return 1;
    if (IgnoresWalkClick(to))
        return 1;
    if (!CheckPovSide(to))
        return 1;
    BuildPath(to);
    const uint32_t wasState = m_action.state;
    m_action.state = 1;
    m_action.target = 0xFFFF;
    m_action.skill = 0;
    m_nextAction.active = 0;
    // The marker on the ground where the click sends the character.
    if (!(m_hidden && m_translucent))
        ShowDestinationArrow();
    gfx::D3DXVECTOR3 first;
    if (!PopWaypoint(first, m_action, 1)) {
        m_action.state = wasState;
        return 1;
    }
    if (!(std::fabs(first.x) <= 10000.0f && std::fabs(first.z) <= 10000.0f))
        first = m_position;
    m_action.x = first.x, m_action.y = first.y, m_action.z = first.z;
    m_action.step = wasState == 1 && m_action.active ? 2 : 0;
    m_action.active = 1;
    m_moveReportDue = 1;
    return 1;
}

// While a straight walk runs, a click close by, or one on the walk's own line that reaches less
// than seven times past the way still to go, changes nothing worth a new move report.
bool Pinokio::IgnoresWalkClick(const gfx::D3DXVECTOR3& to) const {
    if (!m_action.active || m_action.state != 1 || m_path.size() >= 2)
        return false;
    const float nx = to.x - m_position.x, nz = to.z - m_position.z;
    const float ox = m_lastServerDest.x - m_position.x, oz = m_lastServerDest.z - m_position.z;
    const float dNew = std::sqrt(nx * nx + nz * nz), dOld = std::sqrt(ox * ox + oz * oz);
    if (dNew < kWalkClickNear)
        return true;
    if (dOld <= 0.0f)
        return false;
    const float cosine = (nx * ox + nz * oz) / (dNew * dOld);
    return cosine > kWalkClickSameWay && dNew / kWalkClickReach < dOld;
}

void Pinokio::SelectPlayerUnderCursor() {
    const int32_t slot = HoveredObjectIndex();
    OBJECT* pick = slot >= 0 && slot < kObjectListSize ? ObjectAt(slot) : nullptr;
    if (!pick || pick == this || pick->classId != ObjectClassId::kPlayerCharacter)
        return;
    if (OBJECT* old = ObjectInSlot(static_cast<uint32_t>(m_selectedTarget)))
        old->OnMessage(PinokioMessage::kHighlight, 0, 0);
    pick->OnMessage(PinokioMessage::kSelectById, static_cast<int32_t>(pick->objectId), 0);
    m_selectedTarget = slot;
    m_selectedCharacterId = static_cast<int32_t>(pick->objectId);
}

// The chat line that tells the player why an attack on another player will not count (the click
// still goes on): the town's rule, the level gap.
// The status byte the server's job-grade report (opcode 126) writes into a character's player
// record; the look's grade when the parser holds no record.
static int StatusByte(const Pinokio& who) {
    const PlayerRecordEntry* e = TheCharParser().PlayerEntry(who.objectId);
    if (e && e->present)
        return e->record[CharacterLookRecord::kGrade];
    return who.m_grade;
}

void Pinokio::WarnAttackOnPlayer(const Pinokio& target) const {
    const int32_t map = GetMapNumber();
    if (map >= 2301 && map <= 2361 && (map - 2301) % 10 == 0)
        return;  // the war maps fight by their own rules
    int text = 0;
    if (map == 101)
        text = kRefusalTown;
    else if (m_grade == target.m_grade && !IsMarkedMapId(map))
        text = 0;
    else if (map != 2301 && (StatusByte(*this) < kNoviceStatusBelow ||
                             StatusByte(target) < kNoviceStatusBelow))
        text = kRefusalNovice;
    else if (std::abs(m_level - target.m_level) >= kRefusalLevelGap && map != 801 && map != 8001 &&
             map != 4001)
        text = kRefusalLevel;
    if (text != 0)
        ParserLinks().windows->AddSysMessage(text, kRefusalColour);
}

uint32_t Pinokio::FindNearestOpponent(bool monstersToo) const {
    uint32_t best = kNoSlot;
    float bestDistance = kNearestBound;
    for (int slot = 0; slot < kObjectListSize; ++slot) {
        OBJECT* o = ObjectAt(slot);
        if (!o || o == this || slot == m_selectedTarget)
            continue;
        const bool player = o->classId == ObjectClassId::kPlayerCharacter;
        if (!player && !(monstersToo && o->classId == ObjectClassId::kNpc))
            continue;
        if (o->OnMessage(PinokioMessage::kIsDead, 0, 0) != 0)
            continue;
        float p[3] = {0, 0, 0};
        if (!o->OnMessage(ObjectMessageKind::kPositionQuery, reinterpret_cast<intptr_t>(p), 0))
            continue;
        const float d = std::hypot(p[0] - m_position.x, p[2] - m_position.z);
        if (d < bestDistance) {
            best = static_cast<uint32_t>(slot);
            bestDistance = d;
        }
    }
    return best;
}

uint32_t Pinokio::FindNearestMonsterOrItem() const {
    uint32_t best = kNoSlot;
    float bestDistance = kNearestBound;
    for (int32_t wanted : {ObjectClassId::kNpc, ObjectClassId::kGroundItem}) {
        for (int slot = 0; slot < kObjectListSize; ++slot) {
            OBJECT* o = ObjectAt(slot);
            if (!o || o == this || o->classId != wanted)
                continue;
            if (wanted == ObjectClassId::kNpc &&
                o->OnMessage(ObjectMessageKind::kDrawStateQuery, 0, 0) != 0)
                continue;
            float p[3] = {0, 0, 0};
            if (!o->OnMessage(ObjectMessageKind::kPositionQuery, reinterpret_cast<intptr_t>(p), 0))
                continue;
            const float d = std::hypot(p[0] - m_position.x, p[2] - m_position.z);
            if (d <= kNearestReach && d < bestDistance) {
                best = static_cast<uint32_t>(slot);
                bestDistance = d;
            }
        }
        if (best != kNoSlot)
            break;  // a monster goes before any item
    }
    return best;
}

uint32_t Pinokio::PickUpNearest(float distance) {
    const uint32_t best = NearestGroundItem(*this, distance, true);
    if (best != kNoSlot)
        WalkToObject(best);
    return best;
}

void Pinokio::WalkToObject(uint32_t slot) {
    OBJECT* item = ObjectInSlot(slot);
    if (!item)
        return;
    ActionRecord& a = m_action;
    a.target = slot;
    a.skill = 0;
    MoveTowardObject(a, item);
    a.state = 1;
    a.active = 1;
    a.step = 0;
    m_actionState = 1;
}

intptr_t Pinokio::OnKeyReleased(int key) {
    if (key == kLeftControlKey) {
        PinokioShared().ctrlHeld = 0;
        return 1;
    }
    if ((key != kMiddleMouseKey && key != kPageUpKey) || !IsLocal() || m_deathState ||
        m_rideMotion || PinokioShared().inputBlocked || m_moveState == 3 || m_moveState == 4)
        return 1;
    const uint32_t st = m_action.state;
    if (st != 0 && st != 1 && st != 254 && st != 255)
        return 1;
    const int32_t mapMode = GetMapNumber() == 8001 ? 4 : PinokioShared().mapMode;
    if (key == kMiddleMouseKey && mapMode != 0) {
        // A map with a map mode is a fight among players: the middle button only moves the
        // selection on to the next nearest opponent.
        const uint32_t next = FindNearestOpponent(GetMapNumber() == 8001);
        if (next == kNoSlot || !IsTargetable(next))
            return 1;
        if (OBJECT* old = ObjectInSlot(static_cast<uint32_t>(m_selectedTarget)))
            old->OnMessage(PinokioMessage::kHighlight, 0, 0);
        ObjectAt(static_cast<int32_t>(next))->OnMessage(PinokioMessage::kHighlight, 1, 0);
        m_selectedTarget = static_cast<int32_t>(next);
        return 1;
    }
    const uint32_t slot = FindNearestMonsterOrItem();
    if (slot == kNoSlot || !IsTargetable(slot))
        return 1;
    OBJECT* pick = ObjectAt(static_cast<int32_t>(slot));
    if (OBJECT* old = ObjectInSlot(static_cast<uint32_t>(m_selectedTarget)))
        old->OnMessage(PinokioMessage::kHighlight, 0, 0);
    pick->OnMessage(PinokioMessage::kHighlight, 1, 0);
    m_selectedTarget = static_cast<int32_t>(slot);
    ActionRecord& a = m_action;
    a.target = slot;
    a.skill = 0;
    MoveTowardObject(a, pick);
    BuildPath({a.x, a.y, a.z});
    gfx::D3DXVECTOR3 first;
    if (PopWaypoint(first, a, 1))
        a.x = first.x, a.y = first.y, a.z = first.z;
    a.state = 1;
    a.active = 1;
    a.step = 0;
    a.skill = 0;
    a.range = GetAttackRange(a, false);
    m_actionState = 1;
    m_moveReportDue = 1;
    return 1;
}

bool Pinokio::ClickOnShopSign() {
    const auto& visit = PinokioWindows().visitShop;
    if (!visit)
        return false;
    const InputPoint mouse = MousePosition();
    for (int i = NextOccupiedSlot(0); i < kObjectListSize; i = NextOccupiedSlot(i + 1)) {
        auto* other = dynamic_cast<Pinokio*>(ObjectAt(i));
        if (!other || other == this || other->classId != ObjectClassId::kPlayerCharacter ||
            other->m_storeId == -1 || other->m_storeId == static_cast<int32_t>(objectId) ||
            !other->m_storeTitle[0])
            continue;
        const gfx::RECT& r = other->m_captionRect;
        if (r.right > r.left && mouse.x >= r.left && mouse.x < r.right && mouse.y >= r.top &&
            mouse.y < r.bottom)
            return visit(other->m_storeId);
    }
    return false;
}

bool Pinokio::ClickOnObject() {
    const int32_t slot = HoveredObjectIndex();
    OBJECT* pick = slot >= 0 && slot < kObjectListSize ? ObjectAt(slot) : nullptr;
    if (!pick || pick == this)
        return false;
    const int32_t c = pick->classId;
    if (c != ObjectClassId::kNpc && c != ObjectClassId::kDoor &&
        c != ObjectClassId::kPlayerCharacter && c != ObjectClassId::kGroundItem)
        return false;
    if (c == ObjectClassId::kNpc && m_restFlag)
        return true;
    if (slot != m_selectedTarget) {
        if (OBJECT* old = m_selectedTarget >= 0 && m_selectedTarget < kObjectListSize
                              ? ObjectAt(m_selectedTarget)
                              : nullptr)
            old->OnMessage(PinokioMessage::kHighlight, 0, 0);
        pick->OnMessage(PinokioMessage::kHighlight, 1, 0);
        m_selectedTarget = slot;
        const bool atOnce = c == ObjectClassId::kGroundItem ||
                            (c == ObjectClassId::kNpc &&
                             pick->OnMessage(PinokioMessage::kTypeQuery, 0, 0) == 1);
        if (!atOnce)
            return true;  // the second click acts
    } else if (WindowManager* wm = TheWindowManager(); wm && wm->IsCursorOnAnyWindow()) {
        return true;  // the second click of a pick lying under a window is the window's
    } else if (c == ObjectClassId::kPlayerCharacter &&
               GetTargetRelation(static_cast<uint32_t>(slot)) == 3) {
        if (auto* other = dynamic_cast<Pinokio*>(pick))
            WarnAttackOnPlayer(*other);
    }
    if (c != ObjectClassId::kGroundItem && GetTargetRelation(static_cast<uint32_t>(slot)) == 2)
        return true;  // a friendly player is only selected
    const uint32_t st = m_action.state;
    if ((st == 5 || st == 2) && m_action.target == static_cast<uint32_t>(slot))
        return true;
    const bool free = st == 0 || st == 1 || st == 6 || st == 7 || st == 254 || st == 255 ||
                      m_rideMotion;
    ActionRecord& a = free ? m_action : m_nextAction;
    a.target = static_cast<uint32_t>(slot);
    a.skill = 0;
    a.range = GetAttackRange(a, false);
    if (!free) {
        a.state = 1;
        a.active = 1;
        return true;
    }
    ActionRecord probe = a;
    MoveTowardObject(probe, pick);
    BuildPath({probe.x, probe.y, probe.z});
    gfx::D3DXVECTOR3 first;
    if (!PopWaypoint(first, probe, 1))
        first = {probe.x, probe.y, probe.z};
    a.x = first.x, a.y = first.y, a.z = first.z;
    a.targetX = probe.targetX, a.targetZ = probe.targetZ;
    a.step = st == 1 && a.active ? 2 : 0;
    a.state = 1;
    a.active = 1;
    m_actionState = 1;
    m_nextAction.active = 0;
    m_moveReportDue = 1;
    return true;
}

// The click names a direction on the ground: 17 units from the position toward the point,
// sent as whole numbers; the character does not move.
intptr_t Pinokio::PickDirection() {
    CTerrain* terrain = CurrentTerrain();
    if (!terrain)
        return 1;
    const InputPoint mouse = MousePosition();
    const int32_t point[2] = {mouse.x, mouse.y};
    float hit[3] = {0, 0, 0};
    if (terrain->OnMessage(TerrainMsg::kPick, reinterpret_cast<intptr_t>(point),
                           reinterpret_cast<intptr_t>(hit)) != 1 ||
        !InWorld(hit))
        return 1;
    PinokioShared().directionPickPending = 0;
    gfx::D3DXVECTOR3 d(hit[0] - m_position.x, hit[1] - m_position.y, hit[2] - m_position.z);
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (len > 0)
        d = gfx::D3DXVECTOR3(d.x / len * 17.0f, d.y / len * 17.0f, d.z / len * 17.0f);
    uint8_t p[FightRequest::kDirectionSize] = {};
    const uint16_t opcode = FightRequest::kDirection;
    std::memcpy(p + 2, &opcode, 2);
    const uint32_t kind = FightRequest::kDirectionKind;
    std::memcpy(p + 6, &kind, 4);
    const int32_t x = static_cast<int32_t>(m_position.x + d.x), z = static_cast<int32_t>(m_position.z + d.z);
    std::memcpy(p + 10, &x, 4);
    std::memcpy(p + 14, &z, 4);
    if (CLSock* sock = GameConnection())
        sock->SendPacket(p, sizeof p);
    return 1;
}
