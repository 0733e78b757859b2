/*
 * Tests the window that changes the player's name, from using the item to the finished change.
 * Server answers drive each stage: a use answer triggers request 47, the reply opens the name box,
 * a passed name check brings up the confirm box, and confirming sends the name with the bag slot
 * recorded at the start. The tests play the server with built packets and compare what is sent,
 * shown and renamed. Open takes a test as far as the name box.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "app/ImeView.h"
#include "framework/MsgTable.h"
#include "ui/EditBox.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "windows/manager/SharedOperations.h"
#include "windows/items/InterNameChange.h"
#include "windows/items/looks/LooksFixture.h"

namespace looks_test {
namespace {

class NameChangeTest : public LooksFixture {
public:
    std::vector<std::string> renamed;
    NameChangeTest() {
        LooksWorld().renameOwn = [this](const char* n) { renamed.emplace_back(n); };
        // Each text spells its own number, so a line such as "t134 t135 t136" tells which texts
        // were joined and in what order.
        for (int n : {124, 125, 126, 134, 135, 136, 147, 148})
            SetText(n, ("t" + std::to_string(n)).c_str());
        SetText(2242, "%s is now %s");
        SetText(3591, "not before %d-%d-%d %d:%d");
        SetText(2240, "Take");
        SetText(2241, "?");
        // The base constructor has already run Build, which empties the own record, so a name set
        // here stays.
        std::strcpy(OwnCharacterInfo().name, "Hero");
    }
    // An open name box sets this global to 1 and a test may end with the box open, so it is
    // cleared for the next one.
    ~NameChangeTest() override { WindowBusyFlag = 0; }
    InterNameChange& Name() { return *manager->WindowAs<InterNameChange>(S::kInterNameChange); }
    std::string Scratch() const { return lines.empty() ? "" : lines.back().scratch; }
    PacketWriter TalkAnswer(uint32_t command, int32_t result) {
        PacketWriter w(static_cast<uint16_t>(ownId), NameOpcode::kTalkAnswer, 14);
        w.U32(6, command).U32(10, static_cast<uint32_t>(result));
        return w;
    }
    // Used, found usable, opened by the server.
    void Open() {
        // The slot is recorded first, because the use answer built here names the item but no
        // slot. The 1 at byte 34 makes the window send request 47, and a result of 47 then opens
        // the name box.
        Name().RecordItem(9, GridList::kBag);
        PacketWriter usable(0, NameOpcode::kUseAnswer, 38);
        usable.S64(10, static_cast<int64_t>(kNameChangeItemId)).U32(34, 1);
        To(Name(), usable);
        PacketWriter open = TalkAnswer(47, 47);
        To(Name(), open);
    }
};

TEST_F(NameChangeTest, ValidateNameBoundsAndLetters) {
    struct Case {
        const char* name;
        int length;
        const char* line;
    };
    // Lengths 4 and 14 are the ends of the range, and 3 and 15 fall just outside. A good name
    // returns its length, a bad one 0. "ab cd" is long enough but fails on its space, with another
    // line.
    for (const Case& c : {Case{"abcd", 4, ""}, Case{"abcdefghijklmn", 14, ""},
                          Case{"abc", 0, "t134 t135 t136"},
                          Case{"abcdefghijklmno", 0, "t134 t135 t136"},
                          Case{"ab cd", 0, "t147 t148"}}) {
        lines.clear();
        EXPECT_EQ(Name().ValidateName(c.name), c.length) << c.name;
        EXPECT_EQ(Scratch(), c.line) << c.name;
    }
}

TEST_F(NameChangeTest, UsableItemOpensThroughTheTalkRequest) {
    Name().RecordItem(9, GridList::kBag);
    // Another item's answer, and a refusal with its date.
    PacketWriter other(0, NameOpcode::kUseAnswer, 38);
    other.S64(10, 1008000125).U32(34, 1);
    To(Name(), other);
    EXPECT_TRUE(sent.empty());
    PacketWriter refused(0, NameOpcode::kUseAnswer, 38);
    // 400 days from the start of 1970 is 35 days into 1971, so early February. The check below
    // stops after the month, since the day and hour can shift with the time zone.
    refused.S64(10, static_cast<int64_t>(kNameChangeItemId)).U32(26, 86400 * 400).U32(34, 0);
    To(Name(), refused);
    ASSERT_EQ(LineTexts(), std::vector<int>{int(MsgTable::kScratchText2)});
    EXPECT_EQ(Scratch().rfind("not before 1971-2-", 0), 0u) << Scratch();
    EXPECT_TRUE(sent.empty());

    Open();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 30u);
    EXPECT_EQ(Le(sent[0], 2, 2), 144u);
    EXPECT_EQ(Le(sent[0], 6, 4), 47u);
    EXPECT_EQ(Name().openSlot, 9);
    EXPECT_EQ(manager->m_bNpcTalkPending, 0);  // the 145 cleared it
    EXPECT_TRUE(Name().NameShown());
    EXPECT_EQ(WindowBusyFlag, 1u);
    // A second open while open sends nothing; closing sends 48, its answer closes.
    Name().SendOpenClose(1, 3, 1);
    Click(Name(), 91);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(Le(sent[1], 6, 4), 48u);
    PacketWriter closed = TalkAnswer(48, 0);
    To(Name(), closed);
    EXPECT_FALSE(Name().NameShown());
    EXPECT_EQ(WindowBusyFlag, 0u);
    Click(Name(), 91);  // closed already: nothing
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(NameChangeTest, RefusedOpeningsAndTheClosedMaps) {
    // The second number is the line shown, 0 meaning none. Result 5 is neither 47 nor a listed
    // refusal, so it shows nothing and opens nothing.
    for (const auto& [result, text] :
         std::vector<std::pair<int, int>>{{-11, 40}, {-4, 2238}, {-3, 953}, {-2, 1193},
                                          {-1, 2237}, {5, 0}}) {
        lines.clear();
        PacketWriter w = TalkAnswer(47, result);
        To(Name(), w);
        EXPECT_EQ(LineTexts(), text ? std::vector<int>{text} : std::vector<int>{}) << result;
        EXPECT_FALSE(Name().NameShown());
    }
    map = 9101;
    lines.clear();
    Name().SendOpenClose(1, 4, 1);
    EXPECT_EQ(LineTexts(), std::vector<int>{40});
    EXPECT_TRUE(sent.empty());
}

TEST_F(NameChangeTest, CheckConfirmAndChange) {
    Open();
    sent.clear();
    Name().nameBox->SetText("abc");
    Click(Name(), 90);
    EXPECT_TRUE(sent.empty());
    Name().nameBox->SetText("Newhero");
    Click(Name(), 90);
    ASSERT_EQ(sent.size(), 1u);
    // The name gets 21 - 6 = 15 bytes, enough for 14 letters and the ending zero.
    EXPECT_EQ(sent[0].size(), 21u);
    EXPECT_EQ(Le(sent[0], 2, 2), 56u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent[0].data() + 6)), "Newhero");
    PacketWriter no(0, NameOpcode::kCheckAnswer, 25);
    To(Name(), no);
    EXPECT_EQ(Scratch(), "t124 t125 t126");
    EXPECT_TRUE(Name().NameShown());
    PacketWriter yes(0, NameOpcode::kCheckAnswer, 25);
    yes.U32(6, 1).Text(10, "Newhero");
    To(Name(), yes);
    EXPECT_TRUE(Name().ConfirmShown());
    EXPECT_FALSE(Name().NameShown());
    EXPECT_STREQ(Name().confirmText->GetText(), "Take^[Newhero]?");

    Click(Name(), 92);
    ASSERT_EQ(sent.size(), 2u);
    ASSERT_EQ(sent[1].size(), 24u);
    EXPECT_EQ(Le(sent[1], 2, 2), 5654u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent[1].data() + 6)), "Newhero");
    // Slot 9 is the one Open recorded; it follows the 16 bytes kept for the name.
    EXPECT_EQ(Le(sent[1], 22, 2), 9u);
    PacketWriter done(0, NameOpcode::kChangeAnswer, 33);
    done.U32(6, 1).Text(18, "Newhero");
    lines.clear();
    To(Name(), done);
    // The line holds the old name, so it has to be formed before the own record takes the new one.
    EXPECT_EQ(Scratch(), "Hero is now Newhero");
    EXPECT_STREQ(OwnCharacterInfo().name, "Newhero");
    EXPECT_EQ(renamed, std::vector<std::string>{"Newhero"});
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(Le(sent[2], 6, 4), 48u);
}

// The name typed into the focused box is still the input method's text: an empty box sends
// that one.
TEST_F(NameChangeTest, AnEmptyBoxChecksTheTextBeingTyped) {
    // The view becomes the current one when constructed. The assert confirms this, because the
    // window reads the typed text through TheImeView.
    CImeView view;
    ASSERT_EQ(TheImeView(), &view);
    Open();
    sent.clear();
    Name().nameBox->ClearText();
    std::strcpy(view.text, "Typedhero");
    Click(Name(), 90);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Le(sent[0], 2, 2), 56u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent[0].data() + 6)), "Typedhero");
}

TEST_F(NameChangeTest, ChangeResults) {
    struct Case {
        int result;
        std::vector<int> texts;
        std::string scratch;
    };
    for (const Case& c : {Case{-12, {3752}, ""}, Case{-9, {953}, ""}, Case{-8, {1023}, "t124 t125 t126"},
                          Case{-6, {2238}, ""}, Case{-4, {1193}, ""}, Case{-3, {2237}, ""},
                          Case{-1, {1023}, "t134 t135 t136"}, Case{7, {}, ""}}) {
        lines.clear();
        PacketWriter w(0, NameOpcode::kChangeAnswer, 33);
        // A negative result is sent as its 32-bit pattern: -12 becomes 0xFFFFFFF4.
        w.U32(6, static_cast<uint32_t>(c.result));
        To(Name(), w);
        EXPECT_EQ(LineTexts(), c.texts) << c.result;
        if (!c.scratch.empty()) {
            EXPECT_EQ(Scratch(), c.scratch) << c.result;
        }
    }
    EXPECT_TRUE(renamed.empty());
    EXPECT_STREQ(OwnCharacterInfo().name, "Hero");
}

}  // namespace
}  // namespace looks_test
