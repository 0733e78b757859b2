// The navigation mesh: cells read from sections our writer makes, point and segment tests on
// one cell, the closest cell, motion, line of sight and the smoothed search over small meshes.
#include "world/nav/CNavigation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "fakes/CoreDevice.h"
#include "platform/gfx/TestControl.h"
#include "world/map/MapFile.h"

namespace gfx = platform::gfx;
using gfx::D3DXVECTOR3;

namespace {

using Square = std::pair<int, int>;  // (column along x, row along z)

// Two cells per unit square, wound clockwise seen from above; links found by shared corners.
std::vector<navsection::CellDesc> Squares(const std::vector<Square>& squares, float y = 0) {
    // The ids run on from 10 in the order of the squares, so square n has cells 10 + 2n and 11 +
    // 2n; the third square holds 14 and 15. In both cells side 1 is the shared diagonal, and side
    // 0 is the one that meets the next square along x.
    CNavCellSet set;
    int32_t id = 10;
    for (auto [i, j] : squares) {
        const float x = static_cast<float>(i), z = static_cast<float>(j);
        set.AddCell(id++, {x, y, z}, {x, y, z + 1}, {x + 1, y, z});
        set.AddCell(id++, {x + 1, y, z + 1}, {x + 1, y, z}, {x, y, z + 1});
    }
    // Linking waits until all the cells are in, because a side can only be matched with a cell
    // that already exists.
    set.LinkAllCells();
    std::vector<navsection::CellDesc> out;
    for (size_t n = 0; n < set.Count(); ++n) {
        const CNavCell* c = set.Cell(n);
        navsection::CellDesc d;
        d.id = c->id;
        for (int k = 0; k < 3; ++k) {
            const D3DXVECTOR3& p = c->Corner(k);
            d.corners[k][0] = p.x, d.corners[k][1] = p.y, d.corners[k][2] = p.z;
            // A section names neighbours by id, so the pointers are turned back into ids and an
            // open side becomes kNavNoLink.
            d.links[k] = c->links[k] ? c->links[k]->id : kNavNoLink;
        }
        out.push_back(d);
    }
    return out;
}

// Gives 1 when the section was read and 0 when it was refused. The reader works on the caller's
// bytes, and a temporary vector passed here lives until the call is over.
int Read(CNavigation& nav, const std::vector<uint8_t>& bytes) {
    MapFileReader r(bytes.data(), bytes.size());
    return nav.ReadNavigationSection(r);
}

// A lone cell with no neighbours, for tests that need no mesh.
CNavCell Cell(D3DXVECTOR3 a, D3DXVECTOR3 b, D3DXVECTOR3 c) {
    CNavCell cell;
    cell.Init(1, a, b, c);
    return cell;
}

}  // namespace

TEST(NavCell, PointsOnSidesAreInsideButSegmentEndsOnSidesAreNot) {
    // A right triangle whose side 1 lies on x + z = 1: (0.5, 0.5) is on it and counts as inside,
    // while (0.6, 0.6) adds up to 1.2 and is out.
    CNavCell c = Cell({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
    struct Case {
        float x, z;
        bool inside;
    };
    for (const Case& k : {Case{0.2f, 0.2f, true}, Case{0, 0.5f, true}, Case{0.5f, 0.5f, true},
                          Case{0.5f, 0, true}, Case{0.6f, 0.6f, false}, Case{-0.01f, 0.5f, false}})
        EXPECT_EQ(c.ContainsPoint(k.x, k.z), k.inside) << k.x << "," << k.z;
    struct Seg {
        D3DXVECTOR3 s, e;
        int result, side;
    };
    // Result 1 means the segment ends inside the cell, and 2 that it leaves through the given
    // side. Side 0 lies on x = 0 and side 2 on z = 0. The -1 in the first row is not compared, as
    // no side is crossed.
    const Seg segs[] = {
        {{0.1f, 0, 0.1f}, {0.3f, 0, 0.3f}, 1, -1},
        {{0.1f, 0, 0.1f}, {0.5f, 0, 0.5f}, 2, 1},  // ends on side 1: not inside
        {{0.2f, 0, 0.2f}, {0.2f, 0, -1}, 2, 2},
        {{0.2f, 0, 0.2f}, {-1, 0, 0.2f}, 2, 0},
    };
    for (const Seg& s : segs) {
        // Starts as a real cell, so that the null expected below must have been written by the
        // call.
        CNavCell* next = &c;
        int side = -1;
        D3DXVECTOR3 cross(0, 0, 0);
        EXPECT_EQ(c.ClassifySegment(s.s, s.e, &next, &side, &cross), s.result);
        if (s.result == 2) {
            EXPECT_EQ(side, s.side);
            EXPECT_EQ(next, nullptr);  // no neighbours
        }
    }
}

TEST(NavCell, HeightsComeFromThePlane) {
    // The plane is y = 2x, so x 0.5 gives 1 whatever z is.
    CNavCell slope = Cell({0, 0, 0}, {0, 0, 1}, {1, 2, 0});  // rises 2 along x
    EXPECT_NEAR(slope.HeightAt(0.5f, 0.25f), 1.0f, 1e-5f);
    // A vertical plane has no single height over a point, and dividing by its zero y component
    // would give no usable number; the rule is to answer 0.
    CNavCell wall = Cell({0, 0, 0}, {0, 1, 0}, {1, 0, 0});  // vertical
    EXPECT_FLOAT_EQ(wall.HeightAt(0.3f, 0.3f), 0.0f);
    EXPECT_FLOAT_EQ(wall.HeightAt(-40, 9), 0.0f);
}

TEST(NavMesh, TheClosestCellPrefersContainingCellsAndTheNearerPlane) {
    CNavigation nav;
    // Two layers over the same square, at y 0 and y 10. The upper ids and links are moved by 100
    // together: otherwise both layers would hold ids 10 and 11 and a link could not tell them
    // apart. kNavNoLink must stay as it is, or an open side would name a cell.
    auto cells = Squares({{0, 0}});
    auto upper = Squares({{0, 0}}, 10.0f);
    for (auto& u : upper) {
        u.id += 100;
        for (int32_t& l : u.links)
            l = l == kNavNoLink ? l : l + 100;
        cells.push_back(u);
    }
    ASSERT_EQ(Read(nav, navsection::Write(cells)), 1);
    ASSERT_EQ(nav.Cells()->Count(), 4u);
    struct Case {
        D3DXVECTOR3 p;
        int32_t id;
        float y;
    };
    // The layer is chosen by height: y 8 is 2 from the upper plane and 8 from the lower, so 110
    // wins; y 4 is nearer to 0 than to 10.
    const Case cases[] = {
        {{0.2f, 8, 0.2f}, 110, 10},
        {{0.2f, 2, 0.2f}, 10, 0},
        {{0.8f, 4, 0.8f}, 11, 0},
        {{0.5f, 3, -2}, 10, 0},  // outside every cell: the nearest crossing
    };
    for (const Case& c : cases) {
        auto [snapped, cell] = nav.SnapPoint(c.p);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->id, c.id) << c.p.y;
        EXPECT_FLOAT_EQ(snapped.y, c.y);
        // Holds for the outside point as well: snapping brings x and z onto the mesh, not just the
        // height.
        EXPECT_TRUE(cell->ContainsPoint(snapped.x, snapped.z));
    }
    D3DXVECTOR3 hit;
    // The ray starts above both layers and must report the first one it meets, at y 10 and not 0.
    ASSERT_TRUE(nav.Cells()->PickCell({0.3f, 20, 0.3f}, {0, -1, 0}, &hit));
    EXPECT_FLOAT_EQ(hit.y, 10.0f);
    EXPECT_FALSE(nav.Cells()->PickCell({5, 20, 5}, {0, -1, 0}, &hit));
}

TEST(NavMesh, MotionCrossesLinkedSidesAndStopsAtOuterWalls) {
    CNavigation nav;
    ASSERT_EQ(Read(nav, navsection::Write(Squares({{0, 0}, {1, 0}, {2, 0}}))), 1);
    CNavCell* first = nav.Cells()->Cell(0);
    struct Case {
        D3DXVECTOR3 end;
        int result;
        D3DXVECTOR3 at;
        int32_t cellId;
    };
    // All the cases start at (0.2, 0.5) in cell 10. The second heads for (0.5, -1) and meets z = 0
    // after a third of the way, at x 0.2 + 0.1 = 0.3, where it stops without sliding along the
    // wall. The third runs out of the strip at x 3, in its last cell, 15.
    const Case cases[] = {
        {{2.3f, 7, 0.5f}, 1, {2.3f, 0, 0.5f}, 14},
        {{0.5f, 0, -1}, 0, {0.3f, 0, 0}, 10},
        {{4, 0, 0.5f}, 0, {3, 0, 0.5f}, 15},
    };
    for (const Case& c : cases) {
        // Fresh copies for each case, because ResolveMotion writes to all three arguments: the end
        // becomes the point reached, the start is moved there too, and the cell is the one the
        // motion finished in.
        D3DXVECTOR3 start(0.2f, 0, 0.5f), end = c.end;
        CNavCell* cell = first;
        EXPECT_EQ(nav.ResolveMotion(start, end, cell), c.result);
        EXPECT_NEAR(end.x, c.at.x, 1e-4f);
        EXPECT_NEAR(end.y, c.at.y, 1e-4f);
        EXPECT_NEAR(end.z, c.at.z, 1e-4f);
        EXPECT_EQ(start.x, end.x);
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->id, c.cellId);
    }
    // A collapsed cell never takes the start inside: the motion gives up instead of spinning.
    CNavCellSet broken;
    // All three corners are the same point, and it lies on the line of the motion.
    CNavCell* dot = broken.AddCell(1, {1, 0, 1}, {1, 0, 1}, {1, 0, 1});
    D3DXVECTOR3 s(0, 0, 0), e(5, 0, 5);
    EXPECT_EQ(broken.ResolveMotion(s, e, dot), 0);
}

TEST(NavMesh, LineOfSightFollowsLinkedCells) {
    CNavigation nav;
    // An L of five squares: three along x, then two up along z at its far end. The corner between
    // the arms is empty, so a straight line across it leaves the mesh.
    ASSERT_EQ(Read(nav, navsection::Write(Squares({{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}))), 1);
    CNavCellSet& set = *nav.Cells();
    CNavCell* first = set.Cell(0);
    EXPECT_TRUE(set.LineOfSight(first, {0.2f, 0, 0.2f}, {2.8f, 0, 0.8f}));
    EXPECT_TRUE(set.LineOfSight(first, {0.2f, 0, 0.2f}, {0.3f, 0, 0.3f}));
    // Both ends are on the mesh, so reaching a valid cell is not enough; every cell on the way has
    // to be linked to the next.
    EXPECT_FALSE(set.LineOfSight(first, {0.2f, 0, 0.2f}, {2.5f, 0, 2.8f}));  // over the gap
    EXPECT_FALSE(set.LineOfSight(first, {0.2f, 0, 0.2f}, {0.2f, 0, -3}));
}

TEST(NavMesh, PathsRunThroughTheCellsAndAreSmoothed) {
    CNavigation nav;
    ASSERT_EQ(Read(nav, navsection::Write(Squares({{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}))), 1);
    CNavCellSet& set = *nav.Cells();
    const D3DXVECTOR3 start(0.2f, 0, 0.2f);
    CNavCell* startCell = nav.SnapPoint(start).second;
    ASSERT_EQ(startCell, set.Cell(0));

    // The same cell: the start and the end only.
    std::vector<D3DXVECTOR3> out;
    // The end at y 5 also shows that callers may pass a point off the mesh.
    ASSERT_TRUE(nav.FindPath(start, {0.3f, 5, 0.4f}, startCell, out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FLOAT_EQ(out[1].y, 0.0f);  // the end snapped onto the mesh
    EXPECT_EQ(nav.Path().waypoints.size(), 2u);

    // Round the corner: every raw waypoint inside the mesh, the smoothed list shorter and each
    // of its steps in line of sight.
    const D3DXVECTOR3 end(2.5f, 0, 2.8f);
    ASSERT_TRUE(nav.FindPath(start, end, startCell, out));
    const auto& raw = nav.Path().waypoints;
    EXPECT_GT(raw.size(), 4u);
    for (const CNavWaypoint& w : raw)
        EXPECT_TRUE(w.cell->ContainsPoint(w.position.x, w.position.z)) << w.cell->id;
    const auto& smooth = nav.Smoothed();
    ASSERT_EQ(out.size(), smooth.size());
    // Two points would mean a straight walk from start to end, and the sight test above shows that
    // this line crosses the gap. At least one turn has to remain after smoothing.
    EXPECT_GE(out.size(), 3u);
    EXPECT_LT(out.size(), raw.size());
    EXPECT_FLOAT_EQ(out.front().x, start.x);
    EXPECT_FLOAT_EQ(out.back().x, end.x);
    EXPECT_FLOAT_EQ(out.back().z, end.z);
    // Written as i + 1 < size because size() - 1 would wrap round on an empty list.
    for (size_t i = 0; i + 1 < smooth.size(); ++i)
        EXPECT_TRUE(set.LineOfSight(smooth[i].cell, smooth[i].position, smooth[i + 1].position))
            << i;

    // Along the open strip the smoothed path is the straight line.
    ASSERT_TRUE(nav.FindPath(start, {2.8f, 0, 0.5f}, startCell, out));
    // The raw path runs through several cells here, but the whole line is in sight, so only start
    // and end are left.
    EXPECT_EQ(out.size(), 2u);

    // A cell no link reaches: the search fails and the output is left alone.
    auto cells = Squares({{0, 0}, {5, 5}});
    CNavigation apart;
    ASSERT_EQ(Read(apart, navsection::Write(cells)), 1);
    // A marker point, to tell an untouched output from one that was cleared or refilled.
    std::vector<D3DXVECTOR3> kept = {{9, 9, 9}};
    EXPECT_FALSE(apart.FindPath(start, {5.5f, 0, 5.2f}, apart.Cells()->Cell(0), kept));
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_FLOAT_EQ(kept[0].x, 9.0f);
}

TEST(NavSection, ReadsFailOnBadIdsAndTruncationAndKeepWhatWasRead) {
    struct Case {
        const char* what;
        void (*edit)(std::vector<navsection::CellDesc>&);
        int result;
        size_t cells;
    };
    // The cell counts show how far a read gets. A bad id stops it at that cell, so the two before
    // it remain; a bad link record is met only when all four cells are in. An id of 100000 is
    // still accepted, although the neighbours go on naming the old id, because an unknown
    // neighbour is no error.
    const Case cases[] = {
        {"whole", [](std::vector<navsection::CellDesc>&) {}, 1, 4},
        {"id above 100000", [](std::vector<navsection::CellDesc>& c) { c[2].id = 100001; }, 0, 2},
        {"id of 100000", [](std::vector<navsection::CellDesc>& c) { c[2].id = 100000; }, 1, 4},
        {"link record -1",
         [](std::vector<navsection::CellDesc>& c) {
             c[1].otherLinkId = true, c[1].linkRecordId = -1;
         },
         0, 4},
        {"link record unknown",
         [](std::vector<navsection::CellDesc>& c) {
             c[3].otherLinkId = true, c[3].linkRecordId = 77;
         },
         0, 4},
        {"neighbour unknown", [](std::vector<navsection::CellDesc>& c) { c[0].links[1] = 4242; }, 1,
         4},
    };
    for (const Case& c : cases) {
        auto cells = Squares({{0, 0}, {1, 0}});
        c.edit(cells);
        CNavigation nav;
        EXPECT_EQ(Read(nav, navsection::Write(cells)), c.result) << c.what;
        EXPECT_EQ(nav.Cells()->Count(), c.cells) << c.what;
        // The flat table must keep step with the cells even when the read fails.
        EXPECT_EQ(nav.FlatTable().size(), c.cells) << c.what;
    }
    // Links as written: the strip's cells 0 and 1 share side 1; an unknown neighbour is none.
    auto cells = Squares({{0, 0}, {1, 0}});
    // Only one direction is spoiled. Cell 1 still points to cell 0, so links are taken as written
    // and not made mutual.
    cells[0].links[1] = 4242;
    CNavigation nav;
    ASSERT_EQ(Read(nav, navsection::Write(cells)), 1);
    EXPECT_EQ(nav.Cells()->Cell(0)->links[1], nullptr);
    EXPECT_EQ(nav.Cells()->Cell(1)->links[1], nav.Cells()->Cell(0));
    // The flat table holds a neighbour's place in the table and not its id: 0 stands for the first
    // cell, whose id is 10.
    EXPECT_EQ(nav.FlatTable()[1].links[1], 0);

    // Every cut of a section, and counts the bytes cannot hold, fail without reading past them.
    const std::vector<uint8_t> whole = navsection::Write(Squares({{0, 0}, {1, 0}}));
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        CNavigation n;
        EXPECT_EQ(
            Read(n, std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(cut))), 0)
            << cut;
    }
    // The section begins with its cell count, which is really 4. 5 is one more than the bytes
    // hold, -1 is below zero, and the last would ask for a huge amount of memory if it were
    // believed.
    for (int32_t count : {-1, 5, 1000000000}) {
        std::vector<uint8_t> bytes = whole;
        std::memcpy(bytes.data(), &count, 4);
        CNavigation n;
        EXPECT_EQ(Read(n, bytes), 0) << count;
    }
    // The reader leaves the file just after the section.
    std::vector<uint8_t> more = whole;
    // One byte that does not belong to the section; reading it would put whatever follows in a map
    // file out of step.
    more.push_back(0xAB);
    MapFileReader r(more.data(), more.size());
    CNavigation n;
    ASSERT_EQ(n.ReadNavigationSection(r), 1);
    EXPECT_EQ(r.Position(), whole.size());
}

TEST(NavMesh, DebugDrawIsOneRedWireTrianglePerCell) {
    CNavigation nav;
    ASSERT_EQ(Read(nav, navsection::Write(Squares({{0, 0}, {1, 0}}))), 1);
    fakes::CoreDevice dev;
    dev.device->BeginScene();
    // Cleared after BeginScene, and read before EndScene, so that the log holds the calls of
    // DrawDebug alone and its last entry is the last thing it did.
    gfx::ClearDeviceLog(dev.device);
    nav.DrawDebug(dev.device);
    const std::vector<std::string> log = gfx::DeviceLog(dev.device);
    dev.device->EndScene();
    // Finds the first entry that begins with the prefix, or -1, so a result of 0 or more means it
    // was logged.
    auto at = [&](const std::string& prefix) {
        for (size_t i = 0; i < log.size(); ++i)
            if (log[i].rfind(prefix, 0) == 0)
                return static_cast<int>(i);
        return -1;
    };
    // Fill mode 2 is wireframe in Direct3D and 3 is solid. The colour is ARGB, so 0xFFFF0000 is
    // opaque red.
    EXPECT_GE(at("SetRenderState FILLMODE 2"), 0);
    EXPECT_GE(at("SetRenderState AMBIENT 0xFFFF0000"), 0);
    EXPECT_EQ(dev.CountLog("DrawPrimitiveUP TRIANGLELIST count=1"), 4);
    // Solid fill has to be put back last, or everything drawn afterwards would be wireframe too.
    EXPECT_EQ(log.back(), "SetRenderState FILLMODE 3");
}
