// What the development server does around a map load: new characters on the demo map, the
// client's map-loaded notice logged by its name, and the time change after loading with the
// chosen time and weather.
#include <gtest/gtest.h>

#include <string>

#include "Road.h"
#include "TestClient.h"
#include "devserver/Options.h"

namespace devserver_test {
namespace {

TEST(DevServerMap, TimeChangeAfterLoadingCarriesTheChosenTimeAndWeather) {
    struct Case {
        uint16_t time;
        uint8_t weather;
    };
    // 65535 is the largest time the 16-bit field can hold. Each case starts its own server, since
    // the options are chosen when the Harness is built.
    for (const Case c : {Case{10800, 0}, Case{65535, 1}, Case{16800, 2}}) {
        SCOPED_TRACE(c.time);
        Harness h("", 0, [&](devserver::ServerOptions& o) {
            o.time_of_day = c.time;
            o.weather = c.weather;
        });
        TestClient a(h.server().game_port());
        h.Watch(a);
        ASSERT_NE(EnterGameServer(h, a, "TEST"), 0);
        a.SendGame(20, CreatePayload("Alpha"));
        h.Game(a);
        a.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
        // Packets are taken one by one with h.Game, so their order is checked as well: 214, 100,
        // the own records, then 6.
        EXPECT_EQ(h.Game(a).opcode, 214);
        Packet r = h.Game(a);
        ASSERT_EQ(r.opcode, 100);
        EXPECT_EQ(static_cast<int32_t>(Le32(r.bytes, 14 + 64)), 101) << "the demo map";
        ExpectOwnRecords(h, a);
        EXPECT_EQ(h.Game(a).opcode, 6);
        a.SendGame(143, {});
        h.Quiet(a);
        EXPECT_TRUE(Logged(h, "MAP_LOADED")) << "143 has its own name";
        a.SendGame(32, {});
        EXPECT_EQ(h.Game(a).opcode, 32);
        r = h.Game(a);
        ASSERT_EQ(r.opcode, 128);
        EXPECT_EQ(r.size, 4);
        // The four payload bytes are the time in two, a zero and the weather; 10800, which is
        // 0x2A30, arrives as 30 2A.
        EXPECT_EQ(Le16(r.bytes, 6), c.time);
        EXPECT_EQ(r.bytes[8], 0);
        EXPECT_EQ(r.bytes[9], c.weather);
        // Then the question 8209, with nothing in it; the answer's text is checked and logged.
        r = h.Game(a);
        ASSERT_EQ(r.opcode, 8209);
        EXPECT_EQ(r.size, 0);
        // The answer is a 32-bit length followed by the text.
        a.SendGame(8210, Wire().u32(4).fixed("0F1E", 4).b);
        h.Quiet(a);
        EXPECT_TRUE(Logged(h, "answer: 4 hexadecimal digits"));
        // The same digits in lower case are refused; only the case differs from the accepted
        // answer.
        a.SendGame(8210, Wire().u32(4).fixed("0f1e", 4).b);
        h.Quiet(a);
        EXPECT_TRUE(Logged(h, "answer: not hexadecimal digits (1)"));
        // The length claims 40 characters where 4 follow, so the server has to compare it with the
        // packet's size before reading the text.
        a.SendGame(8210, Wire().u32(40).fixed("0F1E", 4).b);
        h.Quiet(a);
        EXPECT_TRUE(Logged(h, "answer: not hexadecimal digits (0)")) << "a length past the packet";
    }
}

TEST(DevServerMap, TimeAndWeatherOptions) {
    devserver::CommandLine cl;
    std::string error;
    ASSERT_TRUE(devserver::ParseArguments({"--time", "12000", "--weather", "1"}, &cl, &error))
        << error;
    EXPECT_EQ(cl.server.time_of_day, 12000);
    EXPECT_EQ(cl.server.weather, 1);
    // Nothing is parsed into this one, so it shows the values that hold when no option is given.
    devserver::CommandLine defaults;
    EXPECT_EQ(defaults.server.time_of_day, 10800);
    EXPECT_EQ(defaults.server.weather, 0);
    EXPECT_EQ(defaults.server.start_map, 101);
    // Narrowing without a range check would hide these: 65536 would become 0, -1 would become
    // 65535 and 256 would become 0. The last value is no number at all.
    for (const auto& bad : std::vector<std::vector<std::string>>{
             {"--time", "65536"}, {"--time", "-1"}, {"--weather", "256"}, {"--weather", "x"}}) {
        devserver::CommandLine c;
        EXPECT_FALSE(devserver::ParseArguments(bad, &c, &error)) << bad[0] << " " << bad[1];
    }
}

}  // namespace
}  // namespace devserver_test
