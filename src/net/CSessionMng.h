#pragma once
// The client's connection to the login server: a queued socket manager (send and receive queues
// of byte packets) and the login-server conversation of SessionPackets (u16 opcode, u16 body
// length, body) that the login window drives.
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "net/BB_CircularBuffer.h"
#include "net/NetSocket.h"

namespace SessionOpcode {
constexpr uint16_t kLogin = 0x8050;
constexpr uint16_t kAutoLogin = 0x8000;
constexpr uint16_t kLoginAck = 0x8001;
constexpr uint16_t kNothing8003 = 0x8003;
constexpr uint16_t kSelectServer = 0x800C;
constexpr uint16_t kServerListRequest = 0x8016;
constexpr uint16_t kServerListAck = 0x8017;
constexpr uint16_t kServerNotice = 0x803C;
constexpr uint16_t kRequest8046 = 0x8046;
constexpr uint16_t kReply8047 = 0x8047;
constexpr uint16_t kRequest8048 = 0x8048;
constexpr uint16_t kReply8049 = 0x8049;
constexpr uint16_t kRequest804A = 0x804A;
constexpr uint16_t kReply804B = 0x804B;
constexpr uint16_t kRequest804C = 0x804C;
constexpr uint16_t kReply804D = 0x804D;
constexpr uint16_t kConnectInfoAck = 0x8064;
constexpr uint16_t kError = 0x2500;
constexpr uint16_t kNothing81F5 = 0x81F5;
constexpr uint16_t kCloseSession = 0x81F7;
}  // namespace SessionOpcode

// The object messages the replies broadcast to every object (the login window reads them).
namespace SessionBroadcast {
constexpr int kRefused = 1076;
constexpr int kConnectInfo = 1081;
constexpr int kLoginOk = 1083;
constexpr int k1084 = 1084;
constexpr int k1085 = 1085;
constexpr int k1086 = 1086;
constexpr int k1087 = 1087;
constexpr int k1089 = 1089;
constexpr int k1092 = 1092;
constexpr int k1093 = 1093;
constexpr int k1094 = 1094;
constexpr int k1095 = 1095;
constexpr int kServerList = 1096;
// The connection ended without the login window closing it (param: a SessionLoss).
constexpr int kLost = 1091;
}  // namespace SessionBroadcast

// How a login connection can end on its own: the server closed it, said nothing for the reply
// wait (the socket's receive time-out) while a request waited, or sent more than the ring holds.
enum class SessionLoss { kNone = 0, kClosed = 1, kSilent = 2, kFlooded = 3 };

// The refusal kinds of broadcast 1076 and the result given for a login reply cut short.
constexpr int kRefusalLogin = 2;
constexpr int kRefusalError = 100;
constexpr int kLoginReplyTruncated = -1;
// Connect info whose host is not an IPv4 address or whose port is 0.
constexpr int kConnectInfoInvalid = -2;
constexpr int kLoginResultOk = 0;
constexpr int kLoginResultReason = 23;

constexpr int kSessionHeaderSize = 4;
constexpr int kMaxWaitingRequests = 25;  // one more is dropped
constexpr int kSessionReadPiece = 8192;
// What the receive ring may hold: sixteen of the largest replies (4 + 65,535 bytes). A server
// that keeps sending past it without the replies being taken is dropped.
constexpr int kSessionRingLimit = 16 * (kSessionHeaderSize + 0xFFFF);
constexpr int kServerGroupSlots = 10;
constexpr int kServerSlots = 10;
constexpr uint8_t kClientVersion = 227;

// The values the login replies leave for the login window and the game.
struct LoginModuleValues {
    char loginId[20] = {};
    char key[256] = {};
    char webKey[128] = {};
    char reason[80] = {};
    bool serverNotice = false;
};
LoginModuleValues& LoginValues();
void ResetLoginValuesForTests();

struct ServerEntry {
    uint16_t id = 0;  // 0: empty
    std::string name;
    uint16_t load = 0;
    uint16_t value = 0;
};
struct ServerGroup {
    uint16_t id = 0;  // 0: empty
    std::string name;
    uint16_t values[3] = {};
    uint16_t serverCount = 0;
    ServerEntry servers[kServerSlots];
};

struct DataPack {
    explicit DataPack(const uint8_t* data, int n);
    virtual ~DataPack() = default;
    int size;
    std::unique_ptr<uint8_t[]> bytes;
};

class SocketMng;

// The session's client socket: reads into its ring on the read event, flushes the owner's send
// queue once writable, reports the close.
class CClientSocket {
public:
    static constexpr int kRead = 1;
    static constexpr int kWrite = 2;
    static constexpr int kClose = 32;

    explicit CClientSocket(SocketMng* owner) : owner_(owner) {}
    virtual ~CClientSocket();

    bool ConnectTo(const char* host, uint16_t port);
    bool IsOpen() const { return socket_ != nullptr; }
    virtual void OnSocketEvent(int event, int error);
    // Turns the socket's pending events into OnSocketEvent calls (read, then write, then close).
    void PumpEvents();
    bool Flush();
    BB_CircularBuffer& Ring() { return ring_; }
    bool Writable() const { return writable_; }

    int receiveTimeoutMs = 5000;
    int sendTimeoutMs = 5000;

private:
    void ReadAll();
    void DropFlood();
    bool flooded_ = false;

    SocketMng* owner_;
    std::unique_ptr<NetSocket> socket_;
    BB_CircularBuffer ring_{8192};
    bool writable_ = false;
};

class SocketMng {
public:
    SocketMng() = default;
    virtual void OnPacket(int length, const uint8_t* bytes);
    virtual bool Connect(const char* host, int port);
    virtual void OnSendReady() {}
    virtual void OnReceive() = 0;
    virtual void CreateSocket();
    virtual ~SocketMng();
    SocketMng(const SocketMng&) = delete;
    SocketMng& operator=(const SocketMng&) = delete;

    bool Close();
    // Pumps the socket's events, then hands every queued reply to HandleReply while connected;
    // then, once, a connection that ended on its own or went silent past the reply wait is
    // broadcast as SessionBroadcast::kLost.
    void ProcessRecvQueue();
    virtual void HandleReply(const uint8_t* bytes, int length) = 0;

    bool IsConnected() const { return connected_ != 0; }
    // The client socket saw the connection end (a close event, or its drop of a flood).
    void NoteLoss(SessionLoss why);
    SessionLoss Loss() const { return loss_; }
    CClientSocket* ClientSocket() { return socket_.get(); }
    std::deque<std::unique_ptr<DataPack>>& SendQueue() { return sendQueue_; }
    std::deque<std::unique_ptr<DataPack>>& RecvQueue() { return recvQueue_; }
    const std::string& Host() const { return host_; }
    int Port() const { return port_; }

protected:
    void ReportLoss();
    // A request went out: the reply wait starts unless one runs already.
    void NoteRequest();
    // Ends the reply wait of a request that is no longer answered by a reply (closed or
    // dropped requests).
    void ResetWaits();

    std::string host_;
    int port_ = 0;
    int connected_ = 0;
    // Requests sent and not yet answered, and when the last reply (or the first of them) came.
    int awaiting_ = 0;
    uint32_t waitSinceMs_ = 0;
    SessionLoss loss_ = SessionLoss::kNone;
    bool lossReported_ = false;
    std::unique_ptr<CClientSocket> socket_;
    std::deque<std::unique_ptr<DataPack>> sendQueue_;
    std::deque<std::unique_ptr<DataPack>> recvQueue_;
};

class CSessionMng : public SocketMng {
public:
    CSessionMng() = default;
    ~CSessionMng() override;

    void OnPacket(int length, const uint8_t* bytes) override;
    bool Connect(const char* host, int port) override;
    void OnSendReady() override {}
    // Cuts the ring into replies by their length fields; a reply not yet complete waits.
    void OnReceive() override;
    void CreateSocket() override;
    void HandleReply(const uint8_t* bytes, int length) override;

    // Queues a request (its length field is filled here) and flushes. False when dropped.
    bool Send(uint8_t* bytes, int n);

    bool SendLoginRequest(const char* account, const char* digest);
    bool SendAutoLoginRequest(const char* account, const char* digest);
    bool RequestServerList();
    bool SendSelectServer(uint32_t group, uint32_t server, const char* text);
    bool SendRequest8046(const char* text);
    bool SendRequest8048(const char* text);
    bool SendRequest804A(const char* first, const char* second);
    bool SendRequest804C(uint8_t value);

    const char* ConnectHost() const { return connectHost_; }
    uint16_t ConnectPort() const { return connectPort_; }
    uint16_t GroupCount() const { return groupCount_; }
    const ServerGroup& Group(int i) const { return groups_[i]; }

private:
    bool SendLoginBody(uint16_t opcode, const char* account, const char* digest);
    void ReadServerList(class MemArchive& a);

    char connectHost_[80] = {};
    uint16_t connectPort_ = 0;
    uint16_t groupCount_ = 0;
    ServerGroup groups_[kServerGroupSlots];
};

// The size of the whole reply whose first bytes are given (at least 4), as the server frames
// it: the length field counts the body, except for the two replies that use it as a value.
int SessionReplySize(const uint8_t* header);
