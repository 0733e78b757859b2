#include "DemoNpcOverlays.h"

#include <filesystem>
#include <fstream>

#include "effect/SetItemEffects.h"

namespace datatool {

const std::vector<DemoImage>& NpcOverlayPictures() {
    static const std::vector<DemoImage> pictures = [] {
        const std::string data = "datas/interface/DATA/";
        // Each picture is as large as the rectangle the overlay draws it in.
        std::vector<DemoImage> v = {
            {data + "target_box_1.bmp", 116, 11, DemoFormat::Bmp},
            {data + "target_box_2.bmp", 120, 5, DemoFormat::Bmp},
            {data + "target_box_3.bmp", 126, 8, DemoFormat::Bmp},
            {data + "target_box_J.bmp", 162, 40, DemoFormat::Bmp},
            {data + "target_gage_hp2.bmp", 110, 4, DemoFormat::Bmp},
            {data + "Between01.bmp", 150, 6, DemoFormat::Bmp},
            {data + "Between02.bmp", 136, 6, DemoFormat::Bmp},
            {data + "Between03.bmp", 150, 6, DemoFormat::Bmp},
            {data + "npc_attr_fire.bmp", 85, 26, DemoFormat::Bmp},
            {data + "npc_attr_water.bmp", 85, 26, DemoFormat::Bmp},
            {data + "npc_attr_wind.bmp", 85, 26, DemoFormat::Bmp},
            {data + "npc_attr_poison.bmp", 85, 26, DemoFormat::Bmp},
            {data + "Casting_Gage_Outer.bmp", 120, 8, DemoFormat::Bmp},
            {data + "Casting_Gage_Inner.bmp", 110, 4, DemoFormat::Bmp},
        };
        for (const char* weapon : {"blade", "sword", "spear", "bow", "doctor", "dagger", "harp"})
            for (const char* state : {"off", "on"})
                v.push_back({data + "cancel_" + weapon + "_" + state + ".bmp", 38, 38,
                             DemoFormat::Bmp});
        return v;
    }();
    return pictures;
}

bool WriteNpcOverlayPictures(const std::string& installDir, std::string* error) {
    for (const DemoImage& d : NpcOverlayPictures())
        if (!WriteDemoImage(installDir, d, error))
            return false;
    return true;
}

std::string DemoSetItemXml() {
    SetItemSet s;
    s.key = kSetItemKey;
    s.stepCount = 1;
    // Columns pair with the records 3, 5, 0, 1, 2, 4: the coat is column 2, the trousers 3.
    s.rows.push_back({0, 0, kDemoSetCoat, kDemoSetTrousers, 0, 0});
    return WriteSetItemXml({s});
}

bool WriteSetItemDemo(const std::string& installDir, std::string* error) {
    namespace fs = std::filesystem;
    const fs::path path = fs::path(installDir) / "datas/FX/SetItemByStep.xml";
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    const std::string text = DemoSetItemXml();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out) {
        *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

}  // namespace datatool
