#pragma once
// The layout of the render-unit and mesh sections of the ".TOM" map container: the records as
// stored (little-endian, back to back, no padding) and the limits the readers hold them to.
// The section readers and the data tool's writers both take the layout from here.
#include <cstddef>
#include <cstdint>

namespace mapformat {

// The engine's buffer pools take 16-bit vertex and index counts.
constexpr int64_t kMaxBufferCount = 65535;

// Render-unit section: int32 unit count U, then U records:
//   int32 unit id, int32 texture id, int32 vertex count V, int32 animated;
//   animated: matrix A, matrix B (16 floats each), then
//     file version below 1.3: int32 K, K LegacyKey;
//     1.3 or more: KeyframeHeader, P position, R rotation, S scale AnimKey;
//   int32 morph;
//   morph: int32 frame count F, int32 length in ticks, F x (int32 tick, V RenderUnitVertex);
//   else: V RenderUnitVertex;
//   int32 index count I, I uint16 indices, int32 reserved.
struct RenderUnitVertex {
    float position[3];
    float normal[3];
    float u, v;
};
static_assert(sizeof(RenderUnitVertex) == 32);

// A position, rotation (x, y, z, w) or scale key; positions and scales leave w unread.
struct AnimKey {
    int32_t tick;
    float x, y, z, w;
};
static_assert(sizeof(AnimKey) == 20);

// A rotation key of files older than version 1.3: tick, quaternion x, y, z, w.
using LegacyKey = AnimKey;

struct KeyframeHeader {
    float frameRate;
    float frameCount;
    float ticksPerFrame;
    int32_t positionKeys;
    int32_t rotationKeys;
    int32_t scaleKeys;
};
static_assert(sizeof(KeyframeHeader) == 24);

struct UnitHeader {
    int32_t unitId;
    int32_t textureId;
    int32_t vertexCount;
    int32_t animated;
};
static_assert(sizeof(UnitHeader) == 16);

constexpr size_t kMatrixBytes = 64;
// The smallest unit record: header, morph flag, index count, reserved.
constexpr size_t kMinUnitRecordBytes = sizeof(UnitHeader) + 12;

// Mesh section: 4 MeshPhaseLight (phases day, night, dawn, evening), int32 mesh count M,
// M mesh records, M link entries (int32 mesh id, int32 L, L int32 linked mesh ids).
// Mesh record: MeshRecordHeader; int32 animated (file version 1.4 or more); kind 2: int32 light
// type; kind 3: the cloth flag's own record; other kinds: int32 colour count N, then for each
// phase N diffuse and N specular ARGB words.
struct MeshPhaseLight {
    uint32_t reserved0;
    uint32_t lightColour;  // ARGB
    uint32_t reserved1;
    float reserved2[3];
};
static_assert(sizeof(MeshPhaseLight) == 24);

struct MeshRecordHeader {
    int32_t meshId;
    int32_t unitId;
    float world[16];  // row-major, translation in the fourth row
    int32_t kind;
    uint32_t flags;
    float boundsMax[3];
    float boundsMin[3];
};
static_assert(sizeof(MeshRecordHeader) == 104);

constexpr int32_t kMeshOrdinary = 0;
constexpr int32_t kMeshSeeThrough = 1;
constexpr int32_t kMeshLightGlow = 2;
constexpr int32_t kMeshClothFlag = 3;
constexpr int kPhaseCount = 4;
// Bytes of the colours of one vertex: diffuse and specular for each of the four phases.
constexpr size_t kColourBytesPerVertex = 2 * kPhaseCount * sizeof(uint32_t);
constexpr size_t kMinLinkEntryBytes = 8;

}  // namespace mapformat
