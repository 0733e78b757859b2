#pragma once
// Writers of the octree section of the ".TOM" container, both forms: the node tree that the map
// load reads, and the flat list of space cells. Each appends to a buffer, so the map-file
// assembler can put the section after the others; a count field can be given a wrong value on
// purpose to make a broken file.
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "world/space/CSpace.h"

namespace datatool {

using OctreeBytes = std::vector<uint8_t>;

struct OctreeNodeDesc {
    std::array<float, 3> centre = {0, 0, 0};
    std::array<float, 3> maximum = {0, 0, 0};
    std::array<float, 3> minimum = {0, 0, 0};
    int32_t id = 0;
    uint8_t leaf = 0;
    uint8_t flagB = 0;
    int32_t valueA = 0;
    std::vector<int32_t> meshIds;                    // leaves only
    std::vector<std::pair<int32_t, int32_t>> cells;  // (column, row); leaves only
    std::vector<std::pair<int32_t, OctreeNodeDesc>> children;  // (slot, node)
    std::optional<int32_t> meshCountField, cellCountField, childCountField;
};

// The tree form: header value, then the root record.
void WriteOctreeSection(OctreeBytes& out, const OctreeNodeDesc& root, int32_t header = 0);

struct SpaceCellDesc {
    std::array<float, 3> minimum = {0, 0, 0}, maximum = {0, 0, 0}, centre = {0, 0, 0};
    int32_t valueA = 0;
    int32_t id = 0;
    std::vector<int32_t> meshIds;
    std::vector<SpaceLight> lights;
    std::optional<int32_t> meshCountField, lightCountField;
};
struct SpaceLinkDesc {
    int32_t cellId = 0;
    std::vector<int32_t> neighbours;
    std::optional<int32_t> countField;
};

// The flat form: cell count, the cell records, then the link records (in the order given).
void WriteSpaceSection(OctreeBytes& out, const std::vector<SpaceCellDesc>& cells,
                       const std::vector<SpaceLinkDesc>& links,
                       std::optional<int32_t> cellCountField = std::nullopt);

// A mesh's box for the grid tree builder.
struct OctreeMeshBox {
    int32_t id = 0;
    std::array<float, 3> minimum = {0, 0, 0}, maximum = {0, 0, 0};
};

// A tree over a columns x rows grid of terrain cells of cellSize units from the origin, split in
// four (x and z halves, slots 0..3) down to `levels` levels below the root; every leaf lists
// its cells and the meshes whose box meets it. Heights span minY..maxY. Node ids count from 0
// in depth-first order.
OctreeNodeDesc GridOctree(int columns, int rows, float cellSize, int levels,
                          const std::vector<OctreeMeshBox>& meshes, float minY, float maxY);

}  // namespace datatool
