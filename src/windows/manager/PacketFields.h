#pragma once
// Little-endian fields of a server packet, read at a byte offset by the interface's message
// handlers; each handler checks the packet's length before it reads.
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
    const uint32_t u = GetU32(p + off);
    float f;
    std::memcpy(&f, &u, 4);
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

}  // namespace packet_fields
