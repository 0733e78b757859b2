// The exit dialog drawn by the GL backend and read back at 1024 x 768 and 800 x 600: its frame
// centred at y 95, the warning frame 10 pixels below it (directly below at 800 wide), and the
// final page's picture once five seconds have passed. Each picture is one colour.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "core/D3DXTextureFileLoader.h"
#include "core/EngineContext.h"
#include "core/Texture.h"
#include "fakes/GlReadBack.h"
#include "fakes/RecordingObject.h"
#include "fakes/WindowGl.h"
#include "platform/base/Clock.h"
#include "platform/gfx/Device.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"
#include "ui/WindowManager.h"
#include "windows/hud/InterExit.h"
#include "windows/manager/SharedOperations.h"

namespace {

using namespace platform::gfx;

constexpr uint32_t kBox = 0xFF8040C0u, kFinal = 0xFF40C080u, kWarning = 0xFFC0C020u;
constexpr uint32_t kButton = 0xFF202020u;  // the buttons draw only when pointed at

struct ExitShell : fakes::SolidBitmapShell {
    ExitShell() {
        images[kExitBoxImage] = {300, 200, kBox};
        images[kExitFinalImage] = {300, 200, kFinal};
        images[kExitWarningImage] = {400, 40, kWarning};
        for (const char* b : {kExitOkImage, kExitCancelImage, kExitCloseImage})
            images[b] = {40, 20, kButton};
    }
};

class ExitGl : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(ExitGl, TheDialogAndItsWarningLandOnTheirPixelsAndTheFinalPageFollows) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    const auto [W, H] = GetParam();
    fakes::ResetFrameworkState();
    WindowBusyFlag = 0;
    LastAnnouncedSecond = 6;
    platform::base::ManualClock clock{1000};
    platform::base::ScopedClock scoped{clock};
    ExitShell shell;
    fakes::WindowGl gl;
    ASSERT_NO_FATAL_FAILURE(gl.Open(shell, W, H));
    IDirect3DDevice9* const dev = gl.dev;
    {
        WindowManager manager;
        fakes::RecordingObject owner("manager");
        InterExit dialog(&owner);
        dialog.Toggle();
        // The size as plain values: a lambda may not capture structured bindings (clang).
        const UINT width = W, height = H;
        auto shot = [&, width, height] {
            dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            dev->BeginScene();
            dialog.frame->Draw();
            dialog.warningFrame->Draw();
            dev->EndScene();
            return fakes::ReadBackBuffer(dev, width, height);
        };
        auto near = [](uint32_t a, uint32_t b) { return fakes::NearRgb(a, b, 10); };
        const int x = (W - 300) / 2, y = 95;
        const int wy = y + 200 + (W == 800 ? 0 : 10);
        const int wx = (W - 400) / 2;
        fakes::BackBuffer b = shot();
        ASSERT_TRUE(b.ok);
        EXPECT_TRUE(near(b.At(x + 5, y + 5), kBox)) << std::hex << b.At(x + 5, y + 5);
        EXPECT_TRUE(near(b.At(x + 295, y + 195), kBox)) << std::hex << b.At(x + 295, y + 195);
        EXPECT_TRUE(near(b.At(x - 3, y + 5), 0)) << "left of the dialog";
        EXPECT_TRUE(near(b.At(x + 5, y - 3), 0)) << "above the dialog";
        EXPECT_TRUE(near(b.At(wx + 5, wy + 2), kWarning)) << std::hex << b.At(wx + 5, wy + 2);
        EXPECT_TRUE(near(b.At(wx + 395, wy + 37), kWarning));
        if (W != 800) {
            EXPECT_TRUE(near(b.At(wx + 5, y + 200 + 5), 0)) << "the gap above the warning";
        }

        // Five seconds after OK the final page's picture is drawn.
        dialog.OnMessage(1012, kExitOkId, 0);
        clock.Advance(5100);
        dialog.OnMessage(8, 0, 0);
        b = shot();
        EXPECT_TRUE(near(b.At(x + 5, y + 5), kFinal)) << std::hex << b.At(x + 5, y + 5);
        EXPECT_TRUE(near(b.At(x + 295, y + 195), kFinal));
    }
    gl.Close(shell);
    WindowBusyFlag = 0;
}

INSTANTIATE_TEST_SUITE_P(Sizes, ExitGl,
                         ::testing::Values(std::pair{1024, 768}, std::pair{800, 600}));

}  // namespace
