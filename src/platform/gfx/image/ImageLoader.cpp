// The texture loader's pipeline: decode, colour key, scale, mip chain, final format.
#include <algorithm>
#include <utility>

#include "platform/gfx/image/ImageCodec.h"
#include "platform/gfx/image/ImageConvert.h"
#include "platform/gfx/image/ImagePrefetch.h"

namespace platform::gfx::image {
namespace {

// Width and height are resolved one at a time, so a fixed width can go with a height taken from
// the file. Values other than the four special ones are used as given.
uint32_t TargetSize(uint32_t requested, uint32_t fileSize) {
    if (requested == 0 || requested == kDefault) {
        return NextPowerOfTwo(fileSize);
    }
    if (requested == kDefaultNonPow2 || requested == kFromFile) {
        return fileSize;
    }
    return requested;
}

// The replacement runs after the file's own format has been filled in, so a 24-bit or palette file
// loaded with Unknown comes out as 32-bit too.
Format TargetFormat(Format requested, Format fileFormat) {
    Format f = requested;
    if (f == Format::Unknown || uint32_t(f) == kFromFile) {
        f = fileFormat;
    }
    switch (f) {
        case Format::R8G8B8:
            return Format::X8R8G8B8;  // textures have no 24-bit layout
        case Format::P8:
            return Format::A8R8G8B8;
        default:
            return f;
    }
}

// kDefault is compared whole, before the mask reduces the value to its low byte; bits above that
// byte have no influence on the choice.
ResizeFilter FilterOf(uint32_t filter) {
    if (filter == kDefault) {
        return ResizeFilter::Box;
    }
    switch (filter & 0xFF) {
        case kFilterNone:
            return ResizeFilter::Crop;
        case kFilterPoint:
            return ResizeFilter::Point;
        default:
            return ResizeFilter::Box;
    }
}

// The first `levels` levels of every face of img.
Image KeepLevels(const Image& img, uint32_t levels) {
    Image r;
    r.format = img.format;
    r.width = img.width;
    r.height = img.height;
    r.faces = img.faces;
    r.mipLevels = levels;
    // Surfaces go in face by face, levels in order within a face. levels must not exceed
    // img.mipLevels: two callers test that first, the third asks for one level.
    for (uint32_t f = 0; f < img.faces; ++f) {
        for (uint32_t l = 0; l < levels; ++l) {
            r.surfaces.push_back(img.Surface(f, l));
        }
    }
    return r;
}

}  // namespace

Status LoadFromMemory(const void* data, size_t size, const LoadParams& params, Image* out,
                      ImageInfo* info) {
    if (!out) {
        return Status::InvalidCall;
    }
    Image src;
    ImageInfo inf;
    Status st = DecodeFromMemory(data, size, &src, &inf);
    if (st != Status::Ok) {
        return st;
    }
    // Filled in before the parameters are checked, so the caller has the file's description even
    // when its size or format is then refused.
    if (info) {
        *info = inf;
    }
    uint32_t width = TargetSize(params.width, inf.width);
    uint32_t height = TargetSize(params.height, inf.height);
    if (width > kMaxDimension || height > kMaxDimension) {
        return Status::InvalidCall;
    }
    Format format = TargetFormat(params.format, inf.format);
    if (!IsStorable(format)) {
        return Status::InvalidCall;
    }
    // A 256 x 64 target has 9 levels down to 1x1, so a request for 20 is cut to 9, while kFromFile
    // with a one-level file gives 1.
    uint32_t full = FullMipCount(width, height);
    uint32_t levels = params.mipLevels;
    if (levels == 0 || levels == kDefault) {
        levels = full;
    } else if (levels == kFromFile) {
        levels = std::min(inf.mipLevels, full);
    } else {
        levels = std::min(levels, full);
    }
    // Must be worked out here, since src may be moved from below.
    bool sameSize = width == src.width && height == src.height;

    // Nothing to change but perhaps the level count: keep the stored data (no lossy round trip).
    if (sameSize && params.colorKey == 0 && src.format == format && src.mipLevels >= levels) {
        *out = KeepLevels(src, levels);
        return Status::Ok;
    }
    // The decoded image is this call's own: one already in A8R8G8B8 is taken, not copied.
    Image argb;
    if (src.format == Format::A8R8G8B8) {
        argb = std::move(src);
    } else if ((st = ConvertFormat(src, Format::A8R8G8B8, &argb)) != Status::Ok) {
        return st;
    }
    // Keying comes before scaling and mip generation: box averaging blends neighbours, and a
    // blended edge pixel would no longer equal the key.
    if (params.colorKey != 0) {
        ApplyColorKey(argb, params.colorKey);
    }
    if (sameSize && argb.mipLevels >= levels) {
        argb = KeepLevels(argb, levels);
    } else {
        if (!sameSize) {
            Image scaled;
            if ((st = Resize(argb, width, height, &scaled, FilterOf(params.filter))) !=
                Status::Ok) {
                return st;
            }
            argb = std::move(scaled);
        } else {
            // A file with 3 levels where 9 are wanted loses its levels 1 and 2; GenerateMips
            // builds the whole chain from level 0.
            argb = KeepLevels(argb, 1);
        }
        if ((st = GenerateMips(argb, levels)) != Status::Ok) {
            return st;
        }
    }
    if (format == Format::A8R8G8B8 && !argb.Empty()) {
        *out = std::move(argb);
        return Status::Ok;
    }
    return ConvertFormat(argb, format, out);
}

Status LoadFromFile(const std::string& path, const LoadParams& params, Image* out,
                    ImageInfo* info) {
    // False covers every kind of miss, and the load then reads the file itself. The prefetch
    // worker calls LoadFromMemory, not this function, so it never waits here for its own entry.
    if (TakePrefetchedImage(path, params, out, info)) {
        return Status::Ok;
    }
    std::vector<uint8_t> data;
    if (!ReadImageFile(path, &data)) {
        return Status::NotFound;
    }
    return LoadFromMemory(data.data(), data.size(), params, out, info);
}

}  // namespace platform::gfx::image
