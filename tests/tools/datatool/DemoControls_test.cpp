// The demo install holds the scroll bar thumbs the sliders load by name.
#include "DemoControls.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fakes/LogCapture.h"
#include "platform/gfx/image/ImageCodec.h"

namespace {

namespace img = platform::gfx::image;
namespace fs = std::filesystem;

// Runs the whole demo build into a scratch folder and decodes both thumbs from it, so a picture
// that is listed but not written by the build fails here.
TEST(DemoControlPictures, ThumbsAreWrittenWithTheInstall) {
    fakes::LogCapture scratch;
    const fs::path dir = scratch.Dir() / "demo";
    std::string error;
    ASSERT_TRUE(datatool::BuildDemo(DATATOOL_SOURCES_DIR, dir.string(), &error)) << error;
    for (const char* name : {"scrollbar_o.bmp", "scrollbar_d.bmp"}) {
        SCOPED_TRACE(name);
        img::Image picture;
        img::ImageInfo info;
        ASSERT_EQ(img::DecodeFromFile((dir / "datas/interface/DATA" / name).string(), &picture,
                                      &info),
                  img::Status::Ok);
        EXPECT_EQ(info.width, 11u);
        EXPECT_EQ(info.height, 16u);
    }
    // Ties the list to the names above: a third thumb fails here until this count is raised, and
    // its name belongs in the loop too.
    EXPECT_EQ(datatool::ControlPictures().size(), 2u);
}

}  // namespace
