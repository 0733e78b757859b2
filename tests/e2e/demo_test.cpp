// The demo install as the client reads it: every placeholder picture decodes through the
// client's image reader at the size its table row gives, the tables land in the client folder,
// and no two rows name the same file once the game's case-blind paths resolve them.
#include "Demo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <string>

#include "fakes/LogCapture.h"
#include "platform/gfx/image/ImageCodec.h"

namespace {

namespace img = platform::gfx::image;
namespace fs = std::filesystem;

TEST(DemoInstall, EveryPictureDecodesAtItsSizeAndTheTablesAreWritten) {
    fakes::LogCapture scratch;
    const fs::path dir = scratch.Dir() / "demo";
    std::string error;
    ASSERT_TRUE(datatool::BuildDemo(DATATOOL_SOURCES_DIR, dir.string(), &error)) << error;
    EXPECT_TRUE(fs::exists(dir / "client" / "trmsg.cfg"));
    EXPECT_TRUE(fs::exists(dir / "client" / "Intermsg.cfg"));

    for (const datatool::DemoImage& d : datatool::DemoImages()) {
        SCOPED_TRACE(d.path);
        img::Image picture;
        img::ImageInfo info;
        ASSERT_EQ(img::DecodeFromFile((dir / d.path).string(), &picture, &info), img::Status::Ok);
        // A picture on a larger canvas lies in its top-left corner.
        EXPECT_EQ(info.width, static_cast<uint32_t>(d.canvasWidth ? d.canvasWidth : d.width));
        EXPECT_EQ(info.height, static_cast<uint32_t>(d.canvasHeight ? d.canvasHeight : d.height));
        EXPECT_EQ(info.fileFormat == img::FileFormat::Dds, d.format == datatool::DemoFormat::Dds);
        // Nothing of a placeholder may vanish under the loaders' magenta colour key.
        const uint32_t centre = picture.Pixel32(uint32_t(d.width) / 2, uint32_t(d.height) / 2);
        EXPECT_NE(centre & 0x00FFFFFFu, 0x00FF00FFu);
    }
}

TEST(DemoInstall, PathsAreDistinctWithoutRegardToCaseAndSitUnderTheInstall) {
    std::set<std::string> seen;
    for (const datatool::DemoImage& d : datatool::DemoImages()) {
        std::string key = d.path;
        std::transform(key.begin(), key.end(), key.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        EXPECT_TRUE(seen.insert(key).second) << d.path;
        EXPECT_EQ(d.path.rfind("datas/", 0), 0u) << d.path;
        EXPECT_EQ(d.path.find(".."), std::string::npos) << d.path;
    }
}

TEST(DemoInstall, NeighbouringPicturesOfOneSizeLookDifferent) {
    fakes::LogCapture scratch;
    std::string error;
    const datatool::DemoImage a{"datas/interface/DATA/server_btn_name_l.bmp", 200, 20,
                                datatool::DemoFormat::Bmp};
    datatool::DemoImage b = a;
    b.path = "datas/interface/DATA/server_btn_down_l.bmp";
    ASSERT_TRUE(datatool::WriteDemoImage(scratch.Dir().string(), a, &error)) << error;
    ASSERT_TRUE(datatool::WriteDemoImage(scratch.Dir().string(), b, &error)) << error;
    img::Image pa, pb;
    ASSERT_EQ(img::DecodeFromFile((scratch.Dir() / a.path).string(), &pa), img::Status::Ok);
    ASSERT_EQ(img::DecodeFromFile((scratch.Dir() / b.path).string(), &pb), img::Status::Ok);
    EXPECT_NE(pa.Pixel32(100, 10), pb.Pixel32(100, 10));
    // The border differs from the inside, so the picture's edges show on the screen.
    EXPECT_NE(pa.Pixel32(0, 0), pa.Pixel32(100, 10));
}

}  // namespace
