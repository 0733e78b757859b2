/*
 * Checks the quest rules against the small table the fixture builds: what state a quest is in,
 * which items it counts, which mark an NPC wears and how the lists are filtered and sorted.
 * Progress is set either directly with SetStep or by feeding server packets to the real quest
 * window, and the results are read back through the same free functions. Table, progress, links
 * and item lists are shared global state that the fixture sets up for each test, so a test that
 * changes the level, the hidden flag or the local player has to keep later expectations in step.
 */
#include <gtest/gtest.h>

#include "windows/status/QuestFixture.h"

namespace {

using namespace quest_test;

class QuestBook : public QuestFixture {
public:
    // List entries carry a position in the quest table, not an id. Translating them here lets the
    // expectations name quests and stay independent of where a quest stands in the table.
    std::vector<int32_t> Ids(const std::vector<QuestListEntry>& l) const {
        std::vector<int32_t> out;
        for (const QuestListEntry& e : l)
            out.push_back(static_cast<int32_t>(QuestList()[static_cast<size_t>(e.position)].id));
        return out;
    }
    // Matches a part of a line, so whatever else the logger writes around the text does not
    // matter.
    bool Logged(const std::string& text) const {
        for (const std::string& l : log.Lines())
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
    // The raw numbers as the lists hold them: 0 in progress, 1 to hand in, 2 to take, 3 not ready.
    std::vector<int32_t> States(const std::vector<QuestListEntry>& l) const {
        std::vector<int32_t> out;
        for (const QuestListEntry& e : l)
            out.push_back(e.state);
        return out;
    }
};

TEST_F(QuestBook, EachStateFollowsTheProgressTheItemsAndTheOwnValues) {
    struct Case {
        const char* what;
        int32_t quest;
        // 0 means not started. Progress n is measured against the needs of steps[n - 1], while the
        // NPC to visit next is the one in steps[n].
        uint32_t step;
        int herbs;       // on the quest-item page
        bool banned;     // item 9002 in the bag
        int level, grade;
        QuestState want;
    };
    // kGather has three steps. Progress 1 therefore asks for the 3 herbs of steps[0], progress 2
    // is the last one and asks for zero of item 9002 from steps[1], and progress 3 or more counts
    // as finished.
    const Case cases[] = {
        {"not in the table", 99, 0, 0, false, 10, 2, QuestState::kUnavailable},
        {"takeable", kGather, 0, 0, false, 10, 2, QuestState::kAcceptable},
        {"level too low", kGather, 0, 0, false, 4, 2, QuestState::kNotReady},
        {"exact level", kGather, 0, 0, false, 5, 2, QuestState::kAcceptable},
        {"other side", kOtherSide, 0, 0, false, 10, 2, QuestState::kUnavailable},
        {"other job", kOtherJob, 0, 0, false, 10, 2, QuestState::kUnavailable},
        {"started, too few herbs", kGather, 1, 2, false, 10, 2, QuestState::kInProgress},
        {"started, herbs gathered", kGather, 1, 3, false, 10, 2, QuestState::kStepReady},
        {"last step, item to be absent is there", kGather, 2, 3, true, 10, 2, QuestState::kInProgress},
        {"last step, item absent", kGather, 2, 0, false, 10, 2, QuestState::kCompletable},
        {"finished", kGather, 3, 0, false, 10, 2, QuestState::kFinished},
        {"beyond the steps", kGather, 9, 0, false, 10, 2, QuestState::kFinished},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One fixture serves the whole table of cases, so progress and both item lists are emptied
        // first; otherwise the herbs of one row would satisfy the next.
        ClearQuestProgress();
        questItems->Clear();
        bag->Clear();
        if (c.herbs)
            Put(*questItems, 4, kHerb, c.herbs);
        if (c.banned)
            Put(*bag, 7, kBanned, 1);
        OwnCharacterInfo().level = static_cast<uint8_t>(c.level);
        OwnCharacterInfo().grade = static_cast<uint8_t>(c.grade);
        // Id 99 has no position in the table and so no progress record that could be written.
        if (At(c.quest) >= 0)
            SetStep(c.quest, c.step);
        EXPECT_EQ(GetQuestState(c.quest), c.want);
    }
    // A job grade below the quest's needs it too; a kind value must match the own one.
    ClearQuestProgress();
    // values[3] is the grade the quest asks for: the last case left the own grade at 2, which is
    // below 3.
    QuestList()[0].values[3] = 3;
    EXPECT_EQ(GetQuestState(kGather), QuestState::kNotReady);
    QuestList()[0].values[3] = 0;
    // values[4] is compared with what kindValue returns. The 6 shuts the quest off until the link
    // also returns 6.
    QuestList()[0].values[4] = 6;
    EXPECT_EQ(GetQuestState(kGather), QuestState::kUnavailable);
    QuestOwnerLinks().kindValue = [] { return int8_t{6}; };
    EXPECT_EQ(GetQuestState(kGather), QuestState::kAcceptable);
}

TEST_F(QuestBook, QuestItemsCountOnTheQuestPageAndACountOfZeroWantsTheBagWithout) {
    // A high slot shows that the search does not stop at the first slots of the page. Holding
    // exactly the wanted 3 is enough, and one short is not.
    Put(*questItems, 35, kHerb, 3);
    EXPECT_TRUE(HasQuestItem(kHerb, 3));
    EXPECT_FALSE(HasQuestItem(kHerb, 4));
    // The bag's herbs are not quest items.
    questItems->Clear();
    Put(*bag, 0, kHerb, 9);
    EXPECT_FALSE(HasQuestItem(kHerb, 1));
    // A wanted count of zero turns the question round and looks in the bag: true while 9002 is
    // missing there, false once slot 65 holds one.
    EXPECT_TRUE(HasQuestItem(kBanned, 0));
    Put(*bag, 65, kBanned, 1);
    EXPECT_FALSE(HasQuestItem(kBanned, 0));
}

TEST_F(QuestBook, AnNpcWearsTheBitsOfTheQuestsAtItsCurrentPoint) {
    EXPECT_EQ(GetNpcQuestMark(0), 0);
    // The hidden quest also stands at NPC 500. Moving its step to 600 keeps it out of the marks
    // compared below.
    QuestList()[static_cast<size_t>(At(kHidden))].steps[0].id = 600;
    // NPC 500: the quests to take (kGather, kTalk).
    EXPECT_EQ(GetNpcQuestMark(500), kQuestMarkAcceptable);
    // Progress 1 moves the quest's point from steps[0] to steps[1], so its bit leaves NPC 500 and
    // appears at 501.
    SetStep(kGather, 1);  // now reported at NPC 501
    EXPECT_EQ(GetNpcQuestMark(501), kQuestMarkInProgress);
    // Both steps of kTalk are at NPC 500. kGather has moved on and kHigh is out of reach at level
    // 10, so the completable bit stands alone.
    SetStep(kTalk, 1);    // last step, nothing required
    EXPECT_EQ(GetNpcQuestMark(500), kQuestMarkCompletable);
    Put(*questItems, 0, kHerb, 3);
    EXPECT_EQ(GetNpcQuestMark(501), kQuestMarkInProgress);  // step ready counts as in progress
    SetStep(kGather, 2);
    EXPECT_EQ(GetNpcQuestMark(502), kQuestMarkCompletable);
    EXPECT_EQ(GetNpcQuestMark(501), 0);
    // Level 40 opens kHigh, which asks for 30, and its bit is added to the one from kTalk.
    OwnCharacterInfo().level = 40;
    EXPECT_EQ(GetNpcQuestMark(500), kQuestMarkCompletable | kQuestMarkAcceptable);
    SetStep(kGather, 3);  // finished: no point
    EXPECT_EQ(GetNpcQuestMark(502), 0);
    ResetQuestSteps();
    EXPECT_EQ(StepAt(At(kGather)), 0u);
}

TEST_F(QuestBook, TheListsFilterAndSortStably) {
    // In progress: smaller state first, then level with 0 first.
    SetStep(kGather, 1);
    SetStep(kTalk, 1);        // completable
    SetStep(kPlainLevel, 1);  // completable, level 8
    std::vector<QuestListEntry> l;
    BuildInProgressList(l, 0);
    EXPECT_EQ(Ids(l), (std::vector<int32_t>{kGather, kTalk, kPlainLevel}));
    EXPECT_EQ(States(l), (std::vector<int32_t>{0, 1, 1}));
    // In this list selection 0 takes every category and category c is chosen by c + 1. The
    // available list uses c + 2, because its selection 1 filters by level.
    BuildInProgressList(l, 3);  // category 2
    EXPECT_EQ(Ids(l), std::vector<int32_t>{kPlainLevel});
    // Without a local player the list is emptied, not left with its previous entries.
    SetLocalPlayer(nullptr);
    BuildInProgressList(l, 0);
    EXPECT_TRUE(l.empty());
    SetLocalPlayer(&player);

    // Available: level ascending, level 0 last; the hidden quest only with the flag.
    ClearQuestProgress();
    BuildAvailableList(l, 0);
    EXPECT_EQ(Ids(l), (std::vector<int32_t>{kGather, kPlainLevel, kTalk}));
    hidden = true;
    BuildAvailableList(l, 0);
    EXPECT_EQ(Ids(l), (std::vector<int32_t>{kGather, kPlainLevel, kTalk, kHidden}));
    hidden = false;
    // Selection 1: level − 10 ≤ minimum level ≤ level; at level 8 the bound below excludes none.
    OwnCharacterInfo().level = 8;
    BuildAvailableList(l, 1);
    EXPECT_EQ(Ids(l), (std::vector<int32_t>{kGather, kPlainLevel, kTalk}));
    OwnCharacterInfo().level = 16;
    // At level 16 the range is 6 to 16: kGather with 5 and kTalk with 0 drop out and kPlainLevel
    // with 8 stays. At level 8 the lower bound was -2.
    BuildAvailableList(l, 1);
    EXPECT_EQ(Ids(l), std::vector<int32_t>{kPlainLevel});
    BuildAvailableList(l, 4);  // category 2
    EXPECT_EQ(Ids(l), std::vector<int32_t>{kPlainLevel});

    // An NPC's box: in progress, to hand in, to take, not ready; each by level.
    OwnCharacterInfo().level = 10;
    SetStep(kTalk, 1);
    BuildNpcQuestList(l, 500);
    EXPECT_EQ(Ids(l), (std::vector<int32_t>{kTalk, kGather, kHigh}));
    EXPECT_EQ(States(l), (std::vector<int32_t>{1, 2, 3}));
    hidden = true;
    BuildNpcQuestList(l, 500);
    // Level 0 sorts first within a state here, unlike in the available list, so kHidden comes
    // before kGather among the quests to take.
    EXPECT_EQ(Ids(l), (std::vector<int32_t>{kTalk, kHidden, kGather, kHigh}));
    // A step-ready quest is listed as in progress.
    SetStep(kGather, 1);
    Put(*questItems, 0, kHerb, 3);
    BuildNpcQuestList(l, 501);
    EXPECT_EQ(States(l), std::vector<int32_t>{0});
    BuildNpcQuestList(l, 0);
    EXPECT_TRUE(l.empty());
}

TEST_F(QuestBook, TheCurrentListSetsStepsWithinTheTableAndThePayload) {
    // Four entries: a good one, an unknown id, a step out of range, a negative step.
    PacketWriter w(0, kCurrentQuestsOpcode, 10 + 4 * 4 + 4);
    w.U32(6, 4);
    w.U16(10, kGather).U16(12, 1);
    w.U16(14, 77).U16(16, 1);
    // kTalk has two steps, so a current quest may stand at 0 or 1; a step of 2 is refused and the
    // progress stays 0.
    w.U16(18, kTalk).U16(20, 2);
    // 0xFFFF is -1 when read as a signed 16-bit step.
    w.U16(22, kPlainLevel).U16(24, 0xFFFF);
    w.U32(26, 0);
    ToWindow(w);
    EXPECT_EQ(StepAt(At(kGather)), 1u);
    EXPECT_EQ(StepAt(At(kTalk)), 0u);
    EXPECT_EQ(StepAt(At(kPlainLevel)), 0u);
    ASSERT_EQ(Window().inProgressList.size(), 1u);
    EXPECT_EQ(Window().inProgressList[0].position, At(kGather));

    // A count far above the bytes reads only what came; above 1,024 it is logged.
    PacketWriter big(0, kCurrentQuestsOpcode, 10 + 4);
    big.U32(6, 5000);
    big.U16(10, kTalk).U16(12, 1);
    ToWindow(big);
    EXPECT_TRUE(Logged("CurQuestInfo1 over:5000"));
    EXPECT_EQ(StepAt(At(kTalk)), 1u);
    // The one entry left is kTalk: a new current list replaces the old progress, so the step
    // kGather got from the first packet is gone.
    ASSERT_EQ(Window().inProgressList.size(), 1u);
    EXPECT_EQ(Window().inProgressList[0].state, 1);  // the last step with nothing needed
}

TEST_F(QuestBook, TheFinishedListMarksKnownQuestsFinished) {
    PacketWriter w(0, kCompletedQuestsOpcode, 10 + 2 * 3);
    w.U32(6, 40);  // more than came
    // Ids lie two bytes apart from offset 10. The unknown 4444 is passed over without stopping the
    // ids after it.
    w.U16(10, kTalk).U16(12, 4444).U16(14, kHigh);
    ToWindow(w);
    EXPECT_EQ(GetQuestState(kTalk), QuestState::kFinished);
    EXPECT_EQ(GetQuestState(kHigh), QuestState::kFinished);
    EXPECT_EQ(GetQuestState(kGather), QuestState::kAcceptable);
}

TEST_F(QuestBook, LevelUpMailsComeForTheExactLevelByTheSlotsJobCondition) {
    // NPC 503 offers kPlainLevel (level 8) in its third slot.
    Table7860Record& npc = GameData().table7860[4];
    npc.SetU32(0, 503);
    std::memcpy(npc.bytes + 4, "Master Dao", 10);
    // Quest ids and job conditions take four bytes per slot, so the third slot lies 8 bytes in;
    // its text lies two whole text sizes in.
    npc.SetU32(kNpcQuestIdAt + 8, kPlainLevel);
    std::memcpy(npc.bytes + kNpcQuestTextAt + 2 * kNpcQuestTextSize, "Come see me", 11);
    // The own character has job 1 and grade 2. At the quest's level 8 the conditions 0, 1 and 102
    // let the mail through while 2 and 101 hold it back; at levels 7 and 9 even condition 0 sends
    // nothing.
    struct Case {
        int32_t condition;
        int level;
        bool mailed;
    } cases[] = {{0, 8, true},    {1, 8, true},   {2, 8, false}, {101, 8, false},
                 {102, 8, true},  {0, 9, false},  {0, 7, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.condition << " at " << c.level);
        npc.SetU32(kNpcQuestJobAt + 8, static_cast<uint32_t>(c.condition));
        const std::vector<QuestLevelMail> mails = LevelUpMails(c.level);
        ASSERT_EQ(mails.size(), c.mailed ? 1u : 0u);
        if (c.mailed) {
            EXPECT_EQ(mails[0].questId, kPlainLevel);
            EXPECT_EQ(mails[0].npcNumber, 503);
            EXPECT_EQ(mails[0].sender, "Master Dao");
            EXPECT_EQ(mails[0].text, "Come see me");
        }
    }
    // A started quest mails nothing.
    npc.SetU32(kNpcQuestJobAt + 8, 0);
    SetStep(kPlainLevel, 1);
    EXPECT_TRUE(LevelUpMails(8).empty());
}

TEST_F(QuestBook, ShownTextsGetTheOwnNameAndTheRecordsKeepTheMarker) {
    EXPECT_EQ(ShownQuestText("Hi ;, go"), "Hi Mai, go");
    // The name is looked up when a text is shown, so a changed name takes effect at once. The
    // marker is replaced in a copy, which keeps the record usable for the next name.
    std::strcpy(OwnCharacterInfo().name, "Lan");
    EXPECT_EQ(ShownQuestText(QuestList()[0].text2), "acceptedLan");
    EXPECT_EQ(QuestList()[0].text2, "accepted;");
}

}  // namespace
