// Broken and hostile image files: each is built by our writers and then damaged; every reader must
// answer with an error, never crash or read outside the data (run this under the ASan build).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "ImageTestUtil.h"
#include "platform/gfx/image/ImageCodec.h"
#include "platform/gfx/image/ImageConvert.h"

namespace img = platform::gfx::image;
using image_test::Pattern;
using image_test::Put32At;

namespace {

std::vector<uint8_t> Saved(img::FileFormat f, img::Format stored = img::Format::A8R8G8B8,
                           uint32_t levels = 1, uint32_t faces = 1) {
    img::Image argb = Pattern(16, 16, true, faces);
    img::GenerateMips(argb, levels);
    img::Image im;
    img::ConvertFormat(argb, stored, &im);
    std::vector<uint8_t> out;
    img::SaveToMemory(im, f, &out);
    return out;
}

std::vector<uint8_t> Palettised() {
    img::Image im = img::Image::Create(img::Format::A8R8G8B8, 9, 4);
    for (uint32_t x = 0; x < 9; ++x) {
        im.SetPixel32(x, 1, 0xFF000000u | x * 0x101010u);
    }
    img::SaveOptions o;
    o.bmpBits = 8;
    std::vector<uint8_t> out;
    img::SaveToMemory(im, img::FileFormat::Bmp, &out, o);
    return out;
}

// A JPEG whose first Huffman table claims far more than 256 symbols: every one of its 16 code
// length counts raised to 255 (the table segment is marker FF C4, length, class and id, counts).
std::vector<uint8_t> OverfullHuffmanTable(std::vector<uint8_t> jpg) {
    for (size_t i = 2; i + 21 < jpg.size(); ++i) {
        if (jpg[i] == 0xFF && jpg[i + 1] == 0xC4) {
            std::fill(jpg.begin() + long(i) + 5, jpg.begin() + long(i) + 21, uint8_t(255));
            break;
        }
    }
    return jpg;
}

// The same file behind fill bytes (0xFF before the start-of-image marker), as stb accepts it.
std::vector<uint8_t> BehindFill(std::vector<uint8_t> jpg, size_t fill = 3) {
    jpg.insert(jpg.begin(), fill, uint8_t(0xFF));
    return jpg;
}

// A 40-byte run-length TGA that announces 2560 x 8192 pixels of 32 bits: four full run
// packets and a cut one.
std::vector<uint8_t> RleBomb() {
    std::vector<uint8_t> t(18, 0);
    t[2] = 10;  // run-length true colour
    t[12] = 2560 & 0xFF;
    t[13] = 2560 >> 8;
    t[14] = 8192 & 0xFF;
    t[15] = 8192 >> 8;
    t[16] = 32;
    t[17] = 0x28;
    for (int k = 0; k < 4; ++k) {
        t.insert(t.end(), {0xFF, 0x10, 0x20, 0x30, 0xFF});
    }
    t.insert(t.end(), {0xFF, 0x10});
    return t;
}

// A JPEG whose scan names Huffman tables that were never defined (DC 3, AC 3).
std::vector<uint8_t> UndefinedScanTables(std::vector<uint8_t> jpg) {
    for (size_t i = 2; i + 6 < jpg.size(); ++i) {
        if (jpg[i] == 0xFF && jpg[i + 1] == 0xDA) {
            jpg[i + 6] = 0x33;  // the first component's table choices
            break;
        }
    }
    return jpg;
}

// A PNG whose first data chunk claims almost 2 GB (its length field, big-endian).
std::vector<uint8_t> HugeChunk(std::vector<uint8_t> png) {
    for (size_t i = 8; i + 8 < png.size(); ++i) {
        if (std::equal(png.begin() + long(i) + 4, png.begin() + long(i) + 8, "IDAT")) {
            png[i] = 0x7F;
            png[i + 1] = png[i + 2] = png[i + 3] = 0xF0;
            break;
        }
    }
    return png;
}

std::vector<uint8_t> Cut(std::vector<uint8_t> v, size_t n) {
    v.resize(std::min(v.size(), n));
    return v;
}

std::vector<uint8_t> With(std::vector<uint8_t> v, size_t offset, uint32_t value) {
    Put32At(v, offset, value);
    return v;
}

// Offsets of DDS header fields (after the 4-byte magic).
constexpr size_t kDdsSize = 4, kDdsHeight = 12, kDdsWidth = 16, kDdsMips = 28, kDdsPfFlags = 80,
                 kDdsFourCC = 84, kDdsCaps2 = 112;
// BMP: width and height in the information header.
constexpr size_t kBmpOffBits = 10, kBmpWidth = 18, kBmpHeight = 22, kBmpColoursUsed = 46;

struct Broken {
    const char* name;
    std::vector<uint8_t> bytes;
    bool headerSound = false;  // stb reads PNG and JPEG headers without their data
};

}  // namespace

TEST(BrokenFiles, EveryReaderFailsCleanly) {
    auto dds = Saved(img::FileFormat::Dds);
    auto dxt = Saved(img::FileFormat::Dds, img::Format::DXT5, 5);
    auto cube = Saved(img::FileFormat::Dds, img::Format::DXT1, 1, 6);
    auto bmp = Saved(img::FileFormat::Bmp);
    auto bmp8 = Palettised();
    auto tga = Saved(img::FileFormat::Tga);
    auto png = Saved(img::FileFormat::Png);
    auto jpg = Saved(img::FileFormat::Jpg);

    std::vector<uint8_t> garbage(300);
    for (size_t i = 0; i < garbage.size(); ++i) {
        garbage[i] = uint8_t(i * 131 + 7);
    }
    const Broken cases[] = {
        {"one byte", {0x42}},
        {"dds magic only", Cut(dds, 4)},
        {"dds header cut", Cut(dds, 60)},
        {"dds pixel format cut", Cut(dds, 100)},
        {"dds pixels cut", Cut(dds, dds.size() - 1)},
        {"dds mip chain cut", Cut(dxt, dxt.size() - 8)},
        {"dds cube face cut", Cut(cube, cube.size() - 100)},
        {"dds header size wrong", With(dds, kDdsSize, 100)},
        {"dds zero width", With(dds, kDdsWidth, 0)},
        {"dds absurd width", With(dds, kDdsWidth, 0xFFFFFFFF)},
        {"dds absurd height", With(dds, kDdsHeight, 0x40000000)},
        {"dds size that overflows 32 bits",
         With(With(dds, kDdsWidth, 0x10000), kDdsHeight, 0x10000)},
        {"dds mip count beyond the chain", With(dxt, kDdsMips, 6)},
        {"dds mip count huge", With(dxt, kDdsMips, 0xFFFFFFFF)},
        {"dds unknown four-cc", With(dxt, kDdsFourCC, img::MakeFourCC('A', 'T', 'I', '2'))},
        {"dds no pixel format kind", With(dds, kDdsPfFlags, 0)},
        {"dds partial cube", With(cube, kDdsCaps2, 0x200 | 0x400)},
        {"dds volume", With(dds, kDdsCaps2, 0x200000)},
        {"bmp header cut", Cut(bmp, 20)},
        {"bmp pixels cut", Cut(bmp, bmp.size() - 10)},
        {"bmp absurd size", With(With(bmp, kBmpWidth, 0x7FFFFFFF), kBmpHeight, 0x7FFFFFFF)},
        {"bmp width beyond the limit", With(bmp, kBmpWidth, 20000)},
        {"bmp pixel offset past the end", With(bmp, kBmpOffBits, 0x7FFFFFF0)},
        {"bmp palette count huge", With(bmp8, kBmpColoursUsed, 0xFFFFFFFF)},
        {"bmp palette cut", Cut(bmp8, 60)},
        {"tga header cut", Cut(tga, 10)},
        {"tga pixels cut", Cut(tga, tga.size() / 2)},
        {"png signature only", Cut(png, 8)},
        {"png header cut", Cut(png, 20)},
        {"png data cut", Cut(png, png.size() / 2), true},
        {"png absurd size", With(With(png, 16, 0xFFFFFF7F), 20, 0xFFFFFF7F)},
        {"png chunk claiming more than the file", HugeChunk(png)},
        {"jpeg start only", Cut(jpg, 3)},
        {"jpeg huffman table overfull", OverfullHuffmanTable(jpg)},
        {"jpeg huffman table overfull behind fill bytes", BehindFill(OverfullHuffmanTable(jpg))},
        {"tga run-length bomb", RleBomb()},
        {"jpeg scan with undefined huffman tables", UndefinedScanTables(jpg)},
        {"jpeg cut", Cut(jpg, jpg.size() / 3), true},
        {"garbage", garbage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A heap copy of exactly the file's length, so that any over-read is caught by ASan.
        std::unique_ptr<uint8_t[]> data(new uint8_t[c.bytes.size()]);
        std::copy(c.bytes.begin(), c.bytes.end(), data.get());
        img::ImageInfo info;
        img::Image out;
        img::Status infoStatus = img::GetInfoFromMemory(data.get(), c.bytes.size(), &info);
        img::Status decodeStatus = img::DecodeFromMemory(data.get(), c.bytes.size(), &out);
        img::Status loadStatus = img::LoadFromMemory(data.get(), c.bytes.size(), {}, &out);
        EXPECT_NE(decodeStatus, img::Status::Ok);
        EXPECT_NE(loadStatus, img::Status::Ok);
        if (!c.headerSound) {
            EXPECT_NE(infoStatus, img::Status::Ok);
        }
        EXPECT_TRUE(out.Empty());
    }
    EXPECT_EQ(img::DecodeFromMemory(nullptr, 0, nullptr), img::Status::InvalidCall);
}

TEST(BrokenFiles, SoundFixturesStillLoad) {
    // The damage above is what fails: the undamaged fixtures are read.
    for (auto f : {img::FileFormat::Dds, img::FileFormat::Bmp, img::FileFormat::Tga,
                   img::FileFormat::Png, img::FileFormat::Jpg}) {
        auto bytes = Saved(f);
        img::Image out;
        EXPECT_EQ(img::DecodeFromMemory(bytes.data(), bytes.size(), &out), img::Status::Ok)
            << uint32_t(f);
    }
}

// stb reads a JPEG behind fill bytes; so must the sniff, which is what puts the tables through
// their check. A file too small for its announced size is refused before anything decodes it.
TEST(BrokenFiles, JpegBehindFillBytesIsSniffedAsJpeg) {
    auto jpg = BehindFill(Saved(img::FileFormat::Jpg));
    img::ImageInfo info;
    ASSERT_EQ(img::GetInfoFromMemory(jpg.data(), jpg.size(), &info), img::Status::Ok);
    EXPECT_EQ(info.fileFormat, img::FileFormat::Jpg);
    img::Image out;
    EXPECT_EQ(img::DecodeFromMemory(jpg.data(), jpg.size(), &out), img::Status::Ok);
    EXPECT_EQ(out.width, 16u);
}

TEST(BrokenFiles, AnnouncedSizesMustFitTheFile) {
    auto bomb = RleBomb();
    ASSERT_EQ(bomb.size(), 40u);
    img::ImageInfo info;
    EXPECT_EQ(img::GetInfoFromMemory(bomb.data(), bomb.size(), &info), img::Status::InvalidData);
    // The same runs announcing what they hold (4 x 128 pixels and the cut one) still read.
    auto fits = bomb;
    fits[12] = 128;
    fits[13] = 0;
    fits[14] = 4;
    fits[15] = 0;
    EXPECT_EQ(img::GetInfoFromMemory(fits.data(), fits.size(), &info), img::Status::Ok);
    // A run-length file as our writer makes it, of a large flat image, is not refused.
    img::Image flat = img::Image::Create(img::Format::A8R8G8B8, 1024, 1024);
    img::SaveOptions o;
    o.tgaRle = true;
    std::vector<uint8_t> tga;
    ASSERT_EQ(img::SaveToMemory(flat, img::FileFormat::Tga, &tga, o), img::Status::Ok);
    EXPECT_EQ(img::GetInfoFromMemory(tga.data(), tga.size(), &info), img::Status::Ok);
    for (auto f : {img::FileFormat::Png, img::FileFormat::Jpg}) {
        std::vector<uint8_t> bytes;
        ASSERT_EQ(img::SaveToMemory(flat, f, &bytes), img::Status::Ok);
        EXPECT_EQ(img::GetInfoFromMemory(bytes.data(), bytes.size(), &info), img::Status::Ok)
            << uint32_t(f);
    }
}

TEST(BrokenFiles, DamagedBytesAnywhereNeverCrash) {
    // Deterministic damage: a few bytes overwritten at places chosen by a small generator.
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (auto f : {img::FileFormat::Dds, img::FileFormat::Bmp, img::FileFormat::Tga,
                   img::FileFormat::Png, img::FileFormat::Jpg}) {
        const auto good = Saved(f);
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> bad = good;
            int hits = 1 + int(next() % 4);
            for (int i = 0; i < hits; ++i) {
                // Damage the headers more often than the pixels.
                size_t at = next() % (next() % 2 ? std::min<size_t>(bad.size(), 64) : bad.size());
                bad[at] = uint8_t(next());
            }
            if (next() % 4 == 0) {
                bad.resize(next() % bad.size());
            }
            std::unique_ptr<uint8_t[]> data(new uint8_t[bad.size() + 1]);
            std::copy(bad.begin(), bad.end(), data.get());
            img::Image out;
            img::ImageInfo info;
            img::GetInfoFromMemory(data.get(), bad.size(), &info);
            if (img::LoadFromMemory(data.get(), bad.size(), {}, &out, &info) == img::Status::Ok) {
                EXPECT_FALSE(out.Empty());
                EXPECT_LE(out.width, img::kMaxDimension);
            }
        }
    }
}
