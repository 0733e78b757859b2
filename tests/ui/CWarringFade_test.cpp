#include "ui/CWarringFade.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "app/TRfont.h"
#include "fakes/RecordingObject.h"
#include "fakes/UiFakes.h"
#include "platform/base/Clock.h"
#include "platform/font/Font.h"

namespace {

class WarningBanner : public ::testing::Test {
protected:
    void SetUp() override {
        gdi = platform::font::CreateHeadlessFont({});
        ASSERT_TRUE(font.Create(gdi.get(), shell.device.device));
        SetMainTextFont(&font);
        shell.screenW = 1024;
    }
    void TearDown() override { SetMainTextFont(nullptr); }
    static WarningRecord Record(const char* text) {
        WarningRecord r;
        std::snprintf(r.text, sizeof r.text, "%s", text);
        return r;
    }
    // Draws at the clock's time; the alpha drawn, or -1 when nothing was drawn.
    int DrawnAlpha() {
        const int before = font.DrawsThisFrame();
        banner.OnMessage(2, 1, 0);
        if (font.DrawsThisFrame() == before)
            return -1;
        return int(font.LastSpriteDraw().colour >> 24);
    }

    struct FreshTable {
        FreshTable() { fakes::ResetFrameworkState(); }
    } fresh;  // before the banner takes its slot
    platform::base::ManualClock clock{50000};
    platform::base::ScopedClock scoped{clock};
    fakes::FakeUiShell shell;
    std::unique_ptr<platform::font::Font> gdi;
    TRfont font;
    CWarringFade banner{nullptr};
};

// The alpha of its own, outside the draw's time window too: none before the set time and none
// from 7 s on, whatever the fade formulas would give there.
TEST(WarningAlpha, NothingOutsideTheSevenSeconds) {
    const struct {
        float ms;
        int alpha;
    } cases[] = {{-5.0f, 0}, {0.0f, 0}, {7000.0f, 0}, {8000.0f, 0}, {4900.0f, 250}, {700.0f, 250}};
    for (const auto& c : cases)
        EXPECT_EQ(WarningAlphaAt(c.ms), c.alpha) << c.ms;
}

TEST_F(WarningBanner, AnswersOneToEveryKind) {
    for (int kind : {0, 2, 8, 1006})
        EXPECT_EQ(banner.OnMessage(kind, 0, 0), 1) << kind;
}

TEST_F(WarningBanner, FadesInHoldsAndFadesOut) {
    struct Case {
        uint32_t ms;
        int alpha;  // -1: not drawn
    };
    const Case cases[] = {{0, -1},     {1, 0},      {350, 125}, {699, 249}, {700, 250}, {4900, 250},
                          {4901, 249}, {5950, 125}, {6999, 0},  {7000, -1}, {20000, -1}};
    for (const Case& c : cases) {
        clock.Set(50000);
        banner.SetText(Record("Mind the gap"));
        EXPECT_EQ(banner.elapsedMs, 10000.0f);
        clock.Advance(c.ms);
        EXPECT_EQ(DrawnAlpha(), c.alpha) << c.ms;
        EXPECT_EQ(banner.elapsedMs, float(c.ms));
        if (c.alpha >= 0) {
            EXPECT_EQ(font.LastSpriteDraw().colour & 0xFFFFFFu, 0xFFFFFFu);
        }
    }
}

TEST_F(WarningBanner, ASecondTextStartsTheFadeInAgain) {
    banner.SetText(Record("first"));
    clock.Advance(2000);
    EXPECT_EQ(DrawnAlpha(), 250);
    banner.SetText(Record("second"));
    EXPECT_EQ(DrawnAlpha(), -1);
    clock.Advance(70);
    EXPECT_EQ(DrawnAlpha(), 25);
    clock.Advance(6000);  // 8 s after the first text: the second is still up
    EXPECT_GT(DrawnAlpha(), 0);
}

TEST_F(WarningBanner, CentredOnTheScreenAndBoundedByItsRecord) {
    banner.SetText(Record("0123456789"));
    clock.Advance(1000);
    ASSERT_EQ(DrawnAlpha(), 250);
    // 70 pixels of layout centred at 512: the 60-pixel headless text sits 5 pixels in.
    EXPECT_EQ(font.LastSpriteDraw().x, 512 - 35 + 5);
    EXPECT_EQ(font.LastSpriteDraw().y, 200);

    // A record without a terminator is cut at its last byte, never read past.
    WarningRecord full;
    std::memset(full.text, 'A', sizeof full.text);
    banner.SetText(full);
    EXPECT_EQ(std::strlen(banner.warning.text), size_t(kWarningTextSize - 1));
    clock.Advance(1000);
    EXPECT_EQ(DrawnAlpha(), 250);
}

}  // namespace
