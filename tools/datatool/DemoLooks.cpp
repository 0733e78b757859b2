/*
 * Produces the look windows' demo data: placeholder pictures, a computed colour bar and a pair of
 * hair-style tables. The tables start as plain records, are laid out byte by byte in a fixed-size
 * buffer and then pass word by word through the data contract's store transform. WriteLooksDemo
 * drives it all in the order pictures, colour bar, tables, and returns at the first failure with
 * the earlier files left on disk. Error text is set on failure, so callers must pass a valid
 * string pointer.
 */
#include "DemoLooks.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "framework/DataContract.h"
#include "platform/gfx/image/ImageCodec.h"

namespace datatool {

namespace {

namespace fs = std::filesystem;
namespace img = platform::gfx::image;

constexpr DemoFormat B = DemoFormat::Bmp;
const std::string kData = "datas/interface/DATA/";

// Lowest byte first whatever the host's byte order: 0x01020304 is appended as 04 03 02 01.
void PutWord(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Lays a record out as four bytes of unused, the name from byte 4 and the hair code at byte 68, so
// the name field may take at most 64 bytes. The buffer starts zeroed, which gives bytes outside
// the fields a fixed value before the transform.
void StoreRecord(const HairStyleRecord& r, std::vector<uint8_t>& out) {
    uint8_t plain[datacontract::kHairStyleRecordSize] = {};
    std::memcpy(plain, &r.unused, 4);
    std::memcpy(plain + 4, r.name, sizeof r.name);
    // Ends the name inside its field even when a caller filled the array to its last byte.
    plain[4 + sizeof r.name - 1] = 0;
    std::memcpy(plain + 68, &r.hairCode, 4);
    // Works in whole words, so the record size has to be a multiple of four; a remainder would not
    // reach the output.
    for (int w = 0; w < datacontract::kHairStyleRecordSize / 4; ++w) {
        const uint8_t* p = plain + 4 * w;
        const uint32_t word = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 |
                              uint32_t{p[3]} << 24;
        // Each word is transformed on its own and appended, so the stored record is as long as the
        // plain one.
        PutWord(out, datacontract::HairIndexWord(word, datacontract::kWordModeStore));
    }
}

bool WriteBytes(const std::string& installDir, const std::string& rel,
                const std::vector<uint8_t>& bytes, std::string* error) {
    const fs::path p = fs::path(installDir) / rel;
    std::error_code ec;
    // The error code is not looked at: if the folder can't be made, the open below fails and that
    // is what gets reported.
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

HairStyleRecord Style(const char* name, int code) {
    HairStyleRecord r;
    // A longer name is cut to leave room for the terminator, which StoreRecord sets again when the
    // record is stored.
    std::strncpy(r.name, name, sizeof r.name - 1);
    r.hairCode = code;
    return r;
}

}  // namespace

// Both counts come before any record, because the first count tells where the second table begins.
// They are written plain; the store transform applies to the records alone. The demo's tables give
// the counts 2 and 2, then four records.
std::vector<uint8_t> WriteHairStyleFile(const std::vector<HairStyleRecord>& first,
                                        const std::vector<HairStyleRecord>& second) {
    std::vector<uint8_t> out;
    PutWord(out, static_cast<uint32_t>(first.size()));
    PutWord(out, static_cast<uint32_t>(second.size()));
    for (const HairStyleRecord& r : first)
        StoreRecord(r, out);
    for (const HairStyleRecord& r : second)
        StoreRecord(r, out);
    return out;
}

// Any mark other than 1 gets the second table's styles; the argument is not checked.
std::vector<HairStyleRecord> DemoHairStyles(int classMark) {
    if (classMark == 1)
        return {Style("Toc ngan", 11), Style("Toc buoc", 12)};
    return {Style("Toc dai", 21), Style("Toc cuon", 22)};
}

// Falls back as DemoHairStyles does: any mark other than 1 counts as the second.
int DemoHairSecondCode(int classMark) {
    return classMark == 1 ? 510 : 500;
}

// Expects x in 0..66 and y in 0..127. A y of 164 or more would make the shade negative, and the
// channels' sign bits would then spill over each other when the pixel is packed.
uint32_t DemoColourBarPixel(int x, int y) {
    // Hue across (six ramps of red, yellow, green, cyan, blue, magenta), lighter upwards.
    const int segment = x * 6 / kDemoColourBarWidth;
    const int t = (x * 6 * 255 / kDemoColourBarWidth) % 256;
    int r = 0, g = 0, b = 0;
    switch (segment) {
        case 0: r = 255, g = t; break;
        case 1: r = 255 - t, g = 255; break;
        case 2: g = 255, b = t; break;
        case 3: g = 255 - t, b = 255; break;
        case 4: b = 255, r = t; break;
        default: b = 255 - t, r = 255; break;
    }
    // Runs from 255 in the top row to 57 in the bottom one (127 * 200 / 128 is 198), so a full
    // channel darkens downwards without reaching black.
    const int shade = 255 - y * 200 / kDemoColourBarHeight;
    r = r * shade / 255;
    g = g * shade / 255;
    b = b * shade / 255;
    return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

const std::vector<DemoImage>& LooksDemoPictures() {
    static const std::vector<DemoImage> pictures = [] {
        std::vector<DemoImage> l;
        l.push_back({kData + "hairdressing_window.bmp", 250, 120, B, "Hair style",
                     CaptionPlace::Top});
        l.push_back({kData + "dye_rot_L_btn.bmp", 20, 20, B, "<"});
        l.push_back({kData + "dye_rot_R_btn.bmp", 20, 20, B, ">"});
        l.push_back({kData + "hairdressing_char_rot_left.bmp", 60, 40, B, "Turn"});
        l.push_back({kData + "hairdressing_char_rot_right.bmp", 60, 40, B, "Turn"});
        l.push_back({kData + "dye_win.bmp", 230, 300, B, "Hair colour", CaptionPlace::Top});
        l.push_back({kData + "dye_rotate.bmp", 96, 30, B});
        l.push_back({kData + "dye_color_add_Button.bmp", 48, 16, B, "Save"});
        l.push_back({kData + "dye_color_del_Button.bmp", 48, 16, B, "Delete"});
        l.push_back({kData + "Coat_Change_Win.bmp", 250, 190, B, "Costume", CaptionPlace::Top});
        l.push_back({kData + "NameChange_Btn.bmp", 32, 32, B});
        // The name change frame: its title is the window's own text, the name box at (48, 105)
        // and the check button at (52, 130).
        l.push_back({kData + "NameChangeWin.bmp", 250, 160, B});
        // The bag icons of the hairdressing, dye, pet look, name change and costume change
        // items, and of the costume the costume change is shown with.
        const std::string item = "datas/interface/ITEM/";
        // Three pictures an item, 18 in all; they are encoded as Dds although their names end in
        // ".d2s".
        for (const char* id : {"1008000101", "1008000015", "1008000129", "1008000126",
                               "1008000020", "1000030000005"}) {
            l.push_back({item + id + ".d2s", 32, 32, DemoFormat::Dds});
            l.push_back({item + id + "_mini.d2s", 20, 20, DemoFormat::Dds});
            l.push_back({item + id + "_PC.d2s", 32, 32, DemoFormat::Dds});
        }
        return l;
    }();
    return pictures;
}

bool WriteLooksDemo(const std::string& installDir, std::string* error) {
    for (const DemoImage& d : LooksDemoPictures())
        if (!WriteDemoImage(installDir, d, error))
            return false;
    // The bar is not in the picture list because its pixels are computed, so it is encoded and
    // written separately here.
    img::Image bar = img::Image::Create(img::Format::A8R8G8B8, kDemoColourBarWidth,
                                        kDemoColourBarHeight);
    for (int y = 0; y < kDemoColourBarHeight; ++y)
        for (int x = 0; x < kDemoColourBarWidth; ++x)
            bar.SetPixel32(uint32_t(x), uint32_t(y), DemoColourBarPixel(x, y));
    std::vector<uint8_t> bytes;
    img::SaveOptions options;
    // Encoding to memory first means that a failed encode leaves any existing color_bar.bmp
    // untouched.
    if (img::SaveToMemory(bar, img::FileFormat::Bmp, &bytes, options) != img::Status::Ok) {
        *error = "cannot encode color_bar.bmp";
        return false;
    }
    if (!WriteBytes(installDir, kData + "color_bar.bmp", bytes, error))
        return false;
    // The records don't carry the class mark; a style belongs to a mark by the table it is in, so
    // the order of these two arguments matters.
    return WriteBytes(installDir, "datas/Scriptor/HairIndex.HIF",
                      WriteHairStyleFile(DemoHairStyles(1), DemoHairStyles(2)), error);
}

}  // namespace datatool
