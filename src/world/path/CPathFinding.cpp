/*
 * Loads a map's path graph and answers geometric questions about it: whether a point lies inside
 * an outline, and what a straight move would cross. LoadGraph gives each terrain cell a list of
 * slots, then ReadPovSet fills sets_ and enters a pointer to each set in the cells its record
 * names. Segment queries turn world positions into cell indices, gather the touched cells and test
 * the sets listed there. Cells, links and nodes hold raw pointers into sets_ and its vectors, so
 * none of these may be resized after loading. Closed sets are treated as outlines, the others as
 * lines.
 */
#include "world/path/CPathFinding.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "framework/Log.h"
#include "world/map/MapFile.h"
#include "world/map/MapNumbers.h"
#include "world/terrain/TerrainCell.h"

namespace {

// Smallest stored records, for checking counts against the bytes left before allocating.
constexpr size_t kNodeRecordBytes = 32;
// An old link record is three node ids (12 bytes). The new layout adds a three-float normal, which
// makes 24.
constexpr size_t kOldLinkRecordBytes = 12;
constexpr size_t kNewLinkRecordBytes = 24;
constexpr size_t kCellRecordBytes = 8;
// kind, mask, has owner, node and link counts, one node, one link, cell count, one cell.
constexpr size_t kMinSetRecordBytes = 20 + kNodeRecordBytes + kOldLinkRecordBytes + 4 +
                                      kCellRecordBytes;

float Length(const Vec3& v) {
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

Vec3 Sub(const Vec3& a, const Vec3& b) {
    return Vec3(a.x - b.x, a.y - b.y, a.z - b.z);
}

// The unit vector, a zero vector left zero.
Vec3 Unit(const Vec3& v) {
    const float l = Length(v);
    return l > 0.0f ? Vec3(v.x / l, v.y / l, v.z / l) : v;
}

float Dist(const Vec3& a, const Vec3& b) {
    return Length(Sub(a, b));
}

bool SameXZ(const Vec3& a, float x, float z) {
    return a.x == x && a.z == z;
}

// Added to a world x so that the map's own middle falls on x = 0: on map 201 a point at x = 5120
// becomes 0. PointInSet uses the same shift with the opposite sign, so the two must change
// together.
float MapOffsetX() {
    const int32_t map = GetMapNumber();
    return map == 201 ? -5120.0f : map == 301 ? 5120.0f : 0.0f;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Primitives

bool SegmentsCross2D(float ax, float az, float bx, float bz, float cx, float cz, float dx,
                     float dz) {
    // r is the position of the crossing along a-b and s along c-d, each 0 at the first end and 1
    // at the second. For (0,0)-(10,0) against (5,-5)-(5,5), den is 100 and both numerators are 50,
    // so r = s = 0.5 and they cross.
    const float den = (dz - cz) * (bx - ax) - (dx - cx) * (bz - az);
    const float rNum = (dx - cx) * (az - cz) - (dz - cz) * (ax - cx);
    const float sNum = (bx - ax) * (az - cz) - (bz - az) * (ax - cx);
    if (den == 0.0f) {
        if (rNum != 0.0f)
            return false;  // parallel, apart
        // On one line: they cross only where they overlap (disjoint collinear segments used
        // to count, which spoilt the straight-line test and the inside votes).
        const bool alongX = std::fabs(bx - ax) + std::fabs(dx - cx) >=
                            std::fabs(bz - az) + std::fabs(dz - cz);
        // The overlap is compared on the axis where the segments extend further. On a line of
        // constant x the x ranges would always coincide: (0,0)-(0,1) and (0,5)-(0,6) are told
        // apart only by z, where 0..1 and 5..6 do not meet.
        float a0 = alongX ? ax : az, a1 = alongX ? bx : bz;
        float c0 = alongX ? cx : cz, c1 = alongX ? dx : dz;
        if (a0 > a1)
            std::swap(a0, a1);
        if (c0 > c1)
            std::swap(c0, c1);
        return a0 <= c1 && c0 <= a1;
    }
    const float r = rNum / den, s = sNum / den;
    // Both bounds are inclusive, so segments that merely touch at an end count as crossing.
    // Callers that start or end on a node have to skip its links themselves, as
    // IsSegmentClearOfSet does.
    return r >= 0.0f && r <= 1.0f && s >= 0.0f && s <= 1.0f;
}

// Intersects the infinite lines, not the segments: r is not limited to 0..1, so callers test
// SegmentsCross2D first. For parallel lines, including segments lying on one line, it returns
// false and leaves outX and outZ as they were.
bool LineIntersection2D(float ax, float az, float bx, float bz, float cx, float cz, float dx,
                        float dz, float& outX, float& outZ) {
    const float den = (dz - cz) * (bx - ax) - (dx - cx) * (bz - az);
    if (den == 0.0f)
        return false;
    const float r = ((dx - cx) * (az - cz) - (dz - cz) * (ax - cx)) / den;
    outX = ax + r * (bx - ax);
    outZ = az + r * (bz - az);
    return true;
}

// Projects p onto the segment in three dimensions and measures to the nearest point of it. With a
// = (0,0,0) and b = (10,0,0), p = (3,4,0) gives dot 30 of 100, t = 0.3 and distance 4; p =
// (-3,4,0) gives a negative dot, so the distance to a, which is 5.
float PointSegmentDistance(const Vec3& p, const Vec3& a, const Vec3& b) {
    const Vec3 ab = Sub(b, a), ap = Sub(p, a);
    const float dot = ab.x * ap.x + ab.y * ap.y + ab.z * ap.z;
    const float len2 = ab.x * ab.x + ab.y * ab.y + ab.z * ab.z;
    if (dot < 0.0f)
        return Length(ap);
    if (dot > len2)
        return Dist(p, b);
    // When a equals b the dot product is 0 as well, so neither test above catches it; this one
    // keeps the division below from being 0 / 0.
    if (len2 == 0.0f)
        return Length(ap);
    const float t = dot / len2;
    return Dist(p, Vec3(a.x + ab.x * t, a.y + ab.y * t, a.z + ab.z * t));
}

float NodePathLength(const std::vector<PovNode*>& nodes) {
    float sum = 0.0f;
    for (size_t i = 1; i < nodes.size(); ++i)
        sum += Dist(nodes[i - 1]->position, nodes[i]->position);
    return sum;
}

float PointPathLength(const std::vector<const Vec3*>& points) {
    float sum = 0.0f;
    for (size_t i = 1; i < points.size(); ++i)
        sum += Dist(*points[i - 1], *points[i]);
    return sum;
}

// Works in x-z only, heights play no part. An end inside the cell's box settles it at once;
// otherwise a segment that passes through has to cross one of the cell's edges, which the last
// loop tests.
bool SegmentTouchesCell(float ax, float az, float bx, float bz, const TerrainCell& c) {
    auto inBox = [&](float x, float z) {
        return c.boxMin.x <= x && x <= c.boxMax.x && c.boxMin.z <= z && z <= c.boxMax.z;
    };
    if (inBox(ax, az) || inBox(bx, bz))
        return true;
    const Vec3& first0 = c.triangles[0][0];
    const Vec3& first1 = c.triangles[0][1];
    const Vec3& smallest = c.triangles[0][2];
    const Vec3& largest = c.triangles[1][1];
    const Vec3& second2 = c.triangles[1][2];
    // Exact quick rejections before the four edge tests: an edge can only meet the segment
    // when its ends are not both strictly on one side of the segment's line, and when the
    // bounding boxes overlap.
    const Vec3* corners[5] = {&first0, &first1, &smallest, &largest, &second2};
    float minX = corners[0]->x, maxX = minX, minZ = corners[0]->z, maxZ = minZ;
    int above = 0, below = 0;
    for (const Vec3* p : corners) {
        minX = std::min(minX, p->x), maxX = std::max(maxX, p->x);
        minZ = std::min(minZ, p->z), maxZ = std::max(maxZ, p->z);
        // The sign tells on which side of the segment's line the corner lies. A corner exactly on
        // the line adds to neither count, so a segment that just grazes a corner is not rejected
        // below.
        const float side = (bx - ax) * (p->z - az) - (bz - az) * (p->x - ax);
        above += side > 0.0f;
        below += side < 0.0f;
    }
    if (above == 5 || below == 5)
        return false;
    if (std::max(ax, bx) < minX || std::min(ax, bx) > maxX || std::max(az, bz) < minZ ||
        std::min(az, bz) > maxZ)
        return false;
    const Vec3* edges[4][2] = {
        {&first0, &largest}, {&largest, &second2}, {&first1, &smallest}, {&smallest, &first0}};
    for (auto& e : edges)
        if (SegmentsCross2D(ax, az, bx, bz, e[0]->x, e[0]->z, e[1]->x, e[1]->z))
            return true;
    return false;
}

// Takes the first crossed link in stored order, which need not be the one nearest to a;
// FindNearestEdgeCrossing is the one that compares distances.
bool FindEdgeCrossing(float ax, float az, float bx, float bz, const PovSet& set, float& outX,
                      float& outZ) {
    for (const PovLink& l : set.links) {
        if (!l.node || !l.next)
            continue;
        const Vec3& p = l.node->position;
        const Vec3& q = l.next->position;
        if (SegmentsCross2D(ax, az, bx, bz, p.x, p.z, q.x, q.z))
            return LineIntersection2D(ax, az, bx, bz, p.x, p.z, q.x, q.z, outX, outZ);
    }
    return false;
}

PovLink* FindNearestEdgeCrossing(float ax, float az, float bx, float bz, PovSet& set,
                                 float& outX, float& outZ) {
    PovLink* best = nullptr;
    // Also a range limit: crossings 10000 units or more from a are ignored. When nothing qualifies
    // the result is null and outX and outZ keep the caller's values.
    float bestDistance = 10000.0f;
    for (PovLink& l : set.links) {
        if (!l.node || !l.next)
            continue;
        const Vec3& p = l.node->position;
        const Vec3& q = l.next->position;
        float x = 0, z = 0;
        // A link lying along the segment passes the first test but has no single crossing point,
        // so the second test drops it and the search goes on with the next link.
        if (!SegmentsCross2D(ax, az, bx, bz, p.x, p.z, q.x, q.z) ||
            !LineIntersection2D(ax, az, bx, bz, p.x, p.z, q.x, q.z, x, z))
            continue;
        const float d = std::hypot(x - ax, z - az);
        if (d < bestDistance) {
            bestDistance = d;
            best = &l;
            outX = x;
            outZ = z;
        }
    }
    return best;
}

// Ranks links by the detour through p: the distances from p to both ends less the link's length.
// It is 0 for a point on the link and grows away from it. For a link from (0,0) to (10,0), a point
// at (5,12) scores 13 + 13 - 10 = 16, so outDistance is this detour and not the perpendicular
// distance. With no usable link outDistance is not written.
PovLink* FindNearestEdge(PovLink* links, int count, const Vec3& p, float& outDistance) {
    PovLink* best = nullptr;
    float bestSum = std::numeric_limits<float>::max();
    for (int i = 0; i < count; ++i) {
        PovLink& l = links[i];
        if (!l.node || !l.next)
            continue;
        const float sum = Dist(p, l.node->position) + Dist(p, l.next->position) -
                          Dist(l.node->position, l.next->position);
        if (!best || sum < bestSum) {
            bestSum = sum;
            best = &l;
        }
    }
    if (best)
        outDistance = bestSum;
    return best;
}

namespace {

// The projection of p onto the line through a and b in x-z, at height 0.
Vec3 ProjectXZ(const Vec3& p, const Vec3& a, const Vec3& b) {
    // The two axis-parallel cases are answered directly, which also means that two equal points
    // never reach the division by a zero length. The result is not limited to the stretch between
    // a and b.
    const float dx = b.x - a.x, dz = b.z - a.z;
    if (dx == 0.0f)
        return Vec3(a.x, 0, p.z);
    if (dz == 0.0f)
        return Vec3(p.x, 0, a.z);
    const float t = ((p.x - a.x) * dx + (p.z - a.z) * dz) / (dx * dx + dz * dz);
    return Vec3(a.x + dx * t, 0, a.z + dz * t);
}

}  // namespace

// Compares the direction from the link's line to p with the link's normal; behind means against
// the normal. A point exactly on the line gives a zero direction and so counts as not behind.
// Normals are read from the file only in the new layout.
bool IsBehindEdge(const PovLink& link, const Vec3& p) {
    if (!link.node || !link.next)
        return false;
    const Vec3 proj = ProjectXZ(p, link.node->position, link.next->position);
    const Vec3 dir = Unit(Vec3(p.x - proj.x, 0, p.z - proj.z));
    return dir.x * link.normal.x + dir.z * link.normal.z < 0.0f;
}

// Moves p onto the link between its nodes' outer points rather than their positions, and sets its
// height to 0. An incomplete link returns false and leaves p alone.
bool ProjectOntoEdge(const PovLink& link, Vec3& p) {
    if (!link.node || !link.next)
        return false;
    const Vec3& a = link.node->outer;
    const Vec3& b = link.next->outer;
    const Vec3 proj = ProjectXZ(p, a, b);
    const float segment = std::hypot(b.x - a.x, b.z - a.z);
    const float da = std::hypot(proj.x - a.x, proj.z - a.z);
    const float db = std::hypot(proj.x - b.x, proj.z - b.z);
    // The distances to the two ends add up to the link's length only when the projection lies
    // between them. With outer points (0,0) and (10,0), p = (13,4) projects to (13,0): 13 + 3 is
    // more than 10, so p snaps to the nearer end (10,0). p = (4,3) gives 4 + 6 = 10 and stays at
    // (4,0).
    if (std::fabs(da + db - segment) > 0.00001f) {
        const Vec3& nearer = da <= db ? a : b;
        p = Vec3(nearer.x, 0, nearer.z);
    } else {
        p = proj;
    }
    return true;
}

// Uses the same detour measure as FindNearestEdge, on a list the caller has gathered. It does not
// check that the links are crossed; null and incomplete entries are skipped, and the first of
// equal scores wins.
PovLink* NearestCrossedLink(const std::vector<PovLink*>& links, const Vec3& p) {
    PovLink* best = nullptr;
    float bestSum = 0.0f;
    for (PovLink* l : links) {
        if (!l || !l->node || !l->next)
            continue;
        const float sum = Dist(p, l->node->position) + Dist(p, l->next->position) -
                          Dist(l->node->position, l->next->position);
        if (!best || sum < bestSum) {
            bestSum = sum;
            best = l;
        }
    }
    return best;
}

// ---------------------------------------------------------------------------------------------
// The graph

void PovSet::Clear() {
    // Resets the elements but keeps both vectors at their size, so pointers to the slots stay
    // valid and CopyPovSet can refill a set allocated beforehand.
    for (PovNode& n : nodes) {
        n = PovNode{};
        n.id = 0;
        n.searchDistance = -1.0f;
    }
    for (PovLink& l : links)
        l = PovLink{};
}

CPathFinding::CPathFinding(PathTerrain* terrain) : terrain_(terrain) {}

CPathFinding::~CPathFinding() = default;

// A linear search in which the first match wins, so ids have to be unique within a set: links are
// tied to nodes through this lookup, and a later node with the same id would never be found.
PovNode* CPathFinding::FindNodeById(int32_t id, PovSet& set) {
    for (PovNode& n : set.nodes)
        if (n.id == id)
            return &n;
    return nullptr;
}

PovLink* CPathFinding::FindLinkOfNode(int32_t id, PovSet& set) {
    for (PovLink& l : set.links)
        if (l.node && l.node->id == id)
            return &l;
    return nullptr;
}

// The terrain's grid must exist before this runs, because the file holds one capacity per cell in
// row order and the sets are entered into those cells. The stages are the tag and version, the
// capacities, then the sets; a bad count or a short read ends the load with false.
bool CPathFinding::LoadGraph(MapFileReader& file) {
    sets_.clear();
    if (!terrain_)
        return false;
    const int rows = terrain_->CellRows(), columns = terrain_->CellColumns();
    if (rows <= 0 || columns <= 0 || rows > kMaxTerrainCells || columns > kMaxTerrainCells)
        return false;

    const size_t start = file.Position();
    int32_t tag = 0;
    float version = 0.0f;
    if (file.Get(tag) && file.Get(version) && version >= 1.0f && tag == kPathTagNew) {
        tag_ = tag;
        version_ = version;
    } else {
        // Any other first eight bytes: the old layout, from the start.
        file.Rewind(start);
        tag_ = kPathTagOld;
        version_ = 0.0f;
    }

    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            int32_t capacity = 0;
            if (!file.Get(capacity))
                return false;
            TerrainCell* cell = terrain_->CellAt(c, r);
            if (!cell)
                return false;
            // povSets is sized to the capacity but holds nulls at first. povSetCount is the fill
            // position, and only slots below it hold a set, so readers must stop at povSetCount
            // and not at the vector's size.
            cell->povSets.clear();
            cell->povSetCount = 0;
            if (capacity > 0) {
                // No file can fill more slots than it has cell records left for.
                const size_t fillable = file.Remaining() / kCellRecordBytes;
                cell->povSets.assign(std::min<size_t>(size_t(capacity), fillable), nullptr);
            }
        }

    int32_t count = 0;
    if (!file.Get(count) || count <= 0 || !file.Holds(count, kMinSetRecordBytes))
        return false;
    // The vector takes its final size before any set is read. ReadPovSet stores the addresses of
    // sets in links and cells, and growing the vector afterwards would leave those pointers
    // dangling.
    sets_.resize(static_cast<size_t>(count));
    for (PovSet& set : sets_)
        if (!ReadPovSet(file, set))
            return false;
    return true;
}

// Reads one set in file order: header, nodes, links, cells. Nodes must come before links, since
// links name nodes by id, and the outline points are worked out only once all links are joined,
// because they need both neighbours of each node.
bool CPathFinding::ReadPovSet(MapFileReader& file, PovSet& set) {
    if (!file.Get(set.kind) || !file.Get(set.layerMask) || !file.Get(set.hasOwner))
        return false;
    if (set.hasOwner && !file.Get(set.ownerId))
        return false;
    if (!file.Get(set.nodeCount) || !file.Get(set.linkCount))
        return false;
    if (set.nodeCount <= 0 || set.linkCount <= 0)
        return false;
    const bool newLayout = tag_ == kPathTagNew;
    const size_t linkBytes = newLayout ? kNewLinkRecordBytes : kOldLinkRecordBytes;
    if (!file.Holds(set.nodeCount, kNodeRecordBytes))
        return false;
    set.nodes.assign(static_cast<size_t>(set.nodeCount), PovNode{});
    // The results of the reads in this loop need no check, as Holds has already confirmed that all
    // the records fit in what is left. The links and the cell entries rely on the same
    // arrangement.
    for (PovNode& n : set.nodes) {
        float third[3];
        file.Get(n.id);
        file.Read(&n.position.x, 12);
        file.Get(n.kind);
        file.Read(third, 12);
        // This value from the file lasts only in sets that are not closed; for closed sets the
        // pass further down replaces it.
        n.outer = Vec3(third[0], third[1], third[2]);
    }
    if (!file.Holds(set.linkCount, linkBytes))
        return false;
    set.links.assign(static_cast<size_t>(set.linkCount), PovLink{});
    const bool closed = set.kind == PovKind::kClosed;
    for (PovLink& l : set.links) {
        int32_t ids[3];
        file.Read(ids, sizeof ids);
        l.set = &set;
        l.node = FindNodeById(ids[0], set);
        if (!l.node)
            return false;
        l.node->link = &l;
        l.next = FindNodeById(ids[1], set);
        l.previous = FindNodeById(ids[2], set);
        // An outline must be joined all the way round. An open line may end, so its links can have
        // a null next or previous, which is why the link loops elsewhere test the pointers first.
        if (closed && (!l.next || !l.previous))
            return false;
        if (newLayout)
            file.Read(&l.normal.x, 12);
    }

    // Gives each corner of an outline two points pushed outward, nearPoint by 1 unit and outer by
    // 2. Nodes of kind 1, and nodes without a link of their own, keep their position for both.
    if (closed) {
        for (PovNode& n : set.nodes) {
            if (n.kind == 1) {
                n.outer = n.nearPoint = n.position;
                continue;
            }
            PovLink* l = FindLinkOfNode(n.id, set);
            if (!l || !l->previous || !l->next) {
                n.outer = n.nearPoint = n.position;
                continue;
            }
            // The sum of the directions away from both neighbours points out of a convex corner.
            // For a square's corner (0,0) with neighbours (10,0) and (0,10) it is (-0.71,-0.71),
            // so outer lands near (-1.41,-1.41). If the neighbours are exactly opposite each other
            // the sum is zero and the points stay on the node.
            const Vec3 a = Unit(Sub(n.position, l->previous->position));
            const Vec3 b = Unit(Sub(n.position, l->next->position));
            Vec3 d = Unit(Vec3(a.x + b.x, a.y + b.y, a.z + b.z));
            const Vec3 probe(n.position.x + d.x, n.position.y + d.y, n.position.z + d.z);
            // At a corner that bends inward the same sum points into the outline. A probe 1 unit
            // out detects this, and the directions toward the neighbours are used instead. The
            // test runs on node positions, so it does not depend on which outer points are already
            // set.
            if (PointInSet(probe, set.layerMask, set, false)) {
                const Vec3 p = Unit(Sub(l->previous->position, n.position));
                const Vec3 q = Unit(Sub(l->next->position, n.position));
                d = Unit(Vec3(p.x + q.x, p.y + q.y, p.z + q.z));
            }
            n.nearPoint = Vec3(n.position.x + d.x, n.position.y + d.y, n.position.z + d.z);
            n.outer =
                Vec3(n.position.x + 2 * d.x, n.position.y + 2 * d.y, n.position.z + 2 * d.z);
        }
    }

    int32_t cells = 0;
    if (!file.Get(cells) || cells <= 0 || !file.Holds(cells, kCellRecordBytes))
        return false;
    for (int32_t i = 0; i < cells; ++i) {
        int32_t x = 0, z = 0;
        file.Get(x);
        file.Get(z);
        if (x < 0 || z < 0 || x >= terrain_->CellColumns() || z >= terrain_->CellRows())
            return false;
        TerrainCell* cell = terrain_->CellAt(x, z);
        // A cell takes no more sets than the capacity announced for it earlier in the file; one
        // entry too many refuses the whole graph.
        if (!cell || cell->povSetCount >= static_cast<int32_t>(cell->povSets.size()))
            return false;
        cell->povSets[static_cast<size_t>(cell->povSetCount++)] = &set;
    }
    return true;
}

// Clears what an earlier search left behind. FindFirstCrossedSet passes over sets whose crossed
// mark is set, so stale marks would hide them from the next search.
void CPathFinding::ResetSearchMarks() {
    for (PovSet& s : sets_) {
        for (PovNode& n : s.nodes) {
            n.searchMark = 0;
            n.searchDistance = -1.0f;
        }
        s.crossed = 0;
    }
}

// An owner id of -1 stands for every owner; sets without an owner are never touched. PointInSet
// and FindFirstCrossedSet honour the enabled flag, while IsLineClear and WalkLayerLines do not
// look at it.
void CPathFinding::DisableOwnerSets(int32_t ownerId) {
    for (PovSet& s : sets_)
        if (s.hasOwner && (ownerId == -1 || s.ownerId == ownerId))
            s.enabled = 0;
}

void CPathFinding::EnableOwnerSets(int32_t ownerId) {
    for (PovSet& s : sets_)
        if (s.hasOwner && (ownerId == -1 || s.ownerId == ownerId))
            s.enabled = 1;
}

// Copies into the storage dest already has and takes no more nodes and links than fit. Normals and
// near points are not carried over.
void CPathFinding::CopyPovSet(const PovSet& source, PovSet& dest) {
    dest.Clear();
    dest.kind = source.kind;
    dest.layerMask = source.layerMask;
    dest.nodeCount = source.nodeCount;
    dest.linkCount = source.linkCount;
    const size_t nodes = std::min(source.nodes.size(), dest.nodes.size());
    for (size_t i = 0; i < nodes; ++i) {
        dest.nodes[i].id = source.nodes[i].id;
        dest.nodes[i].outer = source.nodes[i].outer;
        dest.nodes[i].kind = source.nodes[i].kind;
        dest.nodes[i].position = source.nodes[i].position;
    }
    const size_t links = std::min(source.links.size(), dest.links.size());
    for (size_t i = 0; i < links; ++i) {
        const PovLink& s = source.links[i];
        PovLink& d = dest.links[i];
        d.set = &dest;
        // Pointers are looked up again by id inside dest, because copying them would tie the copy
        // to the source's nodes. The ids must therefore be in place first, which is why the nodes
        // are copied before the links.
        d.node = s.node ? FindNodeById(s.node->id, dest) : nullptr;
        d.next = s.next ? FindNodeById(s.next->id, dest) : nullptr;
        d.previous = s.previous ? FindNodeById(s.previous->id, dest) : nullptr;
    }
    for (PovNode& n : dest.nodes)
        n.link = FindLinkOfNode(n.id, dest);
}

bool CPathFinding::CheckSetOverlap(const PovSet& set) {
    for (const PovNode& n : set.nodes) {
        if (n.kind == 1)
            continue;
        for (const PovSet& other : sets_) {
            // The set itself is recognised by its address, so the argument has to be the element
            // of sets_; a copy would be tested against its own original.
            if (&other == &set || other.kind != PovKind::kClosed || !other.enabled)
                continue;
            if (PointInSet(n.position, set.layerMask, other, false)) {
                LogLine("povset error X:%.02f y:%.02f Z:%.02f", n.position.x, n.position.y,
                        n.position.z);
                return true;
            }
        }
    }
    return false;
}

// The node's own set is tested too. Its outer point should lie outside that outline, so a hit
// there means that pushing the corner out by 2 units landed inside again.
bool CPathFinding::CheckOuterPointInSets(const PovNode& node, int32_t mask) {
    for (const PovSet& s : sets_)
        if (s.kind == PovKind::kClosed && PointInSet(node.outer, mask, s, false)) {
            LogLine("scalevert error X:%.02f y:%.02f Z:%.02f", node.outer.x, node.outer.y,
                    node.outer.z);
            return true;
        }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Cells and queries

bool CPathFinding::WorldToCell(const Vec3& p, int& xIndex, int& zIndex) const {
    if (!terrain_)
        return false;
    const int n1 = terrain_->CellRows(), n2 = terrain_->CellColumns();
    const int h1 = n1 / 2, h2 = n2 / 2;
    const float x = p.x + MapOffsetX();
    const float z = p.z;
    // Far outside any map (or not a number): off the grid, not an overflowing conversion.
    if (!(std::fabs(x) < 1.0e7f) || !(std::fabs(z) < 1.0e7f))
        return false;
    // Conversion to int truncates toward zero, which would fold the cells on both sides of the
    // middle into one. Negative offsets are therefore made positive, truncated and counted back
    // from the middle, with 1 taken off.
    xIndex = x > 0.0f ? static_cast<int>(x / kTerrainCellSize + static_cast<float>(h1))
                      : h1 - static_cast<int>(x / -kTerrainCellSize) - 1;
    zIndex = z < 0.0f ? static_cast<int>(static_cast<float>(h2) - z / kTerrainCellSize)
                      : h2 - static_cast<int>(z / kTerrainCellSize) - 1;
    return xIndex >= 0 && xIndex < n2 && zIndex >= 0 && zIndex < n1;
}

bool CPathFinding::WorldToCells(const Vec3& a, const Vec3& b, int& ax, int& az, int& bx,
                                int& bz) const {
    // Both conversions run before the results are combined, so a failure of the first does not
    // leave the second pair of indices unset.
    const bool first = WorldToCell(a, ax, az);
    const bool second = WorldToCell(b, bx, bz);
    return first && second;
}

bool CPathFinding::GetCellPoint(int which, const TerrainCell* cell, Vec3& out) {
    if (!cell || which < 0 || which > 4)
        return false;
    switch (which) {
        case 0: out = cell->centre; break;
        case 1: out = cell->triangles[0][0]; break;
        case 2: out = cell->triangles[1][1]; break;
        case 3: out = cell->triangles[0][1]; break;
        default: out = cell->triangles[0][2]; break;
    }
    return true;
}

// Casts twelve rays, 30 degrees apart, and lets them vote: an odd number of crossings is a vote
// for inside. A single ray can miscount when it passes through a corner, since both links meeting
// there count. With nearOutline the outline grown by 1 unit is tested instead.
bool CPathFinding::PointInSet(const Vec3& p, int32_t mask, const PovSet& set,
                              bool nearOutline) const {
    if (!set.AppliesTo(mask) || set.kind != PovKind::kClosed || !set.enabled)
        return false;
    const int32_t map = GetMapNumber();
    const float b = map == 201 ? 5120.0f : map == 301 ? -5120.0f : 0.0f;
    int inside = 0;
    for (int k = 0; k < 12; ++k) {
        const float theta = static_cast<float>(k) * 30.0f * 3.14159265f / 180.0f;
        const float c = std::cos(theta), s = std::sin(theta);
        // The far ends turn around the world origin, not around p. At angle 0 the end is (b,
        // 3000), which on an unshifted map puts the ends on a circle of radius 3000.
        const float fx = b * c + 3000.0f * s, fz = -b * s + 3000.0f * c;
        int crossings = 0;
        for (const PovLink& l : set.links) {
            if (!l.node || !l.next)
                continue;
            const Vec3& u = nearOutline ? l.node->nearPoint : l.node->position;
            const Vec3& v = nearOutline ? l.next->nearPoint : l.next->position;
            if (SegmentsCross2D(p.x, p.z, fx, fz, u.x, u.z, v.x, v.z))
                ++crossings;
        }
        if (crossings % 2 == 1)
            ++inside;
    }
    // Needs a clear majority, at least 7 of 12 votes; a 6 to 6 tie counts as outside.
    return inside > 12 - inside;
}

// Returns 1 when p is inside a set, 2 when it is only inside a grown outline, and 0 when it is in
// neither or off the grid. A near hit does not end the loop, because a later set in the cell may
// still contain p and 1 takes precedence.
int CPathFinding::TestPovSet(const Vec3& p, int32_t mask) {
    int x = 0, z = 0;
    if (!WorldToCell(p, x, z))
        return 0;
    TerrainCell* cell = terrain_->CellAt(x, z);
    if (!cell)
        return 0;
    bool nearOne = false;
    for (int32_t i = 0; i < cell->povSetCount; ++i) {
        const PovSet* s = cell->povSets[static_cast<size_t>(i)];
        if (PointInSet(p, mask, *s, false))
            return 1;
        if (!nearOne && PointInSet(p, mask, *s, true))
            nearOne = true;
    }
    return nearOne ? 2 : 0;
}

bool CPathFinding::IsSegmentClearOfSet(float ax, float az, float bx, float bz,
                                       const PovSet& set) {
    for (const PovLink& l : set.links) {
        if (!l.node || !l.next)
            continue;
        const Vec3& u = l.node->position;
        const Vec3& v = l.next->position;
        // Links that share an end with the segment are passed over; otherwise a path leg starting
        // at a corner would be blocked by the links meeting there. The comparison is exact, so it
        // works only for coordinates taken unchanged from the node.
        if (SameXZ(u, ax, az) || SameXZ(u, bx, bz) || SameXZ(v, ax, az) || SameXZ(v, bx, bz))
            continue;
        if (SegmentsCross2D(ax, az, bx, bz, u.x, u.z, v.x, v.z))
            return false;
    }
    return true;
}

// Scans the rectangle of cells spanned by the two ends and keeps those the segment touches. The
// result is ordered by row and column, not along the segment, and stops at kMaxQueryCells, so
// cells beyond that limit are not examined by the callers.
std::vector<TerrainCell*> CPathFinding::TouchedCells(const Vec3& a, const Vec3& b, int ax,
                                                     int az, int bx, int bz) {
    std::vector<TerrainCell*> out;
    for (int z = std::min(az, bz); z <= std::max(az, bz); ++z)
        for (int x = std::min(ax, bx); x <= std::max(ax, bx); ++x) {
            TerrainCell* cell = terrain_->CellAt(x, z);
            if (!cell || !SegmentTouchesCell(a.x, a.z, b.x, b.z, *cell))
                continue;
            if (static_cast<int>(out.size()) >= kMaxQueryCells)
                return out;
            out.push_back(cell);
        }
    return out;
}

// An end off the grid counts as not clear. Every set listed in the touched cells can block the
// line, whatever its kind or layer.
bool CPathFinding::IsLineClear(const Vec3& a, const Vec3& b) {
    int ax, az, bx, bz;
    if (!WorldToCells(a, b, ax, az, bx, bz))
        return false;
    for (TerrainCell* cell : TouchedCells(a, b, ax, az, bx, bz))
        for (int32_t i = 0; i < cell->povSetCount; ++i)
            if (!IsSegmentClearOfSet(a.x, a.z, b.x, b.z, *cell->povSets[size_t(i)]))
                return false;
    return true;
}

bool CPathFinding::CrossLayerLines(const Vec3& a, const Vec3& b, int32_t& mask) {
    int ax, az, bx, bz;
    if (!WorldToCells(a, b, ax, az, bx, bz))
        return false;
    return WalkLayerLines(a, b, ax, az, bx, bz, mask, nullptr);
}

// Unlike CrossLayerLines, this accepts ends off the grid by clamping them to the border cells:
// with 128 columns, index 130 becomes 127. The indices start at 0 because WorldToCell may leave
// them unwritten.
bool CPathFinding::CrossLayerLinesAt(const Vec3& a, const Vec3& b, int32_t& mask, Vec3& crossing) {
    if (!terrain_)
        return false;
    int ax = 0, az = 0, bx = 0, bz = 0;
    WorldToCell(a, ax, az);
    WorldToCell(b, bx, bz);
    const int columns = terrain_->CellColumns(), rows = terrain_->CellRows();
    if (columns <= 0 || rows <= 0)
        return false;
    ax = std::clamp(ax, 0, columns - 1);
    bx = std::clamp(bx, 0, columns - 1);
    az = std::clamp(az, 0, rows - 1);
    bz = std::clamp(bz, 0, rows - 1);
    return WalkLayerLines(a, b, ax, az, bx, bz, mask, &crossing);
}

// Returns true when nothing stops the move, and also when a switch line moved mask between the
// ground and upper layers. A stop line, or a switch line met with any other mask, returns false.
// The walk ends at the first such line found in cell order, so mask changes at most once per call.
bool CPathFinding::WalkLayerLines(const Vec3& a, const Vec3& b, int ax, int az, int bx, int bz,
                                  int32_t& mask, Vec3* crossing) {
    for (TerrainCell* cell : TouchedCells(a, b, ax, az, bx, bz))
        for (int32_t i = 0; i < cell->povSetCount; ++i) {
            const PovSet& s = *cell->povSets[size_t(i)];
            if (s.kind == PovKind::kClosed)
                continue;
            for (const PovLink& l : s.links) {
                if (!l.node || !l.next)
                    continue;
                const Vec3& u = l.node->position;
                const Vec3& v = l.next->position;
                if (SameXZ(u, a.x, a.z) || SameXZ(u, b.x, b.z) || SameXZ(v, a.x, a.z) ||
                    SameXZ(v, b.x, b.z))
                    continue;
                if (u.x == a.x || u.z == a.z)
                    continue;
                if (!SegmentsCross2D(a.x, a.z, b.x, b.z, u.x, u.z, v.x, v.z))
                    continue;
                if (crossing && (s.kind == PovKind::kLayerSwitch || s.kind == PovKind::kStop)) {
                    // These start at a because LineIntersection2D writes nothing when the link
                    // runs along the segment; the reported point is then a itself. The crossing is
                    // stored before the outcome is decided, so it is set for a false result too.
                    float x = a.x, z = a.z;
                    LineIntersection2D(a.x, a.z, b.x, b.z, u.x, u.z, v.x, v.z, x, z);
                    *crossing = Vec3(x, a.y, z);
                }
                if (s.kind == PovKind::kLayerSwitch) {
                    if (mask == kGroundLayer) {
                        mask = kUpperLayer;
                        return true;
                    }
                    if (mask == kUpperLayer) {
                        mask = kGroundLayer;
                        return true;
                    }
                    return false;
                }
                if (s.kind == PovKind::kStop)
                    return false;
            }
        }
    return true;
}

// Picks the set that is not closed and whose first node's outer point gives the shortest way from
// start to target through it. Totals of 10000 or more are ignored, and with no match out and
// direction stay unchanged.
Vec3& CPathFinding::FindNearestPortal(Vec3& out, const Vec3& start, const Vec3& target,
                                      Vec3& direction) {
    const PovSet* best = nullptr;
    float bestSum = 10000.0f;
    for (const PovSet& s : sets_) {
        if (s.kind == PovKind::kClosed || s.nodes.empty())
            continue;
        const Vec3& portal = s.nodes[0].outer;
        const float sum = Dist(portal, start) + Dist(portal, target);
        if (sum < bestSum) {
            bestSum = sum;
            best = &s;
        }
    }
    if (best) {
        out = best->nodes[0].outer;
        const Vec3 d = Unit(Sub(best->nodes[0].position, out));
        // Turns the direction from the outer point to the node by a quarter turn in x-z: (0,0,1)
        // becomes (-1,0,0), and (1,0,0) becomes (0,0,1).
        direction = Vec3(-d.z, d.y, d.x);
    }
    return out;
}

// Finds the set whose crossed link is nearest to origin, along with that link and the number of
// its links crossed. Sets that are disabled, already marked crossed or not on the layer are passed
// over. When null is returned holder and crossings are not written.
PovSet* CPathFinding::FindFirstCrossedSet(const PathPoint& farEnd, const PathPoint& origin,
                                          PovLink*& holder, int& crossings, int32_t mask,
                                          bool distanceMode) {
    int ax, az, bx, bz;
    const Vec3& f = farEnd.position;
    const Vec3& o = origin.position;
    if (!WorldToCells(f, o, ax, az, bx, bz))
        return nullptr;
    PovSet* result = nullptr;
    float best = 10000.0f;
    for (TerrainCell* cell : TouchedCells(f, o, ax, az, bx, bz))
        for (int32_t i = 0; i < cell->povSetCount; ++i) {
            PovSet& s = *cell->povSets[size_t(i)];
            if (!s.AppliesTo(mask) || !s.enabled || s.crossed)
                continue;
            int count = 0;
            for (PovLink& l : s.links) {
                if (!l.node || !l.next)
                    continue;
                const Vec3& u = l.node->position;
                const Vec3& v = l.next->position;
                if (!SegmentsCross2D(o.x, o.z, f.x, f.z, u.x, u.z, v.x, v.z))
                    continue;
                if (SameXZ(u, o.x, o.z) || SameXZ(u, f.x, f.z) || SameXZ(v, o.x, o.z) ||
                    SameXZ(v, f.x, f.z))
                    continue;
                ++count;
                float distance;
                // Here distance is measured along the segment, from the origin to the crossing. If
                // the origin is 3 from the link's line and the far end 1 on the other side, a
                // segment of length 8 is crossed at 3 / 4 * 8 = 6. Two ends on the same side get
                // the largest float, which can never beat best. The other mode takes the distance
                // from the origin to the link as a whole.
                if (distanceMode) {
                    const Vec3 n = Unit(Vec3(-(v.z - u.z), 0, v.x - u.x));
                    const float a = n.x * (o.x - u.x) + n.z * (o.z - u.z);
                    const float c = n.x * (f.x - u.x) + n.z * (f.z - u.z);
                    if ((a > 0 && c > 0) || (a < 0 && c < 0) || std::fabs(a) + std::fabs(c) == 0)
                        distance = std::numeric_limits<float>::max();
                    else
                        distance = std::fabs(a) / (std::fabs(a) + std::fabs(c)) *
                                   std::hypot(f.x - o.x, f.z - o.z);
                } else {
                    distance = PointSegmentDistance(o, u, v);
                }
                if (distance < best) {
                    best = distance;
                    result = &s;
                    holder = &l;
                }
            }
            // Stored after all the set's links are counted, since the nearest link may come early
            // in the list. A set listed in several touched cells is counted afresh each time, so
            // its crossings do not add up across cells.
            if (result == &s)
                crossings = count;
        }
    return result;
}
