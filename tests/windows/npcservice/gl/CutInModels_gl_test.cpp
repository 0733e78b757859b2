// The kill cut-in's scene on the model manager, drawn on the GL backend from the demo install's
// captain models: in a sub-captain's quarter view at the lower right both fighters stand face
// to face, side 1's captain (pink) on the view's left half and side 2's (cyan) on its right, each
// in its texture's hue, and nothing of them outside the view.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "DemoModels.h"
#include "app/MotionTables.h"
#include "fakes/DemoModelGl.h"
#include "fakes/GlReadBack.h"
#include "framework/FrameClock.h"
#include "framework/GameGlobals.h"
#include "model/D3DModel.h"
#include "windows/npcservice/InterNPCWarEx.h"
#include "windows/npcservice/WarInstall.h"

namespace {

namespace gfx = platform::gfx;

constexpr uint32_t W = 400, H = 300;
constexpr uint32_t kClear = 0xFF000000;

uint32_t DemoColour(int32_t number) {
    for (const datatool::DemoNpcModel& m : datatool::DemoNpcModels())
        if (m.number == number)
            return m.colour & 0xFFFFFF;
    return 0;
}

// Pixels of the colour's hue (lit darker or brighter) in the rectangle.
int Hued(const fakes::BackBuffer& shot, uint32_t colour, int x0, int y0, int w, int h) {
    const int tr = (colour >> 16) & 0xFF, tg = (colour >> 8) & 0xFF, tb = colour & 0xFF;
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x) {
            const uint32_t c = shot.At(x, y);
            const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
            n += r >= 30 && std::abs(g * tr - r * tg) <= 3 * tr &&
                 std::abs(b * tr - r * tb) <= 3 * tr;
        }
    return n;
}

struct CutInModels : fakes::DemoModelGlTest {
    void SetUp() override {
        if (const char* why = fakes::GlDeviceUnavailable())
            GTEST_SKIP() << why;
        ASSERT_NO_FATAL_FAILURE(OpenDemoDevice(W, H));
        UseDemoInstall();
        FillMotionTables();
        ModelDeviceCaps caps;
        caps.vertexShaders = true;
        ASSERT_TRUE(InstallModelManager(caps));
        GetFrameClock().deltaSeconds = 0;
    }
    void TearDown() override {
        ReleaseWarCutInFighters();
        ResetGameGlobalsForTests();
        if (dev)
            CloseDemoDevice();
    }
};

TEST_F(CutInModels, BothCaptainsFaceEachOtherInTheQuarterView) {
    WarCutInScene& scene = WarCutInModels();
    // Both at z 5 as in a captain's scene, each seen by its own camera, drawn here into the
    // sub-captains' small view.
    scene.CreateFighter(0, 15450, 0, -5, 5);
    scene.CreateFighter(1, 15452, 0, -5, 5);
    scene.PlayMotion(0, 15450, 28);
    scene.PlayMotion(1, 15452, 21);
    const int view[4] = {static_cast<int>(W * 3 / 4), static_cast<int>(H * 3 / 4) - 60,
                         static_cast<int>(W / 4), static_cast<int>(H / 4)};
    dev->Clear(0, nullptr, gfx::D3DCLEAR_TARGET | gfx::D3DCLEAR_ZBUFFER, kClear, 1.0f, 0);
    dev->BeginScene();
    scene.Draw(view, 1.0f, 1000.0f, -1, 0, 2, 0.25f);
    dev->EndScene();
    const fakes::BackBuffer shot = fakes::ReadBackBuffer(dev, W, H);
    ASSERT_TRUE(shot.ok);
    const uint32_t pink = DemoColour(15450), cyan = DemoColour(15452);
    ASSERT_NE(pink, 0u);
    ASSERT_NE(cyan, 0u);
    const int vx = view[0], vy = view[1], vw = view[2], vh = view[3], half = vw / 2;
    EXPECT_GT(Hued(shot, pink, vx, vy, half, vh), 60) << "side 1's captain on the left";
    EXPECT_GT(Hued(shot, cyan, vx + half, vy, half, vh), 60) << "side 2's captain on the right";
    EXPECT_LT(Hued(shot, pink, vx + half, vy, half, vh), 10);
    EXPECT_LT(Hued(shot, cyan, vx, vy, half, vh), 10);
    // Outside the view: the clear colour everywhere.
    int outside = 0;
    for (int y = 0; y < static_cast<int>(H); ++y)
        for (int x = 0; x < static_cast<int>(W); ++x)
            if (x < vx || y < vy || y >= vy + vh)
                outside += (shot.At(x, y) & 0xFFFFFF) != (kClear & 0xFFFFFF);
    EXPECT_EQ(outside, 0);
}

}  // namespace
