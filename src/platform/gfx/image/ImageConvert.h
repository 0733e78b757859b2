#pragma once
// Format and size conversion of CPU images. Every conversion passes through A8R8G8B8: 16-bit
// formats are widened by bit replication and narrowed with rounding; DXT goes through libsquish.
#include <cstdint>

#include "platform/gfx/image/Image.h"

namespace platform::gfx::image {

// Every level and face of src in the format dst (a copy when the formats match).
Status ConvertFormat(const Image& src, Format dst, Image* out);

// Pixels whose A8R8G8B8 value equals key become transparent black (0x00000000), as the D3DX
// loaders do; formats without alpha read as opaque, so 0xFFFF00FF matches opaque magenta.
// The image must be A8R8G8B8; other formats return InvalidCall.
Status ApplyColorKey(Image& argb, uint32_t key);

// Level 0 of every face scaled to width x height with an area-weighted box filter (the result has
// one level, A8R8G8B8). With point set, nearest-neighbour sampling; with crop set, no scaling at
// all: the source is copied to the top-left corner and the rest stays transparent black.
enum class ResizeFilter { Box, Point, Crop };
Status Resize(const Image& src, uint32_t width, uint32_t height, Image* out,
              ResizeFilter filter = ResizeFilter::Box);

// Replaces the levels below level 0 with a chain of `levels` levels (0 = down to 1x1), each the
// 2x2 box average of the one above. A8R8G8B8 only.
Status GenerateMips(Image& argb, uint32_t levels);

// One pixel of a storable uncompressed format widened to A8R8G8B8, and the reverse.
uint32_t DecodePixel(Format f, const uint8_t* p);
void EncodePixel(Format f, uint32_t argb, uint8_t* p);

}  // namespace platform::gfx::image
