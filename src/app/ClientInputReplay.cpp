#include "app/ClientInputReplay.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/CDirectX.h"
#include "framework/FrameClock.h"
#include "framework/Log.h"
#include "platform/base/Environment.h"
#include "platform/fs/FileSystem.h"
#include "platform/window/InputReplay.h"
#include "platform/window/Window.h"

namespace {

std::unique_ptr<platform::window::InputReplay> g_replay;
FrameStepObserver g_previous = nullptr;
long g_frame = 0;
long g_held = 0;       // presents at which the script stood still, in all
long g_holding = 0;    // presents the current wait has held so far
// CLIENT_INPUT_WAIT_LIMIT: a shorter bound for runs whose awaited lines may never come (a lying
// server's).
long g_waitLimit = kClientInputWaitLimit;
LogLineObserver g_previousLog = nullptr;

// The texts the script waits for, and which of them the log has shown since it started. Log
// lines come from any thread (the loading thread logs too).
std::mutex g_seenMutex;
std::vector<std::string> g_awaited;
std::set<std::string> g_seen;

constexpr const char* kOwnLinePrefix = "CLIENT_INPUT:";

void OnLogLine(const char* line) {
    if (g_previousLog)
        g_previousLog(line);
    // The replay's own lines name the texts it waits for; they are not what it waits for.
    if (std::strncmp(line, kOwnLinePrefix, std::strlen(kOwnLinePrefix)) == 0)
        return;
    std::lock_guard<std::mutex> lock(g_seenMutex);
    for (const std::string& text : g_awaited)
        if (std::strstr(line, text.c_str()))
            g_seen.insert(text);
}

bool Seen(const std::string& text) {
    std::lock_guard<std::mutex> lock(g_seenMutex);
    return g_seen.count(text) != 0;
}

// Whether the script may go on to this frame; false holds it for this present. A wait that
// outlasts its limit gives up (logged), so that a run whose text never comes still ends.
bool MayEnter(long frame) {
    for (const std::string& text : g_replay->WaitsDue(frame)) {
        if (Seen(text))
            continue;
        if (g_holding == 0)
            LogLine("CLIENT_INPUT: frame %ld waits for \"%s\"", frame, text.c_str());
        if (g_holding < g_waitLimit) {
            ++g_holding;
            ++g_held;
            return false;
        }
        LogLine("CLIENT_INPUT: frame %ld gave up waiting for \"%s\"", frame, text.c_str());
        std::lock_guard<std::mutex> lock(g_seenMutex);
        g_seen.insert(text);
    }
    if (g_holding > 0)
        LogLine("CLIENT_INPUT: frame %ld went on after %ld frames", frame, g_holding);
    g_holding = 0;
    return true;
}

void OnFrameStep(const char* step) {
    if (g_previous)
        g_previous(step);
    if (!g_replay || std::string(step) != "present")
        return;
    if (!MayEnter(g_frame + 1))
        return;
    ++g_frame;
    if (platform::window::Window* w = platform::window::MainWindow())
        g_replay->DeliverFrame(g_frame, *w);
}

}  // namespace

bool StartClientInputReplayText(const std::string& script) {
    auto replay = std::make_unique<platform::window::InputReplay>();
    std::string error;
    if (!replay->Parse(script, &error)) {
        LogLine("CLIENT_INPUT: %s", error.c_str());
        return false;
    }
    const bool chained = g_replay != nullptr;
    {
        std::lock_guard<std::mutex> lock(g_seenMutex);
        g_awaited.clear();
        g_seen.clear();
        for (const platform::window::ReplayStep& step : replay->Steps())
            g_awaited.insert(g_awaited.end(), step.waits.begin(), step.waits.end());
    }
    g_replay = std::move(replay);
    g_frame = 0;
    g_held = 0;
    g_holding = 0;
    if (!chained) {
        g_previous = GetFrameStepObserver();
        SetFrameStepObserver(&OnFrameStep);
        g_previousLog = SetLogLineObserver(&OnLogLine);
    }
    // A script names frames, and its pictures show what those frames hold: a click at frame N
    // must meet the character, the camera and the timed motions where they stood when the script
    // was written, however fast this machine draws.
    SetFixedFrameStep(kClientInputFrameStepMs);
    LogLine("CLIENT_INPUT: %zu frames of input", g_replay->Steps().size());
    return true;
}

bool StartClientInputReplay() {
    const std::string path = platform::base::GetEnvironmentSetting("CLIENT_INPUT");
    if (path.empty())
        return false;
    const long limit =
        platform::base::GetEnvironmentNumber("CLIENT_INPUT_WAIT_LIMIT", kClientInputWaitLimit);
    g_waitLimit = limit > 0 && limit < kClientInputWaitLimit ? limit : kClientInputWaitLimit;
    std::vector<uint8_t> bytes;
    if (!platform::fs::ReadWholeFile(path, bytes)) {
        LogLine("CLIENT_INPUT: cannot read %s", path.c_str());
        return false;
    }
    return StartClientInputReplayText(std::string(bytes.begin(), bytes.end()));
}

void StopClientInputReplay() {
    if (g_replay) {
        SetFrameStepObserver(g_previous);
        SetLogLineObserver(g_previousLog);
    }
    if (g_replay)
        SetFixedFrameStep(0);
    g_replay.reset();
    g_previous = nullptr;
    g_previousLog = nullptr;
    g_frame = 0;
    g_held = 0;
    g_holding = 0;
    std::lock_guard<std::mutex> lock(g_seenMutex);
    g_awaited.clear();
    g_seen.clear();
}

long ClientInputReplayFrame() {
    return g_frame;
}

long ClientInputReplayHeldFrames() {
    return g_held;
}
