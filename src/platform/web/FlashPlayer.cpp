#include "platform/web/FlashPlayer.h"

namespace platform::web {
namespace {

class NoControlPlayer final : public FlashPlayer {
public:
    bool HasControl() const override { return false; }
    void SetListener(FlashListener*) override {}
    bool LoadMovie(const std::string&) override { return false; }
    bool Play() override { return false; }
    void Stop() override {}
    bool IsPlaying() const override { return false; }
    void GotoFrame(int) override {}
    int CurrentFrame() const override { return 0; }
    void SetVariable(const std::string&, const std::string&) override {}
    void SetBackgroundColor(uint32_t) override {}
    void SetPosition(int, int, int, int) override {}
    bool Draw(uint8_t*, int, int, int) override { return false; }
    bool ForwardMessage(uint32_t, window::WPARAM, window::LPARAM) override { return false; }
};

}  // namespace

std::unique_ptr<FlashPlayer> CreateFlashPlayer() {
    return std::make_unique<NoControlPlayer>();
}

float GetFlashVersion() {
    return 0.0f;
}

}  // namespace platform::web
