// The premium choice window drawn by the GL backend and read back at 1280 x 1024 with the first
// group's list open: the first box with its three rows below it (over the second box) and
// the frame around them. Each picture is one colour.
#include <gtest/gtest.h>

#include "fakes/GlReadBack.h"
#include "fakes/RecordingObject.h"
#include "fakes/WindowGl.h"
#include "ui/InterWindow.h"
#include "ui/WindowManager.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/trade/premium/InterPremiumSelect.h"
#include "windows/trade/premium/InterPremiumWin.h"
#include "windows/trade/premium/PremiumInstall.h"

namespace {

using namespace platform::gfx;

constexpr int W = 1280, H = 1024;
constexpr uint32_t kFrame = 0xFF283848u, kBox = 0xFF806020u, kRow = 0xFF20A060u;

struct SelectShell : fakes::SolidBitmapShell {
    SelectShell() {
        const std::string d = "..\\datas\\interface\\data\\";
        images[kPremiumUseFrameImage] = {256, 300, kFrame};
        images[d + "charm_save_window_btn.bmp"] = {225, 24, kBox};
        images[d + "charm_save_btn_2.bmp"] = {225, 24, kRow};
    }
};

TEST(PremiumSelectGl, TheFirstGroupsListOpensBelowItsBox) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    fakes::ResetFrameworkState();
    SelectShell shell;
    fakes::WindowGl gl;
    ASSERT_NO_FATAL_FAILURE(gl.Open(shell, W, H));
    ASSERT_NO_FATAL_FAILURE(gl.OpenFont());
    IDirect3DDevice9* const dev = gl.dev;
    ClearInterfaceWindowRegistry();
    InstallPremiumWindows();
    {
        WindowManager windows;
        IFManager manager;
        auto* w = manager.WindowAs<InterPremiumSelect>(InterfaceWindowSlot::kInterPremiumSelect);
        ASSERT_NE(w, nullptr);
        w->Show(true, 2);
        w->OnMessage(UiMessageKind::kClick, PremiumSelectButton::kGroup0, 0);
        ASSERT_TRUE(w->listOpen);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
        w->frame->Draw();
        dev->EndScene();
        fakes::BackBuffer shot = fakes::ReadBackBuffer(dev, W, H);
        ASSERT_TRUE(shot.ok);
        const int fx = w->frame->x, fy = w->frame->y;
        EXPECT_EQ(fx, (W - 256) / 2);
        EXPECT_EQ(fy, 95);
        auto near = [](uint32_t a, uint32_t b) { return fakes::NearRgb(a, b, 12); };
        // Away from the texts: the right end of each box and row.
        EXPECT_TRUE(near(shot.At(fx + 230, fy + 200), kFrame)) << std::hex << shot.At(fx + 230, fy + 200);
        EXPECT_TRUE(near(shot.At(fx + 230, fy + 65 + 2), kBox)) << std::hex << shot.At(fx + 230, fy + 67);
        for (int r = 0; r < 3; ++r) {
            const int y = fy + 65 + (r + 1) * 24 + 12;
            EXPECT_TRUE(near(shot.At(fx + 230, y), kRow)) << "row " << r << " " << std::hex
                                                          << shot.At(fx + 230, y);
        }
        ClearInterfaceWindowRegistry();
    }
}

}  // namespace
