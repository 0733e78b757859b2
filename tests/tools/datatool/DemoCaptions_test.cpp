// The demo's pictures carry what a player reads on them: button captions, the keys' digits and
// letters, window titles, and the keys a frame holds without pictures of their own. Each picture
// is compared with the same picture written without its caption (the gradient comes from the
// path alone), so a caption that is not drawn, or drawn outside its place, shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "Demo.h"
#include "DemoHud.h"
#include "fakes/LogCapture.h"
#include "platform/gfx/image/ImageCodec.h"

namespace {

namespace img = platform::gfx::image;
namespace fs = std::filesystem;

const datatool::DemoImage* Find(const std::string& path) {
    for (const datatool::DemoImage& d : datatool::DemoImages())
        if (d.path == path)
            return &d;
    return nullptr;
}

img::Image Written(const fs::path& dir, const datatool::DemoImage& d) {
    std::string error;
    EXPECT_TRUE(datatool::WriteDemoImage(dir.string(), d, &error)) << error;
    img::Image picture;
    img::ImageInfo info;
    EXPECT_EQ(img::DecodeFromFile((dir / d.path).string(), &picture, &info), img::Status::Ok);
    return picture;
}

// Pixels of the rectangle that differ between two pictures of one size.
int Differing(const img::Image& a, const img::Image& b, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += a.Pixel32(uint32_t(x), uint32_t(y)) != b.Pixel32(uint32_t(x), uint32_t(y));
    return n;
}

TEST(DemoCaptions, ButtonsKeysAndFramesShowTheirWords) {
    fakes::LogCapture scratch;
    struct Case {
        const char* path;
        const char* caption;
        int x0, y0, x1, y1;  // where the caption lies
    };
    const Case cases[] = {
        {"datas/interface/DATA/npc_collate_btn.bmp", "OK", 15, 2, 45, 18},
        {"datas/interface/DATA/npc_enchant_btn_cancel.bmp", "Cancel", 4, 2, 56, 18},
        {"datas/interface/DATA/select_btn_create.bmp", "Create", 10, 4, 80, 28},
        {"datas/interface/KEYBOARDNUM/NORMAL_07.d2s", "7", 8, 6, 24, 25},
        {"datas/interface/KEYBOARDNUM/DOWN_00.d2s", "0", 8, 6, 24, 25},
        {"datas/interface/KeyBoard/NORMAL_14.d2s", "Q", 4, 3, 19, 19},   // row 2's first key
        {"datas/interface/KeyBoard/NORMAL_46.d2s", "/", 4, 3, 19, 19},   // the last key
        {"datas/interface/DATA/main_btn_inventory.bmp", "Inv", 1, 4, 24, 22},
        {"datas/interface/DATA/login_box.bmp", "Login", 100, 3, 200, 24},  // the title, on top
        {"datas/interface/DATA/game_age_15.bmp", "15+", 8, 16, 56, 48},  // an age mark
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const datatool::DemoImage* d = Find(c.path);
        if (!d)
            d = [&]() -> const datatool::DemoImage* {
                for (const datatool::DemoImage& h : datatool::HudDemoPictures())
                    if (h.path == c.path)
                        return &h;
                return nullptr;
            }();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->caption, c.caption);
        datatool::DemoImage bare = *d;
        bare.caption.clear();
        const img::Image with = Written(scratch.Dir() / "with", *d);
        const img::Image without = Written(scratch.Dir() / "without", bare);
        ASSERT_EQ(with.width, without.width);
        const int inside = Differing(with, without, c.x0, c.y0, c.x1, c.y1);
        const int all = Differing(with, without, 0, 0, int(with.width), int(with.height));
        EXPECT_GT(inside, 20) << "the caption is drawn";
        EXPECT_GT(inside * 10, all * 9) << "and drawn in its place";
    }
}

// The keys placed without a base picture (the numeric keypad's Tab, Del and Enter) show on
// the keypad's frame, which keeps the scale of the key places: its file has power-of-two sides
// with the picture in its top-left corner and the transparent colour key around it.
TEST(DemoCaptions, TheKeypadFrameCarriesItsPicturelessKeysAtTheirPlaces) {
    fakes::LogCapture scratch;
    const datatool::DemoImage* d = Find("datas/interface/KEYBOARDNUM/Keyboard.d2s");
    ASSERT_NE(d, nullptr);
    datatool::DemoImage bare = *d;
    bare.labels.clear();
    const img::Image with = Written(scratch.Dir() / "with", *d);
    const img::Image without = Written(scratch.Dir() / "without", bare);
    ASSERT_EQ(with.width, 128u);
    ASSERT_EQ(with.height, 256u);
    EXPECT_EQ(with.Pixel32(124, 100) & 0x00FFFFFFu, 0xFF00FFu) << "beside the picture";
    EXPECT_EQ(with.Pixel32(60, 220) & 0x00FFFFFFu, 0xFF00FFu) << "below the picture";
    EXPECT_NE(with.Pixel32(60, 100) & 0x00FFFFFFu, 0xFF00FFu) << "the picture itself";
    struct Key {
        const char* text;
        int x0, y0, x1, y1;
    };
    for (const Key& k : {Key{"Tab", 44, 117, 109, 148}, Key{"Del", 11, 149, 43, 180},
                         Key{"Enter", 44, 149, 109, 180}}) {
        SCOPED_TRACE(k.text);
        EXPECT_GT(Differing(with, without, k.x0 + 2, k.y0 + 2, k.x1 - 2, k.y1 - 2), 20);
    }
    EXPECT_EQ(Differing(with, without, 11, 21, 109, 116), 0) << "the digit keys' places";
}

// A picture written twice in one demo build is refused: the second writer would replace the
// first one's size and caption (as two writers of the party's and the looks' turn buttons did).
TEST(DemoImageLedger, ASecondWriterOfOnePictureIsRefused) {
    const fs::path dir = fs::temp_directory_path() / "demo-ledger-test";
    fs::remove_all(dir);
    const datatool::DemoImage button{"datas/interface/DATA/ledger_btn.bmp", 16, 16,
                                     datatool::DemoFormat::Bmp, "<"};
    std::string error;
    {
        const datatool::DemoImageLedger ledger;
        EXPECT_TRUE(datatool::WriteDemoImage(dir.string(), button, &error)) << error;
        datatool::DemoImage other = button;
        other.width = 20;
        EXPECT_FALSE(datatool::WriteDemoImage(dir.string(), other, &error));
        EXPECT_EQ(error, "two writers of datas/interface/DATA/ledger_btn.bmp");
    }
    // Outside a build, a test may write the same picture again.
    EXPECT_TRUE(datatool::WriteDemoImage(dir.string(), button, &error)) << error;
    fs::remove_all(dir);
}

}  // namespace
