/*
 * Turns the view distance option and the map number into a far plane, stores it and rebuilds the
 * projection from it. The stored distance is also the fallback for the next call, so an option
 * outside 0 to 2 changes nothing.
 */
#include "world/map/ViewDistance.h"

#include "app/CDirectX.h"
#include "framework/OptionsRecord.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/d3dx/D3DXMath.h"
#include "world/map/MapNumbers.h"
#include "world/map/WorldState.h"
#include "world/octree/COctree.h"

namespace gfx = platform::gfx;

// The map overrides the option: option 1 gives 800, but on map 1000001 the result is 2000.
float FarPlaneFor(int viewDistance, int map, float previous) {
    float far = previous;
    switch (viewDistance) {
        case 0: far = 500.0f; break;
        case 1: far = 800.0f; break;
        case 2: far = 1000.0f; break;
        default: break;
    }
    if (map == 1000001)
        far = 2000.0f;
    else if (map == 1000002)
        far = 1000.0f;
    return far;
}

void ApplyViewDistance(int keepFrustum) {
    const float far = FarPlaneFor(Options().nViewDistance, GetMapNumber(), CurrentViewDistance());
    CurrentViewDistance() = far;
    CDirectX* app = DirectX();
    const int w = app ? app->ScreenWidth() : 0;
    const int h = app ? app->ScreenHeight() : 0;
    // A height of 0, as without an application, gives aspect 1 instead of a division by zero.
    const float aspect = h > 0 ? static_cast<float>(w) / static_cast<float>(h) : 1.0f;
    if (app) {
        gfx::D3DXMatrixPerspectiveFovLH(&app->projectionMatrix, kViewFieldOfView, aspect,
                                        kViewNearPlane, far);
        if (gfx::IDirect3DDevice9* d = app->Device())
            d->SetTransform(gfx::D3DTS_PROJECTION,
                            reinterpret_cast<const gfx::D3DMATRIX*>(&app->projectionMatrix));
    }
    if (keepFrustum)
        return;
    if (COctree* octree = FindOctree()) {
        octree->SetProjection(kViewFieldOfView, aspect, kFrustumNearPlane, far);
        // Sent after SetProjection, so the octree handles the change with the new frustum.
        octree->OnMessage(OctreeMessage::kViewChanged, 0, 0);
    }
}
