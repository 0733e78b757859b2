// The multi-line text entry over the IME's buffer.
#include <string>

#include "UiImeEnv.h"
#include "ui/InterStatic.h"

namespace {

using namespace UiMessageKind;

// Tests the multi-line input together with the IME whose buffer it edits through. While the input
// has the focus, the edited line stands in view, ime->target points to the input and the shared
// mark TextInputActiveMark() is 1. The cases check that these agree after typing, splitting a
// line, losing the focus, clearing and deletion. The mark and the target can each be changed
// without the focus moving, so neither alone tells who has it.
struct TextInputTest : UiImeTest {
    TextInputTest() {
        frame = Frame(100, 50, 400, 300);
        // On the frame at (100, 50) the text starts at (110, 70), and rows are 15 apart.
        input = new InterTextInput(10, 20, 200, 60, frame, owner.get());
        input->visible = 1;
    }
    // One test deletes the input itself and sets the pointer to null, which makes this delete
    // harmless.
    ~TextInputTest() override { delete input; }
    // Unlike the labels, the input draws one text per row without a shadow, so index i is row i.
    std::vector<fakes::UiDrawCall> Texts() const {
        std::vector<fakes::UiDrawCall> out;
        for (const auto& c : draws.calls)
            if (c.kind == 'T')
                out.push_back(c);
        return out;
    }
    InterWindow* frame;
    InterTextInput* input;
};

TEST_F(TextInputTest, FocusedTextIsDrawnInRowsOfThirty) {
    const std::string forty = std::string(30, 'a') + std::string(10, 'b');
    input->SetText(forty.c_str());
    input->SetFocus(true);
    EXPECT_STREQ(view->text, forty.c_str());
    // Taking the focus puts the caret after the last of the 40 characters.
    EXPECT_EQ(view->caret, 40);
    EXPECT_EQ(ime->target, input);
    EXPECT_EQ(ime->blinkOn, 1);
    EXPECT_EQ(TextInputActiveMark(), 1);
    EXPECT_EQ(view->TextLimit(), kImeLimitPlain) << "no mail or parcel window";
    input->OnMessage(kDraw, UiDrawPass::kMain, 0);
    auto t = Texts();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].text, std::string(30, 'a'));
    EXPECT_EQ(t[0].x1, 110);
    EXPECT_EQ(t[0].y1, 70);
    EXPECT_EQ(t[1].text, std::string(10, 'b'));
    EXPECT_EQ(t[1].y1, 85);
    // A key shows the caret after the text: row 1, column 10.
    input->OnMessage(kPress, UiInputCode::kLeft, 0);
    draws.calls.clear();
    input->OnMessage(kDraw, UiDrawPass::kMain, 0);
    t = Texts();
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[2].text, "|");
    // Column 10 at 6 pixels a character is 60 from the left edge, and the bar is set 3 back: 167.
    EXPECT_EQ(t[2].x1, 110 + 60 - 3);
    EXPECT_EQ(t[2].y1, 85);
    EXPECT_EQ(ime->y, 85) << "the IME edits on the caret's row";
    input->SetFocus(false);
    EXPECT_EQ(TextInputActiveMark(), 0);
    EXPECT_EQ(ime->blinkOn, 0);
}

TEST_F(TextInputTest, KeysGoToTheNotifyTargetAndInsertionIsBounded) {
    input->OnMessage(kPress, UiInputCode::kUp, 0);
    input->OnMessage(kEditKey, 13, 13);
    Deliver();
    EXPECT_EQ(owner->Count(kPress), 1);
    EXPECT_EQ(owner->Count(kEditKey), 1);
    // The length is forced without text behind it to try both sides of the limit of 512; it goes
    // back to 0 at the end.
    view->length = 511;
    EXPECT_TRUE(input->CanInsert());
    view->length = 512;
    EXPECT_FALSE(input->CanInsert());
    EXPECT_EQ(input->Length(), 512);
    view->length = 0;
}

TEST_F(TextInputTest, LinesAreEditedInPlace) {
    input->SetText("one\ntwo\nthree");
    EXPECT_EQ(input->CountLines(), 3);
    char line[16];
    EXPECT_EQ(input->CopyLine(1, line, sizeof line), 3);
    EXPECT_STREQ(line, "two");
    input->SetLine(1, "TWO!", 4);
    EXPECT_STREQ(input->GetText(), "one\nTWO!\nthree");
    EXPECT_EQ(input->CopyLine(7, line, sizeof line), 0);
    input->SetFocus(true);
    input->MoveLine(false, 1, "ONE", true);  // split "ONE" after its first letter
    EXPECT_STREQ(input->GetText(), "O\nNE\nTWO!\nthree");
    EXPECT_EQ(input->CurrentLine(), 1);
    EXPECT_STREQ(view->text, "NE");
    EXPECT_EQ(ime->y, 50 + 20 + 15);
}

TEST_F(TextInputTest, UnfocusedInputLeavesAnotherTargetsCaretAlone) {
    OwnerSpy other;
    // Another control owns the caret. The unfocused input may switch the caret off on its update
    // when no target is set, but not here.
    ime->SetTarget(&other);
    ime->blinkOn = ime->caretVisible = 1;
    input->OnMessage(kUpdate, 0, 0);
    EXPECT_EQ(ime->caretVisible, 1);
    ime->SetTarget(nullptr);
    input->OnMessage(kUpdate, 0, 0);
    EXPECT_EQ(ime->blinkOn, 0);
    EXPECT_EQ(ime->caretVisible, 0);
}

TEST_F(TextInputTest, DeletedFocusedInputReleasesTheIme) {
    input->SetFocus(true);
    delete input;
    input = nullptr;
    EXPECT_EQ(ime->target, nullptr);
    EXPECT_EQ(TextInputActiveMark(), 0);
    // A key typed now would reach the deleted object if the IME still pointed to it.
    Type("x");
}

TEST_F(TextInputTest, ClearEmptiesAndSetsVisibility) {
    input->SetText("abc");
    input->Clear(false);
    EXPECT_STREQ(input->GetText(), "");
    EXPECT_EQ(input->visible, 0u);
    EXPECT_EQ(TextInputActiveMark(), 0);
    EXPECT_FALSE(input->Slider()->IsEnabled());
    input->Clear(true);
    // Clear(true) sets the mark although nothing gave this input the focus.
    EXPECT_EQ(TextInputActiveMark(), 1);
}

// The IME's long limit follows the input that holds the focus, also after another input's
// Clear took the text-input mark away; a shown but unfocused input gives no long limit.
TEST_F(TextInputTest, TheLongLimitFollowsTheFocusedInput) {
    ImeLinks links;
    links.multiLineInputFocused = [] { return MultiLineInputFocused(); };
    // Mail writing is held true, so the limit in this test depends on the focus alone.
    links.mailWriting = [] { return true; };
    SetImeLinks(links);
    InterTextInput other(10, 120, 200, 60, frame, owner.get());
    input->SetFocus(true);
    EXPECT_TRUE(MultiLineInputFocused());
    other.Clear(false);
    EXPECT_EQ(TextInputActiveMark(), 0);
    EXPECT_EQ(view->TextLimit(), kImeLimitLong) << "the mail body still has the focus";
    input->SetFocus(false);
    EXPECT_FALSE(MultiLineInputFocused());
    EXPECT_EQ(view->TextLimit(), kImeLimitPlain);
    other.Clear(true);
    // Target and mark both speak for the other input now, yet it never took the focus, so the
    // answer must be no.
    ime->SetTarget(&other);
    EXPECT_FALSE(MultiLineInputFocused()) << "a target without the focus";
    ime->SetTarget(owner.get());
    EXPECT_FALSE(MultiLineInputFocused()) << "no text input";
    ime->SetTarget(nullptr);
}

}  // namespace
