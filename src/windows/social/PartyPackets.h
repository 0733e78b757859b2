#pragma once
// The party's messages with the game server: the opcodes, the request sizes, and readers of the
// answers. Every reader takes the whole packet (6-byte header, then the payload) and its length,
// and answers false when the packet is too short for the fields it needs: such a packet changes
// nothing. Names are cut to their 14-byte fields and always terminated.
#include <cstddef>
#include <cstdint>

namespace party_opcode {
constexpr uint16_t kMemberCommand = 40;  // 1 give the leadership, 2 put out
constexpr uint16_t kMemberNotice = 41;
constexpr uint16_t kKindRequest = 42;
constexpr uint16_t kKindResult = 43;
constexpr uint16_t kInvite = 48;
constexpr uint16_t kPartyRequest = 49;
constexpr uint16_t kInviteCancel = 50;
constexpr uint16_t kInviteCancelled = 51;
constexpr uint16_t kInviteAnswer = 52;
constexpr uint16_t kJoinResult = 53;
constexpr uint16_t kLeave = 54;
constexpr uint16_t kPartyChange = 55;
constexpr uint16_t kCharacterRecords = 100;
constexpr uint16_t kMemberList = 120;
constexpr uint16_t kSharingRuleRequest = 6433;
constexpr uint16_t kSharingRuleAnswer = 6434;
constexpr uint16_t kLootAnswer = 5700;
constexpr uint16_t kLootOffer = 5701;
}  // namespace party_opcode

constexpr int kPartyHeaderSize = 6;
constexpr int kPartyNameField = 14;
constexpr int kPartyNameSize = 15;  // the field and a terminating zero
constexpr int kPartyRows = 8;
constexpr int kPartyFullRows = 7;
constexpr int kPartyMemberRecordSize = 30;
constexpr int kMemberListRecordsAt = 4;
// The invitation by id from the party window: 12 bytes; the HUD, the chat and the board send the
// same size field with 38 bytes (the server reads requests by their frame's length).
constexpr int kInviteByIdSent = 12, kInviteSent = 38, kInviteSizeField = 6;
constexpr int kInviteNameBytes = 32;
constexpr int kMemberCommandSizeBase = 4;
constexpr uint16_t kInviteByName = 0xFFFF;
// A pet's id: 40000 + 2 * owner id (+ 1 for the second pet record).
constexpr int32_t kPartyPetIdFirst = 40000, kPartyPetIdLast = 49999;
constexpr int kPartyPetRecordSize = 84, kPartyPlayerRecordSize = 280, kPartyPlayerJobAt = 45;
constexpr int kLootRecordSize = 208;
constexpr int kLootNameAt = 192;

// A name field of the packet, cut to 14 bytes and terminated.
void CopyPartyName(char (&out)[kPartyNameSize], const uint8_t* field);

// One member of the member list (opcode 120).
struct PartyMemberRecord {
    uint16_t leader = 0;
    int16_t memberId = -1;
    uint16_t hp = 0, second = 0, hpMax = 0, secondMax = 0;
    char name[kPartyNameSize] = {};
    int16_t sharingRule = 0;
};
struct PartyMemberList {
    int16_t value = 0;
    int count = 0;  // the records the message carries (at most 255)
    PartyMemberRecord records[kPartyRows];  // the first eight of them
};
// False when the payload does not hold the count and every record it announces.
bool ReadPartyMemberList(const uint8_t* packet, int length, PartyMemberList* out);

// Opcodes 41 and 55: kind and sub, then by kind two (id, name) pairs or one.
struct PartyNotice {
    uint16_t kind = 0, sub = 0;
    int16_t firstId = 0, secondId = 0;
    char firstName[kPartyNameSize] = {};
    char secondName[kPartyNameSize] = {};
};
// Opcode 41 needs the pair fields of kinds 1 and 2; 55 those of kinds 1, 2 and 4.
bool ReadPartyNotice(const uint8_t* packet, int length, bool change, PartyNotice* out);

struct PartyRequestNotice {  // opcode 49
    uint16_t type = 0, kind = 0, characterId = 0, direction = 0;
    char name[kPartyNameSize] = {};
};
bool ReadPartyRequestNotice(const uint8_t* packet, int length, PartyRequestNotice* out);

struct PartyJoinResult {  // opcode 53
    uint16_t result = 0, characterId = 0;
    char name[kPartyNameSize] = {};
};
bool ReadPartyJoinResult(const uint8_t* packet, int length, PartyJoinResult* out);

// Opcode 51's character id, 43's (first word, kind) and 6434's signed result byte.
bool ReadInviteCancelled(const uint8_t* packet, int length, uint16_t* characterId);
bool ReadPartyKindResult(const uint8_t* packet, int length, uint16_t* first, uint16_t* kind);
bool ReadSharingRuleAnswer(const uint8_t* packet, int length, int8_t* result);

// The offer of an item to share out (opcode 5701, the 208-byte record).
struct LootOffer {
    uint8_t bytes[kLootRecordSize] = {};
    int32_t Mode() const;
    int32_t State() const;
    uint64_t ItemId() const;
    int32_t Serial() const;
    int32_t Count() const;
};
bool ReadLootOffer(const uint8_t* packet, int length, LootOffer* out);

// Opcode 100's records: each pet record's id (40000..49999) goes to pet; each player record
// whose job byte is 6, 7 or 8 gets it raised by 5 in the packet itself (when the packet's id
// word is below 40000). Records are walked only while they lie within the length.
void WalkCharacterRecords(uint8_t* packet, int length, void (*pet)(void* context, int32_t id),
                          void* context);

// The request bytes (header and payload) into out; each returns the number of bytes to send.
int BuildInviteById(uint8_t* out, uint16_t kind, uint16_t target, int sent);
int BuildInviteByName(uint8_t* out, uint16_t kind, const char* name);
int BuildInviteCancel(uint8_t* out, uint16_t counterpart);
int BuildInviteAnswer(uint8_t* out, uint16_t answer, uint16_t inviter);
int BuildPartyLeave(uint8_t* out);
// names: the 14-byte name fields of the rows that hold the member (count of them).
int BuildMemberCommand(uint8_t* out, uint16_t command, uint16_t member,
                       const char (*names)[kPartyNameSize], int count);
int BuildPartyKindRequest(uint8_t* out, uint16_t kind);
int BuildSharingRuleRequest(uint8_t* out, uint16_t rule);
// The answer to an offer: the record with its state replaced and bytes 192..206 the name.
int BuildLootAnswer(uint8_t* out, const LootOffer& offer, int32_t answer, const char* name);
constexpr int kPartyRequestMax = 6 + 4 + kPartyNameField * kPartyRows;
constexpr int kLootAnswerSent = 6 + kLootRecordSize;
