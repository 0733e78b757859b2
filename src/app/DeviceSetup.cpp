// Choosing the device settings, creating, resetting and destroying the device, and the objects
// that live on it.
#include <cstdio>
#include <cstring>
#include <string>

#include "app/AppTimer.h"
#include "app/CDirectX.h"
#include "app/ShellHooks.h"
#include "core/EngineContext.h"
#include "core/ResourcePoolRegistry.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/OptionsRecord.h"
#include "platform/base/Clock.h"
#include "platform/base/MessageBox.h"
#include "platform/gfx/Device.h"
#include "platform/window/Window.h"

namespace gfx = platform::gfx;
namespace win = platform::window;

namespace {

// The pool group of the game's own resources, invalidated and restored with the device.
constexpr int kGameResourceGroup = 2;

// 45 degrees, measured vertically as D3DXMatrixPerspectiveFovLH expects, so a wider back buffer
// shows more at the sides and not less in height.
constexpr float kFieldOfView = 3.14159265f / 4.0f;
// Must stay above zero. The far plane is 12800 times as far away, and with a perspective depth
// buffer most of the precision lies close to the near plane, so moving it nearer costs accuracy in
// the distance.
constexpr float kNearPlane = 1.09375f;
constexpr float kFarPlane = 14000.0f;

// Copies raw bytes, which relies on both matrix types having the same layout of sixteen floats.
gfx::D3DMATRIX ToD3D(const gfx::D3DXMATRIX& m) {
    gfx::D3DMATRIX out;
    std::memcpy(&out, &m, sizeof out);
    return out;
}

}  // namespace

// The enumeration lists pure hardware first, so the setup can well store that type; it yields the
// same flags as plain hardware here. Each known type also gets the multithreaded flag, which makes
// Direct3D guard its calls with a lock. An unknown type gives 0.
gfx::DWORD BehaviorFlagsFor(int type) {
    switch (type) {
        case VertexProcessingType::kSoftware:
            return gfx::D3DCREATE_SOFTWARE_VERTEXPROCESSING | gfx::D3DCREATE_MULTITHREADED;
        case VertexProcessingType::kMixed:
            return gfx::D3DCREATE_MIXED_VERTEXPROCESSING | gfx::D3DCREATE_MULTITHREADED;
        case VertexProcessingType::kHardware:
        case VertexProcessingType::kPureHardware:  // never a pure device
            return gfx::D3DCREATE_HARDWARE_VERTEXPROCESSING | gfx::D3DCREATE_MULTITHREADED;
        default:
            return 0;
    }
}

// Asks the system object and not a device, with the adapter and device type taken from the caps,
// so it works before a device exists.
gfx::HRESULT CDirectX::CheckRenderTargetFormat(const gfx::D3DCAPS9& c, gfx::DWORD,
                                               gfx::D3DFORMAT adapterFormat,
                                               gfx::D3DFORMAT backFormat) {
    if (!d3d_)
        return gfx::E_FAIL;
    return d3d_->CheckDeviceFormat(c.AdapterOrdinal, c.DeviceType, adapterFormat,
                                   gfx::D3DUSAGE_RENDERTARGET, gfx::D3DRTYPE_SURFACE, backFormat);
}

// Takes the parameters of ConfirmDeviceFn and accepts a combination when its back-buffer format
// can serve as a render target under that adapter format.
bool CDirectX::AcceptDeviceCombination(const gfx::D3DCAPS9& c, int type,
                                       gfx::D3DFORMAT adapterFormat, gfx::D3DFORMAT backFormat) {
    gfx::DWORD flags = 0;
    switch (type) {
        case VertexProcessingType::kSoftware:
            flags = 0x20;
            break;
        case VertexProcessingType::kMixed:
            flags = 0x80;
            break;
        case VertexProcessingType::kHardware:
            flags = 0x40;
            break;
        case VertexProcessingType::kPureHardware:
            flags = 0x50;
            break;
        default:
            break;
    }
    return gfx::Succeeded(CheckRenderTargetFormat(c, flags, adapterFormat, backFormat));
}

// Works in two stages: first the best 16-bit fullscreen combination over all adapters, then a
// display mode of that adapter. The result says whether the requested size was found, just the
// 1024 x 768 fallback, or nothing. settings.fullscreen is reset at the start, so after an early
// return its former contents are gone.
int CDirectX::PickFullscreenMode(bool requireHal) {
    settings.fullscreen = D3DModeSettings{};
    int bestAdapter = -1, bestDevice = -1, bestCombo = -1;
    for (size_t a = 0; a < enumeration.adapters.size(); ++a) {
        const D3DAdapterInfo& adapter = enumeration.adapters[a];
        gfx::D3DDISPLAYMODE desktop{};
        d3d_->GetAdapterDisplayMode(adapter.ordinal, &desktop);
        for (size_t d = 0; d < adapter.devices.size(); ++d) {
            const D3DDeviceInfo& dev = adapter.devices[d];
            if (dev.devType == gfx::D3DDEVTYPE_REF)
                continue;
            if (requireHal && dev.devType != gfx::D3DDEVTYPE_HAL)
                continue;
            for (size_t c = 0; c < dev.combos.size(); ++c) {
                const D3DDeviceCombo& combo = dev.combos[c];
                if (combo.windowed)
                    continue;
                // Just 16-bit pairs are considered. On a 32-bit desktop none of them can match the
                // desktop's format, so no pair is perfect there and the first hardware combination
                // found is kept.
                if (gfx::FormatBits(combo.adapterFormat) != 16 ||
                    gfx::FormatBits(combo.backBufferFormat) != 16)
                    continue;
                const bool hal = combo.devType == gfx::D3DDEVTYPE_HAL;
                const D3DDeviceCombo* chosen = bestAdapter < 0
                                                   ? nullptr
                                                   : &enumeration.adapters[size_t(bestAdapter)]
                                                          .devices[size_t(bestDevice)]
                                                          .combos[size_t(bestCombo)];
                // Perfect means a hardware device whose adapter and back-buffer formats both equal
                // the desktop's; it ends the search. Short of that, a later combination replaces
                // the chosen one when it is the first hardware one, or when it brings the
                // desktop's format and the chosen one lacks it.
                const bool perfect = hal && combo.adapterFormat == desktop.Format &&
                                     combo.adapterFormat == combo.backBufferFormat;
                if (!chosen || (chosen->devType != gfx::D3DDEVTYPE_HAL && hal) ||
                    (hal && combo.adapterFormat == desktop.Format &&
                     chosen->adapterFormat != combo.adapterFormat) ||
                    perfect) {
                    bestAdapter = int(a);
                    bestDevice = int(d);
                    bestCombo = int(c);
                }
                if (perfect)
                    goto chosen;
            }
        }
    }
chosen:
    // With no combination there is nothing to index below, so the search ends here.
    if (bestAdapter < 0)
        return kFullscreenNone;
    const D3DAdapterInfo& adapter = enumeration.adapters[size_t(bestAdapter)];
    const D3DDeviceCombo& combo = adapter.devices[size_t(bestDevice)].combos[size_t(bestCombo)];
    gfx::D3DDISPLAYMODE desktop{};
    d3d_->GetAdapterDisplayMode(adapter.ordinal, &desktop);
    // An exact size always beats the 1024 x 768 fallback, whatever the order the modes come in:
    // otherwise an 800 x 600 request would switch the desktop to 1024 x 768.
    int result = kFullscreenNone;
    gfx::D3DDISPLAYMODE mode{};
    // Modes come with rising refresh rates. For 800 x 600 on a 75 Hz desktop, the 60 Hz mode is
    // taken first and the 75 Hz one then replaces it and ends the loop. On a 144 Hz desktop with
    // modes at 60 and 75, the last match, 75, remains. An exact size below 60 Hz counts just when
    // it equals the desktop's rate.
    for (const gfx::D3DDISPLAYMODE& m : adapter.modes) {
        if (m.Format != combo.adapterFormat)
            continue;
        const bool exact = m.Width == gfx::UINT(width) && m.Height == gfx::UINT(height);
        if (exact && m.RefreshRate == desktop.RefreshRate) {
            mode = m;
            result = kFullscreenExact;
            break;
        }
        if (exact && m.RefreshRate >= 60) {
            mode = m;
            result = kFullscreenExact;
        } else if (m.Width == 1024 && m.Height == 768 && result != kFullscreenExact) {
            mode = m;
            result = kFullscreenFallback;
        }
    }
    D3DModeSettings& s = settings.fullscreen;
    s.adapter = bestAdapter;
    s.device = bestDevice;
    s.combo = bestCombo;
    // The format is stored as R5G6B5 whichever adapter format was chosen; BuildPresentParameters
    // uses it as the fullscreen back-buffer format.
    s.displayMode = {mode.Width, mode.Height, mode.RefreshRate, gfx::D3DFMT_R5G6B5};
    // The combination's indices stay filled in even without a usable mode, so callers must go by
    // the result or the zero size and not by the adapter index.
    if (result == kFullscreenNone)
        s.displayMode = {0, 0, 0, gfx::D3DFMT_R5G6B5};
    s.depthFormat = combo.depthFormats.empty() ? gfx::D3DFMT_UNKNOWN : combo.depthFormats[0];
    // Element 0 exists here because the enumeration drops combinations whose multisample or
    // vertex-processing list is empty.
    s.multiSampleType = combo.multiSampleTypes[0];
    s.multiSampleQuality = 0;
    s.vertexProcessingType = combo.vertexProcessingTypes[0];
    return result;
}

// Writes settings.windowed and turns on isWindowed just when a combination is found; on false the
// settings stay as they were. With requireRef no combination can be perfect, since that needs a
// hardware device, so the first fitting one is kept.
bool CDirectX::PickWindowedMode(bool requireHal, bool requireRef) {
    int bestAdapter = -1, bestDevice = -1, bestCombo = -1;
    gfx::D3DDISPLAYMODE bestDesktop{};
    for (size_t a = 0; a < enumeration.adapters.size(); ++a) {
        const D3DAdapterInfo& adapter = enumeration.adapters[a];
        gfx::D3DDISPLAYMODE desktop{};
        d3d_->GetAdapterDisplayMode(adapter.ordinal, &desktop);
        for (size_t d = 0; d < adapter.devices.size(); ++d) {
            const D3DDeviceInfo& dev = adapter.devices[d];
            if (requireHal && dev.devType != gfx::D3DDEVTYPE_HAL)
                continue;
            if (requireRef && dev.devType != gfx::D3DDEVTYPE_REF)
                continue;
            for (size_t c = 0; c < dev.combos.size(); ++c) {
                const D3DDeviceCombo& combo = dev.combos[c];
                // The desktop's format is read afresh for each adapter, so combinations listed
                // under another desktop format drop out.
                if (!combo.windowed || combo.adapterFormat != desktop.Format)
                    continue;
                if (gfx::FormatBits(combo.backBufferFormat) != gfx::FormatBits(desktop.Format))
                    continue;
                const bool hal = combo.devType == gfx::D3DDEVTYPE_HAL;
                // On an X8R8G8B8 desktop the A8R8G8B8 back buffer is tried first and held, then
                // X8R8G8B8 arrives as the perfect match, replaces it and ends the search.
                const bool perfect = hal && combo.backBufferFormat == combo.adapterFormat;
                const bool chosenHal =
                    bestAdapter >= 0 &&
                    enumeration.adapters[size_t(bestAdapter)].devices[size_t(bestDevice)].devType ==
                        gfx::D3DDEVTYPE_HAL;
                if (bestAdapter < 0 || (!chosenHal && hal) || perfect) {
                    bestAdapter = int(a);
                    bestDevice = int(d);
                    bestCombo = int(c);
                    bestDesktop = desktop;
                }
                if (perfect)
                    goto chosen;
            }
        }
    }
chosen:
    if (bestAdapter < 0)
        return false;
    const D3DDeviceCombo& combo = enumeration.adapters[size_t(bestAdapter)]
                                      .devices[size_t(bestDevice)]
                                      .combos[size_t(bestCombo)];
    D3DModeSettings& s = settings.windowed;
    s.adapter = bestAdapter;
    s.device = bestDevice;
    s.combo = bestCombo;
    s.displayMode = bestDesktop;
    // A windowed device draws into the client area, so its size replaces the desktop's. Without a
    // window the desktop size stands.
    if (window_) {
        const win::RECT r = window_->ClientRect();
        s.displayMode.Width = gfx::UINT(r.right - r.left);
        s.displayMode.Height = gfx::UINT(r.bottom - r.top);
    }
    s.depthFormat = combo.depthFormats.empty() ? gfx::D3DFMT_UNKNOWN : combo.depthFormats[0];
    s.multiSampleType = combo.multiSampleTypes[0];
    s.multiSampleQuality = 0;
    s.vertexProcessingType = combo.vertexProcessingTypes[0];
    settings.isWindowed = true;
    return true;
}

// Even a fullscreen start runs on a windowed device: the desktop itself is switched to the chosen
// mode. That switch comes before PickWindowedMode because the windowed search matches the
// desktop's current format and should see the new one.
gfx::HRESULT CDirectX::ChooseInitialSettings() {
    const int full = PickFullscreenMode(false);
    desktopSwitchPending_ = false;
    if (!Options().bWindowed && full != kFullscreenNone) {
        // The display is switched through the window; without one yet, as soon as it opens.
        if (window_ && window_->IsCreated()) {
            const gfx::D3DDISPLAYMODE& m = settings.fullscreen.displayMode;
            // The desktop is asked for 16 bits, in line with the 16-bit combinations
            // PickFullscreenMode accepts.
            win::DisplayMode mode{int(m.Width), int(m.Height), 16, int(m.RefreshRate)};
            window_->ChangeDisplayMode(&mode);
        } else {
            desktopSwitchPending_ = true;
        }
    }
    if (!PickWindowedMode(false, false))
        return AppError::kNoCompatibleDevices;
    settings.isWindowed = true;
    return 0;
}

// Fills the parameters for both CreateDevice and Reset from the current settings, so it has to run
// after a change of mode and before either call. The back-buffer size comes from width and height,
// not from the display mode.
void CDirectX::BuildPresentParameters() {
    const D3DModeSettings& s = settings.Current();
    const D3DDeviceCombo* combo = nullptr;
    if (s.adapter >= 0)
        combo = &enumeration.adapters[size_t(s.adapter)]
                     .devices[size_t(s.device)]
                     .combos[size_t(s.combo)];
    gfx::D3DPRESENT_PARAMETERS& pp = presentParams;
    // Starting from an empty structure drops values of the former mode, among them any that
    // Direct3D wrote back.
    pp = gfx::D3DPRESENT_PARAMETERS{};
    pp.BackBufferWidth = gfx::UINT(width);
    pp.BackBufferHeight = gfx::UINT(height);
    pp.BackBufferFormat = settings.isWindowed
                              ? (combo ? combo->backBufferFormat : gfx::D3DFMT_UNKNOWN)
                              : s.displayMode.Format;
    pp.BackBufferCount = 1;
    pp.MultiSampleType = s.multiSampleType;
    pp.MultiSampleQuality = s.multiSampleQuality;
    // The copy effect allows one back buffer and no multisampling, which fits the count above and
    // the single multisample type the enumeration lists. In return the back buffer keeps its
    // picture after a present.
    pp.SwapEffect = gfx::D3DSWAPEFFECT_COPY;
    pp.hDeviceWindow = window_ ? window_->NativeHandle() : nullptr;
    pp.Windowed = settings.isWindowed;
    pp.EnableAutoDepthStencil = 1;
    pp.AutoDepthStencilFormat = s.depthFormat;
    pp.Flags =
        settings.isWindowed
            ? (gfx::D3DPRESENTFLAG_DISCARD_DEPTHSTENCIL | gfx::D3DPRESENTFLAG_LOCKABLE_BACKBUFFER)
            : gfx::D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    // Zero is required for a windowed device and means the default rate in fullscreen.
    pp.FullScreen_RefreshRateInHz = 0;
    // A present does not wait for the vertical retrace, so the frame rate is not bound to the
    // display.
    pp.PresentationInterval = gfx::D3DPRESENT_INTERVAL_IMMEDIATE;
}

// Creates the device, reads what it can do, then makes and restores the objects on it; active
// turns true just when all of that worked. If a step fails on a hardware device, it switches to a
// windowed reference device and calls itself. The second run cannot repeat this, because its
// device type is no longer HAL.
gfx::HRESULT CDirectX::Initialize3DEnvironment() {
    SetWindowStyleForMode(window_, Options().bWindowed != 0);
    BuildPresentParameters();
    const D3DModeSettings& s = settings.Current();
    if (s.adapter < 0)
        return AppError::kNoCompatibleDevices;
    // The settings hold list indices; calls to Direct3D take the adapter's ordinal, which can
    // differ.
    const D3DAdapterInfo& adapter = enumeration.adapters[size_t(s.adapter)];
    const D3DDeviceInfo& dev = adapter.devices[size_t(s.device)];
    behaviorFlags = BehaviorFlagsFor(s.vertexProcessingType);
    gfx::D3DCAPS9 halCaps{};
    d3d_->GetDeviceCaps(0, gfx::D3DDEVTYPE_HAL, &halCaps);
    // Tells whether the texture stages offer linear interpolation, read from the default adapter's
    // hardware caps before the device is created.
    blendInterpolation = (halCaps.TextureOpCaps & gfx::D3DTEXOPCAPS_LERP) != 0;

    void* native = window_ ? window_->NativeHandle() : nullptr;
    gfx::HRESULT hr = d3d_->CreateDevice(adapter.ordinal, dev.devType, native, behaviorFlags,
                                         &presentParams, &device_);
    if (gfx::Failed(hr)) {
        LogLine("CreateDevice Failed :%d", hr);
        device_ = nullptr;
    } else {
        availableTextureMemory = device_->GetAvailableTextureMem();
        dxtSupported = 0;
        // One supported format out of the five is enough to set the flag, so it does not prove
        // that a particular DXT format works.
        for (gfx::D3DFORMAT f : {gfx::D3DFMT_DXT1, gfx::D3DFMT_DXT2, gfx::D3DFMT_DXT3,
                                 gfx::D3DFMT_DXT4, gfx::D3DFMT_DXT5}) {
            if (gfx::Succeeded(d3d_->CheckDeviceFormat(0, gfx::D3DDEVTYPE_HAL,
                                                       presentParams.BackBufferFormat, 0,
                                                       gfx::D3DRTYPE_TEXTURE, f)))
                dxtSupported = 1;
        }
        if (settings.isWindowed && window_) {
            window_->SetPosition(0, 0);
            window_->SetClientSize(width, height);
            window_->Show(true);
        }
        gfx::IDirect3DSurface9* back = nullptr;
        // GetBackBuffer adds a reference; without the Release a later Reset would fail. The size
        // read here feeds the aspect ratio in SetProjection, so it must be known before the
        // objects are restored.
        if (gfx::Succeeded(device_->GetBackBuffer(0, 0, gfx::D3DBACKBUFFER_TYPE_MONO, &back))) {
            back->GetDesc(&backBufferDesc);
            back->Release();
        }
        backBufferWidth_ = backBufferDesc.Width;
        backBufferHeight_ = backBufferDesc.Height;
        // Sets pixelShader11, which decides on the glow effect right below, so the order matters.
        ReadShaderCaps();
        if (pixelShader11)
            Hooks().CreateGlowEffect();

        // The engine context must point to the new device before the init and restore steps build
        // resources on it.
        PublishEngineContext();
        hr = InitDeviceObjects();
        if (gfx::Failed(hr)) {
            LogLine("InitDeviceObjects Failed :%d", hr);
            ReleaseDeviceObjects();
        } else {
            deviceObjectsInited = true;
            hr = RestoreDeviceObjects();
            if (gfx::Succeeded(hr)) {
                deviceObjectsRestored = true;
                active = true;
                return 0;
            }
            LogLine("RestoreDeviceObjects error:%d", hr);
            // After a failed restore the objects are invalidated here and again inside
            // DestroyDevice, so the hooks behind this step have to stand a second call.
            InvalidateDeviceObjects();
        }
        // Direct3D has to outlive the failed device, because the retry below creates the next one
        // through it.
        DestroyDeviceKeepingDirect3D();
    }
    // Missing media or files would be missing on another device too, so those errors are returned
    // at once. PickWindowedMode stands last in the condition because it overwrites the windowed
    // settings when it succeeds.
    if (hr != AppError::kMediaNotFound && hr != AppError::kFileNotFound &&
        dev.devType == gfx::D3DDEVTYPE_HAL && PickWindowedMode(false, true)) {
        settings.isWindowed = true;
        ApplyWindowStyle();
        if (window_) {
            window_->SetPosition(0, 0);
            window_->SetClientSize(width, height);
            window_->Show(true);
        }
        DisplayErrorMsg(hr, kErrorKindSwitchToRef);
        return Initialize3DEnvironment();
    }
    return hr;
}

// Reads the caps of the created device. Turning shaders off in the options clears both shader
// flags but leaves the caps and filter flags as the device reports them.
void CDirectX::ReadShaderCaps() {
    device_->GetDeviceCaps(&caps);
    vertexShader11 = caps.VertexShaderVersion >= gfx::D3DVS_VERSION(1, 1);
    pixelShader11 = caps.PixelShaderVersion >= gfx::D3DPS_VERSION(1, 1);
    anisotropicMin = (caps.TextureFilterCaps & gfx::D3DPTFILTERCAPS_MINFANISOTROPIC) != 0;
    anisotropicMag = (caps.TextureFilterCaps & gfx::D3DPTFILTERCAPS_MAGFANISOTROPIC) != 0;
    maxTextureBlendStages = caps.MaxTextureBlendStages;
    if (!Options().bShaders)
        vertexShader11 = pixelShader11 = false;
    // With an old driver, vertex shaders are given up unless pixel shaders are there as well.
    if (vertexShader11 && !pixelShader11 && OldDriverFlag())
        vertexShader11 = false;
}

// Destroying the device lets Direct3D go too, yet a device made again right after (the
// reference-device retry, a switch of adapter) searches and creates through it: it is kept.
void CDirectX::DestroyDeviceKeepingDirect3D() {
    // Trace with one reference held: AddRef makes two, DestroyDevice releases one and clears the
    // pointer, and the remaining one is put back below.
    gfx::IDirect3D9* d3d = d3d_;
    if (d3d)
        d3d->AddRef();
    DestroyDevice();
    // Without a device DestroyDevice leaves Direct3D alone, so the pointer is still set and the
    // extra reference is given back here. Otherwise the count would grow by one on each such call.
    if (d3d_)
        d3d_->Release();
    d3d_ = d3d;
}

gfx::HRESULT CDirectX::SwitchWindowedMode() {
    // Taken as a copy, because Current follows isWindowed and names the other mode's settings
    // after the toggle.
    const D3DModeSettings before = settings.Current();
    const gfx::D3DDEVTYPE typeBefore =
        before.adapter >= 0
            ? enumeration.adapters[size_t(before.adapter)].devices[size_t(before.device)].devType
            : gfx::D3DDEVTYPE_HAL;
    settings.isWindowed = !settings.isWindowed;
    ApplyWindowStyle();
    const D3DModeSettings& after = settings.Current();
    gfx::HRESULT hr = AppError::kNoCompatibleDevices;
    if (after.adapter >= 0) {
        const gfx::D3DDEVTYPE typeAfter =
            enumeration.adapters[size_t(after.adapter)].devices[size_t(after.device)].devType;
        // A reset is enough while adapter and device type stay the same; a change of either needs
        // a new device. Without an existing device the second path is taken too.
        if (device_ && after.adapter == before.adapter && typeAfter == typeBefore) {
            BuildPresentParameters();
            hr = Reset3DEnvironment();
        } else {
            DestroyDeviceKeepingDirect3D();
            hr = Initialize3DEnvironment();
        }
    }
    // Back in windowed mode, the window returns to the place and size held in windowRect.
    if (gfx::Succeeded(hr)) {
        if (settings.isWindowed && window_) {
            window_->SetPosition(windowRect.left, windowRect.top);
            window_->SetClientSize(windowRect.right - windowRect.left,
                                   windowRect.bottom - windowRect.top);
        }
        return hr;
    }
    // The error of the failed switch is what gets returned, even if the windowed device then comes
    // up. Lack of video memory keeps its own message; other failures are reported as a failed
    // resize.
    ForceWindowedMode();
    DisplayErrorMsg(hr == gfx::D3DERR_OUTOFVIDEOMEMORY ? hr : AppError::kResizeFailed,
                    kErrorKindMustExit);
    return hr;
}

// Asks for a hardware device in a window. A result of 0 can also mean that nothing was done: the
// mode was windowed already, or no such combination exists.
gfx::HRESULT CDirectX::ForceWindowedMode() {
    if (settings.isWindowed || !PickWindowedMode(true, false))
        return 0;
    settings.isWindowed = true;
    DestroyDeviceKeepingDirect3D();
    return Initialize3DEnvironment();
}

// What the engine's device resources read of the device and how it was made.
void CDirectX::PublishEngineContext() {
    rozu::EngineContext& e = rozu::Engine();
    const D3DModeSettings& s = settings.Current();
    e.d3d = d3d_;
    e.device = device_;
    // Just pure software processing counts; a mixed device is treated as one that works on the
    // hardware.
    e.cpuVertexProcessing = s.vertexProcessingType == VertexProcessingType::kSoftware;
    e.oldDriver = OldDriverFlag() != 0;
    // A newly created device has no scene open, whatever the former one was doing.
    e.inScene = false;
    // Without a chosen adapter the context keeps its former adapter and device type.
    if (s.adapter >= 0) {
        const D3DAdapterInfo& a = enumeration.adapters[size_t(s.adapter)];
        e.adapter = a.ordinal;
        e.deviceType = a.devices[size_t(s.device)].devType;
    }
    e.displayFormat = presentParams.BackBufferFormat;
    e.depthStencilFormat = presentParams.AutoDepthStencilFormat;
}

// Makes what lasts as long as the device. Reset3DEnvironment does not come through here; it runs
// just the invalidate and restore steps.
gfx::HRESULT CDirectX::InitDeviceObjects() {
    Hooks().LabelFontInit(device_);
    Hooks().CreateVideoPools(device_);
    return 0;
}

// Runs after creation and after each reset, since a reset puts render states, lights and
// transforms back to their defaults. Whatever has to hold for the whole run of the device is
// therefore set here. On failure the caller invalidates what was already restored.
gfx::HRESULT CDirectX::RestoreDeviceObjects() {
    LogLine("RestoreDeviceObject Called");
    ShellHooks& h = Hooks();
    h.RestoreMainFont();
    h.RestoreDeviceResources();
    if (rozu::ResourcePoolRegistry* reg = rozu::GetResourcePoolRegistry())
        reg->RestoreGroup(kGameResourceGroup);
    h.GlowEffectReset();
    h.ModelSetDevice(device_);
    h.ModelRestore();
    SetProjection();
    device_->SetRenderState(gfx::D3DRS_DITHERENABLE, 1);
    device_->SetRenderState(gfx::D3DRS_ZENABLE, gfx::D3DZB_TRUE);
    device_->SetRenderState(gfx::D3DRS_SPECULARENABLE, 1);
    // Clockwise faces are dropped, the opposite of Direct3D's default, so visible faces are wound
    // counterclockwise on the screen.
    device_->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_CW);
    device_->SetSamplerState(0, gfx::D3DSAMP_MAGFILTER, gfx::D3DTEXF_LINEAR);
    device_->SetSamplerState(0, gfx::D3DSAMP_MINFILTER, gfx::D3DTEXF_LINEAR);
    // Lighting takes its colours from the material and ignores those stored in the vertices.
    device_->SetRenderState(gfx::D3DRS_COLORVERTEX, 0);

    gfx::D3DLIGHT9 light{};
    light.Type = gfx::D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 0};
    light.Specular = {0, 0, 0, 0};
    light.Ambient = {0.25f, 0.25f, 0.25f, 0};
    // Normalised this becomes about (0, -0.707, -0.707): the light shines downwards and towards
    // negative z at 45 degrees.
    gfx::D3DXVECTOR3 dir(0, -0.5f, -0.5f);
    gfx::D3DXVec3Normalize(&dir, &dir);
    light.Direction = {dir.x, dir.y, dir.z};
    gfx::HRESULT hr = device_->SetLight(0, &light);
    if (gfx::Failed(hr)) {
        LogLine("SetLight error : %d", hr);
        return gfx::E_FAIL;
    }
    hr = device_->LightEnable(0, 1);
    if (gfx::Failed(hr)) {
        LogLine("LightEnable error : %d", hr);
        return gfx::E_FAIL;
    }
    gfx::D3DVIEWPORT9 vp{};
    device_->GetViewport(&vp);
    // Maps clip space after the perspective divide to pixels. For an 800 x 600 viewport at the
    // origin the scales are 400 and -300 and the offsets 400 and 300, so (0, 0) lands on (400,
    // 300) and (1, 1) on (800, 0). The minus sign is there because screen y runs downwards.
    std::memset(&viewportMatrix, 0, sizeof viewportMatrix);
    viewportMatrix._11 = float(vp.Width) / 2;
    viewportMatrix._22 = -float(vp.Height) / 2;
    viewportMatrix._33 = vp.MaxZ - vp.MinZ;
    viewportMatrix._41 = float(vp.X) + float(vp.Width) / 2;
    viewportMatrix._42 = float(vp.Y) + float(vp.Height) / 2;
    viewportMatrix._43 = vp.MinZ;
    viewportMatrix._44 = 1;
    // Each entry is cleared first, so a resolution that is no longer offered does not keep its
    // mark from an earlier call.
    for (int i = 0; i < kResolutionCount; ++i)
        ResolutionTable()[i].available = 0;
    UpdateAvailableResolutions();
    return 0;
}

// The counterpart of RestoreDeviceObjects. Resources in the default pool must be let go before a
// reset, or Direct3D refuses it. deviceObjectsRestored is not touched here; the callers keep it in
// step.
gfx::HRESULT CDirectX::InvalidateDeviceObjects() {
    ShellHooks& h = Hooks();
    LogLine("InvalidateDeviceObjects start");
    h.InvalidateMainFont();
    h.ModelInvalidate();
    LogLine("InvalidateModel complete");
    h.DisableDeviceResources();
    LogLine("InvalidateDeviceObjects");
    if (rozu::ResourcePoolRegistry* reg = rozu::GetResourcePoolRegistry())
        reg->InvalidateGroup(kGameResourceGroup);
    LogLine("InvalidateDeviceObjects k_nGameResource");
    h.GlowEffectLost();
    LogLine("InvalidateDeviceObjects Effect");
    return 0;
}

// Undoes InitDeviceObjects and also frees the glow effect, which Initialize3DEnvironment creates
// on its own. It has to run while the device still exists.
gfx::HRESULT CDirectX::ReleaseDeviceObjects() {
    ShellHooks& h = Hooks();
    h.LabelFontRelease();
    h.ReleaseGlowTargets();
    h.DestroyPooledResources();
    h.ReleaseGlowEffect();
    return 0;
}

// Called at the end of DestroyDevice, with or without a device, so it also runs when the device is
// replaced and not just when the program ends.
gfx::HRESULT CDirectX::Cleanup() {
    Hooks().DeleteLabelFont();
    Hooks().ShutdownPools();
    return 0;
}

// Needs an existing device and freshly built presentParams. The sequence is invalidate, reset,
// read the new size, restore; each step depends on the one before it.
gfx::HRESULT CDirectX::Reset3DEnvironment() {
    LogLine("Reset3DEnvironment Called");
    // Clearing the flag first means that a repeated attempt after a failed reset does not
    // invalidate the same objects again.
    if (deviceObjectsRestored) {
        deviceObjectsRestored = false;
        InvalidateDeviceObjects();
    }
    gfx::HRESULT hr = device_->Reset(&presentParams);
    if (gfx::Failed(hr)) {
        // The wait keeps a caller that retries over and over, as with a lost device, from using up
        // the processor.
        platform::base::Sleep(kResetRetryWaitMs);
        return hr;
    }
    gfx::IDirect3DSurface9* back = nullptr;
    if (gfx::Succeeded(device_->GetBackBuffer(0, 0, gfx::D3DBACKBUFFER_TYPE_MONO, &back))) {
        back->GetDesc(&backBufferDesc);
        back->Release();
    }
    backBufferWidth_ = backBufferDesc.Width;
    backBufferHeight_ = backBufferDesc.Height;
    // Fullscreen confines the mouse to the window; windowed mode lifts the limit again.
    if (clipCursor && window_) {
        if (settings.isWindowed) {
            window_->ClipCursor(nullptr);
        } else {
            win::RECT r = window_->WindowRect();
            window_->ClipCursor(&r);
        }
    }
    hr = RestoreDeviceObjects();
    if (gfx::Failed(hr)) {
        LogLine("Reset3DEnvironment error:%d", hr);
        InvalidateDeviceObjects();
        return hr;
    }
    deviceObjectsRestored = true;
    // While movement is stopped, a single step is asked for, and the timer is started and stopped
    // again so that it ends up stopped as before.
    if (!frameMoving) {
        singleStep = true;
        ApplicationTimer().Start();
        ApplicationTimer().Stop();
    }
    Hooks().ModelSetDevice(device_);
    return 0;
}

// Order matters: the managers go first, then what was built on the device, then the device, then
// Direct3D. Direct3D is released just when there was a device, which DestroyDeviceKeepingDirect3D
// takes into account.
void CDirectX::DestroyDevice() {
    active = false;
    ShellHooks& h = Hooks();
    h.DeleteModelManager();
    h.DeleteAddOnManager();
    if (device_) {
        InvalidateDeviceObjects();
        ReleaseDeviceObjects();
        browserHost.ReleaseDeviceObjects();  // the page textures
        device_->Release();
        device_ = nullptr;
        // Engine code reads the device from the context, so the pointer is cleared together with
        // the device.
        rozu::Engine().device = nullptr;
        if (d3d_) {
            d3d_->Release();
            d3d_ = nullptr;
        }
    }
    deviceObjectsInited = deviceObjectsRestored = false;
    h.DeleteMainFont();
    Cleanup();
}

// Uses the real back-buffer size: 800 x 600 gives an aspect of 1.333. A height of zero falls back
// to 1, which avoids a division by zero. The matrix is kept even without a device and is sent
// again at the next restore.
void CDirectX::SetProjection() {
    const float aspect =
        backBufferHeight_ ? float(backBufferWidth_) / float(backBufferHeight_) : 1.0f;
    gfx::D3DXMatrixPerspectiveFovLH(&projectionMatrix, kFieldOfView, aspect, kNearPlane, kFarPlane);
    if (device_) {
        gfx::D3DMATRIX m = ToD3D(projectionMatrix);
        device_->SetTransform(gfx::D3DTS_PROJECTION, &m);
    }
}

gfx::HRESULT CDirectX::DisplayErrorMsg(gfx::HRESULT code, int kind) {
    const char* text;
    // Failure codes have the top bit set and are negative as signed values, so the comparison is
    // made on unsigned ones.
    switch (static_cast<uint32_t>(code)) {
        case 0x82000001u:
            text =
                "Could not initialize Direct3D. You may\nwant to check that the latest version "
                "of\nDirectX is correctly installed on your\nsystem.  Also make sure that this "
                "program\nwas compiled with header files that match\nthe installed DirectX DLLs.";
            break;
        case 0x82000003u:
            text = "Could not find any compatible Direct3D\ndevices.";
            break;
        case 0x82000004u:
            text =
                "This sample cannot run in a desktop\nwindow with the current display "
                "settings.\nPlease change your desktop settings to a\n16- or 32-bit display mode "
                "and re-run this\nsample.";
            break;
        case 0x82000005u:
            text = "No hardware-accelerated Direct3D devices\nwere found.";
            break;
        case 0x82000006u:
            text =
                "This sample requires functionality that is\nnot available on your Direct3D "
                "hardware\naccelerator.";
            break;
        case 0x82000007u:
            text =
                "Your Direct3D hardware accelerator cannot\nrender into a window.\nPress F2 while "
                "the app is running to see a\nlist of available devices and modes.";
            break;
        case 0x82000008u:
            text =
                "Your Direct3D hardware accelerator cannot\nrender into a window with the "
                "current\ndesktop display settings.\nPress F2 while the app is running to see "
                "a\nlist of available devices and modes.";
            break;
        case 0x82000009u:
            text =
                "This sample requires functionality that is\nnot available on your Direct3D "
                "hardware\naccelerator with the current desktop display\nsettings.\nPress F2 while "
                "the app is running to see a\nlist of available devices and modes.";
            break;
        case 0x8200000Au:
            text =
                "A D3D object has a non-zero reference\ncount (meaning things were not "
                "properly\ncleaned up).";
            break;
        case 0x8200000Bu:
            text = "Could not load required media.";
            break;
        case 0x8007000Eu:
            text = "Not enough memory.";
            break;
        case 0x8876017Cu:
            text = "Not enough video memory.";
            break;
        default:
            text = "Generic application error. Enable\ndebug output for detailed information.";
            break;
    }
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, "%s", text);
    LogLine("DisplayErrorMsg:%d \n  %s", code, buffer);
    using platform::base::MessageBox;
    if (kind == kErrorKindMustExit) {
        // The limit is the space left less one for the terminator: with 100 characters in the
        // buffer, at most 411 more are added.
        std::strncat(buffer, "\n\nThis sample will now exit.",
                     sizeof buffer - std::strlen(buffer) - 1);
        MessageBox(buffer, windowTitle, platform::base::MB_ICONERROR);
        // The close request follows the message box, so the user has seen the reason before the
        // window goes. Without a created window just the message is shown, and the caller must act
        // on the code.
        if (window_ && window_->IsCreated()) {
            LogLine("directx 1");
            window_->SendMessage(win::WM_CLOSE, 0, 0);
        }
    } else if (kind == kErrorKindSwitchToRef) {
        std::strncat(buffer,
                     "\n\nSwitching to the reference rasterizer,\na software device that "
                     "implements the entire\nDirect3D feature set, but runs very slowly.",
                     sizeof buffer - std::strlen(buffer) - 1);
        MessageBox(buffer, windowTitle, platform::base::MB_ICONWARNING);
    } else {
        MessageBox(buffer, windowTitle, platform::base::MB_ICONWARNING);
    }
    // The code is handed back unchanged, so a caller can report and return it in one statement.
    return code;
}
