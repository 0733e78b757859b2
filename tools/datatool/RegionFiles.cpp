/*
 * Serialises map regions with their bounds tree, and event blocks, into byte vectors. RegionFile
 * writes the region records first, then lets Node descend from the root box and test the regions
 * against each leaf. EventFile is independent of that and shares just the Writer, which appends to
 * the vector its caller returns. Stored counts and depth can be overridden without changing which
 * records or tree nodes are built.
 */
#include "RegionFiles.h"

#include <algorithm>
#include <cstring>

namespace datatool {
namespace {

// Holds a reference, so the vector must outlive the writer. Numbers go out in host byte order,
// names as a length and their bytes without a terminator.
struct Writer {
    std::vector<uint8_t>& out;
    void Bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    }
    void I32(int32_t v) { Bytes(&v, 4); }
    void F32(float v) { Bytes(&v, 4); }
    void Name(const std::string& s) {
        I32(static_cast<int32_t>(s.size()));
        Bytes(s.data(), s.size());
    }
};

// Compares x and z alone; height plays no part. Touching counts as reaching, so a box that ends on
// a split line is listed on both sides of it. A box with a matrix lies in its own space and cannot
// be compared with a leaf directly.
bool Reaches(const RegionDesc& r, const std::array<float, 3>& mn, const std::array<float, 3>& mx) {
    if (r.matrix)
        return true;
    return r.boxMax[0] >= mn[0] && r.boxMin[0] <= mx[0] && r.boxMax[2] >= mn[2] &&
           r.boxMin[2] <= mx[2];
}

// Writes a box before its quarters, depth first: depth 2 gives 1 + 4 + 16 = 21 boxes. The quarters
// keep the full height range.
void Node(Writer& w, const RegionFileDesc& f, int depth, const std::array<float, 3>& mn,
          const std::array<float, 3>& mx) {
    for (float v : mn)
        w.F32(v);
    for (float v : mx)
        w.F32(v);
    if (depth < f.depth) {
        const float cx = (mn[0] + mx[0]) / 2, cz = (mn[2] + mx[2]) / 2;
        // Bit 0 of q picks the x half and bit 1 the z half. From a root of -1000 to 1000, q = 1
        // gives x 0 to 1000 and z -1000 to 0.
        for (int q = 0; q < 4; ++q) {
            std::array<float, 3> a = mn, b = mx;
            (q & 1 ? a[0] : b[0]) = cx;
            (q & 2 ? a[2] : b[2]) = cz;
            Node(w, f, depth + 1, a, b);
        }
        return;
    }
    // A tree of depth 0 is the root box alone, without a region list.
    if (depth == 0)
        return;
    std::vector<int32_t> ids;
    // Starting at 0 means a leaf with no regions, or with negative priorities alone, stores 0.
    int32_t best = 0;
    for (const RegionDesc& r : f.regions)
        if (Reaches(r, mn, mx)) {
            ids.push_back(r.id);
            best = std::max(best, r.priority);
        }
    w.I32(static_cast<int32_t>(ids.size()));
    w.I32(best);
    for (int32_t id : ids)
        w.I32(id);
}

}  // namespace

std::vector<uint8_t> RegionFile(const RegionFileDesc& f) {
    std::vector<uint8_t> out;
    Writer w{out};
    w.I32(f.countField.value_or(static_cast<int32_t>(f.regions.size())));
    // An empty file is just its count, with no tree. An overridden count goes on to write the
    // depth and tree even without regions.
    if (f.regions.empty() && !f.countField)
        return out;
    for (const RegionDesc& r : f.regions) {
        w.I32(r.id);
        w.I32(r.priority);
        w.Bytes(r.attributes.data(), 8);
        w.Bytes(&r.kind, 1);
        if (r.kind == 1) {
            for (int32_t k : r.keys)
                w.I32(k);
            w.Name(r.gateModel);
        }
        w.Name(r.picture);
        w.Name(r.music);
        w.I32(r.matrix ? 1 : 0);
        // The maximum comes before the minimum here, the reverse of the tree boxes.
        for (float v : r.boxMax)
            w.F32(v);
        for (float v : r.boxMin)
            w.F32(v);
        if (r.matrix)
            for (float v : *r.matrix)
                w.F32(v);
    }
    w.I32(f.depthField.value_or(f.depth));
    Node(w, f, 0, f.rootMin, f.rootMax);
    return out;
}

std::vector<uint8_t> EventFile(const std::vector<EventBlockDesc>& blocks) {
    std::vector<uint8_t> out;
    Writer w{out};
    // Blocks beyond the fourth are not written.
    for (size_t b = 0; b < 4; ++b) {
        if (b >= blocks.size()) {
            w.I32(0);
            continue;
        }
        const EventBlockDesc& block = blocks[b];
        const int32_t count = block.countField.value_or(static_cast<int32_t>(block.items.size()));
        w.I32(count);
        // A count of 0 or less ends the block here, without table number or items, even if the
        // description holds some.
        if (count <= 0)
            continue;
        w.I32(block.table);
        for (const EventItemDesc& item : block.items) {
            w.I32(item.kind);
            w.I32(item.key);
            // The kind decides what follows the key; an item of a kind other than 1, 2 or 3 ends
            // after it.
            if (item.kind == 1) {
                w.I32(item.sort);
                w.I32(static_cast<int32_t>(item.meshIds.size()));
                for (int32_t id : item.meshIds)
                    w.I32(id);
            } else if (item.kind == 2 || item.kind == 3) {
                w.I32(item.value);
            }
        }
    }
    return out;
}

}  // namespace datatool
