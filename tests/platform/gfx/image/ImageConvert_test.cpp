// Pixel formats, DXT, colour keys, box filtering, mip chains and the texture loader's pipeline.
#include "platform/gfx/image/ImageConvert.h"

#include <gtest/gtest.h>

#include "ImageTestUtil.h"
#include "platform/gfx/image/ImageCodec.h"

namespace img = platform::gfx::image;
using image_test::MaxChannelError;
using image_test::Pattern;

namespace {

img::Image Solid(uint32_t w, uint32_t h, uint32_t argb) {
    img::Image im = img::Image::Create(img::Format::A8R8G8B8, w, h);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            im.SetPixel32(x, y, argb);
        }
    }
    return im;
}

// Returns int so that callers can subtract two channels and take std::abs; an unsigned difference
// would wrap.
int Channel(uint32_t argb, int shift) {
    return int((argb >> shift) & 0xFF);
}

}  // namespace

// Decoding to 32 bits and encoding again has to give back the same value for all 65536 inputs, so
// 16-bit pixels can pass through 32 bits without drift. It holds only if narrowing undoes the bit
// replication of widening.
TEST(PixelFormats, SixteenBitValuesSurviveTheTripThroughThirtyTwoBits) {
    for (img::Format f : {img::Format::R5G6B5, img::Format::A1R5G5B5, img::Format::A4R4G4B4}) {
        int mismatches = 0;
        for (uint32_t v = 0; v < 0x10000; ++v) {
            uint8_t in[2] = {uint8_t(v), uint8_t(v >> 8)}, out[2] = {0, 0};
            img::EncodePixel(f, img::DecodePixel(f, in), out);
            mismatches += (out[0] | out[1] << 8) != int(v);
        }
        EXPECT_EQ(mismatches, 0) << uint32_t(f);
    }
}

TEST(PixelFormats, NarrowingRoundsAndWideningReplicatesBits) {
    struct Case {
        img::Format format;
        uint32_t argb;
        uint32_t packed;
        uint32_t widened;
    };
    // 0xFF080408 into R5G6B5: red 8 * 31 / 255 = 0.97 gives 1, green 4 * 63 / 255 = 0.99 gives 1,
    // blue as red, so 1 << 11 | 1 << 5 | 1 = 0x0821. Widening repeats the top bits below, which
    // makes 8, 4 and 8 again.
    const Case cases[] = {
        {img::Format::R5G6B5, 0xFFFFFFFF, 0xFFFF, 0xFFFFFFFF},
        {img::Format::R5G6B5, 0xFF080408, 0x0821, 0xFF080408},    // the smallest step rounds up
        {img::Format::R5G6B5, 0xFF030103, 0x0000, 0xFF000000},    // below half a step rounds down
        {img::Format::A1R5G5B5, 0x7FFF0000, 0x7C00, 0x00FF0000},  // alpha below 128: clear
        {img::Format::A1R5G5B5, 0x80FF0000, 0xFC00, 0xFFFF0000},
        {img::Format::X1R5G5B5, 0x00FF0000, 0xFC00, 0xFFFF0000},  // no alpha: reads opaque
        {img::Format::A4R4G4B4, 0x88112233, 0x8123, 0x88112233},
        {img::Format::L8, 0xFF505050, 0x50, 0xFF505050},
        {img::Format::A8, 0x7F123456, 0x7F, 0x7F000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << uint32_t(c.format) << " " << std::hex << c.argb);
        uint8_t p[4] = {0, 0, 0, 0};
        img::EncodePixel(c.format, c.argb, p);
        uint32_t packed = img::BitsPerPixel(c.format) == 8 ? p[0] : uint32_t(p[0] | p[1] << 8);
        EXPECT_EQ(packed, c.packed);
        EXPECT_EQ(img::DecodePixel(c.format, p), c.widened);
    }
}

TEST(PixelFormats, OneBytePixelsWidenWithinTheirSurface) {
    // A 1x1 surface holds exactly one byte: widening it must not look at a second.
    struct Case {
        img::Format f;
        uint32_t widened;
    };
    for (auto c : {Case{img::Format::L8, 0xFF5A5A5A}, Case{img::Format::A8, 0x5A000000}}) {
        img::Image src = img::Image::Create(c.f, 1, 1), out;
        ASSERT_EQ(src.Surface(0, 0).size(), 1u);
        src.Surface(0, 0)[0] = 0x5A;
        ASSERT_EQ(img::ConvertFormat(src, img::Format::A8R8G8B8, &out), img::Status::Ok);
        EXPECT_EQ(out.Pixel32(0, 0), c.widened) << uint32_t(c.f);
    }
}

TEST(PixelFormats, ThirtyTwoToSixteenBitsStaysWithinOneStep) {
    img::Image src = Pattern(64, 32);
    struct Case {
        img::Format f;
        int tolerance;
        bool alpha;
    };
    // The tolerance is half a quantisation step: five bits step by 255 / 31 = 8.2, so 4; four bits
    // step by 17, so 8. Formats with eight bits a channel lose nothing. Alpha is compared for
    // A4R4G4B4 alone, as the others don't store it.
    for (auto c : {Case{img::Format::R5G6B5, 4, false}, Case{img::Format::A4R4G4B4, 8, true},
                   Case{img::Format::X8R8G8B8, 0, false}, Case{img::Format::R8G8B8, 0, false}}) {
        img::Image mid, back;
        ASSERT_EQ(img::ConvertFormat(src, c.f, &mid), img::Status::Ok);
        EXPECT_EQ(mid.Surface(0, 0).size(), img::LevelSize(c.f, 64, 32));
        ASSERT_EQ(img::ConvertFormat(mid, img::Format::A8R8G8B8, &back), img::Status::Ok);
        EXPECT_LE(MaxChannelError(back.Surface(0, 0), src.Surface(0, 0), !c.alpha), c.tolerance)
            << uint32_t(c.f);
    }
}

TEST(Dxt, CompressionRoundTripStaysWithinTolerance) {
    // Colour and alpha ramps of a few levels per pixel: what block compression is meant to keep
    // (all three channels follow one parameter, so a block's colours lie on one line).
    auto ramp = [](uint32_t w, uint32_t h) {
        img::Image im = img::Image::Create(img::Format::A8R8G8B8, w, h);
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                // No channel may wrap, since neighbours would then jump and no longer form a ramp.
                // At size 32, x + y reaches 62: t = 248, g = 7, b = 164 and a = 69. Alpha drops
                // below 128 from x + y = 43, which gives DXT1 transparent pixels to check; at size
                // 6 it stays at 225 or more.
                uint32_t t = (x + y) * 4, r = t, g = 255 - t, b = 40 + t / 2, a = 255 - (x + y) * 3;
                im.SetPixel32(x, y, a << 24 | r << 16 | g << 8 | b);
            }
        }
        return im;
    };
    struct Case {
        img::Format f;
        int colour;
        int alpha;  // -1: alpha not kept
    };
    const Case cases[] = {
        {img::Format::DXT1, 10, -1}, {img::Format::DXT3, 10, 9}, {img::Format::DXT5, 10, 4}};
    for (uint32_t size : {32u, 6u}) {  // 6x6: partial blocks at the edges
        img::Image src = ramp(size, size);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << uint32_t(c.f) << " size " << size);
            img::Image packed, back;
            ASSERT_EQ(img::ConvertFormat(src, c.f, &packed), img::Status::Ok);
            // Partial blocks are stored whole: size 6 gives (6 + 3) / 4 = 2 blocks a side, so 4
            // blocks, 32 bytes in DXT1 and 64 in the other two.
            EXPECT_EQ(packed.Surface(0, 0).size(),
                      ((size + 3) / 4) * ((size + 3) / 4) * (c.f == img::Format::DXT1 ? 8 : 16));
            ASSERT_EQ(img::ConvertFormat(packed, img::Format::A8R8G8B8, &back), img::Status::Ok);
            int colour = 0, alpha = 0;
            for (uint32_t y = 0; y < size; ++y) {
                for (uint32_t x = 0; x < size; ++x) {
                    uint32_t a = src.Pixel32(x, y), b = back.Pixel32(x, y);
                    // DXT1 drops the colour of a pixel it makes transparent, so such a pixel is
                    // checked against 0 and kept out of the colour error.
                    if (c.alpha < 0 && (a >> 24) < 128) {
                        EXPECT_EQ(b, 0u) << "DXT1 keeps one bit of alpha: transparent black";
                        continue;
                    }
                    for (int s : {0, 8, 16}) {
                        colour = std::max(colour, std::abs(Channel(a, s) - Channel(b, s)));
                    }
                    alpha = std::max(alpha, std::abs(Channel(a, 24) - Channel(b, 24)));
                }
            }
            EXPECT_LE(colour, c.colour);
            if (c.alpha >= 0) {
                EXPECT_LE(alpha, c.alpha);
            }
        }
    }
}

TEST(ColorKey, MatchingPixelsBecomeTransparentBlack) {
    struct Case {
        uint32_t key;
        uint32_t pixel;
        uint32_t expected;
    };
    const Case cases[] = {
        {0xFFFF00FF, 0xFFFF00FF, 0x00000000},  // opaque magenta, the interface key
        {0xFFFF00FF, 0x80FF00FF, 0x80FF00FF},  // the key compares alpha too
        {0xFFFF00FF, 0xFFFF01FF, 0xFFFF01FF},  // exact match only
        {0xFF000000, 0xFF000000, 0x00000000},  // the sky's opaque black
        {0x00000001, 0xFF000001, 0xFF000001},  // key 1 (effects): matches no opaque pixel
    };
    for (const auto& c : cases) {
        // Two pixels wide with the second one checked, so keying that stopped after the first
        // pixel would fail.
        img::Image im = Solid(2, 1, c.pixel);
        ASSERT_EQ(img::ApplyColorKey(im, c.key), img::Status::Ok);
        EXPECT_EQ(im.Pixel32(1, 0), c.expected) << std::hex << c.key << " " << c.pixel;
    }
    img::Image r565;
    // The key is a full 32-bit colour; an R5G6B5 image is refused, so keying has to come before
    // the conversion to that format.
    img::ConvertFormat(Solid(1, 1, 0xFFFF00FF), img::Format::R5G6B5, &r565);
    EXPECT_EQ(img::ApplyColorKey(r565, 0xFFFF00FF), img::Status::InvalidCall);
}

// The 24-bit file stores no alpha, so the key's FF matches only because its pixels are read as
// opaque. The key has to come before scaling: it matches exactly, and blending magenta with its
// neighbours would make colours that escape it.
TEST(ColorKey, LoaderKeysFilesWithoutAlphaAndBeforeScaling) {
    // A 24-bit bitmap: magenta background with one white pixel.
    img::Image pic = Solid(3, 3, 0xFFFF00FF);
    pic.SetPixel32(1, 1, 0xFFFFFFFF);
    std::vector<uint8_t> bmp;
    ASSERT_EQ(img::SaveToMemory(pic, img::FileFormat::Bmp, &bmp), img::Status::Ok);

    img::LoadParams p;
    p.width = p.height = img::kDefaultNonPow2;
    p.mipLevels = 1;
    p.format = img::Format::A8R8G8B8;
    p.filter = img::kFilterNone;
    p.colorKey = 0xFFFF00FF;
    img::Image out;
    ASSERT_EQ(img::LoadFromMemory(bmp.data(), bmp.size(), p, &out), img::Status::Ok);
    EXPECT_EQ(out.width, 3u);
    EXPECT_EQ(out.Pixel32(0, 0), 0u);
    EXPECT_EQ(out.Pixel32(1, 1), 0xFFFFFFFFu);

    // Into A1R5G5B5 the key clears the alpha bit; scaled up, keyed pixels blend as black.
    p.format = img::Format::A1R5G5B5;
    ASSERT_EQ(img::LoadFromMemory(bmp.data(), bmp.size(), p, &out), img::Status::Ok);
    EXPECT_EQ(out.Surface(0, 0)[0] | out.Surface(0, 0)[1] << 8, 0);
    p.format = img::Format::A8R8G8B8;
    // Going from 3 to 6 turns a source pixel into a 2x2 block, so (0, 0) shows the keyed corner
    // and (2, 2) the white centre at (1, 1).
    p.width = p.height = 6;
    p.filter = img::kFilterBox;
    ASSERT_EQ(img::LoadFromMemory(bmp.data(), bmp.size(), p, &out), img::Status::Ok);
    EXPECT_EQ(out.Pixel32(0, 0), 0u);
    EXPECT_EQ(out.Pixel32(2, 2), 0xFFFFFFFFu);
}

TEST(Resize, BoxFilterWeighsSourceAreas) {
    // 3 -> 2 pixels: each target covers one and a half sources.
    img::Image row = img::Image::Create(img::Format::A8R8G8B8, 3, 1);
    row.SetPixel32(0, 0, 0xFF000000);
    row.SetPixel32(1, 0, 0xFF5A5A5A);  // 90
    row.SetPixel32(2, 0, 0xFFB4B4B4);  // 180
    img::Image out;
    ASSERT_EQ(img::Resize(row, 2, 1, &out), img::Status::Ok);
    EXPECT_EQ(out.Pixel32(0, 0), 0xFF1E1E1Eu);  // (0 + 90 / 2) / 1.5 = 30
    EXPECT_EQ(out.Pixel32(1, 0), 0xFF969696u);  // (90 / 2 + 180) / 1.5 = 150

    img::Image quad = img::Image::Create(img::Format::A8R8G8B8, 2, 2);
    quad.SetPixel32(0, 0, 0x00000000);
    quad.SetPixel32(1, 0, 0x40404040);
    quad.SetPixel32(0, 1, 0x80808080);
    quad.SetPixel32(1, 1, 0xC0C0C0C0);
    ASSERT_EQ(img::Resize(quad, 1, 1, &out), img::Status::Ok);
    // All four channels alike: (0x00 + 0x40 + 0x80 + 0xC0) / 4 = 0x60.
    EXPECT_EQ(out.Pixel32(0, 0), 0x60606060u);
    ASSERT_EQ(img::Resize(quad, 4, 4, &out), img::Status::Ok);  // enlarging replicates
    EXPECT_EQ(out.Pixel32(3, 3), 0xC0C0C0C0u);
    EXPECT_EQ(out.Pixel32(1, 2), 0x80808080u);

    // Crop copies without scaling: source pixel (1, 1) stays at its place, and (2, 2), outside the
    // 2x2 source, is filled with 0.
    ASSERT_EQ(img::Resize(quad, 3, 3, &out, img::ResizeFilter::Crop), img::Status::Ok);
    EXPECT_EQ(out.Pixel32(1, 1), 0xC0C0C0C0u);
    EXPECT_EQ(out.Pixel32(2, 2), 0u);
    EXPECT_EQ(img::Resize(quad, 0, 3, &out), img::Status::InvalidCall);
}

TEST(Resize, MipChainsHalveToOnePixel) {
    img::Image im = Pattern(8, 2, false);
    // Zero asks for the full chain. A side that has reached 1 stays there while the other goes on
    // halving, so the longer side, 8, sets the count: 8, 4, 2, 1.
    ASSERT_EQ(img::GenerateMips(im, 0), img::Status::Ok);
    ASSERT_EQ(im.mipLevels, 4u);  // 8x2, 4x1, 2x1, 1x1
    EXPECT_EQ(im.LevelWidth(1), 4u);
    EXPECT_EQ(im.LevelHeight(1), 1u);
    EXPECT_EQ(im.Surface(0, 3).size(), 4u);
    img::Image flat = Solid(4, 4, 0xFF102030);
    ASSERT_EQ(img::GenerateMips(flat, 2), img::Status::Ok);
    EXPECT_EQ(flat.mipLevels, 2u);
    EXPECT_EQ(flat.Pixel32(1, 1, 0, 1), 0xFF102030u);
}

TEST(Resize, HalvedLevelsAreMeansRoundedHalfUp) {
    // The mean is taken with half rounded up: {4, 7} gives 5.5 and so 6, {0, 255} gives 127.5 and
    // so 128. Truncating would return 5 and 127. The one-wide and one-high cases have no second
    // column or row to average, so just two pixels count.
    struct Case {
        uint32_t w, h;
        std::vector<uint8_t> grey;  // one value per pixel, rows top first
        uint8_t level1;
    } cases[] = {
        {2, 2, {1, 2, 2, 2}, 2},  // 7 / 4 = 1.75
        {2, 2, {1, 1, 1, 2}, 1},  // 1.25
        {2, 2, {0, 1, 0, 1}, 1},  // 0.5 rounds up
        {2, 2, {255, 255, 255, 254}, 255},
        {1, 2, {1, 2}, 2},  // one column: the mean of two
        {2, 1, {4, 7}, 6},
        {2, 1, {0, 255}, 128},
    };
    for (const Case& c : cases) {
        img::Image im = img::Image::Create(img::Format::A8R8G8B8, c.w, c.h);
        for (uint32_t i = 0; i < c.w * c.h; ++i) {
            // The same grey goes into alpha too, so one expected value checks all four channels.
            const uint32_t g = c.grey[i];
            im.SetPixel32(i % c.w, i / c.w, g << 24 | g << 16 | g << 8 | g);
        }
        ASSERT_EQ(img::GenerateMips(im, 2), img::Status::Ok);
        const uint32_t g = c.level1;
        EXPECT_EQ(im.Pixel32(0, 0, 0, 1), g << 24 | g << 16 | g << 8 | g)
            << c.w << "x" << c.h << " from " << int(c.grey[0]);
    }
}

TEST(Resize, EachResizeWeighsOnlyItsOwnSource) {
    // A large resize first leaves its rows behind; the small one after must not see them.
    img::Image out;
    ASSERT_EQ(img::Resize(Solid(300, 200, 0xFFFFFFFF), 512, 256, &out), img::Status::Ok);
    EXPECT_EQ(out.Pixel32(511, 255), 0xFFFFFFFFu);
    // Pixel (0, 0) is left as Create made it, zero with alpha 0, which is why the left target
    // pixel comes out with alpha 85 and not 255.
    img::Image row = img::Image::Create(img::Format::A8R8G8B8, 3, 1);
    row.SetPixel32(1, 0, 0xFF5A5A5A);
    row.SetPixel32(2, 0, 0xFFB4B4B4);
    ASSERT_EQ(img::Resize(row, 2, 3, &out), img::Status::Ok);
    for (uint32_t y = 0; y < 3; ++y) {
        EXPECT_EQ(out.Pixel32(0, y), 0x551E1E1Eu) << y;  // alpha (0 + 255 / 2) / 1.5 = 85
        EXPECT_EQ(out.Pixel32(1, y), 0xFF969696u) << y;
    }
}

TEST(Loader, DefaultSizesRoundUpToPowersOfTwoWithAFullChain) {
    std::vector<uint8_t> bmp;
    ASSERT_EQ(img::SaveToMemory(Pattern(100, 50, false), img::FileFormat::Bmp, &bmp),
              img::Status::Ok);
    img::Image out;
    img::ImageInfo info;
    // Empty parameters mean the defaults: 100x50 becomes 128x64, and the chain runs 128, 64, 32,
    // 16, 8, 4, 2, 1, eight levels.
    ASSERT_EQ(img::LoadFromMemory(bmp.data(), bmp.size(), {}, &out, &info), img::Status::Ok);
    EXPECT_EQ(info.width, 100u);
    EXPECT_EQ(info.format, img::Format::R8G8B8);
    EXPECT_EQ(out.width, 128u);
    EXPECT_EQ(out.height, 64u);
    EXPECT_EQ(out.mipLevels, 8u);
    EXPECT_EQ(out.format, img::Format::X8R8G8B8);  // 24-bit files widen for textures

    // Filter none pads instead of scaling, as the interface pictures rely on.
    img::LoadParams p;
    p.mipLevels = 1;
    p.filter = img::kFilterNone;
    p.format = img::Format::A8R8G8B8;
    ASSERT_EQ(img::LoadFromMemory(bmp.data(), bmp.size(), p, &out), img::Status::Ok);
    EXPECT_EQ(out.width, 128u);
    // The last source pixel keeps its place, which shows the picture wasn't scaled; the first
    // column and row past it, x = 100 and y = 50, are transparent black.
    EXPECT_EQ(out.Pixel32(99, 49), Pattern(100, 50, false).Pixel32(99, 49));
    EXPECT_EQ(out.Pixel32(100, 49), 0u);
    EXPECT_EQ(out.Pixel32(10, 50), 0u);
}

TEST(Loader, DdsKeepsItsBlocksWhenNothingChanges) {
    img::Image argb = Pattern(16, 16, true, 6);
    img::GenerateMips(argb, 0);
    img::Image dxt;
    ASSERT_EQ(img::ConvertFormat(argb, img::Format::DXT5, &dxt), img::Status::Ok);
    std::vector<uint8_t> dds;
    ASSERT_EQ(img::WriteDds(dxt, &dds), img::Status::Ok);

    img::LoadParams p;
    // Takes over the level count stored in the DDS, here the full chain of five for 16x16.
    p.mipLevels = img::kFromFile;
    img::Image out;
    ASSERT_EQ(img::LoadFromMemory(dds.data(), dds.size(), p, &out), img::Status::Ok);
    EXPECT_EQ(out.surfaces, dxt.surfaces);  // no second, lossy compression

    p.mipLevels = 2;
    // Fewer levels than the file has: the chain is cut short and the blocks are kept. The last
    // face is compared, since a reader that failed to skip the dropped levels would go wrong from
    // the second face on.
    ASSERT_EQ(img::LoadFromMemory(dds.data(), dds.size(), p, &out), img::Status::Ok);
    EXPECT_EQ(out.mipLevels, 2u);
    EXPECT_EQ(out.faces, 6u);
    EXPECT_EQ(out.Surface(5, 1), dxt.Surface(5, 1));

    // Half size in A1R5G5B5, as the low texture-detail setting asks: every face is scaled.
    p.width = p.height = 8;
    p.mipLevels = 1;
    p.format = img::Format::A1R5G5B5;
    // A new size and format rule out copying the blocks, so this load has to decode, scale and
    // convert all six faces.
    ASSERT_EQ(img::LoadFromMemory(dds.data(), dds.size(), p, &out), img::Status::Ok);
    EXPECT_EQ(out.width, 8u);
    EXPECT_EQ(out.faces, 6u);
    EXPECT_EQ(out.format, img::Format::A1R5G5B5);
    EXPECT_EQ(out.Surface(3, 0).size(), 8u * 8u * 2u);
}
