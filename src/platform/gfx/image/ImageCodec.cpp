#include "platform/gfx/image/ImageCodec.h"

#include <stb_image.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/fs/FileSystem.h"
#include "platform/gfx/image/ByteIo.h"

namespace platform::gfx::image {
namespace {

constexpr size_t kMaxFileSize = size_t(1) << 30;

enum class Kind { Unknown, Dds, Png, Jpg, Bmp, Tga };

// Where the markers after a JPEG's start-of-image begin, or 0 when the data does not start like
// one. This is stb's own test: 0xFF, any number of 0xFF fill bytes, then 0xD8. Anything stb would
// read as JPEG must be sniffed as JPEG, or its tables would reach stb unchecked.
size_t JpegStart(const uint8_t* p, size_t n) {
    if (n < 2 || p[0] != 0xFF) {
        return 0;
    }
    size_t i = 1;
    while (i < n && p[i] == 0xFF) {
        ++i;
    }
    return i < n && p[i] == 0xD8 ? i + 1 : 0;
}

Kind Sniff(const uint8_t* p, size_t n) {
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (n >= 4 && std::memcmp(p, "DDS ", 4) == 0) {
        return Kind::Dds;
    }
    if (n >= 8 && std::memcmp(p, kPng, 8) == 0) {
        return Kind::Png;
    }
    if (JpegStart(p, n) != 0) {
        return Kind::Jpg;
    }
    if (n >= 2 && p[0] == 'B' && p[1] == 'M') {
        return Kind::Bmp;
    }
    return Kind::Tga;  // the one format without a signature; stb's probe decides
}

uint32_t Le16(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t Le32(const uint8_t* p) {
    return Le16(p) | Le16(p + 2) << 16;
}

// The format a BMP stores, and whether its pixel data can be as large as the header claims.
Status BmpFormat(const uint8_t* p, size_t n, uint32_t width, uint32_t height, Format* f) {
    if (n < 54) {
        return Status::InvalidData;
    }
    uint32_t offBits = Le32(p + 10), headerSize = Le32(p + 14), bits = Le16(p + 28),
             compression = Le32(p + 30), coloursUsed = Le32(p + 46);
    if (bits <= 8 && coloursUsed > (1u << bits)) {
        return Status::InvalidData;  // a palette larger than its indexes can reach
    }
    if (compression == 0 || compression == 3) {  // uncompressed rows
        uint64_t row = ((uint64_t(width) * bits + 31) / 32) * 4;
        if (uint64_t(offBits) + row * height > n) {
            return Status::InvalidData;
        }
    }
    switch (bits) {
        case 32: {
            uint32_t alphaMask = headerSize >= 56 && n >= 14 + 56 ? Le32(p + 14 + 52) : 0;
            *f = compression == 3 && alphaMask ? Format::A8R8G8B8 : Format::X8R8G8B8;
            break;
        }
        case 24:
            *f = Format::R8G8B8;
            break;
        case 16: {
            uint32_t redMask = compression == 3 && n >= 58 ? Le32(p + 54) : 0;
            *f = redMask == 0xF800 ? Format::R5G6B5 : Format::X1R5G5B5;
            break;
        }
        default:
            *f = Format::P8;
            break;
    }
    return Status::Ok;
}

Status TgaFormat(const uint8_t* p, size_t n, uint32_t width, uint32_t height, Format* f) {
    if (n < 18) {
        return Status::InvalidData;
    }
    uint32_t type = p[2], bits = p[16];
    if (type == 1 || type == 2 || type == 3) {  // uncompressed
        uint64_t need = 18 + uint64_t(p[0]) + uint64_t(width) * height * ((bits + 7) / 8);
        if (need > n) {
            return Status::InvalidData;
        }
    }
    switch (type) {
        case 1:
        case 9:
            *f = Format::P8;
            break;
        case 3:
        case 11:
            *f = bits == 16 ? Format::A8L8 : Format::L8;
            break;
        default:
            *f = bits == 32   ? Format::A8R8G8B8
                 : bits == 24 ? Format::R8G8B8
                 : bits == 15 ? Format::X1R5G5B5
                              : Format::A1R5G5B5;
            break;
    }
    return Status::Ok;
}

// The JPEG reader of the stb release we build against trusts a Huffman table's symbol count
// (more than 256 symbols overrun its tables) and decodes a scan with a table that was never
// defined (its tables are not cleared, so that reads garbage indexes), so every table and
// every scan's choice of tables is checked before stb sees the file. The walk covers the whole
// file, since progressive files define tables between scans.
Status CheckJpegTables(const uint8_t* p, size_t n) {
    size_t i = JpegStart(p, n);  // after the start-of-image marker
    if (i == 0) {
        return Status::InvalidData;
    }
    bool defined[2][4] = {};  // [DC, AC][table id]
    while (i < n) {
        if (p[i] != 0xFF) {
            return Status::InvalidData;
        }
        while (i < n && p[i] == 0xFF) {
            ++i;  // fill bytes
        }
        if (i >= n) {
            return Status::InvalidData;
        }
        uint8_t marker = p[i++];
        if (marker == 0xD9) {
            return Status::Ok;  // end of image
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            continue;  // markers without a length
        }
        if (n - i < 2) {
            return Status::InvalidData;
        }
        size_t length = size_t(p[i]) << 8 | p[i + 1];
        if (length < 2 || length > n - i) {
            return Status::InvalidData;
        }
        if (marker == 0xC4) {
            size_t t = i + 2, end = i + length;
            while (t < end) {
                if (end - t < 17) {
                    return Status::InvalidData;
                }
                const unsigned kind = p[t] >> 4, id = p[t] & 15;
                if (kind > 1 || id > 3) {
                    return Status::InvalidData;
                }
                defined[kind][id] = true;
                size_t symbols = 0;
                for (int k = 1; k <= 16; ++k) {
                    symbols += p[t + k];
                }
                if (symbols > 256 || end - t - 17 < symbols) {
                    return Status::InvalidData;
                }
                t += 17 + symbols;
            }
        }
        if (marker == 0xDA) {
            // Components of the scan and their DC and AC table choices.
            const size_t count = length >= 3 ? p[i + 2] : 0;
            if (count < 1 || count > 4 || length < 2 + 1 + 2 * count + 3) {
                return Status::InvalidData;
            }
            for (size_t c = 0; c < count; ++c) {
                const uint8_t tables = p[i + 3 + 2 * c + 1];
                if ((tables >> 4) > 3 || (tables & 15) > 3 || !defined[0][tables >> 4] ||
                    !defined[1][tables & 15]) {
                    return Status::InvalidData;
                }
            }
        }
        i += length;
        if (marker == 0xDA) {
            // Entropy-coded data up to the next marker (FF 00 is a stuffed byte, FF D0..D7 a
            // restart marker inside the scan).
            while (i + 1 < n &&
                   !(p[i] == 0xFF && p[i + 1] != 0x00 && !(p[i + 1] >= 0xD0 && p[i + 1] <= 0xD7))) {
                ++i;
            }
            if (i + 1 >= n) {
                return Status::Ok;  // a scan cut short: stb reports it or pads it
            }
        }
    }
    return Status::Ok;
}

// Whether a file of n bytes can hold the pixels its header announces. A decoder pads missing
// data, so without this a 40-byte file could ask for a 2560 x 8192 image (and its mips). Each
// bound is the densest the format can be: a TGA run packet gives 128 pixels for a count byte
// and one pixel, deflate inflates at most 1032 times, and a JPEG block of 64 pixels takes at
// least one bit of entropy-coded data.
bool FileCanHold(Kind kind, const uint8_t* p, size_t n, uint32_t width, uint32_t height) {
    const uint64_t pixels = uint64_t(width) * height;
    switch (kind) {
        case Kind::Tga: {
            if (n < 18) {
                return false;
            }
            const uint32_t type = p[2];
            if (type < 9 || type > 11) {
                return true;  // uncompressed: TgaFormat checks the exact size
            }
            const uint64_t bytesPerPixel = std::max<uint64_t>(1, (uint64_t(p[16]) + 7) / 8);
            const uint64_t colourMap = p[1] ? Le16(p + 5) * ((uint64_t(p[7]) + 7) / 8) : 0;
            const uint64_t head = 18 + uint64_t(p[0]) + colourMap;
            const uint64_t data = n > head ? n - head : 0;
            return pixels <= (data / (1 + bytesPerPixel) + 1) * 128;
        }
        case Kind::Png: {
            // One bit per pixel at the least (1-bit grey), plus one filter byte per row.
            const uint64_t raw = (pixels + 7) / 8 + height;
            return raw <= uint64_t(n) * 1032 + 1024;
        }
        case Kind::Jpg:
            return pixels <= uint64_t(n) * 8 * 64 + 64 * 64;
        default:
            return true;  // BMP: its rows are checked against the file in BmpFormat
    }
}

// stb sizes its buffer for a PNG's image data by each chunk's length field before it reads the
// chunk, so a few bytes claiming a gigabyte chunk would have it allocate that much. Every chunk
// must lie inside the file (the walk ends at IEND or where too few bytes for a header remain).
Status CheckPngChunks(const uint8_t* p, size_t n) {
    size_t i = 8;  // after the signature
    while (n - i >= 12) {
        const uint64_t length = uint64_t(p[i]) << 24 | uint64_t(p[i + 1]) << 16 |
                                uint64_t(p[i + 2]) << 8 | p[i + 3];
        if (length > n - i - 12) {
            return Status::InvalidData;
        }
        if (std::memcmp(p + i + 4, "IEND", 4) == 0) {
            return Status::Ok;
        }
        i += 12 + size_t(length);
    }
    return Status::Ok;
}

Format PngFormat(const uint8_t* p, size_t n) {
    if (n < 26) {
        return Format::A8R8G8B8;
    }
    switch (p[25]) {
        case 0:
            return Format::L8;
        case 2:
            return Format::X8R8G8B8;
        case 3:
            return Format::P8;
        case 4:
            return Format::A8L8;
        default:
            return Format::A8R8G8B8;
    }
}

}  // namespace

bool ReadImageFile(const std::string& path, std::vector<uint8_t>* out) {
    std::FILE* f = platform::fs::Open(path, "rb");
    if (!f) {
        return false;
    }
    std::vector<uint8_t> data;
    // Room for the whole file at once, so the reads below never move what came before; the
    // size is only a hint (the reads decide), and one past the limit fails below anyway.
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long size = std::ftell(f);
        if (size > 0 && size_t(size) <= kMaxFileSize)
            data.reserve(size_t(size));
    }
    std::rewind(f);
    uint8_t buf[65536];
    size_t n;
    bool ok = true;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        if (data.size() + n > kMaxFileSize) {
            ok = false;
            break;
        }
        data.insert(data.end(), buf, buf + n);
    }
    if (std::ferror(f)) {
        ok = false;
    }
    std::fclose(f);
    if (ok) {
        *out = std::move(data);
    }
    return ok;
}

Status GetInfoFromMemory(const void* data, size_t size, ImageInfo* info) {
    if (!data || size == 0 || !info) {
        return Status::InvalidCall;
    }
    const uint8_t* p = static_cast<const uint8_t*>(data);
    Kind kind = Sniff(p, size);
    if (kind == Kind::Dds) {
        return ReadDds(p, size, nullptr, info);
    }
    if (size > size_t(INT_MAX)) {
        return Status::InvalidData;
    }
    if (kind == Kind::Jpg && CheckJpegTables(p, size) != Status::Ok) {
        return Status::InvalidData;
    }
    if (kind == Kind::Png && CheckPngChunks(p, size) != Status::Ok) {
        return Status::InvalidData;
    }
    int w = 0, h = 0, comp = 0;
    if (!stbi_info_from_memory(p, int(size), &w, &h, &comp) || w <= 0 || h <= 0) {
        return Status::InvalidData;
    }
    if (uint32_t(w) > kMaxDimension || uint32_t(h) > kMaxDimension ||
        !FileCanHold(kind, p, size, uint32_t(w), uint32_t(h))) {
        return Status::InvalidData;
    }
    ImageInfo r;
    r.width = uint32_t(w);
    r.height = uint32_t(h);
    Status st = Status::Ok;
    switch (kind) {
        case Kind::Png:
            r.fileFormat = FileFormat::Png;
            r.format = PngFormat(p, size);
            break;
        case Kind::Jpg:
            r.fileFormat = FileFormat::Jpg;
            r.format = comp == 1 ? Format::L8 : Format::X8R8G8B8;
            break;
        case Kind::Bmp:
            r.fileFormat = FileFormat::Bmp;
            st = BmpFormat(p, size, r.width, r.height, &r.format);
            break;
        default:
            r.fileFormat = FileFormat::Tga;
            st = TgaFormat(p, size, r.width, r.height, &r.format);
            break;
    }
    if (st != Status::Ok) {
        return st;
    }
    *info = r;
    return Status::Ok;
}

Status GetInfoFromFile(const std::string& path, ImageInfo* info) {
    std::vector<uint8_t> data;
    if (!ReadImageFile(path, &data)) {
        return Status::NotFound;
    }
    return GetInfoFromMemory(data.data(), data.size(), info);
}

Status DecodeFromMemory(const void* data, size_t size, Image* out, ImageInfo* info) {
    if (!data || size == 0 || !out) {
        return Status::InvalidCall;
    }
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (Sniff(p, size) == Kind::Dds) {
        ImageInfo tmp;
        return ReadDds(p, size, out, info ? info : &tmp);
    }
    ImageInfo inf;
    Status st = GetInfoFromMemory(data, size, &inf);
    if (st != Status::Ok) {
        return st;
    }
    int w = 0, h = 0, comp = 0;
    stbi_uc* px = stbi_load_from_memory(p, int(size), &w, &h, &comp, 4);
    if (!px) {
        return Status::InvalidData;
    }
    if (uint32_t(w) != inf.width || uint32_t(h) != inf.height) {
        stbi_image_free(px);
        return Status::InvalidData;
    }
    if (inf.width == 0 || inf.height == 0 || inf.width > kMaxDimension ||
        inf.height > kMaxDimension) {
        stbi_image_free(px);
        return Status::InvalidData;
    }
    // The decoder's bytes are copied once and swapped to BGRA where they land (the surface is
    // not cleared first only to be overwritten).
    Image img;
    img.format = Format::A8R8G8B8;
    img.width = inf.width;
    img.height = inf.height;
    img.mipLevels = 1;
    img.faces = 1;
    img.surfaces.emplace_back(px, px + size_t(inf.width) * inf.height * 4);
    stbi_image_free(px);
    auto& s = img.Surface(0, 0);
    for (size_t i = 0; i < s.size(); i += 4)
        std::swap(s[i], s[i + 2]);
    *out = std::move(img);
    if (info) {
        *info = inf;
    }
    return Status::Ok;
}

Status DecodeFromFile(const std::string& path, Image* out, ImageInfo* info) {
    std::vector<uint8_t> data;
    if (!ReadImageFile(path, &data)) {
        return Status::NotFound;
    }
    return DecodeFromMemory(data.data(), data.size(), out, info);
}

}  // namespace platform::gfx::image
