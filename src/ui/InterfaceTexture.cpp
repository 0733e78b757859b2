#include "ui/InterfaceTexture.h"

#include <cctype>
#include <cstring>

#include "app/CDirectX.h"
#include "core/Texture.h"
#include "core/TextureFileLoader.h"

using namespace platform::gfx;

namespace {

constexpr D3DCOLOR kInterfaceColorKey = 0xFFFF00FFu;  // opaque magenta is transparent

bool LoadWithInterfaceParams(rozu::cTexture* texture, const char* path,
                             const rozu::ImageInfo& info) {
    D3DFORMAT format = D3DFMT_A8R8G8B8;
    D3DCOLOR key = kInterfaceColorKey;
    if (InterfaceTextureQuality() == 0) {
        format = D3DFMT_A4R4G4B4;
    } else if (info.format == D3DFMT_DXT3) {
        format = D3DFMT_DXT3;
        key = 0;
    }
    const rozu::TextureLoadParams defaults;
    texture->SetLoadParams(defaults.width, defaults.height, 1, 0, format, key, defaults.filter,
                           defaults.mipFilter, defaults.pool);
    return texture->Load(path) && texture->Texture2D() != nullptr;
}

}  // namespace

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
    for (size_t i = 0; i + 1 < sizeof name && path[i]; ++i)
        name[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(path[i])));

    auto& pool = app->videoPools.texturePool3;
    rozu::cTexture* texture = nullptr;
    if (share) {
        texture = pool.FindResource(name);
        if (texture && texture->Texture2D())
            return texture;
    }
    if (!texture)
        texture = pool.CreateResource(name);
    if (!texture)
        return nullptr;
    LoadWithInterfaceParams(texture, path, info);
    return texture;
}
