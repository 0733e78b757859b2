// Placeholder pictures of the guild window: its frame with the heads of the member lists and
// the mark's frame, the notice and information buttons, the notice editor, the honour-amount
// dialog and the quiz box.
#include <string>
#include <vector>

#include "Demo.h"

namespace datatool {

bool WriteUiGuildDemoImages(const std::string& installDir, std::string* error) {
    const std::string data = "datas/interface/DATA/";
    const DemoFormat B = DemoFormat::Bmp;
    // The frame: the record's labels down the left, the mark's frame at (163, 79), the notice
    // under its button and the three column heads over the lists at y 205.
    DemoImage frame{data + "group_box.bmp", 243, 445, B};
    frame.labels = {{"Name", 20, 54, 80, 68},     {"Level", 20, 74, 80, 88},
                    {"Value", 20, 91, 80, 105},   {"Online", 20, 110, 80, 124},
                    {"Honour", 20, 128, 80, 142}, {"Mark", 160, 62, 200, 76},
                    {"Grade", 16, 205, 85, 218},  {"Name", 87, 205, 191, 218},
                    {"Lv", 193, 205, 225, 218}};
    const std::vector<DemoImage> images = {
        frame,
        {data + "group_box_btn.bmp", 60, 20, B, "Notice"},
        {data + "m_group_btn.bmp", 50, 18, B, "Info"},
        {data + "group_todaymsg_win.bmp", 232, 250, B},
        {data + "m_honor_t.bmp", 240, 250, B, "Honour", CaptionPlace::Top},
        {data + "quiz_win.bmp", 320, 310, B, "Quiz", CaptionPlace::Top},
    };
    for (const DemoImage& image : images)
        if (!WriteDemoImage(installDir, image, error))
            return false;
    return true;
}

}  // namespace datatool
