// The war's gauge and the instance dungeon's clock drawn by the GL backend and read back at
// 1024 x 768: the two sides' fills of the force war's gauge meeting where the scores put them
// and ending at the gauge's length, and the dungeon clock's digit pictures in their places for a
// set time, with and without the hours. Each picture is one colour, each digit its own.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "DungeonFixture.h"
#include "ForceWarFixture.h"
#include "fakes/GlReadBack.h"
#include "fakes/WindowGl.h"
#include "ui/ScoreBox.h"

namespace {

using namespace platform::gfx;

constexpr int W = 1024, H = 768;
constexpr uint32_t kWorld = 0xFF101010u;
constexpr int kClockTop = 110;  // the clock's row at the top of the screen

// A solid-colour shell made the interface's, the read-back device and a draw of a list of
// objects over the world's colour.
struct Screen {
    fakes::SolidBitmapShell shell;
    fakes::WindowGl gl;
    void Open() { gl.Open(shell, W, H); }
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

class WarGaugeGl : public wartest::ForceWar {};

// The gauge's box at (W - 610, 20); side 1 fills from x W - 504 on ten rows from 25 (a picture is
// drawn a row down) for its share of 238 pixels, side 2 takes the rest. Single-digit scores keep
// their numbers (drawn at W - 490 and W - 282) clear of the points looked at.
TEST_F(WarGaugeGl, TheSidesFillsMeetWhereTheScoresPutThem) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    constexpr uint32_t kBox = 0xFF404040u, kSide1 = 0xFF2060E0u, kSide2 = 0xFFE04020u;
    {
        Screen screen;
        const std::string d = "..\\datas\\interface\\DATA\\";
        // Fill pictures of a power-of-two size: the scaled draw stretches the texture as made.
        screen.shell.images[d + "group_war_jung_gage.bmp"] = {16, 16, kSide1};
        screen.shell.images[d + "group_war_sa_gage.bmp"] = {16, 16, kSide2};
        screen.shell.images[d + "group_war_user_gage_box.bmp"] = {420, 24, kBox};
        ASSERT_NO_FATAL_FAILURE(screen.Open());
        war = std::make_unique<InterNPCWarEx>(manager.get());  // its pictures from this shell
        const int left = W - 504, y = 29;
        const struct {
            uint32_t score1, score2;
            int edge;  // the first pixel of side 2
        } cases[] = {{3, 1, left + 178}, {1, 3, left + 59}};
        for (const auto& c : cases) {
            Msg(1, 1, 1, 3, 12, 9, c.score1, c.score2);  // the entry phase with the scores
            ASSERT_EQ(war->hudPhase, 2);
            const fakes::BackBuffer shot = screen.Draw([&] { war->OnMessage(2, 1, 0); });
            ASSERT_TRUE(shot.ok);
            const auto is = [&](int x, int py, uint32_t colour) {
                return fakes::NearRgb(shot.At(x, py), colour, 12);
            };
            const std::string at = std::to_string(c.score1) + ":" + std::to_string(c.score2) + " ";
            EXPECT_TRUE(is(left - 3, y, kBox)) << at << Show(shot, left - 3, y);
            EXPECT_TRUE(is(left + 12, y, kSide1)) << at << Show(shot, left + 12, y);
            EXPECT_TRUE(is(c.edge - 1, y, kSide1)) << at << Show(shot, c.edge - 1, y);
            EXPECT_TRUE(is(c.edge, y, kSide2)) << at << Show(shot, c.edge, y);
            EXPECT_TRUE(is(left + 236, y, kSide2)) << at << Show(shot, left + 236, y);
            EXPECT_TRUE(is(left + 240, y, kBox))
                << at << "past the end " << Show(shot, left + 240, y);
            EXPECT_TRUE(is(c.edge, 23, kBox)) << at << "above " << Show(shot, c.edge, 23);
            EXPECT_TRUE(is(c.edge, 26, kSide2)) << at << Show(shot, c.edge, 26);
            EXPECT_TRUE(is(c.edge, 34, kSide2)) << at << Show(shot, c.edge, 34);
            EXPECT_TRUE(is(c.edge, 36, kBox)) << at << "below " << Show(shot, c.edge, 36);
        }
        war.reset();
        manager.reset();
    }
}

class DungeonClockGl : public dungeontest::Dungeon {};

// The clock's boxes of two digits each, drawn 20 pixels left of their frames with 20 pixels
// between the digits: minutes at W / 2 - 70 and seconds at W / 2 + 60 under an hour; from an
// hour on hours at W / 2 - 150, minutes at W / 2 - 20 and seconds at W / 2 + 110. A colon
// picture stands between the boxes shown.
TEST_F(DungeonClockGl, TheDigitPicturesShowTheTimeInTheirBoxes) {
    if (const char* why = fakes::GlDeviceUnavailable())
        GTEST_SKIP() << why;
    const uint32_t digitColour[10] = {0xFF802020u, 0xFF208020u, 0xFF202080u, 0xFF808020u,
                                      0xFF802080u, 0xFF208080u, 0xFFC06020u, 0xFF20C060u,
                                      0xFF6020C0u, 0xFFC0C0C0u};
    constexpr uint32_t kColon = 0xFFFF8000u;
    {
        Screen screen;
        for (int i = 0; i < 10; ++i)
            screen.shell.images[kScoreDigitPictures[i]] = {20, 32, digitColour[i]};
        screen.shell.images["..\\datas\\interface\\DATA\\count_00.bmp"] = {20, 32, kColon};
        ASSERT_NO_FATAL_FAILURE(screen.Open());
        dungeon = std::make_unique<InstanceDungeon>();  // its pictures from this shell
        const int a = W / 2;
        const struct {
            float seconds;
            std::vector<std::pair<int, int>> digits;  // a digit's left edge and the digit
            std::vector<int> colons, empty;           // left edges
        } cases[] = {
            {754, {{a - 90, 1}, {a - 50, 2}, {a + 40, 3}, {a + 80, 4}}, {a}, {a - 170, a - 130}},
            {3725,
             {{a - 170, 0}, {a - 130, 1}, {a - 40, 0}, {a, 2}, {a + 90, 0}, {a + 130, 5}},
             {a - 80, a + 50},
             {}},
        };
        for (const auto& c : cases) {
            Clock(0, 1);  // the clock starts at 0 and runs on by the frame's time
            screen.shell.frameSeconds = c.seconds;  // the shell in force is this one
            dungeon->OnMessage(8, 0, 0);
            const fakes::BackBuffer shot = screen.Draw([&] {
                for (InterWindow* f :
                     {dungeon->hoursFrame, dungeon->firstColon, dungeon->minutesFrame,
                      dungeon->secondColon, dungeon->secondsFrame})
                    if (f->visible)
                        f->Draw();
            });
            ASSERT_TRUE(shot.ok);
            const int y = kClockTop + 16;
            const std::string at = std::to_string(static_cast<int>(c.seconds)) + " s ";
            for (auto [x, digit] : c.digits)
                EXPECT_TRUE(fakes::NearRgb(shot.At(x + 10, y), digitColour[digit], 12))
                    << at << "digit " << digit << " at " << Show(shot, x + 10, y);
            for (int x : c.colons)
                EXPECT_TRUE(fakes::NearRgb(shot.At(x + 10, y), kColon, 12))
                    << at << Show(shot, x + 10, y);
            for (int x : c.empty)
                EXPECT_TRUE(fakes::NearRgb(shot.At(x + 10, y), kWorld, 12))
                    << at << "no hours " << Show(shot, x + 10, y);
            EXPECT_TRUE(fakes::NearRgb(shot.At(a - 55, kClockTop + 40), kWorld, 12))
                << at << "under the digits " << Show(shot, a - 55, kClockTop + 40);
            Clock(0, 0);
        }
        dungeon.reset();
        manager.reset();
    }
}

}  // namespace
