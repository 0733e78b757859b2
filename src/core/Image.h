#pragma once
// A pooled system-memory image: an offscreen plain surface in the scratch pool (it survives
// device resets) with pixel access while locked.
#include <cstdint>

#include "core/ResourcePool.h"
#include "core/TextureFileLoader.h"

namespace platform::gfx {
class IDirect3DSurface9;
}

namespace rozu {

class cImage : public cResourcePoolItem {
public:
    cImage() = default;
    ~cImage() override;
    cImage(const cImage&) = delete;
    cImage& operator=(const cImage&) = delete;

    bool Create() override;
    bool Destroy() override;
    bool Disable() override;
    bool Restore() override;
    bool EvictIfIdle() override { return true; }
    bool Load(const char* fileName) override;
    bool Save(const char* fileName) override;

    // A new surface of this size and format (the old one released).
    bool Create(int32_t width, int32_t height, gfx::D3DFORMAT format);

    void* LockPixels(const gfx::RECT* rect, uint16_t* pitch);
    void UnlockPixels();
    void ReleaseSurface();

    // Pixel access; the image must be locked.
    uint8_t GetChannelByte(int x, int y) const;
    uint32_t GetPixel(int x, int y) const;
    void SetPixel(int x, int y, uint32_t value);
    int SampleBilinear(float u, float v) const;  // 0 to 255

    // Whole-image operations; each locks and unlocks the surface itself.
    void SetChannel(int channel, uint8_t value);
    void MaxChannelMask();
    void FillChannelRandom(int channel, uint8_t base);
    static uint8_t RandomByte(uint8_t base);

    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    gfx::D3DFORMAT Format() const { return format_; }
    uint16_t BytesPerPixel() const { return bytesPerPixel_; }
    uint16_t Pitch() const { return pitch_; }
    gfx::IDirect3DSurface9* Surface() const { return surface_; }
    const ImageInfo& Info() const { return info_; }
    void SetColorKey(gfx::D3DCOLOR key) { colorKey_ = key; }

private:
    void SetBytesPerPixel();
    bool MakeSurface();
    uint8_t* PixelAt(int x, int y) const;
    const char* NameOr(const char* fileName) const;

    int32_t width_ = -1;
    int32_t height_ = -1;
    gfx::D3DFORMAT format_ = gfx::D3DFMT_A8R8G8B8;
    int32_t reserved_ = -1;
    gfx::D3DCOLOR colorKey_ = 0;
    ImageInfo info_;
    PaletteEntry* palette_ = nullptr;
    gfx::IDirect3DSurface9* surface_ = nullptr;
    uint16_t bytesPerPixel_ = 4;
    uint16_t pitch_ = 0;
    uint8_t* pixels_ = nullptr;
};

}  // namespace rozu
