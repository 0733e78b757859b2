#pragma once
// The classic Windows C runtime generator, which the game's arithmetic depends on
// (it divides by 32767): state = state * 214013 + 2531011, result = bits 16 to 30. The state is
// per thread and starts at 1 in every thread, as in the multithreaded runtime.
#include <cstdint>

namespace platform::base {

constexpr int kRandMax = 32767;

int crt_rand();
void crt_srand(uint32_t seed);

// A seed from the system's entropy source (the clock mixed in when it cannot be read).
uint32_t EntropySeed();

}  // namespace platform::base
