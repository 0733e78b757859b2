/*
 * Builds the main HUD window on a shell with a chosen screen size, sends it messages, and compares
 * the places, visibility and timers of its child windows with fixed numbers. Shared layout tables
 * and flags are reset before a test body starts, and the screen size is stored before the window
 * is constructed, because construction already lays it out. Time comes from a manual clock, so a
 * test reaches a deadline by moving the clock and then sending message 8, the update.
 */
#include "framework/FrameClock.h"
#include "windows/hud/InterMAIN.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "HudFixture.h"
#include "fakes/RecordingObject.h"
#include "core/Texture.h"
#include "platform/base/Clock.h"
#include "platform/base/DebugOutput.h"
#include "ui/ButtonClass.h"
#include "ui/GageBar.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "windows/manager/IFManager.h"
#include "windows/manager/WindowPositions.h"

namespace {

using hudtest::HudShell;

// The member fresh stands first because members are constructed in declaration order, so the
// globals are reset before the folder, clock and shell set themselves up. A hud made in a test
// body dies before the fixture does, which keeps the pointer to saved valid for the hud's whole
// life.
class Hud : public ::testing::Test {
protected:
    struct Fresh {
        Fresh() {
            fakes::ResetFrameworkState();
            AscLayout = 0;
            DanStatusBox = MusicianStatusBox = 0;
            // The asc switch writes 26 into this global table, so a test that ended in the asc
            // layout would otherwise shift the buttons of the next one.
            for (int i = 0; i < kMainButtonCount; ++i)
                MainButtonPos[i].y = 18;
        }
    } fresh;
    // A link can hold a lambda that captures a test's local by reference, such as the ready
    // counter, so it must not live on into the next test.
    ~Hud() override { HudWorld() = HudWorldLinks{}; }
    std::unique_ptr<InterMAIN> Make(int w, int h, int statusX = 300, int statusY = 200) {
        shell.screenW = w;
        shell.screenH = h;
        return std::make_unique<InterMAIN>(statusX, statusY, 0, nullptr, &saved);
    }
    hudtest::InstallFolder folder;
    platform::base::ManualClock clock{5000};
    platform::base::ScopedClock scoped{clock};
    HudShell shell;
    WindowPosEntry saved;
};

// Widths 1152 and 1366 use the 1024 bitmap set, so the bar is narrower than the screen there.
// pageX holds after construction and pageXLater after a relayout; they differ at 960 alone, 555
// against 565.
struct WidthCase {
    int width;
    int barWidth;  // of the bitmap the width uses
    int pageX, pageXLater;
    int recovery1, recovery2;  // left x of the two recovery frames after a relayout
};

TEST_F(Hud, LaysOutEveryScreenWidthFromItsBitmapSet) {
    const WidthCase cases[] = {
        {800, 800, 405, 405, 230, 390},      {960, 960, 555, 565, 290, 450},
        {1024, 1024, 629, 629, 362, 522},    {1088, 1088, 693, 693, 372, 532},
        {1152, 1024, 757, 757, 362, 522},    {1280, 1280, 885, 885, 490, 650},
        {1360, 1360, 965, 965, 530, 690},    {1366, 1024, 971, 971, 362, 522},
        {1600, 1600, 1205, 1205, 650, 810},  {1680, 1680, 1285, 1285, 690, 850},
        {1920, 1920, 1525, 1525, 810, 970},
    };
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(c.width);
        const int H = 900;
        auto hud = Make(c.width, H);
        InterWindow* bar = hud->m_pMainBar;
        EXPECT_EQ(bar->x, 0);
        EXPECT_EQ(bar->width, c.barWidth);
        EXPECT_EQ(bar->y, H - bar->height);
        // The gauges of the same set: as wide as the bar, at (0, 4); the asc gauge hidden.
        EXPECT_EQ(hud->m_pExpGage->width, c.barWidth);
        EXPECT_EQ(hud->m_pExpGage->y, 4);
        EXPECT_STREQ(hud->m_pExpGage->gageName, "exp");
        EXPECT_EQ(hud->m_pAscGage->width, c.barWidth);
        EXPECT_EQ(hud->m_pAscGage->visible, 0u);
        EXPECT_EQ(hud->m_pQuickUp->x, c.pageX);
        EXPECT_EQ(hud->m_pQuickUp->y, 13);
        EXPECT_EQ(hud->m_pQuickDown->y, 38);
        EXPECT_EQ(hud->pageLeft, c.pageX);
        EXPECT_EQ(hud->pageTop, 23);
        for (int i = 0; i < kMainButtonCount; ++i) {
            const ButtonClass* b = hud->m_pMainButton[i];
            EXPECT_EQ(b->id, i + 1);
            EXPECT_EQ(b->x, MainButtonPos[i].x);
            EXPECT_EQ(b->y, 18);
            EXPECT_EQ(b->width, 25);
            EXPECT_EQ(b->height, 26);
        }
        for (int i = 0; i < kQuickSlotCount; ++i) {
            // Places count from the right end of the bar, and slots ten apart share one entry:
            // slot 29 uses entry 9. After the relayout below, its label stands at bar width - 46,
            // which is 754 on the 800 bar.
            const int x = c.barWidth + QuickSlotPos[i % 10].x;
            EXPECT_EQ(hud->quickSlotRect[i].x, x);
            EXPECT_EQ(hud->quickSlotRect[i].y, 14);
            const TextBox* label = hud->m_pQuickCount[i];
            EXPECT_EQ(label->x, x);
            EXPECT_EQ(label->y, 34);
            EXPECT_EQ(label->width, 32);
            EXPECT_EQ(label->height, 12);
            EXPECT_EQ(label->visible, 0u);
        }
        EXPECT_EQ(hud->m_pBuffFrame->x, c.width - 195);
        EXPECT_EQ(hud->m_pBuffFrame->y, H - bar->height - 384);
        EXPECT_EQ(hud->m_pDebuffFrame->x, c.width - 350);
        EXPECT_EQ(hud->m_pDebuffFrame->y, 30);
        // Construction and relayout place these frames by different rules. At width 800 they start
        // at 250 and 400 and end at 230 and 390, 160 apart: 140 of width and a gap of 20.
        EXPECT_EQ(hud->m_pRecoveryFrame1->x, c.width / 2 - 150);
        EXPECT_EQ(hud->m_pRecoveryFrame2->x, c.width / 2);

        // The relayout takes the status box from its starting place (300, 200) to (1, 1), so a
        // place chosen earlier does not survive a change of screen size.
        hud->OnMessage(kMsgScreenSizeChanged, 0, 0);
        EXPECT_EQ(hud->m_pQuickUp->x, c.pageXLater);
        EXPECT_EQ(hud->pageLeft, c.pageXLater);
        EXPECT_EQ(hud->m_pStatusBox->x, 1);
        EXPECT_EQ(hud->m_pStatusBox->y, 1);
        EXPECT_EQ(bar->y, H - bar->height);
        EXPECT_EQ(hud->m_pRecoveryFrame1->x, c.recovery1);
        EXPECT_EQ(hud->m_pRecoveryFrame2->x, c.recovery2);
        EXPECT_EQ(hud->m_pRecoveryFrame1->y, 45);
        EXPECT_EQ(hud->m_pRecoveryFrame1->width, 140);
        EXPECT_EQ(hud->m_pQuickCount[29]->x, c.barWidth - 46);
        EXPECT_EQ(hud->m_pNoticeFrame->x, c.width - 252 - 1);
    }
}

TEST_F(Hud, SlotTablesKeepTheirOddPlaces) {
    EXPECT_EQ(DebuffSlotPos[14].x, 2);
    EXPECT_EQ(DebuffSlotPos[14].y, 74);
    // Entry 13 is two pixels lower than entry 14. Computing the table as an even grid would lose
    // that difference.
    EXPECT_EQ(DebuffSlotPos[13].y, 76);
    EXPECT_EQ(BuffSlotPos[0].x, 146);
    EXPECT_EQ(BuffSlotPos[0].y, 335);
    EXPECT_EQ(BuffSlotPos[49].x, 2);
    EXPECT_EQ(BuffSlotPos[49].y, 2);
    EXPECT_EQ(BuffSlotPos[19].x, 110);
}

TEST_F(Hud, ButtonTipsAreCutTo63Characters) {
    // Both strings exceed the limit of 63. The tips are filled while the window is built, so the
    // texts must be set before Make.
    const std::string longTitle(100, 'T'), longText(150, 'x');
    hudtest::SetInterfaceText(1373, longTitle.c_str());
    hudtest::SetInterfaceText(1374, longText.c_str());
    hudtest::SetInterfaceText(168, "Options");
    auto hud = Make(1024, 768);
    EXPECT_EQ(std::strlen(MainButtonTips[0].title), 63u);
    EXPECT_EQ(std::strlen(MainButtonTips[0].text), 63u);
    EXPECT_EQ(std::string(hud->m_pMainButton[0]->toolTip.lines[0]), longTitle.substr(0, 63));
    EXPECT_EQ(std::string(hud->m_pMainButton[0]->toolTip.lines[1]), longText.substr(0, 63));
    EXPECT_STREQ(MainButtonTips[12].text, "Options");
    EXPECT_EQ(MainButtonTips[13].title[0], '\0');
}

// The status box is 180 x 48, and an axis on which it would not fit falls back to 0 instead of
// being pushed to the edge. With x 845 the right side is 1025 on a 1024 screen, so x becomes 0
// while y stays 200; 844 ends exactly at 1024 and is kept. In the same way y 720 fits a height of
// 768 and 721 does not.
TEST_F(Hud, StatusAndPetBoxesStayOnTheScreen) {
    struct Case {
        int statusX, statusY;
        int boxX, boxY, petX;
    } cases[] = {
        {300, 200, 300, 200, 300},
        {1024 - 180 + 1, 200, 0, 200, 0},  // one pixel past the right edge
        {1024 - 180, 768 - 48, 1024 - 180, 768 - 48, 1024 - 180},
        {10, 768 - 47, 10, 0, 10},
    };
    for (const Case& c : cases) {
        // Packs both coordinates into one number for the failure message: (300, 200) shows as
        // 3000200.
        SCOPED_TRACE(c.statusX * 10000 + c.statusY);
        auto hud = Make(1024, 768, c.statusX, c.statusY);
        EXPECT_EQ(hud->m_pStatusBox->x, c.boxX);
        EXPECT_EQ(hud->m_pStatusBox->y, c.boxY);
        EXPECT_EQ(hud->m_pStatusBox->visible, 1u);
        // The pet box follows the corrected x of the status box, but its y is 38 whatever the
        // status box's y is.
        EXPECT_EQ(hud->m_pPetBox->x, c.petX);
        EXPECT_EQ(hud->m_pPetBox->y, 32 + 6);
        EXPECT_EQ(hud->m_pPetBox->visible, 0u);
        EXPECT_EQ(hud->m_nStatusBoxWidth, 180u);
    }
    // A screen too low for the pet box below its own height puts it at the top.
    auto low = Make(1024, 60);
    EXPECT_EQ(low->m_pPetBox->y, 0);
}

// An on message adds its offsets to the current places instead of setting them: y grows by 8, the
// page buttons' x by 1, and the slots' x shrinks by 1. Sending it twice therefore gives 16, 2 and
// -2, and one off message takes back a single step. A sender must keep on and off in pairs or the
// layout drifts.
TEST_F(Hud, AscSwitchIsRelativeAndOffUndoesOn) {
    auto hud = Make(1024, 768);
    const int labelY = hud->m_pQuickCount[0]->y, slotX = hud->quickSlotRect[0].x;
    const int upX = hud->m_pQuickUp->x, upY = hud->m_pQuickUp->y;
    const int expY = hud->m_pExpGage->y;
    // The 1024 bars of the demo install are both 53 high.
    hud->OnMessage(kMsgAscSwitch, 53, 1);
    EXPECT_EQ(hud->m_pMainBar->y, 768 - 53);
    EXPECT_EQ(hud->m_pMainBar->height, 53);
    EXPECT_EQ(hud->m_pAscGage->visible, 1u);
    EXPECT_TRUE(hud->m_pAscGage->valueTip);
    EXPECT_EQ(hud->m_pStatusBox->width, 215);
    EXPECT_EQ(hud->m_pLevelText->x, 184);
    EXPECT_EQ(hud->m_pStatusBoxBtn->x, 188);
    EXPECT_EQ(hud->m_pScMark->x, 152);
    hud->OnMessage(kMsgAscSwitch, 53, 1);
    EXPECT_EQ(hud->m_pQuickCount[0]->y, labelY + 16);
    EXPECT_EQ(hud->quickSlotRect[0].x, slotX - 2);
    EXPECT_EQ(hud->quickSlotRect[0].y, 14 + 16);
    EXPECT_EQ(hud->m_pQuickUp->x, upX + 2);
    EXPECT_EQ(hud->m_pQuickUp->y, upY + 16);
    EXPECT_EQ(hud->m_pExpGage->y, expY + 16);
    EXPECT_EQ(hud->pageTop, 23 + 16);
    // The main buttons are the exception: their y is set to 26 or 18, so one off message restores
    // them even after two on messages.
    for (int i = 0; i < kMainButtonCount; ++i) {
        EXPECT_EQ(MainButtonPos[i].y, 26);
        EXPECT_EQ(hud->m_pMainButton[i]->y, 26);  // absolute, not moved twice
    }
    hud->OnMessage(kMsgAscSwitch, 53, 0);
    EXPECT_EQ(hud->m_pQuickCount[0]->y, labelY + 8);
    EXPECT_EQ(hud->m_pQuickUp->x, upX + 1);
    EXPECT_EQ(hud->m_pMainButton[0]->y, 18);
    EXPECT_EQ(hud->m_pMainBar->y, 768 - 53);
    EXPECT_EQ(hud->m_pAscGage->visible, 0u);
    EXPECT_EQ(hud->m_pStatusBox->width, 180);
    EXPECT_EQ(hud->m_pLevelText->x, 154);
    EXPECT_EQ(hud->m_pStatusBoxBtn->x, 153);
}

// A relayout starts from the base places and adds the asc offsets once: 405 + 1 gives 406 and 13 +
// 8 gives 21. The slot shifts one pixel left to 420, while its count label stays at 421.
TEST_F(Hud, RelayoutInAscLayoutUsesTheAscBitmapsAndOffsets) {
    AscLayout = 1;
    auto hud = Make(800, 600);
    hud->OnMessage(kMsgScreenSizeChanged, 0, 0);
    EXPECT_EQ(hud->m_pMainBar->height, 68);
    EXPECT_EQ(hud->m_pMainBar->y, 600 - 68);
    EXPECT_EQ(hud->m_pQuickUp->x, 406);
    EXPECT_EQ(hud->m_pQuickUp->y, 21);
    EXPECT_EQ(hud->quickSlotRect[0].x, 800 - 379 - 1);
    EXPECT_EQ(hud->quickSlotRect[0].y, 22);
    EXPECT_EQ(hud->m_pQuickCount[0]->x, 800 - 379);
    EXPECT_EQ(hud->m_pQuickCount[0]->y, 42);
    EXPECT_EQ(hud->m_pExpGage->y, 12);
    EXPECT_EQ(hud->m_pBuffFrame->y, 600 - 60 - 384 - 8);
}

// The picture number is the grade minus 5, so 7 gives sc2_mark.bmp. Grade 12 still gets the fifth
// picture, and grade 5 gets none.
TEST_F(Hud, GradeMarkPicksItsPictureByGrade) {
    auto hud = Make(1024, 768);
    const void* sc1 = shell.Served("..\\datas\\interface\\DATA\\sc1_mark.bmp");
    struct Case {
        int grade;
        const char* picture;  // null: mark unchanged
    } cases[] = {{5, nullptr}, {6, "sc1_mark.bmp"},  {7, "sc2_mark.bmp"}, {8, "sc3_mark.bmp"},
                 {9, "sc4_mark.bmp"}, {10, "sc5_mark.bmp"}, {12, "sc5_mark.bmp"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grade);
        // Clearing the mark first keeps a case from passing on the picture the previous case left
        // behind.
        hud->GradeMark(0);
        hud->m_pScMark->baseImage = nullptr;
        // The grade is captured by value because the link stays installed after this round of the
        // loop.
        HudWorld().ownGrade = [g = c.grade] { return g; };
        hud->OnMessage(kMsgGradeMark, 0, 1);
        if (!c.picture) {
            EXPECT_EQ(hud->m_pScMark->visible, 0u);
            EXPECT_EQ(hud->m_pScMark->baseImage, nullptr);
            continue;
        }
        EXPECT_EQ(hud->m_pScMark->visible, 1u);
        const std::string path = std::string("..\\datas\\interface\\DATA\\") + c.picture;
        ASSERT_NE(hud->m_pScMark->baseImage, nullptr);
        EXPECT_EQ(shell.Served(path.c_str()), hud->m_pScMark->baseImage->Texture2D());
        EXPECT_EQ(hud->m_pScMark->overImage, hud->m_pScMark->baseImage);
    }
    (void)sc1;
    hud->OnMessage(kMsgGradeMark, 0, 0);
    EXPECT_EQ(hud->m_pScMark->visible, 0u);
}

TEST_F(Hud, ServerMessagesOtherThanTheForwardedCopyAreNotRead) {
    auto hud = Make(1024, 768);
    // An address that cannot be read: only extra 1 would look at it.
    EXPECT_EQ(hud->OnMessage(1006, 1, 0), 1);
    EXPECT_EQ(hud->OnMessage(1006, 1, 2), 1);
    // With extra 1 the first argument is read as a pointer, so this call needs a real buffer
    // behind it.
    const uint8_t packet[6] = {0, 0, 105, 0, 0, 0};
    EXPECT_EQ(hud->OnMessage(1006, reinterpret_cast<intptr_t>(packet), 1), 1);
    EXPECT_EQ(hud->OnMessage(424242, 0, 0), 1);
}

TEST_F(Hud, DropBlockLetsGoAfterThreeSeconds) {
    ClearInterfaceWindowRegistry();
    auto manager = std::make_unique<IFManager>();
    auto hud = Make(1024, 768);
    manager->m_bBlockDrop = 1;
    // The block starts at 5000. At 8000 exactly 3000 ms have passed and it holds; at 8001 it is
    // released and the start time is cleared to 0.
    BlockDropTime = clock.MultimediaMs();
    platform::base::ClearDebugOutput();
    clock.Advance(3000);
    hud->OnMessage(8, 0, 0);
    EXPECT_EQ(manager->m_bBlockDrop, 1);
    clock.Advance(1);
    hud->OnMessage(8, 0, 0);
    EXPECT_EQ(manager->m_bBlockDrop, 0);
    EXPECT_EQ(BlockDropTime, 0u);
    bool logged = false;
    for (const std::string& line : platform::base::DebugOutputLines())
        logged = logged || line.find("m_bBlockDrop = false") != std::string::npos;
    EXPECT_TRUE(logged);
}

// The mark's cycle is 3 ticks shown and 3600 hidden. The first update at 5000 sets the first tick
// to 8000, which is 2000 plus a period of 1000, so the hidden stretch lasts about an hour.
TEST_F(Hud, AgeMarkShowsForThreeTicksThenHidesFor3600) {
    auto hud = Make(1024, 768);
    EXPECT_EQ(hud->m_bAgeMarkShown, 1);
    hud->OnMessage(8, 0, 0);  // the first tick is due 2,000 ms plus one period later
    EXPECT_EQ(hud->m_dwAgeNextTick, 5000u + 3000u);
    auto tick = [&] {
        // One past the due time, so the update that follows is certain to count a tick.
        clock.Set(hud->m_dwAgeNextTick + 1);
        hud->OnMessage(8, 0, 0);
    };
    tick();
    tick();
    EXPECT_EQ(hud->m_bAgeMarkShown, 1);
    tick();
    EXPECT_EQ(hud->m_bAgeMarkShown, 0);
    for (int i = 0; i < 3599; ++i)
        tick();
    EXPECT_EQ(hud->m_bAgeMarkShown, 0);
    tick();
    EXPECT_EQ(hud->m_bAgeMarkShown, 1);
    // Between ticks nothing changes.
    hud->OnMessage(8, 0, 0);
    EXPECT_EQ(hud->m_nAgeSeconds, 0u);
}

TEST_F(Hud, AScriptedRunsAgeMarkCountsTheFrameClocksSecondsNotTheWallClocks) {
    // A scripted run steps the frame clock by a fixed length a frame: the mark's seconds are
    // those frames' time, however long the machine takes to draw them.
    SetFixedFrameStep(1000);
    ResetFrameClock();
    auto hud = Make(1024, 768);
    hud->OnMessage(8, 0, 0);
    // The first tick is due after three stepped seconds and the third hides the mark, well inside
    // ten frames. The manual clock is left standing throughout.
    for (int frame = 0; frame < 10; ++frame) {
        FrameClockTick();
        hud->OnMessage(8, 0, 0);
    }
    EXPECT_EQ(hud->m_bAgeMarkShown, 0) << "ten stepped seconds with the wall clock standing";
    // The step belongs to the whole process, so it is set back to 0 before later tests use the
    // frame clock.
    SetFixedFrameStep(0);
    ResetFrameClock();
}

TEST_F(Hud, UpdateKeepsTheStatusBoxPlaceAndSendsReadyOnceTheCharacterExists) {
    int readies = 0;
    HudWorld().sendReady = [&] { ++readies; };
    auto hud = Make(1024, 768);
    hud->OnMessage(8, 0, 0);
    // Without an own character the update holds the ready message back. Once one exists, two
    // updates still send it a single time.
    EXPECT_EQ(readies, 0);
    hud->m_pStatusBox->x = 77;
    hud->m_pStatusBox->y = 66;
    hudtest::OwnCharacter me;
    hud->OnMessage(8, 0, 0);
    hud->OnMessage(8, 0, 0);
    EXPECT_EQ(readies, 1);
    // The update writes the box's current place through the pointer Make passed in, so a moved box
    // is remembered without a separate save call.
    EXPECT_EQ(saved.x, 77);
    EXPECT_EQ(saved.y, 66);
}

}  // namespace
