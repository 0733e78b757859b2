// The outline search on old-layout graphs over a flat terrain (with the terrain's post-load
// steps run): a free line, a target inside an obstacle, a square in the way, two overlapping
// squares, a vertex without clearance, a layer line and the short form's bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "FlatTerrain.h"
#include "PathGraphFile.h"
#include "PathTestCells.h"
#include "world/map/MapFile.h"
#include "world/map/MapNumbers.h"
#include "world/path/CPathFinding.h"
#include "world/terrain/TerrainPathSteps.h"

namespace {

using datatool::PathGraphDesc;
using datatool::PovSetDesc;
using worldtest::Corners;

struct OutlineSearchTest : ::testing::Test {
    worldtest::FlatTerrain terrain{16, 16};
    std::unique_ptr<CPathFinding> graph;

    void SetUp() override { ResetMapNumbersForTests(); }

    std::vector<std::pair<int32_t, int32_t>> CellsAround(const Corners& pts) {
        return worldtest::CellsAround(&terrain, 16, pts);
    }
    PovSetDesc Closed(const Corners& c, int32_t firstId) {
        PovSetDesc s = datatool::ClosedOutline(c, firstId);
        s.cells = CellsAround(c);
        return s;
    }
    void Load(std::vector<PovSetDesc> sets) {
        PathGraphDesc g;
        g.rows = g.columns = 16;
        g.sets = std::move(sets);
        const auto bytes = datatool::PathGraphFile(g);
        graph = std::make_unique<CPathFinding>(&terrain);
        MapFileReader r(bytes.data(), bytes.size());
        ASSERT_TRUE(graph->LoadGraph(r));
        ASSERT_EQ(graph->Tag(), kPathTagOld);
        RunTerrainPathSteps(*graph, false);
    }
    int Find(Vec3 from, Vec3 to, int32_t& mask, std::vector<PathPoint>& path) {
        PathPoint a, b;
        a.position = from;
        b.position = to;
        return graph->FindOutlinePath(a, b, mask, path);
    }
    void ExpectClearWalk(const Vec3& from, const std::vector<PathPoint>& path) {
        Vec3 p = from;
        for (const PathPoint& q : path) {
            EXPECT_TRUE(graph->IsLineClear(p, q.position))
                << p.x << "," << p.z << " -> " << q.position.x << "," << q.position.z;
            p = q.position;
        }
    }
};

const Corners kSquare = {{-30, -30}, {30, -30}, {30, 30}, {-30, 30}};

TEST_F(OutlineSearchTest, AFreeLineIsOneStep) {
    Load({Closed(kSquare, 1)});
    int32_t mask = kGroundLayer;
    std::vector<PathPoint> path;
    EXPECT_EQ(Find(Vec3(-100, 0, 100), Vec3(100, 0, 100), mask, path), 1);
    ASSERT_EQ(path.size(), 1u);
    EXPECT_EQ(path[0].position, Vec3(100, 0, 100));
}

TEST_F(OutlineSearchTest, ATargetInsideAnObstacleEndsBeforeItsEdge) {
    Load({Closed(kSquare, 1)});
    int32_t mask = kGroundLayer;
    std::vector<PathPoint> path;
    EXPECT_EQ(Find(Vec3(-100, 0, 0), Vec3(0, 0, 0), mask, path), 2);
    ASSERT_FALSE(path.empty());
    EXPECT_NEAR(path.back().position.x, -31.5f, 1e-3f);
    EXPECT_NEAR(path.back().position.z, 0.0f, 1e-3f);
}

TEST_F(OutlineSearchTest, ASquareInTheWayIsWalkedRoundItsOuterPoints) {
    Load({Closed(kSquare, 1)});
    int32_t mask = kGroundLayer;
    std::vector<PathPoint> path;
    const Vec3 from(-100, 0, 10), to(100, 0, 10);
    EXPECT_EQ(Find(from, to, mask, path), 1);
    ASSERT_GE(path.size(), 2u);
    EXPECT_EQ(path.back().position, to);
    ExpectClearWalk(from, path);
    // Round the nearer (upper, z > 0) side, through outer points 2 units off the corners.
    const float off = 30.0f + std::sqrt(2.0f);
    bool corner = false;
    for (const PathPoint& p : path) {
        EXPECT_GT(p.position.z, 0.0f);
        corner = corner || (std::fabs(std::fabs(p.position.x) - off) < 1e-3f &&
                            std::fabs(p.position.z - off) < 1e-3f);
    }
    EXPECT_TRUE(corner);
}

TEST_F(OutlineSearchTest, OverlappingSquaresAreWalkedThroughTheirJunction) {
    const Corners second = {{10, 10}, {70, 10}, {70, 70}, {10, 70}};
    auto reversed = [](Corners c) {
        std::reverse(c.begin(), c.end());
        return c;
    };
    // Either square's vertices in either order: unlike windings turn the junction direction.
    const std::pair<Corners, Corners> cases[] = {{kSquare, second},
                                                 {kSquare, reversed(second)},
                                                 {reversed(kSquare), second},
                                                 {reversed(kSquare), reversed(second)}};
    for (const auto& [a, b] : cases) {
        SCOPED_TRACE(testing::Message()
                     << a[1][0] << "," << a[1][1] << " / " << b[1][0] << "," << b[1][1]);
        Load({Closed(a, 1), Closed(b, 10)});
        int32_t mask = kGroundLayer;
        std::vector<PathPoint> path;
        // The first square is hit first; its walk crosses onto the second at their junction
        // and leaves the union by one of the second square's outer corners.
        const Vec3 from(-100, 0, -100), to(100, 0, 100);
        EXPECT_EQ(Find(from, to, mask, path), 1);
        EXPECT_GT(graph->JunctionCount(), 0u);
        ExpectClearWalk(from, path);
        const float off = std::sqrt(2.0f);
        bool secondCorner = false;
        for (const PathPoint& p : path) {
            EXPECT_NE(graph->TestPovSet(p.position, kGroundLayer), 1)
                << p.position.x << "," << p.position.z;
            // The union is symmetric about x = z: the vertex order picks the side.
            for (const auto& [x, z] :
                 {std::pair{10 - off, 70 + off}, std::pair{70 + off, 10 - off}})
                secondCorner = secondCorner || (std::fabs(p.position.x - x) < 1e-3f &&
                                                std::fabs(p.position.z - z) < 1e-3f);
        }
        EXPECT_TRUE(secondCorner);
        EXPECT_EQ(path.back().position, to);
    }
}

TEST_F(OutlineSearchTest, AWalkAlongAnOutlineCrossesOntoTheOneOverlappingIt) {
    // The second square sits over the left edge of the first: the walk up that edge leaves it
    // at their junction and goes round the second square's outer side.
    const Corners second = {{-50, -10}, {-20, -10}, {-20, 10}, {-50, 10}};
    auto reversed = [](Corners c) {
        std::reverse(c.begin(), c.end());
        return c;
    };
    const std::pair<Corners, Corners> cases[] = {{kSquare, second},
                                                 {kSquare, reversed(second)},
                                                 {reversed(kSquare), second},
                                                 {reversed(kSquare), reversed(second)}};
    for (const auto& [a, b] : cases) {
        SCOPED_TRACE(testing::Message()
                     << a[1][0] << "," << a[1][1] << " / " << b[1][0] << "," << b[1][1]);
        Load({Closed(a, 1), Closed(b, 10)});
        PovSet& first = graph->SetAt(0);
        const PovSet& other = graph->SetAt(1);
        PathPoint target, current;
        target.position = Vec3(0, 0, 100);
        current.position = Vec3(0, 0, -100);
        graph->ResetSearchMarks();
        PovNode *e1 = nullptr, *e2 = nullptr;
        ASSERT_EQ(graph->ChooseDetourNodes(target, current, first, nullptr, e1, e2), 0);
        auto nodeAt = [&](float x, float z) -> PovNode* {
            for (PovNode& n : first.nodes)
                if (n.position.x == x && n.position.z == z)
                    return &n;
            return nullptr;
        };
        PovNode* start = nodeAt(-30, -30);
        PovNode* upLeft = nodeAt(-30, 30);
        PovNode* upRight = nodeAt(30, 30);
        ASSERT_TRUE(start && upLeft && upRight);
        ASSERT_TRUE((e1 == upLeft && e2 == upRight) || (e1 == upRight && e2 == upLeft));
        auto onOther = [&](const CPathFinding::WalkEntry& e) {
            return e.node && e.node >= other.nodes.data() &&
                   e.node < other.nodes.data() + other.nodes.size();
        };
        std::vector<CPathFinding::WalkEntry> walk;
        // Up the left edge: round the second square's far corners, the first of them being
        // the one that the target sees past the first square.
        ASSERT_TRUE(
            graph->WalkOutline(current.position, target.position, start, upLeft, first, walk));
        ASSERT_EQ(walk.size(), 2u);
        EXPECT_TRUE(onOther(walk[0]) && onOther(walk[1]));
        EXPECT_EQ(walk[0].Position(), Vec3(-50, 0, 10));
        EXPECT_EQ(walk[1].Position(), Vec3(-50, 0, -10));
        // Along the bottom and up the right edge: the first square alone.
        ASSERT_TRUE(
            graph->WalkOutline(current.position, target.position, start, upRight, first, walk));
        ASSERT_FALSE(walk.empty());
        for (const auto& e : walk)
            EXPECT_FALSE(onOther(e) || e.junction);
    }
}

TEST_F(OutlineSearchTest, AVertexWithoutClearanceStopsTheDetour) {
    PovSetDesc s = Closed(kSquare, 1);
    for (auto& n : s.nodes)
        n.kind = 1;
    Load({s});
    int32_t mask = kGroundLayer;
    std::vector<PathPoint> path;
    const Vec3 from(-100, 0, 10), to(100, 0, 10);
    EXPECT_EQ(Find(from, to, mask, path), 2);
    for (const PathPoint& p : path)
        EXPECT_LT(p.position.x, 0.0f);  // cut before getting round
    ExpectClearWalk(from, path);
}

TEST_F(OutlineSearchTest, ALayerLineSwitchesTheCallersMask) {
    const Corners line = {{0, -200}, {0, 200}};
    PovSetDesc layer = datatool::OpenLine(PovKind::kLayerSwitch, line, {0, 0, 0}, 50);
    layer.layerMask = 255;
    layer.cells = CellsAround(line);
    Load({layer});
    int32_t mask = kGroundLayer;
    std::vector<PathPoint> path;
    EXPECT_EQ(Find(Vec3(-100, 0, 0), Vec3(100, 0, 0), mask, path), 1);
    EXPECT_EQ(mask, kUpperLayer);
    // The short form keeps its own copy of the mask and stays within 15 points.
    graph->ResetSearchMarks();
    int32_t untouched = kGroundLayer;
    PathPoint a, b;
    a.position = Vec3(-100, 0, 0);
    b.position = Vec3(100, 0, 0);
    std::vector<PathPoint> shortPath;
    graph->FindOutlinePathShort(a, b, untouched, shortPath);
    EXPECT_EQ(untouched, kGroundLayer);
    EXPECT_LE(shortPath.size(), 16u);
}

TEST_F(OutlineSearchTest, OffTheGridIsThreeWithTheStartKept) {
    Load({Closed(kSquare, 1)});
    int32_t mask = kGroundLayer;
    std::vector<PathPoint> path;
    EXPECT_EQ(Find(Vec3(-100, 0, 0), Vec3(9000, 0, 0), mask, path), 3);
    ASSERT_EQ(path.size(), 1u);
    EXPECT_EQ(path[0].position, Vec3(-100, 0, 0));
}

}  // namespace
