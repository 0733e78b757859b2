#pragma once
// The argument block of the extended item-use request (opcode 225): the used item with further
// slots, item ids, values and texts, as several item windows send it and as the server answers
// it with a result code in its last field. The block is variable in length: only the lists
// named in its flags are written.
#include <cstdint>

constexpr uint16_t kItemUseOpcode = 225;
constexpr int kItemUseSlots = 3;
constexpr int kItemUseIds = 3;
constexpr int kItemUseValues = 3;
constexpr int kItemUseTexts = 2;
constexpr int kItemUseTextMax = 201;
constexpr int kItemUseBufferSize = 592;
// Flags, item id, slot and result: a block without lists.
constexpr int kItemUseMinBlock = 14;
constexpr int kItemUseMaxBlock = 470;

namespace ItemUseFlag {
constexpr uint16_t kSlots = 1;
constexpr uint16_t kItemIds = 2;
constexpr uint16_t kValues = 4;
constexpr uint16_t kTexts = 8;
}  // namespace ItemUseFlag

struct ItemUseText {
    int16_t length = 0;
    char text[kItemUseTextMax + 1] = {};
};

struct ItemUseArgs {
    int16_t cursor = 0;
    uint8_t buffer[kItemUseBufferSize] = {};
    uint16_t flags = 0;
    int64_t itemId = 0;
    int16_t slot = -1;
    int16_t slotCount = 0;
    int16_t slots[kItemUseSlots] = {};
    int16_t itemIdCount = 0;
    int64_t itemIds[kItemUseIds] = {};
    int16_t valueCount = 0;
    int32_t values[kItemUseValues] = {};
    int16_t textCount = 0;
    ItemUseText texts[kItemUseTexts];
    int16_t result = -1;

    // Everything but the result back to an empty request.
    void Clear();
    // Serialises into the buffer; cursor then holds the length.
    const uint8_t* Write();
    // Parses a received block of length bytes. False for a null source, a field that would
    // run past the length, a count above its list's capacity, a text length outside 0..201,
    // or bytes left over; the record may then be partly filled and must not be used.
    bool Read(const uint8_t* source, int length);
};

// The request packet of a block: the 6-byte header (id, opcode 225, the block's length) and
// the block. Returns the bytes to send (6 + length); out must hold 6 + kItemUseMaxBlock.
int BuildItemUsePacket(ItemUseArgs& args, uint16_t headerId, uint8_t* out);
