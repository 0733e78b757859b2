// Sending a line: the history keeps every line, slash lines go to the commands, plain lines go
// out under the block, the flood limits and the level gates.
#include "windows/chat/ChatFixture.h"

namespace chattest {
namespace {

using Sending = ChatFixture;

// The search for the end is bounded by the packet, since a plain line goes out without a
// terminator. For the 34-byte "hello" packet at most 5 characters are read.
std::string SentText(const std::vector<uint8_t>& wire) {
    const auto* t = reinterpret_cast<const char*>(wire.data() + 6 + ChatLine::kText);
    return std::string(t, strnlen(t, wire.size() - 6 - ChatLine::kText));
}

TEST_F(Sending, APlainLineGoesOutWithItsChannelAndOnlyItsBytes) {
    chat->mode = ChatMode::kTrade;
    Enter("hello");
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& w = sent[0];
    // 29 bytes stand before the text: the 6-byte header and 23 payload bytes, the last of which,
    // at payload offset 22, is the text's length.
    ASSERT_EQ(w.size(), 29u + 5u);
    // Header fields are put together low byte first, the same order Answer writes.
    EXPECT_EQ(w[0] | w[1] << 8, 0);
    EXPECT_EQ(w[2] | w[3] << 8, 8);
    EXPECT_EQ(w[4] | w[5] << 8, 164) << "the header always names the whole record";
    EXPECT_EQ(w[6], ChatMode::kTrade);
    EXPECT_EQ(w[6 + 22], 5);
    EXPECT_EQ(SentText(w), "hello");
    EXPECT_STREQ(chat->history[0], "hello");
    EXPECT_STREQ(chat->input->GetString(), "") << "the input is emptied";
}

TEST_F(Sending, ALongLineIsCutTo127Characters) {
    Enter(std::string(200, 'x'));
    ASSERT_EQ(sent.size(), 1u);
    // 29 bytes before the text plus the 127 characters kept; the length byte must name the cut
    // length, not the 200 typed.
    EXPECT_EQ(sent[0].size(), 156u);
    EXPECT_EQ(sent[0][6 + 22], 127);
    EXPECT_EQ(SentText(sent[0]), std::string(127, 'x'));
}

TEST_F(Sending, FloodLimitsOfTheSameText) {
    // Same text at 0, 5 and 10 s: the 5 s line is dropped, the 10 s one goes as repeat 2.
    Enter("abc");
    now += 5000;
    Enter("abc");
    EXPECT_EQ(sent.size(), 1u);
    // Now 10 s after the line that went but only 5 s after the dropped one. As 5 s was too short
    // before, the wait must count from the last line sent, not from the last try.
    now += 5000;
    Enter("abc");
    EXPECT_EQ(sent.size(), 2u);
    EXPECT_EQ(chat->repeatCount, 2);
    EXPECT_TRUE(Lines().empty()) << "dropping is silent";
    // Two more 9 s apart make four; the fifth is refused with the warning, the sixth is new.
    now += 9000;
    // Sent at 19 s, and the next at 28 s, which makes repeats 3 and 4. The try at 37 s keeps the
    // same 9 s distance, so it is the count and not the time that refuses it.
    Enter("abc");
    now += 9000;
    Enter("abc");
    EXPECT_EQ(sent.size(), 4u);
    now += 9000;
    Enter("abc");
    EXPECT_EQ(sent.size(), 4u);
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0], "Warning: same line");
    EXPECT_EQ(Newest()->channel, 8);
    // The refused repeat leaves an empty newest entry, so the next "abc" has nothing to match,
    // even 100 ms later.
    EXPECT_STREQ(chat->history[0], "");
    now += 100;
    Enter("abc");
    EXPECT_EQ(sent.size(), 5u) << "the warning zeroed the last line: this one is new";
    EXPECT_EQ(chat->repeatCount, 1);
}

TEST_F(Sending, ThreeLinesWithinThreeSecondsHoldTheNextUntilThreeSecondsPass) {
    // Times are offsets from the start, not gaps. The texts all differ, which keeps the same-text
    // limit out of play. a4 comes 2 s after a3 and is held; a5 comes 3.1 s after a3 and goes, so
    // the refused a4 did not prolong the wait. a6 follows 0.1 s later and goes too, as the count
    // has started afresh.
    const struct {
        uint32_t at;
        const char* text;
        bool goes;
    } table[] = {{0, "a1", true}, {1000, "a2", true}, {2000, "a3", true},
                 {4000, "a4", false}, {5100, "a5", true}, {5200, "a6", true}};
    const uint32_t start = now;
    size_t expected = 0;
    for (const auto& c : table) {
        SCOPED_TRACE(c.text);
        now = start + c.at;
        Enter(c.text);
        expected += c.goes ? 1 : 0;
        EXPECT_EQ(sent.size(), expected);
        EXPECT_STREQ(chat->history[0], c.text) << "a refused line stays in the history";
    }
}

TEST_F(Sending, BlockAndLevelGatesRefuseWithTheirTexts) {
    // Each row trips one gate and satisfies the others; both levels are one below their limit.
    const struct {
        uint32_t blocked;
        uint8_t mode;
        int level;
        const char* line;
    } table[] = {{1, ChatMode::kNormal, 30, "blocked"},
                 {0, ChatMode::kShout, 24, "shout needs 25"},
                 {0, ChatMode::kWhisper, 7, "whisper needs 8"}};
    for (const auto& c : table) {
        SCOPED_TRACE(c.line);
        chat->chatBlocked = c.blocked;
        chat->mode = c.mode;
        level = c.level;
        Enter("words");
        EXPECT_TRUE(sent.empty());
        ASSERT_FALSE(Lines().empty());
        EXPECT_EQ(Lines()[0], c.line);
        EXPECT_EQ(Newest()->channel, 9);
    }
    chat->chatBlocked = 0;
    chat->mode = ChatMode::kShout;
    level = 25;
    // The clock has not moved and the text is the same as in the refused tries, so this line goes
    // only because refused lines do not count as repeats. Level 25 itself is enough to shout.
    Enter("words");
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(Sending, AnEmptyLineSendsNothingButStillMeetsTheBlock) {
    Enter("");
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(Lines().empty());
    // The block is tested before the empty line is discarded, so even an empty line gets the
    // refusal text.
    chat->chatBlocked = 1;
    Enter("");
    ASSERT_EQ(Lines().size(), 1u);
    EXPECT_EQ(Lines()[0], "blocked");
}

TEST_F(Sending, SlashLinesGoToTheCommandsInLayoutZeroAndNowhereInLayoutOne) {
    // Block, level and channel are all set so that a plain line would be refused; the command must
    // pass regardless.
    chat->chatBlocked = 1;
    level = 1;
    chat->mode = ChatMode::kShout;
    Enter("/who");
    ASSERT_EQ(slash.size(), 1u);
    EXPECT_EQ(slash[0], "/who");
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(Lines().empty()) << "no block, no gate for commands";
    chat->SetLayout(1);
    Enter("/who");
    EXPECT_EQ(slash.size(), 1u);
    EXPECT_TRUE(sent.empty());
    EXPECT_STREQ(chat->history[0], "/who");
}

TEST_F(Sending, EnterSendsTheLineAndEmptiesTheTypedText) {
    chat->input->SetText("typed");
    // Typed text lives in two places, the edit box and the IME view; the line is sent from the
    // first, and the second must be emptied as well.
    std::strcpy(TheImeView()->text, "typed");
    chat->OnMessage(1005, 13, 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(SentText(sent[0]), "typed");
    EXPECT_EQ(Ime(), "");
}

}  // namespace
}  // namespace chattest

namespace chattest {
namespace {

// A whisper goes out at full length, 6 + 164 = 170 bytes, where a plain line is cut after its
// text. The prefix also switches the channel and stores the partner, and it is not counted in the
// text length: "hi there" gives 8.
TEST_F(Sending, TheWhisperWordSendsTheWholeRecordToItsTarget) {
    Enter("/w Walker hi there");
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& w = sent[0];
    ASSERT_EQ(w.size(), 170u);
    EXPECT_EQ(w[6], 4);
    EXPECT_STREQ(reinterpret_cast<const char*>(w.data() + 7), "Walker");
    EXPECT_EQ(w[6 + 22], 8);
    EXPECT_EQ(SentText(w), "hi there");
    EXPECT_EQ(chat->mode, ChatMode::kWhisper);
    EXPECT_STREQ(chat->partner, "Walker");
    EXPECT_TRUE(slash.empty());
    // Refused: to oneself, without a text, longer than 80 characters; other words go on.
    Enter("/w Me hello");
    Enter("/w Walker");
    // One character over the limit of 80.
    Enter("/w Walker " + std::string(81, 'x'));
    EXPECT_EQ(sent.size(), 1u);
    level = 7;
    Enter("/w Walker hi");
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(Lines()[0], "whisper needs 8");
    // Begins with "/w" but has no space after it, so it is a command of its own. It passes at
    // level 7, where a whisper was just refused.
    Enter("/wave");
    ASSERT_EQ(slash.size(), 1u);
    EXPECT_EQ(slash[0], "/wave");
}

}  // namespace
}  // namespace chattest
