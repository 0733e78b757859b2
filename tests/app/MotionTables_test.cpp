/*
 * Dirties two index slots, runs the motion table fill once and reads both tables back, which pins
 * the values it writes and the entries it must leave as they were.
 */
#include "app/MotionTables.h"

#include <gtest/gtest.h>

namespace {
// The fill lays the table out as rows of 16 columns.
int At(int row, int column) { return row * 16 + column; }
}  // namespace

TEST(MotionTables, FillWritesTheBuiltInValues) {
    MotionIndexTable()[At(0, 0)] = 7;  // the fill overwrites earlier values
    MotionIndexTable()[700] = 9;                      // and leaves entries past the rows alone
    FillMotionTables();
    const uint16_t* t = MotionIndexTable();
    EXPECT_EQ(t[0], 101);
    EXPECT_EQ(t[1], 102);
    EXPECT_EQ(t[700], 9);
    for (int row : {8, 25})
        for (int c = 0; c < 16; ++c) EXPECT_EQ(t[row * 16 + c], 0) << row;
    // Each case is addressed by row and column: {5, 6, 116} reads entry 5 * 16 + 6 = 86.
    struct Case {
        int row, column, value;
    } cases[] = {{0, 8, 103}, {5, 6, 116}, {18, 9, 123}, {36, 15, 0}, {36, 8, 164}, {23, 14, 137}};
    for (const auto& c : cases) EXPECT_EQ(t[At(c.row, c.column)], c.value);
    struct Extra {
        int index, value;
    } extras[] = {{856, 101}, {857, 102}, {858, 150}, {859, 150}, {860, 0},
                  {862, 122}, {863, 123}, {864, 151}, {865, 164}};
    for (const auto& e : extras) EXPECT_EQ(t[e.index], e.value) << e.index;

    const uint16_t* g = MotionGroupTable();
    // The group table is flat, ten entries to a set and four sets to a group, so (1 * 4 + 3) * 10
    // + 7 is entry 77.
    EXPECT_EQ(g[(0 * 4 + 0) * 10 + 1], 113);
    EXPECT_EQ(g[(1 * 4 + 0) * 10 + 0], 126);
    EXPECT_EQ(g[(1 * 4 + 3) * 10 + 7], 300);
    EXPECT_EQ(g[(1 * 4 + 3) * 10 + 8], 0);
}
