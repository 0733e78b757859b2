/*
 * Gives the scene controller a factory that builds the window manager.
 */
#include "ui/UiSceneLinks.h"

#include "app/ProcControl.h"
#include "ui/WindowManager.h"

void InstallUiSceneLinks() {
    SceneLinks().createWindowManager = []() -> OBJECT* { return new WindowManager; };
}
