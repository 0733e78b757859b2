#pragma once
// The composition root in one call: every layer's install function, lowest layer first. The
// client's entry point and the composition-root test both run exactly this.
#include "app/AppInstall.h"
#include "app/Startup.h"
#include "character/CharacterInstall.h"
#include "effect/EffectInstall.h"
#include "model/ModelInstall.h"
#include "npc/NpcInstall.h"
#include "ui/UiInstall.h"
#include "windows/WindowsInstall.h"
#include "windows/pregame/PregameScene.h"
#include "world/WorldInstall.h"

inline void InstallClientLayers() {
    InstallApp();
    InstallUi();
    InstallWorld();
    InstallModel();
    InstallCharacter();
    InstallNpc();
    InstallEffect();
    InstallWindows();
    // The login scene's pictures are made while the device is being created.
    SetFirstScenePictures(&pregamescene::LoginSceneImageRequests);
}
