#include "app/AppTimer.h"

#include "framework/FrameClock.h"
#include "platform/base/Clock.h"

double AppTimer::Now() const {
    return stopped_ ? stoppedAt_ : platform::base::AppTimerSeconds();
}

void AppTimer::Reset() {
    const double now = platform::base::AppTimerSeconds();
    base_ = now;
    lastElapsed_ = now;
    stoppedAt_ = 0;
    stopped_ = false;
}

void AppTimer::Start() {
    const double now = platform::base::AppTimerSeconds();
    if (stopped_)
        base_ += now - stoppedAt_;
    stoppedAt_ = 0;
    lastElapsed_ = now;
    stopped_ = false;
}

void AppTimer::Stop() {
    if (stopped_)
        return;
    const double now = platform::base::AppTimerSeconds();
    stoppedAt_ = now;
    lastElapsed_ = now;
    stopped_ = true;
}

double AppTimer::Seconds() const {
    return Now() - base_;
}

double AppTimer::Elapsed() {
    const double now = Now();
    const double elapsed = now - lastElapsed_;
    lastElapsed_ = now;
    // A scripted run's frames all take its fixed step here too: the interface's fades and
    // clocks, the sky and the world's weather count by this, and would otherwise move by the
    // machine's speed while the motions on the frame clock do not.
    if (const uint32_t step = FixedFrameStep(); step != 0 && !stopped_)
        return step / 1000.0;
    return elapsed;
}

AppTimer& ApplicationTimer() {
    static AppTimer timer = [] {
        AppTimer t;
        t.Reset();
        return t;
    }();
    return timer;
}

void ResetApplicationTimerForTests() {
    ApplicationTimer().Reset();
}
