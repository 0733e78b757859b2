// The development server reads the web mall's request and logs its sub-command; it answers
// nothing yet.
#include <gtest/gtest.h>

#include <string>

#include "Road.h"
#include "TestClient.h"

namespace devserver_test {
namespace {

TEST(DevServerWebMall, TheRequestIsLoggedWithItsSubCommand) {
    Harness h("");
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NE(EnterGameServer(h, a, "TEST"), 0);
    a.SendGame(212, Wire().u8(1).zeros(7).b);
    a.SendGame(212, Wire().u8(2).zeros(7).b);
    a.SendGame(212, Wire().u8(9).zeros(7).b);
    a.SendGame(212, {});
    // The server reads the four requests as they arrive: wait until the last one is logged.
    EXPECT_TRUE(h.Pump([&] { return Logged(h, "ignored: short web mall request"); }));
    EXPECT_TRUE(Logged(h, "web mall request: open (sub-command 1)"));
    EXPECT_TRUE(Logged(h, "web mall request: closed (sub-command 2)"));
    EXPECT_TRUE(Logged(h, "web mall request: unknown (sub-command 9)"));
    EXPECT_TRUE(Logged(h, "ignored: short web mall request"));
    EXPECT_TRUE(Logged(h, "WEB_MALL_REQUEST"));
}

}  // namespace
}  // namespace devserver_test
