// A character's motions: the number its selectors choose, the file that number names for its
// look, the per-character cache of loaded animations, and the binding to its model.
#include <cstdio>
#include <strings.h>

#include "character/Pinokio.h"
#include "framework/Log.h"
#include "model/AniContainer.h"
#include "model/AddOn.h"
#include "model/D3DModel.h"
#include "world/map/MapNumbers.h"

namespace {

// Values of the movement selector that SetMotion treats specially. 13 is an attack, 14, 16 and 17
// take the requested number as a slot in a four-entry array, 15 and 35 play one fixed table entry
// each, 30 rewrites the file name, and 36 is an idle with a fixed column.
constexpr int kMovementAttack = 13;
constexpr int kMovementBase = 14;
constexpr int kMovementMotionA = 15;
constexpr int kMovementExtraA = 16;
constexpr int kMovementExtraB = 17;
constexpr int kMovementCommon = 30;
constexpr int kMovementMotionB = 35;
constexpr int kMovementIdleAlt = 36;
constexpr int kMotionAIndex = 120;  // motion 142
constexpr int kMotionBIndex = 280;  // motion 163
constexpr int kAttackKindSkill = 3;
constexpr int kIdleAltColumn = 3;
constexpr int kTranslucentClass = 6;
constexpr int kCeremonyWalkKindOne = 103, kCeremonyWalkWest = 824, kCeremonyWalk = 821;

bool OnWeddingHallMap() {
    const int32_t map = GetMapNumber();
    return map == 9001 || map == 9101 || map == 9201;
}

// "M<kind><class><digit>%03d.ani": the armed stand and its weapon-kind forms.
std::string DigitMotionName(const ModelPartDesc& look, int digit, int motion) {
    // Either letter helper answers '?' for a look it cannot name. The result is then an empty
    // string, which the callers take as nothing to load.
    const char kind = BodyKindLetter(look.bodyKind), cls = ClassLetter(look.classIndex);
    if (kind == '?' || cls == '?')
        return {};
    char buf[64];
    // With letters A and B, digit 0 and motion 122 this gives "MAB0122.ani"; a motion below 100 is
    // padded to three digits.
    std::snprintf(buf, sizeof buf, "M%c%c%d%03d.ani", kind, cls, digit, motion);
    return buf;
}

}  // namespace

// Binds a file directly, past the selectors and caches that SetMotion uses. It leaves m_lastMotion
// alone, so callers record the number themselves. On null the model keeps the animation it had.
AniRecord* Pinokio::BindMotionFile(const std::string& file, int mode) {
    D3DModel* m = ModelManager();
    if (!m || !m_instance || !m_instance->Skeleton() || file.empty())
        return nullptr;
    AniRecord* rec = Animations().LoadAni(file, m_instance->Skeleton(), false);
    if (!rec)
        return nullptr;
    m->SetAnimation(m_instance, rec, static_cast<uint8_t>(mode));
    m_instance->ticksPerSecond = rec->TicksPerSecond();
    m_instance->time = 0;
    m_instance->sectionIndex = 0;
    m_currentAni = rec;
    return rec;
}

// Picks a motion number from the selectors, skips the work if it is unchanged, then binds the
// matching animation and restarts the model's clock. Every path returns 0, so the result does not
// tell a caller whether anything was bound.
int Pinokio::SetMotion(int requested, ModelInstance* model, int mode) {
    D3DModel* m = ModelManager();
    if (!model || !m || !model->skeletonRoot)
        return 0;
    MotionState& s = m_motionState;
    // The change is written to the shared state, not to a local, so the movement is still 36 on
    // later calls until something sets it again.
    if (m_translucent && m_look.classIndex == kTranslucentClass && s.movement == 0)
        s.movement = kMovementIdleAlt;
    // The armed flag is worked out afresh on each call, replacing whatever a caller stored. It
    // must come before the index lookups below, which read it.
    const uint16_t armed = model->weaponAddOn && m_showWeapon ? 1 : 0;
    s.weapon = s.attack = armed;

    const int movement = s.movement;
    const int tableIndex = MotionTableIndex(s);
    const int attackIndex = AttackMotionIndex(s.weapon, s.attackKind, s.attackStep);
    // The wedding names the characters that walk its aisle (their walks become the ceremony
    // walk) and the partners, who keep their ceremony motions when an idle is asked for.
    const PinokioWindowLinks& wedding = PinokioWindows();
    // While a ride motion is set the requested number is taken as it stands, except 1, which still
    // goes through the selectors.
    const bool riding = m_rideMotion != 0 && requested != 1;
    const bool ceremonyWalk = !riding && movement >= 1 && movement <= 6 &&
                              wedding.ceremonyActor && wedding.ceremonyActor(m_name);
    // The order of the tests is the priority: ride, attack, slot movements, ceremony walk, then
    // the table. For movements 14, 16 and 17 the result is a slot number from the caller, not the
    // number of a file.
    int chosen;
    if (riding)
        chosen = requested;
    else if (movement == kMovementAttack)
        chosen = s.attackKind == kAttackKindSkill ? s.attackStep : AttackMotionEntry(attackIndex);
    else if (movement == kMovementBase || movement == kMovementExtraA ||
             movement == kMovementExtraB)
        chosen = requested;
    else if (ceremonyWalk)
        chosen = m_look.bodyKind == 1         ? kCeremonyWalkKindOne
                 : GetMapNumber() == 9201 ? kCeremonyWalkWest
                                              : kCeremonyWalk;
    else
        chosen = tableIndex < kMotionCacheSize ? MotionTableEntry(tableIndex) : 0;
    // A repeated choice leaves at once, so a looping animation is not thrown back to its first
    // frame when callers ask for it again and again.
    if (chosen == m_lastMotion)
        return 0;
    m_lastMotion = chosen;

    // The indices were already computed from the old subA and subB, so the zeros take effect from
    // the next call. Movement 0 is left out because the idle below still reads subB.
    if (movement == 1 || movement == 2 || movement == 3 || movement == 4 || movement == 11 ||
        movement == kMovementCommon)
        s.subA = s.subB = 0;
    // Attacks leave a weapon trail; standing, walking and resting end it.
    SwitchTrailsForMovement(movement);

    AniRecord* previous = m_currentAni;
    AniRecord* bound = nullptr;
    std::string file;
    // A motion number of 0 names no file: nothing is read for it.
    auto loadCached = [&](AniRecord*& slot, const std::string& name, int number) {
        // The name is kept even when nothing loads, because the log line at the end prints it.
        file = name;
        if (number == 0 || name.empty())
            return;
        // A filled slot is reused without touching the loader. A failed load leaves the slot null,
        // so a later request for it tries again.
        if (!slot)
            slot = Animations().LoadAni(name, model->Skeleton(), false);
        if (slot) {
            m->SetAnimation(model, slot, static_cast<uint8_t>(mode));
            bound = slot;
        }
    };
    // The armed stands and the weapon's own attack steps are read again from their digit names.
    if (chosen == 122 || chosen == 164) {
        if (tableIndex < kMotionCacheSize)
            m_animationCache[tableIndex] = nullptr;
    } else if ((chosen == 126 || chosen == 127) && attackIndex >= 0 &&
               attackIndex < kAttackMotionCacheSize) {
        // The slot is keyed by attack index and not by weapon kind, while the file name holds the
        // weapon kind. Without this, a change of weapon kind would go on playing the old weapon's
        // animation.
        m_attackAnimationCache[attackIndex] = nullptr;
    }

    // The ceremony walk is not stored in m_animationCache: the slot at this table index belongs to
    // the ordinary walk, which would otherwise be replaced.
    if (ceremonyWalk) {
        file = MakeMotionFileName(m_look, chosen);
        if (AniRecord* r = file.empty() ? nullptr
                                        : Animations().LoadAni(file, model->Skeleton(), false)) {
            m->SetAnimation(model, r, static_cast<uint8_t>(mode));
            bound = r;
        }
    } else switch (movement) {
        case 0:
        case kMovementIdleAlt: {
            if (OnWeddingHallMap() && wedding.ceremonyPartner && wedding.ceremonyPartner(m_name))
                return 0;  // the partner's ceremony motion stays
            // An idle's file comes from the idle table by armed flag and column, not from the
            // number chosen above, which serves here only for the repeat check.
            const int column = movement == 0 ? s.subB : kIdleAltColumn;
            const int idle = IdleMotionEntry(s.weapon, column);
            file = MakeMotionFileName(m_look, idle);
            AniRecord* r = file.empty() || idle == 0 ? nullptr
                                        : Animations().LoadAni(file, model->Skeleton(), false);
            if (r) {
                m->SetAnimation(model, r, static_cast<uint8_t>(mode));
                bound = r;
            }
            break;
        }
        case kMovementAttack:
            // For a skill the attack step is itself the motion number; for other attacks the
            // number is looked up by attackIndex.
            if (s.attackKind == kAttackKindSkill) {
                loadCached(m_skillAnimationCache[s.weapon][s.attackStep % 10],
                           MakePrefixedMotionFileName(m_look, s.attackStep, s.prefix),
                           s.attackStep);
            } else if (attackIndex >= 0 && attackIndex < kAttackMotionCacheSize) {
                // Steps 126 and 127 carry the weapon kind in the name, so kind 2 with step 126
                // ends in "2126.ani".
                const int n = AttackMotionEntry(attackIndex);
                loadCached(m_attackAnimationCache[attackIndex],
                           n == 126 || n == 127 ? DigitMotionName(m_look, m_look.weaponKind, n)
                                                : MakeMotionFileName(m_look, n),
                           n);
            }
            break;
        case kMovementBase:
            // These animations are already loaded, so the request only selects one of four. An
            // empty slot or a number outside 0 to 3 binds nothing.
            if (requested >= 0 && requested < 4 && m_baseMotions[requested]) {
                m->SetAnimation(model, m_baseMotions[requested], static_cast<uint8_t>(mode));
                bound = m_baseMotions[requested];
            }
            break;
        case kMovementExtraA:
        case kMovementExtraB:
            if (requested >= 0 && requested < 4 && m_extraMotions[requested]) {
                m->SetAnimation(model, m_extraMotions[requested], static_cast<uint8_t>(mode));
                bound = m_extraMotions[requested];
            }
            break;
        case kMovementMotionA:
            // The file comes from a fixed table entry, whatever number was chosen above.
            loadCached(m_movementSlots[0],
                       MakeMotionFileName(m_look, MotionTableEntry(kMotionAIndex)),
                       MotionTableEntry(kMotionAIndex));
            break;
        case kMovementMotionB:
            loadCached(m_movementSlots[1],
                       MakeMotionFileName(m_look, MotionTableEntry(kMotionBIndex)),
                       MotionTableEntry(kMotionBIndex));
            break;
        case kMovementCommon: {
            file = MakeMotionFileName(m_look, chosen);
            // The second character is overwritten, so a name such as "MAB821.ani" becomes
            // "MCB821.ani". The size test keeps an empty name from being indexed.
            if (file.size() > 1)
                file[1] = 'C';
            AniRecord* r = file.empty() ? nullptr
                                        : Animations().LoadAni(file, model->Skeleton(), false);
            if (!r)
                return 0;  // the previous animation stays
            m->SetAnimation(model, r, static_cast<uint8_t>(mode));
            bound = r;
            break;
        }
        default:
            // Nothing is loaded for a selector outside the cache; the name is built only for the
            // log line.
            if (movement > kMaxMovement || tableIndex >= kMotionCacheSize) {
                file = MakeMotionFileName(m_look, chosen);
                break;
            }
            loadCached(m_animationCache[tableIndex],
                       chosen == 122 || chosen == 164 ? DigitMotionName(m_look, 0, chosen)
                                                      : MakeMotionFileName(m_look, chosen),
                       chosen);
            break;
    }

    // A ride motion replaces whatever was just bound. The call repeats once with movement 30, and
    // that value stops it from repeating again. This comes before the failure check, so a missing
    // first animation is not logged while riding.
    if (m_rideMotion != 0 && movement != kMovementCommon) {
        s.movement = kMovementCommon;
        return SetMotion(m_rideMotion, model, 0);
    }
    if (!bound) {
        LogLine("Invalid animation:%s", file.c_str());
        m_currentAni = previous;
        return 0;
    }
    m_currentAni = bound;
    model->ticksPerSecond = bound->TicksPerSecond();
    model->time = 0;
    model->sectionIndex = 0;
    model->wrapped = 0;
    model->rootZ = 0;
    // Reached only after a successful bind, so m_lastStart holds the selectors of the last motion
    // that really started here.
    m_lastStart = s;
    return 0;
}

// The selectors must be stored before SetMotion, which reads them. The motion argument decides the
// choice only for movements 14, 16 and 17 or while riding; otherwise the selectors do.
void Pinokio::PlayMotionState(int motion, int movement, int state, int step) {
    m_motionState.weapon = 1;
    m_motionState.subB = 0;
    m_motionState.movement = static_cast<uint16_t>(movement);
    m_actionState = state;
    m_actionStep = step;
    m_actionActive = 1;
    SetMotion(motion, m_instance, kPlayLoop);
}

int Pinokio::PlayTableMotion(int row, bool first) {
    const int motion = static_cast<int>(MotionSequenceEntry(row, first ? 0 : 2));
    SetMotion(motion, m_instance, first ? kPlayLoop : kPlayLoopInPlace);
    // Stored after the call, so the new ride motion governs later SetMotion calls, while this one
    // still saw the former value.
    m_rideMotion = motion;
    return first ? 1 : 4;
}

void Pinokio::PlayIdleMotion() {
    BindMotionFile(MakeMotionFileName(m_look, 101), kPlayLoop);
    // Recording 101 makes a later SetMotion that also arrives at 101 return early, leaving this
    // animation running.
    m_lastMotion = 101;
    m_motionState.movement = 0;
    m_actionState = 0;
}

void Pinokio::PlayStanceMotion() {
    m_motionState.attack = static_cast<uint16_t>(m_weaponFlag);
    if (m_actionState != 1) {
        m_motionState.movement = 0;
        // Flag 1 gives index 1 without a weapon model and 2 with one. Flag 0 without a weapon
        // gives -1, which the range test turns into motion 0.
        const int i = m_weaponFlag * 2 - 1 + (m_instance && m_instance->weaponAddOn ? 1 : 0);
        SetMotion(i >= 0 && i < 4 ? m_stanceTable[i] : 0, m_instance, kPlayLoop);
    } else {
        // A move state of 1 gives movement 3; with move state 0, walk styles 0 and 1 give
        // movements 1 and 2.
        m_motionState.movement =
            static_cast<uint16_t>(m_moveState != 0 ? m_moveState + 2 : m_walkStyle + 1);
        const int i = m_walkStyle + m_weaponFlag * 2;
        SetMotion(i >= 0 && i < 4 ? m_moveTable[i] : 0, m_instance, kPlayLoopInPlace);
    }
}

void Pinokio::PlayRestMotion(bool flag) {
    const int motion = m_look.bodyKind == 1 ? 101 : flag ? 823 : 820;
    const std::string file = MakeMotionFileName(m_look, motion);
    if (file.empty())
        return;
    // Compares names rather than numbers, so repeated calls do not restart a rest animation that
    // is already playing, however it was started.
    if (m_currentAni && strcasecmp(m_currentAni->name.c_str(), file.c_str()) == 0)
        return;
    if (BindMotionFile(file, kPlayLoop))
        m_lastMotion = motion;
}

void Pinokio::PlayCoupleMotion(const void* partner) {
    // The partner pointer is only tested for null, never read. The same number can serve another
    // purpose for another body kind: 823 is also a rest motion in PlayRestMotion.
    const int motion = m_look.bodyKind == 1 ? 823 : partner ? 825 : 822;
    if (BindMotionFile(MakeMotionFileName(m_look, motion), kPlayLoop))
        m_lastMotion = motion;
    // The action state is set even when the file could not be bound.
    m_actionState = 7;
    m_actionKindWord = motion;
    m_actionActive = 1;
    m_actionStep = 116;
}

void Pinokio::PlayWarMotion() {
    m_lastMotion = 829;
    BindMotionFile(MakeMotionFileName(m_look, 829), kPlayOnce);
    m_actionState = 14;
    m_actionActive = 1;
    m_actionStep = 0;
    // The same three values are held in m_action as well, so a change to one set has to be made in
    // both.
    m_action.state = 14;
    m_action.active = 1;
    m_action.step = 0;
}

void Pinokio::PlayMotionNumber(int motion) {
    // The model's reference goes; the stored weapon keeps its own for the way back.
    if (m_instance && m_instance->weaponAddOn) {
        if (D3DAddOn* addOns = AddOnManager())
            addOns->Release(m_instance->weaponAddOn);
        // With the pointer cleared, the next SetMotion finds no weapon on the model and picks
        // unarmed motions. Release needs the pointer, so it has to come first.
        m_instance->weaponAddOn = nullptr;
    }
    m_lastMotion = motion;
    BindMotionFile(MakeMotionFileName(m_look, motion), kPlayLoop);
}
