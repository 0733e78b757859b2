#pragma once
// A bounded little-endian reader over received bytes. A read past the end gives 0 (and still
// advances), so a short packet reads as zeros and never outside its bytes; Overrun() tells
// whether any read was cut.
#include <cstdint>
#include <cstring>
#include <string>

#include "framework/MemArchive.h"

class NetReader {
public:
    NetReader(const uint8_t* data, int size) : data_(data), size_(size < 0 ? 0 : size) {}

    int Pos() const { return pos_; }
    int Size() const { return size_; }
    int Remaining() const { return pos_ >= size_ ? 0 : size_ - pos_; }
    bool Overrun() const { return overrun_; }
    void Seek(int pos) { pos_ = pos; }
    void Skip(int n) { Take(n, nullptr); }

    uint8_t U8() {
        uint8_t b[1] = {};
        Take(1, b);
        return b[0];
    }
    uint16_t U16() {
        uint8_t b[2] = {};
        Take(2, b);
        return static_cast<uint16_t>(b[0] | (b[1] << 8));
    }
    int16_t S16() { return static_cast<int16_t>(U16()); }
    uint32_t U32() {
        uint8_t b[4] = {};
        Take(4, b);
        return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
               (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    }
    int32_t S32() { return static_cast<int32_t>(U32()); }
    float F32() {
        uint32_t u = U32();
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    // A u16 length and that many bytes; a text running past the end is cut to the bytes present.
    std::string Text() {
        uint16_t n = U16();
        int have = Remaining();
        int take = n <= have ? n : have;
        std::string s(
            data_ ? reinterpret_cast<const char*>(data_) + (pos_ < size_ ? pos_ : size_) : "",
            static_cast<size_t>(take));
        Take(n, nullptr);
        return s;
    }

private:
    void Take(int n, uint8_t* out) {
        if (n < 0)
            n = 0;
        int have = Remaining();
        int copy = n <= have ? n : have;
        if (out && copy > 0)
            std::memcpy(out, data_ + pos_, static_cast<size_t>(copy));
        if (copy < n)
            overrun_ = true;
        pos_ += n;
    }

    const uint8_t* data_;
    int size_;
    int pos_ = 0;
    bool overrun_ = false;
};

// Little-endian stores into a buffer the caller has sized, and loads from it: the packet field
// codecs of the framework at a fixed offset.
inline void PutU16(uint8_t* p, uint16_t v) {
    int pos = 0;
    BufWriteShort(p, v, &pos);
}
inline void PutU32(uint8_t* p, uint32_t v) {
    int pos = 0;
    BufWriteInt(p, static_cast<int32_t>(v), &pos);
}
inline uint16_t GetU16(const uint8_t* p) {
    int pos = 0;
    int16_t v;
    BufReadShort(p, &v, &pos);
    return static_cast<uint16_t>(v);
}
inline uint32_t GetU32(const uint8_t* p) {
    int pos = 0;
    uint32_t v;
    BufReadDword(p, &v, &pos);
    return v;
}
inline uint64_t GetU64(const uint8_t* p) {
    return uint64_t{GetU32(p)} | uint64_t{GetU32(p + 4)} << 32;
}
inline int16_t GetS16(const uint8_t* p) {
    return static_cast<int16_t>(GetU16(p));
}
inline int32_t GetS32(const uint8_t* p) {
    return static_cast<int32_t>(GetU32(p));
}
inline int64_t GetS64(const uint8_t* p) {
    return static_cast<int64_t>(GetU64(p));
}
