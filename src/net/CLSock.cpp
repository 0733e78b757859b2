#include "net/CLSock.h"

#include <lzf.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "framework/Log.h"
#include "framework/LogBudget.h"
#include "net/CCircularBuffer.h"
#include "net/NetHooks.h"
#include "net/NetReader.h"
#include "net/PacketDispatcher.h"
#include "net/PacketFields.h"
#include "platform/base/MessageBox.h"

namespace {

CLSock* gConnection = nullptr;
int gPacketFromBundle = 0;
int gLastPacketError = 0;

constexpr int kMinRead = 6;
constexpr int kDisconnectWithError = 1;
constexpr int kDisconnectClean = 2;
constexpr int kDisconnectReadError = 3;

void DefaultSink(void*, const uint8_t* packet, int length) {
    Receive(packet, length);
}

// "month.day / hour:minute:second" of the local time.
void TimeStamp(char* out, int size) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::snprintf(out, static_cast<size_t>(size), "%d.%d / %d:%d:%d", tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
}

void DebugPrint(const char* text) {
    DebugOutputPrintf("%s", text);
}

// Every line below is caused by what the server sent, so each kind draws on the log budget.
InputLogKind gRecvFailed("game read failed");
InputLogKind gShortRead("short game read");
InputLogKind gRawRingFull("raw ring full");
InputLogKind gTooFewBytes("too few bytes to cut");
InputLogKind gNoMarker("no frame marker");
InputLogKind gFramingError("framing error");
InputLogKind gPartialFrame("partial frame");
InputLogKind gPacketTooLong("packet longer than the ring");
InputLogKind gReadError("game read error");
InputLogKind gBundleError("bundle error");
InputLogKind gBundlePacketError("bundle packet error");
InputLogKind gLargeBundle("large bundle");

}  // namespace

void GamePacket::SetHeader(uint16_t id, uint16_t opcode, uint16_t size) {
    packet_fields::PutRequestHeader(bytes, id, opcode, size);
}

int GamePacket::Length() const {
    int size = GetU16(bytes + 4);
    return kPacketHeaderSize + (size > kGamePacketSize - kPacketHeaderSize
                                    ? kGamePacketSize - kPacketHeaderSize
                                    : size);
}

CLSock* GameConnection() {
    return gConnection;
}
void SetGameConnection(CLSock* connection) {
    gConnection = connection;
}
int PacketFromBundle() {
    return gPacketFromBundle;
}
int LastPacketError() {
    return gLastPacketError;
}
void SetLastPacketError(int value) {
    gLastPacketError = value;
}

bool DumpFramingError(const uint8_t* bytes, int n) {
    std::FILE* f = std::fopen(kFramingDumpFile, "a+");
    if (!f)
        return false;
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::fprintf(f, "\n %d.%d / %d:%d:%d", tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                 tm.tm_sec);
    unsigned code = n >= 8 ? GetU16(bytes + 6) : 0;
    unsigned size = n >= 10 ? GetU16(bytes + 8) : 0;
    std::fprintf(f, "\n EndPos Code:%x Size:%d \n", code, static_cast<int>(size));
    for (int i = 0; i < n; ++i)
        std::fprintf(f, "%02x ", bytes[i]);
    std::fclose(f);
    return true;
}

std::unique_ptr<uint8_t[]> LoadPacketFile(const char* fileName) {
    std::FILE* f = fileName ? std::fopen(fileName, "rb") : nullptr;
    if (!f) {
        platform::base::MessageBox("Can't find file", fileName ? fileName : "");
        return nullptr;
    }
    std::unique_ptr<uint8_t[]> packet(new uint8_t[kGamePacketSize]());
    const size_t got = std::fread(packet.get(), 1, kGamePacketSize, f);
    (void)got;  // a shorter file leaves the rest zero
    std::fclose(f);
    return packet;
}

CLSock::CLSock()
    : raw_(std::make_unique<CCircularBuffer>(kDefaultBufferSize)),
      packet_(std::make_unique<CCircularBuffer>(kDefaultBufferSize)),
      sink_(&DefaultSink),
      scan_(new uint8_t[kScanBufferSize]()),
      inflate_(new uint8_t[kInflateBufferSize + 1]()),
      bundlePkt_(new uint8_t[kInflateBufferSize + 1]()),
      receive_(new uint8_t[kScanBufferSize]()),
      dispatch_(new uint8_t[kScanBufferSize + 1]()) {}

CLSock::~CLSock() {
    ReportUnloggedFramingErrors();
    if (socket_)
        socket_->Close();
    if (gConnection == this)
        gConnection = nullptr;
}

bool CLSock::Connect(const char* host, uint16_t port) {
    std::unique_ptr<NetSocket> s = MakeNetSocket();
    if (!s || !host || !s->Connect(host, port))
        return false;
    AttachSocket(std::move(s));
    return true;
}

void CLSock::AttachSocket(std::unique_ptr<NetSocket> socket) {
    ReportUnloggedFramingErrors();
    BeginInputLogConnection();
    socket_ = std::move(socket);
    connected_ = socket_ != nullptr;
    closeLogged_ = false;
}

// A hostile or broken stream can carry a bad frame every few bytes: the first few of a
// connection are logged and dumped in full, the rest only counted.
bool CLSock::NoteFramingError() {
    ++framingErrors_;
    if (framingErrors_ <= kFramingErrorsLogged)
        return true;
    if (framingErrors_ == kFramingErrorsLogged + 1)
        LogInputLine(gFramingError,
                     ">>>>> more framing errors on this connection are counted, not logged");
    return false;
}

void CLSock::ReportUnloggedFramingErrors() {
    if (framingErrors_ > kFramingErrorsLogged) {
        const int quiet = framingErrors_ - kFramingErrorsLogged;
        if (LogInputLine(gFramingError, ">>>>> framing errors not logged on this connection: %d",
                         quiet) != 0) {
            if (std::FILE* f = std::fopen(kFramingDumpFile, "a+")) {
                std::fprintf(f, "\n framing errors not dumped: %d\n", quiet);
                std::fclose(f);
            }
        }
    }
    framingErrors_ = 0;
    // A flood that ends with the connection is still reported.
    ReportSuppressedInputLogs();
}

void CLSock::Close() {
    ReportUnloggedFramingErrors();
    if (socket_)
        socket_->Close();
    socket_.reset();
    connected_ = false;
    raw_->Clear();
    packet_->Clear();
    // A request still waiting for its reply will never get one on this connection.
    talkPending_ = false;
}

int CLSock::PollNetworkEvents() {
    if (!socket_ || !connected_)
        return -1;
    NetEvents ev = socket_->PollEvents();
    NetHooks& hooks = NetServices();
    if (ev.bits & NetEvent::kClose) {
        talkPending_ = false;
        // Said once: a close without an error stays reported on every later poll.
        if (!closeLogged_) {
            LogLine("Game connection closed by the server (error %d)", ev.closeError);
            closeLogged_ = true;
        }
        if (ev.closeError != 0) {
            if (!hooks.QuitRequested())
                hooks.OpenInterExit(kDisconnectWithError);
            socket_->Close();
            socket_.reset();
        } else if (!hooks.QuitRequested()) {
            hooks.OpenInterExit(kDisconnectClean);
        }
        return 0;
    }
    if ((ev.bits & NetEvent::kRead) && ev.readError != 0) {
        LogInputLine(gReadError, "Game connection read error %d", ev.readError);
        if (!hooks.QuitRequested())
            hooks.OpenInterExit(kDisconnectReadError);
        return 0;
    }
    RecvData();
    // Broken frames are dropped in the same pass; each drop consumes bytes, so the loop ends.
    for (int step; (step = PullOutCore()) != 0;) {
        if (step == kFramingErrorStep)
            continue;
        const int m = packet_->GetValidCount();
        if (m > kScanBufferSize - 1) {
            LogInputLine(gPacketTooLong, ">>>>> RecvPacketError");
            break;
        }
        // Only the bytes an earlier, longer packet left beyond this one need clearing: the
        // receivers find zeros after every packet.
        if (dispatchUsed_ > m)
            std::memset(dispatch_.get() + m, 0, static_cast<size_t>(dispatchUsed_ - m));
        packet_->GetData(dispatch_.get());
        dispatch_[m] = 0;
        dispatchUsed_ = m + 1;
        DispatchPacket(m, dispatch_.get());
    }
    return 0;
}

void CLSock::RecvData() {
    if (!socket_ || !connected_)
        return;
    // Never read more than the ring can keep: what stays in the socket waits for the next poll.
    int room = raw_->FreeCount();
    int want = room < kScanBufferSize ? room : kScanBufferSize;
    if (want <= 0)
        return;
    int n = socket_->Recv(receive_.get(), want);
    if (n <= 0) {
        int err = socket_->LastError();
        if (n < 0 && err != NetError::kWouldBlock) {
            char line[128];
            std::snprintf(line, sizeof line, "WSARecv 실패 Error No.%d\n", err);
            if (LogInputLine(gRecvFailed, "%s", line) != 0)
                DebugPrint(line);
        }
        return;
    }
    char stamp[64];
    if (n <= kMinRead) {
        TimeStamp(stamp, sizeof stamp);
        LogInputLine(gShortRead, ">>>>> [Warning][%s] Recv(%d) <= MinLen(%d)", stamp, n, kMinRead);
    }
    raw_->PutData(receive_.get(), n);
}

int CLSock::PullOutCore() {
    for (;;) {
        int n = raw_->GetValidCount();
        if (n >= kDefaultBufferSize)
            LogInputLine(gRawRingFull, ">>>>> nVaildLength(%d) >= DEFAULT_BUFFER_SIZE(327680)", n);
        if (n == 0)
            return 0;
        if (n <= 5) {
            char stamp[64];
            TimeStamp(stamp, sizeof stamp);
            if (LogInputLine(gTooFewBytes,
                             ">>>>> [%s]PullOutCore() Critical Error!!! nVaildLength = %d", stamp,
                             n) != 0)
                DebugOutputPrintf(">>>>> PullOutCore() Critical Error!!! nVaildLength = %d", n);
            return 0;
        }
        // Every index below stays inside the window w. The window is read where the ring holds
        // it when it is in one piece (nearly always): copying up to 40 KB for every frame cut
        // was most of the cutter's time. Only a window that wraps is copied out.
        const int w = n < kScanBufferSize ? n : kScanBufferSize;
        const uint8_t* s = raw_->ContiguousData(w);
        if (s == nullptr) {
            raw_->PeekData(scan_.get(), w);
            s = scan_.get();
        }

        int i = 0;
        while (i + 1 < w && !(s[i] == kFrameStart0 && s[i + 1] == kFrameStart1))
            ++i;
        if (i + 1 >= w) {
            // No marker in the window; a last 0xAA may be the first half of the next one.
            int drop = s[w - 1] == kFrameStart0 ? w - 1 : w;
            if (LogInputLine(gNoMarker,
                             ">>>>> Finish Searh! Throw out Data! i+2(%d) >= nVaildLength(%d), "
                             "HeadIncrease(%d)",
                             i + 2, n, drop) != 0)
                DebugOutputPrintf(
                    ">>>>> Finish Searh! Throw out Data! i+2(%d) >= nVaildLength(%d), "
                    "HeadIncrease(%d)",
                    i + 2, n, drop);
            raw_->HeadIncrease(drop);
            return 0;
        }
        if (i + 4 > w) {
            // The marker is there, its length not yet.
            raw_->HeadIncrease(i);
            return 0;
        }
        const int len = GetU16(s + i + 2);
        if (len == 0) {
            if (NoteFramingError() && LogInputLine(gFramingError, ">>>>> packet length == 0") != 0)
                DebugOutputPrintf(">>>>> packet length == 0");
            raw_->HeadIncrease(i + 4);
            return kFramingErrorStep;
        }
        if (len >= kMaxFrameLength) {
            if (NoteFramingError() &&
                LogInputLine(gFramingError,
                             ">>>>> Max Packet Size Over, Packet Size(%d) > MaxSize(%d)", len,
                             kMaxFrameLength) != 0)
                DebugOutputPrintf(">>>>> Max Packet Size Over, Packet Size(%d) > MaxSize(%d)",
                                  len, kMaxFrameLength);
            raw_->HeadIncrease(i + 4);
            return kFramingErrorStep;
        }
        if (len > n - 6) {
            raw_->HeadIncrease(i);
            if (i > 0)
                LogInputLine(gPartialFrame,
                             ">>>>> a Part of Packet Data, PatketTLength(%d) > len(%d)", len,
                             n - 6);
            return 0;
        }
        const int e = i + 4 + len;
        if (e + 2 > w) {
            raw_->HeadIncrease(i);
            if (e + 2 <= n && i > 0)
                continue;  // the whole frame is stored, only the window cut it: scan again
            if (LogInputLine(gPartialFrame,
                             ">>>>> Packet Size > Vaild Data Size, (ePos + 2)(%d) != len(%d)",
                             e + 2, n) != 0)
                DebugOutputPrintf(
                    ">>>>> Packet Size > Vaild Data Size, (ePos + 2)(%d) != len(%d)", e + 2, n);
            return 0;
        }
        if (s[e] == kFrameEnd0 && s[e + 1] == kFrameEnd1) {
            packet_->Clear();
            packet_->PutData(s + i + 4, len);
            raw_->HeadIncrease(i + len + 6);
            return 1;
        }
        if (NoteFramingError()) {
            char text[256];
            std::snprintf(
                text, sizeof text,
                ">>>>> Not Find End-Pos : HeadPos = %d \nTailPos = %d \nTotal Buffer Size = %d "
                "\nVaild Packet Byte = %d(byte) \nLoop Index = %d \nEnd Pos:%d[ %x,%x ] "
                "\nPatketTLength:%d \nVaildLength:%d",
                raw_->GetHead(), raw_->GetTail(), raw_->GetSize(), n, i, e, s[e], s[e + 1], len,
                n);
            // The dump shows the frame's start; a hostile length must not make it 96 KB.
            int dump = len + 20 < w - i ? len + 20 : w - i;
            if (dump > kFramingDumpMaxBytes)
                dump = kFramingDumpMaxBytes;
            const size_t textBytes = std::strlen(text) + 1;
            if (AdmitInputLog(gFramingError, textBytes + 64 + 3 * static_cast<size_t>(dump))) {
                LogLine("%s", text);
                DebugPrint(text);
                DumpFramingError(s + i, dump);
            }
        }
        gLastPacketError = 3;
        // With garbage first only the garbage goes: the next round meets the broken frame at
        // the window's start, reports it again and steps over its marker.
        raw_->HeadIncrease(i == 0 ? 3 : i);
        return kFramingErrorStep;
    }
}

uint8_t* CLSock::StagePacket(uint8_t* buffer, int& lastUsed, const uint8_t* packet, int length) {
    // The byte at length becomes the terminator below; only what lies beyond it is cleared
    // (packets of one size in a row, the common bundle, clear nothing).
    if (lastUsed > length + 1)
        std::memset(buffer + length + 1, 0, static_cast<size_t>(lastUsed - length - 1));
    std::memcpy(buffer, packet, static_cast<size_t>(length));
    buffer[length] = 0;
    lastUsed = length + 1;
    return buffer;
}

void CLSock::Deliver(const uint8_t* packet, int length) {
    if (sink_)
        sink_(sinkContext_, packet, length);
}

void CLSock::DispatchPacket(int length, const uint8_t* packet) {
    if (!packet || length < 4)
        return;
    const uint16_t opcode = GetU16(packet + 2);
    if (opcode != GameOpcode::kBundle) {
        gPacketFromBundle = 0;
        Deliver(packet, length);
        return;
    }
    NetReader r(packet, length);
    const int count = r.S16();
    r.Skip(4);
    const int clen = r.S16();
    const int olen = r.S16();
    if (count < 1)
        LogInputLine(gBundleError, "packet count error : %d", count);
    if (olen < 1 || clen < 1) {
        LogInputLine(gBundleError, "o_len : %d c_len:%d", olen, clen);
        return;
    }
    // The compressed bytes must lie inside the packet.
    if (clen > length - 10) {
        LogInputLine(gBundleError, "o_len : %d c_len:%d", olen, clen);
        return;
    }
    const int capacity = olen + 10;
    std::unique_ptr<uint8_t[]> big;
    uint8_t* out = inflate_.get();
    if (capacity >= kInflateBufferSize) {
        LogInputLine(gLargeBundle, "과도한 패킷: %d 압축:%d", capacity, clen);
        big.reset(new uint8_t[capacity + 1]);
        out = big.get();
    }
    const unsigned got = lzf_decompress(packet + 10, static_cast<unsigned>(clen), out,
                                        static_cast<unsigned>(capacity));
    if (got == 0)
        return;
    // Only bytes the inflation wrote are packets. The output may run up to 10 bytes past O
    // (the capacity above), and those bytes belong to the last packet that starts before O:
    // bounding its end by O lost it. A packet that starts at or after O is not one of the
    // bundle's, however many bytes the inflation wrote.
    const int end = static_cast<int>(got);
    out[end] = 0;

    int t = 0;
    for (int k = 0; t < olen && k < count; ++k) {
        if (t + kPacketHeaderSize > end) {
            LogInputLine(gBundlePacketError, "t_len : %d p_len:%d", t, kPacketHeaderSize);
            break;
        }
        const int id = GetU16(out + t);
        const int op = GetU16(out + t + 2);
        const int s = static_cast<int16_t>(GetU16(out + t + 4));
        if (s <= 0) {
            if (op != GameOpcode::kQuietEmpty1 && op != GameOpcode::kQuietEmpty2 &&
                op != GameOpcode::kQuietEmpty3)
                LogInputLine(
                    gBundlePacketError,
                    "패킷 사이즈 에러- size:%d cmd:%x t_len:%d o_len:%d n_packet:%d n_roop:%d "
                    "userid:%d",
                    s, op, t, capacity, count, k, id);
            if (s < 0)
                break;
        }
        const int p = s + kPacketHeaderSize;
        if (t + p > end) {
            LogInputLine(gBundlePacketError, "t_len : %d p_len:%d", t, p);
            break;
        }
        if (p >= kInflateBufferSize) {
            std::unique_ptr<uint8_t[]> own(new (std::nothrow) uint8_t[p + 1]);
            if (!own) {
                LogInputLine(gLargeBundle, " 메모리 할당 실패 : %d", p + 1);
            } else {
                std::memcpy(own.get(), out + t, static_cast<size_t>(p));
                own[p] = 0;
                gPacketFromBundle = 1;
                Deliver(own.get(), p);
            }
        } else {
            if (big)
                LogInputLine(gLargeBundle,
                             "머가 들었길래? 패킷갯수:%d 현재패킷Cnt:%d 사이즈:%d userid:%d cmd:%x",
                             count, k, s, id, op);
            StagePacket(bundlePkt_.get(), bundleUsed_, out + t, p);
            gPacketFromBundle = 1;
            Deliver(bundlePkt_.get(), p);
        }
        t += p;
    }
}

bool CLSock::SendPacket(const void* data, int n) {
    if (!data || n < kPacketHeaderSize || n > kMaxSendLength) {
        LogLine("SendPacket: refused length %d", n);
        return false;
    }
    const uint8_t* packet = static_cast<const uint8_t*>(data);
    const uint16_t opcode = GetU16(packet + 2);
    TraceOpcode(1, opcode, "▶서버 ");
    if (opcode == GameOpcode::kNpcTalk && talkPending_)
        return false;
    if (!socket_ || !connected_)
        return false;
    uint8_t frame[kSendBufferSize];
    frame[0] = kFrameStart0;
    frame[1] = kFrameStart1;
    PutU16(frame + 2, static_cast<uint16_t>(n));
    std::memcpy(frame + 4, packet, static_cast<size_t>(n));
    frame[4 + n] = kFrameEnd0;
    frame[5 + n] = kFrameEnd1;
    const int sent = socket_->Send(frame, n + 6);
    const bool ok = sent == n + 6;
    // The reply 145 clears the flag; only a request that went out can get one.
    if (ok && opcode == GameOpcode::kNpcTalk)
        talkPending_ = true;
    return ok;
}
