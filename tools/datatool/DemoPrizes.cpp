/*
 * Builds one list of placeholder bitmaps for the lottery and lucky box windows and writes them
 * below an install folder. The list is made on the first call and kept, so later callers share the
 * same vector by reference. The writer walks it in order and stops at the first picture that
 * fails, leaving those already written on disk.
 */
#include "DemoPrizes.h"

namespace datatool {

namespace {

constexpr DemoFormat B = DemoFormat::Bmp;
const std::string kData = "datas/interface/DATA/";

}  // namespace

const std::vector<DemoImage>& PrizeWindowPictures() {
    static const std::vector<DemoImage> pictures = [] {
        std::vector<DemoImage> l;
        l.push_back({kData + "lottery_buy.bmp", 547, 500, B, "Lottery", CaptionPlace::Top});
        l.push_back(
            {kData + "lottery_exchange.bmp", 547, 500, B, "Lottery exchange", CaptionPlace::Top});
        l.push_back({kData + "Lottery_buy_btn.bmp", 70, 24, B, "Buy"});
        l.push_back({kData + "lottery_random_btn.bmp", 90, 24, B, "Random"});
        l.push_back({kData + "Lottery_exchange_btn.bmp", 70, 24, B, "Exchange"});
        l.push_back({kData + "auto_btn_chat_close.bmp", 70, 24, B, "Close"});
        // The numbers: normal, picked (highlight) and drawn on the ticket (match).
        const char* sets[3][2] = {{"Num_Normal/", "_r"}, {"Num_Highlight/", "_s"},
                                  {"Num_Match/", "_w"}};
        // Each set pairs a folder with a file suffix, giving 3 x 40 = 120 pictures from
        // Num_Normal/1_r.bmp to Num_Match/40_w.bmp. The number is also the caption, and 0 has no
        // picture.
        for (const auto& set : sets)
            for (int n = 1; n <= 40; ++n)
                l.push_back({kData + set[0] + std::to_string(n) + set[1] + ".bmp", 32, 32, B,
                             std::to_string(n)});
        l.push_back({kData + "WinLuckyBox.bmp", 280, 260, B, "Lucky box", CaptionPlace::Top});
        l.push_back({kData + "BtnGoldenKey.bmp", 130, 60, B, "Golden key"});
        l.push_back({kData + "BtnHammer.bmp", 130, 60, B, "Hammer"});
        l.push_back({kData + "Premium_Rebirth_Btn3.bmp", 130, 40, B, "Close"});
        return l;
    }();
    return pictures;
}

bool WritePrizeWindowDemo(const std::string& installDir, std::string* error) {
    for (const DemoImage& d : PrizeWindowPictures())
        if (!WriteDemoImage(installDir, d, error))
            return false;
    return true;
}

}  // namespace datatool
