/*
 * Turns image files and memory blocks into Direct3D 9 textures, and turns surfaces and textures
 * back into files, with an image::Image in system memory as the step between. Loading decodes
 * through the image library, lets Sampleable change the pixel format if the device refuses it,
 * then creates the texture and copies the levels in with Fill. Saving and surface copies start
 * from ReadSurface, which locks a surface and copies it out. Status values from the image library
 * become HRESULTs in FromStatus. No state is kept between calls.
 */
#include "platform/gfx/d3dx/TextureFiles.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/gfx/image/ImageCodec.h"
#include "platform/gfx/image/ImageConvert.h"

namespace platform::gfx {

namespace {

using image::Image;
using image::Status;

// A status without a case of its own ends up as D3DXERR_INVALIDDATA, so a newly added one is
// reported as bad file data until it gets a case here.
HRESULT FromStatus(Status s) {
    switch (s) {
        case Status::Ok:
            return D3D_OK;
        case Status::NotFound:
            return kFileNotFound;
        case Status::InvalidCall:
            return D3DERR_INVALIDCALL;
        case Status::Unsupported:
            return D3DERR_NOTAVAILABLE;
        case Status::WriteFailed:
            return E_FAIL;
        default:
            return D3DXERR_INVALIDDATA;
    }
}

void ToInfo(const image::ImageInfo& in, D3DXIMAGE_INFO* out) {
    // The texture loaders pass their optional info pointer straight through, so null simply means
    // that nobody wants the description.
    if (!out)
        return;
    out->Width = in.width;
    out->Height = in.height;
    out->Depth = in.depth;
    out->MipLevels = in.mipLevels;
    // The three casts carry the number over unchanged. The image library's enums must therefore
    // keep the same values as the Direct3D and D3DX ones; renumbering one side would still compile
    // and mislabel the result.
    out->Format = static_cast<D3DFORMAT>(in.format);
    out->ResourceType = static_cast<D3DRESOURCETYPE>(in.resourceType);
    out->ImageFileFormat = static_cast<D3DXIMAGE_FILEFORMAT>(in.fileFormat);
}

// Formats the image library cannot store collapse to Unknown. The surface functions refuse that
// value, while in load parameters it is the same value that D3DFMT_UNKNOWN gives.
image::Format ImageFormat(D3DFORMAT f) {
    auto g = static_cast<image::Format>(f);
    return image::IsStorable(g) ? g : image::Format::Unknown;
}

// Puts the question to the IDirect3D9 object behind the device, with the device's own adapter,
// device type and current display format, because CheckDeviceFormat answers for that combination
// and not for a format alone. A failure to get that object counts as "not supported".
bool DeviceSamples(IDirect3DDevice9* device, D3DFORMAT format, DWORD usage, D3DRESOURCETYPE type) {
    IDirect3D9* d3d = nullptr;
    if (Failed(device->GetDirect3D(&d3d)))
        return false;
    D3DDISPLAYMODE mode{};
    device->GetDisplayMode(0, &mode);
    D3DCAPS9 caps{};
    device->GetDeviceCaps(&caps);
    bool ok = Succeeded(d3d->CheckDeviceFormat(caps.AdapterOrdinal, caps.DeviceType, mode.Format,
                                               usage, type, format));
    // GetDirect3D added a reference, which has to be dropped again or the Direct3D object would
    // outlive the device.
    d3d->Release();
    return ok;
}

// Writes one image level into a locked surface level, row by row.
HRESULT Fill(IDirect3DSurface9* surface, const std::vector<uint8_t>& bytes, image::Format f,
             UINT width, UINT height) {
    D3DLOCKED_RECT lr{};
    HRESULT hr = surface->LockRect(&lr, nullptr, 0);
    if (Failed(hr))
        return hr;
    // Both values describe the packed source. In a block-compressed format a row is a row of 4x4
    // blocks, so there are fewer rows than the height in pixels.
    UINT pitch = image::RowPitch(f, width), rows = image::RowCount(f, height);
    // The second condition stops at the last whole row the source holds. With a pitch of 16 and 40
    // bytes, rows 0 and 1 are copied (16 and 32 fit) and row 2 is not, since it would need 48.
    for (UINT y = 0; y < rows && size_t(y + 1) * pitch <= bytes.size(); ++y) {
        // Source rows follow each other without gaps, but locked rows lie lr.Pitch bytes apart,
        // which may be more. Each side needs its own stride; a single copy of the whole level
        // would skew the picture on padded surfaces.
        std::memcpy(static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch,
                    &bytes[size_t(y) * pitch], std::min<UINT>(pitch, UINT(lr.Pitch)));
    }
    return surface->UnlockRect();
}

// The image in a format the device samples: its own, or A8R8G8B8.
HRESULT Sampleable(IDirect3DDevice9* device, Image* img, DWORD usage, D3DRESOURCETYPE type) {
    auto f = static_cast<D3DFORMAT>(img->format);
    if (DeviceSamples(device, f, usage, type))
        return D3D_OK;
    // The conversion replaces the caller's image, so the format to create the texture with must be
    // read from the image after this function and not before. On failure the image stays as it
    // was.
    Image converted;
    Status s = image::ConvertFormat(*img, image::Format::A8R8G8B8, &converted);
    if (s != Status::Ok)
        return FromStatus(s);
    *img = std::move(converted);
    return D3D_OK;
}

// Common last step of the file and memory loaders. The image is taken by non-const reference
// because Sampleable may replace it. The caller's pointer is written only once the copy loop has
// finished, so a failure leaves it at the null the loaders stored there.
HRESULT TextureFromImage(IDirect3DDevice9* device, Image& img, DWORD usage, D3DPOOL pool,
                         IDirect3DTexture9** texture) {
    HRESULT hr = Sampleable(device, &img, usage, D3DRTYPE_TEXTURE);
    if (Failed(hr))
        return hr;
    IDirect3DTexture9* t = nullptr;
    hr = device->CreateTexture(img.width, img.height, img.mipLevels, usage,
                               static_cast<D3DFORMAT>(img.format), pool, &t, nullptr);
    if (Failed(hr))
        return hr;
    // The texture may have fewer levels than the image: with D3DUSAGE_AUTOGENMIPMAP, for instance,
    // Direct3D 9 reports a single one. Stopping at the shorter chain avoids asking for a surface
    // that does not exist.
    for (UINT level = 0; level < img.mipLevels && level < t->GetLevelCount(); ++level) {
        IDirect3DSurface9* s = nullptr;
        t->GetSurfaceLevel(level, &s);
        hr = Fill(s, img.Surface(0, level), img.format, img.LevelWidth(level),
                  img.LevelHeight(level));
        // GetSurfaceLevel added a reference. Releasing before the result is tested covers success
        // and failure alike.
        s->Release();
        if (Failed(hr)) {
            // The half-filled texture has not been handed out yet, so this is the last reference
            // to it.
            t->Release();
            return hr;
        }
    }
    *texture = t;
    return D3D_OK;
}

// A surface's pixels as a one-level image of its format (render targets are read back).
HRESULT ReadSurface(IDirect3DSurface9* surface, const RECT* rect, Image* out) {
    D3DSURFACE_DESC desc{};
    surface->GetDesc(&desc);
    image::Format f = ImageFormat(desc.Format);
    if (f == image::Format::Unknown)
        return D3DERR_INVALIDCALL;
    RECT r = rect ? *rect : RECT{0, 0, int32_t(desc.Width), int32_t(desc.Height)};
    // Right and bottom are exclusive: on a 64x64 surface {0, 0, 64, 64} passes and {0, 0, 65, 64}
    // does not. Empty and reversed rectangles fail too, which keeps the unsigned width and height
    // below from wrapping.
    if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom ||
        r.right > int32_t(desc.Width) || r.bottom > int32_t(desc.Height)) {
        return D3DERR_INVALIDCALL;
    }
    // Compressed data can only be addressed in whole 4x4 blocks, so a left edge of 4 is accepted
    // and 6 is not. The right and bottom edges are not tested here, as a 2x2 mip level ends inside
    // its block.
    if (image::IsCompressed(f) && (r.left % 4 || r.top % 4))
        return D3DERR_INVALIDCALL;
    D3DLOCKED_RECT lr{};
    // For a locked rectangle pBits already points at its top left corner, so the copy below adds
    // no offset for r.left or r.top.
    HRESULT hr = surface->LockRect(&lr, &r, D3DLOCK_READONLY);
    if (Failed(hr))
        return hr;
    UINT w = UINT(r.right - r.left), h = UINT(r.bottom - r.top);
    *out = Image::Create(f, w, h);
    UINT pitch = image::RowPitch(f, w), rows = image::RowCount(f, h);
    for (UINT y = 0; y < rows; ++y) {
        std::memcpy(&out->Surface(0, 0)[size_t(y) * pitch],
                    static_cast<const uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch, pitch);
    }
    surface->UnlockRect();
    return D3D_OK;
}

image::FileFormat FileFormatOf(D3DXIMAGE_FILEFORMAT f) {
    return static_cast<image::FileFormat>(f);
}

}  // namespace

// All the loaders here build their parameters through this function, so equal arguments give equal
// parameters. Sizes, level count and filters pass through as they are, special values such as
// D3DX_DEFAULT included; only the format is translated.
image::LoadParams TextureFileLoadParams(UINT width, UINT height, UINT mipLevels, D3DFORMAT format,
                                        DWORD filter, DWORD mipFilter, D3DCOLOR colorKey) {
    image::LoadParams p;
    p.width = width;
    p.height = height;
    p.mipLevels = mipLevels;
    p.format = ImageFormat(format);
    p.filter = filter;
    p.mipFilter = mipFilter;
    p.colorKey = colorKey;
    return p;
}

HRESULT D3DXGetImageInfoFromFileA(const char* path, D3DXIMAGE_INFO* info) {
    if (!path || !info)
        return D3DERR_INVALIDCALL;
    image::ImageInfo in;
    Status s = image::GetInfoFromFile(path, &in);
    // On failure the caller's structure is left untouched.
    if (s == Status::Ok)
        ToInfo(in, info);
    return FromStatus(s);
}

HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size,
                                            UINT width, UINT height, UINT mipLevels, DWORD usage,
                                            D3DFORMAT format, D3DPOOL pool, DWORD filter,
                                            DWORD mipFilter, D3DCOLOR colorKey,
                                            D3DXIMAGE_INFO* info, PALETTEENTRY*,
                                            IDirect3DTexture9** texture) {
    // Once these checks pass, the output pointer is cleared, so a caller finds null there after
    // any later failure.
    if (!device || !data || !texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    Image img;
    image::ImageInfo in;
    Status s = image::LoadFromMemory(
        data, size,
        TextureFileLoadParams(width, height, mipLevels, format, filter, mipFilter, colorKey), &img,
        &in);
    if (s != Status::Ok)
        return FromStatus(s);
    // The description is written before the texture is made, so it can be filled in even when the
    // call then fails in TextureFromImage.
    ToInfo(in, info);
    return TextureFromImage(device, img, usage, pool, texture);
}

HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice9* device, const char* path, UINT width,
                                     UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format,
                                     D3DPOOL pool, DWORD filter, DWORD mipFilter, D3DCOLOR colorKey,
                                     D3DXIMAGE_INFO* info, PALETTEENTRY*,
                                     IDirect3DTexture9** texture) {
    if (!device || !path || !texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    Image img;
    image::ImageInfo in;
    Status s = image::LoadFromFile(
        path, TextureFileLoadParams(width, height, mipLevels, format, filter, mipFilter, colorKey),
        &img, &in);
    if (s != Status::Ok)
        return FromStatus(s);
    ToInfo(in, info);
    return TextureFromImage(device, img, usage, pool, texture);
}

HRESULT D3DXCreateTextureFromFileA(IDirect3DDevice9* device, const char* path,
                                   IDirect3DTexture9** texture) {
    // The managed pool lets Direct3D restore the texture itself after a device reset. The zeros
    // stand for no special usage and no colour key.
    return D3DXCreateTextureFromFileExA(device, path, D3DX_DEFAULT, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                        D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT,
                                        0, nullptr, nullptr, texture);
}

HRESULT D3DXCreateCubeTextureFromFileExA(IDirect3DDevice9* device, const char* path, UINT size,
                                         UINT mipLevels, DWORD usage, D3DFORMAT format,
                                         D3DPOOL pool, DWORD filter, DWORD mipFilter,
                                         D3DCOLOR colorKey, D3DXIMAGE_INFO* info, PALETTEENTRY*,
                                         IDirect3DCubeTexture9** texture) {
    if (!device || !path || !texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    Image img;
    image::ImageInfo in;
    // Cube faces are square, so the one size serves as both width and height.
    Status s = image::LoadFromFile(
        path, TextureFileLoadParams(size, size, mipLevels, format, filter, mipFilter, colorKey),
        &img, &in);
    if (s != Status::Ok)
        return FromStatus(s);
    // A flat picture loads without error but has no six faces to copy from, so it is turned away
    // here, before the info structure or the device is touched.
    if (!img.IsCube() || img.width != img.height)
        return D3DXERR_INVALIDDATA;
    ToInfo(in, info);
    HRESULT hr = Sampleable(device, &img, usage, D3DRTYPE_CUBETEXTURE);
    if (Failed(hr))
        return hr;
    IDirect3DCubeTexture9* t = nullptr;
    hr = device->CreateCubeTexture(img.width, img.mipLevels, usage,
                                   static_cast<D3DFORMAT>(img.format), pool, &t, nullptr);
    if (Failed(hr))
        return hr;
    // The face number is used directly as D3DCUBEMAP_FACES, whose values 0 to 5 run +X, -X, +Y,
    // -Y, +Z, -Z, the order in which DDS files store the faces.
    for (UINT face = 0; face < 6; ++face) {
        for (UINT level = 0; level < img.mipLevels && level < t->GetLevelCount(); ++level) {
            IDirect3DSurface9* s2 = nullptr;
            t->GetCubeMapSurface(static_cast<D3DCUBEMAP_FACES>(face), level, &s2);
            hr = Fill(s2, img.Surface(face, level), img.format, img.LevelWidth(level),
                      img.LevelHeight(level));
            s2->Release();
            if (Failed(hr)) {
                t->Release();
                return hr;
            }
        }
    }
    *texture = t;
    return D3D_OK;
}

HRESULT D3DXCheckTextureRequirements(IDirect3DDevice9* device, UINT* width, UINT* height,
                                     UINT* mipLevels, DWORD usage, D3DFORMAT* format, D3DPOOL) {
    if (!device)
        return D3DERR_INVALIDCALL;
    D3DCAPS9 caps{};
    device->GetDeviceCaps(&caps);
    // A null pointer counts as a default size, so the level count below can still be worked out
    // when the caller leaves a dimension out.
    UINT w = width ? *width : D3DX_DEFAULT, h = height ? *height : D3DX_DEFAULT;
    if (w == D3DX_DEFAULT || w == D3DX_DEFAULT_NONPOW2 || w == 0)
        w = 256;
    if (h == D3DX_DEFAULT || h == D3DX_DEFAULT_NONPOW2 || h == 0)
        h = 256;
    // Rounding up comes before clamping, so a size that rounds past the device's limit is still
    // brought back: 3000 becomes 4096 and then 2048 on a device with that maximum.
    if (caps.TextureCaps & D3DPTEXTURECAPS_POW2) {
        w = image::NextPowerOfTwo(w);
        h = image::NextPowerOfTwo(h);
    }
    // The caps start out zeroed; the lower bound of 1 keeps the size from being clamped to 0 if
    // they were not filled in.
    w = std::min<UINT>(w, std::max<DWORD>(1, caps.MaxTextureWidth));
    h = std::min<UINT>(h, std::max<DWORD>(1, caps.MaxTextureHeight));
    if (width)
        *width = w;
    if (height)
        *height = h;
    if (mipLevels) {
        // The chain is measured on the adjusted size. For 256x256 it has 9 levels: a request for
        // 12 becomes 9, a request for 4 stays 4, and 0 or D3DX_DEFAULT means all 9. Render targets
        // get a single level.
        UINT full = image::FullMipCount(w, h);
        if (usage & D3DUSAGE_RENDERTARGET)
            full = 1;
        if (*mipLevels == 0 || *mipLevels == D3DX_DEFAULT || *mipLevels > full)
            *mipLevels = full;
    }
    if (format) {
        if (*format == D3DFMT_UNKNOWN)
            *format = D3DFMT_A8R8G8B8;
        if (!DeviceSamples(device, *format, usage, D3DRTYPE_TEXTURE)) {
            // A refused 16-bit format first tries another 16-bit one, so that the texture does not
            // double in size: R5G6B5 becomes A1R5G5B5 where the device takes it, and A8R8G8B8
            // otherwise.
            D3DFORMAT fallback = FormatBits(*format) == 16 && DeviceSamples(device, D3DFMT_A1R5G5B5,
                                                                            usage, D3DRTYPE_TEXTURE)
                                     ? D3DFMT_A1R5G5B5
                                     : D3DFMT_A8R8G8B8;
            // Size and level count have already been written back at this point, even though the
            // call fails.
            if (!DeviceSamples(device, fallback, usage, D3DRTYPE_TEXTURE))
                return D3DERR_NOTAVAILABLE;
            *format = fallback;
        }
    }
    return D3D_OK;
}

HRESULT D3DXCreateTexture(IDirect3DDevice9* device, UINT width, UINT height, UINT mipLevels,
                          DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture) {
    if (!device || !texture)
        return D3DERR_INVALIDCALL;
    *texture = nullptr;
    // The addresses are those of this function's own parameters, so the adjusted values go into
    // CreateTexture and the caller's variables do not change.
    HRESULT hr =
        D3DXCheckTextureRequirements(device, &width, &height, &mipLevels, usage, &format, pool);
    if (Failed(hr))
        return hr;
    return device->CreateTexture(width, height, mipLevels, usage, format, pool, texture, nullptr);
}

HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface9* dest, const PALETTEENTRY*,
                                   const RECT* destRect, IDirect3DSurface9* source,
                                   const PALETTEENTRY*, const RECT* sourceRect, DWORD filter,
                                   D3DCOLOR colorKey) {
    if (!dest || !source)
        return D3DERR_INVALIDCALL;
    Image src;
    // The source is copied out and unlocked before the destination is locked, so two rectangles of
    // the same surface can be used.
    HRESULT hr = ReadSurface(source, sourceRect, &src);
    if (Failed(hr))
        return hr;
    D3DSURFACE_DESC dd{};
    dest->GetDesc(&dd);
    image::Format df = ImageFormat(dd.Format);
    if (df == image::Format::Unknown)
        return D3DERR_INVALIDCALL;
    RECT r = destRect ? *destRect : RECT{0, 0, int32_t(dd.Width), int32_t(dd.Height)};
    if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom ||
        r.right > int32_t(dd.Width) || r.bottom > int32_t(dd.Height)) {
        return D3DERR_INVALIDCALL;
    }
    UINT w = UINT(r.right - r.left), h = UINT(r.bottom - r.top);
    // Colour key and scaling both work on A8R8G8B8, whatever the two surfaces hold. Each step runs
    // only while s is Ok, so the first failure skips the rest and is the one returned.
    Image argb;
    Status s = image::ConvertFormat(src, image::Format::A8R8G8B8, &argb);
    // The key has to be applied before scaling: a box filter blends key pixels with their
    // neighbours, and the blended colours would no longer match the key.
    if (s == Status::Ok && colorKey)
        s = image::ApplyColorKey(argb, colorKey);
    if (s == Status::Ok && (argb.width != w || argb.height != h)) {
        Image scaled;
        // The low byte holds the filter type and the higher bits hold flags such as
        // D3DX_FILTER_MIRROR. 0x70002 gives 2, point sampling, while D3DX_DEFAULT gives 0xFF and
        // so the box filter.
        DWORD f = filter & 0xFF;
        s = image::Resize(argb, w, h, &scaled,
                          f == D3DX_FILTER_POINT || f == D3DX_FILTER_NONE
                              ? image::ResizeFilter::Point
                              : image::ResizeFilter::Box);
        argb = std::move(scaled);
    }
    Image out;
    if (s == Status::Ok)
        s = image::ConvertFormat(argb, df, &out);
    if (s != Status::Ok)
        return FromStatus(s);
    D3DLOCKED_RECT lr{};
    // Locking comes last, so a failed conversion leaves the destination's pixels alone.
    hr = dest->LockRect(&lr, &r, 0);
    if (Failed(hr))
        return hr;
    UINT pitch = image::RowPitch(df, w), rows = image::RowCount(df, h);
    for (UINT y = 0; y < rows; ++y) {
        std::memcpy(static_cast<uint8_t*>(lr.pBits) + size_t(y) * lr.Pitch,
                    &out.Surface(0, 0)[size_t(y) * pitch], pitch);
    }
    return dest->UnlockRect();
}

HRESULT D3DXSaveSurfaceToFileA(const char* path, D3DXIMAGE_FILEFORMAT format,
                               IDirect3DSurface9* surface, const PALETTEENTRY*, const RECT* rect) {
    // D3DXIFF_DDS is the highest value of an unsigned enum, so this one comparison rejects every
    // number outside it.
    if (!path || !surface || format > D3DXIFF_DDS)
        return D3DERR_INVALIDCALL;
    Image img;
    HRESULT hr = ReadSurface(surface, rect, &img);
    if (Failed(hr))
        return hr;
    return FromStatus(image::SaveToFile(path, img, FileFormatOf(format)));
}

HRESULT D3DXSaveTextureToFileA(const char* path, D3DXIMAGE_FILEFORMAT format,
                               IDirect3DBaseTexture9* texture, const PALETTEENTRY*) {
    if (!path || !texture || format > D3DXIFF_DDS)
        return D3DERR_INVALIDCALL;
    bool cube = texture->GetType() == D3DRTYPE_CUBETEXTURE;
    // Of the formats accepted here only DDS can hold a mip chain or six faces; for the others the
    // loops below run once, for face 0 and level 0.
    UINT levels = format == D3DXIFF_DDS ? texture->GetLevelCount() : 1;
    UINT faces = cube && format == D3DXIFF_DDS ? 6 : 1;
    // The base interface has no call that returns a surface, so the pointer is cast to the derived
    // interface chosen by the type check above.
    auto surfaceOf = [&](UINT face, UINT level, IDirect3DSurface9** s) {
        if (cube) {
            return static_cast<IDirect3DCubeTexture9*>(texture)->GetCubeMapSurface(
                static_cast<D3DCUBEMAP_FACES>(face), level, s);
        }
        return static_cast<IDirect3DTexture9*>(texture)->GetSurfaceLevel(level, s);
    };
    Image all;
    for (UINT face = 0; face < faces; ++face) {
        for (UINT level = 0; level < levels; ++level) {
            IDirect3DSurface9* s = nullptr;
            HRESULT hr = surfaceOf(face, level, &s);
            if (Failed(hr))
                return hr;
            Image one;
            hr = ReadSurface(s, nullptr, &one);
            s->Release();
            if (Failed(hr))
                return hr;
            // The first surface read, face 0 and level 0, sets the format and size of the whole
            // image. Later passes find it non-empty and only fill in their own level.
            if (all.Empty()) {
                all = Image::Create(one.format, one.width, one.height, levels, faces);
                if (all.Empty())
                    return D3DERR_INVALIDCALL;
            }
            all.Surface(face, level) = std::move(one.Surface(0, 0));
        }
    }
    return FromStatus(image::SaveToFile(path, all, FileFormatOf(format)));
}

}  // namespace platform::gfx
