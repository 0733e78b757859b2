// The guild war in the guild window (participants, requests, arrival reports, state messages)
// and its score board.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/FrameClock.h"
#include "framework/GameGlobals.h"
#include "framework/MessageUnitList.h"
#include "ui/controls/Board.h"
#include "ui/controls/InterNumber.h"
#include "windows/social/guild/GuildWar.h"
#include "windows/social/guild/InterMunpaWar.h"
#include "windows/manager/ManagerFixture.h"
#include "windows/social/InterMunpa.h"
#include "windows/social/SocialInstall.h"

namespace {

using fakes::PacketWriter;
using S = InterfaceWindowSlot;

struct Member {
    const char* name;
    int level, grade, presence;
};

// Builds the guild information packet: a 6-byte header, a 52-byte record, 22 bytes per member and
// a 100-byte notice left zero. Four members make 6 + 52 + 88 + 100 = 246 bytes, with member 1 at
// 58 + 22 = 80. The count at offset 34 must match the rows, so it is taken from them.
std::vector<uint8_t> InfoAnswer(int level, const std::vector<Member>& rows) {
    const int n = static_cast<int>(rows.size());
    PacketWriter w(0, GuildOpcode::kInfo, 6 + 52 + 22 * n + 100);
    w.U32(6, 1).Text(10, "Devs").U16(26, static_cast<uint16_t>(level)).U32(30, 77);
    w.U32(34, static_cast<uint32_t>(n)).U32(42, 500);
    for (int i = 0; i < n; ++i) {
        const int at = 58 + 22 * i;
        w.Text(at, rows[i].name).U16(at + 16, static_cast<uint16_t>(rows[i].level));
        w.U16(at + 18, static_cast<uint16_t>(rows[i].grade));
        w.U16(at + 20, static_cast<uint16_t>(rows[i].presence));
    }
    return w.Bytes();
}

// Builds the guild window and the war board in one manager, with the world around them replaced by
// links. Own name, map set, character names and map mode come from lambdas here, while the tests
// set the map and clock themselves and read back what was sent, said or switched.
class GuildWarTest : public fakes::ManagerFixture {
public:
    GuildWarTest() {
        windows.Ops(S::kInterMunpa).build = [](IFManager& m, WindowPositions&) -> OBJECT* {
            return new InterMunpa(10, 10, 0, &m);
        };
        windows.Ops(S::kInterMunpaWar).build = [](IFManager& m, WindowPositions&) -> OBJECT* {
            return new InterMunpaWar(&m);
        };
        windows.Apply();
        InterfaceWorld().ownName = []() -> const char* { return "Hero"; };
        InterfaceWorld().isMapSet2401 = [](int m) { return m == 7001 || m == 7101 || m == 7201; };
        GuildWindow().ownExists = [] { return true; };
        // Every index names someone but 6 (an empty record): only the bound stops the others.
        GuildWindow().otherCharacterName = [](int index) -> const char* {
            return index == 6 ? nullptr : "Rival";
        };
        GuildWarWorld().setMapMode = [this](int mode) { mapModes.push_back(mode); };
        SetText(1903, " is down");
        SetText(2695, "%d minutes");
        Build();
        // Drops whatever building the windows sent, so the tests count packets from zero.
        sent.clear();
    }
    ~GuildWarTest() override {
        // The windows go first, while the links they were built with still stand. The links and
        // guild values are globals shared by the tests, and setMapMode holds this fixture's
        // pointer, so it must not outlive the fixture.
        manager.reset();
        GuildWindow() = GuildWindowLinks{};
        GuildWarWorld() = GuildWarLinks{};
        ClearOwnGuildValues();
        WarArrivalReported = 0;
    }
    std::vector<int> mapModes;
    InterMunpa& G() { return *manager->WindowAs<InterMunpa>(S::kInterMunpa); }
    InterMunpaWar& War() { return *manager->WindowAs<InterMunpaWar>(S::kInterMunpaWar); }
    // Delivers a packet as message 1006, with its size announced for as long as the call runs. The
    // value of extra tells whose copy it is: the guild window is given 1 here, and the board acts
    // on 0.
    void Answer(OBJECT& w, std::vector<uint8_t> bytes, intptr_t extra) {
        const ReceivedPacketScope scope(static_cast<int>(bytes.size()));
        w.OnMessage(1006, reinterpret_cast<intptr_t>(bytes.data()), extra);
    }
    // A state message holds a 16-bit sub-command at offset 6 and a 32-bit value at 10. The casts
    // keep the bit pattern, so -1 arrives as -1.
    std::vector<uint8_t> State(int16_t sub, int32_t value) {
        PacketWriter w(0, GuildWarOpcode::kState, 14);
        w.U16(6, static_cast<uint16_t>(sub)).U32(10, static_cast<uint32_t>(value));
        return w.Bytes();
    }
    std::vector<uint8_t> Scores(int32_t a, int32_t b) {
        PacketWriter w(0, GuildWarOpcode::kScores, 14);
        w.U32(6, static_cast<uint32_t>(a)).U32(10, static_cast<uint32_t>(b));
        return w.Bytes();
    }
    // Logs in as the master (grade 6) of a level 4 guild. Hero and Elder land in the officers'
    // list, Walker and Roamer in the members' list, each in this order, which the row numbers in
    // the tests rely on.
    void Standard() {
        OwnGuildGrade = 6;
        Answer(G(), InfoAnswer(4, {{"Hero", 30, 6, 1},
                                   {"Elder", 40, 5, 1},
                                   {"Walker", 20, 1, 1},
                                   {"Roamer", 22, 1, 2}}),
               1);
    }
    // Selects the member row (list 0 officers, 1 members) and ticks its box.
    void Toggle(int list, int row) {
        Board* b = list == 0 ? G().officers : G().members;
        // Other rows are unselected first, so that the toggle meets exactly one selected row in
        // this list.
        b->SelectAll(false);
        b->Row(row)->selected = true;
        G().OnMessage(1077, row, list);
        G().ToggleParticipant(list == 0 ? 0 : 4);
    }
    static std::string Name(const WarParticipantEntry& e) { return e.name; }
    std::vector<uint16_t> Opcodes() const {
        std::vector<uint16_t> out;
        for (const auto& p : sent)
            out.push_back(static_cast<uint16_t>(p[2] | p[3] << 8));
        return out;
    }
    // Reads a little-endian 32-bit value. The top byte is widened to unsigned before its shift,
    // because shifting an int by 24 could run into the sign bit.
    static int32_t Value(const std::vector<uint8_t>& p, int off) {
        return static_cast<int32_t>(p[off] | p[off + 1] << 8 | p[off + 2] << 16 |
                                    uint32_t{p[off + 3]} << 24);
    }
};

TEST_F(GuildWarTest, TheMasterTakesPartAndOnlyOnlineMembersCanBeNamed) {
    Standard();
    ASSERT_EQ(Name(G().warOfficers[0]), "Hero");
    EXPECT_EQ(G().warOfficers[0].selected, 1);
    Toggle(0, 0);  // the master cannot be unselected
    EXPECT_EQ(G().warOfficers[0].selected, 1);
    ASSERT_EQ(Name(G().warMembers[1]), "Roamer");
    Toggle(1, 1);  // on-line elsewhere (presence 2)
    EXPECT_EQ(G().warMembers[1].selected, 0);
    Toggle(1, 0);
    EXPECT_EQ(G().warMembers[0].selected, 1);
    // Hero, fixed as the master, and Walker make two; unticking Walker further down leaves one.
    EXPECT_EQ(G().CountSelectedParticipants(), 2);
    // A fresh guild information (the lists rebuilt, scrolled or re-sorted) keeps the choice.
    Standard();
    EXPECT_EQ(G().warMembers[0].selected, 1);
    Toggle(1, 0);
    EXPECT_EQ(G().CountSelectedParticipants(), 1);
}

TEST_F(GuildWarTest, AtMostFortyEightNamesTravelAndTheCountSaysSo) {
    Standard();
    for (int i = 0; i < kGuildMembers; ++i) {
        // Even numbers go to the officers' entries and odd ones to the members' entries, so M00 is
        // officer 0, M01 member 0, M47 member 23 and M48 officer 24. Taking the two lists in turn
        // therefore yields the names in number order.
        WarParticipantEntry& e = i % 2 ? G().warMembers[i / 2] : G().warOfficers[i / 2];
        std::snprintf(e.name, sizeof e.name, "M%02d", i);
        e.selected = i < 49 ? 1 : 0;
    }
    ASSERT_EQ(G().CountSelectedParticipants(), 49);
    Answer(G(), PacketWriter(0, GuildWarOpcode::kAskParticipants, 6).Bytes(), 1);
    ASSERT_EQ(Opcodes(), std::vector<uint16_t>{4149});
    const auto& p = sent[0];
    ASSERT_EQ(p.size(), 758u);
    EXPECT_EQ(p[10] | p[11] << 8, 48);
    // Officers' entry i before members' entry i; the 49th selected name stays behind.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data() + 12)), "M00");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data() + 12 + 15)), "M01");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data() + 12 + 47 * 15), 3), "M47");
    // The 48 names of 15 bytes end at 12 + 720 = 732. A 49th would start there and put the 8 of
    // "M48" at 734, so the zero read here also shows that it was not written.
    EXPECT_EQ(Value(p, 6 + 728), 0);
}

TEST_F(GuildWarTest, TheParticipantListAnswersRefuse) {
    Standard();
    // Grade 5 is one below the master's, so being asked for the list must not send one, unlike in
    // the test above.
    OwnGuildGrade = 5;
    Answer(G(), PacketWriter(0, GuildWarOpcode::kAskParticipants, 6).Bytes(), 1);
    OwnGuildGrade = 6;
    for (int32_t result : {0, 1, -2, 3, 9}) {
        PacketWriter w(0, GuildWarOpcode::kParticipantResult, 10);
        w.U32(6, static_cast<uint32_t>(result));
        Answer(G(), w.Bytes(), 1);
    }
    // The lines of the refused request and of the five results collect in one list, so their order
    // of arrival is checked along with their texts.
    EXPECT_EQ(LineTexts(), (std::vector<int>{1751, 1752, 1752, 1751, 1321}));
    EXPECT_TRUE(sent.empty());
}

TEST_F(GuildWarTest, TheFirstArrivalAfterAWarReportsZeroFirst) {
    G().OnMessage(1105, 101, 0);  // not a war map: nothing
    EXPECT_TRUE(sent.empty());
    G().OnMessage(1105, 7001, 0);
    G().OnMessage(1105, 7001, 0);
    // Two arrivals give three packets: the first sends 0 and then its map, the second only its
    // map, because WarArrivalReported is already set.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].size(), 14u);
    EXPECT_EQ(Value(sent[0], 10), 0);
    EXPECT_EQ(Value(sent[1], 10), 7001);
    EXPECT_EQ(Value(sent[2], 10), 7001);
    EXPECT_EQ(sent[0][6], 2);
    // The war closes (4151 sub-command 1, value 0): the next arrival starts with 0 again.
    Answer(G(), State(1, 0), 1);
    sent.clear();
    G().OnMessage(1105, 7101, 0);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(Value(sent[0], 10), 0);
    EXPECT_EQ(Value(sent[1], 10), 7101);
}

TEST_F(GuildWarTest, AKnockedOutIndexOutsideTheRecordsIsIgnored) {
    Answer(G(), State(6, 5), 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].scratch, "Rival is down");
    EXPECT_EQ(lines[0].colour, 4);
    lines.clear();
    // The fake has a name for 3000 and for -1, so these must fail on their range, while 6 gets a
    // null name and must say nothing either.
    for (int32_t index : {3000, -1, 6})
        Answer(G(), State(6, index), 1);
    EXPECT_TRUE(lines.empty());
}

TEST_F(GuildWarTest, TheBoardCountsDownOnMap7001AndShowsTheValuesOn7101) {
    map = 7001;
    Answer(G(), State(0, 0), 1);  // the guild window starts the board's clock
    EXPECT_EQ(War().secondsLeft, 1200);
    EXPECT_EQ(mapModes, std::vector<int>{3});
    Answer(G(), State(10, 0), 1);  // the gates open: the board shows
    ASSERT_TRUE(War().Shown());
    EXPECT_EQ(War().shownA, 10000);
    // On 7001 the scores count against 10000: 10000 - 150 leaves 9850, and 20000 stops at 0
    // instead of going negative. The shown values are read after message 8, the board's frame
    // step.
    Answer(War(), Scores(150, 20000), 0);
    War().OnMessage(8, 0, 0);
    EXPECT_EQ(War().shownA, 9850);
    EXPECT_EQ(War().shownB, 0);
    map = 7101;
    // Showing the board again takes the start value of the current map, 0 on 7101, where scores
    // then appear as received.
    War().Show(true);
    EXPECT_EQ(War().shownA, 0);
    Answer(War(), Scores(150, 20), 0);
    War().OnMessage(8, 0, 0);
    EXPECT_EQ(War().shownA, 150);
    EXPECT_EQ(War().shownB, 20);
    map = 101;  // elsewhere scores are ignored
    Answer(War(), Scores(1, 2), 0);
    War().OnMessage(8, 0, 0);
    EXPECT_EQ(War().shownA, 150);
}

// The numbers the board draws follow its shown scores and its clock.
TEST_F(GuildWarTest, TheBoardsNumbersShowTheScoresAndTheClock) {
    map = 7001;
    clock.Set(10000000);
    Answer(G(), State(0, 0), 1);
    Answer(G(), State(10, 0), 1);
    ASSERT_TRUE(War().Shown());
    EXPECT_EQ(War().teamA->Magnitude(), 10000u);
    EXPECT_EQ(War().minutes->Magnitude(), 20u);
    EXPECT_EQ(War().seconds->Magnitude(), 0u);
    EXPECT_EQ(War().seconds->ShownDigits(), 2);  // "00"
    // One second off 1200 leaves 1199, which is 19 * 60 + 59, so minutes and seconds change
    // together.
    War().OnMessage(8, 0, 0);  // the clock's first second
    EXPECT_EQ(War().minutes->Magnitude(), 19u);
    EXPECT_EQ(War().seconds->Magnitude(), 59u);
    Answer(War(), Scores(1500, 800), 0);
    War().OnMessage(8, 0, 0);  // within the same second: only the scores change
    // 10000 - 1500 and 10000 - 800. The clock has not advanced since the last step, so the seconds
    // must stay at 59.
    EXPECT_EQ(War().teamA->Magnitude(), 8500u);
    EXPECT_EQ(War().teamB->Magnitude(), 9200u);
    EXPECT_EQ(War().seconds->Magnitude(), 59u);
    War().Reset();
    map = 7101;
    War().Show(true);
    EXPECT_EQ(War().teamA->Magnitude(), 0u);
    EXPECT_EQ(War().teamB->ShownDigits(), 1);
}

TEST_F(GuildWarTest, TheBoardActsOnReceivesCopyOnly) {
    map = 7101;
    War().Show(true);
    // The extra value 1 marks the copy that is not the board's, so its scores must leave 7101's
    // starting 0 in place.
    Answer(War(), Scores(5, 6), 1);
    War().OnMessage(8, 0, 0);
    EXPECT_EQ(War().shownA, 0);
    G().warEntered = 1;
    // Sub-command 13 ends the war on this side: the board hides, the guild window's warEntered is
    // cleared and the map mode returns to 0, set exactly once.
    Answer(War(), State(13, 1), 0);
    EXPECT_FALSE(War().Shown());
    EXPECT_EQ(G().warEntered, 0);
    EXPECT_EQ(mapModes, std::vector<int>{0});
}

TEST_F(GuildWarTest, TheClockShowsAtMost5959AndTicksWholeSeconds) {
    struct Case {
        int32_t seconds, minutes, secondsPart;
    };
    // From an hour upwards both parts stay at 59, so 3600 looks the same as 3599. Below that the
    // split is plain: 61 is 1 and 1.
    for (const Case& c : {Case{3600, 59, 59}, Case{7200, 59, 59}, Case{3599, 59, 59},
                          Case{61, 1, 1}, Case{0, 0, 0}}) {
        War().SetTimer(c.seconds);
        EXPECT_EQ(War().minutesPart, c.minutes) << c.seconds;
        EXPECT_EQ(War().secondsPart, c.secondsPart) << c.seconds;
    }
    map = 7001;
    clock.Set(10000000);
    War().Start(600);
    War().OnMessage(8, 0, 0);  // the first tick takes one second, whatever the clock reads
    EXPECT_EQ(War().secondsLeft, 599);
    clock.Advance(1001);
    War().OnMessage(8, 0, 0);
    EXPECT_EQ(War().secondsLeft, 598);
}

TEST_F(GuildWarTest, Map7001AnnouncesThreeTimesAMinuteApart) {
    map = 7001;
    War().Start(1200);
    // Each pass moves one millisecond beyond a minute, so the next announcement is due. The fourth
    // pass checks that nothing follows "1 minutes".
    for (int minute = 0; minute < 4; ++minute) {
        War().OnMessage(8, 0, 0);
        clock.Advance(60001);
    }
    std::vector<std::string> said;
    for (const auto& l : lines)
        said.push_back(l.scratch);
    EXPECT_EQ(said, (std::vector<std::string>{"3 minutes", "2 minutes", "1 minutes"}));
}

TEST_F(GuildWarTest, TheReturnCountdownSpeaksAtItsMarks) {
    SetText(1755, "back in %d");
    Answer(G(), State(1, 3), 1);
    // Forty seconds outlast the countdown from 30, so the loop also covers its end, where
    // warReturnRunning must fall back to 0.
    for (int step = 0; step < 40; ++step) {
        clock.Advance(1000);
        G().OnMessage(8, 0, 0);
    }
    std::vector<std::string> said;
    for (const auto& l : lines)
        said.push_back(l.scratch);
    EXPECT_EQ(said, (std::vector<std::string>{"back in 30", "back in 20", "back in 10", "back in 5",
                                              "back in 4", "back in 3", "back in 2",
                                              "back in 1"}));
    EXPECT_EQ(G().warReturnRunning, 0);
}

// The revive box on map set 2401 asks the guild window (its own registration) to close the war.
TEST_F(GuildWarTest, TheReviveBoxOnAWarMapClosesTheWarState) {
    // The manager is taken down before the registrations change. InstallSocialWindows then
    // registers the guild window, and Build creates a manager from that instead of from the
    // fixture's entries.
    manager.reset();
    windows.Ops(S::kInterMAIN).query = [](OBJECT*, InterfaceQuery q, intptr_t) -> intptr_t {
        return q == InterfaceQuery::kReviveBoxExists ? 1 : 0;
    };
    windows.Apply();
    InstallSocialWindows();
    Build();
    map = 7001;
    // Set as if an arrival had been reported, so that the 0 below can only come from the death
    // window's request.
    WarArrivalReported = 1;
    manager->ShowDeathWindow();
    EXPECT_EQ(WarArrivalReported, 0);
}

TEST_F(GuildWarTest, EntryChecksInTheirOrder) {
    Standard();
    CharacterInfo& own = OwnCharacterInfo();
    own.money = 50000000;
    EXPECT_TRUE(G().CanEnterGuildWar());
    own.money = 49999999;
    EXPECT_FALSE(G().RequestGuildWarEntry(7001));
    // Money is still one short here, yet only the level's text 2657 is added, so the level is
    // checked before the money. Exactly 50000000 is enough, as the first check shows.
    G().info.record.level = 3;
    EXPECT_FALSE(G().CanEnterGuildWar());
    EXPECT_EQ(LineTexts(), (std::vector<int>{2642, 2657}));
    EXPECT_TRUE(sent.empty());
}

}  // namespace

namespace {

// The war map's gates: a timed open of 1.5 s for event 0 and a sequence of 2 s for event 1.
class WarGates : public MapEventLink {
public:
    void OpenEvent(uint32_t id) override { calls.push_back("open " + std::to_string(id)); }
    void CloseEvent(uint32_t id) override { calls.push_back("close " + std::to_string(id)); }
    // Records through OpenEvent, so timed and plain opens read alike in the call list. The
    // returned seconds decide how long the next pair of gates waits.
    float OpenEventTimed(uint32_t id) override {
        OpenEvent(id);
        return id == 0 ? 1.5f : 0.0f;
    }
    float EventDuration(uint32_t id) override { return id == 1 ? 2.0f : 0.0f; }
    std::vector<std::string> calls;
};
// The provider is a plain function and cannot capture a test's local object, so it reads this
// pointer. Null means the map has no events.
WarGates* g_gates = nullptr;
MapEventLink* Gates() {
    return g_gates;
}

}  // namespace

TEST_F(GuildWarTest, TheGatesOpenAndCloseInTheirSequence) {
    WarGates gates;
    g_gates = &gates;
    SetMapEventProvider(&Gates);
    MessageUnitList& units = MessageUnitList::GetInstance();
    // The unit list is shared, so leftovers from another test would run in these frames and upset
    // the final size check.
    units.Clear();
    ResetFrameClock();
    // One frame: the fake clock moves, the frame clock picks up the new time, and only then do the
    // queued units run, so that they see this frame's time.
    const auto frame = [&](uint32_t ms) {
        clock.Advance(ms);
        FrameClockTick();
        units.ProcessAll();
    };
    using Calls = std::vector<std::string>;
    struct Step {
        uint32_t ms;
        Calls calls;
    };
    struct Case {
        int16_t sub;
        Calls atOnce;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        // Open: 0 and 2 now; 1 and 3 after event 0's 1.5 s; 4 and 5 after a further 2 s.
        {10, {"open 0", "open 2"},
         {{1400, {}}, {200, {"open 1", "open 3"}}, {1800, {}}, {200, {"open 4", "open 5"}}}},
        // Close: 4 and 5 now; 1 and 3 on the next frame; 0 and 2 after event 1's 2 s.
        {11, {"close 4", "close 5"},
         {{10, {"close 1", "close 3"}}, {1900, {}}, {100, {"close 0", "close 2"}}}},
    };
    for (const Case& c : cases) {
        gates.calls.clear();
        Answer(G(), State(c.sub, 0), 1);
        EXPECT_EQ(gates.calls, c.atOnce) << c.sub;
        // Each step compares only its own calls, so an empty list proves that a wait still holds.
        // For opening, 1400 ms is short of 1.5 s and 1600 ms is past it; then 1800 ms is short of
        // 2 s and 2000 ms reaches it.
        for (const Step& s : c.steps) {
            gates.calls.clear();
            frame(s.ms);
            EXPECT_EQ(gates.calls, s.calls) << c.sub << " after " << s.ms;
        }
        // A finished sequence must leave no unit behind, or it would go on into the next case.
        EXPECT_EQ(units.Size(), 0u) << c.sub;
    }

    // Without map events nothing opens and nothing is queued.
    g_gates = nullptr;
    Answer(G(), State(10, 0), 1);
    Answer(G(), State(11, 0), 1);
    EXPECT_EQ(units.Size(), 0u);
    // The provider setting outlives this test, so it is taken back at the end.
    SetMapEventProvider(nullptr);
}
