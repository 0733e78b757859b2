#pragma once
// Reading and writing image files: BMP, TGA, PNG and JPEG are decoded through stb, DDS (which the
// game's ".d2s" textures are) by our own reader. Every reader is bounded by the data it is given
// and answers a broken file with InvalidData or Unsupported. File paths may be game paths
// (backslashes, any case): they are resolved through platform::fs.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/image/Image.h"

namespace platform::gfx::image {

// The file's own description: its size, its levels (DDS) and the format it stores
// (R8G8B8 for 24-bit BMP and TGA, X8R8G8B8 for JPEG and RGB PNG, P8 for palettised files).
Status GetInfoFromMemory(const void* data, size_t size, ImageInfo* info);
Status GetInfoFromFile(const std::string& path, ImageInfo* info);

// DDS files keep their format, levels and faces; every other file becomes one A8R8G8B8 level
// (opaque where the file has no alpha). info may be null.
Status DecodeFromMemory(const void* data, size_t size, Image* out, ImageInfo* info = nullptr);
Status DecodeFromFile(const std::string& path, Image* out, ImageInfo* info = nullptr);

// The D3DX loader's parameters, with its special values.
constexpr uint32_t kDefault = 0xFFFFFFFF;         // size: the file's, rounded up to a power of 2
constexpr uint32_t kDefaultNonPow2 = 0xFFFFFFFE;  // size: the file's as it is
constexpr uint32_t kFromFile = 0xFFFFFFFD;        // size or levels: the file's
// Filter values of the D3DX loaders (the low byte; mirror and dither bits are accepted).
constexpr uint32_t kFilterNone = 1;
constexpr uint32_t kFilterPoint = 2;
constexpr uint32_t kFilterLinear = 3;
constexpr uint32_t kFilterTriangle = 4;
constexpr uint32_t kFilterBox = 5;

struct LoadParams {
    uint32_t width = kDefault;        // 0 means kDefault
    uint32_t height = kDefault;       // 0 means kDefault
    uint32_t mipLevels = kDefault;    // 0 or kDefault: a full chain; kFromFile: the file's count
    Format format = Format::Unknown;  // Unknown: the file's (R8G8B8 and P8 widen to 32 bits)
    uint32_t filter = kDefault;       // kFilterNone crops or pads instead of scaling
    uint32_t mipFilter = kDefault;
    uint32_t colorKey = 0;  // 0: none
};

// Decode, colour-key, resize, build mips and convert as D3DXCreateTextureFromFileEx does.
// info (may be null) receives the file's description.
Status LoadFromMemory(const void* data, size_t size, const LoadParams& params, Image* out,
                      ImageInfo* info = nullptr);
// LoadFromFile takes the picture a prefetch made of the file for these parameters when there is
// one (ImagePrefetch.h): the same pixels, without the work.
Status LoadFromFile(const std::string& path, const LoadParams& params, Image* out,
                    ImageInfo* info = nullptr);

struct SaveOptions {
    int jpegQuality = 90;  // 1..100
    int bmpBits = 24;      // 24, 32, or 8 (palettised; at most 256 distinct colours)
    int tgaBits = 32;      // 24 or 32
    bool tgaRle = false;
};

// BMP, TGA, PNG and JPEG write level 0 of face 0 (converted to 32-bit colour first); DDS writes
// every level and face in the image's own format, so convert first to save DXT.
Status SaveToMemory(const Image& img, FileFormat format, std::vector<uint8_t>* out,
                    const SaveOptions& options = {});
Status SaveToFile(const std::string& path, const Image& img, FileFormat format,
                  const SaveOptions& options = {});

// The DDS reader and writer on their own.
Status ReadDds(const uint8_t* data, size_t size, Image* out, ImageInfo* info);
Status WriteDds(const Image& img, std::vector<uint8_t>* out);

// The whole file (at most 1 GiB) through the game-path resolution.
bool ReadImageFile(const std::string& path, std::vector<uint8_t>* out);

}  // namespace platform::gfx::image
