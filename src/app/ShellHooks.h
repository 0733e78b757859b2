#pragma once
// What the application object needs of the pieces built above it or beside it: the scene
// controller, input, cursor, fonts, glow, game connection, world, model manager, interface,
// messenger and browser host. Each of them fills in its part when it comes up; until then the
// defaults do nothing, so the frame order and the device life cycle are fixed here alone.
#include <cstdint>
#include <vector>

#include "platform/gfx/Types.h"

namespace platform::gfx {
class IDirect3DDevice9;
}

class ShellHooks {
public:
    virtual ~ShellHooks() = default;

    // Frame steps, called by CDirectX::Run in its fixed order.
    virtual void SaveMousePosition() {}    // current mouse position becomes the previous one
    virtual void RefreshCursor() {}        // cursor mode step
    virtual void ResetPacketInterval() {}  // the dispatcher's per-100-ms counter
    virtual bool HasGameConnection() { return false; }
    virtual void ReceiveTick() {}                        // drains the game connection
    virtual void SceneTick() {}                          // the scene controller's Process
    virtual void DispatchKeyEvents() {}                  // the key-handler registry
    // owner: character packet parser
    virtual void CharParserScan() {}                     // the character parser's one-second scan
    virtual void FlushTextBatch() {}                     // the main font's text batch
    virtual void ReleaseTextScratch() {}                 // at the end of the loop
    virtual void SendGamePacket(uint16_t /*opcode*/) {}  // a header-only request
    // owner: world (map manager)
    virtual void ApplyViewDistance() {}
    // The current map's fog: true with its colour when the map asks for fog.
    // owner: world (map manager)
    virtual bool MapFogColor(platform::gfx::D3DCOLOR* /*color*/) { return false; }
    // The terrain re-creates its meshes around the local player's cell.
    // owner: world (terrain)
    virtual void RefreshTerrainAroundPlayer() {}

    // Glow post-process and the characters' shadow targets.
    virtual bool CreateGlowTargets(int /*level*/) { return false; }  // true when they exist
    virtual void ReleaseGlowTargets() {}
    virtual void BeginGlowFrame() {}
    virtual void FinishGlowFrame() {}
    virtual void CreateGlowEffect() {}
    virtual void GlowEffectLost() {}
    virtual void GlowEffectReset() {}
    virtual void ReleaseGlowEffect() {}
    virtual void ReleaseShadowTargets() {}

    // Device objects: fonts, the video resource pools, the skinned-model manager.
    virtual void LabelFontInit(platform::gfx::IDirect3DDevice9* /*device*/) {}
    virtual void LabelFontRelease() {}  // drops its device objects and is deleted
    virtual void DeleteLabelFont() {}
    // The application object's own six pools unless a piece takes them over.
    virtual void CreateVideoPools(platform::gfx::IDirect3DDevice9* device);
    virtual void RestoreDeviceResources();
    virtual void DisableDeviceResources();
    virtual void DestroyPooledResources();
    virtual void ShutdownPools();
    virtual void RestoreMainFont() {}
    virtual void InvalidateMainFont() {}
    virtual void DeleteMainFont() {}
    virtual void ModelSetDevice(platform::gfx::IDirect3DDevice9* /*device*/) {}
    virtual void ModelRestore() {}
    virtual void ModelInvalidate() {}
    virtual void DeleteModelManager() {}
    virtual void DeleteAddOnManager() {}

    // Window messages.
    virtual bool ImeViewConsumes(uint32_t /*msg*/, uintptr_t /*w*/, intptr_t /*l*/) {
        return false;
    }
    virtual void DeleteIme() {}
    virtual bool InstallKeyboardHook() { return true; }
    // The messenger's socket notice (WM_USER+1).
    virtual void MessengerSocketNotify(uintptr_t /*w*/, intptr_t /*l*/) {}
    // The options window re-marks the resolutions; false when it does not exist.
    // owner: options window
    virtual bool OptionsWindowRefreshResolutions() { return false; }
    virtual void AcquireInput() {}
    virtual void ClearKeyState(int /*scanCode*/) {}
    // A wheel turn: true when the web window or the quest window took it (the message then goes
    // on to the default handling); false when it moved the wheel totals.
    virtual bool MouseWheel(int /*delta*/) { return false; }
    virtual void MarkDoubleClick(int /*button*/) {}  // 0 left, 1 right
    virtual void SetArrowCursor() {}
    // owner: web windows
    virtual bool WebWindowAttached() { return false; }

    // The embedded browser windows: rectangles in client coordinates (by default the open
    // child windows of the application object's browser host); moving them along with the
    // main window (the host lays no native window over the game, so nothing to move).
    virtual std::vector<platform::gfx::RECT> BrowserWindowRects();
    virtual void UpdateBrowserPositions() {}

    // Shutdown: the scene's own resources (weather, loading screen, shared textures, music
    // window, game connection, key lists, map managers, interface manager), then the managers
    // that must outlive the destroy broadcast (effect and window managers, sprite, pre-game
    // scene objects).
    virtual void ShutdownSceneResources() {}
    virtual void ShutdownSceneManagers() {}
};

// The installed hooks (never null: defaults when nothing is installed).
ShellHooks& Hooks();
void SetShellHooks(ShellHooks* hooks);  // null: back to the defaults
