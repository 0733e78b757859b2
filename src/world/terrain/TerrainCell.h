#pragma once
// The terrain's cell records: the ground triangles, the object surfaces and meshes standing on
// the cell, its texture layers, and the parts the path graph reads and fills. The terrain
// (class 5, CTerrain.h) owns the records, 129 to a row of equal z index, and implements
// PathTerrain for the path graph it creates.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/d3dx/D3DXMath.h"

struct PovSet;
struct PovLink;
class CMesh;

constexpr int kTerrainLayerSlots = 16;

// One object surface (a walkable face of a map object), shared by every cell it covers. The
// plane is normal.x * x + normal.y * y + normal.z * z + d = 0.
struct TerrainSurface {
    int32_t id = 0;
    int32_t extra = 0;  // 1000: a door surface (detached by message 1118)
    platform::gfx::D3DXVECTOR3 p[3] = {};
    platform::gfx::D3DXVECTOR3 normal{0, 0, 0};
    float d = 0.0f;
};
constexpr int32_t kDoorSurfaceValue = 1000;

// The plane of one ground triangle (its corners are TerrainCell::triangles).
struct TerrainPlane {
    platform::gfx::D3DXVECTOR3 normal{0, 0, 0};
    float d = 0.0f;
};

constexpr int kTerrainRowStride = 129;
constexpr int kMaxTerrainCells = 128;  // N1 and N2 are at most this
constexpr float kTerrainCellSize = 40.0f;

// A cell's visible flag, read and written as an int. The octree that lists the cell keeps the
// flags of all its cells side by side and shares them with the cells (Bind): marking the few
// hundred cells in view then writes a few cache lines instead of touching every record. The
// flag's value lives there once bound, in the record until then. A copy of a cell is a cell of
// its own (it takes the value, not the binding); a moved cell keeps its binding.
class CellVisibleFlag {
public:
    CellVisibleFlag() = default;
    CellVisibleFlag(const CellVisibleFlag& other) : own_(other) {}
    CellVisibleFlag(CellVisibleFlag&& other) noexcept
        : slot_(std::move(other.slot_)), own_(other.own_) {
        other.own_ = *this;
    }
    CellVisibleFlag& operator=(const CellVisibleFlag& other) { return *this = int32_t(other); }
    CellVisibleFlag& operator=(CellVisibleFlag&& other) noexcept {
        if (this != &other) {
            slot_ = std::move(other.slot_);
            own_ = other.own_;
            other.own_ = *this;
        }
        return *this;
    }
    CellVisibleFlag& operator=(int32_t value) {
        (slot_ ? *slot_ : own_) = value;
        return *this;
    }
    operator int32_t() const { return slot_ ? *slot_ : own_; }
    // Moves the flag to `slot`, which takes the present value.
    void Bind(std::shared_ptr<int32_t> slot) {
        if (!slot)
            return;
        *slot = *this;
        slot_ = std::move(slot);
    }
    const int32_t* Slot() const { return slot_.get(); }

private:
    std::shared_ptr<int32_t> slot_;
    int32_t own_ = 0;
};

struct TerrainCell {
    int32_t firstVertex = 0;  // (row * (N2 + 1) + column) * 2 in the terrain's vertex buffer
    // Set by the octree for the cells in view (cleared by message 1050 before each pass).
    CellVisibleFlag visible;
    platform::gfx::D3DXVECTOR3 boxMin{0, 0, 0}, boxMax{0, 0, 0};
    int32_t attribute = 0;
    // The path-graph sets registered in the cell: capacity from the graph file, count used.
    std::vector<PovSet*> povSets;
    int32_t povSetCount = 0;
    // The links of closed outlines whose edges touch the cell (built by the terrain).
    std::vector<PovLink*> povLinks;
    // The two ground triangles: the first one's third vertex is the corner with the smallest x
    // and z, the second one's second vertex the corner with the largest x and z.
    platform::gfx::D3DXVECTOR3 triangles[2][3] = {};
    platform::gfx::D3DXVECTOR3 centre{0, 0, 0};
    TerrainPlane planes[2];
    float radius = 0.0f;
    float unusedFloat = -1.0f;
    // Nonzero: no ground here; heights come from the surfaces alone and the cell is not drawn.
    int32_t noGround = 0;
    int32_t value2 = 0, value3 = 1;  // kept from the file
    int32_t layerFlags[kTerrainLayerSlots] = {1};  // flag k: texture layer k covers the cell
    // The object surfaces over the cell, in file order; an entry becomes null when a door
    // detaches its surface. The records belong to the terrain's surface table.
    std::vector<TerrainSurface*> surfaces;
    int32_t surfaceCount = -1;
    std::vector<CMesh*> meshes;  // not owned
};

// The grid the path graph registers its sets in and its queries walk.
class PathTerrain {
public:
    virtual int CellRows() const = 0;     // N1: rows of equal z index
    virtual int CellColumns() const = 0;  // N2: cells in a row
    // The record of x index and z index, null outside the grid.
    virtual TerrainCell* CellAt(int xIndex, int zIndex) = 0;
    // Sets the position's height to the ground of the walking layer (false outside the map).
    virtual bool GetTopHeight(platform::gfx::D3DXVECTOR3& position, int layerMask) = 0;

protected:
    ~PathTerrain() = default;
};
