#pragma once
// A headless Direct3D device installed as the engine's device for one test, with the image-file
// loader double that the engine's textures and images read their files through.
#include <map>
#include <string>
#include <vector>

#include "core/TextureFileLoader.h"
#include "platform/gfx/Device.h"

namespace fakes {

class CoreDevice {
public:
    explicit CoreDevice(bool cpuVertexProcessing = false,
                        platform::gfx::D3DFORMAT depthFormat = platform::gfx::D3DFMT_D16);
    ~CoreDevice();
    CoreDevice(const CoreDevice&) = delete;
    CoreDevice& operator=(const CoreDevice&) = delete;

    // Loses the device and resets it, as the main loop does after a loss; the engine's
    // resources must have been disabled first or the reset is refused.
    platform::gfx::HRESULT SimulateReset();
    // Device log lines that start with the text.
    int CountLog(const std::string& prefix) const;

    platform::gfx::IDirect3D9* d3d = nullptr;
    platform::gfx::IDirect3DDevice9* device = nullptr;

private:
    platform::gfx::D3DPRESENT_PARAMETERS params_{};
};

// Image "files" are entries of a table; textures are made on the device with the size of the
// entry (or the size asked for) and filled with the entry's byte.
class CoreTextureLoader : public rozu::TextureFileLoader {
public:
    struct File {
        rozu::ImageInfo info;
        uint8_t fill = 0;
    };
    CoreTextureLoader();  // installs itself as the process's loader
    ~CoreTextureLoader() override;

    void AddFile(const std::string& name, uint32_t width, uint32_t height,
                 platform::gfx::D3DRESOURCETYPE type = platform::gfx::D3DRTYPE_TEXTURE,
                 uint8_t fill = 0);

    platform::gfx::HRESULT GetImageInfoFromFile(const char* file, rozu::ImageInfo* info) override;
    platform::gfx::HRESULT CreateTextureFromFile(platform::gfx::IDirect3DDevice9* device,
                                                 const char* file,
                                                 const rozu::TextureLoadParams& params,
                                                 rozu::ImageInfo* info, rozu::PaletteEntry* palette,
                                                 platform::gfx::IDirect3DTexture9** out) override;
    platform::gfx::HRESULT CreateCubeTextureFromFile(
        platform::gfx::IDirect3DDevice9* device, const char* file,
        const rozu::TextureLoadParams& params, rozu::ImageInfo* info, rozu::PaletteEntry* palette,
        platform::gfx::IDirect3DCubeTexture9** out) override;
    platform::gfx::HRESULT CreateTextureFromMemory(platform::gfx::IDirect3DDevice9* device,
                                                   const void* data, size_t size,
                                                   const rozu::TextureLoadParams& params,
                                                   rozu::ImageInfo* info,
                                                   rozu::PaletteEntry* palette,
                                                   platform::gfx::IDirect3DTexture9** out) override;
    platform::gfx::HRESULT CreateCubeTextureFromMemory(
        platform::gfx::IDirect3DDevice9* device, const void* data, size_t size,
        const rozu::TextureLoadParams& params, rozu::ImageInfo* info, rozu::PaletteEntry* palette,
        platform::gfx::IDirect3DCubeTexture9** out) override;
    platform::gfx::HRESULT LoadSurfaceFromFile(platform::gfx::IDirect3DSurface9* surface,
                                               rozu::PaletteEntry* palette, const char* file,
                                               uint32_t filter, platform::gfx::D3DCOLOR key,
                                               rozu::ImageInfo* info) override;
    platform::gfx::HRESULT LoadSurfaceFromSurface(platform::gfx::IDirect3DSurface9* dest,
                                                  platform::gfx::IDirect3DSurface9* source,
                                                  uint32_t filter,
                                                  platform::gfx::D3DCOLOR key) override;
    platform::gfx::HRESULT SaveTextureToFile(const char* file,
                                             platform::gfx::IDirect3DBaseTexture9* texture,
                                             const rozu::PaletteEntry* palette) override;
    platform::gfx::HRESULT SaveSurfaceToFile(const char* file,
                                             platform::gfx::IDirect3DSurface9* surface,
                                             const rozu::PaletteEntry* palette) override;
    platform::gfx::HRESULT ComputeNormalMap(platform::gfx::IDirect3DTexture9* dest,
                                            platform::gfx::IDirect3DTexture9* source,
                                            const rozu::PaletteEntry* palette, uint32_t flags,
                                            uint32_t channel, float amplitude) override;

    std::map<std::string, File> files;
    int infoCalls = 0;
    int failCreates = 0;                              // the next this many texture creations fail
    std::vector<platform::gfx::D3DPOOL> createPools;  // pool of every 2D creation tried
    std::vector<std::string> saved;
    std::vector<uint32_t> copyFilters;
};

}  // namespace fakes
