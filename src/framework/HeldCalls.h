#pragma once
// Calls held for another thread. While a thread has a holder set, the log lines it writes
// (LogLine) and the data loaders' boxes and quit requests wait there, in their order, until the
// thread that owns the holder runs them: a load on a worker thread then reports exactly what,
// and in the order, it would have reported on the main thread.
#include <functional>
#include <vector>

class HeldCalls {
public:
    void Add(std::function<void()> call) { calls_.push_back(std::move(call)); }
    // Runs the held calls in their order on the calling thread; the holder is empty after.
    void RunAll();
    void Drop() { calls_.clear(); }
    bool Empty() const { return calls_.empty(); }

private:
    std::vector<std::function<void()>> calls_;
};

// Sets the calling thread's holder; null runs the calls at once again.
void HoldCallsOnThisThread(HeldCalls* holder);
// The calling thread's holder, null when its calls run at once.
HeldCalls* HeldCallsOfThisThread();
