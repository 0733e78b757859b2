/*
 * Exercises a single chat line as a UI object: how sender and text are joined and cut to their
 * buffers, which clicks on the name start a whisper, and how a dump message removes the line. The
 * fixture puts the two whisper marks into the global text table, Named builds a shown line at a
 * known place, and Click moves the mouse there before sending the press. The fake interface
 * manager gathers the started whispers in a list that lasts for the whole test.
 */
#include "ui/MessageUnit.h"

#include <cstring>
#include <string>

#include "UiTestEnv.h"
#include "fakes/UiLinkFakes.h"
#include "framework/MsgTable.h"

namespace {

using namespace UiMessageKind;

struct MessageUnitTest : UiTest {
    MessageUnitTest() {
        std::strcpy(MainTextTable().GetText(kWhisperMarkTo), "(to)");
        std::strcpy(MainTextTable().GetText(kWhisperMarkFrom), "(from)");
    }
    ~MessageUnitTest() override { MainTextTable().Clear(); }
    // A visible line whose name the box placed at (100, 200).
    MessageUnit* Named(const char* name, int channel) {
        MessageUnit* line = MessageUnit::MessageUnitNamed(name, "hi", channel, true, 0, 0);
        // A new line starts hidden and a hidden line ignores clicks, so the helper shows it. The
        // caller owns the result.
        line->visible = 1;
        line->nameX = 100;
        line->nameY = 200;
        return line;
    }
    void Click(MessageUnit* line, int mx, int my) {
        // The press message carries only the button, so the mouse position has to be set before it
        // is sent.
        Mouse(mx, my);
        line->OnMessage(kPress, UiInputCode::kMouseLeft, 0);
    }
    fakes::FakeInterfaceManager manager;
};

TEST_F(MessageUnitTest, JoinedAndPlainLines) {
    std::unique_ptr<MessageUnit> joined(MessageUnit::MessageUnitNamed("A", "hello", 1, true, 0, 0));
    EXPECT_STREQ(joined->Text(), "A: hello");
    // Six pixels a character: "A: hello" has 8 characters, so 48, while the name width covers the
    // "A" alone.
    EXPECT_EQ(joined->textWidth, 6 * 8);
    EXPECT_EQ(joined->nameWidth, 6);
    EXPECT_EQ(joined->nameHeight, 14);
    std::unique_ptr<MessageUnit> plain(MessageUnit::MessageUnitNamed("A", "hello", 1, false, 0, 0));
    EXPECT_STREQ(plain->Text(), "Ahello");
    std::unique_ptr<MessageUnit> noText(MessageUnit::MessageUnitNamed("A", nullptr, 1, true, 0, 0));
    // With a null text the separator is left out too, even though joining was asked for.
    EXPECT_STREQ(noText->Text(), "A");
    // Registered for the left button so that its name can be clicked.
    ASSERT_FALSE(shell.keys.empty());
    EXPECT_EQ(shell.keys.back().first, UiInputCode::kMouseLeft);
    EXPECT_EQ(joined->visible, 0u) << "the box shows it";
}

TEST_F(MessageUnitTest, TextsAreBoundedToTheirBuffers) {
    const std::string name(60, 'n'), text(400, 't');
    std::unique_ptr<MessageUnit> named(
        MessageUnit::MessageUnitNamed(name.c_str(), text.c_str(), 0, true, 0, 0));
    EXPECT_EQ(std::strlen(named->Sender()), 39u);
    // The name gives 39 characters and the separator 2, so 278 of the 400 text characters fit
    // before the end at 319.
    EXPECT_EQ(std::strlen(named->Text()), 319u);
    EXPECT_EQ(std::string(named->Text()).substr(39, 2), ": ");
    // The limits differ: 321 characters are refused and leave an empty text, while 320 are
    // accepted and lose their last one.
    std::unique_ptr<MessageUnit> tooLong(new MessageUnit(std::string(321, 'x').c_str(), 0, 0, 0));
    EXPECT_STREQ(tooLong->Text(), "");
    std::unique_ptr<MessageUnit> full(new MessageUnit(std::string(320, 'x').c_str(), 0, 1, 7));
    EXPECT_EQ(std::strlen(full->Text()), 319u);
    EXPECT_EQ(full->useOwnColor, 1u);
    EXPECT_EQ(full->ownColor, 7u);
}

TEST_F(MessageUnitTest, ClickingTheNameStartsAWhisper) {
    struct Case {
        const char* name;
        int channel;
        const char* whisper;  // null: none
    };
    // On the whisper channel a name needs a mark, which is cut off; on other channels the name is
    // passed on whole, mark included.
    const Case cases[] = {
        {"Bob(to)", kWhisperChannel, "Bob"},
        {"Bob(from)", kWhisperChannel, "Bob"},
        {"Bob", kWhisperChannel, nullptr},
        {"Bob(to)", 1, "Bob(to)"},
        {"Ann", 2, "Ann"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<MessageUnit> line(Named(c.name, c.channel));
        manager.whispers.clear();
        Click(line.get(), 102, 205);
        if (c.whisper)
            EXPECT_EQ(manager.whispers, std::vector<std::string>{c.whisper}) << c.name;
        else
            EXPECT_TRUE(manager.whispers.empty()) << c.name;
    }
}

// The name is cut at the first position from which the rest is a mark, whichever of the two
// marks that is.
TEST_F(MessageUnitTest, WhisperNameIsCutAtTheEarliestMark) {
    // Both marks end "Bob(to)": "o)" matches at index 5 and "(to)" at index 3. Cutting at 5 would
    // whisper to "Bob(t".
    std::strcpy(MainTextTable().GetText(kWhisperMarkTo), "o)");
    std::strcpy(MainTextTable().GetText(kWhisperMarkFrom), "(to)");
    std::unique_ptr<MessageUnit> line(Named("Bob(to)", kWhisperChannel));
    Click(line.get(), 102, 205);
    EXPECT_EQ(manager.whispers, std::vector<std::string>{"Bob"});
    // An empty mark marks nothing: a name without a mark starts no whisper.
    MainTextTable().GetText(kWhisperMarkFrom)[0] = '\0';
    std::unique_ptr<MessageUnit> plain(Named("Bob", kWhisperChannel));
    manager.whispers.clear();
    Click(plain.get(), 102, 205);
    EXPECT_TRUE(manager.whispers.empty());
    char name[8] = "x";
    EXPECT_FALSE(line->WhisperName(nullptr, 8));
    EXPECT_FALSE(line->WhisperName(name, 0));
    // The first mark is still "o)", so this line keeps a whisper name even after the second was
    // emptied.
    EXPECT_TRUE(line->WhisperName(name, 1));
    EXPECT_STREQ(name, "") << "a one-byte buffer holds the end only";
}

TEST_F(MessageUnitTest, ClickOffTheNameOrHiddenDoesNothing) {
    std::unique_ptr<MessageUnit> line(Named("Bob", 1));
    // Three letters of 6 pixels end at x 118, so 119 misses; the name is 14 high and ends at 214,
    // so 215 misses.
    Click(line.get(), 100 + 6 * 3 + 1, 205);  // just right of the name
    Click(line.get(), 102, 200 + 15);          // just below it
    line->visible = 0;
    Click(line.get(), 102, 205);
    EXPECT_TRUE(manager.whispers.empty());
    line->visible = 1;
    Mouse(102, 205);
    line->OnMessage(kUpdate, 0, 0);
    EXPECT_EQ(cursor->claims.back(), line->slotIndex) << "hovering the name claims the mouse";
}

TEST_F(MessageUnitTest, DumpDeletesTheLine) {
    MessageUnit* line = Named("Bob", 1);
    // The slot is noted first because the line can't be read once the message has deleted it.
    const int slot = line->slotIndex;
    SendObjectMessage(line, ObjectMessageKind::kDumpOrDestroy, 0, 0);
    EXPECT_EQ(ObjectAt(slot), nullptr);
    line = Named("Bob", 1);
    const int second = line->slotIndex;
    // With this extra value the sender does the deleting, so the line must not delete itself as
    // well.
    SendObjectMessage(line, ObjectMessageKind::kDumpOrDestroy, 0, kDestroyExtra);
    EXPECT_EQ(ObjectAt(second), nullptr) << "deleted once, by the sender";
}

}  // namespace
