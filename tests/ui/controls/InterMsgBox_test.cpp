#include "ui/controls/InterMsgBox.h"

#include <algorithm>
#include <string>

#include "ui/InterStatic.h"
#include "ui/UiTestEnv.h"

namespace {

struct MsgBoxTest : UiTest {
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
        int built = 0;
        for (int id = 1; id <= 5; ++id)
            built += box.ButtonById(id) != nullptr;
        EXPECT_EQ(built, int(c.buttons.size())) << c.kind;
        for (const Button& b : c.buttons) {
            ButtonClass* button = box.ButtonById(b.id);
            ASSERT_NE(button, nullptr) << c.kind << " " << b.id;
            EXPECT_EQ(button->x, b.x);
            EXPECT_EQ(button->y, b.y);
            box.Show(true);
            box.OnMessage(UiMessageKind::kClick, b.id, 0);
            EXPECT_FALSE(box.IsShown());
        }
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
    eight.OnMessage(UiMessageKind::kFrameClosed, 0, 0);
    ASSERT_EQ(o.answers.size(), 1u);
    EXPECT_EQ(o.answers[0].second, kMsgBoxClosedAnswer);
}

TEST_F(MsgBoxTest, ShowsAFittingFormatAtTheTopCentreAndNothingWithoutItsBitmap) {
    InterMsgBox box(owner.get(), "", "Notice", 2, nullptr);
    InterWindow* f = box.GetWindow();
    EXPECT_EQ(f->x, 800 / 2 - 150);
    EXPECT_EQ(f->y, 100);
    EXPECT_FALSE(box.IsShown());
    box.ShowMessage("%s left the party (%d)", "Minh", 7);
    EXPECT_TRUE(box.IsShown());
    EXPECT_TRUE(f->IsTopmost());
    EXPECT_STREQ(box.MessageText()->GetText(), "Minh left the party (7)");
    box.ShowMessage("%s wins", 12);  // a text-table entry whose %s does not fit
    EXPECT_STREQ(box.MessageText()->GetText(), "%s wins");
    box.ShowMessage(std::string(300, 'x').c_str());
    EXPECT_EQ(std::string(box.MessageText()->GetText()), std::string(259, 'x'));
    EXPECT_STREQ(box.TitleText()->GetText(), "Notice");

    // A bitmap that does not load: no frame, never shown, deaf to every message.
    InterMsgBox none(owner.get(), "m", "t", 6, "missing.bmp");
    EXPECT_EQ(none.GetWindow(), nullptr);
    none.ShowMessage("hello");
    EXPECT_FALSE(none.IsShown());
    owner->got.clear();
    none.OnMessage(UiMessageKind::kClick, 1, 0);
    none.OnMessage(UiMessageKind::kFrameClosed, 0, 0);
    EXPECT_TRUE(owner->got.empty());
}

}  // namespace
