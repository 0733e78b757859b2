/*
 * Requests are built by sizing a zeroed buffer and writing fields at fixed offsets, the payload
 * starting at byte 6 with the action. The two answer readers work the other way: they check the
 * length before touching a field, fill a local result and copy it to the caller only at the end,
 * so a false return leaves the caller's object as it was. An item travels through
 * PersonalShopItem's ToBytes and FromBytes, whose offsets must stay in step. The last two
 * functions turn result codes into message numbers and unit prices into colours.
 */
#include "windows/trade/pcstore/PersonalShopPackets.h"

#include <algorithm>
#include <cstring>

#include "net/PacketFields.h"

using namespace packet_fields;

namespace {

// The vector starts zeroed, so a payload byte that the caller leaves unwritten goes out as 0. The
// size in the header is the payload's alone.
std::vector<uint8_t> Packet(uint16_t opcode, size_t payload) {
    std::vector<uint8_t> b(kRequestHeaderSize + payload);
    PutRequestHeader(b.data(), 0, opcode, static_cast<uint16_t>(payload));
    return b;
}

// A title of n bytes at p, of which only those inside the packet and the 32-byte buffer count;
// it ends at its first NUL.
void ReadTitle(const uint8_t* p, size_t available, int n, char (&out)[kShopTitleSize + 1]) {
    // Clearing first makes a zero or negative length give an empty title instead of old text.
    std::memset(out, 0, sizeof out);
    if (n <= 0)
        return;
    // The smallest of the three limits wins: n = 40 with 20 bytes left copies 20, and with 60 left
    // copies 32. The buffer has 33 bytes, so the closing NUL fits in both cases.
    const size_t keep = std::min({static_cast<size_t>(n), available, size_t{kShopTitleSize}});
    std::memcpy(out, p, keep);
    out[keep] = 0;
}

}  // namespace

// Both halves pass through uint32_t, or a negative low half would sign-extend over the high one:
// options {-1, 1} give 0x1FFFFFFFF, which is 8589934591.
int64_t PersonalShopItem::Amount() const {
    return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(options[0])) |
                                static_cast<uint64_t>(static_cast<uint32_t>(options[1])) << 32);
}

// This is the inverse of Amount: 5000000000 is stored as 705032704 in options[0] and 1 in
// options[1]. Options after the third keep their values.
void PersonalShopItem::SetAmount(int64_t amount, uint32_t kind) {
    options[0] = static_cast<int32_t>(static_cast<uint32_t>(amount));
    options[1] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(amount) >> 32));
    options[2] = static_cast<int32_t>(kind);
}

void PersonalShopItem::ToBytes(uint8_t* out) const {
    // Clears the whole record first, because no field is written to bytes 88 to 91.
    std::memset(out, 0, kPersonalShopItemSize);
    PutLE(out + 0, itemId, 8);
    PutLE(out + 8, serial, 8);
    PutLE(out + 16, static_cast<uint16_t>(count), 2);
    PutLE(out + 18, static_cast<uint16_t>(slot), 2);
    PutLE(out + 20, static_cast<uint64_t>(price), 8);
    for (int i = 0; i < kItemOptionSlots; ++i)
        PutLE(out + 28 + 4 * i, static_cast<uint32_t>(options[i]), 4);
    std::memcpy(out + 48, timeLimit, sizeof timeLimit);
    PutLE(out + 84, static_cast<uint32_t>(expiry), 4);
}

// The caller must have checked that 92 bytes are readable at b; nothing is tested here.
PersonalShopItem PersonalShopItem::FromBytes(const uint8_t* b) {
    PersonalShopItem r;
    r.itemId = U64(b, 0);
    r.serial = U64(b, 8);
    r.count = static_cast<int16_t>(U16(b, 16));
    r.slot = static_cast<int16_t>(U16(b, 18));
    r.price = S64(b, 20);
    for (int i = 0; i < kItemOptionSlots; ++i)
        r.options[i] = S32(b, 28 + 4 * i);
    std::memcpy(r.timeLimit, b + 48, sizeof r.timeLimit);
    r.expiry = S32(b, 84);
    return r;
}

// A null title or a negative length sends an empty title. Otherwise exactly length bytes are
// copied without looking for a NUL, so that many must be readable. A title of 5 bytes makes a
// payload of 8: action, two length bytes, text.
std::vector<uint8_t> ShopTitleRequest(const char* title, int length) {
    const int n = title ? std::max(0, length) : 0;
    auto b = Packet(kShopSetupOpcode, static_cast<size_t>(n) + 3);
    b[6] = static_cast<uint8_t>(ShopSetupAction::kTitle);
    PutLE(b.data() + 7, static_cast<uint16_t>(n), 2);
    if (n)
        std::memcpy(b.data() + 9, title, static_cast<size_t>(n));
    return b;
}

std::vector<uint8_t> ShopItemRequest(const PersonalShopItem& item) {
    auto b = Packet(kShopSetupOpcode, 1 + kPersonalShopItemSize);
    b[6] = static_cast<uint8_t>(ShopSetupAction::kItem);
    item.ToBytes(b.data() + 7);
    return b;
}

std::vector<uint8_t> ShopOpenCloseRequest(ShopSetupAction action) {
    auto b = Packet(kShopSetupOpcode, 1);
    b[6] = static_cast<uint8_t>(action);
    return b;
}

std::vector<uint8_t> ShopActionRequest(ShopAction action, int32_t shopId,
                                       const PersonalShopItem* item) {
    const bool buy = action == ShopAction::kBuy;
    // Only a purchase carries the record, so the payload is 97 bytes for it and 5 for a visit or a
    // leave.
    auto b = Packet(kShopActionOpcode, buy ? 5 + kPersonalShopItemSize : 5);
    b[6] = static_cast<uint8_t>(action);
    PutLE(b.data() + 7, static_cast<uint32_t>(shopId), 4);
    if (buy) {
        // A purchase without an item still sends a full, empty record, which keeps the packet at
        // its declared size.
        const PersonalShopItem none;
        (item ? *item : none).ToBytes(b.data() + 11);
    }
    return b;
}

bool ShopSetupResult::Read(const uint8_t* p, size_t length, ShopSetupResult* out) {
    if (!p || length < 8)
        return false;
    ShopSetupResult r;
    r.action = p[6];
    r.result = p[7];
    if (!r.Succeeded()) {
        // The ended flag is optional in a refusal: an answer of just 8 bytes counts as a shop that
        // goes on.
        r.shopEnded = length > 8 && p[8] != 0;
    } else if (r.action == static_cast<uint8_t>(ShopSetupAction::kTitle)) {
        if (length < 10)
            return false;
        // The length is read as signed, so 0xFFFF becomes -1 and ReadTitle returns an empty title.
        const int n = static_cast<int16_t>(packet_fields::U16(p, 8));
        ReadTitle(p + 10, length - 10, n, r.title);
    } else if (r.action == static_cast<uint8_t>(ShopSetupAction::kItem)) {
        if (length < 8 + kPersonalShopItemSize)
            return false;
        r.item = PersonalShopItem::FromBytes(p + 8);
    }
    *out = r;
    return true;
}

bool ShopActionResult::Read(const uint8_t* p, size_t length, int32_t ownId,
                            ShopActionResult* out) {
    if (!p || length < 12)
        return false;
    ShopActionResult r;
    r.action = p[6];
    r.result = p[7];
    r.shopId = S32(p, 8);
    if (!r.Succeeded()) {
        r.shopEnded = length > 12 && p[12] != 0;
        *out = r;
        return true;
    }
    switch (static_cast<ShopAction>(r.action)) {
        case ShopAction::kVisit: {
            if (length < 14)
                return false;
            // The two bytes at 12 have two meanings: for the own shop they are the visitor's id,
            // for another shop the title's length.
            if (r.shopId == ownId) {
                r.visitorId = static_cast<int16_t>(U16(p, 12));
                break;
            }
            const int n = static_cast<int16_t>(U16(p, 12));
            ReadTitle(p + 14, length - 14, n, r.title);
            // The count follows the whole title as sent; without it the shop shows no items.
            const size_t countAt = 14 + static_cast<size_t>(std::max(0, n));
            // The position uses the sent length, not the kept one: a title of 40 bytes is cut to
            // 32 in the result, but the count is still read at 54. This test also keeps the
            // subtraction for room from wrapping below zero.
            if (countAt + 2 > length)
                break;
            const int declared = static_cast<int16_t>(U16(p, static_cast<int>(countAt)));
            const size_t room = (length - countAt - 2) / kPersonalShopItemSize;
            // A declared 12 with 300 bytes left gives 3 records, since only three times 92 fits. A
            // negative count skips the loop and is stored as 0.
            const int count = std::min({declared, static_cast<int>(room), kShopRows});
            for (int i = 0; i < count; ++i)
                r.items[i] = PersonalShopItem::FromBytes(
                    p + countAt + 2 + static_cast<size_t>(i) * kPersonalShopItemSize);
            r.itemCount = std::max(0, count);
            break;
        }
        case ShopAction::kBuy:
            // 112 is the 12 bytes before the record, the 92 of the record and the 8 of the
            // remaining serial.
            if (length < 112)
                return false;
            r.bought = PersonalShopItem::FromBytes(p + 12);
            r.remainingSerial = U64(p, 104);
            break;
        default:
            break;
    }
    *out = r;
    return true;
}

std::vector<ShopItemMark> ReadShopItemMarks(const uint8_t* p, size_t length) {
    std::vector<ShopItemMark> marks;
    if (!p || length < 9)
        return marks;
    const int declared = static_cast<int16_t>(U16(p, 7));
    const size_t room = (length - 9) / 14;
    // Each mark takes 14 bytes, of which 12 are read: serial, then a 32-bit id widened with its
    // sign. A packet of 37 bytes holds two marks, whatever larger count it declares; a negative
    // count gives none.
    const int count = std::min(declared, static_cast<int>(room));
    for (int i = 0; i < count; ++i) {
        const int at = 9 + 14 * i;
        marks.push_back({U64(p, at), static_cast<int64_t>(S32(p, at + 8))});
    }
    return marks;
}

// The exceptional codes come first, then the general failure, then success, then the ranges of
// each action. A code that matches nothing gives 0, so no line.
int ShopResultText(uint16_t opcode, int action, int result) {
    if (opcode == kShopSetupResultOpcode) {
        if (result == 44)
            return 3593;
        if (action == 2 && result == 43)
            return 1623;
    }
    if (opcode == kShopActionResultOpcode && action == 2 && result == 28)
        return 1620;
    // Tested before the success check below, because action 0 with result 0 would otherwise pass
    // as a success.
    if (action == 0 || result == 0)
        return 756;
    if (result == action)
        return 0;
    if (opcode == kShopSetupResultOpcode) {
        if (action == 1 && result >= 11 && result <= 16) {
            // A table is needed because the numbers skip 757: result 11 gives 756 and 12 gives
            // 758.
            static constexpr int kTitle[] = {756, 758, 759, 760, 761, 762};
            return kTitle[result - 11];
        }
        if (action == 2 || action == 3) {
            if (result == 29)
                return 2480;
            // The last digit picks the line, so 24 and 34 both give 766. 29 has its own line
            // above, and 39 gives none.
            if ((result >= 21 && result <= 28) || (result >= 31 && result <= 38))
                return 763 + (result % 10) - 1;
            return 0;
        }
        if (action == 4) {
            if (result == 41)
                return 771;
            if (result == 42)
                return 772;
        }
        return 0;
    }
    if (opcode == kShopActionResultOpcode) {
        if (action == 1 && result >= 11 && result <= 16)
            return 773 + result - 11;
        // 21 to 27 map onto 779 to 785; 28 was already answered above with 1620.
        if (action == 2 && result >= 21 && result <= 27)
            return 779 + result - 21;
        if (action == 3 && result == 31)
            return 786;
    }
    return 0;
}

// The limits must stay in falling order, as the first one reached decides: 250000 passes only the
// 100000 test. Smaller prices, zero and negatives included, take the last colour.
uint32_t ShopPriceColour(int64_t p) {
    if (p >= 10000000000LL)
        return 0xFFF0FA05;
    if (p >= 1000000000LL)
        return 0xFFFA3232;
    if (p >= 100000000LL)
        return 0xFFF966FE;
    if (p >= 10000000LL)
        return 0xFFEBAE21;
    if (p >= 1000000LL)
        return 0xFF36F8FF;
    if (p >= 100000LL)
        return 0xFF48DE6C;
    return 0xC89EF9E4;
}
