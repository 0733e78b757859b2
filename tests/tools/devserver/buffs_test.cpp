// The development server's buffs: the benefit state and the skill buff once the client is
// ready on its map, the extended item use decoded and logged, and the buff scenarios of
// docs/devserver.md.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <string>

#include "Road.h"
#include "TestClient.h"
#include "devserver/Scenario.h"

namespace devserver_test {
namespace {

TEST(DevServerBuffs, TheReadyClientGetsItsBenefitAndASkillBuff) {
    Harness h("");
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NE(EnterGameServer(h, a, "TEST"), 0);
    a.SendGame(20, CreatePayload("Walker"));
    h.Game(a);
    a.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    a.SendGame(224, {});
    Packet benefit = Next(h, a, 249);
    ASSERT_EQ(benefit.bytes.size(), 6u + 10);
    EXPECT_EQ(benefit.bytes[6], 1);
    const int64_t end = static_cast<int32_t>(Le32(benefit.bytes, 7));
    EXPECT_NEAR(static_cast<double>(end - std::time(nullptr)), 7200.0, 60.0);
    EXPECT_EQ(benefit.bytes[11], 1) << "the PC-room benefit, for the button above the chat box";
    EXPECT_NEAR(static_cast<double>(static_cast<int32_t>(Le32(benefit.bytes, 12)) - std::time(nullptr)), 7200.0, 60.0);
    Packet buff = Next(h, a, 4234);
    ASSERT_EQ(buff.bytes.size(), 6u + 44);
    EXPECT_EQ(Le32(buff.bytes, 6), 5001u);
    EXPECT_EQ(Le32(buff.bytes, 14), 1u);
    EXPECT_EQ(Le32(buff.bytes, 18), 60000u);
    EXPECT_EQ(Le32(buff.bytes, 26), 1u);
}

TEST(DevServerBuffs, TheExtendedItemUseIsLoggedFieldByField) {
    Harness h("");
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NE(EnterGameServer(h, a, "TEST"), 0);
    // Flags 6: two ids and one value.
    a.SendGame(225, Wire().u16(6).u32(1000000536).u32(0).u16(3).u16(2).u32(30).u32(0).u32(7)
                        .u32(0).u16(1).u32(0xFFFFFFFF).u16(0xFFFF).b);
    a.SendGame(225, Wire().u16(1).u32(1).u32(0).u16(0).u16(4).b);  // a slot count above 3
    EXPECT_TRUE(h.Pump([&] { return Logged(h, "ignored: malformed extended item use"); }));
    EXPECT_TRUE(Logged(h, "extended item use: flags 6 item 1000000536 slot 3 ids [30 7] "
                          "values [-1] result -1"));
}

// The buff scenario blocks of docs/devserver.md are scripts the server accepts.
TEST(DevServerBuffs, TheBuffScenariosOfTheDocumentParse) {
    const std::string script = DocumentScenario("### Scenarios for the buff icons");
    devserver::Scenario scenario;
    std::string error;
    ASSERT_TRUE(scenario.ParseText(script, &error)) << error;
    EXPECT_EQ(scenario.blocks.size(), 3u);
}

}  // namespace
}  // namespace devserver_test
