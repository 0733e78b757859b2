#pragma once
// The auto-play engine: on every update while auto-play runs it drinks potions, uses items,
// keeps buffs up and, when nothing else is pending, runs one hunting step (pick the nearest
// monster, attack it, walk back when it strays, pick up drops, unstick with small random steps).
// It acts only through a player's inputs, which the host below carries: quick-slot keys to the
// HUD, item use through the bag list, the selection and the character's move, attack, skill and
// pick-up. The clocks are the host's too, so a test drives them by hand.
#include <cstdint>
#include <vector>

#include "windows/skills/AutoPlayPreset.h"

class ObjectTable;

namespace autoplay {

constexpr int kNone = 0xFFFF;
constexpr int kKeyF1 = 59, kKeyF6 = 64;
constexpr int kQuickSlotKeyBase = 59;  // quick slot i answers key 59 + i
constexpr int kBuffBarIcons = 50;
constexpr int kPartyMembers = 8;
constexpr int kAttackPaceMs = 500, kHealPaceMs = 1000;
constexpr int kItemPaceMs = 1000;  // kind-42 items and the no-party key
constexpr int kMpPotionPaceMs = 600;
constexpr int kStuckMs = 5000, kIdleMs = 8000;
constexpr int kBuffActionMs = 2500;
constexpr int kItemBuffMs = 300000;
constexpr float kPickUpReach = 300.0f, kHealPickUpReach = 20.0f, kOwnDropReach = 50.0f;
constexpr float kSearchStart = 300.0f;
constexpr uint64_t kAutoPlayItem = 1700101;

struct Point {
    float x = 0, y = 0, z = 0;
};

// A quick slot of the HUD's shown bar as the engine reads it.
struct QuickSlot {
    uint64_t id = 0;  // 0: empty
    int stack = 0, charge = 0;
    int bagPosition = 0;  // the shortcut's bag-position byte
};

struct BagItem {
    uint64_t id = 0;  // 0: empty
    int count = 0;
};

struct PartyMember {
    bool present = false;
    int id = 0;
};

// What the engine reads and does; the window fills it from the real owners.
class Host {
public:
    virtual ~Host() = default;
    // Clocks: the millisecond clock of the paces, the tick count of the potion paces and the
    // seconds that seed the random step.
    virtual uint32_t NowMs() = 0;
    virtual uint32_t TickMs() = 0;
    virtual uint32_t NowSeconds() = 0;

    // The own character.
    virtual bool OwnExists() = 0;
    virtual int OwnId() = 0;
    virtual Point OwnPosition() = 0;
    virtual int ActionState() = 0;  // 1 walking; 1..100 busy in an action
    virtual int TypeWord() = 0;
    virtual int Job() = 0;
    virtual bool ToggleTechniqueActive() = 0;
    virtual int Target() = 0;  // object slot, kNone for none
    // The target and attack target become slot (kNone: released).
    virtual void SetTarget(int slot) = 0;
    virtual void Attack() = 0;                 // the plain attack on the target
    virtual void Cast(uint64_t technique) = 0;  // a skill action on the current selection
    virtual void MoveTo(float x, float z) = 0;  // a move order to (x, 0, z)
    virtual void WalkHome() = 0;               // a left click that the character takes as home
    // The character's pick-up: the nearest dropped item within reach that passes the pick-up
    // filter and lies within the second radius of home; the character walks there for it.
    virtual void PickUpNearest(float reach) = 0;
    virtual void Highlight(int slot, bool on) = 0;  // message 1103 to that object
    virtual void Select(int id) = 0;            // message 1075 to the character (and party window)
    virtual int Hp() = 0;
    virtual int HpMax() = 0;
    virtual int Mp() = 0;
    virtual int MpMax() = 0;

    // The HUD: quick slots 0..9 of the shown bar and its keys.
    virtual QuickSlot QuickSlotAt(int index) = 0;
    virtual void PressKey(int code) = 0;
    virtual uint64_t BuffBarIcon(int index) = 0;  // 0: empty

    // The bag (36 slots, 66 with the extended bag) and the equipment's ammunition slot.
    virtual int PouchState() = 0;
    virtual BagItem BagAt(int slot) = 0;
    virtual void UseBagItem(int slot) = 0;
    virtual int AmmunitionCount() = 0;
    virtual int FreePetBagSlots() = 0;  // 0 without a pet out

    // The party.
    virtual bool HasPartyWindow() = 0;
    virtual bool InParty() = 0;
    virtual PartyMember PartyMemberAt(int index) = 0;
    virtual bool PositionOfId(int id, Point* out) = 0;
    // A buff technique's lasting time in seconds (from its slot icon).
    virtual int TechniqueSeconds(uint64_t id) = 0;

    // Command 50 of the window: running off, request 6424 with 0, text 3062.
    virtual void Stop() = 0;
};

// The item-table values the engine reads; an id not in the table reads as class and kind 0.
struct ItemInfo {
    bool found = false;
    int cls = 0, kind = 0, weight = 0, flags = 0;
};
ItemInfo LookUpItem(uint64_t id);

// The three kinds of stone the pick-up and supply filters list apart, by item id.
enum class StoneKind { kNone, kA, kB, kC };
StoneKind StoneKindOf(uint64_t id);
// Where the filters' "other items" begin: an item of none of the classes 1-4 and 6-8 that is
// no stone (each filter then adds its own rule on the kind).
bool IsOutsideFilterClasses(const ItemInfo& item, uint64_t id);

// Whether the id passes the pick-up filter of the options (all pass with the filter off).
bool PassesPickFilter(const AutoPlayPreset& options, uint64_t id);

// The nearest living monster (class 46, type 2) within range of `from`, in the x-z plane: its
// slot, kNone for none. A distance of exactly range counts.
int FindNearestMonster(const ObjectTable& table, const Point& from, float range);

class Engine {
public:
    Engine(Host& host, AutoPlayPreset& options) : host_(host), options_(options) {}

    // Play: home point, stuck-test position and the idle timer start here.
    void Start();
    // One update of the engine (the window checks running, supply run and warp first).
    void Step();

    bool IsBuffActive(uint64_t id);
    bool IsHomeInRadius(const Point& p) const;
    int FindNearestMonster();
    void AttackTarget();
    void RebuildPartyBuffs();

    // Raised from outside: the own character acted in a fight; an attack hit nothing.
    void SetCombat() { combat_ = true; }
    void SetNoHit() { noHit_ = true; }
    bool homeWalk = false;  // raised while the click that walks home is delivered
    Point home;
    // The last time the character fought (the supply run's every-n-seconds trigger reads it).
    uint32_t lastFightMs = 0;
    // Called when potions run short: the premium refill; true when it refilled.
    bool (*refill)(void* context, bool hp) = nullptr;
    void* refillContext = nullptr;

private:
    void HpPotionStep();
    void MpPotionStep();
    void Kind42Step();
    void AmmunitionStep();
    void NoPartyStep();
    int BuffPass();
    void HuntingStep();
    void RandomStep();
    void ReleaseTarget();
    void PickUpWithin(float reach);
    bool BagHasRoom();
    int BagSlots();
    void PressAndStop();

    Host& host_;
    AutoPlayPreset& options_;
    bool combat_ = false, noHit_ = false, dropPending_ = false, mpAvailable_ = false;
    bool buffPending_ = false, buffing_ = false;
    Point lastPosition_;
    uint32_t lastWalkMs_ = 0, idleMs_ = 0, lastHuntMs_ = 0;
    bool huntPaced_ = false;
    uint32_t lastHpPotion_ = 0, lastMpPotion_ = 0;
    bool hpDrunk_ = false, mpDrunk_ = false;
    uint32_t lastKind42Ms_ = 0, lastNoPartyMs_ = 0;
    bool kind42Paced_ = false, noPartyPaced_ = false;
    int buffIndex_ = 0, partyStep_ = 0;
    uint32_t lastBuffMs_ = 0;
    uint32_t slotUsedMs_[kAutoPlayBuffSlots] = {};
    bool slotUsed_[kAutoPlayBuffSlots] = {};
    std::vector<uint64_t> partyBuffs_;
};

}  // namespace autoplay
