#pragma once
// The old-format pre-game scene files: the map-object record that the scene's object set reads
// one per object, the scene file (textures, objects, and on the login scene the water), and the
// demo install's login and select scenes with their sky. Any count or length can be given a
// wrong value on purpose to make a broken file.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "TerrainSections.h"

namespace datatool {

struct MapObjectVertex {
    float x, y, z;
    float nx, ny, nz;
    uint32_t diffuse, specular;
    float u, v;
};
static_assert(sizeof(MapObjectVertex) == 40);

struct MapObjectPartDesc {
    std::string texture;
    int32_t minVertex = 0, vertexCount = 0, startTriangle = 0, triangleCount = 0;
    int32_t noMipmap = 0, kept = 0;
    std::optional<int32_t> lengthField;
};

// A floor or second triangle of an instance: three corners, the plane normal and distance.
using InstanceTriangleDesc = std::array<float, 13>;

struct MapObjectInstanceDesc {
    std::string name;
    std::array<float, 16> world = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::array<float, 3> boxMax = {1, 1, 1}, boxMin = {-1, -1, -1};
    std::vector<InstanceTriangleDesc> floor, second;  // written when the object's flag is set
    std::optional<int32_t> lengthField;
};

struct MapObjectDesc {
    std::string name;
    std::array<float, 3> position = {}, secondVector = {};
    std::vector<MapObjectVertex> vertices;
    std::vector<uint16_t> indices;
    int32_t floorFlag = 0, clothFlag = 0, secondFlag = 0;
    std::vector<MapObjectPartDesc> parts;
    std::vector<MapObjectInstanceDesc> instances;
    std::optional<int32_t> nameLengthField, vertexCountField, indexCountField, partCountField,
        instanceCountField;
};
SectionBytes MapObjectRecord(const MapObjectDesc& object);

// An axis-aligned box (x0..x1, y0..y1, z0..z1) of six faces (no faces left out), one texture
// part over all of them and one instance per translation.
MapObjectDesc BoxObject(const std::string& name, const std::string& texture,
                        std::array<float, 3> min, std::array<float, 3> max,
                        const std::vector<std::array<float, 3>>& placements, float uvRepeat = 1.0f);

struct SceneTextureDesc {
    uint32_t value = 0;
    std::string name;
    std::optional<uint32_t> lengthField;
};
struct SceneFileDesc {
    std::optional<float> version;  // written first when set (the numbered files)
    std::vector<SceneTextureDesc> textures;
    std::vector<MapObjectDesc> objects;
    std::optional<WaterSectionDesc> water;  // the login scene's
    std::optional<uint32_t> textureCountField, objectCountField;
};
SectionBytes SceneFile(const SceneFileDesc& scene);

// The demo install's login.TOM (a ground, a tower and a lake with 32 frames), select.TOM (a
// floor and a wall behind the previews), the day and night sky faces, the two cloud layers
// and the three shader texts.
bool WriteDemoScene(const std::string& installDir, std::string* error);

}  // namespace datatool
