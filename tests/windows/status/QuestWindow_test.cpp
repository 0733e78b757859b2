#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "fakes/InterfaceWindowFakes.h"
#include "fakes/UiFakes.h"
#include "ui/ButtonClass.h"
#include "ui/CheckBoxes.h"
#include "ui/ImageControls.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "ui/ToolTipRender.h"
#include "ui/UiDraw.h"
#include "ui/WindowManager.h"
#include "ui/controls/Board.h"
#include "windows/slots/ItemClass.h"
#include "windows/status/QuestFixture.h"

namespace {

using namespace quest_test;

class QuestWindow : public QuestFixture {
public:
    QuestWindow() {
        SetText(3456, "<3456>");
        SetText(1524, "<1524>");
        SetText(2680, " abandoned");
        SetText(299, "Abandon it?");
        // NPC 500's record, for the box's title.
        Table7860Record& npc = GameData().table7860[2];
        npc.SetU32(0, 500);
        std::memcpy(npc.bytes + 4, "Old master", 10);
    }
    // A text output's text without the line end its wrapping adds.
    static std::string Shown(const InterTextOutput* box) {
        std::string t = box->GetText();
        while (!t.empty() && t.back() == '\n')
            t.pop_back();
        return t;
    }
    // The NPC's box for NPC 500, then a click on the row of the quest.
    void OpenAtNpc(int32_t quest) {
        Window().ShowPage(true, QuestPage::kNpcBox, 500);
        int row = -1;
        for (size_t i = 0; i < Window().npcQuestList.size(); ++i)
            if (QuestList()[static_cast<size_t>(Window().npcQuestList[i].position)].id ==
                static_cast<uint32_t>(quest))
                row = static_cast<int>(i);
        ASSERT_GE(row, 0);
        Window().OnBoardRowClick(row, Window().npcBoard);
    }
};

TEST_F(QuestWindow, TheSlotAnswersThePageStateAndTheHotKeyOpensTheBoard) {
    EXPECT_EQ(manager->Query(InterfaceWindowSlot::kInterQuestEx, InterfaceQuery::kPageState), 0);
    manager->OnMessage(1016, 17, 0);  // the quest hot key
    EXPECT_EQ(Window().currentPage, QuestPage::kBoard);
    EXPECT_EQ(manager->Query(InterfaceWindowSlot::kInterQuestEx, InterfaceQuery::kPageState), 1);
    // The hot key again closes the board.
    manager->OnMessage(1016, 17, 0);  // the quest hot key
    EXPECT_EQ(Window().currentPage, QuestPage::kNone);
}

TEST_F(QuestWindow, TheCurrentPageIsTheFirstVisibleInItsOrder) {
    InterQuestEx& w = Window();
    w.ShowPage(true, QuestPage::kCartoon, 0);
    w.ShowPage(true, QuestPage::kMap, 0);
    w.ShowPage(true, QuestPage::kDetail, 0);
    EXPECT_EQ(w.currentPage, QuestPage::kDetail);  // the last shown
    w.ShowPage(false, QuestPage::kDetail, 0);
    EXPECT_EQ(w.currentPage, QuestPage::kMap);
    w.ShowPage(false, QuestPage::kMap, 0);
    EXPECT_EQ(w.currentPage, QuestPage::kCartoon);
    // Hiding the progress page brings the board back.
    w.ShowPage(true, QuestPage::kProgress, 0);
    w.ShowPage(false, QuestPage::kProgress, 0);
    EXPECT_TRUE(w.FrameVisible(QuestPage::kBoard));
    EXPECT_EQ(w.currentPage, QuestPage::kBoard);
    // The NPC box needs an NPC.
    w.ShowPage(true, QuestPage::kNpcBox, 0);
    EXPECT_FALSE(w.FrameVisible(QuestPage::kNpcBox));
}

TEST_F(QuestWindow, AnOfferAtAnNpcIsOpenedAcceptedAndConfirmed) {
    OpenAtNpc(kGather);
    InterQuestEx& w = Window();
    EXPECT_EQ(w.currentPage, QuestPage::kDetail);
    EXPECT_EQ(w.returnPage, QuestPage::kNpcBox);
    EXPECT_TRUE(w.offerOpen);
    EXPECT_EQ(Actions(), (std::vector<Action>{{kGather, QuestAction::kOpen, 0}}));
    // The offer's text: text 0 of step 0 (111 at step 0), the offer state.
    Answer(kGather, 111, 0);
    EXPECT_EQ(w.detailText, "A0@500");
    EXPECT_EQ(w.detailState, 0);
    EXPECT_FALSE(w.acceptButton->IsDisabled());
    EXPECT_TRUE(w.confirmButton->IsDisabled());
    Command(1005);
    EXPECT_FALSE(w.offerOpen);
    Answer(kGather, 21, 1);
    EXPECT_EQ(w.detailState, 1);
    EXPECT_EQ(StepAt(At(kGather)), 1u);
    EXPECT_EQ(w.currentStep, 1u);
    EXPECT_EQ(w.detailText, "accepted;");
    EXPECT_TRUE(w.acceptButton->IsDisabled());
    // Confirm goes back to the box; it does not decline an accepted quest.
    Command(1001);
    EXPECT_EQ(w.currentPage, QuestPage::kNpcBox);
    EXPECT_EQ(Actions(), (std::vector<Action>{{kGather, 1, 0}, {kGather, 2, 0}}));
    EXPECT_EQ(w.currentQuest.id, 0u);
}

TEST_F(QuestWindow, DeclineAnswersShowTheFirstThenTheRepeatText) {
    OpenAtNpc(kTalk);
    InterQuestEx& w = Window();
    Command(1001);  // an open offer from the box: the close declines
    EXPECT_EQ(Actions().back(), (Action{kTalk, QuestAction::kDecline, 0}));
    Answer(kTalk, 31, 0);
    EXPECT_EQ(Shown(w.detailTextBox), "declined");
    EXPECT_TRUE(ProgressAt(At(kTalk))->declinedBefore);
    EXPECT_EQ(w.detailState, 2);
    EXPECT_FALSE(w.offerOpen);
    Command(1001);  // now it only closes
    EXPECT_EQ(w.currentPage, QuestPage::kNpcBox);
    OpenAtNpc(kTalk);
    Answer(kTalk, 31, 0);
    EXPECT_EQ(Shown(w.detailTextBox), "declined again");
}

TEST_F(QuestWindow, AnswerCodesByRange) {
    struct Case {
        const char* what;
        int16_t code, step;
        std::string text;  // the detail text afterwards
        int state;          // the detail state, -1 unchanged
        bool completes;     // request 131 action 5 sent
        uint32_t recordStep;
    };
    const Case cases[] = {
        {"111 at step 1: text 0 of step 0", 111, 1, "A0@500", 3, false, 1},
        {"113 at step 2: text 2 of step 1", 113, 2, "A2@501", 3, false, 2},
        {"11 reads as 111", 11, 0, "A0@500", 0, false, 0},
        {"111 at the end completes", 111, 3, "A0@502", 3, true, 3},
        {"12 reads as 120: text 5 of the step", 12, 1, "B5@501", 3, false, 1},
        {"124 at step 0", 124, 0, "B9@500", 0, false, 0},
        {"1011 reads as 1111: text 0 of the last step", 1011, 2, "A0@502", 3, true, 2},
        {"1122: text 7 of the last step", 1122, 2, "B7@502", 3, false, 2},
        {"1116 is in no range", 1116, 2, "", -1, false, 0},
        {"a step beyond the quest", 111, 4, "", -1, false, 0},
        {"a negative step", 111, -1, "", -1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearQuestProgress();
        sent.clear();
        OpenAtNpc(kGather);
        InterQuestEx& w = Window();
        w.detailState = -1;
        Answer(kGather, c.code, c.step);
        EXPECT_EQ(w.detailText, c.text);
        EXPECT_EQ(w.detailState, c.state);
        const bool completed = Actions().back() == Action{kGather, QuestAction::kComplete, 0};
        EXPECT_EQ(completed, c.completes);
        EXPECT_EQ(StepAt(At(kGather)), c.recordStep);
        w.ClearDetail();
        w.ShowPage(false, QuestPage::kDetail, 0);
    }
}

TEST_F(QuestWindow, FailuresRefusalsAndAbandoning) {
    // 0..9: back to the box with text 3456.
    OpenAtNpc(kGather);
    Answer(kGather, 3, 0);
    EXPECT_EQ(Window().currentPage, QuestPage::kNpcBox);
    EXPECT_EQ(LineTexts(), std::vector<int>{3456});
    // 22: refused acceptance, text 1524.
    OpenAtNpc(kGather);
    lines.clear();
    Answer(kGather, 22, 0);
    EXPECT_EQ(LineTexts(), std::vector<int>{1524});
    EXPECT_EQ(Window().currentPage, QuestPage::kNpcBox);
    // An answer while no quest is shown does nothing, except for quest 189.
    Window().ShowPage(false, QuestPage::kNpcBox, 0);
    lines.clear();
    Answer(kGather, 3, 0);
    EXPECT_TRUE(lines.empty());
    Answer(189, 3, 0);
    EXPECT_EQ(LineTexts(), std::vector<int>{3456});

    // From the board: the progress page, the abandon question, answer 41.
    SetStep(kGather, 1);
    InterQuestEx& w = Window();
    w.ShowPage(true, QuestPage::kBoard, 0);
    ASSERT_EQ(w.inProgressBoard->Count(), 1);
    w.OnBoardRowClick(0, w.inProgressBoard);
    EXPECT_EQ(w.currentPage, QuestPage::kProgress);
    EXPECT_FALSE(w.abandonButton->IsDisabled());
    ASSERT_NE(w.abandonCover, nullptr);
    EXPECT_FALSE(w.abandonCover->visible);
    EXPECT_EQ(w.progressText, "progress@500");
    Command(1006);
    EXPECT_TRUE(w.FrameVisible(QuestPage::kConfirm));
    Command(1007);
    EXPECT_EQ(Actions().back(), (Action{kGather, QuestAction::kAbandon, 0}));
    Answer(kGather, 41, 0);
    EXPECT_EQ(StepAt(At(kGather)), 0u);
    EXPECT_FALSE(w.FrameVisible(QuestPage::kProgress));
    EXPECT_FALSE(w.FrameVisible(QuestPage::kConfirm));
    EXPECT_EQ(w.currentPage, QuestPage::kBoard);
    EXPECT_EQ(w.inProgressBoard->Count(), 0);
    // The available board's quests cannot be abandoned.
    w.boardTab = 1;
    w.OnBoardRowClick(0, w.availableBoard);
    EXPECT_EQ(w.currentPage, QuestPage::kProgress);
    EXPECT_TRUE(w.abandonButton->IsDisabled());
    EXPECT_TRUE(w.abandonCoverShown);
    EXPECT_TRUE(w.abandonCover->visible) << "the cover lies over the disabled button";
}

TEST_F(QuestWindow, TheBoardsShowIconsLevelsAndShortenedNames) {
    SetStep(kGather, 1);
    InterQuestEx& w = Window();
    w.ShowPage(true, QuestPage::kBoard, 0);
    BoardUnit* row = w.inProgressBoard->Row(0);
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(row->Text(1), "[5]");
    EXPECT_STREQ(row->Text(2), "Gather herbs f...");  // 17 characters
    ASSERT_GE(w.availableBoard->Count(), 1);
    EXPECT_STREQ(w.availableBoard->Row(0)->Text(0), "[8]");
    w.ShowPage(true, QuestPage::kNpcBox, 501);
    ASSERT_EQ(w.npcBoard->Count(), 1);
    EXPECT_STREQ(w.npcBoard->Row(0)->Text(2), "Gather herbs for the ol...");  // 26
}

TEST_F(QuestWindow, AnAbilityResetEmptiesTheTwoBoardsAndResetsTheStepsWhenAsked) {
    SetStep(kGather, 1);
    InterQuestEx& w = Window();
    w.ShowPage(true, QuestPage::kBoard, 0);
    w.ShowPage(true, QuestPage::kNpcBox, 501);
    ASSERT_EQ(w.inProgressBoard->Count(), 1);
    ASSERT_GE(w.availableBoard->Count(), 1);
    ASSERT_EQ(w.npcBoard->Count(), 1);
    // The installed link the initiation's completion calls.
    ASSERT_TRUE(ManagerMessages().abilityReset);
    ManagerMessages().abilityReset(false);
    EXPECT_EQ(w.inProgressBoard->Count(), 0);
    EXPECT_EQ(w.availableBoard->Count(), 0);
    EXPECT_EQ(w.npcBoard->Count(), 1) << "the NPC's box is not one of them";
    EXPECT_EQ(StepAt(At(kGather)), 1u);
    ManagerMessages().abilityReset(true);
    EXPECT_EQ(StepAt(At(kGather)), 0u);
}

TEST_F(QuestWindow, BothPagesShowAtMostFiveKnownRewardItems) {
    constexpr auto herb = static_cast<int64_t>(kHerb), banned = static_cast<int64_t>(kBanned);
    QuestList()[static_cast<size_t>(At(kGather))].rewards = {
        {herb, 2}, {0, 1}, {7777, 1}, {banned, 1}, {herb, 3}, {herb, 4}, {herb, 5}, {herb, 6}};
    OpenAtNpc(kGather);
    Answer(kGather, 111, 0);
    InterQuestEx& w = Window();
    ASSERT_TRUE(w.FrameVisible(QuestPage::kDetail));
    const int64_t counts[] = {2, 1, 3, 4, 5};  // no id 0, no unknown item, five at most
    for (ListCtrl* list : w.rewardLists) {
        ASSERT_NE(list, nullptr);
        for (int k = 0; k < kQuestRewardSlots; ++k) {
            auto* icon = dynamic_cast<ItemClass*>(list->At(k));
            ASSERT_NE(icon, nullptr) << k;
            EXPECT_EQ(icon->itemId, k == 1 ? kBanned : kHerb) << k;
            EXPECT_EQ(icon->GetCount(), counts[k]) << k;
        }
    }
    // Clearing the shown quest empties both rows.
    w.ClearDetail();
    for (ListCtrl* list : w.rewardLists)
        EXPECT_EQ(list->At(0), nullptr);
}

// A reward icon under the mouse shows the item's tooltip on both pages; the mouse beside the
// row shows none.
TEST_F(QuestWindow, ARewardUnderTheMouseShowsItsItemTooltip) {
    QuestList()[static_cast<size_t>(At(kGather))].rewards = {{static_cast<int64_t>(kBanned), 1},
                                                             {static_cast<int64_t>(kHerb), 2}};
    std::memcpy(GameData().items[1].bytes + ItemRecord::kNameOffset, "Seal", 4);
    WindowManager wm;
    fakes::FakeCursor pointer{shell};
    OpenAtNpc(kGather);
    Answer(kGather, 111, 0);
    InterQuestEx& w = Window();
    const struct {
        int page;
        int width, height;  // the page's picture
        int slotX, slotY;   // reward slot 1 on the page
    } pages[] = {{QuestPage::kDetail, 768, 520, 579, 368},
                 {QuestPage::kProgress, 256, 448, 69, 364}};
    for (const auto& c : pages) {
        InterWindow& frame = *w.frames[c.page];
        wm.RegisterWindow(&frame);
        frame.width = c.width;
        frame.height = c.height;
        frame.visible = 1;
        const auto hover = [&](int x, int y) {
            CToolTipRender renderer(nullptr);
            SetToolTipRenderer(&renderer);
            shell.mouseX = frame.x + x;
            shell.mouseY = frame.y + y;
            frame.OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
            SetToolTipRenderer(nullptr);
            return renderer.Pending() ? std::string(renderer.Rows()[0].text) : std::string();
        };
        EXPECT_NE(hover(c.slotX + 10, c.slotY + 10).find("Herb"), std::string::npos) << c.page;
        EXPECT_NE(hover(c.slotX - 44 + 10, c.slotY + 10).find("Seal"), std::string::npos) << c.page;
        EXPECT_EQ(hover(c.slotX + 10, c.slotY - 40), "") << c.page;
        frame.visible = 0;
        wm.UnregisterWindow(&frame);
    }
}

TEST_F(QuestWindow, TheBoardsFiltersRebuildTheirListsByCategoryAndLevel) {
    SetStep(kGather, 1);
    SetStep(kPlainLevel, 1);  // category 2
    InterQuestEx& w = Window();
    w.ShowPage(true, QuestPage::kBoard, 0);
    ASSERT_EQ(w.inProgressBoard->Count(), 2);
    ASSERT_NE(w.filterBoxes[0], nullptr);
    EXPECT_EQ(w.filterBoxes[0]->GetCount(), 6);
    EXPECT_EQ(w.filterBoxes[1]->GetCount(), 7);
    // In progress: entry 1 + c keeps category c.
    w.filterBoxes[0]->SetCurSel(3);
    w.Update();
    EXPECT_EQ(w.filterInProgress, 3);
    ASSERT_EQ(w.inProgressBoard->Count(), 1);
    ASSERT_EQ(w.inProgressList.size(), 1u);
    EXPECT_EQ(w.inProgressList[0].position, At(kPlainLevel));
    // To take: entry 1 keeps the own level band (level 40: minimum levels 30 to 40).
    OwnCharacterInfo().level = 40;
    auto listed = [&](int32_t quest) {
        for (const QuestListEntry& e : w.availableList)
            if (e.position == At(quest))
                return true;
        return false;
    };
    w.filterBoxes[1]->SetCurSel(1);
    w.Update();
    EXPECT_EQ(w.filterAvailable, 1);
    EXPECT_TRUE(listed(kHigh));
    EXPECT_FALSE(listed(kTalk));
    EXPECT_EQ(w.availableBoard->Count(), static_cast<int>(w.availableList.size()));
    w.filterBoxes[1]->SetCurSel(0);
    w.Update();
    EXPECT_TRUE(listed(kHigh));
    EXPECT_TRUE(listed(kTalk));
    // A click while a filter's list is dropped down picks no quest.
    w.filterBoxes[0]->SetCurSel(0);
    w.Update();
    w.filterBoxes[0]->open = true;
    w.OnBoardRowClick(0, w.inProgressBoard);
    EXPECT_FALSE(w.FrameVisible(QuestPage::kProgress));
    w.filterBoxes[0]->open = false;
    w.OnBoardRowClick(0, w.inProgressBoard);
    EXPECT_TRUE(w.FrameVisible(QuestPage::kProgress));
}

TEST_F(QuestWindow, TheTalksCloseAnswerClosesThePages) {
    OpenAtNpc(kGather);
    PacketWriter w(static_cast<uint16_t>(ownId), kNpcTalkAnswerOpcode, 14);
    w.U32(6, 2).U32(10, 1);
    ToWindow(w);
    EXPECT_TRUE(Window().FrameVisible(QuestPage::kDetail));  // result 1: not the close
    w.U32(10, 2);
    ToWindow(w);
    EXPECT_FALSE(Window().FrameVisible(QuestPage::kDetail));
    EXPECT_EQ(Window().currentQuest.id, 0u);
}

TEST_F(QuestWindow, DetailStatesSetTheButtons) {
    InterQuestEx& w = Window();
    for (int state = 0; state < 4; ++state) {
        w.SetDetailState(state);
        EXPECT_EQ(w.declineButton->IsDisabled(), state != 0) << state;
        EXPECT_EQ(w.acceptButton->IsDisabled(), state != 0) << state;
        EXPECT_EQ(w.confirmButton->IsDisabled(), state == 0) << state;
    }
}

TEST_F(QuestWindow, MapMarkersFollowTheStepAndTheRequirements) {
    InterQuestEx& w = Window();
    // Not started, opened from the board: one blinking marker at the first NPC.
    w.currentQuest = QuestList()[static_cast<size_t>(At(kGather))];
    w.currentStep = 0;
    w.returnPage = QuestPage::kBoard;
    w.BuildMapMarkers();
    ASSERT_EQ(w.mapTabs[0].markers.size(), 1u);
    EXPECT_EQ(w.mapTabs[0].markers[0].state, 1);
    EXPECT_EQ(w.mapTabs[0].map, 101);
    // From an NPC's box it stays steady.
    w.returnPage = QuestPage::kNpcBox;
    w.BuildMapMarkers();
    EXPECT_EQ(w.mapTabs[0].markers[0].state, 2);
    // Step 2: the step's NPC reached (grey), the requirement on map 102 gets tab 1, its x
    // beyond the picture reads 0.
    SetStep(kGather, 2);
    w.currentStep = 2;
    Put(*bag, 3, kBanned, 1);
    w.BuildMapMarkers();
    EXPECT_EQ(w.mapTabs[0].markers[0].state, 0);
    EXPECT_EQ(w.mapTabs[0].markers[0].x, 120);
    EXPECT_EQ(w.mapTabs[1].map, 102);
    ASSERT_EQ(w.mapTabs[1].markers.size(), 1u);
    EXPECT_EQ(w.mapTabs[1].markers[0].state, 1);
    EXPECT_EQ(w.mapTabs[1].markers[0].x, 0);
    EXPECT_FALSE(w.mapTabButtons[0][1]->IsDisabled());
    EXPECT_TRUE(w.mapTabButtons[0][2]->IsDisabled());
}

TEST_F(QuestWindow, MarkersStandOnTheirPointsAndOpenTargetsBlink) {
    InterQuestEx& w = Window();
    w.currentQuest = QuestList()[static_cast<size_t>(At(kGather))];
    SetStep(kGather, 2);
    w.currentStep = 2;
    w.returnPage = QuestPage::kBoard;
    Put(*bag, 3, kBanned, 1);  // the requirement (none of it) is open
    w.BuildMapMarkers();
    // Tab 0: the step's NPC reached at (120, 220): the grey picture's bottom centre on the
    // point of the map picture drawn at (4, 4), on both map frames.
    for (auto& frame : w.markerImages) {
        CImageClass* open = frame[0][0];
        CImageClass* reached = frame[0][1];
        EXPECT_FALSE(open->visible);
        ASSERT_TRUE(reached->visible);
        EXPECT_EQ(reached->x, 120 - 10 + 4);
        EXPECT_EQ(reached->y, 220 - 29 + 4);
        EXPECT_FALSE(frame[1][0]->visible || frame[1][1]->visible) << "one marker on tab 0";
    }
    // Tab 1: the open requirement at (0, 70) (its x beyond the picture read as 0) blinks while a
    // map frame shows: 500 ms shown, 500 ms hidden.
    Command(8801);
    ASSERT_EQ(w.mapTab, 1);
    CImageClass* open = w.markerImages[1][0][0];
    EXPECT_TRUE(open->visible);
    EXPECT_EQ(open->y, 70 - 29 + 4);
    w.frames[QuestPage::kMap]->visible = 1;
    clock.Set(2500);  // 2500 / 500 is odd
    w.Update();
    EXPECT_FALSE(open->visible);
    EXPECT_FALSE(w.markerImages[0][0][0]->visible) << "on both frames";
    clock.Set(3000);
    w.Update();
    EXPECT_TRUE(open->visible);
    EXPECT_TRUE(w.markerImages[0][0][0]->visible);
    // A marker at (0, 0) shows nothing, blinking or not.
    w.mapTabs[1].markers[0].y = 0;
    w.Update();
    EXPECT_FALSE(open->visible);
}

TEST_F(QuestWindow, TheMapPictureFallsBackToThePlainOneWithoutItsUnderscoreOneForm) {
    fakes::ScopedWorkDir work;
    namespace fs = std::filesystem;
    const fs::path maps = work.Path() / "datas" / "interface" / "MAP";
    fs::create_directories(maps);
    fs::create_directories(work.Path() / "run");
    std::ofstream(maps / "101_1.d2s") << "x";
    std::ofstream(maps / "102.d2s") << "x";
    fs::current_path(work.Path() / "run");
    EXPECT_EQ(InterQuestEx::MapPicturePath(101), "..\\datas\\interface\\MAP\\101_1.d2s");
    EXPECT_EQ(InterQuestEx::MapPicturePath(102), "..\\datas\\interface\\MAP\\102.d2s");
    fs::current_path(work.Path());
}

}  // namespace

namespace {

// The detail page draws the offer's words with its other controls: a text set but never drawn
// left the player an empty page at the NPC.
TEST_F(QuestWindow, TheDetailPageDrawsTheOffersText) {
    OpenAtNpc(kGather);
    Answer(kGather, 111, 0);
    InterQuestEx& w = Window();
    ASSERT_EQ(w.detailText, "A0@500");
    fakes::UiDrawRecorder recorder;
    w.frames[QuestPage::kDetail]->OnMessage(UiMessageKind::kDraw, UiDrawPass::kMain, 0);
    bool drawn = false;
    for (const fakes::UiDrawCall& c : recorder.calls)
        drawn = drawn || (c.kind == 'T' && c.text.find("A0@500") != std::string::npos);
    EXPECT_TRUE(drawn);
}

}  // namespace
