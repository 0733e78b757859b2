// The extended item-use block: its sizes by the lists its flags name, the clamped texts, and
// the reads that refuse a block whose fields do not add up to its length.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "windows/items/ItemUseArgs.h"

namespace {

// Takes the block by non-const reference because Write changes it: cursor ends up as the number of
// bytes written, and an overlong text length is cut in the object itself.
std::vector<uint8_t> Written(ItemUseArgs& a) {
    const uint8_t* p = a.Write();
    return std::vector<uint8_t>(p, p + a.cursor);
}

ItemUseArgs Full() {
    ItemUseArgs a;
    // 15 sets the bits of all four lists; the slot and text counts below are the highest that Read
    // accepts, 3 and 2.
    a.flags = 15;
    a.itemId = 0x1122334455667788LL;
    a.slot = 12;
    a.slotCount = 3;
    a.slots[0] = 1, a.slots[1] = -2, a.slots[2] = 3;
    a.itemIdCount = 3;
    a.itemIds[0] = -1, a.itemIds[1] = 1008000029, a.itemIds[2] = 1LL << 40;
    a.valueCount = 3;
    a.values[0] = 7, a.values[1] = -8, a.values[2] = 9;
    a.textCount = 2;
    for (ItemUseText& t : a.texts) {
        t.length = 201;
        std::memset(t.text, 'a', 201);
    }
    a.texts[1].text[200] = 'z';
    a.result = 4;
    return a;
}

TEST(ItemUseArgs, SizesByTheListsItsFlagsName) {
    ItemUseArgs none;
    EXPECT_EQ(none.result, -1);
    EXPECT_EQ(none.slot, -1);
    EXPECT_EQ(Written(none).size(), 14u);
    ItemUseArgs two;
    two.flags = 3;
    two.slotCount = 1;
    two.itemIdCount = 1;
    // An empty block is 14 bytes: 12 up to and including slot, and 2 behind the lists. A list adds
    // a 2-byte count and its entries, here 2 + 2 for one slot and 2 + 8 for one item id, so 14 + 4
    // + 10 = 28.
    EXPECT_EQ(Written(two).size(), 28u);
    ItemUseArgs full = Full();
    const std::vector<uint8_t> bytes = Written(full);
    // 12 in front, slots 8, ids 26, values 14, texts 2 + 2 * (2 + 201) = 408, and 2 at the end:
    // 470.
    ASSERT_EQ(bytes.size(), 470u);
    ItemUseArgs back;
    ASSERT_TRUE(back.Read(bytes.data(), static_cast<int>(bytes.size())));
    EXPECT_EQ(back.itemId, full.itemId);
    EXPECT_EQ(back.slots[1], -2);
    EXPECT_EQ(back.itemIds[2], 1LL << 40);
    EXPECT_EQ(back.values[1], -8);
    EXPECT_EQ(back.texts[1].length, 201);
    EXPECT_EQ(back.texts[1].text[200], 'z');
    // Read leaves the text terminated right behind its 201 bytes.
    EXPECT_EQ(back.texts[1].text[201], '\0');
    EXPECT_EQ(back.result, 4);
    EXPECT_EQ(Written(back), bytes);
}

TEST(ItemUseArgs, ALongTextIsSentCutTo201Bytes) {
    ItemUseArgs a;
    a.flags = 8;
    a.textCount = 1;
    a.texts[0].length = 250;
    std::memset(a.texts[0].text, 'q', sizeof a.texts[0].text - 1);
    const std::vector<uint8_t> bytes = Written(a);
    EXPECT_EQ(a.texts[0].length, 201);
    EXPECT_EQ(bytes.size(), 14u + 2 + 2 + 201);
    EXPECT_EQ(bytes[12] | bytes[13] << 8, 1);
    EXPECT_EQ(bytes[14] | bytes[15] << 8, 201);
}

TEST(ItemUseArgs, ReadsThatDoNotAddUpFail) {
    ItemUseArgs full = Full();
    const std::vector<uint8_t> good = Written(full);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    cases.push_back({"one byte more than its fields", longer});
    // The first text's length field follows flags, id, slot and the three lists.
    const size_t textLength = 12 + 8 + 26 + 14 + 2;
    // 12 + 8 + 26 + 14 + 2 puts the length at bytes 62 and 63, low byte first, so two 0xFF bytes
    // read as -1 in 16 bits.
    std::vector<uint8_t> negative = good;
    negative[textLength] = 0xFF;
    negative[textLength + 1] = 0xFF;
    cases.push_back({"a text length of -1", negative});
    std::vector<uint8_t> tooLong = good;
    // 201 is 0xC9, so the high byte is already 0 and changing the low byte alone gives 202, one
    // above the limit.
    tooLong[textLength] = 202;
    cases.push_back({"a text length of 202", tooLong});
    std::vector<uint8_t> count = good;
    count[12] = 4;  // the slot count
    cases.push_back({"a slot count above 3", count});
    ItemUseArgs texts;
    texts.flags = 8;
    texts.textCount = 2;
    std::vector<uint8_t> three = Written(texts);
    three[12] = 3;
    cases.push_back({"a text count above 2", three});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ItemUseArgs a;
        EXPECT_FALSE(a.Read(c.bytes.data(), static_cast<int>(c.bytes.size())));
    }
    ItemUseArgs a;
    EXPECT_FALSE(a.Read(nullptr, 14));
    // Every cut of a good block fails without reading past the cut.
    for (size_t n = 0; n < good.size(); ++n) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
        ItemUseArgs b;
        EXPECT_FALSE(b.Read(cut.data(), static_cast<int>(n))) << n;
    }
}

TEST(ItemUseArgs, ThePacketCarriesTheBlockBehindItsHeader) {
    ItemUseArgs a;
    a.itemId = 1000000031;
    a.slot = 5;
    uint8_t packet[6 + kItemUseMaxBlock];
    // 20 is the 6-byte header plus the 14-byte block of a use without lists. Bytes 2 and 3 hold
    // the opcode, bytes 4 and 5 the block's length without the header.
    ASSERT_EQ(BuildItemUsePacket(a, 7, packet), 20);
    EXPECT_EQ(packet[0], 7);
    EXPECT_EQ(packet[2] | packet[3] << 8, 225);
    EXPECT_EQ(packet[4] | packet[5] << 8, 14);
    ItemUseArgs back;
    ASSERT_TRUE(back.Read(packet + 6, 14));
    EXPECT_EQ(back.itemId, 1000000031);
}

}  // namespace
