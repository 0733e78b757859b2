#pragma once
// The render layer's result codes in words: the symbolic name of a code and a one-line
// description, as the engine's error box shows them.
#include "platform/gfx/Types.h"

namespace platform::gfx {

// The code's name ("D3DERR_INVALIDCALL"); "Unknown" for a code the render layer never returns.
const char* DXGetErrorString(HRESULT code);
// What the code means; "n/a" for an unknown code.
const char* DXGetErrorDescription(HRESULT code);

}  // namespace platform::gfx
