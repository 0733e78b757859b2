/*
 * Checks the marriage windows as a server and a player would drive them: applying for a hall, the
 * ring text, and the ceremony with its walks, questions, fades, camera and music. Most tests send
 * a numbered answer, advance the clock by frames and compare the window's state with what the
 * fixture recorded. Timings are often tested in pairs, a frame that lands on a limit and one more
 * millisecond that passes it. The own character's name decides the role: as Hero the client is a
 * partner and sends requests, under another name it is a guest who watches.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "MarriageFixture.h"
#include "ui/EditBox.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"

namespace {

using fakes::PacketWriter;
using marriagetest::MarriageTest;
using S = InterfaceWindowSlot;

// --- the application ---

TEST_F(MarriageTest, HallRecordsShowTheWindowAndFillTheLabelsOnceHallZeroArrived) {
    // Opening the window asks the server for the halls with command 12. The window then fills from
    // one answer 38 per hall, and these may arrive in any order.
    Admission().Open(true);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Sent(0).command, 12);
    EXPECT_EQ(std::string(Sent(0).second), "Suri");
    Answer(38, 1, 1, 61, "Ann", "Bob");
    EXPECT_TRUE(Admission().IsShown());
    Answer(38, 2, 0, 60, "Cid", "Dee");
    EXPECT_EQ(Admission().selected, 0);
    for (int i = 0; i < 7; ++i)
        EXPECT_FALSE(Shown(i)) << "hall 0 has not arrived: label " << i;
    // Indexes 3 and -1 lie just outside the table on both sides. The -1 travels as an unsigned
    // word, so the window has to treat it as out of range as well.
    Answer(38, 3, 0, 0);
    Answer(38, -1, 0, 0);
    EXPECT_EQ(Admission().halls[0].received, 0) << "a hall index outside 0..2 is ignored";
    Answer(38, 0, 0, 0);
    EXPECT_FALSE(Shown(0)) << "a later record changes no label until a step";
    Admission().OnMessage(1012, 3, 0);  // (hall 0, kind 1) -> (hall 0, kind 2)
    EXPECT_STREQ(Admission().labels[0]->GetText(), "[3108]");
    Admission().OnMessage(1012, 3, 0);  // -> hall 1, held
    EXPECT_EQ(Admission().selected, 1);
    EXPECT_STREQ(Admission().labels[5]->GetText(), "[3049]2[682]") << "61 s are 2 minutes";
    EXPECT_TRUE(Shown(1));
    EXPECT_FALSE(Shown(4));
    EXPECT_STREQ(Admission().labels[1]->GetText(), "Ann");
    Admission().OnMessage(1012, 3, 0);
    EXPECT_STREQ(Admission().labels[5]->GetText(), "[3049]1[682]") << "60 s are 1 minute";
    EXPECT_STREQ(Admission().labels[6]->GetText(), "[3177]");
}

// A free hall offers two choices, kindChoice 1 and then 0, so three free halls make six. From the
// last, hall 2 with choice 0, a step forward reaches hall 0 with choice 1, and a step back undoes
// it.
TEST_F(MarriageTest, SteppingWrapsThroughTheSixChoicesOfFreeHalls) {
    Admission().Open(true);
    for (int h : {0, 1, 2})
        Answer(38, h, 0, 0);
    Admission().SelectHall(2);
    Admission().kindChoice = 0;
    Admission().OnMessage(1012, 3, 0);
    EXPECT_EQ(Admission().selected, 0);
    EXPECT_EQ(Admission().kindChoice, 1);
    EXPECT_STREQ(Admission().labels[0]->GetText(), "[3059]");
    Admission().OnMessage(1012, 2, 0);
    EXPECT_EQ(Admission().selected, 2);
    EXPECT_EQ(Admission().kindChoice, 0);
    EXPECT_STREQ(Admission().labels[0]->GetText(), "[3113]");
    EXPECT_EQ(Admission().hallPicture, "..\\datas\\interface\\DATA\\Marriage_Map_Occidental.bmp");
}

// The own hall is applied for with join flag 0, and another couple's hall of kind 1 with flag 1.
// Another couple's hall of kind 2 is refused on the client with text 3126 and nothing is sent.
TEST_F(MarriageTest, ApplyingSendsTheJoinFlagByWhoHoldsTheHall) {
    struct Case {
        const char* holder;
        int kind;
        int sends;  // -1: nothing sent
        int join;
    } cases[] = {{"Hero", 2, 13, 0}, {"Ann", 1, 13, 1}, {"Ann", 2, -1, 0}};
    for (const Case& c : cases) {
        sent.clear();
        lines.clear();
        Admission().Open(true);
        Answer(38, 0, c.kind, 120, c.holder, "Bob");
        // Opening has already sent the hall request, so the list is cleared again to leave just
        // what the apply button sends.
        sent.clear();
        MovementLock = 0;
        Admission().OnMessage(8, 0, 0);
        EXPECT_EQ(MovementLock, 1) << "the shown window holds the movement";
        Admission().OnMessage(1012, 0, 0);
        EXPECT_FALSE(Admission().IsShown());
        EXPECT_EQ(MovementLock, 0);
        if (c.sends < 0) {
            EXPECT_TRUE(sent.empty()) << c.holder;
            EXPECT_EQ(LineTexts(), std::vector<int>{3126});
            continue;
        }
        ASSERT_EQ(sent.size(), 1u) << c.holder;
        EXPECT_EQ(Sent(0).command, c.sends);
        EXPECT_EQ(Sent(0).args[3], c.join) << c.holder;
        EXPECT_EQ(Sent(0).args[4], c.kind);
    }
}

// The lock is set by a frame of the shown window, so each way of closing has to release it itself;
// otherwise the player could not move afterwards.
TEST_F(MarriageTest, CancelCloseAndAnswer39ClearTheMovementLock) {
    const auto closeBy = [this](int how) {
        Admission().Open(true);
        Answer(38, 0, 0, 0);
        Admission().OnMessage(8, 0, 0);
        ASSERT_EQ(MovementLock, 1);
        // The three ways are the cancel button, the frame's own close message carrying its slot
        // index, and the server's answer 39.
        if (how == 0)
            Admission().OnMessage(1012, 1, 0);
        else if (how == 1)
            Admission().OnMessage(1132, Admission().frame->slotIndex, 0);
        else
            Answer(39);
        EXPECT_EQ(MovementLock, 0) << how;
        Admission().Open(false);
    };
    for (int how : {0, 1, 2})
        closeBy(how);
}

// --- the ring ---

TEST_F(MarriageTest, TheRingTextGoesInTheLongFormAndEnterClearsTheBox) {
    // An empty text still takes one byte for its terminator: 6 + 68 + 1 = 75. The 32 letters and
    // digits used further down give 6 + 68 + 33 = 107, the longest form.
    Ring().Open(true);
    Ring().OnMessage(1012, 0, 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 75u);
    EXPECT_EQ(sent[0][6 + 68], 0);
    EXPECT_EQ(Sent(0).command, 21);
    EXPECT_EQ(Sent(0).value, 1);
    EXPECT_EQ(sent[0][4] | sent[0][5] << 8, 68) << "the size word still says 68";
    Ring().Open(true);
    std::strcpy(Ring().text->boxText, "abcdefghijklmnopqrstuvwxyz012345");
    Ring().OnMessage(1012, 0, 0);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].size(), 107u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent[1].data()) + 74),
              "abcdefghijklmnopqrstuvwxyz012345");
    Ring().Open(true);
    std::strcpy(Ring().text->boxText, "typed");
    Ring().OnMessage(1005, 0, 0);
    EXPECT_STREQ(Ring().text->GetString(), "");
    EXPECT_EQ(sent.size(), 2u) << "Enter clears instead of sending";
    EXPECT_EQ(BuildRingRequest(7, CouplePacket{}, std::string(40, 'x')).size(), 107u)
        << "at most 32 bytes are copied";
}

// Answer 84 reaches clients outside the couple too. Text 3164 appears for anyone's ring, while
// 3182 is added when the names are those of the own couple.
TEST_F(MarriageTest, RingAnswersNameTheOwnCoupleOnly) {
    Answer(84, 0, 0, 0, "Ann", "Bob");
    EXPECT_EQ(LineTexts(), std::vector<int>{3164});
    lines.clear();
    Answer(84);
    EXPECT_EQ(LineTexts(), (std::vector<int>{3164, 3182}));
    lines.clear();
    Answer(87);
    EXPECT_EQ(LineTexts(), std::vector<int>{260});
}

// --- the ceremony ---

TEST_F(MarriageTest, TheOpeningWaitsForBothPartnersAndSavesTheOptions) {
    // Just one partner is present at first, so the time spent waiting must not start the ceremony.
    // When Suri appears, one further millisecond is enough, because the delay has already run out.
    actors["Hero"];
    Answer(74);
    EXPECT_EQ(Wedding().state, 1);
    Frame(1501);
    Frame(5000);
    EXPECT_EQ(Wedding().step, 0) << "Suri is out of sight: the opening waits";
    EXPECT_TRUE(layouts.empty());
    actors["Suri"];
    Frame(1);
    EXPECT_EQ(Wedding().step, 1);
    EXPECT_EQ(layouts, std::vector<int>{1});
    EXPECT_EQ(MovementLock, 1);
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back(), (std::pair<std::string, int>{"Hero weds Suri", 14000}));
    // The fixture starts with 7 and 9; the ceremony replaces them with its own values and sends
    // the options once.
    EXPECT_EQ(byte60, 0);
    EXPECT_EQ(word58, 1);
    EXPECT_EQ(optionSends, 1);
    EXPECT_EQ(costumes, std::vector<uint32_t>{16900298});
    EXPECT_EQ(music, std::vector<std::string>{"C:\\game\\datas\\music\\MarriageEastBack.mp3"});
    EXPECT_EQ(Wedding().cue, 21);
}

// The same answers run twice under different own names. The role is read from the current name, so
// changing it in mid-test turns the guest's client into a partner's.
TEST_F(MarriageTest, AGuestSendsNothingAndNoOnTheFirstFrameWaitsForTheSecond) {
    std::strcpy(OwnCharacterInfo().name, "Guest");
    actors["Guest"];
    Open74();
    EXPECT_EQ(optionSends, 0) << "a guest keeps its options";
    EXPECT_TRUE(costumes.empty());
    Answer(75, 1);
    // Eight frames of 15 seconds are two minutes, during which a partner's client would have sent
    // its walk request.
    for (int i = 0; i < 8; ++i)
        Frame(15000);
    Answer(75, 2);
    for (int i = 0; i < 8; ++i)
        Frame(15000);
    Answer(77, 1);
    Frame(1001);
    for (int id : {0, 2, 3})
        Wedding().OnMessage(1012, id, 0);
    EXPECT_TRUE(sent.empty()) << "no request 18 or 20 from a guest";
    std::strcpy(OwnCharacterInfo().name, "Hero");
    Answer(77, 1);
    Frame(1001);
    EXPECT_TRUE(Wedding().agree[0]->visible);
    // Button 1 is the no of the first question and just brings up the second. Button 3 is the no
    // there, and it sends request 20 with 0 as the last argument checked.
    Wedding().OnMessage(1012, 1, 0);
    EXPECT_TRUE(sent.empty()) << "no on frame 1 sends nothing";
    EXPECT_TRUE(Wedding().agree[1]->visible);
    Wedding().OnMessage(1012, 3, 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Sent(0).command, 20);
    EXPECT_EQ(Sent(0).args[3], 1);
    EXPECT_EQ(Sent(0).args[4], 0);
}

// Costumes and options go to the fixture's recorders, so the one packet in sent is the walk's
// request. Its argument 1 matches the 1 in answer 75.
TEST_F(MarriageTest, TheWalksSendRequest18FromThePartnersOwnClient) {
    Open74();
    Answer(75, 1);
    EXPECT_EQ(Wedding().state, 2);
    for (int i = 0; i < 6; ++i)
        Frame(11000);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Sent(0).command, 18);
    EXPECT_EQ(Sent(0).args[3], 1);
    EXPECT_TRUE(Wedding().IsCeremonyActor("Hero"));
    EXPECT_FALSE(Wedding().IsCeremonyActor("Suri"));
    EXPECT_TRUE(Wedding().IsCeremonyPartner("Suri"));
    // Once a partner can no longer be found, a single frame ends the ceremony, with a notice
    // joined from texts 3032 and 3033.
    actors.erase("Suri");
    Frame(1);
    EXPECT_EQ(Wedding().state, 0) << "a partner out of sight cancels";
    EXPECT_EQ(notices.back().first, "in 1 min[3033]");
}

TEST_F(MarriageTest, EveryEndingRestoresBothOptions) {
    // 82, the end of state 13, a cancel (83) and leaving the hall map.
    for (int ending : {0, 1, 2, 3}) {
        // Each round starts from the same options and map, because the ceremony before it has
        // changed them and the last ending leaves the hall.
        byte60 = 7;
        word58 = 9;
        map = 9001;
        Open74();
        ASSERT_EQ(byte60, 0);
        notices.clear();
        if (ending == 0) {
            Answer(82);
        } else if (ending == 1) {
            // This ending needs time: the frames run through its waits until step 3, whereas the
            // other three endings take effect at the answer or at the next frame.
            Answer(83, 1, 1);
            Frame(3001);
            Frame(5001);
            Frame(1);
            EXPECT_EQ(Wedding().step, 3);
        } else if (ending == 2) {
            Answer(83, 0);
        } else {
            map = 101;
            Frame(1);
            EXPECT_TRUE(notices.empty()) << "leaving the map shows no notice";
        }
        EXPECT_EQ(Wedding().state, 0) << ending;
        EXPECT_FALSE(Wedding().CeremonyViewOn()) << ending;
        EXPECT_EQ(MovementLock, 0) << ending;
        EXPECT_EQ(byte60, 7) << ending;
        EXPECT_EQ(word58, 9) << ending;
    }
}

// The hall's door (map event 0) is open while no ceremony runs and closed while one does; it is
// moved once a change, not every frame (each move replays the event's camera), and again on
// coming back to a hall map.
TEST_F(MarriageTest, TheHallDoorMovesOnlyWhenTheCeremonyStartsOrEnds) {
    // Collects one entry per door movement, true for open. Repeated frames without a change must
    // add nothing.
    std::vector<bool> doors;
    MarriageWorld().hallEvent = [&doors](bool open) { doors.push_back(open); };
    Frame(1);
    Frame(1);
    EXPECT_EQ(doors, std::vector<bool>{true});
    Open74();
    Frame(1);
    EXPECT_EQ(doors, (std::vector<bool>{true, false}));
    Answer(82);
    Frame(1);
    Frame(1);
    EXPECT_EQ(doors, (std::vector<bool>{true, false, true}));
    // No ceremony runs on either side of the trip, yet the door is opened again on return, so the
    // list ends with two opens in a row.
    map = 101;
    Frame(1);
    map = 9001;
    Frame(1);
    EXPECT_EQ(doors, (std::vector<bool>{true, false, true, true}));
}

TEST_F(MarriageTest, AfterCeremonyNoticesFollowAnEndButNotACancel) {
    Open74();
    Answer(82);
    notices.clear();
    // The first notice needs more than 240000 ms after the end, so this frame stays silent and the
    // next millisecond brings it. The second notice follows in the same way after another 45000
    // ms.
    Frame(240000);
    EXPECT_TRUE(notices.empty());
    Frame(1);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, "in 1 min[3033]");
    Frame(45000);
    Frame(1);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1].first, "[3034]");
    Open74();
    Answer(83, 3);
    // The cancel shows a notice of its own, so the list is cleared after it and not before.
    notices.clear();
    Frame(300000);
    EXPECT_TRUE(notices.empty()) << "no after-ceremony notices after a cancel";
}

// Codes 84 and 63 belong to other windows, and the answer 74 is one byte short of the 74 it needs.
// None of them may start a ceremony.
TEST_F(MarriageTest, AnswersOutsideTheCeremonyCodesAndShortPacketsChangeNothing) {
    Answer(84);
    Answer(63);
    Answer(74, 0, 0, 0, "Hero", "Suri", 73);
    EXPECT_EQ(Wedding().state, 0);
    Answer(83, 2);
    EXPECT_TRUE(layouts.empty()) << "a cancel without a ceremony does nothing";
    EXPECT_EQ(optionSends, 0);
    EXPECT_EQ(MovementLock, 0);
}

// --- camera, fades, overlays, music ---

TEST_F(MarriageTest, AGuestsEscapeDropsTheViewAndAPartnerKeepsIt) {
    // A partner may not leave the view, but a guest may: layout, camera cue and camera go back
    // while the ceremony itself runs on. The view's fades and overlays then stand still, and
    // notices still arrive.
    Open74();
    EXPECT_FALSE(Wedding().LeaveCeremonyView()) << "a partner stays in the view";
    std::strcpy(OwnCharacterInfo().name, "Guest");
    ASSERT_TRUE(Wedding().LeaveCeremonyView());
    EXPECT_EQ(layouts.back(), 0);
    EXPECT_EQ(Wedding().cue, 0);
    EXPECT_GE(cameraBacks, 1);
    notices.clear();
    Answer(79);
    // 1500 ms would be ample for the 250 ms fade if the view were on, so staying in state 8 shows
    // that the fade is held.
    for (int i = 0; i < 5; ++i)
        Frame(300);
    EXPECT_EQ(Wedding().state, 8) << "the fade does not progress outside the view";
    Wedding().OnMessage(2, 0, 0);
    EXPECT_TRUE(overlays.empty());
    Answer(81);
    Frame(2001);
    Frame(1001);
    EXPECT_FALSE(notices.empty()) << "notices still come";
}

// Darkening takes 250 ms, so 100 ms give 255 * 100 / 250 = 102, and 125 ms give 127 after rounding
// down. Past the end the value is held at 255.
TEST_F(MarriageTest, FadesRestartAtZeroAndTheRingPictureStandsAboveTheChat) {
    Open74();
    Answer(79);
    Frame(100);
    EXPECT_EQ(Wedding().alpha, 102);
    Wedding().StartFade(0);
    EXPECT_EQ(Wedding().alpha, 0) << "a fade during darkening restarts at zero";
    Frame(125);
    Wedding().OnMessage(2, 0, 0);
    ASSERT_EQ(overlays.size(), 1u);
    EXPECT_EQ(overlays[0].which, 1);
    EXPECT_EQ(overlays[0].alpha, 127) << "a half fade";
    Frame(200);
    EXPECT_EQ(Wedding().alpha, 255);
    // Full darkness lasts until the following frame, which changes to state 9 and starts the fade
    // back. The picture is thus exchanged while the screen is black.
    Frame(1);
    EXPECT_EQ(Wedding().state, 9);
    EXPECT_EQ(Wedding().fadeState, 2);
    Frame(1000);
    EXPECT_EQ(Wedding().alpha, 0);
    Frame(1);
    EXPECT_EQ(Wedding().fadeState, 0);
    overlays.clear();
    Wedding().OnMessage(2, 0, 0);
    ASSERT_EQ(overlays.size(), 1u);
    EXPECT_EQ(overlays[0].which, 0);
    EXPECT_EQ(overlays[0].y1, 820) << "80 pixels above the chat box";
}

TEST_F(MarriageTest, CuesFollowAPartnerInSightAndChainThroughFades) {
    Open74();
    actors["Hero"].pos[0] = 3;
    actors["Hero"].pos[1] = 1;
    actors["Hero"].pos[2] = 4;
    // The target stands 8 above the followed character: its height of 1 gives 9, and x is taken
    // over as it is.
    Wedding().SetCameraCue(22);  // follows the first partner
    EXPECT_FLOAT_EQ(looks.back()[3], 3);
    EXPECT_FLOAT_EQ(looks.back()[4], 9);
    Wedding().SetCameraCue(1);
    // Half way at 4250 ms means that cue 1 lasts 8500 ms: (51 + 10) / 2 = 30.5. The next frame
    // passes the end and starts the fade that leads to cue 2.
    Frame(4250);
    EXPECT_FLOAT_EQ(looks.back()[4], 30.5f) << "half way down from 51 to 10";
    Frame(4251);
    EXPECT_EQ(Wedding().fadeState, 1) << "cue 1 ends in a fade to cue 2";
    Frame(250);
    Frame(1);
    EXPECT_EQ(Wedding().cue, 2);
    EXPECT_EQ(CameraCueRow(28).ms, 50000);
    EXPECT_EQ(CameraCueRow(14).ms, 50000);
    EXPECT_EQ(CameraCueRow(99).eyeStart[1], 80);
    EXPECT_EQ(CameraCueRow(4).follow, 1);
    // Starts as true so that the call has to clear it, since cue 7 goes over to 8 without a fade.
    // A result of 0 means that no cue follows.
    bool fade = true;
    EXPECT_EQ(NextCameraCue(7, &fade), 8);
    EXPECT_FALSE(fade);
    EXPECT_EQ(NextCameraCue(2, &fade), 0);
}

// Cue 4 is a following cue, but its character has been removed. The camera must then fall back to
// the row's own path instead of keeping an old position.
TEST_F(MarriageTest, FollowModeWithThePartnerOutOfSightFollowsThePath) {
    Open74();
    map = 9101;
    Wedding().SetCameraCue(4);
    actors.erase("Hero");
    Frame(6000);
    EXPECT_FLOAT_EQ(looks.back()[4], 15) << "the default path's target";
}

TEST_F(MarriageTest, TheMusicIndexPicksItsFile) {
    const char* files[4] = {"MarriageEastBack", "MarriageWestBack", "MarriageEastGetIn",
                            "MarriageWestGetIn"};
    for (int i = 0; i < 4; ++i) {
        music.clear();
        Wedding().PlayCeremonyMusic(i);
        ASSERT_EQ(music.size(), 1u);
        EXPECT_EQ(music[0], std::string("C:\\game\\datas\\music\\") + files[i] + ".mp3");
    }
    music.clear();
    const int before = stops;
    // Index 4 has no file. The music that is playing is stopped all the same, and nothing new
    // begins.
    Wedding().PlayCeremonyMusic(4);
    EXPECT_TRUE(music.empty());
    EXPECT_EQ(stops, before + 1);
}

}  // namespace

// The West hall's second partner carries the hand prop while the ceremony runs, only when it
// wears the ceremony costume and the local character wears the second partner's West costume;
// the ending takes it away.
TEST_F(MarriageTest, TheWestHallsSecondPartnerCarriesThePropOnlyInCostume) {
    // The first case meets all three conditions, and each of the others drops one: the hall, the
    // partner's look, or the own costume.
    struct Case {
        int map;
        bool look, wears, carries;
    };
    for (const Case& c : {Case{9201, true, true, true}, Case{9001, true, true, false},
                          Case{9201, false, true, false}, Case{9201, true, false, false}}) {
        std::map<std::string, int> attached, cleared;
        std::vector<uint32_t> asked;
        MarriageLinks& l = MarriageWorld();
        l.costumeLook = [&](OBJECT* o) { return c.look && o == &actors["Suri"]; };
        l.ownWears = [&](uint32_t item) {
            asked.push_back(item);
            return c.wears && item == 26900284u;
        };
        const auto who = [&](OBJECT* o) { return o == &actors["Suri"] ? "Suri" : "other"; };
        l.attachProp = [&](OBJECT* o) { ++attached[who(o)]; };
        l.clearProp = [&](OBJECT* o) { ++cleared[who(o)]; };
        map = c.map;
        Open74();
        Frame(1);
        EXPECT_EQ(attached["Suri"] > 0, c.carries) << c.map << c.look << c.wears;
        EXPECT_EQ(attached["other"], 0);
        // The own costume matters just when the hall and the partner's look already fit, so the
        // question is checked in those cases alone.
        if (c.map == 9201 && c.look) {
            ASSERT_FALSE(asked.empty());
            EXPECT_EQ(asked.back(), 26900284u);
        }
        EXPECT_EQ(cleared["Suri"], 0) << "kept while the ceremony runs";
        // The ending clears the prop in every case, even where none was attached, so the clearing
        // does not depend on the conditions still holding.
        Answer(82);
        EXPECT_EQ(Wedding().state, 0);
        EXPECT_GE(cleared["Suri"], 1) << c.map;
        attached.clear();
        Frame(1);
        EXPECT_EQ(attached["Suri"], 0) << "no prop after the ceremony";
        // The lambdas refer to this round's local maps and vector, so they are removed before
        // those go out of scope.
        l.costumeLook = nullptr;
        l.ownWears = nullptr;
        l.attachProp = nullptr;
        l.clearProp = nullptr;
    }
}
