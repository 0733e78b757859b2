#pragma once
// The main thread's message queue. Any thread may post (socket and download completions arrive
// this way); the main thread takes messages in posting order. The quit message is handed out
// once nothing else matches, as the system does.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "platform/window/WindowMessages.h"

namespace platform::window {

class MessageQueue {
public:
    // Thread-safe. Stamps the message with the tick count and wakes a waiting taker.
    void Post(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam);
    void PostQuit(int exitCode);

    // Takes (or, without remove, copies) the oldest message for the window (0 = any) whose number
    // lies in [first, last] (both 0 = any). Without such a message, a pending quit is handed out
    // as WM_QUIT with the exit code in wParam (and cleared when removed). False when nothing.
    bool Take(MSG* out, HWND filter, uint32_t first, uint32_t last, bool remove);

    // Blocks until something was posted after the given sequence number (or a wake arrived).
    uint64_t Sequence() const;
    void WaitForChange(uint64_t seenSequence);
    void Wake();

    // Called (outside the lock) after every post, so that a backend blocked in its own event
    // wait can be woken. Thread-safe to call Post while it runs.
    void SetPostNotifier(std::function<void()> notifier);

    size_t Size() const;
    void Clear();

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<MSG> messages_;
    uint64_t sequence_ = 0;
    bool quitPending_ = false;
    int quitCode_ = 0;
    std::function<void()> notifier_;
};

}  // namespace platform::window
