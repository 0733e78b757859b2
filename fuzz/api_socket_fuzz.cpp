// The older socket layer's receive parsers: the framed cutter and the command handler of
// CSocketMng, and CHandler's unframed cutter with its reply handler, over arbitrary arrivals.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "FuzzSupport.h"
#include "net/CAPISocket.h"

namespace {

std::vector<uint8_t> Session(uint16_t opcode, const std::vector<uint8_t>& body) {
    std::vector<uint8_t> p{static_cast<uint8_t>(opcode), static_cast<uint8_t>(opcode >> 8),
                           static_cast<uint8_t>(body.size()), static_cast<uint8_t>(body.size() >> 8)};
    p.insert(p.end(), body.begin(), body.end());
    return p;
}

std::vector<std::vector<uint8_t>> Seeds() {
    std::vector<std::vector<uint8_t>> seeds;
    // Mode byte 1: the handler. A server list of one, connect info, a login result.
    std::vector<uint8_t> h{1};
    for (const auto& p : {Session(0x8017, {1, 0, 7, 0, 2, 0, 'a', 'b', 1, 0, 2, 0, 3, 4}),
                          Session(0x8064, {3, 0, '1', '.', '2', 0x10, 0x27}),
                          Session(0x8001, {11, 0}), Session(0x803C, {}),
                          Session(0x8032, {2, 0, 'h', 'i'})})
        h.insert(h.end(), p.begin(), p.end());
    seeds.push_back(h);
    // Mode byte 0: framed commands.
    std::vector<uint8_t> f{0};
    for (const std::vector<uint8_t>& body :
         {std::vector<uint8_t>{57, 2, 0, 0, 0, 'o', 'k'}, std::vector<uint8_t>{3}, std::vector<uint8_t>{70}}) {
        f.insert(f.end(), {0xAA, 0x55, static_cast<uint8_t>(body.size()), 0});
        f.insert(f.end(), body.begin(), body.end());
        f.insert(f.end(), {0x55, 0xAA});
    }
    seeds.push_back(f);
    return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(&Seeds);
    fuzzsupport::QuietWorkingFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const bool handler = (data[0] & 1) != 0;
    // The rest arrives in chunks whose lengths come from the mode byte's upper bits.
    const size_t chunk = 1 + (data[0] >> 1) * 3;
    if (handler) {
        CHandler h;
        h.SetWindowPoster([](uint32_t, intptr_t) {});
        for (size_t at = 1; at < size; at += chunk)
            h.Accept(data + at, static_cast<int>(std::min(chunk, size - at)));
        volatile int sink = h.serverCount() + h.connectPort();
        (void)sink;
    } else {
        CSocketMng m;
        for (size_t at = 1; at < size; at += chunk)
            m.Accept(data + at, static_cast<int>(std::min(chunk, size - at)));
        m.HandleReceived();
    }
    return 0;
}
