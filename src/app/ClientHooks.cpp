#include "app/ClientHooks.h"

#include "app/AppTimer.h"
#include "app/CDirectX.h"
#include "app/GlowPostProcess.h"
#include "app/ImeView.h"
#include "app/KeyHandler.h"
#include "app/ModelLink.h"
#include "app/ProcControl.h"
#include "app/RenderObjectToTexture.h"
#include "app/SceneLoading.h"
#include "framework/Log.h"
#include "framework/OBJECT.h"
#include "framework/ObjectList.h"

namespace {

// The world's single managers, deleted before the destroy broadcast in this order.
constexpr int32_t kWorldManagersInShutdownOrder[] = {
    ObjectClassId::kTextureManager,   ObjectClassId::kInterTextureManager,
    ObjectClassId::kMapObjectManager, ObjectClassId::kTerrain,
    ObjectClassId::kOctree,           ObjectClassId::kWaterManager,
};

}  // namespace

void ClientShellHooks::SceneTick() {
    SceneControl().Process();
}

void ClientShellHooks::DeleteMainFont() {
    DeleteMainTextFont();
}

void ClientShellHooks::DeleteIme() {
    delete TheIme();
    delete TheImeView();
}

void ClientShellHooks::ShutdownSceneResources() {
    ShutdownLoadingScreen();
    LogLine("Clear !");
    LogLine("Mp3Clear !");
    ClearKeyHandlers();
    for (int32_t cls : kWorldManagersInShutdownOrder)
        delete FindFirstObjectOfClass(cls);
    LogLine("MapObjects Clear !");
}

bool ClientShellHooks::CreateGlowTargets(int level) {
    return DirectX() && ::CreateGlowTargets(*DirectX(), level);
}

void ClientShellHooks::ReleaseGlowTargets() {
    if (DirectX())
        ::ReleaseGlowTargets(*DirectX());
}

void ClientShellHooks::BeginGlowFrame() {
    if (DirectX())
        ::BeginGlowFrame(*DirectX());
}

void ClientShellHooks::FinishGlowFrame() {
    if (DirectX())
        ::FinishGlowFrame(*DirectX());
}

void ClientShellHooks::CreateGlowEffect() {
    if (DirectX())
        ::CreateGlowEffect(*DirectX());
}

void ClientShellHooks::GlowEffectLost() {
    ::GlowEffectLost();
}

void ClientShellHooks::GlowEffectReset() {
    ::GlowEffectReset();
}

void ClientShellHooks::ReleaseGlowEffect() {
    ::ReleaseGlowEffect();
}

void ClientShellHooks::ReleaseShadowTargets() {
    ::ReleaseShadowTargets();
}

void ClientShellHooks::ModelSetDevice(platform::gfx::IDirect3DDevice9* device) {
    GetModelLink().SetDevice(device);
}

void ClientShellHooks::ModelRestore() {
    GetModelLink().Restore();
}

void ClientShellHooks::ModelInvalidate() {
    GetModelLink().Invalidate();
}

void ClientShellHooks::DeleteModelManager() {
    GetModelLink().DeleteManager();
}

void ClientShellHooks::DeleteAddOnManager() {
    GetModelLink().DeleteAddOnManager();
}

void ClientStartupHooks::CreateModelManager() {
    GetModelLink().CreateManager();
}

void ClientStartupHooks::CreateImeView() {
    if (!TheImeView())
        new CImeView;
}

void ClientStartupHooks::SceneInit() {
    SceneControl().Init(0);
}

void ClientStartupHooks::SetSceneState(int state) {
    SceneControl().SetState(state);
}

void ClientStartupHooks::SceneProcess() {
    SceneControl().Process();
}

bool ClientStartupHooks::LoginWindowExists() {
    return SceneControl().sceneState == SceneState::kLogin && SceneControl().sceneObject;
}

void ClientStartupHooks::ShowLoginNotice(int kind, int value) {
    if (SceneLinks().showLoginNotice)
        SceneLinks().showLoginNotice(kind, value);
}

int ClientNetHooks::LoginMode() {
    return SceneControl().subState;
}

void ClientNetHooks::RememberedServer(uint32_t& group, uint32_t& server, std::string& text) {
    group = SceneControl().reconnect[0];
    server = SceneControl().reconnect[1];
    text.clear();
}

void ClientNetHooks::SetSceneState(int state, int param) {
    SceneControl().SetState(state, param);
}

void ClientNetHooks::RestartAppTimer() {
    ApplicationTimer().Start();
}

void InstallClientHooks() {
    static ClientShellHooks shell;
    static ClientStartupHooks startup;
    static ClientNetHooks net;
    SetShellHooks(&shell);
    SetStartupHooks(&startup);
    SetNetHooks(&net);
}
