#include "DemoCraft.h"

namespace datatool {

namespace {

constexpr DemoFormat B = DemoFormat::Bmp;
constexpr DemoFormat D = DemoFormat::Dds;
const std::string kData = "datas/interface/DATA/";
const std::string kItem = "datas/interface/ITEM/";

// The demo's crafting items (tables.txt): two materials, three recipes, the catalyst, two
// medicines and the mixture's recipe item; the synthesis tools and the items they combine.
constexpr uint64_t kItems[] = {3001001,    3001002,    3002001,    3002002,    3002003,
                               3003001,    3004001,    3004002,    1000000772, 1000000330,
                               1000000367, 1000000350, 1000000351, 1000000352, 1000000353};

}  // namespace

const std::vector<DemoImage>& CraftPictures() {
    static const std::vector<DemoImage> pictures = [] {
        std::vector<DemoImage> l;
        // The pages: power-of-two sides, drawn at the file's own size; the Make and cancel
        // buttons stand at y 418.
        const char* const pages[][2] = {
            {"Manufacture_Att", "Weapons"},           {"Manufacture_Materials_Att", "Materials"},
            {"Manufacture_Att_2", "Weapons 2"},       {"Manufacture_Def", "Armour"},
            {"Manufacture_Materials_Def", "Materials"}, {"Manufacture_Def_2", "Armour 2"},
            {"Manufacture_Def_3", "Armour 3"},        {"Manufacture_Bomb", "Bombs"},
            {"Manufacture_Materials_Bomb", "Materials"}};
        for (const auto& p : pages)
            l.push_back({kData + p[0] + ".bmp", 256, 512, B, p[1], CaptionPlace::Top});
        l.push_back({kData + "Manufacture_Cursor.bmp", 8, 16, B, ">"});
        l.push_back({kData + "Manufacture_Catalyst.bmp", 256, 512, B});
        l.push_back({kData + "botany.bmp", 256, 512, B, "Medicine", CaptionPlace::Top});
        l.push_back({kData + "sucessorfail.bmp", 200, 320, B, "Result", CaptionPlace::Top});
        l.push_back({kData + "MIXTURE.bmp", 256, 512, B});
        // The mixture window's ghost and disassembly frames and the soul-stone window.
        l.push_back({kData + "ghost_intermediate.bmp", 256, 512, B});
        l.push_back({kData + "DISASSEMBLE.bmp", 256, 512, B});
        l.push_back({kData + "ghost_synthesis.bmp", 256, 512, B});
        for (uint64_t id : kItems) {
            l.push_back({kItem + std::to_string(id) + ".d2s", 32, 32, D});
            l.push_back({kItem + std::to_string(id) + "_mini.d2s", 20, 20, D});
            l.push_back({kItem + std::to_string(id) + "_PC.d2s", 32, 32, D});
        }
        return l;
    }();
    return pictures;
}

bool WriteCraftDemo(const std::string& installDir, std::string* error) {
    for (const DemoImage& d : CraftPictures())
        if (!WriteDemoImage(installDir, d, error))
            return false;
    return true;
}

}  // namespace datatool
