// --merge: the account's first next-scene request leads to the merge screen, whose list,
// details and choice the server answers; the kept characters are then the account's.
#include <gtest/gtest.h>

#include <functional>

#include "Road.h"
#include "TestClient.h"
#include "devserver/Options.h"

using namespace devserver_test;

namespace {

// The payload is 20 bytes: the server id, 15 for the name and a closing zero that keeps a full
// name terminated.
Bytes DetailsRequest(int32_t server, const std::string& name) {
    return Wire().u32(uint32_t(server)).fixed(name, 15).zeros(1).b;
}

// There are four entries of 24 bytes, kept or not: 4 + 2 + 15 + 3 for a character, 4 + 20 for an
// empty one marked with -1. The warehouse's server id therefore lies at payload offset 96, and -1
// there means none was chosen.
Bytes Choice(const std::vector<std::pair<int32_t, std::string>>& kept, int32_t warehouse) {
    Wire w;
    for (size_t i = 0; i < 4; ++i) {
        if (i < kept.size())
            w.u32(uint32_t(kept[i].first)).u16(uint16_t(i)).fixed(kept[i].second, 15).zeros(3);
        else
            w.u32(0xFFFFFFFFu).zeros(20);
    }
    w.u32(uint32_t(warehouse));
    return w.b;
}

TEST(DevServerMerge, ListDetailsAndChoiceThenTheKeptCharactersAreListed) {
    const std::function<void(devserver::ServerOptions&)> merge = [](devserver::ServerOptions& o) {
        o.merge = true;
    };
    Harness h("", 0, merge);
    TestClient game(h.server().game_port());
    h.Watch(game);
    ASSERT_NE(EnterGameServer(h, game, "TEST"), 0);
    game.SendGame(5688, {});
    Packet r = h.Game(game);
    ASSERT_EQ(r.opcode, 5689);
    // This field is 0 while the merge is still to be done; the same request gets 1 at the end of
    // the test.
    EXPECT_EQ(Le16(r.bytes, 10), 0) << "to the merge screen";

    game.SendGame(5684, {});
    r = h.Game(game);
    ASSERT_EQ(r.opcode, 5685);
    // The answer has eight records of 44 bytes, used or not: the server id, its name at 4 and the
    // character's name at 24. Three are filled, and the fourth has -1 as its id.
    ASSERT_EQ(r.bytes.size(), 6u + 8 * 44);
    EXPECT_EQ(Le32(r.bytes, 6), 11u);
    EXPECT_EQ(Fixed(r.bytes, 10, 20), "Old East");
    EXPECT_EQ(Fixed(r.bytes, 30, 16), "Aster");
    EXPECT_EQ(Le32(r.bytes, 6 + 2 * 44), 12u);
    EXPECT_EQ(Fixed(r.bytes, 6 + 2 * 44 + 24, 16), "Cedar");
    EXPECT_EQ(Le32(r.bytes, 6 + 3 * 44), 0xFFFFFFFFu);

    game.SendGame(5686, DetailsRequest(12, "Cedar"));
    r = h.Game(game);
    ASSERT_EQ(r.opcode, 5687);
    ASSERT_EQ(r.bytes.size(), 6u + 128 + 56 + 2640);
    EXPECT_EQ(Fixed(r.bytes, 6, 16), "Cedar");
    EXPECT_EQ(r.bytes[6 + 44], 2);
    // Unknown server or name: nothing.
    game.SendGame(5686, DetailsRequest(11, "Cedar"));
    game.SendGame(5686, DetailsRequest(99, "Aster"));
    // Cedar belongs to server 12 and Aster to 11, so each request has one wrong half; the silence
    // shows that both must match.
    EXPECT_TRUE(h.Quiet(game));

    // A refused choice answers 0 and leaves the merge open, so the next choice can follow on the
    // same connection.
    game.SendGame(5690, Choice({}, 11));  // no character kept
    r = h.Game(game);
    ASSERT_EQ(r.opcode, 5691);
    EXPECT_EQ(Le16(r.bytes, 6), 0);
    game.SendGame(5690, Choice({{12, "Cedar"}}, -1));  // no warehouse
    EXPECT_EQ(Le16(h.Game(game).bytes, 6), 0);
    game.SendGame(5690, Choice({{12, "Cedar"}, {11, "Birch"}}, 11));
    r = h.Game(game);
    EXPECT_EQ(Le16(r.bytes, 6), 1);

    // Each kept character comes in its own packet, in the order of the choice, with Cedar of
    // server 12 before Birch of 11. The silence after them shows that Aster is gone.
    game.SendGame(16, {});
    for (const char* name : {"Cedar", "Birch"}) {
        r = h.Game(game);
        ASSERT_EQ(r.opcode, 17);
        EXPECT_EQ(Fixed(r.bytes, 7, 16), name);
    }
    EXPECT_TRUE(h.Quiet(game));
    game.SendGame(5688, {});
    EXPECT_EQ(Le16(h.Game(game).bytes, 10), 1) << "merged: straight to select";
}

TEST(DevServerMerge, OptionMovesTheServerIdOffOne) {
    devserver::CommandLine cl;
    std::string error;
    ASSERT_TRUE(devserver::ParseArguments({"--merge"}, &cl, &error)) << error;
    EXPECT_TRUE(cl.server.merge);
    EXPECT_NE(cl.server.server_id, 1u);
}

}  // namespace
