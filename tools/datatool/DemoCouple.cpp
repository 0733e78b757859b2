// Placeholder pictures of the couple windows (status, married status, proposal, gift send and
// receive, the gift notice button, the link state and the points gauge) and of the
// master-and-disciple window (its three disciple pages, the master page, the contribution
// gauges, the martial-arts window of both looks and its button).
#include <string>
#include <vector>

#include "Demo.h"

namespace datatool {

bool WriteCoupleDemoImages(const std::string& installDir, std::string* error) {
    const std::string data = "datas/interface/DATA/";
    const DemoFormat B = DemoFormat::Bmp;
    const CaptionPlace top = CaptionPlace::Top;
    std::vector<DemoImage> images = {
        {data + "COUPLE_WINDOW_STATUS.bmp", 240, 220, B, "Couple", top},
        {data + "Marriage_Status.bmp", 240, 220, B, "Marriage", top},
        {data + "COUPLE_STATUS_LEXP_GAGE.bmp", 133, 8, B},
        {data + "COUPLE_STATUS_CONNECT_STATE_HALF.bmp", 32, 32, B, "1/2"},
        {data + "COUPLE_STATUS_CONNECT_STATE_ALL.bmp", 32, 32, B, "<3"},
        {data + "COUPLE_WINDOW_PROPOSE_REQUEST.bmp", 240, 300, B, "Proposal", top},
        {data + "COUPLE_WINDOW_GIFT_SEND.bmp", 240, 300, B, "Send a gift", top},
        {data + "COUPLE_WINDOW_GIFT_RECEIVE.bmp", 240, 300, B, "A gift", top},
        {data + "COUPLE_BUTTON_RECV_GIFT_OPEN.bmp", 32, 32, B, "Gift"},
        {data + "saje_main_jeja_1.bmp", 256, 256, B, "Disciple 1", top},
        {data + "saje_main_jeja_2.bmp", 256, 256, B, "Disciple 2", top},
        {data + "saje_main_jeja_3.bmp", 256, 256, B, "Disciple 3", top},
        {data + "saje_main_sabu.bmp", 256, 256, B, "Master", top},
        {data + "saje_gage1.bmp", 135, 12, B},
        {data + "saje_gage2.bmp", 135, 12, B},
        {data + "saje_main_mugong.bmp", 256, 330, B, "Martial arts", top},
        {data + "saje_main_mugong_M.bmp", 256, 330, B, "Martial arts", top},
        {data + "saje_main_mugong_btn1.bmp", 55, 16, B, "Arts"},
        {data + "saje_main_mugong_btn2.bmp", 55, 16, B, "Arts"},
    };
    for (const DemoImage& image : images)
        if (!WriteDemoImage(installDir, image, error))
            return false;
    return true;
}

}  // namespace datatool
