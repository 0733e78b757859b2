// The cell search on new-layout graphs over a flat terrain: open ground, detours, walls whose
// routes are blocked, layer lines, the check bound, the open list's order and the path filters.
#include <gtest/gtest.h>

#include <cmath>

#include "FlatTerrain.h"
#include "PathGraphFile.h"
#include "PathTestCells.h"
#include "world/map/MapFile.h"
#include "world/map/MapNumbers.h"
#include "world/path/CPathFinding.h"

namespace {

using datatool::PathGraphDesc;
using datatool::PovSetDesc;
using worldtest::Corners;

struct CellSearchTest : ::testing::Test {
    int cells = 16;
    std::unique_ptr<worldtest::FlatTerrain> terrain;
    std::unique_ptr<CPathFinding> graph;

    void SetUp() override {
        ResetMapNumbersForTests();
        UseTerrain(16);
    }
    // The terrain the sets' cells are worked out on; before any set is made.
    void UseTerrain(int size) {
        cells = size;
        terrain = std::make_unique<worldtest::FlatTerrain>(size, size);
    }
    void TearDown() override { ResetMapNumbersForTests(); }

    std::vector<std::pair<int32_t, int32_t>> CellsAround(const Corners& pts) {
        return worldtest::CellsAround(terrain.get(), cells, pts);
    }
    PovSetDesc Closed(const Corners& c, int32_t firstId) {
        PovSetDesc s = datatool::ClosedOutline(c, firstId);
        s.cells = CellsAround(c);
        return s;
    }
    void Load(std::vector<PovSetDesc> sets) {
        PathGraphDesc g;
        g.newLayout = true;
        g.rows = g.columns = cells;
        g.sets = std::move(sets);
        const auto bytes = datatool::PathGraphFile(g);
        graph = std::make_unique<CPathFinding>(terrain.get());
        MapFileReader r(bytes.data(), bytes.size());
        ASSERT_TRUE(graph->LoadGraph(r));
        ASSERT_EQ(graph->Tag(), kPathTagNew);
    }
    int Find(Vec3 from, Vec3 to, int32_t& mask, std::vector<PathPoint>& path) {
        PathPoint a, b;
        a.position = from;
        b.position = to;
        return graph->FindCellPath(a, b, mask, path);
    }
    // Every leg of the walk, from the start, keeps clear of the outlines.
    void ExpectClearWalk(const Vec3& from, const std::vector<PathPoint>& path) {
        Vec3 p = from;
        for (const PathPoint& q : path) {
            EXPECT_TRUE(graph->IsLineClear(p, q.position))
                << p.x << "," << p.z << " -> " << q.position.x << "," << q.position.z;
            p = q.position;
        }
    }
};

TEST_F(CellSearchTest, OpenGroundGivesTheTargetAlone) {
    Load({Closed({{200, 200}, {240, 200}, {240, 240}}, 1)});
    int32_t mask = kGroundLayer;
    std::vector<PathPoint> path;
    EXPECT_EQ(Find(Vec3(-250, 0, -250), Vec3(150, 0, 100), mask, path), 1);
    ASSERT_EQ(path.size(), 1u);
    EXPECT_EQ(path[0].position, Vec3(150, 0, 100));
}

TEST_F(CellSearchTest, AnObstacleInsideTheStartsCellIsWalkedAround) {
    // Cell x 8, z 7 spans x 0..40 and z 0..40.
    Load({Closed({{15, 5}, {25, 5}, {25, 35}, {15, 35}}, 1)});
    int32_t mask = kGroundLayer;
    std::vector<PathPoint> path;
    const Vec3 from(5, 0, 15), to(35, 0, 15);
    EXPECT_EQ(Find(from, to, mask, path), 1);
    ASSERT_GE(path.size(), 2u);
    EXPECT_EQ(path.back().position, to);
    ExpectClearWalk(from, path);
    // The detour goes round the near (lower) side.
    EXPECT_LT(path.front().position.z, 5.0f);
}

TEST_F(CellSearchTest, AWallCrossedInOneStepIsDetouredBeforeTheNode) {
    Load({Closed({{-10, -150}, {10, -150}, {10, 150}, {-10, 150}}, 1)});
    int32_t mask = kGroundLayer;
    std::vector<PathPoint> path;
    const Vec3 from(-100, 0, 0), to(100, 0, 0);
    EXPECT_EQ(Find(from, to, mask, path), 1);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back().position, to);
    ExpectClearWalk(from, path);
    bool usedCorner = false;
    for (const PathPoint& p : path)
        usedCorner = usedCorner || std::fabs(std::fabs(p.position.z) - 150.0f) < 3.0f;
    EXPECT_TRUE(usedCorner);
    EXPECT_LE(graph->CheckCount(), kMaxCellChecks + 1);
}

TEST_F(CellSearchTest, AStepPushedOutOfAThickWallIntoTheNextCellIsTakenNext) {
    // The cell centres of x 40..80 lie inside the wall; a node there is pushed out along its
    // step to x 80, the next cell, and that cell's node is checked before the heap's best.
    Load({Closed({{45, -200}, {75, -200}, {75, 200}, {45, 200}}, 1)});
    int32_t mask = kGroundLayer;
    std::vector<PathPoint> path;
    const Vec3 from(0, 0, 20), to(120, 0, 20);
    EXPECT_EQ(Find(from, to, mask, path), 1);
    EXPECT_GT(graph->SlotTakes(), 0);
    EXPECT_TRUE(graph->OpenListOrdered());
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back().position, to);
    ExpectClearWalk(from, path);
}

TEST_F(CellSearchTest, AWallWhoseRoutesBothMeetAVertexWithoutClearanceEndsThePath) {
    PovSetDesc wall = Closed({{-10, -150}, {10, -150}, {10, 150}, {-10, 150}}, 1);
    for (auto& n : wall.nodes)
        n.kind = 1;
    Load({wall});
    int32_t mask = kGroundLayer;
    std::vector<PathPoint> path;
    const Vec3 from(-100, 0, 0), to(100, 0, 0);
    EXPECT_EQ(Find(from, to, mask, path), 1);
    ASSERT_FALSE(path.empty());
    EXPECT_LT(path.back().position.x, 0.0f);  // stopped on the near side
    ExpectClearWalk(from, path);
}

TEST_F(CellSearchTest, ATargetBehindALayerLineSwitchesTheCallersMask) {
    const Corners line = {{0, -200}, {0, 200}};
    PovSetDesc layer = datatool::OpenLine(PovKind::kLayerSwitch, line, {0, 0, 0}, 50);
    layer.layerMask = 255;
    layer.cells = CellsAround(line);
    Load({layer, Closed({{-60, -10}, {-40, -10}, {-40, 10}, {-60, 10}}, 1)});
    int32_t mask = kGroundLayer;
    std::vector<PathPoint> path;
    EXPECT_EQ(Find(Vec3(-100, 0, 0), Vec3(100, 0, 0), mask, path), 1);
    EXPECT_EQ(mask, kUpperLayer);
    ASSERT_FALSE(path.empty());
}

TEST_F(CellSearchTest, TheCheckAfterTheTwoHundredAndFirstBuildsThePath) {
    Load({Closed({{15, 5}, {25, 5}, {25, 35}}, 1)});
    Vec3 from(-250, 0, -250);
    ASSERT_TRUE(graph->BeginCellSearch(from, Vec3(250, 0, 250), kGroundLayer));
    CellSearchNode* start = graph->OpenPop();
    ASSERT_NE(start, nullptr);
    int32_t mask = kGroundLayer;
    for (int i = 0; i <= kMaxCellChecks; ++i)
        ASSERT_EQ(graph->CheckCellNode(start, mask), start) << i;  // not at the goal: expand
    EXPECT_EQ(graph->CheckCount(), kMaxCellChecks + 1);
    EXPECT_EQ(graph->CheckCellNode(start, mask), nullptr);
    // A real search through a long wall stays within the bound too.
    UseTerrain(128);
    Load({Closed({{-2400, 100}, {2400, 100}, {2400, 120}, {-2400, 120}}, 1)});
    std::vector<PathPoint> path;
    EXPECT_EQ(Find(Vec3(0, 0, -2000), Vec3(0, 0, 2400), mask, path), 1);
    EXPECT_LE(graph->CheckCount(), kMaxCellChecks + 1);
    ASSERT_FALSE(path.empty());
    EXPECT_GT(path.back().position.z, -2000.0f);  // toward the goal
}

TEST_F(CellSearchTest, OffTheGridNothingStarts) {
    Load({Closed({{15, 5}, {25, 5}, {25, 35}}, 1)});
    int32_t mask = kGroundLayer;
    std::vector<PathPoint> path;
    EXPECT_EQ(Find(Vec3(5, 0, 15), Vec3(9000, 0, 15), mask, path), 0);
    EXPECT_TRUE(path.empty());
}

TEST_F(CellSearchTest, TheOpenListPopsInFOrderWithItsTies) {
    Load({Closed({{15, 5}, {25, 5}, {25, 35}}, 1)});
    std::vector<CellSearchNode> nodes(7);
    const int fs[] = {5, 3, 8, 3, 1, 9, 3};
    for (size_t i = 0; i < nodes.size(); ++i) {
        nodes[i].f = fs[i];
        nodes[i].open = 1;
        nodes[i].cell = terrain->CellAt(int(i), 0);
        graph->OpenPush(&nodes[i]);
    }
    // Raising a node after its f dropped brings it forward.
    nodes[5].f = 0;
    graph->OpenRaise(&nodes[5]);
    std::vector<int> order;
    while (CellSearchNode* n = graph->OpenPop()) {
        EXPECT_EQ(n->open, 0);
        order.push_back(int(n - nodes.data()));
    }
    // f order; the three 3s leave as the hole rules give them (worked through by hand: the
    // hole takes the right child on a tie, so node 6 leaves before 1, and 1 before 3).
    EXPECT_EQ(order, (std::vector<int>{5, 4, 6, 1, 3, 0, 2}));
    graph->OpenPush(&nodes[0]);
    graph->CloseAllOpen();
    EXPECT_EQ(graph->OpenSize(), 0u);
    EXPECT_EQ(nodes[0].closed, 1);
}

TEST_F(CellSearchTest, FiveRawPointsAreKeptAndSixStraightened) {
    Load({Closed({{300, 300}, {310, 300}, {310, 310}}, 1)});
    for (int count : {5, 6}) {
        SCOPED_TRACE(count);
        // A zigzag: every point is a corner, every straight line between them is clear.
        std::vector<std::unique_ptr<CellSearchNode>> chain;
        CellSearchNode* parent = nullptr;
        for (int i = 0; i < count; ++i) {
            auto n = std::make_unique<CellSearchNode>();
            n->parent = parent;
            n->position = Vec3(-200.0f + 30.0f * float(i), 0, (i % 2) ? 20.0f : -20.0f);
            parent = n.get();
            chain.push_back(std::move(n));
        }
        std::vector<PathPoint> path;
        graph->BuildCellPath(parent, path);
        if (count == 5) {
            EXPECT_EQ(path.size(), 5u);
        } else {
            ASSERT_EQ(path.size(), 2u);
            EXPECT_EQ(path.back().position, chain.back()->position);
        }
    }
}

}  // namespace
