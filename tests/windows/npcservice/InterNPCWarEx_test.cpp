// The force-war window: the server's 8723 sub-commands, the member lists and point board, the
// notice lines and gauges, the kill cut-in and the death filter.
#include "windows/npcservice/InterNPCWarEx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ForceWarFixture.h"
#include "framework/MsgTable.h"
#include "ui/ButtonClass.h"
#include "ui/InterTimer.h"
#include "ui/InterWindow.h"
#include "ui/ScoreBox.h"
#include "ui/TextBox.h"
#include "ui/controls/Board.h"
#include "windows/manager/ManagerFixture.h"
#include "windows/npcservice/InterWar.h"

namespace {

using fakes::PacketWriter;
using wartest::ForceWar;

TEST_F(ForceWar, ASecondStageQuestionChangesTheBoxAndMovesTheScores) {
    Msg(1, 2, 0, 2, 0, 0, 3637);
    EXPECT_TRUE(war->promptBox->visible);
    EXPECT_EQ(war->promptMode, 2);
    EXPECT_EQ(war->warKey, 77);
    EXPECT_EQ(war->scoreFrames[0]->x, 512 - 192);
    EXPECT_EQ(war->scoreFrames[1]->x, 512 + 75);
    EXPECT_EQ(war->scoreFrames[0]->y, 50);
    const auto loads = shell.loadRequests;
    EXPECT_NE(std::find(loads.begin(), loads.end(),
                        "..\\datas\\interface\\DATA\\force_war_2nd_join_box.bmp"),
              loads.end());
    // Yes: the request echoes the mode, the war type and key; 38 bytes.
    war->OnMessage(1012, 2, 0);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size(), 38u);
    EXPECT_EQ(sent[0][2] | sent[0][3] << 8, 8724);
    EXPECT_EQ(sent[0][4] | sent[0][5] << 8, 32);
    EXPECT_EQ(sent[0][6], 2);
    EXPECT_EQ(sent[0][8], 2);
    EXPECT_EQ(sent[0][10], 77);
    EXPECT_EQ(sent[0][14], 1);
    EXPECT_FALSE(war->promptBox->visible);
    // Off the game server kind that may join, yes only says so.
    serverKind = 1;
    Msg(1, 1, 0, 1);
    sent.clear();
    war->OnMessage(1012, 2, 0);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(LineTexts(), std::vector<int>{3659});
}

TEST_F(ForceWar, TheEntryQuestionTimesOutAndClosesOnMapsWithoutIt) {
    Msg(1, 1, 0, 1);
    EXPECT_TRUE(war->promptBox->visible);
    clock.Advance(50000);
    war->OnMessage(8, 0, 0);
    EXPECT_TRUE(war->promptBox->visible);
    clock.Advance(1);
    war->OnMessage(8, 0, 0);
    EXPECT_FALSE(war->promptBox->visible);
    Msg(1, 1, 0, 1);
    map = 9001;
    war->OnMessage(8, 0, 0);
    EXPECT_FALSE(war->promptBox->visible);
    EXPECT_FALSE(AllowsWarPrompt(25205));
    EXPECT_TRUE(AllowsWarPrompt(801));
}

TEST_F(ForceWar, RanksAreDenseAndTheBoardFollowsTheLists) {
    EXPECT_EQ(DenseRanks({10, 8, 8, 5}), (std::vector<int>{1, 2, 2, 3}));
    PacketWriter w(0, ForceWarOpcode::kMembers, 6 + 4 + 5 * 32);
    w.U16(6, 5);
    const struct {
        uint32_t id;
        int side;
        const char* name;
        int key;
    } rows[] = {{1, 1, "Ann", 8}, {2, 1, "Bob", 10}, {3, 1, "Cid", 5}, {4, 1, "Dee", 8},
                {5, 2, "Eve", 1}};
    for (int i = 0; i < 5; ++i)
        Record(w, 10 + 32 * i, rows[i].id, rows[i].side, rows[i].name, rows[i].key);
    Packet(w.Bytes());
    EXPECT_EQ(war->memberCount[0], 4);
    EXPECT_EQ(war->memberCount[1], 1);
    war->OnMessage(3, 0x3A, 0);  // Caps Lock shows the board
    EXPECT_TRUE(war->boardFrame->visible);
    EXPECT_EQ(war->boardFrame->x, 172);
    EXPECT_EQ(Column(0, 0), (std::vector<std::string>{"1", "2", "2", "3"}));
    EXPECT_EQ(Column(0, 1), (std::vector<std::string>{"Bob", "Ann", "Dee", "Cid"}));
    EXPECT_EQ(Column(0, 6), (std::vector<std::string>{"10", "8", "8", "5"}));
    EXPECT_EQ(Column(1, 1), std::vector<std::string>{"Eve"});
    // Off map 801 Caps Lock hides the board but never shows it.
    map = 4001;
    war->OnMessage(3, 0x3A, 0);
    EXPECT_FALSE(war->boardFrame->visible);
    war->OnMessage(3, 0x3A, 0);
    EXPECT_FALSE(war->boardFrame->visible);
}

TEST_F(ForceWar, AKnownMemberIsReplacedSilentlyANewOneIsAnnounced) {
    EXPECT_FALSE(war->noticeFrame->visible);  // no line yet: the strip is not there
    Member(9, 2, "Walker", 3);
    EXPECT_EQ(Line(1), "Sa joins: Walker");
    EXPECT_EQ(war->noticeLines[1]->Color(), 0xFFFF0000u);
    war->noticeLines[1]->SetText("");
    Member(9, 2, "Walker", 12);
    EXPECT_EQ(Line(1), "");
    ASSERT_EQ(war->members[1].size(), 1u);
    EXPECT_EQ(war->members[1][0].rankKey, 12);
    Member(10, 1, "Hero", 1);
    EXPECT_EQ(Line(1), "Jung joins: Hero");
    EXPECT_EQ(war->noticeLines[1]->Color(), 0xFF0000FFu);
    EXPECT_EQ(war->memberCount[0], 1);
    // Lines go after their time: 5 s for line 2, 10 s for line 1. The strip stands only while
    // a line has text: an empty one would take the world's clicks under it.
    war->ShowNoticeLine("start", 1, 0);
    EXPECT_TRUE(war->noticeFrame->visible);
    clock.Advance(5001);
    war->OnMessage(8, 0, 0);
    EXPECT_EQ(Line(1), "");
    EXPECT_EQ(Line(0), "start");
    EXPECT_TRUE(war->noticeFrame->visible);
    clock.Advance(5000);
    war->OnMessage(8, 0, 0);
    EXPECT_EQ(Line(0), "");
    EXPECT_FALSE(war->noticeFrame->visible);
    // Off map 801 the member messages are not read.
    map = 101;
    Member(11, 1, "Other", 1);
    EXPECT_EQ(war->memberCount[0], 1);
}

TEST_F(ForceWar, ServerTextsAreFormattedWithTheirNumbers) {
    Msg(1, 1, 0, 3);  // war type 1
    Msg(8, 1, 0, 700, 0, 2, 3, 5);
    ASSERT_EQ(LineTexts(), std::vector<int>{1023});
    EXPECT_EQ(lines[0].scratch, "3 of 5 towers");
    Msg(8, 1, 0, 700, 1, 1, 4);  // one number, on notice line 1
    EXPECT_EQ(Line(0), "%d of %d towers");  // its conversions do not fit: shown as it is
    Msg(8, 1, 0, 701, 1, 1, 4);
    EXPECT_EQ(Line(0), "%s fell");
    Msg(8, 1, 0, 9192, 0);  // outside the text table
    EXPECT_EQ(lines.size(), 1u);
}

TEST_F(ForceWar, ScoresGaugesAndTheBattle) {
    Msg(1, 1, 1, 3, 12, 9, 0, 0);  // entry phase, entry allowed, scores 0 / 0
    EXPECT_EQ(war->hudPhase, 2);
    EXPECT_TRUE(war->entryFrames[0]->visible);
    EXPECT_FALSE(war->entryButtons[0]->IsDisabled());
    war->OnMessage(2, 1, 0);
    EXPECT_EQ(war->lastGauge[0], 119);
    EXPECT_EQ(war->lastGauge[1], 119);
    Msg(1, 1, 0, 3, 12, 9, 30, 10);
    EXPECT_TRUE(war->entryButtons[0]->IsDisabled());
    war->OnMessage(2, 1, 0);
    EXPECT_EQ(war->lastGauge[0], 178);
    EXPECT_EQ(war->lastGauge[1], 59);
    Msg(9, 1, 0, 12, 30);  // countdown
    EXPECT_EQ(war->warStage, 1);
    EXPECT_TRUE(war->clock->running);
    Msg(3, 1, 0, 0);  // battle
    EXPECT_EQ(war->warStage, 2);
    EXPECT_EQ(war->hudPhase, 1);
    EXPECT_FALSE(war->clock->running);
    EXPECT_TRUE(war->scoreFrames[0]->visible);
    Msg(9, 1, 0, 13, 4, 7);
    EXPECT_EQ(war->scoreBoxes[0]->targetValue, 4);
    EXPECT_EQ(war->scoreBoxes[1]->targetValue, 7);
    // The auto-target slots: 1 and 2 from the server, 0 the own choice.
    Msg(9, 1, 0, 5, 2, 4321);
    Msg(9, 1, 0, 5, 3, 99);  // no slot 3
    war->SetOwnTarget(55);
    war->OnMessage(1012, 14, 0);
    war->OnMessage(1012, 12, 0);
    EXPECT_EQ(events, (std::vector<std::string>{"target 4321", "target 55"}));
    // A screen-size change moves only the score frames.
    const int boardX = war->boardFrame->x, entryX = war->entryFrames[0]->x;
    shell.screenW = 1280;
    war->OnMessage(1097, 0, 0);
    EXPECT_EQ(war->scoreFrames[0]->x, 640 - 192);
    EXPECT_EQ(war->scoreFrames[1]->x, 640 + 75);
    EXPECT_EQ(war->boardFrame->x, boardX);
    EXPECT_EQ(war->entryFrames[0]->x, entryX);
}

TEST_F(ForceWar, ACaptainKillPlaysItsSceneAndTheEndWaitsForIt) {
    Msg(1, 1, 0, 3);
    Msg(3, 1, 0, 0);
    Msg(10, 1, 0, 10, 15493);
    EXPECT_EQ(war->cutInKind, 1);
    EXPECT_EQ(scene.f[0].npc, 15450);
    EXPECT_EQ(scene.f[0].motion, 28);  // fighter 0 strikes
    EXPECT_EQ(scene.f[1].npc, 15452);
    EXPECT_EQ(scene.f[1].motion, 21);
    Msg(4, 1, 0, 1);  // the war ends during the scene
    EXPECT_TRUE(war->endPending);
    EXPECT_FALSE(war->bannerOn);
    // The strike reaches its hit time: fighter 1 dies; its death motion ends.
    int frames = 0;
    while (war->finishedFighter < 0 && frames++ < 50)
        war->OnMessage(8, 0, 0);
    EXPECT_EQ(war->finishedFighter, 1);
    EXPECT_EQ(scene.f[1].motion, 27);
    war->OnMessage(2, 1, 0);
    EXPECT_EQ(war->lastViewport[0], 0);
    EXPECT_EQ(war->lastViewport[2], 1024);
    EXPECT_EQ(war->lastViewport[3], 768);
    EXPECT_LT(war->lastNear, war->lastFar);
    EXPECT_EQ(scene.drawnStriker, 0);
    EXPECT_EQ(war->lastCaptionPicture, 3);  // the sa captain caption
    clock.Advance(1000);
    war->OnMessage(2, 1, 0);
    EXPECT_EQ(war->lastCaption[0], 512);
    EXPECT_EQ(war->lastCaption[1], 768 * 130 / 1050);
    clock.Advance(999);
    war->OnMessage(2, 1, 0);
    EXPECT_EQ(war->lastCaption[0], 1023);  // full width as the scene ends
    EXPECT_FALSE(war->bannerOn);
    clock.Advance(1);
    war->OnMessage(2, 1, 0);
    EXPECT_EQ(war->cutInKind, 0);
    EXPECT_FALSE(war->endPending);
    EXPECT_TRUE(war->bannerOn);
    EXPECT_EQ(events.back(), "hide windows");
}

TEST_F(ForceWar, ASubCaptainKillPlaysInTheLowerRightQuarter) {
    Msg(10, 1, 0, 10, 15451);
    EXPECT_EQ(war->cutInKind, 4);
    EXPECT_EQ(scene.f[1].motion, 28);  // fighter 1 strikes, fighter 0 dies
    war->OnMessage(2, 1, 0);
    EXPECT_EQ(war->lastViewport[0], 768);
    EXPECT_EQ(war->lastViewport[1], 576 - 60);
    EXPECT_EQ(war->lastViewport[2], 256);
    EXPECT_EQ(war->lastViewport[3], 192);
    EXPECT_EQ(war->lastViewport[0] + war->lastViewport[2], 1024);
    EXPECT_EQ(768 - (war->lastViewport[1] + war->lastViewport[3]), 60);
    EXPECT_FLOAT_EQ(scene.drawnScale, 0.25f);
    // A strike without a hit time still ends the scene.
    scene.hitTime = 0;
    Msg(10, 1, 0, 10, 15494);
    EXPECT_EQ(war->cutInKind, 2);
    for (int i = 0; i < 30 && war->finishedFighter < 0; ++i)
        war->OnMessage(8, 0, 0);
    EXPECT_EQ(war->finishedFighter, 1);
    // Kinds outside the table start nothing.
    war->cutInKind = 0;
    Msg(10, 1, 0, 10, 15495);
    EXPECT_EQ(war->cutInKind, 0);
}

TEST_F(ForceWar, TheVictoryBannerGrowsHoldsShowsTheBoardAndEndsWithTheLeaveButton) {
    Msg(1, 1, 0, 3);
    Msg(3, 1, 0, 0);
    Msg(4, 1, 0, 1);  // side 1 wins, no cut-in running
    ASSERT_TRUE(war->bannerOn);
    shell.frameSeconds = 0.25f;
    war->OnMessage(2, 1, 0);
    EXPECT_EQ(war->lastBanner[2], 0);  // starts from nothing at the centre
    war->OnMessage(2, 1, 0);
    EXPECT_EQ(war->lastBanner[0], 512 - 128);
    EXPECT_EQ(war->lastBanner[2], 256);
    EXPECT_EQ(war->lastBanner[3], 192);
    for (int i = 0; i < 3; ++i)
        war->OnMessage(2, 1, 0);
    EXPECT_EQ(war->bannerPhase, 2);
    war->OnMessage(2, 1, 0);
    EXPECT_EQ(war->lastBanner[2], 1024);  // the whole screen
    clock.Advance(2001);
    war->OnMessage(2, 1, 0);
    EXPECT_EQ(war->bannerPhase, 3);
    EXPECT_TRUE(war->boardFrame->visible);
    int frames = 0;
    while (war->bannerPhase == 3 && frames++ < 100)
        war->OnMessage(2, 1, 0);
    EXPECT_EQ(war->bannerPhase, 3) << "held until 5 s after the growth";
    EXPECT_EQ(war->lastBanner[3], 768 * 130 / 1050);
    clock.Advance(3000);
    war->OnMessage(2, 1, 0);
    war->OnMessage(2, 1, 0);
    EXPECT_FALSE(war->bannerOn);
    EXPECT_TRUE(war->leaveFrames[0]->visible);
    // The leave button: request 11 and the war closed.
    sent.clear();
    war->OnMessage(1012, 15, 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][6], 11);
    EXPECT_FALSE(war->leaveFrames[0]->visible);
    EXPECT_FALSE(war->boardFrame->visible);
}

TEST_F(ForceWar, TheFilterKeepsOneQuadAndDrawsOnlyWhileOn) {
    war->SetWarFilter(true);
    war->SetWarFilter(true);
    EXPECT_EQ(quads, 1);
    war->filter->OnMessage(2, 1, 0);
    EXPECT_EQ(quadDraws, 1);
    // The device reset drops the quad and makes it again.
    war->filter->OnMessage(1116, 0, 0);
    EXPECT_EQ(quads, 0);
    war->filter->OnMessage(1117, 0, 0);
    EXPECT_EQ(quads, 1);
    war->SetWarFilter(false);
    EXPECT_EQ(quads, 0);
    war->filter->OnMessage(2, 1, 0);
    war->filter->OnMessage(1117, 0, 0);
    EXPECT_EQ(quadDraws, 1);
    EXPECT_EQ(quads, 0);
}

TEST_F(ForceWar, ShortMessagesAndAnotherExtraChangeNothing) {
    Msg(1, 1, 0, 1, 0, 0, 0, 0, 31);
    EXPECT_FALSE(war->promptBox->visible);
    PacketWriter start(0, ForceWarOpcode::kMessage, 6 + 32);
    start.U16(6, 1).U16(8, 1).U32(18, 1);
    Packet(start.Bytes(), -1, 0);
    EXPECT_FALSE(war->promptBox->visible);
    // A member count beyond the records that arrived reads only those.
    PacketWriter w(0, ForceWarOpcode::kMembers, 6 + 4 + 32);
    w.U16(6, 300);
    Record(w, 10, 1, 1, "Ann", 1);
    Packet(w.Bytes());
    EXPECT_EQ(war->memberCount[0], 1);
    PacketWriter negative(0, ForceWarOpcode::kMembers, 6 + 4 + 32);
    negative.U16(6, 0xFFFF);
    Packet(negative.Bytes());
    EXPECT_EQ(war->memberCount[0], 0);
    PacketWriter hp(3, ForceWarOpcode::kPlayerHp, 6 + 7);
    int hpCalls = 0;
    ForceWarWindow().playerHp = [&](int, uint32_t, uint32_t) { ++hpCalls; };
    Packet(hp.Bytes());
    EXPECT_EQ(hpCalls, 0);
}

}  // namespace
