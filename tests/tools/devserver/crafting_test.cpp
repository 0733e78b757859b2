// Crafting at the development server: the manufacture talk with its recipe lists, a make's ready,
// create and result with the made item in the bag, the make states to the map, the material and
// catalyst answers, medicine and mixture with the money, and a scenario's refusal.
#include <gtest/gtest.h>

#include "Road.h"
#include "devserver/Scenario.h"

using namespace devserver_test;

namespace {

// The high half is widened to 64 bits before the shift, since shifting a 32-bit value by 32 is
// undefined.
uint64_t Le64(const Bytes& b, size_t at) {
    return Le32(b, at) | static_cast<uint64_t>(Le32(b, at + 4)) << 32;
}

struct Crafting : ::testing::Test {
    // The server is declared before the client, which needs its port; members are destroyed in
    // reverse, so the client goes first.
    Harness h{"", 5};
    TestClient a{h.server().game_port()};
    void SetUp() override {
        h.Watch(a);
        // A fatal failure inside the helper only returns from the helper; the macro carries it on,
        // so the test body does not run without a character in the world.
        ASSERT_NO_FATAL_FAILURE(EnterWorldAsAlpha(h, a));
    }
    // Sends the 18-byte body shared by the ready (5943) and the create (5941). The recipe's high
    // word goes out as zero, so the id must fit in 32 bits.
    void Make(uint16_t opcode, uint64_t recipe) {
        a.SendGame(opcode, Wire().u32(static_cast<uint32_t>(recipe)).u32(0).zeros(10).b);
    }
};

TEST(CraftingRecords, TheOwnRecordsCarryTheCraftValuesAndTheAllowance) {
    Harness h{"", 5};
    TestClient b{h.server().game_port()};
    h.Watch(b);
    ASSERT_NE(EnterGameServer(h, b, "TEST"), 0);
    b.SendGame(20, CreatePayload("Beta"));
    h.Game(b);
    b.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    Packet experience = Next(h, b, 106);
    ASSERT_GE(experience.bytes.size(), 46u);
    EXPECT_EQ(Le16(experience.bytes, 38), 1) << "manufacture kind 1";
    Packet record = Next(h, b, 107);
    EXPECT_EQ(Le32(record.bytes, 666), 1000u);
    Packet grade = Next(h, b, 126);
    EXPECT_EQ(grade.bytes[6], 2) << "the second job grade";
}

TEST_F(Crafting, TheOpenListsTheRecipesAndAMakeFillsTheBag) {
    a.SendGame(144, Wire().u32(110).u32(0).u32(0).zeros(12).b);
    Packet open = Next(h, a, 145);
    EXPECT_EQ(Le32(open.bytes, 6), 110u);
    EXPECT_EQ(Le32(open.bytes, 10), 110u);
    Packet list = Next(h, a, 5939);
    ASSERT_EQ(Le16(list.bytes, 6), 3);
    EXPECT_EQ(Le64(list.bytes, 8), 3002001u);
    // Six header bytes and the count, three entries of 20 bytes and two bytes more: 70 in all.
    EXPECT_EQ(list.bytes.size(), 8u + 3 * 20 + 2);
    Packet more = Next(h, a, 5940);
    // This list has two counts, 0 and 1, so its first id starts at 10 and not at 8.
    EXPECT_EQ(Le16(more.bytes, 6), 0);
    EXPECT_EQ(Le16(more.bytes, 8), 1);
    EXPECT_EQ(Le64(more.bytes, 10), 3003001u);

    // The order matters: a create with no ready before it gets -30, and the same create after 5943
    // gets 1.
    Make(5941, 3002001);
    EXPECT_EQ(static_cast<int32_t>(Le32(Next(h, a, 5942).bytes, 6)), -30) << "no ready request";
    Make(5943, 3002001);
    Make(5941, 3002001);
    EXPECT_EQ(Le32(Next(h, a, 5942).bytes, 6), 1u);
    Packet bag = Next(h, a, 113);
    bool found = false;
    // Slots are 88 bytes from offset 14 with the item id 8 bytes in; the bound admits whole slots
    // only, so no read passes the packet's end.
    for (size_t at = 14; at + 88 <= bag.bytes.size(); at += 88)
        found |= Le64(bag.bytes, at + 8) == 3002001u;
    EXPECT_TRUE(found) << "the made item is in the bag";
    EXPECT_TRUE(Logged(h, "make create 5941 recipe 3002001 -> 5942 result 1"));

    a.SendGame(5952, Wire().u8(1).u8(1).b);
    Packet state = Next(h, a, 5953);
    EXPECT_EQ(state.bytes[8], 1);
    EXPECT_EQ(state.bytes[9], 1);
    a.SendGame(5936, Wire().zeros(20).b);
    EXPECT_EQ(Le32(Next(h, a, 5937).bytes, 6), 1u);
    a.SendGame(5958, Wire().zeros(20).b);
    EXPECT_EQ(Le32(Next(h, a, 5959).bytes, 6), 1u);
    a.SendGame(144, Wire().u32(111).u32(0).u32(0).zeros(12).b);
    Packet close = Next(h, a, 145);
    EXPECT_EQ(Le32(close.bytes, 10), 111u);
}

TEST_F(Crafting, MedicineAndMixtureAreMadeAndTheMixtureCostsMoney) {
    a.SendGame(5914, Wire().u32(11).u32(3004001).u32(0).u32(2).b);
    Packet medicine = Next(h, a, 5915);
    EXPECT_EQ(Le16(medicine.bytes, 8), 1);
    EXPECT_EQ(Le64(medicine.bytes, 10), 3004001u);
    EXPECT_EQ(Le32(medicine.bytes, 18), 2u);
    a.SendGame(6402, Wire().u32(11).u32(1000000772).u32(0).u32(3).b);
    Packet mixture = Next(h, a, 6403);
    EXPECT_EQ(Le32(mixture.bytes, 18), 3u);
    Packet money = Next(h, a, 108);
    EXPECT_EQ(Le64(money.bytes, 6), 700u);
    // Only the first 4 of the request's 16 bytes, so it is logged and ignored.
    a.SendGame(5914, Wire().u32(11).b);
    EXPECT_TRUE(Logged(h, "ignored: short 5914"));
}

TEST(CraftingScenario, AScenarioRefusesAMake) {
    Harness h{"on 5941\n  send 5942 id=own i32:-11\n", 5};
    TestClient a{h.server().game_port()};
    h.Watch(a);
    ASSERT_NO_FATAL_FAILURE(EnterWorldAsAlpha(h, a));
    // With the ready sent, the built-in answer would be 1, so -11 can come only from the script.
    a.SendGame(5943, Wire().u32(3002001).zeros(14).b);
    a.SendGame(5941, Wire().u32(3002001).zeros(14).b);
    EXPECT_EQ(static_cast<int32_t>(Le32(Next(h, a, 5942).bytes, 6)), -11);
}

}  // namespace
