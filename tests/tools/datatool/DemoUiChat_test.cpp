// The demo install holds the chat list's strip and docked-layout pictures, the board's row
// check boxes, every message box's picture and the number display's digits, at sizes that hold
// what the controls place in them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Demo.h"
#include "fakes/LogCapture.h"
#include "platform/gfx/image/ImageCodec.h"

namespace {

namespace img = platform::gfx::image;
namespace fs = std::filesystem;

TEST(DemoUiChatPictures, WrittenWithTheInstallAtTheirSizes) {
    fakes::LogCapture scratch;
    const fs::path dir = scratch.Dir() / "demo";
    std::string error;
    ASSERT_TRUE(datatool::WriteUiChatDemoImages(dir.string(), &error)) << error;
    struct Case {
        const char* name;
        uint32_t width, height;
    };
    // The strip holds seven tabs 43 apart from x 23, each of power-of-two sides so that it is
    // drawn no wider than placed; message boxes hold their buttons 167 px down (the couple box's
    // 269 px) with a 20-px button.
    const Case cases[] = {
        {"Chat_Back.bmp", 330, 20},
        {"Chat_7.bmp", 32, 16},
        {"chat_box.bmp", 400, 24},
        {"main_interface_1024_asc.bmp", 1024, 53},
        {"group_check_ok.bmp", 20, 20},
        {"login_msg_box(s3).bmp", 200, 200},
        {"MSG_BOX_COUPLE_ACCEPT_REJECTION_IGNORE.bmp", 228, 300},
        {"n_0.bmp", 16, 24},
        {"n_10.bmp", 16, 24},
        {"chat_btn_notify.bmp", 30, 24},
        {"chat_menu_[[[.bmp", 24, 24},
        {"chat_english.bmp", 16, 24},
        {"chat_scroll_bar.bmp", 12, 32},
        {"Totalmoney_1000f.bmp", 174, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        img::Image picture;
        img::ImageInfo info;
        ASSERT_EQ(
            img::DecodeFromFile((dir / "datas/interface/DATA" / c.name).string(), &picture, &info),
            img::Status::Ok);
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
    }
}

}  // namespace
