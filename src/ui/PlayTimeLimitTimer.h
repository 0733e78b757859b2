#pragma once
// A countdown of allowed play time: announcements shown at chosen remaining times (a chat line
// or a notice line) and, for kind 4, the game closed when the time is up. Nothing in the client
// creates one yet; it is here for the limited-play shutdown.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

constexpr int kPlayTimeCloseKind = 4;
constexpr int kPlayTimeTextSize = 256;
constexpr int kPlayTimeChatColour = 12;
constexpr int16_t kPlayTimeNoticeKey = 8;
constexpr uint32_t kPlayTimeNoticeMs = 10000;

struct PlayTimeNotice {
    PlayTimeNotice() = default;
    // The text is kept below 256 bytes.
    PlayTimeNotice(int32_t h, int32_t m, int32_t s, const char* text, int32_t kind);
    int32_t hours = 0, minutes = 0, seconds = 0;
    char text[kPlayTimeTextSize] = {};
    int32_t displayKind = -1;  // 0 chat line, 1 notice line
};

// Where the announcements go and how the game is closed; the interface fills these in.
struct PlayTimeLimitLinks {
    std::function<bool()> interfaceExists;
    // A notice line {text, key 8, 10,000 ms} shown at once.
    std::function<void(const char* text, int16_t key, uint32_t ms)> noticeLine;
    std::function<void(const char* text, int colour)> chatLine;
    // Posts WM_CLOSE to the main window when empty.
    std::function<void()> closeGame;
};
PlayTimeLimitLinks& PlayTimeLinks();

class PlayTimeLimitTimer {
public:
    PlayTimeLimitTimer(int32_t durationMs, int32_t kind);
    ~PlayTimeLimitTimer();

    void AddNotice(const PlayTimeNotice& notice);
    void Start();
    void Update();
    void ClearNotices();
    void ShowNotice(const char* text, int32_t displayKind);

    bool Active() const { return active_ != 0; }
    int Count() const { return static_cast<int>(notices_.size()); }

private:
    int32_t active_ = 0;
    int32_t kind_;
    uint32_t start_ = 0;
    int32_t duration_;
    PlayTimeNotice shown_;
    std::vector<PlayTimeNotice> notices_;
};
