// DrawText's layout (lines, word breaks, alignment, the rectangle it calculates), text extents,
// the choice of backend and the headless font.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/font/Font.h"
#include "platform/text/CodePage.h"

namespace platform::font {

namespace img = gfx::image;

namespace {

// Cuts text into lines, places them in a rectangle and sends each to the font as one run; it also
// decides which kind of font is created. DrawText strips ampersand markers, has LayoutLines and
// WrapParagraph produce Line records, then either reports the rectangle or draws. RenderText takes
// that path twice, first to size a bitmap and then to fill it. The code page 1258 overloads
// convert and forward to the UTF-16 ones. The only state kept between calls is g_backend, where a
// negative value means that no backend was set.
std::atomic<int> g_backend{-1};

// A slice of the laid-out text in UTF-16 units, with its width in pixels. In DrawText the offsets
// count from the string after prefix stripping, not from the caller's original.
struct Line {
    size_t start = 0, length = 0;
    int width = 0;
};

std::u16string StripPrefixes(std::u16string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&') {
            // A doubled ampersand yields one and both are consumed, so "A&&B &C" becomes "A&B C".
            // A single one at the very end is dropped.
            if (i + 1 < text.size() && text[i + 1] == u'&') {
                out.push_back(u'&');
                ++i;
            }
            continue;  // a mnemonic marker: not shown (and not underlined here)
        }
        out.push_back(text[i]);
    }
    return out;
}

// Greedy wrapping of one paragraph, with offsets into the whole text. With 6-pixel cells and
// maxWidth 30, "aa bb cc" gives "aa bb" (exactly 30, which still fits) and then "cc" from offset
// 6. A paragraph that is empty or all spaces still adds one empty line.
void WrapParagraph(const Font& font, std::u16string_view text, size_t begin, size_t end,
                   int maxWidth, std::vector<Line>& lines) {
    auto measure = [&](size_t a, size_t b) { return font.MeasureRun(text.substr(a, b - a)); };
    size_t lineStart = begin;
    while (true) {
        size_t lineEnd = lineStart, i = lineStart, next = end;
        bool broke = false;
        while (i < end) {
            size_t s = i;
            while (s < end && text[s] == u' ') {
                ++s;
            }
            size_t e = s;
            while (e < end && text[e] != u' ') {
                ++e;
            }
            if (e == s) {
                break;  // only spaces remain
            }
            // The first word is accepted whatever its width, so an overlong word gets a line of
            // its own and each pass moves forward. The candidate is measured from the line start
            // as one run, because shaping and rounding keep word widths from simply adding up.
            if (lineEnd > lineStart && measure(lineStart, e) > maxWidth) {
                next = s;  // the spaces at the break belong to neither line
                broke = true;
                break;
            }
            // Extends the line to the end of this word. Spaces before the first word of a
            // paragraph therefore count as part of the line, while trailing ones do not.
            lineEnd = e;
            i = e;
        }
        lines.push_back({lineStart, lineEnd - lineStart, measure(lineStart, lineEnd)});
        if (!broke) {
            return;
        }
        lineStart = next;
    }
}

std::vector<Line> LayoutLines(const Font& font, std::u16string_view text, uint32_t format,
                              int maxWidth) {
    std::vector<Line> lines;
    if (text.empty()) {
        return lines;
    }
    // Single-line mode takes precedence over word breaking, and CR and LF stay in the run like
    // other characters.
    if (format & DT_SINGLELINE) {
        lines.push_back({0, text.size(), font.MeasureRun(text)});
        return lines;
    }
    size_t begin = 0;
    while (begin < text.size()) {
        size_t end = begin;
        while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') {
            ++end;
        }
        if (format & DT_WORDBREAK) {
            WrapParagraph(font, text, begin, end, maxWidth, lines);
        } else {
            lines.push_back({begin, end - begin, font.MeasureRun(text.substr(begin, end - begin))});
        }
        // CR LF counts as one break, and a lone CR or LF as one each. "a\n\nb" gives three lines,
        // the middle one empty, but a break at the very end adds no further line.
        if (end < text.size() && text[end] == u'\r' && end + 1 < text.size() &&
            text[end + 1] == u'\n') {
            ++end;
        }
        begin = end + 1;
    }
    return lines;
}

// The headless backend: every UTF-16 unit (every CP1258 byte) is a 6 x 14 cell, and a visible
// character leaves a 4 x 8 block of full coverage, so drawing tests can see where text went.
class HeadlessFont final : public Font {
public:
    explicit HeadlessFont(const FontDesc& desc) : Font(desc) {}
    bool IsHeadless() const override { return true; }
    std::string FamilyName() const override { return "headless"; }
    int LineHeight() const override { return kLine; }
    int Ascent() const override { return 11; }
    int MeasureRun(std::u16string_view text) const override { return int(text.size()) * kCell; }
    void DrawRun(std::u16string_view text, int x, int y, const Rect& clip, img::Image& target,
                 uint32_t colour) const override {
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] <= u' ') {
                continue;
            }
            int cx = x + int(i) * kCell;
            // Rows 3 to 10 of the cell are filled, so the block ends just above the baseline at
            // 11.
            for (int py = y + 3; py < y + 11; ++py) {
                for (int px = cx + 1; px < cx + 5; ++px) {
                    if (px >= clip.left && px < clip.right && py >= clip.top && py < clip.bottom) {
                        BlendCoverage(target, px, py, 255, colour);
                    }
                }
            }
        }
    }

private:
    static constexpr int kCell = 6;
    static constexpr int kLine = 14;
};

}  // namespace

// A backend stored by SetBackend wins. Otherwise the environment is read again on each call, and
// only the exact value "null" selects the headless font.
Backend CurrentBackend() {
    int b = g_backend.load();
    if (b >= 0) {
        return Backend(b);
    }
    const char* video = std::getenv("CLIENT_VIDEO");
    return video && std::strcmp(video, "null") == 0 ? Backend::Headless : Backend::FreeType;
}

void SetBackend(Backend backend) {
    g_backend.store(int(backend));
}
void ResetBackend() {
    g_backend.store(-1);
}

std::unique_ptr<Font> CreateHeadlessFont(const FontDesc& desc) {
    return std::make_unique<HeadlessFont>(desc);
}

// A failed FreeType font is replaced by the headless one, so callers get a font either way and can
// tell them apart with IsHeadless.
std::unique_ptr<Font> CreateFont(const FontDesc& desc) {
    if (CurrentBackend() == Backend::FreeType) {
        if (auto f = CreateFreeTypeFont(desc)) {
            return f;
        }
    }
    return CreateHeadlessFont(desc);
}

// Lays one pixel of colour over the target, source over destination. The top byte of colour is its
// alpha, which scales the coverage. Pixels outside the image are dropped here, so callers need
// only apply their own clip.
void BlendCoverage(img::Image& target, int x, int y, uint32_t coverage, uint32_t colour) {
    if (target.Empty() || x < 0 || y < 0 || uint32_t(x) >= target.width ||
        uint32_t(y) >= target.height || coverage == 0) {
        return;
    }
    auto& s = target.Surface(0, 0);
    uint32_t srcA = coverage * (colour >> 24) / 255;
    if (target.format == img::Format::A8) {
        uint8_t& d = s[size_t(y) * target.width + x];
        // Coverage accumulates: 128 over a stored 128 gives 128 + 128 * 127 / 255 = 191.
        d = uint8_t(srcA + d * (255 - srcA) / 255);
        return;
    }
    if (target.format != img::Format::A8R8G8B8) {
        return;
    }
    uint8_t* d = &s[(size_t(y) * target.width + x) * 4];
    uint32_t dstA = d[3];
    uint32_t outA = srcA + dstA * (255 - srcA) / 255;
    // Nothing visible in either layer; returning here also avoids a division by zero below.
    if (outA == 0) {
        return;
    }
    for (int c = 0; c < 3; ++c) {
        uint32_t sc = (colour >> (8 * c)) & 0xFF;
        // Colours are stored unmultiplied, hence the division by outA. Over a fully transparent
        // pixel the result is the text colour itself, not a darkened one. Over opaque black, a
        // channel of 255 at srcA 128 becomes 128.
        d[c] = uint8_t((sc * srcA + d[c] * dstA * (255 - srcA) / 255) / outA);
    }
    d[3] = uint8_t(outA);
}

// The text is measured as one run, so line breaks and ampersands get no special treatment. Empty
// text still has the full line height.
Size GetTextExtentPoint32(const Font& font, std::u16string_view text) {
    return {font.MeasureRun(text), font.LineHeight()};
}

Size GetTextExtentPoint32(const Font& font, std::string_view cp1258) {
    // The converted string is a temporary that lives until the end of this statement, long enough
    // for the view passed on.
    return GetTextExtentPoint32(font, std::u16string_view(text::Cp1258ToUtf16(cp1258)));
}

int DrawText(const Font& font, std::u16string_view input, Rect* rect, uint32_t format,
             img::Image* target, uint32_t colour) {
    if (!rect) {
        return 0;
    }
    // Declared outside the block because input becomes a view of it and is used until the last
    // line is drawn.
    std::u16string stripped;
    if (!(format & DT_NOPREFIX)) {
        stripped = StripPrefixes(input);
        input = stripped;
    }
    std::vector<Line> lines = LayoutLines(font, input, format, rect->right - rect->left);
    int lineHeight = font.LineHeight();
    int height = int(lines.size()) * lineHeight;
    // Measuring changes only right and bottom and draws nothing. The old width has already served
    // as the wrapping limit. Empty text has no lines and collapses the rectangle to its top left
    // corner.
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const Line& l : lines) {
            widest = std::max(widest, l.width);
        }
        rect->right = rect->left + widest;
        rect->bottom = rect->top + height;
        return height;
    }
    int y = rect->top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER) {
            // A 14-pixel line in a 40-pixel rectangle starts 13 below the top, and the result is
            // then 13 + 14 = 27: the distance from the top of the rectangle to the bottom of the
            // text.
            y = rect->top + (rect->bottom - rect->top - height) / 2;
        } else if (format & DT_BOTTOM) {
            y = rect->bottom - height;
        }
    }
    int result = (format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM))
                     ? y - rect->top + height
                     : height;
    if (!target) {
        return result;
    }
    Rect clip = *rect;
    if (format & DT_NOCLIP) {
        // The limits are halved so that right - left still fits in an int. BlendCoverage keeps the
        // drawing inside the image.
        clip = {INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2};
    }
    for (const Line& l : lines) {
        int x = rect->left;
        if (format & DT_CENTER) {
            // A line wider than the rectangle gets a negative offset and sticks out on both sides,
            // where the clip cuts it.
            x = rect->left + (rect->right - rect->left - l.width) / 2;
        } else if (format & DT_RIGHT) {
            x = rect->right - l.width;
        }
        font.DrawRun(input.substr(l.start, l.length), x, y, clip, *target, colour);
        y += lineHeight;
    }
    return result;
}

int DrawText(const Font& font, std::string_view cp1258, Rect* rect, uint32_t format,
             img::Image* target, uint32_t colour) {
    return DrawText(font, std::u16string_view(text::Cp1258ToUtf16(cp1258)), rect, format, target,
                    colour);
}

img::Image RenderText(const Font& font, std::string_view cp1258, uint32_t format,
                      img::Format bitmapFormat, uint32_t colour, int width) {
    std::u16string text = text::Cp1258ToUtf16(cp1258);
    // The caller's DT_CALCRECT is removed because it would stop the second pass from drawing.
    // Vertical placement is dropped, as the bitmap is made to the height of the text.
    uint32_t layout = format & ~(DT_CALCRECT | DT_VCENTER | DT_BOTTOM);
    Rect r{0, 0, width, 0};
    DrawText(font, std::u16string_view(text), &r, layout | DT_CALCRECT, nullptr);
    // At least one pixel each way, so empty text still asks for a 1 x 1 bitmap; the upper limit
    // cuts off larger text.
    uint32_t w = uint32_t(std::clamp(r.right, 1, int(img::kMaxDimension)));
    uint32_t h = uint32_t(std::clamp(r.bottom, 1, int(img::kMaxDimension)));
    img::Image bitmap = img::Image::Create(bitmapFormat, w, h);
    if (bitmap.Empty()) {
        return bitmap;
    }
    // The drawing rectangle is the bitmap, so centred and right-aligned lines are placed against
    // the measured width, not the width passed in.
    Rect full{0, 0, int(w), int(h)};
    DrawText(font, std::u16string_view(text), &full, layout, &bitmap, colour);
    return bitmap;
}

}  // namespace platform::font
