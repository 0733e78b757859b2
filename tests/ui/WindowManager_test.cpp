#include "ui/WindowManager.h"

#include "UiTestEnv.h"

namespace {

using WindowManagerTest = UiTest;

TEST_F(WindowManagerTest, RaiseAndHideKeepTheLayerOrder) {
    InterWindow* a = Frame(0, 0);
    InterWindow* b = Frame(0, 0);
    InterWindow* c = Frame(0, 0);
    ASSERT_EQ(Table(3), (std::vector<InterWindow*>{a, b, c}));

    // Showing the back window brings it in front of its own layer and activates it alone.
    wm->ShowWindow(c, true);
    EXPECT_EQ(Table(3), (std::vector<InterWindow*>{c, a, b}));
    EXPECT_EQ(c->active, 1);
    EXPECT_EQ(a->active + b->active, 0);

    // Hiding the front of three: the rest move up, the new front becomes active.
    wm->HideWindow(c);
    EXPECT_EQ(Table(3), (std::vector<InterWindow*>{a, b, c}));
    EXPECT_EQ(a->active, 1);
    EXPECT_EQ(c->visible, 0u);
    EXPECT_EQ(c->active, 0);

    // An always-on-top window stays in front of a shown default-layer window.
    b->SetTopmost();
    EXPECT_EQ(wm->WindowAt(0), b);
    wm->ShowWindow(c, true);
    EXPECT_EQ(Table(3), (std::vector<InterWindow*>{b, c, a}));

    // Layer 0 is never moved by showing, but it is still activated.
    a->windowLayer = kLayerNone;
    wm->ShowWindow(a, true);
    EXPECT_EQ(Table(3), (std::vector<InterWindow*>{b, c, a}));
    EXPECT_EQ(a->active, 1);
    EXPECT_EQ(c->active, 0);
}

// The frames are hidden in the order given, each as HideWindow hides it; null ones are skipped.
TEST_F(WindowManagerTest, HidingFramesHidesEachInTurnAndSkipsNull) {
    InterWindow* a = Frame(0, 0);
    InterWindow* b = Frame(0, 0);
    InterWindow* c = Frame(0, 0);
    wm->ShowWindow(c, true);
    HideFrames({c, nullptr, a});
    EXPECT_EQ(Table(3), (std::vector<InterWindow*>{b, c, a}));
    EXPECT_EQ(b->active, 1);
    EXPECT_EQ(a->visible + c->visible, 0u);

    InterWindow* const held[] = {nullptr, b};
    HideFrames(held);
    EXPECT_EQ(Table(3), (std::vector<InterWindow*>{c, a, b}));
    EXPECT_EQ(b->visible, 0u);
}

TEST_F(WindowManagerTest, ShowFrameSetsTheFlagAndTheOrderAndActivatesOnlyWhenAsked) {
    InterWindow* a = Frame(0, 0);
    InterWindow* b = Frame(0, 0);
    ShowFrame(nullptr, true);  // a frame that was never made
    ShowFrame(b, true);
    EXPECT_EQ(wm->WindowAt(0), b);
    EXPECT_EQ(b->visible, 1u);
    EXPECT_EQ(b->active, 1);
    ShowFrame(b, false);
    EXPECT_EQ(wm->WindowAt(0), a);
    EXPECT_EQ(b->visible, 0u);
    EXPECT_EQ(b->active, 0);
    ShowFrame(b, true, false);
    EXPECT_EQ(b->visible, 1u);
    EXPECT_EQ(b->active, 0);
}

TEST_F(WindowManagerTest, BringToFrontStopsBehindVisibleTopmost) {
    InterWindow* top = Frame(0, 0);
    InterWindow* a = Frame(0, 0);
    InterWindow* b = Frame(0, 0);
    top->windowLayer = kLayerTopmost;
    wm->BringToFront(b);
    EXPECT_EQ(Table(3), (std::vector<InterWindow*>{top, b, a}));
    top->visible = 0;
    wm->BringToFront(a);
    EXPECT_EQ(Table(3), (std::vector<InterWindow*>{a, top, b}));
}

TEST_F(WindowManagerTest, TableBoundsAndUnregisteredWindows) {
    InterWindow* a = Frame(0, 0);
    // Fill the table: the 1,025th registration is refused instead of written past the end.
    for (int i = 1; i < kWindowTableSize; ++i)
        Frame(0, 0);
    InterWindow* extra = InterWindow::InterWindowBare(0, 0, 10, 10, nullptr);
    EXPECT_EQ(extra->tableIndex, -1);
    EXPECT_FALSE(wm->RegisterWindow(extra));
    EXPECT_TRUE(wm->ShowWindow(extra, false));  // not registered: the table is unchanged
    EXPECT_TRUE(wm->HideWindow(extra));
    EXPECT_EQ(wm->WindowAt(0), a);
    EXPECT_FALSE(wm->UnregisterWindow(extra));
    delete extra;
    EXPECT_FALSE(wm->ShowWindow(nullptr, true));
    EXPECT_FALSE(wm->RegisterWindow(nullptr));
}

TEST_F(WindowManagerTest, TopUnderCursorIsStrictlyInsideAndFrontFirst) {
    InterWindow* front = Frame(50, 50);
    InterWindow* back = Frame(0, 0, 300, 300);
    Mouse(60, 60);
    EXPECT_TRUE(wm->IsTopUnderCursor(front));
    EXPECT_FALSE(wm->IsTopUnderCursor(back));
    Mouse(50, 60);  // on the front window's left edge: not strictly inside
    EXPECT_TRUE(wm->IsTopUnderCursor(back));
    front->visible = 0;
    Mouse(60, 60);
    EXPECT_TRUE(wm->IsTopUnderCursor(back));
    EXPECT_TRUE(wm->IsCursorOnAnyWindow());
    EXPECT_FALSE(wm->IsCursorInFreeRect(0, 0, 400, 400));
    Mouse(500, 500);
    EXPECT_TRUE(wm->IsCursorInFreeRect(0, 0, 600, 600));
}

// A press on a control that stands outside its frame (the chat's channel buttons right of its
// box) is its window's, so that the world does not take it too; a hidden control is not.
TEST_F(WindowManagerTest, APressOnAControlOutsideItsFrameIsTheFrames) {
    InterWindow* chat = Frame(0, 100, 200, 100);
    auto* button = new INTERBASE();
    button->x = 200, button->y = 0, button->width = 40, button->height = 20;
    button->visible = 1;
    button->LinkParent(&chat->x, &chat->y);
    chat->AddControl(button);
    Mouse(220, 110);
    EXPECT_EQ(wm->WindowUnderCursor(), nullptr);
    EXPECT_EQ(wm->PressTargetUnderCursor(), chat);
    button->visible = 0;
    EXPECT_EQ(wm->PressTargetUnderCursor(), nullptr);
    button->visible = 1;
    Mouse(220, 140);  // below the button
    EXPECT_EQ(wm->PressTargetUnderCursor(), nullptr);
    Mouse(100, 150);  // inside the frame itself
    EXPECT_EQ(wm->PressTargetUnderCursor(), chat);
    chat->visible = 0;
    Mouse(220, 110);
    EXPECT_EQ(wm->PressTargetUnderCursor(), nullptr);
    delete button;
}

struct SnapCase {
    const char* what;
    int frontX, frontY;
    bool otherVisible;
    int wantX, wantY;
};

TEST_F(WindowManagerTest, SnapsWithinTwoPixels) {
    const SnapCase cases[] = {
        {"2 px right of the other's right edge", 302, 100, true, 300, 100},
        {"3 px does not snap", 303, 100, true, 303, 100},
        {"2 px left of the other's left edge", 200 - 100 - 2, 100, true, 100, 100},
        {"2 px below the other's bottom", 100, 352, true, 100, 350},
        {"1 px above the screen's bottom edge", 500, 600 - 100 - 1, true, 500, 500},
        {"bottom edge, no other visible window", 500, 499, false, 500, 499},
        {"2 px from the left screen edge", 2, 400, true, 0, 400},
    };
    for (const SnapCase& c : cases) {
        SCOPED_TRACE(c.what);
        InterWindow* front = Frame(c.frontX, c.frontY);
        InterWindow* other = Frame(200, 150, 100, 200);  // right 300, bottom 350
        other->visible = c.otherVisible;
        front->dragging = 1;
        ASSERT_EQ(wm->WindowAt(0), front);
        wm->SnapWindow();
        EXPECT_EQ(front->x, c.wantX);
        EXPECT_EQ(front->y, c.wantY);
        wm->DeleteAllWindows();
    }
}

TEST_F(WindowManagerTest, SnapNeedsADraggingFrontWindow) {
    InterWindow* front = Frame(302, 100);
    Frame(200, 150, 100, 200);
    wm->SnapWindow();
    EXPECT_EQ(front->x, 302);
}

TEST_F(WindowManagerTest, DrawsBackToFront) {
    InterWindow* front = Frame(10, 10);
    InterWindow* back = Frame(20, 20);
    front->SetBackFill(true);
    back->SetBackFill(true);
    wm->OnMessage(UiMessageKind::kDraw, 0, 0);
    ASSERT_EQ(draws.Count('R'), 2);
    EXPECT_EQ(draws.calls[0].x1, 20);  // the back window first
    EXPECT_EQ(draws.calls[1].x1, 10);
    back->visible = 0;
    draws.calls.clear();
    wm->OnMessage(UiMessageKind::kDraw, 0, 0);
    EXPECT_EQ(draws.Count('R'), 1);
}

TEST_F(WindowManagerTest, RegistersForEscape) {
    ASSERT_FALSE(shell.keys.empty());
    EXPECT_EQ(shell.keys[0], (std::pair<int, OBJECT*>{UiInputCode::kEscape, wm.get()}));
    EXPECT_EQ(TheWindowManager(), wm.get());
}

TEST_F(WindowManagerTest, DestroyedControlLeavesEveryPageOfItsFrame) {
    InterWindow* hole = Frame(0, 0);
    const char* pages[] = {"frame.bmp", "frame2.bmp", nullptr, nullptr, nullptr};
    auto* multi = new InterWindow(0, 0, pages, 5, owner.get());
    delete hole;  // a hole before the frame in the table
    auto* child = new INTERBASE();
    auto* keep = new INTERBASE();
    multi->AddControlToPage(4, child);
    multi->AddControlToPage(0, child);
    multi->AddControlToPage(4, keep);
    ASSERT_EQ(multi->ChildCount(4), 2);
    delete child;
    EXPECT_EQ(multi->ChildCount(4), 1);
    EXPECT_EQ(multi->ChildAt(4, 0), keep);
    EXPECT_EQ(multi->ChildCount(0), 0);
    // A control that was never linked changes nothing.
    delete new INTERBASE();
    EXPECT_EQ(multi->ChildCount(4), 1);
    delete keep;
}

}  // namespace
