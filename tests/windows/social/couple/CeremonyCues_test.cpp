// The wedding cue file: the rows it gives the ceremony's camera, the lines it skips, and the
// ceremony window reading it from the install when it is made.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "MarriageFixture.h"
#include "app/ImeView.h"
#include "character/Pinokio.h"
#include "platform/fs/FileSystem.h"
#include "ui/NoticeChat.h"
#include "windows/hud/InterNotice.h"
#include "windows/hud/NoticeInstall.h"
#include "windows/social/couple/CoupleInstall.h"

namespace {

using marriagetest::MarriageTest;
using S = InterfaceWindowSlot;

std::vector<CeremonyCuePoints> Parse(const std::string& text, int* skipped) {
    return ParseCeremonyCueFile(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                                skipped);
}

TEST(CeremonyCueFile, KeepsWholeRowsOfTheFileCuesAndSkipsEveryOtherLine) {
    const std::string good = "3 1 2 3 4 5 6 7 8 9 10 11 12";
    struct Case {
        std::string line;
        bool kept;
    };
    const Case cases[] = {
        {good, true},
        {"47\t-1.5 2 3 4 5 6 7 8 9 10 11 -100000   # the last cue", true},
        {"16 1 2 3 4 5 6 7 8 9 10 11 12\r", true},
        {"1 1 2 3 4 5 6 7 8 9 10 11 12", false},   // cue 1 is built in
        {"14 1 2 3 4 5 6 7 8 9 10 11 12", false},  // 14 and 15 are the default row
        {"48 1 2 3 4 5 6 7 8 9 10 11 12", false},
        {"-3 1 2 3 4 5 6 7 8 9 10 11 12", false},
        {"3 1 2 3 4 5 6 7 8 9 10 11", false},        // eleven numbers
        {"3 1 2 3 4 5 6 7 8 9 10 11 12 13", false},  // thirteen
        {"3 1 2 3 4 5 6 7 8 9 10 11 nan", false},
        {"3 1 2 3 4 5 6 7 8 9 10 11 inf", false},
        {"3 1 2 3 4 5 6 7 8 9 10 11 100001", false},
        {"3 1 2 3 4 5 6 7 8 9 10 11 12x", false},
        {"3 1,2 3 4 5 6 7 8 9 10 11 12", false},
        {"3x 1 2 3 4 5 6 7 8 9 10 11 12", false},
        {"99999999999999999999 1 2 3 4 5 6 7 8 9 10 11 12", false},
        {good + std::string(1, '\0') + " 1", false},
        {good + std::string(300, ' '), false},  // longer than a line may be
    };
    for (const Case& c : cases) {
        int skipped = -1;
        const auto rows = Parse("# a comment\n\n   \n" + c.line + "\n", &skipped);
        EXPECT_EQ(rows.size(), c.kept ? 1u : 0u) << c.line;
        EXPECT_EQ(skipped, c.kept ? 0 : 1) << c.line;
    }
    int skipped = -1;
    const auto rows = Parse("47\t-1.5 2 3 4 5 6 7 8 9 10 11 -100000", &skipped);
    ASSERT_EQ(rows.size(), 1u) << "a last line without its end is a row";
    EXPECT_EQ(rows[0].cue, 47);
    EXPECT_FLOAT_EQ(rows[0].points[0], -1.5f);
    EXPECT_FLOAT_EQ(rows[0].points[11], -100000.0f);

    // A later row of a cue replaces the earlier; only the file's head is read.
    const auto twice = Parse(good + "\n3 9 9 9 9 9 9 9 9 9 9 9 9\n", &skipped);
    ASSERT_EQ(twice.size(), 1u);
    EXPECT_FLOAT_EQ(twice[0].points[0], 9.0f);
    const std::string big = std::string(70 * 1024, '\n') + good + "\n";
    EXPECT_TRUE(Parse(big, &skipped).empty());
    EXPECT_TRUE(ParseCeremonyCueFile(nullptr, 10, &skipped).empty());
}

TEST(CeremonyCueFile, TheRowsGiveTheirPointsAndKeepTheTimings) {
    CeremonyCuePoints row;
    row.cue = 4;
    for (int i = 0; i < 12; ++i)
        row.points[i] = static_cast<float>(i + 1);
    CeremonyCuePoints notAFileCue = row;
    notAFileCue.cue = 2;
    SetCeremonyCues({row, notAFileCue});
    const CeremonyCameraCue& four = CameraCueRow(4);
    EXPECT_FLOAT_EQ(four.eyeStart[0], 1);
    EXPECT_FLOAT_EQ(four.targetStart[2], 6);
    EXPECT_FLOAT_EQ(four.eyeEnd[1], 8);
    EXPECT_FLOAT_EQ(four.targetEnd[2], 12);
    EXPECT_EQ(four.follow, 1);
    EXPECT_EQ(four.ms, 12000);
    EXPECT_FLOAT_EQ(CameraCueRow(2).eyeStart[0], -21) << "cue 2 is built in";
    EXPECT_FLOAT_EQ(CameraCueRow(5).eyeStart[1], 80) << "a cue without a row: the default";
    SetCeremonyCues({});
    EXPECT_FLOAT_EQ(CameraCueRow(4).eyeStart[1], 80);
}

// A client folder beside the install's datas folder, the working directory while it lives.
class CueInstall {
public:
    CueInstall() {
        std::random_device rd;
        root_ = std::filesystem::temp_directory_path() / ("cue_test_" + std::to_string(rd()));
        std::filesystem::create_directories(root_ / "client");
        std::filesystem::create_directories(root_ / "datas" / "Scriptor");
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(root_ / "client");
        platform::fs::InvalidateCache();
    }
    ~CueInstall() {
        std::filesystem::current_path(previous_);
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
        platform::fs::InvalidateCache();
    }
    void Write(const std::string& text) const {
        std::ofstream(root_ / "datas" / "Scriptor" / "WeddingCue.txt", std::ios::binary) << text;
        platform::fs::InvalidateCache();
    }

private:
    std::filesystem::path root_, previous_;
};

// The ceremony window made in an install with the cue file plays the file's shot for cue 3.
TEST_F(MarriageTest, TheCeremonyPlaysTheInstallsHallShots) {
    {
        CueInstall install;
        install.Write("# hall 9101\n3 11 12 13 14 15 16 21 22 23 24 25 26\n3 broken\n");
        InterMarriageWeding made(nullptr);  // the broken line is skipped, the row stays
    }
    Open74();
    Wedding().SetCameraCue(3);
    ASSERT_FALSE(looks.empty());
    EXPECT_FLOAT_EQ(looks.back()[0], 11);
    EXPECT_FLOAT_EQ(looks.back()[3], 14);
    Frame(4000);  // half of cue 3's 8000 ms
    EXPECT_FLOAT_EQ(looks.back()[0], 16);
    EXPECT_FLOAT_EQ(looks.back()[5], 21);
    SetCeremonyCues({});
}

// The characters ask the ceremony which of them walk it and which are its partners.
TEST_F(MarriageTest, TheCharactersAskTheCeremonyForItsWalkersAndPartners) {
    const MarriageLinks fakeLinks = MarriageWorld();
    InstallCoupleWindows();
    MarriageWorld() = fakeLinks;
    const PinokioWindowLinks& w = PinokioWindows();
    ASSERT_TRUE(w.ceremonyActor && w.ceremonyPartner);
    EXPECT_FALSE(w.ceremonyPartner("Suri")) << "no ceremony yet";
    Open74();
    Answer(75, 1);
    ASSERT_EQ(Wedding().state, 2);
    EXPECT_TRUE(w.ceremonyActor("Hero"));
    EXPECT_FALSE(w.ceremonyActor("Suri")) << "the second partner walks in state 3";
    EXPECT_TRUE(w.ceremonyPartner("Suri"));
    EXPECT_FALSE(w.ceremonyPartner("Ann"));
    EXPECT_FALSE(w.ceremonyActor(nullptr));
}

// The ceremony's prop links reach the character: its costume-look flag, and the prop cleared
// (a character without a model takes no prop).
TEST_F(MarriageTest, ThePropLinksAskAndClearTheCharacter) {
    const MarriageLinks fakeLinks = MarriageWorld();
    InstallCoupleWindows();
    const MarriageLinks installed = MarriageWorld();
    MarriageWorld() = fakeLinks;
    ASSERT_TRUE(installed.costumeLook && installed.ownWears && installed.attachProp &&
                installed.clearProp);
    Pinokio groom;
    EXPECT_FALSE(installed.costumeLook(&groom));
    groom.m_ceremonyCostumeLook = true;
    EXPECT_TRUE(installed.costumeLook(&groom));
    installed.attachProp(&groom);
    EXPECT_FALSE(groom.m_propFlag) << "no model, no prop";
    groom.m_propFlag = true;
    installed.clearProp(&groom);
    EXPECT_FALSE(groom.m_propFlag);
    marriagetest::FakeActor notACharacter;
    EXPECT_FALSE(installed.costumeLook(&notACharacter));
    installed.clearProp(&notACharacter);
    EXPECT_FALSE(installed.ownWears(26900284u)) << "nothing worn";
}

// The ring's text still in the keyboard's input (the box empty while it has the focus) goes
// with request 21 through the installed link.
TEST_F(MarriageTest, TheRingSendsTheTextStillBeingTyped) {
    const MarriageLinks fakeLinks = MarriageWorld();
    InstallCoupleWindows();
    const MarriageLinks installed = MarriageWorld();
    MarriageWorld() = fakeLinks;
    ASSERT_TRUE(installed.imeText);
    MarriageWorld().imeText = installed.imeText;
    CImeView view;
    Ring().Open(true);
    std::snprintf(view.text, sizeof view.text, "%s", "tron doi");
    Ring().OnMessage(1012, 0, 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 75u + 8u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent[0].data()) + 74), "tron doi");
}

// A facing the ceremony asks for turns the character from point A toward point B.
TEST_F(MarriageTest, AFacingTurnsTheCharacterFromOnePointTowardTheOther) {
    const MarriageLinks fakeLinks = MarriageWorld();
    InstallCoupleWindows();
    const auto turn = MarriageWorld().turn;
    MarriageWorld() = fakeLinks;
    ASSERT_TRUE(turn);
    Pinokio bride;
    bride.m_position = {0, 2, 0};
    turn(&bride, -10, -101, -10, 34);
    EXPECT_EQ(bride.m_poseBlendActive, 1);
    const platform::gfx::D3DXMATRIX aisle = MakeFacingMatrix({-10, 2, -101}, {-10, 2, 34});
    const platform::gfx::D3DXMATRIX back = MakeFacingMatrix({-10, 2, 34}, {-10, 2, -101});
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(bride.m_targetFacing.m[r][c], aisle.m[r][c]) << r << " " << c;
    EXPECT_NE(aisle.m[2][2], back.m[2][2]) << "the two ways face apart";
    turn(nullptr, 0, 0, 1, 1);  // no character: nothing
}

// The partner's own client walks its character to a hall point as a click would: the walk is
// reported to the server.
TEST_F(MarriageTest, TheOwnWalkIsAMoveOrderOfTheOwnCharacter) {
    const MarriageLinks fakeLinks = MarriageWorld();
    InstallCoupleWindows();
    const auto moveOwnTo = MarriageWorld().moveOwnTo;
    MarriageWorld() = fakeLinks;
    ASSERT_TRUE(moveOwnTo);
    Pinokio me;
    me.objectId = 99;  // not the own id: the order is taken without a path search
    fakes::FakeLocalPlayer own(&me);
    SetLocalPlayer(&own);
    moveOwnTo(-10, 34);
    SetLocalPlayer(&player);
    EXPECT_EQ(me.m_action.state, 1u);
    EXPECT_FLOAT_EQ(me.m_action.x, -10);
    EXPECT_FLOAT_EQ(me.m_action.z, 34);
    EXPECT_EQ(me.m_moveReportDue, 1) << "the walk is reported";
    moveOwnTo(5, 5);  // the own player is no character here: nothing
    EXPECT_FLOAT_EQ(me.m_action.x, -10);
}

// The ceremony view moves the notice line above the chat's message list, and back.
TEST_F(MarriageTest, TheCeremonyViewMovesTheNoticeLine) {
    manager.reset();
    windows.Ops(S::kInterNotice) = NoticeWindowOps();
    windows.Apply();
    Build();
    Record("Suri");
    const auto savedTop = NoticeLinks().messageListTop;
    NoticeLinks().messageListTop = [] { return 500; };
    const MarriageLinks fakeLinks = MarriageWorld();
    InstallCoupleWindows();
    const auto layout = MarriageWorld().setCeremonyLayout;
    MarriageWorld() = fakeLinks;
    MarriageWorld().setCeremonyLayout = layout;
    NoticeChat* line = manager->WindowAs<InterNotice>(S::kInterNotice)->chat;
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->y, kNoticeLineY);
    Open74();
    EXPECT_EQ(line->style, 1);
    EXPECT_EQ(line->y, 400);
    Answer(83);  // a cancel ends the view
    Frame(1);
    EXPECT_EQ(line->style, 0);
    EXPECT_EQ(line->y, kNoticeLineY);
    NoticeLinks().messageListTop = savedTop;
}

}  // namespace
