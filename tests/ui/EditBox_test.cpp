/*
 * Checks how edit boxes and the one IME pass a text between them: focus moves the box's text into
 * the IME, typing changes it there, and Enter or the loss of focus copies it back to the box. The
 * first fixture types through helpers of the test environment and looks at the IME view, the
 * recorded draws and the messages the owner gets. The second sends window text events through an
 * input-method context and a message queue to reach the same box. Where a test feeds raw input
 * itself, it calls Deliver before it looks at the owner's messages.
 */
#include "ui/EditBox.h"

#include <cstring>
#include <string>

#include "UiImeEnv.h"
#include "platform/ime/Ime.h"

namespace {

using namespace UiMessageKind;

struct EditBoxTest : UiImeTest {
    // Every box gets the same rectangle, x 40 to 160 and y 30 to 50, and is deleted by the test
    // that made it. The id comes back in the owner's messages.
    EditBox* Box(int32_t mode = EditMode::kText, int32_t id = 5) {
        return EditBox::EditBoxWithId(40, 30, 120, 20, owner.get(), mode, id);
    }
    std::string Shown() const { return ImeDisplayText(); }
    // Keeps the text draws only, in drawing order. The recorder goes on collecting until its calls
    // are cleared.
    std::vector<std::string> DrawnTexts() const {
        std::vector<std::string> out;
        for (const auto& c : draws.calls)
            if (c.kind == 'T')
                out.push_back(c.text);
        return out;
    }
};

TEST_F(EditBoxTest, FocusLendsTheTextToTheIme) {
    EditBox* box = Box();
    box->SetText("abc");
    box->SetFocus();
    EXPECT_STREQ(view->text, "abc");
    EXPECT_EQ(view->caret, 3);
    EXPECT_EQ(view->length, 3);
    EXPECT_EQ(Shown(), "abc");
    EXPECT_STREQ(box->GetString(), "") << "the text lives in the IME while focused";
    EXPECT_EQ(ime->target, box);
    EXPECT_EQ(ime->active, 1);
    // The IME draws at the box's screen rectangle.
    EXPECT_EQ(ime->x, 40);
    EXPECT_EQ(ime->y, 30);
    EXPECT_EQ(ime->width, 120);
    delete box;
}

TEST_F(EditBoxTest, FocusWithOneCharacterOrNoneReachesTheIme) {
    EditBox* box = Box();
    box->SetText("a");
    box->SetFocus();
    EXPECT_STREQ(view->text, "a") << "a one-byte text moves too";
    EXPECT_STREQ(box->GetString(), "");
    box->KillFocus();
    EditBox* empty = Box();
    // A stray character is planted so that the clearing can be seen; the display string might be
    // empty already.
    ImeDisplayText()[0] = 'x';
    empty->SetFocus();
    EXPECT_EQ(ImeDisplayText()[0], '\0') << "an empty box clears the IME's display string";
    delete empty;
    delete box;
}

TEST_F(EditBoxTest, FocusingAnotherBoxGivesTheTypedTextBack) {
    EditBox* a = Box(EditMode::kText, 1);
    EditBox* b = Box(EditMode::kText, 2);
    b->SetText("bee");
    a->SetFocus();
    Type("typed");
    // The handover has an order to keep: box a must take "typed" back before "bee" replaces it in
    // the IME.
    b->SetFocus();
    EXPECT_FALSE(a->IsFocused());
    EXPECT_TRUE(b->IsFocused());
    EXPECT_STREQ(a->GetString(), "typed");
    EXPECT_STREQ(view->text, "bee");
    EXPECT_EQ(ime->target, b);
    // Typing now reaches b only.
    Type("!");
    // Dropping the focus copies the text back, so GetString can be checked afterwards.
    b->KillFocus();
    EXPECT_STREQ(b->GetString(), "bee!");
    EXPECT_STREQ(a->GetString(), "typed");
    delete a;
    delete b;
}

TEST_F(EditBoxTest, EnterHandsTheTextToTheOwner) {
    struct Case {
        bool clearOnEnter;
        const char* imeAfter;
    };
    // The flag decides only what stays in the IME after Enter; the box receives its copy in both
    // cases.
    for (const Case& c : {Case{true, ""}, Case{false, "hello"}}) {
        EditBox* box = Box();
        box->clearOnEnter = c.clearOnEnter;
        box->SetFocus();
        Type("hello");
        owner->got.clear();
        Enter();
        EXPECT_EQ(owner->Count(kEditKey), 1) << c.clearOnEnter;
        EXPECT_STREQ(box->GetString(), "hello") << "the owner reads the text when 1005 comes";
        EXPECT_STREQ(view->text, c.imeAfter);
        EXPECT_TRUE(box->IsFocused()) << "Enter keeps the focus";
        // The box is deleted while focused, which also detaches it from the IME, so the next case
        // starts without a target.
        delete box;
    }
}

TEST_F(EditBoxTest, MaximumLengthIsEnforcedAtDraw) {
    EditBox* box = Box();
    box->SetMaxLength(6);
    box->SetFocus();
    Type("abcdefg");
    EXPECT_STREQ(view->text, "abcdefg") << "the IME takes the seventh byte";
    // The limit is applied here and not while typing, so between draws the IME can hold more than
    // the maximum. The cut from 7 bytes to 6 also pulls back the caret, which would otherwise
    // point past the end.
    box->OnMessage(kDraw, UiDrawPass::kMain, 0);
    EXPECT_STREQ(view->text, "abcdef");
    EXPECT_EQ(view->caret, 6);
    EXPECT_EQ(view->length, 6);
    // A composition that would make the shown text longer than 6 is cancelled.
    view->SetCompositionText("x", nullptr);
    // Rebuilds the display text from the typed text and the composition: 6 bytes plus "x" make 7,
    // one over the limit.
    ime->UpdateView(true);
    ASSERT_EQ(Shown(), "abcdefx");
    box->OnMessage(kDraw, UiDrawPass::kMain, 0);
    // Only the composition is dropped; the six typed bytes stay.
    EXPECT_STREQ(view->composition, "");
    EXPECT_EQ(Shown(), "abcdef");
    delete box;
}

TEST_F(EditBoxTest, PasswordIsShownAsStarsOnly) {
    EditBox* box = Box(EditMode::kPassword);
    box->SetText("abcd");
    box->OnMessage(kDraw, UiDrawPass::kMain, 0);
    EXPECT_EQ(DrawnTexts(), std::vector<std::string>{"****"});
    // Vertically centred: 20 high, 14-pixel text, (20 - 14) / 2 - 1 below the top.
    EXPECT_EQ(draws.calls.back().y1, 32);
    box->SetFocus();
    EXPECT_EQ(Shown(), "****");
    // Clears the unfocused draw's record, so the search below covers the focused draw alone.
    draws.calls.clear();
    box->OnMessage(kDraw, UiDrawPass::kMain, 0);
    for (const std::string& t : DrawnTexts())
        EXPECT_EQ(t.find("abcd"), std::string::npos);
    delete box;
}

TEST_F(EditBoxTest, FocusShowsAHiddenBox) {
    EditBox* box = Box();
    box->visible = 0;
    box->SetFocus();
    EXPECT_EQ(box->visible, 1u);
    box->visible = 0;
    // KillFocus shows the box just as SetFocus does, so a caller that wants it hidden has to hide
    // it after dropping the focus.
    box->KillFocus();
    EXPECT_EQ(box->visible, 1u);
    delete box;
}

TEST_F(EditBoxTest, ClickOnlyTellsTheOwner) {
    EditBox* other = Box(EditMode::kText, 1);
    other->SetFocus();
    EditBox* box = Box(EditMode::kText, 9);
    Mouse(60, 40);
    owner->got.clear();
    // A press inside the box sends kEditClicked with its id and leaves the focus where it was;
    // calling SetFocus is up to the owner.
    box->OnMessage(kPress, UiInputCode::kMouseLeft, 0);
    Deliver();
    EXPECT_EQ(owner->got, (std::vector<OwnerSpy::Msg>{{kEditClicked, 9}}));
    EXPECT_FALSE(box->IsFocused());
    EXPECT_EQ(ime->target, other);
    Mouse(300, 300);
    owner->got.clear();
    box->OnMessage(kPress, UiInputCode::kMouseLeft, 0);
    Deliver();
    EXPECT_TRUE(owner->got.empty()) << "outside the box";
    delete box;
    delete other;
}

TEST_F(EditBoxTest, DeletedFocusedBoxIsNoLongerTheImeTarget) {
    EditBox* box = Box();
    box->SetFocus();
    Type("ab");
    delete box;
    // The destructor has to detach the box, or the next typed character would be reported to a
    // deleted object.
    EXPECT_EQ(ime->target, nullptr);
    owner->got.clear();
    Type("c");  // the IME would call its target at once
    EXPECT_TRUE(owner->got.empty());
}

TEST_F(EditBoxTest, TextColourAndCopies) {
    EditBox* box = Box();
    box->SetTextColor(true);
    EXPECT_EQ(box->textColor, kEditBlack);
    box->SetTextColor(false);
    EXPECT_EQ(box->textColor, kEditWhite);
    const std::string longText(200, 'z');
    box->SetText(longText.c_str());
    // The box keeps at most 127 characters, so 73 of the 200 are cut off.
    EXPECT_EQ(std::strlen(box->GetString()), 127u);
    char small[4];
    // The size passed includes the terminator: 4 bytes hold three characters.
    box->GetText(small, sizeof small);
    EXPECT_STREQ(small, "zzz");
    box->SetFocus();
    // Writes to the IME and to the box's own string at once, unlike SetFocus, which leaves the
    // box's string empty.
    box->SetInputText("typed in");
    EXPECT_STREQ(view->text, "typed in");
    EXPECT_EQ(view->caret, 8);
    EXPECT_STREQ(box->GetString(), "typed in");
    delete box;
}

// The whole road of typed text: the window's text-editing events through the input-method
// context, the main window's messages to the IME view, the IME to the focused box.
struct EditBoxTextEventsTest : UiTest {
    // The window comes first because the context and the IME are both built on it, and the view
    // comes before the IME that takes it. The destructor goes in reverse.
    EditBoxTextEventsTest() {
        ResetImeForTests();
        window = std::make_unique<platform::window::HeadlessWindow>(queue);
        platform::window::WindowParams params;
        window->Create(params);
        context = std::make_unique<platform::ime::ImeContext>(*window);
        view = std::make_unique<CImeView>();
        ime = std::make_unique<IME>(view.get(), window.get());
    }
    ~EditBoxTextEventsTest() override {
        ime.reset();
        view.reset();
        context.reset();
        window.reset();
        ResetImeForTests();
    }
    // Injects one event and pumps at once, so its effects can be checked on return.
    void Event(platform::window::WindowEvent::Kind kind, const char* utf8, int cursor = 0) {
        platform::window::WindowEvent e = platform::window::WindowEvent::Of(kind);
        e.text = utf8;
        e.editStart = cursor;
        window->Inject(e);
        Pump();
    }
    // The main loop's part: every posted message to the IME view, then the queued objects.
    void Pump() {
        platform::window::MSG m;
        // The queue is emptied before Deliver, so messages to objects that arise on the way go out
        // in the same pump.
        while (queue.Take(&m, 0, 0, 0, true))
            view->OnWindowMessage(m.message, m.wParam, m.lParam, 0);
        Deliver();
    }
    platform::window::MessageQueue queue;
    std::unique_ptr<platform::window::HeadlessWindow> window;
    std::unique_ptr<platform::ime::ImeContext> context;
    std::unique_ptr<CImeView> view;
    std::unique_ptr<IME> ime;
};

TEST_F(EditBoxTextEventsTest, ComposedTextReachesTheFocusedBoxAndEscapeCancelsAComposition) {
    using K = platform::window::WindowEvent::Kind;
    EditBox* box = EditBox::EditBoxWithId(40, 30, 120, 20, owner.get(), EditMode::kText, 1);
    box->SetFocus();
    Event(K::TextEditing, "vi", 2);
    EXPECT_STREQ(view->composition, "vi");
    // The accented letter is three bytes in UTF-8 but two in code page 1258, the base letter 0xEA
    // and the combining dot 0xF2, so six bytes arrive as five.
    Event(K::TextInput, "vi\xE1\xBB\x87t");  // việt
    Event(K::TextEditing, "", 0);
    EXPECT_STREQ(view->text, "vi\xEA\xF2t") << "code page 1258 bytes";
    EXPECT_GT(owner->Count(kImeMsgChanged), 0) << "the box passes the changes on";
    owner->got.clear();
    // Carriage return goes straight to the view, past the queue, so Deliver is enough here.
    view->OnWindowMessage(platform::window::WM_CHAR, 13, 1, 0);
    Deliver();
    EXPECT_EQ(owner->Count(kEditKey), 1);
    EXPECT_STREQ(box->GetString(), "vi\xEA\xF2t");
    // Escape on a frame cancels the running composition through the framework's default.
    Event(K::TextEditing, "ab", 2);
    ASSERT_TRUE(context->IsComposing());
    // A plain UiHooks object runs the default cancel, which still has to reach the context made by
    // the fixture.
    UiHooks defaults;
    defaults.CancelComposition();
    Pump();
    EXPECT_FALSE(context->IsComposing());
    delete box;
}

}  // namespace
