// The quest window's map page drawn by the GL backend and read back: the map picture under the
// page, an open target's marker standing with its bottom centre on the point, hidden in the
// blink's off half-second and back in its on half. Each picture is one colour.
#include <gtest/gtest.h>

#include <sstream>

#include "core/D3DXTextureFileLoader.h"
#include "core/EngineContext.h"
#include "fakes/GlReadBack.h"
#include "platform/gfx/Device.h"
#include "ui/InterWindow.h"
#include "ui/UiDraw.h"
#include "windows/status/QuestFixture.h"

namespace {

using namespace platform::gfx;
using namespace quest_test;

constexpr int W = 1024, H = 768;
constexpr uint32_t kPage = 0xFF304050u, kMap = 0xFF40A040u, kOpen = 0xFFE02020u,
                   kReached = 0xFF909090u;
const std::string kData = "..\\datas\\interface\\data\\";

class QuestMapGl : public QuestFixture {};

TEST_F(QuestMapGl, AnOpenTargetStandsOnItsPointAndBlinks) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    IDirect3D9* d3d = CreateGlDirect3D();
    ASSERT_NE(d3d, nullptr);
    IDirect3DDevice9* dev = nullptr;
    ASSERT_EQ(fakes::CreateReadBackDevice(d3d, W, H, &dev), D3D_OK);
    rozu::Engine().device = dev;
    rozu::D3DXTextureFileLoader files;
    rozu::SetTextureFileLoader(&files);
    {
        fakes::SolidBitmapShell gl;
        SetUiRenderer(nullptr);
        rozu::Engine().device = dev;
        rozu::SetTextureFileLoader(&files);
        gl.screenW = W;
        gl.screenH = H;
        gl.images[kData + "quest_ex_map_win.bmp"] = {528, 528, kPage};
        gl.images[kData + "quest_ex_job_point.bmp"] = {21, 29, kOpen};
        gl.images[kData + "quest_ex_job_gray_point.bmp"] = {21, 29, kReached};
        // No "_1" picture of map 101 opens here: the plain one is drawn.
        gl.images["..\\datas\\interface\\MAP\\101.d2s"] = {512, 512, kMap};
        Build();
        // The manager's construction started the own record afresh: level 10 takes quest 10.
        CharacterInfo& own = OwnCharacterInfo();
        own.level = 10;
        own.side = 1;
        own.job = 1;
        own.grade = 2;

        // Quest 10 not started, opened from the board: its first NPC at (100, 200) is open.
        InterQuestEx& w = Window();
        w.currentQuest = QuestList()[static_cast<size_t>(At(kGather))];
        w.currentStep = 0;
        w.returnPage = QuestPage::kBoard;
        w.BuildMapMarkers();
        InterWindow& frame = *w.frames[QuestPage::kMap];
        frame.visible = 1;
        const int fx = frame.x, fy = frame.y;

        const auto draw = [&] {
            dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
            dev->BeginScene();
            frame.OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
            dev->EndScene();
            return fakes::ReadBackBuffer(dev, W, H);
        };
        const auto near = [](uint32_t a, uint32_t b) { return fakes::NearRgb(a, b, 12); };
        clock.Set(3000);  // an even half-second: shown
        w.Update();
        fakes::BackBuffer shot = draw();
        ASSERT_TRUE(shot.ok);
        const auto show = [&](int x, int y) {
            std::ostringstream s;
            s << x << "," << y << " " << std::hex << shot.At(x, y);
            return s.str();
        };
        // The page's edge, the map picture from (4, 4), the marker over the point: from x 94
        // (21 wide, centred on x 104) and ending on y 204 (29 high); the solid test picture
        // keeps the texture's padding, so the map is read well right of it.
        EXPECT_TRUE(near(shot.At(fx + 2, fy + 2), kPage)) << show(fx + 2, fy + 2);
        EXPECT_TRUE(near(shot.At(fx + 300, fy + 300), kMap)) << show(fx + 300, fy + 300);
        EXPECT_TRUE(near(shot.At(fx + 104, fy + 190), kOpen)) << show(fx + 104, fy + 190);
        EXPECT_TRUE(near(shot.At(fx + 95, fy + 177), kOpen)) << show(fx + 95, fy + 177);
        EXPECT_TRUE(near(shot.At(fx + 104, fy + 210), kMap)) << show(fx + 104, fy + 210);
        EXPECT_TRUE(near(shot.At(fx + 140, fy + 190), kMap)) << show(fx + 140, fy + 190);
        EXPECT_TRUE(near(shot.At(fx + 90, fy + 190), kMap)) << show(fx + 90, fy + 190);
        // The page is drawn over its centred 528 x 528, not at its texture's 1,024 square:
        // nothing of it right of or below its edges.
        EXPECT_TRUE(near(shot.At(fx + 528 + 4, fy + 264), 0)) << show(fx + 532, fy + 264);
        EXPECT_TRUE(near(shot.At(fx + 264, fy + 528 + 4), 0)) << show(fx + 264, fy + 532);

        clock.Set(3500);  // the off half-second
        w.Update();
        shot = draw();
        ASSERT_TRUE(shot.ok);
        EXPECT_TRUE(near(shot.At(fx + 104, fy + 190), kMap)) << show(fx + 104, fy + 190);
        clock.Set(4000);
        w.Update();
        shot = draw();
        ASSERT_TRUE(shot.ok);
        EXPECT_TRUE(near(shot.At(fx + 104, fy + 190), kOpen)) << show(fx + 104, fy + 190);

        frame.visible = 0;
        manager.reset();
        ReleaseUiDeviceObjects();
        gl.textures.clear();
    }
    rozu::SetTextureFileLoader(nullptr);
    rozu::Engine().device = nullptr;
    EXPECT_EQ(dev->Release(), 0u);
    d3d->Release();
}

}  // namespace
