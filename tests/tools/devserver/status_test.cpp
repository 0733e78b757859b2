// The status windows' requests: the learn click, the status reset and the skill-slot reset, and
// the character record that carries the learn entries.
#include <gtest/gtest.h>

#include "Road.h"

using namespace devserver_test;

namespace {

TEST(DevServerStatus, LearningResettingAndTheSlotResetAreAnswered) {
    Harness h;
    TestClient a(h.server().game_port());
    h.Watch(a);
    const uint16_t own = static_cast<uint16_t>(EnterGameServer(h, a, "TEST"));
    ASSERT_NE(own, 0);
    a.SendGame(20, CreatePayload("Alpha"));
    h.Game(a);
    a.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    ASSERT_EQ(h.Game(a).opcode, 214);
    ASSERT_EQ(h.Game(a).opcode, 100);
    for (uint16_t opcode : {160, 105, 106})
        ASSERT_EQ(h.Game(a).opcode, opcode);
    Packet record = h.Game(a);
    ASSERT_EQ(record.opcode, 107);
    ASSERT_EQ(record.bytes.size(), 6u + 666u);
    // Free points, the first page's entry 0 and the second page's entry 1, invested bytes.
    EXPECT_EQ(Le16(record.bytes, 6 + 20), 3);
    EXPECT_EQ(Le16(record.bytes, 6 + 22), 1101);
    EXPECT_EQ(record.bytes[6 + 24], 3);
    EXPECT_EQ(Le16(record.bytes, 6 + 418 + 4), 2201);
    EXPECT_EQ(record.bytes[6 + 628], 3);
    EXPECT_EQ(record.bytes[6 + 643 + 1], 2);

    // A learn click on the first page's skill: result 1 with the new level, then 107.
    a.SendGame(67, Wire().zeros(60).u16(1101).u8(3).zeros(5).b);
    Packet result = Next(h, a, 68);
    EXPECT_EQ(result.bytes[6 + 63], 1);
    EXPECT_EQ(Le32(result.bytes, 6 + 64), 4u);
    Packet again = Next(h, a, 107);
    EXPECT_EQ(Le16(again.bytes, 6 + 20), 2);
    EXPECT_EQ(again.bytes[6 + 24], 4);
    EXPECT_EQ(again.bytes[6 + 628], 4);

    // The client is ready: the bag comes with the two reset items.
    a.SendGame(224, {});
    Packet bag = Next(h, a, 113);
    EXPECT_EQ(Le32(bag.bytes, 6 + 8 + 3 * 88 + 8), 1008000010u);
    // The status reset with the one-point item in bag slot 3: one point back, the count lower.
    a.SendGame(4097, Wire().u32(1008000010).u32(0).u32(3).u16(1101).u8(1).u8(0).zeros(76).b, own);
    Packet reset = Next(h, a, 4098);
    EXPECT_EQ(Le16(reset.bytes, 6), 1);
    EXPECT_EQ(Le16(reset.bytes, 6 + 2), 3);
    EXPECT_EQ(Le16(reset.bytes, 6 + 20), 1);
    Packet back = Next(h, a, 107);
    EXPECT_EQ(back.bytes[6 + 628], 3);
    EXPECT_EQ(Le16(back.bytes, 6 + 20), 3);

    a.SendGame(12405, Wire().u32(1008000074).u32(0).u32(4).u32(2201).u32(1).zeros(8).b);
    Packet slot = Next(h, a, 12406);
    EXPECT_EQ(Le32(slot.bytes, 6 + 12), 2201u);
    EXPECT_EQ(Le32(slot.bytes, 6 + 24), 1u);
    EXPECT_TRUE(Logged(h, "skill-slot reset 2201"));
}

}  // namespace
