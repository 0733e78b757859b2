#pragma once
// A fixed-capacity pool of elements handed out and taken back by a used flag: the sprites of a
// sprite instance, the particles of a particle system. It allocates nothing after construction;
// a handed-out element starts as a copy of the template element. It sits this low because the
// characters' effect records own one, and the effects above them share the same type.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "framework/Log.h"

template <class T, int N>
class CRecyclingArray {
    static_assert(N > 0, "a pool holds at least one element");

public:
    CRecyclingArray() = default;
    virtual ~CRecyclingArray() = default;
    CRecyclingArray(const CRecyclingArray&) = delete;
    CRecyclingArray& operator=(const CRecyclingArray&) = delete;

    // A free element set to the template, or null when every element is in use. The search
    // starts at the element handed out last, so elements go round the array in turn.
    T* New() {
        if (count_ >= N)
            return nullptr;
        int index = lastIndex_;
        for (int tries = 0; tries < N && used_[index]; ++tries)
            index = index + 1 < N ? index + 1 : 0;
        if (used_[index]) {
            // Count and flags disagree: only New and Delete change them, so this is a fault of
            // ours. The pool stays usable; the caller simply spawns nothing this time.
            LogLine("TArrayElement::New(): internal logic error.");
            return nullptr;
        }
        elements_[index] = template_;
        used_[index] = 1;
        ++count_;
        lastIndex_ = index;
        return &elements_[index];
    }

    // Takes an element back; false (and nothing changed) for an element that is not in use or
    // an address that is not one of this pool's elements.
    bool Delete(const T* element) {
        if (count_ == 0 || element == nullptr)
            return false;
        const int index = IndexOf(element);
        if (index < 0 || !used_[index])
            return false;
        used_[index] = 0;
        --count_;
        return true;
    }

    T& GetAt(int index) { return elements_[index]; }
    const T& GetAt(int index) const { return elements_[index]; }
    // False for an index outside the pool.
    bool IsUsed(int index) const { return index >= 0 && index < N && used_[index] != 0; }
    // The first element in use at index `from` or after, Capacity() when there is none. The
    // draws walk their pools in index order every frame: runs of free elements are passed over
    // eight flags at a time.
    int NextUsed(int from) const {
        int i = from < 0 ? 0 : from;
        while (i < N) {
            if (i % 8 == 0 && i + 8 <= N) {
                uint64_t flags = 0;
                std::memcpy(&flags, &used_[i], sizeof flags);
                if (flags == 0) {
                    i += 8;
                    continue;
                }
            }
            if (used_[i])
                return i;
            ++i;
        }
        return N;
    }
    int GetCount() const { return count_; }
    int GetFreeCount() const { return N - count_; }
    static constexpr int Capacity() { return N; }
    int LastIndex() const { return lastIndex_; }
    T& Template() { return template_; }
    const T& Template() const { return template_; }

private:
    // The element's index when the address is exactly one of the elements, else -1. Compared as
    // integers: an address from elsewhere must not be subtracted as a pointer into this array.
    int IndexOf(const T* element) const {
        const auto first = reinterpret_cast<std::uintptr_t>(&elements_[0]);
        const auto at = reinterpret_cast<std::uintptr_t>(element);
        if (at < first)
            return -1;
        const std::uintptr_t offset = at - first;
        if (offset % sizeof(T) != 0 || offset / sizeof(T) >= static_cast<std::uintptr_t>(N))
            return -1;
        return static_cast<int>(offset / sizeof(T));
    }

    int32_t count_ = 0;
    T elements_[N];
    uint8_t used_[N] = {};
    int32_t lastIndex_ = 0;
    T template_{};
};
