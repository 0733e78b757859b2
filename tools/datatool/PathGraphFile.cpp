/*
 * Turns a description of a path graph into file bytes in memory, and builds node and link sets
 * from plain point lists. PathGraphFile walks the description front to back and appends each
 * value, so the order of its statements is the file layout. The two set builders leave the cells
 * empty; the caller adds them before serialising, since derived capacities are counted from them.
 * A count override changes the stored number alone, and the true elements still follow.
 */
#include "PathGraphFile.h"

#include <cmath>

namespace datatool {

namespace {

// Copies the value's bytes in host order, so the argument's type fixes the stored width: an
// int32_t takes 4 bytes, an array of three floats 12.
template <class T>
void Put(std::vector<uint8_t>& out, const T& v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    out.insert(out.end(), p, p + sizeof(T));
}

}  // namespace

std::vector<uint8_t> PathGraphFile(const PathGraphDesc& g) {
    std::vector<uint8_t> out;
    if (g.newLayout) {
        out.insert(out.end(), {'T', 'Q', 'P', 'F'});
        Put(out, g.version);
    }
    std::vector<int32_t> capacities = g.capacities;
    // Without given capacities, each cell's capacity is the number of times the sets name it; a
    // repeated cell counts again and one outside the grid is skipped. With 3 columns, cell x = 1,
    // z = 1 raises index 1 * 3 + 1 = 4.
    if (capacities.empty()) {
        capacities.assign(size_t(g.rows) * size_t(g.columns), 0);
        for (const PovSetDesc& s : g.sets)
            for (auto [x, z] : s.cells)
                if (x >= 0 && z >= 0 && x < g.columns && z < g.rows)
                    ++capacities[size_t(z) * size_t(g.columns) + size_t(x)];
    }
    for (int32_t c : capacities)
        Put(out, c);
    Put(out, g.setCountField.value_or(static_cast<int32_t>(g.sets.size())));
    for (const PovSetDesc& s : g.sets) {
        Put(out, s.kind);
        Put(out, s.layerMask);
        // The owner id is stored just when hasOwner is nonzero, so the length of a set's head
        // varies.
        Put(out, s.hasOwner);
        if (s.hasOwner)
            Put(out, s.ownerId);
        Put(out, s.nodeCountField.value_or(static_cast<int32_t>(s.nodes.size())));
        Put(out, s.linkCountField.value_or(static_cast<int32_t>(s.links.size())));
        for (const PovNodeDesc& n : s.nodes) {
            Put(out, n.id);
            Put(out, n.position);
            Put(out, n.kind);
            Put(out, n.third);
        }
        for (const PovLinkDesc& l : s.links) {
            Put(out, l.node);
            Put(out, l.next);
            Put(out, l.previous);
            if (g.newLayout)
                Put(out, l.normal);
        }
        Put(out, s.cellCountField.value_or(static_cast<int32_t>(s.cells.size())));
        for (auto [x, z] : s.cells) {
            Put(out, x);
            Put(out, z);
        }
    }
    return out;
}

PovSetDesc ClosedOutline(const std::vector<std::array<float, 2>>& corners, int32_t firstId) {
    PovSetDesc s;
    const int32_t n = static_cast<int32_t>(corners.size());
    for (int32_t i = 0; i < n; ++i)
        s.nodes.push_back({firstId + i, {corners[i][0], 0, corners[i][1]}, 0, {0, 0, 0}});
    // Twice the signed area in x-z: its sign tells the winding, so every normal points out.
    double area = 0;
    // For corners (0,0), (1,0), (1,1), (0,1) the terms are 0, 1, 1, 0, so the area is 2. The first
    // edge then has dx = 1, dz = 0 and gets the normal (0, 0, -1), away from the square.
    for (int32_t i = 0; i < n; ++i) {
        const auto& a = corners[i];
        const auto& b = corners[(i + 1) % n];
        area += double(a[0]) * b[1] - double(b[0]) * a[1];
    }
    for (int32_t i = 0; i < n; ++i) {
        PovLinkDesc l;
        l.node = firstId + i;
        l.next = firstId + (i + 1) % n;
        // Adding n before the modulo keeps the index from going negative: with 4 corners, corner 0
        // gets (0 + 3) % 4 = 3.
        l.previous = firstId + (i + n - 1) % n;
        const auto& a = corners[i];
        const auto& b = corners[(i + 1) % n];
        const float dx = b[0] - a[0], dz = b[1] - a[1];
        const float len = std::sqrt(dx * dx + dz * dz);
        // Two equal neighbouring corners give an edge of length 0; it keeps the zero normal
        // instead of dividing by zero.
        if (len > 0)
            l.normal = area > 0 ? std::array<float, 3>{dz / len, 0, -dx / len}
                                : std::array<float, 3>{-dz / len, 0, dx / len};
        s.links.push_back(l);
    }
    return s;
}

PovSetDesc OpenLine(int32_t kind, const std::vector<std::array<float, 2>>& points,
                    std::array<float, 3> portal, int32_t firstId) {
    PovSetDesc s;
    s.kind = kind;
    const int32_t n = static_cast<int32_t>(points.size());
    for (int32_t i = 0; i < n; ++i)
        s.nodes.push_back({firstId + i, {points[i][0], 0, points[i][1]}, 0,
                           i == 0 ? portal : std::array<float, 3>{points[i][0], 0, points[i][1]}});
    // The ends do not wrap; -1 marks a missing neighbour. Three points from id 1 get next 2, 3, -1
    // and previous -1, 1, 2. The normals stay zero.
    for (int32_t i = 0; i < n; ++i) {
        PovLinkDesc l;
        l.node = firstId + i;
        l.next = i + 1 < n ? firstId + i + 1 : -1;
        l.previous = i > 0 ? firstId + i - 1 : -1;
        s.links.push_back(l);
    }
    return s;
}

}  // namespace datatool
