// The outline search of CPathFinding: from the current point straight to the target, around
// the first outline in the way along its outer points (switching outlines at their junctions),
// across layer lines, then refined and straightened.
#include <algorithm>
#include <cmath>
#include <set>

#include "world/path/CPathFinding.h"
#include "world/terrain/TerrainCell.h"

namespace {

// Keeps WalkOutline from going on without end when links or junctions lead in circles.
constexpr int kMaxWalkEntries = 1024;
constexpr size_t kMaxRefinedPoints = 63;
constexpr size_t kMaxShortPoints = 15;
constexpr int kMaxSteps = 1024;
// 3000 units, squared so that it can be compared with Dist3Squared without a root.
constexpr float kMaxStartDistanceSquared = 9000000.0f;

float DistXZ(const Vec3& a, const Vec3& b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

Vec3 UnitXZ(float x, float z) {
    const float l = std::hypot(x, z);
    return l > 0.0f ? Vec3(x / l, 0, z / l) : Vec3(0, 0, 0);
}

float Dist3Squared(const Vec3& a, const Vec3& b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

// Exact on purpose: it recognises a point that was copied, not one that is merely near.
bool Same3(const Vec3& a, const Vec3& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

// p moved by `by` units in x-z toward q.
Vec3 Toward(const Vec3& p, const Vec3& q, float by, float height) {
    // When p and q coincide in x-z there is no direction, and the result is p at the given height.
    const Vec3 d = UnitXZ(q.x - p.x, q.z - p.z);
    return Vec3(p.x + d.x * by, height, p.z + d.z * by);
}

// An odd number of crossings: the current point stands inside the outline. It is moved to
// 1.5 units short of where the line to the target crosses the holder's edge, on its own side.
void StepBackFromCrossing(const PathPoint& target, PathPoint& current, const PovLink* holder) {
    if (!holder || !holder->node || !holder->next)
        return;
    // Preset to the current position. If the lines do not meet, the point is left where it is.
    float ix = current.position.x, iz = current.position.z;
    if (LineIntersection2D(target.position.x, target.position.z, current.position.x,
                           current.position.z, holder->node->position.x, holder->node->position.z,
                           holder->next->position.x, holder->next->position.z, ix, iz)) {
        // With the crossing at x = 50 and the current point at x = 60, it moves to x = 51.5. Its
        // height is kept.
        const Vec3 moved = Toward(Vec3(ix, 0, iz), current.position, 1.5f, current.position.y);
        current.position.x = moved.x;
        current.position.z = moved.z;
    }
}

// `pos` turns an element into a point, which lets one loop serve both path points and lists of
// indexes. Only elements strictly between two that see each other are erased, so the first and
// last always stay.
template <class Points, class Pos>
void Straighten(CPathFinding& g, Points& list, Pos pos) {
    for (size_t r = 0; r < list.size(); ++r) {
        size_t s = r + 2;
        while (s < list.size()) {
            if (g.IsLineClear(pos(list[r]), pos(list[s]))) {
                list.erase(list.begin() + long(r) + 1, list.begin() + long(s));
                s = r + 2;
            } else {
                ++s;
            }
        }
    }
}

}  // namespace

// Files the junction under its distance from the chosen end: on an edge of length 10, a junction 3
// units from `next` with end 1 gets key 3 in fromNext. j->first has to be set before the call, as
// it decides which of the junction's two distances is written.
void PovLink::AddJunction(OutlineJunction* j, int end) {
    const Vec3& from = end == 0 ? node->position : next->position;
    const float d = DistXZ(j->position, from);
    (end == 0 ? fromNode : fromNext).emplace(d, j);
    if (j->first == this)
        j->firstDistance = d;
    else
        j->secondDistance = d;
}

// The two flags together choose the end to measure from; equal flags mean `node`. The search is
// strict: with keys 2 and 5, a distance of 0 finds 2, a distance of 2 finds 5, and 5 finds
// nothing.
OutlineJunction* PovLink::FindJunctionAfter(int endFlag, float distance) const {
    const auto& map = (endFlag != 0) != (windingFlag != 0) ? fromNext : fromNode;
    auto it = map.upper_bound(distance);
    return it == map.end() ? nullptr : it->second;
}

void CPathFinding::EnsureJunctions(PovNode* node, int direction) {
    // Picks the edge the walk will leave the node by: its own link when the direction matches the
    // winding, otherwise the link of the node before it.
    PovLink* link = node ? node->link : nullptr;
    if (link && direction != (link->windingFlag ? 1 : 0))
        link = link->previous ? link->previous->link : nullptr;
    if (link && !link->junctionsBuilt)
        BuildJunctions(*link);
}

void CPathFinding::BuildJunctions(PovLink& a) {
    // Set before the checks, so a link that is turned down here is not tried again at every visit.
    a.junctionsBuilt = 1;
    if (!a.set || a.set->hasOwner || !a.node || !a.next || !terrain_)
        return;
    const Vec3& A = a.node->position;
    const Vec3& B = a.next->position;
    int ax = 0, az = 0, bx = 0, bz = 0;
    // An end outside the grid borrows the cell of the other end, so the rectangle below stays
    // within the grid. With both ends outside there is nothing to search.
    const bool inA = WorldToCell(A, ax, az), inB = WorldToCell(B, bx, bz);
    const int columns = terrain_->CellColumns(), rows = terrain_->CellRows();
    ax = std::clamp(inA ? ax : bx, 0, columns - 1);
    az = std::clamp(inA ? az : bz, 0, rows - 1);
    bx = std::clamp(inB ? bx : ax, 0, columns - 1);
    bz = std::clamp(inB ? bz : az, 0, rows - 1);
    if (!inA && !inB)
        return;
    // A junction is entered on both of its links. When the second link is built later, this set
    // keeps the same pair from getting another one.
    std::set<PovLink*> partners;
    for (auto* map : {&a.fromNode, &a.fromNext})
        for (auto& [d, j] : *map)
            partners.insert(j->first == &a ? j->second : j->first);
    const Vec3 ab = UnitXZ(B.x - A.x, B.z - A.z);
    const float abLength = DistXZ(A, B);
    for (int z = std::min(az, bz); z <= std::max(az, bz); ++z)
        for (int x = std::min(ax, bx); x <= std::max(ax, bx); ++x) {
            TerrainCell* cell = terrain_->CellAt(x, z);
            // The rectangle also covers cells the edge does not touch; those do not list it and
            // are skipped.
            if (!cell || std::find(cell->povLinks.begin(), cell->povLinks.end(), &a) ==
                             cell->povLinks.end())
                continue;
            for (PovLink* f : cell->povLinks) {
                if (f == &a || !f->set || f->set == a.set || !f->node || !f->next)
                    continue;
                const PovSet& fs = *f->set;
                // Only complete rings on the same layer are joined: as many links as nodes, more
                // than a line there and back, and no owner.
                if (fs.kind != PovKind::kClosed || fs.linkCount != fs.nodeCount ||
                    fs.linkCount == 2 || fs.layerMask != a.set->layerMask || fs.hasOwner ||
                    partners.count(f))
                    continue;
                const Vec3& C = f->node->position;
                const Vec3& D = f->next->position;
                const float nfx = f->normal2D[0], nfz = f->normal2D[1];
                // Signed distances of A and B from the line through f. With equal signs the edge
                // does not reach it, and with both zero it lies on the line and has no single
                // crossing; that case would also divide by zero below.
                const float j = (A.x - D.x) * nfx + (A.z - D.z) * nfz;
                const float k = (B.x - D.x) * nfx + (B.z - D.z) * nfz;
                if ((j < 0 && k < 0) || (j > 0 && k > 0) || std::fabs(j) + std::fabs(k) == 0)
                    continue;
                // The crossing divides the edge in the ratio of the two distances: for j = 3, k =
                // -1 and a length of 8 it lies 3/4 * 8 = 6 from A.
                const float along = std::fabs(j) / (std::fabs(j) + std::fabs(k)) * abLength;
                const Vec3 P(A.x + ab.x * along, 0, A.z + ab.z * along);
                const Vec3 dc = UnitXZ(C.x - D.x, C.z - D.z);
                const float onF = (P.x - D.x) * dc.x + (P.z - D.z) * dc.z;
                // The point is on f's line, but it also has to lie between its ends. The small
                // tolerance accepts a crossing right at a corner.
                if (onF < -0.0004f || onF > DistXZ(C, D) + 0.0004f)
                    continue;
                auto junction = std::make_unique<OutlineJunction>();
                OutlineJunction* q = junction.get();
                q->position = P;
                q->first = &a;
                q->second = f;
                // On each edge, the end recorded is the one on the side the other edge's normal
                // points to. A walk that changes outlines heads for that end.
                q->firstEnd = (A.x - P.x) * nfx + (A.z - P.z) * nfz > 0 ? 0 : 1;
                q->secondEnd = (C.x - P.x) * a.normal2D[0] + (C.z - P.z) * a.normal2D[1] > 0 ? 0 : 1;
                const Vec3& aEnd = q->firstEnd == 0 ? A : B;
                const Vec3& fEnd = q->secondEnd == 0 ? C : D;
                const Vec3 da = UnitXZ(aEnd.x - P.x, aEnd.z - P.z);
                const Vec3 df = UnitXZ(fEnd.x - P.x, fEnd.z - P.z);
                const Vec3 sum = UnitXZ(da.x + df.x, da.z + df.z);
                // The walkable point lies 1.5 units out, between the directions to the two
                // recorded ends. For directions (1,0) and (0,1) that is about 1.06 units along
                // each axis.
                q->offset = Vec3(P.x + sum.x * 1.5f, 0, P.z + sum.z * 1.5f);
                a.AddJunction(q, q->firstEnd);
                f->AddJunction(q, q->secondEnd);
                partners.insert(f);
                // junctions_ owns the object, while the maps of both links hold plain pointers to
                // it.
                junctions_.push_back(std::move(junction));
            }
        }
}

PovSet* CPathFinding::FindFirstCrossedClosedSet(const PathPoint& farEnd, const PathPoint& origin,
                                                PovLink*& holder, int& crossings, int32_t mask) {
    // Open lines are passed over by marking them crossed for the one query.
    std::vector<PovSet*> hidden;
    for (PovSet& s : sets_)
        if (s.kind != PovKind::kClosed && !s.crossed) {
            s.crossed = 1;
            hidden.push_back(&s);
        }
    PovSet* r = FindFirstCrossedSet(farEnd, origin, holder, crossings, mask, false);
    for (PovSet* s : hidden)
        s->crossed = 0;
    return r;
}

// Finds the two nodes where the part of the outline seen from the target begins and ends; a route
// around has to arrive at one of them. Returns 0 with both set, or 3 when there are none.
int CPathFinding::ChooseDetourNodes(const PathPoint& target, const PathPoint& current,
                                    PovSet& set, PovLink* holder, PovNode*& e1, PovNode*& e2) {
    const Vec3& t = target.position;
    // Visibility is tested against this set alone. The marks stay on the nodes until
    // ResetSearchMarks, and both WalkOutline and RouteAroundOutline read them.
    for (PovNode& n : set.nodes)
        if (IsSegmentClearOfSet(t.x, t.z, n.position.x, n.position.z, set))
            n.searchMark = 1;
    std::vector<PovNode*> candidates;
    for (PovNode& n : set.nodes) {
        if (n.searchMark != 1 || !n.link)
            continue;
        const PovNode* p = n.link->previous;
        const PovNode* q = n.link->next;
        // A marked node with an unmarked neighbour is a border. If nodes 1, 2 and 3 of a ring of
        // six are seen, the borders are 1 and 3.
        if ((p && p->searchMark != 1) || (q && q->searchMark != 1))
            candidates.push_back(&n);
    }
    // An outline with recesses can show several separate stretches. The two borders nearest to the
    // current point are taken, in set order on a tie.
    if (candidates.size() > 2) {
        for (PovNode* n : candidates)
            n->searchDistance = std::sqrt(Dist3Squared(n->position, current.position));
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const PovNode* a, const PovNode* b) {
                             return a->searchDistance < b->searchDistance;
                         });
    }
    if (candidates.size() >= 2) {
        e1 = candidates[0];
        e2 = candidates[1];
        return 0;
    }
    // With fewer than two borders, the ends of the crossed edge stand in for them.
    if (holder && holder->node && holder->next &&
        SegmentsCross2D(t.x, t.z, current.position.x, current.position.z,
                        holder->node->position.x, holder->node->position.z,
                        holder->next->position.x, holder->next->position.z)) {
        e1 = holder->node;
        e2 = holder->next;
        return 0;
    }
    return 3;
}

bool CPathFinding::WalkOutline(const Vec3& current, const Vec3& target, PovNode* start,
                               PovNode* end, PovSet&, std::vector<WalkEntry>& out) {
    out.clear();
    if (!start || !end || !start->link || !end->link)
        return false;
    // Walks so that `end` is met before the stretch seen from the target. With nodes 1, 2, 3 seen
    // and a start at 5, end 1 is reached as 5, 0, 1 and end 3 as 5, 4, 3.
    bool walkNext = end->link->next && end->link->next->searchMark == 1;
    // The junction direction: 0 along the links, 1 against them, turned once more for an end
    // whose link had its normal reversed.
    int junctionDirection = (walkNext ? 0 : 1) ^ (end->link->windingFlag ? 1 : 0);
    PovLink* const startLink = start->link;
    PovLink* link = startLink;
    std::vector<WalkEntry> walk;
    bool reached = false;
    while (static_cast<int>(walk.size()) <= kMaxWalkEntries && link) {
        walk.push_back({link->node, nullptr});
        if (link->node == end) {
            reached = true;
            break;
        }
        // The edge the walk takes next, and the first junction on it.
        EnsureJunctions(link->node, junctionDirection);
        PovLink* edge = walkNext ? link : (link->previous ? link->previous->link : nullptr);
        // The lookup is strict, so a junction lying exactly on the node is passed over.
        OutlineJunction* q = edge ? edge->FindJunctionAfter(junctionDirection, 0.0f) : nullptr;
        bool failed = false;
        PovLink* resume = nullptr;
        // Through a chain of junctions onto other outlines.
        std::set<OutlineJunction*> seen;
        while (q && !failed && !reached) {
            // Meeting a junction twice means the chain runs in a circle, and the walk fails.
            if (!seen.insert(q).second || static_cast<int>(walk.size()) > kMaxWalkEntries) {
                failed = true;
                break;
            }
            walk.push_back({nullptr, q});
            // The same junction is seen from either of its links, so the roles of first and second
            // are sorted out each time.
            PovLink* onto = edge == q->first ? q->second : q->first;
            const int towards = edge == q->first ? q->secondEnd : q->firstEnd;
            const float d = edge == q->first ? q->secondDistance : q->firstDistance;
            // The direction on the other outline is the one toward the end recorded for it, on
            // the outer side. Turning the old direction where the windings differ would count
            // the winding twice (the direction already carries it) and walk into the union.
            junctionDirection = (towards == 1 ? 0 : 1) ^ (onto->windingFlag ? 1 : 0);
            // Its own junctions too, or those with a third outline would wait for a walk that
            // starts on it.
            if (!onto->junctionsBuilt)
                BuildJunctions(*onto);
            // The junctions between the crossing and the end walked to.
            OutlineJunction* nextQ = onto->FindJunctionAfter(junctionDirection, onto->length - d);
            // d counts from the end walked to, so length - d is how far along the edge the
            // crossing lies: with length 10 and d = 4, only junctions beyond 6 are found.
            if (nextQ == q) {
                failed = true;
                break;
            }
            edge = onto;
            walkNext = towards == 1;
            if (nextQ) {
                q = nextQ;
                continue;
            }
            // No further junction on this edge: the walk resumes at the link that begins at the
            // node it arrives at.
            resume = walkNext ? (onto->next ? onto->next->link : nullptr) : onto;
            q = nullptr;
        }
        if (failed)
            return false;
        if (resume) {
            // Back at the first link without having met `end`: the walk went all the way round.
            if (resume == startLink)
                return false;
            link = resume;
            continue;
        }
        link = walkNext ? (link->next ? link->next->link : nullptr)
                        : (link->previous ? link->previous->link : nullptr);
        if (link == startLink)
            return false;
    }
    if (!reached)
        return false;
    // Trims both sides. For s, a, b, e with b the first entry the target sees, e is dropped and
    // the order turned to b, a, s; if the current point sees a, s goes too. The result runs from
    // the target side back, so callers read it in reverse.
    size_t keep = walk.size();
    for (size_t i = 0; i < walk.size(); ++i)
        if (IsLineClear(target, walk[i].Offset())) {
            keep = i + 1;
            break;
        }
    walk.resize(keep);
    std::reverse(walk.begin(), walk.end());
    for (size_t i = 0; i < walk.size(); ++i)
        if (IsLineClear(current, walk[i].Offset())) {
            walk.resize(i + 1);
            break;
        }
    out = std::move(walk);
    return true;
}

int CPathFinding::RouteAroundOutline(const PathPoint& target, PathPoint& current, PovSet& set,
                                     std::vector<PathPoint>& path, PovLink* holder,
                                     int32_t) {
    PovNode* e1 = nullptr;
    PovNode* e2 = nullptr;
    if (ChooseDetourNodes(target, current, set, holder, e1, e2) != 0)
        return 2;
    PovNode* start = nullptr;
    // Nodes farther than 3000 units are not taken as a start.
    float best = kMaxStartDistanceSquared;
    const Vec3& c = current.position;
    for (PovNode& n : set.nodes) {
        // Nodes the target can see are left out: the walk has to begin on the hidden side and come
        // up to one of the two borders.
        if (n.searchMark == 1 || !IsSegmentClearOfSet(c.x, c.z, n.position.x, n.position.z, set))
            continue;
        const float d = Dist3Squared(n.position, c);
        if (d < best) {
            best = d;
            start = &n;
        }
    }
    std::vector<WalkEntry> a, b;
    // One walk for each border. A walk that fails just leaves the choice to the other.
    const bool reachedA = start && WalkOutline(c, target.position, start, e1, set, a);
    const bool reachedB = start && WalkOutline(c, target.position, start, e2, set, b);
    auto routeOf = [&](const std::vector<WalkEntry>& walk) {
        std::vector<WalkEntry> route;
        route.push_back({nullptr, nullptr});  // the current point
        for (auto it = walk.rbegin(); it != walk.rend(); ++it)
            route.push_back(*it);
        route.push_back({nullptr, nullptr});  // the target
        return route;
    };
    // The route's length: the current point, the walk's entries in reverse, the target.
    auto length = [&](const std::vector<WalkEntry>& walk) {
        std::vector<const Vec3*> points = {&c};
        for (auto it = walk.rbegin(); it != walk.rend(); ++it)
            points.push_back(&it->Position());
        points.push_back(&target.position);
        return PointPathLength(points);
    };
    const std::vector<WalkEntry>* chosen = nullptr;
    if (reachedA && reachedB)
        chosen = length(b) > length(a) ? &a : &b;
    else if (reachedA)
        chosen = &a;
    else if (reachedB)
        chosen = &b;
    else
        return 2;
    std::vector<WalkEntry> route = routeOf(*chosen);
    // The two ends of the route are empty placeholders, so their points come from here and are
    // never asked of the entries.
    auto offsetOf = [&](size_t i) -> const Vec3& {
        if (i == 0)
            return c;
        if (i + 1 == route.size())
            return target.position;
        return route[i].Offset();
    };
    // Straighten over indexes so that the two ends keep their own points.
    std::vector<size_t> order(route.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    Straighten(*this, order, [&](size_t i) -> const Vec3& { return offsetOf(i); });
    // The target is not a detour point. RunOutlineSearch adds it once a step finds the way free.
    order.pop_back();  // the target
    // Index 0 is the current point, which is on the path already.
    for (size_t k = 1; k < order.size(); ++k) {
        const WalkEntry& e = route[order[k]];
        const Vec3& at = e.Offset();
        // Reaching a point already on the path means the search is going in a circle, so it gives
        // up with 3.
        for (const PathPoint& p : path)
            if (Same3(p.position, at))
                return 3;
        PathPoint p;
        p.position = at;
        p.node = e.node;
        p.set = &set;
        path.push_back(p);
        // A node of another kind than 0 cannot be passed: the path ends at it.
        if (e.Kind() != 0) {
            current.position = at;
            return 2;
        }
    }
    if (order.size() > 1)
        current.position = route[order.back()].Offset();
    return 0;
}

// Returns 0 after going around an outline, 1 when the way to the target is free, 2 when the path
// ends at `current`, and 3 when the search fails. Open lines are passed first, so the outline
// handled at the end is tested under the right mask.
int CPathFinding::OutlineStep(const PathPoint& target, PathPoint& current, int32_t& mask,
                              std::vector<PathPoint>& path) {
    PovLink* holder = nullptr;
    int count = 0;
    PovSet* s = FindFirstCrossedSet(target, current, holder, count, mask, true);
    for (int guard = 0; s && s->kind != PovKind::kClosed && guard < kMaxSteps; ++guard) {
        // Preset, so the point stays in place if no crossing is computed.
        float cx = current.position.x, cz = current.position.z;
        FindEdgeCrossing(target.position.x, target.position.z, current.position.x,
                         current.position.z, *s, cx, cz);
        if (s->kind == PovKind::kLayerSwitch) {
            if (mask == kGroundLayer)
                mask = kUpperLayer;
            else if (mask == kUpperLayer)
                mask = kGroundLayer;
            else
                return 3;
        } else if (s->kind == PovKind::kStop) {
            return 3;
        }
        // Without the mark, the next query would find the same line again.
        s->crossed = 1;
        current = PathPoint{};
        current.position = Vec3(cx, target.position.y, cz);
        // The flag keeps RefinePath from reworking the legs on either side of a layer line.
        current.flag = 1;
        holder = nullptr;
        count = 0;
        s = FindFirstCrossedSet(target, current, holder, count, mask, true);
    }
    if (!s)
        return 1;
    // The guard ran out while lines were still being crossed.
    if (s->kind != PovKind::kClosed)
        return 3;
    // Odd crossings mean that one end is inside the outline, and there is no way around to be
    // found.
    if (count % 2 == 1) {
        StepBackFromCrossing(target, current, holder);
        return 2;
    }
    return RouteAroundOutline(target, current, *s, path, holder, mask);
}

// Ignores open lines, so the mask never changes here. The return values are those of OutlineStep.
int CPathFinding::OutlineStepClosed(const PathPoint& target, PathPoint& current, int32_t& mask,
                                    std::vector<PathPoint>& path) {
    PovLink* holder = nullptr;
    int count = 0;
    PovSet* s = FindFirstCrossedClosedSet(target, current, holder, count, mask);
    if (!s)
        return 1;
    if (count % 2 == 1) {
        StepBackFromCrossing(target, current, holder);
        return 2;
    }
    return RouteAroundOutline(target, current, *s, path, holder, mask);
}

void CPathFinding::RefinePath(std::vector<PathPoint>& path, int32_t mask, bool closedOnly) {
    // 1. Cut at the first vertex without clearance.
    for (size_t i = 1; i < path.size(); ++i) {
        if (!path[i].node || path[i].node->kind == 0 || !path[i].set)
            continue;
        // Everything needed from the tail is copied before the erase, which would invalidate
        // references into it.
        const Vec3 p = path[i - 1].position;
        const Vec3 e = path.back().position;
        const float height = path[i].position.y;
        PovSet* set = path[i].set;
        path.erase(path.begin() + long(i), path.end());
        float cx = 0, cz = 0;
        if (FindNearestEdgeCrossing(p.x, p.z, e.x, e.z, *set, cx, cz)) {
            PathPoint c;
            // The blocked vertex is replaced by a point 1.5 units short of the outline, on the
            // line from its predecessor to the old end of the path.
            c.position = Toward(Vec3(cx, 0, cz), p, 1.5f, height);
            path.push_back(c);
        }
        break;
    }
    // 2. Refine the points where a step ended short.
    size_t r = 0;
    for (int guard = 0; r + 1 < path.size() && guard < 4096; ++guard) {
        const PathPoint& here = path[r];
        const PathPoint& next = path[r + 1];
        // Only points that ended a step carry kind 1; the legs between the others were already
        // laid around the outline.
        if (here.kind == 0 || here.flag == 1 || next.flag == 1) {
            ++r;
            continue;
        }
        // Marks left by the previous step would pass for nodes that this leg's target can see.
        ResetSearchMarks();
        PathPoint from = here;
        // Each leg starts from a copy, so refining it cannot change the layer for the next one.
        int32_t stepMask = mask;
        std::vector<PathPoint> scratch;
        const int result = closedOnly ? OutlineStepClosed(next, from, stepMask, scratch)
                                      : OutlineStep(next, from, stepMask, scratch);
        if (result == 2) {
            // The leg cannot be completed, so the points after it are unreachable and dropped, and
            // the path goes out without straightening.
            path.erase(path.begin() + long(r) + 1, path.end());
            return;
        }
        if (scratch.empty()) {
            ++r;
            continue;
        }
        // With 60 points and 4 new ones the limit of 63 is passed, and the path is cut after r
        // instead.
        if (path.size() + scratch.size() > kMaxRefinedPoints) {
            path.erase(path.begin() + long(r) + 1, path.end());
            return;
        }
        // Marks the last new point as the end of a step, so the leg after it is examined in turn.
        scratch.back().kind = 1;
        // r is examined again with the first new point as its successor; the 63-point bound
        // ends a refinement that keeps adding points.
        path.insert(path.begin() + long(r) + 1, scratch.begin(), scratch.end());
    }
    // 3. Straighten.
    if (path.size() >= 5)
        Straighten(*this, path, [](const PathPoint& p) -> const Vec3& { return p.position; });
}

int CPathFinding::RunOutlineSearch(const PathPoint& start, const PathPoint& target,
                                   int32_t& mask, std::vector<PathPoint>& path, bool closedOnly,
                                   size_t maxPoints) {
    // The path begins on the layer it was asked for, so refining needs the mask from before the
    // search changed it.
    const int32_t given = mask;
    ResetSearchMarks();
    PathPoint current = start;
    current.kind = 1;
    // The start stands at the front only while the search and RefinePath need it as the first
    // leg's origin, and is erased at the end. `path` therefore has to come in empty, or the wrong
    // entry would go.
    path.push_back(current);
    int r = 3;
    for (int step = 0; step < kMaxSteps; ++step) {
        int x, z;
        // Checked before every step, as a detour can lead the current point off the grid.
        if (!WorldToCell(current.position, x, z) || !WorldToCell(target.position, x, z))
            return 3;
        r = closedOnly ? OutlineStepClosed(target, current, mask, path)
                       : OutlineStep(target, current, mask, path);
        if (r == 2) {
            path.push_back(current);
            break;
        }
        if (r == 1) {
            path.push_back(target);
            break;
        }
        if (r == 3)
            break;
        if (Same3(current.position, target.position)) {
            path.push_back(target);
            r = 1;
            break;
        }
        // The last point of each step is marked for RefinePath, which tries the leg after it
        // again.
        path.back().kind = 1;
        // Tested after a whole step, so the path can end somewhat above the limit. r is still 0
        // then, meaning the target was not reached.
        if (path.size() > maxPoints)
            break;
    }
    // A partial path is refined as well, so a caller can use the points even when the result is
    // not 1.
    RefinePath(path, given, closedOnly);
    if (!path.empty())
        path.erase(path.begin());
    return r;
}

int CPathFinding::FindOutlinePath(const PathPoint& start, const PathPoint& target,
                                  int32_t& mask, std::vector<PathPoint>& path) {
    // Without a point limit, the search is bounded by kMaxSteps alone.
    return RunOutlineSearch(start, target, mask, path, false, SIZE_MAX);
}

void CPathFinding::FindOutlinePathShort(const PathPoint& start, const PathPoint& target,
                                        int32_t mask, std::vector<PathPoint>& path) {
    // Works on its own copy of the mask and drops the result, so the caller judges by the points
    // alone. Open lines are ignored, and no step is begun once there are more than 15 points.
    RunOutlineSearch(start, target, mask, path, true, kMaxShortPoints);
}
