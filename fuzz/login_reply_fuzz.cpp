// The login session's receive path: replies cut from arbitrary arrivals by their length fields
// and handled by the reply switch.
#include <cstddef>
#include <cstdint>

#include "FuzzSupport.h"
#include "devserver/ByteIo.h"
#include "devserver/Protocol.h"
#include "net/CSessionMng.h"
#include "net/NetHooks.h"

namespace {
std::deque<std::vector<uint8_t>> gNext;

// Replies as the development server, whose protocol code is written apart from the client's,
// sends them, each as one arrival (a length byte, x16 + 1, before each chunk).
std::vector<std::vector<uint8_t>> Seeds() {
    namespace ds = devserver;
    std::vector<ds::Bytes> replies;
    {
        ds::Bytes b;
        ds::ByteWriter w(b);
        w.U16(0);
        w.U16(0);
        w.Text16("TEST");
        w.Text16("0123456789abcdef0123456789abcdef");
        w.Text16("web");
        replies.push_back(ds::MakeSessionPacket(ds::session::kLoginReply, b));
    }
    {
        ds::Bytes b;
        ds::ByteWriter w(b);
        w.U16(1);
        w.U16(1);
        w.Text16("Development");
        w.U16(0);
        w.U16(0);
        w.U16(0);
        w.U16(1);
        w.U16(1);
        w.Text16("Channel 1");
        w.U16(0);
        w.U16(1);
        replies.push_back(ds::MakeSessionPacket(ds::session::kServerListReply, b));
    }
    {
        ds::Bytes b;
        ds::ByteWriter w(b);
        w.Text16("127.0.0.1");
        w.U16(15000);
        replies.push_back(ds::MakeSessionPacket(ds::session::kConnectInfo, b));
    }
    {
        ds::Bytes b;
        ds::ByteWriter w(b);
        w.U16(1);
        w.U8(0);
        w.U8(0);
        replies.push_back(ds::MakeSessionPacket(ds::session::kError, b));
    }
    std::vector<std::vector<uint8_t>> seeds;
    std::vector<uint8_t> all;
    for (const auto& r : replies) {
        std::vector<uint8_t> one{static_cast<uint8_t>((r.size() - 1) / 16)};
        one.insert(one.end(), r.begin(), r.end());
        seeds.push_back(one);
        all.insert(all.end(), one.begin(), one.end());
    }
    seeds.push_back(all);
    return seeds;
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(&Seeds);
    return 0;
}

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
