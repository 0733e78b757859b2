/*
 * Encodes and decodes little-endian message fields and converts between bytes and hex text. Writes
 * append to the caller's vector, lowest byte first whatever the host's byte order. Reads ask Take
 * for room before touching the data, then advance pos_ themselves. One failed read or seek makes
 * all later reads fail too.
 */
#include "devserver/ByteIo.h"

#include <cstring>

namespace devserver {

void ByteWriter::U16(uint32_t v) {
    out_.push_back(static_cast<uint8_t>(v));
    out_.push_back(static_cast<uint8_t>(v >> 8));
}

void ByteWriter::U32(uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void ByteWriter::U64(uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void ByteWriter::F32(float v) {
    uint32_t bits;
    // Copies the bit pattern, so NaNs and infinities pass through unchanged.
    std::memcpy(&bits, &v, sizeof bits);
    U32(bits);
}

void ByteWriter::Raw(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    out_.insert(out_.end(), p, p + n);
}

void ByteWriter::FixedText(std::string_view text, size_t n) {
    // Without this, n - 1 would wrap round to a huge size.
    if (n == 0)
        return;
    size_t len = text.size() < n - 1 ? text.size() : n - 1;
    Raw(text.data(), len);
    // At least one zero always follows the text: with n = 15, a 20-byte text gives 14 bytes and 1
    // zero, "Pond" 4 bytes and 11 zeros.
    Zeros(n - len);
}

void ByteWriter::Text16(std::string_view text) {
    // The length word holds at most 65535, so a longer text is cut to match it.
    size_t len = text.size() > 0xFFFF ? 0xFFFF : text.size();
    U16(static_cast<uint32_t>(len));
    Raw(text.data(), len);
}

void ByteWriter::PatchU16(size_t offset, uint32_t v) {
    if (offset + 2 > out_.size())
        return;
    out_[offset] = static_cast<uint8_t>(v);
    out_[offset + 1] = static_cast<uint8_t>(v >> 8);
}

bool ByteReader::Take(size_t n) {
    // Comparing with remaining() avoids a sum pos_ + n that could overflow.
    if (!ok_ || n > remaining()) {
        ok_ = false;
        // Leaves remaining() at 0 after a failure.
        pos_ = size_;
        return false;
    }
    return true;
}

uint8_t ByteReader::U8() {
    if (!Take(1))
        return 0;
    return data_[pos_++];
}

uint16_t ByteReader::U16() {
    if (!Take(2))
        return 0;
    uint16_t v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
}

uint32_t ByteReader::U32() {
    if (!Take(4))
        return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(data_[pos_ + i]) << (8 * i);
    pos_ += 4;
    return v;
}

uint64_t ByteReader::U64() {
    if (!Take(8))
        return 0;
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= static_cast<uint64_t>(data_[pos_ + i]) << (8 * i);
    pos_ += 8;
    return v;
}

float ByteReader::F32() {
    uint32_t bits = U32();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

std::string ByteReader::FixedText(size_t n) {
    if (!Take(n))
        return {};
    const uint8_t* p = data_ + pos_;
    size_t len = 0;
    while (len < n && p[len] != 0)
        ++len;
    // The whole field is consumed, even when the text ended earlier.
    pos_ += n;
    return std::string(reinterpret_cast<const char*>(p), len);
}

std::string ByteReader::Text16() {
    uint16_t len = U16();
    // If the length itself could not be read, len is 0 but Take still fails because ok_ is already
    // false.
    if (!Take(len))
        return {};
    std::string s(reinterpret_cast<const char*>(data_ + pos_), len);
    pos_ += len;
    return s;
}

void ByteReader::Skip(size_t n) {
    if (Take(n))
        pos_ += n;
}

void ByteReader::Seek(size_t pos) {
    if (pos > size_) {
        ok_ = false;
        pos_ = size_;
        return;
    }
    // Moving back after a failure does not restore ok_, so reads still give zeros.
    pos_ = pos;
}

static int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool ParseHex(std::string_view text, Bytes* out) {
    // The pending first digit of a pair, or -1 between pairs. "0a 1" fails at the end with 1
    // pending, and the 0x0a already appended stays in out.
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            if (high >= 0)
                return false;
            continue;
        }
        int d = HexDigit(c);
        if (d < 0)
            return false;
        if (high < 0) {
            high = d;
        } else {
            out->push_back(static_cast<uint8_t>(high << 4 | d));
            high = -1;
        }
    }
    return high < 0;
}

std::string ToHex(const uint8_t* data, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    s.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        s.push_back(kDigits[data[i] >> 4]);
        s.push_back(kDigits[data[i] & 15]);
    }
    return s;
}

}  // namespace devserver
