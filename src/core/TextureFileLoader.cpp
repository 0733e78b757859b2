/*
 * Keeps the process-wide texture loader and supplies the default rules for fitting a texture
 * request to the device. GetTextureFileLoader hands out the installed loader, or a built-in one
 * whose file, memory, copy and save calls return E_FAIL, so callers need no null check. The two
 * requirement checks live in the base class and change the caller's values in place; the cube
 * check runs the 2D one on a square and keeps the smaller side.
 */
#include "core/TextureFileLoader.h"

#include "platform/gfx/Device.h"

namespace rozu {

using namespace platform::gfx;

namespace {

// Counts levels down to 1x1, holding the shorter side at 1 while the longer one still halves: 5x3,
// 2x1, 1x1 makes 3, and 256x64 makes 9.
uint32_t FullChain(uint32_t w, uint32_t h) {
    uint32_t levels = 1;
    while (w > 1 || h > 1) {
        w = w > 1 ? w / 2 : 1;
        h = h > 1 ? h / 2 : 1;
        ++levels;
    }
    return levels;
}

// Unspecified sizes (0 or all bits set) become 256 before the limit applies, so a limit of 128
// still brings them to 128. A limit of 0 means no limit.
uint32_t ClampSize(uint32_t v, uint32_t limit) {
    if (v == 0 || v == 0xFFFFFFFFu)
        v = 256;
    if (limit != 0 && v > limit)
        v = limit;
    return v;
}

// Leaves output arguments untouched, so callers must go by the result code. The requirement checks
// are not overridden and still work with this loader in place.
class FailingLoader final : public TextureFileLoader {
public:
    HRESULT GetImageInfoFromFile(const char*, ImageInfo*) override { return E_FAIL; }
    HRESULT CreateTextureFromFile(IDirect3DDevice9*, const char*, const TextureLoadParams&,
                                  ImageInfo*, PaletteEntry*, IDirect3DTexture9**) override {
        return E_FAIL;
    }
    HRESULT CreateCubeTextureFromFile(IDirect3DDevice9*, const char*, const TextureLoadParams&,
                                      ImageInfo*, PaletteEntry*, IDirect3DCubeTexture9**) override {
        return E_FAIL;
    }
    HRESULT CreateTextureFromMemory(IDirect3DDevice9*, const void*, size_t,
                                    const TextureLoadParams&, ImageInfo*, PaletteEntry*,
                                    IDirect3DTexture9**) override {
        return E_FAIL;
    }
    HRESULT CreateCubeTextureFromMemory(IDirect3DDevice9*, const void*, size_t,
                                        const TextureLoadParams&, ImageInfo*, PaletteEntry*,
                                        IDirect3DCubeTexture9**) override {
        return E_FAIL;
    }
    HRESULT LoadSurfaceFromFile(IDirect3DSurface9*, PaletteEntry*, const char*, uint32_t, D3DCOLOR,
                                ImageInfo*) override {
        return E_FAIL;
    }
    HRESULT LoadSurfaceFromSurface(IDirect3DSurface9*, IDirect3DSurface9*, uint32_t,
                                   D3DCOLOR) override {
        return E_FAIL;
    }
    HRESULT SaveTextureToFile(const char*, IDirect3DBaseTexture9*, const PaletteEntry*) override {
        return E_FAIL;
    }
    HRESULT SaveSurfaceToFile(const char*, IDirect3DSurface9*, const PaletteEntry*) override {
        return E_FAIL;
    }
    HRESULT ComputeNormalMap(IDirect3DTexture9*, IDirect3DTexture9*, const PaletteEntry*, uint32_t,
                             uint32_t, float) override {
        return E_FAIL;
    }
};

FailingLoader g_failing;
// Not owned: whoever installs a loader must keep it alive until another one, or null, is set.
TextureFileLoader* g_loader = nullptr;

}  // namespace

HRESULT TextureFileLoader::CheckTextureRequirements(IDirect3DDevice9* device, uint32_t* width,
                                                    uint32_t* height, uint32_t* mipLevels, uint32_t,
                                                    D3DFORMAT* format, D3DPOOL) {
    if (device == nullptr)
        return D3DERR_INVALIDCALL;
    // Zeroed first, so a caps query that fills in nothing leaves limits of 0, which ClampSize
    // reads as unlimited.
    D3DCAPS9 caps{};
    device->GetDeviceCaps(&caps);
    uint32_t w = width ? ClampSize(*width, caps.MaxTextureWidth) : 256;
    uint32_t h = height ? ClampSize(*height, caps.MaxTextureHeight) : 256;
    if (width)
        *width = w;
    if (height)
        *height = h;
    // Has to follow the size adjustment, since the chain length depends on the final size. At
    // 256x256 a request for 12 levels becomes 9, while 4 stays 4.
    if (mipLevels && (*mipLevels == 0 || *mipLevels == 0xFFFFFFFFu || *mipLevels > FullChain(w, h)))
        *mipLevels = FullChain(w, h);
    if (format && *format == D3DFMT_UNKNOWN)
        *format = D3DFMT_A8R8G8B8;
    return D3D_OK;
}

HRESULT TextureFileLoader::CheckCubeTextureRequirements(IDirect3DDevice9* device, uint32_t* edge,
                                                        uint32_t* mipLevels, uint32_t usage,
                                                        D3DFORMAT* format, D3DPOOL pool) {
    // A null edge is treated as unspecified. Width and height start equal but are capped by
    // separate device limits, so taking the smaller keeps the face square and within both.
    uint32_t e = edge ? *edge : 0xFFFFFFFFu;
    uint32_t h = e;
    HRESULT hr = CheckTextureRequirements(device, &e, &h, mipLevels, usage, format, pool);
    if (edge)
        *edge = e < h ? e : h;
    return hr;
}

TextureFileLoader& GetTextureFileLoader() {
    return g_loader ? *g_loader : g_failing;
}

void SetTextureFileLoader(TextureFileLoader* loader) {
    g_loader = loader;
}

}  // namespace rozu
