/*
 * Holds the records of the loaded map and its light as file-local globals and hands out references
 * to them, so a write by one subsystem is what the next reader sees, with no copy and no lock.
 * Camera matrices and frame time are not stored: CurrentWorldFrame fetches them anew on each call,
 * from an installed source or from the application object. The two position queries at the end
 * read a translation row out of a matrix and report failure instead of a made-up point.
 */
#include "world/map/WorldState.h"

#include "app/CDirectX.h"
#include "framework/GameGlobals.h"
#include "framework/OBJECT.h"
#include "framework/ObjectMessage.h"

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

// Without an application object both matrices stay identity and frameSeconds stays 0, so clocks
// stepped from this record stand still.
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

// The frame source is dropped too, so a test installs its own after this call, not before it.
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

// The camera's eye: the camera writes the shell's view matrix each frame (and answers 1002 with
// its address), so the eye is that matrix's inverse translation.
bool CameraEyePosition(platform::gfx::D3DXVECTOR3& eye) {
    // Without a camera the view matrix may still be the identity, whose inverse would pass off the
    // origin as an eye.
    if (!GameCamera())
        return false;
    const platform::gfx::D3DXMATRIX view = CurrentWorldFrame().view;
    platform::gfx::D3DXMATRIX inverse;
    // D3DXMatrixInverse returns null for a singular matrix; eye is then left untouched.
    if (!platform::gfx::D3DXMatrixInverse(&inverse, nullptr, &view))
        return false;
    eye = platform::gfx::D3DXVECTOR3(inverse._41, inverse._42, inverse._43);
    return true;
}

// The local player's position: its answer to 1002 with parameter 0 is its world matrix, whose
// translation row is the position.
bool LocalPlayerPosition(platform::gfx::D3DXVECTOR3& position) {
    LocalPlayerLink* link = LocalPlayer();
    OBJECT* player = link ? link->PlayerObject() : nullptr;
    if (!player)
        return false;
    const auto* world = reinterpret_cast<const platform::gfx::D3DXMATRIX*>(
        player->OnMessage(ObjectMessageKind::kPositionQuery, 0, 0));
    // A zero answer means no matrix, and position keeps its old value.
    if (!world)
        return false;
    position = platform::gfx::D3DXVECTOR3(world->_41, world->_42, world->_43);
    return true;
}

