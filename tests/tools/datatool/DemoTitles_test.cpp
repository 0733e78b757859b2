// The demo install's title table reads back through the client's title table, and the pictures
// the plate draws for the demo title are there and decode.
#include "DemoTitles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "fakes/LogCapture.h"
#include "framework/ByulhoDataMgt.h"
#include "platform/gfx/image/ImageCodec.h"

namespace {

namespace fs = std::filesystem;
namespace img = platform::gfx::image;

TEST(DemoTitles, TheTitleTableAndThePlatePicturesReadBack) {
    fakes::LogCapture scratch;
    const fs::path dir = scratch.Dir() / "demo";
    std::string error;
    ASSERT_TRUE(datatool::WriteTitleDemo(dir.string(), &error)) << error;

    // The table takes the install's root, the same folder the writer was given, and finds its file
    // below it.
    ByulhoDataMgt table(dir.string());
    EXPECT_EQ(table.Size(), 2u);
    // The guild's title item lists its title by name.
    std::vector<const TitleRecord*> guild;
    // Looks up by item code and fills the vector with pointers to records, so the table must
    // outlive their use.
    table.ListTitles(1008000191, guild);
    ASSERT_EQ(guild.size(), 1u);
    EXPECT_EQ(guild[0]->number, datatool::kGuildTitleNumber);
    // The title's name starts at byte 40 of the raw record and is compared as a C string, so a
    // zero byte must follow it.
    EXPECT_STREQ(reinterpret_cast<const char*>(guild[0]->raw.data() + 40), "Hiep khach");
    const TitleRecord* r =
        table.Find(TitleCodeOfType(datatool::kDemoTitleType), datatool::kDemoTitleNumber);
    // Must stop the test, because r is dereferenced in the lines below.
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->frameCount, datatool::kDemoTitleFrames);
    EXPECT_EQ(r->iconType, datatool::kDemoTitleIconType);
    EXPECT_FLOAT_EQ(r->period, datatool::kDemoTitlePeriod);

    std::vector<std::string> files = {"datas/interface/ITEM/auto_user_mark.D2S",
                                      "datas/interface/ITEM/auto_pre_mark.D2S"};
    // Frames count from 0 and each needs an icon and a pattern: 3 frames would give 6 names, 8
    // with the two marks above.
    for (int f = 0; f < datatool::kDemoTitleFrames; ++f) {
        char name[96];
        std::snprintf(name, sizeof name, "datas/interface/BYULHO/BYULHO_ICON_TYPE%d_%d.D2S",
                      datatool::kDemoTitleIconType, f);
        // push_back makes a string of its own from the buffer, so name can be overwritten for the
        // pattern.
        files.push_back(name);
        std::snprintf(name, sizeof name, "datas/interface/BYULHO/BYULHO_PATTERN_TYPE%d_%d.D2S",
                      datatool::kDemoTitleIconType, f);
        files.push_back(name);
    }
    for (const std::string& f : files) {
        img::Image picture;
        EXPECT_EQ(img::LoadFromFile((dir / f).string(), img::LoadParams{}, &picture),
                  img::Status::Ok)
            << f;
    }
}

}  // namespace
