// The party on the development server: an invitation between two players and its answer, the
// walker's acceptance with its falling HP, the kind and the sharing rule, party lines, leaving
// and a disconnect, and the documented loot offer.
#include <gtest/gtest.h>

#include <string>

#include "Road.h"
#include "devserver/Scenario.h"
#include "devserver/Walker.h"

using namespace devserver_test;

namespace {

// Sets the walker's step to 1000 ms, the same span the tests pass to Advance, so that one Advance
// makes one step and the HP expected after it is exact.
void WithWalker(devserver::ServerOptions& o) {
    o.walker = true;
    o.walker_step_ms = 1000;
}

// Takes a client through login, character creation and entry, reads up to 20 packets until opcode
// 6 and then empties the queue. What a test reads afterwards comes from its own requests, or from
// another client that enters later. The returned id is the one the member lists and invitations
// use.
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

// The body is 2 + 2 + 2 + 26 = 32 bytes; with the 6-byte header this makes the 38 bytes that the
// walker test looks for in the log.
Bytes Invite(uint16_t target) {
    return Wire().u16(1).u16(1).u16(target).zeros(26).b;
}

// The fields add up to 1 + 21 + 1 + 128 + 13 = 164 bytes, the number the callers also pass to
// SendGame. The text starts at 23 in the body, which is 29 in a received packet after its 6-byte
// header.
Bytes Line(uint8_t type, const std::string& text) {
    return Wire().u8(type).fixed("", 21).u8(uint8_t(text.size())).fixed(text, 128).zeros(13).b;
}

// The member list's (id, hp) pairs.
std::vector<std::pair<int, int>> Members(const Packet& p) {
    // The count is the byte at 9 and the entries of 30 bytes follow from 10. In an entry the id is
    // at 2 and the HP at 4, so the second member's id is read at 42. The first two bytes of an
    // entry are left out here; the test below reads them as the leader's mark.
    std::vector<std::pair<int, int>> out;
    const int n = p.bytes[9];
    for (int i = 0; i < n; ++i)
        out.emplace_back(Le16(p.bytes, 10 + 30 * i + 2), Le16(p.bytes, 10 + 30 * i + 4));
    return out;
}

// Both sides are real clients here, so the answer has to be sent by the test, unlike with the
// walker. The steps build on each other: the line, the rule and the disconnect need the party
// formed before them.
TEST(DevServerParty, AnInvitedPlayerAnswersAndBothHearTheMemberLists) {
    Harness h("");
    TestClient a(h.server().game_port());
    TestClient b(h.server().game_port());
    h.Watch(a);
    h.Watch(b);
    const uint16_t idA = Enter(h, a, "TEST", "Alpha");
    const uint16_t idB = Enter(h, b, "NOPIN", "Bravo");
    // Drops what reached the first client while the second one entered.
    while (a.NextGame()) {
    }
    a.SendGame(48, Invite(idB), 0, 6);
    Packet asked = Next(h, b, 49);
    EXPECT_EQ(Le16(asked.bytes, 8), 1);
    EXPECT_EQ(Le16(asked.bytes, 12), idA);
    EXPECT_EQ(Le16(asked.bytes, 14), 0) << "the invited side";
    EXPECT_EQ(Fixed(asked.bytes, 16, 14), "Alpha");
    // The inviter gets opcode 49 too, with 1 at offset 14 where the invited side has 0.
    Packet waits = Next(h, a, 49);
    EXPECT_EQ(Le16(waits.bytes, 14), 1);

    // The answer names the inviter by id, the same id that the question carried at 12.
    b.SendGame(52, Wire().u16(1).u16(1).u16(idA).b);
    Packet joined = Next(h, a, 53);
    EXPECT_EQ(Le16(joined.bytes, 8), 1);
    EXPECT_EQ(Fixed(joined.bytes, 12, 14), "Bravo");
    Packet listA = Next(h, a, 120);
    EXPECT_EQ(Members(listA), (std::vector<std::pair<int, int>>{{idA, 100}, {idB, 100}}));
    EXPECT_EQ(Le16(listA.bytes, 10), 1) << "the inviter leads";
    // The new member gets the join and the list as well, not only the inviter.
    Next(h, b, 53);
    Next(h, b, 120);

    // A party line reaches the other member.
    a.SendGame(8, Line(2, "hello party"), 0, 164);
    Packet line = Next(h, b, 102);
    EXPECT_EQ(Fixed(line.bytes, 29, 128), "hello party");

    // The leader's rule goes to every member.
    a.SendGame(6433, Wire().u16(2).b);
    EXPECT_EQ(Next(h, b, 6434).bytes[6], 2);
    // The refusal goes to the sender as the byte 0xFF; without the cast to a signed type it would
    // compare as 255 and not as -1.
    b.SendGame(6433, Wire().u16(1).b);
    EXPECT_EQ(static_cast<int8_t>(Next(h, b, 6434).bytes[6]), -1) << "a member who does not lead";

    // A member's disconnect: the party of one is over.
    b.Close();
    // The code is 3 when the party ends through a disconnect; leaving on request gives 5 in the
    // next test.
    Packet over = Next(h, a, 55);
    EXPECT_EQ(Le16(over.bytes, 6), 3);
}

TEST(DevServerParty, TheWalkerAcceptsAndItsHpFallsAtEachStep) {
    Harness h("", 0, std::function<void(devserver::ServerOptions&)>(&WithWalker));
    TestClient a(h.server().game_port());
    h.Watch(a);
    const uint16_t idA = Enter(h, a, "TEST", "Alpha");
    // No client plays the walker, so the server answers in its place and the join follows without
    // a request 52.
    a.SendGame(48, Invite(devserver::kWalkerId), 0, 6);
    EXPECT_EQ(Le16(Next(h, a, 49).bytes, 14), 1);
    Packet joined = Next(h, a, 53);
    EXPECT_EQ(Le16(joined.bytes, 8), 1);
    EXPECT_EQ(Fixed(joined.bytes, 12, 14), "Walker");
    Packet list = Next(h, a, 120);
    EXPECT_EQ(Members(list), (std::vector<std::pair<int, int>>{{idA, 100}, {2999, 100}}));
    // One step of 1000 ms takes the walker, second in the list, from 100 to 90.
    h.Advance(1000);
    Packet step = Next(h, a, 120);
    EXPECT_EQ(Members(step)[1].second, 90);
    EXPECT_TRUE(Logged(h, "party invitation 1: party 1 target 2999 (38 bytes)"));
    EXPECT_TRUE(Logged(h, "party join: Walker accepts (53 result 1)"));

    a.SendGame(8, Line(2, "hi walker"), 0, 164);
    // The test expects no packet for this line, so it pumps until the log shows that the line
    // arrived.
    EXPECT_TRUE(h.Pump([&] { return Logged(h, "party line to Walker: hi walker"); }));
    a.SendGame(42, Wire().u16(3).b);
    Packet kind = Next(h, a, 43);
    EXPECT_EQ(Le16(kind.bytes, 8), 3);

    a.SendGame(54, {});
    Packet left = Next(h, a, 55);
    EXPECT_EQ(Le16(left.bytes, 6), 5);
    // In a running party this step would send a list with lower HP. The condition given to Pump is
    // never true, so it runs to its limit and gives a late packet time to arrive before the queue
    // is searched.
    h.Advance(1000);
    h.Pump([] { return false; }, 20);
    while (auto p = a.NextGame())
        EXPECT_NE(p->opcode, 120) << "no lists after the party ended";
}

TEST(DevServerParty, ShortRequestsAndTheLootAnswerAreLogged) {
    Harness h("");
    TestClient a(h.server().game_port());
    h.Watch(a);
    Enter(h, a, "TEST", "Alpha");
    // Two bytes are too few for an invitation. The only trace expected is a log line, checked at
    // the end, once the later requests have been answered or logged.
    a.SendGame(48, Wire().u16(1).b, 0, 6);
    a.SendGame(48, Invite(77), 0, 6);
    EXPECT_EQ(Le16(Next(h, a, 49).bytes, 8), 5) << "nobody to invite";
    // The name starts after 4 + 4 + 184 = 192 bytes of the body.
    a.SendGame(5700, Wire().u32(4).u32(1).zeros(184).fixed("Bravo", 15).u8(0).b);
    EXPECT_TRUE(h.Pump([&] { return Logged(h, "loot answer: mode 4 answer 1 name \"Bravo\""); }));
    EXPECT_TRUE(Logged(h, "ignored: short party invitation"));
}

// The loot offer of docs/devserver.md is a script the server accepts.
TEST(DevServerParty, TheDocumentsLootBlockParses) {
    const std::string script = DocumentScenario("### Scenario: a loot offer");
    // An empty script would leave the parser nothing to prove.
    ASSERT_FALSE(script.empty());
    devserver::Scenario scenario;
    std::string error;
    EXPECT_TRUE(scenario.ParseText(script, &error)) << error;
}

}  // namespace
