#pragma once
// The hooks the client installs at start-up so that the application object, the start-up
// sequence and the server connections reach the scene controller and the shell's overlays.
#include "app/InputHooks.h"
#include "app/Startup.h"
#include "net/NetHooks.h"

class ClientShellHooks : public InputShellHooks {
public:
    void SceneTick() override;
    void DeleteMainFont() override;
    void DeleteIme() override;
    void ShutdownSceneResources() override;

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
    void CreateModelManager() override;
};

class ClientNetHooks : public NetHooks {
public:
    int LoginMode() override;
    void RememberedServer(uint32_t& group, uint32_t& server, std::string& text) override;
    void SetSceneState(int state, int param) override;
    void RestartAppTimer() override;
};

// Installs one instance of each (the process keeps them).
void InstallClientHooks();
