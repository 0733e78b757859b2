/*
 * Drives a chat list box through its messages and checks the text rows, fills and images it draws.
 * The tests add lines to the fixture's single box, set its slider, tabs, edges or layout, send a
 * draw message, and read the calls recorded by the shared draw recorder. An upward box keeps its
 * newest line in slot 0, a downward one keeps its oldest there once full, so slot numbers mean
 * opposite ends in the two directions. Changes to the slider, the tabs or the lines show up in the
 * records after the next draw.
 */
#include "ui/controls/BoxMessage.h"

#include <cstdio>
#include <string>
#include <vector>

#include "fakes/UiLinkFakes.h"
#include "ui/CheckBoxes.h"
#include "ui/MessageUnit.h"
#include "ui/TextBox.h"
#include "ui/UiTestEnv.h"

namespace {

struct LinkedManager : fakes::FakeInterfaceManager {
    bool Exists() override { return true; }
};
// Stands in for the chat window and keeps what the box reports. A reset is counted but does not
// empty rows, so the rows of successive draws add up.
struct LinkedChat : fakes::FakeChatWindow {
    bool Exists() override { return true; }
    void ResetTextLinks() override { ++resets; }
    void AddTextLinkLine(int slot, const char* row, int l, int t, int r, int b) override {
        rows.push_back({slot, row, l, t, r, b});
    }
    struct Row {
        int slot;
        // An own copy of the row's text, readable after the box has dropped or laid out the line
        // again.
        std::string text;
        int l, t, r, b;
    };
    int resets = 0;
    std::vector<Row> rows;
};

// The fixture owns the box. Up and Down overwrite the pointer without deleting the old box, so a
// test that makes a second one must delete the first itself.
struct ChatListTest : UiTest {
    // An upward box of 8 lines whose bottom is at y 400, 300 wide.
    BoxMessage* Up() { return box = new BoxMessage(10, 400, 300, 8, false, owner.get()); }
    BoxMessage* Down() { return box = new BoxMessage(10, 100, 300, 8, true, owner.get()); }
    // The box takes the new line over: nothing here deletes it, and the tests count on the box to
    // delete the lines it drops.
    void Add(const std::string& text, int channel = 0) {
        box->AddMessage(new MessageUnit(text.c_str(), channel, 0, 0));
    }
    // The earlier records are cleared first, so Texts, Drawn and draws.calls[0] describe the
    // latest draw alone.
    void DrawBox() {
        draws.calls.clear();
        box->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
    }
    // The text calls in drawing order, returned as a copy that survives the next DrawBox.
    std::vector<fakes::UiDrawCall> Texts() const {
        std::vector<fakes::UiDrawCall> t;
        for (const fakes::UiDrawCall& c : draws.calls)
            if (c.kind == 'T')
                t.push_back(c);
        return t;
    }
    // Compares with a whole drawn row, so a line that wraps is not found by its full text.
    bool Drawn(const std::string& text) const {
        for (const fakes::UiDrawCall& c : Texts())
            if (c.text == text)
                return true;
        return false;
    }
    // Runs before the base destructor, so the box goes while the owner, the window manager and the
    // shell are still there.
    ~ChatListTest() override { delete box; }
    BoxMessage* box = nullptr;
};

TEST_F(ChatListTest, NewestLineIsTheBottomRowAtTheSliderEnd) {
    Up();
    Add("oldest");
    Add("middle");
    Add("newest");
    DrawBox();
    ASSERT_EQ(box->Slider()->GetPos(), 100);
    const std::vector<fakes::UiDrawCall> t = Texts();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].text, "newest");
    // Rows are 15 apart going up from the bottom: 386, 371, 356.
    EXPECT_EQ(t[0].y1, 400 - 14);
    EXPECT_EQ(t[1].text, "middle");
    EXPECT_EQ(t[1].y1, 400 - 14 - 15);
    EXPECT_EQ(t[2].y1, 400 - 14 - 30);
    EXPECT_EQ(t[0].color, ChatChannelColor(0));
    // The back fill of the whole box.
    EXPECT_EQ(draws.calls[0].kind, 'R');
    EXPECT_EQ(draws.calls[0].color, kBoxMessageBack);
    // Eight rows of 15 and 8 more make the height of 128, so the fill starts at y 272.
    EXPECT_EQ(draws.calls[0].y1, 400 - 128);
}

TEST_F(ChatListTest, The513thLineDropsTheOldestInBothDirections) {
    for (bool down : {false, true}) {
        // Without this the first box would leak, and its 512 lines would be counted with those of
        // the second.
        delete box;
        down ? Down() : Up();
        for (int i = 0; i < 513; ++i)
            Add("line " + std::to_string(i));
        const int oldest = down ? 0 : kBoxMessageLines - 1;
        const int newest = down ? kBoxMessageLines - 1 : 0;
        ASSERT_NE(box->Line(oldest), nullptr);
        EXPECT_STREQ(box->Line(oldest)->Text(), "line 1") << down;
        EXPECT_STREQ(box->Line(newest)->Text(), "line 512") << down;
        // Counted over the whole object list: a line dropped from its slot but not deleted would
        // make 513.
        int units = 0;
        for (int i = 0; i < kObjectListSize; ++i)
            if (OBJECT* o = ObjectAt(i); o && o->classId == ObjectClassId::kMessageUnit)
                ++units;
        EXPECT_EQ(units, kBoxMessageLines);
    }
}

TEST_F(ChatListTest, TheStripHidesChannelsByTab) {
    Up();
    box->CreateFilterTabs();
    ASSERT_NE(box->Tab(3), nullptr);
    Add("system", 14);
    Add("party", 2);
    Add("normal", 0);
    Add("guild", 1);  // tab 1 starts unchecked
    Add("notice", 12);
    DrawBox();
    EXPECT_FALSE(Drawn("system"));
    EXPECT_TRUE(Drawn("party"));
    EXPECT_FALSE(Drawn("guild"));
    EXPECT_TRUE(Drawn("notice"));
    // Channel 2 belongs to tab 3. The lines stay in the box, and the check decides at the next
    // draw whether they appear.
    box->Tab(3)->SetCheck(false);
    DrawBox();
    EXPECT_FALSE(Drawn("party"));
    EXPECT_TRUE(Drawn("normal"));
    box->CheckAllFilterTabs();
    DrawBox();
    EXPECT_TRUE(Drawn("guild"));
    // Channel 14 stays hidden with the strip even after CheckAllFilterTabs, unlike channel 1.
    EXPECT_FALSE(Drawn("system"));
}

// A character is 6 pixels wide and the text width is 300 - 8 = 292, so the first row holds 48
// characters. Later rows start after the name, 18 + 7 pixels in, and hold 267 / 6 = 44. Five rows
// take 48 + 4 * 44 = 224 characters, and the rest of the text is not drawn.
TEST_F(ChatListTest, LongLinesWrapIntoFiveRowsContinuingAfterTheName) {
    Down();
    box->Slider()->SetPos(0);
    box->AddMessage(
        MessageUnit::MessageUnitNamed("Nam", std::string(400, 'w').c_str(), 0, true, 0, 0));
    DrawBox();
    const std::vector<fakes::UiDrawCall> t = Texts();
    ASSERT_EQ(t.size(), 5u);
    const int textX = box->Line(0)->rowX;
    const int nameWidth = box->Line(0)->nameWidth;
    ASSERT_EQ(nameWidth, 3 * kUiTextCharWidth);
    EXPECT_EQ(t[0].x1, textX);
    EXPECT_EQ(t[0].text.size(), size_t(292 / kUiTextCharWidth));  // "Nam: www..."
    for (int j = 1; j < 5; ++j) {
        EXPECT_EQ(t[j].x1, textX + nameWidth + 7) << j;
        EXPECT_EQ(t[j].text.size(), size_t((292 - nameWidth - 7) / kUiTextCharWidth)) << j;
        EXPECT_EQ(t[j].y1, t[0].y1 + 17 * j);
    }
    EXPECT_EQ(box->Line(0)->rowCount, 5);
    box->DeleteAllMessages();
    Add(std::string(60, 'v'));  // 360 pixels in a row of 292: two rows
    DrawBox();
    EXPECT_EQ(box->Line(0)->rowCount, 2);
}

TEST_F(ChatListTest, ContinuationRowsNarrowerThanACharacterStayEmpty) {
    box = new BoxMessage(10, 100, 80, 8, true, owner.get());
    box->Slider()->SetPos(0);
    box->AddMessage(MessageUnit::MessageUnitNamed("LongNameHere", std::string(100, 'w').c_str(), 0,
                                                  true, 0, 0));
    DrawBox();
    DrawBox();  // at the width the first draw left: 80 - 17 - 8
    ASSERT_EQ(box->TextWidth(), 55);
    // The name takes 12 * 6 = 72 pixels, and with the 7 after it 79, which leaves 55 - 79 = -24
    // for a continuation row. Such a width must give an empty row, not a negative count.
    ASSERT_GT(box->Line(0)->nameWidth + 7, box->TextWidth());
    const std::vector<fakes::UiDrawCall> t = Texts();
    ASSERT_FALSE(t.empty());
    EXPECT_EQ(t[0].text.size(), size_t(55 / kUiTextCharWidth));
    for (size_t j = 1; j < t.size(); ++j)
        EXPECT_TRUE(t[j].text.empty()) << j << ": " << t[j].text;
}

TEST_F(ChatListTest, ByteFFIsOneCharacterAndANarrowBoxKeepsOneRow) {
    Down();
    box->Slider()->SetPos(0);
    // The single "a" in front puts two-byte characters at odd offsets, so the 48-byte row limit
    // falls in the middle of one.
    Add("a" + std::string(59, '\xFF'));
    Add("a" + std::string(59, '\xFE'));
    DrawBox();
    const std::vector<fakes::UiDrawCall> t = Texts();
    ASSERT_GE(t.size(), 3u);
    EXPECT_EQ(t[0].text.size(), 48u);  // 0xFF: one byte a character
    // One byte and 23 pairs make 47; another pair would end at 49, past the 48 that fit. Index 2
    // is the second line's first row, since the first line takes two.
    EXPECT_EQ(t[2].text.size(), 47u);  // 0xFE starts a two-byte character
    delete box;
    box = new BoxMessage(0, 100, 4, 3, true, owner.get());  // text width -4
    box->Slider()->SetPos(0);
    Add("a line wider than the box");
    DrawBox();
    // No character fits a width of -4, yet the line must still count as one row.
    EXPECT_EQ(box->Line(0)->rowCount, 1);
}

TEST_F(ChatListTest, DockedLayoutsMeasureTheChatBoxAndTheMainBar) {
    shell.AddImage("..\\datas\\interface\\DATA\\chat_box.bmp", 400, 24);
    shell.AddImage("..\\datas\\interface\\DATA\\main_interface_1024.bmp", 1024, 53);
    shell.AddImage("..\\datas\\interface\\DATA\\main_interface_1024_asc.bmp", 1024, 70);
    shell.AddImage("..\\datas\\interface\\DATA\\Chat_Back.bmp", 330, 20);
    Up();
    box->CreateFilterTabs();
    // Checks every tab beforehand, so that tabs 1 and 5 found unchecked below are the work of
    // SetLayoutMode(0) and not their starting state.
    box->CheckAllFilterTabs();
    box->SetLayoutMode(0);
    // The box stands on the chat box image, which stands on the main bar: 600 - 53 - 24 = 523. Its
    // right edge is the chat box image's width.
    EXPECT_EQ(box->Bottom(), 600 - 53 - 24);
    EXPECT_EQ(box->Top(), box->Bottom() - 128);
    EXPECT_EQ(box->Right(), 400);
    EXPECT_EQ(box->StripWindow()->y, box->Bottom() - 20 - 128);
    EXPECT_FALSE(box->Tab(1)->checked);
    EXPECT_FALSE(box->Tab(5)->checked);
    EXPECT_TRUE(box->Tab(0)->checked);
    // This layout leaves out the main bar's height, spans the screen's width and hides the strip.
    box->SetLayoutMode(1);
    EXPECT_EQ(box->Right(), 800);
    EXPECT_EQ(box->Bottom(), 600 - 24);
    EXPECT_EQ(box->backgroundColor, 0xFF000000u);
    EXPECT_FALSE(box->StripWindow()->visible);
    // The alternate main bar from grade 6 on.
    fakes::FakeInterfaceManager manager;
    manager.grade = 6;
    // Setting the layout again makes the box measure the bar for the new grade; the bottom moves
    // from 523 to 506.
    box->SetLayoutMode(0);
    EXPECT_EQ(box->Bottom(), 600 - 70 - 24);
    EXPECT_TRUE(box->StripWindow()->visible);
}

TEST_F(ChatListTest, TopEdgeDragKeepsTheLineLimitsAndTheFloor) {
    Up();
    box->SetResizeEdge(3, true);
    box->SetLineLimits(3, 40);
    // The mouse moves between the press and the held message: the press grabs the edge where the
    // mouse was, the held message resizes to where it is now, and the release ends the drag.
    auto drag = [&](int fromY, int toY) {
        Mouse(50, fromY);
        box->OnMessage(UiMessageKind::kPress, UiInputCode::kMouseLeft, 0);
        Mouse(50, toY);
        box->OnMessage(UiMessageKind::kHeld, UiInputCode::kMouseLeft, 0);
        box->OnMessage(UiMessageKind::kRelease, UiInputCode::kMouseLeft, 0);
    };
    // Dragging to 395 would leave a height of 5, so the lower limit of 3 lines holds it at 53.
    drag(box->Top() + 5, 395);
    EXPECT_EQ(box->Bottom() - box->Top(), 3 * 15 + 8);
    drag(box->Top() + 5, -2000);
    EXPECT_EQ(box->Bottom() - box->Top(), 40 * 15 + 8);
    EXPECT_EQ(box->height, 40 * 15 + 8);
    // Limits of 0 lift the line limits, and the fixed floor of 12 remains.
    box->SetLineLimits(0, 0);
    drag(box->Top() + 5, 2000);
    EXPECT_EQ(box->Bottom() - box->Top(), 12);
    EXPECT_FALSE(box->Dragging());
    // Outside the band nothing moves.
    const int top = box->Top();
    drag(top + 30, top - 100);
    EXPECT_EQ(box->Top(), top);
}

// An upward box of 8 rows holding 12 lines: at position 0 the oldest lines fill it from the top;
// elsewhere the position counts in steps of the slider (here 50: four hidden rows).
TEST_F(ChatListTest, ScrolledRowsFollowTheSliderPositionAndStep) {
    Up();
    for (int i = 0; i < 12; ++i)
        Add("l" + std::to_string(i));
    DrawBox();
    ASSERT_EQ(box->Slider()->GetStep(), 50);
    auto rowOf = [this](const std::string& text) {
        for (const fakes::UiDrawCall& c : Texts())
            if (c.text == text)
                return c.y1;
        return -1;
    };
    const int textY = 400 - 14;
    // Position 0 is a case of its own. Two steps of 50 from the end would hide two rows and show
    // l2 to l9, but here the view must reach l0 to l7.
    box->Slider()->SetPos(0);
    DrawBox();
    EXPECT_EQ(rowOf("l0"), textY - 7 * 15) << "the oldest line in the top row";
    EXPECT_EQ(rowOf("l7"), textY);
    EXPECT_EQ(rowOf("l8"), -1);
    EXPECT_EQ(rowOf("l11"), -1) << "the newest lines below the box";
    box->Slider()->SetPos(50);
    DrawBox();
    EXPECT_EQ(rowOf("l10"), textY) << "one step of 50 up: the bottom row holds the second newest";
    EXPECT_EQ(rowOf("l11"), -1);
    EXPECT_EQ(rowOf("l3"), textY - 7 * 15);
    const size_t shown = Texts().size();
    EXPECT_EQ(shown, 8u);
    DrawBox();
    EXPECT_EQ(Texts().size(), shown) << "an unchanged box draws the same rows once";
}

TEST_F(ChatListTest, TheStripDrawsTheImagesOfItsCheckedTabs) {
    shell.AddImage("..\\datas\\interface\\DATA\\Chat_Back.bmp", 320, 20, 0x61);
    for (int i = 1; i <= kBoxMessageTabs; ++i)
        shell.AddImage("..\\datas\\interface\\DATA\\Chat_" + std::to_string(i) + ".bmp", 40, 16,
                       static_cast<uint8_t>(0x62 + i));
    Up();
    box->CreateFilterTabs();
    DrawBox();
    auto drawn = [this](int tab) {
        // Image names count from 1 and tabs from 0: tab 3 draws Chat_4.bmp.
        const void* t = shell.DeviceTextureOf("..\\datas\\interface\\DATA\\Chat_" +
                                              std::to_string(tab + 1) + ".bmp");
        for (const fakes::UiDrawCall& c : draws.calls)
            if (c.kind == 'S' && c.texture == t)
                return true;
        return false;
    };
    // Tabs 1 and 5 start unchecked, so their images are not drawn.
    for (int tab = 0; tab < kBoxMessageTabs; ++tab)
        EXPECT_EQ(drawn(tab), tab != 1 && tab != 5) << tab;
}

TEST_F(ChatListTest, OneToThreeHiddenRowsMakeTheStepOneHundred) {
    struct Case {
        int lines, step;
    };
    // With 8 rows visible these hide 1, 2, 3 and 4 lines. A step of 100 takes the slider from the
    // newest lines to the oldest at once.
    for (const Case c : {Case{9, 100}, Case{10, 100}, Case{11, 100}, Case{12, 50}}) {
        delete box;
        Up();
        for (int i = 0; i < c.lines; ++i)
            Add("l" + std::to_string(i));
        DrawBox();
        EXPECT_EQ(box->VisibleRows(), 8) << c.lines;
        EXPECT_EQ(box->Slider()->GetStep(), c.step) << c.lines;
    }
}

TEST_F(ChatListTest, DrawnRowsReachTheChatWindowsLinker) {
    LinkedManager manager;
    LinkedChat chat;
    Up();
    Add("first");
    Add("second");
    DrawBox();
    // The second draw changes nothing in the box but must report again: one reset and two rows for
    // each draw.
    DrawBox();
    EXPECT_EQ(chat.resets, 2);
    ASSERT_EQ(chat.rows.size(), 4u);
    EXPECT_EQ(chat.rows[0].slot, 0);
    EXPECT_EQ(chat.rows[0].text, "second");
    EXPECT_EQ(chat.rows[0].b, 400 - 14 + 12);
    EXPECT_EQ(chat.rows[1].text, "first");
}

TEST_F(ChatListTest, ALineThatDeletedItselfLeavesNoDanglingSlot) {
    Up();
    Add("kept");
    Add("gone");
    DrawBox();
    DrawBox();  // laid out and drawn again as it stands
    ASSERT_TRUE(Drawn("gone"));
    // Slot 0 of an upward box is the newest line. The pointer is invalid after the message below.
    MessageUnit* gone = box->Line(0);
    gone->OnMessage(10, 0, 0);  // the destroy message: the line deletes itself
    DrawBox();
    EXPECT_TRUE(Drawn("kept"));
    EXPECT_FALSE(Drawn("gone"));  // not the rows of the last layout
    // The slot is emptied, not closed up: "kept" does not move into it.
    EXPECT_EQ(box->Line(0), nullptr);
    Add("next");
    DrawBox();
    EXPECT_TRUE(Drawn("next"));
    box->DeleteAllMessages();
}

// A full downward box whose oldest line deleted itself without a draw between: the next line
// forgets it instead of deleting it a second time, and the others keep their order.
TEST_F(ChatListTest, AFullBoxForgetsAnOldestLineThatDeletedItself) {
    Down();
    for (int i = 0; i < kBoxMessageLines; ++i)
        Add("line " + std::to_string(i));
    box->Line(0)->OnMessage(10, 0, 0);
    // No draw comes between the deletion and this line, so AddMessage itself has to notice that
    // the oldest line is gone.
    Add("line 512");
    ASSERT_NE(box->Line(0), nullptr);
    EXPECT_STREQ(box->Line(0)->Text(), "line 1");
    EXPECT_STREQ(box->Line(kBoxMessageLines - 1)->Text(), "line 512");
    int units = 0;
    for (int i = 0; i < kObjectListSize; ++i)
        if (OBJECT* o = ObjectAt(i); o && o->classId == ObjectClassId::kMessageUnit)
            ++units;
    EXPECT_EQ(units, kBoxMessageLines);
}

// Returns the bytes the box writes to a temporary file. The file starts empty, so the position
// after writing is the size, and the rewind is also what allows reading after writing. The box
// leaves the file open, and it is closed here.
std::vector<unsigned char> Capture(BoxMessage* box) {
    std::FILE* f = std::tmpfile();
    box->OnMessage(BoxMessageKind::kWriteCapture, reinterpret_cast<intptr_t>(f), 0);
    std::vector<unsigned char> bytes(static_cast<size_t>(std::ftell(f)));
    std::rewind(f);
    if (!bytes.empty()) {
        EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    std::fclose(f);
    return bytes;
}

// Appends the value lowest byte first, whatever the host's byte order: 2 becomes 2, 0, 0, 0.
void PutU32(std::vector<unsigned char>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

TEST_F(ChatListTest, CaptureRecordFromTheLines) {
    Up();
    std::vector<unsigned char> empty;
    // A box without lines writes the count alone, with no channel after it.
    PutU32(empty, 0);
    EXPECT_EQ(Capture(box), empty);

    Add("hi", 0);
    Add("", 5);  // empty lines are left out
    Add("yo", 11);
    // The record is a line count, one channel for the whole record, then each line's length and
    // its characters without a terminator: 4 + 4 + 2 * (4 + 2) = 20 bytes here.
    std::vector<unsigned char> want;
    PutU32(want, 2);
    PutU32(want, 0);  // slot order: "yo" (channel 11) first, then "hi" (channel 0) wins
    for (const char* s : {"hi", "yo"}) {  // from slot 511 down to slot 0
        PutU32(want, 2);
        want.insert(want.end(), s, s + 2);
    }
    EXPECT_EQ(Capture(box), want);
}

}  // namespace
