// The development server's side of the inventory window: its lists once the client is ready,
// the move answered as asked (and remembered), and the durability, bag and pouch requests.
#include <gtest/gtest.h>

#include "Road.h"
#include "TestClient.h"

namespace devserver_test {
namespace {

// The first seeded character (slot 0, dressed) in the world, ready on its map.
uint16_t EnterReady(Harness& h, TestClient& a) {
    const uint16_t id = EnterGameServer(h, a, "TEST");
    if (id == 0)
        return 0;
    a.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    a.SendGame(224, {});
    return id;
}

TEST(DevServerInventory, ListsOnReadyAndAMoveAnsweredAsAsked) {
    Harness h("", 0, true);
    TestClient a(h.server().game_port());
    h.Watch(a);
    const uint16_t id = EnterReady(h, a);
    ASSERT_NE(id, 0);
    Packet equip = Next(h, a, 160);
    ASSERT_EQ(equip.bytes.size(), 10u + 2772);
    const size_t look = 10 + 4 + 128;
    EXPECT_EQ(Le32(equip.bytes, look + 8), 10300001u) << "the coat in equipment slot 0";
    EXPECT_EQ(Le32(equip.bytes, look + 88 * 4 + 8), 10500001u) << "the trousers in slot 4";
    EXPECT_EQ(Le32(equip.bytes, look + 88 * 11 + 8), 10800001u) << "the shoes in slot 11";
    Packet quest = Next(h, a, 129);
    EXPECT_EQ(Le32(quest.bytes, 6), 1u);
    EXPECT_EQ(Le32(quest.bytes, 10 + 8), 890000001u);
    Packet money = Next(h, a, 124);
    EXPECT_EQ(Le32(money.bytes, 6), 1000u);
    EXPECT_EQ(Le32(money.bytes, 18), 500u);

    // The sword from bag slot 1 onto the weapon slot.
    a.SendGame(26, Wire().u8(1).u8(1).u8(0).u8(3).u32(1).b);
    Packet moved = Next(h, a, 27);
    ASSERT_EQ(moved.bytes.size(), 110u);
    EXPECT_EQ(Le32(moved.bytes, 6), 1u);
    EXPECT_EQ(moved.bytes[10], 1);
    EXPECT_EQ(moved.bytes[11], 1);
    EXPECT_EQ(moved.bytes[12], 0);
    EXPECT_EQ(moved.bytes[13], 3);
    EXPECT_EQ(Le32(moved.bytes, 18 + 8), 1001u);
    EXPECT_EQ(Next(h, a, 124).opcode, 124);
    // The bag the server sends afterwards no longer holds it.
    a.SendGame(5724, {});
    Packet bag = Next(h, a, 113);
    EXPECT_EQ(Le32(bag.bytes, 14 + 88 + 8), 0u);
    EXPECT_EQ(Le32(bag.bytes, 14 + 8), 2001u);
}

TEST(DevServerInventory, DurabilityAndPouchRequests) {
    Harness h("", 0, true);
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NE(EnterReady(h, a), 0);
    a.SendGame(12582, Wire().zeros(30).b);
    Packet durability = Next(h, a, 12583);
    ASSERT_EQ(durability.bytes.size(), 36u);
    EXPECT_EQ(durability.bytes[6], 100);
    a.SendGame(5744, {});
    Packet pouch = Next(h, a, 5745);
    EXPECT_EQ(Le32(pouch.bytes, 6), 1u);
}

}  // namespace
}  // namespace devserver_test
