#pragma once
// The terrain's small services that need nothing of its records but what they are handed: the
// conversion of world positions to terrain cells and to the fine grid, the ray test of a box
// under the mouse, the gate-word translation, the x-z segment with its lazily computed normal,
// and the path-graph lookups by exact position. CTerrain's members of the same names call them
// with its own cell counts and matrices (TerrainServices.cpp).
#include <cstdint>

#include "core/VectorMath.h"
#include "platform/gfx/d3dx/D3DXMath.h"

struct PovSet;
struct PovNode;
struct PovLink;

// Maps 201 and 301 are laid 5120 units off the origin along x.
constexpr float kMapShift201 = 5120.0f;
constexpr int32_t kGateKey = 61457;     // 0xF011
constexpr int32_t kGateTarget = 25100;
constexpr int kFineGridHalf = 256;      // the 512 x 512 fine grid of 10-unit cells
constexpr float kFineGridCell = 10.0f;

// x shifted for maps 201 and 301 (z is never shifted).
float ShiftedMapX(int32_t map, float x);

void WorldToFineGrid(float x, float y, float z, int32_t out[2]);

// The map size answered for the mini map and the war windows: 1600 x 1600 on the maps 401-403
// and 501-503, else the counts times 40.
void MapSizeFor(int32_t map, int n1, int n2, int32_t* first, int32_t* second);

// The record behind object message 1021 (25 words; the sender's own fields are not read).
struct BoxPickQuery {
    float boxMin[3];
    float boxMax[3];
    int32_t screenX;
    int32_t screenY;
    int32_t rest[17];
};
static_assert(sizeof(BoxPickQuery) == 100);

// The ray-box test of the pick: 0 for a box with min = max, 1 with the origin inside (bounds
// included), else whether the ray hits it in front of the origin.
int RayHitsBox(const float boxMin[3], const float boxMax[3], const float origin[3],
               const float direction[3]);
// The pick of the box under the screen position: the mouse ray from the projection and view
// matrices and the back-buffer size.
int PickBoxOnScreen(const BoxPickQuery& query, unsigned width, unsigned height,
                    const platform::gfx::D3DXMATRIX& projection,
                    const platform::gfx::D3DXMATRIX& view);

// The one-entry gate table: 61457 becomes ((25100 | 0xFF000000) << 4) | (value & 15); 1 when
// translated, else the value stays and 0.
int32_t TranslateGateWord(int32_t& value);

// A segment in the x-z plane; its normal is computed when first asked for. Whoever changes a
// or b clears the flag.
struct Segment2D {
    rozu::vector2 a{0, 0}, b{0, 0};
    rozu::vector2 normal{0, 0};
    uint8_t normalValid = 0;

    Segment2D() = default;
    Segment2D(const rozu::vector2& pa, const rozu::vector2& pb) : a(pa), b(pb) {}
    void Direction(rozu::vector2& out) const;
    // normal = (d.y, -d.x) of d = normalise(b - a); a zero segment gives a zero normal.
    void ComputeNormal();
};
// The signed distance of p from the segment's line along its normal, and the side test with a
// tolerance: 2 beyond +tolerance, 1 below -tolerance, else 0.
float SegmentSignedDistance(Segment2D& s, const rozu::vector2& p);
int SegmentSide(Segment2D& s, const rozu::vector2& p, float tolerance);

// The first node (link) of the set whose position (node's position) equals the point exactly.
PovNode* FindPovNodeAt(float x, float y, float z, PovSet& set);
PovLink* FindPovLinkAt(float x, float y, float z, PovSet& set);

float MaxOfFour(float a, float b, float c, float d);
float MinOfFour(float a, float b, float c, float d);
void ScaleVector2(rozu::vector2& v, float factor);

// The order in which the vertex buffer holds a cell's four grid corners: (r + 1, c), (r, c),
// (r + 1, c + 1), (r, c + 1) as {row offset, column offset}.
constexpr int kCellCornerOrder[4][2] = {{1, 0}, {0, 0}, {1, 1}, {0, 1}};
