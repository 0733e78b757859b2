// Text layout of the strings servers send (names, chat, notices, mail): the input is a font
// choice byte, the DrawText format (two bytes), a width and a height (a byte each, in units of
// four pixels), then the CP1258 text. The text is measured, laid out to a rectangle, drawn into
// an A8 target of that rectangle (clipped or not) and rendered to a bitmap of its own size, with
// the headless font and, where the system has a face, the FreeType and HarfBuzz one in regular
// and bold. The fonts are made once per process.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "devserver/Walker.h"
#include "platform/font/Font.h"
#include "platform/gfx/image/Image.h"
#include "platform/text/CodePage.h"

namespace {

namespace pf = platform::font;
namespace img = platform::gfx::image;

constexpr size_t kHeader = 5;
constexpr size_t kMaxText = 2048;
constexpr uint32_t kFormats = pf::DT_CENTER | pf::DT_RIGHT | pf::DT_VCENTER | pf::DT_BOTTOM |
                              pf::DT_WORDBREAK | pf::DT_SINGLELINE | pf::DT_EXPANDTABS |
                              pf::DT_NOCLIP | pf::DT_CALCRECT | pf::DT_NOPREFIX;

volatile int gSink;

std::vector<std::unique_ptr<pf::Font>> MakeFonts() {
    std::vector<std::unique_ptr<pf::Font>> fonts;
    pf::FontDesc regular;
    fonts.push_back(pf::CreateHeadlessFont(regular));
    pf::FontDesc bold = regular;
    bold.weight = pf::FW_BOLD;
    bold.height = -12;
    for (const pf::FontDesc& d : {regular, bold})
        if (auto f = pf::CreateFreeTypeFont(d))
            fonts.push_back(std::move(f));
    return fonts;
}

std::vector<uint8_t> Seed(uint8_t font, uint32_t format, uint8_t width, uint8_t height,
                          const std::string& cp1258) {
    std::vector<uint8_t> s = {font, static_cast<uint8_t>(format), static_cast<uint8_t>(format >> 8),
                              width, height};
    s.insert(s.end(), cp1258.begin(), cp1258.end());
    return s;
}

// Texts like the servers': the development server's character name, Vietnamese chat with its
// tone marks (through the client's own code-page table), several lines, prefixes and tabs.
std::vector<std::vector<uint8_t>> Seeds() {
    namespace pt = platform::text;
    const std::string chat = pt::Utf8ToCp1258("Chào bạn, hôm nay trời đẹp quá! Đi săn không?");
    const std::string lines =
        pt::Utf8ToCp1258("Thông báo\r\nSự kiện bắt đầu sau 5 phút\nkéo dài 30 phút\r\r");
    std::vector<std::vector<uint8_t>> seeds;
    for (uint8_t font : {0, 1, 2}) {
        seeds.push_back(Seed(font, pf::DT_SINGLELINE | pf::DT_VCENTER | pf::DT_CENTER, 30, 6,
                             devserver::kWalkerName));
        seeds.push_back(Seed(font, pf::DT_WORDBREAK, 20, 30, chat));
        seeds.push_back(Seed(font, pf::DT_WORDBREAK | pf::DT_RIGHT | pf::DT_NOCLIP, 8, 8, lines));
        seeds.push_back(Seed(font, pf::DT_EXPANDTABS, 40, 10, "a&&b\t&c\tprefix&"));
        seeds.push_back(Seed(font, pf::DT_CALCRECT | pf::DT_WORDBREAK, 1, 1, chat + lines));
    }
    return seeds;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::WriteSeedsFromEnvironment(&Seeds);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<std::unique_ptr<pf::Font>> fonts = MakeFonts();
    if (size < kHeader || fonts.empty())
        return 0;
    const pf::Font& font = *fonts[data[0] % fonts.size()];
    const uint32_t format = (data[1] | static_cast<uint32_t>(data[2]) << 8) & kFormats;
    const int width = data[3] * 4, height = data[4] * 4;
    const size_t n = size - kHeader < kMaxText ? size - kHeader : kMaxText;
    const std::string_view text(reinterpret_cast<const char*>(data + kHeader), n);

    int sum = pf::GetTextExtentPoint32(font, text).cx;
    pf::Rect measured{2, 3, 2 + width, 3 + height};
    sum += pf::DrawText(font, text, &measured, format | pf::DT_CALCRECT, nullptr);
    sum += measured.right - measured.left + measured.bottom - measured.top;

    // Drawn into a target of the given size, at an offset, so the clip and the target's edge
    // both cut the text.
    img::Image target =
        img::Image::Create(img::Format::A8, static_cast<uint32_t>(width ? width : 1),
                           static_cast<uint32_t>(height ? height : 1));
    pf::Rect box{-3, -2, width - 3, height - 2};
    sum += pf::DrawText(font, text, &box, format & ~pf::DT_CALCRECT, &target, 0xFF808080);

    // The text's own bitmap, wrapped to the width when it breaks words.
    const img::Image own = pf::RenderText(font, text, format & ~pf::DT_CALCRECT,
                                          data[0] & 0x80 ? img::Format::A8R8G8B8 : img::Format::A8,
                                          0xFFFFFFFF, width);
    sum += static_cast<int>(own.width + own.height);
    gSink = sum;
    return 0;
}
