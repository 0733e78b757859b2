/*
 * Runs automatic play as one pass per update over a Host that supplies all readings and carries
 * out all inputs. Step handles potions, bag items, ammunition and the party check first, then the
 * buff pass, and hunts only when the buff pass reports that it is idle. The steps talk through
 * members: the MP step decides whether attacks may use the first quick slot, and an attack leaves
 * a pending pick-up for a later hunting step. Start has to run before the first Step, since it
 * sets the home point and the timers that the distance, stuck and idle tests measure from.
 */
#include "windows/skills/AutoPlayEngine.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "framework/GameDataTables.h"
#include "framework/OBJECT.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"

namespace autoplay {

namespace {

constexpr int kMonsterType = 2;

// Height is left out, so a monster or party member on a slope counts by its distance on the map
// alone.
float Planar(const Point& a, const Point& b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

// The object writes three floats through the pointer passed as an integer. On a null object or an
// unanswered query the result is false and *out keeps its old value.
bool PositionOf(OBJECT* o, Point* out) {
    float p[3] = {0, 0, 0};
    if (!o || !o->OnMessage(ObjectMessageKind::kPositionQuery, reinterpret_cast<intptr_t>(p), 0))
        return false;
    *out = {p[0], p[1], p[2]};
    return true;
}

bool IsOneOf(uint64_t id, std::initializer_list<uint64_t> ids) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Buffs whose bar icon is another technique's: the buff bar shows the second id.
uint64_t BuffBarIdOf(uint64_t id) {
    switch (id) {
        case 501501: return 501301;
        case 501502: return 501303;
        case 501601: return 501403;
        case 501602: return 501401;
        case 501603: return 501402;
        default: return id;
    }
}

// Own-character buffs: cast on the character only, never on the party.
bool IsSelfOnly(uint64_t id) {
    return IsOneOf(id, {501501, 501502, 501601, 501602, 501603});
}

// Includes the five self-only ids, so one of them running out also starts a buff pass; BuffPass
// keeps them off the party through IsSelfOnly.
bool IsPartyBuff(uint64_t id) {
    return (id >= 501201 && id <= 501203) || (id >= 501301 && id <= 501303) ||
           (id >= 501401 && id <= 501403) || id == 501501 || id == 501502 ||
           (id >= 501601 && id <= 501603);
}

bool IsPlacedTechnique(uint64_t id) {
    return IsOneOf(id, {201201, 301201, 401401, 430102, 430202, 430302, 440102, 440202, 440302,
                        601101, 601102, 601103, 801201, 801202, 801301, 801302, 801401, 901301,
                        901302, 901303});
}

// The paces of this engine: true (and the time noted) when more than pace ms passed since the
// last noted time or nothing was noted yet.
bool Paced(uint32_t now, uint32_t& last, bool& noted, uint32_t pace) {
    // Unsigned subtraction keeps this right when the clock wraps: last 0xFFFFFFF0 and now 0x10
    // give 32 ms. Exactly the pace is still too early: with 1000, the step runs from 1001 ms on.
    if (noted && now - last <= pace)
        return false;
    last = now;
    noted = true;
    return true;
}

}  // namespace

ItemInfo LookUpItem(uint64_t id) {
    ItemInfo info;
    const ItemRecord* r = id ? FindItemRecord(id) : nullptr;
    if (!r)
        return info;
    info.found = true;
    info.cls = r->U8(80);
    // Read as signed, so a stored 0xFFFF becomes -1.
    info.weight = static_cast<int16_t>(r->U16(82));
    info.kind = static_cast<int>(r->U32(424));
    info.flags = r->U8(588);
    return info;
}

StoneKind StoneKindOf(uint64_t id) {
    if (IsOneOf(id, {800000001, 800000023, 800000061}))
        return StoneKind::kA;
    if (IsOneOf(id, {800000002, 800000024, 800000062}))
        return StoneKind::kB;
    return id == 800000013 ? StoneKind::kC : StoneKind::kNone;
}

bool IsOutsideFilterClasses(const ItemInfo& item, uint64_t id) {
    const int c = item.cls;
    return c != 1 && c != 2 && c != 3 && c != 4 && c != 6 && c != 7 && c != 8 &&
           StoneKindOf(id) == StoneKind::kNone;
}

bool PassesPickFilter(const AutoPlayPreset& o, uint64_t id) {
    if (!o.pickFilterOn)
        return true;
    const ItemInfo item = LookUpItem(id);
    const int c = item.cls, k = item.kind;
    const StoneKind stone = StoneKindOf(id);
    // The order is that of the pickFilter switches, so an entry moved here changes what a saved
    // switch means. Entries may overlap: a class 5 item that is no stone and not of kind 42
    // matches both the third and the fifth, and either switch lets it through.
    const bool matches[kAutoPlayPickFilters] = {
        c == 3,
        c == 1,
        c == 2 || c == 4 || c == 5,
        c == 6 || c == 7 || c == 8,
        IsOutsideFilterClasses(item, id) && k != 42,
        stone == StoneKind::kA,
        stone == StoneKind::kB,
        stone == StoneKind::kC,
        k == 42,
    };
    for (int i = 0; i < kAutoPlayPickFilters; ++i)
        if (o.pickFilter[i] && matches[i])
            return true;
    return false;
}

int FindNearestMonster(const ObjectTable& table, const Point& from, float range) {
    int best = kNone;
    // The search starts at 300, so a larger range does not reach farther: with range 500 a monster
    // at 320 is passed over. Of two at the same distance the lower slot wins.
    float bestDistance = kSearchStart;
    int32_t hint = -1;
    // The class index walks only the NPC slots; the answer is the same as a walk over all.
    for (int slot = table.NextSlotOfClass(ObjectClassId::kNpc, 0, hint); slot < kObjectListSize;
         slot = table.NextSlotOfClass(ObjectClassId::kNpc, slot + 1, hint)) {
        OBJECT* o = table.At(slot);
        Point p;
        if (!PositionOf(o, &p))
            continue;
        const float d = Planar(p, from);
        // Only a monster that would be the new nearest is asked whether it lives and fights.
        if (d > range || d >= bestDistance ||
            o->OnMessage(ObjectMessageKind::kDrawStateQuery, 0, 0) != 0 ||
            o->OnMessage(ObjectMessageKind::kTypeQuery, 0, 0) != kMonsterType)
            continue;
        best = slot;
        bestDistance = d;
    }
    return best;
}

void Engine::Start() {
    home = host_.OwnPosition();
    lastPosition_ = home;
    idleMs_ = host_.NowMs();
    lastWalkMs_ = idleMs_;
    lastFightMs = idleMs_;
    RebuildPartyBuffs();
}

// partyBuffs_ is a snapshot of the options, so it must be rebuilt whenever the buff entries
// change. Item entries are left out because their ids are not techniques.
void Engine::RebuildPartyBuffs() {
    partyBuffs_.clear();
    for (int i = 0; i < kAutoPlayBuffSlots; ++i)
        if (!options_.buffIsItem[i] && IsPartyBuff(options_.buffIds[i]))
            partyBuffs_.push_back(options_.buffIds[i]);
}

bool Engine::IsHomeInRadius(const Point& p) const {
    return Planar(p, home) <= options_.partyRadius;
}

// The bar is read as packed from the front: the first empty icon ends the search. The id is
// translated first, so 501501 counts as active when icon 501301 is shown.
bool Engine::IsBuffActive(uint64_t id) {
    const uint64_t shown = BuffBarIdOf(id);
    for (int i = 0; i < kBuffBarIcons; ++i) {
        const uint64_t icon = host_.BuffBarIcon(i);
        if (icon == 0)
            return false;
        if (icon == shown)
            return true;
    }
    return false;
}

int Engine::FindNearestMonster() {
    return autoplay::FindNearestMonster(ObjectList(), host_.OwnPosition(), options_.huntRange);
}

void Engine::PressAndStop() {
    host_.PressKey(kKeyF6);
    host_.Stop();
}

void Engine::Step() {
    if (!host_.OwnExists())
        return;
    if (options_.hpPotionOn)
        HpPotionStep();
    // Called even with MP potions switched off, because it also resets mpAvailable_, which
    // AttackTarget reads later in the same update.
    MpPotionStep();
    if (options_.useKind42)
        Kind42Step();
    AmmunitionStep();
    if (options_.noPartyKey)
        NoPartyStep();
    if (BuffPass() == 0 && options_.huntOn)
        HuntingStep();
}

namespace {

struct PotionSearch {
    int key = 0;
    int count = 0;
    bool found = false;
    bool outStop = false;  // a pouch potion that cannot be used: F6 and stop
};

// Quick slots first..first+1: the first whose count is above the minimum, else the last that
// counts. Kinds: stack kinds are counted by their stack, charge kinds by their charges.
PotionSearch SearchPotions(Host& host, int first, int stackKind, int chargeKind, int minimum,
                           bool outStopOption) {
    PotionSearch s;
    for (int i = first; i < first + 2; ++i) {
        const QuickSlot q = host.QuickSlotAt(i);
        if (q.id == 0)
            continue;
        // A shortcut into positions 36 and up while the pouch state is 1 ends the search at once,
        // and the caller presses F6 and stops. It is not reached when the first slot already had
        // enough.
        if (q.bagPosition >= 36 && host.PouchState() == 1 && outStopOption) {
            s.outStop = true;
            return s;
        }
        const int kind = LookUpItem(q.id).kind;
        int count;
        if (kind == stackKind || kind == 44)
            count = q.stack;
        else if (kind == chargeKind)
            count = q.charge;
        else
            continue;
        s.key = kQuickSlotKeyBase + i;
        s.count = count;
        s.found = true;
        // With minimum 5 and counts 3 and 9 in slots 1 and 2, the search goes past the 3 and ends
        // with key 61 and count 9; with 3 and 2 it ends with the 2. The test against 0 keeps an
        // empty stack from ending the search when the minimum is negative.
        if (count > minimum && count != 0)
            break;
    }
    return s;
}

}  // namespace

void Engine::HpPotionStep() {
    const PotionSearch s = SearchPotions(host_, 1, 38, 39, options_.hpPotionMin, options_.hpOutStop);
    if (s.outStop) {
        PressAndStop();
        return;
    }
    const int hpMax = host_.HpMax();
    if (s.found && hpMax > 0 &&
        options_.hpRatio > static_cast<float>(host_.Hp()) / static_cast<float>(hpMax)) {
        // A higher setting drinks faster, within limits: 0 gives 1000 ms, 5 gives 750, 10 and
        // above give 500.
        int pace = (20 - options_.hpPotionPace) * 50;
        pace = std::clamp(pace, 500, 1000);
        if (Paced(host_.TickMs(), lastHpPotion_, hpDrunk_, static_cast<uint32_t>(pace)))
            host_.PressKey(s.key);
    }
    // A count at or below the minimum, which includes no potion found at all, first tries the
    // refill callback. Only when that is unset or fails does the option stop the run.
    if (s.count > options_.hpPotionMin)
        return;
    if (refill && refill(refillContext, true))
        return;
    if (options_.hpOutStop)
        PressAndStop();
}

void Engine::MpPotionStep() {
    mpAvailable_ = false;
    if (!options_.mpPotionOn)
        return;
    const PotionSearch s = SearchPotions(host_, 3, 40, 41, options_.mpPotionMin, options_.mpOutStop);
    if (s.outStop) {
        PressAndStop();
        return;
    }
    // Tells that a potion slot was found, whatever its count. The early returns above leave it
    // false, which makes AttackTarget fall back to the plain attack.
    mpAvailable_ = s.found;
    const int mpMax = host_.MpMax();
    // Paced comes last in the chain because it notes the time when it succeeds; tested earlier, it
    // would use up the pace without a drink.
    if (s.found && mpMax > 0 &&
        options_.mpRatio > static_cast<float>(host_.Mp()) / static_cast<float>(mpMax) &&
        Paced(host_.TickMs(), lastMpPotion_, mpDrunk_, kMpPotionPaceMs))
        host_.PressKey(s.key);
    if (s.count > options_.mpPotionMin)
        return;
    if (refill && refill(refillContext, false))
        return;
    if (options_.mpOutStop)
        PressAndStop();
}

int Engine::BagSlots() {
    return host_.PouchState() == 2 ? 66 : 36;
}

// The pace covers the whole pass: each run uses one item from every bag slot that holds kind 42.
void Engine::Kind42Step() {
    // Paced as every other step: an item used on every frame floods the server with uses.
    if (!Paced(host_.NowMs(), lastKind42Ms_, kind42Paced_, kItemPaceMs))
        return;
    for (int slot = 0; slot < BagSlots(); ++slot) {
        const BagItem item = host_.BagAt(slot);
        if (item.id != 0 && LookUpItem(item.id).kind == 42)
            host_.UseBagItem(slot);
    }
}

// Only for job 4 with nothing left in the ammunition slot. The first matching bag item is used and
// followed by a random step, so F6 is reached only when the bag has none.
void Engine::AmmunitionStep() {
    if (host_.Job() != 4 || host_.AmmunitionCount() != 0)
        return;
    for (int slot = 0; slot < BagSlots(); ++slot) {
        const uint64_t id = host_.BagAt(slot).id;
        if ((id >= 1000000148 && id <= 1000000153) || id == 1000000995) {
            host_.UseBagItem(slot);
            RandomStep();
            return;
        }
    }
    if (options_.ammoOutKey)
        host_.PressKey(kKeyF6);
}

void Engine::NoPartyStep() {
    if (!host_.HasPartyWindow() || host_.InParty())
        return;
    if (Paced(host_.NowMs(), lastNoPartyMs_, noPartyPaced_, kItemPaceMs))
        host_.PressKey(kKeyF6);
}

// A small state machine spread over many updates. buffIndex_ is the buff entry in hand; partyStep_
// is 0 for the own cast and 1 to 8 for the party members. It returns 1 while it holds the turn and
// 0 when hunting may go on.
int Engine::BuffPass() {
    const uint32_t now = host_.NowMs();
    for (uint64_t id : partyBuffs_) {
        if (IsBuffActive(id))
            continue;
        // The flag lets the first missing buff set the clock just once. Without it every update
        // would move lastBuffMs_ forward and the wait below would not run out.
        if (!buffPending_) {
            buffPending_ = true;
            lastBuffMs_ = now;
            partyStep_ = 0;
        }
        buffing_ = true;
    }
    // A pass also starts with no buff missing, when there is no target and the character is not
    // walking; this is how item buffs get their turn.
    if (buffIndex_ == 0 && partyStep_ == 0 && host_.Target() == kNone && host_.ActionState() != 1)
        buffing_ = true;
    if (!buffing_)
        return 0;
    // Only a cast, an item use or a party step renews this clock, so skipped entries go by at one
    // per update.
    if (now - lastBuffMs_ < kBuffActionMs)
        return 1;
    if (buffIndex_ >= kAutoPlayBuffSlots) {
        buffPending_ = false;
        buffIndex_ = partyStep_ = 0;
        buffing_ = false;
        const int target = host_.Target();
        if (target != kNone) {
            // The casts may have left a player selected as the target. It is released here so that
            // hunting starts by looking for a monster.
            const OBJECT* o = target < kObjectListSize ? ObjectAt(target) : nullptr;
            if (o && o->classId == ObjectClassId::kPlayerCharacter)
                ReleaseTarget();
        }
        return 0;
    }
    const int i = buffIndex_;
    const uint64_t id = options_.buffIds[i];
    auto next = [this] {
        partyStep_ = 0;
        ++buffIndex_;
    };
    if (id == 0) {
        next();
        return 1;
    }
    if (options_.buffIsItem[i]) {
        // The time is noted only when the item was found in the bag, so a missing item is looked
        // for again on the next pass rather than after 300000 ms.
        if (!slotUsed_[i] || now - slotUsedMs_[i] > kItemBuffMs) {
            for (int slot = 0; slot < BagSlots(); ++slot)
                if (host_.BagAt(slot).id == id) {
                    host_.UseBagItem(slot);
                    slotUsed_[i] = true;
                    slotUsedMs_[i] = now;
                    lastBuffMs_ = now;
                    break;
                }
        }
        next();
        return 1;
    }
    if (partyStep_ == 0) {
        // Skipped while the icon shows or the noted cast should still last, plus two seconds: 60
        // seconds gives 62000 ms. Skipping moves to the next entry, so the party is served only
        // after an own cast.
        if (IsBuffActive(id) ||
            (slotUsed_[i] &&
             now - slotUsedMs_[i] < static_cast<uint32_t>(host_.TechniqueSeconds(id) + 2) * 1000u)) {
            next();
            return 1;
        }
        if (IsPlacedTechnique(id)) {
            // Placed techniques go to the ground, not to a selection: left to the player here.
            next();
            return 1;
        }
        // Cast works on the current selection, so the character has to select itself first.
        host_.Select(host_.OwnId());
        host_.Cast(id);
        slotUsed_[i] = true;
        slotUsedMs_[i] = lastBuffMs_ = now;
        partyStep_ = 1;
        if (IsSelfOnly(id))
            next();
        return 1;
    }
    // Steps 1 to 8 map to members 0 to 7. The first absent member ends the round for this buff, so
    // members are expected without gaps.
    const PartyMember m = host_.PartyMemberAt(partyStep_ - 1 < kPartyMembers ? partyStep_ - 1 : 0);
    if (!host_.InParty() || !options_.buffParty[i] || !m.present) {
        next();
        return 1;
    }
    host_.Select(m.id);
    Point p;
    // A member too far from home, or without a known position, gets no cast but still uses up its
    // step and the wait that follows.
    if (host_.PositionOfId(m.id, &p) && IsHomeInRadius(p))
        host_.Cast(id);
    lastBuffMs_ = now;
    if (++partyStep_ > kPartyMembers)
        next();
    return 1;
}

// The highlight goes off before the target is cleared, because the slot number is still needed for
// it.
void Engine::ReleaseTarget() {
    const int target = host_.Target();
    if (target != kNone)
        host_.Highlight(target, false);
    host_.SetTarget(kNone);
}

void Engine::RandomStep() {
    ReleaseTarget();
    // Seeded with the time in seconds: within one second every step goes the same way.
    std::minstd_rand random(host_.NowSeconds());
    // Each axis goes 5 either way, so the step lands on one of four diagonals, about 7 units off.
    const int dx = (random() % 2) ? -5 : 5;
    const int dz = (random() % 2) ? -5 : 5;
    const Point p = host_.OwnPosition();
    lastPosition_ = {p.x + static_cast<float>(dx), 0, p.z + static_cast<float>(dz)};
    host_.MoveTo(lastPosition_.x, lastPosition_.z);
}

bool Engine::BagHasRoom() {
    for (int slot = 0; slot < BagSlots(); ++slot)
        if (host_.BagAt(slot).id == 0)
            return true;
    return host_.FreePetBagSlots() > 0;
}

void Engine::PickUpWithin(float reach) {
    // The character chooses the drop: it asks the window's pick-up filter and home radius.
    host_.PickUpNearest(reach);
}

// The first quick slot is used only when it is filled and the MP step found a potion in this
// update. Either way dropPending_ is raised, so a pick-up follows once the target is gone.
void Engine::AttackTarget() {
    if (host_.QuickSlotAt(0).id != 0 && mpAvailable_)
        host_.PressKey(kKeyF1);
    else
        host_.Attack();
    dropPending_ = true;
}

void Engine::HuntingStep() {
    const uint32_t now = host_.NowMs();
    const Point pos = host_.OwnPosition();
    const bool walking = host_.ActionState() == 1;
    // Stuck: walking for five seconds without moving a step.
    if (!walking) {
        lastWalkMs_ = now;
        lastPosition_ = pos;
    } else if (now - lastWalkMs_ > kStuckMs && pos.x == lastPosition_.x &&
               pos.z == lastPosition_.z) {
        RandomStep();
        lastWalkMs_ = now;
    }
    // The flag raised from outside is consumed here and restarts the idle timer, so the random
    // step for idling comes only after more than 8000 ms without a fight.
    if (combat_) {
        combat_ = false;
        idleMs_ = now;
        lastFightMs = now;
    }
    if (now - idleMs_ > kIdleMs) {
        RandomStep();
        idleMs_ = now;
    }
    if (noHit_) {
        RandomStep();
        noHit_ = false;
    }
    const float fromHome = Planar(pos, home);
    // Both radii must be exceeded: with a hunt range of 100 and a party radius of 150, a distance
    // of 120 stays and 151 walks back. The target is dropped too, or the next step would go on
    // attacking it.
    if (fromHome > options_.huntRange && fromHome > options_.partyRadius) {
        homeWalk = true;
        host_.WalkHome();
        homeWalk = false;
        ReleaseTarget();
        return;
    }
    if (options_.huntAttack) {
        if (!Paced(now, lastHuntMs_, huntPaced_, kAttackPaceMs))
            return;
        int target = host_.Target();
        if (target == kNone) {
            // Without a target a walk is left to finish, so a new order does not cut off the way
            // to a drop or back home.
            if (walking)
                return;
            // One pick-up try comes before the next monster and takes the whole step. The flag is
            // cleared even when the bag is full, so hunting then goes on unless the option stops
            // it.
            if (options_.pickUp && dropPending_) {
                if (BagHasRoom())
                    PickUpWithin(kPickUpReach);
                else if (options_.bagFullStop)
                    PressAndStop();
                dropPending_ = false;
                return;
            }
            target = FindNearestMonster();
            if (target == kNone) {
                homeWalk = true;
                host_.WalkHome();
                homeWalk = false;
                return;
            }
            host_.Highlight(target, true);
            host_.SetTarget(target);
            AttackTarget();
            return;
        }
        const int state = host_.ActionState();
        if (state >= 1 && state <= 100)
            return;
        if (host_.TypeWord() == 4 && host_.ToggleTechniqueActive())
            return;
        // The slot may have been emptied or reused since it was targeted, so its class is checked
        // before each attack. Anything but an NPC is released, and a later paced step looks for a
        // new monster.
        const OBJECT* o = target < kObjectListSize ? ObjectAt(target) : nullptr;
        if (o && o->classId == ObjectClassId::kNpc)
            AttackTarget();
        else
            ReleaseTarget();
        return;
    }
    if (!Paced(now, lastHuntMs_, huntPaced_, kHealPaceMs))
        return;
    if (options_.pickUp)
        PickUpWithin(kHealPickUpReach);
    // Without attacking, the character clears its target, selects itself and presses F1 about once
    // a second, so the first quick slot acts on the character itself.
    host_.SetTarget(kNone);
    host_.Select(host_.OwnId());
    host_.PressKey(kKeyF1);
}

}  // namespace autoplay
