/*
 * Drives the skill-learning panel of the status window through packets, clicks and manager
 * queries. Answer 107 rebuilds both pages from the own record's entries and the invested bytes in
 * the packet; a learn request goes out as packet 67 and its result comes back as 68. Resetting a
 * skill slot runs from the item-use query over a click and the confirm box to packet 12405,
 * answered by 12406, with PendingSkillSlotReset holding the waiting bag slot until the reset is
 * sent or dropped.
 */
#include <gtest/gtest.h>

#include "app/ProcControl.h"
#include "ui/ButtonClass.h"
#include "ui/FeatureRules.h"
#include "ui/InterfaceLinks.h"
#include "ui/InterWindow.h"
#include "ui/controls/InterMsgBox.h"
#include "windows/hud/InterfaceInstall.h"
#include "windows/manager/ManagerMessages.h"
#include "windows/status/InterStatus.h"
#include "windows/status/StatusFixture.h"

namespace {

using status_test::StatusFixture;
using fakes::PacketWriter;

// Packet offsets behind the six-byte header: the first page's 15 bytes start at 628, the second
// page's follow at 643.
constexpr int kInvested1 = 6 + 628, kInvested2 = 6 + 643;

class LearnPanel : public StatusFixture {
public:
    LearnPanel() {
        CharacterInfo& r = OwnCharacterInfo();
        PutEntry(r, 0, 0, 1101, 3);
        PutEntry(r, 0, 1, 1102, 0);
        PutEntry(r, 0, 2, 1103, 20, 1);
        PutEntry(r, 1, 1, 2201, 5);
        r.pointsWord = 3;
    }
    // Answer 107 for the own character carrying the invested bytes (or a short one without).
    void Answer107(std::initializer_list<std::pair<int, uint8_t>> invested, bool full = true) {
        PacketWriter w(static_cast<uint16_t>(ownId), 107, full ? 6 + 672 : 6 + 300);
        for (const auto& [at, v] : invested)
            w.U8(at, v);
        ToStatus(w);
    }
    ButtonClass& Learn(int page, int i) { return *Status().learnButtons[page][i]; }
};

TEST_F(LearnPanel, TheListsFollowAnswer107) {
    Answer107({{kInvested1 + 0, 3}, {kInvested1 + 2, 20}, {kInvested2 + 1, 4}});
    InterStatus& s = Status();
    ASSERT_NE(s.lists[0]->At(0), nullptr);
    EXPECT_EQ(s.lists[0]->At(0)->itemId, 1101u);
    EXPECT_EQ(s.lists[0]->At(3), nullptr);
    EXPECT_EQ(s.lists[1]->At(1)->itemId, 2201u);
    EXPECT_FALSE(Learn(0, 0).IsDisabled());
    // Level 0 does not block learning: free points and fewer than 20 invested are enough.
    EXPECT_FALSE(Learn(0, 1).IsDisabled());
    EXPECT_TRUE(Learn(0, 2).IsDisabled());  // 20 invested
    EXPECT_TRUE(Learn(0, 3).IsDisabled());  // empty
    EXPECT_EQ(std::string(s.slotTexts[0][0]->GetText()), "3");
    EXPECT_EQ(std::string(s.slotTexts[0][3]->GetText()), "");
    // Level equal to the invested points, level 0: normal; a level beside its points: marked.
    EXPECT_EQ(s.slotTexts[0][0]->Color(), kLearnNormalColour);
    EXPECT_EQ(s.slotTexts[0][1]->Color(), kLearnNormalColour);
    EXPECT_EQ(s.slotTexts[1][1]->Color(), kLearnChangedColour);
    EXPECT_EQ(std::string(s.freePoints->GetText()), "3");
    EXPECT_EQ(LineTexts(), std::vector<int>{952});  // the flagged entry
    EXPECT_EQ(s.lists[0]->At(1)->available, 0);     // level 0: not learned
    EXPECT_EQ(s.lists[0]->At(0)->available, 1);
    // No free points: every button disabled; points again enable those below 20.
    OwnCharacterInfo().pointsWord = 0;
    // The free points are taken from the record, which this packet does not fill, so the record is
    // changed first and the answer sent again to refresh the buttons.
    Answer107({{kInvested1 + 0, 3}, {kInvested1 + 2, 20}});
    for (int i = 0; i < 15; ++i)
        EXPECT_TRUE(Learn(0, i).IsDisabled()) << i;
    OwnCharacterInfo().pointsWord = 2;
    Answer107({{kInvested1 + 0, 3}, {kInvested1 + 2, 20}});
    EXPECT_FALSE(Learn(0, 0).IsDisabled());
    EXPECT_TRUE(Learn(0, 2).IsDisabled());
}

TEST_F(LearnPanel, AShortAnswerReadsNoInvestedBytes) {
    Answer107({}, false);
    // Nothing past the payload is read: 0 invested everywhere, so 20 is never reached.
    EXPECT_FALSE(Learn(0, 2).IsDisabled());
    // The short packet ends at byte 306, before the first invested byte at 634, so level 3 stands
    // beside 0 points and counts as changed.
    EXPECT_EQ(Status().slotTexts[0][0]->Color(), kLearnChangedColour);
}

TEST_F(LearnPanel, ALearnClickSendsThePagesEntries) {
    Answer107({});
    sent.clear();
    // Id 317 is entry 1 of the second page. The request carries that page's 15 four-byte entries
    // (60 bytes) and then the chosen skill's id at payload 60; header and payload, 6 + 68, give
    // the 74 bytes.
    Status().SendLearnRequest(317);
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& p = sent[0];
    ASSERT_EQ(p.size(), 74u);
    EXPECT_EQ(Le(p, 0, 2), 0u);
    EXPECT_EQ(Le(p, 2, 2), 67u);
    EXPECT_EQ(Le(p, 4, 2), 68u);
    EXPECT_EQ(Le(p, 6 + 4, 2), 2201u);  // entry 1 of the second page
    EXPECT_EQ(Le(p, 6 + 60, 2), 2201u);
    EXPECT_EQ(p[6 + 62], 3);
    // These five bytes are zero in the request; in answer 68 the same places carry the result byte
    // and the four-byte value.
    EXPECT_EQ(Le(p, 6 + 63, 4) | p[6 + 67], 0u);
    Status().SendLearnRequest(303);  // empty slot
    resetMode = true;
    Status().SendLearnRequest(300);  // the reset mode
    EXPECT_EQ(sent.size(), 1u);
}

TEST_F(LearnPanel, LearnResultLines) {
    // A row gives the result byte, the value, the expected line numbers and the text composed in
    // scratch. Number 1023 stands for such a composed line and comes first: result 100 with value
    // 9 gives "9<229>" and then 3287, while a value of 0 leaves the composed line out. Result 9
    // prints nothing.
    const struct {
        int result;
        int32_t value;
        std::vector<int> texts;
        std::string scratch;
    } cases[] = {{0, 0, {732}, ""},          {1, 5, {1023}, "learned 5"}, {1, 0, {}, ""},
                 {2, 0, {260}, ""},          {3, 0, {3285}, ""},          {5, 0, {3285}, ""},
                 {6, 0, {3285}, ""},         {4, 0, {3286}, ""},          {7, 0, {3299}, ""},
                 {8, 0, {3300}, ""},         {100, 9, {1023, 3287}, "9<229>"},
                 {100, 0, {3287}, ""},       {9, 1, {}, ""}};
    for (const auto& c : cases) {
        lines.clear();
        PacketWriter w(static_cast<uint16_t>(ownId), 68, 6 + 68);
        w.U8(6 + 63, static_cast<uint8_t>(c.result)).U32(6 + 64, static_cast<uint32_t>(c.value));
        ToStatus(w);
        EXPECT_EQ(LineTexts(), c.texts) << c.result;
        if (!c.scratch.empty()) {
            EXPECT_EQ(lines.front().scratch, c.scratch) << c.result;
        }
    }
    lines.clear();
    PacketWriter other(static_cast<uint16_t>(ownId + 1), 68, 6 + 68);
    other.U8(6 + 63, 0);
    ToStatus(other);
    PacketWriter shortOne(static_cast<uint16_t>(ownId), 68, 6 + 60);
    ToStatus(shortOne);
    EXPECT_TRUE(lines.empty());
}

TEST_F(LearnPanel, TheSecondTabComesOnceFromGradeSix) {
    InterStatus& s = Status();
    OwnCharacterInfo().grade = 5;
    s.ShowLearnPanel(true, 40, 60);
    EXPECT_TRUE(s.LearnShown());
    EXPECT_EQ(s.learnFrame->x, 40);
    EXPECT_FALSE(s.secondTabAdded);
    s.ShowLearnPanel(false, 0, 0);
    OwnCharacterInfo().grade = 6;
    s.ShowLearnPanel(true, 40, 60);
    s.ShowLearnPanel(true, 40, 60);
    EXPECT_TRUE(s.secondTabAdded);
    // While the personal shop is busy, a call to hide the panel leaves it open.
    shopBusy = true;
    s.ShowLearnPanel(false, 0, 0);
    EXPECT_TRUE(s.LearnShown());
}

TEST_F(LearnPanel, SwapFramesPutsThePanelInThePagesPlace) {
    InterStatus& s = Status();
    s.SwapFrames(kSwapFramesCode);  // main frame hidden: nothing
    EXPECT_FALSE(s.LearnShown());
    s.Toggle();
    // The main frame is moved after opening, so the 70 found on the panel has to come from the
    // frame's current place.
    s.frame->x = 70;
    s.SwapFrames(kSwapFramesCode);
    EXPECT_FALSE(s.Shown());
    EXPECT_TRUE(s.LearnShown());
    EXPECT_EQ(s.learnFrame->x, 70);
}

TEST_F(LearnPanel, ButtonOneFiftyGoesBackToTheMartialArtsWindow) {
    std::vector<std::pair<int, int>> moves;
    StatusWindowLinks().showMugongAt = [&](int x, int y) {
        moves.emplace_back(x, y);
        return true;
    };
    Status().ShowLearnPanel(true, 30, 40);
    Status().OnMessage(1012, kToMugongButton, 0);
    EXPECT_FALSE(Status().LearnShown());
    EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{30, 40}}));
}

class SlotReset : public LearnPanel {
public:
    SlotReset() {
        // The lists are filled before the reset begins, since the clicks that follow need the
        // entries in them.
        Answer107({});
        Status().Toggle();
        // The item-use answer's way in; bag slot 0 is a valid slot.
        manager->Query(InterfaceWindowSlot::kInterStatus, InterfaceQuery::kBeginSkillSlotReset, 0);
    }
};

TEST_F(SlotReset, TheItemAnswerOpensThePanelOnItsSecondPage) {
    InterStatus& s = Status();
    EXPECT_TRUE(s.LearnShown());
    EXPECT_FALSE(s.Shown());
    EXPECT_EQ(s.learnFrame->GetPage(), 1);
    EXPECT_EQ(s.cursorResource, 181);
    EXPECT_EQ(PendingSkillSlotReset, 0);
}

TEST_F(SlotReset, ConfirmingSendsTheChosenSlot) {
    InterStatus& s = Status();
    // Click areas count from kClickAreaFirst over the entries of the open second page: 3 is empty,
    // 1 is skill 2201.
    s.OnMessage(1012, kClickAreaFirst + 3, 0);  // empty: no box
    EXPECT_FALSE(s.confirm->IsShown());
    s.OnMessage(1012, kClickAreaFirst + 1, 0);
    EXPECT_TRUE(s.confirm->IsShown());
    EXPECT_TRUE(s.Shown());  // the main page over the panel
    sent.clear();
    // The box answers with its own slotIndex and the button number: 0 confirms, 1 declines.
    s.OnMessage(1133, s.confirm->slotIndex, 0);
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& p = sent[0];
    ASSERT_EQ(p.size(), 34u);
    EXPECT_EQ(Le(p, 2, 2), 12405u);
    EXPECT_EQ(Le(p, 4, 2), 28u);
    EXPECT_EQ(Le(p, 6, 4), static_cast<uint32_t>(kSkillSlotResetItem));
    EXPECT_EQ(Le(p, 10, 4), 0u);
    EXPECT_EQ(Le(p, 14, 4), 0u);
    EXPECT_EQ(Le(p, 18, 4), 2201u);
    EXPECT_EQ(Le(p, 22, 4), 1u);
    // The waiting slot is given up on sending, not when the answer comes.
    EXPECT_EQ(PendingSkillSlotReset, -1);
}

TEST_F(SlotReset, TheSecondButtonOrARebuiltSlotSendsNothing) {
    InterStatus& s = Status();
    s.OnMessage(1012, kClickAreaFirst + 1, 0);
    sent.clear();
    s.OnMessage(1133, s.confirm->slotIndex, 1);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(PendingSkillSlotReset, -1);
    // Again, and answer 107 takes the chosen icon away before the OK.
    s.BeginSkillSlotReset(4);
    s.OnMessage(1012, kClickAreaFirst + 1, 0);
    // Skill id 0 empties the entry, and answer 107 rebuilds the list while the box is still open.
    // The OK goes by the slot as it is now, so there is nothing to send and the reset ends.
    PutEntry(OwnCharacterInfo(), 1, 1, 0, 0);
    Answer107({});
    s.OnMessage(1133, s.confirm->slotIndex, 0);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(PendingSkillSlotReset, -1);
}

TEST_F(SlotReset, ResultLinesAndTheClose) {
    const struct {
        uint32_t result;
        std::vector<int> texts;
    } cases[] = {{0, {3589}}, {2, {3515}}, {7, {}}};
    for (const auto& c : cases) {
        lines.clear();
        PendingSkillSlotReset = 5;
        PacketWriter w(0, 12406, 6 + 28);
        // The result sits at payload 24. Result 7 has no line but still ends the reset.
        w.U32(6 + 24, c.result);
        ToStatus(w);
        EXPECT_EQ(LineTexts(), c.texts) << c.result;
        EXPECT_EQ(PendingSkillSlotReset, -1) << c.result;
    }
    // A skill the table does not know: no line, the reset stays pending.
    lines.clear();
    PendingSkillSlotReset = 5;
    PacketWriter unknown(0, 12406, 6 + 28);
    // The skill id sits at payload 12, the same place as in the request. With result 1 an unknown
    // id stops the handling before the pending slot is cleared.
    unknown.U32(6 + 12, 999999).U32(6 + 24, 1);
    ToStatus(unknown);
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(PendingSkillSlotReset, 5);
    // The close button brings the arrow back and ends the reset.
    Status().OnMessage(1132, Status().learnFrame->slotIndex, 0);
    EXPECT_EQ(Status().cursorResource, 108);
    EXPECT_EQ(PendingSkillSlotReset, -1);
}

// The frames' rules know the stat page's frame: closing it by Escape gives the standard cursor
// back and drops the slot that waited for its reset; no other frame is the stat page.
TEST_F(LearnPanel, TheFramesRulesKnowTheStatPage) {
    const auto messages = ManagerMessages();  // the fixture's recorded sending
    // The message links are copied before the install and put back after it, which keeps the
    // fixture's recording in place.
    InstallInterfaceManager();
    ManagerMessages() = messages;
    windows.Apply();
    FeatureWorld& f = Features();
    // For these rules the stat page is the learn panel's frame, not the window's main frame.
    EXPECT_TRUE(f.IsStatPageFrame(Status().learnFrame));
    EXPECT_FALSE(f.IsStatPageFrame(Status().frame));
    EXPECT_FALSE(f.IsStatPageFrame(nullptr));
    PendingSkillSlotReset = 4;
    f.ClearStatusPendingItem();
    EXPECT_EQ(PendingSkillSlotReset, -1);
    // StatusFixture's destructor does not restore these global links, so they are cleared here
    // before the next test runs.
    SetFeatureWorld(nullptr);
    SceneLinks() = SceneLinkSet{};
    SetInterfaceManagerLink(nullptr);
}

}  // namespace
