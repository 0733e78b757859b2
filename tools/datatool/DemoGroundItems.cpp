/*
 * Builds two coloured boxes and one spinning effect model in memory and writes them below the
 * install folder. Each mesh goes through its format's writer to become bytes, which a shared
 * helper puts on disk. Nothing is read back or kept between calls.
 */
#include "DemoGroundItems.h"

#include <filesystem>
#include <fstream>

#include "model/AddOn.h"
#include "model/AseFileWriter.h"

namespace datatool {
namespace {

namespace fs = std::filesystem;

bool Write(const fs::path& path, const std::string& bytes, std::string* error) {
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed folder creation shows up here too, since the file then cannot open and the write
    // leaves the stream failed.
    if (!f) {
        *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

// A box of half-width w and height h on the ground, in the sword's texture (the demo's one
// add-on picture), lit to the given diffuse colour.
AddOnFile Box(float w, float h, float r, float g, float b) {
    AddOnFile f;
    f.extended = true;
    f.header.boundsMin[0] = f.header.boundsMin[2] = -w;
    f.header.boundsMax[0] = f.header.boundsMax[2] = w;
    f.header.boundsMax[1] = h;
    f.material[0] = r, f.material[1] = g, f.material[2] = b, f.material[3] = 1.0f;
    f.material[16] = 1.0f;
    f.texture = "Sword001.dds";
    // Bits 0, 1 and 2 of i pick the x, y and z side, so corner 5 is (w, 0, w). The index list
    // relies on this numbering.
    for (int i = 0; i < 8; ++i) {
        const float p[3] = {(i & 1) ? w : -w, (i & 2) ? h : 0.0f, (i & 4) ? w : -w};
        const float n[3] = {(i & 1) ? 0.577f : -0.577f, (i & 2) ? 0.577f : -0.577f,
                            (i & 4) ? 0.577f : -0.577f};
        PutAddOnPlainVertex(f.vertices, p, n, (i & 1) ? 1.0f : 0.0f, (i & 2) ? 0.0f : 1.0f);
    }
    f.vertexCount = 8;
    f.indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    return f;
}

// Three small drops rising over the melon, turning once over the 100 frames.
asefile::Scene FireworkDrops() {
    asefile::Node n;
    n.name = "Drops01";
    n.vertices = {{-1, 0, 4}, {1, 0, 4}, {0, 0, 6}, {2, 0, 6}, {3, 0, 6}, {2.5f, 0, 8}};
    // Each triangle appears twice with opposite winding, so it shows from both sides.
    n.faces = {{0, 1, 2, 0, false}, {0, 2, 1, 0, false}, {3, 4, 5, 0, false}, {3, 5, 4, 0, false}};
    // Keys fall at 4000, 8000, 12000 and 16000, each a quarter turn about z that adds to the last.
    for (int k = 1; k <= 4; ++k)
        n.rotKeys.push_back({k * 25 * 160, {0, 0, 1}, 1.5707963f});
    asefile::Scene s;
    s.nodes = {n};
    return s;
}

std::string Text(const modelfiles::Bytes& b) {
    return std::string(b.begin(), b.end());
}

}  // namespace

bool WriteDemoGroundItems(const std::string& installDir, std::string* error) {
    const fs::path root(installDir);
    // The first failure skips the remaining files, but those already written stay.
    return Write(root / "datas/mesh/drop_coins.bin", Text(WriteAddOnFile(Box(1.5f, 1.0f, 1, 0.85f, 0.2f))),
                 error) &&
           Write(root / "datas/mesh/drop_melon.bin", Text(WriteAddOnFile(Box(1.5f, 2.5f, 0.2f, 0.8f, 0.2f))),
                 error) &&
           Write(root / "datas/EFFECT/amd/FireworksYdrops128.amd",
                 asefile::WriteAseModel(FireworkDrops()), error);
}

}  // namespace datatool
