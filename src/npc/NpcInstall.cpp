#include "npc/NpcInstall.h"

void InstallNpc() {}
