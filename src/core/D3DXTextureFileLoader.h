/*
 * Declares the D3DX-backed implementation of TextureFileLoader, the interface through which the
 * engine reads, converts and saves images. The class has no data of its own, so one object can
 * serve any number of devices: each call brings its device, or a surface or texture that belongs
 * to one.
 */
#pragma once
// The image-file services of the engine's textures and images on the render layer's D3DX-style
// file functions. The application installs it with SetTextureFileLoader at start-up.
#include "core/TextureFileLoader.h"

namespace rozu {

// Final: the overrides below are the whole behaviour, and two of them, the cube texture from
// memory and the normal map, only answer D3DERR_NOTAVAILABLE.
class D3DXTextureFileLoader final : public TextureFileLoader {
public:
    // Reads the description without creating a texture, so it needs no device.
    gfx::HRESULT GetImageInfoFromFile(const char* file, ImageInfo* info) override;
    // On success the caller owns the reference returned through texture. info may be null.
    gfx::HRESULT CreateTextureFromFile(gfx::IDirect3DDevice9* device, const char* file,
                                       const TextureLoadParams& params, ImageInfo* info,
                                       PaletteEntry* palette,
                                       gfx::IDirect3DTexture9** texture) override;
    gfx::HRESULT CreateCubeTextureFromFile(gfx::IDirect3DDevice9* device, const char* file,
                                           const TextureLoadParams& params, ImageInfo* info,
                                           PaletteEntry* palette,
                                           gfx::IDirect3DCubeTexture9** texture) override;
    // Fails with D3DERR_INVALIDCALL when size does not fit in 32 bits.
    gfx::HRESULT CreateTextureFromMemory(gfx::IDirect3DDevice9* device, const void* data,
                                         size_t size, const TextureLoadParams& params,
                                         ImageInfo* info, PaletteEntry* palette,
                                         gfx::IDirect3DTexture9** texture) override;
    gfx::HRESULT CreateCubeTextureFromMemory(gfx::IDirect3DDevice9* device, const void* data,
                                             size_t size, const TextureLoadParams& params,
                                             ImageInfo* info, PaletteEntry* palette,
                                             gfx::IDirect3DCubeTexture9** texture) override;
    // The surface keeps its own size and format; the image is converted to them with filter.
    gfx::HRESULT LoadSurfaceFromFile(gfx::IDirect3DSurface9* surface, PaletteEntry* palette,
                                     const char* file, uint32_t filter, gfx::D3DCOLOR colorKey,
                                     ImageInfo* info) override;
    gfx::HRESULT LoadSurfaceFromSurface(gfx::IDirect3DSurface9* dest,
                                        gfx::IDirect3DSurface9* source, uint32_t filter,
                                        gfx::D3DCOLOR colorKey) override;
    // Writes DDS, like SaveSurfaceToFile.
    gfx::HRESULT SaveTextureToFile(const char* file, gfx::IDirect3DBaseTexture9* texture,
                                   const PaletteEntry* palette) override;
    gfx::HRESULT SaveSurfaceToFile(const char* file, gfx::IDirect3DSurface9* surface,
                                   const PaletteEntry* palette) override;
    gfx::HRESULT ComputeNormalMap(gfx::IDirect3DTexture9* dest, gfx::IDirect3DTexture9* source,
                                  const PaletteEntry* palette, uint32_t flags, uint32_t channel,
                                  float amplitude) override;
    // The pointers are in and out: the values may come back adjusted to what the device supports.
    gfx::HRESULT CheckTextureRequirements(gfx::IDirect3DDevice9* device, uint32_t* width,
                                          uint32_t* height, uint32_t* mipLevels, uint32_t usage,
                                          gfx::D3DFORMAT* format, gfx::D3DPOOL pool) override;
};

}  // namespace rozu
