// The server decides every attack and the client plays it: the combat messages a character
// answers (attack orders, hits, hit results, damage lists), the two rings they fill, and the
// attack states of the action update that spend the rings at the animation's hit points.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "character/Camera.h"
#include "character/CharacterEffects.h"
#include "character/HitNumber.h"
#include "character/OwnPetHooks.h"
#include "character/Pinokio.h"
#include "character/PinokioFight.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/LogBudget.h"
#include "framework/ObjectList.h"
#include "framework/ObjectLookup.h"
#include "framework/ObjectMessage.h"
#include "framework/SizedRecord.h"
#include "model/AniContainer.h"
#include "model/D3DModel.h"
#include "model/ModelFiles.h"
#include "platform/base/Clock.h"

namespace {

// The server decides how many hits and damages arrive before they are played.
InputLogKind gRingFull("combat ring full");

constexpr int kEndLoop = 0xFFFF;
constexpr int kEndSection = 0xFFEE;
constexpr uint16_t kMovementAttack = 13;
constexpr float kHitNumberLift = 13.0f;
constexpr int kMaxHitPoints = 5;
constexpr float kMissMarkLift = 5.0f, kMissMarkScale = 1.3f;
constexpr float kKnockBackReach = 1.0f;  // units the model is pushed at the moment of a hit
constexpr int kHurtMotionUnarmed = 72, kHurtMotionArmed = 76;  // motion-table entries

template <typename T>
T Get(const uint8_t* p, int at) {
    T v;
    std::memcpy(&v, p + at, sizeof v);
    return v;
}

bool IsDeadObject(OBJECT* o) {
    return o && o->OnMessage(PinokioMessage::kIsDead, 0, 0) != 0;
}

bool PlainAttack(uint32_t skill, uint32_t kind) {
    return skill <= 1000 && kind <= 400;
}

// The miss-mark size factor of each mark kind, drawn once per process.
float MissMarkSize(int kind) {
    static float size[2] = {-1, -1};
    float& s = size[kind == 1 ? 0 : 1];
    if (s < 0)
        s = static_cast<float>(std::rand() % 10 + 5) / 10.0f;
    return s;
}

// Hit times from the header of the playing animation: count at 12 (at most 5), hit time at
// 16 + 4i, finish time at 36 + 4i, alternative hit time at 128 + 4i.
struct HitTimes {
    int count = 0;
    int32_t hit[kMaxHitPoints] = {}, finish[kMaxHitPoints] = {}, alt[kMaxHitPoints] = {};
};
HitTimes ReadHitTimes(const ModelInstance* inst) {
    HitTimes t;
    if (!inst)
        return t;
    const uint8_t* h = inst->header.data();
    t.count = std::min<int>(h[12], kMaxHitPoints);
    for (int i = 0; i < t.count; ++i) {
        t.hit[i] = Get<int32_t>(h, 16 + 4 * i);
        t.finish[i] = Get<int32_t>(h, 36 + 4 * i);
        t.alt[i] = Get<int32_t>(h, 128 + 4 * i);
    }
    return t;
}

void ShowNumber(const float* at, uint32_t colour, int32_t value, int32_t style) {
    // The first number of the run is logged: the sign that a fight reached the screen (scripted
    // runs wait for it), without a line for every hit after it.
    static bool firstLogged = false;
    if (!firstLogged) {
        firstLogged = true;
        LogLine("first hit number : %d", value);
    }
    new HitNumber(at[0], at[1] + kHitNumberLift, at[2], colour, value, style);
}

// The miss (1) or block (2) picture over a target, a player's or an NPC's.
void ShowMissMark(OBJECT& target, int result) {
    const bool player = target.classId == ObjectClassId::kPlayerCharacter;
    const char* file = result == 1 ? (player ? "%s\\datas\\interface\\data\\miss_attack_pc.bmp"
                                             : "%s\\datas\\interface\\data\\miss_attack_npc.bmp")
                                   : (player ? "%s\\datas\\interface\\data\\no_attack.bmp"
                                             : "%s\\datas\\interface\\data\\miss_attack_npc.bmp");
    float p[3] = {0, 0, 0};
    target.OnMessage(ObjectMessageKind::kPositionQuery, reinterpret_cast<intptr_t>(p), 0);
    HitNumber::HitNumberAt(p[0], p[1] + kMissMarkLift, p[2], file, 0xFFFFFFFFu, 1, 1.0f, 1.0f,
                           kMissMarkScale * MissMarkSize(result));
}

}  // namespace

namespace CombatPayload {

bool ReadHitResult(const uint8_t* p, int length, HitResult& out) {
    if (!p || length < kHitResultSize)
        return false;
    out.target = Get<uint16_t>(p, 0);
    out.ammo = Get<uint16_t>(p, 2);
    out.damage = Get<int32_t>(p, 4);
    out.skill = Get<int32_t>(p, 24);
    out.attackKind = Get<int32_t>(p, 28);
    out.critical = p[44];
    out.hitCount = static_cast<int8_t>(p[45]);
    out.orderByte = static_cast<int8_t>(p[46]);
    for (int i = 0; i < kHitPoints; ++i)
        out.resultWords[i] = Get<int32_t>(p, 52 + 4 * i);
    return true;
}

bool ReadPendingHit(const uint8_t* p, int length, PendingHit& out) {
    if (!p || length < kPendingHitMinimum)
        return false;
    out.damage = Get<int32_t>(p, 4);
    out.attackKind = length >= 32 ? Get<int32_t>(p, 28) : 0;
    return true;
}

bool ReadDamageList(const uint8_t* p, int length, DamageList& out) {
    if (!p || length < kHitResultSize)
        return false;
    for (int i = 0; i < kHitPoints; ++i) {
        out.damage[i] = Get<int32_t>(p, 4 + 4 * i);
        out.value[i] = Get<int32_t>(p, 52 + 4 * i);
    }
    out.attackKind = Get<int32_t>(p, 28);
    out.criticalMask = p[44];
    out.count = static_cast<int8_t>(p[45]);
    return true;
}

bool ReadShortOrder(const uint8_t* p, int length, ShortOrder& out) {
    if (!p || length < kShortOrderSize)
        return false;
    out.damage = Get<int32_t>(p, 4);
    out.critical = static_cast<int8_t>(p[8]);
    out.skill = Get<int32_t>(p, 12);
    return true;
}

bool ReadMultiHit(const uint8_t* p, int length, MultiHit& out) {
    if (!p || length < kMultiHitMinimum)
        return false;
    out.objectId = Get<uint16_t>(p, 0);
    out.count = std::clamp(Get<int32_t>(p, 4), 0, kBatchTargets);
    out.skill = Get<int32_t>(p, 8);
    out.attackKind = Get<int32_t>(p, 12);
    // A target counts only when every one of its fields lies inside the payload.
    while (out.count > 0 && 292 + 2 * out.count > length)
        --out.count;
    if (length >= 110)
        out.value108 = Get<uint16_t>(p, 108);
    for (int i = 0; i < out.count; ++i) {
        out.value[i] = Get<int32_t>(p, 28 + 4 * i);
        out.damage[i] = Get<int32_t>(p, 152 + 4 * i);
        out.targetId[i] = Get<uint16_t>(p, 112 + 2 * i);
        out.kind[i] = Get<int16_t>(p, 252 + 2 * i);
        out.extra[i] = Get<int16_t>(p, 292 + 2 * i);
    }
    return true;
}

}  // namespace CombatPayload

// The own job's three job skills, as the interface's shared operation counts them.
bool Pinokio::IsOwnJobSkill(int32_t skill) const {
    const auto& index = PinokioFight().ownJobSkillIndex;
    return index && index(skill) != 0;
}

void Pinokio::ResetRings() {
    m_damageRead = m_damageWrite = 0;
    m_hitBatchRead = m_hitBatchWrite = 0;
}

intptr_t Pinokio::OnCombatMessage(int kind, intptr_t param, intptr_t extra) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(extra);
    switch (kind) {
        case ObjectMessageKind::kKeyRelease:
            return OnKeyReleased(static_cast<int>(param));
        case 1014: {
            CombatPayload::HitResult order;
            if (!CombatPayload::ReadHitResult(bytes, CombatPayload::kHitResultSize, order))
                return 1;
            // The parser names the target by slot in param; a replayed batch by its first word.
            const uint32_t slot = param != 0 && param != kNoSlot ? static_cast<uint32_t>(param)
                                                                 : order.target;
            return OnAttackOrder(slot, order);
        }
        case 1015:
            return OnShortAttackOrder(static_cast<uint32_t>(param), bytes,
                                      CombatPayload::kShortOrderSize);
        case 1025:
            return OnHit(reinterpret_cast<const HitInfo*>(param),
                         reinterpret_cast<const HitDetail*>(extra));
        case 1036: {
            // The senders' records differ in length (an attack result, an NPC's attack
            // record): each comes with its own.
            const auto* r = reinterpret_cast<const SizedRecord*>(param);
            if (!r)
                return 1;
            const size_t size = std::min<size_t>(r->size, CombatPayload::kHitResultSize);
            return OnPendingHit(static_cast<const uint8_t*>(r->data), static_cast<int>(size));
        }
        case 1111:
            return OnHitResult(static_cast<uint32_t>(param), bytes, CombatPayload::kHitResultSize);
        case 1112:
            return OnMultiHitResult(bytes, CombatPayload::kMultiHitSize);
        case 1114:
            return OnDamageList(reinterpret_cast<const uint8_t*>(param),
                                CombatPayload::kHitResultSize);
        default:
            return 1;
    }
}

intptr_t Pinokio::OnAttackOrder(uint32_t slot, const CombatPayload::HitResult& o) {
    if (m_deathState || m_rideMotion)
        return 1;
    if (!IsTargetable(slot)) {
        m_attackInFlight = 0;
        return 1;
    }
    if (IsLocal() && o.attackKind == 0) {
        m_action.state = 0;
        m_action.active = 0;
    }
    if (IsDeadObject(ObjectInSlot(slot)))
        return 1;
    ActionRecord& a = m_action;
    if ((a.state == 3 || (a.state == 5 && a.skill > 1000)) && o.skill == 0)
        return 1;
    a.step = (a.state == 2 || a.state == 3) ? 1 : 0;
    if (a.state == 1 && a.active) {
        if (IsLocal() && o.skill != 0) {
            a.step = 0;
            ResetRings();
            std::memset(m_hitDone, 0, sizeof m_hitDone);
            m_hitsPending = 0;
            a.skill = static_cast<uint32_t>(o.skill);
            a.target = slot;
            a.range = GetAttackRange(a, true);
        }
        return 1;
    }
    for (int i = 0; i < kHitPoints; ++i)
        a.hitResult[i] = o.resultWords[i];
    a.target = slot;
    a.damage = o.damage;
    a.critical = o.critical;
    a.orderByte = o.orderByte;
    a.active = 1;
    a.ammo = IsLocal() || m_look.classIndex == 4 ? o.ammo : 0;
    a.attackKind = static_cast<uint32_t>(o.attackKind);
    a.skill = static_cast<uint32_t>(o.skill);
    if (o.skill <= 1000 || o.attackKind == 150 || o.attackKind >= 400) {
        a.state = 2;
        a.range = GetAttackRange(a, false);
    } else {
        a.state = 3;
        a.step = 0;
        a.range = GetAttackRange(a, true);
        std::memset(m_hitDone, 0, sizeof m_hitDone);
        m_nextAction.active = 0;
        m_nextAction.target = 0xFFFF;
        m_hitBatchRead = m_hitBatchWrite = 0;
        m_hitsPending = 0;
    }
    const int relation = GetTargetRelation(slot);
    if (IsLocal() && (relation == 1 || relation == 3)) {
        m_counterB = 5;
        m_counterBTick = platform::base::GetTickCount();
    }
    const bool oddGroup = o.skill > 1000 && (o.skill / 1000) % 2 == 1;
    const bool armed = m_weaponFlag != 0;
    const int cls = m_look.classIndex;
    if (oddGroup || (cls == 5 && armed && o.skill == 0) ||
        (cls == 5 && o.skill > 1000 && o.skill != 530302 && o.skill != 540302) ||
        (cls == 7 && armed && o.skill == 0)) {
        a.state = 5;
        a.step = 0;
    }
    m_actionState = static_cast<int32_t>(a.state);
    m_lastServerDest = m_position;
    return 1;
}

intptr_t Pinokio::OnShortAttackOrder(uint32_t slot, const uint8_t* p, int length) {
    CombatPayload::ShortOrder o;
    if (!CombatPayload::ReadShortOrder(p, length, o) || !IsTargetable(slot))
        return 1;
    m_action.step = 0;
    m_action.target = slot;
    m_action.active = 1;
    m_action.state = 5;
    m_actionState = 5;
    m_action.skill = static_cast<uint32_t>(o.skill);
    m_action.damage = o.damage;
    m_action.critical = o.critical;
    m_lastServerDest = m_position;
    return 1;
}

intptr_t Pinokio::OnPendingHit(const uint8_t* p, int length) {
    CombatPayload::PendingHit r;
    if (!CombatPayload::ReadPendingHit(p, length, r))
        return 1;
    m_pendingHitValue = r.damage;
    const int32_t k = r.attackKind;
    m_pendingHitKind =
        (k == 29 || k == 134 || (m_look.classIndex == 11 && (k == 136 || k == 157))) ? 1 : 0;
    return 1;
}

intptr_t Pinokio::OnHitResult(uint32_t slot, const uint8_t* p, int length) {
    CombatPayload::HitResult r;
    if (!CombatPayload::ReadHitResult(p, length, r) || m_deathState)
        return 1;
    if (r.hitCount == 0) {
        m_action.state = 0;
        m_actionState = 0;
        m_attackInFlight = 0;
        return 1;
    }
    const bool plain = r.skill == 0 || r.attackKind >= 400;
    if (plain && m_action.target != 0 && m_action.target != 0xFFFF && m_action.target != slot) {
        ResetRings();
        m_attackInFlight = 0;
        m_action.target = slot;
        return 1;
    }
    if (!plain) {
        if (m_look.classIndex == 5 && r.attackKind == 150)
            r.attackKind = 401;
        ResetRings();
        if (!IsLocal()) {
            m_action.state = 0;
            m_actionState = 0;
        }
    }
    m_hitsPending = 1;
    const uint32_t w = m_hitBatchWrite % kRingSize;
    if (m_hitBatchWrite != m_hitBatchRead &&
        (m_hitBatchWrite + 1) % kRingSize == m_hitBatchRead % kRingSize)
        LogInputLine(gRingFull, "hit batch ring full: the oldest unplayed batch of %d is replaced",
                     objectId.operator int32_t());
    HitBatch& b = m_hitBatches[w];
    b = HitBatch{};
    for (int i = 0; i < kHitPoints; ++i)
        b.resultWords[i] = r.resultWords[i];
    b.attackKind = r.attackKind;
    b.skill = r.skill;
    b.targetSlot = static_cast<int16_t>(slot);
    b.damage = static_cast<uint16_t>(r.damage);
    b.ammo = r.ammo;
    b.extraByte = r.orderByte;
    b.count = 0;
    m_hitBatchWrite = (m_hitBatchWrite + 1) % kRingSize;
    if (m_attackInFlight || m_hitBatchRead != 0)
        return 0;
    const uint32_t st = m_action.state;
    return st == 0 || st == 254 || st == 255 ? 1 : 0;
}

intptr_t Pinokio::OnMultiHitResult(const uint8_t* p, int length) {
    CombatPayload::MultiHit m;
    if (!CombatPayload::ReadMultiHit(p, length, m))
        return 1;
    if (m.count == 0) {
        m_action.state = 0;
        m_actionState = 0;
        m_attackInFlight = 0;
        return 1;
    }
    if (m.skill != 0)
        ResetRings();
    m_hitsPending = 1;
    HitBatch& b = m_hitBatches[m_hitBatchWrite % kRingSize];
    b = HitBatch{};
    b.attackKind = m.attackKind;
    b.skill = m.skill;
    b.count = static_cast<int8_t>(m.count);
    OBJECT* o = FindObjectById(m.objectId);
    b.targetSlot = static_cast<int16_t>(o ? o->slotIndex : slotIndex);
    b.ammo = m.value108;
    for (int i = 0; i < m.count; ++i) {
        b.targetId[i] = m.targetId[i];
        b.targetDamage[i] = m.damage[i];
        b.resultWords[i] = m.value[i];
        b.targetKind[i] = m.kind[i] == 7 ? 134 : m.kind[i] == 8 ? 136 : m.kind[i];
        b.extraByte = m.extra[i];
    }
    m_hitBatchWrite = (m_hitBatchWrite + 1) % kRingSize;
    if (m_attackInFlight || m_hitBatchRead != 0)
        return 0;
    const uint32_t st = m_action.state;
    return st == 0 || st == 254 || st == 255 ? 1 : 0;
}

intptr_t Pinokio::OnDamageList(const uint8_t* p, int length) {
    CombatPayload::DamageList d;
    if (!CombatPayload::ReadDamageList(p, length, d) || d.attackKind == 150)
        return 1;
    int count = d.count;
    if (count < 0) {
        m_damageRead = m_damageWrite = 0;
        count = -count;
    }
    count = std::min(count, kHitPoints);
    const int32_t k = d.attackKind;
    const uint8_t style =
        (k == 134 || (m_look.classIndex == 11 && (k == 136 || k == 157))) ? 1 : 0;
    for (int i = 0; i < count; ++i) {
        if ((m_damageWrite + 1) % kRingSize == m_damageRead % kRingSize)
            LogInputLine(gRingFull, "damage ring full: the oldest unplayed entry of %d is replaced",
                         objectId.operator int32_t());
        DamageEntry& e = m_damageRing[m_damageWrite % kRingSize];
        e.styleFlag = style;
        e.damage = std::max(d.damage[i], 0);
        e.critical = i < 3 ? ((d.criticalMask >> (2 - i)) & 1) : 0;
        e.extra = d.value[i];
        m_damageWrite = (m_damageWrite + 1) % kRingSize;
    }
    return 1;
}

intptr_t Pinokio::OnHit(const HitInfo* info, const HitDetail* detail) {
    m_restFlag = 0;
    if (m_deathState)
        return 1;
    const uint32_t now = platform::base::GetTickCount();
    if (!info) {
        if (detail)
            m_pendingHitValue = detail->damage;
    } else {
        const int32_t skill = info->technique;
        if (skill > 1000 && (skill / 1000) % 2 == 1) {
            // An odd-group skill shows its own damage effect instead of a number.
            ShowSpecialAttackDamage(skill);
            m_pendingHitValue = 0xFFFF;
            if (detail)
                m_pendingHitBy = static_cast<uint32_t>(detail->userSlot);
            return 1;
        }
        m_pendingHitValue = info->value;
        if (detail)
            m_pendingHitBy = static_cast<uint32_t>(detail->userSlot);
        if (IsLocal() && detail && m_petSlot != kNoSlot && TheOwnPetHooks().ownerStruck)
            if (OBJECT* pet = ObjectAt(static_cast<int>(m_petSlot)))
                TheOwnPetHooks().ownerStruck(pet, detail->userSlot);
        if (IsLocal()) {
            m_counterA = 5;
            m_counterB = 5;
            m_counterATick = m_counterBTick = now;
        }
    }
    if (m_pendingHitValue != 0 && m_pendingHitValue != 0xFFFF) {
        uint32_t colour = 0xFFFFFF00u;
        int32_t style = 0;
        if (!info) {
            if (detail && detail->one == 1 && m_pendingHitKind) {
                colour = 0xFFF9972Bu;
                style = 1;
            }
        } else if (info->byte14 == 1) {
            colour = info->technique > 1000 ? 0xFFC8F078u : 0xFFFFFFFFu;
            style = 1;
        } else if (info->kind == 136 || info->kind == 157) {
            colour = 0x002AA4FAu;
        }
        const float at[3] = {m_position.x, m_position.y, m_position.z};
        ShowNumber(at, colour, m_pendingHitValue, style);
        // The first number over the own character from each attacker is logged too, with the
        // attacker's object id: scripted runs wait for the answer to their attack by it.
        static std::set<int32_t> ownLoggedFrom;
        if (IsLocal() && ownLoggedFrom.size() < 64) {
            OBJECT* by = detail ? ObjectInSlot(static_cast<uint32_t>(detail->userSlot))
                                : nullptr;
            const int32_t byId = by ? static_cast<int32_t>(by->objectId) : -1;
            if (ownLoggedFrom.insert(byId).second)
                LogLine("own hit number : %d by %d", m_pendingHitValue, byId);
        }
        m_pendingHitValue = 0xFFFF;
        m_hitFlashTick = now;
        if (m_instance) {
            m_instance->turnAngle = 3.14159265f / 4.0f;
            m_instance->hitShake = 1.0f;
        }
    }
    if (detail) {
        StoreKnockDirection(static_cast<uint32_t>(detail->userSlot));
    }
    if (detail && IsLocal()) {
        const int32_t dmg = info ? info->value : detail->damage;
        CombatLog& log = m_combatLog;
        ++log.hits;
        log.takenSum += dmg;
        log.takenMax = std::max(log.takenMax, dmg);
        if (dmg != 0 && (log.takenMin == 0 || dmg < log.takenMin))
            log.takenMin = dmg;
    }
    // The hit mark (or banner) faces the attacker the detail names; without a detail there is
    // no attacker to face.
    if (detail) {
        ActionRecord from;
        from.target = static_cast<uint32_t>(detail->userSlot);
        ShowHitBanner(m_pendingHitKind, &from);
    }
    if (info && PinokioFight().skillHitEffect)
        PinokioFight().skillHitEffect(*this, info->technique,
                                      detail ? static_cast<int32_t>(detail->userSlot) : -1);
    if (!m_awaitingWarp)
        PlayHurtSound();
    return 1;
}

// The direction from the attacker to this character, kept in the instance: the push of the hit
// moves the drawn model that way (the unit z direction when the two stand on one spot).
void Pinokio::StoreKnockDirection(uint32_t attackerSlot) {
    OBJECT* attacker = ObjectInSlot(attackerSlot);
    if (!m_instance || !attacker || attacker == this)
        return;
    float from[3] = {0, 0, 0};
    if (!attacker->OnMessage(ObjectMessageKind::kPositionQuery, reinterpret_cast<intptr_t>(from),
                             0))
        return;
    float d[3] = {m_position.x - from[0], m_position.y - from[1], m_position.z - from[2]};
    const float length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(length > 1e-4f)) {
        d[0] = d[1] = 0;
        d[2] = 1;
    } else {
        for (float& v : d)
            v /= length;
    }
    std::memcpy(m_instance->knockDirection, d, sizeof d);
}

// The drawn model stands off its position by what is left of the push, along the direction away
// from the attacker; back on the spot once the push has died away.
void Pinokio::ApplyKnockBack() {
    // Only while a push shows (and once more to put the model back): other code may hold the
    // model off the position on purpose.
    if (!m_instance || (m_instance->hitShake <= 0 && !m_knockShown))
        return;
    m_knockShown = m_instance->hitShake > 0 ? 1 : 0;
    const float push = std::max(0.0f, m_instance->hitShake) * kKnockBackReach;
    const float* d = m_instance->knockDirection;
    // Along the ground only: the height stays what the placement made it.
    m_instance->world._41 = m_position.x + d[0] * push;
    m_instance->world._43 = m_position.z + d[2] * push;
}

// The hurt motion's sound (the motion-table entry of movement 9 for the weapon flag), played at
// the character's placement.
void Pinokio::PlayHurtSound() {
    if (!m_instance || !m_instance->Skeleton())
        return;
    const int entry = m_weaponFlag ? kHurtMotionArmed : kHurtMotionUnarmed;
    const std::string file = MakeMotionFileName(m_look, MotionTableEntry(entry));
    if (file.empty())
        return;
    const AniRecord* hurt = Animations().LoadAni(file, m_instance->Skeleton(), false);
    if (!hurt)
        return;
    const int32_t sound = modelfiles::HeaderI32(hurt->header.data(), modelfiles::kAniSoundOffset);
    if (sound <= 0)
        return;
    char path[64];
    std::snprintf(path, sizeof path, kMotionSoundFormat, sound);
    if (const auto& play = PinokioAround().playSound)
        play(path, &m_instance->world._11);
}

void Pinokio::ArriveToFight(ActionRecord& a) {
    const uint32_t skill = a.skill;
    m_targetReached = 1;
    if (skill <= 1000) {
        a.skill = 0;
        a.state = 2;
    } else {
        a.state = 3;
    }
    if (!m_attackInFlight) {
        m_attackInFlight = 1;
        IssueAttackOrder(1014, a);
    }
    const uint32_t target = a.target;
    SetIdle();
    a.target = target;
    a.state = skill <= 1000 ? 255 : skill == 801302 ? 0 : 254;
    m_actionState = static_cast<int32_t>(a.state);
}

void Pinokio::ApplyHitPoint(ActionRecord& a, int i, int hitCount) {
    a.hitIndex = PlainAttack(a.skill, a.attackKind) ? static_cast<uint8_t>(i) : 0;
    OBJECT* target = ObjectInSlot(a.target);
    // The own heavy blows shake the camera: the hit styles of kind 134 and the special kinds,
    // skills, and the two styles of class 6.
    if (IsLocal() && target) {
        const uint32_t k = a.attackKind;
        const bool heavy = k == 134 || k > 400 || a.skill > 1000 ||
                           (m_look.classIndex == 6 && (k == 136 || k == 157));
        if (heavy && IsDirectHit(a))
            if (CAM* camera = TheCamera())
                camera->OnMessage(CameraMessage::kShake, 0, 0);
    }
    if (!m_multiTarget) {
        if (m_damageRead % kRingSize == m_damageWrite % kRingSize) {
            m_hitDone[i] = 1;
            return;
        }
        const DamageEntry& e = m_damageRing[m_damageRead % kRingSize];
        const bool special = a.skill > 1000 || a.attackKind > 400;
        const bool split = special && hitCount > 1;
        a.damage = split ? SplitDamagePart(e.damage, hitCount, i) : e.damage;
        a.critical = e.critical;
        a.hitStyle = e.styleFlag;
        if (!split || i == hitCount - 1)
            m_damageRead = (m_damageRead + 1) % kRingSize;
        m_hitIndex = i;
        const int result = a.hitResult[std::min(i, kHitPoints - 1)];
        // A ranged weapon's hit flies as a projectile, except against a target of type 1.
        const bool direct = !target || !HasRangedWeapon() ||
                            target->OnMessage(ObjectMessageKind::kTypeQuery, 0, 0) == 1;
        if (target && direct && (result == 1 || result == 2))
            ShowMissMark(*target, result);
        m_attackInFlight = a.skill <= 1000 ? static_cast<uint8_t>(a.critical) : 0;
        HitInfo info;
        info.value = a.damage;
        info.byte14 = a.critical ? 1 : a.hitStyle == 44 ? 44 : 0;
        info.kind = static_cast<int32_t>(a.attackKind);
        info.targetSlot = static_cast<int32_t>(a.target);
        info.technique = static_cast<int32_t>(a.skill);
        HitDetail detail;
        detail.one = m_weaponFlag;
        detail.userSlot = slotIndex;
        detail.flag = 1;
        detail.launchPoint = m_instance ? reinterpret_cast<intptr_t>(&m_instance->world) : 0;
        detail.damage = a.damage;
        // A travelling skill's effect flies to the target beside the hit. In an attack played
        // from the order, a character without a hand weapon throws its far attack instead (the
        // fire ball), and the ball carries the hit to the target when it arrives.
        int32_t launched = info.technique;
        if (a.state == 5 && !HasHandWeapon() && IsFireBallSkill(launched)) {
            LaunchFarAttackEffect(launched, &info);
            a.skill = static_cast<uint32_t>(launched);
            a.damage = 0;
            m_hitDone[i] = 1;
            return;
        }
        if (IsTravellingSkill(launched))
            LaunchFarAttackEffect(launched, &info);
        // A job skill of the own class needs no arrow: it lands at once.
        const bool jobSkill = IsOwnJobSkill(static_cast<int32_t>(a.skill));
        if (target && !direct && !jobSkill) {
            // The arrow flies only from a drawn bow in view; it carries the hit (or the miss
            // mark) to the target. Plain shots use one arrow.
            if (m_inView && HasRangedWeapon()) {
                if ((a.skill == 0 || a.skill == static_cast<uint32_t>(kSelfSkill)) && a.ammo > 0)
                    --a.ammo;
                if (PinokioFight().launchProjectile)
                    PinokioFight().launchProjectile(*this, info, detail, result);
            }
        } else if (target && result != 1 && result != 2) {
            target->OnMessage(1025, reinterpret_cast<intptr_t>(&info),
                              reinterpret_cast<intptr_t>(&detail));
        }
    } else if (i == hitCount - 1 || hitCount <= 1) {
        m_attackInFlight = 0;
        m_multiTarget = 0;
        const HitBatch& b = m_hitBatches[(m_hitBatchRead + kRingSize - 1) % kRingSize];
        // With a drawn bow every target gets an arrow, each one arrow of the ammunition.
        const bool bow = HasRangedWeapon();
        for (int t = 0; t < std::clamp<int>(b.count, 0, kBatchTargets); ++t) {
            OBJECT* o = FindObjectById(b.targetId[t]);
            if (!o || (o->classId != ObjectClassId::kPlayerCharacter &&
                       o->classId != ObjectClassId::kNpc))
                continue;
            HitInfo info;
            info.value = b.targetDamage[t];
            info.byte14 = 44;
            info.kind = b.targetKind[t];
            info.targetSlot = o->slotIndex;
            info.technique = b.skill;
            HitDetail detail;
            detail.one = m_weaponFlag;
            detail.userSlot = slotIndex;
            detail.flag = t == 0 ? 1 : 0;
            detail.damage = info.value;
            if (bow) {
                detail.launchPoint =
                    m_instance ? reinterpret_cast<intptr_t>(&m_instance->world) : 0;
                if (PinokioFight().launchProjectile)
                    PinokioFight().launchProjectile(*this, info, detail, 0);
                if (a.ammo > 0 && --a.ammo == 0 && t == 0 && IsLocal() && m_stanceSkill)
                    RequestDropItem(m_stanceSkill);
                continue;
            }
            o->OnMessage(1025, reinterpret_cast<intptr_t>(&info),
                         reinterpret_cast<intptr_t>(&detail));
        }
    }
    a.damage = 0;
    m_hitDone[i] = 1;
}

// The record turns into a walk to its target, the rings and the combo start afresh.
void Pinokio::ChaseTarget(ActionRecord& a, OBJECT* target) {
    a.active = 1;
    a.state = 1;
    a.step = 0;
    m_actionState = 1;
    ResetRings();
    m_hitsPending = 0;
    MoveTowardObject(a, target);
    m_comboActive = 0;
    m_comboLeft = 0;
}

uint8_t Pinokio::UpdateAttackState(ActionRecord& a, int endCode) {
    PerformanceCheck(a, false);
    OBJECT* target = ObjectInSlot(a.target);
    auto startMotion = [&] {
        if (target && target != this) {
            float p[3] = {0, 0, 0};
            if (target->OnMessage(ObjectMessageKind::kPositionQuery, reinterpret_cast<intptr_t>(p), 0)) {
                const platform::gfx::D3DXMATRIX current =
                    m_instance ? m_instance->modelMatrix
                               : platform::gfx::D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0,
                                                           0, 0, 1);
                SetPoseMatrix(m_position, {p[0], p[1], p[2]}, current);
            }
        }
        std::memset(m_hitDone, 0, sizeof m_hitDone);
        m_motionState.movement = kMovementAttack;
        m_lastMotion = 0xFFFF;
        SetMotion(0, m_instance, kPlayLoop);
    };
    auto dropTarget = [&] {
        a.step = a.state == 5 ? 2 : 3;
        a.target = 0xFFFF;
        a.skill = 0;
        m_attackInFlight = 0;
    };
    const bool alive = target && IsTargetable(a.target) && !IsDeadObject(target);
    if (a.step == 0) {
        m_targetReached = 0;
        if (!alive) {
            dropTarget();
            return 1;
        }
        startMotion();
        // An attack played from the order gathers its far attack: a weapon other than a hand
        // weapon, or a skill (but 801202, which drops at the own feet), shows its charge glow.
        if (a.state == 5) {
            const bool otherWeapon = m_instance && m_instance->weaponAddOn && !HasHandWeapon();
            if (otherWeapon || (a.skill > 1000 && a.skill != 801202))
                PrepareFarAttackEffect(static_cast<int32_t>(a.skill));
        }
        a.step = a.state == 5 ? 1 : 2;
        return 1;
    }
    if (a.state != 5 && a.step == 1 && endCode == kEndLoop) {
        if (!alive) {
            dropTarget();
            return 1;
        }
        startMotion();
        a.step = 2;
    }
    const bool hitting = a.state == 5 ? a.step == 1 : (a.step == 1 || a.step == 2);
    if (hitting) {
        if (IsLocal() && GetTargetRelation(a.target) == 3)
            m_counterA = 5;
        const HitTimes t = ReadHitTimes(m_instance);
        const float clock = m_instance ? m_instance->time : 0;
        for (int i = 0; i < t.count; ++i) {
            const int32_t when = a.state != 5 && t.alt[i] != 0 ? t.alt[i] : t.hit[i];
            if (static_cast<float>(when) < clock && m_hitDone[i] == 0)
                ApplyHitPoint(a, i, t.count);
            if (t.count > 1 && static_cast<float>(t.finish[i]) < clock && m_hitDone[i] == 1) {
                m_hitDone[i] = 2;
                break;
            }
        }
        bool done = endCode == kEndLoop || (a.state == 2 && endCode == kEndSection);
        if (done && a.state == 3) {
            if (IsLocal() && !m_nextAction.active)
                TriggerQuickSlotSkill(static_cast<int32_t>(a.skill));
            a.skill = 0;
            m_attackInFlight = 0;
        }
        if (a.state == 5) {
            if (IsDeadObject(target)) {
                dropTarget();
                return 1;
            }
            // A living target that stepped out of reach ends the swing as its end does; an
            // NPC target then also drops the skill.
            const bool away = alive && !IsWithinRange(target, a.range);
            if (done || away) {
                a.step = 2;
                if (target && target->classId == ObjectClassId::kNpc)
                    a.skill = 0;
            }
            return 1;
        }
        const bool dead = IsDeadObject(target);
        if (done) {
            if (a.state == 3 || dead) {
                a.step = 3;
            } else if (IsLocal() && !m_comboActive && IsTargetable(a.target) &&
                       !IsWithinRange(target, a.range)) {
                // The target stepped out of reach: chase it once the swing is over.
                a.step = 4;
                a.skill = 0;
            }
        }
        if (dead) {
            a.target = 0xFFFF;
            m_attackInFlight = 0;
            a.step = 3;
        }
        if (a.step != 3 && a.step != 4)
            return done ? 0 : 1;
    }
    if (a.state != 5) {
        // Steps 3 and 4: at the end of the swing the own character goes after a target that is
        // still there; otherwise the record ends and the character stands.
        if (endCode != kEndLoop && !(a.state == 2 && endCode == kEndSection))
            return 1;
        OBJECT* still = ObjectInSlot(a.target);
        if (IsLocal() && still && a.target != 0xFFFF && IsTargetable(a.target)) {
            ChaseTarget(a, still);
            return 1;
        }
        a.active = 0;
        a.state = 0;
        a.step = 0;
        a.skill = 0;
        m_actionState = 0;
        SetIdle();
        return 0;
    }
    // State 5 is over: the own character chases a living target again, others stand.
    {
        const bool chase = IsLocal() && alive && a.state == 5 && a.skill > 1000 &&
                           (a.skill / 1000) % 2 == 0;
        if (chase) {
            ChaseTarget(a, target);
            m_targetReached = 0;
            m_attackInFlight = 0;
            return 1;
        }
        if (a.state == 5 && a.skill > 1000)
            m_attackInFlight = 0;
        if (a.state == 5 && IsLocal() && !m_nextAction.active)
            TriggerQuickSlotSkill(static_cast<int32_t>(a.skill));
        a.active = 0;
        a.state = a.state == 5 ? 255 : 0;
        a.step = 0;
        a.skill = 0;
        std::memset(m_hitDone, 0, sizeof m_hitDone);
        m_actionState = static_cast<int32_t>(a.state);
        SetIdle();
        return 0;
    }
    return 1;
}
