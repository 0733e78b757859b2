/*
 * Checks that Sleep moves a manual clock on for both tick readers, and that the system clock
 * advances.
 */
#include "platform/base/Clock.h"

#include <gtest/gtest.h>

namespace pb = platform::base;

TEST(Clock, ManualClockDrivesEveryReaderAndWraps) {
    pb::ManualClock clock(0xFFFFFFF0u);
    pb::ScopedClock use(clock);
    EXPECT_EQ(pb::GetTickCount(), 0xFFFFFFF0u);
    pb::Sleep(0x20);
    EXPECT_EQ(pb::GetTickCount(), 0x10u);  // 32-bit wrap, as the tick counter does
    EXPECT_EQ(pb::timeGetTime(), 0x10u);
}

TEST(Clock, SystemClockMovesForward) {
    uint32_t a = pb::timeGetTime();
    pb::Sleep(5);
    uint32_t b = pb::timeGetTime();
    // The unsigned difference stays right across a wrap; 4 instead of 5 leaves room for
    // millisecond rounding.
    EXPECT_GE(static_cast<uint32_t>(b - a), 4u);
}
