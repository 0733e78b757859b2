#include "app/ClientInputReplay.h"

#include <memory>
#include <vector>

#include "app/CDirectX.h"
#include "framework/Log.h"
#include "platform/base/Environment.h"
#include "platform/fs/FileSystem.h"
#include "platform/window/InputReplay.h"
#include "platform/window/Window.h"

namespace {

std::unique_ptr<platform::window::InputReplay> g_replay;
FrameStepObserver g_previous = nullptr;
long g_frame = 0;

void OnFrameStep(const char* step) {
    if (g_previous)
        g_previous(step);
    if (!g_replay || std::string(step) != "present")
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
    g_replay = std::move(replay);
    g_frame = 0;
    if (!chained) {
        g_previous = GetFrameStepObserver();
        SetFrameStepObserver(&OnFrameStep);
    }
    LogLine("CLIENT_INPUT: %zu frames of input", g_replay->Steps().size());
    return true;
}

bool StartClientInputReplay() {
    const std::string path = platform::base::GetEnvironmentSetting("CLIENT_INPUT");
    if (path.empty())
        return false;
    std::vector<uint8_t> bytes;
    if (!platform::fs::ReadWholeFile(path, bytes)) {
        LogLine("CLIENT_INPUT: cannot read %s", path.c_str());
        return false;
    }
    return StartClientInputReplayText(std::string(bytes.begin(), bytes.end()));
}

void StopClientInputReplay() {
    if (g_replay)
        SetFrameStepObserver(g_previous);
    g_replay.reset();
    g_previous = nullptr;
    g_frame = 0;
}

long ClientInputReplayFrame() {
    return g_frame;
}
