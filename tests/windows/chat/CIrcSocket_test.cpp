// The messenger's connection over a scripted socket: the framing of received lines, connecting,
// notices and closing, every request's command line, and the events of the server's lines.
#include <algorithm>
#include <cstdio>

#include "IrcFixture.h"
#include "platform/base/Clock.h"

namespace irctest {
namespace {

using namespace irc;
using Events = std::vector<Event>;

// --- connection ---------------------------------------------------------------------------

using IrcConnection = IrcFixture;

TEST_F(IrcConnection, LinesEndAtCrLfOnly) {
    Connected();
    // Receive passes raw bytes through the framing, and only the JOIN events are compared, so a
    // wrongly split line shows up as an extra or a missing nick. In the second case the lone LF
    // keeps both JOINs in one line, and that line yields only a.
    struct Case {
        const char* bytes;
        std::vector<std::string> joins;  // the nicks of the JOIN lines read
    } cases[] = {
        {"\n", {}},
        {":a!u@h JOIN :#r\n:b!u@h JOIN :#r\r\n", {"a"}},  // LF alone does not end the first
        {":a!u@h JOIN :#r\rX\r\n", {"a"}},                // nor a CR before another byte
        {":a!u@h JOIN :#r\r\r\n", {"a"}},                 // CR CR LF does
        {":a!u@h JOIN :#r\r\n:b!u@h JOIN :#s\r\n", {"a", "b"}},
    };
    for (const Case& c : cases) {
        client.events.clear();
        Receive(c.bytes);
        std::vector<std::string> nicks;
        // JOIN data is the nick, the channel and an empty last field, parted by bars as in a|r|,
        // so the text before the first bar is the nick.
        for (const Event& e : client.events)
            if (e.kind == IRC_EVT_JOIN)
                nicks.push_back(e.data.substr(0, e.data.find('|')));
        EXPECT_EQ(nicks, c.joins) << c.bytes;
        // What is left of a line without its end waits; clear it for the next case.
        Receive("\r\n");
    }
}

TEST_F(IrcConnection, TheWelcomeHoldsTheNextLineForTheNextNotice) {
    Connected();
    // Both lines arrive together, but handling stops at the welcome: the log-in is raised and the
    // JOIN stays in the buffer.
    Receive("Welcome_test_server hi\r\n:a!u@h JOIN :#r\r\n");
    EXPECT_EQ(client.events, (Events{{IRC_EVT_LOGIN, "5020"}}));
    // No new bytes come with this notice; it only releases the held JOIN. The channel #r is
    // reported without its #.
    Notice(kNoticeRead);
    ASSERT_EQ(client.events.size(), 2u);
    EXPECT_EQ(client.events[1], (Event{IRC_EVT_JOIN, "a|r|"}));
}

TEST_F(IrcConnection, AnOverlongLineIsDroppedWholeAndLogged) {
    Connected();
    // The overlong line ends in JOIN on purpose: a reader that threw away the beginning and took
    // the tail for a line of its own could raise a false event. The normal line behind it must
    // still be read.
    Receive(":a!u@h PRIVMSG me :" + std::string(9000, 'x') + " JOIN\r\n:b!u@h JOIN :#r\r\n");
    EXPECT_EQ(client.events, (Events{{IRC_EVT_JOIN, "b|r|"}}));
    const auto lines = log.Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("TEMPSTR_LEN over") != std::string::npos;
    }));
}

TEST_F(IrcConnection, ConnectResults) {
    // Zero means that the attempt has begun, not that the connection stands. The state is 1 until
    // the connect notice arrives and 2 once connected.
    EXPECT_EQ(client.Connect("127.0.0.1", "15000"), 0);
    EXPECT_EQ(CIrcSocket::connectState, 1);
    EXPECT_EQ(client.Connect("127.0.0.1", "15001"), 4);  // while connecting nothing is done
    EXPECT_EQ(net.startups, 1);
    EXPECT_TRUE(net.closed.empty());

    // The state is shared by the class, and while it is 1 a further Connect only returns 4.
    // Setting it to 0 by hand lets the next call reach its own failure. After that each failed
    // attempt has to put it back to 0 itself, or the following one would return 4 as well.
    CIrcSocket::connectState = 0;
    EXPECT_EQ(client.Connect("messenger.example", "15000"), 7);  // not a dotted address
    // A failed attempt leaves 99 as the closing word and -1 as the socket, so nothing of it can be
    // taken for a live connection.
    EXPECT_EQ(CIrcSocket::ClosingWord(), 99);
    EXPECT_EQ(CIrcSocket::connectState, 0);
    EXPECT_EQ(CIrcSocket::ServerSocket(), -1);

    net.connectError = 10061;  // refused at once
    EXPECT_EQ(client.Connect("127.0.0.1", "15000"), 7);
    net.connectError = 0;
    net.selectFails = true;
    EXPECT_EQ(client.Connect("127.0.0.1", "15000"), -1);
    // This list holds all events since the start of the test, so it also shows that the earlier
    // results 4 and 7 raised none. Only the failed select reports an error of its own, -5001.
    EXPECT_EQ(client.events, (Events{{IRC_EVT_ERROR, "-5001"}}));
    net.selectFails = false;
    net.openFails = true;
    EXPECT_EQ(client.Connect("127.0.0.1", "15000"), 6);
    // The socket layer was started once for all of these; it stops with the process.
    EXPECT_EQ(net.startups, 1);
    // Resetting the shared state is what stops the socket layer here: one start-up for all
    // attempts is matched by one clean-up.
    CIrcSocket::ResetShared();
    EXPECT_EQ(net.cleanups, 1);
}

TEST_F(IrcConnection, StartUpFailureIsFive) {
    net.startupFails = true;
    // The code 5 is kept for a socket layer that does not start; a socket that cannot be opened
    // gives 6, and a bad address or a refused connect gives 7.
    EXPECT_EQ(client.Connect("127.0.0.1", "15000"), 5);
    EXPECT_EQ(CIrcSocket::ClosingWord(), 99);
}

TEST_F(IrcConnection, ANewAttemptClosesTheOldSocketAndIgnoresItsNotices) {
    Connected();
    const int old = CIrcSocket::ServerSocket();
    IrcRequestBlock b;
    b.SetName("127.0.0.1");
    b.SetPort("15001");
    // A connect request replaces the standing connection and closes its socket first.
    client.Request(IRC_REQ_CONNECT, &b);
    EXPECT_EQ(net.closed, (std::vector<int>{old}));
    const int now = CIrcSocket::ServerSocket();
    // The two numbers have to differ, because the socket number in a notice is what tells late
    // notices of the old connection from those of the new one.
    EXPECT_NE(now, old);
    // The third argument names the socket the notice belongs to. If this late close were obeyed,
    // the running attempt would be marked as lost and set back to state 0, and the connect notice
    // below would have nothing to complete.
    Notice(kNoticeClose, 0, old);  // the old socket's late close notice
    EXPECT_TRUE(client.events.empty());
    EXPECT_EQ(CIrcSocket::connectionLost, 0);
    EXPECT_EQ(CIrcSocket::connectState, 1);
    Notice(kNoticeConnect);
    EXPECT_EQ(client.events, (Events{{IRC_EVT_CONNECTED, "5010"}}));
}

TEST_F(IrcConnection, ConnectNotices) {
    client.Connect("127.0.0.1", "15000");
    // The second argument is the error carried by the notice. A connect notice with an error ends
    // the attempt: event -5008, connectionLost set, state 0 and no socket.
    Notice(kNoticeConnect, 10061);
    EXPECT_EQ(client.events, (Events{{IRC_EVT_ERROR, "-5008"}}));
    EXPECT_EQ(CIrcSocket::connectionLost, 1);
    EXPECT_EQ(CIrcSocket::connectState, 0);
    EXPECT_EQ(CIrcSocket::ServerSocket(), -1);

    client.events.clear();
    Connected(1);  // kill mode: its own connected kind
    client.Connect("127.0.0.1", "15000");
    IrcRequestBlock b;
    b.SetName("127.0.0.1");
    b.SetPort("15000");
    // The request code decides which event the connect notice raises: this one gives the kill kind
    // with 5011, while the plain request gives IRC_EVT_CONNECTED with 5010.
    client.Request(IRC_REQ_CONNECT_KILL, &b);
    Notice(kNoticeConnect);
    EXPECT_EQ(client.events.back(), (Event{IRC_EVT_CONNECTED_KILL, "5011"}));
}

TEST_F(IrcConnection, CloseNoticeAndClosingTwice) {
    Connected();
    net.inbox = ":a!u@h JOIN :#r\r\n";  // what came before the close is read first
    Notice(kNoticeClose);
    EXPECT_EQ(client.events, (Events{{IRC_EVT_JOIN, "a|r|"}, {IRC_EVT_CLOSED, ""}}));
    EXPECT_EQ(CIrcSocket::connectionLost, 1);
    EXPECT_EQ(CIrcSocket::connectState, 0);
    EXPECT_EQ(net.closed.size(), 1u);
    // The close notice has already closed the socket, so both calls find none and must do nothing.
    // Closing the same number again could hit a socket opened in the meantime.
    client.CloseConnection();
    client.CloseConnection();
    EXPECT_EQ(net.closed.size(), 1u);
}

TEST_F(IrcConnection, QuitSendsQuitAndEndsWithClosingWordZero) {
    Connected();
    // The request needs no block. The line has to go out before the socket is closed, and the
    // closing word 0 sets this wanted end apart from the 99 of a failed connect.
    client.Request(IRC_REQ_QUIT, nullptr);
    EXPECT_EQ(net.sent, "QUIT\r\n");
    EXPECT_EQ(CIrcSocket::connectState, 0);
    EXPECT_EQ(CIrcSocket::ClosingWord(), 0);
    EXPECT_TRUE(client.events.empty());  // no offline warning for a quit
}

TEST_F(IrcConnection, APartialSendIsCompletedOnTheWritableNotice) {
    Connected();
    // The socket takes 4 of the 15 bytes of the first line, so 11 wait. The second line adds its
    // 14 behind them, which makes 25 queued bytes, and the order of the lines is kept.
    net.sendLimit = 4;
    EXPECT_EQ(client.SendLine("GETFRIENDLIST"), 1);
    EXPECT_EQ(client.SendLine("GETGROUPLIST"), 1);  // queued behind the first
    EXPECT_EQ(net.sent, "GETF");
    // The writable notice is asked for only while bytes are queued. Without it nothing would start
    // the rest of the send, and once the queue is empty it is dropped again.
    EXPECT_EQ(net.selects.back(), kNoticeRead | kNoticeClose | kNoticeWrite);
    net.sendLimit = -1;
    Notice(kNoticeWrite);
    EXPECT_EQ(net.sent, "GETFRIENDLIST\r\nGETGROUPLIST\r\n");
    EXPECT_EQ(CIrcSocket::QueuedBytes(), 0u);
    EXPECT_EQ(net.selects.back(), kNoticeRead | kNoticeClose);

    // An error from the socket is not the same as a partial send: the line is refused with 0 and
    // -5000 is raised, instead of being queued for later.
    net.sendError = 10054;
    EXPECT_EQ(client.SendLine("GETFRIENDLIST"), 0);
    EXPECT_EQ(client.events, (Events{{IRC_EVT_ERROR, "-5000"}}));
}

TEST_F(IrcConnection, LinesThatCannotGoOutRaiseASendError) {
    Connected();
    struct Case {
        // A line may hold 4998 characters, 5000 bytes with its CR LF, so 4999 is one too many. A
        // CR or LF inside the text is refused because the server could read what follows it as a
        // second command, as with the QUIT in the second case.
        std::string line;
    } cases[] = {{std::string(4999, 'a')}, {"PRIVMSG a : x\r\nQUIT"}, {"PONG :a\rb"}};
    for (const Case& c : cases) {
        client.events.clear();
        EXPECT_EQ(client.SendLine(c.line), 0);
        EXPECT_EQ(client.events, (Events{{IRC_EVT_ERROR, "-5000"}}));
    }
    // A refused line is dropped whole; no part of it, not even the text before the inner CR LF,
    // reaches the socket.
    EXPECT_EQ(net.sent, "");
    EXPECT_EQ(client.SendLine(std::string(4998, 'a')), 1);
}

// --- commands -----------------------------------------------------------------------------

using IrcCommands = IrcFixture;

TEST_F(IrcCommands, EveryCodeSendsItsLine) {
    Connected();
    IrcRequestBlock login;
    // Log in first, as a request in normal use would, and then clear what the log-in itself sent.
    login.SetName("Hero");
    client.Request(IRC_REQ_LOGIN, &login);
    net.sent.clear();
    struct Case {
        // One row per request code with the block fields it reads. The separators differ between
        // commands: ADDFRIENDLIST joins name and number with a comma, CHGGROUPIDX with a space and
        // CHGGROUPNAME with an arrow.
        int code;
        const char* name;
        int number;
        const char* extra;  // the second text, the entry channel or the new name
        const char* line;
    } cases[] = {
        {IRC_REQ_KEEPALIVE, "", 0, "", "DUMMYMSG"},
        {IRC_REQ_GET_ALL_LISTS, "", 0, "", "GETALLLIST"},
        {IRC_REQ_ADD_FRIEND, "Kim", 3, "", "ADDFRIENDLIST Kim,3"},
        {IRC_REQ_ADD_FRIEND_EX, "Kim", 3, "memo", "ADDFRIENDLIST Kim,3,memo"},
        {IRC_REQ_DEL_FRIEND, "Kim", 0, "", "DELFRIENDLIST Kim"},
        {IRC_REQ_DEL_ALL_FRIENDS, "", 0, "", "ALLDELETEFRIENDLIST DELKEY"},
        {IRC_REQ_GET_FRIENDS_BY_GROUP, "", 0, "", "GETFRIENDLISTBYGNAME"},
        {IRC_REQ_GET_FRIENDS, "", 0, "", "GETFRIENDLIST"},
        {IRC_REQ_ASK_ADDED, "", 0, "", "ISADDFRIENDLIST"},
        {IRC_REQ_TRUST_99, "Kim", 0, "", "SETFRIENDTRUST Kim 99"},
        {IRC_REQ_TRUST_20, "Kim", 0, "", "SETFRIENDTRUST Kim 20"},
        {IRC_REQ_ADD_GROUP, "G", 0, "", "ADDGROUPLIST G"},
        {IRC_REQ_DEL_GROUP, "G", 0, "", "DELGROUPLIST G"},
        {IRC_REQ_GET_GROUPS, "", 0, "", "GETGROUPLIST"},
        {IRC_REQ_ADD_BLACK, "Kim", 0, "", "ADDBLACKLIST Kim"},
        {IRC_REQ_DEL_BLACK, "Kim", 0, "", "DELBLACKLIST Kim"},
        {IRC_REQ_GET_BLACKS, "", 0, "", "GETBLACKLIST"},
        {IRC_REQ_ADD_IGNORE, "Kim", 0, "", "ADDIGNORELIST Kim"},
        {IRC_REQ_DEL_IGNORE, "Kim", 0, "", "DELIGNORELIST Kim"},
        {IRC_REQ_GET_IGNORES, "", 0, "", "GETIGNORELIST"},
        {IRC_REQ_RENAME_GROUP, "A", 0, "B", "CHGGROUPNAME A->B"},
        {IRC_REQ_MOVE_GROUP, "Kim", 2, "", "CHGGROUPIDX Kim 2"},
        {IRC_REQ_SET_AREA, "Dev@0", 0, "", "USERAREA Dev@0"},
        {IRC_REQ_SET_DATA, "d", 0, "", "USERDATA d"},
        {IRC_REQ_SET_INFO, "Kim", 0, "", "USERINFO -all Kim"},
        {IRC_REQ_GET_AREA, "Kim", 0, "", "GETUSERAREA Kim"},
        {IRC_REQ_GET_DATA, "Kim", 0, "", "GETUSERDATA Kim"},
        {IRC_REQ_GET_INFO, "Kim", 0, "", "GETUSERINFO -all Kim"},
        {IRC_REQ_JOIN, "", 0, "room", "JOIN #room"},
        {IRC_REQ_PART, "", 0, "room", "PART #room"},
        {IRC_REQ_INVITE, "Kim", 0, "room", "INVITE Kim #room"},
        {IRC_REQ_INVITE2, "Kim", 0, "room", "INVITE2 Kim #room"},
        {IRC_REQ_WHO, "room", 0, "", "WHO #room"},
        {IRC_REQ_SET_NICKNAME, "Nick", 0, "", "CHGNICKNAME Nick"},
        {IRC_REQ_SET_CHATCOLOR, "3", 0, "", "CHGCHATCOLOR 3"},
    };
    // The delete key comes from the messenger's settings and not from the block, and goes out as
    // the argument of ALLDELETEFRIENDLIST.
    Messenger().deleteKey = "DELKEY";
    for (const Case& c : cases) {
        IrcRequestBlock b;
        b.SetName(c.name);
        b.SetNumber(c.number);
        // The extra text belongs in a different field depending on the code. JOIN, PART and the
        // invites read the entry channel, while WHO takes its room from the name; in all of them
        // the # is added by the client.
        if (c.code == IRC_REQ_ADD_FRIEND_EX)
            b.SetSecond(c.extra);
        else if (c.code == IRC_REQ_RENAME_GROUP)
            b.SetNewName(c.extra);
        else if (*c.extra)
            b.SetEntryChannel(c.extra);
        net.sent.clear();
        client.Request(c.code, &b);
        // The whole output is compared, so a request that sent a second line or forgot the CR LF
        // would fail here.
        EXPECT_EQ(net.sent, std::string(c.line) + "\r\n") << c.code;
    }
    EXPECT_TRUE(client.events.empty());
}

TEST_F(IrcCommands, MessageViewCodes) {
    Connected();
    IrcRequestBlock b;
    // These codes read the message fields of the block directly, and each one picks its own: the
    // saved message names sender and target, the channel message uses the channel and leaves the
    // target out.
    std::strcpy(b.sender, "Hero");
    std::strcpy(b.target, "Kim");
    std::strcpy(b.channel, "room");
    std::strcpy(b.text, "hello there");
    const struct {
        int code;
        const char* line;
    } cases[] = {
        {IRC_REQ_PRIVMSG, "PRIVMSG Kim : hello there"},
        {IRC_REQ_SAVE_MSG, "SAVEMSG Hero Kim hello there"},
        {IRC_REQ_PRIVMSG_PREFIXED, "PRIVMSG Kim : [pre] hello there"},
        {IRC_REQ_CHANNEL_MSG, "PRIVMSG #room : hello there"},
    };
    IrcRequestBlock prefix;
    prefix.SetName("[pre]");
    // Setting the prefix is answered by an event. It is set before all cases, yet only the
    // prefixed code puts it in front of the text; the plain PRIVMSG in the first row stays without
    // it.
    client.Request(IRC_REQ_SET_PREFIX, &prefix);
    EXPECT_EQ(client.events, (Events{{IRC_EVT_PREFIX, "[pre]"}}));
    for (const auto& c : cases) {
        net.sent.clear();
        client.Request(c.code, &b);
        EXPECT_EQ(net.sent, std::string(c.line) + "\r\n");
    }
    // A saved message longer than any fixed line buffer still goes out whole.
    std::memset(b.text, 'x', sizeof b.text - 1);
    net.sent.clear();
    client.Request(IRC_REQ_SAVE_MSG, &b);
    // The text field holds 500 bytes. The fill covers 499 of them and leaves the last one as the
    // ending NUL, so all 499 characters have to arrive.
    EXPECT_EQ(net.sent, "SAVEMSG Hero Kim " + std::string(499, 'x') + "\r\n");
}

TEST_F(IrcCommands, UserKillSendsTheIdBeforeItsProcessMark) {
    Connected();
    const struct {
        // The id is cut where PID:[ begins, and the blank before it stays, which is why the first
        // line ends in a space. Without the mark nothing is taken as the id and the command goes
        // out with an empty one.
        const char* id;
        const char* line;
    } cases[] = {{"Kim PID:[42]", "USERKILL Kim \r\n"}, {"Kim", "USERKILL \r\n"}};
    for (const auto& c : cases) {
        IrcRequestBlock b;
        b.SetName(c.id);
        client.Request(IRC_REQ_LOGIN, &b);
        net.sent.clear();
        // The request carries no block: the id is the one remembered from the log-in just before.
        client.Request(IRC_REQ_USERKILL, nullptr);
        EXPECT_EQ(net.sent, c.line);
    }
}

TEST_F(IrcCommands, BothLogInSequences) {
    // The service domain has to be set before the kill log-in, which sends it in its PASS line.
    Messenger().serviceDomain = "service.example";
    Connected();
    IrcRequestBlock b;
    b.SetName("Hero");
    client.Request(IRC_REQ_LOGIN, &b);
    EXPECT_EQ(net.sent, "NICK Hero\r\nUSER Hero * * Hero\r\n");
    EXPECT_EQ(CIrcSocket::OwnId(), "Hero");
    EXPECT_EQ(CIrcSocket::LoginMode(), 0);
    net.sent.clear();
    // The kill log-in puts ID and PASS in front of the usual NICK and USER lines and switches the
    // log-in mode from 0 to 1.
    client.Request(IRC_REQ_LOGIN_KILL, &b);
    EXPECT_EQ(net.sent, "ID Hero\r\nPASS service.example\r\nNICK Hero\r\nUSER Hero * * Hero\r\n");
    EXPECT_EQ(CIrcSocket::LoginMode(), 1);
    // The same welcome line means something else in mode 1: it raises the kill kind with 5021
    // instead of IRC_EVT_LOGIN with 5020.
    EXPECT_EQ(Line("Welcome_test_server"), 1);
    EXPECT_EQ(client.events, (Events{{IRC_EVT_LOGIN_KILL, "5021"}}));
    // The other log-in answers; this one goes back to the normal mode.
    client.events.clear();
    EXPECT_EQ(Line(":Hero!u@h PRIVMSG Hero : (Hero:Hero)Userkill_End"), 1);
    EXPECT_EQ(client.events, (Events{{IRC_EVT_USERKILL_END, "Hero"}}));
    EXPECT_EQ(CIrcSocket::LoginMode(), 0);
}

TEST_F(IrcCommands, OfflineWarningThenSendError) {
    Connected();
    IrcRequestBlock b;
    b.SetName("Hero");
    client.Request(IRC_REQ_LOGIN, &b);
    client.CloseConnection();
    // Drop what closing may have raised, so that only the events of the next request are compared.
    client.events.clear();
    b.SetName("Kim");
    client.Request(IRC_REQ_TRUST_99, &b);
    // Two steps report here: the request warns with -1004 because a user was logged in, and then
    // the send fails with -5000 because there is no connection.
    EXPECT_EQ(client.events, (Events{{IRC_EVT_ERROR, "-1004"}, {IRC_EVT_ERROR, "-5000"}}));
    // Before any log-in there is no warning, only the failed send.
    CIrcSocket::ResetShared();
    client.events.clear();
    client.Request(IRC_REQ_GET_FRIENDS, nullptr);
    EXPECT_EQ(client.events, (Events{{IRC_EVT_ERROR, "-5000"}}));
}

// --- replies and events -------------------------------------------------------------------

using IrcReplies = IrcFixture;

TEST_F(IrcReplies, TranscriptTable) {
    // Chat events carry four fields parted by bars: sender, target, channel and text. A private
    // message gives Kim|||hello and a channel message Kim||room|hi all, so the channel field tells
    // them apart even without the kind.
    struct Case {
        const char* line;
        Events events;
        const char* sent;  // what the client answers
    } cases[] = {
        {"_ERROR_ALREADY_CONNECTED_", {{IRC_EVT_LOGIN, "-1010"}}, ""},
        {":srv 433 * Hero :Nickname is already in use", {{IRC_EVT_LOGIN, "-1011"}}, ""},
        {":srv 437 * Hero :Nick/channel is temporarily unavailable", {{IRC_EVT_LOGIN, "-1012"}},
         ""},
        {"Welcome_test_server Hero", {{IRC_EVT_LOGIN, "5020"}}, ""},
        {":srv NOTICE Hero :reject command", {{IRC_EVT_ERROR, "-1005"}}, ""},
        {":srv 421 Hero FOO :Unknown command", {{IRC_EVT_ERROR, "-1006"}}, ""},
        {":srv NOTICE Hero :NO_SETTING_SERVICE", {{IRC_EVT_ERROR, "-1013"}}, ""},
        {":Kim!u@h JOIN :#room", {{IRC_EVT_JOIN, "Kim|room|"}}, ""},
        {":Hero!u@h JOIN :#room", {{IRC_EVT_JOIN, "Hero|room|"}}, "MODE #room\r\n"},
        {":Kim!u@h PART #room :bye", {{IRC_EVT_PART, "Kim|room|"}}, ""},
        {":Kim!u@h PART #room", {{IRC_EVT_PART, "Kim||"}}, ""},
        {":Kim!u@h QUIT :gone", {{IRC_EVT_PART, "Kim||"}}, ""},
        {":srv 353 Hero = #room :@Kim Hero", {{IRC_EVT_NAMES, "|room|Kim Hero"}}, ""},
        {":srv 353 Hero = #room :Kim Hero", {{IRC_EVT_NAMES, "|room|"}}, ""},
        {":srv 366 Hero #room :End of NAMES list", {}, ""},
        {":Kim!u@h INVITE Hero :#room", {{IRC_EVT_INVITE, "Kim|room|"}}, ""},
        {":Kim!u@h INVITE2 Hero :#room", {{IRC_EVT_INVITE2, "Kim|room|"}}, ""},
        {"PING :srv.token", {}, "PONG :srv.token\r\n"},
        {":srv 403 Hero #x :No such channel", {{IRC_EVT_ERROR, "-1070"}}, ""},
        {":srv 443 Hero Kim #x :is already on channel", {{IRC_EVT_ERROR, "-1050"}}, ""},
        {":srv 442 Hero #x :You're not on that channel", {{IRC_EVT_ERROR, "-1060"}}, ""},
        {":srv 405 Hero #x :too many", {{IRC_EVT_ERROR, "-1071"}}, ""},
        {":srv 401 Hero Kim :No such nick", {{IRC_EVT_ERROR, "-1002"}}, ""},
        {":Kim!u@h PRIVMSG Hero : hello", {{IRC_EVT_PRIVMSG, "Kim|||hello"}}, ""},
        {":Kim!u@h PRIVMSG #room : hi all", {{IRC_EVT_CHANNEL_MSG, "Kim||room|hi all"}}, ""},
        // Chat text holding command words stays text.
        {":Kim!u@h PRIVMSG Hero : JOIN the PARTY, QUIT, 353, ping",
         {{IRC_EVT_PRIVMSG, "Kim|||JOIN the PARTY, QUIT, 353, ping"}}, ""},
        {":Kim!u@h PRIVMSG Hero : Nickname is already in use",
         {{IRC_EVT_PRIVMSG, "Kim|||Nickname is already in use"}}, ""},
        {":srv PRIVMSG Hero :_FRIENDLOGINCHECK_ON_[[Kim]]", {{IRC_EVT_FRIEND_ON, "Kim"}}, ""},
        {":srv PRIVMSG Hero :_FRIENDLOGINCHECK_OFF_[[Kim]]", {{IRC_EVT_FRIEND_OFF, "Kim"}}, ""},
        {":Kim!u@h PRIVMSG Hero : _ISADDFRIENDLIST_[[Kim]]", {{IRC_EVT_ADDED_BY, "Kim"}}, ""},
        {":srv 352 Hero #room u h srv Kim H :0 Kim", {}, ""},
        {"something else", {}, ""},
        {"", {}, ""},
    };
    for (const Case& c : cases) {
        // Every row gets a connection of its own, because some lines, such as the refused nicks,
        // close it, and events of one row must not reach the next.
        Connected();
        IrcRequestBlock b;
        // The log-in makes Hero the client's own nick. It matters for the JOIN rows: only the
        // client's own JOIN is answered with a MODE request for the room, while Kim's raises the
        // event alone.
        b.SetName("Hero");
        client.Request(IRC_REQ_LOGIN, &b);
        net.sent.clear();
        Line(c.line);
        EXPECT_EQ(client.events, c.events) << c.line;
        EXPECT_EQ(net.sent, c.sent) << c.line;
    }
}

TEST_F(IrcReplies, RefusalsCloseTheConnection) {
    for (const char* line : {"_ERROR_ALREADY_CONNECTED_", ":srv 433 * Hero :Nickname is already in use",
                             ":srv 437 * Hero :Nick/channel is temporarily unavailable"}) {
        Connected();
        // A result of 2 or more means that the line ended the connection. The welcome gives 1, and
        // lines after which reading simply goes on give 0.
        EXPECT_GE(Line(line), 2);
        EXPECT_EQ(CIrcSocket::connectState, 0) << line;
        EXPECT_EQ(CIrcSocket::ServerSocket(), -1) << line;
    }
}

TEST_F(IrcReplies, SuccessBlocks) {
    struct Case {
        // The part after the success marker. Most blocks are a command name with an optional value
        // after the colon. NOT_FOUND_RESULT becomes an empty-list event for the four list commands
        // shown and error -1021 for GETUSERAREA.
        const char* block;
        // The data is not the raw value in every row: area and data lists lose their inner
        // brackets, GETLISTALL keeps a pair around each part, USERDATA reports nothing of its
        // value, and a block without its closing brackets gives an empty value.
        Events events;
    } cases[] = {
        {"[[GETFRIENDLIST:NOT_FOUND_RESULT]]", {{IRC_EVT_FRIEND_LIST_EMPTY, ""}}},
        {"[[GETGROUPLIST:NOT_FOUND_RESULT]]", {{IRC_EVT_GROUP_LIST_EMPTY, ""}}},
        {"[[GETBLACKLIST:NOT_FOUND_RESULT]]", {{IRC_EVT_BLACK_LIST_EMPTY, ""}}},
        {"[[DELFRIENDLIST:NOT_FOUND_RESULT]]", {{IRC_EVT_IGNORE_LIST_EMPTY, ""}}},
        {"[[GETUSERAREA:NOT_FOUND_RESULT]]", {{IRC_EVT_ERROR, "-1021"}}},
        {"[[ISADDFRIENDLIST:Kim]]", {{IRC_EVT_ADDED_BY, "Kim"}}},
        {"[[GETFRIENDLIST:Friends,Walker,0]]", {{IRC_EVT_FRIEND_LIST, "Friends,Walker,0"}}},
        {"[[GETFRIENDLISTBYGNAME:x]]", {{IRC_EVT_FRIEND_LIST_BY_GROUP, "x"}}},
        {"[[GETGROUPLIST:1,Friends]]", {{IRC_EVT_GROUP_LIST, "1,Friends"}}},
        {"[[GETIGNORELIST:Kim]]", {{IRC_EVT_IGNORE_LIST, "Kim"}}},
        {"[[GETBLACKLIST:Kim]]", {{IRC_EVT_BLACK_LIST, "Kim"}}},
        {"[[GETLISTALL:a]],[[GETLISTALL:b]]", {{IRC_EVT_ALL_LISTS, "[[a]],[[b]]"}}},
        {"[[DELFRIENDLIST]]", {{IRC_EVT_FRIEND_DELETED, ""}}},
        {"[[ALLDELETEFRIENDLIST]]", {{IRC_EVT_ALL_FRIENDS_DELETED, ""}}},
        {"[[ADDGROUPLIST]]", {{IRC_EVT_GROUP_ADDED, ""}}},
        {"[[DELGROUPLIST]]", {{IRC_EVT_GROUP_DELETED, ""}}},
        {"[[ADDBLACKLIST]]", {{IRC_EVT_BLACK_ADDED, ""}}},
        {"[[DELBLACKLIST]]", {{IRC_EVT_BLACK_DELETED, ""}}},
        {"[[ADDIGNORELIST]]", {{IRC_EVT_IGNORE_ADDED, ""}}},
        {"[[DELIGNORELIST:Kim]]", {{IRC_EVT_IGNORE_DELETED, "Kim"}}},
        {"[[CHGGROUPNAME]]", {{IRC_EVT_GROUP_NAME_CHANGED, ""}}},
        {"[[CHGGROUPIDX]]", {{IRC_EVT_GROUP_MOVED, ""}}},
        {"[[GETUSERAREA:[[Kim:Dev@0]]]]", {{IRC_EVT_AREA_LIST, "Kim:Dev@0"}}},
        {"[[GETUSERAREA:[[Kim:Dev@0]],[[Lee:Dev@2]]]]", {{IRC_EVT_AREA_LIST, "Kim:Dev@0,Lee:Dev@2"}}},
        {"[[GETUSERDATA:[[Kim:d]]]]", {{IRC_EVT_DATA_LIST, "Kim:d"}}},
        {"[[GETUSERDATA:[[Kim:d]],[[Lee:e]]]]", {{IRC_EVT_DATA_LIST, "Kim:d,Lee:e"}}},
        {"[[USERAREA:Dev@0]]", {{IRC_EVT_AREA_SET, "Dev@0"}}},
        {"[[USERDATA:x]]", {{IRC_EVT_DATA_SET, ""}}},
        {"[[SAVEMSG]]", {{IRC_EVT_MSG_SAVED, ""}}},
        {"[[CHGCHATCOLOR:3]]", {{IRC_EVT_CHATCOLOR_SET, "3"}}},
        {"[[CHGNICKNAME:Hero]]", {{IRC_EVT_NICKNAME_SET, "Hero"}}},
        {"[[GETFRIENDLIST:no end", {{IRC_EVT_FRIEND_LIST, ""}}},
        {"[[UNKNOWN]]", {}},
    };
    for (const Case& c : cases) {
        // A new connection per block also empties the event list, so each block is judged alone.
        Connected();
        Line(std::string("_COMMAND_SUCCESS_") + c.block);
        EXPECT_EQ(client.events, c.events) << c.block;
    }
}

TEST_F(IrcReplies, AddedAndConfirmedAnswerThePartner) {
    Connected();
    IrcRequestBlock b;
    b.SetName("Hero");
    // Hero must be logged in, because the client puts its own id into the answers it sends to the
    // partners.
    client.Request(IRC_REQ_LOGIN, &b);
    net.sent.clear();
    // The server confirms that Kim was added, and the client itself then tells Kim with a private
    // message. On Kim's side that text is the one which raises IRC_EVT_ADDED_BY.
    Line("_COMMAND_SUCCESS_[[ADDFRIENDLIST:Kim]]");
    Line("_COMMAND_SUCCESS_[[YESADDFRIENDLIST:Lee]]");
    EXPECT_EQ(net.sent,
              "PRIVMSG Kim : _ISADDFRIENDLIST_[[Hero]]\r\nPRIVMSG Lee : _YESADDFRIENDLIST_[[Hero]]\r\n");
    // The first event has no data, while the confirmation names the partner.
    EXPECT_EQ(client.events, (Events{{IRC_EVT_FRIEND_ADDED, ""}, {IRC_EVT_ADD_CONFIRMED, "Lee"}}));
}

TEST_F(IrcReplies, ContinuationBlocksJoinIntoOneList) {
    Connected();
    Line("_COMMAND_CONTINUE_[[GETFRIENDLIST:a]]");
    Line("_COMMAND_CONTINUE_[[GETFRIENDLIST:b]]");
    // A continued block is only stored; nothing is raised until the success block brings the last
    // part.
    EXPECT_TRUE(client.events.empty());
    Line("_COMMAND_SUCCESS_[[GETFRIENDLIST:c]]");
    EXPECT_EQ(client.events, (Events{{IRC_EVT_FRIEND_LIST, "a,b,c"}}));
    // The next list starts afresh.
    Line("_COMMAND_SUCCESS_[[GETFRIENDLIST:d]]");
    // Raising the list also empties the store, otherwise this event would read a,b,c,d.
    EXPECT_EQ(client.events.back(), (Event{IRC_EVT_FRIEND_LIST, "d"}));
    Line("_COMMAND_CONTINUE_[[GETGROUPLIST:NOT_FOUND_RESULT]]");
    // In a continued block a missing list is reported at once as error -1021, unlike the success
    // block, which raises the empty-list event.
    EXPECT_EQ(client.events.back(), (Event{IRC_EVT_ERROR, "-1021"}));
}

// List blocks take a quicker road when nothing else could be read in them; blocks that only
// look like the plain form must still be read as the general rules read them.
TEST_F(IrcReplies, ListBlocksNearThePlainFormReadByTheGeneralRules) {
    using namespace std::string_literals;
    // Long enough to show that the length of a value does not change how it is read, neither for a
    // plain list nor for one that ends in NOT_FOUND_RESULT.
    const std::string longValue(200, 'a');
    const struct {
        const char* name;
        // The line with a NUL needs the s suffix: made from a plain literal, the string would
        // already end at the NUL. That line and the one with an inner CR lose their closing
        // brackets, so their value is empty.
        std::vector<std::string> lines;  // each ends in CR LF as the framing hands it over
        // An empty part still takes its place in the list, which is why some results begin with a
        // comma: an empty first part and then c give ,c.
        Events events;
    } cases[] = {
        {"plain blocks of every list join",
         {"_COMMAND_CONTINUE_[[GETFRIENDLISTBYGNAME:a]]",
          "_COMMAND_SUCCESS_[[GETFRIENDLISTBYGNAME:b]]", "_COMMAND_CONTINUE_[[GETGROUPLIST:g]]",
          "_COMMAND_SUCCESS_[[GETGROUPLIST:h]]", "_COMMAND_CONTINUE_[[GETIGNORELIST:i]]",
          "_COMMAND_SUCCESS_[[GETIGNORELIST:j]]", "_COMMAND_CONTINUE_[[GETFRIENDLIST:]]",
          "_COMMAND_SUCCESS_[[GETFRIENDLIST:" + longValue + "]]"},
         {{IRC_EVT_FRIEND_LIST_BY_GROUP, "a,b"},
          {IRC_EVT_GROUP_LIST, "g,h"},
          {IRC_EVT_IGNORE_LIST, "i,j"},
          {IRC_EVT_FRIEND_LIST, "," + longValue}}},
        {"block word in lower case",
         {"_command_continue_[[GETFRIENDLIST:a]]", "_COMMAND_SUCCESS_[[GETFRIENDLIST:b]]"},
         {{IRC_EVT_FRIEND_LIST, "a,b"}}},
        {"a second block on the line",
         {"_COMMAND_CONTINUE_[[GETFRIENDLIST:a]]_COMMAND_SUCCESS_[[GETGROUPLIST:g]]",
          "_COMMAND_SUCCESS_[[GETFRIENDLIST:b]]"},
         {{IRC_EVT_GROUP_LIST, "g"}, {IRC_EVT_FRIEND_LIST, "a,b"}}},
        {"several blocks",
         {"_COMMAND_CONTINUE_[[GETFRIENDLIST:a]],[[x]]", "_COMMAND_SUCCESS_[[GETFRIENDLIST:b]]"},
         {{IRC_EVT_FRIEND_LIST, "a,b"}}},
        {"not found in a short and in a long value",
         {"_COMMAND_CONTINUE_[[GETFRIENDLIST:NOT_FOUND_RESULT]]",
          "_COMMAND_CONTINUE_[[GETFRIENDLIST:" + longValue + "NOT_FOUND_RESULT]]",
          "_COMMAND_SUCCESS_[[GETGROUPLIST:" + longValue + "NOT_FOUND_RESULT]]"},
         {{IRC_EVT_ERROR, "-1021"}, {IRC_EVT_ERROR, "-1021"}, {IRC_EVT_ERROR, "-1021"}}},
        {"a server text inside the value",
         {"_COMMAND_CONTINUE_[[GETFRIENDLIST:aNO_SETTING_SERVICE]]",
          "_COMMAND_SUCCESS_[[GETFRIENDLIST:b]]"},
         {{IRC_EVT_ERROR, "-1013"}, {IRC_EVT_FRIEND_LIST, "aNO_SETTING_SERVICE,b"}}},
        {"a NUL cuts the line",
         {"_COMMAND_CONTINUE_[[GETFRIENDLIST:a\0b]]"s, "_COMMAND_SUCCESS_[[GETFRIENDLIST:c]]"},
         {{IRC_EVT_FRIEND_LIST, ",c"}}},
        {"a CR inside the value ends it",
         {"_COMMAND_CONTINUE_[[GETFRIENDLIST:a\rb]]", "_COMMAND_SUCCESS_[[GETFRIENDLIST:c]]"},
         {{IRC_EVT_FRIEND_LIST, ",c"}}},
    };
    for (const auto& c : cases) {
        // Connecting again empties the stored lists, so parts left by one case cannot join the
        // lists of the next.
        Connected();
        for (const std::string& l : c.lines)
            Line(l);
        EXPECT_EQ(client.events, c.events) << c.name;
    }
    // A welcome marker that begins like a block: the line is the welcome.
    Messenger().welcomeMarker = "_COMMAND_";
    Connected();
    // The marker matches the start of the line and is looked at before the blocks. The result is
    // therefore 1 and no friend list is raised, although the line would be a complete block.
    EXPECT_EQ(Line("_COMMAND_SUCCESS_[[GETFRIENDLIST:a]]"), 1);
    EXPECT_EQ(client.events, (Events{{IRC_EVT_LOGIN, "5020"}}));
}

TEST_F(IrcReplies, ListsGrowPastALineAndResetOnConnect) {
    Connected();
    // One such part still fits in a line, but three do not, so the joined list needs a store that
    // grows past the line's bound.
    const std::string part(8000, 'f');
    for (int i = 0; i < 3; ++i)
        Line("_COMMAND_CONTINUE_[[GETFRIENDLIST:" + part + "]]");
    Line("_COMMAND_SUCCESS_[[GETFRIENDLIST:end]]");
    ASSERT_EQ(client.events.size(), 1u);
    // Three parts of 8000, three commas and the word end make 24,006 characters, and none of them
    // may be lost.
    EXPECT_EQ(client.events[0].data, part + "," + part + "," + part + ",end");

    // A list cut off by a lost connection does not join the next connection's list.
    Line("_COMMAND_CONTINUE_[[GETGROUPLIST:stale]]");
    // Connecting is what discards the stale part; without that the event below would read
    // stale,fresh.
    Connected();
    Line("_COMMAND_SUCCESS_[[GETGROUPLIST:fresh]]");
    EXPECT_EQ(client.events, (Events{{IRC_EVT_GROUP_LIST, "fresh"}}));
}

TEST_F(IrcReplies, ErrorBlocks) {
    const struct {
        // T_OVERFLOW_FRIENDLIST contains the shorter OVERFLOW_FRIENDLIST, so the two rows show
        // that a match on part of the name is not enough: they have to give -1034 and -1033.
        const char* block;
        // Most errors share the kind IRC_EVT_ERROR and carry the code as text. The last three rows
        // use the code itself as the kind as well, so a handler that looks only at IRC_EVT_ERROR
        // does not see them.
        Event event;
    } cases[] = {
        {"::QUERY", {IRC_EVT_ERROR, "-1020"}},
        {"::DELETE_KEY_INCORRECT", {IRC_EVT_ERROR, "-5010"}},
        {"::NO_GIVEN_DELETE_KEY", {IRC_EVT_ERROR, "-5011"}},
        {"::OVERFLOW_FRIENDLIST", {IRC_EVT_ERROR, "-1033"}},
        {"::T_OVERFLOW_FRIENDLIST", {IRC_EVT_ERROR, "-1034"}},
        {"::ALREADY_EXIST_FRIEND", {IRC_EVT_ERROR, "-1022"}},
        {"::NOT_EXIST_FRIEND", {IRC_EVT_ERROR, "-1026"}},
        {"::ALREADY_EXIST_GROUP", {IRC_EVT_ERROR, "-1023"}},
        {"::NOT_EXIST_GROUP", {IRC_EVT_ERROR, "-1027"}},
        {"::ALREADY_EXIST_IGNORE", {IRC_EVT_ERROR, "-1025"}},
        {"::NOT_EXIST_IGNORE", {IRC_EVT_ERROR, "-1029"}},
        {"::ALREADY_EXIST_BLACK", {IRC_EVT_ERROR, "-1024"}},
        {"::NOT_EXIST_BLACK", {IRC_EVT_ERROR, "-1028"}},
        {"::GETUSERINFO:NO_GIVEN_FLAG", {-1032, "-1032"}},
        {"::USERDATA:NO_GIVEN_USERNICK", {-1031, "-1031"}},
        {"::GETUSERINFO:INVALID_FLAG", {-1030, "-1030"}},
    };
    for (const auto& c : cases) {
        Connected();
        Line(std::string("_COMMAND_ERROR_") + c.block);
        EXPECT_EQ(client.events, (Events{c.event})) << c.block;
    }
    Connected();
    // An unknown error name and a marker with nothing after it are both passed over without an
    // event.
    Line("_COMMAND_ERROR_::SOMETHING");
    Line("_COMMAND_ERROR_");
    EXPECT_TRUE(client.events.empty());
}

TEST_F(IrcReplies, NoSuchNickWithAndWithoutAPendingMessage) {
    Connected();
    IrcRequestBlock b;
    b.SetName("Hero");
    client.Request(IRC_REQ_LOGIN, &b);
    std::strcpy(b.target, "Kim");
    std::strcpy(b.text, "are you there");
    // The client keeps the last private message until it learns that the nick does not exist. The
    // reply then gives the message back as undelivered, with its text, instead of the plain error.
    client.Request(IRC_REQ_PRIVMSG, &b);
    Line(":srv 401 Hero Kim :No such nick");
    EXPECT_EQ(client.events, (Events{{IRC_EVT_UNDELIVERED, "Hero|Kim||are you there"}}));
    client.events.clear();
    Line(":srv 401 Hero Kim :No such nick");  // the pending message was cleared
    EXPECT_EQ(client.events, (Events{{IRC_EVT_ERROR, "-1002"}}));
    // A channel message leaves nothing pending.
    client.events.clear();
    std::strcpy(b.channel, "room");
    // The block still holds Kim as its target, so this also shows that the channel request does
    // not store a message under that old target.
    client.Request(IRC_REQ_CHANNEL_MSG, &b);
    Line(":srv 401 Hero #room :No such nick");
    EXPECT_EQ(client.events, (Events{{IRC_EVT_ERROR, "-1002"}}));
}

TEST_F(IrcReplies, LoginModeOneStopsAtNoSuchNickAndIgnoresBlocks) {
    Connected(1);
    // In mode 1 a block is passed over with result 0 and without an event.
    EXPECT_EQ(Line("_COMMAND_SUCCESS_[[GETFRIENDLIST:a]]"), 0);
    EXPECT_TRUE(client.events.empty());
    // The 401 line ends mode 1 by setting it to 99 and stops the reading there. The block behind
    // it arrived in the same bytes and waits; no -1002 is raised as it would be in the normal
    // mode.
    Receive(":srv 401 Hero Kim :No such nick\r\n_COMMAND_SUCCESS_[[GETFRIENDLIST:a]]\r\n");
    EXPECT_EQ(CIrcSocket::LoginMode(), 99);
    EXPECT_TRUE(client.events.empty());
    // The notice brings no new bytes. The waiting block is read now, and since the mode is no
    // longer 1 it gives its list.
    Notice(kNoticeRead);  // blocks are read again
    EXPECT_EQ(client.events, (Events{{IRC_EVT_FRIEND_LIST, "a"}}));
}

TEST_F(IrcReplies, AKillIsObeyedOnlyFromTheServer) {
    Connected();
    IrcRequestBlock b;
    b.SetName("Hero");
    client.Request(IRC_REQ_LOGIN, &b);
    net.sent.clear();
    // From another user: ignored, nothing sent, still connected.
    EXPECT_EQ(Line(":Kim!u@h PRIVMSG Hero : KILLCODE0123456789ABCDEF"), 0);
    // The text is the same in both halves of the test, so the sender alone decides: Kim!u@h is a
    // user's prefix, srv the server's.
    EXPECT_TRUE(client.events.empty());
    EXPECT_EQ(net.sent, "");
    EXPECT_EQ(CIrcSocket::connectState, 2);
    // From the server: answered, quit, closed.
    EXPECT_EQ(Line(":srv PRIVMSG Hero : KILLCODE0123456789ABCDEF"), 99);
    // The answer has to be sent before QUIT, because the connection is closed right after. Its
    // form, sender and own id in brackets before Userkill_End, is the one the kill log-in waits
    // for.
    EXPECT_EQ(net.sent, "PRIVMSG srv : (srv:Hero)Userkill_End\r\nQUIT\r\n");
    // The kill raises its own event and no closed event beside it.
    EXPECT_EQ(client.events, (Events{{IRC_EVT_KILLED, ""}}));
    EXPECT_EQ(CIrcSocket::connectState, 0);
}

TEST_F(IrcReplies, MessagesNeedAConnection) {
    // The test does not call Connected, so the state is not 2 and the message is dropped without
    // an event.
    Line(":Kim!u@h PRIVMSG Hero : hello");
    EXPECT_TRUE(client.events.empty());
}

// --- a server that floods ------------------------------------------------------------------

class IrcFlood : public IrcFixture {
protected:
    // n lines of the form given (%d: the line's number), as one stream of bytes.
    static std::string Lines(int n, const char* format) {
        std::string out;
        // Has to hold the longest line a test asks for, because snprintf cuts a longer one without
        // a sign and the sizes counted on would be wrong.
        char line[9000];
        for (int i = 0; i < n; ++i) {
            std::snprintf(line, sizeof line, format, i);
            out += line;
            out += "\r\n";
        }
        return out;
    }
    int LogLinesWith(const std::string& text) const {
        // The lines are taken once, so that begin and end in the count belong to the same
        // container.
        const auto lines = log.Lines();
        return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const auto& l) {
            return l.find(text) != std::string::npos;
        }));
    }
    // Time stands still unless a test advances it. The clock is declared before the scoped one
    // that refers to it, so it is built first and destroyed last.
    platform::base::ManualClock clock{1000};
    platform::base::ScopedClock scopedClock{clock};
};

TEST_F(IrcFlood, EachFrameReadsAShareInBlocksAndTheRestWaitsUnread) {
    Connected();
    struct Case {
        const char* what;
        std::string bytes;
        int lines;
        // A long line takes exactly one read block: 35 characters up to the colon, two closing
        // brackets and CR LF make 39, the number 4, and the x's fill the rest. The number is
        // padded to four digits so that every line has the same length, and a frame handles as
        // many lines as blocks fit its byte share.
        int perFrame;  // lines a frame handles
    } cases[] = {
        // Short lines: the line count ends a frame's share.
        {"short", Lines(2000, "_COMMAND_SUCCESS_[[ISADDFRIENDLIST:a%d]]"), 2000, kFrameReadLines},
        // Lines of one block each: the byte count does.
        {"long", Lines(200, ("_COMMAND_SUCCESS_[[ISADDFRIENDLIST:%04d" +
                             std::string(kReadBlockBytes - 39 - 4, 'x') + "]]")
                                .c_str()),
         200, kFrameReadBytes / kReadBlockBytes},
    };
    for (const Case& c : cases) {
        client.events.clear();
        // Start the count of receive calls afresh, so that only this case's reads are compared.
        net.receives = 0;
        net.inbox += c.bytes;
        // One notice may use a whole frame's share but not more; the rest stays in the socket and
        // is not copied into the client.
        Notice(kNoticeRead);
        EXPECT_EQ(static_cast<int>(client.events.size()), c.perFrame) << c.what;
        EXPECT_EQ(net.largestRead, kReadBlockBytes) << c.what;
        // Notices before the next frame read nothing more: the socket is left alone.
        const int receives = net.receives;
        Notice(kNoticeRead);
        Notice(kNoticeRead);
        EXPECT_EQ(net.receives, receives) << c.what;
        EXPECT_EQ(static_cast<int>(client.events.size()), c.perFrame) << c.what;
        // Frame after frame the rest comes, nothing lost, no frame past its share.
        int frames = 1;
        // The bound of 1000 frames ends the loop if reading should stall, and the count below then
        // fails instead of the test hanging.
        while (net.Unread() > 0 && frames < 1000) {
            const size_t before = client.events.size();
            client.OnFrame();
            EXPECT_LE(static_cast<int>(client.events.size() - before), c.perFrame) << c.what;
            ++frames;
        }
        client.OnFrame();  // the last block's lines
        EXPECT_EQ(static_cast<int>(client.events.size()), c.lines) << c.what;
        // The first share was read by the notice and is counted as frame 1. Fewer frames than
        // lines divided by the share would mean that some frame took too much.
        EXPECT_GE(frames, c.lines / c.perFrame) << c.what;
    }
}

TEST_F(IrcFlood, TheRestOfABlockAfterTheWelcomeIsReadInTheNextFrame) {
    Connected();
    // Both lines come in one block: the socket is empty after it and sends no further notice.
    Receive("Welcome_test_server hi\r\n:a!u@h JOIN :#r\r\n");
    EXPECT_EQ(client.events, (Events{{IRC_EVT_LOGIN, "5020"}}));
    // No notice is given here: the frame itself has to pick up the buffered JOIN, since an empty
    // socket would not announce it again.
    client.OnFrame();
    EXPECT_EQ(client.events, (Events{{IRC_EVT_LOGIN, "5020"}, {IRC_EVT_JOIN, "a|r|"}}));
    // A closed connection's rest never reaches the next one.
    Receive("Welcome_test_server hi\r\n:b!u@h JOIN :#r\r\n");
    // Closing has to throw away the buffered JOIN of b. The frame after connecting gives a
    // leftover the chance to appear, and only c may be seen.
    client.CloseConnection();
    Connected();
    client.OnFrame();
    Receive(":c!u@h JOIN :#s\r\n");
    EXPECT_EQ(client.events, (Events{{IRC_EVT_JOIN, "c|s|"}}));
}

TEST_F(IrcFlood, AServerThatNeverReadsIsCutOffAtTheQueuesBound) {
    Connected();
    net.sendLimit = 0;  // the socket takes nothing
    int frames = 0;
    while (CIrcSocket::connectState == 2 && frames < 1000) {
        // Each PING asks for a PONG of about the same size. With a socket that takes nothing, the
        // answers pile up in the send queue until its bound is reached.
        net.inbox += Lines(kFrameReadLines, "PING :flood%d");
        client.OnFrame();
        Notice(kNoticeRead);
        // Checked after every round, so the bound holds all the way up and not only at the end,
        // when the queue has been emptied.
        EXPECT_LE(CIrcSocket::QueuedBytes(), kSendQueueCapacity);
        ++frames;
    }
    EXPECT_EQ(CIrcSocket::connectState, 0);
    EXPECT_EQ(CIrcSocket::connectionLost, 1);  // the window reconnects
    EXPECT_EQ(CIrcSocket::QueuedBytes(), 0u);
    EXPECT_EQ(net.closed.size(), 1u);
    // Several answers may be refused in the round that cuts the connection, but the user is told
    // once, and the log has one line for it.
    EXPECT_EQ(std::count(client.events.begin(), client.events.end(), Event{IRC_EVT_ERROR, "-5000"}),
              1);
    EXPECT_EQ(LogLinesWith("connection dropped"), 1);
    // What stays in the socket is not read for the closed connection.
    const int receives = net.receives;
    // Unread PINGs may still lie in the socket; reading them for a closed connection would only
    // produce answers that cannot be sent.
    client.OnFrame();
    EXPECT_EQ(net.receives, receives);
}

TEST_F(IrcFlood, TheQueueTakesLinesUpToItsBoundExactly) {
    Connected();
    net.sendLimit = 0;
    const std::string line(998, 'q');  // 1,000 bytes with its CR LF
    // The number of whole 1,000 byte lines that fit. As the socket takes nothing, all of them stay
    // queued and what is free afterwards is the remainder of the capacity divided by 1000.
    const int whole = static_cast<int>(kSendQueueCapacity / 1000);
    for (int i = 0; i < whole; ++i)
        ASSERT_EQ(client.SendLine(line), 1);
    // The last line that fits fills the queue to the byte.
    const size_t rest = kSendQueueCapacity - CIrcSocket::QueuedBytes();
    // The shortest line that is not empty takes 3 bytes, one character and CR LF. With less room
    // than that the exact fill below could not be tried.
    ASSERT_GE(rest, 3u);
    EXPECT_EQ(client.SendLine(std::string(rest - 2, 'r')), 1);
    EXPECT_EQ(CIrcSocket::QueuedBytes(), kSendQueueCapacity);
    EXPECT_EQ(CIrcSocket::connectState, 2);
    // The queue is full to the byte and the connection still stands. One more line is refused with
    // 0 and ends the connection, rather than being dropped while the rest goes on.
    EXPECT_EQ(client.SendLine("x"), 0);
    EXPECT_EQ(CIrcSocket::connectState, 0);
}

TEST_F(IrcFlood, LogLinesOfTheServersLinesComeOnceAMinutePerKind) {
    Connected();
    const std::string overlong = ":a!u@h PRIVMSG me :" + std::string(9000, 'x') + "\r\n";
    const std::string longList = "_COMMAND_CONTINUE_[[GETFRIENDLIST:" + std::string(8000, 'f') +
                                 "]]\r\n";
    // Every round adds the bytes and lets both a frame and a notice read, so the frame's share
    // cannot hold the flood back for long.
    auto feed = [&](const std::string& bytes, int times) {
        for (int i = 0; i < times; ++i) {
            net.inbox += bytes;
            client.OnFrame();
            Notice(kNoticeRead);
        }
    };
    feed(overlong, 50);
    feed(longList, 400);  // past the list's bound more than once
    // Each kind of message has its own limit: the overlong lines do not use up the one line
    // allowed for the list that grew too long.
    EXPECT_EQ(LogLinesWith("TEMPSTR_LEN over"), 1);
    EXPECT_EQ(LogLinesWith("a list past"), 1);
    // One millisecond short of the interval the next five overlong lines are still left out of the
    // log.
    clock.Advance(kMessengerLogIntervalMs - 1);
    feed(overlong, 5);
    EXPECT_EQ(LogLinesWith("TEMPSTR_LEN over"), 1);
    // With this millisecond the interval is exactly over, and the first of the next five lines is
    // logged again.
    clock.Advance(1);
    feed(overlong, 5);
    EXPECT_EQ(LogLinesWith("TEMPSTR_LEN over"), 2);
    // The lines left out are counted in one line before the next.
    EXPECT_EQ(LogLinesWith("54 more \"overlong messenger line\" lines were left out"), 1);
}

}  // namespace
}  // namespace irctest
