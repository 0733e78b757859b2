#pragma once
// What the device objects of the process hold in system memory now: the pixels of every
// surface by format (a texture's levels count under the texture's format) and the bytes of the
// vertex and index buffers. Kept as the objects are made, filled and destroyed, for the
// client's memory budget; reading it takes one lock and copies a short list.
#include <cstdint>
#include <vector>

#include "platform/gfx/Types.h"

namespace platform::gfx {

struct MemoryTotals {
    struct Surfaces {
        D3DFORMAT format;
        uint64_t bytes;
        uint64_t count;  // surfaces of the format whose pixels are held
    };
    std::vector<Surfaces> surfaces;  // in format order
    uint64_t vertexBufferBytes = 0, vertexBuffers = 0;
    uint64_t indexBufferBytes = 0, indexBuffers = 0;
};

MemoryTotals CurrentMemoryTotals();

// Called by the device objects themselves.
void CountSurfaceBytes(D3DFORMAT format, int64_t bytes);
void CountBufferBytes(bool index, int64_t bytes);

}  // namespace platform::gfx
