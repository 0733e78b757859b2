/*
 * Turns an item-use record into its byte block and a received block back into a record. Write and
 * Read go through the fields in the same order: flags, item id, slot, the flagged lists each
 * behind its count, and the result last; a change to one needs the same change in the other. The
 * two helper classes hold the byte order and the bounds, and BuildItemUsePacket calls Write and
 * sets the header in front of the block.
 */
#include "windows/items/ItemUseArgs.h"

#include <algorithm>
#include <cstring>

namespace {

// Little-endian appends into the block's buffer; the largest block fits the buffer, so no
// append passes its end.
class BlockWriter {
public:
    explicit BlockWriter(ItemUseArgs& a) : a_(a) {}
    // Lowest byte first: Put(0x1234, 2) stores 34 and then 12.
    void Put(uint64_t v, int n) {
        for (int i = 0; i < n && a_.cursor < kItemUseBufferSize; ++i)
            a_.buffer[a_.cursor++] = static_cast<uint8_t>(v >> (8 * i));
    }
    void Bytes(const char* p, int n) {
        n = std::min(n, kItemUseBufferSize - a_.cursor);
        std::memcpy(a_.buffer + a_.cursor, p, static_cast<size_t>(n));
        a_.cursor = static_cast<int16_t>(a_.cursor + n);
    }

private:
    ItemUseArgs& a_;
};

// Reads that check the length before every field.
class BlockReader {
public:
    BlockReader(const uint8_t* p, int length) : p_(p), length_(length) {}
    // On failure neither v nor the position changes. Each byte is widened to 64 bits before its
    // shift, since an int could not take the shifts of an eight-byte value.
    bool Get(uint64_t& v, int n) {
        if (at_ + n > length_)
            return false;
        v = 0;
        for (int i = 0; i < n; ++i)
            v |= uint64_t{p_[at_ + i]} << (8 * i);
        at_ += n;
        return true;
    }
    // The sign is kept: 0xFFFF reads back as -1, the value of an unset slot.
    bool Get16(int16_t& v) {
        uint64_t u = 0;
        if (!Get(u, 2))
            return false;
        v = static_cast<int16_t>(u);
        return true;
    }
    // A negative n is refused because memcpy would take it as a huge size. No terminator is added.
    bool Bytes(char* out, int n) {
        if (n < 0 || at_ + n > length_)
            return false;
        std::memcpy(out, p_ + at_, static_cast<size_t>(n));
        at_ += n;
        return true;
    }
    int At() const { return at_; }

private:
    const uint8_t* p_;
    int length_;
    int at_ = 0;
};

int16_t Clamp16(int v, int hi) {
    return static_cast<int16_t>(std::clamp(v, 0, hi));
}

}  // namespace

// Slot -1 stands for no slot and zero flags for no lists. The buffer and cursor are left alone, as
// Write resets both.
void ItemUseArgs::Clear() {
    flags = 0;
    itemId = 0;
    slot = -1;
    slotCount = itemIdCount = valueCount = textCount = 0;
    std::memset(slots, 0, sizeof slots);
    std::memset(itemIds, 0, sizeof itemIds);
    std::memset(values, 0, sizeof values);
    for (ItemUseText& t : texts)
        t = ItemUseText{};
}

// The pointer returned is the record's own buffer, so its content lasts until the next Write. A
// block without lists is 2 + 8 + 2 + 2 = 14 bytes; full lists add 8, 26, 14 and 408, which makes
// 470.
const uint8_t* ItemUseArgs::Write() {
    std::memset(buffer, 0, sizeof buffer);
    cursor = 0;
    BlockWriter w(*this);
    w.Put(flags, 2);
    w.Put(static_cast<uint64_t>(itemId), 8);
    w.Put(static_cast<uint16_t>(slot), 2);
    if (flags & ItemUseFlag::kSlots) {
        w.Put(static_cast<uint16_t>(slotCount), 2);
        for (int i = 0; i < slotCount && i < kItemUseSlots; ++i)
            w.Put(static_cast<uint16_t>(slots[i]), 2);
    }
    if (flags & ItemUseFlag::kItemIds) {
        w.Put(static_cast<uint16_t>(itemIdCount), 2);
        for (int i = 0; i < itemIdCount && i < kItemUseIds; ++i)
            w.Put(static_cast<uint64_t>(itemIds[i]), 8);
    }
    if (flags & ItemUseFlag::kValues) {
        w.Put(static_cast<uint16_t>(valueCount), 2);
        for (int i = 0; i < valueCount && i < kItemUseValues; ++i)
            w.Put(static_cast<uint32_t>(values[i]), 4);
    }
    if (flags & ItemUseFlag::kTexts) {
        w.Put(static_cast<uint16_t>(textCount), 2);
        for (int i = 0; i < textCount && i < kItemUseTexts; ++i) {
            ItemUseText& t = texts[i];
            // Clamped in the record itself, so that the length written matches the bytes that
            // follow it; 300 becomes 201.
            t.length = Clamp16(t.length, kItemUseTextMax);
            w.Put(static_cast<uint16_t>(t.length), 2);
            w.Bytes(t.text, t.length);
        }
    }
    w.Put(static_cast<uint16_t>(result), 2);
    return buffer;
}

// Lists whose flag is missing keep what the record held before, so call Clear first when reusing
// one.
bool ItemUseArgs::Read(const uint8_t* source, int length) {
    if (!source || length < 0)
        return false;
    BlockReader r(source, length);
    uint64_t u = 0;
    if (!r.Get(u, 2))
        return false;
    flags = static_cast<uint16_t>(u);
    if (!r.Get(u, 8))
        return false;
    itemId = static_cast<int64_t>(u);
    if (!r.Get16(slot))
        return false;
    // A count above the list's capacity would leave its further entries unread; the block is
    // then not what its sender meant, so the read ends there.
    if (flags & ItemUseFlag::kSlots) {
        if (!r.Get16(slotCount) || slotCount > kItemUseSlots)
            return false;
        for (int i = 0; i < slotCount; ++i)
            if (!r.Get16(slots[i]))
                return false;
    }
    if (flags & ItemUseFlag::kItemIds) {
        if (!r.Get16(itemIdCount) || itemIdCount > kItemUseIds)
            return false;
        for (int i = 0; i < itemIdCount; ++i) {
            if (!r.Get(u, 8))
                return false;
            itemIds[i] = static_cast<int64_t>(u);
        }
    }
    if (flags & ItemUseFlag::kValues) {
        if (!r.Get16(valueCount) || valueCount > kItemUseValues)
            return false;
        for (int i = 0; i < valueCount; ++i) {
            if (!r.Get(u, 4))
                return false;
            values[i] = static_cast<int32_t>(u);
        }
    }
    if (flags & ItemUseFlag::kTexts) {
        if (!r.Get16(textCount) || textCount > kItemUseTexts)
            return false;
        for (int i = 0; i < textCount; ++i) {
            ItemUseText& t = texts[i];
            if (!r.Get16(t.length) || t.length < 0 || t.length > kItemUseTextMax)
                return false;
            // The buffer is one byte longer than the longest text, so zeroing it leaves a
            // terminator even after 201 characters.
            std::memset(t.text, 0, sizeof t.text);
            if (!r.Bytes(t.text, t.length))
                return false;
        }
    }
    if (!r.Get16(result))
        return false;
    return r.At() == length;
}

int BuildItemUsePacket(ItemUseArgs& args, uint16_t headerId, uint8_t* out) {
    const uint8_t* block = args.Write();
    // Holds the block's length only after Write has run.
    const int n = args.cursor;
    // Each field goes low byte first: a length of 470 is sent as D6 01.
    const uint8_t header[6] = {static_cast<uint8_t>(headerId), static_cast<uint8_t>(headerId >> 8),
                               static_cast<uint8_t>(kItemUseOpcode),
                               static_cast<uint8_t>(kItemUseOpcode >> 8),
                               static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
    std::memcpy(out, header, sizeof header);
    std::memcpy(out + 6, block, static_cast<size_t>(n));
    return 6 + n;
}
