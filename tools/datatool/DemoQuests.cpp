#include "DemoQuests.h"

namespace datatool {

namespace {

constexpr DemoFormat B = DemoFormat::Bmp;
const std::string kData = "datas/interface/DATA/";  // the client names it in either case
const std::string kDATA = "datas/interface/DATA/";

}  // namespace

const std::vector<DemoImage>& QuestDemoPictures() {
    static const std::vector<DemoImage> pictures = [] {
        std::vector<DemoImage> l;
        // The board: the tabs at (15..230, 50..75), the list from (30, 105) 184 x 330.
        l.push_back({kData + "quest_ex_list_box.bmp", 256, 512, B});
        l.push_back({kData + "quest_ex_list_box2.bmp", 256, 512, B});
        const char* const icons[4][2] = {{"doing", "..."}, {"almost_done", "?"},
                                         {"acceptable", "!"}, {"not_ready", "-"}};
        for (const auto& i : icons)
            l.push_back({kData + "quest_ex_status_" + i[0] + ".bmp", 16, 16, B, i[1]});
        // The detail page, its state pictures at (523, 446) and the map tabs at (449.., 499).
        l.push_back({kData + "quest_ex_detail_win.bmp", 768, 520, B});
        l.push_back({kData + "quest_ex_detail_win_accept.bmp", 231, 68, B, "Accepted"});
        l.push_back({kData + "quest_ex_detail_win_reject.bmp", 231, 68, B, "Declined"});
        l.push_back({kData + "quest_ex_detail_win_none.bmp", 231, 68, B, "Information"});
        for (int t = 1; t <= 4; ++t)
            l.push_back({kData + "quest_ex_job" + std::to_string(t) + ".bmp", 16, 16, B,
                         std::to_string(t)});
        l.push_back({kData + "quest_ex_job_point.bmp", 21, 29, B, "v"});
        l.push_back({kData + "quest_ex_job_gray_point.bmp", 21, 29, B, "."});
        // The progress page: the map and abandon buttons at y 416.
        l.push_back({kData + "quest_ex_doing_win.bmp", 256, 448, B});
        l.push_back({kData + "quest_ex_doing_map_on.bmp", 72, 18, B, "Map"});
        l.push_back({kData + "quest_ex_doing_abandon_on.bmp", 72, 18, B, "Abandon"});
        l.push_back({kData + "quest_ex_doing_win_abandon.bmp", 72, 18, B, "-"});
        l.push_back({kData + "quest_ex_map_win.bmp", 528, 528, B});
        l.push_back({kData + "quest_ex_cartoon_win.bmp", 880, 520, B});
        l.push_back({kData + "quest_ex_close_btn.bmp", 60, 20, B, "Close"});
        l.push_back({kData + "quest_ex_cartoon_prev.bmp", 40, 20, B, "<"});
        l.push_back({kData + "quest_ex_cartoon_next.bmp", 40, 20, B, ">"});
        // The NPC's quest box: the list from (10, 50) 222 x 390, the close at (226, 4).
        l.push_back({kDATA + "npc_box_quest_msg_close.bmp", 256, 448, B});
        // The demo quest item's icons (its own, small and premium forms).
        const std::string item = "datas/interface/ITEM/3000001";
        l.push_back({item + ".d2s", 32, 32, DemoFormat::Dds});
        l.push_back({item + "_mini.d2s", 20, 20, DemoFormat::Dds});
        l.push_back({item + "_PC.d2s", 32, 32, DemoFormat::Dds});
        // Demo quest 1's first cartoon picture.
        l.push_back({"datas/interface/cartoon/TQC000011.bmp", 742, 467, B, "The old master"});
        return l;
    }();
    return pictures;
}

bool WriteQuestsDemo(const std::string& installDir, std::string* error) {
    for (const DemoImage& d : QuestDemoPictures())
        if (!WriteDemoImage(installDir, d, error))
            return false;
    return true;
}

}  // namespace datatool
