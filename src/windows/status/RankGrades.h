#pragma once
// Rank points into a rank grade 1..7 and its title text, propensity into its mark and colour.
// The status window owns them; the character records, the chat lines and the item tooltips use
// them through the status window's links.
#include <cstdint>

// The grade by the fixed thresholds, whatever the PC-room benefit.
int RankGradeOf(int32_t points);
// The grade by the thresholds in force: 90 % of the fixed ones while the PC-room benefit is on.
int GetRankGrade(int32_t points);
// The points grade 2..7 starts above (in force as GetRankGrade); 0 for any other grade.
int32_t GetRankGradeThreshold(int grade);
// The title text number of a grade for a side (0: no title, grade 1 and outside 2..7).
int RankTitleText(int grade, int side);

// 0 neutral (0 and above), 1..4 ever worse.
int PropensityLevel(int32_t propensity);
// The mark's text number (0: no mark) and its ARGB colour; below -30,000 the mark of level 4
// stays while the colour is white again.
int PropensityTextNumber(int32_t propensity);
uint32_t PropensityColour(int32_t propensity);

// The PC-room benefit switches the thresholds in force (set by the benefit answer).
bool PcRoomBenefitActive();
