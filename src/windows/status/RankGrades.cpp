/*
 * Turns rank points into grades and title text numbers, and propensity into a level, text number
 * and colour. The functions keep no state; the grade and threshold in force depend on
 * PremiumServiceFlag, read anew at each call.
 */
#include "windows/status/RankGrades.h"

#include "windows/slots/SlotLinks.h"

namespace {

constexpr int32_t kFixed[6] = {1000, 15000, 50000, 100000, 600000, 1200000};
constexpr int32_t kBenefit[6] = {900, 13500, 45000, 90000, 540000, 1080000};

// "Greater than" at the lower four boundaries, "at least" at the upper two: 100,000 points is
// still grade 4 while 600,000 is already grade 6.
int GradeBy(const int32_t (&t)[6], int32_t p) {
    if (p <= t[0]) return 1;
    if (p <= t[1]) return 2;
    if (p <= t[2]) return 3;
    if (p <= t[3]) return 4;
    if (p < t[4]) return 5;
    if (p < t[5]) return 6;
    return 7;
}

}  // namespace

bool PcRoomBenefitActive() {
    return PremiumServiceFlag != 0;
}

int RankGradeOf(int32_t points) {
    return GradeBy(kFixed, points);
}

int GetRankGrade(int32_t points) {
    // With 95,000 points the grade is 4 normally and 5 under the benefit, whose boundary is
    // 90,000.
    return GradeBy(PcRoomBenefitActive() ? kBenefit : kFixed, points);
}

int32_t GetRankGradeThreshold(int grade) {
    if (grade < 2 || grade > 7)
        return 0;
    // Grade 2 uses the first entry, so grade 6 reads index 4: 600,000, or 540,000 under the
    // benefit.
    return (PcRoomBenefitActive() ? kBenefit : kFixed)[grade - 2];
}

int RankTitleText(int grade, int side) {
    static constexpr int kSide1[8] = {0, 0, 2106, 2101, 2107, 2108, 2109, 2110};
    static constexpr int kOther[8] = {0, 0, 2106, 2101, 2102, 2103, 2104, 2105};
    if (grade < 2 || grade > 7)
        return 0;
    // The sides share the titles of grades 2 and 3 and differ from grade 4 on.
    return side == 1 ? kSide1[grade] : kOther[grade];
}

int PropensityLevel(int32_t p) {
    if (p >= 0) return 0;
    if (p >= -500) return 1;
    if (p >= -5000) return 2;
    if (p >= -10000) return 3;
    return 4;
}

int PropensityTextNumber(int32_t p) {
    const int level = PropensityLevel(p);
    // Levels 1 to 4 give 2185 to 2188.
    return level == 0 ? 0 : 2184 + level;
}

uint32_t PropensityColour(int32_t p) {
    static constexpr uint32_t kColours[5] = {0xFFFFFFFFu, 0xFFFFDCDEu, 0xFFFF9AA0u, 0xFFFF4753u,
                                             0xFFFF0000u};
    // -30,000 itself is still red.
    if (p < -30000)
        return 0xFFFFFFFFu;
    return kColours[PropensityLevel(p)];
}
