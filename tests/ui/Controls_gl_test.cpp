// The text and input controls drawn by the GL backend with the headless font (each glyph a
// solid 4 x 8 box in a 6-pixel cell) and generated images, read back from the back buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>

#include "UiTestEnv.h"
#include "app/ImeView.h"
#include "app/TRfont.h"
#include "core/EngineContext.h"
#include "core/Texture.h"
#include "fakes/GlReadBack.h"
#include "platform/font/Font.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"
#include "ui/CheckBoxes.h"
#include "ui/EditBox.h"
#include "ui/GageBar.h"
#include "ui/ImageControls.h"
#include "ui/InterStatic.h"
#include "ui/TextBox.h"

namespace {

using namespace platform::gfx;

// Side of the square back buffer, also set as the shell's screen size, so control coordinates and
// back buffer pixels are the same numbers.
constexpr UINT kSize = 256;

using GlShell = fakes::SolidImageShell;

bool Near(uint32_t a, uint32_t b, int tolerance = 6) {
    return fakes::NearRgb(a, b, tolerance);
}

// Bounding box of the pixels added, with inclusive edges. It starts inverted, so the first Add
// sets all four edges: (12, 14) alone gives minX = maxX = 12. maxX stays -1 until then, which is
// what Empty reads.
struct Box {
    int minX = 1 << 20, minY = 1 << 20, maxX = -1, maxY = -1;
    void Add(int x, int y) {
        minX = std::min(minX, x), minY = std::min(minY, y);
        maxX = std::max(maxX, x), maxY = std::max(maxY, y);
    }
    bool Empty() const { return maxX < 0; }
};

TEST(ControlsGl, TextsGaugeSliderCheckAndTintLandOnTheirPixels) {
    IDirect3D9* d3d = CreateGlDirect3D();
    if (!d3d)
        GTEST_SKIP() << "no display with OpenGL 2.1";
    {
        GlShell shell;
        IDirect3DDevice9* dev = nullptr;
        ASSERT_EQ(fakes::CreateReadBackDevice(d3d, kSize, kSize, &dev), D3D_OK);
        // The device is published here for the engine and cleared again before its release, so the
        // global never points at a released device.
        rozu::Engine().device = dev;
        shell.screenW = shell.screenH = kSize;
        // Solid pictures given as width, height and colour. The thumb's width of 10 enters the
        // slider arithmetic below.
        shell.images[kSliderThumbImage] = {10, 8, 0xFF00FF00u};
        shell.images["off.bmp"] = {16, 16, 0xFF0000FFu};
        shell.images["on.bmp"] = {16, 16, 0xFFFFFF00u};
        shell.images["white.bmp"] = {8, 8, 0xFFFFFFFFu};
        auto gdi = platform::font::CreateHeadlessFont({});
        auto font = std::make_unique<TRfont>();
        ASSERT_TRUE(font->Create(gdi.get(), dev));
        SetMainTextFont(font.get());
        {
            // Framework and IME state are reset before any control exists. The inner block ends
            // the controls, the IME and the cursor before the font and textures they draw with are
            // released.
            fakes::ResetFrameworkState();
            ResetImeForTests();
            fakes::FakeCursor cursor(shell);
            CImeView view;
            IME ime(&view, nullptr);

            InterSTATIC label(10, 10, 0, 100, 20, nullptr, false, 0);
            label.SetText("AB", false);
            label.SetShadowColorValue(0xFF0000FFu);
            EditBox edit(10, 60, 120, 20, nullptr, EditMode::kText);
            edit.SetText("abc");
            // Focus moves "abc" into the IME, which is why the IME is built above; the draw then
            // shows the IME's text and caret.
            edit.SetFocus();
            GageBar gauge(10, 100, 200, 10, false, nullptr, nullptr, false);
            gauge.SetColor(0xFFFF0000u);
            gauge.SetValue(50, 200);
            SliderCtrl slider(10, 130, 104, 16, SliderOrientation::kHorizontal, nullptr, nullptr);
            slider.Enable(true);
            slider.SetPos(50);
            CCheckBaks check;
            check.Create(150, 100, 166, 116, nullptr, 1, "off.bmp", "on.bmp", nullptr);
            check.SetCheck(true);
            InterImage tint(150, 150, 40, 40, nullptr, nullptr, nullptr, 0xFF00FF, 128);
            tint.SetImage("white.bmp", true);
            // The pointer is parked at (250, 250), outside every control's rectangle.
            shell.mouseX = shell.mouseY = 250;

            // Opaque black is the reference for all the checks that nothing was drawn at a pixel.
            dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            dev->BeginScene();
            // The controls are drawn directly, without a window manager, in list order. The
            // gauge's rectangle, 200 wide from x = 10, overlaps the check's at (150, 100), so the
            // check has to come after it.
            for (INTERBASE* c : std::initializer_list<INTERBASE*>{&label, &edit, &gauge, &slider,
                                                                  &check, &tint})
                c->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
            dev->EndScene();

            const fakes::BackBuffer shot = fakes::ReadBackBuffer(dev, kSize, kSize);
            ASSERT_TRUE(shot.ok);
            auto at = [&](int x, int y) { return shot.At(x, y); };
            // Scans a half-open rectangle and bounds the pixels near the colour. The label's scan
            // ends at row 40 and the edit box's starts at row 55, so their white glyphs cannot
            // mix.
            auto boxOf = [&](uint32_t colour, int x1, int y1, int x2, int y2) {
                Box b;
                for (int y = y1; y < y2; ++y)
                    for (int x = x1; x < x2; ++x)
                        if (Near(at(x, y), colour, 40))
                            b.Add(x, y);
                return b;
            };

            // The static: white glyphs with their blue shadow one pixel right and down.
            const Box text = boxOf(0xFFFFFF, 0, 0, 128, 40);
            const Box shadow = boxOf(0x0000FF, 0, 0, 128, 40);
            ASSERT_FALSE(text.Empty());
            ASSERT_FALSE(shadow.Empty());
            // Only the right and bottom edges are compared, the sides where the shadow sticks out
            // beyond the glyphs.
            EXPECT_EQ(shadow.maxX, text.maxX + 1);
            EXPECT_EQ(shadow.maxY, text.maxY + 1);
            EXPECT_GE(text.minX, 10);
            // Two glyphs in 6-pixel cells take 12 columns from x = 10.
            EXPECT_LE(text.maxX, 10 + 12);
            EXPECT_GE(text.minY, 11);

            // The focused edit box: the IME's three glyphs and the caret after them.
            const Box typed = boxOf(0xFFFFFF, 0, 55, 140, 85);
            ASSERT_FALSE(typed.Empty());
            EXPECT_GE(typed.minX, 10);
            // Three cells take 18 columns, so the caret starts at about x = 28; the upper bound
            // leaves it three more pixels.
            EXPECT_GE(typed.maxX, 10 + 18) << "the caret stands right of the third glyph";
            EXPECT_LE(typed.maxX, 10 + 18 + 3);
            EXPECT_TRUE(Near(at(10 + 18 + 1, typed.minY + 2), 0xFFFFFF, 40)) << "caret";

            // The gauge at 25 %: the fill ends at x + w / 4.
            EXPECT_TRUE(Near(at(10, 105), 0xFF0000)) << std::hex << at(10, 105);
            // 50 of 200 over a width of 200 fills 50 columns, 10 to 59. Column 60, right on the
            // edge, is not probed.
            EXPECT_TRUE(Near(at(59, 105), 0xFF0000)) << std::hex << at(59, 105);
            EXPECT_TRUE(Near(at(61, 105), 0x000000)) << std::hex << at(61, 105);

            // The slider at 50: the thumb's 10 columns from 50 + 10 - 5 + 2.
            EXPECT_TRUE(Near(at(57, 133), 0x00FF00)) << std::hex << at(57, 133);
            // The thumb covers columns 57 to 66. The empty probes at 55 and 68 leave one column of
            // slack on each side.
            EXPECT_TRUE(Near(at(66, 133), 0x00FF00)) << std::hex << at(66, 133);
            EXPECT_TRUE(Near(at(55, 133), 0x000000)) << std::hex << at(55, 133);
            EXPECT_TRUE(Near(at(68, 133), 0x000000)) << std::hex << at(68, 133);

            // The checked image toggle, and the half-transparent magenta tint over black.
            EXPECT_TRUE(Near(at(158, 108), 0xFFFF00)) << std::hex << at(158, 108);
            // Alpha 128 of 255 over black halves the magenta's 0xFF channels to about 0x80; the
            // wider tolerance leaves room for rounding. The picture is 40 wide from x = 150, so
            // 148 and 191 lie just outside.
            EXPECT_TRUE(Near(at(170, 170), 0x800080, 10)) << std::hex << at(170, 170);
            EXPECT_TRUE(Near(at(148, 170), 0x000000)) << std::hex << at(148, 170);
            EXPECT_TRUE(Near(at(191, 170), 0x000000)) << std::hex << at(191, 170);
        }
        // The global font pointer goes before the font itself, and everything made on the device
        // goes before the device.
        SetMainTextFont(nullptr);
        font.reset();
        ReleaseUiDeviceObjects();
        rozu::Engine().device = nullptr;
        shell.textures.clear();
        // A count above zero means that something still holds a reference to the device.
        EXPECT_EQ(dev->Release(), 0u);
        fakes::ResetFrameworkState();
        ResetImeForTests();
    }
    d3d->Release();
}

}  // namespace
