/*
 * Reads through a borrowed buffer with a cursor that cannot pass its end, and builds output by
 * pushing bytes onto a vector. Numbers are put together with shifts, so neither the host's byte
 * order nor alignment matters. A failed read returns false and changes neither cursor nor output.
 */
#pragma once
// Bounded little-endian reading and appending, for the image file headers.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::gfx::image::detail {

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    // Comparing with the remainder avoids pos_ + n, which could wrap for a huge n; pos_ never
    // exceeds size_.
    bool Has(size_t n) const { return n <= size_ - pos_; }
    size_t Pos() const { return pos_; }
    size_t Left() const { return size_ - pos_; }
    const uint8_t* Here() const { return data_ + pos_; }
    bool Skip(size_t n) {
        if (!Has(n)) {
            return false;
        }
        pos_ += n;
        return true;
    }
    bool U8(uint8_t& v) {
        if (!Has(1)) {
            return false;
        }
        v = data_[pos_++];
        return true;
    }
    bool U16(uint16_t& v) {
        if (!Has(2)) {
            return false;
        }
        v = uint16_t(data_[pos_] | data_[pos_ + 1] << 8);
        pos_ += 2;
        return true;
    }
    bool U32(uint32_t& v) {
        if (!Has(4)) {
            return false;
        }
        v = uint32_t(data_[pos_]) | uint32_t(data_[pos_ + 1]) << 8 |
            uint32_t(data_[pos_ + 2]) << 16 | uint32_t(data_[pos_ + 3]) << 24;
        pos_ += 4;
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

inline void Put8(std::vector<uint8_t>& o, uint32_t v) {
    o.push_back(uint8_t(v));
}
inline void Put16(std::vector<uint8_t>& o, uint32_t v) {
    o.push_back(uint8_t(v));
    o.push_back(uint8_t(v >> 8));
}
inline void Put32(std::vector<uint8_t>& o, uint32_t v) {
    // Low half first: 0x11223344 is stored as 44 33 22 11.
    Put16(o, v & 0xFFFF);
    Put16(o, v >> 16);
}

}  // namespace platform::gfx::image::detail
