/*
 * Turns picture files into pooled textures for the interface. The file header is read first,
 * because its format and the quality setting decide the load parameters. The same parameter
 * function serves direct loads and prefetch requests, so a picture prepared ahead matches the
 * later load as long as the quality stays the same. Textures are registered under the upper-cased
 * path, which makes sharing independent of letter case.
 */
#include "ui/InterfaceTexture.h"

#include <cctype>
#include <cstring>

#include "app/CDirectX.h"
#include "core/Texture.h"
#include "core/TextureFileLoader.h"
#include "platform/gfx/d3dx/TextureFiles.h"

using namespace platform::gfx;

namespace {

constexpr D3DCOLOR kInterfaceColorKey = 0xFFFF00FFu;  // opaque magenta is transparent

bool LoadWithInterfaceParams(rozu::cTexture* texture, const char* path,
                             const rozu::ImageInfo& info) {
    const rozu::TextureLoadParams p = InterfaceLoadParams(info, InterfaceTextureQuality());
    texture->SetLoadParams(p.width, p.height, p.mipLevels, p.usage, p.format, p.colorKey, p.filter,
                           p.mipFilter, p.pool);
    return texture->Load(path) && texture->Texture2D() != nullptr;
}

}  // namespace

rozu::TextureLoadParams InterfaceLoadParams(const rozu::ImageInfo& info, int quality) {
    rozu::TextureLoadParams p;
    p.mipLevels = 1;
    p.usage = 0;
    p.format = D3DFMT_A8R8G8B8;
    p.colorKey = kInterfaceColorKey;
    // Quality 0 is tested first, so even a DXT3 file becomes A4R4G4B4 there and keeps the magenta
    // key. At other settings DXT3 stays compressed, with key 0, which turns colour keying off.
    if (quality == 0) {
        p.format = D3DFMT_A4R4G4B4;
    } else if (info.format == D3DFMT_DXT3) {
        p.format = D3DFMT_DXT3;
        p.colorKey = 0;
    }
    return p;
}

platform::gfx::image::PrefetchRequest InterfacePrefetchRequest(const std::string& path) {
    const int quality = InterfaceTextureQuality();
    platform::gfx::image::PrefetchRequest r;
    r.path = path;
    // The quality is captured by value, so a later change of the setting does not alter a request
    // already made. Only the format is copied over, since InterfaceLoadParams reads nothing else
    // from the description.
    r.params = [quality](const platform::gfx::image::ImageInfo& file) {
        rozu::ImageInfo info;
        info.format = static_cast<D3DFORMAT>(file.format);
        const rozu::TextureLoadParams p = InterfaceLoadParams(info, quality);
        return TextureFileLoadParams(p.width, p.height, p.mipLevels, p.format, p.filter,
                                     p.mipFilter, p.colorKey);
    };
    return r;
}

bool InterfaceImageSize(const char* path, int* width, int* height) {
    rozu::ImageInfo info;
    if (!path || !*path || Failed(rozu::GetTextureFileLoader().GetImageInfoFromFile(path, &info)))
        return false;
    if (width)
        *width = static_cast<int>(info.width);
    if (height)
        *height = static_cast<int>(info.height);
    return true;
}

int& InterfaceTextureQuality() {
    static int quality = 1;
    return quality;
}

rozu::cTexture* LoadInterfaceTexture(const char* path, bool share) {
    if (!path || !*path)
        return nullptr;
    // The pool knows the picture by its whole upper-cased path; one too long for the name
    // would be cut and could find another picture's entry, so it loads nothing.
    if (std::strlen(path) >= kInterfaceTextureNameSize)
        return nullptr;
    rozu::ImageInfo info;
    if (Failed(rozu::GetTextureFileLoader().GetImageInfoFromFile(path, &info)))
        return nullptr;
    CDirectX* app = DirectX();
    if (!app)
        return nullptr;
    char name[kInterfaceTextureNameSize] = {};
    // The cast to unsigned char matters for path bytes above 127, which toupper must not receive
    // as negative values. The loop stops one short of the array, leaving the terminating zero.
    for (size_t i = 0; i + 1 < sizeof name && path[i]; ++i)
        name[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(path[i])));

    auto& pool = app->videoPools.texturePool3;
    rozu::cTexture* texture = nullptr;
    if (share) {
        texture = pool.FindResource(name);
        if (texture && texture->Texture2D())
            return texture;
    }
    // An entry found without device data is kept and loaded again in place, so existing holders of
    // that texture see the picture return. Without share the lookup is skipped and a new entry is
    // made.
    if (!texture)
        texture = pool.CreateResource(name);
    if (!texture)
        return nullptr;
    LoadWithInterfaceParams(texture, path, info);
    return texture;
}
