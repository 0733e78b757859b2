#pragma once
// The parcel post's records and messages: the 332-byte parcel record the window keeps 100 of,
// the 88-byte item block, the list answer 8481 with its 356-byte records, and the four
// requests 8480, 8482, 8486 and 8488.
#include <array>
#include <cstdint>
#include <vector>

constexpr int kParcelTableSize = 100;
constexpr int kParcelRecordSize = 332;
constexpr int kParcelWireRecordSize = 356;
constexpr int kParcelItemBlockSize = 88;
constexpr int kParcelSenderSize = 15;
constexpr int kParcelMessageSize = 210;
constexpr int kParcelSendMessageSize = 212;
constexpr int kParcelMessageLimit = 200;
constexpr int kParcelListHeader = 17;
// The fee a sent parcel costs its sender.
constexpr int64_t ParcelFee = 50000;
constexpr int kParcelNoIndex = kParcelTableSize;

namespace parcel_opcode {
constexpr uint16_t kListRequest = 0x2120;
constexpr uint16_t kListResult = 0x2121;
constexpr uint16_t kSendRequest = 0x2122;
constexpr uint16_t kSendResult = 0x2123;
constexpr uint16_t kReceiveRequest = 0x2126;
constexpr uint16_t kReceiveResult = 0x2127;
constexpr uint16_t kReturnRequest = 0x2128;
constexpr uint16_t kReturnResult = 0x2129;
constexpr uint16_t kBoxNotice = 0x212F;
}  // namespace parcel_opcode

namespace ParcelKind {
constexpr uint8_t kToReceive = 3;
constexpr uint8_t kSentBack = 4;
constexpr uint8_t kPayment = 5;
}  // namespace ParcelKind

// The item of a parcel as the server and the send request carry it.
struct ParcelItemBlock {
    uint8_t bytes[kParcelItemBlockSize] = {};

    uint64_t Serial() const;
    uint64_t ItemId() const;
    uint16_t Count() const;
    int32_t Option(int i) const;
    const uint8_t* TimeLimit() const { return bytes + 40; }
    int32_t Expiry() const;
    void Set(uint64_t serial, uint64_t itemId, uint16_t count, const int32_t (&options)[5],
             const uint8_t (&timeLimit)[36]);
};

struct ParcelRecord {
    uint32_t id = 0;  // 0: a free record
    uint8_t kind = 0;
    uint8_t date[5] = {};  // year within the century, month, day, hour, minute
    char sender[kParcelSenderSize] = {};
    char message[kParcelMessageSize] = {};
    ParcelItemBlock item;
    int64_t money = 0;
};

struct ParcelWireRecord {
    uint8_t kind = 0;
    uint32_t id = 0;
    char sender[32] = {};  // always NUL-terminated within the field
    char message[212] = {};
    ParcelItemBlock item;
    int64_t money = 0;
    uint8_t date[5] = {};

    static ParcelWireRecord Read(const uint8_t* at);  // 356 bytes at `at`
};

struct ParcelListResult {
    int16_t counters[3] = {};
    uint8_t result = 0;
    uint16_t total = 0;
    uint16_t announced = 0;                 // n as the header gives it
    std::vector<ParcelWireRecord> records;  // those the payload holds, at most 100

    // False for a packet shorter than the 17 bytes before the records.
    static bool Read(const uint8_t* packet, int length, ParcelListResult* out);
};

// The requests (header id 0, zeros in every field not named).
std::array<uint8_t, 7> ParcelListRequestBytes();
std::array<uint8_t, 350> ParcelSendRequestBytes(const char* ownName, const char* recipient,
                                                const char* message, const ParcelItemBlock& item,
                                                int64_t money);
std::array<uint8_t, 11> ParcelReceiveRequestBytes(uint32_t id, uint8_t kind);
std::array<uint8_t, 10> ParcelReturnRequestBytes(uint32_t id);
