// The spot a pet takes beside its owner, with the region test the NPC layer installs: a spot
// inside a region set of the current terrain's landed path graph is passed over for the next,
// on the layers the mover's parameter names.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "PathGraphFile.h"
#include "framework/TcComNpcState.h"
#include "npc/NpcInstall.h"
#include "npc/TcPet.h"
#include "world/map/MapFile.h"
#include "world/path/CPathFinding.h"
#include "world/terrain/CTerrain.h"

namespace {

namespace gfx = platform::gfx;

struct SpotNearOwner : ::testing::Test {
    std::unique_ptr<CTerrain> terrain;
    std::unique_ptr<TcPet> pet;

    void SetUp() override {
        InstallNpcWorldQueries();
        terrain = std::make_unique<CTerrain>(nullptr);
        terrain->SetGridSize(16, 16);
        // Size class 6: the pet 10 along +x from its owner at the origin makes the spots
        // (5, -6.3), then (5, 6.3), then (-7, 0).
        pet = std::make_unique<TcPet>(kPetFirstId);
        pet->values.sizeClass = 6;
        pet->SetPosition(10, 0, 0);
    }
    void TearDown() override {
        pet.reset();
        terrain.reset();
        SetNpcStateWorldLink(nullptr);
        ThePetLinks() = PetLinks{};
    }
    // A ground-layer region set over the first spot.
    void LandSetOverTheFirstSpot() {
        datatool::PovSetDesc set = datatool::ClosedOutline({{0, -12}, {10, -12}, {10, -2}, {0, -2}});
        auto graph = std::make_unique<CPathFinding>(terrain.get());
        int x0 = 0, z0 = 0, x1 = 0, z1 = 0;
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

TEST_F(SpotNearOwner, ASpotInsideARegionSetOfTheMoversLayerIsPassedOver) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        bool landed;
        float parameter;
        float x, z;
    };
    // A parameter that names no layer is tested on the ground layer, never let through walls.
    const Case cases[] = {
        {"ground mover", true, 15, 5, 6.3f},
        {"upper-layer mover", true, 240, 5, -6.3f},
        {"no layer named", true, 0, 5, 6.3f},
        {"parameter not a number", true, nan, 5, 6.3f},
        {"no landed graph", false, 15, 5, -6.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.landed && !terrain->LandedPathGraph())
            LandSetOverTheFirstSpot();
        if (!c.landed)
            terrain->AttachPathGraph(nullptr);
        pet->values.collision[0] = c.parameter;
        float point[3] = {0, 2, 0};
        ComNpcState().ChooseSpotNearOwner(*pet, point);
        EXPECT_NEAR(point[0], c.x, 1e-4f);
        EXPECT_NEAR(point[2], c.z, 1e-4f);
        EXPECT_EQ(point[1], 2);
    }
}

}  // namespace
