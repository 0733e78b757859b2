// The HUD and the mini map drawn by the GL backend and read back, at 1024 x 768 and 800 x 600:
// the bar's picture rows, a highlighted main button, the status box, the experience and HP fill
// edges at set percents; the expanded panel at the right edge, the map picture in the view, the
// arrow on the own point turned for facing (1, 0, 0), a point inside drawn and one outside not,
// a party member's 7 x 7 square with its black centre. Pictures have the demo install's sizes,
// each in one colour.
#include <gtest/gtest.h>

#include <bit>
#include <cctype>
#include <map>
#include <vector>
#include <memory>
#include <string>

#include "Demo.h"
#include "DemoHud.h"
#include "HudFixture.h"
#include "core/D3DXTextureFileLoader.h"
#include "core/EngineContext.h"
#include "core/Texture.h"
#include "fakes/GlReadBack.h"
#include "fakes/WindowGl.h"
#include "framework/GameDataTables.h"
#include "platform/gfx/Device.h"
#include "ui/ButtonClass.h"
#include "ui/GageBar.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"
#include "ui/WindowManager.h"
#include "windows/hud/InterMAIN.h"
#include "windows/hud/InterMiniMap.h"
#include "world/map/MapNumbers.h"

namespace {

using namespace platform::gfx;

constexpr uint32_t kBar = 0xFF2040A0u, kExp = 0xFFE0E020u, kStatus = 0xFF30A030u;
constexpr uint32_t kHp = 0xFFE02020u, kButton = 0xFFC060F0u, kPanel = 0xFF605030u;
constexpr uint32_t kPicture = 0xFF20A0A0u, kArrowTop = 0xFFF0F0F0u, kArrowBottom = 0xFF4080F0u;
constexpr uint32_t kPoint = 0xFFF08000u, kOther = 0xFF303030u;

struct GlShell : fakes::SolidImageShell {
    GlShell() {
        const std::map<std::string, uint32_t> colours = {
            {"main_gage_exp_", kExp},         {"main_interface_", kBar},
            {"main_status_box.bmp", kStatus}, {"main_gage_hp.bmp", kHp},
            {"main_btn_status.bmp", kButton}, {"minimap_box2.bmp", kPanel},
            {"map\\101.d2s", kPicture},       {"minimap_arrow.bmp", kArrowBottom},
            {"npc_point.bmp", kPoint},
        };
        for (const datatool::DemoImage& d : hudtest::AllDemoPictures()) {
            const std::string key = hudtest::PictureKey(d.path.c_str());
            uint32_t c = kOther;
            for (const auto& [part, colour] : colours) {
                std::string lower = part;
                for (char& ch : lower)
                    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                if (key.find(lower) != std::string::npos)
                    c = colour;
            }
            images[key] = {static_cast<uint32_t>(d.width), static_cast<uint32_t>(d.height), c};
        }
    }
    // Each picture is made as a 24-bit bitmap file in memory and loaded the way the client loads
    // one, so that the texture knows its picture's size.
    rozu::cTexture* LoadInterfaceTexture(const char* path, bool) override {
        auto it = images.find(hudtest::PictureKey(path));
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
    bool ImageFileSize(const char* path, int* w, int* h) override {
        return SolidImageShell::ImageFileSize(hudtest::PictureKey(path).c_str(), w, h);
    }
    void UnloadTexture(rozu::cTexture*) override {}
};

// The arrow's top half in another colour, so that its turn shows.
void PaintTopHalf(rozu::cTexture* texture, uint32_t w, uint32_t h, uint32_t argb) {
    IDirect3DTexture9* t = texture ? texture->Texture2D() : nullptr;
    ASSERT_NE(t, nullptr);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(t->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (uint32_t y = 0; y < h / 2; ++y)
        for (uint32_t x = 0; x < w; ++x)
            static_cast<uint32_t*>(static_cast<void*>(static_cast<uint8_t*>(lr.pBits) +
                                                      y * lr.Pitch))[x] = argb;
    t->UnlockRect(0);
}

bool Near(uint32_t a, uint32_t b) {
    return fakes::NearRgb(a, b, 10);
}

class HudGl : public ::testing::TestWithParam<std::pair<int, int>> {};

TEST_P(HudGl, BarStatusBoxGaugesAndTheMiniMapLandOnTheirPixels) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    const auto [W, H] = GetParam();
    fakes::ResetFrameworkState();
    ResetGameData();
    ResetMapNumbersForTests();
    MiniMapMapNumber = -1;
    SavedZoom = 1.0f;
    hudtest::InstallFolder folder;
    folder.Write("datas/ZURData/map.xl",
                 datatool::MapPointDocument({{10001, 101, 300, 360}, {10001, 101, 630, 10}}));
    GameData().SizeTables();
    {
        Table104Record& r = GameData().table104[0];
        r.SetU32(0, 101);
        r.SetU32(76, std::bit_cast<uint32_t>(-640.0f));
        r.SetU32(80, std::bit_cast<uint32_t>(640.0f));
    }
    MiniMapWorld().terrainMapSize = [](int* w, int* d) {
        *w = *d = 640;
        return true;
    };
    MiniMapWorld().partyMemberIds = [](int32_t ids[8]) {
        ids[0] = 7;
        return 1;
    };

    GlShell shell;
    fakes::WindowGl gl;
    ASSERT_NO_FATAL_FAILURE(gl.Open(shell, W, H));
    IDirect3DDevice9* const dev = gl.dev;
    {
        WindowManager manager;
        InterMAIN hud(300, 200, 0, nullptr);
        InterMiniMap map(0, 0, 1, nullptr);
        map.SetMap(101);
        PaintTopHalf(map.m_pArrow, uint32_t(map.m_nArrowW), uint32_t(map.m_nArrowH), kArrowTop);
        hudtest::OwnCharacter me;
        me.Place(320, 320);
        me.Face(1, 0, 0);
        hudtest::OtherPlayer member(7, 360, 320);
        hud.m_pExpGage->SetPercent(50.0f);
        hud.m_pHpGage->SetPercent(30.0f);
        hud.m_pMainButton[6]->highlighted = true;

        auto frame = [&] {
            dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            dev->BeginScene();
            hud.m_pMainBar->Draw();
            hud.m_pStatusBox->Draw();
            map.m_pExpanded->Draw();
            dev->EndScene();
        };
        frame();  // the first draw places the view's origin on the own point
        frame();
        const fakes::BackBuffer shot = fakes::ReadBackBuffer(dev, W, H);
        ASSERT_TRUE(shot.ok);
        auto at = [&](int x, int y) { return shot.At(x, y); };
        auto expect = [&](int x, int y, uint32_t c, const char* what) {
            EXPECT_TRUE(Near(at(x, y), c)) << what << " at " << x << "," << y << ": " << std::hex
                                           << at(x, y);
        };

        // The bar: its rows from H - its height to the bottom, nothing above it.
        const int barY = H - hud.m_pMainBar->height;
        EXPECT_EQ(hud.m_pMainBar->height, W == 1024 ? 53 : 60);
        EXPECT_EQ(hud.m_pMainBar->y, barY);
        expect(W / 3, barY + 1 + 25, kBar, "bar");
        expect(W / 3, H - 2, kBar, "bar bottom");
        EXPECT_TRUE(Near(at(W / 3, barY - 2), 0)) << "above the bar";
        // The highlighted status button (7) at MainButtonPos[6] on the bar.
        expect(MainButtonPos[6].x + 12, barY + 18 + 1 + 13, kButton, "button 7");
        // The experience gauge at (0, 4), 6 rows, filled to half the width.
        const int expY = barY + 4 + 1 + 3;
        expect(W / 2 - 3, expY, kExp, "experience fill");
        expect(W / 2 + 3, expY, kBar, "past the experience fill");
        // The status box at (300, 200) with the HP gauge at (13, 5) filled to 30 % of 130.
        expect(300 + 170, 200 + 1 + 44, kStatus, "status box");
        expect(300 + 13 + 36, 200 + 5 + 1 + 5, kHp, "HP fill");
        expect(300 + 13 + 42, 200 + 5 + 1 + 5, kStatus, "past the HP fill");

        // The expanded panel at (W - 165 - 1, 1); its strip above the view.
        const int px = W - 165 - 1;
        EXPECT_EQ(map.m_pExpanded->x, px);
        expect(px + 60, 1 + 1 + 18, kPanel, "panel");
        // Drawn at its picture's 165 x 170, not at its texture's stretch to 256 square: nothing
        // of it below its last row.
        EXPECT_TRUE(Near(at(px + 60, 1 + 1 + 172), 0)) << "below the panel";
        // The picture fills the view (161 x 148 at the panel's x + 2, y 23).
        expect(map.viewX + 3, map.viewY + 3, kPicture, "picture");
        expect(map.viewX + map.viewWidth - 4, map.viewY + map.viewHeight - 4, kPicture,
               "picture");
        // The arrow on the own point: turned clockwise a quarter, its top half now on the right.
        int sx = 0, sy = 0;
        ASSERT_TRUE(map.WorldToPicture(320, -320, &sx, &sy));
        sx += map.originX;
        sy += map.originY;
        expect(sx + 4, sy, kArrowTop, "arrow's turned top");
        expect(sx - 4, sy, kArrowBottom, "arrow's turned bottom");
        // The point at (300, 360) is inside; the one at (630, 10) is outside the view.
        int ix = 0, iy = 0;
        ASSERT_TRUE(map.WorldToPicture(300, -360, &ix, &iy));
        expect(ix + map.originX, iy + map.originY, kPoint, "point inside");
        int ox = 0, oy = 0;
        ASSERT_TRUE(map.WorldToPicture(630, -10, &ox, &oy));
        EXPECT_FALSE(ox + map.originX > map.viewX && ox + map.originX < map.viewX + map.viewWidth &&
                     oy + map.originY > map.viewY && oy + map.originY < map.viewY + map.viewHeight);
        // The party member: a 7 x 7 square with a 3 x 3 black centre.
        int mx = 0, my = 0;
        ASSERT_TRUE(map.WorldToPicture(360, -320, &mx, &my));
        mx += map.originX;
        my += map.originY;
        expect(mx - 3, my - 3, 0xFFFF954Au, "square corner");
        expect(mx + 3, my + 3, 0xFFFF954Au, "square corner");
        expect(mx, my, 0xFF000000u, "square centre");
        expect(mx + 4, my, kPicture, "beside the square");
    }
    MiniMapWorld() = MiniMapWorldLinks{};
    gl.Close(shell);
}

INSTANTIATE_TEST_SUITE_P(Screens, HudGl,
                         ::testing::Values(std::make_pair(1024, 768), std::make_pair(800, 600)));

}  // namespace
