// The terrain and the water drawn by the GL backend and read back: a 2 x 2-cell terrain whose
// layer-1 mask covers its western half shows layer 1 there and layer 0 in the east, both
// darkened by the shadow pass; water at 600 ms blends the colour of its frame 16 over them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include "TerrainSections.h"
#include "app/Startup.h"
#include "core/D3DXTextureFileLoader.h"
#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/ResourcePoolRegistry.h"
#include "fakes/GlReadBack.h"
#include "framework/ObjectList.h"
#include "framework/OptionsRecord.h"
#include "platform/gfx/Device.h"
#include "world/map/MapFile.h"
#include "world/map/WorldState.h"
#include "world/terrain/CTerrain.h"
#include "world/water/CWaterClassMng.h"

namespace {

using namespace platform::gfx;

// 256 pixels across 80 units make 3.2 pixels a unit, so pixel column 64 is x = -20 and column 192
// is x = 20.
constexpr UINT kSize = 256;
// Milliseconds as the water sees them; the clock moves only when a test sets it.
uint32_t g_now = 0;

uint32_t Now() {
    return g_now;
}

// Straight down on the 80 x 80 map from 100 above, x to the right and z up the screen.
WorldFrameValues TopView() {
    WorldFrameValues v;
    // The view runs along -y, so the up vector has to be another axis; +y would be parallel to it
    // and leave the matrix undefined.
    const D3DXVECTOR3 eye(0, 100, 0), at(0, 0, 0), up(0, 0, 1);
    D3DXMatrixLookAtLH(&v.view, &eye, &at, &up);
    D3DXMATRIX proj;
    // As wide and high as the map, so the ground exactly fills the target and pixels convert to
    // units without perspective.
    D3DXMatrixOrthoLH(&proj, 80.0f, 80.0f, 1.0f, 1000.0f);
    D3DXMatrixMultiply(&v.viewProjection, &v.view, &proj);
    v.frameSeconds = 0.0f;
    return v;
}

// The last argument points at the caller's colour, which is read again for each pixel and so has
// to live until the picture is written.
uint32_t Solid(int, int, const void* c) {
    return *static_cast<const uint32_t*>(c);
}
// The picture is 64 pixels wide, so 32 is its middle. Both halves are white and differ in alpha
// alone, which is what makes the file usable as a mask.
uint32_t WestHalf(int x, int, const void*) {
    return x < 32 ? 0xFFFFFFFFu : 0x00FFFFFFu;
}

struct TerrainGl : ::testing::Test {
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    std::unique_ptr<rozu::ResourcePoolRegistry> registry;
    std::unique_ptr<rozu::DeviceResourceSet> pools;
    rozu::D3DXTextureFileLoader loader;
    std::filesystem::path root;
    std::string savedRoot;

    void SetUp() override {
        d3d = CreateGlDirect3D();
        // A skipped SetUp is still followed by TearDown, which is why that one copes with a
        // missing device.
        if (!d3d)
            GTEST_SKIP() << "no display with OpenGL 2.1";
        ASSERT_EQ(fakes::CreateReadBackDevice(d3d, kSize, kSize, &dev), D3D_OK);
        rozu::Engine().d3d = d3d;
        rozu::Engine().device = dev;
        rozu::SetTextureFileLoader(&loader);
        ResetObjectListForTests();
        ResetWorldStateForTests();
        ResetOptions();
        CurrentViewDistance() = 1000.0f;
        SetWorldFrameSource(&TopView);
        SetWaterClock(&Now);
        // The registry exists before the pools and is dropped after them in TearDown.
        registry = std::make_unique<rozu::ResourcePoolRegistry>();
        pools = std::make_unique<rozu::DeviceResourceSet>();
        pools->RegisterPools();
        // The install root is shared by the whole program, so it is kept here and put back in
        // TearDown.
        savedRoot = InstallRoot();
        root = std::filesystem::temp_directory_path() / ("terrain_gl_" + std::to_string(::getpid()));
        std::snprintf(InstallRoot(), kInstallRootSize, "%s/", root.string().c_str());
        std::string error;
        const std::string map = "datas/ZURData/0/", water = "datas/ZURData/water/";
        const uint32_t red = 0xFFFF0000, green = 0xFF00FF00, grey = 0xFF808080;
        ASSERT_TRUE(datatool::WriteTerrainPicture(root.string(), map + "red.bmp", 8, 8, false,
                                                  &Solid, &red, &error));
        ASSERT_TRUE(datatool::WriteTerrainPicture(root.string(), map + "green.bmp", 8, 8, false,
                                                  &Solid, &green, &error));
        ASSERT_TRUE(datatool::WriteTerrainPicture(root.string(), map + "grey.bmp", 8, 8, false,
                                                  &Solid, &grey, &error));
        ASSERT_TRUE(datatool::WriteTerrainPicture(root.string(), map + "west.tga", 64, 64, true,
                                                  &WestHalf, nullptr, &error));
        for (int i = 0; i < 32; ++i) {
            // Frame 16 is pure blue, and no other frame has any blue: frame 15, for one, is
            // 0xFF78C000. A wrong frame therefore cannot pass for the right one.
            const uint32_t c = i == 16 ? 0xFF0000FFu : 0xFF000000u | uint32_t(i * 8) << 16 | 0xC000u;
            char name[32];
            std::snprintf(name, sizeof name, "f%02d.bmp", i);
            ASSERT_TRUE(datatool::WriteTerrainPicture(root.string(), water + name, 2, 2, false,
                                                      &Solid, &c, &error));
        }
        std::FILE* f = std::fopen((root / water / "Water_VS.txt").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("vs.1.1\n", f);
        std::fclose(f);
    }
    void TearDown() override {
        // Reached after a skip or a failed device creation; nothing else has been set up by then.
        if (!dev) {
            if (d3d)
                d3d->Release();
            return;
        }
        // Pooled resources go while the device that made them is still alive.
        pools->DestroyPooledResources();
        pools->UnregisterPools();
        pools.reset();
        registry.reset();
        // Takes off what drawing left bound, so that no texture, shader or buffer still holds on
        // to the device when its count is checked below.
        dev->SetTexture(0, nullptr);
        dev->SetTexture(1, nullptr);
        dev->SetVertexShader(nullptr);
        for (UINT s = 0; s < 6; ++s)
            dev->SetStreamSource(s, nullptr, 0, 0);
        rozu::Engine().device = nullptr;
        // A count above zero would mean that some object made from the device was never released.
        EXPECT_EQ(dev->Release(), 0u);
        d3d->Release();
        rozu::SetTextureFileLoader(nullptr);
        SetWorldFrameSource(nullptr);
        SetWaterClock(nullptr);
        ResetWorldStateForTests();
        ResetObjectListForTests();
        ResetOptions();
        std::snprintf(InstallRoot(), kInstallRootSize, "%s", savedRoot.c_str());
        std::filesystem::remove_all(root);
    }

    std::unique_ptr<CTerrain> LoadTerrain() {
        datatool::TerrainSectionDesc d;
        d.rows = d.columns = 2;
        d.cells.resize(4);
        // Turns both layers on in all four cells, so that only the mask decides where layer 1
        // shows.
        for (auto& c : d.cells)
            c.layerFlags = {1, 1};
        d.layers = {{"red.bmp", "grey.bmp", {}, {}}, {"green.bmp", "west.tga", {}, {}}};
        // Mid grey, 0x80 of 0xFF, so the shadow pass halves each colour.
        d.shadow = "grey.bmp";
        const auto bytes = datatool::TerrainSection(d);
        auto t = std::make_unique<CTerrain>(dev);
        MapFileReader file(bytes.data(), bytes.size());
        // Not ASSERT, which needs a function returning void.
        EXPECT_EQ(t->Load(file, 0, 0), 1);
        // Frame sends the terrain nothing but the draw message, so the cells are marked visible by
        // hand.
        for (TerrainCell& c : t->cells)
            c.visible = 1;
        return t;
    }

    // Draws one whole frame and returns its pixels row by row from the top. The water is optional
    // and comes after the terrain, because it blends with the ground already in the target.
    std::vector<uint32_t> Frame(CTerrain& terrain, CWaterClassMng* water) {
        D3DXMATRIX proj;
        D3DXMatrixOrthoLH(&proj, 80.0f, 80.0f, 1.0f, 1000.0f);
        dev->SetTransform(D3DTS_PROJECTION, reinterpret_cast<const D3DMATRIX*>(&proj));
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
        terrain.OnMessage(TerrainMsg::kDraw, 0, 0);
        if (water)
            water->OnMessage(2, 0, 0);
        dev->EndScene();
        return fakes::ReadBackBuffer(dev, kSize, kSize).px;
    }
};

TEST_F(TerrainGl, MaskedLayerOverBaseDarkenedByTheShadow) {
    auto terrain = LoadTerrain();
    auto px = Frame(*terrain, nullptr);
    // Drops the alpha byte, so only the colour is compared.
    auto at = [&](int x, int y) { return px[size_t(y) * kSize + size_t(x)] & 0xFFFFFF; };
    // Column 64 lies in the masked west: green 0xFF halved by the shadow is 0x80. Column 192 has
    // mask alpha 0, so the red base shows, halved the same way.
    EXPECT_TRUE(fakes::NearRgb(at(64, 128), 0x008000, 10)) << std::hex << at(64, 128);
    EXPECT_TRUE(fakes::NearRgb(at(192, 128), 0x800000, 10)) << std::hex << at(192, 128);
    // Another row of the same half, 27.5 units north of the centre, shows that the mask splits the
    // map by x and not by z.
    EXPECT_TRUE(fakes::NearRgb(at(64, 40), 0x008000, 10)) << std::hex << at(64, 40);
    // Without the shadow option the layers show at full strength.
    Options().bShadow = 0;
    // The terrain is not loaded again: the option takes effect at the next draw.
    px = Frame(*terrain, nullptr);
    EXPECT_TRUE(fakes::NearRgb(at(64, 128), 0x00FF00, 10)) << std::hex << at(64, 128);
    EXPECT_TRUE(fakes::NearRgb(at(192, 128), 0xFF0000, 10)) << std::hex << at(192, 128);
}

TEST_F(TerrainGl, WaterAtSixHundredMillisecondsShowsFrameSixteen) {
    auto terrain = LoadTerrain();
    datatool::WaterSectionDesc d;
    for (int i = 0; i < 32; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "f%02d.bmp", i);
        // The position in this list is the frame number, so the names must follow the order of the
        // files written in SetUp.
        d.textures.push_back(name);
    }
    // Covers the whole map one unit above the ground; the alpha of 0x80 makes the water half
    // transparent.
    d.surfaces = {{"pool", 0, 0, datatool::WaterQuad(-40, -40, 40, 40, 1.0f, 0x80FFFFFF), {}, {}}};
    const auto bytes = datatool::WaterSection(d);
    CWaterClassMng water;
    MapFileReader file(bytes.data(), bytes.size());
    ASSERT_EQ(water.Load(file, dev), 1);
    water.SetShaderFlag(0);
    g_now = 1000;
    // The pixels of this first draw are dropped. It gives the water its starting time, so the
    // second draw comes 600 ms into the animation.
    Frame(*terrain, &water);
    g_now = 1600;
    const auto px = Frame(*terrain, &water);
    // Stops here on a wrong frame, as the colours below hold for the blue one alone.
    ASSERT_EQ(water.LastFrame(), 16);
    auto at = [&](int x, int y) { return px[size_t(y) * kSize + size_t(x)] & 0xFFFFFF; };
    // Half the frame's blue over the shadowed ground.
    EXPECT_TRUE(fakes::NearRgb(at(64, 128), 0x004080, 12)) << std::hex << at(64, 128);
    // Half of blue 0xFF adds 0x80, and the shadowed red 0x80 keeps half, 0x40. The west works out
    // the same with green.
    EXPECT_TRUE(fakes::NearRgb(at(192, 128), 0x400080, 12)) << std::hex << at(192, 128);
}

}  // namespace
