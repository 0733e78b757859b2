#pragma once
// What the fuzz targets share: a transport that replays the input as arrivals, and a quiet
// working folder so the logs the connections write go somewhere harmless.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "net/NetSocket.h"

namespace fuzzsupport {

// Moves into a fresh temporary folder once (removed at exit) and sends the process log to
// /dev/null. Seeds are written before it: the corpus folders given on the command line should
// be absolute paths.
void QuietWorkingFolder();

// When CLIENT_FUZZ_SEEDS names a folder, writes each seed there as seed-<n> (before libFuzzer
// reads its corpus folders, so pass the same folder as the corpus). Targets call it from
// LLVMFuzzerInitialize with seeds made by the project's own writers.
// The seeds are only made when asked for.
void WriteSeedsFromEnvironment(const std::function<std::vector<std::vector<uint8_t>>()>& make);

// Empties the object message queue of what the input posted. Cheaper than clearing the whole
// queue, which costs more than most inputs do.
void DropPostedMessages();

// Writes the bytes to the file (replacing it); false when it cannot be written.
bool WriteWholeFile(const std::string& path, const uint8_t* data, size_t size);

// Splits the input into arrivals: each chunk's length comes from the next input byte.
std::deque<std::vector<uint8_t>> SplitIntoArrivals(const uint8_t* data, size_t size);

class ReplaySocket final : public NetSocket {
public:
    explicit ReplaySocket(std::deque<std::vector<uint8_t>> chunks) : chunks_(std::move(chunks)) {}
    bool Connect(const char*, uint16_t) override { return true; }
    int Send(const uint8_t*, int n) override { return n; }
    int Recv(uint8_t* out, int capacity) override;
    int Pending() override {
        return chunks_.empty() ? 0 : static_cast<int>(chunks_.front().size());
    }
    NetEvents PollEvents() override;
    int LastError() const override { return NetError::kWouldBlock; }
    void Close() override {}
    bool Empty() const { return chunks_.empty(); }

private:
    std::deque<std::vector<uint8_t>> chunks_;
};

}  // namespace fuzzsupport
