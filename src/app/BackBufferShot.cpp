/*
 * Turns the path's ending into an image format, then locks the back buffer for reading, copies it
 * row by row into a packed picture and has the codec write that. The surface is released once
 * obtained, whatever happens later.
 */
#include "app/BackBufferShot.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/gfx/Device.h"
#include "platform/gfx/image/ImageCodec.h"

namespace gfx = platform::gfx;
namespace img = platform::gfx::image;

bool SaveBackBuffer(gfx::IDirect3DDevice9* device, const std::string& path) {
    // Four characters are the dot and a three-letter ending, so "shot.PNG" becomes ".png", while
    // ".jpeg" leaves "jpeg" and is refused.
    if (!device || path.size() < 4)
        return false;
    std::string ext = path.substr(path.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    img::FileFormat format;
    if (ext == ".png")
        format = img::FileFormat::Png;
    else if (ext == ".bmp")
        format = img::FileFormat::Bmp;
    else if (ext == ".jpg")
        format = img::FileFormat::Jpg;
    else if (ext == ".tga")
        format = img::FileFormat::Tga;
    else
        return false;

    gfx::IDirect3DSurface9* back = nullptr;
    if (gfx::Failed(device->GetBackBuffer(0, 0, gfx::D3DBACKBUFFER_TYPE_MONO, &back)))
        return false;
    gfx::D3DSURFACE_DESC desc{};
    back->GetDesc(&desc);
    // The cast relies on img::Format using the same numbers as the D3D formats.
    const img::Format f = static_cast<img::Format>(desc.Format);
    bool ok = false;
    gfx::D3DLOCKED_RECT locked{};
    if (img::IsStorable(f) && !img::IsCompressed(f) &&
        gfx::Succeeded(back->LockRect(&locked, nullptr, gfx::D3DLOCK_READONLY))) {
        img::Image picture = img::Image::Create(f, desc.Width, desc.Height);
        const uint32_t row = img::RowPitch(f, desc.Width);
        // The surface's rows may be padded: at 32 pixels of 4 bytes a row is 128 bytes, but the
        // pitch can be larger. The source therefore advances by Pitch and the picture by row.
        if (!picture.Empty() && locked.pBits && uint32_t(locked.Pitch) >= row) {
            std::vector<uint8_t>& bits = picture.Surface(0, 0);
            for (uint32_t y = 0; y < desc.Height; ++y)
                std::memcpy(bits.data() + size_t(y) * row,
                            static_cast<const uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch,
                            row);
            ok = img::SaveToFile(path, picture, format) == img::Status::Ok;
        }
        back->UnlockRect();
    }
    back->Release();
    return ok;
}
