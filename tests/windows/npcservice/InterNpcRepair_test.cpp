/*
 * Feeds the repair window hand-built 12581 answers and checks what it shows, which bag item it
 * masks and which requests it sends. RepairAnswer lays out the packet, Answer delivers it, and the
 * tests then read the slot, the texts, the recorded lines and the sent packets. Mode 2 concerns
 * the one item in the slot and mode 1 all items, while the step tells a registration (10), a
 * finished repair (12) and a quote for everything (13) apart. The packets and lines recorded by
 * the fixture pile up, so a test that counts them after earlier traffic empties them first.
 */
#include "windows/npcservice/InterNpcRepair.h"

#include <gtest/gtest.h>

#include "CareFixture.h"
#include "ui/ButtonClass.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"

namespace {

using namespace caretest;

// The 12581 answer: mode, step, error, bag slot, id, cost, second value.
PacketWriter RepairAnswer(int32_t mode, int32_t step, int32_t error, int32_t slot, uint64_t id,
                          int64_t cost, int32_t second, int total = 6 + kRepairRecordSize) {
    // The default total is the 6-byte header plus one whole record; a smaller one yields an answer
    // that is cut short.
    PacketWriter w(7, kRepairResultOpcode, total);
    w.U32(6, static_cast<uint32_t>(mode)).U32(10, static_cast<uint32_t>(step));
    w.U32(14, static_cast<uint32_t>(error)).U32(18, static_cast<uint32_t>(slot));
    w.S64(22, static_cast<int64_t>(id)).S64(30, cost).U32(38, static_cast<uint32_t>(second));
    return w;
}

class RepairTest : public CareTest {
public:
    // The 0 marks Receive's own delivery, the only one the window acts on.
    void Answer(PacketWriter w) { Deliver(Repair(), w, 0); }
    ItemClass* Shown() { return AsItem(Repair().slot->At(0)); }
};

TEST(ItemStateDigit, TheDigitComesOffSixtyFourBitIdsWithoutLosingTheHighWord) {
    struct Case {
        // Each row holds an id, then what WithoutStateDigit and WithoutLockDigit make of it. The
        // first function drops a digit of 1 or 2, the second only a 2, and a 3 is left alone by
        // both.
        uint64_t id, repaired, unlocked;
    };
    // The digit's place depends on the id: 1000020123 has it in the ten-thousands, 3020000000 in
    // the ten-millions. The last row is 8020000000, which 32 bits cannot hold, so a narrowed
    // calculation would miss 8000000000.
    const Case cases[] = {
        {1000010123, 1000000123, 1000010123},
        {1000020123, 1000000123, 1000000123},
        {1000030123, 1000030123, 1000030123},
        {1008020916, 1008000916, 1008000916},
        {2000000001, 2000000001, 2000000001},
        {3010000000, 3000000000, 3010000000},
        {3020000000, 3000000000, 3000000000},
        {5000000000ULL + 3020000000ULL, 8000000000ULL, 8000000000ULL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(item_care::WithoutStateDigit(c.id), c.repaired) << c.id;
        EXPECT_EQ(item_care::WithoutLockDigit(c.id), c.unlocked) << c.id;
    }
}

// A registration shows the item with the state digit off, masks the bag item and quotes; a new
// drop's answer replaces it and unmasks the first.
TEST_F(RepairTest, ARegistrationShowsTheItemAndANewOneReplacesIt) {
    // Both blades have the same id, so only the slot number in the answer decides which one is
    // masked.
    ItemClass* first = Put(3, kWornBlade, 31);
    ItemClass* second = Put(4, kWornBlade, 41);
    Answer(RepairAnswer(2, 10, 0, 3, 1000010123, 1234567, 8));
    ASSERT_NE(Shown(), nullptr);
    EXPECT_EQ(Shown()->itemId, kWornBlade);
    EXPECT_EQ(first->inUseMark, 1);
    EXPECT_STREQ(Repair().costText->GetText(), "1,234,567");
    EXPECT_STREQ(Repair().secondText->GetText(), "8");

    Answer(RepairAnswer(2, 10, 0, 4, kWornBlade, 10, 0));
    EXPECT_EQ(first->inUseMark, 0);
    EXPECT_EQ(second->inUseMark, 1);
    // The new item has to take over cell 0, not land in the next cell.
    EXPECT_EQ(Repair().slot->At(1), nullptr);
    EXPECT_STREQ(Repair().costText->GetText(), "10");

    // An id past the 32-bit sign keeps its whole value: its bag item is found and masked.
    ItemClass* big = Put(5, 3000000000, 51);
    Answer(RepairAnswer(2, 10, 0, 5, 3010000000, 1, 0));
    EXPECT_EQ(big->inUseMark, 1);
    ASSERT_NE(Shown(), nullptr);
    EXPECT_EQ(Shown()->itemId, 3000000000u);
    // Registers slot 4 again so that the second blade is the masked item when the refusal comes.
    Answer(RepairAnswer(2, 10, 0, 4, kWornBlade, 10, 0));

    // The refusal names slot 0 and id 0, so the item to unmask must come from what the window kept
    // from the registration.
    Answer(RepairAnswer(-1, 10, -6, 0, 0, 0, 0));  // refused: its text, the slot emptied
    EXPECT_EQ(LineTexts(), (std::vector<int>{4147}));
    EXPECT_EQ(Shown(), nullptr);
    EXPECT_EQ(second->inUseMark, 0);
}

TEST_F(RepairTest, ARepairShowsTheDoneLineAndOnlyTheValuesThatAreThere) {
    ItemClass* blade = Put(3, kWornBlade, 31);
    blade->SetDurability(5);
    struct Case {
        int64_t cost;
        int32_t second;
        std::vector<std::string> scratch;  // the lines after 4124, as shown
    };
    // A value of 0 gives no line. The last row expects 1 + 2 = 3 lines: 4124, then the cost, then
    // the second value, both under text 1023.
    const Case cases[] = {
        {0, 0, {}},
        {5000, 0, {"5,000 gold"}},
        {0, 3, {"second 3"}},
        {1234567, 2, {"1,234,567 gold", "second 2"}},
    };
    for (const Case& c : cases) {
        lines.clear();
        Answer(RepairAnswer(2, 12, 0, 3, kWornBlade, c.cost, c.second));
        ASSERT_EQ(lines.size(), 1 + c.scratch.size()) << c.cost;
        EXPECT_EQ(lines[0].text, 4124);
        for (size_t i = 0; i < c.scratch.size(); ++i) {
            EXPECT_EQ(lines[1 + i].text, 1023);
            EXPECT_EQ(lines[1 + i].scratch, c.scratch[i]);
        }
    }
}

TEST_F(RepairTest, RepairAndCancelAskForAnItemInTheSlot) {
    // Button 40 asks for the repair and 41 for the cancel. With the slot empty each click gives
    // text 4147 instead of a packet.
    for (int button : {40, 41}) {
        Repair().OnMessage(1012, button, 0);
        EXPECT_TRUE(sent.empty());
    }
    EXPECT_EQ(LineTexts(), (std::vector<int>{4147, 4147}));
    Put(3, kWornBlade, 31);
    Answer(RepairAnswer(2, 10, 0, 3, kWornBlade, 10, 0));
    Repair().OnMessage(1012, 40, 0);
    Repair().OnMessage(1012, 41, 0);
    ASSERT_EQ(sent.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        // 98 bytes are the 6-byte header and a body of 92, and the length field counts the body
        // alone.
        EXPECT_EQ(sent[i].size(), 98u);
        EXPECT_EQ(Half(sent[i], 2), kRepairOpcode12580);
        EXPECT_EQ(Half(sent[i], 4), 92);
        EXPECT_EQ(Word(sent[i], 6), 2u);
        EXPECT_EQ(Word(sent[i], 14), 0u) << "the bag slot is not sent again";
    }
    EXPECT_EQ(Word(sent[0], 10), 12u);
    EXPECT_EQ(Word(sent[1], 10), 11u);
}

// Kind 174 asks the quote for all items and ends the talk; the quote opens the box, whose OK
// repairs them all.
TEST_F(RepairTest, TheRepairOfAllItemsGoesThroughTheQuoteBox) {
    OpenTalk(kSmith);
    Grant(174);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(Half(sent[0], 2), kRepairOpcode12580);
    EXPECT_EQ(Word(sent[0], 6), 1u);
    EXPECT_EQ(Word(sent[0], 10), 13u);
    EXPECT_EQ(Closes(), 1);
    EXPECT_FALSE(Repair().Shown());
    sent.clear();
    // The talk has already ended here, so the quote must be accepted without one.
    Answer(RepairAnswer(1, 13, 0, 0, 0, 2500000, 4));
    ASSERT_TRUE(Repair().BoxShown());
    EXPECT_STREQ(Repair().boxText->GetText(), "all for 2,500,000 and 4");
    Repair().OnMessage(1012, 45, 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Word(sent[0], 6), 1u);
    EXPECT_EQ(Word(sent[0], 10), 12u);
    EXPECT_FALSE(Repair().BoxShown());
}

TEST_F(RepairTest, KindOneHundredSeventyFiveOpensTheFrameAndCloseEndsTheTalk) {
    OpenTalk(kSmith);
    Grant(175);
    EXPECT_TRUE(Repair().Shown());
    EXPECT_TRUE(sent.empty());
    Repair().OnMessage(1012, 42, 0);
    EXPECT_EQ(Closes(), 1);
    EXPECT_FALSE(Repair().Shown());
}

TEST_F(RepairTest, TheWarningCarriesTheTextOfItsKindAndMovesAfterAScreenChange) {
    // The image sizes must be known before Build, because the position is worked out from them: x
    // is 1024 - 40 - 138 = 846 and y is 768 - 30 - 120 - 16 = 602.
    shell.AddImage(kWarningFrameImage, 40, 30);
    shell.AddImage(kMainBarImage, 1024, 120);
    Build();
    EXPECT_EQ(Repair().warning->x, 1024 - 40 - 138);
    EXPECT_EQ(Repair().warning->y, 768 - 30 - 120 - 16);
    // Kind 0 has its own text; 1 and 7 share 4125.
    for (auto [kind, text] : {std::pair{0, 4126}, std::pair{1, 4125}, std::pair{7, 4125}}) {
        Repair().ShowDurabilityWarning(kind, 1);
        EXPECT_TRUE(Repair().WarningShown());
        EXPECT_STREQ(Repair().warningButton->toolTip.lines[0], ("<" + std::to_string(text) + ">").c_str());
    }
    Repair().ShowDurabilityWarning(1, 0);
    EXPECT_FALSE(Repair().WarningShown());
    EXPECT_EQ(Repair().warningKind, 0);
    Repair().OnMessage(1097, 0, 0);
    EXPECT_EQ(Repair().warning->x, 1024 - 40 - 56);
}

// The inventory's check drives the warning through its link.
TEST_F(RepairTest, TheInventoryCheckShowsAndHidesTheWarning) {
    const auto& warn = InventoryWindowLinks().durabilityWarning;
    ASSERT_TRUE(warn);
    warn(0);
    EXPECT_TRUE(Repair().WarningShown());
    EXPECT_EQ(Repair().warningKind, 0);
    // Kind 0 is a real warning, so hiding needs the separate value -1.
    warn(-1);
    EXPECT_FALSE(Repair().WarningShown());
}

// The window is outside the box's forward list: it acts on Receive's delivery alone, and an
// answer shorter than its record changes nothing.
TEST_F(RepairTest, AnAnswerActsOnceAndOnlyWhenWhole) {
    Put(3, kWornBlade, 31);
    PacketWriter w = RepairAnswer(2, 10, 0, 3, kWornBlade, 10, 0);
    Deliver(Repair(), w, 1);
    EXPECT_EQ(Shown(), nullptr);
    // One byte less than a whole record is enough for the answer to be ignored.
    Answer(RepairAnswer(2, 10, 0, 3, kWornBlade, 10, 0, 6 + kRepairRecordSize - 1));
    EXPECT_EQ(Shown(), nullptr);
    EXPECT_EQ(BagAt(3)->inUseMark, 0);
}

}  // namespace
