#pragma once
// The one application object: the main window, the Direct3D device and everything that lives
// and dies with it, the main loop and device-loss recovery. Everything else reads the screen
// size, the device, the frame time and the camera matrices through it.
#include <cstdint>
#include <memory>

#include "app/D3DEnumeration.h"
#include "app/DisplayModes.h"
#include "core/DeviceResourceSet.h"
#include "core/ResourcePoolRegistry.h"
#include "platform/gfx/Types.h"
#include "platform/gfx/d3dx/D3DXMath.h"
#include "platform/web/BrowserHost.h"
#include "platform/window/WindowMessages.h"

namespace platform::gfx {
class IDirect3D9;
class IDirect3DDevice9;
}  // namespace platform::gfx
namespace platform::window {
class Window;
}

// Error codes of the setup, with their texts in DisplayErrorMsg.
namespace AppError {
constexpr platform::gfx::HRESULT kNoDirect3D = static_cast<platform::gfx::HRESULT>(0x82000001u);
constexpr platform::gfx::HRESULT kNoCompatibleDevices =
    static_cast<platform::gfx::HRESULT>(0x82000003u);
constexpr platform::gfx::HRESULT kNoWindowedHal = static_cast<platform::gfx::HRESULT>(0x82000004u);
constexpr platform::gfx::HRESULT kNoHardwareDevice =
    static_cast<platform::gfx::HRESULT>(0x82000005u);
constexpr platform::gfx::HRESULT kHalNotCompatible =
    static_cast<platform::gfx::HRESULT>(0x82000006u);
constexpr platform::gfx::HRESULT kNoWindowedHalInWindow =
    static_cast<platform::gfx::HRESULT>(0x82000007u);
constexpr platform::gfx::HRESULT kNoDesktopHal = static_cast<platform::gfx::HRESULT>(0x82000008u);
constexpr platform::gfx::HRESULT kNoHalThisMode = static_cast<platform::gfx::HRESULT>(0x82000009u);
constexpr platform::gfx::HRESULT kNonZeroRefCount =
    static_cast<platform::gfx::HRESULT>(0x8200000Au);
constexpr platform::gfx::HRESULT kMediaNotFound = static_cast<platform::gfx::HRESULT>(0x8200000Bu);
constexpr platform::gfx::HRESULT kResizeFailed = static_cast<platform::gfx::HRESULT>(0x8200000Cu);
constexpr platform::gfx::HRESULT kFileNotFound = static_cast<platform::gfx::HRESULT>(0x80070002u);
}  // namespace AppError

// Kinds of DisplayErrorMsg.
constexpr int kErrorKindMustExit = 1;
constexpr int kErrorKindSwitchToRef = 2;

// Results of PickFullscreenMode.
constexpr int kFullscreenNone = 0;
constexpr int kFullscreenExact = 1;
constexpr int kFullscreenFallback = 2;

constexpr platform::gfx::D3DCOLOR kFrameClearColor = 0xFF202020;
constexpr uint16_t kOpcodeDeviceRestored = 143;
constexpr int kResetRetryWaitMs = 1000;
constexpr int kLossRetryWaitMs = 100;
constexpr int kArrowCursorResource = 108;

// One set of device settings (windowed or full screen).
struct D3DModeSettings {
    int adapter = -1;  // index into the enumeration; -1 none
    int device = -1;
    int combo = -1;
    platform::gfx::D3DDISPLAYMODE displayMode{};
    platform::gfx::D3DFORMAT depthFormat = platform::gfx::D3DFMT_UNKNOWN;
    platform::gfx::D3DMULTISAMPLE_TYPE multiSampleType = platform::gfx::D3DMULTISAMPLE_NONE;
    platform::gfx::DWORD multiSampleQuality = 0;
    int vertexProcessingType = VertexProcessingType::kSoftware;
};

struct D3DSettings {
    bool isWindowed = true;
    D3DModeSettings windowed, fullscreen;
    D3DModeSettings& Current() { return isWindowed ? windowed : fullscreen; }
    const D3DModeSettings& Current() const { return isWindowed ? windowed : fullscreen; }
};

// Behaviour flags of device creation for a vertex-processing type (all multithreaded).
platform::gfx::DWORD BehaviorFlagsFor(int vertexProcessingType);

class CDirectX {
public:
    CDirectX();
    virtual ~CDirectX();
    CDirectX(const CDirectX&) = delete;
    CDirectX& operator=(const CDirectX&) = delete;

    // Slots in the order of the original table.
    virtual platform::gfx::HRESULT ApplyWindowStyle();
    virtual platform::gfx::HRESULT CheckRenderTargetFormat(const platform::gfx::D3DCAPS9& caps,
                                                           platform::gfx::DWORD behavior,
                                                           platform::gfx::D3DFORMAT adapterFormat,
                                                           platform::gfx::D3DFORMAT backFormat);
    virtual platform::gfx::HRESULT OneTimeSceneInit() { return 0; }
    virtual platform::gfx::HRESULT InitDeviceObjects();
    virtual platform::gfx::HRESULT RestoreDeviceObjects();
    virtual platform::gfx::HRESULT Hook5() { return 0; }
    virtual platform::gfx::HRESULT Hook6() { return 0; }
    virtual platform::gfx::HRESULT InvalidateDeviceObjects();
    virtual platform::gfx::HRESULT ReleaseDeviceObjects();
    virtual platform::gfx::HRESULT Cleanup();
    virtual platform::gfx::HRESULT Create();
    virtual int Run();
    virtual platform::window::LRESULT MsgProc(platform::window::HWND hwnd, uint32_t msg,
                                              platform::window::WPARAM w,
                                              platform::window::LPARAM l);

    // The class's window procedure (IME first, then the game's own messages).
    platform::window::LRESULT MainWindowProc(platform::window::HWND hwnd, uint32_t msg,
                                             platform::window::WPARAM w,
                                             platform::window::LPARAM l);

    // Device setup.
    bool AcceptDeviceCombination(const platform::gfx::D3DCAPS9& caps, int vertexProcessingType,
                                 platform::gfx::D3DFORMAT adapterFormat,
                                 platform::gfx::D3DFORMAT backFormat);
    platform::gfx::HRESULT ChooseInitialSettings();
    int PickFullscreenMode(bool requireHal);
    bool PickWindowedMode(bool requireHal, bool requireRef);
    platform::gfx::HRESULT Initialize3DEnvironment();
    platform::gfx::HRESULT Reset3DEnvironment();
    void DestroyDevice();
    // Not called by the client: the screen mode changes through ChangeScreenMode.
    platform::gfx::HRESULT SwitchWindowedMode();
    platform::gfx::HRESULT ForceWindowedMode();
    void ReadShaderCaps();
    void BuildPresentParameters();
    void SetProjection();
    platform::gfx::HRESULT DisplayErrorMsg(platform::gfx::HRESULT code, int kind);

    // Display modes and screen changes.
    void SetRequestedResolution(int index);
    void UpdateAvailableResolutions();
    platform::gfx::HRESULT ChangeScreenMode(int index, bool windowed);

    // Main loop.
    void RunFrame();
    int RecoverLostDevice();
    platform::gfx::HRESULT PresentBesideBrowsers();
    void RenderWorldLayers();

    // Shutdown on WM_CLOSE.
    void ShutdownScene();
    void Shutdown();

    // Accessors read across the program.
    int ScreenWidth() const { return static_cast<int>(backBufferWidth_); }
    int ScreenHeight() const { return static_cast<int>(backBufferHeight_); }
    platform::gfx::IDirect3DDevice9* Device() const { return device_; }
    platform::gfx::IDirect3D9* Direct3D() const { return d3d_; }
    platform::window::Window* MainWindow() const { return window_; }
    float ElapsedTime() const { return elapsedTime_; }

    // State (public like the original's fields; the tests and the upper pieces read them).
    uint32_t driverVersionLow = 0, driverVersionHigh = 0;
    CD3DEnumeration enumeration;
    D3DSettings settings;
    platform::gfx::D3DDISPLAYMODE desktopMode{};
    bool active = false;
    bool deviceLost = false;
    bool deviceObjectsInited = false;
    bool deviceObjectsRestored = false;
    bool frameMoving = true;
    bool singleStep = false;
    platform::gfx::DWORD behaviorFlags = 0;
    platform::gfx::UINT availableTextureMemory = 0;
    int dxtSupported = 0;
    bool blendInterpolation = false;
    platform::gfx::D3DXMATRIX viewMatrix, projectionMatrix, textureProjectionMatrix;
    int ready = 0;
    platform::gfx::D3DSURFACE_DESC backBufferDesc{};
    platform::gfx::D3DCAPS9 caps{};
    platform::gfx::D3DXMATRIX viewportMatrix;
    float frameStartTick = 0, accumulatedTime = 0, appTime = 0;
    uint32_t windowStyle = 0;
    platform::window::RECT windowRect{}, clientRect{};
    const char* windowTitle = "GameClient";
    platform::gfx::D3DPRESENT_PARAMETERS presentParams{};
    float fps = 0;
    int width = 1024, height = 768;  // the mode chosen from the options
    bool clipCursor = false;
    bool startFullscreen = false;
    bool wideMode = false;
    bool vertexShader11 = false, pixelShader11 = false;
    bool anisotropicMin = false, anisotropicMag = false;
    platform::gfx::DWORD maxTextureBlendStages = 0;
    DisplayModeList displayModes;
    // The pool registry first: the pools register with it on construction.
    rozu::ResourcePoolRegistry poolRegistry;
    rozu::DeviceResourceSet videoPools;
    platform::web::BrowserHost browserHost;
    int inScene = 0;
    int windowPlaced = 1;
    uint32_t intervalStamp = 0;

private:
    void SendDeviceLostNotices();
    void SendDeviceRestoredNotices();
    void RecreateGlowIfWanted();
    void HandOverProcessLog();
    void PublishEngineContext();
    void DestroyDeviceKeepingDirect3D();

    platform::gfx::IDirect3D9* d3d_ = nullptr;
    platform::gfx::IDirect3DDevice9* device_ = nullptr;
    platform::window::Window* window_ = nullptr;
    platform::gfx::UINT backBufferWidth_ = 0, backBufferHeight_ = 0;
    float elapsedTime_ = 0;
    double fpsSince_ = 0;
    int fpsFrames_ = 0;
    bool timerStarted_ = false;
    bool desktopSwitchPending_ = false;  // full screen asked for before the window existed
    bool quit_ = false;
    int quitCode_ = 0;
};

// The application object of the process, null before one exists.
CDirectX* DirectX();

// The global render switch (initially 1): map loading, the exit countdown and the dispatcher
// turn it off and on; the loop renders only while it is non-zero.
int32_t& GlobalRenderSwitch();

// 1 when the display driver is older than 2003 (set by the start-up's driver check).
int32_t& OldDriverFlag();

// Where Create gets its system object: Direct3DCreate9 by default (tests hand in a headless
// one with the adapters they need; the factory's result is owned by the application object).
using Direct3DFactory = platform::gfx::IDirect3D9* (*)();
void SetDirect3DFactory(Direct3DFactory factory);  // null: Direct3DCreate9

// The step observer: the loop names every step it takes (tests read the order).
using FrameStepObserver = void (*)(const char* step);
void SetFrameStepObserver(FrameStepObserver observer);
FrameStepObserver GetFrameStepObserver();

// The device-loss notices go to these receivers: every object of the classes 14, 46 and 49,
// the first map manager and the first sky.
void SendDeviceLostToReceivers();
void SendDeviceRestoredToReceivers(platform::gfx::IDirect3DDevice9* device);
