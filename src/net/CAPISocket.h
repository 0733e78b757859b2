#pragma once
// The older, blocking socket layer beside the game connection and the login session: the base
// CAPISocket (framed like the game connection), CHandler (a login-server client with unframed
// replies) and CSocketMng (a client whose messages start with a one-byte command), with their
// own growable ring and packet type. Nothing in the client uses it; it is kept complete.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "net/BB_CircularBuffer.h"
#include "net/CSessionMng.h"  // DataPack, shared with the login session
#include "platform/net/Winsock.h"


class CBB_CircularBuffer : public BB_CircularBuffer {
public:
    using BB_CircularBuffer::BB_CircularBuffer;
    ~CBB_CircularBuffer() override = default;
};

constexpr int kApiSocketBufferSize = 231072;

class CAPISocket {
public:
    CAPISocket();
    virtual ~CAPISocket();
    CAPISocket(const CAPISocket&) = delete;
    CAPISocket& operator=(const CAPISocket&) = delete;

    virtual void Init();
    // 0 or the Winsock error; -1 for a missing host or port 0.
    virtual int Connect(int kind, const char* host, int port);
    virtual void Close();
    virtual int Kind() const { return kind_; }
    virtual int Reconnect();
    virtual void Disconnect();
    virtual void ReceiveAll();
    // Cuts one message off the ring; false when none is complete.
    virtual bool CutPacket();
    // Sends the bytes (framed here, unframed by CHandler); the bytes sent, or -1.
    virtual int Send(const uint8_t* bytes, int n);

    // Puts received bytes into the ring and cuts what is complete (ReceiveAll's second half).
    void Accept(const uint8_t* bytes, int n);
    // Whether a send or receive error ends the connection.
    static bool IsDisconnectError(int error);
    // The sockets initialised and not yet destroyed.
    static int InitialisedCount();

    bool connected() const { return connected_; }
    int bytesSent() const { return bytesSent_; }
    const char* host() const { return host_; }
    int port() const { return port_; }
    platform::net::SOCKET socket() const { return socket_; }
    std::deque<DataPack*>& received() { return received_; }
    int storedBytes() const { return ring_.GetValidCount(); }

protected:
    // Sends every byte, repeating partial sends; a disconnecting error disconnects.
    int SendAll(const uint8_t* bytes, int n);

    std::deque<DataPack*> received_;
    int kind_ = 0;
    char host_[20] = {};
    int port_ = 0;
    platform::net::SOCKET socket_ = platform::net::INVALID_SOCKET;
    bool connected_ = false;
    int bytesSent_ = 0;
    CBB_CircularBuffer ring_{kApiSocketBufferSize};
    std::vector<uint8_t> receiveBuffer_;
};

// One server of CHandler's list (64 bytes in the original record).
struct HandlerServerRecord {
    char name[56] = {};
    uint16_t id = 0;
    uint16_t value1 = 0;
    uint16_t value2 = 0;
    uint8_t byte1 = 0;
    uint8_t byte2 = 0;
};

constexpr int kHandlerMaxServers = 64;

// The four fixed texts the login request carries after the account texts: settings, empty
// unless the deployment gives them, never logged.
std::string* HandlerLoginFixedTexts();  // four entries

class CHandler : public CAPISocket {
public:
    CHandler() = default;
    ~CHandler() override;

    void Disconnect() override;
    bool CutPacket() override;
    int Send(const uint8_t* bytes, int n) override;

    // Runs one reply (a SessionPacket: u16 opcode, u16 length, body from 4).
    void HandleReply(const uint8_t* bytes, int n);

    int RequestServerList();
    int SelectServer(int index);
    void SetLoginTexts(std::string first, std::string second);
    // Built only when the first text is 1 to 19 bytes and the second 1 to 11; -1 otherwise.
    int Login();
    static std::vector<uint8_t> BuildLogin(const std::string& first, const std::string& second);

    // Posts the window message (1026, 1) of a failed server list; none by default.
    void SetWindowPoster(std::function<void(uint32_t msg, intptr_t param)> poster) {
        poster_ = std::move(poster);
    }

    int state() const { return state_; }
    bool loginFlag() const { return loginFlag_; }
    bool serverNotice() const { return serverNotice_; }
    int serverCount() const { return serverCount_; }
    const HandlerServerRecord& server(int i) const { return servers_[i]; }
    const std::string& connectHost() const { return connectHost_; }
    int connectPort() const { return connectPort_; }
    const std::string& status() const { return status_; }

private:
    std::string first_, second_;
    int state_ = 0;
    bool loginFlag_ = true;
    bool serverNotice_ = false;
    int serverCount_ = 0;
    HandlerServerRecord servers_[kHandlerMaxServers];
    std::string connectHost_;
    int connectPort_ = 0;
    std::string status_;  // formed, never shown
    std::function<void(uint32_t, intptr_t)> poster_;
};

class CSocketMng : public CAPISocket {
public:
    CSocketMng() = default;
    ~CSocketMng() override;

    // u16 1, the two texts (u16 length and bytes each), then the value; sent framed.
    int Login(const std::string& first, const std::string& second, uint16_t value);
    // A request of the command table: the command byte and its arguments; -1 for a command or
    // size the table does not have.
    int SendRequest(uint8_t command, const std::vector<uint8_t>& arguments);
    static bool IsRequestSize(uint8_t command, int totalBytes);
    // Handles the queued packets in order; stops at a command it does not know. Returns how
    // many were handled.
    int HandleReceived();
    static bool IsAcceptedCommand(uint8_t command);
    int value() const { return value_; }

private:
    std::string lastFirst_, lastSecond_;
    int value_ = -1;
};
