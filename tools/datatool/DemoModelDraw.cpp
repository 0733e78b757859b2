#include "DemoModelDraw.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "Demo.h"
#include "model/AddOn.h"

namespace fs = std::filesystem;
using modelfiles::Bytes;

namespace datatool {

namespace {

bool Write(const std::string& installDir, const std::string& rel, const Bytes& bytes,
           std::string* error) {
    const fs::path p = fs::path(installDir) / rel;
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        *error = "cannot write " + p.string();
        return false;
    }
    return true;
}

// A vertex shader 1.1 version token and the end token: enough for a device to make a shader
// object that the GL backend replaces by its program of the same name.
Bytes ShaderTokens() {
    const uint32_t t[2] = {0xFFFE0101u, 0x0000FFFFu};
    Bytes b(8);
    std::memcpy(b.data(), t, 8);
    return b;
}

// A blade standing up from the grip: a box 0.6 wide, from 1 below the hand to 8 above.
AddOnFile Sword() {
    AddOnFile f;
    f.extended = false;
    for (int i = 0; i < 4; ++i)
        f.material[i] = 1.0f;  // diffuse
    f.material[16] = 1.0f;
    f.texture = "Sword001.dds";
    const float w = 0.3f, lo = -1.0f, hi = 8.0f;
    for (int i = 0; i < 8; ++i) {
        const float p[3] = {(i & 1) ? w : -w, (i & 2) ? hi : lo, (i & 4) ? w : -w};
        const float n[3] = {(i & 1) ? 0.7071f : -0.7071f, 0, (i & 4) ? 0.7071f : -0.7071f};
        PutAddOnPlainVertex(f.vertices, p, n, (i & 1) ? 1.0f : 0.0f, (i & 2) ? 0.0f : 1.0f);
    }
    f.vertexCount = 8;
    f.indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    return f;
}

}  // namespace

bool WriteDemoModelDraw(const std::string& installDir, std::string* error) {
    const Bytes tokens = ShaderTokens();
    for (const char* wide : {"", "W"})
        for (const char* variant : {"", "S", "DL"})
            for (int n = 1; n <= 4; ++n) {
                const std::string name = std::string("client/") + wide + variant + "skinmesh" +
                                         std::to_string(n) + ".vso";
                if (!Write(installDir, name, tokens, error))
                    return false;
            }
    if (!Write(installDir, "client/binmesh.vso", tokens, error))
        return false;
    if (!Write(installDir, std::string("datas/mesh/") + kDemoSwordFile, WriteAddOnFile(Sword()),
               error))
        return false;
    return WriteDemoImage(installDir, {"datas/Texture/Sword001.d2s", 64, 64, DemoFormat::Dds},
                          error);
}

}  // namespace datatool
