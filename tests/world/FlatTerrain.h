#pragma once
// A flat terrain of N1 x N2 cells of 40 units at height 0, laid out as the path graph's cell
// conversion expects (x grows with the x index, z shrinks with the z index), for the path-graph
// tests and fuzz target. It answers every height with 0.
#include <vector>

#include "world/terrain/TerrainCell.h"

namespace worldtest {

class FlatTerrain final : public PathTerrain {
public:
    FlatTerrain(int rows, int columns)
        : rows_(rows),
          columns_(columns),
          // Only the cells a row holds are kept (the real terrain's rows are a fixed stride
          // apart; here nothing depends on that), so a fuzz input's terrain is small to make.
          cells_(size_t(rows > 0 ? rows : 0) * size_t(Width())) {
        const int h1 = rows / 2, h2 = columns / 2;
        for (int z = 0; z < rows; ++z)
            for (int x = 0; x < columns && x < kTerrainRowStride; ++x) {
                TerrainCell& c = cells_[size_t(z) * size_t(Width()) + size_t(x)];
                const float minX = float(x - h1) * kTerrainCellSize;
                const float maxZ = float(h2 - z) * kTerrainCellSize;
                const float maxX = minX + kTerrainCellSize, minZ = maxZ - kTerrainCellSize;
                c.boxMin = {minX, 0, minZ};
                c.boxMax = {maxX, 0, maxZ};
                c.triangles[0][0] = {minX, 0, maxZ};
                c.triangles[0][1] = {maxX, 0, minZ};
                c.triangles[0][2] = {minX, 0, minZ};
                c.triangles[1][0] = {minX, 0, maxZ};
                c.triangles[1][1] = {maxX, 0, maxZ};
                c.triangles[1][2] = {maxX, 0, minZ};
                c.centre = {(minX + maxX) / 2, 0, (minZ + maxZ) / 2};
            }
    }
    int CellRows() const override { return rows_; }
    int CellColumns() const override { return columns_; }
    TerrainCell* CellAt(int x, int z) override {
        if (x < 0 || z < 0 || x >= columns_ || z >= rows_ || x >= kTerrainRowStride)
            return nullptr;
        return &cells_[size_t(z) * size_t(Width()) + size_t(x)];
    }
    bool GetTopHeight(platform::gfx::D3DXVECTOR3& p, int) override {
        p.y = 0;
        return true;
    }

private:
    // The cells of a row that exist: the columns, at most the real terrain's stride.
    int Width() const {
        return columns_ < 0 ? 0 : columns_ < kTerrainRowStride ? columns_ : kTerrainRowStride;
    }

    int rows_, columns_;
    std::vector<TerrainCell> cells_;
};

}  // namespace worldtest
