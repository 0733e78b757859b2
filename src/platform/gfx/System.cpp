/*
 * Answers Direct3D 9 adapter and capability queries from a table of adapter descriptions, and
 * creates devices that draw through a pluggable backend. Direct3DCreate9 chooses between a GL and
 * a null implementation; the null path builds a default adapter table and hands it to SystemObject
 * through MakeSystemObject. A caller normally asks the Check and Get methods what is possible and
 * then calls CreateDevice, which obtains a backend from the factory and wraps it in a DeviceImpl.
 * The table stays unchanged after construction, whereas the reference count and the list of
 * scripted failures change as calls come in.
 */
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/gfx/DeviceImpl.h"

namespace platform::gfx {

namespace {

// Formats a screen mode itself may have. Alpha formats are left out, so D3DFMT_A8R8G8B8 is refused
// as an adapter format although it can be a back buffer.
bool IsDisplayFormat(D3DFORMAT f) {
    return f == D3DFMT_X8R8G8B8 || f == D3DFMT_R5G6B5 || f == D3DFMT_X1R5G5B5;
}

// The back-buffer formats a display format can drive: itself and its alpha variant.
bool BackBufferFits(D3DFORMAT display, D3DFORMAT back) {
    if (back == display)
        return true;
    if (display == D3DFMT_X8R8G8B8)
        return back == D3DFMT_A8R8G8B8;
    if (display == D3DFMT_X1R5G5B5)
        return back == D3DFMT_A1R5G5B5;
    // D3DFMT_R5G6B5 ends up here because it has no alpha variant; it drives a back buffer of its
    // own format and nothing else.
    return false;
}

bool Contains(const std::vector<D3DFORMAT>& list, D3DFORMAT f) {
    return std::find(list.begin(), list.end(), f) != list.end();
}

class SystemObject final : public IDirect3D9 {
public:
    SystemObject(std::vector<AdapterDesc> adapters, BackendFactory factory, void* context,
                 bool logging, std::vector<ScriptedFailure> failures,
                 std::shared_ptr<void> keepAlive)
        : keepAlive_(std::move(keepAlive)),
          adapters_(std::move(adapters)),
          factory_(factory),
          context_(context),
          logging_(logging),
          failures_(std::move(failures)) {
        // Sorting by width, height and refresh rate fixes the index order that EnumAdapterModes
        // exposes. Format is not compared, so the stable sort keeps modes that differ only in
        // format in the order the adapter listed them: 640x480 at 60 in X8R8G8B8, then the same in
        // R5G6B5, then both at 75.
        for (auto& a : adapters_) {
            std::stable_sort(a.modes.begin(), a.modes.end(),
                             [](const D3DDISPLAYMODE& x, const D3DDISPLAYMODE& y) {
                                 if (x.Width != y.Width)
                                     return x.Width < y.Width;
                                 if (x.Height != y.Height)
                                     return x.Height < y.Height;
                                 return x.RefreshRate < y.RefreshRate;
                             });
        }
    }

    uint32_t AddRef() override {
        std::lock_guard<std::mutex> g(mutex_);
        return ++refs_;
    }
    uint32_t Release() override {
        uint32_t left;
        {
            // The inner block releases the lock before the delete below; otherwise the guard would
            // unlock a mutex that had already been destroyed with the object.
            std::lock_guard<std::mutex> g(mutex_);
            // A count already at zero stays there, since decrementing an unsigned zero would wrap
            // to a huge value.
            if (refs_ == 0)
                return 0;
            left = --refs_;
        }
        if (left == 0)
            delete this;
        // This reads the local copy, because refs_ no longer exists once the object has been
        // deleted.
        return left;
    }

    UINT GetAdapterCount() override { return UINT(adapters_.size()); }

    HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* id) override {
        if (adapter >= adapters_.size() || !id)
            return D3DERR_INVALIDCALL;
        *id = adapters_[adapter].identifier;
        return D3D_OK;
    }

    // Uses the same format filter as EnumAdapterModes, so the valid mode indices for a format run
    // from 0 to this count minus one. An unknown adapter yields 0, as there is no error code to
    // return.
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override {
        if (adapter >= adapters_.size())
            return 0;
        UINT n = 0;
        for (const auto& m : adapters_[adapter].modes)
            n += m.Format == format;
        return n;
    }

    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode,
                             D3DDISPLAYMODE* out) override {
        if (adapter >= adapters_.size() || !out)
            return D3DERR_INVALIDCALL;
        // The index counts matching modes, not positions in the list. If the sorted list
        // alternates X8R8G8B8 and R5G6B5, asking for R5G6B5 mode 1 skips position 0, passes
        // position 1 as n goes from 0 to 1, skips position 2 and returns position 3.
        UINT n = 0;
        for (const auto& m : adapters_[adapter].modes) {
            if (m.Format != format)
                continue;
            if (n++ == mode) {
                *out = m;
                return D3D_OK;
            }
        }
        return D3DERR_INVALIDCALL;
    }

    HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override {
        if (adapter >= adapters_.size() || !mode)
            return D3DERR_INVALIDCALL;
        *mode = adapters_[adapter].desktop;
        return D3D_OK;
    }

    // Device types other than HAL and REF are refused whatever the adapter says.
    bool HasType(const AdapterDesc& a, D3DDEVTYPE type) {
        return (type == D3DDEVTYPE_HAL && a.hal) || (type == D3DDEVTYPE_REF && a.reference);
    }

    HRESULT CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                            D3DFORMAT backFormat, BOOL windowed) override {
        if (adapter >= adapters_.size())
            return D3DERR_INVALIDCALL;
        const AdapterDesc& a = adapters_[adapter];
        if (!HasType(a, type))
            return D3DERR_NOTAVAILABLE;
        if (!IsDisplayFormat(adapterFormat))
            return D3DERR_NOTAVAILABLE;
        // A window shares the desktop, so its adapter format must equal the desktop's. Fullscreen
        // may change the format, but then needs at least one listed mode in it.
        if (windowed && adapterFormat != a.desktop.Format)
            return D3DERR_NOTAVAILABLE;
        if (!windowed && GetAdapterModeCount(adapter, adapterFormat) == 0) {
            return D3DERR_NOTAVAILABLE;
        }
        // In a window, an unknown back-buffer format means "same as the display". In fullscreen it
        // is left alone and then fails BackBufferFits, since no display format equals it.
        if (backFormat == D3DFMT_UNKNOWN && windowed)
            backFormat = adapterFormat;
        if (!BackBufferFits(adapterFormat, backFormat))
            return D3DERR_NOTAVAILABLE;
        if (!Contains(a.renderTargetFormats, backFormat))
            return D3DERR_NOTAVAILABLE;
        return D3D_OK;
    }

    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                              D3DRESOURCETYPE rtype, D3DFORMAT format) override {
        if (adapter >= adapters_.size())
            return D3DERR_INVALIDCALL;
        const AdapterDesc& a = adapters_[adapter];
        if (!HasType(a, type) || !IsDisplayFormat(adapterFormat))
            return D3DERR_NOTAVAILABLE;
        // Buffers have no pixel format to look up, so they are accepted before usage and format
        // are considered.
        if (rtype == D3DRTYPE_VERTEXBUFFER || rtype == D3DRTYPE_INDEXBUFFER)
            return D3D_OK;
        if (rtype == D3DRTYPE_VOLUME || rtype == D3DRTYPE_VOLUMETEXTURE) {
            return D3DERR_NOTAVAILABLE;
        }
        // Usage selects the list to search, and depth-stencil wins if both flags are set. Without
        // either flag the format must be a texture format: D3DFMT_DXT1 passes as a default texture
        // but fails as a render target.
        const std::vector<D3DFORMAT>* list = &a.textureFormats;
        if (usage & D3DUSAGE_DEPTHSTENCIL)
            list = &a.depthFormats;
        else if (usage & D3DUSAGE_RENDERTARGET)
            list = &a.renderTargetFormats;
        return Contains(*list, format) ? D3D_OK : D3DERR_NOTAVAILABLE;
    }

    HRESULT CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type, D3DFORMAT, BOOL,
                                       D3DMULTISAMPLE_TYPE ms, DWORD* quality) override {
        if (adapter >= adapters_.size())
            return D3DERR_INVALIDCALL;
        if (!HasType(adapters_[adapter], type) || ms != D3DMULTISAMPLE_NONE) {
            return D3DERR_NOTAVAILABLE;
        }
        // Without multisampling there is exactly one quality level. The pointer is optional.
        if (quality)
            *quality = 1;
        return D3D_OK;
    }

    HRESULT CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                   D3DFORMAT target, D3DFORMAT depth) override {
        if (adapter >= adapters_.size())
            return D3DERR_INVALIDCALL;
        const AdapterDesc& a = adapters_[adapter];
        if (!HasType(a, type) || !IsDisplayFormat(adapterFormat))
            return D3DERR_NOTAVAILABLE;
        // The two formats are looked up independently, so any listed render target goes with any
        // listed depth format.
        if (!Contains(a.renderTargetFormats, target) || !Contains(a.depthFormats, depth)) {
            return D3DERR_NOTAVAILABLE;
        }
        return D3D_OK;
    }

    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
        if (adapter >= adapters_.size() || !caps)
            return D3DERR_INVALIDCALL;
        if (!HasType(adapters_[adapter], type))
            return D3DERR_NOTAVAILABLE;
        *caps = adapters_[adapter].caps;
        // The stored caps are shared by both device types, so the type and ordinal are filled in
        // on the caller's copy. A REF query thus reports REF even though DefaultCaps says HAL.
        caps->DeviceType = type;
        caps->AdapterOrdinal = adapter;
        return D3D_OK;
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, WindowHandle focus, DWORD,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) override {
        if (!device)
            return D3DERR_INVALIDCALL;
        *device = nullptr;
        if (adapter >= adapters_.size() || !params)
            return D3DERR_INVALIDCALL;
        const AdapterDesc& a = adapters_[adapter];
        if (!HasType(a, type))
            return D3DERR_NOTAVAILABLE;
        // Each scripted failure makes a set number of calls fail. With a count of 2, the first two
        // calls reaching this loop return its result and the third goes on. The result is saved
        // first because erasing invalidates the iterator, and returning at once means the loop
        // never advances it.
        for (auto it = failures_.begin(); it != failures_.end(); ++it) {
            if (it->point == FailPoint::CreateDevice && it->count > 0) {
                HRESULT hr = it->result;
                if (--it->count == 0)
                    failures_.erase(it);
                return hr;
            }
        }
        // Fullscreen needs a listed mode of exactly this size whose format can drive the back
        // buffer; the refresh rate is not compared. With the default adapter 1024x768 in A8R8G8B8
        // matches an X8R8G8B8 mode, while 1024x700 is rejected.
        if (!params->Windowed) {
            bool found = false;
            for (const auto& m : a.modes) {
                found |= m.Width == params->BackBufferWidth &&
                         m.Height == params->BackBufferHeight &&
                         BackBufferFits(m.Format, params->BackBufferFormat);
            }
            if (!found)
                return D3DERR_INVALIDCALL;
        }
        if (params->EnableAutoDepthStencil &&
            !Contains(a.depthFormats, params->AutoDepthStencilFormat)) {
            return D3DERR_INVALIDCALL;
        }
        // The backend is obtained before the failure list is split, so a factory that returns null
        // leaves the device's scripted failures in place for the next attempt.
        std::unique_ptr<Backend> backend = factory_(context_);
        if (!backend)
            return D3DERR_NOTAVAILABLE;
        // Start works on a copy, so the caller's parameters keep their values if it fails, and the
        // focus window substituted below is not written back.
        D3DPRESENT_PARAMETERS pp = *params;
        if (!pp.hDeviceWindow)
            pp.hDeviceWindow = focus;
        // The remaining scripted failures go to the device (reset, resources, present).
        std::vector<ScriptedFailure> rest;
        for (const auto& f : failures_) {
            if (f.point != FailPoint::CreateDevice)
                rest.push_back(f);
        }
        // The new device takes these entries over, so a later device from this object does not
        // receive them again.
        failures_.erase(std::remove_if(failures_.begin(), failures_.end(),
                                       [](const ScriptedFailure& f) {
                                           return f.point != FailPoint::CreateDevice;
                                       }),
                        failures_.end());
        auto* d =
            new DeviceImpl(this, a, adapter, type, std::move(backend), logging_, std::move(rest));
        HRESULT hr = d->Start(&pp);
        if (Failed(hr)) {
            d->Release();
            return hr;
        }
        // Only on success does the caller learn the back-buffer size, format and count that Start
        // settled on.
        params->BackBufferWidth = pp.BackBufferWidth;
        params->BackBufferHeight = pp.BackBufferHeight;
        params->BackBufferFormat = pp.BackBufferFormat;
        params->BackBufferCount = pp.BackBufferCount;
        *device = d;
        return D3D_OK;
    }

private:
    // Private, so the object cannot live on the stack or be deleted from outside; Release is the
    // way to end it.
    ~SystemObject() override = default;
    std::mutex mutex_;
    // Starts at one: the creator already holds a reference and must release it.
    uint32_t refs_ = 1;
    // Declared before adapters_, so it is destroyed after them.
    std::shared_ptr<void> keepAlive_;  // what the backend's adapter query opened, kept open
    std::vector<AdapterDesc> adapters_;
    BackendFactory factory_;
    // Passed unchanged to factory_ each time CreateDevice asks for a backend.
    void* context_;
    bool logging_;
    std::vector<ScriptedFailure> failures_;
};

// strncpy writes no terminator when the source fills the space, so the last byte is set by hand.
// The size must be at least 1, because size - 1 would wrap at zero.
void CopyText(char* dst, size_t size, const char* src) {
    std::strncpy(dst, src, size - 1);
    dst[size - 1] = 0;
}

}  // namespace

// The caller receives the object's first reference. SystemObject is local to this source, so
// callers see just the interface.
IDirect3D9* MakeSystemObject(std::vector<AdapterDesc> adapters, BackendFactory factory,
                             void* context, bool logging, std::vector<ScriptedFailure> failures,
                             std::shared_ptr<void> keepAlive) {
    return new SystemObject(std::move(adapters), factory, context, logging, std::move(failures),
                            std::move(keepAlive));
}

D3DCAPS9 DefaultCaps() {
    // Value initialisation zeroes the structure, so a capability not set below is reported as
    // absent.
    D3DCAPS9 c{};
    c.DeviceType = D3DDEVTYPE_HAL;
    c.Caps2 = D3DCAPS2_DYNAMICTEXTURES;
    c.PresentationIntervals = D3DPRESENT_INTERVAL_ONE | D3DPRESENT_INTERVAL_IMMEDIATE;
    c.DevCaps = D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    c.ZCmpCaps = c.AlphaCmpCaps = 0xFF;
    c.SrcBlendCaps = c.DestBlendCaps = 0x1FFF;
    c.TextureCaps = D3DPTEXTURECAPS_PERSPECTIVE | D3DPTEXTURECAPS_ALPHA |
                    D3DPTEXTURECAPS_PROJECTED | D3DPTEXTURECAPS_CUBEMAP | D3DPTEXTURECAPS_MIPMAP;
    c.TextureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                          D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MIPFPOINT |
                          D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                          D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MAGFANISOTROPIC;
    // Must follow the assignment above, whose finished value it copies.
    c.CubeTextureFilterCaps = c.TextureFilterCaps;
    c.TextureAddressCaps = 0x1F;
    c.MaxTextureWidth = c.MaxTextureHeight = 4096;
    c.MaxAnisotropy = 16;
    c.StencilCaps = 0xFF | D3DSTENCILCAPS_TWOSIDED;
    c.FVFCaps = 8;
    c.TextureOpCaps = D3DTEXOPCAPS_DISABLE | D3DTEXOPCAPS_SELECTARG1 | D3DTEXOPCAPS_SELECTARG2 |
                      D3DTEXOPCAPS_MODULATE | D3DTEXOPCAPS_MODULATE2X | D3DTEXOPCAPS_MODULATE4X |
                      D3DTEXOPCAPS_ADD | D3DTEXOPCAPS_ADDSIGNED | D3DTEXOPCAPS_SUBTRACT |
                      D3DTEXOPCAPS_BLENDDIFFUSEALPHA | D3DTEXOPCAPS_BLENDTEXTUREALPHA |
                      D3DTEXOPCAPS_BLENDFACTORALPHA | D3DTEXOPCAPS_BLENDTEXTUREALPHAPM |
                      D3DTEXOPCAPS_BLENDCURRENTALPHA | D3DTEXOPCAPS_DOTPRODUCT3 | D3DTEXOPCAPS_LERP;
    c.MaxTextureBlendStages = 8;
    c.MaxSimultaneousTextures = 8;
    // Taken from the shared constant, as is the vertex shader constant limit below, so the
    // reported limits follow those constants when they change.
    c.MaxActiveLights = kMaxLights;
    c.MaxUserClipPlanes = 6;
    c.MaxVertexBlendMatrices = 4;
    c.MaxPointSize = 64.0f;
    c.MaxPrimitiveCount = 0xFFFFF;
    c.MaxVertexIndex = 0xFFFFFF;
    c.MaxStreams = 16;
    c.MaxStreamStride = 255;
    c.VertexShaderVersion = D3DVS_VERSION(1, 1);
    c.MaxVertexShaderConst = kMaxVertexShaderConstants;
    c.PixelShaderVersion = D3DPS_VERSION(1, 1);
    c.NumSimultaneousRTs = 1;
    return c;
}

std::vector<D3DFORMAT> DefaultTextureFormats() {
    return {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
            D3DFMT_A1R5G5B5, D3DFMT_A4R4G4B4, D3DFMT_A8,     D3DFMT_L8,
            D3DFMT_A8L8,     D3DFMT_V8U8,     D3DFMT_R8G8B8, D3DFMT_DXT1,
            D3DFMT_DXT2,     D3DFMT_DXT3,     D3DFMT_DXT4,   D3DFMT_DXT5};
}

AdapterConfig DefaultAdapter() {
    AdapterConfig a;
    CopyText(a.identifier.Driver, sizeof a.identifier.Driver, "null.drv");
    CopyText(a.identifier.Description, sizeof a.identifier.Description, "Null Display Adapter");
    CopyText(a.identifier.DeviceName, sizeof a.identifier.DeviceName, "\\\\.\\DISPLAY1");
    // Four 16-bit fields from high to low, giving 6.14.10.1000. The casts matter because shifting
    // a plain 32-bit int by 32 or more is undefined.
    a.identifier.DriverVersion = (int64_t(6) << 48) | (int64_t(14) << 32) | (10 << 16) | 1000;
    a.identifier.VendorId = 0x1234;
    a.identifier.DeviceId = 0x0001;
    a.desktop = {1024, 768, 60, D3DFMT_X8R8G8B8};
    const UINT sizes[][2] = {{640, 480},   {800, 600},   {1024, 768}, {1280, 720},
                             {1280, 1024}, {1680, 1050}, {1920, 1080}};
    // Seven sizes at two rates make 14 modes per format, 28 in all. X1R5G5B5 gets none, so
    // CheckDeviceType refuses it in fullscreen.
    for (D3DFORMAT f : {D3DFMT_X8R8G8B8, D3DFMT_R5G6B5}) {
        for (const auto& s : sizes) {
            a.modes.push_back({s[0], s[1], 60, f});
            a.modes.push_back({s[0], s[1], 75, f});
        }
    }
    a.caps = DefaultCaps();
    a.hal = true;
    a.reference = true;
    a.textureFormats = DefaultTextureFormats();
    a.renderTargetFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R5G6B5, D3DFMT_X1R5G5B5,
                             D3DFMT_A1R5G5B5};
    a.depthFormats = {D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D24X8, D3DFMT_D32};
    // 64 MiB, or 67,108,864 bytes.
    a.videoMemory = 64ull << 20;
    return a;
}

NullConfig DefaultNullConfig() {
    NullConfig c;
    c.adapters.push_back(DefaultAdapter());
    return c;
}

// The signature matches BackendFactory so that its address can be passed below, where the context
// is null.
std::unique_ptr<Backend> MakeNullBackend(void* context);

// The adapters and failures are copied out of the configuration, so the caller may reuse or
// discard it afterwards.
IDirect3D9* CreateNullDirect3D(const NullConfig& config) {
    return MakeSystemObject(config.adapters, &MakeNullBackend, nullptr, config.logging,
                            config.failures);
}

namespace {

// The program's own null device keeps no call log: a log of every call of every frame is for the
// tests that read it, and a long headless session would hold it all (some 200 KB a frame).
NullConfig ProgramNullConfig() {
    NullConfig c = DefaultNullConfig();
    c.logging = false;
    return c;
}

}  // namespace

IDirect3D9* Direct3DCreate9(UINT) {
    const char* choice = std::getenv("CLIENT_VIDEO");
    // A std::string must not be built from a null pointer, which getenv returns for an unset
    // variable. The comparisons below are case-sensitive, and any value other than "null" or "gl"
    // takes the default path.
    std::string v = choice ? choice : "";
    if (v == "null")
        return CreateNullDirect3D(ProgramNullConfig());
    // An explicit request for GL returns whatever CreateGlDirect3D gives, without falling back to
    // the null device as the default path does.
    if (v == "gl")
        return CreateGlDirect3D();
    // Default: GL when a display exists, else the null device so the client still starts.
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display. Either display system is enough to
    // try GL, and a null result from it falls through to the null device.
    if ((display && *display) || (wayland && *wayland)) {
        if (IDirect3D9* gl = CreateGlDirect3D())
            return gl;
    }
    return CreateNullDirect3D(ProgramNullConfig());
}

}  // namespace platform::gfx
