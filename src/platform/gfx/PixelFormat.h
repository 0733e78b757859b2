// Conversion of single pixels between D3DCOLOR (A8R8G8B8) and the uncompressed formats.
#pragma once

#include "platform/gfx/Types.h"

namespace platform::gfx {

// Writes FormatBits(format)/8 bytes; formats without a colour encoding write zeros.
void EncodePixel(D3DFORMAT format, D3DCOLOR color, uint8_t* out);
// Reads one pixel back as A8R8G8B8 (alpha 0xFF for formats without alpha).
D3DCOLOR DecodePixel(D3DFORMAT format, const uint8_t* in);

}  // namespace platform::gfx
