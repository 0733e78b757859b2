// The development server's look items: the hair change and the hair dye answered from the
// bag's items, and refused for a slot that holds none.
#include <gtest/gtest.h>

#include "Road.h"
#include "TestClient.h"

namespace devserver_test {
namespace {

TEST(DevServerLooks, HairChangeAndDyeFromTheBag) {
    Harness h("");
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NE(EnterGameServer(h, a, "TEST"), 0);
    a.SendGame(20, CreatePayload("Walker"));
    h.Game(a);
    a.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    a.SendGame(224, {});
    Packet bag = Next(h, a, 113);
    EXPECT_EQ(Le32(bag.bytes, 14 + 88 * 21 + 8), 1008000101u);
    EXPECT_EQ(Le32(bag.bytes, 14 + 88 * 22 + 8), 1008000015u);

    a.SendGame(5639, Wire().u16(21).u8(186).u8(186).b);
    Packet hair = Next(h, a, 5640);
    ASSERT_EQ(hair.bytes.size(), 30u);
    EXPECT_EQ(Le16(hair.bytes, 6), 1);
    EXPECT_EQ(Le16(hair.bytes, 8), 21);
    EXPECT_EQ(Le32(hair.bytes, 10), 5021u);
    EXPECT_EQ(Le32(hair.bytes, 18), 1008000101u);
    EXPECT_EQ(Le16(hair.bytes, 26), 1);
    EXPECT_EQ(hair.bytes[28], 186);
    EXPECT_EQ(hair.bytes[29], 186);

    a.SendGame(4112, Wire().u16(22).u16(0xFE00).b);
    Packet dye = Next(h, a, 4113);
    ASSERT_EQ(dye.bytes.size(), 30u);
    EXPECT_EQ(Le16(dye.bytes, 6), 1);
    EXPECT_EQ(Le32(dye.bytes, 18), 1008000015u);
    EXPECT_EQ(Le16(dye.bytes, 28), 0xFE00);

    // The dye's slot for a hair change: logged, not answered.
    a.SendGame(5639, Wire().u16(22).u8(11).u8(0).b);
    EXPECT_TRUE(h.Pump([&] { return Logged(h, "look item: not in that slot, no answer"); }));
    EXPECT_TRUE(Logged(h, "hair change: slot 21 hair 186 second 186"));
    EXPECT_TRUE(Logged(h, "hair dye: slot 22 colour fe00"));
}

}  // namespace
}  // namespace devserver_test
