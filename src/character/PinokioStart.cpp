// Starting attacks and skills from outside the frame loop: the heads-up display's attack on
// the selected target, a skill from a quick slot, the server's report of a skill use, and the
// skill's action record. They only fill the current or the queued record; the action update
// carries it out.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "character/Pinokio.h"
#include "character/PinokioFight.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "framework/ObjectLookup.h"
#include "framework/ObjectMessage.h"
#include "model/D3DModel.h"
#include "net/PacketFields.h"
#include "world/terrain/CTerrain.h"

namespace gfx = platform::gfx;

namespace {

// PrepareSkillAction gives this skill state 9 instead of the usual 1, and ChargeStep carries that
// state out.
constexpr int32_t kChargeSkill = 401201;
constexpr int32_t kRestSkill = 1, kWalkStyleSkill = 2;
// While the current action is in this state, neither a quick slot nor a server report can prepare
// a technique.
constexpr uint32_t kSkillWaitState = 254;
constexpr uint8_t kOwnCharge = 255;
constexpr float kChargeReach = 40.6f;
constexpr int kChargeMotion = 137, kChargeEndMotion = 8;

// A reported skill from this list only switches the stance on or off; it never becomes an action
// record.
bool IsStance(int32_t skill) {
    switch (skill) {
        case 430102:
        case 430202:
        case 430302:
        case 440102:
        case 440202:
        case 440302:
            return true;
        default:
            return false;
    }
}

using namespace packet_fields;

}  // namespace

// The table is built on the first call and shared by every character; callers get a reference, so
// changes made through it are seen by all.
ComboTable& CombatComboTable() {
    static ComboTable table;
    return table;
}

// Zero stands for a plain attack and is turned away first, since a row whose first entry is 0
// would otherwise match it. If two rows begin with the same skill, the first one wins.
const int32_t* ComboTable::Find(int32_t skill) const {
    if (skill == 0)
        return nullptr;
    for (const auto& row : rows)
        if (row[0] == skill)
            return row;
    return nullptr;
}

// Entry 0 is the starting skill, so counting begins at 1. A zero between two follow-ups is passed
// over rather than ending the count, and a null row gives 0.
int ComboTable::FollowUps(const int32_t* row) {
    int n = 0;
    for (int i = 1; row && i <= kComboFollowUps; ++i)
        n += row[i] != 0 ? 1 : 0;
    return n;
}

// A skill of the combo table starts a combo; against a friendly player (but for class kind 5)
// the skill is refused instead. False when refused.
bool Pinokio::StartCombo(int32_t skill, uint32_t target, bool queued) {
    // A skill without a row is not a refusal: the caller may go on, and the combo fields keep
    // their values. For a queued skill the count goes into the m_nextCombo fields, which Update
    // moves into the current ones when the queued action takes over.
    const int32_t* row = CombatComboTable().Find(skill);
    if (!row)
        return true;
    // Clearing the cached technique makes PrepareSkillAction fail until another lookup succeeds,
    // so the refused skill cannot be prepared by a later step.
    if (!queued && GetTargetRelation(target) == 2 && m_look.classIndex != 5) {
        m_comboActive = 0;
        m_skillRecordFor = 0;
        m_skillRecord = TechniqueRecord{};
        m_currentSkill = 0;
        return false;
    }
    (queued ? m_nextComboActive : m_comboActive) = 1;
    (queued ? m_nextComboLeft : m_comboLeft) = ComboTable::FollowUps(row);
    m_comboIndex = 0;
    return true;
}

bool Pinokio::StartAttackOnTarget() {
    ActionRecord& a = m_action;
    const uint32_t sel = static_cast<uint32_t>(m_selectedTarget);
    if (PinokioShared().inputBlocked)
        return false;
    // An attack already running on the same target (state 2, 3 or 5) is left alone, so repeated
    // clicks do not restart it.
    if ((a.target == sel && (a.state == 2 || a.state == 3 || a.state == 5)) ||
        m_moveState == 3 || m_moveState == 4)
        return false;
    OBJECT* t = ObjectInSlot(sel);
    if (!t || GetTargetRelation(sel) == 2)
        return false;
    a.target = sel;
    if (!IsTargetable(sel))
        return false;
    // The walk is planned on a copy. If no waypoint comes out, the current record keeps its
    // destination, state and skill.
    ActionRecord probe = a;
    MoveTowardObject(probe, t);
    BuildPath({probe.x, probe.y, probe.z});
    gfx::D3DXVECTOR3 node;
    if (!PopWaypoint(node, probe, 6))
        return false;
    m_comboActive = 0;
    // The attack begins as a walk (state 1) to the first waypoint, with skill 0 for a plain
    // attack. GetAttackRange receives the whole record, so target, state and skill are filled in
    // before it is called.
    a.x = node.x, a.y = node.y, a.z = node.z;
    a.targetX = probe.targetX, a.targetZ = probe.targetZ;
    a.state = 1;
    a.active = 1;
    a.step = 0;
    a.skill = 0;
    a.range = GetAttackRange(a, false);
    m_actionState = 1;
    m_attackInFlight = 0;
    // The pet is sent to the same waypoint, half a second later, but not while its owner rides.
    if (m_petEntity >= 0 && !m_rideMotion) {
        m_petDestination = node;
        SendPetTelegram(4, 0.5f);
    }
    return true;
}

// A skill queued while busy (state 8) goes to the server through the skill window's use request
// with its use kind and quick slot, then is prepared as the current action.
uint8_t Pinokio::UpdateQueuedSkill(ActionRecord& a) {
    // Skill and target are copied out first because the record may be m_action itself, which is
    // cleared below and then filled again by PrepareSkillAction.
    const int32_t skill = static_cast<int32_t>(a.skill);
    const uint32_t target = a.target;
    // UseSkillFromSlot parked the use kind in attackKind and the quick slot in damage. Only the
    // low byte of the slot is sent, so a slot of -1 goes out as 255.
    if (const PinokioFightLinks& f = PinokioFight(); f.sendSkillUse225)
        f.sendSkillUse225(skill, static_cast<uint8_t>(a.damage & 0xFF),
                          static_cast<int32_t>(a.attackKind));
    m_currentSkill = skill;
    a.active = 0;
    a.state = 0;
    a.step = 0;
    m_actionState = 0;
    // If the lookup or the preparation fails, the action stays cleared and the character is idle,
    // although the request has already been sent.
    if (FindTechniqueCached(skill) && PrepareSkillAction(m_action, target))
        m_actionState = static_cast<int32_t>(m_action.state);
    return m_action.active;
}

// Fills a record from the cached technique, so FindTechniqueCached must have succeeded before. All
// refusals come before the first write: on false the record is unchanged.
bool Pinokio::PrepareSkillAction(ActionRecord& a, uint32_t slot) {
    if (m_skillRecordFor == 0 || !CanActHere())
        return false;
    const TechniqueRecord& r = m_skillRecord;
    // Target kind 3 is a skill on oneself; it needs neither a targetable slot nor a range check.
    const bool self = r.targetKind == 3;
    OBJECT* t = ObjectInSlot(slot);
    if (!self && !IsTargetable(slot))
        return false;
    // The third digit of the six-digit id decides whether a friendly player is refused: 430102 has
    // a 0 there and is refused, 401201 has a 1 and is allowed. The buffer has room for any 32-bit
    // number.
    char digits[16];
    std::snprintf(digits, sizeof digits, "%06d", r.skill);
    if (digits[2] == '0' && t != this && GetTargetRelation(slot) == 2)
        return false;  // not on a friendly player
    a.target = slot;
    a.skill = static_cast<uint32_t>(r.skill);
    a.range = GetAttackRange(a, true);
    // Out of range, the record gets a destination near the target; in range, the character's own
    // place, so it does not walk. The range is cut to a whole number first: 12.7 is tested as 12.
    // A charge in range keeps its x and z, since RunSkillStart writes its destination afterwards.
    if (!self && t && !IsWithinRange(t, std::trunc(a.range))) {
        MoveTowardObject(a, t);
    } else if (r.skill != kChargeSkill) {
        a.x = m_position.x;
        a.z = m_position.z;
    }
    a.state = r.skill == kChargeSkill ? 9 : 1;
    a.active = 1;
    a.step = 0;
    m_currentSkill = r.skill;
    return true;
}

// Returns 0 only when the skill became the current action, 2 when the level is too low, and 1 for
// everything else, including a skill that was queued. The caller's id loses its top bit in place.
int Pinokio::UseSkillFromSlot(int32_t* skillId, int32_t useKind, int16_t slot) {
    if (!skillId)
        return 1;
    *skillId &= 0x7FFFFFFF;
    if (m_deathState || m_action.state == kSkillWaitState || !m_instance ||
        !m_instance->weaponAddOn)
        return 1;
    if (!FindTechniqueCached(*skillId))
        return 1;
    const PinokioFightLinks& f = PinokioFight();
    // Without the level link the requirement is not tested here. A refusal also drops the cached
    // technique, so no later preparation can use it.
    if (f.ownLevel && m_skillRecord.requiredLevel > f.ownLevel()) {
        m_skillRecordFor = 0;
        m_skillRecord = TechniqueRecord{};
        return 2;
    }
    m_currentSkill = m_skillRecord.skill;
    // A skill on oneself aims at the own slot without touching the selection.
    const uint32_t target = m_skillRecord.targetKind == 3 ? static_cast<uint32_t>(slotIndex)
                                                          : static_cast<uint32_t>(m_selectedTarget);
    const bool valid = (IsTargetable(target) || m_skillRecord.targetKind == 3) &&
                       IsValidSkillTarget(target);
    // Idle, walking or an inactive record all count as free; a walk may be replaced by a skill at
    // once.
    const uint32_t st = m_action.state;
    const bool free = st == 0 || st == 1 || !m_action.active;
    if (!m_comboActive && !m_attackInFlight && free && valid) {
        OBJECT* t = ObjectInSlot(target);
        // A character answers kIsDead with its death state, so any value but 0 stops the skill.
        // The own character is not asked.
        if (t && t != this && t->OnMessage(PinokioMessage::kIsDead, 0, 0) != 0)
            return 1;
        if (!StartCombo(m_skillRecord.skill, target, false))
            return 1;
        if (PrepareSkillAction(m_action, target)) {
            m_actionState = static_cast<int32_t>(m_action.state);
            // A skill that starts at once throws away whatever was waiting in the queue.
            m_nextAction.active = 0;
            return 0;
        }
        return 1;
    }
    // PrepareSkillAction sets state 1 or 9; state 8 replaces it so that UpdateQueuedSkill sends
    // the request when the turn comes. The use kind and the quick slot travel in attackKind and
    // damage until then.
    if (!free && valid && PrepareSkillAction(m_nextAction, target)) {
        m_nextAction.state = 8;
        m_nextAction.step = 0;
        m_nextAction.attackKind = static_cast<uint32_t>(useKind);
        m_nextAction.damage = slot;
        StartCombo(m_skillRecord.skill, target, true);
    }
    return 1;
}

// The result stays as the character's skill-action value: the combat messages ask whether the
// own last start did something.
int32_t Pinokio::StartSkillAction(const uint8_t* record, int length) {
    m_skillActionValue = RunSkillStart(record, length);
    return m_skillActionValue;
}

// The length limit covers the last field read, a float at bytes 26 to 29. The result is 0 for a
// refused report and otherwise the skill id, even if no action could be prepared.
int32_t Pinokio::RunSkillStart(const uint8_t* record, int length) {
    if (!record || length < 30)
        return 0;
    const int32_t skill = S32(record, 6) & 0x7FFFFFFF;
    const uint8_t own = record[10], subMode = record[11];
    if (m_action.state == 33434)
        return 0;
    // Move states 3 and 4 block every report except 601102 with sub mode 0, which sets the move
    // state back to 0 below and so is the way out.
    if (!(skill == 601102 && subMode == 0) && (m_moveState == 3 || m_moveState == 4))
        return 0;
    if (m_deathState)
        return 0;
    const PinokioFightLinks& f = PinokioFight();
    const bool special = skill == kChargeSkill || (skill >= 601101 && skill <= 601103) ||
                         skill == 801201 || skill == 801202 || skill == 801301 ||
                         skill == 801302 || skill == 801401;
    if (!special && f.startSkillEffect)
        f.startSkillEffect(*this, skill);
    if (IsLocal() && skill == kChargeSkill && own == kOwnCharge) {
        // The own charge asks the server first; the record is prepared when it answers.
        float yaw = 0;
        // The requested point lies kChargeReach ahead along the model's facing: at yaw 0 that adds
        // nothing to x and 40.6 to z. Without a model the yaw stays 0.
        if (m_instance)
            yaw = std::atan2(m_instance->modelMatrix._31, m_instance->modelMatrix._33);
        RequestDropItemAt(skill, m_position.x + kChargeReach * std::sin(yaw),
                          static_cast<float>(m_regionMask),
                          m_position.z + kChargeReach * std::cos(yaw));
        return skill;
    }
    switch (skill) {
        // Resting needs no technique record: the action is put into state 6 directly and its
        // target is dropped.
        case kRestSkill:
            m_restFlag = 1;
            m_action.state = 6;
            m_action.active = 1;
            m_action.step = 0;
            m_action.target = 0xFFFF;
            m_actionState = 6;
            return skill;
        // Each report flips the walk style between 0 and 1 and keeps the former value in
        // m_prevWalkStyle.
        case kWalkStyleSkill:
            m_prevWalkStyle = m_walkStyle;
            m_action.step = 0;
            m_walkStyle = m_walkStyle ? 0 : 1;
            return skill;
        // These three ids change only the move state. 601101 sets 1 for sub mode 2, 601103 sets 5
        // for sub mode 5, and any other sub mode sets 0. 601102 with sub mode 3 raises 0, 1 or 5
        // to 2, and with any other sub mode sets 0.
        case 601101:
        case 601102:
        case 601103:
            m_action.step = 0;
            m_currentSkill = 0;
            if (skill == 601101)
                m_moveState = subMode == 2 ? 1 : 0;
            else if (skill == 601103)
                m_moveState = subMode == 5 ? 5 : 0;
            else if (subMode != 3)
                m_moveState = 0;
            else if (m_moveState < 2 || m_moveState == 5)
                m_moveState = 2;
            return skill;
        case 801201:
            return skill;
        default:
            break;
    }
    // The same stance reported twice switches it off, a different one replaces it. Only the own
    // character remembers its stance.
    if (IsStance(skill)) {
        if (IsLocal())
            m_stanceSkill = m_stanceSkill == skill ? 0 : skill;
        return skill;
    }
    if (m_action.state == kSkillWaitState || !m_instance || !m_instance->weaponAddOn)
        return skill;
    if (!FindTechniqueCached(skill))
        return skill;
    m_currentSkill = m_skillRecord.skill;
    // For a skill on oneself the selection points at the own slot while the checks run. Every
    // return from here on has to put the saved value back, or the player would lose the selected
    // target.
    const int32_t keep = m_selectedTarget;
    if (m_skillRecord.targetKind == 3 && skill != kChargeSkill)
        m_selectedTarget = slotIndex;
    const uint32_t target = static_cast<uint32_t>(m_selectedTarget);
    const bool targetOk = m_skillRecord.targetKind == 3 || IsTargetable(target);
    const bool valid = targetOk && IsValidSkillTarget(target);
    // An invalid target counts as busy too, which keeps it out of the current action; the valid
    // test in the busy branch then keeps it out of the queue.
    const bool busy = m_comboActive || m_attackInFlight ||
                      (m_action.active && m_action.state != 0 && m_action.state != 1) || !valid;
    ActionRecord& into = busy ? m_nextAction : m_action;
    // A record queued here keeps state 1 or 9 instead of 8, so no use request goes out for a skill
    // the server has already reported.
    if (busy) {
        if (m_action.state != 0 && m_action.state != 1 && valid &&
            PrepareSkillAction(into, target))
            StartCombo(m_skillRecord.skill, target, true);
    } else if (!m_comboActive && !StartCombo(m_skillRecord.skill, target, false)) {
        m_selectedTarget = keep;
        return skill;
    } else if (PrepareSkillAction(into, target)) {
        m_actionState = static_cast<int32_t>(into.state);
    }
    // The destination is written after PrepareSkillAction because that may set x and z itself. The
    // bytes are copied with memcpy since the offsets 18, 22 and 26 are not aligned for a float.
    if (skill == kChargeSkill && into.active) {
        std::memcpy(&into.x, record + 18, 4);
        std::memcpy(&into.y, record + 22, 4);
        std::memcpy(&into.z, record + 26, 4);
    }
    m_selectedTarget = keep;
    return skill;
}

// The charge (state 9): the dash turns about and runs to the point the server allowed, then goes
// after the selected target or stands.
uint8_t Pinokio::ChargeStep(ActionRecord& a, int endCode) {
    // Step 0 sets the dash up once and passes to step 1, which is entered every frame until both
    // arrival flags are set or the motion reports 0xFFFC.
    if (a.step == 0) {
        StartSpecialSkillEffect(static_cast<int32_t>(a.skill), 0);
        CTerrain* terrain = CurrentTerrain();
        // This is the destination mirrored through the character: standing at x 10 with a goal at
        // x 14, it is x 6. Facing it turns the back to the goal.
        gfx::D3DXVECTOR3 behind(2.0f * m_position.x - a.x, m_position.y, 2.0f * m_position.z - a.z);
        if (terrain)
            terrain->GetTopHeight(behind, m_regionMask);
        PlayNumberedMotion(kChargeMotion, kPlayLoopInPlace);
        const float turn[3] = {behind.x, behind.y, behind.z};
        OnMessage(PinokioMessage::kFaceWalkTarget, reinterpret_cast<intptr_t>(turn), 1);
        gfx::D3DXVECTOR3 to(a.x, a.y, a.z);
        if (terrain) {
            terrain->GetTopHeight(to, m_regionMask);
            terrain->ClipMoveToPovSet(m_position, to, m_regionMask, 0);
        }
        // Waypoints of an earlier walk and old arrival flags would end or divert the dash, so both
        // are cleared before step 1 begins to wait.
        m_path.clear();
        m_lastServerDest = to;
        m_arrivedA = m_arrivedB = 0;
        a.step = 1;
        return 1;
    }
    if (a.step != 1)
        return static_cast<uint8_t>(a.step - 1);
    // The flags are tested again after the step, so the frame in which the character arrives goes
    // straight on to the part below.
    if (!(m_arrivedA && m_arrivedB) && endCode != 0xFFFC) {
        OnMessage(PinokioMessage::kStep, 2, 0);
        if (!(m_arrivedA && m_arrivedB))
            return a.active;
    }
    const uint32_t sel = static_cast<uint32_t>(m_selectedTarget);
    OBJECT* target = ObjectInSlot(sel);
    // With a living choice of target the charge turns into an ordinary walk and attack: skill 0,
    // state 1, and a fresh destination near that target.
    if (target && target != this && IsTargetable(sel)) {
        a.active = 1;
        a.state = 1;
        a.step = 0;
        a.skill = 0;
        a.target = sel;
        ResetRings();
        m_attackInFlight = 0;
        MoveTowardObject(a, target);
        m_actionState = 1;
    } else {
        a.active = 0;
        a.skill = 0;
        a.state = 0;
        a.step = 0;
        m_actionState = 0;
        // The position is read back from the translation row of the model's world matrix, so the
        // character stands where the model is drawn.
        if (m_instance)
            m_position = {m_instance->world._41, m_instance->world._42, m_instance->world._43};
        m_motionState.movement = 0;
        SetMotion(kChargeEndMotion, m_instance, kPlayLoop);
    }
    m_arrivedA = m_arrivedB = 0;
    return a.active;
}
