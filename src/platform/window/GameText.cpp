#include "platform/window/GameText.h"

#include <cstdint>

#include "platform/text/CodePage.h"

namespace platform::window {
namespace {

constexpr char32_t kGrave = 0x0300, kAcute = 0x0301, kTilde = 0x0303, kHook = 0x0309, kDot = 0x0323;

struct Split {
    char32_t composed, base, mark;
};

// The Vietnamese block (capital, then small letter) and the Latin letters with a tone mark
// that code page 1258 has no byte for.
constexpr Split kSplits[] = {
    {0x1EA0, U'A', kDot},    {0x1EA2, U'A', kHook},   {0x1EA4, 0xC2, kAcute},
    {0x1EA6, 0xC2, kGrave},  {0x1EA8, 0xC2, kHook},   {0x1EAA, 0xC2, kTilde},
    {0x1EAC, 0xC2, kDot},    {0x1EAE, 0x102, kAcute}, {0x1EB0, 0x102, kGrave},
    {0x1EB2, 0x102, kHook},  {0x1EB4, 0x102, kTilde}, {0x1EB6, 0x102, kDot},
    {0x1EB8, U'E', kDot},    {0x1EBA, U'E', kHook},   {0x1EBC, U'E', kTilde},
    {0x1EBE, 0xCA, kAcute},  {0x1EC0, 0xCA, kGrave},  {0x1EC2, 0xCA, kHook},
    {0x1EC4, 0xCA, kTilde},  {0x1EC6, 0xCA, kDot},    {0x1EC8, U'I', kHook},
    {0x1ECA, U'I', kDot},    {0x1ECC, U'O', kDot},    {0x1ECE, U'O', kHook},
    {0x1ED0, 0xD4, kAcute},  {0x1ED2, 0xD4, kGrave},  {0x1ED4, 0xD4, kHook},
    {0x1ED6, 0xD4, kTilde},  {0x1ED8, 0xD4, kDot},    {0x1EDA, 0x1A0, kAcute},
    {0x1EDC, 0x1A0, kGrave}, {0x1EDE, 0x1A0, kHook},  {0x1EE0, 0x1A0, kTilde},
    {0x1EE2, 0x1A0, kDot},   {0x1EE4, U'U', kDot},    {0x1EE6, U'U', kHook},
    {0x1EE8, 0x1AF, kAcute}, {0x1EEA, 0x1AF, kGrave}, {0x1EEC, 0x1AF, kHook},
    {0x1EEE, 0x1AF, kTilde}, {0x1EF0, 0x1AF, kDot},   {0x1EF2, U'Y', kGrave},
    {0x1EF4, U'Y', kDot},    {0x1EF6, U'Y', kHook},   {0x1EF8, U'Y', kTilde},
    {0x00C3, U'A', kTilde},  {0x00CC, U'I', kGrave},  {0x00D2, U'O', kGrave},
    {0x00D5, U'O', kTilde},  {0x00DD, U'Y', kAcute},  {0x0128, U'I', kTilde},
    {0x0168, U'U', kTilde},
};

// Small letters follow their capitals at +0x20 among the Latin-1 letters and at +1 beyond them
// (the Vietnamese block, Ĩ ĩ, Ũ ũ, Ă ă, Ơ ơ, Ư ư).
char32_t Small(char32_t capital) {
    return capital < 0x100 ? capital + 0x20 : capital + 1;
}

bool FindSplit(char32_t c, char32_t* base, char32_t* mark) {
    for (const Split& s : kSplits) {
        char32_t small = Small(s.composed);
        if (c == s.composed) {
            *base = s.base;
            *mark = s.mark;
            return true;
        }
        if (c == small) {
            *base = Small(s.base);
            *mark = s.mark;
            return true;
        }
    }
    return false;
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string DecomposeVietnamese(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + 8);
    size_t i = 0;
    while (i < utf8.size()) {
        auto b0 = static_cast<uint8_t>(utf8[i]);
        size_t len = 1;
        char32_t c = 0;
        if (b0 >= 0xC2 && b0 < 0xE0 && i + 1 < utf8.size()) {
            len = 2;
            c = ((b0 & 0x1Fu) << 6) | (static_cast<uint8_t>(utf8[i + 1]) & 0x3Fu);
        } else if (b0 >= 0xE0 && b0 < 0xF0 && i + 2 < utf8.size()) {
            len = 3;
            c = ((b0 & 0x0Fu) << 12) | ((static_cast<uint8_t>(utf8[i + 1]) & 0x3Fu) << 6) |
                (static_cast<uint8_t>(utf8[i + 2]) & 0x3Fu);
        }
        char32_t base = 0, mark = 0;
        if (len > 1 && FindSplit(c, &base, &mark)) {
            AppendUtf8(out, base);
            AppendUtf8(out, mark);
        } else {
            out.append(utf8.substr(i, len));
        }
        i += len;
    }
    return out;
}

std::string Utf8ToGameText(std::string_view utf8) {
    return text::Utf8ToCp1258(DecomposeVietnamese(utf8));
}

std::string GameTextToUtf8(std::string_view cp1258) {
    return text::Cp1258ToUtf8(cp1258);
}

}  // namespace platform::window
