// The set-item table: the file written by the writer and read back, the step of a wearer by the
// pieces it wears, the effect of its faction, and the files that are cut or refused.
#include "effect/SetItemEffects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "fakes/LogCapture.h"

namespace {

// The worn items: record r's item number at byte 8.
std::vector<uint8_t> Wearing(const std::vector<std::pair<int, int64_t>>& worn) {
    std::vector<uint8_t> eq(30 * kSetItemRecordSize, 0);
    for (auto [record, number] : worn)
        std::memcpy(eq.data() + record * kSetItemRecordSize + 8, &number, 8);
    return eq;
}

SetItemSet DemoSet(int32_t key, int32_t steps) {
    SetItemSet s;
    s.key = key;
    s.stepCount = steps;
    for (int n = 1; n <= steps; ++n) {
        s.steps[0].push_back("jung" + std::to_string(n) + ".fx");
        s.steps[1].push_back("sa" + std::to_string(n) + ".fx");
    }
    // Columns pair with records 3, 5, 0, 1, 2, 4.
    s.rows.push_back({1001, 1002, 1003, 1004, 1005, 1006});
    s.rows.push_back({2001, 2002, 0, 0, 0, 0});
    return s;
}

// Fake effects: the loader hands out the path's index in a list, clones are counted.
struct Table {
    std::vector<std::string> loaded;
    int clones = 0, released = 0;
    SetItemStepTable table{nullptr,
                           [this](const std::string& p) {
                               loaded.push_back(p);
                               return reinterpret_cast<CFXManager*>(
                                   static_cast<uintptr_t>(loaded.size()));
                           },
                           [this](CFXManager* fx) {
                               ++clones;
                               return fx;
                           },
                           [this](CFXManager*) { ++released; }};
    std::string Step(CFXManager* fx) const {
        const auto i = reinterpret_cast<uintptr_t>(fx);
        return i ? loaded[i - 1] : std::string("none");
    }
};

TEST(SetItemEffects, TheStepGrowsWithThePiecesWornAndFollowsTheFaction) {
    Table t;
    ASSERT_TRUE(t.table.LoadText(WriteSetItemXml({DemoSet(100, 5)})));
    struct Case {
        std::vector<std::pair<int, int64_t>> worn;
        int faction;
        std::string step;
    } cases[] = {
        {{{3, 1001}}, 1, "none"},                                      // one piece
        {{{3, 1001}, {5, 1002}}, 1, "..\\datas\\FX\\jung1.fx"},        // two: step 1
        {{{3, 1001}, {5, 1002}}, 2, "..\\datas\\FX\\sa1.fx"},          // the other faction
        {{{3, 1001}, {5, 21002}}, 1, "..\\datas\\FX\\jung1.fx"},       // +20000 matches
        {{{3, 1001}, {5, 1002}, {0, 1003}, {1, 1004}, {2, 1005}, {4, 1006}},
         1,
         "..\\datas\\FX\\jung5.fx"},                                   // six: step 5
        {{{3, 1001}, {5, 1002}, {0, 1003}}, 0, "none"},                // faction 0
        {{{0, 1001}, {1, 1002}}, 1, "none"},                           // wrong records
        {{{3, 2001}, {5, 2002}}, 1, "..\\datas\\FX\\jung1.fx"},        // the second row
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> eq = Wearing(c.worn);
        EXPECT_EQ(t.Step(t.table.CreateSetItemEffect(100, eq.data(), eq.size(), c.faction)),
                  c.step);
    }
    // A missing key gives nothing.
    const std::vector<uint8_t> eq = Wearing({{3, 1001}, {5, 1002}});
    EXPECT_EQ(t.table.CreateSetItemEffect(101, eq.data(), eq.size(), 1), nullptr);
}

TEST(SetItemEffects, EmptyColumnsNeverMatchAndABestAboveTheStepsGivesNothing) {
    Table five;
    ASSERT_TRUE(five.table.LoadText(WriteSetItemXml({DemoSet(100, 5)})));
    // Nothing worn: the second row's four empty columns must not count as pieces.
    const std::vector<uint8_t> none = Wearing({});
    EXPECT_EQ(five.table.CreateSetItemEffect(100, none.data(), none.size(), 1), nullptr);
    Table t;
    ASSERT_TRUE(t.table.LoadText(WriteSetItemXml({DemoSet(100, 2)})));
    // Four pieces make best 3, above the two steps.
    const std::vector<uint8_t> four = Wearing({{3, 1001}, {5, 1002}, {0, 1003}, {1, 1004}});
    EXPECT_EQ(t.table.CreateSetItemEffect(100, four.data(), four.size(), 1), nullptr);
    // A record array too short for the paired records reads nothing past its end.
    EXPECT_EQ(t.table.CreateSetItemEffect(100, four.data(), 100, 1), nullptr);
}

TEST(SetItemEffects, ARowWithoutItsLastCommaKeepsFiveNumbers) {
    std::vector<SetItemSet> sets;
    ASSERT_TRUE(ParseSetItemXml("<r><s><EnumUID>7</EnumUID><Step_Count>1</Step_Count>"
                                "<Item><a>1,2,3,4,5,6</a><b></b></Item></s></r>",
                                sets));
    ASSERT_EQ(sets.size(), 1u);
    ASSERT_EQ(sets[0].rows.size(), 1u);  // the empty element adds no row
    EXPECT_EQ(sets[0].rows[0], (std::array<int64_t, 6>{1, 2, 3, 4, 5, 0}));
}

TEST(SetItemEffects, ElevenStepsAndFiftyOneRowsAreCutWithALogLine) {
    fakes::LogCapture log;
    SetItemSet s = DemoSet(100, 11);
    s.rows.assign(51, {3000, 3001, 0, 0, 0, 0});
    s.rows[50] = {4000, 4001, 0, 0, 0, 0};
    Table t;
    ASSERT_TRUE(t.table.LoadText(WriteSetItemXml({s})));
    const SetItemEntry* e = t.table.Find(100);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->set.stepCount, 10);
    EXPECT_EQ(e->set.rows.size(), 50u);
    EXPECT_EQ(t.loaded.size(), 20u);  // ten steps of each faction
    // The cut row is gone: its pieces give nothing.
    const std::vector<uint8_t> eq = Wearing({{3, 4000}, {5, 4001}});
    EXPECT_EQ(t.table.CreateSetItemEffect(100, eq.data(), eq.size(), 1), nullptr);
    const auto lines = log.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "set item 100 : 11 steps cut to 10"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "set item 100 : rows cut to 50"), 1);
}

TEST(SetItemEffects, AMalformedFileGivesOneWarningAndNoEffects) {
    fakes::LogCapture log;
    Table t;
    ASSERT_TRUE(t.table.LoadText(WriteSetItemXml({DemoSet(100, 2)})));
    EXPECT_FALSE(t.table.LoadText("<r><s><EnumUID>100</EnumUID>"));
    EXPECT_EQ(t.table.Count(), 0u);
    EXPECT_EQ(t.released, 4);  // the earlier sets' effects are freed
    const std::vector<uint8_t> eq = Wearing({{3, 1001}, {5, 1002}});
    EXPECT_EQ(t.table.CreateSetItemEffect(100, eq.data(), eq.size(), 1), nullptr);
    const auto lines = log.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), kSetItemWarning), 1);
}

}  // namespace
