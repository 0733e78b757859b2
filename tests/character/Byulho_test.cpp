// Title slots: the colour blend from A to B and back, the image frame over a period, titles
// without a period or frames, types outside the table and a missing table.
#include "character/Byulho.h"

#include <gtest/gtest.h>

#include "fakes/DataFixture.h"
#include "framework/ByulhoDataMgt.h"

namespace {

// Writes a small title table for each test and makes the table singleton read it afresh. The
// records differ on purpose: a full one, one without a period, one without frames and one for code
// 0.
class TitleSlotTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Drops an instance that an earlier test may have left, so the file written below is the
        // one that gets loaded.
        ByulhoDataMgt::DestroyForTests();
        // After the code and the number come the frame count, two alphas with that of colour A
        // first, the icon type, the first frame and the period in seconds.
        data_.Write("datas/Scriptor/Byulho.cfg",
                    BuildTitleTable({
                        MakeTitleRecord(kTitleCodeType0, 1, 4, 255, 255, 3, 10, 2.0f),
                        MakeTitleRecord(kTitleCodeType1, 1, 4, 255, 255, 1, 0, 0.0f),
                        MakeTitleRecord(kTitleCodeType2, 1, 0, 255, 255, 1, 5, 2.0f),
                        MakeTitleRecord(0, 1, 4, 128, 255, 2, 0, 2.0f),
                    }));
        ByulhoDataMgt::SetInstallRootSource([] { return std::string("."); });
    }
    void TearDown() override {
        ByulhoDataMgt::SetInstallRootSource(nullptr);
        ByulhoDataMgt::DestroyForTests();
    }
    static uint32_t Colour(const Byulho& b) {
        uint32_t c = 0;
        EXPECT_EQ(b.GetColour(&c), 0);
        return c;
    }
    // Starts at -1, which is no frame, so a getter that wrote nothing would be noticed.
    static int32_t Frame(const Byulho& b) {
        int32_t f = -1;
        EXPECT_EQ(b.GetFrame(&f), 0);
        return f;
    }
    fakes::DataFixture data_;
};

TEST_F(TitleSlotTest, ColourBlendsToBInHalfThePeriodAndBack) {
    Byulho b;
    b.Set(0, 1, 0x000000, 0xFFFFFF);
    EXPECT_EQ(Colour(b), 0xFF000000u);  // A before the first update
    // Elapsed after each update of the step; the channels at 0, 1 and one half (rounded up).
    struct Step {
        float dt;
        uint32_t argb;
    };
    // The period is 2 s, so each step is a quarter of it. Half way to B a channel is 127.5,
    // rounded up to 0x80; B is reached after 1 s and A again after 2 s.
    const Step steps[] = {
        {0.5f, 0xFF808080},
        {0.5f, 0xFFFFFFFF},
        {0.5f, 0xFF808080},
        {0.5f, 0xFF000000},  // a whole period: back to A
    };
    for (const Step& s : steps) {
        b.Update(s.dt);
        EXPECT_EQ(Colour(b), s.argb);
    }
}

TEST_F(TitleSlotTest, FrameStepsThroughTheFramesOncePerPeriodTruncated) {
    Byulho b;
    b.Set(0, 1, 0, 0);
    int32_t type = 0;
    EXPECT_EQ(b.GetIconType(&type), 0);
    EXPECT_EQ(type, 3);
    EXPECT_EQ(Frame(b), 10);
    // Cumulative elapsed: frame time 0.5 s, first frame 10.
    const std::pair<float, int32_t> at[] = {{0.25f, 10}, {0.5f, 11},  {0.999f, 11},
                                            {1.5f, 13},  {1.99f, 13}, {2.0f, 10}};
    float elapsed = 0;
    for (const auto& [t, frame] : at) {
        b.Update(t - elapsed);
        // Update takes a step, not a total. At 2.0 the slot has wrapped to its start, so the count
        // here restarts too.
        elapsed = t >= 2.0f ? 0.0f : t;
        EXPECT_EQ(Frame(b), frame) << t;
    }
}

TEST_F(TitleSlotTest, NoPeriodOrNoFramesKeepsTheFirstFrame) {
    Byulho noPeriod;
    // Type 1 has period 0: the first update goes straight to colour B and stays there, with no
    // progress.
    noPeriod.Set(1, 1, 0x102030, 0x405060);
    EXPECT_EQ(Colour(noPeriod), 0xFF102030u);  // A until the first update
    for (int i = 0; i < 3; ++i) {
        noPeriod.Update(0.1f);
        EXPECT_EQ(Colour(noPeriod), 0xFF405060u);
        EXPECT_EQ(Frame(noPeriod), 0);
        EXPECT_EQ(noPeriod.Progress(), 0.0f);
    }
    Byulho noFrames;
    // Type 2 has a period but no frames, so it keeps its first frame, 5.
    noFrames.Set(2, 1, 0, 0);
    noFrames.Update(0.7f);
    EXPECT_EQ(Frame(noFrames), 5);
    EXPECT_EQ(noFrames.Progress(), 0.0f);
}

TEST_F(TitleSlotTest, ATypeOutsideTheTableLooksUpCodeZero) {
    for (int type : {-1, 3, 99}) {
        Byulho b;
        b.Set(type, 1, 0xFFFFFF, 0xFFFFFF);
        ASSERT_TRUE(b.HasRecord()) << type;
        EXPECT_EQ(Colour(b), 0x80FFFFFFu);  // alpha A 128 of that record
        int32_t t = 0, n = 0;
        uint32_t a = 0, c = 0;
        b.GetSettings(&t, &n, &a, &c);
        // The slot reports the type it was given, not the code 0 that was used for the lookup.
        EXPECT_EQ(t, type);
        EXPECT_EQ(n, 1);
    }
}

TEST_F(TitleSlotTest, WithoutARecordTheSlotIsEmpty) {
    Byulho b;
    // The table has no record with number 42.
    b.Set(0, 42, 0x123456, 0x654321);
    EXPECT_FALSE(b.HasRecord());
    uint32_t c = 0;
    // The 7 shows that a failing getter still writes its output: 0 for frame and icon, opaque
    // white for the colour.
    int32_t v = 7;
    EXPECT_EQ(b.GetColour(&c), kTitleNoRecord);
    EXPECT_EQ(c, 0xFFFFFFFFu);
    EXPECT_EQ(b.GetFrame(&v), kTitleNoRecord);
    EXPECT_EQ(v, 0);
    v = 7;
    EXPECT_EQ(b.GetIconType(&v), kTitleNoRecord);
    EXPECT_EQ(v, 0);
}

TEST_F(TitleSlotTest, AMissingTableShowsOneBoxAndEveryTitleStaysEmpty) {
    // SetUp has already pointed the table at a good root, so the instance is dropped again and the
    // root changed before the first Set.
    ByulhoDataMgt::DestroyForTests();
    ByulhoDataMgt::SetInstallRootSource([] { return std::string("missing"); });
    Byulho slots[3];
    for (int i = 0; i < 3; ++i) {
        slots[i].Set(i, 1, 0, 0);
        EXPECT_FALSE(slots[i].HasRecord());
    }
    // Three slots ask for the table, but the failed load is reported once.
    EXPECT_EQ(data_.BoxTexts().size(), 1u);
}

}  // namespace
