// The camera's eye kept out of the ground by the terrain it follows over. Apart from the other
// links: the terrain's cell records and the shadow's cell pair share a name.
#include "character/Camera.h"
#include "world/terrain/CTerrain.h"

namespace {

void ClipToTerrain(OBJECT* terrain, platform::gfx::D3DXVECTOR3& eye,
                   const platform::gfx::D3DXVECTOR3& probe) {
    if (CTerrain* t = dynamic_cast<CTerrain*>(terrain))
        t->ClampCamera(eye, probe);
}

}  // namespace

void InstallCameraTerrainClip() {
    SetCameraClip(&ClipToTerrain);
}
