/*
 * Bytes enter at the tail through PutData and leave at the head through GetData or HeadIncrease,
 * while PeekData copies without moving either index. Both indices stay below the size, and the
 * clamps rest on the count GetValidCount derives from them. Nothing here locks, so callers on
 * several threads must serialise their calls.
 */
#include "net/CCircularBuffer.h"

#include <cstring>

#include "framework/LogBudget.h"

namespace {
// Steps of 1 and 3 are the cutter skipping a broken frame: the server decides how often.
InputLogKind gSkipStep("ring skip step");
}  // namespace

// At least 2, since one slot stays unused; size_ must be declared before buffer_, whose allocation
// reads it.
CCircularBuffer::CCircularBuffer(int size)
    : size_(size < 2 ? 2 : size), buffer_(new uint8_t[size_]) {
    std::memset(buffer_, 0, static_cast<size_t>(size_));
}

CCircularBuffer::~CCircularBuffer() {
    delete[] buffer_;
}

int CCircularBuffer::GetValidCount() const {
    int n = tail_ - head_;
    // Negative once the tail has wrapped: size 10, head 8, tail 3 gives -5 + 10 = 5.
    return n < 0 ? n + size_ : n;
}

void CCircularBuffer::PutData(const uint8_t* data, int n) {
    if (n <= 0)
        return;
    if (n > FreeCount())
        n = FreeCount();
    // An exact fit must take the other branch, so the tail becomes 0 and not size_: size 10, tail
    // 8, n 2 copies 2 + 0 bytes.
    if (tail_ + n < size_) {
        std::memcpy(buffer_ + tail_, data, static_cast<size_t>(n));
        tail_ += n;
    } else {
        int first = size_ - tail_;
        std::memcpy(buffer_ + tail_, data, static_cast<size_t>(first));
        std::memcpy(buffer_, data + first, static_cast<size_t>(n - first));
        tail_ = n + tail_ - size_;
    }
}

int CCircularBuffer::GetData(uint8_t* out) {
    int n = GetValidCount();
    PeekData(out, n);
    head_ = tail_;
    return n;
}

void CCircularBuffer::PeekData(uint8_t* out, int n) const {
    int have = GetValidCount();
    if (n > have)
        n = have;
    if (n <= 0)
        return;
    int first = size_ - head_;
    if (n <= first) {
        std::memcpy(out, buffer_ + head_, static_cast<size_t>(n));
    } else {
        std::memcpy(out, buffer_ + head_, static_cast<size_t>(first));
        std::memcpy(out + first, buffer_, static_cast<size_t>(n - first));
    }
}

bool CCircularBuffer::HeadIncrease(int n) {
    if (n == 1 || n == 3)
        LogInputLine(gSkipStep, ">>>>>CCircularBuffer::HeadIncrease(%d)", n);
    // Clamped so the head cannot pass the tail, which would make consumed bytes count as stored.
    if (n > GetValidCount())
        n = GetValidCount();
    if (n > 0)
        head_ = (head_ + n) % size_;
    return head_ != tail_;
}
