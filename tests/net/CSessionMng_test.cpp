/*
 * Drives a login session over a fake transport and checks both directions of its traffic. Bytes
 * fed to the wire are turned into replies by ProcessRecvQueue, and their effect is read back from
 * broadcasts, the login values, the session's server groups and the log; requests are compared
 * byte for byte with what reached the wire. A session must be connected and must process a write
 * event before its requests leave the queue, so the fixture does this before each test. Two tests
 * install their own socket classes to control what a read returns, and one exercises the ring
 * buffer alone.
 */
#include "net/CSessionMng.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>

#include "NetTestUtil.h"
#include "fakes/LogCapture.h"
#include "fakes/NetFakeHooks.h"
#include "fakes/NetFakeSocket.h"
#include "fakes/RecordingObject.h"
#include "framework/Log.h"
#include "framework/ObjectMessage.h"
#include "platform/base/Clock.h"

using namespace nettest;

namespace {

using Cast = std::tuple<int, intptr_t, intptr_t>;  // broadcast kind, param, extra

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        fakes::ResetFrameworkState();
        ResetNetHooksForTests();
        ResetLoginValuesForTests();
        // The hooks are passed by address and belong to this fixture, which is why TearDown resets
        // them before the members are destroyed.
        SetNetHooks(&hooks);
        window = std::make_unique<fakes::RecordingObject>("login");
        session.CreateSocket();
        ASSERT_TRUE(session.Connect("127.0.0.1", 5000));
        // The write event has to be raised and then processed before requests go straight out.
        // Without this pair they would wait in the send queue, as they do in the test of the
        // twenty-six waiting requests.
        transport.wire().Raise(NetEvent::kWrite);
        session.ProcessRecvQueue();
    }
    void TearDown() override { ResetNetHooksForTests(); }

    // Each chunk gets one processing pass, so a chunk may hold part of a reply, exactly one, or
    // several.
    void Arrive(const Bytes& chunk) {
        transport.wire().Feed(chunk);
        session.ProcessRecvQueue();
    }
    // What the login window saw, whether delivered at once or queued.
    std::vector<Cast> Casts() {
        // Reading also drains both sources, so a second call reports only what came since the
        // first, and a bare call throws away leftovers. Messages delivered at once are listed
        // before queued ones, so the order between the two groups is not the order of sending.
        std::vector<Cast> out;
        for (const auto& r : window->received)
            out.emplace_back(r.kind, r.param, r.extra);
        while (ObjectMessageEntry* e = PopObjectMessage())
            out.emplace_back(e->kind, e->param, e->extra);
        window->received.clear();
        return out;
    }
    bool LogHas(const std::string& text) const {
        for (const auto& l : log.Lines())
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }

    // Members are destroyed in reverse order, so session goes first, while the window, hooks,
    // transport and log still exist. Anything the session relies on has to be declared above it.
    fakes::LogCapture log;
    fakes::ScopedFakeTransport transport;
    fakes::NetFakeHooks hooks;
    std::unique_ptr<fakes::RecordingObject> window;
    CSessionMng session;
};

// Negative values wrap to 16 bits, so -2 goes out as 0xFFFE; the reply tests use this for result
// codes that are expected to be read back as signed.
Bytes U16s(std::initializer_list<int> values) {
    Bytes b;
    for (int v : values)
        U16(b, static_cast<uint16_t>(v));
    return b;
}
// The leading result word 0 means success. With "user", "key" and "web" the body is 4 + 6 + 5 + 5
// = 20 bytes, because each text carries a two-byte length in front.
Bytes LoginOk(const std::string& id, const std::string& key, const std::string& web) {
    Bytes b = U16s({0, 5});
    Text(b, id);
    Text(b, key);
    Text(b, web);
    return Reply(0x8001, b);
}

// Maps each reply to the exact broadcasts it causes. All rows share one session, so a row that
// left bytes unread would also upset the rows after it.
TEST_F(SessionTest, ReplyTable) {
    Bytes reason = U16s({23});
    Text(reason, std::string(100, 'r'));
    // The frame itself is complete with a body of 4 + 2 + 3 = 9 bytes, and only the text inside
    // claims too much. The session therefore has to report a truncated reply at once and not wait
    // for more data.
    Bytes cutText = U16s({0, 5});
    U16(cutText, 40);  // an id text of 40 bytes with only 3 present
    cutText.insert(cutText.end(), {'a', 'b', 'c'});
    Bytes info;
    Text(info, "10.0.0.9");
    U16(info, 15000);
    struct Case {
        const char* name;
        Bytes reply;
        std::vector<Cast> casts;
    };
    // In the 8049 and 804B rows the second word comes back as the broadcast's extra value only for
    // some results: {-2, 4} gives {1093, 0, 4}, while {1, 4} gives {1092, 0, 0}. The generic error
    // is written without Reply because its second word is 1 although four bytes follow, so that
    // word is not a body length.
    const Case cases[] = {
        {"login ok", LoginOk("user", "key", "web"), {{1083, 0, 0}}},
        {"login refused 27", Reply(0x8001, U16s({27})), {{1076, 2, 27}}},
        {"login refused with reason", Reply(0x8001, reason), {{1076, 2, 23}}},
        {"login reply without body", Reply(0x8001, {}), {{1076, 2, kLoginReplyTruncated}}},
        {"login reply with a cut text", Reply(0x8001, cutText), {{1076, 2, kLoginReplyTruncated}}},
        {"8047 ok", Reply(0x8047, U16s({1})), {{1087, 0, 0}}},
        {"8047 -2", Reply(0x8047, U16s({-2})), {{1093, 0, 0}}},
        {"8047 other", Reply(0x8047, U16s({9})), {{1094, 0, 0}}},
        {"8049 ok", Reply(0x8049, U16s({1, 4})), {{1092, 0, 0}}},
        {"8049 -3", Reply(0x8049, U16s({-3, 4})), {{1086, 0, 0}}},
        {"8049 -2", Reply(0x8049, U16s({-2, 4})), {{1093, 0, 4}}},
        {"8049 -1", Reply(0x8049, U16s({-1, 3})), {{1085, 0, 3}}},
        {"8049 other", Reply(0x8049, U16s({7, 4})), {{1094, 0, 4}}},
        {"804B ok", Reply(0x804B, U16s({1, 6})), {{1089, 0, 0}}},
        {"804B -1", Reply(0x804B, U16s({-1, 6})), {{1095, 0, 6}}},
        {"804B -2", Reply(0x804B, U16s({-2, 6})), {{1095, 0, 6}}},
        {"804B other", Reply(0x804B, U16s({3, 6})), {{1094, 0, 6}}},
        {"804D 0", Reply(0x804D, U16s({0})), {{1084, 0, 0}}},
        {"804D 1", Reply(0x804D, U16s({1})), {{1084, 1, 0}}},
        {"804D other", Reply(0x804D, U16s({2})), {{1094, 0, 0}}},
        {"connect info", Reply(0x8064, info), {{1081, 0, 0}}},
        {"generic error", U16s({0x2500, 1, 44}) + Bytes{0, 0}, {{1076, 100, 44}}},
        {"8003", Reply(0x8003, U16s({1})), {}},
        {"81F5", Reply(0x81F5, {}), {}},
        {"unknown", Reply(0x1234, U16s({1})), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the texts stored by the previous row, so no row starts with another's login
        // values.
        ResetLoginValuesForTests();
        Arrive(c.reply);
        EXPECT_EQ(Casts(), c.casts);
    }
}

TEST_F(SessionTest, LoginRepliesStoreBoundedTexts) {
    // Each text is longer than its storage and is cut, not refused: 30 characters become 19, 300
    // become 255 and 200 become 127. The reason text further down is cut from 100 to 79 in the
    // same way.
    Arrive(LoginOk(std::string(30, 'i'), std::string(300, 'k'), std::string(200, 'w')));
    EXPECT_EQ(std::string(LoginValues().loginId), std::string(19, 'i'));
    EXPECT_EQ(std::string(LoginValues().key), std::string(255, 'k'));
    EXPECT_EQ(std::string(LoginValues().webKey), std::string(127, 'w'));

    ResetLoginValuesForTests();
    Arrive(Reply(0x8001, U16s({27})));
    EXPECT_EQ(LoginValues().loginId[0], 0);

    Bytes reason = U16s({23});
    Text(reason, std::string(100, 'r'));
    Arrive(Reply(0x8001, reason));
    EXPECT_EQ(std::string(LoginValues().reason), std::string(79, 'r'));

    // A reply cut short is a failure and stores nothing.
    Casts();
    // The stored id has to start empty, or the final check could not tell an untouched value from
    // one left by an earlier reply.
    ResetLoginValuesForTests();
    Bytes full = LoginOk("user", "key", "web");
    Bytes cut(full.begin(), full.end() - 2);
    // The length word is rewritten to match the shorter data: 22 bytes in all, so 18 of body. With
    // the old value of 20 the session would wait for two more bytes; now the frame is whole, but
    // the last text promises 3 bytes and has 1. Writing the low byte is enough because the size is
    // below 256.
    cut[2] = static_cast<uint8_t>(cut.size() - 4);
    Arrive(cut);
    EXPECT_EQ(Casts(), (std::vector<Cast>{{1076, 2, kLoginReplyTruncated}}));
    EXPECT_EQ(LoginValues().loginId[0], 0);

}

// The game connection is made to what the connect info names: only a dotted IPv4 address and a
// port other than 0 are taken; anything else is a refusal the login window shows.
TEST_F(SessionTest, ConnectInfoTakesOnlyAnIPv4AddressAndARealPort) {
    struct Case {
        std::string host;
        int port;
        bool taken;
    };
    // "127.1" and "0x7f.0.0.1" are forms that the classic inet_aton accepts as addresses, so they
    // show that the check demands four plain decimal parts. The trailing space shows that the
    // whole string has to match.
    const Case cases[] = {
        {"10.0.0.9", 15000, true},     {"255.255.255.255", 1, true},
        {"game.example.com", 15000, false}, {"127.1", 15000, false},
        {"0x7f.0.0.1", 15000, false},  {"10.0.0.9 ", 15000, false},
        {"10.0.0.9", 0, false},        {std::string(120, 'h'), 15000, false},
        {"", 15000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host + ":" + std::to_string(c.port));
        Casts();
        // Each row gets a new connection, so the host and port checked below cannot be affected by
        // how the previous row ended.
        session.Close();
        session.CreateSocket();
        ASSERT_TRUE(session.Connect("127.0.0.1", 5000));
        Bytes info;
        Text(info, c.host);
        U16(info, static_cast<uint16_t>(c.port));
        Arrive(Reply(0x8064, info));
        if (c.taken) {
            EXPECT_EQ(Casts(), (std::vector<Cast>{{1081, 0, 0}}));
            EXPECT_EQ(std::string(session.ConnectHost()), c.host);
            EXPECT_EQ(session.ConnectPort(), c.port);
        } else {
            EXPECT_EQ(Casts(), (std::vector<Cast>{{1076, 100, kConnectInfoInvalid}}));
        }
    }
}

// Far more than the ring may take; the read loop ends here if nothing else ends it.
constexpr int kStreamedAtMost = 64 << 20;

// A server that keeps sending without a break: the ring stops at its limit and the connection
// is dropped with a log line, instead of doubling for as long as the bytes come.
TEST_F(SessionTest, StreamingServerIsDroppedAtTheRingLimit) {
    // The byte count lives in the test and is reached by pointer, because the session owns the
    // socket and the test needs the total after the session has finished with it.
    class Streaming final : public NetSocket {
    public:
        explicit Streaming(int* read) : read_(read) {}
        bool Connect(const char*, uint16_t) override { return true; }
        int Send(const uint8_t*, int n) override { return n; }
        int Recv(uint8_t* out, int capacity) override {
            // Filled with 0xFF, the length word reads 65535, so the session keeps collecting for a
            // body that large.
            std::memset(out, 0xFF, static_cast<size_t>(capacity));  // replies never complete
            *read_ += capacity;
            return capacity;
        }
        int Pending() override { return *read_ < kStreamedAtMost ? kSessionReadPiece : 0; }
        NetEvents PollEvents() override {
            NetEvents e;
            e.bits = NetEvent::kRead;
            return e;
        }
        int LastError() const override { return 0; }
        void Close() override {}
    private:
        int* read_;
    };
    int read = 0;
    SetNetSocketFactory([&read] { return std::make_unique<Streaming>(&read); });
    CSessionMng s;
    s.CreateSocket();
    ASSERT_TRUE(s.Connect("127.0.0.1", 5000));
    s.ProcessRecvQueue();
    // The factory holds a reference to the local count, so it is removed before that count goes
    // out of scope.
    SetNetSocketFactory(nullptr);
    // One piece of slack is allowed because the limit may be noticed only after the read that
    // crosses it. The ring's capacity gets a wider bound than its contents, since growth by
    // doubling can overshoot the limit.
    EXPECT_LE(read, kSessionRingLimit + kSessionReadPiece);
    EXPECT_FALSE(s.ClientSocket()->IsOpen());
    EXPECT_LE(s.ClientSocket()->Ring().GetSize(), 2 * kSessionRingLimit);
    EXPECT_TRUE(LogHas("login connection dropped"));
}

TEST_F(SessionTest, ServerNoticeFlag) {
    // In this notice the second word is the flag itself, where a reply has its body length.
    Arrive(U16s({0x803C, 0}));
    EXPECT_FALSE(LoginValues().serverNotice);
    Arrive(U16s({0x803C, 1}));
    EXPECT_TRUE(LoginValues().serverNotice);
}

TEST_F(SessionTest, CoalescedRepliesAreAllHandled) {
    // The notice sits in the middle on purpose. If its flag 1 were taken as a body length, one
    // byte of the next reply would be swallowed and the 1084 broadcast would not appear.
    Arrive(Reply(0x8047, U16s({1})) + U16s({0x803C, 1}) + Reply(0x804D, U16s({1})));
    EXPECT_EQ(Casts(), (std::vector<Cast>{{1087, 0, 0}, {1084, 1, 0}}));
    EXPECT_TRUE(LoginValues().serverNotice);
}

TEST_F(SessionTest, SplitReplyWaitsForItsRest) {
    const Bytes r = LoginOk("user", "key", "web");
    // The cuts fall inside the opcode (1), inside the length word (3), right after the header (4),
    // and after the first byte of the id's text length (9). Nothing may be broadcast until the
    // rest arrives, and then exactly once.
    for (size_t cut : {1u, 3u, 4u, 9u}) {
        SCOPED_TRACE(cut);
        Arrive(Bytes(r.begin(), r.begin() + static_cast<long>(cut)));
        EXPECT_TRUE(Casts().empty());
        Arrive(Bytes(r.begin() + static_cast<long>(cut), r.end()));
        EXPECT_EQ(Casts(), (std::vector<Cast>{{1083, 0, 0}}));
    }
}

TEST_F(SessionTest, CloseReplyStopsTheRestOfTheQueue) {
    // The third reply would broadcast 1093 if it were handled, so its absence shows that 0x81F7
    // discards what was queued behind it.
    Arrive(Reply(0x8047, U16s({1})) + Reply(0x81F7, {}) + Reply(0x8047, U16s({-2})));
    EXPECT_EQ(Casts(), (std::vector<Cast>{{1087, 0, 0}}));
    EXPECT_FALSE(session.IsConnected());
}

// Builds one group as the server list carries it: id, name, three words, server count, then for
// each server an id, a name, the load and one more word. Loads start at 50, so server 1 has load
// 51.
Bytes Group(int id, int servers, int serverIdBase) {
    Bytes b;
    U16(b, static_cast<uint16_t>(id));
    Text(b, "group" + std::to_string(id));
    b = b + U16s({1, 2, 3, servers});
    for (int s = 0; s < servers; ++s) {
        U16(b, static_cast<uint16_t>(serverIdBase + s));
        Text(b, "srv");
        b = b + U16s({50 + s, 7});
    }
    return b;
}

TEST_F(SessionTest, ServerListFillsSlotsInOrderAndClampsToTheStorage) {
    Arrive(Reply(0x8017, U16s({2}) + Group(1, 2, 100) + Group(2, 1, 200)));
    EXPECT_EQ(Casts(), (std::vector<Cast>{{1096, 0, 0}}));
    EXPECT_EQ(session.GroupCount(), 2);
    EXPECT_EQ(session.Group(0).id, 1);
    EXPECT_EQ(session.Group(0).servers[1].id, 101);
    EXPECT_EQ(session.Group(0).servers[1].load, 51);
    EXPECT_EQ(session.Group(1).name, "group2");
    EXPECT_EQ(session.Group(2).id, 0);

    // Twelve groups of twelve servers exceed the storage in both dimensions. Surplus servers still
    // have to be read past, or the next group would start at the wrong byte. Group slot 9 tests
    // this: its id 10 and its server id 1000 * 10 + 9 = 10009 come out right only if every group
    // before it was consumed in full.
    Bytes many = U16s({12});
    for (int g = 0; g < 12; ++g)
        many = many + Group(g + 1, 12, 1000 * (g + 1));
    Arrive(Reply(0x8017, many));
    EXPECT_EQ(session.GroupCount(), kServerGroupSlots);
    EXPECT_EQ(session.Group(9).id, 10);
    EXPECT_EQ(session.Group(9).serverCount, kServerSlots);
    EXPECT_EQ(session.Group(9).servers[9].id, 10009);

    // Counts far beyond the bytes end with the data.
    Arrive(Reply(0x8017, U16s({0xFFFF, 3, 0, 0, 0, 0, 0xFFFF})));
    EXPECT_EQ(Casts().back(), (Cast{1096, 0, 0}));
}

TEST_F(SessionTest, ServerListDuringAChangeOfServerReselects) {
    // With login mode 4 the list is not shown to the login window; the session answers it by
    // selecting the remembered group and server itself.
    hooks.loginMode = 4;
    hooks.rememberedGroup = 3;
    hooks.rememberedServer = 5;
    transport.wire().sent.clear();
    Arrive(Reply(0x8017, U16s({1}) + Group(1, 1, 100)));
    EXPECT_TRUE(Casts().empty());
    // The body length 9 is two 32-bit numbers plus the one-byte client version, the same layout as
    // a select request without text.
    Bytes expected = U16s({0x800C, 9});
    U32(expected, 3);
    U32(expected, 5);
    expected.push_back(kClientVersion);
    EXPECT_EQ(transport.wire().sent, expected);
}

// Each row's body field holds only the opcode. The payload comes from the bodies array at the same
// index, and the length word is computed from it, so a new row needs an entry in both lists at the
// same position.
TEST_F(SessionTest, RequestLayouts) {
    struct Case {
        const char* name;
        std::function<bool(CSessionMng&)> send;
        Bytes body;
        bool sent;
    };
    auto texts = [](std::initializer_list<std::string> ts) {
        Bytes b;
        for (const auto& t : ts)
            Text(b, t);
        return b;
    };
    Bytes loginBody = texts({"acct", "0123456789ABCDEF0123456789ABCDEF"}) + Bytes(16, 0);
    Bytes select;
    U32(select, 2);
    U32(select, 7);
    select.push_back(kClientVersion);
    // A text adds its length and bytes after the version, 9 + 3 = 12 bytes for "x". A null text
    // adds nothing at all, not even a zero length.
    Bytes selectText = select + texts({"x"});
    const Case cases[] = {
        {"login",
         [](CSessionMng& s) {
             return s.SendLoginRequest("acct", "0123456789ABCDEF0123456789ABCDEF");
         },
         U16s({0x8050}) + Bytes{}, true},
        {"auto login",
         [](CSessionMng& s) {
             return s.SendAutoLoginRequest("acct", "0123456789ABCDEF0123456789ABCDEF");
         },
         U16s({0x8000}), true},
        {"server list", [](CSessionMng& s) { return s.RequestServerList(); }, U16s({0x8016}), true},
        {"select", [](CSessionMng& s) { return s.SendSelectServer(2, 7, nullptr); }, U16s({0x800C}),
         true},
        {"select with text", [](CSessionMng& s) { return s.SendSelectServer(2, 7, "x"); },
         U16s({0x800C}), true},
        {"8046", [](CSessionMng& s) { return s.SendRequest8046("pw"); }, U16s({0x8046}), true},
        {"8046 empty", [](CSessionMng& s) { return s.SendRequest8046(""); }, {}, false},
        {"8048", [](CSessionMng& s) { return s.SendRequest8048("pw"); }, U16s({0x8048}), true},
        {"804A", [](CSessionMng& s) { return s.SendRequest804A("a", "bc"); }, U16s({0x804A}), true},
        {"804C", [](CSessionMng& s) { return s.SendRequest804C(2); }, U16s({0x804C}), true},
    };
    const Bytes bodies[] = {loginBody,          loginBody,     {}, select,
                            selectText,         texts({"pw"}), {}, texts({"pw"}),
                            texts({"a", "bc"}), Bytes{2}};
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        transport.wire().sent.clear();
        EXPECT_EQ(c.send(session), c.sent);
        if (c.sent) {
            Bytes expected = c.body;
            U16(expected, static_cast<uint16_t>(bodies[i].size()));
            expected = expected + bodies[i];
            EXPECT_EQ(transport.wire().sent, expected);
        } else {
            EXPECT_TRUE(transport.wire().sent.empty());
        }
        // Advances for requests that are not sent as well, because they too have a placeholder in
        // bodies.
        ++i;
    }
}

TEST_F(SessionTest, LongAccountIsSentWhole) {
    const std::string account(200, 'a');
    const std::string digest(32, 'D');
    ASSERT_TRUE(session.SendLoginRequest(account.c_str(), digest.c_str()));
    const Bytes& sent = transport.wire().sent;
    // Header 4, account 2 + 200, digest 2 + 32 and 16 trailing bytes make 256, so the length word
    // must read 252. The account text starts at offset 6, after the header and its own length.
    ASSERT_EQ(sent.size(), 4u + 2 + 200 + 2 + 32 + 16);
    EXPECT_EQ(sent[2] | (sent[3] << 8), static_cast<int>(sent.size()) - 4);
    EXPECT_EQ(std::string(sent.begin() + 6, sent.begin() + 206), account);
}

TEST_F(SessionTest, QueueHoldsTwentySixWaitingRequests) {
    CSessionMng s;
    s.CreateSocket();
    ASSERT_TRUE(s.Connect("127.0.0.1", 5000));  // not writable yet: everything waits
    for (int i = 0; i < 26; ++i)
        EXPECT_TRUE(s.SendRequest804C(static_cast<uint8_t>(i)));
    // The twenty-seventh request is refused and logged, and the 26 already waiting stay untouched.
    EXPECT_FALSE(s.SendRequest804C(99));
    EXPECT_TRUE(LogHas("sessinon 1"));
    EXPECT_EQ(s.SendQueue().size(), 26u);
    transport.wire().sent.clear();
    transport.wire().Raise(NetEvent::kWrite);
    s.ProcessRecvQueue();
    EXPECT_TRUE(s.SendQueue().empty());
    // Each request is 5 bytes, a 4-byte header and a one-byte body, so body i lies at i * 5 + 4.
    // The first and last bodies, 0 and 25, show that the queue is sent in order.
    ASSERT_EQ(transport.wire().sent.size(), 26u * 5);
    EXPECT_EQ(transport.wire().sent[4], 0);
    EXPECT_EQ(transport.wire().sent[25 * 5 + 4], 25);
}

TEST_F(SessionTest, PartialSendKeepsTheRestAtTheFront) {
    // The first request is 12 bytes long, so a budget of 3 stops it inside its header. It stays in
    // the queue as partly sent and the second has to wait behind it, which gives the queue size of
    // 2.
    transport.wire().sendBudget = 3;
    ASSERT_TRUE(session.SendRequest8048("abcdef"));
    ASSERT_TRUE(session.SendRequest804C(1));
    EXPECT_EQ(transport.wire().sent.size(), 3u);
    EXPECT_EQ(session.SendQueue().size(), 2u);
    transport.wire().sendBudget = -1;
    transport.wire().Raise(NetEvent::kWrite);
    session.ProcessRecvQueue();
    // The complete stream is compared, so resending the first 3 bytes or losing any would fail, as
    // would the second request overtaking the first.
    Bytes expected = U16s({0x8048, 8});
    Text(expected, "abcdef");
    expected = expected + U16s({0x804C, 1}) + Bytes{1};
    EXPECT_EQ(transport.wire().sent, expected);
}

TEST_F(SessionTest, ConnectRefusals) {
    CSessionMng s;
    s.CreateSocket();
    EXPECT_FALSE(s.Connect("127.0.0.1", 0));
    EXPECT_FALSE(s.Connect("", 5000));
    // The first two refusals come from the arguments, a zero port and an empty host; here the
    // arguments are good and the socket itself fails. A send afterwards has to return false and
    // not queue for a connection that does not exist.
    transport.wire().connectResult = false;
    EXPECT_FALSE(s.Connect("127.0.0.1", 5000));
    EXPECT_FALSE(s.IsConnected());
    EXPECT_FALSE(s.SendRequest804C(1));
}

TEST_F(SessionTest, PeerCloseOpensTheDialogOnlyInGame) {
    // A close is raised three times: without an interface manager it only ends writing, with one
    // it asks for the exit dialog, and once that exit is pending a further close must not ask
    // again.
    transport.wire().Raise(NetEvent::kClose);
    session.ProcessRecvQueue();
    EXPECT_TRUE(hooks.calls.empty());
    EXPECT_FALSE(session.ClientSocket()->Writable());

    hooks.interfaceManagerExists = true;
    transport.wire().Raise(NetEvent::kClose);
    session.ProcessRecvQueue();
    EXPECT_EQ(hooks.calls, std::vector<std::string>{"InterExit 2"});
    EXPECT_TRUE(hooks.exitPending);
    transport.wire().Raise(NetEvent::kClose);
    session.ProcessRecvQueue();
    EXPECT_EQ(hooks.calls.size(), 1u);
}

// The reply wait (the socket's receive time-out) runs only while a request waits for its reply;
// each reply starts it again for the requests still waiting, and a notice, which answers
// nothing, does not. Its end is broadcast once.
TEST_F(SessionTest, TheReplyWaitRunsOnlyWhileARequestWaits) {
    struct Step {
        int requests;    // sent at this step
        bool reply;      // a reply arrives at this step
        bool notice;     // a notice arrives at this step
        uint32_t after;  // then the clock moves by this
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        bool lost;
    };
    // The wait is 5000 ms and its end counts as past it, hence the pairs 4999 and 5000. In the
    // two-request rows the reply at 4000 restarts the wait, so silence until 8999 is still
    // accepted. The notice at 4000 does not, so 1000 more reaches the limit.
    const Case cases[] = {
        {"nothing asked", {{0, false, false, 60000}}, false},
        {"unanswered within the wait", {{1, false, false, 4999}}, false},
        {"unanswered past the wait", {{1, false, false, 5000}}, true},
        {"answered", {{1, false, false, 4000}, {0, true, false, 60000}}, false},
        {"one of two answered, the other within the wait from the reply",
         {{2, false, false, 4000}, {0, true, false, 4999}},
         false},
        {"one of two answered, the other past the wait from the reply",
         {{2, false, false, 4000}, {0, true, false, 5000}},
         true},
        {"a notice answers nothing", {{1, false, false, 4000}, {0, false, true, 1000}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The manual clock is in place before the session exists, so all its times are measured on
        // it and no real waiting is involved.
        platform::base::ManualClock clock{1000};
        platform::base::ScopedClock useClock{clock};
        CSessionMng s;
        s.CreateSocket();
        ASSERT_TRUE(s.Connect("127.0.0.1", 5000));
        transport.wire().Raise(NetEvent::kWrite);
        s.ProcessRecvQueue();
        Casts();
        for (const Step& step : c.steps) {
            for (int i = 0; i < step.requests; ++i)
                ASSERT_TRUE(s.RequestServerList());
            if (step.reply)
                transport.wire().Feed(Reply(0x8003, {}));
            if (step.notice)
                transport.wire().Feed(U16s({0x803C, 1}));
            // Received bytes are handled before the clock moves, so a reply restarts the wait at
            // the step's start time; the pass after the advance is where the expiry can be
            // noticed.
            s.ProcessRecvQueue();
            clock.Advance(step.after);
            s.ProcessRecvQueue();
        }
        // One more pass after the expiry, so a loss that was broadcast repeatedly would be counted
        // more than once.
        s.ProcessRecvQueue();
        int lost = 0;
        for (const Cast& cast : Casts())
            lost += std::get<0>(cast) == SessionBroadcast::kLost &&
                    std::get<1>(cast) == static_cast<intptr_t>(SessionLoss::kSilent);
        EXPECT_EQ(lost, c.lost ? 1 : 0);
        EXPECT_EQ(LogHas("login connection silent past the reply wait"), c.lost);
        // Empties the log so that the silence line of one case is not found by the next.
        TruncateLogFile();
    }
}

TEST(BBCircularBufferTest, GrowsKeepingOrderAcrossTheWrap) {
    BB_CircularBuffer r(8);
    const uint8_t a[] = {1, 2, 3, 4, 5, 6};
    // After 6 bytes in and 5 out only the value 6 is left, near the end of the 8-byte storage. The
    // next 6 bytes wrap to the front, and the last 6 bring the count to 1 + 6 + 6 = 13, which
    // forces growth while the contents are split in two. Copying the storage as it lies would
    // scramble the order.
    r.PutData(a, 6);
    r.HeadIncrease(5);
    r.PutData(a, 6);  // wraps
    r.PutData(a, 6);  // grows
    EXPECT_EQ(r.GetValidCount(), 13);
    uint8_t out[13];
    r.PeekData(out, 13);
    EXPECT_EQ(Bytes(out, out + 13), (Bytes{6, 1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6}));
}

}  // namespace

namespace {
// Says bytes wait, then reads none (the peer has gone): reads after the first give a whole
// close-session reply, which only a reader that went on past the empty read would take.
class ReadsNothing final : public NetSocket {
public:
    bool Connect(const char*, uint16_t) override { return true; }
    int Send(const uint8_t*, int n) override { return n; }
    int Recv(uint8_t* out, int capacity) override {
        // The counter advances even when the read is refused for lack of room, and the capacity
        // check keeps the 4-byte copy inside the caller's buffer.
        if (reads_++ == 0 || capacity < 4)
            return 0;
        const uint8_t close[4] = {0xF7, 0x81, 0, 0};
        std::memcpy(out, close, 4);
        return 4;
    }
    int Pending() override { return pendingAsked_++ == 0 ? 8 : 0; }
    NetEvents PollEvents() override {
        NetEvents e;
        e.bits = NetEvent::kRead;
        return e;
    }
    int LastError() const override { return 0; }
    void Close() override {}

private:
    int reads_ = 0;
    int pendingAsked_ = 0;
};
}  // namespace

// A read of nothing ends the reading, and the shortest reply, its opcode alone, is still read.
TEST_F(SessionTest, AnEmptyReadEndsTheReadingAndAnOpcodeAloneIsAReply) {
    SetNetSocketFactory([] { return std::make_unique<ReadsNothing>(); });
    CSessionMng s;
    s.CreateSocket();
    ASSERT_TRUE(s.Connect("127.0.0.1", 5000));
    s.ProcessRecvQueue();
    SetNetSocketFactory(nullptr);
    // Still being connected with an empty ring proves that no second read was made, since that
    // read would have delivered the close reply.
    EXPECT_TRUE(s.IsConnected());
    EXPECT_EQ(s.ClientSocket()->Ring().GetValidCount(), 0);
    // Opcode 0x81F7 in little-endian order, without the length word that normally follows. It is
    // given to HandleReply directly, which has to act on two bytes alone.
    const uint8_t close[2] = {0xF7, 0x81};
    s.HandleReply(close, 2);
    EXPECT_FALSE(s.IsConnected());
}
