/*
 * Checks an on-screen timer that counts down or up, shows hours only when there are some, and
 * hides itself when it is done. The Clock fixture registers the digit and colon pictures with a
 * fake shell and then builds the timer. Time advances by shell.frameSeconds on each message 8, so
 * a test sets the frame length first and then sends as many updates as it needs. Results are read
 * from the digit boxes and from the places and visibility of the windows around them.
 */
#include "ui/InterTimer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "fakes/RecordingObject.h"
#include "platform/base/Clock.h"
#include "fakes/UiFakes.h"
#include "ui/InterWindow.h"
#include "ui/ScoreBox.h"

namespace {

// Sets the screen width and the pictures before the timer is built, because its constructor
// already places the windows: a 1024-pixel screen puts the centre at 512. The timer is declared
// after the shell and so is destroyed before it.
struct Clock : ::testing::Test {
    Clock() {
        shell.screenW = 1024;
        shell.AddImage(kTimerDigitPicture, 20, 32);
        shell.AddImage(kTimerColonPicture, 10, 32);
        made = std::make_unique<InterTimer>(nullptr);
        timer = made.get();
    }
    // Reads the text the player would see. The hour part is included only while its frame is
    // visible, so the length of the result also tells which layout is active.
    std::string Shown() {
        char h[16], m[16], s[16];
        timer->hourBox->Format(h, sizeof h);
        timer->minuteBox->Format(m, sizeof m);
        timer->secondBox->Format(s, sizeof s);
        return timer->hourFrame->visible ? std::string(h) + ":" + m + ":" + s
                                        : std::string(m) + ":" + s;
    }
    // Frames of the given length until the clock stops or the count passes; the seconds of
    // time passed.
    double RunUntilStopped(float frame, int maxFrames) {
        shell.frameSeconds = frame;
        int n = 0;
        // The frame limit keeps a timer that never stops from hanging the test.
        while (timer->running && n < maxFrames) {
            timer->OnMessage(8, 0, 0);
            ++n;
        }
        return n * double(frame);
    }
    struct Fresh {
        Fresh() { fakes::ResetFrameworkState(); }
    } fresh;
    fakes::FakeUiShell shell;
    std::unique_ptr<InterTimer> made;
    InterTimer* timer = nullptr;
};

TEST_F(Clock, CountsDownAndHidesTwoSecondsAfterZero) {
    EXPECT_EQ(timer->centreX, 512);
    EXPECT_FALSE(timer->minuteFrame->visible);
    timer->Start(90, true);
    EXPECT_EQ(Shown(), "01:30");
    EXPECT_TRUE(timer->minuteFrame->visible);
    EXPECT_EQ(timer->minuteFrame->x, 512 - 70);
    EXPECT_EQ(timer->secondFrame->x, 512 + 60);
    shell.frameSeconds = 0.5f;
    timer->OnMessage(8, 0, 0);
    timer->OnMessage(8, 0, 0);
    EXPECT_EQ(Shown(), "01:30");  // the start value stays for the first second
    timer->OnMessage(8, 0, 0);
    EXPECT_EQ(Shown(), "01:29");
    // The three updates above account for 1.5 seconds. The total is the 90 counted seconds plus
    // the two for which zero stays on screen, reached after another 181 half-second frames, well
    // under the limit of 1000.
    EXPECT_DOUBLE_EQ(RunUntilStopped(0.5f, 1000) + 1.5, 92.0);
    EXPECT_FALSE(timer->minuteFrame->visible);
    EXPECT_FALSE(timer->secondSeparator->visible);
}

TEST_F(Clock, CountsUpToTheLimit) {
    timer->Start(5, false);
    EXPECT_EQ(Shown(), "00:00");
    shell.frameSeconds = 1.0f;
    std::string seen;
    while (timer->running) {
        // Skips the minutes and the colon to keep the seconds, which works only in the layout
        // without hours. The text is taken before each update, so 05 is still recorded and the
        // sixth update stops the timer.
        seen += Shown().substr(3) + " ";
        timer->OnMessage(8, 0, 0);
    }
    EXPECT_EQ(seen, "00 01 02 03 04 05 ");
}

TEST_F(Clock, HoursLayout) {
    timer->Start(7200, true);
    EXPECT_EQ(Shown(), "02:00:00");
    EXPECT_TRUE(timer->firstSeparator->visible);
    EXPECT_EQ(timer->minuteFrame->x, 512 - 20);
    EXPECT_EQ(timer->secondFrame->x, 512 + 110);
    EXPECT_EQ(timer->hourFrame->x, 512 - 150);

    timer->Start(4000, false);
    timer->SetTime(3599);
    EXPECT_FALSE(timer->hourFrame->visible);
    EXPECT_EQ(Shown(), "59:59");
    shell.frameSeconds = 1.0f;
    // Sets the elapsed time itself to one second below the hour, so the next one-second update
    // reaches 3600 and has to bring in the hour layout.
    timer->time = 3599.0f;
    timer->OnMessage(8, 0, 0);
    EXPECT_TRUE(timer->hourFrame->visible);
    EXPECT_EQ(Shown(), "01:00:00");
    EXPECT_EQ(timer->secondSeparator->x, 512 + 50);
    timer->paused = 1;
    // A paused timer still receives the update but keeps its 3600.
    timer->OnMessage(8, 0, 0);
    EXPECT_EQ(timer->shownSeconds, 3600);
    timer->Stop();
    EXPECT_FALSE(timer->hourFrame->visible);
    EXPECT_EQ(timer->running, 0);
}

// The five windows start hidden and quiet at their places; the hour frame and the first
// separator stay where they were built.
TEST_F(Clock, WindowsStartHiddenAtTheirPlaces) {
    struct Case {
        InterWindow* window;
        int x;
    } cases[] = {{timer->hourFrame, 512 - 150},      {timer->minuteFrame, 512 - 70},
                 {timer->secondFrame, 512 + 60},     {timer->firstSeparator, 512 - 80},
                 {timer->secondSeparator, 512}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.window->x, c.x);
        EXPECT_EQ(c.window->y, 110);
        EXPECT_FALSE(c.window->visible) << c.x;
        EXPECT_EQ(c.window->CloseButton(), nullptr) << c.x;
        EXPECT_FALSE(c.window->EscCloses()) << c.x;
    }
    // Equals the height of the digit picture registered in the fixture.
    EXPECT_EQ(timer->hourFrame->height, 32);
}

// Setting the time switches the layout only when the hour part turns zero or non-zero, and a
// count-down that falls below an hour goes back to minutes and seconds.
TEST_F(Clock, TheLayoutFollowsTheHourPart) {
    timer->Start(100, false);
    // 3700 is 3600 + 60 + 40, so the hour part turns from zero to one and the minutes move from
    // 442 to 492 to make room.
    timer->SetTime(3700);
    EXPECT_TRUE(timer->hourFrame->visible);
    EXPECT_EQ(timer->minuteFrame->x, 512 - 20);
    EXPECT_EQ(Shown(), "01:01:40");
    timer->SetTime(100);
    EXPECT_FALSE(timer->hourFrame->visible);
    EXPECT_EQ(timer->minuteFrame->x, 512 - 70);

    // The start value stays for the first second, so three one-second updates show 3601, 3600 and
    // 3599. Only the last one drops below the hour and switches the layout back.
    timer->Start(3601, true);
    EXPECT_TRUE(timer->hourFrame->visible);
    shell.frameSeconds = 1.0f;
    timer->OnMessage(8, 0, 0);
    EXPECT_TRUE(timer->hourFrame->visible) << "3601 for its first second";
    timer->OnMessage(8, 0, 0);
    timer->OnMessage(8, 0, 0);
    EXPECT_EQ(timer->shownSeconds, 3599);
    EXPECT_FALSE(timer->hourFrame->visible);
    EXPECT_FALSE(timer->firstSeparator->visible);
    EXPECT_EQ(timer->secondFrame->x, 512 + 60);
    // Only the update pass moves the clock.
    timer->OnMessage(2, 1, 0);
    timer->OnMessage(1006, 0, 0);
    EXPECT_EQ(timer->shownSeconds, 3599);
}

// A frame that does not change the shown second leaves the digit boxes' animation alone.
TEST_F(Clock, OnlyAChangedSecondRestartsTheBoxes) {
    // Two separate time sources are at work: the boxes stamp their animation start from this
    // clock, while the count moves by frameSeconds. Setting the clock to 1400 therefore does not
    // advance the timer. The clock is declared before the object that installs it, so it outlives
    // it.
    platform::base::ManualClock ticks{1000};
    platform::base::ScopedClock scoped{ticks};
    timer->Start(90, true);
    ASSERT_EQ(timer->secondBox->startTick, 1000u);
    ticks.Set(1400);
    shell.frameSeconds = 0.5f;
    timer->OnMessage(8, 0, 0);
    EXPECT_EQ(timer->secondBox->startTick, 1000u);
    // The second half-second frame reaches exactly 1.0 and still shows 90; the third passes it,
    // and the changed digit stamps the box with 1400.
    timer->OnMessage(8, 0, 0);
    timer->OnMessage(8, 0, 0);  // 90 -> 89
    EXPECT_EQ(timer->secondBox->startTick, 1400u);
}

}  // namespace
