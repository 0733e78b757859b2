/*
 * Runs a Winsock-style socket layer against real TCP connections on the loopback, and checks
 * constants, address parsing and adapter lookup beside it. A fixture opens a listener before each
 * socket test, hands out the accepted side, and closes whatever its three handles still hold
 * afterwards. Tests drive one end and watch the other through return codes, through an event
 * object polled until the wanted bits have been gathered, or through messages a callback puts into
 * a locked queue. Error checks read the last error straight after the failing call, before another
 * call can replace it.
 */
#include "platform/net/Winsock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

namespace pn = platform::net;
namespace fs = std::filesystem;

namespace {

// Polls a condition for up to five seconds (the loopback answers in microseconds; the bound
// only keeps a broken build from hanging).
template <class F>
bool Eventually(F condition) {
    // 1000 rounds of 5 ms make up the bound. The condition runs before each sleep, so one that
    // already holds costs no wait, and once more after the last sleep. A condition with side
    // effects must therefore bear being run up to 1001 times.
    for (int i = 0; i < 1000; ++i) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

// A listener on 127.0.0.1 with a port the system chooses.
class Loopback : public ::testing::Test {
protected:
    void SetUp() override {
        listener_ = pn::socket(pn::AF_INET, pn::SOCK_STREAM, 0);
        ASSERT_NE(listener_, pn::INVALID_SOCKET);
        // Zero-initialising leaves sin_port at 0, which asks bind for any free port, so test runs
        // side by side do not fight over a fixed one.
        pn::sockaddr_in addr{};
        addr.sin_family = pn::AF_INET;
        addr.sin_addr.s_addr = pn::htonl(pn::INADDR_LOOPBACK);
        ASSERT_EQ(pn::bind(listener_, reinterpret_cast<pn::sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(pn::listen(listener_, 4), 0);
        int len = sizeof addr;
        // The chosen port is known only after bind, so it is read back into addr and kept in host
        // byte order in port_.
        ASSERT_EQ(pn::getsockname(listener_, reinterpret_cast<pn::sockaddr*>(&addr), &len), 0);
        port_ = pn::ntohs(addr.sin_port);
    }
    void TearDown() override {
        // Runs after failed tests too. A test that closes one of these three itself must set the
        // field back to INVALID_SOCKET, or the handle is closed a second time here. Sockets held
        // in local variables are the test's own to close.
        for (pn::SOCKET s : {peer_, client_, listener_}) {
            if (s != pn::INVALID_SOCKET) {
                pn::closesocket(s);
            }
        }
    }

    // Waits before accepting, so a connection that never arrives fails the test instead of
    // blocking it. The result replaces peer_ without closing the old one, so a test that accepts
    // again must first close the earlier peer.
    pn::SOCKET Accept() {
        if (pn::WaitReadable(listener_, 5000) != 1) {
            return pn::INVALID_SOCKET;
        }
        peer_ = pn::accept(listener_, nullptr, nullptr);
        return peer_;
    }

    // The server side ends the connection: gracefully, or with a reset (linger 0).
    void ClosePeer(bool reset) {
        if (reset) {
            // Linger switched on with a time of 0 seconds makes the close drop the connection with
            // a reset instead of the normal end of stream. It has to be set before closesocket.
            pn::linger l{1, 0};
            ASSERT_EQ(pn::setsockopt(peer_, pn::SOL_SOCKET, pn::SO_LINGER,
                                     reinterpret_cast<const char*>(&l), sizeof l),
                      0);
        }
        pn::closesocket(peer_);
        // Cleared so that TearDown does not close the same handle again.
        peer_ = pn::INVALID_SOCKET;
    }

    // The listener's address for tests that call connect themselves. It is built from port_, so it
    // stays usable for provoking a refusal after the listener has been closed.
    pn::sockaddr_in Address() const {
        pn::sockaddr_in addr{};
        addr.sin_family = pn::AF_INET;
        addr.sin_port = pn::htons(port_);
        addr.sin_addr.s_addr = pn::inet_addr("127.0.0.1");
        return addr;
    }

    pn::SOCKET listener_ = pn::INVALID_SOCKET;
    pn::SOCKET client_ = pn::INVALID_SOCKET;
    pn::SOCKET peer_ = pn::INVALID_SOCKET;
    uint16_t port_ = 0;
};

// Collects async-select messages as a window queue would.
struct MessageQueue {
    // The three values a posted window message carries: its number, the socket in wParam, and the
    // event and error packed into lParam.
    struct Msg {
        uint32_t msg;
        uintptr_t wParam;
        intptr_t lParam;
    };
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<Msg> queue;

    pn::SocketMessagePoster Poster() {
        // Takes the lock because a message may be posted from another thread while the test is
        // waiting in Next.
        return [this](uint32_t m, uintptr_t w, intptr_t l) {
            std::lock_guard<std::mutex> lock(mutex);
            queue.push_back({m, w, l});
            cv.notify_all();
        };
    }
    // The next message, or a message of kind 0 when none came within five seconds.
    Msg Next() {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers a message that arrived before the wait began as well as a wake-up
        // without a message.
        if (!cv.wait_for(lock, std::chrono::seconds(5), [&] { return !queue.empty(); })) {
            return {0, 0, 0};
        }
        Msg m = queue.front();
        queue.pop_front();
        return m;
    }
    size_t Size() {
        std::lock_guard<std::mutex> lock(mutex);
        return queue.size();
    }
};

// Gathers events over several enumerations, because an event already handed out is not reported by
// the next one. On a time-out it returns what was seen so far, so callers must check the result
// themselves.
pn::WSANETWORKEVENTS WaitForEvents(pn::SOCKET s, pn::WSAEVENT ev, long wanted) {
    pn::WSANETWORKEVENTS seen{};
    Eventually([&] {
        pn::WSANETWORKEVENTS e{};
        EXPECT_EQ(pn::WSAEnumNetworkEvents(s, ev, &e), 0);
        seen.lNetworkEvents |= e.lNetworkEvents;
        for (int i = 0; i < pn::FD_MAX_EVENTS; ++i) {
            // Only non-zero codes are copied, so a later enumeration without an error does not
            // wipe out one recorded earlier.
            if (e.iErrorCode[i]) {
                seen.iErrorCode[i] = e.iErrorCode[i];
            }
        }
        // Every wanted bit must have been seen, though not in the same round: FD_CONNECT |
        // FD_WRITE is 16 | 2 = 18, and the two may arrive separately.
        return (seen.lNetworkEvents & wanted) == wanted;
    });
    return seen;
}

}  // namespace

TEST(WinsockNumbers, KeepTheirDocumentedValues) {
    struct Case {
        long value;
        long expected;
    };
    const Case cases[] = {
        {pn::FD_READ, 1},
        {pn::FD_WRITE, 2},
        {pn::FD_OOB, 4},
        {pn::FD_ACCEPT, 8},
        {pn::FD_CONNECT, 16},
        {pn::FD_CLOSE, 32},
        {pn::FD_CONNECT_BIT, 4},
        {pn::FD_CLOSE_BIT, 5},
        {pn::WSAEWOULDBLOCK, 10035},
        {pn::WSAEINPROGRESS, 10036},
        {pn::WSAENOTSOCK, 10038},
        {pn::WSAECONNABORTED, 10053},
        {pn::WSAECONNRESET, 10054},
        {pn::WSAENOTCONN, 10057},
        {pn::WSAETIMEDOUT, 10060},
        {pn::WSAECONNREFUSED, 10061},
        {pn::WSAEINVAL, 10022},
        {pn::WSAHOST_NOT_FOUND, 11001},
        {pn::SOL_SOCKET, 0xFFFF},
        {pn::SO_LINGER, 0x80},
        {pn::SO_RCVTIMEO, 0x1006},
        {static_cast<long>(pn::FIONBIO), 0x8004667E},
        {static_cast<long>(pn::FIONREAD), 0x4004667F},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value, c.expected);
    }
    EXPECT_EQ(sizeof(pn::sockaddr_in), 16u);
    // A reset close as the window message carries it: error high, event low.
    intptr_t l = pn::WSAMAKESELECTREPLY(pn::FD_CLOSE, pn::WSAECONNRESET);
    // WSAECONNRESET is 10054 = 0x2746 and fills the high 16 bits; FD_CLOSE is 32 = 0x20 in the low
    // 16.
    EXPECT_EQ(l, 0x27460020);
    EXPECT_EQ(pn::WSAGETSELECTEVENT(l), pn::FD_CLOSE);
    EXPECT_EQ(pn::WSAGETSELECTERROR(l), pn::WSAECONNRESET);
}

TEST(WinsockAddresses, DottedTextAndNames) {
    EXPECT_EQ(pn::inet_addr("127.0.0.1"), pn::htonl(0x7F000001));
    EXPECT_EQ(pn::inet_addr("localhost"), pn::INADDR_NONE);
    // Stricter than the classic inet_addr, which also takes addresses with fewer than four parts.
    EXPECT_EQ(pn::inet_addr("1.2.3"), pn::INADDR_NONE);
    EXPECT_EQ(pn::inet_addr(nullptr), pn::INADDR_NONE);
    EXPECT_STREQ(pn::inet_ntoa(pn::in_addr{pn::inet_addr("10.1.2.3")}), "10.1.2.3");
    uint32_t a = 0;
    // Only the first octet is checked below, since localhost may map to any 127.x.x.x address.
    // Taking it from the low byte relies on a little-endian host.
    ASSERT_TRUE(pn::ResolveIPv4("localhost", a));
    EXPECT_EQ(a & 0xFF, 127u);  // first octet in network order
    EXPECT_FALSE(pn::ResolveIPv4("", a));
    pn::WSADATA data;
    EXPECT_EQ(pn::WSAStartup(pn::MAKEWORD(2, 2), &data), 0);
    EXPECT_EQ(data.wVersion, 0x0202);
    EXPECT_EQ(pn::WSACleanup(), 0);
}

TEST_F(Loopback, BlockingConnectByAddressAndByNameExchangesBytes) {
    // Both rounds share one listener, so each closes its two sockets and resets the fields before
    // the next Accept overwrites peer_.
    for (const char* host : {"127.0.0.1", "localhost"}) {
        SCOPED_TRACE(host);
        client_ = pn::ConnectTcp(host, port_, true);
        ASSERT_NE(client_, pn::INVALID_SOCKET) << pn::WSAGetLastError();
        ASSERT_NE(Accept(), pn::INVALID_SOCKET);
        uint32_t sent = 0;
        ASSERT_EQ(pn::WSASend(client_, "ping", 4, &sent, 0), 0);
        EXPECT_EQ(sent, 4u);
        // Zero-filled so that the four received bytes are followed by a terminator for the string
        // comparison.
        char buf[16] = {};
        EXPECT_EQ(pn::recv(peer_, buf, sizeof buf, 0), 4);
        EXPECT_STREQ(buf, "ping");
        EXPECT_EQ(pn::send(peer_, "pong!", 5, 0), 5);
        uint32_t got = 0, flags = 0;
        ASSERT_EQ(pn::WSARecv(client_, buf, sizeof buf, &got, &flags), 0);
        EXPECT_EQ(got, 5u);
        pn::closesocket(client_);
        pn::closesocket(peer_);
        client_ = peer_ = pn::INVALID_SOCKET;
    }
}

TEST_F(Loopback, RefusedConnectAndDeadHandlesReportWinsockErrors) {
    uint16_t port = port_;
    // Closing the listener frees a port that was in use a moment ago, which makes a refusal the
    // expected answer there.
    pn::closesocket(listener_);
    listener_ = pn::INVALID_SOCKET;
    EXPECT_EQ(pn::ConnectTcp("127.0.0.1", port, true), pn::INVALID_SOCKET);
    EXPECT_EQ(pn::WSAGetLastError(), pn::WSAECONNREFUSED);

    char b;
    EXPECT_EQ(pn::recv(12345, &b, 1, 0), pn::SOCKET_ERROR);
    EXPECT_EQ(pn::WSAGetLastError(), pn::WSAENOTSOCK);
    EXPECT_EQ(pn::closesocket(12345), pn::SOCKET_ERROR);
    EXPECT_EQ(pn::WSAGetLastError(), pn::WSAENOTSOCK);
    // A socket that was never connected.
    pn::SOCKET s = pn::socket(pn::AF_INET, pn::SOCK_STREAM, 0);
    EXPECT_EQ(pn::send(s, "x", 1, 0), pn::SOCKET_ERROR);
    EXPECT_EQ(pn::WSAGetLastError(), pn::WSAENOTCONN);
    pn::closesocket(s);
}

// A connect is bounded: a listener whose queue is full drops the handshake, so the connect
// that finds it full gives up with a time-out instead of waiting the system's minutes.
TEST_F(Loopback, BoundedConnectTimesOutOnAPeerThatNeverAnswers) {
    std::vector<pn::SOCKET> queued;
    int err = 0;
    // Nothing accepts during this loop, so finished connections pile up in the listener's queue,
    // which was asked to hold 4. The first failure ends the loop and leaves its error in err; 64
    // is only an upper bound.
    for (int k = 0; k < 64 && err == 0; ++k) {
        pn::SOCKET s = pn::ConnectTcpWithin("127.0.0.1", port_, 200, true);
        if (s == pn::INVALID_SOCKET) {
            err = pn::WSAGetLastError();
        } else {
            queued.push_back(s);
        }
    }
    EXPECT_FALSE(queued.empty());  // the queue's places were connected
    EXPECT_EQ(err, pn::WSAETIMEDOUT);
    // A connected one is an ordinary blocking socket.
    ASSERT_NE(Accept(), pn::INVALID_SOCKET);
    // Uses the oldest connection, made with a 200 ms connect limit, to show that the limit does
    // not hinder later sends.
    EXPECT_EQ(pn::send(queued.front(), "x", 1, 0), 1);
    for (pn::SOCKET s : queued)
        pn::closesocket(s);
    // Port 0 cannot be connected to, so this fails with an address error, not with the time-out
    // seen above.
    EXPECT_EQ(pn::ConnectTcpWithin("127.0.0.1", 0, 200, true), pn::INVALID_SOCKET);
    EXPECT_EQ(pn::WSAGetLastError(), pn::WSAEADDRNOTAVAIL);
}

TEST(WinsockAddresses, OnlyDottedQuadsAreLiterals) {
    for (const char* yes : {"127.0.0.1", "10.0.0.9", "255.255.255.255", "0.0.0.0"})
        EXPECT_TRUE(pn::IsIPv4Literal(yes)) << yes;
    // Several of these are forms a lenient parser would take: 127.1 and 0x7f.0.0.1 are classic
    // shorthands. The others fail on a trailing space, an octet above 255, or not being IPv4 text.
    for (const char* no : {"localhost", "127.1", "0x7f.0.0.1", "1.2.3.4 ", "", "1.2.3.256", "::1"})
        EXPECT_FALSE(pn::IsIPv4Literal(no)) << no;
}

TEST_F(Loopback, SendAfterShutdownIsRefusedAsShutDown) {
    client_ = pn::ConnectTcp("127.0.0.1", port_, true);
    ASSERT_NE(Accept(), pn::INVALID_SOCKET);
    // Ends only the sending direction. The peer then reads the end of the stream although client_
    // is still open.
    ASSERT_EQ(pn::shutdown(client_, pn::SD_SEND), 0);
    EXPECT_EQ(pn::send(client_, "x", 1, 0), pn::SOCKET_ERROR);
    EXPECT_EQ(pn::WSAGetLastError(), pn::WSAESHUTDOWN);
    char b;
    EXPECT_EQ(pn::recv(peer_, &b, 1, 0), 0);  // the peer sees the end of the stream
}

TEST_F(Loopback, NonBlockingReadWouldBlockAndFionreadCounts) {
    // The last argument asks for a non-blocking socket here, so the reads below return at once
    // although nothing has been sent.
    client_ = pn::ConnectTcp("127.0.0.1", port_, false);
    ASSERT_NE(client_, pn::INVALID_SOCKET);
    ASSERT_NE(Accept(), pn::INVALID_SOCKET);
    char buf[64];
    EXPECT_EQ(pn::recv(client_, buf, sizeof buf, 0), pn::SOCKET_ERROR);
    EXPECT_EQ(pn::WSAGetLastError(), pn::WSAEWOULDBLOCK);
    uint32_t got = 0, flags = 0;
    EXPECT_EQ(pn::WSARecv(client_, buf, sizeof buf, &got, &flags), pn::SOCKET_ERROR);
    EXPECT_EQ(pn::WSAGetLastError(), pn::WSAEWOULDBLOCK);

    ASSERT_EQ(pn::send(peer_, "abcdef", 6, 0), 6);
    uint32_t waiting = 0;
    // Delivery takes a moment even on the loopback. Waiting until all 6 bytes are there makes the
    // next counts certain: 4 are read and 2 remain.
    ASSERT_TRUE(Eventually(
        [&] { return pn::ioctlsocket(client_, pn::FIONREAD, &waiting) == 0 && waiting == 6; }));
    EXPECT_EQ(pn::recv(client_, buf, 4, 0), 4);
    EXPECT_EQ(pn::ioctlsocket(client_, pn::FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 2u);
}

TEST_F(Loopback, BlockingReadTimeOutIsReportedAsTimedOut) {
    client_ = pn::ConnectTcp("127.0.0.1", port_, true);
    ASSERT_NE(Accept(), pn::INVALID_SOCKET);
    // The time-out is passed as a 32-bit count of milliseconds, as Winsock has it, not as a
    // timeval.
    uint32_t ms = 20;
    ASSERT_EQ(pn::setsockopt(client_, pn::SOL_SOCKET, pn::SO_RCVTIMEO,
                             reinterpret_cast<const char*>(&ms), sizeof ms),
              0);
    char b;
    EXPECT_EQ(pn::recv(client_, &b, 1, 0), pn::SOCKET_ERROR);
    EXPECT_EQ(pn::WSAGetLastError(), pn::WSAETIMEDOUT);
}

TEST_F(Loopback, EventSelectReportsReadThenGracefulClose) {
    client_ = pn::ConnectTcp("127.0.0.1", port_, true);
    ASSERT_NE(Accept(), pn::INVALID_SOCKET);
    pn::WSAEVENT ev = pn::WSACreateEvent();
    ASSERT_EQ(pn::WSAEventSelect(client_, ev, pn::FD_READ | pn::FD_CLOSE), 0);
    pn::WSANETWORKEVENTS e{};
    ASSERT_EQ(pn::WSAEnumNetworkEvents(client_, ev, &e), 0);
    EXPECT_EQ(e.lNetworkEvents, 0);

    // Data followed at once by the close: the read comes first, the close once it is read.
    ASSERT_EQ(pn::send(peer_, "hello", 5, 0), 5);
    ClosePeer(false);
    e = WaitForEvents(client_, ev, pn::FD_READ);
    // Compared exactly, not masked: the close is already on its way, but must not show up while
    // the five bytes are unread.
    EXPECT_EQ(e.lNetworkEvents, pn::FD_READ);
    EXPECT_EQ(e.iErrorCode[pn::FD_READ_BIT], 0);
    // Not reported again before the recv.
    ASSERT_EQ(pn::WSAEnumNetworkEvents(client_, ev, &e), 0);
    EXPECT_EQ(e.lNetworkEvents, 0);
    char buf[16];
    // Emptying the stream is what lets the close be reported next.
    EXPECT_EQ(pn::recv(client_, buf, sizeof buf, 0), 5);

    e = WaitForEvents(client_, ev, pn::FD_CLOSE);
    EXPECT_EQ(e.lNetworkEvents & pn::FD_CLOSE, pn::FD_CLOSE);
    EXPECT_EQ(e.iErrorCode[pn::FD_CLOSE_BIT], 0);
    // Once only.
    ASSERT_EQ(pn::WSAEnumNetworkEvents(client_, ev, &e), 0);
    EXPECT_EQ(e.lNetworkEvents, 0);
    // After the close event a read still gives the end of the stream, not an error.
    EXPECT_EQ(pn::recv(client_, buf, sizeof buf, 0), 0);
    EXPECT_TRUE(pn::WSACloseEvent(ev));
}

TEST_F(Loopback, EventSelectReportsResetAsCloseWithError) {
    client_ = pn::ConnectTcp("127.0.0.1", port_, true);
    ASSERT_NE(Accept(), pn::INVALID_SOCKET);
    pn::WSAEVENT ev = pn::WSACreateEvent();
    ASSERT_EQ(pn::WSAEventSelect(client_, ev, pn::FD_READ | pn::FD_CLOSE), 0);
    ClosePeer(true);
    pn::WSANETWORKEVENTS e = WaitForEvents(client_, ev, pn::FD_CLOSE);
    // Error codes are indexed by bit number, not by mask: FD_CLOSE is 32, its slot is 5.
    EXPECT_EQ(e.iErrorCode[pn::FD_CLOSE_BIT], pn::WSAECONNRESET);
    char b;
    EXPECT_EQ(pn::recv(client_, &b, 1, 0), pn::SOCKET_ERROR);
    pn::WSACloseEvent(ev);
}

TEST_F(Loopback, EventSelectReportsWriteAgainAfterABlockedSend) {
    client_ = pn::ConnectTcp("127.0.0.1", port_, true);
    ASSERT_NE(Accept(), pn::INVALID_SOCKET);
    // A small send buffer makes the filling loop below reach its limit sooner.
    int small = 4096;
    pn::setsockopt(client_, pn::SOL_SOCKET, pn::SO_SNDBUF, reinterpret_cast<const char*>(&small),
                   sizeof small);
    pn::WSAEVENT ev = pn::WSACreateEvent();
    ASSERT_EQ(pn::WSAEventSelect(client_, ev, pn::FD_WRITE | pn::FD_CLOSE), 0);
    pn::WSANETWORKEVENTS e = WaitForEvents(client_, ev, pn::FD_WRITE);  // writable at once
    // A socket that stays writable does not repeat FD_WRITE; it takes a send that would block to
    // arm the event again.
    ASSERT_EQ(pn::WSAEnumNetworkEvents(client_, ev, &e), 0);
    EXPECT_EQ(e.lNetworkEvents, 0);

    // Fill the buffers until a send would block, then let the peer drain them.
    std::string chunk(65536, 'x');
    int guard = 0;
    // Ends at the first send that fails. The guard stops it after 1000 chunks, about 65 MB, should
    // sends never block, and the error check that follows then fails the test.
    while (pn::send(client_, chunk.data(), static_cast<int>(chunk.size()), 0) != pn::SOCKET_ERROR &&
           ++guard < 1000) {
    }
    ASSERT_EQ(pn::WSAGetLastError(), pn::WSAEWOULDBLOCK);
    std::vector<char> sink(65536);
    bool drained = Eventually([&] {
        uint32_t n = 0;
        // peer_ is a blocking socket, so each recv is preceded by a zero-wait check; without it
        // the last recv would hang once the data ran out.
        while (pn::WaitReadable(peer_, 0) == 1 &&
               pn::recv(peer_, sink.data(), static_cast<int>(sink.size()), 0) > 0) {
            ++n;
        }
        pn::WSANETWORKEVENTS w{};
        pn::WSAEnumNetworkEvents(client_, ev, &w);
        return (w.lNetworkEvents & pn::FD_WRITE) != 0;
    });
    EXPECT_TRUE(drained);
    pn::WSACloseEvent(ev);
}

TEST_F(Loopback, AsyncSelectPostsConnectWriteReadAndResetThroughThePoster) {
    constexpr uint32_t kSocketMessage = 1025;  // WM_USER + 1
    MessageQueue queue;
    client_ = pn::socket(pn::AF_INET, pn::SOCK_STREAM, 0);
    // Selected before connecting, so that the connect does not block and its outcome is posted as
    // FD_CONNECT.
    ASSERT_EQ(pn::WSAAsyncSelect(client_, queue.Poster(), kSocketMessage,
                                 pn::FD_CONNECT | pn::FD_READ | pn::FD_WRITE | pn::FD_CLOSE),
              0);
    pn::sockaddr_in addr = Address();
    int r = pn::connect(client_, reinterpret_cast<pn::sockaddr*>(&addr), sizeof addr);
    // A loopback connect may finish at once or still be under way; both are accepted, and the
    // messages below are the same.
    if (r != 0) {
        ASSERT_EQ(pn::WSAGetLastError(), pn::WSAEWOULDBLOCK);
    }
    ASSERT_NE(Accept(), pn::INVALID_SOCKET);

    auto m = queue.Next();
    EXPECT_EQ(m.msg, kSocketMessage);
    EXPECT_EQ(m.wParam, static_cast<uintptr_t>(client_));
    EXPECT_EQ(m.lParam, pn::WSAMAKESELECTREPLY(pn::FD_CONNECT, 0));
    // The connect must be announced before the socket is reported writable, so the order of the
    // two messages is checked as well.
    m = queue.Next();
    EXPECT_EQ(pn::WSAGETSELECTEVENT(m.lParam), pn::FD_WRITE);

    ASSERT_EQ(pn::send(peer_, "line\r\n", 6, 0), 6);
    m = queue.Next();
    EXPECT_EQ(m.lParam, pn::WSAMAKESELECTREPLY(pn::FD_READ, 0));
    char buf[16];
    // The data is read before the reset, so the next message can only concern the close.
    EXPECT_EQ(pn::recv(client_, buf, sizeof buf, 0), 6);

    ClosePeer(true);
    m = queue.Next();
    EXPECT_EQ(pn::WSAGETSELECTEVENT(m.lParam), pn::FD_CLOSE);
    EXPECT_EQ(pn::WSAGETSELECTERROR(m.lParam), pn::WSAECONNRESET);
    // Nothing extra was queued up to this point, such as a second close or a repeated read
    // message.
    EXPECT_EQ(queue.Size(), 0u);
}

TEST_F(Loopback, AsyncSelectGracefulCloseAndRefusedConnect) {
    MessageQueue queue;
    client_ = pn::socket(pn::AF_INET, pn::SOCK_STREAM, 0);
    // Reads and writes are not asked for, so the queue should hold just the connect, lParam 16,
    // and later the close, lParam 32.
    ASSERT_EQ(pn::WSAAsyncSelect(client_, queue.Poster(), 1025, pn::FD_CONNECT | pn::FD_CLOSE), 0);
    pn::sockaddr_in addr = Address();
    pn::connect(client_, reinterpret_cast<pn::sockaddr*>(&addr), sizeof addr);
    ASSERT_NE(Accept(), pn::INVALID_SOCKET);
    EXPECT_EQ(queue.Next().lParam, pn::WSAMAKESELECTREPLY(pn::FD_CONNECT, 0));
    ClosePeer(false);
    EXPECT_EQ(queue.Next().lParam, pn::WSAMAKESELECTREPLY(pn::FD_CLOSE, 0));

    // A connect to a port nobody listens on: FD_CONNECT carries the refusal.
    pn::closesocket(listener_);
    listener_ = pn::INVALID_SOCKET;
    pn::SOCKET s = pn::socket(pn::AF_INET, pn::SOCK_STREAM, 0);
    // Both sockets post into one queue; the different message number shows which of them a message
    // belongs to.
    ASSERT_EQ(pn::WSAAsyncSelect(s, queue.Poster(), 1026, pn::FD_CONNECT | pn::FD_CLOSE), 0);
    pn::connect(s, reinterpret_cast<pn::sockaddr*>(&addr), sizeof addr);
    auto m = queue.Next();
    EXPECT_EQ(m.msg, 1026u);
    // WSAECONNREFUSED is 10061 = 0x274D, so with FD_CONNECT = 0x10 the lParam is 0x274D0010.
    EXPECT_EQ(m.lParam, pn::WSAMAKESELECTREPLY(pn::FD_CONNECT, pn::WSAECONNREFUSED));
    pn::closesocket(s);
}

TEST(AdapterAddress, FirstNonLoopbackAdapterOrZero) {
    // The process id keeps parallel runs apart, and the removal clears what an aborted run with
    // the same id may have left.
    fs::path root = fs::temp_directory_path() / ("netfake_" + std::to_string(::getpid()));
    fs::remove_all(root);
    // Builds a fake adapter tree: one directory per adapter, holding a text file named address, so
    // the result does not depend on the machine's own hardware.
    auto adapter = [&](const char* name, const char* address) {
        fs::create_directories(root / name);
        std::ofstream(root / name / "address") << address;
    };
    // Starts non-zero so that the check below can tell that a failed lookup clears all six bytes.
    uint8_t mac[6] = {1, 1, 1, 1, 1, 1};
    EXPECT_FALSE(pn::FirstAdapterMac(mac, (root / "missing").string()));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(mac), 6), std::string(6, '\0'));

    adapter("lo", "00:00:00:00:00:00\n");
    adapter("dummy0", "00:00:00:00:00:00\n");  // no hardware address
    adapter("eth1", "garbage\n");
    // Three adapters exist, but none counts: one is the loopback, one has an all-zero address and
    // one has text that does not parse.
    EXPECT_FALSE(pn::FirstAdapterMac(mac, root.string()));
    EXPECT_EQ(pn::MacAddressText(root.string()), "");

    adapter("eth0", "0a:1b:2c:3d:4e:5f\n");
    adapter("wlan0", "ff:ff:ff:ff:ff:01\n");
    // Two usable adapters now exist beside the unusable eth1. The expected one is eth0, which also
    // comes first by name.
    ASSERT_TRUE(pn::FirstAdapterMac(mac, root.string()));
    EXPECT_EQ(mac[0], 0x0A);
    EXPECT_EQ(mac[5], 0x5F);
    // The text form is twelve upper-case hex digits without separators.
    EXPECT_EQ(pn::MacAddressText(root.string()), "0A1B2C3D4E5F");
    fs::remove_all(root);
}

TEST_F(Loopback, EventSelectNonBlockingConnectReportsConnectAndRefusal) {
    pn::sockaddr_in addr = Address();
    client_ = pn::socket(pn::AF_INET, pn::SOCK_STREAM, 0);
    pn::WSAEVENT ev = pn::WSACreateEvent();
    ASSERT_EQ(pn::WSAEventSelect(client_, ev, pn::FD_CONNECT | pn::FD_WRITE | pn::FD_CLOSE), 0);
    // A selected socket cannot be made blocking again.
    uint32_t off = 0;
    EXPECT_EQ(pn::ioctlsocket(client_, pn::FIONBIO, &off), pn::SOCKET_ERROR);
    EXPECT_EQ(pn::WSAGetLastError(), pn::WSAEINVAL);
    if (pn::connect(client_, reinterpret_cast<pn::sockaddr*>(&addr), sizeof addr) != 0) {
        EXPECT_EQ(pn::WSAGetLastError(), pn::WSAEWOULDBLOCK);
    }
    // Waits for both events, since becoming writable may be reported in a later round than the
    // connect.
    pn::WSANETWORKEVENTS e = WaitForEvents(client_, ev, pn::FD_CONNECT | pn::FD_WRITE);
    EXPECT_EQ(e.iErrorCode[pn::FD_CONNECT_BIT], 0);

    pn::closesocket(listener_);
    listener_ = pn::INVALID_SOCKET;
    pn::SOCKET s = pn::socket(pn::AF_INET, pn::SOCK_STREAM, 0);
    // The same event object now serves a second socket; the results stay apart because they are
    // enumerated per socket.
    ASSERT_EQ(pn::WSAEventSelect(s, ev, pn::FD_CONNECT | pn::FD_CLOSE), 0);
    // The return value is left unchecked because the outcome is read from the FD_CONNECT error
    // slot below.
    pn::connect(s, reinterpret_cast<pn::sockaddr*>(&addr), sizeof addr);
    e = WaitForEvents(s, ev, pn::FD_CONNECT);
    EXPECT_EQ(e.iErrorCode[pn::FD_CONNECT_BIT], pn::WSAECONNREFUSED);
    pn::closesocket(s);
    pn::WSACloseEvent(ev);
}
