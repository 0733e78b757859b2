// The connections' socket over the platform TCP layer: a blocking connect, then the event-select
// model (read, write and close with their error codes), polled once a frame.
#include "net/NetSocket.h"
#include "platform/net/Winsock.h"

namespace {

namespace pn = platform::net;

// Milliseconds, so a connect attempt gives up after ten seconds.
constexpr int kConnectWaitMs = 10000;

// The socket and its event are stored together at the end of a successful Connect and reset
// together by Close, so an open socket_ has a valid event_. Neither a success nor Close clears
// error_, so it is meaningful only right after a call has failed.
class PlatformNetSocket final : public NetSocket {
public:
    ~PlatformNetSocket() override { Close(); }

    bool Connect(const char* host, uint16_t port) override {
        // Releases the handles of an earlier connection before they are overwritten; a Connect
        // that fails therefore leaves the object closed.
        Close();
        // Bounded: a server that never answers must not hold the main thread for the system's
        // minutes-long connect time-out.
        pn::SOCKET s = pn::ConnectTcpWithin(host ? host : "", port, kConnectWaitMs, true);
        if (s == pn::INVALID_SOCKET) {
            error_ = pn::WSAGetLastError();
            return false;
        }
        pn::WSAEVENT ev = pn::WSACreateEvent();
        // Selecting events also makes the socket non-blocking: from here on send and recv fail at
        // once instead of waiting.
        if (ev == pn::WSA_INVALID_EVENT ||
            pn::WSAEventSelect(s, ev, pn::FD_READ | pn::FD_WRITE | pn::FD_CLOSE) ==
                pn::SOCKET_ERROR) {
            // Taken before the cleanup calls, which can replace the thread's last error.
            error_ = pn::WSAGetLastError();
            if (ev != pn::WSA_INVALID_EVENT)
                pn::WSACloseEvent(ev);
            pn::closesocket(s);
            return false;
        }
        socket_ = s;
        event_ = ev;
        return true;
    }

    int Send(const uint8_t* data, int n) override {
        if (socket_ == pn::INVALID_SOCKET) {
            error_ = NetError::kNotSocket;
            return -1;
        }
        // Can accept fewer than n bytes, so the caller has to compare the result with n.
        int r = pn::send(socket_, reinterpret_cast<const char*>(data), n, 0);
        if (r == pn::SOCKET_ERROR)
            error_ = pn::WSAGetLastError();
        return r;
    }

    int Recv(uint8_t* out, int capacity) override {
        if (socket_ == pn::INVALID_SOCKET) {
            error_ = NetError::kNotSocket;
            return -1;
        }
        // A result of 0 for a non-zero capacity means the peer has closed its side; having nothing
        // to read yet is an error, would-block.
        int r = pn::recv(socket_, reinterpret_cast<char*>(out), capacity, 0);
        if (r == pn::SOCKET_ERROR)
            error_ = pn::WSAGetLastError();
        return r;
    }

    int Pending() override {
        uint32_t n = 0;
        // Both cases give -1 and leave error_ as it was.
        if (socket_ == pn::INVALID_SOCKET || pn::ioctlsocket(socket_, pn::FIONREAD, &n) != 0)
            return -1;
        return static_cast<int>(n);
    }

    NetEvents PollEvents() override {
        NetEvents out;
        if (socket_ == pn::INVALID_SOCKET)
            return out;
        pn::WSANETWORKEVENTS ev{};
        // Given the event, this call resets it and clears the socket's event record, so a poll
        // consumes what it reports.
        if (pn::WSAEnumNetworkEvents(socket_, event_, &ev) != 0) {
            error_ = pn::WSAGetLastError();
            return out;
        }
        out.bits = static_cast<uint32_t>(ev.lNetworkEvents);
        out.readError = ev.iErrorCode[pn::FD_READ_BIT];
        out.writeError = ev.iErrorCode[pn::FD_WRITE_BIT];
        out.connectError = ev.iErrorCode[pn::FD_CONNECT_BIT];
        out.closeError = ev.iErrorCode[pn::FD_CLOSE_BIT];
        return out;
    }

    int LastError() const override { return error_; }

    void Close() override {
        if (event_ != pn::WSA_INVALID_EVENT)
            pn::WSACloseEvent(event_);
        event_ = pn::WSA_INVALID_EVENT;
        if (socket_ != pn::INVALID_SOCKET)
            pn::closesocket(socket_);
        socket_ = pn::INVALID_SOCKET;
    }

private:
    pn::SOCKET socket_ = pn::INVALID_SOCKET;
    pn::WSAEVENT event_ = pn::WSA_INVALID_EVENT;
    int error_ = 0;
};

}  // namespace

std::unique_ptr<NetSocket> MakePlatformNetSocket() {
    return std::make_unique<PlatformNetSocket>();
}
