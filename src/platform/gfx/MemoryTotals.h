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
    // What the GL driver was asked to keep for the device's textures and depth buffers (the
    // levels' storage at the size of their internal format): a software driver keeps it in the
    // process's own memory, beside the device's copy counted above.
    uint64_t driverBytes = 0, driverObjects = 0;
};

MemoryTotals CurrentMemoryTotals();

// Called by the device objects themselves.
void CountSurfaceBytes(D3DFORMAT format, int64_t bytes);
void CountBufferBytes(bool index, int64_t bytes);
// bytes > 0 with a new object: one more object; bytes < 0 with gone: one fewer.
void CountDriverBytes(int64_t bytes, int objects);

}  // namespace platform::gfx
