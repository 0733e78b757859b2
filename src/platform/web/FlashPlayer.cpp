/*
 * Gives the game a Flash player with no control behind it: commands are accepted and do nothing,
 * and queries answer false, -1, zero or empty text. Callers find this out through HasControl, or
 * when Play and Draw return false.
 */
#include "platform/web/FlashPlayer.h"

namespace platform::web {
namespace {

class NoControlPlayer final : public FlashPlayer {
public:
    bool HasControl() const override { return false; }
    // Both pointers are dropped, so the host gets no callbacks from this player.
    void Connect(FlashSite*, FlashEvents*) override {}
    void SetTransparent(bool) override {}
    void LoadMovie(const std::string&) override {}
    bool Play() override { return false; }
    void Stop() override {}
    void Rewind() override {}
    void Back() override {}
    void Forward() override {}
    bool IsPlaying() const override { return false; }
    void GotoFrame(int) override {}
    int CurrentFrame() const override { return -1; }
    uint32_t BackgroundColor() const override { return 0; }
    void SetQuality(const std::string&) override {}
    void CallFrame(const std::string&, int) override {}
    void CallLabel(const std::string&, const std::string&) override {}
    std::string CurrentLabel(const std::string&) override { return {}; }
    void SetVariable(const std::string&, const std::string&) override {}
    std::string GetVariable(const std::string&) override { return {}; }
    void SetObjectRects(const window::RECT&, const window::RECT&) override {}
    bool Draw(uint32_t*, int, int, int) override { return false; }
    bool ForwardMessage(uint32_t, window::WPARAM, window::LPARAM) override { return false; }
    int32_t FlashVersion() const override { return 0; }
};

}  // namespace

std::unique_ptr<FlashPlayer> CreateFlashPlayer() {
    return std::make_unique<NoControlPlayer>();
}

// Makes a player just to ask it. Dividing by 65536 moves the high 16 bits before the decimal
// point: 0x000A0000 would give 10.0, and the 0 reported here gives 0.0.
float GetFlashVersion() {
    return static_cast<float>(CreateFlashPlayer()->FlashVersion()) / 65536.0f;
}

}  // namespace platform::web
