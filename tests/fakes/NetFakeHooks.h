#pragma once
// Recording stand-ins for what the server connections need of the upper subsystems: every call
// is appended to one journal as a short text, so tests can check what happened and in what
// order. Installed as the connections' hooks for the object's lifetime.
#include <string>
#include <vector>

#include "net/MapNumberLink.h"
#include "net/NetHooks.h"

namespace fakes {

// Also the owner of the map number the dispatcher asks for.
class NetFakeHooks : public NetHooks, public MapNumberLink {
public:
    NetFakeHooks();
    ~NetFakeHooks() override;

    std::vector<std::string> calls;
    bool Has(const std::string& call) const;
    int IndexOf(const std::string& call) const;  // -1 when absent

    bool quitRequested = false;
    bool exitPending = false;
    bool interfaceManagerExists = false;
    int loginMode = 0;
    uint32_t rememberedGroup = 0, rememberedServer = 0;
    std::string rememberedText;
    int mapNumber = 0;
    int fps = 60;
    bool deviceLost = false;
    bool musicEnabled = false;
    OBJECT* retained = nullptr;
    OBJECT* cursor = nullptr;
    OBJECT* windowManager = nullptr;
    float playerPos[3] = {0, 0, 0};
    int moveStyle[2] = {0, 0};

    bool QuitRequested() override { return quitRequested; }
    void OpenInterExit(int reason) override { Log("InterExit " + std::to_string(reason)); }
    bool ExitDialogPending() override { return exitPending; }
    void SetExitDialogPending(bool p) override { exitPending = p; }
    bool InterfaceManagerExists() override { return interfaceManagerExists; }
    int LoginMode() override { return loginMode; }
    void RememberedServer(uint32_t& g, uint32_t& s, std::string& t) override {
        g = rememberedGroup;
        s = rememberedServer;
        t = rememberedText;
    }
    int32_t CurrentMapNumber() override { return mapNumber; }
    int FramesPerSecond() override { return fps; }
    bool DeviceLost() override { return deviceLost; }
    void RestartAppTimer() override { Log("RestartAppTimer"); }
    void RunGameStartStep() override { Log("GameStartStep"); }
    void ClearItemActionBusy() override { Log("ClearItemActionBusy"); }
    void EnsureWeatherController() override { Log("EnsureWeather"); }
    void SetWeather(int snow) override { Log("SetWeather " + std::to_string(snow)); }
    void MarkNpcChecked(OBJECT* npc, uint32_t tick) override;
    void DeleteMusicPlayerWindow() override { Log("DeleteMusicPlayerWindow"); }
    void ResetSceneValues() override { Log("ResetSceneValues"); }
    OBJECT* RetainedObject() override { return retained; }
    void ClearCurrentTerrain() override { Log("ClearCurrentTerrain"); }
    void ReleaseGlowTargets() override { Log("ReleaseGlowTargets"); }
    OBJECT* CursorObject() override { return cursor; }
    OBJECT* WindowManagerObject() override { return windowManager; }
    void ClearCursorFields() override { Log("ClearCursorFields"); }
    void DisableDeviceResources() override;
    void ClearKeyHandlers() override { Log("ClearKeyHandlers"); }
    void ReplaceWindowManager() override { Log("ReplaceWindowManager"); }
    void ClearInterfaceManagerPointer() override { Log("ClearInterfaceManagerPointer"); }
    void EndImeInput() override { Log("EndImeInput"); }
    void ClearModelCaches() override { Log("ClearModelCaches"); }
    void SetSceneState(int s, int p) override {
        Log("SetSceneState " + std::to_string(s) + " " + std::to_string(p));
    }
    void ClearSharedVertexBuffers() override { Log("ClearSharedVertexBuffers"); }
    bool MusicEnabled() override { return musicEnabled; }
    void PlayMusic(const char* path, int loops) override {
        Log(std::string("PlayMusic ") + path + " " + std::to_string(loops));
    }
    void DeleteModelAddOnManager() override { Log("DeleteModelAddOnManager"); }
    bool LocalPlayerPosition(float xyz[3]) override {
        for (int i = 0; i < 3; ++i)
            xyz[i] = playerPos[i];
        return true;
    }
    void LocalPlayerMoveStyle(int& a, int& b) override {
        a = moveStyle[0];
        b = moveStyle[1];
    }

    void Log(const std::string& s) { calls.push_back(s); }
    // Filled by DisableDeviceResources: whether the retained, cursor and parser objects were out
    // of the object table at that moment (the destroy broadcast must not reach them).
    bool sawDetached = false;
};

}  // namespace fakes
