// The game connection's receive path: frame cutting over arbitrary arrivals, bundle inflation
// and the packets handed on. Every dispatched byte is read, so a packet that reached past its
// buffer shows up under the address sanitizer.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <vector>

#include "FuzzSupport.h"
#include "devserver/Protocol.h"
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
// Arrivals as SplitIntoArrivals reads them: a length byte (x16 + 1) before each chunk.
std::vector<uint8_t> AsArrivals(const std::vector<uint8_t>& stream, size_t chunk) {
    std::vector<uint8_t> out;
    for (size_t at = 0; at < stream.size(); at += chunk) {
        const size_t n = std::min(chunk, stream.size() - at);
        out.push_back(static_cast<uint8_t>((n - 1) / 16));
        out.insert(out.end(), stream.begin() + long(at), stream.begin() + long(at + n));
    }
    return out;
}

// Frames and bundles as the development server, whose protocol code is written apart from the
// client's, sends them.
std::vector<std::vector<uint8_t>> Seeds() {
    namespace ds = devserver;
    std::vector<ds::Bytes> packets = {ds::MakeGamePacket(1, 50, ds::Bytes{1, 2, 3, 4}),
                                      ds::MakeGamePacket(2, 51, ds::Bytes(40, 0x22)),
                                      ds::MakeGamePacket(3, 136, {})};
    ds::Bytes stream;
    for (const auto& p : packets) {
        const ds::Bytes f = ds::FrameGamePacket(p);
        stream.insert(stream.end(), f.begin(), f.end());
    }
    const ds::Bytes bundle = ds::MakeBundle(packets);
    const ds::Bytes framedBundle = bundle.empty() ? bundle : ds::FrameGamePacket(bundle);
    std::vector<std::vector<uint8_t>> seeds;
    for (size_t chunk : {size_t(1) + 16 * 255, size_t(17), size_t(1)})
        seeds.push_back(AsArrivals(stream, chunk));
    if (!framedBundle.empty())
        seeds.push_back(AsArrivals(framedBundle, 1 + 16 * 255));
    return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(&Seeds);
    return 0;
}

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
