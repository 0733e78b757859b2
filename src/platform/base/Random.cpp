#include "platform/base/Random.h"

namespace platform::base {
namespace {
uint32_t g_state = 1;  // the runtime's state before any srand
}

int crt_rand() {
    g_state = g_state * 214013u + 2531011u;
    return static_cast<int>((g_state >> 16) & 0x7FFF);
}

void crt_srand(uint32_t seed) {
    g_state = seed;
}

}  // namespace platform::base
