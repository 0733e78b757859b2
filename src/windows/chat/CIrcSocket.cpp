#include "windows/chat/CIrcSocket.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "framework/Log.h"
#include "framework/LogBudget.h"
#include "platform/base/Environment.h"
#include "platform/net/Winsock.h"
#include "platform/window/Window.h"

using namespace irc;

namespace {

// The one connection's state.
struct Shared {
    IrcTransport* transport = nullptr;
    bool started = false;  // the transport's start-up was made
    int socket = -1;
    int closingWord = 0;
    int loginMode = 0;
    std::string savedHost, savedPort;
    std::string ownNick, ownId, prefix;
    bool pending = false;
    std::string pendingTarget, pendingText;
    // Friends, groups, ignore list, user areas, user data.
    struct List {
        bool flag = false;
        std::string text;
    } lists[5];
    // The line being read: its bytes, the CR seen, and whether it ran past its capacity.
    std::string line;
    bool sawCr = false;
    bool overlong = false;
    // The last block read and how much of it the framing took.
    char block[kReadBlockBytes];
    int blockAt = 0, blockEnd = 0;
    // What this frame read so far, and whether reading waits for the next frame.
    int frameBytes = 0, frameLines = 0;
    bool held = false;
    // Bytes of sent lines the socket did not take yet.
    std::string queue;

    void DropReceived() {
        line.clear();
        sawCr = false;
        overlong = false;
        blockAt = blockEnd = 0;
        held = false;
    }
};

// The server's lines decide how often these are written.
InputLogKind gOverlongLine("overlong messenger line", kMessengerLogBurst,
                           kMessengerLogIntervalMs);
InputLogKind gLongList("messenger list past its bound", kMessengerLogBurst,
                       kMessengerLogIntervalMs);
InputLogKind gSendQueueFull("messenger send queue full", kMessengerLogBurst,
                            kMessengerLogIntervalMs);

Shared& S() {
    static Shared s;
    return s;
}

IrcTransport& Transport() {
    Shared& s = S();
    return s.transport ? *s.transport : PlatformIrcTransport();
}

enum ListIndex { kFriends = 0, kGroups, kIgnores, kAreas, kData };

constexpr long kLinkEvents = kNoticeRead | kNoticeClose;

std::string Cut(const std::string& s, size_t n) {
    return s.size() > n ? s.substr(0, n) : s;
}

void CopyField(char* to, size_t size, const std::string& from) {
    const size_t n = std::min(from.size(), size - 1);
    std::memcpy(to, from.data(), n);
    to[n] = 0;
}

// The dialect's words are ASCII: only A to Z fold.
inline char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

bool BeginsNoCase(const char* text, const char* word) {
    for (; *word; ++text, ++word)
        if (!*text || Lower(*text) != Lower(*word))
            return false;
    return true;
}

bool EqualNoCase(std::string_view a, const char* b) {
    return a.size() == std::strlen(b) && BeginsNoCase(a.data(), b);
}

// The first place where the word begins, ignoring case; npos without one.
size_t FindNoCase(const std::string& text, const char* word) {
    const size_t n = std::strlen(word);
    if (n == 0 || text.size() < n)
        return std::string::npos;
    // Only the places where the first letter stands (in either case) are compared; each case's
    // next place is found by the library's scan and kept until it is passed.
    const char lower = Lower(word[0]);
    const char upper = lower >= 'a' && lower <= 'z' ? static_cast<char>(lower - ('a' - 'A')) : lower;
    const size_t last = text.size() - n;
    size_t a = text.find(lower), b = lower == upper ? std::string::npos : text.find(upper);
    for (;;) {
        const size_t i = std::min(a, b);
        if (i == std::string::npos || i > last)
            return std::string::npos;
        if (BeginsNoCase(text.c_str() + i, word))
            return i;
        if (i == a)
            a = text.find(lower, i + 1);
        else
            b = text.find(upper, i + 1);
    }
}

bool Contains(const std::string& text, const char* word) {
    return text.find(word) != std::string::npos;
}

// The text after skip characters up to the first "]]" (empty without one).
std::string ValueAfter(const std::string& text, size_t skip) {
    if (text.size() < skip)
        return {};
    const size_t end = text.find("]]", skip);
    return end == std::string::npos ? std::string() : text.substr(skip, end - skip);
}

// The text between the first "[[" and the next "]]".
std::string Bracketed(const std::string& text) {
    const size_t open = text.find("[[");
    if (open == std::string::npos)
        return {};
    return ValueAfter(text, open + 2);
}

// The several-blocks form of the user-area and user-data answers: from the start position,
// each item is the text after the next "[[" up to the following "]]"; items joined with ",".
std::string RejoinBlocks(const std::string& text, size_t from) {
    std::string out;
    size_t at = std::min(from, text.size());
    for (;;) {
        if (at < text.size() && text[at] == ',')
            ++at;
        const size_t open = text.find("[[", at);
        if (open == std::string::npos)
            break;
        const size_t close = text.find("]]", open + 2);
        if (close == std::string::npos)
            break;
        if (!out.empty())
            out += ',';
        out += text.substr(open + 2, close - open - 2);
        at = open + 2;
        if (close + 2 >= text.size())
            break;
        at = close + 2;
    }
    return out;
}

// The all-lists answer: every block written again as "[[item]]", joined with ",".
std::string RejoinAllLists(const std::string& text) {
    static const char kTag[] = "[[GETLISTALL:";
    if (text.find("]],[[") == std::string::npos)
        return "[[" + (text.size() > 13 ? text.substr(13) : std::string());
    std::string out;
    size_t at = 0;
    bool first = true;
    while (at < text.size()) {
        size_t start;
        if (text.compare(at, 13, kTag) == 0)
            start = at + 13;
        else if (!first && text.compare(at, 14, std::string(",") + kTag) == 0)
            start = at + 14;
        else {
            const size_t open = text.find("[[", at);
            if (open == std::string::npos)
                break;
            start = open + 2;
        }
        const size_t close = text.find("]]", start);
        if (close == std::string::npos)
            break;
        if (!first)
            out += ',';
        out += "[[" + text.substr(start, close - start) + "]]";
        first = false;
        at = close + 2;
    }
    return out;
}

// The nick of a prefix: up to "!" (a server's prefix has none and is its name).
std::string PrefixNick(const std::string& prefix) {
    return prefix.substr(0, prefix.find('!'));
}

// A line split at its places: ":prefix COMMAND params", the CR LF taken off; views into the line.
struct Words {
    std::string_view prefix, command, params;
};

Words Split(const std::string& line) {
    Words w;
    std::string_view rest(line);
    rest = rest.substr(0, std::min(rest.find('\r'), rest.find('\n')));
    if (!rest.empty() && rest[0] == ':') {
        const size_t blank = rest.find(' ');
        w.prefix = rest.substr(1, blank == std::string_view::npos ? std::string_view::npos
                                                                   : blank - 1);
        rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    }
    const size_t start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return w;
    const size_t blank = rest.find(' ', start);
    w.command = rest.substr(start, blank == std::string_view::npos ? std::string_view::npos
                                                                    : blank - start);
    if (blank != std::string_view::npos)
        w.params = rest.substr(blank + 1);
    return w;
}

}  // namespace

int CIrcSocket::connectState = 0;
int CIrcSocket::connectionLost = 0;

// --- the request block's entry view -------------------------------------------------------

void IrcRequestBlock::Put(int at, int size, const std::string& v) {
    char* to = Entry() + at;
    std::memset(to, 0, static_cast<size_t>(size));
    std::memcpy(to, v.data(), std::min(v.size(), static_cast<size_t>(size - 1)));
}

std::string IrcRequestBlock::Get(int at, int size) const {
    const char* from = Entry() + at;
    return std::string(from, strnlen(from, static_cast<size_t>(size)));
}

void IrcRequestBlock::SetNumber(int32_t v) {
    std::memcpy(Entry() + 20, &v, 4);
}

int32_t IrcRequestBlock::Number() const {
    int32_t v;
    std::memcpy(&v, Entry() + 20, 4);
    return v;
}

// --- settings -----------------------------------------------------------------------------

MessengerSettings& Messenger() {
    static MessengerSettings settings;
    return settings;
}

void ResetMessengerSettings() {
    Messenger() = MessengerSettings();
}

void LoadMessengerSettingsFromEnvironment() {
    using platform::base::GetEnvironmentSetting;
    MessengerSettings& m = Messenger();
    auto take = [](const char* name, std::string& to) {
        std::string v = GetEnvironmentSetting(name);
        if (!v.empty())
            to = v;
    };
    take("CLIENT_MESSENGER_HOST", m.host);
    take("CLIENT_MESSENGER_DELETE_KEY", m.deleteKey);
    take("CLIENT_MESSENGER_SERVICE_DOMAIN", m.serviceDomain);
    take("CLIENT_MESSENGER_KILL_CODE", m.killCode);
    take("CLIENT_MESSENGER_WELCOME", m.welcomeMarker);
    std::string ports = GetEnvironmentSetting("CLIENT_MESSENGER_PORTS");
    if (!ports.empty()) {
        std::vector<std::string> table;
        size_t at = 0;
        while (at <= ports.size()) {
            const size_t comma = ports.find(',', at);
            std::string p = ports.substr(at, comma == std::string::npos ? std::string::npos
                                                                        : comma - at);
            if (!p.empty())
                table.push_back(p);
            if (comma == std::string::npos)
                break;
            at = comma + 1;
        }
        if (!table.empty())
            m.ports = table;
    }
}

// --- the platform's transport -------------------------------------------------------------

namespace {

class PlatformTransport final : public IrcTransport {
public:
    bool Startup() override {
        platform::net::WSADATA data{};
        return platform::net::WSAStartup(platform::net::MAKEWORD(1, 1), &data) == 0;
    }
    void Cleanup() override { platform::net::WSACleanup(); }
    int Open() override {
        return platform::net::socket(platform::net::AF_INET, platform::net::SOCK_STREAM,
                                     platform::net::IPPROTO_TCP);
    }
    int Select(int socket, uintptr_t window, long events) override {
        platform::net::SocketMessagePoster poster;
        if (events)
            poster = [window](uint32_t msg, uintptr_t w, intptr_t l) {
                platform::window::PostMessage(window, msg, w, l);
            };
        return platform::net::WSAAsyncSelect(socket, std::move(poster), kSocketMessage, events);
    }
    int Connect(int socket, uint32_t address, uint16_t port) override {
        platform::net::sockaddr_in to{};
        to.sin_family = platform::net::AF_INET;
        to.sin_port = platform::net::htons(port);
        to.sin_addr.s_addr = address;
        return platform::net::connect(socket, reinterpret_cast<const platform::net::sockaddr*>(&to),
                                      sizeof to);
    }
    int Receive(int socket, char* buffer, int length) override {
        return platform::net::recv(socket, buffer, length, 0);
    }
    // Flag 0: an urgent byte would be taken out of the stream the server reads.
    int Send(int socket, const char* buffer, int length) override {
        return platform::net::send(socket, buffer, length, 0);
    }
    void Close(int socket) override {
        platform::net::WSAAsyncSelect(socket, nullptr, kSocketMessage, 0);
        platform::net::shutdown(socket, platform::net::SD_BOTH);
        char scrap[100];
        while (platform::net::recv(socket, scrap, sizeof scrap, 0) > 0) {
        }
        platform::net::closesocket(socket);
    }
    int LastError() override { return platform::net::WSAGetLastError(); }
};

}  // namespace

IrcTransport& PlatformIrcTransport() {
    static PlatformTransport transport;
    return transport;
}

// --- class-wide state ---------------------------------------------------------------------

int CIrcSocket::ClosingWord() {
    return S().closingWord;
}
int CIrcSocket::LoginMode() {
    return S().loginMode;
}
const std::string& CIrcSocket::OwnNick() {
    return S().ownNick;
}
const std::string& CIrcSocket::OwnId() {
    return S().ownId;
}
int CIrcSocket::ServerSocket() {
    return S().socket;
}
size_t CIrcSocket::QueuedBytes() {
    return S().queue.size();
}

void CIrcSocket::SetTransport(IrcTransport* transport) {
    ResetShared();
    S().transport = transport;
}

void CIrcSocket::ResetShared() {
    Shared& s = S();
    if (s.socket >= 0)
        Transport().Close(s.socket);
    if (s.started)
        Transport().Cleanup();
    IrcTransport* keep = s.transport;
    s = Shared();
    s.transport = keep;
    connectState = 0;
    connectionLost = 0;
}

int CIrcSocket::OnIrcEvent(int, const void*) {
    return 0;
}

// --- connecting, notices, closing ---------------------------------------------------------

int CIrcSocket::Connect(const char* host, const char* port) {
    Shared& s = S();
    s.savedHost = Cut(host ? host : "", 15);
    s.savedPort = Cut(port ? port : "", 5);
    if (connectState != 0)
        return 4;
    // The socket layer is started once and stopped at the process's end (ResetShared).
    if (!s.started) {
        if (!Transport().Startup()) {
            s.closingWord = 99;
            return 5;
        }
        s.started = true;
        // Registered after the socket layer started, so it runs before that layer goes away.
        static const bool atExit = [] {
            return std::atexit([] { CIrcSocket::ResetShared(); }) == 0;
        }();
        (void)atExit;
    }
    // A new attempt drops the socket of the last one: its late notices must not reach this one.
    CloseConnection();
    const int socket = Transport().Open();
    if (socket < 0) {
        s.closingWord = 99;
        return 6;
    }
    s.socket = socket;
    const uint32_t address = platform::net::inet_addr(s.savedHost.c_str());
    char* end = nullptr;
    const long portNumber = std::strtol(s.savedPort.c_str(), &end, 10);
    const bool portOk = !s.savedPort.empty() && end && *end == 0 && portNumber > 0 &&
                        portNumber <= 65535;
    if (!platform::net::IsIPv4Literal(s.savedHost) || address == platform::net::INADDR_NONE ||
        !portOk) {
        s.closingWord = 99;
        CloseConnection();
        return 7;
    }
    if (Transport().Select(socket, window_ ? window_ : 1, kNoticeConnect | kLinkEvents) != 0) {
        CloseConnection();
        RaiseNumber(IRC_EVT_ERROR, IRC_ERR_SELECT);
        return -1;
    }
    if (Transport().Connect(socket, address, static_cast<uint16_t>(portNumber)) != 0 &&
        Transport().LastError() != kWouldBlock) {
        s.closingWord = 99;
        CloseConnection();
        return 7;
    }
    connectState = 1;
    return 0;
}

int CIrcSocket::SetNotifyWindow(uintptr_t window) {
    window_ = window;
    Shared& s = S();
    if (connectState == 2 && s.socket >= 0 &&
        Transport().Select(s.socket, window_, kLinkEvents | (s.queue.empty() ? 0 : kNoticeWrite)) !=
            0) {
        CloseConnection();
        RaiseNumber(IRC_EVT_ERROR, IRC_ERR_SELECT);
        return 1;
    }
    return 0;
}

int CIrcSocket::OnSocketMessage(uintptr_t socket, intptr_t lParam) {
    Shared& s = S();
    const long notice = platform::net::WSAGETSELECTEVENT(lParam);
    const int error = platform::net::WSAGETSELECTERROR(lParam);
    // Notices of any socket but the current one are left over from a closed attempt.
    if (s.socket < 0 || static_cast<int>(socket) != s.socket)
        return 0;
    switch (notice) {
        case kNoticeConnect:
            if (connectState != 1)
                break;
            connectState = 0;
            if (error) {
                CloseConnection();
                RaiseNumber(IRC_EVT_ERROR, IRC_ERR_CONNECT);
                connectionLost = 1;
                break;
            }
            if (Transport().Select(s.socket, window_ ? window_ : 1, kLinkEvents) != 0) {
                CloseConnection();
                RaiseNumber(IRC_EVT_ERROR, IRC_ERR_SELECT);
                break;
            }
            connectState = 2;
            connectionLost = 0;
            // A new connection starts with empty lists and line: nothing of the last one joins.
            for (auto& list : s.lists)
                list = Shared::List();
            s.DropReceived();
            s.queue.clear();
            {
                const bool kill = s.loginMode == 1;
                RaiseNumber(kill ? IRC_EVT_CONNECTED_KILL : IRC_EVT_CONNECTED,
                            kill ? IRC_EVT_CONNECTED_KILL : IRC_EVT_CONNECTED);
            }
            break;
        case kNoticeRead:
            ReceiveLines();
            break;
        case kNoticeWrite:
            FlushQueue();
            break;
        case kNoticeClose:
            // What the server sent before it closed is read first.
            ReceiveLines();
            Raise(IRC_EVT_CLOSED);
            CloseConnection();
            connectionLost = 1;
            break;
        default:
            break;
    }
    return 0;
}

void CIrcSocket::CloseConnection() {
    Shared& s = S();
    if (s.socket < 0)
        return;
    Transport().Close(s.socket);
    s.socket = -1;
    s.queue.clear();
    connectState = 0;
}

void CIrcSocket::Quit() {
    Shared& s = S();
    SendLine("QUIT");
    s.closingWord = 99;
    if (connectState != 0)
        CloseConnection();
    s.closingWord = 0;
}

// --- sending ------------------------------------------------------------------------------

int CIrcSocket::FlushQueue() {
    Shared& s = S();
    while (!s.queue.empty()) {
        if (s.socket < 0)
            return 0;
        const int n = Transport().Send(s.socket, s.queue.data(), static_cast<int>(s.queue.size()));
        if (n < 0) {
            if (Transport().LastError() == kWouldBlock) {
                Transport().Select(s.socket, window_ ? window_ : 1, kLinkEvents | kNoticeWrite);
                return 1;
            }
            s.queue.clear();
            RaiseNumber(IRC_EVT_ERROR, IRC_ERR_SEND);
            return 0;
        }
        s.queue.erase(0, static_cast<size_t>(n));
        if (!s.queue.empty()) {
            // The rest waits for the writable notice.
            Transport().Select(s.socket, window_ ? window_ : 1, kLinkEvents | kNoticeWrite);
            return 1;
        }
    }
    if (s.socket >= 0)
        Transport().Select(s.socket, window_ ? window_ : 1, kLinkEvents);
    return 1;
}

int CIrcSocket::SendLine(const std::string& text) {
    Shared& s = S();
    // A line that does not fit the send buffer is refused whole: an empty or cut command line
    // would be read by the server as something else.
    // A CR or LF inside would end the line early and start another command with the rest.
    if (text.size() + 2 > static_cast<size_t>(kSendCapacity) ||
        text.find_first_of("\r\n") != std::string::npos || s.socket < 0) {
        RaiseNumber(IRC_EVT_ERROR, IRC_ERR_SEND);
        return 0;
    }
    if (s.queue.size() + text.size() + 2 > kSendQueueCapacity) {
        // The server has taken nothing for a long while: it is cut off rather than let the
        // queue grow. The line is lost, as any failed send's; the window reconnects.
        LogInputLine(gSendQueueFull,
                     "Messenger: the server read none of %zu queued bytes; connection dropped",
                     s.queue.size());
        CloseConnection();
        connectionLost = 1;
        RaiseNumber(IRC_EVT_ERROR, IRC_ERR_SEND);
        return 0;
    }
    const bool waiting = !s.queue.empty();
    s.queue += text;
    s.queue += "\r\n";
    if (waiting)
        return 1;  // goes out behind the lines before it
    return FlushQueue();
}

void CIrcSocket::SendPrivate(const std::string& target, const std::string& text) {
    IrcRequestBlock block;
    CopyField(block.target, sizeof block.target, target);
    CopyField(block.text, sizeof block.text, text);
    Request(IRC_REQ_PRIVMSG, &block);
}

// --- receiving ----------------------------------------------------------------------------

int CIrcSocket::ReceiveLines() {
    Shared& s = S();
    s.held = false;
    while (s.socket >= 0) {
        if (s.frameLines >= kFrameReadLines ||
            (s.blockAt == s.blockEnd && s.frameBytes >= kFrameReadBytes)) {
            // This frame's share is spent; the next frame goes on (OnFrame). Until then the
            // socket is not read, so its notices stop.
            s.held = true;
            return 99;
        }
        if (s.blockAt == s.blockEnd) {
            const int n = Transport().Receive(s.socket, s.block, kReadBlockBytes);
            if (n == 0)
                return 0;
            if (n < 0)
                return Transport().LastError() == kWouldBlock ? 99 : -1;
            s.blockAt = 0;
            s.blockEnd = std::min(n, kReadBlockBytes);
            s.frameBytes += s.blockEnd;
        }
        const char byte = s.block[s.blockAt++];
        const bool complete = s.sawCr && byte == '\n';
        s.sawCr = byte == '\r';
        if (!s.overlong) {
            if (s.line.size() >= static_cast<size_t>(kLineCapacity - 1)) {
                // A line past the capacity is dropped whole, up to its end, so that its tail
                // is never read as a line of its own.
                s.overlong = true;
                s.line.clear();
            } else {
                s.line += byte;
            }
        }
        if (!complete)
            continue;
        ++s.frameLines;
        if (s.overlong) {
            s.overlong = false;
            LogInputLine(gOverlongLine, "TEMPSTR_LEN over");
            continue;
        }
        std::string line;
        line.swap(s.line);
        const int r = ParseLine(line.data(), line.size());
        if (r == 1 || r == 99) {
            // The rest of the block waits as further data would: the next frame reads on.
            s.held = s.socket >= 0 && s.blockAt < s.blockEnd;
            return static_cast<int>(line.size());
        }
    }
    return 0;
}

int CIrcSocket::OnFrame() {
    Shared& s = S();
    s.frameBytes = 0;
    s.frameLines = 0;
    if (!s.held || s.socket < 0 || connectState != 2) {
        s.held = false;
        return 0;
    }
    return ReceiveLines();
}

// --- reading a line -----------------------------------------------------------------------

namespace {

// The bytes the general rules look for in a list block: '_' (in every block word and server
// text), ']' (the block's end), blanks, CR, LF, NUL (which would cut the line) and, to keep the
// test simple, every other control byte.
inline unsigned char SpecialInList(char b) {
    const auto c = static_cast<unsigned char>(b);
    return static_cast<unsigned char>((c < 0x21) | ((c | 2) == 0x5F));  // 0x5D ']', 0x5F '_'
}

// Whether [p, end) holds no special byte. The loop has no branch but its own, so that the
// compiler tests many bytes at once; a line of the general form (rare) is read to its end.
bool PlainListValue(const char* p, const char* end) {
    unsigned char any = 0;
    for (; p < end; ++p)
        any |= SpecialInList(*p);
    return any == 0;
}

}  // namespace

// A list arrives as hundreds of blocks "_COMMAND_CONTINUE_[[GETFRIENDLIST:a,b,c]]" CR LF, so
// the plain form of such a block is read in one pass over its value and copied once into its
// accumulator. It takes only a line on which the general rules could do nothing else: the block
// word and the list tag at the start in the server's own case, a value free of '_' (every other
// block word and server text holds one), blanks, CR, LF, NUL and ']' (so the first "]]" ends it
// and no "]],[[" follows), nothing after it but CR LF, and no welcome marker at the start.
// Anything else (false) goes through the general rules.
bool CIrcSocket::ParseListBlock(const char* data, size_t length) {
    Shared& s = S();
    if (s.loginMode == 1)
        return false;
    static constexpr std::string_view kContinue = "_COMMAND_CONTINUE_",
                                      kSuccess = "_COMMAND_SUCCESS_";
    const std::string_view line(data, length);
    bool success;
    if (line.starts_with(kContinue))
        success = false;
    else if (line.starts_with(kSuccess))
        success = true;
    else
        return false;
    const std::string_view block = line.substr(success ? kSuccess.size() : kContinue.size());
    // The list tags in the order the general rules try them; the by-group tag first because the
    // friend list's is its start.
    static const struct {
        std::string_view tag;
        int list, kind;
    } kTags[] = {
        {"[[GETFRIENDLISTBYGNAME:", kFriends, IRC_EVT_FRIEND_LIST_BY_GROUP},
        {"[[GETFRIENDLIST:", kFriends, IRC_EVT_FRIEND_LIST},
        {"[[GETGROUPLIST:", kGroups, IRC_EVT_GROUP_LIST},
        {"[[GETIGNORELIST:", kIgnores, IRC_EVT_IGNORE_LIST},
    };
    const auto* tag = std::find_if(std::begin(kTags), std::end(kTags),
                                   [&](const auto& t) { return block.starts_with(t.tag); });
    if (tag == std::end(kTags))
        return false;
    // The value runs from its tag to the closing "]]", which ends the line or stands before
    // its CR LF; one pass finds no special byte in it, so that "]]" is the first.
    const char* value = block.data() + tag->tag.size();
    const char* close = data + length;
    if (close - value >= 2 && close[-2] == '\r' && close[-1] == '\n')
        close -= 2;
    close -= 2;
    if (close < value || close[0] != ']' || close[1] != ']' || !PlainListValue(value, close))
        return false;
    const std::string& marker = Messenger().welcomeMarker;
    if (!marker.empty() && marker.size() <= length && BeginsNoCase(data, marker.c_str()))
        return false;

    const size_t n = static_cast<size_t>(close - value);
    Shared::List& acc = s.lists[tag->list];
    if (success) {
        // As ListValue: the accumulator is emptied before its event is raised.
        if (!acc.flag) {
            const std::string text(value, n);
            Raise(tag->kind, text.c_str());
            return true;
        }
        std::string joined = std::move(acc.text);
        acc = Shared::List();
        joined += ',';
        joined.append(value, n);
        Raise(tag->kind, joined.c_str());
        return true;
    }
    if (!acc.flag) {
        acc.text.assign(value, n);
        acc.flag = true;
        return true;
    }
    if (acc.text.size() + 1 + n > kListCapacity) {
        LogInputLine(gLongList, "Messenger: a list past %zu bytes dropped", kListCapacity);
        acc = Shared::List();
        return true;
    }
    acc.text += ',';
    acc.text.append(value, n);
    return true;
}

int CIrcSocket::ParseLine(const char* data, size_t length) {
    Shared& s = S();
    if (length > static_cast<size_t>(kLineCapacity)) {
        LogInputLine(gOverlongLine, "TEMPSTR_LEN over");
        return 0;
    }
    if (ParseListBlock(data, length))
        return 0;
    const std::string line(data, strnlen(data, length));
    const Words words = Split(line);
    const bool privmsg = EqualNoCase(words.command, "PRIVMSG");
    // The prefix and the parameters are short on every line but a user's; a list block has
    // neither (its block is its command word).
    const struct {
        std::string prefix, params;
    } w{std::string(words.prefix), std::string(words.params)};

    if (BeginsNoCase(line.c_str(), "_ERROR_ALREADY_CONNECTED_") && s.closingWord != 99) {
        RaiseNumber(IRC_EVT_LOGIN, IRC_ERR_ALREADY_CONNECTED);
        CloseConnection();
        return 2;
    }
    // The server's own texts; a chat line saying the same words stays a chat line. Each of them
    // holds a blank, so a line without one (every list block) skips the searches.
    const bool hasBlank = line.find(' ') != std::string::npos;
    if (!privmsg && hasBlank) {
        if (Contains(line, "reject command"))
            return RaiseNumber(IRC_EVT_ERROR, IRC_ERR_REJECTED), 0;
        if (Contains(line, "Unknown command"))
            return RaiseNumber(IRC_EVT_ERROR, IRC_ERR_BAD_COMMAND), 0;
        if (Contains(line, "Nick/channel is temporarily unavailable")) {
            RaiseNumber(IRC_EVT_LOGIN, IRC_ERR_NICK_UNAVAILABLE);
            CloseConnection();
            return 3;
        }
        if (Contains(line, "Nickname is already in use")) {
            CloseConnection();
            RaiseNumber(IRC_EVT_LOGIN, IRC_ERR_NICK_IN_USE);
            return 3;
        }
    }
    const std::string& marker = Messenger().welcomeMarker;
    if (!marker.empty() && BeginsNoCase(line.c_str(), marker.c_str())) {
        const bool kill = s.loginMode == 1;
        RaiseNumber(kill ? IRC_EVT_LOGIN_KILL : IRC_EVT_LOGIN,
                    kill ? IRC_EVT_LOGIN_KILL : IRC_EVT_LOGIN);
        return 1;
    }
    if (privmsg)
        return ParsePrivateMessage(line, w.prefix, w.params);
    if (hasBlank && Contains(line, "End of NAMES list"))
        return 0;
    if (Contains(line, "NO_SETTING_SERVICE"))
        RaiseNumber(IRC_EVT_ERROR, IRC_ERR_NO_SERVICE);

    const std::string_view cmd = words.command;
    if (EqualNoCase(cmd, "JOIN")) {
        IrcChannelRecord r;
        CopyField(r.nick, sizeof r.nick, PrefixNick(w.prefix));
        const size_t hash = w.params.find('#');
        std::string channel = hash == std::string::npos ? std::string() : w.params.substr(hash + 1);
        channel = channel.substr(0, channel.find(' '));
        CopyField(r.channel, sizeof r.channel, channel);
        Raise(IRC_EVT_JOIN, &r);
        if (!s.ownId.empty() && s.ownId == r.nick)
            SendLine("MODE #" + std::string(r.channel));
        return 0;
    }
    if (EqualNoCase(cmd, "QUIT")) {
        IrcChannelRecord r;
        CopyField(r.nick, sizeof r.nick, PrefixNick(w.prefix));
        Raise(IRC_EVT_PART, &r);
        return 0;
    }
    if (EqualNoCase(cmd, "PART")) {
        IrcChannelRecord r;
        CopyField(r.nick, sizeof r.nick, PrefixNick(w.prefix));
        const size_t hash = w.params.find('#');
        std::string channel = hash == std::string::npos ? std::string() : w.params.substr(hash + 1);
        // The channel ends before the last blank: the dialect always sends a reason after it.
        const size_t blank = channel.rfind(' ');
        channel = blank == std::string::npos ? std::string() : channel.substr(0, blank);
        CopyField(r.channel, sizeof r.channel, channel);
        Raise(IRC_EVT_PART, &r);
        return 0;
    }
    if (cmd == "353") {
        IrcChannelRecord r;
        const size_t textStart = w.params.find(" :");
        const std::string head = w.params.substr(0, textStart);
        const size_t hash = head.find('#');
        if (hash != std::string::npos)
            CopyField(r.channel, sizeof r.channel, head.substr(hash + 1, head.find(' ', hash) -
                                                                             (hash + 1)));
        if (textStart != std::string::npos && w.params.compare(textStart, 3, " :@") == 0)
            CopyField(r.names, sizeof r.names, w.params.substr(textStart + 3));
        Raise(IRC_EVT_NAMES, &r);
        return 0;
    }
    if (cmd == "352")
        return 0;
    if (EqualNoCase(cmd, "INVITE2") || EqualNoCase(cmd, "INVITE")) {
        const std::string inviter = Cut(PrefixNick(w.prefix), 127);
        if (inviter.empty())
            return 0;
        IrcChannelRecord r;
        CopyField(r.nick, sizeof r.nick, inviter);
        const size_t hash = w.params.find('#');
        if (hash != std::string::npos)
            CopyField(r.channel, sizeof r.channel,
                      w.params.substr(hash + 1, w.params.find(' ', hash) - (hash + 1)));
        Raise(EqualNoCase(cmd, "INVITE2") ? IRC_EVT_INVITE2 : IRC_EVT_INVITE, &r);
        return 0;
    }
    if (EqualNoCase(cmd, "PING")) {
        std::string token = w.params;
        if (!token.empty() && token[0] == ':')
            token.erase(0, 1);
        SendLine("PONG :" + (token.empty() ? s.savedHost : token));
        return 0;
    }
    if (s.loginMode != 1) {
        static const char* const kBlocks[3] = {"_COMMAND_SUCCESS_", "_COMMAND_CONTINUE_",
                                               "_COMMAND_ERROR_"};
        for (int i = 0; i < 3; ++i) {
            const size_t at = FindNoCase(line, kBlocks[i]);
            if (at == std::string::npos)
                continue;
            const size_t from = at + std::strlen(kBlocks[i]);
            const size_t end = std::min(line.find('\r', from), line.find('\n', from));
            const std::string rest = line.substr(from, end == std::string::npos ? end : end - from);
            if (i == 0)
                ParseSuccess(rest);
            else if (i == 1)
                ParseContinue(rest);
            else
                ParseError(rest);
        }
    }
    if (cmd == "403" && Contains(line, "No such channel"))
        return RaiseNumber(IRC_EVT_ERROR, IRC_ERR_NO_SUCH_CHANNEL), 0;
    if (cmd == "443")
        return RaiseNumber(IRC_EVT_ERROR, IRC_ERR_ON_CHANNEL), 0;
    if (cmd == "442" && Contains(line, "You're not on that channel"))
        return RaiseNumber(IRC_EVT_ERROR, IRC_ERR_NOT_ON_CHANNEL), 0;
    if (cmd == "401") {
        if (s.pending) {
            IrcMessageRecord r;
            CopyField(r.sender, sizeof r.sender, s.ownId);
            CopyField(r.target, sizeof r.target, s.pendingTarget);
            CopyField(r.text, sizeof r.text, s.pendingText);
            s.pending = false;
            s.pendingTarget.clear();
            s.pendingText.clear();
            Raise(IRC_EVT_UNDELIVERED, &r);
            return 0;
        }
        if (s.loginMode == 0)
            return RaiseNumber(IRC_EVT_ERROR, IRC_ERR_NO_SUCH_NICK), 0;
        s.loginMode = 99;
        return 99;
    }
    if (cmd == "405")
        return RaiseNumber(IRC_EVT_ERROR, IRC_ERR_CANNOT_SEND), 0;
    return 0;
}

void CIrcSocket::ListValue(int kind, int list, const std::string& value) {
    Shared::List& acc = S().lists[list];
    if (acc.flag) {
        std::string joined = acc.text + "," + value;
        acc = Shared::List();
        Raise(kind, joined.c_str());
        return;
    }
    Raise(kind, value.c_str());
}

int CIrcSocket::ParseSuccess(const std::string& t) {
    Shared& s = S();
    const char* data = t.c_str();
    if (Contains(t, "[[GETFRIENDLIST:NOT_FOUND_RESULT]]"))
        return Raise(IRC_EVT_FRIEND_LIST_EMPTY);
    if (Contains(t, "[[GETGROUPLIST:NOT_FOUND_RESULT]]"))
        return Raise(IRC_EVT_GROUP_LIST_EMPTY);
    if (Contains(t, "[[GETBLACKLIST:NOT_FOUND_RESULT]]"))
        return Raise(IRC_EVT_BLACK_LIST_EMPTY);
    if (Contains(t, "[[GETIGNORELIST:NOT_FOUND_RESULT]]") ||
        Contains(t, "[[DELFRIENDLIST:NOT_FOUND_RESULT]]"))
        return Raise(IRC_EVT_IGNORE_LIST_EMPTY);
    if (Contains(t, "NOT_FOUND_RESULT"))
        return RaiseNumber(IRC_EVT_ERROR, IRC_ERR_NOT_FOUND);
    auto begins = [&](const char* w) { return BeginsNoCase(data, w); };
    const bool several = Contains(t, "]],[[");
    if (begins("[[ISADDFRIENDLIST:"))
        return Raise(IRC_EVT_ADDED_BY, ValueAfter(t, 18).c_str());
    if (begins("[[YESADDFRIENDLIST:")) {
        const std::string name = ValueAfter(t, 19);
        Raise(IRC_EVT_ADD_CONFIRMED, name.c_str());
        SendPrivate(name, "_YESADDFRIENDLIST_[[" + s.ownId + "]]");
        return 0;
    }
    if (begins("[[GETLISTALL"))
        return Raise(IRC_EVT_ALL_LISTS, RejoinAllLists(t).c_str());
    if (begins("[[GETFRIENDLISTBYGNAME:"))
        return ListValue(IRC_EVT_FRIEND_LIST_BY_GROUP, kFriends, ValueAfter(t, 23)), 0;
    if (begins("[[GETFRIENDLIST:"))
        return ListValue(IRC_EVT_FRIEND_LIST, kFriends, ValueAfter(t, 16)), 0;
    if (begins("[[GETGROUPLIST:"))
        return ListValue(IRC_EVT_GROUP_LIST, kGroups, ValueAfter(t, 15)), 0;
    if (begins("[[GETIGNORELIST:"))
        return ListValue(IRC_EVT_IGNORE_LIST, kIgnores, ValueAfter(t, 16)), 0;
    if (begins("[[GETBLACKLIST:"))
        return Raise(IRC_EVT_BLACK_LIST, ValueAfter(t, 15).c_str());
    if (begins("[[ADDFRIENDLIST:")) {
        const std::string name = ValueAfter(t, 16);
        Raise(IRC_EVT_FRIEND_ADDED);
        SendPrivate(name, "_ISADDFRIENDLIST_[[" + s.ownId + "]]");
        return 0;
    }
    static const struct {
        const char* word;
        int kind;
    } kPlain[] = {
        {"[[DELFRIENDLIST]]", IRC_EVT_FRIEND_DELETED},
        {"[[ALLDELETEFRIENDLIST]]", IRC_EVT_ALL_FRIENDS_DELETED},
        {"[[ADDGROUPLIST]]", IRC_EVT_GROUP_ADDED},
        {"[[DELGROUPLIST]]", IRC_EVT_GROUP_DELETED},
        {"[[ADDBLACKLIST]]", IRC_EVT_BLACK_ADDED},
        {"[[DELBLACKLIST]]", IRC_EVT_BLACK_DELETED},
        {"[[ADDIGNORELIST]]", IRC_EVT_IGNORE_ADDED},
    };
    for (const auto& p : kPlain)
        if (begins(p.word))
            return Raise(p.kind);
    if (begins("[[DELIGNORELIST:"))
        return Raise(IRC_EVT_IGNORE_DELETED, ValueAfter(t, 16).c_str());
    if (begins("[[CHGGROUPNAME]]"))
        return Raise(IRC_EVT_GROUP_NAME_CHANGED);
    if (begins("[[CHGGROUPIDX]]"))
        return Raise(IRC_EVT_GROUP_MOVED);
    if (begins("[[GETUSERAREA"))
        return ListValue(IRC_EVT_AREA_LIST, kAreas,
                         several ? RejoinBlocks(t, 14) : ValueAfter(t, 16)), 0;
    // Both tags are 14 characters long: the blocks start there, a single value two later.
    if (begins("[[GETUSERDATA"))
        return ListValue(IRC_EVT_DATA_LIST, kData,
                         several ? RejoinBlocks(t, 14) : ValueAfter(t, 16)), 0;
    if (begins("[[USERAREA:") && !several)
        return Raise(IRC_EVT_AREA_SET, ValueAfter(t, 11).c_str());
    if (begins("[[USERDATA:"))
        return Raise(IRC_EVT_DATA_SET);
    if (begins("[[SAVEMSG]]"))
        return Raise(IRC_EVT_MSG_SAVED);
    if (begins("[[CHGCHATCOLOR:") && !several)
        return Raise(IRC_EVT_CHATCOLOR_SET, ValueAfter(t, 15).c_str());
    if (begins("[[CHGNICKNAME:") && !several)
        return Raise(IRC_EVT_NICKNAME_SET, ValueAfter(t, 14).c_str());
    return 0;
}

void CIrcSocket::ParseContinue(const std::string& t) {
    const char* data = t.c_str();
    if (Contains(t, "NOT_FOUND_RESULT")) {
        RaiseNumber(IRC_EVT_ERROR, IRC_ERR_NOT_FOUND);
        return;
    }
    auto begins = [&](const char* w) { return BeginsNoCase(data, w); };
    const bool several = Contains(t, "]],[[");
    int list;
    std::string value;
    if (begins("[[GETUSERAREA")) {
        list = kAreas;
        value = several ? RejoinBlocks(t, 14) : ValueAfter(t, 16);
    } else if (begins("[[GETUSERDATA")) {
        list = kData;
        value = several ? RejoinBlocks(t, 14) : ValueAfter(t, 16);
    } else if (begins("[[GETFRIENDLISTBYGNAME:")) {
        list = kFriends;
        value = ValueAfter(t, 23);
    } else if (begins("[[GETFRIENDLIST:")) {
        list = kFriends;
        value = ValueAfter(t, 16);
    } else if (begins("[[GETGROUPLIST:")) {
        list = kGroups;
        value = ValueAfter(t, 15);
    } else if (begins("[[GETIGNORELIST:")) {
        list = kIgnores;
        value = ValueAfter(t, 16);
    } else {
        return;
    }
    Shared::List& acc = S().lists[list];
    if (!acc.flag) {
        acc.text = value;
        acc.flag = true;
        return;
    }
    // Lists grow past the line's size; a server that never ends one is stopped at a bound.
    if (acc.text.size() + 1 + value.size() > kListCapacity) {
        LogInputLine(gLongList, "Messenger: a list past %zu bytes dropped", kListCapacity);
        acc = Shared::List();
        return;
    }
    acc.text += ',';
    acc.text += value;
}

void CIrcSocket::ParseError(const std::string& t) {
    const char* data = t.c_str();
    if (t.size() < 2)
        return;
    const char* rest = data + 2;
    static const struct {
        const char* word;
        int kind, number;
    } kErrors[] = {
        {"QUERY", IRC_EVT_ERROR, IRC_ERR_QUERY},
        {"DELETE_KEY_INCORRECT", IRC_EVT_ERROR, IRC_ERR_DELETE_KEY},
        {"NO_GIVEN_DELETE_KEY", IRC_EVT_ERROR, IRC_ERR_NO_DELETE_KEY},
        {"OVERFLOW_FRIENDLIST", IRC_EVT_ERROR, IRC_ERR_FRIENDS_FULL},
        {"T_OVERFLOW_FRIENDLIST", IRC_EVT_ERROR, IRC_ERR_FRIENDS_FULL_T},
        {"ALREADY_EXIST_FRIEND", IRC_EVT_ERROR, IRC_ERR_FRIEND_EXISTS},
        {"NOT_EXIST_FRIEND", IRC_EVT_ERROR, IRC_ERR_NO_FRIEND},
        {"ALREADY_EXIST_GROUP", IRC_EVT_ERROR, IRC_ERR_GROUP_EXISTS},
        {"NOT_EXIST_GROUP", IRC_EVT_ERROR, IRC_ERR_NO_GROUP},
        {"ALREADY_EXIST_IGNORE", IRC_EVT_ERROR, IRC_ERR_IGNORE_EXISTS},
        {"NOT_EXIST_IGNORE", IRC_EVT_ERROR, IRC_ERR_NO_IGNORE},
        {"ALREADY_EXIST_BLACK", IRC_EVT_ERROR, IRC_ERR_BLACK_EXISTS},
        {"NOT_EXIST_BLACK", IRC_EVT_ERROR, IRC_ERR_NO_BLACK},
        {"GETUSERINFO:NO_GIVEN_FLAG", IRC_ERR_USERINFO_NO_FLAG, IRC_ERR_USERINFO_NO_FLAG},
        {"GETUSERAREA:NO_GIVEN_USERNICK", IRC_ERR_USERINFO_NO_NICK, IRC_ERR_USERINFO_NO_NICK},
        {"GETUSERDATA:NO_GIVEN_USERNICK", IRC_ERR_USERINFO_NO_NICK, IRC_ERR_USERINFO_NO_NICK},
        {"USERAREA:NO_GIVEN_USERNICK", IRC_ERR_USERINFO_NO_NICK, IRC_ERR_USERINFO_NO_NICK},
        {"USERDATA:NO_GIVEN_USERNICK", IRC_ERR_USERINFO_NO_NICK, IRC_ERR_USERINFO_NO_NICK},
        {"GETUSERINFO:INVALID_FLAG", IRC_ERR_USERINFO_INVALID_FLAG,
         IRC_ERR_USERINFO_INVALID_FLAG},
    };
    for (const auto& e : kErrors)
        if (BeginsNoCase(rest, e.word)) {
            RaiseNumber(e.kind, e.number);
            return;
        }
}

int CIrcSocket::ParsePrivateMessage(const std::string& line, const std::string& prefix,
                                    const std::string& params) {
    Shared& s = S();
    (void)line;
    const size_t bang = prefix.find('!');
    const std::string sender = Cut(PrefixNick(prefix), 255);
    // A server writes its name alone; a user's line always carries "nick!user@host", which the
    // server puts there itself, so no user can pass for the server.
    const bool fromServer = bang == std::string::npos && prefix.find('@') == std::string::npos &&
                            !prefix.empty();
    const size_t blank = params.find(' ');
    const std::string target = params.substr(0, blank);
    std::string text;
    const size_t open = params.find(':', blank == std::string::npos ? params.size() : blank);
    if (open != std::string::npos) {
        text = params.substr(open + 1);
        if (!text.empty() && text[0] == ' ')
            text.erase(0, 1);
    }
    const bool toChannel = !target.empty() && target[0] == '#';

    if (Contains(text, ("(" + s.ownNick + ":" + sender + ")Userkill_End").c_str()) &&
        !s.ownNick.empty()) {
        s.loginMode = 0;
        Raise(IRC_EVT_USERKILL_END, sender.c_str());
        return 1;
    }
    const std::string& killCode = Messenger().killCode;
    if (!killCode.empty() && Contains(text, killCode.c_str())) {
        if (!fromServer)
            return 0;  // anyone could say it: only the server ends a log-in
        SendLine("PRIVMSG " + sender + " : (" + sender + ":" + s.ownNick + ")Userkill_End");
        SendLine("QUIT");
        CloseConnection();
        Raise(IRC_EVT_KILLED);
        return 99;
    }
    static const struct {
        const char* word;
        int kind;
    } kNotes[] = {
        {"_FRIENDLOGINCHECK_ON_", IRC_EVT_FRIEND_ON},
        {"_FRIENDLOGINCHECK_OFF_", IRC_EVT_FRIEND_OFF},
        {"_ISADDFRIENDLIST_", IRC_EVT_ADDED_BY},
        {"_YESADDFRIENDLIST_", IRC_EVT_ADD_CONFIRMED},
    };
    for (const auto& n : kNotes)
        if (Contains(text, n.word))
            return Raise(n.kind, Bracketed(text).c_str()), 0;
    if (connectState != 2)
        return 0;
    IrcMessageRecord r;
    CopyField(r.sender, sizeof r.sender, Cut(sender, 64));
    CopyField(r.text, sizeof r.text, text);
    if (toChannel)
        CopyField(r.channel, sizeof r.channel, target.substr(1));
    Raise(toChannel ? IRC_EVT_CHANNEL_MSG : IRC_EVT_PRIVMSG, &r);
    return 0;
}

// --- requests -----------------------------------------------------------------------------

int CIrcSocket::Request(int code, const IrcRequestBlock* block) {
    Shared& s = S();
    static const IrcRequestBlock kEmpty;
    const IrcRequestBlock& b = block ? *block : kEmpty;
    if (code != IRC_REQ_CONNECT && code != IRC_REQ_CONNECT_KILL && code != IRC_REQ_QUIT &&
        code != IRC_REQ_USERKILL && connectState == 0 && !s.ownId.empty())
        RaiseNumber(IRC_EVT_ERROR, IRC_ERR_OFFLINE);
    auto field = [](const char* f, size_t n) { return std::string(f, strnlen(f, n)); };
    const std::string name = b.Name();
    const std::string target = field(b.target, sizeof b.target);
    const std::string text = field(b.text, sizeof b.text);
    const std::string channel = field(b.channel, sizeof b.channel);
    const std::string sender = field(b.sender, sizeof b.sender);
    auto markPending = [&] {
        s.pending = true;
        s.pendingTarget = Cut(target, 255);
        s.pendingText = Cut(text, 4095);
    };
    switch (code) {
        case IRC_REQ_CONNECT:
        case IRC_REQ_CONNECT_KILL: {
            s.loginMode = code == IRC_REQ_CONNECT_KILL ? 1 : 0;
            connectState = 0;
            const std::string port = b.Port();
            Connect(name.c_str(), port.c_str());
            break;
        }
        case IRC_REQ_LOGIN:
            s.ownNick = s.ownId = Cut(name, 255);
            SendLine("NICK " + s.ownNick);
            SendLine("USER " + s.ownNick + " * * " + s.ownId);
            break;
        case IRC_REQ_LOGIN_KILL:
            s.loginMode = 1;
            s.ownNick = s.ownId = Cut(name, 255);
            SendLine("ID " + s.ownId);
            SendLine("PASS " + Messenger().serviceDomain);
            SendLine("NICK " + s.ownNick);
            SendLine("USER " + s.ownNick + " * * " + s.ownId);
            break;
        case IRC_REQ_QUIT:
            Quit();
            break;
        case IRC_REQ_USERKILL: {
            const size_t pid = s.ownId.find("PID:[");
            SendLine("USERKILL " + (pid == std::string::npos ? std::string()
                                                             : s.ownId.substr(0, pid)));
            break;
        }
        case IRC_REQ_SET_PREFIX:
            s.prefix = Cut(name, 255);
            Raise(IRC_EVT_PREFIX, s.prefix.c_str());
            break;
        case IRC_REQ_KEEPALIVE: SendLine("DUMMYMSG"); break;
        case IRC_REQ_GET_ALL_LISTS: SendLine("GETALLLIST"); break;
        case IRC_REQ_ADD_FRIEND:
            SendLine("ADDFRIENDLIST " + name + "," + std::to_string(b.Number()));
            break;
        case IRC_REQ_ADD_FRIEND_EX:
            SendLine("ADDFRIENDLIST " + name + "," + std::to_string(b.Number()) + "," +
                     b.Second());
            break;
        case IRC_REQ_DEL_FRIEND: SendLine("DELFRIENDLIST " + name); break;
        case IRC_REQ_DEL_ALL_FRIENDS:
            SendLine("ALLDELETEFRIENDLIST " + Messenger().deleteKey);
            break;
        case IRC_REQ_GET_FRIENDS_BY_GROUP: SendLine("GETFRIENDLISTBYGNAME"); break;
        case IRC_REQ_GET_FRIENDS: SendLine("GETFRIENDLIST"); break;
        case IRC_REQ_ASK_ADDED: SendLine("ISADDFRIENDLIST"); break;
        case IRC_REQ_TRUST_99:
        case IRC_REQ_TRUST_20: {
            const int trust = code == IRC_REQ_TRUST_99 ? 99 : 20;
            SendLine("SETFRIENDTRUST " + name + " " + std::to_string(trust));
            break;
        }
        case IRC_REQ_ADD_GROUP: SendLine("ADDGROUPLIST " + name); break;
        case IRC_REQ_DEL_GROUP: SendLine("DELGROUPLIST " + name); break;
        case IRC_REQ_GET_GROUPS: SendLine("GETGROUPLIST"); break;
        case IRC_REQ_ADD_BLACK: SendLine("ADDBLACKLIST " + name); break;
        case IRC_REQ_DEL_BLACK: SendLine("DELBLACKLIST " + name); break;
        case IRC_REQ_GET_BLACKS: SendLine("GETBLACKLIST"); break;
        case IRC_REQ_ADD_IGNORE: SendLine("ADDIGNORELIST " + name); break;
        case IRC_REQ_DEL_IGNORE: SendLine("DELIGNORELIST " + name); break;
        case IRC_REQ_GET_IGNORES: SendLine("GETIGNORELIST"); break;
        case IRC_REQ_RENAME_GROUP: SendLine("CHGGROUPNAME " + name + "->" + b.NewName()); break;
        case IRC_REQ_MOVE_GROUP:
            SendLine("CHGGROUPIDX " + name + " " + std::to_string(b.Number()));
            break;
        case IRC_REQ_SET_AREA: SendLine("USERAREA " + name); break;
        case IRC_REQ_SET_DATA: SendLine("USERDATA " + name); break;
        case IRC_REQ_SET_INFO: SendLine("USERINFO -all " + name); break;
        // A batch of ids outgrows the name field: it comes in the text field.
        case IRC_REQ_GET_AREA: SendLine("GETUSERAREA " + (text.empty() ? name : text)); break;
        case IRC_REQ_GET_DATA: SendLine("GETUSERDATA " + name); break;
        case IRC_REQ_GET_INFO: SendLine("GETUSERINFO -all " + name); break;
        case IRC_REQ_JOIN: SendLine("JOIN #" + b.EntryChannel()); break;
        case IRC_REQ_PART: SendLine("PART #" + b.EntryChannel()); break;
        case IRC_REQ_INVITE: SendLine("INVITE " + name + " #" + b.EntryChannel()); break;
        case IRC_REQ_INVITE2: SendLine("INVITE2 " + name + " #" + b.EntryChannel()); break;
        case IRC_REQ_WHO: SendLine("WHO #" + name); break;
        case IRC_REQ_PRIVMSG:
            markPending();
            SendLine("PRIVMSG " + target + " : " + text);
            break;
        case IRC_REQ_SAVE_MSG: SendLine("SAVEMSG " + sender + " " + target + " " + text); break;
        case IRC_REQ_PRIVMSG_PREFIXED:
            markPending();
            SendLine("PRIVMSG " + target + " : " + s.prefix + " " + text);
            break;
        case IRC_REQ_CHANNEL_MSG:
            s.pendingText = Cut(text, 4095);
            SendLine("PRIVMSG #" + channel + " : " + text);
            break;
        case IRC_REQ_SET_NICKNAME: SendLine("CHGNICKNAME " + name); break;
        case IRC_REQ_SET_CHATCOLOR: SendLine("CHGCHATCOLOR " + name); break;
        default:
            break;
    }
    return 0;
}
