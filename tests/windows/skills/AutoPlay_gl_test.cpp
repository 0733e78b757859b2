// The auto-play bar and the option frame's page 0 drawn by the GL backend and read back at
// 1024 x 768: the bar's picture with its play button, the page under it at (bar x, bar y + 21)
// with the attack and heal buttons of the mode pair placed and shown, page 4's check boxes not. Each picture is one colour.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/D3DXTextureFileLoader.h"
#include "core/EngineContext.h"
#include "core/Texture.h"
#include "fakes/GlReadBack.h"
#include "fakes/InterfaceWindowFakes.h"
#include "fakes/RecordingObject.h"
#include "framework/GameDataTables.h"
#include "platform/base/Clock.h"
#include "platform/gfx/Device.h"
#include "ui/ButtonClass.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"
#include "ui/WindowManager.h"
#include "windows/skills/InterAutoPlay.h"

namespace {

using namespace platform::gfx;

constexpr int W = 1024, H = 768;
constexpr uint32_t kBar = 0xFF3050A0u, kPage = 0xFF206020u, kPlay = 0xFFE02020u,
                   kAttack = 0xFFE0E020u, kHeal = 0xFF20E0E0u, kCheck = 0xFF808080u;

struct AutoPlayShell : fakes::SolidBitmapShell {
    AutoPlayShell() {
        const std::string data = "..\\datas\\interface\\data\\";
        images[data + "auto_bar.bmp"] = {200, 21, kBar};
        for (int p = 1; p <= 5; ++p)
            images[data + "auto_winEx_0" + std::to_string(p) + ".bmp"] = {180, 200, kPage};
        images[data + "auto_btn_play.bmp"] = {12, 12, kPlay};
        images[data + "auto_btn_attack.bmp"] = {40, 20, kAttack};
        images[data + "auto_btn_heal.bmp"] = {40, 20, kHeal};
        images[data + "auto_btn_check.bmp"] = {12, 12, kCheck};
    }
};

TEST(AutoPlayGl, TheBarAndPageZeroWithTheModePair) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    fakes::ResetFrameworkState();
    platform::base::ManualClock clock{1000};
    platform::base::ScopedClock scoped{clock};
    ResetGameData();
    GameData().SizeTables();
    IDirect3D9* d3d = CreateGlDirect3D();
    ASSERT_NE(d3d, nullptr);
    AutoPlayShell shell;
    shell.screenW = W;
    shell.screenH = H;
    SetUiRenderer(nullptr);
    rozu::D3DXTextureFileLoader files;
    rozu::SetTextureFileLoader(&files);
    IDirect3DDevice9* dev = nullptr;
    ASSERT_EQ(fakes::CreateReadBackDevice(d3d, W, H, &dev), D3D_OK);
    rozu::Engine().device = dev;
    {
        fakes::ScopedWorkDir dir;
        WindowManager manager;
        InterAutoPlay window(nullptr);
        window.ShowPanels(0, 1);
        window.ShowPanels(1, 1);
        ASSERT_TRUE(window.BarShown());
        ASSERT_TRUE(window.OptionsShown());
        const int bx = window.bar->x, by = window.bar->y;
        EXPECT_EQ(bx, 10);
        EXPECT_EQ(by, 75);
        EXPECT_EQ(window.options->x, bx);
        EXPECT_EQ(window.options->y, by + 21);
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
        dev->BeginScene();
        window.bar->Draw();
        window.options->Draw();
        dev->EndScene();
        fakes::BackBuffer shot = fakes::ReadBackBuffer(dev, W, H);
        ASSERT_TRUE(shot.ok);
        auto near = [&](int x, int y, uint32_t want) {
            return fakes::NearRgb(shot.At(x, y), want, 12);
        };
        EXPECT_TRUE(near(bx + 50, by + 10, kBar)) << std::hex << shot.At(bx + 50, by + 10);
        const int ox = window.options->x, oy = window.options->y;
        EXPECT_TRUE(near(ox + 150, oy + 150, kPage)) << std::hex << shot.At(ox + 150, oy + 150);
        // The play button and the mode pair sit on their frames, sized by their pictures, and
        // page 0's controls are the visible ones.
        const ButtonClass* play = window.ButtonOf(AutoPlayId::kPlay);
        ASSERT_NE(play, nullptr);
        EXPECT_EQ(play->ScreenX(), bx + 101);
        EXPECT_EQ(play->width, 12);
        for (int id : {AutoPlayId::kAttack, AutoPlayId::kHeal}) {
            const ButtonClass* b = window.ButtonOf(id);
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(b->ScreenY(), oy + 40);
            EXPECT_EQ(b->width, 40);
            EXPECT_EQ(b->visible, 1u);
        }
        const ButtonClass* pageFour = window.ButtonOf(57);
        ASSERT_NE(pageFour, nullptr);
        EXPECT_EQ(pageFour->visible, 0u);
    }
    ResetGameData();
    ReleaseUiDeviceObjects();
    rozu::SetTextureFileLoader(nullptr);
    rozu::Engine().device = nullptr;
    shell.textures.clear();
    dev->Release();
    d3d->Release();
}

}  // namespace
