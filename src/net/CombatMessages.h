#pragma once
// The combat and character-effect messages: the parser's early pass over the combat, technique
// and notice opcodes (it reads every packet before the dispatcher and may change it for the
// readers after it), and the dispatcher's handlers of attack results, area attacks, emotes and
// item, buff and enhancement effects. Both only send object messages to the characters, NPCs
// and pets found by id; what those messages do belongs to the receivers.
#include <cstdint>

class CharParser;

namespace CombatMessage {
constexpr int kWalkTo = 1007;
constexpr int kPlace = 1008;
constexpr int kNpcMove = 1010;
constexpr int kAttack = 1014;         // param: target slot, extra: payload
constexpr int kSkillOnTarget = 1015;  // param: target slot, extra: payload
constexpr int kLaunchPoint = 1024;
constexpr int kRangedHit = 1025;  // param: hit record, extra: launch record
constexpr int kSpeedFactor = 1031;
constexpr int kAttackedBy = 1036;  // param: a SizedRecord of the payload, extra: attacker slot
constexpr int kBusy = 1039;
constexpr int kMultiHit = 1052;
constexpr int kMeleeHit = 1102;
constexpr int kAttackAction = 1111;  // non-zero answer: the hit count is negated
constexpr int kHitCheck = 1112;      // non-zero answer: the target count is negated
constexpr int kHitResult = 1113;
constexpr int kPetAttackResult = 1114;
}  // namespace CombatMessage

// The 78-byte payload of opcodes 10, 12 and 5636, header included.
constexpr int kAttackResultSize = 78;
constexpr int kAreaTargetMax = 20;
constexpr int kMultiTargetMax = 20;

// The move record of a catch-up move (message 1007).
struct CombatMoveOrder {
    float x = 0, y = 0, z = 0;
    int32_t target = 0xFFFF;
    int32_t a = 1, b = 1;
    int32_t speed = 100;
    float extra = 0;
};

// The hit record of a technique hit (1025, 1102) and the launch record beside it.
struct TechniqueHitRecord {
    int32_t value = 0;
    int32_t byte14 = 0;
    int32_t kind = 2;
    int32_t targetSlot = 0xFFFF;
    int32_t technique = 0;
    // What the effects read of it: set by an effect that received the record (message 0), and
    // the attack number, attack index and effect kind of the action.
    uint8_t received = 0;
    int32_t attackNumber = 0;
    uint8_t attackIndex = 0;
    int32_t effectKind = 0;
};
struct LaunchRecord {
    int32_t one = 1;
    int32_t userSlot = 0xFFFF;
    int32_t flag = 1;
    intptr_t launchPoint = 0;  // the user's answer to message 1024
};
// The launch record with the damage after it: what a hit message carries when no hit record
// comes with it (the receiver then shows this damage).
struct HitDetail : LaunchRecord {
    int32_t damage = 0;
    int32_t resultKind = 0;  // an NPC's arrow: 0 hit, 1 miss, 2 no attack
};

// The parser's pass over opcodes 10, 47, 83, 85, 137, 5646, 5653, 5664, 5909, 5969, 6434,
// 8960 and 16416; false for any other opcode.
bool HandleParserCombatPacket(CharParser& parser, uint8_t* packet, int length, int opcode);

// The dispatcher's handlers.
void HandleAttackResult(uint8_t* packet, int length);           // 10 and 12
void HandleAreaAttack(uint8_t* packet, int length);             // 5636
void HandleEmote(const uint8_t* packet, int length);            // 36
void HandleCharacterEffect(const uint8_t* packet, int length);  // 119, 126, 127
void HandleEnhanceEffect(const uint8_t* packet, int length);    // 141
// An object move: s32 id at 6, two floats at 10 and 14 (message 1007 gets them as the x and z of
// a move record) and an s32 at 18 (its extra). No opcode leads here; it is kept for a server that sends it.
void HandleObjectMove(const uint8_t* packet, int length);

// The switch of opcode 137's effects (on at start). The distance within which attacks of others
// are shown is the effect display settings' attack distance, which the chat's "/attdis" sets.
bool& NpcEffectSwitch();
// The effect number of opcode 127 for an item id shown on a pet.
int PetItemEffectNumber(int32_t itemId);

void ResetCombatMessagesForTests();
