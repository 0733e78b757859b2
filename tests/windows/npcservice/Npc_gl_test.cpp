// The NPC dialogue box drawn by the GL backend and read back at 1024 x 768: the box centred in
// its picture's colour, the greeting's glyphs in its text box and a label's glyphs on each menu
// entry that holds a kind, none on the empty ones.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/TRfont.h"
#include "core/D3DXTextureFileLoader.h"
#include "core/EngineContext.h"
#include "core/Texture.h"
#include "fakes/GlReadBack.h"
#include "fakes/RecordingObject.h"
#include "fakes/WindowGl.h"
#include "framework/GameDataTables.h"
#include "framework/MsgTable.h"
#include "platform/font/Font.h"
#include "platform/gfx/Device.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"
#include "ui/WindowManager.h"
#include "windows/manager/IFManager.h"
#include "windows/npcservice/InterNpc.h"

namespace {

using namespace platform::gfx;

constexpr int W = 1024, H = 768;
constexpr uint32_t kBox = 0xFF305030u, kButton = 0xFF303050u;

// The pictures are solid and dark, so the near-white pixels counted later can only come from text.
struct NpcShell : fakes::SolidBitmapShell {
    NpcShell() {
        images[kNpcBoxImage] = {256, 450, kBox};
        images[kNpcBoxButtonImage] = {180, 22, kButton};
        images[kNpcCloseImage] = {19, 18, 0xFF808080u};
    }
};

TEST(NpcGl, TheBoxShowsTheGreetingAndTheLabelsOfItsEntries) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    fakes::ResetFrameworkState();
    NpcShell shell;
    fakes::WindowGl gl;
    ASSERT_NO_FATAL_FAILURE(gl.Open(shell, W, H));
    ASSERT_NO_FATAL_FAILURE(gl.OpenFont());
    IDirect3DDevice9* const dev = gl.dev;
    ResetGameData();
    Table7860Record& r = GameData().table7860.at(0);
    r.SetU32(0, 1);
    r.SetText(4, 64, "Shopkeeper");
    r.SetText(76, 1024, "WWWWWWWW");
    // The first two menu entries hold kinds 1 and 3, whose labels are the texts 26 and 28 filled
    // below. The third entry is left unset and must draw no label.
    r.SetU32(1100, 1);
    r.SetU32(1104, 3);
    std::strcpy(MainTextTable().GetText(26), "WWWW");
    std::strcpy(MainTextTable().GetText(28), "WWWW");
    {
        // The inner block destroys the box and the manager before the game data is reset and the
        // device closed, so no window outlives what it draws with.
        WindowManager manager;
        fakes::RecordingObject owner("manager");
        InterNpc box(&owner);
        box.ShowNpcBox(1, 1);
        ASSERT_TRUE(box.Shown());
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
        box.Frame()->Draw();
        dev->EndScene();
        const fakes::BackBuffer shot = fakes::ReadBackBuffer(dev, W, H);
        ASSERT_TRUE(shot.ok);
        auto near = [](uint32_t a, uint32_t b, int t = 12) { return fakes::NearRgb(a, b, t); };
        // The box's corner is at x (1024 - 256) / 2 = 384 and y (768 - 450) / 2 = 159; the points
        // read below are offsets from it.
        const int bx = (W - 256) / 2, by = (H - 450) / 2;
        EXPECT_TRUE(near(shot.At(bx + 5, by + 30), kBox)) << std::hex << shot.At(bx + 5, by + 30);
        EXPECT_TRUE(near(shot.At(bx - 3, by + 30), 0)) << "left of the box";
        // Counts the pixels of a rectangle within 60 of white. The wide tolerance also takes in
        // softened glyph edges, while the box and button colours stay far outside it.
        const auto glyphs = [&](int x0, int y0, int w, int h) {
            int n = 0;
            for (int y = y0; y < y0 + h; ++y)
                for (int x = x0; x < x0 + w; ++x)
                    n += near(shot.At(x, y), 0xFFFFFF, 60);
            return n;
        };
        EXPECT_GT(glyphs(bx + 21, by + 53, 206, 20), 20) << "the greeting";
        // The entries lie 25 rows apart, at 340, 365 and 390. The two filled ones need only more
        // than 10 bright pixels, so the check doesn't hang on exact glyph shapes, but the empty
        // one must have none.
        EXPECT_GT(glyphs(bx + 34, by + 340, 180, 22), 10) << "the shop's label";
        EXPECT_GT(glyphs(bx + 34, by + 365, 180, 22), 10) << "the warehouse's label";
        EXPECT_EQ(glyphs(bx + 34, by + 390, 180, 22), 0) << "an empty entry";
    }
    ResetGameData();
    gl.Close(shell);
}

}  // namespace
