/*
 * Checks the rank and propensity tables as plain functions, then the titles the status window
 * makes from them. SetRankGrade turns points into a grade, picks the title text by the character's
 * side and writes both to the character; for the own id it also keeps item 1 of the titles
 * drop-down in step. PremiumServiceFlag is a global that lowers thresholds, so the tests that set
 * it put it back to 0.
 */
#include <gtest/gtest.h>

#include "ui/CheckBoxes.h"
#include "windows/status/RankGrades.h"
#include "windows/status/StatusFixture.h"

namespace {

using status_test::StatusFixture;

// Grades 2, 3 and 5 begin one above the round number (1000 is grade 1, 1001 is 2), while 6 and 7
// begin on it: 599999 is 5, 600000 is 6. RankGradeOf gives the same grades with and without the
// benefit.
TEST(RankGrades, FixedThresholdsWithTheirBoundaries) {
    const struct {
        int32_t points;
        int grade;
    } cases[] = {{-5, 1},      {0, 1},       {1000, 1},      {1001, 2},     {15000, 2},
                 {15001, 3},   {50001, 4},   {100000, 4},    {100001, 5},   {599999, 5},
                 {600000, 6},  {1199999, 6}, {1200000, 7},   {2000000000, 7}};
    for (bool benefit : {false, true}) {
        PremiumServiceFlag = benefit ? 1 : 0;
        for (const auto& c : cases)
            EXPECT_EQ(RankGradeOf(c.points), c.grade) << c.points << " benefit " << benefit;
    }
    PremiumServiceFlag = 0;
}

// GetRankGrade follows the flag: the benefit takes a tenth off, so 1000 becomes 900 and 901 points
// are grade 2 with it but grade 1 without. Grades outside 1 to 7, here 8 and -1, have threshold 0.
TEST(RankGrades, ThePcRoomBenefitLowersTheThresholdsInForce) {
    const struct {
        bool benefit;
        int32_t points;
        int grade;
    } grades[] = {{false, 900, 1}, {false, 901, 1}, {true, 900, 1}, {true, 901, 2},
                  {true, 540000, 6}, {false, 540000, 5}, {true, 1080000, 7}};
    for (const auto& c : grades) {
        PremiumServiceFlag = c.benefit ? 1 : 0;
        EXPECT_EQ(GetRankGrade(c.points), c.grade) << c.points << " benefit " << c.benefit;
    }
    const struct {
        int grade;
        int32_t fixed, benefit;
    } thresholds[] = {{1, 0, 0},         {2, 1000, 900},       {5, 100000, 90000},
                      {7, 1200000, 1080000}, {8, 0, 0},        {-1, 0, 0}};
    for (const auto& t : thresholds) {
        PremiumServiceFlag = 0;
        EXPECT_EQ(GetRankGradeThreshold(t.grade), t.fixed) << t.grade;
        PremiumServiceFlag = 1;
        EXPECT_EQ(GetRankGradeThreshold(t.grade), t.benefit) << t.grade;
    }
    PremiumServiceFlag = 0;
}

TEST(RankGrades, TitleTextsBySide) {
    // Indexed by grade minus one; 0 means no title. The two sets differ from grade 4 on, and sides
    // 0 and 2 share the second.
    const int side1[] = {0, 2106, 2101, 2107, 2108, 2109, 2110};
    const int other[] = {0, 2106, 2101, 2102, 2103, 2104, 2105};
    for (int g = 1; g <= 7; ++g) {
        EXPECT_EQ(RankTitleText(g, 1), side1[g - 1]) << g;
        EXPECT_EQ(RankTitleText(g, 2), other[g - 1]) << g;
        EXPECT_EQ(RankTitleText(g, 0), other[g - 1]) << g;
    }
    EXPECT_EQ(RankTitleText(8, 1), 0);
}

TEST(PropensityMarks, LevelsTextsAndColours) {
    // The lower end of a level is inclusive: -500 is level 1, -501 is level 2. Below -30000 just
    // the colour goes back to white, while level and text stay at 4 and 2188. INT32_MIN has no
    // positive counterpart in 32 bits, so negating it would overflow.
    const struct {
        int32_t p;
        int level, text;
        uint32_t colour;
    } cases[] = {{0, 0, 0, 0xFFFFFFFFu},          {5, 0, 0, 0xFFFFFFFFu},
                 {-1, 1, 2185, 0xFFFFDCDEu},      {-500, 1, 2185, 0xFFFFDCDEu},
                 {-501, 2, 2186, 0xFFFF9AA0u},    {-5000, 2, 2186, 0xFFFF9AA0u},
                 {-5001, 3, 2187, 0xFFFF4753u},   {-10001, 4, 2188, 0xFFFF0000u},
                 {-30000, 4, 2188, 0xFFFF0000u},  {-30001, 4, 2188, 0xFFFFFFFFu},
                 {INT32_MIN, 4, 2188, 0xFFFFFFFFu}};
    for (const auto& c : cases) {
        EXPECT_EQ(PropensityLevel(c.p), c.level) << c.p;
        EXPECT_EQ(PropensityTextNumber(c.p), c.text) << c.p;
        EXPECT_EQ(PropensityColour(c.p), c.colour) << c.p;
    }
}

TEST_F(StatusFixture, PropensityTextComesFromTheTextTable) {
    EXPECT_STREQ(InterStatus::GetPropensityText(-500), "<2185>");
    EXPECT_STREQ(InterStatus::GetPropensityText(0), "");
    EXPECT_EQ(InterStatus::GetColourOfPropensity(-30001), 0xFFFFFFFFu);
}

TEST_F(StatusFixture, SetRankGradeGivesTheCharacterItsGradeAndTitle) {
    Pinokio other;
    other.objectId = 12;
    other.m_warSide = 2;
    // 60000 points are grade 4, which reads 2102 for side 2 and, once the side is changed below,
    // 2107 for side 1.
    Status().SetRankGrade(60000, 12);
    EXPECT_EQ(other.m_rankTitle, 4);
    EXPECT_STREQ(other.m_rankTitleText, "<2102>");
    // Not the own character: the drop-down keeps its one item.
    EXPECT_EQ(Status().titles->GetCount(), 1);
    other.m_warSide = 1;
    Status().SetRankGrade(60000, 12);
    EXPECT_STREQ(other.m_rankTitleText, "<2107>");
    Status().SetRankGrade(1000, 12);
    EXPECT_EQ(other.m_rankTitle, 1);
    EXPECT_STREQ(other.m_rankTitleText, "");
}

TEST_F(StatusFixture, SetRankGradeWithoutACharacterChangesNothing) {
    // The own record holds enough points for a title, so an update that reached the own character
    // by mistake would show as a second item.
    OwnCharacterInfo().rankPoints = 60000;
    Status().SetRankGrade(60000, 55);  // no object
    Status().SetRankGrade(60000, 99);  // the recording player: not a character object
    EXPECT_EQ(Status().titles->GetCount(), 1);
}

TEST_F(StatusFixture, TheOwnTitleIsTheDropDownsSecondItem) {
    ComboBox& titles = *Status().titles;
    OwnCharacterInfo().rankPoints = 60000;
    Status().SetRankGrade(60000, ownId);
    ASSERT_EQ(titles.GetCount(), 2);
    EXPECT_STREQ(titles.Item(1).text, "<2107>");
    EXPECT_STREQ(own->m_rankTitleText, "<2107>");
    titles.SetCurSel(1);
    // 800 points in the record: item 1 goes and the title stays empty.
    OwnCharacterInfo().rankPoints = 800;
    Status().SetRankGrade(800, ownId);
    EXPECT_EQ(titles.GetCount(), 1);
    EXPECT_STREQ(own->m_rankTitleText, "");
    EXPECT_EQ(own->m_rankTitle, 1);
    // The selection never points past the items left.
    OwnCharacterInfo().rankPoints = 2000;
    titles.SetCurSel(0);
    Status().SetRankGrade(2000, ownId);
    EXPECT_STREQ(titles.Item(1).text, "<2106>");
}

TEST_F(StatusFixture, TheObservedTitleReplacesItemOne) {
    ComboBox& titles = *Status().titles;
    // 700000 points are grade 6: 2109 for side 1, 2104 for side 2. The item is replaced, so the
    // count stays 2, and a grade without a title shows text 301 here, where the own title would
    // lose its item.
    Status().SetObservedRankTitle(700000, 1);
    ASSERT_EQ(titles.GetCount(), 2);
    EXPECT_STREQ(titles.Item(1).text, "<2109>");
    Status().SetObservedRankTitle(700000, 2);
    ASSERT_EQ(titles.GetCount(), 2);
    EXPECT_STREQ(titles.Item(1).text, "<2104>");
    Status().SetObservedRankTitle(10, 2);
    ASSERT_EQ(titles.GetCount(), 2);
    EXPECT_STREQ(titles.Item(1).text, "<301>");
}

TEST_F(StatusFixture, EveryCharacterRecordReachesSetRankGradeThroughTheManager) {
    Pinokio other;
    other.objectId = 12;
    // One argument carries both numbers: points in the upper 32 bits, object id in the lower.
    // 20000 points for object 12 give grade 3.
    manager->Query(InterfaceWindowSlot::kInterStatus, InterfaceQuery::kSetRankGrade,
                   static_cast<intptr_t>((uint64_t{20000} << 32) | 12u));
    EXPECT_EQ(other.m_rankTitle, 3);
    EXPECT_EQ(manager->Query(InterfaceWindowSlot::kInterStatus, InterfaceQuery::kRankGrade, 1001),
              2);
}

}  // namespace
