/*
 * Checks the data tool from its text sources to the client's own loaders. The fixture builds an
 * install into "client" and makes it the working folder; the tests then load it as the game does
 * and compare the result with the same sources parsed directly, or with fixed values. Further
 * tests walk the loaded tables for message texts and menu labels that would show up empty. The
 * last test needs no install: it feeds short faulty sources to the parsers and compares their
 * messages word for word.
 */
#include "DataSources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "fakes/DataFixture.h"
#include "framework/CoolTime.h"
#include "framework/DataHooks.h"
#include "framework/ExpansionOption.h"
#include "framework/LogMgr.h"
#include "framework/MsgTable.h"
#include "framework/QuestTable.h"
#include "framework/ScriptState.h"
#include "platform/fs/FileSystem.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/pregame/InterLOGIN.h"
#include "windows/status/quests/QuestBook.h"
#include "windows/status/quests/QuestNotices.h"

namespace {

// Uses EXPECT because gtest's ASSERT macros cannot stand in a function that returns a value; a
// file that cannot be read fails the test but does not stop it here. It is called after the
// fixture has changed folder, so the sources' path must not depend on the working folder.
std::string Source(const std::string& name) {
    std::vector<uint8_t> b;
    EXPECT_TRUE(platform::fs::ReadWholeFile(std::string(DATATOOL_SOURCES_DIR) + "/" + name, b))
        << name;
    return std::string(b.begin(), b.end());
}

// The whole install as the client sees it: the working folder is "client", the scripts lie in
// "..\datas\Scriptor".
class DataToolInstall : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // The build comes before the change of folder because its target is a relative path. A
        // failure in either step keeps gtest from running the test's body.
        ASSERT_TRUE(datatool::BuildAll(DATATOOL_SOURCES_DIR, "client", &error)) << error;
        ASSERT_TRUE(platform::fs::SetCurrentDirectory("client"));
    }
    // Back to the parent, so that the relative "client" of SetUp is not looked for inside the last
    // install.
    void TearDown() override { platform::fs::SetCurrentDirectory(".."); }
    // As a member it is made before SetUp and destroyed after TearDown, so it spans the build, the
    // load and the checks.
    fakes::DataFixture data;
};

TEST_F(DataToolInstall, GameTablesMatchTheirSources) {
    auto src = std::make_unique<datatool::RecordSources>();
    std::string error;
    ASSERT_TRUE(datatool::ParseRecords(Source("tables.txt"), *src, &error)) << error;
    std::vector<QuestRecord> quests;
    ASSERT_TRUE(datatool::ParseQuests(Source("quests.txt"), quests, &error)) << error;
    datawriters::CoolTimeFileContent cool;
    ASSERT_TRUE(datatool::ParseCoolTime(Source("cooltime.txt"), cool, &error)) << error;

    LoadGameDataTables();
    // The load must raise no message box and ask for no quit, besides giving the right tables.
    EXPECT_TRUE(data.BoxTexts().empty());
    EXPECT_EQ(QuitRequestCount(), 0);
    const GameDataTables& t = GameData();
    // Compares whole records byte for byte, so a difference in a field no accessor reads is found
    // too. ASSERT inside a lambda leaves only the lambda: a wrong size ends that table's
    // comparison, before b is read past its end, and the other tables are still compared.
    auto same = [](const auto& a, const auto& b, const char* what) {
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i)
            ASSERT_EQ(0, std::memcmp(a[i].bytes, b[i].bytes, sizeof a[i].bytes))
                << what << " " << i;
    };
    same(t.items, src->tables.items, "items");
    same(t.mugongs, src->tables.mugongs, "mugongs");
    same(t.skills, src->tables.skills, "skills");
    same(t.classTitles, src->tables.classTitles, "titles");
    same(t.table16, src->tables.table16, "16");
    same(t.drops, src->tables.drops, "drops");
    same(t.setItemOptions, src->setOptions, "set options");
    // From here on fixed values are expected. Both sides of the comparison above went through the
    // same parser, so a mistake made there would agree with itself; these literals would not.
    const ItemRecord* sword = FindItemRecord(1001);
    ASSERT_NE(sword, nullptr);
    EXPECT_EQ(sword->Name(),
              "Ki\xea\xecm g\xf4\xde");  // code page 1258 with combining acute and tilde
    EXPECT_EQ(sword->MarketOrderValue(), 10);
    // The two warp items the guild and party warp windows act on.
    for (const uint64_t warp : {1008000122ull, 1008000120ull}) {
        const ItemRecord* item = FindItemRecord(warp);
        ASSERT_NE(item, nullptr) << warp;
        EXPECT_EQ(item->Name().substr(0, 3), "Bua");
    }
    // The wedding's East-hall and West-hall costumes a partner's client asks into its costume
    // slot.
    for (const uint64_t costume : {16900298ull, 26900283ull, 16900300ull, 26900284ull}) {
        const ItemRecord* item = FindItemRecord(costume);
        ASSERT_NE(item, nullptr) << costume;
        EXPECT_EQ(item->Name().substr(0, 6), "Le phu");
    }
    // A grade skill's name and description format stand at bytes 4 and 2,708 of its record.
    const SkillRecord* grade = FindSkillRecord(246);
    ASSERT_NE(grade, nullptr);
    EXPECT_EQ(grade->bytes[4], 'T');
    EXPECT_EQ(grade->bytes[2708], 'C');
    EXPECT_EQ(grade->Name().substr(0, 2), "Th");
    // The description is the stored format, not yet filled in: "%%" is still two characters, which
    // makes the nine compared here.
    EXPECT_EQ(grade->Description().substr(0, 9), "C\xf4ng %d%%");
    // Sets are checked by their number and by sample fields of the first one, not byte for byte.
    ASSERT_EQ(t.setItems.size(), src->sets.size());
    EXPECT_EQ(t.setItems[0].pieces[0].itemIndex, 1u);
    EXPECT_EQ(t.setItems[0].pieces[1].itemIndex, 2u);
    EXPECT_EQ(t.setItems[0].options[1].skillIndex, 1u);
    EXPECT_EQ(t.setItems[0].options[1].value, 8u);

    ASSERT_EQ(QuestList().size(), quests.size());
    for (size_t i = 0; i < quests.size(); ++i) {
        EXPECT_EQ(QuestList()[i].id, quests[i].id);
        EXPECT_EQ(QuestList()[i].name, quests[i].name);
        EXPECT_EQ(QuestList()[i].text5, quests[i].text5);
        EXPECT_EQ(0, std::memcmp(QuestList()[i].values, quests[i].values, 8));
        ASSERT_EQ(QuestList()[i].steps.size(), quests[i].steps.size());
        // back() needs at least one step, so a quest without steps in the source must not reach
        // this line.
        EXPECT_EQ(QuestList()[i].steps.back().textC, quests[i].steps.back().textC);
    }
    ASSERT_EQ(CoolTimeTable().size(), cool.rows.size());
    for (size_t i = 0; i < cool.rows.size(); ++i)
        EXPECT_EQ(datawriters::CoolTimeRow(CoolTimeTable()[i]), cool.rows[i]) << i;
}

// Demo quest 1, in progress at step 1 as the development server reports it, counts the herb
// the server's --quest-item gives (its first step's requirement: three), and the quest notice
// the server names after it is a text of the demo.
TEST_F(DataToolInstall, DemoQuestOneCountsTheHerbTheServerGives) {
    LoadGameDataTables();
    // Progress is kept outside the test, so it is emptied first; only the step set below may
    // count.
    ClearQuestProgress();
    const int quest1 = FindQuestPosition(1);
    // The position is used as an index next, so the test must stop here if the quest is not found.
    ASSERT_GE(quest1, 0);
    ProgressAt(quest1)->step = 1;
    QuestNotices notices;
    ASSERT_TRUE(notices.PushItemProgress(3000001, 1, 0));
    // The 3 is not passed in by the test: it comes from the quest's loaded requirement, as does
    // the item's name from the loaded data.
    EXPECT_EQ(notices.itemProgress.front().text, "Thao duoc quy  1/3");
    EXPECT_TRUE(notices.PushMessage(4720, 0));
    EXPECT_STREQ(notices.messages.front().text, "Nhiem vu: da tim thay thao duoc quy.");
    // Progress and quest list outlive this test; clearing them keeps quest 1 from being in
    // progress for a later test in the same process.
    ClearQuestProgress();
    QuestList().clear();
}

TEST_F(DataToolInstall, TextsOptionsTraceTextsAndScriptsLoad) {
    std::vector<datawriters::TextRow> rows;
    // Filled by the parser because its signature asks for it; this test does not use the value.
    uint32_t cells;
    std::string error;
    ASSERT_TRUE(datatool::ParseTextTable(Source("trmsg.txt"), rows, cells, &error)) << error;
    // rows is indexed by the text number itself, so the parser must keep a row for numbers the
    // source skips, or every later text would shift.
    for (uint32_t n : {1u, 57u, 806u, 3244u})
        EXPECT_EQ(MainTextTable().GetText(n), rows[n].text) << n;
    // A gap reads as an empty string and not as null; the checks for missing texts further down
    // rest on this.
    EXPECT_STREQ(MainTextTable().GetText(5), "");  // a number the source leaves out
    EXPECT_STREQ(InterfaceTextTable().GetText(3), "\xd0\xf3ng");

    ExpansionOptionTables src;
    ASSERT_TRUE(datatool::ParseExpansionOptions(Source("expansion_options.txt"), src, &error))
        << error;
    LoadExpansionOptions();
    EXPECT_TRUE(data.BoxTexts().empty());
    ASSERT_EQ(ExpansionOptions().table2.size(), src.table2.size());
    // Looks the option up by its id and compares it with the source's entry 0, so both the id and
    // the contents must have come through.
    EXPECT_EQ(FindExpansionOptionById(100)->pairs, src.table2.at(0).pairs);
    EXPECT_EQ(FindExpansionOptionById(100)->singles, src.table2.at(0).singles);
    EXPECT_EQ(ExpansionOptions().table1.at(3).texts[0], src.table1.at(3).texts[0]);

    LogMgr::Get().SetEnabled(true);
    // The key joins two numbers: here 0 goes with a SYS line and 1 with a PACKET line. The text is
    // the raw format, its %d still unfilled.
    EXPECT_STREQ(LogMgr::Get().GetTraceText(LogMgr::MakeKey(0, 6)),
                 "[TQ SYS   ] : scene change %d -> %d\n");
    EXPECT_STREQ(LogMgr::Get().GetTraceText(LogMgr::MakeKey(1, 102)), "[TQ PACKET] : recv chat\n");

    // Two separate script states, but both write into the one TRLuaData instance: the couple
    // script's tooltips and the party script's regions are read from there. The data functions are
    // registered in each state before its script is loaded.
    ScriptState couple, party;
    ASSERT_TRUE(couple.Open() && party.Open());
    RegisterTRLuaDataFunctions(couple);
    RegisterTRLuaDataFunctions(party);
    ASSERT_TRUE(couple.LoadScriptFile(datacontract::kCoupleTooltipScript));
    ASSERT_TRUE(party.LoadScriptFile(datacontract::kPartySearchScript));
    // Starts at 0 so that the 1 expected below can only come from the script.
    uint8_t shown = 0;
    // In the signature the letters before ">" are arguments and those after it results: a double
    // and two integers go in, and one byte comes back through the pointer.
    EXPECT_TRUE(
        CallScriptFunction(couple.state(), "CoupleBuffTooltipUpdate", "dii>b", 12.5, 2, 1, &shown));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(TRLuaData::GetInstance().tooltipRecords.size(), 2u);
    // The board's script builds its two regions when asked, and tells a party's region.
    EXPECT_TRUE(TRLuaData::GetInstance().regionRecords.empty());
    // The records were empty just before, which shows that loading the script alone does not make
    // them; this call does.
    EXPECT_TRUE(CallScriptFunction(party.state(), "UpdateRegionData", ""));
    EXPECT_EQ(TRLuaData::GetInstance().regionRecords.size(), 2u);
    uint8_t ok = 0;
    EXPECT_TRUE(CallScriptFunction(party.state(), "IsSearchOK", "ii>b", -1, 7, &ok));
    EXPECT_EQ(ok, 1);
    // ok still holds 1 from the call before, so the 0 expected next proves that this call wrote
    // its result.
    EXPECT_TRUE(CallScriptFunction(party.state(), "IsSearchOK", "ii>b", 101, 7, &ok));
    EXPECT_EQ(ok, 0);
}

// Every message box of the roads shows words: each line the login window's refusal table names,
// the second password's failures, select's notices and the disconnect and exit dialogs.
TEST_F(DataToolInstall, EveryTextTheRoadsShowIsThere) {
    // Gathers text numbers from a fixed list and from the login window's own table, then looks
    // each one up. Numbers that occur twice are harmless.
    LoadGameDataTables();
    std::vector<int> numbers = {2013, 2014, 2015, 2280, 2824, 1525, 969, 4067, 4252,  // 2nd pass
                                736,  737,  738,  739,  970,  971, 972, 973, 3763, 68,  // select
                                209,  210,  211,  212,  213,  792, 793, 809, 810, 813, 814};
    const int kinds[][2] = {{3, 0}, {4, 0}, {5, 0}, {6, 0}};
    for (const auto& [kind, code] : kinds) {
        int lines[3], count = 0, page = 0;
        ASSERT_TRUE(LoginMessageLines(kind, code, lines, &count, &page));
        // Only the first count entries of lines are filled; the rest are uninitialized and must
        // not be copied.
        numbers.insert(numbers.end(), lines, lines + count);
    }
    // Every result code the login window names, and one it does not.
    for (int code = 0; code <= 100; ++code) {
        int lines[3], count = 0, page = 0;
        // Kind 2 must have an answer for every code, so a false return fails the test here, unlike
        // for kind 100 below.
        ASSERT_TRUE(LoginMessageLines(2, code, lines, &count, &page));
        // A negative entry is no text number; cast to unsigned for the lookup it would become a
        // huge one.
        for (int i = 0; i < count; ++i)
            if (lines[i] >= 0)  // the server's own words for code 23
                numbers.push_back(lines[i]);
    }
    // Codes of kind 100 are sparse: false just means that a code has no message, so the whole
    // range is tried and only the hits are kept.
    for (int code = 10001; code <= 20204; ++code) {
        int lines[3], count = 0, page = 0;
        if (LoginMessageLines(100, code, lines, &count, &page))
            numbers.insert(numbers.end(), lines, lines + count);
    }
    // EXPECT lets the loop go on, so one run names every missing text.
    for (int n : numbers)
        EXPECT_STRNE(MainTextTable().GetText(static_cast<uint32_t>(n)), "") << "text " << n;
}

// Every entry of a demo NPC's talk menu is written: a kind whose label text the demo lacks is a
// bare, unreadable slot in the box (the wedding officiant's three once were).
TEST_F(DataToolInstall, EveryTalkMenuEntryOfTheDemosNpcsHasItsLabel) {
    LoadGameDataTables();
    // Fills the labels that NpcMenuLabel hands out below, so it has to come before the loop.
    FillNpcMenuLabels();
    int entries = 0;
    for (const Table7860Record& r : GameData().table7860) {
        NpcTalkRecord rec;
        // The record's first four bytes are the number it is looked up by, so each row of the
        // table must be found again under its own number.
        ASSERT_TRUE(FindNpcTalkRecord(static_cast<int32_t>(r.U32(0)), &rec));
        if (rec.number >= 10000)
            continue;  // a monster: its first kind is its grade
        // A kind of 0 is an unused slot of the menu and needs no label.
        for (int32_t kind : rec.kinds)
            if (kind != 0) {
                ++entries;
                EXPECT_STRNE(NpcMenuLabel(kind), "") << "npc " << rec.number << " kind " << kind;
            }
    }
    // Without this the test would also pass on an empty table, having checked nothing.
    EXPECT_GT(entries, 0);
}

TEST(DataToolSources, MistakesAreReportedWithTheirLine) {
    // Hides the different parsers behind one call that takes only the error string, so a single
    // loop can run them all.
    struct Case {
        const char* what;
        std::function<bool(std::string*)> parse;
        const char* message;
    };
    auto records = [](const char* s) {
        // Captures the pointer, not the text; that holds because the cases pass string literals,
        // which live as long as the program.
        return [s](std::string* e) {
            auto r = std::make_unique<datatool::RecordSources>();
            return datatool::ParseRecords(s, *r, e);
        };
    };
    auto text = [](const char* s) {
        return [s](std::string* e) {
            std::vector<datawriters::TextRow> rows;
            uint32_t cells;
            return datatool::ParseTextTable(s, rows, cells, e);
        };
    };
    const std::vector<Case> cases = {
        {"item past the table", records("[item 8192]\nid = 1\n"),
         "line 1: item index out of range"},
        {"field past the record", records("[drop 0]\nu32@266 = 1\n"),
         "line 2: field past the record"},
        {"unknown table", records("[weapon 0]\n"), "line 1: unknown table weapon"},
        {"bad number", records("[item 0]\nid = ten\n"), "line 2: bad number ten"},
        {"no code page 1258 form", records("[item 0]\nname = \xe2\x82\xac\xe4\xb8\xad\n"),
         "line 2: text not in code page 1258"},
        {"text number", text("9192 too far\n"), "line 1: text number 0..9191"},
        {"twice", text("1 a\n1 b\n"), "line 2: number given twice"},
        {"quest field",
         [](std::string* e) {
             std::vector<QuestRecord> q;
             return datatool::ParseQuests("[quest]\nvalues = 1 2\n", q, e);
         },
         "line 2: unknown or malformed quest field values"},
        {"cool-time row",
         [](std::string* e) {
             datawriters::CoolTimeFileContent s;
             return datatool::ParseCoolTime("A|B\n1|2|3\n", s, e);
         },
         "line 2: a row has ten fields"},
    };
    for (const Case& c : cases) {
        // A new string for each case, so that a parser which sets no message cannot pass with the
        // one before.
        std::string error;
        EXPECT_FALSE(c.parse(&error)) << c.what;
        EXPECT_EQ(error, c.message) << c.what;
    }
}

}  // namespace
