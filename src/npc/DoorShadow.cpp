/*
 * Hands a door's render-to-texture call on to the RenderObjectToTexture function.
 */
#include "app/RenderObjectToTexture.h"
#include "npc/CDoor.h"
#include "npc/NpcInstall.h"

void InstallDoorShadow() {
    NpcDoors().renderToTexture = [](OBJECT* door) { RenderObjectToTexture(door); };
}
