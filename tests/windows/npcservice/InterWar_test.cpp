// The war overlay: the notices' line, the scores, the result banner, the leaders and captains
// it keeps for the whole program, and the challenges it answers.
#include "windows/npcservice/InterWar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/WarState.h"
#include "ui/InterWindow.h"
#include "ui/ScoreBox.h"
#include "ui/TextBox.h"
#include "windows/manager/ManagerFixture.h"

namespace {

using fakes::PacketWriter;

// Runs the overlay against faked links to the rest of the program. Marks are kept as sets of
// player ids, and the calls that leave no state of their own are written to events, so tests can
// check their order.
class WarOverlay : public fakes::ManagerFixture {
public:
    // The link reads this at each call, so a test can change sides while the overlay lives.
    int ownSide = 1;
    std::set<int> present;       // players in the world
    std::set<int> duelMarked;
    std::set<int> captainMarked;
    std::vector<std::string> events;
    std::unique_ptr<InterWar> war;

    WarOverlay() {
        for (const char* p : kScoreDigitPictures)
            shell.AddImage(p, 20, 30);
        for (const char* p : kWarResultPictures)
            shell.AddImage(p, 300, 100);
        shell.AddImage(kWarVsPicture, 36, 30);
        shell.AddImage(kWarSideOneLabel, 40, 30);
        shell.AddImage(kWarSideTwoLabel, 40, 30);
        shell.AddImage(kWarQuestionPicture, 300, 200);
        // Each text is its own number in brackets, so an expected string tells which text was
        // chosen. Text 2195 differs because the overlay fills a name into it.
        for (int n : {193, 689, 690, 691, 692, 693, 694, 695, 696, 2193, 2194, 2471, 2477, 532,
                      533})
            SetText(n, ("<" + std::to_string(n) + ">").c_str());
        SetText(2195, "%s wins");
        WarWindowLinks& w = WarWindow();
        w.ownSide = [this] { return ownSide; };
        w.characterKnown = [this](int id) { return present.count(id) > 0; };
        w.duelMark = [this](int id, bool on) {
            if (on)
                duelMarked.insert(id);
            else
                duelMarked.erase(id);
        };
        w.hasDuelMark = [this](int id) { return duelMarked.count(id) > 0; };
        w.captainMark = [this](int id, bool on) {
            if (on)
                captainMarked.insert(id);
            else
                captainMarked.erase(id);
        };
        w.clearCaptainMarks = [this] { captainMarked.clear(); };
        w.markFactionNpc = [this](int kind) {
            events.push_back("npc mark " + std::to_string(kind));
            return true;
        };
        w.endWarMarks = [this] { events.push_back("end marks"); };
        w.macroToggles = [this](bool on) { events.push_back(on ? "toggles on" : "toggles off"); };
        w.setMapMode = [this](int m) { events.push_back("map mode " + std::to_string(m)); };
        w.openGates = [this] { events.push_back("gates"); };
        w.npcName = [](int kind) -> const char* {
            // The side two name has 19 characters, more than the 14 that a stored name keeps.
            return kind == kFactionNpcSideTwo ? "Saint Guardian Long" : "Jung Guardian";
        };
        InterfaceWorld().ownName = []() -> const char* { return "Hero"; };
        Build();
        // Pictures, texts and links are in place before the overlay is constructed, and whatever
        // construction sent or printed is dropped afterwards.
        war = std::make_unique<InterWar>(manager.get());
        sent.clear();
        lines.clear();
    }
    ~WarOverlay() override {
        // The overlay goes first, while its links still work. The links capture this fixture and
        // the war state is global, so both are reset before the next test can meet them.
        war.reset();
        WarWindow() = WarWindowLinks{};
        ClearWarState();
    }
    // The length stands for the bytes that really arrived; by default it matches the buffer, and a
    // test can pass a smaller one. The scope must last through OnMessage, which gets only a
    // pointer to the bytes.
    void Packet(std::vector<uint8_t> bytes, int length = -1) {
        const ReceivedPacketScope scope(length < 0 ? static_cast<int>(bytes.size()) : length);
        war->OnMessage(1006, reinterpret_cast<intptr_t>(bytes.data()), 1);
    }
    // A time notice (kinds 1, 3, 5) with scores for kind 3.
    void Notice(int kind, int seconds, int left = 0, int right = 0) {
        // The right score ends at offset 19, which is 6 header bytes and 13 of body. Negative
        // seconds and scores pass through the casts as their two's complement bits.
        PacketWriter w(0, WarOpcode::kNotice, 6 + 13);
        w.U8(6, static_cast<uint8_t>(kind)).U16(9, static_cast<uint16_t>(seconds));
        w.U32(11, static_cast<uint32_t>(left)).U32(15, static_cast<uint32_t>(right));
        Packet(w.Bytes());
    }
    void End(int side, int left, int right) {
        // The winning side is a single byte at 9, so both scores sit one byte earlier than in a
        // time notice: at 10 and 14 instead of 11 and 15.
        PacketWriter w(0, WarOpcode::kNotice, 6 + 12);
        w.U8(6, 4).U8(9, static_cast<uint8_t>(side));
        w.U32(10, static_cast<uint32_t>(left)).U32(14, static_cast<uint32_t>(right));
        Packet(w.Bytes());
    }
    void Leaders(int id1, const char* n1, int id2, const char* n2) {
        // Each leader is a two-byte id followed by 15 bytes of name: 6 and 8 for side one, 23 and
        // 25 for side two, ending at 40.
        PacketWriter w(0, WarOpcode::kLeaders, 6 + 34);
        w.U16(6, static_cast<uint16_t>(id1)).Text(8, n1);
        w.U16(23, static_cast<uint16_t>(id2)).Text(25, n2);
        Packet(w.Bytes());
    }
    void Challenge(int command, int kind, int id, const char* name, int side) {
        // The name has the 15 bytes from 12 to 26, and the side byte at 27 closes the 28-byte
        // packet.
        PacketWriter w(0, WarOpcode::kChallengeNotice, 6 + 22);
        w.U16(6, static_cast<uint16_t>(command)).U16(8, static_cast<uint16_t>(kind));
        w.U16(10, static_cast<uint16_t>(id)).Text(12, name).U8(27, static_cast<uint8_t>(side));
        Packet(w.Bytes());
    }
    std::string Message() const { return war->messageText->GetText(); }
};

TEST_F(WarOverlay, TimeNoticesShowSecondsPlainAndRoundedMinutes) {
    // From 60 seconds on, the line shows minutes rounded to the nearest, with halves going up: 89
    // gives 1, 90 gives 2 and 150 gives 3. Read as unsigned, -100 would be 65436 and show 1091
    // minutes instead of the short text 693.
    struct Case {
        int kind, seconds;
        const char* line;
    } cases[] = {{1, 59, "<695>"},          {1, 89, "<696> 1<689>"}, {1, 90, "<696> 2<689>"},
                 {3, 30, "<694>"},          {3, 150, "<696> 3<691>"}, {5, 3599, "<696> 60<692>"},
                 {5, -100, "<693>"}};  // the seconds are signed
    for (const Case& c : cases) {
        Notice(c.kind, c.seconds);
        EXPECT_EQ(Message(), c.line) << c.kind << " " << c.seconds;
    }
    // The line empties itself a minute after its last text.
    clock.Advance(60000);
    war->OnMessage(8, 0, 0);
    EXPECT_EQ(Message(), "<693>");
    // At exactly 60000 ms the text still stands; it takes one millisecond more to clear it.
    clock.Advance(1);
    war->OnMessage(8, 0, 0);
    EXPECT_EQ(Message(), "");
}

TEST_F(WarOverlay, TheStartShowsTheScoresAndRunsTheWar) {
    Notice(1, 90);
    EXPECT_TRUE(war->messageFrame->visible);
    EXPECT_FALSE(war->leftFrame->visible);
    PacketWriter start(0, WarOpcode::kNotice, 7);
    start.U8(6, 2);
    Packet(start.Bytes());
    EXPECT_EQ(Message(), "<690>");
    EXPECT_TRUE(war->leftFrame->visible && war->rightFrame->visible && war->vsShown);
    EXPECT_EQ(TheWarState().running, 1);
    // The start opens the gates before it switches the map mode, and the comparison is sensitive
    // to that order.
    EXPECT_EQ((std::vector<std::string>{"gates", "map mode 1"}), events);
    // Scores roll in; a negative one shows 0.
    Notice(3, 120, 17, -40);
    EXPECT_EQ(war->leftScore->targetValue, 17);
    EXPECT_EQ(war->rightScore->targetValue, 0);
    EXPECT_EQ(war->leftScore->mode, ScoreBoxMode::kRollingZoom);
}

// The end notice leaves the scores and the VS picture standing under its banner; only the
// close takes them (and the line and banner) off the screen.
TEST_F(WarOverlay, TheEndKeepsTheScoresAndTheCloseTakesEverythingAway) {
    PacketWriter start(0, WarOpcode::kNotice, 7);
    start.U8(6, 2);
    Packet(start.Bytes());
    End(1, 3, 1);
    EXPECT_TRUE(war->vsShown && war->leftFrame->visible && war->rightFrame->visible);
    EXPECT_TRUE(war->visible);
    // Forgets the calls made by the start and the end, so that the list checked below belongs to
    // the close alone.
    events.clear();
    PacketWriter close(0, WarOpcode::kNotice, 7);
    close.U8(6, 6);
    Packet(close.Bytes());
    EXPECT_FALSE(war->vsShown);
    EXPECT_FALSE(war->leftFrame->visible || war->rightFrame->visible);
    EXPECT_FALSE(war->messageFrame->visible || war->visible);
    EXPECT_EQ((std::vector<std::string>{"map mode 0"}), events);
}

TEST_F(WarOverlay, TheLeftScoreEndsAtOneRightEdge) {
    Notice(3, 120, 5, 0);
    war->ShowScores(true);
    // The tick comes before each measurement, so that the frame is read after it has been placed
    // for the current digits.
    war->OnMessage(8, 0, 0);
    const int edge5 = war->leftFrame->x + war->leftScore->digitCount * 20;
    Notice(3, 120, 12345, 0);
    war->OnMessage(8, 0, 0);
    EXPECT_EQ(war->leftFrame->x + war->leftScore->digitCount * 20, edge5);
    // Digits are 20 wide and the screen 800, so the edge lies at 140 + 400 - 258 = 282. One digit
    // puts the frame at 262 and five digits at 182: the score grows to the left.
    EXPECT_EQ(edge5, 7 * 20 + 800 / 2 - 258);
}

TEST_F(WarOverlay, AnOwnSideWinShowsTheEndThenTheWinAndFadesOut) {
    TheWarState().running = 1;
    Leaders(7, "Hero", 9, "Walker");
    ownSide = 2;
    End(2, 10, 20);
    // The result is seen from the own side: 1 is a win, 2 a loss and 3 a draw. Side 2 won here and
    // the own side is 2.
    EXPECT_EQ(war->result, 1);
    EXPECT_EQ(TheWarState().running, 0);
    EXPECT_EQ(TheWarState().leaderName[0][0], '\0');
    EXPECT_EQ(war->leaderId[0], -1);
    EXPECT_EQ(events.back(), "end marks");
    // Picture 0 stands for 2000 ms, then picture 1 takes over. The alpha values fit a linear fade
    // from 5000 to 6000 ms: at 5500 it is 255 * 500 / 1000 = 127, at 5930 it is 255 * 70 / 1000 =
    // 17.
    struct Step {
        int at, picture, alpha;
        bool shown;
    } steps[] = {{0, 0, 255, true},    {1999, 0, 255, true}, {2000, 1, 255, true},
                 {4999, 1, 255, true}, {5500, 1, 127, true}, {5930, 1, 17, true}};
    const uint32_t start = clock.TickMs();
    for (const Step& s : steps) {
        clock.Set(start + static_cast<uint32_t>(s.at));
        // Both records are wiped before each step, so a step that draws nothing cannot pass on the
        // values of the one before.
        war->lastBannerPicture = -1;
        war->lastBannerAlpha = 0;
        war->OnMessage(2, 1, 0);
        EXPECT_EQ(war->lastBannerPicture, s.picture) << s.at;
        if (s.picture >= 0) {
            EXPECT_EQ(war->lastBannerAlpha, s.alpha) << s.at;
        }
        // At 5930 the alpha falls below 20: drawn once more, then hidden.
        if (s.at == 5930) {
            EXPECT_FALSE(war->visible);
        }
    }
    // A lost and a drawn war.
    ownSide = 1;
    End(2, 0, 0);
    EXPECT_EQ(war->result, 2);
    // A winner of 3 belongs to neither side and counts as a draw, whichever side is the own one.
    End(3, 0, 0);
    EXPECT_EQ(war->result, 3);
    clock.Advance(6000);
    war->OnMessage(2, 1, 0);
    EXPECT_FALSE(war->visible);
}

TEST_F(WarOverlay, LeadersAreKeptAndTheOwnOneIsToldAndGetsTheToggles) {
    present = {7, 9};
    Leaders(7, "Hero", 9, "WalkerWithALongName");
    EXPECT_STREQ(TheWarState().leaderName[0], "Hero");
    EXPECT_STREQ(TheWarState().leaderName[1], "WalkerWithALon");  // 14 characters kept
    // Both leaders are in the world and get the duel mark, while the chat line and the toggles
    // come once, for the own leader.
    EXPECT_EQ((std::set<int>{7, 9}), duelMarked);
    EXPECT_EQ(LineTexts(), std::vector<int>{2193});
    EXPECT_EQ((std::vector<std::string>{"toggles on"}), events);
}

TEST_F(WarOverlay, OnlyTheLeaderAnswersAChallengeButOkAlwaysSettles) {
    Leaders(7, "Hero", 9, "Walker");
    // Leader 7 belongs to side one and leader 9 to side two, so a player with the other side's id
    // stays silent. Side 3 has no leader to compare with, and there any player sends.
    struct Case {
        int side, own;
        bool sends;
    } cases[] = {{1, 7, true}, {1, 9, false}, {2, 9, true}, {2, 7, false}, {3, 5, true}};
    for (const Case& c : cases) {
        ownSide = c.side;
        ownId = c.own;
        sent.clear();
        // Reset in each round, because OK must set it again even in the rows where no packet goes
        // out.
        TheWarState().settled = 0;
        war->ShowQuestion(true);
        war->OnMessage(1012, 30, 0);
        EXPECT_EQ(TheWarState().settled, 1);
        EXPECT_FALSE(war->questionBox->visible);
        ASSERT_EQ(sent.size(), c.sends ? 1u : 0u) << c.side << " " << c.own;
        if (c.sends) {
            const std::vector<uint8_t>& p = sent[0];
            ASSERT_EQ(p.size(), 28u);
            EXPECT_EQ(p[2] | p[3] << 8, 5729);
            EXPECT_EQ(p[4] | p[5] << 8, 0);  // the accept goes with size word 0
            EXPECT_EQ(p[6] | p[7] << 8, 22);
            EXPECT_EQ(p[8] | p[9] << 8, 7);
            EXPECT_EQ(p[10] | p[11] << 8, c.own);
            const std::string name(reinterpret_cast<const char*>(&p[12]));
            // The accept names the opposing leader: Walker for side one, Hero for side two, and an
            // empty name for a player of neither side.
            EXPECT_EQ(name, c.side == 1 ? "Walker" : c.side == 2 ? "Hero" : "");
        }
    }
    // Cancel: the refusal with the own name, no settling.
    ownSide = 1;
    ownId = 7;
    sent.clear();
    TheWarState().settled = 0;
    war->OnMessage(1012, 31, 0);
    ASSERT_EQ(sent.size(), 1u);
    // The refusal carries 8 where the accept carries 7.
    EXPECT_EQ(sent[0][8], 8);
    EXPECT_STREQ(reinterpret_cast<const char*>(&sent[0][12]), "Hero");
    EXPECT_EQ(TheWarState().settled, 0);
}

TEST_F(WarOverlay, ChallengeRequestsCarryTheirFields) {
    war->SendChallenge("AVeryLongPlayerName", 0, 0);
    war->SendChallenge(kFactionChallengeNameSideTwo, kFactionNpcSideTwo, 2);
    Leaders(7, "Hero", 9, "Walker");
    ownSide = 1;
    war->SendFactionChallenge();
    ownSide = 4;
    war->SendFactionChallenge();  // no side of a faction: nothing
    ASSERT_EQ(sent.size(), 3u);
    for (const auto& p : sent) {
        ASSERT_EQ(p.size(), 28u);
        // These requests fill in the body size of 22, unlike the accept, whose size word is 0.
        EXPECT_EQ(p[4] | p[5] << 8, 22);
    }
    // The 19-character name is cut to 15 and fills its whole field without a terminator, so it is
    // compared by length and not as a C string.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&sent[0][12]), 15), "AVeryLongPlayer");
    EXPECT_EQ(sent[0][6], 10);
    EXPECT_EQ(sent[1][10] | sent[1][11] << 8, kFactionNpcSideTwo);
    EXPECT_EQ(sent[1][27], 2);
    // The faction challenge goes out as command 20 and names the other side's leader, where a
    // direct challenge uses command 10.
    EXPECT_EQ(sent[2][6], 20);
    EXPECT_STREQ(reinterpret_cast<const char*>(&sent[2][12]), "Walker");
}

TEST_F(WarOverlay, CaptainNoticesMarkTheOtherSidesCaptain) {
    present = {20, 30};
    ownSide = 1;
    // Of the own side: nothing changes.
    Challenge(11, 1, 20, "Ann", 1);
    EXPECT_EQ(TheWarState().captainName[0][0], '\0');
    EXPECT_EQ(war->captainId[0], -1);
    // The other side's player captain: stored and marked.
    Challenge(11, 1, 30, "Bob", 2);
    // Captains are stored at side minus one, so side 2 lands at index 1.
    EXPECT_EQ(war->captainId[1], 30);
    EXPECT_STREQ(TheWarState().captainName[1], "Bob");
    EXPECT_EQ(captainMarked, std::set<int>{30});
    TheWarState().running = 1;
    EXPECT_TRUE(IsWarCaptainName("Bob"));
    // The faction NPC of side two.
    Challenge(11, 1, kFactionNpcSideTwo, kFactionChallengeNameSideTwo, 2);
    EXPECT_EQ(war->captainId[1], kFactionNpcSideTwo);
    EXPECT_STREQ(TheWarState().captainName[1], "Saint Guardian");
    // The NPC takes over Bob's place, and Bob's marker has to go with it, or two captains of one
    // side would seem to exist.
    EXPECT_TRUE(captainMarked.empty());
    // Kinds other than 1, 111 and 121 are not handled.
    Challenge(11, 2, 20, "Cid", 2);
    EXPECT_STREQ(TheWarState().captainName[1], "Saint Guardian");
}

TEST_F(WarOverlay, TheClearingPassEmptiesTheNamePairedWithItsId) {
    WarState& w = TheWarState();
    // Id and name at the same index belong together. Id 40 is not in the world, so Ann stays,
    // while id 30 is found and takes Bob's name with it.
    war->captainId[0] = 40;
    war->captainId[1] = 30;
    std::strcpy(w.captainName[0], "Ann");
    std::strcpy(w.captainName[1], "Bob");
    present = {30};  // only side two's captain is there to lose its marker
    war->ClearCaptainMarkers();
    EXPECT_STREQ(w.captainName[0], "Ann");
    EXPECT_EQ(w.captainName[1][0], '\0');
}

TEST_F(WarOverlay, AnsweredChallengesSettleAndTellTheChat) {
    // Without a duel mark on the own player the challenge settles at once and no question is
    // asked.
    Challenge(21, 1, 5, "x", 0);
    EXPECT_EQ(TheWarState().settled, 1);
    TheWarState().settled = 0;
    duelMarked = {ownId};
    Challenge(21, 1, ownId, "x", 0);
    EXPECT_EQ(LineTexts(), std::vector<int>{193});
    EXPECT_EQ(TheWarState().settled, 0);
    Challenge(21, 1, 5, "x", 0);
    EXPECT_TRUE(war->questionBox->visible);
    Challenge(24, 121, 5, "x", 0);
    Challenge(23, 1, 5, "x", 0);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].size(), 170u);
    EXPECT_EQ(sent[0][2], 8);
    // The chat packet has 6 header bytes and 164 of body, 170 in all, and its text begins 23 bytes
    // into the body.
    EXPECT_EQ(sent[0][4] | sent[0][5] << 8, 164);
    EXPECT_EQ(sent[0][6], 8);  // chat type 8
    EXPECT_STREQ(reinterpret_cast<const char*>(&sent[0][7]), "0");
    // Command 24 with kind 121 puts text 533 into the %s of text 2195; command 23 sends text 2471
    // as it stands.
    EXPECT_STREQ(reinterpret_cast<const char*>(&sent[0][6 + 23]), "<533> wins");
    EXPECT_STREQ(reinterpret_cast<const char*>(&sent[1][6 + 23]), "<2471>");
    EXPECT_EQ(TheWarState().settled, 1);
}

TEST_F(WarOverlay, ShortOrUnknownMessagesLeaveTheWarAsItWas) {
    Leaders(7, "Hero", 9, "Walker");
    Notice(3, 120, 5, 6);
    TheWarState().running = 1;
    // A copy of the whole state, so the comparison at the end also catches a change in a field
    // that no single check names.
    const WarState before = TheWarState();
    const std::string line = Message();
    // Each message cut one byte short of its minimum, and kinds that do not exist.
    std::vector<std::vector<uint8_t>> bad;
    for (int kind = 1; kind <= 6; ++kind) {
        PacketWriter w(0, WarOpcode::kNotice, 6 + 13);
        // The scores of 999 differ from the 5 and 6 on screen, so a cut notice that was read after
        // all would show.
        w.U8(6, static_cast<uint8_t>(kind)).U32(11, 999).U32(15, 999);
        std::vector<uint8_t> b = w.Bytes();
        b.resize(static_cast<size_t>(6 + WarNoticeMinimum(kind) - 1));
        bad.push_back(b);
    }
    PacketWriter odd(0, WarOpcode::kNotice, 6 + 13);
    odd.U8(6, 7);
    bad.push_back(odd.Bytes());
    PacketWriter leaders(0, WarOpcode::kLeaders, 6 + 33);
    leaders.Text(8, "Other");
    bad.push_back(leaders.Bytes());
    PacketWriter challenge(0, WarOpcode::kChallengeNotice, 6 + 21);
    // Command 21 at full length would settle the challenge, as no duel mark is set, and so change
    // the state.
    challenge.U16(6, 21).U16(8, 1);
    bad.push_back(challenge.Bytes());
    for (auto& b : bad)
        Packet(b);
    // A header that claims more than arrived.
    PacketWriter longer(0, WarOpcode::kLeaders, 6 + 34);
    longer.Text(8, "Other");
    // The buffer holds all 40 bytes, but only 26 are declared as received, so the check has to go
    // by the received length.
    Packet(longer.Bytes(), 6 + 20);
    EXPECT_EQ(std::memcmp(&before, &TheWarState(), sizeof before), 0);
    EXPECT_EQ(Message(), line);
    EXPECT_EQ(war->leftScore->targetValue, 5);
    EXPECT_EQ(war->leaderId[0], 7);
    // Another extra than 1 is not a packet for the overlay.
    PacketWriter start(0, WarOpcode::kNotice, 7);
    start.U8(6, 2);
    war->OnMessage(1006, reinterpret_cast<intptr_t>(start.Bytes().data()), 0);
    EXPECT_NE(Message(), "<690>");
}

}  // namespace
