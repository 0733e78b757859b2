#pragma once
// The image-file services the engine's textures and images use: image information, textures
// and surfaces loaded from files or memory, DDS saving, surface copies and normal maps. The
// application installs the real implementation; until then, and in tests, another one stands
// in. Without one every call fails.
#include <cstddef>
#include <cstdint>

#include "platform/gfx/Types.h"

namespace platform::gfx {
class IDirect3DDevice9;
class IDirect3DBaseTexture9;
class IDirect3DTexture9;
class IDirect3DCubeTexture9;
class IDirect3DSurface9;
}  // namespace platform::gfx

namespace rozu {

namespace gfx = platform::gfx;

// Image file formats as the image-information record names them.
enum ImageFileFormat : uint32_t {
    kImageFileBmp = 0,
    kImageFileJpg = 1,
    kImageFileTga = 2,
    kImageFilePng = 3,
    kImageFileDds = 4,
};

// What an image file holds.
struct ImageInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    uint32_t mipLevels = 0;
    gfx::D3DFORMAT format = gfx::D3DFMT_UNKNOWN;
    gfx::D3DRESOURCETYPE resourceType = static_cast<gfx::D3DRESOURCETYPE>(0);
    uint32_t fileFormat = 0;
};

struct PaletteEntry {
    uint8_t red, green, blue, flags;
};
constexpr int kPaletteEntries = 256;

// The nine values a texture is loaded with. -1 (all bits set) means "from the file" for the
// sizes and levels and "the library default" for the filters.
struct TextureLoadParams {
    uint32_t width = 0xFFFFFFFFu;
    uint32_t height = 0xFFFFFFFFu;
    uint32_t mipLevels = 0xFFFFFFFFu;
    uint32_t usage = 0;
    gfx::D3DFORMAT format = gfx::D3DFMT_UNKNOWN;
    gfx::D3DPOOL pool = gfx::D3DPOOL_MANAGED;
    uint32_t filter = 0xFFFFFFFFu;
    uint32_t mipFilter = 0xFFFFFFFFu;
    gfx::D3DCOLOR colorKey = 0xFFFF00FFu;
};

class TextureFileLoader {
public:
    virtual ~TextureFileLoader() = default;
    virtual gfx::HRESULT GetImageInfoFromFile(const char* file, ImageInfo* info) = 0;
    virtual gfx::HRESULT CreateTextureFromFile(gfx::IDirect3DDevice9* device, const char* file,
                                               const TextureLoadParams& params, ImageInfo* info,
                                               PaletteEntry* palette,
                                               gfx::IDirect3DTexture9** texture) = 0;
    virtual gfx::HRESULT CreateCubeTextureFromFile(gfx::IDirect3DDevice9* device, const char* file,
                                                   const TextureLoadParams& params, ImageInfo* info,
                                                   PaletteEntry* palette,
                                                   gfx::IDirect3DCubeTexture9** texture) = 0;
    virtual gfx::HRESULT CreateTextureFromMemory(gfx::IDirect3DDevice9* device, const void* data,
                                                 size_t size, const TextureLoadParams& params,
                                                 ImageInfo* info, PaletteEntry* palette,
                                                 gfx::IDirect3DTexture9** texture) = 0;
    virtual gfx::HRESULT CreateCubeTextureFromMemory(gfx::IDirect3DDevice9* device,
                                                     const void* data, size_t size,
                                                     const TextureLoadParams& params,
                                                     ImageInfo* info, PaletteEntry* palette,
                                                     gfx::IDirect3DCubeTexture9** texture) = 0;
    // Loads an image file into an existing surface, converting to its size and format.
    virtual gfx::HRESULT LoadSurfaceFromFile(gfx::IDirect3DSurface9* surface, PaletteEntry* palette,
                                             const char* file, uint32_t filter,
                                             gfx::D3DCOLOR colorKey, ImageInfo* info) = 0;
    virtual gfx::HRESULT LoadSurfaceFromSurface(gfx::IDirect3DSurface9* dest,
                                                gfx::IDirect3DSurface9* source, uint32_t filter,
                                                gfx::D3DCOLOR colorKey) = 0;
    virtual gfx::HRESULT SaveTextureToFile(const char* file, gfx::IDirect3DBaseTexture9* texture,
                                           const PaletteEntry* palette) = 0;  // DDS
    virtual gfx::HRESULT SaveSurfaceToFile(const char* file, gfx::IDirect3DSurface9* surface,
                                           const PaletteEntry* palette) = 0;  // DDS
    virtual gfx::HRESULT ComputeNormalMap(gfx::IDirect3DTexture9* dest,
                                          gfx::IDirect3DTexture9* source,
                                          const PaletteEntry* palette, uint32_t flags,
                                          uint32_t channel, float amplitude) = 0;

    // Adjusts a texture's size, levels and format to what the device supports. The default
    // keeps the size within the device's limits, picks 32-bit ARGB for an unknown format and a
    // full mip chain for 0 or -1 levels.
    virtual gfx::HRESULT CheckTextureRequirements(gfx::IDirect3DDevice9* device, uint32_t* width,
                                                  uint32_t* height, uint32_t* mipLevels,
                                                  uint32_t usage, gfx::D3DFORMAT* format,
                                                  gfx::D3DPOOL pool);
    virtual gfx::HRESULT CheckCubeTextureRequirements(gfx::IDirect3DDevice9* device, uint32_t* edge,
                                                      uint32_t* mipLevels, uint32_t usage,
                                                      gfx::D3DFORMAT* format, gfx::D3DPOOL pool);
};

// The loader of the process; never null (a loader that fails everything when none is set).
TextureFileLoader& GetTextureFileLoader();
void SetTextureFileLoader(TextureFileLoader* loader);  // null: back to the failing one

}  // namespace rozu
