/*
 * Loads one map texture through the engine's resource pools and holds a single pool reference to
 * it. Load and LoadMask differ only in their path check and in the pool they pick; LoadFrom does
 * the work for both. It reads the image header, looks for a texture already pooled under the path,
 * and otherwise creates one with a size, format and memory pool chosen from the shared settings
 * and the video memory.
 */
#include "world/texture/CTexture.h"

#include <cstring>
#include <string>

#include "app/Startup.h"
#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/PooledRelease.h"
#include "core/ResourcePoolRegistry.h"
#include "core/Texture.h"

namespace gfx = platform::gfx;

namespace {

MapTextureSettings g_settings;

rozu::cResourcePool<rozu::cTexture>* TexturePool(bool second) {
    rozu::ResourcePoolRegistry* r = rozu::GetResourcePoolRegistry();
    return r ? static_cast<rozu::cResourcePool<rozu::cTexture>*>(
                   r->FindPool(second ? rozu::kTexturePool2Code : rozu::kTexturePool1Code))
             : nullptr;
}

// Only a backslash splits the path: "maps\grass.dds" gives "grass.dds". Longer names are cut to 63
// characters, and the terminator is set by hand because strncpy omits it then.
void SetFileName(char (&out)[kTextureNameSize], const char* path) {
    const char* slash = std::strrchr(path, '\\');
    const char* part = slash ? slash + 1 : path;
    std::strncpy(out, part, kTextureNameSize - 1);
    out[kTextureNameSize - 1] = '\0';
}

}  // namespace

MapTextureSettings& MapTextureLoadSettings() {
    return g_settings;
}

CTexture::~CTexture() {
    Release();
}

CTexture::CTexture(CTexture&& o) noexcept
    : texture(o.texture), twoSided(o.twoSided), id(o.id) {
    std::memcpy(name, o.name, sizeof name);
    std::memcpy(secondName, o.secondName, sizeof secondName);
    // Without this the source's destructor would give back the reference that now belongs to this
    // object.
    o.texture = nullptr;
}

void CTexture::Release() {
    rozu::ReleasePooled(texture);
}

int CTexture::Load(const char* path, gfx::IDirect3DDevice9*) {
    if (!path || !*path)
        return 0;
    return LoadFrom(false, path);
}

int CTexture::LoadMask(const char* path, int, gfx::IDirect3DDevice9*) {
    if (!path)
        return 0;
    return LoadFrom(true, path);
}

int CTexture::LoadFrom(bool maskPool, const char* path) {
    // The name changes even when loading fails; the manager files the texture under it after a
    // successful Load.
    SetFileName(name, path);
    rozu::ImageInfo info{};
    if (rozu::GetTextureFileLoader().GetImageInfoFromFile(path, &info) != gfx::D3D_OK)
        return 0;
    rozu::cResourcePool<rozu::cTexture>* pool = TexturePool(maskPool);
    if (!pool)
        return 0;
    // Up to here a failure keeps the earlier texture; from here on it leaves none.
    Release();
    if (rozu::cTexture* shared = pool->FindResource(path)) {
        if (shared->GetD3DTexture()) {
            texture = shared;
            return 1;
        }
        // A pooled entry without a D3D texture can't be shared, so its reference goes back before
        // a new resource is created.
        shared->Release();
    }
    texture = pool->CreateResource(path);
    if (!texture)
        return 0;
    const MapTextureSettings& s = g_settings;
    // Below 28 MB every case uses the managed pool. A 256 x 256 image is then loaded at 128 x 128,
    // unless it is a mask, which keeps its full size.
    const bool lowMemory = VideoMemoryMB() < kHalfTextureBelowMB;
    const auto setting = static_cast<gfx::D3DPOOL>(s.textureSetting);
    constexpr uint32_t kBox = 0x70004;
    if (maskPool) {
        texture->SetLoadParams(info.width, info.height, info.mipLevels, 0, info.format, 0, kBox,
                               kBox, lowMemory ? gfx::D3DPOOL_MANAGED : setting);
    } else if (s.qualityFlag && !lowMemory) {
        texture->SetLoadParams(info.width, info.height, info.mipLevels, 0, info.format, 0, 1,
                               kBox, setting);
    } else if (s.qualityFlag) {
        texture->SetLoadParams(info.width / 2, info.height / 2, info.mipLevels, 0, info.format, 0,
                               kBox, kBox, gfx::D3DPOOL_MANAGED);
    } else {
        texture->SetLoadParams(info.width / 2, info.height / 2, info.mipLevels, 0,
                               gfx::D3DFMT_A1R5G5B5, 0, kBox, kBox,
                               lowMemory ? gfx::D3DPOOL_MANAGED : setting);
    }
    if (!texture->Load(nullptr)) {  // under its pool name, the path
        // Give the new reference back so that a failed load holds nothing.
        Release();
        return 0;
    }
    return 1;
}
