#pragma once
// The clocks of the slot objects: a 64-bit millisecond tick that never wraps (the machine's
// 32-bit tick wraps after 49.7 days, and a cool-down spanning the wrap would otherwise never end
// or end at once) and the application clock in seconds.
#include <cstdint>

// The 32-bit tick widened: every reading that comes out smaller than the one before counts one
// more wrap. The slot objects read it every frame, far more often than once per wrap. It is the
// world's tick (framework/FrameClock.h): in a scripted run the frame clock's own time, so that a
// cool-down's shade in a script's pictures does not hang on how fast the machine draws.
uint64_t SlotTickMs();
// The application time in seconds (the work-progress overlay).
double SlotAppSeconds();
// Forgets the wraps seen so far (tests start their manual clocks anew).
void ResetSlotTickForTests();
