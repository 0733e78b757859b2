/*
 * Packs a D3DCOLOR into the bytes of one pixel and unpacks it again. Both directions go through a
 * 32-bit word stored low byte first, and a switch on the format places the channels in it.
 * Channels narrower than eight bits lose their low bits when encoded and are scaled back to 0..255
 * when decoded, so a round trip can change a colour slightly.
 */
#include "platform/gfx/PixelFormat.h"

#include <cstring>

namespace platform::gfx {

namespace {

// Cuts a channel to its top bits without rounding: 0x80 kept to 5 bits gives 16.
uint32_t Bits(D3DCOLOR c, int shift, int keep) {
    return ((c >> shift) & 0xFF) >> (8 - keep);
}

// Scales with rounding to nearest, so the largest value becomes 255: for 5 bits, 16 gives (16 *
// 255 + 15) / 31 = 132. Zero bits are answered first because the division would be by zero.
uint8_t Expand(uint32_t v, int bits) {
    return uint8_t(bits == 0 ? 0xFF : (v * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1));
}

}  // namespace

void EncodePixel(D3DFORMAT format, D3DCOLOR c, uint8_t* out) {
    uint32_t v = 0;
    UINT bytes = FormatBits(format) / 8;
    switch (format) {
        case D3DFMT_A8R8G8B8:
            v = c;
            break;
        case D3DFMT_X8R8G8B8:
            v = c | 0xFF000000u;
            break;
        case D3DFMT_A8B8G8R8:
            // Alpha and green stay in place while red and blue change places.
            v = (c & 0xFF00FF00u) | ((c >> 16) & 0xFF) | ((c & 0xFF) << 16);
            break;
        case D3DFMT_X8B8G8R8:
            v = 0xFF000000u | (c & 0x0000FF00u) | ((c >> 16) & 0xFF) | ((c & 0xFF) << 16);
            break;
        case D3DFMT_R8G8B8:
            v = c & 0xFFFFFF;
            break;
        case D3DFMT_R5G6B5:
            v = (Bits(c, 16, 5) << 11) | (Bits(c, 8, 6) << 5) | Bits(c, 0, 5);
            break;
        case D3DFMT_X1R5G5B5:
            // The unused top bit is written as 1, like the unused byte of the X8 formats.
            v = 0x8000 | (Bits(c, 16, 5) << 10) | (Bits(c, 8, 5) << 5) | Bits(c, 0, 5);
            break;
        case D3DFMT_A1R5G5B5:
            v = (Bits(c, 24, 1) << 15) | (Bits(c, 16, 5) << 10) | (Bits(c, 8, 5) << 5) |
                Bits(c, 0, 5);
            break;
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4:
            v = (Bits(c, 24, 4) << 12) | (Bits(c, 16, 4) << 8) | (Bits(c, 8, 4) << 4) |
                Bits(c, 0, 4);
            if (format == D3DFMT_X4R4G4B4)
                v |= 0xF000;
            break;
        case D3DFMT_A8:
            v = c >> 24;
            break;
        case D3DFMT_L8:
            // Luminance comes from red alone; decoding spreads it over all three channels.
            v = (c >> 16) & 0xFF;
            break;
        case D3DFMT_A8L8:
            v = ((c >> 16) & 0xFF) | ((c >> 24) << 8);
            break;
        default:
            v = 0;
            break;
    }
    // At most four bytes are written, so for a wider format the caller sets the rest.
    for (UINT i = 0; i < bytes && i < 4; ++i)
        out[i] = uint8_t(v >> (8 * i));
}

D3DCOLOR DecodePixel(D3DFORMAT format, const uint8_t* in) {
    uint32_t v = 0;
    UINT bytes = FormatBits(format) / 8;
    for (UINT i = 0; i < bytes && i < 4; ++i)
        v |= uint32_t(in[i]) << (8 * i);
    auto argb = [](uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
        return D3DCOLOR_ARGB(a, r, g, b);
    };
    switch (format) {
        case D3DFMT_A8R8G8B8:
            return v;
        case D3DFMT_X8R8G8B8:
            return v | 0xFF000000u;
        case D3DFMT_A8B8G8R8:
            return (v & 0xFF00FF00u) | ((v >> 16) & 0xFF) | ((v & 0xFF) << 16);
        case D3DFMT_X8B8G8R8:
            return 0xFF000000u | (v & 0xFF00u) | ((v >> 16) & 0xFF) | ((v & 0xFF) << 16);
        case D3DFMT_R8G8B8:
            return v | 0xFF000000u;
        case D3DFMT_R5G6B5:
            return argb(0xFF, Expand(v >> 11, 5), Expand((v >> 5) & 63, 6), Expand(v & 31, 5));
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
            return argb(format == D3DFMT_A1R5G5B5 ? ((v >> 15) ? 0xFF : 0) : 0xFF,
                        Expand((v >> 10) & 31, 5), Expand((v >> 5) & 31, 5), Expand(v & 31, 5));
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4:
            return argb(format == D3DFMT_A4R4G4B4 ? Expand(v >> 12, 4) : 0xFF,
                        Expand((v >> 8) & 15, 4), Expand((v >> 4) & 15, 4), Expand(v & 15, 4));
        case D3DFMT_A8:
            // There is no colour to restore, so the result is black with the stored alpha.
            return v << 24;
        case D3DFMT_L8:
            return argb(0xFF, v, v, v);
        case D3DFMT_A8L8:
            return argb(v >> 8, v & 0xFF, v & 0xFF, v & 0xFF);
        default:
            return 0;
    }
}

}  // namespace platform::gfx
