// The demo map 101's terrain and water: the sections the map-file assembly appends and the
// pictures and shader texts they name.
#include <cmath>
#include <string>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "Demo.h"
#include "TerrainSections.h"
#include "platform/gfx/image/ImageCodec.h"

namespace datatool {

namespace {

namespace img = platform::gfx::image;
namespace fs = std::filesystem;

// Cells along one side of the map. Heights sit on cell corners, so a side has 17 of them and the
// grid 17 * 17 = 289.
constexpr int kDemoCells = 16;
// The deck stands 24 above the valley floor, which is -18 at x = 0, z = 0.
constexpr float kBridgeY = 6.0f;
// The water lies 10 above the valley floor at the origin. Near x = 110, z = 0 the ground rises to
// about -4 and stands above it.
constexpr float kPondY = -8.0f;

// The first term swings between -14 and 14. The second cuts up to 18 out along z = 0 and fades
// with distance: at z = 50 it still takes off about 6.6.
float DemoHeight(float x, float z) {
    // Rolling hills with a valley along z = 0 that the bridge crosses.
    return 14.0f * std::sin(x / 70.0f) * std::cos(z / 90.0f) - 18.0f * std::exp(-(z * z) / 2500.0f);
}

bool WritePicture(const std::string& installDir, const std::string& rel, int w, int h,
                  img::FileFormat format, const std::function<uint32_t(int, int)>& argb,
                  std::string* error) {
    img::Image picture = img::Image::Create(img::Format::A8R8G8B8, uint32_t(w), uint32_t(h));
    std::vector<uint8_t>& px = picture.Surface(0, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = argb(x, y);
            // Four bytes per pixel, blue first and alpha last, in rows without padding; the index
            // must match the size given to Create.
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
    const fs::path path = fs::path(installDir) / rel;
    // A failure to make the folder is not read from ec; it surfaces as a failed open, which the
    // stream check below reports.
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!f) {
        *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

// Binary mode writes the line ends as they stand in text, on platforms that would otherwise
// translate them too.
bool WriteText(const std::string& installDir, const std::string& rel, const std::string& text,
               std::string* error) {
    const fs::path path = fs::path(installDir) / rel;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << text;
    if (!f) {
        *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

// One of the 32 water frames: one blue with a lighter ripple row that moves down the picture
// as the frames go by. Every frame holds the same colours in the same amounts, so the pond keeps
// its colour while its surface moves.
uint32_t WaterFramePixel(int frame, int, int y) {
    // The light row sits at y = frame / 4 and moves down one row every four frames. The mask wraps
    // negative values (row 0 in frame 4 gives -1 & 7 = 7), so on pictures 8 rows high frame 31
    // leads back into frame 0 without a jump.
    const int ripple = (y - frame / 4) & 7;
    const uint32_t lift = ripple == 0 ? 24u : ripple == 1 ? 12u : 0u;
    return 0xFF000000u | (36u + lift) << 16 | (104u + lift) << 8 | (200u + lift);
}

// Both the water section and the file writer take their names from here, so the list and the files
// agree: water00.bmp to water31.bmp.
std::string WaterFrameName(int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "water%02d.bmp", frame);
    return name;
}

}  // namespace

// Lets callers outside this file use WritePicture with a plain function pointer. context is handed
// to argb unchanged for each pixel and needs to live just until the call returns.
bool WriteTerrainPicture(const std::string& folder, const std::string& rel, int w, int h, bool tga,
                         uint32_t (*argb)(int, int, const void*), const void* context,
                         std::string* error) {
    return WritePicture(folder, rel, w, h, tga ? img::FileFormat::Tga : img::FileFormat::Bmp,
                        [&](int x, int y) { return argb(x, y, context); }, error);
}

// Fills a description of the map and appends its encoded bytes to out, leaving what out already
// holds in place.
void WriteDemoTerrainSection(SectionBytes& out, const std::vector<DemoCellMesh>& meshes) {
    TerrainSectionDesc t;
    t.rows = t.columns = kDemoCells;
    for (int r = 0; r <= kDemoCells; ++r)
        for (int c = 0; c <= kDemoCells; ++c) {
            // Heights go in row by row, 17 to a row, sampled at the x and z that GridCorner gives
            // for the corner.
            const std::array<float, 3> p = GridCorner(kDemoCells, kDemoCells, r, c);
            t.heights.push_back(DemoHeight(p[0], p[2]));
        }
    // The bridge deck: x -20 .. 20 over z -80 .. 80, two up-facing triangles.
    t.surfaces.push_back(MakeSurface(1, {-20, kBridgeY, 80}, {20, kBridgeY, 80},
                                     {-20, kBridgeY, -80}));
    // Shares the diagonal from (20, 80) to (-20, -80) with the first triangle and runs the same
    // way round, so both face the same side. The numbers 1 and 2 are the ones the cells under the
    // deck list below.
    t.surfaces.push_back(MakeSurface(2, {20, kBridgeY, 80}, {20, kBridgeY, -80},
                                     {-20, kBridgeY, -80}));
    t.cells.resize(size_t(kDemoCells * kDemoCells));
    for (int r = 0; r < kDemoCells; ++r)
        for (int c = 0; c < kDemoCells; ++c) {
            TerrainCellDesc& cell = t.cells[size_t(r * kDemoCells + c)];
            cell.layerFlags[0] = 1;
            // Rows 0 to 7 carry the second layer, matching mask1.tga, which is opaque in its upper
            // 32 of 64 rows.
            cell.layerFlags[1] = r < kDemoCells / 2 ? 1 : 0;  // rock on the northern half
            if (c >= 7 && c <= 8 && r >= 6 && r <= 9)
                cell.surfaces = {1, 2};
        }
    // Meshes placed outside the grid are skipped without an error, which keeps the index in range.
    // Row 2, column 3 lands in cell 2 * 16 + 3 = 35.
    for (const DemoCellMesh& m : meshes)
        if (m.column >= 0 && m.column < kDemoCells && m.row >= 0 && m.row < kDemoCells)
            t.cells[size_t(m.row * kDemoCells + m.column)].meshes.push_back(m.meshId);
    // The order matters: a layer's position here is its index in layerFlags, grass 0 and rock 1.
    t.layers = {{"grass.bmp", "mask0.tga", {}, {}}, {"rock.bmp", "mask1.tga", {}, {}}};
    t.shadow = "shadow.bmp";
    const SectionBytes s = TerrainSection(t);
    out.insert(out.end(), s.begin(), s.end());
}

void WriteDemoWaterSection(SectionBytes& out) {
    WaterSectionDesc w;
    // The count must match the loop in WriteDemoTerrainFiles that writes the frames.
    for (int i = 0; i < 32; ++i)
        w.textures.push_back(WaterFrameName(i));
    WaterSurfaceDesc pond;
    pond.name = "pond";
    pond.speedU = 0.02f;
    // The pond reaches 240 to either side along x and 30 along z, level at kPondY, so it follows
    // the valley and passes under the bridge.
    pond.vertices = WaterQuad(-240.0f, -30.0f, 240.0f, 30.0f, kPondY, 0xA0FFFFFF);
    w.surfaces.push_back(pond);
    const SectionBytes s = WaterSection(w);
    out.insert(out.end(), s.begin(), s.end());
}

// Writes the pictures and shader texts that the two sections name. The ground pictures are
// repeated in the folder of each map in kDemoGroundMaps, while the water frames go once into a
// shared folder. It stops at the first failure and keeps what is already written.
bool WriteDemoTerrainFiles(const std::string& installDir, std::string* error) {
    const std::string water = "datas/ZURData/water/";
    auto grass = [](int x, int y) {
        return 0xFF000000u | uint32_t(60 + (x * 7 + y * 3) % 40) << 16 |
               uint32_t(130 + (x * 5 + y * 11) % 50) << 8 | 50u;
    };
    auto rock = [](int x, int y) {
        // Grey runs from 120 to 179, so taking 10 off the blue channel cannot wrap below zero.
        const uint32_t g = uint32_t(120 + (x * 13 + y * 7) % 60);
        return 0xFF000000u | g << 16 | g << 8 | (g - 10);
    };
    // Masks and the shadow span the whole map (the second coordinate set).
    auto mask0 = [](int, int) { return 0xFFFFFFFFu; };
    // Both halves are white and differ just in alpha, which is what marks where rock lies.
    auto mask1 = [](int, int y) { return y < 32 ? 0xFFFFFFFFu : 0x00FFFFFFu; };
    auto shadow = [](int x, int y) {
        const float dx = float(x - 40), dy = float(y - 20);
        // Darkens a round spot of radius about 11 (the root of 120) centred on pixel (40, 20); the
        // rest stays white.
        const uint32_t v = dx * dx + dy * dy < 120.0f ? 150u : 255u;
        return 0xFF000000u | v << 16 | v << 8 | v;
    };
    for (int number : kDemoGroundMaps) {
        const std::string map = "datas/ZURData/" + std::to_string(number) + "/";
        if (!WritePicture(installDir, map + "grass.bmp", 32, 32, img::FileFormat::Bmp, grass,
                          error) ||
            !WritePicture(installDir, map + "rock.bmp", 32, 32, img::FileFormat::Bmp, rock, error) ||
            !WritePicture(installDir, map + "mask0.tga", 64, 64, img::FileFormat::Tga, mask0,
                          error) ||
            !WritePicture(installDir, map + "mask1.tga", 64, 64, img::FileFormat::Tga, mask1,
                          error) ||
            !WritePicture(installDir, map + "shadow.bmp", 64, 64, img::FileFormat::Bmp, shadow,
                          error))
            return false;
    }
    // The frames are 8 pixels high to fit the ripple's period of 8 rows.
    for (int i = 0; i < 32; ++i) {
        if (!WritePicture(installDir, water + WaterFrameName(i), 8, 8, img::FileFormat::Bmp,
                          [i](int x, int y) { return WaterFramePixel(i, x, y); }, error))
            return false;
    }
    // The shader texts are data: the display's stand-in programs go by these names.
    return WriteText(installDir, "datas/ZURData/groundVS.vsh", "vs.1.1\n", error) &&
           WriteText(installDir, water + "Water_VS.txt", "vs.1.1\n", error);
}

}  // namespace datatool
