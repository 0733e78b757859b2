/*
 * Follows the game's data tables from file to memory: sample records are written with the
 * datawriters functions, LoadGameDataTables reads them, and GameData() and the find functions are
 * compared with the source. Further tests cut, remove or falsify single files and check the boxes,
 * quit requests and log lines that result. The loaded tables are shared state, so cases reset them
 * where leftovers would matter, while files written earlier stay in place. The last tests cover a
 * load that is begun first and waited for later, and the word transform by itself.
 */
#include "framework/GameDataTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "fakes/DataFixture.h"
#include "framework/DataHooks.h"
#include "framework/GuildTypeLabels.h"
#include "platform/fs/FileSystem.h"

namespace {

using datawriters::Bytes;

// Chosen records in every table, so that a wrong offset or permutation shows.
std::unique_ptr<GameDataTables> SampleTables() {
    auto t = std::make_unique<GameDataTables>();
    for (int i = 0; i < 3; ++i) {
        // The records used are 0, 4000 and 8000, with ids ending in 00, 01 and 02. The eight bytes
        // of an id differ from each other, so a changed byte order shows.
        ItemRecord& r = t->items[static_cast<size_t>(i * 4000)];
        r.SetU64(ItemRecord::kIdOffset, 0x1122334455667700ull + static_cast<uint64_t>(i));
        r.SetText(ItemRecord::kNameOffset, ItemRecord::kNameSize,
                  "Ki\xea\xcc\x81m " + std::to_string(i));
        r.SetU16(ItemRecord::kMarketOrderOffset, static_cast<uint16_t>(500 + i));
        // This is the last word of an 848-byte record; a record size that is too small would lose
        // it.
        r.SetU32(844, 0xCAFEF00D);
    }
    t->mugongs[1].SetU32(0, 901);
    // A high index together with the last word of the record catches small size errors, because
    // they add up: 4 bytes too few per record would shift record 1023 by 4092 bytes.
    t->mugongs[1023].SetU32(6732, 0x01020304);
    t->skills[5].SetU32(0, 7001);
    t->skills[6].SetU32(0, 7002);
    t->classTitles[127].SetText(0, 72, "title");
    t->table64[2047].SetU32(60, 64);
    t->table128[0].SetU32(0, 128);
    t->table7860[1000].SetU32(7856, 7860);
    t->table16[5].SetU32(12, 16);
    t->table104[1023].SetU32(100, 104);
    t->table96[3].SetU32(0, 96);
    t->drops[8191].SetU32(264, 268);
    // The short-file test takes this value as the sign that the start of the drop file arrived,
    // and the 268 in record 8191 as the sign that its end did.
    t->drops[0].SetU64(0, ~0ull);
    return t;
}

std::vector<RawSetItemRecord> SampleSets() {
    std::vector<RawSetItemRecord> sets(2);
    sets[0].id = 31;
    std::strcpy(sets[0].name, "B\xf4 gi\xe1p");
    sets[0].pieces[0] = 0x1122334455667701ull;  // item at index 4000
    sets[0].pieces[1] = 999;                    // not in the item table
    // The three numbers come back as a, code and value. Code 7002 is the id that SampleTables
    // gives to the skill at index 6.
    sets[0].options[0] = {1, 7002, 50};
    sets[0].options[299] = {2, 4242, 60};  // no such skill
    sets[1].id = 32;
    return sets;
}

class GameDataTablesTest : public ::testing::Test {
protected:
    // The version goes into the item table file alone, so a test can make that one outdated and
    // keep the others good. The whole set is written because a missing file can raise a box of its
    // own, as SetItem.cfg does, and would blur the checks.
    void WriteAll(const GameDataTables& t, uint32_t version = datacontract::kItemTableVersion) {
        data.Write("TRi.cfg", datawriters::ItemTableFile(t, version));
        data.Write("TRdrop.cfg", datawriters::DropTableFile(t));
        data.Write("TRc.cfg", datawriters::SettingsFile(7, 0xFFFFFFFF));
        std::vector<SetItemOptionRecord> options(3);
        options[2].SetU32(64, 68);
        data.Write("SetItem.cfg", datawriters::SetItemFile(SampleSets(), options));
        Bytes quests;
        datawriters::QuestFile({}, quests);
        data.Write("TRq.cfg", quests);
        data.Write("Cooltime.cfg", datawriters::CoolTimeFile({}));
    }
    fakes::DataFixture data;
};

template <typename R>
void ExpectSameTable(const TableVector<R>& a, const TableVector<R>& b, const char* what) {
    // Equal sizes are required before the loop, so that b[i] stays in range. A failed ASSERT
    // leaves only this helper; the calling test goes on with its next table.
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(0, std::memcmp(a[i].bytes, b[i].bytes, R::kSize)) << what << " record " << i;
}

TEST_F(GameDataTablesTest, EveryTableRoundTripsThroughTheWriters) {
    auto source = SampleTables();
    WriteAll(*source);
    LoadGameDataTables();
    const GameDataTables& t = GameData();
    EXPECT_TRUE(data.BoxTexts().empty());
    EXPECT_EQ(QuitRequestCount(), 0);

    const ItemRecord* item = FindItemRecord(0x1122334455667701ull);
    ASSERT_NE(item, nullptr);
    // The distance from the start of the table shows that the record kept its index and not merely
    // its content.
    EXPECT_EQ(item - t.items.data(), 4000);
    EXPECT_EQ(item->Name(), "Ki\xea\xcc\x81m 1");
    EXPECT_EQ(item->MarketOrderValue(), 501);
    EXPECT_EQ(item->U32(844), 0xCAFEF00Du);
    // Addresses are compared, so the result has to point into the loaded table; a copy with equal
    // bytes would fail.
    EXPECT_EQ(FindMugongRecord(901), &t.mugongs[1]);
    EXPECT_EQ(FindSkillRecord(7002), &t.skills[6]);
    EXPECT_EQ(FindItemRecord(0), &t.items[1]);  // the first empty record
    ExpectSameTable(t.items, source->items, "items");
    ExpectSameTable(t.mugongs, source->mugongs, "mugongs");
    ExpectSameTable(t.skills, source->skills, "skills");
    ExpectSameTable(t.classTitles, source->classTitles, "titles");
    ExpectSameTable(t.table64, source->table64, "64");
    ExpectSameTable(t.table128, source->table128, "128");
    ExpectSameTable(t.table7860, source->table7860, "7860");
    ExpectSameTable(t.table16, source->table16, "16");
    ExpectSameTable(t.table104, source->table104, "104");
    ExpectSameTable(t.table96, source->table96, "96");
    ExpectSameTable(t.drops, source->drops, "drops");
    EXPECT_EQ(t.settingsWords[0], 7u);
    EXPECT_EQ(t.settingsWords[1], 0xFFFFFFFFu);

    ASSERT_EQ(t.setItems.size(), 2u);
    const SetItemRecord& s = t.setItems[0];
    EXPECT_EQ(s.id, 31u);
    EXPECT_STREQ(s.name, "B\xf4 gi\xe1p");
    // The raw set record names a piece by item id alone. The index beside it is found during the
    // load by looking up that id, here the one ending in 01 at 4000, so set items depend on the
    // item and skill tables.
    EXPECT_EQ(s.pieces[0].itemId, 0x1122334455667701ull);
    EXPECT_EQ(s.pieces[0].itemIndex, 4000u);
    EXPECT_EQ(s.pieces[1].itemIndex, 0u);  // absent id
    EXPECT_EQ(s.pieces[2].itemIndex, 0u);  // no piece
    EXPECT_EQ(s.options[0].skillIndex, 6u);
    EXPECT_EQ(s.options[0].a, 1u);
    EXPECT_EQ(s.options[0].code, 7002u);
    EXPECT_EQ(s.options[0].value, 50u);
    // An unknown skill code gives index 0, yet the option itself is kept with its value. Index 0
    // alone therefore does not tell that a skill was found.
    EXPECT_EQ(s.options[299].skillIndex, 0u);
    EXPECT_EQ(s.options[299].value, 60u);
    EXPECT_EQ(t.setItems[1].id, 32u);
    ASSERT_EQ(t.setItemOptions.size(), 3u);
    EXPECT_EQ(t.setItemOptions[2].U32(64), 68u);
}

TEST_F(GameDataTablesTest, WrongVersionsShowTheirBoxesAndQuit) {
    auto source = SampleTables();
    WriteAll(*source, 130206);
    LoadGameDataTables();
    EXPECT_EQ(data.BoxTexts(), std::vector<std::string>{"CfgVer:130206 SysVer:130207|Error"});
    EXPECT_EQ(QuitRequestCount(), 1);
    // Both lookups concern the same file: a version mismatch empties the item table but does not
    // stop the blocks behind it from being read.
    EXPECT_EQ(FindItemRecord(0x1122334455667700ull), nullptr);  // items left empty
    EXPECT_EQ(FindMugongRecord(901), &GameData().mugongs[1]);   // the rest loaded

    fakes::ResetDataGlobals();
    WriteAll(*source, 110000);  // no item block: the other blocks follow the header
    LoadGameDataTables();
    EXPECT_EQ(data.BoxTexts(), (std::vector<std::string>{"CfgVer:110000 SysVer:130207|Error",
                                                         "Tri.cfg file Error3|Error2"}));
    // The reset also put the quit count back to zero, so 2 means that each of the two boxes came
    // with its own request.
    EXPECT_EQ(QuitRequestCount(), 2);
    EXPECT_NE(FindMugongRecord(901), nullptr);
}

TEST_F(GameDataTablesTest, BrokenItemFilesNeverReadPastTheirEnd) {
    auto source = SampleTables();
    WriteAll(*source);
    const Bytes good = datawriters::ItemTableFile(*source);
    struct Case {
        long size;  // -1 removes the file
        bool versionBoxes;
    };
    // The mugong records start behind an 8-byte header, the full item table and a text block of
    // fixed size.
    const size_t mugongAt = 8 + kItemCount * ItemRecord::kSize + kItemFileTextBytes;
    // Sizes 0 and 3 end inside the header and raise version boxes, a missing file raises none, and
    // 8 bytes are enough to pass the version check. The next size stops 10 bytes into item 4000.
    // The one after it holds two whole mugong records and one byte of the third, and the last
    // lacks just the final byte.
    const std::vector<Case> cases = {
        {-1, false},
        {0, true},
        {3, true},
        {8, false},
        {8 + 848 * 4000 + 10, false},
        {static_cast<long>(mugongAt) + 2 * 6736 + 1, false},
        {static_cast<long>(good.size()) - 1, false},
    };
    for (const Case& c : cases) {
        // The reset clears what was loaded, not the files. The other files from WriteAll stay
        // valid, so a box can come from TRi.cfg alone.
        fakes::ResetDataGlobals();
        if (c.size < 0)
            platform::fs::DeleteFile("TRi.cfg");
        else
            data.Write("TRi.cfg", fakes::DataFixture::Cut(good, static_cast<size_t>(c.size)));
        LoadGameDataTables();
        EXPECT_EQ(!data.BoxTexts().empty(), c.versionBoxes) << c.size;
        // Id 901 sits in mugong record 1, so two whole records of 6736 bytes must be present
        // before it is expected. Sizes that end between the header and that point are checked for
        // boxes only.
        if (c.size > static_cast<long>(mugongAt) + 2 * 6736) {
            EXPECT_EQ(FindMugongRecord(901), &GameData().mugongs[1]) << c.size;
        }
        if (c.size < 8) {
            EXPECT_EQ(FindMugongRecord(901), nullptr) << c.size;
        }
    }
}

TEST_F(GameDataTablesTest, SetItemCountsAreCheckedAgainstTheFile) {
    auto source = SampleTables();
    WriteAll(*source);
    const Bytes good = datawriters::SetItemFile(SampleSets(), std::vector<SetItemOptionRecord>(3));
    Bytes huge = good;
    huge[3] = 0x7F;  // count1 of about two thousand million
    struct Case {
        const char* what;
        Bytes bytes;
        const char* box;
        size_t sets;
    };
    // A set file counts as a whole or not at all. One missing byte, or an option count of zero,
    // leaves no sets, although the two set records themselves are complete.
    const std::vector<Case> cases = {
        {"no options", datawriters::SetItemFile(SampleSets(), {}),
         "SetItem.cfg Not found count|Warning", 0},
        {"empty", {}, "SetItem.cfg Not found count|Warning", 0},
        {"huge count", huge, "SetItem.cfg Not found count|Warning", 0},
        {"truncated", fakes::DataFixture::Cut(good, good.size() - 1),
         "SetItem.cfg Not found count|Warning", 0},
        {"good", good, nullptr, 2},
    };
    for (const Case& c : cases) {
        fakes::ResetDataGlobals();
        data.Write("SetItem.cfg", c.bytes);
        LoadGameDataTables();
        std::vector<std::string> boxes = data.BoxTexts();
        if (c.box) {
            EXPECT_EQ(boxes, std::vector<std::string>{c.box}) << c.what;
        } else {
            EXPECT_TRUE(boxes.empty()) << c.what;
        }
        EXPECT_EQ(GameData().setItems.size(), c.sets) << c.what;
    }
    fakes::ResetDataGlobals();
    platform::fs::DeleteFile("SetItem.cfg");
    LoadGameDataTables();
    // A missing file has its own text; an empty one is reported as a missing count instead.
    EXPECT_EQ(data.BoxTexts(), std::vector<std::string>{"SetItem.cfg Not found|Warning"});
}

TEST_F(GameDataTablesTest, ShortDropAndSettingsFilesLeaveTheRestZero) {
    auto source = SampleTables();
    WriteAll(*source);
    const Bytes drops = datawriters::DropTableFile(*source);
    const Bytes settings = datawriters::SettingsFile(7, 9);
    struct Case {
        const char* what;
        long dropSize, settingsSize;  // -1 removes the file
        bool firstDrop, lastDrop;
        uint32_t word0, word1;
    };
    // The sizes lie around word and record ends. Three bytes already give 7 for the first settings
    // word, because the absent high byte counts as zero; with five bytes, the single byte of the
    // second word gives 9. A drop file that is four bytes short loses the marker at offset 264 of
    // record 8191 and nothing else.
    const std::vector<Case> cases = {
        {"missing", -1, -1, false, false, 0, 0},
        {"empty", 0, 0, false, false, 0, 0},
        {"inside the first record", 100, 3, true, false, 7, 0},  // the bytes that are there
        {"one word", 268, 4, true, false, 7, 0},
        {"all but the last word", static_cast<long>(drops.size()) - 4, 5, true, false, 7, 9},
        {"whole", static_cast<long>(drops.size()), 8, true, true, 7, 9},
    };
    for (const Case& c : cases) {
        fakes::ResetDataGlobals();
        auto put = [&](const char* name, const Bytes& b, long n) {
            // Files outlive the reset, so a case without a file has to delete the one written
            // before.
            if (n < 0) {
                platform::fs::DeleteFile(name);
            } else {
                data.Write(name, fakes::DataFixture::Cut(b, static_cast<size_t>(n)));
            }
        };
        put("TRdrop.cfg", drops, c.dropSize);
        put("TRc.cfg", settings, c.settingsSize);
        LoadGameDataTables();
        EXPECT_TRUE(data.BoxTexts().empty()) << c.what;
        EXPECT_EQ(GameData().drops[0].U64(0) == ~0ull, c.firstDrop) << c.what;
        EXPECT_EQ(GameData().drops[8191].U32(264) == 268u, c.lastDrop) << c.what;
        EXPECT_EQ(GameData().settingsWords[0], c.word0) << c.what;
        EXPECT_EQ(GameData().settingsWords[1], c.word1) << c.what;
    }
    // The last case left 7 and 9 in memory and on disk. One word is changed in memory, saved, and
    // read back by a new load.
    GameData().settingsWords[1] = 10;
    ASSERT_TRUE(SaveSettingsWords());
    LoadGameDataTables();
    EXPECT_EQ(GameData().settingsWords[1], 10u);
}

// The guild-type labels load with the tables: whole records only, a file that is missing or
// longer than the table's limit gives no labels or the limit's.
TEST_F(GameDataTablesTest, GuildTypeLabelsTakeWholeRecordsOfTheirFile) {
    WriteAll(*SampleTables());
    // Two records more than the limit, so that the cut at the limit can be seen.
    std::vector<GuildTypeLabelRecord> labels(kGuildTypeLabelMaxRecords + 2);
    // Each side has eight records in a row: the lookup (1, 1) reads record 1 * 8 + 1 = 9, and (2,
    // 1) reads record 17.
    labels[9].SetU16(0, 5140);
    labels[17].SetU16(0, 5147);
    labels[kGuildTypeLabelMaxRecords - 1].SetU16(0, 77);
    labels[kGuildTypeLabelMaxRecords].SetU16(0, 78);
    const Bytes file = datawriters::GuildTypeLabelFile(labels);
    struct Case {
        const char* what;
        long size;  // -1 removes the file
        size_t records;
        uint16_t side1, side2;
    };
    const std::vector<Case> cases = {
        {"missing", -1, 0, 0, 0},
        {"a side's records and a cut-off one", 14 * 10 + 5, 10, 5140, 0},
        {"more than the limit", static_cast<long>(file.size()),
         static_cast<size_t>(kGuildTypeLabelMaxRecords), 5140, 5147},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.size < 0)
            platform::fs::DeleteFile(kGuildTypeLabelFile);
        else
            data.Write(kGuildTypeLabelFile, fakes::DataFixture::Cut(file, size_t(c.size)));
        // No reset happens between these cases; the count and the lookups show that a load
        // replaces the earlier labels and does not append to them.
        LoadGameDataTables();
        EXPECT_EQ(GuildTypeLabels().size(), c.records);
        EXPECT_EQ(GuildTypeLabelText(1, 1), c.side1);
        EXPECT_EQ(GuildTypeLabelText(2, 1), c.side2);
    }
    // Outside a side's eight records and for sides the table does not reach: no label.
    EXPECT_EQ(GuildTypeLabelText(7, 7), 77);
    // Side 8 would start at record 64, which holds 78 in the file but lies beyond the limit.
    EXPECT_EQ(GuildTypeLabelText(8, 0), 0);
    // The second argument is checked by itself: 0 * 8 + 9 would otherwise land on record 9 and
    // return side 1's label 5140.
    EXPECT_EQ(GuildTypeLabelText(0, 9), 0);
    EXPECT_EQ(GuildTypeLabelText(-1, 1), 0);
    EXPECT_EQ(GuildTypeLabelText(1, -1), 0);
    // The labels are shared state and are left empty for whatever runs next.
    GuildTypeLabels().clear();
}

TEST_F(GameDataTablesTest, ABegunLoadMatchesALoadInPlaceAndHoldsItsReportsForTheWait) {
    auto source = SampleTables();
    WriteAll(*source, 130206);  // another version: a box and a quit request
    const Bytes sets = datawriters::SetItemFile(SampleSets(), std::vector<SetItemOptionRecord>(3));
    data.Write("SetItem.cfg", fakes::DataFixture::Cut(sets, sets.size() - 1));  // logged, boxed
    LoadGameDataTables();
    const std::vector<std::string> boxes = data.BoxTexts();
    ASSERT_EQ(boxes.size(), 2u);
    ASSERT_TRUE(data.LogContains("SetItem.cfg counts"));
    // This has to be a copy, because GameData() refers to the shared tables that the loop resets.
    const GameDataTables inPlace = GameData();

    // Both rounds load the same tables. With false the held boxes, log line and quit request are
    // dropped, and only the main thread's own box remains.
    for (bool runReports : {true, false}) {
        fakes::ResetDataGlobals();
        const size_t linesBefore = data.log().Lines().size();
        BeginLoadGameDataTables();
        BeginLoadGameDataTables();  // one load at a time
        // The main thread's own reports go out at once, ahead of the held ones.
        ShowDataErrorBox("main thread", "Main");
        // This holds however far the load has come, since its log lines are kept back until the
        // wait.
        EXPECT_EQ(data.log().Lines().size(), linesBefore);
        EXPECT_TRUE(WaitForGameDataTables(runReports));
        // The first wait used up the one load that was begun, so nothing is left to wait for; the
        // repeated begin did not queue a second one.
        EXPECT_FALSE(WaitForGameDataTables());

        std::vector<std::string> want = {"main thread|Main"};
        if (runReports)
            want.insert(want.end(), boxes.begin(), boxes.end());
        EXPECT_EQ(data.BoxTexts(), want) << runReports;
        EXPECT_EQ(QuitRequestCount(), runReports ? 1 : 0);
        const std::vector<std::string> lines = data.log().Lines();
        // The log survives the reset and already has this line from the load in place, so the
        // search starts behind the lines counted earlier.
        const bool logged = std::any_of(lines.begin() + long(linesBefore), lines.end(),
                                        [](const std::string& l) {
                                            return l.find("SetItem.cfg counts") == 0;
                                        });
        EXPECT_EQ(logged, runReports);
        // The tables are read only after the wait, as a begun load may still be filling them
        // before it.
        const GameDataTables& t = GameData();
        ExpectSameTable(t.items, inPlace.items, "items");
        ExpectSameTable(t.mugongs, inPlace.mugongs, "mugongs");
        ExpectSameTable(t.table7860, inPlace.table7860, "7860");
        ExpectSameTable(t.drops, inPlace.drops, "drops");
        EXPECT_EQ(t.settingsWords[0], 7u);
        EXPECT_EQ(t.setItems.size(), inPlace.setItems.size());
    }
}

TEST(GameDataWordTransform, StoreUndoesLoadAndKeepsZeroAndTail) {
    // Eleven bytes make two whole four-byte words and a tail of three, which is too short to be
    // transformed.
    uint8_t b[11] = {1, 0, 0, 0, 0xFF, 0x00, 0x80, 0x7F, 9, 8, 7};
    uint8_t copy[11];
    std::memcpy(copy, b, sizeof b);
    GameDataWordTransform(b, sizeof b, datacontract::kWordModeStore);
    EXPECT_NE(0, std::memcmp(b, copy, 8));
    EXPECT_EQ(0, std::memcmp(b + 8, copy + 8, 3));  // the trailing bytes stay
    GameDataWordTransform(b, sizeof b, datacontract::kWordModeLoad);
    EXPECT_EQ(0, std::memcmp(b, copy, sizeof b));
    // A zero word maps to itself, so zeroed parts of a table look the same before and after
    // storing.
    uint8_t zero[4] = {};
    GameDataWordTransform(zero, 4, datacontract::kWordModeStore);
    EXPECT_EQ(zero[0] | zero[1] | zero[2] | zero[3], 0);
}

}  // namespace
