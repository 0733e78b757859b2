#pragma once
// A navigation mesh: triangular cells joined across their shared sides, read from a navigation
// section, with point location, snapping onto the mesh, motion and line-of-sight walks from
// cell to cell, an A* search over cells, waypoints on the crossed sides and a smoothing pass.
// It stands on its own: the map load does not make one (walking uses the path graph and the
// terrain's tests), so nothing in the client calls it yet.
//
// The mesh works in the x-z plane (y is up) and takes heights from the cell planes. Cells are
// wound clockwise seen from above, so every side's normal (dz, -dx) points into the cell.
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/gfx/d3dx/D3DXMath.h"

class MapFileReader;
namespace platform::gfx {
class IDirect3DDevice9;
}

constexpr int32_t kNavMaxCellId = 100000;
constexpr int32_t kNavNoLink = -1;
constexpr size_t kNavCellRecordBytes = 40;  // id and three corners
constexpr size_t kNavLinkRecordBytes = 16;  // id and three neighbour ids

class CNavCellSet;

// One side in the x-z plane; its normal is worked out on first use.
struct CNavSide {
    platform::gfx::D3DXVECTOR2 start{0, 0}, end{0, 0};
    platform::gfx::D3DXVECTOR2 normal{0, 0};
    bool normalReady = false;
};

class CNavCell {
public:
    void Init(int32_t id, const platform::gfx::D3DXVECTOR3& a, const platform::gfx::D3DXVECTOR3& b,
              const platform::gfx::D3DXVECTOR3& c);

    float HeightAt(float x, float z) const;
    bool ContainsPoint(float x, float z);
    // 1: the end lies inside; 2: the segment leaves through a side (next, side, crossing set);
    // 0: neither.
    int ClassifySegment(const platform::gfx::D3DXVECTOR3& s, const platform::gfx::D3DXVECTOR3& e,
                        CNavCell** next, int* side, platform::gfx::D3DXVECTOR3* crossing);
    void PullInside(platform::gfx::D3DXVECTOR3& p);
    bool LinkIfShared(CNavCell& other);
    void SetHeuristic(const platform::gfx::D3DXVECTOR3& goal);
    // Offers the cell to the running search from parent (or none) at the given cost.
    void QueryForPath(CNavCellSet& set, CNavCell* parent, float cost);
    void ProcessCell(CNavCellSet& set);
    platform::gfx::D3DXVECTOR3 WaypointOnSide(int side, const platform::gfx::D3DXVECTOR3& p0,
                                              const platform::gfx::D3DXVECTOR3& p1) const;
    const platform::gfx::D3DXVECTOR2& SideNormal(int side);
    int SideTo(const CNavCell* other) const;  // the side linked to other, or -1
    const platform::gfx::D3DXVECTOR3& Corner(int i) const { return i == 0 ? a : i == 1 ? b : c; }

    int32_t id = 0;
    platform::gfx::D3DXVECTOR3 normal{0, 1, 0}, point{0, 0, 0};
    float d = 0;
    platform::gfx::D3DXVECTOR3 a{0, 0, 0}, b{0, 0, 0}, c{0, 0, 0}, centre{0, 0, 0};
    CNavSide sides[3];
    CNavCell* links[3] = {nullptr, nullptr, nullptr};
    uint32_t searchNumber = 0;
    float arrivalCost = 0, heuristic = 0;
    bool open = false;
    int arrivalWall = 0;
    platform::gfx::D3DXVECTOR3 mid[3];
    float wallDistance[3] = {0, 0, 0};
};

// The search's open list: (cell, total cost) ordered as a heap, the smallest total on top.
class CNavHeap {
public:
    void Clear() { items_.clear(); }
    bool Empty() const { return items_.empty(); }
    void Push(CNavCell* cell, float total);
    CNavCell* Pop();
    void Update(CNavCell* cell, float total);

private:
    std::vector<std::pair<CNavCell*, float>> items_;
};

struct CNavWaypoint {
    platform::gfx::D3DXVECTOR3 position{0, 0, 0};
    CNavCell* cell = nullptr;
};

struct CNavPath {
    platform::gfx::D3DXVECTOR3 start{0, 0, 0}, end{0, 0, 0};
    CNavCell* startCell = nullptr;
    CNavCell* endCell = nullptr;
    std::vector<CNavWaypoint> waypoints;
    // From the waypoint after the next one on, the furthest in line of sight of waypoint i.
    size_t NextVisibleWaypoint(CNavCellSet& set, size_t i) const;
};

class CNavCellSet {
public:
    CNavCellSet() = default;
    CNavCellSet(const CNavCellSet&) = delete;
    CNavCellSet& operator=(const CNavCellSet&) = delete;

    // count cells from the reader; 0 on an id above the limit (the cells read so far stay).
    int ReadCells(MapFileReader& r, int32_t count);
    // count link records; 0 on an id of -1 or one that names no cell.
    int ReadLinks(MapFileReader& r, int32_t count);
    CNavCell* AddCell(int32_t id, const platform::gfx::D3DXVECTOR3& a,
                      const platform::gfx::D3DXVECTOR3& b, const platform::gfx::D3DXVECTOR3& c);
    CNavCell* FindById(int32_t id) const;
    void LinkAllCells();
    void CopyFrom(const CNavCellSet& other);

    CNavCell* ClosestCell(const platform::gfx::D3DXVECTOR3& p);
    void SnapToCell(CNavCell* cell, platform::gfx::D3DXVECTOR3& p);
    bool LineOfSight(CNavCell* cell, const platform::gfx::D3DXVECTOR3& s,
                     const platform::gfx::D3DXVECTOR3& e);
    int ResolveMotion(platform::gfx::D3DXVECTOR3& start, platform::gfx::D3DXVECTOR3& end,
                      CNavCell*& cell);
    bool BuildPath(CNavPath& path, CNavCell* startCell, const platform::gfx::D3DXVECTOR3& start,
                   CNavCell* endCell, const platform::gfx::D3DXVECTOR3& end);
    bool PickCell(const platform::gfx::D3DXVECTOR3& origin, const platform::gfx::D3DXVECTOR3& dir,
                  platform::gfx::D3DXVECTOR3* hit);

    size_t Count() const { return cells_.size(); }
    CNavCell* Cell(size_t i) const { return i < cells_.size() ? cells_[i].get() : nullptr; }
    uint32_t searchCounter = 0;
    platform::gfx::D3DXVECTOR3 goal{0, 0, 0};
    CNavHeap heap;

private:
    std::vector<std::unique_ptr<CNavCell>> cells_;
};

// One cell of the debug draw's flat table; links are positions in the same table (-1: none).
struct CNavFlatEntry {
    int32_t id = 0;
    platform::gfx::D3DXVECTOR3 corners[3];
    float extra[4] = {0, 0, 0, 0};
    int32_t links[3] = {-1, -1, -1};
};

class CNavigation {
public:
    explicit CNavigation(intptr_t owner = 0) : owner_(owner) {}
    virtual ~CNavigation();
    CNavigation(const CNavigation&) = delete;
    CNavigation& operator=(const CNavigation&) = delete;

    // 1 or 0; replaces the cell set. Reads never go past the section's records.
    int ReadNavigationSection(MapFileReader& r);
    // The closest cell of the point and the point moved into it (null cell: empty mesh).
    std::pair<platform::gfx::D3DXVECTOR3, CNavCell*> SnapPoint(const platform::gfx::D3DXVECTOR3& p);
    // The smoothed waypoints from start to the end point snapped onto the mesh; on failure the
    // output is left as it was.
    bool FindPath(const platform::gfx::D3DXVECTOR3& start, const platform::gfx::D3DXVECTOR3& end,
                  CNavCell* startCell, std::vector<platform::gfx::D3DXVECTOR3>& out);
    int ResolveMotion(platform::gfx::D3DXVECTOR3& start, platform::gfx::D3DXVECTOR3& end,
                      CNavCell*& cell);
    void DrawDebug(platform::gfx::IDirect3DDevice9* device);

    CNavCellSet* Cells() { return cells_.get(); }
    const CNavPath& Path() const { return path_; }
    const std::vector<CNavWaypoint>& Smoothed() const { return smoothed_; }
    const std::vector<CNavFlatEntry>& FlatTable() const { return flat_; }
    intptr_t Owner() const { return owner_; }
    int selected = -1;

private:
    void RebuildFlatTable();

    intptr_t owner_ = 0;
    std::unique_ptr<CNavCellSet> cells_;
    CNavPath path_;
    std::vector<CNavWaypoint> smoothed_;
    std::vector<CNavFlatEntry> flat_;
};

// The writer of a navigation section (the cell count, the cell records, the link records).
namespace navsection {
struct CellDesc {
    int32_t id = 0;
    float corners[3][3] = {};
    int32_t links[3] = {kNavNoLink, kNavNoLink, kNavNoLink};
    bool otherLinkId = false;  // the link record names linkRecordId instead of the cell's id
    int32_t linkRecordId = 0;
};
std::vector<uint8_t> Write(const std::vector<CellDesc>& cells);
}  // namespace navsection
