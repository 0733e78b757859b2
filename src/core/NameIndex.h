#pragma once
// A map from names to 16-bit values, laid out for look-ups that miss the cache: one flat,
// power-of-two array of 16-byte slots probed linearly, each slot holding the name's 32-bit hash,
// its length, where its bytes are in one contiguous arena, and the value. A hit costs the hash of
// the key, usually one cache line of slots and one compare against the arena; the value is in the
// slot, so what the caller does with it need not wait for the compare's bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace rozu {

namespace name_bytes {
inline uint64_t Load64(const char* at) {
    uint64_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}
inline uint64_t Load32(const char* at) {
    uint32_t v;
    std::memcpy(&v, at, sizeof v);
    return v;
}
// The two halves of the 128-bit product of a and b, xored; from 64-bit products alone.
inline uint64_t FoldBy64BitProducts(uint64_t a, uint64_t b) {
    const uint64_t aLo = a & 0xFFFFFFFFu, aHi = a >> 32, bLo = b & 0xFFFFFFFFu, bHi = b >> 32;
    const uint64_t lo = aLo * bLo, mid1 = aHi * bLo, mid2 = aLo * bHi, hi = aHi * bHi;
    const uint64_t cross = (lo >> 32) + (mid1 & 0xFFFFFFFFu) + (mid2 & 0xFFFFFFFFu);
    const uint64_t low = (cross << 32) | (lo & 0xFFFFFFFFu);
    const uint64_t high = hi + (mid1 >> 32) + (mid2 >> 32) + (cross >> 32);
    return low ^ high;
}
inline uint64_t Fold(uint64_t a, uint64_t b) {
#if defined(__SIZEOF_INT128__)
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
#else
    return FoldBy64BitProducts(a, b);
#endif
}
// Where the middle one of three 16-byte blocks starts for 16 < n <= 48: with the first block
// and the last (ending at n), it covers every byte. No branch depends on n within the range,
// so names of mixed lengths (a path's numbered files) cost no mispredicted branches.
inline size_t MiddleBlock(size_t n) {
    return n - 16 < 16 ? n - 16 : 16;
}
}  // namespace name_bytes

// A 64-bit hash of a byte string, its 16-byte blocks folded by 128-bit products. Not for
// adversarial input; names that share long prefixes still spread over all bits.
inline uint64_t HashNameBytes(const char* p, size_t n) {
    using namespace name_bytes;
    constexpr uint64_t k0 = 0x9E3779B97F4A7C15ull;
    constexpr uint64_t k1 = 0xC2B2AE3D27D4EB4Full;
    constexpr uint64_t k2 = 0x165667B19E3779F9ull;
    constexpr uint64_t k3 = 0xD6E8FEB86659FD93ull;
    uint64_t h = k0 ^ (static_cast<uint64_t>(n) * k1);
    uint64_t a = 0, b = 0;
    if (n > 16) {
        size_t rest = n;
        while (rest > 48) {
            h = Fold(Load64(p) ^ k1, Load64(p + 8) ^ h);
            p += 16;
            rest -= 16;
        }
        const char* middle = p + MiddleBlock(rest);
        h = Fold(Load64(p) ^ k1, Load64(p + 8) ^ h);
        h = Fold(Load64(middle) ^ k2, Load64(middle + 8) ^ h);
        a = Load64(p + rest - 16);
        b = Load64(p + rest - 8);
    } else if (n > 8) {
        a = Load64(p);
        b = Load64(p + n - 8);  // overlaps the first eight
    } else if (n >= 4) {
        a = Load32(p);
        b = Load32(p + n - 4);
    } else if (n > 0) {
        a = (static_cast<uint64_t>(static_cast<unsigned char>(p[0])) << 16) |
            (static_cast<uint64_t>(static_cast<unsigned char>(p[n >> 1])) << 8) |
            static_cast<unsigned char>(p[n - 1]);
    }
    return Fold(a ^ k2, b ^ h ^ k3);
}

// Whether n bytes at a and b are the same; like the hash, without branches on n from 17 to 48.
inline bool SameNameBytes(const char* a, const char* b, size_t n) {
    using namespace name_bytes;
    auto differ16 = [](const char* x, const char* y) {
        return (Load64(x) ^ Load64(y)) | (Load64(x + 8) ^ Load64(y + 8));
    };
    if (n > 48)
        return std::memcmp(a, b, n) == 0;
    if (n > 16) {
        const size_t m = MiddleBlock(n);
        return (differ16(a, b) | differ16(a + m, b + m) | differ16(a + n - 16, b + n - 16)) == 0;
    }
    if (n >= 8)
        return ((Load64(a) ^ Load64(b)) | (Load64(a + n - 8) ^ Load64(b + n - 8))) == 0;
    if (n >= 4)
        return ((Load32(a) ^ Load32(b)) | (Load32(a + n - 4) ^ Load32(b + n - 4))) == 0;
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

class NameIndex {
public:
    NameIndex() = default;
    NameIndex(const NameIndex&) = delete;
    NameIndex& operator=(const NameIndex&) = delete;

    // The name's value, or `absent` when the name has no entry.
    uint16_t Find(std::string_view name, uint16_t absent) const {
        if (count_ == 0 || name.size() > kMaxLength)
            return absent;
        const uint32_t h = Hash(name);
        for (size_t i = h & mask_;; i = (i + 1) & mask_) {
            const Slot& s = slots_[i];
            if (!s.used)
                return absent;  // the load limit keeps an empty slot in every probe run
            if (s.hash == h && s.length == name.size() && SameBytes(s, i, name))
                return s.value;
        }
    }
    bool Contains(std::string_view name) const;

    // Sets the name's value. True when the entry is new; false when an entry of the name was
    // overwritten, its earlier value then left in *previous.
    bool Assign(std::string_view name, uint16_t value, uint16_t* previous);
    // Removes the name's entry; false when it had none.
    bool Erase(std::string_view name);
    void Clear();

    size_t Size() const { return count_; }
    size_t SlotCount() const { return mask_ + (slots_ ? 1 : 0); }
    size_t ArenaBytes() const { return arena_.size(); }

private:
    struct Slot {
        uint32_t hash;
        uint32_t length;
        uint32_t offset;  // of a long name's bytes in the arena
        uint16_t value;
        uint16_t used;
    };
    // A name of up to this many bytes is kept in the slot's own place of a second array, at an
    // address known from the slot's index alone: a look-up reads its slot and its bytes side by
    // side instead of waiting for the slot to tell where the bytes are (two misses in a row at
    // thousands of names). Longer names go to the arena.
    static constexpr size_t kInlineBytes = 48;
    static_assert(sizeof(Slot) == 16, "four slots to a cache line");
    // Lengths and arena offsets are 32-bit.
    static constexpr size_t kMaxLength = 0xFFFFFFFFu;

    static uint32_t Hash(std::string_view name) {
        const uint64_t h = HashNameBytes(name.data(), name.size());
        return static_cast<uint32_t>(h) ^ static_cast<uint32_t>(h >> 32);
    }
    const char* BytesOf(const Slot& s, size_t i) const {
        return s.length <= kInlineBytes ? inline_.get() + i * kInlineBytes
                                        : arena_.data() + s.offset;
    }
    bool SameBytes(const Slot& s, size_t i, std::string_view name) const {
        return SameNameBytes(BytesOf(s, i), name.data(), name.size());
    }
    // Puts slot `from`'s entry (slot and inline bytes) at `to`, of the same or another table.
    static void MoveEntry(const Slot* fromSlots, const char* fromInline, size_t from, Slot* toSlots,
                          char* toInline, size_t to) {
        toSlots[to] = fromSlots[from];
        if (fromSlots[from].length <= kInlineBytes)
            std::memcpy(toInline + to * kInlineBytes, fromInline + from * kInlineBytes,
                        kInlineBytes);
    }
    // The slot of the name, or SIZE_MAX.
    size_t Locate(std::string_view name, uint32_t h) const;
    void Rehash(size_t slotCount);
    void CompactArena();

    std::unique_ptr<Slot[]> slots_;
    std::unique_ptr<char[]> inline_;  // kInlineBytes a slot
    size_t mask_ = 0;   // slot count - 1 (0 with no slots)
    size_t count_ = 0;  // used slots
    std::string arena_;
    size_t deadBytes_ = 0;  // bytes of the arena no slot refers to
};

}  // namespace rozu
