#pragma once
// The player trade's two messages: the command request 151 and its answer 152 (58 bytes), and
// the reading of the placement echo 154 (110 bytes, built as a request by the slot grid's drop).
#include <array>
#include <cstdint>

#include "windows/slots/ItemOptions.h"

constexpr uint16_t kTradeCommandOpcode = 151;
constexpr uint16_t kTradeAnswerOpcode = 152;
constexpr uint16_t kTradeItemAnswerOpcode = 154;
constexpr int kTradePacketSize = 58;
constexpr int kTradeItemPacketSize = 110;
constexpr int kTradeNameSize = 21;
constexpr int kTradeGuildSize = 16;

namespace TradeCommand {
constexpr uint32_t kInvite = 1;
constexpr uint32_t kAccept = 2;
constexpr uint32_t kDecline = 3;
constexpr uint32_t kWithdraw = 4;
constexpr uint32_t kConfirm = 5;
constexpr uint32_t kCancel = 6;
}  // namespace TradeCommand

struct TradePacket {
    uint16_t id = 0;  // the answer's acting character
    uint32_t command = 0;
    uint32_t result = 0;
    uint32_t target = 0;  // the invitation's target id; 0xFFFFFFFF when named
    char name[kTradeNameSize] = {};
    char guild[kTradeGuildSize] = {};
    int8_t job = 0;
    uint8_t grade = 0;
    int8_t side = 0;

    // The request 151 (header id 0).
    std::array<uint8_t, kTradePacketSize> Bytes() const;
    // The answer: false for a packet shorter than 58 bytes. The name and the guild stop at
    // their fields' ends (a field without its NUL is cut there); the job 6, 7 and 8 read as
    // 11, 12 and 13.
    static bool Read(const uint8_t* packet, int length, TradePacket* out);
};

// The placement echo 154.
struct TradeItemAnswer {
    uint16_t id = 0;
    uint32_t command = 0;
    uint32_t result = 0;
    uint64_t serial = 0;
    uint64_t itemId = 0;
    int64_t count = 0;
    int32_t options[kItemOptionSlots] = {};
    uint8_t timeLimit[36] = {};
    int32_t expiry = 0;

    static bool Read(const uint8_t* packet, int length, TradeItemAnswer* out);
};
