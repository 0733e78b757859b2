/*
 * Turns skill, item and initiation requests into bytes and reads the server's answers back into
 * structs. Requests go through Writer, which fills a zeroed buffer of fixed size at absolute
 * offsets. The readers check the pointer and the length before touching a field and return nullopt
 * when the packet is too short. Offsets count from the start of the packet, including its six
 * header bytes of id, opcode and size word.
 */
#include "windows/skills/SkillPackets.h"

#include "net/PacketFields.h"

#include <cstring>

namespace skill_packets {

namespace {

using namespace packet_fields;

// The size word counts the bytes after the six byte header, so callers must pass total - 6: 316
// for 322, 8 for 14. Bytes that no Put reaches stay 0.
class Writer {
public:
    Writer(uint16_t id, uint16_t opcode, uint16_t sizeWord, size_t total) : b_(total, 0) {
        Put(0, id, 2);
        Put(2, opcode, 2);
        Put(4, sizeWord, 2);
    }
    // Writes the low n bytes of v, lowest first: 0x1234 with n = 2 becomes 34 12. Bytes past the
    // end are dropped and the buffer never grows.
    Writer& Put(size_t at, uint64_t v, int n) {
        for (int i = 0; i < n && at + static_cast<size_t>(i) < b_.size(); ++i)
            b_[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
        return *this;
    }
    // Moves the buffer out, so this has to be the last call on a Writer.
    Bytes Take() { return std::move(b_); }

private:
    Bytes b_;
};

// Records of 16 bytes from `at`, as many as the count names and the packet holds, at most four.
ComboRecords Records(const uint8_t* p, int length, int countAt) {
    // `count` keeps the number as sent, while `records` says how many were really read. A count of
    // 9 at offset 8 in a 44 byte packet leaves (44 - 12) / 16 = 2 records, hence eight ids. The
    // caller must have checked that the count field itself is inside the packet.
    ComboRecords out;
    out.count = static_cast<int32_t>(U32(p, countAt));
    const int first = countAt + 4;
    int n = out.count < 0 ? 0 : (out.count > kComboRecords ? kComboRecords : out.count);
    const int fit = (length - first) / 16;
    if (n > fit)
        n = fit < 0 ? 0 : fit;
    out.records = n;
    for (int i = 0; i < 4 * n; ++i)
        out.ids[i] = U32(p, first + 4 * i);
    return out;
}

}  // namespace

// Neither this nor Opcode gets a length, so the caller must hold at least four bytes.
uint16_t HeaderId(const uint8_t* p) { return U16(p, 0); }
uint16_t Opcode(const uint8_t* p) { return U16(p, 2); }

Bytes LearnRequest(uint16_t ownId, uint32_t technique, int32_t skillPoints) {
    Writer w(ownId, kLearnRequest, 316, 322);
    // The points fill the last four bytes of the packet; 10 to 317 stay zero.
    w.Put(6, technique, 4).Put(318, static_cast<uint32_t>(skillPoints), 4);
    return w.Take();
}

Bytes RestoreRequest(uint16_t senderId, uint16_t itemSlot, uint16_t techniqueSlot,
                     uint32_t technique) {
    Writer w(senderId, kRestoreRequest, 8, 14);
    w.Put(6, itemSlot, 2).Put(8, techniqueSlot, 2).Put(10, technique, 4);
    return w.Take();
}

Bytes RaiseRequest(uint16_t ownId, uint32_t technique) {
    Writer w(ownId, kRaiseRequest, 89, 95);
    w.Put(6, technique, 4);
    return w.Take();
}

Bytes ComboRequest(const uint32_t (&buffer)[kComboTableSize], int count) {
    if (count < 0)
        count = 0;
    if (count > kComboRecords)
        count = kComboRecords;
    // The packet grows with the count: two records give 42 bytes, a size word of 36 and eight ids
    // from offset 10.
    const size_t total = 10 + 16 * static_cast<size_t>(count);
    Writer w(0, kComboRequest, static_cast<uint16_t>(16 * count + 4), total);
    w.Put(6, static_cast<uint32_t>(count), 4);
    for (int i = 0; i < 4 * count; ++i)
        w.Put(10 + 4 * static_cast<size_t>(i), buffer[i], 4);
    return w.Take();
}

Bytes SongRequest(const uint32_t (&notes)[6]) {
    Writer w(0, kSongRequest, 24, 30);
    for (int i = 0; i < 6; ++i)
        w.Put(6 + 4 * static_cast<size_t>(i), notes[i], 4);
    return w.Take();
}

Bytes ItemUseRequest(uint8_t bagKind, uint8_t slot, uint64_t itemId, uint32_t count) {
    Writer w(0, kItemUse, 28, 34);
    // The fields are not contiguous: bytes 8 and 9, 18 to 21 and 26 to 33 stay zero.
    w.Put(6, bagKind, 1).Put(7, slot, 1).Put(10, itemId, 8).Put(22, count, 4);
    return w.Take();
}

Bytes InitiationRequest(uint32_t command, int32_t targetId, const char* targetName,
                        uint32_t itemSlot) {
    Writer w(0, kInitiationRequest, 48, 54);
    w.Put(6, command, 4).Put(14, static_cast<uint32_t>(targetId), 4).Put(42, itemSlot, 4);
    Bytes b = w.Take();
    // A name takes at most 20 bytes, 18 to 37. A shorter one is padded by the zeroed buffer, a
    // longer one is cut, and a null name leaves the field zero.
    if (targetName)
        for (size_t i = 0; i < 20 && targetName[i]; ++i)
            b[18 + i] = static_cast<uint8_t>(targetName[i]);
    return b;
}

std::optional<LearnResult> ReadLearnResult(const uint8_t* p, int length) {
    if (!p || length < kLearnResultSize)
        return std::nullopt;
    return LearnResult{U16(p, 0), p[10], U32(p, 318)};
}

std::optional<RestoreResult> ReadRestoreResult(const uint8_t* p, int length) {
    if (!p || length < kRestoreResultSize)
        return std::nullopt;
    RestoreResult r{};
    r.result = U16(p, 6);
    // The remaining fields are read for result 1 alone and need the longer packet. Another result
    // returns with `done` false and the fields zero.
    if (r.result == 1) {
        if (length < kRestoreDoneSize)
            return std::nullopt;
        r.done = true;
        r.itemSlot = U16(p, 8);
        r.serial = U64(p, 10);
        r.itemId = U64(p, 18);
        r.count = static_cast<int16_t>(U16(p, 26));
        r.techniqueSlot = U16(p, 28);
        r.technique = U32(p, 30);
        r.skillPoints = U32(p, 34);
    }
    return r;
}

std::optional<RaiseResult> ReadRaiseResult(const uint8_t* p, int length) {
    if (!p || length < kRaiseResultSize)
        return std::nullopt;
    return RaiseResult{U16(p, 0), U32(p, 82), U32(p, 90), p[94]};
}

std::optional<ComboResult> ReadComboResult(const uint8_t* p, int length) {
    if (!p || length < kComboResultSize)
        return std::nullopt;
    ComboResult r{};
    r.result = U16(p, 6);
    if (r.result == 1) {
        // The count sits at 8 to 11 and must be present before Records reads it; records cut off
        // behind it just lower the number read.
        if (length < 12)
            return std::nullopt;
        r.combos = Records(p, length, 8);
    }
    return r;
}

std::optional<ComboRecords> ReadComboInfo(const uint8_t* p, int length) {
    if (!p || length < kComboInfoSize)
        return std::nullopt;
    return Records(p, length, 6);
}

std::optional<uint32_t> ReadSongResult(const uint8_t* p, int length) {
    if (!p || length < kSongResultSize)
        return std::nullopt;
    return U32(p, 6);
}

std::optional<ItemSlotResult> ReadItemSlotResult(const uint8_t* p, int length) {
    if (!p || length < kItemSlotResultSize)
        return std::nullopt;
    ItemSlotResult r{};
    r.first = p[6];
    r.second = p[7];
    // The item part is optional. A shorter packet is still valid, and `hasItem` tells the caller
    // whether the item fields mean anything.
    r.hasItem = length >= kItemSlotItemSize;
    if (r.hasItem) {
        r.itemId = U32(p, 8);
        r.count = U32(p, 12);
        r.serial = U32(p, 16);
        r.slot = static_cast<int16_t>(U16(p, 24));
    }
    return r;
}

std::optional<InitiationAnswer> ReadInitiationAnswer(const uint8_t* p, int length) {
    if (!p || length < kInitiationAnswerSize)
        return std::nullopt;
    InitiationAnswer a{};
    a.command = U32(p, 6);
    a.result = static_cast<int32_t>(U32(p, 10));
    a.partnerId = U32(p, 14);
    // The name field runs from 18 up to the time field at 46.
    std::memcpy(a.partnerName, p + 18, 28);
    // A name that fills all 28 bytes brings no terminator of its own.
    a.partnerName[28] = '\0';
    a.time = U32(p, 46);
    return a;
}

std::optional<Offer> ReadOffer(const uint8_t* p, int length) {
    if (!p || length < kOfferSize)
        return std::nullopt;
    Offer o{};
    o.senderId = U16(p, 0);
    o.kind = U32(p, 6);
    o.result = static_cast<int32_t>(U32(p, 10));
    o.serial = U64(p, 18);
    o.itemId = U64(p, 30);
    o.amount = U64(p, 38);
    // These two point into the packet and are not copies, so they are valid only as long as the
    // caller's buffer.
    o.options = p + 46;
    o.timeLimit = p + 66;
    o.expiry = U32(p, 102);
    return o;
}

}  // namespace skill_packets
