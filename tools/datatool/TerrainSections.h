#pragma once
// Writers of the texture, terrain and water sections of the ".TOM" map container, in the layout
// of src/world/terrain/TerrainSectionFormat.h that CTextureMng::ReadTextureSection,
// CTerrain::ReadTerrainSection and CWaterClassMng::ReadWaterSection take. A field can be given a
// wrong value on purpose to make a broken file. The demo map's terrain and water come from here.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "world/terrain/TerrainSectionFormat.h"

namespace datatool {

using SectionBytes = std::vector<uint8_t>;

struct TextureEntryDesc {
    int32_t id = 0;
    int32_t value = 0;  // the kept value (drawn two-sided when nonzero)
    std::string name;
    std::optional<int32_t> lengthField;
};
SectionBytes TextureSection(const std::vector<TextureEntryDesc>& entries,
                            std::optional<int32_t> countField = {});

// An object surface through a, b, c; its normal faces up (or down) whatever the winding.
terrainformat::SurfaceRecord MakeSurface(int32_t id, std::array<float, 3> a, std::array<float, 3> b,
                                         std::array<float, 3> c, bool faceUp = true,
                                         int32_t extra = 0);

struct TerrainCellDesc {
    std::vector<int32_t> surfaces;
    std::vector<int32_t> meshes;
    int32_t noGround = 0;
    int32_t value2 = 0, value3 = 1;
    std::array<int32_t, terrainformat::kMaxLayers> layerFlags = {1};
    std::optional<int32_t> surfaceCountField, meshCountField;
};

struct TerrainLayerDesc {
    std::string name, mask;
    std::optional<int32_t> nameLengthField, maskLengthField;
};

struct TerrainSectionDesc {
    int32_t rows = 1, columns = 1;  // A (cell rows) and B (cells in a row)
    // (rows + 1) x (columns + 1) grid heights, grid order; empty: flat at 0.
    std::vector<float> heights;
    uint32_t vertexDiffuse = 0xFFFFFFFF, vertexSpecular = 0xFF000000;
    std::vector<terrainformat::SurfaceRecord> surfaces;
    std::vector<TerrainCellDesc> cells;  // rows x columns, row-major; empty: defaults
    std::vector<TerrainLayerDesc> layers;
    std::string shadow = "shadow.bmp";  // at most 15 bytes are written
    // Per phase, one diffuse and one specular colour per grid vertex; empty: phaseColours.
    std::array<std::vector<uint32_t>, terrainformat::kPhaseCount> diffuse, specular;
    std::array<uint32_t, terrainformat::kPhaseCount> phaseColours = {0xFFFFFFFF, 0xFF606080,
                                                                     0xFFC0B0A0, 0xFFE0A080};
    std::optional<int32_t> rowsField, columnsField, surfaceCountField, layerCountField;
    bool cutColours = false;  // leave the colour arrays out (a truncated file)
};

// The world position of grid vertex (row, column) of a grid of the given counts (y = 0).
std::array<float, 3> GridCorner(int32_t rows, int32_t columns, int32_t row, int32_t column);
SectionBytes TerrainSection(const TerrainSectionDesc& terrain);

struct WaterSurfaceDesc {
    std::string name;
    float speedU = 0.0f, speedV = 0.0f;
    std::vector<terrainformat::WaterVertex> vertices;
    std::optional<int32_t> nameLengthField, vertexCountField;
};
struct WaterSectionDesc {
    std::vector<std::string> textures;
    std::vector<WaterSurfaceDesc> surfaces;
    std::optional<int32_t> textureCountField, surfaceCountField;
};
SectionBytes WaterSection(const WaterSectionDesc& water);
// Two triangles of a flat square at height y from (x0, z0) to (x1, z1) in one colour.
std::vector<terrainformat::WaterVertex> WaterQuad(float x0, float z0, float x1, float z1, float y,
                                                  uint32_t diffuse);

// Writes a picture of w x h pixels (ARGB of each pixel from the function) below the folder: a
// TGA (which keeps the alpha of masks) or a BMP.
bool WriteTerrainPicture(const std::string& folder, const std::string& rel, int w, int h, bool tga,
                         uint32_t (*argb)(int x, int y, const void* context), const void* context,
                         std::string* error);

// The demo map 101: a hilly 16 x 16-cell terrain with two layers (grass, and rock on the upper
// half through its mask), a shadow, and a bridge of two surfaces over the valley; its water is
// one pond with the 32 frames of datas/ZURData/water/.
// The map assembly names the meshes standing on cells: (column, row, mesh id).
struct DemoCellMesh {
    int32_t column, row, meshId;
};
void WriteDemoTerrainSection(SectionBytes& out, const std::vector<DemoCellMesh>& meshes = {});
void WriteDemoWaterSection(SectionBytes& out);
// The files those sections name: the layer, mask and shadow pictures of datas/ZURData/101, the
// 32 water frames of distinct colours, and the two shader texts ("vs.1.1").
bool WriteDemoTerrainFiles(const std::string& installDir, std::string* error);

}  // namespace datatool
