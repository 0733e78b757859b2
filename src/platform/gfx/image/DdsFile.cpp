// DDS: the "DDS " magic, a 124-byte header with a 32-byte pixel format, then every level of every
// face, tightly packed (faces in +X, -X, +Y, -Y, +Z, -Z order, each with its full chain).
#include <algorithm>
#include <cstring>

#include "platform/gfx/image/ByteIo.h"
#include "platform/gfx/image/ImageCodec.h"

namespace platform::gfx::image {
namespace {

constexpr uint32_t kMagic = MakeFourCC('D', 'D', 'S', ' ');
// The size fields do not count the magic. ReadDds refuses other values and WriteDds stores these.
constexpr uint32_t kHeaderSize = 124;
constexpr uint32_t kPixelFormatSize = 32;

// Header flags.
constexpr uint32_t DDSD_CAPS = 0x1;
constexpr uint32_t DDSD_HEIGHT = 0x2;
constexpr uint32_t DDSD_WIDTH = 0x4;
constexpr uint32_t DDSD_PITCH = 0x8;
constexpr uint32_t DDSD_PIXELFORMAT = 0x1000;
constexpr uint32_t DDSD_MIPMAPCOUNT = 0x20000;
constexpr uint32_t DDSD_LINEARSIZE = 0x80000;
// Pixel-format flags.
constexpr uint32_t DDPF_ALPHAPIXELS = 0x1;
constexpr uint32_t DDPF_ALPHA = 0x2;
constexpr uint32_t DDPF_FOURCC = 0x4;
constexpr uint32_t DDPF_RGB = 0x40;
constexpr uint32_t DDPF_LUMINANCE = 0x20000;
// Capabilities.
constexpr uint32_t DDSCAPS_COMPLEX = 0x8;
constexpr uint32_t DDSCAPS_TEXTURE = 0x1000;
constexpr uint32_t DDSCAPS_MIPMAP = 0x400000;
constexpr uint32_t DDSCAPS2_CUBEMAP = 0x200;
constexpr uint32_t DDSCAPS2_ALLFACES = 0xFC00;
constexpr uint32_t DDSCAPS2_VOLUME = 0x200000;

struct PixelFormat {
    uint32_t flags, fourCC, bits, r, g, b, a;
};

// One row ties a set of channel masks to a format. The table serves both directions: reading
// searches it by masks, writing by format.
struct Layout {
    uint32_t bits, r, g, b, a, flags;
    Format format;
};

// Each format appears once, so the search in WriteDds has at most one result.
constexpr Layout kLayouts[] = {
    {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000, DDPF_RGB | DDPF_ALPHAPIXELS, Format::A8R8G8B8},
    {32, 0xFF0000, 0xFF00, 0xFF, 0, DDPF_RGB, Format::X8R8G8B8},
    {24, 0xFF0000, 0xFF00, 0xFF, 0, DDPF_RGB, Format::R8G8B8},
    {16, 0xF800, 0x7E0, 0x1F, 0, DDPF_RGB, Format::R5G6B5},
    {16, 0x7C00, 0x3E0, 0x1F, 0x8000, DDPF_RGB | DDPF_ALPHAPIXELS, Format::A1R5G5B5},
    {16, 0x7C00, 0x3E0, 0x1F, 0, DDPF_RGB, Format::X1R5G5B5},
    {16, 0xF00, 0xF0, 0xF, 0xF000, DDPF_RGB | DDPF_ALPHAPIXELS, Format::A4R4G4B4},
    {16, 0xF00, 0xF0, 0xF, 0, DDPF_RGB, Format::X4R4G4B4},
    {8, 0, 0, 0, 0xFF, DDPF_ALPHA, Format::A8},
    {8, 0xFF, 0, 0, 0, DDPF_LUMINANCE, Format::L8},
    {16, 0xFF, 0, 0, 0xFF00, DDPF_LUMINANCE | DDPF_ALPHAPIXELS, Format::A8L8},
};

Format FormatFromPixelFormat(const PixelFormat& pf) {
    // A four-character code takes precedence; bit count and masks are then ignored.
    if (pf.flags & DDPF_FOURCC) {
        switch (pf.fourCC) {
            case uint32_t(Format::DXT1):
            case uint32_t(Format::DXT2):
            case uint32_t(Format::DXT3):
            case uint32_t(Format::DXT4):
            case uint32_t(Format::DXT5):
                return Format(pf.fourCC);
            default:
                // Some writers store a Direct3D format number in the four-character code.
                if (pf.fourCC < 256 && IsStorable(Format(pf.fourCC))) {
                    return Format(pf.fourCC);
                }
                return Format::Unknown;
        }
    }
    for (const Layout& l : kLayouts) {
        bool wantAlpha = (l.flags & DDPF_ALPHAPIXELS) != 0;
        bool hasAlpha = (pf.flags & DDPF_ALPHAPIXELS) != 0;
        uint32_t kind = l.flags & (DDPF_RGB | DDPF_ALPHA | DDPF_LUMINANCE);
        if ((pf.flags & kind) == 0 || pf.bits != l.bits) {
            continue;
        }
        // Alpha-only data has no colour channels, so just the alpha mask is compared.
        if (l.flags & DDPF_ALPHA) {
            if (pf.a == l.a) {
                return l.format;
            }
            continue;
        }
        // A file counts as having alpha only if it sets the flag and gives a non-zero mask. A
        // 32-bit file with the usual colour masks and the flag set, but an alpha mask of 0,
        // therefore misses A8R8G8B8 and matches X8R8G8B8.
        if (pf.r == l.r && pf.g == l.g && pf.b == l.b && wantAlpha == (hasAlpha && pf.a != 0) &&
            (!wantAlpha || pf.a == l.a)) {
            return l.format;
        }
    }
    return Format::Unknown;
}

}  // namespace

// With out null this only checks the file and fills info. The pixel data must be present even
// then, because the size test comes before that exit. The image is handed over in the last step,
// so a failed read leaves *out unchanged.
Status ReadDds(const uint8_t* data, size_t size, Image* out, ImageInfo* info) {
    detail::Reader r(data, size);
    uint32_t magic = 0, hsize = 0, flags = 0, height = 0, width = 0, pitch = 0, depth = 0, mips = 0;
    if (!r.U32(magic) || magic != kMagic) {
        return Status::InvalidData;
    }
    // Pitch and depth are read only to move the cursor on; level sizes are computed from format
    // and dimensions instead of being taken from the file. The skipped 11 words are reserved.
    if (!r.U32(hsize) || !r.U32(flags) || !r.U32(height) || !r.U32(width) || !r.U32(pitch) ||
        !r.U32(depth) || !r.U32(mips) || !r.Skip(11 * 4)) {
        return Status::InvalidData;
    }
    uint32_t pfSize = 0;
    PixelFormat pf{};
    if (!r.U32(pfSize) || !r.U32(pf.flags) || !r.U32(pf.fourCC) || !r.U32(pf.bits) ||
        !r.U32(pf.r) || !r.U32(pf.g) || !r.U32(pf.b) || !r.U32(pf.a)) {
        return Status::InvalidData;
    }
    uint32_t caps = 0, caps2 = 0;
    if (!r.U32(caps) || !r.U32(caps2) || !r.Skip(3 * 4)) {
        return Status::InvalidData;
    }
    // The reads above add up to 28 + 44 + 32 + 8 + 12 = 124 bytes, so the cursor now stands at the
    // first pixel byte, which holds only for headers of exactly these sizes.
    if (hsize != kHeaderSize || pfSize != kPixelFormatSize) {
        return Status::InvalidData;
    }
    if (width == 0 || height == 0 || width > kMaxDimension || height > kMaxDimension) {
        return Status::InvalidData;
    }
    if (caps2 & DDSCAPS2_VOLUME) {
        return Status::Unsupported;
    }
    uint32_t faces = 1;
    if (caps2 & DDSCAPS2_CUBEMAP) {
        if ((caps2 & DDSCAPS2_ALLFACES) != DDSCAPS2_ALLFACES || width != height) {
            return Status::Unsupported;  // partial cubes are not used by the game
        }
        faces = 6;
    }
    // The count is valid only when its flag is set, and a count of 0 means just the top level.
    uint32_t levels = (flags & DDSD_MIPMAPCOUNT) && mips > 0 ? mips : 1;
    // A 256x64 image can have at most 9 levels. The limit also keeps the shifts by level below
    // small.
    if (levels > FullMipCount(width, height)) {
        return Status::InvalidData;
    }
    Format format = FormatFromPixelFormat(pf);
    if (format == Format::Unknown) {
        return Status::Unsupported;
    }
    uint64_t total = 0;
    for (uint32_t l = 0; l < levels; ++l) {
        // The shorter side reaches 0 first when shifted, hence the minimum of 1: A8R8G8B8 at 4x1
        // has levels of 4x1, 2x1 and 1x1, or 16 + 8 + 4 = 28 bytes.
        total += LevelSize(format, std::max(1u, width >> l), std::max(1u, height >> l));
    }
    total *= faces;
    // Tested before memory is allocated, so a short file cannot ask for a large image. Extra bytes
    // after the last level are accepted.
    if (total > r.Left()) {
        return Status::InvalidData;
    }
    if (info) {
        info->width = width;
        info->height = height;
        info->depth = 1;
        info->mipLevels = levels;
        info->format = format;
        info->resourceType = faces == 6 ? ResourceType::CubeTexture : ResourceType::Texture;
        info->fileFormat = FileFormat::Dds;
    }
    if (!out) {
        return Status::Ok;
    }
    Image img = Image::Create(format, width, height, levels, faces);
    if (img.Empty()) {
        return Status::InvalidData;
    }
    for (uint32_t f = 0; f < faces; ++f) {
        for (uint32_t l = 0; l < levels; ++l) {
            auto& s = img.Surface(f, l);
            // The copy has no bounds check of its own; it relies on the surfaces together being as
            // large as the total checked above.
            std::memcpy(s.data(), r.Here(), s.size());
            r.Skip(s.size());
        }
    }
    *out = std::move(img);
    return Status::Ok;
}

Status WriteDds(const Image& img, std::vector<uint8_t>* out) {
    if (img.Empty() || !IsStorable(img.format)) {
        return Status::InvalidCall;
    }
    using detail::Put32;
    // The file is built in a local vector, so *out keeps its old content if a later check fails.
    std::vector<uint8_t> o;
    Put32(o, kMagic);
    Put32(o, kHeaderSize);
    bool compressed = IsCompressed(img.format);
    uint32_t flags = DDSD_CAPS | DDSD_HEIGHT | DDSD_WIDTH | DDSD_PIXELFORMAT |
                     (compressed ? DDSD_LINEARSIZE : DDSD_PITCH) |
                     (img.mipLevels > 1 ? DDSD_MIPMAPCOUNT : 0);
    Put32(o, flags);
    Put32(o, img.height);
    Put32(o, img.width);
    // This one field has two meanings: the byte size of the top level for compressed formats, 2048
    // for a 64x64 DXT1, or the bytes per row for others, 256 for a 64-wide A8R8G8B8. The flag
    // chosen above tells readers which.
    Put32(o, compressed ? uint32_t(LevelSize(img.format, img.width, img.height))
                        : RowPitch(img.format, img.width));
    Put32(o, 0);  // depth
    Put32(o, img.mipLevels);
    for (int i = 0; i < 11; ++i) {
        Put32(o, 0);
    }
    Put32(o, kPixelFormatSize);
    if (compressed) {
        Put32(o, DDPF_FOURCC);
        // Compressed Format values are the four-character codes themselves, so no lookup is
        // needed.
        Put32(o, uint32_t(img.format));
        // Zeros take the place of the bit count and four masks, keeping the block at 32 bytes.
        for (int i = 0; i < 5; ++i) {
            Put32(o, 0);
        }
    } else {
        const Layout* layout = nullptr;
        for (const Layout& l : kLayouts) {
            if (l.format == img.format) {
                layout = &l;
            }
        }
        // An uncompressed format can be storable and still lack a row in the table; there are then
        // no masks to write.
        if (!layout) {
            return Status::InvalidCall;
        }
        Put32(o, layout->flags);
        Put32(o, 0);
        Put32(o, layout->bits);
        Put32(o, layout->r);
        Put32(o, layout->g);
        Put32(o, layout->b);
        Put32(o, layout->a);
    }
    uint32_t caps = DDSCAPS_TEXTURE;
    if (img.mipLevels > 1 || img.IsCube()) {
        caps |= DDSCAPS_COMPLEX;
    }
    if (img.mipLevels > 1) {
        caps |= DDSCAPS_MIPMAP;
    }
    Put32(o, caps);
    Put32(o, img.IsCube() ? DDSCAPS2_CUBEMAP | DDSCAPS2_ALLFACES : 0);
    for (int i = 0; i < 3; ++i) {
        Put32(o, 0);
    }
    // The surfaces must be stored face by face, each with its chain from largest to smallest, as
    // ReadDds takes them back in that order.
    for (const auto& s : img.surfaces) {
        o.insert(o.end(), s.begin(), s.end());
    }
    *out = std::move(o);
    return Status::Ok;
}

}  // namespace platform::gfx::image
