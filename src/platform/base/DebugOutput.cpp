/*
 * Keeps recent debug texts in a bounded queue and optionally echoes them to stderr. One mutex
 * guards the queue for writing, copying and clearing, and readers receive a copy.
 */
#include "platform/base/DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

namespace platform::base {
namespace {

std::mutex g_mutex;
std::deque<std::string>& Ring() {
    static std::deque<std::string> ring;
    return ring;
}

// The environment is read once, on the first non-null text; changing the variable later has no
// effect.
bool ToStderr() {
    static const bool on = [] {
        const char* v = std::getenv("CLIENT_DEBUG_STDERR");
        return v && std::strcmp(v, "1") == 0;
    }();
    return on;
}

}  // namespace

void OutputDebugStringA(const char* text) {
    if (!text) {
        return;
    }
    std::lock_guard<std::mutex> lock(g_mutex);
    auto& ring = Ring();
    // Room is made before adding, so text 1025 pushes out the first and the size stays at 1024.
    if (ring.size() == kDebugOutputKept) {
        ring.pop_front();
    }
    ring.emplace_back(text);
    if (ToStderr()) {
        std::fputs(text, stderr);
        size_t n = std::strlen(text);
        // Only the echo gets a line end added; the stored text stays as given.
        if (n == 0 || text[n - 1] != '\n') {
            std::fputc('\n', stderr);
        }
    }
}

void WriteStandardError(const char* text) {
    if (text)
        std::fputs(text, stderr);
}

std::vector<std::string> DebugOutputLines() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return {Ring().begin(), Ring().end()};
}

void ClearDebugOutput() {
    std::lock_guard<std::mutex> lock(g_mutex);
    Ring().clear();
}

}  // namespace platform::base
