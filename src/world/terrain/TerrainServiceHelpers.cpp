/*
 * Turns world positions into fine-grid cells, tests a mouse ray against a box, classifies points
 * against a segment and searches a path set by position. The functions keep no state of their own;
 * what lasts is the normal cached inside a Segment2D and whatever the caller's out parameters
 * receive. Two chains run through the code: a pick builds its ray in PickBoxOnScreen and hands it
 * to RayHitsBox, and SegmentSide asks SegmentSignedDistance, which fills the normal on first use.
 */
#include <algorithm>
#include <cmath>

#include "world/map/MapNumbers.h"
#include "world/path/CPathFinding.h"
#include "world/terrain/TerrainServices.h"

namespace gfx = platform::gfx;

namespace {

// Toward zero, as the conversions of the map tools did it.
int32_t Trunc(float v) {
    return static_cast<int32_t>(v);
}

}  // namespace

float ShiftedMapX(int32_t map, float x) {
    if (map == 201)
        return x - kMapShift201;
    if (map == 301)
        return x + kMapShift201;
    return x;
}

// Column index grows with x, row index falls as z grows. With no map shift, x = 25 gives 258 and x
// = -25 gives 253, while z = 25 gives 253. Zero falls in cell 255 on both axes, and an exact
// multiple of 10 goes to the cell farther from the centre. Nothing is clamped: x = 2560 gives 512.
void WorldToFineGrid(float x, float /*y*/, float z, int32_t out[2]) {
    const float xs = ShiftedMapX(GetMapNumber(), x);
    out[0] = xs > 0.0f ? Trunc(float(kFineGridHalf) + xs / kFineGridCell)
                       : kFineGridHalf - 1 - Trunc(xs / -kFineGridCell);
    out[1] = z < 0.0f ? Trunc(float(kFineGridHalf) - z / kFineGridCell)
                      : kFineGridHalf - 1 - Trunc(z / kFineGridCell);
}

void MapSizeFor(int32_t map, int n1, int n2, int32_t* first, int32_t* second) {
    switch (map) {
        case 401:
        case 402:
        case 403:
        case 501:
        case 502:
        case 503:
            *first = *second = 1600;
            return;
        default:
            *first = n1 * 40;
            *second = n2 * 40;
    }
}

int RayHitsBox(const float boxMin[3], const float boxMax[3], const float origin[3],
               const float direction[3]) {
    if (boxMin[0] == boxMax[0] && boxMin[1] == boxMax[1] && boxMin[2] == boxMax[2])
        return 0;
    // For each axis on which the origin lies outside, remember the box plane nearest to it; only
    // those planes can be where the ray enters.
    bool inside = true;
    float plane[3] = {};
    bool facing[3] = {};
    for (int i = 0; i < 3; ++i) {
        if (origin[i] < boxMin[i]) {
            plane[i] = boxMin[i];
            facing[i] = true;
            inside = false;
        } else if (origin[i] > boxMax[i]) {
            plane[i] = boxMax[i];
            facing[i] = true;
            inside = false;
        }
    }
    if (inside)
        return 1;
    // The ray enters through the farthest of the candidate planes. From (-2, 0.5, 0.5) along (1,
    // 0, 0) to the unit box, the x plane gives t = 2. A negative result means the box lies behind.
    float best = -1.0f;
    int axis = -1;
    for (int i = 0; i < 3; ++i) {
        if (!facing[i] || direction[i] == 0.0f)
            continue;
        const float t = (plane[i] - origin[i]) / direction[i];
        if (t > best) {
            best = t;
            axis = i;
        }
    }
    if (axis < 0 || best < 0.0f)
        return 0;
    for (int i = 0; i < 3; ++i) {
        if (i == axis)
            continue;
        // This also rejects a ray that runs parallel to a slab it starts outside of, since that
        // axis was skipped above and p keeps the outside coordinate.
        const float p = origin[i] + direction[i] * best;
        if (p < boxMin[i] || p > boxMax[i])
            return 0;
    }
    return 1;
}

int PickBoxOnScreen(const BoxPickQuery& q, unsigned width, unsigned height,
                    const gfx::D3DXMATRIX& projection, const gfx::D3DXMATRIX& view) {
    if (width == 0 || height == 0)
        return 0;
    // Undo the projection to get the view-space ray at depth 1; y is negated because screen rows
    // grow downward. At width 800, screenX = 400 gives px = 0.
    const float px = (2.0f * float(q.screenX) / float(width) - 1.0f) / projection._11;
    const float py = -((2.0f * float(q.screenY) / float(height) - 1.0f) / projection._22);
    gfx::D3DXMATRIX inv;
    gfx::D3DXMatrixInverse(&inv, nullptr, &view);
    // Rotate the ray by the inverse view, whose fourth row is the eye position. The direction
    // stays unnormalised, as RayHitsBox only compares multiples of it.
    const float dir[3] = {px * inv._11 + py * inv._21 + inv._31,
                          px * inv._12 + py * inv._22 + inv._32,
                          px * inv._13 + py * inv._23 + inv._33};
    const float origin[3] = {inv._41, inv._42, inv._43};
    return RayHitsBox(q.boxMin, q.boxMax, origin, dir);
}

int32_t TranslateGateWord(int32_t& value) {
    if (value != kGateKey)
        return 0;
    // Worked in unsigned so the top bits drop off: 0xFF00620C shifted by 4 is 0xF00620C0, and the
    // key's low nibble 1 makes 0xF00620C1.
    const uint32_t target = (uint32_t(kGateTarget) | 0xFF000000u) << 4;
    value = static_cast<int32_t>(target | (uint32_t(value) & 15u));
    return 1;
}

void Segment2D::Direction(rozu::vector2& out) const {
    out = b;
    out -= a;
    out.Normalize();
}

void Segment2D::ComputeNormal() {
    rozu::vector2 d;
    Direction(d);
    normal = rozu::vector2(d.y, -d.x);
    normalValid = 1;
}

// Takes the segment non-const because it may fill the normal. For a = (0, 0), b = (10, 0) the
// normal is (0, -1), so p = (3, -2) lies at distance 2.
float SegmentSignedDistance(Segment2D& s, const rozu::vector2& p) {
    if (!s.normalValid)
        s.ComputeNormal();
    return (p.x - s.a.x) * s.normal.x + (p.y - s.a.y) * s.normal.y;
}

int SegmentSide(Segment2D& s, const rozu::vector2& p, float tolerance) {
    const float d = SegmentSignedDistance(s, p);
    if (d > tolerance)
        return 2;
    if (d < -tolerance)
        return 1;
    return 0;
}

// Compares floats without tolerance, so pass coordinates copied from a node, not recomputed ones.
// The result points into the set.
PovNode* FindPovNodeAt(float x, float y, float z, PovSet& set) {
    for (PovNode& n : set.nodes)
        if (n.position.x == x && n.position.y == y && n.position.z == z)
            return &n;
    return nullptr;
}

PovLink* FindPovLinkAt(float x, float y, float z, PovSet& set) {
    // Links without a node are skipped before their position is read.
    for (PovLink& l : set.links)
        if (l.node && l.node->position.x == x && l.node->position.y == y &&
            l.node->position.z == z)
            return &l;
    return nullptr;
}

float MaxOfFour(float a, float b, float c, float d) {
    return std::max(std::max(a, b), std::max(c, d));
}

float MinOfFour(float a, float b, float c, float d) {
    return std::min(std::min(a, b), std::min(c, d));
}

void ScaleVector2(rozu::vector2& v, float factor) {
    v *= factor;
}
