/*
 * Lists the placeholder pictures of the charm windows and writes them into the install folder: the
 * list is built once, on first use, and the writer hands its entries in order to WriteDemoImage.
 */
#include "DemoCharms.h"

namespace datatool {

namespace {

constexpr DemoFormat B = DemoFormat::Bmp;
// A std::string rather than a char pointer, so that kData + "name" below concatenates.
const std::string kData = "datas/interface/DATA/";

}  // namespace

const std::vector<DemoImage>& CharmDemoPictures() {
    static const std::vector<DemoImage> pictures = [] {
        std::vector<DemoImage> l;
        l.push_back({kData + "charm_win.bmp", 200, 100, B, "Charm"});
        // The place list: the warp and death buttons, the tabs at y 140, ten rows from 159 and
        // the save and delete buttons at 417.
        l.push_back({kData + "charm_win30.bmp", 256, 448, B, "", CaptionPlace::Top});
        l.push_back({kData + "charm_save_name30.bmp", 240, 256, B, "Place name",
                     CaptionPlace::Top});
        l.push_back({kData + "charm_worp_btn30.bmp", 96, 24, B, "Warp point"});
        l.push_back({kData + "charm_dead_btn30.bmp", 96, 24, B, "Death place"});
        // Same size and caption as the two buttons above; only the gradient, coloured from the
        // path, tells them apart.
        l.push_back({kData + "charm_worp_btn_off30.bmp", 96, 24, B, "Warp point"});
        l.push_back({kData + "charm_dead_btn_off30.bmp", 96, 24, B, "Death place"});
        l.push_back({kData + "tap_1.bmp", 38, 13, B, "1"});
        l.push_back({kData + "tap_2.bmp", 38, 13, B, "2"});
        l.push_back({kData + "tap_3.bmp", 38, 13, B, "3"});
        l.push_back({kData + "tap_selet.bmp", 57, 13, B});
        l.push_back({kData + "charm_save_btn30.bmp", 212, 22, B});
        l.push_back({kData + "charm_save30.bmp", 60, 20, B, "Save"});
        l.push_back({kData + "charm_del30.bmp", 60, 20, B, "Delete"});
        return l;
    }();
    return pictures;
}

// Stops at the first failure; pictures written before it stay in the folder. While a
// DemoImageLedger lives, a path listed twice fails here.
bool WriteCharmDemo(const std::string& installDir, std::string* error) {
    for (const DemoImage& d : CharmDemoPictures())
        if (!WriteDemoImage(installDir, d, error))
            return false;
    return true;
}

}  // namespace datatool
