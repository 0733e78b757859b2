// The instance dungeon's overlay: its elapsed clock and the layout switch at one hour, the catch
// up after a map load, the door NPCs kept per map, the notices and the talk answers' texts.
#include "windows/npcservice/InstanceDungeon.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DungeonFixture.h"
#include "framework/GameGlobals.h"
#include "framework/MsgTable.h"
#include "net/PacketDispatcher.h"
#include "ui/InterWindow.h"
#include "ui/ScoreBox.h"
#include "windows/manager/ManagerFixture.h"

namespace {

using dungeontest::Dungeon;
using fakes::PacketWriter;

TEST_F(Dungeon, ClockSwitchesToTheHoursLayoutAtOneHour) {
    // The second argument is the mode: 1 starts the clock, 2 sets the elapsed seconds and 0 stops
    // it, with the reason as the third argument.
    Clock(0, 1);
    ASSERT_EQ(dungeon->clockRunning, 1);
    Clock(3599, 2);
    EXPECT_EQ(Shown(), (std::vector<int>{0, 59, 59}));
    EXPECT_FALSE(dungeon->hoursFrame->visible);
    EXPECT_FALSE(dungeon->firstColon->visible);
    EXPECT_TRUE(dungeon->minutesFrame->visible);
    EXPECT_EQ(dungeon->minutesFrame->x, 1024 / 2 - 70);

    // Half a second shows nothing new; the next whole second is the hour.
    Update(0.5f);
    EXPECT_EQ(dungeon->clockShown, 3599);
    // The fractions add up across updates: two halves make the whole second that carries 3599 to
    // 3600.
    Update(0.5f);
    EXPECT_EQ(Shown(), (std::vector<int>{1, 0, 0}));
    EXPECT_TRUE(dungeon->hoursFrame->visible);
    EXPECT_TRUE(dungeon->firstColon->visible);
    // The minutes move 50 pixels to the right, from 442 to 492, which makes room for the hours in
    // front.
    EXPECT_EQ(dungeon->minutesFrame->x, 1024 / 2 - 20);
    EXPECT_EQ(dungeon->secondsFrame->x, 1024 / 2 + 110);

    // Stopped with reason 3: both texts, every frame hidden.
    Clock(0, 0, 3);
    EXPECT_EQ(dungeon->clockRunning, 0);
    EXPECT_FALSE(dungeon->minutesFrame->visible);
    EXPECT_FALSE(dungeon->hoursFrame->visible);
    EXPECT_EQ(LineTexts(), (std::vector<int>{2355, 2450}));
}

TEST_F(Dungeon, ClockActsOnTheManagersCopyOnlyAndNotOnTheTimedMaps) {
    Clock(0, 1, 0, /*extra=*/0);
    EXPECT_EQ(dungeon->clockRunning, 0) << "the dispatcher's own copy";
    // On this map the same start message, even as the manager's copy, must leave the clock alone.
    map = 25301;
    Clock(0, 1);
    EXPECT_EQ(dungeon->clockRunning, 0);
    map = 21001;
    // The manager forwards it with extra 1.
    ManagerMessages().dungeonOverlay = [this]() -> OBJECT* { return dungeon.get(); };
    // The smallest clock message: six header bytes and six of body, with the mode in the byte at
    // offset 10.
    PacketWriter w(0, DungeonOpcode::kClock, 12);
    w.U8(10, 1);
    Dispatch(w);
    EXPECT_EQ(dungeon->clockRunning, 1);
}

TEST_F(Dungeon, MapLoadTimeJoinsARunningClock) {
    Clock(0, 1);
    Clock(100, 2);
    // The map change notes the time and CatchUpClock adds what the load took: 100 + 7 = 107
    // seconds, shown as 1:47. Without the first call there would be no moment to count from.
    dungeon->OnMessage(kDungeonMapChange, 21201, 0);
    clock.Advance(7000);
    dungeon->CatchUpClock();
    EXPECT_EQ(dungeon->clockShown, 107);
    EXPECT_EQ(Shown(), (std::vector<int>{0, 1, 47}));

    // A stopped clock gains nothing.
    Clock(0, 0);
    dungeon->OnMessage(kDungeonMapChange, 101, 0);
    clock.Advance(5000);
    dungeon->CatchUpClock();
    EXPECT_EQ(dungeon->clockShown, 0);
}

TEST_F(Dungeon, DoorNpcsGoWhenADungeonMapIsLeft) {
    struct Case {
        int left;
        bool deleted;
    };
    // The maps 21201 and 21401 count as dungeon maps, while 101 and 21000 do not, although 21000
    // lies close by.
    for (const Case c : {Case{21201, true}, Case{101, false}, Case{21401, true}, Case{21000, false}}) {
        SCOPED_TRACE(c.left);
        calls.clear();
        dungeon->doorNpcs.clear();
        dungeon->OnMessage(kDungeonMapChange, c.left, 0);  // now on the map being left
        doorObjects = {10031, 10032};
        dungeon->AddDoorNpc(10031);
        dungeon->AddDoorNpc(10032);
        // This second change is the one that leaves the map under test; the clean-up goes by the
        // map being left, not by the one entered.
        dungeon->OnMessage(kDungeonMapChange, 101, 0);
        if (c.deleted) {
            EXPECT_TRUE(dungeon->doorNpcs.empty());
            // Each door's object is deleted before its target is dropped, one door after the other
            // in the order they were added.
            EXPECT_EQ(calls, (std::vector<std::string>{"delete 10031", "target 10031",
                                                       "delete 10032", "target 10032"}));
        } else {
            EXPECT_EQ(dungeon->doorNpcs, (std::vector<int32_t>{10031, 10032}));
            EXPECT_TRUE(calls.empty());
        }
    }
    // The parser keeps door NPCs by the state table's kind.
    EXPECT_EQ(dungeon->GetDungeonNpcKind(10040), 15210);
    EXPECT_EQ(dungeon->GetDungeonNpcKind(10041), 0);
    EXPECT_EQ(InstanceDungeon::GetDoorIndex(15209), 0);
    EXPECT_EQ(InstanceDungeon::GetDoorIndex(15210), 1);
    EXPECT_EQ(InstanceDungeon::GetDoorIndex(15211), -1);
}

TEST_F(Dungeon, MapEventsOpenOnlyAboveTheCounter) {
    // The first 2 opens and raises the counter; the same number again, a lower one and a negative
    // one are then ignored.
    Notice(16, 2);
    Notice(16, 2);
    Notice(16, 1);
    Notice(16, -1);
    EXPECT_EQ(events.opened, (std::vector<uint32_t>{2}));
    // Opens the number after the counter, 2 + 1 = 3.
    dungeon->OnMessage(kDungeonOpenNextEvent, 24, 0);
    EXPECT_EQ(events.opened, (std::vector<uint32_t>{2, 3}));
    // Every map change starts the counter again.
    dungeon->OnMessage(kDungeonMapChange, 21001, 0);
    // The counter restarts below zero, so event 0 can open again.
    Notice(16, 0);
    EXPECT_EQ(events.opened, (std::vector<uint32_t>{2, 3, 0}));
}

TEST_F(Dungeon, ServerNumbersGoThroughTheTextsOwnConversions) {
    SetText(3575 + 2, "East");
    SetText(3575 + 5, "West");
    SetText(3572, "%s beat %s");
    SetText(3573, "%d to %d");
    SetText(2333, "%s stray");  // a conversion the numbers do not fit: shown as it is
    // Both numbers have a name at 3575 + n, so 2 and 5 read East and West. With 9 the next notice
    // falls back to the numeric text 3573.
    Notice(6, 2, 5);
    Notice(6, 9, 5);
    Notice(8, 1, 2);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].scratch, "East beat West");
    EXPECT_EQ(lines[1].scratch, "9 to 5");
    EXPECT_EQ(lines[2].scratch, "%s stray");

    // The dungeon's time on map 21001 goes to the notice command in minutes.
    SetText(3547, "%d minutes left");
    // 600 seconds are 10 minutes.
    Notice(22, 600);
    EXPECT_EQ(calls, (std::vector<std::string>{"notice 10 minutes left"}));
}

TEST_F(Dungeon, ShortMessagesChangeNothing) {
    struct Case {
        uint16_t opcode;
        int body;
    };
    // Each body is cut one byte short; the clock, for one, works with 6 bytes and the result with
    // 24.
    for (const Case c : {Case{DungeonOpcode::kNotice, 11}, Case{DungeonOpcode::kClock, 5},
                         Case{DungeonOpcode::kResult, 23}, Case{DungeonOpcode::kValue, 3},
                         Case{DungeonOpcode::kBossClock, 15}}) {
        SCOPED_TRACE(c.opcode);
        PacketWriter w(0, c.opcode, 6 + c.body);
        // The mode byte at offset 10 still fits into the short clock message, so the length check
        // alone keeps the clock from starting.
        w.U32(6, 1).U8(10, 1);
        Packet(w);
        EXPECT_EQ(dungeon->clockRunning, 0);
        EXPECT_TRUE(lines.empty());
        EXPECT_TRUE(sent.empty());
    }
}

TEST_F(Dungeon, ResultClosesTheTalkWithItsTexts) {
    SetText(2394, "%s %s %d:%02d");
    // A grade's label is the text at 4 + grade.
    SetText(2 + 4, "Gold");  // grade 2's label
    PacketWriter w(0, DungeonOpcode::kResult, 6 + 24);
    // The name is at offset 6, the grade at 22 and the seconds at 26. 125 seconds are 2 minutes
    // and 5, padded to 05 by the format.
    w.Text(6, "Cave").U32(22, 2).U32(26, 125);
    Packet(w);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].scratch, "Gold Cave 2:05");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 30u);
    EXPECT_EQ(sent[0][2] | (sent[0][3] << 8), 144);
    // Sub-command 2 of opcode 144 is the talk's close; the byte at 14 carries 100 here, and in
    // Answer3 the second argument.
    EXPECT_EQ(sent[0][6], 2);
    EXPECT_EQ(sent[0][14], 100);
}

TEST_F(Dungeon, AnswerThreeShowsTheWaitInMinutesAndSeconds) {
    SetText(2449, "%d min %d s");
    struct Case {
        int value;
        const char* shown;
    };
    // The value counts tenths of a second and the fraction is dropped: 125 gives 12 s and 900
    // gives 90 s, or 1 min 30. A value of 1 would come to zero and is shown as one second.
    for (const Case c : {Case{125, "0 min 12 s"}, Case{1, "0 min 1 s"}, Case{900, "1 min 30 s"}}) {
        SCOPED_TRACE(c.value);
        lines.clear();
        sent.clear();
        // The previous case's close is still pending and would hold back this one's.
        manager->m_bNpcTalkPending = 0;
        dungeon->Answer3(c.value, 77);
        ASSERT_EQ(LineTexts(), (std::vector<int>{2378, int(MsgTable::kScratchText2)}));
        EXPECT_EQ(lines[1].scratch, c.shown);
        ASSERT_EQ(sent.size(), 1u) << "the talk closes";
        EXPECT_EQ(sent[0][14], 77);
    }
    // Values 6 to 10 show nothing; a pending talk sends no second close.
    lines.clear();
    dungeon->Answer3(7, 77);
    EXPECT_TRUE(lines.empty());
    sent.clear();
    // The flag is still set from the loop's last case, so this answer sends no close.
    dungeon->Answer3(1, 77);
    EXPECT_TRUE(sent.empty());
}

}  // namespace
