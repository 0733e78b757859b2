// The terrain's messages: draw states, the day-phase colours, device restore, doors, mesh
// refresh; and its pick and camera collision.
#include <cmath>
#include <cstdlib>
#include <string>

#include "TerrainTestEnv.h"
#include "framework/OptionsRecord.h"
#include "platform/gfx/TestControl.h"
#include "world/WorldLight.h"
#include "world/map/MapNumbers.h"
#include "world/map/WorldState.h"
#include "world/mesh/CMeshMng.h"

namespace worldtest {
namespace {

namespace gfx = platform::gfx;
using datatool::MakeSurface;
using datatool::TerrainSectionDesc;

struct TerrainDraw : TerrainFixture {
    void TearDown() override {
        ResetOptions();
        CurrentWeatherTint() = WeatherTint{};
        ResetWorldLightForTests();
        TerrainFixture::TearDown();
    }
    void LoadGrid(int n, std::vector<terrainformat::SurfaceRecord> surfaces = {},
                  std::vector<int> cellsWithSurfaces = {}) {
        TerrainSectionDesc d = FlatGrid(n);
        d.surfaces = surfaces;
        for (int c : cellsWithSurfaces)
            for (const auto& s : surfaces)
                d.cells[size_t(c)].surfaces.push_back(s.id);
        for (int p = 0; p < 4; ++p)
            d.phaseColours[p] = 0xFF999999;
        d.specular = d.diffuse;
        for (int p = 0; p < 4; ++p)
            d.specular[p].assign(size_t((n + 1) * (n + 1)), 0xFF999999);
        ASSERT_TRUE(Load(d));
        Attach();
        for (TerrainCell& c : terrain->cells)
            c.visible = 1;
    }
    uint32_t State(gfx::D3DRENDERSTATETYPE s) {
        gfx::DWORD v = 0;
        dev->device->GetRenderState(s, &v);
        return v;
    }
    terrainformat::GridVertex BufferVertex(int i) {
        auto* v = static_cast<terrainformat::GridVertex*>(
            terrain->vertexBuffer->Lock(rozu::kLockModeWrite, 0, 0));
        terrainformat::GridVertex out = v[i];
        terrain->vertexBuffer->Unlock();
        return out;
    }
};

TEST_F(TerrainDraw, FogColourOfDungeonsAndWeather) {
    LoadGrid(2);
    Options().bShadow = 0;
    CurrentFogColour() = 0xFF123456;
    dev->device->BeginScene();
    terrain->OnMessage(TerrainMsg::kDraw, 0, 0);
    EXPECT_EQ(State(gfx::D3DRS_FOGCOLOR), 0xFF123456u);
    LookUpMapProperties(401);
    terrain->OnMessage(TerrainMsg::kDraw, 0, 0);
    EXPECT_EQ(State(gfx::D3DRS_FOGCOLOR), 0xFF202020u);
    // The weather tint replaces it: each byte w + (110 - w) f, alpha w + (255 - w) f.
    WeatherTint& w = CurrentWeatherTint();
    w.active = 1;
    w.colour[0] = 10, w.colour[1] = 20, w.colour[2] = 30, w.colour[3] = 40;
    w.factor = 0.5f;
    terrain->OnMessage(TerrainMsg::kDraw, 0, 0);
    EXPECT_EQ(State(gfx::D3DRS_FOGCOLOR), 0x9346413Cu);
    EXPECT_EQ(CurrentFogColour(), 0x9346413Cu);
    dev->device->EndScene();
}

// The strips the terrain drew since the log was last read: how many draws, how many triangles.
struct StripDraws {
    int draws = 0;
    int triangles = 0;
    bool operator==(const StripDraws&) const = default;
};
StripDraws ReadStripDraws(gfx::IDirect3DDevice9* device) {
    StripDraws out;
    const std::string head = "DrawPrimitive TRIANGLESTRIP count=";
    for (const std::string& l : gfx::DeviceLog(device))
        if (l.rfind(head, 0) == 0) {
            ++out.draws;
            out.triangles += std::atoi(l.c_str() + head.size());
        }
    gfx::ClearDeviceLog(device);
    return out;
}

TEST_F(TerrainDraw, LayerPassDrawsCellsByTheirFlags) {
    TerrainSectionDesc d = FlatGrid(2);
    d.layers.push_back({"layer1.bmp", "mask1.bmp", {}, {}});
    d.cells[0].layerFlags = {1, 1};
    d.cells[1].layerFlags = {0, 1};
    d.cells[3].noGround = 1;
    ASSERT_TRUE(Load(d));
    for (TerrainCell& c : terrain->cells)
        c.visible = 1;
    terrain->CellAt(0, 1)->visible = 0;  // cell 2
    gfx::SetDeviceLogging(dev->device, true);
    dev->device->BeginScene();
    ReadStripDraws(dev->device);
    // Base: cell 0 (cell 1 lacks flag 0, 2 is unseen, 3 has no ground); layer 1: cells 0 and
    // 1, neighbours in a row, in one draw; shadow: both listed cells, again in one.
    terrain->OnMessage(TerrainMsg::kDraw, 0, 0);
    EXPECT_EQ(ReadStripDraws(dev->device), (StripDraws{3, 2 + 4 + 4}));
    EXPECT_EQ(terrain->VisibleCells().size(), 2u);
    Options().bShadow = 0;
    terrain->OnMessage(TerrainMsg::kDraw, 0, 0);
    EXPECT_EQ(ReadStripDraws(dev->device), (StripDraws{2, 2 + 4}));
    // Detail off: layer 0 only, on every seen cell with ground, and no shadow pass.
    Options().bShadow = 1;
    Options().bTerrainDetail = 0;
    terrain->OnMessage(TerrainMsg::kDraw, 0, 0);
    EXPECT_EQ(ReadStripDraws(dev->device), (StripDraws{1, 4}));
    dev->device->EndScene();
    gfx::SetDeviceLogging(dev->device, false);
}

// Cells share a draw only while their strips follow on in one row: a hidden cell, a cell
// without the layer or the end of a row starts the next draw.
TEST_F(TerrainDraw, NeighbourCellsShareADrawUntilAGapOrARowEnd) {
    TerrainSectionDesc d = FlatGrid(4);
    d.layers.push_back({"layer1.bmp", "mask1.bmp", {}, {}});
    // Row 0: cells 0 1 2 3 with the layer on 0, 1 and 3.
    for (int c : {0, 1, 3})
        d.cells[size_t(c)].layerFlags = {1, 1};
    ASSERT_TRUE(Load(d));
    Options().bShadow = 0;
    for (TerrainCell& c : terrain->cells)
        c.visible = 1;
    terrain->CellAt(1, 1)->visible = 0;  // row 1: 0 | 2 3
    for (int c = 0; c < 4; ++c)
        terrain->CellAt(c, 2)->visible = c % 2;  // row 2: 1 | 3
    gfx::SetDeviceLogging(dev->device, true);
    dev->device->BeginScene();
    ReadStripDraws(dev->device);
    terrain->OnMessage(TerrainMsg::kDraw, 0, 0);
    // Base: rows 0 and 3 whole (one draw each), row 1 in two, row 2 in two; 13 cells seen.
    // Layer 1: row 0's cells 0-1 and 3.
    EXPECT_EQ(ReadStripDraws(dev->device), (StripDraws{1 + 2 + 2 + 1 + 2, 2 * 13 + 2 * 3}));
    dev->device->EndScene();
    gfx::SetDeviceLogging(dev->device, false);
}

// The octree's clear before each frame's marks leaves no cell of the grid marked, whatever its
// shape; the draw then lists none.
TEST_F(TerrainDraw, ClearVisibleUnmarksEveryCellOfTheGrid) {
    terrain = std::make_unique<CTerrain>(dev->device);
    terrain->SetGridSize(3, 5);
    for (TerrainCell& c : terrain->cells)
        c.visible = 1;
    terrain->OnMessage(TerrainMsg::kClearVisible, 0, 0);
    int marked = 0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 5; ++c)
            marked += terrain->CellAt(c, r)->visible != 0 ? 1 : 0;
    EXPECT_EQ(marked, 0);
}

TEST_F(TerrainDraw, TheLargestGridFitsOneBufferAndDrawsEveryCell) {
    // 128 x 128 cells: every cell's strip lies inside the one buffer and holds its corners
    // (heights 1000 row + column), and the base and shadow passes draw every cell, a row to a
    // draw (the device refuses a strip that runs past the buffer, and logs only what it draws).
    constexpr int n = kMaxTerrainCells;
    TerrainSectionDesc d = FlatGrid(n);
    for (int r = 0; r <= n; ++r)
        for (int c = 0; c <= n; ++c)
            d.heights.push_back(float(r * 1000 + c));
    ASSERT_TRUE(Load(d));
    ASSERT_NE(terrain->vertexBuffer, nullptr);
    EXPECT_EQ(terrain->vertexCount, n * (n + 1) * 2);
    auto* v = static_cast<terrainformat::GridVertex*>(
        terrain->vertexBuffer->Lock(rozu::kLockModeWrite, 0, 0));
    ASSERT_NE(v, nullptr);
    int wrong = 0;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const int first = terrain->CellAt(c, r)->firstVertex;
            const float want[4] = {float((r + 1) * 1000 + c), float(r * 1000 + c),
                                   float((r + 1) * 1000 + c + 1), float(r * 1000 + c + 1)};
            for (int k = 0; k < 4; ++k)
                wrong += first + k < terrain->vertexCount && v[first + k].position[1] == want[k]
                             ? 0
                             : 1;
        }
    terrain->vertexBuffer->Unlock();
    EXPECT_EQ(wrong, 0);
    for (TerrainCell& c : terrain->cells)
        c.visible = 1;
    gfx::SetDeviceLogging(dev->device, true);
    dev->device->BeginScene();
    ReadStripDraws(dev->device);
    terrain->OnMessage(TerrainMsg::kDraw, 0, 0);
    const StripDraws drawn = ReadStripDraws(dev->device);
    dev->device->EndScene();
    gfx::SetDeviceLogging(dev->device, false);
    EXPECT_EQ(drawn, (StripDraws{2 * n, 2 * 2 * n * n}));
}

TEST_F(TerrainDraw, DayPhaseColoursInEachLightingMode) {
    LoadGrid(1);
    TimeOfDay().fromPhase = 0;
    TimeOfDay().toPhase = 0;
    TimeOfDay().blend = 0.0f;
    // Mode 0: the colours as they are.
    terrain->OnMessage(TerrainMsg::kDayPhase, 0, 0);
    EXPECT_EQ(BufferVertex(0).diffuse, 0xFF999999u);
    EXPECT_EQ(BufferVertex(0).specular, 0xFF999999u);
    // Mode 1: 0.6 + 0.6 folds into a full diffuse and a specular of about 0.0435 (11).
    WorldLight().mode = 1;
    terrain->OnMessage(TerrainMsg::kDayPhase, 0, 0);
    EXPECT_EQ(BufferVertex(1).diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(BufferVertex(1).specular & 0x00FFFFFF, 0x000B0B0Bu);
    // The light array keeps the blended diffuse before folding, at the strip's second vertex.
    EXPECT_EQ(terrain->lightArray[0], 0xFF999999u);
    // Halfway to night: the fog colour and the world light colours blend too.
    terrain->phaseDiffuse[1].assign(terrain->phaseDiffuse[1].size(), 0xFF000000);
    TimeOfDay().toPhase = 1;
    TimeOfDay().blend = 0.5f;
    WorldLight().mode = 0;
    CurrentMapFog().colours[0] = 0xFF000000;
    CurrentMapFog().colours[1] = 0xFF0000FF;
    terrain->OnMessage(TerrainMsg::kDayPhase, 0, 0);
    EXPECT_EQ(BufferVertex(0).diffuse, 0xFF4D4D4Du);
    EXPECT_EQ(CurrentFogColour(), 0xFF000080u);
    // 1047: the fog and world light colours of the phase itself; vertex colours untouched.
    terrain->OnMessage(TerrainMsg::kSnapDayPhase, 0, 0);
    EXPECT_EQ(CurrentFogColour(), 0xFF000000u);
    EXPECT_FLOAT_EQ(WorldLight().colourA[0], float(0x92) / 255.0f);
    EXPECT_EQ(BufferVertex(0).diffuse, 0xFF4D4D4Du);
}

TEST_F(TerrainDraw, DeviceRestoreRefillsTheBufferAndReportsAMissingLayer) {
    LoadGrid(2);
    auto* v = static_cast<terrainformat::GridVertex*>(
        terrain->vertexBuffer->Lock(rozu::kLockModeWrite, 0, 0));
    for (int i = 0; i < terrain->vertexCount; ++i)
        v[i].position[1] = 99.0f;
    terrain->vertexBuffer->Unlock();
    EXPECT_EQ(terrain->OnMessage(TerrainMsg::kDeviceLost, 0, 0), 1);
    EXPECT_EQ(terrain->OnMessage(TerrainMsg::kDeviceRestored, 0, 0), 1);
    EXPECT_FLOAT_EQ(BufferVertex(5).position[1], 0.0f);
    EXPECT_TRUE(BoxTexts().empty());
    terrain->layerCount = 2;  // a layer slot that holds nothing
    terrain->OnMessage(TerrainMsg::kDeviceRestored, 0, 0);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], "RESTORE FAILED.(TERRAIN ERROR) LAYER 1");
}

TEST_F(TerrainDraw, DoorSurfacesComeAndGo) {
    auto door = MakeSurface(4, {0, 20, 0}, {80, 20, 0}, {0, 20, -80}, true, kDoorSurfaceValue);
    LoadGrid(2, {door}, {3});
    auto top = [&] {
        Vec p(10, 0, -10);
        terrain->GetTopHeight(p, nullptr);
        return p.y;
    };
    EXPECT_FLOAT_EQ(top(), 20.0f);
    terrain->OnMessage(TerrainMsg::kDetachDoors, 0, 0);
    EXPECT_EQ(terrain->CellAt(1, 1)->surfaces[0], nullptr);
    EXPECT_FLOAT_EQ(top(), 0.0f);
    terrain->OnMessage(TerrainMsg::kReattachDoors, 0, 0);
    EXPECT_FLOAT_EQ(top(), 20.0f);
}

TEST_F(TerrainDraw, MeshRefreshCoversThirtyOneCellsEachWayInclusive) {
    terrain = std::make_unique<CTerrain>(dev->device);
    terrain->SetGridSize(64, 64);
    CMeshMng meshes;
    terrain->SetMeshManager(&meshes);
    struct Case {
        int column, row;
        CTerrain::CellRange range;
    };
    const Case cases[] = {{0, 0, {0, 0, 31, 31}}, {40, 63, {9, 32, 63, 63}}, {31, 5, {0, 0, 62, 36}}};
    for (const Case& c : cases) {
        terrain->RefreshMeshesAround(c.column, c.row);
        EXPECT_EQ(terrain->lastRefresh.column0, c.range.column0);
        EXPECT_EQ(terrain->lastRefresh.row0, c.range.row0);
        EXPECT_EQ(terrain->lastRefresh.column1, c.range.column1);
        EXPECT_EQ(terrain->lastRefresh.row1, c.range.row1);
    }
}

// A camera 100 above (10, -10) looking straight down.
TerrainPickView DownView() {
    TerrainPickView v;
    const gfx::D3DXVECTOR3 eye(10, 100, -10), at(10, 0, -10), up(0, 0, 1);
    gfx::D3DXMatrixLookAtLH(&v.view, &eye, &at, &up);
    gfx::D3DXMatrixPerspectiveFovLH(&v.projection, 0.8f, 1.0f, 1.0f, 1000.0f);
    v.width = v.height = 100;
    return v;
}

struct TerrainPick : TerrainDraw {
    void SetUp() override {
        TerrainDraw::SetUp();
        SetTerrainPickViewSource(&DownView);
    }
    void TearDown() override {
        SetTerrainPickViewSource(nullptr);
        TerrainDraw::TearDown();
    }
    intptr_t PickCentre(float out[3]) {
        const int32_t point[2] = {50, 50};
        return terrain->OnMessage(TerrainMsg::kPick, reinterpret_cast<intptr_t>(point),
                                  reinterpret_cast<intptr_t>(out));
    }
};

TEST_F(TerrainPick, SurfacesBeforeGroundAndWallsNever) {
    terrainformat::SurfaceRecord wall = MakeSurface(2, {0, 40, 0}, {80, 40, 0}, {0, 40, -80});
    wall.normal[0] = 0.94f, wall.normal[1] = 0.34f;  // 70.1 degrees
    struct Case {
        std::vector<terrainformat::SurfaceRecord> surfaces;
        int map;
        bool visible;
        intptr_t result;
        float y;
    };
    const Case cases[] = {
        {{MakeSurface(1, {0, 20, 0}, {80, 20, 0}, {0, 20, -80})}, 0, true, 1, 20.0f},
        {{wall}, 0, true, 1, 0.0f},
        {{MakeSurface(1, {0, 20, 0}, {80, 20, 0}, {0, 20, -80})}, 8001, true, 1, 0.0f},
        {{}, 0, false, -1, -7.0f},
        {{MakeSurface(1, {0, 20, 0}, {80, 20, 0}, {0, 20, -80})}, 0, false, 1, 20.0f},
    };
    for (const Case& c : cases) {
        SetMapNumber(c.map);
        LoadGrid(2, c.surfaces, {3});
        if (!c.visible)
            for (TerrainCell& cell : terrain->cells)
                cell.visible = 0;
        float out[3] = {-7, -7, -7};
        EXPECT_EQ(PickCentre(out), c.result);
        EXPECT_NEAR(out[1], c.y, 1e-3);
        if (c.result == 1) {
            EXPECT_NEAR(out[0], 10.0f, 1e-3);
            EXPECT_NEAR(out[2], -10.0f, 1e-3);
        }
    }
}

struct TerrainCamera : TerrainDraw {};

TEST_F(TerrainCamera, ClampKeepsTheCameraAboveGroundAndFloors) {
    auto deck = [](float h, bool up) {
        return MakeSurface(1, {0, h, 0}, {80, h, 0}, {0, h, -80}, up);
    };
    struct Case {
        const char* what;
        int map;
        std::vector<terrainformat::SurfaceRecord> surfaces;
        Vec camera, target;
        float y;
    };
    const Case cases[] = {
        {"below the ground", 0, {}, {10, -5, -10}, {12, 0, -12}, 3.0f},
        {"a deck more than 68 above the target", 0, {deck(100, true)}, {10, 5, -10},
         {12, 0, -12}, 5.0f},
        {"a floor within reach", 0, {deck(50, true)}, {10, 5, -10}, {12, 0, -12}, 53.0f},
        {"a ceiling pulls the camera to it", 0, {deck(50, false)}, {10, 5, -10}, {10, 0, -10},
         50.0f},
        {"collision map: pulled onto the deck", 2501, {deck(20, true)}, {10, 10, -10},
         {10, 30, -10}, 20.0f},
        {"collision map: too near, lifted by 12", 2501, {deck(20, true)}, {10, 5, -10},
         {10, 21, -10}, 32.0f},
    };
    for (const Case& c : cases) {
        SetMapNumber(c.map);
        LookUpMapProperties(c.map);
        LoadGrid(2, c.surfaces, {3});
        Vec cam = c.camera;
        EXPECT_EQ(terrain->ClampCamera(cam, c.target), 1) << c.what;
        EXPECT_NEAR(cam.y, c.y, 1e-3) << c.what;
    }
    Vec off(9000, 1, 0);
    EXPECT_EQ(terrain->ClampCamera(off, Vec(0, 0, 0)), 0);
    EXPECT_FLOAT_EQ(off.x, 9000.0f);
}

TEST_F(TerrainCamera, PullTestsAtMostSixteenCells) {
    LoadGrid(16);
    Vec cam(-300, 50, 200);
    terrain->PullCameraToSurfaces(cam, Vec(100, 0, -100));
    EXPECT_EQ(terrain->lastCameraCells_, 16);
    Vec near(5, 50, -5);
    terrain->PullCameraToSurfaces(near, Vec(15, 0, -5));
    EXPECT_EQ(terrain->lastCameraCells_, 1);
    EXPECT_TRUE(SegmentOverlapsBox(Vec(-1, 0, 0), Vec(1, 0, 0), Vec(0, -1, -1), Vec(2, 1, 1)));
    EXPECT_FALSE(SegmentOverlapsBox(Vec(-3, 0, 0), Vec(-1, 0, 0), Vec(0, -1, -1), Vec(2, 1, 1)));
    EXPECT_FALSE(SegmentOverlapsBox(Vec(-1, 2, 0), Vec(2, -1.5f, 5), Vec(0, -1, -1), Vec(2, 1, 1)));
}

}  // namespace
}  // namespace worldtest
