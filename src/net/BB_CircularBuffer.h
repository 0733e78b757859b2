#pragma once
// The login session's receive ring: like the game connection's ring, but a put that does not
// fit doubles the capacity first.
#include <cstdint>
#include <vector>

class BB_CircularBuffer {
public:
    explicit BB_CircularBuffer(int size = 8192);
    virtual ~BB_CircularBuffer() = default;

    int GetSize() const { return static_cast<int>(buffer_.size()); }
    int GetValidCount() const;
    void PutData(const uint8_t* data, int n);
    void PeekData(uint8_t* out, int n) const;  // at most the stored count
    void HeadIncrease(int n);
    void Clear() { head_ = tail_ = 0; }

private:
    std::vector<uint8_t> buffer_;
    int head_ = 0;
    int tail_ = 0;
};
