/*
 * Drives the supply run as a state machine, with a fake host that records its packets and a small
 * item table built for the purpose. Time steps through Tick and server answers through Receive
 * move the run, and RunTo alternates the two until a wanted state is reached. The tests then read
 * the recorded packets by opcode and offset, and check the run's state and its count of awaited
 * replies. They cover a full trip, the purchase sums, ignored and overdue replies, maps that
 * forbid a run, and automatic revival.
 */
#include "windows/skills/AutoPlaySupply.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fakes/RecordingObject.h"
#include "framework/GameDataTables.h"
#include "windows/skills/AutoPlayEngine.h"
#include "windows/skills/AutoPlayFakes.h"

namespace {

using namespace autoplay;
using fakes::FakeSupplyHost;

constexpr uint64_t kHpPotion = 1000000001, kMpPotion = 1000000002, kArrows = 1000000148;
constexpr uint64_t kLoot = 1000000005, kBound = 1000000006, kWeightless = 1000000007;

// The id fills bytes 0 and 1 and the opcode bytes 2 and 3, low byte first, matching what
// FakeSupplyHost::Opcode reads. The rest stays zero, and length must be at least 4.
std::vector<uint8_t> Reply(uint16_t opcode, int length, uint16_t id = 0) {
    std::vector<uint8_t> p(static_cast<size_t>(length), 0);
    p[0] = static_cast<uint8_t>(id), p[1] = static_cast<uint8_t>(id >> 8);
    p[2] = static_cast<uint8_t>(opcode), p[3] = static_cast<uint8_t>(opcode >> 8);
    return p;
}
// Status 1 lets the run go on with this npc, while 0 ends it.
std::vector<uint8_t> SupplyAnswer(uint32_t npc, int32_t status) {
    std::vector<uint8_t> p = Reply(kSupplyAnswerOpcode, kSupplyAnswerMin);
    std::memcpy(p.data() + 10, &npc, 4);
    std::memcpy(p.data() + 14, &status, 4);
    return p;
}

class AutoPlaySupplyTest : public ::testing::Test {
protected:
    AutoPlaySupplyTest() {
        fakes::ResetFrameworkState();
        ResetGameData();
        // The tables need their size before Item can index into them.
        GameData().SizeTables();
        Item(0, kHpPotion, 38, 0, 10);
        Item(1, kMpPotion, 40, 0, 10);
        Item(2, kArrows, 45, 0, 0);
        Item(3, kLoot, 0, 3, 5);
        Item(4, kBound, 0, 3, 5, 0x10);
        Item(5, kWeightless, 38, 0, 0);
        // With an interval of one second, a single Tick from idle is enough to start a run.
        record.premiumFlags[2] = 1;  // every n seconds
        record.supplyEverySeconds = 1;
        run.Reset(0);
    }
    ~AutoPlaySupplyTest() override { ResetGameData(); }
    static void Item(size_t i, uint64_t id, uint32_t kind, uint8_t cls, int16_t weight,
                     uint8_t flags = 0) {
        // The setters take byte offsets into the raw item record; the cast at 82 keeps the bits of
        // the signed weight.
        ItemRecord& r = GameData().items[i];
        r.SetU64(0, id);
        r.SetU32(424, kind);
        r.SetU8(80, cls);
        r.SetU16(82, static_cast<uint16_t>(weight));
        r.SetU8(588, flags);
    }
    bool Tick(int map = 101) {
        // Just over the one-second interval. A false result from Update means that hunting may go
        // on.
        host.ms += 1001;
        return run.Update(map, 100, 100, 0);
    }
    void Receive(const std::vector<uint8_t>& p) {
        // 7 is the player's own id, which a death packet must carry to count.
        run.OnPacket(p.data(), static_cast<int>(p.size()), 7, true);
    }
    // Steps and replies until the run reaches the state.
    void RunTo(int wanted) {
        // The limit of 60 steps turns a stuck run into a failed assertion instead of an endless
        // loop.
        for (int guard = 0; guard < 60 && run.state != wanted; ++guard) {
            const int s = run.state;
            // States 2 and 16 wait for the supply answer, and the other even states for a talk
            // reply. 12, 22 and 24 get ticks instead, so that a test can count the store and shop
            // answers itself.
            if (s == 2 || s == 16)
                Receive(SupplyAnswer(55, 1));
            else if (s > 0 && s % 2 == 0 && s != 12 && s != 22 && s != 24)
                Receive(Reply(kTalkReplyOpcode, kTalkReplyMin));
            else
                Tick();
        }
        ASSERT_EQ(run.state, wanted);
    }

    FakeSupplyHost host;
    AutoPlayPreset record;
    // Built from host and record, so it has to be declared after them.
    SupplyRun run{host, record};
};

TEST_F(AutoPlaySupplyTest, AWholeRunStoresSellsBuysAndComesBack) {
    record.storeFilter[0] = 1;  // class 3
    record.sellFilter[0] = 1;
    host.bag = {{kLoot, 2, 11, 4}, {kBound, 1, 12, 5}, {kAutoPlayItem, 1, 13, 6}};
    // Registered with class 3 so that the auto-play item passes both filters, and its absence from
    // the sale must come from a rule of its own.
    Item(6, kAutoPlayItem, 0, 3, 0);
    RunTo(12);
    EXPECT_EQ(host.Opcode(0), kSupplyStepOpcode);
    // Store requests for the two class-3 items: the bound one stays in the bag.
    std::vector<size_t> stores;
    for (size_t i = 0; i < host.sent.size(); ++i)
        if (host.Opcode(i) == kStoreOpcode)
            stores.push_back(i);
    ASSERT_EQ(stores.size(), 2u);
    EXPECT_EQ(host.At64(stores[0], 14), kLoot);
    EXPECT_EQ(host.sent[stores[0]][63], 4);  // the bag slot
    EXPECT_EQ(host.At64(stores[1], 14), kAutoPlayItem);
    Receive(Reply(kStoreAnswerOpcode, kTradeAnswerMin));
    // The run counts answers against requests and leaves the state when the last one arrives.
    EXPECT_EQ(run.state, 12);  // one answer of two
    Receive(Reply(kStoreAnswerOpcode, kTradeAnswerMin));
    EXPECT_EQ(run.state, 13);
    RunTo(22);
    // The sale: the loot and never the auto-play item, though both pass the filter.
    size_t sells = 0;
    // Sales and purchases share this opcode; the word at 6 tells them apart, 2 for a sale and 1
    // for a purchase.
    for (size_t i = 0; i < host.sent.size(); ++i)
        if (host.Opcode(i) == kShopOpcode && host.At32(i, 6) == 2) {
            ++sells;
            EXPECT_NE(host.At64(i, 14), kAutoPlayItem);
        }
    // The fake bag does not shrink when something is stored, so the loot is there again for the
    // sale.
    EXPECT_EQ(sells, 2u);  // the loot and the bound item (the sale has no bound rule)
    Receive(Reply(kShopAnswerOpcode, kTradeAnswerMin));
    Receive(Reply(kShopAnswerOpcode, kTradeAnswerMin));
    EXPECT_EQ(run.state, 23);
    RunTo(kSupplyDone);
    EXPECT_EQ(host.Opcode(host.sent.size() - 1), kSupplyStepOpcode);
    EXPECT_EQ(host.sent.back()[6], 3);
    // The periodic trigger goes off first, so that the false below speaks for the finished run and
    // not for a new one.
    record.premiumFlags[2] = 0;
    EXPECT_FALSE(run.Update(101, 100, 100, 0));  // hunting resumes
}

TEST_F(AutoPlaySupplyTest, PurchaseSharesTheAllowanceAndSkipsWeightlessPotions) {
    record.supplyItems[0] = kHpPotion;
    // The potion of entry 0 again: one request for it is expected, not two.
    record.supplyItems[10] = kHpPotion;
    // With zero weight there is nothing to divide the allowance by, so no count can be worked out.
    record.supplyItems[11] = kWeightless;
    record.supplyItems[12] = kArrows;
    record.buyPercent[0] = 50;
    record.buyPercent[1] = 30;
    record.buyPercent[2] = 10;
    host.bag = {{kHpPotion, 10, 1, 0}, {kArrows, 300, 2, 1}};  // 100 weight of potions held
    // The allowance is 1000, as the weight of the held potions is added back; 50 percent of it is
    // 500.
    host.carry = 100;  // allowance 1000 - 100 + 100
    RunTo(24);
    std::vector<size_t> buys;
    for (size_t i = 0; i < host.sent.size(); ++i)
        if (host.Opcode(i) == kShopOpcode && host.At32(i, 6) == 1)
            buys.push_back(i);
    ASSERT_EQ(buys.size(), 2u);
    EXPECT_EQ(host.At64(buys[0], 14), kHpPotion);
    EXPECT_EQ(host.At64(buys[0], 22), 40u);  // (500 - 100) / 10
    EXPECT_EQ(host.At64(buys[1], 14), kArrows);
    // Arrows weigh nothing either, but are filled up to 9999 by count: 9699 more.
    EXPECT_EQ(host.At64(buys[1], 22), 9999u - 300u);  // weightless ammunition only
    // No answer has come yet, so both requests are still awaited.
    EXPECT_EQ(run.replies, 2);
}

TEST_F(AutoPlaySupplyTest, OnlyTheAwaitedReplyMovesTheRun) {
    Tick();
    ASSERT_EQ(run.state, 2);
    Receive(Reply(kTalkReplyOpcode, kTalkReplyMin));       // not the supply answer
    Receive(Reply(kShopAnswerOpcode, kTradeAnswerMin));    // nor this
    Receive(Reply(kStoreAnswerOpcode, kTradeAnswerMin));
    std::vector<uint8_t> cut = SupplyAnswer(55, 1);
    // One byte under the minimum, so length alone makes this otherwise good answer invalid.
    cut.resize(kSupplyAnswerMin - 1);
    Receive(cut);
    EXPECT_EQ(run.state, 2);
    Receive(SupplyAnswer(55, 1));
    EXPECT_EQ(run.state, 3);
    EXPECT_EQ(run.npcId, 55u);
    Tick();
    ASSERT_EQ(run.state, 4);
    Receive(Reply(kTalkReplyOpcode, kTalkReplyMin - 1));  // short: ignored
    EXPECT_EQ(run.state, 4);
}

TEST_F(AutoPlaySupplyTest, ThirtySecondsWithoutAReplyOrARefusalEndTheRun) {
    Tick();
    ASSERT_EQ(run.state, 2);
    // 29 ticks of 1001 ms make 29029 ms, still inside the limit; the next one brings 30030 and
    // ends the wait.
    for (int i = 0; i < 29; ++i)
        Tick();
    EXPECT_EQ(run.state, 2);
    Tick();
    EXPECT_EQ(run.state, kSupplyDone);
    record.premiumFlags[2] = 0;
    EXPECT_FALSE(run.Update(101, 100, 100, 0));  // hunting resumes
    record.premiumFlags[2] = 1;
    run.Reset(0);
    Tick();
    Receive(SupplyAnswer(55, 0));
    EXPECT_EQ(run.state, kSupplyDone);
}

TEST_F(AutoPlaySupplyTest, SomeMapsNeverHoldARun) {
    EXPECT_FALSE(Tick(5401));
    EXPECT_EQ(run.state, kSupplyIdle);
    Tick();
    ASSERT_EQ(run.state, 2);
    // Entering such a map also drops a run that is already waiting for a reply.
    EXPECT_FALSE(Tick(5401));
    EXPECT_EQ(run.state, kSupplyIdle);
}

TEST_F(AutoPlaySupplyTest, RevivalTwiceTheThirdDeathIsThePlayers) {
    // Keeps supply runs out of the way, so that only revival acts.
    record.premiumFlags[2] = 0;
    run.Reset(2);
    host.revivalBox = true;
    for (int death = 0; death < 3; ++death) {
        // Read before the packet goes in: true for the first two deaths and false for the third,
        // which must therefore add no command.
        const bool on = run.remainingRevivals > 0;
        const std::vector<uint8_t> p = Reply(kDeathOpcode, kDeathMin, 7);
        run.OnPacket(p.data(), static_cast<int>(p.size()), 7, on);
        run.OnRevived();
    }
    EXPECT_EQ(host.hud, (std::vector<int>{50, 50}));
    EXPECT_EQ(run.remainingRevivals, 0);
    // Another character's death is not ours; without the rebirth window nothing revives.
    run.Reset(2);
    host.revivalBox = false;
    host.rebirthWindow = false;
    std::vector<uint8_t> p = Reply(kDeathOpcode, kDeathMin, 8);
    run.OnPacket(p.data(), static_cast<int>(p.size()), 7, true);
    EXPECT_FALSE(run.revivePending);
    p = Reply(kDeathOpcode, kDeathMin, 7);
    run.OnPacket(p.data(), static_cast<int>(p.size()), 7, true);
    // These are the two entries from the first part; with neither the box nor the window, this
    // death adds none.
    EXPECT_EQ(host.hud, (std::vector<int>{50, 50}));
    EXPECT_EQ(run.state, kSupplyIdle);
}

}  // namespace
