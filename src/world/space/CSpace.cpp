/*
 * Loads a map's space cells and finds the cell a point lies in. Loading makes two passes: the
 * first reads the boxes with their meshes and lights, the second links neighbours by id once the
 * whole list exists. FindCellAt scans the full list, while TrackCell tries a known cell and its
 * direct neighbours. CSpace owns the cells, and the links are plain pointers to them.
 */
#include "world/space/CSpace.h"

#include <algorithm>
#include <cstring>

#include "world/map/MapFile.h"
#include "world/mesh/CMesh.h"
#include "world/mesh/CMeshMng.h"

namespace gfx = platform::gfx;

namespace {

constexpr size_t kCellFixedBytes = 9 * sizeof(float) + 3 * sizeof(int32_t);

bool ReadVector(MapFileReader& file, gfx::D3DXVECTOR3& v) {
    float f[3];
    if (!file.Read(f, sizeof f))
        return false;
    v = gfx::D3DXVECTOR3(f[0], f[1], f[2]);
    return true;
}

// The point test with a zero extent on some axis: that axis holds only the centre itself.
bool AxisHolds(float p, float centre, float maximum) {
    // The box is taken as symmetric about its centre, so the stored minimum plays no part. With
    // centre 10 and maximum 14 the factor is 0.125: p = 14 gives 0.5 and holds, p = 15 gives 0.625
    // and does not.
    const float extent = maximum - centre;
    if (extent == 0.0f)
        return p == centre;
    const float f = (0.5f / extent) * (p - centre);
    return f >= -0.5f && f <= 0.5f;
}

bool Holds(const SpaceCell& c, float x, float y, float z) {
    return AxisHolds(x, c.centre.x, c.maximum.x) && AxisHolds(y, c.centre.y, c.maximum.y) &&
           AxisHolds(z, c.centre.z, c.maximum.z);
}

}  // namespace

int SpaceCell::ContainsPoint(float x, float y, float z) const {
    // A zero extent makes the factor infinite and the test fail, as the division would.
    const float p[3] = {x, y, z};
    const float c[3] = {centre.x, centre.y, centre.z};
    const float m[3] = {maximum.x, maximum.y, maximum.z};
    for (int i = 0; i < 3; ++i) {
        const float extent = m[i] - c[i];
        if (extent == 0.0f)
            return 0;
        const float f = (0.5f / extent) * (p[i] - c[i]);
        // The negated range also turns away NaN, which fails both comparisons.
        if (!(f >= -0.5f && f <= 0.5f))
            return 0;
    }
    return 1;
}

int CSpace::Load(MapFileReader& file) {
    CMeshMng* meshes = FindMeshManager();
    if (!meshes)
        return 0;
    cells_.clear();
    cellCount_ = 0;
    int32_t n = 0;
    // Checks the count against the bytes left before reserving memory for it, at 56 bytes a cell:
    // 10 cells need 560.
    if (!file.Get(n) || !file.Holds(n, kCellFixedBytes + 2 * sizeof(int32_t)))
        return 0;
    cells_.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        auto cell = std::make_unique<SpaceCell>();
        if (!ReadVector(file, cell->minimum) || !ReadVector(file, cell->maximum) ||
            !ReadVector(file, cell->centre) || !file.Get(cell->valueA) || !file.Get(cell->id))
            return 0;
        int32_t m = 0;
        if (!file.Get(m) || !file.Holds(m, sizeof(int32_t)))
            return 0;
        cell->meshes.reserve(static_cast<size_t>(m));
        for (int32_t k = 0; k < m; ++k) {
            int32_t id = 0;
            file.Get(id);
            CMesh* mesh = meshes->FindMesh(id);
            if (mesh && mesh->boundsMax.y == mesh->boundsMin.y)
                mesh->flat = 1;
            // An id that finds no mesh still adds a null entry, so users of the list must check
            // for null.
            cell->meshes.push_back(mesh);
        }
        int32_t lights = 0;
        if (!file.Get(lights) || !file.Holds(lights, sizeof(SpaceLight)))
            return 0;
        cell->lightCount = lights;
        // Cleared, then filled from the file.
        cell->lights.assign(static_cast<size_t>(lights), SpaceLight{{0, 0, 0}, 0, 0, 0, 0, 0});
        for (SpaceLight& l : cell->lights) {
            file.Read(&l, sizeof l);
        }
        cells_.push_back(std::move(cell));
    }
    // FindCell looks no further than this count, so it has to be set before the links below are
    // resolved.
    cellCount_ = n;
    for (int32_t i = 0; i < n; ++i) {
        int32_t id = 0, k = 0;
        if (!file.Get(id) || !file.Get(k))
            return 0;
        SpaceCell* cell = FindCell(id);
        if (!cell || k < 0 || k > kSpaceNeighbourSlots || !file.Holds(k, sizeof(int32_t)))
            return 0;
        cell->neighbourCount = k;
        for (int32_t s = 0; s < k; ++s) {
            int32_t neighbour = 0;
            file.Get(neighbour);
            // An unknown neighbour id leaves a null slot and loading goes on, whereas an unknown
            // id for the cell itself ends it.
            cell->neighbours[s] = FindCell(neighbour);
        }
    }
    return 1;
}

// With duplicate ids the first cell in file order wins.
SpaceCell* CSpace::FindCell(int32_t id) {
    const int n = std::min<int>(cellCount_, static_cast<int>(cells_.size()));
    for (int i = 0; i < n; ++i)
        if (cells_[static_cast<size_t>(i)]->id == id)
            return cells_[static_cast<size_t>(i)].get();
    return nullptr;
}

void CSpace::ClearVisible() {
    for (int i = 0; i < visibleCount_ && i < kSpaceVisibleSlots && visible_[i]; ++i)
        visible_[i]->visible = 0;
    visibleCount_ = 0;
    std::memset(visible_, 0, sizeof visible_);
}

SpaceCell* CSpace::FindCellAt(float x, float y, float z) {
    for (auto& c : cells_)
        if (Holds(*c, x, y, z))
            return c.get();
    return nullptr;
}

// The caller's cell is tested first, so a point on a shared border does not switch cells. On 0 the
// reference is left unchanged.
int CSpace::TrackCell(float x, float y, float z, SpaceCell*& cell) {
    if (!cell)
        return 0;
    if (Holds(*cell, x, y, z))
        return 1;
    for (int i = 0; i < cell->neighbourCount && i < kSpaceNeighbourSlots; ++i) {
        SpaceCell* n = cell->neighbours[i];
        if (n && Holds(*n, x, y, z)) {
            cell = n;
            return 1;
        }
    }
    return 0;
}
