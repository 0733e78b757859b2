#pragma once
// The option codes an item instance carries and the 36-byte per-item record the server sends
// after them. Two encodings exist: the digit form (groups of decimal digits) and the split form
// (kind times 10,000,000 plus the amount), chosen per item by its record.
#include <cstddef>
#include <cstdint>

struct ItemOption {
    int32_t kind = 0;
    int32_t sub = 0;
    int32_t amount = 0;  // 0: the slot is empty
    uint16_t groupG = 0;
    uint16_t groupX = 0;
    uint16_t groupY = 0;
};

constexpr int kItemOptionSlots = 5;
constexpr size_t kItemExtraInfoSize = 36;

// The per-item record, little-endian as the server's item entries carry it.
struct ItemExtraInfo {
    uint16_t windowValue0 = 0;
    uint8_t windowValue2 = 0;
    uint16_t expansionIds[5] = {};
    int32_t startTime = 0;  // server clock, seconds since 1970
    int32_t endTime = 0;
    int16_t durability = 0;
    int16_t useValue = 0;
    uint8_t windowValue28 = 0;
    int32_t prefixKind = 0;

    // Read field by field from 36 bytes (fewer give a record of zeros for the rest).
    static ItemExtraInfo FromBytes(const uint8_t* bytes, size_t size);
    void ToBytes(uint8_t (&out)[kItemExtraInfoSize]) const;
    // Every field back to zero (a block of market entries starts so).
    void Clear() { *this = ItemExtraInfo{}; }
    // The same on the 36 bytes as sent: the fields' widths are zeroed, the bytes between them
    // (3, 14-15, 29-31) keep their value.
    static void ClearBytes(uint8_t (&bytes)[kItemExtraInfoSize]);
};

// The split form: code 0 clears kind, sub and amount; the groups stay.
void DecodeItemOption(ItemOption& out, int64_t code);
// The digit form: code 0 clears kind and the groups; sub and amount stay.
void DecodeItemOptionDigits(ItemOption& out, int32_t code);
// The split-form code of an option.
int64_t EncodeItemOption(const ItemOption& option);
// The digit-form code of an option (gives a digit-form code back unchanged).
int32_t EncodeOptionRecord(const ItemOption& option);
