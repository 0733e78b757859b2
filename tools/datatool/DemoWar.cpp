// The war windows' pictures of the demo install: the score digits 1 to 9 (the 0 is the
// countdown clock's), the VS and side labels, the result pictures, the force war's question,
// revival, entry and leave buttons, gauges, point board, auto-target box, banners, the kill
// cut-in's background and captions, the war announcements' banners, the blood-battle NPC's
// window and the arena war's stand-by sign, champions and member board. Each carries a caption
// so the road's pictures show which is drawn.
#include <string>
#include <utility>
#include <vector>

#include "Demo.h"

namespace datatool {

bool WriteWarDemo(const std::string& installDir, std::string* error) {
    const std::string d = "datas/interface/DATA/";
    const DemoFormat B = DemoFormat::Bmp;
    std::vector<DemoImage> images;
    for (int i = 1; i <= 9; ++i)
        images.push_back({d + "count_" + std::to_string(i) + ".bmp", 20, 32, B,
                          std::to_string(i)});
    images.push_back({d + "war_msg_vs.bmp", 36, 32, B, "VS"});
    images.push_back({d + "war_msg_j.bmp", 60, 32, B, "Jung"});
    images.push_back({d + "war_msg_s.bmp", 60, 32, B, "Sa"});
    images.push_back({d + "war_msg_end.bmp", 300, 80, B, "END"});
    images.push_back({d + "war_msg_win.bmp", 300, 80, B, "WIN"});
    images.push_back({d + "war_msg_lose.bmp", 300, 80, B, "LOSE"});
    images.push_back({d + "war_msg_draw.bmp", 300, 80, B, "DRAW"});
    images.push_back({d + "group_war_choise_list_box.bmp", 240, 130, B, "Group war"});
    images.push_back({d + "force_war_2nd_join_box.bmp", 240, 130, B, "Second war"});
    images.push_back({d + "group_war_choise_ok_box.bmp", 100, 24, B, "Yes"});
    images.push_back({d + "group_war_choise_no_box.bmp", 100, 24, B, "No"});
    images.push_back({d + "group_war_revival_button.bmp", 240, 130, B, "Revival"});
    images.push_back({d + "group_war_revival_button_confrontation.bmp", 200, 32, B, "Front"});
    images.push_back({d + "group_war_revival_button_base.bmp", 200, 32, B, "Base"});
    images.push_back({d + "group_war_jung_gage.bmp", 16, 10, B});
    images.push_back({d + "group_war_sa_gage.bmp", 16, 10, B});
    images.push_back({d + "group_war_user_gage_box.bmp", 420, 24, B});
    images.push_back({d + "group_war_point_condition.bmp", 670, 330, B, "Points",
                      CaptionPlace::Top});
    for (const char* n : {"group_war_add_admission_button.bmp",
                          "group_war_add_admission_button_click.bmp",
                          "group_war_add_admission_fail_button.bmp", "group_war_escape_button.bmp",
                          "force_war_2nd_Join_Battle_Btn_Normal.bmp",
                          "force_war_2nd_Join_Battle_Btn_Click.bmp",
                          "force_war_2nd_Join_Battle_Btn_Gray.bmp",
                          "force_war_2nd_Move_Village_Btn.bmp"})
        images.push_back({d + n, 150, 40, B, "Enter"});
    images.push_back({d + "auto_target_box.bmp", 190, 90, B, "Targets", CaptionPlace::Top});
    for (int i = 1; i <= 3; ++i)
        images.push_back({d + "auto_target_" + std::to_string(i) + ".bmp", 50, 40, B,
                          std::to_string(i)});
    images.push_back({d + "group_war_killnpc_background.bmp", 256, 256, B});
    images.push_back({d + "group_war_killnpc_jung_captain.bmp", 512, 64, B, "Jung captain falls"});
    images.push_back({d + "group_war_killnpc_jung_sub.bmp", 256, 32, B, "Jung sub-captain"});
    images.push_back({d + "group_war_killnpc_sa_captain.bmp", 512, 64, B, "Sa captain falls"});
    images.push_back({d + "group_war_killnpc_sa_sub.bmp", 256, 32, B, "Sa sub-captain"});
    for (const char* side : {"j", "s"}) {
        const std::string s = side;
        images.push_back({d + "group_war_win_" + s + ".bmp", 512, 256, B, "Victory " + s});
        images.push_back({d + "group_war_win_" + s + "_1680.bmp", 512, 256, B, "Victory " + s});
        images.push_back({d + "group_war_win_text_" + s + ".bmp", 512, 64, B, "Side " + s + " wins"});
        for (const char* w : {"800", "1024", "1280", "1600", "1680"})
            images.push_back({d + "group_war_win_gr_" + s + "_" + w + ".bmp", 256, 256, B});
    }
    // The war announcements' banners; the text band takes half the height of the first.
    const std::pair<const char*, const char*> banners[] = {
        {"first_war_start_50.bmp", "First war begins"}, {"first_war_end_50.bmp", "First war ends"},
        {"second_war_start_50.bmp", "Second war begins"},
        {"second_war_end_50.bmp", "Second war ends"},
        {"third_war_start_50.bmp", "Third war begins"}, {"third_war_end_50.bmp", "Third war ends"},
        {"last_war_start_50.bmp", "Last war begins"}, {"gosu_appear_50.bmp", "A master appears"}};
    for (const auto& [file, caption] : banners)
        images.push_back({d + file, 300, 40, B, caption});
    // The force war's second stage: the capture gauge, the point board, the state map with its
    // icons, and the guard-warp window.
    // The gauge's seconds line (text 3608) is drawn over the box: the box carries no caption.
    images.push_back({d + "force_war_2nd_gage_box.bmp", 250, 30, B});
    images.push_back({d + "force_war_2nd_gage_bar.bmp", 16, 26, B});
    images.push_back({d + "force_war_2nd_point_condition.bmp", 670, 330, B, "Second war points",
                      CaptionPlace::Top});
    // Power-of-two sides: the frames and the battlefield are drawn at their own size.
    images.push_back({d + "force_war_2nd_WarStateMap_Interface_min.bmp", 256, 32, B});
    images.push_back({d + "force_war_2nd_WarStateMap_Interface_normal.bmp", 256, 256, B});
    images.push_back({d + "force_war_2nd_WarStateMap_Img.bmp", 128, 128, B, "Battlefield"});
    for (const char* n : {"force_war_2nd_Normal_Guard.bmp", "force_war_2nd_jungpa_Guard.bmp",
                          "force_war_2nd_sapa_Guard.bmp", "force_war_2nd_jFlag_Point.bmp",
                          "force_war_2nd_sFlag_Point.bmp", "force_war_2nd_jungpa_Boss.bmp",
                          "force_war_2nd_sapa_Boss.bmp"})
        images.push_back({d + n, 16, 16, B});
    for (const char* n : {"force_war_2nd_jFlag_mini.bmp", "force_war_2nd_sFlag_mini.bmp",
                          "force_war_2nd_ally.bmp", "group_war_match_icon.bmp"})
        images.push_back({d + n, 10, 10, B});
    images.push_back({d + "force_war_2nd_GuardWarp.bmp", 240, 260, B, "Guard warp",
                      CaptionPlace::Top});
    images.push_back({d + "force_war_2nd_GuardWarpSelect.bmp", 150, 20, B});
    // The blood-battle NPC's window: its frame (the schedule lines above the four entry buttons),
    // the battle times' board, their buttons.
    images.push_back({d + "MurimEnter.bmp", 256, 384, B});
    images.push_back({d + "MurimEnter_time.bmp", 256, 384, B});
    images.push_back({d + "MurimEnter_timeBtn.bmp", 100, 22, B, "Times"});
    images.push_back({d + "MurimEnter_Btn.bmp", 190, 22, B});
    images.push_back({d + "MurimEnter_time_R.bmp", 16, 16, B, ">"});
    images.push_back({d + "MurimEnter_time_L.bmp", 16, 16, B, "<"});
    // The arena war: the stand-by sign, the six champions' announcements (drawn centred at
    // their own size) and the member board.
    images.push_back({d + "Toogi_War_StandBy.bmp", 160, 48, B, "Arena: stand by"});
    const char* champions[6] = {"HeukBingSeongJu", "HwanHyeongGwiMa", "SeolHoYung", "SeonPung",
                                "MiRang", "DanJiMu"};
    for (int i = 0; i < 6; ++i)
        images.push_back({d + "Toogi_War_" + champions[i] + ".bmp", 512, 128, B,
                          "Champion " + std::to_string(i + 1) + " enters the arena"});
    images.push_back({d + "Toogi_War_State_Board.bmp", 670, 330, B, "Arena members",
                      CaptionPlace::Top});
    for (const DemoImage& image : images)
        if (!WriteDemoImage(installDir, image, error))
            return false;
    return true;
}

}  // namespace datatool
