// --seed-characters: the TEST account starts with two dressed characters in full list replies.
#include <gtest/gtest.h>

#include <cstring>

#include "Road.h"
#include "TestClient.h"
#include "devserver/Options.h"

using namespace devserver_test;

namespace {

// Copies the bytes because the offset need not be aligned for an int64_t. The caller must make
// sure that 8 bytes follow the offset.
int64_t Le64At(const Bytes& b, size_t at) {
    int64_t v = 0;
    std::memcpy(&v, b.data() + at, 8);
    return v;
}

TEST(DevServerSeed, TestStartsWithTwoDressedCharacters) {
    Harness h("", 0, true);
    TestClient game(h.server().game_port());
    h.Watch(game);
    ASSERT_NE(EnterGameServer(h, game, "TEST"), 0);
    game.SendGame(16, {});
    struct Want {
        const char* name;
        uint8_t kind, cls;
        int32_t pose;
        int64_t costume;
    } wants[] = {{"Hero", 1, 1, 0, 0}, {"Mira", 2, 3, 2, 16900312}};
    for (int slot = 0; slot < 2; ++slot) {
        const Want& w = wants[slot];
        Packet r = h.Game(game);
        ASSERT_EQ(r.opcode, 17);
        // The 6 header bytes and the 2,841-byte payload; the fixed offsets below rely on this
        // size.
        ASSERT_EQ(r.bytes.size(), 2847u);
        EXPECT_EQ(r.bytes[6], slot);
        EXPECT_EQ(Fixed(r.bytes, 7, 16), w.name);
        EXPECT_EQ(r.bytes[7 + 44], w.cls);
        EXPECT_EQ(r.bytes[7 + 51], w.kind);
        EXPECT_EQ(Le32(r.bytes, 7 + 64), 101u);  // the demo map they enter on
        // Item entries are 88 bytes each and start at 191, after the slot byte and the blocks of
        // 128 and 56 bytes. Entry 11 therefore has its id at 191 + 968 + 8 = 1167.
        auto item = [&](int entry) { return Le64At(r.bytes, 191 + size_t(entry) * 88 + 8); };
        auto present = [&](int entry) { return Le16(r.bytes, 191 + size_t(entry) * 88 + 16); };
        EXPECT_EQ(item(0), 10300001);
        EXPECT_EQ(item(1), 10500001);
        EXPECT_EQ(item(2), 1001);
        EXPECT_EQ(item(4), 10800001);
        EXPECT_EQ(present(0), 1);
        EXPECT_EQ(present(3), 0);
        EXPECT_EQ(item(11), w.costume);
        // The 30 entries take 2,640 bytes, so the pose follows them at 191 + 2640 = 2831.
        EXPECT_EQ(static_cast<int32_t>(Le32(r.bytes, 2831)), w.pose);
        EXPECT_EQ(Le32(r.bytes, 2835), 0u);
    }
    // No third reply: empty slots are not listed.
    EXPECT_TRUE(h.Quiet(game));
}

TEST(DevServerSeed, OptionTurnsItOn) {
    devserver::CommandLine cl;
    std::string error;
    // The option after the flag shows that the flag takes no value of its own.
    ASSERT_TRUE(devserver::ParseArguments({"--seed-characters", "--npcs", "3"}, &cl, &error))
        << error;
    EXPECT_TRUE(cl.server.seed_characters);
    EXPECT_EQ(cl.server.npcs, 3);
}

}  // namespace
