#include "world/WorldInstall.h"

void InstallWorld() {}
