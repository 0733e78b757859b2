// The demo install's wedding cue file reads back through the ceremony's own reader: every cue
// that takes its points from the file has its row, none is skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Demo.h"
#include "DemoHud.h"
#include "fakes/LogCapture.h"
#include "platform/gfx/image/ImageCodec.h"
#include "windows/social/couple/MarriageWindows.h"

namespace {

// Checks the wedding data at three points: the cue file is written and parsed back, the ceremony
// pictures are written and decoded, and the costume icons are looked up in the tool's picture list
// without touching the disk. Each test stands alone, and those that write use a scratch folder of
// their own.
TEST(DemoCeremonyCues, TheHallShotsReadBackForEveryFileCue) {
    fakes::LogCapture scratch;
    const std::filesystem::path dir = scratch.Dir() / "demo";
    std::string error;
    ASSERT_TRUE(datatool::WriteCeremonyCueDemo(dir.string(), &error)) << error;
    std::ifstream in(dir / "datas" / "Scriptor" / "WeddingCue.txt", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Starts at -1 so that a parser that leaves it unset cannot pass for one that skipped nothing.
    int skipped = -1;
    const std::vector<CeremonyCuePoints> rows = ParseCeremonyCueFile(
        reinterpret_cast<const uint8_t*>(text.data()), text.size(), &skipped);
    EXPECT_EQ(skipped, 0);
    const std::vector<CeremonyCuePoints> demo = datatool::DemoCeremonyCues();
    ASSERT_EQ(rows.size(), demo.size());
    int fileCues = 0;
    // The bound of 50 runs past the last file cue. The ranges named in the message below give 11 +
    // 32 = 43 rows.
    for (int cue = 0; cue < 50; ++cue)
        fileCues += CueTakesFilePoints(cue) ? 1 : 0;
    EXPECT_EQ(static_cast<int>(rows.size()), fileCues) << "cues 3..13 and 16..47";
    // Rows are paired by index, so the file must keep the order of DemoCeremonyCues. The size
    // assertion above keeps demo[i] in range.
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].cue, demo[i].cue);
        // The points have been through text, so they are compared within a tolerance and not bit
        // for bit.
        for (int k = 0; k < 12; ++k)
            EXPECT_NEAR(rows[i].points[k], demo[i].points[k], 1e-3) << rows[i].cue << " " << k;
    }
}

// The ceremony's pictures are there and decode; the fade picture is black.
TEST(DemoCeremonyCues, TheCeremonyPicturesAreThereAndTheFadeIsBlack) {
    namespace img = platform::gfx::image;
    fakes::LogCapture scratch;
    const std::filesystem::path dir = scratch.Dir() / "demo";
    std::string error;
    ASSERT_TRUE(datatool::WriteCoupleDemoImages(dir.string(), &error)) << error;
    const std::filesystem::path data = dir / "datas" / "interface" / "DATA";
    for (const char* f : {"marriageAdmission.bmp", "MarriageAgreeBack1.bmp",
                          "MarriageAgree_2_No.bmp", "MarriageRing.bmp", "MarriageRingChange.bmp",
                          "Marriage_Map_Occidental.bmp"}) {
        img::Image picture;
        EXPECT_EQ(img::LoadFromFile((data / f).string(), img::LoadParams{}, &picture),
                  img::Status::Ok)
            << f;
    }
    img::Image fade;
    ASSERT_EQ(img::LoadFromFile((data / "MarriageBlock.bmp").string(), img::LoadParams{}, &fade),
              img::Status::Ok);
    // The mask drops alpha, so only the colour of this one sampled pixel has to be zero.
    EXPECT_EQ(fade.Pixel32(3, 5) & 0x00FFFFFFu, 0u);
}

// The East-hall and West-hall costumes have their slot icons, in all three sizes.
TEST(DemoCeremonyCues, TheCostumesHaveTheirSlotIcons) {
    // Four ids with three suffixes make twelve paths, such as
    // datas/interface/ITEM/16900298_mini.d2s. The empty suffix is the plain icon.
    for (const char* id : {"16900298", "26900283", "16900300", "26900284"})
        for (const char* form : {"", "_mini", "_PC"}) {
            const std::string path = std::string("datas/interface/ITEM/") + id + form + ".d2s";
            bool found = false;
            for (const datatool::DemoImage& d : datatool::SlotIconPictures())
                found = found || d.path == path;
            EXPECT_TRUE(found) << path;
        }
}

}  // namespace
