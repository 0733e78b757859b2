// Every reader against its own writer: BMP, TGA, PNG, JPEG and DDS (every stored format, mip
// chains, cubes), in memory and through files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ImageTestUtil.h"
#include "platform/gfx/image/ImageCodec.h"
#include "platform/gfx/image/ImageConvert.h"

namespace img = platform::gfx::image;
using image_test::MaxChannelError;
using image_test::Pattern;

namespace {

// Flat runs, so that the run-length TGA writer emits both run and raw packets.
img::Image Blocks(uint32_t w, uint32_t h) {
    // The alpha byte is set along with the colour, so the run-length case also compares alpha for
    // runs and raw packets.
    img::Image im = img::Image::Create(img::Format::A8R8G8B8, w, h);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            // The first seven pixels of a row all differ (0, 30 and so on up to 180 at y = 0),
            // which calls for a raw packet. After them the value changes with x / 5, so at y = 0
            // pixels 10 to 14 all hold 80 and form a run.
            uint32_t v = x < 7 ? x * 30 : (x / 5) * 40 + y;
            im.SetPixel32(x, y, 0xC0000000u | v << 16 | (255 - v) << 8 | 0x33);
        }
    }
    return im;
}

// Gentle ramps only: what a lossy writer is expected to keep closely.
img::Image Smooth(uint32_t w, uint32_t h) {
    img::Image im = img::Image::Create(img::Format::A8R8G8B8, w, h);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            // The channels are shifted into place without a mask, so the size must keep them
            // within a byte. At 37 by 21 the largest values are 216 for red, 200 for green and 156
            // for blue.
            im.SetPixel32(x, y, 0xFF000000u | (x * 6) << 16 | (y * 10) << 8 | (100 + x + y));
        }
    }
    return im;
}

// Which source picture a case writes: the run-length case needs flat runs, the lossy one gentle
// ramps, and the rest take the pattern with hard edges and varying alpha.
enum class Picture { Pattern, Blocks, Smooth };

struct FileCase {
    const char* name;
    img::FileFormat file;
    img::SaveOptions options;
    // What the header query says the file stores, which can differ from the decoded image: a
    // 24-bit file reports R8G8B8 yet decodes to A8R8G8B8.
    img::Format reported;
    // When false, alpha is left out of the comparison and the decoded picture must be opaque
    // instead.
    bool keepsAlpha;
    // Largest difference allowed in any channel. Zero demands an exact copy; anything above it
    // also switches on the check of the mean error.
    int tolerance;
    Picture picture;
};

}  // namespace

TEST(ImageFiles, EachFileFormatRoundTripsThroughItsWriter) {
    // Sets the options of all the writers at once, so a row spells out the depth that matters to
    // it and gives ordinary values for the others.
    auto opt = [](int bmp, int tga, bool rle) {
        img::SaveOptions o;
        o.bmpBits = bmp;
        o.tgaBits = tga;
        o.tgaRle = rle;
        o.jpegQuality = 95;
        return o;
    };
    // At 37 pixels a 24-bit bitmap row takes 111 bytes and is padded to 112, so a reader that
    // forgot the padding would shear the picture and fail a zero tolerance.
    const FileCase cases[] = {
        {"bmp24", img::FileFormat::Bmp, opt(24, 32, false), img::Format::R8G8B8, false, 0,
         Picture::Pattern},
        {"bmp32", img::FileFormat::Bmp, opt(32, 32, false), img::Format::A8R8G8B8, true, 0,
         Picture::Pattern},
        {"tga24", img::FileFormat::Tga, opt(24, 24, false), img::Format::R8G8B8, false, 0,
         Picture::Pattern},
        {"tga32", img::FileFormat::Tga, opt(24, 32, false), img::Format::A8R8G8B8, true, 0,
         Picture::Pattern},
        {"tga32rle", img::FileFormat::Tga, opt(24, 32, true), img::Format::A8R8G8B8, true, 0,
         Picture::Blocks},
        {"png", img::FileFormat::Png, opt(24, 32, false), img::Format::A8R8G8B8, true, 0,
         Picture::Pattern},
        {"jpeg", img::FileFormat::Jpg, opt(24, 32, false), img::Format::X8R8G8B8, false, 8,
         Picture::Smooth},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Odd sizes, so that rows need padding.
        img::Image src = c.picture == Picture::Blocks   ? Blocks(37, 9)
                         : c.picture == Picture::Smooth ? Smooth(37, 21)
                                                        : Pattern(37, 21);
        std::vector<uint8_t> bytes;
        ASSERT_EQ(img::SaveToMemory(src, c.file, &bytes, c.options), img::Status::Ok);

        // The header query is checked on its own before decoding, since callers may pick load
        // parameters from it without having the pixels.
        img::ImageInfo info;
        ASSERT_EQ(img::GetInfoFromMemory(bytes.data(), bytes.size(), &info), img::Status::Ok);
        EXPECT_EQ(info.width, src.width);
        EXPECT_EQ(info.height, src.height);
        EXPECT_EQ(info.fileFormat, c.file);
        EXPECT_EQ(info.format, c.reported);
        EXPECT_EQ(info.mipLevels, 1u);

        img::Image back;
        ASSERT_EQ(img::DecodeFromMemory(bytes.data(), bytes.size(), &back), img::Status::Ok);
        // These files decode to 32-bit whatever they store, which lets the surfaces be compared
        // byte by byte. MaxChannelError returns 1000 for surfaces of different sizes, beyond any
        // tolerance in the table.
        ASSERT_EQ(back.format, img::Format::A8R8G8B8);
        EXPECT_LE(MaxChannelError(back.Surface(0, 0), src.Surface(0, 0), !c.keepsAlpha),
                  c.tolerance);
        // The maximum alone would accept a picture that is off by 4 everywhere; the mean limit of
        // 1.5 catches such a drift.
        if (c.tolerance > 0) {  // lossy
            EXPECT_LE(image_test::MeanColourError(back.Surface(0, 0), src.Surface(0, 0)), 1.5);
        }
        if (!c.keepsAlpha) {
            // In Pattern this pixel has alpha (7 * 37 + 11) % 256 = 14, so for the 24-bit cases
            // 0xFF must come from the reader and not from the source.
            EXPECT_EQ(back.Pixel32(3, 4) >> 24, 0xFFu) << "a file without alpha reads opaque";
        }
    }
}

TEST(ImageFiles, PalettisedBitmapsReadAsTheirColours) {
    // An interface picture in 8 bits: a magenta key around a few colours.
    img::Image pic = img::Image::Create(img::Format::A8R8G8B8, 13, 5);
    for (uint32_t y = 0; y < 5; ++y) {
        for (uint32_t x = 0; x < 13; ++x) {
            // Columns 1 to 12 become greys from 0x111111 to 0xCCCCCC without a carry between
            // channels. With the magenta that makes 13 colours, well within a palette.
            pic.SetPixel32(x, y, x == 0 || y == 0 ? 0xFFFF00FF : 0xFF000000u | (x * 0x111111u));
        }
    }
    img::SaveOptions o;
    o.bmpBits = 8;
    std::vector<uint8_t> bytes;
    ASSERT_EQ(img::SaveToMemory(pic, img::FileFormat::Bmp, &bytes, o), img::Status::Ok);
    img::ImageInfo info;
    ASSERT_EQ(img::GetInfoFromMemory(bytes.data(), bytes.size(), &info), img::Status::Ok);
    EXPECT_EQ(info.format, img::Format::P8);
    img::LoadParams p;
    // Keeps the file's own 13 by 5 size, so the coordinates checked below are the same as in pic.
    p.width = p.height = img::kDefaultNonPow2;
    p.mipLevels = 1;
    // The key is a full ARGB value, alpha included; pixels that match it load as transparent
    // black.
    p.colorKey = 0xFFFF00FF;
    img::Image back;
    ASSERT_EQ(img::LoadFromMemory(bytes.data(), bytes.size(), p, &back), img::Status::Ok);
    EXPECT_EQ(back.format, img::Format::A8R8G8B8);  // palettised files load as 32-bit colour
    // Column 0 is keyed, so its magenta has become zero in all four channels.
    EXPECT_EQ(back.Pixel32(0, 3), 0u);
    // Column 7 was written as 7 * 0x111111 and must come through the palette unchanged and opaque.
    EXPECT_EQ(back.Pixel32(7, 3), 0xFF777777u);
    // More than 256 colours cannot be written in 8 bits.
    EXPECT_EQ(img::SaveToMemory(Pattern(32, 32), img::FileFormat::Bmp, &bytes, o),
              img::Status::InvalidCall);
}

TEST(ImageFiles, DdsRoundTripsEveryStoredFormatWithLevelsAndCubes) {
    const img::Format formats[] = {
        img::Format::A8R8G8B8, img::Format::X8R8G8B8, img::Format::R8G8B8,   img::Format::R5G6B5,
        img::Format::X1R5G5B5, img::Format::A1R5G5B5, img::Format::A4R4G4B4, img::Format::X4R4G4B4,
        img::Format::A8,       img::Format::L8,       img::Format::A8L8,     img::Format::DXT1,
        img::Format::DXT2,     img::Format::DXT3,     img::Format::DXT4,     img::Format::DXT5,
    };
    for (uint32_t faces : {1u, 6u}) {
        for (img::Format f : formats) {
            SCOPED_TRACE(testing::Message() << "format " << uint32_t(f) << " faces " << faces);
            // Blue depends on the face (40 + face * 30 in half of the squares), so in the colour
            // formats faces stored in the wrong order would not match.
            img::Image argb = Pattern(16, 16, true, faces);
            // Four levels from 16 by 16 go down to 2 by 2, which is smaller than a 4 by 4 DXT
            // block and still takes up a whole one.
            ASSERT_EQ(img::GenerateMips(argb, 4), img::Status::Ok);
            img::Image src;
            // Any loss happens here, before saving. The file is then compared with src and not
            // with argb, so even the DXT formats must match exactly.
            ASSERT_EQ(img::ConvertFormat(argb, f, &src), img::Status::Ok);
            std::vector<uint8_t> bytes;
            ASSERT_EQ(img::SaveToMemory(src, img::FileFormat::Dds, &bytes), img::Status::Ok);

            img::Image back;
            img::ImageInfo info;
            ASSERT_EQ(img::DecodeFromMemory(bytes.data(), bytes.size(), &back, &info),
                      img::Status::Ok);
            EXPECT_EQ(info.format, f);
            EXPECT_EQ(info.mipLevels, 4u);
            EXPECT_EQ(info.fileFormat, img::FileFormat::Dds);
            EXPECT_EQ(info.resourceType,
                      faces == 6 ? img::ResourceType::CubeTexture : img::ResourceType::Texture);
            // Unlike the other file types, a DDS file decodes to the format it stores, with its
            // levels and faces.
            EXPECT_EQ(back.format, f);
            EXPECT_EQ(back.faces, faces);
            EXPECT_EQ(back.mipLevels, 4u);
            EXPECT_EQ(back.surfaces, src.surfaces);
        }
    }
}

TEST(ImageFiles, FilesOnDiskIncludingD2sTextures) {
    // The process id keeps test processes running at the same time out of each other's files.
    auto dir =
        std::filesystem::temp_directory_path() / ("image_files_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    img::Image src;
    ASSERT_EQ(img::ConvertFormat(Pattern(32, 32), img::Format::DXT3, &src), img::Status::Ok);
    std::string d2s = (dir / "sky_day.d2s").string();  // the game's textures are DDS by content
    // The file type is passed explicitly when saving; the reads below get nothing but the path and
    // must recognise the contents.
    ASSERT_EQ(img::SaveToFile(d2s, src, img::FileFormat::Dds), img::Status::Ok);
    std::string bmp = (dir / "icon.bmp").string();
    ASSERT_EQ(img::SaveToFile(bmp, Pattern(5, 7), img::FileFormat::Bmp), img::Status::Ok);

    img::ImageInfo info;
    ASSERT_EQ(img::GetInfoFromFile(d2s, &info), img::Status::Ok);
    EXPECT_EQ(info.format, img::Format::DXT3);
    img::Image back;
    ASSERT_EQ(img::DecodeFromFile(d2s, &back), img::Status::Ok);
    EXPECT_EQ(back.surfaces, src.surfaces);
    ASSERT_EQ(img::GetInfoFromFile(bmp, &info), img::Status::Ok);
    EXPECT_EQ(info.width, 5u);
    EXPECT_EQ(info.height, 7u);
    // Game paths: backslashes and another case reach the same file.
    ASSERT_EQ(img::GetInfoFromFile(dir.string() + "\\ICON.Bmp", &info), img::Status::Ok);
    EXPECT_EQ(info.height, 7u);

    EXPECT_EQ(img::GetInfoFromFile((dir / "missing.bmp").string(), &info), img::Status::NotFound);
    EXPECT_EQ(img::LoadFromFile((dir / "missing.bmp").string(), {}, &back), img::Status::NotFound);
    // The writer does not create missing parent directories; it reports the failure instead.
    EXPECT_EQ(img::SaveToFile((dir / "no" / "such" / "x.bmp").string(), Pattern(2, 2),
                              img::FileFormat::Bmp),
              img::Status::WriteFailed);
    std::filesystem::remove_all(dir);
}

TEST(ImageFiles, WritersRefuseWhatTheyCannotWrite) {
    std::vector<uint8_t> bytes;
    // A default-constructed image holds no surface to write.
    EXPECT_EQ(img::SaveToMemory(img::Image{}, img::FileFormat::Png, &bytes),
              img::Status::InvalidCall);
    img::SaveOptions o;
    o.bmpBits = 16;
    EXPECT_EQ(img::SaveToMemory(Pattern(2, 2), img::FileFormat::Bmp, &bytes, o),
              img::Status::InvalidCall);
    // Back to the defaults, so that the quality is the one bad option left and the refusal cannot
    // come from bmpBits.
    o = {};
    o.jpegQuality = 0;
    EXPECT_EQ(img::SaveToMemory(Pattern(2, 2), img::FileFormat::Jpg, &bytes, o),
              img::Status::InvalidCall);
}
