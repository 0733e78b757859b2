// The label, the static and output texts, the banner and the slider: layout of recorded draws
// and the slider's positions under the mouse.
#include <cstring>
#include <string>

#include "UiTestEnv.h"
#include "app/TRfont.h"
#include "platform/base/Clock.h"
#include "platform/font/Font.h"
#include "ui/InterStatic.h"
#include "ui/TextBox.h"

namespace {

using namespace UiMessageKind;

// Sends messages to the text controls and the slider and checks the layout they leave in the
// recorded draws, in the owner's messages and in their own getters. Label text is recorded as kind
// 'T' in pairs, shadow before text, so the text of line i is at index 2 * i + 1. Recorded calls
// pile up from draw to draw, and a test clears them before it looks at a second one. The slider
// tests place the mouse before each message, and the banner tests run on a clock moved by hand,
// because scrolling depends on time.
struct TextControlsTest : UiTest {
    // Returns copies in draw order, so a result stays usable after draws.calls is cleared.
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
    // The box starts at y 20 and is 35 high; centring puts the text 11 below its top, at 31. The
    // shadow lies one pixel right and down, at (11, 32).
    EXPECT_EQ(box.TextTop(), 20 + 11);
    EXPECT_EQ(t[0].color, kTextBoxShadow);
    EXPECT_EQ(t[0].x1, 11);
    EXPECT_EQ(t[0].y1, 32);
    EXPECT_EQ(t[1].color, kTextBoxColor);
    EXPECT_EQ(t[1].x1, 10);
    EXPECT_EQ(t[1].y1, 31);
    EXPECT_EQ(t[1].x2, 110);
    // A zero coordinate means that the old one is kept: x stays 10 while y becomes 50.
    box.SetPos(0, 50);
    EXPECT_EQ(box.x, 10);
    EXPECT_EQ(box.y, 50);
    // On a frame the frame's position counts.
    InterWindow* f = Frame(200, 100);
    // The parent's position is added to the box's own: x is 200 + 10 = 210, and y is 100 + 50 + 11
    // = 161 with the centring offset.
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
    // The split takes the text exactly up to the bracket, so the blank before it remains.
    EXPECT_STREQ(box.GetText(), "sword ");
    ASSERT_EQ(box.ToolTip().Count(), 1);
    EXPECT_STREQ(box.ToolTip().Line(0), "<sharp>");
    // A null text is allowed and empties the box.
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
    // Both marks break a line without wrapping switched on. With wrapping, width 24 takes only two
    // letters though three would measure 18, so part of the width is not open to text; width 100
    // holds all three.
    const Case cases[] = {
        {"abc^def", false, 200, {"abc", "def"}},
        {"abc\ndef", false, 200, {"abc", "def"}},
        {"abc", true, 24, {"ab", "c"}},
        {"abc", true, 100, {"abc"}},
    };
    for (const Case& c : cases) {
        // A new label per case, so that neither text nor line breaks of the case before can
        // remain.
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
    // The tooltip pass hands the remark to tips, where it waits as pending; the place, size and
    // row are read from there.
    s.OnMessage(kDraw, UiDrawPass::kToolTip, 0);
    ASSERT_TRUE(tips->Pending());
    EXPECT_EQ(tips->BoxX(), 30);
    EXPECT_EQ(tips->BoxY(), 40 - 15 - 5);
    EXPECT_EQ(tips->BoxWidth(), 7 * 8);
    EXPECT_EQ(tips->BoxHeight(), 15);
    EXPECT_STREQ(tips->Rows()[0].text, "<remark>");
    EXPECT_EQ(tips->Rows()[0].color, kTextTipColor);
}

// A trailing bracketed remark: the part before it is the text (an empty part leaves the text),
// and the remark with its brackets is the one tooltip line when it holds more than them.
TEST_F(TextControlsTest, RemarkSplitOfStaticsAndBoxes) {
    struct Case {
        const char* text;
        const char* shown;
        const char* tip;
    };
    // The rows worth knowing: a<b>c has no bracket at its end and stays whole, x<y<z> splits at
    // the last opening bracket, ab<> loses its brackets but leaves the old tooltip, and <only>
    // changes the tooltip while the text stays.
    const Case cases[] = {
        {"word <remark>", "word ", "<remark>"}, {"ab<>", "ab", "<old>"},
        {"<only>", "before", "<only>"},         {"plain>", "plain>", "<old>"},
        {"a<b>c", "a<b>c", "<old>"},            {"", "before", "<old>"},
        {"x<y<z>", "x<y", "<z>"},               {"q", "q", "<old>"},
    };
    for (const Case& c : cases) {
        InterSTATIC s(0, 0, 0, 200, 20, owner.get(), false, 0);
        TextBox box(0, 0, 0, 200, 20, owner.get());
        // Both controls start with a known text and tooltip, so that a part left untouched can be
        // told from one that was set.
        s.SetText("before", false);
        box.SetText("before");
        s.SetToolTip("<old>", 6, 1);
        box.SetToolTip("<old>", 6, 1);
        s.SetText(c.text, true);
        box.SetTextWithTip(c.text, true);
        EXPECT_STREQ(s.GetText(), c.shown) << c.text;
        EXPECT_STREQ(box.GetText(), c.shown) << c.text;
        ASSERT_EQ(s.ToolTip().Count(), 1) << c.text;
        ASSERT_EQ(box.ToolTip().Count(), 1) << c.text;
        EXPECT_STREQ(s.ToolTip().Line(0), c.tip) << c.text;
        EXPECT_STREQ(box.ToolTip().Line(0), c.tip) << c.text;
    }
    // Without the split the whole text is shown.
    TextBox box(0, 0, 0, 200, 20, owner.get());
    box.SetTextWithTip("word <remark>", false);
    EXPECT_STREQ(box.GetText(), "word <remark>");
    EXPECT_TRUE(box.ToolTip().Empty());
}

TEST_F(TextControlsTest, StaticColoursAndLimits) {
    InterSTATIC s(0, 0, 0, 100, 20, owner.get(), false, 0);
    // The order is alpha, red, green, blue, packed from the top byte down: 10, 20 and 30 are 0A,
    // 14 and 1E in hex.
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
    // Four lines of 127 take 508 characters and leave 3, which makes five lines of two draws each.
    // Index 9 is the text of the last line.
    ASSERT_EQ(t.size(), 10u);
    EXPECT_EQ(t[1].text.size(), 127u);
    EXPECT_EQ(t[9].text.size(), 3u);
    s.SetShown(false);
    draws.calls.clear();
    s.OnMessage(kDraw, UiDrawPass::kMain, 0);
    EXPECT_TRUE(draws.calls.empty());
}

}  // namespace

namespace {

// Drives a slider by hand. Positions run from 0 to 100 whatever the length of the track, and the
// owner hears of them in messages whose kind depends on the orientation.
struct SliderTest : UiTest {
    // Owner messages of a kind, in order.
    std::vector<intptr_t> Moves(int kind) const {
        std::vector<intptr_t> out;
        for (const auto& m : owner->got)
            if (m.kind == kind)
                out.push_back(m.param);
        return out;
    }
    // The owner's list is filled by Deliver, so Moves gives nothing new before it.
    void Press(SliderCtrl& s) {
        s.OnMessage(kPress, UiInputCode::kMouseLeft, 0);
        Deliver();
    }
    // Stands for the button being kept down; it moves the slider only after a press and until the
    // release.
    void Hold(SliderCtrl& s) {
        s.OnMessage(kHeld, UiInputCode::kMouseLeft, 0);
        Deliver();
    }
};

TEST_F(SliderTest, PressPositionsAndSteps) {
    SliderCtrl s(10, 20, 104, 16, SliderOrientation::kHorizontal, owner.get(), nullptr);
    s.Enable(true);
    // Two pixels at either end do not belong to the track: 104 - 4 = 100.
    EXPECT_EQ(s.TrackLength(), 100);
    // The mouse is 52 pixels from the origin; less the 2 at the end, that is 50 of 100.
    Mouse(10 + 52, 28);
    Press(s);
    EXPECT_EQ(s.GetPos(), 50);
    EXPECT_EQ(Moves(kSliderMovedH), std::vector<intptr_t>{50});
    s.SetStep(20);
    Press(s);
    EXPECT_EQ(s.GetPos(), 60) << "50 mod 20 = 10 rounds up";
    // A step of 60 would not fit twice into the range and comes out as 100, which leaves just the
    // two ends.
    s.SetStep(60);
    EXPECT_EQ(s.GetStep(), 100);
    // A position past 100 is ignored, not cut down to 100; a negative step below is ignored in the
    // same way.
    s.SetPos(101);
    EXPECT_EQ(s.GetPos(), 60);
    s.SetStep(-1);
    EXPECT_EQ(s.GetStep(), 100);
    // The ends: at or before origin + 2, at or past the far end - 2.
    s.SetStep(0);
    Mouse(12, 28);
    Press(s);
    EXPECT_EQ(s.GetPos(), 0);
    Mouse(10 + 102, 28);
    Press(s);
    EXPECT_EQ(s.GetPos(), 100);
    // Disabled or not live: no reaction.
    s.Enable(false);
    // This point would give position 50 on an enabled slider, so staying at 100 proves that the
    // press was dropped.
    Mouse(62, 28);
    Press(s);
    EXPECT_EQ(s.GetPos(), 100);
}

TEST_F(SliderTest, DraggingToTheBottomTellsOnce) {
    SliderCtrl s(10, 20, 6, 104, SliderOrientation::kVertical, owner.get(), nullptr);
    s.Enable(true);
    Mouse(12, 20 + 52);
    Press(s);
    EXPECT_EQ(s.GetPos(), 50);
    // The mouse is past the far end, which gives 100. The second hold finds the position unchanged
    // and tells nothing, so the owner gets 50 and 100 once each.
    Mouse(12, 20 + 104);
    Hold(s);
    Hold(s);
    EXPECT_EQ(Moves(kSliderMovedV), (std::vector<intptr_t>{50, 100}));
    s.OnMessage(kRelease, UiInputCode::kMouseLeft, 0);
    EXPECT_FALSE(s.Pressed());
    // Were the drag still on, this point would give 30 - 2 = 28.
    Mouse(12, 20 + 30);
    Hold(s);
    EXPECT_EQ(s.GetPos(), 100) << "no drag after the release";
}

TEST_F(SliderTest, ZeroTrackAndArrowButtons) {
    SliderCtrl s(10, 20, 4, 16, SliderOrientation::kHorizontal, owner.get(), nullptr);
    s.Enable(true);
    // A width of 4 is used up by the two ends. The position is a share of the track, so a length
    // of 0 must not be divided by, and a press has to give 0.
    EXPECT_EQ(s.TrackLength(), 0);
    Mouse(13, 28);
    Press(s);
    EXPECT_EQ(s.GetPos(), 0);
    s.SetRect(10, 20, 0, 16);  // a negative track
    Hold(s);
    EXPECT_EQ(s.GetPos(), 0);
    // Clicks with parameter 1 go forward by the step: 30, 60, 90, then 120 is held at 100.
    // Parameter 0 goes back, from 100 to 70.
    s.SetStep(30);
    s.OnMessage(kClick, 1, 0);
    s.OnMessage(kClick, 1, 0);
    EXPECT_EQ(s.GetPos(), 60);
    s.OnMessage(kClick, 1, 0);
    s.OnMessage(kClick, 1, 0);
    EXPECT_EQ(s.GetPos(), 100);
    s.OnMessage(kClick, 0, 0);
    EXPECT_EQ(s.GetPos(), 70);
    EXPECT_TRUE(Moves(kSliderMovedH).size() == 1) << "arrow steps are not told";
}

TEST_F(SliderTest, ThumbFollowsThePosition) {
    // The image is 10 by 8, and the thumb is centred on its point by half of that, 5 and 4.
    shell.AddImage(kSliderThumbImage, 10, 8);
    shell.AddImage(kSliderThumbDisabledImage, 10, 8, 0x20);
    SliderCtrl s(10, 20, 104, 16, SliderOrientation::kHorizontal, owner.get(), nullptr);
    s.Enable(true);
    s.SetPos(50);
    s.OnMessage(kDraw, UiDrawPass::kMain, 0);
    // Position 50, origin 10, half the thumb 5 and the end margin 2 give 57.
    EXPECT_EQ(s.ThumbX(), 50 + 10 - 5 + 2);
    EXPECT_EQ(s.ThumbY(), 20 + 3 - 4);
    ASSERT_EQ(draws.Count('S'), 1);
    EXPECT_EQ(draws.calls.back().texture, shell.DeviceTextureOf(kSliderThumbImage));
    // A slider that is not live is still drawn, with the other image.
    s.SetLive(false);
    s.OnMessage(kDraw, UiDrawPass::kMain, 0);
    EXPECT_EQ(draws.calls.back().texture, shell.DeviceTextureOf(kSliderThumbDisabledImage));
}

TEST_F(TextControlsTest, TextOutputCountsLinesAndScrolls) {
    InterWindow* f = Frame(100, 50, 300, 300);
    auto* out = new InterTextOutput(10, 10, 100, 30, 0, f, owner.get(), 0, true, false, 1);
    out->SetText("a\nb");
    // The stored text ends with a line break of its own, and the empty rest after it counts too,
    // so two lines of text give 3.
    EXPECT_EQ(out->LineCount(), 3);
    // Rows are 15 high, so a height of 30 shows two.
    EXPECT_EQ(out->VisibleLines(), 2);
    ASSERT_NE(out->Slider(), nullptr);
    // Three lines do not fit into two rows, so the slider comes on. One line is hidden, and a
    // single step covers the whole range.
    EXPECT_TRUE(out->Slider()->IsEnabled());
    EXPECT_EQ(out->Slider()->GetStep(), 100);
    EXPECT_EQ(out->Slider()->x, 10 + 100 + 6);
    EXPECT_EQ(f->ChildAt(0, 0), out->Slider());
    out->OnMessage(kDraw, UiDrawPass::kMain, 0);
    auto t = Texts();
    ASSERT_EQ(t.size(), 4u);  // shadow and text of two lines
    EXPECT_EQ(t[1].text, "a");
    EXPECT_EQ(t[1].x1, 110);
    EXPECT_EQ(t[1].y1, 60);
    EXPECT_EQ(t[3].text, "b");
    EXPECT_EQ(t[3].y1, 75);
    // The draw turns the slider's position into the first visible line, which is why that line is
    // read after drawing.
    out->Slider()->SetPos(100);
    draws.calls.clear();
    out->OnMessage(kDraw, UiDrawPass::kMain, 0);
    EXPECT_EQ(out->FirstVisibleLine(), 1);
    EXPECT_EQ(Texts()[1].text, "b");
    out->SetText(nullptr);
    EXPECT_EQ(out->LineCount(), 0);
    EXPECT_FALSE(out->Slider()->IsEnabled());
    delete out;
}

TEST_F(TextControlsTest, TextOutputWrapsAtItsWidthWithinItsBuffer) {
    InterWindow* f = Frame(0, 0);
    // Width 60: the measured text may take 48 pixels, 8 characters of 6.
    std::unique_ptr<InterTextOutput> out(
        InterTextOutput::InterTextOutputPlain(0, 0, 60, 45, f, owner.get(), 0, 15));
    out->SetText("abcdefghij");
    // Eight letters fill the first line and two remain; both lines are closed by a line break.
    EXPECT_STREQ(out->GetText(), "abcdefgh\nij\n");
    out->SetText("ab|cd^ef");
    EXPECT_STREQ(out->GetText(), "ab|cd^ef\n") << "marks break without measuring";
    // 511 bytes that wrap into 64 lines: the breaks cost the text's tail, never the buffer.
    const std::string longText(511, 'x');
    out->SetText(longText.c_str());
    const std::string got = out->GetText();
    EXPECT_EQ(static_cast<int>(got.size()), out->Length());
    EXPECT_LE(got.size(), 511u);
    EXPECT_EQ(got.back(), '\n');
    size_t start = 0, lines = 0;
    // Walks from break to break, checks that no piece is longer than 8 letters, and counts the
    // breaks for the line count below.
    for (size_t nl; (nl = got.find('\n', start)) != std::string::npos; start = nl + 1, ++lines)
        EXPECT_LE(nl - start, 8u);
    EXPECT_EQ(out->LineCount(), static_cast<int>(lines) + 1);
    EXPECT_EQ(got.size() - lines, 511u - lines) << "one x given up per break";
}

}  // namespace


namespace {

// Puts a hand-moved clock and a real TRfont in place for the banner. Both are handed over as plain
// pointers to shared settings, so the destructor has to take them back while the members still
// exist.
struct BannerTest : UiTest {
    BannerTest() {
        platform::base::SetClockSource(&clock);
        // The font is made from gdi, which is declared before it and therefore outlives it.
        font->Create(gdi.get(), shell.device.device);
        SetMainTextFont(font.get());
    }
    ~BannerTest() override {
        SetMainTextFont(nullptr);
        platform::base::SetClockSource(nullptr);
    }
    // Time stands still between calls of Advance, so an expectation can fall exactly on the edge
    // of a pause.
    platform::base::ManualClock clock{1000};
    std::unique_ptr<platform::font::Font> gdi = platform::font::CreateHeadlessFont({});
    std::unique_ptr<TRfont> font = std::make_unique<TRfont>();
};

TEST_F(BannerTest, WideTextScrollsAfterItsPause) {
    // The window is 20 wide, one pixel of scrolling takes 10 units of time, and the start pause is
    // 100.
    TextBoxScroll banner(5, 6, 20, 14, owner.get(), 128, 16, 10, 100);
    ASSERT_NE(banner.Texture(), nullptr);
    // rfind with position 0 can match at the very start alone, so this checks the prefix and
    // leaves the rest of the name open.
    EXPECT_EQ(std::string(banner.TextureName()).rfind("TextBoxScroll_", 0), 0u);
    banner.SetText("abcdefghij");
    EXPECT_EQ(banner.TextWidth(), 60);
    // The text measures 60, so the way is 60 - 20 + 2 = 42 pixels, or 420 units of time.
    EXPECT_EQ(banner.GetScrollDuration(), (60u - 20 + 2) * 10);
    clock.Advance(99);
    banner.OnMessage(kUpdate, 0, 0);
    EXPECT_EQ(banner.ScrollOffset(), 0) << "still in the start pause";
    clock.Advance(1);
    banner.OnMessage(kUpdate, 0, 0);
    EXPECT_EQ(banner.ScrollOffset(), 1);
    banner.OnMessage(kUpdate, 0, 0);
    EXPECT_EQ(banner.ScrollOffset(), 1) << "one pixel per interval";
    // This is 1000 units, far more than the 420 needed, so the offset of 41 shows that the banner
    // stops by itself.
    for (int i = 0; i < 100; ++i) {
        clock.Advance(10);
        banner.OnMessage(kUpdate, 0, 0);
    }
    EXPECT_EQ(banner.ScrollOffset(), 60 - 20 + 1) << "stops once the end is shown";
    draws.calls.clear();
    banner.OnMessage(kDraw, UiDrawPass::kMain, 0);
    ASSERT_EQ(draws.Count('S'), 1);
    EXPECT_EQ(draws.calls[0].x1, 5);
    EXPECT_EQ(draws.calls[0].x2, 60 - 41) << "the texels up to the text's end";
}

TEST_F(BannerTest, NarrowTextIsCentredAndNeverScrolls) {
    // The start pause is 0 here, so a banner that did scroll would have moved after the 50 units
    // below.
    TextBoxScroll banner(5, 6, 100, 14, owner.get(), 128, 16, 10, 0);
    banner.SetText("abc");
    EXPECT_EQ(banner.GetScrollDuration(), 0u);
    clock.Advance(50);
    banner.OnMessage(kUpdate, 0, 0);
    EXPECT_EQ(banner.ScrollOffset(), 0);
    banner.OnMessage(kDraw, UiDrawPass::kMain, 0);
    ASSERT_EQ(draws.Count('S'), 1);
    // Three letters measure 18, which leaves 82 free and 41 on either side: 5 + 41 = 46.
    EXPECT_EQ(draws.calls[0].x1, 5 + (100 - 18) / 2);
    TextBoxScroll none(0, 0, 10, 10, owner.get(), 0, 0, 10, 0);
    none.SetText("abc");
    draws.calls.clear();
    none.OnMessage(kDraw, UiDrawPass::kMain, 0);
    EXPECT_TRUE(draws.calls.empty()) << "without a texture nothing is drawn";
}

}  // namespace
