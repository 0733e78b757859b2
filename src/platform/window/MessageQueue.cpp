/*
 * Holds posted messages behind one mutex, with a counter that tells waiters whether something has
 * happened since they last looked. A taker reads Sequence, tries Take, and on failure passes that
 * number to WaitForChange, so a post landing between the steps is not missed. Quit is a flag
 * beside the queue, not an entry in it.
 */
#include "platform/window/MessageQueue.h"

#include "platform/base/Clock.h"

namespace platform::window {

namespace {
// A message posted with hwnd 0 matches only filter 0.
bool Matches(const MSG& m, HWND filter, uint32_t first, uint32_t last) {
    if (filter != 0 && m.hwnd != filter)
        return false;
    if (first == 0 && last == 0)
        return true;
    return m.message >= first && m.message <= last;
}
}  // namespace

// The notifier is copied under the lock and run after its release, so it may itself call Post
// without deadlock.
void MessageQueue::Post(HWND hwnd, uint32_t message, WPARAM wParam, LPARAM lParam) {
    std::function<void()> notify;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back(MSG{hwnd, message, wParam, lParam, base::GetTickCount()});
        ++sequence_;
        notify = notifier_;
    }
    changed_.notify_all();
    if (notify)
        notify();
}

void MessageQueue::PostQuit(int exitCode) {
    std::function<void()> notify;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A second quit before the first is taken just replaces the exit code.
        quitPending_ = true;
        quitCode_ = exitCode;
        ++sequence_;
        notify = notifier_;
    }
    changed_.notify_all();
    if (notify)
        notify();
}

bool MessageQueue::Take(MSG* out, HWND filter, uint32_t first, uint32_t last, bool remove) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = messages_.begin(); it != messages_.end(); ++it) {
        if (!Matches(*it, filter, first, last))
            continue;
        if (out)
            *out = *it;
        if (remove)
            messages_.erase(it);
        return true;
    }
    // The window and number filters are not applied to quit.
    if (quitPending_) {
        if (out) {
            *out = MSG{};
            out->message = WM_QUIT;
            out->wParam = static_cast<WPARAM>(quitCode_);
            out->time = base::GetTickCount();
        }
        if (remove)
            quitPending_ = false;
        return true;
    }
    return false;
}

uint64_t MessageQueue::Sequence() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sequence_;
}

void MessageQueue::WaitForChange(uint64_t seenSequence) {
    std::unique_lock<std::mutex> lock(mutex_);
    // With 7 seen and a post having already made it 8, this returns without sleeping.
    changed_.wait(lock, [&] { return sequence_ != seenSequence; });
}

void MessageQueue::Wake() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++sequence_;
    }
    changed_.notify_all();
}

void MessageQueue::SetPostNotifier(std::function<void()> notifier) {
    std::lock_guard<std::mutex> lock(mutex_);
    notifier_ = std::move(notifier);
}

size_t MessageQueue::Size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_.size();
}

void MessageQueue::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.clear();
    quitPending_ = false;
    quitCode_ = 0;
    ++sequence_;
}

}  // namespace platform::window
