/*
 * Runs a small IRC-like text server on the loopback address, without threads of its own: after a
 * successful Start, the owner calls Step again and again. Step polls the sockets, Read cuts the
 * input into lines, and HandleLine acts on them and queues answers with Send, which Flush writes
 * out. A connection that ends is only marked closed; the end of Step closes its socket and removes
 * it, so references to connections hold while lines are handled. Channels, areas, friend groups
 * and friend requests are kept by nick and shared by all connections. Walker, Lan and Rowan are
 * scripted names, played by the command handlers.
 */
#include "devserver/Messenger.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace devserver {

namespace {

// The default clock when the constructor is given none. It is monotonic, so setting the system
// time neither delays nor hurries the pings.
uint64_t SteadyMs() {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
}

// The cast to unsigned char is needed because toupper is undefined for negative values, which
// bytes from 0x80 up may be in a plain char.
std::string Upper(std::string s) {
    for (char& ch : s)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    return s;
}

// Splits at the first blank only: "INVITE Walker #5" gives "INVITE" and the rest "Walker #5".
// Without a blank the whole text is the word and the rest is empty. The rest is written before s
// is read again, so it must not point to s itself.
std::string FirstWord(const std::string& s, std::string* rest) {
    const size_t blank = s.find(' ');
    if (rest)
        *rest = blank == std::string::npos ? std::string() : s.substr(blank + 1);
    return s.substr(0, blank);
}

// Takes off at most one colon and then one hash, so ":#5", "#5" and "5" all lead to the key "5" in
// channels_.
std::string Channel(const std::string& word) {
    std::string c = word;
    if (!c.empty() && c[0] == ':')
        c.erase(0, 1);
    if (!c.empty() && c[0] == '#')
        c.erase(0, 1);
    return c;
}

}  // namespace

MessengerServer::MessengerServer(int port, Log log, std::function<uint64_t()> clock)
    : requested_port_(port), log_(std::move(log)), clock_(clock ? std::move(clock) : SteadyMs) {}

MessengerServer::~MessengerServer() {
    for (Connection& c : connections_)
        if (c.fd >= 0)
            ::close(c.fd);
    if (listen_fd_ >= 0)
        ::close(listen_fd_);
}

// On failure the reason is written through error, which must not be null. The listening socket has
// to be non-blocking, because Accept calls accept4 until it fails.
bool MessengerServer::Start(std::string* error) {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) {
        *error = std::string("messenger socket: ") + std::strerror(errno);
        return false;
    }
    // Lets a restarted server bind its port while connections of the previous run still linger in
    // TIME_WAIT.
    int one = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(requested_port_));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listen_fd_, SOMAXCONN) != 0) {
        *error = "messenger port " + std::to_string(requested_port_) + ": " + std::strerror(errno);
        return false;
    }
    // With a requested port of 0 the system picks a free one, so the real port is read back from
    // the socket.
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    log_("listening: messenger " + std::to_string(port_));
    return true;
}

void MessengerServer::LogLine(const Connection& c, const std::string& text) {
    log_("[messenger#" + std::to_string(c.serial) + "] " + text);
}

// One round: wait up to timeout_ms, accept, read and write, ping, then remove what was closed.
// Entry 0 of fds is the listener and entry i belongs to connections_[i - 1], so nothing may be
// removed from connections_ before the last step.
void MessengerServer::Step(int timeout_ms) {
    std::vector<pollfd> fds;
    fds.push_back({listen_fd_, POLLIN, 0});
    // POLLOUT is asked for only with output waiting; an idle socket is nearly always writable, and
    // poll would return at once every time.
    for (const Connection& c : connections_)
        fds.push_back({c.fd, static_cast<short>(POLLIN | (c.out.empty() ? 0 : POLLOUT)), 0});
    ::poll(fds.data(), fds.size(), timeout_ms);
    if (fds[0].revents & POLLIN)
        Accept();
    // Accept adds at the end, so the older indexes still match; a connection accepted just now has
    // no entry in fds and is first read in the next Step.
    for (size_t i = 1; i < fds.size() && i - 1 < connections_.size(); ++i) {
        Connection& c = connections_[i - 1];
        // A hang-up or an error is read as well, so that recv can report the end of the
        // connection.
        if (fds[i].revents & (POLLIN | POLLHUP | POLLERR))
            Read(c);
        // Runs whatever poll said, so answers leave in the same Step. A line queued for a
        // connection earlier in the loop waits for its POLLOUT in the next one.
        if (!c.closed && !c.out.empty())
            Flush(c);
    }
    const uint64_t now = clock_();
    // Only logged-in connections are pinged. The subtraction is unsigned, so a supplied clock must
    // not run backwards: a time below last_ping would wrap to a huge gap and ping at once.
    for (Connection& c : connections_)
        if (!c.closed && c.welcomed && now - c.last_ping >= kMessengerPingMs) {
            c.last_ping = now;
            Send(c, std::string("PING :") + kMessengerPrefix);
            Flush(c);
        }
    for (Connection& c : connections_)
        if (c.closed) {
            // Channel membership ends with the connection, while friend groups and open friend
            // requests stay stored under the nick.
            for (auto& [name, members] : channels_)
                members.erase(c.nick);
            ::close(c.fd);
            // The mark by which the erase below finds the connections to remove.
            c.fd = -1;
        }
    connections_.erase(std::remove_if(connections_.begin(), connections_.end(),
                                      [](const Connection& c) { return c.fd < 0; }),
                       connections_.end());
}

// One POLLIN can stand for several waiting clients, so this accepts until accept4 has no more to
// give.
void MessengerServer::Accept() {
    for (;;) {
        const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        Connection c;
        c.fd = fd;
        c.serial = next_serial_++;
        // The ping interval counts from the connect, not from the log-in.
        c.last_ping = clock_();
        LogLine(c, "connected");
        connections_.push_back(std::move(c));
    }
}

// Marks the connection only; Step closes the socket. A second call does nothing, so the first
// reason is the one logged.
void MessengerServer::Drop(Connection& c, const std::string& why) {
    if (c.closed)
        return;
    LogLine(c, "dropped: " + why);
    c.closed = true;
}

// Empties the socket into c.in and then handles each complete line. A part without its "\r\n"
// stays in c.in and is completed by a later Read.
void MessengerServer::Read(Connection& c) {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
        if (n == 0) {
            LogLine(c, "closed by the client");
            c.closed = true;
            return;
        }
        if (n < 0)
            break;
        c.in.append(buf, static_cast<size_t>(n));
    }
    size_t end;
    // The closed test stops the loop after a QUIT, so lines sent behind it are not handled.
    while (!c.closed && (end = c.in.find("\r\n")) != std::string::npos) {
        std::string line = c.in.substr(0, end);
        c.in.erase(0, end + 2);
        if (line.size() > kMessengerLineLimit) {
            Drop(c, "a line over 8,192 bytes");
            return;
        }
        // A text line holds no control bytes but the tab.
        if (std::any_of(line.begin(), line.end(), [](char ch) {
                // As a signed char a byte from 0x80 up would be negative and count as a control
                // byte; the cast lets non-ASCII text through. A lone "\r" or "\n" inside a line is
                // below 0x20 and drops the client.
                const auto u = static_cast<unsigned char>(ch);
                return u < 0x20 && u != '\t';
            })) {
            Drop(c, "binary bytes in a line");
            return;
        }
        HandleLine(c, line);
    }
    // Covers a line that has not ended yet; without it a client that never sends "\r\n" could make
    // c.in grow from Step to Step.
    if (c.in.size() > kMessengerLineLimit)
        Drop(c, "a line over 8,192 bytes");
}

void MessengerServer::Flush(Connection& c) {
    while (!c.out.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE, which
        // would by default end the process. send may take only part of the data; what is left
        // stays in c.out for the next Flush.
        const ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
        if (n <= 0)
            return;
        c.out.erase(0, static_cast<size_t>(n));
    }
}

// Queues the line without writing it, so it can be used on any connection while another one's line
// is being handled.
void MessengerServer::Send(Connection& c, const std::string& line) {
    c.out += line + "\r\n";
}

// Finds logged-in connections only, with the nick's case as given, and returns the first match.
// The pointer is good only until connections_ changes, so it must not be kept past the current
// line.
MessengerServer::Connection* MessengerServer::Find(const std::string& nick) {
    for (Connection& c : connections_)
        if (!c.closed && c.welcomed && c.nick == nick)
            return &c;
    return nullptr;
}

void MessengerServer::SendFriendList(Connection& c, const char* tag) {
    // Walker's entry as its own continuation block; the success block ends the list with the
    // last entry, Lan, a friend who is never on line (the client joins both into one list).
    // Both are in group 1 until the nick moves them.
    const auto& moved = friend_groups_[c.nick];
    // Looks the friend up without adding an entry; a friend CHGGROUPIDX has not moved is in group
    // "1".
    auto group = [&](const std::string& name) {
        auto it = moved.find(name);
        return it == moved.end() ? std::string("1") : it->second;
    };
    Send(c, std::string("_COMMAND_CONTINUE_[[") + tag + ":Walker,Walker," + group("Walker") + "]]");
    Success(c, std::string("[[") + tag + ":Lan,Lan," + group("Lan") + "]]");
}

// Works in two stages: until the welcome only the log-in words count, and after it the long chain
// below serves the commands. Command words match in any case, their arguments exactly as sent.
void MessengerServer::HandleLine(Connection& c, const std::string& line) {
    std::string rest;
    const std::string word = Upper(FirstWord(line, &rest));
    // The secrets of the log-in and the delete key never reach the log.
    if (word == "PASS" || word == "ALLDELETEFRIENDLIST")
        LogLine(c, word + " <hidden>");
    else if (word != "PONG")
        LogLine(c, line);

    if (word == "NICK") {
        c.nick = FirstWord(rest, nullptr);
    } else if (word == "ID") {
        c.id = FirstWord(rest, nullptr);
    } else if (word == "PASS") {
    } else if (word == "USER") {
        // Only the fact that USER came is kept; its arguments are not used.
        c.user = true;
    } else if (word == "QUIT") {
        LogLine(c, "quit");
        // Step does not flush a closed connection, so answers still queued have to go out here.
        Flush(c);
        c.closed = true;
        return;
    } else if (!c.welcomed) {
        Send(c, ":" + std::string(kMessengerPrefix) + " 451 * :You have not registered");
        return;
    }
    // NICK and USER may come in either order; the line that completes the pair brings the welcome.
    if (!c.welcomed) {
        if (c.user && !c.nick.empty()) {
            // A nick in use is refused only if no ID was sent before; with one, the second log-in
            // comes in beside the first. A refused connection stays open, and this test runs again
            // on its next log-in line, so another NICK can still succeed.
            if (Find(c.nick) && c.id.empty()) {
                Send(c, ":" + std::string(kMessengerPrefix) + " 433 * " + c.nick +
                            " :Nickname is already in use");
                LogLine(c, "refused: " + c.nick + " is logged in");
                return;
            }
            c.welcomed = true;
            areas_[c.nick] = "Development@0";
            Send(c, std::string(kMessengerWelcome) + " " + c.nick);
            LogLine(c, "welcome " + c.nick);
        }
        return;
    }
    const std::string prefix = ":" + std::string(kMessengerPrefix);
    if (word == "GETALLLIST") {
        Send(c, "_COMMAND_CONTINUE_[[GETLISTALL:GROUP,Friends,1]]");
        Success(c, "[[GETLISTALL:FRIEND,Walker,Walker,1]],[[GETLISTALL:END]]");
    } else if (word == "GETFRIENDLIST") {
        SendFriendList(c, "GETFRIENDLIST");
    } else if (word == "GETFRIENDLISTBYGNAME") {
        SendFriendList(c, "GETFRIENDLISTBYGNAME");
    } else if (word == "GETGROUPLIST") {
        Success(c, "[[GETGROUPLIST:Friends,1]]");
    } else if (word == "GETIGNORELIST" || word == "GETBLACKLIST") {
        Success(c, "[[" + word + ":NOT_FOUND_RESULT]]");
    } else if (word == "ISADDFRIENDLIST") {
        // Each call hands out at most one request. The insert succeeds only once per nick, so
        // Rowan comes first; after that the longest-waiting asker is given, again on every call
        // until SETFRIENDTRUST removes the name. With Aster waiting, the calls give Rowan, Aster,
        // Aster.
        auto& askers = asked_by_[c.nick];
        if (rowan_asked_.insert(c.nick).second) {
            Success(c, "[[ISADDFRIENDLIST:Rowan]]");
            LogLine(c, "Rowan asks " + c.nick + " to be friends");
        } else if (!askers.empty()) {
            Success(c, "[[ISADDFRIENDLIST:" + askers.front() + "]]");
            LogLine(c, askers.front() + "'s request given to " + c.nick);
        } else {
            Success(c, "[[ISADDFRIENDLIST:NOT_FOUND_RESULT]]");
        }
    } else if (word == "ADDFRIENDLIST") {
        // Keeps what stands before the first comma, or all of it when there is none: "Aster,1"
        // gives "Aster".
        const std::string name = rest.substr(0, rest.find(','));
        Success(c, "[[ADDFRIENDLIST:" + name + "]]");
        // An on-line character's ISADDFRIENDLIST gives out the request until it is answered.
        if (name != c.nick && Find(name)) {
            // A request is stored only for someone who is logged in, and only once per asker, so
            // repeating it does not lengthen the queue.
            auto& askers = asked_by_[name];
            if (std::find(askers.begin(), askers.end(), c.nick) == askers.end())
                askers.push_back(c.nick);
            LogLine(c, c.nick + " asks " + name + " to be friends");
        }
    } else if (word == "SETFRIENDTRUST") {
        // Takes the asker off the queue whatever else the line says and sends no answer; the next
        // ISADDFRIENDLIST then reaches the next asker.
        auto& askers = asked_by_[c.nick];
        const std::string asker = FirstWord(rest, nullptr);
        askers.erase(std::remove(askers.begin(), askers.end(), asker), askers.end());
    } else if (word == "CHGGROUPIDX") {
        // "Walker 12" stores group "12", which SendFriendList then reports; "Walker 100" has three
        // digits and changes nothing. The success answer goes out in both cases.
        std::string group;
        const std::string name = FirstWord(rest, &group);
        // Groups are 0 to 99: anything else moves nobody.
        if (!name.empty() && !group.empty() && group.size() <= 2 &&
            std::all_of(group.begin(), group.end(), [](char ch) { return ch >= '0' && ch <= '9'; }))
            friend_groups_[c.nick][name] = group;
        Success(c, "[[CHGGROUPIDX]]");
    } else if (word == "DELFRIENDLIST" || word == "ALLDELETEFRIENDLIST" || word == "ADDGROUPLIST" ||
               word == "DELGROUPLIST" || word == "ADDBLACKLIST" || word == "DELBLACKLIST" ||
               word == "ADDIGNORELIST" || word == "CHGGROUPNAME" || word == "SAVEMSG") {
        Success(c, "[[" + word + "]]");
    } else if (word == "DELIGNORELIST") {
        Success(c, "[[DELIGNORELIST:" + rest + "]]");
    } else if (word == "USERAREA") {
        areas_[c.nick] = rest;
        Success(c, "[[USERAREA:" + rest + "]]");
    } else if (word == "GETUSERAREA") {
        std::string blocks;
        size_t at = 0;
        // Walks the comma-separated nicks and skips empty ones. If no area is stored for Lan,
        // "Walker,,Lan" gives the blocks "[[Walker:Development@0]],[[Lan:Development@1]]".
        while (at < rest.size()) {
            const size_t comma = rest.find(',', at);
            const std::string nick = rest.substr(at, comma == std::string::npos ? std::string::npos
                                                                                : comma - at);
            if (!nick.empty()) {
                // Uses find rather than [], so that asking about an unknown nick does not create
                // an area for it.
                auto area = areas_.find(nick);
                const std::string where =
                    nick == "Walker" ? "Development@0"
                                     : (area != areas_.end() ? area->second : "Development@1");
                blocks += (blocks.empty() ? "" : ",") + std::string("[[") + nick + ":" + where +
                          "]]";
            }
            if (comma == std::string::npos)
                break;
            at = comma + 1;
        }
        Success(c, "[[GETUSERAREA:" + blocks + "]]");
    } else if (word == "CHGNICKNAME") {
        Success(c, "[[CHGNICKNAME:" + c.nick + (rest.empty() ? "" : "," + rest) + "]]");
    } else if (word == "CHGCHATCOLOR") {
        Success(c, "[[CHGCHATCOLOR:" + (rest.empty() ? std::string("0") : rest) + "]]");
    } else if (word == "JOIN") {
        const std::string channel = Channel(FirstWord(rest, nullptr));
        auto& members = channels_[channel];
        // Joining the set before the loop makes the newcomer hear the JOIN too and stand in the
        // names list.
        members.insert(c.nick);
        std::string names;
        for (const std::string& m : members) {
            names += (names.empty() ? "" : " ") + m;
            // Walker can be a member without a connection; the name is still listed, but there is
            // nobody to send to.
            if (Connection* other = Find(m))
                Send(*other, From(c) + " JOIN :#" + channel);
        }
        // 353 and 366 are the IRC numerics for the names and their end. The "@" stands before the
        // first name only.
        Send(c, prefix + " 353 " + c.nick + " = #" + channel + " :@" + names);
        Send(c, prefix + " 366 " + c.nick + " #" + channel + " :End of NAMES list");
    } else if (word == "PART") {
        const std::string channel = Channel(FirstWord(rest, nullptr));
        auto& members = channels_[channel];
        for (const std::string& m : members)
            if (Connection* other = Find(m))
                Send(*other, From(c) + " PART #" + channel + " :left");
        // Removed after the loop, so that the one leaving is told as well.
        members.erase(c.nick);
    } else if (word == "INVITE" || word == "INVITE2") {
        std::string channelWord;
        const std::string target = FirstWord(rest, &channelWord);
        if (target == "Walker") {
            // Walker accepts at once: the inviter and Walker share the channel (a new one when
            // the invitation names none) and the inviter hears Walker join.
            std::string channel = Channel(channelWord);
            if (channel.empty())
                channel = std::to_string(next_channel_++);
            // Both are entered directly, with no JOIN from either. Walker's name in the set is
            // what makes the PRIVMSG branch answer in this channel; any other invited nick becomes
            // a member only by its own JOIN.
            channels_[channel].insert(c.nick);
            channels_[channel].insert("Walker");
            Send(c, ":Walker!Walker@dev JOIN :#" + channel);
            LogLine(c, "Walker joins #" + channel);
        } else if (Connection* other = Find(target))
            Send(*other, From(c) + " " + word + " " + target + " :#" + Channel(channelWord));
        else
            Send(c, prefix + " 401 " + c.nick + " " + target + " :No such nick/channel");
    } else if (word == "PRIVMSG") {
        std::string text;
        const std::string target = FirstWord(rest, &text);
        // A target starting with "#" is a channel, anything else a nick. In a channel the sender
        // does not get its own line back.
        if (!target.empty() && target[0] == '#') {
            auto& members = channels_[Channel(target)];
            for (const std::string& m : members)
                if (Connection* other = Find(m); other && other != &c)
                    Send(*other, From(c) + " PRIVMSG " + target + " " + text);
            // Walker answers every line of a channel it is in, in colour 4.
            if (members.count("Walker")) {
                std::string said = text;
                // Cuts everything up to the first "@": " 4@hello" is heard as "hello", and a text
                // without "@" is repeated whole. The answer goes to the speaker only, not to the
                // other members.
                const size_t at = said.find('@');
                said = at == std::string::npos ? said : said.substr(at + 1);
                Send(c, ":Walker!Walker@dev PRIVMSG " + target + " : 4@Walker heard: " + said);
                LogLine(c, "Walker answers in " + target);
            }
        } else if (Connection* other = Find(target)) {
            Send(*other, From(c) + " PRIVMSG " + target + " " + text);
        } else {
            Send(c, prefix + " 401 " + c.nick + " " + target + " :No such nick/channel");
        }
    } else if (word == "USERKILL") {
        // The kill-mode log-in takes over: the other log-in of that nick is told by the server.
        const std::string nick = rest.substr(0, rest.find(' '));
        // Goes through the connections itself because Find gives the first match, which could be
        // this very connection. The match is on the sender's own nick; the nick in the command is
        // only repeated in the message. The other log-in is told, not closed.
        for (Connection& other : connections_)
            if (&other != &c && !other.closed && other.welcomed && other.nick == c.nick)
                Send(other, prefix + " PRIVMSG " + other.nick + " :Userkill " + nick);
    } else if (word == "PONG" || word == "MODE" || word == "DUMMYMSG" || word == "WHO" ||
               word == "USERDATA" || word == "USERINFO" ||
               word == "GETUSERDATA" || word == "GETUSERINFO") {
    } else {
        // The words in the branch above are accepted in silence; whatever matches no branch gets
        // the IRC numeric 421.
        Send(c, prefix + " 421 " + c.nick + " " + word + " :Unknown command");
    }
}

}  // namespace devserver
