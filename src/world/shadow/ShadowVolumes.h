#pragma once
// Stencil shadow volumes of triangle meshes, built two ways. ShadowVolume extrudes a mesh's
// silhouette for one light direction on the CPU and draws the result as a triangle list.
// VShadowVolume turns a mesh file into a closed shadow mesh for extrusion in a vertex shader
// (each face with its own vertices carrying the face normal, degenerate quads joining the
// faces), or loads one prepared in a file, and keeps up to 100 of them by name. Nothing in the
// client draws with them yet; the models draw the characters' shadows themselves.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/d3dx/D3DXMath.h"

namespace platform::gfx {
class IDirect3DDevice9;
class IDirect3DVertexBuffer9;
class IDirect3DIndexBuffer9;
}  // namespace platform::gfx

constexpr uint32_t kShadowVolumeMaxPositions = 32000;
constexpr float kShadowExtrusion = 40.0f;
constexpr int kMaxShadowMeshes = 100;
constexpr float kShadowWeldTolerance = 0.001f;
constexpr const char* kShadowNotClosed = "Warning: geometry is not a closed volume.\n";
constexpr const char* kShadowTooManyIndices = "Shadow Volume exceeded 0x10000 indices.\n";
constexpr const char* kShadowTooManyVertices = "Shadow Volume exceeded 0x10000 vertices.\n";
constexpr size_t kShadowFileVertexBytes = 32;  // position first
constexpr size_t kShadowMeshFileCountsOffset = 108;

// A mesh as the builders read it: vertices of `stride` bytes with the position first, and
// three 16-bit indices per face.
struct ShadowSourceMesh {
    const uint8_t* vertices = nullptr;
    uint32_t vertexCount = 0;
    uint32_t stride = 32;
    const uint16_t* indices = nullptr;
    uint32_t faceCount = 0;
};

class ShadowVolume {
public:
    ShadowVolume() = default;
    virtual ~ShadowVolume() = default;

    // Appends the extruded silhouette of the mesh for the light vector (in the mesh's space).
    // The volume never passes 32,000 positions: edges beyond that are left out (false).
    bool BuildFromMesh(const ShadowSourceMesh& mesh, float lx, float ly, float lz);
    void Render(platform::gfx::IDirect3DDevice9* device);
    void Clear() { vertexCount_ = 0; }

    uint32_t VertexCount() const { return vertexCount_; }
    const platform::gfx::D3DXVECTOR3* Vertices() const { return vertices_.data(); }
    // The silhouette of the last build, as (i0, i1) vertex index pairs.
    const std::vector<std::pair<uint16_t, uint16_t>>& Edges() const { return edges_; }

private:
    void AddEdge(uint16_t a, uint16_t b);

    std::vector<platform::gfx::D3DXVECTOR3> vertices_ =
        std::vector<platform::gfx::D3DXVECTOR3>(kShadowVolumeMaxPositions);
    uint32_t vertexCount_ = 0;
    std::vector<std::pair<uint16_t, uint16_t>> edges_;  // grows with the mesh
};

// A vertex of a generated shadow mesh (28 bytes).
struct ShadowMeshVertex {
    float position[3];
    uint32_t zero;
    float normal[3];
};
static_assert(sizeof(ShadowMeshVertex) == 28, "shadow vertex");

// The geometry of a generated shadow mesh. closed is false when edges found no partner.
struct ShadowMeshGeometry {
    std::vector<ShadowMeshVertex> vertices;
    std::vector<uint16_t> indices;
    bool closed = true;
};
// Positions and faces to the closed shadow mesh; writes the debug texts of the warnings.
ShadowMeshGeometry BuildShadowMeshGeometry(const std::vector<platform::gfx::D3DXVECTOR3>& positions,
                                           const std::vector<uint16_t>& faceIndices);

// One shadow mesh of a VShadowVolume.
struct ShadowVolumeMesh {
    platform::gfx::IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    platform::gfx::IDirect3DIndexBuffer9* indexBuffer = nullptr;
    uint32_t fileValue = 0;
    uint8_t fileBytes[50] = {};
    uint32_t vertexCount = 0;
    uint32_t triangleCount = 0;
    char name[256] = {};
};

class VShadowVolume {
public:
    explicit VShadowVolume(platform::gfx::IDirect3DDevice9* device);
    virtual ~VShadowVolume();
    VShadowVolume(const VShadowVolume&) = delete;
    VShadowVolume& operator=(const VShadowVolume&) = delete;

    ShadowVolumeMesh* FindShadowMesh(const char* name);
    // "%s\datas\Mesh\%s" (install root, name) prepared as a shadow mesh; null when the file
    // does not open, its counts do not fit the file, a buffer cannot be made or the list holds
    // 100 meshes already.
    ShadowVolumeMesh* LoadShadowMesh(const char* name);
    // The same file as an ordinary mesh (counts at byte 108), turned into a shadow mesh.
    ShadowVolumeMesh* BuildShadowMesh(const char* name);

    int HardwareVertexShaders() const { return hardwareShaders_; }
    int Count() const { return static_cast<int>(meshes_.size()); }

private:
    ShadowVolumeMesh* Append(ShadowVolumeMesh* mesh);
    platform::gfx::IDirect3DDevice9* device_;
    int hardwareShaders_ = 0;
    std::vector<ShadowVolumeMesh*> meshes_;
};

std::string ShadowMeshFilePath(const char* name);
