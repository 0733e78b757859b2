// The login session's receive path: replies cut from arbitrary arrivals by their length fields
// and handled by the reply switch.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "net/CSessionMng.h"
#include "net/NetHooks.h"

namespace {
std::deque<std::vector<uint8_t>> gNext;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::QuietWorkingFolder();
    gNext = fuzzsupport::SplitIntoArrivals(data, size);
    SetNetSocketFactory(
        [] { return std::make_unique<fuzzsupport::ReplaySocket>(std::move(gNext)); });
    CSessionMng session;
    session.CreateSocket();
    if (!session.Connect("127.0.0.1", 1))
        return 0;
    for (int rounds = 0; rounds < 64 && session.IsConnected(); ++rounds)
        session.ProcessRecvQueue();
    // The reply switch on the raw input too.
    session.HandleReply(data, static_cast<int>(size));
    return 0;
}
