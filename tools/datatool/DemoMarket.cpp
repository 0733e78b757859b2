// The consignment market of the demo install: its category file (two top categories with
// three below them, the drop-downs' five headers and the two extra lists that the equipment
// categories offer at levels 4 and 5) and the pictures of its main window and popups.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Demo.h"
#include "framework/DataWriters.h"

namespace datatool {

namespace {

// Replaces the file at rel below installDir with the given bytes, making the folders on the way.
// On failure error receives the full path and the result is false; on success error is left as it
// was.
bool WriteClientFile(const std::string& installDir, const std::string& rel,
                     const datawriters::Bytes& bytes, std::string* error) {
    const std::string path = installDir + "/" + rel;
    // The outcome of create_directories is not looked at: if a folder could not be made, the open
    // below fails and the stream keeps that failure until the test after the close.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing comes before the test because the last buffered bytes leave the stream here; a full
    // disk may not show in the stream's state until this point.
    f.close();
    if (!f) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

// The category ids the development server's market entries carry (tools/devserver/Shop.cpp):
// the coat under 1 / 11 / 111, the potion under 2 / 21 / 211.
std::vector<datawriters::MarketCategoryRow> DemoMarketCategories() {
    // Ids gain a digit with each step down: 111 and 112 extend 11, which extends 1, and their
    // third fields read 3, 2 and 1. The rows from 601 and from 701 stand outside this scheme and
    // carry 6 and 7. The five header rows share the id 0, so their names and order are what tells
    // them apart.
    return {
        {"0", "Loai", "0"},       {"0", "Nhom", "0"},        {"0", "Kieu", "0"},
        {"0", "Phan hang", "0"},  {"0", "Cap do", "0"},
        {"1", "Trang bi", "1"},   {"11", "Ao", "2"},         {"111", "Ao vai", "3"},
        {"112", "Ao da", "3"},    {"12", "Mu", "2"},         {"121", "Mu vai", "3"},
        {"2", "Tieu hao", "1"},   {"21", "Thuoc", "2"},      {"211", "Hoi mau", "3"},
        {"212", "Hoi noi luc", "3"},
        {"601", "Thuong", "6"},   {"602", "Hiem", "6"},
        {"701", "1~20", "7"},     {"702", "21~40", "7"},
    };
}

}  // namespace

// The category file goes first, then the pictures one by one: 10 listed directly, 27 from the
// button table and 12 page buttons, 49 in total. The first failure ends the run with error filled
// by the writer that failed; files written before it stay on disk.
bool WriteMarketDemo(const std::string& installDir, std::string* error) {
    if (!WriteClientFile(installDir, "client/ASCategory.cfg",
                         datawriters::MarketCategoryFile(DemoMarketCategories()), error))
        return false;
    const std::string d = "datas/interface/DATA/";
    const DemoFormat B = DemoFormat::Bmp;
    const CaptionPlace Top = CaptionPlace::Top;
    std::vector<DemoImage> images = {
        {d + "AUTOSELL_MAIN.bmp", 800, 570, B},
        {d + "AUTOSELL_POPUP_SELL.bmp", 290, 400, B},
        {d + "AUTOSELL_POPUP_CALC.bmp", 400, 390, B},
        {d + "AUTOSELL_POPUP_COUNT.bmp", 240, 250, B, "So luong", Top},
        {d + "AUTOSELL_POPUP_BUY.bmp", 500, 390, B, "Mua", Top},
        {d + "AUTOSELL_POPUP_CANCEL.bmp", 240, 190, B, "Huy ban?", Top},
        {d + "AUTOSELL_SELLING.bmp", 780, 520, B},
        {"datas/interface/window_npc/system_m03.bmp", 300, 210, B},
        {"datas/interface/etc/ok_over.bmp", 60, 22, B, "OK"},
        {"datas/interface/etc/ok_click.bmp", 60, 22, B, "OK"},
    };
    // Names here are relative to the folder d, and the rows share the format B and the default
    // caption place, so a new button needs just a name, a size and a caption. A _PUSH picture has
    // the size and caption of its normal one.
    const struct {
        const char* name;
        int w, h;
        const char* caption;
    } buttons[] = {
        {"AUTOSELL_BTN_SELL.bmp", 110, 26, "Ban"},
        {"AUTOSELL_BTN_CALC.bmp", 110, 26, "Thanh toan"},
        {"AUTOSELL_BTN_SELLING.bmp", 110, 26, "Dang ban"},
        {"AUTOSELL_BTN_REFRESH.bmp", 110, 26, "Lam moi"},
        {"AUTOSELL_BTN_SEARCH.bmp", 80, 20, "Tim"},
        {"AUTOSELL_BTN_SEARCH_PUSH.bmp", 80, 20, "Tim"},
        {"AUTOSELL_BTN_BATCH.bmp", 110, 20, "Mua nhieu"},
        {"AUTOSELL_BTN_BATCH_PUSH.bmp", 110, 20, "Mua nhieu"},
        {"AUTOSELL_BTN_PAGE_NEXT.bmp", 20, 20, ">"},
        {"AUTOSELL_BTN_PAGE_NEXT_PUSH.bmp", 20, 20, ">"},
        {"AUTOSELL_BTN_PAGE_PREV.bmp", 20, 20, "<"},
        {"AUTOSELL_BTN_PAGE_PREV_PUSH.bmp", 20, 20, "<"},
        {"AUTOSELL_MAIN_FIND_CHECK.bmp", 16, 16, "v"},
        {"AUTOSELL_SELL_CHECK.bmp", 16, 16, "v"},
        {"AUTOSELL_high_level.bmp", 16, 16, "^"},
        {"AUTOSELL_low_level.bmp", 16, 16, "v"},
        {"AUTOSELL_high_price.bmp", 16, 16, "^"},
        {"AUTOSELL_low_price.bmp", 16, 16, "v"},
        {"AUTOSELL_BTN_BUY.bmp", 60, 22, "Mua"},
        {"AUTOSELL_BTN_BUY_PUSH.bmp", 60, 22, "Mua"},
        {"AUTOSELL_BTN_OK.bmp", 60, 22, "OK"},
        {"AUTOSELL_BTN_CANCEL.bmp", 60, 22, "Huy"},
        {"AUTOSELL_BTN_REG.bmp", 60, 22, "Dang ky"},
        {"AUTOSELL_BTN_CLOSE.bmp", 60, 22, "Dong"},
        {"AUTOSELL_BTN_CALC_CALC.bmp", 60, 22, "Nhan"},
        {"AUTOSELL_BTN_SELLING_CANCEL.bmp", 60, 22, "Huy"},
        {"AUTOSELL_BTN_SELLING_CANCEL_PUSH.bmp", 60, 22, "Huy"},
    };
    for (const auto& b : buttons)
        images.push_back({d + b.name, b.w, b.h, B, b.caption});
    // Page numbers are padded to two digits in the name but not in the caption: page 1 gives
    // AUTOSELL_BTN_BIG_PAGE_01.bmp and AUTOSELL_BTN_BIG_PAGE_01_PUSH.bmp, both reading 1.
    for (int k = 1; k <= 6; ++k) {
        const std::string n = (k < 10 ? "0" : "") + std::to_string(k);
        images.push_back({d + "AUTOSELL_BTN_BIG_PAGE_" + n + ".bmp", 30, 24, B, std::to_string(k)});
        images.push_back(
            {d + "AUTOSELL_BTN_BIG_PAGE_" + n + "_PUSH.bmp", 30, 24, B, std::to_string(k)});
    }
    for (const DemoImage& image : images)
        if (!WriteDemoImage(installDir, image, error))
            return false;
    return true;
}

}  // namespace datatool
