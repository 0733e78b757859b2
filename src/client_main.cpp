// The client's entry point: the start-up sequence with the launcher's command line, then the
// main loop until the window closes.
//
// Settings for scripts and tests: CLIENT_VIDEO=null runs on the headless window and device;
// CLIENT_EXIT_AFTER_FRAMES=N closes the window after N frames; CLIENT_SCREENSHOT=file.png
// (or .bmp) saves the back buffer before that close.
#include <string>

#include "ClientInstall.h"
#include "app/BackBufferShot.h"
#include "app/CDirectX.h"
#include "app/ClientInputReplay.h"
#include "app/Startup.h"
#include "framework/Log.h"
#include "platform/base/Environment.h"
#include "platform/base/Process.h"
#include "platform/window/Window.h"

namespace {

long g_exitAfterFrames = 0;
long g_framesShown = 0;
std::string g_screenshot;

void CountFrames(const char* step) {
    if (std::string(step) != "present")
        return;
    static bool first = true;
    if (first) {
        first = false;
        LogLine("Start-up : %lld ms from the process start to the first frame",
                static_cast<long long>(platform::base::MillisecondsSinceProcessStart()));
    }
    if (g_exitAfterFrames <= 0)
        return;
    if (++g_framesShown != g_exitAfterFrames)
        return;
    if (!g_screenshot.empty() && DirectX()) {
        const bool saved = SaveBackBuffer(DirectX()->Device(), g_screenshot);
        LogLine("Screenshot %s : %d", g_screenshot.c_str(), saved ? 1 : 0);
    }
    LogLine("Frames shown : %ld", g_framesShown);
    platform::window::PostMessage(platform::window::kMainWindowHandle, platform::window::WM_CLOSE,
                                  0, 0);
}

}  // namespace

int main(int argc, char** argv) {
    // The composition root: each layer wires its owners into the hooks and links of the layers
    // below it, lowest first.
    InstallClientLayers();
    g_exitAfterFrames = platform::base::GetEnvironmentNumber("CLIENT_EXIT_AFTER_FRAMES", 0);
    g_screenshot = platform::base::GetEnvironmentSetting("CLIENT_SCREENSHOT");
    SetFrameStepObserver(&CountFrames);
    StartClientInputReplay();

    const int code = RunClient(argc, argv);
    LogLine("Main loop ended : %d", code);
    return code;
}
