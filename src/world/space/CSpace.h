#pragma once
// The flat form of the octree section: a list of boxes ("space cells"), each with the meshes in
// it, a set of point lights and links to up to 16 neighbouring cells. The culling pass tests the
// cells instead of tree nodes when the octree is read in this form.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/d3dx/D3DXMath.h"

class CMesh;
class MapFileReader;

constexpr int kSpaceNeighbourSlots = 16;
constexpr int kSpaceVisibleSlots = 512;

#pragma pack(push, 1)
// One light as the file stores it (32 bytes).
struct SpaceLight {
    float position[3] = {0, 0, 0};
    int32_t red = 255, green = 255, blue = 255;
    int32_t range = 100;
    int32_t valueE = 0;
};
#pragma pack(pop)
static_assert(sizeof(SpaceLight) == 32, "space light");

struct SpaceCell {
    platform::gfx::D3DXVECTOR3 maximum{0, 0, 0}, minimum{0, 0, 0}, centre{0, 0, 0};
    int32_t neighbourCount = 0;
    int32_t valueA = 0;
    int32_t id = -1;
    int visible = 0;
    int32_t lightCount = -1;
    std::vector<CMesh*> meshes;  // not owned
    SpaceCell* neighbours[kSpaceNeighbourSlots] = {};
    std::vector<SpaceLight> lights;

    int ContainsPoint(float x, float y, float z) const;
};

class CSpace {
public:
    CSpace() = default;
    explicit CSpace(int owner) : owner_(owner) {}
    virtual ~CSpace() = default;
    CSpace(const CSpace&) = delete;
    CSpace& operator=(const CSpace&) = delete;

    // 1 when the section was read; 0 without a mesh manager or for a broken section (neighbour
    // counts above 16, links naming no cell, counts past the bytes left).
    int Load(MapFileReader& file);
    SpaceCell* FindCell(int32_t id);
    void ClearVisible();
    SpaceCell* FindCellAt(float x, float y, float z);
    int TrackCell(float x, float y, float z, SpaceCell*& cell);

    int CellCount() const { return cellCount_; }
    SpaceCell* CellAt(int i) {
        return i >= 0 && i < static_cast<int>(cells_.size()) ? cells_[static_cast<size_t>(i)].get()
                                                             : nullptr;
    }
    int Owner() const { return owner_; }

private:
    int owner_ = 0;
    std::vector<std::unique_ptr<SpaceCell>> cells_;
    int32_t cellCount_ = 0;
    SpaceCell* visible_[kSpaceVisibleSlots] = {};
    int visibleCount_ = 0;
};
