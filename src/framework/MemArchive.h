#pragma once
// Byte codecs: in-place packet field codecs (Buf*), the bounded archive reader and growable
// writer MemArchive, the short-string forms StringZ and StringEx, the two byte scramblers and a
// few small text helpers. Everything is little-endian, field by field.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// In-place field codecs over a caller-sized buffer (packets use the 3,072-byte GamePacket);
// each advances *pos by the field's width. They do not check bounds: the caller states the
// packet's minimum length before reading. Inline: every packet field goes through them, and a
// call per field would cost more than the load or store itself.
inline void BufReadBytes(const uint8_t* buf, char* dst, int n, int* pos) {  // dst: n + 1 bytes
    std::memcpy(dst, buf + *pos, static_cast<size_t>(n));
    dst[n] = 0;
    *pos += n;
}
inline void BufReadByte(const uint8_t* buf, uint8_t* dst, int* pos) {
    *dst = buf[(*pos)++];
}
inline void BufReadShort(const uint8_t* buf, int16_t* dst, int* pos) {
    *dst = static_cast<int16_t>(buf[*pos] | buf[*pos + 1] << 8);
    *pos += 2;
}
inline void BufReadDword(const uint8_t* buf, uint32_t* dst, int* pos) {
    const uint8_t* p = buf + *pos;
    *dst = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    *pos += 4;
}
inline void BufReadInt(const uint8_t* buf, int32_t* dst, int* pos) {
    uint32_t u;
    BufReadDword(buf, &u, pos);
    *dst = static_cast<int32_t>(u);
}
inline void BufReadFloat(const uint8_t* buf, float* dst, int* pos) {
    uint32_t bits;
    BufReadDword(buf, &bits, pos);
    std::memcpy(dst, &bits, 4);
}
inline void BufWriteBytes(uint8_t* buf, const void* src, int n, int* pos) {
    std::memcpy(buf + *pos, src, static_cast<size_t>(n));
    *pos += n;
}
inline void BufWriteByte(uint8_t* buf, int value, int* pos) {
    buf[(*pos)++] = static_cast<uint8_t>(value);
}
inline void BufWriteShort(uint8_t* buf, int value, int* pos) {
    buf[*pos] = static_cast<uint8_t>(value);
    buf[*pos + 1] = static_cast<uint8_t>(value >> 8);
    *pos += 2;
}
inline void BufWriteInt(uint8_t* buf, int32_t value, int* pos) {
    const uint32_t v = static_cast<uint32_t>(value);
    uint8_t* p = buf + *pos;
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
    *pos += 4;
}
inline void BufWriteFloat(uint8_t* buf, float value, int* pos) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    BufWriteInt(buf, static_cast<int32_t>(bits), pos);
}

// A string stored as a length byte and that many bytes (at most 255).
class StringZ {
public:
    virtual ~StringZ() = default;
    int length() const { return static_cast<int>(text_.size()); }
    const char* c_str() const { return text_.c_str(); }
    const std::string& str() const { return text_; }
    void assign(const char* data, int n) { text_.assign(data, static_cast<size_t>(n)); }

private:
    std::string text_;
};

// A string stored as a 16-bit length and that many bytes (at most 65,535).
class StringEx {
public:
    virtual ~StringEx() = default;
    StringEx() = default;
    explicit StringEx(std::string_view s) : text_(s) {}
    int length() const { return static_cast<int>(text_.size()); }
    // Null when empty, as the login-server code expects.
    const char* data() const { return text_.empty() ? nullptr : text_.c_str(); }
    const std::string& str() const { return text_; }
    void assign(const char* data, int n) { text_.assign(data, static_cast<size_t>(n)); }

private:
    std::string text_;
};

class MemArchive {
public:
    static constexpr int kModeRead = 0;
    static constexpr int kModeWrite = 1;

    // Over a caller's buffer (not owned).
    MemArchive(int mode, uint8_t* buffer, int size);
    // With a new zero-filled owned buffer; the initial size must be positive.
    MemArchive(int mode, int initialSize);
    virtual ~MemArchive();
    MemArchive(const MemArchive&) = delete;
    MemArchive& operator=(const MemArchive&) = delete;

    // Reads past the end give 0 (or an empty string); the position still advances.
    MemArchive& ReadByte(uint8_t& v);
    MemArchive& ReadShort(int16_t& v);
    MemArchive& ReadInt(int32_t& v);
    MemArchive& ReadUInt(uint32_t& v);
    MemArchive& ReadFloat(float& v);
    // A string whose bytes run past the end keeps only the bytes inside the buffer.
    MemArchive& ReadStringZ(StringZ& s);
    MemArchive& ReadStringEx(StringEx& s);
    MemArchive& Skip(int n);

    MemArchive& WriteByte(uint8_t v);
    MemArchive& WriteShort(uint16_t v);
    MemArchive& WriteInt(uint32_t v);
    MemArchive& WriteStringEx(const StringEx& s);
    MemArchive& WriteText(const char* text);
    // The data tool's writer of the StringZ form (length byte, at most 255 bytes).
    MemArchive& WriteStringZ(std::string_view s);

    // XORs the first n bytes of the buffer with the archive key (see DataContract.h); applying
    // it twice restores the data.
    void Descramble(int n);

    int mode() const { return mode_; }
    int position() const { return position_; }
    int size() const { return size_; }
    const uint8_t* buffer() const { return buffer_; }
    // True once a read went past the end.
    bool exhausted() const {
        return static_cast<uint32_t>(position_) >= static_cast<uint32_t>(size_);
    }

private:
    bool Fits(int w) const;
    void Grow(int w);

    int mode_;
    uint8_t* buffer_;
    int position_ = 0;
    bool owned_;
    int size_;
};

// The byte scrambler of the Scriptor data files (wonjak.cfg, NewArmor.cfg, Byulho.cfg).
void ScrambleConfigData(uint8_t* buffer, int length);

// Copies the next blank- or tab-separated token of src into dst (at most dstSize - 1 bytes,
// always terminated) and returns the offset behind it and the blanks that follow, or 0 when no
// token was found (dst is then empty).
int NextToken(char* dst, int dstSize, const char* src);

uint32_t HashDjb2(const char* text);
std::string Int64ToString(int64_t value);
bool HasExtension(const char* path, const char* extension);
