#pragma once
// A banner or flag placed on a map: a grid of mass points joined by damped springs, simulated
// in the flag's own space with explicit Euler steps, placed in the world by its mesh's matrix
// and drawn with a texture of the map's texture set. The map's mesh section makes one for each
// cloth mesh through the factory InstallClothFlags registers; its record follows the mesh's.
#include <cstdint>
#include <vector>

#include "model/ClothFlagInstall.h"
#include "model/Tassel.h"
#include "world/mesh/CMesh.h"

class MapFileReader;
namespace rozu {
class cTexture;
class cIndexBuffer;
class cVertexBuffer;
}  // namespace rozu

// The shared buffers bound the size of every flag.
constexpr int kFlagMaxVertices = 56;
constexpr int kFlagMaxTriangles = 84;
constexpr int kFlagMaxColumns = kTasselMaxColumns;
constexpr int kFlagMaxRows = kTasselMaxRows;
constexpr int kFlagIndexCapacity = 252;
constexpr int kFlagRecordFixedBytes = 81;  // plus 20 per vertex
constexpr float kFlagTotalMass = 100.0f;
constexpr float kFlagPoleRadius = 1.0f;

// How a flag hangs.
namespace FlagKind {
constexpr int32_t kLeftEdge = 1;
constexpr int32_t kTopEdge = 2;
constexpr int32_t kBothSides = 3;
constexpr int32_t kPole = 4;
}  // namespace FlagKind

// The record a flag reads after its mesh's record in the map file (81 + 20 n bytes).
struct FlagRecord {
    int32_t kind = FlagKind::kTopEdge;
    uint8_t columnsMinusOne = 0;
    int32_t triangleCount = 0;
    int32_t vertexCountField = -1;  // -1: the number of vertices given
    std::vector<ClothGridVertex> vertices;
    int32_t textureId = -1;
    float placement[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};
void PutFlagRecord(std::vector<uint8_t>& out, const FlagRecord& record);
std::vector<uint8_t> FlagRecordBytes(const FlagRecord& record);

// One node a pole pushed out: its row and column (-1 for none) and where it was put.
struct ClothPoleHit {
    int32_t row = -1, column = -1;
    float corrected[3] = {0, 0, 0};
};

// The shared dynamic vertex buffer of every flag ("ClothVBFlag"), made by the first flag.
rozu::cVertexBuffer* FlagVertexBuffer();
int LiveFlagCount();

class CFlag : public MeshClothFlag {
public:
    CFlag();
    ~CFlag() override;
    CFlag(const CFlag&) = delete;
    CFlag& operator=(const CFlag&) = delete;

    // Reads the record (the whole record is consumed whenever it lies inside the file; false
    // only when it does not), looks its texture up and builds the grid.
    bool LoadFromMap(MapFileReader& file) override;
    void Simulate(float stepSeconds) override { Step(stepSeconds); }
    void UpdateVertices() override { CopyToVertices(); }
    void Draw(const platform::gfx::D3DXMATRIX& world) override { Render(world); }

    // Builds nodes, springs and the triangle list from the vertex array; makes the buffers.
    void Init();
    void ComputeForces();
    void Step(float seconds);
    void CopyToVertices();
    // False when nothing was drawn (no grid, buffer or device).
    bool Render(const platform::gfx::D3DXMATRIX& world);
    void BuildDrawVertices(std::vector<ClothDrawVertex>& out) const;
    int FindPoleHits();
    void ApplyPoleHits();

    int Columns() const { return columnsMinusOne + 1; }
    int Rows() const { return rowsMinusOne + 1; }
    int NodeCount() const { return nodeCount_; }
    int DrawTriangleCount() const { return static_cast<int>(indices.size() / 3); }
    ClothParticle& Node(int row, int column) { return nodes[row * Columns() + column]; }
    const ClothParticle& Node(int row, int column) const {
        return nodes[row * Columns() + column];
    }
    rozu::cIndexBuffer* IndexBuffer() const { return indexBuffer_; }

    rozu::cTexture* texture = nullptr;  // the map's, not owned
    int32_t kind = 0;
    int32_t shaderMode = 0;
    float rest[kFlagMaxColumns * kFlagMaxRows][3] = {};
    uint8_t columnsMinusOne = 0;
    int32_t rowsMinusOne = -1, vertexCount = 0, triangleCount = 0, springCount = 0;
    float gravity = -32.174f, structuralStiffness = 500.0f, shearStiffness = 600.0f;
    float springDamping = 2.0f, dragCoefficient = 0.01f;
    std::vector<uint16_t> indices;
    std::vector<ClothGridVertex> vertices;  // grid order
    ClothParticle nodes[kFlagMaxColumns * kFlagMaxRows];
    std::vector<ClothSpring> springs;
    std::vector<ClothPoleHit> poleHits;
    float wind[3] = {0, 0, 0};
    float windStrength = 100.0f;
    float placement[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    int (*random)(int, int) = ClothRandomRange;

private:
    void ResetToRest();

    int nodeCount_ = 0;
    rozu::cIndexBuffer* indexBuffer_ = nullptr;  // one reference held
};
