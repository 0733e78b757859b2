#include "platform/base/Random.h"

#include <sys/random.h>

#include <chrono>

namespace platform::base {
namespace {
// Each thread has its own state, starting at 1, as in the multithreaded Windows runtime; a
// worker's draws never move the main thread's sequence (and two threads never race on it).
thread_local uint32_t g_state = 1;
}  // namespace

int crt_rand() {
    g_state = g_state * 214013u + 2531011u;
    return static_cast<int>((g_state >> 16) & 0x7FFF);
}

void crt_srand(uint32_t seed) {
    g_state = seed;
}

uint32_t EntropySeed() {
    uint32_t seed = 0;
    if (getrandom(&seed, sizeof seed, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof seed))
        return seed;
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return static_cast<uint32_t>(now ^ (now >> 32));
}

}  // namespace platform::base
