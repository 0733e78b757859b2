#pragma once
// The application shell's part of the composition root: the hooks through which the application
// object, the start-up sequence and the server connections reach the owners that live in the
// shell itself (scene controller, game connection, cursor, fonts, glow, sound, IME, key-handler
// registry). Layers above the shell add their owners through their own install functions and the
// links they fill; what no owner exists for yet stays at its default and is named as a seam in
// the composition-root test.
#include <functional>
#include <vector>

#include "app/InputHooks.h"
#include "app/Startup.h"
#include "net/NetHooks.h"

class CTextureFont;
class OBJECT;
namespace platform::web {
class BrowserListener;
}

class ClientShellHooks : public InputShellHooks {
public:
    // Frame steps.
    void RefreshCursor() override;
    void ResetPacketInterval() override;
    bool HasGameConnection() override;
    void ReceiveTick() override;
    void SceneTick() override;
    void CharParserScan() override;
    void ReleaseTextScratch() override;
    void SendGamePacket(uint16_t opcode) override;
    bool MapFogColor(platform::gfx::D3DCOLOR* color) override;  // through MapShellLinks
    void RefreshTerrainAroundPlayer() override;                  // through MapShellLinks
    void ApplyViewDistance() override;                           // through MapShellLinks
    bool OptionsWindowRefreshResolutions() override;             // through InterfaceShell
    void MessengerSocketNotify(uintptr_t w, intptr_t l) override;  // through InterfaceShell

    // The glow post-process and the characters' shadow targets.
    bool CreateGlowTargets(int level) override;
    void ReleaseGlowTargets() override;
    void BeginGlowFrame() override;
    void FinishGlowFrame() override;
    void CreateGlowEffect() override;
    void GlowEffectLost() override;
    void GlowEffectReset() override;
    void ReleaseGlowEffect() override;
    void ReleaseShadowTargets() override;

    // The label font (face "Arial", height 12, flags 1).
    void LabelFontInit(platform::gfx::IDirect3DDevice9* device) override;
    void LabelFontRelease() override;
    void DeleteLabelFont() override;
    void DeleteMainFont() override;

    // Window messages.
    void DeleteIme() override;
    bool MouseWheel(int delta) override;
    void SetArrowCursor() override;
    // The browser windows, through BrowserShell().
    std::vector<platform::gfx::RECT> BrowserWindowRects() override;
    bool WebWindowAttached() override;
    void UpdateBrowserPositions() override;

    void ShutdownSceneResources() override;
    void ShutdownSceneManagers() override;

    // The skinned-model manager, through its link.
    void ModelSetDevice(platform::gfx::IDirect3DDevice9* device) override;
    void ModelRestore() override;
    void ModelInvalidate() override;
    void DeleteModelManager() override;
    void DeleteAddOnManager() override;
};

class ClientStartupHooks : public StartupHooks {
public:
    void CreateImeView() override;
    void SceneInit() override;
    void SetSceneState(int state) override;
    void SceneProcess() override;
    bool LoginWindowExists() override;
    void ShowLoginNotice(int kind, int value) override;
    void CreateFullScreenQuad(const char* name, const uint8_t* vertices, int count, int stride,
                              uint32_t fvf) override;
    void CreateModelManager() override;
};

class ClientNetHooks : public NetHooks {
public:
    // The exit dialog and the interface manager, through ExitDialogLinks.
    bool QuitRequested() override;
    void OpenInterExit(int reason) override;
    bool ExitDialogPending() override;
    void SetExitDialogPending(bool pending) override;
    bool InterfaceManagerExists() override;
    int LoginMode() override;
    void RememberedServer(uint32_t& group, uint32_t& server, std::string& text) override;
    int FramesPerSecond() override;
    bool DeviceLost() override;
    void RestartAppTimer() override;
    void RunGameStartStep() override;  // through ExitDialogLinks
    void ClearItemActionBusy() override;
    void DeleteMusicPlayerWindow() override;
    // The quest-movie player outlives the return to character select.
    OBJECT* RetainedObject() override;
    void ClearCurrentTerrain() override;
    void ResetSceneValues() override;  // through MapShellLinks
    void ReleaseGlowTargets() override;
    OBJECT* CursorObject() override;
    OBJECT* WindowManagerObject() override;
    void ClearCursorFields() override;
    void DisableDeviceResources() override;
    void ClearKeyHandlers() override;
    void ReplaceWindowManager() override;
    void ClearInterfaceManagerPointer() override;
    void EndImeInput() override;
    void SetSceneState(int state, int param) override;
    bool MusicEnabled() override;
    void PlayMusic(const char* path, int loops) override;
    void DeleteModelAddOnManager() override;
    void ClearModelCaches() override;  // through the model link
    // The effect manager's hold of the effect registry, through EffectShellLinks.
    void ClearSharedVertexBuffers() override;
    // The weather controller, through WeatherLinks.
    void EnsureWeatherController() override;
    void SetWeather(int snow) override;
    // The NPC's check flag and time, through NpcShellLinks.
    void MarkNpcChecked(OBJECT* npc, uint32_t tick) override;

private:
    OBJECT* oldWindowManager_ = nullptr;  // taken out of the object table, deleted on replace
};

// What the shell's shutdown needs of the interface framework: its device objects (the sprite
// the windows draw with) go before the device does.
struct InterfaceShellLink {
    std::function<void()> releaseDeviceObjects;
    // The options window re-marks its resolution list; false without one.
    std::function<bool()> refreshResolutions;
    // The messenger's socket notice (WM_USER+1: the socket and the select reply).
    std::function<void(uintptr_t socket, intptr_t lParam)> messengerNotify;
    // A mouse-wheel turn (its signed delta) that a window takes, in this order: the web
    // window's try-on preview while a page is open, then the quest window's open page. True
    // when taken; otherwise the turn goes to the camera.
    std::function<bool(int delta)> webWheel;
    std::function<bool(int delta)> questWheel;
};
InterfaceShellLink& InterfaceShell();

// What the present needs of the interface's browser windows: the rectangles a native browser
// window covers (the frame is presented around them) and their pending moves; and who hears
// the navigations of the application object's browser host (installed when it is made).
struct BrowserShellLink {
    std::function<std::vector<platform::gfx::RECT>()> coveredRects;
    std::function<void()> applyPendingMoves;
    // The in-game web window shows a page: its browser follows the main window.
    std::function<bool()> webWindowAttached;
    platform::web::BrowserListener* navigations = nullptr;
};
BrowserShellLink& BrowserShell();

// The label font, null before the device objects are made and after they are released.
CTextureFont* LabelFont();

// Installs the hooks above (one instance each, kept by the process); InstallApp calls it.
void InstallClientHooks();
// The installed hook objects, for the composition-root test.
ClientShellHooks& ClientShell();
ClientStartupHooks& ClientStartup();
ClientNetHooks& ClientNet();
