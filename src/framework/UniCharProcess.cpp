/*
 * Converts code page 1258 text to UTF-16 and back, and builds case mapping and the name check on
 * top. Both work on UTF-16 units, so a byte above 127 is judged as the letter it stands for and
 * not by its code page value. Nothing is kept between calls.
 */
#include "framework/UniCharProcess.h"

#include "platform/text/CodePage.h"

namespace {

// The last five values are combining tone marks: code page 1258 writes many Vietnamese vowels as a
// base letter plus a mark. Each unit is judged alone, so a mark passes whatever stands before it.
bool IsAllowedLetter(char16_t c) {
    switch (c) {
        case 0x00C0:
        case 0x00C1:
        case 0x00C2:
        case 0x00C8:
        case 0x00C9:
        case 0x00CA:
        case 0x00CB:
        case 0x00CD:
        case 0x00D3:
        case 0x00D4:
        case 0x00D6:
        case 0x00D9:
        case 0x00DA:
        case 0x00DB:
        case 0x00E0:
        case 0x00E1:
        case 0x00E2:
        case 0x00E8:
        case 0x00E9:
        case 0x00EA:
        case 0x00ED:
        case 0x00F3:
        case 0x00F4:
        case 0x00F9:
        case 0x00FA:
        case 0x0102:
        case 0x0103:
        case 0x0110:
        case 0x0111:
        case 0x01A0:
        case 0x01A1:
        case 0x01AF:
        case 0x01B0:
        case 0x02DC:
        case 0x0300:
        case 0x0301:
        case 0x0303:
        case 0x0309:
        case 0x0323:
            return true;
        default:
            return false;
    }
}

bool IsAsciiAlnum(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

std::string MapAscii(std::string_view text, bool upper) {
    std::u16string w = CUniCharProcess::MultiToWide(text);
    for (char16_t& c : w) {
        // Upper and lower case ASCII letters lie 32 apart: 'a' is 97, 'A' is 65.
        if (upper && c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - 32);
        if (!upper && c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c + 32);
    }
    return CUniCharProcess::WideToMulti(w);
}

}  // namespace

std::u16string CUniCharProcess::MultiToWide(std::string_view text) {
    return platform::text::Cp1258ToUtf16(text);
}

std::string CUniCharProcess::WideToMulti(std::u16string_view text) {
    return platform::text::Utf16ToCp1258(text);
}

std::string CUniCharProcess::ToUpperString(std::string_view text) {
    return MapAscii(text, true);
}
std::string CUniCharProcess::ToLowerString(std::string_view text) {
    return MapAscii(text, false);
}

bool CUniCharProcess::IsValidNameText(std::string_view name,
                                      const std::vector<std::string>& extras) {
    std::u16string wide = MultiToWide(name);
    std::u16string extraUnits;
    for (const std::string& e : extras) {
        std::u16string w = MultiToWide(e);
        // An empty extra has no first character to take, so it adds nothing.
        if (!w.empty())
            extraUnits.push_back(w[0]);
    }
    for (char16_t c : wide) {
        if (IsAsciiAlnum(c))
            continue;
        if (extraUnits.find(c) != std::u16string::npos)
            continue;
        if (IsAllowedLetter(c))
            continue;
        // One refused character fails the whole name; a space, for instance, passes only as an
        // extra.
        return false;
    }
    return true;
}
