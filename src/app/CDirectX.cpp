/*
 * Sets up Direct3D and the main window, routes the window's messages and takes everything down on
 * close. Create chooses adapter and mode, makes or adopts the window, builds the 3D environment
 * and then hands the device and camera matrices to the draw layers. Messages enter at
 * MainWindowProc, where the web page and the input method view may take them before MsgProc does.
 * WM_CLOSE leads to Shutdown, which clears the scene while the device still exists. One global
 * pointer to the application object serves the free functions and the default shell hooks.
 */
#include "app/CDirectX.h"

#include <string>

#include "app/AppTimer.h"
#include "app/ClientHooks.h"
#include "app/ExitDialogLink.h"
#include "app/MiniDumper.h"
#include "app/ShellHooks.h"
#include "app/Startup.h"
#include "core/EngineContext.h"
#include "framework/DrawLayers.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/OBJECT.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "framework/OptionsRecord.h"
#include "platform/base/Clock.h"
#include "platform/base/Process.h"
#include "platform/fs/FileSystem.h"
#include "platform/gfx/Device.h"
#include "platform/window/CloseSignals.h"
#include "platform/window/VirtualKeys.h"
#include "platform/window/Window.h"

namespace gfx = platform::gfx;
namespace win = platform::window;

namespace {

// Not owned: the constructor stores the object here and its destructor clears it, so users must
// test for null. A second object takes the place of the first.
CDirectX* g_app = nullptr;
ShellHooks g_defaultHooks;
ShellHooks* g_hooks = nullptr;
int32_t g_renderSwitch = 1;
int32_t g_oldDriver = 0;
Direct3DFactory g_d3dFactory = nullptr;

constexpr int kScanF10 = 0x44;

}  // namespace

ShellHooks& Hooks() {
    return g_hooks ? *g_hooks : g_defaultHooks;
}
// The hooks object is not owned and must stay alive while it is set. Null brings back the default
// hooks, so Hooks() has an object to return in either case.
void SetShellHooks(ShellHooks* hooks) {
    g_hooks = hooks;
}
CDirectX* DirectX() {
    return g_app;
}

// The device argument is ignored: the default hooks forward to the application object's own
// videoPools, and do nothing when there is no such object.
void ShellHooks::CreateVideoPools(gfx::IDirect3DDevice9*) {
    if (g_app)
        g_app->videoPools.InitDeviceResources();
}
void ShellHooks::RestoreDeviceResources() {
    if (g_app)
        g_app->videoPools.RestoreDeviceResources();
}
void ShellHooks::DisableDeviceResources() {
    if (g_app)
        g_app->videoPools.DisableDeviceResources();
}
void ShellHooks::DestroyPooledResources() {
    if (g_app)
        g_app->videoPools.DestroyPooledResources();
}
void ShellHooks::ShutdownPools() {
    if (g_app)
        g_app->videoPools.UnregisterPools();
}
std::vector<gfx::RECT> ShellHooks::BrowserWindowRects() {
    // No browser window is a native window over the frame: a page is drawn into the frame
    // itself or shown by the desktop's browser, so the present stays whole.
    return {};
}
int32_t& GlobalRenderSwitch() {
    return g_renderSwitch;
}
int32_t& OldDriverFlag() {
    return g_oldDriver;
}
void SetDirect3DFactory(Direct3DFactory factory) {
    g_d3dFactory = factory;
}

void SendDeviceLostToReceivers() {
    using namespace ObjectClassId;
    for (int32_t cls : {kInterface, kNpc, kPlayerCharacter})
        SendMessageToClass(cls, ObjectMessageKind::kDeviceLost, 0, 0);
    if (OBJECT* o = FindFirstObjectOfClass(kMapManager))
        SendObjectMessage(o, ObjectMessageKind::kDeviceLost, 0, 0);
    if (OBJECT* o = FindFirstObjectOfClass(kSky))
        SendObjectMessage(o, ObjectMessageKind::kDeviceLost, 0, 0);
}

// The map manager and the sky come first here but last in the loss notice. These two get the
// device pointer as the first message value, while the class-wide messages carry 0.
void SendDeviceRestoredToReceivers(gfx::IDirect3DDevice9* device) {
    using namespace ObjectClassId;
    const intptr_t d = reinterpret_cast<intptr_t>(device);
    if (OBJECT* o = FindFirstObjectOfClass(kMapManager))
        SendObjectMessage(o, ObjectMessageKind::kDeviceRestored, d, 0);
    if (OBJECT* o = FindFirstObjectOfClass(kSky))
        SendObjectMessage(o, ObjectMessageKind::kDeviceRestored, d, 0);
    for (int32_t cls : {kNpc, kPlayerCharacter, kInterface})
        SendMessageToClass(cls, ObjectMessageKind::kDeviceRestored, 0, 0);
}

CDirectX::CDirectX() {
    g_app = this;
    SetRequestedResolution(Options().nResolution);
    FillResolutionTable();
    gfx::D3DXMatrixIdentity(&viewMatrix);
    gfx::D3DXMatrixIdentity(&projectionMatrix);
    gfx::D3DXMatrixIdentity(&textureProjectionMatrix);
    gfx::D3DXMatrixIdentity(&viewportMatrix);
    videoPools.RegisterPools();
    browserHost.SelectBackend(platform::web::ConfiguredWebBackend());
    browserHost.SetListener(BrowserShell().navigations);
    enumeration.confirm = [this](const gfx::D3DCAPS9& c, int type, gfx::D3DFORMAT af,
                                 gfx::D3DFORMAT bf) {
        return AcceptDeviceCombination(c, type, af, bf);
    };
}

// Objects made from the device go before the device, and the device before the Direct3D object
// that made it. The draw layers then get nulls, because they were handed the raw device pointer
// and the addresses of matrices inside this object.
CDirectX::~CDirectX() {
    browserHost.ReleaseDeviceObjects();
    if (device_)
        device_->Release();
    if (d3d_)
        d3d_->Release();
    SetDrawLayerDevice(nullptr);
    SetFrameMatrixSources(nullptr, nullptr, nullptr);
    // Comparing with the current main window first keeps a pointer to a replaced window from being
    // dereferenced. The procedure must come off because it captures this.
    if (window_ && win::MainWindow() == window_ && window_->IsCreated()) {
        window_->SetWindowProc(nullptr);
    }
    if (g_app == this)
        g_app = nullptr;
}

// Returns 0 on success. The failure paths after the Direct3D object is made release it and null
// d3d_, but a window made by then is kept.
gfx::HRESULT CDirectX::Create() {
    window_ = win::MainWindow();
    displayModes.ReadScreenSize(window_);

    d3d_ = g_d3dFactory ? g_d3dFactory() : gfx::Direct3DCreate9(gfx::D3D_SDK_VERSION);
    if (!d3d_) {
        LogLine(" Direct3DCreate9 Failed ");
        return DisplayErrorMsg(AppError::kNoDirect3D, kErrorKindMustExit);
    }
    gfx::D3DADAPTER_IDENTIFIER9 id{};
    d3d_->GetAdapterIdentifier(0, 0, &id);
    // Splits the 64-bit version into halves: 0x0006000E000A1234 gives high 0x0006000E and low
    // 0x000A1234.
    driverVersionLow = uint32_t(uint64_t(id.DriverVersion) & 0xFFFFFFFFu);
    driverVersionHigh = uint32_t(uint64_t(id.DriverVersion) >> 32);

    gfx::HRESULT hr = enumeration.Enumerate(d3d_);
    if (gfx::Failed(hr)) {
        LogLine(" d3dEnumeration Failed : %d ", hr);
        d3d_->Release();
        d3d_ = nullptr;
        return hr;
    }
    SetRequestedResolution(Options().nResolution);
    hr = ChooseInitialSettings();
    // One second chance: the adapters are enumerated and the settings chosen again. hr holds the
    // result of the last step tried, so the test below catches a failure of either.
    if (gfx::Failed(hr)) {
        hr = enumeration.Enumerate(d3d_);
        if (gfx::Failed(hr)) {
            LogLine(" d3dEnumeration2 Failed : %d ", hr);
        } else if (gfx::Failed(hr = ChooseInitialSettings())) {
            LogLine(" InitialD3DSettings Failed : %d ", hr);
        }
        if (gfx::Failed(hr)) {
            d3d_->Release();
            d3d_ = nullptr;
            return hr;
        }
    }

    if (!window_) {
        win::SetMainWindow(win::MakeWindow(win::WindowBackend::Auto, win::MainQueue()));
        window_ = win::MainWindow();
    }
    if (window_ && !window_->IsCreated()) {
        win::WindowParams p;
        p.title = windowTitle;
        p.x = 0;
        p.y = 0;
        p.width = width;
        p.height = height;
        p.style = win::WS_OVERLAPPEDWINDOW;
        p.classStyle = win::CS_NOCLOSE;
        p.proc = [this](win::HWND hwnd, uint32_t m, win::WPARAM w, win::LPARAM l) {
            return MainWindowProc(hwnd, m, w, l);
        };
        window_->SetWindowProc(p.proc);
        window_->Create(p);
        // A full-screen choice made before the window existed could not change the display mode
        // then. It is done now through the window, and the flag is cleared so that it happens
        // once.
        if (desktopSwitchPending_) {
            const gfx::D3DDISPLAYMODE& m = settings.fullscreen.displayMode;
            win::DisplayMode mode{int(m.Width), int(m.Height), 16, int(m.RefreshRate)};
            window_->ChangeDisplayMode(&mode);
            desktopSwitchPending_ = false;
        }
        displayModes.ReadScreenSize(window_);
        UpdateAvailableResolutions();
        SetRequestedResolution(Options().nResolution);
        displayModes.ReadMonitorSize(window_, Options().bWindowed != 0);
    } else if (window_) {
        window_->SetWindowProc([this](win::HWND hwnd, uint32_t m, win::WPARAM w, win::LPARAM l) {
            return MainWindowProc(hwnd, m, w, l);
        });
    }
    if (window_) {
        windowStyle = window_->Style();
        windowRect = window_->WindowRect();
        clientRect = window_->ClientRect();
    }
    ApplicationTimer().Start();
    ApplicationTimer().Elapsed();
    fpsSince_ = ApplicationTimer().Seconds();
    timerStarted_ = true;

    hr = OneTimeSceneInit();
    if (gfx::Failed(hr)) {
        LogLine(" OneTimeSceneInit Failed : %d ", hr);
    } else {
        hr = Initialize3DEnvironment();
        if (gfx::Failed(hr))
            LogLine(" Initialize3DEnvironment Failed : %d ", hr);
    }
    if (gfx::Failed(hr)) {
        if (d3d_)
            d3d_->Release();
        d3d_ = nullptr;
        return hr;
    }
    // Reached only when the whole setup succeeded, so the draw layers are not given a device from
    // a failed one. The matrices go by address, which is why the destructor has to withdraw them.
    SetDrawLayerDevice(device_);
    SetFrameMatrixSources(&viewMatrix, &projectionMatrix, &textureProjectionMatrix);
    ready = 1;
    return 0;
}

// A message consumed by the page or the input method view ends here with 0. The rest get their
// special handling and, unless a case returns early, go on to MsgProc.
win::LRESULT CDirectX::MainWindowProc(win::HWND hwnd, uint32_t msg, win::WPARAM w, win::LPARAM l) {
    ShellHooks& h = Hooks();
    if (browserHost.ForwardMessage(msg, w, l))  // input for a page shown in the frame
        return 0;
    if (h.ImeViewConsumes(msg, w, l))
        return 0;
    switch (msg) {
        case win::WM_CREATE:
            if (!h.InstallKeyboardHook())
                return 0;
            break;
        case win::WM_DISPLAYCHANGE:
            if (settings.isWindowed)
                h.OptionsWindowRefreshResolutions();
            break;
        case win::WM_KEYDOWN:
        case win::WM_KEYUP:
        case win::WM_SYSKEYDOWN:
            MsgProc(hwnd, msg, w, l);
            return 0;
        // Windows treats F10 as a system key, so its release arrives here and not as WM_KEYUP; its
        // key state is cleared by scan code.
        case win::WM_SYSKEYUP:
            if (w == win::VK_F10)
                h.ClearKeyState(kScanF10);
            break;
        case win::WM_MOUSEWHEEL:
            // The high word of w is the signed wheel distance: the int16_t cast turns 0xFF88 into
            // -120, where the plain shift would give 65416.
            if (h.MouseWheel(static_cast<int16_t>((w >> 16) & 0xFFFF)))
                break;  // a window scrolled: the default handling follows
            return 0;
        case win::WM_USER + 1:
            h.MessengerSocketNotify(w, l);
            break;
        default:
            break;
    }
    return MsgProc(hwnd, msg, w, l);
}

win::LRESULT CDirectX::MsgProc(win::HWND hwnd, uint32_t msg, win::WPARAM w, win::LPARAM l) {
    ShellHooks& h = Hooks();
    auto def = [&] { return window_ ? window_->DefWindowProc(msg, w, l) : 0; };
    switch (msg) {
        case win::WM_MOVE:
            if (Options().bWindowed && h.WebWindowAttached())
                h.UpdateBrowserPositions();
            return def();
        case win::WM_SIZE:
            ResizeWindowToMode(window_, Options().bWindowed != 0, width, height);
            if (window_)
                window_->SetForeground();
            h.AcquireInput();
            return def();
        case win::WM_SETFOCUS:
            h.AcquireInput();
            return def();
        case win::WM_ACTIVATE: {
            h.SetArrowCursor();
            // The low word is the activation state. The high word tells whether the window is
            // minimised, so w cannot be compared whole.
            const uint32_t state = uint32_t(w & 0xFFFF);
            // Taking the focus back here would raise the game over the window the player just
            // switched to (the platform's focus request raises the window), so losing the
            // activation leaves the focus where the player put it.
            if (state == win::WA_INACTIVE)
                return 1;
            if (state == win::WA_ACTIVE || state == win::WA_CLICKACTIVE) {
                if (window_)
                    window_->SetForeground();
                h.AcquireInput();
                return 1;
            }
            return def();
        }
        // Skipping the default handling keeps WM_SETCURSOR from putting the window class's cursor
        // back.
        case win::WM_KILLFOCUS:
        case win::WM_SETCURSOR:
            return 0;
        case win::WM_ACTIVATEAPP:
            // Activated: the window takes the focus. Deactivated: as for WM_ACTIVATE above, the
            // game does not pull itself back in front of the other application.
            if (w != 0 && window_)
                window_->SetForeground();
            return 0;
        case win::WM_MOUSEACTIVATE:
            if (window_ && w == win::WPARAM(window_->Handle())) {
                window_->SetForeground();
                h.AcquireInput();
            }
            return def();
        case win::WM_SYSKEYDOWN:
            if ((w & 0xA4) && window_ &&
                (window_->IsKeyDown(win::VK_F4) || window_->IsKeyDown(win::VK_TAB)))
                return 0;
            return def();
        case win::WM_SYSCOMMAND: {
            // Windows uses the low four bits of the command internally, so they are masked off:
            // 0xF012 becomes 0xF010. Returning 1 below keeps the listed commands from the default
            // handling, which would carry them out.
            const uint32_t cmd = uint32_t(w & 0xFFF0);
            if (cmd == win::SC_SCREENSAVE || cmd == win::SC_SIZE || cmd == win::SC_KEYMENU ||
                cmd == win::SC_HOTKEY)
                return 1;
            // The window's close button is disabled: the default refuses the command, and the
            // log says so, since a player who clicked it sees nothing happen.
            if (cmd == win::SC_CLOSE)
                LogLine("WM_SYSCOMMAND : close refused, the close button is disabled");
            return def();
        }
        case win::WM_LBUTTONDBLCLK:
            h.MarkDoubleClick(0);
            return def();
        case win::WM_RBUTTONDBLCLK:
            h.MarkDoubleClick(1);
            return def();
        case win::WM_CLOSE:
            if (const int signo = win::LastCloseSignal())
                LogLine("WM_CLOSE : signal %d", signo);
            // The callback runs before Shutdown, while the scene objects still exist; an empty one
            // is skipped. The default handling is left out because Shutdown destroys the window
            // itself, after the scene and the device.
            if (const auto& closing = ExitDialogLinks().windowClosing)
                closing();
            Shutdown();
            return 0;
        default:
            (void)hwnd;
            return def();
    }
}

void CDirectX::ShutdownScene() {
    ShellHooks& h = Hooks();
    h.ShutdownSceneResources();
    // Characters first, then NPCs, then everything left: each goes away with its own handler.
    SendMessageToClass(ObjectClassId::kPlayerCharacter, ObjectMessageKind::kDumpOrDestroy, 0,
                       kDestroyExtra);
    SendMessageToClass(ObjectClassId::kNpc, ObjectMessageKind::kDumpOrDestroy, 0, kDestroyExtra);
    // Reaches whatever the two class-wide sends left. The scene managers close after these
    // handlers have run, and the glow targets go while the device is still there, since Shutdown
    // destroys it later.
    BroadcastObjectMessage(ObjectMessageKind::kDumpOrDestroy, 0, kDestroyExtra);
    h.ShutdownSceneManagers();
    ready = 0;
    h.ReleaseGlowTargets();
}

// The process log is copied over the shared log, and from here on lines go there directly.
void CDirectX::HandOverProcessLog() {
    ::HandOverProcessLog(CountClientProcesses());
}

// The order matters: the scene needs the device, and the log is handed over before the device goes
// so that later lines reach the shared log. The window goes last, and the posted quit message,
// with code 0, then ends the message loop.
void CDirectX::Shutdown() {
    ShutdownScene();
    HandOverProcessLog();
    DestroyDevice();
    LogLine("DestroyMenu");
    Hooks().DeleteIme();
    SetDrawLayerDevice(nullptr);
    if (window_)
        window_->Destroy();
    LogLine("DestroyWindow");
    win::PostQuitMessage(0);
}
