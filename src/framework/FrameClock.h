#pragma once
// The per-frame clock: the multimedia time at the start of the frame and the frame's duration,
// read by the timed units, the draw code and the map meshes.
#include <cstdint>

struct FrameClock {
    uint32_t now = 0;        // timeGetTime() at the start of the current frame, ms
    uint32_t previous = 0;   // now at the previous tick
    uint32_t deltaMs = 0;    // now - previous
    float deltaSeconds = 0;  // deltaMs / 1000; 0 when deltaMs is 0
    float perSecond = 0;     // 1000 / deltaMs; unchanged when deltaMs is 0
    // The frame clock's own time: the sum of the frames' deltas, so the real time in play and
    // the fixed step times the frames in a scripted run; wraps like the tick count.
    uint32_t stepped = 0;
};

// The one clock of the process; on first use now and previous are both timeGetTime().
FrameClock& GetFrameClock();
// Starts the clock afresh at the current timeGetTime() (process start, and tests).
void ResetFrameClock();

// Start of a frame, once a frame before the timed units run.
void FrameClockTick();
// The length every frame takes on the frame clock (ms; 0, the default, for each frame's real
// length). A scripted run sets one, so that what a frame of its script shows does not hang on
// how fast the machine draws: the timed motions (a walk, a camera turn, a rising hit number, a
// fade) move by the same step in every frame, on a slow machine and a fast one alike. The
// frame's time (`now`) stays the real one.
void SetFixedFrameStep(uint32_t ms);
// The step set above (0: none).
uint32_t FixedFrameStep();
// What the once-a-second jobs of the world (the visibility scan, the clones' steps) count by:
// the tick count, or in a scripted run the frame clock's own time, so that a visitor a script's
// frames show for a second is scanned in them on a fast machine as on a slow one.
uint32_t WorldTickCount();
uint32_t GetFrameTime();
uint32_t GetFrameDeltaMs();
float GetFrameSeconds();
float GetFramesPerSecond();
