// The development server's bag and quick bar: the bag and the server clock once the client is
// ready on its map, and the
// shortcut registrations answered and logged.
#include <gtest/gtest.h>

#include <string>

#include "Road.h"
#include "TestClient.h"

namespace devserver_test {
namespace {

// A character made and in the world, ready on its map; its id.
uint16_t EnterReady(Harness& h, TestClient& a) {
    const uint16_t id = EnterGameServer(h, a, "TEST");
    if (id == 0)
        return 0;
    a.SendGame(20, CreatePayload("Walker"));
    h.Game(a);
    a.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    a.SendGame(224, {});  // ready on the map: the interface exists
    return id;
}

TEST(DevServerItems, TheEntryBringsTheBagAndTheClock) {
    Harness h("");
    TestClient a(h.server().game_port());
    h.Watch(a);
    const uint16_t id = EnterReady(h, a);
    ASSERT_NE(id, 0);
    Packet bag = Next(h, a, 113);
    ASSERT_EQ(bag.bytes.size(), 14u + 66 * 88);
    EXPECT_EQ(bag.id, id);
    struct Slot {
        int slot;
        uint32_t item;
        int count;
    } slots[] = {{0, 2001, 5},          {1, 1001, 1}, {2, 1002, 1}, {3, 1008000010, 2},
                 {4, 1008000074, 1}, {5, 0, 0},    {65, 0, 0}};
    for (const Slot& s : slots) {
        const size_t r = 14 + 88 * static_cast<size_t>(s.slot);
        EXPECT_EQ(Le32(bag.bytes, r + 8), s.item) << s.slot;
        EXPECT_EQ(bag.bytes[r + 16], s.count) << s.slot;
    }
    Packet clock = h.Game(a);
    EXPECT_EQ(clock.opcode, 8496);
    EXPECT_GT(Le32(clock.bytes, 6), 1600000000u);
}

TEST(DevServerItems, ShortcutRequestsAreAnsweredAndLogged) {
    Harness h("");
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NE(EnterGameServer(h, a, "TEST"), 0);
    struct Case {
        int operation, index, code;
    } cases[] = {{2, 3, 1}, {1, 3, 4}, {2, 30, 2}, {7, 4, 2}};
    for (const Case& c : cases) {
        a.SendGame(4119, Wire().u32(2001).u32(0).u8(0).u8(0).u16(static_cast<uint16_t>(c.operation))
                             .u8(static_cast<uint8_t>(c.index)).zeros(3).b);
        Packet r = Next(h, a, 4120);
        ASSERT_EQ(r.bytes.size(), 6u + 13);
        EXPECT_EQ(Le32(r.bytes, 6), 2001u);
        EXPECT_EQ(r.bytes[16], c.code) << c.operation << " " << c.index;
        EXPECT_EQ(r.bytes[18], c.index);
    }
    a.SendGame(4119, Wire().u32(2001).b);
    EXPECT_TRUE(h.Pump([&] { return Logged(h, "ignored: short shortcut request"); }));
    EXPECT_TRUE(Logged(h, "shortcut request: item 2001 bag 0 operation 2 index 3 -> 1"));
    EXPECT_TRUE(Logged(h, "SHORTCUT_RESULT"));
}

// The demo potion (bag slot 0, five of them) used six times: five answers of the bag with the
// count one lower and the potion's cool-time group, then none for a count of 0.
TEST(DevServerItems, AnItemUseLowersTheCountAndStartsItsGroup) {
    Harness h("");
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NE(EnterReady(h, a), 0);
    Next(h, a, 113);
    const auto use = [&](uint32_t count) {
        a.SendGame(58, Wire().u8(1).u8(0).zeros(2).u32(2001).u32(0).zeros(4).u32(count)
                           .zeros(4).u32(0).b);
    };
    for (int left = 4; left >= 0; --left) {
        use(static_cast<uint32_t>(left + 1));
        Packet bag = Next(h, a, 113);
        EXPECT_EQ(bag.bytes[14 + 16], left);
        Packet cool = h.Game(a);
        ASSERT_EQ(cool.opcode, 8497) << "the cool-time group right after the bag";
        ASSERT_EQ(cool.bytes.size(), 6u + 16);
        EXPECT_EQ(Le32(cool.bytes, 6), 1u) << "the potion's cool-time group";
        EXPECT_EQ(Le32(cool.bytes, 10), 2001u);
    }
    use(0);
    EXPECT_TRUE(h.Pump([&] { return Logged(h, "item use: item 2001 count already 0, no answer"); }));
    EXPECT_TRUE(Logged(h, "item use: list 1 slot 0 item 2001 count 1 target 0"));
    EXPECT_TRUE(Logged(h, "bag contents: slot 0 count 0"));
    a.SendGame(58, Wire().u8(1).b);
    EXPECT_TRUE(h.Pump([&] { return Logged(h, "ignored: short item use"); }));
}

TEST(DevServerItems, TheDiscardTheTargetedUseAndTheNameCheckAreLoggedByField) {
    Harness h("");
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NE(EnterGameServer(h, a, "TEST"), 0);
    a.SendGame(14, Wire().u32(99).u32(0).u32(1001).u32(0).u32(1).u32(0).u8(1).u8(1).u8(2).u8(3)
                       .u8(30).u8(1).zeros(66).b);
    a.SendGame(5645, Wire().u32(1).u32(3).u32(1000000700).u32(0).u32(55).b);
    a.SendGame(12403, Wire().zeros(4).u32(1008000126).u32(0).zeros(20).b, 7);
    a.SendGame(12403, Wire().zeros(4).b);
    EXPECT_TRUE(h.Pump([&] { return Logged(h, "ignored: short name change check"); }));
    EXPECT_TRUE(Logged(h, "discard: header 0 serial 99 item 1001 count 1 list 1 slot 1 byte79 2 "
                          "part 3 level 30 side 1"));
    EXPECT_TRUE(Logged(h, "targeted item use: list 1 slot 3 item 1000000700 target 55"));
    EXPECT_TRUE(Logged(h, "name change check: header 7 item 1008000126"));
}

}  // namespace
}  // namespace devserver_test
