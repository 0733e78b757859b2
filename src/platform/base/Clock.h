#pragma once
// Time as the game reads it: the 32-bit millisecond tick clock (GetTickCount), the multimedia
// clock (timeGetTime), the application timer in seconds, and Sleep. Tests install a
// ManualClock so that every time-driven behaviour can be driven step by step.
#include <cstdint>

namespace platform::base {

class ClockSource {
public:
    virtual ~ClockSource() = default;
    virtual uint32_t TickMs() = 0;        // GetTickCount: wraps after 49.7 days
    virtual uint32_t MultimediaMs() = 0;  // timeGetTime
    virtual double AppSeconds() = 0;      // the application timer
    virtual void SleepMs(uint32_t ms) = 0;
};

// The clocks of the machine (monotonic).
ClockSource& SystemClock();

// A clock that moves only when told to. Sleep advances it.
class ManualClock final : public ClockSource {
public:
    explicit ManualClock(uint32_t startMs = 0) : ms_(startMs) {}
    uint32_t TickMs() override { return ms_; }
    uint32_t MultimediaMs() override { return ms_; }
    double AppSeconds() override { return ms_ / 1000.0; }
    void SleepMs(uint32_t ms) override { ms_ += ms; }
    void Set(uint32_t ms) { ms_ = ms; }
    void Advance(uint32_t ms) { ms_ += ms; }

private:
    uint32_t ms_;
};

// Installs the clock every call below reads; nullptr goes back to SystemClock().
// The clock must outlive its installation.
void SetClockSource(ClockSource* clock);
ClockSource& CurrentClock();

uint32_t GetTickCount();
uint32_t timeGetTime();
double AppTimerSeconds();
void Sleep(uint32_t ms);

// RAII installation for tests.
class ScopedClock {
public:
    explicit ScopedClock(ClockSource& clock) { SetClockSource(&clock); }
    ~ScopedClock() { SetClockSource(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace platform::base
