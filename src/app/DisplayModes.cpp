// The resolution table, the window's style and size per mode, the monitor's modes and the
// screen change the options window asks for.
#include "app/DisplayModes.h"

#include <algorithm>

#include "app/CDirectX.h"
#include "app/ShellHooks.h"
#include "framework/DrawLayers.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectMessage.h"
#include "framework/OptionsRecord.h"
#include "platform/gfx/Device.h"
#include "platform/window/Window.h"

namespace gfx = platform::gfx;
namespace win = platform::window;

namespace {
// The live copy whose available flags change at run time. MarkAvailableModes compares adapter
// modes with the sizes held here, so FillResolutionTable has to run before it can match anything.
ResolutionEntry g_resolutions[kResolutionCount];
constexpr ResolutionEntry kSizes[kResolutionCount] = {
    {800, 600, 0}, {1024, 768, 0}, {1280, 1024, 0}, {1600, 1200, 0}, {1680, 1050, 0}};
}  // namespace

ResolutionEntry* ResolutionTable() {
    return g_resolutions;
}

// Also clears the available flags, because the entries in kSizes carry 0 there. Calling it again
// discards what UpdateAvailableResolutions found.
void FillResolutionTable() {
    for (int i = 0; i < kResolutionCount; ++i)
        g_resolutions[i] = kSizes[i];
}

// Reads the constant sizes rather than the live table, so it works before the table is filled, and
// the returned available value is 0 whatever the monitor supports. An index outside the table
// gives the default entry instead of an error.
ResolutionEntry ResolutionFor(int index) {
    if (index < 0 || index >= kResolutionCount)
        return kSizes[kDefaultResolutionIndex];
    return kSizes[index];
}

// Measures display 0. Without a window or a display, the previous size stays in place.
void DisplayModeList::ReadScreenSize(win::Window* window) {
    if (!window || window->DisplayCount() == 0)
        return;
    const win::RECT b = window->DisplayBounds(0);
    screenWidth = uint32_t(b.right - b.left);
    screenHeight = uint32_t(b.bottom - b.top);
}

// Returns true when the size belongs to display 0 or was copied from the screen size, and false
// when the window sits on another display. The copying path relies on ReadScreenSize having run
// earlier.
bool DisplayModeList::ReadMonitorSize(win::Window* window, bool windowed) {
    if (!windowed || !window || window->DisplayCount() == 0) {
        monitorWidth = screenWidth;
        monitorHeight = screenHeight;
        return true;
    }
    // The check for zero displays above matters here too: with none, the upper bound would be -1,
    // below the lower bound, which std::clamp does not allow.
    const int display = std::clamp(window->WindowDisplay(), 0, window->DisplayCount() - 1);
    const win::RECT b = window->DisplayBounds(display);
    monitorWidth = uint32_t(b.right - b.left);
    monitorHeight = uint32_t(b.bottom - b.top);
    return display == 0;
}

// Rebuilds the list from display 0. Modes larger than the monitor size are dropped, so
// ReadMonitorSize must come first; with a monitor size of zero the list ends up empty.
void DisplayModeList::EnumerateDisplayModes(win::Window* window) {
    count = 0;
    if (!window || window->DisplayCount() == 0)
        return;
    static constexpr uint32_t kWidths[] = {800, 960, 1024, 1088, 1280, 1360, 1600, 1680, 1920};
    for (const win::DisplayMode& m : window->DisplayModes(0)) {
        if (m.width < 640 || m.height < 480)
            continue;
        if (uint32_t(m.width) > monitorWidth || uint32_t(m.height) > monitorHeight)
            continue;
        if (m.refreshRate == 0 || m.refreshRate == 1)
            continue;
        if (std::find(std::begin(kWidths), std::end(kWidths), uint32_t(m.width)) ==
            std::end(kWidths))
            continue;
        // Modes that differ only in refresh rate or colour depth collapse into one entry, since
        // just width and height are compared.
        bool seen = false;
        for (int i = 0; i < count; ++i)
            seen |=
                entries[i].width == uint32_t(m.width) && entries[i].height == uint32_t(m.height);
        if (seen || count >= kMaxDisplayModes)
            continue;
        DisplayModeEntry& e = entries[count++];
        e.width = uint32_t(m.width);
        e.height = uint32_t(m.height);
        e.available = 1;
        // The limit is strict: 1280x1024 gives 1.25 and 0, 1680x1050 gives 1.6 and 1, and exactly
        // 1.5 gives 0.
        e.wide = double(m.width) / double(m.height) > 1.5 ? 1 : 0;
    }
}

// Sets flags but never clears them, so results from several adapters add up and clearing is left
// to the caller.
int MarkAvailableModes(gfx::IDirect3D9* d3d, unsigned adapter, const DisplayModeList& list) {
    if (!d3d || adapter >= d3d->GetAdapterCount())
        return 0;
    int listed = 0;
    for (gfx::D3DFORMAT f : {gfx::D3DFMT_X8R8G8B8, gfx::D3DFMT_R5G6B5, gfx::D3DFMT_X1R5G5B5}) {
        const gfx::UINT n = d3d->GetAdapterModeCount(adapter, f);
        for (gfx::UINT i = 0; i < n; ++i) {
            gfx::D3DDISPLAYMODE m{};
            if (gfx::Failed(d3d->EnumAdapterModes(adapter, f, i, &m)))
                continue;
            // Counted before the size filters: the result tells whether the adapter reported any
            // mode, not whether a table entry matched. An adapter offering only 640x480 returns 1
            // and marks nothing.
            ++listed;
            if (m.Width <= 799 || m.Height <= 599)
                continue;
            if (m.Width > list.monitorWidth || m.Height > list.monitorHeight)
                continue;
            for (int k = 0; k < kResolutionCount; ++k) {
                if (g_resolutions[k].width == m.Width && g_resolutions[k].height == m.Height)
                    g_resolutions[k].available = 1;
            }
        }
    }
    return listed ? 1 : 0;
}

void SetWindowStyleForMode(win::Window* window, bool windowed) {
    if (window)
        window->SetStyle(windowed ? kWindowedStyle : kFullscreenStyle);
}

void ResizeWindowToMode(win::Window* window, bool windowed, int width, int height) {
    if (!window)
        return;
    // Client-area rectangles: adjusting for the frame leaves the size as it is.
    if (!windowed)
        window->SetPosition(0, 0);
    window->SetClientSize(width, height);
    window->Show(true);
}

void CDirectX::SetRequestedResolution(int index) {
    const ResolutionEntry e = ResolutionFor(index);
    width = int(e.width);
    height = int(e.height);
    if (index == kWideResolutionIndex)
        wideMode = true;
}

gfx::HRESULT CDirectX::ApplyWindowStyle() {
    if (window_)
        window_->SetStyle(settings.isWindowed
                              ? windowStyle
                              : (win::WS_POPUP | win::WS_VISIBLE | win::WS_SYSMENU));
    return 0;
}

// With the windowed option on, the flags are cleared and marked afresh; the saved copy returns if
// no adapter reports a mode, so the options list is not left empty by a failed query.
void CDirectX::UpdateAvailableResolutions() {
    const bool windowedOption = Options().bWindowed != 0;
    uint8_t saved[kResolutionCount];
    for (int i = 0; i < kResolutionCount; ++i)
        saved[i] = g_resolutions[i].available;
    auto putBack = [&] {
        for (int i = 0; i < kResolutionCount; ++i)
            g_resolutions[i].available = saved[i] ? 1 : 0;
    };
    if (windowedOption) {
        const bool primary = displayModes.ReadMonitorSize(window_, true);
        for (int i = 0; i < kResolutionCount; ++i)
            g_resolutions[i].available = 0;
        if (!primary && settings.isWindowed) {
            int any = 0;
            const unsigned n = d3d_ ? d3d_->GetAdapterCount() : 0;
            // A window off display 0 accepts modes from any adapter. The |= still calls
            // MarkAvailableModes for each one, where a short-circuiting || would stop at the first
            // success.
            for (unsigned a = 0; a < n; ++a)
                any |= MarkAvailableModes(d3d_, a, displayModes);
            if (!any)
                putBack();
            return;
        }
    }
    const D3DModeSettings& s = settings.Current();
    // The setting is an index into the enumeration, while Direct3D wants the adapter's ordinal. A
    // negative index falls back to ordinal 0.
    const unsigned adapter = s.adapter >= 0 ? enumeration.adapters[size_t(s.adapter)].ordinal : 0;
    if (MarkAvailableModes(d3d_, adapter, displayModes) == 0 && windowedOption)
        putBack();
}

// A failed reset no longer leaves the objects that were told of the loss without their
// device: the old device state is restored and 1117 follows the 1116 in every case, and the
// failure goes back to the caller instead of success.
gfx::HRESULT CDirectX::ChangeScreenMode(int index, bool windowed) {
    // Saved before SetRequestedResolution overwrites both, so a refused display change or a failed
    // reset can put them back.
    const int oldWidth = width, oldHeight = height;
    SetRequestedResolution(index);
    const int found = PickFullscreenMode(false);
    if (window_) {
        if (windowed || found != kFullscreenExact) {
            window_->ChangeDisplayMode(nullptr);
        } else {
            const gfx::D3DDISPLAYMODE& m = settings.fullscreen.displayMode;
            win::DisplayMode mode{int(m.Width), int(m.Height), 16, int(m.RefreshRate)};
            if (window_->ChangeDisplayMode(&mode) != win::DISP_CHANGE_SUCCESSFUL) {
                width = oldWidth;
                height = oldHeight;
                return -1;
            }
            width = int(m.Width);
            height = int(m.Height);
        }
    }
    // Checked before the receivers hear of a device loss, so this return needs no matching restore
    // message.
    if (!PickWindowedMode(false, false))
        return AppError::kNoCompatibleDevices;

    ShellHooks& h = Hooks();
    // Direct3D 9 refuses a reset while default-pool resources are alive, so render targets and
    // whatever the receivers hold must go before Reset3DEnvironment.
    h.ReleaseGlowTargets();
    h.ReleaseShadowTargets();
    SendDeviceLostToReceivers();

    BuildPresentParameters();
    gfx::HRESULT hr = Reset3DEnvironment();
    if (gfx::Failed(hr)) {
        // Back to the size the device had; the receivers get their device again if it comes
        // back, and a device that stays unusable is left to the loss recovery of the loop.
        width = oldWidth;
        height = oldHeight;
        // The second reset needs parameters built from the restored size. Its result is kept out
        // of hr, so the caller still sees the first failure even when the old mode comes back.
        BuildPresentParameters();
        if (gfx::Failed(Reset3DEnvironment()))
            deviceLost = true;
    } else {
        SetWindowStyleForMode(window_, windowed);
        if (window_)
            window_->SetForeground();
        BroadcastObjectMessage(ObjectMessageKind::kScreenSizeChanged, 0, 0);
    }
    // Runs after success and failure alike, because the glow targets were released before the
    // reset in both cases.
    RecreateGlowIfWanted();
    SendDeviceRestoredToReceivers(device_);
    h.ApplyViewDistance();
    if (LocalPlayer())
        h.RefreshTerrainAroundPlayer();
    windowPlaced = 0;
    return hr;
}
