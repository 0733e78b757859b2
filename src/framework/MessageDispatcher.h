#pragma once
// Delivers telegrams between state-machine entities, at once or after a delay in seconds on the
// dispatcher clock (timeGetTime seconds since the clock's first use).
#include <cstddef>
#include <cstdint>
#include <set>

#include "framework/Telegram.h"

// The clock's start in seconds, set on the first call.
float GetDispatcherClockStart();
// Seconds since the start, as float32.
float GetDispatcherTime();
// The next use of the clock starts it afresh. Tests only.
void ResetDispatcherClock();

class MessageDispatcher {
public:
    static MessageDispatcher& GetInstance();

    // Unregistered sender or receiver: nothing, false. Delay 0 or less: the receiver's
    // HandleMessage now, its result. Otherwise the telegram is queued at now + delay (true)
    // unless a pending one has the same sender, receiver and message due within 0.25 s
    // (dropped, false).
    bool DispatchMessage(float delay, int32_t sender, int32_t receiver, int32_t msg,
                         void* extraInfo);
    // Delivers, earliest first, every pending telegram due before now (strictly); telegrams
    // whose receiver is gone are discarded.
    void DispatchDelayedMessages();

    size_t PendingCount() const { return pending_.size(); }
    const std::set<Telegram, TelegramOrder>& Pending() const { return pending_; }
    void Reset() { pending_.clear(); }  // tests only

private:
    MessageDispatcher() = default;
    std::set<Telegram, TelegramOrder> pending_;
};
