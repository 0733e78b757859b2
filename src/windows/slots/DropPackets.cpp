/*
 * Turns the drop requests into fixed-size byte arrays ready for sending. WithHeader supplies a
 * zeroed buffer with its six header bytes, and each Bytes method then writes its fields at fixed
 * offsets, so positions not written go out as zero. Some requests also fill the first two header
 * bytes from headerId. The methods are const and share no state, so a packet can be built
 * repeatedly from one body.
 */
#include "windows/slots/DropPackets.h"

#include "net/PacketFields.h"

namespace {

using namespace packet_fields;

// N is the whole packet, header included, and the length field holds the payload alone: a 16-byte
// packet stores 10.
template <size_t N>
std::array<uint8_t, N> WithHeader(uint16_t opcode) {
    std::array<uint8_t, N> b{};
    PutLE(b.data() + 2, opcode, 2);
    PutLE(b.data() + 4, N - 6, 2);
    return b;
}

}  // namespace

std::array<uint8_t, 6 + kMoveItemPayload> MoveItemPacket::Bytes() const {
    auto b = WithHeader<6 + kMoveItemPayload>(kMoveItemOpcode);
    b[6] = sourceList;
    b[7] = sourceSlot;
    b[8] = targetList;
    b[9] = targetSlot;
    PutLE(b.data() + 10, count, 4);
    return b;
}

std::array<uint8_t, 6 + kItemDealPayload> ItemDealBody::Bytes(uint16_t opcode) const {
    auto b = WithHeader<6 + kItemDealPayload>(opcode);
    // Offsets below count from the payload, after the six header bytes. Payload bytes 4 to 7 and
    // 62 to 63 stay zero.
    constexpr size_t h = 6;
    PutLE(b.data() + h + 0, action, 4);
    PutLE(b.data() + h + 8, itemId, 8);
    PutLE(b.data() + h + 16, static_cast<uint64_t>(dealCount), 8);
    PutLE(b.data() + h + 24, static_cast<uint64_t>(money), 8);
    PutLE(b.data() + h + 32, serial, 8);
    PutLE(b.data() + h + 40, itemId2, 8);
    PutLE(b.data() + h + 48, static_cast<uint64_t>(heldCount), 8);
    b[h + 56] = sourceList;
    b[h + 57] = sourceSlot;
    b[h + 58] = recByte79;
    b[h + 59] = partCode;
    b[h + 60] = requiredLevel;
    b[h + 61] = requiredSide;
    // Options take four bytes each: option 1 lies at payload offset 68, array index 74. PutLE gets
    // a bare pointer, so the payload constant has to cover the last option.
    for (int i = 0; i < kItemOptionSlots; ++i)
        PutLE(b.data() + h + 64 + 4 * static_cast<size_t>(i), static_cast<uint32_t>(options[i]), 4);
    return b;
}

std::array<uint8_t, 6 + kExchangePayload> ExchangeItemBody::Bytes() const {
    auto b = WithHeader<6 + kExchangePayload>(kExchangeOpcode);
    constexpr size_t h = 6;
    // The exchange layout differs from the deal body: payload bytes 4 to 11 stay zero and the
    // options start at 40.
    PutLE(b.data() + h + 0, action, 4);
    PutLE(b.data() + h + 12, serial, 8);
    PutLE(b.data() + h + 20, sourceSlot, 4);
    PutLE(b.data() + h + 24, itemId, 8);
    PutLE(b.data() + h + 32, static_cast<uint64_t>(count), 8);
    for (int i = 0; i < kItemOptionSlots; ++i)
        PutLE(b.data() + h + 40 + 4 * static_cast<size_t>(i), static_cast<uint32_t>(options[i]), 4);
    return b;
}

std::array<uint8_t, 6 + kUseItemRequestPayload> UseItemPacket::Bytes() const {
    auto b = WithHeader<6 + kUseItemRequestPayload>(kUseItemRequest);
    // From here on offsets count from the start of the array, not the payload. Bytes 8 to 9, 18 to
    // 21 and 26 to 29 stay zero.
    PutLE(b.data() + 0, headerId, 2);
    b[6] = list;
    b[7] = slot;
    PutLE(b.data() + 10, itemId, 8);
    PutLE(b.data() + 22, count, 4);
    PutLE(b.data() + 30, target, 4);
    return b;
}

std::array<uint8_t, 6 + kTargetUseRequestPayload> ItemTargetUsePacket::Bytes() const {
    auto b = WithHeader<6 + kTargetUseRequestPayload>(kTargetUseRequest);
    // List and slot take four bytes each here, not one as in UseItemPacket.
    PutLE(b.data() + 6, static_cast<uint32_t>(list), 4);
    PutLE(b.data() + 10, static_cast<uint32_t>(slot), 4);
    PutLE(b.data() + 14, itemId, 8);
    PutLE(b.data() + 22, target, 4);
    return b;
}

std::array<uint8_t, 6 + kNameChangeCheckPayload> NameChangeCheckPacket::Bytes() const {
    auto b = WithHeader<6 + kNameChangeCheckPayload>(kNameChangeCheckRequest);
    PutLE(b.data() + 0, headerId, 2);
    PutLE(b.data() + 10, itemId, 8);
    return b;
}

std::array<uint8_t, 6 + kDiscardItemPayload> DiscardItemPacket::Bytes() const {
    auto b = WithHeader<6 + kDiscardItemPayload>(kDiscardItemRequest);
    // The fields after the header follow each other without gaps, from byte 6 to byte 35.
    PutLE(b.data() + 0, headerId, 2);
    PutLE(b.data() + 6, serial, 8);
    PutLE(b.data() + 14, itemId, 8);
    PutLE(b.data() + 22, static_cast<uint64_t>(count), 8);
    b[30] = sourceList;
    b[31] = sourceSlot;
    b[32] = recByte79;
    b[33] = partCode;
    b[34] = requiredLevel;
    b[35] = requiredSide;
    return b;
}
