#pragma once
// The requests a put-down sends and the records a grid keeps while a box asks for a number or
// a confirmation: the move (opcode 26), the NPC and storage deals (146, 148), the trade offer
// (153), the notice a target grid's window gets before any rule runs, and the personal-shop
// record. Each is laid out here once; Bytes() gives header and payload as sent.
#include <array>
#include <cstdint>

#include "windows/slots/ItemOptions.h"

constexpr uint16_t kMoveItemOpcode = 26;
constexpr uint16_t kMoveItemPayload = 8;
constexpr uint16_t kNpcDealOpcode = 146;
constexpr uint16_t kStorageDealOpcode = 148;
constexpr uint16_t kItemDealPayload = 132;
constexpr uint16_t kExchangeOpcode = 153;
constexpr uint16_t kExchangePayload = 104;
// The object message the target grid's owner window gets with a DropNotice (extra: the grid).
constexpr int kMsgDropNotice = 1134;

struct MoveItemPacket {
    uint8_t sourceList = 0;
    uint8_t sourceSlot = 0;
    uint8_t targetList = 0;
    uint8_t targetSlot = 0;
    uint32_t count = 0;
    std::array<uint8_t, 6 + kMoveItemPayload> Bytes() const;
};

// The actions of the deal bodies.
namespace DealAction {
constexpr uint32_t kBuy = 1, kSell = 2;
constexpr uint32_t kDeposit8 = 3, kDeposit9 = 4, kWithdraw8 = 5, kWithdraw9 = 6;
constexpr uint32_t kPetDeposit = 7, kPetWithdraw = 8;
}  // namespace DealAction

struct ItemDealBody {
    uint32_t action = 0;
    uint64_t itemId = 0;
    int64_t dealCount = 0;
    int64_t money = 0;
    uint64_t serial = 0;
    uint64_t itemId2 = 0;
    int64_t heldCount = 0;
    uint8_t sourceList = 0;
    uint8_t sourceSlot = 0;
    uint8_t recByte79 = 0;
    uint8_t partCode = 0;
    uint8_t requiredLevel = 0;
    uint8_t requiredSide = 0;
    int32_t options[kItemOptionSlots] = {};
    // opcode 146 or 148.
    std::array<uint8_t, 6 + kItemDealPayload> Bytes(uint16_t opcode) const;
};

struct ExchangeItemBody {
    uint32_t action = 0;
    uint64_t serial = 0;
    uint32_t sourceSlot = 0;
    uint64_t itemId = 0;
    int64_t count = 0;
    int32_t options[kItemOptionSlots] = {};
    std::array<uint8_t, 6 + kExchangePayload> Bytes() const;
};

// Ten words in this order: slot kind, source list, source slot, item id low and high, the
// target grid's held kind, target list, target slot, serial low and high.
struct DropNotice {
    int32_t words[10] = {};
};

// What a put-down onto or from the personal shop keeps for its page operation and price box.
struct PendingShopRecord {
    uint64_t price = 0;
    uint64_t itemId = 0;
    uint64_t serial = 0;
    int64_t count = 0;
    int32_t sourceSlot = 0;
    int32_t options[kItemOptionSlots] = {};
};

// The item-use requests: the use (58), the targeted use of item 1000000700 (5645), the name
// change's check (12403), and the discard (14). The header id is 0 unless a rule names the own
// character (or, for the pet inventory's discard, the own pet).
constexpr uint16_t kUseItemRequest = 58, kUseItemRequestPayload = 28;
constexpr uint16_t kTargetUseRequest = 5645, kTargetUseRequestPayload = 20;
constexpr uint16_t kNameChangeCheckRequest = 12403, kNameChangeCheckPayload = 32;
constexpr uint16_t kDiscardItemRequest = 14, kDiscardItemPayload = 96;

struct UseItemPacket {
    uint16_t headerId = 0;
    uint8_t list = 0;
    uint8_t slot = 0;
    uint64_t itemId = 0;
    uint32_t count = 0;
    uint32_t target = 0;
    std::array<uint8_t, 6 + kUseItemRequestPayload> Bytes() const;
};

struct ItemTargetUsePacket {
    int32_t list = 0;
    int32_t slot = 0;
    uint64_t itemId = 0;
    uint32_t target = 0;
    std::array<uint8_t, 6 + kTargetUseRequestPayload> Bytes() const;
};

struct NameChangeCheckPacket {
    uint16_t headerId = 0;
    uint64_t itemId = 1008000126;
    std::array<uint8_t, 6 + kNameChangeCheckPayload> Bytes() const;
};

struct DiscardItemPacket {
    uint16_t headerId = 0;
    uint64_t serial = 0;
    uint64_t itemId = 0;
    int64_t count = 0;
    uint8_t sourceList = 0;
    uint8_t sourceSlot = 0;
    uint8_t recByte79 = 0;
    uint8_t partCode = 0;
    uint8_t requiredLevel = 0;
    uint8_t requiredSide = 0;
    std::array<uint8_t, 6 + kDiscardItemPayload> Bytes() const;
};

// The requests a grid prepares for its boxes; each stays until the next preparation.
struct DropPendingRequests {
    MoveItemPacket move;
    ItemDealBody sale, purchase, deposit, withdrawal;
    ExchangeItemBody trade;
    PendingShopRecord shop;
    DiscardItemPacket discard;
    int32_t rememberedSlot = -1;
};
