// The GL device's state file: every input through the reader, and each accepted one written
// again, which must give back the very bytes read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "FuzzSupport.h"
#include "platform/gfx/GlStateCache.h"

namespace gfx = platform::gfx;

namespace {

constexpr const char* kDriver = "fuzz\nllvmpipe\n2.1";

std::vector<std::vector<uint8_t>> Seeds() {
    gfx::GlStateRecord plain;
    plain.fvf = gfx::D3DFVF_XYZRHW | gfx::D3DFVF_DIFFUSE | gfx::D3DFVF_TEX1;
    plain.textures[0] = {gfx::D3DFMT_A8R8G8B8, 256, 256, 1};
    gfx::GlStateRecord lit = plain;
    lit.fvf = gfx::D3DFVF_XYZ | gfx::D3DFVF_NORMAL | gfx::D3DFVF_TEX2;
    lit.type = gfx::D3DPT_TRIANGLESTRIP;
    lit.lights[0].enabled = true;
    lit.lights[0].light.Type = gfx::D3DLIGHT_DIRECTIONAL;
    lit.textures[1] = {gfx::D3DFMT_DXT1, 300, 64, 9};
    lit.vertexShader = "OBJ_VS.txt";
    lit.depth = gfx::D3DFMT_D24S8;
    return {gfx::WriteGlStateCache({}, kDriver), gfx::WriteGlStateCache({plain}, kDriver),
            gfx::WriteGlStateCache({plain, lit}, kDriver)};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(&Seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly the input's bytes on the heap, so any read past them is seen.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[size ? size : 1]);
    if (size)
        std::memcpy(copy.get(), data, size);
    std::vector<gfx::GlStateRecord> records;
    if (!gfx::ReadGlStateCache(std::span<const uint8_t>(copy.get(), size), kDriver, &records,
                               nullptr))
        return 0;
    const std::vector<uint8_t> again = gfx::WriteGlStateCache(records, kDriver);
    if (again.size() != size || std::memcmp(again.data(), copy.get(), size) != 0)
        std::abort();
    return 0;
}
