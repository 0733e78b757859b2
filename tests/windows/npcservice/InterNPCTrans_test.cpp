/*
 * Tests the shop window: goods answers that fill its grid and open it, the price rate, and later
 * stock updates. Most tests open a talk with the shopkeeper, pass a goods answer through the usual
 * path and look at the grid. ReadShopGoods is also called directly on packet bytes, because its
 * limits are easier to check without a window.
 */
#include "windows/npcservice/InterNPCTrans.h"

#include <gtest/gtest.h>

#include "NpcFixture.h"

namespace {

using namespace npctest;

TEST_F(NpcTest, TheGoodsAnswerFillsTheGridAndOpensTheShop) {
    OpenTalk(kShopkeeper);
    Answer(GoodsReply(kShopkeeper, {{kSword, {}, 5}, {kHelm, {}, 1}, {kPotion, {}, -1}, {kSword, {}, 2}}, 0));
    EXPECT_EQ(Shop().goods->CountItems(), 4);
    Answer(Reply(2, 2, kShopkeeper));
    // The second list is shorter than the first. Slot 3 must come out empty, so goods of the
    // earlier visit cannot stay in the grid.
    OpenTalk(kShopkeeper);
    Answer(GoodsReply(kShopkeeper, {{kPotion, {}, -1}, {kSword, {}, 5}, {kHelm, {}, 1}}, 0));
    ASSERT_TRUE(Shop().Shown());
    EXPECT_EQ(Shop().goods->CountItems(), 3);
    EXPECT_EQ(GoodsAt(0)->itemId, kPotion);
    EXPECT_EQ(GoodsAt(0)->count, -1);  // not limited
    EXPECT_EQ(GoodsAt(0)->ListId(), 7);
    EXPECT_EQ(GoodsAt(1)->count, 5);
    EXPECT_EQ(Shop().GetStock(2), 1);
    EXPECT_EQ(GoodsAt(3), nullptr);
    EXPECT_EQ(NpcShopRate, 100);  // the record's rate: the answer's is 0
    EXPECT_TRUE(SlotHudLinks().npcShopOpen());
    EXPECT_FALSE(Box().Shown());
}

TEST_F(NpcTest, TheAnswersRateReplacesTheRecordsAndIsGoneWhenTheShopCloses) {
    OpenTalk(kShopkeeper);
    Answer(GoodsReply(kShopkeeper, {{kPotion, {}, -1}}, 120));
    // A rate other than 0 in the answer wins over the record's 100.
    EXPECT_EQ(NpcShopRate, 120);
    Answer(Reply(2, 2, kShopkeeper));
    EXPECT_FALSE(Shop().Shown());
    EXPECT_EQ(NpcShopRate, 0);
    EXPECT_FALSE(SlotHudLinks().npcShopOpen());
}

TEST_F(NpcTest, EntriesAreReadWholeWithinThePacket) {
    ShopGoodsEntry e[kShopGoodsSlots];
    // Seven option values: the next entry begins after the seventh; five reach the block.
    PacketWriter seven = GoodsReply(kShopkeeper, {{kSword, {11, 12, 13, 14, 15, 16, 17}, 4}, {kHelm, {21}, 9}}, 0);
    ASSERT_EQ(ReadShopGoods(seven.Bytes().data(), static_cast<int>(seven.Bytes().size()), e), 2);
    // The fifth value goes to the front of the block and the first four follow it. Values 16 and
    // 17 are dropped, but still have to be stepped over to reach the stock and the next entry.
    EXPECT_EQ(std::vector<int32_t>(e[0].options, e[0].options + 5),
              (std::vector<int32_t>{15, 11, 12, 13, 14}));
    EXPECT_EQ(e[0].stock, 4);
    EXPECT_EQ(e[1].itemId, kHelm);
    EXPECT_EQ(e[1].options[1], 21);
    EXPECT_EQ(e[1].stock, 9);

    // More entries announced than sent, and a cut last entry: only the whole ones are read.
    PacketWriter cut = GoodsReply(kShopkeeper, {{kSword, {}, 1}, {kHelm, {1, 2}, 2}}, 0, 40);
    std::vector<uint8_t> bytes = cut.Bytes();
    // Losing four bytes cuts the helm's entry. The array still held a helm from the read above, so
    // the 0 below also shows that old entries are cleared.
    bytes.resize(bytes.size() - 4);
    EXPECT_EQ(ReadShopGoods(bytes.data(), static_cast<int>(bytes.size()), e), 1);
    EXPECT_EQ(e[1].itemId, 0u);

    // 70 entries fill the 60 slots.
    std::vector<Goods> many(70, Goods{kPotion, {}, 3});
    PacketWriter seventy = GoodsReply(kShopkeeper, many, 0);
    EXPECT_EQ(ReadShopGoods(seventy.Bytes().data(), static_cast<int>(seventy.Bytes().size()), e), 60);
    // A negative option count is no entry.
    PacketWriter negative = GoodsReply(kShopkeeper, {{kSword, {}, 1}}, 0);
    // The first entry begins at 34 with its 8-byte id, and the option count follows.
    negative.S64(34 + 8, -1);
    EXPECT_EQ(ReadShopGoods(negative.Bytes().data(), static_cast<int>(negative.Bytes().size()), e), 0);
}

TEST_F(NpcTest, AStockUpdateChangesTheSlotOfTheSameItemOnly) {
    OpenTalk(kShopkeeper);
    Answer(GoodsReply(kShopkeeper, {{kPotion, {}, -1}, {kSword, {}, 5}}, 0));
    PacketWriter w(7, 16464, 10 + 24);
    // Entries are 12 bytes, id and stock, and their position is the shop slot. The first names a
    // helm while slot 0 holds the potion, so it is skipped; the second matches the sword and takes
    // it from 5 to 4.
    w.U32(6, 2).S64(10, static_cast<int64_t>(kHelm)).U32(18, 1);
    w.S64(22, static_cast<int64_t>(kSword)).U32(30, 4);
    Dispatch(w);
    EXPECT_EQ(GoodsAt(0)->count, -1);
    EXPECT_EQ(GoodsAt(1)->count, 4);
    // A count beyond the packet stops at its end.
    PacketWriter big(7, 16464, 10 + 12);
    // A thousand entries are announced and one is present. That one still counts and turns the
    // unlimited potion into a stock of 7.
    big.U32(6, 1000).S64(10, static_cast<int64_t>(kPotion)).U32(18, 7);
    Dispatch(big);
    EXPECT_EQ(GoodsAt(0)->count, 7);
}

}  // namespace
