#pragma once
// The delayed message of the state machines: addressed by entity id, due at a time in seconds
// on the dispatcher clock.
#include <cstdint>

// Telegrams like a pending one (same sender, receiver and message) due closer than this are
// the same request sent twice.
constexpr float kTelegramDuplicateWindow = 0.25f;

struct Telegram {
    int32_t sender = 0;
    int32_t receiver = 0;
    int32_t msg = 0;
    float dispatchTime = 0;     // 0 for a telegram delivered at once
    void* extraInfo = nullptr;  // owned by the sender; never read by the dispatcher
};

// Same sender, receiver and message, due less than kTelegramDuplicateWindow apart.
bool IsDuplicateTelegram(const Telegram& a, const Telegram& b);
bool operator==(const Telegram& a, const Telegram& b);

// The order of pending telegrams: by due time, then sender, receiver and message. A strict weak
// ordering, so telegrams to different receivers due at the same time are kept apart.
struct TelegramOrder {
    bool operator()(const Telegram& a, const Telegram& b) const;
};
