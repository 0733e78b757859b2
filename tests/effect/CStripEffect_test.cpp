// Strip effects on the headless device: the script, the ageing and expiry of cross-sections,
// and the ribbon drawn in batches of the shared 60-vertex buffer.
#include "effect/CStripEffect.h"

#include <gtest/gtest.h>

#include "EffectKindsFixture.h"

namespace {

using effecttest::EffectKinds;
namespace gfx = platform::gfx;

// Grows a ribbon section by section and checks how it ages, ends and is drawn. The effect holds
// the life and the colour keys, while the ribbon record holds the sections and its active and
// finished marks. Process first ages the sections and drops the expired ones, then appends the new
// pair of points at age 0. Render writes the sections into a shared vertex buffer in batches, and
// the tests read back what the last batch left there.
class Strips : public EffectKinds {
protected:
    void SetUp() override {
        EffectKinds::SetUp();
        strip.SetDevice(dev.device, Registry().GetModelVB());
        // Process adds nothing to a ribbon that is not active, so every test starts with it
        // switched on.
        ribbon.active = 1;
    }
    // A step of zero time adds sections without ageing any. Section i lies at x = i, with its
    // first point at y 0 and its second at y 1, so a vertex read back tells which section and
    // point it came from.
    void Grow(int sections) {
        for (int i = 0; i < sections; ++i)
            strip.Process(0.0f, ribbon, gfx::D3DXVECTOR3(float(i), 0, 0),
                          gfx::D3DXVECTOR3(float(i), 1, 0));
    }
    CStripEffect strip;
    StripInstance ribbon;
};

TEST_F(Strips, EveryKeywordIsReadAndTheRenderStateWordsAreIgnored) {
    FxScriptFields f;
    f.header = "PARTICLE_VERTEX:";
    f.AddWords("NAME", {"trail"})
        .Add("LIFE", {300})
        .Add("ADDCOLOR", {0, 1, 0.5f, 0.25f, 1})
        .Add("ADDCOLOR", {300, 0, 0, 0, 0});
    for (const char* w : {"SRCBLEND", "DESTBLEND", "COLOROP", "COLORARG1", "COLORARG2",
                          "ALPHAARG1", "ALPHAARG2", "ALPHAOP"})
        f.AddWords(w, {"D3DBLEND_ZERO"});
    strip.events.AddColorKey(9, FxColor{});  // an earlier read's keys go
    strip.LoadScript(Script("strip.fx", f).c_str());
    EXPECT_TRUE(platform::base::DebugOutputLines().empty());
    EXPECT_EQ(strip.life, 300);
    ASSERT_EQ(strip.events.ColorKeys().size(), 2u);
    // The first number of an ADDCOLOR line is the key's time and the other four are the colour.
    EXPECT_EQ(strip.events.ColorKeys()[0].value, (FxColor{1, 0.5f, 0.25f, 1}));

    FxScriptFields bad;
    bad.header = "PARTICLE_VERTEX:";
    bad.Add("LIFE", {100}).Add("ADDSCALE", {0, 1, 1, 1}).Add("LIFE", {200});
    platform::base::ClearDebugOutput();
    strip.LoadScript(Script("bad.fx", bad).c_str());
    EXPECT_EQ(platform::base::DebugOutputLines(),
              std::vector<std::string>{"Invalid data: ADDSCALE, 4, bad.fx"});
    EXPECT_EQ(strip.life, 100);
}

// A step ages a section by 30 x seconds x 30. One second gives 900, and reaching the life is
// enough to expire. The section added in the same step keeps age 0, because ageing comes before
// adding.
TEST_F(Strips, ASectionAgedToItsLifeGoesAndTheNewOneStays) {
    strip.life = 900;
    strip.Process(1.0f, ribbon, {0, 0, 0}, {0, 1, 0});
    ASSERT_EQ(ribbon.points.size(), 1u);
    EXPECT_EQ(ribbon.points[0].age, 0);
    strip.Process(1.0f, ribbon, {1, 0, 0}, {1, 1, 0});  // 30 x 1.0 x 30 = 900: gone
    ASSERT_EQ(ribbon.points.size(), 1u);
    EXPECT_EQ(ribbon.points[0].first.x, 1);
    // The ribbon remembers the second point of its newest section.
    EXPECT_EQ(ribbon.lastSecond, gfx::D3DXVECTOR3(1, 1, 0));
    strip.Process(0.5f, ribbon, {2, 0, 0}, {2, 1, 0});  // 450 < 900: both stay
    ASSERT_EQ(ribbon.points.size(), 2u);
    EXPECT_EQ(ribbon.points[0].age, 450);
}

TEST_F(Strips, AnInactiveRibbonIsMarkedFinishedAndNeitherAgesNorGrows) {
    Grow(2);
    ribbon.active = 0;
    strip.Process(1.0f, ribbon, {9, 9, 9}, {9, 9, 9});
    EXPECT_EQ(ribbon.finished, 1);
    ASSERT_EQ(ribbon.points.size(), 2u);
    // A full second passed and the age is still 0, so the inactive ribbon is left before any
    // ageing.
    EXPECT_EQ(ribbon.points[0].age, 0);
}

// Two vertices a section put 30 sections in the 60-vertex buffer, a strip of 60 - 2 = 58
// triangles. The 31st needs a second batch, which repeats section 30 to leave no gap: four
// vertices, two triangles. A lone section has no triangle and no draw.
TEST_F(Strips, TheRibbonIsDrawnInBatchesThatShareTheirJoiningSection) {
    struct Case {
        int sections;
        std::vector<std::string> draws;
    } cases[] = {
        {1, {}},
        {2, {"DrawPrimitive TRIANGLESTRIP count=2 fvf=0x142"}},
        {31,
         {"DrawPrimitive TRIANGLESTRIP count=58 fvf=0x142",
          "DrawPrimitive TRIANGLESTRIP count=2 fvf=0x142"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sections);
        ribbon.points.clear();
        Grow(c.sections);
        gfx::ClearDeviceLog(dev.device);
        strip.Render(ribbon);
        EXPECT_EQ(Starting("DrawPrimitive"), c.draws);
    }
    // The second batch begins with section 30 again: its vertices 0 and 1 are that section's
    // second and first point, 2 and 3 section 31's.
    const std::vector<FX::EffectVertex> v = Vertices(Registry().GetModelVB());
    ASSERT_GE(v.size(), 4u);
    // Section 30, counted from one, was grown with i = 29.
    EXPECT_EQ(v[0].x, 29);
    EXPECT_EQ(v[0].y, 1);
    EXPECT_EQ(v[1].y, 0);
    EXPECT_EQ(v[2].x, 30);
}

TEST_F(Strips, TheFirstPointIsATenthDarkerThanTheSecond) {
    strip.events.AddColorKey(0, FxColor{1, 0.5f, 0.1f, 0.8f});
    strip.events.AddColorKey(1000, FxColor{1, 0.5f, 0.1f, 0.8f});
    Grow(2);
    strip.Render(ribbon);
    const std::vector<FX::EffectVertex> v = Vertices(Registry().GetModelVB());
    ASSERT_GE(v.size(), 2u);
    // The second point comes first and has the key's colour unchanged: alpha 0.8 x 255 = 204 is
    // CC, and blue 25.5 rounds to 1A.
    EXPECT_EQ(v[0].diffuse, 0xCCFF801Au);
    // The tenth is subtracted from every channel, alpha included, not multiplied in: green 0.5
    // becomes 0.4 (66), blue 0.1 becomes 0, and alpha 0.7 gives B3.
    EXPECT_EQ(v[1].diffuse, 0xB3E66600u);
}

TEST_F(Strips, TheCharactersEmptyARibbonThroughTheEmitter) {
    Grow(3);
    // Reached through the base class, AddSegment, Empty and Draw work on the same ribbon record as
    // Process and Render.
    TrailEmitter& emitter = strip;
    emitter.AddSegment(0, ribbon, {5, 0, 0}, {5, 1, 0});
    EXPECT_EQ(ribbon.points.size(), 4u);
    emitter.Empty(ribbon);
    EXPECT_TRUE(ribbon.points.empty());
    gfx::ClearDeviceLog(dev.device);
    emitter.Draw(ribbon);
    EXPECT_EQ(Count("DrawPrimitive"), 0);
}

}  // namespace
