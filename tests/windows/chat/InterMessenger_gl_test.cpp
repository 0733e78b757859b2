// The messenger window drawn by the GL backend at 1024 x 768 and read back: page 0's picture at
// the window's place, and its status line (the own entry: the status icon, the own name and the
// status text in white). Pictures are one colour each; text goes through the main font with the
// headless glyphs (a solid block per character). Hidden, the window leaves the screen's grey.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/TRfont.h"
#include "core/EngineContext.h"
#include "fakes/GlReadBack.h"
#include "fakes/RecordingObject.h"
#include "framework/MsgTable.h"
#include "platform/font/Font.h"
#include "platform/gfx/Device.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"
#include "ui/WindowManager.h"
#include "windows/chat/InterMessenger.h"

namespace {

using namespace platform::gfx;

constexpr UINT kW = 1024, kH = 768;
constexpr uint32_t kGrey = 0xFF808080u, kPage = 0xFF204060u, kOnline = 0xFF00C000u;

TEST(InterMessengerGl, PageZeroAndItsStatusLine) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    IDirect3D9* d3d = CreateGlDirect3D();
    ASSERT_NE(d3d, nullptr);
    {
        fakes::SolidImageShell shell;
        shell.screenW = kW;
        shell.screenH = kH;
        const std::string data = "..\\datas\\interface\\data\\";
        shell.images[data + "Msn_Win_Main.bmp"] = {256, 420, kPage};
        shell.images[data + "Messenger_imo_online.bmp"] = {16, 16, kOnline};
        IDirect3DDevice9* dev = nullptr;
        ASSERT_EQ(fakes::CreateReadBackDevice(d3d, kW, kH, &dev), D3D_OK);
        rozu::Engine().device = dev;
        std::unique_ptr<platform::font::Font> glyphs = platform::font::CreateHeadlessFont({});
        auto font = std::make_unique<TRfont>();
        ASSERT_TRUE(font->Create(glyphs.get(), dev));
        SetMainTextFont(font.get());
        SetUiRenderer(nullptr);
        {
            fakes::ResetFrameworkState();
            ResetTextTables();
            ResetMessengerState();
            std::strcpy(MainTextTable().GetText(1040), "MMMM");
            MessengerWorldLinks saved = MessengerWorld();
            MessengerWorld() = MessengerWorldLinks{};
            MessengerWorld().ownLevel = [] { return 30; };
            MessengerWorld().ownName = [] { return "MMMM"; };
            fakes::FakeCursor cursor(shell);
            WindowManager wm;
            InterMessenger messenger(100, 120, false, nullptr);
            ASSERT_FALSE(messenger.ShowPage(0, true, -1, -1));

            auto draw = [&] {
                dev->Clear(0, nullptr, D3DCLEAR_TARGET, kGrey, 1.0f, 0);
                dev->BeginScene();
                wm.OnMessage(UiMessageKind::kDraw, 1, 0);
                dev->EndScene();
                return fakes::ReadBackBuffer(dev, kW, kH);
            };
            const fakes::BackBuffer shot = draw();
            ASSERT_TRUE(shot.ok);
            auto near = [&](int x, int y, uint32_t want = kPage) {
                return fakes::NearRgb(shot.At(x, y), want & 0xFFFFFF, 10);
            };
            EXPECT_TRUE(near(100 + 128, 120 + 300)) << "page 0's picture";
            EXPECT_TRUE(near(100 + 250, 120 + 410)) << "page 0's picture near its corner";
            EXPECT_FALSE(near(100 + 300, 120 + 300)) << "the picture ends at its width";
            // The status line: the own entry's row of the own list at (26, 114) in the window.
            int icon = 0, white = 0;
            for (int y = 120 + 114; y < 120 + 114 + 28; ++y)
                for (int x = 100 + 26; x < 100 + 236; ++x) {
                    icon += near(x, y, kOnline);
                    white += near(x, y, 0xFFFFFFFFu);
                }
            EXPECT_GT(icon, 100) << "the online icon";
            EXPECT_GT(white, 50) << "the name and the status text";

            ASSERT_TRUE(messenger.ShowPage(0, false, -1, -1));
            const fakes::BackBuffer hidden = draw();
            ASSERT_TRUE(hidden.ok);
            EXPECT_TRUE(fakes::NearRgb(hidden.At(100 + 128, 120 + 300), kGrey & 0xFFFFFF, 10))
                << "hidden, the window is gone";
            MessengerWorld() = saved;
        }
        SetMainTextFont(nullptr);
        font.reset();
        ReleaseUiDeviceObjects();
        rozu::Engine().device = nullptr;
        shell.textures.clear();
        dev->Release();
        fakes::ResetFrameworkState();
        ResetTextTables();
    }
    d3d->Release();
}

}  // namespace
