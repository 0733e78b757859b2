/*
 * Drives the technique window through its buttons, messages and server packets, and checks what it
 * shows, sends and stores. A test first describes the character and the technique table with
 * OwnCharacterInfo, Art and Learned, then calls Build and OwnRecord. OwnRecord fills the lists
 * from those values, so a technique learned afterwards needs another OwnRecord before it counts.
 * Requests are read back from sent by byte offset. Answers go in through To or Dispatch, and their
 * results are looked up in lines, effects and the character info.
 */
#include "windows/skills/InterMugong.h"

#include <gtest/gtest.h>

#include "SkillsFixture.h"
#include "ui/ButtonClass.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "windows/skills/SkillPackets.h"
#include "windows/slots/MugongClass.h"

namespace {

using fakes::PacketWriter;
using fakes::Technique;

class MugongWindow : public fakes::SkillsFixture {};

TEST_F(MugongWindow, LearnButtonsFollowTheLevelLimitsOfEachPage) {
    // Level 120 lies above each level in the two tables, so a hidden button below comes from the
    // limit of the page and not from a character that is too low.
    OwnCharacterInfo().level = 120;
    // Attack page: 99 passes, 100 only for the job's three special techniques (job 1: 100201..3).
    Art(100100, 0, 0, {{100101, 1, 99}, {100102, 2, 100}, {100201, 3, 100}, {100204, 4, 100}});
    // Other page: 80 is the limit, 601103 is exempt.
    Art(601100, 1, 0, {{601101, 1, 79}, {601102, 2, 80}, {601103, 3, 80}});
    Build();
    OwnRecord();
    OpenOn(1);
    EXPECT_TRUE(LearnShown(1));
    EXPECT_FALSE(LearnShown(2));
    EXPECT_TRUE(LearnShown(3));
    EXPECT_FALSE(LearnShown(4));
    EXPECT_FALSE(LearnShown(kAttackSlots + 1)) << "other page buttons stay hidden on the attack page";
    OpenOn(2);
    EXPECT_TRUE(LearnShown(kAttackSlots + 1));
    EXPECT_FALSE(LearnShown(kAttackSlots + 2));
    EXPECT_TRUE(LearnShown(kAttackSlots + 3));
    EXPECT_FALSE(LearnShown(1));
}

TEST_F(MugongWindow, PointsGradeAndLearnedStateHideTheLearnButton) {
    OwnCharacterInfo().skillPoints = 2;
    // After id and slot come level, points and grade. With 2 points held, technique 1 costs 2,
    // technique 2 costs 3, and technique 3 costs only 1 but asks for grade 2, so each of these
    // three tests one condition alone.
    Art(100100, 0, 0, {{100101, 1, 1, 2}, {100102, 2, 1, 3}, {100103, 3, 1, 1, 2}, {100104, 4}});
    Learned(4, 100104);
    Build();
    OwnRecord();
    OpenOn(1);
    EXPECT_TRUE(LearnShown(1)) << "exactly the points needed";
    EXPECT_FALSE(LearnShown(2)) << "one point short";
    EXPECT_FALSE(LearnShown(3)) << "grade 2 needed, grade 1 held";
    EXPECT_FALSE(LearnShown(4)) << "already learned";
    EXPECT_EQ(Mugong().attackList->At(4)->available, 1);
}

TEST_F(MugongWindow, TheTableIsMatchedBySideJobAndJobSixReadsAsEleven) {
    Art(110100, 0, 0, {{110101, 1}}, 0, 11);
    Art(120100, 0, 5, {{120101, 6}}, 0, 12);
    Art(130100, 0, 7, {{130101, 8}}, 2, 0);
    // No record here carries job 6, so comparing the number directly would leave the list empty.
    // Read as 11 it matches record 110100, whose own icon sits at slot 0 with its technique at
    // slot 1.
    OwnCharacterInfo().job = 6;
    Build();
    OwnRecord();
    ASSERT_NE(Mugong().attackList->At(0), nullptr);
    EXPECT_EQ(Mugong().attackList->At(0)->itemId, 110100u);
    EXPECT_EQ(Mugong().attackList->At(1)->itemId, 110101u);
    EXPECT_EQ(Mugong().attackList->At(5), nullptr) << "another job's record";
    EXPECT_EQ(Mugong().attackList->At(7), nullptr) << "another side's record";
}

TEST_F(MugongWindow, TheOwnViewNeverShowsRecord900400OnTheOtherPageThePreviewDoes) {
    Art(900400, 1, 3, {{900401, 4}});
    Build();
    OwnRecord();
    EXPECT_EQ(Mugong().otherList->At(3), nullptr);
    // Target and own character hold the same values, so the different content of slot 3 comes from
    // the preview mode and not from another job or side.
    ResetTargetInfo() = OwnCharacterInfo();
    SetSkillPreviewMode(true);
    PacketWriter preview(0, 5667, 672);
    To(preview);
    ASSERT_NE(Mugong().otherList->At(3), nullptr);
    EXPECT_EQ(Mugong().otherList->At(3)->itemId, 900400u);
}

TEST_F(MugongWindow, TheAscensionPageStopsAtARecordOfAnotherKindAndColoursTheLevels) {
    OwnCharacterInfo().grade = 6;
    Art(700100, 3, 0, {{700101, 1, 1, 1, 6}, {700102, 2, 1, 1, 6}});
    Art(710100, 0, 9, {{710101, 10, 1, 1, 6}});
    Art(720100, 3, 0, {{720101, 1, 1, 1, 6}});
    CharacterInfo& own = OwnCharacterInfo();
    Ascension(own, 1, 700101, 10);
    Ascension(own, 2, 700102, 9);
    Ascension(own, 4, 710101, 3);  // not of the ascension kind: the fill ends here
    // This record is of the right kind again. Its empty slot therefore shows that the fill ended
    // at entry 4 and did not merely skip it.
    Ascension(own, 7, 720101, 1);
    Build();
    OwnRecord();
    InterMugong& w = Mugong();
    ASSERT_NE(w.ascensionList->At(1), nullptr);
    // Entries and list slots count from 1, the level texts and raise buttons from 0: entry 1
    // appears in levelTexts[0]. Level 10 changes the colour and disables the button, while 9, one
    // below, leaves both normal.
    EXPECT_STREQ(w.levelTexts[0]->GetText(), "10");
    EXPECT_EQ(w.levelTexts[0]->Color(), 0xFFFF0000u);
    EXPECT_TRUE(w.raiseButtons[0]->IsDisabled());
    EXPECT_STREQ(w.levelTexts[1]->GetText(), "9");
    EXPECT_EQ(w.levelTexts[1]->Color(), 0xFFFFFFFFu);
    EXPECT_FALSE(w.raiseButtons[1]->IsDisabled());
    EXPECT_EQ(w.ascensionList->At(3), nullptr);
    EXPECT_EQ(w.ascensionList->At(7), nullptr) << "entries after the foreign record are not shown";
    // Raising the second one asks for it.
    w.OnButton(kFirstRaiseButton + 1);
    ASSERT_EQ(SentOpcodes(), std::vector<uint16_t>{6150});
    EXPECT_EQ(sent[0].size(), 95u);
    // Button offset 1 belongs to entry 2, hence technique 700102 in the request.
    EXPECT_EQ(U32At(sent[0], 6), 700102u);
}

TEST_F(MugongWindow, LearningSendsTheTechniqueAndTheAnswerSetsThePoints) {
    Art(100100, 0, 0, {{100101, 1}});
    Build();
    OwnRecord();
    OpenOn(1);
    Mugong().OnButton(kFirstLearnButton + 1);
    ASSERT_EQ(SentOpcodes(), std::vector<uint16_t>{69});
    EXPECT_EQ(sent[0].size(), 322u);
    EXPECT_EQ(U16At(sent[0], 0), ownId);
    EXPECT_EQ(U32At(sent[0], 6), 100101u);
    // The request also carries the points held before learning, which are still 3 because nothing
    // is deducted until the answer arrives.
    EXPECT_EQ(U32At(sent[0], 318), 3u);

    // A refusal shows its text and changes nothing.
    PacketWriter refused(static_cast<uint16_t>(ownId), 70, 322);
    // Byte 10 is the result and the field at 318 the new points. The refusal carries 0 points on
    // purpose: a handler that copied the field without looking at the result would turn the 3 into
    // 0.
    refused.U8(10, 2).U32(318, 0);
    To(refused);
    EXPECT_EQ(LineTexts(), std::vector<int>{250});
    EXPECT_EQ(OwnCharacterInfo().skillPoints, 3u);
    EXPECT_STREQ(Mugong().pointsText->GetText(), "3");

    PacketWriter done(static_cast<uint16_t>(ownId), 70, 322);
    done.U8(10, 1).U32(318, 2);
    To(done);
    EXPECT_EQ(LineTexts().back(), 249);
    EXPECT_EQ(OwnCharacterInfo().skillPoints, 2u);
    EXPECT_STREQ(Mugong().pointsText->GetText(), "2");

    // A short answer changes nothing.
    PacketWriter cut(static_cast<uint16_t>(ownId), 70, 321);
    // The result says 1, but the four-byte points field at 318 needs 322 bytes and the packet ends
    // after 321, so it must be dropped before anything is read from it.
    cut.U8(10, 1);
    To(cut);
    EXPECT_EQ(OwnCharacterInfo().skillPoints, 2u);
}

TEST_F(MugongWindow, ALearnForAnotherPlayerPlaysTheEffectOnlyAndThePreviewRefusesLearning) {
    Art(100100, 0, 0, {{100101, 1}});
    Build();
    OwnRecord();
    PacketWriter other(31, 70, 322);
    // The points field is 0 while the own character has 3, so taking this packet for an own one
    // would show in skillPoints.
    other.U8(10, 100).U32(318, 0);
    To(other);
    EXPECT_EQ(effects, std::vector<int>{31});
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(OwnCharacterInfo().skillPoints, 3u);
    PacketWriter npc(40000, 70, 322);
    npc.U8(10, 100);
    To(npc);
    EXPECT_EQ(effects.size(), 1u) << "ids of 40000 and more are not characters";

    OpenOn(1);
    SetSkillPreviewMode(true);
    Mugong().OnMessage(8, 0, 0);
    EXPECT_FALSE(LearnShown(1));
    // Calling the handler of the hidden button directly shows that the preview refuses in the
    // handler too, and does not rely on the button being out of sight.
    Mugong().OnButton(kFirstLearnButton + 1);
    EXPECT_TRUE(sent.empty());
}

TEST_F(MugongWindow, TheRestoreItemNeedsALearnedTechniqueAndOneSelectionAtATime) {
    Art(100100, 0, 0, {{100101, 1}});
    Build();
    OwnRecord();
    Mugong().CheckUseItem(kRestoreItemId, 5, kRestoreFromBag);
    EXPECT_EQ(LineTexts(), std::vector<int>{928});
    EXPECT_FALSE(Mugong().Shown());

    Learned(1, 100101);
    // The lists were filled before the technique was learned; filling them again lets the restore
    // item find it.
    OwnRecord();
    petBag.InsertSlot(ItemClass::ItemClassFromId(kRestoreItemId, 77, 2, 3), 3);
    Mugong().CheckUseItem(kRestoreItemId, 3, kRestoreFromPetBag);
    EXPECT_TRUE(Mugong().Shown());
    EXPECT_EQ(dynamic_cast<ItemClass*>(petBag.At(3))->inUseMark, 1);
    // The first use left a selection open, so this one is refused with text 929 instead of
    // replacing it.
    Mugong().CheckUseItem(kRestoreItemId, 3, kRestoreFromPetBag);
    EXPECT_EQ(LineTexts().back(), 929);

    OpenOn(1);
    EXPECT_TRUE(Mugong().restoreButtons[1]->IsShown());
    EXPECT_FALSE(LearnShown(1));
    // The sender id of the request depends on the bag that holds the item, so the pet needs an id
    // that can be told from the character's.
    petId = 4321;
    Mugong().OnButton(kFirstRestoreButton + 1);
    ASSERT_EQ(SentOpcodes(), std::vector<uint16_t>{4099});
    EXPECT_EQ(sent[0].size(), 14u);
    EXPECT_EQ(U16At(sent[0], 0), 4321) << "the pet bag's item is the pet's";
    // Bag slot, technique slot and technique id follow each other at 6, 8 and 10. The first two
    // are 3 and 1, so swapping them would be noticed.
    EXPECT_EQ(U16At(sent[0], 6), 3);
    EXPECT_EQ(U16At(sent[0], 8), 1);
    EXPECT_EQ(U32At(sent[0], 10), 100101u);
}

// Builds the 38-byte answer 4100 to a restore, with the result at 6 fixed to 1. The count at 26 is
// what remains of the item, and the points at 34 are the new total, not a difference.
PacketWriter RestoreDone(int slot, uint64_t serial, uint64_t item, int count, int techSlot,
                         uint32_t tech, uint32_t points) {
    PacketWriter w(7, 4100, 38);
    w.U16(6, 1).U16(8, static_cast<uint16_t>(slot)).S64(10, static_cast<int64_t>(serial));
    w.S64(18, static_cast<int64_t>(item)).U16(26, static_cast<uint16_t>(count));
    w.U16(28, static_cast<uint16_t>(techSlot)).U32(30, tech).U32(34, points);
    return w;
}

TEST_F(MugongWindow, ADoneRestoreEmptiesTheLastItemUnlearnsAndNamesARegisteredCombo) {
    Art(100100, 0, 0, {{100101, 1}});
    Learned(1, 100101);
    Build();
    OwnRecord();
    BagList->InsertSlot(ItemClass::ItemClassFromId(kRestoreItemId, 55, 1, 2), 2);
    Mugong().CheckUseItem(kRestoreItemId, 2, kRestoreFromBag);
    OwnMugongValues().combo[1] = 100101;

    // Outside input first: a slot beyond the bag logs and changes nothing.
    auto bad = RestoreDone(115, 55, kRestoreItemId, 0, 1, 100101, 9);
    To(bad);
    EXPECT_NE(BagList->At(2), nullptr);
    EXPECT_EQ(OwnCharacterInfo().skillPoints, 3u);
    EXPECT_TRUE(Logged("PremiumUseRestoreMugong slot error: 115"));

    lines.clear();
    auto done = RestoreDone(2, 55, kRestoreItemId, 0, 1, 100101, 9);
    To(done);
    EXPECT_EQ(BagList->At(2), nullptr) << "count 0 removes the item";
    EXPECT_EQ(Mugong().attackList->At(1)->available, 0);
    EXPECT_EQ(OwnCharacterInfo().skillPoints, 9u);
    EXPECT_EQ(LineTexts(), (std::vector<int>{938, 896}));
    EXPECT_FALSE(Mugong().Shown());
    // A slot of -1 means that no restore item is selected; the finished restore ends the selection
    // as well as closing the window.
    EXPECT_EQ(Mugong().restoreSlot, -1);
}

TEST_F(MugongWindow, ClosingWithASelectionKeepsTheMarksOfTheTwoKeptItems) {
    Art(100100, 0, 0, {{100101, 1}});
    Learned(1, 100101);
    Build();
    OwnRecord();
    BagList->InsertSlot(ItemClass::ItemClassFromId(kRestoreItemId, 1, 1, 0), 0);
    BagList->InsertSlot(ItemClass::ItemClassFromId(1008000009, 2, 1, 1), 1);
    BagList->InsertSlot(ItemClass::ItemClassFromId(2001, 3, 1, 4), 4);
    // Both marks are set by hand so that closing has something to clear: the item in slot 4 loses
    // its mark, the one in slot 1 keeps it.
    for (int s : {1, 4})
        dynamic_cast<ItemClass*>(BagList->At(s))->inUseMark = 1;
    Mugong().CheckUseItem(kRestoreItemId, 0, kRestoreFromBag);
    Mugong().Toggle();
    EXPECT_EQ(dynamic_cast<ItemClass*>(BagList->At(0))->inUseMark, 0);
    EXPECT_EQ(dynamic_cast<ItemClass*>(BagList->At(1))->inUseMark, 1);
    EXPECT_EQ(dynamic_cast<ItemClass*>(BagList->At(4))->inUseMark, 0);
}

TEST_F(MugongWindow, TheLayoutRebuildKeepsPositionAndOpenFlagAndShowsTheOwnValues) {
    Art(100100, 0, 0, {{100101, 1}});
    Build();
    OwnRecord();
    Mugong().Toggle();
    Mugong().frame->x = 120;
    Mugong().frame->y = 80;
    Mugong().OnMessage(8, 0, 0);
    manager->OnMessage(kMsgHudRelayout, 0, 0);
    InterMugong& rebuilt = Mugong();
    EXPECT_TRUE(rebuilt.Shown());
    EXPECT_EQ(rebuilt.frame->x, 120);
    EXPECT_EQ(rebuilt.frame->y, 80);
    // No OwnRecord follows the relayout, so the rebuild itself has to fill the list from the
    // values already known.
    ASSERT_NE(rebuilt.attackList->At(1), nullptr) << "filled at once";
    EXPECT_STREQ(rebuilt.nameText->GetText(), "Own");
}

TEST_F(MugongWindow, ATechniqueHeldOverARebuildIsHeldAgainFromTheNewList) {
    Art(100100, 0, 0, {{100101, 1}});
    Build();
    OwnRecord();
    Cursor hand;
    ASSERT_EQ(TheCursor(), &hand);
    SlotObject* held = Mugong().attackList->At(1);
    hand.draggedObject = held;
    hand.dragging = 1;
    // Refilling the list replaces its objects, so held must not be dereferenced from here on. The
    // cursor has to be moved to the new object of the same technique, or it would keep a stale
    // pointer.
    OwnRecord();
    SlotObject* now = Mugong().attackList->At(1);
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(hand.draggedObject, now) << "the drag goes on with the rebuilt object";
    EXPECT_EQ(now->itemId, 100101u);
    hand.draggedObject = nullptr;
}

// The window acts on the manager's forwarded copy of a server packet only: the receiver's own
// copy (extra 0) changes nothing, and a packet through the manager acts once.
TEST_F(MugongWindow, OnlyTheManagersForwardedCopyActs) {
    Art(100100, 0, 0, {{100101, 1}});
    Build();
    OwnRecord();
    PacketWriter other(31, 70, 322);
    other.U8(10, 100).U32(318, 0);
    {
        // Message 1006 hands over only the address of the bytes; the scope supplies their length
        // while the window handles them.
        const ReceivedPacketScope scope(static_cast<int>(other.Bytes().size()));
        Mugong().OnMessage(1006, reinterpret_cast<intptr_t>(other.Bytes().data()), 0);
    }
    EXPECT_TRUE(effects.empty()) << "the receiver's copy";
    // The same bytes go in again, this time through the manager, so only the route differs between
    // the two checks.
    Dispatch(other);
    EXPECT_EQ(effects, std::vector<int>{31}) << "one effect for one packet";
}

}  // namespace

