// A scripted run's waits: the script stands still at a frame with a wait until the log shows the
// text (lines the replay writes itself do not count), the held presents are counted, and a wait
// whose text never comes gives up at its limit so that the run still ends.
#include "app/ClientInputReplay.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/CDirectX.h"
#include "framework/FrameClock.h"
#include "framework/Log.h"
#include "platform/base/Clock.h"

namespace {

class ClientInputReplayWaits : public ::testing::Test {
protected:
    void SetUp() override {
        safe_sprintf(savedName, kLogFileNameSize, "%s", LogFileNameBuffer());
        safe_sprintf(LogFileNameBuffer(), kLogFileNameSize, "%s", "replay_wait.log");
        TruncateLogFile();
    }
    void TearDown() override {
        StopClientInputReplay();
        std::remove("replay_wait.log");
        safe_sprintf(LogFileNameBuffer(), kLogFileNameSize, "%s", savedName);
    }
    static void Present(int times = 1) {
        for (int i = 0; i < times; ++i)
            if (FrameStepObserver observer = GetFrameStepObserver())
                observer("present");
    }
    char savedName[kLogFileNameSize] = {};
};

TEST_F(ClientInputReplayWaits, TheScriptHoldsUntilTheLogShowsTheText) {
    ASSERT_TRUE(StartClientInputReplayText("3 wait Map Loading Success : 101\n3 key A\n5 key B\n"));
    Present(2);
    EXPECT_EQ(ClientInputReplayFrame(), 2);
    Present(4);
    EXPECT_EQ(ClientInputReplayFrame(), 2) << "held at the frame before the wait";
    EXPECT_EQ(ClientInputReplayHeldFrames(), 4);
    LogLine("Map Loading Success : 10");  // not the text
    Present();
    EXPECT_EQ(ClientInputReplayFrame(), 2);
    LogLine("Map Loading Success : 101");
    Present(3);
    EXPECT_EQ(ClientInputReplayFrame(), 5);
    EXPECT_EQ(ClientInputReplayHeldFrames(), 5);
}

TEST_F(ClientInputReplayWaits, TextSeenBeforeItsFrameDoesNotHold) {
    ASSERT_TRUE(StartClientInputReplayText("4 wait Char_Count = 0\n"));
    LogLine("Char_Count = 0");
    Present(6);
    EXPECT_EQ(ClientInputReplayFrame(), 6);
    EXPECT_EQ(ClientInputReplayHeldFrames(), 0);
}

TEST_F(ClientInputReplayWaits, AWaitThatNeverEndsGivesUpAtItsLimit) {
    ASSERT_TRUE(StartClientInputReplayText("2 wait never logged\n"));
    Present(1 + int(kClientInputWaitLimit) + 1);
    EXPECT_EQ(ClientInputReplayFrame(), 2);
    EXPECT_EQ(ClientInputReplayHeldFrames(), kClientInputWaitLimit);
}

TEST_F(ClientInputReplayWaits, AScriptedRunFixesTheFrameStepWhileItPlays) {
    platform::base::ManualClock clock{1000};
    platform::base::ScopedClock use{clock};
    ResetFrameClock();
    auto frame = [&](uint32_t ms) {
        clock.Advance(ms);
        FrameClockTick();
        return GetFrameDeltaMs();
    };
    ASSERT_TRUE(StartClientInputReplayText("2 key A\n"));
    EXPECT_EQ(frame(400), kClientInputFrameStepMs) << "a slow frame";
    EXPECT_EQ(frame(5), kClientInputFrameStepMs) << "a fast frame";
    StopClientInputReplay();
    EXPECT_EQ(frame(400), 400u);
    ResetFrameClock();
}

}  // namespace
