// Our header first: the system socket headers define several of its names as macros.
#include "platform/net/Winsock.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "platform/base/HexDigit.h"

namespace platform::net {
namespace {

// Winsock keeps the last error per thread, hence thread_local. No function resets it on success,
// and ConnectTcpWithin can succeed with WSAEWOULDBLOCK left here by its inner connect, so the
// value means something only after a call that reported failure.
thread_local int t_lastError = 0;

// Several errno values share one Winsock code, so the mapping can't be reversed. An errno without
// a case becomes WSAEINVAL. EPIPE and EAGAIN can mean other things depending on the socket's
// state, which this function doesn't see; send and recv go through IoError for that reason.
int WsaFromErrno(int e) {
    switch (e) {
        case EAGAIN:
            return WSAEWOULDBLOCK;
        case EINPROGRESS:
            return WSAEWOULDBLOCK;  // a non-blocking connect under way
        case EALREADY:
            return WSAEALREADY;
        case EINTR:
            return WSAEINTR;
        case EBADF:
            return WSAENOTSOCK;
        case ENOTSOCK:
            return WSAENOTSOCK;
        case EACCES:
            return WSAEACCES;
        case EFAULT:
            return WSAEFAULT;
        case EINVAL:
            return WSAEINVAL;
        case EMFILE:
        case ENFILE:
            return WSAEMFILE;
        case EDESTADDRREQ:
            return WSAEDESTADDRREQ;
        case EMSGSIZE:
            return WSAEMSGSIZE;
        case EPROTOTYPE:
            return WSAEPROTOTYPE;
        case ENOPROTOOPT:
            return WSAENOPROTOOPT;
        case EPROTONOSUPPORT:
            return WSAEPROTONOSUPPORT;
        case ESOCKTNOSUPPORT:
            return WSAESOCKTNOSUPPORT;
        case EOPNOTSUPP:
            return WSAEOPNOTSUPP;
        case EPFNOSUPPORT:
            return WSAEPFNOSUPPORT;
        case EAFNOSUPPORT:
            return WSAEAFNOSUPPORT;
        case EADDRINUSE:
            return WSAEADDRINUSE;
        case EADDRNOTAVAIL:
            return WSAEADDRNOTAVAIL;
        case ENETDOWN:
            return WSAENETDOWN;
        case ENETUNREACH:
            return WSAENETUNREACH;
        case ENETRESET:
            return WSAENETRESET;
        case ECONNABORTED:
            return WSAECONNABORTED;
        case ECONNRESET:
            return WSAECONNRESET;
        case EPIPE:
            return WSAECONNRESET;
        case ENOBUFS:
        case ENOMEM:
            return WSAENOBUFS;
        case EISCONN:
            return WSAEISCONN;
        case ENOTCONN:
            return WSAENOTCONN;
        case ESHUTDOWN:
            return WSAESHUTDOWN;
        case ETIMEDOUT:
            return WSAETIMEDOUT;
        case ECONNREFUSED:
            return WSAECONNREFUSED;
        case EHOSTDOWN:
            return WSAEHOSTDOWN;
        case EHOSTUNREACH:
            return WSAEHOSTUNREACH;
        default:
            return WSAEINVAL;
    }
}

// Returns SOCKET_ERROR so that int functions can write "return Fail(...)". Functions that return a
// SOCKET or a pointer call it for the stored code and then return their own failure value.
int Fail(int wsaError) {
    t_lastError = wsaError;
    return SOCKET_ERROR;
}

// Must come directly after the failed system call, because anything in between may change errno.
// Where a lock is taken first, as in connect and accept, the caller saves errno and uses Fail
// instead.
int FailErrno() {
    return Fail(WsaFromErrno(errno));
}

// What the layer keeps per socket: blocking mode, shutdown state and the readiness selection.
struct SocketState {
    // Mirrors the descriptor's O_NONBLOCK flag and must change together with it: IoError uses it
    // to tell an expired time-out from an ordinary would-block.
    bool blocking = true;
    bool connecting = false;  // a non-blocking connect is under way
    bool connected = false;
    bool listening = false;
    // Set after a successful shutdown of the sending side, so that a later EPIPE is reported as
    // WSAESHUTDOWN rather than as a reset.
    bool sendShut = false;
    bool closeSeen = false;   // FD_CLOSE reported (once)
    bool readArmed = true;    // FD_READ may be reported (re-armed by recv)
    bool writeArmed = false;  // FD_WRITE may be reported (after connect, after a blocked send)
    bool acceptArmed = true;
    bool parked = false;  // an error or hang-up seen with FD_READ still unanswered
    int abortError = 0;   // the reset or abort that ended the connection, once seen
    // The selected FD_ bits, 0 for no selection. While it is nonzero, ioctlsocket refuses to make
    // the socket blocking.
    long mask = 0;
    WSAEVENT event = nullptr;
    // Set only while a WSAAsyncSelect selection is in force. The watcher thread serves just the
    // sockets that have one; event-select sockets are probed inside WSAEnumNetworkEvents.
    SocketMessagePoster poster;
    uint32_t msg = 0;
    long pending = 0;  // event-select: recorded events not yet enumerated
    int pendingError[FD_MAX_EVENTS] = {};
};

// What one probe found: an OR of FD_ bits, plus a Winsock error that goes with FD_CONNECT or
// FD_CLOSE.
struct Event {
    long events;
    int error;
};

// Holds the state of the sockets created here and owns the single thread that turns readiness into
// posted messages. The mutex guards the map, the states in it and the start-up count. It isn't
// recursive, so code holding it must not call helpers that lock it themselves, such as IsBlocking,
// RearmRead, ArmWrite or closesocket.
class Registry {
public:
    std::mutex mutex;
    std::map<int, SocketState> sockets;
    int startups = 0;

    // Call with the mutex held, and drop the pointer before releasing it, since closesocket on
    // another thread may erase the entry. Returns null for a descriptor that isn't registered.
    SocketState* Find(int fd) {
        auto it = sockets.find(fd);
        return it == sockets.end() ? nullptr : &it->second;
    }

    // Wakes the watcher so that it rebuilds its set (after a selection changes or re-arms).
    void Wake() {
        // The descriptor written below doesn't exist until the watcher has been started. An
        // eventfd keeps its count, so a write made before the watcher reaches poll still wakes it,
        // and several writes merge into one rebuild.
        EnsureWatcher();
        uint64_t one = 1;
        ssize_t n = ::write(wakeFd_, &one, sizeof one);
        (void)n;
    }

    // The flag is set before the write, so the watcher finds it once poll returns. Without the
    // write it would stay in its endless poll and the join would hang. The descriptor is closed
    // only after the join, because the thread uses it until then.
    ~Registry() {
        if (watcher_.joinable()) {
            stop_ = true;
            uint64_t one = 1;
            ssize_t n = ::write(wakeFd_, &one, sizeof one);
            (void)n;
            watcher_.join();
        }
        if (wakeFd_ >= 0) {
            ::close(wakeFd_);
        }
    }

private:
    void EnsureWatcher();
    void WatchLoop();

    std::once_flag once_;
    std::thread watcher_;
    std::atomic<bool> stop_{false};
    int wakeFd_ = -1;
};

// A function-local static is built on first use, safely even when threads race for it, and is
// destroyed at program exit, which stops the watcher.
Registry& Reg() {
    static Registry registry;
    return registry;
}

// The readiness of one socket as Winsock would record it, given what is armed. Called with the
// registry lock held; the socket is probed without blocking.
Event Probe(int fd, SocketState& st, short revents) {
    // Works as a state machine: a pending connect is settled first, a listening socket can yield
    // only FD_ACCEPT, and just a connected socket goes on to read, close and write. Reporting an
    // event disarms it, so a second probe stays silent until the matching call re-arms it.
    Event out{0, 0};
    if (st.connecting) {
        if (revents & (POLLOUT | POLLERR | POLLHUP)) {
            int err = 0;
            socklen_t len = sizeof err;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
            // Reading SO_ERROR also clears it in the kernel, so the outcome is taken once and the
            // connecting state ends here, whether the connect worked or not.
            st.connecting = false;
            if (err != 0) {
                if (st.mask & FD_CONNECT) {
                    out = {FD_CONNECT, WsaFromErrno(err)};
                }
                st.closeSeen = true;  // nothing else will come from this socket
                return out;
            }
            st.connected = true;
            // There is no return after a successful connect: the code continues below, so FD_WRITE
            // can be found in the same pass as FD_CONNECT.
            st.writeArmed = true;
            if (st.mask & FD_CONNECT) {
                out.events |= FD_CONNECT;
            }
        } else {
            return out;
        }
    }
    if (st.listening) {
        if ((revents & POLLIN) && st.acceptArmed && (st.mask & FD_ACCEPT)) {
            // Stays off until accept is called. Otherwise a waiting connection would keep POLLIN
            // high and produce a message on each turn of the watcher.
            st.acceptArmed = false;
            out.events |= FD_ACCEPT;
        }
        return out;
    }
    if (!st.connected || st.closeSeen) {
        return out;
    }
    if (revents & (POLLIN | POLLERR | POLLHUP)) {
        char byte;
        // Peeking leaves the byte for the program's own recv. A positive result means data, 0
        // means the peer closed with nothing left to read, and an error other than would-block
        // means the connection broke.
        ssize_t n = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n > 0) {
            if (st.readArmed && (st.mask & FD_READ)) {
                out.events |= FD_READ;
            }
            // Cleared even if FD_READ isn't selected, because Interest goes by this flag alone and
            // unread data would otherwise make the watcher's poll return at once, over and over.
            st.readArmed = false;
            if (revents & (POLLERR | POLLHUP)) {
                st.parked = true;  // looked at again after the next recv
            }
        } else if (n == 0) {
            // Graceful close, reported once all buffered data has been read.
            st.closeSeen = true;
            if (st.mask & FD_CLOSE) {
                out.events |= FD_CLOSE;
            }
        } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
            int err = WsaFromErrno(errno);
            st.closeSeen = true;
            st.abortError = err;  // the probe took the error; later reads still see it
            if (st.mask & FD_CLOSE) {
                out.events |= FD_CLOSE;
                out.error = err;
            }
        }
    }
    if ((revents & POLLOUT) && st.writeArmed && !st.closeSeen) {
        // A connected socket is writable most of the time, so leaving this armed would keep the
        // watcher spinning. ArmWrite sets it again after a send that would have blocked, which
        // gives one FD_WRITE when room appears.
        st.writeArmed = false;
        if (st.mask & FD_WRITE) {
            out.events |= FD_WRITE;
        }
    }
    return out;
}

// Chooses the poll events that match what Probe could report in the current state. A result of 0
// has two meanings: nothing to wait for, or, on an open connection, only errors and hang-ups.
// WatchLoop separates the two cases.
short Interest(const SocketState& st) {
    short ev = 0;
    if (st.connecting) {
        return POLLOUT;
    }
    if (st.listening) {
        return st.acceptArmed && (st.mask & FD_ACCEPT) ? POLLIN : 0;
    }
    if (!st.connected || st.closeSeen) {
        return 0;
    }
    // While FD_READ waits for its recv, data keeps POLLIN high, so only an error or a reset
    // (POLLERR/POLLHUP, always reported by poll) is watched then.
    if (st.readArmed) {
        ev |= POLLIN;
    }
    if (st.writeArmed) {
        ev |= POLLOUT;
    }
    return ev;
}

void Registry::EnsureWatcher() {
    // Starts the thread on the first Wake, so a program that never needs the watcher has none. The
    // eventfd is created before the thread that polls it, and call_once makes a concurrent caller
    // wait until both exist.
    std::call_once(once_, [this] {
        wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        watcher_ = std::thread([this] { WatchLoop(); });
    });
}

// Each turn builds the poll set under the lock, waits without it, probes under the lock again and
// posts without it. Holding the lock while waiting would block every call that needs socket state;
// holding it while posting would deadlock a poster that calls back into this layer.
void Registry::WatchLoop() {
    std::vector<pollfd> fds;
    struct Post {
        SocketMessagePoster poster;
        uint32_t msg;
        int fd;
        Event ev;
    };
    std::vector<Post> posts;
    while (!stop_) {
        fds.clear();
        // Slot 0 is reserved for the wake descriptor, which is why the loop over sockets below
        // starts at 1.
        fds.push_back({wakeFd_, POLLIN, 0});
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (auto& [fd, st] : sockets) {
                if (!st.poster || st.mask == 0) {
                    continue;
                }
                short interest = Interest(st);
                // An idle unconnected socket must be left out, as Linux reports POLLHUP for it
                // permanently and poll would never sleep. A connected one with interest 0 stays
                // in, so a reset is still noticed. Parked sockets wait for a recv, because their
                // hang-up condition persists.
                if (st.parked || (interest == 0 && (!st.connected || st.closeSeen))) {
                    continue;
                }
                fds.push_back({fd, interest, 0});
            }
        }
        // The wait has no time limit, so a change to a selection or an arm flag takes effect only
        // when someone calls Wake.
        int n = ::poll(fds.data(), fds.size(), -1);
        if (n < 0) {
            continue;
        }
        if (fds[0].revents) {
            uint64_t v;
            ssize_t r = ::read(wakeFd_, &v, sizeof v);
            (void)r;
        }
        posts.clear();
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!fds[i].revents) {
                    continue;
                }
                // The lock was free during poll, so the state is looked up afresh instead of being
                // carried over from the first pass.
                SocketState* st = Find(fds[i].fd);
                if (!st || !st->poster) {
                    continue;  // closed or deselected meanwhile
                }
                Event ev = Probe(fds[i].fd, *st, fds[i].revents);
                if (ev.events) {
                    // The poster is copied, so the call below stays valid even if the socket is
                    // closed or selected differently after the lock is released.
                    posts.push_back({st->poster, st->msg, fds[i].fd, ev});
                }
            }
        }
        // Posted in Winsock's order: connect, accept, write, read, close; one message each.
        for (auto& p : posts) {
            for (long bit : {FD_CONNECT, FD_ACCEPT, FD_WRITE, FD_READ, FD_CLOSE}) {
                if (p.ev.events & bit) {
                    int err = (bit == FD_CONNECT || bit == FD_CLOSE) ? p.ev.error : 0;
                    p.poster(p.msg, static_cast<uintptr_t>(p.fd), WSAMAKESELECTREPLY(bit, err));
                }
            }
        }
    }
}

// Converts field by field because the layer's sockaddr_in and the system's are separate types. The
// port and address are already in network byte order and are copied without swapping. A null,
// short or non-IPv4 address gives false, which connect and bind report as WSAEFAULT.
bool ToPosixAddress(const sockaddr* name, int length, ::sockaddr_in& out) {
    if (!name || length < static_cast<int>(sizeof(sockaddr_in))) {
        return false;
    }
    sockaddr_in in;
    std::memcpy(&in, name, sizeof in);
    if (in.sin_family != kAfInet) {
        return false;
    }
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_port = in.sin_port;
    out.sin_addr.s_addr = in.sin_addr.s_addr;
    return true;
}

// Does nothing if the caller passed no buffer or one that is too small, so accept can be called
// with null pointers by a program that doesn't want the peer address.
void FromPosixAddress(const ::sockaddr_in& in, sockaddr* name, int* length) {
    if (!name || !length || *length < static_cast<int>(sizeof(sockaddr_in))) {
        return;
    }
    sockaddr_in out{};
    out.sin_family = kAfInet;
    out.sin_port = in.sin_port;
    out.sin_addr.s_addr = in.sin_addr.s_addr;
    std::memcpy(name, &out, sizeof out);
    *length = sizeof out;
}

// Re-arms FD_READ after a recv, as Winsock's re-enabling functions do.
void RearmRead(int fd) {
    auto& reg = Reg();
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(reg.mutex);
        if (SocketState* st = reg.Find(fd)) {
            // Wakes the watcher only if something changes: a recv while FD_READ is still armed
            // costs no extra wake-up. Clearing the parked flag lets the watcher look again at a
            // hang-up it had set aside.
            if (!st->readArmed || st->parked) {
                st->readArmed = true;
                st->parked = false;
                wake = static_cast<bool>(st->poster);
            }
        }
    }
    // The flag was computed under the lock but the wake happens after it, so the watcher doesn't
    // wake just to wait for the mutex.
    if (wake) {
        reg.Wake();
    }
}

// Called when a send would block. The next time the socket becomes writable, Probe reports
// FD_WRITE once.
void ArmWrite(int fd) {
    auto& reg = Reg();
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(reg.mutex);
        if (SocketState* st = reg.Find(fd)) {
            st->writeArmed = true;
            wake = static_cast<bool>(st->poster);
        }
    }
    if (wake) {
        reg.Wake();
    }
}

// An unregistered descriptor counts as blocking, the same default a new SocketState has. Takes the
// lock itself, so it must not be called with the lock held.
bool IsBlocking(int fd) {
    auto& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    SocketState* st = reg.Find(fd);
    return !st || st->blocking;
}

bool SetNonBlocking(int fd, bool nonBlocking) {
    int fl = ::fcntl(fd, F_GETFL, 0);
    if (fl < 0) {
        return false;
    }
    fl = nonBlocking ? (fl | O_NONBLOCK) : (fl & ~O_NONBLOCK);
    return ::fcntl(fd, F_SETFL, fl) == 0;
}

// Errors of a read or write on a blocking socket with a time-out come back as EAGAIN; Winsock
// reports those as time-outs.
int IoError(int fd) {
    // Saved first, since the locking below may change errno. IoError takes the registry lock, so
    // its callers must not hold it.
    int e = errno;
    if ((e == EAGAIN || e == EWOULDBLOCK) && IsBlocking(fd)) {
        return WSAETIMEDOUT;
    }
    if (e == EPIPE) {
        auto& reg = Reg();
        std::lock_guard<std::mutex> lock(reg.mutex);
        SocketState* st = reg.Find(fd);
        // Linux gives EPIPE in three situations that Winsock tells apart: a socket that was never
        // connected gives WSAENOTCONN, one whose sending side was shut down gives WSAESHUTDOWN,
        // and anything else counts as a reset.
        if (st && !st->connected && !st->connecting) {
            return WSAENOTCONN;
        }
        return st && st->sendShut ? WSAESHUTDOWN : WSAECONNRESET;
    }
    return WsaFromErrno(e);
}

}  // namespace

struct NetworkEventObject {
    bool signalled = false;
};

// Failures come back as the return value and aren't stored for WSAGetLastError, as in Winsock,
// where the last error isn't available before start-up succeeds.
int WSAStartup(uint16_t version, WSADATA* data) {
    if (!data) {
        return WSAEFAULT;
    }
    std::memset(data, 0, sizeof *data);
    // The low byte is the major version and the high byte the minor. A request for 1.1, 0x0101, is
    // granted as asked; major 2 or higher is answered with 2.2.
    uint8_t major = version & 0xFF;
    if (major < 1) {
        return WSAVERNOTSUPPORTED;
    }
    data->wVersion = major >= 2 ? MAKEWORD(2, 2) : version;
    data->wHighVersion = MAKEWORD(2, 2);
    std::snprintf(data->szDescription, sizeof data->szDescription, "POSIX sockets");
    std::snprintf(data->szSystemStatus, sizeof data->szSystemStatus, "Running");
    auto& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    ++reg.startups;
    return 0;
}

int WSACleanup() {
    auto& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    // Cleanups must pair with successful start-ups, and one too many fails. Calling it doesn't
    // close sockets or stop the watcher.
    if (reg.startups == 0) {
        return Fail(WSANOTINITIALISED);
    }
    --reg.startups;
    return 0;
}

int WSAGetLastError() {
    return t_lastError;
}

SOCKET socket(int af, int type, int protocol) {
    if (af != kAfInet) {
        Fail(WSAEAFNOSUPPORT);
        return INVALID_SOCKET;
    }
    if (type != kSockStream) {
        Fail(WSAESOCKTNOSUPPORT);
        return INVALID_SOCKET;
    }
    if (protocol != 0 && protocol != kIpprotoTcp) {
        Fail(WSAEPROTONOSUPPORT);
        return INVALID_SOCKET;
    }
    // The close-on-exec flag keeps the socket from leaking into programs this process starts.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        FailErrno();
        return INVALID_SOCKET;
    }
    auto& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    // Assigning a fresh state matters because the kernel reuses descriptor numbers; nothing from
    // an earlier socket may carry over.
    reg.sockets[fd] = SocketState{};
    return fd;
}

int closesocket(SOCKET s) {
    auto& reg = Reg();
    bool watched = false;
    {
        std::lock_guard<std::mutex> lock(reg.mutex);
        auto it = reg.sockets.find(s);
        if (it == reg.sockets.end()) {
            return Fail(WSAENOTSOCK);
        }
        // Read before the entry is erased. A watched socket needs a wake so that the watcher drops
        // the closed number from its poll set.
        watched = static_cast<bool>(it->second.poster);
        reg.sockets.erase(it);
        // Closed under the lock, so the watcher never probes a number that was reused.
        ::close(s);
    }
    if (watched) {
        reg.Wake();
    }
    return 0;
}

int shutdown(SOCKET s, int how) {
    int posixHow = how == kSdReceive ? SHUT_RD : how == kSdSend ? SHUT_WR : SHUT_RDWR;
    if (how != kSdReceive && how != kSdSend && how != kSdBoth) {
        return Fail(WSAEINVAL);
    }
    if (::shutdown(s, posixHow) != 0) {
        return FailErrno();
    }
    auto& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    // Only shutdowns that include the sending side are recorded: after shutting just the receiving
    // side, sending remains legal.
    if (SocketState* st = reg.Find(s); st && how != kSdReceive) {
        st->sendShut = true;
    }
    return 0;
}

int connect(SOCKET s, const sockaddr* name, int nameLength) {
    ::sockaddr_in addr;
    if (!ToPosixAddress(name, nameLength, addr)) {
        return Fail(WSAEFAULT);
    }
    int r = ::connect(s, reinterpret_cast<const ::sockaddr*>(&addr), sizeof addr);
    // Copied at once, because taking the lock below may overwrite errno.
    int e = errno;
    auto& reg = Reg();
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(reg.mutex);
        SocketState* st = reg.Find(s);
        if (!st) {
            return Fail(WSAENOTSOCK);
        }
        if (r == 0) {
            st->connected = true;
            st->writeArmed = true;
            // A connect that finishes at once would skip FD_CONNECT. Putting the socket back into
            // the connecting state lets the watcher's next probe find it writable with no error
            // and report it in the usual way.
            if (st->poster && (st->mask & FD_CONNECT)) {
                st->connecting = true;  // the watcher reports FD_CONNECT and FD_WRITE
                st->connected = false;
            }
        } else if (e == EINPROGRESS) {
            st->connecting = true;
        }
        wake = static_cast<bool>(st->poster);
    }
    if (wake) {
        reg.Wake();
    }
    if (r != 0) {
        return Fail(WsaFromErrno(e));
    }
    return 0;
}

int bind(SOCKET s, const sockaddr* name, int nameLength) {
    ::sockaddr_in addr;
    if (!ToPosixAddress(name, nameLength, addr)) {
        return Fail(WSAEFAULT);
    }
    if (::bind(s, reinterpret_cast<const ::sockaddr*>(&addr), sizeof addr) != 0) {
        return FailErrno();
    }
    return 0;
}

int listen(SOCKET s, int backlog) {
    if (::listen(s, backlog) != 0) {
        return FailErrno();
    }
    auto& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    if (SocketState* st = reg.Find(s)) {
        st->listening = true;
    }
    return 0;
}

SOCKET accept(SOCKET s, sockaddr* address, int* addressLength) {
    ::sockaddr_in addr{};
    socklen_t len = sizeof addr;
    int fd = ::accept4(s, reinterpret_cast<::sockaddr*>(&addr), &len, SOCK_CLOEXEC);
    auto& reg = Reg();
    if (fd < 0) {
        // The listener is re-armed on failure too: Winsock counts the call to accept, not its
        // success, as what re-enables FD_ACCEPT. The errno is saved before the lock and the wake
        // can change it.
        int e = errno;
        {
            std::lock_guard<std::mutex> lock(reg.mutex);
            if (SocketState* st = reg.Find(s)) {
                st->acceptArmed = true;
            }
        }
        reg.Wake();
        Fail(WsaFromErrno(e));
        return INVALID_SOCKET;
    }
    FromPosixAddress(addr, address, addressLength);
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(reg.mutex);
        // On Linux an accepted descriptor doesn't inherit the listener's non-blocking flag, so the
        // default blocking state matches it. It starts with no selection of its own.
        SocketState st;
        st.connected = true;
        st.writeArmed = true;
        reg.sockets[fd] = st;
        if (SocketState* ls = reg.Find(s)) {
            ls->acceptArmed = true;
            wake = static_cast<bool>(ls->poster);
        }
    }
    if (wake) {
        reg.Wake();
    }
    return fd;
}

int getsockname(SOCKET s, sockaddr* name, int* nameLength) {
    ::sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (!name || !nameLength || *nameLength < static_cast<int>(sizeof(sockaddr_in))) {
        return Fail(WSAEFAULT);
    }
    if (::getsockname(s, reinterpret_cast<::sockaddr*>(&addr), &len) != 0) {
        return FailErrno();
    }
    FromPosixAddress(addr, name, nameLength);
    return 0;
}

int send(SOCKET s, const char* buffer, int length, int flags) {
    if (length < 0 || (!buffer && length > 0)) {
        return Fail(WSAEFAULT);
    }
    // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE and by default end
    // the process. With it the call fails with EPIPE, which IoError translates.
    int posixFlags = MSG_NOSIGNAL | ((flags & kMsgOob) ? MSG_OOB : 0);
    ssize_t n = ::send(s, buffer, static_cast<size_t>(length), posixFlags);
    if (n < 0) {
        int err = IoError(s);
        if (err == WSAEWOULDBLOCK) {
            ArmWrite(s);
        }
        return Fail(err);
    }
    return static_cast<int>(n);
}

int recv(SOCKET s, char* buffer, int length, int flags) {
    if (length < 0 || (!buffer && length > 0)) {
        return Fail(WSAEFAULT);
    }
    int posixFlags = ((flags & kMsgOob) ? MSG_OOB : 0) | ((flags & kMsgPeek) ? MSG_PEEK : 0);
    ssize_t n = ::recv(s, buffer, static_cast<size_t>(length), posixFlags);
    // Evaluated before the lock is taken below, both because errno must still be fresh and because
    // IoError locks the registry itself.
    int err = n < 0 ? IoError(s) : 0;
    if ((n == 0 && length > 0) || err == WSAECONNRESET || err == WSAECONNABORTED) {
        // A connection ended by a reset reads as that error every time, as on Winsock.
        auto& reg = Reg();
        std::lock_guard<std::mutex> lock(reg.mutex);
        if (SocketState* st = reg.Find(s)) {
            if (n < 0) {
                st->abortError = err;
            } else if (st->abortError) {
                err = st->abortError;
                n = -1;
            }
        }
    }
    // Done on failure and for peeks as well. If data is left over, the re-armed socket gets
    // another FD_READ, so a program may read one piece per message.
    RearmRead(s);
    if (n < 0) {
        return Fail(err);
    }
    return static_cast<int>(n);
}

int WSASend(SOCKET s, const char* buffer, uint32_t length, uint32_t* bytes, uint32_t flags) {
    // The limit is the largest int, since send takes an int length and a bigger value would turn
    // negative in the cast.
    if (length > 0x7FFFFFFFu) {
        return Fail(WSAEINVAL);
    }
    int n = send(s, buffer, static_cast<int>(length), static_cast<int>(flags));
    if (n == SOCKET_ERROR) {
        return SOCKET_ERROR;
    }
    if (bytes) {
        *bytes = static_cast<uint32_t>(n);
    }
    return 0;
}

int WSARecv(SOCKET s, char* buffer, uint32_t length, uint32_t* bytes, uint32_t* flags) {
    if (length > 0x7FFFFFFFu) {
        return Fail(WSAEINVAL);
    }
    // flags is both input and output: a null pointer means no flags, and on success the value is
    // cleared. On failure neither bytes nor flags is written.
    int n = recv(s, buffer, static_cast<int>(length), flags ? static_cast<int>(*flags) : 0);
    if (n == SOCKET_ERROR) {
        return SOCKET_ERROR;
    }
    if (bytes) {
        *bytes = static_cast<uint32_t>(n);
    }
    if (flags) {
        *flags = 0;
    }
    return 0;
}

int ioctlsocket(SOCKET s, uint32_t command, uint32_t* argument) {
    if (!argument) {
        return Fail(WSAEFAULT);
    }
    auto& reg = Reg();
    if (command == kFionbio) {
        // The lock covers both the descriptor's flag and the blocking field, so another thread
        // can't see one changed without the other.
        std::lock_guard<std::mutex> lock(reg.mutex);
        SocketState* st = reg.Find(s);
        if (!st) {
            return Fail(WSAENOTSOCK);
        }
        // Winsock refuses to make a selected socket blocking again.
        if (*argument == 0 && st->mask != 0) {
            return Fail(WSAEINVAL);
        }
        if (!SetNonBlocking(s, *argument != 0)) {
            return FailErrno();
        }
        st->blocking = *argument == 0;
        return 0;
    }
    if (command == kFionread) {
        int count = 0;
        if (::ioctl(s, FIONREAD, &count) != 0) {
            return FailErrno();
        }
        *argument = static_cast<uint32_t>(std::max(count, 0));
        return 0;
    }
    return Fail(WSAEINVAL);
}

int setsockopt(SOCKET s, int level, int name, const char* value, int length) {
    if (!value) {
        return Fail(WSAEFAULT);
    }
    // Copies the value out with memcpy because the caller's char pointer may not be aligned for an
    // int. Returns false when the caller's buffer is too short.
    auto intValue = [&](int& out) {
        if (length < static_cast<int>(sizeof(int))) {
            return false;
        }
        std::memcpy(&out, value, sizeof out);
        return true;
    };
    int r = -1;
    if (level == static_cast<int>(kSolSocket)) {
        switch (static_cast<uint32_t>(name)) {
            case kSoRcvTimeo:
            case kSoSndTimeo: {
                uint32_t ms;
                if (length < static_cast<int>(sizeof ms)) {
                    return Fail(WSAEFAULT);
                }
                // Winsock passes time-outs as milliseconds, POSIX as seconds and microseconds:
                // 1500 becomes 1 s and 500000 us. 0 means no time limit in both.
                std::memcpy(&ms, value, sizeof ms);
                timeval tv{static_cast<time_t>(ms / 1000),
                           static_cast<suseconds_t>(ms % 1000) * 1000};
                r = ::setsockopt(s, SOL_SOCKET,
                                 name == static_cast<int>(kSoRcvTimeo) ? SO_RCVTIMEO : SO_SNDTIMEO,
                                 &tv, sizeof tv);
                break;
            }
            case kSoLinger: {
                linger l;
                if (length < static_cast<int>(sizeof l)) {
                    return Fail(WSAEFAULT);
                }
                // The unqualified linger is the layer's own struct and ::linger the system's, so
                // the fields are carried over one by one, with the switch reduced to 0 or 1.
                std::memcpy(&l, value, sizeof l);
                ::linger pl{l.l_onoff ? 1 : 0, l.l_linger};
                r = ::setsockopt(s, SOL_SOCKET, SO_LINGER, &pl, sizeof pl);
                break;
            }
            case kSoReuseAddr:
            case kSoKeepAlive:
            case kSoSndBuf:
            case kSoRcvBuf: {
                int v;
                if (!intValue(v)) {
                    return Fail(WSAEFAULT);
                }
                int opt = name == static_cast<int>(kSoReuseAddr)   ? SO_REUSEADDR
                          : name == static_cast<int>(kSoKeepAlive) ? SO_KEEPALIVE
                          : name == static_cast<int>(kSoSndBuf)    ? SO_SNDBUF
                                                                   : SO_RCVBUF;
                r = ::setsockopt(s, SOL_SOCKET, opt, &v, sizeof v);
                break;
            }
            default:
                return Fail(WSAENOPROTOOPT);
        }
    } else if (level == static_cast<int>(kIpprotoTcp) && name == static_cast<int>(kTcpNoDelay)) {
        int v;
        if (!intValue(v)) {
            return Fail(WSAEFAULT);
        }
        v = v ? 1 : 0;
        r = ::setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &v, sizeof v);
    } else {
        return Fail(WSAENOPROTOOPT);
    }
    return r == 0 ? 0 : FailErrno();
}

uint32_t inet_addr(const char* text) {
    if (!text) {
        return kInaddrNone;
    }
    ::in_addr a;
    if (::inet_pton(AF_INET, text, &a) != 1) {
        return kInaddrNone;
    }
    return a.s_addr;
}

const char* inet_ntoa(in_addr address) {
    thread_local char text[16];
    // The address is in network order, so its bytes in memory are already in printing order on any
    // host.
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&address.s_addr);
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return text;
}

int gethostname(char* name, int length) {
    if (!name || length <= 0) {
        return Fail(WSAEFAULT);
    }
    if (::gethostname(name, static_cast<size_t>(length)) != 0) {
        return Fail(WSAEFAULT);
    }
    // POSIX doesn't promise a terminator when the name is cut to fit, so the last byte is forced
    // to 0.
    name[length - 1] = 0;
    return 0;
}

hostent* gethostbyname(const char* name) {
    // Owns everything the returned hostent points to. It is thread_local, so the result stays
    // valid until the next gethostbyname on the same thread; callers must copy what they need and
    // must not free it.
    struct Answer {
        std::string name;
        std::vector<uint32_t> addresses;
        std::vector<char*> list;
        char* aliases[1] = {nullptr};
        hostent entry{};
    };
    thread_local Answer answer;
    if (!name) {
        Fail(WSAEFAULT);
        return nullptr;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Restricting the type to stream sockets avoids getting each address once per socket type. The
    // check below still drops repeats, and the resolver's order is kept.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* res = nullptr;
    int rc = ::getaddrinfo(name, nullptr, &hints, &res);
    if (rc != 0 || !res) {
        Fail(rc == EAI_AGAIN    ? WSATRY_AGAIN
             : rc == EAI_NONAME ? WSAHOST_NOT_FOUND
                                : WSANO_RECOVERY);
        return nullptr;
    }
    answer.name = res->ai_canonname ? res->ai_canonname : name;
    answer.addresses.clear();
    for (addrinfo* p = res; p; p = p->ai_next) {
        if (p->ai_family != AF_INET) {
            continue;
        }
        uint32_t a = reinterpret_cast<const ::sockaddr_in*>(p->ai_addr)->sin_addr.s_addr;
        if (std::find(answer.addresses.begin(), answer.addresses.end(), a) ==
            answer.addresses.end()) {
            answer.addresses.push_back(a);
        }
    }
    ::freeaddrinfo(res);
    if (answer.addresses.empty()) {
        Fail(WSANO_DATA);
        return nullptr;
    }
    answer.list.clear();
    // The pointers are collected in a second loop, after the address vector has stopped growing; a
    // push_back could move the elements and leave earlier pointers dangling. The null added at the
    // end is what readers of the list stop at.
    for (auto& a : answer.addresses) {
        answer.list.push_back(reinterpret_cast<char*>(&a));
    }
    answer.list.push_back(nullptr);
    answer.entry.h_name = answer.name.data();
    answer.entry.h_aliases = answer.aliases;
    answer.entry.h_addrtype = kAfInet;
    answer.entry.h_length = 4;
    answer.entry.h_addr_list = answer.list.data();
    return &answer.entry;
}

WSAEVENT WSACreateEvent() {
    // The caller owns the object and has to release it with WSACloseEvent.
    return new NetworkEventObject;
}

bool WSACloseEvent(WSAEVENT event) {
    if (!event) {
        return false;
    }
    auto& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    // Sockets still selected on this event drop their pointer before the object is deleted, all
    // under one lock, so no state is left pointing to freed memory.
    for (auto& [fd, st] : reg.sockets) {
        if (st.event == event) {
            st.event = nullptr;
        }
    }
    delete event;
    return true;
}

int WSAEventSelect(SOCKET s, WSAEVENT event, long networkEvents) {
    auto& reg = Reg();
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(reg.mutex);
        SocketState* st = reg.Find(s);
        if (!st) {
            return Fail(WSAENOTSOCK);
        }
        if (networkEvents != 0 && !event) {
            return Fail(WSAEINVAL);
        }
        // The checks and the switch to non-blocking come before any change to the state, so a
        // failed call leaves the previous selection in force. Passing 0 events cancels the
        // selection but leaves the socket non-blocking, as in Winsock.
        if (!SetNonBlocking(s, true)) {
            return FailErrno();
        }
        wake = static_cast<bool>(st->poster);
        st->blocking = false;
        st->poster = nullptr;  // one selection per socket, as in Winsock
        st->event = networkEvents ? event : nullptr;
        st->mask = networkEvents;
        st->pending = 0;
        std::memset(st->pendingError, 0, sizeof st->pendingError);
    }
    if (wake) {
        reg.Wake();
    }
    return 0;
}

int WSAEnumNetworkEvents(SOCKET s, WSAEVENT event, WSANETWORKEVENTS* networkEvents) {
    if (!networkEvents) {
        return Fail(WSAEFAULT);
    }
    auto& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    SocketState* st = reg.Find(s);
    if (!st) {
        return Fail(WSAENOTSOCK);
    }
    std::memset(networkEvents, 0, sizeof *networkEvents);
    // The watcher skips sockets without a poster, so readiness is sampled here on demand. The poll
    // has a time-out of 0 and returns immediately.
    if (st->mask != 0 && !st->poster) {
        pollfd p{s, static_cast<short>(POLLIN | POLLOUT), 0};
        if (::poll(&p, 1, 0) > 0) {
            Event ev = Probe(s, *st, p.revents);
            st->pending |= ev.events;
            if (ev.events & FD_CONNECT) {
                st->pendingError[FD_CONNECT_BIT] = ev.error;
            }
            if (ev.events & FD_CLOSE) {
                st->pendingError[FD_CLOSE_BIT] = ev.error;
            }
        }
    }
    // Handing over the record also clears it, so each event is returned once and later calls show
    // only what has happened since.
    networkEvents->lNetworkEvents = st->pending;
    std::memcpy(networkEvents->iErrorCode, st->pendingError, sizeof st->pendingError);
    st->pending = 0;
    std::memset(st->pendingError, 0, sizeof st->pendingError);
    if (event) {
        event->signalled = false;
    }
    return 0;
}

int WSAAsyncSelect(SOCKET s, SocketMessagePoster poster, uint32_t msg, long events) {
    auto& reg = Reg();
    {
        std::lock_guard<std::mutex> lock(reg.mutex);
        SocketState* st = reg.Find(s);
        if (!st) {
            return Fail(WSAENOTSOCK);
        }
        if (events != 0 && !poster) {
            return Fail(WSAEINVAL);
        }
        if (!SetNonBlocking(s, true)) {
            return FailErrno();
        }
        st->blocking = false;
        st->event = nullptr;
        // Replaces the earlier selection instead of adding to it: a program that wants FD_READ and
        // FD_CLOSE has to pass both in one call.
        st->mask = events;
        st->msg = msg;
        st->poster = events ? std::move(poster) : nullptr;
        // A new selection reports the current state afresh.
        st->readArmed = true;
        st->acceptArmed = true;
        if (st->connected && !st->closeSeen) {
            st->writeArmed = true;
        }
    }
    // Wakes the watcher even when events is 0, so that it rebuilds its set without this socket.
    reg.Wake();
    return 0;
}

bool ResolveIPv4(const std::string& host, uint32_t& address) {
    // Literal addresses are handled first, without a resolver query. Anything else goes to
    // gethostbyname, from which only the first address is used.
    uint32_t a = inet_addr(host.c_str());
    if (a != kInaddrNone) {
        address = a;
        return true;
    }
    if (host.empty()) {
        return false;
    }
    hostent* h = gethostbyname(host.c_str());
    if (!h || !h->h_addr_list[0]) {
        return false;
    }
    // Copied out because the list belongs to gethostbyname's per-thread answer. The four bytes
    // remain in network order.
    std::memcpy(&address, h->h_addr_list[0], 4);
    return true;
}

SOCKET ConnectTcp(const std::string& host, uint16_t port, bool blocking) {
    uint32_t address;
    if (!ResolveIPv4(host, address)) {
        Fail(WSAHOST_NOT_FOUND);
        return INVALID_SOCKET;
    }
    SOCKET s = socket(kAfInet, kSockStream, 0);
    if (s == INVALID_SOCKET) {
        return INVALID_SOCKET;
    }
    sockaddr_in addr{};
    addr.sin_family = kAfInet;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = address;
    if (connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        // Kept aside because closesocket may store an error of its own; the caller should see why
        // the connect failed.
        int err = WSAGetLastError();
        closesocket(s);
        Fail(err);
        return INVALID_SOCKET;
    }
    // The connect itself waits in either case; blocking decides only the mode of the socket that
    // is returned.
    if (!blocking) {
        uint32_t on = 1;
        ioctlsocket(s, kFionbio, &on);
    }
    return s;
}

bool IsIPv4Literal(const std::string& host) {
    ::in_addr a{};
    return ::inet_pton(AF_INET, host.c_str(), &a) == 1;
}

SOCKET ConnectTcpWithin(const std::string& host, uint16_t port, int timeoutMs, bool blocking) {
    uint32_t address;
    if (port == 0) {
        Fail(WSAEADDRNOTAVAIL);
        return INVALID_SOCKET;
    }
    if (!ResolveIPv4(host, address)) {
        Fail(WSAHOST_NOT_FOUND);
        return INVALID_SOCKET;
    }
    SOCKET s = socket(kAfInet, kSockStream, 0);
    if (s == INVALID_SOCKET) {
        return INVALID_SOCKET;
    }
    // Common exit for failures once the socket exists: it closes the socket and then stores the
    // error. It takes the registry lock through closesocket, so it must not be called while that
    // lock is held.
    auto fail = [&](int err) {
        closesocket(s);
        Fail(err);
        return INVALID_SOCKET;
    };
    // The socket is made non-blocking so that connect returns at once and the waiting can be done
    // by poll with a limit. It is switched back at the end if the caller wants a blocking socket.
    uint32_t on = 1;
    if (ioctlsocket(s, kFionbio, &on) != 0) {
        return fail(WSAGetLastError());
    }
    sockaddr_in addr{};
    addr.sin_family = kAfInet;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = address;
    if (connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        int err = WSAGetLastError();
        if (err != WSAEWOULDBLOCK) {
            return fail(err);
        }
        pollfd p{s, POLLOUT, 0};
        int n;
        do {
            n = ::poll(&p, 1, timeoutMs);
        } while (n < 0 && errno == EINTR);
        if (n == 0) {
            return fail(WSAETIMEDOUT);
        }
        if (n < 0) {
            return fail(WsaFromErrno(errno));
        }
        // poll also reports a socket as writable when the connect has failed, so SO_ERROR is what
        // decides: 0 means connected, and another value is the reason for the failure.
        int soError = 0;
        socklen_t length = sizeof soError;
        if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &soError, &length) != 0) {
            return fail(WsaFromErrno(errno));
        }
        if (soError != 0) {
            return fail(WsaFromErrno(soError));
        }
        auto& reg = Reg();
        std::lock_guard<std::mutex> lock(reg.mutex);
        if (SocketState* st = reg.Find(s)) {
            // This socket has no selection, so neither the watcher nor Probe will settle its
            // state, and it is done by hand. Left in the connecting state, a later selection would
            // report FD_CONNECT for a connection the caller already has.
            st->connecting = false;
            st->connected = true;
            st->writeArmed = true;
        }
    }
    if (blocking) {
        uint32_t off = 0;
        if (ioctlsocket(s, kFionbio, &off) != 0) {
            return fail(WSAGetLastError());
        }
    }
    return s;
}

// Returns 1 when a recv won't block, 0 on time-out and SOCKET_ERROR on failure. A closed or broken
// connection also gives 1, and the following recv tells which it is. A negative timeoutMs waits
// without limit.
int WaitReadable(SOCKET s, int timeoutMs) {
    pollfd p{s, POLLIN, 0};
    int n;
    do {
        n = ::poll(&p, 1, timeoutMs);
    } while (n < 0 && errno == EINTR);
    if (n < 0) {
        return FailErrno();
    }
    // poll doesn't fail for a descriptor that isn't open; it counts it as ready and sets POLLNVAL,
    // so that case has to be filtered out before returning 1.
    if (n > 0 && (p.revents & POLLNVAL)) {
        return Fail(WSAENOTSOCK);
    }
    return n > 0 ? 1 : 0;
}

std::vector<uint32_t> LocalHostAddresses() {
    char name[256] = {};
    if (gethostname(name, sizeof name) != 0) {
        return {};
    }
    hostent* h = gethostbyname(name);
    std::vector<uint32_t> out;
    if (!h) {
        return out;
    }
    // Reads the per-thread answer of gethostbyname up to its null entry. The addresses are
    // returned in network byte order, and the vector is empty if the lookup fails.
    for (char** p = h->h_addr_list; *p; ++p) {
        uint32_t a;
        std::memcpy(&a, *p, 4);
        out.push_back(a);
    }
    return out;
}

namespace {

// "aa:bb:cc:dd:ee:ff" (what the kernel writes) into six bytes.
bool ParseMac(const char* text, uint8_t mac[6]) {
    for (int i = 0; i < 6; ++i) {
        int hi = base::HexDigitValue(text[i * 3]);
        // The second digit is read only if the first one was valid, so a text that ends early
        // isn't read past its terminator.
        int lo = hi < 0 ? -1 : base::HexDigitValue(text[i * 3 + 1]);
        if (lo < 0) {
            return false;
        }
        char sep = text[i * 3 + 2];
        // Byte i takes characters 3i and 3i + 1, with its separator at 3i + 2. For the last byte
        // that is position 17, where a newline or the end of the text must follow, so longer
        // hardware addresses are rejected.
        if (i < 5 ? sep != ':' : (sep != '\n' && sep != 0)) {
            return false;
        }
        mac[i] = static_cast<uint8_t>(hi * 16 + lo);
    }
    return true;
}

}  // namespace

bool FirstAdapterMac(uint8_t mac[6], const std::string& sysClassNet) {
    // Cleared up front, so the caller has six zero bytes whenever the function returns false.
    std::memset(mac, 0, 6);
    std::vector<std::string> names;
    if (DIR* d = ::opendir(sysClassNet.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != ".." && n != "lo") {
                names.push_back(n);
            }
        }
        ::closedir(d);
    }
    // readdir gives no fixed order, so sorting makes the choice repeatable. The comparison is by
    // character: "eth0" comes before "wlan0", and "eth10" before "eth2".
    std::sort(names.begin(), names.end());
    for (const auto& n : names) {
        std::string path = sysClassNet + "/" + n + "/address";
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // The buffer is zeroed and one byte is kept back from read, so the text always ends with a
        // terminator.
        char text[32] = {};
        ssize_t got = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        uint8_t m[6];
        // Six pairs of digits and five colons make 17 characters; anything shorter can't be a
        // complete address.
        if (got < 17 || !ParseMac(text, m)) {
            continue;
        }
        // An all-zero address identifies no hardware, so the search goes on to the next interface.
        if (std::all_of(m, m + 6, [](uint8_t b) { return b == 0; })) {
            continue;
        }
        std::memcpy(mac, m, 6);
        return true;
    }
    return false;
}

std::string MacAddressText(const std::string& sysClassNet) {
    uint8_t mac[6];
    if (!FirstAdapterMac(mac, sysClassNet)) {
        return {};
    }
    // Twelve digits and a terminator. The bytes 00:1a:2b:3c:4d:5e become "001A2B3C4D5E", in upper
    // case without separators; if no adapter qualifies, the result is an empty string.
    char text[13];
    std::snprintf(text, sizeof text, "%02X%02X%02X%02X%02X%02X", mac[0], mac[1], mac[2], mac[3],
                  mac[4], mac[5]);
    return text;
}

}  // namespace platform::net
