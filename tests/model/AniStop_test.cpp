/*
 * Checks a timed freeze of a model's animation. Once armed, each tick looks at the instance's
 * time; when that lies in the given window, it is held until the hold seconds have passed, and
 * then the time jumps to the given end value. A listener hears of the times that are set.
 */
#include "model/AniStop.h"

#include <gtest/gtest.h>

#include "model/D3DModel.h"

namespace {

struct Listener : AniStopListener {
    std::vector<float> times;
    void SetTime(float t) override { times.push_back(t); }
};

TEST(AniStop, HoldsThenResumes) {
    ModelInstance inst;
    inst.time = 5120.7f;
    Listener l;
    AniStop s;
    s.SetListener(&l);
    s.Start(&inst, 3000, 23500, 2.0f, 23500);
    EXPECT_TRUE(s.IsRunning());
    for (int i = 0; i < 19; ++i) {
        s.Tick(0.1f);
        // The latched time loses its fraction: 5120.7 is held as 5120.
        EXPECT_FLOAT_EQ(inst.time, 5120.0f) << i;
        inst.time += 160.0f;  // the playback moves on between ticks
    }
    s.Tick(0.1f);  // elapsed reaches 2.0 s
    EXPECT_FLOAT_EQ(inst.time, 23500.0f);
    EXPECT_FALSE(s.IsRunning());
    inst.time = 100.0f;
    s.Tick(0.1f);
    EXPECT_FLOAT_EQ(inst.time, 100.0f);  // no longer acting
    EXPECT_EQ(l.times.size(), 20u);
    EXPECT_FLOAT_EQ(l.times.back(), 23500.0f);
}

TEST(AniStop, WindowEndsLatchAndLateWindowsShortenTheHold) {
    struct Case {
        float time;
        bool latches;
    };
    // Both ends belong to the window. 23500.5 fails because the window is tested before the
    // fraction is dropped.
    for (const Case& c :
         {Case{3000.0f, true}, Case{23500.0f, true}, Case{2999.0f, false}, Case{23500.5f, false}}) {
        ModelInstance inst;
        inst.time = c.time;
        AniStop s(&inst, 3000, 23500, 1.0f, 9);
        s.Tick(0.5f);
        EXPECT_EQ(s.Latched(), c.latches) << c.time;
    }
    ModelInstance inst;
    inst.time = 0;
    AniStop s(&inst, 3000, 23500, 1.0f, 9);
    // 0.6 s pass outside the window, so the hold at 4000 gets only the rest of the second: at 0.9
    // s it still holds, at 1.1 s it ends.
    s.Tick(0.6f);
    inst.time = 4000.0f;
    s.Tick(0.3f);
    EXPECT_FLOAT_EQ(inst.time, 4000.0f);
    s.Tick(0.2f);  // elapsed counts from arming
    EXPECT_FLOAT_EQ(inst.time, 9.0f);
}

TEST(AniStop, StopKinds) {
    struct Case {
        int kind;
        float want;
    };
    // Kind 1 jumps to the window's start, 2 to its end, 3 to the end value, and 0 leaves the time
    // alone.
    for (const Case& c :
         {Case{1, 3000.0f}, Case{2, 23500.0f}, Case{3, 7777.0f}, Case{0, 5000.0f}}) {
        ModelInstance inst;
        inst.time = 5000.0f;
        AniStop s;
        s.Start(&inst, 3000, 23500, 2.0f, 7777);
        s.Tick(0.1f);
        inst.time = 5000.0f;
        s.Stop(c.kind);
        EXPECT_FLOAT_EQ(inst.time, c.want) << c.kind;
        EXPECT_FALSE(s.IsRunning());
        s.Tick(0.1f);
        EXPECT_FLOAT_EQ(inst.time, c.want);
    }
    AniStop idle;
    idle.Stop(3);  // without an instance only clears
    EXPECT_FALSE(idle.IsRunning());
}

}  // namespace
