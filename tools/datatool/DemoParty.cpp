#include "DemoParty.h"

namespace datatool {

namespace {

constexpr DemoFormat B = DemoFormat::Bmp;
const std::string kData = "datas/interface/DATA/";

}  // namespace

const std::vector<DemoImage>& PartyPictures() {
    static const std::vector<DemoImage> pictures = [] {
        std::vector<DemoImage> l;
        // A row holds the name (11, 1; 136 x 14), the gauge (13, 16), its button (152, 6) and
        // the pet mark (187, 4).
        l.push_back({kData + "party_box.bmp", 206, 26, B});
        l.push_back({kData + "party_gage_hp.bmp", 130, 6, B});
        l.push_back({kData + "party_box_btn.bmp", 23, 14, B, "..."});
        // The pet mark is the HUD's eighth royalty picture (its one writer).
        // The panel: information and leave buttons, then the kind boxes from y 40 and the
        // rule boxes from y 120, 16 apart.
        l.push_back({kData + "party_my_win_up.bmp", 138, 190, B});
        const char* const captions[10] = {"Party info", "Leave",  "Finder keeps", "In turn",
                                          "At random",  "Leader", "Own loot",     "Loot in turn",
                                          "Loot random", "Leader gives"};
        for (int i = 0; i < 10; ++i)
            l.push_back({kData + "party_my_btn_" + std::to_string(i + 1) + ".bmp", 116, 15, B,
                         captions[i]});
        // The member menu's two buttons at (11, 10) and (11, 26).
        l.push_back({kData + "party_fri_win.bmp", 88, 52, B});
        l.push_back({kData + "party_fri_btn_1.bmp", 65, 15, B, "Leader"});
        l.push_back({kData + "party_fri_btn_2.bmp", 65, 15, B, "Put out"});
        // The leader's choice box: eight member boxes from y 139, 24 apart, OK at y 411.
        l.push_back({kData + "party_my_leader_win.bmp", 256, 440, B, "Give the item to",
                     CaptionPlace::Top});
        l.push_back({kData + "party_my_leader_btn.bmp", 163, 17, B});
        return l;
    }();
    return pictures;
}

bool WritePartyDemo(const std::string& installDir, std::string* error) {
    for (const DemoImage& d : PartyPictures())
        if (!WriteDemoImage(installDir, d, error))
            return false;
    return true;
}

}  // namespace datatool
