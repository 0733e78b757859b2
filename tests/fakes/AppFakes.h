#pragma once
// Test doubles of the application shell's neighbours: shell hooks that write every call into
// one trace (shared with the loop's step observer and with recording objects), fakes of the
// world's map manager and sky, the model manager's draw queues, and a fixture that gives each
// test a headless window, a scripted headless device, a manual clock and clean globals.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "RecordingObject.h"
#include "app/CDirectX.h"
#include "app/ShellHooks.h"
#include "framework/DrawLayers.h"
#include "platform/base/Clock.h"
#include "platform/gfx/TestControl.h"
#include "platform/window/HeadlessWindow.h"

namespace fakes {

// One trace for the whole test: hook calls, loop steps, object messages.
std::vector<std::string>& AppTrace();

class FakeShellHooks : public ShellHooks {
public:
    void RefreshCursor() override { Note("cursor"); }
    void ResetPacketInterval() override {}
    bool HasGameConnection() override { return connected; }
    void ReceiveTick() override { Note("receive tick"); }
    void SceneTick() override { Note("scene tick"); }
    void DispatchKeyEvents() override { Note("key events"); }
    void CharParserScan() override { Note("parser scan"); }
    void FlushTextBatch() override { Note("text batch"); }
    void SendGamePacket(uint16_t opcode) override { Note("packet " + std::to_string(opcode)); }
    void ApplyViewDistance() override { Note("view distance"); }
    void RefreshTerrainAroundPlayer() override { Note("terrain refresh"); }
    bool CreateGlowTargets(int level) override {
        Note("glow targets " + std::to_string(level));
        return glowTargetsWork;
    }
    void ReleaseGlowTargets() override { Note("release glow targets"); }
    void BeginGlowFrame() override { Note("glow begin"); }
    void FinishGlowFrame() override { Note("glow finish"); }
    void CreateGlowEffect() override { Note("glow effect create"); }
    void GlowEffectLost() override { Note("glow effect lost"); }
    void GlowEffectReset() override { Note("glow effect reset"); }
    void ReleaseGlowEffect() override { Note("glow effect release"); }
    void ReleaseShadowTargets() override { Note("release shadow targets"); }
    void LabelFontInit(platform::gfx::IDirect3DDevice9*) override { Note("label font init"); }
    void LabelFontRelease() override { Note("label font release"); }
    void DeleteLabelFont() override { Note("label font delete"); }
    void CreateVideoPools(platform::gfx::IDirect3DDevice9*) override { Note("pools create"); }
    void RestoreDeviceResources() override { Note("resources restore"); }
    void DisableDeviceResources() override { Note("resources disable"); }
    void DestroyPooledResources() override { Note("resources destroy"); }
    void ShutdownPools() override { Note("pools shutdown"); }
    void RestoreMainFont() override { Note("main font restore"); }
    void InvalidateMainFont() override { Note("main font invalidate"); }
    void DeleteMainFont() override { Note("main font delete"); }
    void ModelSetDevice(platform::gfx::IDirect3DDevice9* d) override {
        Note(d ? "model device" : "model device null");
    }
    void ModelRestore() override { Note("model restore"); }
    void ModelInvalidate() override { Note("model invalidate"); }
    void DeleteModelManager() override { Note("model delete"); }
    void DeleteAddOnManager() override { Note("add-on delete"); }
    void DeleteIme() override { Note("ime delete"); }
    std::vector<platform::gfx::RECT> BrowserWindowRects() override { return browserRects; }
    void UpdateBrowserPositions() override { Note("browsers moved"); }
    void ShutdownSceneResources() override { Note("scene resources"); }
    void ShutdownSceneManagers() override { Note("scene managers"); }

    bool connected = true;
    bool glowTargetsWork = true;
    std::vector<platform::gfx::RECT> browserRects;  // native windows over the frame

private:
    static void Note(const std::string& s) { AppTrace().push_back(s); }
};

// An object that writes "<name> <kind>[ <param>]" into the trace for every message but the
// update (8), which it writes as "<name> update".
class TracingObject : public OBJECT {
public:
    TracingObject(std::string name, int32_t cls, int32_t layer);
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    std::string name;
    int drawStateAnswer = 0;  // the answer to 1039
    bool traceUpdates = true;
    bool traceExtra = false;  // also " x<extra>" for a non-zero extra
};

// The model manager's two queues: the draw handlers of characters add to them.
class FakeModelQueues : public ModelQueueLink {
public:
    int QueuedCount(int pass) override { return queued[pass]; }
    void RenderQueue(int pass) override;
    void ClearQueue(int pass) override { queued[pass] = 0; }
    int queued[2] = {0, 0};
};

// A headless adapter set: the default adapter unless a test changes it before Create.
platform::gfx::NullConfig& NextNullConfig();

// Fresh process state around each test, a headless 1920x1080 display, a manual clock and the
// recording hooks; NewApp() makes the application object (Create is up to the test).
class AppFixture : public ::testing::Test {
protected:
    AppFixture();
    ~AppFixture() override;
    CDirectX& NewApp();
    // Runs the loop until the given number of frames were presented (then the quit message).
    int RunFrames(int frames);
    platform::window::HeadlessWindow& Window() { return *window_; }
    std::vector<std::string> DeviceLines() const;

    LogCapture log;
    platform::base::ManualClock clock{1000};
    platform::base::ScopedClock scopedClock{clock};
    FakeShellHooks hooks;
    std::unique_ptr<CDirectX> app;

private:
    platform::window::HeadlessWindow* window_ = nullptr;
};

}  // namespace fakes
