#pragma once
// Builders of the wire bytes the tests play as the server: packets, game frames, compressed
// bundles, login replies.
#include <lzf.h>

#include <cstdint>
#include <string>
#include <vector>

namespace nettest {

using Bytes = std::vector<uint8_t>;

inline void U16(Bytes& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void U32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void Text(Bytes& b, const std::string& s) {
    U16(b, static_cast<uint16_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}
inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A packet: id, opcode, size = payload length, payload.
inline Bytes Packet(uint16_t id, uint16_t opcode, const Bytes& payload = {}) {
    Bytes b;
    U16(b, id);
    U16(b, opcode);
    U16(b, static_cast<uint16_t>(payload.size()));
    return b + payload;
}
inline Bytes Filled(int n, uint8_t v = 0x11) {
    return Bytes(static_cast<size_t>(n), v);
}

// A GameWireFrame around a packet; the length and end marker may be overridden.
inline Bytes Frame(const Bytes& packet, int length = -1, uint8_t end0 = 0x55, uint8_t end1 = 0xAA) {
    Bytes b{0xAA, 0x55};
    U16(b, static_cast<uint16_t>(length < 0 ? packet.size() : static_cast<size_t>(length)));
    b = b + packet;
    b.push_back(end0);
    b.push_back(end1);
    return b;
}

// A CompressedBundle packet of the given inner bytes (a run of packets) with a packet count.
inline Bytes Bundle(int16_t count, const Bytes& inner, int olenOverride = -1) {
    Bytes out(inner.size() * 2 + 64);
    unsigned c = lzf_compress(inner.data(), static_cast<unsigned>(inner.size()), out.data(),
                              static_cast<unsigned>(out.size()));
    out.resize(c);
    Bytes b;
    U16(b, static_cast<uint16_t>(count));
    U16(b, 192);
    U16(b, static_cast<uint16_t>(4 + c));
    U16(b, static_cast<uint16_t>(c));
    U16(b, static_cast<uint16_t>(olenOverride < 0 ? static_cast<int>(inner.size()) : olenOverride));
    return b + out;
}

// A login-server reply: opcode, body length, body.
inline Bytes Reply(uint16_t opcode, const Bytes& body) {
    Bytes b;
    U16(b, opcode);
    U16(b, static_cast<uint16_t>(body.size()));
    return b + body;
}

}  // namespace nettest
