/*
 * Checks that option tables written by the test writers come back intact through
 * LoadExpansionOptions and the three find functions, and that damaged files give a fixed outcome.
 * Sample builds the tables, a datawriters function turns them into bytes, and Load stores the
 * bytes and runs the loader. Results are then read from the shared tables behind
 * ExpansionOptions() and from the boxes and log lines that the fixture collects.
 */
#include "framework/ExpansionOption.h"

#include <gtest/gtest.h>

#include "fakes/DataFixture.h"
#include "framework/DataHooks.h"
#include "platform/fs/FileSystem.h"

namespace {

ExpansionOptionTables Sample() {
    ExpansionOptionTables t;
    for (int i = 0; i < 26; ++i) {
        ExpansionOptionEntry1 e;
        e.texts[0] = "opt" + std::to_string(i);
        e.texts[3] = "\xc4\x90";
        // No value repeats: entry 3 holds 30 to 35 and entry 4 holds 40 to 45, so a swapped field
        // or entry cannot pass.
        for (int v = 0; v < 6; ++v)
            e.values[v] = static_cast<uint32_t>(i * 10 + v);
        t.table1[i] = e;
    }
    ExpansionOptionEntry2 e2;
    e2.id = 77;
    e2.value1 = 1;
    e2.text = "two";
    e2.value2 = 2;
    e2.value3 = 0xFFFFFFFF;
    e2.pairs = {{0, {5, 6}}, {1, {7, 8}}};
    e2.singles = {{0, 9}, {1, 10}, {2, 11}};
    t.table2[0] = e2;
    // The same object is reused, so record 78 keeps the text, values and singles of 77 and differs
    // only in its id and its empty pairs.
    e2.id = 78;
    e2.pairs.clear();
    t.table2[1] = e2;
    t.table3[0] = {"three", {1, 2, 3}};
    return t;
}

class ExpansionOptionTest : public ::testing::Test {
protected:
    void Load(const datawriters::Bytes& b) {
        // The tables are shared between loads. Resetting them first makes the counts checked later
        // stem from this load alone.
        fakes::ResetDataGlobals();
        data.Write("ExpansionOption.Cfg", b);
        LoadExpansionOptions();
    }
    fakes::DataFixture data;
};

TEST_F(ExpansionOptionTest, TablesRoundTripFieldByField) {
    const ExpansionOptionTables src = Sample();
    Load(datawriters::ExpansionOptionFile(src));
    const ExpansionOptionTables& t = ExpansionOptions();
    ASSERT_EQ(t.table1.size(), src.table1.size());
    for (const auto& [k, e] : src.table1) {
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(t.table1.at(k).texts[i], e.texts[i]);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(t.table1.at(k).values[i], e.values[i]);
    }
    ASSERT_EQ(t.table2.size(), 2u);
    const ExpansionOptionEntry2* e = FindExpansionOptionById(77);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->value1, 1u);
    EXPECT_EQ(e->text, "two");
    EXPECT_EQ(e->value2, 2u);
    EXPECT_EQ(e->value3, 0xFFFFFFFFu);
    EXPECT_EQ(e->pairs, src.table2.at(0).pairs);
    EXPECT_EQ(e->singles, src.table2.at(0).singles);
    EXPECT_TRUE(FindExpansionOptionById(78)->pairs.empty());
    EXPECT_EQ(FindExpansionOptionById(79), nullptr);
    EXPECT_EQ(FindExpansionOptionByPosition(0)->texts[0], "opt3");
    // Positions do not follow the keys by a fixed offset: position 0 gives entry 3, but position
    // 17 gives entry 24, not 20.
    EXPECT_EQ(FindExpansionOptionByPosition(17)->texts[0], "opt24");
    EXPECT_EQ(FindExpansionOptionByPosition(18), nullptr);
    EXPECT_EQ(FindExpansionOptionByKey(0)->text, "three");
    EXPECT_EQ(FindExpansionOptionByKey(0)->values[2], 3u);
    EXPECT_EQ(FindExpansionOptionByKey(1), nullptr);
    EXPECT_TRUE(data.BoxTexts().empty());
}

TEST_F(ExpansionOptionTest, BrokenFiles) {
    const datawriters::Bytes good = datawriters::ExpansionOptionFile(Sample());
    datawriters::Bytes hugeCount = good;
    // The count of table 1 sits behind the code and the unused word; scrambled in place.
    hugeCount[11] ^= 0x7F;
    struct Case {
        const char* what;
        datawriters::Bytes bytes;
        const char* box;
        size_t table1;
    };
    const std::vector<Case> cases = {
        {"empty", {}, "ExpansionOption.Cfg file Error|Error", 0},
        {"wrong code", datawriters::ExpansionOptionFile(Sample(), 1),
         "ExpansionOption.Cfg Code Error|Error", 0},
        {"inside the code", fakes::DataFixture::Cut(good, 2),
         "ExpansionOption.Cfg Code Error|Error", 0},
        {"all counts 0", datawriters::ExpansionOptionFile({}), nullptr, 0},
        {"inside table 1", fakes::DataFixture::Cut(good, 200), nullptr,
         6},  // the sixth one partial
        {"inside table 2", fakes::DataFixture::Cut(good, good.size() - 30), nullptr, 26},
        // The rest of the file is read as table-1 entries, and the loader stops at its end.
        {"huge count", hugeCount, nullptr, 28},
    };
    for (const Case& c : cases) {
        Load(c.bytes);
        auto boxes = data.BoxTexts();
        // Just an empty file or a bad code is shown to the user. A file cut short later on loads
        // what it has without a box.
        if (c.box) {
            EXPECT_EQ(boxes, std::vector<std::string>{c.box}) << c.what;
        } else {
            EXPECT_TRUE(boxes.empty()) << c.what;
        }
        EXPECT_EQ(ExpansionOptions().table1.size(), c.table1) << c.what;
    }
    // The log is searched once, after all cases; the line comes from a count that is larger than
    // the file can hold.
    EXPECT_TRUE(data.LogContains("ExpansionOption.Cfg: table 1 announces"));
}

}  // namespace
