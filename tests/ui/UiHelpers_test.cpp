#include "ui/UiHelpers.h"

#include <string>

#include "UiImeEnv.h"
#include "fakes/LogCapture.h"
#include "fakes/UiLinkFakes.h"
#include "ui/ButtonClass.h"
#include "ui/EditBox.h"
#include "ui/InterStatic.h"
#include "ui/MessageUnit.h"
#include "ui/TextBox.h"
#include "ui/UiServices.h"
#include "ui/controls/Board.h"
#include "ui/controls/BoxMessage.h"

namespace {

// The chat window as the focus helpers see it: its input line and chat-input flag.
struct ChatSpy : fakes::FakeChatWindow {
    bool Exists() override { return true; }
    void FocusInput() override {
        ++focusCalls;
        if (inputLine)
            inputLine->SetFocus();
    }
    void SetChatInputFlag(uint8_t on) override { flag = on; }
    uint8_t ChatInputFlag() override { return flag; }
    uint8_t flag = 1;
    int focusCalls = 0;
};

struct HelpersTest : UiImeTest {
    // The owner deletes what the helpers made for it, as a feature window's destructor does.
    ~HelpersTest() override { owner->DeleteOwnedObjects(); }
};

TEST_F(HelpersTest, FramesListTheirOwnerOrNothing) {
    shell.AddImage("frame.bmp", 300, 200);
    InterWindow* f = CreateFrameWindow(owner.get(), 10.9f, 20.2f, "frame.bmp", 1, 0, 0, 1);
    EXPECT_EQ(f->ChildAt(0, 0), owner.get());
    EXPECT_EQ(f->x, 10);
    EXPECT_EQ(f->width, 300);
    EXPECT_TRUE(f->IsKeyRegistered());
    EXPECT_EQ(f->CloseButton(), nullptr);
    EXPECT_EQ(f->DragBarHeight(), kDragBarHeight);
    InterWindow* r = CreateFrameWindowRect(owner.get(), 0, 0, 50.5f, 40, 0, 1, 0, 0);
    EXPECT_EQ(r->ChildCount(0), 0);
    EXPECT_EQ(r->width, 50);
    EXPECT_FALSE(r->visible);
    EXPECT_NE(r->CloseButton(), nullptr);
    EXPECT_EQ(r->DragBarHeight(), 0);
}

TEST_F(HelpersTest, ControlsTakeTruncatedCornersPagesAndTheirFrame) {
    InterWindow* f = Frame(100, 100, 300, 300);
    ButtonClass* b = CreateButton(owner.get(), f, 10.5f, 5, 20.7f, 10, "base.bmp", 3, 1);
    EXPECT_EQ(b->x, 10);
    EXPECT_EQ(b->width, 20);
    EXPECT_EQ(b->ScreenX(), 110);
    EXPECT_TRUE(b->highlighted);
    EXPECT_EQ(b->frame, f);
    EXPECT_EQ(f->ChildAt(0, 0), b);

    TextBox* t = CreateTextBoxOnPages(owner.get(), f, 3, 0, 0, 50, 14, "hello", 1);
    for (int p = 0; p < 3; ++p)
        EXPECT_EQ(f->ChildAt(p, p == 0 ? 1 : 0), t) << p;
    EXPECT_EQ(f->ChildCount(3), 0);
    EXPECT_STREQ(t->GetText(), "hello");

    EditBox* e = CreateEditBoxOnPage(owner.get(), f, 2, 5, 5, 100, 16, 12, EditMode::kPassword);
    EXPECT_EQ(f->ChildAt(2, 1), e);
    EXPECT_EQ(e->maxLength, 12);
    EXPECT_EQ(e->mode, EditMode::kPassword);
    EXPECT_EQ(e->textColor, kEditWhite);

    SliderCtrl* s = CreateSliderCtrl(owner.get(), f, 0, 5, 5, 6, 80, 1, 60);
    EXPECT_EQ(s->GetStep(), 100);
    EXPECT_TRUE(s->IsEnabled());
    EXPECT_EQ(s->GetPos(), 0);

    // A text input takes the byte limit it is given, never more than its buffer.
    InterTextInput* input = CreateTextInput(owner.get(), f, 0, 0, 100, 45, 40);
    EXPECT_EQ(input->MaxLength(), 40);
    EXPECT_EQ(f->ChildAt(0, f->ChildCount(0) - 1), input);
    EXPECT_EQ(CreateTextInput(owner.get(), f, 0, 0, 100, 45, 600)->MaxLength(), kTextInputSize);

    // A text output stands on page 0 with its slider.
    const int before = f->ChildCount(0), beforeOnPage1 = f->ChildCount(1);
    InterTextOutput* output = CreateTextOutput(owner.get(), f, 0, 0, 100, 45);
    ASSERT_NE(output->Slider(), nullptr);
    EXPECT_EQ(f->ChildCount(1), beforeOnPage1);
    EXPECT_EQ(f->ChildCount(0), before + 2);
}

TEST_F(HelpersTest, BoardsStayOutOfTheFrameUnlessOnAPage) {
    InterWindow* f = Frame(0, 0, 300, 300);
    const int widths[] = {50, 60, 70};
    auto codes = [&](OBJECT* o) {
        std::vector<int> c;
        for (const auto& [code, object] : shell.keys)
            if (object == o)
                c.push_back(code);
        return c;
    };
    Board* loose = CreateBoard(owner.get(), f, 5, 5, 180, 100, widths, 3, 20, 4);
    EXPECT_EQ(f->ChildCount(0), 0);
    EXPECT_EQ(loose->HeaderWindow(), f);
    EXPECT_EQ(loose->GetTotalColumnWidth(), 180);
    EXPECT_EQ(loose->columnFormats[2], 4u);
    EXPECT_EQ(loose->columnFormats[3], 1u);
    EXPECT_TRUE(loose->separatorAbove);
    Board* paged = CreateBoardOnPage(owner.get(), f, 1, 5, 5, 180, 100, widths, 3, 20, 0);
    EXPECT_EQ(f->ChildAt(1, 0), paged);
    for (Board* b : {loose, paged})
        EXPECT_EQ(codes(b), (std::vector<int>{UiInputCode::kMouseLeft, UiInputCode::kMouseRight}));
    delete loose;
    delete paged;
}

TEST_F(HelpersTest, AChatListOnAFrameFollowsItAndFiltersNothing) {
    InterWindow* f = Frame(100, 200, 300, 200);
    BoxMessage* box = CreateBoxMessage(owner.get(), f, 10, 150, 260, 280, 8, false);
    EXPECT_EQ(box->attachedFrame, f);
    EXPECT_EQ(f->ChildAt(0, 0), box);
    EXPECT_EQ(f->ChildAt(0, 1), box->Slider());
    EXPECT_EQ(box->Slider()->x, 260);
    EXPECT_EQ(box->Slider()->width, 14);
    EXPECT_EQ(box->Slider()->GetStep(), 0);
    box->AddMessage(new MessageUnit("system line", 14, 0, 0));
    box->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
    ASSERT_EQ(draws.Count('T'), 1);  // no strip on a frame: channel 14 shows
    EXPECT_EQ(draws.Count('R'), 0);  // and no back fill
    const fakes::UiDrawCall& row = draws.calls.back();
    EXPECT_EQ(row.x1, 100 + 10 + 4);
    EXPECT_EQ(row.y1, 200 + 150 - 14);
}

TEST_F(HelpersTest, MissingImageGivesAZeroSizeButtonAndOneLogLine) {
    fakes::LogCapture log;
    InterWindow* f = Frame(0, 0, 300, 300);
    ButtonClass* b = CreateImageButton(owner.get(), f, 30, 40, "missing.bmp", 4, 0, 0);
    EXPECT_EQ(b->x, 30);
    EXPECT_EQ(b->y, 40);
    EXPECT_EQ(b->width, 0);
    EXPECT_EQ(b->height, 0);
    EXPECT_EQ(f->ChildAt(0, 0), b);
    int lines = 0;
    for (const std::string& l : log.Lines())
        lines += l.find("missing.bmp CAN'T OPEN") != std::string::npos;
    EXPECT_EQ(lines, 1);
    ButtonClass* sized = CreateImageButton(owner.get(), f, 1, 2, "over.bmp", 5, 0, 0);
    EXPECT_EQ(sized->width, 40);
    EXPECT_EQ(sized->height, 20);
}

// The sized button checks no texture: a missing image gives a zero-size button and no log line;
// the button follows its frame and stands on each listed page.
TEST_F(HelpersTest, TheSizedButtonTakesItsImageSizeOnTheListedPages) {
    fakes::LogCapture log;
    InterWindow* f = Frame(100, 50, 300, 300);
    ButtonClass* missing = CreateSizedButton(owner.get(), f, 30, 40, "missing.bmp", 4);
    EXPECT_EQ(missing->width, 0);
    EXPECT_EQ(missing->height, 0);
    EXPECT_EQ(f->ChildAt(0, 0), missing);
    for (const std::string& l : log.Lines())
        EXPECT_EQ(l.find("CAN'T OPEN"), std::string::npos) << l;
    ButtonClass* sized = CreateSizedButton(owner.get(), f, 1, 2, "over.bmp", 5, {1, 2});
    EXPECT_EQ(sized->width, 40);
    EXPECT_EQ(sized->height, 20);
    EXPECT_EQ(sized->ScreenX(), 101);
    EXPECT_EQ(sized->frame, f);
    EXPECT_EQ(f->ChildAt(1, 0), sized);
    EXPECT_EQ(f->ChildAt(2, 0), sized);
    EXPECT_EQ(f->ChildCount(0), 1);
}

// On an 800 x 600 screen, a 100 x 50 frame: a saved place that reaches an edge moves 10 pixels
// in from the right and 50 up from the bottom; after a screen-size change a frame past an edge
// ends at it, one that only touches it stays.
TEST_F(HelpersTest, FramePlacesAreBroughtBackOnScreen) {
    shell.screenW = 800;
    shell.screenH = 600;
    struct Case {
        int x, y;
        int savedX, savedY;    // KeepSavedPlaceOnScreen
        int pulledX, pulledY;  // PullFrameOnScreen
    } cases[] = {
        {700, 550, 690, 500, 700, 550},
        {699, 549, 699, 549, 699, 549},
        {750, 580, 690, 500, 700, 550},
        {10, 20, 10, 20, 10, 20},
    };
    for (const Case& c : cases) {
        int x = c.x, y = c.y;
        KeepSavedPlaceOnScreen(x, y, 100, 50);
        EXPECT_EQ(x, c.savedX) << c.x;
        EXPECT_EQ(y, c.savedY) << c.y;
        InterWindow* f = Frame(c.x, c.y, 100, 50);
        PullFrameOnScreen(f, 100, 50);
        EXPECT_EQ(f->x, c.pulledX) << c.x;
        EXPECT_EQ(f->y, c.pulledY) << c.y;
    }
}

TEST_F(HelpersTest, ImageSizesAreZeroForWhatCannotBeRead) {
    struct Case {
        const char* path;
        int width, height;
    };
    const Case cases[] = {{"over.bmp", 40, 20}, {"missing.bmp", 0, 0}, {nullptr, 0, 0}};
    for (const Case& c : cases) {
        int height = -1;  // what the caller had is never left behind
        EXPECT_EQ(ImageWidth(c.path, &height), c.width) << (c.path ? c.path : "null");
        EXPECT_EQ(height, c.height) << (c.path ? c.path : "null");
        EXPECT_EQ(ImageHeight(c.path), c.height) << (c.path ? c.path : "null");
    }
    EXPECT_EQ(ImageWidth("over.bmp"), 40);
}

TEST_F(HelpersTest, PageButtonsSitOnTheirPageFollowTheFrameAndTakeTheMouse) {
    InterWindow* f = Frame(100, 50, 300, 300);
    ButtonClass* sized = AddImagePageButton(owner.get(), f, 1, 7, 5, 6, "over.bmp");
    ButtonClass* fixed = AddPageButton(owner.get(), f, 0, 8, 1, 2, 31, 12, "missing.bmp");
    ButtonClass* unread = AddImagePageButton(owner.get(), f, 0, 9, 3, 4, "missing.bmp");
    EXPECT_EQ(sized->width, 40);
    EXPECT_EQ(sized->height, 20);
    EXPECT_EQ(fixed->width, 30);
    EXPECT_EQ(fixed->height, 10);
    EXPECT_EQ(unread->width, 0);
    EXPECT_EQ(f->ChildAt(1, 0), sized);
    EXPECT_EQ(f->ChildAt(0, 0), fixed);
    EXPECT_EQ(f->ChildAt(0, 1), unread);
    for (ButtonClass* b : {sized, fixed, unread}) {
        EXPECT_EQ(b->frame, f);
        EXPECT_TRUE(b->shown);
        int registered = 0;
        for (const auto& [code, object] : shell.keys)
            registered += code == UiInputCode::kMouseLeft && object == b;
        EXPECT_EQ(registered, 1);
    }
    EXPECT_EQ(sized->ScreenX(), 105);
    f->x = 200;
    EXPECT_EQ(sized->ScreenX(), 205);
}

TEST_F(HelpersTest, StaticTextFormatsOnlyWhatFitsItsArguments) {
    InterWindow* f = Frame(0, 0, 300, 300);
    InterSTATIC* label =
        CreateStatic(owner.get(), f, 0, 0, 100, 20, "x", 5, 0xFFFFFFFF, 0xC8000000, 1);
    FormatStaticText(label, false, "%s has %d", "Lan", 3);
    EXPECT_STREQ(label->GetText(), "Lan has 3");
    FormatStaticText(label, false, "%s has %s", "Lan", 3);  // a %s for a number
    EXPECT_STREQ(label->GetText(), "%s has %s");
    FormatStaticText(label, false, "%s", std::string(400, 'z').c_str());
    EXPECT_EQ(std::string(label->GetText()), std::string(259, 'z'));
    FormatStaticText(nullptr, false, "%d", 1);
    EXPECT_EQ(SetStaticColor(nullptr, 1), 0);
    EXPECT_EQ(SetStaticColor(label, 0xFF102030u), 1);
    EXPECT_EQ(label->TextColor(), 0xFF102030u);
}

TEST_F(HelpersTest, FocusGoesBackToTheChatLineWithBothFlagsSet) {
    InterWindow* f = Frame(0, 0, 300, 300);
    ChatSpy chat;
    EditBox* chatLine = CreateEditBox(owner.get(), f, 0, 0, 200, 16, 100, 0);
    chat.inputLine = chatLine;
    EditBox* box = CreateEditBox(owner.get(), f, 0, 20, 200, 16, 20, 0);
    for (uint8_t mode : {uint8_t(0), uint8_t(1)}) {
        FocusEditBox(box, mode);
        EXPECT_TRUE(box->IsFocused());
        EXPECT_EQ(ime->chatEnter, mode);
        EXPECT_EQ(chat.flag, 0);
        UnfocusEditBox(box);
        EXPECT_FALSE(box->IsFocused());
        EXPECT_TRUE(chatLine->IsFocused());
        EXPECT_EQ(ime->chatEnter, 1);
        EXPECT_EQ(chat.flag, 1);
    }
    EXPECT_EQ(chat.focusCalls, 2);
    FocusEditBox(nullptr, 0);
    UnfocusEditBox(nullptr);
    EXPECT_EQ(ime->chatEnter, 1);
}

}  // namespace
