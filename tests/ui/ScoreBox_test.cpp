/*
 * Checks how the score box turns a number into digit pictures: which digits appear, where they
 * stand, and how size and opacity change while it animates. The recorder translates every textured
 * quad back into a digit by its texture, so tests can read the drawn number as a string.
 * SetCounter chooses mode and value, message 2 draws, and message 8 lets a timed animation end.
 * The rolling modes share one global counter, which the fixture sets to zero before each test.
 */
#include "ui/ScoreBox.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fakes/RecordingObject.h"
#include "fakes/UiFakes.h"
#include "platform/base/Clock.h"
#include "ui/InterWindow.h"

namespace {

// The digit quads as drawn: place, size, colour and which digit picture.
struct Quad {
    int x, y, w, h;
    uint32_t argb;
    int digit;  // -1: another picture
};

// Keeps a reference to the shell for its textures, so the shell must be declared before it in the
// fixture.
class QuadRecorder : public fakes::UiDrawRecorder {
public:
    explicit QuadRecorder(fakes::FakeUiShell& s) : shell(s) {}
    void TexturedQuad(platform::gfx::IDirect3DTexture9* texture, const UiQuadVertex (&c)[4],
                      uint32_t argb, UiQuadBlend) override {
        int digit = -1;
        for (int i = 0; i < 10; ++i)
            if (shell.DeviceTextureOf(kScoreDigitPictures[i]) == texture)
                digit = i;
        // Positions are rounded by adding a half. Width comes from corners 0 and 1, height from 1
        // and 2, so the corners are expected to run around the quad from the top left.
        quads.push_back({int(c[0].x + 0.5f), int(c[0].y + 0.5f), int(c[1].x - c[0].x),
                         int(c[2].y - c[1].y), argb, digit});
    }
    std::string Digits() const {
        std::string s;
        for (const Quad& q : quads)
            s += q.digit < 0 ? '?' : char('0' + q.digit);
        return s;
    }
    fakes::FakeUiShell& shell;
    std::vector<Quad> quads;
};

class ScoreBoxTest : public ::testing::Test {
public:
    struct Fresh {
        Fresh() { fakes::ResetFrameworkState(); }
    } fresh;
    platform::base::ManualClock clock{5000};
    platform::base::ScopedClock scoped{clock};
    fakes::FakeUiShell shell;
    QuadRecorder draws{shell};
    std::unique_ptr<InterWindow> frame;

    ScoreBoxTest() {
        // A small screen and digits of 20 by 30 pixels keep the expected places easy to work out.
        shell.screenW = 800;
        shell.screenH = 600;
        for (const char* p : kScoreDigitPictures)
            shell.AddImage(p, 20, 30);
        shell.AddImage("label.bmp", 40, 30);
        // The default anchor at (100, 50), where the first digit is expected.
        frame.reset(InterWindow::InterWindowBare(100, 50, 200, 30, nullptr));
        ScoreRollingCounter() = 0;
    }
    ~ScoreBoxTest() override { frame.reset(); }
    ScoreBox* Box(int gap = 0, InterWindow* anchor = nullptr) {
        // Without an anchor of its own the box stands at the frame. The tests that use this helper
        // don't delete the box.
        return new ScoreBox(0, 0, 0, 1, anchor ? anchor : frame.get(), frame.get(), gap);
    }
    void Draw(ScoreBox* b) {
        // Both lists are emptied first, so indexes and counts refer to this one draw.
        draws.quads.clear();
        draws.calls.clear();
        b->OnMessage(2, 1, 0);
    }
};

TEST_F(ScoreBoxTest, ShowsTheValueWithFixedOrFreeDigits) {
    // A negative value shows as 0. With a fixed count of 2, 5 is padded to "05" and 123 loses its
    // hundreds and shows "23".
    struct Case {
        int value;
        bool fixed;
        int count;
        const char* shown;
    } cases[] = {{-12, false, 0, "0"}, {5, true, 2, "05"}, {123, true, 2, "23"},
                 {0, false, 0, "0"},   {4096, false, 0, "4096"}};
    ScoreBox* b = Box();
    for (const Case& c : cases) {
        b->SetCounter(0, c.value, 1.0f, 0x00FF8040u, c.fixed, c.count);
        Draw(b);
        EXPECT_EQ(draws.Digits(), c.shown) << c.value;
        ASSERT_FALSE(draws.quads.empty());
        // Places one digit width apart from the anchor's position, opaque in the box colour.
        EXPECT_EQ(draws.quads[0].x, 100);
        EXPECT_EQ(draws.quads[0].y, 50);
        EXPECT_EQ(draws.quads.back().x, 100 + 20 * (int(draws.quads.size()) - 1));
        // The alpha byte of the given colour is 0 and is replaced by full opacity.
        EXPECT_EQ(draws.quads[0].argb, 0xFFFF8040u);
    }
}

TEST_F(ScoreBoxTest, ANullAnchorDrawsNothingInAnyMode) {
    ScoreBox b(0, 0, 0, 1, nullptr, nullptr, 0);
    // A label is set as well, so the test also covers the picture that is drawn beside the digits.
    b.SetLabelImages("label.bmp", nullptr);
    for (int mode = 0; mode <= 6; ++mode) {
        b.SetCounter(mode, 42, 2.0f, 0xFFFFFFFFu, false, 0);
        Draw(&b);
        EXPECT_TRUE(draws.quads.empty()) << mode;
        EXPECT_TRUE(draws.calls.empty()) << mode;
    }
}

TEST_F(ScoreBoxTest, RollingZoomShrinksToNormalSizeThenTurnsStatic) {
    ScoreBox* b = Box();
    // Gives the box an old number, which the animation started next goes on showing.
    b->SetCounter(0, 3, 1.0f, 0xFFFFFFFFu, false, 0);
    b->SetCounter(5, 8, 2.0f, 0xFFFFFFFFu, false, 0);
    Draw(b);
    ASSERT_EQ(draws.quads.size(), 1u);
    // Twice the size about the digit's own centre, nearly transparent.
    EXPECT_EQ(draws.quads[0].w, 40);
    EXPECT_EQ(draws.quads[0].h, 60);
    // The digit's centre is (110, 65); at 40 by 60 the corner lies at (90, 35).
    EXPECT_EQ(draws.quads[0].x, 90);
    EXPECT_EQ(draws.quads[0].y, 35);
    EXPECT_EQ(draws.quads[0].argb >> 24, 0u);
    clock.Advance(1000);
    b->OnMessage(8, 0, 0);
    EXPECT_EQ(b->mode, 5);  // not yet more than a second
    Draw(b);
    EXPECT_EQ(draws.quads[0].w, 20);
    EXPECT_EQ(draws.quads[0].x, 100);
    // After exactly a second the size is normal but the opacity stops at 200; full opacity comes
    // with the static mode.
    EXPECT_EQ(draws.quads[0].argb >> 24, 200u);
    EXPECT_EQ(b->shownValue, 3);  // the old number until the animation ends
    clock.Advance(1);
    b->OnMessage(8, 0, 0);
    EXPECT_EQ(b->mode, 0);
    Draw(b);
    EXPECT_EQ(draws.Digits(), "8");
    EXPECT_EQ(draws.quads[0].argb >> 24, 255u);
}

TEST_F(ScoreBoxTest, RollingPlacesAboveTheMagnitudeShowZero) {
    ScoreBox* b = Box();
    // The old 40 has a tens digit and the new 7 has none, so the zero in the tens place shows that
    // the new value decides which places roll.
    b->SetCounter(0, 40, 1.0f, 0xFFFFFFFFu, true, 2);
    b->SetCounter(3, 7, 1.0f, 0xFFFFFFFFu, true, 2);
    std::string units;
    for (int frame = 0; frame < 3; ++frame) {
        Draw(b);
        ASSERT_EQ(draws.quads.size(), 2u);
        EXPECT_EQ(draws.quads[0].digit, 0);
        units += char('0' + draws.quads[1].digit);
        EXPECT_EQ(draws.quads[0].y, 50);  // rolling in place
    }
    // The units spin from the old number's units with the shared counter.
    EXPECT_EQ(units, "123");
}

TEST_F(ScoreBoxTest, TwoRollingBoxesAdvanceTheCounterTwiceAFrame) {
    ScoreBox* a = Box();
    ScoreBox* b = Box();
    a->SetCounter(5, 9, 2.0f, 0xFFFFFFFFu, false, 0);
    b->SetCounter(4, 9, 1.0f, 0xFFFFFFFFu, false, 0);
    Draw(a);
    Draw(b);
    // Each draw of a rolling box adds one to the same counter, so the speed of the digits depends
    // on how many boxes roll.
    EXPECT_EQ(ScoreRollingCounter(), 2);
    // The immediate mode does not roll.
    ScoreBox* c = Box();
    c->SetCounter(6, 9, 1.0f, 0xFFFFFFFFu, false, 0);
    Draw(c);
    EXPECT_EQ(ScoreRollingCounter(), 2);
    EXPECT_EQ(draws.quads[0].argb >> 24, 255u);
}

TEST_F(ScoreBoxTest, IsPushedBackInsideTheScreen) {
    struct Case {
        int fx, fy, gap, x, y;
    } cases[] = {{790, 590, 0, 800 - 3 * 20, 600 - 30},
                 {-50, -9, 0, 0, 0},
                 {10, 10, 15, 0, 10}};  // the gap shift, then the left clamp
    for (const Case& c : cases) {
        frame->x = c.fx;
        frame->y = c.fy;
        ScoreBox* b = Box(c.gap);
        b->SetCounter(0, 123, 1.0f, 0xFFFFFFFFu, false, 0);
        Draw(b);
        ASSERT_EQ(draws.quads.size(), 3u);
        EXPECT_EQ(draws.quads[0].x, c.x) << c.fx;
        EXPECT_EQ(draws.quads[0].y, c.y) << c.fy;
        // The gap widens the step between digits, 35 pixels for a gap of 15, even where the box
        // was clamped.
        EXPECT_EQ(draws.quads[1].x - draws.quads[0].x, 20 + c.gap);
    }
}

TEST_F(ScoreBoxTest, TheLeftLabelStandsBeforeTheDigits) {
    ScoreBox* b = Box();
    b->SetLabelImages("label.bmp", nullptr);
    b->SetCounter(0, 1, 1.0f, 0xFFFFFFFFu, false, 0);
    Draw(b);
    ASSERT_EQ(draws.Count('S'), 1);
    // The label is 40 wide and starts at 40, which leaves 20 pixels free before the first digit at
    // 100.
    EXPECT_EQ(draws.calls[0].x1, 100 - 40 - 20);
    EXPECT_EQ(draws.calls[0].texture, shell.DeviceTextureOf("label.bmp"));
    // Labels are not drawn while the number animates.
    b->SetCounter(2, 5, 2.0f, 0xFFFFFFFFu, false, 0);
    Draw(b);
    EXPECT_EQ(draws.Count('S'), 0);
}

}  // namespace
