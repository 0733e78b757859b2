/*
 * Tests the shopkeeper's store window by dispatching answers to it and reading back its pages. The
 * fixture opens the store first, and its builders write the fields at fixed offsets: 149 for one
 * deposit or withdrawal, 150 for a whole page; moves come as 27. Page kinds 8 and 9 in the packets
 * are pages 0 and 1 in the window. The tests usually lay down a known page with 150, send one
 * further answer and compare items, money and text lines.
 */
#include "windows/npcservice/InterNPCStore.h"

#include <gtest/gtest.h>

#include "NpcFixture.h"

namespace {

using namespace npctest;

class StoreTest : public NpcTest {
public:
    // Clearing lines last keeps texts shown while the store opens out of the tests' comparisons.
    StoreTest() {
        OpenTalk(kShopkeeper);
        Answer(Reply(5, 5, kShopkeeper));
        lines.clear();
    }
    // A deposit or withdrawal answer (149).
    static PacketWriter Result(int32_t kind, int32_t result, uint64_t id, int64_t count,
                               uint64_t serial = 0, uint8_t slot = 0) {
        // The size is the same for money and items. An answer counts as granted here when the
        // result repeats the kind, as in 3 and 3; kinds 3 and 5 act on page 0, kinds 4 and 6 on
        // page 1.
        PacketWriter w(7, 149, 130);
        w.U32(6, static_cast<uint32_t>(kind)).U32(10, static_cast<uint32_t>(result));
        w.S64(14, static_cast<int64_t>(id)).S64(22, count).S64(38, static_cast<int64_t>(serial));
        w.U8(63, slot);
        return w;
    }
    // A page's full contents (150): (slot, id, count, serial).
    struct Held {
        int slot;
        uint64_t id;
        uint16_t count;
        uint64_t serial;
    };
    static PacketWriter Contents(uint32_t pageKind, const std::vector<Held>& held, int64_t money) {
        // Sixty slots of 88 bytes begin at 18, so they end at 18 + 5280 = 5298, where the eight
        // bytes of money follow.
        PacketWriter w(7, 150, 5306);
        w.U32(14, pageKind);
        for (const Held& h : held) {
            const int at = 18 + 88 * h.slot;
            // Within a slot the serial comes before the id.
            w.S64(at, static_cast<int64_t>(h.serial)).S64(at + 8, static_cast<int64_t>(h.id));
            w.U16(at + 16, h.count);
        }
        w.S64(5298, money);
        return w;
    }
    int Items(int page) { return Store().Items(page)->CountItems(); }
    ItemClass* At(int page, int slot) {
        // An empty slot gives nullptr here, because the cast passes a null pointer through.
        return dynamic_cast<ItemClass*>(Store().Items(page)->At(slot));
    }
};

TEST_F(StoreTest, DepositsAndWithdrawalsKeepTheLimits) {
    struct Case {
        const char* name;
        int32_t kind, result;
        uint64_t id;
        int64_t count;
        std::vector<int> texts;
        int page0Items;
        int64_t page0Money;
    };
    // Both limits are inclusive: 20,000,000,000 and a stack of 9,999 are taken, one more is
    // refused with 378 or 379 and leaves the page as it was. Refusals 11 and 21 share text 795,
    // while 12 shows nothing.
    const Case cases[] = {
        {"money at the limit", 3, 3, kStoreMoneyId, 20000000000LL, {}, 0, 20000000000LL},
        {"money past it", 3, 3, kStoreMoneyId, 20000000001LL, {378}, 0, 0},
        {"withdrawn money past it", 5, 5, kStoreMoneyId, 20000000001LL, {378}, 0, 0},
        {"a stack of 9,999", 3, 3, kPotion, 9999, {}, 1, 0},
        {"a stack of 10,000", 3, 3, kPotion, 10000, {379}, 0, 0},
        {"refused 11", 3, 11, kPotion, 1, {795}, 0, 0},
        {"refused 21", 4, 21, kPotion, 1, {795}, 0, 0},
        {"refused 12", 3, 12, kPotion, 1, {}, 0, 0},
        {"a withdrawal found nowhere", 5, 5, kSword, 1, {240}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case needs a page without items or money, or the accepted deposit of one case
        // would count in the next.
        PacketWriter empty = Contents(8, {}, 0);
        Dispatch(empty);
        Store().Items(0)->Clear();
        lines.clear();
        PacketWriter w = Result(c.kind, c.result, c.id, c.count, 77, 0);
        Dispatch(w);
        EXPECT_EQ(LineTexts(), c.texts);
        EXPECT_EQ(Items(0), c.page0Items);
        EXPECT_EQ(Store().MoneyAmount(0), c.page0Money);
    }
}

TEST_F(StoreTest, AFullPageTakesNoNewItemAndAWithdrawalEmptiesItsSlot) {
    std::vector<Held> full;
    // The serials run from 100 to 159, so slot 5 holds serial 105, the one withdrawn below.
    for (int i = 0; i < 60; ++i)
        full.push_back({i, kSword, 1, static_cast<uint64_t>(100 + i)});
    PacketWriter c = Contents(9, full, 1234567);
    Dispatch(c);
    EXPECT_EQ(Items(1), 60);
    EXPECT_EQ(Store().MoneyAmount(1), 1234567);
    EXPECT_STREQ(Store().MoneyText(1), "1,234,567<186>");
    // Slot 5 is taken. The deposit must show 233 and leave the sword there instead of replacing
    // it.
    PacketWriter deposit = Result(4, 4, kHelm, 1, 999, 5);
    Dispatch(deposit);
    EXPECT_EQ(LineTexts(), (std::vector<int>{233}));
    EXPECT_EQ(At(1, 5)->itemId, kSword);
    // The slot field stays 0 in this answer, yet slot 5 is emptied: the item is found by its
    // serial.
    PacketWriter withdrawal = Result(6, 6, kSword, 1, 105);
    Dispatch(withdrawal);
    EXPECT_EQ(At(1, 5), nullptr);
    EXPECT_EQ(Items(1), 59);
}

TEST_F(StoreTest, AMoveInsideAPageNeedsItsSecondRecordToSwap) {
    PacketWriter c = Contents(8, {{0, kSword, 1, 1}, {1, kHelm, 1, 2}}, 0);
    Dispatch(c);
    const auto lay = [this](uint32_t mode, int total) {
        PacketWriter w(7, 27, total);
        // After the mode come the source page kind and slot, then the target page kind and slot:
        // here page 0, slot 0 to slot 1.
        w.U32(6, mode).U8(10, 8).U8(11, 0).U8(12, 8).U8(13, 1);
        Dispatch(w);
    };
    lay(2, 6 + 108);  // size word 108: no second record
    EXPECT_EQ(At(0, 0)->itemId, kSword);
    lay(2, 6 + 204);
    EXPECT_EQ(At(0, 0)->itemId, kHelm);
    EXPECT_EQ(At(0, 1)->itemId, kSword);
    PacketWriter bad(7, 27, 6 + 204);
    // Slot 200 is beyond the 60 of a page, so the move is logged with that number.
    bad.U32(6, 1).U8(10, 8).U8(11, 200).U8(12, 8).U8(13, 3);
    Dispatch(bad);
    EXPECT_TRUE(Logged("NPC store ItemLay from slot error :200"));
}

TEST_F(StoreTest, ShortAnswersChangeNothing) {
    PacketWriter c = Contents(8, {{0, kSword, 1, 1}}, 50);
    Dispatch(c);
    for (uint16_t opcode : {149, 150, 27, 38, 16464}) {
        SCOPED_TRACE(opcode);
        // Twelve bytes end before the id of a 149 and the page kind of a 150, both at 14. The item
        // and the 50 money must survive each opcode.
        PacketWriter w(7, opcode, 12);
        w.U32(6, 3).U32(10, 3);
        Dispatch(w);
        EXPECT_EQ(Items(0), 1);
        EXPECT_EQ(Store().MoneyAmount(0), 50);
    }
}

}  // namespace
