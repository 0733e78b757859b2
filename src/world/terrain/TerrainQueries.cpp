// The terrain's cell conversion, height queries, the step-by-step move test with its region
// triggers, the clipping against the path graph's outlines, and the light colour at a cell.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "framework/Log.h"
#include "net/CLSock.h"
#include "world/map/MapNumbers.h"
#include "world/map/WorldState.h"
#include "world/terrain/CTerrain.h"
#include "world/terrain/TerrainLinks.h"
#include "world/terrain/TerrainServices.h"

namespace gfx = platform::gfx;
using gfx::D3DXVECTOR3;

namespace {

// Answers for the terrain until SetTerrainLinks installs another set, so TerrainHooks can hand out
// a reference without a null case for its callers.
TerrainLinks g_defaultLinks;
// Not owned here. Whoever installs a set keeps it alive until it is replaced, or until
// SetTerrainLinks(nullptr) brings the defaults back.
TerrainLinks* g_links = nullptr;

// The two masks are complements within one byte, so one XOR with 255 turns either into the other:
// 15 ^ 255 = 240 and 240 ^ 255 = 15.
constexpr int32_t kSwapMask = kGroundLayer ^ kUpperLayer;  // 15 <-> 240
constexpr uint64_t kZoneKinds = uint64_t(0xF0) << 32;      // attribute bits 36-39
constexpr uint64_t kAreaKinds = uint64_t(0x0F) << 32;
// The lowest bit of kAreaKinds. FindPath compares for equality with it, so a target box that
// touches a second area kind as well does not count as this area.
constexpr uint64_t kOldGraphArea = uint64_t(1) << 32;
constexpr int32_t kGateCommand = 88;
constexpr int32_t kPkGateCommand = 89;
constexpr uint16_t kTerrainPositionOpcode = 72;
constexpr int kMaxTransitionsFollowed = 64;

// A mask other than the two plain layers comes back unchanged, because XOR would turn a mixed or
// empty mask into an unrelated one.
int32_t SwapMask(int32_t mask) {
    return mask == kGroundLayer || mask == kUpperLayer ? mask ^ kSwapMask : mask;
}

// When this is true, GetTopHeightGeneral and GetNearestFloorHeight settle for the ground and
// ignore a cell's surfaces. GetStepHeight and TestMove do not ask it.
bool DungeonMap() {
    return CurrentMapProperties().terrainHeightOnly != 0;
}

}  // namespace

TerrainLinks& TerrainHooks() {
    return g_links ? *g_links : g_defaultLinks;
}
void SetTerrainLinks(TerrainLinks* links) {
    g_links = links;
}
TerrainLinks* InstalledTerrainLinks() {
    return g_links;
}

// Solves normal . p + d = 0 for y. With normal (0, 1, 0) and d = -5 the height is 5 at every x and
// z. A vertical plane has no single height, so it gives 0 instead of dividing by zero.
float PlaneHeightAt(const TerrainPlane& plane, float x, float z) {
    if (plane.normal.y == 0.0f)
        return 0.0f;
    return -(plane.normal.x * x + plane.normal.z * z + plane.d) / plane.normal.y;
}

// Works in x and z alone. Returns 2 when the segments meet, 3 when the lines meet inside b but
// outside a, 4 for inside a but outside b, 1 for outside both, 0 for the same line and 5 for
// parallel lines. For a = (0,0)-(10,0) and b = (5,-5)-(5,5), den is 100 and both numerators are
// 50, so t = u = 0.5 and the result is 2.
int IntersectSegments2D(const D3DXVECTOR3& a0, const D3DXVECTOR3& a1, const D3DXVECTOR3& b0,
                        const D3DXVECTOR3& b1, D3DXVECTOR3* out) {
    const float dax = a1.x - a0.x, daz = a1.z - a0.z;
    const float dbx = b1.x - b0.x, dbz = b1.z - b0.z;
    const float ex = a0.x - b0.x, ez = a0.z - b0.z;
    const float den = dbz * dax - dbx * daz;
    const float numA = dbx * ez - dbz * ex;
    const float numB = dax * ez - daz * ex;
    // Parallel lines leave before the division, so out is not written for results 0 and 5. A
    // segment of zero length also ends up here.
    if (den == 0.0f)
        return numA == 0.0f ? 0 : 5;
    const float t = numA / den, u = numB / den;
    // Written even when the lines meet outside the segments, so callers must look at the result
    // before they use the point. The height is interpolated along a; b's heights play no part.
    if (out) {
        out->x = a0.x + t * dax;
        out->y = a0.y + t * (a1.y - a0.y);
        out->z = a0.z + t * daz;
    }
    const bool inT = t >= 0.0f && t <= 1.0f, inU = u >= 0.0f && u <= 1.0f;
    if (inT && inU)
        return 2;
    if (inU)
        return 3;
    if (inT)
        return 4;
    return 1;
}

// The cell is split along the diagonal from its first corner, on which x + z is constant, so the
// sign of the difference picks the triangle. With the first corner at (100, 200), s is 300; a
// query at (102, 195) gives -3 and takes plane 0. A point exactly on the diagonal takes plane 1.
float CTerrain::GroundHeight(const TerrainCell& cell, float x, float z) const {
    const float s = cell.triangles[0][0].x + cell.triangles[0][0].z;
    return PlaneHeightAt(cell.planes[(x + z) - s < 0.0f ? 0 : 1], x, z);
}

// Sorts the cells into those whose height can come from the shared corner heights and those that
// need their own planes. It reads the cells' triangles, planes and surface lists together with
// rows_ and columns_, so these must be complete before the call.
void CTerrain::RebuildGroundCache() {
    // Cells past the counts keep their zero planes (ground 0, as their records give): they,
    // and any cell that does not match the lattice and its own planes, take the plane path.
    groundKinds_.assign(cells.size(), kGroundFromPlanes);
    std::fill(std::begin(groundSpecial_), std::end(groundSpecial_), ~uint64_t(0));
    groundHeights_.assign(cells.size(), 0.0f);
    // Tells a corner that has not been set from one whose height really is 0.
    std::vector<uint8_t> heightSet(cells.size(), 0);
    const TerrainCell& first = cells[0];
    groundOriginX_ = first.triangles[0][0].x;
    groundOriginZ_ = first.triangles[0][0].z;
    auto close = [](float a, float b) { return std::fabs(a - b) <= 1.0e-3f; };
    // A corner of the cell's lattice square holds the grid's height there (the first cell that
    // names a corner sets it).
    auto corner = [&](int gridRow, int gridColumn, const D3DXVECTOR3& p) {
        // x grows with the column while z falls with the row, so row 1 lies one cell size below
        // the origin in z.
        const float x = groundOriginX_ + float(gridColumn) * kTerrainCellSize;
        const float z = groundOriginZ_ - float(gridRow) * kTerrainCellSize;
        if (!close(p.x, x) || !close(p.z, z))
            return false;
        const size_t g = size_t(gridRow) * kTerrainRowStride + size_t(gridColumn);
        if (!heightSet[g]) {
            heightSet[g] = 1;
            groundHeights_[g] = p.y;
        }
        // Compared exactly: where neighbouring cells disagree about a shared corner, as at a
        // vertical break in the ground, the later cell keeps its own planes and the first cell's
        // height stays in the table.
        return groundHeights_[g] == p.y;
    };
    // The plane passes through the corner (to well within what a height query can tell).
    auto onPlane = [](const TerrainPlane& plane, const D3DXVECTOR3& p) {
        // Nearly vertical planes are refused before the height is computed, as the division would
        // magnify small errors. The tolerance grows with height: 0.001 up to a height of 1, and
        // 0.5 at a height of 500.
        return std::fabs(plane.normal.y) >= 1.0e-3f &&
               std::fabs(PlaneHeightAt(plane, p.x, p.z) - p.y) <=
                   1.0e-3f * std::max(1.0f, std::fabs(p.y));
    };
    // Runs one past the last row and column, whose records can be queried too. The r < rows_ and
    // col < columns_ tests come first in the condition below, so corner() is not asked for a
    // corner beyond the grid.
    for (int r = 0; r <= rows_ && r < kTerrainRowStride; ++r)
        for (int col = 0; col <= columns_ && col < kTerrainRowStride; ++col) {
            const size_t i = size_t(r) * kTerrainRowStride + size_t(col);
            const TerrainCell& c = cells[i];
            uint8_t kind = c.surfaces.empty() ? 0 : kGroundHasSurfaces;
            const D3DXVECTOR3* t0 = c.triangles[0];
            const D3DXVECTOR3* t1 = c.triangles[1];
            // First triangle: (r, c), (r + 1, c + 1), (r + 1, c); second: (r, c), (r, c + 1),
            // (r + 1, c + 1).
            const bool regular =
                r < rows_ && col < columns_ && t1[0] == t0[0] && t1[2] == t0[1] &&
                corner(r, col, t0[0]) && corner(r + 1, col + 1, t0[1]) &&
                corner(r + 1, col, t0[2]) && corner(r, col + 1, t1[1]) &&
                onPlane(c.planes[0], t0[0]) && onPlane(c.planes[0], t0[1]) &&
                onPlane(c.planes[0], t0[2]) && onPlane(c.planes[1], t1[0]) &&
                onPlane(c.planes[1], t1[1]) && onPlane(c.planes[1], t1[2]);
            if (!regular)
                kind |= kGroundFromPlanes;
            groundKinds_[i] = kind;
            // The bit is cleared only for a cell with neither surfaces nor irregular ground. Cell
            // 70, for example, is bit 6 of word 1.
            if (kind == 0)
                groundSpecial_[i >> 6] &= ~(uint64_t(1) << (i & 63));
        }
}

// Column and row must come from a successful PositionToCell, since they index the tables without a
// check. hasSurfaces tells the caller whether TopOfSurfaces still has to run; the height returned
// is the ground alone.
[[gnu::always_inline]] inline float CTerrain::CachedGround(int column, int row, float x, float z, bool& hasSurfaces) const {
    const size_t i = size_t(row) * kTerrainRowStride + size_t(column);
    // The kinds are empty from the start of a section read until RebuildGroundCache, so heights
    // asked for in between come straight from the cell's planes.
    if (groundKinds_.empty()) {
        hasSurfaces = !cells[i].surfaces.empty();
        return GroundHeight(cells[i], x, z);
    }
    // The bit of every cell that is not plain ground (a small table that stays in cache).
    hasSurfaces = false;
    if ((groundSpecial_[i >> 6] >> (i & 63)) & 1u) {
        const uint8_t kind = groundKinds_[i];
        hasSurfaces = (kind & kGroundHasSurfaces) != 0;
        // A cell that is special just for its surfaces still has regular ground, so it falls
        // through to the quick path below.
        if (kind & kGroundFromPlanes)
            return GroundHeight(cells[i], x, z);
    }
    return PlainGround(i, column, row, x, z);
}

// Drops a vertical ray from 11000 above p, so surfaces higher than that are missed while ones far
// below p are found. Callers apply their own limits on the distance. height is left alone when the
// answer is false.
bool CTerrain::HitSurfaceFromAbove(const TerrainSurface& s, const D3DXVECTOR3& p,
                                   float& height) const {
    const D3DXVECTOR3 origin(p.x, p.y + 11000.0f, p.z);
    const D3DXVECTOR3 down(0.0f, -1.0f, 0.0f);
    float u = 0, v = 0, dist = 0;
    if (!gfx::D3DXIntersectTri(&s.p[0], &s.p[1], &s.p[2], &origin, &down, &u, &v, &dist))
        return false;
    // Rounding can leave a unit normal slightly longer than 1, and acos of a value above 1 is not
    // a number, which would slip through the slope comparison below.
    const float k = s.normal.y > 1.0f ? 1.0f : s.normal.y;
    if (std::fabs(1.0f + k) < 0.0001f)
        return false;
    // The slope is the angle between the normal and straight up: a normal.y of 0.5 gives 60
    // degrees, which is then held against kMaxStandSlope.
    if (std::acos(k) * kRadToDeg > kMaxStandSlope)
        return false;
    // u and v weigh the second and third corners. Corner heights of 10, 14 and 10 with u = 0.5 and
    // v = 0.25 give 10 + 2 + 0 = 12.
    height = s.p[0].y + u * (s.p[1].y - s.p[0].y) + v * (s.p[2].y - s.p[0].y);
    return true;
}

// Kept out of the height query's own code, which ground-only cells run through alone.
[[gnu::noinline, gnu::cold]] void CTerrain::LogOffMap(const TerrainCellPos& c) const {
    LogLine(" PTX : %d , PTY : %d", c.column, c.row);
}

// best comes in as the ground height, so the result is not below the ground. The cell is used
// without a null check, because the caller has already placed the position on the map.
[[gnu::noinline]] float CTerrain::TopOfSurfaces(const TerrainCellPos& c, const D3DXVECTOR3& p,
                                                float best) {
    if (DungeonMap())
        return best;
    for (const TerrainSurface* s : CellAt(c.column, c.row)->surfaces) {
        float h;
        if (s && HitSurfaceFromAbove(*s, p, h) && best < h)
            best = h;
    }
    return best;
}

bool CTerrain::GetTopHeight(D3DXVECTOR3& position, int /*layerMask*/) {
    return GetTopHeight(position, nullptr) == 1;
}

// Puts position on the highest surface or the ground, whichever is higher. cellOut is filled even
// when the position is off the map, but position.y then keeps its value and the result is 0.
int CTerrain::GetTopHeightGeneral(D3DXVECTOR3& position, TerrainCellPos* cellOut) {
    TerrainCellPos c;
    const bool on = PositionToCell(position, c);
    if (cellOut)
        *cellOut = c;
    if (!on) [[unlikely]] {
        LogOffMap(c);
        return 0;
    }
    bool hasSurfaces = false;
    float best = CachedGround(c.column, c.row, position.x, position.z, hasSurfaces);
    if (hasSurfaces) [[unlikely]]
        best = TopOfSurfaces(c, position, best);
    position.y = best;
    return 1;
}

// Picks the surface nearest to the incoming height among those above the ground and less than 1000
// away; the ground serves when none qualifies. With ground at 0 and surfaces at 10 and 40, a
// height of 30 gives 40, and a height of 2 gives 10 although the ground is nearer.
int CTerrain::GetNearestFloorHeight(D3DXVECTOR3& position, TerrainCellPos* cellOut) {
    TerrainCellPos c;
    const bool on = PositionToCell(position, c);
    if (cellOut)
        *cellOut = c;
    if (!on)
        return 0;
    const TerrainCell& cell = *CellAt(c.column, c.row);
    const float ground = GroundHeight(cell, position.x, position.z);
    float best = ground;
    if (!DungeonMap()) {
        float bestDistance = 1000.0f;
        for (const TerrainSurface* s : cell.surfaces) {
            float h;
            if (!s || !HitSurfaceFromAbove(*s, position, h))
                continue;
            const float d = std::fabs(h - position.y);
            if (h > ground && d < bestDistance) {
                best = h;
                bestDistance = d;
            }
        }
    }
    position.y = best;
    return 1;
}

// Takes the highest surface within kStepReach of the previous height, so a bridge far overhead
// does not pull the walker up. Off the map it returns 2, not 0, and leaves position.y alone.
int CTerrain::GetStepHeight(const D3DXVECTOR3& previous, D3DXVECTOR3& position,
                            TerrainCellPos* cellOut, int32_t /*mask*/) {
    TerrainCellPos c;
    const bool on = PositionToCell(position, c);
    if (cellOut)
        *cellOut = c;
    if (!on)
        return 2;
    const TerrainCell& cell = *CellAt(c.column, c.row);
    // In a cell without ground the search starts at kNoGroundHeight, and that is the resulting
    // height when no surface is in reach.
    float best = cell.noGround ? kNoGroundHeight : GroundHeight(cell, position.x, position.z);
    for (const TerrainSurface* s : cell.surfaces) {
        float h;
        if (s && HitSurfaceFromAbove(*s, position, h) && std::fabs(previous.y - h) < kStepReach &&
            best < h)
            best = h;
    }
    position.y = best;
    return 1;
}

// Walks the line in short steps, settling on a floor after each one, and then runs the region
// triggers if asked. Both points are changed: to becomes the point reached and from the start of
// the last step.
int CTerrain::TestMove(D3DXVECTOR3& from, D3DXVECTOR3& to, TerrainCellPos* cellOut,
                       int32_t* mask, int trigger) {
    const D3DXVECTOR3 d(to.x - from.x, to.y - from.y, to.z - from.z);
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // A move of zero length gets a zero direction instead of a division by zero. The loop body
    // still runs once, so the cell, the floor and the triggers are checked for a standing
    // character.
    const D3DXVECTOR3 dir =
        length > 0.0f ? D3DXVECTOR3(d.x / length, d.y / length, d.z / length) : D3DXVECTOR3(0, 0, 0);
    to = from;
    float remaining = length;
    TerrainCellPos c;
    do {
        from = to;
        // The last step takes what is left: a length of 2.5 kMoveStep is walked as two full steps
        // and a half one. This keeps a long move from jumping over a thin outline or a narrow
        // surface.
        const float step = remaining > kMoveStep ? kMoveStep : remaining;
        remaining = remaining > kMoveStep ? remaining - kMoveStep : 0.0f;
        to = D3DXVECTOR3(to.x + dir.x * step, to.y + dir.y * step, to.z + dir.z * step);
        const bool on = PositionToCell(to, c);
        if (cellOut)
            *cellOut = c;
        if (!on)
            return MoveResult::kOffMap;
        const TerrainCell& cell = *CellAt(c.column, c.row);
        const float ground = cell.noGround ? kNoGroundHeight : GroundHeight(cell, to.x, to.z);
        float best = ground;
        for (const TerrainSurface* s : cell.surfaces) {
            float h;
            // Reach is measured from the floor of the step before, so stairs can be climbed over
            // several steps although their total rise exceeds kStepReach.
            if (s && HitSurfaceFromAbove(*s, to, h) && h > ground && h >= best &&
                std::fabs(from.y - h) <= kStepReach)
                best = h;
        }
        if (pathGraph_ && !pathGraph_->TestStep(from, D3DXVECTOR3(to.x, best, to.z), mask)) {
            // A blocked step is undone, leaving the caller at the last point that passed.
            to = from;
            return MoveResult::kBlocked;
        }
        to.y = best;
    } while (remaining > 0.0f);
    if (!trigger)
        return MoveResult::kMoved;

    TerrainLinks& links = TerrainHooks();
    const TerrainCell& last = *CellAt(c.column, c.row);
    // From here on a blocked or gate result leaves to at the end of the walk; it is not set back
    // as in the loop.
    if (last.povSetCount > 0 && !links.CheckPovSide(to))
        return MoveResult::kBlocked;
    if (regions_) {
        const uint64_t bits = regions_->AttributesAt(to, kZoneKinds);
        if (bits) {
            // Moves attribute bits 36-39 down to bits 4-7, so bit 37 arrives as 0x20. Flags are
            // passed on only when one is set; leaving a zone sends nothing from here.
            const uint32_t high = static_cast<uint32_t>(bits >> 32);
            if (fogZones_)
                fogZones_->SetZoneFlags(high);
            if (IsMapSet2401())
                links.ReportZoneState(high);
        }
    }
    // Asked after the zone flags, so these stay up to date even while movement is held.
    if (links.StripLocksMovement() || links.HudBlocksMovement())
        return MoveResult::kBlocked;
    uint16_t word = 0;
    const int kind = regions_ ? regions_->GateRegionAt(to, word) : 0;
    if (kind == 0) {
        // Being outside the gate regions re-arms the latch, so the next entry can send its request
        // again.
        gateLatch = 0;
        links.ClosePkNotice();
    } else if (kind == 2) {
        links.OpenPkNotice(word, 2, links.OwnPropensity());
    } else {
        // Ends the test with the gate's own result; the event zones below are not looked at inside
        // such a region.
        return EnterWarpRegion(word, kind);
    }
    if (GetMapNumber() == 8001 && links.LocalCharacterExists() && events_) {
        D3DXVECTOR3 pos;
        for (int i = 0; events_->FindEvent(i, pos); ++i) {
            if (!links.BloodZoneActive(i))
                continue;
            // Measured from the start of the last step, not from the point reached, and without
            // regard to height.
            const float dist = std::hypot(from.x - pos.x, from.z - pos.z);
            // In every run of five events the fifth (4, 9, 14 and so on) is an area with a radius
            // of 20 that remembers being entered; the others ask on each move within 10. Event 7
            // gives 7 % 5 = 2 and belongs to the second sort.
            if (i % 5 != 4) {
                if (dist < 10.0f) {
                    links.RequestBloodZone(i, 0);
                    return MoveResult::kMoved;
                }
            } else if (dist < 20.0f) {
                // ZoneEntered makes the entry request go out once, however many moves are made
                // inside.
                if (!links.ZoneEntered()) {
                    links.SetZoneEntered(true);
                    links.RequestBloodZone(i, 1);
                }
                return MoveResult::kMoved;
            } else if (dist > 20.0f && dist < 100.0f && links.ZoneEntered()) {
                // The leave request needs a move that starts between 20 and 100 away while the
                // flag is set, and clearing the flag keeps it from repeating.
                links.RequestBloodZone(i, 0);
                links.SetZoneEntered(false);
            }
        }
    }
    return MoveResult::kMoved;
}

// Splits the gate word, then sends one request per stay in the region. An untranslated word of
// 0x0123 has low part 3 and gate 0x12, which is 18.
int CTerrain::EnterWarpRegion(uint16_t gateWord, int kind) {
    const int32_t command = kind == 2 ? kPkGateCommand : kGateCommand;
    const uint32_t low = gateWord & 0xFu;
    // A translated word is the gate target whole; any other names its gate in the high bits.
    int32_t translated = gateWord;
    const uint32_t high =
        TranslateGateWord(translated) ? uint32_t(translated) : uint32_t(gateWord >> 4);
    // Either part being zero means that no gate is named, so the latch is released and no request
    // goes out.
    if (high == 0 || low == 0) {
        gateLatch = 0;
        return 1;
    }
    // Set after a request and released by TestMove outside the regions, it stops further moves
    // inside from sending the same request again.
    if (gateLatch)
        return 0;
    // Returns before the latch is set, so the side is asked again on the next move.
    if (IsMapSet2401() && TerrainHooks().OwnSideValue() != 6)
        return 0;
    SendTerrainPosition(command, 0.0f, 0.0f, 0.0f, static_cast<int32_t>(high), 0);
    gateLatch = 1;
    return MoveResult::kGateSent;
}

void CTerrain::SendTerrainPosition(int32_t command, float x, float y, float z, int32_t gateId,
                                   int32_t last) {
    // The region map's last query point replaces the coordinates passed in; EnterWarpRegion relies
    // on this and passes zeros. The arguments are used only without a local character or regions.
    if (TerrainHooks().LocalCharacterExists() && regions_) {
        const D3DXVECTOR3 p = regions_->LastQueryPoint();
        x = p.x;
        y = p.y;
        z = p.z;
    }
    GamePacket packet;
    packet.SetHeader(0, kTerrainPositionOpcode, 24);
    uint8_t* b = packet.bytes + 6;
    // Six 4-byte fields follow the 6-byte header, which makes the 24 given to SetHeader. They are
    // copied as bytes because offsets after such a header need not be aligned.
    std::memcpy(b, &command, 4);
    std::memcpy(b + 4, &x, 4);
    std::memcpy(b + 8, &y, 4);
    std::memcpy(b + 12, &z, 4);
    std::memcpy(b + 16, &gateId, 4);
    std::memcpy(b + 20, &last, 4);
    if (CLSock* sock = GameConnection())
        sock->SendPacket(packet.bytes, packet.Length());
}

// Follows the line through at most two transitions, swapping the layer at each, and pulls to back
// in front of the first solid outline. If none is met, to stays as it was.
void CTerrain::ClipMoveToPovSet(const D3DXVECTOR3& from, D3DXVECTOR3& to, int32_t mask,
                                uint8_t flag) {
    TerrainPathGraph* g = pathGraph_.get();
    if (!g)
        return;
    // The visited marks set below stay in the graph, so those of an earlier call must go before
    // the first search.
    g->ResetSearchMarks();
    OutlineCrossing* c = g->FindFirstCrossing(from, to, mask, 1);
    if (!c)
        return;
    D3DXVECTOR3 p(to.x, from.y, to.z);
    g->CrossingPoint(*c, from.x, from.z, to.x, to.z, p.x, p.z);
    D3DXVECTOR3 legStart = from, crossing = p;
    if (c->transition) {
        mask = SwapMask(mask);
        // The next search starts on this very crossing, so it is marked first.
        c->visited = 1;
        OutlineCrossing* c2 = g->FindFirstCrossing(p, to, mask, flag);
        if (!c2)
            return;
        D3DXVECTOR3 p2(to.x, from.y, to.z);
        g->CrossingPoint(*c2, p.x, p.z, to.x, to.z, p2.x, p2.z);
        legStart = p;
        crossing = p2;
        if (c2->transition) {
            // The second swap returns to the starting layer: 15 becomes 240 and then 15 again.
            mask = SwapMask(mask);
            c2->visited = 1;
            OutlineCrossing* c3 = g->FindFirstCrossing(p2, to, mask, 0);
            if (!c3 || c3->transition)
                return;
            D3DXVECTOR3 p3(to.x, from.y, to.z);
            g->CrossingPoint(*c3, p2.x, p2.z, to.x, to.z, p3.x, p3.z);
            legStart = p2;
            crossing = p3;
        }
    }
    // Points back along the last leg, so the end lies 1.5 short of the outline. A leg from x = 0
    // to x = 10 that crosses at 6 ends at 4.5. A leg of zero length gives no direction, and the
    // end is then the crossing itself. The height is left alone.
    float nx = legStart.x - to.x, nz = legStart.z - to.z;
    const float len = std::sqrt(nx * nx + nz * nz);
    if (len > 0.0f) {
        nx /= len;
        nz /= len;
    }
    to.x = crossing.x + 1.5f * nx;
    to.z = crossing.z + 1.5f * nz;
}

// A line that meets no outline, or a terrain without a graph, is walkable only if the mask equals
// expected or expected is -1. Once a transition has been crossed, expected is no longer asked.
int CTerrain::IsDirectLineWalkable(const D3DXVECTOR3& fromIn, const D3DXVECTOR3& to,
                                   int32_t mask, int32_t expected) {
    TerrainPathGraph* g = pathGraph_.get();
    OutlineCrossing* c = g ? g->FindFirstCrossing(fromIn, to, mask, 0) : nullptr;
    if (!c)
        return expected == -1 || mask == expected ? 1 : 0;
    D3DXVECTOR3 from = fromIn;
    // A graph whose transitions lead back onto themselves would never end the walk.
    for (int i = 0; i < kMaxTransitionsFollowed; ++i) {
        if (!c->transition)
            return 0;
        D3DXVECTOR3 p(from.x, from.y, from.z);
        g->CrossingPoint(*c, from.x, from.z, to.x, to.z, p.x, p.z);
        D3DXVECTOR3 d(to.x - from.x, to.y - from.y, to.z - from.z);
        const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        if (len > 0.0f)
            d = D3DXVECTOR3(d.x / len, d.y / len, d.z / len);
        // Restarts one unit beyond the crossing so that the search does not begin on the outline
        // just passed: a walk along x that crosses at 4 goes on from 5.
        from = D3DXVECTOR3(p.x + d.x, from.y + d.y, p.z + d.z);
        c = g->FindFirstCrossing(from, to, mask, 0);
        if (!c)
            return 1;
    }
    return 0;
}

// The path is emptied first, so without a graph or an exit point the caller gets an empty one.
void CTerrain::FindPath(const D3DXVECTOR3& from, const D3DXVECTOR3& to, int32_t mask,
                        std::vector<PathPoint>& path) {
    path.clear();
    TerrainPathGraph* g = pathGraph_.get();
    if (!g)
        return;
    if (g->IsNewLayout()) {
        g->FindPathNew(from, to, mask, path);
        return;
    }
    const uint64_t bits = regions_ ? regions_->AttributesInBoxAt(to, kAreaKinds) : 0;
    // Non-zero bits also prove that regions_ exists, which the lookup below depends on. A target
    // in this area is reached in two legs joined at an exit point.
    if (mask == kGroundLayer && bits == kOldGraphArea) {
        D3DXVECTOR3 q, dir;
        if (!g->FindExitPoint(from, to, q, dir))
            return;
        // Tries half a unit to one side of the exit point and takes the other if the first has no
        // area kind. For q.x = 20 and dir.x = 1 that means 20.5, then 19.5.
        D3DXVECTOR3 p(q.x + 0.5f * dir.x, to.y, q.z + 0.5f * dir.z);
        if (regions_->AttributesInBoxAt(p, kAreaKinds) == 0)
            p = D3DXVECTOR3(q.x - 0.5f * dir.x, to.y, q.z - 0.5f * dir.z);
        if (g->FindPathOld(from, p, mask, path) != 1)
            return;
        // The second leg gets its own list and is appended, which keeps the points in walking
        // order.
        std::vector<PathPoint> rest;
        g->FindPathSegment(p, to, mask, rest);
        path.insert(path.end(), rest.begin(), rest.end());
        return;
    }
    g->FindPathOld(from, to, mask, path);
}

// Off the map the cell becomes the default one, not the nearest one, and the result is still 1.
int CTerrain::GetCellClamped(const D3DXVECTOR3& position, TerrainCellPos& cell) {
    if (!PositionToCell(position, cell))
        cell = TerrainCellPos{};
    return 1;
}

// Averages the light array over the cell's four corners. When the map and the time of day call for
// no such light it returns 0 and leaves out untouched.
int CTerrain::GetLightColor(float, float, float, int column, int row, const void*, float out[4]) {
    const int32_t map = GetMapNumber();
    const bool always = (map >= 401 && map <= 403) || (map >= 501 && map <= 503) || map == 1401 ||
                        map == 1501 || map == 1601 || map == 1701 || map == 1801 || map == 1901 ||
                        map == 2001;
    const int phase = TimeOfDay().fromPhase;
    if (!always && phase != TimePhase::kNight && phase != TimePhase::kEvening)
        return 0;
    // This array is packed at columns_ + 1 entries per row, unlike the cells with their fixed
    // stride. With 128 columns, row 2 and column 3 give entries 261, 262, 390 and 391.
    const int64_t w = columns_ + 1;
    const int64_t i0 = int64_t(row) * w + column, i1 = int64_t(row + 1) * w + column;
    const int64_t idx[4] = {i0, i0 + 1, i1, i1 + 1};
    uint32_t sum[3] = {0, 0, 0};
    const int64_t n = int64_t(lightArray.size());  // 4AB entries, as the reader made them
    for (int64_t i : idx)
        if (i >= 0 && i < n) {
            const uint32_t c = lightArray[size_t(i)];
            sum[0] += (c >> 16) & 0xFF;
            sum[1] += (c >> 8) & 0xFF;
            sum[2] += c & 0xFF;
        }
    // The division is by 4 even if a corner was out of range, so a missing corner counts as black.
    // Reds of 255, 255, 0 and 0 sum to 510, give 127 in whole numbers and come out near 0.498.
    out[0] = float(sum[0] / 4) / 255.0f;
    out[1] = float(sum[1] / 4) / 255.0f;
    out[2] = float(sum[2] / 4) / 255.0f;
    out[3] = 1.0f;
    return 1;
}

void CTerrain::ComputeOutlineEdgeLengths() {
    if (pathGraph_)
        pathGraph_->ComputeOutlineEdgeLengths();
}
void CTerrain::BuildCellOutlineLists() {
    if (pathGraph_)
        pathGraph_->BuildCellOutlineLists();
}
void CTerrain::ComputeOutlineEdgeNormals() {
    if (pathGraph_)
        pathGraph_->ComputeOutlineEdgeNormals();
}
void CTerrain::CheckPovSets() {
    if (pathGraph_ && TerrainHooks().PovCheckOn())
        pathGraph_->CheckPovSets();
}
