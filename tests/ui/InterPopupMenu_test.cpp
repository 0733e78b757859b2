#include "ui/InterPopupMenu.h"

#include <string>

#include "UiTestEnv.h"
#include "platform/base/Clock.h"
#include "ui/UiHelpers.h"

namespace {

using namespace NameSpace_PopupMenu;

struct MenuOwner : INTERBASE {
    // As a feature window does: what it made goes with it.
    ~MenuOwner() override { DeleteOwnedObjects(); }
    bool CanOpenMenu(InterPopupMenu*, int kind, int column, int row) override {
        asked.push_back(row);
        EXPECT_EQ(kind, kMenuKind);
        EXPECT_EQ(column, 0);
        return row != vetoRow;
    }
    void OnMenuCommand(InterPopupMenu*, int kind, int itemId, const char* itemText) override {
        EXPECT_EQ(kind, kMenuKind);
        commands.push_back(std::to_string(itemId) + ":" + (itemText ? itemText : "(null)"));
    }
    int vetoRow = -1;
    std::vector<int> asked;
    std::vector<std::string> commands;
};

constexpr int kItemW = 80, kItemH = 20;

struct PopupMenuTest : UiTest {
    PopupMenuTest() : scoped(clock) {}
    // A frame at (fx, fy) of 200 x 200 and a menu whose three anchor rows (100 x 20 each) start
    // at (fx + 10, fy + 10); the root opens at the clicked cell plus the offset.
    InterPopupMenu* Menu(int fx, int fy, int rightClick = 0, int atAnchor = 1, int offsetX = 0,
                         int offsetY = 20) {
        frame = Frame(fx, fy, 200, 200);
        InterPopupMenu* m = CreatePopupMenu(&menuOwner, frame, 10, 10, 100, 20, kItemW, kItemH, 3,
                                            rightClick, atAnchor, float(offsetX), float(offsetY));
        // Root A, B, C; B opens B1, B2; B2 opens B2a.
        m->AddItem("A", 1, 11, kNoParentGroup, 0);
        m->AddItem("B", 1, 12, kNoParentGroup, 0);
        m->AddItem("C", 1, 13, kNoParentGroup, 0);
        m->AddItem("B1", 2, 21, 1, 1);
        m->AddItem("B2", 2, 22, 1, 1);
        m->AddItem("B2a", 3, 31, 2, 1);
        return m;
    }
    void Click(InterPopupMenu* m, int x, int y, int code = UiInputCode::kMouseLeft) {
        Mouse(x, y);
        m->OnMessage(UiMessageKind::kPress, code, 0);
    }
    void Hover(InterPopupMenu* m, int x, int y) {
        Mouse(x, y);
        m->OnMessage(UiMessageKind::kUpdate, 0, 0);
    }
    platform::base::ManualClock clock{5000};
    platform::base::ScopedClock scoped;
    MenuOwner menuOwner;
    InterWindow* frame = nullptr;
};

TEST_F(PopupMenuTest, OwnerVetoesAnAnchorRowAndLeafChoiceReportsOnce) {
    InterPopupMenu* m = Menu(100, 100);
    EXPECT_EQ(frame->ChildAt(0, 0), m);
    menuOwner.vetoRow = 2;
    Click(m, 150, 110 + 2 * 20 + 5);
    EXPECT_FALSE(m->IsOpen());
    EXPECT_EQ(menuOwner.asked, (std::vector<int>{2}));

    Click(m, 150, 115);  // row 0
    ASSERT_TRUE(m->IsOpen());
    PopupMenuGroup* root = m->FindGroup(1);
    EXPECT_EQ(root->x, 110);
    EXPECT_EQ(root->y, 130);
    EXPECT_TRUE(root->panel->visible);
    EXPECT_EQ(root->panel->height, 3 * kItemH);

    // A click on an item with a sub-menu opens it at once, beside its item.
    Click(m, 150, 130 + 20 + 10);
    PopupMenuGroup* sub = m->FindGroup(2);
    ASSERT_TRUE(sub->open);
    EXPECT_EQ(sub->x, 110 + kItemW);
    EXPECT_EQ(sub->y, 150);
    EXPECT_TRUE(menuOwner.commands.empty());

    // A leaf reports its id and text once and closes the menu.
    Click(m, 200, 150 + 5);
    EXPECT_EQ(menuOwner.commands, (std::vector<std::string>{"21:B1"}));
    EXPECT_FALSE(m->IsOpen());
    EXPECT_FALSE(sub->panel->visible);

    // A click outside every item closes an open grid menu and tries to open it again there.
    Click(m, 150, 115);
    ASSERT_TRUE(m->IsOpen());
    menuOwner.asked.clear();
    Click(m, 290, 290);  // inside the frame, outside every cell and item
    EXPECT_FALSE(m->IsOpen());
    EXPECT_TRUE(menuOwner.asked.empty());
}

TEST_F(PopupMenuTest, ChoicesWithoutTheReportFlagKeepTheMenuOpen) {
    frame = Frame(100, 100, 200, 200);
    PopupMenuSettings s;
    s.x = 10;
    s.y = 10;
    s.width = 100;
    s.height = 20;
    s.frameX = &frame->x;
    s.frameY = &frame->y;
    s.frame = frame;
    s.owner = &menuOwner;
    s.itemWidth = kItemW;
    s.itemHeight = kItemH;
    s.border = 1;
    s.flags = 0;
    InterPopupMenu m(s);
    m.AddItem("A", 1, 11, kNoParentGroup, 0);
    Click(&m, 120, 115);  // opens at the mouse: no anchor grid, no anchor placement
    ASSERT_TRUE(m.IsOpen());
    EXPECT_EQ(m.FindGroup(1)->x, 120);
    Click(&m, 130, 125);
    EXPECT_TRUE(m.IsOpen());
    EXPECT_TRUE(menuOwner.commands.empty());
    // The window manager deletes every window (its panels too) before the menu goes: the
    // menu does not delete them a second time.
    wm->DeleteAllWindows();
}

TEST_F(PopupMenuTest, RightClickOpensAndLeftClicksDoNothingWhileClosed) {
    InterPopupMenu* m = Menu(100, 100, 1, 0);
    Click(m, 150, 115, UiInputCode::kMouseLeft);
    EXPECT_FALSE(m->IsOpen());
    Click(m, 150, 115, UiInputCode::kMouseRight);
    ASSERT_TRUE(m->IsOpen());
    EXPECT_EQ(m->FindGroup(1)->x, 150);  // at the mouse
    EXPECT_EQ(m->FindGroup(1)->y, 115);
    Click(m, 160, 125, UiInputCode::kMouseRight);  // on item A
    EXPECT_TRUE(m->IsOpen());
    EXPECT_TRUE(menuOwner.commands.empty());
    // After a screen-size change an open menu follows its frame.
    frame->x += 50;
    frame->y += 30;
    m->OnMessage(1097, 0, 0);
    EXPECT_EQ(m->FindGroup(1)->x, 200);
    EXPECT_EQ(m->FindGroup(1)->y, 145);
    EXPECT_EQ(m->FindGroup(1)->panel->x, 200);
}

TEST_F(PopupMenuTest, HoverOpensAfterOneSecondAndCollapsesTheDeepestOnly) {
    InterPopupMenu* m = Menu(100, 100);
    Click(m, 150, 115);
    PopupMenuGroup* g2 = m->FindGroup(2);
    PopupMenuGroup* g3 = m->FindGroup(3);
    Hover(m, 150, 160);  // B
    clock.Advance(999);
    Hover(m, 150, 160);
    EXPECT_FALSE(g2->open);
    clock.Advance(1);
    Hover(m, 150, 160);
    ASSERT_TRUE(g2->open);
    EXPECT_EQ(m->FindGroup(1)->openIndex, 1);

    // Moving onto B2 restarts the delay.
    Hover(m, 230, 175);
    clock.Advance(999);
    Hover(m, 230, 175);
    EXPECT_FALSE(g3->open);
    clock.Advance(1);
    Hover(m, 230, 175);
    ASSERT_TRUE(g3->open);
    EXPECT_EQ(g3->x, 110 + 2 * kItemW);
    EXPECT_EQ(g3->y, 170);

    // Off the items for a second: only the deepest sub-menu closes.
    Hover(m, 600, 500);
    clock.Advance(1000);
    Hover(m, 600, 500);
    EXPECT_FALSE(g3->open);
    EXPECT_TRUE(g2->open);
    EXPECT_TRUE(m->IsOpen());

    // Hiding the frame closes the menu at the next update.
    frame->visible = 0;
    Hover(m, 600, 500);
    EXPECT_FALSE(m->IsOpen());
}

TEST_F(PopupMenuTest, SubMenusFlipAtTheRightEdgeAndMoveUpAtTheBottom) {
    // Root at x 710: B's sub-menu would end at 870 and opens left of it; B2's continues left.
    InterPopupMenu* m = Menu(600, 100, 0, 1, 100, 20);
    Click(m, 650, 115);
    ASSERT_EQ(m->FindGroup(1)->x, 710);
    Click(m, 720, 130 + 25);  // B
    Click(m, 650, 150 + 25);  // B2, in the sub-menu at 630
    EXPECT_EQ(m->FindGroup(2)->x, 630);
    EXPECT_EQ(m->FindGroup(3)->x, 550);

    // Bottom: the root would reach the screen's bottom edge and is pushed up to it; B's
    // sub-menu would too and is moved to end at its parent's top.
    InterPopupMenu* low = Menu(100, 400, 0, 1, 0, 150);
    Click(low, 150, 415);
    PopupMenuGroup* root = low->FindGroup(1);
    ASSERT_TRUE(low->IsOpen());
    EXPECT_EQ(root->y, 600 - 3 * kItemH);
    Click(low, 150, root->y + 25);
    EXPECT_EQ(low->FindGroup(2)->y, root->y - 2 * kItemH);
}

TEST_F(PopupMenuTest, EnablingShowsThePathAndLinksAreFixedOnce) {
    InterPopupMenu* m = Menu(100, 100);
    EXPECT_TRUE(m->EnableItem(3, 0, false));
    EXPECT_EQ(m->FindGroup(3)->height, 0);
    EXPECT_TRUE(m->EnableItem(1, 1, false));
    EXPECT_TRUE(m->EnableItem(2, 1, false));
    EXPECT_EQ(m->FindGroup(1)->height, 2 * kItemH);
    EXPECT_TRUE(m->EnableItem(3, 0, true));
    EXPECT_EQ(m->FindGroup(1)->height, 3 * kItemH);
    EXPECT_EQ(m->FindGroup(2)->height, 2 * kItemH);
    EXPECT_FALSE(m->EnableItem(3, 1, true));
    EXPECT_FALSE(m->EnableItem(3, -1, true));
    EXPECT_FALSE(m->EnableItem(42, 0, true));

    // The same group with another parent stays where it was first linked; a missing parent
    // group links nothing.
    m->AddItem("B3", 2, 23, 1, 2);
    EXPECT_EQ(m->FindGroup(2)->parent, m->FindGroup(1));
    EXPECT_EQ(m->FindGroup(1)->items[2]->subGroup, nullptr);
    m->AddItem("X", 9, 91, 77, 0);
    EXPECT_EQ(m->FindGroup(9)->parent, nullptr);

    EXPECT_TRUE(m->EnableItemById(23, false));
    EXPECT_FALSE(m->EnableItemById(99, false));
    EXPECT_TRUE(m->SetItemTextByText("C", "See"));
    EXPECT_TRUE(m->EnableItemByText("See", false));
    EXPECT_FALSE(m->EnableItemByText("C", false));
}

TEST_F(PopupMenuTest, DrawsTheOpenChainWithArrowsTheFontHas) {
    InterPopupMenu* m = Menu(100, 100);
    Click(m, 150, 115);
    Click(m, 150, 130 + 25);  // B: its sub-menu opens
    Mouse(600, 500);
    m->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
    ASSERT_FALSE(draws.calls.empty());
    const fakes::UiDrawCall& border = draws.calls[0];
    EXPECT_EQ(border.kind, 'R');
    EXPECT_EQ(border.color, m->borderColor);
    EXPECT_EQ(border.x1, 109);
    EXPECT_EQ(border.y2, 130 + 3 * kItemH + 1);
    int openFills = 0, arrowsOpen = 0, arrowsClosed = 0;
    for (const fakes::UiDrawCall& c : draws.calls) {
        openFills += c.kind == 'R' && c.color == m->openFillColor;
        arrowsOpen += c.kind == 'T' && c.text == "\xBB";
        arrowsClosed += c.kind == 'T' && c.text == ">";
    }
    EXPECT_EQ(openFills, 1);
    EXPECT_EQ(arrowsOpen, 1);    // B, whose sub-menu is open
    EXPECT_EQ(arrowsClosed, 1);  // B2, whose sub-menu is closed
    for (const fakes::UiDrawCall& c : draws.calls)
        if (c.kind == 'T' && c.text == "\xBB") {
            EXPECT_EQ(c.y1, 130 + kItemH) << "the open arrow stands on B's row";
        }
}

// The menu's clicks at the edges of what it covers: a click beside the items reopens a grid
// menu at the clicked cell, a click below the last anchor row opens nothing, and a menu without
// a grid opens from its own rectangle.
TEST_F(PopupMenuTest, ClicksAtTheEdgesOfItemsAndAnchors) {
    InterPopupMenu* m = Menu(100, 100);
    Click(m, 150, 115);
    ASSERT_TRUE(m->IsOpen());
    Click(m, 200, 165);  // right of the items, in the third anchor row
    ASSERT_TRUE(m->IsOpen());
    EXPECT_EQ(m->FindGroup(1)->y, 150 + 20);

    Click(m, 290, 290);
    ASSERT_FALSE(m->IsOpen());
    menuOwner.asked.clear();
    Click(m, 150, 175);  // just below the three anchor rows
    EXPECT_FALSE(m->IsOpen());
    Click(m, 250, 115);  // right of the one anchor column
    EXPECT_FALSE(m->IsOpen());
    EXPECT_TRUE(menuOwner.asked.empty());

    InterPopupMenu* plain =
        CreatePopupMenu(&menuOwner, frame, 10, 10, 100, 20, kItemW, kItemH, 0, 0, 1, 0, 20);
    plain->AddItem("Only", 7, 70, kNoParentGroup, 0);
    Click(plain, 150, 115);
    EXPECT_TRUE(plain->IsOpen());
    EXPECT_TRUE(menuOwner.asked.empty()) << "no grid: no cell to ask about";
}

// A text set by item id changes that item alone.
TEST_F(PopupMenuTest, TextsAreSetByItemId) {
    InterPopupMenu* m = Menu(100, 100);
    EXPECT_TRUE(m->SetItemTextById(21, "Bx"));
    EXPECT_EQ(m->FindGroup(2)->items[0]->text, "Bx");
    EXPECT_EQ(m->FindGroup(2)->items[1]->text, "B2");
    EXPECT_EQ(m->FindGroup(1)->items[0]->text, "A");
    EXPECT_FALSE(m->SetItemTextById(99, "none"));
}

}  // namespace
