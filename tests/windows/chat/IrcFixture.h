#pragma once
// The messenger client over a scripted socket: bytes the server "sent" wait in the socket's
// inbox and each read takes as many as it asks for until it reports would-block; what the
// client sends is kept as text; every event is recorded with its data as text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "fakes/LogCapture.h"
#include "windows/chat/CIrcSocket.h"

namespace irctest {

class ScriptedSocket : public IrcTransport {
public:
    bool startupFails = false, openFails = false, selectFails = false;
    int connectError = 0;  // 0: would block (under way)
    int startups = 0, cleanups = 0, nextSocket = 7;
    int sendLimit = -1;     // bytes a send takes (-1: all)
    int sendError = 0;      // a send fails with this error
    std::string inbox;      // of the current socket
    size_t inboxAt = 0;     // how much of it was read
    bool peerClosed = false;
    std::string sent;
    std::vector<int> closed;
    std::vector<long> selects;
    int lastError = 0;
    int receives = 0;     // read calls
    int largestRead = 0;  // the most bytes a read asked for

    bool Startup() override {
        ++startups;
        return !startupFails;
    }
    void Cleanup() override { ++cleanups; }
    int Open() override { return openFails ? -1 : nextSocket++; }
    int Select(int, uintptr_t, long events) override {
        selects.push_back(events);
        return selectFails ? -1 : 0;
    }
    int Connect(int, uint32_t, uint16_t) override {
        lastError = connectError ? connectError : irc::kWouldBlock;
        return -1;
    }
    int Receive(int, char* buffer, int length) override {
        ++receives;
        largestRead = std::max(largestRead, length);
        if (inbox.empty()) {
            if (peerClosed)
                return 0;
            lastError = irc::kWouldBlock;
            return -1;
        }
        const size_t n = std::min(inbox.size() - inboxAt, static_cast<size_t>(length));
        std::memcpy(buffer, inbox.data() + inboxAt, n);
        inboxAt += n;
        if (inboxAt == inbox.size()) {
            inbox.clear();
            inboxAt = 0;
        }
        return static_cast<int>(n);
    }
    // What is still unread.
    size_t Unread() const { return inbox.size() - inboxAt; }
    int Send(int, const char* buffer, int length) override {
        if (sendError) {
            lastError = sendError;
            return -1;
        }
        const int n = sendLimit < 0 ? length : std::min(length, sendLimit);
        if (n == 0) {
            lastError = irc::kWouldBlock;
            return -1;
        }
        sent.append(buffer, static_cast<size_t>(n));
        return n;
    }
    void Close(int socket) override { closed.push_back(socket); }
    int LastError() override { return lastError; }
};

struct Event {
    int kind;
    std::string data;  // a number, a text or the record's fields joined by "|"
    bool operator==(const Event& o) const { return kind == o.kind && data == o.data; }
};

inline std::ostream& operator<<(std::ostream& os, const Event& e) {
    return os << "{" << e.kind << ", \"" << e.data << "\"}";
}

// The kinds whose data is a number, a text, a record or nothing.
inline std::string DataText(int kind, const void* data) {
    using namespace irc;
    if (!data)
        return "";
    switch (kind) {
        case IRC_EVT_ERROR: case IRC_EVT_CONNECTED: case IRC_EVT_CONNECTED_KILL:
        case IRC_EVT_LOGIN: case IRC_EVT_LOGIN_KILL: case IRC_ERR_USERINFO_INVALID_FLAG:
        case IRC_ERR_USERINFO_NO_NICK: case IRC_ERR_USERINFO_NO_FLAG:
            return std::to_string(*static_cast<const int*>(data));
        case IRC_EVT_JOIN: case IRC_EVT_PART: case IRC_EVT_INVITE: case IRC_EVT_INVITE2:
        case IRC_EVT_NAMES: {
            auto* r = static_cast<const IrcChannelRecord*>(data);
            return std::string(r->nick) + "|" + r->channel + "|" + r->names;
        }
        case IRC_EVT_PRIVMSG: case IRC_EVT_CHANNEL_MSG: case IRC_EVT_UNDELIVERED: {
            auto* r = static_cast<const IrcMessageRecord*>(data);
            return std::string(r->sender) + "|" + r->target + "|" + r->channel + "|" + r->text;
        }
        default:
            return static_cast<const char*>(data);
    }
}

class RecordingClient : public CIrcSocket {
public:
    std::vector<Event> events;
    int OnIrcEvent(int kind, const void* data) override {
        events.push_back({kind, DataText(kind, data)});
        return 0;
    }
};

class IrcFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ResetMessengerSettings();
        Messenger().welcomeMarker = "Welcome_test_server";
        Messenger().killCode = "KILLCODE0123456789ABCDEF";
        CIrcSocket::SetTransport(&net);
    }
    void TearDown() override {
        CIrcSocket::SetTransport(nullptr);
        CIrcSocket::ResetShared();
        ResetMessengerSettings();
    }
    // Connects and takes the connect notice: the state is connected, events and sends empty.
    void Connected(int loginMode = 0) {
        IrcRequestBlock b;
        b.SetName("127.0.0.1");
        b.SetPort("15000");
        client.Request(loginMode ? irc::IRC_REQ_CONNECT_KILL : irc::IRC_REQ_CONNECT, &b);
        ASSERT_EQ(CIrcSocket::connectState, 1);
        Notice(irc::kNoticeConnect);
        ASSERT_EQ(CIrcSocket::connectState, 2);
        client.events.clear();
        net.sent.clear();
    }
    void Notice(long notice, int error = 0, int socket = -2) {
        const int s = socket == -2 ? CIrcSocket::ServerSocket() : socket;
        client.OnSocketMessage(static_cast<uintptr_t>(s),
                               static_cast<intptr_t>((static_cast<uint32_t>(error) << 16) |
                                                     static_cast<uint32_t>(notice)));
    }
    // The server's bytes arrive and one read notice takes them.
    void Receive(const std::string& bytes) {
        net.inbox += bytes;
        Notice(irc::kNoticeRead);
    }
    // One line through the line reader, as the framing hands it over.
    int Line(const std::string& text) {
        const std::string l = text + "\r\n";
        return client.ParseLine(l.data(), l.size());
    }

    fakes::LogCapture log;
    ScriptedSocket net;
    RecordingClient client;
};

}  // namespace irctest
