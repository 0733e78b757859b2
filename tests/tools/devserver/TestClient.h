// A tiny client for the development server's tests: requests are built from field values with
// its own byte writer, and replies are cut and inflated by its own reader, so that the server's
// encoder is not checked against itself.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <lzf.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "devserver/Accounts.h"
#include "devserver/Server.h"

namespace devserver_test {

using Bytes = std::vector<uint8_t>;

// Little-endian field builder.
struct Wire {
    // The setters append here and return *this, so a packet is written as one chain and taken out
    // with .b at its end.
    Bytes b;
    Wire& u8(uint32_t v) {
        b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    // Low byte first: 0x1234 goes out as 34 12. Higher bits of v are masked off.
    Wire& u16(uint32_t v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    Wire& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    Wire& i32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    Wire& f32(float f) {
        // Copies the bit pattern instead of converting the value: 1.0f is 0x3F800000 and goes out
        // as 00 00 80 3F.
        uint32_t v;
        std::memcpy(&v, &f, 4);
        return u32(v);
    }
    Wire& zeros(size_t n) {
        b.insert(b.end(), n, 0);
        return *this;
    }
    // Fills exactly n bytes: a shorter text is padded with zeros, a longer one cut. With n or more
    // characters there is no closing zero.
    Wire& fixed(const std::string& s, size_t n) {
        for (size_t i = 0; i < n; ++i)
            u8(i < s.size() ? static_cast<uint8_t>(s[i]) : 0);
        return *this;
    }
    // The 16-bit length comes first and no zero follows, so s must stay within 65535 bytes.
    Wire& text(const std::string& s) {
        u16(static_cast<uint32_t>(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
};

inline uint16_t Le16(const Bytes& b, size_t at) {
    // A field reaching past the end reads as 0 instead of out of bounds. A test that expects 0
    // should therefore check the packet's size too, since a missing field looks the same.
    return at + 2 <= b.size() ? static_cast<uint16_t>(b[at] | b[at + 1] << 8) : 0;
}
inline uint32_t Le32(const Bytes& b, size_t at) {
    // The check covers all four bytes, so a field cut off halfway gives 0 and not its low half.
    return at + 4 <= b.size() ? static_cast<uint32_t>(Le16(b, at) | Le16(b, at + 2) << 16) : 0;
}
inline float LeF32(const Bytes& b, size_t at) {
    uint32_t v = Le32(b, at);
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}
inline std::string Fixed(const Bytes& b, size_t at, size_t n) {
    std::string s;
    for (size_t i = at; i < at + n && i < b.size() && b[i] != 0; ++i)
        s.push_back(static_cast<char>(b[i]));
    return s;
}

// A whole packet: header fields and the bytes from offset 0.
struct Packet {
    // The size is the header's own claim and is not compared with the bytes held. Offsets into
    // bytes count the header: a game payload starts at 6, a login-session body at 4, where id
    // stays 0.
    uint16_t id = 0, opcode = 0, size = 0;
    Bytes bytes;
    bool from_bundle = false;
};

// One loopback connection. Poll gathers received bytes in in_, and NextGame or NextSession cuts
// whole messages off its front. The two framings share that buffer, so a connection must be read
// with the one its port speaks. Nothing here waits for data; Harness::Pump alternates server steps
// and polls until a message is complete.
class TestClient {
public:
    explicit TestClient(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Connects while the socket still blocks, so the result is known at once. The kernel
        // completes a loopback connection from the listen queue, which matters because the server
        // runs in this same thread and cannot accept meanwhile.
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        ::fcntl(fd_, F_SETFL, O_NONBLOCK);
    }
    ~TestClient() { Close(); }
    TestClient(const TestClient&) = delete;
    TestClient& operator=(const TestClient&) = delete;

    bool connected() const { return connected_; }
    void Close() {
        if (fd_ >= 0)
            ::close(fd_);
        // Forgetting the descriptor lets the destructor run after an explicit Close without
        // closing a number the system may have given out again.
        fd_ = -1;
    }
    // Closes with a reset instead of an orderly end: the server's next write fails at once.
    void Abort() {
        if (fd_ >= 0) {
            // Linger on with a time of zero makes close() drop unsent data and send a reset.
            linger l{1, 0};
            ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
        }
        Close();
    }

    void SendRaw(const Bytes& bytes) {
        size_t off = 0;
        while (off < bytes.size()) {
            // Without MSG_NOSIGNAL, writing to a connection the server has closed would raise
            // SIGPIPE and end the whole test process.
            ssize_t n = ::send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            off += static_cast<size_t>(n);
        }
    }
    // The length counts id, opcode, size field and payload, but neither the markers nor itself: 3
    // payload bytes give 9 in a frame of 15. The size argument replaces only the header's size
    // field, so a test can declare 1 while sending 4 bytes.
    static Bytes Frame(uint16_t id, uint16_t opcode, const Bytes& payload, int size = -1) {
        Wire w;
        uint32_t len = static_cast<uint32_t>(6 + payload.size());
        w.u8(0xAA).u8(0x55).u16(len).u16(id).u16(opcode);
        w.u16(size >= 0 ? static_cast<uint32_t>(size) : static_cast<uint32_t>(payload.size()));
        w.b.insert(w.b.end(), payload.begin(), payload.end());
        w.u8(0x55).u8(0xAA);
        return w.b;
    }
    void SendGame(uint16_t opcode, const Bytes& payload, uint16_t id = 0, int size = -1) {
        SendRaw(Frame(id, opcode, payload, size));
    }
    void SendSession(uint16_t opcode, const Bytes& body) {
        Wire w;
        w.u16(opcode).u16(static_cast<uint32_t>(body.size()));
        w.b.insert(w.b.end(), body.begin(), body.end());
        SendRaw(w.b);
    }

    // Reads what has arrived. Returns the count of new bytes.
    size_t Poll() {
        if (fd_ < 0)
            return 0;
        size_t got = 0;
        uint8_t buf[65536];
        for (;;) {
            ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) {
                in_.insert(in_.end(), buf, buf + n);
                got += static_cast<size_t>(n);
                continue;
            }
            // Only an orderly end sets eof_. A negative result, whether nothing is waiting or the
            // connection was reset, just stops the loop.
            if (n == 0)
                eof_ = true;
            break;
        }
        return got;
    }
    Bytes& in() { return in_; }
    bool eof() const { return eof_; }

    // Cuts the next game packet (a bundle yields its packets one by one).
    std::optional<Packet> NextGame() {
        // Packets left from a bundle go first, since they arrived before whatever is still in in_.
        if (!pending_.empty()) {
            Packet p = pending_.front();
            pending_.pop_front();
            return p;
        }
        if (in_.size() < 4)
            return std::nullopt;
        EXPECT_EQ(in_[0], 0xAA);
        EXPECT_EQ(in_[1], 0x55);
        size_t len = Le16(in_, 2);
        // The frame takes len + 6 bytes: two markers of 2 and the length's 2. An incomplete one
        // stays untouched for a later call, after more has been polled.
        if (in_.size() < len + 6)
            return std::nullopt;
        EXPECT_EQ(in_[4 + len], 0x55);
        EXPECT_EQ(in_[5 + len], 0xAA);
        Bytes packet(in_.begin() + 4, in_.begin() + 4 + static_cast<std::ptrdiff_t>(len));
        in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(len + 6));
        Packet p = Split(packet);
        if (p.opcode != 192)
            return p;
        // In a bundle the id field carries the number of packets inside. The compressed and plain
        // lengths follow at 6 and 8, the LZF data at 10.
        int count = static_cast<int16_t>(p.id);
        size_t c_len = Le16(packet, 6), o_len = Le16(packet, 8);
        EXPECT_EQ(packet.size(), 10 + c_len);
        Bytes plain(o_len);
        unsigned got = lzf_decompress(packet.data() + 10, static_cast<unsigned>(c_len),
                                      plain.data(), static_cast<unsigned>(o_len));
        // lzf_decompress returns 0 on bad data or too small a buffer, so this check catches a
        // failed inflation as well as a wrong length.
        EXPECT_EQ(got, o_len);
        size_t t = 0;
        for (int k = 0; k < count && t + 6 <= plain.size(); ++k) {
            // Inner packets have the 6-byte header but no markers or outer length: with a size of
            // 4, the next one starts 10 bytes further on.
            size_t s = Le16(plain, t + 4);
            Bytes one(plain.begin() + static_cast<std::ptrdiff_t>(t),
                      plain.begin() + static_cast<std::ptrdiff_t>(t + 6 + s));
            Packet q = Split(one);
            q.from_bundle = true;
            pending_.push_back(q);
            t += 6 + s;
        }
        // Holds only if the count and the inner sizes together use up the plain data exactly, with
        // nothing left over.
        EXPECT_EQ(t, plain.size());
        if (pending_.empty())
            return std::nullopt;
        Packet q = pending_.front();
        pending_.pop_front();
        return q;
    }

    // Cuts the next login-session message.
    std::optional<Packet> NextSession() {
        if (in_.size() < 4)
            return std::nullopt;
        size_t len = Le16(in_, 2);
        // Here the length covers the body alone, so the 4 header bytes are added, unlike the game
        // frame's length.
        if (in_.size() < 4 + len)
            return std::nullopt;
        Packet p;
        p.opcode = Le16(in_, 0);
        p.size = static_cast<uint16_t>(len);
        p.bytes.assign(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(4 + len));
        in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(4 + len));
        return p;
    }

private:
    static Packet Split(const Bytes& packet) {
        Packet p;
        p.id = Le16(packet, 0);
        p.opcode = Le16(packet, 2);
        p.size = Le16(packet, 4);
        p.bytes = packet;
        return p;
    }

    int fd_ = -1;
    bool connected_ = false;
    bool eof_ = false;
    Bytes in_;
    std::deque<Packet> pending_;
};

// Reads a login-session text from a reply body.
struct TextReader {
    // A reference, so the packet whose bytes are read must outlive the reader.
    const Bytes& b;
    size_t at;
    uint16_t u16() {
        uint16_t v = Le16(b, at);
        at += 2;
        return v;
    }
    std::string text() {
        size_t n = u16();
        std::string s;
        for (size_t i = 0; i < n && at + i < b.size(); ++i)
            s.push_back(static_cast<char>(b[at + i]));
        // Moves by the declared length even if the body ended sooner; reads after that give 0 or
        // an empty text.
        at += n;
        return s;
    }
};

// The second line has no third field, and its digest is kTestDigest in capitals.
constexpr const char* kAccounts =
    "# test accounts\n"
    "TEST 033bd94b1168d7e4f0d644c3c95e35bf e10adc3949ba59abbe56e057f20f883e\n"
    "nopin 033BD94B1168D7E4F0D644C3C95E35BF\n";
constexpr const char* kTestDigest = "033bd94b1168d7e4f0d644c3c95e35bf";  // MD5 of "TEST"

// The server in-process on system-chosen ports, with a clock the test moves.
class Harness {
public:
    // npcs: the NPCs around an entering character (none unless a test asks, so the replies
    // to entering are only the entry's own).
    // seedCharacters: the test account starts with the seeded characters.
    Harness(const std::string& scenario, int npcs, bool seedCharacters)
        : Harness(scenario, npcs, [seedCharacters](devserver::ServerOptions& o) {
              o.seed_characters = seedCharacters;
          }) {}
    // tune: changes to the server's options before it starts.
    explicit Harness(const std::string& scenario = "", int npcs = 0,
                     const std::function<void(devserver::ServerOptions&)>& tune = {}) {
        devserver::AccountStore accounts;
        std::string error;
        EXPECT_TRUE(accounts.LoadText(kAccounts, &error)) << error;
        devserver::ServerOptions o;
        o.login_port = 0;
        o.game_port = 0;
        o.zone_port = 0;
        // The clock and the log callback both hold this, so a Harness must stay at the address
        // where it was built.
        o.clock = [this] { return now_; };
        o.npcs = npcs;
        // Runs after the defaults above, so a test can override any of them.
        if (tune)
            tune(o);
        server_ = std::make_unique<devserver::Server>(
            o, std::move(accounts), [this](const std::string& line) { log_.push_back(line); });
        if (!scenario.empty()) {
            devserver::Scenario s;
            EXPECT_TRUE(s.ParseText(scenario, &error)) << error;
            server_->SetScenario(std::move(s));
        }
        EXPECT_TRUE(server_->Start(&error)) << error;
    }

    devserver::Server& server() { return *server_; }
    const std::vector<std::string>& log() const { return log_; }
    // Only moves the clock; the server notices at its next Step, so follow this with Game, Quiet
    // or Pump.
    void Advance(uint64_t ms) { now_ += ms; }

    // Runs the server until the condition holds (or a generous number of rounds passed).
    bool Pump(const std::function<bool()>& done, int rounds = 400) {
        for (int i = 0; i < rounds; ++i) {
            // The server steps first, then the watched clients read, then the condition is tested.
            // Even a condition that already holds costs one step.
            server_->Step(2);
            for (TestClient* c : clients_)
                c->Poll();
            if (done())
                return true;
        }
        return false;
    }
    void Watch(TestClient& c) { clients_.push_back(&c); }
    // The list holds plain pointers, so a client that dies before the Harness must be taken off
    // first, as EnterGameServer does with its login client.
    void Unwatch(TestClient& c) { std::erase(clients_, &c); }

    Packet Game(TestClient& c) {
        std::optional<Packet> p;
        Pump([&] { return (p = c.NextGame()).has_value(); });
        EXPECT_TRUE(p.has_value()) << "no game packet arrived";
        // On a timeout the failure is recorded but the test goes on with an empty packet, whose
        // opcode 0 and zero fields make later checks fail rather than crash.
        return p.value_or(Packet{});
    }
    Packet Session(TestClient& c) {
        std::optional<Packet> p;
        Pump([&] { return (p = c.NextSession()).has_value(); });
        EXPECT_TRUE(p.has_value()) << "no session reply arrived";
        return p.value_or(Packet{});
    }
    // Lets the server run a few rounds; true when nothing arrived at the client.
    bool Quiet(TestClient& c) {
        // Compares the raw buffer only, so packets already waiting do not count as new. The client
        // must be watched, or nothing would be read and the answer would be true regardless.
        size_t before = c.in().size();
        Pump([] { return false; }, 20);
        return c.in().size() == before;
    }

private:
    // Real time never moves this, so a delay can be tested to the millisecond: after Advance(2999)
    // a 3000 ms event is still due, after Advance(1) it happens.
    uint64_t now_ = 1000;
    std::unique_ptr<devserver::Server> server_;
    std::vector<std::string> log_;
    std::vector<TestClient*> clients_;
};

}  // namespace devserver_test
