#pragma once
// The TCP connection the two server protocols talk through, kept behind this interface so that
// the protocol logic runs the same over the platform sockets and over the in-memory transport of
// the tests. The shape follows the event-select model: a blocking connect, non-blocking send and
// receive, and the events that happened since the last poll with an error code each.
#include <cstdint>
#include <functional>
#include <memory>

// Event bits and error numbers with their documented Winsock values.
namespace NetEvent {
constexpr uint32_t kRead = 0x01;
constexpr uint32_t kWrite = 0x02;
constexpr uint32_t kConnect = 0x10;
constexpr uint32_t kClose = 0x20;
}  // namespace NetEvent

namespace NetError {
constexpr int kWouldBlock = 10035;
constexpr int kInvalid = 10022;
constexpr int kNotSocket = 10038;
constexpr int kConnAborted = 10053;
constexpr int kConnReset = 10054;
constexpr int kNotConnected = 10057;
constexpr int kConnRefused = 10061;
}  // namespace NetError

struct NetEvents {
    uint32_t bits = 0;
    int readError = 0;
    int writeError = 0;
    int connectError = 0;
    int closeError = 0;
};

class NetSocket {
public:
    virtual ~NetSocket() = default;
    // Dotted address or host name (IPv4); blocks until connected. False on failure (LastError).
    virtual bool Connect(const char* host, uint16_t port) = 0;
    // Bytes accepted (possibly fewer than n), or -1 (LastError; kWouldBlock when nothing fit).
    virtual int Send(const uint8_t* data, int n) = 0;
    // Bytes read (> 0), 0 when the peer closed, -1 on error (kWouldBlock when nothing waits).
    virtual int Recv(uint8_t* out, int capacity) = 0;
    // Bytes waiting to be read, -1 on error.
    virtual int Pending() = 0;
    // The events since the last call.
    virtual NetEvents PollEvents() = 0;
    virtual int LastError() const = 0;
    virtual void Close() = 0;
};

// Makes the sockets of both connections. The platform adapter installs itself at start-up;
// tests install the in-memory transport. Without a factory the platform sockets are used.
using NetSocketFactory = std::function<std::unique_ptr<NetSocket>()>;
void SetNetSocketFactory(NetSocketFactory factory);
std::unique_ptr<NetSocket> MakeNetSocket();

// A socket over the platform's TCP layer (event-select model, IPv4).
std::unique_ptr<NetSocket> MakePlatformNetSocket();
