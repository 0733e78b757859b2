// The water section, its surfaces' order and draw, the frame of the moment and the scroll.
#include <cmath>

#include "TerrainTestEnv.h"
#include "platform/gfx/TestControl.h"
#include "world/map/WorldState.h"
#include "world/texture/CTextureMng.h"
#include "world/water/CWaterClassMng.h"

namespace worldtest {
namespace {

namespace gfx = platform::gfx;
using datatool::WaterSectionDesc;
using datatool::WaterSurfaceDesc;

// The clock hook is a plain function pointer and cannot carry state, so the time it reports is
// kept in a global.
uint32_t g_now = 0;
uint32_t TestClock() {
    return g_now;
}
// Identity matrices leave positions alone, and the half second is the factor in the scroll sums
// checked below.
WorldFrameValues HalfSecondFrame() {
    WorldFrameValues v;
    gfx::D3DXMatrixIdentity(&v.view);
    gfx::D3DXMatrixIdentity(&v.viewProjection);
    v.frameSeconds = 0.5f;
    return v;
}

struct Water : TerrainFixture {
    std::unique_ptr<CWaterClassMng> water;
    void SetUp() override {
        TerrainFixture::SetUp();
        // The names match those Frames() writes, so a section with up to 32 frames finds all its
        // files.
        for (int i = 0; i < 32; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "w%02d.bmp", i);
            loader->AddFile(WaterPath(name), 2, 2, gfx::D3DRTYPE_TEXTURE, uint8_t(i));
        }
        SetWaterClock(&TestClock);
    }
    // The base teardown calls this before it removes the pools, so the surfaces' buffers are
    // released in time. The clock and frame hooks are cleared because they would otherwise outlive
    // the test.
    void DropWorld() override {
        water.reset();
        SetWaterClock(nullptr);
        SetWorldFrameSource(nullptr);
        TerrainFixture::DropWorld();
    }
    // Each call replaces the manager, so one test can load many sections. The section bytes live
    // only as long as this call, and the result is Load's own: 1 for success, 0 for failure.
    int LoadWater(const WaterSectionDesc& d) {
        water = std::make_unique<CWaterClassMng>();
        const datatool::SectionBytes b = datatool::WaterSection(d);
        MapFileReader file(b.data(), b.size());
        return water->Load(file, dev->device);
    }
    static WaterSectionDesc Frames(int n) {
        WaterSectionDesc d;
        for (int i = 0; i < n; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "w%02d.bmp", i);
            d.textures.push_back(name);
        }
        return d;
    }
};

// "LAKE" differs from "Lake" only in case and is dropped, so the first one read stays and two
// surfaces remain.
TEST_F(Water, SurfacesInNameOrderWithoutCaseTwins) {
    WaterSectionDesc d = Frames(2);
    d.surfaces = {{"pond", 0, 0, datatool::WaterQuad(0, 0, 1, 1, 0, 0xFFFFFFFF), {}, {}},
                  {"Lake", 0, 0, datatool::WaterQuad(0, 0, 1, 1, 0, 0xFFFFFFFF), {}, {}},
                  {"LAKE", 0, 0, {}, {}, {}}};
    ASSERT_EQ(LoadWater(d), 1);
    ASSERT_EQ(water->GetSurfaceCount(), 2);
    EXPECT_EQ(water->GetSurface(0)->name, "Lake");
    EXPECT_EQ(water->GetSurface(1)->name, "pond");
    EXPECT_EQ(water->GetSurface(2), nullptr);
    EXPECT_EQ(water->Textures()->GetCount(), 2);
    // Its own texture set stays out of the object table: the map's set is the one found.
    EXPECT_EQ(FindMapTextureManager(), nullptr);
    EXPECT_EQ(FindWaterManager(), water.get());
}

TEST_F(Water, EmptyAndBrokenSections) {
    struct Case {
        const char* what;
        WaterSectionDesc d;
        int result;
    };
    // Names are limited to 63 bytes: 64 fail to load and 63 pass, for surfaces here and likewise
    // at 64 for a texture.
    WaterSectionDesc longName = Frames(1);
    longName.surfaces = {{std::string(64, 'n'), 0, 0, {}, {}, {}}};
    WaterSectionDesc shortName = Frames(1);
    shortName.surfaces = {{std::string(63, 'n'), 0, 0, {}, {}, {}}};
    WaterSectionDesc pastFile = Frames(1);
    pastFile.surfaces = {{"a", 0, 0, datatool::WaterQuad(0, 0, 1, 1, 0, 0), {}, 7}};
    // This many vertices times the size of one does not fit 32 bits, so the count has to be
    // refused and not wrap to a small size.
    WaterSectionDesc hugeCount = Frames(1);
    hugeCount.surfaces = {{"a", 0, 0, {}, {}, 0x7FFFFFFF}};
    WaterSectionDesc badTexture = Frames(1);
    badTexture.textures.push_back("missing.bmp");
    // Negative counts are treated as none, so the load succeeds.
    WaterSectionDesc negatives;
    negatives.textureCountField = -4;
    negatives.surfaceCountField = -1;
    WaterSectionDesc textureLength = Frames(0);
    textureLength.textures = {std::string(64, 't')};
    const Case cases[] = {
        {"nothing", WaterSectionDesc{}, 1},
        {"negative counts", negatives, 1},
        {"a 64-byte name", longName, 0},
        {"a 63-byte name", shortName, 1},
        {"vertices past the file", pastFile, 0},
        {"a huge vertex count", hugeCount, 0},
        {"a texture that does not load", badTexture, 0},
        {"a 64-byte texture name", textureLength, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadWater(c.d), c.result) << c.what;
    // Loads a good empty section again, since the last case above ended in failure. Drawing it
    // must not start the animation, hence the start time of 0.
    EXPECT_EQ(LoadWater(WaterSectionDesc{}), 1);
    water->Draw();  // no surfaces: nothing is touched
    EXPECT_EQ(water->AnimationStart(), 0u);
}

TEST_F(Water, FrameOfTheMomentAndTriangleCount) {
    WaterSectionDesc d = Frames(32);
    d.surfaces = {{"a", 0, 0, datatool::WaterQuad(0, 0, 1, 1, 0, 0xFFFFFFFF), {}, {}}};
    d.surfaces[0].vertices.resize(9);  // three triangles
    ASSERT_EQ(LoadWater(d), 1);
    gfx::SetDeviceLogging(dev->device, true);
    dev->device->BeginScene();
    // The first draw starts the cycle, so it shows frame 0. The second comes 600 ms later and
    // shows frame 16 of 32, half a cycle on.
    g_now = 5000;
    water->OnMessage(2, 0, 0);
    EXPECT_EQ(water->LastFrame(), 0);
    g_now = 5600;
    gfx::ClearDeviceLog(dev->device);
    water->OnMessage(2, 0, 0);
    EXPECT_EQ(water->LastFrame(), 16);
    EXPECT_EQ(dev->CountLog("DrawPrimitive TRIANGLELIST count=3"), 1);
    dev->device->EndScene();
    gfx::SetDeviceLogging(dev->device, false);
    // The frame in its cycle, modulo a short set; none for an empty one.
    EXPECT_EQ(WaterFrameAt(0.5, 32), 16);
    // Whole cycles drop out, so 1.5 gives the same frame as 0.5. With five frames the 16 is taken
    // modulo 5, which gives 1.
    EXPECT_EQ(WaterFrameAt(1.5, 32), 16);
    EXPECT_EQ(WaterFrameAt(0.5, 5), 1);
    EXPECT_EQ(WaterFrameAt(0.5, 0), -1);
}

TEST_F(Water, FixedPathScrollsByFrameTimeAndWaves) {
    WaterSectionDesc d = Frames(1);
    d.surfaces = {{"moving", 0.2f, 0, datatool::WaterQuad(0, 0, 1, 1, 0, 0xFFFFFFFF), {}, {}},
                  {"still", 0, 0, datatool::WaterQuad(0, 0, 1, 1, 0, 0xFFFFFFFF), {}, {}}};
    ASSERT_EQ(LoadWater(d), 1);
    // With the flag off the scroll is written into the vertices, which is why the test can read it
    // from the vertex buffer.
    water->SetShaderFlag(0);
    SetWorldFrameSource(&HalfSecondFrame);
    // Surfaces are indexed in name order, so 0 is "moving" and 1 is "still". The values are copied
    // out before the buffer is unlocked.
    auto firstUv = [&](int surface) {
        CWaterClass* s = water->GetSurface(surface);
        auto* v = static_cast<terrainformat::WaterVertex*>(
            s->vertexBuffer->Lock(rozu::kLockModeWrite, 0, 0));
        const std::pair<float, float> uv(v[0].u, v[0].v);
        s->vertexBuffer->Unlock();
        return uv;
    };
    g_now = 100;
    water->Draw();
    water->Draw();  // the sums carry over
    const auto moving = firstUv(0), still = firstUv(1);
    // Two draws of 0.5 s at speed 0.2 add up to 0.2. The surface without speed sways instead: per
    // draw u changes by -sin(0.5)/10 and v by cos(0.5)/10, about -0.096 and 0.176 after two.
    EXPECT_NEAR(moving.first, 2 * 0.2f * 0.5f, 1e-5);
    EXPECT_NEAR(moving.second, 0.0f, 1e-5);
    EXPECT_NEAR(still.first, 2 * -std::sin(0.5f) / 10.0f, 1e-5);
    EXPECT_NEAR(still.second, 2 * std::cos(0.5f) / 10.0f, 1e-5);
}

// Both messages must be answered with 1 and without a message box, and the surface must have a
// vertex buffer afterwards.
TEST_F(Water, RestoreReachesTexturesAndSurfaces) {
    WaterSectionDesc d = Frames(1);
    d.surfaces = {{"a", 0, 0, datatool::WaterQuad(0, 0, 1, 1, 0, 0xFFFFFFFF), {}, {}}};
    ASSERT_EQ(LoadWater(d), 1);
    EXPECT_EQ(water->OnMessage(1116, 0, 0), 1);
    EXPECT_EQ(water->OnMessage(1117, 0, 0), 1);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_NE(water->GetSurface(0)->vertexBuffer, nullptr);
}

TEST_F(Water, ShaderTextMustAssemble) {
    // The same empty section loads elsewhere, so the failure here comes from the install root,
    // where no shader text can be found.
    std::snprintf(InstallRoot(), kInstallRootSize, "%s", "/nonexistent-water-root");
    EXPECT_EQ(LoadWater(WaterSectionDesc{}), 0);
}

}  // namespace
}  // namespace worldtest
