// What a character shows when it starts or lands a martial-art skill: effect objects between it
// and its target, the skill's sound at its position and, for special hits, a picture banner
// floating over it. Effect objects wait for the player's effect switch; the sounds of starts and
// hits, the fire-ball and the far-attack preparations do not.
#include "character/CharacterEffects.h"
#include "character/HitNumber.h"
#include "character/Pinokio.h"
#include "framework/ObjectList.h"
#include "model/D3DModel.h"

namespace {

// An action record without a target carries this value, so it is tested before the target is used
// as a slot number.
constexpr uint32_t kNoTarget = 0xFFFF;
constexpr int32_t kNpcClass = 46, kDoorClass = 48;

// A missing effect manager counts as not listed, so callers skip the hit effect instead of asking
// for one that cannot be made.
bool Listed(int32_t id) {
    CharacterEffectLink* m = CharacterEffectManager();
    return m && !m->IsMissingEffect(id);
}

int32_t ClassOf(const OBJECT* o) {
    return o ? static_cast<int32_t>(o->classId) : -1;
}

}  // namespace

// Without an object in the target's slot nothing happens at all: no effect, no sound, and the
// weapon trail stays as it was.
void Pinokio::PlaySkillStartEffect(int32_t skill, int32_t motion) {
    if (m_action.target == kNoTarget || !ObjectAt(static_cast<int>(m_action.target)))
        return;
    // The division leaves the first digit of a six-digit id: 530302 gives 5 and switches the
    // weapon trail off, 401201 gives 4 and leaves it.
    if (skill / 100000 >= 5)
        m_trails[kWeaponTrail].active = 0;
    // The substitution comes before every later use of skill, so effect, sound and hit test all
    // work with 1 or 2 instead of the id passed in.
    if (motion == 350)
        skill = m_look.bodyKind == 1 ? 1 : 2;
    const int32_t target = static_cast<int32_t>(m_action.target);
    const bool on = EffectsSwitchedOn();
    // Clearing the two low bits and adding 1 turns 100302 or 100303 into 100301. Only this effect
    // gets the changed id; the sound and the tests below keep the real one.
    if (on) {
        // The first blow of a combo chain shows the group's first variant.
        const int32_t shown = m_comboActive && m_comboIndex == 0 ? (skill & ~3) + 1 : skill;
        MakeCharacterEffect(EffectKind::kDirToEnemy, slotIndex, target, shown);
    }
    PlayCharacterSound(SkillStartSound(skill), m_instance ? &m_instance->world : nullptr);
    // PlaySkillHitEffect makes the same effect under the negated ShowsHitAtStart test, so one
    // skill id shows it either at its start or at its hit, not at both.
    if (on && ShowsHitAtStart(skill) && Listed(skill))
        MakeCharacterEffect(EffectKind::kMugongHit, slotIndex, -1, skill);
    // Body kind 1 shows the id itself, other kinds the next one: 100301 becomes 100302.
    if (on && (skill == 100301 || skill == 200301 || skill == 300301 || skill == 400301 ||
               skill == 500301 || skill == 800301))
        MakeCharacterEffect(EffectKind::kGradeUp, slotIndex, -1,
                            m_look.bodyKind == 1 ? skill : skill + 1);
}

void Pinokio::PlaySkillHitEffect(int32_t skill, int32_t otherSlot) {
    const bool on = EffectsSwitchedOn();
    if (on) {
        MakeCharacterEffect(EffectKind::kSpAtkDamage, slotIndex, -1, skill);
        if (skill == 0)
            MakeCharacterEffect(EffectKind::kYohwaHitMark, slotIndex, otherSlot);
    }
    OBJECT* other = otherSlot >= 0 ? ObjectAt(otherSlot) : nullptr;
    // The cast yields null for an empty slot as well as for an object that is not a character, so
    // both stay silent here.
    if (const Pinokio* p = dynamic_cast<const Pinokio*>(other); p && p->m_look.classIndex == 5) {
        const std::string sound = SkillHitSound(skill);
        PlayCharacterSound(sound.c_str(), m_instance ? &m_instance->world : nullptr);
    }
    if (on && !ShowsHitAtStart(skill) && Listed(skill))
        MakeCharacterEffect(EffectKind::kMugongHit, slotIndex, -1, skill);
}

// The skill is passed by reference because the fire-ball branch may replace it, and the caller
// then goes on with the new number.
void Pinokio::LaunchFarAttackEffect(int32_t& skill, const void* record, int targetCount,
                                    const int32_t* targets) {
    if (m_action.target == kNoTarget)
        return;
    const int32_t target = static_cast<int32_t>(m_action.target);
    // Only an object of some other class stops the launch. An empty slot passes, and the slot
    // number still goes to the effect.
    if (OBJECT* o = ObjectAt(target)) {
        const int32_t c = ClassOf(o);
        if (c != kNpcClass && c != kDoorClass && c != ObjectClassId::kPlayerCharacter)
            return;
    }
    if (IsFireBallSkill(skill)) {
        if (m_look.classIndex == 7)
            skill = 5;
        if (EffectObject* ball =
                MakeCharacterEffect(EffectKind::kFireBall, slotIndex, target, skill)) {
            // The slot is remembered only when the ball was really created; otherwise
            // m_fireBallSlot keeps its earlier value.
            m_fireBallSlot = ball->Slot();
            ball->Message(0, reinterpret_cast<intptr_t>(record));
        }
        return;
    }
    if (!IsTravellingSkill(skill) || !EffectsSwitchedOn())
        return;
    // One target, or no list, means a single effect towards the action's own target. With two or
    // more, each occupied slot of the list gets one, and the action's target only if it is listed.
    if (targetCount < 2 || !targets) {
        MakeCharacterEffect(EffectKind::kDirMoveToEnemy, slotIndex, target, skill);
        return;
    }
    for (int i = 0; i < targetCount; ++i)
        if (ObjectAt(targets[i]))
            MakeCharacterEffect(EffectKind::kDirMoveToEnemy, slotIndex, targets[i], skill);
}

void Pinokio::PrepareFarAttackEffect(int32_t skill) {
    if (m_action.target == kNoTarget)
        return;
    // Doors are not accepted here, although LaunchFarAttackEffect accepts them.
    if (OBJECT* o = ObjectAt(static_cast<int>(m_action.target))) {
        const int32_t c = ClassOf(o);
        if (c != kNpcClass && c != ObjectClassId::kPlayerCharacter)
            return;
    }
    MakeCharacterEffect(skill != 0 ? EffectKind::kPrepSpFarAttack : EffectKind::kDocPrepFarAttack,
                        slotIndex, -1, skill);
}

void Pinokio::ShowSpecialAttackDamage(int32_t value) {
    if (EffectsSwitchedOn())
        MakeCharacterEffect(EffectKind::kSpAtkDamage, slotIndex, -1, value);
}

// The kind chooses both an effect and a picture. The effect depends on the player's switch; the
// picture is shown whenever HitBannerPicture has one for the kind.
void Pinokio::ShowHitBanner(int kind, const ActionRecord* target) {
    if (!target)
        return;
    const bool on = EffectsSwitchedOn();
    if (m_look.classIndex == 7 && kind == 15) {
        if (on)
            CreateEffect(900001, nullptr, -1);
        // The kind changes even with effects off, so the picture is always that of 391. As the
        // effect branches hang on the else, effect 900001 is not made a second time.
        kind = 391;
    } else if (on) {
        const int32_t slot = static_cast<int32_t>(target->target);
        if (kind == 0 || kind == 1) {
            if (target->target != kNoTarget && ObjectAt(slot))
                MakeCharacterEffect(EffectKind::kHitMark, slotIndex, slot, kind);
        } else if (kind == 15 || kind == 19 || kind == 83) {
            MakeCharacterEffect(EffectKind::kBantanGiGong, slotIndex, -1, kind);
        } else if (kind == 16 || kind == 26 || kind == 82 || kind == 25 ||
                   (kind >= 401 && kind <= 407)) {
            MakeCharacterEffect(EffectKind::kHoSinGangGi, slotIndex, -1, kind);
        } else if (kind == 391) {
            CreateEffect(900001, nullptr, -1);
        }
    }
    const std::string picture = HitBannerPicture(kind);
    if (picture.empty())
        return;
    // The model's height lifts the banner above the character's position; without a model it
    // starts at the position itself.
    const float radius = m_instance ? m_instance->height : 0.0f;
    const float y = m_position.y + radius + NextHitBannerOffset();
    HitNumber::HitNumberAt(m_position.x, y, m_position.z, picture.c_str(), 0xFFFFFFFFu, 1, 1.0f,
                           1.0f, 1.0f);
}

bool Pinokio::IsOrderedAttackSkill(const ActionRecord& action) const {
    const int64_t s = action.skill;
    // The thousands part decides: 401201 gives 401, which is odd, so it counts; 530302 gives 530
    // and goes on to the class tests.
    if (s > 1000 && (s / 1000) % 2 == 1)
        return true;
    // For class index 5, ids above 1000 count even when their thousands part is even, except the
    // two named here.
    if (m_look.classIndex == 5 &&
        ((m_weaponFlag && s == 0) || ((s < 0 || s > 1000) && s != 530302 && s != 540302)))
        return true;
    return m_look.classIndex == 7 && m_weaponFlag && s == 0;
}

// RunSkillStart calls this link only if it is set, so until this has run a reported skill starts
// without its effect.
void InstallCharacterEffectLinks() {
    PinokioFight().startSkillEffect = [](Pinokio& who, int32_t skill) {
        // The start record's motion does not reach this link: no motion-350 substitution here.
        who.PlaySkillStartEffect(skill, 0);
    };
}
