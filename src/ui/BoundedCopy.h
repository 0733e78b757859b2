#pragma once
// The controls keep their texts in fixed char buffers: a copy into one stops one short of its
// size and always ends the text (a null source gives the empty text).
#include <cstddef>
#include <cstring>

namespace uitext {

inline void CopyBounded(char* dst, size_t size, const char* src) {
    size_t n = src ? strnlen(src, size - 1) : 0;
    if (n)
        std::memmove(dst, src, n);
    dst[n] = '\0';
}

}  // namespace uitext
