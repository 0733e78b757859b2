/*
 * Counts down a span of play time and announces chosen remaining times. Notices are added first,
 * then Start notes the tick, and Update, called repeatedly, compares the time left with each
 * notice and hands matches to the callbacks in PlayTimeLinks. When the span is over the notices
 * are dropped and, for kind 4, the game is closed.
 */
#include "ui/PlayTimeLimitTimer.h"

#include <cstdio>

#include "framework/Log.h"
#include "platform/base/Clock.h"
#include "platform/window/Window.h"
#include "platform/window/WindowMessages.h"
#include "framework/LinkTables.h"

PlayTimeNotice::PlayTimeNotice(int32_t h, int32_t m, int32_t s, const char* t, int32_t kind)
    : hours(h), minutes(m), seconds(s), displayKind(kind) {
    // Cuts longer texts to 255 bytes and turns null into an empty text.
    std::snprintf(text, sizeof text, "%s", t ? t : "");
}

PlayTimeLimitLinks& PlayTimeLinks() {
    static PlayTimeLimitLinks links;
    return links;
}

PlayTimeLimitTimer::PlayTimeLimitTimer(int32_t durationMs, int32_t kind)
    : kind_(kind), duration_(durationMs) {}

PlayTimeLimitTimer::~PlayTimeLimitTimer() {
    ClearNotices();
}

void PlayTimeLimitTimer::AddNotice(const PlayTimeNotice& notice) {
    notices_.push_back(notice);
}

// Without notices the timer stays off, so add them before this call.
void PlayTimeLimitTimer::Start() {
    if (notices_.empty()) {
        active_ = 0;
        start_ = 0;
        return;
    }
    active_ = 1;
    start_ = platform::base::GetTickCount();
}

void PlayTimeLimitTimer::ClearNotices() {
    notices_.clear();
    active_ = 0;
}

// Any display kind other than 0 or 1, such as the default -1, shows nothing.
void PlayTimeLimitTimer::ShowNotice(const char* t, int32_t displayKind) {
    PlayTimeLimitLinks& links = PlayTimeLinks();
    if (!links.interfaceExists || !links.interfaceExists() || t == nullptr)
        return;
    if (displayKind == 1 && links.noticeLine)
        links.noticeLine(t, kPlayTimeNoticeKey, kPlayTimeNoticeMs);
    else if (displayKind == 0 && links.chatLine)
        links.chatLine(t, kPlayTimeChatColour);
}

void PlayTimeLimitTimer::Update() {
    if (!active_ || notices_.empty())
        return;
    const uint32_t now = platform::base::GetTickCount();
    // Wrap-safe: the time passed since the start, as the tick counter counts it.
    const uint32_t passed = now - start_;
    if (passed >= static_cast<uint32_t>(duration_)) {
        // Switches the timer off before closing, so later updates cannot ask for the close again.
        ClearNotices();
        LogLine("선택적 셧다운제 종료");
        if (kind_ == kPlayTimeCloseKind) {
            LogLine("선택적 셧다운제 종료1");
            if (PlayTimeLinks().closeGame)
                PlayTimeLinks().closeGame();
            else
                platform::window::PostMessage(platform::window::kMainWindowHandle,
                                              platform::window::WM_CLOSE, 0, 0);
        }
        return;
    }
    // The time left is rounded down to whole seconds: 2,999,500 ms gives 0 h 49 min 59 s.
    const uint32_t r = static_cast<uint32_t>(duration_) - passed;
    const int32_t h = static_cast<int32_t>(r / 3600000u);
    const int32_t m = static_cast<int32_t>((r / 60000u) % 60u);
    const int32_t s = static_cast<int32_t>((r / 1000u) % 60u);
    // Several updates fall within one second; this lets each notice appear once.
    if (h == shown_.hours && m == shown_.minutes && s == shown_.seconds)
        return;
    shown_.hours = h;
    shown_.minutes = m;
    shown_.seconds = s;
    for (const PlayTimeNotice& n : notices_)
        if (n.hours == h && n.minutes == m && n.seconds == s)
            ShowNotice(n.text, n.displayKind);
}

CLIENT_LINK_TABLE(PlayTimeLimitLinks, PlayTimeLinks(), interfaceExists, noticeLine, chatLine,
                  closeGame);
