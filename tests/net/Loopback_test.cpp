// Both connections over real sockets against servers the tests start on 127.0.0.1 (ports
// chosen by the system). Every wait is bounded.
#include <gtest/gtest.h>

#include "NetTestUtil.h"
#include "fakes/LogCapture.h"
#include "fakes/NetFakeHooks.h"
#include "fakes/RecordingObject.h"
#include "framework/ObjectMessage.h"
#include "net/CLSock.h"
#include "net/CSessionMng.h"
#include "platform/base/Clock.h"
#include "platform/net/Winsock.h"

using namespace nettest;
namespace pn = platform::net;

namespace {

// Bounds PollUntil by rounds, not by clock: 3000 sleeps of 1 ms give roughly three seconds or
// more, plus whatever the steps take.
constexpr int kMaxRounds = 3000;  // of 1 ms each

// Server and client share one thread, so a test connects first and accepts afterwards; the listen
// backlog holds the connection in between. One peer is held at a time.
class LoopbackServer {
public:
    LoopbackServer() {
        listen_ = pn::socket(pn::AF_INET, pn::SOCK_STREAM, pn::IPPROTO_TCP);
        pn::sockaddr_in a{};
        a.sin_family = pn::AF_INET;
        a.sin_addr.s_addr = pn::htonl(pn::INADDR_LOOPBACK);
        // Port 0 lets the system pick a free port, so getsockname has to read the number back
        // after bind.
        a.sin_port = 0;
        pn::bind(listen_, reinterpret_cast<pn::sockaddr*>(&a), sizeof a);
        pn::listen(listen_, 4);
        int len = sizeof a;
        pn::getsockname(listen_, reinterpret_cast<pn::sockaddr*>(&a), &len);
        port_ = pn::ntohs(a.sin_port);
    }
    ~LoopbackServer() {
        // The peer is invalid here if Accept never succeeded or ClosePeer already ran.
        if (peer_ != pn::INVALID_SOCKET)
            pn::closesocket(peer_);
        pn::closesocket(listen_);
    }
    uint16_t Port() const { return port_; }
    bool Accept() {
        if (pn::WaitReadable(listen_, 3000) != 1)
            return false;
        peer_ = pn::accept(listen_, nullptr, nullptr);
        return peer_ != pn::INVALID_SOCKET;
    }
    void Send(const Bytes& b) {
        pn::send(peer_, reinterpret_cast<const char*>(b.data()), static_cast<int>(b.size()), 0);
    }
    // Reads until n bytes arrived or the wait ran out.
    Bytes Read(size_t n) {
        Bytes out;
        char buf[4096];
        // The 3000 ms wait starts again for each chunk. One recv may take in more than n bytes, so
        // surplus bytes that came along show up in the caller's comparison.
        while (out.size() < n && pn::WaitReadable(peer_, 3000) == 1) {
            int r = pn::recv(peer_, buf, sizeof buf, 0);
            if (r <= 0)
                break;
            out.insert(out.end(), buf, buf + r);
        }
        return out;
    }
    void ClosePeer() {
        pn::closesocket(peer_);
        // Marks the handle as gone, so the destructor doesn't close it a second time.
        peer_ = pn::INVALID_SOCKET;
    }

private:
    pn::SOCKET listen_;
    pn::SOCKET peer_ = pn::INVALID_SOCKET;
    uint16_t port_ = 0;
};

// Static because the sink is a plain function; SetUp empties it so that packets from an earlier
// test aren't counted.
std::vector<Bytes>& Got() {
    static std::vector<Bytes> v;
    return v;
}
void Collect(void*, const uint8_t* p, int n) {
    Got().emplace_back(p, p + n);
}

// Steps before it checks, so a condition that one step fulfils returns without sleeping.
template <typename Done, typename Step>
bool PollUntil(Done done, Step step) {
    for (int i = 0; i < kMaxRounds; ++i) {
        step();
        if (done())
            return true;
        platform::base::SystemClock().SleepMs(1);
    }
    return false;
}

class LoopbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        fakes::ResetFrameworkState();
        ResetNetHooksForTests();
        SetNetSocketFactory(nullptr);
        SetNetHooks(&hooks);
        Got().clear();
    }
    void TearDown() override { ResetNetHooksForTests(); }
    fakes::LogCapture log;
    fakes::NetFakeHooks hooks;
};

TEST_F(LoopbackTest, GameConnectionCutsFramesFromTheStreamAndFramesItsSends) {
    LoopbackServer server;
    CLSock sock;
    sock.SetPacketSink(&Collect, nullptr);
    ASSERT_TRUE(sock.Connect("127.0.0.1", server.Port()));
    ASSERT_TRUE(server.Accept());

    const Bytes a = Packet(1, 300, Bytes{1, 2, 3});
    const Bytes b = Packet(2, 301, Filled(2000));
    const Bytes c = Packet(3, 302, Bytes{4});
    const Bytes fb = Frame(b);
    // Two stray bytes precede the first frame and must be skipped. The second frame is 2012 bytes
    // (2000 payload, 6 header, 6 framing) and is split after 700, so its remaining 1312 bytes
    // arrive with the next send.
    server.Send(Bytes{0x10, 0x20} + Frame(a) + Bytes(fb.begin(), fb.begin() + 700));
    ASSERT_TRUE(PollUntil([] { return Got().size() >= 1; }, [&] { sock.PollNetworkEvents(); }));
    // The bundle has to reach the sink as its inner packet c, not as the bundle itself, which
    // makes the third entry.
    server.Send(Bytes(fb.begin() + 700, fb.end()) + Frame(Bundle(1, c)));
    ASSERT_TRUE(PollUntil([] { return Got().size() >= 3; }, [&] { sock.PollNetworkEvents(); }));
    EXPECT_EQ(Got(), (std::vector<Bytes>{a, b, c}));

    const Bytes req = Packet(0, 400, Bytes{9, 8, 7});
    ASSERT_TRUE(sock.SendPacket(req.data(), static_cast<int>(req.size())));
    EXPECT_EQ(server.Read(req.size() + 6), Frame(req));

    server.ClosePeer();
    ASSERT_TRUE(
        PollUntil([&] { return hooks.Has("InterExit 2"); }, [&] { sock.PollNetworkEvents(); }));
}

TEST_F(LoopbackTest, ConnectToAClosedPortFails) {
    uint16_t port;
    {
        // The inner scope destroys the listener, so nothing is listening on the port when the
        // client tries it.
        LoopbackServer gone;
        port = gone.Port();
    }
    CLSock sock;
    EXPECT_FALSE(sock.Connect("127.0.0.1", port));
    EXPECT_EQ(sock.PollNetworkEvents(), -1);
}

TEST_F(LoopbackTest, LoginSessionSendsRequestsAndHandlesCoalescedReplies) {
    LoopbackServer server;
    fakes::RecordingObject window("login");
    CSessionMng session;
    session.CreateSocket();
    ASSERT_TRUE(session.Connect("127.0.0.1", server.Port()));
    ASSERT_TRUE(server.Accept());
    // The connect may still be in progress when Connect returns, so the test pumps the session
    // until the socket is writable before it sends a request.
    ASSERT_TRUE(PollUntil([&] { return session.ClientSocket()->Writable(); },
                          [&] { session.ProcessRecvQueue(); }));

    ASSERT_TRUE(session.RequestServerList());
    // Little-endian opcode 0x8016 followed by a body length of zero.
    EXPECT_EQ(server.Read(4), (Bytes{0x16, 0x80, 0, 0}));

    Bytes body{1, 0};
    Bytes info;
    Text(info, "127.0.0.1");
    U16(info, 15000);
    // Both replies go out in one send, 6 and 17 bytes long, so the session must separate them by
    // their length fields.
    server.Send(Reply(0x8047, body) + Reply(0x8064, info));
    std::vector<int> kinds;
    ASSERT_TRUE(PollUntil([&] { return kinds.size() >= 2; },
                          [&] {
                              session.ProcessRecvQueue();
                              // A reply may surface as a message to the window or as a queued
                              // object message, so both are gathered. The window's list is cleared
                              // each round to avoid counting an entry twice.
                              for (const auto& r : window.received)
                                  kinds.push_back(r.kind);
                              window.received.clear();
                              while (ObjectMessageEntry* e = PopObjectMessage())
                                  kinds.push_back(e->kind);
                          }));
    EXPECT_EQ(kinds, (std::vector<int>{1087, 1081}));
    EXPECT_STREQ(session.ConnectHost(), "127.0.0.1");
    EXPECT_EQ(session.ConnectPort(), 15000);
}

}  // namespace
