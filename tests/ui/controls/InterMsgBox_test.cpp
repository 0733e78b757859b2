/*
 * Checks message boxes of kinds 0 to 9: which buttons and text rectangles each one builds, what
 * its owner is told, and how it shows, hides and handles the focus. A click message carries a
 * button id; the box hides itself and sends its owner an answer holding the box's own slot and a
 * number. Closing the frame sends a separate closing answer. All of this depends on the picture
 * having loaded, because a box without it has no frame and ignores what it is sent.
 */
#include "ui/controls/InterMsgBox.h"

#include <algorithm>
#include <string>

#include "fakes/UiLinkFakes.h"
#include "ui/EditBox.h"
#include "ui/InterStatic.h"
#include "ui/UiHelpers.h"
#include "ui/UiImeEnv.h"
#include "ui/UiTestEnv.h"

namespace {

// Registers the pictures before a test builds a box, since a box whose picture is missing gets no
// frame. Kind 9 has a tall 228 x 300 picture, the others listed are 300 x 200, and the layouts and
// the centring below rest on these sizes.
struct MsgBoxTest : UiImeTest {
    MsgBoxTest() {
        for (int kind : {0, 1, 2, 3, 4, 5, 9})
            shell.AddImage(MsgBoxBitmap(kind), kind == 9 ? 228 : 300, kind == 9 ? 300 : 200);
        for (const char* b : {"..\\datas\\interface\\DATA\\npc_collate_btn.bmp",
                              "..\\datas\\interface\\DATA\\npc_enchant_btn_cancel.bmp",
                              "..\\datas\\interface\\data\\Msn_Btn_Ac.bmp",
                              "..\\datas\\interface\\data\\BtnIgnore.bmp",
                              "..\\datas\\interface\\data\\Msn_Btn_De.bmp"})
            shell.AddImage(b, 50, 20);
    }
};

// Keeps the box's slot (param) and the answer (extra) of every 1133.
struct AnswerOwner : INTERBASE {
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override {
        if (kind == MsgBoxMessageKind::kAnswer)
            answers.push_back({param, extra});
        return 1;
    }
    // Kept in order of arrival, so a test can check the sequence as well as the values.
    std::vector<std::pair<intptr_t, intptr_t>> answers;
};

// The buttons of each kind from left to right (id, x, y) and what each answers.
TEST_F(MsgBoxTest, EveryKindsButtonsAndAnswers) {
    struct Button {
        int id, x, y, answer;
    };
    struct Case {
        int kind;
        std::vector<Button> buttons;
    };
    // The answer is the id less one: button 5 of kind 7 answers 4. Ids need not rise from left to
    // right, as kind 7 runs 3, 5, 4.
    const std::vector<Case> cases = {
        {0, {{1, 126, 167, 0}}},
        {1, {{2, 126, 167, 1}}},
        {2, {{1, 93, 167, 0}, {2, 157, 167, 1}}},
        {3, {{1, 76, 167, 0}}},
        {4, {{2, 76, 167, 1}}},
        {5, {{1, 44, 167, 0}, {2, 111, 167, 1}}},
        {6, {{3, 93, 167, 2}, {4, 157, 167, 3}}},
        {7, {{3, 61, 167, 2}, {5, 133, 167, 4}, {4, 206, 167, 3}}},
        {8, {}},
        {9, {{3, 38, 269, 2}, {5, 93, 269, 4}, {4, 150, 269, 3}}},
    };
    for (const Case& c : cases) {
        AnswerOwner o;
        InterMsgBox box(&o, "message", "title", c.kind, nullptr);
        ASSERT_NE(box.GetWindow(), nullptr) << c.kind;
        // Counting over all five ids also catches a button that the table does not list for this
        // kind.
        int built = 0;
        for (int id = 1; id <= 5; ++id)
            built += box.ButtonById(id) != nullptr;
        EXPECT_EQ(built, int(c.buttons.size())) << c.kind;
        for (const Button& b : c.buttons) {
            ButtonClass* button = box.ButtonById(b.id);
            ASSERT_NE(button, nullptr) << c.kind << " " << b.id;
            // Button positions are relative to the frame, which itself stands away from the
            // screen's corner.
            EXPECT_EQ(button->x, b.x);
            EXPECT_EQ(button->y, b.y);
            // Each click hides the box, so it is shown again first; otherwise the check after a
            // second click would pass without proving anything.
            box.Show(true);
            box.OnMessage(UiMessageKind::kClick, b.id, 0);
            EXPECT_FALSE(box.IsShown());
        }
        // The message names the frame's slot, but the answer must carry the box's. Kind 2 thus
        // ends with the answers 0, 1 and the closing one, all under the same slot.
        box.OnMessage(UiMessageKind::kFrameClosed, box.GetWindow()->slotIndex, 0);
        std::vector<std::pair<intptr_t, intptr_t>> want;
        for (const Button& b : c.buttons)
            want.push_back({box.slotIndex, b.answer});
        want.push_back({box.slotIndex, kMsgBoxClosedAnswer});
        EXPECT_EQ(o.answers, want) << c.kind;
    }
}

TEST_F(MsgBoxTest, KindSevenAnswersTwoFourThreeAndKindEightOnlyOnClosing) {
    AnswerOwner o;
    // This box is never shown, so answering a click does not depend on being visible.
    InterMsgBox seven(&o, "m", "t", 7, nullptr);
    for (int id : {3, 5, 4})
        seven.OnMessage(UiMessageKind::kClick, id, 0);
    seven.OnMessage(UiMessageKind::kClick, 9, 0);  // no such button
    ASSERT_EQ(o.answers.size(), 3u);
    EXPECT_EQ(o.answers[0], (std::pair<intptr_t, intptr_t>{seven.slotIndex, 2}));
    EXPECT_EQ(o.answers[1].second, 4);
    EXPECT_EQ(o.answers[2].second, 3);

    o.answers.clear();
    InterMsgBox eight(&o, "m", "t", 8, nullptr);
    for (int id = 1; id <= 5; ++id)
        EXPECT_EQ(eight.ButtonById(id), nullptr);
    // The param is 0 here rather than the frame's slot, and the closing answer is sent all the
    // same.
    eight.OnMessage(UiMessageKind::kFrameClosed, 0, 0);
    ASSERT_EQ(o.answers.size(), 1u);
    EXPECT_EQ(o.answers[0].second, kMsgBoxClosedAnswer);
}

TEST_F(MsgBoxTest, ShowsAFittingFormatAtTheTopCentreAndNothingWithoutItsBitmap) {
    InterMsgBox box(owner.get(), "", "Notice", 2, nullptr);
    InterWindow* f = box.GetWindow();
    // Half the screen width less half the 300 wide picture: 400 - 150 = 250.
    EXPECT_EQ(f->x, 800 / 2 - 150);
    EXPECT_EQ(f->y, 100);
    EXPECT_FALSE(box.IsShown());
    box.ShowMessage("%s left the party (%d)", "Minh", 7);
    EXPECT_TRUE(box.IsShown());
    EXPECT_TRUE(f->IsTopmost());
    EXPECT_STREQ(box.MessageText()->GetText(), "Minh left the party (7)");
    box.ShowMessage("%s wins", 12);  // a text-table entry whose %s does not fit
    EXPECT_STREQ(box.MessageText()->GetText(), "%s wins");
    // Text is cut to 259 characters, not refused.
    box.ShowMessage(std::string(300, 'x').c_str());
    EXPECT_EQ(std::string(box.MessageText()->GetText()), std::string(259, 'x'));
    EXPECT_STREQ(box.TitleText()->GetText(), "Notice");

    // A bitmap that does not load: no frame, never shown, deaf to every message.
    InterMsgBox none(owner.get(), "m", "t", 6, "missing.bmp");
    EXPECT_EQ(none.GetWindow(), nullptr);
    none.ShowMessage("hello");
    EXPECT_FALSE(none.IsShown());
    // Drops what earlier boxes sent, so the empty check below speaks for this box alone.
    owner->got.clear();
    EXPECT_EQ(none.OnMessage(UiMessageKind::kClick, 1, 0), 1) << "a message box always answers 1";
    none.OnMessage(UiMessageKind::kFrameClosed, 0, 0);
    EXPECT_TRUE(owner->got.empty());
}

// The title and the message stand in the rectangles of their layout.
TEST_F(MsgBoxTest, TitleAndMessageRectanglesOfEachLayout) {
    // The defaulted comparison lets one EXPECT_EQ check all four numbers.
    struct Rect {
        int x, y, w, h;
        bool operator==(const Rect&) const = default;
    };
    struct Case {
        int kind;
        Rect title, message;
    } cases[] = {{0, {35, 10, 225, 15}, {10, 50, 280, 120}},
                 {5, {35, 5, 130, 25}, {5, 75, 190, 130}},
                 {8, {35, 10, 225, 15}, {10, 50, 280, 120}},
                 {9, {35, 10, 165, 15}, {10, 82, 218, 180}}};
    // Kinds 0 and 8 share one layout although kind 8 has no buttons. In kind 9 the message ends at
    // 10 + 218 = 228, the picture's right edge.
    for (const Case& c : cases) {
        InterMsgBox box(owner.get(), "m", "t", c.kind, nullptr);
        ASSERT_NE(box.GetWindow(), nullptr) << c.kind;
        const InterSTATIC* t = box.TitleText();
        const InterSTATIC* m = box.MessageText();
        // The outer parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((Rect{t->x, t->y, t->width, t->height}), c.title) << c.kind;
        EXPECT_EQ((Rect{m->x, m->y, m->width, m->height}), c.message) << c.kind;
        EXPECT_EQ(box.GetWindow()->ChildAt(0, 0), &box) << "the frame passes its messages on";
    }
    InterMsgBox box(owner.get(), "m", "t", 0, nullptr);
    box.SetTitlePos(40, 12);
    EXPECT_EQ(box.TitleText()->x, 40);
    EXPECT_EQ(box.TitleText()->y, 12);
    // The order is alpha, red, green, blue: 255, 10, 20, 30 become FF, 0A, 14, 1E.
    box.SetTitleColor(255, 10, 20, 30);
    EXPECT_EQ(box.TitleText()->TextColor(), 0xFF0A141Eu);
}

// While the left button is held on a shown box, every update hands the chat line the focus; a
// right release does not end the hold.
TEST_F(MsgBoxTest, AHeldPressKeepsTheChatLineFocused) {
    struct Chat : fakes::FakeChatWindow {
        bool Exists() override { return true; }
    } chat;
    struct Manager : fakes::FakeInterfaceManager {
        bool Exists() override { return true; }
    } manager;
    InterWindow* f = Frame(0, 0, 300, 300);
    chat.inputLine = CreateEditBox(owner.get(), f, 0, 0, 200, 16, 100, 0);
    AnswerOwner o;
    InterMsgBox box(&o, "m", "t", 0, nullptr);
    box.Show(true);
    // Takes the focus away before each update, so a focused line afterwards can only be the work
    // of that update.
    auto updateFocuses = [&] {
        chat.inputLine->KillFocus();
        box.OnMessage(UiMessageKind::kUpdate, 0, 0);
        return chat.inputLine->IsFocused();
    };
    EXPECT_FALSE(updateFocuses());
    box.OnMessage(UiMessageKind::kPress, UiInputCode::kMouseLeft, 0);
    EXPECT_TRUE(updateFocuses());
    box.OnMessage(UiMessageKind::kRelease, UiInputCode::kMouseRight, 0);
    EXPECT_TRUE(updateFocuses());
    box.Hide();
    EXPECT_FALSE(updateFocuses()) << "a hidden box leaves the focus alone";
    box.Show(true);
    // Only the left button's release ends the hold, and the right press that follows does not
    // start a new one.
    box.OnMessage(UiMessageKind::kRelease, UiInputCode::kMouseLeft, 0);
    EXPECT_FALSE(updateFocuses());
    box.OnMessage(UiMessageKind::kPress, UiInputCode::kMouseRight, 0);
    EXPECT_FALSE(updateFocuses());
    // Runs while chat and manager are still in scope; as locals they end before the fixture and
    // its owner do.
    owner->DeleteOwnedObjects();
}

}  // namespace
