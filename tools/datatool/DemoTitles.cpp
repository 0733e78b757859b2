#include "DemoTitles.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Demo.h"
#include "framework/ByulhoDataMgt.h"
#include "platform/gfx/image/Image.h"
#include "platform/gfx/image/ImageCodec.h"

namespace fs = std::filesystem;
namespace img = platform::gfx::image;

namespace datatool {

namespace {

bool WriteBytes(const std::string& installDir, const std::string& rel,
                const std::vector<uint8_t>& bytes, std::string* error) {
    const fs::path p = fs::path(installDir) / rel;
    std::error_code ec;
    fs::create_directories(p.parent_path(), ec);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        *error = "cannot write " + p.string();
        return false;
    }
    return true;
}

// A white picture with a transparent corner per frame, so the title's colour shows through
// and the frames can be told apart.
bool WriteFrame(const std::string& installDir, const std::string& rel, int w, int h, int frame,
                std::string* error) {
    img::Image picture = img::Image::Create(img::Format::A8R8G8B8, w, h);
    std::vector<uint8_t>& px = picture.Surface(0, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool notch = x < 2 + 2 * frame && y < 2;
            const size_t at = (static_cast<size_t>(y) * w + x) * 4;
            px[at] = px[at + 1] = px[at + 2] = 0xFF;
            px[at + 3] = notch ? 0 : 0xFF;
        }
    std::vector<uint8_t> bytes;
    if (img::SaveToMemory(picture, img::FileFormat::Dds, &bytes) != img::Status::Ok) {
        *error = "cannot encode " + rel;
        return false;
    }
    return WriteBytes(installDir, rel, bytes, error);
}

// A title record with its name (from byte 40), which the title window shows for the entry.
TitleRecord Named(const TitleRecord& record, const char* name) {
    uint8_t bytes[kTitleRecordSize] = {};
    std::memcpy(bytes, record.raw.data(), kTitleRecordSize);
    std::strncpy(reinterpret_cast<char*>(bytes + 40), name, kTitleRecordSize - 41);
    return TitleRecord::FromBytes(bytes);
}

}  // namespace

bool WriteTitleDemo(const std::string& installDir, std::string* error) {
    // The second is the guild's title item's (type 1): the title window offers it.
    const std::vector<TitleRecord> titles = {
        Named(MakeTitleRecord(static_cast<int32_t>(TitleCodeOfType(kDemoTitleType)),
                              kDemoTitleNumber, kDemoTitleFrames, 255, 255, kDemoTitleIconType, 0,
                              kDemoTitlePeriod),
              "Anh hung"),
        Named(MakeTitleRecord(static_cast<int32_t>(TitleCodeOfType(kGuildTitleType)),
                              kGuildTitleNumber, kDemoTitleFrames, 255, 255, kDemoTitleIconType, 0,
                              kDemoTitlePeriod),
              "Hiep khach"),
    };
    if (!WriteBytes(installDir, std::string("datas/Scriptor/") + kTitleTableFile,
                    BuildTitleTable(titles), error))
        return false;
    for (int f = 0; f < kDemoTitleFrames; ++f) {
        char icon[96], pattern[96];
        std::snprintf(icon, sizeof icon, "datas/interface/BYULHO/BYULHO_ICON_TYPE%d_%d.D2S",
                      kDemoTitleIconType, f);
        std::snprintf(pattern, sizeof pattern,
                      "datas/interface/BYULHO/BYULHO_PATTERN_TYPE%d_%d.D2S", kDemoTitleIconType, f);
        if (!WriteFrame(installDir, icon, 16, 16, f, error) ||
            !WriteFrame(installDir, pattern, 140, 64, f, error))
            return false;
    }
    // The title window's frame, its two colour buttons and its colour bar. A button made of one
    // picture shows it only under the pointer, so the frame carries each button's idle face at
    // the button's place (drawn at its own scale on a 256 x 512 canvas).
    const DemoImage marks[] = {
        {"datas/interface/ITEM/auto_user_mark.D2S", 64, 32, DemoFormat::Dds},
        {"datas/interface/ITEM/auto_pre_mark.D2S", 64, 32, DemoFormat::Dds},
        {"datas/interface/DATA/BYULHO_WINDOW_MAIN.D2S", 256, 450, DemoFormat::Dds, "Title",
         CaptionPlace::Top,
         {{"OK", 65, 410, 124, 429}, {"Cancel", 148, 410, 207, 429}, {"<", 39, 92, 58, 111},
          {">", 208, 92, 227, 111}, {"Default", 67, 187, 122, 206}, {"Change", 130, 187, 185, 206},
          {"X", 226, 4, 244, 21}},
         256, 512},
        {"datas/interface/DATA/BYULHO_BUTTON_DEFAULT_COLOR.D2S", 56, 20, DemoFormat::Dds, "1"},
        {"datas/interface/DATA/BYULHO_BUTTON_CHANGE_COLOR.D2S", 56, 20, DemoFormat::Dds, "2"},
        {"datas/interface/DATA/BYULHO_COLOR_BAR.D2S", 160, 16, DemoFormat::Dds},
        // The guild call's frame: its two member lists (16, 80 and 16, 161) and its buttons
        // (65, 401 and 147, 401) stand on it.
        {"datas/interface/DATA/New_Munpa.bmp", 242, 430, DemoFormat::Bmp, "Guild call",
         CaptionPlace::Top,
         {{"OK", 65, 401, 124, 420}, {"Cancel", 147, 401, 206, 420}, {"X", 226, 4, 244, 21}},
         256, 512},
        // The guild uniform's two pages: the colour page (its code box at 135, 110, the preset
        // buttons at 82 and 135, 129) and the symbol page (previous and next at y 187); both
        // carry the page keys and OK and Cancel at y 281 (drawn at their own scale on a
        // 256 x 512 canvas, the window placed by the canvas's height).
        {"datas/interface/DATA/munpa_cloth_color_win.bmp", 192, 320, DemoFormat::Bmp,
         "Guild uniform", CaptionPlace::Top,
         {{"Colour", 47, 36, 84, 58}, {"Symbol", 109, 36, 147, 58}, {"Code", 83, 110, 130, 126}},
         256, 512},
        {"datas/interface/DATA/munpa_cloth_symbol_win.bmp", 192, 320, DemoFormat::Bmp,
         "Guild uniform", CaptionPlace::Top,
         {{"Colour", 47, 36, 84, 58}, {"Symbol", 109, 36, 147, 58}, {"<", 41, 187, 63, 199},
          {">", 125, 187, 148, 199}},
         256, 512},
    };
    for (const DemoImage& d : marks)
        if (!WriteDemoImage(installDir, d, error))
            return false;
    return true;
}

}  // namespace datatool
