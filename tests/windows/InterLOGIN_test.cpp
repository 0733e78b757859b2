// The login screen: the message table, the second-password steps, the server list's gauges and
// rows, the launcher's words and the button login, the game server's answers.
#include "windows/pregame/InterLOGIN.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/ImeView.h"
#include "app/ProcControl.h"
#include "app/Startup.h"
#include "fakes/LoginFakes.h"
#include "framework/MD5.h"
#include "framework/ObjectMessage.h"
#include "net/CLSock.h"
#include "net/CSessionMng.h"
#include "platform/base/Clock.h"
#include "platform/window/HeadlessWindow.h"
#include "platform/window/MessageQueue.h"
#include "ui/ButtonClass.h"
#include "ui/EditBox.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "windows/pregame/InterKeyboard.h"
#include "windows/pregame/LoginInfo.h"

namespace {

using logintest::T;

// Drives the window with messages and reads its requests back from an in-memory wire. Texts come
// from the world's table, where entry 47 reads T47, so an expected string names the entries it is
// made of.
class LoginTest : public ::testing::Test {
protected:
    // Host and port are filled in because a window made without them shows a box and asks for the
    // client to close.
    void SetUp() override {
        world = std::make_unique<logintest::LoginWorld>(LongEntries());
        std::strcpy(LoginInfo::loginHost(), "127.0.0.1");
        std::strcpy(LoginInfo::loginPort(), "4000");
    }
    // The window goes before the world whose wire and shell it uses.
    void TearDown() override {
        window.reset();
        world.reset();
    }
    // SetUp asks for this when the whole test object exists, so a derived fixture's answer counts.
    // Asked from the constructor, the base's answer would be used.
    virtual bool LongEntries() const { return false; }

    // The new window is built before the assignment destroys the old one, so for a moment both
    // exist. Tests that must not have that call window.reset() first.
    InterLOGIN& Make() {
        window = std::make_unique<InterLOGIN>();
        return *window;
    }
    // A connected login session on the in-memory wire.
    void Connect() {
        // Puts the session in place directly, without a login request. Anything the connecting
        // itself sent is dropped, so that the first Requests() shows only what the test caused.
        window->loginConnection = std::make_unique<CSessionMng>();
        window->loginConnection->CreateSocket();
        ASSERT_TRUE(window->loginConnection->Connect("127.0.0.1", 4000));
        Flush();
        world->wire().sent.clear();
    }
    // Raises the write event and runs one update, in which the window serves its connection, so
    // that waiting requests reach the wire.
    void Flush() {
        world->wire().Raise(NetEvent::kWrite);
        window->OnMessage(UiMessageKind::kUpdate, 0, 0);
    }
    // Each call returns the requests made since the last one, as the wire is emptied after it has
    // been read.
    std::vector<logintest::SessionRequest> Requests() {
        Flush();
        auto r = logintest::SessionRequests(world->wire().sent);
        world->wire().sent.clear();
        return r;
    }
    // The update makes the window read the reply. Pump then delivers the messages that reading it
    // has posted; without it, the effect of many replies would not show yet.
    void FeedReply(uint16_t opcode, const std::vector<uint8_t>& body) {
        world->wire().Feed(logintest::SessionReply(opcode, body));
        window->OnMessage(UiMessageKind::kUpdate, 0, 0);
        world->Pump();
    }
    // Builds a reply with two servers. Alpha, id 1, gets one channel for each load given, with ids
    // from 1 and names from Ch1. Beta, id 2, has the single channel B1 with id 7, so tests can
    // tell which server's rows are shown.
    void FeedServerList(const std::vector<int>& loads) {
        std::vector<uint8_t> b;
        logintest::PutU16(b, 2);
        logintest::PutU16(b, 1);
        logintest::PutText(b, "Alpha");
        for (int i = 0; i < 3; ++i)
            logintest::PutU16(b, 0);
        logintest::PutU16(b, static_cast<uint32_t>(loads.size()));
        for (size_t j = 0; j < loads.size(); ++j) {
            logintest::PutU16(b, static_cast<uint32_t>(j + 1));
            logintest::PutText(b, "Ch" + std::to_string(j + 1));
            logintest::PutU16(b, static_cast<uint32_t>(loads[j]));
            // The types alternate: the channel with index 0 gets 1, the one with index 1 gets 3,
            // so a mixed-up row shows in the type as well.
            logintest::PutU16(b, j % 2 ? 3 : 1);
        }
        logintest::PutU16(b, 2);
        logintest::PutText(b, "Beta");
        for (int i = 0; i < 3; ++i)
            logintest::PutU16(b, 0);
        logintest::PutU16(b, 1);
        logintest::PutU16(b, 7);
        logintest::PutText(b, "B1");
        logintest::PutU16(b, 0);
        logintest::PutU16(b, 1);
        FeedReply(SessionOpcode::kServerListAck, b);
    }

    std::unique_ptr<logintest::LoginWorld> world;
    std::unique_ptr<InterLOGIN> window;
};

// ---- the message box ------------------------------------------------------------------------

TEST_F(LoginTest, TheImagesListedAheadAreTheOnesTheWindowLoads) {
    Make();
    // Making the window is what fills this list. Both lists are compared as sets, since the order
    // and repeated loading do not matter, but the ahead-of-time list itself may name a picture
    // only once.
    const std::vector<std::string>& loaded = world->shell.loadRequests;
    const std::vector<std::string> listed = LoginWindowImages();
    const std::set<std::string> loadedSet(loaded.begin(), loaded.end());
    const std::set<std::string> listedSet(listed.begin(), listed.end());
    EXPECT_EQ(listedSet.size(), listed.size()) << "a picture listed twice";
    for (const std::string& p : listed)
        EXPECT_TRUE(loadedSet.count(p)) << p << " is listed but never loaded";
    for (const std::string& p : loadedSet) {
        // The frames' close button belongs to the window class, not to this window.
        if (p.find("web_btn_close") == std::string::npos) {
            EXPECT_TRUE(listedSet.count(p)) << p << " is loaded but not listed";
        }
    }
}

TEST_F(LoginTest, LoginMessagesShowTheirLinesOnTheirPage) {
    // Page 0 is the wait and page 1 a message with an OK button. Codes that kinds 2 and 100 do not
    // know, here 77 and 555, fall back to text 711, while the unknown kind 7 shows no box at all.
    struct Case {
        int kind, code;
        const char* text;  // null: no box
        int page;
    } cases[] = {
        {2, 9, "T47\n", 1},        {2, 10, "T1158\nT46\n", 1}, {2, 22, "T63\n", 1},
        {2, 25, "T53\nT54\n", 1},  {2, 77, "T711\n", 1},       {3, 0, "T0\nT1\nT805\n", 0},
        {4, 97, "T806\nT807\n", 1}, {5, 0, "T66\n", 1},        {6, 0, "T44\n", 1},
        {100, 10001, "T3871\n", 1}, {100, 10007, "T3875\n", 1}, {100, 10012, "T3981\n", 1},
        {100, 10018, "T3987\n", 1}, {100, 10104, "T3881\n", 1}, {100, 20003, "T3884\n", 1},
        {100, 20204, "T3990\n", 1}, {100, 555, "T711\n", 1},    {7, 0, nullptr, -1},
    };
    InterLOGIN& w = Make();
    for (const Case& c : cases) {
        // Kind 255 hides the box. Without this a case that shows nothing would find the box of the
        // case before it.
        w.ShowLoginMessage(255, 0);
        w.ShowLoginMessage(c.kind, c.code);
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.code));
        if (!c.text) {
            EXPECT_FALSE(w.MessageVisible());
            continue;
        }
        ASSERT_TRUE(w.MessageVisible());
        EXPECT_STREQ(w.MessageText(), c.text);
        EXPECT_EQ(w.MessagePage(), c.page);
        EXPECT_EQ(w.messageCode, c.code);
    }
    EXPECT_TRUE(LoginInfo::launcherUpdated()) << "kind 4 marks the launcher update";
}

TEST_F(LoginTest, ServerReasonAndTheTwoErrorCodesThatRaiseSecondPasswordEvents) {
    InterLOGIN& w = Make();
    w.ShowLoginMessage(2, 23);
    EXPECT_FALSE(w.MessageVisible()) << "no reason text: no box";
    // For code 23 the words come from the server, not from the text table, which is why there is
    // nothing to show until they have arrived.
    std::strcpy(LoginInfo::serverMessage(), "maintenance");
    w.ShowLoginMessage(2, 23);
    EXPECT_STREQ(w.MessageText(), "maintenance\n");
    w.ShowLoginMessage(255, 0);

    // The step decides the text. At step 8 it ends after T4067, while at step 1 the same event
    // goes on with T4252, as the step table further down shows.
    w.secondPasswordStep = 8;
    w.ShowLoginMessage(100, 10008);  // as 1085 (0, 0): the step-8 re-check text
    EXPECT_FALSE(w.MessageVisible());
    // The code is turned into a posted event rather than shown at once, so the box appears only
    // when the queue is pumped.
    world->Pump();
    EXPECT_TRUE(w.MessageVisible());
    EXPECT_STREQ(w.MessageText(), "T2013^0T4067");
    w.ShowLoginMessage(255, 0);
    w.ShowLoginMessage(100, 10009);  // as 1093
    world->Pump();
    // The digit after the first caret is the count that came with the event, here 0.
    EXPECT_STREQ(w.MessageText(), "T2015^0T4067^T4252");
}

// Runs with table entries of 150 characters. The override is private here, but SetUp reaches it
// through the base class.
class LongTextLoginTest : public LoginTest {
    bool LongEntries() const override { return true; }
};

TEST_F(LongTextLoginTest, ThreeLongLinesAreShownWhole) {
    InterLOGIN& w = Make();
    // Entry n is filled with the letter 'a' + n % 26, so entries 0, 1 and 805 give a, b and z, as
    // 805 % 26 is 25. With their line breaks the three lines come to 453 characters.
    w.ShowLoginMessage(3, 0);
    // Far more than a 128-byte buffer: every line arrives whole.
    const std::string expected = std::string(150, 'a') + "\n" + std::string(150, 'b') + "\n" +
                                 std::string(150, char('a' + 805 % 26)) + "\n";
    ASSERT_TRUE(w.MessageVisible());
    EXPECT_EQ(w.MessageText(), expected);
}

TEST_F(LoginTest, OkClosesForItsCodesWhileEnterOnlyHides) {
    // With OK, codes 22, 97 and 10001 quit the client and leave the box up. Enter merely hides the
    // box for 22, yet quits for 97. The wait, kind 3, answers neither and stays.
    struct Case {
        int kind, code;
        bool enter;
        const char* closes;
        bool visibleAfter;
    } cases[] = {
        {2, 22, false, "Q", true}, {2, 22, true, "", false},  {4, 97, false, "Q", true},
        {4, 97, true, "Q", true},  {100, 10001, false, "Q", true},
        {2, 9, false, "", false},   {3, 0, true, "", true},    {3, 0, false, "", true},
    };
    for (const Case& c : cases) {
        InterLOGIN& w = Make();
        // Cleared after the window is made, so that only the key or the click is measured.
        world->system.closes.clear();
        w.ShowLoginMessage(c.kind, c.code);
        if (c.enter)
            w.OnMessage(UiMessageKind::kEditKey, 13, 13);
        else
            w.OnMessage(UiMessageKind::kClick, LoginId::kMessageOk, 0);
        SCOPED_TRACE(std::to_string(c.code) + (c.enter ? " enter" : " ok"));
        EXPECT_EQ(world->system.closes, c.closes);
        EXPECT_EQ(w.MessageVisible(), c.visibleAfter);
    }
}

// ---- launcher words and the button login ----------------------------------------------------

TEST_F(LoginTest, FourLaunchWordsLogInAutomaticallyWithTheFourthWordUnchanged) {
    // Both words must be there before the window is made, because it decides while it is being
    // built whether to log in by itself.
    std::strcpy(LoginInfo::account(), "player");
    std::strcpy(LoginInfo::passwordText(), "abcdef0123456789abcdef0123456789");
    InterLOGIN& w = Make();
    EXPECT_FALSE(w.loginBox->visible);
    auto r = Requests();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].opcode, SessionOpcode::kAutoLogin);
    EXPECT_EQ(r[0].Text(0), "player");
    // The password word goes out exactly as given. The button login, by contrast, sends a digest
    // of what was typed.
    EXPECT_EQ(r[0].Text(1), "abcdef0123456789abcdef0123456789");
    EXPECT_STREQ(w.MessageText(), "T0\nT1\nT805\n");
}

TEST_F(LoginTest, HostOrPortMissingShowsText707AndCloses) {
    // The first pass leaves out the host and the second the port; either one missing is enough.
    // The records are cleared before Make, since the check runs while the window is being built.
    for (int missing = 0; missing < 2; ++missing) {
        std::strcpy(LoginInfo::loginHost(), missing == 0 ? "" : "h");
        std::strcpy(LoginInfo::loginPort(), missing == 1 ? "" : "4000");
        world->system.closes.clear();
        world->system.boxes.clear();
        InterLOGIN& w = Make();
        EXPECT_EQ(world->system.boxes, std::vector<std::string>{"T707"});
        EXPECT_EQ(world->system.closes, "C");
        EXPECT_TRUE(w.loginBox->visible);
    }
}

TEST_F(LoginTest, ButtonLoginUpperCasesTheAccountAndDigestsTheUpperCasedPassword) {
    InterLOGIN& w = Make();
    ASSERT_TRUE(w.loginBox->visible);
    w.accountEdit->SetText("tester");
    w.passwordEdit->SetText("secret");
    w.OnMessage(UiMessageKind::kClick, LoginId::kLoginOk, 0);
    auto r = Requests();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].opcode, SessionOpcode::kLogin);
    EXPECT_EQ(r[0].Text(0), "TESTER");
    // The expected digest is taken from the upper-cased word, so a digest of the password as typed
    // would not match.
    CMD5 md5;
    EXPECT_EQ(r[0].Text(1), md5.MD5HexDigest("SECRET"));
    EXPECT_STREQ(LoginInfo::account(), "TESTER");
    EXPECT_STREQ(w.passwordEdit->GetString(), "") << "the password box is cleared";
    // Neither spelling of the password may get into the log.
    EXPECT_FALSE(world->data.LogContains("SECRET"));
    EXPECT_FALSE(world->data.LogContains("secret"));
    EXPECT_STREQ(w.MessageText(), "T0\nT1\nT805\n");
}

TEST_F(LoginTest, UnreachableLoginServerShowsText66) {
    // Makes each connect on the wire fail. The button login then stays at its message, while the
    // automatic one shows the same failure and quits.
    world->wire().connectResult = false;
    InterLOGIN& w = Make();
    w.LoginByButton("a", "b");
    EXPECT_STREQ(w.MessageText(), "T66\n");
    EXPECT_EQ(world->system.closes, "");
    std::strcpy(LoginInfo::account(), "a");
    std::strcpy(LoginInfo::passwordText(), "b");
    w.AutoLogin();
    EXPECT_EQ(world->system.closes, "Q") << "the automatic login quits";
}

// Every wait for a server can be left, with Escape or the wait's Cancel: the connection it
// waits on is closed and the login box is back, the account kept, the password box empty and
// focused; a login from there goes out on a new connection.
TEST_F(LoginTest, EveryWaitForAServerCanBeLeftForTheLoginBox) {
    enum class Wait { kAutoLogin, kButtonLogin, kGameLogin };
    struct Case {
        const char* name;
        Wait wait;
        bool escape;
    };
    const Case cases[] = {
        {"automatic login, Escape", Wait::kAutoLogin, true},
        {"automatic login, Cancel", Wait::kAutoLogin, false},
        {"button login, Escape", Wait::kButtonLogin, true},
        {"game login, Cancel", Wait::kGameLogin, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        world.reset();  // the old transport goes before the new one is installed
        world = std::make_unique<logintest::LoginWorld>(false);
        std::strcpy(LoginInfo::loginHost(), "127.0.0.1");
        std::strcpy(LoginInfo::loginPort(), "4000");
        // Set before Make, as these two are what starts the automatic login.
        if (c.wait == Wait::kAutoLogin) {
            std::strcpy(LoginInfo::account(), "PLAYER");
            std::strcpy(LoginInfo::passwordText(), "abcdef0123456789abcdef0123456789");
        }
        InterLOGIN& w = Make();
        if (c.wait == Wait::kButtonLogin) {
            w.accountEdit->SetText("player");
            w.passwordEdit->SetText("secret");
            w.OnMessage(UiMessageKind::kClick, LoginId::kLoginOk, 0);
        }
        if (c.wait == Wait::kGameLogin) {
            std::strcpy(LoginInfo::account(), "PLAYER");
            // The login session and the server list come first, as in a real login. The address is
            // then written into the window by hand in place of the server's reply.
            Connect();
            FeedServerList({0});
            std::strcpy(w.gameHost, "127.0.0.1");
            w.gamePort = 5000;
            w.ConnectGameServer();
            ASSERT_NE(GameConnection(), nullptr);
            ASSERT_TRUE(GameConnection()->IsConnected());
        }
        ASSERT_EQ(w.MessagePage(), 0) << "the wait is shown";
        EXPECT_STREQ(w.MessageText(), "T0\nT1\nT805\n");
        // Only the automatic login must have the login box hidden during its wait; the other two
        // are not tested for it.
        EXPECT_FALSE(w.loginBox->visible && c.wait == Wait::kAutoLogin);
        // Counted just before leaving, so that closes made while reaching the wait are not taken
        // for the one expected.
        const int closes = world->wire().closes;

        if (c.escape)
            w.OnMessage(UiMessageKind::kPress, UiInputCode::kEscape, 0);
        else
            w.OnMessage(UiMessageKind::kClick, LoginId::kWaitCancel, 0);

        EXPECT_FALSE(w.MessageVisible());
        EXPECT_TRUE(w.loginBox->visible);
        EXPECT_FALSE(w.serverBox->visible);
        EXPECT_GT(world->wire().closes, closes) << "the connection waited on is closed";
        if (c.wait == Wait::kGameLogin) {
            EXPECT_FALSE(GameConnection()->IsConnected());
        }
        // After a button login the box shows the account as it was typed, though the request
        // carried it in upper case. In the other cases it comes from the stored account, which is
        // already upper case.
        EXPECT_STREQ(w.accountEdit->GetString(), c.wait == Wait::kButtonLogin ? "player" : "PLAYER");
        EXPECT_STREQ(w.passwordEdit->GetString(), "");
        EXPECT_TRUE(w.passwordEdit->IsFocused());
        EXPECT_EQ(world->system.closes, "") << "leaving the wait does not end the client";

        // From the login box the road starts again.
        world->wire().sent.clear();
        w.passwordEdit->SetText("again");
        w.OnMessage(UiMessageKind::kClick, LoginId::kLoginOk, 0);
        auto r = Requests();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].opcode, SessionOpcode::kLogin);
        window.reset();
        delete GameConnection();  // the game login's connection, made by the window, is the test's to free
        SetGameConnection(nullptr);
    }
}

// A login server that the window is still waiting on ends the wait by itself when it closes the
// connection, says nothing for the reply wait (5 s, the socket's receive time-out), or floods
// the connection until it is dropped: the login box is back with text 66 (the login server
// cannot be reached) and its OK, the client stays, and a login from there goes out again.
TEST_F(LoginTest, ALostLoginServerEndsTheWaitWithText66) {
    enum class Loss { kClosedAfterFirstReply, kSilent, kFlood };
    struct Case {
        const char* name;
        Loss loss;
        const char* logged;
    };
    const Case cases[] = {
        {"closed after the first reply", Loss::kClosedAfterFirstReply, "closed by the server"},
        {"silent", Loss::kSilent, "silent past the reply wait"},
        {"flood", Loss::kFlood, "dropped for flooding"},
    };
    // Bytes that never make a whole reply, for as long as they are read.
    bool flooding = false;
    // Acts as the ordinary fake socket until the flag is set, then never runs dry. The flag is
    // reached through a pointer, so the test can let the login go out first and start the flood on
    // the open connection.
    class FloodSocket final : public NetSocket {
    public:
        FloodSocket(bool* flooding, std::shared_ptr<fakes::FakeWire> wire)
            : flooding_(flooding), inner_(std::move(wire)) {}
        bool Connect(const char* h, uint16_t p) override { return inner_.Connect(h, p); }
        int Send(const uint8_t* d, int n) override { return inner_.Send(d, n); }
        int Recv(uint8_t* out, int capacity) override {
            if (!*flooding_)
                return inner_.Recv(out, capacity);
            // Fills the whole buffer each time, so a reader that goes on until nothing is left
            // would never return. The connection has to be ended by a limit on the reading side.
            std::memset(out, 0xFF, static_cast<size_t>(capacity));
            return capacity;
        }
        // Claims a full piece is waiting however much has been read already.
        int Pending() override { return *flooding_ ? kSessionReadPiece : inner_.Pending(); }
        NetEvents PollEvents() override {
            NetEvents e = inner_.PollEvents();
            // The read event is added to the others rather than put in their place, so the connect
            // and write events still get through.
            if (*flooding_)
                e.bits |= NetEvent::kRead;
            return e;
        }
        int LastError() const override { return inner_.LastError(); }
        void Close() override { inner_.Close(); }

    private:
        bool* flooding_;
        fakes::FakeNetSocket inner_;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The old window has to be gone before its world, and the old world before a new one
        // installs its own transport.
        window.reset();
        world.reset();
        world = std::make_unique<logintest::LoginWorld>(false);
        // The clock lives for one pass only, which is why the pass ends by destroying the window
        // that was timed with it.
        platform::base::ManualClock clock{1000};
        platform::base::ScopedClock useClock{clock};
        std::strcpy(LoginInfo::loginHost(), "127.0.0.1");
        std::strcpy(LoginInfo::loginPort(), "4000");
        flooding = false;
        if (c.loss == Loss::kFlood) {
            // The factory keeps the shared wire alive through its own copy, but refers to the
            // local flag. It is installed after the world has been made, and before the login
            // creates its socket.
            auto wire = world->fakeTransport->shared();
            SetNetSocketFactory(
                [&flooding, wire] { return std::make_unique<FloodSocket>(&flooding, wire); });
        }
        InterLOGIN& w = Make();
        w.accountEdit->SetText("player");
        w.passwordEdit->SetText("secret");
        w.OnMessage(UiMessageKind::kClick, LoginId::kLoginOk, 0);
        ASSERT_EQ(Requests().size(), 1u);
        ASSERT_EQ(w.MessagePage(), 0) << "the wait is shown";
        const int closes = world->wire().closes;

        switch (c.loss) {
            case Loss::kClosedAfterFirstReply: {
                // The reply and the close are both in place before the next update, so the window
                // meets them together. The login has been accepted, but the window is still
                // waiting, and the close must count as a loss.
                std::vector<uint8_t> ok;
                for (int v : {0, 5})
                    logintest::PutU16(ok, static_cast<uint32_t>(v));
                for (const char* t : {"PLAYER", "key", "web"})
                    logintest::PutText(ok, t);
                world->wire().Feed(logintest::SessionReply(SessionOpcode::kLoginAck, ok));
                world->wire().Raise(NetEvent::kClose);
                break;
            }
            case Loss::kSilent:
                // The clock has not moved since the request, so the wait must still hold after
                // 4999 ms and end at 5000.
                clock.Advance(4999);
                w.OnMessage(UiMessageKind::kUpdate, 0, 0);
                world->Pump();
                EXPECT_EQ(w.MessagePage(), 0) << "still within the reply wait";
                clock.Advance(1);
                break;
            case Loss::kFlood:
                flooding = true;
                break;
        }
        w.OnMessage(UiMessageKind::kUpdate, 0, 0);
        world->Pump();
        // Turned off before the new login, because the next socket shares the flag and would be
        // flooded as well.
        flooding = false;

        EXPECT_EQ(w.MessagePage(), 1) << "a message with its OK, no longer the wait";
        EXPECT_STREQ(w.MessageText(), "T66\n");
        EXPECT_TRUE(w.loginBox->visible);
        EXPECT_FALSE(w.serverBox->visible);
        EXPECT_GT(world->wire().closes, closes) << "the lost connection is closed";
        EXPECT_FALSE(w.loginConnection->IsConnected());
        // The message is the same for each kind of loss, so the log is the one place where they
        // can be told apart.
        EXPECT_TRUE(world->data.LogContains(std::string("login connection ") + c.logged));
        EXPECT_EQ(world->system.closes, "") << "the client stays";

        // Later updates say nothing more; OK and a new login start the road again.
        w.OnMessage(UiMessageKind::kUpdate, 0, 0);
        world->Pump();
        w.OnMessage(UiMessageKind::kClick, LoginId::kMessageOk, 0);
        EXPECT_FALSE(w.MessageVisible());
        w.passwordEdit->SetText("again");
        w.OnMessage(UiMessageKind::kClick, LoginId::kLoginOk, 0);
        auto r = Requests();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].opcode, SessionOpcode::kLogin);
        EXPECT_EQ(w.MessagePage(), 0);
        window.reset();
    }
    world.reset();  // with it the flood's socket factory, which reads `flooding`
}

// A server that refuses the login and hangs up: the refusal's text stays, over the login box, and
// its OK does what it does for that refusal.
TEST_F(LoginTest, ARefusalFollowedByACloseKeepsTheRefusalsText) {
    InterLOGIN& w = Make();
    w.accountEdit->SetText("player");
    w.passwordEdit->SetText("secret");
    w.OnMessage(UiMessageKind::kClick, LoginId::kLoginOk, 0);
    ASSERT_EQ(Requests().size(), 1u);
    std::vector<uint8_t> refused;
    logintest::PutU16(refused, 22);  // result 22: its OK closes the client
    world->wire().Feed(logintest::SessionReply(SessionOpcode::kLoginAck, refused));
    // Raised before the update, so one update handles both the refusal and the close. The refusal
    // has already ended the wait, so text 66 must not replace 63.
    world->wire().Raise(NetEvent::kClose);
    w.OnMessage(UiMessageKind::kUpdate, 0, 0);
    world->Pump();
    EXPECT_EQ(w.MessagePage(), 1);
    EXPECT_STREQ(w.MessageText(), "T63\n");
    EXPECT_TRUE(w.loginBox->visible);
    EXPECT_FALSE(w.loginConnection->IsConnected());
    w.OnMessage(UiMessageKind::kClick, LoginId::kMessageOk, 0);
    EXPECT_EQ(world->system.closes, "Q");
}

// The server may close the login connection right after it gave the game server's address: the
// window has closed the session for the game login by then, and the road goes on.
TEST_F(LoginTest, ACloseAfterTheGameServerAddressIsNoLoss) {
    InterLOGIN& w = Make();
    Connect();
    FeedServerList({0});
    // The reply holds the host as text and the port as a number. Once it has been read the window
    // waits for the game server, and the close that follows concerns a session it no longer needs.
    std::vector<uint8_t> info;
    logintest::PutText(info, "127.0.0.1");
    logintest::PutU16(info, 5000);
    world->wire().Feed(logintest::SessionReply(SessionOpcode::kConnectInfoAck, info));
    world->wire().Raise(NetEvent::kClose);
    w.OnMessage(UiMessageKind::kUpdate, 0, 0);
    world->Pump();
    ASSERT_NE(GameConnection(), nullptr);
    EXPECT_EQ(w.MessagePage(), 0) << "waiting for the game server, not told the login one is lost";
    EXPECT_STREQ(w.MessageText(), "T0\nT1\nT805\n");
}

TEST_F(LoginTest, EscapeReachesTheLoginWindowAndLeavesNoOtherStateThanTheWait) {
    InterLOGIN& w = Make();
    // The shell keeps pairs of key code and receiver. The pair has to name this very window, as
    // the press messages below are handed to it directly and would not show a missing
    // registration.
    bool registered = false;
    for (const auto& [code, object] : world->shell.keys)
        registered |= code == UiInputCode::kEscape && object == &w;
    EXPECT_TRUE(registered) << "the window hears Escape";
    // Without a wait Escape changes nothing: the login box stays as it is.
    w.accountEdit->SetText("player");
    w.OnMessage(UiMessageKind::kPress, UiInputCode::kEscape, 0);
    EXPECT_TRUE(w.loginBox->visible);
    EXPECT_STREQ(w.accountEdit->GetString(), "player");
    // A message with its OK (page 1) is not a wait: Escape leaves it to its button.
    w.ShowLoginMessage(5, 0);
    ASSERT_EQ(w.MessagePage(), 1);
    w.OnMessage(UiMessageKind::kPress, UiInputCode::kEscape, 0);
    EXPECT_TRUE(w.MessageVisible());
}

// ---- the second password --------------------------------------------------------------------

TEST_F(LoginTest, SecondPasswordStepTable) {
    // Names the one panel a case expects to see. The checks below test all the panels each time,
    // so one that was left open fails as well.
    enum Window { kNone, kEntry, kNew, kIdentity, kMessage };
    // kind is the event number, with param and extra as its two arguments. A request of 0 means
    // that nothing may be sent, and a null text that the text is not compared.
    struct Case {
        const char* name;
        int step;
        int kind;
        intptr_t param, extra;
        int stepAfter;
        Window shown;
        uint16_t request;
        const char* closes;
        const char* text;
        const char* stored = "";
    } cases[] = {
        {"accepted", -1, 1083, 0, 0, 0, kNone, SessionOpcode::kRequest804C, "", nullptr},
        {"none registered", 0, 1084, 0, 0, 3, kMessage, 0, "", "T2824"},
        {"one exists", 0, 1084, 1, 0, 1, kEntry, 0, "", nullptr},
        {"wrong, count 4", 1, 1085, 0, 4, 1, kMessage, 0, "", "T2013^4T4067^T4252", "999999"},
        {"wrong, count 5", 1, 1085, 0, 5, 1, kNone, 0, "C", nullptr},
        {"correct", 1, 1092, 0, 0, -1, kMessage, SessionOpcode::kServerListRequest, "",
         "T0\nT1\nT805\n"},
        {"correct from the box", 8, 1092, 0, 0, 8, kNew, 0, "", nullptr},
        {"change demanded", 1, 1086, 0, 0, 6, kNew, 0, "", nullptr},
        {"new accepted", 6, 1087, 0, 0, 7, kMessage, 0, "", "T2014"},
        {"identity ok", 3, 1089, 0, 0, 5, kNew, 0, "", nullptr},
        {"box buttons", -1, 1090, 0, 0, -1, kEntry, 0, "", nullptr},
        {"failure count 2", 1, 1093, 0, 2, 1, kMessage, 0, "", "T2015^2T4067^T4252"},
        {"failure 1094 in 8", 8, 1094, 0, 1, 8, kNone, 0, "", nullptr},
        {"failure 1094 in 0", 0, 1094, 0, 1, -2, kMessage, 0, "", "T1525^1T4067^T4252"},
        {"failure 1094 in 7", 7, 1094, 0, 4, -2, kMessage, 0, "", "T1525^4T4067^T4252"},
        {"failure 1094 count 5", 5, 1094, 0, 5, 5, kNone, 0, "C", nullptr},
        {"identity failure", 3, 1095, 0, 3, 3, kMessage, 0, "", "T969^3T4067"},
        {"identity failure 5", 3, 1095, 0, 5, 3, kNone, 0, "C", nullptr},
        {"status after new", 7, 1084, 1, 0, -1, kMessage, SessionOpcode::kServerListRequest, "",
         nullptr},
    };
    // The failure events carry their count in extra. Counts below 5 lead to a message or to
    // nothing, while a count of 5 closes the client without a box and leaves the step as it was:
    // 1085 with 4 shows T2013, with 5 it records C.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logintest::LoginWorld* wd = world.get();
        window.reset();
        // The login info outlives the window, so it is reset between the cases, after the old
        // window has gone.
        ResetLoginInfoForTests();
        InterLOGIN& w = Make();
        Connect();
        // Cleared after the window has been made and connected, so that only a close caused by the
        // event counts.
        wd->system.closes.clear();
        w.loginBox->Show(false);
        w.secondPasswordStep = c.step;
        // With a count of 4 the stored password must not go out again: it has just been refused,
        // and the case expects no request. A count of 0 does send it, as the test on the reused
        // password shows.
        Login().storedPassword = c.stored;
        w.OnMessage(c.kind, c.param, c.extra);
        wd->Pump();
        EXPECT_EQ(w.secondPasswordStep, c.stepAfter);
        EXPECT_EQ(wd->system.closes, c.closes);
        EXPECT_EQ(w.passwordEntry->visible != 0, c.shown == kEntry);
        EXPECT_EQ(w.newPassword->visible != 0, c.shown == kNew);
        EXPECT_EQ(w.identityEntry->visible != 0, c.shown == kIdentity);
        EXPECT_EQ(w.MessageVisible(), c.shown == kMessage);
        if (c.shown == kEntry || c.shown == kNew || c.shown == kIdentity) {
            EXPECT_TRUE(w.keypad->shown);
        }
        if (c.text) {
            EXPECT_STREQ(w.MessageText(), c.text);
        }
        // Messages of the steps stand on page 2. Left out are 1092, whose box is the wait for the
        // server list, the status event 1084, and the events met before any step has begun.
        if (c.shown == kMessage && c.step != -1 && c.kind != 1092 && c.kind != 1084) {
            EXPECT_EQ(w.MessagePage(), 2);
        }
        const auto r = Requests();
        if (c.request) {
            ASSERT_EQ(r.size(), 1u);
            EXPECT_EQ(r[0].opcode, c.request);
        } else {
            EXPECT_TRUE(r.empty()) << r.size();
        }
    }
}

TEST_F(LoginTest, NewPasswordIsValidatedBeforeAnythingIsSent) {
    struct Case {
        const char* first;
        const char* second;
        const char* text;  // null: sent
    } cases[] = {
        {"", "", "T2013"},          {"123456", "", "T2013"},       {"123456", "123457", "T2013"},
        {"12345", "12345", "T2015"}, {"123456", "123456", nullptr}, {"40725963", "40725963", "T2280"},
        {"123456789012", "123456789012", nullptr},
    };
    InterLOGIN& w = Make();
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + "/" + c.second);
        // Hides the message of the case before, so its text cannot be taken for this one's.
        w.ShowLoginMessage(255, 0);
        w.secondPasswordStep = 6;
        w.ShowNewPassword(true);
        w.newEdit->SetText(c.first);
        w.confirmEdit->SetText(c.second);
        // The return value is true for a refusal as well, so it does not tell whether a request
        // was sent. Both boxes are emptied and the panel is closed either way.
        EXPECT_TRUE(w.ConfirmSecondPassword());
        EXPECT_FALSE(w.newPassword->visible);
        EXPECT_STREQ(w.newEdit->GetString(), "");
        EXPECT_STREQ(w.confirmEdit->GetString(), "");
        const auto r = Requests();
        if (c.text) {
            EXPECT_STREQ(w.MessageText(), c.text);
            EXPECT_EQ(w.MessagePage(), 2);
            EXPECT_TRUE(r.empty());
        } else {
            ASSERT_EQ(r.size(), 1u);
            EXPECT_EQ(r[0].opcode, SessionOpcode::kRequest8046);
            EXPECT_EQ(r[0].Text(0), c.first);
        }
    }
    // The refused value is a setting.
    LoginSettingsValues().refusedSecondPassword = "111111";
    w.ShowNewPassword(true);
    w.newEdit->SetText("111111");
    w.confirmEdit->SetText("111111");
    w.ConfirmSecondPassword();
    EXPECT_STREQ(w.MessageText(), "T2280");
    // The settings outlive the test, so the defaults are put back for the ones that follow.
    LoginSettingsValues() = {};
}

TEST_F(LoginTest, EnteredPasswordIsSentAndReusedOnTheNextLogin) {
    {
        InterLOGIN& w = Make();
        Connect();
        w.secondPasswordStep = 1;
        // With a count of 0 and no password stored, this event opens the entry box.
        w.OnMessage(1085, 0, 0);
        ASSERT_TRUE(w.passwordEntry->visible);
        w.entryEdit->SetText("246810");
        w.OnMessage(UiMessageKind::kEditKey, 13, 13);
        auto r = Requests();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].opcode, SessionOpcode::kRequest8048);
        EXPECT_EQ(r[0].Text(0), "246810");
        EXPECT_STREQ(w.entryEdit->GetString(), "");
        // The server's acceptance marks the password as verified. It is kept outside the window,
        // which is what lets the second window use it.
        w.OnMessage(1092, 0, 0);
        EXPECT_TRUE(Login().passwordVerified);
        EXPECT_FALSE(world->data.LogContains("246810"));
    }
    window.reset();
    InterLOGIN& again = Make();  // a server move: a new window in the same process
    Connect();
    again.secondPasswordStep = 1;
    // The same event that opened the box above now sends the stored password straight away, and
    // the box stays closed.
    again.OnMessage(1085, 0, 0);
    EXPECT_FALSE(again.passwordEntry->visible);
    auto r = Requests();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].opcode, SessionOpcode::kRequest8048);
    EXPECT_EQ(r[0].Text(0), "246810");
}

TEST_F(LoginTest, KeypadDigitsReachTheFocusedBoxAndItsEnterSendsThem) {
    // The IME state is shared by the whole process, so it is reset before the test builds its own
    // and again at the end.
    ResetImeForTests();
    platform::window::MessageQueue queue;
    platform::window::HeadlessWindow mainWindow(queue);
    platform::window::WindowParams params;
    mainWindow.Create(params);
    // The view and the IME must exist before the window is made, since the keypad's digits end up
    // in the view's text. They are taken down in reverse, window, IME, view, because the IME was
    // given a plain pointer to the view.
    auto view = std::make_unique<CImeView>();
    auto ime = std::make_unique<IME>(view.get(), &mainWindow);
    {
        InterLOGIN& w = Make();
        Connect();
        w.secondPasswordStep = 1;
        w.OnMessage(1085, 0, 0);
        ASSERT_TRUE(w.keypad->shown);
        ASSERT_TRUE(w.entryEdit->IsFocused());
        // The click's id is the digit itself.
        for (int digit : {4, 8, 1, 5, 1, 6})
            w.keypad->OnMessage(UiMessageKind::kClick, digit, 0);
        EXPECT_STREQ(view->text, "481516");
        w.keypad->OnMessage(UiMessageKind::kClick, InterKeyboardNumOnly::kEnterKey, 0);
        // The keypad's Enter reaches the login window through the queue, so nothing has been sent
        // before this.
        world->Pump();
        auto r = Requests();
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].opcode, SessionOpcode::kRequest8048);
        EXPECT_EQ(r[0].Text(0), "481516");
        EXPECT_STREQ(view->text, "") << "the IME's copy is cleared once sent";
        EXPECT_FALSE(w.passwordEntry->visible);
        EXPECT_FALSE(w.keypad->shown);
        window.reset();
    }
    ime.reset();
    view.reset();
    ResetImeForTests();
}

// ---- the server list ------------------------------------------------------------------------

TEST_F(LoginTest, ChannelGaugeTable) {
    const std::string gauges[3] = {"..\\datas\\interface\\DATA\\server_status_gage1.bmp",
                                   "..\\datas\\interface\\DATA\\server_status_gage2.bmp",
                                   "..\\datas\\interface\\DATA\\server_status_gage3.bmp"};
    for (const auto& g : gauges)
        world->shell.AddImage(g, 3, 10);
    // The rows stand on both sides of each limit. Up to 100 a segment stands for ten and a started
    // ten counts whole, so 50 gives 5 and 51 gives 6. The picture changes after 50 and after 90.
    // Above 100 the channel is full, and above 200 its text changes again.
    struct Row {
        int load, texture, segments;
        bool selectable;
        const char* status;
    } rows[] = {{0, 1, 0, true, ""},      {50, 1, 5, true, ""},       {51, 2, 6, true, ""},
                {90, 2, 9, true, ""},     {91, 3, 10, true, ""},      {100, 3, 10, true, ""},
                {101, 0, 0, false, "T808"}, {200, 0, 0, false, "T808"}, {201, 0, 0, false, "T892"},
                {250, 0, 0, false, "T892"}};
    std::vector<int> loads;
    for (const Row& r : rows)
        loads.push_back(r.load);
    InterLOGIN& w = Make();
    Connect();
    FeedServerList(loads);
    ASSERT_TRUE(w.serverBox->visible);
    ASSERT_EQ(w.loginConnection->GroupCount(), 2);
    EXPECT_TRUE(w.serverButtons[0]->IsShown());
    EXPECT_TRUE(w.serverButtons[1]->IsShown());
    EXPECT_STREQ(w.serverTexts[1]->GetText(), "Beta");
    // Drops what was drawn before, so that only the calls made by DrawServerList are counted.
    world->draws.calls.clear();
    w.DrawServerList();
    for (int j = 0; j < 10; ++j) {
        const Row& r = rows[j];
        SCOPED_TRACE(r.load);
        const ChannelGauge g = GaugeForLoad(r.load);
        EXPECT_EQ(g.texture, r.texture);
        EXPECT_EQ(g.segments, r.segments);
        EXPECT_TRUE(w.channelButtons[j]->IsShown());
        EXPECT_EQ(!w.channelButtons[j]->IsDisabled(), r.selectable);
        EXPECT_STREQ(w.channelStatusTexts[j]->GetText(), r.status);
        EXPECT_EQ(w.channelNameTexts[j]->Color(),
                  r.selectable ? kChannelNameColor : kChannelFullColor);
        // The segments drawn in this row, 4 pixels apart from x + 195.
        const int bx = w.channelButtons[j]->ScreenX(), by = w.channelButtons[j]->ScreenY();
        int drawn = 0;
        // Picks this row's segments out of all the drawing: stretches at the row's height whose
        // left edge is at x + 195 plus a multiple of 4. Ten segments end with the one at x + 231,
        // hence the limit of 40.
        for (const auto& call : world->draws.calls)
            if (call.kind == 'S' && call.y1 == by + 6 + 1 && call.x1 >= bx + 195 &&
                (call.x1 - bx - 195) % 4 == 0 && call.x1 < bx + 195 + 40)
                ++drawn;
        EXPECT_EQ(drawn, r.segments);
    }
}

TEST_F(LoginTest, RememberedServerRowOutsideTheListFallsBackToTheFirst) {
    // The list has two servers, rows 0 and 1, so 2 is the first row outside it. A negative row has
    // to fall back just like one that is too large.
    for (int32_t remembered : {5, 2, -3, 10}) {
        window.reset();
        // Set while no window exists, so that the next one starts out with it, as it would with a
        // row remembered from an earlier run.
        LoginInfo::serverIndex() = remembered;
        InterLOGIN& w = Make();
        Connect();
        FeedServerList({0});
        EXPECT_EQ(LoginInfo::serverIndex(), 0) << remembered;
        EXPECT_STREQ(w.channelNameTexts[0]->GetText(), "Ch1");
    }
    LoginInfo::serverIndex() = 1;
    window.reset();
    InterLOGIN& w = Make();
    Connect();
    FeedServerList({0});
    EXPECT_EQ(LoginInfo::serverIndex(), 1);
    EXPECT_STREQ(w.channelNameTexts[0]->GetText(), "B1");
}

TEST_F(LoginTest, ChannelClickedTwiceChoosesItWithTheMacText) {
    InterLOGIN& w = Make();
    Connect();
    // The third channel, load 150, is over 100 and so cannot be chosen.
    FeedServerList({10, 20, 150});
    w.OnMessage(UiMessageKind::kClick, LoginId::kChannelRow + 2, 0);  // full: not selectable
    EXPECT_EQ(Login().channelIndex, kNoRow);
    w.OnMessage(UiMessageKind::kClick, LoginId::kChannelRow + 1, 0);
    EXPECT_EQ(Login().channelIndex, 1);
    // The first click merely marks the row; the request waits for the second click on the same
    // row.
    EXPECT_TRUE(Requests().empty());
    w.OnMessage(UiMessageKind::kClick, LoginId::kChannelRow + 1, 0);
    auto r = Requests();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].opcode, SessionOpcode::kSelectServer);
    // The body has 9 bytes of its own before the 12 characters of the MAC text, which stands at
    // the end. Checking the length first keeps the reads below inside the body.
    ASSERT_GE(r[0].body.size(), 9u + 12u);
    EXPECT_EQ(r[0].body[0], 1);  // server id
    EXPECT_EQ(r[0].body[4], 2);  // channel id
    EXPECT_EQ(std::string(r[0].body.end() - 12, r[0].body.end()), "0A1B2C3D4E5F");
    // The choice is saved once, on the second click. The names and ids kept with it are those of
    // Alpha and its second channel, whose index 1 is odd and so has type 3.
    EXPECT_EQ(world->saves, 1);
    EXPECT_STREQ(Login().serverName, "Alpha");
    EXPECT_STREQ(Login().channelName, "Ch2");
    EXPECT_EQ(Login().channelType, 3);
    EXPECT_EQ(Login().chosenChannelId, 2);
}

// ---- the game server ------------------------------------------------------------------------

TEST_F(LoginTest, FailedGameConnectStopsAfterItsMessage) {
    InterLOGIN& w = Make();
    Connect();
    FeedServerList({0});
    // Switched off only now, when the login session is already connected, so that the game
    // server's connection alone fails.
    world->wire().connectResult = false;
    world->wire().sent.clear();
    std::strcpy(w.gameHost, "127.0.0.1");
    w.gamePort = 5000;
    w.ConnectGameServer();
    EXPECT_STREQ(w.MessageText(), "T44\n");
    // No pause and no packet: after a failed connect the method must return before the delay and
    // the game login that follow a good one.
    EXPECT_TRUE(world->system.sleeps.empty());
    EXPECT_TRUE(world->wire().sent.empty());
    EXPECT_TRUE(w.serverBox->visible);
}

TEST_F(LoginTest, GameLoginIsTheGolden106BytesFromTheFieldValues) {
    // The second pass has no MAC text, and its field in the packet must then be all zeros rather
    // than keep anything of the first.
    for (const char* mac : {"0A1B2C3D4E5F", ""}) {
        SCOPED_TRACE(mac);
        world->system.mac = mac;
        InterLOGIN& w = Make();
        std::strcpy(LoginInfo::account(), "PLAYER1");
        // The two bytes differ, so the golden packet below, with 0x02 before 0x01, settles their
        // order.
        Login().chosenChannelId = 0x0102;
        // One 32-bit number for each part of the address, which the packet carries as the text
        // 10.0.0.5.
        const int32_t ip[4] = {10, 0, 0, 5};
        std::memcpy(LocalAddress(), ip, sizeof ip);
        std::strcpy(w.gameHost, "127.0.0.1");
        w.gamePort = 5000;
        world->wire().sent.clear();
        world->system.sleeps.clear();
        w.ConnectGameServer();
        // Six header bytes and 100 of payload. Offsets are written as 6 plus the place in the
        // payload, so the account starts the payload and the MAC text stands at 84. The number 227
        // is sent twice, as text at 31 and as a number at 64.
        std::vector<uint8_t> golden(106, 0);
        golden[2] = 1;    // opcode 1
        golden[4] = 100;  // payload size
        std::memcpy(&golden[6], "PLAYER1", 7);
        std::memcpy(&golden[6 + 31], "227", 3);
        golden[6 + 64] = 227;
        golden[6 + 66] = 0x02;
        golden[6 + 67] = 0x01;
        std::memcpy(&golden[6 + 68], "10.0.0.5", 8);
        std::memcpy(&golden[6 + 84], mac, std::strlen(mac));
        const auto& sent = world->wire().sent;
        // The framing adds six bytes, so 112 are on the wire, and the packet is what lies between
        // the first four and the last two.
        ASSERT_EQ(sent.size(), 106u + 6u);  // AA 55, u16 length, packet, 55 AA
        EXPECT_EQ(sent[0], 0xAA);
        EXPECT_EQ(sent[1], 0x55);
        EXPECT_EQ(std::vector<uint8_t>(sent.begin() + 4, sent.end() - 2), golden);
        // There is one pause before the game login, as long as the window's own delay, which stays
        // below 1000. The test compares against that field because the value need not be the same
        // for each window.
        EXPECT_EQ(world->system.sleeps, std::vector<uint32_t>{uint32_t(w.gameLoginDelay)});
        EXPECT_LT(w.gameLoginDelay, 1000);
        EXPECT_STREQ(w.MessageText(), "T0\nT1\nT805\n");
        window.reset();
    }
}

// The size field is taken before the zeros are added, so it states the payload alone. The id is 0
// unless given.
std::vector<uint8_t> Packet(uint16_t opcode, std::vector<uint8_t> payload, uint16_t id = 0) {
    std::vector<uint8_t> p = {uint8_t(id), uint8_t(id >> 8), uint8_t(opcode), uint8_t(opcode >> 8),
                              uint8_t(payload.size()), uint8_t(payload.size() >> 8)};
    for (uint8_t b : payload)
        p.push_back(b);
    p.resize(p.size() + 64);  // the dispatcher's buffer is zero past the packet
    return p;
}

TEST_F(LoginTest, NextSceneAndGameErrors) {
    // The last two payload bytes decide. Both at 0 lead to the server merge, while either one set,
    // as 1 in the first case and 9 in the third, leads to the selection.
    struct Case {
        std::vector<uint8_t> payload;
        int state;
    } cases[] = {{{0, 0, 0, 0, 1, 0}, SceneState::kSelect},
                 {{0, 0, 0, 0, 0, 0}, SceneState::kServerMerge},
                 {{0, 0, 0, 0, 0, 9}, SceneState::kSelect}};
    for (const Case& c : cases) {
        InterLOGIN& w = Make();
        SceneControl().sceneState = SceneState::kLogin;
        const auto p = Packet(LoginOpcode::kNextScene, c.payload);
        w.OnMessage(ObjectMessageKind::kServerPacket, reinterpret_cast<intptr_t>(p.data()), 0);
        EXPECT_EQ(SceneControl().sceneState, c.state);
        EXPECT_EQ(SceneControl().sceneObject, &w);
        EXPECT_FALSE(w.MessageVisible());
        // The scene object points at this window, which the next Make destroys.
        SceneControl().sceneObject = nullptr;
    }
    InterLOGIN& w = Make();
    // The code stands in the last two bytes, low byte first: 0x2711 is 10001. It is then shown as
    // kind 100 with that code would be, hence text 3871.
    const auto e = Packet(LoginOpcode::kGameError, {0, 0, 0x11, 0x27});
    w.OnMessage(ObjectMessageKind::kServerPacket, reinterpret_cast<intptr_t>(e.data()), 0);
    EXPECT_TRUE(world->data.LogContains("ERROR2:10001"));
    world->Pump();
    EXPECT_STREQ(w.MessageText(), "T3871\n");
}

TEST_F(LoginTest, TruncatedOrOversizedGamePacketsAreHarmless) {
    InterLOGIN& w = Make();
    SceneControl().sceneState = SceneState::kLogin;
    struct Case {
        uint16_t opcode;
        size_t needed;  // payload bytes its fields take
    } cases[] = {{LoginOpcode::kGameLoginReply, 20}, {LoginOpcode::kNextScene, 6},
                 {LoginOpcode::kGameError, 4}};
    for (const Case& c : cases) {
        for (size_t n = 0; n < 30; ++n) {
            // Each length is tried with a truthful size field and with 65535. The bytes really
            // present must decide, whatever the header claims.
            for (uint16_t size : {uint16_t(n), uint16_t(0xFFFF)}) {
                SceneControl().sceneState = SceneState::kLogin;
                // Emptied before each packet, so that a message found afterwards can only come
                // from this one.
                ClearObjectMessageQueue();
                std::vector<uint8_t> p = {0,    0,    uint8_t(c.opcode), uint8_t(c.opcode >> 8),
                                          uint8_t(size), uint8_t(size >> 8)};
                p.resize(6 + n, 0);
                w.OnGamePacket(p.data(), p.size());
                // Packets that are long enough may change the scene or post messages. For those
                // the test asks no more than that the call returns.
                if (n < c.needed) {
                    // Too short for its fields: nothing happens.
                    EXPECT_EQ(SceneControl().sceneState, SceneState::kLogin) << n;
                    EXPECT_EQ(PopObjectMessage(), nullptr);
                }
            }
        }
    }
    // A complete next-scene packet in the loop has set this to the window, which is destroyed in
    // TearDown.
    SceneControl().sceneObject = nullptr;
    // With no packet at all the length of 0 has to be tested before the header is read.
    w.OnGamePacket(nullptr, 0);
}

}  // namespace
