#pragma once
// Releasing a pooled engine resource (buffers, textures) that a holder keeps one reference of.
#include <cstdint>

#include "core/EngineContext.h"

namespace rozu {

// Releases the reference and clears the pointer; a count left above zero is reported (a pooled
// count that goes below zero says nothing).
template <class T>
void ReleasePooled(T*& p) {
    if (!p)
        return;
    const int left = p->Release();
    if (left > 0)
        ReportNonZeroRelease(static_cast<uint32_t>(left));
    p = nullptr;
}

}  // namespace rozu
