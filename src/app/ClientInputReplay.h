#pragma once
// CLIENT_INPUT=file replays a script of frame-numbered keys, text and clicks (the format of
// platform/window/InputReplay.h) into the main window, for scripted runs and road tests. Off
// unless the setting names a file.
#include <cstdint>
#include <string>

// Reads the setting; when it names a readable script, hooks the frame steps (after whatever
// observer is installed, which keeps running) and delivers each frame's events right after that
// frame was presented. A frame with waits is entered once the log has shown each of their texts
// since the script started. False when the setting is empty or the script cannot be used.
bool StartClientInputReplay();
// The same with a script given as text (tests).
bool StartClientInputReplayText(const std::string& script);
void StopClientInputReplay();
// The script's frame: frames presented since the replay started, less those it held.
long ClientInputReplayFrame();
// Presents at which a wait held the script (the script's frames stood still).
long ClientInputReplayHeldFrames();
// The presents one wait holds at most before it gives up and the script goes on.
constexpr long kClientInputWaitLimit = 6000;
// The step every frame of a scripted run takes on the frame clock (ms): about the rate a quiet
// machine draws the demo at under Xvfb, which the roads' frame numbers were set by.
constexpr uint32_t kClientInputFrameStepMs = 30;
