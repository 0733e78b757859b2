// The chat window itself: where it stands, its channel buttons and shortcut letters, the input
// history, whispers it starts, the wide layout, its reminders, notices and money counter.
#include "windows/chat/ChatFixture.h"

#include "ui/ButtonClass.h"
#include "ui/EditBox.h"
#include "windows/manager/IFManager.h"

namespace chattest {
namespace {

using Chat = ChatFixture;

// The screen size has to reach the base constructor, because the window is built there and takes
// its place from it.
struct Small : ChatFixture {
    Small() : ChatFixture(800, 600) {}
};

TEST_F(Chat, StandsOnTheMainBarAt1024AndFollowsTheBarsHeight) {
    EXPECT_EQ(chat->frame->x, 0);
    // 53 is the bar's height and 24 the chat picture's, which puts the frame at y 691.
    EXPECT_EQ(chat->frame->y, 768 - 53 - 24);
    EXPECT_EQ(chat->box->Bottom(), chat->frame->y) << "the box grows upwards from the frame";
    int rect[4];
    chat->GetChatBoxRect(rect);
    EXPECT_EQ(rect[0], 0);
    EXPECT_EQ(rect[2], 400);
    // The rectangle holds x, y, width and height, so top plus height is the box's lower edge and
    // must meet the frame.
    EXPECT_EQ(rect[1] + rect[3], chat->frame->y);
    // The manager tells a bar 8 pixels lower: frame and box follow.
    chat->OnMessage(1135, 45, 0);
    // The message carries the bar's visible height: 45 instead of 53 moves the frame from 691 down
    // to 699. The box has to move with it or a gap opens between them.
    EXPECT_EQ(chat->frame->y, 768 - 45 - 24);
    EXPECT_EQ(chat->box->Bottom(), chat->frame->y);
    chat->OnMessage(1135, 53, 1);
    EXPECT_EQ(chat->frame->y, 768 - 53 - 24);
    EXPECT_EQ(chat->box->Bottom(), chat->frame->y);
}

// The closed list's button is the chat's: its click opens the list (a button the frame owned
// kept the click), and the open list's button takes the clicks while the list is open.
TEST_F(Chat, TheListButtonOpensTheChannelList) {
    ASSERT_NE(chat->menuButton, nullptr);
    ASSERT_NE(chat->menuButton->owner, nullptr);
    // The click goes through the button's owner rather than straight to the chat, so the test
    // fails if the button belongs to something that does not pass it on.
    chat->menuButton->owner->OnMessage(1012, 8, 0);
    EXPECT_EQ(chat->tabOpen, 1);
    // A draw is needed here: the click only sets tabOpen, and the buttons' visibility is checked
    // after the next draw.
    chat->OnMessage(2, 1, 0);
    EXPECT_FALSE(chat->menuButton->visible);
    EXPECT_TRUE(chat->buttons[8]->visible);
    chat->OnMessage(1012, 9, 0);
    chat->OnMessage(2, 1, 0);
    EXPECT_TRUE(chat->menuButton->visible);
    EXPECT_FALSE(chat->buttons[8]->visible);
}

TEST_F(Small, StandsOnTheMainBarAt800) {
    EXPECT_EQ(chat->frame->y, 600 - 53 - 24);
    EXPECT_EQ(chat->box->Bottom(), chat->frame->y);
    // The input has the same width as at 1024; only its height on the screen follows the frame.
    EXPECT_EQ(chat->input->width, 290);
    EXPECT_EQ(chat->input->ScreenX(), 17);
    EXPECT_EQ(chat->input->ScreenY(), chat->frame->y + 5);
}

// Button 8 unfolds the list, 9 folds it without a choice, and 10 to 17 choose a channel. A
// successful choice folds the list again, which is why each case has to reopen it.
TEST_F(Chat, ChannelButtonsWorkOnlyWhileTheListIsOpenAndTheFirstClickOnNormalOnlyArms) {
    struct Case {
        int button;
        uint8_t mode;
    } cases[] = {{11, ChatMode::kShout}, {12, ChatMode::kGuild}, {13, ChatMode::kParty},
                 {14, ChatMode::kWhisper}, {15, ChatMode::kTrade}, {16, ChatMode::kWar},
                 {17, ChatMode::kNotify}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // Put back for each case, so that the click on the closed list can be seen to change
        // nothing.
        chat->mode = ChatMode::kNormal;
        chat->OnMessage(1012, c.button, 0);
        EXPECT_EQ(chat->mode, ChatMode::kNormal) << "a closed list takes no choice";
        chat->OnMessage(1012, 8, 0);
        EXPECT_EQ(chat->tabOpen, 1);
        chat->OnMessage(1012, c.button, 0);
        EXPECT_EQ(chat->mode, c.mode);
        EXPECT_EQ(chat->tabOpen, 0);
    }
    chat->OnMessage(1012, 8, 0);
    chat->OnMessage(1012, 10, 0);
    // Notify is left over from the last case of the loop. Normal needs two clicks after unfolding,
    // while the other channels take the first.
    EXPECT_EQ(chat->mode, ChatMode::kNotify) << "the first click after unfolding only clears";
    EXPECT_EQ(chat->tabOpen, 1);
    chat->OnMessage(1012, 10, 0);
    EXPECT_EQ(chat->mode, ChatMode::kNormal);
    EXPECT_EQ(chat->tabOpen, 0);
    chat->OnMessage(1012, 8, 0);
    chat->OnMessage(1012, 9, 0);
    EXPECT_EQ(chat->tabOpen, 0);
}

// The first round enters the war channel. The text is typed only afterwards, so it is the second
// choice of the same channel that must empty it.
TEST_F(Chat, ChoosingWarAgainEmptiesTheTypedText) {
    chat->OnMessage(1012, 8, 0);
    chat->OnMessage(1012, 16, 0);
    std::strcpy(TheImeView()->text, "typed");
    chat->OnMessage(1012, 8, 0);
    chat->OnMessage(1012, 16, 0);
    EXPECT_EQ(Ime(), "");
}

// Capital and small letters both work, as the mixed table shows.
TEST_F(Chat, ShortcutLettersChooseTheirChannelsAndFNeedsAParty) {
    const struct {
        int letter;
        uint8_t mode;
    } table[] = {{'B', ChatMode::kTrade}, {'c', ChatMode::kShout}, {'G', ChatMode::kGuild},
                 {'n', ChatMode::kNormal}};
    for (const auto& c : table) {
        chat->OnMessage(4, c.letter, 0);
        EXPECT_EQ(chat->mode, c.mode) << char(c.letter);
    }
    chat->OnMessage(4, 'F', 0);
    EXPECT_EQ(chat->mode, ChatMode::kNormal) << "no party, no party channel";
    party = true;
    chat->OnMessage(4, 'f', 0);
    EXPECT_EQ(chat->mode, ChatMode::kParty);
    // The party ends: the next draw falls back to normal.
    party = false;
    // Losing the party changes nothing by itself; the channel is corrected when the window draws.
    chat->OnMessage(2, 1, 0);
    EXPECT_EQ(chat->mode, ChatMode::kNormal);
}

TEST_F(Chat, WShortcutWritesTheWhisperPrefixAndLeavingWhisperEmptiesIt) {
    picked = "Walker";
    chat->OnMessage(4, 'W', 0);
    EXPECT_EQ(chat->mode, ChatMode::kWhisper);
    EXPECT_EQ(Ime(), "/w Walker ") << "the picked player becomes the partner";
    chat->OnMessage(4, 'N', 0);
    EXPECT_EQ(chat->mode, ChatMode::kNormal);
    EXPECT_EQ(Ime(), "");
    picked.clear();
    // The first W stored Walker as the partner. Both the picked name and the stored one must be
    // empty for the prefix to come out bare.
    chat->partner[0] = '\0';
    chat->OnMessage(4, 'W', 0);
    EXPECT_EQ(Ime(), "/w ");
}

TEST_F(Chat, ArrowKeysWalkTheHistory) {
    chat->OnMessage(3, 200, 0);
    EXPECT_EQ(Ime(), "") << "an empty newest line makes the keys do nothing";
    // The clock stands still, so the flood limit holds back the fourth line entered below. The
    // history takes it all the same, and the arrow keys depend only on the history.
    Enter("one");
    Enter("two");
    Enter("three");
    chat->OnMessage(3, 200, 0);
    EXPECT_EQ(Ime(), "three");
    chat->OnMessage(3, 200, 0);
    EXPECT_EQ(Ime(), "two");
    // The caret goes to the end of the recalled text, 3 for "two", so typing continues after it.
    EXPECT_EQ(TheImeView()->caret, 3);
    Enter("four");
    // Sending starts the walk over. Newest first the lines now read four, three, two, and the key
    // lands on the last of these.
    chat->OnMessage(3, 208, 0);
    EXPECT_EQ(Ime(), "two") << "down right after sending shows the oldest";
}

// While another window types through its own boxes, the chat's keys and clicks do nothing.
TEST_F(Chat, ATakenKeyboardLeavesTheHistoryKeysAlone) {
    Enter("one");
    bool taken = true;
    // Set after the window was built, and it still takes effect, since the window asks ChatWorld()
    // at the time of use. The fixture's destructor restores the links, so nothing is undone here.
    ChatWorld().keyboardTaken = [&taken] { return taken; };
    chat->OnMessage(3, 200, 0);
    EXPECT_EQ(Ime(), "");
    taken = false;
    chat->OnMessage(3, 200, 0);
    EXPECT_EQ(Ime(), "one");
}

TEST_F(Chat, StartWhisperRefusesItsCases) {
    // Each row has one reason for refusal: the player's own name, the word stored as text 2, an
    // open messenger, the wide layout and a null name.
    const struct {
        const char* name;
        bool messengerShown;
        int layout;
    } refused[] = {{"Me", false, 0}, {"Warning", false, 0}, {"Walker", true, 0},
                   {"Walker", false, 1}, {nullptr, false, 0}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name ? c.name : "null");
        messenger = c.messengerShown;
        // Sets the field directly instead of calling SetLayout, so only the flag changes and the
        // window is not laid out again.
        chat->layout = c.layout;
        chat->StartWhisper(c.name);
        EXPECT_EQ(chat->mode, ChatMode::kNormal);
        EXPECT_EQ(Ime(), "");
    }
    messenger = false;
    chat->layout = 0;
    chat->StartWhisper("AVeryLongNameOfTwentyFive");
    EXPECT_EQ(chat->mode, ChatMode::kWhisper);
    // The 25 characters are cut to 19, and the prefix is written from the cut name, so the two
    // agree.
    EXPECT_STREQ(chat->partner, "AVeryLongNameOfTwen");
    EXPECT_EQ(Ime(), "/w AVeryLongNameOfTwen ");
}

TEST_F(Chat, TheWideLayoutSpansTheScreenAndTurnsOffShortcuts) {
    chat->SetLayout(1);
    // The bar's 53 pixels are no longer subtracted: the frame sits on the screen's lower edge at y
    // 744.
    EXPECT_EQ(chat->frame->y, 768 - 24);
    EXPECT_EQ(chat->frame->width, 1024);
    EXPECT_EQ(chat->input->width, 700);
    for (ButtonClass* b : chat->buttons)
        EXPECT_EQ(b->visible, 0u);
    chat->OnMessage(4, 'C', 0);
    EXPECT_EQ(chat->mode, ChatMode::kNormal);
    chat->SetLayout(0);
    EXPECT_EQ(chat->frame->y, 768 - 53 - 24);
    EXPECT_EQ(chat->input->width, 290);
    // The same key that did nothing in the wide layout works again, so leaving that layout
    // restores the shortcuts too.
    chat->OnMessage(4, 'C', 0);
    EXPECT_EQ(chat->mode, ChatMode::kShout);
}

TEST_F(Chat, TheHourlyAndTheFifteenSecondRemindersComeOnce) {
    SetText(2725, "%d hour(s) played");
    SetText(2538, "fifteen seconds");
    // The hour runs from the clock's starting value of 100000, not from zero; otherwise this frame
    // would already be past it. One millisecond more completes the hour exactly.
    Frame(kHourMs - 1);
    EXPECT_TRUE(Lines().empty());
    Frame(1);
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0], "1 hour(s) played");
    Frame(kHourMs);
    EXPECT_EQ(Lines()[0], "2 hour(s) played");

    SetText(1755, "count %d");
    // This packet starts the wait for the reminder, and the frames below are measured from it.
    Receive(Answer(0, ChatOpcode::kCountNotice, 4).U32(0, 15));
    EXPECT_EQ(Lines()[0], "count 15");
    Frame(kReminderMs - 1);
    chat->OnMessage(2, 1, 0);
    EXPECT_EQ(Lines()[0], "count 15");
    Frame(1);
    chat->OnMessage(2, 1, 0);
    EXPECT_EQ(Lines()[0], "fifteen seconds");
    // Counts the lines because a second reminder would carry the same text, and comparing the
    // newest line would not show it.
    const size_t n = Lines().size();
    Frame(kReminderMs);
    chat->OnMessage(2, 1, 0);
    EXPECT_EQ(Lines().size(), n) << "shown once";
}

TEST_F(Chat, BothCentredNoticesShowTenSecondsOnTheMoneyMaps) {
    map = 23001;
    SetText(2531, "%s won %d for %s");
    SetText(2532, "round %d of %d");
    // The payload is a name at 0, a 32-bit number at 24 and a 64-bit amount at 28, 36 bytes in
    // all. The amount is drawn with thousands separators.
    Receive(Answer(0, ChatOpcode::kNotice1, 36).Text(0, "Ann").U32(24, 3).S64(28, 1234567));
    Receive(Answer(0, ChatOpcode::kNotice2, 4).U32(0, 4));
    Frame(0);
    chat->OnMessage(2, 1, 0);
    EXPECT_TRUE(Drew("Ann won 3 for 1,234,567"));
    // The second number is not fixed, so the text is taken from the window and checked by range.
    // The number starts after the 11 characters of "round 4 of "; a 6 there would give 2 added,
    // and 1 to 4 are allowed.
    const std::string second = chat->notices[1];
    EXPECT_EQ(second.rfind("round 4 of ", 0), 0u) << second;
    const int added = std::atoi(second.c_str() + 11) - 4;
    EXPECT_GE(added, 1);
    EXPECT_LE(added, 4);
    EXPECT_TRUE(Drew(second));
    // Drew searches every recorded call, so earlier draws must go before testing that something is
    // absent.
    draws.calls.clear();
    // Exactly the full showing time, at which the notices must already be gone.
    Frame(kChatNoticeShowMs);
    chat->OnMessage(2, 1, 0);
    EXPECT_FALSE(Drew("Ann won 3 for 1,234,567"));
    EXPECT_FALSE(Drew(second));
    // On other maps the notices are never drawn.
    map = 101;
    // Sent afresh so that the notice has not expired; the map alone keeps it off the screen.
    Receive(Answer(0, ChatOpcode::kNotice1, 36).Text(0, "Ann").U32(24, 3).S64(28, 1234567));
    draws.calls.clear();
    chat->OnMessage(2, 1, 0);
    EXPECT_FALSE(Drew("Ann won 3 for 1,234,567"));
}

TEST_F(Chat, TheMoneyCounterMovesTowardsItsTarget) {
    map = 23500;
    SetText(1049, " gold");
    Receive(Answer(0, ChatOpcode::kMoneyTarget, 8).S64(0, 3000000));
    // One draw makes one step: (3000000 - 0) / 3000 = 1000. No time passes, so the counter's speed
    // depends on the number of draws.
    chat->OnMessage(2, 1, 0);
    EXPECT_EQ(chat->moneyShown, 1000) << "(target - shown) / 3000 a frame";
    EXPECT_TRUE(Drew("1,000 gold"));
    // 3000 away, the division would give a step of just 1; the counter jumps to the target
    // instead.
    chat->moneyShown = 3000000 - 3000;
    chat->OnMessage(2, 1, 0);
    EXPECT_EQ(chat->moneyShown, 3000000) << "under 3,001 away it snaps";
}

TEST_F(Chat, ActsOnTheManagersForwardedCopyOnly) {
    SetText(3000, "from the server");
    Answer a(0, ChatOpcode::kSysText, 2);
    a.U16(0, 3000);
    const ReceivedPacketScope scope(static_cast<int>(a.Bytes().size()));
    // The same bytes are delivered twice and differ only in the last argument. Acting on both
    // would show each server line twice.
    chat->OnMessage(1006, reinterpret_cast<intptr_t>(a.Bytes().data()), 0);
    EXPECT_TRUE(Lines().empty());
    chat->OnMessage(1006, reinterpret_cast<intptr_t>(a.Bytes().data()), 1);
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0], "from the server");
}

TEST_F(Chat, SystemLinesClearTheScratchTextsAfterUse) {
    SetText(1023, "scratch line");
    // The message carries a text number and a channel. The line keeps its own copy of the text, as
    // it still reads the same once the table entry is emptied.
    chat->OnMessage(1076, 1023, 9);
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0], "scratch line");
    EXPECT_EQ(Newest()->channel, 9);
    EXPECT_STREQ(MainTextTable().GetText(1023), "");
}

// While the unlock code's box owns the keyboard (the manager's code-entry flag) the chat line
// does not take the focus back; once the flag is down it does.
TEST_F(Chat, TheCodeEntryFlagKeepsTheKeyboardFromTheChatLine) {
    IFManager manager;
    EditBox codeBox(10, 10, 100, 16, nullptr, EditMode::kText);
    // Takes the focus away from the chat line; the assertion below confirms this starting point,
    // without which the later checks would prove nothing.
    codeBox.SetFocus();
    ASSERT_FALSE(chat->input->IsFocused());
    manager.m_bCodeEntry = 1;
    chat->FocusInput();
    EXPECT_FALSE(chat->input->IsFocused());
    EXPECT_TRUE(codeBox.IsFocused());
    manager.m_bCodeEntry = 0;
    chat->FocusInput();
    EXPECT_TRUE(chat->input->IsFocused());
    // The manager is a local and is destroyed before the fixture takes the window down, so the
    // global must not keep pointing at it.
    g_pIFManager = nullptr;
}

}  // namespace
}  // namespace chattest
