// The development server's party search: three open parties with the walker's at the searched
// level, the walker accepting a chat and answering a line through the relay, the chat's
// teleport placing the character, and a short search logged and ignored.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "Road.h"
#include "devserver/Scenario.h"

using namespace devserver_test;

namespace {

void WithWalker(devserver::ServerOptions& o) {
    o.walker = true;
}

void Enter(Harness& h, TestClient& c) {
    ASSERT_NE(EnterGameServer(h, c, "TEST"), 0);
    c.SendGame(20, CreatePayload("Alpha"));
    h.Game(c);
    c.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    Next(h, c, 6);
}

TEST(DevServerPartySearch, SearchChatRelayAndTeleport) {
    Harness h("", 0, std::function<void(devserver::ServerOptions&)>(&WithWalker));
    TestClient a(h.server().game_port());
    h.Watch(a);
    Enter(h, a);

    a.SendGame(6144, Wire().u8(30).u16(0xFFFF).u8(3).b);
    Packet result = Next(h, a, 6145);
    ASSERT_EQ(result.bytes.size(), 6u + 2 + 3 * 32);
    EXPECT_EQ(Le16(result.bytes, 6), 3);
    EXPECT_EQ(Le16(result.bytes, 8), 2999) << "the walker leads the first";
    EXPECT_EQ(result.bytes[8 + 7], 30);
    EXPECT_EQ(Fixed(result.bytes, 8 + 8, 15), "Walker");
    EXPECT_EQ(static_cast<int32_t>(Le32(result.bytes, 8 + 28)), -1);
    EXPECT_TRUE(Logged(h, "party search: level 30 region -1 options 3"));

    a.SendGame(6148, Wire().u16(2999).fixed("Walker", 15).u8(1).b);
    Packet accepted = Next(h, a, 6149);
    EXPECT_EQ(Le16(accepted.bytes, 6), 2999);
    EXPECT_EQ(accepted.bytes[23], 2);

    a.SendGame(6336, Wire().u8(203).fixed("Walker", 21).u8(2).fixed("hi", 128).fixed("Alpha", 21).zeros(5).b);
    Packet own = Next(h, a, 6337);
    ASSERT_EQ(own.bytes.size(), 183u);
    EXPECT_EQ(Fixed(own.bytes, 157, 21), "Alpha");
    EXPECT_EQ(Fixed(own.bytes, 29, 128), "hi");
    EXPECT_EQ(own.bytes[182], 1);
    Packet reply = Next(h, a, 6337);
    EXPECT_EQ(Fixed(reply.bytes, 157, 21), "Walker");
    EXPECT_EQ(Le16(reply.bytes, 180), 2999);

    a.SendGame(72, Wire().u32(8).f32(12).f32(15).f32(34).u32(101).u32(0).b);
    Packet warp = Next(h, a, 121);
    EXPECT_FLOAT_EQ(LeF32(warp.bytes, 6), 12.0f);
    EXPECT_FLOAT_EQ(LeF32(warp.bytes, 14), 34.0f);

    a.SendGame(6144, Wire().u8(30).b);
    a.SendGame(177, Wire().u8(0).b);  // answered after it: the log holds it then
    Next(h, a, 178);
    EXPECT_TRUE(Logged(h, "ignored: short party search"));
}

// A guild mark upload becomes the run's guild's mark: 237 with the next version and the
// uploaded bytes, and the next guild information carries them; another guild's upload is
// refused with version -1 and a short one is not answered.
TEST(DevServerPartySearch, TheUploadedGuildMarkGoesBackToTheGuild) {
    Harness h("", 0, std::function<void(devserver::ServerOptions&)>(&WithWalker));
    TestClient a(h.server().game_port());
    h.Watch(a);
    Enter(h, a);
    Bytes image(770);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 7);
    const auto upload = [&](uint32_t guild) {
        Wire w;
        w.u32(guild).u16(1).u16(0).b.insert(w.b.end(), image.begin(), image.end());
        return w.b;
    };
    a.SendGame(236, upload(1));
    Packet mark = Next(h, a, 237);
    ASSERT_EQ(mark.bytes.size(), 6u + 8 + 770);
    EXPECT_EQ(Le32(mark.bytes, 6), 1u);
    EXPECT_EQ(static_cast<int16_t>(Le16(mark.bytes, 12)), 2) << "the demo mark's version + 1";
    EXPECT_TRUE(std::equal(image.begin(), image.end(), mark.bytes.begin() + 14));
    EXPECT_TRUE(Logged(h, "guild mark for guild 1: version 2 to 1 members"));

    a.SendGame(232, Wire().b);
    Packet again = Next(h, a, 237);
    EXPECT_EQ(static_cast<int16_t>(Le16(again.bytes, 12)), 2);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), again.bytes.begin() + 14));

    a.SendGame(236, upload(77));
    Packet refused = Next(h, a, 237);
    EXPECT_EQ(Le32(refused.bytes, 6), 77u);
    EXPECT_EQ(static_cast<int16_t>(Le16(refused.bytes, 12)), -1);
    a.SendGame(236, Wire().u32(1).u16(1).zeros(100).b);
    a.SendGame(177, Wire().u8(0).b);
    Next(h, a, 178);
    EXPECT_TRUE(Logged(h, "ignored: short guild mark"));
}

}  // namespace
