// A titled frame window with two buttons and a tooltip, drawn by the GL backend from generated
// images and read back from the back buffer. No main font exists here, so no text is drawn;
// ClientFrame_gl_test checks the title's text through the client's own installs.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>

#include "UiTestEnv.h"
#include "core/EngineContext.h"
#include "core/Texture.h"
#include "fakes/GlReadBack.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"

namespace {

using namespace platform::gfx;

constexpr UINT kSize = 256;

using GlShell = fakes::SolidImageShell;

bool Near(uint32_t a, uint32_t b, int tolerance = 6) {
    return fakes::NearRgb(a, b, tolerance);
}

TEST(FrameGl, FrameButtonsAndToolTipLandOnTheirPixels) {
    IDirect3D9* d3d = CreateGlDirect3D();
    if (!d3d)
        GTEST_SKIP() << "no display with OpenGL 2.1";
    {
        GlShell shell;  // its headless device is replaced by the GL one below
        IDirect3DDevice9* dev = nullptr;
        ASSERT_EQ(fakes::CreateReadBackDevice(d3d, kSize, kSize, &dev), D3D_OK);
        rozu::Engine().device = dev;
        shell.screenW = shell.screenH = kSize;
        shell.images["frame.bmp"] = {200, 150, 0xFF2040A0u};
        shell.images["red.bmp"] = {40, 20, 0xFFFF0000u};
        shell.images["green.bmp"] = {40, 20, 0xFF00FF00u};
        shell.images["blue.bmp"] = {40, 20, 0xFF0000FFu};
        {
            fakes::ResetFrameworkState();
            fakes::FakeCursor cursor(shell);
            WindowManager wm;
            CToolTipRender tips(nullptr);
            SetToolTipRenderer(&tips);
            auto* frame = new InterWindow(20, 20, "frame.bmp", nullptr, false);
            frame->SetTitle("Frame", false);
            ButtonClass* ok = frame->AddButton(1, 10, 50, 50, 70, nullptr);
            ok->SetBaseImage("red.bmp");
            ButtonClass* hot = frame->AddButton(2, 70, 50, 110, 70, "blue.bmp");
            hot->SetBaseImage("green.bmp");
            hot->SetToolTipLine("Hi", 0);
            shell.mouseX = 100;  // over the second button
            shell.mouseY = 80;

            dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            dev->BeginScene();
            wm.OnMessage(UiMessageKind::kDraw, 1, 0);
            tips.OnMessage(UiMessageKind::kDraw, 1, 0);
            dev->EndScene();
            EXPECT_FALSE(tips.Pending());

            const fakes::BackBuffer shot = fakes::ReadBackBuffer(dev, kSize, kSize);
            ASSERT_TRUE(shot.ok);
            auto at = [&](int x, int y) { return shot.At(x, y); };

            EXPECT_TRUE(Near(at(5, 5), 0x000000)) << std::hex << at(5, 5);          // outside
            EXPECT_TRUE(Near(at(200, 160), 0x2040A0)) << std::hex << at(200, 160);  // background
            EXPECT_TRUE(Near(at(40, 80), 0xFF0000)) << std::hex << at(40, 80);      // idle: base
            EXPECT_TRUE(Near(at(100, 80), 0x0000FF)) << std::hex << at(100, 80);    // hovered: over
            // The tooltip box above the hovered button: 70 % black over the background, with a
            // light border on its top row.
            const int tipX = 90, tipY = 70 - 21;
            const uint32_t dimmed = at(tipX + 8, tipY - 2);
            EXPECT_TRUE(Near(dimmed, 0x09122D, 8)) << std::hex << dimmed;
            const uint32_t border = at(tipX + 8, tipY - 5);
            EXPECT_GT(border & 0xFF, 0x80u) << std::hex << border;
            EXPECT_TRUE(Near(at(tipX - 10, tipY + 30), 0x2040A0)) << "beside the box";
            delete frame;
            SetToolTipRenderer(nullptr);
        }
        ReleaseUiDeviceObjects();
        rozu::Engine().device = nullptr;
        shell.textures.clear();
        EXPECT_EQ(dev->Release(), 0u);
        fakes::ResetFrameworkState();
    }
    d3d->Release();
}

}  // namespace
