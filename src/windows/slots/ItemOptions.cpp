/*
 * Translates between the forms in which item data travels and the structs the slot windows use.
 * FromBytes reads the 36-byte record into ItemExtraInfo and ToBytes writes it back at the same
 * offsets, so a moved field has to change in both, and in ClearBytes. Option codes are decimal
 * numbers whose digit groups become ItemOption fields, in two layouts that each have their own
 * decoder and encoder. Nothing in a code tells its layout, so the caller has to pair the right
 * two. The functions keep no state between calls.
 */
#include "windows/slots/ItemOptions.h"

#include "net/PacketFields.h"

#include <cstdlib>

namespace {

// Bytes past the end count as zero, so a field cut off in the middle keeps its low part: with 17
// bytes, startTime at offset 16 gets its lowest byte alone.
uint32_t Get(const uint8_t* b, size_t size, size_t off, int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i)
        if (off + static_cast<size_t>(i) < size)
            v |= static_cast<uint32_t>(b[off + static_cast<size_t>(i)]) << (8 * i);
    return v;
}

using namespace packet_fields;

// Zero counts as positive.
int64_t Sign(int64_t v) {
    return v < 0 ? -1 : 1;
}

// A whole record (every bag answer carries one per slot): fixed little-endian loads, no
// per-byte bounds check.
template <int N>
uint32_t Load(const uint8_t* b, size_t off) {
    uint32_t v = 0;
    for (int i = 0; i < N; ++i)
        v |= static_cast<uint32_t>(b[off + static_cast<size_t>(i)]) << (8 * i);
    return v;
}

}  // namespace

ItemExtraInfo ItemExtraInfo::FromBytes(const uint8_t* bytes, size_t size) {
    ItemExtraInfo r;
    if (!bytes)
        return r;
    // Bytes beyond the 36 are ignored. This branch and the one below read the same offsets and
    // widths; a change to one belongs in the other too.
    if (size >= kItemExtraInfoSize) {
        r.windowValue0 = static_cast<uint16_t>(Load<2>(bytes, 0));
        r.windowValue2 = static_cast<uint8_t>(Load<1>(bytes, 2));
        for (int i = 0; i < 5; ++i)
            r.expansionIds[i] = static_cast<uint16_t>(Load<2>(bytes, 4 + 2 * static_cast<size_t>(i)));
        r.startTime = static_cast<int32_t>(Load<4>(bytes, 16));
        r.endTime = static_cast<int32_t>(Load<4>(bytes, 20));
        r.durability = static_cast<int16_t>(Load<2>(bytes, 24));
        r.useValue = static_cast<int16_t>(Load<2>(bytes, 26));
        r.windowValue28 = static_cast<uint8_t>(Load<1>(bytes, 28));
        r.prefixKind = static_cast<int32_t>(Load<4>(bytes, 32));
        return r;
    }
    r.windowValue0 = static_cast<uint16_t>(Get(bytes, size, 0, 2));
    r.windowValue2 = static_cast<uint8_t>(Get(bytes, size, 2, 1));
    for (int i = 0; i < 5; ++i)
        r.expansionIds[i] = static_cast<uint16_t>(Get(bytes, size, 4 + 2 * static_cast<size_t>(i), 2));
    r.startTime = static_cast<int32_t>(Get(bytes, size, 16, 4));
    r.endTime = static_cast<int32_t>(Get(bytes, size, 20, 4));
    r.durability = static_cast<int16_t>(Get(bytes, size, 24, 2));
    r.useValue = static_cast<int16_t>(Get(bytes, size, 26, 2));
    r.windowValue28 = static_cast<uint8_t>(Get(bytes, size, 28, 1));
    r.prefixKind = static_cast<int32_t>(Get(bytes, size, 32, 4));
    return r;
}

void ItemExtraInfo::ToBytes(uint8_t (&out)[kItemExtraInfoSize]) const {
    // Clears the gaps between the fields too, so the output never carries leftovers of the
    // caller's buffer.
    for (uint8_t& b : out)
        b = 0;
    PutLE(out + 0, windowValue0, 2);
    PutLE(out + 2, windowValue2, 1);
    for (int i = 0; i < 5; ++i)
        PutLE(out + 4 + 2 * static_cast<size_t>(i), expansionIds[i], 2);
    PutLE(out + 16, static_cast<uint32_t>(startTime), 4);
    PutLE(out + 20, static_cast<uint32_t>(endTime), 4);
    PutLE(out + 24, static_cast<uint16_t>(durability), 2);
    PutLE(out + 26, static_cast<uint16_t>(useValue), 2);
    PutLE(out + 28, windowValue28, 1);
    PutLE(out + 32, static_cast<uint32_t>(prefixKind), 4);
}

void ItemExtraInfo::ClearBytes(uint8_t (&bytes)[kItemExtraInfoSize]) {
    // (offset, width) of every field the record holds.
    static constexpr uint8_t kFields[][2] = {{0, 2},  {2, 1},  {4, 4},  {8, 4},  {12, 2}, {16, 4},
                                             {20, 4}, {24, 2}, {26, 2}, {28, 1}, {32, 4}};
    // The entries at 4, 8 and 12 together cover the five two-byte expansion ids, bytes 4 to 13.
    for (const auto& f : kFields)
        for (int i = 0; i < f[1]; ++i)
            bytes[f[0] + i] = 0;
}

void DecodeItemOption(ItemOption& out, int64_t code) {
    if (code == 0) {
        out.kind = out.sub = out.amount = 0;
        return;
    }
    // The sign belongs to the amount and the kind stays positive: -70000012 gives kind 7 and
    // amount -12.
    const int64_t a = code < 0 ? -code : code;
    out.kind = static_cast<int32_t>(a / 10000000);
    out.sub = 0;
    out.amount = static_cast<int32_t>(Sign(code) * (a % 10000000));
}

void DecodeItemOptionDigits(ItemOption& out, int32_t code) {
    if (code == 0) {
        out.kind = 0;
        out.groupG = out.groupX = out.groupY = 0;
        return;
    }
    // Unsigned: the magnitude of the smallest int32 does not fit an int32, and 32-bit divisions
    // by the constants below cost less than 64-bit ones (every slot of a bag answer comes here).
    const uint32_t a = code < 0 ? 0u - static_cast<uint32_t>(code) : static_cast<uint32_t>(code);
    // The digits read G, kind (2), sub (2), X (2), Y (1), amount (2): 1234567890 gives 1, 23, 45,
    // 67, 8 and 90.
    out.groupG = static_cast<uint16_t>(a / 1000000000);
    out.kind = static_cast<int32_t>((a % 1000000000) / 10000000);
    out.sub = static_cast<int32_t>((a % 10000000) / 100000);
    out.groupX = static_cast<uint16_t>((a % 100000) / 1000);
    out.groupY = static_cast<uint16_t>((a % 1000) / 100);
    // Without G the amount takes all five low digits, which X and Y then merely repeat: 120312345
    // gives kind 12, sub 3, amount 12345, X 12 and Y 3.
    if (out.groupG == 0)
        out.amount = static_cast<int32_t>(Sign(code) * (a % 100000));
    else
        out.amount = static_cast<int32_t>(a % 100);
}

int64_t EncodeItemOption(const ItemOption& o) {
    if (o.amount == 0)
        return 0;
    // Widened to 64 bits before the multiplication, which would overflow an int32 from kind 215
    // on.
    const int64_t kind = std::llabs(o.kind), amount = std::llabs(o.amount);
    return Sign(o.amount) * (kind * 10000000 + amount);
}

int32_t EncodeOptionRecord(const ItemOption& o) {
    const int64_t kind = std::llabs(o.kind), sub = std::llabs(o.sub),
                  amount = std::llabs(o.amount);
    int64_t e;
    // X and Y go in only with G set; otherwise their digits are already part of the amount. Kind
    // 12, sub 3, amount 45 gives 120300045.
    if (o.groupG == 0) {
        e = (kind * 100 + sub) * 100000;
    } else {
        e = ((((static_cast<int64_t>(o.groupG) * 100 + kind) * 100 + sub) * 100 + o.groupX) * 10 +
             o.groupY) *
            100;
    }
    // Unlike the split form, an amount of 0 still keeps the kind and the groups in the code.
    const int64_t code = o.amount == 0 ? e : Sign(o.amount) * (amount + e);
    // Values from decoded codes always fit; out-of-range fields wrap as the 32-bit code would.
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(code)));
}
