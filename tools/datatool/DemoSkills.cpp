#include "DemoSkills.h"

namespace datatool {

namespace {

constexpr DemoFormat B = DemoFormat::Bmp;
constexpr DemoFormat D = DemoFormat::Dds;
const std::string kData = "datas/interface/DATA/";
const std::string kArt = "datas/interface/MUGONG/";
const std::string kItem = "datas/interface/ITEM/";

// The demo martial arts and techniques whose icons the window shows (101100 and 101101 are the
// quick bar's own).
constexpr int kArts[] = {101102, 101103, 701100, 701101, 112100, 112101, 112102, 112103};
constexpr uint64_t kItems[] = {1000000217, 1008000012, 8000001, 8000002, 8000003, 8000004,
                               8000005, 8100008, 8100001, 8100002, 8100003, 8100004, 8100006,
                               8100007, 8200001, 8200002, 8200003, 8200004};

}  // namespace

const std::vector<DemoImage>& SkillPictures() {
    static const std::vector<DemoImage> pictures = [] {
        std::vector<DemoImage> l;
        // The three pages: power-of-two sides, so the texture is drawn at the file's own size; the
        // slots start at y 85, the name and points at y 400, the register button at (53, 422).
        const char* const pages[3][3] = {{"mugong_box_ascension", "mugong_box_ascension", "Ascension"},
                                         {"mugong_box_attack_asc", "mugong_box_attack", "Attack"},
                                         {"mugong_box_etc_asc", "mugong_box_etc", "Other"}};
        for (const auto& p : pages) {
            // The window draws its own title over the pages.
            l.push_back({kData + p[0] + ".bmp", 256, 512, B});
            l.push_back({kData + p[1] + "_Musician.bmp", 256, 512, B});
        }
        l.push_back({kData + "mugong_tab_learn.bmp", 16, 16, B, "+"});
        l.push_back({kData + "mugong_btn_learn.bmp", 16, 16, B, "+"});
        l.push_back({kData + "mugong_btn_cancel.bmp", 16, 16, B, "x"});
        l.push_back({kData + "mugong_btn_reg.bmp", 60, 20, B, "Combo"});
        l.push_back({kData + "mugong_btn_reg_Musician.bmp", 60, 20, B, "Song"});
        l.push_back({kData + "mugong_box_regcombo.bmp", 190, 310, B});
        l.push_back({kData + "mugong_btn_regcombo.bmp", 60, 20, B, "Register"});
        l.push_back({kData + "mugong_box_selfmusic.bmp", 190, 310, B});
        l.push_back({kData + "mugongLearn.bmp", 200, 320, B, "Read the book?"});
        l.push_back({kData + "inter_macro_1.bmp", 240, 300, B});
        l.push_back({kData + "inter_macro_2.bmp", 240, 380, B});
        // The auto-play bar, its option pages, the pick-up filter window and their buttons.
        l.push_back({kData + "auto_bar.bmp", 200, 21, B});  // the bar draws its own title
        for (int page = 1; page <= 5; ++page)
            l.push_back({kData + "auto_winEx_0" + std::to_string(page) + ".bmp", 180, 200, B,
                         "Auto " + std::to_string(page), CaptionPlace::Top});
        l.push_back({kData + "auto_winEx_item.bmp", 256, 256, B});
        for (const char* b : {"play", "stop", "option", "close"})
            l.push_back({kData + "auto_btn_" + b + ".bmp", 14, 14, B, std::string(1, b[0])});
        // The chat page's close button is the prize window's picture (its one writer).
        for (const char* b : {"save", "close_option", "attack", "heal", "on", "off", "chat",
                              "chat_save"})
            l.push_back({kData + "auto_btn_" + b + ".bmp", 50, 16, B, b});
        l.push_back({kData + "auto_btn_check.bmp", 12, 12, B, "v"});
        l.push_back({kData + "auto_btn_chat_check.bmp", 12, 12, B, "v"});
        // The auto-play item's icons (bag, quick slot and premium forms), the auto-play potion's
        // the development server grants on the skills road, and the other potion kinds'.
        for (const char* id : {"1700101", "1000000460", "1000000461", "1000000462", "1000000463",
                               "1000000464", "1000000465", "1000000466", "1000000467"})
            for (const char* form : {".d2s", "_mini.d2s", "_PC.d2s"})
                l.push_back({kItem + id + form, form[1] == 'm' ? 20 : 32,
                             form[1] == 'm' ? 20 : 32, D});
        for (int id : kArts)
            l.push_back({kArt + std::to_string(id) + ".d2s", 32, 32, D});
        for (uint64_t id : kItems) {
            l.push_back({kItem + std::to_string(id) + ".d2s", 32, 32, D});
            l.push_back({kItem + std::to_string(id) + "_mini.d2s", 20, 20, D});
        }
        // The premium form of the two table items.
        for (uint64_t id : {kItems[0], kItems[1]})
            l.push_back({kItem + std::to_string(id) + "_PC.d2s", 32, 32, D});
        return l;
    }();
    return pictures;
}

bool WriteSkillsDemo(const std::string& installDir, std::string* error) {
    for (const DemoImage& d : SkillPictures())
        if (!WriteDemoImage(installDir, d, error))
            return false;
    return true;
}

}  // namespace datatool
