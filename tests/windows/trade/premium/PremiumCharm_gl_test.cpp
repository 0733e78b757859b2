// The premium charm window drawn by the GL backend and read back at 1280 x 1024: the place list
// with two named rows, the warp button hidden with its grey picture drawn in its place. Each
// picture is one colour.
#include <gtest/gtest.h>

#include <cstring>

#include "fakes/GlReadBack.h"
#include "fakes/RecordingObject.h"
#include "fakes/WindowGl.h"
#include "ui/ButtonClass.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"
#include "ui/WindowManager.h"
#include "windows/hud/HudActions.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/trade/premium/CharmInstall.h"
#include "windows/trade/premium/CharmPlaces.h"
#include "windows/trade/premium/InterPremiumCharm.h"

namespace {

using namespace platform::gfx;

constexpr int W = 1280, H = 1024;
constexpr uint32_t kFrame = 0xFF283848u, kRow = 0xFF604020u, kWarp = 0xFF20E020u,
                   kGrey = 0xFFFFFFFFu, kDeath = 0xFFE02020u;

struct CharmShell : fakes::SolidBitmapShell {
    CharmShell() {
        const std::string d = "..\\datas\\interface\\data\\";
        images[kPremiumCharmMainImage] = {256, 448, kFrame};
        images[d + "charm_save_btn30.bmp"] = {212, 22, kRow};
        images[d + "charm_worp_btn30.bmp"] = {96, 24, kWarp};
        images[d + "charm_dead_btn30.bmp"] = {96, 24, kDeath};
        images[kPremiumCharmWarpGreyImage] = {96, 24, kGrey};
        images[kPremiumCharmDeathGreyImage] = {96, 24, kGrey};
    }
};

TEST(PremiumCharmGl, TwoNamedRowsAndTheGreyWarpButton) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    fakes::ResetFrameworkState();
    CharmShell shell;
    fakes::WindowGl gl;
    ASSERT_NO_FATAL_FAILURE(gl.Open(shell, W, H));
    ASSERT_NO_FATAL_FAILURE(gl.OpenFont());
    IDirect3DDevice9* const dev = gl.dev;
    ClearInterfaceWindowRegistry();
    InstallCharmWindows();
    ClearCharmFlags();
    CharmSaveFlag = 1;
    CharmDeadFlag = 1;  // the death place is known, the warp point is not
    {
        WindowManager windows;
        IFManager manager;
        std::strcpy(manager.m_szSavedPlaceNames[0], "Spawn");
        std::strcpy(manager.m_szSavedPlaceNames[1], "Pond");
        auto* w = manager.WindowAs<InterPremiumCharm>(InterfaceWindowSlot::kInterPremiumCharm);
        ASSERT_NE(w, nullptr);
        w->Toggle(true);
        ASSERT_TRUE(w->MainShown());
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
        w->mainFrame->Draw();  // the list's state: the warp button goes, its grey picture shows
        w->mainFrame->Draw();
        dev->EndScene();
        fakes::BackBuffer shot = fakes::ReadBackBuffer(dev, W, H);
        ASSERT_TRUE(shot.ok);
        const int fx = w->mainFrame->x, fy = w->mainFrame->y;
        EXPECT_EQ(fx, (W - 256) / 2 - 270);
        EXPECT_EQ(fy, (H - 448) / 2);
        auto near = [](uint32_t a, uint32_t b, int t = 12) { return fakes::NearRgb(a, b, t); };
        EXPECT_TRUE(near(shot.At(fx + 240, fy + 300), kFrame)) << std::hex << shot.At(fx + 240, fy + 300);
        // The warp button's place holds the grey picture at grey level 213; the known death
        // place keeps its button (a one-image button shows its picture under the pointer only),
        // so the frame shows there.
        const uint32_t grey = shot.At(fx + 16 + 48, fy + 65 + 12);
        EXPECT_TRUE(near(grey, 0xFFD5D5D5u)) << std::hex << grey;
        EXPECT_TRUE(near(shot.At(fx + 16 + 48, fy + 95 + 12), kFrame))
            << std::hex << shot.At(fx + 16 + 48, fy + 95 + 12);
        // The two named rows carry their text on the frame: "[Spawn]..." and "[Pond]...".
        auto textPixels = [&](int row) {
            int n = 0;
            for (int y = fy + 159 + 24 * row + 4; y < fy + 159 + 24 * row + 18; ++y)
                for (int x = fx + 23; x < fx + 235; ++x)
                    n += !near(shot.At(x, y), kFrame, 40);
            return n;
        };
        EXPECT_GT(textPixels(0), 20);
        EXPECT_GT(textPixels(1), 20);
        EXPECT_EQ(w->warpButton->visible, 0u);
        // A known warp point takes the grey picture away.
        CharmWarpFlag = 1;
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
        w->mainFrame->Draw();
        dev->EndScene();
        fakes::BackBuffer known = fakes::ReadBackBuffer(dev, W, H);
        ASSERT_TRUE(known.ok);
        EXPECT_TRUE(near(known.At(fx + 16 + 48, fy + 65 + 12), kFrame))
            << std::hex << known.At(fx + 16 + 48, fy + 65 + 12);
    }
    ClearCharmFlags();
    ClearInterfaceWindowRegistry();
    gl.Close(shell);
}

}  // namespace
