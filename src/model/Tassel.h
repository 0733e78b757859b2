#pragma once
// A tassel: a small cloth strip stored after an add-on mesh's faces as a grid of vertices. The
// add-on keeps up to four. Each is a grid of mass points joined by damped springs (the top row
// hangs from the add-on), stepped with explicit Euler steps and drawn from two buffers every
// tassel shares ("ClothVBTassel" and "ClothIB" in the resource pools).
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

class NetReader;

namespace rozu {
class cVertexBuffer;
class cIndexBuffer;
}  // namespace rozu

namespace modelfiles {
using Bytes = std::vector<uint8_t>;
}

constexpr int kTasselMaxColumns = 8;
constexpr int kTasselMaxRows = 11;
constexpr int kTasselMaxNodes = kTasselMaxColumns * kTasselMaxRows;
constexpr int kTasselRecordHead = 10;
constexpr int kTasselVertexBytes = 32;
// The shared buffers hold the largest grid: its vertices (twice over) and its triangle list.
constexpr int kTasselBufferVertices = 176;
constexpr int kTasselBufferIndices = 420;
constexpr uint32_t kClothDrawFvf = 0x112;  // position, normal, one uv
constexpr float kClothStepSeconds = 0.016f;
constexpr int kClothMaxSteps = 4;
constexpr int kClothMaxSubsteps = 64;
constexpr float kClothRunaway = 1.0e4f;  // a node this far from its rest position has diverged

struct TasselVertex {
    float x = 0, y = 0, z = 0, u = 0, v = 0;
};
using ClothGridVertex = TasselVertex;

struct ClothParticle {
    float mass = 0, inverseMass = 0;
    float x = 0, y = 0, z = 0, u = 0, v = 0;
    float velocity[3] = {0, 0, 0};
    float acceleration[3] = {0, 0, 0};
    float force[3] = {0, 0, 0};
    int32_t pinned = 0;  // takes no forces and never moves
};

struct ClothSpring {
    int32_t rowA = 0, columnA = 0, rowB = 0, columnB = 0;
    float stiffness = 0, damping = 0, restLength = 0;
};

struct ClothDrawVertex {
    float x, y, z, nx, ny, nz, u, v;
};
static_assert(sizeof(ClothDrawVertex) == 32);

// Divides by the length (1 when the length is at most 0.0001), then flushes tiny components.
void SafeNormalize(float v[3]);

// The springs of an R x C grid of nodes: structural ones to the right and down neighbours, shear
// ones along both diagonals, each at rest at its nodes' present distance.
template <class NodeAt>
void AddGridSprings(std::vector<ClothSpring>& springs, int R, int C, float structural,
                    float shear, float damping, NodeAt&& nodeAt) {
    auto add = [&](int r0, int c0, int r1, int c1, float stiffness) {
        ClothSpring s;
        s.rowA = r0, s.columnA = c0, s.rowB = r1, s.columnB = c1;
        s.stiffness = stiffness;
        s.damping = damping;
        const ClothParticle &a = nodeAt(r0, c0), &b = nodeAt(r1, c1);
        const float d[3] = {a.x - b.x, a.y - b.y, a.z - b.z};
        s.restLength = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        springs.push_back(s);
    };
    for (int r = 0; r < R; ++r)
        for (int c = 0; c < C; ++c) {
            if (c < C - 1)
                add(r, c, r, c + 1, structural);
            if (r < R - 1)
                add(r, c, r + 1, c, structural);
            if (r < R - 1 && c < C - 1)
                add(r, c, r + 1, c + 1, shear);
            if (c > 0 && r < R - 1)
                add(r, c, r + 1, c - 1, shear);
        }
}

// Adds each spring's pull (towards its rest length, damped along it) to the two nodes it joins;
// a pinned node takes none, and two nodes on one spot pull in no direction.
template <class NodeAt>
void AddSpringForces(const std::vector<ClothSpring>& springs, NodeAt&& nodeAt) {
    for (const ClothSpring& s : springs) {
        ClothParticle &a = nodeAt(s.rowA, s.columnA), &b = nodeAt(s.rowB, s.columnB);
        const float d[3] = {a.x - b.x, a.y - b.y, a.z - b.z};
        const float dv[3] = {a.velocity[0] - b.velocity[0], a.velocity[1] - b.velocity[1],
                             a.velocity[2] - b.velocity[2]};
        const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        if (!(len > 1e-6f))
            continue;
        const float dot = dv[0] * d[0] + dv[1] * d[1] + dv[2] * d[2];
        const float f = -(dot / len * s.damping + (len - s.restLength) * s.stiffness);
        for (int k = 0; k < 3; ++k) {
            const float pull = f * d[k] / len;
            if (!a.pinned)
                a.force[k] += pull;
            if (!b.pinned)
                b.force[k] -= pull;
        }
    }
}
// Steps for one frame: at most four, each 0.016 s, or one of the frame time when shorter.
int ClothStepCount(float frameSeconds, float* stepSeconds);
// a + |random| mod (b - a + 1), clamped to a .. b, from the process-wide random source.
int ClothRandomRange(int a, int b);

// One record as the file holds it (after its two leading bytes).
struct TasselRecord {
    uint8_t columnsMinusOne = 0;
    uint8_t kind = 0;  // 1: columns from the highest x; 3: spacing measured vertically
    int32_t triangleCount = 0;
    std::vector<TasselVertex> vertices;
};
void PutTasselRecord(modelfiles::Bytes& out, const TasselRecord& rec);

// The shared buffers, made on the first tassel while the pools are registered and found again
// by name afterwards (nullptr without pools or a device).
rozu::cVertexBuffer* TasselVertexBuffer();
rozu::cIndexBuffer* TasselIndexBuffer();

class Tassel {
public:
    Tassel();
    virtual ~Tassel() = default;
    virtual int Step(int, int, int) { return 1; }

    // Reads the counts and vertices that follow the two leading bytes and builds the grid
    // (nodes, springs, triangle list). False (nothing kept) when a count is negative, larger
    // than the bytes left, or the grid has more than 8 columns or 11 rows.
    bool ReadFile(NetReader& r, uint8_t columnsMinusOne, uint8_t kind, std::string* error);

    int Columns() const { return columnsMinusOne + 1; }
    int Rows() const { return rowsMinusOne + 1; }
    int NodeCount() const { return vertexCount > 0 ? Columns() * Rows() : 0; }
    int DrawTriangleCount() const { return static_cast<int>(triangles.size() / 3); }
    ClothParticle& Node(int row, int column) { return nodes[row * Columns() + column]; }

    void ComputeForces();
    void StepOnce(float seconds);
    // The frame's steps (see ClothStepCount), each split into Substeps equal ones; returns
    // the frame's step count.
    int Advance(float frameSeconds);
    int Substeps(float stepSeconds) const;
    void ResetToRest();
    void CopyToVertices();
    // Draw vertices with area-weighted normals, one per node.
    void BuildDrawVertices(std::vector<ClothDrawVertex>& out) const;
    // Fills the shared buffers and draws at the device's current world transform. False when
    // there is nothing to draw or no buffer or device.
    bool Draw();

    float totalMass = 0, triangleMass = 0;
    int32_t kind = 0;
    int32_t unused = 0;
    float placement[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float rest[kTasselMaxNodes][3] = {};
    uint8_t columnsMinusOne = 0;
    int32_t rowsMinusOne = 0, vertexCount = 0, triangleCount = 0, springCount = 0;
    float previous[3] = {0, 0, 0};
    std::vector<uint16_t> triangles;  // the grid's triangle list, within the file's count
    std::vector<TasselVertex> grid;   // row by row from the highest y
    ClothParticle nodes[kTasselMaxNodes];
    std::vector<ClothSpring> springs;
    std::vector<float> spare;  // vertex count x 5 entries of 5 floats
    float wind[3] = {0, 0, 0};
    float windStrength = 100.0f;
    float gravity = -32.174f, structuralStiffness = 500.0f, shearStiffness = 600.0f;
    float springDamping = 2.0f, dragCoefficient = 0.01f;
    int (*random)(int, int) = ClothRandomRange;

private:
    // Nodes (masses, pinned top row, rest positions), springs and triangle list from the grid.
    void BuildGrid();
};
