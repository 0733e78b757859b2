/*
 * Keeps walkable ground as a set of linked triangles and answers movement, path and picking
 * queries on it. A section is read cells first, then links by id, and a flat copy is made for
 * drawing. A path is searched A*-style from the end cell back to the start cell, then walked
 * forward through each cell's arrivalWall and thinned by sight lines. Inside and crossing tests
 * use x and z alone; y comes from the cell's plane. Search state lives in the cells themselves, so
 * a set can run one search at a time.
 */
#include "world/nav/CNavigation.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "platform/gfx/Device.h"
#include "world/map/MapFile.h"
#include "world/terrain/CTerrain.h"

namespace gfx = platform::gfx;
using gfx::D3DXVECTOR2;
using gfx::D3DXVECTOR3;

namespace {

// A point pulled inside stops this far along the way from the centre to where it left.
constexpr float kPullFraction = 0.9f;
// Waypoints on a wall are tried this fraction in from either end, and at the middle.
constexpr float kWallInset = 0.1f;
// A motion that keeps falling outside its cell (broken geometry) gives up after this many pulls.
constexpr int kMaxMotionPulls = 8;

float Distance(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    const D3DXVECTOR3 d(a.x - b.x, a.y - b.y, a.z - b.z);
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

D3DXVECTOR3 Lerp(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float f) {
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
}

// Shared corners must agree exactly in x and z, while heights are cut to whole numbers and may
// differ by up to 4. So 10.9 and 14.9 match (10 and 14), but 10.9 and 15.0 do not (10 and 15).
bool CornersMatch(const D3DXVECTOR3& p, const D3DXVECTOR3& q) {
    if (p.x != q.x || p.z != q.z)
        return false;
    // Keeps the casts below in range: converting a NaN, an infinity or a huge float to an integer
    // is undefined.
    if (!std::isfinite(p.y) || !std::isfinite(q.y) || std::fabs(p.y) > 2e9f ||
        std::fabs(q.y) > 2e9f)
        return false;
    return std::abs(static_cast<int64_t>(p.y) - static_cast<int64_t>(q.y)) < 5;
}

}  // namespace

// ---- cells ----

void CNavCell::Init(int32_t cellId, const D3DXVECTOR3& pa, const D3DXVECTOR3& pb,
                    const D3DXVECTOR3& pc) {
    id = cellId;
    a = pa, b = pb, c = pc;
    D3DXVECTOR3 ab, ac, n;
    gfx::D3DXVec3Subtract(&ab, &b, &a);
    gfx::D3DXVec3Subtract(&ac, &c, &a);
    gfx::D3DXVec3Cross(&n, &ab, &ac);
    gfx::D3DXVec3Normalize(&normal, &n);
    point = a;
    // Plane offset, so that normal . p + d = 0 for points on the cell; HeightAt solves this for y.
    d = -gfx::D3DXVec3Dot(&a, &normal);
    centre = {(a.x + b.x + c.x) / 3.0f, (a.y + b.y + c.y) / 3.0f, (a.z + b.z + c.z) / 3.0f};
    const D3DXVECTOR3* ends[4] = {&a, &b, &c, &a};
    for (int i = 0; i < 3; ++i) {
        sides[i].start = {ends[i]->x, ends[i]->z};
        sides[i].end = {ends[i + 1]->x, ends[i + 1]->z};
        // The 2D side normal is left to SideNormal, which works it out on first use. Links stay
        // null, which the walks treat as an outer wall, until ReadLinks, LinkIfShared or CopyFrom
        // sets them.
        sides[i].normalReady = false;
        mid[i] = Lerp(*ends[i], *ends[i + 1], 0.5f);
        links[i] = nullptr;
    }
    wallDistance[0] = Distance(mid[0], mid[1]);
    wallDistance[1] = Distance(mid[1], mid[2]);
    wallDistance[2] = Distance(mid[2], mid[0]);
    searchNumber = 0;
    open = false;
}

// Solves the plane equation for y. A flat cell at height 5 has normal (0, 1, 0) and d = -5, giving
// -(0 + 0 - 5) / 1 = 5. A vertical cell has no single height and yields 0 rather than a division
// by zero.
float CNavCell::HeightAt(float x, float z) const {
    if (normal.y == 0.0f || !std::isfinite(normal.y))
        return 0.0f;
    return -(normal.x * x + normal.z * z + d) / normal.y;
}

const D3DXVECTOR2& CNavCell::SideNormal(int i) {
    CNavSide& s = sides[i];
    if (!s.normalReady) {
        D3DXVECTOR2 dir(s.end.x - s.start.x, s.end.y - s.start.y), n;
        gfx::D3DXVec2Normalize(&n, &dir);
        // The side direction turned by a quarter, pointing into the cell when the corners run
        // clockwise seen from above (x right, z up). A side from (0, 0) to (0, 1) gets the normal
        // (1, 0), towards a third corner at (1, 0). With the opposite winding it points outwards
        // and the inside tests fail.
        s.normal = {n.y, -n.x};
        s.normalReady = true;
    }
    return s.normal;
}

// A point exactly on a side gives 0 and counts as inside, so a point on a shared wall belongs to
// both cells.
bool CNavCell::ContainsPoint(float x, float z) {
    for (int i = 0; i < 3; ++i) {
        const D3DXVECTOR2& n = SideNormal(i);
        if ((x - sides[i].start.x) * n.x + (z - sides[i].start.y) * n.y < 0.0f)
            return false;
    }
    return true;
}

// Tells how the segment from s to e relates to this cell: 1 when e is strictly inside, 2 when the
// segment leaves through a side, 0 when neither holds. The outputs are optional and written only
// for 2; next is then null if that side is an outer wall.
int CNavCell::ClassifySegment(const D3DXVECTOR3& s, const D3DXVECTOR3& e, CNavCell** next,
                              int* side, D3DXVECTOR3* crossing) {
    int inside = 0;
    for (int i = 0; i < 3; ++i) {
        const D3DXVECTOR2& n = SideNormal(i);
        const D3DXVECTOR2& st = sides[i].start;
        if ((e.x - st.x) * n.x + (e.z - st.y) * n.y > 0.0f) {
            ++inside;
            continue;
        }
        // When s lies beyond this side the segment can only come in through it, not leave. This
        // lets LineOfSight pass the same distant start to cell after cell and still be given the
        // exit side.
        if ((s.x - st.x) * n.x + (s.z - st.y) * n.y < 0.0f)
            continue;
        const D3DXVECTOR3 w0(st.x, 0, st.y), w1(sides[i].end.x, 0, sides[i].end.y);
        D3DXVECTOR3 cross;
        const int r = IntersectSegments2D(s, e, w0, w1, &cross);
        if (r == 2 || r == 3) {
            if (next)
                *next = links[i];
            if (side)
                *side = i;
            if (crossing)
                *crossing = cross;
            return 2;
        }
    }
    return inside == 3 ? 1 : 0;
}

// Traces from the centre to p. If the way leaves the cell, p goes to nine tenths of the distance
// to the crossing; if the trace gives no clear answer, p falls back to the centre. A point already
// strictly inside is left alone.
void CNavCell::PullInside(D3DXVECTOR3& p) {
    D3DXVECTOR3 cross;
    const int r = ClassifySegment(centre, p, nullptr, nullptr, &cross);
    if (r == 2)
        p = Lerp(centre, cross, kPullFraction);
    else if (r == 0)
        p = centre;
}

// Sets only this cell's links, so the other cell needs its own call for the way back. A side is
// shared when both of its ends match corners of the other cell.
bool CNavCell::LinkIfShared(CNavCell& other) {
    if (&other == this)
        return false;
    bool linked = false;
    const D3DXVECTOR3* ends[4] = {&a, &b, &c, &a};
    for (int i = 0; i < 3; ++i) {
        int matched = 0;
        for (int k = 0; k < 3; ++k)
            matched += CornersMatch(*ends[i], other.Corner(k)) ? 1 : 0;
        int matched2 = 0;
        for (int k = 0; k < 3; ++k)
            matched2 += CornersMatch(*ends[i + 1], other.Corner(k)) ? 1 : 0;
        if (matched > 0 && matched2 > 0) {
            links[i] = &other;
            linked = true;
        }
    }
    return linked;
}

int CNavCell::SideTo(const CNavCell* other) const {
    for (int i = 0; i < 3; ++i)
        if (other && links[i] == other)
            return i;
    return -1;
}

// The largest difference along one axis, which never exceeds the straight-line distance: offsets
// of 3 and 4 give 4, where the true distance is 5.
void CNavCell::SetHeuristic(const D3DXVECTOR3& g) {
    heuristic =
        std::max({std::fabs(g.x - centre.x), std::fabs(g.y - centre.y), std::fabs(g.z - centre.z)});
}

void CNavCell::QueryForPath(CNavCellSet& set, CNavCell* parent, float cost) {
    // An offer from a cell this one has no side to (a one-way link in the file) is refused: the
    // path could not be walked back through it.
    const int wall = parent ? SideTo(parent) : 0;
    if (wall < 0)
        return;
    // A number from an earlier search marks the cell's state as stale, so BuildPath only has to
    // raise the counter instead of resetting the cells.
    if (searchNumber != set.searchCounter) {
        searchNumber = set.searchCounter;
        if (parent) {
            open = true;
            SetHeuristic(set.goal);
            arrivalCost = cost;
            arrivalWall = wall;
        } else {
            // No parent means the end cell, where the search begins. Leaving it closed keeps later
            // offers from giving it an arrival wall that leads back into the path.
            open = false;
            arrivalCost = 0;
            heuristic = 0;
            arrivalWall = 0;
        }
        set.heap.Push(this, arrivalCost + heuristic);
        return;
    }
    // Only a cell still waiting in the heap can take a cheaper offer; one already processed keeps
    // its arrival.
    if (open && cost < arrivalCost) {
        arrivalCost = cost;
        arrivalWall = wall;
        set.heap.Update(this, arrivalCost + heuristic);
    }
}

void CNavCell::ProcessCell(CNavCellSet& set) {
    // Closed before the neighbours are asked, so that their own later offers cannot change this
    // cell.
    open = false;
    for (int i = 0; i < 3; ++i)
        if (links[i])
            links[i]->QueryForPath(set, this,
                                   arrivalCost + wallDistance[std::abs(i - arrivalWall)]);
}

// Picks the point on side i with the smallest summed distance to p0 and p1. On a wall from x = 0
// to x = 10 the candidates stand at 1, 9 and 5. Ties go to the later test, so the middle wins over
// an equal end.
D3DXVECTOR3 CNavCell::WaypointOnSide(int i, const D3DXVECTOR3& p0, const D3DXVECTOR3& p1) const {
    const D3DXVECTOR3* ends[4] = {&a, &b, &c, &a};
    const D3DXVECTOR3& first = *ends[i];
    const D3DXVECTOR3& second = *ends[i + 1];
    const D3DXVECTOR3 q1 = Lerp(first, second, kWallInset);
    const D3DXVECTOR3 q2 = Lerp(second, first, kWallInset);
    const D3DXVECTOR3& qm = mid[i];
    const float d1 = Distance(q1, p0) + Distance(q1, p1);
    const float d2 = Distance(q2, p0) + Distance(q2, p1);
    const float dm = Distance(qm, p0) + Distance(qm, p1);
    D3DXVECTOR3 best = q1;
    float bestSum = d1;
    if (d2 <= bestSum)
        best = q2, bestSum = d2;
    if (dm <= bestSum)
        best = qm;
    return best;
}

// ---- heap ----

namespace {
struct Later {
    bool operator()(const std::pair<CNavCell*, float>& x,
                    const std::pair<CNavCell*, float>& y) const {
        // The standard heap keeps its greatest element on top; comparing with "greater" turns that
        // round, so Pop gives the cell with the lowest total.
        return x.second > y.second;
    }
};
}  // namespace

void CNavHeap::Push(CNavCell* cell, float total) {
    items_.emplace_back(cell, total);
    std::push_heap(items_.begin(), items_.end(), Later{});
}

CNavCell* CNavHeap::Pop() {
    if (items_.empty())
        return nullptr;
    std::pop_heap(items_.begin(), items_.end(), Later{});
    CNavCell* c = items_.back().first;
    items_.pop_back();
    return c;
}

// The heap keeps no record of where a cell sits, so this scans the items for it and then rebuilds
// the whole order, as a changed total may break it anywhere.
void CNavHeap::Update(CNavCell* cell, float total) {
    for (auto& item : items_)
        if (item.first == cell)
            item.second = total;
    std::make_heap(items_.begin(), items_.end(), Later{});
}

// ---- cell set ----

CNavCell* CNavCellSet::AddCell(int32_t id, const D3DXVECTOR3& a, const D3DXVECTOR3& b,
                               const D3DXVECTOR3& c) {
    auto cell = std::make_unique<CNavCell>();
    cell->Init(id, a, b, c);
    // Cells are held by pointer so that their addresses stay fixed while the vector grows; the
    // links and the heap keep raw pointers to them.
    cells_.push_back(std::move(cell));
    return cells_.back().get();
}

CNavCell* CNavCellSet::FindById(int32_t id) const {
    for (const auto& c : cells_)
        if (c->id == id)
            return c.get();
    return nullptr;
}

// Each record is an id and nine corner floats. Returns 0 on a short read or an id above the limit,
// with the cells read so far still in the set.
int CNavCellSet::ReadCells(MapFileReader& r, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        int32_t id = 0;
        float v[9];
        if (!r.Get(id) || !r.Read(v, sizeof v))
            return 0;
        if (id > kNavMaxCellId)
            return 0;
        AddCell(id, {v[0], v[1], v[2]}, {v[3], v[4], v[5]}, {v[6], v[7], v[8]});
    }
    return 1;
}

int CNavCellSet::ReadLinks(MapFileReader& r, int32_t count) {
    // The first cell of each id, as a search in file order would find it.
    std::unordered_map<int32_t, CNavCell*> byId;
    for (const auto& c : cells_)
        byId.emplace(c->id, c.get());
    auto find = [&](int32_t id) -> CNavCell* {
        auto it = byId.find(id);
        return it == byId.end() ? nullptr : it->second;
    };
    // Runs after ReadCells, since a record names cells by id. A record for an unknown cell fails
    // the read, while an unknown neighbour id just becomes an outer wall.
    for (int32_t i = 0; i < count; ++i) {
        int32_t rec[4];
        if (!r.Read(rec, sizeof rec))
            return 0;
        if (rec[0] == kNavNoLink)
            return 0;
        CNavCell* cell = find(rec[0]);
        if (!cell)
            return 0;
        for (int k = 0; k < 3; ++k)
            cell->links[k] = rec[k + 1] == kNavNoLink ? nullptr : find(rec[k + 1]);
    }
    return 1;
}

// Visits both orders of each pair, because LinkIfShared fills only the side of the cell it is
// called on. The work grows with the square of the cell count.
void CNavCellSet::LinkAllCells() {
    for (auto& x : cells_)
        for (auto& y : cells_)
            x->LinkIfShared(*y);
}

void CNavCellSet::CopyFrom(const CNavCellSet& other) {
    // The set's own cells go first, so other has to be a different set, and pointers to the old
    // cells are dead from here on.
    cells_.clear();
    std::unordered_map<const CNavCell*, CNavCell*> map;
    for (const auto& c : other.cells_) {
        CNavCell* mine = AddCell(c->id, c->a, c->b, c->c);
        map[c.get()] = mine;
    }
    // A second pass, because a link may point to a cell later in the list whose copy does not
    // exist until the first pass ends.
    for (size_t i = 0; i < other.cells_.size(); ++i)
        for (int k = 0; k < 3; ++k)
            cells_[i]->links[k] =
                other.cells_[i]->links[k] ? map[other.cells_[i]->links[k]] : nullptr;
}

// Cells containing p in x and z beat the rest and are ranked by height difference: with floors at
// 0 and 10 and p.y = 7, the scores are 7 and 3 and the upper one wins. Otherwise the nearest
// crossing on the way from a cell's centre to p decides. Null if no cell qualifies.
CNavCell* CNavCellSet::ClosestCell(const D3DXVECTOR3& p) {
    CNavCell* best = nullptr;
    float bestScore = 3.4e38f;
    bool inside = false;
    for (auto& cp : cells_) {
        CNavCell* cell = cp.get();
        if (cell->ContainsPoint(p.x, p.z)) {
            const float score = std::fabs(cell->HeightAt(p.x, p.z) - p.y);
            // The first containing cell replaces any outside candidate whatever its score, since
            // the two kinds of score are not comparable.
            if (!inside || score < bestScore) {
                best = cell;
                bestScore = score;
            }
            inside = true;
            continue;
        }
        if (inside)
            continue;
        D3DXVECTOR3 cross;
        if (cell->ClassifySegment(cell->centre, p, nullptr, nullptr, &cross) != 2)
            continue;
        cross.y = cell->HeightAt(cross.x, cross.z);
        const float score = Distance(p, cross);
        if (score < bestScore) {
            best = cell;
            bestScore = score;
        }
    }
    return best;
}

void CNavCellSet::SnapToCell(CNavCell* cell, D3DXVECTOR3& p) {
    if (!cell)
        return;
    // The pull comes before the height, which depends on the final x and z.
    if (!cell->ContainsPoint(p.x, p.z))
        cell->PullInside(p);
    p.y = cell->HeightAt(p.x, p.z);
}

// Follows the line from cell to cell. It succeeds only when e is strictly inside the cell reached;
// an outer wall gives a null next cell, which ends the loop with false.
bool CNavCellSet::LineOfSight(CNavCell* cell, const D3DXVECTOR3& s, const D3DXVECTOR3& e) {
    // Each step moves to another cell; more steps than cells means the walk is going round.
    for (size_t step = 0; cell && step <= cells_.size(); ++step) {
        CNavCell* next = nullptr;
        const int r = cell->ClassifySegment(s, e, &next, nullptr, nullptr);
        if (r != 2)
            return r == 1;
        cell = next;
    }
    return false;
}

// Moves from start towards end and leaves both at the point reached, with cell updated to match.
// Returns 1 when end was reached and 0 when the motion was stopped or there is no cell.
int CNavCellSet::ResolveMotion(D3DXVECTOR3& start, D3DXVECTOR3& end, CNavCell*& cell) {
    if (!cell)
        return 0;
    D3DXVECTOR3 s = start;
    int pulls = 0;
    size_t steps = 0;
    while (s.x != end.x || s.z != end.z) {
        CNavCell* next = nullptr;
        D3DXVECTOR3 cross;
        const int r = cell->ClassifySegment(s, end, &next, nullptr, &cross);
        if (r == 1)
            break;
        // Limits the walk to the number of cells plus the allowed pulls, so a loop of links cannot
        // hold it for ever.
        const bool stuck = ++steps > cells_.size() + kMaxMotionPulls;
        if (r == 2 && next && !stuck) {
            s = cross;
            cell = next;
            continue;
        }
        if (r == 2 || stuck || pulls >= kMaxMotionPulls) {
            // Stopped at an outer wall (or by broken geometry): the position stays on this cell.
            D3DXVECTOR3 at = r == 2 ? cross : s;
            at.y = cell->HeightAt(at.x, at.z);
            start = end = at;
            return 0;
        }
        // The segment neither ends in this cell nor leaves it, so s is taken to be outside; it is
        // pulled in and the same cell tried again.
        cell->PullInside(s);
        ++pulls;
    }
    D3DXVECTOR3 at = end;
    at.y = cell->HeightAt(at.x, at.z);
    start = end = at;
    return 1;
}

bool CNavCellSet::BuildPath(CNavPath& path, CNavCell* startCell, const D3DXVECTOR3& start,
                            CNavCell* endCell, const D3DXVECTOR3& end) {
    if (!startCell || !endCell)
        return false;
    ++searchCounter;
    // The search runs backwards, so its goal is the path's start. Each cell's arrivalWall then
    // faces the next cell towards the end, and the path can be read off forwards without reversing
    // it.
    goal = start;
    heap.Clear();
    endCell->QueryForPath(*this, nullptr, 0.0f);
    for (;;) {
        CNavCell* c = heap.Pop();
        // An empty heap means the start cell cannot be reached; the earlier contents of path are
        // still untouched here.
        if (!c)
            return false;
        if (c == startCell)
            break;
        c->ProcessCell(*this);
    }
    path.waypoints.clear();
    path.start = start, path.end = end;
    path.startCell = startCell, path.endCell = endCell;
    path.waypoints.push_back({start, startCell});
    CNavCell* c = startCell;
    // For cells A, B, C the waypoints are the start, a point by A's wall to B, one by B's wall to
    // C, and the end. With the same start and end cell the loop is skipped and only the two ends
    // remain.
    for (size_t step = 0; c != endCell; ++step) {
        if (step > cells_.size())
            return false;
        // A point on the wall counts as inside, yet a sight line ending there does not reach
        // it; the waypoint goes strictly inside its cell so that the smoothing can see it.
        D3DXVECTOR3 wp = c->WaypointOnSide(c->arrivalWall, start, end);
        c->PullInside(wp);
        SnapToCell(c, wp);
        path.waypoints.push_back({wp, c});
        c = c->links[c->arrivalWall];
        if (!c)
            return false;
    }
    path.waypoints.push_back({end, endCell});
    return true;
}

bool CNavCellSet::PickCell(const D3DXVECTOR3& origin, const D3DXVECTOR3& dir, D3DXVECTOR3* hit) {
    float best = 3.4e38f;
    bool found = false;
    for (auto& c : cells_) {
        float u = 0, v = 0, dist = 0;
        if (gfx::D3DXIntersectTri(&c->a, &c->b, &c->c, &origin, &dir, &u, &v, &dist) &&
            dist < best) {
            best = dist;
            found = true;
        }
    }
    // The distance counts in lengths of dir, so origin + dir * best holds even when dir is not a
    // unit vector. With no hit, the output is left as it was.
    if (found && hit)
        *hit = {origin.x + dir.x * best, origin.y + dir.y * best, origin.z + dir.z * best};
    return found;
}

// The following waypoint is accepted untested, so the result always moves forward. The scan stops
// at the first one out of sight, even if a later one could be seen again. The caller must make
// sure that i is not the last waypoint.
size_t CNavPath::NextVisibleWaypoint(CNavCellSet& set, size_t i) const {
    size_t next = i + 1;
    for (size_t j = i + 2; j < waypoints.size(); ++j) {
        if (!set.LineOfSight(waypoints[i].cell, waypoints[i].position, waypoints[j].position))
            break;
        next = j;
    }
    return next;
}

// ---- navigation ----

CNavigation::~CNavigation() = default;

int CNavigation::ReadNavigationSection(MapFileReader& r) {
    // Replaces the old set, so CNavCell pointers taken before the read must not be used
    // afterwards.
    cells_ = std::make_unique<CNavCellSet>();
    flat_.clear();
    selected = -1;
    int32_t count = 0;
    if (!r.Get(count))
        return 0;
    // The cell and link records must both fit in what is left.
    if (!r.Holds(count, kNavCellRecordBytes + kNavLinkRecordBytes))
        return 0;
    const int ok = cells_->ReadCells(r, count) && cells_->ReadLinks(r, count);
    // Rebuilt even after a failed read, so the flat table matches whatever cells are in the set.
    RebuildFlatTable();
    return ok;
}

// Turns link pointers into positions in the cell list, with -1 for none. It has to run again after
// the cells or links change, as DrawDebug draws from this copy.
void CNavigation::RebuildFlatTable() {
    flat_.clear();
    if (!cells_)
        return;
    std::unordered_map<const CNavCell*, int32_t> index;
    for (size_t i = 0; i < cells_->Count(); ++i)
        index[cells_->Cell(i)] = static_cast<int32_t>(i);
    flat_.resize(cells_->Count());
    for (size_t i = 0; i < cells_->Count(); ++i) {
        const CNavCell* c = cells_->Cell(i);
        CNavFlatEntry& e = flat_[i];
        e.id = c->id;
        e.corners[0] = c->a, e.corners[1] = c->b, e.corners[2] = c->c;
        for (int k = 0; k < 3; ++k)
            e.links[k] = c->links[k] ? index[c->links[k]] : -1;
    }
}

std::pair<D3DXVECTOR3, CNavCell*> CNavigation::SnapPoint(const D3DXVECTOR3& p) {
    if (!cells_)
        return {p, nullptr};
    CNavCell* cell = cells_->ClosestCell(p);
    D3DXVECTOR3 q = p;
    cells_->SnapToCell(cell, q);
    return {q, cell};
}

// Only the end is snapped; the start is used as given and must belong to startCell. On failure out
// is left unchanged.
bool CNavigation::FindPath(const D3DXVECTOR3& start, const D3DXVECTOR3& end, CNavCell* startCell,
                           std::vector<D3DXVECTOR3>& out) {
    if (!cells_ || !startCell)
        return false;
    auto [snapped, endCell] = SnapPoint(end);
    if (!endCell || !cells_->BuildPath(path_, startCell, start, endCell, snapped))
        return false;
    out.clear();
    smoothed_.clear();
    const auto& wps = path_.waypoints;
    size_t i = 0;
    smoothed_.push_back(wps[0]);
    // If waypoint 0 sees 2 but not 3, and 2 sees 4, five waypoints shrink to 0, 2 and 4.
    while (i + 1 < wps.size()) {
        i = path_.NextVisibleWaypoint(*cells_, i);
        smoothed_.push_back(wps[i]);
    }
    for (const CNavWaypoint& w : smoothed_)
        out.push_back(w.position);
    return true;
}

int CNavigation::ResolveMotion(D3DXVECTOR3& start, D3DXVECTOR3& end, CNavCell*& cell) {
    return cells_ ? cells_->ResolveMotion(start, end, cell) : 0;
}

void CNavigation::DrawDebug(gfx::IDirect3DDevice9* dev) {
    if (!dev)
        return;
    gfx::D3DMATERIAL9 m{};
    m.Diffuse = {0, 0, 0, 1};
    m.Ambient = {255, 255, 255, 255};
    dev->SetMaterial(&m);
    dev->SetRenderState(gfx::D3DRS_FILLMODE, gfx::D3DFILL_WIREFRAME);
    dev->SetVertexShader(nullptr);
    dev->SetFVF(gfx::D3DFVF_XYZ | gfx::D3DFVF_DIFFUSE);
    gfx::D3DXMATRIX identity;
    gfx::D3DXMatrixIdentity(&identity);
    dev->SetTransform(gfx::D3DTS_WORLD, reinterpret_cast<const gfx::D3DMATRIX*>(&identity));
    dev->SetTexture(0, nullptr);
    dev->SetRenderState(gfx::D3DRS_AMBIENT, 0xFFFF0000u);
    // With lighting off, the fixed pipeline takes the red colour stored in the vertices.
    dev->SetRenderState(gfx::D3DRS_LIGHTING, 0);
    dev->SetRenderState(gfx::D3DRS_SPECULARENABLE, 0);
    dev->SetRenderState(gfx::D3DRS_FOGENABLE, 0);
    struct Vertex {
        float x, y, z;
        uint32_t colour;
    };
    // Must equal the stride of the FVF set above: 12 bytes of position and 4 of colour.
    static_assert(sizeof(Vertex) == 16);
    for (const CNavFlatEntry& e : flat_) {
        Vertex v[3];
        for (int k = 0; k < 3; ++k)
            v[k] = {e.corners[k].x, e.corners[k].y, e.corners[k].z, 0xFFFF0000u};
        dev->DrawPrimitiveUP(gfx::D3DPT_TRIANGLELIST, 1, v, sizeof(Vertex));
    }
    // Only the fill mode is set back. Lighting, specular, fog, shader, FVF, texture and world
    // transform stay as set here, so whatever draws next has to set its own.
    dev->SetRenderState(gfx::D3DRS_FILLMODE, gfx::D3DFILL_SOLID);
}

// ---- writer ----

std::vector<uint8_t> navsection::Write(const std::vector<CellDesc>& cells) {
    // Writes what ReadNavigationSection reads: the count, all cell records, then all link records.
    // Two cells with nine corner floats and three links each take 4 + 2 * 40 + 2 * 16 = 116 bytes.
    std::vector<uint8_t> out;
    auto put = [&](const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        out.insert(out.end(), b, b + n);
    };
    auto putI = [&](int32_t v) {
        const uint32_t u = static_cast<uint32_t>(v);
        // Bytes are split off by shifts, so the output is little-endian on any host.
        const uint8_t b[4] = {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8),
                              static_cast<uint8_t>(u >> 16), static_cast<uint8_t>(u >> 24)};
        put(b, 4);
    };
    auto putF = [&](float f) {
        uint32_t u;
        std::memcpy(&u, &f, 4);
        putI(static_cast<int32_t>(u));
    };
    putI(static_cast<int32_t>(cells.size()));
    for (const CellDesc& c : cells) {
        putI(c.id);
        for (const auto& corner : c.corners)
            for (float f : corner)
                putF(f);
    }
    for (const CellDesc& c : cells) {
        // The link record can name an id other than its cell's own; ReadLinks fails if no cell has
        // that id.
        putI(c.otherLinkId ? c.linkRecordId : c.id);
        for (int32_t l : c.links)
            putI(l);
    }
    return out;
}
