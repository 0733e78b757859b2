// The technique, skill and quick-slot tooltips as lists of (line, colour), over a text table of
// short markers, and where their boxes go.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "SlotFixture.h"
#include "framework/MsgTable.h"
#include "ui/ToolTipRender.h"
#include "windows/slots/MugongClass.h"
#include "windows/slots/QuickClass.h"
#include "windows/slots/SlotTooltips.h"

namespace slottest {
namespace {

using Line = std::pair<std::string, uint32_t>;
constexpr uint32_t kPlain = 0xFFEBEBFFu, kRed = 0xFFFF0505u, kBlue = 0xFF3455FFu,
                   kYellow = 0xFFFFFF00u;

// Text and colour become pairs so that a whole tooltip can be compared with == against a literal
// list.
std::vector<Line> Plain(const std::vector<SlotTipLine>& lines) {
    std::vector<Line> out;
    for (const SlotTipLine& l : lines)
        out.emplace_back(l.text, l.colour);
    return out;
}

// Text and colour must both match on the same line. Position and repeats are not checked, so tests
// that care about order compare whole lists or back() instead.
bool Has(const std::vector<Line>& lines, const std::string& text, uint32_t colour) {
    for (const Line& l : lines)
        if (l.first == text && l.second == colour)
            return true;
    return false;
}

class SlotTipTest : public SlotTest {
public:
    SlotTipTest() {
        // Entry n reads "tn", so an expected line such as "t352 90" shows which table entry was
        // used and the value put after it.
        for (int n = 0; n < 5000; ++n)
            SetText(n, ("t" + std::to_string(n)).c_str());
        // These two entries need a %d to take a number, and must be set after the loop, which
        // would overwrite them with "t3307" and "t3294".
        SetText(3307, "spen%d");
        SetText(3294, "lv%d");
        OwnCharacterInfo().level = 40;
    }
    static void Technique(ChosicClass& t, int level, int32_t valueC) {
        t.itemId = 101;
        std::snprintf(t.name, sizeof t.name, "Palm");
        t.level = level;
        t.valueC = valueC;
        t.techniqueClass = 0;
        t.available = 1;
    }
};

// A propensity of -3 falls in the 10 percent step, so the value 100 is shown as 90 in red, with
// the penalty on a red line of its own. The blue block for level 4 shows 100, without the cut.
TEST_F(SlotTipTest, ANegativeValueSCutsTheTechniqueValue) {
    OwnCharacterInfo().propensity = -3;
    ChosicClass t;
    Technique(t, 3, 100);
    const std::vector<Line> lines = Plain(TechniqueTooltipLines(t));
    EXPECT_EQ(lines[0], Line("Palm", kPlain));
    EXPECT_TRUE(Has(lines, "t352 90", kRed));
    EXPECT_TRUE(Has(lines, "spen10", kRed));
    // The next level's block, in blue.
    EXPECT_TRUE(Has(lines, "=== t358 t355 ===", kBlue));
    EXPECT_TRUE(Has(lines, "lv4", kBlue));
    EXPECT_TRUE(Has(lines, "t352 100", kBlue));

    OwnCharacterInfo().propensity = 0;
    const std::vector<Line> calm = Plain(TechniqueTooltipLines(t));
    EXPECT_TRUE(Has(calm, "t352 100", kPlain));
    // Matched by prefix, so a penalty line with any number fails, even "spen0".
    for (const Line& l : calm)
        EXPECT_EQ(l.first.rfind("spen", 0), std::string::npos);
}

TEST_F(SlotTipTest, PenaltyStepsOfValueS) {
    // The cases stand on both sides of the steps: -4 still gives 10 and -5 gives 15, -7 gives 15
    // and -8 gives 20, -9 gives 20 and -10 gives 30. The last step holds for anything lower, as
    // -500 shows.
    const std::pair<int, int> cases[] = {{0, 0},   {-1, 5},  {-2, 10}, {-4, 10}, {-5, 15},
                                         {-7, 15}, {-8, 20}, {-9, 20}, {-10, 30}, {-500, 30}};
    for (const auto& [s, p] : cases)
        EXPECT_EQ(NegativeValuePenalty(s), p) << s;
}

TEST_F(SlotTipTest, LevelTenHasNoNextLevelBlock) {
    ChosicClass t;
    Technique(t, 10, 100);
    for (const Line& l : Plain(TechniqueTooltipLines(t)))
        EXPECT_EQ(l.first.find("==="), std::string::npos);
}

TEST_F(SlotTipTest, SkillLinesByLevel) {
    SkillClass k;
    k.itemId = 30;
    std::snprintf(k.name, sizeof k.name, "Focus");
    std::snprintf(k.longText, sizeof k.longText, "calm^mind");
    std::snprintf(k.effectName[0], kSkillTextSize, "Hit");
    // snprintf turns "%%" into a single "%", so the unit field holds one percent sign.
    std::snprintf(k.effectUnit[0], kSkillTextSize, "%%");
    k.effectBase[0] = 1.0f;
    k.effectInc[0] = 0.5f;
    k.available = 1;
    k.requiredLevel = 0;  // not learned
    // At level 0 the list is exactly the name and the long text, split into two lines at the '^';
    // no effect or level line may appear.
    EXPECT_EQ(Plain(SkillTooltipLines(k)),
              (std::vector<Line>{{"Focus", kPlain}, {"calm", kPlain}, {"mind", kPlain}}));
    // The effect is base plus increment times level: 1.0 + 0.5 * 2 = 2.0 now, and 1.0 + 0.5 * 3 =
    // 2.5 under the next-level heading.
    k.requiredLevel = 2;
    const std::vector<Line> learned = Plain(SkillTooltipLines(k));
    EXPECT_TRUE(Has(learned, "t357 2", kPlain));
    EXPECT_TRUE(Has(learned, "Hit 2.0%", kPlain));
    EXPECT_TRUE(Has(learned, "- t358 -", kPlain));
    EXPECT_TRUE(Has(learned, "Hit 2.5%", kPlain));
}

TEST_F(SlotTipTest, QuickSlotTimeLeftOfABuff) {
    QuickClass q(0);
    std::snprintf(q.name, sizeof q.name, "Tonic");
    q.buffEntry = 1;
    q.itemId = 1008000500;
    // Under a minute only a fixed text is shown, with no number. 61000 ms gives 1 minute and drops
    // the odd second; 3725000 ms is 1 hour, 2 minutes and 5 seconds, shown as 1 and 02, the
    // minutes padded to two digits after an hour.
    const std::pair<uint64_t, std::string> cases[] = {
        {59000, "t3169 t3173"},
        {61000, "t3169  1t3171"},
        {3725000, "t3169  1t3170 02t3171"},
    };
    for (const auto& [ms, text] : cases) {
        q.coolRemaining = ms;
        const std::vector<Line> lines = Plain(QuickTooltipLines(q));
        EXPECT_EQ(lines.back(), Line(text, kYellow)) << ms;
    }
    // The two buffs without a time line.
    q.itemId = 1008000142;
    // The remaining time is still 3725000 from the last case, so a plain last line shows that the
    // id alone keeps the time line out.
    EXPECT_EQ(Plain(QuickTooltipLines(q)).back().second, kPlain);
}

TEST_F(SlotTipTest, BoxesStayOnTheScreen) {
    const std::vector<SlotTipLine> lines = {{std::string(10, 'x'), kPlain}, {"y", kPlain}};
    // Right of the icon, moved left and up at the edges.
    SlotTipBox b = PlaceRightOfIcon(lines, 100, 100, 1024, 768);
    // The box starts at the icon's right edge, 100 + 32. Its width comes from the longest line, 10
    // characters at 7 each, and its height from 2 lines at 15 each.
    EXPECT_EQ(b.x, 132);
    EXPECT_EQ(b.y, 100);
    EXPECT_EQ(b.width, 70);
    EXPECT_EQ(b.height, 30);
    b = PlaceRightOfIcon(lines, 990, 750, 1024, 768);
    // 990 + 32 + 70 passes 1024 and 750 + 30 passes 768, so both axes are pulled back to leave 4
    // pixels at the edge.
    EXPECT_EQ(b.x, 1024 - 70 - 4);
    EXPECT_EQ(b.y, 768 - 30 - 4);
    // Above the icon, raised to 6 at the top; the skill form keeps x >= 4.
    b = PlaceAboveIcon(lines, 1000, 10, 1024, false);
    EXPECT_EQ(b.x, 1024 - 70 - 4);
    // 10 - 30 - 5 would be -25, above the screen, so the box is held at 6.
    EXPECT_EQ(b.y, 6);
    b = PlaceAboveIcon(lines, -20, 200, 1024, true);
    EXPECT_EQ(b.x, 4);
    EXPECT_EQ(b.y, 200 - 30 - 5);
}

TEST_F(SlotTipTest, TheQuickSlotHandsItsLinesToTheRendererOnlyUnderThePointer) {
    CToolTipRender renderer(nullptr);
    SetToolTipRenderer(&renderer);
    fakes::FakeCursor pointer{shell};
    QuickClass q(0);
    std::snprintf(q.name, sizeof q.name, "Tonic");
    q.x = 200;
    q.y = 300;
    shell.mouseX = 10;
    shell.mouseY = 10;
    // The same message is sent twice and only the mouse moves: (10, 10) is off the icon placed at
    // (200, 300), while (210, 310) is on it.
    q.OnMessage(UiMessageKind::kDraw, UiDrawPass::kToolTip, 0);
    EXPECT_FALSE(renderer.Pending());
    shell.mouseX = 210;
    shell.mouseY = 310;
    q.OnMessage(UiMessageKind::kDraw, UiDrawPass::kToolTip, 0);
    ASSERT_TRUE(renderer.Pending());
    EXPECT_EQ(renderer.BoxX(), 232);
    EXPECT_EQ(renderer.BoxY(), 300);
    EXPECT_STREQ(renderer.Rows()[0].text, "Tonic");
    EXPECT_EQ(renderer.Rows()[0].color, kPlain);
    SetToolTipRenderer(nullptr);
}

}  // namespace
}  // namespace slottest
