#include "world/map/MapFogFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The first word of the line and the text after it.
std::string_view FirstWord(std::string_view line, std::string_view* rest) {
    size_t i = 0;
    while (i < line.size() && IsSpace(line[i]))
        ++i;
    size_t j = i;
    while (j < line.size() && !IsSpace(line[j]))
        ++j;
    *rest = line.substr(j);
    return line.substr(i, j - i);
}

// A decimal value after the key, as the scan "%s %f" / "%s %d" takes it: leading blanks, then
// a number; false when none is there.
bool ParseFloat(std::string_view rest, float* out) {
    const std::string s(rest);
    const char* p = s.c_str();
    char* end = nullptr;
    errno = 0;
    const float v = std::strtof(p, &end);
    if (end == p)
        return false;
    *out = v;
    return true;
}

bool ParseColour(std::string_view rest, uint32_t* out) {
    const std::string s(rest);
    const char* p = s.c_str();
    char* end = nullptr;
    const long long v = std::strtoll(p, &end, 10);
    if (end == p)
        return false;
    // Signed decimal of the 32-bit word; an unsigned spelling is taken as the same word.
    *out = static_cast<uint32_t>(static_cast<unsigned long long>(v));
    return true;
}

}  // namespace

void ParseMapFogText(std::string_view text, MapFogSettings& fog) {
    fog.fogFilePresent = 1;
    bool set[TimePhase::kCount] = {};
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        if (nl == std::string_view::npos)
            nl = text.size();
        std::string_view line = text.substr(at, nl - at);
        at = nl + 1;
        if (line.size() > kFogLineLimit)
            line = line.substr(0, kFogLineLimit);
        // A NUL ends the line as it would end the line buffer.
        if (const size_t z = line.find('\0'); z != std::string_view::npos)
            line = line.substr(0, z);
        std::string_view rest;
        const std::string_view key = FirstWord(line, &rest);
        if (key == kFogKeyInfoEnd)
            break;
        if (key == kFogKeyStart) {
            ParseFloat(rest, &fog.fogStart);
        } else if (key == kFogKeyEnd) {
            ParseFloat(rest, &fog.fogEnd);
        } else {
            for (int i = 0; i < TimePhase::kCount; ++i)
                if (key == kFogKeyColours[i] && ParseColour(rest, &fog.colours[i]))
                    set[i] = true;
        }
    }
    for (int i = 0; i < TimePhase::kCount; ++i)
        if (set[i])
            fog.colours[i] = SwapRedBlue(fog.colours[i]);
}
