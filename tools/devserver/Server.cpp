/*
 * Runs the login server, the game server and an optional zone server on non-blocking loopback
 * sockets, all driven by Step. Step polls, cuts input into messages and offers each to the
 * scenario, whose block replaces the normal answer, then to HandleSession or HandleGame. Answers
 * pass through the output pipeline, where game packets may be altered or bundled and bytes held
 * back, until WriteOut sends them. Accounts, characters, grants and zone tickets are shared, which
 * is how a client moves from one server's connection to another's. Start must succeed before Step
 * is called.
 */
#include "devserver/Server.h"
#include "devserver/ServerList.h"

#include <arpa/inet.h>

#include <cinttypes>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "devserver/CharacterLook.h"
#include "devserver/Md5.h"
#include "devserver/Protocol.h"

namespace devserver {
namespace {

constexpr size_t kMaxInput = 64 * 1024;         // unread bytes a client may pile up
constexpr size_t kMaxOutput = 4 * 1024 * 1024;  // unsent bytes before a client is dropped
constexpr uint16_t kLoginRefused = 9;  // login reply result for a wrong account or password
constexpr uint32_t kGameLoginRefused = 1;
// Results of a character creation: 0 for a refused name or look, 3 for a full account, and 1, set
// in CreateCharacter, for success.
constexpr int32_t kCreateRefusedName = 0;
// The code of the generic error reply (0x2500) for a request the session may not make yet: the
// client shows it instead of waiting for an answer that never comes.
constexpr uint16_t kErrorRequestRefused = 1;
constexpr int32_t kCreateNoFreeSlot = 3;
constexpr int32_t kDeleteDone = 1;
constexpr int32_t kDeleteBadCode = 99;
constexpr int32_t kDeleteNoCharacter = 9;
// Stands in place of a slot number in the one list entry that an account without characters gets.
constexpr uint8_t kNoCharacterSlot = 0xFF;
constexpr float kWalkSpeed = 50.0f;
constexpr uint8_t kMoveWalk = 2;
// Ids run from 1 to this value; 0 means that a connection has no id, which Close and AllocateId
// rely on.
constexpr uint16_t kMaxCharacterId = 2999;
// Listen binds to the loopback address, so this is the address clients are sent to after a server
// choice or a zone order without a host.
constexpr const char* kHost = "127.0.0.1";

// Accepts 0 or 1 in the low byte combined with 0, 1, 2 or 5 in the next one: 1281 is 0x501. Move
// passes an accepted word on to the other clients and replaces any other with 0.
bool ValidMoveWord(uint32_t w) {
    switch (w) {
        case 0:
        case 1:
        case 256:
        case 257:
        case 512:
        case 513:
        case 1280:
        case 1281:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Lengths count bytes, not characters, and bytes from 0x80 up pass so that multi-byte text can be
// a name: three two-byte characters are 6 bytes and long enough. Fourteen bytes leave room for a
// closing zero in the 15-byte name field of the requests.
bool ValidName(const std::string& name) {
    if (name.size() < 4 || name.size() > 14)
        return false;
    for (unsigned char ch : name) {
        bool ok = (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') ||
                  (ch >= 'a' && ch <= 'z') || ch >= 0x80;
        if (!ok)
            return false;
    }
    return true;
}

namespace {

// The limits are inclusive and the finite test keeps NaN and infinity out. Move stores a position
// that passes and relays it to other clients, so a bad value must stop here.
bool InWorldRange(float x, float z) {
    return std::isfinite(x) && std::isfinite(z) && x >= -10000 && x <= 10000 && z >= -10000 &&
           z <= 10000;
}

// The monotonic clock does not jump when the system time is set, so a script's wait keeps its
// length.
uint64_t MonotonicMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

}  // namespace

// The body reads options_ and not the parameter, which has been moved from by then. A clock given
// in the options replaces the system's, which lets a caller drive the waits itself.
Server::Server(ServerOptions options, AccountStore accounts, LogSink log)
    : options_(std::move(options)), accounts_(std::move(accounts)), log_(std::move(log)) {
    if (!options_.clock)
        options_.clock = MonotonicMs;
    if (options_.seed_characters)
        SeedCharacters(characters_["TEST"], options_.start_map, options_.start_x,
                       options_.start_y, options_.start_z);
    // Reserves the walker's fixed id before any client logs in, so AllocateId passes over it.
    if (options_.walker)
        used_ids_.insert(kWalkerId);
    if (options_.chaos) {
        chaos_.emplace(options_.chaos_seed, options_.chaos_share);
        // Chaos brings its own attack interval only when none was set; a value from the options
        // stays.
        if (options_.npc_attack_ms == 0)
            options_.npc_attack_ms = ServerOptions::kChaosNpcAttackMs;
    }
}

// Closes the sockets directly, without the leave messages that Close sends. Listeners that Start
// opened before it failed are closed here as well.
Server::~Server() {
    for (auto& c : connections_) {
        if (c->fd >= 0)
            ::close(c->fd);
    }
    for (int fd : {login_fd_, game_fd_, zone_fd_}) {
        if (fd >= 0)
            ::close(fd);
    }
}

uint64_t Server::Now() const {
    return options_.clock();
}

// Returns the listening socket, or -1 with *error set. Port 0 lets the system choose one, and
// *bound then receives the port really in use.
int Server::Listen(int port, int* bound, std::string* error) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *error = std::string("socket: ") + std::strerror(errno);
        return -1;
    }
    // Allows a restart to bind the same port while old connections still linger in the TIME_WAIT
    // state.
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        *error = "port " + std::to_string(port) + ": " + std::strerror(errno);
        ::close(fd);
        return -1;
    }
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    *bound = ntohs(addr.sin_port);
    return fd;
}

// Opens the listeners in turn and stops at the first failure; those already open stay with the
// server until it is destroyed. A negative zone port means no zone server, while 0 asks for any
// free port.
bool Server::Start(std::string* error) {
    login_fd_ = Listen(options_.login_port, &login_port_, error);
    if (login_fd_ < 0)
        return false;
    game_fd_ = Listen(options_.game_port, &game_port_, error);
    if (game_fd_ < 0)
        return false;
    if (options_.zone_port >= 0) {
        zone_fd_ = Listen(options_.zone_port, &zone_port_, error);
        if (zone_fd_ < 0)
            return false;
    }
    log_("listening: login " + std::to_string(login_port_) + ", game " +
         std::to_string(game_port_) +
         (zone_fd_ >= 0 ? ", zone " + std::to_string(zone_port_) : std::string()));
    return true;
}

// Tags the line with the listener and the connection's serial, as in [game#3]. Serials are not
// reused, unlike character ids, so they tell two sessions of one client apart in the log.
void Server::Log(const Connection& c, const std::string& text) {
    const char* kind = c.listener == Listener::kLogin  ? "login"
                       : c.listener == Listener::kGame ? "game"
                                                       : "zone";
    log_("[" + std::string(kind) + "#" + std::to_string(c.serial) + "] " + text);
}

// Reads the header back from the finished packet: a session message begins with its opcode, a game
// packet with the id and then the opcode. The packet has to hold a full header.
void Server::LogSend(const Connection& c, const Bytes& packet) {
    ByteReader r(packet);
    if (c.listener == Listener::kLogin) {
        uint16_t op = r.U16();
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%04X", op);
        Log(c, std::string("send ") + SessionOpcodeName(op) + " (" + buf +
                   ") bytes=" + std::to_string(packet.size()));
    } else {
        uint16_t id = r.U16();
        uint16_t op = r.U16();
        Log(c, std::string("send ") + GameOpcodeName(op) + " (" + std::to_string(op) +
                   ") id=" + std::to_string(id) + " bytes=" + std::to_string(packet.size()));
    }
}

// One round of the server: wait for sockets or the next due script step, write and read, accept,
// run scripts and ticks, then remove closed connections. The scripts and ticks run even when the
// poll times out or is interrupted, so timed work goes on without traffic.
void Server::Step(int timeout_ms) {
    uint64_t now = Now();
    int timeout = timeout_ms;
    // The soak cycle's steps come on time however quiet the connections are.
    if (options_.soak && !options_.soak_step_on_emote && options_.soak_step_ms < timeout)
        timeout = options_.soak_step_ms;
    for (auto& c : connections_) {
        if (c->script.empty() || c->closed)
            continue;
        // A waiting script shortens the poll: with a timeout of 1000 and a step due in 250 ms, the
        // poll ends after 250. A step already due gives 0, so the poll returns at once.
        uint64_t wait = c->resume_at > now ? c->resume_at - now : 0;
        if (static_cast<int64_t>(wait) < timeout)
            timeout = static_cast<int>(wait);
    }
    std::vector<pollfd> fds;
    std::vector<std::pair<int, Listener>> listeners = {
        {login_fd_, Listener::kLogin}, {game_fd_, Listener::kGame}, {zone_fd_, Listener::kZone}};
    // The three listeners take the first three places even when one is missing, because connection
    // i is looked up at 3 + i below. poll skips a negative descriptor and reports nothing for it.
    for (auto& [fd, kind] : listeners)
        fds.push_back({fd, static_cast<short>(fd >= 0 ? POLLIN : 0), 0});
    for (auto& c : connections_) {
        short events = POLLIN;
        // Writability is asked for only while output is waiting; a socket is nearly always
        // writable, so asking each time would turn the poll into a busy loop.
        if (!c->out.empty())
            events |= POLLOUT;
        fds.push_back({c->fd, events, 0});
    }
    int ready = ::poll(fds.data(), fds.size(), timeout);
    if (ready < 0 && errno != EINTR)
        log_(std::string("poll: ") + std::strerror(errno));

    // Connections accepted in this round have no poll entry. They come after the existing ones
    // have been served, and the count taken here keeps the loop within the entries.
    size_t existing = connections_.size();
    if (ready > 0) {
        for (size_t i = 0; i < existing; ++i) {
            Connection& c = *connections_[i];
            short re = fds[3 + i].revents;
            if (c.closed)
                continue;
            if (re & POLLOUT)
                WriteOut(c);
            // A hang-up or an error goes through Read too: recv takes what is still buffered and
            // then reports the end or the failure, which closes the connection.
            if (re & (POLLIN | POLLHUP | POLLERR))
                Read(c);
        }
        for (size_t i = 0; i < listeners.size(); ++i) {
            if (fds[i].revents & POLLIN)
                Accept(listeners[i].first, listeners[i].second);
        }
    }
    for (size_t i = 0; i < connections_.size(); ++i)
        RunScript(*connections_[i]);
    for (size_t i = 0; i < connections_.size(); ++i)
        NpcTick(*connections_[i]);
    for (size_t i = 0; i < connections_.size(); ++i)
        AutoPlayTick(*connections_[i]);
    for (size_t i = 0; i < connections_.size(); ++i)
        WarTick(*connections_[i]);
    for (size_t i = 0; i < connections_.size(); ++i)
        ArenaTick(*connections_[i]);
    WalkerTick();
    for (size_t i = 0; i < connections_.size(); ++i)
        SoakTick(*connections_[i]);

    // The one place where a connection is destroyed. Close merely marks it, so references held by
    // handlers further up the call chain and lists from InWorldOnMap stay valid until the round
    // ends.
    for (size_t i = 0; i < connections_.size();) {
        Connection& c = *connections_[i];
        if (c.closed) {
            ::close(c.fd);
            connections_.erase(connections_.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
}

// Takes every waiting client: the listener does not block, so accept4 fails once its queue is
// empty and the loop ends.
void Server::Accept(int listen_fd, Listener listener) {
    for (;;) {
        int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        // Without this, Nagle's algorithm could hold small writes back and join them, which would
        // blur the pieces a script makes with split-at and flush.
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_unique<Connection>();
        c->fd = fd;
        c->listener = listener;
        c->serial = next_serial_++;
        // The reference stays good after the move, since the unique_ptr changes hands but the
        // connection itself stays where it is.
        Connection& ref = *c;
        connections_.push_back(std::move(c));
        Log(ref, "connected");
        TriggerKind trigger = listener == Listener::kLogin  ? TriggerKind::kLoginConnect
                              : listener == Listener::kGame ? TriggerKind::kConnect
                                                            : TriggerKind::kZoneConnect;
        // A connect trigger has no message, so the packet is empty and a reply action in such a
        // block does nothing.
        Trigger(ref, trigger, 0, {});
    }
}

// Drains the socket first, then cuts and handles the messages. The end of the stream is remembered
// rather than acted on at once, so requests sent just before a disconnect are still handled.
void Server::Read(Connection& c) {
    uint8_t buf[16384];
    bool ended = false;
    for (;;) {
        ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
        if (n > 0) {
            c.in.insert(c.in.end(), buf, buf + n);
            // Counts all that has arrived and is not yet cut, complete messages included, because
            // the cutting starts after the socket is drained.
            if (c.in.size() > kMaxInput) {
                Close(c, "too much unread input");
                return;
            }
            continue;
        }
        if (n == 0) {
            ended = true;
            break;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            break;
        Close(c, std::string("receive failed: ") + std::strerror(errno));
        return;
    }
    // Handle every complete message; a partial one waits for more bytes.
    size_t pos = 0;
    while (!c.closed) {
        Bytes packet;
        size_t used = 0;
        std::string why;
        CutResult r = c.listener == Listener::kLogin
                          ? CutSessionPacket(c.in.data() + pos, c.in.size() - pos,
                                             session::kMaxRequestBody, &packet, &used, &why)
                          : CutGameFrame(c.in.data() + pos, c.in.size() - pos,
                                         game::kMaxRequestPacket, &packet, &used, &why);
        if (r == CutResult::kNeedMore)
            break;
        // The stream has no way to find the next message after a bad one, so the connection ends
        // here.
        if (r == CutResult::kBad) {
            Close(c, "bad input: " + why);
            return;
        }
        // pos moves on before the handler runs, and the handled bytes are erased in one go after
        // the loop, which saves shifting the buffer for each message. A handler that closes the
        // connection ends the loop.
        pos += used;
        if (c.listener == Listener::kLogin) {
            OnSessionMessage(c, packet);
        } else {
            OnGameMessage(c, packet);
        }
    }
    if (c.closed)
        return;
    c.in.erase(c.in.begin(), c.in.begin() + static_cast<std::ptrdiff_t>(pos));
    if (ended) {
        Close(c, c.in.empty() ? "disconnected"
                              : "disconnected with " + std::to_string(c.in.size()) +
                                    " bytes of a partial message");
    }
}

// Queues behind what is still unsent and tries to send at once, so the byte order holds even after
// a partial send. A client that stops reading is dropped when its queue passes the limit.
void Server::WriteNow(Connection& c, const uint8_t* data, size_t n) {
    if (c.closed)
        return;
    c.out.insert(c.out.end(), data, data + n);
    if (c.out.size() > kMaxOutput) {
        Close(c, "client does not read");
        return;
    }
    WriteOut(c);
}

// Sends until the queue is empty or the socket is full. What is left stays in c.out, and Step then
// asks poll for writability and calls this again.
void Server::WriteOut(Connection& c) {
    while (!c.out.empty() && !c.closed) {
        // MSG_NOSIGNAL turns a write to a vanished client into an error here; otherwise SIGPIPE
        // would end the whole process by default.
        ssize_t n = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            c.out.erase(c.out.begin(), c.out.begin() + n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        Close(c, std::string("send failed: ") + std::strerror(errno));
        return;
    }
}

// Ends a connection from anywhere, and a second call does nothing. The descriptor and the object
// live on until the end of Step, because callers may still be using them.
void Server::Close(Connection& c, const std::string& why) {
    if (c.closed)
        return;
    Log(c, "closed: " + why);
    // Closed first: the leave's messages to this connection are dropped, and a write that fails
    // while leaving cannot close it again (a client that moved to the zone server has gone).
    c.closed = true;
    // Leaving comes before the id is released below, since the leave messages name the character
    // by that id.
    if (c.in_world)
        LeaveWorld(c);
    c.script.clear();
    ::shutdown(c.fd, SHUT_RDWR);
    if (c.id != 0)
        used_ids_.erase(c.id);
}

// ---- output pipeline -------------------------------------------------------------------------

void Server::EmitBytes(Connection& c, const Bytes& bytes) {
    if (c.closed)
        return;
    // Between coalesce and flush the bytes gather in c.held. Game and session output both come
    // through here, so held bytes keep the order in which they were produced.
    if (c.holding) {
        c.held.insert(c.held.end(), bytes.begin(), bytes.end());
        return;
    }
    WriteNow(c, bytes.data(), bytes.size());
}

// The way out for a single game packet: log it, let chaos change it, then add it to the open
// bundle or frame it. The log line shows the packet as it was before any change.
void Server::EmitGamePacket(Connection& c, const Bytes& packet) {
    if (c.closed)
        return;
    LogSend(c, packet);
    std::vector<Bytes> out;
    // Chaos starts only when c.loaded is set, which happens after the answer to the loading
    // message, so the entry into the world goes out unchanged. Otherwise the packet is passed on
    // as it is.
    if (chaos_ && c.loaded) {
        ChaosKind kind = ChaosKind::kNone;
        out = chaos_->Pass(packet, &c.chaos_held, &kind);
        if (kind != ChaosKind::kNone) {
            std::string line = std::string("chaos ") + ChaosKindName(kind) + " of the packet above";
            // A changed packet's bytes as they went out, so that a run can be read against what
            // the client made of them.
            if (kind == ChaosKind::kCut || kind == ChaosKind::kLength ||
                kind == ChaosKind::kFlip || kind == ChaosKind::kResult ||
                kind == ChaosKind::kShort || kind == ChaosKind::kFloat)
                line += " : " + ChaosBytesText(out.front());
            Log(c, line);
        }
    } else {
        out.push_back(packet);
    }
    for (const Bytes& p : out) {
        // Bundled packets are kept without frames; one frame goes around the whole bundle when it
        // ends.
        if (c.bundling)
            c.bundle.push_back(p);
        else
            EmitBytes(c, FrameGamePacket(p));
    }
}

void Server::EmitGame(Connection& c, uint16_t id, uint16_t opcode, const Bytes& payload) {
    EmitGamePacket(c, MakeGamePacket(id, opcode, payload));
}

// Session messages have no frame, and neither chaos nor bundling applies to them, but they can be
// held back like other output.
void Server::EmitSession(Connection& c, uint16_t opcode, const Bytes& body) {
    Bytes packet = MakeSessionPacket(opcode, body);
    LogSend(c, packet);
    EmitBytes(c, packet);
}

void Server::FlushHeld(Connection& c) {
    // Holding ends before the write, so later output goes straight out. The swap empties c.held
    // whether or not the write succeeds.
    c.holding = false;
    Bytes held;
    held.swap(c.held);
    if (!held.empty())
        WriteNow(c, held.data(), held.size());
}

// ---- scenario ---------------------------------------------------------------------------------

bool Server::Trigger(Connection& c, TriggerKind trigger, uint16_t opcode, const Bytes& packet) {
    // Takes the first block that fits and queues its actions; true tells the caller to leave out
    // the normal answer. A block marked once is passed over after it has run, so "on 5 once"
    // followed by "on 5" answers the first request with one block and later ones with the other.
    for (size_t i = 0; i < scenario_.blocks.size(); ++i) {
        const ScenarioBlock& b = scenario_.blocks[i];
        if (b.trigger != trigger)
            continue;
        bool by_opcode =
            trigger == TriggerKind::kGameOpcode || trigger == TriggerKind::kLoginOpcode;
        if (by_opcode && b.opcode != opcode)
            continue;
        // fired belongs to the connection, so a once block runs again for the next client.
        if (b.once && c.fired.count(i))
            continue;
        c.fired.insert(i);
        Log(c, "scenario block of line " + std::to_string(b.line));
        // A step points at its action inside scenario_, so the blocks must not be changed or
        // replaced while a connection still has steps queued.
        for (const ScenarioAction& a : b.actions)
            c.script.push_back({&a, packet});
        RunScript(c);
        return true;
    }
    return false;
}

// Runs steps until the queue is empty, a wait is pending or the connection closes. Trigger calls
// it for an immediate start and Step for the rest after a wait. Blocks triggered meanwhile queue
// behind the waiting steps and so wait as well.
void Server::RunScript(Connection& c) {
    bool ran = false;
    while (!c.script.empty() && !c.closed) {
        if (c.resume_at > Now())
            return;
        // The step is copied and removed before it runs, because an action may close the
        // connection, and Close clears the queue.
        ScriptStep step = c.script.front();
        c.script.pop_front();
        RunAction(c, step);
        ran = true;
    }
    if (ran && c.script.empty() && !c.closed) {
        // A script that ends leaves nothing held back.
        if (c.bundling)
            RunAction(c, {nullptr, {}});
        // The bundle is ended before the flush so that it joins the held bytes and leaves in the
        // same write.
        if (c.holding)
            FlushHeld(c);
    }
}

// A step without an action stands for end-bundle; RunScript uses that to finish a bundle the
// script left open.
void Server::RunAction(Connection& c, const ScriptStep& step) {
    static const ScenarioAction kEndBundle = [] {
        ScenarioAction a;
        a.kind = ActionKind::kEndBundle;
        return a;
    }();
    const ScenarioAction& a = step.action ? *step.action : kEndBundle;
    switch (a.kind) {
        case ActionKind::kReply:
            if (step.packet.empty())
                break;
            if (c.listener == Listener::kLogin) {
                HandleSession(c, step.packet);
            } else {
                // The message goes straight to the handler and not back through OnGameMessage,
                // which would start the same block again.
                HandleGame(c, step.packet);
            }
            break;
        case ActionKind::kSend:
            if (c.listener == Listener::kLogin) {
                Bytes packet = MakeSessionPacket(a.opcode, a.bytes, a.size_field);
                LogSend(c, packet);
                EmitBytes(c, packet);
            } else {
                EmitGamePacket(
                    c, MakeGamePacket(a.id_is_own ? c.id : a.id, a.opcode, a.bytes, a.size_field));
            }
            break;
        case ActionKind::kSendRaw:
            Log(c, "send raw bytes=" + std::to_string(a.bytes.size()));
            EmitBytes(c, a.bytes);
            break;
        case ActionKind::kCoalesce:
            c.holding = true;
            break;
        case ActionKind::kFlush:
            FlushHeld(c);
            break;
        case ActionKind::kSplitAt: {
            // Limited to what is held: with 20 bytes held, split-at 8 writes 8 and keeps 12, while
            // split-at 50 writes all 20. Holding stays on, so later output joins the rest.
            size_t n = a.number < c.held.size() ? a.number : c.held.size();
            Bytes first(c.held.begin(), c.held.begin() + static_cast<std::ptrdiff_t>(n));
            c.held.erase(c.held.begin(), c.held.begin() + static_cast<std::ptrdiff_t>(n));
            WriteNow(c, first.data(), first.size());
            break;
        }
        case ActionKind::kBundle:
            c.bundling = true;
            c.bundle.clear();
            break;
        case ActionKind::kEndBundle: {
            c.bundling = false;
            std::vector<Bytes> packets;
            // The swap leaves c.bundle empty for the next bundle, and bundling is already off, so
            // the finished packet takes the normal way out. An empty bundle sends nothing.
            packets.swap(c.bundle);
            if (packets.empty())
                break;
            Bytes bundle = MakeBundle(packets);
            if (bundle.empty()) {
                Log(c, "scenario: the bundle does not fit one frame; nothing sent");
                break;
            }
            Log(c, "send BUNDLE (192) packets=" + std::to_string(packets.size()) +
                       " bytes=" + std::to_string(bundle.size()));
            EmitBytes(c, FrameGamePacket(bundle));
            break;
        }
        case ActionKind::kWait:
            // Sets only the time; RunScript sees it before the next step and returns, so other
            // connections go on meanwhile.
            c.resume_at = Now() + a.number;
            break;
        case ActionKind::kDrop:
            Close(c, "scenario drop");
            break;
        case ActionKind::kZoneMove:
            SendZoneOrder(c, a.host.empty() ? kHost : a.host,
                          a.host.empty() ? zone_port_ : static_cast<int>(a.number));
            break;
    }
}

// ---- login server -----------------------------------------------------------------------------

void Server::OnSessionMessage(Connection& c, const Bytes& packet) {
    Log(c, "recv " + DescribeSessionPacket(packet));
    // The opcode is little-endian: the bytes 50 80 read as 0x8050. The scenario gets the first
    // chance at the message, and the normal handler runs only when no block takes it.
    uint16_t opcode = static_cast<uint16_t>(packet[0] | (packet[1] << 8));
    if (Trigger(c, TriggerKind::kLoginOpcode, opcode, packet))
        return;
    HandleSession(c, packet);
}

// Answers one login-session message. The client's way leads from the login over the second
// password to the server list and the server choice, and the flags on the connection record how
// far it has come. A case that finds no login leaves the switch by break and reaches the refusal
// at the end; the other paths return.
void Server::HandleSession(Connection& c, const Bytes& packet) {
    using namespace session;
    ByteReader r(packet);
    uint16_t opcode = r.U16();
    r.U16();
    Bytes body;
    ByteWriter w(body);
    switch (opcode) {
        case kLogin:
        case kAutoLogin: {
            std::string account = r.Text16();
            std::string digest = r.Text16();
            if (!r.ok()) {
                Close(c, "malformed login request");
                return;
            }
            const Account* a = accounts_.Find(account);
            bool ok = false;
            if (a) {
                ok = DigestEquals(digest, a->password_md5);
                // The digest may match either the stored password or the session key from the
                // account's last login, which is how a client that kept its key logs in again.
                auto key = session_keys_.find(a->name);
                if (!ok && key != session_keys_.end())
                    ok = DigestEquals(digest, key->second);
            }
            if (!ok) {
                Log(c, "login refused");
                w.U16(kLoginRefused);
                EmitSession(c, kLoginReply, body);
                return;
            }
            c.account = a->name;
            c.logged_in = true;
            // A new login on the same connection starts the second stage afresh, so the checks
            // passed for an earlier account do not carry over.
            c.second_verified = false;
            c.identity_ok = false;
            c.second_failures = 0;
            std::string key = RandomHex(32);
            // Replaces the account's earlier key, so only the key from the latest login is
            // accepted.
            session_keys_[a->name] = key;
            w.U16(0);
            w.U16(0);
            w.Text16(a->name);
            w.Text16(key);
            w.Text16(RandomHex(32));
            Log(c, "login accepted: " + a->name);
            EmitSession(c, kLoginReply, body);
            return;
        }
        case kSecondPasswordStatus: {
            if (!c.logged_in)
                break;
            const Account* a = accounts_.Find(c.account);
            w.U16(a && !a->second_md5.empty() ? 1 : 0);
            EmitSession(c, kSecondPasswordStatusReply, body);
            return;
        }
        case kCheckSecondPassword: {
            if (!c.logged_in)
                break;
            std::string text = r.Text16();
            const Account* a = accounts_.Find(c.account);
            // An account without a second password fails this check; it has to register one first.
            bool ok =
                r.ok() && a && !a->second_md5.empty() && DigestEquals(Md5Hex(text), a->second_md5);
            if (ok) {
                c.second_verified = true;
                c.second_failures = 0;
                w.U16(1);
                w.U16(0);
            } else {
                ++c.second_failures;
                // A failure is sent as 0xFFFF with the running count. Failed identity checks share
                // this count, and a correct second password or a new login sets it back to 0.
                w.U16(static_cast<uint16_t>(-1));
                w.U16(static_cast<uint32_t>(c.second_failures));
                Log(c, "second password wrong, failure " + std::to_string(c.second_failures));
            }
            EmitSession(c, kCheckSecondPasswordReply, body);
            return;
        }
        case kCheckIdentity: {
            if (!c.logged_in)
                break;
            std::string account = r.Text16();
            std::string digits = r.Text16();
            // The typed account is put in upper case before the comparison, so c.account has to be
            // in upper case for a match. The number must have 1 to 13 decimal digits.
            bool ok = r.ok() && UpperAscii(account) == c.account && !digits.empty() &&
                      digits.size() <= 13 &&
                      digits.find_first_not_of("0123456789") == std::string::npos;
            if (ok) {
                c.identity_ok = true;
                w.U16(1);
                w.U16(0);
            } else {
                ++c.second_failures;
                w.U16(static_cast<uint16_t>(-1));
                w.U16(static_cast<uint32_t>(c.second_failures));
            }
            EmitSession(c, kCheckIdentityReply, body);
            return;
        }
        case kNewSecondPassword: {
            if (!c.logged_in)
                break;
            std::string text = r.Text16();
            // A new second password needs either the identity check or the current second password
            // first. The text must be 6 to 12 bytes long.
            bool allowed = c.identity_ok || c.second_verified;
            if (r.ok() && allowed && text.size() >= 6 && text.size() <= 12) {
                accounts_.SetSecondPassword(c.account, text);
                // Counts as verified at once, so the client can ask for the server list without
                // typing the new password again.
                c.second_verified = true;
                w.U16(1);
                Log(c, "second password registered for the run");
            } else {
                w.U16(0);
            }
            EmitSession(c, kNewSecondPasswordReply, body);
            return;
        }
        case kServerList:
            if (!c.logged_in || !c.second_verified) {
                Log(c, "server list refused: the second password was not verified");
                RefuseSession(c);
                return;
            }
            SendServerList(c);
            return;
        case kSelectServer: {
            if (!c.logged_in || !c.second_verified) {
                Log(c, "server choice refused: the second password was not verified");
                RefuseSession(c);
                return;
            }
            // The grant lets GameLogin accept this account on a separate connection and is used up
            // there. It is a set entry, so choosing a server twice still leaves one grant.
            game_grants_.insert(c.account);
            w.Text16(kHost);
            w.U16(static_cast<uint32_t>(game_port_));
            EmitSession(c, kConnectInfo, body);
            return;
        }
        default:
            Log(c, "ignored");
            return;
    }
    Log(c, "refused: not logged in");
    RefuseSession(c);
}

// Sends the error reply and leaves the connection open, so the client can still log in on it.
void Server::RefuseSession(Connection& c) {
    Bytes body;
    ByteWriter w(body);
    w.U16(kErrorRequestRefused);
    w.U8(0);
    w.U8(0);
    EmitSession(c, session::kError, body);
}

void Server::SendServerList(Connection& c) {
    Bytes body;
    ByteWriter w(body);
    WriteServerList(w, options_.war_demo || options_.blood_battle ? 3 : 1);
    EmitSession(c, session::kServerListReply, body);
}

// ---- game server ------------------------------------------------------------------------------

void Server::OnGameMessage(Connection& c, const Bytes& packet) {
    Log(c, "recv " + DescribeGamePacket(packet));
    // Bytes 0 and 1 are the id and bytes 2 and 3 the opcode, low byte first: C0 00 is 192. The
    // packet has to hold at least these four bytes.
    uint16_t opcode = static_cast<uint16_t>(packet[2] | (packet[3] << 8));
    if (Trigger(c, TriggerKind::kGameOpcode, opcode, packet))
        return;
    HandleGame(c, packet);
}

// Dispatches one game message. The three login opcodes come first because they are the ones
// accepted before the connection is logged in. Next come handlers that get a look at each
// remaining message and return true when they took it, then the switch, and its default offers the
// message to the other handlers in turn.
void Server::HandleGame(Connection& c, const Bytes& packet) {
    using namespace game;
    uint16_t opcode = static_cast<uint16_t>(packet[2] | (packet[3] << 8));
    if (opcode == kGameLogin)
        return GameLogin(c, packet);
    if (opcode == kZoneLogin)
        return ZoneLogin(c, packet, false);
    if (opcode == kZoneLoginConfirm)
        return ZoneLogin(c, packet, true);
    if (!c.game_logged_in) {
        Log(c, "ignored: not logged in");
        return;
    }
    if (PetWindowRequest(c, opcode, packet) || PetRequest(c, opcode, packet) ||
        PartnerRequest(c, opcode, packet) ||
        ItemResultRequest(c, opcode, packet))
        return;
    if (StatusRequest(c, opcode, packet))
        return;
    if (QuestRequest(c, opcode, packet))
        return;
    Bytes payload;
    ByteWriter w(payload);
    switch (opcode) {
        case kCharacterList:
            SendCharacterList(c);
            return;
        case kNextSceneRequest:
            w.U32(0);
            w.U16(MergePending(c) ? 0 : 1);  // non-zero: character select; 0: the merge screen
            EmitGame(c, c.id, kNextScene, payload);
            return;
        case kMergeListRequest:
            MergeList(c);
            return;
        case kMergeDetailsRequest:
            MergeDetails(c, packet);
            return;
        case kMergeChoice:
            MergeChoose(c, packet);
            return;
        case kLeaveSelect:
            // Leaving from inside the world tells the other clients before the reply goes out;
            // from character select there is nothing to leave.
            if (c.in_world)
                LeaveWorld(c);
            w.I32(1);
            EmitGame(c, c.id, kLeaveSelectReply, payload);
            return;
        case kNameCheck: {
            ByteReader r(packet);
            r.Seek(6);
            std::string name = r.FixedText(15);
            bool ok = r.ok() && ValidName(name) && !NameTaken(name);
            EmitGame(c, c.id, kNameCheckReply, NameCheckReplyPayload(ok, name));
            return;
        }
        case kCreateCharacter:
            CreateCharacter(c, packet);
            return;
        case kDeleteCharacter:
            DeleteCharacter(c, packet);
            return;
        case kEnterWorld: {
            // The slot is the first payload byte, at offset 6, so seven bytes are the least. Any
            // value may arrive here; CharacterOf refuses a slot outside 0 to 3.
            if (packet.size() < 7) {
                Log(c, "ignored: short packet");
                return;
            }
            EnterWorld(c, packet[6]);
            return;
        }
        case kLoadingFinished:
            if (!c.in_world)
                return;
            // The echo goes out before loaded is set, because from then on chaos may change this
            // connection's packets.
            EmitGame(c, c.id, kLoadingFinished, {});
            c.loaded = true;
            w.U16(options_.time_of_day);
            w.U8(0);
            w.U8(options_.weather);
            EmitGame(c, c.id, kTimeChange, payload);
            EmitGame(c, 0, kAnswerRequest, {});
            return;
        case kAnswer: {
            // The client's fixed answer: its length, then the text, all hexadecimal digits.
            ByteReader r(packet);
            r.Seek(6);
            const uint32_t n = r.U32();
            size_t digits = 0;
            // The size test comes first so that the subtraction cannot wrap below zero. The length
            // must then fit in the bytes after the 10-byte start, which keeps the loop inside the
            // packet.
            bool hex = r.ok() && packet.size() >= 10 && n <= packet.size() - 10;
            for (size_t i = 0; hex && i < n; ++i) {
                const uint8_t b = packet[10 + i];
                // Only upper-case letters count as digits here. At the first other byte the loop
                // stops, and digits holds the number of good ones before it: 12G4 gives 2.
                hex = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'F');
                digits += hex;
            }
            char buf[64];
            std::snprintf(
                buf, sizeof buf,
                hex ? "answer: %zu hexadecimal digits" : "answer: not hexadecimal digits (%zu)",
                digits);
            Log(c, buf);
            return;
        }
        case kMove:
        case kStop:
            Move(c, packet);
            // Each of these follow-ups waits for its own flag on the connection and comes after
            // Move, so it sees the new position. A move may also have closed the connection, which
            // clears in_world.
            if (c.in_world && !c.event_notice_sent)
                SendEventNotice(c);
            if (c.in_world && !c.first_move_records_sent)
                SendFirstMoveRecords(c);
            if (c.in_world && !c.debuff_sent)
                SendDemoDebuff(c);
            // The skills road's fight (--autoplay-fight) moves on the spot: no walk after it.
            if (c.in_world && c.walker_attacked && !options_.autoplay_fight && opcode == kMove)
                AfterTheFight(c, packet);
            return;
        case kChat:
            Chat(c, packet);
            return;
        case kAttackRequest:
        case kAttackOnArrival:
            WalkerAttack(c, packet);
            return;
        case game::kNpcTalk:
            NpcTalk(c, packet);
            return;
        case game::kPickUpRequest:
            PickUpDrop(c, packet);
            return;
        case kClientReady:
            Log(c, "client ready on the map");
            // Sent only to a client that is in the world. The order matters for the ring, which is
            // put on before the inventory is sent.
            if (c.in_world) {
                c.soak_ready = true;
                SendPlayersNotice(c);
                // The interface exists once the client is ready: its bag list takes the bag.
                SendBagAndClock(c);
                PutOnDemoRing(c);
                SendInventory(c);
                SendBenefitAndBuff(c);
                SendNpcEntryWalk(c);
                SendTimeLimits(c);
                SendSavedPlaces(c);
                SendParcelNotice(c);
                SendQuestLists(c);
                if (options_.quest_item)
                    SendQuestItemFound(c);
                SendAutoPlayNotice(c);
                SendPetWindows(c);
                SendWeddingHall(c);
            }
            return;
        case kMapLoaded:
            Log(c, "client loaded its map");
            return;
        case kWebMallRequest: {
            if (packet.size() < 7) {
                Log(c, "ignored: short web mall request");
                return;
            }
            const int sub = packet[6];
            char buf[64];
            std::snprintf(buf, sizeof buf, "web mall request: %s (sub-command %d)",
                          sub == 1 ? "open" : sub == 2 ? "closed" : "unknown", sub);
            Log(c, buf);
            if (sub != 1 && sub != 2)
                return;
            // The answer (213): group 1, then sub 1 opens the mall with its value, sub 2 closes
            // it.
            Bytes answer;
            ByteWriter w(answer);
            w.U8(1);
            // The sub-command is echoed, and just the opening carries the mall value: opening
            // gives 1, 1, the value as two bytes and four zero bytes.
            w.U8(static_cast<uint8_t>(sub));
            w.U16(sub == 1 ? kWebMallValue : 0);
            w.U32(0);
            EmitGame(c, c.id, game::kWebMallPage, answer);
            return;
        }
        case kTerrainRequest: {
            // The gate request (and the zone requests of the same opcode): logged with the command
            // and the target; the gates are not served yet.
            ByteReader r(packet);
            r.Seek(6);
            const int32_t command = r.I32();
            // These reads must follow the order of the packet. Separate declarations are evaluated
            // from left to right, whereas arguments of a single call would not be.
            const float x = r.F32(), y = r.F32(), z = r.F32();
            const int32_t target = r.I32();
            if (!r.ok()) {
                Log(c, "ignored: short terrain request");
                return;
            }
            char buf[160];
            std::snprintf(buf, sizeof buf, "terrain request: command %d target %d at %.1f %.1f %.1f",
                          command, target, x, y, z);
            Log(c, buf);
            // Sub-command 8 is the chat's teleport (PartySearch.cpp places the character).
            if (command == 8)
                PartySearchRequest(c, packet);
            return;
        }
        case kShortcutRequest:
            ShortcutRequest(c, packet);
            return;
        case kExtendedItemUse:
            ExtendedItemUse(c, packet);
            return;
        case kItemUse:
            ItemUse(c, packet);
            return;
        case kDiscardItem:
        case kTargetItemUse:
            ItemRequestLogged(c, packet);
            return;
        case kNameChangeCheck:
            ItemRequestLogged(c, packet);
            NameChangeUsable(c, packet);
            return;
        case kUpgradeRequest: {
            // Logged; the enhancement windows' requests are answered (Enhance.cpp).
            ByteReader r(packet);
            r.Seek(6);
            // The fields lie end to end from offset 6: sub-command, key slot at 10, key at 14,
            // item slot at 22, item at 26 and five options from 34, so a complete request has at
            // least 54 bytes.
            const uint32_t sub = r.U32(), keySlot = r.U32();
            const uint64_t key = r.U64();
            const uint32_t slot = r.U32();
            const uint64_t item = r.U64();
            uint32_t options[5];
            for (uint32_t& o : options)
                o = r.U32();
            if (!r.ok()) {
                Log(c, "ignored: short upgrade request");
                return;
            }
            char buf[160];
            std::snprintf(buf, sizeof buf,
                          "upgrade request: sub-command %u item %" PRIu64 " from slot %u key %" PRIu64
                          " in slot %u",
                          sub, item, slot, key, keySlot);
            Log(c, buf);
            // The sub-command picks the handler, and the order decides between overlapping claims:
            // the range 80 to 89 is reached only by requests that neither the costume nor the
            // synthesis test took. What remains goes to the enhancement.
            if (sub == 120) {
                WearSynthesis(c);
                return;
            }
            if (IsCostumeSub(sub)) {
                CostumeRequest(c, sub, slot, item, options);
                return;
            }
            if (SynthesisRequest(c, sub, slot, item, options))
                return;
            if (sub >= 80 && sub <= 89) {
                UnionRequest(c, sub, slot, item, options);
                return;
            }
            EnhanceRequest(c, sub, keySlot, key, slot, item, options);
            return;
        }
        case kCraftProfessionRequest:
            CraftProfessionRequest(c, packet);
            return;
        case kMoveItem:
            MoveItem(c, packet);
            return;
        case kNpcDeal:
        case kStorageDeal: {
            // Logged, then answered by the town NPCs' services (NpcServices.cpp).
            ByteReader r(packet);
            r.Seek(6);
            // These fields are read for the log and to refuse a short packet; NpcServiceRequest is
            // given the whole packet and not the values. The item is at offset 14, the count at
            // 22, and the source list and slot at 62 and 63.
            const uint32_t action = r.U32();
            r.Skip(4);
            const uint64_t item = r.U64(), count = r.U64();
            r.Seek(6 + 56);
            const int fromList = r.U8(), fromSlot = r.U8();
            if (!r.ok()) {
                Log(c, opcode == kNpcDeal ? "ignored: short shop deal" : "ignored: short storage deal");
                return;
            }
            char buf[160];
            std::snprintf(buf, sizeof buf,
                          "%s: action %u item %" PRIu64 " count %" PRIu64 " from list %d slot %d",
                          opcode == kNpcDeal ? "shop deal" : "storage deal", action, item, count,
                          fromList, fromSlot);
            Log(c, buf);
            NpcServiceRequest(c, packet);
            return;
        }
        case kTradeOffer: {
            ByteReader r(packet);
            r.Seek(6);
            const uint32_t action = r.U32();
            r.Seek(6 + 20);
            const uint32_t slot = r.U32();
            const uint64_t item = r.U64(), count = r.U64();
            if (!r.ok()) {
                Log(c, "ignored: short trade offer");
                return;
            }
            char buf[128];
            std::snprintf(buf, sizeof buf,
                          "trade offer: action %u item %" PRIu64 " count %" PRIu64 " from slot %u",
                          action, item, count, slot);
            Log(c, buf);
            // Goes back for the eight bytes at offset 18, which were skipped above. The reads
            // before reached offset 46 without an error, so these bytes are known to be there.
            r.Seek(6 + 12);
            TradeOffer(c, slot, r.U64(), item, static_cast<int64_t>(count));
            return;
        }
        case kRepairRequest: {
            ByteReader r(packet);
            r.Seek(6 + 12);
            const uint32_t slot = r.U32();
            const uint64_t item = r.U64();
            if (!r.ok()) {
                Log(c, "ignored: short repair request");
                return;
            }
            char buf[96];
            std::snprintf(buf, sizeof buf, "repair request: item %" PRIu64 " from slot %u", item,
                          slot);
            Log(c, buf);
            ItemCareRequest(c, packet);  // answered by the item care (ItemCare.cpp)
            return;
        }
        case kKeepAlive:
        case kReadyNotice:
        case kMapReady:
            return;
        default:
            // The first handler that returns true ends the chain, so if two could take the same
            // opcode, the one further left gets it. A new handler must return false for messages
            // it does not know, or the ones after it would not see them.
            if (PartyRequest(c, packet) || GuildRequest(c, packet) || HudRequest(c, packet) ||
                GuildServiceRequest(c, packet) ||
                InventoryRequest(c, packet) || NpcServiceRequest(c, packet) ||
                LotteryRequest(c, packet) ||
                SkillRequest(c, packet) || MailRequest(c, packet) || ItemCareRequest(c, packet) ||
                CostumeSealRequest(c, packet) ||
                CharmRequest(c, packet) || ParcelRequest(c, packet) || ShopRequest(c, packet) ||
                LooksRequest(c, packet) || PremiumRequest(c, packet) ||
                CraftRequest(c, packet) || AutoPlayRequest(c, packet) ||
                PartySearchRequest(c, packet) || WarRequest(c, packet) ||
                BloodBattleRequest(c, packet) || ArenaRequest(c, packet))
                return;
            Log(c, "ignored");
            return;
    }
}

// Admits an account on the game connection. It needs the grant left by the server choice, and the
// accepted and the refused reply are both 20 bytes long.
void Server::GameLogin(Connection& c, const Bytes& packet) {
    Bytes payload;
    ByteWriter w(payload);
    if (packet.size() < game::kHeaderSize + 100 || c.game_logged_in) {
        Log(c, c.game_logged_in ? "ignored: already logged in" : "ignored: short packet");
        return;
    }
    ByteReader r(packet);
    r.Seek(6);
    std::string account = UpperAscii(r.FixedText(31));
    const Account* a = accounts_.Find(account);
    // An id is taken only after the grant was found, so a refused login does not use one up. With
    // no free id the login is refused too, and the grant stays for another try.
    uint16_t id = a && game_grants_.count(a->name) ? AllocateId() : 0;
    if (id == 0) {
        Log(c, "game login refused: the account did not pass the login server");
        w.U32(kGameLoginRefused);
        w.Zeros(16);
        EmitGame(c, 0, game::kGameLoginReply, payload);
        return;
    }
    game_grants_.erase(a->name);
    c.account = a->name;
    c.game_logged_in = true;
    c.id = id;
    w.U32(0);
    w.U32(1);  // account value read by character creation as the model kind
    w.U32(0);
    w.U32(options_.server_id);
    w.U32(options_.channel_id);
    EmitGame(c, c.id, game::kGameLoginReply, payload);
}

// Sends one message for each character. An account without any still gets a single message, with
// slot 0xFF and a zeroed summary, so the client is not left without an answer.
void Server::SendCharacterList(Connection& c) {
    AccountData& data = characters_[c.account];
    bool any = false;
    for (const auto& ch : data.slots)
        any = any || ch.has_value();
    for (size_t slot = 0; slot < data.slots.size(); ++slot) {
        const auto& ch = data.slots[slot];
        bool empty_account = !any && slot == 0;
        if (!ch && !empty_account)
            continue;
        Bytes payload;
        ByteWriter w(payload);
        if (empty_account) {
            w.U8(kNoCharacterSlot);
            w.Zeros(kCharacterSummarySize);
        } else {
            w.U8(static_cast<uint32_t>(slot));
            // The offsets in the comments below count from here, one byte into the payload. The
            // padding is worked out from the bytes written so far: after the kind at 51 there are
            // 52, so 12 zeros lead to the map at 64.
            size_t start = payload.size();
            w.FixedText(ch->name, 16);
            w.Zeros(38 - 16);
            w.U8(0);             // 38 side
            w.U8(0);             // 39
            w.U16(1);            // 40 value shown in the panel
            w.U8(0);             // 42 grade
            w.U8(0);             // 43
            w.U8(ch->class_id);  // 44 class
            w.U8(0);
            w.U16(ch->colour);  // 46 colour code
            w.U8(0);            // 48 head number
            w.Zeros(2);
            w.U8(ch->kind);  // 51 kind
            w.Zeros(64 - (payload.size() - start));
            w.I32(ch->map);  // 64 the map the character enters on
            w.Zeros(kCharacterSummarySize - (payload.size() - start));
        }
        w.Zeros(56);  // record shown in the panel
        // Thirty equipment entries of 88 bytes each: 8 zeros, the item id, the presence word and
        // 70 zeros. An empty place keeps its full size, since the client finds entries by
        // position.
        for (size_t k = 0; k < 30; ++k) {
            const int64_t item = ch ? ch->equipment[k] : 0;
            w.Zeros(8);
            w.U64(static_cast<uint64_t>(item));
            w.U16(item != 0 ? 1 : 0);  // presence
            w.Zeros(88 - 18);
        }
        w.I32(ch ? ch->pose : 0);
        w.I32(ch ? ch->block_word : 0);
        w.U64(0);
        EmitGame(c, c.id, game::kCharacterEntry, payload);
    }
}

// Compares without regard to ASCII case over all accounts, so Hero and HERO cannot both exist.
bool Server::NameTaken(const std::string& name) const {
    std::string upper = UpperAscii(name);
    for (const auto& [account, data] : characters_) {
        for (const auto& ch : data.slots) {
            if (ch && UpperAscii(ch->name) == upper)
                return true;
        }
    }
    return false;
}

// Checks the request again in full, even if the name check said yes before, because another client
// may have taken the name since. The reply carries the result, and the character goes into the
// first free slot.
void Server::CreateCharacter(Connection& c, const Bytes& packet) {
    Bytes payload;
    ByteWriter w(payload);
    ByteReader r(packet);
    r.Seek(6);
    std::string name = r.FixedText(15);
    r.U8();
    uint8_t cls = r.U8();
    uint8_t second = r.U8();
    uint16_t colour = r.U16();
    uint8_t fourth = r.U8();
    uint8_t voice = r.U8();
    uint8_t kind = r.U8();
    AccountData& data = characters_[c.account];
    int32_t result = 1;
    int free_slot = -1;
    for (size_t i = 0; i < data.slots.size(); ++i) {
        if (!data.slots[i]) {
            free_slot = static_cast<int>(i);
            break;
        }
    }
    // The request is judged before the free slot, so a bad name is reported as such even on a full
    // account. The class runs from 1 to 7 and the colour from 0 to 5.
    if (!r.ok() || !ValidName(name) || NameTaken(name) || cls < 1 || cls > 7 || colour > 5) {
        result = kCreateRefusedName;
    } else if (free_slot < 0) {
        result = kCreateNoFreeSlot;
    } else {
        Character ch;
        ch.name = name;
        ch.class_id = cls;
        // A kind other than 1 or 2 is not refused but stored as 1.
        ch.kind = kind == 1 || kind == 2 ? kind : 1;
        ch.colour = colour;
        ch.second = second;
        ch.fourth = fourth;
        ch.voice = voice;
        ch.map = options_.start_map;
        ch.x = options_.start_x;
        ch.y = options_.start_y;
        ch.z = options_.start_z;
        data.slots[static_cast<size_t>(free_slot)] = ch;
        Log(c, "created " + name + " in slot " + std::to_string(free_slot));
    }
    w.I32(result);
    EmitGame(c, c.id, game::kCreateReply, payload);
}

// Removes a character when the code has the form of six decimal digits and the slot holds a
// character of exactly the given name. The name guards against deleting the wrong one when the
// client's list is out of date.
void Server::DeleteCharacter(Connection& c, const Bytes& packet) {
    Bytes payload;
    ByteWriter w(payload);
    ByteReader r(packet);
    r.Seek(6 + 8);
    int32_t slot = r.I32();
    std::string code = r.FixedText(16);
    r.Skip(4);
    std::string name = r.FixedText(16);
    int32_t result = kDeleteDone;
    AccountData& data = characters_[c.account];
    if (!r.ok() || code.size() != 6 || code.find_first_not_of("0123456789") != std::string::npos) {
        result = kDeleteBadCode;
    } else if (slot < 0 || slot > 3 || !data.slots[static_cast<size_t>(slot)] ||
               data.slots[static_cast<size_t>(slot)]->name != name) {
        result = kDeleteNoCharacter;
    } else {
        data.slots[static_cast<size_t>(slot)].reset();
        Log(c, "deleted " + name + " from slot " + std::to_string(slot));
    }
    w.I32(result);
    // The slot goes back to the client even when the deletion failed.
    w.I32(slot);
    EmitGame(c, c.id, game::kDeleteReply, payload);
}

// Gives the character in the connection's slot, or null when none is chosen or the slot is empty.
// The pointer leads into the account's data, so changes through it last, and it must not be kept
// after the slot is emptied.
Server::Character* Server::CharacterOf(const Connection& c) {
    if (c.slot < 0 || c.slot > 3)
        return nullptr;
    auto it = characters_.find(c.account);
    if (it == characters_.end())
        return nullptr;
    auto& ch = it->second.slots[static_cast<size_t>(c.slot)];
    return ch ? &*ch : nullptr;
}

// A character with a shop sign opens it once it has entered: opcode 202 with one entry
// (character id, sign id 1, the text), to the character and to those on its map.
void Server::SendShopSign(Connection& c, const Character& ch) {
    if (ch.shop_sign.empty())
        return;
    Bytes payload;
    ByteWriter w(payload);
    w.I32(1);
    w.I32(c.id);
    w.I32(1);
    w.U16(static_cast<uint16_t>(ch.shop_sign.size()));
    w.Raw(ch.shop_sign.data(), ch.shop_sign.size());
    EmitGame(c, c.id, game::kShopSigns, payload);
    for (Connection* o : InWorldOnMap(ch.map, &c))
        EmitGame(*o, c.id, game::kShopSigns, payload);
    Log(c, "opened the shop sign \"" + ch.shop_sign + "\"");
}

namespace {
// Byte offsets in the character record, patched after the record has reached full length: the body
// item takes 76 to 83 and the equipment version 244 to 247. Both lie in parts that are first
// filled with zeros.
constexpr size_t kRecordBodyAt = 76, kRecordVersionAt = 244;
}  // namespace

// Builds the 276-byte record that shows a character to clients. The comments beside the writes
// give their offsets, and the padding between them is the distance to the next field. Without a
// character it is built from a default one, so the length is right in that case too.
Bytes Server::CharacterRecord(const Connection& c) const {
    Bytes rec;
    ByteWriter w(rec);
    auto it = characters_.find(c.account);
    const Character* ch = nullptr;
    if (it != characters_.end() && c.slot >= 0 && c.slot < 4 &&
        it->second.slots[static_cast<size_t>(c.slot)]) {
        ch = &*it->second.slots[static_cast<size_t>(c.slot)];
    }
    Character none;
    if (!ch)
        ch = &none;
    w.FixedText(ch->name, 16);
    w.U32(ch->guild_id);           // 16
    w.FixedText(ch->guild_name, 15);  // 20
    w.Zeros(49 - 35);
    w.U8(ch->kind);  // 49 movement value B
    w.Zeros(2);
    w.F32(ch->x);  // 52 position
    w.F32(ch->y);
    w.F32(ch->z);
    w.I32(ch->map);  // 64
    w.Zeros(132 - 68);
    // The destination repeats the position, so the record describes a character standing still.
    w.F32(ch->x);  // 132 destination
    w.F32(ch->y);
    w.F32(ch->z);
    w.Zeros(192 - 144);
    for (int t = 0; t < 3; ++t) {  // 192 titles: type, number, colour A, colour B
        // Of the three title places, the one matching the character's title slot is filled; the
        // others get type and number 0 and all bits set for the colours.
        const bool worn = t == ch->title_slot;
        w.U32(worn ? ch->title_type : 0);
        w.U32(worn ? ch->title_number : 0);
        w.U32(worn ? ch->title_colour_a : 0xFFFFFFFFu);
        w.U32(worn ? ch->title_colour_b : 0xFFFFFFFFu);
    }
    // Fills the record to its full size before the patches below, which write by index and would
    // otherwise run past the end.
    w.Zeros(kCharacterRecordSize - rec.size());
    PutCharacterLook(rec, ch->class_id, ch->colour);
    // The coat the character wears (equipment slot 0) as the record's body item: the world shows
    // the coat and its glow as character select does. A costume put on takes its place.
    const uint64_t coat = static_cast<uint64_t>(c.worn_costume != 0 ? c.worn_costume
                                                                     : ch->equipment[0]);
    for (int i = 0; i < 8; ++i)
        rec[kRecordBodyAt + static_cast<size_t>(i)] = static_cast<uint8_t>(coat >> (8 * i));
    // The equipment version: a client dresses a known character again when it changes.
    for (int i = 0; i < 4; ++i)
        rec[kRecordVersionAt + static_cast<size_t>(i)] =
            static_cast<uint8_t>(c.equipment_version >> (8 * i));
    return rec;
}

// Lists who should see an event on a map, leaving out except, closed connections and those not in
// the world. The pointers are good for the current round. A send may close a listed connection,
// and later packets to it are then dropped.
std::vector<Server::Connection*> Server::InWorldOnMap(int32_t map, const Connection* except) {
    std::vector<Connection*> out;
    for (auto& other : connections_) {
        if (other.get() == except || other->closed || !other->in_world)
            continue;
        Character* ch = CharacterOf(*other);
        if (ch && ch->map == map)
            out.push_back(other.get());
    }
    return out;
}

// Puts the character of a slot into the world and introduces it to the others on its map. The new
// client gets the map reply first, then the character records with its own in front, its own
// values and the start result; after that the others get its record. Both forms of the map reply
// are 21 bytes long.
void Server::EnterWorld(Connection& c, int slot) {
    Bytes payload;
    ByteWriter w(payload);
    int previous = c.slot;
    // Set before the lookup because CharacterOf reads c.slot. On a refusal the old slot comes back
    // if the connection is already in the world, since its character is still in use there.
    c.slot = slot;
    Character* ch = c.in_world ? nullptr : CharacterOf(c);
    // A character can be in the world on one connection at a time, so a second one that asks for
    // the same account and slot is refused.
    for (auto& other : connections_) {
        if (ch && other.get() != &c && !other->closed && other->in_world &&
            other->account == c.account && other->slot == slot) {
            ch = nullptr;  // already in the world on another connection
        }
    }
    if (!ch) {
        c.slot = c.in_world ? previous : -1;
        Log(c, "enter refused: no character in slot " + std::to_string(slot));
        w.U8(0);
        w.Zeros(4 + 4 + 12);
        EmitGame(c, c.id, game::kMapEntryReply, payload);
        return;
    }
    c.in_world = true;
    w.U8(1);
    w.I32(0);
    w.I32(ch->map);
    w.F32(ch->x);
    w.F32(ch->y);
    w.F32(ch->z);
    EmitGame(c, c.id, game::kMapEntryReply, payload);

    std::vector<Connection*> others = InWorldOnMap(ch->map, &c);
    Bytes records;
    ByteWriter rw(records);
    // The count covers the own record and those of the others, so it has to match the records that
    // follow.
    rw.I32(static_cast<int32_t>(1 + others.size()));
    rw.I32(c.id);
    Bytes own = CharacterRecord(c);
    rw.Raw(own.data(), own.size());
    AppendOwnPet(c, records);
    for (Connection* o : others) {
        rw.I32(o->id);
        Bytes rec = CharacterRecord(*o);
        rw.Raw(rec.data(), rec.size());
    }
    EmitGame(c, c.id, game::kCharacterRecords, records);
    SendOwnRecords(c, *ch);

    Bytes start;
    ByteWriter sw(start);
    sw.I32(1);
    EmitGame(c, c.id, game::kGameStartResult, start);

    Bytes arrival;
    ByteWriter aw(arrival);
    aw.I32(1);
    aw.I32(c.id);
    aw.Raw(own.data(), own.size());
    for (Connection* o : others)
        EmitGame(*o, c.id, game::kCharacterRecords, arrival);
    Log(c, "entered the world as " + ch->name + " (id " + std::to_string(c.id) + ")");
    SendNpcWorld(c);
    SendShopSign(c, *ch);
    SendWalker(c);
    SendPartner(c);
}

// Takes the character out of the world and tells the others on its map. Party and guild are told
// first, while the connection still counts as being in the world.
void Server::LeaveWorld(Connection& c) {
    PartyLeft(c);
    GuildLeft(c);
    Character* ch = CharacterOf(c);
    // Out of the world before anything is sent: a send that fails closes the connection, and
    // the close leaves the world again.
    const bool wasInWorld = c.in_world;
    c.in_world = false;
    if (wasInWorld)
        SendNpcsLeave(c);
    if (!ch)
        return;
    Bytes payload;
    ByteWriter w(payload);
    w.I32(1);
    w.U16(c.id);
    w.U16(0);
    for (Connection* o : InWorldOnMap(ch->map, &c)) {
        EmitGame(*o, c.id, game::kCharactersLeave, payload);
    }
}

// Takes over the requested destination as the character's position at once and shows the walk to
// the others on the map; the mover itself gets no echo. Stop requests come this way too and are
// relayed in the same form.
void Server::Move(Connection& c, const Bytes& packet) {
    if (!c.in_world)
        return;
    if (packet.size() < game::kHeaderSize + 40) {
        Log(c, "ignored: short packet");
        return;
    }
    ByteReader r(packet);
    r.Seek(10);
    float dx = r.F32(), dy = r.F32(), dz = r.F32();
    float cx = r.F32(), cy = r.F32(), cz = r.F32();
    uint32_t word = r.U32();
    r.F32();
    uint16_t target = r.U16();
    Character* ch = CharacterOf(c);
    // The height has no range limit but must be finite. A slot that has been emptied since the
    // character entered ends here as well, with the same log line.
    if (!ch || !InWorldRange(dx, dz) || !std::isfinite(dy)) {
        Log(c, "ignored: destination out of range");
        return;
    }
    ch->x = dx;
    ch->y = dy;
    ch->z = dz;
    Bytes payload;
    ByteWriter w(payload);
    w.U8(kMoveWalk);
    w.Zeros(3);
    w.F32(dx);
    w.F32(dy);
    w.F32(dz);
    // A coordinate of the current position that is not finite is replaced by the destination's, so
    // the other clients do not receive it.
    w.F32(std::isfinite(cx) ? cx : dx);
    w.F32(std::isfinite(cy) ? cy : dy);
    w.F32(std::isfinite(cz) ? cz : dz);
    w.U32(ValidMoveWord(word) ? word : 0);
    w.F32(kWalkSpeed);
    w.U16(target);
    w.U16(0);
    for (Connection* o : InWorldOnMap(ch->map, &c)) {
        EmitGame(*o, c.id, game::kCharacterMoves, payload);
    }
}

// Orders the client to log in at another game server and leaves a ticket for it. The ticket holds
// the account, the slot and four random numbers, which the client must repeat there.
void Server::SendZoneOrder(Connection& c, const std::string& host, int port) {
    if (!c.game_logged_in || c.slot < 0 || !CharacterOf(c)) {
        Log(c, "scenario: zone-move needs a character chosen on this connection");
        return;
    }
    if (port <= 0) {
        Log(c, "scenario: zone-move without a second game server (--zone-port)");
        return;
    }
    ZoneTicket t{c.account, c.slot, {}};
    std::random_device rd;
    // The mask clears the top bit, so the numbers are never negative.
    for (int32_t& v : t.values)
        v = static_cast<int32_t>(rd() & 0x7FFFFFFF);
    constexpr size_t kMaxTickets = 64;  // unused tickets do not pile up
    // The oldest ticket gives way, so a client that waits through 64 newer orders can no longer
    // use its own.
    if (zone_tickets_.size() >= kMaxTickets)
        zone_tickets_.erase(zone_tickets_.begin());
    zone_tickets_.push_back(t);
    Bytes payload;
    ByteWriter w(payload);
    w.I32(1);
    for (int32_t v : t.values)
        w.I32(v);
    w.I32(port);
    w.FixedText(host, 16);
    EmitGame(c, c.id, game::kZoneLoginOrder, payload);
}

// Handles both steps of a zone login. The first request checks the ticket, answers 1 and keeps it;
// the confirmation uses it up, logs the connection in and enters the world with the ticket's slot.
// A failed first request is answered with 0, a failed confirmation just logged.
void Server::ZoneLogin(Connection& c, const Bytes& packet, bool confirm) {
    if (packet.size() < game::kHeaderSize + 36) {
        Log(c, "ignored: short packet");
        return;
    }
    ByteReader r(packet);
    r.Seek(6);
    std::string account = UpperAscii(r.FixedText(20));
    std::array<int32_t, 4> values{};
    for (int32_t& v : values)
        v = r.I32();
    auto it = zone_tickets_.begin();
    for (; it != zone_tickets_.end(); ++it) {
        // The account and all four numbers must match the ticket.
        if (it->account == account && it->values == values)
            break;
    }
    if (it == zone_tickets_.end() || c.game_logged_in) {
        Log(c, c.game_logged_in ? "ignored: already logged in" : "zone login refused");
        if (!confirm && !c.game_logged_in) {
            Bytes payload;
            ByteWriter(payload).U8(0);
            EmitGame(c, 0, game::kZoneLoginResult, payload);
        }
        return;
    }
    if (!confirm) {
        Bytes payload;
        ByteWriter(payload).U8(1);
        EmitGame(c, 0, game::kZoneLoginResult, payload);
        return;
    }
    uint16_t id = AllocateId();
    if (id == 0) {
        Close(c, "no free character id");
        return;
    }
    c.account = it->account;
    c.game_logged_in = true;
    c.id = id;
    // The slot is copied out because erasing the ticket makes the iterator invalid.
    int slot = it->slot;
    zone_tickets_.erase(it);
    // EnterWorld refuses while the old connection still has this character in the world, and the
    // ticket is spent by then, so the client must have left there first.
    EnterWorld(c, slot);
}

// Goes round the ids 1 to 2999 and returns the first free one, or 0 after a full round without
// one. After 2999 the counter gives 2999 % 2999 + 1 = 1. It continues from the last id, so one
// just released is not handed out again at once.
uint16_t Server::AllocateId() {
    for (uint16_t tries = 0; tries < kMaxCharacterId; ++tries) {
        uint16_t id = next_id_;
        next_id_ = static_cast<uint16_t>(next_id_ % kMaxCharacterId + 1);
        // insert reports whether the id was new, so testing and reserving are one step; Close
        // releases it.
        if (used_ids_.insert(id).second)
            return id;
    }
    return 0;
}

// Sixteen digits to choose from means four random bits each, so the 32 digits of a session key
// carry 128 bits.
std::string Server::RandomHex(size_t digits) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::random_device rd;
    std::string s;
    for (size_t i = 0; i < digits; ++i)
        s.push_back(kDigits[rd() & 15]);
    return s;
}

// The result as 1 or 0, then the name that was checked in a 15-byte field, 19 bytes in all.
Bytes NameCheckReplyPayload(bool ok, const std::string& name) {
    Bytes payload;
    ByteWriter w(payload);
    w.I32(ok ? 1 : 0);
    w.FixedText(name, 15);
    return payload;
}

}  // namespace devserver
