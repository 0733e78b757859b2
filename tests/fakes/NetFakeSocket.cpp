/*
 * Plays the network in memory: sockets made by the installed factory share one FakeWire, through
 * which the test feeds input and reads output. Calls return at once, and a lack of data or send
 * budget shows up as a would-block error.
 */
#include "NetFakeSocket.h"

#include <cstring>

namespace fakes {

void FakeWire::Feed(const std::vector<uint8_t>& bytes) {
    inbound.push_back(bytes);
    events.bits |= NetEvent::kRead;
}

// One error value goes to each event named in bits; bits already raised stay set until the next
// poll.
void FakeWire::Raise(uint32_t bits, int error) {
    events.bits |= bits;
    if (bits & NetEvent::kRead)
        events.readError = error;
    if (bits & NetEvent::kWrite)
        events.writeError = error;
    if (bits & NetEvent::kClose)
        events.closeError = error;
}

int FakeWire::InboundCount() const {
    int n = 0;
    for (const auto& c : inbound)
        n += static_cast<int>(c.size());
    return n;
}

bool FakeNetSocket::Connect(const char* host, uint16_t port) {
    ++wire_->connects;
    if (!wire_->connectResult) {
        error_ = NetError::kConnRefused;
        return false;
    }
    wire_->connectedHost = host ? host : "";
    wire_->connectedPort = port;
    open_ = true;
    return true;
}

int FakeNetSocket::Send(const uint8_t* data, int n) {
    if (!open_) {
        error_ = NetError::kNotSocket;
        return -1;
    }
    // With a budget of 5, sending 8 bytes stores 5, returns 5 and leaves would-block as the last
    // error; the next Send returns -1. The budget stays at 0 until the test raises it.
    int take = n;
    if (wire_->sendBudget >= 0 && take > wire_->sendBudget)
        take = wire_->sendBudget;
    if (take == 0) {
        error_ = NetError::kWouldBlock;
        return -1;
    }
    wire_->sent.insert(wire_->sent.end(), data, data + take);
    if (wire_->sendBudget >= 0)
        wire_->sendBudget -= take;
    if (take < n)
        error_ = NetError::kWouldBlock;
    return take;
}

int FakeNetSocket::Recv(uint8_t* out, int capacity) {
    // A set recvError wins over waiting data, which stays queued for the next call.
    if (wire_->recvError) {
        error_ = wire_->recvError;
        wire_->recvError = 0;
        return -1;
    }
    if (wire_->inbound.empty()) {
        error_ = NetError::kWouldBlock;
        return -1;
    }
    std::vector<uint8_t>& front = wire_->inbound.front();
    // Chunks are never joined: a 10-byte chunk read with capacity 4 comes out as 4, 4 and 2 bytes,
    // even if another chunk follows.
    int n = static_cast<int>(front.size()) < capacity ? static_cast<int>(front.size()) : capacity;
    if (n > 0)  // an empty chunk: no bytes, and no pointer to copy them from
        std::memcpy(out, front.data(), static_cast<size_t>(n));
    front.erase(front.begin(), front.begin() + n);
    if (front.empty())
        wire_->inbound.pop_front();
    return n;
}

int FakeNetSocket::Pending() {
    return wire_->inbound.empty() ? 0 : static_cast<int>(wire_->inbound.front().size());
}

NetEvents FakeNetSocket::PollEvents() {
    NetEvents e = wire_->events;
    wire_->events = NetEvents{};
    return e;
}

void FakeNetSocket::Close() {
    if (open_)
        ++wire_->closes;
    open_ = false;
}

ScopedFakeTransport::ScopedFakeTransport() : wire_(std::make_shared<FakeWire>()) {
    // The factory holds its own share of the wire, as does each socket, so a socket may outlive
    // this object.
    auto w = wire_;
    SetNetSocketFactory([w] { return std::make_unique<FakeNetSocket>(w); });
}

ScopedFakeTransport::~ScopedFakeTransport() {
    SetNetSocketFactory(nullptr);
}

}  // namespace fakes
