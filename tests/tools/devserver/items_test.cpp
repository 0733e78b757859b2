// The development server's bag and quick bar: the bag and the server clock once the client is
// ready on its map, and the
// shortcut registrations answered and logged.
#include <gtest/gtest.h>

#include <string>

#include "Road.h"
#include "TestClient.h"

namespace devserver_test {
namespace {

TEST(DevServerItems, TheEntryBringsTheBagAndTheClock) {
    Harness h("");
    TestClient a(h.server().game_port());
    h.Watch(a);
    const uint16_t id = EnterGameServer(h, a, "TEST");
    ASSERT_NE(id, 0);
    a.SendGame(20, CreatePayload("Walker"));
    h.Game(a);
    a.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    a.SendGame(224, {});  // ready on the map: the interface exists
    Packet bag = Next(h, a, 113);
    ASSERT_EQ(bag.bytes.size(), 14u + 66 * 88);
    EXPECT_EQ(bag.id, id);
    struct Slot {
        int slot;
        uint32_t item;
        int count;
    } slots[] = {{0, 2001, 5}, {1, 1001, 1}, {2, 1002, 1}, {3, 0, 0}, {65, 0, 0}};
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

}  // namespace
}  // namespace devserver_test
