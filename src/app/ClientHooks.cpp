#include "app/ClientHooks.h"

#include "app/ImeView.h"
#include "app/ProcControl.h"

void ClientShellHooks::SceneTick() {
    SceneControl().Process();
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

void InstallClientHooks() {
    static ClientShellHooks shell;
    static ClientStartupHooks startup;
    static ClientNetHooks net;
    SetShellHooks(&shell);
    SetStartupHooks(&startup);
    SetNetHooks(&net);
}
