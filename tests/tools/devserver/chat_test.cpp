// Chat in the world: whispers to a player, to the walker and to nobody, party lines kept to the
// sender and the walker's one shout after a connection's first plain line.
#include <gtest/gtest.h>

#include <string>

#include "Road.h"
#include "devserver/Walker.h"

using namespace devserver_test;

namespace {

void WithWalker(devserver::ServerOptions& o) {
    o.walker = true;
    o.walker_step_ms = 1000000;  // no walks in the way
}

// Enters the world with a new character; returns its id once the entry's packets are read.
uint16_t Enter(Harness& h, TestClient& c, const std::string& account, const std::string& name) {
    const uint16_t id = EnterGameServer(h, c, account);
    c.SendGame(20, CreatePayload(name));
    h.Game(c);
    c.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    for (int i = 0; i < 20; ++i)
        if (h.Game(c).opcode == 6)
            break;
    h.Quiet(c);
    while (c.NextGame()) {
    }
    return id;
}

Bytes Line(uint8_t type, const std::string& target, const std::string& text) {
    return Wire().u8(type).fixed(target, 21).u8(uint8_t(text.size())).fixed(text, 128).zeros(13).b;
}

TEST(DevServerChat, WhispersReachTheirTargetWithAnEchoAndTheWalkerAnswers) {
    Harness h("", 0, std::function<void(devserver::ServerOptions&)>(&WithWalker));
    TestClient a(h.server().game_port());
    TestClient b(h.server().game_port());
    h.Watch(a);
    h.Watch(b);
    const uint16_t idA = Enter(h, a, "TEST", "Alpha");
    const uint16_t idB = Enter(h, b, "NOPIN", "Bravo");
    while (a.NextGame()) {
    }

    a.SendGame(8, Line(4, "Bravo", "psst"), 0, 164);
    Packet to = h.Game(b);
    ASSERT_EQ(to.opcode, 102);
    EXPECT_EQ(to.id, idA);
    EXPECT_EQ(to.bytes[6], 4);
    EXPECT_EQ(Fixed(to.bytes, 7, 21), "Alpha");
    EXPECT_EQ(Fixed(to.bytes, 29, 128), "psst");
    Packet echo = h.Game(a);
    ASSERT_EQ(echo.opcode, 102);
    EXPECT_EQ(echo.id, idA) << "the echo carries the sender's own id";
    EXPECT_EQ(Fixed(echo.bytes, 7, 21), "Bravo");
    EXPECT_EQ(Fixed(echo.bytes, 29, 128), "psst");
    EXPECT_TRUE(h.Quiet(b));

    a.SendGame(8, Line(4, "Walker", "hi"), 0, 164);
    echo = h.Game(a);
    EXPECT_EQ(echo.id, idA);
    EXPECT_EQ(Fixed(echo.bytes, 7, 21), "Walker");
    Packet answer = h.Game(a);
    ASSERT_EQ(answer.opcode, 102);
    EXPECT_EQ(answer.id, devserver::kWalkerId);
    EXPECT_EQ(answer.bytes[6], 4);
    EXPECT_EQ(Fixed(answer.bytes, 7, 21), "Walker");
    EXPECT_FALSE(Fixed(answer.bytes, 29, 128).empty());

    a.SendGame(8, Line(4, "Nobody", "hello?"), 0, 164);
    Packet none = h.Game(a);
    EXPECT_EQ(none.opcode, 5693);
    EXPECT_EQ(none.size, 2);
    EXPECT_EQ(Le16(none.bytes, 6), 3310);
    EXPECT_TRUE(h.Quiet(b));
    (void)idB;
}

TEST(DevServerChat, PartyLinesStayWithTheSenderAndTheWalkerShoutsOnce) {
    Harness h("", 0, std::function<void(devserver::ServerOptions&)>(&WithWalker));
    TestClient a(h.server().game_port());
    TestClient b(h.server().game_port());
    h.Watch(a);
    h.Watch(b);
    const uint16_t idA = Enter(h, a, "TEST", "Alpha");
    Enter(h, b, "NOPIN", "Bravo");
    while (a.NextGame()) {
    }

    a.SendGame(8, Line(2, "", "party only"), 0, 164);
    Packet own = h.Game(a);
    EXPECT_EQ(own.opcode, 102);
    EXPECT_EQ(own.id, idA);
    EXPECT_EQ(Fixed(own.bytes, 29, 128), "party only");
    EXPECT_TRUE(h.Quiet(b)) << "no party yet: nobody else hears it";
    // The first line was a party line: the walker's shout follows it once.
    Packet shout = h.Game(a);
    ASSERT_EQ(shout.opcode, 102);
    EXPECT_EQ(shout.id, devserver::kWalkerId);
    EXPECT_EQ(shout.bytes[6], 14);
    EXPECT_EQ(Fixed(shout.bytes, 7, 21), "Walker");

    a.SendGame(8, Line(0, "", "hello"), 0, 164);
    EXPECT_EQ(Fixed(h.Game(a).bytes, 29, 128), "hello");
    EXPECT_EQ(Fixed(h.Game(b).bytes, 29, 128), "hello");
    EXPECT_TRUE(h.Quiet(a)) << "one shout a connection";
}

// A command line (its code in the type byte) is no chat line: the sender alone gets a system
// line naming the code, nobody else hears it, and the log has the code with its arguments.
TEST(DevServerChat, CommandLinesAreLoggedByCodeAndAnsweredWithASystemLine) {
    Harness h("", 0, std::function<void(devserver::ServerOptions&)>(&WithWalker));
    TestClient a(h.server().game_port());
    TestClient b(h.server().game_port());
    h.Watch(a);
    h.Watch(b);
    Enter(h, a, "TEST", "Alpha");
    Enter(h, b, "NOPIN", "Bravo");
    while (a.NextGame()) {
    }
    const struct {
        uint8_t code;
        const char* name;
        const char* text;
        const char* logged;
    } commands[] = {
        {17, "", "", "command line code 17 name=\"\" text=\"\""},
        {100, "Bravo", "5", "command line code 100 name=\"Bravo\" text=\"5\""},
        {230, "", "north", "command line code 230 name=\"\" text=\"north\""},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.code);
        a.SendGame(8, Line(command.code, command.name, command.text), 0, 164);
        Packet answer = h.Game(a);
        ASSERT_EQ(answer.opcode, 102);
        EXPECT_EQ(answer.bytes[6], 15) << "a system line";
        EXPECT_EQ(Fixed(answer.bytes, 29, 128),
                  "Command " + std::to_string(command.code) + " received.");
        EXPECT_TRUE(Logged(h, command.logged));
    }
    EXPECT_TRUE(h.Quiet(b)) << "a command is not heard on the map";
    EXPECT_TRUE(h.Quiet(a)) << "no shout after a command";
}

}  // namespace

namespace {

// Walker hands the guild's title and call items over when whispered "guild items": once, into
// bag slots 6 and 7, with the bag sent again; other whispers to him hand over nothing.
TEST(DevServerChat, WalkerHandsTheGuildItemsOverWhenAsked) {
    Harness h("", 0, std::function<void(devserver::ServerOptions&)>(&WithWalker));
    TestClient a(h.server().game_port());
    h.Watch(a);
    Enter(h, a, "TEST", "Alpha");
    while (a.NextGame()) {
    }
    const auto record = [](int slot) { return static_cast<size_t>(14 + 88 * slot); };
    const auto id = [](const Bytes& b, size_t at) {
        uint64_t v = 0;
        for (int i = 7; i >= 0; --i)
            v = v << 8 | b[at + static_cast<size_t>(i)];
        return v;
    };
    a.SendGame(8, Line(4, "Walker", "hello"), 0, 164);
    EXPECT_EQ(h.Game(a).opcode, 102);
    EXPECT_EQ(h.Game(a).opcode, 102);
    EXPECT_TRUE(h.Quiet(a)) << "a plain whisper hands over nothing";
    a.SendGame(8, Line(4, "Walker", "guild items"), 0, 164);
    EXPECT_EQ(h.Game(a).opcode, 102);
    EXPECT_EQ(h.Game(a).opcode, 102);
    Packet bag = h.Game(a);
    ASSERT_EQ(bag.opcode, 113);
    ASSERT_GE(bag.bytes.size(), record(8));
    EXPECT_EQ(id(bag.bytes, record(6) + 8), 1008000191u) << "the title item";
    EXPECT_EQ(id(bag.bytes, record(7) + 8), 1008000123u) << "the call item";
    a.SendGame(8, Line(4, "Walker", "guild items"), 0, 164);
    EXPECT_EQ(h.Game(a).opcode, 102);
    EXPECT_EQ(h.Game(a).opcode, 102);
    EXPECT_TRUE(h.Quiet(a)) << "asked again: the items are held, no bag follows";
}

// Whispered "guild call", Walker calls the guild: the call's notice (5685, nothing but the
// opcode) from his id after the echo and his answer.
TEST(DevServerChat, WalkerCallsTheGuildWhenAsked) {
    Harness h("", 0, std::function<void(devserver::ServerOptions&)>(&WithWalker));
    TestClient a(h.server().game_port());
    h.Watch(a);
    Enter(h, a, "TEST", "Alpha");
    while (a.NextGame()) {
    }
    a.SendGame(8, Line(4, "Walker", "guild call"), 0, 164);
    EXPECT_EQ(h.Game(a).opcode, 102);
    EXPECT_EQ(h.Game(a).opcode, 102);
    Packet notice = h.Game(a);
    EXPECT_EQ(notice.opcode, 5685);
    EXPECT_EQ(notice.id, devserver::kWalkerId);
    EXPECT_EQ(notice.bytes.size(), 6u);
    EXPECT_TRUE(h.Quiet(a));
}

}  // namespace
