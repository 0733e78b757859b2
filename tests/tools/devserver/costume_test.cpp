// The smith's costume windows and the shopkeeper's item seal: the costume upgrade's choice puts
// the demo costume and the stone into the bag; placements are accepted with the placed item;
// the first go of a run is made with its cost and the bag follows (the disassembled costume
// leaves it), a later one is refused; the seal request is answered sealed with a cost.
#include <gtest/gtest.h>

#include "Road.h"

using namespace devserver_test;

namespace {

constexpr uint64_t kCostume = 1000000560, kStone = 1000000545;

struct Costume : ::testing::Test {
    Harness h{"", 5};
    TestClient a{h.server().game_port()};
    void SetUp() override {
        h.Watch(a);
        ASSERT_NO_FATAL_FAILURE(EnterWorldAsAlpha(h, a));
    }
    static uint64_t Le64(const Bytes& b, size_t at) {
        return Le32(b, at) | static_cast<uint64_t>(Le32(b, at + 4)) << 32;
    }
    static int16_t Result(const Packet& p) {
        return static_cast<int16_t>(p.bytes[8] | p.bytes[9] << 8);
    }
    void Upgrade(uint32_t sub, uint32_t slot, uint64_t item, uint32_t option = 0) {
        Wire w;
        w.u32(sub).u32(0).zeros(8);
        w.u32(slot).u32(static_cast<uint32_t>(item)).u32(static_cast<uint32_t>(item >> 32));
        w.u32(option).zeros(104 - 32);
        a.SendGame(80, w.b);
    }
    // The bag slot holding the id in a bag answer (113), or -1.
    static int SlotOf(const Packet& bag, uint64_t id) {
        for (int s = 0; s < 66; ++s)
            if (Le64(bag.bytes, 14 + 88 * static_cast<size_t>(s) + 8) == id)
                return s;
        return -1;
    }
};

TEST_F(Costume, TheUpgradeIsGrantedWithItsItemsPlacedAndMadeOnce) {
    a.SendGame(144, Wire().u32(177 + 2).u32(0).u32(2).u32(0).u32(1).zeros(4).b);
    Packet granted = Next(h, a, 145);
    EXPECT_EQ(Le32(granted.bytes, 10), 179u);
    Packet bag = Next(h, a, 113);
    const int costumeSlot = SlotOf(bag, kCostume), stoneSlot = SlotOf(bag, kStone);
    ASSERT_GE(costumeSlot, 0);
    ASSERT_GE(stoneSlot, 0);

    Upgrade(211, static_cast<uint32_t>(costumeSlot), kCostume, 30000025);
    Packet placed = Next(h, a, 81);
    EXPECT_EQ(placed.bytes[6] | placed.bytes[7] << 8, 211);
    EXPECT_EQ(Result(placed), 1);
    EXPECT_EQ(Le32(placed.bytes, 22), static_cast<uint32_t>(costumeSlot));
    EXPECT_EQ(Le64(placed.bytes, 26), kCostume);
    EXPECT_EQ(Le32(placed.bytes, 34), 30000025u);
    EXPECT_EQ(placed.bytes.size(), 106u);

    Upgrade(217, 0, kCostume);
    Packet made = Next(h, a, 81);
    EXPECT_EQ(Result(made), 1);
    EXPECT_EQ(Le64(made.bytes, 26), kCostume);
    EXPECT_EQ(static_cast<int64_t>(Le64(made.bytes, 90)), 2500);
    EXPECT_EQ(SlotOf(Next(h, a, 113), kCostume), costumeSlot) << "the upgraded costume stays";
    Upgrade(217, 0, kCostume);
    EXPECT_EQ(Result(Next(h, a, 81)), -22) << "the next go of the run";
}

TEST_F(Costume, TheDisassembledCostumeLeavesTheBagAndTheSealIsMade) {
    a.SendGame(144, Wire().u32(177 + 2).u32(0).u32(2).u32(0).u32(1).zeros(4).b);
    Next(h, a, 145);
    const int costumeSlot = SlotOf(Next(h, a, 113), kCostume);
    ASSERT_GE(costumeSlot, 0);
    Upgrade(211, static_cast<uint32_t>(costumeSlot), kCostume);
    Next(h, a, 81);
    Upgrade(218, 0, kCostume);
    EXPECT_EQ(Result(Next(h, a, 81)), 1);
    Packet removed = Next(h, a, 34);
    EXPECT_EQ(removed.bytes[7], costumeSlot);
    EXPECT_EQ(Le64(removed.bytes, 10), kCostume);

    a.SendGame(6018, Wire().u32(8).u32(9).zeros(96).b);
    Packet sealed = Next(h, a, 6019);
    EXPECT_EQ(sealed.bytes[6] | sealed.bytes[7] << 8, 1);
    EXPECT_EQ(static_cast<int64_t>(Le64(sealed.bytes, 10)), 800);
}

}  // namespace
