// The war's overlay and the force war's kill cut-in drawn by the GL backend and read back at
// 1024 x 768: both sides' score digits after their labels, the VS picture between them and the
// notice line's glyphs across the screen; a sub-captain's cut-in in the lower-right quarter view
// with the background, both fighters and the caption in it and the world around it. Each picture
// is one colour, each digit its own.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "ForceWarFixture.h"
#include "fakes/GlReadBack.h"
#include "fakes/WindowGl.h"
#include "framework/WarState.h"
#include "ui/InterWindow.h"
#include "ui/ScoreBox.h"
#include "ui/UiDraw.h"
#include "windows/manager/ManagerFixture.h"
#include "windows/npcservice/InterWar.h"

namespace {

using namespace platform::gfx;
using fakes::PacketWriter;

constexpr int W = 1024, H = 768;
constexpr uint32_t kWorld = 0xFF101010u;
constexpr uint32_t kDigit[10] = {0xFF802020u, 0xFF208020u, 0xFF202080u, 0xFF808020u, 0xFF802080u,
                                 0xFF208080u, 0xFFC06020u, 0xFF20C060u, 0xFF6020C0u, 0xFFC0C0C0u};
constexpr int kDigitW = 20, kDigitH = 32;

struct Screen {
    fakes::SolidBitmapShell shell;
    fakes::WindowGl gl;
    template <class F>
    fakes::BackBuffer Draw(F&& drawAll) {
        gl.dev->Clear(0, nullptr, D3DCLEAR_TARGET, kWorld, 1.0f, 0);
        gl.dev->BeginScene();
        drawAll();
        gl.dev->EndScene();
        return fakes::ReadBackBuffer(gl.dev, W, H);
    }
    ~Screen() { gl.Close(shell); }
};

std::string Show(const fakes::BackBuffer& shot, int x, int y) {
    std::ostringstream s;
    s << x << "," << y << " " << std::hex << shot.At(x, y);
    return s.str();
}

bool Is(const fakes::BackBuffer& shot, int x, int y, uint32_t colour) {
    return fakes::NearRgb(shot.At(x, y), colour, 12);
}

// Pixels near the colour in the rectangle.
int Count(const fakes::BackBuffer& shot, int x0, int y0, int w, int h, uint32_t colour, int tol) {
    int n = 0;
    for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
            n += fakes::NearRgb(shot.At(x, y), colour, tol);
    return n;
}

class WarOverlayGl : public fakes::ManagerFixture {
public:
    ~WarOverlayGl() override {
        WarWindow() = WarWindowLinks{};
        ClearWarState();
    }
    void Packet(InterWar& war, std::vector<uint8_t> bytes) {
        const ReceivedPacketScope scope(static_cast<int>(bytes.size()));
        war.OnMessage(1006, reinterpret_cast<intptr_t>(bytes.data()), 1);
    }
};

// The war's start, then a time notice with the scores 7 and 25: once the rolling zoom has ended
// each side's digits stand in their frame after the side's label (20 pixels left of the first
// digit), the left number ending at the left frame's fixed right edge; the VS picture stands at
// the screen's centre between them and the notice's glyphs in yellow on the line at y 110.
TEST_F(WarOverlayGl, TheScoresVsPictureAndNoticeLineAreDrawn) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    constexpr uint32_t kVs = 0xFFE0E0E0u, kSideOne = 0xFF2571A7u, kSideTwo = 0xFFA62314u;
    SetText(694, "WWWW WWWW WWWW");
    WarWindow().ownSide = [] { return 1; };
    Build();
    {
        Screen screen;
        for (int i = 0; i < 10; ++i)
            screen.shell.images[kScoreDigitPictures[i]] = {kDigitW, kDigitH, kDigit[i]};
        screen.shell.images[kWarVsPicture] = {36, 30, kVs};
        screen.shell.images[kWarSideOneLabel] = {40, kDigitH, kSideOne};
        screen.shell.images[kWarSideTwoLabel] = {40, kDigitH, kSideTwo};
        ASSERT_NO_FATAL_FAILURE(screen.gl.Open(screen.shell, W, H));
        ASSERT_NO_FATAL_FAILURE(screen.gl.OpenFont());
        auto war = std::make_unique<InterWar>(manager.get());  // its pictures from this shell
        const auto draw = [&] {
            return screen.Draw([&] {
                for (InterWindow* f : {war->messageFrame, war->leftFrame, war->rightFrame})
                    if (f->visible)
                        f->Draw();
            });
        };
        const fakes::BackBuffer before = draw();  // nothing shown yet
        ASSERT_TRUE(before.ok);
        {
            PacketWriter start(0, WarOpcode::kNotice, 7);
            start.U8(6, 2);
            Packet(*war, start.Bytes());
        }
        {
            PacketWriter scores(0, WarOpcode::kNotice, 6 + 13);
            scores.U8(6, 3).U16(9, 30).U32(11, 7).U32(15, 25);
            Packet(*war, scores.Bytes());
        }
        clock.Advance(kScoreBoxAnimationMs + 1);
        war->leftScore->OnMessage(8, 0, 0);
        war->rightScore->OnMessage(8, 0, 0);
        war->OnMessage(8, 0, 0);  // the left frame follows its number's width
        const fakes::BackBuffer shot = draw();
        ASSERT_TRUE(shot.ok);
        const int y = 40 + kDigitH / 2;
        // The left number's right edge: 7 digit places from the frame's first place.
        const int leftEnd = W / 2 - 258 + 7 * kDigitW;
        EXPECT_TRUE(Is(shot, leftEnd - kDigitW / 2, y, kDigit[7])) << Show(shot, leftEnd - 10, y);
        EXPECT_TRUE(Is(shot, leftEnd + 3, y, kWorld))
            << "after the 7 " << Show(shot, leftEnd + 3, y);
        EXPECT_TRUE(Is(shot, leftEnd - kDigitW - 20 - 20, y, kSideOne))
            << "side one's label " << Show(shot, leftEnd - kDigitW - 40, y);
        const int right = W / 2 + 133;
        EXPECT_TRUE(Is(shot, right + kDigitW / 2, y, kDigit[2])) << Show(shot, right + 10, y);
        EXPECT_TRUE(Is(shot, right + kDigitW + kDigitW / 2, y, kDigit[5]))
            << Show(shot, right + 30, y);
        EXPECT_TRUE(Is(shot, right + 2 * kDigitW + 3, y, kWorld)) << Show(shot, right + 43, y);
        EXPECT_TRUE(Is(shot, right - 40, y, kSideTwo))
            << "side two's label " << Show(shot, right - 40, y);
        EXPECT_TRUE(Is(shot, W / 2 - 18 + 18, 40 + 15, kVs)) << "VS " << Show(shot, W / 2, 55);
        EXPECT_TRUE(Is(shot, W / 2 - 18 - 3, 40 + 15, kWorld)) << Show(shot, W / 2 - 21, 55);
        // The notice's glyphs on the line, none above it; nothing of it before the war began.
        constexpr uint32_t kYellow = 0xFFFFFF00u;
        EXPECT_GT(Count(shot, 0, 110, W, 12, kYellow, 60), 150) << "the notice line";
        EXPECT_EQ(Count(shot, 0, 96, W, 12, kYellow, 60), 0);
        EXPECT_EQ(Count(before, 0, 110, W, 12, kYellow, 60), 0);
        EXPECT_TRUE(Is(before, W / 2, 55, kWorld)) << "no VS before the start";
        war.reset();
        manager.reset();
    }
}

// A scene that draws each fighter where a model drawn into the view it is given stands: fighter
// 0 on the view's left third, fighter 1 on its right third, each half the view's height from its
// middle down.
class PaintedScene : public wartest::FakeScene {
public:
    rozu::cTexture* pictures[2] = {};
    void Draw(const int (&view)[4], float nearPlane, float farPlane, int finished, int striker,
              int kind, float scale) override {
        FakeScene::Draw(view, nearPlane, farPlane, finished, striker, kind, scale);
        for (int i = 0; i < 2; ++i)
            DrawTextureScaled(view[0] + (i == 0 ? view[2] / 6 : view[2] * 4 / 6),
                              view[1] + view[3] / 2, view[2] / 6, view[3] / 2, pictures[i], 255);
    }
};

class CutInGl : public wartest::ForceWar {};

// NPC 15494 is side 2's sub-captain (kind 2): the scene plays in a view of a quarter of the back
// buffer's width and height at its right edge, its bottom 60 pixels above the screen's; the
// background fills the view, both fighters stand in it, the world stays around it; once the
// victim has fallen the caption grows from the view's top-left corner.
TEST_F(CutInGl, ASubCaptainsSceneFillsTheLowerRightQuarterView) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    constexpr uint32_t kBackground = 0xFF204060u, kCaption = 0xFFF0C000u;
    constexpr uint32_t kFighter[2] = {0xFF30C030u, 0xFFC03030u};
    PaintedScene painted;
    ForceWarWindow().scene = &painted;
    {
        Screen screen;
        const std::string d = "..\\datas\\interface\\DATA\\";
        screen.shell.images[d + "group_war_killnpc_background.bmp"] = {16, 16, kBackground};
        screen.shell.images[d + "group_war_killnpc_sa_sub.bmp"] = {16, 16, kCaption};
        screen.shell.images["fighter0.bmp"] = {16, 16, kFighter[0]};
        screen.shell.images["fighter1.bmp"] = {16, 16, kFighter[1]};
        ASSERT_NO_FATAL_FAILURE(screen.gl.Open(screen.shell, W, H));
        war = std::make_unique<InterNPCWarEx>(manager.get());  // its pictures from this shell
        painted.pictures[0] = screen.shell.LoadInterfaceTexture("fighter0.bmp", true);
        painted.pictures[1] = screen.shell.LoadInterfaceTexture("fighter1.bmp", true);
        Msg(10, 1, 0, 10, 15494);
        ASSERT_EQ(war->cutInKind, 2);
        const int vx = W * 3 / 4, vy = H * 3 / 4 - 60, vw = W / 4, vh = H / 4;
        const auto draw = [&] { return screen.Draw([&] { war->OnMessage(2, 1, 0); }); };
        const fakes::BackBuffer playing = draw();
        ASSERT_TRUE(playing.ok);
        EXPECT_TRUE(Is(playing, vx + 2, vy + 2, kBackground)) << Show(playing, vx + 2, vy + 2);
        EXPECT_TRUE(Is(playing, W - 2, vy + vh - 2, kBackground))
            << "the view's lower-right corner " << Show(playing, W - 2, vy + vh - 2);
        EXPECT_TRUE(Is(playing, vx - 3, vy + 10, kWorld))
            << "left of it " << Show(playing, vx - 3, vy + 10);
        EXPECT_TRUE(Is(playing, vx + 10, vy - 3, kWorld))
            << "above it " << Show(playing, vx + 10, vy - 3);
        EXPECT_TRUE(Is(playing, vx + 10, vy + vh + 3, kWorld))
            << "60 pixels over the bottom " << Show(playing, vx + 10, vy + vh + 3);
        EXPECT_TRUE(Is(playing, vx + vw / 4, vy + vh * 3 / 4, kFighter[0]))
            << "fighter 0 " << Show(playing, vx + vw / 4, vy + vh * 3 / 4);
        EXPECT_TRUE(Is(playing, vx + vw * 3 / 4, vy + vh * 3 / 4, kFighter[1]))
            << "fighter 1 " << Show(playing, vx + vw * 3 / 4, vy + vh * 3 / 4);
        EXPECT_EQ(Count(playing, vx, vy, vw, vh, kCaption, 12), 0) << "no caption yet";
        // The striker's blow fells fighter 1; its death motion ends, then half the caption's time.
        for (int frame = 0; frame < 20 && war->finishedFighter < 0; ++frame)
            war->OnMessage(8, 0, 0);
        ASSERT_EQ(war->finishedFighter, 1);
        clock.Advance(1000);
        const fakes::BackBuffer falling = draw();
        ASSERT_TRUE(falling.ok);
        // Half of W / 1680 x 420 pixels wide, H / 1050 x 40 high, from the view's corner.
        const int cw = W * 420 / 1680 / 2, ch = H * 40 / 1050;
        EXPECT_TRUE(Is(falling, vx + 2, vy + 2, kCaption)) << Show(falling, vx + 2, vy + 2);
        EXPECT_TRUE(Is(falling, vx + cw - 3, vy + ch - 3, kCaption))
            << Show(falling, vx + cw - 3, vy + ch - 3);
        EXPECT_TRUE(Is(falling, vx + cw + 3, vy + 2, kBackground))
            << Show(falling, vx + cw + 3, vy + 2);
        EXPECT_TRUE(Is(falling, vx + 2, vy + ch + 3, kBackground))
            << Show(falling, vx + 2, vy + ch + 3);
        war.reset();
        manager.reset();
    }
    ForceWarWindow().scene = nullptr;
}

}  // namespace
