/*
 * Puts a null Direct3D device behind the engine for the length of a test and serves image loads
 * from a table in memory instead of the disk. The device object publishes its interfaces in the
 * engine context when built and clears the context when destroyed; the loader registers itself as
 * the texture file loader in the same way. AddFile entries supply size, format and a fill byte,
 * and loading one as a 2D texture or into a surface writes that byte throughout, so contents show
 * which entry was used. The loader keeps no device of its own and works on the one passed to each
 * call.
 */
#include "CoreDevice.h"

#include <cstring>

#include "core/EngineContext.h"
#include "platform/gfx/TestControl.h"

namespace fakes {

using namespace platform::gfx;

// The context is reset first so nothing from an earlier test shows through. A failed creation
// raises nothing here: device stays null and is published as null.
CoreDevice::CoreDevice(bool cpuVertexProcessing, D3DFORMAT depthFormat) {
    rozu::ResetEngineContext();
    d3d = CreateNullDirect3D(DefaultNullConfig());
    params_.BackBufferWidth = 800;
    params_.BackBufferHeight = 600;
    params_.BackBufferFormat = D3DFMT_X8R8G8B8;
    params_.BackBufferCount = 1;
    params_.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params_.Windowed = 1;
    params_.EnableAutoDepthStencil = 1;
    params_.AutoDepthStencilFormat = depthFormat;
    DWORD behaviour =
        D3DCREATE_MULTITHREADED | (cpuVertexProcessing ? D3DCREATE_SOFTWARE_VERTEXPROCESSING
                                                       : D3DCREATE_HARDWARE_VERTEXPROCESSING);
    // CreateDevice takes a non-const pointer and Direct3D may write adjusted values back, so it
    // gets a copy and params_ keeps the settings SimulateReset asks for again.
    D3DPRESENT_PARAMETERS pp = params_;
    if (d3d)
        d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, behaviour, &pp, &device);
    rozu::EngineContext& e = rozu::Engine();
    e.d3d = d3d;
    e.device = device;
    e.cpuVertexProcessing = cpuVertexProcessing;
    e.depthStencilFormat = depthFormat;
    // Drops the lines logged during creation, so CountLog sees just what the test itself causes.
    if (device)
        ClearDeviceLog(device);
}

// Releases in the reverse of creation order, with null checks because construction may have failed
// part way. Clearing the context keeps the next test from finding these pointers.
CoreDevice::~CoreDevice() {
    if (device)
        device->Release();
    if (d3d)
        d3d->Release();
    rozu::ResetEngineContext();
}

HRESULT CoreDevice::SimulateReset() {
    // A Direct3D 9 device that is merely lost refuses Reset; it must first reach the state where a
    // reset is allowed, hence the two steps before the call.
    LoseDevice(device);
    AllowDeviceReset(device);
    D3DPRESENT_PARAMETERS pp = params_;
    return device->Reset(&pp);
}

int CoreDevice::CountLog(const std::string& prefix) const {
    int n = 0;
    for (const std::string& line : DeviceLog(device))
        if (line.compare(0, prefix.size(), prefix) == 0)
            ++n;
    return n;
}

// ---- loader ------------------------------------------------------------------------------

namespace {

// Zero and all bits set both mean that no size was asked for: Pick(0, 64) and Pick(0xFFFFFFFF, 64)
// give 64, while Pick(32, 64) gives 32.
uint32_t Pick(uint32_t asked, uint32_t fromFile) {
    return asked == 0 || asked == 0xFFFFFFFFu ? fromFile : asked;
}

// A surface that cannot be locked is left as it was and the caller is not told. The caller keeps
// its reference.
void FillSurface(IDirect3DSurface9* s, uint8_t value) {
    D3DSURFACE_DESC d{};
    s->GetDesc(&d);
    D3DLOCKED_RECT lr{};
    if (Failed(s->LockRect(&lr, nullptr, 0)))
        return;
    // Pitch is the byte length of a row with its padding, so pitch 256 and height 64 set 16384
    // bytes. In a 32-bit format the value 0x80 makes each texel 0x80808080.
    std::memset(lr.pBits, value, static_cast<size_t>(lr.Pitch) * d.Height);
    s->UnlockRect();
}

}  // namespace

// The registration is a single pointer that the destructor sets to null, so keep just one loader
// alive at a time.
CoreTextureLoader::CoreTextureLoader() {
    rozu::SetTextureFileLoader(this);
}
CoreTextureLoader::~CoreTextureLoader() {
    rozu::SetTextureFileLoader(nullptr);
}

// Adding a name again replaces its entry. The type is only reported through the image info; the
// create methods do not compare it with the kind of texture asked for.
void CoreTextureLoader::AddFile(const std::string& name, uint32_t width, uint32_t height,
                                D3DRESOURCETYPE type, uint8_t fill) {
    File f;
    f.info.width = width;
    f.info.height = height;
    f.info.depth = 1;
    f.info.mipLevels = 1;
    f.info.format = D3DFMT_A8R8G8B8;
    f.info.resourceType = type;
    f.info.fileFormat = rozu::kImageFileDds;
    f.fill = fill;
    files[name] = f;
}

HRESULT CoreTextureLoader::GetImageInfoFromFile(const char* file, rozu::ImageInfo* info) {
    ++infoCalls;
    // Building the std::string key from a null pointer would be undefined, so null is replaced
    // before the lookup.
    auto it = files.find(file ? file : "");
    if (it == files.end())
        return E_FAIL;
    if (info)
        *info = it->second.info;
    return D3D_OK;
}

HRESULT CoreTextureLoader::CreateTextureFromFile(IDirect3DDevice9* device, const char* file,
                                                 const rozu::TextureLoadParams& p,
                                                 rozu::ImageInfo* info, rozu::PaletteEntry*,
                                                 IDirect3DTexture9** out) {
    // Recorded before any check, so attempts that fail are listed too.
    createPools.push_back(p.pool);
    auto it = files.find(file ? file : "");
    if (it == files.end() || device == nullptr)
        return E_FAIL;
    // The budget is spent only by calls that have a known file and a device. With failCreates at
    // 2, two such calls report exhausted video memory and the third goes through.
    if (failCreates > 0) {
        --failCreates;
        return D3DERR_OUTOFVIDEOMEMORY;
    }
    const rozu::ImageInfo& fi = it->second.info;
    D3DFORMAT format = p.format == D3DFMT_UNKNOWN ? fi.format : p.format;
    HRESULT hr = device->CreateTexture(Pick(p.width, fi.width), Pick(p.height, fi.height), 1,
                                       p.usage, format, p.pool, out, nullptr);
    if (Failed(hr))
        return hr;
    IDirect3DSurface9* s = nullptr;
    // The texture has one level, so filling level 0 covers it all. GetSurfaceLevel adds a
    // reference, which is released here.
    if (Succeeded((*out)->GetSurfaceLevel(0, &s))) {
        FillSurface(s, it->second.fill);
        s->Release();
    }
    // Reports the entry's own size, not the one used: a 64-wide entry loaded at 32 still reports
    // 64.
    if (info)
        *info = fi;
    return D3D_OK;
}

// Faces are square, so only the width is used. Unlike the 2D version it leaves the faces unfilled,
// and neither records the pool nor spends failCreates.
HRESULT CoreTextureLoader::CreateCubeTextureFromFile(IDirect3DDevice9* device, const char* file,
                                                     const rozu::TextureLoadParams& p,
                                                     rozu::ImageInfo* info, rozu::PaletteEntry*,
                                                     IDirect3DCubeTexture9** out) {
    auto it = files.find(file ? file : "");
    if (it == files.end() || device == nullptr)
        return E_FAIL;
    const rozu::ImageInfo& fi = it->second.info;
    if (info)
        *info = fi;
    return device->CreateCubeTexture(Pick(p.width, fi.width), 1, p.usage,
                                     p.format == D3DFMT_UNKNOWN ? fi.format : p.format, p.pool, out,
                                     nullptr);
}

// The bytes are never decoded; only a zero size is refused. The texture is 4 by 4 unless a size is
// given, its format is fixed whatever the parameters ask for, and info is not written.
HRESULT CoreTextureLoader::CreateTextureFromMemory(IDirect3DDevice9* device, const void*,
                                                   size_t size, const rozu::TextureLoadParams& p,
                                                   rozu::ImageInfo*, rozu::PaletteEntry*,
                                                   IDirect3DTexture9** out) {
    if (device == nullptr || size == 0)
        return E_FAIL;
    return device->CreateTexture(Pick(p.width, 4), Pick(p.height, 4), 1, p.usage, D3DFMT_A8R8G8B8,
                                 p.pool, out, nullptr);
}

HRESULT CoreTextureLoader::CreateCubeTextureFromMemory(IDirect3DDevice9* device, const void*,
                                                       size_t size,
                                                       const rozu::TextureLoadParams& p,
                                                       rozu::ImageInfo*, rozu::PaletteEntry*,
                                                       IDirect3DCubeTexture9** out) {
    if (device == nullptr || size == 0)
        return E_FAIL;
    return device->CreateCubeTexture(Pick(p.width, 4), 1, p.usage, D3DFMT_A8R8G8B8, p.pool, out,
                                     nullptr);
}

HRESULT CoreTextureLoader::LoadSurfaceFromFile(IDirect3DSurface9* surface, rozu::PaletteEntry*,
                                               const char* file, uint32_t, D3DCOLOR,
                                               rozu::ImageInfo* info) {
    auto it = files.find(file ? file : "");
    if (it == files.end() || surface == nullptr)
        return E_FAIL;
    FillSurface(surface, it->second.fill);
    if (info)
        *info = it->second.info;
    return D3D_OK;
}

HRESULT CoreTextureLoader::LoadSurfaceFromSurface(IDirect3DSurface9* dest,
                                                  IDirect3DSurface9* source, uint32_t filter,
                                                  D3DCOLOR) {
    // Noted before the lock, so a copy that fails still shows its filter.
    copyFilters.push_back(filter);
    D3DSURFACE_DESC dd{}, sd{};
    dest->GetDesc(&dd);
    source->GetDesc(&sd);
    D3DLOCKED_RECT dl{}, sl{};
    if (Failed(source->LockRect(&sl, nullptr, 0)))
        return E_FAIL;
    // One byte stands for the whole source, which holds only for surfaces filled uniformly, as
    // FillSurface does. The source is unlocked before the destination is locked.
    uint8_t first = *static_cast<uint8_t*>(sl.pBits);
    source->UnlockRect();
    FillSurface(dest, first);  // a copy of a uniform image is the same uniform image
    (void)dl;
    return D3D_OK;
}

// Only the name is kept; no file is written.
HRESULT CoreTextureLoader::SaveTextureToFile(const char* file, IDirect3DBaseTexture9*,
                                             const rozu::PaletteEntry*) {
    saved.emplace_back(file);
    return D3D_OK;
}

HRESULT CoreTextureLoader::SaveSurfaceToFile(const char* file, IDirect3DSurface9*,
                                             const rozu::PaletteEntry*) {
    saved.emplace_back(file);
    return D3D_OK;
}

// Computes nothing: it just requires two textures that are present and distinct.
HRESULT CoreTextureLoader::ComputeNormalMap(IDirect3DTexture9* dest, IDirect3DTexture9* source,
                                            const rozu::PaletteEntry*, uint32_t, uint32_t, float) {
    return dest && source && dest != source ? D3D_OK : E_FAIL;
}

}  // namespace fakes
