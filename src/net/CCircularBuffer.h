#pragma once
// A fixed byte ring of the game connection. head = tail means empty, so it holds at most
// size - 1 bytes.
#include <cstdint>

class CCircularBuffer {
public:
    explicit CCircularBuffer(int size);
    virtual ~CCircularBuffer();
    CCircularBuffer(const CCircularBuffer&) = delete;
    CCircularBuffer& operator=(const CCircularBuffer&) = delete;

    void Clear() { head_ = tail_ = 0; }
    int GetSize() const { return size_; }
    int GetHead() const { return head_; }
    int GetTail() const { return tail_; }
    int GetValidCount() const;
    int FreeCount() const { return size_ - 1 - GetValidCount(); }
    bool WouldWrap(int n) const { return tail_ + n >= size_; }

    // Appends n bytes; n <= 0 does nothing. Bytes beyond the free room are not stored (the
    // caller never reads more than FreeCount()).
    void PutData(const uint8_t* data, int n);
    // Copies every stored byte to out and empties the ring; returns the count.
    int GetData(uint8_t* out);
    // Copies n bytes from head (at most the stored count) without consuming them.
    void PeekData(uint8_t* out, int n) const;
    // The n bytes from head in place, when they are stored and do not wrap; else null. Valid
    // until the ring is next written.
    const uint8_t* ContiguousData(int n) const {
        return n > 0 && n <= GetValidCount() && head_ + n <= size_ ? buffer_ + head_ : nullptr;
    }
    // Advances head by n (mod size); true when bytes remain.
    bool HeadIncrease(int n);

private:
    int size_;
    uint8_t* buffer_;
    int head_ = 0;
    int tail_ = 0;
};
