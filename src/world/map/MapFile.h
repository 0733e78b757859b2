#pragma once
// The reading position in one open map file. The map load holds the whole ".TOM" container in
// memory and hands each section reader the same reader, which leaves it after its section.
// Map files are outside input: every read checks the bytes left, and a count is checked against
// them before anything is allocated for it.
#include <cstddef>
#include <cstdint>
#include <cstring>

class MapFileReader {
public:
    MapFileReader(const void* data, size_t size)
        : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {}

    size_t Position() const { return pos_; }
    size_t Remaining() const { return size_ - pos_; }

    // Copies n bytes and moves on; false (nothing consumed) when fewer are left.
    bool Read(void* out, size_t n) {
        if (n > Remaining())
            return false;
        if (n)
            std::memcpy(out, data_ + pos_, n);
        pos_ += n;
        return true;
    }
    bool Skip(size_t n) {
        if (n > Remaining())
            return false;
        pos_ += n;
        return true;
    }
    // Back (or on) to a position already inside the file.
    bool Rewind(size_t position) {
        if (position > size_)
            return false;
        pos_ = position;
        return true;
    }
    template <class T>
    bool Get(T& out) {
        return Read(&out, sizeof(T));
    }
    // A count of records of `each` bytes that the rest of the file can hold (0 included).
    bool Holds(int64_t count, size_t each) const {
        if (count < 0)
            return false;
        return each == 0 || static_cast<uint64_t>(count) <= Remaining() / each;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};
