/*
 * Measures each frame as the difference between two timer readings and derives the rates from it.
 * One static clock holds the state; FrameClockTick must run before the getters, which return what
 * the last tick stored.
 */
#include "framework/FrameClock.h"

#include "platform/base/Clock.h"

namespace {

uint32_t g_fixedStep = 0;

FrameClock Started() {
    FrameClock clock;
    clock.now = platform::base::timeGetTime();
    clock.previous = clock.now;
    return clock;
}

}  // namespace

FrameClock& GetFrameClock() {
    static FrameClock clock = Started();
    return clock;
}

void ResetFrameClock() {
    GetFrameClock() = Started();
}

void FrameClockTick() {
    FrameClock& c = GetFrameClock();
    c.now = platform::base::timeGetTime();
    c.deltaMs = c.now - c.previous;  // unsigned: the 32-bit wrap gives the right difference
    c.previous = c.now;
    // Replaces the delta only after previous has taken the real time, so switching the step off
    // resumes with one frame's real length, not a backlog.
    if (g_fixedStep != 0)
        c.deltaMs = g_fixedStep;
    c.stepped += c.deltaMs;
    if (c.deltaMs == 0) {
        c.deltaSeconds = 0;
        return;
    }
    // A 16 ms frame gives 0.016 seconds and 62.5 frames per second.
    c.deltaSeconds = static_cast<float>(c.deltaMs / 1000.0);
    c.perSecond = static_cast<float>(1000.0 / c.deltaMs);
}

void SetFixedFrameStep(uint32_t ms) {
    g_fixedStep = ms;
}

uint32_t FixedFrameStep() {
    return g_fixedStep;
}

uint32_t WorldTickCount() {
    return g_fixedStep != 0 ? GetFrameClock().stepped : platform::base::GetTickCount();
}

uint32_t GetFrameTime() {
    return GetFrameClock().now;
}
uint32_t GetFrameDeltaMs() {
    return GetFrameClock().deltaMs;
}
float GetFrameSeconds() {
    return GetFrameClock().deltaSeconds;
}
float GetFramesPerSecond() {
    return GetFrameClock().perSecond;
}
