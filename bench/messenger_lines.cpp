// The messenger's line reader on a 100 KB friend list: the list's continuation blocks and its
// success block through CIrcSocket::ParseLine (the accumulator joins them into one event),
// against its floor: the same bytes copied and split at CR LF, each line's value cut out
// and appended to one text, as any reader of the list must. Goal: at most twice the floor.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchRatio.h"
#include "windows/chat/CIrcSocket.h"

namespace {

constexpr size_t kListBytes = 100 * 1024;

// The list as the server sends it: blocks of about 400 bytes of "friend,second,group" triples.
const std::string& Transcript() {
    static const std::string text = [] {
        std::string all, block;
        for (int i = 0; all.size() < kListBytes; ++i) {
            block += (block.empty() ? "" : ",") + ("Friend" + std::to_string(i)) + ",x," +
                     std::to_string(i % 7);
            if (block.size() > 400) {
                all += "_COMMAND_CONTINUE_[[GETFRIENDLIST:" + block + "]]\r\n";
                block.clear();
            }
        }
        all += "_COMMAND_SUCCESS_[[GETFRIENDLIST:" + block + "]]\r\n";
        return all;
    }();
    return text;
}

class Counting final : public CIrcSocket {
public:
    size_t received = 0;
    int OnIrcEvent(int kind, const void* data) override {
        if (kind == irc::IRC_EVT_FRIEND_LIST && data)
            received += std::char_traits<char>::length(static_cast<const char*>(data));
        return 0;
    }
};

void BM_ParseFriendList(benchmark::State& state) {
    const std::string& t = Transcript();
    Counting client;
    for (auto _ : state) {
        size_t at = 0;
        while (at < t.size()) {
            const size_t end = t.find("\r\n", at) + 2;
            client.ParseLine(t.data() + at, end - at);
            at = end;
        }
        benchmark::DoNotOptimize(client.received);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
}
BENCHMARK(BM_ParseFriendList)->Unit(benchmark::kMicrosecond);

void BM_CopyAndSplit(benchmark::State& state) {
    const std::string& t = Transcript();
    for (auto _ : state) {
        std::string joined;
        size_t at = 0;
        while (at < t.size()) {
            const size_t end = t.find("\r\n", at) + 2;
            const std::string line(t.data() + at, end - at);
            const size_t open = line.find(':', line.find("[[")) + 1;
            const size_t close = line.find("]]", open);
            if (!joined.empty())
                joined += ',';
            joined.append(line, open, close - open);
            at = end;
        }
        benchmark::DoNotOptimize(joined.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
}
BENCHMARK(BM_CopyAndSplit)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    bench::Ratio lines;
    lines.figure = "BM_ParseFriendList";
    lines.floor = "BM_CopyAndSplit";
    lines.goal = 2;
    return bench::RunWithRatios(argc, argv, {lines});
}
