/*
 * Reads and writes little-endian fields through a cursor over a byte buffer, and adds key
 * scrambling and small text helpers. Reads test the space left with Fits or Available and move the
 * cursor by the full field width even when the data is short, so a truncated record yields zeros
 * instead of an error. Writes call Grow first, which may replace the buffer, and then store at the
 * cursor. Reading and writing share one position, and the mode is only recorded, not enforced.
 */
#include "framework/MemArchive.h"

#include <cctype>
#include <cstring>

#include "framework/DataContract.h"

namespace {

void XorWithKey(uint8_t* buffer, int n, std::string_view key) {
    // An empty key must leave here, since the index below is taken modulo the key length.
    if (!buffer || n <= 0 || key.empty())
        return;
    const size_t k = key.size();
    for (int i = 0; i < n; ++i)
        buffer[i] ^= static_cast<uint8_t>(key[static_cast<size_t>(i) % k]);
}

}  // namespace

// A null buffer or a negative size becomes size 0, so every fixed-width read yields 0. The
// destructor leaves this buffer to the caller.
MemArchive::MemArchive(int mode, uint8_t* buffer, int size)
    : mode_(mode), buffer_(buffer), owned_(false), size_(buffer ? (size > 0 ? size : 0) : 0) {}

// A size of 0 or less becomes 1, because Grow divides by the current size.
MemArchive::MemArchive(int mode, int initialSize)
    : mode_(mode), buffer_(nullptr), owned_(true), size_(initialSize > 0 ? initialSize : 1) {
    buffer_ = new uint8_t[static_cast<size_t>(size_)]();
}

MemArchive::~MemArchive() {
    if (owned_)
        delete[] buffer_;
}

bool MemArchive::Fits(int w) const {
    // Unsigned, so that a position pushed past 2^31 by long runs of reads still reads 0.
    return static_cast<uint64_t>(static_cast<uint32_t>(position_)) + static_cast<uint32_t>(w) <=
           static_cast<uint64_t>(static_cast<uint32_t>(size_));
}

MemArchive& MemArchive::ReadByte(uint8_t& v) {
    v = Fits(1) ? buffer_[position_] : 0;
    position_ += 1;
    return *this;
}
MemArchive& MemArchive::ReadShort(int16_t& v) {
    // The codec advances a copy, so the position moves by exactly 2 whether or not the field
    // fitted.
    int at = position_;
    v = 0;
    if (Fits(2))
        BufReadShort(buffer_, &v, &at);
    position_ += 2;
    return *this;
}
MemArchive& MemArchive::ReadUInt(uint32_t& v) {
    int at = position_;
    v = 0;
    if (Fits(4))
        BufReadDword(buffer_, &v, &at);
    position_ += 4;
    return *this;
}
MemArchive& MemArchive::ReadInt(int32_t& v) {
    uint32_t u;
    ReadUInt(u);
    v = static_cast<int32_t>(u);
    return *this;
}
MemArchive& MemArchive::ReadFloat(float& v) {
    uint32_t u;
    ReadUInt(u);
    // Copies the bit pattern, not the numeric value; a read past the end gives 0.0.
    std::memcpy(&v, &u, 4);
    return *this;
}

// Zero and negative counts are ignored, so the cursor cannot be moved back. Going past the end is
// allowed, and later reads then give 0.
MemArchive& MemArchive::Skip(int n) {
    if (n > 0)
        position_ += n;
    return *this;
}

namespace {
// The bytes of a string of length n at pos, clipped to the buffer.
int Available(int pos, int n, int size) {
    if (pos < 0 || pos >= size)
        return 0;
    // Compares with the space left rather than adding pos and n, which could overflow: size 10,
    // pos 7 and n 5 give 3.
    return n < size - pos ? n : size - pos;
}
}  // namespace

MemArchive& MemArchive::ReadStringZ(StringZ& s) {
    uint8_t n;
    ReadByte(n);
    int avail = Available(position_, n, size_);
    s.assign(avail > 0 ? reinterpret_cast<const char*>(buffer_ + position_) : "", avail);
    // Moves by the stored length, not the clipped one, as the fixed-width reads do.
    position_ += n;
    return *this;
}

MemArchive& MemArchive::ReadStringEx(StringEx& s) {
    int16_t raw;
    ReadShort(raw);
    // Goes through uint16_t so that lengths from 32,768 up do not turn negative: a raw -1 means
    // 65,535.
    int n = static_cast<uint16_t>(raw);
    int avail = Available(position_, n, size_);
    s.assign(avail > 0 ? reinterpret_cast<const char*>(buffer_ + position_) : "", avail);
    position_ += n;
    return *this;
}

// Makes room for w bytes at the cursor by enlarging the buffer to a multiple of its size: size 16,
// position 14 and w 4 need 18, so k is 2 and the new size 32. Only the bytes before the cursor are
// copied; the rest are zero. A caller's buffer is copied but not freed, and from then on the
// archive writes to its own, so results must be taken from buffer().
void MemArchive::Grow(int w) {
    int64_t need = static_cast<int64_t>(position_) + w;
    if (size_ >= need)
        return;
    int64_t k = need / size_ + 1;  // the smallest k with size * k > position + w
    int64_t newSize = static_cast<int64_t>(size_) * k;
    auto* grown = new uint8_t[static_cast<size_t>(newSize)]();
    if (buffer_ && position_ > 0)
        std::memcpy(grown, buffer_, static_cast<size_t>(position_));
    if (owned_)
        delete[] buffer_;
    buffer_ = grown;
    owned_ = true;
    size_ = static_cast<int>(newSize);
}

MemArchive& MemArchive::WriteByte(uint8_t v) {
    Grow(1);
    buffer_[position_++] = v;
    return *this;
}
MemArchive& MemArchive::WriteShort(uint16_t v) {
    Grow(2);
    BufWriteShort(buffer_, v, &position_);
    return *this;
}
MemArchive& MemArchive::WriteInt(uint32_t v) {
    Grow(4);
    BufWriteInt(buffer_, static_cast<int32_t>(v), &position_);
    return *this;
}
MemArchive& MemArchive::WriteStringEx(const StringEx& s) {
    // Longer text is cut so that the 16-bit length always matches the bytes that follow.
    int n = s.length() > 0xFFFF ? 0xFFFF : s.length();
    WriteShort(static_cast<uint16_t>(n));
    if (n > 0) {
        // Grow may replace buffer_, so the destination address is formed only afterwards.
        Grow(n);
        std::memcpy(buffer_ + position_, s.str().data(), static_cast<size_t>(n));
        position_ += n;
    }
    return *this;
}
MemArchive& MemArchive::WriteText(const char* text) {
    // A C string goes on the wire as the StringEx made from it.
    return WriteStringEx(StringEx(text ? std::string_view(text) : std::string_view()));
}
MemArchive& MemArchive::WriteStringZ(std::string_view s) {
    int n = s.size() > 255 ? 255 : static_cast<int>(s.size());
    WriteByte(static_cast<uint8_t>(n));
    if (n > 0) {
        Grow(n);
        std::memcpy(buffer_ + position_, s.data(), static_cast<size_t>(n));
        position_ += n;
    }
    return *this;
}

// Works from the start of the buffer whatever the position; n is clipped to the size, and 0 or
// less does nothing.
void MemArchive::Descramble(int n) {
    if (n > size_)
        n = size_;
    XorWithKey(buffer_, n, datacontract::ArchiveScrambleKey());
}

void ScrambleConfigData(uint8_t* buffer, int length) {
    XorWithKey(buffer, length, datacontract::ConfigScrambleKey());
}

// The returned offset is relative to src, so a caller adds it to reach the next token: "  ab\tcd"
// gives "ab" and 5. A token too long for dst is cut but still skipped whole, and a null dst only
// measures.
int NextToken(char* dst, int dstSize, const char* src) {
    if (dst && dstSize > 0)
        dst[0] = 0;
    if (!src)
        return 0;
    int i = 0;
    while (src[i] == ' ' || src[i] == '\t')
        ++i;
    if (src[i] == 0)
        return 0;
    int n = 0;
    while (src[i] != 0 && src[i] != ' ' && src[i] != '\t') {
        if (dst && n < dstSize - 1)
            dst[n++] = src[i];
        ++i;
    }
    if (dst && dstSize > 0)
        dst[n] = 0;
    while (src[i] == ' ' || src[i] == '\t')
        ++i;
    return i;
}

uint32_t HashDjb2(const char* text) {
    uint32_t h = 5381;
    if (!text)
        return h;
    // Bytes count as signed on every platform, so 0xFF adds -1 rather than 255, and changing that
    // would change the hashes of non-ASCII text. "a" gives 5381 * 33 + 97 = 177670.
    for (const char* p = text; *p; ++p)
        h = h * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    return h;
}

std::string Int64ToString(int64_t value) {
    return std::to_string(value);
}

// The extension is given without its dot and compared, ignoring case, with what follows the last
// dot: "a.tar.gz" matches "GZ" but not "tar.gz".
bool HasExtension(const char* path, const char* extension) {
    if (!path || !extension)
        return false;
    const char* dot = std::strrchr(path, '.');
    if (!dot)
        return false;
    const char* a = dot + 1;
    const char* b = extension;
    // The casts matter because tolower is undefined for negative values other than EOF.
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) !=
            std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == 0 && *b == 0;
}
