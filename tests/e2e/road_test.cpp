// The road into the game as the client walks it, against the development server running in this
// process on 127.0.0.1: the login session (CSessionMng) logs in with the MD5 text of the
// password, passes the second password, gets the server list and the game server's address; the
// game connection (CLSock) logs in with opcode 1, gets opcode 2 and asks for the character list.
// Server and client take turns on one thread; every wait is bounded.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "devserver/Accounts.h"
#include "devserver/Server.h"
#include "fakes/LogCapture.h"
#include "fakes/NetFakeHooks.h"
#include "fakes/RecordingObject.h"
#include "framework/MD5.h"
#include "framework/OBJECT.h"
#include "framework/ObjectMessage.h"
#include "net/CLSock.h"
#include "net/CSessionMng.h"
#include "net/PacketDispatcher.h"
#include "platform/base/Clock.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kMaxRounds = 3000;  // of at most 1 ms each
constexpr const char* kAccounts =
    "TEST 033bd94b1168d7e4f0d644c3c95e35bf e10adc3949ba59abbe56e057f20f883e\n";

uint16_t U16At(const Bytes& b, size_t at) {
    return at + 2 <= b.size() ? static_cast<uint16_t>(b[at] | b[at + 1] << 8) : 0;
}
uint32_t U32At(const Bytes& b, size_t at) {
    return at + 4 <= b.size() ? static_cast<uint32_t>(U16At(b, at) | U16At(b, at + 2) << 16) : 0;
}

// The password as the login window sends it: the MD5 text of the upper-cased password.
std::string PasswordText(std::string password) {
    for (char& c : password)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    CMD5 md5;
    return md5.MD5HexDigest(password.c_str());
}

class RoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        fakes::ResetFrameworkState();
        ResetNetHooksForTests();
        ResetDispatcherForTests();
        ResetLoginValuesForTests();
        SetNetSocketFactory(nullptr);
        SetNetHooks(&hooks);

        devserver::ServerOptions options;
        options.login_port = 0;
        options.game_port = 0;
        devserver::AccountStore accounts;
        std::string error;
        ASSERT_TRUE(accounts.LoadText(kAccounts, &error)) << error;
        server = std::make_unique<devserver::Server>(
            options, std::move(accounts),
            [this](const std::string& line) { serverLog.push_back(line); });
        ASSERT_TRUE(server->Start(&error)) << error;

        windowObject = std::make_unique<fakes::RecordingObject>("login");
        screenObject =
            std::make_unique<fakes::RecordingObject>("screen", ObjectClassId::kInterface);
        // The interface object that receives every game packet the dispatcher hands out.
        screenObject->onMessage = [this](fakes::RecordingObject&, int kind, intptr_t param,
                                         intptr_t) {
            if (kind == ObjectMessageKind::kServerPacket) {
                const auto* p = reinterpret_cast<const uint8_t*>(param);
                const int size = p[4] | p[5] << 8;
                packets.emplace_back(p, p + kPacketHeaderSize + size);
            }
            return 1;
        };
    }
    void TearDown() override {
        if (HasFailure())
            for (const std::string& line : serverLog)
                std::printf("server: %s\n", line.c_str());
        SetGameConnection(nullptr);
        ResetNetHooksForTests();
    }

    // One turn of the server, then of the client, until done() or the rounds run out.
    template <typename Done, typename Step>
    bool Until(Done done, Step clientStep) {
        for (int i = 0; i < kMaxRounds; ++i) {
            server->Step(1);
            clientStep();
            if (done())
                return true;
        }
        return false;
    }

    // Runs the session until a broadcast of one of the kinds arrives; returns its record.
    bool SessionAwaits(CSessionMng& session, int kind, fakes::MessageRecord* got = nullptr) {
        return Until(
            [&] {
                for (const auto& r : windowObject->received) {
                    if (r.kind == kind) {
                        if (got)
                            *got = r;
                        return true;
                    }
                }
                return false;
            },
            [&] {
                session.ProcessRecvQueue();
                while (ObjectMessageEntry* e = PopObjectMessage())
                    windowObject->received.push_back({"queued", e->kind, e->param, e->extra});
            });
    }

    // The first received game packet of this opcode, after running the game connection.
    const Bytes* GameAwaits(CLSock& sock, uint16_t opcode) {
        const Bytes* found = nullptr;
        Until(
            [&] {
                for (const Bytes& p : packets)
                    if (U16At(p, 2) == opcode)
                        return (found = &p) != nullptr;
                return false;
            },
            [&] { sock.PollNetworkEvents(); });
        return found;
    }

    // Logs in on the login server and walks to the connection info. False at the first failure.
    void WalkLoginRoad(CSessionMng& session, const std::string& password) {
        session.CreateSocket();
        ASSERT_TRUE(session.Connect("127.0.0.1", server->login_port()));
        ASSERT_TRUE(Until([&] { return session.ClientSocket()->Writable(); },
                          [&] { session.ProcessRecvQueue(); }));
        ASSERT_TRUE(session.SendLoginRequest("TEST", PasswordText(password).c_str()));
    }

    fakes::LogCapture log;
    fakes::NetFakeHooks hooks;
    std::unique_ptr<devserver::Server> server;
    std::vector<std::string> serverLog;
    // Made after the framework reset, which empties the object table.
    std::unique_ptr<fakes::RecordingObject> windowObject, screenObject;
    std::vector<Bytes> packets;
};

TEST_F(RoadTest, LoginServerListGameLoginAndCharacterList) {
    CSessionMng session;
    ASSERT_NO_FATAL_FAILURE(WalkLoginRoad(session, "test"));
    ASSERT_TRUE(SessionAwaits(session, SessionBroadcast::kLoginOk));
    EXPECT_STREQ(LoginValues().loginId, "TEST");
    EXPECT_NE(LoginValues().key[0], '\0') << "the session key replaces the digest";

    // Second password: the account has one, so it is checked.
    ASSERT_TRUE(session.SendRequest804C(2));
    fakes::MessageRecord status{};
    ASSERT_TRUE(SessionAwaits(session, SessionBroadcast::k1084, &status));
    EXPECT_EQ(status.param, 1);
    ASSERT_TRUE(session.SendRequest8048("123456"));
    ASSERT_TRUE(SessionAwaits(session, SessionBroadcast::k1092));

    ASSERT_TRUE(session.RequestServerList());
    ASSERT_TRUE(SessionAwaits(session, SessionBroadcast::kServerList));
    ASSERT_EQ(session.GroupCount(), 2);
    const ServerGroup& group = session.Group(0);
    EXPECT_EQ(group.name, "Development");
    ASSERT_EQ(group.serverCount, 1);
    EXPECT_EQ(group.servers[0].name, "Channel 1");
    const ServerGroup& second = session.Group(1);
    ASSERT_EQ(second.serverCount, 5);
    const uint16_t loads[5] = {0, 60, 95, 150, 250};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(second.servers[i].load, loads[i]) << i;
    EXPECT_EQ(second.servers[1].value, 3) << "channel type";

    ASSERT_TRUE(session.SendSelectServer(0, 0, "AABBCCDDEEFF"));
    ASSERT_TRUE(SessionAwaits(session, SessionBroadcast::kConnectInfo));
    EXPECT_STREQ(session.ConnectHost(), "127.0.0.1");
    ASSERT_EQ(session.ConnectPort(), server->game_port());
    session.Close();

    // The game connection, its packets through the dispatcher to the interface object.
    CLSock sock;
    SetGameConnection(&sock);
    ASSERT_TRUE(sock.Connect(session.ConnectHost(), session.ConnectPort()));
    GamePacket login;
    login.SetHeader(0, GameOpcode::kLogin, 100);
    uint8_t* p = login.bytes + kPacketHeaderSize;
    std::memcpy(p, LoginValues().loginId, std::strlen(LoginValues().loginId));
    std::memcpy(p + 31, "227", 3);
    p[64] = kClientVersion;
    p[66] = static_cast<uint8_t>(group.servers[0].id);
    std::memcpy(p + 68, "127.0.0.1", 9);
    std::memcpy(p + 84, "AABBCCDDEEFF", 12);
    ASSERT_TRUE(sock.SendPacket(login.bytes, login.Length()));

    const Bytes* reply = GameAwaits(sock, 2);
    ASSERT_NE(reply, nullptr) << "no game-login reply";
    ASSERT_GE(reply->size(), 26u);
    EXPECT_EQ(U32At(*reply, 6), 0u) << "game login refused";
    EXPECT_NE(U16At(*reply, 0), 0) << "own id";
    EXPECT_EQ(U32At(*reply, 18), 1u) << "server id 1: straight to character select";

    GamePacket list;
    list.SetHeader(0, 16, 0);
    ASSERT_TRUE(sock.SendPacket(list.bytes, list.Length()));
    const Bytes* entry = GameAwaits(sock, 17);
    ASSERT_NE(entry, nullptr) << "no character list";
    ASSERT_GE(entry->size(), 7u);
    EXPECT_EQ((*entry)[6], 0xFF) << "a new account has no character";
    EXPECT_TRUE(sock.IsConnected());
    sock.Close();

    // The server read the client's game login as the client meant it, and wrote no secret.
    const auto logged = [&](const std::string& a, const std::string& b) {
        for (const std::string& line : serverLog)
            if (line.find(a) != std::string::npos && line.find(b) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(logged("recv GAME_LOGIN (1)", "account=\"TEST\" version=\"227\"/227"));
    EXPECT_FALSE(logged(PasswordText("test"), ""));
    EXPECT_FALSE(logged("123456", ""));
}

TEST_F(RoadTest, WrongPasswordIsRefusedAndTheServerGoesOn) {
    {
        CSessionMng session;
        ASSERT_NO_FATAL_FAILURE(WalkLoginRoad(session, "wrong"));
        fakes::MessageRecord refused{};
        ASSERT_TRUE(SessionAwaits(session, SessionBroadcast::kRefused, &refused));
        EXPECT_EQ(refused.param, kRefusalLogin);
        EXPECT_EQ(refused.extra, 9);
        session.Close();
    }
    windowObject->received.clear();
    CSessionMng again;
    ASSERT_NO_FATAL_FAILURE(WalkLoginRoad(again, "TeSt"));
    EXPECT_TRUE(SessionAwaits(again, SessionBroadcast::kLoginOk)) << "case of the password";
}

}  // namespace
