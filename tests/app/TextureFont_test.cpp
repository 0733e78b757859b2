/*
 * Checks the labels that CTextureFont draws, down to the pixel. The Labels fixture installs a
 * painter and a text probe that append each call to one list, and its tests call DrawLabel and
 * compare the recorded rectangles, colours and order with exact values. The last test works
 * without the fixture: it sets a TRfont on a headless font as the main font and reads back what
 * that font drew. Painter, probe and main font are set through free functions and outlive a test,
 * so they are cleared again at the end.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/CTextureFont.h"
#include "app/TRfont.h"
#include "fakes/CoreDevice.h"
#include "platform/font/Font.h"

namespace gfx = platform::gfx;

namespace {

struct Drawn {
    std::string what;
    gfx::RECT r;
    gfx::D3DCOLOR colour;
};

// Compares all four edges. The tests use it inside EXPECT_TRUE, which does not print the
// rectangles, so some loops stream an index or a text length to tell the cases apart.
bool operator==(const gfx::RECT& a, const gfx::RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

class Labels : public ::testing::Test {
protected:
    void SetUp() override {
        LabelPainter p;
        p.fillRect = [this](const gfx::RECT& r, gfx::D3DCOLOR c, float) {
            drawn.push_back({"rect", r, c});
        };
        // Handle 1 is what loadTexture below returns for a path that contains "left"; a texture
        // with another handle is recorded as "right".
        p.drawTexture = [this](uintptr_t t, const gfx::RECT& r, gfx::D3DCOLOR c, float) {
            drawn.push_back({t == 1 ? "left" : "right", r, c});
        };
        p.loadTexture = [](const char* path) -> uintptr_t {
            return std::string(path).find("left") != std::string::npos ? 1 : 2;
        };
        SetLabelPainter(p);
        SetLabelTextProbeForTests(
            [this](const char*, int, const gfx::RECT& r, uint32_t, gfx::D3DCOLOR c) {
                drawn.push_back({"text", r, c});
            });
        font.InitDeviceObjects(nullptr);
    }
    void TearDown() override {
        // The lambdas hold this fixture's address, so they must be replaced before the fixture is
        // destroyed.
        SetLabelPainter({});
        SetLabelTextProbeForTests({});
    }
    // Keeps the order of drawing, so an index into the result is the position among draws of the
    // same kind.
    std::vector<Drawn> Only(const std::string& what) const {
        std::vector<Drawn> out;
        for (const Drawn& d : drawn)
            if (d.what == what)
                out.push_back(d);
        return out;
    }
    CTextureFont font{"Arial", 12, 1};
    std::vector<Drawn> drawn;
};

TEST_F(Labels, ANamePlateWithOutline) {
    // A null text returns 0 and draws nothing. This comes first because the list is not cleared
    // before the real label.
    EXPECT_EQ(font.DrawLabel(400, 300, 0.5f, 0xFFFFFFFF, nullptr, kLabelOutline), 0);
    EXPECT_TRUE(drawn.empty());
    EXPECT_EQ(font.DrawLabel(400, 300, 0.5f, 0xFFFFFFFF, "0123456789", kLabelOutline), 0);
    const std::vector<Drawn> text = Only("text");
    ASSERT_EQ(text.size(), 5u);
    // Ten characters make a label 60 wide, 370 to 430 around x 400. Each shadow is that rectangle
    // moved one pixel along a diagonal and 12 high: the first starts at 370 - 1 = 369 and 300 - 1
    // = 299 and ends at 299 + 12 = 311.
    const gfx::RECT shadows[] = {
        {369, 299, 429, 311}, {371, 299, 431, 311}, {369, 301, 429, 313}, {371, 301, 431, 313}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(text[i].r == shadows[i]) << i;
        EXPECT_EQ(text[i].colour, kLabelShadowColour);
    }
    // The text is drawn last, so it lies over its shadows, and its rectangle is 15 high.
    EXPECT_TRUE((text[4].r == gfx::RECT{370, 300, 430, 315}));
    EXPECT_EQ(LabelDepth(), 0.5f);
    // The depth-sorted sprite takes the label transform, the identity the font was made with.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(LabelTransform().m[i][j], i == j ? 1.0f : 0.0f) << i << j;
    EXPECT_TRUE(Only("rect").empty());
}

TEST_F(Labels, BalloonBoxes) {
    const struct {
        std::string text;
        int extraLines, halfWidth;
        float yShift;
    } cases[] = {
        {std::string(16, 'a'), 0, 48, 0},
        {std::string(19, 'a') + "\n" + std::string(19, 'a') + "\n", 2, 63, 12},  // 40 bytes
        {std::string(100, 'a'), 3, 63, 12},
    };
    // Sixteen bytes at 6 pixels are 96 wide, hence the half width of 48; both longer texts stop at
    // 63 and move up by 12.
    for (const auto& c : cases) {
        drawn.clear();
        font.DrawLabel(200, 100, 0, 0xFFFFFFFF, c.text.c_str(), kLabelBalloon);
        const std::vector<Drawn> rects = Only("rect");
        ASSERT_EQ(rects.size(), 5u);
        const int y = int(100 - c.yShift);
        // For the first case y is 100 and the box is {148, 94, 254, 120}: two rows of 13 for no
        // extra line. For the second y is 88, the top 82 and the bottom 82 + 13 * 4 = 134.
        const gfx::RECT box{200 - c.halfWidth - 4, y - 6, 200 + c.halfWidth + 6,
                            y - 6 + 13 * (c.extraLines + 2)};
        EXPECT_TRUE(rects[0].r == box) << c.text.size();
        EXPECT_EQ(rects[0].colour, kLabelBoxColour);
        // The border is four strips one pixel thick, set one pixel inside the box, in the order
        // top, bottom, left, right.
        EXPECT_TRUE(
            (rects[1].r == gfx::RECT{box.left + 1, box.top + 1, box.right - 1, box.top + 2}));
        EXPECT_TRUE(
            (rects[2].r == gfx::RECT{box.left + 1, box.bottom - 2, box.right - 1, box.bottom - 1}));
        EXPECT_TRUE(
            (rects[3].r == gfx::RECT{box.left + 1, box.top + 1, box.left + 2, box.bottom - 1}));
        EXPECT_TRUE(
            (rects[4].r == gfx::RECT{box.right - 2, box.top + 1, box.right - 1, box.bottom - 1}));
        const std::vector<Drawn> text = Only("text");
        ASSERT_EQ(text.size(), 1u);
        // The text gets 15 pixels for each line while the box grows by 13, so the first case spans
        // 100 to 115 and the second 88 to 133.
        EXPECT_TRUE((text[0].r == gfx::RECT{200 - c.halfWidth, y, 200 + c.halfWidth,
                                            y + 15 * (c.extraLines + 1)}));
    }
}

TEST_F(Labels, TargetArrows) {
    font.DrawLabel(100, 50, 0, 0xFFFFFFFF, "abcd", kLabelArrows);  // W = 12
    std::vector<Drawn> l = Only("left"), r = Only("right");
    ASSERT_EQ(l.size(), 1u);
    ASSERT_EQ(r.size(), 1u);
    // The text reaches from 88 to 112. The left arrow ends 2 pixels before it and the right one
    // starts 4 pixels after it; both are 16 wide and start 3 above y.
    EXPECT_TRUE((l[0].r == gfx::RECT{86 - 16, 47, 86, 62}));
    EXPECT_TRUE((r[0].r == gfx::RECT{116, 47, 132, 62}));
    drawn.clear();
    font.DrawLabel(100, 50, 0, 0xFFFFFFFF, "abcd", kLabelArrowsWide);
    l = Only("left");
    ASSERT_EQ(l.size(), 1u);
    // The wide form moves the left arrow 19 pixels further out, to 51 to 67, and one pixel down.
    EXPECT_TRUE((l[0].r == gfx::RECT{86 - 35, 48, 86 - 19, 63}));
}

}  // namespace

// Without a painter of its own the label's text goes through the main font's cache, in the
// colour asked for and centred in its rectangle: the outline's four shadows, then the text.
TEST(LabelText, DrawsThroughTheMainFontsCache) {
    SetLabelPainter({});
    fakes::CoreDevice device;
    auto gdi = platform::font::CreateHeadlessFont({});
    // Declared after the device and the headless font, so it is destroyed before the two objects
    // it was created from.
    TRfont text;
    ASSERT_TRUE(text.Create(gdi.get(), device.device));
    SetMainTextFont(&text);
    CTextureFont font{"Arial", 12, 1};
    font.DrawLabel(400, 300, 0.5f, 0xFF00FF00, "0123456789", kLabelOutline);
    EXPECT_EQ(text.DrawsThisFrame(), 5);
    EXPECT_EQ(text.UsedEntries(), 1) << "one cache entry serves both colours";
    int h = 0;
    const int w = text.MeasureText("0123456789", 10, &h);
    const TRfont::LastDraw& last = text.LastSpriteDraw();
    EXPECT_EQ(last.colour, 0xFF00FF00u);
    // The rectangle starts at 370 and is 60 wide; a measured width of 50 would put the text at
    // 375.
    EXPECT_EQ(last.x, float(370 + (60 - w) / 2));
    EXPECT_EQ(last.y, 300.0f);
    EXPECT_EQ(last.source.bottom, 15) << "the text's rectangle is 15 high, the shadows' 12";
    // The font is a local of this test, so the global pointer to it must go before the scope ends.
    SetMainTextFont(nullptr);
}
