// The login scene drawn by the GL backend and read back: the sky box behind everything, the
// small cloud layer over it, the object's texture where the object projects and the water,
// whose frame changes with the application time.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "DemoScene.h"
#include "DemoSky.h"
#include "app/AppTimer.h"
#include "app/CDirectX.h"
#include "app/Startup.h"
#include "core/D3DXTextureFileLoader.h"
#include "core/EngineContext.h"
#include "fakes/GlReadBack.h"
#include "fakes/LogCapture.h"
#include "framework/ObjectList.h"
#include "platform/base/Clock.h"
#include "platform/gfx/Device.h"
#include "windows/pregame/InterSky.h"
#include "windows/pregame/PregameScene.h"
#include "world/map/MapNumbers.h"

namespace {

using namespace platform::gfx;

constexpr UINT kW = 320, kH = 224;
constexpr uint32_t kClear = 0xFF000000;
constexpr uint32_t kSkyColour = 0xFF3060C0;
constexpr uint32_t kTowerColour = 0xFFD02020;

uint32_t Solid(int, int, const void* c) {
    return *static_cast<const uint32_t*>(c);
}
// Frame i of the water: a blue whose red and green step with i.
uint32_t FrameColour(int i) {
    return 0xFF000000u | uint32_t(i * 7) << 16 | uint32_t(40 + i * 6) << 8 | 0xE0u;
}

struct SceneGl : ::testing::Test {
    fakes::LogCapture log;
    platform::base::ManualClock clock{10000};
    std::unique_ptr<platform::base::ScopedClock> scoped;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    std::unique_ptr<CDirectX> app;
    rozu::D3DXTextureFileLoader files;
    std::filesystem::path root;
    std::string savedRoot;

    bool Picture(const std::string& rel, uint32_t argb, bool tga = false) {
        std::string error;
        return datatool::WriteTerrainPicture(root.string(), "datas/ZURData/" + rel, 8, 8, tga,
                                             &Solid, &argb, &error);
    }

    void SetUp() override {
        d3d = CreateGlDirect3D();
        if (!d3d)
            GTEST_SKIP() << "no display with OpenGL 2.1";
        ASSERT_EQ(fakes::CreateReadBackDevice(d3d, kW, kH, &dev), D3D_OK);
        scoped = std::make_unique<platform::base::ScopedClock>(clock);
        ResetObjectListForTests();
        ResetMapNumbersForTests();
        ResetApplicationTimerForTests();
        rozu::Engine().d3d = d3d;
        rozu::Engine().device = dev;
        app = std::make_unique<CDirectX>();
        app->vertexShader11 = true;
        rozu::SetTextureFileLoader(&files);
        savedRoot = InstallRoot();
        root = log.Dir() / "install";
        std::snprintf(InstallRoot(), kInstallRootSize, "%s/", root.string().c_str());
        std::string error;
        ASSERT_TRUE(datatool::WriteDemoScene(root.string(), &error)) << error;
        // The clouds and the sky shader text are the world sky's files.
        ASSERT_TRUE(datatool::WriteDemoSky(root.string(), &error)) << error;
        // One colour for every day face, and clouds that start clear.
        for (const char* face : {"left", "right", "top", "front", "back"})
            ASSERT_TRUE(Picture(std::string("sky/skyday_") + face + ".bmp", kSkyColour));
        ASSERT_TRUE(Picture("sky/cloud_small.tga", 0x00FFFFFF, true));
        ASSERT_TRUE(Picture("login/red.bmp", kTowerColour));
        datatool::SceneFileDesc s;
        s.textures = {{0, "red.bmp", {}}};
        s.objects = {datatool::BoxObject("tower", "red.bmp", {-20, 0, -20}, {20, 40, 20},
                                         {{150, 40, 0}})};
        datatool::WaterSectionDesc w;
        for (int i = 0; i < 32; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "f%02d.bmp", i);
            w.textures.push_back(name);
            ASSERT_TRUE(Picture(std::string("login/water/") + name, FrameColour(i)));
        }
        w.surfaces = {{"lake", 0, 0, datatool::WaterQuad(-400, -400, 60, 400, 10, 0xFFFFFFFF),
                       {}, {}}};
        s.water = w;
        const datatool::SectionBytes b = datatool::SceneFile(s);
        std::ofstream f(root / "datas/ZURData/login/login.TOM", std::ios::binary);
        f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    void TearDown() override {
        if (!dev) {
            if (d3d)
                d3d->Release();
            return;
        }
        pregamescene::ReleaseInterScene();
        app->videoPools.DestroyPooledResources();
        dev->SetTexture(0, nullptr);
        dev->SetVertexShader(nullptr);
        dev->SetStreamSource(0, nullptr, 0, 0);
        dev->SetIndices(nullptr);
        app.reset();
        rozu::Engine().device = nullptr;
        EXPECT_EQ(dev->Release(), 0u);
        d3d->Release();
        rozu::SetTextureFileLoader(nullptr);
        std::snprintf(InstallRoot(), kInstallRootSize, "%s", savedRoot.c_str());
        ResetObjectListForTests();
        scoped.reset();
    }

    // One frame as the client draws it: the sky in the first layer (with the camera of the
    // frame before), then the login window's scene.
    fakes::BackBuffer Frame() {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
        dev->BeginScene();
        if (CInterSky* sky = pregamescene::PregameScene().sky)
            sky->OnMessage(2, 0, 0);
        pregamescene::DrawLoginScene();
        dev->EndScene();
        return fakes::ReadBackBuffer(dev, kW, kH);
    }
    // Where a world point lands on the back buffer under the shared camera.
    std::pair<int, int> Project(const D3DXVECTOR3& p) const {
        D3DXMATRIX vp;
        D3DXMatrixMultiply(&vp, &app->viewMatrix, &app->projectionMatrix);
        D3DXVECTOR3 c;
        D3DXVec3TransformCoord(&c, &p, &vp);
        return {int((c.x + 1) * 0.5f * kW), int((1 - c.y) * 0.5f * kH)};
    }
};

TEST_F(SceneGl, SkyCloudsObjectAndAnimatedWater) {
    pregamescene::BuildLoginScene();
    ASSERT_NE(pregamescene::PregameScene().sky, nullptr);
    ASSERT_TRUE(pregamescene::PregameScene().fileRead);
    Frame();  // the camera for the sky of the next frame
    const fakes::BackBuffer first = Frame();
    const auto [tx, ty] = Project(D3DXVECTOR3(150, 60, 0));
    const auto [wx, wy] = Project(D3DXVECTOR3(20, 10, 0));
    ASSERT_TRUE(tx > 0 && tx < int(kW) && ty > 0 && ty < int(kH));
    ASSERT_TRUE(wx > 0 && wx < int(kW) && wy > 0 && wy < int(kH));
    const int sx = int(kW) / 2, sy = 4;
    EXPECT_TRUE(fakes::NearRgb(first.At(sx, sy), kSkyColour, 10)) << std::hex << first.At(sx, sy);
    EXPECT_TRUE(fakes::NearRgb(first.At(tx, ty), kTowerColour, 10)) << std::hex << first.At(tx, ty);
    const uint32_t waterA = first.At(wx, wy);
    EXPECT_FALSE(fakes::NearRgb(waterA, kClear, 10));
    EXPECT_FALSE(fakes::NearRgb(waterA, kSkyColour, 10));

    // Half a second later the water shows frame 16 (before: frame 0).
    clock.Advance(500);
    const fakes::BackBuffer later = Frame();
    EXPECT_FALSE(fakes::NearRgb(later.At(wx, wy), waterA, 6)) << std::hex << waterA;
    EXPECT_TRUE(fakes::NearRgb(later.At(tx, ty), kTowerColour, 10));

    // White, opaque small clouds: over the sky at the top of the view they lighten it.
    ASSERT_TRUE(Picture("sky/cloud_small.tga", 0xFFFFFFFF, true));
    pregamescene::BuildLoginScene();
    Frame();
    const fakes::BackBuffer cloudy = Frame();
    const uint32_t c = cloudy.At(sx, sy), s = first.At(sx, sy);
    auto sum = [](uint32_t v) { return int(v & 0xFF) + int((v >> 8) & 0xFF) + int((v >> 16) & 0xFF); };
    EXPECT_GT(sum(c), sum(s) + 30) << std::hex << c << " over " << s;
    EXPECT_GE(int((c >> 16) & 0xFF), int((s >> 16) & 0xFF));
}

}  // namespace
