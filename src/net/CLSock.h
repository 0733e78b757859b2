#pragma once
// The client's one TCP connection to the game server: reads into a ring, cuts GameWireFrames out
// of the stream, inflates the compressed bundles (opcode 192) and hands each packet to the
// dispatcher; frames and sends the requests of every window and game object.
#include <cstdint>
#include <memory>

#include "net/NetSocket.h"

class CCircularBuffer;

namespace GameOpcode {
constexpr uint16_t kLogin = 1;
constexpr uint16_t kQuit = 3;
constexpr uint16_t kGameStartResult = 6;
constexpr uint16_t kMoveReport = 7;
constexpr uint16_t kNpcTalk = 144;
constexpr uint16_t kNpcTalkReply = 145;
constexpr uint16_t kBundle = 192;
// Size-0 sub-packets of these opcodes are expected inside bundles and not logged.
constexpr uint16_t kQuietEmpty1 = 136;
constexpr uint16_t kQuietEmpty2 = 5456;
constexpr uint16_t kQuietEmpty3 = 8706;
}  // namespace GameOpcode

constexpr int kPacketHeaderSize = 6;
constexpr int kGamePacketSize = 3072;
constexpr int kDefaultBufferSize = 0x50000;  // DEFAULT_BUFFER_SIZE, both rings
constexpr int kScanBufferSize = 40960;       // the window frames are searched in; one read
constexpr int kMaxFrameLength = 32768;       // a frame's N must stay below this
constexpr int kInflateBufferSize = 32768;
constexpr int kSendBufferSize = 8192;
constexpr int kMaxSendLength = kSendBufferSize - 6;
constexpr uint8_t kFrameStart0 = 0xAA, kFrameStart1 = 0x55;
constexpr uint8_t kFrameEnd0 = 0x55, kFrameEnd1 = 0xAA;
constexpr const char* kFramingDumpFile = "log2.txt";
// Framing errors of one connection that are logged and dumped; later ones are only counted.
constexpr int kFramingErrorsLogged = 4;
constexpr int kFramingErrorStep = -1;
// A broken frame's dump holds at most this many of its first bytes.
constexpr int kFramingDumpMaxBytes = 256;

// The request record windows and game objects fill before SendPacket: id, opcode, payload
// length and 3,066 payload bytes.
struct GamePacket {
    uint8_t bytes[kGamePacketSize] = {};
    void SetHeader(uint16_t id, uint16_t opcode, uint16_t size);
    int Length() const;  // 6 + the payload length in the header
};

// Where dispatched packets go; the dispatcher's Receive unless a test or benchmark replaces it.
// The packet lies in a buffer of at least 32,768 bytes whose bytes after it are zero.
using PacketSink = void (*)(void* context, const uint8_t* packet, int length);

class CLSock {
public:
    CLSock();
    virtual ~CLSock();
    CLSock(const CLSock&) = delete;
    CLSock& operator=(const CLSock&) = delete;

    bool Connect(const char* host, uint16_t port);
    virtual void Close();
    // Once a frame: -1 without a connected socket, else 0.
    int PollNetworkEvents();
    void RecvData();
    // 1 when a complete packet was moved into the packet ring, kFramingErrorStep when a broken
    // frame's bytes were dropped (more may follow at once), 0 when more data is needed.
    int PullOutCore();
    void DispatchPacket(int length, const uint8_t* packet);
    // Frames and sends one packet of n bytes (header included). True when it went out.
    bool SendPacket(const void* packet, int n);

    bool IsConnected() const { return connected_ && socket_ != nullptr; }
    bool TalkPending() const { return talkPending_; }
    void ClearTalkPending() { talkPending_ = false; }
    CCircularBuffer& RawRing() { return *raw_; }
    // Holds the one packet the last PullOutCore that answered 1 cut out, until the poll takes it.
    CCircularBuffer& PacketRing() { return *packet_; }

    void SetPacketSink(PacketSink sink, void* context) {
        sink_ = sink;
        sinkContext_ = context;
    }
    // Takes an already connected socket (tests, and the adapter's own connect path).
    void AttachSocket(std::unique_ptr<NetSocket> socket);

private:
    void Deliver(const uint8_t* packet, int length);
    uint8_t* StagePacket(uint8_t* buffer, int& lastUsed, const uint8_t* packet, int length);
    bool NoteFramingError();  // true while this connection's errors are still logged
    void ReportUnloggedFramingErrors();

    std::unique_ptr<NetSocket> socket_;
    bool connected_ = false;
    std::unique_ptr<CCircularBuffer> raw_;
    std::unique_ptr<CCircularBuffer> packet_;
    bool talkPending_ = false;
    bool closeLogged_ = false;  // the server's close is logged once per connection
    PacketSink sink_;
    void* sinkContext_ = nullptr;

    std::unique_ptr<uint8_t[]> scan_;       // kScanBufferSize
    std::unique_ptr<uint8_t[]> inflate_;    // kInflateBufferSize + 1
    std::unique_ptr<uint8_t[]> bundlePkt_;  // kInflateBufferSize + 1
    std::unique_ptr<uint8_t[]> receive_;    // kScanBufferSize
    std::unique_ptr<uint8_t[]> dispatch_;   // kScanBufferSize + 1
    int bundleUsed_ = 0;                    // bytes of bundlePkt_ not known to be zero
    int dispatchUsed_ = 0;                  // bytes of dispatch_ not known to be zero
    int framingErrors_ = 0;                 // on this connection
};

// The one game connection (the login window replaces it), null when none exists.
CLSock* GameConnection();
void SetGameConnection(CLSock* connection);

// 1 while a packet taken out of a bundle is being dispatched, else 0.
int PacketFromBundle();
// 3 after a frame without its end marker; the crash report clears it.
int LastPacketError();
void SetLastPacketError(int value);

// Appends a hex dump of a broken frame to "log2.txt"; false when the file cannot be opened.
bool DumpFramingError(const uint8_t* bytes, int n);
// A packet captured to a file, read back for replaying it by hand: a new buffer of 3,072 bytes
// holding the file's first bytes (zeros after a shorter file). A missing file shows the box
// "Can't find file" and gives null.
std::unique_ptr<uint8_t[]> LoadPacketFile(const char* fileName);
// Kept for the handlers that call it with an opcode name: does nothing.
inline bool DumpPacketToFile(const char*, const void*) {
    return false;
}
