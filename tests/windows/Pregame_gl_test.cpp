// The login screen drawn by the GL backend with generated one-colour pictures and read back:
// the load gauges of five channel rows, the keypad's digit keys where the shuffle put them, and
// the age marks against the right edge.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/D3DXTextureFileLoader.h"
#include "core/EngineContext.h"
#include "core/Texture.h"
#include "fakes/GlReadBack.h"
#include "fakes/LoginFakes.h"
#include "net/CSessionMng.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"
#include "ui/ButtonClass.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"
#include "ui/WindowManager.h"
#include "windows/pregame/InterAge.h"
#include "windows/pregame/InterKeyboard.h"
#include "windows/pregame/InterLOGIN.h"
#include "windows/pregame/LoginInfo.h"

namespace {

using namespace platform::gfx;

constexpr UINT kW = 1024, kH = 768;

// The solid-colour shell, but each picture is made as a bitmap file in memory and loaded the
// way the client loads one.
struct GlShell : fakes::SolidImageShell {
    rozu::cTexture* LoadInterfaceTexture(const char* path, bool) override {
        auto it = images.find(path ? path : "");
        if (it == images.end())
            return nullptr;
        auto& made = textures[it->first];
        if (!made) {
            const auto& im = it->second;
            made = fakes::SolidBitmapTexture(im.w, im.h, im.argb);
            if (!made)
                return nullptr;
        }
        return made.get();
    }
    void UnloadTexture(rozu::cTexture*) override {}
};

bool Near(uint32_t a, uint32_t b, int tolerance = 8) {
    return fakes::NearRgb(a, b, tolerance);
}

std::string Data(const char* name) {
    return std::string("..\\datas\\interface\\DATA\\") + name;
}
std::string Keypad(const char* name) {
    return std::string("..\\datas\\interface\\KEYBOARDNUM\\") + name;
}
uint32_t DigitColour(int d) {
    return 0xFF000000u | uint32_t(40 + 20 * d) << 16 | uint32_t(200 - 15 * d) << 8 | 0x30;
}

TEST(PregameGl, GaugesDigitKeysAndAgeMarksLandOnTheirPixels) {
    IDirect3D9* d3d = CreateGlDirect3D();
    if (!d3d)
        GTEST_SKIP() << "no display with OpenGL 2.1";
    logintest::LoginWorld world;
    GlShell shell;           // over the world's shell
    SetUiRenderer(nullptr);  // the device draws, not the world's recorder
    rozu::D3DXTextureFileLoader files;  // pictures are read as the client reads them
    rozu::SetTextureFileLoader(&files);
    IDirect3DDevice9* dev = nullptr;
    ASSERT_EQ(fakes::CreateReadBackDevice(d3d, kW, kH, &dev), D3D_OK);
    rozu::Engine().device = dev;
    shell.screenW = kW;
    shell.screenH = kH;
    const uint32_t gaugeColour[3] = {0xFF00FF00u, 0xFFFFFF00u, 0xFFFF0000u};
    for (int g = 0; g < 3; ++g) {
        char name[40];
        std::snprintf(name, sizeof name, "server_status_gage%d.bmp", g + 1);
        shell.images[Data(name)] = {3, 8, gaugeColour[g]};
    }
    shell.images[Data("server_box.bmp")] = {500, 340, 0xFF202020u};
    shell.images[Data("server_btn_name_r.bmp")] = {240, 20, 0xFF404040u};
    shell.images[Keypad("Keyboard.d2s")] = {120, 190, 0xFF101010u};
    for (int d = 0; d < 10; ++d) {
        char name[40];
        std::snprintf(name, sizeof name, "NORMAL_%02d.d2s", d);
        shell.images[Keypad(name)] = {31, 30, DigitColour(d)};
    }
    const uint32_t markColour[3] = {0xFF0000FFu, 0xFF00FFFFu, 0xFFFF8000u};  // never the colour key
    // Power-of-two pictures: the backend pads others to the next power of two.
    shell.images[kAgeForceImage] = {64, 32, markColour[0]};
    shell.images[kAgeAllImage] = {64, 32, markColour[1]};
    shell.images[kAgeFifteenImage] = {64, 32, markColour[2]};
    shell.images[kAgeNoticeImage] = {100, 20, 0xFF808080u};
    std::strcpy(LoginInfo::loginHost(), "127.0.0.1");
    std::strcpy(LoginInfo::loginPort(), "4000");
    WindowManager manager;  // links every control to its frame, as in the client
    {
        InterLOGIN w;
        w.loginBox->Show(false);
        w.loginConnection = std::make_unique<CSessionMng>();
        w.loginConnection->CreateSocket();
        ASSERT_TRUE(w.loginConnection->Connect("127.0.0.1", 4000));
        // The development server's second server: loads 0, 60, 95, 150, 250.
        std::vector<uint8_t> b;
        logintest::PutU16(b, 1);
        logintest::PutU16(b, 2);
        logintest::PutText(b, "Second");
        for (int i = 0; i < 3; ++i)
            logintest::PutU16(b, 0);
        const int loads[5] = {0, 60, 95, 150, 250};
        logintest::PutU16(b, 5);
        for (int j = 0; j < 5; ++j) {
            logintest::PutU16(b, static_cast<uint32_t>(j + 1));
            logintest::PutText(b, "C");
            logintest::PutU16(b, static_cast<uint32_t>(loads[j]));
            logintest::PutU16(b, j % 2 ? 3 : 1);
        }
        world.wire().Feed(logintest::SessionReply(SessionOpcode::kServerListAck, b));
        world.wire().Raise(NetEvent::kWrite);
        w.OnMessage(UiMessageKind::kUpdate, 0, 0);
        world.Pump();
        ASSERT_TRUE(w.serverBox->visible);
        w.keypad->Show(true);

        // A frame's update links its controls to its position.
        w.serverBox->OnMessage(UiMessageKind::kUpdate, 0, 0);
        w.keypad->frame->OnMessage(UiMessageKind::kUpdate, 0, 0);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
        w.DrawServerList();
        w.keypad->frame->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
        w.ageMark->Draw();
        dev->EndScene();

        const fakes::BackBuffer shot = fakes::ReadBackBuffer(dev, kW, kH);
        ASSERT_TRUE(shot.ok);
        auto at = [&](int x, int y) { return shot.At(x, y); };

        // Gauges: segment k of row j at (row x + 195 + 4 k, row y + 6), one pixel down.
        const int expectTexture[5] = {0, 1, 2, -1, -1};  // load 0 has no segment
        const int expectSegments[5] = {0, 6, 10, 0, 0};
        for (int j = 0; j < 5; ++j) {
            SCOPED_TRACE(loads[j]);
            const int bx = w.channelButtons[j]->ScreenX(), by = w.channelButtons[j]->ScreenY();
            const int y = by + 6 + 1 + 4;
            int segments = 0;
            for (int k = 0; k < 12; ++k) {
                const uint32_t c = at(bx + 195 + 4 * k + 1, y);
                if (c == 0)
                    continue;
                ++segments;
                ASSERT_GE(expectTexture[j], 0);
                EXPECT_TRUE(Near(c, gaugeColour[expectTexture[j]] & 0xFFFFFF)) << std::hex << c;
            }
            EXPECT_EQ(segments, expectSegments[j]);
            EXPECT_EQ(at(bx + 195 + 4 * segments + 3, y), 0u) << "the gap after the last";
        }

        // Keypad: place k shows the colour of the digit the shuffle put there.
        const int fx = w.keypad->frame->x, fy = w.keypad->frame->y;
        for (int k = 0; k < 10; ++k) {
            int r[4];
            NumericKeyPlace(k, r);
            EXPECT_EQ(w.keypad->digitButtons[k]->ScreenX(), fx + r[0]);
            const uint32_t c = at(fx + (r[0] + r[2]) / 2, fy + (r[1] + r[3]) / 2 + 1);
            EXPECT_TRUE(Near(c, DigitColour(w.keypad->slotDigit[k]) & 0xFFFFFF))
                << "place " << k << " digit " << w.keypad->slotDigit[k] << " " << std::hex << c;
        }

        // Age marks: force, all, fifteen; the last ends 10 pixels from the right edge.
        const int my = w.ageMark->markY + 1 + 10;
        const int right = int(kW) - 10;
        EXPECT_EQ(w.ageMark->markW, 64);
        EXPECT_TRUE(Near(at(right - 1, my), markColour[2] & 0xFFFFFF)) << std::hex << at(right - 1, my);
        EXPECT_EQ(at(right, my), 0u) << std::hex << at(right, my);
        EXPECT_TRUE(Near(at(right - 64 - 1, my), markColour[1] & 0xFFFFFF));
        EXPECT_TRUE(Near(at(right - 128 - 1, my), markColour[0] & 0xFFFFFF));
        EXPECT_TRUE(Near(at(right - 192, my), markColour[0] & 0xFFFFFF));
        EXPECT_EQ(at(right - 192 - 1, my), 0u);
    }
    ReleaseUiDeviceObjects();
    rozu::SetTextureFileLoader(nullptr);
    rozu::Engine().device = nullptr;
    shell.textures.clear();
    dev->Release();
    d3d->Release();
}

}  // namespace
