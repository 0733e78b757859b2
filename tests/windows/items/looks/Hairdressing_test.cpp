/*
 * Tests the hair style tables and the window that spends an item to change a character's hair. The
 * first tests run the file writer and reader on plain bytes. The others use LooksFixture: using
 * the item opens a preview, stepping picks a look, applying sends a request, and a hand-built
 * server answer closes the window or leaves it open. Results are read from the fixture's records
 * of lines, packets, camera moves and dressings, which grow through a test and so are often
 * cleared before the step being compared. The final test covers notices about other players.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

#include "framework/DataContract.h"
#include "ui/ButtonClass.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "windows/items/looks/LooksFixture.h"

namespace looks_test {
namespace {

constexpr uint64_t kHair = kHairdressingItemId;

TEST(HairStyleFile, TheBitOrderIsAPermutationAndItsInverseUndoesIt) {
    bool seen[32] = {};
    const uint8_t* load = datacontract::HairIndexBitTarget(datacontract::kWordModeLoad);
    // Thirty-two targets below 32 without a repeat must cover each bit once. The range assert also
    // protects the index into seen.
    for (int i = 0; i < 32; ++i) {
        ASSERT_LT(load[i], 32);
        EXPECT_FALSE(seen[load[i]]);
        seen[load[i]] = true;
    }
    for (uint32_t w : {0x00000001u, 0x12345678u, 0x80000000u, 0xDEADBEEFu}) {
        const uint32_t stored = datacontract::HairIndexWord(w, datacontract::kWordModeStore);
        EXPECT_EQ(datacontract::HairIndexWord(stored, datacontract::kWordModeLoad), w);
    }
    // The stored form is not the plain one.
    EXPECT_NE(datacontract::HairIndexWord(1, datacontract::kWordModeStore), 1u);
}

TEST(HairStyleFile, ReadsBothTablesBoundedByTheFile) {
    std::vector<HairStyleRecord> first(2), second(1);
    std::strcpy(first[0].name, "short");
    first[0].hairCode = 11;
    std::strcpy(first[1].name, "long");
    first[1].hairCode = 186;
    std::memset(second[0].name, 'x', sizeof second[0].name);  // no terminator in the file
    second[0].hairCode = 21;
    std::vector<uint8_t> file = datatool::WriteHairStyleFile(first, second);
    ASSERT_EQ(file.size(), 8u + 3 * 72);
    // The stored record does not show its name as plain text.
    const std::string_view name = "short";
    EXPECT_EQ(std::search(file.begin(), file.end(), name.begin(), name.end()), file.end());

    HairStyleTables t;
    bool shortFile = true;
    EXPECT_EQ(ParseHairStyleFile(file.data(), file.size(), t, &shortFile), 3);
    EXPECT_FALSE(shortFile);
    ASSERT_EQ(t.first.size(), 3u);  // entry 0 and the two styles
    ASSERT_EQ(t.second.size(), 2u);
    EXPECT_EQ(t.first[0].hairCode, 0);
    EXPECT_STREQ(t.first[1].name, "short");
    EXPECT_EQ(t.first[2].hairCode, 186);
    // The stored name is all 'x', so a length of 63 shows that the reader ends the name itself.
    EXPECT_EQ(std::strlen(t.second[1].name), 63u);
    EXPECT_EQ(t.second[1].hairCode, 21);

    // A count far beyond the file keeps the whole records there are.
    file[4] = 0xFF;
    file[5] = 0xFF;
    // The second count now reads 0xFFFF = 65535 and the file shrinks from 224 to 214 bytes. Behind
    // the 8 bytes of counts 206 remain: two records of 72 fit, and 62 bytes are too few for a
    // third. Both belong to the first table.
    file.resize(file.size() - 10);
    EXPECT_EQ(ParseHairStyleFile(file.data(), file.size(), t, &shortFile), 2);
    EXPECT_TRUE(shortFile);
    EXPECT_EQ(t.first.size(), 3u);
    EXPECT_EQ(t.second.size(), 1u);

    // Counts of 0 or below make no table; fewer than 8 bytes read nothing.
    const std::vector<uint8_t> none = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    // The counts are 0 and -1 (0xFFFFFFFF). The tables still hold the entries of the parse above,
    // so finding them empty also shows that a new parse drops old content.
    EXPECT_EQ(ParseHairStyleFile(none.data(), none.size(), t), 0);
    EXPECT_TRUE(t.first.empty());
    EXPECT_TRUE(t.second.empty());
    EXPECT_EQ(ParseHairStyleFile(none.data(), 5, t), 0);
}

TEST(HairStyleFile, TheDemoFileHoldsTwoStylesPerClassMark) {
    const std::vector<uint8_t> file =
        datatool::WriteHairStyleFile(datatool::DemoHairStyles(1), datatool::DemoHairStyles(2));
    HairStyleTables t;
    ASSERT_EQ(ParseHairStyleFile(file.data(), file.size(), t), 4);
    ASSERT_EQ(t.first.size(), 3u);
    ASSERT_EQ(t.second.size(), 3u);
    EXPECT_STREQ(t.first[1].name, "Toc ngan");
    EXPECT_EQ(t.first[2].hairCode, 12);
    EXPECT_EQ(t.second[1].hairCode, 21);
}

class HairdressingTest : public LooksFixture {};

// The class mark picks the table, and the argument becomes the character's second code. The tables
// differ in size, 2 and 3 entries, so ActiveSize tells which was taken; mark 3 gives none.
TEST_F(HairdressingTest, SelectHairTableFollowsTheClassMark) {
    Styles({11});
    HairStyles().second.assign(3, HairStyleRecord{});
    OwnCharacterInfo().classMark = 2;
    SelectHairTable(500);
    EXPECT_EQ(HairStyles().ActiveSize(), 3);
    EXPECT_EQ(me.second, 500);
    OwnCharacterInfo().classMark = 1;
    SelectHairTable(510);
    EXPECT_EQ(HairStyles().ActiveSize(), 2);
    OwnCharacterInfo().classMark = 3;
    SelectHairTable(510);
    EXPECT_EQ(HairStyles().ActiveSize(), 0);
}

TEST_F(HairdressingTest, UseRefusalsInOrder) {
    struct Case {
        const char* what;
        std::function<void(LooksFixture&)> set;
        int text;
    };
    const Case cases[] = {
        {"second use", [](LooksFixture& f) { f.Hair().usedSlot = 3; }, 929},
        {"pet look", [](LooksFixture& f) { f.ShowPetLook(); }, 40},
        {"dye", [](LooksFixture& f) { f.Dye().Show(1); }, 2088},
        {"costume", [](LooksFixture& f) { f.me.costume = 1; }, 2086},
        {"premium charm", [](LooksFixture& f) { f.open[S::kInterPremiumCharm] = true; }, 878},
        {"title", [](LooksFixture& f) { f.open[S::kInterByulho] = true; }, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The state set by one case would also block the next, so each round starts from a new
        // build and a fresh character. The records are cleared after the state is set, which
        // leaves only CheckUseItem's own effects to compare.
        Build();
        open.clear();
        me = FakeLook{};
        Put(*bag, 4, kHair);
        c.set(*this);
        lines.clear();
        camera.clear();
        Hair().CheckUseItem(kHair, 4, GridList::kBag);
        EXPECT_EQ(LineTexts(), std::vector<int>{c.text});
        EXPECT_EQ(At(*bag, 4)->inUseMark, 0);
        // Only the dye case may move the camera during the call; other refusals leave it alone.
        EXPECT_TRUE(camera.empty() || c.text == 2088);
    }
}

TEST_F(HairdressingTest, SlotsAreCheckedAgainstTheirList) {
    // The limit depends on the list: the bag refuses 66, the pet bag already refuses 16. The
    // player sees no line; the error goes to the log.
    Hair().CheckUseItem(kHair, 66, GridList::kBag);
    Hair().CheckUseItem(kHair, 16, GridList::kPetInventory);
    Hair().CheckUseItem(kHair, -1, GridList::kBag);
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(Hair().FrameShown());
    int errors = 0;
    for (const std::string& l : log.Lines())
        errors += l.find("hairdressing CheckUseItem slot error") != std::string::npos;
    EXPECT_EQ(errors, 3);
    // Slot 0 is a slot like any other.
    Put(*bag, 0, kHair);
    Hair().CheckUseItem(kHair, 0, GridList::kBag);
    EXPECT_TRUE(Hair().FrameShown());
    // No used slot is stored as -1, so 0 has to count as used and the second use is refused with
    // 929.
    Hair().CheckUseItem(kHair, 0, GridList::kBag);
    EXPECT_EQ(LineTexts(), std::vector<int>{929});
}

TEST_F(HairdressingTest, OpeningShowsTheCurrentLookInTheCloseUp) {
    // Opening from slot 4 must also mark the same item in slot 9, but not the different item in
    // slot 10.
    Put(*bag, 4, kHair);
    Put(*bag, 9, kHair);
    Put(*bag, 10, 1000000001);
    open[S::kInterInventory] = true;
    me.changed = 1;
    Hair().CheckUseItem(kHair, 4, GridList::kBag);
    EXPECT_TRUE(Hair().FrameShown());
    EXPECT_EQ(camera, (std::vector<std::pair<int, int>>{{1028, 0}}));
    // The look is saved before anything is dressed, so that it can be restored later. Grade 3's
    // outfit comes next, then second code 510 as part 1 and hair 12 as part 0.
    EXPECT_EQ(me.calls, (std::vector<std::string>{"save", "outfit 3", "part 1 510", "part 0 12"}));
    EXPECT_EQ(At(*bag, 4)->inUseMark, 1);
    EXPECT_EQ(At(*bag, 9)->inUseMark, 1);
    EXPECT_EQ(At(*bag, 10)->inUseMark, 0);
    EXPECT_TRUE(Hair().buttons[2]->IsDisabled());
    EXPECT_EQ(toggles[S::kInterInventory], std::vector<int>{0});
    EXPECT_TRUE(toggles[S::kInterOption].empty());
}

TEST_F(HairdressingTest, StepsSkipTheCurrentStyleAndEndOnTheGradeLook) {
    // Entries 1 to 3 hold the codes 11, 12 and 13. Index 0 is the current look and index 4, one
    // past the table, is the grade look.
    Styles({11, 12, 13});  // the character wears 12
    Put(*bag, 4, kHair);
    Hair().CheckUseItem(kHair, 4, GridList::kBag);
    me.calls.clear();
    InterHairdressing& h = Hair();
    h.NextStyle();
    EXPECT_EQ(h.styleIndex, 1);
    EXPECT_STREQ(h.styleName->GetText(), "style 11");
    EXPECT_FALSE(h.buttons[2]->IsDisabled());
    h.NextStyle();
    // Entry 2 holds 12, the hair already worn, so the step goes from 1 to 3.
    EXPECT_EQ(h.styleIndex, 3);
    h.NextStyle();
    EXPECT_EQ(h.styleIndex, 4);  // the grade look
    EXPECT_STREQ(h.styleName->GetText(), "grade look\n");
    EXPECT_FALSE(h.buttons[2]->IsDisabled());  // a hair code of 10 or more keeps the button
    h.NextStyle();
    EXPECT_EQ(h.styleIndex, 0);
    EXPECT_STREQ(h.styleName->GetText(), "current\n");
    EXPECT_TRUE(h.buttons[2]->IsDisabled());
    // The last two lines are the grade look and then the current look: with changed at 0, both
    // dress the outfit of grade 3.
    EXPECT_EQ(me.calls, (std::vector<std::string>{"codes 11 510", "codes 13 510", "outfit 3",
                                                  "outfit 3"}));
    // Back from the current look lands on the grade look; a hair code below 10 disables apply.
    me.hair = 5;
    h.PrevStyle();
    EXPECT_EQ(h.styleIndex, 4);
    EXPECT_TRUE(h.buttons[2]->IsDisabled());
}

TEST_F(HairdressingTest, RequestCarriesTheChosenCode) {
    Styles({186, 20});
    Put(*bag, 4, kHair);
    Hair().CheckUseItem(kHair, 4, GridList::kBag);
    Hair().NextStyle();  // 186
    Click(Hair(), 2);
    ASSERT_EQ(sent.size(), 1u);
    // Bytes 2 and 3 are the opcode 0x1607, low byte first. With class mark 1 the chosen code fills
    // both of the last bytes.
    EXPECT_EQ(sent[0], (std::vector<uint8_t>{0, 0, 0x07, 0x16, 4, 0, 4, 0, 186, 186}));
    OwnCharacterInfo().classMark = 2;
    Click(Hair(), 2);
    // The window stays open while it waits for an answer, so a second click sends again. Class
    // mark 2 leaves the last byte 0.
    EXPECT_EQ(sent[1][8], 186);
    EXPECT_EQ(sent[1][9], 0);
    // The grade look asks first, and carries the grade's outfit code.
    OwnCharacterInfo().classMark = 1;
    Hair().NextStyle();
    Hair().NextStyle();
    ASSERT_EQ(Hair().styleIndex, 3);
    Click(Hair(), 2);
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_TRUE(Hair().confirmBox->visible);
    Hair().NextStyle();  // nothing while the box is shown
    EXPECT_EQ(Hair().styleIndex, 3);
    Click(Hair(), 6);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[2][8], 4);  // grade 3 + 1
    // The outfit flag changes the grade look's code: grade 3 now gives 2 in place of 4, and grade
    // 0 gives 1.
    me.flag = 1;
    EXPECT_EQ(Hair().ChosenHairCode(), 2);
    OwnCharacterInfo().grade = 0;
    EXPECT_EQ(Hair().ChosenHairCode(), 1);
}

// Builds a server answer with each field at its fixed byte offset. The result is cut to 16 bits,
// so -1 travels as 0xFFFF.
PacketWriter Answer(int result, int slot, uint64_t serial, uint64_t id, int left, int hair,
                    int second) {
    PacketWriter w(0, HairOpcode::kAnswer, kHairAnswerSize);
    w.U16(6, static_cast<uint16_t>(result)).U16(8, static_cast<uint16_t>(slot));
    w.S64(10, static_cast<int64_t>(serial)).S64(18, static_cast<int64_t>(id));
    w.U16(26, static_cast<uint16_t>(left)).U8(28, static_cast<uint8_t>(hair));
    w.U8(29, static_cast<uint8_t>(second));
    return w;
}

TEST_F(HairdressingTest, DoneAnswerWearsTheNewHair) {
    Styles({11, 12});
    Put(*bag, 4, kHair, 77, 2);
    Put(*bag, 8, kHair, 78, 1);
    Hair().CheckUseItem(kHair, 4, GridList::kBag);
    Hair().NextStyle();
    PacketWriter w = Answer(1, 4, 77, kHair, 1, 11, 0);
    lines.clear();
    To(Hair(), w);
    EXPECT_EQ(LineTexts(), std::vector<int>{2079});
    EXPECT_FALSE(Hair().FrameShown());
    EXPECT_EQ(me.hair, 11);
    // The answer's second code is 0, yet the character keeps 510.
    EXPECT_EQ(me.second, 510);
    EXPECT_EQ(me.changed, 1);
    EXPECT_EQ(me.special, 1);
    EXPECT_EQ(Options().bSpecialLook, 1);
    EXPECT_EQ(At(*bag, 4)->count, 1);
    EXPECT_EQ(At(*bag, 4)->inUseMark, 0);
    // Slot 8 was not used, but opening marked it too, so closing must release it.
    EXPECT_EQ(At(*bag, 8)->inUseMark, 0);
    EXPECT_EQ(Hair().usedSlot, -1);
    EXPECT_EQ(camera.back(), std::make_pair(1028, 1));
    // The special look was off: the game options go out.
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(Le(sent.back(), 2, 2), 22u);

    // The last one used up, on the grade look: the slot empties, the hair flag goes.
    Hair().CheckUseItem(kHair, 8, GridList::kBag);
    // One step back from index 0 wraps round to the grade look.
    Hair().PrevStyle();
    PacketWriter last = Answer(1, 8, 78, kHair, 0, 4, 0);
    lines.clear();
    To(Hair(), last);
    EXPECT_EQ(LineTexts(), std::vector<int>{2080});
    EXPECT_EQ(me.changed, 0);
    EXPECT_EQ(bag->At(8), nullptr);
    // A slot beyond the bag is only logged.
    PacketWriter wide = Answer(1, 66, 1, kHair, 0, 4, 0);
    lines.clear();
    To(Hair(), wide);
    EXPECT_TRUE(lines.empty());
}

TEST_F(HairdressingTest, OtherResults) {
    Styles({11, 12});
    Put(*bag, 4, kHair);
    // Holds the lines expected for a result and whether the window survives it. Only result 4
    // keeps it open, and only 2 shows a line.
    struct Case {
        int result;
        std::vector<int> texts;
        bool staysOpen;
    };
    for (const Case& c : {Case{2, {1114}, false}, Case{4, {}, true}, Case{3, {}, false},
                          Case{-1, {}, false}}) {
        SCOPED_TRACE(c.result);
        // Result 4 leaves the window open, and a new use would then be refused with 929, so each
        // round closes it first.
        Hair().Show(0);
        me.changed = 1;
        Options().bSpecialLook = 1;
        Hair().CheckUseItem(kHair, 4, GridList::kBag);
        Hair().NextStyle();
        me.calls.clear();
        lines.clear();
        PacketWriter w = Answer(c.result, 4, 1, kHair, 0, 11, 0);
        To(Hair(), w);
        EXPECT_EQ(LineTexts(), c.texts);
        EXPECT_EQ(Hair().FrameShown(), c.staysOpen);
        EXPECT_EQ(me.hair, 12);
        // Closing restores the saved look and dresses both parts again, while a window that stays
        // open dresses nothing.
        if (!c.staysOpen)
            EXPECT_EQ(me.calls, (std::vector<std::string>{"restore", "part 1 510", "part 0 12"}));
        else
            EXPECT_TRUE(me.calls.empty());
    }
    // A short answer is not read.
    Hair().CheckUseItem(kHair, 4, GridList::kBag);
    // Result 1 would mean success if it were read, but 20 bytes end before the hair codes at 28
    // and 29, so the window must stay open.
    PacketWriter cut(0, HairOpcode::kAnswer, 20);
    cut.U16(6, 1);
    To(Hair(), cut);
    EXPECT_TRUE(Hair().FrameShown());
}

TEST_F(HairdressingTest, CancelAndTurnButtons) {
    Put(*bag, 4, kHair);
    Hair().CheckUseItem(kHair, 4, GridList::kBag);
    camera.clear();
    Hair().OnMessage(UiMessageKind::kHeldPress, 4, 0);
    Hair().OnMessage(UiMessageKind::kHeldPress, 5, 0);
    EXPECT_EQ(camera, (std::vector<std::pair<int, int>>{{7, 203}, {7, 205}}));
    me.calls.clear();
    lines.clear();
    Click(Hair(), 3);
    EXPECT_EQ(LineTexts(), std::vector<int>{1396});
    EXPECT_EQ(me.calls, std::vector<std::string>{"outfit 3"});
    EXPECT_FALSE(Hair().FrameShown());
    EXPECT_EQ(At(*bag, 4)->inUseMark, 0);
    // The options window opening closes it the same way.
    Hair().CheckUseItem(kHair, 4, GridList::kBag);
    lines.clear();
    OptionWindow().closeHairdressing();
    EXPECT_EQ(LineTexts(), std::vector<int>{1396});
    EXPECT_FALSE(Hair().FrameShown());
}

// Builds a look notice; flag 1 means the hair is shown and 0 that it is taken off.
PacketWriter Notice(int id, int flag, int hair, int second) {
    PacketWriter w(0, HairOpcode::kNotice, kHairNoticeSize);
    w.U16(6, static_cast<uint16_t>(id)).U8(8, static_cast<uint8_t>(flag));
    w.U8(9, static_cast<uint8_t>(hair)).U8(10, static_cast<uint8_t>(second));
    return w;
}

TEST_F(HairdressingTest, LookNoticesForOtherPlayers) {
    // Out of sight: only the table entry learns the hair is shown.
    PacketWriter unseen = Notice(30, 1, 40, 0);
    To(Hair(), unseen);
    EXPECT_EQ(entries[30].flags, 0x80u);
    // In sight, with the hair shown: dressed by the entry's sex.
    FakeLook& other = others[31];
    // Naming id 31 in others has just created that player, which puts them in sight. Sex 2 leads
    // to code 500 for part 1.
    entries[31].sex = 2;
    PacketWriter shown = Notice(31, 1, 40, 0);
    To(Hair(), shown);
    EXPECT_EQ(other.calls, (std::vector<std::string>{"part 1 500", "part 0 40"}));
    EXPECT_EQ(entries[31].hairCode, 40);
    EXPECT_EQ(entries[31].flags, 0x80u);
    EXPECT_EQ(other.special, 1);
    // On the closed maps and under a costume that hides it, the hair is not dressed.
    for (int m : {8001, 9001, 9101, 9201}) {
        map = m;
        other.calls.clear();
        To(Hair(), shown);
        EXPECT_TRUE(other.calls.empty()) << m;
    }
    // Back on an open map, so costume 99, the one id the fixture treats as hiding hair, is the
    // only reason left not to dress.
    map = 101;
    entries[31].costumeIds[0] = 99;
    other.calls.clear();
    To(Hair(), shown);
    EXPECT_TRUE(other.calls.empty());
    // The hair taken off: the grade outfit (not on the closed maps), or the costume worn.
    entries[31].grade = 2;
    PacketWriter off = Notice(31, 0, 0, 0);
    other.calls.clear();
    To(Hair(), off);
    EXPECT_EQ(other.calls, std::vector<std::string>{"outfit 2"});
    other.kind = 1;
    other.calls.clear();
    To(Hair(), off);
    EXPECT_EQ(other.calls, std::vector<std::string>{"skill 99 2"});
    // The own id and ids beyond the player table are not read.
    entries.clear();
    PacketWriter own = Notice(ownId, 1, 40, 0), far = Notice(4000, 1, 40, 0);
    To(Hair(), own);
    To(Hair(), far);
    // Reading an entry through the fixture creates it, so an empty map proves that neither id was
    // looked up.
    EXPECT_TRUE(entries.empty());
    EXPECT_TRUE(me.calls.empty());
}

}  // namespace
}  // namespace looks_test
