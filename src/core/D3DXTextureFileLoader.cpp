/*
 * Implements the engine's image-file interface by passing each call to the matching D3DX function.
 * Loading calls let D3DX fill a local D3DXIMAGE_INFO, which CopyInfo hands to the caller in the
 * engine's own ImageInfo only when the call succeeded. Palettes pass through as reinterpreted
 * pointers, and results travel back as plain HRESULTs. Loading a file into an existing surface is
 * the one operation built from several steps, by way of a temporary texture.
 */
#include "core/D3DXTextureFileLoader.h"

#include "platform/gfx/d3dx/TextureFiles.h"

namespace rozu {
namespace {

using namespace platform::gfx;

// Translates field by field, so the engine's struct need not match the D3DX layout. The caller may
// pass null when it does not want the information.
void CopyInfo(const D3DXIMAGE_INFO& from, ImageInfo* to) {
    if (to == nullptr) return;
    to->width = from.Width;
    to->height = from.Height;
    to->depth = from.Depth;
    to->mipLevels = from.MipLevels;
    to->format = from.Format;
    to->resourceType = from.ResourceType;
    to->fileFormat = from.ImageFileFormat;
}

// The palette is handed over in place, without a copy, so both entry types must have the same
// layout; the assertion below checks their size.
PALETTEENTRY* AsPalette(PaletteEntry* p) { return reinterpret_cast<PALETTEENTRY*>(p); }
const PALETTEENTRY* AsPalette(const PaletteEntry* p) {
    return reinterpret_cast<const PALETTEENTRY*>(p);
}
static_assert(sizeof(PALETTEENTRY) == sizeof(PaletteEntry));

}  // namespace

HRESULT D3DXTextureFileLoader::GetImageInfoFromFile(const char* file, ImageInfo* info) {
    D3DXIMAGE_INFO i{};
    HRESULT hr = D3DXGetImageInfoFromFileA(file, &i);
    // A negative HRESULT is a failure; the caller's info is then left as it was.
    if (hr >= 0) CopyInfo(i, info);
    return hr;
}

HRESULT D3DXTextureFileLoader::CreateTextureFromFile(IDirect3DDevice9* device, const char* file,
                                                     const TextureLoadParams& p, ImageInfo* info,
                                                     PaletteEntry* palette,
                                                     IDirect3DTexture9** texture) {
    // A local record is always passed, so D3DX has somewhere to write even when the caller gave no
    // info. It describes the image in the file, which can differ from the texture when p asks for
    // another size or format.
    D3DXIMAGE_INFO i{};
    HRESULT hr = D3DXCreateTextureFromFileExA(device, file, p.width, p.height, p.mipLevels, p.usage,
                                              p.format, p.pool, p.filter, p.mipFilter, p.colorKey,
                                              &i, AsPalette(palette), texture);
    if (hr >= 0) CopyInfo(i, info);
    return hr;
}

HRESULT D3DXTextureFileLoader::CreateCubeTextureFromFile(IDirect3DDevice9* device,
                                                         const char* file,
                                                         const TextureLoadParams& p,
                                                         ImageInfo* info, PaletteEntry* palette,
                                                         IDirect3DCubeTexture9** texture) {
    D3DXIMAGE_INFO i{};
    // A cube face is square, so p.width alone gives the edge length and p.height is not used.
    HRESULT hr = D3DXCreateCubeTextureFromFileExA(device, file, p.width, p.mipLevels, p.usage,
                                                  p.format, p.pool, p.filter, p.mipFilter,
                                                  p.colorKey, &i, AsPalette(palette), texture);
    if (hr >= 0) CopyInfo(i, info);
    return hr;
}

HRESULT D3DXTextureFileLoader::CreateTextureFromMemory(IDirect3DDevice9* device, const void* data,
                                                       size_t size, const TextureLoadParams& p,
                                                       ImageInfo* info, PaletteEntry* palette,
                                                       IDirect3DTexture9** texture) {
    // D3DX takes a 32-bit size. Without this test the cast below would cut a larger one:
    // 0x100000010 bytes would be passed as 16.
    if (size > 0xFFFFFFFFu) return D3DERR_INVALIDCALL;
    D3DXIMAGE_INFO i{};
    HRESULT hr = D3DXCreateTextureFromFileInMemoryEx(
        device, data, static_cast<UINT>(size), p.width, p.height, p.mipLevels, p.usage, p.format,
        p.pool, p.filter, p.mipFilter, p.colorKey, &i, AsPalette(palette), texture);
    if (hr >= 0) CopyInfo(i, info);
    return hr;
}

HRESULT D3DXTextureFileLoader::CreateCubeTextureFromMemory(IDirect3DDevice9*, const void*, size_t,
                                                           const TextureLoadParams&, ImageInfo*,
                                                           PaletteEntry*,
                                                           IDirect3DCubeTexture9**) {
    return D3DERR_NOTAVAILABLE;  // the client loads cube textures from files only
}

// Loads through a staging texture because the target surface already exists with its own size and
// format. Nothing is written to the surface until the file has been read successfully.
HRESULT D3DXTextureFileLoader::LoadSurfaceFromFile(IDirect3DSurface9* surface,
                                                   PaletteEntry* palette, const char* file,
                                                   uint32_t filter, D3DCOLOR colorKey,
                                                   ImageInfo* info) {
    if (surface == nullptr) return D3DERR_INVALIDCALL;
    IDirect3DDevice9* device = nullptr;
    // GetDevice adds a reference to the device, which must be given back on every path after this
    // point.
    if (surface->GetDevice(&device) < 0 || device == nullptr) return D3DERR_INVALIDCALL;
    // The file is read at its own size into system memory, then converted into the surface.
    D3DXIMAGE_INFO i{};
    IDirect3DTexture9* staging = nullptr;
    // One mip level at the file's own size, unfiltered, in a fixed 32-bit format. The colour key
    // is applied here, while the file's pixels are read.
    HRESULT hr = D3DXCreateTextureFromFileExA(device, file, D3DX_FROM_FILE, D3DX_FROM_FILE, 1, 0,
                                              D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, D3DX_FILTER_NONE,
                                              D3DX_FILTER_NONE, colorKey, &i, AsPalette(palette),
                                              &staging);
    // Released before the result is tested, so the failure return below does not leak the
    // reference.
    device->Release();
    if (hr < 0) return hr;
    IDirect3DSurface9* level0 = nullptr;
    // The level comes with its own reference, released separately from the staging texture's.
    hr = staging->GetSurfaceLevel(0, &level0);
    if (hr >= 0) {
        // Null rectangles mean the whole of both surfaces, so the image is stretched or shrunk to
        // the target with the caller's filter. The last argument is 0, no colour key, as the key
        // has already been applied.
        hr = D3DXLoadSurfaceFromSurface(surface, nullptr, nullptr, level0, nullptr, nullptr,
                                        filter, 0);
        level0->Release();
    }
    staging->Release();
    // hr now holds the result of the conversion, so info is filled only when the surface really
    // received the image.
    if (hr >= 0) CopyInfo(i, info);
    return hr;
}

HRESULT D3DXTextureFileLoader::LoadSurfaceFromSurface(IDirect3DSurface9* dest,
                                                      IDirect3DSurface9* source, uint32_t filter,
                                                      D3DCOLOR colorKey) {
    // The null palettes and rectangles select whole surfaces without palette data; differing sizes
    // or formats are converted by D3DX.
    return D3DXLoadSurfaceFromSurface(dest, nullptr, nullptr, source, nullptr, nullptr, filter,
                                      colorKey);
}

HRESULT D3DXTextureFileLoader::SaveTextureToFile(const char* file, IDirect3DBaseTexture9* texture,
                                                 const PaletteEntry* palette) {
    // The container is DDS whatever extension the file name has.
    return D3DXSaveTextureToFileA(file, D3DXIFF_DDS, texture, AsPalette(palette));
}

HRESULT D3DXTextureFileLoader::SaveSurfaceToFile(const char* file, IDirect3DSurface9* surface,
                                                 const PaletteEntry* palette) {
    // The final null stands for the source rectangle, so the whole surface is saved.
    return D3DXSaveSurfaceToFileA(file, D3DXIFF_DDS, surface, AsPalette(palette), nullptr);
}

HRESULT D3DXTextureFileLoader::ComputeNormalMap(IDirect3DTexture9*, IDirect3DTexture9*,
                                                const PaletteEntry*, uint32_t, uint32_t, float) {
    return D3DERR_NOTAVAILABLE;  // no feature of the client builds normal maps
}

HRESULT D3DXTextureFileLoader::CheckTextureRequirements(IDirect3DDevice9* device, uint32_t* width,
                                                        uint32_t* height, uint32_t* mipLevels,
                                                        uint32_t usage, D3DFORMAT* format,
                                                        D3DPOOL pool) {
    // width, height, mipLevels and format are read and also written: D3DX replaces values the
    // device cannot take with ones it can.
    return D3DXCheckTextureRequirements(device, width, height, mipLevels, usage, format, pool);
}

}  // namespace rozu
