/*
 * Runs TCP connections and turns their byte streams into packets. Received bytes go into ring_,
 * and CutPacket takes out one complete packet at a time, leaving a partial one until more bytes
 * arrive. CAPISocket wraps payloads in marker bytes and queues them in received_, which owns its
 * DataPack pointers. CHandler uses a bare opcode and length header instead and acts on each reply
 * at once: a good login leads to the server list, and a chosen server to its host and port.
 * CSocketMng checks request sizes before sending and empties the received queue.
 */
#include "net/CAPISocket.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "framework/ObjectMessage.h"
#include "net/NetReader.h"

namespace wn = platform::net;

namespace {
// Raised by each Init and lowered by each destructor.
int gInitialised = 0;

// Low byte first, the order the packet headers are written in.
void PutU16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
// The length prefix holds 16 bits, so callers must keep a text within 0xFFFF bytes or the prefix
// no longer matches what follows.
void PutText(std::vector<uint8_t>& b, const std::string& s) {
    PutU16(b, static_cast<uint16_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}
}  // namespace

CAPISocket::CAPISocket() : receiveBuffer_(kApiSocketBufferSize) { Init(); }

CAPISocket::~CAPISocket() {
    Close();
    for (DataPack* p : received_)
        delete p;
    received_.clear();
    --gInitialised;
}

int CAPISocket::InitialisedCount() { return gInitialised; }

void CAPISocket::Init() {
    socket_ = wn::INVALID_SOCKET;
    kind_ = 0;
    std::memset(host_, 0, sizeof host_);
    port_ = 0;
    connected_ = false;
    bytesSent_ = 0;
    ++gInitialised;
}

// Returns 0 on success, -1 for a missing host or port, and otherwise a socket error code. An open
// connection is closed first, and the members are set only once the new one stands, so a failed
// attempt leaves the object closed.
int CAPISocket::Connect(int kind, const char* host, int port) {
    if (host == nullptr || host[0] == '\0' || port == 0)
        return -1;
    if (socket_ != wn::INVALID_SOCKET)
        Close();
    uint32_t address = 0;
    if (std::isdigit(static_cast<unsigned char>(host[0]))) {
        address = wn::inet_addr(host);
    } else {
        const wn::hostent* h = wn::gethostbyname(host);
        // The fallback code keeps a failed lookup from returning 0, which would read as success.
        if (h == nullptr || h->h_addr_list == nullptr || h->h_addr_list[0] == nullptr)
            return wn::WSAGetLastError() != 0 ? wn::WSAGetLastError() : wn::WSAHOST_NOT_FOUND;
        // The resolver's bytes are already in network order, so they are copied as they are,
        // unlike the port, which needs htons.
        std::memcpy(&address, h->h_addr_list[0], 4);
    }
    const wn::SOCKET s = wn::socket(wn::AF_INET, wn::SOCK_STREAM, wn::IPPROTO_TCP);
    if (s == wn::INVALID_SOCKET)
        return wn::WSAGetLastError();
    wn::sockaddr_in to{};
    to.sin_family = wn::AF_INET;
    to.sin_port = wn::htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = address;
    if (wn::connect(s, reinterpret_cast<const wn::sockaddr*>(&to), sizeof to) != 0) {
        const int error = wn::WSAGetLastError();
        wn::closesocket(s);
        return error;
    }
    socket_ = s;
    kind_ = kind;
    std::snprintf(host_, sizeof host_, "%s", host);
    port_ = port;
    connected_ = true;
    return 0;
}

// Lets go of the socket only; queued packets and ring bytes stay, whereas Disconnect discards them
// too.
void CAPISocket::Close() {
    if (socket_ != wn::INVALID_SOCKET)
        wn::closesocket(socket_);
    socket_ = wn::INVALID_SOCKET;
    connected_ = false;
}

int CAPISocket::Reconnect() {
    // Connect writes host_ with snprintf, so it must not be handed host_ itself as the source.
    // Before a first successful Connect the host is empty and the result is -1.
    const std::string host = host_;
    return Connect(kind_, host.c_str(), port_);
}

void CAPISocket::Disconnect() {
    Close();
    for (DataPack* p : received_)
        delete p;
    received_.clear();
    ring_.Clear();
    bytesSent_ = 0;
}

// Only these errors mean the connection is gone; after others the senders and receivers report or
// return but keep the socket open.
bool CAPISocket::IsDisconnectError(int error) {
    return error == wn::WSAENOTSOCK || error == wn::WSAECONNABORTED ||
           error == wn::WSAECONNRESET || error == wn::WSAENOBUFS || error == wn::WSAESHUTDOWN;
}

int CAPISocket::SendAll(const uint8_t* bytes, int n) {
    if (socket_ == wn::INVALID_SOCKET || !connected_)
        return -1;
    int sent = 0;
    // send may take fewer bytes than offered, so the loop carries on from where the last call
    // stopped. bytesSent_ grows only when the whole buffer went out.
    while (sent < n) {
        const int r = wn::send(socket_, reinterpret_cast<const char*>(bytes + sent), n - sent, 0);
        if (r == wn::SOCKET_ERROR) {
            const int error = wn::WSAGetLastError();
            if (IsDisconnectError(error))
                Disconnect();
            return -1;
        }
        sent += r;
    }
    bytesSent_ += n;
    return n;
}

// Frames a payload as AA 55, a 16-bit length, the bytes, then 55 AA. Three bytes 01 02 03 go out
// as AA 55 03 00 01 02 03 55 AA, and the result on success is 9, the frame's size, not 3.
int CAPISocket::Send(const uint8_t* bytes, int n) {
    if (bytes == nullptr || n < 0 || n > 0xFFFF)
        return -1;
    std::vector<uint8_t> frame{0xAA, 0x55};
    PutU16(frame, static_cast<uint16_t>(n));
    frame.insert(frame.end(), bytes, bytes + n);
    frame.push_back(0x55);
    frame.push_back(0xAA);
    return SendAll(frame.data(), static_cast<int>(frame.size()));
}

void CAPISocket::ReceiveAll() {
    if (socket_ == wn::INVALID_SOCKET)
        return;
    // Asking first how much is waiting lets recv request only bytes that have already arrived, so
    // the loop does not wait for more.
    uint32_t waiting = 0;
    if (wn::ioctlsocket(socket_, wn::FIONREAD, &waiting) != 0 || waiting == 0)
        return;
    uint32_t read = 0;
    while (read < waiting) {
        const int want = static_cast<int>(std::min<uint32_t>(waiting - read, kApiSocketBufferSize));
        const int r = wn::recv(socket_, reinterpret_cast<char*>(receiveBuffer_.data()), want, 0);
        // A result of 0 means the peer closed the connection. Disconnect then also drops the bytes
        // and packets gathered so far.
        if (r == wn::SOCKET_ERROR || r == 0) {
            if (r == 0 || IsDisconnectError(wn::WSAGetLastError()))
                Disconnect();
            return;
        }
        ring_.PutData(receiveBuffer_.data(), r);
        read += static_cast<uint32_t>(r);
    }
    while (CutPacket()) {
    }
}

// Feeds bytes in without a socket; they take the same path through the ring as received ones.
void CAPISocket::Accept(const uint8_t* bytes, int n) {
    if (bytes == nullptr || n <= 0)
        return;
    ring_.PutData(bytes, n);
    while (CutPacket()) {
    }
}

bool CAPISocket::CutPacket() {
    const int stored = ring_.GetValidCount();
    // Seven bytes is the shortest frame with a payload: six of framing and one of content.
    if (stored < 7)
        return false;
    uint8_t head[4];
    ring_.PeekData(head, 4);
    if (head[0] != 0xAA || head[1] != 0x55) {
        // Nothing after a broken start can be trusted to be a frame start: drop it all.
        ring_.Clear();
        return false;
    }
    const int length = GetU16(head + 2);
    // Incomplete frames stay in the ring untouched, since PeekData does not consume. A length of
    // 10 needs 16 stored bytes.
    if (stored < length + 6)
        return false;
    std::vector<uint8_t> frame(static_cast<size_t>(length) + 6);
    ring_.PeekData(frame.data(), length + 6);
    // A wrong trailer means the length or the stream position is off, so the whole ring is
    // dropped, just as for a bad start.
    if (frame[4 + static_cast<size_t>(length)] != 0x55 || frame[5 + static_cast<size_t>(length)] != 0xAA) {
        ring_.Clear();
        return false;
    }
    // Only the payload goes into the pack, which received_ owns until it is deleted.
    received_.push_back(new DataPack(frame.data() + 4, length));
    ring_.HeadIncrease(length + 6);
    return true;
}

// ---------------------------------------------------------------------------------------------

std::string* HandlerLoginFixedTexts() {
    static std::string texts[4];
    return texts;
}

CHandler::~CHandler() = default;

void CHandler::Disconnect() {
    CAPISocket::Disconnect();
    // From state 2 on, CutPacket still takes packets out of the ring but no longer passes them to
    // HandleReply.
    state_ = 2;
}

// Adds no framing: callers pass a packet that already starts with its opcode and body length.
int CHandler::Send(const uint8_t* bytes, int n) {
    if (bytes == nullptr || n < 0)
        return -1;
    return SendAll(bytes, n);
}

bool CHandler::CutPacket() {
    const int stored = ring_.GetValidCount();
    if (stored < 4)
        return false;
    uint8_t head[4];
    ring_.PeekData(head, 4);
    // Read as signed, so lengths from 0x8000 up turn negative and clear the ring. The length
    // leaves out the 4 header bytes.
    const int16_t length = static_cast<int16_t>(GetU16(head + 2));
    if (length < 0) {
        ring_.Clear();
        return false;
    }
    if (stored < length + 4)
        return false;
    std::vector<uint8_t> packet(static_cast<size_t>(length) + 4);
    ring_.PeekData(packet.data(), length + 4);
    // The packet is copied out and consumed before it is handled, because a reply sent from
    // HandleReply can fail and clear the ring.
    ring_.HeadIncrease(length + 4);
    if (state_ < 2)
        HandleReply(packet.data(), static_cast<int>(packet.size()));
    return true;
}

void CHandler::HandleReply(const uint8_t* p, int n) {
    if (p == nullptr || n < 4)
        return;
    const uint16_t opcode = GetU16(p);
    // True when count bytes at offset at lie inside the packet; each body read is preceded by this
    // test, as lengths in the body come from the server.
    auto has = [&](int at, int count) { return at >= 0 && count >= 0 && at + count <= n; };
    switch (opcode) {
        case 0x8001: {
            // A reply too short to hold a result counts as 0xFFFF, a failure, rather than as 0.
            const uint16_t result = has(4, 2) ? GetU16(p + 4) : 0xFFFF;
            if (result == 0) {
                RequestServerList();
            } else {
                if (result == 11 || result == 16)
                    loginFlag_ = false;
                BroadcastObjectMessage(1076, 2, result);
            }
            break;
        }
        case 0x8017: {
            bool ok = has(4, 2);
            int count = ok ? GetU16(p + 4) : 0;
            if (count > kHandlerMaxServers)
                ok = false;  // more than the record array holds
            // Records start after the 4-byte header and the 2-byte count. Each has 4 bytes of id
            // and name length, the name, then 6 more bytes, so a 5-letter name makes a 15-byte
            // record.
            int at = 6;
            for (int i = 0; ok && i < count; ++i) {
                if (!has(at, 4)) {
                    ok = false;
                    break;
                }
                HandlerServerRecord r;
                r.id = GetU16(p + at);
                const int nameLen = GetU16(p + at + 2);
                at += 4;
                if (!has(at, nameLen + 6)) {
                    ok = false;
                    break;
                }
                // The stored name is cut to fit, but at still moves by the full nameLen so that
                // the next fields are read from the right place.
                const int keep = std::min<int>(nameLen, sizeof r.name - 1);
                std::memcpy(r.name, p + at, static_cast<size_t>(keep));
                at += nameLen;
                r.value1 = GetU16(p + at);
                r.value2 = GetU16(p + at + 2);
                r.byte1 = p[at + 4];
                r.byte2 = p[at + 5];
                at += 6;
                servers_[i] = r;
            }
            if (ok) {
                serverCount_ = count;
                status_ = "ServerList success";
                BroadcastObjectMessage(1096, 0, 0);
            } else {
                // Records may already have been overwritten by a list that broke off; a count of 0
                // makes SelectServer refuse every index.
                serverCount_ = 0;
                status_ = "ServerList fail";
                if (poster_)
                    poster_(1026, 1);
            }
            break;
        }
        case 0x8032:
            if (has(4, 2) && has(6, GetU16(p + 4)))
                BroadcastObjectMessage(1076, 1, 0);
            break;
        case 0x803C:
            if (GetU16(p + 2) != 0)
                serverNotice_ = true;
            break;
        case 0x8064: {
            // The extra 2 bytes are the port behind the host text. With a 9-byte host the port
            // sits at offset 15 and the packet needs 17 bytes.
            if (!has(4, 2) || !has(6, GetU16(p + 4) + 2)) {
                status_ = "Server IP fetching fail";
                break;
            }
            const int len = GetU16(p + 4);
            connectHost_.assign(reinterpret_cast<const char*>(p + 6),
                                static_cast<size_t>(std::min(len, 255)));
            // Uses the full len, not the 255-byte cut, to find the port.
            connectPort_ = GetU16(p + 6 + len);
            status_ = "Server IP fetching success";
            BroadcastObjectMessage(1081, 0, 0);
            break;
        }
        default:
            break;
    }
}

int CHandler::RequestServerList() {
    // Opcode 0x8016 low byte first, with an empty body.
    const uint8_t request[4] = {0x16, 0x80, 0, 0};
    return Send(request, 4);
}

int CHandler::SelectServer(int index) {
    if (index < 0 || index >= serverCount_)
        return -1;
    std::vector<uint8_t> b;
    PutU16(b, 0x800C);
    // The body is the 2-byte server id and one more byte.
    PutU16(b, 3);
    PutU16(b, servers_[index].id);
    b.push_back(1);
    return Send(b.data(), static_cast<int>(b.size()));
}

void CHandler::SetLoginTexts(std::string first, std::string second) {
    first_ = std::move(first);
    second_ = std::move(second);
}

// Returns an empty vector when either text is empty or too long (over 19 or 11 bytes), which Login
// turns into -1.
std::vector<uint8_t> CHandler::BuildLogin(const std::string& first, const std::string& second) {
    if (first.empty() || first.size() > 19 || second.empty() || second.size() > 11)
        return {};
    std::vector<uint8_t> b;
    PutU16(b, 0x8000);
    PutU16(b, 0);
    PutText(b, first);
    PutText(b, second);
    for (int i = 0; i < 4; ++i)
        PutText(b, HandlerLoginFixedTexts()[i]);
    // The length written as 0 above is filled in once the body is complete. Texts of 4 and 6 bytes
    // and four fixed ones of 3 give 6 + 8 + 4 × 5 = 34, stored as 22 00 in hex.
    const uint16_t body = static_cast<uint16_t>(b.size() - 4);
    b[2] = static_cast<uint8_t>(body);
    b[3] = static_cast<uint8_t>(body >> 8);
    return b;
}

int CHandler::Login() {
    const std::vector<uint8_t> b = BuildLogin(first_, second_);
    if (b.empty())
        return -1;
    return Send(b.data(), static_cast<int>(b.size()));
}

// ---------------------------------------------------------------------------------------------

namespace {
struct RequestSize {
    uint8_t command;
    int sizes[3];  // 0 ends; -1: 5 + 2 x count
};
// Sizes include the command byte, so {17, {6, 8}} allows 5 or 7 argument bytes. Keep one entry per
// command, as the search stops at the first match.
constexpr RequestSize kRequests[] = {
    {5, {1}},       {6, {1}},        {9, {1}},      {12, {-1}},     {15, {3}},  {17, {6, 8}},
    {18, {4, 6}},   {19, {-1}},      {21, {-1}},    {23, {6}},      {26, {3}},  {27, {1}},
    {29, {6, 8}},   {30, {3}},       {31, {8, 10}}, {33, {5}},      {34, {2, 4}}, {35, {1}},
    {37, {1}},      {38, {2}},       {44, {1}},     {46, {3}},      {47, {4, 6, 16}},
    {49, {2}},      {50, {3}},       {52, {2}},     {55, {8}},      {56, {5}},  {66, {3}},
    {69, {1}},
};
}  // namespace

CSocketMng::~CSocketMng() = default;

bool CSocketMng::IsRequestSize(uint8_t command, int total) {
    for (const RequestSize& r : kRequests) {
        if (r.command != command)
            continue;
        for (int s : r.sizes) {
            // For a counted request 5, 7 and 9 bytes pass, while 8 fails because half an entry
            // would be left over.
            if (s == -1 && total >= 5 && (total - 5) % 2 == 0)
                return true;
            if (s > 0 && s == total)
                return true;
        }
        return false;
    }
    return false;
}

// A command missing from the table, or with a wrong argument size, gives -1 and sends nothing.
int CSocketMng::SendRequest(uint8_t command, const std::vector<uint8_t>& arguments) {
    const int total = 1 + static_cast<int>(arguments.size());
    if (!IsRequestSize(command, total))
        return -1;
    std::vector<uint8_t> b{command};
    b.insert(b.end(), arguments.begin(), arguments.end());
    return Send(b.data(), total);
}

int CSocketMng::Login(const std::string& first, const std::string& second, uint16_t value) {
    if (first.size() > 0xFFFF || second.size() > 0xFFFF)
        return -1;
    // Remembered before sending, so the texts are kept even if the send fails.
    lastFirst_ = first;
    lastSecond_ = second;
    std::vector<uint8_t> b;
    PutU16(b, 1);
    PutText(b, first);
    PutText(b, second);
    PutU16(b, value);
    return Send(b.data(), static_cast<int>(b.size()));
}

bool CSocketMng::IsAcceptedCommand(uint8_t c) {
    return (c >= 1 && c <= 16) || (c >= 19 && c <= 37) || (c >= 40 && c <= 42) || c == 45 ||
           (c >= 47 && c <= 49) || (c >= 51 && c <= 54) || c == 56 || (c >= 64 && c <= 69);
}

int CSocketMng::HandleReceived() {
    int handled = 0;
    while (!received_.empty()) {
        DataPack* p = received_.front();
        // An empty packet or one with another command ends the loop; it and those behind it stay
        // queued.
        if (p->size < 1 || (p->bytes.get()[0] != 57 && !IsAcceptedCommand(p->bytes.get()[0])))
            break;
        if (p->bytes.get()[0] == 57) {
            // A text given as a u32 length and its bytes, read and dropped; the length is
            // checked against the packet before anything is taken.
            if (p->size >= 5) {
                // Built low byte first; the casts keep the shift by 24 out of signed arithmetic.
                const uint32_t len = static_cast<uint32_t>(p->bytes.get()[1]) |
                                     static_cast<uint32_t>(p->bytes.get()[2]) << 8 |
                                     static_cast<uint32_t>(p->bytes.get()[3]) << 16 |
                                     static_cast<uint32_t>(p->bytes.get()[4]) << 24;
                const std::string text(reinterpret_cast<const char*>(p->bytes.get()) + 5,
                                       std::min<uint32_t>(len, static_cast<uint32_t>(p->size - 5)));
                (void)text;
            }
        }
        // Popping does not free the pack, so it is deleted here after its last use.
        received_.pop_front();
        delete p;
        ++handled;
    }
    return handled;
}
