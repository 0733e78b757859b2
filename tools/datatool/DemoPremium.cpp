#include "DemoPremium.h"

namespace datatool {

namespace {

constexpr DemoFormat B = DemoFormat::Bmp;
constexpr DemoFormat D = DemoFormat::Dds;
const std::string kData = "datas/interface/DATA/";
const std::string kItem = "datas/interface/ITEM/";

// The premium choice box (bag) and the six rewards of its two groups.
constexpr const char* kIcons[] = {"1008000124", "1008000111", "1008000112", "1008000113",
                                  "1008000114", "1008000115", "1008000116"};

}  // namespace

const std::vector<DemoImage>& PremiumDemoPictures() {
    static const std::vector<DemoImage> pictures = [] {
        std::vector<DemoImage> l;
        // OK and cancel at y 266, the close button at x 226; the group boxes at y 65 and 120
        // with the choice rows below them, the explanation at y 232.
        l.push_back({kData + "Premium_Use_ITem_win.bmp", 256, 300, B, "Premium item",
                     CaptionPlace::Top});
        l.push_back({kData + "charm_save_window_btn.bmp", 225, 24, B});
        l.push_back({kData + "charm_save_btn_2.bmp", 225, 24, B});
        // The cash-item window's frames: the rebirth choice (its buttons at x 11, y 55, 128 and
        // 201, the close at x 279), the confirm (OK and cancel at y 267), the no-cash frame
        // (buttons at y 181) and the enhancement offer (buttons at y 221, its check at y 142).
        // Their buttons show only under the pointer: the pictures carry the labels.
        const DemoLabel keepAll{"Rebirth, keep all", 11, 55, 141, 95};
        const DemoLabel here{"Rebirth here", 11, 128, 141, 168};
        const DemoLabel revive{"Revive", 11, 201, 141, 241};
        auto okCancel = [](int y) {
            return std::vector<DemoLabel>{{"OK", 81, y, 141, y + 20},
                                          {"Cancel", 164, y, 224, y + 20}};
        };
        l.push_back({kData + "Premium_Rebirth_Win1.bmp", 300, 250, B, "Premium rebirth",
                     CaptionPlace::Top, {keepAll, here, revive}});
        l.push_back({kData + "Premium_Rebirth_Win2.bmp", 300, 250, B, "Premium rebirth",
                     CaptionPlace::Top, {keepAll, revive}});
        l.push_back({kData + "Premium_Rebirth_Btn1.bmp", 130, 40, B, "Rebirth, keep all"});
        l.push_back({kData + "Premium_Rebirth_Btn2.bmp", 130, 40, B, "Rebirth here"});
        l.push_back({kData + "Premium_Rebirth_Confirm.bmp", 300, 300, B, "Buy the cash item",
                     CaptionPlace::Top, okCancel(267)});
        l.push_back({kData + "Premium_Cash_Confirm_Win.bmp", 300, 210, B, "Not enough cash",
                     CaptionPlace::Top, okCancel(181)});
        std::vector<DemoLabel> offer = okCancel(221);
        offer.push_back({"Do not offer again", 60, 140, 250, 158});
        l.push_back({kData + "PremiumAging.bmp", 310, 250, B, "Premium enhancement",
                     CaptionPlace::Top, offer});
        // The icon of item buff 2 (its picture is numbered buff + 10), shown above a character's
        // name plate while the buff lasts.
        l.push_back({kItem + "12_i.d2s", 20, 20, D});
        l.push_back({kItem + "1008000161.d2s", 32, 32, D});
        l.push_back({kItem + "1008000161_mini.d2s", 20, 20, D});
        l.push_back({kItem + "1008000161_PC.d2s", 32, 32, D});
        for (const char* id : kIcons) {
            l.push_back({kItem + id + ".d2s", 32, 32, D});
            l.push_back({kItem + id + "_mini.d2s", 20, 20, D});
            l.push_back({kItem + id + "_PC.d2s", 32, 32, D});
        }
        return l;
    }();
    return pictures;
}

bool WritePremiumDemo(const std::string& installDir, std::string* error) {
    for (const DemoImage& d : PremiumDemoPictures())
        if (!WriteDemoImage(installDir, d, error))
            return false;
    return true;
}

}  // namespace datatool
