/*
 * Drives the technique window through combo registration, the combo info packet, the song grid and
 * returned items. An edit starts in the window's grid, goes out as a request when the send method
 * accepts it, and only then shows up in the own technique values; a refusal adds a numbered chat
 * line instead. The combo tests start from PrepareAtLevel, which builds the window and then
 * empties the captured requests and lines, so the checks see just what the test itself caused.
 * Time moves only through the manual clock.
 */
#include <gtest/gtest.h>

#include "SkillsFixture.h"
#include "ui/InterWindow.h"
#include "windows/skills/InterMugong.h"
#include "windows/skills/MugongTable.h"
#include "windows/slots/MugongClass.h"

namespace {

using fakes::PacketWriter;
using fakes::Technique;

// A combo record (page kind 2) of the own side and job with three heads on grid slots 0, 4, 8,
// and an attack art with four learned techniques to register.
class ComboRegistration : public fakes::SkillsFixture {
public:
    void PrepareAtLevel(int level) {
        OwnCharacterInfo().level = static_cast<uint8_t>(level);
        Art(112100, 2, 0, {{112101, 0, 1, 0, 0, -1, 0}, {112102, 4}, {112103, 8}}, 1, 1);
        Art(100100, 0, 0, {{100101, 1, 1, 1, 0, -1, 10}, {100102, 2, 1, 1, 0, -1, 20},
                           {100103, 3}, {100104, 5}});
        // The fourth and fifth calls both name 100104, so five calls give four different
        // techniques.
        for (int b = 1; b <= 5; ++b)
            Learned(b, 100100 + static_cast<uint32_t>(b < 4 ? b : 4));
        Build();
        OwnRecord();
        sent.clear();
        lines.clear();
    }
    InterMugong& W() { return Mugong(); }
    SlotObject& AttackAt(int slot) { return *W().attackList->At(slot); }
    // `from` is a slot of the attack list and `slot` one of the combo grid; `list` is the list the
    // drop claims to come from, which a test can falsify to provoke a refusal.
    bool Drop(int from, int slot, int list = kAttackListId) {
        return W().DropOnComboGrid(AttackAt(from), list, slot);
    }
};

// The job's special techniques: its ids 201 to 203, the jobs 11 to 13 reading as 8 to 10.
TEST(SpecialTechniques, AreTheJobsIds201To203) {
    // An id is the job's base times 100000 plus 201 to 203. Job 11 reads as 8, so 800201 is
    // special for it and 1100201 is not; job 14 is outside the shifted range and keeps its own
    // base.
    struct Case {
        int job;
        uint32_t id;
        bool special;
    } cases[] = {
        {1, 100201, true},  {1, 100203, true},  {1, 100204, false}, {1, 100200, false},
        {1, 200201, false}, {8, 800202, true},  {11, 800201, true}, {13, 1000203, true},
        {11, 1100201, false}, {14, 1400201, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mugong_table::IsSpecialTechnique(c.job, c.id), c.special) << c.job << " " << c.id;
}

TEST_F(ComboRegistration, TheLevelBandsUnlockOneTwoOrAllHeads) {
    const struct {
        int level;
        bool open[3];
    } cases[] = {{79, {true, false, false}}, {80, {true, true, false}}, {200, {true, true, true}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        // PrepareAtLevel runs again for each case in the same fixture, so the record count starts
        // over first.
        nextRecord = 0;
        PrepareAtLevel(c.level);
        // Head h sits on grid slot 4 * h, so the heads are on 0, 4 and 8. State 2 marks an open
        // head and 4 a locked one.
        for (int h = 0; h < 3; ++h) {
            ASSERT_NE(W().comboGrid->At(4 * h), nullptr);
            EXPECT_EQ(W().comboGrid->At(4 * h)->available != 0, c.open[h]) << "head " << h;
            EXPECT_EQ(W().comboState[h], c.open[h] ? 2 : 4);
        }
        // This holds at level 79 too, where the second head is still locked: the lock does not
        // keep a head out of the table.
        EXPECT_EQ(OwnMugongValues().combo[4], 112102u) << "the table names the heads";
    }
}

TEST_F(ComboRegistration, ADropGoesToTheLeftmostFreeSlotAndTheRulesRefuse) {
    PrepareAtLevel(50);
    // The drop aims at slot 3 but lands on slot 1, the first free one after the head.
    EXPECT_TRUE(Drop(1, 3));
    EXPECT_EQ(W().comboGrid->At(3), nullptr);
    ASSERT_NE(W().comboGrid->At(1), nullptr);
    EXPECT_EQ(W().comboGrid->At(1)->itemId, 100101u);
    EXPECT_FALSE(Drop(1, 2));
    EXPECT_EQ(LineTexts().back(), 963) << "the same technique twice";
    EXPECT_FALSE(Drop(2, 5));
    EXPECT_EQ(LineTexts().back(), 962) << "the second head is locked at level 50";
    // Slot 4 holds the second head itself, so it takes no technique either.
    EXPECT_FALSE(Drop(2, 4));
    EXPECT_FALSE(Drop(2, 2, kOtherListId));
    EXPECT_EQ(LineTexts().back(), 961);
    OwnCharacterInfo().job = 5;
    EXPECT_FALSE(Drop(2, 2));
    EXPECT_EQ(LineTexts().back(), 960) << "job 5 takes no attack-page technique";
}

TEST_F(ComboRegistration, OneTechniqueIsRefusedAndLeavesTheTableAsItWas) {
    PrepareAtLevel(50);
    // A copy taken before the drop, so the check below compares against the untouched table.
    const MugongValues before = OwnMugongValues();
    Drop(1, 1);
    W().SendComboRegistration(false);
    EXPECT_EQ(LineTexts(), std::vector<int>{947});
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(OwnMugongValues().combo[1], before.combo[1]) << "the grid's edit stays in the grid";
}

TEST_F(ComboRegistration, TwoTechniquesRegisterOnceEveryThirtySecondsAndTheValueIsWritten) {
    PrepareAtLevel(50);
    Drop(1, 1);
    Drop(2, 2);
    W().SendComboRegistration(false);
    ASSERT_EQ(SentOpcodes(), std::vector<uint16_t>{194});
    // The 26 bytes are a 10-byte start and one group of four 32-bit ids: the head, the two
    // techniques and an unfilled fourth place.
    EXPECT_EQ(sent[0].size(), 26u);
    EXPECT_EQ(U32At(sent[0], 6), 1u);
    EXPECT_EQ(U32At(sent[0], 10), 112101u);
    EXPECT_EQ(U32At(sent[0], 14), 100101u);
    EXPECT_EQ(U32At(sent[0], 18), 100102u);
    EXPECT_EQ(OwnMugongValues().combo[2], 100102u);
    // After the refresh the head's state has gone from 2, open, to 1, registered.
    W().RefreshComboGrid();
    EXPECT_EQ(W().comboState[0], 1);
    // (10 + 20) × 120 / 100 into the head's entry of the table.
    EXPECT_EQ(mugong_table::EntryCombo(GameData().mugongs[0], 0), 36);

    clock.Advance(29999);
    Drop(3, 3);
    W().SendComboRegistration(false);
    EXPECT_EQ(LineTexts().back(), 946);
    EXPECT_EQ(sent.size(), 1u);
    clock.Advance(1);
    W().SendComboRegistration(false);
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(ComboRegistration, AComboInfoWithOtherHeadsResendsTheTableUnlessTooSoon) {
    PrepareAtLevel(50);
    // Side 1, job 1: base (1 + 10) × 10000 + 2100 = 112100; the heads 112101..112103 fit.
    PacketWriter fits(0, 198, 10 + 48);
    // Each record takes 16 bytes, so the three heads lie at 10, 26 and 42.
    fits.U32(6, 3).U32(10, 112101).U32(26, 112102).U32(42, 112103);
    To(fits);
    EXPECT_TRUE(sent.empty());
    PacketWriter other(0, 198, 10 + 48);
    other.U32(6, 3).U32(10, 5);
    To(other);
    ASSERT_EQ(SentOpcodes(), std::vector<uint16_t>{194});
    EXPECT_EQ(U32At(sent[0], 6), 3u);
    EXPECT_EQ(U32At(sent[0], 10), 112101u);
    // The resend obeys the same 30 s limit as a registration by hand, so a repeated mismatch
    // cannot flood the server.
    To(other);
    EXPECT_EQ(sent.size(), 1u) << "within 30 s";
    EXPECT_EQ(LineTexts().back(), 946);
    // A count beyond four reads at most the records the packet holds.
    PacketWriter big(0, 198, 10 + 16);
    big.U32(6, 1000).U32(10, 112101);
    To(big);
    EXPECT_TRUE(Logged("MugongComboInfo over :1000"));
}

TEST_F(ComboRegistration, SongNotesStepRoundAndAnUnchangedSongIsNotSent) {
    OwnCharacterInfo().job = 12;
    Build();
    W().FillSongGrid();
    EXPECT_EQ(W().songGrid->At(0), nullptr) << "no song head without a table entry";
    EXPECT_EQ(W().songGrid->At(1)->itemId, 900401u);
    // Entries 0 and 4 are the head places of the two rows and are left out; the other six are the
    // notes. Filled with 900401 they match the grid, which makes the song unchanged.
    for (int e : {1, 2, 3, 5, 6, 7})
        OwnMugongValues().combo[e] = 900401;
    W().SendSong();
    EXPECT_EQ(LineTexts(), std::vector<int>{4089}) << "every note as the table has it";
    EXPECT_TRUE(sent.empty());
    // Three steps go round the three notes and end on the starting one, so it takes a fourth step
    // to make the song differ from the table.
    for (uint32_t expected : {900402u, 900403u, 900401u}) {
        W().NextSongNote(1);
        EXPECT_EQ(W().songGrid->At(1)->itemId, expected);
    }
    W().NextSongNote(1);
    W().SendSong();
    ASSERT_EQ(SentOpcodes(), std::vector<uint16_t>{321});
    // Six 32-bit notes follow the 6-byte header: 6 + 6 * 4 = 30.
    EXPECT_EQ(sent[0].size(), 30u);
    EXPECT_EQ(U32At(sent[0], 6), 900402u);
}

TEST_F(ComboRegistration, ReturnedItemsKeepTheirUnsignedIdsAndStayInsideTheBag) {
    PrepareAtLevel(50);
    PacketWriter item(0, 217, 26);
    // Both the id and the serial exceed 2147483647, so reading either as a signed 32-bit number
    // would turn it negative.
    item.U8(6, 15).U8(7, 15).U32(8, 3000000000u).U32(12, 2).U32(16, 4000000000u).U16(24, 6);
    To(item);
    auto* got = dynamic_cast<ItemClass*>(BagList->At(6));
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->itemId, 3000000000u);
    EXPECT_EQ(got->serial, 4000000000u);
    EXPECT_EQ(LineTexts().back(), 1737);
    PacketWriter outside(0, 217, 26);
    outside.U8(6, 25).U8(7, 25).U32(8, 2001).U32(12, 1).U16(24, 66);
    To(outside);
    // Slot 6 still holds the first item and is skipped; scanning the whole bag also catches an
    // item that landed in a wrong slot.
    int others = 0;
    for (int s = 0; s < kBagSlotTotal; ++s)
        others += s != 6 && BagList->At(s) ? 1 : 0;
    EXPECT_EQ(others, 0) << "a slot beyond the bag takes nothing";
}

}  // namespace
