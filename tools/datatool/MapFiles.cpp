/*
 * Assembles a map's container bytes and its fog text from plain descriptions, in memory only;
 * writing them to disk is left to the caller.
 */
#include "MapFiles.h"

#include <cstdio>
#include <cstring>

#include "world/map/MapFogFile.h"

namespace datatool {

std::vector<uint8_t> MapContainer(const MapContainerDesc& map) {
    std::vector<uint8_t> out(4);
    std::memcpy(out.data(), &map.version, 4);
    // No length or padding goes between sections, so an empty one leaves no trace.
    for (const std::vector<uint8_t>* s :
         {&map.textures, &map.renderUnits, &map.meshes, &map.terrain, &map.water, &map.octree})
        out.insert(out.end(), s->begin(), s->end());
    return out;
}

std::string FogFileText(const FogFileDesc& fog) {
    std::string out = std::string(kFogKeyInfo) + "\r\n";
    char line[128];
    if (fog.start) {
        std::snprintf(line, sizeof line, "%s %g\r\n", kFogKeyStart, double(*fog.start));
        out += line;
    }
    if (fog.end) {
        std::snprintf(line, sizeof line, "%s %g\r\n", kFogKeyEnd, double(*fog.end));
        out += line;
    }
    for (size_t i = 0; i < fog.colours.size(); ++i) {
        if (!fog.colours[i])
            continue;
        // For example 0xFF102030 becomes 0xFF302010, printed as -13623280. The key is picked by
        // index, so a skipped colour does not shift the others.
        const int32_t stored = static_cast<int32_t>(SwapRedBlue(*fog.colours[i]));
        std::snprintf(line, sizeof line, "%s %d\r\n", kFogKeyColours[i], stored);
        out += line;
    }
    if (fog.endMarker)
        out += std::string(kFogKeyInfoEnd) + "\r\n";
    return out;
}

}  // namespace datatool
