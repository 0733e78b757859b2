#pragma once
// TCP sockets with the Winsock interface the game was written against, over POSIX sockets.
// Handles, structures, option numbers, event bits and error numbers keep their documented
// Winsock values, because the game stores and compares them. IPv4 only.
//
// Two readiness models:
// - event select (WSAEventSelect + WSAEnumNetworkEvents): the caller polls once a frame;
// - async select (WSAAsyncSelect): a watcher thread posts {message, socket, WSAMAKESELECTREPLY}
//   through the poster the caller gives; the application wires that poster to its window
//   queue's PostMessage, so the events are handled on the main thread by its message pump.
// Both follow Winsock's re-enabling rules: FD_READ is reported again only after a recv, FD_WRITE
// after connecting and again only after a send that would have blocked, FD_CONNECT and
// FD_CLOSE once (FD_CLOSE of a graceful close only after the buffered data was read).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform::net {

using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;

// The numbers, under names that the system's own socket headers do not take as macros (the
// implementation includes both); the Winsock names below are the ones the game code uses.
enum WinsockNumber : uint32_t {
    kAfInet = 2,
    kSockStream = 1,
    kIpprotoTcp = 6,
    kSolSocket = 0xFFFF,
    kSoReuseAddr = 0x0004,
    kSoKeepAlive = 0x0008,
    kSoLinger = 0x0080,
    kSoSndBuf = 0x1001,
    kSoRcvBuf = 0x1002,
    kSoSndTimeo = 0x1005,
    kSoRcvTimeo = 0x1006,
    kSoError = 0x1007,
    kTcpNoDelay = 0x0001,
    kFionbio = 0x8004667E,
    kFionread = 0x4004667F,
    kMsgOob = 0x1,
    kMsgPeek = 0x2,
    kSdReceive = 0,
    kSdSend = 1,
    kSdBoth = 2,
    kInaddrAny = 0x00000000,
    kInaddrNone = 0xFFFFFFFF,
    kInaddrLoopback = 0x7F000001,
};

constexpr int AF_INET = kAfInet;
constexpr int SOCK_STREAM = kSockStream;
constexpr int IPPROTO_TCP = kIpprotoTcp;
constexpr int SOL_SOCKET = kSolSocket;
constexpr int SO_REUSEADDR = kSoReuseAddr;
constexpr int SO_KEEPALIVE = kSoKeepAlive;
constexpr int SO_LINGER = kSoLinger;
constexpr int SO_SNDBUF = kSoSndBuf;
constexpr int SO_RCVBUF = kSoRcvBuf;
constexpr int SO_SNDTIMEO = kSoSndTimeo;
constexpr int SO_RCVTIMEO = kSoRcvTimeo;
constexpr int SO_ERROR = kSoError;
constexpr int TCP_NODELAY = kTcpNoDelay;
constexpr uint32_t FIONBIO = kFionbio;
constexpr uint32_t FIONREAD = kFionread;
constexpr int MSG_OOB = kMsgOob;
constexpr int MSG_PEEK = kMsgPeek;
constexpr int SD_RECEIVE = kSdReceive;
constexpr int SD_SEND = kSdSend;
constexpr int SD_BOTH = kSdBoth;
constexpr uint32_t INADDR_ANY = kInaddrAny;
constexpr uint32_t INADDR_NONE = kInaddrNone;
constexpr uint32_t INADDR_LOOPBACK = kInaddrLoopback;

// Network event bits and their indexes in WSANETWORKEVENTS::iErrorCode.
constexpr long FD_READ = 0x01;
constexpr long FD_WRITE = 0x02;
constexpr long FD_OOB = 0x04;
constexpr long FD_ACCEPT = 0x08;
constexpr long FD_CONNECT = 0x10;
constexpr long FD_CLOSE = 0x20;
constexpr int FD_READ_BIT = 0;
constexpr int FD_WRITE_BIT = 1;
constexpr int FD_OOB_BIT = 2;
constexpr int FD_ACCEPT_BIT = 3;
constexpr int FD_CONNECT_BIT = 4;
constexpr int FD_CLOSE_BIT = 5;
constexpr int FD_MAX_EVENTS = 10;

// Winsock error numbers.
constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAEINPROGRESS = 10036;
constexpr int WSAEALREADY = 10037;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEDESTADDRREQ = 10039;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEPROTOTYPE = 10041;
constexpr int WSAENOPROTOOPT = 10042;
constexpr int WSAEPROTONOSUPPORT = 10043;
constexpr int WSAESOCKTNOSUPPORT = 10044;
constexpr int WSAEOPNOTSUPP = 10045;
constexpr int WSAEPFNOSUPPORT = 10046;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETDOWN = 10050;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAENETRESET = 10052;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAEISCONN = 10056;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTDOWN = 10064;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSASYSNOTREADY = 10091;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int WSATRY_AGAIN = 11002;
constexpr int WSANO_RECOVERY = 11003;
constexpr int WSANO_DATA = 11004;

// The Winsock structures, laid out as the game expects (16-byte IPv4 address).
struct in_addr {
    uint32_t s_addr;  // network byte order
};
struct sockaddr {
    uint16_t sa_family;
    char sa_data[14];
};
struct sockaddr_in {
    int16_t sin_family;
    uint16_t sin_port;  // network byte order
    in_addr sin_addr;
    char sin_zero[8];
};
struct linger {
    uint16_t l_onoff;
    uint16_t l_linger;
};
// gethostbyname's answer: valid until the next call on the same thread.
struct hostent {
    char* h_name;
    char** h_aliases;
    int16_t h_addrtype;
    int16_t h_length;
    char** h_addr_list;  // null-terminated list of 4-byte addresses (network order)
};
struct WSADATA {
    uint16_t wVersion;
    uint16_t wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
};
struct WSANETWORKEVENTS {
    long lNetworkEvents;
    int iErrorCode[FD_MAX_EVENTS];
};

// Event objects of the event-select model: tokens that WSAEnumNetworkEvents resets.
struct NetworkEventObject;
using WSAEVENT = NetworkEventObject*;
inline WSAEVENT const WSA_INVALID_EVENT = nullptr;

constexpr uint16_t MAKEWORD(uint8_t low, uint8_t high) {
    return static_cast<uint16_t>(low | (high << 8));
}
// The lParam of an async-select message: the event in the low word, the error in the high word.
constexpr intptr_t WSAMAKESELECTREPLY(long event, int error) {
    return static_cast<intptr_t>(static_cast<uint32_t>((static_cast<uint32_t>(error) << 16) |
                                                       (static_cast<uint32_t>(event) & 0xFFFF)));
}
constexpr long WSAGETSELECTEVENT(intptr_t lParam) {
    return static_cast<long>(lParam & 0xFFFF);
}
constexpr int WSAGETSELECTERROR(intptr_t lParam) {
    return static_cast<int>((static_cast<uint32_t>(lParam) >> 16) & 0xFFFF);
}

constexpr uint16_t htons(uint16_t v) {
    return static_cast<uint16_t>((v << 8) | (v >> 8));
}
constexpr uint16_t ntohs(uint16_t v) {
    return htons(v);
}
constexpr uint32_t htonl(uint32_t v) {
    return (v << 24) | ((v << 8) & 0x00FF0000u) | ((v >> 8) & 0x0000FF00u) | (v >> 24);
}
constexpr uint32_t ntohl(uint32_t v) {
    return htonl(v);
}

// Start-up and the thread's last error. Calls work without WSAStartup too; the count is kept
// so that WSACleanup matches.
int WSAStartup(uint16_t version, WSADATA* data);
int WSACleanup();
int WSAGetLastError();

// The socket calls (SOCKET_ERROR / INVALID_SOCKET and WSAGetLastError on failure).
SOCKET socket(int af, int type, int protocol);
int closesocket(SOCKET s);
int shutdown(SOCKET s, int how);
int connect(SOCKET s, const sockaddr* name, int nameLength);
int bind(SOCKET s, const sockaddr* name, int nameLength);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, sockaddr* address, int* addressLength);
int getsockname(SOCKET s, sockaddr* name, int* nameLength);
// flags: 0, MSG_OOB or MSG_PEEK. A send never raises SIGPIPE.
int send(SOCKET s, const char* buffer, int length, int flags);
int recv(SOCKET s, char* buffer, int length, int flags);
// One-buffer forms of WSASend and WSARecv (no overlapped I/O): 0 or SOCKET_ERROR; the count
// moved goes to *bytes.
int WSASend(SOCKET s, const char* buffer, uint32_t length, uint32_t* bytes, uint32_t flags);
int WSARecv(SOCKET s, char* buffer, uint32_t length, uint32_t* bytes, uint32_t* flags);
// FIONBIO (non-zero = non-blocking) and FIONREAD (bytes waiting).
int ioctlsocket(SOCKET s, uint32_t command, uint32_t* argument);
// SOL_SOCKET: SO_RCVTIMEO / SO_SNDTIMEO (uint32 milliseconds), SO_LINGER (linger),
// SO_REUSEADDR, SO_KEEPALIVE, SO_SNDBUF, SO_RCVBUF (int); IPPROTO_TCP: TCP_NODELAY.
int setsockopt(SOCKET s, int level, int name, const char* value, int length);

// Addresses. inet_addr gives INADDR_NONE for anything but a dotted IPv4 address; inet_ntoa's
// text stays valid until the next call on the same thread.
uint32_t inet_addr(const char* text);
const char* inet_ntoa(in_addr address);
int gethostname(char* name, int length);
hostent* gethostbyname(const char* name);

// The event-select model.
WSAEVENT WSACreateEvent();
bool WSACloseEvent(WSAEVENT event);
// Selects the events (0 ends the selection) and makes the socket non-blocking.
int WSAEventSelect(SOCKET s, WSAEVENT event, long networkEvents);
// The events that happened since the last call, with their error codes; resets the event.
int WSAEnumNetworkEvents(SOCKET s, WSAEVENT event, WSANETWORKEVENTS* networkEvents);

// The async-select model. The poster is called from the layer's watcher thread with
// (message, socket, WSAMAKESELECTREPLY(event, error)); it must be safe to call from another
// thread, as a window queue's PostMessage is. A mask of 0 ends the selection. The socket becomes
// non-blocking.
using SocketMessagePoster = std::function<void(uint32_t msg, uintptr_t wParam, intptr_t lParam)>;
int WSAAsyncSelect(SOCKET s, SocketMessagePoster poster, uint32_t msg, long events);

// Helpers for the platform's callers.
// The IPv4 address (network order) of a dotted address or a resolved name; false when neither.
bool ResolveIPv4(const std::string& host, uint32_t& address);
// A TCP socket connected to host:port (blocking connect), left blocking or made non-blocking.
// INVALID_SOCKET and the last error on failure (WSAHOST_NOT_FOUND for an unknown name).
SOCKET ConnectTcp(const std::string& host, uint16_t port, bool blocking);
// The same with the connect bounded by timeoutMs (WSAETIMEDOUT when the peer never answers);
// port 0 is refused (WSAEADDRNOTAVAIL).
SOCKET ConnectTcpWithin(const std::string& host, uint16_t port, int timeoutMs, bool blocking);
// Whether the text is a dotted-quad IPv4 address (no names, no shortened or octal forms).
bool IsIPv4Literal(const std::string& host);
// Waits until the socket is readable (data, a connection to accept, or a close) or the time is
// up: 1 readable, 0 time up, SOCKET_ERROR on failure.
int WaitReadable(SOCKET s, int timeoutMs);

// The local host's IPv4 addresses (network order), in the resolver's order; empty when the
// host name does not resolve.
std::vector<uint32_t> LocalHostAddresses();

// The first network adapter's hardware address: the first interface below the folder (sorted by
// name), loopback skipped, whose address is six non-zero bytes. False and six zero bytes when
// there is none.
bool FirstAdapterMac(uint8_t mac[6], const std::string& sysClassNet = "/sys/class/net");
// The same as 12 upper-case hex digits; empty when there is no adapter.
std::string MacAddressText(const std::string& sysClassNet = "/sys/class/net");

}  // namespace platform::net
