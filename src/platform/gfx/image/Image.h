#pragma once
// CPU images: what the texture loaders decode into and the savers write from. Pixel formats keep
// the Direct3D 9 numbers, so a format read from a file can be handed to the device unchanged.
// Pixels are stored as the device stores them: little-endian packed words (A8R8G8B8 is the bytes
// B, G, R, A), rows tightly packed, compressed formats as rows of 4x4 blocks.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::gfx::image {

constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

enum class Format : uint32_t {
    Unknown = 0,
    R8G8B8 = 20,
    A8R8G8B8 = 21,
    X8R8G8B8 = 22,
    R5G6B5 = 23,
    X1R5G5B5 = 24,
    A1R5G5B5 = 25,
    A4R4G4B4 = 26,
    A8 = 28,
    X4R4G4B4 = 30,
    P8 = 41,  // reported for palettised files only; images are never stored in it
    L8 = 50,
    A8L8 = 51,
    DXT1 = MakeFourCC('D', 'X', 'T', '1'),
    DXT2 = MakeFourCC('D', 'X', 'T', '2'),
    DXT3 = MakeFourCC('D', 'X', 'T', '3'),
    DXT4 = MakeFourCC('D', 'X', 'T', '4'),
    DXT5 = MakeFourCC('D', 'X', 'T', '5'),
};

// The image file formats, numbered as the D3DX image-file-format enumeration.
enum class FileFormat : uint32_t { Bmp = 0, Jpg = 1, Tga = 2, Png = 3, Dds = 4 };

// Resource kinds, numbered as Direct3D's resource types.
enum class ResourceType : uint32_t { Texture = 3, VolumeTexture = 4, CubeTexture = 5 };

enum class Status {
    Ok,
    InvalidData,  // truncated, malformed or absurd file contents
    Unsupported,  // a well-formed file in a layout this reader does not handle
    NotFound,     // the file cannot be opened
    InvalidCall,  // bad arguments (empty image, format that cannot be produced)
    WriteFailed,
};
const char* StatusName(Status s);

// Largest width or height accepted from a file; the device's textures stop well below it.
constexpr uint32_t kMaxDimension = 8192;

bool IsCompressed(Format f);
// True for every format an Image can hold (all of the enumeration except Unknown and P8).
bool IsStorable(Format f);
uint32_t BitsPerPixel(Format f);  // 4 for DXT1, 8 for the other DXT formats
// Bytes of one row (of pixels, or of 4x4 blocks for compressed formats) and the row count.
uint32_t RowPitch(Format f, uint32_t width);
uint32_t RowCount(Format f, uint32_t height);
// Bytes of a whole level; 64-bit so that sizes from files cannot overflow.
uint64_t LevelSize(Format f, uint32_t width, uint32_t height);
// Levels of a full chain down to 1x1.
uint32_t FullMipCount(uint32_t width, uint32_t height);
// The smallest power of two not below n (1 for 0).
uint32_t NextPowerOfTwo(uint32_t n);

struct ImageInfo {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 1;
    uint32_t mipLevels = 1;
    Format format = Format::Unknown;
    ResourceType resourceType = ResourceType::Texture;
    FileFormat fileFormat = FileFormat::Bmp;
};

struct Image {
    Format format = Format::Unknown;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t mipLevels = 0;
    uint32_t faces = 0;  // 1, or 6 for a cube (+X, -X, +Y, -Y, +Z, -Z)
    // Face-major: surfaces[face * mipLevels + level].
    std::vector<std::vector<uint8_t>> surfaces;

    // A zero-filled image; an empty one when the arguments make no sense.
    static Image Create(Format format, uint32_t width, uint32_t height, uint32_t mipLevels = 1,
                        uint32_t faces = 1);

    bool Empty() const { return surfaces.empty(); }
    bool IsCube() const { return faces == 6; }
    uint32_t LevelWidth(uint32_t level) const;
    uint32_t LevelHeight(uint32_t level) const;
    std::vector<uint8_t>& Surface(uint32_t face, uint32_t level) {
        return surfaces[face * mipLevels + level];
    }
    const std::vector<uint8_t>& Surface(uint32_t face, uint32_t level) const {
        return surfaces[face * mipLevels + level];
    }
    // A8R8G8B8 and X8R8G8B8 only: the pixel word at (x, y) of a level.
    uint32_t Pixel32(uint32_t x, uint32_t y, uint32_t face = 0, uint32_t level = 0) const;
    void SetPixel32(uint32_t x, uint32_t y, uint32_t argb, uint32_t face = 0, uint32_t level = 0);
};

}  // namespace platform::gfx::image
