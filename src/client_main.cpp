// The client's entry point: the start-up sequence with the launcher's command line, then the
// main loop until the window closes.
//
// Settings for scripts and tests: CLIENT_VIDEO=null runs on the headless window and device;
// CLIENT_EXIT_AFTER_FRAMES=N closes the window after N frames (of the input script when one
// runs: frames its waits held do not count); CLIENT_SCREENSHOT=file.png
// (or .bmp) saves the back buffer before that close; CLIENT_SCREENSHOT_FRAMES="N=file,..." saves
// the back buffer at each frame N as the file (app/FrameShots.h), one picture per stage of a
// scripted road; CLIENT_SOAK_REPORT_FRAMES=N logs the resident memory and every pool's count
// every N frames (app/SoakReport.h), for a long session's test; CLIENT_DRAW_ONLY_SHOTS=1 draws
// into the window only the frames whose pictures are saved (the rest still run every step but
// the back buffer's draws), for scripted runs on a machine that rasterises in software.
#include <cstdint>
#include <cstring>
#include <string>

#include "ClientInstall.h"
#include "app/BackBufferShot.h"
#include "app/CDirectX.h"
#include "app/FrameShots.h"
#include "app/ClientInputReplay.h"
#include "app/SoakReport.h"
#include "app/Startup.h"
#include "framework/Log.h"
#include "platform/base/Clock.h"
#include "platform/base/Environment.h"
#include "platform/base/Process.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/GlStateCache.h"
#include "platform/window/CloseSignals.h"
#include "platform/window/SystemMessageBox.h"
#include "platform/window/Window.h"

namespace {

long g_exitAfterFrames = 0;
long g_soakReportFrames = 0;
long g_framesShown = 0;
long g_lastFrameDone = 0;
bool g_drawOnlyShots = false;
uint32_t g_frameClockAt = 0;

// A frame drawn into the window takes a few milliseconds even on a quick machine; one that draws
// nothing into it takes a fraction of one. Scripts were written against frames of the first
// kind, and the outside world (the server's delays, a wait's limit of frames) keeps its own
// time: an undrawn frame lasts at least as long as a quick drawn one, resting (not spinning)
// for the rest.
constexpr uint32_t kUndrawnFrameMs = 3;
std::string g_screenshot;
FrameShots g_frameShots;

void SaveShot(const std::string& path) {
    const bool saved = DirectX() && SaveBackBuffer(DirectX()->Device(), path);
    LogLine("Screenshot %s : %d", path.c_str(), saved ? 1 : 0);
}

// The frame number the next present will count, as CountFrames reckons it: the replay's held
// frames only change after that count, at the present itself.
long NextFrame() {
    return g_framesShown + 1 - ClientInputReplayHeldFrames();
}

bool FrameKeepsPicture(long frame) {
    if (frame <= g_lastFrameDone)
        return false;
    if (!g_frameShots.Due(frame).empty())
        return true;
    return frame == g_exitAfterFrames && !g_screenshot.empty();
}

void CountFrames(const char* step) {
    if (g_drawOnlyShots && std::strcmp(step, "clock") == 0) {
        const uint32_t now = platform::base::timeGetTime();
        const uint32_t took = now - g_frameClockAt;
        if (!platform::gfx::WindowFrameDrawing() && took < kUndrawnFrameMs) {
            platform::base::Sleep(kUndrawnFrameMs - took);
            g_frameClockAt = platform::base::timeGetTime();
        } else {
            g_frameClockAt = now;
        }
        platform::gfx::SetWindowFrameDrawing(FrameKeepsPicture(NextFrame()));
        return;
    }
    // The start-up figure ends once the first frame has been handed to the window: taken before
    // the present, it would leave out the present's own work (the copy to the window).
    if (std::strcmp(step, "presented") == 0) {
        static bool first = true;
        if (first) {
            first = false;
            LogLine("Start-up : %lld ms from the process start to the first frame",
                    static_cast<long long>(platform::base::MillisecondsSinceProcessStart()));
            LogLine("%s", StartupPhaseLine(StartupMilliseconds()).c_str());
        }
        return;
    }
    if (std::strcmp(step, "present") != 0)
        return;
    ++g_framesShown;
    // Shots and the exit count the script's frames: while a scripted wait holds, its frame is
    // presented again and nothing is due twice.
    const long frame = g_framesShown - ClientInputReplayHeldFrames();
    if (frame <= g_lastFrameDone)
        return;
    g_lastFrameDone = frame;
    for (const std::string& path : g_frameShots.Due(frame))
        SaveShot(path);
    if (g_soakReportFrames > 0 && frame % g_soakReportFrames == 0)
        for (const std::string& line : SoakReportLines(frame))
            LogLine("%s", line.c_str());
    if (g_exitAfterFrames <= 0 || frame != g_exitAfterFrames)
        return;
    if (!g_screenshot.empty())
        SaveShot(g_screenshot);
    LogLine("Frames shown : %ld", frame);
    if (g_framesShown != frame)
        LogLine("CLIENT_INPUT: %ld more frames shown while its waits held", g_framesShown - frame);
    platform::window::PostMessage(platform::window::kMainWindowHandle, platform::window::WM_CLOSE,
                                  0, 0);
}

}  // namespace

int main(int argc, char** argv) {
    // First, while this is the process's only thread (see PrepareDeviceLock).
    platform::gfx::PrepareDeviceLock();
    // Ctrl-C, SIGTERM and SIGHUP close the window as the game closes it (saving, logging out).
    platform::window::CloseMainWindowOnSignals();
    // The GL driver's programs for the last start's first frame are built while this one loads.
    platform::gfx::SetGlStateCacheFile("glstates.bin");
    // The composition root: each layer wires its owners into the hooks and links of the layers
    // below it, lowest first.
    InstallClientLayers();
    // A person may be at this program's display: its message boxes may be dialogs (where the
    // environment says someone can answer them).
    platform::window::AllowMessageBoxDialogs(true);
    g_exitAfterFrames = platform::base::GetEnvironmentNumber("CLIENT_EXIT_AFTER_FRAMES", 0);
    g_soakReportFrames = platform::base::GetEnvironmentNumber("CLIENT_SOAK_REPORT_FRAMES", 0);
    g_screenshot = platform::base::GetEnvironmentSetting("CLIENT_SCREENSHOT");
    g_drawOnlyShots = platform::base::GetEnvironmentNumber("CLIENT_DRAW_ONLY_SHOTS", 0) != 0;
    std::string skipped;
    g_frameShots.Parse(platform::base::GetEnvironmentSetting("CLIENT_SCREENSHOT_FRAMES"), &skipped);
    if (!skipped.empty())
        LogLine("CLIENT_SCREENSHOT_FRAMES: skipped entries:\n%s", skipped.c_str());
    SetFrameStepObserver(&CountFrames);
    StartClientInputReplay();

    const int code = RunClient(argc, argv);
    LogLine("Main loop ended : %d", code);
    return code;
}
