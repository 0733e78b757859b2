// The HUD's server values drawn by the GL backend at 1024 x 768 and read back: the status box's
// fill edges at 75 %, 50 % and 25 % and the level's digits; the dan box with five red marks; a
// recovery line's box, border and text; the mark over button 8 while the inventory is open; a
// banner notice. Pictures have the demo install's sizes, each in one colour.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "Demo.h"
#include "DemoHud.h"
#include "HudFixture.h"
#include "app/TRfont.h"
#include "core/D3DXTextureFileLoader.h"
#include "core/EngineContext.h"
#include "core/Texture.h"
#include "fakes/GlReadBack.h"
#include "fakes/RecordingObject.h"
#include "fakes/WindowGl.h"
#include "platform/font/Font.h"
#include "platform/gfx/Device.h"
#include "ui/GageBar.h"
#include "ui/InterWindow.h"
#include "ui/NoticeChat.h"
#include "ui/UiDraw.h"
#include "ui/WindowManager.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/manager/IFManager.h"
#include "windows/hud/InterMAIN.h"
#include "windows/hud/InterMainGageBar.h"
#include "windows/hud/InterNotice.h"
#include "windows/hud/NoticeInstall.h"
#include "windows/manager/InterfaceWindows.h"

namespace {

using namespace platform::gfx;

constexpr int W = 1024, H = 768;
constexpr uint32_t kStatus = 0xFF30A030u, kHp = 0xFFE02020u, kMp = 0xFF2020E0u;
constexpr uint32_t kSt = 0xFFE0E020u, kDanBox = 0xFF3060C0u, kDanRed = 0xFFF04040u;
constexpr uint32_t kInventory = 0xFFF0A000u, kOther = 0xFF303030u, kRevive = 0xFFA050D0u;

struct GlShell : fakes::SolidImageShell {
    GlShell() {
        const std::map<std::string, uint32_t> colours = {
            {"main_status_box.bmp", kStatus},       {"main_gage_hp.bmp", kHp},
            {"main_gage_mp.bmp", kMp},              {"main_gage_st.bmp", kSt},
            {"main_status_dan_box.bmp", kDanBox},   {"main_gage_dan_hp.bmp", kHp},
            {"main_gage_dan_mp.bmp", kMp},          {"main_gage_dan_st.bmp", kSt},
            {"main_status_box_dan_red.bmp", kDanRed}, {"main_btn_inventory.bmp", kInventory},
            {"login_msg_box.bmp", kRevive},
        };
        for (const datatool::DemoImage& d : hudtest::AllDemoPictures()) {
            const std::string key = hudtest::PictureKey(d.path.c_str());
            uint32_t c = kOther;
            for (const auto& [name, colour] : colours)
                if (key.size() >= name.size() &&
                    key.compare(key.size() - name.size(), name.size(), name) == 0)
                    c = colour;
            images[key] = {static_cast<uint32_t>(d.width), static_cast<uint32_t>(d.height), c};
        }
    }
    rozu::cTexture* LoadInterfaceTexture(const char* path, bool) override {
        auto it = images.find(hudtest::PictureKey(path));
        if (it == images.end())
            return nullptr;
        auto& made = textures[it->first];
        if (!made)
            made = fakes::SolidBitmapTexture(it->second.w, it->second.h, it->second.argb);
        return made.get();
    }
    bool ImageFileSize(const char* path, int* w, int* h) override {
        return SolidImageShell::ImageFileSize(hudtest::PictureKey(path).c_str(), w, h);
    }
    void UnloadTexture(rozu::cTexture*) override {}
};

bool Near(uint32_t a, uint32_t b, int tolerance = 12) {
    return fakes::NearRgb(a, b, tolerance);
}

TEST(HudValuesGl, GaugesLevelDanMarksRecoveryLineButtonMarkAndBannerLandOnTheirPixels) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    fakes::ResetFrameworkState();
    ClearCharacterRecords();
    DanStatusBox = MusicianStatusBox = 0;
    AscLayout = 0;
    hudtest::InstallFolder folder;
    GlShell shell;
    fakes::WindowGl gl;
    ASSERT_NO_FATAL_FAILURE(gl.Open(shell, W, H));
    ASSERT_NO_FATAL_FAILURE(gl.OpenFont());
    IDirect3DDevice9* const dev = gl.dev;
    // The interface manager with the inventory reported open and a real notice container.
    ClearInterfaceWindowRegistry();
    InterfaceWindowOps inventory;
    inventory.build = [](IFManager& m, WindowPositions&) -> OBJECT* {
        auto* o = new fakes::RecordingObject("inventory");
        o->owner = &m;
        return o;
    };
    inventory.query = [](OBJECT*, InterfaceQuery q, intptr_t) {
        return q == InterfaceQuery::kShown ? intptr_t{1} : intptr_t{0};
    };
    RegisterInterfaceWindow(InterfaceWindowSlot::kInterInventory, std::move(inventory));
    RegisterInterfaceWindow(InterfaceWindowSlot::kInterNotice, NoticeWindowOps());
    {
        WindowManager windows;
        IFManager manager;
        InterMAIN hud(300, 200, 0, &manager);
        hudtest::OwnCharacter me;
        hudtest::SetInterfaceText(994, "Regen");
        CharacterInfo& own = OwnCharacterInfo();
        const uint32_t gauges[6] = {750, 300, 200, 1000, 600, 800};
        for (int i = 0; i < 6; ++i)
            own.gauges[i] = gauges[i];
        own.level = 12;
        hud.OnOwnGauges();
        hud.OnOwnLevel();

        auto shoot = [&](uint32_t clear, auto&& draw) {
            dev->Clear(0, nullptr, D3DCLEAR_TARGET, clear, 1.0f, 0);
            dev->BeginScene();
            draw();
            dev->EndScene();
            return fakes::ReadBackBuffer(dev, W, H);
        };
        // The last column of the gauge's rows that holds its colour (text pixels cover only
        // parts of a column).
        auto lastColumn = [](const fakes::BackBuffer& s, uint32_t colour, int x0, int x1, int y0,
                             int y1) {
            int last = -1;
            for (int x = x0; x < x1; ++x)
                for (int y = y0; y < y1; ++y)
                    if (Near(s.At(x, y), colour))
                        last = x;
            return last;
        };

        // The status box at (300, 200): the gauges from x 13, 130 wide.
        fakes::BackBuffer shot = shoot(0xFF000000, [&] { hud.m_pStatusBox->Draw(); });
        ASSERT_TRUE(shot.ok);
        const int gx = 300 + 13;
        EXPECT_NEAR(lastColumn(shot, kHp, gx, gx + 130, 206, 216), gx + 97, 2) << "life 75 %";
        EXPECT_NEAR(lastColumn(shot, kMp, gx, gx + 130, 220, 230), gx + 65, 2) << "energy 50 %";
        EXPECT_NEAR(lastColumn(shot, kSt, gx, gx + 130, 235, 243), gx + 32, 2) << "stamina 25 %";
        EXPECT_TRUE(Near(shot.At(gx + 110, 239), kStatus)) << "the box past the stamina fill";
        int digits = 0;  // the level's glyphs in its 21 x 12 box at (154, 7)
        for (int y = 207; y < 220; ++y)
            for (int x = 454; x < 475; ++x)
                digits += !Near(shot.At(x, y), kStatus, 40);
        EXPECT_GT(digits, 10) << "the level text";

        // The dan box: its picture, the dan gauges, five red marks at y 44 from x 18, 27 apart.
        DanStatusBox = 1;
        hud.m_pGageBox->OnMessage(UiMessageKind::kUpdate, 0, 0);
        DanMarkCount = 5;
        hud.m_pGageBox->UpdateDanMarks();
        shot = shoot(0xFF000000, [&] { hud.m_pStatusBox->Draw(); });
        EXPECT_TRUE(Near(shot.At(300 + 170, 200 + 1 + 55), kDanBox)) << "the dan box";
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(Near(shot.At(300 + 18 + 27 * i + 12, 200 + 44 + 1 + 7), kDanRed))
                << "mark " << i;
        EXPECT_TRUE(Near(shot.At(300 + 18 - 3, 200 + 44 + 1 + 7), kDanBox)) << "left of the marks";

        // The overlay over a grey ground: the mark over button 8 (the inventory is open) and
        // the first recovery line at (W / 2 - 150, 15 + 11), 140 wide, 18 high.
        RecoveryLevel1 = 1;
        hud.m_nRecoveryValue1 = 50;
        shot = shoot(0xFF808080, [&] { hud.DrawOverlay(); });
        const int barY = hud.m_pMainBar->y;
        EXPECT_TRUE(Near(shot.At(MainButtonPos[7].x + 12, barY + 18 + 1 + 13), kInventory))
            << "the mark over button 8";
        EXPECT_TRUE(Near(shot.At(MainButtonPos[6].x + 12, barY + 18 + 1 + 13), 0x808080))
            << "no mark over button 7";
        const int bx = W / 2 - 150, by = 26;
        // 0xB4 of black over grey, and 0x96 of white over that.
        EXPECT_TRUE(Near(shot.At(bx + 4, by + 9), 0x252525, 6)) << std::hex << shot.At(bx + 4, by + 9);
        EXPECT_TRUE(Near(shot.At(bx + 40, by + 1), 0xA6A6A6, 8)) << std::hex << shot.At(bx + 40, by + 1);
        EXPECT_TRUE(Near(shot.At(bx + 1, by + 9), 0xA6A6A6, 8)) << "left border";
        EXPECT_TRUE(Near(shot.At(bx + 40, by + 20), 0x808080)) << "under the box";
        int red = 0;
        for (int y = by + 4; y < by + 18; ++y)
            for (int x = bx; x < bx + 140; ++x)
                red += Near(shot.At(x, y), 0xFF6464, 40);
        EXPECT_GT(red, 10) << "the line's text";
        RecoveryLevel1 = 0;

        // The revive box centred at y 95 while shown; its button revives and closes it.
        hud.m_pReviveBox->visible = 1;
        shot = shoot(0xFF000000, [&] { hud.m_pReviveBox->Draw(); });
        const int rx = (W - 300) / 2;
        EXPECT_TRUE(Near(shot.At(rx + 5, 95 + 5), kRevive)) << std::hex << shot.At(rx + 5, 100);
        EXPECT_TRUE(Near(shot.At(rx + 295, 95 + 195), kRevive));
        EXPECT_TRUE(Near(shot.At(rx - 3, 95 + 5), 0)) << "left of the box";
        hud.OnMessage(UiMessageKind::kClick, 99, 0);
        EXPECT_FALSE(hud.m_pReviveBox->visible);

        // A banner notice: a coded notice of rank 1 the HUD hands on, drawn in its strip.
        auto* container = manager.WindowAs<InterNotice>(InterfaceWindowSlot::kInterNotice);
        ASSERT_NE(container, nullptr);
        uint8_t command[164] = {8, ' ', ' ', ' ', ' ', ' ', ' ', '1', ' ', ' ', ' ', ' ', ' ', ' ', '1'};
        const char* text = "WWWWWWWWWWWWWWWWWWWW";
        command[22] = 20;
        std::memcpy(command + 23, text, 20);
        ProcessNoticeCommand(command, sizeof command);
        ASSERT_EQ(container->banner->QueuedCount(), 1);
        NoticeBanner* banner = container->banner;
        // The banner slides in on the frame clock, then its text scrolls in from the right.
        shell.frameSeconds = 0.1f;
        for (int i = 0; i < 1000 && !banner->visible; ++i)
            banner->OnMessage(UiMessageKind::kUpdate, 0, 0);
        ASSERT_TRUE(banner->visible);
        for (int i = 0; i < 40; ++i)
            banner->OnMessage(UiMessageKind::kUpdate, 0, 0);
        shot = shoot(0xFF000000, [&] { banner->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0); });
        int lit = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                lit += shot.At(x, y) != 0;
        EXPECT_GT(lit, 50) << "the banner's strip and text";
    }
    ClearInterfaceWindowRegistry();
    gl.Close(shell);
    DanStatusBox = 0;
    DanMarkCount = 0;
}

}  // namespace
