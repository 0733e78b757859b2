#pragma once
// The fight of a player character: the attack and character requests it sends, the target
// rules the action code asks, the two rings of server results it plays (hit batches and damage
// entries), and the hooks to the owners above it that the fight reads (quick slots, the
// martial-art table, ammunition, projectiles, skill effects, hit numbers). Each hook's default
// answers "nothing there"; the composition root fills those whose owner exists.
#include <cstdint>
#include <functional>

#include "net/CombatMessages.h"

class OBJECT;
class Pinokio;

// Request opcodes and sizes.
namespace FightRequest {
constexpr uint16_t kSkillUse = 9;       // also the attack after a walk reached its target
constexpr uint16_t kAttack = 71;
constexpr uint16_t kSupplyAttack = 196;
constexpr uint16_t kTargeted = 84;
constexpr uint16_t kPosition = 60;
constexpr uint16_t kMugong = 69;
constexpr uint16_t kSkillTarget = 5968;
constexpr uint16_t kInteract = 36;
constexpr uint16_t kDirection = 72;
constexpr int kAttackSize = 26, kSupplyAttackSize = 28, kPositionSize = 30, kMugongSize = 322,
              kSkillTargetSize = 30, kInteractSize = 7, kDirectionSize = 26;
constexpr uint32_t kDirectionKind = 98;
}  // namespace FightRequest

constexpr int32_t kSelfSkill = 400001;    // a skill on oneself: never sent as a skill id
constexpr int32_t kSupplySkill = 801303;  // sent as 0 while a ready quick slot holds it
constexpr int kRingSize = 16;
constexpr int kBatchTargets = 20;
constexpr int kHitPoints = 5;

// A technique of the martial-art table as the fight reads it.
struct TechniqueRecord {
    int32_t skill = 0;
    int16_t requiredLevel = 0;
    int16_t range = 0;  // 0: the default range
    uint8_t targetKind = 0;  // 3 any object (even none), 0 monsters/doors/players, 1 monsters, 2 players
    uint16_t flagWord = 0;
};

// A quick slot as the fight reads it.
struct QuickSlotView {
    int64_t id = 0;  // item or skill id
    uint8_t busy = 0;
    int64_t value64 = 0;
    uint16_t value16 = 0;
};

struct PinokioFightLinks {
    // The martial-art table: false when the skill is absent (martial art or technique).
    std::function<bool(int32_t skill, TechniqueRecord& out)> findTechnique;
    // A quick slot 0..114; false when the slot list does not exist.
    std::function<bool(int index, QuickSlotView& out)> quickSlot;
    std::function<void(int index)> pressQuickSlot;
    // The skill-repeat setting (the options' combo byte).
    std::function<bool()> skillRepeat;
    // The item in the equipment window's ammunition slot (0 none) and in the special-check slot.
    std::function<int64_t()> ammunitionItem;    // owner: item windows
    std::function<int64_t()> specialCheckItem;  // owner: item windows
    std::function<int32_t(OBJECT& npc)> npcNumber;  // owner: NPCs
    std::function<void(int32_t skill)> startSkillCoolTime;
    // The skill-use request of the skill window (opcode 225). owner: interface manager
    std::function<void(int32_t skill, uint8_t slot, int32_t kind)> sendSkillUse225;
    std::function<int32_t()> ownLevel;
    std::function<int32_t()> ownJob;
    // The index (1..3) of a skill among the own job's three job skills, 0 for any other skill.
    std::function<int(int32_t skill)> ownJobSkillIndex;
    // Range added to a drawn bow's 60; no record carries one, so it stays empty (no bonus).
    std::function<int32_t()> bowRangeBonus;
    std::function<bool(int32_t characterId)> isPartyMember;   // owner: party window
    // The arena war window's stage (50 while its countdown runs): players attack each other.
    std::function<int32_t()> warWindowMode;                   // owner: arena war window
    std::function<void()> setDropBlock;                       // owner: item windows
    // An arrow from a drawn bow that carries the hit (its target slot in the hit record) and the
    // result of the hit point (1 missed, 2 blocked) to the target.
    std::function<void(Pinokio& attacker, const TechniqueHitRecord& hit, const HitDetail& detail,
                       int32_t result)>
        launchProjectile;
    // A skill's start and hit effects. owner: skill effects
    std::function<void(Pinokio& who, int32_t effect)> startSkillEffect;
    // The struck character's, with the attacker's slot (-1 unknown).
    std::function<void(Pinokio& who, int32_t skill, int32_t attackerSlot)> skillHitEffect;
};
PinokioFightLinks& PinokioFight();

// The combo table: three rows of a skill id and up to three follow-up skill ids (0 none), filled
// at run time by the skill windows (owner: skill windows). A skill in a row starts a combo with as
// many follow-ups as the row names.
constexpr int kComboRows = 3, kComboFollowUps = 3;
struct ComboTable {
    int32_t rows[kComboRows][1 + kComboFollowUps] = {};
    // The row of a skill (0 is in no row), or null.
    const int32_t* Find(int32_t skill) const;
    // The number of non-zero follow-ups of a row.
    static int FollowUps(const int32_t* row);
};
ComboTable& CombatComboTable();

// A hit handed from attacker to target (message 1025): the hit record the parser also sends
// (damage, hit style, attack kind, target slot, skill) and the attacker's launch record with
// the damage after it (HitDetail), read only when no hit record comes with it.
using HitInfo = TechniqueHitRecord;

// One slot of the damage ring.
struct DamageEntry {
    uint8_t styleFlag = 0;
    int32_t damage = 0;
    uint8_t critical = 0;
    int32_t extra = 0;
};

// One slot of the hit-batch ring.
struct HitBatch {
    int32_t attackKind = 0;
    int32_t skill = 0;
    uint16_t damage = 0;
    int16_t targetSlot = 0;
    int8_t count = 0;
    int32_t targetDamage[kBatchTargets] = {};
    uint16_t targetId[kBatchTargets] = {};
    uint16_t ammo = 0;
    int16_t extraByte = 0;
    int32_t resultWords[kBatchTargets] = {};
    int32_t targetKind[kBatchTargets] = {};
};

// The server payloads the combat messages carry, read with their lengths. Each reader answers
// false for a payload shorter than the record it reads.
namespace CombatPayload {
constexpr int kHitResultSize = 72;    // opcode 10's payload
constexpr int kShortOrderSize = 16;   // opcode 83's payload
constexpr int kMultiHitSize = 332;    // opcode 47's payload
constexpr int kMultiHitMinimum = 16;  // id, count, skill and kind

struct HitResult {
    uint16_t target = 0, ammo = 0;
    int32_t damage = 0, skill = 0, attackKind = 0;
    uint8_t critical = 0;
    int8_t hitCount = 0, orderByte = 0;
    int32_t resultWords[kHitPoints] = {};
};
bool ReadHitResult(const uint8_t* p, int length, HitResult& out);

// What the pending hit number takes of a hit result: the damage (word 1) and the attack kind
// (word 7). The records of the monsters' attacks are shorter than a hit result (an NPC's attack
// on the own character is 28 bytes): a record that holds the damage is read as far as it goes,
// and a kind it does not reach is 0, none of the kinds that mark the hit.
constexpr int kPendingHitMinimum = 8;
struct PendingHit {
    int32_t damage = 0, attackKind = 0;
};
bool ReadPendingHit(const uint8_t* p, int length, PendingHit& out);

struct DamageList {
    int8_t count = 0;  // negative: clear the ring first
    int32_t attackKind = 0;
    uint8_t criticalMask = 0;
    int32_t damage[kHitPoints] = {};
    int32_t value[kHitPoints] = {};
};
bool ReadDamageList(const uint8_t* p, int length, DamageList& out);

struct ShortOrder {
    int32_t damage = 0;
    int8_t critical = 0;
    int32_t skill = 0;
};
bool ReadShortOrder(const uint8_t* p, int length, ShortOrder& out);

// The count is clamped to 0..20 and to the targets the payload holds.
struct MultiHit {
    uint16_t objectId = 0;
    int32_t count = 0;
    int32_t skill = 0, attackKind = 0;
    uint16_t value108 = 0;
    int32_t value[kBatchTargets] = {}, damage[kBatchTargets] = {};
    uint16_t targetId[kBatchTargets] = {};
    int16_t kind[kBatchTargets] = {}, extra[kBatchTargets] = {};
};
bool ReadMultiHit(const uint8_t* p, int length, MultiHit& out);
}  // namespace CombatPayload

// The stealth sight distance for d = own level - the stealthed character's level, and the
// alpha a stealthed character shows at a distance.
float StealthSightDistance(int32_t levelDifference);
float StealthAlpha(float distance, int32_t levelDifference);

// A skill's damage split over n hit points: the parts add up to the damage, the remainder goes
// to the last, and no part is 0 or less while the damage is at least n.
int32_t SplitDamagePart(int32_t damage, int parts, int index);

// The relation of a slot's object to the local character: 0 none, 1 monster, 2 friendly player,
// 3 attackable player, 4 item, 5 other.
int GetTargetRelationAt(uint32_t slot);
