#pragma once
// The parts of the terrain's cell records and grid that the path graph reads and fills. The
// terrain (class 5) owns the records, 129 to a row of equal z index, and implements PathTerrain
// for the path graph it creates; the terrain's own fields of a cell are added where it is built.
#include <cstdint>
#include <vector>

#include "platform/gfx/d3dx/D3DXMath.h"

struct PovSet;
struct PovLink;

constexpr int kTerrainRowStride = 129;
constexpr int kMaxTerrainCells = 128;  // N1 and N2 are at most this
constexpr float kTerrainCellSize = 40.0f;

struct TerrainCell {
    int32_t visible = 0;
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
