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

#include "WorldSections.h"
#include "world/space/CSpace.h"

namespace datatool {

using OctreeBytes = std::vector<uint8_t>;

struct OctreeChildDesc;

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
    std::vector<OctreeChildDesc> children;
    std::optional<int32_t> meshCountField, cellCountField, childCountField;
};

// A child entry: its slot (first) and its node (second).
struct OctreeChildDesc {
    OctreeChildDesc(int32_t slot, OctreeNodeDesc node) : first(slot), second(std::move(node)) {}
    int32_t first;
    OctreeNodeDesc second;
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

// The boxes of mesh records (their bounds) for GridOctree.
std::vector<OctreeMeshBox> OctreeMeshBoxes(const std::vector<MeshDesc>& meshes);

// The tree-form section of a map of columns x rows terrain cells (40 units each) holding the
// given meshes: a grid tree split down to leaves of at most 4 x 4 cells, heights spanning the
// meshes and the ground. Appends to out; for the map-file assembler.
void WriteGridOctreeSection(OctreeBytes& out, int columns, int rows,
                            const std::vector<MeshDesc>& meshes);

}  // namespace datatool
