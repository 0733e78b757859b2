// The development server's messenger server, driven in-process on a port the system chooses by
// small line clients: the log-ins, the list and add/delete answers, channels, private messages,
// the PING and the lines that drop a connection.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "devserver/Messenger.h"

namespace {

using devserver::MessengerServer;

// Client and server share the test's thread, so a sent line is handled only when the server is
// stepped. Await does that in turn with Pump, which collects finished lines in the public list.
class LineClient {
public:
    explicit LineClient(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // On loopback the system completes the connection for a listening socket, so this can
        // succeed before the server's next step.
        ok_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        // The receive timeout is 5000 microseconds. Without it recv would wait for ever for an
        // answer that the same thread has yet to make the server send.
        timeval tv{0, 5000};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~LineClient() { ::close(fd_); }
    bool ok() const { return ok_; }
    // MSG_NOSIGNAL makes a send to a connection the server has dropped fail with an error;
    // otherwise SIGPIPE would end the whole test program.
    void Send(const std::string& bytes) { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    void Line(const std::string& line) { Send(line + "\r\n"); }
    // Reads what arrived; false once the server closed the connection.
    bool Pump() {
        char buf[4096];
        // 0 means the server closed the connection. A negative result, as after the timeout, only
        // means that nothing was read, so the client still counts as open.
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n == 0)
            return false;
        if (n > 0)
            in_.append(buf, static_cast<size_t>(n));
        size_t end;
        // One read may bring several lines or part of one. Whole lines move to the list without
        // their line end, and a rest such as "PING :mes" stays in in_ until a later read completes
        // it.
        while ((end = in_.find("\r\n")) != std::string::npos) {
            lines.push_back(in_.substr(0, end));
            in_.erase(0, end + 2);
        }
        return true;
    }
    std::vector<std::string> lines;

private:
    int fd_ = -1;
    bool ok_ = false;
    std::string in_;
};

// The clock is the plain field now, in milliseconds, which moves only when a test changes it. now
// and log are declared before server because its callbacks use them, so they also outlive it.
class DevServerMessenger : public ::testing::Test {
protected:
    uint64_t now = 0;
    std::vector<std::string> log;
    // Port 0 lets the system choose, so tests take the real one from server.port() after Start.
    MessengerServer server{0, [this](const std::string& l) { log.push_back(l); },
                           [this] { return now; }};
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(server.Start(&error)) << error;
    }
    // Steps the server until the client holds a line that begins with the text (or 200 rounds).
    std::string Await(LineClient& c, const std::string& start, int rounds = 200) {
        // Lines already held are searched before the server is stepped, so an answer that arrived
        // together with an earlier one is still found.
        for (int i = 0; i < rounds; ++i) {
            for (size_t k = 0; k < c.lines.size(); ++k)
                if (c.lines[k].rfind(start, 0) == 0) {
                    std::string found = c.lines[k];
                    // The match goes, and every line before it too: of A, B and C, a match on B
                    // leaves C. Tests must therefore await lines in the order they arrive, and can
                    // reuse one prefix for successive lines.
                    c.lines.erase(c.lines.begin(), c.lines.begin() + static_cast<long>(k) + 1);
                    return found;
                }
            server.Step(5);
            // The two results in angle brackets are no server lines; a test that expects a drop
            // awaits "x" and compares with "<closed>".
            if (!c.Pump())
                return "<closed>";
        }
        return "<nothing>";
    }
    bool Logged(const std::string& text) const {
        return std::any_of(log.begin(), log.end(), [&](const std::string& l) {
            return l.find(text) != std::string::npos;
        });
    }
    void LogIn(LineClient& c, const std::string& nick) {
        c.Line("NICK " + nick);
        c.Line("USER " + nick + " * * " + nick);
        // Only the beginning is awaited but the whole line is compared, so a welcome for another
        // nick fails here.
        ASSERT_EQ(Await(c, devserver::kMessengerWelcome),
                  std::string(devserver::kMessengerWelcome) + " " + nick);
    }
};

TEST_F(DevServerMessenger, LogInAndTheListAnswers) {
    LineClient c(server.port());
    ASSERT_TRUE(c.ok());
    LogIn(c, "Hero");
    EXPECT_TRUE(Logged("NICK Hero"));
    EXPECT_TRUE(Logged("USER Hero * * Hero"));
    EXPECT_TRUE(Logged("welcome Hero"));
    // The order matters for USERAREA: it sets the 4 that GETUSERAREA then reports for Hero, while
    // Walker has 0.
    const struct {
        const char* request;
        const char* answer;
    } cases[] = {
        {"GETGROUPLIST", "_COMMAND_SUCCESS_[[GETGROUPLIST:Friends,1]]"},
        {"GETFRIENDLIST", "_COMMAND_CONTINUE_[[GETFRIENDLIST:Walker,Walker,1]]"},
        {"GETALLLIST", "_COMMAND_CONTINUE_[[GETLISTALL:GROUP,Friends,1]]"},
        {"ADDFRIENDLIST Kim,0", "_COMMAND_SUCCESS_[[ADDFRIENDLIST:Kim]]"},
        {"DELFRIENDLIST Kim", "_COMMAND_SUCCESS_[[DELFRIENDLIST]]"},
        {"ADDGROUPLIST Mates", "_COMMAND_SUCCESS_[[ADDGROUPLIST]]"},
        {"CHGGROUPNAME Mates->Pals", "_COMMAND_SUCCESS_[[CHGGROUPNAME]]"},
        {"DELIGNORELIST Kim", "_COMMAND_SUCCESS_[[DELIGNORELIST:Kim]]"},
        {"USERAREA Development@4", "_COMMAND_SUCCESS_[[USERAREA:Development@4]]"},
        {"GETUSERAREA Walker,Hero",
         "_COMMAND_SUCCESS_[[GETUSERAREA:[[Walker:Development@0]],[[Hero:Development@4]]]]"},
        {"FROB", ":messenger 421 Hero FROB :Unknown command"},
    };
    // The complete expected answer is the awaited prefix, so a wrong answer shows up as
    // "<nothing>". Further lines of a list are skipped by the next Await.
    for (const auto& k : cases) {
        c.Line(k.request);
        EXPECT_EQ(Await(c, k.answer), k.answer) << k.request;
    }
    // A list of several entries marks each line but the last with CONTINUE, and the last with
    // SUCCESS.
    c.Line("GETFRIENDLIST");
    EXPECT_EQ(Await(c, "_COMMAND_CONTINUE_"), "_COMMAND_CONTINUE_[[GETFRIENDLIST:Walker,Walker,1]]");
    EXPECT_EQ(Await(c, "_COMMAND_SUCCESS_"), "_COMMAND_SUCCESS_[[GETFRIENDLIST:Lan,Lan,1]]");
}

TEST_F(DevServerMessenger, KillModeLogInHidesItsSecretAndPingsEveryMinute) {
    LineClient c(server.port());
    c.Line("ID Hero");
    c.Line("PASS secret.example");
    c.Line("NICK Hero");
    c.Line("USER Hero * * Hero");
    EXPECT_EQ(Await(c, devserver::kMessengerWelcome),
              std::string(devserver::kMessengerWelcome) + " Hero");
    EXPECT_TRUE(Logged("PASS <hidden>"));
    // This searches the whole log, so the password may not turn up in any other line either.
    EXPECT_FALSE(Logged("secret.example"));
    // One millisecond before the interval ends there must be no PING, and at the full interval
    // there must be one. The wait for nothing uses up all its rounds, hence only 10 of them.
    now += devserver::kMessengerPingMs - 1;
    EXPECT_EQ(Await(c, "PING", 10), "<nothing>");
    now += 1;
    EXPECT_EQ(Await(c, "PING"), "PING :messenger");
}

TEST_F(DevServerMessenger, ChannelsAndPrivateMessagesAreRelayed) {
    LineClient a(server.port()), b(server.port());
    LogIn(a, "Hero");
    LogIn(b, "Kim");
    a.Line("PRIVMSG Kim : hello");
    EXPECT_EQ(Await(b, ":Hero"), ":Hero!Hero@dev PRIVMSG Kim : hello");
    // An unknown recipient is reported to the sender, with the sender's nick before the missing
    // one.
    a.Line("PRIVMSG Nobody : hello");
    EXPECT_EQ(Await(a, ":messenger 401"), ":messenger 401 Hero Nobody :No such nick/channel");
    a.Line("JOIN #room");
    // The first to join gets the names list, with its own nick marked by @.
    EXPECT_EQ(Await(a, ":messenger 353"), ":messenger 353 Hero = #room :@Hero");
    a.Line("INVITE Kim #room");
    EXPECT_EQ(Await(b, ":Hero"), ":Hero!Hero@dev INVITE Kim :#room");
    b.Line("JOIN #room");
    EXPECT_EQ(Await(a, ":Kim"), ":Kim!Kim@dev JOIN :#room");
    // Kim's message reaches Hero only by way of the channel, as both have joined it by now.
    b.Line("PRIVMSG #room : hi all");
    EXPECT_EQ(Await(a, ":Kim"), ":Kim!Kim@dev PRIVMSG #room : hi all");
    b.Line("PART #room");
    EXPECT_EQ(Await(a, ":Kim"), ":Kim!Kim@dev PART #room :left");
    b.Line("QUIT");
    EXPECT_EQ(Await(b, "x"), "<closed>");
}

TEST_F(DevServerMessenger, WalkerJoinsAndAnswersAndRowanAsksOnce) {
    LineClient a(server.port());
    LogIn(a, "Hero");
    // The invitation names no channel, only "#"; Walker joins #100, and the test goes on with that
    // name.
    a.Line("INVITE Walker #");
    EXPECT_EQ(Await(a, ":Walker"), ":Walker!Walker@dev JOIN :#100");
    a.Line("PRIVMSG #100 : 0@hi");
    // Walker repeats what follows the @ of the message.
    EXPECT_EQ(Await(a, ":Walker"), ":Walker!Walker@dev PRIVMSG #100 : 4@Walker heard: hi");
    a.Line("ISADDFRIENDLIST");
    EXPECT_EQ(Await(a, "_COMMAND_"), "_COMMAND_SUCCESS_[[ISADDFRIENDLIST:Rowan]]");
    // Await returns the first line that begins with _COMMAND_, so the next check also shows that
    // SETFRIENDTRUST itself sent no such answer.
    a.Line("SETFRIENDTRUST Rowan 20");
    a.Line("ISADDFRIENDLIST");
    EXPECT_EQ(Await(a, "_COMMAND_"), "_COMMAND_SUCCESS_[[ISADDFRIENDLIST:NOT_FOUND_RESULT]]");
    EXPECT_TRUE(Logged("SETFRIENDTRUST Rowan 20"));
}

// A request to an on-line character waits for it: its ISADDFRIENDLIST gives the asker (after
// Rowan's one request) until it answers with SETFRIENDTRUST; a character not on line keeps none.
TEST_F(DevServerMessenger, AFriendRequestToAnOnLineCharacterIsItsIsAddFriendList) {
    LineClient hero(server.port()), kim(server.port());
    LogIn(hero, "Hero");
    LogIn(kim, "Kim");
    // Rowan's request comes first for each new nick, so it is taken out of the way before Hero
    // asks.
    kim.Line("ISADDFRIENDLIST");
    EXPECT_EQ(Await(kim, "_COMMAND_"), "_COMMAND_SUCCESS_[[ISADDFRIENDLIST:Rowan]]");
    hero.Line("ADDFRIENDLIST Kim,0");
    EXPECT_EQ(Await(hero, "_COMMAND_"), "_COMMAND_SUCCESS_[[ADDFRIENDLIST:Kim]]");
    hero.Line("ADDFRIENDLIST Nobody,0");
    EXPECT_EQ(Await(hero, "_COMMAND_"), "_COMMAND_SUCCESS_[[ADDFRIENDLIST:Nobody]]");
    EXPECT_TRUE(Logged("Hero asks Kim to be friends"));
    // The answer to Hero's second request has already arrived, so a log line about Nobody would be
    // there by now.
    EXPECT_FALSE(Logged("Hero asks Nobody"));
    // Asking twice shows that reading the list does not use up Hero's request, unlike Rowan's,
    // which was gone after one reading without any SETFRIENDTRUST.
    for (int i = 0; i < 2; ++i) {
        kim.Line("ISADDFRIENDLIST");
        EXPECT_EQ(Await(kim, "_COMMAND_"), "_COMMAND_SUCCESS_[[ISADDFRIENDLIST:Hero]]") << i;
    }
    kim.Line("SETFRIENDTRUST Hero 20");
    kim.Line("ISADDFRIENDLIST");
    EXPECT_EQ(Await(kim, "_COMMAND_"), "_COMMAND_SUCCESS_[[ISADDFRIENDLIST:NOT_FOUND_RESULT]]");
}

// A friend moved to another group is listed there from then on, for that nick only.
TEST_F(DevServerMessenger, AMovedFriendIsListedInItsNewGroup) {
    LineClient hero(server.port()), kim(server.port());
    LogIn(hero, "Hero");
    LogIn(kim, "Kim");
    // A group that does not exist, a word for a number and no arguments at all get the same answer
    // as a real move, so only the friend list can show whether something changed.
    for (const char* bad : {"CHGGROUPIDX Walker 100", "CHGGROUPIDX Walker x", "CHGGROUPIDX"}) {
        hero.Line(bad);
        EXPECT_EQ(Await(hero, "_COMMAND_"), "_COMMAND_SUCCESS_[[CHGGROUPIDX]]") << bad;
    }
    hero.Line("CHGGROUPIDX Walker 0");
    EXPECT_EQ(Await(hero, "_COMMAND_"), "_COMMAND_SUCCESS_[[CHGGROUPIDX]]");
    hero.Line("GETFRIENDLIST");
    // Walker now has group 0 and Lan still has 1, so the move touched one friend only.
    EXPECT_EQ(Await(hero, "_COMMAND_"), "_COMMAND_CONTINUE_[[GETFRIENDLIST:Walker,Walker,0]]");
    EXPECT_EQ(Await(hero, "_COMMAND_"), "_COMMAND_SUCCESS_[[GETFRIENDLIST:Lan,Lan,1]]");
    kim.Line("GETFRIENDLIST");
    EXPECT_EQ(Await(kim, "_COMMAND_"), "_COMMAND_CONTINUE_[[GETFRIENDLIST:Walker,Walker,1]]");
}

// The second case never ends its line: the limit also has to hold for bytes still waiting for a
// line end, or a client could make the server's buffer grow without bound.
TEST_F(DevServerMessenger, OverlongOrBinaryLinesDropTheConnection) {
    const struct {
        std::string bytes;
        const char* logged;
    } cases[] = {
        {std::string(9000, 'a') + "\r\n", "a line over 8,192 bytes"},
        {std::string(9000, 'a'), "a line over 8,192 bytes"},
        {std::string("NICK \x01\x02\r\n", 9), "binary bytes in a line"},
    };
    for (const auto& k : cases) {
        // Each case needs a new client because the last one was dropped, and its connection also
        // shows that the server goes on serving others.
        LineClient c(server.port());
        c.Send(k.bytes);
        EXPECT_EQ(Await(c, "x"), "<closed>") << k.logged;
        EXPECT_TRUE(Logged(k.logged));
    }
}

}  // namespace
