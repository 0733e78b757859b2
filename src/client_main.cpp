// The client's entry point: the start-up sequence with the launcher's command line, then the
// main loop until the window closes.
//
// Settings for scripts and tests: CLIENT_VIDEO=null runs on the headless window and device;
// CLIENT_EXIT_AFTER_FRAMES=N closes the window after N frames (of the input script when one
// runs: frames its waits held do not count); CLIENT_SCREENSHOT=file.png
// (or .bmp) saves the back buffer before that close; CLIENT_SCREENSHOT_FRAMES="N=file,..." saves
// the back buffer at each frame N as the file (app/FrameShots.h), one picture per stage of a
// scripted road; CLIENT_SOAK_REPORT_FRAMES=N logs the resident memory and every pool's count
// every N frames (app/SoakReport.h), for a long session's test.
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
std::string g_screenshot;
FrameShots g_frameShots;

void SaveShot(const std::string& path) {
    const bool saved = DirectX() && SaveBackBuffer(DirectX()->Device(), path);
    LogLine("Screenshot %s : %d", path.c_str(), saved ? 1 : 0);
}

void CountFrames(const char* step) {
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
