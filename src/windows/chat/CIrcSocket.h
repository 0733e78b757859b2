#pragma once
// The messenger's own connection to its server: one TCP socket whose readiness notices come to
// the main window as WM_USER+1, lines of an IRC-like dialect framed at CR LF, the command lines
// of every request and the events every received line raises. There is one connection per
// process, so all of its state is class-wide; an object only holds the window its notices go to.
//
// The socket calls go through an IrcTransport: the client's one is the platform's socket layer,
// tests give a scripted one. Everything runs on the main thread.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace irc {

// Request codes (CIrcSocket::Request).
enum Request : int {
    IRC_REQ_CONNECT = 1000,
    IRC_REQ_CONNECT_KILL = 1001,
    IRC_REQ_LOGIN = 1010,
    IRC_REQ_LOGIN_KILL = 1011,
    IRC_REQ_QUIT = 1030,
    IRC_REQ_USERKILL = 1031,
    IRC_REQ_SET_PREFIX = 1032,
    IRC_REQ_KEEPALIVE = 1040,
    IRC_REQ_GET_ALL_LISTS = 2010,
    IRC_REQ_ADD_FRIEND = 2020,
    IRC_REQ_ADD_FRIEND_EX = 2021,
    IRC_REQ_DEL_FRIEND = 2030,
    IRC_REQ_DEL_ALL_FRIENDS = 2031,
    IRC_REQ_GET_FRIENDS_BY_GROUP = 2034,
    IRC_REQ_GET_FRIENDS = 2035,
    IRC_REQ_ASK_ADDED = 2036,
    IRC_REQ_TRUST_99 = 2037,
    IRC_REQ_TRUST_20 = 2038,
    IRC_REQ_ADD_GROUP = 2040,
    IRC_REQ_DEL_GROUP = 2050,
    IRC_REQ_GET_GROUPS = 2055,
    IRC_REQ_ADD_BLACK = 2060,
    IRC_REQ_DEL_BLACK = 2070,
    IRC_REQ_GET_BLACKS = 2075,
    IRC_REQ_ADD_IGNORE = 2080,
    IRC_REQ_DEL_IGNORE = 2090,
    IRC_REQ_GET_IGNORES = 2095,
    IRC_REQ_RENAME_GROUP = 2100,
    IRC_REQ_MOVE_GROUP = 2110,
    IRC_REQ_SET_AREA = 2120,
    IRC_REQ_SET_DATA = 2130,
    IRC_REQ_SET_INFO = 2140,
    IRC_REQ_GET_AREA = 2150,
    IRC_REQ_GET_DATA = 2160,
    IRC_REQ_GET_INFO = 2170,
    IRC_REQ_JOIN = 2190,
    IRC_REQ_PART = 2200,
    IRC_REQ_INVITE = 2210,
    IRC_REQ_INVITE2 = 2211,
    IRC_REQ_WHO = 2220,
    IRC_REQ_PRIVMSG = 2300,
    IRC_REQ_SAVE_MSG = 2310,
    IRC_REQ_PRIVMSG_PREFIXED = 2350,
    IRC_REQ_CHANNEL_MSG = 2400,
    IRC_REQ_SET_NICKNAME = 2401,
    IRC_REQ_SET_CHATCOLOR = 2402,
};

// Event kinds (CIrcSocket::OnIrcEvent).
enum Event : int {
    IRC_EVT_ERROR = 5000,
    IRC_EVT_CONNECTED = 5010,
    IRC_EVT_CONNECTED_KILL = 5011,
    IRC_EVT_LOGIN = 5020,
    IRC_EVT_LOGIN_KILL = 5021,
    IRC_EVT_USERKILL_END = 5031,
    IRC_EVT_PREFIX = 5032,
    IRC_EVT_ALL_LISTS = 6010,
    IRC_EVT_FRIEND_ADDED = 6020,
    IRC_EVT_FRIEND_DELETED = 6030,
    IRC_EVT_ALL_FRIENDS_DELETED = 6031,
    IRC_EVT_FRIEND_LIST = 6035,
    IRC_EVT_FRIEND_LIST_EMPTY = 6036,
    IRC_EVT_FRIEND_LIST_BY_GROUP = 6037,
    IRC_EVT_ADDED_BY = 6038,
    IRC_EVT_ADD_CONFIRMED = 6039,
    IRC_EVT_GROUP_ADDED = 6040,
    IRC_EVT_GROUP_DELETED = 6050,
    IRC_EVT_GROUP_LIST = 6055,
    IRC_EVT_GROUP_LIST_EMPTY = 6056,
    IRC_EVT_BLACK_ADDED = 6060,
    IRC_EVT_BLACK_DELETED = 6070,
    IRC_EVT_BLACK_LIST = 6075,
    IRC_EVT_BLACK_LIST_EMPTY = 6076,
    IRC_EVT_IGNORE_ADDED = 6080,
    IRC_EVT_IGNORE_DELETED = 6090,
    IRC_EVT_IGNORE_LIST = 6095,
    IRC_EVT_IGNORE_LIST_EMPTY = 6096,
    IRC_EVT_GROUP_NAME_CHANGED = 6100,
    IRC_EVT_GROUP_MOVED = 6110,
    IRC_EVT_AREA_SET = 6120,
    IRC_EVT_DATA_SET = 6130,
    IRC_EVT_AREA_LIST = 6150,
    IRC_EVT_DATA_LIST = 6160,
    IRC_EVT_JOIN = 6190,
    IRC_EVT_PART = 6200,
    IRC_EVT_INVITE = 6235,
    IRC_EVT_INVITE2 = 6237,
    IRC_EVT_NAMES = 6250,
    IRC_EVT_MSG_SAVED = 6310,
    IRC_EVT_PRIVMSG = 6500,
    IRC_EVT_CHANNEL_MSG = 6600,
    IRC_EVT_FRIEND_ON = 6700,
    IRC_EVT_FRIEND_OFF = 6800,
    IRC_EVT_KILLED = 6900,
    IRC_EVT_CLOSED = 7000,
    IRC_EVT_NICKNAME_SET = 7001,
    IRC_EVT_CHATCOLOR_SET = 7002,
    IRC_EVT_UNDELIVERED = -5009,
};

// Error codes: the number of events 5000 and 5020 (and the kind of the user-info refusals).
enum Error : int {
    IRC_ERR_NO_SUCH_NICK = -1002,
    IRC_ERR_OFFLINE = -1004,
    IRC_ERR_REJECTED = -1005,
    IRC_ERR_BAD_COMMAND = -1006,
    IRC_ERR_ALREADY_CONNECTED = -1010,
    IRC_ERR_NICK_IN_USE = -1011,
    IRC_ERR_NICK_UNAVAILABLE = -1012,
    IRC_ERR_NO_SERVICE = -1013,
    IRC_ERR_QUERY = -1020,
    IRC_ERR_NOT_FOUND = -1021,
    IRC_ERR_FRIEND_EXISTS = -1022,
    IRC_ERR_GROUP_EXISTS = -1023,
    IRC_ERR_BLACK_EXISTS = -1024,
    IRC_ERR_IGNORE_EXISTS = -1025,
    IRC_ERR_NO_FRIEND = -1026,
    IRC_ERR_NO_GROUP = -1027,
    IRC_ERR_NO_BLACK = -1028,
    IRC_ERR_NO_IGNORE = -1029,
    IRC_ERR_USERINFO_INVALID_FLAG = -1030,
    IRC_ERR_USERINFO_NO_NICK = -1031,
    IRC_ERR_USERINFO_NO_FLAG = -1032,
    IRC_ERR_FRIENDS_FULL = -1033,
    IRC_ERR_FRIENDS_FULL_T = -1034,
    IRC_ERR_ON_CHANNEL = -1050,
    IRC_ERR_NOT_ON_CHANNEL = -1060,
    IRC_ERR_NO_SUCH_CHANNEL = -1070,
    IRC_ERR_CANNOT_SEND = -1071,
    IRC_ERR_SEND = -5000,
    IRC_ERR_SELECT = -5001,
    IRC_ERR_CONNECT = -5008,
    IRC_ERR_DELETE_KEY = -5010,
    IRC_ERR_NO_DELETE_KEY = -5011,
};

constexpr uint32_t kSocketMessage = 0x0400 + 1;  // WM_USER+1
constexpr int kLineCapacity = 8192;               // a received line: 8,191 characters
constexpr int kSendCapacity = 5000;               // a sent line with its CR LF
constexpr size_t kListCapacity = 1u << 20;        // an accumulated list before it is dropped
// Receiving: the socket is read in blocks, and one frame handles at most so many bytes and lines;
// the rest waits in the socket (or the block) for the next frame, so that a server that sends
// without pause cannot keep the main thread from drawing.
constexpr int kReadBlockBytes = 4096;
constexpr int kFrameReadBytes = 16384;
constexpr int kFrameReadLines = 64;
// Sent lines the socket did not take yet. A server that reads nothing while it keeps the client
// answering (a PING flood) would grow the queue without end: past this the connection is dropped
// and the window reconnects as after any lost connection.
constexpr size_t kSendQueueCapacity = 65536;
// Log lines that the server's lines cause: one a minute of each kind, the rest counted.
constexpr int kMessengerLogBurst = 1;
constexpr uint32_t kMessengerLogIntervalMs = 60000;

// Socket notice bits (Winsock's values).
constexpr long kNoticeRead = 0x01;
constexpr long kNoticeWrite = 0x02;
constexpr long kNoticeConnect = 0x10;
constexpr long kNoticeClose = 0x20;
constexpr int kWouldBlock = 10035;

}  // namespace irc

// The argument block of a request. The message view (codes 2300, 2310, 2350, 2400) uses the
// four fields; every other code reads the entry view laid over the sender and target fields.
struct IrcRequestBlock {
    char sender[65] = {};
    char target[65] = {};
    char channel[50] = {};
    char text[500] = {};

    // The entry view: name at 0 (20 bytes), the argument at 20 (a 32-bit number and a second
    // text of 16 bytes, or a channel name of 20 bytes), the port text at 40 (25 bytes) and the
    // new name in the last 30 bytes of the target field.
    static constexpr int kNameSize = 20, kSecondSize = 16, kEntryChannelSize = 20, kPortSize = 25,
                         kNewNameSize = 30;
    void SetName(const std::string& v) { Put(0, kNameSize, v); }
    void SetNumber(int32_t v);
    void SetSecond(const std::string& v) { Put(24, kSecondSize, v); }
    void SetEntryChannel(const std::string& v) { Put(20, kEntryChannelSize, v); }
    void SetPort(const std::string& v) { Put(40, kPortSize, v); }
    void SetNewName(const std::string& v) { Put(100, kNewNameSize, v); }
    std::string Name() const { return Get(0, kNameSize); }
    int32_t Number() const;
    std::string Second() const { return Get(24, kSecondSize); }
    std::string EntryChannel() const { return Get(20, kEntryChannelSize); }
    std::string Port() const { return Get(40, kPortSize); }
    std::string NewName() const { return Get(100, kNewNameSize); }

private:
    char* Entry() { return sender; }
    const char* Entry() const { return sender; }
    void Put(int at, int size, const std::string& v);
    std::string Get(int at, int size) const;
};
static_assert(sizeof(IrcRequestBlock) == 680);

// The data of the message events (6500, 6600, -5009).
struct IrcMessageRecord {
    char sender[65] = {};
    char target[65] = {};
    char channel[50] = {};
    char text[500] = {};
};

// The data of the channel events (6190, 6200, 6235, 6237, 6250).
struct IrcChannelRecord {
    char nick[20] = {};
    char channel[50] = {};
    char names[1024] = {};
};

// The values shared with the messenger server that belong to its configuration, not to the
// code. All default empty: without a host the messenger never connects, without a welcome marker
// no log-in completes. None of them is ever written to the log.
struct MessengerSettings {
    std::string host;                                      // a dotted IPv4 address
    std::vector<std::string> ports{"15000", "15001", "15002"};
    std::string deleteKey;      // sent by request 2031
    std::string serviceDomain;  // sent with PASS by request 1011
    std::string killCode;       // a private message holding it ends this log-in
    std::string welcomeMarker;  // the start of the server's welcome line
};
MessengerSettings& Messenger();
void ResetMessengerSettings();
// From CLIENT_MESSENGER_HOST, CLIENT_MESSENGER_PORTS (comma-separated), ..._DELETE_KEY,
// ..._SERVICE_DOMAIN, ..._KILL_CODE and ..._WELCOME; unset ones keep their value.
void LoadMessengerSettingsFromEnvironment();

// The socket calls the client makes. Results as Winsock gives them: -1 and LastError on failure.
class IrcTransport {
public:
    virtual ~IrcTransport() = default;
    virtual bool Startup() = 0;  // once per process
    virtual void Cleanup() = 0;
    virtual int Open() = 0;  // a TCP socket or -1
    // Notices for the events on the window (0 stops them); 0 or -1.
    virtual int Select(int socket, uintptr_t window, long events) = 0;
    // address in network order, port in host order; 0, or -1 with LastError (would-block
    // while a non-blocking connect is under way).
    virtual int Connect(int socket, uint32_t address, uint16_t port) = 0;
    virtual int Receive(int socket, char* buffer, int length) = 0;
    virtual int Send(int socket, const char* buffer, int length) = 0;
    // Shuts the socket down, reads what is left and closes it.
    virtual void Close(int socket) = 0;
    virtual int LastError() = 0;
};
// The platform's socket layer, notices posted to the main window's queue.
IrcTransport& PlatformIrcTransport();

class CIrcSocket {
public:
    CIrcSocket() = default;
    virtual ~CIrcSocket() = default;
    CIrcSocket(const CIrcSocket&) = delete;
    CIrcSocket& operator=(const CIrcSocket&) = delete;

    // Every result of the connection reaches the windows as an event; data is a 32-bit number,
    // a text, a record or null (per kind).
    virtual int OnIrcEvent(int kind, const void* data);

    int Connect(const char* host, const char* port);
    int SetNotifyWindow(uintptr_t window);
    int OnSocketMessage(uintptr_t socket, intptr_t lParam);
    int SendLine(const std::string& text);
    int ReceiveLines();
    // Once a frame: the receive budget is refilled, and reading that a spent budget (or a line
    // that stops the reading) held back goes on.
    int OnFrame();
    int ParseLine(const char* line, size_t length);
    void CloseConnection();
    void Quit();
    int Request(int code, const IrcRequestBlock* block);

    // Class-wide state the windows read.
    static int connectState;    // 0 idle, 1 connecting, 2 connected
    static int connectionLost;  // 1 after a failed attempt or a close notice

    static int ClosingWord();
    static int LoginMode();
    static const std::string& OwnNick();
    static const std::string& OwnId();
    static int ServerSocket();
    static size_t QueuedBytes();  // of lines waiting for a writable notice

    // The transport of the one connection (null: the platform's); the old socket is dropped.
    static void SetTransport(IrcTransport* transport);
    // Everything class-wide back to its start (tests and the process's end); the transport's
    // start-up is undone when it was made.
    static void ResetShared();

private:
    bool ParseListBlock(const char* data, size_t length);
    int ParseSuccess(const std::string& text);
    void ParseContinue(const std::string& text);
    void ParseError(const std::string& text);
    int ParsePrivateMessage(const std::string& line, const std::string& prefix,
                            const std::string& params);
    int FlushQueue();
    int Raise(int kind, const void* data = nullptr) { return OnIrcEvent(kind, data); }
    int RaiseNumber(int kind, int number) { return OnIrcEvent(kind, &number); }
    void ListValue(int kind, int list, const std::string& value);
    void SendPrivate(const std::string& target, const std::string& text);

    uintptr_t window_ = 0;
};
