// Scenario mode: scripted replies that are coalesced, split, bundled, malformed or dropped,
// and a zone move to the second game server.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "devserver/Scenario.h"

#include "Road.h"
#include "TestClient.h"

namespace devserver_test {
namespace {

// The reply to request 16 and the extra packet 100 are joined into one run of bytes, which is then
// cut after byte 10. The wait runs on the harness clock, so nothing more arrives until the test
// advances it.
TEST(DevServerScenario, HoldsAndSplitsRepliesAsScripted) {
    Harness h(
        "on 16\n"
        "  coalesce\n"
        "  reply\n"
        "  send 100 id=own i32:0\n"
        "  split-at 10\n"
        "  wait 100\n"
        "  flush\n");
    TestClient game(h.server().game_port());
    h.Watch(game);
    ASSERT_NE(EnterGameServer(h, game, "TEST"), 0);
    game.SendGame(16, {});
    // Waiting for at least 10 bytes and then for quiet makes the exact count below meaningful: a
    // server that ignored the split would have delivered more by then.
    ASSERT_TRUE(h.Pump([&] { return game.in().size() >= 10; }));
    EXPECT_TRUE(h.Quiet(game));
    EXPECT_EQ(game.in().size(), 10u);  // only the first 10 bytes until the wait is over
    // Ten bytes end inside the first frame, whose reply alone is 2,853 bytes long, so no packet
    // can be taken out yet.
    EXPECT_FALSE(game.NextGame().has_value());
    h.Advance(100);
    Packet list = h.Game(game);
    EXPECT_EQ(list.opcode, 17);
    Packet extra = h.Game(game);
    EXPECT_EQ(extra.opcode, 100);
    // The size field counts the payload only, here the single i32.
    EXPECT_EQ(extra.size, 4);
    EXPECT_FALSE(list.from_bundle);
}

// The wait stands between the held reply and the later sends, so holding has to outlast a pause in
// the script: nothing may leave before the flush.
TEST(DevServerScenario, CoalescedRepliesArriveTogether) {
    Harness h(
        "on 16\n"
        "  coalesce\n"
        "  reply\n"
        "  wait 50\n"
        "  send 6 id=own i32:1\n"
        "  send 32\n"
        "  flush\n");
    TestClient game(h.server().game_port());
    h.Watch(game);
    uint16_t id = EnterGameServer(h, game, "TEST");
    game.SendGame(16, {});
    EXPECT_TRUE(h.Quiet(game));  // all of it is held
    h.Advance(50);
    ASSERT_TRUE(h.Pump([&] { return game.in().size() > 0; }));
    // Taken before the packets are read, because reading them removes their bytes from the buffer.
    size_t first_read = game.in().size();
    EXPECT_EQ(h.Game(game).opcode, 17);
    Packet p = h.Game(game);
    EXPECT_EQ(p.opcode, 6);
    EXPECT_EQ(p.id, id);
    EXPECT_EQ(h.Game(game).opcode, 32);
    // Each frame costs 6 bytes for start marker, length and end marker and 6 for id, opcode and
    // size, plus its payload: 2,853 + 16 + 12 = 2,881 bytes. Finding them all after one pump shows
    // that the three packets left together.
    EXPECT_EQ(first_read, (6 + 6 + 2841) + (6 + 6 + 4) + (6 + 6));
}

TEST(DevServerScenario, SendsABundle) {
    Harness h(
        "on 16\n"
        "  bundle\n"
        "  reply\n"
        "  send 128 u32:10800\n"
        "  end-bundle\n");
    TestClient game(h.server().game_port());
    h.Watch(game);
    ASSERT_NE(EnterGameServer(h, game, "TEST"), 0);
    game.SendGame(16, {});
    // The length field sits at offset 2, so four bytes must be there before the next wait can read
    // it.
    ASSERT_TRUE(h.Pump([&] { return game.in().size() >= 4; }));
    // The whole frame is the 4 bytes of marker and length, the body the length counts, and the 2
    // bytes of the end marker.
    ASSERT_TRUE(h.Pump([&] { return game.in().size() >= 4 + Le16(game.in(), 2) + 2u; }));
    EXPECT_EQ(Le16(game.in(), 6), 192);  // one frame with the bundle opcode
    // Reading packets unpacks the bundle: the one frame yields both inner packets in script order,
    // each flagged as bundled.
    Packet a = h.Game(game);
    Packet b = h.Game(game);
    EXPECT_TRUE(a.from_bundle);
    EXPECT_TRUE(b.from_bundle);
    EXPECT_EQ(a.opcode, 17);
    EXPECT_EQ(a.bytes[6], 0xFF);
    EXPECT_EQ(b.opcode, 128);
    EXPECT_EQ(Le32(b.bytes, 6), 10800u);
}

// The block runs on connecting, without a request from the client. Waiting for the end of the
// stream first means everything the server sent is already in the buffer.
TEST(DevServerScenario, MalformedFramesThenADrop) {
    Harness h(
        "after-connect\n"
        "  send-raw AA 55 00 00\n"
        "  send 2 size=99 u32:0\n"
        "  drop\n");
    TestClient game(h.server().game_port());
    h.Watch(game);
    ASSERT_TRUE(h.Pump([&] { return game.eof(); }));
    ASSERT_GE(game.in().size(), 4u);
    EXPECT_EQ(Bytes(game.in().begin(), game.in().begin() + 4), (Bytes{0xAA, 0x55, 0, 0}));
    // The raw bytes imitate a frame start with length 0, so they have to go before the reader can
    // find the real frame behind them.
    game.in().erase(game.in().begin(), game.in().begin() + 4);
    std::optional<Packet> p = game.NextGame();
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->opcode, 2);
    EXPECT_EQ(p->size, 99);  // the size field says more than the frame holds
    // Six header bytes and the u32 are all that came; the false size of 99 changes the field but
    // not the frame's length.
    EXPECT_EQ(p->bytes.size(), 10u);
    EXPECT_TRUE(game.in().empty());
    // The login server still serves.
    TestClient login(h.server().login_port());
    h.Watch(login);
    EXPECT_EQ(LoginRoad(h, login, "TEST"), h.server().game_port());
}

// The block has no reply line, so the scripted refusal is the first answer even though the account
// and digest are right.
TEST(DevServerScenario, LoginRepliesCanBeScripted) {
    Harness h(
        "on login 0x8050\n"
        "  send 0x8001 u16:23 text:Maintenance\n");
    TestClient login(h.server().login_port());
    h.Watch(login);
    login.SendSession(0x8050, LoginBody("TEST", kTestDigest));
    Packet r = h.Session(login);
    TextReader t{r.bytes, 4};
    EXPECT_EQ(t.u16(), 23);
    EXPECT_EQ(t.text(), "Maintenance");
    // A login packet has a 4-byte head, opcode then length, and the length leaves the head out.
    EXPECT_EQ(Le16(r.bytes, 2), r.bytes.size() - 4);
}

// The usual entry is answered first and the move order follows it, so the test must read through
// 214, 100, the own records and 6 before it meets 210.
TEST(DevServerScenario, ZoneMoveToTheSecondGameServer) {
    Harness h(
        "on 5 once\n"
        "  reply\n"
        "  zone-move\n");
    TestClient game(h.server().game_port());
    h.Watch(game);
    ASSERT_NE(EnterGameServer(h, game, "TEST"), 0);
    game.SendGame(20, CreatePayload("Walker"));
    h.Game(game);
    game.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    EXPECT_EQ(h.Game(game).opcode, 214);
    EXPECT_EQ(h.Game(game).opcode, 100);
    ExpectOwnRecords(h, game);
    EXPECT_EQ(h.Game(game).opcode, 6);
    // The order's 40 bytes are a u32, the 16-byte ticket at 10, the port at 26 and the address at
    // 30.
    Packet order = h.Game(game);
    ASSERT_EQ(order.opcode, 210);
    EXPECT_EQ(order.size, 40);
    EXPECT_EQ(Le32(order.bytes, 6), 1u);
    EXPECT_EQ(static_cast<int>(Le32(order.bytes, 26)), h.server().zone_port());
    EXPECT_EQ(Fixed(order.bytes, 30, 16), "127.0.0.1");
    Bytes ticket(order.bytes.begin() + 10, order.bytes.begin() + 26);
    h.Unwatch(game);
    game.Close();

    // Requests 218 and 211 carry the same 68-byte record; only the 16 ticket bytes after the
    // 20-byte account differ between the callers.
    auto zone_record = [&](const Bytes& values) {
        Wire w;
        w.fixed("TEST", 20);
        w.b.insert(w.b.end(), values.begin(), values.end());
        w.u16(227).fixed("127.0.0.1", 16).fixed("AABBCCDDEEFF", 12).zeros(2);
        return w.b;
    };
    // A made-up ticket is refused.
    TestClient intruder(h.server().zone_port());
    h.Watch(intruder);
    intruder.SendGame(218, zone_record(Bytes(16, 7)));
    Packet r = h.Game(intruder);
    EXPECT_EQ(r.opcode, 219);
    EXPECT_EQ(r.bytes[6], 0);

    TestClient zone(h.server().zone_port());
    h.Watch(zone);
    zone.SendGame(218, zone_record(ticket));
    r = h.Game(zone);
    ASSERT_EQ(r.opcode, 219);
    EXPECT_EQ(r.bytes[6], 1);
    zone.SendGame(218, zone_record(ticket));  // repeated once a second until the result came
    EXPECT_EQ(h.Game(zone).bytes[6], 1);
    // Request 218 only checks the ticket, which is why it could be repeated. Request 211 enters
    // the world and uses the ticket up, so the 218 sent after it is refused.
    zone.SendGame(211, zone_record(ticket));
    r = h.Game(zone);
    ASSERT_EQ(r.opcode, 214);
    EXPECT_EQ(r.bytes[6], 1);
    r = h.Game(zone);
    ASSERT_EQ(r.opcode, 100);
    // The character was created on the first game server, so the second one has to know it without
    // a new creation.
    EXPECT_EQ(Fixed(r.bytes, 14, 16), "Walker");
    ExpectOwnRecords(h, zone);
    EXPECT_EQ(h.Game(zone).opcode, 6);
    // The ticket is spent.
    TestClient again(h.server().zone_port());
    h.Watch(again);
    again.SendGame(218, zone_record(ticket));
    EXPECT_EQ(h.Game(again).bytes[6], 0);
}

}  // namespace
}  // namespace devserver_test

namespace devserver_test {
namespace {

// The login window's scenario blocks of docs/devserver.md are scripts the server accepts.
TEST(DevServerScenario, LoginWindowBlocksOfTheDocumentParse) {
    const std::string script = DocumentScenario("### Scenarios for the login window", "## ");
    devserver::Scenario scenario;
    std::string error;
    ASSERT_TRUE(scenario.ParseText(script, &error)) << error;
    // The count catches a block that dropped out of the extracted text while the rest still
    // parses; it has to follow the document when blocks are added or removed.
    EXPECT_EQ(scenario.blocks.size(), 9u);
}

}  // namespace
}  // namespace devserver_test

namespace devserver_test {
namespace {

// The HUD's scenario blocks of docs/devserver.md are scripts the server accepts.
TEST(DevServerScenario, HudBlocksOfTheDocumentParse) {
    const std::string script = DocumentScenario("### Scenarios for the HUD");
    devserver::Scenario scenario;
    std::string error;
    ASSERT_TRUE(scenario.ParseText(script, &error)) << error;
    // Parsing alone would also accept a shortened section, so the four blocks are counted.
    EXPECT_EQ(scenario.blocks.size(), 4u);
}

}  // namespace
}  // namespace devserver_test

namespace devserver_test {
namespace {

// The chat's scenario blocks of docs/devserver.md are scripts the server accepts.
TEST(DevServerScenario, ChatBlocksOfTheDocumentParse) {
    const std::string script = DocumentScenario("### Scenarios for the chat");
    devserver::Scenario scenario;
    std::string error;
    ASSERT_TRUE(scenario.ParseText(script, &error)) << error;
    // Six blocks are expected; a change to this section of the document needs the same change
    // here.
    EXPECT_EQ(scenario.blocks.size(), 6u);
}

}  // namespace
}  // namespace devserver_test
