// The demo install's map 101: the container assembled from the section writers, its fog file
// and path graph, and the files the map folder shares with every map.
#include "DemoMap101.h"

#include "Demo.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "MapFiles.h"
#include "OctreeSections.h"
#include "PathGraphFile.h"
#include "TerrainSections.h"
#include "WorldSections.h"
#include "model/CFlag.h"
#include "platform/gfx/image/ImageCodec.h"

namespace datatool {

namespace {

namespace img = platform::gfx::image;
namespace fs = std::filesystem;

constexpr int kDemoCells = 16;
constexpr float kDemoVersion = 1.4f;

// Banners hung by their top edges near the spawn and the road's first steps: 4 x 4 cloth
// flags, 12 units wide and 9 deep, their top rows about 12 units above the ground.
constexpr int32_t kBannerTexture = 2;
constexpr int kBannerCount = 4;
MeshDesc DemoBanner(int i) {
    const float at[kBannerCount][3] = {{30, 16, -6}, {-42, 16, -6}, {68, 18, -88}, {40, 18, -70}};
    FlagRecord rec;
    rec.kind = FlagKind::kTopEdge;
    rec.columnsMinusOne = 3;
    rec.triangleCount = 18;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            rec.vertices.push_back({c * 4.0f, r * -3.0f, 0.0f, c / 3.0f, r / 3.0f});
    rec.textureId = kBannerTexture;
    MeshDesc m;
    m.meshId = 4 + i;
    m.kind = mapformat::kMeshClothFlag;
    const float* p = at[i];
    m.world = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, p[0], p[1], p[2], 1};
    m.boundsMin = {p[0] - 2, p[1] - 14, p[2] - 8};
    m.boundsMax = {p[0] + 14, p[1] + 1, p[2] + 8};
    m.clothRecord = FlagRecordBytes(rec);
    return m;
}

bool WriteBytes(const std::string& installDir, const std::string& rel, const void* data,
                size_t size, std::string* error) {
    const fs::path path = fs::path(installDir) / rel;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(static_cast<const char*>(data), std::streamsize(size));
    if (!f) {
        *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

bool WritePicture(const std::string& installDir, const std::string& rel, int w, int h,
                  img::FileFormat format, const std::function<uint32_t(int, int)>& argb,
                  std::string* error) {
    img::Image picture = img::Image::Create(img::Format::A8R8G8B8, uint32_t(w), uint32_t(h));
    std::vector<uint8_t>& px = picture.Surface(0, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = argb(x, y);
            const size_t at = (size_t(y) * size_t(w) + size_t(x)) * 4;
            px[at + 0] = uint8_t(c);
            px[at + 1] = uint8_t(c >> 8);
            px[at + 2] = uint8_t(c >> 16);
            px[at + 3] = uint8_t(c >> 24);
        }
    std::vector<uint8_t> bytes;
    if (img::SaveToMemory(picture, format, &bytes) != img::Status::Ok) {
        *error = "cannot encode " + rel;
        return false;
    }
    return WriteBytes(installDir, rel, bytes.data(), bytes.size(), error);
}

// A box of six faces, four vertices and two triangles each, centred on the origin.
void AddBox(RenderUnitDesc& unit, float hx, float hy, float hz) {
    using V = mapformat::RenderUnitVertex;
    const float n[6][3] = {{0, 0, -1}, {0, 0, 1}, {-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (int f = 0; f < 6; ++f) {
        // Two axes across the face and the face's own offset.
        const int axis = f / 2;
        const float side = (f % 2) ? 1.0f : -1.0f;
        const float half[3] = {hx, hy, hz};
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        const uint16_t base = uint16_t(unit.vertices.size());
        const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
        for (const auto& c : corners) {
            V vert{};
            float p[3];
            p[axis] = side * half[axis];
            p[u] = c[0] * half[u];
            p[v] = c[1] * half[v];
            for (int i = 0; i < 3; ++i) {
                vert.position[i] = p[i];
                vert.normal[i] = n[f][i];
            }
            vert.u = (c[0] + 1) / 2;
            vert.v = (c[1] + 1) / 2;
            unit.vertices.push_back(vert);
        }
        unit.indices.insert(unit.indices.end(),
                            {base, uint16_t(base + 1), uint16_t(base + 2), uint16_t(base + 2),
                             uint16_t(base + 1), uint16_t(base + 3)});
    }
}

constexpr float kHouse[3] = {-120, 15, 100};

// The terrain's cell of a world x and row of a world z on the 16 x 16 grid.
int CellIndex(float x) {
    return x > 0 ? int(kDemoCells / 2 + x / 40) : kDemoCells / 2 - int(x / -40) - 1;
}
int RowIndex(float z) {
    return z < 0 ? int(kDemoCells / 2 - z / 40) : kDemoCells / 2 - int(z / 40) - 1;
}

std::array<float, 16> Translation(float x, float y, float z) {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
}

// The grid tree is laid from the origin with rows along +z; the terrain's grid is centred on
// the origin with rows growing as z falls. Moves every box there and lists each leaf's meshes
// again by the moved box.
void PlaceOnTerrain(OctreeNodeDesc& n, const std::vector<OctreeMeshBox>& meshes) {
    const float half = kDemoCells * 40.0f / 2;
    const float minZ = n.minimum[2], maxZ = n.maximum[2];
    n.minimum[0] -= half;
    n.maximum[0] -= half;
    n.minimum[2] = half - maxZ;
    n.maximum[2] = half - minZ;
    for (int i = 0; i < 3; ++i)
        n.centre[i] = (n.minimum[i] + n.maximum[i]) * 0.5f;
    if (n.leaf) {
        n.meshIds.clear();
        for (const OctreeMeshBox& m : meshes)
            if (m.maximum[0] >= n.minimum[0] && m.minimum[0] <= n.maximum[0] &&
                m.maximum[2] >= n.minimum[2] && m.minimum[2] <= n.maximum[2])
                n.meshIds.push_back(m.id);
    }
    for (auto& child : n.children)
        PlaceOnTerrain(child.second, meshes);
}

std::vector<uint8_t> DemoContainer() {
    MapContainerDesc map;
    map.version = kDemoVersion;
    map.textures = TextureSection(
        {{0, 0, "stone.bmp", {}}, {1, 1, "wood.bmp", {}}, {kBannerTexture, 1, "banner.bmp", {}}});

    // A static unit's vertices are in world space (its mesh's matrix places only its box and
    // collision); the animated unit is placed by its mesh's matrix.
    RenderUnitDesc house;
    house.id = 1;
    house.textureId = 0;
    AddBox(house, 20, 15, 20);
    for (auto& v : house.vertices) {
        v.position[0] += kHouse[0];
        v.position[1] += kHouse[1];
        v.position[2] += kHouse[2];
    }
    RenderUnitDesc mill = house;
    mill.id = 2;
    mill.textureId = 1;
    mill.vertices.clear();
    mill.indices.clear();
    AddBox(mill, 4, 12, 4);
    mill.animated = 1;
    mill.frameCount = 60;
    mill.positionKeys = {{0, 0, 0, 0, 0}, {4800, 0, 6, 0, 0}, {9600, 0, 0, 0, 0}};
    mill.rotationKeys = {{0, 0, 0, 0, 1}, {9600, 0, 0, 0, 1}};
    mill.scaleKeys = {{0, 1, 1, 1, 0}};
    map.renderUnits = RenderUnitSection({house, mill}, kDemoVersion);

    MeshSectionDesc meshes;
    MeshDesc a;
    a.meshId = 1;
    a.unitId = 1;
    a.boundsMin = {-140, 0, 80};
    a.boundsMax = {-100, 30, 120};
    FillMeshColours(a, house.vertices.size(), 0xFFE0D0C0, 0x00101010);
    MeshDesc b;
    b.meshId = 2;
    b.unitId = 2;
    b.animated = 1;
    b.world = Translation(100, 12, -90);
    b.boundsMin = {96, 0, -94};
    b.boundsMax = {104, 24, -86};
    FillMeshColours(b, mill.vertices.size(), 0xFFFFFFFF, 0);
    MeshDesc glow;
    glow.meshId = 3;
    glow.kind = mapformat::kMeshLightGlow;
    glow.lightType = 0;
    glow.world = Translation(-100, 34, 100);
    glow.boundsMin = {-102, 32, 98};
    glow.boundsMax = {-98, 36, 102};
    a.links = {3};
    meshes.meshes = {a, b, glow};
    for (int i = 0; i < kBannerCount; ++i)
        meshes.meshes.push_back(DemoBanner(i));
    map.meshes = MeshSection(meshes, kDemoVersion);

    // The meshes each cell lists (the terrain refreshes their colours around the player).
    std::vector<DemoCellMesh> onCells;
    for (const MeshDesc& m : meshes.meshes) {
        if (m.kind != mapformat::kMeshOrdinary)
            continue;
        const int c0 = CellIndex(m.boundsMin[0]), c1 = CellIndex(m.boundsMax[0]);
        const int r0 = RowIndex(m.boundsMax[2]), r1 = RowIndex(m.boundsMin[2]);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                onCells.push_back({c, r, m.meshId});
    }
    WriteDemoTerrainSection(map.terrain, onCells);
    WriteDemoWaterSection(map.water);
    const std::vector<OctreeMeshBox> boxes = OctreeMeshBoxes(meshes.meshes);
    OctreeNodeDesc tree = GridOctree(kDemoCells, kDemoCells, 40.0f, 2, boxes, -40, 60);
    PlaceOnTerrain(tree, boxes);
    WriteOctreeSection(map.octree, tree);
    return MapContainer(map);
}

// One obstacle: the house's footprint as a closed outline, registered in the cells it covers.
std::vector<uint8_t> DemoPathGraph() {
    PathGraphDesc graph;
    graph.newLayout = true;
    graph.version = 1.0f;
    graph.rows = graph.columns = kDemoCells;
    PovSetDesc house = ClosedOutline({{-140, 80}, {-100, 80}, {-100, 120}, {-140, 120}});
    // x -140..-100 and z 80..120 lie in columns 4..5 and rows 4..5 of the 16 x 16 grid.
    for (int row = 4; row <= 5; ++row)
        for (int column = 4; column <= 5; ++column)
            house.cells.push_back({column, row});
    graph.sets.push_back(house);
    return PathGraphFile(graph);
}

}  // namespace

// One map folder of the demo ground: the container, path graph, fog and the map's pictures.
static bool WriteDemoGround(const std::string& installDir, const std::string& map,
                     const std::string& number, std::string* error) {
    const std::vector<uint8_t> tom = DemoContainer();
    if (!WriteBytes(installDir, map + number + ".TOM", tom.data(), tom.size(), error))
        return false;
    const std::vector<uint8_t> pov = DemoPathGraph();
    if (!WriteBytes(installDir, map + number + "_POV.TOM", pov.data(), pov.size(), error))
        return false;
    FogFileDesc fog;
    fog.start = 300.0f;
    fog.end = 900.0f;
    fog.colours = {0xFF6F9FD8u, 0xFF181525u, 0xFF98B1C7u, 0xFFE09060u};
    const std::string fogText = FogFileText(fog);
    if (!WriteBytes(installDir, map + number + ".FOG", fogText.data(), fogText.size(), error))
        return false;
    auto stone = [](int x, int y) {
        const uint32_t g = uint32_t(150 + ((x / 4 + y / 4) % 2) * 40);
        return 0xFF000000u | g << 16 | (g - 20) << 8 | (g - 40);
    };
    auto wood = [](int x, int) {
        return 0xFF000000u | uint32_t(140 + (x % 8) * 6) << 16 | 90u << 8 | 40u;
    };
    if (!WritePicture(installDir, map + "stone.bmp", 32, 32, img::FileFormat::Bmp, stone, error) ||
        !WritePicture(installDir, map + "wood.bmp", 32, 32, img::FileFormat::Bmp, wood, error))
        return false;
    // The banner: red with a gold band across its middle.
    auto banner = [](int, int y) { return y >= 12 && y < 20 ? 0xFFE0B030u : 0xFFC02020u; };
    if (!WritePicture(installDir, map + "banner.bmp", 32, 32, img::FileFormat::Bmp, banner,
                      error))
        return false;

    return true;
}

bool WriteDemoMap101(const std::string& installDir, std::string* error) {
    const std::string zur = "datas/ZURData/";
    for (int number : kDemoGroundMaps)
        if (!WriteDemoGround(installDir, zur + std::to_string(number) + "/", std::to_string(number),
                             error))
            return false;

    // The light glows' pictures, the heat haze's fire and height pictures, shared by all maps.
    std::vector<std::string> glows = {"PLTYPE_0.d2s", "PLTYPE_2.d2s", "PLTYPE_3.d2s"};
    for (int i = 1; i <= 8; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "PLTYPE_1-%02d.d2s", i);
        glows.push_back(name);
    }
    for (const std::string& g : glows) {
        auto spot = [](int x, int y) {
            const int dx = x - 16, dy = y - 16;
            const int d2 = dx * dx + dy * dy;
            const uint32_t a = d2 >= 256 ? 0u : uint32_t(255 - d2);
            return a << 24 | 0x00FFE0A0u;
        };
        if (!WritePicture(installDir, zur + g, 32, 32, img::FileFormat::Dds, spot, error))
            return false;
    }
    auto fire = [](int x, int y) {
        return 0xFF000000u | uint32_t(200 + (x + y) % 56) << 16 | uint32_t(80 + y * 2) << 8;
    };
    auto bump = [](int x, int y) {
        const uint32_t h = uint32_t((x * 37 + y * 91) % 256);
        return 0xFF000000u | h << 16 | h << 8 | h;
    };
    if (!WritePicture(installDir, zur + "firelast.bmp", 32, 32, img::FileFormat::Bmp, fire,
                      error) ||
        !WritePicture(installDir, zur + "Waterbump.bmp", 32, 32, img::FileFormat::Bmp, bump,
                      error))
        return false;
    // The morph shader's text is data: the GL backend's stand-in goes by the file name.
    const std::string shader = "vs.1.1\n";
    return WriteBytes(installDir, zur + "TWEEN_VS.vsh", shader.data(), shader.size(), error);
}

}  // namespace datatool
