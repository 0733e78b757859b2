/*
 * Routes telegrams between registered entities, at once or through a set ordered by due time.
 * DispatchMessage checks both ends and then either calls the receiver directly or queues the
 * telegram, unless a near-identical one is pending. DispatchDelayedMessages has to be called
 * repeatedly to deliver what has fallen due. Both use a clock that starts at its first use.
 */
#include "framework/MessageDispatcher.h"

#include "framework/EntityManager.h"
#include "platform/base/Clock.h"

namespace {

struct DispatcherClock {
    bool started = false;
    float start = 0;
};

DispatcherClock& Clock() {
    static DispatcherClock clock;
    return clock;
}

double NowSeconds() {
    return platform::base::timeGetTime() * 0.001;
}

}  // namespace

float GetDispatcherClockStart() {
    DispatcherClock& c = Clock();
    if (!c.started) {
        c.start = static_cast<float>(NowSeconds());
        c.started = true;
    }
    return c.start;
}

float GetDispatcherTime() {
    // Fetched first, so that the very first call starts the clock and returns a time near 0.
    const float start = GetDispatcherClockStart();
    return static_cast<float>(NowSeconds() - start);
}

// Pending telegrams are left alone and keep due times measured on the old clock.
void ResetDispatcherClock() {
    Clock() = DispatcherClock{};
}

MessageDispatcher& MessageDispatcher::GetInstance() {
    static MessageDispatcher dispatcher;
    return dispatcher;
}

bool MessageDispatcher::DispatchMessage(float delay, int32_t sender, int32_t receiver, int32_t msg,
                                        void* extraInfo) {
    EntityManager& entities = EntityManager::GetInstance();
    if (entities.GetEntityFromId(sender) == nullptr)
        return false;
    TcBaseFsm* target = entities.GetEntityFromId(receiver);
    if (target == nullptr)
        return false;

    Telegram telegram{sender, receiver, msg, 0.0f, extraInfo};
    if (delay <= 0)
        return target->HandleMessage(telegram);

    telegram.dispatchTime = GetDispatcherTime() + delay;
    // Only a telegram due within the window can be a duplicate: look at that stretch alone.
    Telegram from = telegram;
    // The scan covers the window on both sides: for a telegram due at 10.0 and a window of 0.25 it
    // starts at 9.75 and stops at the first one due at 10.25 or later.
    from.dispatchTime -= kTelegramDuplicateWindow;
    // The smallest sender value, so that the probe does not sort behind a telegram of the same
    // time because of its sender.
    from.sender = INT32_MIN;
    for (auto it = pending_.lower_bound(from); it != pending_.end(); ++it) {
        if (it->dispatchTime - telegram.dispatchTime >= kTelegramDuplicateWindow)
            break;
        if (*it == telegram)  // the telegrams' equality: same request within the window
            return false;
    }
    pending_.insert(telegram);
    return true;
}

void MessageDispatcher::DispatchDelayedMessages() {
    // Read once: whatever a handler queues is due at this time or later, so it waits for a later
    // call and cannot keep the loop running.
    const float now = GetDispatcherTime();
    while (!pending_.empty()) {
        auto first = pending_.begin();
        if (!(first->dispatchTime > 0 && first->dispatchTime < now))
            break;
        // The telegram stays pending while its handler runs, so that the handler cannot queue
        // a duplicate of it; inserting keeps `first` valid.
        const Telegram telegram = *first;
        // The receiver is looked up again because it may have been unregistered since the telegram
        // was queued.
        if (TcBaseFsm* target = EntityManager::GetInstance().GetEntityFromId(telegram.receiver)) {
            target->HandleMessage(telegram);
        }
        pending_.erase(first);
    }
}
