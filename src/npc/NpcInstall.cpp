#include "npc/NpcInstall.h"

#include "npc/FlyingOBJ.h"

void InstallNpc() {
    InstallProjectiles();
}
