// The blood-battle NPC's window in the real dialogue box, in a fixed zone nine hours east of
// universal time, on the manual clock: today's schedule (records of another local day left out),
// the entry and the server kind it needs, the yes/no question, the big countdown, the leave box
// after a death on the battle map, and one copy of each packet (the box's forwarding).
#include "windows/npcservice/InterNPCBloodBattle.h"

#include <string>
#include <vector>

#include "NpcFixture.h"
#include "ui/ButtonClass.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/controls/InterNumber.h"

namespace {

using npctest::NpcTest;
using fakes::PacketWriter;
using S = InterfaceWindowSlot;
using W = NpcServiceWindow;

constexpr uint32_t kHerald = 6;
// With 32400 seconds added, the list's local day runs from 1797692400 up to 1797778800. The times
// below lie on both sides of these edges, so a comparison by universal day or by day of the month
// alone would pick the wrong ones.
constexpr int64_t kZone = 9 * 3600;
// Local 2026-12-20 09:00 (universal midnight): the list's day.
constexpr uint32_t kListDay = 1797724800;
constexpr uint32_t kTonight = 1797766200;       // local 12-20 20:30
constexpr uint32_t kEarlyToday = 1797714300;    // local 12-20 06:05 (universal 12-19)
constexpr uint32_t kTomorrow = 1797807600;      // local 12-21 08:00 (universal 12-20)
constexpr uint32_t kLastMonth = 1795174200;     // local 11-20 20:30
// One minute before the local day begins.
constexpr uint32_t kYesterday = 1797692340;     // local 12-19 23:59

// One schedule entry as the tests write it; Schedule turns it into the 20 bytes of the packet. A
// start of 0 marks an empty record.
struct Record {
    // An entry of 0 means there is nothing to enter: the click then shows a notice and closes the
    // talk without an enter packet.
    uint16_t notice, entry;
    // Places by number, named by the texts from 3575 on: 1 is North Gate and 2 is River.
    int16_t first, second;
    // Kind 1 is listed as a Duel at the first place, kind 2 as a Melee from the first place to the
    // second.
    uint16_t kind;
    uint32_t start;
};

// Puts the window into the real box and replaces what it asks of the game with the members below,
// which a test changes to steer it. The clock is manual, so the countdown and the leave box move
// when a test advances it and sends an update.
class BloodEntry : public NpcTest {
public:
    int serverKind = 3;
    // Chooses the leave box's text: 0 gives 3778 and 1 gives 3779.
    int revival = 0;
    bool ownPresent = true;
    int leaves = 0;

    BloodEntry() {
        Npc(kHerald, "Herald", 0, "Battles today", {130}, 0);
        OwnCharacterInfo().grade = 3;
        BloodBattleEntryLinks& b = BloodBattleEntryWindow();
        b.serverKind = [this] { return serverKind; };
        // A fixed offset keeps the expected rows the same whatever zone the test machine runs in.
        b.zoneOffset = [](int64_t) { return kZone; };
        b.ownPresent = [this] { return ownPresent; };
        b.sendLeave = [this] { ++leaves; };
        b.revivalState = [this] { return revival; };
        SetText(3258, "Duel");
        SetText(3259, "Melee");
        SetText(3575, "Nowhere");
        SetText(3576, "North Gate");
        SetText(3577, "River");
        SetText(3660, " %s at %s");
        SetText(3661, "%s: %s");
        SetText(3662, " %s from %s to %s");
        SetText(3663, "%s: %s-%s");
        SetText(3778, "Leave now");
        SetText(3779, "Leave (revived once)");
        for (int n : {2212, 2923, 2924, 2925, 2926, 2927, 2928})
            SetText(n, ("<" + std::to_string(n) + ">").c_str());
        std::strcpy(InterfaceTextTable().GetText(57), "Blood battle");
        sent.clear();
    }
    // The links hold this fixture's address, so they must be replaced before the object is gone.
    ~BloodEntry() override { BloodBattleEntryWindow() = BloodBattleEntryLinks{}; }

    InterNPCBloodBattle& Window() {
        return *static_cast<InterNPCBloodBattle*>(Box().Service(W::kBloodBattle));
    }
    // The talk with the herald and the granted choice of kind 130.
    void Open() {
        OpenTalk(kHerald);
        Answer(Reply(132, 132, kHerald));
        sent.clear();
        lines.clear();
    }
    // The packet to the window, as the box forwards it (extra 1) or as Receive delivers it.
    void Deliver(PacketWriter w, intptr_t extra = 1) {
        // Gives the handler the received length for the duration of the call; the tests with
        // shortened packets depend on it. The writer is passed by value, so its bytes stay alive
        // as long.
        const ReceivedPacketScope scope(static_cast<int>(w.Bytes().size()));
        Window().OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), extra);
    }
    static PacketWriter Schedule(uint32_t stamp, const std::vector<Record>& records,
                                 int total = 6 + kBloodScheduleBodySize) {
        PacketWriter w(0, BloodEntryOpcode::kSchedule, total);
        for (size_t k = 0; k < records.size(); ++k) {
            // The records start 12 bytes into the body and are 20 bytes apart, so record 1 is at 6
            // + 12 + 20 = 38.
            const int at = 6 + 12 + 20 * static_cast<int>(k);
            const Record& r = records[k];
            w.U16(at, r.notice).U16(at + 2, r.entry).U16(at + 4, static_cast<uint16_t>(r.first));
            w.U16(at + 6, static_cast<uint16_t>(r.second)).U16(at + 8, r.kind).U32(at + 12, r.start);
        }
        // The list's day comes after room for 20 records, as 12 + 20 * 20 = 412. The window
        // compares each start with this stamp's local day.
        w.U32(6 + 412, stamp);
        return w;
    }
    // A smaller total cuts the packet short, for the tests of the length check.
    static PacketWriter Two(uint16_t opcode, uint32_t a, uint32_t b, int total = 6 + 8) {
        PacketWriter w(0, opcode, total);
        w.U32(6, a).U32(10, b);
        return w;
    }
    void Click(int id) { Window().OnMessage(1012, id, 0); }
    void Update() { Window().OnMessage(8, 0, 0); }
    std::string Clock() {
        InterNPCBloodBattle& w = Window();
        // The clock counts as shown when its three frames are visible together; with one missing
        // the result is "hidden".
        if (!w.minutesFrame->visible || !w.secondsFrame->visible || !w.colonFrame->visible)
            return "hidden";
        char t[32];
        // Digit 1 is the tens and digit 0 the units.
        std::snprintf(t, sizeof t, "%d%d:%d%d", w.minutes->Digit(1), w.minutes->Digit(0),
                      w.seconds->Digit(1), w.seconds->Digit(0));
        return t;
    }
    std::vector<std::string> Rows() {
        std::vector<std::string> out;
        for (int r = 0; r < Window().rowCount; ++r)
            out.push_back(std::string(Window().entryTexts[r]->GetText()) + " | " +
                          Window().scheduleLines[r]->GetText());
        return out;
    }
    // The box's menu button of the id, among its frame's children.
    ButtonClass* MenuButton(int id) {
        InterWindow* f = Box().Frame();
        for (int i = 0; i < f->ChildCount(0); ++i)
            if (auto* b = dynamic_cast<ButtonClass*>(f->ChildAt(0, i)); b && b->id == id)
                return b;
        return nullptr;
    }
    // The talk's close request (144 sub-command 2) was sent.
    bool TalkClosed() const {
        // Searches the whole list because an entry sends its own packet ahead of the close.
        for (const auto& p : sent)
            if (Half(p, 2) == 144 && Word(p, 6) == 2)
                return true;
        return false;
    }
};

TEST_F(BloodEntry, TheScheduleListsOnlyTheRecordsOfTheListsLocalDay) {
    Open();
    ASSERT_TRUE(Window().Shown());
    Deliver(Schedule(kListDay, {{1, 11, 1, 1, 1, kTonight},
                                {0, 12, 1, 2, 2, kTomorrow},     // the same universal day
                                {0, 13, 2, 2, 1, kLastMonth},    // the same day of another month
                                {0, 14, 1, 2, 2, kEarlyToday},   // the universal day before
                                {0, 15, 2, 1, 1, 0},             // empty
                                {0, 16, 1, 1, 2, kYesterday}}));
    // The rows keep the order of the records, not of the times, so 20:30 stands above 6:05. The
    // hour is written without a leading zero.
    EXPECT_EQ(Rows(), (std::vector<std::string>{"Duel: North Gate | 20:30 Duel at North Gate",
                                                "Melee: North Gate-River | 6:05 Melee from North "
                                                "Gate to River"}));
    EXPECT_EQ(Window().rowRecord[0], 0);
    // Each row remembers the record it came from. Row 1 is record 3 because records 1 and 2 were
    // left out; a click has to go through this number to find the right entry, and -1 marks an
    // unused row.
    EXPECT_EQ(Window().rowRecord[1], 3);
    EXPECT_EQ(Window().rowRecord[2], -1);
}

TEST_F(BloodEntry, AListOfAnotherDayOrAShortOneLeavesTheEntryButtonsDoingNothing) {
    Open();
    // One record lies just before the local day and one after it, so the list comes out empty.
    Deliver(Schedule(kListDay, {{1, 11, 1, 1, 1, kYesterday}, {1, 12, 1, 2, 1, kTomorrow}}));
    EXPECT_EQ(Window().rowCount, 0);
    // A list cut short changes nothing: the empty rows stay.
    Deliver(Schedule(kListDay, {{1, 11, 1, 1, 1, kTonight}}, 6 + kBloodScheduleBodySize - 1));
    EXPECT_EQ(Window().rowCount, 0);
    // The four entry buttons, 95 for the first row and so on; without rows they send and show
    // nothing.
    for (int id = 95; id <= 98; ++id)
        Click(id);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(Window().Shown());
}

TEST_F(BloodEntry, AnEntrySendsItsNumberThenTheWindowAndTheTalkClose) {
    Open();
    Deliver(Schedule(kListDay, {{13, 0, 1, 1, 1, kTonight}, {1, 0x1234, 1, 2, 1, kTonight}}));
    // Button 96 is the second row and so takes the second record, whose entry number is 0x1234.
    Click(96);
    ASSERT_FALSE(sent.empty());
    const std::vector<uint8_t>& enter = sent.front();
    // Six header bytes and 416 of body, the length also written at offset 4.
    ASSERT_EQ(enter.size(), 422u);
    EXPECT_EQ(Half(enter, 2), BloodEntryOpcode::kEnter);
    EXPECT_EQ(Half(enter, 4), 416);
    EXPECT_EQ(Word(enter, 6), 0u);
    EXPECT_EQ(Word(enter, 10), 1u);
    EXPECT_EQ(Half(enter, 14), 0);
    EXPECT_EQ(Half(enter, 16), 0x1234);
    EXPECT_EQ(LineTexts(), std::vector<int>{2923});
    EXPECT_TRUE(TalkClosed());
    EXPECT_FALSE(Window().Shown());
    EXPECT_EQ(Window().rowCount, 0);
}

TEST_F(BloodEntry, AChoiceWithoutAnEntryNumberOnlyShowsItsNoticeAndAnotherServerKindRefuses) {
    Open();
    Deliver(Schedule(kListDay, {{13, 0, 1, 1, 1, kTonight}}));
    Click(95);
    EXPECT_EQ(LineTexts(), std::vector<int>{2924});
    // The one packet is the talk's close; no enter packet goes out.
    EXPECT_EQ(Opcodes(), std::vector<int>{144});

    sent.clear();
    lines.clear();
    serverKind = 12;
    // The first click ended the talk, so the window has to be opened and given its list again.
    Open();
    Deliver(Schedule(kListDay, {{1, 5, 1, 1, 1, kTonight}}));
    Click(95);
    EXPECT_EQ(LineTexts(), std::vector<int>{2212});
    EXPECT_EQ(Opcodes(), std::vector<int>{144});
    EXPECT_FALSE(Window().Shown());
}

TEST_F(BloodEntry, TheOpenWindowStandsRightOfTheBoxWithItsMenuDisabledUntilItCloses) {
    Open();
    InterNPCBloodBattle& w = Window();
    // The offset from the box is the width of this window itself.
    EXPECT_EQ(w.mainWindow->x, Box().Frame()->x + w.mainWindow->width);
    EXPECT_EQ(w.mainWindow->y, Box().Frame()->y);
    EXPECT_STREQ(w.mainWindow->Title(), "Blood battle");
    EXPECT_EQ(w.npcNumber, static_cast<int>(kHerald));
    ButtonClass* entry = MenuButton(91);
    ASSERT_NE(entry, nullptr);
    // While this window is open the menu beside it is locked, so no second choice can be made;
    // closing has to unlock it again.
    EXPECT_TRUE(entry->IsDisabled());
    EXPECT_TRUE(Box().Shown());
    Click(99);
    EXPECT_FALSE(entry->IsDisabled());
    EXPECT_TRUE(TalkClosed());
    EXPECT_FALSE(w.Shown());
    EXPECT_EQ(w.npcNumber, 0);
}

TEST_F(BloodEntry, AScreenSizeChangeThroughTheBoxCentresTheWindowAndTheCountdown) {
    // The width of this picture places the countdown, so it must be known before the size message
    // arrives.
    shell.AddImage("..\\datas\\interface\\DATA\\war_msg_vs.bmp", 36, 32);
    shell.screenW = 1280;
    shell.screenH = 1024;
    Box().OnMessage(1097, 0, 0);
    InterNPCBloodBattle& w = Window();
    EXPECT_EQ(w.mainWindow->x, (1280 - 400) / 2) << "centred by the exchange box's size";
    EXPECT_EQ(w.mainWindow->y, (1024 - 300) / 2);
    // The colon is 36 wide and centred on 640. The minutes' position lies 5 pixels to its left and
    // the seconds start 5 to the right of its edge, at 663.
    EXPECT_EQ(w.colonFrame->x, 640 - 18);
    EXPECT_EQ(w.minutesFrame->x, 640 - 18 - 5);
    EXPECT_EQ(w.secondsFrame->x, 640 + 18 + 5);
}

TEST_F(BloodEntry, TheQuestionShowsAndEachAnswerGoesOutAndHidesIt) {
    const struct {
        int button;
        uint32_t answer;
        int line;
    } cases[] = {{101, 1, 2927}, {102, 2, 2928}};
    for (const auto& c : cases) {
        sent.clear();
        lines.clear();
        // A question too short to say show or hide changes nothing.
        Deliver(Two(BloodEntryOpcode::kQuestion, 0, 1, 6 + 7));
        EXPECT_FALSE(Window().questionBox->visible);
        Deliver(Two(BloodEntryOpcode::kQuestion, 0, 1));
        EXPECT_TRUE(Window().questionBox->visible);
        Click(c.button);
        ASSERT_EQ(sent.size(), 1u) << c.button;
        EXPECT_EQ(sent[0].size(), 14u);
        EXPECT_EQ(Half(sent[0], 2), BloodEntryOpcode::kAnswer);
        EXPECT_EQ(Half(sent[0], 4), 8);
        EXPECT_EQ(Word(sent[0], 6), 1u);
        // Button 101 answers 1 and button 102 answers 2.
        EXPECT_EQ(Word(sent[0], 10), c.answer);
        EXPECT_FALSE(Window().questionBox->visible);
        EXPECT_EQ(LineTexts(), std::vector<int>{c.line});
    }
    Deliver(Two(BloodEntryOpcode::kQuestion, 0, 1));
    // A second word of 2 takes the question back without an answer being sent.
    Deliver(Two(BloodEntryOpcode::kQuestion, 0, 2));
    EXPECT_FALSE(Window().questionBox->visible);
}

TEST_F(BloodEntry, TheCountdownShowsFiftyNineFiftyNineFromAnHourOnAndCountsWholeSeconds) {
    const struct {
        // The steps add up. For 4000 s, 400000 ms leave 3600, still capped at 59:59; after 401999
        // ms 401 whole seconds have passed and 3599 remain; one more ms gives 3598. For 90 s,
        // 00:00 stays for a full second before the clock is hidden.
        uint32_t total;
        std::vector<std::pair<uint32_t, std::string>> steps;  // ms later, then the clock
    } cases[] = {
        {4000, {{0, "59:59"}, {400000, "59:59"}, {1999, "59:59"}, {1, "59:58"}}},
        {90, {{0, "01:30"}, {999, "01:30"}, {1, "01:29"}, {88000, "00:01"}, {1000, "00:00"},
              {1000, "hidden"}}},
    };
    for (const auto& c : cases) {
        // The first word is 1 to start and 0 to stop, the second the length in seconds. A start
        // replaces a countdown that is still running.
        Deliver(Two(BloodEntryOpcode::kCountdown, 1, c.total));
        for (const auto& [ms, shown] : c.steps) {
            clock.Advance(ms);
            Update();
            EXPECT_EQ(Clock(), shown) << c.total << " s, " << ms;
        }
    }
    Deliver(Two(BloodEntryOpcode::kCountdown, 1, 90));
    EXPECT_EQ(Clock(), "01:30");
    Deliver(Two(BloodEntryOpcode::kCountdown, 0, 90));
    EXPECT_EQ(Clock(), "hidden");
    EXPECT_EQ(Window().countdownStart, 0u);
}

TEST_F(BloodEntry, EachPacketActsOnceThroughTheBoxsForwardedCopy) {
    // Through the manager the box hands its copy on.
    PacketWriter start = Two(BloodEntryOpcode::kCountdown, 1, 90);
    Dispatch(start);
    EXPECT_EQ(Clock(), "01:30");
    clock.Advance(5000);
    // Receive's own delivery to the window does not start the countdown again.
    Deliver(Two(BloodEntryOpcode::kCountdown, 1, 90), 0);
    // Five seconds have passed, so 85 remain. Had the direct copy counted as well, the clock would
    // be back at 01:30.
    Update();
    EXPECT_EQ(Clock(), "01:25");
    Deliver(Schedule(kListDay, {{1, 11, 1, 1, 1, kTonight}}), 0);
    EXPECT_EQ(Window().rowCount, 0);
}

TEST_F(BloodEntry, ADeathOnTheBattleMapOpensTheLeaveBoxThatLeavesByItselfAfterTwoSeconds) {
    map = 8001;
    revival = 1;
    manager->ShowDeathWindow();
    InterNPCBloodBattle& w = Window();
    ASSERT_TRUE(w.leaveBox->visible);
    EXPECT_STREQ(w.leaveText->GetText(), "Leave (revived once)");
    // Exactly two seconds are not enough; the request goes out one millisecond later.
    clock.Advance(2000);
    Update();
    EXPECT_EQ(leaves, 0);
    clock.Advance(1);
    Update();
    EXPECT_EQ(leaves, 1);
    EXPECT_FALSE(w.leaveBox->visible);
    // The cleared stamp disarms the timer, so later updates do not leave again.
    EXPECT_EQ(w.leaveStamp, 0u);

    // The box's own button leaves at once; without the own character it does nothing.
    revival = 0;
    manager->ShowDeathWindow();
    EXPECT_STREQ(w.leaveText->GetText(), "Leave now");
    ownPresent = false;
    // The click is dropped and the box stays open, so the player can press again once the
    // character is there.
    Click(108);
    EXPECT_TRUE(w.leaveBox->visible);
    ownPresent = true;
    Click(108);
    EXPECT_EQ(leaves, 2);
    EXPECT_FALSE(w.leaveBox->visible);
}

// The leave box belongs to a death on the battle map: a warp that stays on the map keeps it, a
// warp off the map puts it away, and its leave request never goes out on the next map.
TEST_F(BloodEntry, AWarpOffTheBattleMapPutsTheLeaveBoxAwayUnsent) {
    map = 8001;
    manager->ShowDeathWindow();
    InterNPCBloodBattle& w = Window();
    ASSERT_TRUE(w.leaveBox->visible);
    // State 1 stands for still being on the battle map and 0 for having left it.
    w.SetBattleMapState(1);
    EXPECT_TRUE(w.leaveBox->visible);
    EXPECT_NE(w.leaveStamp, 0u);
    w.SetBattleMapState(0);
    EXPECT_FALSE(w.leaveBox->visible);
    EXPECT_EQ(w.leaveStamp, 0u);
    // Well past the two seconds, so a timer still armed would have sent the leave request here.
    clock.Advance(3000);
    Update();
    EXPECT_EQ(leaves, 0);
}

}  // namespace
