// The client's entry point: the start-up sequence with the launcher's command line, then the
// main loop until the window closes.
//
// Settings for scripts and tests: CLIENT_VIDEO=null runs on the headless window and device;
// CLIENT_EXIT_AFTER_FRAMES=N closes the window after N frames; CLIENT_SCREENSHOT=file.png
// (or .bmp) saves the back buffer before that close.
#include <string>

#include "app/BackBufferShot.h"
#include "app/CDirectX.h"
#include "app/ClientHooks.h"
#include "app/ClientInputReplay.h"
#include "app/Startup.h"
#include "core/D3DXTextureFileLoader.h"
#include "framework/Log.h"
#include "platform/base/Environment.h"
#include "platform/window/Window.h"
#include "ui/UiSceneLinks.h"
#include "world/WorldInstall.h"
#include "model/ModelInstall.h"
#include "character/CharacterInstall.h"
#include "npc/NpcInstall.h"
#include "effect/EffectInstall.h"
#include "windows/WindowsInstall.h"

namespace {

long g_exitAfterFrames = 0;
long g_framesShown = 0;
std::string g_screenshot;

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

int main(int argc, char** argv) {
    // Pooled textures and images read their files through the render layer's file functions.
    static rozu::D3DXTextureFileLoader textureFiles;
    rozu::SetTextureFileLoader(&textureFiles);
    // Keys, the mouse, the IME view, the main font and the scene controller take part in every
    // frame; the interface framework gives the scene controller its window manager.
    InstallClientHooks();
    InstallUiSceneLinks();
    // The layers above the interface framework, lowest first.
    InstallWorld();
    InstallModel();
    InstallCharacter();
    InstallNpc();
    InstallEffect();
    InstallWindows();
    g_exitAfterFrames = platform::base::GetEnvironmentNumber("CLIENT_EXIT_AFTER_FRAMES", 0);
    g_screenshot = platform::base::GetEnvironmentSetting("CLIENT_SCREENSHOT");
    SetFrameStepObserver(&CountFrames);
    StartClientInputReplay();

    const int code = RunClient(argc, argv);
    LogLine("Main loop ended : %d", code);
    return code;
}
