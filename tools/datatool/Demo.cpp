// Writes the demo install: the data tables and the placeholder pictures.
#include "Demo.h"
#include "DemoInventory.h"
#include "DemoPrizes.h"
#include "DemoQuests.h"
#include "DemoStatus.h"
#include "DemoPets.h"
#include "DemoCharms.h"
#include "DemoPremium.h"
#include "DemoLooks.h"
#include "DemoModelDraw.h"
#include "DemoMap101.h"
#include "DemoGroundItems.h"
#include "DemoMapEffects.h"
#include "DemoRegions.h"
#include "DemoModels.h"
#include "DemoSelect.h"
#include "DemoScene.h"
#include "DemoSky.h"
#include "DemoEffects.h"
#include "DemoQuestMovie.h"
#include "TerrainSections.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>

#include "DataSources.h"
#include "DemoTitles.h"
#include "DemoCharacters.h"
#include "DemoControls.h"
#include "DemoHud.h"
#include "DemoFight.h"
#include "DemoNpcOverlays.h"
#include "DemoAround.h"
#include "DemoParty.h"
#include "DemoCraft.h"
#include "DemoSkills.h"
#include "DemoInterfaceManager.h"
#include "platform/font/Font.h"
#include "platform/gfx/image/ImageCodec.h"

namespace datatool {
namespace {

namespace img = platform::gfx::image;
namespace fs = std::filesystem;

// The loaders treat this colour as transparent; a placeholder never uses it.
constexpr uint32_t kColourKey = 0xFFFF00FF;
// Thickness in pixels of the light frame. Captions also keep clear of it, so changing it moves and
// resizes text as well. A picture four pixels or less in width or height is all frame.
constexpr int kBorder = 2;

// 32-bit FNV-1a hash, relying on unsigned wrap-around. It depends on nothing but the text, so a
// path gets the same colours on every run, and renaming a picture recolours it.
uint32_t Fnv1a(const std::string& s) {
    uint32_t h = 2166136261u;
    // Reading each byte as unsigned keeps values from 0x80 up from being sign-extended, which
    // would flip the upper bits of the hash.
    for (unsigned char c : s) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

// The switch has no default, so a compiler can warn when a new DemoFormat is not handled. The
// return after it catches a value outside the enum.
img::FileFormat ToFileFormat(DemoFormat f) {
    switch (f) {
        case DemoFormat::Bmp:
            return img::FileFormat::Bmp;
        case DemoFormat::Tga:
            return img::FileFormat::Tga;
        case DemoFormat::Png:
            return img::FileFormat::Png;
        case DemoFormat::Jpg:
            return img::FileFormat::Jpg;
        case DemoFormat::Dds:
            return img::FileFormat::Dds;
    }
    return img::FileFormat::Bmp;
}

// Linear blend in int arithmetic: t = 0 gives a and t = range gives b. It needs range above zero
// and t within 0..range. For a = 200, b = 50, t = 1, range = 3 the result is (400 + 50) / 3 = 150.
uint8_t Mix(uint8_t a, uint8_t b, int t, int range) {
    return static_cast<uint8_t>((a * (range - t) + b * t) / range);
}

// Two colours from the path (one bright, one dark) blended left to right, darkened towards the
// bottom, with a light border of the first colour.
img::Image MakePicture(const DemoImage& d) {
    img::Image out = img::Image::Create(img::Format::A8R8G8B8, static_cast<uint32_t>(d.width),
                                        static_cast<uint32_t>(d.height));
    // An empty image has no pixels to fill, so it goes back as it is and WriteDemoImage turns it
    // into an error.
    if (out.Empty())
        return out;
    const uint32_t h = Fnv1a(d.path);
    // The mask keeps at most 159, so the sum ends at 255 and cannot wrap. Bits 5 and 6 are masked
    // out, which leaves each channel in 96..127 or 224..255.
    const uint8_t r0 = static_cast<uint8_t>(96 + (h & 0x9F));
    const uint8_t g0 = static_cast<uint8_t>(96 + ((h >> 8) & 0x9F));
    const uint8_t b0 = static_cast<uint8_t>(96 + ((h >> 16) & 0x9F));
    // Red and blue are divided down, but green is mirrored: g0 = 100 gives 155 and g0 = 230 gives
    // 25. The hue therefore shifts across the picture instead of just fading.
    const uint8_t r1 = static_cast<uint8_t>(r0 / 4), g1 = static_cast<uint8_t>(255 - g0);
    const uint8_t b1 = static_cast<uint8_t>(b0 / 3);
    std::vector<uint8_t>& px = out.Surface(0, 0);
    const int w = d.width, hgt = d.height;
    for (int y = 0; y < hgt; ++y) {
        // A brightness factor in 256ths. With a height of 97, row 48 gets 256 - 48 = 208. The
        // inner test avoids dividing by zero for a picture one row high.
        const int shade = 256 - (y * 96) / (hgt > 1 ? hgt - 1 : 1);  // 256 .. 160
        for (int x = 0; x < w; ++x) {
            uint8_t r, g, b;
            const bool border =
                x < kBorder || y < kBorder || x >= w - kBorder || y >= hgt - kBorder;
            if (border) {
                // Each channel moves two thirds of the way to white, so 96 becomes 255 - 159 / 3 =
                // 202. The frame skips the shading and stays equally light from top to bottom.
                r = static_cast<uint8_t>(255 - (255 - r0) / 3);
                g = static_cast<uint8_t>(255 - (255 - g0) / 3);
                b = static_cast<uint8_t>(255 - (255 - b0) / 3);
            } else {
                const int range = w > 1 ? w - 1 : 1;
                r = static_cast<uint8_t>(Mix(r0, r1, x, range) * shade / 256);
                g = static_cast<uint8_t>(Mix(g0, g1, x, range) * shade / 256);
                b = static_cast<uint8_t>(Mix(b0, b1, x, range) * shade / 256);
            }
            uint32_t argb = 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
            // Flipping the lowest green bit turns the key into 0xFFFF01FF, a change the eye cannot
            // see but enough to fail an exact comparison.
            if (argb == kColourKey)
                argb ^= 0x00000100u;
            // Rows follow each other without padding, four bytes a pixel, in the order blue,
            // green, red, alpha. DrawCaption and OnCanvas rely on the same layout.
            const size_t at = (static_cast<size_t>(y) * w + x) * 4;
            px[at + 0] = static_cast<uint8_t>(argb);
            px[at + 1] = static_cast<uint8_t>(argb >> 8);
            px[at + 2] = static_cast<uint8_t>(argb >> 16);
            px[at + 3] = static_cast<uint8_t>(argb >> 24);
        }
    }
    return out;
}

namespace font = platform::font;

// One font per pixel size, made once: a demo install draws a few hundred captions. A real face
// when the system has one; the headless font otherwise, so the install is still written.
const font::Font& CaptionFont(int pixels) {
    // The map lives until the program ends, so returned references stay valid while other sizes
    // are added. Looking up a new size inserts a null pointer, which is what the test below
    // detects.
    static std::map<int, std::unique_ptr<font::Font>> fonts;
    std::unique_ptr<font::Font>& f = fonts[pixels];
    if (!f) {
        font::FontDesc desc;
        desc.height = -pixels;
        desc.weight = font::FW_BOLD;
        desc.faceName = "DejaVu Sans";
        f = font::CreateFreeTypeFont(desc);
        if (!f)
            f = font::CreateHeadlessFont(desc);
    }
    return *f;
}

// The caption in white over a dark shadow one pixel down and right, so it reads on the light
// and the dark end of the gradient alike; as large as the picture's height allows and no wider
// than its inside.
void DrawCentred(const std::string& caption, int left, int top, int right, int bottom,
                 img::Image& picture) {
    const int room = bottom - top;
    // Three fifths of the height, held to 7..15 pixels: a height of 20 gives 12, and anything from
    // 25 up gives 15.
    int pixels = std::clamp(room * 3 / 5, 7, 15);
    const int inside = right - left - 2 * kBorder - 2;
    // Shrinks one pixel at a time until the text fits. At 7 it stops, so a very long caption is
    // still drawn although it is wider than the room.
    while (pixels > 7 && font::GetTextExtentPoint32(CaptionFont(pixels), caption).cx > inside)
        --pixels;
    const font::Font& f = CaptionFont(pixels);
    // DT_NOPREFIX keeps an ampersand in a caption as a plain character instead of an underline
    // mark.
    const uint32_t format = font::DT_CENTER | font::DT_VCENTER | font::DT_SINGLELINE |
                            font::DT_NOPREFIX;
    font::Rect shadow{left + 1, top + 1, right + 1, bottom + 1};
    // The shadow has to come first, because the white text must cover it where the two overlap.
    font::DrawText(f, caption, &shadow, format, &picture, 0xFF000000u);
    font::Rect text{left, top, right, bottom};
    font::DrawText(f, caption, &text, format, &picture, 0xFFFFFFFFu);
}

// A label's right and bottom are inclusive here: the last column and row belong to the outline.
void DrawOutline(const DemoLabel& l, img::Image& picture) {
    const int w = static_cast<int>(picture.LevelWidth(0)), h = static_cast<int>(picture.LevelHeight(0));
    // The loops are clamped to the picture, but the edge test uses the label's own coordinates. A
    // side that lies outside is left out, not moved to the picture's edge.
    for (int y = std::max(l.top, 0); y <= std::min(l.bottom, h - 1); ++y)
        for (int x = std::max(l.left, 0); x <= std::min(l.right, w - 1); ++x)
            if (y == l.top || y == l.bottom || x == l.left || x == l.right)
                font::BlendCoverage(picture, x, y, 160, 0xFFFFFFFFu);
}

void DrawCaption(const DemoImage& d, img::Image& picture) {
    // With nothing to draw the pixels are unchanged, and MakePicture has already kept the colour
    // key out of them, so the scan at the end can be skipped.
    if (d.caption.empty() && d.labels.empty())
        return;
    if (!d.caption.empty()) {
        // A top caption gets a strip 20 pixels high just under the frame, rows 4 to 24, and so
        // starts at 12 pixel text. Otherwise the caption is centred over the full height.
        const int top = d.place == CaptionPlace::Top ? kBorder + 2 : 0;
        const int bottom = d.place == CaptionPlace::Top ? top + 20 : d.height;
        DrawCentred(d.caption, 0, top, d.width, bottom, picture);
    }
    for (const DemoLabel& l : d.labels) {
        DrawOutline(l, picture);
        // One is added because the text rectangle ends past its last pixel, while the label's
        // right and bottom are its last pixels.
        DrawCentred(l.text, l.left, l.top, l.right + 1, l.bottom + 1, picture);
    }
    // The loaders treat the colour key as transparent; blending may not make it either.
    std::vector<uint8_t>& px = picture.Surface(0, 0);
    // This pass must come after all drawing and before OnCanvas, which puts the key in on purpose
    // around the picture.
    for (size_t at = 0; at + 3 < px.size(); at += 4) {
        const uint32_t argb = uint32_t(px[at]) | uint32_t(px[at + 1]) << 8 |
                              uint32_t(px[at + 2]) << 16 | uint32_t(px[at + 3]) << 24;
        if (argb == kColourKey)
            px[at + 1] ^= 0x01;
    }
}

// The picture in the top-left corner of a canvas of the colour key.
img::Image OnCanvas(const img::Image& picture, const DemoImage& d) {
    // Each axis takes the larger size on its own, so a 100 x 50 picture with a canvas of 128 x 0
    // becomes 128 x 50 and is never cropped.
    const int cw = std::max(d.canvasWidth, d.width), ch = std::max(d.canvasHeight, d.height);
    img::Image out = img::Image::Create(img::Format::A8R8G8B8, static_cast<uint32_t>(cw),
                                        static_cast<uint32_t>(ch));
    std::vector<uint8_t>& to = out.Surface(0, 0);
    const std::vector<uint8_t>& from = picture.Surface(0, 0);
    for (int y = 0; y < ch; ++y)
        for (int x = 0; x < cw; ++x) {
            const size_t at = (static_cast<size_t>(y) * cw + x) * 4;
            if (x < d.width && y < d.height) {
                // Source and target have different row lengths, so the offset is worked out
                // separately with the picture's width. The picture must be exactly d.width by
                // d.height.
                const size_t src = (static_cast<size_t>(y) * d.width + x) * 4;
                std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(src), 4,
                            to.begin() + static_cast<std::ptrdiff_t>(at));
            } else {
                to[at + 0] = static_cast<uint8_t>(kColourKey);
                to[at + 1] = static_cast<uint8_t>(kColourKey >> 8);
                to[at + 2] = static_cast<uint8_t>(kColourKey >> 16);
                to[at + 3] = static_cast<uint8_t>(kColourKey >> 24);
            }
        }
    return out;
}

// The pictures written while a ledger lives.
std::set<std::string>* g_written = nullptr;

}  // namespace

// Turns on the duplicate check in WriteDemoImage. Keep one ledger alive at a time, since they
// share a single global pointer.
DemoImageLedger::DemoImageLedger() {
    g_written = new std::set<std::string>;
}
// Resetting the pointer matters: WriteDemoImage takes null to mean that no check is wanted.
DemoImageLedger::~DemoImageLedger() {
    delete g_written;
    g_written = nullptr;
}

// Draws, encodes and stores one picture, creating its folders on the way. On failure it returns
// false with the reason in error, which must not be null.
bool WriteDemoImage(const std::string& installDir, const DemoImage& d, std::string* error) {
    // The path is recorded before any drawing, so a second request for it fails even if the first
    // did not succeed. Paths are compared as text, so two spellings of one file count as
    // different.
    if (g_written && !g_written->insert(d.path).second) {
        *error = "two writers of " + d.path;
        return false;
    }
    img::Image picture = MakePicture(d);
    if (picture.Empty()) {
        *error = "bad picture size for " + d.path;
        return false;
    }
    // Captions go on before the canvas is added, so they are centred in the picture itself and
    // never touch the key-coloured margin.
    DrawCaption(d, picture);
    if (d.canvasWidth > d.width || d.canvasHeight > d.height)
        picture = OnCanvas(picture, d);
    std::vector<uint8_t> bytes;
    // Encoding into memory first means a failed encode leaves a file already on disk untouched.
    const img::Status s = img::SaveToMemory(picture, ToFileFormat(d.format), &bytes);
    if (s != img::Status::Ok) {
        *error = std::string("cannot encode ") + d.path + ": " + img::StatusName(s);
        return false;
    }
    const fs::path path = fs::path(installDir) / d.path;
    std::error_code ec;
    // The error code is not looked at here, because a missing folder makes the open below fail and
    // is reported there.
    fs::create_directories(path.parent_path(), ec);
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
    // Closing before the test flushes the buffer, so a write that fails late, for example on a
    // full disk, is noticed too.
    f.close();
    if (!f) {
        *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

static bool BuildDemoFiles(const std::string& sourcesDir, const std::string& installDir,
                           std::string* error);

bool BuildDemo(const std::string& sourcesDir, const std::string& installDir, std::string* error) {
    // The ledger needs a name: an unnamed temporary would be gone at the end of this statement. As
    // a local it covers every writer below and is released on success and failure alike.
    const DemoImageLedger ledger;
    return BuildDemoFiles(sourcesDir, installDir, error);
}

// Runs the writers in turn and stops at the first failure, whose message stays in error. Files
// written before that point remain on disk.
static bool BuildDemoFiles(const std::string& sourcesDir, const std::string& installDir,
                           std::string* error) {
    // The data files go into this subfolder, while most picture writers get the install folder
    // itself. BuildAll places the scripts relative to it, one level up, so the name and depth
    // matter.
    const fs::path client = fs::path(installDir) / "client";
    std::error_code ec;
    fs::create_directories(client, ec);
    if (ec) {
        *error = "cannot create " + client.string();
        return false;
    }
    if (!BuildAll(sourcesDir, client.string(), error))
        return false;
    if (!WriteControlPictures(installDir, error))
        return false;
    if (!WriteNpcOverlayPictures(installDir, error))
        return false;
    if (!WriteSetItemDemo(installDir, error) || !WriteCharacterMarkDemo(installDir, error))
        return false;
    for (const DemoImage& d : DemoImages())
        if (!WriteDemoImage(installDir, d, error))
            return false;
    if (!WriteNoticeDemo(installDir, error))
        return false;
    if (!WriteWarDemo(installDir, error))
        return false;
    if (!WriteMarketDemo(installDir, error))
        return false;
    if (!WriteMusicDemo(installDir, error))
        return false;
    if (!WriteUiChatDemoImages(installDir, error))
        return false;
    if (!WritePartySearchDemo(installDir, error))
        return false;
    if (!WriteUiGuildDemoImages(installDir, error))
        return false;
    if (!WriteCoupleDemoImages(installDir, error))
        return false;
    if (!WriteCeremonyCueDemo(installDir, error))
        return false;
    if (!WriteInterfaceManagerPictures(installDir, error))
        return false;
    if (!WriteAroundDemo(installDir, error))
        return false;
    if (!WritePartyDemo(installDir, error))
        return false;
    if (!WriteSkillsDemo(installDir, error))
        return false;
    if (!WriteCraftDemo(installDir, error))
        return false;
    if (!WriteCharacterDemo(installDir, error))
        return false;
    if (!WriteDemoTerrainFiles(installDir, error))
        return false;
    if (!WriteDemoMap101(installDir, error))
        return false;
    if (!WriteDemoMapEffects(installDir, error) || !WriteDemoGroundItems(installDir, error))
        return false;
    if (!WriteDemoRegions(installDir, error))
        return false;
    if (!WriteHudDemo(installDir, error))
        return false;
    if (!WriteSlotIconDemo(installDir, error))
        return false;
    // The devserver's first seeded character, in select slot 0.
    if (!WriteDemoShortcuts(client.string(), "Hero", 0, error))
        return false;
    if (!WriteFightDemo(installDir, error))
        return false;
    if (!WriteTitleDemo(installDir, error))
        return false;
    if (!WriteDemoScene(installDir, error))
        return false;
    if (!WriteDemoSky(installDir, error))
        return false;
    if (!WriteDemoEffects(installDir, error))
        return false;
    if (!WriteQuestMovieDemo(installDir, error))
        return false;
    if (!WriteInventoryDemo(installDir, error))
        return false;
    if (!WritePrizeWindowDemo(installDir, error))
        return false;
    if (!WriteStatusDemo(installDir, error))
        return false;
    if (!WritePetsDemo(installDir, error))
        return false;
    if (!WriteCharmDemo(installDir, error))
        return false;
    if (!WritePremiumDemo(installDir, error))
        return false;
    if (!WriteLooksDemo(installDir, error))
        return false;
    if (!WriteQuestsDemo(installDir, error))
        return false;
    // The && chain stops at the first writer that fails, so a later one cannot overwrite its
    // message.
    return WriteDemoModels(installDir, error) && WriteDemoModelDraw(installDir, error) &&
           WriteSelectDemo(installDir, error);
}

int DemoMain(int argc, char** argv) {
    // The count includes the program name and the word demo, so 3 means only DIR was given and 4
    // adds a sources folder. Exit codes are 2 for wrong usage, 1 for a failed build and 0 for
    // success.
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: datatool demo DIR [SOURCES_DIR]\n");
        return 2;
    }
    const std::string sources = argc == 4 ? argv[3] : DATATOOL_SOURCES_DIR;
    std::string error;
    if (!BuildDemo(sources, argv[2], &error)) {
        std::fprintf(stderr, "datatool: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

}  // namespace datatool
