#pragma once
// The process-wide records that describe the loaded map and the light of the moment: the map
// container's version, the map's fog, the time of day and the four phases' light colours.
// The map load, the mesh section and the time-of-day machine write them; the mesh, octree, sky
// and terrain code read them. Main thread only.
#include <cstdint>

#include "platform/gfx/d3dx/D3DXMath.h"

// Time-of-day phases, the same indexes everywhere.
namespace TimePhase {
constexpr int kDay = 0;
constexpr int kNight = 1;
constexpr int kDawn = 2;
constexpr int kEvening = 3;
constexpr int kCount = 4;
}  // namespace TimePhase

// The version in the first 4 bytes of the map's ".TOM" container, written before any section
// is read. Thresholds are float32 values, so a stored 1.3 is at least 1.3.
float& MapFileVersion();
constexpr float kMapVersionKeyframes = 1.3f;    // key-frame units instead of legacy rotation
constexpr float kMapVersionAnimatedMesh = 1.4f;  // mesh records carry their animated field
inline bool MapVersionAtLeast(float threshold) {
    return MapFileVersion() >= threshold;
}

struct MapFogSettings {
    int32_t fogFilePresent = 0;
    float fogStart = 500.0f;
    float fogEnd = 850.0f;
    uint32_t colours[TimePhase::kCount] = {0xFF5F99DE, 0xFF181525, 0xFF98B1C7, 0xFFFA8A48};
};
MapFogSettings& CurrentMapFog();
void ResetMapFogSettings();  // the defaults of a map without a FOG file

struct TimeOfDayState {
    int32_t fromPhase = TimePhase::kDay;
    int32_t toPhase = TimePhase::kEvening;
    float blend = -1.0f;  // 0 fully from, 1 fully to; negative: the machine is stopped
    uint32_t lastStepTime = 0;
};
TimeOfDayState& TimeOfDay();

// One ARGB light colour per phase, from the four light records of the mesh section.
uint32_t (&PhaseLightColours())[TimePhase::kCount];

// The light colour of the current blend, channels red, green, blue, alpha in 0..1.
struct BlendedLightColour {
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;
};
BlendedLightColour& CurrentBlendedLight();

// The ARGB fog colour the terrain blends from the fog settings (snow changes it too); the
// device's fog colour for meshes and sky.
uint32_t& CurrentFogColour();
constexpr uint32_t kFixedFogColour = 0xFF202020;

// The far distance of the view chosen in the options (500, 800 or 1000); the mesh fog uses it
// when the map has no FOG file. The options window sets it.
float& CurrentViewDistance();

// What a world draw reads of the frame: the camera's view and view-projection matrices and the
// seconds the frame stepped. By default they come from the application object; tests install
// their own source.
struct WorldFrameValues {
    platform::gfx::D3DXMATRIX view;
    platform::gfx::D3DXMATRIX viewProjection;
    float frameSeconds = 0.0f;
};
using WorldFrameSource = WorldFrameValues (*)();
void SetWorldFrameSource(WorldFrameSource source);  // null: the application object
WorldFrameValues CurrentWorldFrame();

// Every record back to its start value (tests only).
void ResetWorldStateForTests();

// The game camera's eye (false without a camera) and the local player's position (false without
// one), as the world's culling and glows read them.
bool CameraEyePosition(platform::gfx::D3DXVECTOR3& eye);
bool LocalPlayerPosition(platform::gfx::D3DXVECTOR3& position);
