/*
 * Holds one table of picture descriptions, with file name, size, format and captions, and writes
 * them in table order through WriteDemoImage. The table is built on the first call of
 * StatusDemoPictures and shared by later callers, so a new picture needs just a new entry there.
 * Writing stops at the first failure, and earlier pictures stay on disk.
 */
#include "DemoStatus.h"

namespace datatool {

namespace {

constexpr DemoFormat B = DemoFormat::Bmp;
const std::string kData = "datas/interface/DATA/";

}  // namespace

const std::vector<DemoImage>& StatusDemoPictures() {
    // The list is built from kData, so a call from another file's static initialiser could run
    // before that string exists. The returned reference stays valid until the program's statics
    // are destroyed.
    static const std::vector<DemoImage> pictures = [] {
        std::vector<DemoImage> l;
        // The page carries its captions beside the fields the window fills.
        l.push_back({kData + "status_box1.bmp", 256, 440, B, "Status", CaptionPlace::Top,
                     {{"Name", 20, 73, 80, 89},
                      {"Side", 20, 99, 80, 115},
                      {"Level", 20, 116, 80, 132},
                      {"War", 20, 134, 80, 150},
                      {"Title", 20, 154, 80, 170},
                      {"HP", 20, 184, 80, 198},
                      {"MP", 20, 201, 80, 215},
                      {"ST", 20, 220, 80, 234},
                      {"EXP", 20, 238, 80, 252},
                      {"Rank", 20, 327, 80, 341},
                      {"Mark", 20, 345, 80, 359},
                      {"Pets", 20, 416, 80, 430}}});
        l.push_back({kData + "status_box2_asc1.bmp", 290, 440, B, "Learn", CaptionPlace::Top,
                     {{"Page 1", 32, 52, 132, 65}, {"Points", 40, 83, 110, 96}}});
        // This picture labels both pages, while the one before it labels page 1 and the points
        // field.
        l.push_back({kData + "status_box2_asc2.bmp", 290, 440, B, "Learn: page 2",
                     CaptionPlace::Top,
                     {{"Page 1", 32, 52, 132, 65}, {"Page 2", 126, 52, 226, 65}}});
        l.push_back({kData + "status_reply.bmp", 256, 440, B, "Status reset", CaptionPlace::Top,
                     {{"Points", 20, 50, 110, 64}}});
        l.push_back({kData + "status_reply_btn.bmp", 32, 12, B, "-"});
        l.push_back({kData + "status_tab_learn.bmp", 26, 12, B, "+"});
        l.push_back({kData + "status_btn_learn.bmp", 26, 12, B, "+"});
        // The names complete the file name, so "hp" gives status_gage_hp.bmp.
        for (const char* g : {"hp", "mp", "st", "exp"})
            l.push_back({kData + "status_gage_" + g + ".bmp", 127, 10, B});
        return l;
    }();
    return pictures;
}

bool WriteStatusDemo(const std::string& installDir, std::string* error) {
    for (const DemoImage& d : StatusDemoPictures())
        if (!WriteDemoImage(installDir, d, error))
            return false;
    return true;
}

}  // namespace datatool
