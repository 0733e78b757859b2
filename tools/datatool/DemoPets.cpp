#include "DemoPets.h"

#include <cstdint>

namespace datatool {

namespace {

constexpr DemoFormat B = DemoFormat::Bmp;
constexpr DemoFormat D = DemoFormat::Dds;
// The pet items of the development server's pet, the seven pet actions, the pet art.
constexpr uint64_t kPetItems[] = {2300001, 2400001, 2300002, 8600001, 8600002,   8600003,
                                  8600004, 8600005, 8600006, 8600007, 1000000179};
constexpr int kPetArts[] = {870010, 870011};
const std::string kData = "datas/interface/DATA/";

}  // namespace

const std::vector<DemoImage>& PetDemoPictures() {
    static const std::vector<DemoImage> pictures = [] {
        std::vector<DemoImage> l;
        // The four pages carry their tabs' captions where the window's tab buttons lie.
        const std::vector<DemoLabel> tabs = {
            {"Status", 40, 56, 82, 71}, {"Bag", 104, 56, 142, 71}, {"Skills", 162, 56, 218, 71}};
        // (The window draws its own title over the pages: the page names stay in the calls.)
        auto page = [&](const char* file, const char* /*name*/, std::vector<DemoLabel> more) {
            std::vector<DemoLabel> labels = tabs;
            labels.insert(labels.end(), more.begin(), more.end());
            l.push_back({kData + file, 256, 450, B, "", CaptionPlace::Top, labels});
        };
        page("pet_status.bmp", "Pet",
             {{"Name", 30, 92, 84, 106},
              {"Kind", 30, 119, 84, 133},
              {"Level", 30, 137, 84, 151},
              {"HP", 30, 162, 84, 175},
              {"MP", 30, 181, 84, 194},
              {"EXP", 30, 199, 84, 212},
              {"Food", 30, 268, 126, 282}});
        page("pet_inventory.bmp", "Pet bag", {{"Ratio", 30, 426, 118, 440}});
        page("pet_mugong1.bmp", "Pet skills 1", {{"Page 2", 152, 79, 204, 96}});
        page("pet_mugong2.bmp", "Pet skills 2", {{"Page 1", 60, 79, 112, 96}});
        for (int i = 1; i <= 16; ++i)
            l.push_back({kData + "pet_icon" + std::to_string(i) + ".bmp", 30, 30, B,
                         std::to_string(i)});
        l.push_back({kData + "pet_menu.bmp", 153, 80, B});
        l.push_back({kData + "pet_btn_state.bmp", 129, 15, B, "Status"});
        l.push_back({kData + "pet_btn_inven.bmp", 129, 15, B, "Bag"});
        l.push_back({kData + "pet_btn_mugong.bmp", 129, 15, B, "Skills"});
        l.push_back({kData + "pet_btn_quick.bmp", 129, 15, B, "Quick bar"});
        l.push_back({kData + "pet_name_win.bmp", 240, 260, B, "", CaptionPlace::Top,
                     {{"Name", 52, 96, 183, 110}}});
        l.push_back({kData + "pet_store.bmp", 190, 110, B});
        // The pet quick-slot bar: its two frames (the slot column or row, the mode marks' place
        // labelled), the shape, close and lock buttons, the four mode marks and the auto-use
        // toggles of each shape.
        l.push_back({kData + "pet_qSlot_vWindow.bmp", 96, 560, B, "Pet bar", CaptionPlace::Top,
                     {{"Modes", 28, 388, 68, 402}}});
        l.push_back({kData + "pet_qSlot_hWindow.bmp", 560, 96, B, "Pet bar", CaptionPlace::Top,
                     {{"Modes", 403, 16, 470, 30}}});
        l.push_back({kData + "pet_qSlot_vBtn.bmp", 14, 14, B, "-"});
        l.push_back({kData + "pet_qSlot_hBtn.bmp", 14, 14, B, "|"});
        l.push_back({kData + "pet_qSlot_close.bmp", 14, 14, B, "x"});
        l.push_back({kData + "pet_qSlot_unlock.bmp", 14, 14, B, "o"});
        l.push_back({kData + "pet_qSlot_lock.bmp", 14, 14, B, "L"});
        const char* modes[4][2] = {
            {"pet_passive.bmp", "Pas"}, {"pet_defense.bmp", "Def"}, {"pet_attack.bmp", "Atk"},
            {"pet_active.bmp", "Act"}};
        for (const auto& m : modes)
            l.push_back({kData + m[0], 32, 32, B, m[1]});
        for (const char* shape : {"v", "h"}) {
            const std::string base = kData + "pet_qSlot_" + shape;
            l.push_back({base + "CanUse.bmp", 32, 32, B, "auto"});
            l.push_back({base + "Using.bmp", 32, 32, B, "AUTO"});
            l.push_back({base + "NotUse.bmp", 32, 32, B, "-"});
        }
        // The window names this one from the lower-case folder; the install holds one folder.
        l.push_back({kData + "pet-force.bmp", 32, 32, B, "F"});
        for (uint64_t id : kPetItems) {
            const std::string item = "datas/interface/ITEM/" + std::to_string(id);
            l.push_back({item + ".d2s", 32, 32, D});
            l.push_back({item + "_mini.d2s", 20, 20, D});
            l.push_back({item + "_PC.d2s", 32, 32, D});
        }
        for (int id : kPetArts)
            l.push_back({"datas/interface/MUGONG/" + std::to_string(id) + ".d2s", 32, 32, D});
        return l;
    }();
    return pictures;
}

bool WritePetsDemo(const std::string& installDir, std::string* error) {
    for (const DemoImage& d : PetDemoPictures())
        if (!WriteDemoImage(installDir, d, error))
            return false;
    return true;
}

}  // namespace datatool
