/*
 * Checks how often a refused SDL video start is tried again and how long the pauses between tries
 * are. A start function that fails a set number of times and a pause function that only records
 * stand in for the real ones. They share their counters with the test through globals, which must
 * be reset before each case.
 */
#include "platform/window/SdlVideo.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace pw = platform::window;

namespace {

int g_failuresLeft = 0;
int g_starts = 0;
std::vector<int> g_pauses;

// Refuses the first starts as a busy display would, then starts SDL for real.
int FlakyStart(uint32_t flags) {
    ++g_starts;
    if (g_failuresLeft > 0) {
        --g_failuresLeft;
        SDL_SetError("connection refused");
        return -1;
    }
    return SDL_InitSubSystem(flags);
}

void RecordPause(int ms) {
    g_pauses.push_back(ms);
}

}  // namespace

// SDL's display-less driver stands in for a display that refuses a few connections first.
TEST(SdlVideo, ADriverThatRefusesAtFirstIsTriedAgainAFewTimesWithShortPauses) {
    const char* before = std::getenv("SDL_VIDEODRIVER");
    // Copied, because changing the variable may invalidate the pointer that getenv returned.
    const std::string saved = before ? before : "";
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    pw::SetVideoStartForTests(&FlakyStart, &RecordPause);
    struct Case {
        int failures;
        bool started;
        int starts;
        std::vector<int> pauses;
    } cases[] = {
        {0, true, 1, {}},
        {2, true, 3, {50, 100}},
        {3, true, 4, {50, 100, 200}},
        {4, false, 4, {50, 100, 200}},
        {100, false, 4, {50, 100, 200}},
    };
    // With 3 failures the fourth start succeeds after pauses of 50, 100 and 200 ms. With 4 the
    // tries are used up, and no pause follows the last one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failures);
        g_failuresLeft = c.failures;
        g_starts = 0;
        g_pauses.clear();
        const bool started = pw::AcquireSdlVideo();
        EXPECT_EQ(started, c.started);
        EXPECT_EQ(g_starts, c.starts);
        EXPECT_EQ(g_pauses, c.pauses);
        if (started)
            pw::ReleaseSdlVideo();
    }
    pw::SetVideoStartForTests(nullptr, nullptr);
    if (before)
        ::setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
    else
        ::unsetenv("SDL_VIDEODRIVER");
}
