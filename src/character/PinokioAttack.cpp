// The attack and character requests a character sends, the target rules the action code asks
// (targetable, relation, range, skill targets, direct hits, stealth sight) and the replay of
// the next queued hit batch.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "character/Pinokio.h"
#include "character/PinokioFight.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/ObjectList.h"
#include "framework/ObjectLookup.h"
#include "framework/ObjectMessage.h"
#include "model/AddOn.h"
#include "model/D3DModel.h"
#include "net/CLSock.h"
#include "net/CharParser.h"
#include "net/CharParserLinks.h"
#include "net/PacketFields.h"
#include "world/map/MapNumbers.h"
#include "framework/LinkTables.h"

namespace {

// Slots from this number up are never attacked: SendAttack and the targeted branch of
// IssueAttackOrder refuse them, and SelectedTargetId reports them as no target.
constexpr uint32_t kFarSlot = 10000;
constexpr int kQuickSlotCount = 115;
constexpr int kSupplySlots = 10;
constexpr int kRepeatSlots = 10;  // F1 to F10
constexpr int32_t kGaugeSkill = 501203;  // repeats while the charge gauge lasts
// Item ids that SendAttack accepts in the first ten quick slots when a skill requires a higher
// level than the character has.
constexpr int32_t kSupplyItems[] = {1008000006, 1008000008, 1008000175, 1008000069, 1008000035};
constexpr int kTypeMonster = 1;
constexpr int kTypeUsable = 3;
constexpr float kDefaultRange = 12.0f, kItemRange = 3.0f, kRangedRange = 60.0f;
constexpr int32_t kBowClass = 4;
constexpr int32_t kRangedAddOnKind = 1;

using namespace packet_fields;

// False means only that there is no connection. True says the packet was handed to the socket, not
// that the server took it.
bool Send(const uint8_t* p, int length) {
    CLSock* sock = GameConnection();
    if (!sock)
        return false;
    sock->SendPacket(p, length);
    return true;
}

// A ranged weapon is an add-on whose file names kind 1 and is not skinned.
bool IsRangedWeapon(const ModelInstance* inst) {
    return inst && inst->weaponAddOn && !inst->weaponAddOn->skinned &&
           inst->weaponAddOn->header.kind == kRangedAddOnKind;
}

// Looser than IsRangedWeapon: an add-on of whatever kind counts, skinned or not.
bool HasWeaponAddOn(const Pinokio& who) {
    return who.m_instance && who.m_instance->weaponAddOn;
}

// Karma comes from the player's record, not from the object. Without a record it is 0, which lies
// outside the 10001 to 30000 band that GetTargetRelationAt tests.
int32_t PlayerKarma(const OBJECT& o) {
    const PlayerRecordEntry* e = TheCharParser().PlayerEntry(o.objectId);
    if (!e)
        return 0;
    int32_t k;
    // Copied bytewise because the record is raw bytes and the field need not be aligned for an
    // int32_t.
    std::memcpy(&k, e->record + CharacterLookRecord::kKarma, 4);
    return k;
}

// An unset link gives the same answer as an unknown skill, so callers need only one failure path.
bool FindTechnique(int32_t skill, TechniqueRecord& out) {
    const PinokioFightLinks& f = PinokioFight();
    return f.findTechnique && f.findTechnique(skill, out);
}

}  // namespace

// The table is built on the first call, so other code can fill it during start-up whatever the
// order of static initialisation.
PinokioFightLinks& PinokioFight() {
    static PinokioFightLinks links;
    return links;
}

// d is the viewer's level minus the hidden player's level. The steps are 5 and up, 1 to 4, 0, -1
// to -2, -3 to -18, and below. The result is never zero, which the division in StealthAlpha relies
// on.
float StealthSightDistance(int32_t d) {
    if (d >= 5)
        return 50;
    if (d >= 1)
        return 40;
    if (d == 0)
        return 30;
    if (d >= -2)
        return 15;
    if (d >= -18)
        return 10;
    return 7;
}

// Fades linearly from 0.5 beside the viewer to 0 at the edge of sight. At equal levels the sight
// is 30, so a distance of 15 gives 0.5 - 0.25 = 0.25.
float StealthAlpha(float distance, int32_t d) {
    const float s = StealthSightDistance(d);
    // Written as a negated comparison so that a NaN distance also ends up invisible.
    if (!(distance <= s))
        return 0;
    return std::max(0.0f, 0.5f - distance * 0.5f / s);
}

// The parts add up to the damage exactly, because the last one takes what the integer division
// left over: 100 in 3 parts gives 33, 33 and 34. One part or fewer returns the whole value and
// avoids dividing by zero.
int32_t SplitDamagePart(int32_t damage, int parts, int index) {
    if (parts <= 1)
        return damage;
    const int32_t base = damage / parts;
    if (index < parts - 1)
        return base;
    return damage - base * (parts - 1);
}

// Returns 0 for an empty slot, 1 for an NPC, 4 for a ground item and 5 for other classes. A player
// is 2 unless one of the conditions below raises it to 3, so a new condition must come before the
// final return.
int GetTargetRelationAt(uint32_t slot) {
    OBJECT* o = ObjectInSlot(slot);
    if (!o)
        return 0;
    if (o->classId == ObjectClassId::kNpc)
        return 1;
    if (o->classId == ObjectClassId::kGroundItem)
        return 4;
    if (o->classId != ObjectClassId::kPlayerCharacter)
        return 5;
    auto* p = dynamic_cast<Pinokio*>(o);
    const PinokioFightLinks& f = PinokioFight();
    if (PinokioShared().mapMode != 0)
        return 3;
    // Both must hold: the map number and war window mode 50. With the link unset, this map gets no
    // special treatment.
    if (GetMapNumber() == 25900 && f.warWindowMode && f.warWindowMode() == 50)
        return 3;
    if (p && p->m_alwaysAttackable)
        return 3;
    const int32_t karma = PlayerKarma(*o);
    if (karma >= 10001 && karma <= 30000)
        return 3;
    if (p && p->HasRemainSeconds())
        return 3;
    return 2;
}

// While riding, every slot reads as empty (0), matching IsTargetable, which refuses all slots
// then.
int Pinokio::GetTargetRelation(uint32_t slot) const {
    if (m_rideMotion)
        return 0;
    return GetTargetRelationAt(slot);
}

// Wider than what can be attacked: ground items pass here, but SendAttack refuses them.
bool Pinokio::IsTargetable(uint32_t slot) const {
    if (slot == 0xFFFF || m_rideMotion)
        return false;
    OBJECT* o = ObjectInSlot(slot);
    if (!o)
        return false;
    const int32_t c = o->classId;
    return c == ObjectClassId::kNpc || c == ObjectClassId::kDoor ||
           c == ObjectClassId::kPlayerCharacter || c == ObjectClassId::kGroundItem;
}

// Distance is measured on the x/z plane, so a height difference does not count. An object that
// does not answer the position query is out of range.
bool Pinokio::IsWithinRange(OBJECT* object, float range) const {
    if (!object)
        return false;
    float p[3] = {0, 0, 0};
    if (!object->OnMessage(ObjectMessageKind::kPositionQuery, reinterpret_cast<intptr_t>(p), 0))
        return false;
    const float d = std::hypot(p[0] - m_position.x, p[2] - m_position.z);
    // For this type the caller's range is ignored: with a range of 12, a usable object 6 away is
    // still too far.
    if (object->OnMessage(ObjectMessageKind::kTypeQuery, 0, 0) == kTypeUsable)
        return d <= 5.0f;
    return d <= range;
}

// The order of the tests sets the priority. Target type comes first, then the weapon, then the
// skill's own range, so a character with a ranged weapon keeps 60 even if the technique record
// holds another value.
float Pinokio::GetAttackRange(const ActionRecord& action, bool isSkill) const {
    OBJECT* t = ObjectInSlot(action.target);
    if (!t || t->OnMessage(ObjectMessageKind::kTypeQuery, 0, 0) == kTypeMonster)
        return kDefaultRange;
    if (t->classId == ObjectClassId::kGroundItem)
        return kItemRange;
    const bool weapon = HasWeaponAddOn(*this);
    // For this class any weapon add-on is enough; the file's kind is not looked at, unlike in the
    // next test.
    if (weapon && m_look.classIndex == kBowClass) {
        const PinokioFightLinks& f = PinokioFight();
        return kRangedRange + static_cast<float>(f.bowRangeBonus ? f.bowRangeBonus() : 0);
    }
    if (weapon && IsRangedWeapon(m_instance))
        return kRangedRange;
    // A record with range 0 sets no range of its own and falls through to the default of 12. The
    // lookup bypasses the cached record, which this const method could not update.
    if (isSkill && action.skill > 1000) {
        TechniqueRecord r;
        if (FindTechnique(static_cast<int32_t>(action.skill), r) && r.range != 0)
            return r.range;
    }
    if (!isSkill && (m_look.classIndex == 5 || m_look.classIndex == 7) && weapon)
        return kRangedRange;
    return kDefaultRange;
}

// Keeps one record, keyed by m_skillRecordFor, so repeated questions about the same skill skip the
// table. A failed lookup clears the cache and also m_currentSkill, whichever skill was asked for.
bool Pinokio::FindTechniqueCached(int32_t skill) {
    // Zero must be turned away before the cache test, since a cleared cache has key 0 and would
    // count as a hit.
    if (skill == 0)
        return false;
    if (m_skillRecordFor == skill)
        return true;
    TechniqueRecord r;
    if (!FindTechnique(skill, r)) {
        m_currentSkill = 0;
        m_skillRecordFor = 0;
        m_skillRecord = TechniqueRecord{};
        return false;
    }
    m_skillRecord = r;
    m_skillRecordFor = skill;
    return true;
}

bool Pinokio::IsValidSkillTarget(uint32_t slot) {
    if (m_currentSkill == 0 || !FindTechniqueCached(m_currentSkill))
        return false;
    // Kind 3 needs no object, so it is accepted before the slot is read, even when the slot is
    // empty.
    if (m_skillRecord.targetKind == 3)
        return true;
    OBJECT* o = ObjectInSlot(slot);
    if (!o)
        return false;
    // Ground items match none of these kinds, and an unknown kind accepts nothing.
    switch (m_skillRecord.targetKind) {
        case 0:
            return o->classId == ObjectClassId::kNpc || o->classId == ObjectClassId::kDoor ||
                   o->classId == ObjectClassId::kPlayerCharacter;
        case 1:
            return o->classId == ObjectClassId::kNpc;
        case 2:
            return o->classId == ObjectClassId::kPlayerCharacter;
        default:
            return false;
    }
}

bool Pinokio::HasRangedWeapon() const {
    return IsRangedWeapon(m_instance);
}

// A hit goes straight to its target (no projectile) for an odd-group skill, for any attack
// without a ranged weapon, and against a target of type 1.
bool Pinokio::IsDirectHit(const ActionRecord& action) const {
    // The group is the id divided by 1000: 501203 gives 501, which is odd, so the hit is direct.
    // Ids up to 1000 are left to the weapon test.
    if (action.skill > 1000 && (action.skill / 1000) % 2 == 1)
        return true;
    if (!m_instance || !IsRangedWeapon(m_instance))
        return true;
    // Reached only with a ranged weapon. If the target is gone the hit is not direct.
    OBJECT* t = ObjectInSlot(action.target);
    return t && t->OnMessage(ObjectMessageKind::kTypeQuery, 0, 0) == kTypeMonster;
}

// The selection is kept as a slot, while requests carry object ids, so this translates. 0xFFFF
// stands for no target; SendAttack checks for it, while RequestSkillOnTarget and
// RequestSkillTarget pass it on.
uint16_t Pinokio::SelectedTargetId() const {
    if (m_selectedTarget < 0 || static_cast<uint32_t>(m_selectedTarget) >= kFarSlot)
        return 0xFFFF;
    OBJECT* o = ObjectInSlot(static_cast<uint32_t>(m_selectedTarget));
    return o ? static_cast<uint16_t>(o->objectId) : 0xFFFF;
}

// Builds and sends one request for the action's target. False means nothing was sent. Only the
// refusal for lack of ammunition clears the action record; the other refusals leave it as it was.
bool Pinokio::SendAttack(ActionRecord& a) {
    OBJECT* t = ObjectInSlot(a.target);
    if (a.target >= kFarSlot || !t || t->classId == ObjectClassId::kGroundItem)
        return false;
    const PinokioFightLinks& f = PinokioFight();
    auto systemLine = [](int text) {
        if (PinokioWindows().systemLine)
            PinokioWindows().systemLine(text, 9);
    };
    const bool weapon = HasWeaponAddOn(*this);
    // With a weapon on, a special NPC may be struck only if the check item's id lies in 200000000
    // to 299999999. Without the link the id is 0, so the attack is refused.
    if (t->classId == ObjectClassId::kNpc && weapon) {
        const int32_t number = f.npcNumber ? f.npcNumber(*t) : 0;
        const int64_t check = f.specialCheckItem ? f.specialCheckItem() : 0;
        if (IsSpecialNpcNumber(number) && check / 100000000 != 2) {
            systemLine(1676);
            return false;
        }
    }
    // Skill 0 falls in group 0, which is even, so a plain shot needs ammunition as well; odd
    // groups do not. An unset link counts as no ammunition. The action is ended here because no
    // request will be in flight for it.
    if (m_look.classIndex == kBowClass && weapon && (a.skill / 1000) % 2 == 0 &&
        !(f.ammunitionItem && f.ammunitionItem() != 0)) {
        systemLine(1467);
        m_attackInFlight = 0;
        a.state = 0;
        a.active = 0;
        return false;
    }
    uint16_t opcode = FightRequest::kAttack;
    // The flag is used up here, so one request goes out as a skill use and the next is a plain
    // attack unless the flag is set again.
    if (m_targetReached) {
        opcode = FightRequest::kSkillUse;
        ResetRings();
        m_hitsPending = 0;
        m_targetReached = 0;
    }
    // Only state 3 carries a skill; in other states the request goes out with 0, a plain attack.
    int32_t skill = a.state == 3 ? static_cast<int32_t>(a.skill) : 0;
    QuickSlotView q;
    // One free quick slot holding this skill with a nonzero value is enough to send the attack as
    // plain.
    if (skill == kSupplySkill && f.quickSlot) {
        for (int i = 0; i < kQuickSlotCount; ++i)
            if (f.quickSlot(i, q) && q.id == kSupplySkill && !q.busy && q.value64 != 0) {
                skill = 0;
                break;
            }
    }
    if (skill == kSelfSkill)
        skill = 0;
    TechniqueRecord tech;
    // Skill 0 needs no record. The level test further down reads tech only for a nonzero known
    // skill, when it has been filled.
    const bool known = skill == 0 || FindTechnique(skill, tech);
    if (!known)
        LogLine("Can't Find Chosic: %d", skill);  // a developer check; the request still goes
    uint16_t targetId = static_cast<uint16_t>(t->objectId);
    int32_t supplySlot = -1;
    // A plain shot becomes kSelfSkill here, aimed at the selected target instead of the action's
    // own. This comes after the reset of kSelfSkill to 0 above, so that skill can be restored for
    // this case.
    if (IsLocal() && m_look.classIndex == kBowClass && weapon && m_actionKindWord && skill == 0) {
        const uint16_t sel = SelectedTargetId();
        if (sel == 0xFFFF)
            return false;
        skill = kSelfSkill;
        targetId = sel;
    } else if (known && skill != 0 && f.ownLevel && tech.requiredLevel > f.ownLevel() &&
               f.quickSlot) {
        // The search stops as soon as a slot matches, before the next quickSlot call could
        // overwrite q. The packet code below depends on this, as it reads q.value16 from the
        // matching slot. If nothing matches, the request keeps its former opcode.
        for (int i = 0; i < kSupplySlots && supplySlot < 0; ++i)
            if (f.quickSlot(i, q) && !q.busy)
                for (int32_t item : kSupplyItems)
                    if (q.id == item)
                        supplySlot = i;
        if (supplySlot >= 0)
            opcode = FightRequest::kSupplyAttack;
    }
    uint8_t p[FightRequest::kSupplyAttackSize] = {};
    const int size = opcode == FightRequest::kSupplyAttack ? FightRequest::kSupplyAttackSize
                                                           : FightRequest::kAttackSize;
    // The length field leaves out the six header bytes, which is why the first field is written at
    // offset 6.
    PutRequestHeader(p, static_cast<uint16_t>(OwnObjectId()), opcode,
                     static_cast<uint16_t>(size - 6));
    Put32(p, 6, targetId);
    Put32(p, 10, skill);
    PutF32(p, 14, m_position.x);
    // The middle float carries the region mask, where SendSkillUse writes its y argument.
    PutF32(p, 18, static_cast<float>(m_regionMask));
    PutF32(p, 22, m_position.z);
    if (supplySlot >= 0)
        Put16(p, 26, q.value16);
    DebugOutputPrintf("SENDAtt : %d", skill);
    DebugOutputPrintf("T: %d %0.2f %0.2f", targetId,
                                      static_cast<double>(m_position.x),
                                      static_cast<double>(m_position.z));
    return Send(p, size);
}

// Order 1014 goes through SendAttack; any other kind becomes a targeted request, which only the
// local character sends. Targets of type 1 end the action without either.
void Pinokio::IssueAttackOrder(int kind, ActionRecord& a) {
    OBJECT* t = ObjectInSlot(a.target);
    if (!t)
        return;
    // An outstanding move is resent first, so that the attack request follows it.
    if (SharedMoveReport().pendingResend || SharedMoveReport().arrivalResend)
        ResendMove();
    if (t->OnMessage(ObjectMessageKind::kTypeQuery, 0, 0) == kTypeMonster) {
        a.active = 0;
        a.state = 0;
        // No request goes out, so none is in flight: a later attack is not held back.
        m_attackInFlight = 0;
        // A town NPC is not fought: the own character's arrival strikes it without damage,
        // which makes it ask the interface manager for its talk.
        if (IsLocal() && t->classId == ObjectClassId::kNpc) {
            HitDetail touch;
            touch.userSlot = slotIndex;
            t->OnMessage(1025, 0, reinterpret_cast<intptr_t>(&touch));
        }
        return;
    }
    const PinokioFightLinks& f = PinokioFight();
    if (kind == 1014) {
        const int32_t skill = static_cast<int32_t>(a.skill);
        // The cool time begins with the order, before the two skills below return without sending
        // anything.
        if (IsLocal() && IsOwnJobSkill(skill) && f.startSkillCoolTime)
            f.startSkillCoolTime(skill);
        if (a.skill == 801202 || a.skill == 801302)
            return;
        SendAttack(a);
        return;
    }
    if (t->classId == ObjectClassId::kGroundItem || a.target >= kFarSlot || !IsLocal())
        return;
    SendTargetedRequest(static_cast<int32_t>(a.skill), static_cast<uint16_t>(t->objectId),
                        m_position.x, static_cast<float>(m_regionMask), m_position.z);
}

// Presses the F1 to F10 slot holding the skill again, if repeating is switched on. True means a
// slot was pressed.
bool Pinokio::TriggerQuickSlotSkill(int32_t skill) {
    const PinokioFightLinks& f = PinokioFight();
    if (!IsLocal() || skill == 0 || !f.skillRepeat || !f.quickSlot || !f.pressQuickSlot ||
        !f.skillRepeat())
        return false;
    // Odd groups are not repeated. kGaugeSkill has group 501 and would be stopped here, hence the
    // exception.
    if (skill > 1000 && (skill / 1000) % 2 == 1 && skill != kGaugeSkill)
        return false;
    for (int i = 0; i < kRepeatSlots; ++i) {
        QuickSlotView q;
        if (!f.quickSlot(i, q))
            return false;
        // A busy slot is passed over, so a second slot with the same skill can still serve.
        if (q.id == skill && !q.busy) {
            f.pressQuickSlot(i);
            return true;
        }
    }
    return false;
}

// Takes one batch from the ring and replays it through OnAttackOrder. False means a warp is
// awaited, which leaves the ring untouched, or that the ring was empty and the character has gone
// idle.
bool Pinokio::NextHitBatch() {
    if (m_awaitingWarp)
        return false;
    // Equal indices mean empty, so the ring can hold at most kRingSize - 1 batches; one more would
    // look like none.
    if (m_hitBatchRead % kRingSize == m_hitBatchWrite % kRingSize) {
        ResetRings();
        m_action.state = 0;
        m_action.active = 0;
        m_actionState = 0;
        SetIdle();
        m_hitsPending = 0;
        // Set after SetIdle, which runs with state 0, so 255 is the value left behind whatever
        // SetIdle does to the state.
        m_action.state = 255;
        return false;
    }
    const HitBatch& b = m_hitBatches[m_hitBatchRead % kRingSize];
    // Kinds above 400 advance the combo by one step. Kind 150 leaves it alone, and any other kind
    // ends it once no steps are left.
    if (b.attackKind > 400) {
        --m_comboLeft;
        ++m_comboIndex;
    } else if (b.attackKind != 150 && m_comboLeft <= 0) {
        m_comboActive = 0;
    }
    m_hitIndex = 0;
    // The order is the result again, with the slot the batch was queued for.
    CombatPayload::HitResult o;
    o.target = static_cast<uint16_t>(b.targetSlot);
    o.ammo = b.ammo;
    o.damage = b.damage;
    o.skill = b.skill;
    o.attackKind = b.attackKind;
    o.orderByte = static_cast<int8_t>(b.extraByte);
    for (int i = 0; i < kHitPoints; ++i)
        o.resultWords[i] = b.resultWords[i];
    m_multiTarget = b.count != 0 ? 1 : 0;
    // Advanced before the order is handled, so OnAttackOrder already sees this batch as taken.
    m_hitBatchRead = (m_hitBatchRead + 1) % kRingSize;
    OnAttackOrder(static_cast<uint16_t>(b.targetSlot), o);
    if (IsLocal()) {
        // The damage is the 16-bit value the server sent: -1 arrives as 0xFFFF.
        const int32_t damage = static_cast<int16_t>(b.damage);
        CombatLog& log = m_combatLog;
        ++log.attacks;
        log.attackSum += damage;
        log.attackMax = std::max(log.attackMax, damage);
        // A minimum of 0 means none is recorded yet, and zero damage does not replace a real
        // minimum: hits of 0, 30, 0 and 12 leave 0, 30, 30 and 12.
        if (log.attackMin == 0 || (damage != 0 && damage < log.attackMin))
            log.attackMin = damage;
    }
    return true;
}

// Sets the alpha of other translucent players of class 6 as the local character sees them.
// Characters that are not local return at once.
void Pinokio::UpdateStealthVisibility() {
    if (!IsLocal())
        return;
    const PinokioFightLinks& f = PinokioFight();
    // The players only, through the table's index of their class (in slot order), rather than
    // a look at every slot each frame.
    ObjectClassIterator it;
    for (OBJECT* o = FindFirstObjectOfClass(ObjectClassId::kPlayerCharacter, it); o;
         o = FindNextObjectOfClass(it)) {
        auto* p = dynamic_cast<Pinokio*>(o);
        if (!p || p == this || p->m_look.classIndex != 6 || !p->m_translucent)
            continue;
        const int32_t slot = p->slotIndex;
        // Party members stay at half alpha at any distance and are never dropped from the
        // selection here.
        if (f.isPartyMember && f.isPartyMember(p->objectId)) {
            p->m_alpha = 0.5f;
            continue;
        }
        const float d = std::sqrt((p->m_position.x - m_position.x) * (p->m_position.x - m_position.x) +
                                  (p->m_position.y - m_position.y) * (p->m_position.y - m_position.y) +
                                  (p->m_position.z - m_position.z) * (p->m_position.z - m_position.z));
        // The difference is positive when the viewer is higher. Level 50 against 47 gives 3, so
        // the sight is 40 and a player 20 away gets 0.25.
        p->m_alpha = StealthAlpha(d, m_level - p->m_level);
        // The exact comparison works because StealthAlpha clamps to 0. Clearing the selection
        // keeps a player who has faded out from staying the target.
        if (p->m_alpha == 0 && m_selectedTarget == slot)
            m_selectedTarget = kNoSlot;
    }
}

// Character requests: each writes its layout into a cleared buffer and sends it at once.
bool Pinokio::SendSkillUse(int32_t skill, uint16_t targetId, float x, float y, float z) {
    // The target id takes two bytes, so bytes 8 and 9 stay zero from the cleared buffer. The
    // length of 20 covers offsets 6 to 25.
    uint8_t p[FightRequest::kAttackSize] = {};
    PutRequestHeader(p, static_cast<uint16_t>(objectId), FightRequest::kSkillUse, 20);
    Put16(p, 6, targetId);
    Put32(p, 10, skill);
    PutF32(p, 14, x);
    PutF32(p, 18, y);
    PutF32(p, 22, z);
    return Send(p, sizeof p);
}

// Refuses kSelfSkill when the character has itself selected. The own id is cut to 16 bits to match
// SelectedTargetId.
bool Pinokio::RequestSkillOnTarget(int32_t skill, float x, float y, float z) {
    const uint16_t target = SelectedTargetId();
    if (target == static_cast<uint16_t>(OwnObjectId()) && skill == kSelfSkill)
        return false;
    return SendSkillUse(skill, target, x, y, z);
}

// Same layout as SendSkillUse; only the opcode differs, so a change to one layout does not carry
// over to the other.
bool Pinokio::SendTargetedRequest(int32_t value, uint16_t targetId, float x, float y, float z) {
    uint8_t p[FightRequest::kAttackSize] = {};
    PutRequestHeader(p, static_cast<uint16_t>(objectId), FightRequest::kTargeted, 20);
    Put16(p, 6, targetId);
    Put32(p, 10, value);
    PutF32(p, 14, x);
    PutF32(p, 18, y);
    PutF32(p, 22, z);
    return Send(p, sizeof p);
}

bool Pinokio::RequestDropItem(int32_t value) {
    return RequestDropItemAt(value, m_position.x, m_position.y, m_position.z);
}

// Remembers the value in m_dropValue before sending. Bytes 10 to 17 stay zero, since the
// coordinates start at offset 18. The result reports only the send, not the drop block.
bool Pinokio::RequestDropItemAt(int32_t value, float x, float y, float z) {
    m_dropValue = value;
    uint8_t p[FightRequest::kPositionSize] = {};
    PutRequestHeader(p, static_cast<uint16_t>(objectId), FightRequest::kPosition, 24);
    Put32(p, 6, value);
    PutF32(p, 18, x);
    PutF32(p, 22, y);
    PutF32(p, 26, z);
    const bool sent = Send(p, sizeof p);
    if (PinokioFight().setDropBlock)
        PinokioFight().setDropBlock();
    return sent;
}

// The length of 316 plus the header makes 322 bytes: the martial art comes first, the value fills
// the last four, and the 308 bytes between stay zero.
bool Pinokio::SendMugongRequest(int32_t martialArt, int32_t value) {
    uint8_t p[FightRequest::kMugongSize] = {};
    PutRequestHeader(p, static_cast<uint16_t>(objectId), FightRequest::kMugong, 316);
    Put32(p, 6, martialArt);
    Put32(p, 318, value);
    return Send(p, sizeof p);
}

// The three fields end at byte 17, but the length of 24 runs to byte 29, so the last 12 bytes go
// out as zeros.
bool Pinokio::SendSkillTargetRequest(int32_t kind, int32_t skill, int32_t targetId) {
    uint8_t p[FightRequest::kSkillTargetSize] = {};
    PutRequestHeader(p, static_cast<uint16_t>(objectId), FightRequest::kSkillTarget, 24);
    Put32(p, 6, kind);
    Put32(p, 10, skill);
    Put32(p, 14, targetId);
    return Send(p, sizeof p);
}

// With nothing selected the id is sent as 65535, not -1, because the 16-bit value is widened
// without a sign.
bool Pinokio::RequestSkillTarget(int32_t kind, int32_t skill) {
    return SendSkillTargetRequest(kind, skill, SelectedTargetId());
}

// Each link called in the code above is tested for being set first, so an unset one takes the
// fallback at that call. New calls should keep to this.
CLIENT_LINK_TABLE(PinokioFightLinks, PinokioFight(), findTechnique, quickSlot, pressQuickSlot,
                  skillRepeat, ammunitionItem, specialCheckItem, npcNumber, startSkillCoolTime,
                  sendSkillUse225, ownLevel, ownJob, ownJobSkillIndex, bowRangeBonus,
                  isPartyMember, warWindowMode, setDropBlock, launchProjectile, startSkillEffect,
                  skillHitEffect);
