/*
 * Stands in for the Flash player behind the window host. The host hands over its site and event
 * sink through Connect, and from then on Raise and Invalidate call back into the host through
 * those two pointers. Host calls either leave their arguments in public fields or add a line to
 * one ordered list, which a test compares afterwards. Play, Stop and FinishMovie share one playing
 * flag, which IsPlaying reports.
 */
#pragma once
// A Flash control whose answers a test scripts and whose site calls and events a test raises.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/web/FlashPlayer.h"

namespace fakes {

// Draws every pixel of its area in one colour; records what the host asked of it.
class ScriptedFlashControl final : public platform::web::FlashPlayer {
public:
    using Arg = platform::web::FlashEventArgument;
    // Script.
    bool loads = true;
    // Draw copies this value into the pixels as it stands, so the top byte stays 0 here.
    uint32_t colour = 0x0000FF00;  // 0x00RRGGBB
    // Record.
    std::string moviePath;
    std::vector<std::pair<std::string, std::string>> variables;
    std::vector<std::pair<uint32_t, platform::window::LPARAM>> forwarded;
    std::vector<std::string> calls;  // "play", "stop", "goto:N", ...
    platform::window::RECT position;
    bool transparent = false;
    int draws = 0;

    platform::web::FlashSite* site() const { return site_; }
    // Events as the control raises them (arguments last first).
    platform::web::FlashResult Raise(int32_t id, std::vector<Arg> lastFirst) {
        // With no sink connected the event is dropped and reported as handled, so a test may raise
        // events before Connect.
        return events_ ? events_->Invoke(id, lastFirst) : platform::web::kFlashOk;
    }
    static Arg Text(std::string s) { return Arg{true, std::move(s), 0}; }
    static Arg Number(int32_t v) { return Arg{false, {}, v}; }
    platform::web::FlashResult FireReadyState(int state) {
        return Raise(platform::web::kFlashEventReadyState, {Number(state)});
    }
    platform::web::FlashResult FireFSCommand(const std::string& command, const std::string& args) {
        // The sink takes arguments last first, so args goes in ahead of command although the
        // command is the first argument.
        return Raise(platform::web::kFlashEventFSCommand, {Text(args), Text(command)});
    }
    void Invalidate(const platform::window::RECT* r) {
        if (site_)
            site_->InvalidateRect(r, false);
    }
    // Ends the movie as if it ran out by itself: the flag drops but no "stop" is recorded, so a
    // test can tell this from a Stop by the host.
    void FinishMovie() { playing_ = false; }

    bool HasControl() const override { return true; }
    void Connect(platform::web::FlashSite* s, platform::web::FlashEvents* e) override {
        site_ = s;
        events_ = e;
    }
    void SetTransparent(bool on) override { transparent = on; }
    void LoadMovie(const std::string& path) override { moviePath = path; }
    bool Play() override {
        // Recorded before the check, so a refused attempt shows in the list too. LoadMovie cannot
        // fail here; a bad movie shows up as Play returning false.
        calls.push_back("play");
        if (moviePath.empty() || !loads)
            return false;
        playing_ = true;
        return true;
    }
    void Stop() override {
        calls.push_back("stop");
        playing_ = false;
    }
    void Rewind() override { calls.push_back("rewind"); }
    void Back() override { calls.push_back("back"); }
    void Forward() override { calls.push_back("forward"); }
    bool IsPlaying() const override { return playing_; }
    void GotoFrame(int f) override {
        calls.push_back("goto:" + std::to_string(f));
        frame_ = f;
    }
    int CurrentFrame() const override { return frame_; }
    uint32_t BackgroundColor() const override { return background_; }
    void SetQuality(const std::string& q) override { calls.push_back("quality:" + q); }
    void CallFrame(const std::string&, int) override {}
    void CallLabel(const std::string&, const std::string&) override {}
    std::string CurrentLabel(const std::string&) override { return {}; }
    void SetVariable(const std::string& n, const std::string& v) override {
        variables.emplace_back(n, v);
    }
    std::string GetVariable(const std::string&) override { return {}; }
    void SetObjectRects(const platform::window::RECT& p, const platform::window::RECT&) override {
        // The position rectangle is kept and the clip rectangle is ignored.
        position = p;
    }
    bool Draw(uint32_t* pixels, int w, int h, int pitch) override {
        // Counted before the null check, so a call without pixels counts as a draw too.
        ++draws;
        if (!pixels)
            return false;
        for (int row = 0; row < h; ++row) {
            // The pitch is in bytes, so the row step is made on a byte pointer. With pitch 256,
            // row 2 starts 512 bytes in, which is 128 pixels.
            auto* line =
                reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(pixels) + row * pitch);
            for (int col = 0; col < w; ++col)
                line[col] = colour;
        }
        return true;
    }
    bool ForwardMessage(uint32_t message, platform::window::WPARAM,
                        platform::window::LPARAM lParam) override {
        // Each message is reported as taken; the WPARAM is not kept.
        forwarded.emplace_back(message, lParam);
        return true;
    }
    int32_t FlashVersion() const override { return 0x000A0000; }

private:
    platform::web::FlashSite* site_ = nullptr;
    platform::web::FlashEvents* events_ = nullptr;
    bool playing_ = false;
    int frame_ = 0;
    uint32_t background_ = 0;
};

}  // namespace fakes
