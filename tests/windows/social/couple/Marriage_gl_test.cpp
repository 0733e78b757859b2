// The wedding's overlays drawn by the GL backend through the couple windows' own drawing link and
// read back at 1280 x 1024 over a cleared "world": the ring picture stretched over the screen
// down to 80 pixels above the chat box, and a half fade whose pixels lie halfway between the
// world's colour and the fade picture's. Each picture is one colour.
#include <gtest/gtest.h>

#include <sstream>

#include "MarriageFixture.h"
#include "fakes/GlReadBack.h"
#include "fakes/WindowGl.h"
#include "windows/social/couple/CoupleInstall.h"

namespace {

using namespace platform::gfx;
using marriagetest::MarriageTest;

constexpr int W = 1280, H = 1024;
constexpr uint32_t kWorld = 0xFF2060A0u, kRing = 0xFFE0C040u, kBlock = 0xFF000000u;

class WeddingGl : public MarriageTest {};

TEST_F(WeddingGl, TheRingPictureCoversTheScreenAboveTheChatAndAHalfFadeMixesTheColours) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    // The drawing link the install fills; the fixture's recorders stay for everything else.
    const MarriageLinks fakeLinks = MarriageWorld();
    InstallCoupleWindows();
    const auto drawOverlay = MarriageWorld().drawOverlay;
    MarriageWorld() = fakeLinks;
    MarriageWorld().drawOverlay = drawOverlay;
    {
        fakes::SolidBitmapShell gl;
        // Small pictures: the link stretches them to the rectangle it is given.
        gl.images["..\\datas\\interface\\DATA\\MarriageRingChange.bmp"] = {64, 32, kRing};
        gl.images["..\\datas\\interface\\DATA\\MarriageBlock.bmp"] = {16, 16, kBlock};
        fakes::WindowGl window;
        ASSERT_NO_FATAL_FAILURE(window.Open(gl, W, H));
        IDirect3DDevice9* const dev = window.dev;
        const auto draw = [&] {
            dev->Clear(0, nullptr, D3DCLEAR_TARGET, kWorld, 1.0f, 0);
            dev->BeginScene();
            Wedding().OnMessage(2, 0, 0);
            dev->EndScene();
            return fakes::ReadBackBuffer(dev, W, H);
        };
        auto near = [](uint32_t a, uint32_t b, int t = 12) { return fakes::NearRgb(a, b, t); };

        // The fade to black during the agreement, caught half way (127 of 255).
        Open74();
        Answer(79);
        Frame(100);
        Wedding().StartFade(0);
        Frame(125);
        ASSERT_EQ(Wedding().alpha, 127);
        fakes::BackBuffer shot = draw();
        ASSERT_TRUE(shot.ok);
        const auto half = [](uint32_t world, uint32_t over, int a) {
            uint32_t out = 0;
            for (int s = 0; s < 24; s += 8) {
                const int w = int(world >> s & 0xFF), o = int(over >> s & 0xFF);
                out |= uint32_t((w * (255 - a) + o * a) / 255) << s;
            }
            return out;
        };
        const uint32_t mixed = half(kWorld, kBlock, 127);
        for (auto [x, y] : {std::pair{3, 3}, {640, 512}, {W - 3, H - 3}}) {
            std::ostringstream at;
            at << x << "," << y << " " << std::hex << shot.At(x, y) << " for " << mixed;
            EXPECT_TRUE(near(shot.At(x, y), mixed, 6)) << at.str();
            EXPECT_FALSE(near(shot.At(x, y), kWorld, 12)) << at.str();
        }

        // The ring change: the fade over, the ring picture from the top left to 80 pixels above
        // the chat box (the fixture's at 900), the world below it.
        Frame(200);
        Frame(1);
        ASSERT_EQ(Wedding().state, 9);
        Frame(1000);
        Frame(1);
        ASSERT_EQ(Wedding().fadeState, 0);
        shot = draw();
        constexpr int kBottom = 900 - 80;
        for (auto [x, y] : {std::pair{1, 1}, {W / 2, kBottom / 2}, {W - 2, kBottom - 2}}) {
            std::ostringstream at;
            at << x << "," << y << " " << std::hex << shot.At(x, y);
            EXPECT_TRUE(near(shot.At(x, y), kRing)) << at.str();
        }
        for (auto [x, y] : {std::pair{1, kBottom + 2}, {W / 2, H - 50}}) {
            std::ostringstream at;
            at << x << "," << y << " " << std::hex << shot.At(x, y);
            EXPECT_TRUE(near(shot.At(x, y), kWorld)) << at.str();
        }

        manager.reset();
        window.Close(gl);
    }
    MarriageWorld() = MarriageLinks{};
}

}  // namespace
