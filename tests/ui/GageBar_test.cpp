/*
 * Drives a gauge control with values, rectangles and names, then checks its public fields, its tip
 * text and the draw calls it makes. Drawing goes to the fixture's recorder, whose list is cleared
 * before a draw message so that a check sees that one draw. Captions for the tip come from a text
 * table shared by the whole process, which the tests fill by hand. A fake interface manager
 * supplies the experience bars and the grade that change the tip's wording and height.
 */
#include "ui/GageBar.h"

#include <cstring>
#include <string>

#include "UiTestEnv.h"
#include "core/Texture.h"
#include "fakes/UiLinkFakes.h"
#include "framework/MsgTable.h"
#include "ui/TextBox.h"

namespace {

using namespace UiMessageKind;

struct GageBarTest : UiTest {
    // The table outlives a test, so captions left in it would change the tips of the next one.
    ~GageBarTest() override { MainTextTable().Clear(); }
    // The gauge's fill rectangle (the first rectangle drawn), or all -1.
    fakes::UiDrawCall Fill(GageBar& g) {
        draws.calls.clear();
        g.OnMessage(kDraw, UiDrawPass::kMain, 0);
        // In an 'S' call x2 and y2 hold the size of the source part; in an 'R' call they are the
        // right and bottom edges on the screen.
        for (const auto& c : draws.calls)
            if (c.kind == 'R' || c.kind == 'S')
                return c;
        // The kind '-' lets a test assert that no fill was drawn.
        return fakes::UiDrawCall{'-', -1, -1, -1, -1, 0, nullptr, {}};
    }
    std::string Tip(GageBar& g) {
        char out[kGageTipSize];
        g.TipText(out, sizeof out);
        return out;
    }
    fakes::FakeInterfaceManager manager;
};

TEST_F(GageBarTest, PercentFromValueAndItsLimits) {
    GageBar g(20, 30, 200, 10, false, nullptr, owner.get(), false);
    // 50 of 200 is 25 %, and 25 % of the 200 pixel width is 50 pixels, so the fill runs from x 20
    // to 70.
    g.SetValue(50, 200);
    EXPECT_FLOAT_EQ(g.fillPercent, 25.0f);
    EXPECT_EQ(Tip(g), "25.00%");
    const auto fill = Fill(g);
    EXPECT_EQ(fill.kind, 'R');
    EXPECT_EQ(fill.x1, 20);
    EXPECT_EQ(fill.x2, 20 + 50);
    EXPECT_EQ(fill.y2, 40);
    EXPECT_EQ(fill.color, kGageFillColor);
    // The call is ignored as a whole: the value stays 50 and does not become 10.
    g.SetValue(10, 0);
    EXPECT_EQ(Tip(g), "25.00%") << "a maximum of 0 changes nothing";
    EXPECT_EQ(g.value, 50);
    g.SetValue(200, 200);
    EXPECT_EQ(Tip(g), "99.99%") << "never 100";
    g.SetValue(1, 1);
    EXPECT_EQ(g.value, 1) << "a maximum of 1 is a maximum";
    g.SetPercent(-5);
    EXPECT_EQ(Tip(g), "0.00%");
    EXPECT_EQ(Fill(g).kind, '-') << "an empty bar";
    // Only the percentage is held at 0. The value keeps its sign, which the debt text of the
    // alternate bar prints.
    g.SetValue(-30, 100);
    EXPECT_EQ(g.value, -30);
    EXPECT_EQ(Tip(g), "0.00%");
}

TEST_F(GageBarTest, VerticalImageShowsItsBottomPart) {
    shell.AddImage("gage.bmp", 20, 100);
    GageBar g(10, 50, 20, 100, false, "gage.bmp", owner.get(), true);
    // 30 % of 100 rows is 30, so the lowest 30 rows are drawn from y 50 + 70 = 120 and the gauge
    // appears to fill upwards.
    g.SetPercent(30);
    const auto fill = Fill(g);
    ASSERT_EQ(fill.kind, 'S');
    EXPECT_EQ(fill.x1, 10);
    EXPECT_EQ(fill.y1, 50 + 70);
    EXPECT_EQ(fill.y2, 30) << "source rows 70..100";
    EXPECT_EQ(fill.texture, shell.DeviceTextureOf("gage.bmp"));
    // Lying, the same 30 % applies to the width: 6 of 20 columns, with the top back at y 50.
    g.SetVertical(false);
    const auto across = Fill(g);
    EXPECT_EQ(across.y1, 50);
    EXPECT_EQ(across.x2, 6) << "source columns 0..6 of 20";
    // Without an image the colour fills from the left, standing or lying.
    GageBar plain(10, 50, 20, 100, false, nullptr, owner.get(), true);
    plain.SetPercent(30);
    const auto colour = Fill(plain);
    ASSERT_EQ(colour.kind, 'R');
    EXPECT_EQ(colour.x1, 10);
    EXPECT_EQ(colour.x2, 10 + 6);
    EXPECT_EQ(colour.y1, 50);
    EXPECT_EQ(colour.y2, 150);
}

TEST_F(GageBarTest, ZeroArgumentsOfAMoveLeaveTheirValue) {
    struct Case {
        int x, y, w, h;
        int wantX, wantY, wantW, wantH;
    };
    // The first four numbers are the arguments, the last four the expected result. In the second
    // row x and height change to 5 and 7, while the zeros keep y 30 and width 200.
    const Case cases[] = {
        {0, 0, 0, 0, 20, 30, 200, 10},
        {5, 0, 0, 7, 5, 30, 200, 7},
        {0, 6, 50, 0, 20, 6, 50, 10},
    };
    for (const Case& c : cases) {
        GageBar g(20, 30, 200, 10, false, nullptr, owner.get(), false);
        g.SetRect(c.x, c.y, c.w, c.h);
        EXPECT_EQ(g.x, c.wantX);
        EXPECT_EQ(g.y, c.wantY);
        EXPECT_EQ(g.width, c.wantW);
        EXPECT_EQ(g.height, c.wantH);
        // SetPos follows the same rule, so two zeros do not move the gauge to the screen corner.
        g.SetPos(0, 0);
        EXPECT_EQ(g.x, c.wantX);
        EXPECT_EQ(g.y, c.wantY);
    }
}

TEST_F(GageBarTest, RelayoutGivesUpTheOldImageAndTakesTheNewOne) {
    shell.AddImage("gage.bmp", 20, 10);
    shell.AddImage("gage2.bmp", 40, 10);
    GageBar g(10, 50, 20, 10, true, "gage.bmp", owner.get(), false);
    rozu::cTexture* old = g.image;
    ASSERT_NE(old, nullptr);
    // The count is compared with its earlier value because the gauge is not the texture's only
    // holder; another one must keep it alive for the read after Relayout.
    const int refs = old->RefCount();
    g.Relayout(5, 6, 40, 12, "gage2.bmp");
    EXPECT_EQ(old->RefCount(), refs - 1) << "the gauge's reference is released";
    EXPECT_NE(g.image, old);
    // Loading a name again gives the same texture object, so comparing pointers proves which image
    // the gauge took.
    EXPECT_EQ(g.image, shell.LoadInterfaceTexture("gage2.bmp", true));
    EXPECT_EQ(g.x, 5);
    EXPECT_EQ(g.y, 6);
    EXPECT_EQ(g.width, 40);
    EXPECT_EQ(g.height, 12);
    EXPECT_EQ(g.Label()->width, 40);
    EXPECT_EQ(g.Label()->height, 12);
    // A gauge without image stays without one.
    GageBar plain(0, 0, 10, 10, false, nullptr, owner.get(), false);
    plain.Relayout(0, 0, 10, 10, "gage2.bmp");
    EXPECT_EQ(plain.image, nullptr);
}

TEST_F(GageBarTest, TipStandsRightOfTheLeftEdgeAndCaptionsTheExperienceBars) {
    std::strcpy(MainTextTable().GetText(kExpCaptionText), "EXP");
    std::strcpy(MainTextTable().GetText(kAltExpCaptionText), "ASC");
    GageBar g(100, 200, 200, 10, false, nullptr, owner.get(), false);
    g.valueTip = true;
    g.SetPercent(25);
    // The tip is drawn only with the mouse on the gauge, here 100..300 by 200..210, and with
    // valueTip set.
    Mouse(110, 205);
    draws.calls.clear();
    g.OnMessage(kDraw, UiDrawPass::kMain, 0);
    const fakes::UiDrawCall* text = nullptr;
    for (const auto& c : draws.calls)
        if (c.kind == 'T')
            text = &c;
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, "25.00%");
    EXPECT_EQ(text->x1, 102) << "2 pixels right of the gauge, not left of the mouse";
    EXPECT_EQ(text->x2, 102 + 8 * 6);
    EXPECT_EQ(text->y1, 200 - 12);
    EXPECT_EQ(text->color, 0xFAFFFFFFu);
    // The name picks the caption from the table; a gauge without one of these names shows the bare
    // percentage.
    g.SetName("exp");
    EXPECT_EQ(Tip(g), "EXP : 25.00%");
    g.SetName("exp_asc");
    EXPECT_EQ(Tip(g), "ASC : 25.00%");
    // The experience bar's tip moves up over a shown alternate bar for grade 6 and above.
    GageBar alt(100, 190, 200, 10, false, nullptr, owner.get(), false);
    manager.expBar = &g;
    manager.altBar = &alt;
    manager.grade = 6;
    draws.calls.clear();
    g.OnMessage(kDraw, UiDrawPass::kMain, 0);
    // The usual top is 200 - 12 = 188; the lift of 8 more pixels puts the text at 180.
    EXPECT_EQ(draws.calls.back().y1, 200 - 12 - 8);
}

TEST_F(GageBarTest, DebtTextIsAFormatOnlyWhenItsConversionsFit) {
    GageBar alt(0, 0, 100, 10, false, nullptr, owner.get(), false);
    manager.altBar = &alt;
    alt.SetName("exp_asc");
    // The negative value selects the debt text. SetPercent has to come second, because SetValue
    // works out the percentage anew and would leave 0.
    alt.SetValue(-5, 100);
    alt.SetPercent(12.5f);
    std::strcpy(MainTextTable().GetText(kAltExpDebtText), "debt %d (%.2f%%)");
    EXPECT_EQ(Tip(alt), "debt -5 (12.50%)");
    // The arguments are an integer and a floating-point number; formatting them with %s would read
    // the integer as a pointer.
    std::strcpy(MainTextTable().GetText(kAltExpDebtText), "debt %s");
    EXPECT_EQ(Tip(alt), "debt %s") << "shown as text, never formatted with the wrong kinds";
    alt.visible = 0;
    std::strcpy(MainTextTable().GetText(kAltExpCaptionText), "ASC");
    EXPECT_EQ(Tip(alt), "ASC : 12.50%") << "a hidden alternate bar shows its caption";
}

TEST_F(GageBarTest, LabelStandsOnTheGaugesScreenPosition) {
    InterWindow* f = Frame(300, 100);
    GageBar g(20, 30, 80, 14, true, nullptr, owner.get(), false);
    // The gauge keeps pointers to the window's coordinates: 300 + 20 gives the left edge 320, the
    // width of 80 the right edge 400, and the text stands one pixel below 100 + 30.
    g.LinkParent(&f->x, &f->y);
    ASSERT_NE(g.Label(), nullptr);
    g.Label()->SetText("7/10");
    draws.calls.clear();
    g.OnMessage(kDraw, UiDrawPass::kMain, 0);
    const fakes::UiDrawCall* text = nullptr;
    for (const auto& c : draws.calls)
        if (c.kind == 'T')
            text = &c;
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->x1, 320);
    EXPECT_EQ(text->x2, 400);
    EXPECT_EQ(text->y1, 131);
}

}  // namespace
