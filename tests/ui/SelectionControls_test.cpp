// Check boxes and the combo box: the cases as one table, each with its own set-up.
#include <cstring>
#include <functional>
#include <string>

#include "UiTestEnv.h"
#include "fakes/UiLinkFakes.h"
#include "ui/CheckBoxes.h"

namespace {

using namespace UiMessageKind;

// Tests check boxes, image toggles and the combo box by the messages they get and by the state,
// owner messages and draws they leave. One test walks the table kCases and builds a fresh fixture
// per row, so boxes, fakes and recorded calls do not pass from row to row. What outlives a fixture
// is the flag behind ComboListOpen(), which is why construction and destruction both clear it. A
// case places the mouse first, then sends the message, since the controls judge a click by the
// mouse position; Press also delivers the owner's messages before they are compared.
struct SelectionTest : UiTest {
    SelectionTest() {
        // The images are registered by file name, so a case can later ask DeviceTextureOf for the
        // same name and compare it with the texture of a recorded draw.
        shell.AddImage("off_box.bmp", 16, 16, 0x11);
        shell.AddImage("on_box.bmp", 16, 16, 0x22);
        shell.AddImage("grey_box.bmp", 16, 16, 0x33);
        shell.AddImage("mark.bmp", 12, 12, 0x44);
        frame = Frame(0, 0, 400, 400);
        // The header covers x 10 to 110 and y 10 to 30. The mouse positions, the row tops 30 and
        // 50 and the width filter in the cases all follow from these numbers.
        combo = std::make_unique<ComboBox>(10, 10, 100, 20, owner.get(), nullptr);
        combo->visible = 1;
        ComboListOpen() = false;
    }
    // Some cases end with their list still open; a flag left set would make check boxes in later
    // cases ignore their clicks.
    ~SelectionTest() override { ComboListOpen() = false; }
    // googletest declares TestBody pure virtual, so without an override the fixture could not be
    // built as a local object.
    void TestBody() override {}  // made by the table's test, one per case
    // The caller owns the returned box; the cases hold it in a unique_ptr that ends before the
    // fixture does. At the default place the box covers 200 to 216 both ways, so a mouse at (205,
    // 205) is on it.
    CheckBoxClass* Radio(int id, int x = 200, int y = 200) {
        auto* box = new CheckBoxClass(x, y, 16, 16, owner.get(), id, 1, "mark.bmp", 0);
        box->frame = frame;
        return box;
    }
    // Deliver must follow the message, because the cases read the owner's list straight after
    // Press. Cases pass a key code instead of the mouse button to step through the combo's items.
    void Press(INTERBASE* c, int code = UiInputCode::kMouseLeft) {
        c->OnMessage(kPress, code, 0);
        Deliver();
    }
    // Texts are numbered from item0 in the order of the list, and each pair gives the shown flag
    // first, then the choosable flag.
    void Items(std::initializer_list<std::pair<bool, bool>> flags) {
        int i = 0;
        for (auto [shown, choosable] : flags)
            combo->AddString(("item" + std::to_string(i++)).c_str(), shown, choosable);
    }
    // Opens the list with a click on its header.
    void Open() {
        Mouse(50, 15);
        Press(combo.get());
        // A failing ASSERT_TRUE returns from this helper alone. The calling case runs on, so its
        // later expectations may fail as well.
        ASSERT_TRUE(combo->IsOpen());
    }
    // A click on list row r (1 for the first row under the header).
    void ClickRow(int r) {
        // Row 1 gives y = 35, inside the row from 30 to 50, and row 2 gives 55. The extra 5 keeps
        // the mouse off the border between two rows.
        Mouse(50, 10 + r * 20 + 5);
        Press(combo.get());
    }
    fakes::FakeInterfaceManager manager;
    fakes::FakeChatWindow chat;
    InterWindow* frame;
    // Declared last and so destroyed first, while the fakes and the base's owner still exist.
    std::unique_ptr<ComboBox> combo;
};

// The name labels a failure through SCOPED_TRACE, and run receives the fixture that was built for
// this row.
struct Case {
    const char* name;
    std::function<void(SelectionTest&)> run;
};

// A new row needs no registration, as the test at the end loops over the whole array.
const Case kCases[] = {
    {"a checked radio box clicked stays checked and tells again",
     [](SelectionTest& t) {
         std::unique_ptr<CheckBoxClass> box(t.Radio(4));
         t.Mouse(205, 205);
         t.Press(box.get());
         t.Press(box.get());
         EXPECT_EQ(box->GetCheck(), 1);
         // Two equal messages show that the second click is told although it changed nothing.
         EXPECT_EQ(t.owner->got, (std::vector<OwnerSpy::Msg>{{kClick, 4}, {kClick, 4}}));
     }},
    {"a click checks the box and unchecks its linked boxes; the group messages",
     [](SelectionTest& t) {
         std::unique_ptr<CheckBoxClass> a(t.Radio(1)), b(t.Radio(2, 300, 300));
         // The link is made in one direction, from a to b, and that is enough for a click on a to
         // uncheck b.
         a->AddLinked(b.get());
         b->SetCheck(true);
         t.Mouse(205, 205);
         t.Press(a.get());
         EXPECT_EQ(a->GetCheck(), 1);
         EXPECT_EQ(b->GetCheck(), 0);
         // The last argument is the id to spare. Box a has id 1, so the value 1 keeps it checked
         // and the value 2 below unchecks it.
         a->OnMessage(kUncheckGroup, 1, 1);
         EXPECT_EQ(a->GetCheck(), 1) << "the id to keep";
         a->OnMessage(kUncheckGroup, 1, 2);
         EXPECT_EQ(a->GetCheck(), 0);
         b->OnMessage(kCheck, 0, 0);
         EXPECT_EQ(b->GetCheck(), 1);
     }},
    {"with a combo list open anywhere, check boxes ignore clicks",
     [](SelectionTest& t) {
         std::unique_ptr<CheckBoxClass> box(t.Radio(4));
         // The flag is set by hand while the fixture's own combo stays closed: the box goes by the
         // shared flag, not by a certain combo.
         ComboListOpen() = true;
         t.Mouse(205, 205);
         t.Press(box.get());
         EXPECT_EQ(box->GetCheck(), 0);
         EXPECT_TRUE(t.owner->got.empty());
     }},
    {"the mark is drawn while checked, not in the full-width chat layout",
     [](SelectionTest& t) {
         std::unique_ptr<CheckBoxClass> box(t.Radio(4));
         box->SetCheck(true);
         box->OnMessage(kDraw, UiDrawPass::kMain, 0);
         box->OnMessage(kDraw, UiDrawPass::kToolTip, 0);
         EXPECT_EQ(t.draws.Count('S'), 1);
         // The calls are not cleared in between, so a count that stays at 1 means the third draw
         // added no mark.
         t.chat.layoutMode = 1;
         box->OnMessage(kDraw, UiDrawPass::kMain, 0);
         EXPECT_EQ(t.draws.Count('S'), 1);
     }},
    {"hidden item 0: the first list row selects item 1, the highlight on row selected + 1",
     [](SelectionTest& t) {
         t.Items({{false, true}, {true, true}, {true, true}});
         t.Open();
         // With item 0 hidden, item 1 moves up into the first row, so the row number and the item
         // index are both 1 here.
         t.ClickRow(1);
         EXPECT_EQ(t.combo->GetCurSel(), 1);
         EXPECT_FALSE(t.combo->IsOpen());
         EXPECT_EQ(t.combo->changed, 1u);
         t.Open();
         // Opening may already have recorded draws; clearing them leaves those of the one Draw
         // below.
         t.draws.calls.clear();
         t.combo->Draw();
         int highlighted = -1;
         for (const auto& c : t.draws.calls)
             if (c.kind == 'R' && c.color == t.combo->highlightColor)
                 highlighted = c.y1;
         // Item 1 is selected, so the highlight is expected on row 1 + 1 = 2, whose top is 10 + 2
         // * 20 = 50.
         EXPECT_EQ(highlighted, 10 + 2 * 20);
     }},
    {"every item shown: the first list row stands under the header and is highlighted",
     [](SelectionTest& t) {
         t.Items({{true, true}, {true, true}});
         t.Open();
         t.draws.calls.clear();
         t.combo->Draw();
         std::vector<int> rows;
         int highlighted = -1;
         for (const auto& c : t.draws.calls) {
             // Rectangles that span the full width from 10 to 110 are taken as rows; narrower ones
             // are passed over.
             if (c.kind != 'R' || c.x1 != 10 || c.x2 != 110)
                 continue;
             rows.push_back(c.y1);
             if (c.color == t.combo->highlightColor)
                 highlighted = c.y1;
         }
         EXPECT_EQ(rows, (std::vector<int>{30, 50}));
         // Item 0 is selected, so the highlight stands on row 1, with its top at 10 + 20 = 30.
         EXPECT_EQ(highlighted, 30);
         EXPECT_EQ(t.combo->OnMessage(kUpdate, 0, 0), 1);
         t.combo->visible = 0;
         EXPECT_EQ(t.combo->OnMessage(kUpdate, 0, 0), 0) << "a hidden box takes nothing";
     }},
    {"a row that cannot be chosen leaves the list open and the selection",
     [](SelectionTest& t) {
         t.Items({{true, true}, {true, false}});
         t.Open();
         t.ClickRow(2);
         EXPECT_TRUE(t.combo->IsOpen());
         EXPECT_EQ(t.combo->GetCurSel(), 0);
         EXPECT_EQ(t.combo->changed, 0u);
     }},
    {"a row past the last item chooses nothing",
     [](SelectionTest& t) {
         // Hidden items push the hovered index past the count.
         t.Items({{false, true}, {false, true}, {true, true}});
         t.Open();
         // Two hidden items shift the rows by two: row 1 is item 2, and row 2 would be item 3,
         // which equals the count and so is no valid index.
         t.ClickRow(2);
         EXPECT_EQ(t.combo->GetCurSel(), 0);
         EXPECT_EQ(t.combo->changed, 0u);
     }},
    {"the arrows wrap round the open list",
     [](SelectionTest& t) {
         t.Items({{true, true}, {true, true}, {true, true}});
         t.Open();
         // Code 200 steps back, from item 0 round to the last item, 2; code 208 below steps
         // forward, from 2 round to 0.
         t.Press(t.combo.get(), 200);
         EXPECT_EQ(t.combo->GetCurSel(), 2);
         t.Press(t.combo.get(), 208);
         EXPECT_EQ(t.combo->GetCurSel(), 0);
     }},
    {"an arrow with no items chooses nothing",
     [](SelectionTest& t) {
         // The header is clicked by hand, since Open() would also demand that the list opens,
         // which is not the point here.
         t.Mouse(50, 15);
         t.Press(t.combo.get());
         // With a count of 0 there is nothing to wrap to, so the selection has to stay 0 in both
         // directions.
         t.Press(t.combo.get(), 200);
         t.Press(t.combo.get(), 208);
         EXPECT_EQ(t.combo->GetCurSel(), 0);
         EXPECT_EQ(t.combo->GetCount(), 0);
     }},
    {"moving the mouse off an open list closes it",
     [](SelectionTest& t) {
         t.Items({{true, true}, {true, true}});
         t.Open();
         // The point lies below the header but on the first open row, 30 to 50, so it still counts
         // as being on the box.
         t.Mouse(50, 45);
         t.combo->OnMessage(kUpdate, 0, 0);
         EXPECT_TRUE(t.combo->IsOpen());
         EXPECT_TRUE(ComboListOpen());
         t.Mouse(300, 300);
         // Closing happens on kUpdate, so the mouse move alone would not show it.
         t.combo->OnMessage(kUpdate, 0, 0);
         EXPECT_FALSE(t.combo->IsOpen());
         EXPECT_FALSE(ComboListOpen());
         EXPECT_EQ(t.combo->currentHeight, 20);
     }},
    {"a closed combo box leaves another box's open list alone",
     [](SelectionTest& t) {
         t.Items({{true, true}, {true, true}});
         ComboBox other(200, 200, 100, 20, t.owner.get(), nullptr);
         other.visible = 1;
         other.AddString("x", true, true);
         t.Open();
         // The mouse is on the first combo's list and off the other box. The other's update must
         // not take that for its own list being left and clear the shared flag.
         t.Mouse(50, 45);
         t.combo->OnMessage(kUpdate, 0, 0);
         other.OnMessage(kUpdate, 0, 0);
         EXPECT_TRUE(ComboListOpen());
         t.Press(&other, 208);
         EXPECT_EQ(other.GetCurSel(), 0) << "the arrows move the open list only";
         t.Press(t.combo.get(), 208);
         EXPECT_EQ(t.combo->GetCurSel(), 1);
     }},
    {"the draw pass of the object table (pass 0) draws no mark",
     [](SelectionTest& t) {
         std::unique_ptr<CheckBoxClass> box(t.Radio(4));
         box->SetCheck(true);
         box->OnMessage(kDraw, 0, 0);
         EXPECT_EQ(t.draws.Count('S'), 0);
     }},
    {"deleting item 1 of three keeps the third's flags on the second",
     [](SelectionTest& t) {
         t.Items({{true, true}, {true, true}, {true, false}});
         t.combo->DeleteString(1);
         EXPECT_EQ(t.combo->GetCount(), 2);
         // Text and flags have to move together: item2 takes index 1 and brings its own choosable
         // = false along.
         EXPECT_STREQ(t.combo->Item(1).text, "item2");
         EXPECT_FALSE(t.combo->Item(1).choosable);
         // Index 5 is past the count of 2, and the call changes nothing.
         t.combo->DeleteString(5);
         EXPECT_EQ(t.combo->GetCount(), 2);
     }},
    {"SelectString selects the first equal item",
     [](SelectionTest& t) {
         t.Items({{true, true}, {true, true}, {true, true}});
         // The text item1 now stands at indices 1 and 3, and the lower one wins.
         t.combo->AddString("item1", true, true);
         t.combo->SelectString("item1");
         EXPECT_EQ(t.combo->GetCurSel(), 1);
         t.combo->SelectString("none");
         EXPECT_EQ(t.combo->GetCurSel(), 1);
     }},
    {"a full combo ignores further items and texts are cut",
     [](SelectionTest& t) {
         for (int i = 0; i < kComboItems + 3; ++i)
             t.combo->AddString(std::string(150, 'a').c_str(), true, true);
         EXPECT_EQ(t.combo->GetCount(), kComboItems);
         EXPECT_EQ(std::strlen(t.combo->Item(0).text), 99u);
         // Valid indices end at kComboItems - 1, so this one is refused and the selection stays 0.
         t.combo->SetCurSel(kComboItems);
         EXPECT_EQ(t.combo->GetCurSel(), 0);
         t.combo->EnableAllButSelected();
         EXPECT_FALSE(t.combo->Item(0).choosable);
         EXPECT_TRUE(t.combo->Item(1).choosable);
     }},
    {"an image toggle's tooltip of 66 characters is refused, of 65 cut to 64",
     [](SelectionTest& t) {
         CCheckBaks box;
         box.Create(0, 0, 16, 16, t.owner.get(), 3, "off_box.bmp", "on_box.bmp", nullptr);
         // The refusal takes the whole text, so the tooltip stays empty; 65 characters are
         // accepted but lose their last one.
         box.SetToolTip(std::string(66, 'x').c_str());
         EXPECT_STREQ(box.ToolTip(), "");
         box.SetToolTip(std::string(65, 'y').c_str());
         EXPECT_EQ(std::string(box.ToolTip()), std::string(64, 'y'));
     }},
    {"an image toggle flips on a click and tells its owner; disabled it only tells",
     [](SelectionTest& t) {
         CCheckBaks box;
         box.Create(20, 20, 36, 36, t.owner.get(), 3, "off_box.bmp", "on_box.bmp",
                    "grey_box.bmp");
         t.Mouse(25, 25);
         t.Press(&box);
         EXPECT_TRUE(box.checked);
         box.Draw();
         EXPECT_EQ(t.draws.calls.back().texture, t.shell.DeviceTextureOf("on_box.bmp"));
         box.SetEnable(false);
         t.Press(&box);
         EXPECT_TRUE(box.checked);
         box.Draw();
         // The box is still checked, yet the grey image is drawn: being disabled goes before the
         // checked state.
         EXPECT_EQ(t.draws.calls.back().texture, t.shell.DeviceTextureOf("grey_box.bmp"));
         EXPECT_EQ(t.owner->Count(kClick), 2);
         t.shell.draggingSlot = true;
         t.Press(&box);
         EXPECT_EQ(t.owner->Count(kClick), 2) << "not while a slot is dragged";
     }},
    {"a board's locked box shows text 1196 and stays",
     [](SelectionTest& t) {
         CCheckBaks box;
         box.Create(20, 20, 36, 36, t.owner.get(), 8, "off_box.bmp", "on_box.bmp", nullptr);
         box.boardMode = true;
         bool locked = true;
         // The box keeps the address of the flag, so setting it to false further down unlocks the
         // box without another call. The flag must live as long as clicks arrive.
         box.boardLocked = &locked;
         t.Mouse(25, 25);
         t.Press(&box);
         EXPECT_FALSE(box.checked);
         // In board mode the owner gets kBoardCheck instead of kClick, and gets it even though the
         // lock stops the box from changing.
         EXPECT_EQ(t.owner->got, (std::vector<OwnerSpy::Msg>{{kBoardCheck, 8}}));
         EXPECT_EQ(t.manager.sysMessages,
                   (std::vector<std::pair<int, int>>{{kBoardLockedText, kBoardLockedCode}}));
         locked = false;
         t.Press(&box);
         EXPECT_TRUE(box.checked);
     }},
};

TEST(SelectionControls, Cases) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Built by hand, so googletest calls neither SetUp nor TearDown on it; whatever a case
        // needs must be done in the constructors.
        SelectionTest t;
        c.run(t);
    }
}

}  // namespace
