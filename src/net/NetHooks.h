#pragma once
// What the two server connections need of the subsystems above them (pre-game screens,
// interface manager and HUD, world, models, sound, the scene controller). Those subsystems
// install their implementation at start-up; until they do, the defaults below do nothing and
// answer "no". Tests install a recording fake.
#include <cstdint>
#include <string>
#include "framework/LogMgr.h"

class OBJECT;

class NetHooks {
public:
    virtual ~NetHooks() = default;

    // Pre-game screens and the disconnect dialog.
    // owner: exit dialog
    virtual bool QuitRequested() { return false; }
    // owner: exit dialog
    virtual void OpenInterExit(int /*reason*/) {}
    // owner: exit dialog
    virtual bool ExitDialogPending() { return false; }
    // owner: exit dialog
    virtual void SetExitDialogPending(bool /*pending*/) {}
    // owner: interface manager
    virtual bool InterfaceManagerExists() { return false; }
    // The scene controller's login mode; 4 while a change of server is under way.
    virtual int LoginMode() { return 0; }
    // The group and server indexes and text remembered by the exit dialog for a change of server.
    virtual void RememberedServer(uint32_t& group, uint32_t& server, std::string& text) {
        group = 0;
        server = 0;
        text.clear();
    }

    // Frame and world values read by the dispatcher's throttle and handlers (the map number comes
    // from its owner, MapNumberLink.h).
    virtual int FramesPerSecond() { return 0; }
    virtual bool DeviceLost() { return false; }
    virtual void RestartAppTimer() {}
    // owner: main HUD
    virtual void RunGameStartStep() {}     // the main HUD's step after a successful game start
    // owner: item windows
    virtual void ClearItemActionBusy() {}  // the inventory's item-action busy flag
    // The weather controller (the world's, through the shell's weather link).
    virtual void EnsureWeatherController() {}
    virtual void SetWeather(int /*snow*/) {}
    // The encrypted message marks an NPC (class 46) with its check flag and the arrival time.
    virtual void MarkNpcChecked(OBJECT* /*npc*/, uint32_t /*tick*/) {}

    // The return to character select, in the order the dispatcher runs them.
    virtual void DeleteMusicPlayerWindow() {}
    // owner: world and pre-game screens
    virtual void ResetSceneValues() {}  // sky/terrain float, two select values, name plates
    // The object the teardown keeps in the table (the quest-movie player), or null.
    virtual OBJECT* RetainedObject() { return nullptr; }
    virtual void ClearCurrentTerrain() {}
    virtual void ReleaseGlowTargets() {}
    virtual OBJECT* CursorObject() { return nullptr; }
    virtual OBJECT* WindowManagerObject() { return nullptr; }
    virtual void ClearCursorFields() {}
    virtual void DisableDeviceResources() {}
    virtual void ClearKeyHandlers() {}
    virtual void ReplaceWindowManager() {}
    // The interface manager went with the window manager: its global is cleared.
    virtual void ClearInterfaceManagerPointer() {}
    virtual void EndImeInput() {}
    // owner: model manager
    virtual void ClearModelCaches() {}
    virtual void SetSceneState(int /*state*/, int /*param*/) {}
    // owner: characters and effects
    virtual void ClearSharedVertexBuffers() {}
    virtual bool MusicEnabled() { return false; }
    virtual void PlayMusic(const char* /*path*/, int /*loops*/) {}
    virtual void DeleteModelAddOnManager() {}

    // The local player, for the position report.
    // owner: characters
    virtual bool LocalPlayerPosition(float /*xyz*/[3]) { return false; }
    // owner: characters
    virtual void LocalPlayerMoveStyle(int& first, int& second) { first = second = 0; }
};

// The installed hooks, or the do-nothing defaults. The caller keeps ownership.
NetHooks& NetServices();
void SetNetHooks(NetHooks* hooks);

// The trace of every packet sent or received (sheet 1 game, 2 login) through the trace texts.
inline void TraceOpcode(int sheet, int number, const char* text) {
    TracePrint(sheet, number, {text});
}

// The character packet parser object (class 62) that receives every game packet, null before
// the parser exists.
OBJECT* CharParserObject();
void SetCharParserObject(OBJECT* parser);

// Back to the defaults: no hooks, no parser.
void ResetNetHooksForTests();
