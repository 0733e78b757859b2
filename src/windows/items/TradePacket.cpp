/*
 * Writes a trade command as a fixed 58-byte request and reads the two kinds of answer by fixed
 * offsets. The request and the command answer share one layout, so an offset moved in Bytes must
 * move in Read too. Both readers fill a local record and copy it out last, so a refused packet
 * leaves the caller's record as it was.
 */
#include "windows/items/TradePacket.h"

#include "net/PacketFields.h"

#include <cstring>


namespace {

// A text field copied so that it always ends inside its own bytes.
void ReadField(char* out, const uint8_t* at, int size) {
    std::memcpy(out, at, static_cast<size_t>(size));
    out[size - 1] = 0;
}

}  // namespace

std::array<uint8_t, kTradePacketSize> TradePacket::Bytes() const {
    std::array<uint8_t, kTradePacketSize> b{};
    PutU16(b.data() + 2, kTradeCommandOpcode);
    // The length field leaves out the 6 header bytes: 58 - 6 = 52.
    PutU16(b.data() + 4, kTradePacketSize - 6);
    PutU32(b.data() + 6, command);
    PutU32(b.data() + 10, result);
    PutU32(b.data() + 14, target);
    // At most 20 bytes are copied into the zeroed buffer, so the field's last byte stays NUL.
    std::memcpy(b.data() + 18, name, strnlen(name, kTradeNameSize - 1));
    std::memcpy(b.data() + 39, guild, strnlen(guild, kTradeGuildSize - 1));
    b[55] = static_cast<uint8_t>(job);
    b[56] = grade;
    b[57] = static_cast<uint8_t>(side);
    return b;
}

bool TradePacket::Read(const uint8_t* p, int length, TradePacket* out) {
    if (!p || length < kTradePacketSize)
        return false;
    using namespace packet_fields;
    TradePacket t;
    t.id = U16(p, 0);
    t.command = U32(p, 6);
    t.result = U32(p, 10);
    t.target = U32(p, 14);
    ReadField(t.name, p + 18, kTradeNameSize);
    ReadField(t.guild, p + 39, kTradeGuildSize);
    t.job = static_cast<int8_t>(p[55]);
    if (t.job >= 6 && t.job <= 8)
        t.job = static_cast<int8_t>(t.job + 5);
    t.grade = p[56];
    t.side = static_cast<int8_t>(p[57]);
    *out = t;
    return true;
}

bool TradeItemAnswer::Read(const uint8_t* p, int length, TradeItemAnswer* out) {
    if (!p || length < kTradeItemPacketSize)
        return false;
    using namespace packet_fields;
    TradeItemAnswer a;
    a.id = U16(p, 0);
    a.command = U32(p, 6);
    a.result = U32(p, 10);
    a.serial = U64(p, 18);
    a.itemId = U64(p, 30);
    a.count = S64(p, 38);
    // The options run from 46 up to the time limit at 66, which leaves room for five of 4 bytes
    // each.
    for (int i = 0; i < kItemOptionSlots; ++i)
        a.options[i] = S32(p, 46 + 4 * i);
    std::memcpy(a.timeLimit, p + 66, sizeof a.timeLimit);
    a.expiry = S32(p, 102);
    *out = a;
    return true;
}
