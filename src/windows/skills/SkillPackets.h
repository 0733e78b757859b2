#pragma once
// The skill windows' requests and the server's answers to them. Every answer has a smallest
// length below which it is dropped whole, so a short or cut packet changes nothing; counts and
// indexes that come from the server are bounded by the readers or by their callers.
#include <cstdint>
#include <optional>
#include <vector>

namespace skill_packets {

using Bytes = std::vector<uint8_t>;

constexpr uint16_t kLearnRequest = 69, kLearnResult = 70;
constexpr uint16_t kRestoreRequest = 4099, kRestoreResult = 4100;
constexpr uint16_t kRaiseRequest = 6150, kRaiseResult = 6151;
constexpr uint16_t kComboRequest = 194, kComboResult = 195, kComboInfo = 198;
constexpr uint16_t kSideChange = 134;
constexpr uint16_t kSongRequest = 321, kSongResult = 322;
constexpr uint16_t kItemSlotResult = 217;
constexpr uint16_t kItemUse = 58;
constexpr uint16_t kInitiationRequest = 5662, kInitiationAnswer = 5663, kOffer = 154;

// The smallest answers read.
constexpr int kLearnResultSize = 322;
constexpr int kRestoreResultSize = 8, kRestoreDoneSize = 38;
constexpr int kRaiseResultSize = 95;
constexpr int kComboResultSize = 8, kComboInfoSize = 10;
constexpr int kSideChangeSize = 10;
constexpr int kSongResultSize = 10;
constexpr int kItemSlotResultSize = 8, kItemSlotItemSize = 26;
constexpr int kInitiationAnswerSize = 50;
constexpr int kOfferSize = 106;

constexpr int kComboTableSize = 16;
constexpr int kComboRecords = 4;

// Requests (header included).
Bytes LearnRequest(uint16_t ownId, uint32_t technique, int32_t skillPoints);
Bytes RestoreRequest(uint16_t senderId, uint16_t itemSlot, uint16_t techniqueSlot,
                     uint32_t technique);
Bytes RaiseRequest(uint16_t ownId, uint32_t technique);
// The first count records of the buffer (count 0..4).
Bytes ComboRequest(const uint32_t (&buffer)[kComboTableSize], int count);
Bytes SongRequest(const uint32_t (&notes)[6]);
Bytes ItemUseRequest(uint8_t bagKind, uint8_t slot, uint64_t itemId, uint32_t count);
Bytes InitiationRequest(uint32_t command, int32_t targetId, const char* targetName,
                        uint32_t itemSlot);

uint16_t HeaderId(const uint8_t* p);
uint16_t Opcode(const uint8_t* p);

struct LearnResult {
    uint16_t characterId;
    uint8_t result;
    uint32_t skillPoints;
};
std::optional<LearnResult> ReadLearnResult(const uint8_t* p, int length);

struct RestoreResult {
    uint16_t result;
    bool done;  // result 1 with its whole body
    uint16_t itemSlot;
    uint64_t serial, itemId;
    int16_t count;
    uint16_t techniqueSlot;
    uint32_t technique;
    uint32_t skillPoints;
};
std::optional<RestoreResult> ReadRestoreResult(const uint8_t* p, int length);

struct RaiseResult {
    uint16_t characterId;
    uint32_t valueA, valueB;
    uint8_t result;
};
std::optional<RaiseResult> ReadRaiseResult(const uint8_t* p, int length);

// The combo records of 195 (result 1) and 198: at most four, only those inside the packet.
struct ComboRecords {
    int32_t count = 0;  // as sent
    int records = 0;    // records read (0..4)
    uint32_t ids[kComboTableSize] = {};
};
struct ComboResult {
    uint16_t result;
    ComboRecords combos;
};
std::optional<ComboResult> ReadComboResult(const uint8_t* p, int length);
std::optional<ComboRecords> ReadComboInfo(const uint8_t* p, int length);

std::optional<uint32_t> ReadSongResult(const uint8_t* p, int length);

struct ItemSlotResult {
    uint8_t first, second;
    bool hasItem;
    uint32_t itemId, count, serial;
    int16_t slot;
};
std::optional<ItemSlotResult> ReadItemSlotResult(const uint8_t* p, int length);

struct InitiationAnswer {
    uint32_t command;
    int32_t result;
    uint32_t partnerId;
    char partnerName[65];
    uint32_t time;
};
std::optional<InitiationAnswer> ReadInitiationAnswer(const uint8_t* p, int length);

struct Offer {
    uint16_t senderId;
    uint32_t kind;
    int32_t result;
    uint64_t serial, itemId, amount;
    const uint8_t* options;  // 20 bytes at 46
    const uint8_t* timeLimit;  // 36 bytes at 66
    uint32_t expiry;
};
std::optional<Offer> ReadOffer(const uint8_t* p, int length);

}  // namespace skill_packets
