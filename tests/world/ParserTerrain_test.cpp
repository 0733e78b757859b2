// The parser's questions to the loaded world, through the link the world installs: a clone's
// spawn point inside a region outline of the landed path graph is refused, a dropped item's
// height comes from the ground under it, and the instance-dungeon maps are named.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "PathGraphFile.h"
#include "framework/OBJECT.h"
#include "net/CharParserLinks.h"
#include "world/map/MapFile.h"
#include "world/path/CPathFinding.h"
#include "world/terrain/CTerrain.h"
#include "world/terrain/TerrainInstall.h"

namespace {

namespace gfx = platform::gfx;

// Asks a 16 x 16 terrain questions through the parser's world link and checks the answers. SetUp
// installs the link before any test body runs and TearDown takes it back, so Link() may be used
// only between the two. The terrain starts without a path graph; LandOutline loads one from file
// bytes and hands it over to the terrain, and from then on an outline question can find something.
struct ParserTerrain : ::testing::Test {
    std::unique_ptr<CTerrain> terrain;

    void SetUp() override {
        InstallParserTerrain();
        terrain = std::make_unique<CTerrain>(nullptr);
        terrain->SetGridSize(16, 16);
    }
    void TearDown() override {
        terrain.reset();
        SetParserWorldLink(nullptr);
    }
    ParserWorldLink& Link() { return *ParserLinks().world; }
    // A ground-layer outline over x 0 to 10, z -12 to -2.
    void LandOutline() {
        datatool::PovSetDesc set =
            datatool::ClosedOutline({{0, -12}, {10, -12}, {10, -2}, {0, -2}});
        auto graph = std::make_unique<CPathFinding>(terrain.get());
        int x0 = 0, z0 = 0, x1 = 0, z1 = 0;
        // Row numbers fall as z grows, so (-30, 30) gives the lowest indices and (30, -30) the
        // highest. With the corners swapped the loops below would add no cells.
        ASSERT_TRUE(graph->WorldToCell(gfx::D3DXVECTOR3(-30, 0, 30), x0, z0));
        ASSERT_TRUE(graph->WorldToCell(gfx::D3DXVECTOR3(30, 0, -30), x1, z1));
        for (int z = z0; z <= z1; ++z)
            for (int x = x0; x <= x1; ++x)
                set.cells.push_back({x, z});
        datatool::PathGraphDesc desc;
        desc.rows = desc.columns = 16;
        desc.sets = {set};
        const std::vector<uint8_t> bytes = datatool::PathGraphFile(desc);
        MapFileReader reader(bytes.data(), bytes.size());
        ASSERT_TRUE(graph->LoadGraph(reader));
        terrain->AttachPathGraph(std::move(graph));
        ASSERT_NE(terrain->LandedPathGraph(), nullptr);
    }
};

TEST_F(ParserTerrain, AClonePointInsideAnOutlineOfItsLayersIsRefused) {
    EXPECT_EQ(Link().TestPovSet(5, -7, 15), 0) << "no landed graph: no outline";
    LandOutline();
    struct Case {
        const char* name;
        float x, z, radius;
        bool inside;
    };
    // The third number picks layers, whatever its field is called: 15 and 240 share no bits, so
    // the same point (5, -7) is inside for one and free for the other.
    const Case cases[] = {
        {"inside, ground layers", 5, -7, 15, true},
        {"outside", 5, 7, 15, false},
        {"inside, other layers", 5, -7, 240, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Link().TestPovSet(c.x, c.z, c.radius) != 0, c.inside);
    }
}

TEST_F(ParserTerrain, AnItemLiesOnTheGroundAndKeepsItsHeightOffTheGrid) {
    // The last argument is the height handed back when no ground is found; 80 cannot be mistaken
    // for the flat ground's 0.
    EXPECT_EQ(Link().TopHeight(terrain.get(), 5, -7, 80), 0) << "the flat ground under it";
    EXPECT_EQ(Link().TopHeight(terrain.get(), 5000, -7, 80), 80) << "off the grid";
    OBJECT other(7, false);
    EXPECT_EQ(Link().TopHeight(&other, 5, -7, 80), 80) << "no terrain";
    EXPECT_EQ(Link().TopHeight(nullptr, 5, -7, 80), 80);
}

TEST_F(ParserTerrain, TheInstanceDungeonMapsAreNamed) {
    for (int map : {21001, 21401, 5201, 25701})
        EXPECT_TRUE(Link().IsMapSet21001(map)) << map;
    // 21402 directly follows the accepted 21401, so a test that took in a wider range would fail
    // here.
    for (int map : {101, 21402, 4001})
        EXPECT_FALSE(Link().IsMapSet21001(map)) << map;
}

}  // namespace
