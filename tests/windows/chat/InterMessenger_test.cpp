// The messenger window over the fake shell and the scripted socket: the automatic log-in and
// reconnection, showing and hiding its pages, the input pages and the own entry's and groups'
// pop-up choices.
#include <memory>

#include "IrcFixture.h"
#include "app/ImeView.h"
#include "fakes/RecordingObject.h"
#include "fakes/UiFakes.h"
#include "framework/MsgTable.h"
#include "ui/EditBox.h"
#include "ui/InterList.h"
#include "ui/InterWindow.h"
#include "windows/chat/InterMessenger.h"

namespace irctest {
namespace {

using namespace irc;

// Works by joining adjacent string literals, so the argument must be a literal and not a variable.
#define MSN(name) "..\\datas\\interface\\data\\" name

// The window runs against links that read this fixture's fields, so a test changes level, map or
// name and the window sees it on its next call. What goes out collects in net.sent, and what the
// player would read in chatLines and sysLines.
class MessengerWindow : public IrcFixture {
protected:
    // Declared first because members are built in order: the framework, the text tables, the input
    // method and the messenger state are reset before the shell and the IME objects below exist.
    struct Fresh {
        Fresh() {
            fakes::ResetFrameworkState();
            ResetTextTables();
            ResetImeForTests();
            ResetMessengerState();
        }
    } fresh;
    fakes::FakeUiShell shell;
    CImeView imeView;
    IME ime{&imeView};
    // The window's clock in milliseconds. It moves only through Frame, so waits are exact and take
    // no real time.
    uint32_t now = 100000;
    int level = 30;
    int map = 101;
    std::string name = "Hero";
    std::vector<std::pair<std::string, int>> chatLines;
    std::vector<std::pair<int, int>> sysLines;
    std::unique_ptr<InterMessenger> window;

    // The links are in place before the window is built. They capture this fixture, so TearDown
    // has to replace them.
    void SetUp() override {
        IrcFixture::SetUp();
        Messenger().host = "127.0.0.1";
        shell.screenW = 1024;
        shell.screenH = 768;
        shell.AddImage(MSN("Msn_Win_Main.bmp"), 256, 420);
        MessengerWorldLinks& w = MessengerWorld();
        w.now = [this] { return now; };
        w.ownLevel = [this] { return level; };
        w.ownName = [this] { return name.c_str(); };
        w.serverName = [] { return "Development"; };
        w.currentMap = [this] { return map; };
        w.sysMessage = [this](int text, int colour) { sysLines.emplace_back(text, colour); };
        w.chatLine = [this](const char* text, int channel) { chatLines.emplace_back(text, channel); };
        SetText(4, "Friends");
        SetText(1474, "New group");
        SetText(991, "asked");
        window = std::make_unique<InterMessenger>(100, 120, false, nullptr);
    }
    // The window goes first, while the links, the messenger state and the texts still exist. The
    // links are then emptied so that none keeps pointing at a destroyed fixture.
    void TearDown() override {
        window.reset();
        MessengerWorld() = MessengerWorldLinks();
        ResetMessengerState();
        ResetTextTables();
        IrcFixture::TearDown();
    }
    static void SetText(int n, const char* text) {
        std::strcpy(MainTextTable().GetText(static_cast<uint32_t>(n)), text);
    }
    // The clock advances before the message is sent, so the window already sees the new time in
    // this frame.
    void Frame(uint32_t advance = 16) {
        now += advance;
        window->OnMessage(8, 0, 0);
    }
    // The window's first connection, its connect notice and the welcome.
    void LoggedIn() {
        // Level 30 is enough for the first frame to connect. A failed assertion here leaves only
        // this helper, and the calling test goes on.
        Frame();
        ASSERT_EQ(CIrcSocket::connectState, 1);
        ProcessIrcClient().OnSocketMessage(static_cast<uintptr_t>(CIrcSocket::ServerSocket()),
                                           kNoticeConnect);
        net.inbox = "Welcome_test_server Hero\r\n";
        ProcessIrcClient().OnSocketMessage(static_cast<uintptr_t>(CIrcSocket::ServerSocket()),
                                           kNoticeRead);
        // Drops the log-in and the list requests that follow the welcome, so a test compares only
        // what it causes itself.
        net.sent.clear();
    }
    // The page has to be shown before the message goes out, because it decides what the text
    // means: a friend's name on page 1, the own nickname on 2, a group's new name on 3.
    void Submit(int page, const std::string& text) {
        window->ShowPage(page, true, -1, -1);
        window->edit->SetText(text.c_str());
        window->OnMessage(1005, 13, 13);
    }
    // Puts the group straight into the friend list, with no server event. The fixture keeps no
    // pointer to it and does not delete it.
    void AddGroup(int id, const char* groupName) {
        auto* g = new ListGroup(id, window.get());
        g->SetName(groupName, nullptr);
        window->friendList->AddGroup(g);
    }
};

TEST_F(MessengerWindow, LevelTwentyConnectsAndLogsIn) {
    // The two sides of the limit: at 19 not even the socket library is started, at 20 the same
    // call connects.
    level = 19;
    Frame();
    EXPECT_EQ(CIrcSocket::connectState, 0);
    EXPECT_EQ(net.startups, 0);
    level = 20;
    Frame();
    EXPECT_EQ(CIrcSocket::connectState, 1);
    EXPECT_STREQ(Messengers().ownId, "Hero");
    ProcessIrcClient().OnSocketMessage(static_cast<uintptr_t>(CIrcSocket::ServerSocket()),
                                       kNoticeConnect);
    EXPECT_EQ(net.sent, "NICK Hero\r\nUSER Hero * * Hero\r\n");
    net.sent.clear();
    net.inbox = "Welcome_test_server Hero\r\n";
    ProcessIrcClient().OnSocketMessage(static_cast<uintptr_t>(CIrcSocket::ServerSocket()),
                                       kNoticeRead);
    // Nickname and colour are still empty after the reset, hence the bare space before the line
    // ends. The area is the server's name and the own status, 0.
    EXPECT_EQ(net.sent,
              "GETGROUPLIST\r\nGETFRIENDLIST\r\nISADDFRIENDLIST\r\nCHGNICKNAME \r\n"
              "CHGCHATCOLOR \r\nUSERAREA Development@0\r\n");
    EXPECT_EQ(chatLines.back(), (std::pair<std::string, int>{"Messenger: logged in", 12}));
}

TEST_F(MessengerWindow, ARefusedLogInIsTriedTwiceMoreThenShownOnce) {
    Frame();
    ProcessIrcClient().OnSocketMessage(static_cast<uintptr_t>(CIrcSocket::ServerSocket()),
                                       kNoticeConnect);
    net.sent.clear();
    const int refused = IRC_ERR_NICK_IN_USE;
    // The first two refusals each send the NICK and USER pair again. The third sends nothing,
    // clears the current messenger and writes the single chat line.
    for (int i = 0; i < 3; ++i)
        ProcessIrcClient().OnIrcEvent(IRC_EVT_LOGIN, &refused);
    EXPECT_EQ(net.sent, "NICK Hero\r\nUSER Hero * * Hero\r\nNICK Hero\r\nUSER Hero * * Hero\r\n");
    EXPECT_EQ(Messengers().current, nullptr);
    ASSERT_EQ(chatLines.size(), 1u);
    EXPECT_EQ(chatLines[0].first, "Messenger: the server refused the log-in");
}

TEST_F(MessengerWindow, ReconnectsAfterFiveToTenSecondsOnAPortOfTheTable) {
    Messenger().ports = {"15000", "15001", "15002"};
    for (int round = 0; round < 8; ++round) {
        // Each round needs the shared socket state and the messenger state cleared, so that the
        // new window's first frame connects afresh. The new window is built before the assignment
        // destroys the old one.
        CIrcSocket::ResetShared();
        ResetMessengerState();
        window = std::make_unique<InterMessenger>(100, 120, false, nullptr);
        Frame();  // the first connection
        const uint32_t start = now;
        // The low 16 bits carry the connect notice and the high 16 bits an error, 10061, so the
        // connection is reported as failed.
        ProcessIrcClient().OnSocketMessage(static_cast<uintptr_t>(CIrcSocket::ServerSocket()),
                                           kNoticeConnect | (10061 << 16));
        ASSERT_EQ(CIrcSocket::connectionLost, 1);
        // The 20000 limit ends the loop if no reconnection comes. Steps are 100 ms, so the
        // shortest wait that passes the check below is 5100.
        while (CIrcSocket::connectState == 0 && now - start < 20000)
            Frame(100);
        const uint32_t waited = now - start;
        EXPECT_GT(waited, 5000u);
        EXPECT_LE(waited, 10000u);
    }
}

TEST_F(MessengerWindow, ShowingKeepsOrClampsThePosition) {
    // The last case is clamped by the 256 x 420 picture: 1024 - 256 = 768 and 768 - 420 = 348.
    const struct {
        int x, y, wantX, wantY;
    } cases[] = {
        {-1, -1, 100, 120},   // keeps the position
        {0, 300, 100, 300},   // 0 keeps that coordinate
        {900, 500, 768, 348},  // pulled back inside the 1024 x 768 screen
    };
    for (const auto& c : cases) {
        // In these cases the result tells whether the window was shown before the call: false when
        // opening it, true when hiding it, false when it was already hidden.
        ASSERT_FALSE(window->ShowPage(0, true, c.x, c.y));
        EXPECT_EQ(window->frame->x, c.wantX) << c.x;
        EXPECT_EQ(window->frame->y, c.wantY) << c.y;
        EXPECT_TRUE(window->ShowPage(0, false, -1, -1));
        EXPECT_FALSE(window->ShowPage(0, false, -1, -1));  // hiding a hidden window
        // Puts the start position back, since the -1 and 0 cases are measured from it.
        window->frame->x = 100;
        window->frame->y = 120;
    }
}

TEST_F(MessengerWindow, RefusedMapsAndLevels) {
    map = 8001;
    EXPECT_FALSE(window->ShowPage(0, true, -1, -1));
    EXPECT_EQ(sysLines, (std::vector<std::pair<int, int>>{{40, 9}}));
    EXPECT_FALSE(window->Shown());
    map = 9101;
    EXPECT_FALSE(window->ShowPage(0, true, -1, -1));
    // Still one line: map 9101 refuses silently, while 8001 also gives system message 40 in colour
    // 9.
    EXPECT_EQ(sysLines.size(), 1u);
    map = 101;
    window->ShowPage(0, true, -1, -1);
    map = 8001;
    EXPECT_TRUE(window->ShowPage(0, false, -1, -1));  // hiding works there
    level = 19;
    map = 101;
    EXPECT_FALSE(window->ShowPage(0, true, -1, -1));
    EXPECT_FALSE(window->Shown());
}

TEST_F(MessengerWindow, AddingAFriendCutsTheNameAndRespectsTheOwnStatus) {
    LoggedIn();
    Submit(1, "Abcdefghijklmnopqrst");
    // The 20 letters typed are cut to the first 14.
    EXPECT_EQ(net.sent, "ADDFRIENDLIST Abcdefghijklmn,0\r\n");
    EXPECT_EQ(window->frame->GetPage(), 0);
    EXPECT_EQ(chatLines.back(), (std::pair<std::string, int>{"asked", 12}));
    net.sent.clear();
    Submit(1, "Hero");  // the own id
    Messengers().ownStatus = 1;
    Submit(1, "Kim");
    // One check covers both submissions: neither the own id nor a request made with own status 1
    // sends anything. The edit box is emptied all the same.
    EXPECT_EQ(net.sent, "");
    EXPECT_STREQ(window->edit->GetString(), "");
}

TEST_F(MessengerWindow, CommasInNicknamesAndGroupNames) {
    LoggedIn();
    Submit(2, "a,b");
    EXPECT_EQ(window->frame->GetPage(), 0);
    Submit(2, "Hero2");
    // Also proves that "a,b" sent nothing, as net.sent was not cleared in between. The server's
    // lists separate their fields with commas, so a name cannot hold one.
    EXPECT_EQ(net.sent, "CHGNICKNAME Hero2\r\n");
    net.sent.clear();

    AddGroup(5, "Mates");
    window->ShowPage(0, true, -1, -1);
    // The first argument has the list in its low word (0 the own entry, 1 the groups) and the
    // choice in its high word. The second has the group's id in its high word, here 5.
    window->OnMessage(kMsgListChoice, 1 + 0 * 65536, 5 * 65536 + 40);  // rename "Mates"
    EXPECT_EQ(window->frame->GetPage(), 3);
    EXPECT_STREQ(window->selectedGroup, "Mates");
    window->edit->SetText("x,y");
    window->OnMessage(1005, 13, 13);
    // A comma in a group's name leads to page 6, not back to page 0. The chosen group is
    // remembered, so the next try still sends "Mates" as the old name.
    EXPECT_EQ(window->frame->GetPage(), 6);
    window->ShowPage(3, true, -1, -1);
    window->edit->SetText("Pals");
    window->OnMessage(1005, 13, 13);
    EXPECT_EQ(net.sent, "CHGGROUPNAME Mates->Pals\r\n");
}

TEST_F(MessengerWindow, OwnStatusAndTheNewGroupsNumber) {
    LoggedIn();
    window->ShowPage(0, true, -1, -1);
    window->OnMessage(kMsgListChoice, 0, 0);  // the status already set
    EXPECT_EQ(net.sent, "");
    window->OnMessage(kMsgListChoice, 0 + 4 * 65536, 0);
    EXPECT_EQ(net.sent, "USERAREA Development@4\r\n");
    net.sent.clear();

    AddGroup(1, "New group(1)");
    AddGroup(2, "New group(2)");
    AddGroup(4, "New group(4)");
    // Takes the lowest free number: with 1, 2 and 4 in use the new group is 3, not 5.
    window->OnMessage(kMsgListChoice, 1 + 2 * 65536, 0 * 65536 + 40);
    EXPECT_EQ(net.sent, "ADDGROUPLIST New group(3)\r\n");
    net.sent.clear();
    window->OnMessage(kMsgListChoice, 1 + 1 * 65536, 4 * 65536 + 40);  // delete an empty group
    EXPECT_EQ(net.sent, "DELGROUPLIST New group(4)\r\n");
}

TEST_F(MessengerWindow, TheFirstRefreshWaitsUntilTheWindowIsShown) {
    LoggedIn();
    // Two full intervals pass while hidden and send nothing. The overdue refresh then goes out on
    // the first frame after showing, and the next interval counts from that one: 100 ms short is
    // silent, 200 more sends.
    Frame(kMessengerRefreshMs);
    Frame(kMessengerRefreshMs);
    EXPECT_EQ(net.sent, "");
    window->ShowPage(0, true, -1, -1);
    Frame();
    EXPECT_EQ(net.sent, "GETFRIENDLIST\r\n");
    net.sent.clear();
    Frame(kMessengerRefreshMs - 100);
    EXPECT_EQ(net.sent, "");
    Frame(200);
    EXPECT_EQ(net.sent, "GETFRIENDLIST\r\n");
}

TEST_F(MessengerWindow, EventsThatOnlyRequestOrTell) {
    LoggedIn();
    const struct {
        int kind;
        const char* sent;
    } cases[] = {
        {IRC_EVT_FRIEND_DELETED, "GETFRIENDLIST\r\n"},
        {IRC_EVT_IGNORE_ADDED, "GETFRIENDLIST\r\n"},
        {IRC_EVT_GROUP_MOVED, "GETFRIENDLIST\r\n"},
        {IRC_EVT_GROUP_ADDED, "GETGROUPLIST\r\n"},
        {IRC_EVT_GROUP_NAME_CHANGED, "GETGROUPLIST\r\n"},
        {IRC_EVT_GROUP_DELETED, "GETGROUPLIST\r\nGETFRIENDLIST\r\n"},
        {IRC_EVT_FRIEND_LIST, ""},
    };
    for (const auto& c : cases) {
        net.sent.clear();
        // Only the friend list event gets data. The others are passed null, so their handling must
        // not read it.
        MessengerOnIrcEvent(c.kind, c.kind == IRC_EVT_FRIEND_LIST ? "x" : nullptr);
        EXPECT_EQ(net.sent, c.sent) << c.kind;
    }
    IrcMessageRecord r;
    std::strcpy(r.sender, "Kim");
    std::strcpy(r.text, "hi");
    MessengerOnIrcEvent(IRC_EVT_PRIVMSG, &r);
    EXPECT_EQ(chatLines.back(), (std::pair<std::string, int>{"Kim: hi", 12}));
}

TEST_F(MessengerWindow, ButtonsHideOrOpenPages) {
    window->ShowPage(0, true, -1, -1);
    window->OnMessage(1012, 23, 0);
    EXPECT_EQ(window->frame->GetPage(), 1);
    window->OnMessage(1012, 25, 0);
    EXPECT_EQ(window->frame->GetPage(), 0);
    window->OnMessage(1012, 19, 0);  // the mail list: hides the window, nothing else yet
    EXPECT_FALSE(window->Shown());
    // Shown again because button 19 has just hidden the window, and button 26 could not be seen to
    // hide it otherwise.
    window->ShowPage(0, true, -1, -1);
    window->OnMessage(1012, 26, 0);
    EXPECT_FALSE(window->Shown());
}

TEST(MessengerCutText, NeverSplitsATwoByteCharacter) {
    // The limit counts bytes. In the third case byte 3 is the first half of a pair, so the cut
    // falls back to 2 bytes; with a limit of 4 the whole pair fits.
    const struct {
        const char* source;
        int limit;
        const char* want;
    } cases[] = {
        {"abc", 5, "abc"},
        {"abcdef", 4, "abcd"},
        {"ab\xC3\xA1x", 3, "ab"},
        {"ab\xC3\xA1x", 4, "ab\xC3\xA1"},
    };
    for (const auto& c : cases) {
        // Zeroed anew for each case, so nothing is left over from a longer result before it.
        char out[16] = {};
        MessengerCutText(c.source, out, c.limit);
        EXPECT_STREQ(out, c.want);
    }
}

}  // namespace
}  // namespace irctest
