/*
 * Converts text between UTF-8 and single bytes through one small table. Both directions rest on
 * the same lookup from byte to code point, the encoder by searching it backwards, so a changed
 * table entry changes both together.
 */
#pragma once
// Stand-in code page 1258 conversions for the tests of this area until the text layer's own
// conversions are linked: weak definitions, so the real ones take over once they exist.
#include <string>
#include <string_view>

#include "platform/text/CodePage.h"

namespace platform::text {
namespace stub {
inline char32_t High(unsigned b) {
    static const char32_t kSpecial[][2] = {
        {0xC3, 0x102}, {0xCC, 0x300}, {0xD0, 0x110}, {0xD2, 0x309}, {0xD5, 0x1A0},
        {0xDD, 0x1AF}, {0xDE, 0x303}, {0xE3, 0x103}, {0xEC, 0x301}, {0xF0, 0x111},
        {0xF2, 0x323}, {0xF5, 0x1A1}, {0xFD, 0x1B0}, {0xFE, 0x20AB}, {0x80, 0x20AC}};
    for (auto& s : kSpecial)
        if (s[0] == b) return s[1];
    // Upper bytes from 0xA0 that are not in the table stand for themselves, as 0xE0 for U+00E0;
    // 0x81 to 0x9F have no character here.
    return b >= 0xA0 ? b : 0xFFFD;
}
}  // namespace stub

__attribute__((weak)) std::string Utf8ToCp1258(std::string_view t) {
    std::string out;
    for (size_t i = 0; i < t.size();) {
        auto b = static_cast<unsigned char>(t[i]);
        char32_t c = b;
        size_t n = 1;
        if (b >= 0xE0 && i + 2 < t.size()) {
            c = ((b & 0x0F) << 12) | ((t[i + 1] & 0x3F) << 6) | (t[i + 2] & 0x3F);
            n = 3;
        } else if (b >= 0xC0 && i + 1 < t.size()) {
            // For example C4 83 gives (4 << 6) | 3 = 0x103, which the search below turns into byte
            // 0xE3.
            c = ((b & 0x1F) << 6) | (t[i + 1] & 0x3F);
            n = 2;
        }
        i += n;
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        // Stays '?' when no upper byte maps to the character, as with U+1EA1.
        char found = '?';
        for (unsigned k = 0x80; k <= 0xFF; ++k)
            if (stub::High(k) == c) found = static_cast<char>(k);
        out += found;
    }
    return out;
}

__attribute__((weak)) std::string Cp1258ToUtf8(std::string_view bytes) {
    std::string out;
    for (char ch : bytes) {
        auto b = static_cast<unsigned char>(ch);
        char32_t c = b < 0x80 ? b : stub::High(b);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            // Three bytes are enough, as the lookup gives nothing above 0xFFFD: 0x80 becomes
            // U+20AC, written E2 82 AC.
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

}  // namespace platform::text
