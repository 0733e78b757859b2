#pragma once
// Test doubles of the web layer: a launcher that records what it would start, and a Flash
// player with a control whose answers and events a test scripts.
#include <string>
#include <utility>
#include <vector>

#include "platform/web/BrowserHost.h"
#include "platform/web/FlashPlayer.h"

namespace platform::web::testing {

class RecordingLauncher final : public ProgramLauncher {
public:
    bool Launch(const std::vector<std::string>& argv) override {
        launched.push_back(argv);
        return succeed;
    }
    std::vector<std::vector<std::string>> launched;
    bool succeed = true;
};

class ScriptedFlashPlayer final : public FlashPlayer {
public:
    // Script.
    bool loads = true;
    // Record.
    std::string moviePath;
    std::vector<std::pair<std::string, std::string>> variables;
    std::vector<uint32_t> forwarded;
    int x = 0, y = 0, width = 0, height = 0;
    uint32_t background = 0;

    // Events as the control would raise them.
    void FireFSCommand(const std::string& command, const std::string& args) {
        if (listener_)
            listener_->OnFSCommand(command, args);
    }
    void FireFlashCall(const std::string& request) {
        if (listener_)
            listener_->OnFlashCall(request);
    }
    void FireReadyState(int state) {
        if (listener_)
            listener_->OnReadyStateChange(state);
    }
    void FinishMovie() { playing_ = false; }

    bool HasControl() const override { return true; }
    void SetListener(FlashListener* listener) override { listener_ = listener; }
    bool LoadMovie(const std::string& path) override {
        moviePath = path;
        playing_ = loads;
        return loads;
    }
    bool Play() override {
        if (moviePath.empty() || !loads)
            return false;
        playing_ = true;
        return true;
    }
    void Stop() override { playing_ = false; }
    bool IsPlaying() const override { return playing_; }
    void GotoFrame(int f) override {
        frame_ = f;
        Play();
    }
    int CurrentFrame() const override { return frame_; }
    void SetVariable(const std::string& n, const std::string& v) override {
        variables.emplace_back(n, v);
    }
    void SetBackgroundColor(uint32_t rgb) override { background = rgb; }
    void SetPosition(int px, int py, int w, int h) override {
        x = px;
        y = py;
        width = w;
        height = h;
    }
    bool Draw(uint8_t* pixels, int w, int h, int pitch) override {
        if (!pixels)
            return false;
        for (int row = 0; row < h; ++row)
            for (int col = 0; col < w * 4; ++col)
                pixels[row * pitch + col] = 0xFF;
        return true;
    }
    bool ForwardMessage(uint32_t message, window::WPARAM, window::LPARAM) override {
        forwarded.push_back(message);
        return true;
    }

private:
    FlashListener* listener_ = nullptr;
    bool playing_ = false;
    int frame_ = 0;
};

}  // namespace platform::web::testing
