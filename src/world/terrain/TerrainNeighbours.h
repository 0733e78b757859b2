#pragma once
// What the terrain asks of the map's other managers, which the map load creates and hands it:
// the path graph (outline step tests, crossings and path searches), the region manager (zone
// attribute bits and gate regions), the fog manager's zone switch and the event manager's
// object positions. Each is an interface here so that the terrain's queries do not depend on
// how those managers are built; the map load attaches the real ones, tests attach fakes.
#include <cstdint>
#include <vector>

#include "platform/gfx/d3dx/D3DXMath.h"

struct PathPoint;

// One outline crossing found by the path graph's crossing search.
struct OutlineCrossing {
    // Nonzero: the outline leads from one region set into the other instead of blocking.
    int32_t transition = 0;
    int32_t visited = 0;
};

class TerrainPathGraph {
public:
    virtual ~TerrainPathGraph() = default;
    // The step test of a move: false refuses the step; a transition crossed on the way swaps
    // the mover's mask (15 <-> 240).
    virtual bool TestStep(const platform::gfx::D3DXVECTOR3& from,
                          const platform::gfx::D3DXVECTOR3& to, int32_t* mask) = 0;
    // Clears the search and visited marks (the start of each clip).
    virtual void ResetSearchMarks() = 0;
    // The first outline crossing of the segment among the sets whose kind bits contain every
    // bit of the mask, skipping visited ones; null when the segment crosses none.
    virtual OutlineCrossing* FindFirstCrossing(const platform::gfx::D3DXVECTOR3& from,
                                               const platform::gfx::D3DXVECTOR3& to,
                                               int32_t mask, int flag) = 0;
    // Where the segment (fx, fz) - (tx, tz) meets the crossing's outline edge.
    virtual bool CrossingPoint(const OutlineCrossing& crossing, float fx, float fz, float tx,
                               float tz, float& x, float& z) = 0;
    // Path searches.
    virtual bool IsNewLayout() const = 0;
    virtual void FindPathNew(const platform::gfx::D3DXVECTOR3& from,
                             const platform::gfx::D3DXVECTOR3& to, int32_t mask,
                             std::vector<PathPoint>& path) = 0;
    virtual int FindPathOld(const platform::gfx::D3DXVECTOR3& from,
                            const platform::gfx::D3DXVECTOR3& to, int32_t mask,
                            std::vector<PathPoint>& path) = 0;
    virtual void FindPathSegment(const platform::gfx::D3DXVECTOR3& from,
                                 const platform::gfx::D3DXVECTOR3& to, int32_t mask,
                                 std::vector<PathPoint>& path) = 0;
    // The graph's exit point of the segment and its direction; false when there is none.
    virtual bool FindExitPoint(const platform::gfx::D3DXVECTOR3& from,
                               const platform::gfx::D3DXVECTOR3& to,
                               platform::gfx::D3DXVECTOR3& point,
                               platform::gfx::D3DXVECTOR3& direction) = 0;
    // The preparation after loading: edge lengths, the outline lists of the cells, the edge
    // normals, and with the check on the outline check (how many sets it reported).
    virtual void ComputeOutlineEdgeLengths() = 0;
    virtual void BuildCellOutlineLists() = 0;
    virtual void ComputeOutlineEdgeNormals() = 0;
    virtual int CheckPovSets() = 0;
    virtual void DrawDebug() {}
};

class TerrainRegions {
public:
    virtual ~TerrainRegions() = default;
    // The 64-bit attribute bits at the point under the kind mask (0 outside every region).
    virtual uint64_t AttributesAt(const platform::gfx::D3DXVECTOR3& point, uint64_t kindMask) = 0;
    // The same, with the point also inside the regions' outer box in y (the path queries').
    virtual uint64_t AttributesInBoxAt(const platform::gfx::D3DXVECTOR3& point,
                                       uint64_t kindMask) {
        return AttributesAt(point, kindMask);
    }
    // 0 none, 1 gate, 2 PK-propensity gate, with the 16-bit gate word.
    virtual int GateRegionAt(const platform::gfx::D3DXVECTOR3& point, uint16_t& word) = 0;
    // The point of the last successful query (the gate request sends it).
    virtual platform::gfx::D3DXVECTOR3 LastQueryPoint() const = 0;
    virtual void DrawDebug() {}
};

class TerrainFogZones {
public:
    virtual ~TerrainFogZones() = default;
    // The zone bits 0x10, 0x20, 0x40 and 0x80 of the attribute's high word.
    virtual void SetZoneFlags(uint32_t highWord) = 0;
};

class TerrainEvents {
public:
    virtual ~TerrainEvents() = default;
    // The position of the event object of the key, false when the key has none.
    virtual bool FindEvent(int key, platform::gfx::D3DXVECTOR3& position) = 0;
};
