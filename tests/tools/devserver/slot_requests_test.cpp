// The development server reads the slot grids' requests (item use, service registration,
// repair, the put-downs' moves, deals and trade offers) and logs their fields; it answers none
// of them but the item use (tests/tools/devserver/items_test.cpp).
#include <gtest/gtest.h>

#include <string>

#include "Road.h"
#include "TestClient.h"

namespace devserver_test {
namespace {

TEST(DevServerSlotRequests, EachRequestIsLoggedWithItsFields) {
    Harness h("");
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NE(EnterGameServer(h, a, "TEST"), 0);
    // 58: bag kind, slot, two zero bytes, the item id, four zero bytes, the extra value.
    a.SendGame(58, Wire().u8(1).u8(17).u16(0).u32(1000000500).u32(0).u32(0).u32(77).zeros(8).b);
    // 80: sub-command, key slot, key id, source slot, item id, then options and the rest.
    a.SendGame(80, Wire().u32(41).u32(7).u32(1008000111).u32(0).u32(33).u32(1000000700).u32(0)
                       .zeros(76).b);
    // 12580: 2, 10, 0, the source slot, the item id.
    a.SendGame(12580, Wire().u32(2).u32(10).u32(0).u32(9).u32(1000000700).u32(0).zeros(68).b);
    a.SendGame(80, Wire().u32(41).b);
    EXPECT_TRUE(h.Pump([&] { return Logged(h, "ignored: short upgrade request"); }));
    EXPECT_TRUE(Logged(h, "item use: list 1 slot 17 item 1000000500 count 77 target 0"));
    EXPECT_TRUE(Logged(h, "upgrade request: sub-command 41 item 1000000700 from slot 33 key "
                          "1008000111 in slot 7"));
    EXPECT_TRUE(Logged(h, "repair request: item 1000000700 from slot 9"));
    EXPECT_TRUE(Logged(h, "UPGRADE_REQUEST"));
    EXPECT_TRUE(Logged(h, "ITEM_USE"));
    EXPECT_TRUE(Logged(h, "REPAIR_REQUEST"));
}

TEST(DevServerSlotRequests, PutDownsAreLoggedWithTheirFields) {
    Harness h("");
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NE(EnterGameServer(h, a, "TEST"), 0);
    // 26: source list and slot, target list and slot, the count.
    a.SendGame(26, Wire().u8(1).u8(12).u8(0).u8(3).u32(4).b);
    // 146 and 148: action, 4 zero bytes, id, count, ... the source list and slot at 56.
    const auto deal = [](uint32_t action, uint32_t id, uint32_t count, uint8_t list,
                         uint8_t slot) {
        return Wire().u32(action).u32(0).u32(id).u32(0).u32(count).u32(0).zeros(32).u8(list)
            .u8(slot).zeros(74).b;
    };
    a.SendGame(146, deal(2, 1000000700, 1, 1, 5));
    a.SendGame(148, deal(6, 1000000500, 3, 60, 4));
    // 153: action, 8 zero bytes, serial, source slot, id, count, options.
    a.SendGame(153, Wire().u32(1).zeros(8).u32(9).u32(0).u32(5).u32(1000000700).u32(0).u32(1)
                        .u32(0).zeros(64).b);
    a.SendGame(148, Wire().u32(3).b);
    EXPECT_TRUE(h.Pump([&] { return Logged(h, "ignored: short storage deal"); }));
    EXPECT_TRUE(Logged(h, "move request: list 1 slot 12 to list 0 slot 3 count 4"));
    EXPECT_TRUE(Logged(h, "shop deal: action 2 item 1000000700 count 1 from list 1 slot 5"));
    EXPECT_TRUE(Logged(h, "storage deal: action 6 item 1000000500 count 3 from list 60 slot 4"));
    EXPECT_TRUE(Logged(h, "trade offer: action 1 item 1000000700 count 1 from slot 5"));
    for (const char* name : {"MOVE_ITEM", "NPC_DEAL", "STORAGE_DEAL", "TRADE_OFFER"})
        EXPECT_TRUE(Logged(h, name)) << name;
}

}  // namespace
}  // namespace devserver_test
