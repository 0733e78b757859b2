/*
 * Checks the binary readers and writers and a few text helpers against hand-written bytes. A
 * MemArchive carries its own position: reads past the end yield zeros but still move it on, and
 * writes enlarge the buffer as needed. The Buf functions keep no state and advance a position that
 * the caller passes in, so fields have to be read back in the order they were written. The string
 * forms differ in their length prefix, one byte for StringZ and two for StringEx and WriteText,
 * and a reader of the wrong form would lose its place.
 */
#include "framework/MemArchive.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/DataContract.h"

namespace {

TEST(MemArchive, ReadsPastTheEndGiveZeroAndKeepAdvancing) {
    uint8_t bytes[6] = {0x78, 0x56, 0x34, 0x12, 0xAA, 0xBB};
    MemArchive ar(MemArchive::kModeRead, bytes, 6);
    int32_t a, b;
    uint8_t c;
    // The first value takes four of the six bytes. The second finds just AA BB and gives 0, not a
    // partial value, yet the position moves on to 8.
    ar.ReadInt(a).ReadInt(b);
    EXPECT_EQ(a, 0x12345678);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(ar.position(), 8);
    ar.ReadByte(c);
    EXPECT_EQ(c, 0);
    float f;
    int16_t s;
    ar.ReadFloat(f).ReadShort(s);
    EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(s, 0);
}

TEST(MemArchive, StringsAreBoundedByTheBuffer) {
    struct Case {
        std::vector<uint8_t> bytes;
        std::string expect;
        // One byte for the length plus the length as declared, not as found: 10 declared with two
        // bytes present still gives 11.
        int positionAfter;
    };
    const std::vector<Case> cases = {
        {{0}, "", 1},                         // length 0: empty, terminated
        {{3, 'a', 'b', 'c', 'd'}, "abc", 4},  // exact
        {{10, 'a', 'b'}, "ab", 11},           // runs past the end: only the bytes inside
        {{255}, "", 256},                     // all of it past the end
        {{}, "", 1},                          // the length byte itself past the end
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = c.bytes;
        // For the case without bytes, data() may be null and the size is 0, so the length has to
        // be bounds-checked before it is read.
        MemArchive ar(MemArchive::kModeRead, b.data(), static_cast<int>(b.size()));
        StringZ s;
        ar.ReadStringZ(s);
        EXPECT_EQ(s.str(), c.expect);
        // The text must be terminated at its shortened length, even where the declared length was
        // longer.
        EXPECT_EQ(s.c_str()[s.length()], 0);
        EXPECT_EQ(ar.position(), c.positionAfter);
    }
    // A StringEx length is two bytes, here 65535, with two bytes of text behind it.
    std::vector<uint8_t> ex = {0xFF, 0xFF, 'x', 'y'};
    MemArchive ar(MemArchive::kModeRead, ex.data(), 4);
    StringEx e;
    ar.ReadStringEx(e);
    EXPECT_EQ(e.str(), "xy");
    EXPECT_EQ(ar.position(), 2 + 65535);
}

TEST(MemArchive, WriterGrowsByWholeMultiplesAndRoundTrips) {
    MemArchive w(MemArchive::kModeWrite, 16);
    for (int i = 0; i < 16; ++i)
        w.WriteByte(static_cast<uint8_t>(i));
    EXPECT_EQ(w.size(), 16);
    w.WriteByte(16);
    EXPECT_EQ(w.size(), 32);
    // Writes bytes 18 to 33. The multiple is taken of the current size, so 32 becomes 64; steps of
    // the first 16 would give 48.
    for (int i = 17; i < 33; ++i)
        w.WriteByte(static_cast<uint8_t>(i));
    EXPECT_EQ(w.size(), 64);

    // Starting at 4 bytes makes the writes grow the buffer several times, which must keep what is
    // already written.
    MemArchive m(MemArchive::kModeWrite, 4);
    m.WriteShort(0xBEEF)
        .WriteInt(0xDEADBEEF)
        .WriteText("hello")
        .WriteStringEx(StringEx("ex"))
        .WriteStringZ("z")
        .WriteText("a")
        .WriteText(nullptr);  // a null text goes out as the empty one
    // Copies up to the position, not the size, which includes unused room. The fields add up to 2
    // + 4 + 7 + 4 + 2 + 3 + 2 = 24 bytes, so ending at r.size() proves that nothing was skipped.
    std::vector<uint8_t> copy(m.buffer(), m.buffer() + m.position());
    MemArchive r(MemArchive::kModeRead, copy.data(), static_cast<int>(copy.size()));
    int16_t s;
    uint32_t u;
    StringEx t, e, one, none;
    StringZ z;
    // There are no type marks in the data, so the reads must mirror the writes. WriteText uses the
    // StringEx layout and is read back as one.
    r.ReadShort(s).ReadUInt(u).ReadStringEx(t).ReadStringEx(e).ReadStringZ(z);
    r.ReadStringEx(one).ReadStringEx(none);
    EXPECT_EQ(one.str(), "a");
    EXPECT_EQ(none.length(), 0);
    EXPECT_EQ(static_cast<uint16_t>(s), 0xBEEF);
    EXPECT_EQ(u, 0xDEADBEEFu);
    EXPECT_EQ(t.str(), "hello");
    EXPECT_EQ(e.str(), "ex");
    EXPECT_EQ(z.str(), "z");
    EXPECT_EQ(r.position(), r.size());

    // Each string writer grows once for its length and once for its bytes: on two bytes, the
    // length fits and the 11 bytes behind it need 2 x 7 = 14 (the first multiple above 13).
    struct Writer {
        const char* name;
        // Bytes taken by the length prefix. With one byte, StringZ needs 1 + 11 = 12, and the
        // first multiple of 2 above 12 is 14 as well.
        int lengthWidth;
        void (*write)(MemArchive&);
        int size;
    };
    const Writer writers[] = {
        {"StringEx", 2, [](MemArchive& a) { a.WriteStringEx(StringEx("hello world")); }, 14},
        {"Text", 2, [](MemArchive& a) { a.WriteText("hello world"); }, 14},
        {"StringZ", 1, [](MemArchive& a) { a.WriteStringZ("hello world"); }, 14},
    };
    for (const Writer& w : writers) {
        MemArchive a(MemArchive::kModeWrite, 2);
        w.write(a);
        EXPECT_EQ(a.size(), w.size) << w.name;
        ASSERT_EQ(a.position(), w.lengthWidth + 11) << w.name;
        // The low byte of the length comes first, so this holds for both prefix widths.
        EXPECT_EQ(a.buffer()[0], 11) << w.name;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.buffer()) + w.lengthWidth, 11),
                  "hello world")
            << w.name;
    }
}

TEST(MemArchive, ScramblersAreTheirOwnInverse) {
    std::vector<uint8_t> plain(100);
    for (size_t i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> b = plain;
    MemArchive ar(MemArchive::kModeRead, b.data(), static_cast<int>(b.size()));
    // Works on b in place. Had this call covered other bytes than the next one, the second pass
    // would not restore the plain data.
    ar.Descramble(1000);  // clipped to the buffer
    EXPECT_NE(b, plain);
    ar.Descramble(100);
    EXPECT_EQ(b, plain);
    ScrambleConfigData(b.data(), 100);
    EXPECT_NE(b, plain);
    ScrambleConfigData(b.data(), 100);
    EXPECT_EQ(b, plain);
}

TEST(BufCodecs, FieldsAreLittleEndianAndAdvance) {
    uint8_t buf[32] = {};
    int pos = 0;
    // Keeps the low byte, 0xFF. The fields then take 1 + 2 + 4 + 4 + 2 = 13 bytes.
    BufWriteByte(buf, 0x1FF, &pos);
    BufWriteShort(buf, -2, &pos);
    BufWriteInt(buf, -100000, &pos);
    BufWriteFloat(buf, 1.5f, &pos);
    BufWriteBytes(buf, "ab", 2, &pos);
    EXPECT_EQ(pos, 13);
    // Least significant byte first, no gaps: -2 is FE FF, -100000 is 0xFFFE7960, 1.5 0x3FC00000.
    const uint8_t written[13] = {0xFF, 0xFE, 0xFF, 0x60, 0x79, 0xFE, 0xFF,
                                 0x00, 0x00, 0xC0, 0x3F, 'a', 'b'};
    EXPECT_EQ(std::memcmp(buf, written, sizeof written), 0);
    EXPECT_EQ(buf[13], 0);
    pos = 0;
    uint8_t b;
    int16_t s;
    int32_t i;
    float f;
    // Left uninitialised on purpose of the check: the two bytes are stored without a terminator,
    // so the comparison needs BufReadBytes to add one in the third.
    char two[3];
    BufReadByte(buf, &b, &pos);
    BufReadShort(buf, &s, &pos);
    BufReadInt(buf, &i, &pos);
    BufReadFloat(buf, &f, &pos);
    BufReadBytes(buf, two, 2, &pos);
    EXPECT_EQ(s, -2);
    EXPECT_EQ(i, -100000);
    EXPECT_EQ(f, 1.5f);
    EXPECT_STREQ(two, "ab");
    EXPECT_EQ(b, 0xFF);
    EXPECT_EQ(pos, 13);

    // Each reader on its own, at a position of its own.
    const uint8_t in[8] = {0x34, 0x12, 0x00, 0x80, 0x01, 0x02, 0x03, 0x84};
    struct Case {
        int start;
        int width;
        // Wide enough to tell signed from unsigned: the byte 0x80 reads as 128, while the short
        // 0x8000 reads as -32768.
        int64_t value;  // what the reader gives
    };
    const Case cases[] = {{0, 1, 0x34}, {3, 1, 0x80}, {0, 2, 0x1234}, {2, 2, -32768},
                          {4, 4, static_cast<int32_t>(0x84030201)}};
    for (const Case& c : cases) {
        int at = c.start;
        int64_t got = 0;
        if (c.width == 1) {
            uint8_t v;
            BufReadByte(in, &v, &at);
            got = v;
        } else if (c.width == 2) {
            int16_t v;
            BufReadShort(in, &v, &at);
            got = v;
        } else {
            int32_t v;
            BufReadInt(in, &v, &at);
            got = v;
            // The dword reader gets a position of its own, since BufReadInt has already moved the
            // other one past the same four bytes.
            int dwordAt = c.start;
            uint32_t d;
            BufReadDword(in, &d, &dwordAt);
            EXPECT_EQ(d, 0x84030201u);
        }
        EXPECT_EQ(got, c.value) << c.start << " " << c.width;
        EXPECT_EQ(at, c.start + c.width);
    }
    uint8_t out[6] = {};
    int at = 1;
    BufWriteShort(out, 0x12345, &at);  // the low 16 bits
    EXPECT_EQ(at, 3);
    EXPECT_EQ(out[1], 0x45);
    EXPECT_EQ(out[2], 0x23);
    EXPECT_EQ(out[3], 0);
}

TEST(TextHelpers, TokensHashAndExtensions) {
    char tok[8];
    // The result is the offset of the next token: two blanks, "ab" and two more blanks make 6.
    EXPECT_EQ(NextToken(tok, sizeof tok, "  ab  cd"), 6);
    EXPECT_STREQ(tok, "ab");
    std::memset(tok, 'x', sizeof tok);  // the token is terminated behind its own bytes
    EXPECT_EQ(NextToken(tok, sizeof tok, "\tcd e"), 4);
    EXPECT_STREQ(tok, "cd");
    // Blanks without a token return 0, so a caller stepping through a text can stop there.
    EXPECT_EQ(NextToken(tok, sizeof tok, "   "), 0);
    EXPECT_STREQ(tok, "");
    // The copy is cut to three characters and a terminator, but the result still passes the whole
    // word and its blank: 8 + 1.
    EXPECT_EQ(NextToken(tok, 4, "abcdefgh x"), 9);  // copied within the destination
    EXPECT_STREQ(tok, "abc");
    EXPECT_EQ(HashDjb2(""), 5381u);
    EXPECT_EQ(HashDjb2("a"), 5381u * 33 + 'a');
    // The byte 0xFF counts as -1; read as unsigned it would add 255 and give another hash.
    EXPECT_EQ(HashDjb2("\xff"), 5381u * 33 - 1);  // signed bytes
    // Case does not matter, and the next check shows that an extension in the middle of a name
    // does not count.
    EXPECT_TRUE(HasExtension("x\\Y.CfL", "cfl"));
    EXPECT_FALSE(HasExtension("a.cfg.bak", "cfg"));
    EXPECT_EQ(Int64ToString(-9000000000LL), "-9000000000");
}

}  // namespace
