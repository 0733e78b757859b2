// What an NPC does when it is struck, when buffs are laid on it and when it casts, and how its
// attack lands on its targets at the attack motion's hit frames.
#include "framework/ObjectMessage.h"
#include <cmath>
#include <cstring>

#include "character/HitNumber.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/ObjectList.h"
#include "model/D3DModel.h"
#include "net/CombatMessages.h"
#include "npc/FlyingOBJ.h"
#include "npc/NPC1.h"
#include "npc/NpcLinks.h"
#include "npc/NpcStates.h"
#include "platform/base/Clock.h"

namespace gfx = platform::gfx;

namespace {

constexpr int32_t kSkillNoEffect = 801303;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kSkillWhite = 0xFFC8F078u;
constexpr uint32_t kBlue = 0x002AA4FAu;
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kDotBlue = 0xFF0000FFu;
// Attacks of these two kinds launch a projectile in LandHit; the others hand their hit straight to
// the target.
constexpr int kArrowKind = 4;
constexpr int kFireBallKind = 5;

float ModelTop(const ModelInstance* m) {
    return m && m->parts[0] ? m->parts[0]->bounds[4] : 10.0f;
}

bool EffectsOn() {
    const NpcEffectLinks& e = NpcEffects();
    // With no link set, effects count as on.
    return !e.effectsOn || e.effectsOn();
}

}  // namespace

// The colour and style of a damage number, by the hit's result kind and attack number.
static void HitColour(int32_t result, int32_t attackId, bool skill, uint32_t& colour, int& style) {
    // The order decides: result 1 is tested first, so attack 136 with result 1 shows white or the
    // skill colour, not blue.
    if (result == 1) {
        colour = skill ? kSkillWhite : kWhite;
        style = 1;
    } else if (attackId == 136 || attackId == 157) {
        colour = kBlue;
        style = 0;
    } else if (result == 134) {
        colour = kWhite;
        style = 1;
    } else if (result == 136) {
        colour = kBlue;
        style = 1;
    } else {
        colour = kRed;
        style = 0;
    }
}

// Checks what kind of NPC was struck, takes the damage off hp, then shows the number, push, mark
// and motion. Either record may be null: without the attacker's record the values come from the
// hit record, and without the hit record nothing is damaged.
void NPC1::OnHit(const void* attackerRecord, const void* hitRecord) {
    const auto* a = static_cast<const TechniqueHitRecord*>(attackerRecord);
    const auto* r = static_cast<const HitDetail*>(hitRecord);
    const int32_t skill = a ? a->technique : 0;
    if (skill == kSkillNoEffect)
        return;
    const int type = TypeQuery();
    if (type == 1) {
        // A town NPC is not fought: the hit asks the interface manager for its talk.
        LogLine("npc talk asked : %d", npcNumber);
        if (NpcInterface().managerMessage)
            NpcInterface().managerMessage(0xFFFF, npcNumber);
        return;
    }
    if (type == 5 && !r) {
        if (NpcInterface().managerMessage)
            NpcInterface().managerMessage(0xFFF0, npcNumber);
        return;
    }
    if (!r)
        return;
    // The damage comes with the attacker's action record, or in the hit record without one.
    int32_t damage = a ? a->value : r->damage;
    int32_t result = a ? a->byte14 : r->resultKind;
    // Result 44 is handled as a plain hit from here on, including the choice of mark below.
    if (result == 44)
        result = 0;
    hitDamage = damage < 0 ? 0 : damage;
    hitResult = result;
    // A hit without damage stops here, so it gives no number, shake or motion.
    if (hitDamage <= 0)
        return;
    // hp stops at 0, but reaching 0 changes no state in this method; only the groggy case at the
    // end does.
    hp -= hitDamage;
    if (hp < 0)
        hp = 0;
    msgParam = skill;
    PlaySkillHitEffects(skill);
    const gfx::D3DXVECTOR3 at = Position();
    if (type != 3) {
        uint32_t colour;
        int style;
        HitColour(result, a ? a->attackNumber : 0, skill != 0, colour, style);
        new HitNumber(at.x, at.y + ModelTop(model) + 3.0f, at.z, colour, hitDamage, style);
        LogLine("npc %d hit : %d, %d left", static_cast<int>(objectId), hitDamage,
                static_cast<int>(hp));
    }
    // The push away from the attacker.
    const int hitKind = a ? a->kind : 0;
    OBJECT* attacker = r->userSlot != kNoSlot ? ObjectAt(r->userSlot) : nullptr;
    if (attacker && model) {
        float from[3] = {0, 0, 0};
        if (attacker->OnMessage(ObjectMessageKind::kPositionQuery, reinterpret_cast<intptr_t>(from),
                                0)) {
            const float dx = at.x - from[0], dz = at.z - from[2];
            const float len = std::sqrt(dx * dx + dz * dz);
            // An attacker on the same spot gives no direction, so the earlier one is kept and
            // nothing is divided by zero. An offset of (3, 4) gives (0.6, 0.8).
            if (len > 0.0f) {
                model->knockDirection[0] = dx / len;
                model->knockDirection[1] = 0;
                model->knockDirection[2] = dz / len;
            }
        }
        // Kind 3 shakes the model even during a cast; kinds 2 and 5 leave a casting NPC steady.
        if (hitKind == 3 || ((hitKind == 2 || hitKind == 5) && !Casting()))
            model->hitShake = 1.2566369f;
        if ((hitKind == 2 || hitKind == 5) && NpcEffects().hitMark && EffectsOn()) {
            if (result == 0)
                NpcEffects().hitMark(slotIndex, r->userSlot, 0);
            else if (result == 1)
                NpcEffects().hitMark(slotIndex, r->userSlot, a && a->attackIndex != 0 ? 3 : 1);
        }
    }
    // The hit motion is held back during a cast, since it would replace the casting motion.
    if (result == 1 && fadeStep == NpcFade::kNormal && !Casting())
        PlayMotion(NpcMotion::kHit, kPlayLoop);
    hitResult = 0;
    // Left groggy by a stun, the NPC dies of the next damaging hit.
    if (fadeStep == NpcFade::kGroggy && stateMachine)
        stateMachine->ChangeState(&TcNpcDead::Instance());
}

void NPC1::PlaySkillHitEffects(int32_t skill) {
    if (skill <= 2 || !EffectsOn())
        return;
    if (NpcEffects().skillHit)
        NpcEffects().skillHit(slotIndex, skill);
}

void NPC1::SetEffect(int n) {
    // There is one pointer for the attached effect, so the old effect is released before the
    // pointer is overwritten.
    ClearEffect();
    if (NpcEffects().createAttached)
        attachedEffect = NpcEffects().createAttached(npcNumber, n);
}

void NPC1::AttachTeamEffect(int side) {
    // Clearing comes before the side is checked, so a side other than 1 or 2 simply removes the
    // mark.
    ClearEffect();
    if ((side != 1 && side != 2) || !model || !NpcEffects().teamMark)
        return;
    // The matrix is copied so that lowering the mark by 20 does not move the model.
    gfx::D3DXMATRIX at = model->world;
    at._42 -= 20.0f;
    attachedEffect = NpcEffects().teamMark(side, &at._11);
    attachedPlaced = attachedEffect ? 1 : 0;
}

void NPC1::ClearEffect() {
    if (attachedEffect && NpcEffects().releaseAttached)
        NpcEffects().releaseAttached(attachedEffect);
    attachedEffect = nullptr;
    attachedPlaced = 0;
}

void NPC1::SetAreaTargets(int n, const uint16_t* ids, const int32_t* damages,
                          const int32_t* results) {
    // A negative count or a missing array means no targets, and a count over the table size is cut
    // to it.
    n = n < 0 || !ids || !damages || !results ? 0 : n > kNpcMaxTargets ? kNpcMaxTargets : n;
    targetCount = n;
    for (int i = 0; i < kNpcMaxTargets; ++i) {
        // Entries past the count are zeroed, so a shorter list leaves nothing of the previous
        // attack.
        targetIds[i] = i < n ? ids[i] : 0;
        targetDamage[i] = i < n ? damages[i] : 0;
        targetResult[i] = i < n ? results[i] : 0;
    }
}

void NPC1::LandHit(int n, bool firstFrame) {
    if (n < 0 || n >= targetCount)
        return;
    // The id is looked up when the hit lands, so a target that has gone since the attack began is
    // skipped.
    OBJECT* target = FindObjectById(targetIds[n]);
    if (!target)
        return;
    const int32_t result = targetResult[n];
    HitDetail record;
    record.one = attackKindStep;
    record.userSlot = slotIndex;
    record.flag = 1;
    record.launchPoint = model ? reinterpret_cast<intptr_t>(&model->world) : 0;
    // Only the first hit frame carries the damage. Later frames send 0, so a motion with several
    // hit frames does not charge the target again.
    record.damage = firstFrame ? targetDamage[n] : 0;
    record.resultKind = result;
    // Projectiles start at 0.6 of the model's height: 6 units up for the default height of 10.
    const gfx::D3DXVECTOR3 hand = Position() + gfx::D3DXVECTOR3(0, ModelTop(model) * 0.6f, 0);
    auto launch = [&](const HitDetail& carried) {
        if (attackKind == kArrowKind) {
            LogLine("npc %d arrow toward %d", static_cast<int>(objectId),
                    static_cast<int>(target->objectId));
            new FlyingOBJ(hand, slotIndex, target->slotIndex, nullptr, carried, attackKindStep + 1);
        } else if (attackKind == kFireBallKind && NpcEffects().fireBall) {
            NpcEffects().fireBall(slotIndex, target->slotIndex, npcNumber);
        }
    };
    // This tests the stored damage, not the record's, so later frames still reach the target
    // although they carry 0.
    if (targetDamage[n] != 0 && result == 0) {
        if (attackKind == kArrowKind || attackKind == kFireBallKind)
            launch(record);
        else
            target->OnMessage(1025, 0, reinterpret_cast<intptr_t>(&record));
    } else if (result == 1 || result == 2) {
        if (attackKind == kArrowKind || attackKind == kFireBallKind) {
            // For results 1 and 2 the projectile flies with a record that holds only the shooter
            // and the result, while the mark is shown at once.
            HitDetail empty;
            empty.userSlot = slotIndex;
            empty.resultKind = result;
            launch(empty);
        }
        ShowShotMark(*target, result, attackKind == kFireBallKind ? kFireBallMarks : kArrowMarks);
    }
}

// ---- buffs ----
void NPC1::SetBuffSlot(const NpcBuffRecord& rec, int slot) {
    // Numbers outside the buff table store nothing; they only take away the icon of that number.
    if (slot < 0 || slot >= kNpcBuffSlots) {
        RemoveDebuffIcon(slot);
        return;
    }
    buffs[slot] = rec;
    const int32_t since = rec.current - rec.start;
    slotElapsed[slot] = since * 1000;
    // Intervals already past count as done, so they are not charged again. Start 100, current 107
    // and an interval of 2000 ms give 7000 ms and 3 ticks.
    slotTicks[slot] = rec.intervalMs != 0 && slotElapsed[slot] != 0
                          ? slotElapsed[slot] / rec.intervalMs
                          : 0;
    // A record whose start, duration and current time are all 0 means the slot is empty.
    if (rec.start + rec.duration != 0 || rec.start != 0 || since != 0)
        AddDebuffIcon(slot);
    else
        RemoveDebuffIcon(slot);
}

void NPC1::TickDamageOverTime(uint32_t now) {
    if (dead) {
        for (int i = 0; i < kNpcBuffSlots; ++i) {
            buffs[i] = NpcBuffRecord{};
            slotElapsed[i] = slotTicks[i] = 0;
        }
        liveBuffs = 0;
        // The clock moves on even for a dead NPC, so the time spent dead is not added to a later
        // buff.
        buffClockLast = now;
        return;
    }
    int live = 0;
    const gfx::D3DXVECTOR3 at = Position();
    for (int i = 0; i < kNpcBuffSlots; ++i) {
        NpcBuffRecord& b = buffs[i];
        // Empty and expired slots are skipped. A buff whose current time equals its end still
        // counts as live.
        if (b.duration == 0 || b.start + b.duration < b.current)
            continue;
        ++live;
        // The unsigned subtraction stays right when the tick count wraps.
        slotElapsed[i] += static_cast<int32_t>(now - buffClockLast);
        const int32_t e = b.intervalMs != 0 ? slotElapsed[i] / b.intervalMs : slotElapsed[i];
        // Only slots 10, 16 and 18 do damage. A gap that spans several intervals is charged once,
        // because the tick count then jumps to the new value.
        if (e > slotTicks[i] && (i == 10 || i == 16 || i == 18)) {
            hp -= b.damagePerTick;
            // Each slot shows its own colour: only the slot-16 damage is blue.
            const uint32_t colour = i == 16 ? kDotBlue : kRed;
            if (model)
                new HitNumber(at.x, at.y + ModelTop(model) + 3.0f, at.z, colour, b.damagePerTick, 1);
        }
        slotTicks[i] = e;
        // Moving the current time on is what lets the buff expire in the check above: start 100
        // and 7400 ms elapsed give 107.
        b.current = slotElapsed[i] / 1000 + b.start;
    }
    liveBuffs = live;
    buffClockLast = now;
}

void NPC1::AddDebuffIcon(int32_t id) {
    switch (id) {
        case 708:
        case 709:
        case 710:
        case 711:
            // Ids 708 to 711 become elements 1 to 4 and add no icon.
            element = id - 707;
            return;
        case 800:
        case 801:
            boxStyle = 1;
            return;
        case 802:
        case 803:
            boxStyle = 2;
            return;
        case 804:
        case 805:
            boxStyle = 0;
            return;
        case 740:
        case 741:
        case 752:
        case 753:
        case 754:
        case 755:
        case 756:
            return;
        default:
            break;
    }
    if (id < 0)
        return;
    // An id is listed at most once, which is why RemoveDebuffIcon can stop at its first match.
    for (const NpcIcon& i : icons)
        if (i.id == id)
            return;
    NpcIcon icon;
    icon.id = id;
    // Ids up to 25 serve as their own texture index; higher ones get -1.
    icon.textureIndex = id <= 25 ? id : -1;
    icons.push_back(icon);
}

void NPC1::RemoveDebuffIcon(int32_t id) {
    for (auto it = icons.begin(); it != icons.end(); ++it)
        if (it->id == id) {
            // The erase invalidates the iterator, so the loop must end here.
            icons.erase(it);
            return;
        }
}

// ---- casting ----
void NPC1::SetCastingInfo(const NpcCastingRecord& r) {
    castSkill = r.skill;
    castWord = r.word;
    castKind = static_cast<int16_t>(r.kind);
    castSeconds = r.seconds;
    cancellable = r.cancelMask != 0 ? 1 : 0;
    gaugeShown = r.gauge;
    // Each of the low seven bits sets one entry: a mask of 5 sets entries 0 and 2.
    for (int i = 0; i < 7; ++i)
        cancelBy[i] = (r.cancelMask >> i) & 1;
}

void NPC1::CancelCasting() {
    action = NpcAction::kCastEnd;
    castCancelTick = platform::base::timeGetTime();
    if (stateMachine)
        stateMachine->ChangeState(&TcNpcStand::Instance());
    // Cleared so that an attack waiting for the end of the cast does not follow a cancelled one.
    attackAfterCast = 0;
}
