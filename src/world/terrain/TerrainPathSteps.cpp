/*
 * Derives the data that outline searches need from a loaded path graph and its terrain. Separate
 * passes store a length on each link, list the links of closed outlines in the terrain cells they
 * touch, and give each link a unit x-z normal; links lacking either node are skipped.
 * RunTerrainPathSteps runs the passes and then the optional overlap check. The results live in the
 * links and cells, so they go stale if nodes move.
 */
#include "world/terrain/TerrainPathSteps.h"

#include <algorithm>
#include <cmath>

#include "platform/base/MessageBox.h"
#include "world/path/CPathFinding.h"
#include "world/terrain/TerrainCell.h"

void ComputePathEdgeLengths(CPathFinding& graph) {
    for (int32_t i = 0; i < graph.SetCount(); ++i)
        for (PovLink& l : graph.SetAt(i).links) {
            if (!l.node || !l.next)
                continue;
            const Vec3& a = l.node->position;
            const Vec3& b = l.next->position;
            const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
            l.length = std::sqrt(dx * dx + dy * dy + dz * dz);
        }
}

void BuildPathCellOutlineLists(CPathFinding& graph) {
    PathTerrain* terrain = graph.Terrain();
    if (!terrain)
        return;
    // The cells list the links of this graph alone: those of a graph loaded before it over the
    // same terrain went with that graph, and a walk that met them read freed links.
    for (int z = 0; z < terrain->CellRows(); ++z)
        for (int x = 0; x < terrain->CellColumns(); ++x)
            if (TerrainCell* cell = terrain->CellAt(x, z))
                cell->povLinks.clear();
    for (int32_t i = 0; i < graph.SetCount(); ++i) {
        PovSet& s = graph.SetAt(i);
        // Only a ring qualifies: closed, with one link per node. Four nodes with four links pass,
        // four nodes with three links are an open chain, and two links are excluded because they
        // enclose no area.
        const bool polygon = s.kind == PovKind::kClosed && s.linkCount == s.nodeCount &&
                             s.linkCount != 2;
        if (!polygon)
            continue;
        for (PovLink& l : s.links) {
            if (!l.node || !l.next)
                continue;
            const Vec3& a = l.node->position;
            const Vec3& b = l.next->position;
            int ax, az, bx, bz;
            const bool inA = graph.WorldToCell(a, ax, az);
            const bool inB = graph.WorldToCell(b, bx, bz);
            if (!inA && !inB)
                continue;
            const int columns = terrain->CellColumns(), rows = terrain->CellRows();
            auto clampX = [&](int v) { return std::clamp(v, 0, columns - 1); };
            auto clampZ = [&](int v) { return std::clamp(v, 0, rows - 1); };
            if (!inA) {
                ax = bx;
                az = bz;
            }
            if (!inB) {
                bx = ax;
                bz = az;
            }
            // The cells spanned by the two ends are only candidates: ends in cells (2,3) and (4,5)
            // give nine, and the segment test drops those the edge misses.
            for (int z = clampZ(std::min(az, bz)); z <= clampZ(std::max(az, bz)); ++z)
                for (int x = clampX(std::min(ax, bx)); x <= clampX(std::max(ax, bx)); ++x) {
                    TerrainCell* cell = terrain->CellAt(x, z);
                    if (cell && SegmentTouchesCell(a.x, a.z, b.x, b.z, *cell))
                        cell->povLinks.push_back(&l);
                }
        }
    }
}

void ComputePathEdgeNormals(CPathFinding& graph) {
    for (int32_t i = 0; i < graph.SetCount(); ++i)
        for (PovLink& l : graph.SetAt(i).links) {
            if (!l.node || !l.next)
                continue;
            const Vec3& a = l.node->position;
            const Vec3& b = l.next->position;
            const float dx = b.x - a.x, dz = b.z - a.z;
            const float len = std::hypot(dx, dz);
            // The perpendicular of the edge, (-dz, dx) scaled to length 1. An edge with no x-z
            // extent gets a zero normal instead of a division by zero.
            float nx = len > 0 ? -dz / len : 0.0f, nz = len > 0 ? dx / len : 0.0f;
            const Vec3& outer = l.node->outer;
            l.windingFlag = 0;
            // A negative dot product means the normal points away from the outer point. For a =
            // (0,0), b = (4,0) the normal is (0,1); with outer at (0,-1) the product is -1, so it
            // becomes (0,-1) and the flag is set.
            if (nx * (outer.x - a.x) + nz * (outer.z - a.z) < 0.0f) {
                nx = -nx;
                nz = -nz;
                l.windingFlag = 1;
            }
            l.normal2D[0] = nx;
            l.normal2D[1] = nz;
        }
}

int CheckPathOutlines(CPathFinding& graph) {
    int reported = 0;
    for (int32_t i = 0; i < graph.SetCount(); ++i)
        if (graph.SetAt(i).kind == PovKind::kClosed && graph.CheckSetOverlap(graph.SetAt(i))) {
            platform::base::MessageBox("POVSET IN !!!!!!!!!!", "", platform::base::MB_OK);
            ++reported;
        }
    return reported;
}

int RunTerrainPathSteps(CPathFinding& graph, bool checkOutlines) {
    // Without a terrain even the lengths and normals are left uncomputed.
    if (!graph.Terrain())
        return 0;
    ComputePathEdgeLengths(graph);
    BuildPathCellOutlineLists(graph);
    ComputePathEdgeNormals(graph);
    return checkOutlines ? CheckPathOutlines(graph) : 0;
}
