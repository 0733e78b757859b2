#pragma once
// Writers of a whole map: the ".TOM" container (the version and the sections back to back, in
// the order the map load reads them) and the fog file "%d.FOG". The section bytes come from the
// section writers (WorldSections.h, the terrain's and the octree's writers); the tests and the
// demo install build their maps with these.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace datatool {

struct MapContainerDesc {
    float version = 1.4f;
    std::vector<uint8_t> textures, renderUnits, meshes, terrain, water, octree;
};

std::vector<uint8_t> MapContainer(const MapContainerDesc& map);

struct FogFileDesc {
    std::optional<float> start, end;
    // ARGB colours per phase (day, night, dawn, evening); a missing one writes no line.
    std::array<std::optional<uint32_t>, 4> colours;
    bool endMarker = true;
};

// The text as the game's tools write it: the colours as 0xAABBGGRR printed signed.
std::string FogFileText(const FogFileDesc& fog);

}  // namespace datatool
