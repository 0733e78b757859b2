#include "windows/slots/DropPackets.h"

namespace {

template <size_t N>
void Put(std::array<uint8_t, N>& b, size_t at, uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
        b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}

template <size_t N>
std::array<uint8_t, N> WithHeader(uint16_t opcode) {
    std::array<uint8_t, N> b{};
    Put(b, 2, opcode, 2);
    Put(b, 4, N - 6, 2);
    return b;
}

}  // namespace

std::array<uint8_t, 6 + kMoveItemPayload> MoveItemPacket::Bytes() const {
    auto b = WithHeader<6 + kMoveItemPayload>(kMoveItemOpcode);
    b[6] = sourceList;
    b[7] = sourceSlot;
    b[8] = targetList;
    b[9] = targetSlot;
    Put(b, 10, count, 4);
    return b;
}

std::array<uint8_t, 6 + kItemDealPayload> ItemDealBody::Bytes(uint16_t opcode) const {
    auto b = WithHeader<6 + kItemDealPayload>(opcode);
    constexpr size_t h = 6;
    Put(b, h + 0, action, 4);
    Put(b, h + 8, itemId, 8);
    Put(b, h + 16, static_cast<uint64_t>(dealCount), 8);
    Put(b, h + 24, static_cast<uint64_t>(money), 8);
    Put(b, h + 32, serial, 8);
    Put(b, h + 40, itemId2, 8);
    Put(b, h + 48, static_cast<uint64_t>(heldCount), 8);
    b[h + 56] = sourceList;
    b[h + 57] = sourceSlot;
    b[h + 58] = recByte79;
    b[h + 59] = partCode;
    b[h + 60] = requiredLevel;
    b[h + 61] = requiredSide;
    for (int i = 0; i < kItemOptionSlots; ++i)
        Put(b, h + 64 + 4 * static_cast<size_t>(i), static_cast<uint32_t>(options[i]), 4);
    return b;
}

std::array<uint8_t, 6 + kExchangePayload> ExchangeItemBody::Bytes() const {
    auto b = WithHeader<6 + kExchangePayload>(kExchangeOpcode);
    constexpr size_t h = 6;
    Put(b, h + 0, action, 4);
    Put(b, h + 12, serial, 8);
    Put(b, h + 20, sourceSlot, 4);
    Put(b, h + 24, itemId, 8);
    Put(b, h + 32, static_cast<uint64_t>(count), 8);
    for (int i = 0; i < kItemOptionSlots; ++i)
        Put(b, h + 40 + 4 * static_cast<size_t>(i), static_cast<uint32_t>(options[i]), 4);
    return b;
}

std::array<uint8_t, 6 + kUseItemRequestPayload> UseItemPacket::Bytes() const {
    auto b = WithHeader<6 + kUseItemRequestPayload>(kUseItemRequest);
    Put(b, 0, headerId, 2);
    b[6] = list;
    b[7] = slot;
    Put(b, 10, itemId, 8);
    Put(b, 22, count, 4);
    Put(b, 30, target, 4);
    return b;
}

std::array<uint8_t, 6 + kTargetUseRequestPayload> ItemTargetUsePacket::Bytes() const {
    auto b = WithHeader<6 + kTargetUseRequestPayload>(kTargetUseRequest);
    Put(b, 6, static_cast<uint32_t>(list), 4);
    Put(b, 10, static_cast<uint32_t>(slot), 4);
    Put(b, 14, itemId, 8);
    Put(b, 22, target, 4);
    return b;
}

std::array<uint8_t, 6 + kNameChangeCheckPayload> NameChangeCheckPacket::Bytes() const {
    auto b = WithHeader<6 + kNameChangeCheckPayload>(kNameChangeCheckRequest);
    Put(b, 0, headerId, 2);
    Put(b, 10, itemId, 8);
    return b;
}

std::array<uint8_t, 6 + kDiscardItemPayload> DiscardItemPacket::Bytes() const {
    auto b = WithHeader<6 + kDiscardItemPayload>(kDiscardItemRequest);
    Put(b, 0, headerId, 2);
    Put(b, 6, serial, 8);
    Put(b, 14, itemId, 8);
    Put(b, 22, static_cast<uint64_t>(count), 8);
    b[30] = sourceList;
    b[31] = sourceSlot;
    b[32] = recByte79;
    b[33] = partCode;
    b[34] = requiredLevel;
    b[35] = requiredSide;
    return b;
}
