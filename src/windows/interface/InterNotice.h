#pragma once
// The interface manager's notice window: it holds the banner, the notice line and the pop-up,
// turns the server's notice messages into notice lines and moves the banner with the main bar.
#include <cstdint>

#include "ui/INTERBASE.h"

class NoticeBanner;
class NoticeChat;
class NoticePopup;

namespace NoticeOpcode {
constexpr uint16_t kEventTimes = 6410;  // u32 a, u32 b
constexpr uint16_t kEventState = 6411;  // i32 a, i32 b
}  // namespace NoticeOpcode

constexpr int kMsgMainBarLayout = 1135;
constexpr uint32_t kServerNoticeMs = 10000;

class InterNotice : public INTERBASE {
public:
    explicit InterNotice(OBJECT* manager);
    ~InterNotice() override;
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;
    // A notice line of the text (cut to 255 bytes), key 8, ten seconds, shown at once.
    void AddServerNotice(const char* text);

    NoticeBanner* banner = nullptr;
    NoticeChat* chat = nullptr;
    NoticePopup* popup = nullptr;

private:
    void OnPacket(const uint8_t* packet);
};
