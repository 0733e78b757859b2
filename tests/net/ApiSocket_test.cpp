// The older socket layer against loopback servers the tests start on 127.0.0.1, and its
// receive parsers over bytes handed in directly. Every wait is bounded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/LogCapture.h"
#include "framework/ObjectMessage.h"
#include "net/CAPISocket.h"
#include "platform/net/Winsock.h"
#include "support/LoopbackServers.h"

namespace pn = platform::net;
using Bytes = std::vector<uint8_t>;

namespace {

class Server {
public:
    Server() {
        listen_ = pn::socket(pn::AF_INET, pn::SOCK_STREAM, pn::IPPROTO_TCP);
        pn::sockaddr_in a{};
        a.sin_family = pn::AF_INET;
        a.sin_addr.s_addr = pn::htonl(pn::INADDR_LOOPBACK);
        pn::bind(listen_, reinterpret_cast<pn::sockaddr*>(&a), sizeof a);
        // From here on a client's connect can complete in the queue before Accept is called, which
        // lets one thread play both sides.
        pn::listen(listen_, 4);
        int len = sizeof a;
        // The port was left 0, so the system chose a free one; this reads it back for port().
        pn::getsockname(listen_, reinterpret_cast<pn::sockaddr*>(&a), &len);
        port_ = pn::ntohs(a.sin_port);
    }
    ~Server() {
        if (peer_ != pn::INVALID_SOCKET)
            pn::closesocket(peer_);
        pn::closesocket(listen_);
    }
    int port() const { return port_; }
    bool Accept() {
        // A listening socket turns readable when a connection is waiting, so accept does not block
        // after this.
        if (pn::WaitReadable(listen_, 3000) != 1)
            return false;
        peer_ = pn::accept(listen_, nullptr, nullptr);
        return peer_ != pn::INVALID_SOCKET;
    }
    void Send(const Bytes& b) {
        pn::send(peer_, reinterpret_cast<const char*>(b.data()), static_cast<int>(b.size()), 0);
    }
    // Gathers up to n bytes, however the stream splits them. On a timeout, a close or an error it
    // returns what it has, and the caller's comparison shows the shortage.
    Bytes Read(size_t n) {
        Bytes out;
        char buf[4096];
        while (out.size() < n && pn::WaitReadable(peer_, 3000) == 1) {
            // Asks for no more than is still missing, so bytes after n stay in the socket for the
            // next Read.
            const int r = pn::recv(peer_, buf, static_cast<int>(std::min(sizeof buf, n - out.size())), 0);
            if (r <= 0)
                break;
            out.insert(out.end(), buf, buf + r);
        }
        return out;
    }
    // Closes with a reset (linger 0), as a crashed server would.
    void ResetPeer() {
        pn::linger l{1, 0};
        pn::setsockopt(peer_, pn::SOL_SOCKET, pn::SO_LINGER, reinterpret_cast<const char*>(&l), sizeof l);
        pn::closesocket(peer_);
        // Keeps the destructor from closing the same handle a second time.
        peer_ = pn::INVALID_SOCKET;
    }

private:
    pn::SOCKET listen_;
    pn::SOCKET peer_ = pn::INVALID_SOCKET;
    int port_ = 0;
};

// Adds six bytes to the body: the marker AA 55, a 16-bit length with its low byte first, and the
// end marker 55 AA. {1, 2, 3} becomes AA 55 03 00 01 02 03 55 AA.
Bytes Frame(const Bytes& body) {
    Bytes f{0xAA, 0x55, static_cast<uint8_t>(body.size()), static_cast<uint8_t>(body.size() >> 8)};
    f.insert(f.end(), body.begin(), body.end());
    f.push_back(0x55);
    f.push_back(0xAA);
    return f;
}

// Opcode and body length, both low byte first, then the body: 0x8001 with {0, 0} is 01 80 02 00 00
// 00. The length leaves out the four header bytes.
Bytes Session(uint16_t opcode, const Bytes& body) {
    Bytes p{static_cast<uint8_t>(opcode), static_cast<uint8_t>(opcode >> 8),
            static_cast<uint8_t>(body.size()), static_cast<uint8_t>(body.size() >> 8)};
    p.insert(p.end(), body.begin(), body.end());
    return p;
}

void U16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

// Waits (bounded) until the socket has bytes, then receives them all.
void ReceiveWhenReady(CAPISocket& s) {
    // On a timeout nothing is received, and the checks after the call fail.
    if (pn::WaitReadable(s.socket(), 3000) == 1)
        s.ReceiveAll();
}

TEST(ApiSocket, FramedSendAndReceiveOverLoopback) {
    Server server;
    CAPISocket s;
    ASSERT_EQ(s.Connect(3, "127.0.0.1", server.port()), 0);
    ASSERT_TRUE(server.Accept());
    EXPECT_TRUE(s.connected());
    EXPECT_EQ(s.Kind(), 3);
    EXPECT_STREQ(s.host(), "127.0.0.1");

    // The return value counts the frame, not the body: 3 + 6 = 9.
    EXPECT_EQ(s.Send(Bytes{1, 2, 3}.data(), 3), 9);
    EXPECT_EQ(server.Read(9), Frame({1, 2, 3}));
    EXPECT_EQ(s.bytesSent(), 9);

    // Two frames go out in one send, 9 + 306 = 315 bytes, so the parser must find the second
    // behind the first.
    Bytes burst = Frame({9, 8, 7});
    const Bytes second = Frame(Bytes(300, 5));
    burst.insert(burst.end(), second.begin(), second.end());
    server.Send(burst);
    ReceiveWhenReady(s);
    // TCP may deliver the burst in pieces, so reading goes on until both frames are there, the
    // link drops or a wait runs out.
    while (s.received().size() < 2 && s.connected() && pn::WaitReadable(s.socket(), 3000) == 1)
        s.ReceiveAll();
    ASSERT_EQ(s.received().size(), 2u);
    EXPECT_EQ(Bytes(s.received()[0]->bytes.get(), s.received()[0]->bytes.get() + 3), (Bytes{9, 8, 7}));
    EXPECT_EQ(s.received()[1]->size, 300);

    // A reset by the peer is one of the errors that disconnect: the next send drops everything.
    server.ResetPeer();
    // The reset makes the socket readable. Waiting for it ensures that the next Send meets the
    // error instead of racing it.
    ASSERT_EQ(pn::WaitReadable(s.socket(), 3000), 1);
    EXPECT_EQ(s.Send(Bytes{1}.data(), 1), -1);
    EXPECT_FALSE(s.connected());
    EXPECT_TRUE(s.received().empty());
    // Disconnecting also clears the count of sent bytes and the queue of received packets.
    EXPECT_EQ(s.bytesSent(), 0);
    EXPECT_EQ(s.Send(Bytes{1}.data(), 1), -1);
}

// Unusable arguments return -1, while a refused connection returns the Winsock error code itself,
// so callers can tell the two apart.
TEST(ApiSocket, ConnectFailuresAndTheDisconnectingErrors) {
    CAPISocket s;
    EXPECT_EQ(s.Connect(0, "", 80), -1);
    EXPECT_EQ(s.Connect(0, nullptr, 80), -1);
    EXPECT_EQ(s.Connect(0, "127.0.0.1", 0), -1);
    loopback::RefusingPort refusing;
    const int closedPort = refusing.port();
    EXPECT_EQ(s.Connect(0, "127.0.0.1", closedPort), pn::WSAECONNREFUSED);
    EXPECT_FALSE(s.connected());
    for (int e : {pn::WSAENOTSOCK, pn::WSAECONNABORTED, pn::WSAECONNRESET, pn::WSAENOBUFS,
                  pn::WSAESHUTDOWN})
        EXPECT_TRUE(CAPISocket::IsDisconnectError(e)) << e;
    // These codes can pass while the connection is still good, so they must not drop it.
    for (int e : {0, pn::WSAEWOULDBLOCK, pn::WSAETIMEDOUT, pn::WSAEINTR})
        EXPECT_FALSE(CAPISocket::IsDisconnectError(e)) << e;
    // Compared with the count taken just before, since other sockets, such as s above, may be
    // included in it.
    const int before = CAPISocket::InitialisedCount();
    { CHandler h; EXPECT_EQ(CAPISocket::InitialisedCount(), before + 1); }
    EXPECT_EQ(CAPISocket::InitialisedCount(), before);
}

TEST(ApiSocket, FramesAreCheckedAtBothEnds) {
    CAPISocket s;
    // Three of the frame's eight bytes: both markers and half of the length. They must be kept
    // until the other five arrive.
    s.Accept(Frame({1, 2}).data(), 3);  // incomplete
    EXPECT_TRUE(s.received().empty());
    Bytes rest = Frame({1, 2});
    s.Accept(rest.data() + 3, static_cast<int>(rest.size() - 3));
    ASSERT_EQ(s.received().size(), 1u);
    // A wrong end marker discards the packet and leaves nothing stored, so the parser does not
    // wait for more bytes of a broken frame.
    Bytes badTail = Frame({1, 2, 3});
    badTail.back() = 0;
    s.Accept(badTail.data(), static_cast<int>(badTail.size()));
    EXPECT_EQ(s.received().size(), 1u);
    EXPECT_EQ(s.storedBytes(), 0);
    Bytes badStart = Frame({4, 5, 6});
    badStart[0] = 0x11;
    s.Accept(badStart.data(), static_cast<int>(badStart.size()));
    EXPECT_EQ(s.storedBytes(), 0);
    // A good seven-byte frame after two bad ones shows that the parser starts afresh.
    s.Accept(Frame({7}).data(), 7);
    EXPECT_EQ(s.received().size(), 2u);
}

TEST(ApiSocket, HandlerSpeaksUnframedOverLoopback) {
    fakes::LogCapture log;
    Server server;
    CHandler h;
    ASSERT_EQ(h.Connect(1, "127.0.0.1", server.port()), 0);
    ASSERT_TRUE(server.Accept());
    // A login result of 0 asks for the server list at once, unframed.
    server.Send(Session(0x8001, {0, 0}));
    ReceiveWhenReady(h);
    // Opcode 0x8016 with length 0, so the request is only a header.
    EXPECT_EQ(server.Read(4), (Bytes{0x16, 0x80, 0, 0}));

    // A count, then for each server an id, a name length, the name, two 16-bit values and two
    // single bytes. "srv7" takes 14 bytes, so the whole body is 2 + 2 * 14 = 30.
    Bytes list;
    U16(list, 2);
    for (uint16_t id : {7, 9}) {
        U16(list, id);
        const std::string name = "srv" + std::to_string(id);
        U16(list, static_cast<uint16_t>(name.size()));
        list.insert(list.end(), name.begin(), name.end());
        U16(list, 100);
        U16(list, 200);
        list.push_back(1);
        list.push_back(2);
    }
    server.Send(Session(0x8017, list));
    ReceiveWhenReady(h);
    ASSERT_EQ(h.serverCount(), 2);
    EXPECT_STREQ(h.server(1).name, "srv9");
    EXPECT_EQ(h.server(1).value2, 200);
    EXPECT_EQ(h.status(), "ServerList success");
    // The argument is a place in the list, but the packet carries that server's id: entry 1 sends
    // 9.
    EXPECT_EQ(h.SelectServer(1), 7);
    EXPECT_EQ(server.Read(7), (Bytes{0x0C, 0x80, 3, 0, 9, 0, 1}));

    // The host text has neither a length nor a terminator; its nine characters are what the
    // 13-byte body leaves between the id and the port.
    Bytes info;
    U16(info, 9);
    for (char c : std::string("127.0.0.2"))
        info.push_back(static_cast<uint8_t>(c));
    U16(info, 4321);
    server.Send(Session(0x8064, info));
    ReceiveWhenReady(h);
    EXPECT_EQ(h.connectHost(), "127.0.0.2");
    EXPECT_EQ(h.connectPort(), 4321);

    h.Disconnect();
    EXPECT_EQ(h.state(), 2);
    EXPECT_FALSE(h.connected());
}

// Each bad list must leave the table empty, set the failure text and post exactly one message,
// 1026 with 1.
TEST(ApiSocket, HandlerRepliesAreBoundedByTheServerTable) {
    CHandler h;
    std::vector<std::pair<uint32_t, intptr_t>> posted;
    h.SetWindowPoster([&](uint32_t m, intptr_t p) { posted.emplace_back(m, p); });
    struct Case {
        const char* name;
        Bytes body;
    };
    Bytes tooMany;
    U16(tooMany, kHandlerMaxServers + 1);
    // The loop includes the limit, so every record the count claims is really present, ten bytes
    // each. Only the count is too high.
    for (int i = 0; i <= kHandlerMaxServers; ++i) {
        U16(tooMany, static_cast<uint16_t>(i));
        U16(tooMany, 0);
        tooMany.insert(tooMany.end(), 6, 0);
    }
    Bytes truncated;
    U16(truncated, 1);
    U16(truncated, 1);
    U16(truncated, 500);  // a name longer than the packet
    truncated.push_back('x');
    for (const Case& c : {Case{"more servers than records", tooMany}, Case{"cut name", truncated},
                          Case{"no count", Bytes{}}}) {
        // The poster keeps appending, so the list is emptied to hold one case's messages.
        posted.clear();
        const Bytes p = Session(0x8017, c.body);
        h.Accept(p.data(), static_cast<int>(p.size()));
        EXPECT_EQ(h.serverCount(), 0) << c.name;
        EXPECT_EQ(h.status(), "ServerList fail") << c.name;
        EXPECT_EQ(posted, (std::vector<std::pair<uint32_t, intptr_t>>{{1026, 1}})) << c.name;
    }
    // Login results 11 and 16 clear the flag; 0x803C's length word raises the notice flag.
    const Bytes r11 = Session(0x8001, {11, 0});
    h.Accept(r11.data(), static_cast<int>(r11.size()));
    EXPECT_FALSE(h.loginFlag());
    const Bytes notice = Session(0x803C, {0});
    h.Accept(notice.data(), static_cast<int>(notice.size()));
    EXPECT_TRUE(h.serverNotice());
    // A negative length drops what is stored.
    const Bytes negative{0x01, 0x80, 0xFF, 0xFF, 0, 0, 0};
    // FF FF is -1 as a signed 16-bit length. The parser must not wait for it or step backwards,
    // and the three bytes behind it go too.
    h.Accept(negative.data(), 7);
    EXPECT_EQ(h.storedBytes(), 0);
    // The message queue is shared by the whole program, so it is left empty for later tests.
    ClearObjectMessageQueue();
}

TEST(ApiSocket, HandlerLoginCarriesTheFixedTextsFromSettings) {
    // An empty account, one of 20 characters or a password of 12 gives an empty result, not a
    // shortened packet.
    EXPECT_TRUE(CHandler::BuildLogin("", "pw").empty());
    EXPECT_TRUE(CHandler::BuildLogin(std::string(20, 'a'), "pw").empty());
    EXPECT_TRUE(CHandler::BuildLogin("acc", std::string(12, 'p')).empty());
    const Bytes empty = CHandler::BuildLogin("acc", "pw");
    // Opcode, length, then six texts: "acc", "pw" and the four settings, empty by default.
    EXPECT_EQ(empty, (Bytes{0x00, 0x80, 17, 0, 3, 0, 'a', 'c', 'c', 2, 0, 'p', 'w', 0, 0, 0, 0, 0, 0, 0, 0}));
    // The third setting goes from 0 to 10 characters; its length word was already there, so the
    // body grows from 17 to 27.
    HandlerLoginFixedTexts()[2] = "0123456789";
    const Bytes set = CHandler::BuildLogin("acc", "pw");
    // The settings outlive the test, so the text is cleared as soon as the packet is built.
    HandlerLoginFixedTexts()[2].clear();
    EXPECT_EQ(set.size(), empty.size() + 10);
    EXPECT_EQ(set[2], 27);
}

TEST(ApiSocket, SocketMngHandlesCommandsUntilAnUnknownOne) {
    CSocketMng m;
    const Bytes text{57, 3, 0, 0, 0, 'a', 'b', 'c'};
    const Bytes lying{57, 0xFF, 0xFF, 0xFF, 0x7F, 'a'};  // length past the packet
    for (const Bytes& b : {Frame(text), Frame(lying), Frame({1}), Frame({69}), Frame({17}), Frame({5})})
        m.Accept(b.data(), static_cast<int>(b.size()));
    ASSERT_EQ(m.received().size(), 6u);
    // Both texts, 1 and 69 are handled, the lying length included. 17 stays in the queue with the
    // 5 behind it, which leaves two.
    EXPECT_EQ(m.HandleReceived(), 4);  // command 17 stops the handling
    EXPECT_EQ(m.received().size(), 2u);
    // The size a request may have depends on its command: 12 takes 5 + 2 * 3 = 11 but not 6, and
    // 47 takes 16 but not 5.
    EXPECT_TRUE(CSocketMng::IsRequestSize(12, 5 + 2 * 3));
    EXPECT_FALSE(CSocketMng::IsRequestSize(12, 6));
    EXPECT_TRUE(CSocketMng::IsRequestSize(47, 16));
    EXPECT_FALSE(CSocketMng::IsRequestSize(47, 5));
    EXPECT_FALSE(CSocketMng::IsRequestSize(7, 1));
    EXPECT_EQ(m.SendRequest(5, {}), -1);  // sizes fit, but nothing is connected
    EXPECT_EQ(m.SendRequest(5, {1}), -1);
}

TEST(ApiSocket, SocketMngLoginIsFramed) {
    Server server;
    CSocketMng m;
    ASSERT_EQ(m.Connect(2, "127.0.0.1", server.port()), 0);
    ASSERT_TRUE(server.Accept());
    ASSERT_EQ(m.Login("ab", "c", 0x0102), 17);
    // Each text has a 16-bit length before it, and 0x0102 goes out as 2, 1, low byte first. The 11
    // body bytes and six of framing make 17.
    EXPECT_EQ(server.Read(17), Frame({1, 0, 2, 0, 'a', 'b', 1, 0, 'c', 2, 1}));
    // One command byte, five bytes of data and six of framing make 12.
    EXPECT_EQ(m.SendRequest(23, {1, 2, 3, 4, 5}), 12);
    EXPECT_EQ(server.Read(12), Frame({23, 1, 2, 3, 4, 5}));
}

}  // namespace
