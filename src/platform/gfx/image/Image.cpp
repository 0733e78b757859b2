/*
 * Works out how many bytes a picture takes in each pixel format, and builds zero-filled images
 * from that arithmetic. BitsPerPixel is the base: IsStorable, the row pitch and the level size all
 * follow from it, except that block-compressed formats count 4x4 blocks of 8 or 16 bytes.
 * Image::Create checks its arguments, then gives each surface exactly LevelSize bytes for its
 * level. The pixel accessors rely on that layout and check neither bounds nor format themselves.
 */
#include "platform/gfx/image/Image.h"

#include <algorithm>

namespace platform::gfx::image {

const char* StatusName(Status s) {
    switch (s) {
        case Status::Ok:
            return "ok";
        case Status::InvalidData:
            return "invalid data";
        case Status::Unsupported:
            return "unsupported";
        case Status::NotFound:
            return "not found";
        case Status::InvalidCall:
            return "invalid call";
        case Status::WriteFailed:
            return "write failed";
    }
    return "?";
}

bool IsCompressed(Format f) {
    switch (f) {
        case Format::DXT1:
        case Format::DXT2:
        case Format::DXT3:
        case Format::DXT4:
        case Format::DXT5:
            return true;
        default:
            return false;
    }
}

bool IsStorable(Format f) {
    // P8 has a bit count of 8, so it has to be excluded by name; a number outside the enumeration
    // has 0 bits and is refused by the first test.
    return BitsPerPixel(f) != 0 && f != Format::P8;
}

uint32_t BitsPerPixel(Format f) {
    switch (f) {
        case Format::A8R8G8B8:
        case Format::X8R8G8B8:
            return 32;
        case Format::R8G8B8:
            return 24;
        case Format::R5G6B5:
        case Format::X1R5G5B5:
        case Format::A1R5G5B5:
        case Format::A4R4G4B4:
        case Format::X4R4G4B4:
        case Format::A8L8:
            return 16;
        case Format::A8:
        case Format::L8:
        case Format::P8:
            return 8;
        case Format::DXT1:
            return 4;
        case Format::DXT2:
        case Format::DXT3:
        case Format::DXT4:
        case Format::DXT5:
            return 8;
        case Format::Unknown:
            break;
    }
    return 0;
}

uint32_t RowPitch(Format f, uint32_t width) {
    if (IsCompressed(f)) {
        // Partial blocks count as whole ones: a DXT1 row 5 pixels wide is (5 + 3) / 4 = 2 blocks,
        // 16 bytes.
        return ((width + 3) / 4) * (f == Format::DXT1 ? 8u : 16u);
    }
    return width * (BitsPerPixel(f) / 8);
}

uint32_t RowCount(Format f, uint32_t height) {
    return IsCompressed(f) ? (height + 3) / 4 : height;
}

uint64_t LevelSize(Format f, uint32_t width, uint32_t height) {
    uint64_t pitch;
    if (IsCompressed(f)) {
        // Widened before the addition and the product, so neither wraps at 32 bits. A 5x5 DXT5
        // level has a pitch of 32 and 2 rows, 64 bytes.
        pitch = ((uint64_t(width) + 3) / 4) * (f == Format::DXT1 ? 8u : 16u);
    } else {
        pitch = uint64_t(width) * (BitsPerPixel(f) / 8);
    }
    uint64_t rows = IsCompressed(f) ? (uint64_t(height) + 3) / 4 : height;
    return pitch * rows;
}

uint32_t FullMipCount(uint32_t width, uint32_t height) {
    // The longer side decides, since the shorter one stays at 1 once it gets there: 256x64 has 9
    // levels.
    uint32_t m = std::max(width, height);
    uint32_t n = 1;
    while (m > 1) {
        m >>= 1;
        ++n;
    }
    return n;
}

uint32_t NextPowerOfTwo(uint32_t n) {
    uint32_t p = 1;
    // The second test ends the loop at the top bit, because one more shift would make p 0 and the
    // loop endless. An n above 0x80000000 therefore gets 0x80000000.
    while (p < n && p < 0x80000000u) {
        p <<= 1;
    }
    return p;
}

Image Image::Create(Format format, uint32_t width, uint32_t height, uint32_t mipLevels,
                    uint32_t faces) {
    Image img;
    if (!IsStorable(format) || width == 0 || height == 0 || width > kMaxDimension ||
        height > kMaxDimension || (faces != 1 && faces != 6) || mipLevels == 0 ||
        mipLevels > FullMipCount(width, height)) {
        return img;
    }
    // These fields come before the loop below, since Surface, LevelWidth and LevelHeight read
    // them.
    img.format = format;
    img.width = width;
    img.height = height;
    img.mipLevels = mipLevels;
    img.faces = faces;
    img.surfaces.resize(size_t(faces) * mipLevels);
    for (uint32_t f = 0; f < faces; ++f) {
        for (uint32_t l = 0; l < mipLevels; ++l) {
            img.Surface(f, l).assign(
                size_t(LevelSize(format, img.LevelWidth(l), img.LevelHeight(l))), 0);
        }
    }
    return img;
}

uint32_t Image::LevelWidth(uint32_t level) const {
    // Shifting a 32-bit value by 32 or more is undefined, hence the test. The floor of 1 serves
    // long images: 8x2 has levels 4x1, 2x1 and 1x1.
    return level >= 32 ? 1 : std::max(1u, width >> level);
}

uint32_t Image::LevelHeight(uint32_t level) const {
    return level >= 32 ? 1 : std::max(1u, height >> level);
}

uint32_t Image::Pixel32(uint32_t x, uint32_t y, uint32_t face, uint32_t level) const {
    const auto& s = Surface(face, level);
    size_t o = (size_t(y) * LevelWidth(level) + x) * 4;
    return uint32_t(s[o]) | uint32_t(s[o + 1]) << 8 | uint32_t(s[o + 2]) << 16 |
           uint32_t(s[o + 3]) << 24;
}

void Image::SetPixel32(uint32_t x, uint32_t y, uint32_t argb, uint32_t face, uint32_t level) {
    auto& s = Surface(face, level);
    size_t o = (size_t(y) * LevelWidth(level) + x) * 4;
    s[o] = uint8_t(argb);
    s[o + 1] = uint8_t(argb >> 8);
    s[o + 2] = uint8_t(argb >> 16);
    s[o + 3] = uint8_t(argb >> 24);
}

}  // namespace platform::gfx::image
