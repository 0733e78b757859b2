// The development server reads the slot grids' requests (item use, service registration,
// repair) and logs their fields; it answers none of them yet.
#include <gtest/gtest.h>

#include <string>

#include "Road.h"
#include "TestClient.h"

namespace devserver_test {
namespace {

bool Logged(const Harness& h, const std::string& text) {
    for (const std::string& line : h.log())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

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
    EXPECT_TRUE(Logged(h, "item use: bag 1 slot 17 item 1000000500 extra 77"));
    EXPECT_TRUE(Logged(h, "upgrade request: sub-command 41 item 1000000700 from slot 33 key "
                          "1008000111 in slot 7"));
    EXPECT_TRUE(Logged(h, "repair request: item 1000000700 from slot 9"));
    EXPECT_TRUE(Logged(h, "UPGRADE_REQUEST"));
    EXPECT_TRUE(Logged(h, "ITEM_USE"));
    EXPECT_TRUE(Logged(h, "REPAIR_REQUEST"));
}

}  // namespace
}  // namespace devserver_test
