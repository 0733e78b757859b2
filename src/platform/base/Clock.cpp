/*
 * Routes the time functions through one replaceable clock. Each call looks up the installed source
 * and falls back to the machine's monotonic clock when none is set, so a change takes effect from
 * the next call. The installed pointer is atomic but not owned.
 */
#include "platform/base/Clock.h"

#include <atomic>
#include <ctime>

namespace platform::base {
namespace {

uint64_t MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

class RealClock final : public ClockSource {
public:
    // The cast keeps the low 32 bits, so the count returns to 0 after 4294967295; differences
    // should be taken in unsigned 32-bit arithmetic.
    uint32_t TickMs() override { return static_cast<uint32_t>(MonotonicNs() / 1000000ull); }
    uint32_t MultimediaMs() override { return static_cast<uint32_t>(MonotonicNs() / 1000000ull); }
    double AppSeconds() override { return static_cast<double>(MonotonicNs() - start_) / 1e9; }
    void SleepMs(uint32_t ms) override {
        // 1500 ms becomes 1 s and 500000000 ns. When a signal interrupts the sleep, nanosleep
        // writes the remaining time back into ts and the loop sleeps just that.
        timespec ts{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
        while (nanosleep(&ts, &ts) != 0) {
        }
    }

private:
    // Application seconds count from the construction of this object, which is the first use of
    // SystemClock.
    uint64_t start_ = MonotonicNs();
};

std::atomic<ClockSource*> g_clock{nullptr};

}  // namespace

ClockSource& SystemClock() {
    static RealClock clock;
    return clock;
}

void SetClockSource(ClockSource* clock) {
    g_clock.store(clock);
}

ClockSource& CurrentClock() {
    ClockSource* c = g_clock.load();
    return c ? *c : SystemClock();
}

uint32_t GetTickCount() {
    return CurrentClock().TickMs();
}
uint32_t timeGetTime() {
    return CurrentClock().MultimediaMs();
}
double AppTimerSeconds() {
    return CurrentClock().AppSeconds();
}
void Sleep(uint32_t ms) {
    CurrentClock().SleepMs(ms);
}

}  // namespace platform::base
