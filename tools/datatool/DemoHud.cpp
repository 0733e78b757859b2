#include "DemoHud.h"

#include <tinyxml.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

namespace datatool {

namespace {

constexpr DemoFormat B = DemoFormat::Bmp;
constexpr DemoFormat D = DemoFormat::Dds;
const std::string kData = "datas/interface/DATA/";

// The bar spans the screen; the buttons (y 18..44, 26..52 asc), the page buttons (13..52) and
// the quick slots (14..46, 22..54 asc) with their counts fit its height.
constexpr int kBarHeight = 60, kBarAscHeight = 68;
constexpr int kWidths[] = {800, 960, 1024, 1088, 1280, 1360, 1600, 1680, 1920};

// Each bar button with the short name a player reads on it, in the bar's order (x 16, 44, 72,
// 100, 128, then from 165 on 28 apart).
constexpr std::pair<const char*, const char*> kBarButtons[] = {
    {"main_btn_pk.bmp", "PK"},         {"main_btn_ungijosic.bmp", "Qi"},
    {"main_btn_party.bmp", "Pty"},     {"main_btn_trans.bmp", "Trd"},
    {"main_btn_mail.bmp", "Mail"},     {"main_btn_guild.bmp", "Gld"},
    {"main_btn_status.bmp", "Chr"},    {"main_btn_inventory.bmp", "Inv"},
    {"main_btn_mugong.bmp", "Skl"},    {"main_btn_quest.bmp", "Qst"},
    {"Main_Btn_Manufacture.bmp", "Mfg"}, {"main_btn_msn.bmp", "Msg"},
    {"main_btn_option.bmp", "Opt"}};
constexpr int kBarButtonX[] = {16, 44, 72, 100, 128, 165, 193, 221, 249, 277, 305, 333, 361};

// Where the HUD puts the quick-slot page buttons on the bar of each width.
int PageButtonX(int width) {
    switch (width) {
        case 800: return 405;
        case 960: return 555;
        case 1088: return 693;
        case 1280: return 885;
        case 1360: return 965;
        case 1600: return 1205;
        case 1680: return 1285;
        case 1920: return 1525;
        default: return width - 395;
    }
}

}  // namespace

std::vector<DemoLabel> BarLabels(int width, bool asc) {
    const int dy = asc ? 8 : 0;
    std::vector<DemoLabel> labels;
    for (size_t i = 0; i < std::size(kBarButtons); ++i)
        labels.push_back({kBarButtons[i].second, kBarButtonX[i], 18 + dy, kBarButtonX[i] + 24,
                          43 + dy});
    const int px = PageButtonX(width);
    labels.push_back({"^", px, 13 + dy, px + 15, 26 + dy});
    labels.push_back({"v", px, 38 + dy, px + 15, 51 + dy});
    // The quick slots from 379 pixels left of the bar's end, 37 apart: the key each one
    // answers to, under the icon a filled slot draws.
    for (int k = 0; k < 10; ++k) {
        const int x = width - 379 + 37 * k;
        labels.push_back({"F" + std::to_string(k + 1), x, 14 + dy, x + 31, 45 + dy});
    }
    return labels;
}

std::vector<DemoLabel> OnStretchedPicture(std::vector<DemoLabel> labels, int width, int height) {
    const int texW = static_cast<int>(std::bit_ceil(static_cast<unsigned>(width)));
    const int texH = static_cast<int>(std::bit_ceil(static_cast<unsigned>(height)));
    for (DemoLabel& l : labels) {
        l.left = l.left * width / texW;
        l.right = l.right * width / texW;
        l.top = l.top * height / texH;
        l.bottom = l.bottom * height / texH;
    }
    return labels;
}

const std::vector<DemoImage>& HudDemoPictures() {
    static const std::vector<DemoImage> pictures = [] {
        std::vector<DemoImage> l;
        for (int w : kWidths) {
            const std::string n = std::to_string(w);
            // The 1024 bars are the chat list's demo pictures already (53 high).
            if (w != 1024) {
                l.push_back({kData + "main_interface_" + n + ".bmp", w, kBarHeight, B, "",
                             CaptionPlace::Centre,
                             OnStretchedPicture(BarLabels(w, false), w, kBarHeight)});
                l.push_back({kData + "main_interface_" + n + "_asc.bmp", w, kBarAscHeight, B, "",
                             CaptionPlace::Centre,
                             OnStretchedPicture(BarLabels(w, true), w, kBarAscHeight)});
            }
            l.push_back({kData + "main_gage_exp_" + n + ".bmp", w, 6, B});
            l.push_back({kData + "main_gage_exp_asc_" + n + ".bmp", w, 6, B});
            l.push_back({kData + "main_gage_asc_" + n + ".bmp", w, 4, B});
        }
        for (const auto& [b, caption] : kBarButtons)
            l.push_back({kData + b, 25, 26, B, caption});
        l.push_back({kData + "main_quick_up.bmp", 16, 14, B, "^"});
        l.push_back({kData + "main_quick_down.bmp", 16, 14, B, "v"});
        for (int i = 1; i <= 3; ++i)
            l.push_back({kData + "inter_slot_" + std::to_string(i) + ".bmp", 16, 14, B,
                         std::to_string(i)});
        // Status box: gauges at x 13 (130 wide), level and button from x 153, marks to 211.
        l.push_back({kData + "main_status_box.bmp", 180, 48, B});
        l.push_back({kData + "main_status_box_asc.bmp", 215, 48, B});
        l.push_back({kData + "main_status_box_btn.bmp", 22, 14, B});
        l.push_back({kData + "main_gage_hp.bmp", 130, 10, B});
        l.push_back({kData + "main_gage_mp.bmp", 130, 10, B});
        l.push_back({kData + "main_gage_st.bmp", 130, 8, B});
        for (int i = 1; i <= 5; ++i)
            l.push_back({kData + "sc" + std::to_string(i) + "_mark.bmp", 25, 30, B});
        for (char c : std::string("abcd"))
            l.push_back({kData + "main_status_musician_box_" + c + ".bmp", 61, 34, B});
        // The dan box (gauges at x 13, five 24 x 14 marks 27 apart at y 44, the button at
        // 153 or 190, y 33) and the musician box (its mark at 150..211, button and level from
        // x 218, or 253 asc).
        l.push_back({kData + "main_status_dan_box.bmp", 180, 62, B});
        l.push_back({kData + "main_status_dan_box_asc.bmp", 215, 62, B});
        l.push_back({kData + "main_gage_dan_hp.bmp", 130, 10, B});
        l.push_back({kData + "main_gage_dan_mp.bmp", 130, 10, B});
        l.push_back({kData + "main_gage_dan_st.bmp", 130, 8, B});
        l.push_back({kData + "main_status_box_dan_blue.bmp", 24, 14, B});
        l.push_back({kData + "main_status_box_dan_red.bmp", 24, 14, B});
        l.push_back({kData + "main_status_musician_box.bmp", 245, 48, B});
        l.push_back({kData + "main_status_musician_box_asc.bmp", 280, 48, B});
        // The second PK mark over button 1, and the draw box (its text at 5, 55, 287 x 114).
        l.push_back({kData + "main_btn_pk1.bmp", 25, 26, B});
        l.push_back({kData + "msg_box_none1.bmp", 297, 180, B});
        // The event item box (three lines at y 90..170, 370 wide) and its OK button.
        l.push_back({kData + "event_item_msg_box.bmp", 370, 260, B});
        l.push_back({kData + "event_item_btn_ok.bmp", 132, 26, B});
        // Pet box.
        l.push_back({kData + "pet_status_box.bmp", 180, 32, B});
        l.push_back({kData + "pet_status_box_btn.bmp", 23, 14, B});
        l.push_back({kData + "pet_gage_hp.bmp", 110, 8, B});
        l.push_back({kData + "pet_gage_mp.bmp", 110, 8, B});
        for (int i = 0; i < 8; ++i)
            l.push_back({kData + "Royalty" + std::to_string(i) + ".bmp", 16, 16, B});
        // Boxes.
        l.push_back({kData + "InterPremiumDead.bmp", 240, 230, B});
        l.push_back({kData + "WebBtn_1.bmp", 32, 32, B});
        l.push_back({kData + "WebBtn_2.bmp", 32, 32, B});
        l.push_back({kData + "inventory_box_ look around.bmp", 280, 230, B});
        l.push_back({kData + "EnchantS01.bmp", 252, 148, B});
        l.push_back({kData + "EnchantS02.bmp", 252, 148, B});
        l.push_back({kData + "rbutton_popup.bmp", 100, 200, B});
        l.push_back({kData + "rbutton_popup1.bmp", 100, 200, B});
        l.push_back({kData + "rbutton_popup2.bmp", 100, 200, B});
        for (int i = 1; i <= 7; ++i)
            l.push_back({kData + "rbutton_popup_btn" + std::to_string(i) + ".bmp", 86, 26, B});
        // Mini map: the strip, the expanded panel (a 161 x 148 view under the strip's height)
        // and the wide panel (buttons up to x 513).
        // The strip's squares show their pictures only under the pointer: each panel carries
        // their symbols where the mini map puts them (the picture switch, larger, smaller).
        const auto squares = [](int x1, int x2, int x3) {
            return std::vector<DemoLabel>{{"i", 4, 3, 16, 15},
                                          {"P", x1, 3, x1 + 14, 17},
                                          {"+", x2, 3, x2 + 13, 17},
                                          {"-", x3, 3, x3 + 14, 17}};
        };
        // The panels draw their pictures at the pictures' own sizes, so the symbols stand where
        // the squares are.
        l.push_back({kData + "minimap_box1.bmp", 165, 22, B, "", CaptionPlace::Centre,
                     squares(114, 130, 146)});
        l.push_back({kData + "minimap_box2.bmp", 165, 170, B, "", CaptionPlace::Centre,
                     squares(114, 130, 146)});
        l.push_back({kData + "minimap_box3.bmp", 517, 420, B, "", CaptionPlace::Centre,
                     squares(466, 482, 498)});
        const char* const squareCaptions[] = {"P", "-", "+"};
        for (int i = 1; i <= 3; ++i)
            l.push_back({kData + "minimap_btn_box" + std::to_string(i) + ".bmp", 15, 15, B,
                         squareCaptions[i - 1]});
        l.push_back({kData + "minimap_bt01.bmp", 13, 13, B, "i"});
        l.push_back({kData + "minimap_arrow.bmp", 16, 16, B});
        l.push_back({kData + "npc_point.bmp", 8, 8, B});
        l.push_back({kData + "minimap_+.bmp", 12, 12, B, "+"});
        l.push_back({kData + "minimap_-.bmp", 12, 12, B, "-"});
        // The options window: four pages (the tabs on the right edge, the rows from y 124, the
        // buttons at the foot), its row pictures, the restart box's pages come from the shared
        // message box; the tip window beside the mini map.
        const char* const pages[] = {"option_box1.bmp", "option_box1_1.bmp", "option_box.bmp",
                                     "option_box_1.bmp"};
        const char* const titles[] = {"Graphics", "Sound", "Community", "Display"};
        // The rows' names by page, at x 20 beside their boxes, and the buttons every page
        // carries (their own pictures show only under the pointer).
        const std::vector<std::pair<const char*, int>> rows[4] = {
            {{"Light", 124}, {"Shadow", 146}, {"Terrain", 168}, {"View", 190}, {"Glow", 214},
             {"Screen", 234}, {"Window", 256}},
            {{"Music", 124}, {"Volume", 151}, {"Effects", 173}, {"Voices", 195}},
            {{"Whisper", 124}, {"Party", 146}, {"Trade", 168}, {"Server", 190}},
            {{"Shouts", 124}, {"Costume", 146}, {"Costume 2", 168}, {"Weapon", 190},
             {"NPC state", 212}, {"Skills", 234}, {"Combo", 256}, {"Special", 278},
             {"Extra", 300}, {"Slider", 338}}};
        for (int i = 0; i < 4; ++i) {
            // The window draws its own title; the page's name stands below it.
            DemoImage page{kData + pages[i], 280, 445, B};
            page.labels.push_back({titles[i], 90, 26, 190, 44});
            for (const auto& [name, y] : rows[i])
                page.labels.push_back({name, 20, y, 94, y + 16});
            page.labels.push_back({"Restart", 48, 387, 115, 411});
            page.labels.push_back({"Quit", 142, 387, 209, 411});
            page.labels.push_back({"OK", 58, 418, 107, 434});
            page.labels.push_back({"Cancel", 151, 418, 201, 434});
            page.labels.push_back({"1", 249, 43, 274, 124});
            page.labels.push_back({"2", 249, 129, 274, 208});
            page.canvasWidth = 512, page.canvasHeight = 512;
            l.push_back(page);
        }
        l.push_back({kData + "option_btn_high.bmp", 60, 16, B, "High"});
        l.push_back({kData + "option_btn_low.bmp", 60, 16, B, "Low"});
        l.push_back({kData + "option_btn_yes.bmp", 60, 16, B, "Yes"});
        l.push_back({kData + "option_btn_no.bmp", 60, 16, B, "No"});
        l.push_back({kData + "option_bar_o.bmp", 16, 16, B, "o"});
        l.push_back({kData + "option_box1_gamemusicon.bmp", 60, 16, B, "Game"});
        l.push_back({kData + "option_box1_gamemusicoff.bmp", 60, 16, B, "Own"});
        l.push_back({kData + "option_btn_restart.bmp", 67, 24, B, "Restart"});
        l.push_back({kData + "option_btn_quit.bmp", 67, 24, B, "Quit"});
        DemoImage tip{kData + "option_tip.bmp", 465, 22, B};
        tip.canvasWidth = 512, tip.canvasHeight = 32;
        l.push_back(tip);
        l.push_back({kData + "option_tip_help.bmp", 12, 18, B, "?"});
        l.push_back({kData + "option_tip_help1.bmp", 13, 18, B, "T"});
        l.push_back({kData + "inventory_box_item.bmp", 280, 445, B});
        // The escape dialog's choice page and its two choices.
        DemoImage escape{kData + "msg_box_escape.bmp", 300, 200, B, "", CaptionPlace::Centre,
                         {{"Quick", 67, 167, 127, 187}, {"Wait", 168, 167, 228, 187}}};
        escape.canvasWidth = 512, escape.canvasHeight = 256;
        l.push_back(escape);
        l.push_back({kData + "npc_escape_improvement_btn.bmp", 60, 20, B, "Quick"});
        l.push_back({kData + "npc_escape_wait_btn.bmp", 60, 20, B, "Wait"});
        l.push_back({"datas/interface/MAP/101.d2s", 256, 256, D});
        l.push_back({"datas/interface/MAP/101_1.d2s", 256, 256, D});
        return l;
    }();
    return pictures;
}

const std::vector<DemoMapPoint>& DemoMapPoints() {
    static const std::vector<DemoMapPoint> points = {
        {1, 101, 300, 320},
        {2, 101, 360, 280},
    };
    return points;
}

std::string MapPointDocument(const std::vector<DemoMapPoint>& points) {
    TiXmlDocument doc;
    doc.LinkEndChild(new TiXmlDeclaration("1.0", "", ""));
    auto* root = new TiXmlElement("MapList");
    doc.LinkEndChild(root);
    for (const DemoMapPoint& p : points) {
        auto* point = new TiXmlElement("Point");
        const std::pair<const char*, int> fields[4] = {
            {"Npc", p.npc}, {"Map", p.map}, {"X", p.x}, {"Z", p.z}};
        for (const auto& [name, value] : fields) {
            auto* e = new TiXmlElement(name);
            e->LinkEndChild(new TiXmlText(std::to_string(value)));
            point->LinkEndChild(e);
        }
        root->LinkEndChild(point);
    }
    TiXmlPrinter printer;
    doc.Accept(&printer);
    return printer.CStr();
}

bool WriteHudDemo(const std::string& installDir, std::string* error) {
    for (const DemoImage& d : HudDemoPictures())
        if (!WriteDemoImage(installDir, d, error))
            return false;
    const std::filesystem::path path =
        std::filesystem::path(installDir) / "datas" / "ZURData" / "map.xl";
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << MapPointDocument(DemoMapPoints());
    if (!out) {
        *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

// Slot icons. The ids are those of tables.txt: every item, martial art, technique and skill
// there has its icon here (the grade skills' plain icons come with the notice pictures).
namespace {

constexpr uint64_t kSlotDemoItems[] = {1001,     1002,     1003,      2001,      10300001,
                                       10500001, 10800001, 16900312,  1008000029, 400000001,
                                       890000001, 1008000122, 1008000120, 1500001,
                                       1000000252,
                                       // the status-reset and skill-slot reset items
                                       1008000010, 1008000074,
                                       // the option charm, the attribute stone, a material
                                       // and the sword the charm enhances
                                       1008000026, 1300000001, 1300000002, 1005,
                                       // the item care: outfit, worn blade, unlock item, cards
                                       1003001, 1004001, 1008000086, 1008000203, 1008000207,
                                       1008000211, 1008000212, 1008000204, 1008000205,
                                       1008000206, 1008000208, 1008000209,
                                       // the lucky box, its two tools, the lottery ticket
                                       1000000426, 1008000259, 1000000899, 1000000306,
                                       // the couple gifts and the master-and-disciple item
                                       1000000891, 1000000892, 1000000893, 1000000281,
                                       // the wedding invitation and its card
                                       1000000417, 1000000416,
                                       // the return charm of the teleport windows
                                       1007000002,
                                       // the smith's enchant stones, an aging material, an
                                       // accessory and its upgrade book
                                       800000003, 800000023, 800000006, 1200000001,
                                       1000000619,
                                       // the pet item of the pet item use
                                       800000080,
                                       // the smith's costume, its upgrade stone and the seal
                                       // token
                                       1000000560, 1000000545, 1000000563,
                                       // the demo drops on the ground: money and the fire
                                       // watermelon
                                       2000000000, 1000000178,
                                       // the merchant's outfit exchange: the robe it takes
                                       // and its two rewards
                                       1000000741, 1008000077, 1008000568,
                                       // the web shop's try-on wings
                                       1008000331,
                                       // the guild's title and call items
                                       1008000191, 1008000123,
                                       // the wedding's two East-hall costumes and
                                       // the West hall's two
                                       16900298, 26900283, 16900300, 26900284};
constexpr int kSlotDemoMugongs[] = {101100, 101101, 1001, 100101, 100102, 1002, 100201, 100202};
// 1101 and 2201: the learn panel's two skills.
// 100: the PC-room benefit button takes its tip from this skill.
constexpr int kSlotDemoSkills[] = {5001, 5002, 1101, 2201, 100};
constexpr int kSlotDemoGradeSkills[] = {243, 244, 245, 246, 247};

}  // namespace

const std::vector<DemoImage>& SlotIconPictures() {
    static const std::vector<DemoImage> pictures = [] {
        std::vector<DemoImage> l;
        const std::string item = "datas/interface/ITEM/", art = "datas/interface/MUGONG/",
                          skill = "datas/interface/SKILL/";
        for (uint64_t id : kSlotDemoItems) {
            const std::string n = std::to_string(id);
            l.push_back({item + n + ".d2s", 32, 32, D});
            l.push_back({item + n + "_mini.d2s", 20, 20, D});
            l.push_back({item + n + "_PC.d2s", 32, 32, D});
        }
        for (int id : kSlotDemoMugongs)
            l.push_back({art + std::to_string(id) + ".d2s", 32, 32, D});
        for (int id : kSlotDemoSkills) {
            l.push_back({skill + std::to_string(id) + ".d2s", 32, 32, D});
            l.push_back({skill + std::to_string(id) + "_mini.d2s", 20, 20, D});
        }
        for (int id : kSlotDemoGradeSkills)
            l.push_back({skill + std::to_string(id) + "_mini.d2s", 20, 20, D});
        // The round frame over skill buffs, and the icon of a lowered stat effect (kind 3).
        l.push_back({skill + "Buff_Round.D2S", 32, 32, D});
        l.push_back({item + "Random/3002.D2S", 32, 32, D});
        for (const char* o : {"GiganjeCorver.bmp", "UNGSINGU.bmp", "repairCorver.bmp",
                              "BombPosionAuto_1.bmp", "BombPosionAuto_2.bmp"})
            l.push_back({kData + o, 32, 32, B});
        for (int i = 1; i <= 8; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "ActivateFrm_%02d.bmp", i);
            l.push_back({kData + name, 32, 32, B});
        }
        return l;
    }();
    return pictures;
}

bool WriteSlotIconDemo(const std::string& installDir, std::string* error) {
    for (const DemoImage& d : SlotIconPictures())
        if (!WriteDemoImage(installDir, d, error))
            return false;
    return true;
}

}  // namespace datatool
