// The party search board: the search request, the result's list, its filter (the region script
// and the level range), sorting, pages and the board's refusals.
#include "windows/social/partysearch/PartySearchFixture.h"

#include "ui/InterPopupMenu.h"

namespace partysearchtest {
namespace {

using SearchBoard = BoardFixture;

// Parties(2) gives ids 100 and 101 named P10 and P11. The names sit in a static vector so that the
// c_str() pointers handed to the entries stay valid after the return. The next call clears that
// vector, so turn one list into a packet before asking for another.
std::vector<OpenParty> Parties(int n, int level = 50) {
    static std::vector<std::string> names;
    names.clear();
    for (int i = 0; i < n; ++i)
        names.push_back("P" + std::to_string(10 + i));
    std::vector<OpenParty> out;
    // A second loop, because push_back in the first may move the strings, and a pointer taken then
    // would dangle.
    for (int i = 0; i < n; ++i)
        out.push_back({100 + i, names[static_cast<size_t>(i)].c_str(), level});
    return out;
}

TEST_F(SearchBoard, TheRequestCarriesLevelRegionAndOptionsAndAPauseOfFiveSeconds) {
    Script(RegionScript({{701, 702, 11}, {703, 704, 22}}));
    Open();
    Search("40");
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& p = sent[0];
    // Six bytes of header and four of body: the word at offset 4 counts the body alone, 10 - 6 =
    // 4. Words go low byte first.
    ASSERT_EQ(p.size(), 10u);
    EXPECT_EQ(p[0] | p[1] << 8, ownId);
    EXPECT_EQ(p[2] | p[3] << 8, 6144);
    EXPECT_EQ(p[4] | p[5] << 8, 4);
    EXPECT_EQ(p[6], 40);
    EXPECT_EQ(static_cast<int16_t>(p[7] | p[8] << 8), 11) << "the first region's code";
    EXPECT_EQ(p[9], 3) << "both options";

    // Within 5 s: text 2822 and nothing sent; the refused attempt does not count.
    now += 4.0;
    Search("40");
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(Board().lastMessage, 2822);
    // 5.5 s after the request that went out, but 1.5 s after the refused one. Had the refusal
    // restarted the pause, this search would fail too.
    now += 1.5;
    Board().ToggleSecondOption();
    // The index counts from zero, so 1 is the script's second region, code 22.
    Board().SelectRegion(1);
    Search("40");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(static_cast<int16_t>(sent[1][7] | sent[1][8] << 8), 22);
    // The options are bits: 3 with both set, 1 once the second (value 2) is switched off.
    EXPECT_EQ(sent[1][9], 1);
}

TEST_F(SearchBoard, WithoutAScriptTheCodeIsMinusOneAndEveryEntryPassesTheRegionTest) {
    Open();
    Search("50");
    ASSERT_EQ(sent.size(), 1u);
    // The cast restores the sign: bytes FF FF join to 65535 as an int and become -1 as int16_t.
    EXPECT_EQ(static_cast<int16_t>(sent[0][7] | sent[0][8] << 8), -1);
    auto r = Result({{100, "Walker", 50, 3, 7}, {101, "Ann", 50, 3, 9}});
    Packet(r);
    // The levels are equal, so the order received stands. A tie broken by name would put Ann
    // first.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Walker", "Ann"}));
}

TEST_F(SearchBoard, TheScriptDecidesTheRegionAndAScriptThatReachesForOsOrIoFailsSafely) {
    Script(RegionScript({{701, 702, 11}}));
    Open();
    Search("50");
    auto r = Result({{100, "Walker", 50, 3, 11}, {101, "Ann", 50, 3, 9}});
    Packet(r);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Walker"}));

    // A script that calls os or io: the call fails, the preset lets every entry through.
    Script(RegionScript({{701, 702, 11}}, "os.execute('true') return false"));
    // No new packet is needed: ApplyFilter builds the shown list again from the entries already
    // held. The script before this one left one row, so a count of 2 also proves that the list was
    // rebuilt.
    Board().ApplyFilter();
    EXPECT_EQ(Board().shown.size(), 2u);
    Script(RegionScript({{701, 702, 11}}, "io.open('x', 'w') return false"));
    Board().ApplyFilter();
    EXPECT_EQ(Board().shown.size(), 2u);
    // The row count alone can't tell whether io.open ran before the script failed. The absent file
    // does.
    EXPECT_FALSE(std::filesystem::exists(folder.root / "client" / "x"));
}

TEST_F(SearchBoard, AnEmptyResultAndTheOwnPartyAndAShortPacket) {
    Open();
    Search("50");
    auto empty = Result({});
    Packet(empty);
    EXPECT_EQ(Board().PageText(), "1 / 1");
    EXPECT_EQ(Board().lastMessage, 2820);

    // Cleared so that the 0 checked below proves the second result raised no message, rather than
    // showing 2820 left over from the empty one.
    Board().lastMessage = 0;
    auto own = Result({{ownId, "Own", 50}, {100, "Walker", 50}});
    Packet(own);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Walker"})) << "the own party is never listed";
    EXPECT_EQ(Board().lastMessage, 0);

    // A count of five over two whole entries and half of a third: only the whole ones.
    auto shortOne = Result({{100, "A", 50}, {101, "B", 50}, {102, "C", 50}}, 5);
    // An 8-byte head and 32 bytes an entry: 8 + 64 + 16 = 88 bytes. The 80 after the head hold two
    // whole entries, whatever the count says.
    shortOne.Bytes().resize(8 + 32 * 2 + 16);
    Packet(shortOne);
    EXPECT_EQ(Board().entries.size(), 2u);
}

// The list is no child of the frame: the board's draw places its rows, and only a placed row
// takes the click that chooses it (the row menu then asks that row's leader).
TEST_F(SearchBoard, TheBoardDrawsItsRowsSoThatAClickChoosesOne) {
    Open();
    Search("50");
    auto two = Result(Parties(2));
    Packet(two);
    ASSERT_EQ(Board().list->Count(), 2);
    Board().list->OnMessage(UiMessageKind::kClick, 1, 0);
    EXPECT_EQ(Board().list->GetSelectedIndex(), kBoardNoSelection) << "a row not yet drawn";
    // Message 2 is the draw. It places the rows, so the same click that did nothing above can now
    // choose row 1.
    Board().OnMessage(2, 1, 0);
    EXPECT_TRUE(Board().list->Row(1)->visible);
    Board().frame->active = 1;  // as a press on the frame makes it
    Board().list->OnMessage(UiMessageKind::kClick, 1, 0);
    EXPECT_EQ(Board().list->GetSelectedIndex(), 1);
    Board().Show(false);
    Board().OnMessage(2, 1, 0);
    // Row 0 is still marked visible from the earlier draw. Emptying and refilling the list gives
    // it a fresh start, so the check below sees what the hidden draw did.
    Board().list->Clear();
    Packet(two);
    Board().OnMessage(2, 1, 0);
    EXPECT_FALSE(Board().list->Row(0)->visible) << "a hidden board draws nothing";
}

TEST_F(SearchBoard, TenEntriesMakeOnePageAndElevenTwo) {
    Open();
    Search("50");
    auto ten = Result(Parties(10));
    Packet(ten);
    EXPECT_EQ(Board().PageText(), "1 / 1");
    EXPECT_EQ(Board().list->Count(), 10);
    // Ten rows fill a page, so eleven leave one for the second. The new result replaces the old
    // one without another search.
    auto eleven = Result(Parties(11));
    Packet(eleven);
    EXPECT_EQ(Board().PageText(), "1 / 2");
    // Message 1012 carries the button's number: 3 turns forward, 4 back.
    Board().OnMessage(1012, 3, 0);
    EXPECT_EQ(Board().PageText(), "2 / 2");
    EXPECT_EQ(Board().list->Count(), 1);
    Board().NextPage();
    EXPECT_EQ(Board().PageText(), "2 / 2") << "at the end nothing moves";
    Board().OnMessage(1012, 4, 0);
    EXPECT_EQ(Board().PageText(), "1 / 2");
}

TEST_F(SearchBoard, TheLevelBoxAndTheLevelRanges) {
    Open();
    Search("");
    EXPECT_EQ(sent.back()[6], 50) << "an empty box searches the own level";
    EXPECT_STREQ(Board().levelEdit->GetString(), "50");

    Board().levelEdit->SetFocus();
    Board().levelEdit->SetText("999");
    // Message 8 is the frame tick. The typed level is cut to 130 there, without waiting for a
    // search.
    Board().OnMessage(8, 0, 0);
    EXPECT_STREQ(Board().levelEdit->GetString(), "130");

    // The entry is level 125. Range 0 allows a gap of 10 (115 passes, 114 doesn't), range 1 a gap
    // of 5 (120 and 119), and range 2 none (125 and 124).
    const struct {
        int range, search;
        bool shown;
    } table[] = {{0, 115, true}, {0, 114, false}, {0, 130, true}, {1, 120, true},
                 {1, 119, false}, {2, 125, true}, {2, 124, false}};
    auto r = Result({{100, "Walker", 125}});
    Packet(r);
    for (const auto& c : table) {
        SCOPED_TRACE(std::to_string(c.range) + " " + std::to_string(c.search));
        // Set before SelectLevelRange, since that call filters at once and must see the new level.
        Board().searchLevel = c.search;
        Board().SelectLevelRange(c.range);
        EXPECT_EQ(Board().shown.size(), c.shown ? 1u : 0u);
    }
}

TEST_F(SearchBoard, SortingAndALaterResultKeepTheLastKey) {
    Open();
    Search("50");
    // The fourth number is the member count. Levels 52, 48, 50 and members 2, 8, 4 give opposite
    // orders, so keys 0 and 1 can't be mistaken for each other.
    auto r = Result({{100, "B", 52, 2}, {101, "A", 48, 8}, {102, "C", 50, 4}});
    Packet(r);
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "C", "B"})) << "key 0: level rising";
    Board().SortList(1);
    EXPECT_EQ(Names(), (std::vector<std::string>{"B", "C", "A"}));
    Board().SortList(0);
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "C", "B"}));
    Board().SortList(8);
    // Sent in the order B, A, C and with no SortList call after it, so C, B, A can come only from
    // the key kept since the last result.
    auto later = Result({{100, "B", 52}, {101, "A", 48}, {102, "C", 50}});
    Packet(later);
    EXPECT_EQ(Names(), (std::vector<std::string>{"C", "B", "A"})) << "names falling";
    // A full party shows in red.
    Board().SortList(3);
    ASSERT_GE(Board().list->Count(), 1);
    auto full = Result({{101, "A", 48, 8}, {100, "B", 52, 2}});
    Packet(full);
    EXPECT_EQ(Board().list->Row(0)->textColor, 0xFFFF0000u);
    EXPECT_EQ(Board().list->Row(1)->textColor, 0xFFFFFFFFu);
    EXPECT_STREQ(Board().list->Row(0)->Text(1), "8/8");
}

TEST_F(SearchBoard, MenusKeepTheirDisabledItems) {
    Open();
    using NameSpace_PopupMenu::InterPopupMenu;
    // Reads the item's shown flag: 0 is disabled, 1 enabled. A disabled item keeps its place, so
    // the indices of those after it don't shift.
    auto item = [](InterPopupMenu* m, int group, int i) {
        return m->FindGroup(static_cast<uint16_t>(group))->items[static_cast<size_t>(i)]->shown;
    };
    EXPECT_EQ(item(Board().rowMenu, 0, 0), 0);
    EXPECT_EQ(item(Board().rowMenu, 0, 1), 1);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(item(Board().sortMenu, 2, i), i >= 4 && i <= 6 ? 0 : 1) << i;
    // A chosen item goes by group << 10 | item.
    Board().OnMenuCommand(Board().sortMenu, 1, 2 << 10 | 1, nullptr);
    EXPECT_EQ(Board().sortKey, 1);
    Board().OnMenuCommand(Board().rangeMenu, 1, 1 << 10 | 2, nullptr);
    EXPECT_EQ(Board().levelRangeIndex, 2);
}

TEST_F(SearchBoard, TheBoardRefusesTheHallMapsAndTheSecondTabOnlyTalks) {
    map = 9101;
    Board().Show(true);
    EXPECT_FALSE(Board().IsVisible());
    // The refusal is a text line on the screen, number 40, and the board stays closed.
    EXPECT_EQ(LineTexts(), (std::vector<int>{40}));
    map = 101;
    Open();
    EXPECT_TRUE(Board().IsVisible());
    Board().OnMessage(1012, 1, 0);
    EXPECT_EQ(LineTexts(), (std::vector<int>{2656}));
    EXPECT_TRUE(sent.empty());
}

TEST_F(SearchBoard, OnlyReceivesOwnCopyActs) {
    Open();
    Search("50");
    auto r = Result({{100, "Walker", 50}});
    Packet(r, 1);
    EXPECT_TRUE(Board().entries.empty()) << "the board is on no forward list";
    // The same bytes again with 0 as the second argument. Nothing else differs, so that argument
    // decides whether the board acts.
    Packet(r, 0);
    EXPECT_EQ(Board().entries.size(), 1u);
}

}  // namespace
}  // namespace partysearchtest
