// The lens flares drawn by the GL backend and read back: the sun disc adds its light to the
// pixels at the projected sun point and leaves the rest of the frame alone; the moon flare,
// having a single spot, draws no chain even where the sun's would show.
#include <gtest/gtest.h>

#include <memory>

#include "FakeWorldPlayer.h"
#include "core/D3DXTextureFileLoader.h"
#include "core/EngineContext.h"
#include "core/Texture.h"
#include "fakes/GlReadBack.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "platform/gfx/Device.h"
#include "world/WorldLight.h"
#include "world/map/MapNumbers.h"
#include "world/map/WorldState.h"
#include "world/sky/CLensFlare.h"

namespace {

using namespace platform::gfx;

constexpr UINT kSize = 256;
constexpr uint32_t kBackground = 0x202020;

D3DXMATRIX g_view, g_proj;

WorldFrameValues Frame() {
    WorldFrameValues v;
    v.view = g_view;
    D3DXMatrixMultiply(&v.viewProjection, &g_view, &g_proj);
    return v;
}
SkyDeviceCaps Caps() {
    SkyDeviceCaps c;
    c.projection = g_proj;
    c.backWidth = c.backHeight = kSize;
    return c;
}
int32_t Midday() {
    return 6000;  // the day clock starts at 7200, inside the chain's band
}

struct LensFlareGl : ::testing::Test {
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    rozu::D3DXTextureFileLoader loader;
    worldtest::FakeWorldPlayer player;

    void SetUp() override {
        d3d = CreateGlDirect3D();
        if (!d3d)
            GTEST_SKIP() << "no display with OpenGL 2.1";
        ASSERT_EQ(fakes::CreateReadBackDevice(d3d, kSize, kSize, &dev), D3D_OK);
        rozu::Engine().d3d = d3d;
        rozu::Engine().device = dev;
        rozu::SetTextureFileLoader(&loader);
        ResetObjectListForTests();
        ResetWorldStateForTests();
        ResetMapNumbersForTests();
        ResetLensFlareClocksForTests();
        // From the origin along +x: the light point (player + (1000, -250, 0)) with the player
        // at (0, 250, 0) lies straight ahead, at the screen centre.
        const D3DXVECTOR3 eye(0, 0, 0), at(1, 0, 0), up(0, 1, 0);
        D3DXMatrixLookAtLH(&g_view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&g_proj, 1.5707963f, 1.0f, 1.0f, 5000.0f);
        SetWorldFrameSource(&Frame);
        SetSkyCapsSource(&Caps);
        SetLensFlareSources({&Midday, nullptr});
        player.MoveTo(0, 250, 0);
        SetLocalPlayer(&player);
        TimeOfDay().fromPhase = TimePhase::kDay;
    }
    void TearDown() override {
        if (!dev) {
            if (d3d)
                d3d->Release();
            return;
        }
        dev->SetTexture(0, nullptr);
        dev->SetStreamSource(0, nullptr, 0, 0);
        rozu::Engine().device = nullptr;
        EXPECT_EQ(dev->Release(), 0u);
        d3d->Release();
        rozu::SetTextureFileLoader(nullptr);
        SetWorldFrameSource(nullptr);
        SetSkyCapsSource(nullptr);
        SetLensFlareSources({});
        SetLocalPlayer(nullptr);
        ResetLensFlareClocksForTests();
        ResetWorldLightForTests();
        ResetWorldStateForTests();
        ResetMapNumbersForTests();
        ResetObjectListForTests();
    }
    void Begin() {
        dev->BeginScene();
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000 | kBackground,
                   1.0f, 0);
        dev->SetRenderState(D3DRS_ZENABLE, 0);
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    }
    fakes::BackBuffer End() {
        dev->EndScene();
        return fakes::ReadBackBuffer(dev, kSize, kSize);
    }
    // The frame with nothing drawn.
    fakes::BackBuffer Empty() {
        Begin();
        return End();
    }
};

// Every channel of a at least `by` above b's: light was added.
bool Brighter(uint32_t a, uint32_t b, int by) {
    for (int s = 0; s < 24; s += 8)
        if (int((a >> s) & 0xFF) < int((b >> s) & 0xFF) + by)
            return false;
    return true;
}

}  // namespace

TEST_F(LensFlareGl, SunDiscAddsLightAtTheSunPoint) {
    std::unique_ptr<rozu::cTexture> white = fakes::SolidBitmapTexture(8, 8, 0xFF808080);
    ASSERT_NE(white, nullptr);
    CLensFlare sun;
    ASSERT_EQ(sun.Init(dev), 0);
    CLensFlareSpot disc;
    disc.texture = white->GetD3DTexture();
    disc.size = 0.3f, disc.position = 1.0f;
    sun.AddSpot(disc);
    const fakes::BackBuffer empty = Empty();
    Begin();
    sun.UpdateSun(g_proj, kSize, kSize);
    const fakes::BackBuffer bb = End();
    ASSERT_TRUE(bb.ok);
    EXPECT_EQ(sun.ScreenX(), 128);
    EXPECT_EQ(sun.ScreenY(), 128);
    // Grey light added inside the disc (half size 0.3 x 256 x 0.5 = 38 pixels; the glow's
    // texture factor may halve it), nothing outside it.
    for (auto [x, y] : {std::pair{128, 128}, std::pair{100, 150}})
        EXPECT_TRUE(Brighter(bb.At(x, y), empty.At(x, y), 0x30)) << std::hex << bb.At(x, y);
    for (auto [x, y] : {std::pair{10, 10}, std::pair{128, 200}, std::pair{60, 128}})
        EXPECT_EQ(bb.At(x, y), empty.At(x, y)) << std::hex << bb.At(x, y);
}

TEST_F(LensFlareGl, MoonFlareDrawsNoChain) {
    std::unique_ptr<rozu::cTexture> white = fakes::SolidBitmapTexture(8, 8, 0xFFFFFFFF);
    ASSERT_NE(white, nullptr);
    int32_t terrainOnly = 0, skyShown = 0, cameraMode = 0;
    for (int m = 1; m < 30000; ++m)
        if (FindMapPropertyRow(m, &terrainOnly, &skyShown, &cameraMode) && terrainOnly == 1 &&
            skyShown != 0) {
            LookUpMapProperties(m);
            break;
        }
    ASSERT_EQ(CurrentMapProperties().terrainHeightOnly, 1);

    // The sun's chain shows on this map at this hour: a ring spot at the screen centre.
    CLensFlare sun, moon;
    ASSERT_EQ(sun.Init(dev), 0);
    ASSERT_EQ(moon.Init(dev), 0);
    CLensFlareSpot disc;
    disc.texture = white->GetD3DTexture();
    disc.size = 0.05f, disc.position = 1.0f;
    moon.AddSpot(disc);
    sun.AddSpot(disc);
    CLensFlareSpot ring = disc;
    ring.position = 0.0f, ring.size = 0.2f;
    sun.AddSpot(ring);
    // The light off to the left of the screen: the chain's centre spot stands apart from it.
    player.MoveTo(0, 250, 400);
    const uint32_t centre = Empty().At(128, 128);
    for (CLensFlare* f : {&moon, &sun}) {
        Begin();
        if (f == &sun)
            f->UpdateSun(g_proj, kSize, kSize);
        else
            f->UpdateMoon(g_proj, kSize, kSize);
        const fakes::BackBuffer discOnly = End();
        ASSERT_TRUE(discOnly.ok);
        EXPECT_EQ(discOnly.At(128, 128), centre);
        Begin();
        f->OnMessage(2, 0, 0);
        const fakes::BackBuffer chain = End();
        ASSERT_TRUE(chain.ok);
        if (f == &sun)
            EXPECT_TRUE(Brighter(chain.At(128, 128), centre, 0x60)) << std::hex
                                                                    << chain.At(128, 128);
        else
            EXPECT_EQ(chain.At(128, 128), centre) << std::hex << chain.At(128, 128);
    }
}
