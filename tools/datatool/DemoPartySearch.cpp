// The party search board's pictures (its main window, the search and page buttons, the option
// check box, the blinking request icon and the chat window in the leader's and the user's
// form with its invite button), and the chat's warp list with two places on the demo map.
#include <tinyxml.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Demo.h"

namespace datatool {

namespace {

struct WarpPlace {
    const char* name;
    int map, x, z;
};

// Near the start and a few steps towards the well, both on map 101.
constexpr WarpPlace kWarpPlaces[] = {
    {"Square", 101, 8, 8},
    {"Wellside", 101, 24, 16},
};

std::string WarpDocument() {
    TiXmlDocument doc;
    auto* root = new TiXmlElement("WarpList");
    doc.LinkEndChild(root);
    for (const WarpPlace& p : kWarpPlaces) {
        auto* place = new TiXmlElement("Warp");
        const std::pair<const char*, std::string> fields[] = {{"Name", p.name},
                                                              {"Map", std::to_string(p.map)},
                                                              {"X", std::to_string(p.x)},
                                                              {"Z", std::to_string(p.z)}};
        for (const auto& [name, value] : fields) {
            auto* e = new TiXmlElement(name);
            e->LinkEndChild(new TiXmlText(value));
            place->LinkEndChild(e);
        }
        root->LinkEndChild(place);
    }
    TiXmlPrinter printer;
    doc.Accept(&printer);
    return printer.CStr();
}

}  // namespace

bool WritePartySearchDemo(const std::string& installDir, std::string* error) {
    const std::string data = "datas/interface/DATA/";
    const DemoFormat B = DemoFormat::Bmp;
    const std::vector<DemoImage> images = {
        // The board draws its own title (text 2803) at its top: the picture carries none.
        {data + "PARTY_SEARCH_MAIN_WINDOW_PARTY.bmp", 257, 450, B},
        {data + "PARTY_SEARCH_BUTTON_SEARCH.bmp", 34, 18, B, "Go"},
        {data + "todaycheck.bmp", 13, 13, B},
        {data + "PARTY_SEARCH_CHAT_REQ_ICON.bmp", 32, 32, B, "?"},
        // The party chat draws its own title (text 1035) where a caption would stand.
        {data + "PARTY_SEARCH_CHAT_WINDOW_LEADER.bmp", 290, 370, B},
        {data + "PARTY_SEARCH_CHAT_WINDOW_USER.bmp", 290, 370, B},
        {data + "PARTY_SEARCH_CHAT_BUTTON_REQ.bmp", 60, 20, B, "Invite"},
    };
    for (const DemoImage& d : images)
        if (!WriteDemoImage(installDir, d, error))
            return false;
    const std::filesystem::path path =
        std::filesystem::path(installDir) / "datas" / "ZURData" / "warp.xml";
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << WarpDocument();
    if (!out) {
        *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

}  // namespace datatool
