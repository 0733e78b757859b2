#include "platform/text/CodePage.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace pt = platform::text;

namespace {

std::string AllBytes() {
    std::string s;
    for (int b = 0; b < 256; ++b) {
        s += static_cast<char>(b);
    }
    return s;
}

}  // namespace

TEST(Cp1258, EveryByteIsOneDistinctUnitAndComesBack) {
    const std::string bytes = AllBytes();
    std::u16string wide = pt::Cp1258ToUtf16(bytes);
    ASSERT_EQ(wide.size(), 256u);
    EXPECT_EQ(std::set<char16_t>(wide.begin(), wide.end()).size(), 256u);
    EXPECT_EQ(pt::Utf16ToCp1258(wide), bytes);
    EXPECT_EQ(pt::Utf8ToCp1258(pt::Cp1258ToUtf8(bytes)), bytes);
    for (int b = 0; b < 0x80; ++b) {
        EXPECT_EQ(wide[b], char16_t(b));
    }
}

TEST(Cp1258, TableEntries) {
    struct Case {
        uint8_t byte;
        char16_t unit;
    };
    const Case cases[] = {
        {0x80, 0x20AC},
        {0x82, 0x201A},
        {0x83, 0x0192},
        {0x88, 0x02C6},
        {0x8C, 0x0152},
        {0x98, 0x02DC},
        {0x99, 0x2122},
        {0x9C, 0x0153},
        {0x9F, 0x0178},
        {0xA0, 0x00A0},
        {0xC3, 0x0102},
        {0xCC, 0x0300},
        {0xD0, 0x0110},
        {0xD2, 0x0309},
        {0xD5, 0x01A0},
        {0xDD, 0x01AF},
        {0xDE, 0x0303},
        {0xE3, 0x0103},
        {0xEC, 0x0301},
        {0xF0, 0x0111},
        {0xF2, 0x0323},
        {0xF5, 0x01A1},
        {0xFD, 0x01B0},
        {0xFE, 0x20AB},
        {0xFF, 0x00FF},
        // Bytes the code page leaves undefined are their own C1 controls.
        {0x81, 0x0081},
        {0x8A, 0x008A},
        {0x8D, 0x008D},
        {0x8E, 0x008E},
        {0x8F, 0x008F},
        {0x90, 0x0090},
        {0x9A, 0x009A},
        {0x9D, 0x009D},
        {0x9E, 0x009E},
    };
    for (const auto& c : cases) {
        std::string one(1, static_cast<char>(c.byte));
        EXPECT_EQ(pt::Cp1258ToUtf16(one), std::u16string(1, c.unit)) << int(c.byte);
        EXPECT_EQ(pt::Utf16ToCp1258(std::u16string(1, c.unit)), one) << int(c.byte);
    }
}

TEST(Cp1258, VietnameseTextKeepsItsByteCount) {
    struct Case {
        std::string cp1258;
        std::string utf8;
    };
    const Case cases[] = {
        // "Việt Nam": e-circumflex, then the combining dot below as its own unit.
        {"Vi\xEA\xF2t Nam", "Vi\xC3\xAA\xCC\xA3t Nam"},
        // "Đường": D with stroke, u with horn, o with horn plus combining grave.
        {"\xD0\xFD\xF5\xCCng", "\xC4\x90\xC6\xB0\xC6\xA1\xCC\x80ng"},
        // "đ", "ă", the dong sign
        {"\xF0\xE3\xFE", "\xC4\x91\xC4\x83\xE2\x82\xAB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pt::Cp1258ToUtf8(c.cp1258), c.utf8);
        EXPECT_EQ(pt::Utf8ToCp1258(c.utf8), c.cp1258);
        EXPECT_EQ(pt::Cp1258ToUtf16(c.cp1258).size(), c.cp1258.size());
    }
}

TEST(Cp1258, UnmappableCharactersBecomeQuestionMarks) {
    // CJK, a precomposed Vietnamese letter (no decomposition here), A with tilde (not in the
    // code page), and a character outside the basic plane: one '?' per UTF-16 unit.
    EXPECT_EQ(pt::Utf16ToCp1258(u"a\u4E2Db\u1EBFc\u00C3"), "a?b?c?");
    EXPECT_EQ(pt::Utf16ToCp1258(u"\U0001F600"), "??");
    // From UTF-8 a character is one '?', whatever its length.
    EXPECT_EQ(pt::Utf8ToCp1258("x\xF0\x9F\x98\x80y\xE4\xB8\xADz"), "x?y?z");
    char out[8] = {};
    EXPECT_EQ(pt::WideCharToMultiByte(pt::CP_ACP, u"\u4E2D", -1, out, sizeof out), 2);
    EXPECT_STREQ(out, "?");
}

TEST(Cp1258, PrecomposedLettersFromTheUserAreDecomposed) {
    struct Case {
        std::u16string in;
        std::string out;
    };
    const Case cases[] = {
        {u"ti\u1EBFng", "ti\xEA\xECng"},             // e circumflex + acute
        {u"\u1EADt", "\xE2\xF2t"},                   // a circumflex + dot below
        {u"\u1EDD", "\xF5\xCC"},                     // o horn + grave
        {u"\u1EF1", "\xFD\xF2"},                     // u horn + dot below
        {u"\u00C3\u0129\u1EF3", "A\xDEi\xDEy\xCC"},  // tilde, tilde, grave on plain letters
        {u"\u1EE7", "u\xD2"},                        // hook above
        {u"\u00EA\u0111", "\xEA\xF0"},  // letters with a byte of their own stay one byte
        {u"\u4E2D?", "??"},             // still no byte: '?'
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pt::Utf16ToCp1258Decomposed(c.in), c.out);
    }
    // "Tiếng Việt" as typed through an input method (precomposed UTF-8).
    EXPECT_EQ(pt::Utf8ToCp1258Decomposed("Ti\xE1\xBA\xBFng Vi\xE1\xBB\x87t"),
              "Ti\xEA\xECng Vi\xEA\xF2t");
}

// Only spellings canonically equal to the character count: marks of the same class keep their
// order, and canonical singletons (tone-mark variants, the angstrom sign) are spelt too.
TEST(Cp1258, DecomposedSpellingsAreCanonicallyEqual) {
    struct Case {
        std::u16string in;
        std::string out;
    };
    const Case cases[] = {
        {u"\u1E4E\u1E4F", "??"},             // o with tilde and diaeresis: no way to spell it
        {u"\u1E4C", "O\xDE\xEC"},            // o with tilde and acute: base and two marks
        {u"a\u0340", "a\xCC"},                // combining grave tone mark is the grave
        {u"a\u0341", "a\xEC"},                // combining acute tone mark is the acute
        {u"\u212B", "\xC5"},                   // angstrom sign is A with ring above
        {u"\u1EAD", "\xE2\xF2"},              // dot below (class 220) after the circumflex
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pt::Utf16ToCp1258Decomposed(c.in), c.out);
        // Every spelling reads back as code page text that holds the same letters.
        EXPECT_EQ(pt::Utf16ToCp1258(pt::Cp1258ToUtf16(c.out)), c.out);
    }
}

TEST(Cp949, KoreanTextBothWays) {
    const std::string utf8 = "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4 ok";  // "한국어 ok"
    const std::string cp949 = "\xC7\xD1\xB1\xB9\xBE\xEE ok";
    EXPECT_EQ(pt::Cp949ToUtf8(cp949), utf8);
    EXPECT_EQ(pt::Utf8ToCp949(utf8), cp949);
    // Characters the code page lacks, bytes that are no character, a cut-off lead byte.
    EXPECT_EQ(pt::Utf8ToCp949("a\xC6\xA1"
                              "b"),
              "a?b");
    EXPECT_EQ(pt::Cp949ToUtf8("a\xFF"
                              "b"),
              "a?b");
    EXPECT_EQ(pt::Cp949ToUtf8("ab\xC7"), "ab?");
}

TEST(CodePageCalls, CountsAndBuffers) {
    char16_t wide[16];
    // -1 counts the NUL; dstLen 0 asks for the count without writing.
    EXPECT_EQ(pt::MultiByteToWideChar(pt::CP_1258, "abc", -1, nullptr, 0), 4);
    EXPECT_EQ(pt::MultiByteToWideChar(pt::CP_1258, "abc", -1, wide, 4), 4);
    EXPECT_EQ(wide[3], 0);
    EXPECT_EQ(pt::MultiByteToWideChar(pt::CP_1258, "abc", -1, wide, 3), 0);  // too small
    EXPECT_EQ(pt::MultiByteToWideChar(pt::CP_1258, "abc", 2, wide, 16), 2);
    EXPECT_EQ(pt::MultiByteToWideChar(pt::CP_949, "\xC7\xD1\xB1\xB9", -1, nullptr, 0), 3);
    EXPECT_EQ(pt::MultiByteToWideChar(pt::CP_UTF8, "\xED\x95\x9C", 3, wide, 16), 1);
    EXPECT_EQ(wide[0], u'\uD55C');

    char narrow[16];
    EXPECT_EQ(pt::WideCharToMultiByte(pt::CP_UTF8, u"\uD55C", -1, nullptr, 0), 4);
    EXPECT_EQ(pt::WideCharToMultiByte(pt::CP_949, u"\uD55C\uAD6D", 2, nullptr, 0), 4);
    EXPECT_EQ(pt::WideCharToMultiByte(pt::CP_949, u"\uD55C\uAD6D", 2, narrow, 4), 4);
    EXPECT_EQ(std::string(narrow, 4), "\xC7\xD1\xB1\xB9");
    EXPECT_EQ(pt::WideCharToMultiByte(pt::CP_1258, u"\u0111", -1, narrow, 16), 2);
    EXPECT_STREQ(narrow, "\xF0");

    // Failures: unknown code page, no source, empty or bad lengths.
    EXPECT_EQ(pt::MultiByteToWideChar(1252, "abc", -1, wide, 16), 0);
    EXPECT_EQ(pt::WideCharToMultiByte(1252, u"abc", -1, narrow, 16), 0);
    EXPECT_EQ(pt::MultiByteToWideChar(pt::CP_1258, nullptr, -1, wide, 16), 0);
    EXPECT_EQ(pt::MultiByteToWideChar(pt::CP_1258, "abc", 0, wide, 16), 0);
    EXPECT_EQ(pt::MultiByteToWideChar(pt::CP_1258, "abc", -2, wide, 16), 0);
    EXPECT_EQ(pt::MultiByteToWideChar(pt::CP_1258, "abc", -1, wide, -1), 0);
    EXPECT_EQ(pt::WideCharToMultiByte(pt::CP_1258, u"abc", -1, nullptr, 4), 0);
}

TEST(CodePageCalls, TooSmallBufferIsNotOverrun) {
    char narrow[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(pt::WideCharToMultiByte(pt::CP_UTF8, u"\uD55C\uD55C", 2, narrow, 3), 0);
    char16_t wide[3] = {u'x', u'x', u'x'};
    EXPECT_EQ(pt::MultiByteToWideChar(pt::CP_1258, "abcd", 4, wide, 2), 0);
    EXPECT_EQ(wide[2], u'x');
}

TEST(Utf, ConversionsAndIllFormedInput) {
    const std::u16string wide = u"a\u00E9\u4E2D\U0001F600";
    const std::string utf8 = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80";
    EXPECT_EQ(pt::Utf16ToUtf8(wide), utf8);
    EXPECT_EQ(pt::Utf8ToUtf16(utf8), wide);

    struct Case {
        std::string in;
        std::u16string out;
    };
    const Case cases[] = {
        {"\xC0\x80", u"\uFFFD\uFFFD"},                      // overlong: both bytes refused
        {"a\xE2\x82", u"a\uFFFD"},                          // cut short: one replacement
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
        {"\xEF\xBF\xBD", u"\uFFFD"},                        // the replacement character itself
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pt::Utf8ToUtf16(c.in), c.out) << c.in;
    }
    EXPECT_EQ(pt::Utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");

    EXPECT_TRUE(pt::IsValidUtf8(""));
    EXPECT_TRUE(pt::IsValidUtf8(utf8));
    EXPECT_TRUE(pt::IsValidUtf8("\xEF\xBF\xBD"));
    EXPECT_FALSE(pt::IsValidUtf8("Vi\xEA\xF2t"));  // CP1258 bytes
    EXPECT_FALSE(pt::IsValidUtf8("a\xE2\x82"));
}
