/*
 * Widens a 32-bit tick to 64 bits from the last reading and a wrap count, which the reset clears.
 */
#include "windows/slots/SlotClock.h"

#include "app/AppTimer.h"
#include "framework/FrameClock.h"

namespace {
uint32_t g_lastTick = 0;
uint64_t g_wraps = 0;
bool g_started = false;
}  // namespace

uint64_t SlotTickMs() {
    const uint32_t now = WorldTickCount();
    if (g_started && now < g_lastTick)
        ++g_wraps;
    g_started = true;
    g_lastTick = now;
    // After one wrap, tick 5 reads 4294967301.
    return g_wraps << 32 | now;
}

double SlotAppSeconds() {
    return ApplicationTimer().Seconds();
}

void ResetSlotTickForTests() {
    g_lastTick = 0;
    g_wraps = 0;
    g_started = false;
}
