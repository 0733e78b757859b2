// The demo install's HUD part as the client reads it: the pictures decode at their sizes, map
// 101's record and the two NPC rows load with the data tables, and map.xl names both points.
#include "DemoHud.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <filesystem>

#include "DataSources.h"
#include "HudFixture.h"
#include "fakes/DataFixture.h"
#include "framework/GameDataTables.h"
#include "platform/gfx/image/ImageCodec.h"
#include "windows/hud/InterMAIN.h"
#include "windows/hud/MiniMapPoints.h"

namespace {

namespace img = platform::gfx::image;

TEST(DemoHud, PicturesRecordsAndPointsReadBack) {
    hudtest::InstallFolder folder;  // the working folder is root/client
    fakes::DataFixture data;
    std::string error;
    ASSERT_TRUE(datatool::BuildAll(DATATOOL_SOURCES_DIR, ".", &error)) << error;
    ASSERT_TRUE(datatool::WriteHudDemo(folder.Root().string(), &error)) << error;
    for (const datatool::DemoImage& d : datatool::HudDemoPictures()) {
        SCOPED_TRACE(d.path);
        img::Image picture;
        img::ImageInfo info;
        ASSERT_EQ(img::DecodeFromFile((folder.Root() / d.path).string(), &picture, &info),
                  img::Status::Ok);
        // A picture on a canvas is a file of the canvas's size.
        EXPECT_EQ(info.width, static_cast<uint32_t>(std::max(d.width, d.canvasWidth)));
        EXPECT_EQ(info.height, static_cast<uint32_t>(std::max(d.height, d.canvasHeight)));
    }

    LoadGameDataTables();
    const Table104Record& map = GameData().table104[0];
    EXPECT_EQ(map.I32(0), 101);
    EXPECT_FALSE(map.Text(4, 64).empty());
    EXPECT_EQ(std::bit_cast<float>(map.U32(68)), 0.0f);
    EXPECT_EQ(std::bit_cast<float>(map.U32(76)), -640.0f);
    EXPECT_EQ(std::bit_cast<float>(map.U32(80)), 640.0f);
    EXPECT_EQ(std::bit_cast<float>(map.U32(88)), 0.0f);
    EXPECT_EQ(map.U64(96), 0u);

    std::vector<MiniMapPoint> points;
    ASSERT_TRUE(LoadMiniMapPoints((folder.Root() / "datas/ZURData/map.xl").string(), NpcTableName,
                                  points));
    ASSERT_EQ(points.size(), 2u);
    for (const MiniMapPoint& p : points) {
        EXPECT_EQ(p.map, 101);
        EXPECT_NE(p.name[0], '\0');
        // Inside the 640 x 640 map.
        EXPECT_GT(p.x, 0);
        EXPECT_LT(p.x, 640);
        EXPECT_LT(p.negZ, 0);
        EXPECT_GT(p.negZ, -640);
    }
}


// The bar of every width carries each button's caption, the page buttons' symbols and the
// quick slots' keys exactly where the HUD of that width puts them: the buttons show their own
// pictures only under the pointer.
TEST(DemoHud, TheBarsCaptionsLieUnderTheHudsButtons) {
    for (int w : {800, 960, 1024, 1088, 1280, 1360, 1600, 1680, 1920}) {
        SCOPED_TRACE(w);
        for (bool asc : {false, true}) {
            const std::vector<datatool::DemoLabel> labels = datatool::BarLabels(w, asc);
            ASSERT_EQ(labels.size(), size_t(kMainButtonCount + 2 + kQuickSlotsPerPage));
            const int dy = asc ? 8 : 0;
            auto at = [&](size_t i, int x, int y, const char* what) {
                EXPECT_EQ(labels[i].left, x) << what << " " << labels[i].text;
                EXPECT_EQ(labels[i].top, y + dy) << what << " " << labels[i].text;
                EXPECT_FALSE(labels[i].text.empty());
            };
            for (int i = 0; i < kMainButtonCount; ++i)
                at(size_t(i), MainButtonPos[i].x, MainButtonPos[i].y, "button");
            const int px = HudBitmapsFor(w).pageButtonX;
            at(kMainButtonCount, px, 13, "page up");
            at(kMainButtonCount + 1, px, 38, "page down");
            for (int k = 0; k < kQuickSlotsPerPage; ++k)
                at(size_t(kMainButtonCount + 2 + k), w + QuickSlotPos[k].x, QuickSlotPos[k].y,
                   "quick slot");
        }
    }
}

}  // namespace
