/*
 * Stores two factories in the scene links; each call of one allocates a new window for its caller.
 */
#include "windows/pregame/CreateInstall.h"

#include "app/ProcControl.h"
#include "windows/pregame/InterCreate.h"
#include "windows/pregame/InterServerUnity.h"

void InstallCreateScreen() {
    SceneLinks().createCreateWindow = []() -> OBJECT* { return new InterCreate(); };
    SceneLinks().createServerMergeWindow = []() -> OBJECT* { return new InterServerUnity(); };
}
