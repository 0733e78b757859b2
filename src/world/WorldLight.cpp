/*
 * Hands out one shared set of light values to writers and readers alike, while fog distance and
 * colour are asked of the map state on each call.
 */
#include "world/WorldLight.h"

#include "world/map/WorldState.h"

namespace {

WorldLightValues g_light;

}  // namespace

WorldLightValues& WorldLight() {
    return g_light;
}

float* WorldLightDirection() {
    return g_light.direction;
}

int32_t WorldLightMode() {
    return g_light.mode;
}

float WorldFogDistance() {
    const MapFogSettings& fog = CurrentMapFog();
    return fog.fogFilePresent ? fog.fogEnd : CurrentViewDistance();
}

uint32_t WorldFogColour() {
    return CurrentFogColour();
}

void ResetWorldLightForTests() {
    g_light = WorldLightValues{};
}
