#pragma once
// Little-endian fields of a packet at a byte offset: read by the handlers of what the server
// sends (each checks the packet's length before it reads) and written into the requests the
// client sends (each sized by its caller).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "net/NetReader.h"

namespace packet_fields {

inline uint16_t U16(const uint8_t* p, int off) {
    return GetU16(p + off);
}
inline int16_t S16(const uint8_t* p, int off) {
    return static_cast<int16_t>(GetU16(p + off));
}
inline uint32_t U32(const uint8_t* p, int off) {
    return GetU32(p + off);
}
inline int32_t S32(const uint8_t* p, int off) {
    return static_cast<int32_t>(GetU32(p + off));
}
inline uint64_t U64(const uint8_t* p, int off) {
    return uint64_t{GetU32(p + off)} | uint64_t{GetU32(p + off + 4)} << 32;
}
inline int64_t S64(const uint8_t* p, int off) {
    return static_cast<int64_t>(U64(p, off));
}
inline float F32(const uint8_t* p, int off) {
    float f;
    BufReadFloat(p, &f, &off);
    return f;
}
// A float field shown as a whole number: truncated as a cast would, but a server's NaN reads as
// 0 and a value past the int range stops at its end (a plain cast of either is undefined).
inline int F32Int(const uint8_t* p, int off) {
    const float f = F32(p, off);
    if (std::isnan(f))
        return 0;
    if (f >= 2147483648.0f)
        return std::numeric_limits<int>::max();
    if (f <= -2147483648.0f)
        return std::numeric_limits<int>::min();
    return static_cast<int>(f);
}

// The n low bytes of v (n up to 8), lowest first.
inline void PutLE(uint8_t* p, uint64_t v, int n) {
    for (int i = 0; i < n; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void Put16(uint8_t* p, int off, uint16_t v) {
    PutU16(p + off, v);
}
inline void Put32(uint8_t* p, int off, uint32_t v) {
    PutU32(p + off, v);
}
inline void Put64(uint8_t* p, int off, uint64_t v) {
    PutLE(p + off, v, 8);
}
inline void PutF32(uint8_t* p, int off, float f) {
    BufWriteFloat(p, f, &off);
}

// The six bytes every request opens with: the sender's id (0 where the server knows it from the
// connection), the opcode and the length of what follows them.
constexpr int kRequestHeaderSize = 6;
inline void PutRequestHeader(uint8_t* p, uint16_t id, uint16_t opcode, uint16_t payload) {
    PutU16(p, id);
    PutU16(p + 2, opcode);
    PutU16(p + 4, payload);
}

}  // namespace packet_fields
