#include "effect/EffectInstall.h"

void InstallEffect() {}
