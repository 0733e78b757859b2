// The game entry's loading picture on the loading worker: the strip's order, the age mark by
// the server type, the strip's place, and a stop that joins the worker.
#include "windows/pregame/EnterGameLoading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <string>

#include "app/AppTimer.h"
#include "app/CDirectX.h"
#include "app/Startup.h"
#include "fakes/AppFakes.h"
#include "framework/OptionsRecord.h"
#include "platform/fs/FileSystem.h"
#include "platform/gfx/image/ImageCodec.h"

namespace img = platform::gfx::image;

namespace {

// The worker's pause, stepped by the test (as the loading screen's own test does).
class SteppedPacer : public LoadingWorkerPacer {
public:
    // Takes the next ticket and blocks until that many releases have been made or the stop flag is
    // set. The notify comes first because AwaitPause watches waits_ to learn that the worker has
    // reached its pause.
    void Wait(uint32_t, const std::atomic<int32_t>& stopFlag) override {
        std::unique_lock<std::mutex> lock(m_);
        const int ticket = ++waits_;
        cv_.notify_all();
        cv_.wait(lock, [&] { return releases_ >= ticket || stopFlag.load() != 0; });
        // A stop can end the wait with releases_ behind the ticket. With ticket 1 and no release,
        // this lifts releases_ to 1, so the next wait, ticket 2, still needs a Release of its own.
        releases_ = std::max(releases_, ticket);
    }
    // Changes no counter and only makes Wait test the stop flag again, so the flag has to be set
    // before this is called.
    void Wake() override {
        std::lock_guard<std::mutex> lock(m_);
        cv_.notify_all();
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_);
        ++releases_;
        cv_.notify_all();
    }
    // n counts pauses since the pacer was made, not since the last call.
    void AwaitPause(int n) {
        std::unique_lock<std::mutex> lock(m_);
        cv_.wait(lock, [&] { return waits_ >= n; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    int waits_ = 0;
    int releases_ = 0;
};

// The source is installed as a plain function, which can carry no state, so the value lives here
// and SetUp puts it back to 0.
int g_serverKind = 0;
int ServerKind() {
    return g_serverKind;
}

class EnterLoading : public fakes::AppFixture {
protected:
    void SetUp() override {
        ResetLoadingScreenForTests();
        SetLoadingWorkerPacer(&pacer);
        SetLoadingServerKindSource(&ServerKind);
        g_serverKind = 0;
        Options().nResolution = 1;  // 1024 x 768
        ASSERT_EQ(NewApp().Create(), 0);
        ResetApplicationTimerForTests();
        const std::string root = log.Dir().string() + "/install";
        platform::fs::CreateDirectories(root + "/datas/interface");
        const std::string game = platform::fs::ToGamePath(root) + "\\";
        std::snprintf(InstallRoot(), kInstallRootSize, "%s", game.c_str());
        for (const char* name : {"NEWYEAR01.D2S", "NEWYEAR02.D2S", "NEWYEAR03.D2S",
                                 "NEWYEAR04.D2S", "AGE01.D2S", "AGE02.D2S"}) {
            img::Image picture = img::Image::Create(img::Format::A8R8G8B8, 16, 16);
            ASSERT_EQ(img::SaveToFile(root + "/datas/interface/" + name, picture,
                                      img::FileFormat::Dds),
                      img::Status::Ok);
        }
        // The pictures have just been written to disk, so anything remembered about the folder is
        // dropped before the screen looks for them.
        platform::fs::InvalidateCache();
    }
    void TearDown() override {
        ResetLoadingScreenForTests();
        ResetStartupValuesForTests();
    }
    // n is the number of the pause to arrive at, not a count of ticks: from pause 1, Tick(2) lets
    // one frame run. The clock moves before the release, so the worker wakes to the new time.
    void Tick(int n) {
        clock.Advance(kLoadingRedrawMs);
        pacer.Release();
        pacer.AwaitPause(n);
    }
    SteppedPacer pacer;
};

TEST_F(EnterLoading, TheStripShowsNothingThenTwoThreeFour) {
    StartEnterGameLoading();
    ASSERT_NE(EnterGameLoading(), nullptr);
    pacer.AwaitPause(1);
    EXPECT_EQ(app->ready, 0);
    EXPECT_TRUE(ApplicationTimer().IsStopped());
    std::vector<int> shown = {EnterGameLoading()->LastStripPicture()};
    // Pauses 2 to 5 give pictures 2, 3, 4 and 0, so the strip starts over after four frames and
    // picture 1 is never shown.
    for (int n = 2; n <= 5; ++n) {
        Tick(n);
        shown.push_back(EnterGameLoading()->LastStripPicture());
    }
    EXPECT_EQ(shown, (std::vector<int>{0, 2, 3, 4, 0}));
    EXPECT_EQ(EnterGameLoading()->LastAgeMark(), 2);
    StopEnterGameLoading();
    EXPECT_FALSE(LoadingWorkerRunning());
    EXPECT_EQ(LoadingWorkersAlive(), 0);
    EXPECT_EQ(app->ready, 1);
    EXPECT_FALSE(ApplicationTimer().IsStopped());
}

TEST_F(EnterLoading, AStopDuringThePauseEndsWithoutAnotherFrame) {
    g_serverKind = 1;
    StartEnterGameLoading();
    pacer.AwaitPause(1);
    CEnterGameLoading* screen = EnterGameLoading();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->LastAgeMark(), 1);
    EXPECT_EQ(screen->FramesDrawn(), 1);
    StopEnterGameLoading();  // joins: the worker is gone when this returns
    EXPECT_FALSE(LoadingWorkerRunning());
    EXPECT_EQ(screen->FramesDrawn(), 1);
    StopEnterGameLoading();  // nothing further
}

TEST_F(EnterLoading, AScreenThatIsNeverStoppedDoesNotGiveUp) {
    StartEnterGameLoading();
    pacer.AwaitPause(1);
    // The worker is held in its pause while twice the time-out passes, so the frame that Tick(2)
    // lets through is the first to meet the late time.
    clock.Advance(kLoadingTimeoutMs * 2);
    Tick(2);
    EXPECT_FALSE(LoadingScreenExpired());
    EXPECT_EQ(LoadingScreenActive(), 1);
    StopEnterGameLoading();
}

TEST(EnterLoadingLayout, TheStripSitsAt688DesignUnits) {
    // The design height is 768, so the top is 688 * 900 / 768 = 806.25, cut to 806, and the
    // strip's lower edge, 688 + 80, lands on 900.
    const LoadingRect r = EnterGameStripRect(1600, 900, 1024, 80);
    EXPECT_EQ(r.top, 806);
    EXPECT_EQ(r.bottom, 900);
    EXPECT_EQ(r.right, 1600);
    EXPECT_EQ(EnterGameStripRect(1024, 768, 1024, 80).top, 688);
}

}  // namespace
