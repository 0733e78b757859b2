/*
 * Packs and unpacks the guild uniform's colours, checks the typed colour code, steps the symbol
 * and builds the uniform request. The presets are held as raw 16-bit words: loading copies them in
 * from bytes, and drawing expands them to ARGB on demand. A zero word stands for an empty preset.
 */
#include "windows/social/guild/GuildUniform.h"

#include <cstring>

#include "windows/social/GuildRecord.h"

uint16_t GuildUniformSymbol = 1;

uint16_t PackUniformColour(uint32_t rgb) {
    const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    // Drops the low three bits of each channel: 0xFF8040 gives 31, 16 and 8, packed as 0xFE08,
    // which expands back to 0xFFF88040.
    return static_cast<uint16_t>(0x8000u | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
}

uint32_t ExpandUniformColour(uint16_t c) {
    const uint32_t r = (c >> 10) & 0x1F, g = (c >> 5) & 0x1F, b = c & 0x1F;
    return 0xFF000000u | (r * 8) << 16 | (g * 8) << 8 | (b * 8);
}

std::string LimitUniformCode(const std::string& typed) {
    if (typed.empty())
        return typed;
    uint64_t value = 0;
    for (char c : typed) {
        const bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit)
            return "0";
        const int v = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        // Stops growing once past 0xFFFF, so a text of any length cannot overflow, while later
        // characters are still checked as digits.
        if (value <= 0xFFFF)
            value = value * 16 + static_cast<uint64_t>(v);
    }
    return value > 0xFFFF ? "ffff" : typed;
}

int StepUniformSymbol(int symbol, bool next) {
    if (next)
        return symbol + 1 > kUniformSymbols ? 1 : symbol + 1;
    return symbol <= 1 ? kUniformSymbols : symbol - 1;
}

int UniformPresetAt(int offsetX) {
    if (offsetX < 83 || offsetX > 181)
        return -1;
    const int i = (offsetX - 83) / 20;
    return i < kUniformPresets ? i : kUniformPresets - 1;
}

uint16_t* GetGuildUniformPresets() {
    return GuildUniformColours;
}

void SetGuildUniformPresets(const uint8_t* ten) {
    for (int i = 0; i < kUniformPresets; ++i)
        GuildUniformColours[i] = static_cast<uint16_t>(ten[2 * i] | ten[2 * i + 1] << 8);
}

uint32_t GuildUniformPresetColour(int index) {
    if (index < 0 || index >= kUniformPresets)
        return 0;
    const uint16_t c = GuildUniformColours[index];
    // Black packs to 0x8000, not 0, so it stays distinct from an empty preset.
    return c ? ExpandUniformColour(c) : 0;
}

int BuildUniformRequest(int32_t guildId, uint16_t symbol, uint16_t colour, uint8_t* out) {
    std::memset(out, 0, 22);
    out[2] = kUniformRequestOpcode & 0xFF;
    out[3] = kUniformRequestOpcode >> 8;
    // Payload length: the 22 bytes less the 6-byte header.
    out[4] = 16;
    for (int i = 0; i < 4; ++i)
        out[6 + i] = static_cast<uint8_t>(static_cast<uint32_t>(guildId) >> (8 * i));
    out[10] = 1;
    out[12] = static_cast<uint8_t>(symbol);
    out[13] = static_cast<uint8_t>(symbol >> 8);
    out[14] = static_cast<uint8_t>(colour);
    out[15] = static_cast<uint8_t>(colour >> 8);
    return 22;
}
