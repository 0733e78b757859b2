/*
 * Stores bytes in a ring that grows when a put would fill it. Bytes enter at tail_, are copied out
 * by PeekData and leave only through HeadIncrease. One slot stays free, because head_ == tail_
 * means empty.
 */
#include "net/BB_CircularBuffer.h"

#include <cstring>

BB_CircularBuffer::BB_CircularBuffer(int size)
    : buffer_(static_cast<size_t>(size < 2 ? 2 : size)) {}

int BB_CircularBuffer::GetValidCount() const {
    int n = tail_ - head_;
    return n < 0 ? n + GetSize() : n;
}

void BB_CircularBuffer::PutData(const uint8_t* data, int n) {
    if (n <= 0)
        return;
    // With size 8 and 5 bytes stored, a put of 3 doubles the ring, since filling it would look
    // empty.
    while (n >= GetSize() - GetValidCount()) {
        // Double, keeping the stored bytes in order from the start of the new buffer.
        const int stored = GetValidCount();
        std::vector<uint8_t> grown(buffer_.size() * 2);
        PeekData(grown.data(), stored);
        buffer_.swap(grown);
        head_ = 0;
        tail_ = stored;
    }
    const int size = GetSize();
    if (tail_ + n < size) {
        std::memcpy(buffer_.data() + tail_, data, static_cast<size_t>(n));
        tail_ += n;
    } else {
        // An exact fit to the end also lands here and wraps tail_ to 0.
        const int first = size - tail_;
        std::memcpy(buffer_.data() + tail_, data, static_cast<size_t>(first));
        std::memcpy(buffer_.data(), data + first, static_cast<size_t>(n - first));
        tail_ = n - first;
    }
}

void BB_CircularBuffer::PeekData(uint8_t* out, int n) const {
    const int have = GetValidCount();
    if (n > have)
        n = have;
    if (n <= 0)
        return;
    const int first = GetSize() - head_;
    if (n <= first) {
        std::memcpy(out, buffer_.data() + head_, static_cast<size_t>(n));
    } else {
        std::memcpy(out, buffer_.data() + head_, static_cast<size_t>(first));
        std::memcpy(out + first, buffer_.data(), static_cast<size_t>(n - first));
    }
}

void BB_CircularBuffer::HeadIncrease(int n) {
    // Without the clamp head_ would pass tail_ and old bytes would count as stored.
    if (n > GetValidCount())
        n = GetValidCount();
    if (n > 0)
        head_ = (head_ + n) % GetSize();
}
