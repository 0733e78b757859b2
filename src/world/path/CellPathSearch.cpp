// The cell search of CPathFinding: an A* over the terrain's cells whose steps are checked
// against the outlines, walked around them along their outer points, and ended at them.
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "world/path/CPathFinding.h"
#include "world/terrain/TerrainCell.h"

namespace {

// Angle gives radians, so the thresholds are too. Turns up to this size cost nothing in
// ScoreCellNode.
constexpr float kTurnForPenalty = 0.0872665f;   // 5 degrees
constexpr float kCornerAngle = 0.0174533f;      // 1 degree
// Enough for a full 32 by 32 rectangle. Beyond that, FindNearestCrossedSet stops scanning and
// answers from the cells seen so far.
constexpr int kMaxRectangleCells = 1024;
constexpr int kMaxPushSteps = 4096;

float DistXZ(const Vec3& a, const Vec3& b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

// Two equal points give the zero vector instead of a division by zero. Angle then sees a dot
// product of 0, or 90 degrees, so a leg without length counts as a turn.
Vec3 UnitXZ(float x, float z) {
    const float l = std::hypot(x, z);
    return l > 0.0f ? Vec3(x / l, 0, z / l) : Vec3(0, 0, 0);
}

// The comparison is exact: a leg that starts or ends precisely on an edge's end only touches the
// edge and must not count as crossing it, or the parity of the crossings would be off.
bool SharesEnd(const Vec3& u, const Vec3& v, const Vec3& a, const Vec3& b) {
    auto same = [](const Vec3& p, const Vec3& q) { return p.x == q.x && p.z == q.z; };
    return same(u, a) || same(u, b) || same(v, a) || same(v, b);
}

// Expects unit vectors. Rounding can lift their dot product slightly above 1, where acos would
// return NaN, hence the clamp.
float Angle(const Vec3& u, const Vec3& v) {
    return std::acos(std::clamp(u.x * v.x + u.z * v.z, -1.0f, 1.0f));
}

PathPoint PointAt(const Vec3& p) {
    PathPoint out;
    out.position = p;
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Movement helpers of the outline tests

bool CPathFinding::EscapeObstacle(const Vec3& p, int32_t mask, bool& inside, Vec3& out) {
    // The return value and `inside` are separate answers. False means p or its projection has no
    // place on the grid; true with `inside` unset means p is free. `out` is written only when p is
    // inside and the projection worked, so callers set it beforehand.
    int x = 0, z = 0;
    inside = false;
    if (!WorldToCell(p, x, z))
        return false;
    TerrainCell* cell = terrain_->CellAt(x, z);
    if (!cell)
        return false;
    // Only the nearest edge over all closed sets of this cell decides whether p is inside; the
    // other outlines are not asked.
    PovLink* best = nullptr;
    float bestDistance = 0.0f;
    for (int32_t i = 0; i < cell->povSetCount; ++i) {
        PovSet& s = *cell->povSets[size_t(i)];
        if (!s.AppliesTo(mask) || !s.enabled || s.crossed || s.kind != PovKind::kClosed)
            continue;
        float d = 0.0f;
        PovLink* l = FindNearestEdge(s.links.data(), static_cast<int>(s.links.size()), p, d);
        if (l && (!best || d < bestDistance)) {
            best = l;
            bestDistance = d;
        }
    }
    if (!best)
        return true;
    inside = IsBehindEdge(*best, p);
    Vec3 projected = p;
    if (inside && ProjectOntoEdge(*best, projected)) {
        // The indices are not used further. The call only makes sure that the projected point is
        // still on the grid before its height is looked up.
        int px = 0, pz = 0;
        if (!WorldToCell(projected, px, pz))
            return false;
        terrain_->GetTopHeight(projected, mask);
        out = projected;
    }
    return true;
}

// Pushes p on in the direction of the move until it is free, and stops when it is farther from
// `from` than the goal. With the goal 40 away and p at 12, the points tried are 12, 22, 32 and 42;
// at 42 the push ends even if p is still inside. The result is true in each case.
bool CPathFinding::PushOutAlongMove(const Vec3& from, Vec3& p, int32_t mask) {
    const float limit = DistXZ(from, goalPosition_);
    for (int step = 0; step < kMaxPushSteps; ++step) {
        bool inside = false;
        Vec3 escaped = p;
        EscapeObstacle(p, mask, inside, escaped);
        if (!inside)
            break;
        const float d = DistXZ(from, p);
        // With p on `from` there is no direction, and the loop would run through its steps without
        // moving.
        if (d > limit || d == 0.0f)
            break;
        const Vec3 dir = UnitXZ(p.x - from.x, p.z - from.z);
        p.x += dir.x * 10.0f;
        p.z += dir.z * 10.0f;
    }
    return true;
}

// Returns -1 when the list is empty or no point can be seen from p. On equal distances the earlier
// point wins.
int CPathFinding::NearestVisiblePoint(const Vec3& p, const std::vector<PathPoint>& points) {
    int best = -1;
    float bestDistance = 0.0f;
    for (size_t i = 0; i < points.size(); ++i) {
        if (!IsLineClear(p, points[i].position))
            continue;
        const float d = DistXZ(p, points[i].position);
        if (best < 0 || d < bestDistance) {
            best = static_cast<int>(i);
            bestDistance = d;
        }
    }
    return best;
}

// ---------------------------------------------------------------------------------------------
// The open list

void CPathFinding::OpenPush(CellSearchNode* n) {
    // open_ is a binary heap with the smallest f at the root. Larger parents move down one level
    // each, and n is written once at its final place. An equal f stops the climb, so the older
    // entry stays above.
    open_.push_back(n);
    size_t i = open_.size() - 1;
    while (i > 0) {
        const size_t parent = (i - 1) / 2;
        if (open_[parent]->f <= n->f)
            break;
        open_[i] = open_[parent];
        i = parent;
    }
    open_[i] = n;
}

CellSearchNode* CPathFinding::OpenPop() {
    if (open_.empty())
        return nullptr;
    CellSearchNode* best = open_[0];
    // The flag has to follow the heap: FindCellPath reads it to choose between raising a node and
    // pushing it again.
    best->open = 0;
    CellSearchNode* last = open_.back();
    open_.pop_back();
    if (open_.empty())
        return best;
    // The hole at the root sinks to the bottom along the smaller children (the right one on a
    // tie); the lifted last entry then rises from there.
    size_t hole = 0;
    // With f values 1, 3, 2, 7 the 1 is returned and 7 is lifted out. The hole takes the 2 and
    // moves to index 2, where 7 is put back, giving 2, 3, 7.
    const size_t n = open_.size();
    for (;;) {
        const size_t left = 2 * hole + 1, right = left + 1;
        if (left >= n)
            break;
        size_t child = left;
        if (right < n && open_[right]->f <= open_[left]->f)
            child = right;
        open_[hole] = open_[child];
        hole = child;
    }
    while (hole > 0) {
        const size_t parent = (hole - 1) / 2;
        if (open_[parent]->f <= last->f)
            break;
        open_[hole] = open_[parent];
        hole = parent;
    }
    open_[hole] = last;
    return best;
}

// The caller has already written the new f, which is never larger than the old one for an open
// node. The entry can therefore only rise, and no sinking is needed.
void CPathFinding::OpenRaise(CellSearchNode* n) {
    size_t i = 0;
    // The heap is ordered by f and not by cell, so the entry has to be looked for one by one.
    while (i < open_.size() && open_[i]->cell != n->cell)
        ++i;
    if (i == open_.size())
        return;
    CellSearchNode* entry = open_[i];
    while (i > 0) {
        const size_t parent = (i - 1) / 2;
        if (open_[parent]->f <= entry->f)
            break;
        open_[i] = open_[parent];
        i = parent;
    }
    open_[i] = entry;
}

void CPathFinding::CloseAllOpen() {
    // Only the heap is emptied. The nodes stay in nodes_, which owns them, and can still be
    // parents in the chain of the final path.
    for (CellSearchNode* n : open_)
        n->closed = 1;
    open_.clear();
}

// ---------------------------------------------------------------------------------------------
// The search

void CPathFinding::ResetCellSearch() {
    // open_, takeNext_ and the parent links are plain pointers into nodes_ and startNode_, so they
    // are dropped together with their owners. A node pointer kept from an earlier search is
    // invalid after this.
    open_.clear();
    nodes_.clear();
    startNode_.reset();
    takeNext_ = nullptr;
    goalCell_ = nullptr;
    checks_ = 0;
    slotTakes_ = 0;
}

// Finds which of the cell's five points lies closest to the target. The search then uses the same
// point number in every ordinary cell, so that its nodes line up with the target. The lower number
// wins a tie.
int CPathFinding::ChooseReferencePoint(const TerrainCell& cell, const Vec3& target) const {
    int best = 0;
    float bestDistance = std::numeric_limits<float>::max();
    for (int k = 0; k <= 4; ++k) {
        Vec3 p;
        GetCellPoint(k, &cell, p);
        const float d = DistXZ(p, target);
        if (d < bestDistance) {
            bestDistance = d;
            best = k;
        }
    }
    return best;
}

void CPathFinding::HeightFor(Vec3& p, int32_t mask) {
    terrain_->GetTopHeight(p, mask);
}

// Writes n.g and returns f, so the caller has to store the result. For s.g = 100, a step of 10 and
// a goal 50 away at the same height, g becomes 110 and f is 110 + 70 = 180; with a turn, 3.4 is
// added and f is cut to 183.
int32_t CPathFinding::ScoreCellNode(const CellSearchNode& s, CellSearchNode& n,
                                    int32_t mask) const {
    // Without a goal there is nothing to estimate, and n.g is left as it was.
    if (!goalCell_)
        return 0;
    const float step = DistXZ(n.position, s.position);
    // The factor 1.4 makes the estimate larger than the straight distance. The search heads for
    // the goal more eagerly, and the route found need not be the shortest.
    float h = 1.4f * DistXZ(n.position, goalPosition_);
    if (mask == kGroundLayer)
        h += 1.5f * std::fabs(n.position.y - goalPosition_.y);
    // The start has no leg leading to it, so the first step is never a turn. The penalty goes into
    // f only and is not carried on in g.
    if (s.parent) {
        const Vec3 u = UnitXZ(s.position.x - s.parent->position.x,
                              s.position.z - s.parent->position.z);
        const Vec3 v = UnitXZ(n.position.x - s.position.x, n.position.z - s.position.z);
        if (Angle(u, v) > kTurnForPenalty)
            h += 0.34f * step;
    }
    n.g = static_cast<int32_t>(static_cast<float>(s.g) + step);
    return static_cast<int32_t>(static_cast<float>(n.g) + h);
}

// The node starts with its open flag set, but putting it in the heap or in takeNext_ is left to
// the caller.
CellSearchNode* CPathFinding::MakeNode(CellSearchNode* parent, TerrainCell* cell, int x, int z,
                                       const Vec3& position, int32_t mask) {
    auto node = std::make_unique<CellSearchNode>();
    node->parent = parent;
    node->cell = cell;
    node->xIndex = x;
    node->zIndex = z;
    node->open = 1;
    node->position = position;
    node->f = ScoreCellNode(*parent, *node, mask);
    CellSearchNode* raw = node.get();
    // Ownership goes to nodes_. A node already stored for the cell would be destroyed here while
    // parents or the heap still point at it, so this is called only for cells without one.
    nodes_[cell] = std::move(node);
    return raw;
}

// `start` is changed when it lies inside an outline, and the caller goes on with the moved point.
// False means that one of the two points has no cell.
bool CPathFinding::BeginCellSearch(Vec3& start, const Vec3& target, int32_t mask) {
    ResetCellSearch();
    int sx, sz, tx, tz;
    if (!WorldToCells(start, target, sx, sz, tx, tz))
        return false;
    targetPosition_ = target;
    // Stored before the start is moved: BuildCellPath measures from the point that was asked for.
    startPosition_ = start;
    bool inside = false;
    Vec3 escaped = start;
    // A start deeper than 3 units inside stays where it is.
    if (EscapeObstacle(start, mask, inside, escaped) && inside &&
        DistXZ(escaped, start) <= 3.0f) {
        start = escaped;
        // The move can cross a cell border, so the indices are read again.
        WorldToCell(start, sx, sz);
    }
    goalCell_ = terrain_->CellAt(tx, tz);
    TerrainCell* startCell = terrain_->CellAt(sx, sz);
    if (!goalCell_ || !startCell) {
        goalCell_ = nullptr;
        return false;
    }
    // goalPosition_ is what the search steers by; targetPosition_ keeps the request, and the goal
    // is set from it again after a layer change.
    goalPosition_ = target;
    referencePoint_ = ChooseReferencePoint(*goalCell_, target);
    // The start node is owned apart from nodes_. Its cell counts as unvisited there and can get a
    // second node later.
    startNode_ = std::make_unique<CellSearchNode>();
    CellSearchNode& n = *startNode_;
    n.cell = startCell;
    n.xIndex = sx;
    n.zIndex = sz;
    n.open = 1;
    n.position = start;
    n.f = ScoreCellNode(n, n, mask);
    // Scoring the node against itself has written n.g, so the start cost is set to zero
    // afterwards.
    n.g = 0;
    OpenPush(&n);
    return true;
}

// Looks through the rectangle of cells between the two ends for the set with a crossed edge
// closest to p1, and appends all crossed edges of that set alone to `crossed`. Their number tells
// the caller whether the leg ends inside.
PovSet* CPathFinding::FindNearestCrossedSet(const Vec3& p1, const Vec3& p2,
                                            std::vector<PovLink*>& crossed, int32_t mask,
                                            int x1, int z1, int x2, int z2,
                                            std::vector<PovSet*>& handled) {
    PovSet* best = nullptr;
    float bestDistance = 0.0f;
    std::vector<PovLink*> bestLinks;
    int cells = 0;
    for (int z = std::min(z1, z2); z <= std::max(z1, z2) && cells < kMaxRectangleCells; ++z)
        for (int x = std::min(x1, x2); x <= std::max(x1, x2) && cells < kMaxRectangleCells;
             ++x) {
            TerrainCell* cell = terrain_->CellAt(x, z);
            // Empty cells count too, so the bound limits the work and not just the hits.
            ++cells;
            if (!cell)
                continue;
            for (int32_t i = 0; i < cell->povSetCount; ++i) {
                PovSet* s = cell->povSets[size_t(i)];
                // A set can be listed in several cells. Skipping the current best saves testing it
                // again, and skipping the handled ones lets the caller's loop move on to the next
                // set.
                if (!s->AppliesTo(mask) || !s->enabled || s->crossed ||
                    std::find(handled.begin(), handled.end(), s) != handled.end() || s == best)
                    continue;
                std::vector<PovLink*> links;
                float distance = std::numeric_limits<float>::max();
                for (PovLink& l : s->links) {
                    if (!l.node || !l.next)
                        continue;
                    const Vec3& u = l.node->position;
                    const Vec3& v = l.next->position;
                    if (!SegmentsCross2D(p1.x, p1.z, p2.x, p2.z, u.x, u.z, v.x, v.z) ||
                        SharesEnd(u, v, p1, p2))
                        continue;
                    links.push_back(&l);
                    // This is the distance from p1 to the edge as a whole, not to the point where
                    // the leg cuts it.
                    distance = std::min(distance, PointSegmentDistance(p1, u, v));
                }
                if (!links.empty() && (!best || distance < bestDistance)) {
                    best = s;
                    bestDistance = distance;
                    bestLinks = std::move(links);
                }
            }
        }
    if (best) {
        crossed.insert(crossed.end(), bestLinks.begin(), bestLinks.end());
        // The set is marked as handled when it is returned, whatever the caller then does with it.
        handled.push_back(best);
    }
    return best;
}

bool CPathFinding::RouteAroundSet(Vec3& p1, Vec3& p2, PovSet& set,
                                  const std::vector<PovLink*>& crossed, int32_t,
                                  std::vector<PathPoint>& out) {
    // Going around needs one edge where the leg enters and another where it leaves.
    if (crossed.size() < 2)
        return false;
    auto nearestTo = [&](const Vec3& p, const PovLink* skip) {
        PovLink* best = nullptr;
        float bestDistance = 0.0f;
        for (PovLink* l : crossed) {
            if (l == skip)
                continue;
            const float d = PointSegmentDistance(p, l->node->position, l->next->position);
            if (!best || d < bestDistance) {
                best = l;
                bestDistance = d;
            }
        }
        return best;
    };
    // The nearest crossed edges to the two ends serve as entry and exit. If both choices fall on
    // one edge, the exit becomes the next nearest to p2.
    PovLink* entry = nearestTo(p1, nullptr);
    PovLink* exit = nearestTo(p2, nullptr);
    if (exit == entry)
        exit = nearestTo(p2, entry);
    if (!entry || !exit)
        return false;
    auto point = [&](PovNode* n) {
        PathPoint p;
        p.position = n->outer;
        p.node = n;
        p.set = &set;
        p.kind = n->kind;
        return p;
    };
    // A closed set's links form a ring; the walks stop after as many steps as it has links.
    const size_t bound = set.links.size() + 1;
    std::vector<PathPoint> forward, backward;
    bool forwardBlocked = false, backwardBlocked = false;
    // On a square whose link i runs from node i to node i + 1, with entry 0 and exit 2, the
    // forward walk gathers nodes 1 and 2 and the backward walk nodes 0 and 3.
    PovLink* l = entry;
    for (size_t step = 0; step < bound && l != exit; ++step) {
        PovNode* n = l->next;
        if (!n) {
            forwardBlocked = true;
            break;
        }
        forward.push_back(point(n));
        // A node of another kind than 0 cannot be passed, so this direction is given up.
        if (n->kind != 0) {
            forwardBlocked = true;
            break;
        }
        l = n->link;
        if (!l) {
            forwardBlocked = true;
            break;
        }
    }
    // The step bound was used up without meeting the exit, which happens when the links do not
    // form one ring.
    if (l != exit && !forwardBlocked)
        forwardBlocked = true;
    l = entry;
    for (size_t step = 0; step < bound && l != exit; ++step) {
        PovNode* n = l->node;
        backward.push_back(point(n));
        if (n->kind != 0) {
            backwardBlocked = true;
            break;
        }
        l = l->previous ? l->previous->link : nullptr;
        if (!l) {
            backwardBlocked = true;
            break;
        }
    }
    if (l != exit && !backwardBlocked)
        backwardBlocked = true;
    if (forwardBlocked && backwardBlocked) {
        // The leg is shortened to nothing, so the node that asked ends at the last point reached.
        // `out` stays untouched.
        p2 = p1;
        return false;
    }
    const std::vector<PathPoint>* chosen = &forward;
    if (forwardBlocked) {
        chosen = &backward;
    } else if (!backwardBlocked) {
        // Lengths are compared only when both ways are free. They include the legs from p1 and to
        // p2, and a tie goes to the forward way.
        auto length = [&](const std::vector<PathPoint>& route) {
            std::vector<const Vec3*> pts = {&p1};
            for (const PathPoint& p : route)
                pts.push_back(&p.position);
            pts.push_back(&p2);
            return PointPathLength(pts);
        };
        if (length(backward) < length(forward))
            chosen = &backward;
    }
    out.insert(out.end(), chosen->begin(), chosen->end());
    return true;
}

// Tests the leg from the parent to s. Null means the path ends at s, s itself means its neighbours
// are to be expanded, and a different node means the search goes on from that one without
// expanding s.
CellSearchNode* CPathFinding::CheckCellNode(CellSearchNode* s, int32_t& mask) {
    // With the checks used up, the path ends at this node, wherever it is.
    if (checks_ > kMaxCellChecks)
        return nullptr;
    ++checks_;
    bool atGoal = s->cell == goalCell_;
    CellSearchNode* result = atGoal ? nullptr : s;
    if (!s->parent) {
        if (!atGoal)
            return s;
        // Start and goal share a cell. A child placed on the goal gives the leg between them a
        // node of its own, which is tested when it is popped.
        CellSearchNode* n = MakeNode(s, s->cell, s->xIndex, s->zIndex, goalPosition_, mask);
        OpenPush(n);
        return n;
    }
    Vec3 p1 = s->parent->position;
    Vec3 p2 = s->position;
    // The goal has to be reached exactly, so only other nodes may be pushed out of an outline.
    if (!atGoal) {
        PushOutAlongMove(p1, p2, mask);
        HeightFor(p2, mask);
    }
    bool detourFailed = false;
    bool endedInside = false;
    std::vector<PovSet*> handled;
    // Each pass deals with one set. An open line changes the layer, an odd number of crossings
    // ends the path, and an even number leads around the outline.
    for (int guard = 0; guard < 64; ++guard) {
        std::vector<PovLink*> crossed;
        PovSet* j = FindNearestCrossedSet(p1, p2, crossed, mask, s->parent->xIndex,
                                          s->parent->zIndex, s->xIndex, s->zIndex, handled);
        if (!j)
            break;
        if (j->kind != PovKind::kClosed) {
            if (mask == kGroundLayer)
                mask = kUpperLayer;
            else if (mask == kUpperLayer)
                mask = kGroundLayer;
            // The queued nodes were placed and scored for the old layer, so the search goes on
            // from s alone.
            CloseAllOpen();
            takeNext_ = nullptr;
            int tx = 0, tz = 0;
            if (WorldToCell(targetPosition_, tx, tz)) {
                TerrainCell* tc = terrain_->CellAt(tx, tz);
                PovSet* nearestSet = nullptr;
                PovLink* nearestEdge = nullptr;
                float nearest = 0.0f;
                for (int32_t i = 0; tc && i < tc->povSetCount; ++i) {
                    PovSet* cs = tc->povSets[size_t(i)];
                    if (!cs->AppliesTo(mask) || !cs->enabled || cs->crossed)
                        continue;
                    float d = 0.0f;
                    PovLink* e = FindNearestEdge(cs->links.data(),
                                                 static_cast<int>(cs->links.size()),
                                                 targetPosition_, d);
                    if (e && (!nearestEdge || d < nearest)) {
                        nearestEdge = e;
                        nearestSet = cs;
                        nearest = d;
                    }
                }
                float cx = 0, cz = 0;
                PovLink* hit = nullptr;
                if (nearestEdge && IsBehindEdge(*nearestEdge, targetPosition_))
                    hit = FindNearestEdgeCrossing(p1.x, p1.z, targetPosition_.x,
                                                  targetPosition_.z, *nearestSet, cx, cz);
                if (hit) {
                    const Vec3 dir =
                        nearestSet->kind != PovKind::kClosed
                            ? UnitXZ(targetPosition_.x - p1.x, targetPosition_.z - p1.z)
                            : UnitXZ(hit->normal.x, hit->normal.z);
                    p2 = Vec3(cx + dir.x * 1.5f, p2.y, cz + dir.z * 1.5f);
                    HeightFor(targetPosition_, mask);
                }
                // The goal is set up anew for the changed layer, and whether s stands at it is
                // decided again below.
                goalCell_ = tc;
                goalPosition_ = targetPosition_;
                if (tc)
                    referencePoint_ = ChooseReferencePoint(*tc, targetPosition_);
                if (atGoal && s->cell != goalCell_)
                    atGoal = false;
                // The part of the leg before the line is done. The rest is tested from the
                // crossing onward, under the new mask.
                if (PovLink* l = NearestCrossedLink(crossed, p1)) {
                    float ix = p1.x, iz = p1.z;
                    LineIntersection2D(p1.x, p1.z, p2.x, p2.z, l->node->position.x,
                                       l->node->position.z, l->next->position.x,
                                       l->next->position.z, ix, iz);
                    p1 = Vec3(ix, p1.y, iz);
                    HeightFor(p1, mask);
                }
                // The end of the leg was pushed out and given its height under the old mask, so
                // both are redone from the node's own position.
                p2 = s->position;
                if (!atGoal) {
                    PushOutAlongMove(p1, p2, mask);
                    HeightFor(p2, mask);
                }
            }
            if (s->cell == goalCell_) {
                atGoal = true;
                s->position = goalPosition_;
                result = nullptr;
            } else {
                atGoal = false;
                result = s;
            }
            continue;
        }
        // An odd count means that one end lies inside. The path ends 1.5 units from the nearest
        // crossed edge, along its normal: for a crossing at x = 20 and a normal of (-1, 0), at x =
        // 18.5.
        if (crossed.size() % 2 == 1) {
            if (PovLink* l = NearestCrossedLink(crossed, p1)) {
                float ix = p2.x, iz = p2.z;
                if (LineIntersection2D(p1.x, p1.z, p2.x, p2.z, l->node->position.x,
                                       l->node->position.z, l->next->position.x,
                                       l->next->position.z, ix, iz)) {
                    const Vec3 n = UnitXZ(l->normal.x, l->normal.z);
                    p2 = Vec3(ix + n.x * 1.5f, p2.y, iz + n.z * 1.5f);
                    HeightFor(p2, mask);
                }
            }
            endedInside = true;
            result = nullptr;
            break;
        }
        std::vector<PathPoint> route;
        const bool ok = RouteAroundSet(p1, p2, *j, crossed, mask, route);
        s->detour.insert(s->detour.end(), route.begin(), route.end());
        // The next pass tests the remaining leg, from the last detour point to p2.
        if (!route.empty())
            p1 = route.back().position;
        // A failed detour ends the path here; the loop goes on with the sets not yet handled.
        if (!ok)
            detourFailed = true;
    }
    if (endedInside) {
        s->position = p2;
        return nullptr;
    }
    if (!s->detour.empty()) {
        const int k = NearestVisiblePoint(goalPosition_, s->detour);
        // A detour point that sees the goal makes the later ones needless. It becomes the end p2
        // and is erased with them, so it does not appear twice: of four points with k = 1, only
        // point 0 stays.
        if (k >= 0 && k != static_cast<int>(s->detour.size()) - 1) {
            p2 = s->detour[size_t(k)].position;
            s->detour.erase(s->detour.begin() + k, s->detour.end());
        }
        if (s->detour.empty()) {
            s->position = p2;
            return detourFailed ? nullptr : result;
        }
        int px = 0, pz = 0;
        if (!WorldToCell(p2, px, pz)) {
            result = nullptr;
        } else {
            TerrainCell* cell = terrain_->CellAt(px, pz);
            // After a shortened detour the end can lie in another cell. If that cell has no node
            // yet, the search continues from there as a child of s.
            if (cell && cell != s->cell && !atGoal && nodes_.find(cell) == nodes_.end()) {
                const Vec3 at = cell == goalCell_ ? goalPosition_ : p2;
                CellSearchNode* n = MakeNode(s, cell, px, pz, at, mask);
                // Taken next through its own slot; the heap keeps its order.
                takeNext_ = n;
                s->closed = 1;
                result = n;
            }
        }
    }
    // At the goal the position is kept, as p2 may have been shortened.
    if (!atGoal)
        s->position = p2;
    if (detourFailed) {
        s->position = p2;
        return nullptr;
    }
    return result;
}

void CPathFinding::BuildCellPath(CellSearchNode* last, std::vector<PathPoint>& path) {
    std::vector<const CellSearchNode*> chain;
    // Re-parenting should never make a ring of parents; if it did, the walk stops at the
    // first node seen twice instead of going round for ever.
    std::set<const CellSearchNode*> seen;
    for (const CellSearchNode* n = last; n && seen.insert(n).second; n = n->parent)
        chain.push_back(n);
    std::vector<PathPoint> raw;
    // A detour belongs to the leg leading to its node, so it goes in front of the node's own
    // position.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        raw.insert(raw.end(), (*it)->detour.begin(), (*it)->detour.end());
        raw.push_back(PointAt((*it)->position));
    }
    if (raw.empty())
        return;
    // Points on a straight run are dropped. From (0,0), (10,0), (20,0), (20,10) the second goes
    // and the corner (20,0) stays. Directions are compared with the start of the run and not with
    // the previous leg, so a slow bend still produces a corner.
    std::vector<PathPoint> kept = {raw[0]};
    bool haveReference = false;
    Vec3 reference;
    for (size_t i = 1; i < raw.size(); ++i) {
        const Vec3& p = raw[i - 1].position;
        const Vec3& q = raw[i].position;
        const Vec3 d = UnitXZ(q.x - p.x, q.z - p.z);
        if (!haveReference) {
            reference = d;
            haveReference = true;
        } else if (Angle(d, reference) > kCornerAngle) {
            if (i - 1 > 0)
                kept.push_back(raw[i - 1]);
            reference = d;
        }
    }
    if (raw.size() > 1)
        kept.push_back(raw.back());
    // Only longer paths are worth the line tests. When a later point is visible, everything
    // between is cut and the test starts over two points on; a blocked one just moves the test
    // further along.
    if (kept.size() > 5) {
        for (size_t r = 0; r < kept.size(); ++r) {
            size_t s = r + 2;
            while (s < kept.size()) {
                if (IsLineClear(kept[r].position, kept[s].position)) {
                    kept.erase(kept.begin() + long(r) + 1, kept.begin() + long(s));
                    s = r + 2;
                } else {
                    ++s;
                }
            }
        }
    }
    // Leading points within 2.5 units of the asked start are no real move. At least one point is
    // always left.
    while (kept.size() >= 2 && DistXZ(kept[0].position, startPosition_) <= 2.5f)
        kept.erase(kept.begin());
    path.insert(path.end(), kept.begin(), kept.end());
}

int CPathFinding::FindCellPath(const PathPoint& start, const PathPoint& target, int32_t& mask,
                               std::vector<PathPoint>& path) {
    // A free line needs no search. The path is then the target alone, without the start.
    if (IsLineClear(start.position, target.position)) {
        path.push_back(target);
        return 1;
    }
    Vec3 from = start.position;
    if (!BeginCellSearch(from, target.position, mask))
        return 0;
    const int n2 = terrain_->CellColumns(), n1 = terrain_->CellRows();
    static constexpr int kOffsets[8][2] = {{-1, 1}, {0, 1},   {1, 1},  {-1, 0},
                                           {1, 0},  {-1, -1}, {0, -1}, {1, -1}};
    while (takeNext_ || !open_.empty()) {
        // The slot goes before the heap, whatever the node's f is.
        CellSearchNode* s = takeNext_ ? takeNext_ : OpenPop();
        if (takeNext_) {
            takeNext_ = nullptr;
            s->open = 0;
            ++slotTakes_;
        }
        CellSearchNode* r = CheckCellNode(s, mask);
        // The result is 1 even where the path ends short of the target, at an outline or a failed
        // detour. The last point tells how far it leads.
        if (!r) {
            BuildCellPath(s, path);
            return 1;
        }
        if (r != s)
            continue;
        for (const auto& o : kOffsets) {
            const int x = s->xIndex + o[0], z = s->zIndex + o[1];
            // Every cell of the grid, row and column 0 included, none past it.
            if (x < 0 || x >= n2 || z < 0 || z >= n1)
                continue;
            TerrainCell* cell = terrain_->CellAt(x, z);
            // Going straight back to the parent's cell can never help.
            if (!cell || (s->parent && cell == s->parent->cell))
                continue;
            // Scored on the stack first. It becomes a stored node only when the cell has none;
            // otherwise just its costs are copied.
            CellSearchNode candidate;
            candidate.parent = s;
            candidate.cell = cell;
            candidate.xIndex = x;
            candidate.zIndex = z;
            candidate.open = 1;
            if (cell == goalCell_) {
                candidate.position = goalPosition_;
            } else {
                GetCellPoint(referencePoint_, cell, candidate.position);
                HeightFor(candidate.position, mask);
            }
            candidate.f = ScoreCellNode(*s, candidate, mask);
            auto it = nodes_.find(cell);
            if (it == nodes_.end()) {
                auto node = std::make_unique<CellSearchNode>(std::move(candidate));
                CellSearchNode* raw = node.get();
                nodes_[cell] = std::move(node);
                OpenPush(raw);
                continue;
            }
            CellSearchNode* e = it->second.get();
            // Only a worse candidate is dropped. An equal one replaces the parent, and a closed
            // node is opened again.
            if ((e->open || e->closed) && candidate.f > e->f)
                continue;
            e->parent = s;
            e->g = candidate.g;
            e->f = candidate.f;
            e->closed = 0;
            if (e->open) {
                OpenRaise(e);
            } else {
                e->open = 1;
                OpenPush(e);
            }
        }
        s->closed = 1;
    }
    // Everything reachable was tried. The path then holds just the start, moved out if it was
    // inside an outline.
    path.push_back(PointAt(from));
    return 0;
}
