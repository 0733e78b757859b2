#pragma once
// The layout of the texture, terrain and water sections of the ".TOM" map container: the
// records as stored (little-endian, back to back, no padding) and the limits the readers hold
// them to. The section readers and the data tool's writers both take the layout from here.
#include <cstddef>
#include <cstdint>

namespace terrainformat {

// Texture section: int32 count T (0 or less: none), then T entries of int32 id (replaced by
// the entry's index), int32 kept value, int32 name length, name bytes (no terminator).
//
// Terrain section: int32 A (cell rows), int32 B (cell columns), (A+1) x (B+1) GridVertex
// (rows outer), int32 N, N SurfaceRecord, A x B cell records (row-major: int32 S, S int32
// surface ids, int32 M, M int32 mesh ids, 2 TriangleRecord, CellTail), int32 L, L layer
// records (int32 length, name bytes, int32 mask length, mask name bytes), 15 bytes of shadow
// texture name (zero padded), then for phases day, night, dawn, evening and every grid vertex
// in grid order a diffuse and a specular ARGB word.
//
// Water section: int32 texture count, per texture int32 length and name bytes; int32 surface
// count, per surface int32 name length, name bytes, float speed U, float speed V, int32 vertex
// count V, V WaterVertex.
constexpr int32_t kMaxCells = 128;      // A and B: 1..128
constexpr int32_t kMaxLayers = 16;      // L: 0..16
constexpr int32_t kMaxNameBytes = 255;  // texture and layer names are shorter than 256 bytes
constexpr size_t kShadowNameBytes = 15;
constexpr int32_t kMaxWaterNameBytes = 63;  // water names are shorter than 64 bytes
constexpr int kPhaseCount = 4;

constexpr uint32_t kTerrainFvf = 0x2D2;  // position, normal, diffuse, specular, two uv pairs
constexpr uint32_t kWaterFvf = 0x1D2;    // position, normal, diffuse, specular, one uv pair

struct GridVertex {
    float position[3];
    float normal[3];
    uint32_t diffuse;
    uint32_t specular;
    float u0, v0;  // layer textures
    float u1, v1;  // shadow texture
};
static_assert(sizeof(GridVertex) == 48);

struct SurfaceRecord {
    int32_t id;
    int32_t extra;  // 1000: a door surface
    float p0[3], p1[3], p2[3];
    float normal[3];
    float d;
};
static_assert(sizeof(SurfaceRecord) == 60);

struct TriangleRecord {
    float p0[3], p1[3], p2[3];
    float normal[3];
    float d;
};
static_assert(sizeof(TriangleRecord) == 52);

struct CellTail {
    int32_t noGround;
    int32_t value2;
    int32_t value3;
    int32_t layerFlags[kMaxLayers];
};
static_assert(sizeof(CellTail) == 76);

// The smallest cell record: the two counts, two triangles and the tail.
constexpr size_t kMinCellRecordBytes = 8 + 2 * sizeof(TriangleRecord) + sizeof(CellTail);

struct WaterVertex {
    float position[3];
    float normal[3];
    uint32_t diffuse;  // alpha: the surface's opacity
    uint32_t specular;
    float u, v;
};
static_assert(sizeof(WaterVertex) == 40);

}  // namespace terrainformat
