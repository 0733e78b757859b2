// The messenger's friend and group lists over the scripted socket: the list events as the
// client raises them, the labels and icons they leave and the requests they send.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "IrcFixture.h"
#include "app/ImeView.h"
#include "fakes/RecordingObject.h"
#include "fakes/UiFakes.h"
#include "framework/MsgTable.h"
#include "platform/base/Clock.h"
#include "ui/controls/BoxMessage.h"
#include "ui/InterList.h"
#include "ui/controls/PopupTemp.h"
#include "ui/EditBox.h"
#include "ui/InterWindow.h"
#include "windows/chat/InterMessenger.h"
#include "windows/chat/InterMessengerAdd.h"
#include "windows/chat/InterMessengerChat.h"
#include "windows/manager/InterfaceWindows.h"

namespace irctest {
namespace {

using namespace irc;

// Joins the literal path prefix to the argument by adjacent-literal concatenation, so the argument
// has to be a string literal: MSN("a.bmp") gives ..\datas\interface\data\a.bmp.
#define MSN(name) "..\\datas\\interface\\data\\" name

// Brings up a logged-in messenger window with an empty send record. Events then go straight to
// MessengerOnIrcEvent, past the socket and the line reader, and the tests compare the labels, the
// pages and the exact text sent.
class MessengerLists : public IrcFixture {
protected:
    // Members are built in declaration order, so this one clears the framework, text, input and
    // messenger state before the shell, the IME and the window below it exist. Moved lower, it
    // would wipe what they had set up.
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
    // The time the messenger reads through the now link. It stands still unless a test adds to it,
    // and it is separate from the log clock that the flood tests install.
    uint32_t now = 100000;
    std::vector<std::pair<std::string, int>> chatLines;
    std::unique_ptr<InterMessenger> window;

    // The base SetUp goes first because it installs the scripted transport that the window
    // connects through. The steps then follow a login: window, connect notice, welcome line, and
    // last a cleared send record.
    void SetUp() override {
        IrcFixture::SetUp();
        Messenger().host = "127.0.0.1";
        shell.screenW = 1024;
        shell.screenH = 768;
        shell.AddImage(MSN("Msn_Win_Main.bmp"), 256, 420);
        // These links are process-wide and several of the lambdas capture this fixture, so
        // TearDown has to replace them before the fixture goes away.
        MessengerWorldLinks& w = MessengerWorld();
        w.now = [this] { return now; };
        // A level of 30, the name Hero and the server Development are the player's identity for
        // the tests: a PART for Hero is the player's own departure, and Development is the server
        // the friends are listed on.
        w.ownLevel = [] { return 30; };
        w.ownName = [] { return "Hero"; };
        w.serverName = [] { return "Development"; };
        w.currentMap = [] { return 101; };
        w.chatLine = [this](const char* text, int channel) { chatLines.emplace_back(text, channel); };
        // Text 4 names the default group, which is why its label reads "Friends (n)". Texts 1494,
        // 1495 and 1473 are the words in brackets after a friend's name.
        SetText(4, "Friends");
        SetText(1494, "on");
        SetText(1495, "off");
        SetText(1473, "blocked");
        SetText(1013, "logged in");
        SetText(1014, "logged out");
        window = std::make_unique<InterMessenger>(100, 120, false, nullptr);
        // Time moves on before the frame message, and by the time that message returns the
        // connection must be under way (state 1), or the connect notice below would have nothing
        // to complete.
        now += 16;
        window->OnMessage(8, 0, 0);
        ASSERT_EQ(CIrcSocket::connectState, 1);
        ProcessIrcClient().OnSocketMessage(static_cast<uintptr_t>(CIrcSocket::ServerSocket()),
                                           kNoticeConnect);
        // The line starts with the welcome marker that the base SetUp put into the settings. It
        // replaces the inbox rather than adding to it, and the read notice that follows lets the
        // client take it.
        net.inbox = "Welcome_test_server Hero\r\n";
        ProcessIrcClient().OnSocketMessage(static_cast<uintptr_t>(CIrcSocket::ServerSocket()),
                                           kNoticeRead);
        // Drops whatever the login sent, so that a test can compare net.sent as a whole instead of
        // searching in it.
        net.sent.clear();
    }
    void TearDown() override {
        // The window goes first, while the links, texts and transport it was built on still stand.
        // The base TearDown comes last because it takes the transport away.
        window.reset();
        MessengerWorld() = MessengerWorldLinks();
        ResetMessengerState();
        ResetTextTables();
        IrcFixture::TearDown();
    }
    static void SetText(int n, const char* text) {
        // Writes into the table's own storage for entry n, so the text has to fit that entry,
        // terminator included.
        std::strcpy(MainTextTable().GetText(static_cast<uint32_t>(n)), text);
    }
    // For kinds whose data is text. Kinds that carry a record or no data at all call
    // MessengerOnIrcEvent themselves, since this helper passes a character pointer even for an
    // empty text.
    void Event(int kind, const std::string& text) { MessengerOnIrcEvent(kind, text.c_str()); }
    // Friends f0..f(n-1), all in the group given.
    static std::string Triples(int n, int group, const char* prefix = "f") {
        // Each friend takes three fields: id, an "x" and the group. Triples(2, 1) gives
        // "f0,x,1,f1,x,1"; the comma goes before every entry but the first, so lists can be joined
        // with a single "," and n = 0 gives an empty text.
        std::string t;
        for (int i = 0; i < n; ++i)
            t += (i ? "," : "") + std::string(prefix) + std::to_string(i) + ",x," +
                 std::to_string(group);
        return t;
    }
    int GroupCount() const {
        // The group array has null slots, so its size is not the number of groups. The default
        // group counts too: two groups named by the server make 3.
        int n = 0;
        for (ListGroup* g : window->friendList->groups)
            n += g ? 1 : 0;
        return n;
    }
    // With 100 as the last argument the search is not tied to one group: the tests find friends of
    // group 0 and of group 1 this way. Passing 0 or 1 instead asks for that group alone.
    ListMember* Friend(const char* id) const { return window->FindFriend(id, 0, 100); }
    static std::string Icon(const ListMember* f) { return f->segmentKind[0] == 2 ? "icon" : ""; }
};

TEST_F(MessengerLists, GroupLabelsCutLongNamesAndCount) {
    const std::string name(25, 'g');
    Event(IRC_EVT_GROUP_LIST, name + ",1,Pals,2");
    Event(IRC_EVT_FRIEND_LIST, Triples(12, 1) + "," + Triples(3, 2, "p"));
    ListGroup* g = window->FindGroup(1, nullptr);
    ASSERT_NE(g, nullptr);
    // The 25-byte name is cut to 21 bytes, then come ".." and " (12)", 28 bytes in all. The cut
    // touches the label only: the next check still gets all 25 bytes back.
    EXPECT_EQ(std::string(g->groupName), std::string(21, 'g') + ".. (12)");
    EXPECT_EQ(std::string(MessengerGroupName(g)), name);
    EXPECT_EQ(std::string(window->FindGroup(2, nullptr)->groupName), "Pals (3)");
    // With a name given, the 0 is not taken as the default group's id: the search by name must
    // return the very same object as the search by id 2.
    EXPECT_EQ(window->FindGroup(0, "Pals"), window->FindGroup(2, nullptr));
    EXPECT_EQ(window->FindGroup(100, nullptr), nullptr);
    // A friend's label: its name and status text, cut within 26 bytes in a group.
    ListMember* f = Friend("f3");
    ASSERT_NE(f, nullptr);
    // No area has arrived yet, and a friend counts as off-line until one does.
    EXPECT_STREQ(f->segmentText[1], "f3 (off)");
    // Status 0 is on-line. The 26-byte name keeps its first 20 bytes, followed by ".." and "
    // (on)".
    window->UpdateFriend(f, "a-rather-long-display-name", 0, nullptr, nullptr);
    EXPECT_STREQ(f->segmentText[1], "a-rather-long-displa.. (on)");
}

// 23 friends make requests of 10, 10 and 3, each followed by its own request for the ignore list.
// The whole text is compared, so an extra or a reordered request fails as well.
TEST_F(MessengerLists, FriendListAsksAreasTenAtATime) {
    Event(IRC_EVT_FRIEND_LIST, Triples(23, 0));
    std::string expected;
    for (int batch = 0; batch < 3; ++batch) {
        std::string ids;
        const int count = batch < 2 ? 10 : 3;
        // The comma depends on the place within ten, not on the last name: a full batch ends in
        // "f9" without one, while the batch of three is "f20,f21,f22," with a trailing comma.
        for (int i = 0; i < count; ++i)
            ids += "f" + std::to_string(batch * 10 + i) + (i < 9 ? "," : "");
        expected += "GETUSERAREA " + ids + "\r\nGETIGNORELIST\r\n";
    }
    EXPECT_EQ(net.sent, expected);
    EXPECT_EQ(window->GroupFriendCount(window->FindGroup(0, nullptr)), 23);
    EXPECT_STREQ(window->FindGroup(0, nullptr)->groupName, "Friends (23)");
}

TEST_F(MessengerLists, AFriendNoLongerListedIsRemovedAfterTheList) {
    Event(IRC_EVT_FRIEND_LIST, Triples(3, 0));
    // The second list leaves out f1. Friends it names again stay, and those it does not name go
    // once it has ended, so the group's count drops from 3 to 2.
    Event(IRC_EVT_FRIEND_LIST, "f0,x,0,f2,x,0");
    EXPECT_EQ(Friend("f1"), nullptr);
    ASSERT_NE(Friend("f2"), nullptr);
    EXPECT_STREQ(window->FindGroup(0, nullptr)->groupName, "Friends (2)");
    // The empty list empties every group.
    Event(IRC_EVT_FRIEND_LIST_EMPTY, "");
    EXPECT_EQ(Friend("f0"), nullptr);
    // The default group itself outlives its last friend and shows a count of 0.
    EXPECT_STREQ(window->FindGroup(0, nullptr)->groupName, "Friends (0)");
}

// Group 42 was never listed. Repeating the list three times shows that the fallback finds the
// friend already placed in group 0 instead of adding it again.
TEST_F(MessengerLists, AFriendOfAnUnknownGroupIsKeptInTheDefaultGroupOnce) {
    for (int i = 0; i < 3; ++i)
        Event(IRC_EVT_FRIEND_LIST, "Walker,x,42");
    ListMember* f = window->FindFriend("Walker", 0, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->type, 0);
    EXPECT_EQ(window->GroupFriendCount(window->FindGroup(0, nullptr)), 1);
    // The list's own entries are members outside any group, with null slots among them. The friend
    // must not turn up there as well as in the default group.
    int outside = 0;
    for (ListMember* m : window->friendList->entries)
        outside += m ? 1 : 0;
    EXPECT_EQ(outside, 0);
}

TEST_F(MessengerLists, AreasSetStatusesAndTips) {
    Event(IRC_EVT_FRIEND_LIST, "Walker,x,0,Kim,x,0");
    // An entry reads id:server@status. Kim has status 0 but the server name NO_SUCH_USER, which
    // alone makes the friend off-line; Nobody is on no list and is passed over.
    Event(IRC_EVT_AREA_LIST, "Walker:Development@0,Kim:NO_SUCH_USER@0,Nobody:Any@0");
    ListMember* walker = Friend("Walker");
    ListMember* kim = Friend("Kim");
    // ownerValue holds the friend's status: 0 for on-line, or one of the off-line and blocked
    // constants. The first tip is the name and the second the server, or the off-line word.
    EXPECT_EQ(walker->ownerValue, 0);
    EXPECT_STREQ(walker->tips[0], "Walker");
    EXPECT_STREQ(walker->tips[1], "Development");
    EXPECT_STREQ(walker->segmentText[1], "Walker (on)");
    EXPECT_EQ(kim->ownerValue, kMessengerOffline);
    EXPECT_STREQ(kim->tips[1], "off");
    // Status 1 reads as off-line whatever the server's name.
    Event(IRC_EVT_AREA_LIST, "Walker:Development@1");
    // The pointer taken before the second area list is still the friend: an area updates the entry
    // in place.
    EXPECT_EQ(walker->ownerValue, kMessengerOffline);
    EXPECT_STREQ(walker->tips[1], "off");
}

// The block outranks the status. Log-out, log-in and a fresh area with status 0 all leave
// ownerValue at blocked, yet the log-out and the log-in still ask for the area and still announce
// themselves in the game chat.
TEST_F(MessengerLists, ABlockedFriendKeepsItsIconThroughLogInsAndOuts) {
    Event(IRC_EVT_FRIEND_LIST, "Walker,x,0");
    Event(IRC_EVT_AREA_LIST, "Walker:Development@0");
    Event(IRC_EVT_IGNORE_LIST, "Walker");
    ListMember* f = Friend("Walker");
    ASSERT_EQ(f->ownerValue, kMessengerBlocked);
    EXPECT_STREQ(f->segmentText[1], "Walker (blocked)");
    EXPECT_STREQ(f->popup->Item(3), MainTextTable().GetText(1482));
    net.sent.clear();
    chatLines.clear();
    Event(IRC_EVT_FRIEND_OFF, "Walker");
    Event(IRC_EVT_FRIEND_ON, "Walker");
    Event(IRC_EVT_AREA_LIST, "Walker:Development@0");
    EXPECT_EQ(f->ownerValue, kMessengerBlocked);
    EXPECT_STREQ(f->segmentText[1], "Walker (blocked)");
    EXPECT_EQ(net.sent, "GETUSERAREA Walker\r\nGETUSERAREA Walker\r\n");
    ASSERT_EQ(chatLines.size(), 2u);
    // The announcement is the display name, then the id in angle brackets, then the text; both are
    // Walker here. 12 is the channel handed to the chat link.
    EXPECT_EQ(chatLines[0], (std::pair<std::string, int>{"Walker<Walker> logged out", 12}));
    EXPECT_EQ(chatLines[1], (std::pair<std::string, int>{"Walker<Walker> logged in", 12}));
    // Unblocked: off-line again, its area asked.
    net.sent.clear();
    Event(IRC_EVT_IGNORE_DELETED, "Walker");
    // Lifting the block does not bring back the on-line status from before. The friend stays
    // off-line until the area just asked for is answered.
    EXPECT_EQ(f->ownerValue, kMessengerOffline);
    EXPECT_EQ(net.sent, "GETFRIENDLIST\r\nGETUSERAREA Walker\r\n");
}

TEST_F(MessengerLists, GroupListsAddRefreshAndRemove) {
    Event(IRC_EVT_GROUP_LIST, "Pals,1,Guild,2");
    // Pals, Guild and the default group.
    EXPECT_EQ(GroupCount(), 3);
    // Group 1 comes back under another name and group 2 is absent: the first is renamed in place
    // of a second entry, the other removed, which leaves 2 with the default group.
    Event(IRC_EVT_GROUP_LIST, "Mates,1");
    EXPECT_EQ(GroupCount(), 2);
    EXPECT_STREQ(MessengerGroupName(window->FindGroup(1, nullptr)), "Mates");
    // A list that cannot be read changes nothing.
    Event(IRC_EVT_GROUP_LIST, "");
    EXPECT_EQ(GroupCount(), 2);
    net.sent.clear();
    // An empty list is an event of its own, unlike the unreadable text above. It removes every
    // group but the default one and asks for the friends again, whose groups are gone.
    Event(IRC_EVT_GROUP_LIST_EMPTY, "");
    EXPECT_EQ(GroupCount(), 1);
    ASSERT_NE(window->FindGroup(0, nullptr), nullptr);
    EXPECT_STREQ(MessengerGroupName(window->FindGroup(0, nullptr)), "Friends");
    EXPECT_EQ(net.sent, "GETFRIENDLIST\r\n");
}

TEST_F(MessengerLists, OwnEntryFollowsTheAreaAndNickname) {
    // The own entry has its own words for a status: text 1040 for status 0 and 1042 for status 2,
    // not the on and off of the friends.
    SetText(1040, "Online");
    SetText(1042, "Away");
    Event(IRC_EVT_AREA_SET, "Hero:Development@2@");
    EXPECT_EQ(Messengers().ownStatus, 2);
    EXPECT_STREQ(window->ownEntry->segmentText[1], "Hero (Away)");
    Event(IRC_EVT_AREA_SET, "Hero:Development@0@");
    window->SetOwnEntry("A-display-name-long-enough-to-cut", 0);
    // The display name is cut to 21 bytes, then ".." and " (Online)" are added, 32 bytes in all.
    EXPECT_STREQ(window->ownEntry->segmentText[1], "A-display-name-long-e.. (Online)");
    net.sent.clear();
    // The nickname set here is that of Other, not of Hero, and the client answers by asking for
    // the friend list anew.
    Event(IRC_EVT_NICKNAME_SET, "Other,nick");
    EXPECT_EQ(net.sent, "GETFRIENDLIST\r\n");
}

// Moving a friend: the friend's move item opens the group chooser (page 4), a chosen group asks
// the server to move it, and the list that follows puts the friend into its new group.
TEST_F(MessengerLists, AFriendMovesToTheGroupChosenInTheChooser) {
    const std::string longName(30, 'n');
    Event(IRC_EVT_GROUP_LIST, "Pals,1," + longName + ",2");
    Event(IRC_EVT_FRIEND_LIST, "Walker,x,0,Kim,x,0");
    // The chooser holds one entry per group, outside the groups, keyed by the group's id.
    std::map<int, std::string> chooser;
    // Slots of the chooser can be null too. Collecting into a map by key makes the check
    // independent of the order of the entries.
    for (const ListMember* e : window->groupChooser->entries)
        if (e)
            chooser[e->key] = e->segmentText[0];
    // The chooser cuts at 26 bytes plus "..", later than the group labels do, since it shows no
    // count. The default group is offered as well.
    EXPECT_EQ(chooser, (std::map<int, std::string>{
                           {0, "Friends"}, {1, "Pals"}, {2, std::string(26, 'n') + ".."}}));
    ASSERT_FALSE(window->ShowPage(0, true, -1, -1));
    const ListMember* walker = Friend("Walker");
    ASSERT_NE(walker, nullptr);
    // Packs a list choice as the window receives it: type in the low 16 bits and item in the high
    // 16 of the first value, key low and group high in the second. choose(2, 1, 0, 5) sends 65538
    // and 5. Type 2 is a choice on a friend, type 3 one in the group chooser.
    auto choose = [&](int type, int item, int group, int key) {
        window->OnMessage(kMsgListChoice, type | item << 16, group << 16 | key);
    };
    // A group picked while no friend is being moved does nothing.
    net.sent.clear();
    choose(3, 0, kMessengerOutside, 1);
    EXPECT_EQ(net.sent, "");
    choose(2, 1, 0, walker->key);
    EXPECT_EQ(window->frame->GetPage(), 4);
    EXPECT_TRUE(window->groupChooser->visible);
    // The friend is remembered by id between the two choices; the chooser's own message carries
    // the group alone.
    EXPECT_STREQ(window->selectedFriend, "Walker");
    // A key the chooser does not hold, then group 1.
    choose(3, 0, kMessengerOutside, 7);
    EXPECT_EQ(net.sent, "");
    choose(3, 0, kMessengerOutside, 1);
    EXPECT_EQ(net.sent, "CHGGROUPIDX Walker 1\r\n");
    EXPECT_EQ(window->frame->GetPage(), 0);
    EXPECT_FALSE(window->groupChooser->visible);
    // Clearing the selection ends the move: a further group choice is again one without a friend,
    // as at the start.
    EXPECT_STREQ(window->selectedFriend, "");
    // The server's confirmation asks for the list, which has Walker in Pals now.
    net.sent.clear();
    // This event has no data, so null is passed directly.
    MessengerOnIrcEvent(IRC_EVT_GROUP_MOVED, nullptr);
    EXPECT_EQ(net.sent, "GETFRIENDLIST\r\n");
    Event(IRC_EVT_FRIEND_LIST, "Walker,x,1,Kim,x,0");
    // The friend changes groups through the list alone. It must be gone from group 0 and found in
    // group 1, with both counts following.
    EXPECT_EQ(window->FindFriend("Walker", 0, 0), nullptr);
    ASSERT_NE(window->FindFriend("Walker", 0, 1), nullptr);
    EXPECT_STREQ(window->FindGroup(1, nullptr)->groupName, "Pals (1)");
    EXPECT_STREQ(window->FindGroup(0, nullptr)->groupName, "Friends (1)");
}

TEST_F(MessengerLists, AFullGroupTakesNoMovedFriend) {
    Event(IRC_EVT_GROUP_LIST, "Pals,1");
    // Pals gets 100 friends and Walker is the one outside it, so the move would make 101.
    Event(IRC_EVT_FRIEND_LIST, Triples(100, 1) + ",Walker,x,0");
    ASSERT_EQ(window->GroupFriendCount(window->FindGroup(1, nullptr)), 100);
    ASSERT_FALSE(window->ShowPage(0, true, -1, -1));
    window->OnMessage(kMsgListChoice, 2 | 1 << 16, Friend("Walker")->key);
    ASSERT_EQ(window->frame->GetPage(), 4);
    net.sent.clear();
    window->OnMessage(kMsgListChoice, 3, kMessengerOutside << 16 | 1);
    EXPECT_EQ(net.sent, "");
    // The refusal keeps the chooser open, where an accepted choice goes back to page 0; the player
    // can pick another group.
    EXPECT_EQ(window->frame->GetPage(), 4);
}

// The friend list by group name shares the friend list's accumulator but is no friend list: the
// lists do not read it.
TEST_F(MessengerLists, TheFriendListByGroupNameChangesNothing) {
    Event(IRC_EVT_FRIEND_LIST, "Walker,x,0");
    net.sent.clear();
    // Read as an ordinary list, this would add Kim and Lee and drop Walker, who is not in it. None
    // of that may happen, and no area may be asked.
    Event(IRC_EVT_FRIEND_LIST_BY_GROUP, "Kim,x,0,Lee,x,0");
    EXPECT_EQ(Friend("Kim"), nullptr);
    EXPECT_NE(Friend("Walker"), nullptr) << "the friends listed before stay";
    EXPECT_EQ(net.sent, "");
}

// --- conversations ---

class Conversations : public MessengerLists {
protected:
    void SetUp() override {
        MessengerLists::SetUp();
        shell.AddImage(kChatWindowImage, 290, 340);
        shell.AddImage(kChatIconImage, 32, 32);
        SetText(1478, "Talk");
        SetText(1519, " says:");
        // Five friends, one more than there are conversation slots, so that the fifth can meet a
        // full window. All are set on-line, because an invitation goes only to a partner who is.
        Event(IRC_EVT_FRIEND_LIST, "Walker,x,0,Kim,x,0,Lee,x,0,Max,x,0,Ned,x,0");
        Event(IRC_EVT_AREA_LIST,
              "Walker:Development@0,Kim:Development@0,Lee:Development@0,Max:Development@0,"
              "Ned:Development@0");
        net.sent.clear();
    }
    void Channel(int kind, const char* nick, int channel) {
        // Fills a channel record as the parser would. The channel is a bare number here, while the
        // requests the client sends write it as "#5".
        IrcChannelRecord r;
        std::snprintf(r.nick, sizeof r.nick, "%s", nick);
        std::snprintf(r.channel, sizeof r.channel, "%d", channel);
        MessengerOnIrcEvent(kind, &r);
    }
    void Line(const char* sender, int channel, const char* text) {
        // Takes the place of the base fixture's Line within these tests: this one hands over a
        // finished message record instead of text for the line reader. The text keeps its colour
        // mark, as in "3@hello".
        IrcMessageRecord r;
        std::snprintf(r.sender, sizeof r.sender, "%s", sender);
        std::snprintf(r.channel, sizeof r.channel, "%d", channel);
        std::snprintf(r.text, sizeof r.text, "%s", text);
        MessengerOnIrcEvent(IRC_EVT_CHANNEL_MSG, &r);
    }
    InterMessengerChat* Chat(int slot) { return window->chats[slot]; }
    void Type(InterMessengerChat* c, const char* text) {
        c->input->SetText(text);
        c->Send();
    }
    // The cursor over a window, so that its buttons count as pressed on the top window.
    void Over(InterWindow* w) {
        shell.mouseX = w->x + 5;
        shell.mouseY = w->y + 5;
    }
};

TEST_F(Conversations, AJoinOpensAWindowWhoseLabelStaysWithinItsBytes) {
    window->AddFriend(0, "AVeryLongFriendName", "AVeryLongFriendName", nullptr, nullptr, 0);
    // Conversations take the slots in the order of their joins: Walker gets slot 0 and the long
    // name slot 1.
    Channel(IRC_EVT_JOIN, "Walker", 5);
    Channel(IRC_EVT_JOIN, "AVeryLongFriendName", 6);
    ASSERT_NE(Chat(0), nullptr);
    EXPECT_TRUE(Chat(0)->FrameShown());
    EXPECT_EQ(Chat(0)->Label(), "Talk: Walker <Walker>");
    // p "Talk: " (6) and the id (19) leave 23 - 19 - 6 < 0 bytes of the name.
    ASSERT_NE(Chat(1), nullptr);
    EXPECT_EQ(Chat(1)->Label(), "Talk: .. <AVeryLongFriendName>");
    window->UpdateFriend(window->FindFriend("Walker", 0, 100), "Walker of the West", 0, nullptr,
                         nullptr);
    Chat(0)->SetTitle("Walker", "Walker of the West", 0);
    // The same sum with the short id: 23 - 6 - 6 leaves 11 bytes, which is "Walker of t", followed
    // by "..".
    EXPECT_EQ(Chat(0)->Label(), "Talk: Walker of t.. <Walker>");
}

TEST_F(Conversations, LinesOfTheChannelAreShownWithTheirSender) {
    Channel(IRC_EVT_JOIN, "Walker", 5);
    Line("Walker", 5, "3@hello");
    Line("Walker", 5, "no colour mark");
    Line("Stranger", 5, "1@who");
    Line("Walker", 9, "1@elsewhere");
    InterMessengerChat* c = Chat(0);
    // Four lines came in and one is shown, as two rows: the sender and the text. The others fail
    // on a missing colour mark, a sender who is not the partner, and a channel no window has.
    ASSERT_EQ(c->LineCount(), 2);
    EXPECT_EQ(c->LineText(0), "Walker says:");
    EXPECT_EQ(c->LineChannel(0), 0);
    EXPECT_EQ(c->LineText(1), "hello");
    // The mark "3@" is taken off the text and picks the row's colour, which shows as channel 22;
    // the sender's row keeps channel 0.
    EXPECT_EQ(c->LineChannel(1), 22);
    Type(c, "hi");
    // The player's line goes out with the mark of the current colour, 0. It also takes two rows,
    // so its text is at index 3.
    EXPECT_EQ(net.sent, "PRIVMSG #5 : 0@hi\r\n");
    EXPECT_EQ(c->LineText(3), "hi");
}

TEST_F(Conversations, TypingToAnInactiveWindowInvitesOnlyAnOnlinePartner) {
    Channel(IRC_EVT_JOIN, "Walker", 5);
    InterMessengerChat* c = Chat(0);
    Event(IRC_EVT_FRIEND_OFF, "Walker");
    EXPECT_FALSE(c->active);
    ASSERT_EQ(c->LineCount(), 1);
    EXPECT_EQ(c->LineText(0), "Walker logged out");
    net.sent.clear();
    Type(c, "are you there");
    EXPECT_EQ(net.sent, "");
    // Nothing goes to the server while the partner is off-line, but the window gains one row in
    // answer.
    EXPECT_EQ(c->LineCount(), 2);
    // On-line again: one invitation, the line waits for the join.
    Event(IRC_EVT_FRIEND_ON, "Walker");
    net.sent.clear();
    Type(c, "back?");
    now += 10;
    Type(c, "again");
    // Two lines were typed and one invitation was sent. Neither line is shown yet, since the row
    // count stays at 2.
    EXPECT_EQ(net.sent, "INVITE Walker #5\r\n");
    EXPECT_EQ(c->LineCount(), 2);
    net.sent.clear();
    // The join brings a new channel for the same partner: the window is reused and moves from 5 to
    // 7. The first waiting line, "back?", is then sent there, "again" is not, and the pending line
    // is emptied.
    Channel(IRC_EVT_JOIN, "Walker", 7);
    EXPECT_TRUE(c->active);
    EXPECT_EQ(c->channel, 7);
    EXPECT_EQ(net.sent, "PRIVMSG #7 : 0@back?\r\n");
    EXPECT_EQ(c->LineText(c->LineCount() - 1), "back?");
    EXPECT_EQ(Messengers().pendingLine[0], '\0');
}

TEST_F(Conversations, ClosingHidesAtOnceAndTheDepartureDeletes) {
    Channel(IRC_EVT_JOIN, "Walker", 5);
    InterMessengerChat* c = Chat(0);
    Over(c->frame);
    // 1012 is the button message and 7 the close button. The window hides and sends PART but stays
    // in its slot until the server reports the departure.
    c->OnMessage(1012, 7, 0);
    EXPECT_FALSE(c->FrameShown());
    EXPECT_EQ(Chat(0), c);
    EXPECT_EQ(net.sent, "PART #5\r\n");
    net.sent.clear();
    // Hero is the player's own name, so this is the player leaving. The slot is emptied, and c
    // must not be used from here on.
    Channel(IRC_EVT_PART, "Hero", 5);
    EXPECT_EQ(Chat(0), nullptr);
    // Friend requests were held back while the conversation existed.
    EXPECT_EQ(net.sent, "ISADDFRIENDLIST\r\n");
}

TEST_F(Conversations, WithFourOpenAnInvitationIsDeclined) {
    // The four joins take channels 10 to 13, so Max sits in slot 3 on channel 13.
    int channel = 10;
    for (const char* nick : {"Walker", "Kim", "Lee", "Max"})
        Channel(IRC_EVT_JOIN, nick, channel++);
    ASSERT_EQ(window->ChatCount(), 4);
    net.sent.clear();
    Channel(IRC_EVT_INVITE, "Ned", 20);
    // Declining means sending nothing: neither a JOIN nor an answer to the inviter.
    EXPECT_EQ(net.sent, "");
    EXPECT_EQ(window->ChatCount(), 4);
    EXPECT_EQ(window->ChatWith("Ned"), nullptr);
    // With a slot free the invitation is joined and shown as an icon.
    Over(Chat(3)->frame);
    Chat(3)->OnMessage(1012, 7, 0);
    // Closing the window is not enough to free the slot; the player's own PART for channel 13 does
    // it.
    Channel(IRC_EVT_PART, "Hero", 13);
    net.sent.clear();
    Channel(IRC_EVT_INVITE, "Ned", 20);
    EXPECT_EQ(net.sent, "JOIN #20\r\n");
    ASSERT_NE(window->ChatWith("Ned"), nullptr);
    EXPECT_TRUE(window->ChatWith("Ned")->IconShown());
    EXPECT_FALSE(window->ChatWith("Ned")->FrameShown());
}

TEST_F(Conversations, TheColourChangesOnlyWhenTheServerConfirms) {
    Channel(IRC_EVT_JOIN, "Walker", 5);
    InterMessengerChat* c = Chat(0);
    Over(c->frame);
    // Button 8 opens the colour bar. The colours are buttons counted from 9, so 9 is colour 0 and
    // 12 is colour 3.
    c->OnMessage(1012, 8, 0);
    ASSERT_TRUE(c->colourBar->visible);
    c->OnMessage(1012, 9, 0);  // colour 0, the one set
    EXPECT_EQ(net.sent, "");
    c->OnMessage(1012, 8, 0);
    c->OnMessage(1012, 12, 0);
    EXPECT_EQ(net.sent, "CHGCHATCOLOR 3\r\n");
    // The request alone changes nothing. The colour moves when the server's event arrives, and a
    // value outside the palette, such as 12, falls back to 0.
    EXPECT_EQ(Messengers().ownChatColour, 0);
    Event(IRC_EVT_CHATCOLOR_SET, "3");
    EXPECT_EQ(Messengers().ownChatColour, 3);
    Event(IRC_EVT_CHATCOLOR_SET, "12");
    EXPECT_EQ(Messengers().ownChatColour, 0);
}

// The manager's Escape chain hides the list page; the Escape no frame takes goes to the first
// shown conversation whose input has the focus; before a warp the list page and every shown
// conversation are hidden, each back to the first colour and without the focus.
TEST_F(Conversations, TheManagersEscapeAndWarpReachThePageAndTheConversations) {
    // The window is reached here through the table of operations the manager uses, not through its
    // own methods.
    const InterfaceWindowOps ops = MessengerWindowOps();
    const auto ask = [&](InterfaceQuery q, intptr_t arg = 0) {
        return ops.query(window.get(), q, arg);
    };
    window->ShowPage(0, true, -1, -1);
    ASSERT_TRUE(window->Shown());
    EXPECT_TRUE(ops.escape(window.get(), 12));
    EXPECT_FALSE(window->Shown());
    EXPECT_FALSE(ops.escape(window.get(), 12)) << "a hidden page leaves the Escape to the chain";

    // The answer is the slot plus one, so 0 can mean that no conversation has the focus: Walker in
    // slot 0 gives 1, Kim in slot 1 gives 2.
    EXPECT_EQ(ask(InterfaceQuery::kFocusedConversation), 0);
    Channel(IRC_EVT_JOIN, "Walker", 5);
    Channel(IRC_EVT_JOIN, "Kim", 6);
    InterMessengerChat* walker = Chat(0);
    InterMessengerChat* kim = Chat(1);
    ASSERT_TRUE(walker->FrameShown() && kim->FrameShown());
    // The newer conversation holds the input's focus.
    EXPECT_EQ(ask(InterfaceQuery::kFocusedConversation), 2);
    net.sent.clear();
    Over(kim->frame);
    // Here the slot counts from 0, in the high 16 bits, with the button in the low 16: (1 << 16) |
    // 7 is the close button of Kim. The answer is 1 when a window took it and 0 for an empty slot.
    EXPECT_EQ(ask(InterfaceQuery::kConversationButton, (1 << 16) | 7), 1);
    EXPECT_FALSE(kim->FrameShown());
    EXPECT_EQ(net.sent, "PART #6\r\n");
    EXPECT_EQ(ask(InterfaceQuery::kConversationButton, (3 << 16) | 7), 0) << "an empty slot";

    walker->SetInputFocus(true);
    EXPECT_EQ(ask(InterfaceQuery::kFocusedConversation), 1);
    // Focus is decided by who holds the keyboard now, so another edit line taking it is enough to
    // end the conversation's claim.
    window->edit->SetFocus();
    EXPECT_EQ(ask(InterfaceQuery::kFocusedConversation), 0) << "another line took the keyboard";
    walker->SetInputFocus(true);
    // Set to something other than the first colour, so that the check after the warp can see it
    // being put back.
    walker->colourIndex = 3;
    window->ShowPage(0, true, -1, -1);
    ASSERT_TRUE(window->Shown());
    ops.warp(window.get(), 1);
    EXPECT_FALSE(window->Shown());
    EXPECT_FALSE(walker->FrameShown());
    EXPECT_EQ(walker->colourIndex, 0);
    EXPECT_FALSE(walker->focused);
    EXPECT_FALSE(walker->input->IsFocused());
    EXPECT_EQ(ask(InterfaceQuery::kFocusedConversation), 0);
}

// --- friend requests ---

class FriendRequests : public Conversations {
protected:
    // The dialog's image has to be known before a request arrives. Text 1034 becomes the first
    // line of the icon's tooltip, with the requester's name on the second.
    void SetUp() override {
        Conversations::SetUp();
        shell.AddImage(kRequestDialogImage, 240, 200);
        SetText(1034, "Request from");
    }
    InterMessengerAdd& Dialog() { return *window->addDialog; }
    void Press(int id) { Dialog().OnMessage(1012, id, 0); }
};

TEST_F(FriendRequests, AnsweringSendsTheTrustAndAsksForTheNext) {
    // Both answers take the same path and differ in the number sent: 20 accepts and 99 declines.
    // They run in turn on one dialog, so the second case also shows that the first left it ready
    // for another request.
    struct Case {
        const char* how;
        int button;
        const char* sent;
    } cases[] = {{"accept", 3, "SETFRIENDTRUST Rowan 20"},
                 {"decline", 4, "SETFRIENDTRUST Rowan 99"}};
    for (const Case& c : cases) {
        Event(IRC_EVT_ADDED_BY, "Rowan");
        ASSERT_TRUE(Dialog().IconShown()) << c.how;
        EXPECT_EQ(Dialog().iconWindow->x, window->chatBoxWidth + 50) << c.how;
        EXPECT_EQ(Dialog().Tooltip(), "Request from\nRowan") << c.how;
        // The cursor has to be over the icon for button 2 to count, and over the dialog for the
        // answer buttons.
        Over(Dialog().iconWindow);
        Press(2);
        EXPECT_FALSE(Dialog().IconShown()) << c.how;
        ASSERT_TRUE(Dialog().DialogShown()) << c.how;
        Over(Dialog().dialog);
        net.sent.clear();
        Press(c.button);
        EXPECT_FALSE(Dialog().DialogShown()) << c.how;
        EXPECT_EQ(Dialog().requester[0], '\0') << c.how;
        // Compares the first line alone, since other requests follow it; the next check looks for
        // the question after the next requester among them.
        EXPECT_EQ(net.sent.substr(0, net.sent.find("\r\n")), c.sent) << c.how;
        EXPECT_NE(net.sent.find("ISADDFRIENDLIST\r\n"), std::string::npos) << c.how;
        // Without a requester nothing is sent.
        net.sent.clear();
        Press(c.button);
        EXPECT_EQ(net.sent, "") << c.how;
    }
}

TEST_F(FriendRequests, ARequestWaitsWhileAConversationExists) {
    Channel(IRC_EVT_JOIN, "Walker", 5);
    Event(IRC_EVT_ADDED_BY, "Rowan");
    EXPECT_FALSE(Dialog().IconShown());
    InterMessengerChat* c = Chat(0);
    Over(c->frame);
    c->OnMessage(1012, 7, 0);
    net.sent.clear();
    Channel(IRC_EVT_PART, "Hero", 5);
    // The request that came during the conversation is not shown late from memory: the client asks
    // the server again, and the repeated event brings up the icon.
    EXPECT_EQ(net.sent, "ISADDFRIENDLIST\r\n");
    Event(IRC_EVT_ADDED_BY, "Rowan");
    EXPECT_TRUE(Dialog().IconShown());
    // After a resolution change the icon sits further right.
    window->OnMessage(1097, 0, 0);
    // Message 1097 moves the icon from 50 to 260 past the chat box and puts it 100 above the
    // bottom of the 768-high screen.
    EXPECT_EQ(Dialog().iconWindow->x, window->chatBoxWidth + 260);
    EXPECT_EQ(Dialog().iconWindow->y, 768 - 100);
}

// --- a server that floods the windows ---

class WindowFlood : public FriendRequests {
protected:
    // The server's bytes, read frame by frame as the client reads them.
    void Stream(const std::string& bytes) {
        net.inbox += bytes;
        // The notice starts the reading and the frame messages below go on with it, because one
        // notice need not take the whole inbox.
        ProcessIrcClient().OnSocketMessage(static_cast<uintptr_t>(CIrcSocket::ServerSocket()),
                                           kNoticeRead);
        // Stops when the connection is lost, and after 100000 frames at the latest, so a client
        // that stops reading fails the test instead of hanging it.
        for (int frames = 0; frames < 100000 && CIrcSocket::connectState == 2; ++frames) {
            // Noted before the frame runs, so one more frame follows after the inbox is empty, for
            // lines already read but still to be handled.
            const bool last = net.Unread() == 0;
            now += 16;
            window->OnMessage(8, 0, 0);
            if (last)
                break;
        }
    }
    static std::string Repeat(int n, const std::function<std::string(int)>& line) {
        // Ends every line with CR LF, the last one too, so that the results of two calls can
        // follow each other in one stream.
        std::string out;
        for (int i = 0; i < n; ++i)
            out += line(i) + "\r\n";
        return out;
    }
    int LogLinesWith(const std::string& text) const {
        const auto lines = log.Lines();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const auto& l) {
            return l.find(text) != std::string::npos;
        }));
    }
    static int Count(const std::string& text, const std::string& word) {
        int n = 0;
        for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1))
            ++n;
        return n;
    }
    // Drives the log's intervals and stands still while Stream moves its own time on. A whole
    // flood therefore falls into one interval. It is declared before the scope that installs it,
    // so it is destroyed after it.
    platform::base::ManualClock clock{5000};
    platform::base::ScopedClock scopedClock{clock};
};

TEST_F(WindowFlood, RequestsKeepOneAskerAndTheAnswerGoesToTheNameShown) {
    Stream(Repeat(3000, [](int i) {
        return "_COMMAND_SUCCESS_[[ISADDFRIENDLIST:a" + std::to_string(i) + "]]";
    }));
    ASSERT_TRUE(Dialog().IconShown());
    // While just the icon is shown, each new request replaces the name, so the last of a0 to a2999
    // remains, with one log line for all 3000.
    EXPECT_STREQ(Dialog().requester, "a2999");
    EXPECT_EQ(LogLinesWith("friend request icon for"), 1);
    Over(Dialog().iconWindow);
    Press(2);
    ASSERT_TRUE(Dialog().DialogShown());
    // Requests while the player reads the name do not change whom the answer is for.
    Stream(Repeat(500, [](int i) {
        return ":srv PRIVMSG Hero :_ISADDFRIENDLIST_[[b" + std::to_string(i) + "]]";
    }));
    EXPECT_STREQ(Dialog().requester, "a2999");
    EXPECT_FALSE(Dialog().IconShown());
    // b0 is the first request held, and the next check finds no further line of that kind for the
    // other 499.
    EXPECT_EQ(LogLinesWith("friend request of b0 held"), 1);
    EXPECT_EQ(LogLinesWith("held, another is answered"), 1);
    Over(Dialog().dialog);
    net.sent.clear();
    Press(3);
    // The answer goes to the name that was on screen. None of the held names is kept, so the
    // client asks the server for the next.
    EXPECT_EQ(net.sent, "SETFRIENDTRUST a2999 20\r\nISADDFRIENDLIST\r\n");
}

TEST_F(WindowFlood, ConversationsStayFourAndTheirLinesAndLogBounded) {
    const char* pals[] = {"Walker", "Kim", "Lee", "Max", "Ned"};
    // Channels 10 to 14, one per friend. The first four fill the slots and Ned's invitation finds
    // none.
    Stream(Repeat(5, [&](int i) {
        return ":" + std::string(pals[i]) + "!u@h INVITE Hero :#" + std::to_string(10 + i);
    }));
    const size_t chatBefore = chatLines.size();
    Stream(Repeat(6000, [&](int i) {
        const std::string pal = pals[i % 5];
        if (i % 100 == 99)  // the fifth asks again and again
            return std::string(":Ned!u@h INVITE Hero :#14");
        if (i % 3 == 0)
            return ":" + pal + "!u@h PRIVMSG Hero : private " + std::to_string(i);
        return ":" + pal + "!u@h PRIVMSG #" + std::to_string(10 + i % 5) + " : 2@line " +
               std::to_string(i);
    }));
    EXPECT_EQ(window->ChatCount(), InterMessenger::kChatSlots);
    for (InterMessengerChat* c : window->chats) {
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->LineCount(), kBoxMessageLines) << c->partnerId;
        EXPECT_EQ(c->LineText(kBoxMessageLines - 1).substr(0, 7), "line 59") << c->partnerId;
    }
    EXPECT_EQ(LogLinesWith("Messenger: conversation"), 1);
    EXPECT_EQ(LogLinesWith("Messenger: invitation of"), 1);
    EXPECT_EQ(LogLinesWith("Messenger: line from"), 1);
    // The player's own line is logged apart from the partners' flood.
    Type(Chat(0), "mine");
    // Logged at once although the partners' lines are already being held back within the same
    // interval.
    EXPECT_EQ(LogLinesWith("Messenger: line from Hero"), 1);
    // Every third line is private, 2000 of 6000, less the 20 whose number also ends in 99 and
    // which became invitations: 1980.
    EXPECT_EQ(chatLines.size() - chatBefore, 1980u);  // the game chat's box keeps its own bound
    // A minute on, each kind speaks again, with the count of what it left out.
    clock.Advance(kMessengerLogIntervalMs);
    Stream(":Lee!u@h PRIVMSG #12 : 2@again\r\n");
    EXPECT_EQ(LogLinesWith("Messenger: line from Lee"), 1);
    EXPECT_EQ(LogLinesWith("Messenger: line from"), 3);
    EXPECT_EQ(LogLinesWith("more \"messenger conversation line\" lines were left out"), 1);
}

TEST_F(WindowFlood, ListsStayWithinWhatTheGroupsHold) {
    // 150 groups named in one list; friends in blocks of some 8 KB, the most of them in the
    // default group or in groups that do not exist.
    std::string groups;
    for (int g = 1; g <= 150; ++g)
        groups += (g > 1 ? "," : "") + std::string("g") + std::to_string(g) + "," +
                  std::to_string(g);
    Stream("_COMMAND_SUCCESS_[[GETGROUPLIST:" + groups + "]]\r\n");
    // 150 groups are offered, and the default group counts towards the limit.
    EXPECT_EQ(GroupCount(), kMessengerGroupLimit);
    std::string stream;
    const int friends = 10500;
    for (int i = 0; i < friends;) {
        std::string block;
        // A block closes with the entry that takes it to 8000 bytes or beyond. The first 2000
        // friends go to groups 0 to 99, 20 in each; the rest name groups 100 to 149.
        for (; i < friends && block.size() < 8000; ++i)
            block += (block.empty() ? "" : ",") + std::string("f") + std::to_string(i) + ",x," +
                     std::to_string(i < 2000 ? i % 100 : 100 + i % 50);
        // All blocks but the last are marked as continued, so the client has one list of 10500
        // entries, and the removal of old friends waits for its end.
        stream += std::string(i < friends ? "_COMMAND_CONTINUE_" : "_COMMAND_SUCCESS_") +
                  "[[GETFRIENDLIST:" + block + "]]\r\n";
    }
    // Cleared after the group list, so that the requests counted below come from the friend list.
    net.sent.clear();
    Stream(stream);
    int listed = 0;
    for (ListGroup* g : window->friendList->groups) {
        if (!g)
            continue;
        const int n = window->GroupFriendCount(g);
        EXPECT_LE(n, kMessengerFriendLimit) << g->groupId;
        listed += n;
    }
    EXPECT_LE(listed, kMessengerListedFriends);
    // The fixture's five friends held places of the default group until the list ended.
    EXPECT_EQ(listed, 99 * 20 + kMessengerFriendLimit - 5);
    // Only listed friends are asked for their areas, ten to a request.
    EXPECT_EQ(Count(net.sent, "GETUSERAREA "), (listed + 9) / 10);
    EXPECT_EQ(Count(net.sent, "GETIGNORELIST"), (listed + 9) / 10);
    EXPECT_EQ(LogLinesWith("a friend list of 10500 entries read up to 10000"), 1);
}

}  // namespace
}  // namespace irctest
