#pragma once
// The cell rectangle a test outline's corners span, worked out through the path graph's own cell
// conversion on the given terrain, for listing an outline's cells in a generated graph.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "world/path/CPathFinding.h"

namespace worldtest {

using Corners = std::vector<std::array<float, 2>>;

inline std::vector<std::pair<int32_t, int32_t>> CellsAround(PathTerrain* terrain, int cells,
                                                            const Corners& pts) {
    CPathFinding probe(terrain);
    int x0 = cells, z0 = cells, x1 = -1, z1 = -1;
    for (auto& p : pts) {
        int x = 0, z = 0;
        EXPECT_TRUE(probe.WorldToCell(Vec3(p[0], 0, p[1]), x, z));
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        z0 = std::min(z0, z), z1 = std::max(z1, z);
    }
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int z = z0; z <= z1; ++z)
        for (int x = x0; x <= x1; ++x)
            out.push_back({x, z});
    return out;
}

}  // namespace worldtest
