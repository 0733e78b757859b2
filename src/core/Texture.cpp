/*
 * Holds one Direct3D texture, 2D or cube, and fills it from an image file, from memory, from
 * another surface or by calculation. The stored load parameters drive the work: SetLoadParams or a
 * successful create call sets them, and Load, the memory loads, the fills and the device-loss pair
 * Disable and Restore read them. GetD3DTexture stamps the time of use, EvictIfIdle compares that
 * stamp with the engine clock, and the reload mark set by a successful 2D Load lets the next
 * GetD3DTexture bring an evicted texture back. File and conversion work goes through the installed
 * TextureFileLoader, while the procedural fills lock the levels and write texels directly.
 */
#include "core/Texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/EngineContext.h"
#include "core/EngineRandom.h"
#include "core/Image.h"
#include "platform/gfx/Device.h"

namespace rozu {

using namespace platform::gfx;

namespace {

constexpr uint32_t kFilterLinear = 3;  // the library's linear filter for surface copies

bool IsThirtyTwoBit(D3DFORMAT f) {
    return f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8 || f == D3DFMT_A8B8G8R8 ||
           f == D3DFMT_X8B8G8R8;
}
bool IsEightBit(D3DFORMAT f) {
    return f == D3DFMT_L8 || f == D3DFMT_A8 || f == D3DFMT_P8;
}

// Clamps first, so values outside [0, 1] cannot wrap round in the byte, then rounds to nearest:
// 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.
uint8_t ToByte(float v) {
    v = std::min(1.0f, std::max(0.0f, v));
    return static_cast<uint8_t>(v * 255.0f + 0.5f);
}

// Writes a colour (channels in [0, 1]) into a texel of a 32- or 8-bit format.
void PutTexel(uint8_t* p, D3DFORMAT f, float a, float r, float g, float b) {
    // An 8-bit texel has room for one channel: alpha for A8, red for the other two formats. Green
    // and blue are dropped, which loses nothing for the grey fills.
    if (IsEightBit(f)) {
        p[0] = ToByte(f == D3DFMT_A8 ? a : r);
        return;
    }
    uint32_t c = (uint32_t(ToByte(a)) << 24) | (uint32_t(ToByte(r)) << 16) |
                 (uint32_t(ToByte(g)) << 8) | ToByte(b);
    // The value was packed as ARGB, so the ABGR formats need red and blue exchanged while alpha
    // and green stay put: 0xFFFF8000 becomes 0xFF0080FF.
    if (f == D3DFMT_A8B8G8R8 || f == D3DFMT_X8B8G8R8)
        c = (c & 0xFF00FF00u) | ((c >> 16) & 0xFF) | ((c & 0xFF) << 16);
    std::memcpy(p, &c, 4);
}

// Meaningful just for formats that passed IsEightBit or IsThirtyTwoBit, since anything not 8-bit
// is taken as four bytes. FillLevels checks this before it writes.
uint32_t TexelBytes(D3DFORMAT f) {
    return IsEightBit(f) ? 1 : 4;
}

}  // namespace

cTexture::~cTexture() {
    ReleaseTextures();
    FreePalette();
}

void cTexture::ReleaseTextures() {
    ReleaseDeviceInterface(cube_);
    ReleaseDeviceInterface(surface_);
    ReleaseDeviceInterface(texture_);
}

void cTexture::FreePalette() {
    delete[] palette_;
    palette_ = nullptr;
}

// Drops the previous table first, so calling it again does not leak. The trailing parentheses zero
// the entries.
void cTexture::NewPalette() {
    FreePalette();
    palette_ = new PaletteEntry[kPaletteEntries]();
}

// An explicit file name wins over the pool name. The result can be null, which callers must test,
// and it points into the caller's or the pool's string, so it must not be freed.
const char* cTexture::NameOr(const char* fileName) const {
    if (fileName)
        return fileName;
    const std::string* name = GetPoolEntry();
    return name ? name->c_str() : nullptr;
}

bool cTexture::Create() {
    ReleaseTextures();
    FreePalette();
    // Load parameters go back to their defaults here, so SetLoadParams has to come after Create
    // and before Load.
    params_ = TextureLoadParams{};
    info_ = ImageInfo{};
    reloadMark_ = false;
    usedMark_ = false;
    lastUse_ = 0.0f;
    // A new texture starts out created but still disabled; Restore clears the disabled flag.
    stateFlags |= kResourceCreated | kResourceDisabled;
    return true;
}

bool cTexture::Destroy() {
    // A second Destroy, or one without Create, returns false and touches nothing.
    if (!(stateFlags & kResourceCreated))
        return false;
    stateFlags |= kResourceDisabled;
    ReleaseTextures();
    FreePalette();
    stateFlags &= ~(kResourceCreated | kResourceBit1);
    return true;
}

bool cTexture::Disable() {
    // Direct3D 9 requires default-pool resources to be released before a device reset, whereas
    // managed ones survive it. Textures in other pools are therefore kept, and Restore uses the
    // same test to decide what to load again.
    if (params_.pool == D3DPOOL_DEFAULT) {
        ReleaseDeviceInterface(cube_);
        ReleaseDeviceInterface(texture_);
    }
    stateFlags |= kResourceDisabled;
    return true;
}

bool cTexture::Restore() {
    // A null name makes Load fall back on the pool name. The outcome of the load is not passed on:
    // the disabled flag is cleared and true returned either way.
    if (params_.pool == D3DPOOL_DEFAULT)
        Load(nullptr);
    stateFlags &= ~kResourceDisabled;
    return true;
}

bool cTexture::EvictIfIdle() {
    // The absolute difference means a clock that was set back also counts as idle time. With a
    // last use at 5 s, the texture is kept at 15 s and released at 16 s. Clearing the used mark
    // stops further releases until GetD3DTexture sets it again. Cube textures are not evicted
    // here.
    if (usedMark_ && std::fabs(lastUse_ - EngineTime()) > kTextureIdleSeconds) {
        ReleaseDeviceInterface(texture_, /*quiet=*/true);
        usedMark_ = false;
    }
    return true;
}

// Merely records the values; an existing texture is unchanged until the next load. The pool takes
// effect at once in Disable and Restore, which read it to choose what to release and reload.
bool cTexture::SetLoadParams(uint32_t width, uint32_t height, uint32_t mipLevels, uint32_t usage,
                             D3DFORMAT format, D3DCOLOR colorKey, uint32_t filter,
                             uint32_t mipFilter, D3DPOOL pool) {
    params_.width = width;
    params_.height = height;
    params_.mipLevels = mipLevels;
    params_.usage = usage;
    params_.format = format;
    params_.colorKey = colorKey;
    params_.filter = filter;
    params_.mipFilter = mipFilter;
    params_.pool = pool;
    return true;
}

IDirect3DTexture9* cTexture::GetD3DTexture() {
    if (texture_ == nullptr && reloadMark_) {
        // The mark is cleared before the reload, which sets it again when it succeeds: a texture
        // then comes back after every idle eviction, and a file that has gone is tried once.
        reloadMark_ = false;
        Load(nullptr);
    }
    // The use is stamped even when the result is null, so callers still have to check the pointer.
    usedMark_ = true;
    lastUse_ = EngineTime();
    return texture_;
}

bool cTexture::Load(const char* fileName) {
    const char* name = NameOr(fileName);
    if (name == nullptr)
        return false;
    TextureFileLoader& loader = GetTextureFileLoader();
    // Read into a local record, so a missing or unreadable file leaves both info_ and the current
    // textures as they were.
    ImageInfo info;
    if (Failed(loader.GetImageInfoFromFile(name, &info)))
        return false;
    info_ = info;
    // Volume files count as success with their information recorded, but no texture is made and
    // the existing ones stay.
    if (info_.resourceType == D3DRTYPE_VOLUMETEXTURE)
        return true;
    ReleaseDeviceInterface(cube_);
    ReleaseDeviceInterface(texture_);
    IDirect3DDevice9* device = EngineDevice();
    bool failed = false;
    if (info_.resourceType == D3DRTYPE_CUBETEXTURE) {
        // The requirement check adjusts local copies, and the cube is made from a copy of the
        // parameters. params_ keeps what was asked for, so a later load starts from the same
        // request.
        uint32_t edge = params_.width;
        uint32_t levels = params_.mipLevels;
        D3DFORMAT format = params_.format;
        if (Failed(loader.CheckCubeTextureRequirements(device, &edge, &levels, params_.usage,
                                                       &format, params_.pool)))
            return true;
        // The palette has to exist before the loader call below, which receives the pointer. Other
        // formats pass on whatever palette_ already holds.
        if (format == D3DFMT_P8)
            NewPalette();
        TextureLoadParams p = params_;
        p.width = p.height = edge;
        p.mipLevels = levels;
        p.format = format;
        failed =
            Failed(loader.CreateCubeTextureFromFile(device, name, p, &info_, palette_, &cube_));
    } else if (info_.resourceType == D3DRTYPE_TEXTURE) {
        HRESULT hr =
            loader.CreateTextureFromFile(device, name, params_, nullptr, nullptr, &texture_);
        // Even pool values are the default pool (0) and system memory (2); these get a second
        // attempt in the managed pool. The change is stored in params_, so Disable and Restore
        // afterwards treat the texture as managed and leave it alone.
        if (Failed(hr) && (params_.pool % 2) == 0) {
            params_.pool = D3DPOOL_MANAGED;
            hr = loader.CreateTextureFromFile(device, name, params_, nullptr, nullptr, &texture_);
        }
        failed = Failed(hr);
        // Set for 2D file loads alone, which makes this the condition for GetD3DTexture to reload
        // after an eviction.
        if (!failed)
            reloadMark_ = true;
    } else {
        failed = true;
    }
    if (failed) {
        FreePalette();
        return false;
    }
    return true;
}

bool cTexture::Save(const char* fileName) {
    const char* name = NameOr(fileName);
    // Going through GetD3DTexture reloads an evicted texture before saving and counts as a use. An
    // object holding just a cube texture has nothing to save here and returns false.
    IDirect3DTexture9* t = GetD3DTexture();
    if (name == nullptr || t == nullptr)
        return false;
    return Succeeded(GetTextureFileLoader().SaveTextureToFile(name, t, palette_));
}

// Does not reload an evicted texture, unlike GetD3DTexture. On success Direct3D adds a reference
// to the surface, which the caller must release.
bool cTexture::GetSurfaceLevel(uint32_t level, IDirect3DSurface9** surface) {
    if (texture_ == nullptr || surface == nullptr)
        return false;
    return Succeeded(texture_->GetSurfaceLevel(level, surface));
}

bool cTexture::CreateTexture(uint32_t width, uint32_t height, uint32_t mipLevels, uint32_t usage,
                             D3DFORMAT format, D3DPOOL pool) {
    // The old textures go before the new one is attempted, so a failure leaves the object without
    // either.
    ReleaseDeviceInterface(cube_);
    ReleaseDeviceInterface(texture_);
    IDirect3DDevice9* device = EngineDevice();
    if (device == nullptr)
        return false;
    // Works on the by-value arguments, so the sizes, levels and format stored below are the
    // adjusted ones, and they are stored only once creation has succeeded.
    GetTextureFileLoader().CheckTextureRequirements(device, &width, &height, &mipLevels, usage,
                                                    &format, pool);
    if (Failed(device->CreateTexture(width, height, mipLevels, usage, format, pool, &texture_,
                                     nullptr)))
        return false;
    params_.width = width;
    params_.height = height;
    params_.mipLevels = mipLevels;
    params_.usage = usage;
    params_.format = format;
    params_.pool = pool;
    return true;
}

void cTexture::Adopt(IDirect3DTexture9* texture) {
    ReleaseDeviceInterface(cube_);
    ReleaseDeviceInterface(texture_);
    texture_ = texture;
    // With the mark cleared, GetD3DTexture will not replace an adopted texture by loading the
    // pool's file.
    reloadMark_ = false;
}

bool cTexture::CreateCubeTexture(uint32_t edge, uint32_t mipLevels, uint32_t usage,
                                 D3DFORMAT format, D3DPOOL pool) {
    ReleaseDeviceInterface(cube_);
    ReleaseDeviceInterface(texture_);
    IDirect3DDevice9* device = EngineDevice();
    if (device == nullptr)
        return false;
    GetTextureFileLoader().CheckCubeTextureRequirements(device, &edge, &mipLevels, usage, &format,
                                                        pool);
    if (Failed(device->CreateCubeTexture(edge, mipLevels, usage, format, pool, &cube_, nullptr)))
        return false;
    // A cube face is square, so the one adjusted edge is stored as both width and height.
    params_.width = params_.height = edge;
    params_.mipLevels = mipLevels;
    params_.usage = usage;
    params_.format = format;
    params_.pool = pool;
    return true;
}

// ---- further engine operations ---------------------------------------------------------------

bool cTexture::CheckRequirements() {
    if (Failed(GetTextureFileLoader().CheckTextureRequirements(
            EngineDevice(), &params_.width, &params_.height, &params_.mipLevels, params_.usage,
            &params_.format, params_.pool)))
        return true;
    // The old palette goes whatever the new format is, so after this step a palette exists only
    // for P8. LoadFromMemory and LoadCubeFromMemory pass it to the loader but do not create one
    // themselves.
    FreePalette();
    if (params_.format == D3DFMT_P8)
        NewPalette();
    return true;
}

bool cTexture::LoadFromMemory(const void* data, size_t size) {
    // The new texture is built in a local first, so the current one survives a failed load. A cube
    // texture held at the same time is left in place.
    IDirect3DTexture9* t = nullptr;
    if (Failed(GetTextureFileLoader().CreateTextureFromMemory(EngineDevice(), data, size, params_,
                                                              &info_, palette_, &t)))
        return false;
    ReleaseDeviceInterface(texture_);
    texture_ = t;
    return true;
}

bool cTexture::LoadCubeFromMemory(const void* data, size_t size) {
    TextureLoadParams p = params_;
    // Cube faces are square: the stored width decides the edge and the stored height is ignored,
    // without altering params_.
    p.height = p.width;
    IDirect3DCubeTexture9* c = nullptr;
    if (Failed(GetTextureFileLoader().CreateCubeTextureFromMemory(EngineDevice(), data, size, p,
                                                                  &info_, palette_, &c)))
        return false;
    ReleaseDeviceInterface(cube_);
    cube_ = c;
    return true;
}

bool cTexture::ComputeNormalMap(IDirect3DTexture9* source, uint32_t channel, uint32_t flags,
                                float amplitude) {
    if (texture_ == nullptr || source == nullptr)
        return false;
    // The loader takes flags before channel, the reverse of this method's own order. Both are
    // uint32_t, so swapping them would still compile.
    return Succeeded(GetTextureFileLoader().ComputeNormalMap(texture_, source, palette_, flags,
                                                             channel, amplitude));
}

// Replaces the 2D texture by a normal map computed from it. The result needs a texture of its own
// because the old one is the source, possibly with a different size or format.
bool cTexture::ConvertToNormalMap(uint32_t channel, uint32_t flags, float amplitude) {
    IDirect3DDevice9* device = EngineDevice();
    if (texture_ == nullptr || device == nullptr)
        return false;
    D3DSURFACE_DESC desc{};
    texture_->GetLevelDesc(0, &desc);
    // Both 0 and all bits set mean "not specified" and take the value of the existing texture: a
    // stored width of 0xFFFFFFFF on a 512-wide texture gives 512.
    auto pick = [](uint32_t param, uint32_t actual) {
        return param == 0 || param == 0xFFFFFFFFu ? actual : param;
    };
    uint32_t levels = pick(params_.mipLevels, texture_->GetLevelCount());
    D3DFORMAT format = params_.format == D3DFMT_UNKNOWN ? desc.Format : params_.format;
    IDirect3DTexture9* made = nullptr;
    if (Failed(device->CreateTexture(pick(params_.width, desc.Width),
                                     pick(params_.height, desc.Height), levels, params_.usage,
                                     format, params_.pool, &made, nullptr)))
        return false;
    IDirect3DTexture9* old = texture_;
    texture_ = made;
    HRESULT hr =
        GetTextureFileLoader().ComputeNormalMap(made, old, palette_, flags, channel, amplitude);
    // Released only now, because the computation above reads from it.
    ReleaseDeviceInterface(old);
    return Succeeded(hr);
}

bool cTexture::CopyFromImage(cImage& image, bool topLevelOnly) {
    if (texture_ == nullptr || image.Surface() == nullptr)
        return false;
    // Each level is copied directly from the full image, not from the level above it, so errors do
    // not build up down the chain.
    uint32_t levels = topLevelOnly ? 1 : texture_->GetLevelCount();
    bool ok = false;
    for (uint32_t level = 0; level < levels; ++level) {
        IDirect3DSurface9* s = nullptr;
        if (Failed(texture_->GetSurfaceLevel(level, &s))) {
            ok = false;
            continue;
        }
        ok = Succeeded(
            GetTextureFileLoader().LoadSurfaceFromSurface(s, image.Surface(), kFilterLinear, 0));
        // GetSurfaceLevel added a reference, which has to be given back on each pass or the
        // texture could never be freed.
        s->Release();
    }
    return ok;
}

bool cTexture::CopyFromImageToCubeFace(cImage& image, D3DCUBEMAP_FACES face, bool topLevelOnly) {
    if (cube_ == nullptr || image.Surface() == nullptr)
        return false;
    // Same scheme as CopyFromImage, applied to the levels of a single face; the other five faces
    // are untouched.
    uint32_t levels = topLevelOnly ? 1 : cube_->GetLevelCount();
    bool ok = false;
    for (uint32_t level = 0; level < levels; ++level) {
        IDirect3DSurface9* s = nullptr;
        if (Failed(cube_->GetCubeMapSurface(face, level, &s))) {
            ok = false;
            continue;
        }
        ok = Succeeded(
            GetTextureFileLoader().LoadSurfaceFromSurface(s, image.Surface(), kFilterLinear, 0));
        s->Release();
    }
    return ok;
}

// Calls fill with u and v, the texel centre in (0, 1), and writes the returned grey to all
// channels, alpha included. A width of 4 gives u = 0.125, 0.375, 0.625 and 0.875. A failure
// part-way returns false with the earlier levels already filled.
template <class F>
bool cTexture::FillLevels(F fill) {
    if (texture_ == nullptr)
        return false;
    for (uint32_t level = 0; level < texture_->GetLevelCount(); ++level) {
        D3DSURFACE_DESC desc{};
        if (Failed(texture_->GetLevelDesc(level, &desc)))
            return false;
        if (!IsThirtyTwoBit(desc.Format) && !IsEightBit(desc.Format))
            return false;
        D3DLOCKED_RECT lr{};
        if (Failed(texture_->LockRect(level, &lr, nullptr, 0)))
            return false;
        auto* bits = static_cast<uint8_t*>(lr.pBits);
        for (uint32_t y = 0; y < desc.Height; ++y) {
            for (uint32_t x = 0; x < desc.Width; ++x) {
                // Texel centres, as the library's texture fill passes them.
                float u = (static_cast<float>(x) + 0.5f) / static_cast<float>(desc.Width);
                float v = (static_cast<float>(y) + 0.5f) / static_cast<float>(desc.Height);
                float g = fill(u, v);
                // Rows are lr.Pitch bytes apart, which may be more than width times texel size, so
                // the row offset must use the pitch.
                PutTexel(bits + y * lr.Pitch + x * TexelBytes(desc.Format), desc.Format, g, g, g,
                         g);
            }
        }
        texture_->UnlockRect(level);
    }
    return true;
}

bool cTexture::FillWithPlasma(float roughness) {
    NoiseTable table;
    // The pattern is laid out on the stored size, cut to 16 bits, not on the size of the level
    // being filled. Smaller mip levels thus sample the same pattern: with w = 256, u = 0.5 gives x
    // = floor(127.5) = 127 on any level.
    int w = static_cast<uint16_t>(params_.width), h = static_cast<uint16_t>(params_.height);
    return FillLevels([&](float u, float v) {
        int x = static_cast<int>(std::floor(static_cast<float>(w - 1) * u));
        int y = static_cast<int>(std::floor(static_cast<float>(h - 1) * v));
        return table.Plasma(x, y, w, h, roughness);
    });
}

bool cTexture::FillWithGradientNoise(float frequency, int octaves, float persistence) {
    GradientNoise noise;
    noise.Init();
    float w = static_cast<float>(static_cast<uint16_t>(params_.width));
    float h = static_cast<float>(static_cast<uint16_t>(params_.height));
    return FillLevels([&](float u, float v) {
        // Sums octaves of noise, doubling the frequency and scaling the weight by persistence each
        // time. With persistence 0.5 and three octaves the weights are 1, 0.5 and 0.25.
        float s = 0.0f, weight = 1.0f, f = frequency;
        for (int k = 0; k < octaves; ++k) {
            s += noise.Sample(w * u, h * v, f) * weight;
            f *= 2.0f;
            weight *= persistence;
        }
        // The weights can add up to more than 1 (1.75 in that case), so the sum is clamped before
        // [-1, 1] is mapped to [0, 1]. Zero octaves give a uniform 0.5.
        s = std::min(1.0f, std::max(-1.0f, s));
        return 0.5f * s + 0.5f;
    });
}

// Stores in each texel the unit vector from the cube's centre through that texel, so a lookup with
// an unnormalised direction returns it normalised. Needs an existing cube texture in a 32-bit
// format, as three components must fit.
bool cTexture::FillNormalizationCubeMap() {
    if (cube_ == nullptr)
        return false;
    for (uint32_t face = 0; face < 6; ++face) {
        for (uint32_t level = 0; level < cube_->GetLevelCount(); ++level) {
            D3DSURFACE_DESC desc{};
            if (Failed(cube_->GetLevelDesc(level, &desc)))
                return false;
            if (!IsThirtyTwoBit(desc.Format))
                return false;
            D3DLOCKED_RECT lr{};
            auto f = static_cast<D3DCUBEMAP_FACES>(face);
            if (Failed(cube_->LockRect(f, level, &lr, nullptr, 0)))
                return false;
            auto* bits = static_cast<uint8_t*>(lr.pBits);
            for (uint32_t y = 0; y < desc.Height; ++y) {
                for (uint32_t x = 0; x < desc.Width; ++x) {
                    // Maps texel centres to (-1, 1) across the face: a width of 2 gives -0.5 and
                    // 0.5.
                    float s = 2.0f * (static_cast<float>(x) + 0.5f) / desc.Width - 1.0f;
                    float t = 2.0f * (static_cast<float>(y) + 0.5f) / desc.Height - 1.0f;
                    vector3 n;
                    // Follows Direct3D's cube face orientation. One component is always 1 or -1,
                    // so the vector is never zero when normalised.
                    switch (face) {
                        case D3DCUBEMAP_FACE_POSITIVE_X:
                            n = vector3(1, -t, -s);
                            break;
                        case D3DCUBEMAP_FACE_NEGATIVE_X:
                            n = vector3(-1, -t, s);
                            break;
                        case D3DCUBEMAP_FACE_POSITIVE_Y:
                            n = vector3(s, 1, t);
                            break;
                        case D3DCUBEMAP_FACE_NEGATIVE_Y:
                            n = vector3(s, -1, -t);
                            break;
                        case D3DCUBEMAP_FACE_POSITIVE_Z:
                            n = vector3(s, -t, 1);
                            break;
                        default:
                            n = vector3(-s, -t, -1);
                            break;
                    }
                    n.Normalize();
                    // Components in [-1, 1] are packed into [0, 1], and a reader undoes it with 2c
                    // - 1. The centre of the positive X face, (1, 0, 0), is stored as red 255,
                    // green 128, blue 128.
                    PutTexel(bits + y * lr.Pitch + x * 4, desc.Format, 1.0f, 0.5f * n.x + 0.5f,
                             0.5f * n.y + 0.5f, 0.5f * n.z + 0.5f);
                }
            }
            cube_->UnlockRect(f, level);
        }
    }
    return true;
}

// Darkens the top level by the image: a texel's lowest byte is compared with the image sample and
// the smaller value goes into all four bytes. Other mip levels keep their content.
bool cTexture::ModulateWithImage(cImage& image) {
    if (texture_ == nullptr)
        return false;
    D3DSURFACE_DESC desc{};
    if (Failed(texture_->GetLevelDesc(0, &desc)) || !IsThirtyTwoBit(desc.Format))
        return false;
    D3DLOCKED_RECT lr{};
    if (Failed(texture_->LockRect(0, &lr, nullptr, 0)))
        return false;
    if (image.LockPixels(nullptr, nullptr) == nullptr) {
        // The texture is already locked at this point, so this exit has to unlock it as well.
        texture_->UnlockRect(0);
        return false;
    }
    // The texel loop stays inside the texture whatever the stored size parameters say.
    auto pick = [](uint32_t param, uint32_t actual) {
        return param == 0 || param > actual ? actual : param;
    };
    uint32_t w = pick(params_.width, desc.Width), h = pick(params_.height, desc.Height);
    auto* bits = static_cast<uint8_t*>(lr.pBits);
    for (uint32_t i = 0; i < h; ++i) {
        for (uint32_t j = 0; j < w; ++j) {
            // Dividing by w - 1 makes the first and last texels hit the image's edges exactly, at
            // 0 and 1. A single row or column would divide by zero, so it samples at 0.
            float u = w > 1 ? static_cast<float>(j) / static_cast<float>(w - 1) : 0.0f;
            float v = h > 1 ? static_cast<float>(i) / static_cast<float>(h - 1) : 0.0f;
            int s = image.SampleBilinear(u, v);
            uint8_t* p = bits + i * lr.Pitch + j * 4;
            // The first byte in memory is blue in the ARGB formats and red in the ABGR ones. A
            // byte of 200 with a sample of 90 turns the texel into 90, 90, 90, 90.
            uint8_t m = static_cast<uint8_t>(std::min<int>(p[0], s));
            std::memset(p, m, 4);
        }
    }
    image.UnlockPixels();
    texture_->UnlockRect(0);
    return true;
}

}  // namespace rozu
