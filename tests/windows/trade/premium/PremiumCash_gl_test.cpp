// The premium rebirth choice frame drawn by the GL backend and read back at 1280 x 1024: centred
// on the screen, its picture by whether the second rebirth is offered. Each picture is one
// colour.
#include <gtest/gtest.h>

#include "fakes/GlReadBack.h"
#include "fakes/RecordingObject.h"
#include "fakes/WindowGl.h"
#include "ui/InterWindow.h"
#include "ui/WindowManager.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/trade/premium/InterPremiumCashItem.h"
#include "windows/trade/premium/PremiumInstall.h"

namespace {

using namespace platform::gfx;

constexpr int W = 1280, H = 1024;
constexpr uint32_t kWin1 = 0xFF284068u, kWin2 = 0xFF603028u, kButton = 0xFF20A060u;

struct CashShell : fakes::SolidBitmapShell {
    CashShell() {
        const std::string d = "..\\datas\\interface\\DATA\\";
        images[kRebirthChoiceImage1] = {300, 250, kWin1};
        images[kRebirthChoiceImage2] = {300, 250, kWin2};
        images[d + "Premium_Rebirth_Btn1.bmp"] = {130, 40, kButton};
        images[d + "Premium_Rebirth_Btn3.bmp"] = {130, 40, kButton};
    }
};

TEST(PremiumCashGl, TheRebirthChoiceShowsItsPictureByTheSecondRebirth) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    fakes::ResetFrameworkState();
    CashShell shell;
    fakes::WindowGl gl;
    ASSERT_NO_FATAL_FAILURE(gl.Open(shell, W, H));
    ASSERT_NO_FATAL_FAILURE(gl.OpenFont());
    IDirect3DDevice9* const dev = gl.dev;
    ClearInterfaceWindowRegistry();
    InstallPremiumWindows();
    {
        WindowManager windows;
        IFManager manager;
        auto* w = manager.WindowAs<InterPremiumCashItem>(InterfaceWindowSlot::kInterPremiumCashItem);
        ASSERT_NE(w, nullptr);
        auto near = [](uint32_t a, uint32_t b) { return fakes::NearRgb(a, b, 12); };
        for (int second : {1, 0}) {
            SCOPED_TRACE(second);
            w->ShowRebirthWindow(true, second);
            ASSERT_TRUE(w->ChoiceShown());
            dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            dev->BeginScene();
            w->choiceFrame->Draw();
            dev->EndScene();
            fakes::BackBuffer shot = fakes::ReadBackBuffer(dev, W, H);
            ASSERT_TRUE(shot.ok);
            const int fx = w->choiceFrame->x, fy = w->choiceFrame->y;
            EXPECT_EQ(fx, (W - 300) / 2);
            EXPECT_EQ(fy, (H - 250) / 2);
            // The frame's right part (beside the buttons, under the close button's row).
            const uint32_t back = shot.At(fx + 200, fy + 120);
            EXPECT_TRUE(near(back, second ? kWin1 : kWin2)) << std::hex << back;
            // The buttons are one-image buttons: without the pointer over them the frame's own
            // picture shows through.
            EXPECT_TRUE(near(shot.At(fx + 111, fy + 75), second ? kWin1 : kWin2))
                << std::hex << shot.At(fx + 111, fy + 75);
        }
        ClearInterfaceWindowRegistry();
    }
}

}  // namespace
