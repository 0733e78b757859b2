// The path graph read from files the data tool writes, on a flat 16 x 16-cell terrain: both
// layouts, the offset points, owners, cell lists, every refused file, and the outline tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "FlatTerrain.h"
#include "PathGraphFile.h"
#include "fakes/CoreDevice.h"
#include "platform/base/MessageBox.h"
#include "platform/gfx/TestControl.h"
#include "world/terrain/TerrainPathSteps.h"
#include "world/map/MapFile.h"
#include "world/map/MapNumbers.h"
#include "world/path/CPathFinding.h"

namespace {

using datatool::PathGraphDesc;
using datatool::PovSetDesc;
using Corners = std::vector<std::array<float, 2>>;

// Checks how a path graph gets from file bytes into a terrain, and how the loaded graph then
// answers questions about points and lines. A test describes its outlines in memory, the data
// tool's writer turns them into bytes, and a new CPathFinding reads those and enters its sets in
// the terrain's cells. The tests look at both ends, the sets with their links and the cells that
// point back to them. Edge lengths, 2D normals and the cells' edge lists come from
// RunTerrainPathSteps, which has to follow the load.
constexpr int kCells = 16;

// The graph keeps working on this terrain, so the terrain is declared first: members are destroyed
// in reverse order, and the graph goes before the cells it refers to.
struct PathGraphTest : ::testing::Test {
    worldtest::FlatTerrain terrain{kCells, kCells};
    std::unique_ptr<CPathFinding> graph;

    // WorldToCell depends on the current map number, which outlives a test. It is reset before and
    // after each one, so that a shifted map set in one test cannot move the cells of another.
    void SetUp() override { ResetMapNumbersForTests(); }
    void TearDown() override { ResetMapNumbersForTests(); }

    // Every cell of the rectangle around the points.
    std::vector<std::pair<int32_t, int32_t>> CellsAround(const Corners& pts) {
        CPathFinding probe(&terrain);
        // The range starts inverted, so the first point sets both ends. Comparing indices instead
        // of coordinates matters because rows fall as z grows. Corners at -30 and 30 give cells 7
        // to 8 both ways, four in all. The points must lie on the grid.
        int x0 = kCells, z0 = kCells, x1 = -1, z1 = -1;
        for (auto& p : pts) {
            int x, z;
            probe.WorldToCell(Vec3(p[0], 0, p[1]), x, z);
            x0 = std::min(x0, x), x1 = std::max(x1, x);
            z0 = std::min(z0, z), z1 = std::max(z1, z);
        }
        std::vector<std::pair<int32_t, int32_t>> out;
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x)
                out.push_back({x, z});
        return out;
    }
    // Vertex ids count up from firstId, so a square starting at 1 has ids 1 to 4. Closed outlines
    // that share a graph are given separate id ranges.
    PovSetDesc Closed(const Corners& c, int32_t firstId = 1) {
        PovSetDesc s = datatool::ClosedOutline(c, firstId);
        s.cells = CellsAround(c);
        return s;
    }
    PathGraphDesc Graph(std::vector<PovSetDesc> sets, bool newLayout = false) {
        PathGraphDesc g;
        g.newLayout = newLayout;
        g.rows = g.columns = kCells;
        g.sets = std::move(sets);
        return g;
    }
    // Each call replaces the graph, so references taken with SetAt before it must not be used
    // afterwards. The result is returned and not asserted here, because some tests expect a
    // refusal.
    bool Load(const std::vector<uint8_t>& bytes) {
        graph = std::make_unique<CPathFinding>(&terrain);
        MapFileReader r(bytes.data(), bytes.size());
        return graph->LoadGraph(r);
    }
    bool Load(const PathGraphDesc& g) { return Load(datatool::PathGraphFile(g)); }
};

const Corners kSquare = {{-30, -30}, {30, -30}, {30, 30}, {-30, 30}};

TEST_F(PathGraphTest, BothLayoutsLoad) {
    for (bool newLayout : {false, true}) {
        SCOPED_TRACE(newLayout);
        ASSERT_TRUE(Load(Graph({Closed(kSquare)}, newLayout)));
        EXPECT_EQ(graph->Tag(), newLayout ? kPathTagNew : kPathTagOld);
        EXPECT_FLOAT_EQ(graph->Version(), newLayout ? 1.0f : 0.0f);
        ASSERT_EQ(graph->SetCount(), 1);
        PovSet& s = graph->SetAt(0);
        EXPECT_EQ(s.nodeCount, 4);
        // Ids start at 1, so link 1 belongs to vertex 2, with 3 after it and 1 before it. Links
        // and nodes must point at each other, which the nodes[1].link check covers from the other
        // side.
        EXPECT_EQ(s.links[1].node->id, 2);
        EXPECT_EQ(s.links[1].next->id, 3);
        EXPECT_EQ(s.links[1].previous->id, 1);
        EXPECT_EQ(s.nodes[1].link, &s.links[1]);
        // The first edge runs along x, so a normal stored for it can only show in the z part.
        EXPECT_EQ(s.links[0].normal.z != 0.0f, newLayout);  // stored only in the new layout
        // The square spans cells 7 and 8 both ways; each lists the set once.
        for (auto [x, z] : CellsAround(kSquare)) {
            EXPECT_EQ(terrain.CellAt(x, z)->povSetCount, 1);
            EXPECT_EQ(terrain.CellAt(x, z)->povSets[0], &s);
        }
        EXPECT_EQ(terrain.CellAt(0, 0)->povSets.size(), 0u);
    }
}

TEST_F(PathGraphTest, ANewHeaderBelowVersionOneIsReadAsTheOldLayoutFromByteZero) {
    PathGraphDesc g = Graph({Closed(kSquare)});
    // The old layout opens with this capacity table, so its first two entries can pass for a tag
    // and a version. The table is filled by hand to allow that, with one slot for each cell the
    // square lists; cell (7, 7) is entry 7 * 16 + 7 = 119.
    g.capacities.assign(kCells * kCells, 0);
    for (auto [x, z] : CellsAround(kSquare))
        g.capacities[size_t(z) * kCells + size_t(x)] = 1;
    // Capacities are whole numbers, so the bits of 0.5 are copied over unchanged; a plain
    // conversion would store 0.
    float half = 0.5f;
    int32_t halfBits;
    std::memcpy(&halfBits, &half, 4);
    g.capacities[0] = kPathTagNew;  // the first eight bytes are "TQPF" and 0.5
    g.capacities[1] = halfBits;
    const auto bytes = datatool::PathGraphFile(g);
    ASSERT_EQ(std::memcmp(bytes.data(), "TQPF", 4), 0);
    ASSERT_TRUE(Load(bytes));
    EXPECT_EQ(graph->Tag(), kPathTagOld);
    EXPECT_FLOAT_EQ(graph->Version(), 0.0f);
    // Entry 0 holds the tag as its capacity, but the count tells how many sets were really
    // entered, here none.
    EXPECT_EQ(terrain.CellAt(0, 0)->povSetCount, 0);
    EXPECT_EQ(terrain.CellAt(7, 7)->povSetCount, 1);
}

TEST_F(PathGraphTest, OffsetPointsLieOnTheBisectorOutsideWhateverTheWinding) {
    const Corners ccw = {{0, 0}, {60, 0}, {0, 60}};
    const Corners cw = {{0, 0}, {0, 60}, {60, 0}};
    ASSERT_TRUE(Load(Graph({Closed(ccw, 1), Closed(cw, 11)})));
    const PovSet& a = graph->SetAt(0);
    const PovSet& b = graph->SetAt(1);
    // Vertices are looked up by position, because the two windings list them in different orders:
    // index 1 is (60, 0) in one and (0, 60) in the other. Exact comparison works since these
    // coordinates are small whole numbers, which a float holds exactly.
    auto outerAt = [](const PovSet& s, float x, float z) {
        for (const PovNode& n : s.nodes)
            if (n.position.x == x && n.position.z == z)
                return n.outer;
        return Vec3(1e9f, 0, 0);
    };
    for (const auto& c : ccw) {
        const Vec3 p = outerAt(a, c[0], c[1]), q = outerAt(b, c[0], c[1]);
        EXPECT_NEAR(p.x, q.x, 1e-4f);
        EXPECT_NEAR(p.z, q.z, 1e-4f);
    }
    // The right-angle corner at the origin: 2 units out along (-1, -1) / sqrt 2.
    const Vec3 o = outerAt(a, 0, 0);
    EXPECT_NEAR(o.x, -std::sqrt(2.0f), 1e-4f);
    EXPECT_NEAR(o.z, -std::sqrt(2.0f), 1e-4f);
    // The near point lies on the same diagonal at half the distance: sqrt(0.5) along each axis is
    // 1 unit out.
    EXPECT_NEAR(a.nodes[0].nearPoint.x, -std::sqrt(0.5f), 1e-4f);
    EXPECT_FALSE(graph->PointInSet(o, kGroundLayer, a, false));

    // A vertex without clearance keeps its position.
    PovSetDesc k = Closed(kSquare);
    k.nodes[2].kind = 1;
    ASSERT_TRUE(Load(Graph({k})));
    const PovNode& n = graph->SetAt(0).nodes[2];
    EXPECT_EQ(n.outer, n.position);
    EXPECT_EQ(n.nearPoint, n.position);
}

TEST_F(PathGraphTest, OwnersSwitchOnlyTheirSets) {
    PovSetDesc seven = Closed(kSquare);
    seven.hasOwner = 1;
    seven.ownerId = 7;
    PovSetDesc eight = Closed({{100, 100}, {140, 100}, {140, 140}}, 20);
    eight.hasOwner = 1;
    eight.ownerId = 8;
    PovSetDesc free = Closed({{-140, -140}, {-100, -140}, {-100, -100}}, 40);
    ASSERT_TRUE(Load(Graph({seven, eight, free})));
    graph->DisableOwnerSets(7);
    EXPECT_EQ(graph->SetAt(0).enabled, 0);
    EXPECT_EQ(graph->SetAt(1).enabled, 1);
    // -1 addresses the sets of all owners at once. The set of owner 8 now goes off too, while the
    // one without an owner stays on.
    graph->DisableOwnerSets(-1);
    EXPECT_EQ(graph->SetAt(1).enabled, 0);
    EXPECT_EQ(graph->SetAt(2).enabled, 1);
    graph->EnableOwnerSets(-1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(graph->SetAt(i).enabled, 1) << i;
}

TEST_F(PathGraphTest, ACellListedTwiceTakesTwoSlots) {
    PovSetDesc s = Closed(kSquare);
    // Repeated cells are not merged. Each entry takes a slot of its own, so the cell's capacity
    // has to allow for both.
    s.cells.push_back(s.cells[0]);
    ASSERT_TRUE(Load(Graph({s})));
    auto [x, z] = s.cells[0];
    EXPECT_EQ(terrain.CellAt(x, z)->povSetCount, 2);
}

TEST_F(PathGraphTest, RefusedFiles) {
    struct Case {
        const char* name;
        PathGraphDesc graph;
    };
    std::vector<Case> cases;
    // Every case starts from the same square in the new layout, which loads as it stands, and
    // spoils one thing. A refusal can then be put down to that change.
    auto add = [&](const char* name, auto change) {
        PathGraphDesc g = Graph({Closed(kSquare)}, true);
        change(g);
        cases.push_back({name, g});
    };
    add("set count 0", [](PathGraphDesc& g) { g.setCountField = 0; });
    add("set count negative", [](PathGraphDesc& g) { g.setCountField = -1; });
    // A count this large cannot be backed by the bytes that follow, so the load has to fail on it.
    add("set count past the file", [](PathGraphDesc& g) { g.setCountField = 1 << 28; });
    add("node count 0", [](PathGraphDesc& g) { g.sets[0].nodeCountField = 0; });
    add("node count past the file", [](PathGraphDesc& g) { g.sets[0].nodeCountField = 1 << 29; });
    add("link count 0", [](PathGraphDesc& g) { g.sets[0].linkCountField = 0; });
    // The square's ids run from 1 to 4, so 99 names no vertex.
    add("link of no node", [](PathGraphDesc& g) { g.sets[0].links[2].node = 99; });
    add("closed next missing", [](PathGraphDesc& g) { g.sets[0].links[2].next = 99; });
    add("closed previous missing", [](PathGraphDesc& g) { g.sets[0].links[0].previous = 99; });
    add("cell count 0", [](PathGraphDesc& g) { g.sets[0].cellCountField = 0; });
    add("cell past its capacity", [](PathGraphDesc& g) {
        // No cell has room for a set, so the single entry for (7, 7) is already one too many.
        g.capacities.assign(kCells * kCells, 0);
        g.sets[0].cells = {{7, 7}};
    });
    add("cell outside the grid", [](PathGraphDesc& g) {
        // All cells have room here, which leaves the column as the only reason to refuse. 16 is
        // one past the last index, and in a flat table 0 * 16 + 16 would land on cell (0, 1)
        // instead of failing by itself.
        g.capacities.assign(kCells * kCells, 1);
        g.sets[0].cells = {{kCells, 0}};
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Load(c.graph));
    }
    // An open line may leave its ends unlinked.
    PovSetDesc line = datatool::OpenLine(PovKind::kStop, {{0, 0}, {50, 0}}, {0, 0, 5});
    line.cells = CellsAround({{0, 0}, {50, 0}});
    ASSERT_TRUE(Load(Graph({line})));
    // The last vertex of an open line has no next one, and the load accepts that; in a closed
    // outline the missing next above is refused.
    EXPECT_EQ(graph->SetAt(0).links[1].next, nullptr);
    EXPECT_EQ(graph->SetAt(0).nodes[0].outer, Vec3(0, 0, 5));

    // Cut anywhere, in both layouts.
    for (bool newLayout : {false, true}) {
        const auto full = datatool::PathGraphFile(Graph({Closed(kSquare), line}, newLayout));
        ASSERT_TRUE(Load(full));
        // Steps of 3 reach every position within a four-byte field, as the cuts 0, 3, 6 and 9
        // leave 0, 3, 2 and 1 bytes over. The full file is loaded first, to show that the cut
        // alone causes the refusal.
        for (size_t cut = 0; cut < full.size(); cut += 3) {
            std::vector<uint8_t> part(full.begin(), full.begin() + cut);
            EXPECT_FALSE(Load(part)) << newLayout << " " << cut;
        }
    }
    // A terrain above 128 cells a side.
    worldtest::FlatTerrain big(129, 16);
    CPathFinding onBig(&big);
    const auto bytes = datatool::PathGraphFile(Graph({Closed(kSquare)}));
    MapFileReader r(bytes.data(), bytes.size());
    EXPECT_FALSE(onBig.LoadGraph(r));
}

TEST_F(PathGraphTest, WorldToCellAtItsEdgesAndOnTheShiftedMaps) {
    CPathFinding g(&terrain);
    struct Case {
        int32_t map;
        float x, z;
        int xIndex, zIndex;
    };
    // Cells are 40 units wide. In x, 39.9 gives cell 8 and 40 gives 9, while -39.9 stays in 7 and
    // -40 gives 6. In z the order is reversed: 40 gives row 6 and -40 gives row 9. Maps 201 and
    // 301 have their middle at x = 5120 and x = -5120, so (0, 0) is off the grid on map 201; -1
    // marks that.
    const int h = kCells / 2;
    const Case cases[] = {
        {0, 0, 0, h - 1, h - 1},       {0, 40, 0, h + 1, h - 1},     {0, -40, 0, h - 2, h - 1},
        {0, -39.9f, 0, h - 1, h - 1},  {0, 39.9f, 0, h, h - 1},      {0, 0, -40, h - 1, h + 1},
        {0, 0, 40, h - 1, h - 2},      {201, 5120, 0, h - 1, h - 1}, {301, -5120, 0, h - 1, h - 1},
        {201, 0, 0, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.map << " " << c.x << " " << c.z);
        SetMapNumber(c.map);
        int x = 0, z = 0;
        const bool in = g.WorldToCell(Vec3(c.x, 0, c.z), x, z);
        if (c.xIndex < 0) {
            EXPECT_FALSE(in);
            continue;
        }
        EXPECT_TRUE(in);
        EXPECT_EQ(x, c.xIndex);
        EXPECT_EQ(z, c.zIndex);
    }
}

TEST(PathPrimitives, SegmentsCrossOnlyWhereTheyMeet) {
    struct Case {
        const char* name;
        float a[2], b[2], c[2], d[2];
        bool cross;
    };
    // In "apart" the lines carrying the segments meet at (5, 0), on the first segment, but the
    // second ends at z = 1, so both ranges must be checked. Collinear pairs have no single meeting
    // point and are decided by overlap. The pair along z shares x = 0 throughout, so only its z
    // ranges can tell it apart.
    const Case cases[] = {
        {"crossing", {0, 0}, {10, 10}, {0, 10}, {10, 0}, true},
        {"touching at an end", {0, 0}, {10, 0}, {10, 0}, {10, 10}, true},
        {"apart", {0, 0}, {10, 0}, {0, 5}, {4, 1}, false},
        {"parallel", {0, 0}, {10, 0}, {0, 1}, {10, 1}, false},
        {"collinear overlapping", {0, 0}, {10, 0}, {5, 0}, {15, 0}, true},
        {"collinear disjoint", {0, 0}, {10, 0}, {11, 0}, {15, 0}, false},
        {"collinear disjoint along z", {0, 0}, {0, 10}, {0, -5}, {0, -1}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SegmentsCross2D(c.a[0], c.a[1], c.b[0], c.b[1], c.c[0], c.c[1], c.d[0], c.d[1]),
                  c.cross)
            << c.name;
}

TEST_F(PathGraphTest, PointTestsLinesAndLayerSwitches) {
    PovSetDesc door = Closed({{100, -30}, {160, -30}, {160, 30}, {100, 30}}, 20);
    door.hasOwner = 1;
    door.ownerId = 3;
    const Corners layer = {{-200, -100}, {-200, 100}};
    PovSetDesc line = datatool::OpenLine(PovKind::kLayerSwitch, layer, {-200, 0, 0}, 40);
    line.cells = CellsAround(layer);
    const Corners stopAt = {{250, -100}, {250, 100}};
    PovSetDesc stop = datatool::OpenLine(PovKind::kStop, stopAt, {250, 0, 0}, 60);
    stop.cells = CellsAround(stopAt);
    ASSERT_TRUE(Load(Graph({Closed(kSquare), door, line, stop})));

    struct Case {
        float x, z;
        int expected;
    };
    // 1 means inside, 2 means outside but close to an edge, and 0 means free. The edge is at x =
    // 30, so 30.5 is half a unit out and still close, while 33 is free. A point off the grid
    // counts as free too.
    const Case points[] = {{0, 0, 1}, {29, 29, 1}, {30.5f, 0, 2}, {33, 0, 0}, {300, 300, 0},
                           {5000, 0, 0}};
    for (const Case& c : points)
        EXPECT_EQ(graph->TestPovSet(Vec3(c.x, 0, c.z), kGroundLayer), c.expected)
            << c.x << " " << c.z;
    EXPECT_EQ(graph->TestPovSet(Vec3(0, 0, 0), kUpperLayer), 0);  // the square is ground only

    // A disabled door lets points through but still blocks the straight line.
    EXPECT_EQ(graph->TestPovSet(Vec3(130, 0, 0), kGroundLayer), 1);
    graph->DisableOwnerSets(3);
    EXPECT_EQ(graph->TestPovSet(Vec3(130, 0, 0), kGroundLayer), 0);
    EXPECT_FALSE(graph->IsLineClear(Vec3(80, 0, 0), Vec3(180, 0, 0)));
    EXPECT_TRUE(graph->IsLineClear(Vec3(80, 0, 60), Vec3(180, 0, 60)));
    EXPECT_FALSE(graph->IsLineClear(Vec3(80, 0, 60), Vec3(9000, 0, 60)));

    int32_t mask = kGroundLayer;
    EXPECT_TRUE(graph->CrossLayerLines(Vec3(-180, 0, 10), Vec3(-220, 0, 10), mask));
    EXPECT_EQ(mask, kUpperLayer);
    EXPECT_TRUE(graph->CrossLayerLines(Vec3(-220, 0, 10), Vec3(-180, 0, 10), mask));
    EXPECT_EQ(mask, kGroundLayer);
    // Crossing a layer line swaps the ground mask and the upper mask. 1 is neither of them, so
    // there is nothing to swap to and the crossing is refused.
    mask = 1;
    EXPECT_FALSE(graph->CrossLayerLines(Vec3(-180, 0, 10), Vec3(-220, 0, 10), mask));
    mask = kGroundLayer;
    EXPECT_TRUE(graph->CrossLayerLines(Vec3(-150, 0, 10), Vec3(-170, 0, 10), mask));
    EXPECT_EQ(mask, kGroundLayer);  // no line crossed

    // The clamped form takes an end off the grid and says where the line was crossed.
    const Vec3 off(-5000, 0, 10);
    // This form refuses an end off the grid outright, although the line at x = -200 would be
    // crossed on the way.
    EXPECT_FALSE(graph->CrossLayerLines(Vec3(-180, 0, 10), off, mask));
    Vec3 at(1, 2, 3);
    EXPECT_TRUE(graph->CrossLayerLinesAt(Vec3(-180, 4, 10), off, mask, at));
    EXPECT_EQ(mask, kUpperLayer);
    EXPECT_EQ(at, Vec3(-200, 4, 10));
    // The call with mask 1 is refused but still finds the crossing at x = -200, with y = 0 from
    // its start. The call after it crosses nothing, and the point then holds that earlier
    // crossing. A caller can't tell from the point whether a line was crossed; a changed mask
    // shows it.
    at = Vec3(1, 2, 3);
    mask = 1;
    EXPECT_FALSE(graph->CrossLayerLinesAt(Vec3(-180, 0, 10), off, mask, at));
    mask = kGroundLayer;
    EXPECT_TRUE(graph->CrossLayerLinesAt(Vec3(-150, 0, 10), Vec3(-170, 0, 10), mask, at));
    EXPECT_EQ(mask, kGroundLayer);
    EXPECT_EQ(at, Vec3(-200, 0, 10)) << "the crossing of the call before";

    // A stop line refuses the walk, whatever the mask, in both forms.
    EXPECT_FALSE(graph->CrossLayerLines(Vec3(230, 0, 10), Vec3(270, 0, 10), mask));
    // A refused walk still reports where it was stopped: x from the line, and y = 7 from the
    // start.
    EXPECT_FALSE(graph->CrossLayerLinesAt(Vec3(230, 7, 10), Vec3(5000, 0, 10), mask, at));
    EXPECT_EQ(mask, kGroundLayer);
    EXPECT_EQ(at, Vec3(250, 7, 10));
}

TEST_F(PathGraphTest, CrossedSetsAreIgnoredUntilTheMarksAreReset) {
    ASSERT_TRUE(Load(Graph({Closed(kSquare)})));
    PathPoint from, to;
    from.position = Vec3(-80, 0, 0);
    to.position = Vec3(0, 0, 0);
    PovLink* holder = nullptr;
    int crossings = -1;
    // The target is passed before the start. Going from x = -80 to the middle crosses just the
    // edge at x = -30, and holder receives the link of that edge.
    PovSet* hit = graph->FindFirstCrossedSet(to, from, holder, crossings, kGroundLayer, true);
    ASSERT_EQ(hit, &graph->SetAt(0));
    EXPECT_EQ(crossings, 1);  // one end inside
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->node->position.x, -30.0f);
    // The mark takes the set out of later searches, so a search can go on to the next obstacle. It
    // stays until ResetSearchMarks, which has to run before an unrelated search.
    hit->crossed = 1;
    EXPECT_EQ(graph->FindFirstCrossedSet(to, from, holder, crossings, kGroundLayer, true),
              nullptr);
    graph->ResetSearchMarks();
    EXPECT_EQ(graph->FindFirstCrossedSet(to, from, holder, crossings, kGroundLayer, false), hit);
    to.position = Vec3(80, 0, 0);
    graph->FindFirstCrossedSet(to, from, holder, crossings, kGroundLayer, true);
    EXPECT_EQ(crossings, 2);  // straight through

    // Both outputs get recognisable values first, since a graph without a portal leaves them
    // untouched. A caller has to fill them before the call.
    Vec3 portal(1, 2, 3), direction(4, 5, 6);
    graph->FindNearestPortal(portal, from.position, to.position, direction);
    EXPECT_EQ(portal, Vec3(1, 2, 3));  // no open line: both left as they were
    EXPECT_EQ(direction, Vec3(4, 5, 6));
}

}  // namespace

namespace {

TEST_F(PathGraphTest, TheTerrainsStepsFillLengthsNormalsAndCellLinks) {
    // Clockwise in x-z: the plain normal (-dz, dx) points inward and is turned round.
    const Corners cw = {{-30, -30}, {-30, 30}, {30, 30}, {30, -30}};
    ASSERT_TRUE(Load(Graph({Closed(kSquare), Closed(cw, 10)})));
    EXPECT_EQ(RunTerrainPathSteps(*graph, false), 0);
    const PovSet& ccw = graph->SetAt(0);
    const PovSet& clockwise = graph->SetAt(1);
    EXPECT_FLOAT_EQ(ccw.links[0].length, 60.0f);
    // The first edge of the square runs along -z... at z = -30: its normal points to -z.
    EXPECT_FLOAT_EQ(ccw.links[0].normal2D[1], -1.0f);
    // The normals point out of the square for either vertex order; the flag keeps the two orders
    // apart, 1 for kSquare and 0 for the reversed one.
    EXPECT_EQ(ccw.links[0].windingFlag, 1);
    EXPECT_FLOAT_EQ(clockwise.links[0].normal2D[0], -1.0f);  // the edge at x = -30
    EXPECT_EQ(clockwise.links[0].windingFlag, 0);
    // Each of the four cells holds the edges that touch it, of both squares.
    EXPECT_EQ(terrain.CellAt(7, 7)->povLinks.size(), 4u);
    // The two squares lie on each other: the check reports both.
    platform::base::ClearRecordedMessageBoxes();
    EXPECT_EQ(RunTerrainPathSteps(*graph, true), 0);  // same outline: no vertex strictly inside
    // The steps again list each cell's edges afresh: nothing of the run before stays.
    EXPECT_EQ(terrain.CellAt(7, 7)->povLinks.size(), 4u);
    // The three corners lie well within the square's 30 units. The check returns 1 for them, not
    // 3, so it doesn't count single vertices.
    PovSetDesc inner = Closed({{-10, -10}, {10, -10}, {10, 10}}, 30);
    ASSERT_TRUE(Load(Graph({Closed(kSquare), inner})));
    EXPECT_EQ(RunTerrainPathSteps(*graph, true), 1);
    EXPECT_EQ(platform::base::RecordedMessageBoxes().back().text, "POVSET IN !!!!!!!!!!");
    platform::base::ClearRecordedMessageBoxes();
}

TEST_F(PathGraphTest, DebugDrawingOnTheCallLog) {
    fakes::CoreDevice device;
    const Corners line = {{-200, -100}, {-200, 100}};
    PovSetDesc layer = datatool::OpenLine(PovKind::kLayerSwitch, line, {-200, 0, 0}, 40);
    layer.cells = CellsAround(line);
    ASSERT_TRUE(Load(Graph({Closed(kSquare), layer})));
    // Three points are joined by two lines, which is the 2 in the line total below.
    graph->debugPoints.resize(3);
    platform::gfx::ClearDeviceLog(device.device);
    device.device->BeginScene();
    graph->DrawDebug();
    device.device->EndScene();
    // 2 debug lines + 4 edges x 3 lines + 1 open edge x 3 lines; 3 + 2 x (4 + 2) points.
    EXPECT_EQ(device.CountLog("DrawPrimitiveUP LINELIST count=17"), 1);
    EXPECT_EQ(device.CountLog("DrawPrimitiveUP POINTLIST count=15"), 1);
    EXPECT_EQ(device.CountLog("SetRenderState LIGHTING 0"), 1);
    const auto log = platform::gfx::DeviceLog(device.device);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(device.CountLog("SetRenderState FILLMODE 3"), 1);
}

}  // namespace
