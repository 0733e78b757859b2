// The client's entry point: the process log, the options, the application object with its
// window and device, then the main loop until the window closes. The rest of the start-up
// joins here as the pieces it calls land.
//
// Settings for scripts and tests: CLIENT_VIDEO=null runs on the headless window and device;
// CLIENT_EXIT_AFTER_FRAMES=N closes the window after N frames; CLIENT_SCREENSHOT=file.png
// (or .bmp) saves the back buffer before that close.
#include <string>

#include "app/BackBufferShot.h"
#include "app/CDirectX.h"
#include "framework/Log.h"
#include "framework/OptionsRecord.h"
#include "platform/base/Environment.h"
#include "platform/base/Process.h"
#include "platform/window/Window.h"

namespace {

long g_exitAfterFrames = 0;
long g_framesShown = 0;
std::string g_screenshot;

// Every process gets a log of its own, emptied at start; id 0 falls back to the shared name.
void OpenProcessLog() {
    const uint32_t pid = platform::base::GetCurrentProcessId();
    if (pid == 0) {
        safe_sprintf(LogFileNameBuffer(), kLogFileNameSize, "log2.txt");
    } else {
        safe_sprintf(LogFileNameBuffer(), kLogFileNameSize, "log_%d.txt", static_cast<int>(pid));
    }
    TruncateLogFile();
    const int running = platform::base::CountProcessesByName(platform::base::GetExecutableName());
    LogLine("**********Client App just started. Process # : %d   **********", running);
}

void CountFrames(const char* step) {
    if (g_exitAfterFrames <= 0 || std::string(step) != "present")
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

int main(int, char**) {
    OpenProcessLog();
    LoadOptions([](int, int) {});
    g_exitAfterFrames = platform::base::GetEnvironmentNumber("CLIENT_EXIT_AFTER_FRAMES", 0);
    g_screenshot = platform::base::GetEnvironmentSetting("CLIENT_SCREENSHOT");
    SetFrameStepObserver(&CountFrames);

    static CDirectX app;
    const int hr = app.Create();
    if (hr < 0) {
        LogLine(" Create Failed : %d ", hr);
        platform::window::PostMessage(platform::window::kMainWindowHandle,
                                      platform::window::WM_CLOSE, 0, 0);
        return 0;
    }
    LogLine("Create device");
    const int code = app.Run();
    LogLine("Main loop ended : %d", code);
    return code;
}
