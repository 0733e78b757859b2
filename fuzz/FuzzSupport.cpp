#include "FuzzSupport.h"

#include <cstring>
#include <filesystem>
#include <string>

#include "framework/Log.h"

namespace fuzzsupport {

void QuietWorkingFolder() {
    static bool done = false;
    if (done)
        return;
    done = true;
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() /
                   ("net_fuzz_" + std::to_string(reinterpret_cast<uintptr_t>(&done)));
    fs::create_directories(dir);
    fs::current_path(dir);
    safe_strcpy(LogFileNameBuffer(), "/dev/null", kLogFileNameSize);
}

std::deque<std::vector<uint8_t>> SplitIntoArrivals(const uint8_t* data, size_t size) {
    std::deque<std::vector<uint8_t>> out;
    size_t at = 0;
    while (at < size) {
        size_t n = static_cast<size_t>(data[at++]) * 16 + 1;
        if (n > size - at)
            n = size - at;
        out.emplace_back(data + at, data + at + n);
        at += n;
    }
    return out;
}

int ReplaySocket::Recv(uint8_t* out, int capacity) {
    if (chunks_.empty())
        return -1;
    std::vector<uint8_t>& f = chunks_.front();
    int n = static_cast<int>(f.size()) < capacity ? static_cast<int>(f.size()) : capacity;
    if (n > 0)
        std::memcpy(out, f.data(), static_cast<size_t>(n));
    f.erase(f.begin(), f.begin() + n);
    if (f.empty())
        chunks_.pop_front();
    return n;
}

NetEvents ReplaySocket::PollEvents() {
    NetEvents e;
    e.bits = NetEvent::kWrite | (chunks_.empty() ? 0u : NetEvent::kRead);
    return e;
}

}  // namespace fuzzsupport
