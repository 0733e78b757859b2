#pragma once
// A pooled Direct3D texture (2D or cube), normally loaded from an image file by its pool name.
// An idle texture gives its 2D texture back (EvictIfIdle) and loads it again on its next use.
#include <cstdint>

#include "core/ResourcePool.h"
#include "core/TextureFileLoader.h"

namespace platform::gfx {
class IDirect3DTexture9;
class IDirect3DCubeTexture9;
class IDirect3DSurface9;
}  // namespace platform::gfx

namespace rozu {

class cImage;

// A texture handed out within this many seconds of the current time is kept.
constexpr float kTextureIdleSeconds = 10.0f;

class cTexture : public cResourcePoolItem {
public:
    cTexture() = default;
    ~cTexture() override;
    cTexture(const cTexture&) = delete;
    cTexture& operator=(const cTexture&) = delete;

    bool Create() override;
    bool Destroy() override;
    bool Disable() override;
    bool Restore() override;
    bool EvictIfIdle() override;
    bool Load(const char* fileName) override;
    bool Save(const char* fileName) override;

    // Argument order as the callers pass them; the values reach the loader unchanged.
    bool SetLoadParams(uint32_t width, uint32_t height, uint32_t mipLevels, uint32_t usage,
                       gfx::D3DFORMAT format, gfx::D3DCOLOR colorKey, uint32_t filter,
                       uint32_t mipFilter, gfx::D3DPOOL pool);
    // The 2D texture for drawing (reloaded first when it was evicted); marks the texture used.
    gfx::IDirect3DTexture9* GetD3DTexture();
    bool GetSurfaceLevel(uint32_t level, gfx::IDirect3DSurface9** surface);
    bool CreateTexture(uint32_t width, uint32_t height, uint32_t mipLevels, uint32_t usage,
                       gfx::D3DFORMAT format, gfx::D3DPOOL pool);
    bool CreateCubeTexture(uint32_t edge, uint32_t mipLevels, uint32_t usage, gfx::D3DFORMAT format,
                           gfx::D3DPOOL pool);
    // Takes over a texture made elsewhere (a render target another part drew): the caller's
    // reference becomes this object's, released with it. Nothing is loaded from a file for it.
    void Adopt(gfx::IDirect3DTexture9* texture);

    // Further engine operations: memory loads, normal maps, copies and procedural fills.
    bool CheckRequirements();
    bool LoadFromMemory(const void* data, size_t size);
    bool LoadCubeFromMemory(const void* data, size_t size);
    bool ComputeNormalMap(gfx::IDirect3DTexture9* source, uint32_t channel, uint32_t flags,
                          float amplitude);
    bool ConvertToNormalMap(uint32_t channel, uint32_t flags, float amplitude);
    bool CopyFromImage(cImage& image, bool topLevelOnly);
    bool CopyFromImageToCubeFace(cImage& image, gfx::D3DCUBEMAP_FACES face, bool topLevelOnly);
    bool FillWithPlasma(float roughness);
    bool FillWithGradientNoise(float frequency, int octaves, float persistence);
    bool FillNormalizationCubeMap();
    bool ModulateWithImage(cImage& image);

    const TextureLoadParams& LoadParams() const { return params_; }
    const ImageInfo& Info() const { return info_; }
    bool ReloadMark() const { return reloadMark_; }
    bool UsedMark() const { return usedMark_; }
    float LastUseTime() const { return lastUse_; }
    gfx::IDirect3DTexture9* Texture2D() const { return texture_; }  // without marking a use
    gfx::IDirect3DCubeTexture9* CubeTexture() const { return cube_; }
    const PaletteEntry* Palette() const { return palette_; }

private:
    void ReleaseTextures();
    void FreePalette();
    void NewPalette();
    const char* NameOr(const char* fileName) const;
    // Calls fill(x, y, w, h) -> grey level in [0, 1] for every texel of every level.
    template <class F>
    bool FillLevels(F fill);

    bool reloadMark_ = false;
    bool usedMark_ = false;
    float lastUse_ = 0.0f;
    TextureLoadParams params_;
    ImageInfo info_;
    PaletteEntry* palette_ = nullptr;
    gfx::IDirect3DTexture9* texture_ = nullptr;
    gfx::IDirect3DSurface9* surface_ = nullptr;
    gfx::IDirect3DCubeTexture9* cube_ = nullptr;
};

}  // namespace rozu
