#pragma once
// How values pass to the device: a float render or sampler state as its bits, a matrix as the
// layout-identical plain one.
#include <bit>

#include "platform/gfx/Types.h"
#include "platform/gfx/d3dx/D3DXMath.h"

namespace platform::gfx {

constexpr DWORD FloatBits(float f) {
    return std::bit_cast<DWORD>(f);
}

inline const D3DMATRIX* AsDeviceMatrix(const D3DXMATRIX& m) {
    return reinterpret_cast<const D3DMATRIX*>(&m);
}

}  // namespace platform::gfx
