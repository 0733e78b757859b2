/*
 * Writes the effect list of map 101 and the two models it names, a turning beacon and a still
 * banner. The records are built in memory and turned into bytes, and each model is generated as a
 * flat panel. The three writes are chained, so the first failure skips the rest.
 */
#include "DemoMapEffects.h"

#include <filesystem>
#include <fstream>
#include <vector>

#include "effect/MapEffectFile.h"
#include "model/AseFileWriter.h"

namespace datatool {
namespace {

namespace fs = std::filesystem;

bool WriteBytes(const fs::path& path, const std::string& bytes, std::string* error) {
    std::error_code ec;
    // A failure here shows up as a failed open below.
    fs::create_directories(path.parent_path(), ec);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) {
        *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

// An upright square of half-width w and height h standing on the ground, turning once about
// its vertical axis over the 100 frames (the file's z is up).
asefile::Scene Panel(float w, float h, bool turning) {
    asefile::Node n;
    n.name = turning ? "Beacon01" : "Banner01";
    n.vertices = {{-w, 0, 0}, {w, 0, 0}, {w, 0, h}, {-w, 0, h}};
    // Two triangles make the square, and the same two with reversed winding make its back, so it
    // shows from both sides under back-face culling.
    n.faces = {{0, 1, 2, 0, false}, {0, 2, 3, 0, false}, {0, 2, 1, 0, false}, {0, 3, 2, 0, false}};
    if (turning)
        for (int k = 1; k <= 4; ++k)
            n.rotKeys.push_back({k * 25 * 160, {0, 0, 1}, 1.5707963f});
    asefile::Scene s;
    s.nodes = {n};
    return s;
}

}  // namespace

bool WriteDemoMapEffects(const std::string& installDir, std::string* error) {
    const fs::path root(installDir);
    mapeffects::MapEffectRecord beacon;
    beacon.name = "demo_beacon.amd";
    beacon.x = -45, beacon.y = 20, beacon.z = -45;
    mapeffects::MapEffectRecord banner;
    banner.name = "demo_banner.amd";
    banner.x = 55, banner.y = 20, banner.z = -50;
    banner.key = kDemoKeyedMapEffect;
    banner.loop = 0;
    banner.animate = 0;
    const std::vector<uint8_t> list = mapeffects::WriteMapEffectFile(0, {beacon, banner});
    // The model file names below must match the records' names.
    return WriteBytes(root / "datas/ZURData/101/101.M2T", std::string(list.begin(), list.end()),
                      error) &&
           WriteBytes(root / "datas/EFFECT/amd/demo_beacon.amd",
                      asefile::WriteAseModel(Panel(4, 14, true)), error) &&
           WriteBytes(root / "datas/EFFECT/amd/demo_banner.amd",
                      asefile::WriteAseModel(Panel(6, 8, false)), error);
}

}  // namespace datatool
