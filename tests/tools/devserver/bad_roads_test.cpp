// --bad-road: world entries that go wrong on the server's side, as the client meets them.
#include <gtest/gtest.h>

#include <string>

#include "devserver/BadRoads.h"
#include "devserver/Options.h"

#include "Road.h"
#include "TestClient.h"

namespace devserver_test {
namespace {

// The check is an EXPECT because gtest's ASSERT macros need a void function; an unknown name is
// recorded as a failure, but the caller still goes on with whatever the text holds.
std::string RoadText(const std::string& name) {
    std::string text;
    EXPECT_TRUE(devserver::BadRoadScenario(name, &text)) << name;
    return text;
}

TEST(DevServerBadRoads, TheOptionTakesOnlyTheKnownNames) {
    struct Case {
        const char* name;
        bool ok;
    };
    // A prefix of a known name, another letter case and the empty name are refused, so a name must
    // match whole and letter for letter.
    for (const Case& c : {Case{"close-on-entry", true}, Case{"truncated-entry", true},
                          Case{"", false}, Case{"close", false}, Case{"CLOSE-ON-ENTRY", false}}) {
        SCOPED_TRACE(c.name);
        devserver::CommandLine cl;
        std::string error;
        EXPECT_EQ(devserver::ParseArguments({"--bad-road", c.name}, &cl, &error), c.ok) << error;
        // A refused name must leave bad_road empty.
        EXPECT_EQ(cl.bad_road, c.ok ? c.name : "");
        if (!c.ok) {
            EXPECT_NE(error.find("close-on-entry truncated-entry"), std::string::npos) << error;
        }
    }
}

// Into the game server with the seeded characters, then the world entry with slot 0.
uint16_t AskToEnter(Harness& h, TestClient& game) {
    const uint16_t id = EnterGameServer(h, game, "TEST");
    game.SendGame(5, Wire().u8(0).b);
    return id;
}

TEST(DevServerBadRoads, CloseOnEntryDropsTheConnectionUnanswered) {
    Harness h(RoadText("close-on-entry"), 0, true);
    TestClient game(h.server().game_port());
    h.Watch(game);
    ASSERT_NE(AskToEnter(h, game), 0);
    ASSERT_TRUE(h.Pump([&] { return game.eof(); }));
    // The end of the stream has been seen by now, so an empty queue shows that no answer came
    // before the close.
    EXPECT_FALSE(game.NextGame().has_value());
}

TEST(DevServerBadRoads, TruncatedEntryCutsTheCharacterRecordsAfterTheirCount) {
    Harness h(RoadText("truncated-entry"), 0, true);
    TestClient game(h.server().game_port());
    h.Watch(game);
    const uint16_t id = AskToEnter(h, game);
    ASSERT_NE(id, 0);
    const Packet entry = h.Game(game);
    EXPECT_EQ(entry.opcode, 214);
    EXPECT_EQ(entry.id, id);
    EXPECT_EQ(entry.bytes.size(), 6u + 21u);
    EXPECT_EQ(Le32(entry.bytes, 11), 101u);
    const Packet records = h.Game(game);
    EXPECT_EQ(records.opcode, 100);
    // The head still names 284 body bytes though four follow it, so size and bytes.size() are
    // checked apart.
    EXPECT_EQ(records.size, 284);  // promised
    EXPECT_EQ(records.bytes.size(), 6u + 4u);  // sent: the count alone
    EXPECT_EQ(Le32(records.bytes, 6), 1u);
    // The next packet still reads with its own opcode, so the 280 bytes held back are not made up
    // from what follows.
    EXPECT_EQ(h.Game(game).opcode, 6);
}

}  // namespace
}  // namespace devserver_test
