// The playlist rows (drive, folder and track colours, the selected row's fill), the scroll
// bar's thumb and the volume slider's thumb drawn by the GL backend with the headless font
// (each glyph a solid box in a 6-pixel cell), read back from the back buffer.
#include <gtest/gtest.h>

#include <memory>

#include "../../ui/UiTestEnv.h"
#include "app/TRfont.h"
#include "core/EngineContext.h"
#include "fakes/GlReadBack.h"
#include "platform/font/Font.h"
#include "platform/gfx/Device.h"
#include "windows/music/ListBox.h"
#include "windows/music/SlideCtrl.h"

namespace {

using namespace platform::gfx;

constexpr UINT kSize = 256;

bool Near(uint32_t a, uint32_t b, int tolerance = 10) {
    return fakes::NearRgb(a, b, tolerance);
}

TEST(PlaylistGl, RowsSelectionAndThumbsLandOnTheirPixels) {
    IDirect3D9* d3d = CreateGlDirect3D();
    if (!d3d)
        GTEST_SKIP() << "no display with OpenGL 2.1";
    {
        fakes::SolidImageShell shell;
        IDirect3DDevice9* dev = nullptr;
        ASSERT_EQ(fakes::CreateReadBackDevice(d3d, kSize, kSize, &dev), D3D_OK);
        rozu::Engine().device = dev;
        shell.screenW = shell.screenH = kSize;
        auto gdi = platform::font::CreateHeadlessFont({});
        auto font = std::make_unique<TRfont>();
        ASSERT_TRUE(font->Create(gdi.get(), dev));
        SetMainTextFont(font.get());
        {
            fakes::ResetFrameworkState();
            int32_t fx = 0, fy = 0;
            // Four rows from y 20 at x 10..200; the scroll bar beside them.
            ListBox list(0, 0, {210, 20, 222, 120}, {10, 20, 200, 68}, &fx, &fy, 1000, nullptr,
                         nullptr);
            auto add = [&](PlaylistKind kind, const char16_t* name) {
                PlaylistItem e;
                e.kind = kind;
                e.name = name;
                list.AddItem(e);
            };
            add(PlaylistKind::kDrive, u"C:\\");
            add(PlaylistKind::kFolder, u"music");
            add(PlaylistKind::kTrack, u"one");
            add(PlaylistKind::kTrack, u"two");
            list.Select(3);
            SlideCtrl volume(1, 20, 150, 120, 163, &fx, &fy, nullptr);
            volume.SetValue(50);

            dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            dev->BeginScene();
            list.OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
            volume.OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
            dev->EndScene();

            const fakes::BackBuffer shot = fakes::ReadBackBuffer(dev, kSize, kSize);
            ASSERT_TRUE(shot.ok);
            // The glyph colour found in each row's band, left of x 60.
            auto rowHas = [&](int row, uint32_t colour) {
                for (int y = 20 + row * 12; y < 32 + row * 12; ++y)
                    for (int x = 10; x < 60; ++x)
                        if (Near(shot.At(x, y), colour, 24))
                            return true;
                return false;
            };
            EXPECT_TRUE(rowHas(0, 0x9696FF)) << "drive";
            EXPECT_TRUE(rowHas(1, 0xFFFFFF)) << "folder";
            EXPECT_FALSE(rowHas(1, 0xFFFF00));
            EXPECT_TRUE(rowHas(2, 0xFFFF00)) << "track";
            EXPECT_FALSE(rowHas(2, 0xFFFFFF));
            // The selected fourth row: 0x88 grey at alpha 0x88 over black, beyond its text.
            EXPECT_TRUE(Near(shot.At(150, 62), 0x484848)) << std::hex << shot.At(150, 62);
            EXPECT_TRUE(Near(shot.At(150, 50), 0x000000)) << std::hex << shot.At(150, 50);
            // The scroll thumb at the top of its bar.
            EXPECT_TRUE(Near(shot.At(214, 24), 0xDDDDDD)) << std::hex << shot.At(214, 24);
            EXPECT_TRUE(Near(shot.At(214, 40), 0x000000)) << std::hex << shot.At(214, 40);
            // The volume slider at 50 of 100: its thumb is 4 pixels wide at x 20 + 50.
            EXPECT_TRUE(Near(shot.At(70, 152), 0xA3A3A3)) << std::hex << shot.At(70, 152);
            EXPECT_TRUE(Near(shot.At(74, 152), 0x000000)) << std::hex << shot.At(74, 152);
            EXPECT_TRUE(Near(shot.At(64, 152), 0x000000)) << std::hex << shot.At(64, 152);
            EXPECT_TRUE(Near(shot.At(40, 156), 0x484848)) << "groove " << std::hex
                                                         << shot.At(40, 156);
        }
        SetMainTextFont(nullptr);
        font.reset();
        ReleaseUiDeviceObjects();
        rozu::Engine().device = nullptr;
        shell.textures.clear();
        EXPECT_EQ(dev->Release(), 0u);
        fakes::ResetFrameworkState();
    }
    d3d->Release();
}

}  // namespace
