#pragma once
// The writer of a map's path graph, "%d_POV.TOM", in the old layout (no header, 12-byte links)
// or the new one ("TQPF", a version, 24-byte links with the edge normal). The reader is
// CPathFinding::LoadGraph (src/world/path); docs/data-formats.md describes the layout.
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace datatool {

struct PovNodeDesc {
    int32_t id = 0;
    std::array<float, 3> position = {0, 0, 0};
    int32_t kind = 0;
    std::array<float, 3> third = {0, 0, 0};  // an open set's outer point (the portal point)
};

struct PovLinkDesc {
    int32_t node = 0, next = 0, previous = 0;
    std::array<float, 3> normal = {0, 0, 0};  // new layout only
};

struct PovSetDesc {
    int32_t kind = 0;
    int32_t layerMask = 15;
    int32_t hasOwner = 0;
    int32_t ownerId = 0;
    std::vector<PovNodeDesc> nodes;
    std::vector<PovLinkDesc> links;
    std::vector<std::pair<int32_t, int32_t>> cells;  // x index, z index
    std::optional<int32_t> nodeCountField, linkCountField, cellCountField;
};

struct PathGraphDesc {
    bool newLayout = false;
    float version = 1.0f;
    int rows = 0, columns = 0;  // N1, N2 of the terrain
    // Capacity of every cell, row by row; empty: the number of registrations the sets make.
    std::vector<int32_t> capacities;
    std::vector<PovSetDesc> sets;
    std::optional<int32_t> setCountField;
};

std::vector<uint8_t> PathGraphFile(const PathGraphDesc& graph);

// A closed outline through the corners (x, z at height 0), each corner linked to the next and
// the one before; ids from firstId. Its cells are left to the caller.
PovSetDesc ClosedOutline(const std::vector<std::array<float, 2>>& corners, int32_t firstId = 1);
// An open line of the kind through the points; the first node's third vector is the portal.
PovSetDesc OpenLine(int32_t kind, const std::vector<std::array<float, 2>>& points,
                    std::array<float, 3> portal, int32_t firstId = 1);

}  // namespace datatool
