#include "framework/HeldCalls.h"

namespace {
thread_local HeldCalls* t_holder = nullptr;
}  // namespace

void HeldCalls::RunAll() {
    // A call may log: it runs on this thread, whose calls are not held, so nothing is added
    // while the list is walked.
    std::vector<std::function<void()>> calls;
    calls.swap(calls_);
    for (auto& call : calls)
        call();
}

void HoldCallsOnThisThread(HeldCalls* holder) {
    t_holder = holder;
}

HeldCalls* HeldCallsOfThisThread() {
    return t_holder;
}
