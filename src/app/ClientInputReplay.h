#pragma once
// CLIENT_INPUT=file replays a script of frame-numbered keys, text and clicks (the format of
// platform/window/InputReplay.h) into the main window, for scripted runs and road tests. Off
// unless the setting names a file.
#include <string>

// Reads the setting; when it names a readable script, hooks the frame steps (after whatever
// observer is installed, which keeps running) and delivers each frame's events right after that
// frame was presented. False when the setting is empty or the script cannot be used.
bool StartClientInputReplay();
// The same with a script given as text (tests).
bool StartClientInputReplayText(const std::string& script);
void StopClientInputReplay();
// Frames presented since the replay started.
long ClientInputReplayFrame();
