#include "world/map/WorldState.h"

#include "app/CDirectX.h"

namespace {

float g_version = 0.0f;
MapFogSettings g_fog;
TimeOfDayState g_timeOfDay;
uint32_t g_phaseLights[TimePhase::kCount] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
BlendedLightColour g_blended;
uint32_t g_fogColour = 0xFF5F99DE;
constexpr float kDefaultViewDistance = 1000.0f;
float g_viewDistance = kDefaultViewDistance;
WorldFrameSource g_frameSource = nullptr;

WorldFrameValues FromApplication() {
    WorldFrameValues v;
    platform::gfx::D3DXMatrixIdentity(&v.view);
    platform::gfx::D3DXMatrixIdentity(&v.viewProjection);
    if (CDirectX* app = DirectX()) {
        v.view = app->viewMatrix;
        platform::gfx::D3DXMatrixMultiply(&v.viewProjection, &app->viewMatrix,
                                          &app->projectionMatrix);
        v.frameSeconds = app->ElapsedTime();
    }
    return v;
}

}  // namespace

float& MapFileVersion() {
    return g_version;
}

MapFogSettings& CurrentMapFog() {
    return g_fog;
}

void ResetMapFogSettings() {
    g_fog = MapFogSettings{};
}

TimeOfDayState& TimeOfDay() {
    return g_timeOfDay;
}

uint32_t (&PhaseLightColours())[TimePhase::kCount] {
    return g_phaseLights;
}

BlendedLightColour& CurrentBlendedLight() {
    return g_blended;
}

uint32_t& CurrentFogColour() {
    return g_fogColour;
}

float& CurrentViewDistance() {
    return g_viewDistance;
}

void SetWorldFrameSource(WorldFrameSource source) {
    g_frameSource = source;
}

WorldFrameValues CurrentWorldFrame() {
    return g_frameSource ? g_frameSource() : FromApplication();
}

void ResetWorldStateForTests() {
    g_version = 0.0f;
    g_fog = MapFogSettings{};
    g_timeOfDay = TimeOfDayState{};
    for (uint32_t& c : g_phaseLights)
        c = 0xFFFFFFFF;
    g_blended = BlendedLightColour{};
    g_fogColour = 0xFF5F99DE;
    g_viewDistance = kDefaultViewDistance;
    g_frameSource = nullptr;
}
