/*
 * Drives the button, icon, tooltip and other image controls by handing them messages directly and
 * then checking what came out. Most tests share a fixture holding one button on one frame: the
 * mouse is placed first, a message is sent, and queued results are delivered before the owner's
 * record is read. Drawing is judged from recorded draw calls, device state or the pending tooltip
 * box. State carries over from step to step within a test, so the order of the steps matters, and
 * the table-driven tests undo each case before the next.
 */
#include "ui/ButtonClass.h"

#include <cstring>

#include "UiTestEnv.h"
#include "platform/base/Clock.h"
#include "platform/gfx/TestControl.h"
#include "ui/CheckBoxes.h"
#include "ui/EditBox.h"
#include "ui/GageBar.h"
#include "ui/IconClass.h"
#include "ui/ImageControls.h"

namespace {

using namespace UiMessageKind;

// A button with id 7 on a frame at (100, 100), with separate images for idle, hovered, pressed and
// disabled. The derived tests reach into both objects' fields, so values such as 110 and 7 in the
// assertions come from this setup.
struct ButtonTest : UiTest {
    ButtonTest() {
        frame = new InterWindow(100, 100, "frame.bmp", owner.get(), false);
        button = ButtonClass::ButtonClassThreeImages(10, 50, 50, 70, owner.get(), 7, "base.bmp",
                                                     "over.bmp", "down.bmp");
        button->SetDisableImage("off.bmp");
        // The button gets the addresses of the frame's coordinates, not their values, so its
        // screen place follows the frame: 100 + 10 gives the left edge 110, and a test that sets
        // the frame to (0, 0) can then use screen coordinates directly.
        button->LinkParent(&frame->x, &frame->y);
        button->frame = frame;
        frame->AddControl(button);
    }
    ~ButtonTest() override { delete button; }
    void In() { Mouse(130, 160); }  // the button's screen rectangle is (110, 150)-(150, 170)
    void Out() { Mouse(300, 280); }
    void Send(int kind, int code = UiInputCode::kMouseLeft) {
        // The result is delivered straight after each message, so an assertion that follows a Send
        // already sees it in the owner's record.
        button->OnMessage(kind, code, 0);
        Deliver();
    }
    // The device textures the last frame drew at the button's place.
    std::vector<const void*> ButtonDraws() {
        // Earlier draws are dropped first, so the result describes one draw message and can be
        // compared as a whole list, order included.
        draws.calls.clear();
        button->OnMessage(kDraw, UiDrawPass::kMain, 0);
        std::vector<const void*> t;
        // Only 'S' calls starting at x 110 are kept, the frame's 100 plus the button's 10. If
        // either position in the fixture changes, this number must change with it, or the list
        // comes back empty.
        for (auto& c : draws.calls)
            if (c.kind == 'S' && c.x1 == 110)
                t.push_back(c.texture);
        return t;
    }
    InterWindow* frame;
    ButtonClass* button;
};

// Walks one button through its states without resetting it. The base image comes first and the
// hover or pressed image is laid over it; the disabled image replaces both.
TEST_F(ButtonTest, ShowsTheImageOfItsState) {
    const void* base = shell.DeviceTextureOf("base.bmp");
    const void* over = shell.DeviceTextureOf("over.bmp");
    const void* down = shell.DeviceTextureOf("down.bmp");
    const void* off = shell.DeviceTextureOf("off.bmp");
    Out();
    EXPECT_EQ(ButtonDraws(), std::vector<const void*>{base}) << "idle";
    In();
    EXPECT_EQ(ButtonDraws(), (std::vector<const void*>{base, over})) << "hovered";
    Send(kPress);
    EXPECT_EQ(ButtonDraws(), (std::vector<const void*>{base, down})) << "pressed";
    // The press from the previous step is still in force here, which shows that highlighting wins
    // over it: the hover image is drawn, not the pressed one.
    button->highlighted = true;
    EXPECT_EQ(ButtonDraws(), (std::vector<const void*>{base, over})) << "highlighted and pressed";
    button->highlighted = false;
    button->SetDisable(true);
    EXPECT_EQ(ButtonDraws(), std::vector<const void*>{off}) << "disabled";
    button->SetDisable(true);  // unchanged: no second exchange
    button->SetDisable(false);
    // Only the first texture is compared: the mouse is still inside, so an image may be laid over
    // the base, and this step is just about the base image returning after the disabled one.
    EXPECT_EQ(ButtonDraws()[0], base);
    button->SetHideBaseOnHover(true);
    // No release was ever sent, so the press is cleared by hand; otherwise the pressed state could
    // decide the image instead of the hover being tested.
    button->pressed = false;
    EXPECT_EQ(ButtonDraws(), std::vector<const void*>{over}) << "base hidden on hover";
    button->shown = false;
    EXPECT_TRUE(ButtonDraws().empty());
    button->shown = true;
    frame->visible = 0;
    EXPECT_TRUE(ButtonDraws().empty()) << "frame hidden";
}

// A press alone sends no click. Each held message while pressed sends one held-press notice, so
// two give a count of 2, and the release inside sends the single click carrying the button's id 7.
TEST_F(ButtonTest, ClickIsSentOnReleaseInside) {
    In();
    Send(kPress);
    EXPECT_TRUE(button->pressed);
    EXPECT_EQ(cursor->hoveredSlot, button->slotIndex);
    Send(kHeld);
    Send(kHeld);
    EXPECT_EQ(owner->Count(kHeldPress), 2);
    EXPECT_EQ(owner->Count(kClick), 0);
    Send(kRelease);
    EXPECT_EQ(owner->got.back(), (OwnerSpy::Msg{kClick, 7}));
    EXPECT_EQ(owner->Count(kClick), 1);
    EXPECT_FALSE(button->pressed);
}

// The held message that arrives with the mouse outside drops the press. After that neither
// returning nor releasing inside revives it, so both counts stay 0, including for the held message
// sent after coming back.
TEST_F(ButtonTest, LeavingWhileHeldCancelsThePress) {
    In();
    Send(kPress);
    Out();
    Send(kHeld);
    EXPECT_FALSE(button->pressed);
    In();  // coming back while still held does not resume
    Send(kHeld);
    Send(kRelease);
    EXPECT_EQ(owner->Count(kClick), 0);
    EXPECT_EQ(owner->Count(kHeldPress), 0);
}

TEST_F(ButtonTest, InputThatIsIgnored) {
    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table cannot capture anything; they
        // reach the fixture through the parameter.
        void (*set)(ButtonTest&);
    };
    const Case cases[] = {
        {"disabled", [](ButtonTest& t) { t.button->SetDisable(true); }},
        {"frame hidden", [](ButtonTest& t) { t.frame->visible = 0; }},
        {"other page", [](ButtonTest& t) { t.button->SetPage(2); }},
        {"frame key-registered, not active",
         [](ButtonTest& t) { t.frame->SetKeyRegistered(true); }},
        {"frame input off", [](ButtonTest& t) { t.frame->SetInputEnable(false); }},
        {"cursor drags a slot", [](ButtonTest& t) { t.shell.draggingSlot = true; }},
    };
    // Every case expects no click, so a change left behind by one case would let the next pass for
    // the wrong reason. Anything a new case alters must also be restored at the end of this loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.set(*this);
        In();
        Send(kPress);
        Send(kRelease);
        EXPECT_EQ(owner->Count(kClick), 0);
        // Back to a working button.
        button->SetDisable(false);
        frame->visible = 1;
        button->SetPage(-1);
        frame->SetKeyRegistered(false);
        frame->SetInputEnable(true);
        shell.draggingSlot = false;
        button->pressed = false;
        owner->got.clear();
    }
}

// With the mouse outside, Enter still makes a full click, while a left-button press in the same
// place is not even taken. The position check therefore depends on the input code.
TEST_F(ButtonTest, EnterPressesWhereverTheMouseIs) {
    Out();
    Send(kPress, UiInputCode::kEnter);
    Send(kRelease, UiInputCode::kEnter);
    EXPECT_EQ(owner->Count(kClick), 1);
    Send(kPress, UiInputCode::kMouseLeft);
    EXPECT_FALSE(button->pressed);
}

// With live at 0 the button returns 0 for a press and draws nothing, although the mouse is inside
// and the frame is visible.
TEST_F(ButtonTest, FrozenButtonIgnoresEverything) {
    button->live = 0;
    In();
    EXPECT_EQ(button->OnMessage(kPress, UiInputCode::kMouseLeft, 0), 0);
    EXPECT_TRUE(ButtonDraws().empty());
}

TEST_F(ButtonTest, HoverReportOnlyOnAFrame) {
    In();
    button->OnMessage(kUpdate, 0, 0);
    EXPECT_EQ(cursor->hoveredSlot, button->slotIndex);
    // This button covers the same screen rectangle as the fixture's, so the mouse is over it too;
    // the missing frame is the difference being tested. The claims are cleared afterwards because
    // the first update has already made one.
    auto* free = ButtonClass::ButtonClassPlain(110, 150, 150, 170, owner.get(), 1);
    cursor->claims.clear();
    free->OnMessage(kUpdate, 0, 0);
    EXPECT_TRUE(cursor->claims.empty());
    delete free;
}

// With kNoImagePath both state images stay null. With a single real path, the hover and pressed
// images are the same texture.
TEST_F(ButtonTest, AnXPathMakesAButtonWithoutImages) {
    auto* b = new ButtonClass(0, 0, 10, 10, owner.get(), 2, kNoImagePath);
    EXPECT_EQ(b->overImage, nullptr);
    EXPECT_EQ(b->downImage, nullptr);
    auto* img = new ButtonClass(0, 0, 10, 10, owner.get(), 2, "over.bmp");
    EXPECT_EQ(img->overImage, img->downImage);
    EXPECT_NE(img->overImage, nullptr);
    delete b;
    delete img;
}

TEST(ButtonToolTip, LinesAndSplitting) {
    ButtonToolTip t;
    t.Split("Title^Line", true);
    EXPECT_STREQ(t.lines[0], "Title");
    EXPECT_STREQ(t.lines[1], "Line");
    t.SetLine("Keep", 0);
    t.Split("Title^Line", false);
    EXPECT_STREQ(t.lines[0], "Keep");
    EXPECT_STREQ(t.lines[1], "Title");
    EXPECT_STREQ(t.lines[2], "Line");
    const std::string longSegment(100, 'a');
    t.Split((longSegment + "^b").c_str(), true);
    EXPECT_EQ(std::string(t.lines[0]), std::string(63, 'a'));
    EXPECT_STREQ(t.lines[1], "b");
    t.SetLine(longSegment.c_str(), 3);
    EXPECT_EQ(std::strlen(t.lines[3]), 63u);
    t.SetLine("x", 4);  // out of range: nothing
    t.SetBlock(nullptr);
    EXPECT_EQ(t.lines[0][0], '\0');
}

// One tooltip placement: the button's corner, up to three lines of text and the expected box.
// wantRows counts only the rows with text; the box height follows as 13 * wantRows + 8.
struct TipCase {
    const char* what;
    int buttonX, buttonY;
    const char* lines[3];
    int wantX, wantY, wantW, wantRows;
};

TEST_F(ButtonTest, ToolTipPlacementAtTheScreenEdges) {
    frame->x = frame->y = 0;
    // Widths are 8 per character, so "abcd" gives 32. Two rows are 34 high, putting the box at 200
    // - 34 = 166; one row is 21 high, giving 179. At button y 10 that would be -11, so the box
    // goes to 9. "abcdef" is 48 wide and ends at the button's right edge, 820, so it starts at
    // 772.
    const TipCase cases[] = {
        {"above the button", 100, 200, {"abcd", "ab", ""}, 100, 200 - (26 + 8), 32, 2},
        {"top edge: moved to y 9", 100, 10, {"abcd", "", ""}, 100, 9, 32, 1},
        {"right edge: right-aligned", 780, 200, {"abcdef", "", ""}, 780 + 40 - 48, 179, 48, 1},
        {"an empty line ends the tip", 100, 200, {"A", "", "C"}, 100, 179, 8, 1},
    };
    for (const TipCase& c : cases) {
        SCOPED_TRACE(c.what);
        button->SetRect(c.buttonX, c.buttonY, c.buttonX + 40, c.buttonY + 20);
        // All three lines are written in each pass, empty ones included, so no text from the
        // previous case remains in the tip.
        for (int i = 0; i < 3; ++i)
            button->SetToolTipLine(c.lines[i], i);
        Mouse(c.buttonX + 5, c.buttonY + 5);
        button->OnMessage(kDraw, UiDrawPass::kMain, 0);
        ASSERT_TRUE(tips->Pending());
        EXPECT_EQ(tips->BoxX(), c.wantX);
        EXPECT_EQ(tips->BoxY(), c.wantY);
        EXPECT_EQ(tips->BoxWidth(), c.wantW);
        EXPECT_EQ(tips->BoxHeight(), 13 * c.wantRows + 8);
        EXPECT_EQ(tips->RowCount(), c.wantRows + 1);  // the lines and one empty row
        tips->Draw();
    }
}

TEST_F(ButtonTest, IconToolTipMayGoAboveTheScreen) {
    const char* paths[] = {"base.bmp", nullptr, "over.bmp"};
    IconClass icon(100, 10, 140, 30, owner.get(), 3, 3, paths);
    icon.toolTip.SetLine("abc", 0);
    Mouse(110, 15);
    icon.OnMessage(kDraw, UiDrawPass::kMain, 0);
    ASSERT_TRUE(tips->Pending());
    // One row is 21 high, so the box sits at -11. Unlike the button's tip in the same spot, it is
    // not moved down to 9.
    EXPECT_EQ(tips->BoxY(), 10 - 21);
    // Frame 1 has a null path and 16 is past the last index, so both requests are refused and the
    // current frame stays 0; frame 2 has an image and is accepted.
    icon.SetFrame(1);  // no image
    EXPECT_EQ(icon.currentFrame, 0);
    icon.SetFrame(16);
    EXPECT_EQ(icon.currentFrame, 0);
    icon.SetFrame(2);
    EXPECT_EQ(icon.currentFrame, 2);
    icon.OnMessage(kPress, UiInputCode::kMouseLeft, 0);
    icon.OnMessage(kRelease, UiInputCode::kMouseLeft, 0);
    Deliver();
    EXPECT_EQ(owner->got.back(), (OwnerSpy::Msg{kClick, 3}));
}

// The icon takes the place of the fixture's button on the same frame, so In() and Out() mean the
// same for it. After one normal click, each case blocks the input in a different way.
TEST_F(ButtonTest, IconInputNeedsItsFrameOnTopAndTheMouseInside) {
    const char* paths[] = {"base.bmp"};
    IconClass icon(10, 50, 50, 70, owner.get(), 4, 1, paths);
    icon.LinkParent(&frame->x, &frame->y);
    icon.frame = frame;
    auto send = [&](int kind) {
        icon.OnMessage(kind, UiInputCode::kMouseLeft, 0);
        Deliver();
    };
    In();
    send(kPress);
    send(kHeld);
    send(kHeld);
    EXPECT_EQ(owner->Count(kHeldPress), 2);
    send(kRelease);
    EXPECT_EQ(owner->Count(kClick), 1);
    EXPECT_FALSE(icon.pressed);

    InterWindow* cover = nullptr;
    struct Case {
        const char* what;
        void (*set)(ButtonTest&, IconClass&, InterWindow*&);
        bool pressedAfter;  // a press taken before the release was refused keeps its mark
    };
    // In the first three cases the press itself is refused. While a slot is dragged the press is
    // taken but the held and release messages send nothing, so the icon remains marked as pressed.
    const Case cases[] = {
        {"frame hidden", [](ButtonTest& t, IconClass&, InterWindow*&) { t.frame->visible = 0; },
         false},
        {"visible flag off", [](ButtonTest&, IconClass& i, InterWindow*&) { i.visible = 0; },
         false},
        {"another window on top",
         [](ButtonTest& t, IconClass&, InterWindow*& c) {
             c = t.Frame(100, 100, 300, 200);
             t.wm->ShowWindow(c, true);
         },
         false},
        {"cursor drags a slot",
         [](ButtonTest& t, IconClass&, InterWindow*&) { t.shell.draggingSlot = true; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owner->got.clear();
        c.set(*this, icon, cover);
        // Confirms that the cover really is the window under the cursor; without this the case
        // could pass or fail for an unrelated reason.
        ASSERT_TRUE(!cover || wm->WindowUnderCursor() == cover);
        send(kPress);
        send(kHeld);
        send(kRelease);
        EXPECT_TRUE(owner->got.empty());
        EXPECT_EQ(icon.pressed, c.pressedAfter);
        frame->visible = 1;
        icon.visible = 1;
        shell.draggingSlot = false;
        icon.pressed = false;
        // The cover has to go before the next case: left on top, it would refuse the press that
        // the drag case expects to be taken.
        if (cover)
            cover->visible = 0;
        cover = nullptr;
    }
    // Leaving while held cancels the press; a release outside changes nothing.
    owner->got.clear();
    send(kPress);
    Out();
    send(kHeld);
    EXPECT_FALSE(icon.pressed);
    In();
    send(kRelease);
    EXPECT_TRUE(owner->got.empty());
}

// The manual clock starts at 10000. At 10600 exactly 600 ms have passed and the icon is still
// drawn; at 10601 it turns hidden and the count restarts. At 10901 only 300 ms have passed, and at
// 11202 it is 601, so it shows again.
TEST_F(ButtonTest, BlinkingIconShowsItsFrameInTurnsOf600Ms) {
    platform::base::ManualClock clock{10000};
    platform::base::ScopedClock scoped{clock};
    const char* paths[] = {"base.bmp"};
    IconClass icon(100, 100, 140, 120, owner.get(), 3, 1, paths);
    auto drawn = [&] {
        draws.calls.clear();
        // The draw message returns 1 in the hidden phase as well; only the number of recorded
        // draws tells the phases apart. A return of 0 is what a control with live at 0 gives.
        EXPECT_EQ(icon.OnMessage(kDraw, UiDrawPass::kMain, 0), 1);
        return draws.Count('S');
    };
    Out();
    EXPECT_EQ(drawn(), 1);
    icon.blink = 1;
    icon.lastToggle = clock.TickMs();
    clock.Advance(600);
    EXPECT_EQ(drawn(), 1) << "600 ms is not more than 600";
    clock.Advance(1);
    EXPECT_EQ(drawn(), 0) << "hidden phase";
    clock.Advance(300);
    EXPECT_EQ(drawn(), 0);
    clock.Advance(301);
    EXPECT_EQ(drawn(), 1) << "shown again";
    icon.live = 0;
    EXPECT_EQ(icon.OnMessage(kDraw, UiDrawPass::kMain, 0), 0);
    EXPECT_EQ(icon.OnMessage(kPress, UiInputCode::kMouseLeft, 0), 0);
}

// Every image control draws with alpha test (reference 3) and blending on, clamped, and leaves
// both off and the addressing wrapped.
TEST_F(ButtonTest, ImageControlsSetTheInterfaceStateAndPutItBack) {
    namespace gfx = platform::gfx;
    const char* paths[] = {"base.bmp"};
    IconClass icon(0, 0, 40, 20, owner.get(), 1, 1, paths);
    GageBar gauge(0, 0, 40, 20, false, "base.bmp", owner.get(), false);
    gauge.SetPercent(50);
    CCheckBaks toggle;
    toggle.Create(0, 0, 40, 20, owner.get(), 1, "base.bmp", "over.bmp", nullptr);
    CheckBoxClass check(0, 0, 40, 20, owner.get(), 1, 0, "base.bmp", 0);
    check.checked = 1;
    CImageClass picture(0, 0, 40, 20, owner.get(), 1, "base.bmp");
    picture.Show(true);
    Out();
    struct Case {
        const char* what;
        OBJECT* control;
    };
    const Case cases[] = {{"button", button},  {"icon", &icon},       {"gauge", &gauge},
                          {"toggle", &toggle}, {"check box", &check}, {"picture", &picture}};
    gfx::IDirect3DDevice9* d = shell.device.device;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The log is emptied for each control, so the counts below cannot be met by state set
        // while an earlier control was drawn.
        gfx::ClearDeviceLog(d);
        c.control->OnMessage(kDraw, UiDrawPass::kMain, 0);
        EXPECT_GE(shell.device.CountLog("SetRenderState ALPHATESTENABLE 1"), 1);
        EXPECT_GE(shell.device.CountLog("SetRenderState ALPHAREF 3"), 1);
        EXPECT_GE(shell.device.CountLog("SetRenderState ALPHABLENDENABLE 1"), 1);
        // The starting values are the opposite of what is expected, so a getter that writes
        // nothing makes the checks fail instead of passing unnoticed.
        gfx::DWORD alphaTest = 1, blend = 1, address = 0;
        d->GetRenderState(gfx::D3DRS_ALPHATESTENABLE, &alphaTest);
        d->GetRenderState(gfx::D3DRS_ALPHABLENDENABLE, &blend);
        d->GetSamplerState(0, gfx::D3DSAMP_ADDRESSU, &address);
        EXPECT_EQ(alphaTest, 0u);
        EXPECT_EQ(blend, 0u);
        EXPECT_EQ(address, static_cast<gfx::DWORD>(gfx::D3DTADDRESS_WRAP));
    }
}

TEST_F(ButtonTest, ControlsTakeTheirClassAndDrawLevel) {
    const char* paths[] = {"base.bmp"};
    IconClass icon(0, 0, 40, 20, owner.get(), 1, 1, paths);
    std::unique_ptr<EditBox> edit(EditBox::EditBoxWithId(0, 0, 40, 20, owner.get(), 0, 1));
    CCheckBaks toggle;
    toggle.Create(0, 0, 40, 20, owner.get(), 1, "base.bmp", nullptr, nullptr);
    CheckBoxClass check(0, 0, 40, 20, owner.get(), 1, 0, "base.bmp", 0);
    ComboBox combo(0, 0, 40, 20, owner.get(), nullptr);
    GageBar gauge(0, 0, 40, 20, false, "base.bmp", owner.get(), false);
    CImageClass picture(0, 0, 40, 20, owner.get(), 1, "base.bmp");
    InterImage quad(0, 0, 40, 20, frame, &frame->x, &frame->y, 0xFFFFFF, 255);
    ImageWindow notice(owner.get());
    struct Case {
        const char* what;
        const OBJECT* control;
        int32_t classId, layer;
    };
    // The two numbers are the class id and the draw level. The level does not follow from the id
    // alone being unique: button, icon and picture share 34 and 19, while the gauge has its own id
    // but the combo box's level 14.
    const Case cases[] = {
        {"button", button, 34, 19},       {"icon", &icon, 34, 19},
        {"edit box", edit.get(), 23, 13}, {"toggle", &toggle, 35, 19},
        {"check box", &check, 16, 13},    {"combo box", &combo, 17, 14},
        {"gauge", &gauge, 33, 14},        {"picture", &picture, 34, 19},
        {"quad", &quad, 14, 14},          {"picture notice", &notice, 14, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.control->classId, c.classId);
        EXPECT_EQ(c.control->layer, c.layer);
    }
    EXPECT_EQ(quad.owner, frame) << "the quad's frame is its owner";
    // The colour 0xFFFFFF and the separate alpha 255 are joined into one value, with the alpha in
    // the top byte.
    EXPECT_EQ(quad.color, 0xFFFFFFFFu);
}

TEST_F(ButtonTest, IconsOfEightAndSixteenFramesFillTheGivenFrames) {
    // Only four paths are listed; the language sets the remaining four pointers to null. A null
    // path leaves its frame null without shifting the others, so "down.bmp" stays at index 3.
    const char* eight[8] = {nullptr, "over.bmp", nullptr, "down.bmp"};
    std::unique_ptr<IconClass> a(IconClass::IconClassEight(0, 0, 10, 10, owner.get(), 1, eight));
    EXPECT_EQ(a->frames[0], nullptr);
    EXPECT_NE(a->frames[1], nullptr);
    EXPECT_EQ(a->frames[2], nullptr);
    EXPECT_NE(a->frames[3], nullptr);
    const char* sixteen[16] = {"base.bmp"};
    sixteen[15] = "off.bmp";
    std::unique_ptr<IconClass> b(
        IconClass::IconClassSixteen(0, 0, 10, 10, owner.get(), 2, sixteen));
    const char* listed[] = {"base.bmp", nullptr, "over.bmp"};
    IconClass c(0, 0, 10, 10, owner.get(), 3, 3, listed);
    EXPECT_EQ(c.frames[0], b->frames[0]) << "frame 0 from path 0 (one shared texture a file)";
    EXPECT_EQ(c.frames[1], nullptr);
    // Both were loaded from "over.bmp" by different icons at different indexes, so equal pointers
    // show that the texture is shared by file and not by position.
    EXPECT_EQ(c.frames[2], a->frames[1]);
    EXPECT_NE(b->frames[0], nullptr);
    EXPECT_NE(b->frames[15], nullptr);
    // Index 15 is the highest one SetFrame accepts, and it works here because that path was filled
    // in.
    b->SetFrame(15);
    EXPECT_EQ(b->currentFrame, 15);
    EXPECT_EQ(b->toolTip.color, 0xFFFFFFFFu);
    EXPECT_EQ(b->badge.shown, 0u);
}

}  // namespace
