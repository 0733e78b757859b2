/*
 * Runs the conversation with the login server over one non-blocking socket. ProcessRecvQueue
 * drives it and has to be called repeatedly: it pumps socket events, which move bytes into the
 * ring, cut them into replies and queue them, then passes the queued replies to HandleReply and
 * finally reports a lost connection. Requests go the other way: built in an archive, given their
 * length, queued, and flushed once the socket is writable. CreateSocket must come before Connect.
 * Results reach the login window as broadcasts, with the details left in LoginValues or in the
 * session's own fields.
 */
#include "net/CSessionMng.h"

#include <cstring>
#include <vector>

#include "framework/Log.h"
#include "framework/LogBudget.h"
#include "framework/MemArchive.h"
#include "framework/ObjectMessage.h"
#include "net/CLSock.h"
#include "net/NetHooks.h"
#include "net/NetReader.h"
#include "platform/base/Clock.h"
#include "platform/net/Winsock.h"

namespace {

InputLogKind gSessionRefusal("login server refusal");

// Lives outside the session object, so the values outlast Close and the session itself.
LoginModuleValues gLoginValues;

constexpr int kRequestArchiveSize = 2042;
constexpr int kDisconnectClean = 2;
// One less than the size of connectHost_, which leaves room for the terminating zero.
constexpr int kConnectHostMax = 79;

uint16_t ReadU16(MemArchive& a) {
    int16_t v;
    a.ReadShort(v);
    return static_cast<uint16_t>(v);
}
int16_t ReadS16(MemArchive& a) {
    int16_t v;
    a.ReadShort(v);
    return v;
}
std::string ReadText(MemArchive& a) {
    StringEx s;
    a.ReadStringEx(s);
    return s.str();
}
// True once a read went past the reply's bytes.
bool Cut(const MemArchive& a) {
    // Ending exactly on the last byte is not a cut; position has to pass size.
    return a.position() > a.size();
}

void Broadcast(int kind, intptr_t param, intptr_t extra) {
    BroadcastObjectMessage(kind, param, extra);
}

// A request archive: the opcode as a 32-bit word (the length half filled by Send), then the body.
struct Request {
    MemArchive a{MemArchive::kModeWrite, kRequestArchiveSize};
    explicit Request(uint16_t opcode) { a.WriteInt(opcode); }
};

}  // namespace

LoginModuleValues& LoginValues() {
    return gLoginValues;
}
void ResetLoginValuesForTests() {
    gLoginValues = LoginModuleValues{};
}

// The result is at least 4, so the cutting loop in OnReceive moves forward on each round. An
// ordinary reply with 10 in its length field gives 14; the largest, 65,535, gives 65,539. Reading
// the value of a notice or an error as a length would put the cut in the wrong place and misread
// the replies behind it.
int SessionReplySize(const uint8_t* header) {
    const uint16_t opcode = GetU16(header);
    if (opcode == SessionOpcode::kServerNotice)
        return kSessionHeaderSize;  // its second word is the notice value
    if (opcode == SessionOpcode::kError)
        return 8;  // value, error, two bytes: the second word is the value
    return kSessionHeaderSize + GetU16(header + 2);
}

// Copies the data, so the caller may reuse its buffer at once. An n of zero or less still
// allocates one zero byte, while size keeps n as given.
DataPack::DataPack(const uint8_t* data, int n) : size(n), bytes(new uint8_t[n > 0 ? n : 1]()) {
    if (n > 0)
        std::memcpy(bytes.get(), data, static_cast<size_t>(n));
}

// ---- the client socket

CClientSocket::~CClientSocket() {
    if (socket_)
        socket_->Close();
}

// Replaces whatever connection was there. socket_ is set once the new one has connected, so after
// a failure IsOpen answers false.
bool CClientSocket::ConnectTo(const char* host, uint16_t port) {
    if (socket_) {
        // Drain what still waits on the old socket, then close it.
        uint8_t scrap[256];
        while (socket_->Pending() > 0 && socket_->Recv(scrap, sizeof scrap) > 0) {
        }
        socket_->Close();
        socket_.reset();
    }
    // Nothing of the old connection may carry over: leftover ring bytes would be taken for the
    // head of the new server's first reply, and sending has to wait for the new socket's own write
    // event.
    writable_ = false;
    flooded_ = false;
    ring_.Clear();
    std::unique_ptr<NetSocket> s = MakeNetSocket();
    if (!s || !s->Connect(host, port))
        return false;
    socket_ = std::move(s);
    return true;
}

void CClientSocket::PumpEvents() {
    if (!socket_)
        return;
    // One snapshot of the events is worked through with read first, so replies that arrived
    // together with the close are queued before the loss is noted. The read path of the session
    // just queues replies; their handlers, which may destroy this object through Close, run after
    // the pump has returned.
    const NetEvents ev = socket_->PollEvents();
    if (ev.bits & NetEvent::kRead)
        OnSocketEvent(kRead, ev.readError);
    if (ev.bits & NetEvent::kWrite)
        OnSocketEvent(kWrite, ev.writeError);
    if (ev.bits & NetEvent::kClose)
        OnSocketEvent(kClose, ev.closeError);
}

void CClientSocket::OnSocketEvent(int event, int error) {
    // Would-block means no more than "nothing right now", so it does not stop the event from being
    // handled.
    const bool ok = error == 0 || error == NetError::kWouldBlock;
    switch (event) {
        case kRead:
            if (ok)
                ReadAll();
            break;
        case kWrite:
            if (ok) {
                writable_ = true;
                Flush();
            }
            break;
        // Ends sending but leaves connected_ and the receive queue alone, so replies already
        // queued are still handled before the loss is broadcast. The pending flag keeps a second
        // close event from opening the exit dialog again.
        case kClose: {
            NetHooks& hooks = NetServices();
            if (!hooks.ExitDialogPending() && hooks.InterfaceManagerExists()) {
                hooks.OpenInterExit(kDisconnectClean);
                hooks.SetExitDialogPending(true);
            }
            writable_ = false;
            // Before the game nobody else would end the login wait: the login window is told.
            if (owner_)
                owner_->NoteLoss(flooded_ ? SessionLoss::kFlooded : SessionLoss::kClosed);
            break;
        }
        default:
            break;
    }
}

void CClientSocket::ReadAll() {
    if (!socket_)
        return;
    bool any = false;
    std::vector<uint8_t> piece(kSessionReadPiece);
    // Asks again after each batch, since more may arrive during reading. With 20,000 bytes waiting
    // the inner loop takes 8,192, 8,192 and 3,616. A failed or empty Recv ends both loops, yet
    // what was read before it is still cut into replies below.
    for (;;) {
        const int waiting = socket_->Pending();
        if (waiting <= 0)
            break;
        int got = 0;
        bool stop = false;
        while (got < waiting) {
            std::memset(piece.data(), 0, piece.size());
            const int want = waiting - got < kSessionReadPiece ? waiting - got : kSessionReadPiece;
            const int n = socket_->Recv(piece.data(), want);
            if (n <= 0) {
                stop = true;
                break;
            }
            // Tested before the bytes go in, so reading cannot take the ring past the limit of
            // 1,048,624 bytes. The largest single reply is 65,539, so one that is merely
            // incomplete has room to finish.
            if (ring_.GetValidCount() + n > kSessionRingLimit) {
                DropFlood();
                return;
            }
            ring_.PutData(piece.data(), n);
            got += n;
            any = true;
        }
        if (stop)
            break;
    }
    if (any && owner_)
        owner_->OnReceive();
}

// The ring would otherwise double for as long as the server keeps sending.
void CClientSocket::DropFlood() {
    LogLine("login connection dropped: the server sent more than %d bytes without a break",
            kSessionRingLimit);
    socket_->Close();
    socket_.reset();
    ring_.Clear();
    // Has to be set before the close event is raised, because that handler picks kFlooded or
    // kClosed from it.
    flooded_ = true;
    OnSocketEvent(kClose, 0);
}

// Sends from the front of the queue until it is empty, which gives true, or the socket takes no
// more, which gives false. What is left goes out with the next write event or the next Send.
bool CClientSocket::Flush() {
    if (!owner_ || !writable_ || !socket_)
        return false;
    auto& queue = owner_->SendQueue();
    while (!queue.empty()) {
        DataPack& p = *queue.front();
        int sent = 0;
        while (sent < p.size) {
            const int n = socket_->Send(p.bytes.get() + sent, p.size - sent);
            if (n <= 0)
                break;
            sent += n;
        }
        if (sent == p.size) {
            queue.pop_front();
            continue;
        }
        if (sent > 0 && socket_->LastError() == NetError::kWouldBlock) {
            // Keeps the stream in step after a partial send: with 60 of 100 bytes gone, a pack of
            // the other 40 takes the front place. The copy is made before pop_front, which frees
            // the pack that p refers to.
            auto rest = std::make_unique<DataPack>(p.bytes.get() + sent, p.size - sent);
            queue.pop_front();
            queue.push_front(std::move(rest));
        }
        return false;
    }
    return true;
}

// ---- the queued socket manager

SocketMng::~SocketMng() = default;

void SocketMng::OnPacket(int length, const uint8_t* bytes) {
    recvQueue_.push_back(std::make_unique<DataPack>(bytes, length));
    // A reply answers one request; the wait for any others starts again from it.
    if (awaiting_ > 0)
        --awaiting_;
    waitSinceMs_ = platform::base::GetTickCount();
}

// The clock starts with the first open request; later ones do not push it back. With requests at 0
// and 1,000 ms and one reply at 3,000, one request is still open and its wait counts from 3,000,
// so the default 5,000 ms run out at 8,000.
void SocketMng::NoteRequest() {
    if (awaiting_++ == 0)
        waitSinceMs_ = platform::base::GetTickCount();
}

void SocketMng::ResetWaits() {
    // waitSinceMs_ can stay stale, because NoteRequest sets it again when the count leaves 0.
    awaiting_ = 0;
}

void SocketMng::NoteLoss(SessionLoss why) {
    // The first cause stands; a later close event does not overwrite it.
    if (loss_ == SessionLoss::kNone)
        loss_ = why;
}

// An empty host or a port of 0 reuses the value of the last call. Without a prior CreateSocket
// there is no client socket and the result is false.
bool SocketMng::Connect(const char* host, int port) {
    if (host && *host)
        host_ = host;
    if (port != 0)
        port_ = port;
    loss_ = SessionLoss::kNone;
    lossReported_ = false;
    ResetWaits();
    // The range is tested before the cast to 16 bits, which would turn 65,537 into port 1.
    if (!socket_ || port_ <= 0 || port_ > 0xFFFF ||
        !socket_->ConnectTo(host_.c_str(), static_cast<uint16_t>(port_)))
        return false;
    BeginInputLogConnection();
    connected_ = 1;
    return true;
}

void SocketMng::CreateSocket() {
    // Also empties both queues, so a request meant for the old connection does not go out on the
    // new one.
    Close();
    if (!socket_)
        socket_ = std::make_unique<CClientSocket>(this);
}

// Clearing connected_ keeps ReportLoss quiet, so a deliberate close is not broadcast as a loss.
// Destroying the client socket closes the network socket.
bool SocketMng::Close() {
    connected_ = 0;
    ResetWaits();
    socket_.reset();
    sendQueue_.clear();
    recvQueue_.clear();
    return true;
}

void SocketMng::ProcessRecvQueue() {
    if (socket_)
        socket_->PumpEvents();
    if (!recvQueue_.empty()) {
        // HandleReply may close the session, which empties the queue: take it over first.
        std::deque<std::unique_ptr<DataPack>> work;
        // The packs now belong to work, so the bytes a handler is reading stay valid even if it
        // calls Close. Replies behind a close are dropped with work, and those that arrive
        // meanwhile wait for the next call.
        work.swap(recvQueue_);
        for (auto& p : work) {
            if (!connected_)
                break;
            HandleReply(p->bytes.get(), p->size);
        }
    }
    ReportLoss();
}

void SocketMng::ReportLoss() {
    if (!connected_ || lossReported_)
        return;
    if (loss_ == SessionLoss::kNone && awaiting_ > 0 && socket_) {
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to 0x100
        // gives 512 ms.
        const uint32_t waited = platform::base::GetTickCount() - waitSinceMs_;
        if (waited >= static_cast<uint32_t>(socket_->receiveTimeoutMs))
            loss_ = SessionLoss::kSilent;
    }
    if (loss_ == SessionLoss::kNone)
        return;
    // Set before the broadcast, so that a receiver that reconnects in answer to it would find the
    // flag cleared by Connect and not set again afterwards.
    lossReported_ = true;
    // Indexed by the number of the SessionLoss value, so the two must keep the same order. The
    // empty text for kNone is not reached, as that case returned above.
    static const char* const kWhy[] = {"", "closed by the server", "silent past the reply wait",
                                       "dropped for flooding"};
    LogLine("login connection %s", kWhy[static_cast<int>(loss_)]);
    // Posted after the replies that came before: the login window may already be moving on
    // with one of them (the game server's address), and then closes the session itself.
    Broadcast(SessionBroadcast::kLost, static_cast<intptr_t>(loss_), 0);
}

// ---- the login session

CSessionMng::~CSessionMng() {
    Close();
}

void CSessionMng::OnPacket(int length, const uint8_t* bytes) {
    // A notice comes unasked: it answers no request, and the wait for one goes on.
    if (length >= 2 && GetU16(bytes) == SessionOpcode::kServerNotice) {
        recvQueue_.push_back(std::make_unique<DataPack>(bytes, length));
        return;
    }
    SocketMng::OnPacket(length, bytes);
}

void CSessionMng::CreateSocket() {
    SocketMng::CreateSocket();
}

bool CSessionMng::Connect(const char* host, int port) {
    // The base class would fall back on the remembered host and port; a login session must be
    // given both.
    if (!host || !*host || port == 0)
        return false;
    return SocketMng::Connect(host, port);
}

void CSessionMng::OnReceive() {
    if (!socket_)
        return;
    BB_CircularBuffer& ring = socket_->Ring();
    std::vector<uint8_t> reply;
    // Peeks first and takes bytes out once the whole reply is there, so a partial one stays intact
    // for the next read. With 17 bytes in the ring and a first reply of 14, one reply is queued
    // and 3 bytes remain, too few even for a header.
    while (ring.GetValidCount() >= kSessionHeaderSize) {
        uint8_t header[kSessionHeaderSize];
        ring.PeekData(header, kSessionHeaderSize);
        const int size = SessionReplySize(header);
        if (ring.GetValidCount() < size)
            break;  // the rest of this reply has not arrived yet
        reply.assign(static_cast<size_t>(size), 0);
        ring.PeekData(reply.data(), size);
        ring.HeadIncrease(size);
        OnPacket(size, reply.data());
    }
}

// True means queued, not sent: before the first write event Flush does nothing and the request
// waits. The reply wait starts here in either case.
bool CSessionMng::Send(uint8_t* bytes, int n) {
    if (!connected_ || n < kSessionHeaderSize || !socket_ || !socket_->IsOpen())
        return false;
    TraceOpcode(2, GetU16(bytes), "서버◁");
    // Written into the caller's buffer before DataPack copies it. The cast keeps 16 bits, so n may
    // be at most 65,539; SendArchive checks that for the requests built here.
    PutU16(bytes + 2, static_cast<uint16_t>(n - kSessionHeaderSize));
    // Counts what is waiting before this request joins: with 25 queued it still goes in as the
    // 26th, with 26 it is dropped.
    if (static_cast<int>(sendQueue_.size()) > kMaxWaitingRequests) {
        LogLine("sessinon 1");
        return false;
    }
    sendQueue_.push_back(std::make_unique<DataPack>(bytes, n));
    NoteRequest();
    socket_->Flush();
    return true;
}

namespace {
// The finished bytes of a request, sized by what was written.
bool SendArchive(CSessionMng& s, MemArchive& a) {
    const int n = a.position();
    // The header must be there and the body must fit the 16-bit length field.
    if (n < kSessionHeaderSize || n - kSessionHeaderSize > 0xFFFF)
        return false;
    // Send fills in the length, so it works on a copy and the archive's own bytes stay as written.
    std::vector<uint8_t> bytes(a.buffer(), a.buffer() + n);
    return s.Send(bytes.data(), n);
}
}  // namespace

// Both kinds of login share this layout and differ just in the opcode: two texts, then four zero
// words.
bool CSessionMng::SendLoginBody(uint16_t opcode, const char* account, const char* digest) {
    Request r(opcode);
    r.a.WriteText(account).WriteText(digest).WriteInt(0).WriteInt(0).WriteInt(0).WriteInt(0);
    return SendArchive(*this, r.a);
}

bool CSessionMng::SendLoginRequest(const char* account, const char* digest) {
    return SendLoginBody(SessionOpcode::kLogin, account, digest);
}
bool CSessionMng::SendAutoLoginRequest(const char* account, const char* digest) {
    return SendLoginBody(SessionOpcode::kAutoLogin, account, digest);
}
bool CSessionMng::RequestServerList() {
    Request r(SessionOpcode::kServerListRequest);
    return SendArchive(*this, r.a);
}
bool CSessionMng::SendSelectServer(uint32_t group, uint32_t server, const char* text) {
    Request r(SessionOpcode::kSelectServer);
    r.a.WriteInt(group).WriteInt(server).WriteByte(kClientVersion);
    // A null text leaves the field out of the request altogether, which shortens the body; it is
    // not sent as an empty text.
    if (text)
        r.a.WriteText(text);
    return SendArchive(*this, r.a);
}
bool CSessionMng::SendRequest8046(const char* text) {
    // An empty text is refused here, before a request is built, so no reply wait starts for it.
    if (!text || !*text)
        return false;
    Request r(SessionOpcode::kRequest8046);
    r.a.WriteText(text);
    return SendArchive(*this, r.a);
}
bool CSessionMng::SendRequest8048(const char* text) {
    Request r(SessionOpcode::kRequest8048);
    r.a.WriteText(text);
    return SendArchive(*this, r.a);
}
bool CSessionMng::SendRequest804A(const char* first, const char* second) {
    Request r(SessionOpcode::kRequest804A);
    r.a.WriteText(first).WriteText(second);
    return SendArchive(*this, r.a);
}
bool CSessionMng::SendRequest804C(uint8_t value) {
    Request r(SessionOpcode::kRequest804C);
    r.a.WriteByte(value);
    return SendArchive(*this, r.a);
}

// Fills groups_ from the start. Slots beyond the new count keep what an earlier list left there,
// so readers have to stop at GroupCount.
void CSessionMng::ReadServerList(MemArchive& a) {
    const uint16_t count = ReadU16(a);
    groupCount_ = count < kServerGroupSlots ? count : kServerGroupSlots;
    // Groups and servers beyond the storage are read and dropped; the loops stop with the data.
    for (int g = 0; g < count && !Cut(a) && a.position() < a.size(); ++g) {
        ServerGroup scratch;
        ServerGroup& group = g < kServerGroupSlots ? groups_[g] : scratch;
        group.id = ReadU16(a);
        group.name = ReadText(a);
        for (uint16_t& v : group.values)
            v = ReadU16(a);
        const uint16_t servers = ReadU16(a);
        group.serverCount = servers < kServerSlots ? servers : kServerSlots;
        // Surplus servers must still be read to reach the next group. Of 12 servers, 10 are
        // stored, serverCount is 10, and the last 2 go through spare.
        for (int s = 0; s < servers && !Cut(a) && a.position() < a.size(); ++s) {
            ServerEntry spare;
            ServerEntry& e = s < kServerSlots ? group.servers[s] : spare;
            e.id = ReadU16(a);
            e.name = ReadText(a);
            e.load = ReadU16(a);
            e.value = ReadU16(a);
        }
    }
}

// Each case reads its fields in wire order, and the first ReadU16 after the opcode steps over the
// length word. Whatever a broadcast refers to is stored before it goes out, so its receivers find
// the new values.
void CSessionMng::HandleReply(const uint8_t* bytes, int length) {
    if (!bytes || length < 2)
        return;
    MemArchive a(MemArchive::kModeRead, const_cast<uint8_t*>(bytes), length);
    const uint16_t opcode = ReadU16(a);
    TraceOpcode(2, opcode, "▷클라");
    switch (opcode) {
        case SessionOpcode::kLoginAck: {
            DumpPacketToFile("SM_LOGIN_ACK.txt", bytes);
            ReadU16(a);
            const uint16_t result = ReadU16(a);
            if (result == kLoginResultOk) {
                ReadU16(a);
                const std::string id = ReadText(a);
                const std::string key = ReadText(a);
                const std::string web = ReadText(a);
                // Tested before anything is stored, so a truncated reply cannot leave a new id
                // beside an old key.
                if (Cut(a)) {
                    Broadcast(SessionBroadcast::kRefused, kRefusalLogin, kLoginReplyTruncated);
                    break;
                }
                safe_strcpy(gLoginValues.loginId, id.c_str(), sizeof gLoginValues.loginId);
                safe_strcpy(gLoginValues.key, key.c_str(), sizeof gLoginValues.key);
                safe_strcpy(gLoginValues.webKey, web.c_str(), sizeof gLoginValues.webKey);
                Broadcast(SessionBroadcast::kLoginOk, 0, 0);
            } else if (result == kLoginResultReason) {
                const std::string reason = ReadText(a);
                safe_strcpy(gLoginValues.reason, reason.c_str(), sizeof gLoginValues.reason);
                Broadcast(SessionBroadcast::kRefused, kRefusalLogin, kLoginResultReason);
            } else {
                Broadcast(SessionBroadcast::kRefused, kRefusalLogin, result);
            }
            break;
        }
        case SessionOpcode::kServerListAck: {
            DumpPacketToFile("SM_SERVERLIST_ACK.txt", bytes);
            ReadU16(a);
            NetHooks& hooks = NetServices();
            // In this mode the list is not read and not broadcast: the remembered server is
            // selected at once. groupCount_ is still updated, but groups_ is not.
            if (hooks.LoginMode() == 4) {
                const uint16_t count = ReadU16(a);
                groupCount_ = count < kServerGroupSlots ? count : kServerGroupSlots;
                uint32_t group = 0, server = 0;
                std::string text;
                hooks.RememberedServer(group, server, text);
                SendSelectServer(group, server, text.empty() ? nullptr : text.c_str());
                break;
            }
            ReadServerList(a);
            Broadcast(SessionBroadcast::kServerList, 0, 0);
            break;
        }
        case SessionOpcode::kServerNotice:
            // The value sits where other replies have their length. A zero leaves the flag as it
            // was; it does not clear it.
            if (ReadU16(a) != 0)
                gLoginValues.serverNotice = true;
            break;
        case SessionOpcode::kReply8047: {
            ReadU16(a);
            // The signed read matters: 0xFFFE on the wire has to compare equal to -2.
            const int16_t r = ReadS16(a);
            Broadcast(r == 1    ? SessionBroadcast::k1087
                      : r == -2 ? SessionBroadcast::k1093
                                : SessionBroadcast::k1094,
                      0, 0);
            break;
        }
        case SessionOpcode::kReply8049: {
            ReadU16(a);
            const int16_t r = ReadS16(a);
            const uint16_t v = ReadU16(a);
            // The answers 1 and -3 go out without v; the others pass it on as the extra value.
            if (r == 1)
                Broadcast(SessionBroadcast::k1092, 0, 0);
            else if (r == -3)
                Broadcast(SessionBroadcast::k1086, 0, 0);
            else if (r == -2)
                Broadcast(SessionBroadcast::k1093, 0, v);
            else if (r == -1)
                Broadcast(SessionBroadcast::k1085, 0, v);
            else
                Broadcast(SessionBroadcast::k1094, 0, v);
            break;
        }
        case SessionOpcode::kReply804B: {
            ReadU16(a);
            const int16_t r = ReadS16(a);
            const uint16_t v = ReadU16(a);
            if (r == 1)
                Broadcast(SessionBroadcast::k1089, 0, 0);
            else if (r == -1 || r == -2)
                Broadcast(SessionBroadcast::k1095, 0, v);
            else
                Broadcast(SessionBroadcast::k1094, 0, v);
            break;
        }
        case SessionOpcode::kReply804D: {
            ReadU16(a);
            const uint16_t r = ReadU16(a);
            // Both answers use the same broadcast, and the receiver tells them apart by its param.
            if (r == 0 || r == 1)
                Broadcast(SessionBroadcast::k1084, r, 0);
            else
                Broadcast(SessionBroadcast::k1094, 0, 0);
            break;
        }
        case SessionOpcode::kConnectInfoAck: {
            DumpPacketToFile("SM_CONNECTINFO_ACK.txt", bytes);
            ReadU16(a);
            const std::string host = ReadText(a);
            const uint16_t port = ReadU16(a);
            // The game connection is made to exactly this: a dotted IPv4 address and a real
            // port, never a name to look up or whatever a cut reply left.
            if (Cut(a) || port == 0 || host.size() > kConnectHostMax ||
                !platform::net::IsIPv4Literal(host)) {
                // The host text comes from the server, so at most 40 characters of it are logged.
                // The address stored by an earlier reply is left unchanged.
                LogInputLine(gSessionRefusal, "connect info refused: host \"%.*s\" port %u", 40,
                             host.c_str(), static_cast<unsigned>(port));
                Broadcast(SessionBroadcast::kRefused, kRefusalError, kConnectInfoInvalid);
                break;
            }
            safe_strcpy(connectHost_, host.c_str(), sizeof connectHost_, kConnectHostMax);
            connectPort_ = port;
            Broadcast(SessionBroadcast::kConnectInfo, 0, 0);
            break;
        }
        case SessionOpcode::kError: {
            ReadU16(a);
            const uint16_t error = ReadU16(a);
            uint8_t b;
            // Reads past the last two of the eight bytes that SessionReplySize counts for this
            // reply; their values are dropped.
            a.ReadByte(b).ReadByte(b);
            LogInputLine(gSessionRefusal, "ERROR1:%d", error);
            Broadcast(SessionBroadcast::kRefused, kRefusalError, error);
            break;
        }
        case SessionOpcode::kCloseSession:
            // Clears connected_, so ProcessRecvQueue skips the replies behind this one and no loss
            // is broadcast.
            Close();
            break;
        // An unknown opcode is ignored without harm to the stream, since OnReceive has already
        // taken the whole reply out of the ring.
        default:
            break;
    }
}
