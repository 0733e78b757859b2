// Packets per second through the game connection's receive path: socket read into the ring,
// frame cutting, bundle inflation and dispatch to a counting handler, against the floor of the
// same bytes copied with memcpy and inflated with lzf_decompress. The populated table's case is
// measured against that floor plus the same handler calls from a bare loop (the copy and
// inflation alone leave out the 50 calls a packet makes there, which no receive path can skip).
// Prints the ratios.
#include <benchmark/benchmark.h>
#include <lzf.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "framework/OBJECT.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "net/CLSock.h"
#include "net/NetHooks.h"
#include "net/NetSocket.h"
#include "net/PacketDispatcher.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kFrames = 400;
constexpr int kPacketsPerBundle = 40;
constexpr int kPayload = 34;

void U16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

struct Stream {
    Bytes wire;                          // every frame, back to back
    std::vector<Bytes> compressed;       // each bundle's LZF data
    std::vector<int> uncompressedSizes;  // each bundle's O
    int packets = 0;
};

// Every other frame a bundle of small world packets, the rest single packets.
const Stream& TheStream() {
    static Stream s = [] {
        Stream st;
        for (int f = 0; f < kFrames; ++f) {
            Bytes packet;
            if (f % 2 == 0) {
                Bytes inner;
                for (int k = 0; k < kPacketsPerBundle; ++k) {
                    U16(inner, static_cast<uint16_t>(10000 + k));
                    U16(inner, 116);
                    U16(inner, kPayload);
                    for (int i = 0; i < kPayload; ++i)
                        inner.push_back(static_cast<uint8_t>((k * 7 + i) % 13));
                }
                Bytes comp(inner.size() * 2 + 16);
                unsigned c = lzf_compress(inner.data(), static_cast<unsigned>(inner.size()),
                                          comp.data(), static_cast<unsigned>(comp.size()));
                comp.resize(c);
                U16(packet, kPacketsPerBundle);
                U16(packet, 192);
                U16(packet, static_cast<uint16_t>(4 + c));
                U16(packet, static_cast<uint16_t>(c));
                U16(packet, static_cast<uint16_t>(inner.size()));
                packet.insert(packet.end(), comp.begin(), comp.end());
                st.compressed.push_back(comp);
                st.uncompressedSizes.push_back(static_cast<int>(inner.size()));
                st.packets += kPacketsPerBundle;
            } else {
                U16(packet, 7);
                U16(packet, 102);
                U16(packet, 60);
                packet.resize(packet.size() + 60, 0x20);
                st.packets += 1;
            }
            st.wire.push_back(0xAA);
            st.wire.push_back(0x55);
            U16(st.wire, static_cast<uint16_t>(packet.size()));
            st.wire.insert(st.wire.end(), packet.begin(), packet.end());
            st.wire.push_back(0x55);
            st.wire.push_back(0xAA);
        }
        return st;
    }();
    return s;
}

// Hands the stream out in reads of at most 40,960 bytes, as a socket would.
class StreamSocket final : public NetSocket {
public:
    explicit StreamSocket(const Bytes& b) : data_(b) {}
    bool Connect(const char*, uint16_t) override { return true; }
    int Send(const uint8_t*, int n) override { return n; }
    int Recv(uint8_t* out, int capacity) override {
        const int left = static_cast<int>(data_.size()) - at_;
        if (left <= 0)
            return -1;
        const int n = left < capacity ? left : capacity;
        std::memcpy(out, data_.data() + at_, static_cast<size_t>(n));
        at_ += n;
        return n;
    }
    int Pending() override { return static_cast<int>(data_.size()) - at_; }
    NetEvents PollEvents() override { return {}; }
    int LastError() const override { return NetError::kWouldBlock; }
    void Close() override {}
    bool Done() const { return at_ >= static_cast<int>(data_.size()); }

private:
    const Bytes& data_;
    int at_ = 0;
};

int64_t gCount = 0;
void Count(void*, const uint8_t* p, int n) {
    gCount += 1 + (p[n - 1] & 0);
}

void RunReceive(benchmark::State& state, CLSock& sock) {
    const Stream& s = TheStream();
    int64_t packets = 0;
    for (auto _ : state) {
        auto sockImpl = std::make_unique<StreamSocket>(s.wire);
        StreamSocket* raw = sockImpl.get();
        sock.AttachSocket(std::move(sockImpl));
        while (!raw->Done())
            sock.PollNetworkEvents();
        sock.PollNetworkEvents();
        packets += s.packets;
    }
    state.SetItemsProcessed(packets);
}

void BM_ReceiveToCountingHandler(benchmark::State& state) {
    static CLSock sock;
    sock.SetPacketSink(&Count, nullptr);
    gCount = 0;
    RunReceive(state, sock);
    benchmark::DoNotOptimize(gCount);
}
BENCHMARK(BM_ReceiveToCountingHandler);

class CountingParser : public OBJECT {
public:
    CountingParser() : OBJECT(ObjectClassId::kCharParser, false) {}
    intptr_t OnMessage(int kind, intptr_t, intptr_t) override {
        count += kind == 1006;
        return 1;
    }
    int64_t count = 0;
};

// The same through the dispatcher, with a counting parser as its only receiver.
void BM_ReceiveThroughDispatcher(benchmark::State& state) {
    static CLSock sock;
    static CountingParser parser;
    SetCharParserObject(&parser);
    RunReceive(state, sock);
    benchmark::DoNotOptimize(parser.count);
    SetCharParserObject(nullptr);
}
BENCHMARK(BM_ReceiveThroughDispatcher);

class CountingInterface : public OBJECT {
public:
    CountingInterface() : OBJECT(ObjectClassId::kInterface, false) {}
    intptr_t OnMessage(int kind, intptr_t, intptr_t) override {
        count += kind == 1006;
        return 1;
    }
    int64_t count = 0;
};

// The goal's case: through the dispatcher with a populated object table of 5,000 objects, 50
// of them of the interface class (every 100th slot), each of which gets every packet.
void BM_ReceiveToInterfaceClassPopulated(benchmark::State& state) {
    static CLSock sock;
    ResetObjectListForTests();
    std::vector<std::unique_ptr<OBJECT>> table;
    std::vector<CountingInterface*> interfaces;
    for (int i = 0; i < 5000; ++i) {
        if (i % 100 == 0) {
            auto o = std::make_unique<CountingInterface>();
            interfaces.push_back(o.get());
            table.push_back(std::move(o));
        } else {
            table.push_back(std::make_unique<OBJECT>(ObjectClassId::kNpc, false));
            table.back()->objectId = 20000 + i;
        }
    }
    RunReceive(state, sock);
    int64_t delivered = 0;
    for (CountingInterface* o : interfaces)
        delivered += o->count;
    benchmark::DoNotOptimize(delivered);
    // Both sides make every call their names say: each packet to each of the 50 objects.
    if (delivered != static_cast<int64_t>(state.iterations()) * TheStream().packets * 50)
        state.SkipWithError("not every packet reached every interface object");
    table.clear();
    ResetObjectListForTests();
}
BENCHMARK(BM_ReceiveToInterfaceClassPopulated);

// The floor: copy every byte once and inflate every bundle once.
void BM_FloorMemcpyAndInflate(benchmark::State& state) {
    const Stream& s = TheStream();
    std::vector<uint8_t> copy(s.wire.size());
    std::vector<uint8_t> out(32768);
    int64_t packets = 0;
    for (auto _ : state) {
        std::memcpy(copy.data(), s.wire.data(), s.wire.size());
        for (size_t i = 0; i < s.compressed.size(); ++i)
            benchmark::DoNotOptimize(lzf_decompress(
                s.compressed[i].data(), static_cast<unsigned>(s.compressed[i].size()), out.data(),
                static_cast<unsigned>(s.uncompressedSizes[i] + 10)));
        benchmark::ClobberMemory();
        packets += s.packets;
    }
    state.SetItemsProcessed(packets);
}
BENCHMARK(BM_FloorMemcpyAndInflate);

// The second floor of the goal's case: the first floor's copy and inflation, then every packet
// handed to the same 50 interface objects (in the same kind of table) by a bare loop over their
// pointers, as the receive path calls them: through the base class. Each call gets its packet's
// own address, found as the least reader finds it (a frame's length, then within a bundle each
// packet's), since the handlers read the packet they are given; and after each call the one
// check any walk needs whose handlers may create and delete objects (a window closing on a
// packet): whether the object table changed. What the receive path costs beyond it is its own
// (marker checks, staging, the dispatcher and finding the class's members).
void BM_FloorInflateAndBareCalls(benchmark::State& state) {
    const Stream& s = TheStream();
    ResetObjectListForTests();
    std::vector<std::unique_ptr<OBJECT>> table;
    std::vector<OBJECT*> interfaces;
    std::vector<CountingInterface*> counted;
    for (int i = 0; i < 5000; ++i) {
        if (i % 100 == 0) {
            auto o = std::make_unique<CountingInterface>();
            interfaces.push_back(o.get());
            counted.push_back(o.get());
            table.push_back(std::move(o));
        } else {
            table.push_back(std::make_unique<OBJECT>(ObjectClassId::kNpc, false));
            table.back()->objectId = 20000 + i;
        }
    }
    benchmark::DoNotOptimize(interfaces.data());
    const ObjectTable& objects = ObjectList();
    std::vector<uint8_t> copy(s.wire.size());
    std::vector<uint8_t> out(32768);
    int64_t packets = 0;
    for (auto _ : state) {
        std::memcpy(copy.data(), s.wire.data(), s.wire.size());
        const auto deliver = [&interfaces, &objects](const uint8_t* packet) {
            const intptr_t address = reinterpret_cast<intptr_t>(packet);
            const uint32_t changes = objects.Changes();
            for (OBJECT* o : interfaces) {
                o->OnMessage(ObjectMessageKind::kServerPacket, address, 0);
                if (objects.Changes() != changes)
                    return;  // never here: the walk's one guard, as any safe walk needs
            }
        };
        size_t bundle = 0;
        for (size_t at = 0; at + 4 <= copy.size();) {
            const uint8_t* frame = copy.data() + at + 4;
            const size_t length = copy[at + 2] | size_t{copy[at + 3]} << 8;
            if (frame[2] == 192) {
                const unsigned got = lzf_decompress(
                    s.compressed[bundle].data(),
                    static_cast<unsigned>(s.compressed[bundle].size()), out.data(),
                    static_cast<unsigned>(s.uncompressedSizes[bundle] + 10));
                for (unsigned t = 0; t + 6 <= got;) {
                    deliver(out.data() + t);
                    t += 6u + (out[t + 4] | unsigned{out[t + 5]} << 8);
                }
                ++bundle;
            } else {
                deliver(frame);
            }
            at += length + 6;
        }
        benchmark::ClobberMemory();
        packets += s.packets;
    }
    int64_t delivered = 0;
    for (CountingInterface* o : counted)
        delivered += o->count;
    benchmark::DoNotOptimize(delivered);
    // Both sides make every call their names say: each packet to each of the 50 objects.
    if (delivered != static_cast<int64_t>(state.iterations()) * TheStream().packets * 50)
        state.SkipWithError("not every packet reached every interface object");
    table.clear();
    ResetObjectListForTests();
    state.SetItemsProcessed(packets);
}
BENCHMARK(BM_FloorInflateAndBareCalls);

}  // namespace

int main(int argc, char** argv) {
    return bench::RunWithRatios(
        argc, argv,
        {{"BM_ReceiveToCountingHandler", "BM_FloorMemcpyAndInflate", 0},
         {"BM_ReceiveThroughDispatcher", "BM_FloorMemcpyAndInflate", 0},
         {"BM_ReceiveToInterfaceClassPopulated", "BM_FloorInflateAndBareCalls", 1.25}});
}
