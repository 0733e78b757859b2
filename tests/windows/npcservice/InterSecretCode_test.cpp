/*
 * Plays a three-card guessing game inside an NPC talk, with the test acting as the server, and
 * checks the packets, chat lines, card slots and bag marks that result. A drop sends a request, an
 * answer with status 1 lays the card and marks its bag item as in use, and three laid cards can go
 * out as a guess. The verdict then empties the slots and may bring new item counts. The party
 * state outlives a single test, so the fixture resets it before and after.
 */
#include "windows/npcservice/InterSecretCode.h"

#include <gtest/gtest.h>

#include "CareFixture.h"
#include "windows/social/InterParty.h"

namespace {

using namespace caretest;

// A 5697 card answer and a 5699 verdict.
PacketWriter CardAnswer(int16_t status, uint16_t slot, int16_t position, uint64_t id) {
    // The id takes eight bytes from offset 12, so the packet ends at 20, which is 6 header bytes
    // and 14 of body.
    PacketWriter w(7, kCardAnswerOpcode, 6 + 14);
    w.U16(6, static_cast<uint16_t>(status)).U16(8, slot).U16(10, static_cast<uint16_t>(position));
    w.S64(12, static_cast<int64_t>(id));
    return w;
}
PacketWriter Verdict(uint16_t result, int16_t score, int16_t tries,
                     std::vector<std::pair<int16_t, int16_t>> counts) {
    PacketWriter w(7, kVerdictOpcode, 6 + 18);
    w.U16(6, result).U16(8, static_cast<uint16_t>(score)).U16(10, static_cast<uint16_t>(tries));
    // Each slot and count pair takes four bytes from offset 12; the bound of three keeps the last
    // write inside the 24 bytes.
    for (size_t i = 0; i < counts.size() && i < 3; ++i)
        w.U16(12 + 4 * static_cast<int>(i), static_cast<uint16_t>(counts[i].first))
            .U16(14 + 4 * static_cast<int>(i), static_cast<uint16_t>(counts[i].second));
    return w;
}

class GameTest : public CareTest {
public:
    GameTest() {
        ResetPartyState();
        PartyState().inParty = 1;
        PartyState().leaderId = ownId;
    }
    ~GameTest() override { ResetPartyState(); }
    // Clears what opening the talk produced, so a test counts its own traffic. A failed ASSERT
    // here leaves Open but not the calling test.
    void Open() {
        OpenTalk(kSmith);
        Grant(53);
        ASSERT_TRUE(Game().Shown());
        sent.clear();
        lines.clear();
    }
    void Answer(PacketWriter w) { Deliver(Game(), w, 1); }
    // Cards in bag slots 20, 21, 22, laid in positions 1..3.
    void LayThree() {
        for (int i = 0; i < 3; ++i) {
            Put(20 + i, kCard, 0, 5);
            Answer(CardAnswer(1, static_cast<uint16_t>(20 + i), static_cast<int16_t>(i + 1), kCard));
        }
    }
    bool AllEmpty() {
        for (int i = 1; i <= 3; ++i)
            if (Game().Card(i)->At(0))
                return false;
        return true;
    }
};

TEST_F(GameTest, OnlyThePartyLeaderPlays) {
    PartyState().leaderId = ownId + 1;
    OpenTalk(kSmith);
    Grant(53);
    EXPECT_FALSE(Game().Shown());
    EXPECT_EQ(LineTexts(), (std::vector<int>{2366}));
}

TEST_F(GameTest, AGuessIsThreeCardsAndAnOccupiedSlotIsNotAskedAgain) {
    Open();
    EXPECT_EQ(LineTexts(), std::vector<int>{});
    Game().DropCard(87, 20);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 10u);
    EXPECT_EQ(Half(sent[0], 2), kCardLayOpcode);
    EXPECT_EQ(Half(sent[0], 6), 20);
    EXPECT_EQ(Half(sent[0], 8), 1);
    Put(20, kCard, 0, 5);
    Put(21, kCard, 0, 5);
    Answer(CardAnswer(1, 20, 1, kCard));
    Answer(CardAnswer(1, 21, 2, kCard));
    EXPECT_EQ(BagAt(20)->inUseMark, 1);
    sent.clear();
    // Target 87 stands for position 1, which now holds a card, so no request goes out although
    // position 3 is still free.
    Game().DropCard(87, 22);
    EXPECT_TRUE(sent.empty());
    Game().OnMessage(1012, 97, 0);
    EXPECT_TRUE(sent.empty()) << "two cards are no guess";
    Put(22, kCard, 0, 5);
    Answer(CardAnswer(1, 22, 3, kCard));
    Game().OnMessage(1012, 97, 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 18u);
    EXPECT_EQ(Half(sent[0], 2), kGuessOpcode);
    EXPECT_EQ(Half(sent[0], 4), 12);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Half(sent[0], 6 + 4 * i), 20 + i);
        EXPECT_EQ(Half(sent[0], 8 + 4 * i), i + 1);
    }
}

TEST_F(GameTest, TheVerdictLinesFollowTheScoreAndEveryVerdictEmptiesTheSlots) {
    Open();
    struct Case {
        int16_t score, tries;
        std::vector<int> texts;
        std::vector<std::string> scratch;  // of the formatted lines, in order
    };
    // The tens digit of the score counts strikes and the units digit balls, so 12 reads 1 strike 2
    // ball. The number shown is 10 minus the tries field: 4 gives try 6, 9 gives try 1.
    const Case cases[] = {
        {30, 0, {2374, 2357}, {}},
        {12, 5, {1023, 1022}, {"1 strike 2 ball", "try 5"}},
        {0, 4, {2368, 1022}, {"try 6"}},
        {20, 9, {1023, 1022}, {"<2353>", "try 1"}},
        {3, 0, {2375, 2377}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.score);
        // The previous verdict emptied the slots, so each case lays its cards again; that also
        // puts the counts back to 5, and the 4 checked below must come from the verdict.
        LayThree();
        lines.clear();
        Answer(Verdict(1, c.score, c.tries, {{20, 4}, {21, 4}, {22, 4}}));
        EXPECT_EQ(LineTexts(), c.texts);
        std::vector<std::string> scratch;
        for (const fakes::ChatLine& l : lines)
            if (!l.scratch.empty())
                scratch.push_back(l.scratch);
        EXPECT_EQ(scratch, c.scratch);
        EXPECT_TRUE(AllEmpty());
        for (int s = 20; s <= 22; ++s) {
            ASSERT_NE(BagAt(s), nullptr);
            EXPECT_EQ(BagAt(s)->inUseMark, 0);
            EXPECT_EQ(BagAt(s)->count, 4);
        }
    }
}

TEST_F(GameTest, ACountOfZeroTakesTheCardAndAnUnjudgedGuessOnlyEmptiesTheSlots) {
    Open();
    LayThree();
    // Slot 130 is refused and logged, while the two pairs before it still take effect.
    Answer(Verdict(1, 1, 7, {{20, 0}, {21, 3}, {130, 1}}));
    EXPECT_EQ(BagAt(20), nullptr);
    EXPECT_EQ(BagAt(21)->count, 3);
    EXPECT_TRUE(Logged("SecretCode SetItemCount slot error :130"));
    LayThree();
    lines.clear();
    // With result 2 neither score nor counts are used: the zero count would otherwise have removed
    // the card in slot 20.
    Answer(Verdict(2, 30, 0, {{20, 0}, {21, 0}, {22, 0}}));
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(AllEmpty());
    EXPECT_NE(BagAt(20), nullptr);
}

TEST_F(GameTest, ARefusedCardLeavesNoTraceAndAShortAnswerIsNotRead) {
    Open();
    Put(20, kCard, 0, 5);
    Answer(CardAnswer(3, 20, 1, kCard));
    EXPECT_TRUE(AllEmpty());
    EXPECT_EQ(BagAt(20)->inUseMark, 0);
    // Status 1 would lay this card, but the last byte of its id is missing.
    PacketWriter cut = CardAnswer(1, 20, 1, kCard);
    cut.Bytes().resize(6 + 13);
    Answer(cut);
    EXPECT_TRUE(AllEmpty());
}

TEST_F(GameTest, LeaveAsksTheCloseAndTheTalksEndClosesTheGame) {
    Open();
    LayThree();
    Game().OnMessage(1012, 99, 0);
    // A second press before the reply must not ask for another close.
    Game().OnMessage(1012, 99, 0);
    EXPECT_EQ(Closes(), 1);
    PacketWriter closed = Reply(2, 2, kSmith);
    Dispatch(closed);
    EXPECT_FALSE(Game().Shown());
    EXPECT_TRUE(AllEmpty());
    EXPECT_EQ(BagAt(20)->inUseMark, 0);
}

}  // namespace
