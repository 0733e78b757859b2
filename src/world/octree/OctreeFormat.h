#pragma once
// The octree section of the ".TOM" container, the last section of the file. The tree form is a
// header value and the root node record; every node record carries its box, its id and its leaf
// flag, a leaf its mesh ids and terrain cells, and every node its children, each after its child
// slot. The flat form (cells of CSpace) is described in world/space/CSpace.h.
#include <cstddef>
#include <cstdint>

namespace octreeformat {

#pragma pack(push, 1)
// The fixed head of a node record: centre, maximum corner, minimum corner, id, leaf flag,
// flag B (not used), value A (not used).
struct NodeHead {
    float centre[3];
    float maximum[3];
    float minimum[3];
    int32_t id;
    uint8_t leaf;
    uint8_t flagB;
    int32_t valueA;
};
#pragma pack(pop)
static_assert(sizeof(NodeHead) == 46, "node head");

constexpr int kChildSlots = 4;
// No map nests deeper than a handful of levels; a deeper tree is a broken file (and a stack the
// reader would otherwise exhaust).
constexpr int kMaxDepth = 64;
// A cell entry is (column, row) into the terrain's records, 129 to a row.
constexpr int32_t kCellRowStride = 129;
constexpr int32_t kMaxCellRows = 128;
constexpr size_t kCellEntryBytes = 8;
constexpr size_t kChildEntryMinBytes = 4 + sizeof(NodeHead) + 4;

}  // namespace octreeformat
