// Little-endian byte writer and bounded reader for the development server's messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace devserver {

using Bytes = std::vector<uint8_t>;

// Appends little-endian values to a byte vector.
class ByteWriter {
public:
    explicit ByteWriter(Bytes& out) : out_(out) {}

    void U8(uint32_t v) { out_.push_back(static_cast<uint8_t>(v)); }
    void U16(uint32_t v);
    void U32(uint32_t v);
    void U64(uint64_t v);
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void F32(float v);
    void Raw(const void* data, size_t n);
    void Zeros(size_t n) { out_.insert(out_.end(), n, 0); }
    // A fixed field of n bytes: the text cut to n - 1 bytes, then zero padding.
    void FixedText(std::string_view text, size_t n);
    // A login-session text: u16 length, then the bytes (no terminator).
    void Text16(std::string_view text);
    // Overwrites a u16 already written at offset.
    void PatchU16(size_t offset, uint32_t v);

    size_t size() const { return out_.size(); }

private:
    Bytes& out_;
};

// Reads little-endian values from a byte range. A read past the end gives 0 (or an empty text)
// and clears ok(), so a handler can read all its fields and test once.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    explicit ByteReader(const Bytes& b) : data_(b.data()), size_(b.size()) {}

    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    uint64_t U64();
    int8_t I8() { return static_cast<int8_t>(U8()); }
    int16_t I16() { return static_cast<int16_t>(U16()); }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    float F32();
    // A fixed field of n bytes, read up to its first zero byte.
    std::string FixedText(size_t n);
    // A login-session text: u16 length and that many bytes; a length past the end fails.
    std::string Text16();
    void Skip(size_t n);
    void Seek(size_t pos);

    bool ok() const { return ok_; }
    size_t pos() const { return pos_; }
    size_t remaining() const { return pos_ < size_ ? size_ - pos_ : 0; }

private:
    bool Take(size_t n);

    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// Hex text (pairs of digits, spaces allowed between pairs) to bytes; false on a bad digit.
bool ParseHex(std::string_view text, Bytes* out);
std::string ToHex(const uint8_t* data, size_t n);

}  // namespace devserver
