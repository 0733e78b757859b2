#pragma once
// The 4x4 product the sky, the pre-game object set and the map meshes share.
#include "platform/gfx/d3dx/D3DXMath.h"

// a x b with row vectors: element (r, c) = sum over k of a(r, k) x b(k, c). The product is
// returned by value, so it is reentrant and either operand may be where the caller stores it.
platform::gfx::D3DXMATRIX MultiplyMatrix(const platform::gfx::D3DXMATRIX& a,
                                         const platform::gfx::D3DXMATRIX& b);
