// The development server's messenger server: CR LF text lines in the manner of IRC on
// 127.0.0.1. It logs characters in (NICK/USER, or the kill-mode ID/PASS/NICK/USER), answers the
// list commands with success and continuation blocks (every character has the group "Friends"
// holding Walker, online on "Development"), the add and delete commands with their success
// blocks, keeps user areas, relays channels (JOIN, PART, INVITE, the names list) and private
// messages, and sends a PING every 60 s. Its protocol code is its own.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace devserver {

// The start of the welcome line: the client is given the same text as its setting.
constexpr const char* kMessengerWelcome = "Welcome_devserver_messenger";
constexpr const char* kMessengerPrefix = "messenger";  // the server's own prefix
constexpr size_t kMessengerLineLimit = 8192;
constexpr uint64_t kMessengerPingMs = 60000;

class MessengerServer {
public:
    using Log = std::function<void(const std::string&)>;
    MessengerServer(int port, Log log, std::function<uint64_t()> clock = nullptr);
    ~MessengerServer();
    MessengerServer(const MessengerServer&) = delete;
    MessengerServer& operator=(const MessengerServer&) = delete;

    bool Start(std::string* error);
    int port() const { return port_; }
    // One round: waits at most timeout_ms for something to do, then does it.
    void Step(int timeout_ms);
    size_t connection_count() const { return connections_.size(); }

    // One received line of a connection (without its CR LF); public for the tests.
    struct Connection {
        int fd = -1;
        uint32_t serial = 0;
        std::string in, out;
        std::string nick, id;
        bool user = false, welcomed = false, closed = false;
        uint64_t last_ping = 0;
    };

private:
    void Accept();
    void Read(Connection& c);
    void Flush(Connection& c);
    void HandleLine(Connection& c, const std::string& line);
    void Send(Connection& c, const std::string& line);
    void Success(Connection& c, const std::string& block) { Send(c, "_COMMAND_SUCCESS_" + block); }
    void SendFriendList(Connection& c, const char* tag);
    void Drop(Connection& c, const std::string& why);
    void LogLine(const Connection& c, const std::string& text);
    Connection* Find(const std::string& nick);
    // Rowan, a messenger name with no character in the world, asks each log-in once to be friends.
    std::set<std::string> rowan_asked_;
    // Friend requests to an on-line character (nick -> askers, oldest first), given out by its
    // ISADDFRIENDLIST until it answers one with SETFRIENDTRUST.
    std::map<std::string, std::vector<std::string>> asked_by_;
    // The groups a nick moved its friends to (CHGGROUPIDX): nick -> friend -> group.
    std::map<std::string, std::map<std::string, std::string>> friend_groups_;
    int next_channel_ = 100;
    std::string From(const Connection& c) const { return ":" + c.nick + "!" + c.nick + "@dev"; }

    int requested_port_, port_ = 0, listen_fd_ = -1;
    uint32_t next_serial_ = 1;
    Log log_;
    std::function<uint64_t()> clock_;
    std::vector<Connection> connections_;
    std::map<std::string, std::set<std::string>> channels_;  // channel -> nicks
    std::map<std::string, std::string> areas_;               // nick -> area text
};

}  // namespace devserver
