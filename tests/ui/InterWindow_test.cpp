/*
 * Exercises frame windows by placing a fake mouse, sending messages and reading back position,
 * page, visibility, recorded draw calls and what the owner was told. Some messages go straight to
 * a frame, while drawing and activation go through the window manager, which keeps the stacking
 * order. Button clicks take a press, a release and then Deliver before the frame or owner reacts.
 * Fade tests need the clock and the shell's frame time moved in step.
 */
#include "ui/InterWindow.h"

#include "UiTestEnv.h"
#include "platform/base/Clock.h"

namespace {

using namespace UiMessageKind;
using FrameTest = UiTest;

// Returns the frame's answer: 1 means the input was used up, 0 leaves it for others, as Escape on
// a disabled frame shows.
int Press(OBJECT* o, int code) {
    return o->OnMessage(kPress, code, 0);
}

TEST_F(FrameTest, SizeComesFromTheBitmapAndAMissingOneGivesZero) {
    auto* f = new InterWindow(10, 20, "frame.bmp", owner.get(), true);
    EXPECT_EQ(f->width, 300);
    EXPECT_EQ(f->height, 200);
    ASSERT_NE(f->CloseButton(), nullptr);
    EXPECT_EQ(f->CloseButton()->width, 16);
    auto* missing = new InterWindow(0, 0, "nothing.bmp", owner.get(), false);
    EXPECT_EQ(missing->width, 0);
    EXPECT_EQ(missing->height, 0);
    // It still draws its children.
    auto* b = missing->AddButton(1, 0, 0, 10, 10, "base.bmp");
    // The button gets its picture by hand, so the single sprite counted below is the button's; the
    // frame without a bitmap adds none.
    b->baseImage = shell.LoadInterfaceTexture("base.bmp", true);
    Mouse(500, 500);
    missing->Draw();
    EXPECT_EQ(draws.Count('S'), 1);
}

// The close button is made once, where it is first asked for: the eleven-page frame puts it in
// its top-right corner, a later ShowCloseButtonAt keeps the one there is, and only
// SetCloseButtonRect moves it.
TEST_F(FrameTest, CloseButtonIsMadeOnceAndMovedOnlyByItsRect) {
    // Only the first name is set and the rest are null, so this frame has eleven pages but one
    // picture.
    const char* eleven[kFramePageCount] = {"frame.bmp"};
    auto* big = new InterWindow(0, 0, eleven, kFramePageCount, owner.get());
    ASSERT_NE(big->CloseButton(), nullptr);
    // The corner place follows from the bitmap's width, 300 - 20 = 280, whereas the two-page frame
    // uses the fixed default place.
    EXPECT_EQ(big->CloseButton()->x, 300 - 20);
    EXPECT_EQ(big->CloseButton()->y, 1);
    const char* two[] = {"frame.bmp", "frame2.bmp"};
    auto* paged = new InterWindow(0, 0, two, 2, owner.get());
    ASSERT_NE(paged->CloseButton(), nullptr);
    EXPECT_EQ(paged->CloseButton()->x, kCloseButtonX);
    EXPECT_EQ(paged->CloseButton()->y, kCloseButtonY);
    EXPECT_NE(paged->PageBackground(0), nullptr);
    EXPECT_NE(paged->PageBackground(1), nullptr) << "each page takes its own picture";
    EXPECT_EQ(paged->PageBackground(2), nullptr);
    ButtonClass* first = paged->CloseButton();
    paged->ShowCloseButtonAt(true, 213, 4);
    EXPECT_EQ(paged->CloseButton(), first);
    EXPECT_EQ(first->x, kCloseButtonX) << "a frame with a close button keeps it where it is";
    // The arguments are left, top, right and bottom, so 213 to 229 and 4 to 20 keep the button 16
    // by 16.
    paged->SetCloseButtonRect(213, 4, 229, 20);
    EXPECT_EQ(first->x, 213);
    EXPECT_EQ(first->y, 4);
    // Built without a close button, so here ShowCloseButtonAt does create one and its position
    // counts.
    auto* bare = new InterWindow(0, 0, "frame.bmp", owner.get(), false);
    bare->ShowCloseButtonAt(true, 168, 7);
    ASSERT_NE(bare->CloseButton(), nullptr);
    EXPECT_EQ(bare->CloseButton()->x, 168);
    EXPECT_EQ(bare->CloseButton()->y, 7);
}

TEST_F(FrameTest, ClickRaisesActivatesTellsTheOwnerAndStartsADrag) {
    // The frames cover 0 to 200 and 150 to 350 on both axes, so they overlap between 150 and 200.
    // The frame made first lies on top.
    InterWindow* front = Frame(0, 0, 200, 200);
    InterWindow* back = Frame(150, 150, 200, 200);
    Mouse(160, 160);  // in both, the front one on top
    // The press goes straight to the covered frame. It answers 1 but neither comes to the front
    // nor tells the owner.
    EXPECT_EQ(Press(back, UiInputCode::kMouseLeft), 1);
    EXPECT_EQ(wm->WindowAt(0), front) << "a covered window ignores the click";
    EXPECT_EQ(owner->Count(kPress), 0);

    // 300 - 150 = 150 pixels below the frame's top, well past the 40-pixel bar, so the click
    // raises the frame without starting a drag.
    Mouse(300, 300);  // only in the back window, outside its drag bar
    Press(back, UiInputCode::kMouseLeft);
    EXPECT_EQ(wm->WindowAt(0), back);
    EXPECT_EQ(back->active, 1);
    EXPECT_EQ(owner->got.back(), (OwnerSpy::Msg{kPress, UiInputCode::kMouseLeft}));
    EXPECT_EQ(back->dragging, 0u);

    Mouse(160, 170);  // in the drag bar (top 40 pixels)
    Press(back, UiInputCode::kMouseLeft);
    EXPECT_EQ(back->dragging, 1u);
    // The mouse moves by 30 on both axes from (160, 170), and the frame follows by the same
    // amount, from 150 to 180. The point where it was grabbed stays under the mouse.
    Mouse(190, 200);
    back->OnMessage(kHeld, UiInputCode::kMouseLeft, 0);
    EXPECT_EQ(back->x, 180);
    EXPECT_EQ(back->y, 180);
    EXPECT_EQ(owner->got.back(), (OwnerSpy::Msg{kHeld, UiInputCode::kMouseLeft}));
    back->OnMessage(kRelease, UiInputCode::kMouseLeft, 0);
    EXPECT_EQ(back->dragging, 0u);
    back->OnMessage(kHeld, UiInputCode::kMouseLeft, 0);
    EXPECT_EQ(back->x, 180);
}

TEST_F(FrameTest, DragStopsAboveTheMainBarAndMovesALinkedFrame) {
    InterWindow* f = Frame(100, 100, 100, 100);
    InterWindow* twin = Frame(600, 0, 100, 100);
    // Linked frames share one position: after the drag the twin has left x 600 and stands exactly
    // on f, with no offset kept between them.
    InterWindow::LinkWindows(f, twin);
    wm->ShowWindow(f, true);
    Mouse(110, 110);
    Press(f, UiInputCode::kMouseLeft);
    ASSERT_EQ(f->dragging, 1u);
    // Grabbed 10 pixels below its top, the frame would go to y 580. It is held at the screen
    // height less its own height and the reserve for the main bar.
    Mouse(110, 590);
    f->OnMessage(kHeld, UiInputCode::kMouseLeft, 0);
    EXPECT_EQ(f->y, 600 - 100 - kMainBarReserve);
    EXPECT_EQ(twin->x, f->x);
    EXPECT_EQ(twin->y, f->y);
    // Locking takes effect in the middle of a drag: without it, the mouse at y 200 would pull the
    // frame up to 190.
    f->SetLocked(true);
    Mouse(200, 200);
    f->OnMessage(kHeld, UiInputCode::kMouseLeft, 0);
    EXPECT_EQ(f->y, 600 - 100 - kMainBarReserve);
}

TEST_F(FrameTest, DisabledInputSwallowsClicksAndPassesEscape) {
    InterWindow* f = Frame(0, 0);
    f->SetInputEnable(false);
    f->ShowCloseButton(true);
    Mouse(50, 50);
    // The click is swallowed with 1, so nothing behind the frame gets it, while Escape returns 0.
    // Neither hides the frame or reaches the owner, even with a close button shown.
    EXPECT_EQ(Press(f, UiInputCode::kMouseLeft), 1);
    EXPECT_EQ(Press(f, UiInputCode::kEscape), 0);
    EXPECT_EQ(f->visible, 1u);
    EXPECT_EQ(owner->got.size(), 0u);
}

TEST_F(FrameTest, PageButtonSelectsThePageAndExemptButtonsStayHidden) {
    const char* pages[] = {"frame.bmp", "frame2.bmp", "frame.bmp"};
    auto* f = new InterWindow(0, 0, pages, 3, owner.get());
    // Button code 3 stands for page index 2: codes count from 1, pages from 0.
    auto* tab3 = f->AddButton(3, 10, 10, 20, 20, nullptr);
    auto* onPage2 = new INTERBASE();
    auto* exempt = f->AddPageButton(5, 0, 0, 5, 5, nullptr, 2);
    // The button is on page 2, which a page switch would normally show. The flag takes it out of
    // the switch, so its visible field stays 0.
    exempt->pageSwitchExempt = 1;
    f->AddControlToPage(2, onPage2);
    // The button tells its frame; the frame selects page 2 and tells its owner.
    Mouse(15, 15);
    tab3->OnMessage(kPress, UiInputCode::kMouseLeft, 0);
    tab3->OnMessage(kRelease, UiInputCode::kMouseLeft, 0);
    Deliver();
    EXPECT_EQ(f->GetPage(), 2);
    EXPECT_EQ(owner->notified, std::vector<int>{2});
    EXPECT_EQ(onPage2->visible, 1u);
    EXPECT_EQ(exempt->visible, 0u);
    EXPECT_EQ(tab3->visible, 1u);  // it sits on pages 0, 1 and 2
    // The test made this control with new and frees it itself, after the last use of the frame's
    // pages.
    delete onPage2;
}

TEST_F(FrameTest, DrawPassesReachChildrenInOrder) {
    auto* f = new InterWindow(0, 0, "frame.bmp", owner.get(), false);
    f->SetTitle("Title", false);
    // Keeps the pass numbers in the order they arrive and skips other message kinds, so a vector
    // comparison checks both the set of passes and their order.
    struct PassSpy : INTERBASE {
        intptr_t OnMessage(int kind, intptr_t param, intptr_t) override {
            if (kind == kDraw)
                passes.push_back(static_cast<int>(param));
            return 1;
        }
        std::vector<int> passes;
    };
    auto* child = new PassSpy();
    f->AddControl(child);
    Mouse(500, 500);  // not over the frame: main pass only
    wm->OnMessage(kDraw, 0, 0);
    EXPECT_EQ(child->passes, std::vector<int>{UiDrawPass::kMain});
    // With the mouse over the frame, the child also gets the pass before the main one and the
    // tooltip pass after it.
    Mouse(50, 50);
    child->passes.clear();
    draws.calls.clear();
    wm->OnMessage(kDraw, 0, 0);
    EXPECT_EQ(child->passes,
              (std::vector<int>{UiDrawPass::kPre, UiDrawPass::kMain, UiDrawPass::kToolTip}));
    // Back fill, background one pixel down, then the title label (shadow, text) centred in its
    // 40 pixels from y 5: its 14-pixel text at 5 + 13 + 1.
    ASSERT_EQ(draws.calls.size(), 4u);
    EXPECT_EQ(draws.calls[0].kind, 'R');
    EXPECT_EQ(draws.calls[0].color, kBackFillColor);
    // The fill reaches one row past the 200-pixel height, in line with the background, which is
    // drawn one pixel down.
    EXPECT_EQ(draws.calls[0].y2, 201);
    EXPECT_EQ(draws.calls[1].kind, 'S');
    EXPECT_EQ(draws.calls[1].y1, 1);
    EXPECT_EQ(draws.calls[2].text, "Title");
    // The shadow comes first and one pixel lower, so the text at y 19 is drawn over it: (40 - 14)
    // / 2 = 13, and 5 + 13 + 1 = 19.
    EXPECT_EQ(draws.calls[2].y1, 20);
    EXPECT_EQ(draws.calls[3].text, "Title");
    EXPECT_EQ(draws.calls[3].y1, 19);
    EXPECT_EQ(draws.calls[3].x2, 300);
    // The owner hears once per window manager draw, not once per pass: two draws, two reports,
    // though the second ran three passes.
    EXPECT_EQ(owner->Count(kFrameDrawn), 2);
    delete child;
}

TEST_F(FrameTest, HoverReportClaimsTheMouse) {
    InterWindow* f = Frame(0, 0);
    f->SetHoverReport(true);
    Mouse(100, 100);  // edges included
    f->OnMessage(kUpdate, 0, 0);
    EXPECT_EQ(cursor->hoveredSlot, f->slotIndex);
    // The mouse has not moved, so the missing claim can come only from the frame being hidden.
    f->visible = 0;
    cursor->claims.clear();
    f->OnMessage(kUpdate, 0, 0);
    EXPECT_TRUE(cursor->claims.empty());
}

TEST_F(FrameTest, PageIsRefusedWhenFull) {
    InterWindow* f = Frame(0, 0);
    std::vector<std::unique_ptr<INTERBASE>> controls;
    for (int i = 0; i < kFramePageControls; ++i) {
        controls.push_back(std::make_unique<INTERBASE>());
        ASSERT_TRUE(f->AddControlToPage(1, controls.back().get()));
    }
    // This control lives on the stack. Both adds are refused, the first for a full page and the
    // second for index 11, one past the last page.
    INTERBASE one_more;
    EXPECT_FALSE(f->AddControlToPage(1, &one_more));
    EXPECT_FALSE(f->AddControlToPage(11, &one_more));
    EXPECT_EQ(f->ChildCount(1), kFramePageControls);
}

TEST_F(FrameTest, FitToScreenCentresAWindowThatDoesNotFit) {
    InterWindow* f = Frame(-5, 550, 200, 100);
    f->Show(true);
    // The axes are handled apart: a negative x is set to 0, while 550 + 100 runs past the
    // 600-pixel screen, so y is centred at 250.
    EXPECT_EQ(f->x, 0);
    EXPECT_EQ(f->y, (600 - 100) / 2);
    f->Toggle();
    EXPECT_EQ(f->visible, 0u);
}

TEST_F(FrameTest, TimedNoticeFadesInHoldsFiveSecondsAndFadesOut) {
    // The manual clock has to be in place before the notice starts, since the five-second hold is
    // measured against it.
    platform::base::ManualClock clock(1000);
    platform::base::ScopedClock use(clock);
    auto* f = new InterWindow(0, 0, "frame.bmp", owner.get(), true);
    f->ShowTimedNotice(40, 50, "frame2.bmp");
    // The frame was built with a close button; turning it into a notice takes the button away.
    EXPECT_EQ(f->CloseButton(), nullptr);
    EXPECT_EQ(f->x, 40);
    EXPECT_EQ(f->width, 300);
    // At 20 frames a second the alpha is full after about one second.
    shell.frameSeconds = 0.05f;
    int frames = 0;
    // The limit of 100 frames ends the loop if the alpha never fills, so a broken fade fails the
    // test instead of hanging it.
    while (f->NoticeAlpha() < 255 && frames < 100) {
        clock.Advance(50);
        f->OnMessage(kUpdate, 0, 0);
        ++frames;
    }
    EXPECT_NEAR(frames, 18, 2);
    int total = frames;
    while (!f->IsNoticeDone() && total < 400) {
        clock.Advance(50);
        f->OnMessage(kUpdate, 0, 0);
        ++total;
    }
    EXPECT_TRUE(f->IsNoticeDone());
    // A second of fade in, five of hold and a quarter for the fade out make 6250 ms, or 125
    // frames. The tolerance of 400 ms allows 117 to 133.
    EXPECT_NEAR(total * 50, 5000 + 1000 + 250, 400);
}

TEST_F(FrameTest, KeysReachAKeyRegisteredFrameOnlyWhileItIsActive) {
    InterWindow* a = Frame(0, 0, 200, 200);
    InterWindow* b = Frame(300, 0, 200, 200);
    // The click goes to the owner with code 9, while the frame field ties the button to a, whose
    // active state decides if keys count.
    auto* ok = ButtonClass::ButtonClassPlain(10, 10, 50, 30, owner.get(), 9);
    ok->frame = a;
    a->AddControl(ok);
    a->SetKeyRegistered(true);
    auto enter = [&] {
        ok->OnMessage(kPress, UiInputCode::kEnter, 0);
        ok->OnMessage(kRelease, UiInputCode::kEnter, 0);
        Deliver();
    };
    // Showing b makes it the active window, so Enter on a's button must be dropped although a is
    // still visible.
    wm->ShowWindow(b, true);
    enter();
    EXPECT_EQ(owner->Count(kClick), 0) << "the frame is not the active window";
    wm->ShowWindow(a, true);
    enter();
    EXPECT_EQ(owner->got.back(), (OwnerSpy::Msg{kClick, 9}));
    delete ok;
}

}  // namespace

namespace {

TEST_F(FrameTest, ChangedBackgroundsGiveSizePlaceAndDragArea) {
    const char* pages[] = {"frame.bmp", "base.bmp"};
    auto* f = new InterWindow(10, 20, pages, 2, owner.get());
    f->ChangeBackgroundTwoPages(50, 60, "base.bmp", "frame2.bmp");
    // A shared load of the same name gives back the same texture, so comparing pointers tells
    // which picture a page holds.
    EXPECT_EQ(f->PageBackground(0), shell.LoadInterfaceTexture("base.bmp", true));
    EXPECT_EQ(f->PageBackground(1), shell.LoadInterfaceTexture("frame2.bmp", true));
    EXPECT_EQ(f->width, 40) << "the size comes from page 0";
    EXPECT_EQ(f->height, 20);
    EXPECT_EQ(f->x, 50);
    EXPECT_EQ(f->y, 60);
    // The drag area followed: a press at the new top-left starts a drag.
    Mouse(52, 62);
    Press(f, UiInputCode::kMouseLeft);
    EXPECT_TRUE(f->dragging);
    f->dragging = 0;

    // One page of its own size; releasing a page's picture keeps its handle.
    f->ChangePageBackground(1, 5, 6, "frame.bmp");
    EXPECT_EQ(f->width, 300);
    EXPECT_EQ(f->height, 200);
    EXPECT_EQ(f->x, 5);
    EXPECT_EQ(f->PageBackground(1), shell.LoadInterfaceTexture("frame.bmp", true));
    const int unloads = shell.unloads;
    f->ReleasePageBackground(1);
    EXPECT_EQ(shell.unloads, unloads + 1);
    // The picture's memory is unloaded but the page keeps its pointer, so a non-null background
    // does not mean that the picture is loaded.
    EXPECT_NE(f->PageBackground(1), nullptr);
    f->ReleasePageBackground(5);  // no picture there: nothing to release
    EXPECT_EQ(shell.unloads, unloads + 1);

    // A missing picture leaves the page empty and the frame 0 x 0.
    f->ChangeBackground(0, 0, "missing.bmp");
    EXPECT_EQ(f->PageBackground(0), nullptr);
    EXPECT_EQ(f->width, 0);
}

TEST_F(FrameTest, DecorationDrawsItsCurrentFrameOfSix) {
    auto* f = InterWindow::InterWindowBare(100, 50, 200, 100, owner.get());
    // Slot 3 shows frame 2 of its six pictures, counted from 0, which is "down.bmp". Its place is
    // relative to the window: 100 + 10 = 110, and 50 + 20 + 1 = 71.
    f->SetDecoration(3, 2, 10, 20, 50, 40, "base.bmp", "over.bmp", "down.bmp", nullptr, nullptr,
                     "off.bmp");
    draws.calls.clear();
    f->DrawDecorations();
    ASSERT_EQ(draws.Count('S'), 1);
    EXPECT_EQ(draws.calls[0].texture, shell.DeviceTextureOf("down.bmp"));
    EXPECT_EQ(draws.calls[0].x1, 110);
    EXPECT_EQ(draws.calls[0].y1, 71);  // DrawTexture's one pixel down
    // A frame without a picture draws nothing; slots outside 0..10 are refused.
    f->SetDecoration(3, 4, 10, 20, 50, 40);
    f->SetDecoration(11, 0, 0, 0, 0, 0, "base.bmp");
    draws.calls.clear();
    f->DrawDecorations();
    EXPECT_EQ(draws.Count('S'), 0);
}

}  // namespace
