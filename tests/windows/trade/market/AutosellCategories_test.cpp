// The market's category file and drop-downs: the reader over good, cut, wrong-version and
// missing files (the missing one ends the client and leaves no file behind), the trees the
// levels build, the filling of the five drop-downs with the extra lists and the range rule,
// and the following and blocking of the update pass.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fakes/DataFixture.h"
#include "framework/DataHooks.h"
#include "framework/MemArchive.h"
#include "framework/MsgTable.h"
#include "platform/fs/FileSystem.h"
#include "ui/CheckBoxes.h"
#include "windows/trade/market/AutosellCategories.h"

namespace {

using Row = datawriters::MarketCategoryRow;

// The descrambled bytes the reader parses.
std::vector<uint8_t> Plain(const std::vector<Row>& rows, uint32_t version = 4688) {
    datawriters::Bytes b = datawriters::MarketCategoryFile(rows, version);
    MemArchive ar(MemArchive::kModeRead, b.data(), static_cast<int>(b.size()));
    ar.Descramble(ar.size());
    return b;
}

const std::vector<Row> kDemo = {
    {"0", "H1", "0"},      {"0", "H2", "0"},      {"0", "H3", "0"},    {"0", "H4", "0"},
    {"0", "H5", "0"},      {"1", "Gear", "1"},    {"11", "Coat", "2"}, {"111", "Cloth", "3"},
    {"2", "Potion", "1"},  {"21", "Heal", "2"},   {"211", "Red", "3"}, {"4", "Level", "1"},
    {"41", "Any", "2"},    {"411", "All", "3"},   {"4111", "10~20", "4"},
    {"4112", "35", "4"},   {"41121", "Top", "5"}, {"601", "Plain", "6"},
    {"602", "Rare", "6"},  {"701", "Low", "7"},   {"702", "High", "7"},
};

std::vector<std::string> Names(const CategoryNode& n) {
    std::vector<std::string> out;
    for (const auto& c : n.children)
        out.emplace_back(c->name);
    return out;
}

TEST(AutosellCategoryFile, LevelsBuildTheFourTrees) {
    CategoryTrees t;
    const std::vector<uint8_t> b = Plain(kDemo);
    ASSERT_EQ(ParseCategoryFile(b.data(), b.size(), &t), CategoryFileStatus::kOk);
    EXPECT_EQ(Names(t.headers), (std::vector<std::string>{"H1", "H2", "H3", "H4", "H5"}));
    EXPECT_EQ(Names(t.tree), (std::vector<std::string>{"Gear", "Potion", "Level"}));
    EXPECT_EQ(Names(*t.tree.Child(0)), std::vector<std::string>{"Coat"});
    EXPECT_EQ(Names(*t.tree.Child(0)->Child(0)), std::vector<std::string>{"Cloth"});
    EXPECT_EQ(t.tree.Child(1)->Child(0)->Child(0)->id, 211);
    EXPECT_EQ(Names(t.extraA), (std::vector<std::string>{"Plain", "Rare"}));
    EXPECT_EQ(Names(t.extraB), (std::vector<std::string>{"Low", "High"}));

    // 1, 2, 3, 2: the second level-2 row goes back under the level-1 row; 1, 2, 4 keeps the
    // jump; a level-2 row before any level-1 row ends the reading; level 8 is dropped.
    const struct {
        std::vector<Row> rows;
        std::string path;  // names from the root down the last children
        size_t top;
    } cases[] = {
        {{{"1", "A", "1"}, {"2", "B", "2"}, {"3", "C", "3"}, {"4", "D", "2"}}, "A/D", 1},
        {{{"1", "A", "1"}, {"2", "B", "2"}, {"3", "C", "4"}}, "A/B/C", 1},
        {{{"2", "B", "2"}, {"1", "A", "1"}}, "", 0},
        {{{"1", "A", "1"}, {"9", "X", "8"}, {"2", "B", "2"}}, "A/B", 1},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> bytes = Plain(c.rows);
        ASSERT_EQ(ParseCategoryFile(bytes.data(), bytes.size(), &t), CategoryFileStatus::kOk);
        EXPECT_EQ(t.tree.Count(), c.top) << c.path;
        std::string path;
        for (const CategoryNode* n = &t.tree; n->Count(); n = n->children.back().get())
            path += (path.empty() ? "" : "/") + std::string(n->children.back()->name);
        EXPECT_EQ(path, c.path);
    }
}

TEST(AutosellCategoryFile, EveryCutAndAWrongVersionStayInsideTheBuffer) {
    const std::vector<uint8_t> good = Plain(kDemo);
    CategoryTrees t;
    for (size_t n = 0; n <= good.size(); ++n) {
        // A copy of exactly n bytes: reading past it is what the sanitizers would catch.
        std::unique_ptr<uint8_t[]> cut(new uint8_t[n ? n : 1]);
        std::memcpy(cut.get(), good.data(), n);
        const CategoryFileStatus s = ParseCategoryFile(cut.get(), n, &t);
        if (n < 4) {
            EXPECT_EQ(s, CategoryFileStatus::kWrongVersion) << n;
        }
        EXPECT_LE(t.tree.Count(), 3u) << n;
    }
    // A row count far beyond the rows present reads what is there.
    std::vector<uint8_t> huge = good;
    huge[8] = huge[9] = huge[10] = 0xFF;
    huge[11] = 0x7F;
    ASSERT_EQ(ParseCategoryFile(huge.data(), huge.size(), &t), CategoryFileStatus::kOk);
    EXPECT_EQ(t.tree.Count(), 3u);
    // Another version: nothing is kept, and the reason is logged.
    fakes::DataFixture data;
    const std::vector<uint8_t> old = Plain(kDemo, 4687);
    EXPECT_EQ(ParseCategoryFile(old.data(), old.size(), &t), CategoryFileStatus::kWrongVersion);
    EXPECT_EQ(t.tree.Count(), 0u);
    EXPECT_EQ(t.headers.Count(), 0u);
    EXPECT_TRUE(data.LogContains("ASCategory.cfg: version 4687, 4688 expected"));
}

class DropDowns : public ::testing::Test {
public:
    MarketCategories c;
    std::vector<std::unique_ptr<ComboBox>> boxes;
    DropDowns() {
        ResetTextTables();
        std::strcpy(MainTextTable().GetText(kNoCategoryText), "---");
        for (int k = 0; k < kMarketCategoryLevels; ++k) {
            boxes.emplace_back(new ComboBox(0, 0, 167, 20, nullptr, nullptr));
            c.boxes[k] = boxes.back().get();
        }
        const std::vector<uint8_t> b = Plain(kDemo);
        ParseCategoryFile(b.data(), b.size(), &c.trees);
    }
    ~DropDowns() override { ResetTextTables(); }
    std::vector<std::string> Entries(int k) const {
        std::vector<std::string> out;
        for (int i = 0; i < boxes[k]->GetCount(); ++i)
            out.push_back(std::string(boxes[k]->Item(i).text) +
                          (boxes[k]->Item(i).choosable ? "" : "!"));
        return out;
    }
    void Choose(int k, int position) {
        boxes[k]->SetCurSel(position);
        EXPECT_TRUE(c.FollowSelections());
    }
    std::vector<int32_t> Values() const { return {c.value, c.value + kMarketCategoryLevels}; }
};

TEST_F(DropDowns, TheChoicesCascadeAndOfferTheExtraLists) {
    c.FillCategoryDropDowns();
    EXPECT_EQ(Entries(0), (std::vector<std::string>{"H1", "Gear", "Potion", "Level"}));
    EXPECT_EQ(Entries(1), (std::vector<std::string>{"H2", "---!"}));
    EXPECT_EQ(Entries(4), (std::vector<std::string>{"H5", "---!"}));
    EXPECT_EQ(Values(), (std::vector<int32_t>{0, 0, 0, 0, 0}));

    // Gear (selection 1 = 1): the childless level-3 category offers list A at level 4, and each
    // of those list B at level 5.
    Choose(0, 1);
    EXPECT_EQ(Entries(1), (std::vector<std::string>{"H2", "Coat"}));
    Choose(1, 1);
    Choose(2, 1);
    EXPECT_EQ(Entries(3), (std::vector<std::string>{"H4", "Plain", "Rare"}));
    Choose(3, 2);
    EXPECT_EQ(Entries(4), (std::vector<std::string>{"H5", "Low", "High"}));
    Choose(4, 2);
    EXPECT_EQ(Values(), (std::vector<int32_t>{1, 11, 111, 602, 702}));
    // Copies are made once, however often the level is refilled.
    c.FillCategoryDropDowns();
    EXPECT_EQ(c.trees.tree.Child(0)->Child(0)->Child(0)->Count(), 2u);

    // A change of drop-down 2 sends 3 to 5 back to their headers.
    Choose(1, 0);
    EXPECT_EQ(Values(), (std::vector<int32_t>{1, 0, 0, 0, 0}));
    EXPECT_EQ(c.selection[2], 0);
    EXPECT_EQ(Entries(2), (std::vector<std::string>{"H3", "---!"}));

    // Selection 1 = 3 ("Level", the third top entry) is no range choice; 4 would be. The range
    // rule is checked on a fourth top entry below.
    c.ResetCategories();
    EXPECT_EQ(Values(), (std::vector<int32_t>{0, 0, 0, 0, 0}));
    EXPECT_EQ(boxes[0]->GetCurSel(), 0);
}

TEST_F(DropDowns, ARangeNameGivesValuesFourAndFive) {
    // A fourth top category makes "Level" selection 4, where level-4 names are ranges.
    std::vector<Row> rows = kDemo;
    rows.insert(rows.begin() + 11, {{"3", "Other", "1"}});
    const std::vector<uint8_t> b = Plain(rows);
    ParseCategoryFile(b.data(), b.size(), &c.trees);
    c.FillCategoryDropDowns();
    Choose(0, 4);
    Choose(1, 1);
    Choose(2, 1);
    Choose(3, 1);  // "10~20"
    EXPECT_EQ(Values(), (std::vector<int32_t>{4, 41, 411, 10, 20}));
    Choose(3, 2);  // "35": both bounds; its child "Top" then replaces value 5
    EXPECT_EQ(Values(), (std::vector<int32_t>{4, 41, 411, 35, 35}));
    Choose(4, 1);
    EXPECT_EQ(Values(), (std::vector<int32_t>{4, 41, 411, 35, 41121}));
}

TEST_F(DropDowns, ALevelOffersNineteenAndAnOpenListBlocksTheOthers) {
    std::vector<Row> rows = {{"0", "H1", "0"}};
    for (int i = 1; i <= 25; ++i)
        rows.push_back({std::to_string(i), "C" + std::to_string(i), "1"});
    const std::vector<uint8_t> b = Plain(rows);
    ParseCategoryFile(b.data(), b.size(), &c.trees);
    c.FillCategoryDropDowns();
    EXPECT_EQ(boxes[0]->GetCount(), 20);
    EXPECT_EQ(Entries(0).back(), "C19");
    // A selection past what is offered counts as none.
    c.selection[0] = 20;
    c.FillCategoryDropDowns();
    EXPECT_EQ(c.value[0], 0);

    boxes[2]->open = true;
    c.BlockWhileOpen();
    for (int k = 0; k < kMarketCategoryLevels; ++k)
        EXPECT_EQ(boxes[k]->locked, k == 2 ? 0u : 1u) << k;
    boxes[2]->open = false;
    boxes[0]->open = true;
    c.BlockWhileOpen();
    EXPECT_EQ(boxes[0]->locked, 0u);
    EXPECT_EQ(boxes[3]->locked, 1u);
    boxes[0]->open = false;
    c.BlockWhileOpen();
    for (int k = 0; k < kMarketCategoryLevels; ++k)
        EXPECT_EQ(boxes[k]->locked, 0u) << k;
    // Nothing changed: no refill.
    c.ResetCategories();
    EXPECT_FALSE(c.FollowSelections());
}

}  // namespace
