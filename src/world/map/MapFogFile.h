#pragma once
// The map's fog file ("%d.FOG"): text lines of a key word and a value, from "MAP_FOG_INFO:" to
// "MAP_FOG_INFO_END:". Colours are stored as 0xAABBGGRR printed as signed decimals; the reader
// turns the ones the file sets into ARGB by exchanging their red and blue bytes.
//
// The file is outside input: reading stops at its end even without the end marker, a line
// longer than 255 characters is one line (its tail is not taken for a line of its own), and a
// value that does not parse leaves the setting as it was.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "world/map/WorldState.h"

constexpr size_t kFogLineLimit = 255;  // characters of a line the keys and values are read from

// The keys, compared exactly (case matters).
constexpr const char* kFogKeyInfo = "MAP_FOG_INFO:";
constexpr const char* kFogKeyStart = "MAP_FOG_START:";
constexpr const char* kFogKeyEnd = "MAP_FOG_END:";
constexpr const char* kFogKeyColours[TimePhase::kCount] = {
    "MAP_FOG_COLOR_DAY:", "MAP_FOG_COLOR_NIGHT:", "MAP_FOG_COLOR_DAWN:",
    "MAP_FOG_COLOR_EVENING:"};
constexpr const char* kFogKeyInfoEnd = "MAP_FOG_INFO_END:";

// Red (bits 0-7) and blue (bits 16-23) exchanged; alpha and green stay.
constexpr uint32_t SwapRedBlue(uint32_t c) {
    return (c & 0xFF00FF00u) | ((c & 0xFFu) << 16) | ((c >> 16) & 0xFFu);
}

// Reads the text of an opened fog file into the settings: present becomes 1, every key found
// sets its value, the colours it set are converted to ARGB. Settings it does not name keep
// their value.
void ParseMapFogText(std::string_view text, MapFogSettings& fog);
