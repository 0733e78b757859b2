/*
 * Serialises octree and space-cell descriptions into a byte buffer, and builds the octree for a
 * terrain grid. The grid path works out the height range and the depth, splits the grid
 * recursively into a node tree, then writes that tree depth first. The writers only append, so the
 * order of the calls is the order in the file. Counts come from the lists unless an override is
 * set, which changes the number written but not the entries after it.
 */
#include "OctreeSections.h"

#include <algorithm>
#include <cstring>

#include "world/octree/OctreeFormat.h"

namespace datatool {

namespace {

// Copies the value's memory as it stands, padding and host byte order included, so T must be
// trivially copyable and hold no pointers or containers.
template <class T>
void Put(OctreeBytes& out, const T& value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof(T));
}

// Writes the head, the two lists if the node is a leaf, then the children, each as its slot
// followed by its whole subtree. The lists of a node with leaf 0 are dropped.
void PutNode(OctreeBytes& out, const OctreeNodeDesc& n) {
    octreeformat::NodeHead h{};
    std::memcpy(h.centre, n.centre.data(), sizeof h.centre);
    std::memcpy(h.maximum, n.maximum.data(), sizeof h.maximum);
    std::memcpy(h.minimum, n.minimum.data(), sizeof h.minimum);
    h.id = n.id;
    h.leaf = n.leaf;
    h.flagB = n.flagB;
    h.valueA = n.valueA;
    Put(out, h);
    if (n.leaf) {
        Put(out, n.meshCountField.value_or(static_cast<int32_t>(n.meshIds.size())));
        for (int32_t id : n.meshIds)
            Put(out, id);
        Put(out, n.cellCountField.value_or(static_cast<int32_t>(n.cells.size())));
        for (const auto& c : n.cells) {
            Put(out, c.first);
            Put(out, c.second);
        }
    }
    // Leaves write this count too, normally 0.
    Put(out, n.childCountField.value_or(static_cast<int32_t>(n.children.size())));
    for (const auto& child : n.children) {
        Put(out, child.first);
        PutNode(out, child.second);
    }
}

// Holds what stays the same through the recursion, plus the id counter. It keeps a reference to
// the meshes, which must outlive the builder.
struct GridBuilder {
    float cellSize, minY, maxY;
    int levels;
    const std::vector<OctreeMeshBox>& meshes;
    int32_t nextId = 0;

    OctreeNodeDesc Build(int c0, int r0, int c1, int r1, int depth) {
        OctreeNodeDesc n;
        // Taken before the children are built, so a parent's id is lower than those of its subtree
        // and the root gets 0.
        n.id = nextId++;
        n.minimum = {c0 * cellSize, minY, r0 * cellSize};
        n.maximum = {c1 * cellSize, maxY, r1 * cellSize};
        for (int i = 0; i < 3; ++i)
            n.centre[i] = (n.minimum[i] + n.maximum[i]) * 0.5f;
        // A single cell is never split, even with levels left.
        const bool split = depth < levels && (c1 - c0 > 1 || r1 - r0 > 1);
        if (!split) {
            n.leaf = 1;
            for (int r = r0; r < r1; ++r)
                for (int c = c0; c < c1; ++c)
                    n.cells.emplace_back(c, r);
            // Only x and z are compared, and touching counts as meeting, so a mesh on a border is
            // listed in the leaves on both sides.
            for (const OctreeMeshBox& m : meshes)
                if (m.maximum[0] >= n.minimum[0] && m.minimum[0] <= n.maximum[0] &&
                    m.maximum[2] >= n.minimum[2] && m.minimum[2] <= n.maximum[2])
                    n.meshIds.push_back(m.id);
            return n;
        }
        // A side one cell wide puts the middle at its end, which leaves the upper half empty.
        // Columns 0..1 and rows 0..2 give cm 1 and rm 1, so only slots 0 and 2 get a child, and
        // the slot numbers keep their meaning.
        const int cm = c1 - c0 > 1 ? (c0 + c1) / 2 : c1;
        const int rm = r1 - r0 > 1 ? (r0 + r1) / 2 : r1;
        const int boxes[4][4] = {{c0, r0, cm, rm}, {cm, r0, c1, rm}, {c0, rm, cm, r1},
                                 {cm, rm, c1, r1}};
        for (int slot = 0; slot < 4; ++slot) {
            const int* b = boxes[slot];
            if (b[0] >= b[2] || b[1] >= b[3])
                continue;
            n.children.emplace_back(slot, Build(b[0], b[1], b[2], b[3], depth + 1));
        }
        return n;
    }
};

}  // namespace

void WriteOctreeSection(OctreeBytes& out, const OctreeNodeDesc& root, int32_t header) {
    Put(out, header);
    PutNode(out, root);
}

void WriteSpaceSection(OctreeBytes& out, const std::vector<SpaceCellDesc>& cells,
                       const std::vector<SpaceLinkDesc>& links,
                       std::optional<int32_t> cellCountField) {
    Put(out, cellCountField.value_or(static_cast<int32_t>(cells.size())));
    for (const SpaceCellDesc& c : cells) {
        Put(out, c.minimum);
        Put(out, c.maximum);
        Put(out, c.centre);
        Put(out, c.valueA);
        Put(out, c.id);
        Put(out, c.meshCountField.value_or(static_cast<int32_t>(c.meshIds.size())));
        for (int32_t id : c.meshIds)
            Put(out, id);
        Put(out, c.lightCountField.value_or(static_cast<int32_t>(c.lights.size())));
        for (const SpaceLight& l : c.lights)
            Put(out, l);
    }
    // No count goes ahead of the link records; each has only its own neighbour count.
    for (const SpaceLinkDesc& l : links) {
        Put(out, l.cellId);
        Put(out, l.countField.value_or(static_cast<int32_t>(l.neighbours.size())));
        for (int32_t id : l.neighbours)
            Put(out, id);
    }
}

OctreeNodeDesc GridOctree(int columns, int rows, float cellSize, int levels,
                          const std::vector<OctreeMeshBox>& meshes, float minY, float maxY) {
    GridBuilder b{cellSize, minY, maxY, levels, meshes};
    // A zero or negative size is raised to 1, so there is at least one cell.
    return b.Build(0, 0, std::max(columns, 1), std::max(rows, 1), 0);
}

std::vector<OctreeMeshBox> OctreeMeshBoxes(const std::vector<MeshDesc>& meshes) {
    std::vector<OctreeMeshBox> boxes;
    boxes.reserve(meshes.size());
    for (const MeshDesc& m : meshes)
        boxes.push_back({m.meshId, m.boundsMin, m.boundsMax});
    return boxes;
}

void WriteGridOctreeSection(OctreeBytes& out, int columns, int rows,
                            const std::vector<MeshDesc>& meshes) {
    // The range starts at the ground's -100..500 and meshes can only widen it.
    float minY = -100.0f, maxY = 500.0f;
    for (const MeshDesc& m : meshes) {
        minY = std::min(minY, m.boundsMin[1]);
        maxY = std::max(maxY, m.boundsMax[1]);
    }
    int levels = 0;
    // Halving rounds up because an odd split leaves the larger part in the upper half: 20 goes to
    // 10, 5, 3, giving three levels. A map of 4 x 4 or less gets 0 here, raised to 1 below.
    for (int span = std::max(columns, rows); span > 4; span = (span + 1) / 2)
        ++levels;
    WriteOctreeSection(out, GridOctree(columns, rows, 40.0f, std::max(levels, 1),
                                       OctreeMeshBoxes(meshes), minY, maxY));
}

}  // namespace datatool
