// The game connection's receive path: frame cutting over arbitrary arrivals, bundle inflation
// and the packets handed on. Every dispatched byte is read, so a packet that reached past its
// buffer shows up under the address sanitizer.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "net/CCircularBuffer.h"
#include "net/CLSock.h"

namespace {
volatile uint32_t gSink;
void Touch(void*, const uint8_t* p, int n) {
    uint32_t s = 0;
    for (int i = 0; i < n; ++i)
        s += p[i];
    gSink = s;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::QuietWorkingFolder();
    static CLSock* sock = new CLSock();
    sock->Close();
    sock->SetPacketSink(&Touch, nullptr);
    auto replay =
        std::make_unique<fuzzsupport::ReplaySocket>(fuzzsupport::SplitIntoArrivals(data, size));
    fuzzsupport::ReplaySocket* r = replay.get();
    sock->AttachSocket(std::move(replay));
    for (int polls = 0; polls < 64 && (!r->Empty() || sock->RawRing().GetValidCount() > 0); ++polls)
        sock->PollNetworkEvents();
    // The input as one bundle packet as well: the inflation path without the framing.
    sock->DispatchPacket(static_cast<int>(size), data);
    return 0;
}
