// The hair dye window's swatches drawn by the GL backend and read back at 1024 x 768: the
// preview box in the picked colour, each saved favourite in its 20-pixel cell of the row in its
// 1-5-5-5 colour as drawn, an empty favourite leaving the frame's picture, and the selection
// picture over the chosen cell. The frame and the selection are solid pictures.
#include <gtest/gtest.h>

#include <sstream>

#include "fakes/GlReadBack.h"
#include "fakes/RecordingObject.h"
#include "fakes/WindowGl.h"
#include "platform/gfx/Device.h"
#include "ui/InterWindow.h"
#include "ui/WindowManager.h"
#include "windows/manager/SharedOperations.h"
#include "windows/items/CInterDye.h"

namespace {

using namespace platform::gfx;

constexpr int W = 1024, H = 768;
constexpr uint32_t kFrame = 0xFF304050u, kSelection = 0xFFF0F0F0u;

TEST(DyeGl, TheSwatchesLandInTheirCellsInTheirColours) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    fakes::ResetFrameworkState();
    WindowBusyFlag = 0;
    fakes::SolidBitmapShell shell;
    shell.images[kDyeFrameImage] = {230, 300, kFrame};
    // The selection: a bar over the top two rows of its cell.
    shell.images["..\\datas\\interface\\DATA\\box.bmp"] = {20, 2, kSelection};
    fakes::WindowGl gl;
    ASSERT_NO_FATAL_FAILURE(gl.Open(shell, W, H));
    IDirect3DDevice9* const dev = gl.dev;
    {
        WindowManager manager;
        CInterDye dye(nullptr);
        const int fx = dye.frame->x, fy = dye.frame->y;
        EXPECT_EQ(fx, W / 2 + 100);
        const uint16_t saved[kFavouriteCount] = {0x801F, 0xFC00, 0, 0x83E0, 0xC210};
        dye.SetFavouriteColours(saved);
        dye.previewColour = HairColourToArgb(0xFE00);
        dye.selectedFavourite = 1;
        dye.frame->visible = 1;
        manager.ShowWindow(dye.frame, true);

        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
        dye.frame->Draw();
        dye.DrawSwatches();
        dev->EndScene();
        const fakes::BackBuffer shot = fakes::ReadBackBuffer(dev, W, H);
        ASSERT_TRUE(shot.ok);
        auto near = [](uint32_t a, uint32_t b) { return fakes::NearRgb(a, b, 12); };
        auto show = [&](int x, int y) {
            std::ostringstream s;
            s << x << "," << y << " " << std::hex << shot.At(x, y);
            return s.str();
        };
        // The preview box (113..149, 90..128 of the frame), the frame beside it.
        EXPECT_TRUE(near(shot.At(fx + 131, fy + 109), 0xFFF88000u)) << show(fx + 131, fy + 109);
        EXPECT_TRUE(near(shot.At(fx + 100, fy + 109), kFrame)) << show(fx + 100, fy + 109);
        // The favourites' row: cell i at (113 + 20 i, 177), 20 x 19.
        const struct {
            int cell;
            uint32_t colour;
        } cells[] = {{0, 0xFF0000F8u}, {1, 0xFFF80000u}, {2, kFrame}, {3, 0xFF00F800u},
                     {4, 0xFF808080u}};
        for (const auto& c : cells) {
            const int x = fx + 113 + 20 * c.cell + 10, y = fy + 188;
            EXPECT_TRUE(near(shot.At(x, y), c.colour)) << "cell " << c.cell << " " << show(x, y);
        }
        EXPECT_TRUE(near(shot.At(fx + 113 + 100 + 5, fy + 188), kFrame)) << "no sixth cell";
        // The selection over the chosen cell's top, not over the others.
        EXPECT_TRUE(near(shot.At(fx + 133 + 10, fy + 176), kSelection)) << show(fx + 143, fy + 176);
        EXPECT_FALSE(near(shot.At(fx + 113 + 10, fy + 176), kSelection))
            << show(fx + 123, fy + 176);
    }
    gl.Close(shell);
    WindowBusyFlag = 0;
}

}  // namespace
