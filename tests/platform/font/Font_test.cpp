// DrawText layout on the headless metric (6 pixels per byte, 14 per line), and the FreeType
// backend on Vietnamese text given as CP1258 bytes.
#include "platform/font/Font.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace pf = platform::font;
namespace img = platform::gfx::image;

namespace {

// "Tiếng Việt" in code page 1258: ê (0xEA) followed by the combining acute (0xEC) and the
// combining dot below (0xF2).
const std::string kVietnamese = "Ti\xEA\xECng Vi\xEA\xF2t";

std::unique_ptr<pf::Font> Headless() {
    return pf::CreateHeadlessFont(pf::FontDesc{});
}

// Counts the pixels with nonzero alpha over all surfaces. An A8 pixel is its single alpha byte;
// other formats are taken as four bytes with alpha last, as A8R8G8B8 lies in little-endian memory,
// so the scan starts at byte 3 and steps by 4.
size_t Coverage(const img::Image& im) {
    size_t n = 0;
    for (const auto& s : im.surfaces) {
        size_t step = im.format == img::Format::A8 ? 1 : 4;
        for (size_t i = step - 1; i < s.size(); i += step) {
            n += s[i] != 0;
        }
    }
    return n;
}

// The columns and rows holding any coverage in an A8 bitmap.
pf::Rect Ink(const img::Image& im) {
    // The rectangle starts inside out, so the first covered pixel sets all four edges; right and
    // bottom are one past the last covered pixel. A blank bitmap leaves both at -1.
    pf::Rect r{int(im.width), int(im.height), -1, -1};
    for (uint32_t y = 0; y < im.height; ++y) {
        for (uint32_t x = 0; x < im.width; ++x) {
            if (im.Surface(0, 0)[y * im.width + x]) {
                r.left = std::min(r.left, int(x));
                r.top = std::min(r.top, int(y));
                r.right = std::max(r.right, int(x) + 1);
                r.bottom = std::max(r.bottom, int(y) + 1);
            }
        }
    }
    return r;
}

}  // namespace

TEST(HeadlessFont, MeasuresSixPixelsPerByteAndFourteenPerLine) {
    auto f = Headless();
    EXPECT_TRUE(f->IsHeadless());
    EXPECT_EQ(pf::GetTextExtentPoint32(*f, std::string_view("abc")), (pf::Size{18, 14}));
    // Every CP1258 byte counts, the combining tone marks included.
    EXPECT_EQ(pf::GetTextExtentPoint32(*f, std::string_view(kVietnamese)), (pf::Size{72, 14}));
    // An empty string still measures one line high here, while DrawText with DT_CALCRECT gives it
    // an empty rectangle, as the last case of the next test shows.
    EXPECT_EQ(pf::GetTextExtentPoint32(*f, std::string_view("")), (pf::Size{0, 14}));
}

TEST(HeadlessFont, CalcRectForSingleAndBrokenLines) {
    auto f = Headless();
    struct Case {
        const char* name;
        const char* text;
        uint32_t format;
        pf::Rect in;
        pf::Rect out;
    };
    // Widths are the longest line at 6 per byte. "aaa bbb ccc" in 50 pixels: "aaa bbb" takes 7 * 6
    // = 42 and all three words would need 66, so ccc moves down and the result is 42 by 28. "&File
    // &&Edit" measures 60 because the single & is dropped and && counts as one, which leaves 10
    // bytes.
    const Case cases[] = {
        {"one line", "hello", 0, {10, 20, 200, 40}, {10, 20, 40, 34}},
        {"single line keeps line breaks",
         "ab\ncd",
         pf::DT_SINGLELINE,
         {0, 0, 5, 5},
         {0, 0, 30, 14}},
        {"line breaks", "ab\r\ncdef\nx", 0, {0, 0, 100, 0}, {0, 0, 24, 42}},
        {"a closing break adds no line", "ab\n", 0, {0, 0, 100, 0}, {0, 0, 12, 14}},
        {"empty lines count", "a\n\nb", 0, {0, 0, 100, 0}, {0, 0, 6, 42}},
        {"word break fills lines", "aaa bbb ccc", pf::DT_WORDBREAK, {0, 0, 50, 0}, {0, 0, 42, 28}},
        {"break spaces vanish", "aaa    bbb", pf::DT_WORDBREAK, {0, 0, 30, 0}, {0, 0, 18, 28}},
        {"a long word widens", "abcdefghij x", pf::DT_WORDBREAK, {0, 0, 30, 0}, {0, 0, 60, 28}},
        {"no break without the flag", "aaa bbb ccc", 0, {0, 0, 50, 0}, {0, 0, 66, 14}},
        {"prefixes", "&File &&Edit", 0, {0, 0, 0, 0}, {0, 0, 60, 14}},
        {"no prefix", "&File", pf::DT_NOPREFIX, {0, 0, 0, 0}, {0, 0, 30, 14}},
        {"empty", "", 0, {5, 5, 50, 50}, {5, 5, 5, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pf::Rect r = c.in;
        // DT_CALCRECT measures without drawing, so a null bitmap is enough, and r is overwritten
        // with the measured extent.
        int h = pf::DrawText(*f, std::string_view(c.text), &r, c.format | pf::DT_CALCRECT, nullptr);
        EXPECT_EQ(r, c.out);
        EXPECT_EQ(h, c.out.bottom - c.out.top);
    }
}

TEST(HeadlessFont, AlignmentPlacesTheTextAndReportsItsBottom) {
    auto f = Headless();
    struct Case {
        uint32_t format;
        int result;
        int inkLeft;
        int inkTop;
    };
    // "ab" is 12 wide in a 40 x 40 rectangle; the headless glyph inks columns 1..4 and rows
    // 3..10 of its cell.
    const Case cases[] = {
        {pf::DT_LEFT | pf::DT_SINGLELINE, 14, 1, 3},
        {pf::DT_CENTER | pf::DT_SINGLELINE, 14, 15, 3},
        {pf::DT_RIGHT | pf::DT_SINGLELINE, 14, 29, 3},
        {pf::DT_VCENTER | pf::DT_SINGLELINE, 27, 1, 16},
        {pf::DT_BOTTOM | pf::DT_RIGHT | pf::DT_SINGLELINE, 40, 29, 29},
        {pf::DT_VCENTER, 14, 1, 3},  // vertical placement needs a single line
    };
    // Centred text starts at (40 - 12) / 2 = 14, so its ink starts at 15; right-aligned it starts
    // at 28, with ink at 29. Vertically centred, the line starts at row 13: ink at 16 and a result
    // of 13 + 14 = 27. At the bottom it starts at 26, which gives 29 and 40.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        img::Image bm = img::Image::Create(img::Format::A8, 40, 40);
        pf::Rect r{0, 0, 40, 40};
        EXPECT_EQ(pf::DrawText(*f, std::string_view("ab"), &r, c.format, &bm), c.result);
        pf::Rect ink = Ink(bm);
        EXPECT_EQ(ink.left, c.inkLeft);
        EXPECT_EQ(ink.top, c.inkTop);
    }
}

TEST(HeadlessFont, ClipsToTheRectangleUnlessNoClip) {
    auto f = Headless();
    img::Image bm = img::Image::Create(img::Format::A8, 64, 20);
    pf::Rect r{0, 0, 10, 14};
    pf::DrawText(*f, std::string_view("abcdef"), &r, 0, &bm);
    // The second glyph inks columns 7 to 10; clipping at 10 cuts its last column, so the exclusive
    // right edge is 10.
    EXPECT_EQ(Ink(bm).right, 10);
    pf::DrawText(*f, std::string_view("abcdef"), &r, pf::DT_NOCLIP, &bm);
    // The sixth cell starts at 30 and inks columns 31 to 34. The bitmap still holds the clipped
    // text, but this drawing covers it.
    EXPECT_EQ(Ink(bm).right, 35);
    // Drawing past the bitmap's edges is cut there.
    pf::Rect off{50, 10, 200, 200};
    pf::DrawText(*f, std::string_view("abcdef"), &off, pf::DT_NOCLIP, &bm);
    // The line starts at row 10 and would ink rows 13 to 20; a bitmap 20 high ends at row 19, so
    // the exclusive bottom is 20.
    EXPECT_EQ(Ink(bm).bottom, 20);
}

TEST(FontBackend, ChosenByTheVideoSettingOrACall) {
    // The choice of backend is process-wide, so the test clears it first. CLIENT_VIDEO is looked
    // at again on later queries, until SetBackend overrides it; the second ResetBackend lifts that
    // override and leaves the default for later tests.
    pf::ResetBackend();
    setenv("CLIENT_VIDEO", "null", 1);
    EXPECT_EQ(pf::CurrentBackend(), pf::Backend::Headless);
    EXPECT_TRUE(pf::CreateFont(pf::FontDesc{})->IsHeadless());
    setenv("CLIENT_VIDEO", "gl", 1);
    EXPECT_EQ(pf::CurrentBackend(), pf::Backend::FreeType);
    pf::SetBackend(pf::Backend::Headless);
    EXPECT_EQ(pf::CurrentBackend(), pf::Backend::Headless);
    pf::ResetBackend();
    unsetenv("CLIENT_VIDEO");
    EXPECT_EQ(pf::CurrentBackend(), pf::Backend::FreeType);
}

TEST(FreeTypeFont, TahomaFallsBackToAVietnameseSans) {
    for (const char* face : {"Tahoma(Vietnamese)", "No Such Face 12345"}) {
        pf::FontDesc d;
        d.faceName = face;
        auto f = pf::CreateFreeTypeFont(d);
        ASSERT_NE(f, nullptr) << face;
        EXPECT_FALSE(f->IsHeadless());
        // A machine that has Tahoma may use it; elsewhere both names must end at DejaVu Sans, so
        // the test depends on that font being installed.
        if (f->FamilyName() != "Tahoma") {
            EXPECT_EQ(f->FamilyName(), "DejaVu Sans") << face;
        }
        EXPECT_EQ(f->LineHeight(), 14);  // a positive height is the cell height
        EXPECT_GT(f->Ascent(), 8);
        EXPECT_LT(f->Ascent(), 14);
    }
    pf::FontDesc em;
    em.height = -20;  // a negative height is the em size: the cell is taller
    EXPECT_GT(pf::CreateFreeTypeFont(em)->LineHeight(), 20);
}

// The movie lines' face is named in another code page; a fixed-pitch system face stands in.
TEST(FreeTypeFont, AFaceNamedInAnotherCodePageIsMapped) {
    pf::FontDesc d;
    d.faceName = "\xB1\xBC\xB8\xB2\xC3\xBC";
    d.height = 20;
    auto f = pf::CreateFreeTypeFont(d);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->FamilyName(), "DejaVu Sans Mono");
}

TEST(FreeTypeFont, VietnameseFromCp1258DrawsItsMarks) {
    auto f = pf::CreateFreeTypeFont(pf::FontDesc{});
    ASSERT_NE(f, nullptr);
    img::Image text = pf::RenderText(*f, kVietnamese, 0, img::Format::A8);
    ASSERT_FALSE(text.Empty());
    EXPECT_GT(text.width, 40u);
    EXPECT_EQ(text.height, 14u);
    EXPECT_GT(Coverage(text), 60u);

    // The combining dot below is shaped onto its letter: no advance of its own, but ink.
    std::string marked = "Vi\xEA\xF2t", plain = "Vi\xEAt";
    EXPECT_EQ(pf::GetTextExtentPoint32(*f, std::string_view(marked)).cx,
              pf::GetTextExtentPoint32(*f, std::string_view(plain)).cx);
    EXPECT_GT(Coverage(pf::RenderText(*f, marked, 0, img::Format::A8)),
              Coverage(pf::RenderText(*f, plain, 0, img::Format::A8)));

    // Into 32-bit colour: covered pixels take the colour.
    img::Image argb = pf::RenderText(*f, kVietnamese, 0, img::Format::A8R8G8B8, 0xFF20C040);
    ASSERT_EQ(argb.format, img::Format::A8R8G8B8);
    bool found = false;
    for (uint32_t y = 0; y < argb.height && !found; ++y) {
        for (uint32_t x = 0; x < argb.width && !found; ++x) {
            // Only a fully covered pixel is compared, because partial coverage gives an alpha
            // below the FF of the requested colour. One such pixel is enough, and found fails the
            // test if there is none.
            if ((argb.Pixel32(x, y) >> 24) == 0xFF) {
                EXPECT_EQ(argb.Pixel32(x, y), 0xFF20C040u);
                found = true;
            }
        }
    }
    EXPECT_TRUE(found);
}

TEST(FreeTypeFont, WordBreakKeepsLinesInsideTheWidth) {
    auto f = pf::CreateFreeTypeFont(pf::FontDesc{});
    ASSERT_NE(f, nullptr);
    std::string text = kVietnamese + " " + kVietnamese + " " + kVietnamese;
    int one = pf::GetTextExtentPoint32(*f, std::string_view(kVietnamese)).cx;
    // The width takes one whole copy and 5 pixels more. The space inside the phrase is a possible
    // break too, but its second word still fits; the first word of the next copy does not, so each
    // of the three lines holds one copy. The right edge shrinks to that copy's width, without the
    // space at the break.
    pf::Rect r{0, 0, one + 5, 0};
    int h =
        pf::DrawText(*f, std::string_view(text), &r, pf::DT_WORDBREAK | pf::DT_CALCRECT, nullptr);
    EXPECT_EQ(h, 3 * 14);
    EXPECT_EQ(r.right, one);
    EXPECT_EQ(r.bottom, 42);
}
