/*
 * Converts text between Windows-1258, code page 949, UTF-8 and UTF-16, and offers two conversion
 * calls in the style of the Windows API on top. Code page 1258 goes through a table in this code,
 * while 949 goes through iconv with UTF-8 as the stop on the way to or from UTF-16. UTF-8 input
 * for the other conversions passes through one decoder that hands code points to a callback. Bad
 * input does not abort a conversion: decoding UTF-8 or UTF-16 puts U+FFFD in its place, and
 * converting to a code page or through iconv puts '?'.
 */
#include "platform/text/CodePage.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <iterator>

namespace platform::text {
namespace {

// Windows-1258, 0x80 to 0xFF. The bytes the code page leaves undefined (0x81, 0x8A, 0x8D to
// 0x90, 0x9A, 0x9D, 0x9E) map to the C1 control of the same value, as the system converter does,
// so every byte survives a round trip.
constexpr std::array<char16_t, 128> kCp1258High = {
    // 0x80
    0x20AC,
    0x0081,
    0x201A,
    0x0192,
    0x201E,
    0x2026,
    0x2020,
    0x2021,
    0x02C6,
    0x2030,
    0x008A,
    0x2039,
    0x0152,
    0x008D,
    0x008E,
    0x008F,
    // 0x90
    0x0090,
    0x2018,
    0x2019,
    0x201C,
    0x201D,
    0x2022,
    0x2013,
    0x2014,
    0x02DC,
    0x2122,
    0x009A,
    0x203A,
    0x0153,
    0x009D,
    0x009E,
    0x0178,
    // 0xA0
    0x00A0,
    0x00A1,
    0x00A2,
    0x00A3,
    0x00A4,
    0x00A5,
    0x00A6,
    0x00A7,
    0x00A8,
    0x00A9,
    0x00AA,
    0x00AB,
    0x00AC,
    0x00AD,
    0x00AE,
    0x00AF,
    // 0xB0
    0x00B0,
    0x00B1,
    0x00B2,
    0x00B3,
    0x00B4,
    0x00B5,
    0x00B6,
    0x00B7,
    0x00B8,
    0x00B9,
    0x00BA,
    0x00BB,
    0x00BC,
    0x00BD,
    0x00BE,
    0x00BF,
    // 0xC0
    0x00C0,
    0x00C1,
    0x00C2,
    0x0102,
    0x00C4,
    0x00C5,
    0x00C6,
    0x00C7,
    0x00C8,
    0x00C9,
    0x00CA,
    0x00CB,
    0x0300,
    0x00CD,
    0x00CE,
    0x00CF,
    // 0xD0
    0x0110,
    0x00D1,
    0x0309,
    0x00D3,
    0x00D4,
    0x01A0,
    0x00D6,
    0x00D7,
    0x00D8,
    0x00D9,
    0x00DA,
    0x00DB,
    0x00DC,
    0x01AF,
    0x0303,
    0x00DF,
    // 0xE0
    0x00E0,
    0x00E1,
    0x00E2,
    0x0103,
    0x00E4,
    0x00E5,
    0x00E6,
    0x00E7,
    0x00E8,
    0x00E9,
    0x00EA,
    0x00EB,
    0x0301,
    0x00ED,
    0x00EE,
    0x00EF,
    // 0xF0
    0x0111,
    0x00F1,
    0x0323,
    0x00F3,
    0x00F4,
    0x01A1,
    0x00F6,
    0x00F7,
    0x00F8,
    0x00F9,
    0x00FA,
    0x00FB,
    0x00FC,
    0x01B0,
    0x20AB,
    0x00FF,
};

struct ReverseEntry {
    char16_t unit;
    uint8_t byte;
};

// The high half sorted by code unit, for the way back.
const std::array<ReverseEntry, 128>& ReverseTable() {
    // Built once, on the first call; C++ makes the initialisation of a local static safe between
    // threads. Each entry keeps its byte beside its unit because sorting loses the index: U+20AB
    // sits at index 0x7E and so carries byte 0xFE.
    static const std::array<ReverseEntry, 128> table = [] {
        std::array<ReverseEntry, 128> t{};
        for (size_t i = 0; i < 128; ++i) {
            t[i] = {kCp1258High[i], static_cast<uint8_t>(0x80 + i)};
        }
        std::sort(t.begin(), t.end(),
                  [](const ReverseEntry& a, const ReverseEntry& b) { return a.unit < b.unit; });
        return t;
    }();
    return table;
}

// Characters with no byte of their own in code page 1258 that it can still spell: a base
// letter and up to two of its combining marks, or the one byte a canonical singleton stands
// for. Generated from Unicode's canonical decompositions (tools/text/cp1258_decompositions.py,
// whose --check runs as a test), sorted by code unit.
struct Decomposed {
    char16_t unit;
    // How many entries of bytes are in use; the rest of the array is not output.
    uint8_t count;
    uint8_t bytes[3];
};
constexpr Decomposed kDecomposed[] = {
#include "platform/text/Cp1258Decompositions.inc"
};
// Utf16ToCp1258Decomposed finds its row by binary search, which would miss entries in an unsorted
// table, so a wrong order stops the build.
static_assert(std::is_sorted(std::begin(kDecomposed), std::end(kDecomposed),
                             [](const Decomposed& a, const Decomposed& b) { return a.unit < b.unit; }));

constexpr char16_t kReplacement = 0xFFFD;

char16_t Cp1258Unit(uint8_t b) {
    return b < 0x80 ? char16_t(b) : kCp1258High[b - 0x80];
}

// ASCII maps to itself and the rest is looked up by binary search: U+01A1 gives 0xF5. The result
// '?' may mean a real question mark or a character without a byte, so a caller that must tell them
// apart compares the input with '?' as well.
char Cp1258Byte(char16_t u) {
    if (u < 0x80) {
        return static_cast<char>(u);
    }
    const auto& table = ReverseTable();
    auto it = std::lower_bound(table.begin(), table.end(), u,
                               [](const ReverseEntry& e, char16_t v) { return e.unit < v; });
    if (it != table.end() && it->unit == u) {
        return static_cast<char>(it->byte);
    }
    return '?';
}

// UTF-8 to code points. Ill-formed input yields one U+FFFD per maximal ill-formed subpart, as
// the Unicode standard recommends.
template <typename Sink>
void DecodeUtf8(std::string_view s, Sink&& sink) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        uint8_t b = static_cast<uint8_t>(s[i]);
        if (b < 0x80) {
            sink(char32_t(b));
            ++i;
            continue;
        }
        int len = 0;
        char32_t cp = 0;
        uint8_t lo = 0x80, hi = 0xBF;  // the allowed range of the second byte
        // The lead bytes C0 and C1 are left out because they could only begin overlong forms of
        // ASCII characters.
        if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
            cp = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            cp = b & 0x0F;
            // After E0 a second byte below A0 would spell a character that fits in two bytes, so
            // the range is narrowed here, before any bits are combined.
            if (b == 0xE0)
                lo = 0xA0;
            if (b == 0xED)
                hi = 0x9F;  // no surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            cp = b & 0x07;
            // The same for four bytes: F0 needs at least 90 to get past U+FFFF, and F4 at most 8F
            // to stay within U+10FFFF.
            if (b == 0xF0)
                lo = 0x90;
            if (b == 0xF4)
                hi = 0x8F;
        } else {
            // Continuation bytes without a lead, and bytes that cannot start a character, are
            // replaced one at a time.
            sink(char32_t(kReplacement));
            ++i;
            continue;
        }
        size_t j = 1;
        bool ok = true;
        for (; j < static_cast<size_t>(len); ++j) {
            if (i + j >= n) {
                ok = false;
                break;
            }
            uint8_t c = static_cast<uint8_t>(s[i + j]);
            uint8_t l = j == 1 ? lo : 0x80, h = j == 1 ? hi : 0xBF;
            if (c < l || c > h) {
                ok = false;
                break;
            }
            // Each continuation byte adds six bits. E2 82 AC starts as 2, becomes 0x82 and then
            // 0x20AC.
            cp = (cp << 6) | (c & 0x3F);
        }
        if (!ok) {
            sink(char32_t(kReplacement));
            // Skips the bytes that were acceptable and leaves the offending one to be read afresh.
            // E1 80 41 gives one U+FFFD and then 'A'. Since j starts at 1, the loop always moves
            // on.
            i += j;
            continue;
        }
        sink(cp);
        i += len;
    }
}

// Does not check for surrogates or values past U+10FFFF; the callers pass table units, decoded
// code points, or UTF-16 whose lone surrogates were already replaced.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Past U+FFFF the 20 bits left after subtracting 0x10000 are split in two halves of ten. U+1F600
// leaves 0xF600, which gives D83D and DE00.
void AppendUtf16(std::u16string& out, char32_t cp) {
    if (cp < 0x10000) {
        out += static_cast<char16_t>(cp);
    } else {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 + (cp >> 10));
        out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
}

// One iconv conversion with '?' for what cannot be converted. `from` is the source charset;
// `stepOver` tells how many bytes an unconvertible character of the source takes.
template <typename Step>
std::string IconvConvert(const char* to, const char* from, std::string_view in, Step stepOver) {
    std::string out;
    iconv_t cd = iconv_open(to, from);
    // When the system has no converter for the pair the result is empty, which looks the same as
    // the result for empty input.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return out;
    }
    out.reserve(in.size() * 2);
    // iconv's signature takes a non-const pointer, but it only reads the source.
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buffer[1024];
    while (srcLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        // Appended before the result is examined, because iconv may have written converted text
        // into the buffer before it stopped at a problem.
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (r != static_cast<size_t>(-1)) {
            continue;
        }
        // The output buffer was full, not the input bad. Its contents are already saved, so the
        // next pass goes on from the advanced src with an empty buffer.
        if (errno == E2BIG) {
            continue;
        }
        // EILSEQ (no such character) or EINVAL (cut short at the end): one '?' for it.
        size_t skip = std::min(srcLeft, std::max<size_t>(1, stepOver(src, srcLeft)));
        out += '?';
        src += skip;
        srcLeft -= skip;
        // Puts the converter back in its initial state after the error, before it resumes behind
        // the skipped character.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    return out;
}

// Takes the length the lead byte promises, but stops early at a byte that is not a continuation. A
// four-byte character that 949 lacks thus becomes one '?', while for E2 82 41 it gives 2 and the
// 'A' survives.
size_t Utf8SequenceLength(const char* p, size_t left) {
    uint8_t b = static_cast<uint8_t>(*p);
    size_t len = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    size_t i = 1;
    while (i < len && i < left && (static_cast<uint8_t>(p[i]) & 0xC0) == 0x80) {
        ++i;
    }
    return i;
}

// Gives 2 only for a lead byte followed by a possible trail byte. With 81 30 it gives 1, so the
// '0' is converted by itself instead of vanishing into the '?'.
size_t Cp949SequenceLength(const char* p, size_t left) {
    uint8_t b = static_cast<uint8_t>(*p);
    if (b >= 0x81 && b <= 0xFE && left >= 2) {
        uint8_t t = static_cast<uint8_t>(p[1]);
        // A valid trail byte belongs to this character; anything else starts the next one.
        if ((t >= 0x41 && t <= 0x5A) || (t >= 0x61 && t <= 0x7A) || (t >= 0x81 && t <= 0xFE)) {
            return 2;
        }
    }
    return 1;
}

// Converts bytes of the code page to UTF-16; false for an unknown code page.
bool DecodeBytes(unsigned codePage, std::string_view in, std::u16string& out) {
    switch (codePage) {
        case CP_ACP:
        case CP_1258:
            out = Cp1258ToUtf16(in);
            return true;
        case CP_UTF8:
            out = Utf8ToUtf16(in);
            return true;
        case CP_949:
            out = Utf8ToUtf16(Cp949ToUtf8(in));
            return true;
        default:
            return false;
    }
}

// The counterpart of DecodeBytes, with the same set of code pages; a page added to one should be
// added to the other. CP_ACP means 1258 here, whatever the system's locale is.
bool EncodeUnits(unsigned codePage, std::u16string_view in, std::string& out) {
    switch (codePage) {
        case CP_ACP:
        case CP_1258:
            out = Utf16ToCp1258(in);
            return true;
        case CP_UTF8:
            out = Utf16ToUtf8(in);
            return true;
        case CP_949:
            out = Utf8ToCp949(Utf16ToUtf8(in));
            return true;
        default:
            return false;
    }
}

// srcLen -1 means the text up to and including its NUL; other negative lengths and 0 fail.
template <typename Char>
bool SourceLength(const Char* src, int srcLen, size_t& len) {
    if (!src || srcLen == 0 || srcLen < -1) {
        return false;
    }
    if (srcLen == -1) {
        // Counting the NUL makes it part of the converted text, so "abc" has length 4 and the
        // output is terminated too. With an explicit length no terminator is added.
        len = std::char_traits<Char>::length(src) + 1;
    } else {
        len = static_cast<size_t>(srcLen);
    }
    return true;
}

// Hands over the finished text or reports its size, counted in elements of Char. A dstLen of 0
// asks for the size and dst may then be null. A buffer that is too small gets nothing written and
// the answer is 0, not a shortened text.
template <typename Char, typename Str>
int Deliver(const Str& converted, Char* dst, int dstLen) {
    if (dstLen < 0 || converted.size() > static_cast<size_t>(INT32_MAX)) {
        return 0;
    }
    const int needed = static_cast<int>(converted.size());
    if (dstLen == 0) {
        return needed;
    }
    if (!dst || needed > dstLen) {
        return 0;
    }
    std::copy(converted.begin(), converted.end(), dst);
    return needed;
}

}  // namespace

// Converts the whole text into a temporary string first, for a size query too, so asking for the
// size and then converting does the work twice. A result of 0 covers a bad argument, an unknown
// code page and a buffer that is too small alike.
int MultiByteToWideChar(unsigned codePage, const char* src, int srcLen, char16_t* dst, int dstLen) {
    size_t len = 0;
    if (!SourceLength(src, srcLen, len) || dstLen < 0) {
        return 0;
    }
    std::u16string converted;
    if (!DecodeBytes(codePage, std::string_view(src, len), converted)) {
        return 0;
    }
    return Deliver(converted, dst, dstLen);
}

int WideCharToMultiByte(unsigned codePage, const char16_t* src, int srcLen, char* dst, int dstLen) {
    size_t len = 0;
    if (!SourceLength(src, srcLen, len) || dstLen < 0) {
        return 0;
    }
    std::string converted;
    if (!EncodeUnits(codePage, std::u16string_view(src, len), converted)) {
        return 0;
    }
    return Deliver(converted, dst, dstLen);
}

// Gives one unit per byte, so positions match between input and output. Combining marks stay
// separate: 61 EC becomes U+0061 U+0301 and is not composed into one character.
std::u16string Cp1258ToUtf16(std::string_view bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        out += Cp1258Unit(static_cast<uint8_t>(c));
    }
    return out;
}

// Handles each unit by itself, so a surrogate pair becomes two '?'. Precomposed letters that the
// page can only spell with a mark become '?' as well; Utf16ToCp1258Decomposed keeps those.
std::string Utf16ToCp1258(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char16_t u : text) {
        out += Cp1258Byte(u);
    }
    return out;
}

std::string Cp1258ToUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    for (char c : bytes) {
        AppendUtf8(out, Cp1258Unit(static_cast<uint8_t>(c)));
    }
    return out;
}

std::string Utf8ToCp1258(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // The range test comes before the narrowing cast, which would otherwise turn U+10041 into 'A'.
    // A character past U+FFFF gives a single '?' here, and so does an ill-formed sequence, through
    // U+FFFD.
    DecodeUtf8(text, [&](char32_t cp) { out += cp < 0x10000 ? Cp1258Byte(char16_t(cp)) : '?'; });
    return out;
}

std::string Cp949ToUtf8(std::string_view bytes) {
    return IconvConvert("UTF-8", "CP949", bytes, Cp949SequenceLength);
}

std::string Utf8ToCp949(std::string_view text) {
    return IconvConvert("CP949", "UTF-8", text, Utf8SequenceLength);
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    // Enough for the worst case: one unit takes at most three bytes, and a surrogate pair takes
    // four for its two units.
    out.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t u = text[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Joins the halves again, so D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // extra increment keeps the low half from being read again as a lone surrogate.
            u = 0x10000 + ((u - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            u = kReplacement;  // a lone surrogate
        }
        AppendUtf8(out, u);
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    DecodeUtf8(text, [&](char32_t cp) { AppendUtf16(out, cp); });
    return out;
}

// Tries the single byte first and turns to the decomposition table only when there is none, so the
// output can be longer than the input. A character in neither place stays '?'.
std::string Utf16ToCp1258Decomposed(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (char16_t u : text) {
        char b = Cp1258Byte(u);
        // A genuine question mark also comes back as '?', and the second test spares it the table
        // search.
        if (b == '?' && u != u'?') {
            auto it = std::lower_bound(std::begin(kDecomposed), std::end(kDecomposed), u,
                                       [](const Decomposed& d, char16_t v) { return d.unit < v; });
            if (it != std::end(kDecomposed) && it->unit == u) {
                out.append(reinterpret_cast<const char*>(it->bytes), it->count);
                continue;
            }
        }
        out += b;
    }
    return out;
}

// Because it goes through UTF-16, a character past U+FFFF arrives as two units and gives two '?',
// where Utf8ToCp1258 gives one.
std::string Utf8ToCp1258Decomposed(std::string_view text) {
    return Utf16ToCp1258Decomposed(Utf8ToUtf16(text));
}

// Runs the shared decoder and looks for replacements that the text does not itself contain. Empty
// text is valid.
bool IsValidUtf8(std::string_view text) {
    bool ok = true;
    // A decoded U+FFFD is either an error or the character itself (EF BF BD).
    size_t pos = 0;
    DecodeUtf8(text, [&](char32_t cp) {
        if (!ok)
            return;
        if (cp == kReplacement) {
            ok = text.substr(pos, 3) == "\xEF\xBF\xBD";
        }
        // Keeps pos at the byte where the next character starts. The length follows from the code
        // point because the decoder rejects overlong forms; after the first error pos is no longer
        // used.
        pos += cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    });
    return ok;
}

}  // namespace platform::text
