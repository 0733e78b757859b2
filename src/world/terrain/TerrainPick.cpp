// The mouse pick on the ground and object surfaces, and the follow camera's collision with
// the ground, bridges, ceilings and the surfaces between it and its target.
#include <algorithm>
#include <cmath>

#include "app/CDirectX.h"
#include "world/map/MapNumbers.h"
#include "world/map/WorldState.h"
#include "world/terrain/CTerrain.h"

namespace gfx = platform::gfx;
using gfx::D3DXMATRIX;
using gfx::D3DXVECTOR3;

namespace {

D3DXVECTOR3 Sub(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return D3DXVECTOR3(a.x - b.x, a.y - b.y, a.z - b.z);
}
float Length(const D3DXVECTOR3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}
// Angle in degrees between a unit normal and straight up: 0 is a floor, 90 a wall, 180 a ceiling.
// The clamp keeps rounding just past 1 from turning acos into NaN.
float SlopeOf(const D3DXVECTOR3& normal) {
    const float k = std::clamp(normal.y, -1.0f, 1.0f);
    return std::acos(k) * kRadToDeg;
}
// Turns the u and v of a triangle hit into a point: u weighs the edge to p[1], v the edge to p[2].
D3DXVECTOR3 PointAt(const D3DXVECTOR3* p, float u, float v) {
    return D3DXVECTOR3(p[0].x + u * (p[1].x - p[0].x) + v * (p[2].x - p[0].x),
                       p[0].y + u * (p[1].y - p[0].y) + v * (p[2].y - p[0].y),
                       p[0].z + u * (p[1].z - p[0].z) + v * (p[2].z - p[0].z));
}
bool Hit(const D3DXVECTOR3* p, const D3DXVECTOR3& origin, const D3DXVECTOR3& dir, float& u,
         float& v) {
    float dist = 0;
    return gfx::D3DXIntersectTri(&p[0], &p[1], &p[2], &origin, &dir, &u, &v, &dist);
}

TerrainPickViewSource g_pickSource = nullptr;

// Without an application the matrices stay identity, and an empty back buffer leaves the view's
// initial size in place.
TerrainPickView ApplicationPickView() {
    TerrainPickView f;
    gfx::D3DXMatrixIdentity(&f.view);
    gfx::D3DXMatrixIdentity(&f.projection);
    if (CDirectX* app = DirectX()) {
        f.view = app->viewMatrix;
        f.projection = app->projectionMatrix;
        if (app->backBufferDesc.Width && app->backBufferDesc.Height) {
            f.width = float(app->backBufferDesc.Width);
            f.height = float(app->backBufferDesc.Height);
        }
    }
    return f;
}

}  // namespace

// Separating-axis test on the segment's midpoint and half vector, relative to the box centre. The
// three box axes come first, then their cross products with the segment. Touching counts as
// overlap.
bool SegmentOverlapsBox(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& lo,
                        const D3DXVECTOR3& hi) {
    const D3DXVECTOR3 c((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f);
    const D3DXVECTOR3 e(hi.x - c.x, hi.y - c.y, hi.z - c.z);
    const D3DXVECTOR3 m((a.x + b.x) * 0.5f - c.x, (a.y + b.y) * 0.5f - c.y,
                        (a.z + b.z) * 0.5f - c.z);
    const D3DXVECTOR3 h((b.x - a.x) * 0.5f, (b.y - a.y) * 0.5f, (b.z - a.z) * 0.5f);
    const float ax = std::fabs(h.x), ay = std::fabs(h.y), az = std::fabs(h.z);
    if (std::fabs(m.x) > e.x + ax || std::fabs(m.y) > e.y + ay || std::fabs(m.z) > e.z + az)
        return false;
    if (std::fabs(m.y * h.z - m.z * h.y) > e.y * az + e.z * ay)
        return false;
    if (std::fabs(m.z * h.x - m.x * h.z) > e.x * az + e.z * ax)
        return false;
    // Catches diagonals that the box axes let through. For a box of -1 to 1 and a segment from
    // (3,0,0) to (0,3,0), the left side is 4.5 and the right side 3, so they are apart.
    if (std::fabs(m.x * h.y - m.y * h.x) > e.x * ay + e.y * ax)
        return false;
    return true;
}

void SetTerrainPickViewSource(TerrainPickViewSource source) {
    g_pickSource = source;
}

// Returns 1 with the nearest acceptable hit in pickResult; on 0 pickResult keeps its previous
// value.
int CTerrain::Pick(int screenX, int screenY) {
    const TerrainPickView f = g_pickSource ? g_pickSource() : ApplicationPickView();
    if (f.width <= 0 || f.height <= 0 || f.projection._11 == 0 || f.projection._22 == 0)
        return 0;
    // Maps the pixel to -1..1 and undoes the projection scale. At width 800, x = 400 gives 0 and x
    // = 800 gives 1 / _11. The y is negated because screen rows grow downward.
    const float vx = (2.0f * float(screenX) / f.width - 1.0f) / f.projection._11;
    const float vy = -(2.0f * float(screenY) / f.height - 1.0f) / f.projection._22;
    D3DXMATRIX m;
    if (!gfx::D3DXMatrixInverse(&m, nullptr, &f.view))
        return 0;
    // The rows of the inverted view are the camera's axes and its position, so this turns the
    // view-space ray (vx, vy, 1) into world space. It is not normalised, which is why distances
    // are measured from the hit points.
    const D3DXVECTOR3 dir(vx * m._11 + vy * m._21 + m._31, vx * m._12 + vy * m._22 + m._32,
                          vx * m._13 + vy * m._23 + m._33);
    const D3DXVECTOR3 origin(m._41, m._42, m._43);
    const bool surfaces = GetMapNumber() != 8001;
    // Serves as both the reach of the pick and the sign that nothing was hit.
    float best = 10000.0f;
    auto consider = [&](const D3DXVECTOR3* p, const D3DXVECTOR3& normal) {
        float u, v;
        if (!Hit(p, origin, dir, u, v))
            return;
        const D3DXVECTOR3 hit = PointAt(p, u, v);
        const float d = Length(Sub(hit, origin));
        // A surface that is too steep does not lower best, so ground behind a wall can still be
        // picked.
        if (d < best && SlopeOf(normal) <= kMaxPickSlope) {
            best = d;
            pickResult = hit;
        }
    };
    for (int r = 0; r < rows_; ++r)
        for (int c = 0; c < columns_; ++c) {
            const TerrainCell& cell = *CellAt(c, r);
            if (surfaces)
                for (const TerrainSurface* s : cell.surfaces)
                    if (s)
                        consider(s->p, s->normal);
            if (cell.visible && cell.noGround != 1)
                for (int t = 0; t < 2; ++t)
                    consider(cell.triangles[t], cell.planes[t].normal);
        }
    return best == 10000.0f ? 0 : 1;
}

// Drops a ray at the camera's x and z from 68 above the target's height, so surfaces higher than
// that are ignored. Slopes between 70 and 110 degrees count as walls and are refused.
int CTerrain::CameraFloorHit(const D3DXVECTOR3& target, const D3DXVECTOR3& camera,
                             D3DXVECTOR3& hit, const TerrainSurface& s) {
    const D3DXVECTOR3 origin(camera.x, target.y + 68.0f, camera.z);
    float u, v;
    if (!Hit(s.p, origin, D3DXVECTOR3(0, -1, 0), u, v))
        return 0;
    const float slope = SlopeOf(s.normal);
    if (slope > 70.0f && slope < 110.0f)
        return 0;
    hit = PointAt(s.p, u, v);
    return 1;
}

// The surface must be met both from 68 above the target's height going down and from the target's
// height going up, so it lies between them: for a target at y = 100, from 100 to 168. It must also
// face almost straight down.
int CTerrain::CameraCeilingHit(const D3DXVECTOR3& target, const D3DXVECTOR3& camera,
                               D3DXVECTOR3& hit, const TerrainSurface& s) {
    float u, v;
    if (!Hit(s.p, D3DXVECTOR3(camera.x, target.y + 68.0f, camera.z), D3DXVECTOR3(0, -1, 0), u, v))
        return 0;
    if (!Hit(s.p, D3DXVECTOR3(camera.x, target.y, camera.z), D3DXVECTOR3(0, 1, 0), u, v))
        return 0;
    if (SlopeOf(s.normal) <= 170.0f)
        return 0;
    hit = PointAt(s.p, u, v);
    return 1;
}

// Moves the camera to the surface point nearest the target on the line between them, and returns 1
// only if it moved. Cells are gathered from the rectangle spanned by both ends, up to
// kMaxCameraCells.
int CTerrain::PullCameraToSurfaces(D3DXVECTOR3& camera, const D3DXVECTOR3& target) {
    TerrainCellPos a, b;
    WorldToCell(camera.x, camera.y, camera.z, a);
    WorldToCell(target.x, target.y, target.z, b);
    std::vector<TerrainCell*> list;
    for (int r = std::min(a.row, b.row);
         r <= std::max(a.row, b.row) && list.size() < size_t(kMaxCameraCells); ++r)
        for (int c = std::min(a.column, b.column);
             c <= std::max(a.column, b.column) && list.size() < size_t(kMaxCameraCells); ++c) {
            if (c < 0 || r < 0 || c >= columns_ || r >= rows_)
                continue;
            TerrainCell* cell = CellAt(c, r);
            if (std::find(list.begin(), list.end(), cell) == list.end())
                list.push_back(cell);
        }
    lastCameraCells_ = static_cast<int>(list.size());
    D3DXVECTOR3 result = camera;
    float best = 10000.0f;
    int moved = 0;
    const D3DXVECTOR3 dA = Sub(target, camera), dB = Sub(camera, target);
    for (TerrainCell* cell : list) {
        // The fixed height range makes this mainly an x-z test, since surfaces may rise above or
        // hang below the cell's own box.
        const D3DXVECTOR3 lo(cell->boxMin.x, -1000.0f, cell->boxMin.z);
        const D3DXVECTOR3 hi(cell->boxMax.x, 1000.0f, cell->boxMax.z);
        if (!SegmentOverlapsBox(camera, target, lo, hi))
            continue;
        for (const TerrainSurface* s : cell->surfaces) {
            if (!s)
                continue;
            float u, v, u2, v2;
            // A ray does not stop at the other end, so both directions must hit for the surface to
            // lie between. With the camera at 0 and the target at 10, a surface at 15 is met only
            // by the camera's ray.
            if (!Hit(s->p, camera, dA, u, v) || !Hit(s->p, target, dB, u2, v2))
                continue;
            const D3DXVECTOR3 p = PointAt(s->p, u2, v2);
            const float d = Length(Sub(target, p));
            if (d < best) {
                best = d;
                result = p;
                moved = 1;
            }
        }
    }
    camera = result;
    return moved;
}

// Returns 0, with the camera untouched, when it is off the terrain grid, and otherwise 1. The
// map's cameraHeightMode picks between pulling to surfaces on every call and the floor and ceiling
// tests below.
int CTerrain::ClampCamera(D3DXVECTOR3& camera, const D3DXVECTOR3& target) {
    TerrainCellPos c;
    if (!PositionToCell(camera, c))
        return 0;
    TerrainCell& cell = *CellAt(c.column, c.row);
    const float h = GroundHeight(cell, camera.x, camera.z);
    if (CurrentMapProperties().cameraHeightMode) {
        if (PullCameraToSurfaces(camera, target) && Length(Sub(camera, target)) < 3.0f) {
            // The pull left the camera almost on the target. It is raised, then pulled again in
            // case the raised position lies behind another surface.
            camera.y += 12.0f;
            PullCameraToSurfaces(camera, target);
        }
        if (camera.y < h + 3.0f)
            camera.y = h + 3.0f;
        return 1;
    }
    // Starts at the ground, so only surfaces above it raise the floor: ground at 50 and a bridge
    // at 80 keep the camera at 83 or higher.
    float floor = h;
    bool found = false;
    for (const TerrainSurface* s : cell.surfaces) {
        D3DXVECTOR3 hit;
        if (s && CameraFloorHit(target, camera, hit, *s) && hit.y > floor) {
            floor = hit.y;
            found = true;
        }
    }
    if (camera.y < floor + 3.0f)
        camera.y = floor + 3.0f;
    // Ceilings matter only where a surface above the ground was found. One pull already considers
    // the surfaces of the cells in between, so the first ceiling ends the search.
    if (found)
        for (const TerrainSurface* s : cell.surfaces) {
            D3DXVECTOR3 hit;
            if (s && CameraCeilingHit(target, camera, hit, *s)) {
                PullCameraToSurfaces(camera, target);
                return 1;
            }
        }
    return 1;
}
