#include "world/WorldLight.h"

namespace {

WorldLightValues g_light;
FogColourSource g_fogSource = nullptr;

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
    return g_light.fogDistance;
}

void SetFogColourSource(FogColourSource source) {
    g_fogSource = source;
}

uint32_t WorldFogColour() {
    return g_fogSource ? g_fogSource() : kDefaultFogColour;
}

void ResetWorldLightForTests() {
    g_light = WorldLightValues{};
    g_fogSource = nullptr;
}
