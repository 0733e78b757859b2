// The messenger's received byte streams: the framing at CR LF, every line through ParseLine with
// the list accumulators kept across inputs (and reset on every connection). The first input byte
// chooses the log-in mode, whether a private message is pending and whether this input starts
// on a new connection; the rest arrives through a scripted socket in chunks of up to 61 bytes,
// one read notice each, so that lines cross notices and the welcome's stop is reached. Every
// event then goes through the messenger window's handlers: the friend and group lists, the
// conversations and the friend-request dialog.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "windows/chat/CIrcSocket.h"
#include "windows/chat/InterMessenger.h"

namespace {

using Bytes = std::vector<uint8_t>;

class Script final : public IrcTransport {
public:
    std::string inbox;
    size_t sent = 0;
    bool Startup() override { return true; }
    void Cleanup() override {}
    int Open() override { return 5; }
    int Select(int, uintptr_t, long) override { return 0; }
    int Connect(int, uint32_t, uint16_t) override {
        error_ = irc::kWouldBlock;
        return -1;
    }
    // As a socket: as many bytes as asked for, of what has come.
    int Receive(int, char* buffer, int length) override {
        if (inbox.empty()) {
            error_ = irc::kWouldBlock;
            return -1;
        }
        const size_t n = std::min(inbox.size(), static_cast<size_t>(length));
        std::memcpy(buffer, inbox.data(), n);
        inbox.erase(0, n);
        return static_cast<int>(n);
    }
    int Send(int, const char*, int length) override {
        sent += static_cast<size_t>(length);
        return length;
    }
    void Close(int) override {}
    int LastError() override { return error_; }

private:
    int error_ = 0;
};

// Every event's data is read in full, as a window would.
InterMessenger& Window() {
    static InterMessenger* window = [] {
        std::strcpy(Messengers().ownId, "Hero");
        return new InterMessenger(0, 0, false, nullptr);
    }();
    return *window;
}

class Reader final : public CIrcSocket {
public:
    size_t bytes = 0;
    int OnIrcEvent(int kind, const void* data) override {
        if (!data)
            return 0;
        switch (kind) {
            case irc::IRC_EVT_JOIN: case irc::IRC_EVT_PART: case irc::IRC_EVT_INVITE:
            case irc::IRC_EVT_INVITE2: case irc::IRC_EVT_NAMES: {
                auto* r = static_cast<const IrcChannelRecord*>(data);
                bytes += std::strlen(r->nick) + std::strlen(r->channel) + std::strlen(r->names);
                break;
            }
            case irc::IRC_EVT_PRIVMSG: case irc::IRC_EVT_CHANNEL_MSG:
            case irc::IRC_EVT_UNDELIVERED: {
                auto* r = static_cast<const IrcMessageRecord*>(data);
                bytes += std::strlen(r->sender) + std::strlen(r->target) + std::strlen(r->text);
                break;
            }
            case irc::IRC_EVT_ERROR: case irc::IRC_EVT_LOGIN: case irc::IRC_EVT_LOGIN_KILL:
            case irc::IRC_EVT_CONNECTED: case irc::IRC_EVT_CONNECTED_KILL: case -1030:
            case -1031: case -1032:
                bytes += static_cast<size_t>(*static_cast<const int*>(data) & 1);
                break;
            default:
                bytes += std::strlen(static_cast<const char*>(data));
                break;
        }
        Window().OnEvent(kind, data);
        return 0;
    }
};

Bytes Seed(uint8_t mode, const std::string& text) {
    Bytes b{mode};
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

std::vector<Bytes> Seeds() {
    return {
        Seed(0, "Welcome_fuzz Hero\r\n:Kim!u@h JOIN :#room\r\n"),
        Seed(1, ":srv 353 Hero = #room :@Kim Hero\r\n:Kim!u@h PART #room :bye\r\n"),
        Seed(0, "_COMMAND_CONTINUE_[[GETFRIENDLIST:a,b,1]]\r\n_COMMAND_SUCCESS_[[GETFRIENDLIST:c,d,1]]\r\n"),
        Seed(0, "_COMMAND_SUCCESS_[[GETUSERAREA:[[Kim:Dev@0]],[[Lee:Dev@1]]]]\r\n"),
        Seed(0, "_COMMAND_SUCCESS_[[GETLISTALL:a]],[[GETLISTALL:b]]\r\n_COMMAND_ERROR_::NOT_EXIST_FRIEND\r\n"),
        Seed(2, ":srv 401 Hero Kim :No such nick\r\n:Kim!u@h INVITE2 Hero :#r\r\n"),
        Seed(4, ":Kim!u@h PRIVMSG Hero : hi (Hero:Kim)Userkill_End\r\n:srv PRIVMSG Hero :KILLFUZZ\r\n"),
        Seed(0, "PING :srv\r\n:srv PRIVMSG Hero :_FRIENDLOGINCHECK_ON_[[Kim]]\r\n"),
        Seed(8, "_ERROR_ALREADY_CONNECTED_\r\nNickname is already in use\r\n"),
        Seed(0, "_COMMAND_SUCCESS_[[GETGROUPLIST:Pals,1,Guild,2]]\r\n"
                "_COMMAND_SUCCESS_[[GETFRIENDLIST:Kim,x,1,Lee,x,42]]\r\n"
                "_COMMAND_SUCCESS_[[GETIGNORELIST:Lee]]\r\n"
                "_COMMAND_SUCCESS_[[USERAREA:Hero:Dev@1@]]\r\n"),
        Seed(0, ":Kim!u@h JOIN :#5\r\n:Kim!u@h PRIVMSG #5 : 3@hello\r\n:Hero!u@h PART #5 :x\r\n"
                ":Lee!u@h INVITE Hero :#6\r\n"),
        Seed(0, "_COMMAND_SUCCESS_[[ISADDFRIENDLIST:Rowan]]\r\n"
                ":srv PRIVMSG Hero :_FRIENDLOGINCHECK_OFF_[[Kim]]\r\n"),
    };
}

Script& Transport() {
    static Script script;
    return script;
}

Reader& Client() {
    static Reader* client = [] {
        Messenger().welcomeMarker = "Welcome_fuzz";
        Messenger().killCode = "KILLFUZZ";
        CIrcSocket::SetTransport(&Transport());
        return new Reader;
    }();
    return *client;
}

void Connect(Reader& c, bool kill) {
    IrcRequestBlock b;
    b.SetName("127.0.0.1");
    b.SetPort("15000");
    c.Request(kill ? irc::IRC_REQ_CONNECT_KILL : irc::IRC_REQ_CONNECT, &b);
    c.OnSocketMessage(static_cast<uintptr_t>(CIrcSocket::ServerSocket()), irc::kNoticeConnect);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(&Seeds);
    fuzzsupport::QuietWorkingFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    Reader& c = Client();
    Script& net = Transport();
    const uint8_t mode = data[0];
    if ((mode & 8) || CIrcSocket::connectState != 2)
        Connect(c, mode & 1);
    if (mode & 4) {
        IrcRequestBlock b;
        b.SetName("Hero");
        c.Request(irc::IRC_REQ_LOGIN, &b);
    }
    if (mode & 2) {
        IrcRequestBlock b;
        std::strcpy(b.target, "Kim");
        std::strcpy(b.text, "hello");
        c.Request(irc::IRC_REQ_PRIVMSG, &b);
    }
    size_t at = 1;
    while (at < size && CIrcSocket::ServerSocket() >= 0) {
        const size_t chunk = std::min<size_t>(size - at, 1 + data[at] % 61);
        net.inbox.assign(reinterpret_cast<const char*>(data + at), chunk);
        at += chunk;
        // The stopping lines and a frame's share leave the rest for the next frame: give it
        // frames until it is read, and one more for the rest of the last block.
        c.OnFrame();
        for (int i = 0; i < 64 && !net.inbox.empty() && CIrcSocket::ServerSocket() >= 0; ++i) {
            c.OnSocketMessage(static_cast<uintptr_t>(CIrcSocket::ServerSocket()),
                              irc::kNoticeRead);
            c.OnFrame();
        }
    }
    // A whole line of the input, straight through the line reader too.
    const std::string line(reinterpret_cast<const char*>(data + 1), size - 1);
    c.ParseLine(line.data(), line.size());
    net.inbox.clear();
    return 0;
}
