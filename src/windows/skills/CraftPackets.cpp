/*
 * Builds the crafting requests byte by byte and turns the server's answers into small structures.
 * Requests go through one Writer, which zero-fills the packet and puts the id, opcode and size
 * word into the first six bytes, so bodies start at offset 6. Readers test the length before they
 * touch a byte and return an empty optional when it falls short.
 */
#include "windows/skills/CraftPackets.h"

#include "net/PacketFields.h"

namespace craft_packets {

namespace {

using namespace packet_fields;

// Writes numbers low byte first: opcode 5936 (0x1730) becomes 30 17. Bytes that would fall past
// the end are dropped silently, so the total given to the constructor has to cover every field.
class Writer {
public:
    // The size word is passed apart from the total; in the requests below it is the total less the
    // six header bytes, such as 24 for 30.
    Writer(uint16_t id, uint16_t opcode, uint16_t sizeWord, size_t total) : b_(total, 0) {
        Put(0, id, 2);
        Put(2, opcode, 2);
        Put(4, sizeWord, 2);
    }
    Writer& Put(size_t at, uint64_t v, int n) {
        for (int i = 0; i < n && at + static_cast<size_t>(i) < b_.size(); ++i)
            b_[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
        return *this;
    }
    // Moves the buffer out, so it has to be the last call on a writer.
    Bytes Take() { return std::move(b_); }

private:
    Bytes b_;
};

}  // namespace

// Neither this nor Opcode tests a length: the caller must hold at least 2 bytes here and 4 there.
uint16_t HeaderId(const uint8_t* p) { return U16(p, 0); }
uint16_t Opcode(const uint8_t* p) { return U16(p, 2); }

Bytes TalkRequest(uint16_t ownId, uint32_t subCommand) {
    Writer w(ownId, kTalkRequest, 24, 30);
    // The 20 bytes behind the sub-command stay zero.
    w.Put(6, subCommand, 4);
    return w.Take();
}

Bytes MaterialCreateRequest(uint16_t ownId, uint64_t serial, uint64_t itemId, uint8_t bagSlot) {
    // The size word counts two zero bytes past the 18 the server reads.
    Writer w(ownId, kMaterialCreate, 20, 26);
    w.Put(6, serial, 8).Put(14, itemId, 8).Put(22, bagSlot, 1);
    return w.Take();
}

Bytes MaterialReadyRequest(uint16_t ownId, uint64_t itemId) {
    Writer w(ownId, kMaterialReady, 8, 14);
    w.Put(6, itemId, 8);
    return w.Take();
}

// The opcode is a parameter because the ready, create and catalyst requests share this layout.
Bytes CreateRequest(uint16_t ownId, uint16_t opcode, uint64_t recipe, uint64_t catalyst,
                    uint16_t catalystSlot) {
    Writer w(ownId, opcode, 20, 26);
    w.Put(6, recipe, 8).Put(14, catalyst, 8).Put(22, catalystSlot, 2);
    return w.Take();
}

Bytes MakeStateRequest(uint16_t ownId, uint8_t state, uint8_t kind) {
    Writer w(ownId, kMakeState, 2, 8);
    w.Put(6, state, 1).Put(7, kind, 1);
    return w.Take();
}

Bytes CatalystRequest(uint16_t ownId, uint64_t recipe, uint64_t catalyst, uint16_t catalystSlot) {
    return CreateRequest(ownId, kCatalyst, recipe, catalyst, catalystSlot);
}

Bytes MedicineMakeRequest(uint16_t ownId, uint64_t itemId, uint32_t quantity) {
    Writer w(ownId, kMedicineRequest, 16, 22);
    w.Put(6, 11, 4).Put(10, itemId, 8).Put(18, quantity, 4);
    return w.Take();
}

// Same layout as the medicine request, with only the opcode different; a change to one body does
// not reach the other.
Bytes MixtureRequest(uint16_t ownId, uint64_t itemId, uint32_t quantity) {
    Writer w(ownId, kMixtureRequest, 16, 22);
    w.Put(6, 11, 4).Put(10, itemId, 8).Put(18, quantity, 4);
    return w.Take();
}

std::optional<TalkReply> ReadTalkReply(const uint8_t* p, int length) {
    if (!p || length < kTalkReplySize)
        return std::nullopt;
    return TalkReply{U32(p, 6), U32(p, 10)};
}

std::optional<int32_t> ReadResult(const uint8_t* p, int length) {
    if (!p || length < kResultSize)
        return std::nullopt;
    // The word is read unsigned and turned signed, so negative results survive.
    return static_cast<int32_t>(U32(p, 6));
}

std::optional<MakeStateNotify> ReadMakeStateNotify(const uint8_t* p, int length) {
    if (!p || length < kMakeStateNotifySize)
        return std::nullopt;
    return MakeStateNotify{U16(p, 6), p[8], p[9]};
}

// Checks both counts against the length before it reserves or reads any entry. With 2 recipes and
// 1 catalyst the recipes fill 8 to 47, the catalyst count stands at 48 and its entry at 50, so 66
// bytes are needed.
std::optional<RecipeList> ReadRecipeList(const uint8_t* p, int length, bool more) {
    if (!p || length < kRecipeListHeadSize)
        return std::nullopt;
    const int n = static_cast<int16_t>(U16(p, 6));
    // The recipes and the catalyst count behind them must both be there.
    if (n < 0 || 8 + static_cast<int64_t>(n) * kRecipeEntrySize + 2 > length)
        return std::nullopt;
    const int countAt = 8 + n * kRecipeEntrySize;
    const int m = static_cast<int16_t>(U16(p, countAt));
    if (m < 0 || countAt + 2 + static_cast<int64_t>(m) * kCatalystEntrySize > length)
        return std::nullopt;
    RecipeList out;
    out.recipes.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const int at = 8 + i * kRecipeEntrySize;
        RecipeEntry e;
        e.itemId = U64(p, at);
        e.rate1 = static_cast<int16_t>(U16(p, at + 8));
        e.rate2 = static_cast<int16_t>(U16(p, at + 10));
        e.rate3 = static_cast<int16_t>(U16(p, at + 12));
        e.group = static_cast<int16_t>(U16(p, at + 14));
        // Both list kinds step by the same 20 bytes; only the reading of this field differs.
        e.requirement = more ? 0 : static_cast<int16_t>(U16(p, at + 16));
        out.recipes.push_back(e);
    }
    out.catalysts.reserve(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i) {
        // An entry takes 16 bytes though only the first 14 are read, so the step must stay the
        // entry size.
        const int at = countAt + 2 + i * kCatalystEntrySize;
        CatalystEntryWire c;
        c.itemId = U64(p, at);
        c.group = U16(p, at + 8);
        c.bonus1 = static_cast<int16_t>(U16(p, at + 10));
        c.bonus2 = static_cast<int16_t>(U16(p, at + 12));
        out.catalysts.push_back(c);
    }
    return out;
}

std::optional<CountedResult> ReadCountedResult(const uint8_t* p, int length) {
    if (!p || length < kCountedResultSize)
        return std::nullopt;
    return CountedResult{static_cast<int16_t>(U16(p, 8)), U64(p, 10),
                         static_cast<int32_t>(U32(p, 18))};
}

std::optional<CraftValuesWire> ReadCraftValues(const uint8_t* p, int length) {
    if (!p || length < kCraftValuesSize)
        return std::nullopt;
    return CraftValuesWire{U16(p, kCraftValuesAt), static_cast<int16_t>(U16(p, kCraftValuesAt + 2)),
                           U32(p, kCraftValuesAt + 4)};
}

std::optional<uint32_t> ReadAllowance(const uint8_t* p, int length) {
    // The allowance ends at 670, so a shorter record gives no value instead of 0.
    if (!p || length < kAllowanceAt + 4)
        return std::nullopt;
    return U32(p, kAllowanceAt);
}

}  // namespace craft_packets
