/*
 * Checks little-endian packet fields three ways: reads from a fixed byte array, writes into a
 * prefilled buffer, and writes read back by the matching readers. The first two tests spell out
 * their bytes by hand, so a byte-order mistake shared by reader and writer cannot cancel out.
 */
#include "net/PacketFields.h"

#include <gtest/gtest.h>

#include <array>

namespace {

using namespace packet_fields;

TEST(PacketFieldsTest, FieldsReadLowByteFirstAndKeepTheirSign) {
    // Offset 1 holds FE FF FF FF, which is -2 at both widths. The 0x88 at index 12 is the top byte
    // of the 64-bit value at offset 5 and makes it negative.
    const uint8_t p[] = {0x00, 0xFE, 0xFF, 0xFF, 0xFF, 0x01, 0x02,
                         0x03, 0x04, 0x05, 0x06, 0x07, 0x88};
    EXPECT_EQ(U16(p, 1), 0xFFFEu);
    EXPECT_EQ(S16(p, 1), -2);
    EXPECT_EQ(GetS16(p + 1), -2);
    EXPECT_EQ(U32(p, 1), 0xFFFFFFFEu);
    EXPECT_EQ(S32(p, 1), -2);
    EXPECT_EQ(GetS32(p + 1), -2);
    EXPECT_EQ(U64(p, 5), 0x8807060504030201ull);
    EXPECT_EQ(GetU64(p + 5), 0x8807060504030201ull);
    EXPECT_LT(S64(p, 5), 0);
    EXPECT_EQ(GetS64(p + 5), S64(p, 5));
}

TEST(PacketFieldsTest, WritesTouchOnlyTheirOwnBytes) {
    struct Case {
        const char* what;
        void (*write)(uint8_t*);
        std::array<uint8_t, 10> expect;
    };
    constexpr uint8_t o = 0xEE;  // what was there before
    const Case cases[] = {
        {"three low bytes",
         [](uint8_t* p) { PutLE(p + 1, 0x1122334455667788ull, 3); },
         {o, 0x88, 0x77, 0x66, o, o, o, o, o, o}},
        {"sixteen bits at an offset",
         [](uint8_t* p) { Put16(p, 2, 0xBEEF); },
         {o, o, 0xEF, 0xBE, o, o, o, o, o, o}},
        {"thirty-two bits",
         [](uint8_t* p) { Put32(p, 1, 0x01020304); },
         {o, 0x04, 0x03, 0x02, 0x01, o, o, o, o, o}},
        {"sixty-four bits",
         [](uint8_t* p) { Put64(p, 1, 0x0807060504030201ull); },
         {o, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, o}},
        {"a float",
         [](uint8_t* p) { PutF32(p, 3, 1.0f); },
         {o, o, o, 0x00, 0x00, 0x80, 0x3F, o, o, o}},
        {"a request header",
         [](uint8_t* p) { PutRequestHeader(p, 0x0102, 5724, 8); },
         {0x02, 0x01, 0x5C, 0x16, 0x08, 0x00, o, o, o, o}},
    };
    for (const Case& c : cases) {
        // All ten bytes are compared, so a write that strays outside its field shows as a lost
        // 0xEE.
        std::array<uint8_t, 10> b;
        b.fill(o);
        c.write(b.data());
        EXPECT_EQ(b, c.expect) << c.what;
    }
}

TEST(PacketFieldsTest, WrittenFieldsReadBack) {
    // The four fields fill the 18 bytes without a gap: 0 to 3, 4 to 5, 6 to 9 and 10 to 17.
    uint8_t p[18] = {};
    Put32(p, 0, static_cast<uint32_t>(-7));
    Put16(p, 4, static_cast<uint16_t>(-3));
    PutF32(p, 6, -2.5f);
    Put64(p, 10, 0xFEDCBA9876543210ull);
    EXPECT_EQ(S32(p, 0), -7);
    EXPECT_EQ(S16(p, 4), -3);
    EXPECT_EQ(F32(p, 6), -2.5f);
    EXPECT_EQ(U64(p, 10), 0xFEDCBA9876543210ull);
}

}  // namespace
