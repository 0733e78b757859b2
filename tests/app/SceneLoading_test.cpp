#include "app/SceneLoading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "app/AppTimer.h"
#include "app/SoundMgr.h"
#include "app/Startup.h"
#include "fakes/AppFakes.h"
#include "framework/FrameClock.h"
#include "framework/ObjectMessage.h"
#include "framework/OptionsRecord.h"
#include "net/MapNumberLink.h"
#include "platform/fs/FileSystem.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/TestControl.h"
#include "platform/gfx/image/ImageCodec.h"

namespace gfx = platform::gfx;
namespace img = platform::gfx::image;

namespace {

// The worker's pause, stepped by the test: each Wait blocks until the test releases it (or the
// stop flag is set), and the test can wait until the worker has reached its n-th pause. While
// the worker is parked the test may move the manual clock and read the device log.
class SteppedPacer : public LoadingWorkerPacer {
public:
    void Wait(uint32_t, const std::atomic<int32_t>& stopFlag) override {
        std::unique_lock<std::mutex> lock(m_);
        const int ticket = ++waits_;
        cv_.notify_all();
        cv_.wait(lock, [&] { return releases_ >= ticket || stopFlag.load() != 0; });
        releases_ = std::max(releases_, ticket);  // a pause ended by a stop needs no release
    }
    void Wake() override {
        std::lock_guard<std::mutex> lock(m_);
        cv_.notify_all();
    }
    // Lets the parked worker run its next tick.
    void Release() {
        std::lock_guard<std::mutex> lock(m_);
        ++releases_;
        cv_.notify_all();
    }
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

const char* const kAllPictures[] = {"Loading001.D2S", "Loading002.D2S", "AGE01.D2S",    "AGE02.D2S",
                                    "NEWYEAR02.D2S",  "NEWYEAR03.D2S",  "NEWYEAR04.D2S"};

class LoadingScreen : public fakes::AppFixture {
protected:
    void SetUp() override {
        ResetLoadingScreenForTests();
        SetLoadingWorkerPacer(&pacer);
        Options().nResolution = 1;  // 1024 x 768
        ASSERT_EQ(NewApp().Create(), 0);
        ResetApplicationTimerForTests();
        root = log.Dir().string() + "/install";
        platform::fs::CreateDirectories(root + "/datas/interface");
        const std::string game = platform::fs::ToGamePath(root) + "\\";
        std::snprintf(InstallRoot(), kInstallRootSize, "%s", game.c_str());
        for (const char* name : kAllPictures)
            WritePicture(name);
        SetMusicPlayerWindow(&music);
        music.traceUpdates = false;
        ClearObjectMessageQueue();
    }
    void TearDown() override {
        ResetLoadingScreenForTests();
        SetMusicPlayerWindow(nullptr);
        ResetStartupValuesForTests();
    }
    void WritePicture(const char* name) {
        img::Image picture = img::Image::Create(img::Format::A8R8G8B8, 16, 16);
        ASSERT_EQ(img::SaveToFile(Path(name), picture, img::FileFormat::Dds), img::Status::Ok);
        platform::fs::InvalidateCache();
    }
    void RemovePicture(const char* name) {
        platform::fs::DeleteFile(Path(name));
        platform::fs::InvalidateCache();
    }
    std::string Path(const char* name) const { return root + "/datas/interface/" + name; }
    int Count(const std::string& prefix) const {
        const auto lines = DeviceLines();
        return int(std::count_if(lines.begin(), lines.end(),
                                 [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }
    // The picture (by its index in the load order) the strip shows now; -1 for none.
    int StripPicture() const {
        const CSceneLoading* s = SceneLoading();
        const LoadingFrame* f = s->StripSequence()->Frame(s->StripSequence()->CurrentFrame());
        for (int i = 0; f && i < s->PictureCount(); ++i)
            if (s->Picture(i) == f->texture)
                return i;
        return -1;
    }
    // The next tick of the worker, the clock moved on first.
    void Tick(int n, uint32_t ms = kLoadingRedrawMs) {
        clock.Advance(ms);
        pacer.Release();
        pacer.AwaitPause(n);
    }

    SteppedPacer pacer;
    fakes::TracingObject music{"music", ObjectClassId::kInterface, kNoLayer};
    std::string root;
};

TEST_F(LoadingScreen, RedrawsOncePerTickWhileTheStripCycles) {
    ASSERT_TRUE(StartLoadingScreen(5));
    pacer.AwaitPause(1);
    // The main loop draws nothing and the frame time is frozen while the worker owns the screen.
    EXPECT_EQ(app->ready, 0);
    EXPECT_EQ(LoadingScreenActive(), 1);
    EXPECT_TRUE(ApplicationTimer().IsStopped());
    EXPECT_EQ(Count("Present"), 1);
    EXPECT_EQ(Count("Clear rects=0 flags=0x3 color=0xFF202020 z=1"), 1);
    // The background, the mark and three draws of the strip.
    EXPECT_EQ(Count("DrawPrimitiveUP TRIANGLESTRIP count=2"), 5);

    std::vector<int> shown = {StripPicture()};
    for (int n = 2; n <= 4; ++n) {
        Tick(n);
        shown.push_back(StripPicture());
        EXPECT_EQ(Count("Present"), n);
    }
    EXPECT_EQ(shown, (std::vector<int>{2, 3, 4, 2}));
    // The one-frame sequences stay on their picture.
    EXPECT_EQ(SceneLoading()->MarkSequence()->CurrentFrame(), 0);
    EXPECT_EQ(SceneLoading()->Sequence(0)->CurrentFrame(), 0);

    StopLoadingScreen();
    EXPECT_FALSE(LoadingWorkerRunning());
    EXPECT_EQ(LoadingWorkersAlive(), 0);
    EXPECT_EQ(app->ready, 1);
    EXPECT_EQ(LoadingScreenActive(), 0);
    EXPECT_FALSE(ApplicationTimer().IsStopped());
    EXPECT_EQ(DeviceLines().back(), "SetTexture 0 null");
    fakes::AppTrace().clear();
    RunUpdatePass();
    EXPECT_EQ(fakes::AppTrace(), (std::vector<std::string>{"music 1012 4"}));
    EXPECT_NE(SceneLoading(), nullptr);  // kept until the next start
}

TEST_F(LoadingScreen, AnUnstoppedScreenGivesUpAfterAMinuteAndTheMainThreadFinishesIt) {
    ASSERT_TRUE(StartLoadingScreen(kLoadingKindWar));
    pacer.AwaitPause(1);
    Tick(2, kLoadingTimeoutMs);  // exactly 60 s: not yet
    EXPECT_FALSE(LoadingScreenExpired());

    clock.Advance(kLoadingRedrawMs);
    pacer.Release();
    while (!LoadingScreenExpired())
        std::this_thread::yield();
    while (LoadingWorkersAlive() != 0)
        std::this_thread::yield();
    // The worker only gave up: every flag, message and device change waits for the main thread.
    EXPECT_EQ(app->ready, 0);
    EXPECT_EQ(LoadingScreenActive(), 1);
    EXPECT_EQ(ObjectMessages().count, 0);
    EXPECT_TRUE(ApplicationTimer().IsStopped());

    ServiceLoadingScreen();
    EXPECT_FALSE(LoadingWorkerRunning());
    EXPECT_FALSE(LoadingScreenExpired());
    EXPECT_EQ(app->ready, 1);
    EXPECT_EQ(LoadingScreenActive(), 0);
    EXPECT_FALSE(ApplicationTimer().IsStopped());
    ASSERT_EQ(ObjectMessages().count, 1);
    EXPECT_EQ(ObjectMessages().entries[ObjectMessages().head].kind, kMusicPlayerResumeKind);

    ServiceLoadingScreen();  // nothing further
    EXPECT_EQ(ObjectMessages().count, 1);
}

TEST_F(LoadingScreen, MissingPictures) {
    struct Case {
        const char* name;
        int kind;
        int serverKind;
        std::vector<const char*> missing;
        bool started;
        int markFrames, stripFrames;
    };
    const Case cases[] = {
        {"everything", 5, 0, {}, true, 1, 3},
        {"no main picture", 5, 0, {"Loading002.D2S"}, false, 0, 0},
        {"no city picture", kLoadingKindCity, 0, {"Loading001.D2S"}, false, 0, 0},
        {"no age mark for the city", kLoadingKindCity, 0, {"AGE02.D2S"}, false, 0, 0},
        {"no age mark elsewhere", 5, 0, {"AGE02.D2S"}, true, 0, 3},
        {"server kind 1 reads its own mark", kLoadingKindCity, 1, {"AGE02.D2S"}, true, 1, 3},
        {"one strip picture", 5, 0, {"NEWYEAR03.D2S"}, true, 1, 2},
        {"no strip", 5, 0, {"NEWYEAR02.D2S", "NEWYEAR03.D2S", "NEWYEAR04.D2S"}, true, 1, 0},
    };
    int pauses = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : kAllPictures)
            WritePicture(name);
        for (const char* name : c.missing)
            RemovePicture(name);
        static int serverKind;
        serverKind = c.serverKind;
        SetLoadingServerKindSource([] { return serverKind; });

        ASSERT_EQ(StartLoadingScreen(c.kind), c.started);
        if (!c.started) {
            EXPECT_EQ(SceneLoading(), nullptr);
            EXPECT_FALSE(LoadingWorkerRunning());
            EXPECT_EQ(app->ready, 1);
            EXPECT_EQ(LoadingScreenActive(), 0);
            continue;
        }
        pacer.AwaitPause(++pauses);
        const CSceneLoading* s = SceneLoading();
        EXPECT_EQ(s->SequenceCount(), 1);
        EXPECT_EQ(s->MarkSequence()->FrameCount(), c.markFrames);
        EXPECT_EQ(s->StripSequence()->FrameCount(), c.stripFrames);
        // A sequence left without frames draws nothing, round after round.
        for (int round = 0; round < 3; ++round)
            Tick(++pauses);
        if (c.markFrames == 0) {
            EXPECT_EQ(s->MarkSequence()->CurrentFrame(), -1);
        }
        if (c.stripFrames == 0) {
            EXPECT_EQ(s->StripSequence()->CurrentFrame(), -1);
        }
        StopLoadingScreen();
    }
}

TEST_F(LoadingScreen, AFailedStartOverARunningScreenLeavesTheLoopDrawing) {
    ASSERT_TRUE(StartLoadingScreen(5));
    pacer.AwaitPause(1);
    RemovePicture("Loading002.D2S");
    EXPECT_FALSE(StartLoadingScreen(5));
    EXPECT_FALSE(LoadingWorkerRunning());
    EXPECT_EQ(LoadingWorkersAlive(), 0);
    EXPECT_EQ(app->ready, 1);
    EXPECT_EQ(LoadingScreenActive(), 0);
    EXPECT_FALSE(ApplicationTimer().IsStopped());
}

TEST_F(LoadingScreen, StripAndPictureRectanglesFollowTheScreenSize) {
    struct Case {
        int width, height;
        float stripTop;
    };
    for (const Case& c : {Case{1024, 768, 688.0f}, Case{1280, 1024, 917.3333f}}) {
        CSceneLoading scene(app->Device(), c.width, c.height);
        ASSERT_NE(scene.BuildLoading002(), 0);
        ASSERT_EQ(scene.StripSequence()->FrameCount(), 3);
        for (int i = 0; i < 3; ++i) {
            const LoadingFrame* f = scene.StripSequence()->Frame(i);
            EXPECT_FLOAT_EQ(f->left, 0);
            EXPECT_NEAR(f->top, c.stripTop, 0.001f);
            EXPECT_FLOAT_EQ(f->right, float(c.width));
            EXPECT_FLOAT_EQ(f->bottom, float(c.height));
            EXPECT_EQ(f->durationMs, 1000);
        }
        for (const LoadingSequence* whole : {scene.Sequence(0), scene.MarkSequence()}) {
            const LoadingFrame* f = whole->Frame(0);
            EXPECT_FLOAT_EQ(f->top, 0);
            EXPECT_FLOAT_EQ(f->Width(), float(c.width));
            EXPECT_FLOAT_EQ(f->Height(), float(c.height));
            EXPECT_FLOAT_EQ(f->topV, 0);
            EXPECT_FLOAT_EQ(f->bottomV, 0.75f);
            EXPECT_FLOAT_EQ(f->rightU, 1);
        }
        // Every picture full size, one level, 32-bit, managed, magenta keyed out.
        EXPECT_EQ(scene.PictureCount(), 5);
        EXPECT_EQ(scene.PictureInfo(0)->Width, 16u);
    }
    const auto lines = DeviceLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "CreateTexture 16x16 levels=1 usage=0x0 A8R8G8B8 pool=1"),
              lines.end());
}

TEST_F(LoadingScreen, TwoStartsInARowNeverLeaveTwoWorkers) {
    ASSERT_TRUE(StartLoadingScreen(5));
    pacer.AwaitPause(1);
    const CSceneLoading* first = SceneLoading();
    ASSERT_TRUE(StartLoadingScreen(kLoadingKindCity));
    // The first worker was joined before its loading object was deleted.
    EXPECT_LE(LoadingWorkersAlive(), 1);
    pacer.AwaitPause(2);
    EXPECT_EQ(LoadingWorkersAlive(), 1);
    EXPECT_NE(SceneLoading(), nullptr);
    (void)first;
    StopLoadingScreen();
    EXPECT_EQ(LoadingWorkersAlive(), 0);
}

TEST_F(LoadingScreen, ADeviceLostWhileLoadingIsResetByTheMainLoopAfterTheStop) {
    gfx::FailNext(app->Device(), gfx::FailPoint::Present, gfx::D3DERR_DEVICELOST);
    ASSERT_TRUE(StartLoadingScreen(5));
    pacer.AwaitPause(1);
    EXPECT_TRUE(SceneLoading()->DeviceLossSeen());
    const int presents = Count("Present");
    Tick(2);
    Tick(3);
    EXPECT_EQ(Count("Present"), presents);  // nothing further presented
    EXPECT_EQ(Count("Reset"), 0);           // and never reset from the worker
    EXPECT_FALSE(app->deviceLost);

    StopLoadingScreen();
    EXPECT_TRUE(app->deviceLost);  // the main loop's lost-device path takes over
    EXPECT_EQ(app->ready, 1);
}

TEST_F(LoadingScreen, SequenceSteps) {
    // A two-frame sequence: once through, with a pause between the rounds, and endless.
    struct Case {
        int32_t looping, pause;
        std::vector<int> frames;  // the current frame after each due step
    };
    const Case cases[] = {{0, 0, {0, 1, -1}}, {1, 500, {0, 1, -1, 0}}, {1, 0, {0, 1, 0, 1}}};
    for (const Case& c : cases) {
        LoadingSequence s;
        s.looping = c.looping;
        s.loopPauseMs = c.pause;
        for (int i = 0; i < 2; ++i) {
            auto f = std::make_unique<LoadingFrame>();
            f->durationMs = 100;
            s.AddFrame(std::move(f));
        }
        s.Start(1000);
        std::vector<int> seen;
        for (int step = 0; step < int(c.frames.size()); ++step) {
            s.AdvanceIfDue(s.NextSwitchTime() - 1);  // not yet due
            s.AdvanceIfDue(s.NextSwitchTime());
            seen.push_back(s.CurrentFrame());
        }
        EXPECT_EQ(seen, c.frames) << c.looping << " " << c.pause;
    }
}

}  // namespace

namespace {

TEST(ApplicationTimerTest, AStoppedSpanDoesNotCount) {
    platform::base::ManualClock clock(5000);
    platform::base::ScopedClock scoped(clock);
    AppTimer t;
    t.Reset();
    clock.Advance(1500);
    EXPECT_DOUBLE_EQ(t.Seconds(), 1.5);
    EXPECT_DOUBLE_EQ(t.Elapsed(), 1.5);
    // The loading screen: reset, then stopped while the map loads.
    t.Reset();
    t.Stop();
    clock.Advance(20000);
    EXPECT_DOUBLE_EQ(t.Seconds(), 0.0);
    EXPECT_DOUBLE_EQ(t.Elapsed(), 0.0);
    t.Stop();  // a second stop keeps the first stop's time
    t.Start();
    EXPECT_DOUBLE_EQ(t.Elapsed(), 0.0);  // the first frame after the load is not 20 s long
    clock.Advance(250);
    EXPECT_DOUBLE_EQ(t.Seconds(), 0.25);
    EXPECT_DOUBLE_EQ(t.Elapsed(), 0.25);
    t.Start();  // running: nothing
    EXPECT_DOUBLE_EQ(t.Seconds(), 0.25);
}

// A scripted run's fixed step holds for the timer's frames, fast or slow, but not while the
// timer stands; its running time stays the real one.
TEST(ApplicationTimerTest, AFixedFrameStepGivesEveryRunningFrameItsLength) {
    platform::base::ManualClock clock(5000);
    platform::base::ScopedClock scoped(clock);
    AppTimer t;
    t.Reset();
    SetFixedFrameStep(30);
    clock.Advance(400);
    EXPECT_DOUBLE_EQ(t.Elapsed(), 0.03) << "a slow frame";
    clock.Advance(5);
    EXPECT_DOUBLE_EQ(t.Elapsed(), 0.03) << "a fast frame";
    EXPECT_DOUBLE_EQ(t.Seconds(), 0.405);
    t.Stop();
    clock.Advance(1000);
    EXPECT_DOUBLE_EQ(t.Elapsed(), 0.0);
    t.Start();
    SetFixedFrameStep(0);
    clock.Advance(250);
    EXPECT_DOUBLE_EQ(t.Elapsed(), 0.25);
}

}  // namespace

namespace {
struct MapAt final : MapNumberLink {
    int32_t map = 0;
    int32_t CurrentMapNumber() override { return map; }
};
}  // namespace

TEST(LoadingTransition, OnlyTheCityAndMap5001EitherWay) {
    MapAt current;
    SetMapNumberLink(&current);
    struct Case {
        int kind;
        int32_t map;
        bool transition;
    };
    const Case cases[] = {{101, 5001, true}, {5001, 101, true}, {101, 101, false},
                          {5001, 5001, false}, {801, 5001, false}, {101, 801, false},
                          {5001, 0, false}, {0, 5001, false}};
    for (const Case& c : cases) {
        current.map = c.map;
        EXPECT_EQ(IsLoadingTransition101And5001(c.kind), c.transition)
            << "kind " << c.kind << ", map " << c.map;
    }
    SetMapNumberLink(nullptr);
    EXPECT_FALSE(IsLoadingTransition101And5001(101));  // no world: no current map
}
