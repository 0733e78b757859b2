// The label, the static text and the slider: layout of recorded draws and the slider's
// positions under the mouse.
#include <cstring>
#include <string>

#include "UiTestEnv.h"
#include "ui/InterStatic.h"
#include "ui/TextBox.h"

namespace {

using namespace UiMessageKind;

struct TextControlsTest : UiTest {
    std::vector<fakes::UiDrawCall> Texts() const {
        std::vector<fakes::UiDrawCall> out;
        for (const auto& c : draws.calls)
            if (c.kind == 'T')
                out.push_back(c);
        return out;
    }
};

TEST_F(TextControlsTest, TextBoxCentresItsTextAndKeepsZeroCoordinates) {
    TextBox box(10, 20, UiTextFormat::kLeftTop, 100, 35, owner.get());
    box.SetText("abc");
    box.OnMessage(kDraw, UiDrawPass::kMain, 0);
    const auto t = Texts();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(box.TextTop(), 20 + 11);
    EXPECT_EQ(t[0].color, kTextBoxShadow);
    EXPECT_EQ(t[0].x1, 11);
    EXPECT_EQ(t[0].y1, 32);
    EXPECT_EQ(t[1].color, kTextBoxColor);
    EXPECT_EQ(t[1].x1, 10);
    EXPECT_EQ(t[1].y1, 31);
    EXPECT_EQ(t[1].x2, 110);
    box.SetPos(0, 50);
    EXPECT_EQ(box.x, 10);
    EXPECT_EQ(box.y, 50);
    // On a frame the frame's position counts.
    InterWindow* f = Frame(200, 100);
    box.LinkParent(&f->x, &f->y);
    draws.calls.clear();
    box.OnMessage(kDraw, UiDrawPass::kMain, 0);
    EXPECT_EQ(Texts()[1].x1, 210);
    EXPECT_EQ(Texts()[1].y1, 161);
}

TEST_F(TextControlsTest, TextBoxCutsAndSplitsItsText) {
    TextBox box(0, 0, 0, 100, 20, owner.get());
    const std::string longText(300, 'q');
    box.SetText(longText.c_str());
    EXPECT_EQ(std::strlen(box.GetText()), 255u);
    box.SetNumber(-42);
    EXPECT_STREQ(box.GetText(), "-42");
    box.SetTextWithTip("sword <sharp>", true);
    EXPECT_STREQ(box.GetText(), "sword ");
    ASSERT_EQ(box.ToolTip().Count(), 1);
    EXPECT_STREQ(box.ToolTip().Line(0), "<sharp>");
    box.SetTextWithTip("<only>", true);
    EXPECT_STREQ(box.GetText(), "sword ") << "nothing before the remark";
    box.SetText(nullptr);
    EXPECT_STREQ(box.GetText(), "");
}

TEST_F(TextControlsTest, StaticBreaksLinesAtMarksAndWidth) {
    struct Case {
        const char* text;
        bool wrap;
        int width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"abc^def", false, 200, {"abc", "def"}},
        {"abc\ndef", false, 200, {"abc", "def"}},
        {"abc", true, 24, {"ab", "c"}},
        {"abc", true, 100, {"abc"}},
    };
    for (const Case& c : cases) {
        InterSTATIC s(30, 40, UiTextFormat::kLeftTop, c.width, 20, owner.get(), c.wrap, 0);
        s.SetText(c.text, false);
        draws.calls.clear();
        s.OnMessage(kDraw, UiDrawPass::kMain, 0);
        const auto t = Texts();
        ASSERT_EQ(t.size(), 2 * c.lines.size()) << c.text;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            const int top = 40 + 16 * static_cast<int>(i);
            EXPECT_EQ(t[2 * i].text, c.lines[i]) << c.text;
            EXPECT_EQ(t[2 * i].color, 0xC8000000u) << "shadow first";
            EXPECT_EQ(t[2 * i].x1, 31);
            EXPECT_EQ(t[2 * i].y1, top + 2);
            EXPECT_EQ(t[2 * i + 1].text, c.lines[i]);
            EXPECT_EQ(t[2 * i + 1].x1, 30);
            EXPECT_EQ(t[2 * i + 1].y1, top + 1);
            EXPECT_EQ(t[2 * i + 1].y2, top + 24);
        }
    }
}

TEST_F(TextControlsTest, StaticRemarkBecomesItsToolTip) {
    InterSTATIC s(30, 40, 0, 200, 20, owner.get(), false, 0);
    s.SetText("word <remark>", true);
    EXPECT_STREQ(s.GetText(), "word ");
    ASSERT_EQ(s.ToolTip().Count(), 1);
    EXPECT_STREQ(s.ToolTip().Line(0), "<remark>");
    s.SetText("", true);
    EXPECT_STREQ(s.GetText(), "word ") << "an empty text with split changes nothing";
    s.SetText("plain>", true);
    EXPECT_STREQ(s.GetText(), "plain>");
    // The tooltip shows while the mouse is over the label: 7 pixels a character, 15 a line,
    // 20 pixels above the label.
    Mouse(50, 50);
    s.OnMessage(kDraw, UiDrawPass::kToolTip, 0);
    ASSERT_TRUE(tips->Pending());
    EXPECT_EQ(tips->BoxX(), 30);
    EXPECT_EQ(tips->BoxY(), 40 - 15 - 5);
    EXPECT_EQ(tips->BoxWidth(), 7 * 8);
    EXPECT_EQ(tips->BoxHeight(), 15);
    EXPECT_STREQ(tips->Rows()[0].text, "<remark>");
    EXPECT_EQ(tips->Rows()[0].color, kTextTipColor);
}

TEST_F(TextControlsTest, StaticColoursAndLimits) {
    InterSTATIC s(0, 0, 0, 100, 20, owner.get(), false, 0);
    s.SetShadowColor(255, 10, 20, 30);
    EXPECT_EQ(s.ShadowColor(), 0xFF0A141Eu);
    s.SetTextColor(0x80, 1, 2, 3);
    EXPECT_EQ(s.TextColor(), 0x80010203u);
    const std::string longText(700, 'w');
    s.SetText(longText.c_str(), false);
    EXPECT_EQ(std::strlen(s.GetText()), 511u);
    // 511 characters in lines of at most 127: four full lines and one of 3.
    draws.calls.clear();
    s.OnMessage(kDraw, UiDrawPass::kMain, 0);
    const auto t = Texts();
    ASSERT_EQ(t.size(), 10u);
    EXPECT_EQ(t[1].text.size(), 127u);
    EXPECT_EQ(t[9].text.size(), 3u);
    s.SetShown(false);
    draws.calls.clear();
    s.OnMessage(kDraw, UiDrawPass::kMain, 0);
    EXPECT_TRUE(draws.calls.empty());
}

}  // namespace
