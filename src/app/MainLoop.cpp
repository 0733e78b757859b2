// The main loop: window messages first, and one frame whenever none is waiting.
#include <algorithm>
#include <cstring>
#include <vector>

#include "app/AppTimer.h"
#include "app/CDirectX.h"
#include "app/Cursor.h"
#include "app/SceneLoading.h"
#include "app/ScrFader.h"
#include "app/ShellHooks.h"
#include "core/EngineContext.h"
#include "framework/DrawLayers.h"
#include "framework/FrameClock.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/MessageDispatcher.h"
#include "framework/MessageUnitList.h"
#include "framework/ObjectMessage.h"
#include "framework/OptionsRecord.h"
#include "platform/base/Clock.h"
#include "platform/gfx/Device.h"
#include "platform/window/Window.h"

namespace gfx = platform::gfx;
namespace win = platform::window;

namespace {

FrameStepObserver g_observer = nullptr;

void Step(const char* name) {
    if (g_observer)
        g_observer(name);
}

constexpr uint32_t kPacketIntervalMs = 100;
constexpr int kGlowDivisor = 30;

bool Overlaps(const gfx::RECT& a, const gfx::RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The parts of r outside cut: left of it, above it, right of it, below it.
void Subtract(const gfx::RECT& r, const gfx::RECT& cut, std::vector<gfx::RECT>& out) {
    gfx::RECT rest = r;
    if (cut.left > rest.left) {
        out.push_back({rest.left, rest.top, cut.left, rest.bottom});
        rest.left = cut.left;
    }
    if (cut.top > rest.top) {
        out.push_back({rest.left, rest.top, rest.right, cut.top});
        rest.top = cut.top;
    }
    if (cut.right < rest.right) {
        out.push_back({cut.right, rest.top, rest.right, rest.bottom});
        rest.right = cut.right;
    }
    if (cut.bottom < rest.bottom)
        out.push_back({rest.left, cut.bottom, rest.right, rest.bottom});
}

void MergeNeighbours(std::vector<gfx::RECT>& list) {
    bool merged = true;
    while (merged) {
        merged = false;
        for (size_t i = 0; i < list.size() && !merged; ++i) {
            for (size_t j = i + 1; j < list.size() && !merged; ++j) {
                gfx::RECT& a = list[i];
                const gfx::RECT& b = list[j];
                const bool sideBySide = a.top == b.top && a.bottom == b.bottom &&
                                        (a.right == b.left || b.right == a.left);
                const bool stacked = a.left == b.left && a.right == b.right &&
                                     (a.bottom == b.top || b.bottom == a.top);
                if (sideBySide || stacked) {
                    a = {std::min(a.left, b.left), std::min(a.top, b.top),
                         std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
                    list.erase(list.begin() + long(j));
                    merged = true;
                }
            }
        }
    }
}

}  // namespace

void SetFrameStepObserver(FrameStepObserver observer) {
    g_observer = observer;
}
FrameStepObserver GetFrameStepObserver() {
    return g_observer;
}

namespace {

// Input is handled in the order it came. A Tab or Enter (moving the typing to another field,
// sending a line) and a mouse press (which the key dispatch of the next frame hands out: a click
// in a text field gives it the focus) take effect over queued messages and frames; the input
// behind them waits until those effects have been handled, so that a letter typed right after
// a Tab lands in the new field. The wait is bounded, so input is never held for long.
constexpr int kInputHoldFrames = 8;

bool StartsInputEffects(const win::MSG& msg) {
    switch (msg.message) {
        case win::WM_CHAR:
            return msg.wParam == 9 || msg.wParam == 13;
        case win::WM_LBUTTONDOWN:
        case win::WM_LBUTTONDBLCLK:
        case win::WM_RBUTTONDOWN:
        case win::WM_MBUTTONDOWN:
            return true;
        default:
            return false;
    }
}

bool IsMousePress(uint32_t message) {
    return message == win::WM_LBUTTONDOWN || message == win::WM_LBUTTONDBLCLK ||
           message == win::WM_RBUTTONDOWN || message == win::WM_MBUTTONDOWN;
}

}  // namespace

int CDirectX::Run() {
    if (!device_)
        return 0;
    win::MSG msg;
    win::PeekMessage(&msg, 0, 0, 0, win::PM_NOREMOVE);
    frameStartTick = float(platform::base::GetTickCount());
    bool frameBeforeInput = false;  // a mouse press waits for the frame that dispatches it
    int heldFrames = 0;
    for (;;) {
        Step("telegrams");
        MessageDispatcher::GetInstance().DispatchDelayedMessages();
        Hooks().SaveMousePosition();
        if (PendingInputEffects() == 0)
            heldFrames = 0;
        const bool hold = frameBeforeInput ||
                          (PendingInputEffects() > 0 && heldFrames < kInputHoldFrames);
        bool got;
        if (hold) {
            got = false;
        } else if (active) {
            got = win::PeekMessage(&msg, 0, 0, 0, win::PM_REMOVE);
        } else {
            got = true;
            win::GetMessage(&msg, 0, 0, 0);
        }
        if (got) {
            if (msg.message == win::WM_QUIT)
                break;
            Step("pump");
            win::TranslateMessage(&msg);
            if (StartsInputEffects(msg)) {
                InputEffectScope cause;
                win::DispatchMessage(&msg);
            } else {
                win::DispatchMessage(&msg);
            }
            frameBeforeInput = IsMousePress(msg.message);
            continue;
        }
        if (hold && !frameBeforeInput)
            ++heldFrames;
        frameBeforeInput = false;
        if (!device_) {
            msg.wParam = 0;
            break;
        }
        RunFrame();
    }
    Hooks().ReleaseTextScratch();
    return int(msg.wParam);
}

void CDirectX::RunFrame() {
    ShellHooks& h = Hooks();
    Step("clock");
    FrameClockTick();
    browserHost.Pump();  // the page engine's main context, once a frame on this thread
    MessageUnitList::GetInstance().ProcessAll();
    Step("cursor");
    h.RefreshCursor();
    // A loading screen whose worker ended on its own is finished here, on this thread, before the
    // device check and the draw test below see its results.
    ServiceLoadingScreen();
    frameStartTick = float(platform::base::GetTickCount());

    if (deviceLost) {
        Step("loss-check");
        const gfx::HRESULT level = device_->TestCooperativeLevel();
        if (level == gfx::D3DERR_DEVICELOST)
            return;
        if (level == gfx::D3DERR_DEVICENOTRESET) {
            if (settings.isWindowed && settings.windowed.adapter >= 0) {
                d3d_->GetAdapterDisplayMode(
                    enumeration.adapters[size_t(settings.windowed.adapter)].ordinal, &desktopMode);
                presentParams.BackBufferFormat = desktopMode.Format;
            }
            if (RecoverLostDevice() == 0)
                return;
            if (LocalPlayer())
                h.SendGamePacket(kOpcodeDeviceRestored);
            platform::base::Sleep(kLossRetryWaitMs);
            return;
        }
        if (gfx::Failed(level)) {
            platform::base::Sleep(kLossRetryWaitMs);
            return;
        }
        deviceLost = false;
    }

    const uint32_t now = platform::base::timeGetTime();
    if (intervalStamp + kPacketIntervalMs < now) {
        intervalStamp = now;
        h.ResetPacketInterval();
    }
    if (h.HasGameConnection()) {
        Step("receive");
        h.ReceiveTick();
    }
    frameStartTick = float(platform::base::GetTickCount());
    Step("scene");
    h.SceneTick();
    Step("input");
    h.DispatchKeyEvents();
    Step("update");
    RunUpdatePass();
    h.CharParserScan();
    if (windowPlaced == 0) {
        ResizeWindowToMode(window_, Options().bWindowed != 0, width, height);
        if (window_)
            window_->SetForeground();
        windowPlaced = 1;
    }
    if (!device_)
        return;
    if (!GlobalRenderSwitch() || !active || !ready)
        return;

    gfx::D3DCOLOR clear = kFrameClearColor;
    gfx::D3DCOLOR fog = 0;
    if (h.MapFogColor(&fog))
        clear = fog;
    Step("clear");
    device_->Clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER, clear, 1.0f, 0);
    Step("begin-scene");
    if (gfx::Succeeded(device_->BeginScene())) {
        inScene = 1;
        rozu::Engine().inScene = true;
        if (SceneTintMode() != 0) {
            device_->EndScene();
            h.BeginGlowFrame();
        }
        if (GlobalRenderSwitch() && active && ready)
            RenderWorldLayers();
        elapsedTime_ = float(ApplicationTimer().Elapsed());
        const double t = ApplicationTimer().Seconds();
        appTime = float(t);
        rozu::SetEngineTime(appTime);
        accumulatedTime += elapsedTime_;
        if (!deviceLost) {
            if (LocalPlayerLink* p = LocalPlayer(); p && p->PlayerObject())
                SendObjectMessage(p->PlayerObject(), ObjectMessageKind::kPositionQuery, 0, 0);
        }
    }
    if (SceneTintMode() != 0) {
        Step("glow");
        h.FinishGlowFrame();
    }
    // The letterbox bars of a screen fader cover the world and the glow, under the text.
    DrawScreenFaders();
    Step("text");
    h.FlushTextBatch();
    // Pages lie over everything the game drew, as the browser's own window did.
    browserHost.DrawPages(device_);
    Step("end-scene");
    device_->EndScene();
    inScene = 0;
    rozu::Engine().inScene = false;
    Step("present");
    const gfx::HRESULT hr = PresentBesideBrowsers();
    Step("presented");
    if (hr == gfx::D3DERR_DEVICELOST || hr == gfx::D3DERR_DRIVERINTERNALERROR ||
        hr == gfx::D3DERR_INVALIDCALL) {
        LogLine("Device Lost : Present() returned %d", hr);
        deviceLost = true;
        platform::base::Sleep(kLossRetryWaitMs);
    }
}

void CDirectX::RenderWorldLayers() {
    if (ready) {
        Step("draw");
        DrawObjectLayers();
    }
    // The cursor's nearest offer (the frame's pick distance) starts afresh for the next frame's
    // world objects.
    NearestPickDistance() = kNoPickDistance;
    ++fpsFrames_;
    const double t = ApplicationTimer().Seconds();
    if (t < fpsSince_)  // the timer was reset (a loading screen)
        fpsSince_ = t;
    if (t - fpsSince_ > 1.0) {
        fps = float(fpsFrames_ / (t - fpsSince_));
        fpsSince_ = t;
        fpsFrames_ = 0;
    }
}

void CDirectX::RecreateGlowIfWanted() {
    if (Options().nGlow != 0 && LocalPlayer()) {
        if (Hooks().CreateGlowTargets(Options().nGlow / kGlowDivisor))
            SetSceneTintMode(1);
    }
}

int CDirectX::RecoverLostDevice() {
    LogLine("Device Lost");
    ShellHooks& h = Hooks();
    h.ReleaseGlowTargets();
    h.ReleaseShadowTargets();
    SendDeviceLostToReceivers();
    if (gfx::Failed(Reset3DEnvironment()))
        return 0;
    RecreateGlowIfWanted();
    SendDeviceRestoredToReceivers(device_);
    h.ApplyViewDistance();
    if (LocalPlayer())
        h.RefreshTerrainAroundPlayer();
    return 1;
}

gfx::HRESULT CDirectX::PresentBesideBrowsers() {
    ShellHooks& h = Hooks();
    const std::vector<gfx::RECT> browsers = h.BrowserWindowRects();
    if (browsers.empty())
        return device_->Present(nullptr, nullptr, nullptr, nullptr);
    std::vector<gfx::RECT> list;
    if (window_) {
        const win::RECT c = window_->ClientRect();
        list.push_back({c.left, c.top, c.right, c.bottom});
    } else {
        list.push_back({0, 0, width, height});
    }
    for (const gfx::RECT& b : browsers) {
        std::vector<gfx::RECT> next;
        for (const gfx::RECT& r : list) {
            if (!Overlaps(r, b)) {
                next.push_back(r);
                continue;
            }
            Subtract(r, b, next);  // a fully covered rectangle leaves nothing
        }
        list.swap(next);
    }
    MergeNeighbours(list);
    h.UpdateBrowserPositions();
    gfx::HRESULT hr = gfx::D3D_OK;
    for (const gfx::RECT& r : list) {
        hr = device_->Present(&r, &r, nullptr, nullptr);
        if (hr == gfx::D3DERR_DEVICELOST || hr == gfx::D3DERR_DRIVERINTERNALERROR)
            break;
    }
    return hr;
}
