/*
 * Converts images between pixel formats, applies a colour key, resizes and builds mip chains, with
 * A8R8G8B8 as the common ground. A change of format widens each surface to 32-bit pixels and then
 * encodes those, through squish for DXT and pixel by pixel for the rest. Resize widens its source
 * the same way, while ApplyColorKey and GenerateMips work in place and refuse other formats. Box
 * scaling and mips share BoxResize, which takes an exact integer path for halvings and otherwise a
 * weighted pass across and then down, in scratch memory kept per thread.
 */
#include "platform/gfx/image/ImageConvert.h"

#include <squish.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace platform::gfx::image {
namespace {

// The top bits are repeated at the bottom so that the full range is reached: 31 becomes 248 | 7 =
// 255, where a plain shift would stop at 248, and 16 becomes 128 | 4 = 132.
uint32_t Expand5(uint32_t x) {
    return (x << 3) | (x >> 2);
}
uint32_t Expand6(uint32_t x) {
    return (x << 2) | (x >> 4);
}
uint32_t Expand4(uint32_t x) {
    // 17 is 255 / 15, so 0 maps to 0 and 15 to 255 with even steps.
    return x * 17;
}
// Scales 0..255 to 0..maxValue, rounded to nearest. For maxValue 31, 132 gives (4092 + 127) / 255
// = 16, the value Expand5 made 132 from.
uint32_t Narrow(uint32_t v, uint32_t maxValue) {
    return (v * maxValue + 127) / 255;
}

uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

uint32_t Luminance(uint32_t argb) {
    uint32_t r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    // The weights add up to 1000 and 500 rounds to nearest, so a grey pixel keeps its value
    // exactly; pure green gives (149685 + 500) / 1000 = 150.
    return (r * 299 + g * 587 + b * 114 + 500) / 1000;
}

// DXT2 and DXT4 have the block layouts of DXT3 and DXT5 and differ only in premultiplied alpha, so
// they share their flags. The default covers DXT4 and DXT5, so callers test IsCompressed first.
int SquishFlags(Format f) {
    switch (f) {
        case Format::DXT1:
            return squish::kDxt1;
        case Format::DXT2:
        case Format::DXT3:
            return squish::kDxt3;
        default:
            return squish::kDxt5;
    }
}

// One surface of any storable format widened to A8R8G8B8 bytes.
std::vector<uint8_t> SurfaceToArgb(Format f, const std::vector<uint8_t>& src, uint32_t w,
                                   uint32_t h) {
    // src has to be a complete level of w by h, because both paths below read by those dimensions
    // and not by src.size(); ConvertFormat compares the size beforehand.
    std::vector<uint8_t> out(size_t(w) * h * 4);
    if (IsCompressed(f)) {
        squish::DecompressImage(out.data(), int(w), int(h), src.data(), SquishFlags(f));
        for (size_t i = 0; i < out.size(); i += 4) {
            std::swap(out[i], out[i + 2]);  // RGBA to BGRA
        }
        return out;
    }
    uint32_t bpp = BitsPerPixel(f) / 8;
    for (size_t i = 0, n = size_t(w) * h; i < n; ++i) {
        uint32_t v = DecodePixel(f, &src[i * bpp]);
        out[i * 4] = uint8_t(v);
        out[i * 4 + 1] = uint8_t(v >> 8);
        out[i * 4 + 2] = uint8_t(v >> 16);
        out[i * 4 + 3] = uint8_t(v >> 24);
    }
    return out;
}

std::vector<uint8_t> ArgbToSurface(Format f, const std::vector<uint8_t>& argb, uint32_t w,
                                   uint32_t h) {
    // LevelSize rounds up to whole blocks, which squish needs, as it writes a full block even for
    // a 1x1 level.
    std::vector<uint8_t> out(size_t(LevelSize(f, w, h)));
    if (IsCompressed(f)) {
        // squish takes RGBA and argb is the caller's, so the swap is done on a copy.
        std::vector<uint8_t> rgba(argb);
        for (size_t i = 0; i < rgba.size(); i += 4) {
            std::swap(rgba[i], rgba[i + 2]);
        }
        squish::CompressImage(rgba.data(), int(w), int(h), out.data(),
                              SquishFlags(f) | squish::kColourClusterFit);
        return out;
    }
    uint32_t bpp = BitsPerPixel(f) / 8;
    for (size_t i = 0, n = size_t(w) * h; i < n; ++i) {
        uint32_t v = uint32_t(argb[i * 4]) | uint32_t(argb[i * 4 + 1]) << 8 |
                     uint32_t(argb[i * 4 + 2]) << 16 | uint32_t(argb[i * 4 + 3]) << 24;
        EncodePixel(f, v, &out[i * bpp]);
    }
    return out;
}

// Contributions of source samples to each destination sample of one axis (area weighting):
// destination i takes count[i] samples from first[i] on, weighed by weights[at[i]...].
struct Taps {
    std::vector<uint32_t> first, count, at;
    std::vector<float> weights;
};

// For 3 samples to 2 the scale is 1.5: destination 0 spans 0 to 1.5 and weighs samples 0 and 1 by
// 2/3 and 1/3, destination 1 spans 1.5 to 3 and weighs samples 1 and 2 by 1/3 and 2/3. When
// enlarging 2 to 4, each destination lies inside one sample and copies it. Both sizes must be at
// least 1.
Taps BoxTaps(uint32_t src, uint32_t dst) {
    Taps taps;
    taps.first.resize(dst);
    taps.count.resize(dst);
    taps.at.resize(dst);
    taps.weights.reserve(size_t(dst) + src + 1);
    double scale = double(src) / dst;
    for (uint32_t i = 0; i < dst; ++i) {
        double a = i * scale, b = (i + 1) * scale;
        uint32_t first = uint32_t(std::floor(a));
        // The last sample that begins before b. Rounding in the scale can push b slightly past
        // src, so the index is held to src - 1, and the test below keeps at least one tap.
        uint32_t last = std::min(src - 1, uint32_t(std::ceil(b)) - 1);
        if (last < first) {
            last = first;
        }
        taps.first[i] = first;
        taps.at[i] = uint32_t(taps.weights.size());
        double total = 0;
        for (uint32_t s = first; s <= last; ++s) {
            // The length of the overlap between the span a..b and the sample's own unit s..s+1.
            double w = std::min(b, double(s + 1)) - std::max(a, double(s));
            if (w < 0) {
                w = 0;
            }
            taps.weights.push_back(float(w));
            total += w;
        }
        const uint32_t n = last - first + 1;
        taps.count[i] = n;
        for (uint32_t k = 0; k < n; ++k) {
            float& w = taps.weights[taps.at[i] + k];
            // The weights of one destination are made to add up to 1, so a flat colour keeps its
            // brightness; if no overlap was measured, the samples share equally.
            w = total > 0 ? float(w / total) : 1.0f / float(n);
        }
    }
    return taps;
}

// The horizontal pass's rows: kept by each thread between calls, so that the textures of a
// scene reuse one block instead of mapping and faulting in a fresh one each. Every value is
// written before it is read, so the block is never cleared; a very large one is let go.
float* ScratchRows(size_t floats) {
    constexpr size_t kKeptFloats = size_t(4) << 20;  // 16 MB
    thread_local std::unique_ptr<float[]> kept;
    thread_local size_t keptSize = 0;
    thread_local std::unique_ptr<float[]> once;
    if (floats > kKeptFloats) {
        // new float[n] without parentheses leaves the values uninitialised, so callers must write
        // before they read. An oversized block lives until this thread's next call.
        once.reset(new float[floats]);
        return once.get();
    }
    once.reset();
    if (keptSize < floats) {
        kept.reset(new float[floats]);
        keptSize = floats;
    }
    return kept.get();
}

// Halving each axis (or keeping one of a single pixel), as a mip chain does: every weight is a
// half or one, so the filter's float sums are exact and equal these integer ones bit for bit:
// the mean of two or four samples, rounded half up.
bool Halves(uint32_t s, uint32_t d) {
    // An odd side fails here: 5 to 2 needs fractional weights and goes through the taps.
    return d * 2 == s || (s == 1 && d == 1);
}

// Both axes must have passed Halves. That is why equal sizes can stand for a single pixel on that
// axis, where a step of 0 means there is no second sample.
std::vector<uint8_t> HalveExactly(const std::vector<uint8_t>& src, uint32_t sw, uint32_t sh,
                                  uint32_t dw, uint32_t dh) {
    std::vector<uint8_t> out(size_t(dw) * dh * 4);
    const size_t dx = sw == dw ? 0 : 4;            // the second sample's step across
    const size_t dy = sh == dh ? 0 : size_t(sw) * 4;  // and down
    const uint32_t shift = (dx ? 1 : 0) + (dy ? 1 : 0);
    // Half the divisor, so the shift rounds: samples 1, 2, 2, 2 add up to 7, and (7 + 2) >> 2 is
    // 2. From 1x1 to 1x1 both are 0 and the pixel is copied.
    const uint32_t half = shift ? 1u << (shift - 1) : 0;
    for (uint32_t y = 0; y < dh; ++y) {
        const uint8_t* row = &src[size_t(y) * (dy ? 2 : 1) * sw * 4];
        uint8_t* d = &out[size_t(y) * dw * 4];
        for (uint32_t x = 0; x < dw; ++x) {
            const uint8_t* p = row + size_t(x) * (dx ? 8 : 4);
            for (int c = 0; c < 4; ++c) {
                uint32_t sum = p[c];
                if (dx)
                    sum += p[dx + c];
                if (dy) {
                    sum += p[dy + c];
                    if (dx)
                        sum += p[dy + dx + c];
                }
                d[x * 4 + c] = uint8_t((sum + half) >> shift);
            }
        }
    }
    return out;
}

// The filter is separable: each source row is first narrowed or widened to dw pixels as floats,
// then those rows are blended down to dh. Rounding to bytes happens once, at the end, so the first
// pass loses no precision to it.
std::vector<uint8_t> BoxResize(const std::vector<uint8_t>& src, uint32_t sw, uint32_t sh,
                               uint32_t dw, uint32_t dh) {
    if (Halves(sw, dw) && Halves(sh, dh))
        return HalveExactly(src, sw, sh, dw, dh);
    const Taps tx = BoxTaps(sw, dw);
    const Taps ty = BoxTaps(sh, dh);
    const size_t rowFloats = size_t(dw) * 4;
    // One block holds the sh filtered rows and, after them, the accumulator row, because a second
    // ScratchRows call could free or hand out the same memory.
    float* rows = ScratchRows(rowFloats * (size_t(sh) + 1));
    float* acc = rows + rowFloats * sh;  // one output row's sums
    // Each value's sum runs over its taps in the same order as one channel at a time would,
    // so the four channels side by side (and the rows' sums side by side) give the same bits.
    typedef float Float4 __attribute__((vector_size(16)));
    for (uint32_t y = 0; y < sh; ++y) {
        const uint8_t* s = &src[size_t(y) * sw * 4];
        float* d = &rows[size_t(y) * rowFloats];
        for (uint32_t x = 0; x < dw; ++x) {
            Float4 sum = {0, 0, 0, 0};
            const float* w = &tx.weights[tx.at[x]];
            const uint8_t* p = s + size_t(tx.first[x]) * 4;
            for (uint32_t k = 0, n = tx.count[x]; k < n; ++k, p += 4) {
                const Float4 v = {float(p[0]), float(p[1]), float(p[2]), float(p[3])};
                sum += v * w[k];
            }
            // memcpy asks no 16-byte alignment of the destination, which a store through a Float4
            // pointer would.
            std::memcpy(d + size_t(x) * 4, &sum, sizeof sum);
        }
    }
    std::vector<uint8_t> out(size_t(dw) * dh * 4);
    for (uint32_t y = 0; y < dh; ++y) {
        const float* w = &ty.weights[ty.at[y]];
        const float* r = &rows[size_t(ty.first[y]) * rowFloats];
        // The accumulator still holds the previous output row, or old scratch contents, so it is
        // cleared for each row.
        std::fill(acc, acc + rowFloats, 0.0f);
        // Whole rows are added one after another, so memory is read in order instead of jumping a
        // row for every tap.
        for (uint32_t k = 0, n = ty.count[y]; k < n; ++k, r += rowFloats) {
            const float wk = w[k];
            for (size_t i = 0; i < rowFloats; ++i) {
                acc[i] += r[i] * wk;
            }
        }
        uint8_t* d = &out[size_t(y) * rowFloats];
        for (size_t i = 0; i < rowFloats; ++i) {
            // Adding 0.5 before the truncating cast rounds to nearest, and the clamp catches sums
            // that pass 255: 255.0 + 0.5 would otherwise rely on truncation alone, and float error
            // could go further.
            d[i] = uint8_t(std::clamp(acc[i] + 0.5f, 0.0f, 255.0f));
        }
    }
    return out;
}

}  // namespace

// Gives one uncompressed pixel as an A8R8G8B8 word. Formats without alpha come out opaque, and A8
// comes out black with its alpha. p must hold the pixel's full byte count. DXT data has no
// single-pixel form and returns 0, so SurfaceToArgb sends it to squish instead.
uint32_t DecodePixel(Format f, const uint8_t* p) {
    // One-byte pixels first: the last of a surface has no second byte to read.
    if (f == Format::A8) {
        return uint32_t(p[0]) << 24;
    }
    if (f == Format::L8) {
        return Argb(0xFF, p[0], p[0], p[0]);
    }
    uint32_t v16 = uint32_t(p[0]) | uint32_t(p[1]) << 8;
    switch (f) {
        case Format::A8R8G8B8:
            return v16 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        case Format::X8R8G8B8:
            return v16 | uint32_t(p[2]) << 16 | 0xFF000000u;
        case Format::R8G8B8:
            return Argb(0xFF, p[2], p[1], p[0]);
        case Format::R5G6B5:
            return Argb(0xFF, Expand5(v16 >> 11), Expand6((v16 >> 5) & 0x3F), Expand5(v16 & 0x1F));
        case Format::X1R5G5B5:
        case Format::A1R5G5B5:
            // The single alpha bit becomes 0 or 255; in X1R5G5B5 the same bit carries nothing and
            // is ignored.
            return Argb(f == Format::X1R5G5B5 || (v16 & 0x8000) ? 0xFF : 0,
                        Expand5((v16 >> 10) & 0x1F), Expand5((v16 >> 5) & 0x1F),
                        Expand5(v16 & 0x1F));
        case Format::A4R4G4B4:
        case Format::X4R4G4B4:
            return Argb(f == Format::X4R4G4B4 ? 0xFF : Expand4(v16 >> 12),
                        Expand4((v16 >> 8) & 0xF), Expand4((v16 >> 4) & 0xF), Expand4(v16 & 0xF));
        case Format::A8L8:
            // Luminance is the low byte and alpha the high one, matching the order EncodePixel
            // writes.
            return Argb(p[1], p[0], p[0], p[0]);
        default:
            return 0;
    }
}

// The counterpart of DecodePixel: colours are rounded to the nearest level the format has, and
// unused X bits are written as ones. Formats it does not handle leave p untouched.
void EncodePixel(Format f, uint32_t argb, uint8_t* p) {
    uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
    uint32_t v = 0;
    switch (f) {
        case Format::A8R8G8B8:
        case Format::X8R8G8B8:
            p[0] = uint8_t(b);
            p[1] = uint8_t(g);
            p[2] = uint8_t(r);
            p[3] = uint8_t(f == Format::X8R8G8B8 ? 0xFF : a);
            return;
        case Format::R8G8B8:
            p[0] = uint8_t(b);
            p[1] = uint8_t(g);
            p[2] = uint8_t(r);
            return;
        case Format::R5G6B5:
            v = Narrow(r, 31) << 11 | Narrow(g, 63) << 5 | Narrow(b, 31);
            break;
        case Format::X1R5G5B5:
        case Format::A1R5G5B5:
            // One bit of alpha splits at the middle: 127 becomes transparent and 128 opaque.
            v = (f == Format::X1R5G5B5 || a >= 128 ? 0x8000u : 0u) | Narrow(r, 31) << 10 |
                Narrow(g, 31) << 5 | Narrow(b, 31);
            break;
        case Format::A4R4G4B4:
        case Format::X4R4G4B4:
            v = (f == Format::X4R4G4B4 ? 0xFu : Narrow(a, 15)) << 12 | Narrow(r, 15) << 8 |
                Narrow(g, 15) << 4 | Narrow(b, 15);
            break;
        case Format::A8:
            p[0] = uint8_t(a);
            return;
        case Format::L8:
            p[0] = uint8_t(Luminance(argb));
            return;
        case Format::A8L8:
            p[0] = uint8_t(Luminance(argb));
            p[1] = uint8_t(a);
            return;
        default:
            return;
    }
    // Reached only by the 16-bit formats packed into v; the other cases have returned by now.
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// Converts each level of each face separately, without rebuilding mips. The result is built apart
// and moved out at the end, so a failure leaves *out as it was and out may point to src itself.
Status ConvertFormat(const Image& src, Format dst, Image* out) {
    if (src.Empty() || !IsStorable(dst) || !IsStorable(src.format)) {
        return Status::InvalidCall;
    }
    // An equal format is copied as it is; decoding and compressing DXT again would lose quality.
    if (src.format == dst) {
        *out = src;
        return Status::Ok;
    }
    Image r;
    r.format = dst;
    r.width = src.width;
    r.height = src.height;
    r.mipLevels = src.mipLevels;
    r.faces = src.faces;
    r.surfaces.resize(src.surfaces.size());
    for (uint32_t f = 0; f < src.faces; ++f) {
        for (uint32_t l = 0; l < src.mipLevels; ++l) {
            uint32_t w = src.LevelWidth(l), h = src.LevelHeight(l);
            const auto& s = src.Surface(f, l);
            // The decoders index by w and h alone, so a surface shorter than its level would be
            // read past its end.
            if (s.size() != LevelSize(src.format, w, h)) {
                return Status::InvalidCall;
            }
            std::vector<uint8_t> argb =
                src.format == Format::A8R8G8B8 ? s : SurfaceToArgb(src.format, s, w, h);
            r.Surface(f, l) =
                dst == Format::A8R8G8B8 ? std::move(argb) : ArgbToSurface(dst, argb, w, h);
        }
    }
    *out = std::move(r);
    return Status::Ok;
}

// The whole word has to match, alpha included: key 0xFF000000 clears opaque black but leaves
// 0x80000000. Matches become transparent black. Key before scaling or building mips, since
// filtering blends key pixels with their neighbours into colours that no longer match.
Status ApplyColorKey(Image& img, uint32_t key) {
    if (img.format != Format::A8R8G8B8) {
        return Status::InvalidCall;
    }
    for (auto& s : img.surfaces) {
        for (size_t i = 0; i + 3 < s.size(); i += 4) {
            uint32_t v = uint32_t(s[i]) | uint32_t(s[i + 1]) << 8 | uint32_t(s[i + 2]) << 16 |
                         uint32_t(s[i + 3]) << 24;
            if (v == key) {
                s[i] = s[i + 1] = s[i + 2] = s[i + 3] = 0;
            }
        }
    }
    return Status::Ok;
}

// Reads level 0 of each face only and returns a single A8R8G8B8 level, so a mip chain has to be
// generated again afterwards.
Status Resize(const Image& src, uint32_t width, uint32_t height, Image* out, ResizeFilter filter) {
    if (src.Empty() || width == 0 || height == 0 || width > kMaxDimension ||
        height > kMaxDimension || (src.faces != 1 && src.faces != 6)) {
        return Status::InvalidCall;
    }
    // A8R8G8B8 is read where it is; another format is widened first.
    Image widened;
    const Image* argb = &src;
    if (src.format != Format::A8R8G8B8) {
        Status st = ConvertFormat(src, Format::A8R8G8B8, &widened);
        if (st != Status::Ok) {
            return st;
        }
        argb = &widened;
    }
    uint32_t sw = src.width, sh = src.height;
    // With the size unchanged, box filtering would alter nothing, so the loop below copies the
    // pixels one for one instead.
    const bool box = filter == ResizeFilter::Box && (sw != width || sh != height);
    Image r;
    if (box) {
        // Each face's level is the filter's own output: nothing to clear first.
        r.format = Format::A8R8G8B8;
        r.width = width;
        r.height = height;
        r.mipLevels = 1;
        r.faces = src.faces;
        r.surfaces.resize(src.faces);
    } else {
        // Create's zero fill matters for Crop: where the target is larger than the source, the
        // untouched pixels stay transparent black.
        r = Image::Create(Format::A8R8G8B8, width, height, 1, src.faces);
    }
    for (uint32_t f = 0; f < src.faces; ++f) {
        const auto& s = argb->Surface(f, 0);
        auto& d = r.Surface(f, 0);
        if (box) {
            d = BoxResize(s, sw, sh, width, height);
            continue;
        }
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                uint32_t sx = x, sy = y;
                if (filter != ResizeFilter::Crop) {
                    // Rounds down to the source pixel: 4 to 2 takes columns 0 and 2, 2 to 4 takes
                    // 0, 0, 1, 1. The product is formed in 64 bits before the division.
                    sx = uint32_t(uint64_t(x) * sw / width);
                    sy = uint32_t(uint64_t(y) * sh / height);
                } else if (x >= sw || y >= sh) {
                    continue;
                }
                std::copy_n(&s[(size_t(sy) * sw + sx) * 4], 4, &d[(size_t(y) * width + x) * 4]);
            }
        }
    }
    *out = std::move(r);
    return Status::Ok;
}

// Rebuilds the chain from level 0 and discards any other levels the image had. A level count of 0,
// or one beyond 1x1, means the full chain.
Status GenerateMips(Image& img, uint32_t levels) {
    if (img.format != Format::A8R8G8B8 || img.Empty()) {
        return Status::InvalidCall;
    }
    uint32_t full = FullMipCount(img.width, img.height);
    if (levels == 0 || levels > full) {
        levels = full;
    }
    // Surfaces are laid out face by face, so a new level count moves where every face after the
    // first begins; hence a new array and not a resize of the old one.
    std::vector<std::vector<uint8_t>> surfaces(size_t(img.faces) * levels);
    for (uint32_t f = 0; f < img.faces; ++f) {
        // Surface still finds the face by the old mipLevels, so that field must not change until
        // the loop is done.
        surfaces[f * levels] = std::move(img.Surface(f, 0));
        for (uint32_t l = 1; l < levels; ++l) {
            // Each level is filtered from the one just above it, not from level 0: 5x3 gives 2x1,
            // and that gives 1x1. The level sizes depend on the base size only, so they are right
            // before mipLevels is updated.
            uint32_t pw = img.LevelWidth(l - 1), ph = img.LevelHeight(l - 1);
            surfaces[f * levels + l] = BoxResize(surfaces[f * levels + l - 1], pw, ph,
                                                 img.LevelWidth(l), img.LevelHeight(l));
        }
    }
    img.mipLevels = levels;
    img.surfaces = std::move(surfaces);
    return Status::Ok;
}

}  // namespace platform::gfx::image
