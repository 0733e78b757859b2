#include "DemoControls.h"

namespace datatool {

const std::vector<DemoImage>& ControlPictures() {
    // The thumb is as wide as a vertical bar's cross size and a little taller.
    static const std::vector<DemoImage> pictures = {
        {"datas/interface/DATA/scrollbar_o.bmp", 11, 16, DemoFormat::Bmp},
        {"datas/interface/DATA/scrollbar_d.bmp", 11, 16, DemoFormat::Bmp},
    };
    return pictures;
}

bool WriteControlPictures(const std::string& installDir, std::string* error) {
    for (const DemoImage& d : ControlPictures())
        if (!WriteDemoImage(installDir, d, error))
            return false;
    return true;
}

}  // namespace datatool
