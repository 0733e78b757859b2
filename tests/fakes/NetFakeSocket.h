#pragma once
// An in-memory transport for the server connections: the test plays the server by feeding
// bytes and events and reading back what the client sent. Install() makes every new socket of
// the connections one of these, sharing the returned wire.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "net/NetSocket.h"

namespace fakes {

struct FakeWire {
    // Server to client: each Feed is one chunk a single Recv may return (split by capacity).
    std::deque<std::vector<uint8_t>> inbound;
    std::vector<uint8_t> sent;  // every byte the client sent, in order
    NetEvents events;           // reported once by the next PollEvents
    bool connectResult = true;
    std::string connectedHost;
    uint16_t connectedPort = 0;
    int connects = 0;
    int closes = 0;
    // Bytes Send accepts before it answers would-block; -1 for no limit.
    int sendBudget = -1;
    int recvError = 0;  // when set, Recv fails with it once

    void Feed(const std::vector<uint8_t>& bytes);
    void Raise(uint32_t bits, int error = 0);
    int InboundCount() const;
};

class FakeNetSocket final : public NetSocket {
public:
    explicit FakeNetSocket(std::shared_ptr<FakeWire> wire) : wire_(std::move(wire)) {}
    bool Connect(const char* host, uint16_t port) override;
    int Send(const uint8_t* data, int n) override;
    int Recv(uint8_t* out, int capacity) override;
    int Pending() override;
    NetEvents PollEvents() override;
    int LastError() const override { return error_; }
    void Close() override;

private:
    std::shared_ptr<FakeWire> wire_;
    int error_ = 0;
    bool open_ = false;
};

// Installs the factory for the lifetime of the object, then restores the platform sockets.
class ScopedFakeTransport {
public:
    ScopedFakeTransport();
    ~ScopedFakeTransport();
    ScopedFakeTransport(const ScopedFakeTransport&) = delete;
    ScopedFakeTransport& operator=(const ScopedFakeTransport&) = delete;
    FakeWire& wire() { return *wire_; }
    std::shared_ptr<FakeWire> shared() { return wire_; }

private:
    std::shared_ptr<FakeWire> wire_;
};

}  // namespace fakes
