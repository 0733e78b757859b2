// --soak: once the world has loaded, the server's fixed cycle of comings and goings, one step per
// --soak-step-ms, or per emote of the player with --soak-step-on emote. Every cycle takes away
// what it brought (the same NPCs, player, pet, drops and bag item go as came, the coat and the
// stored item go back where they were), and each cycle sends the same bytes.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "Road.h"
#include "devserver/Options.h"

using namespace devserver_test;

namespace {

constexpr int kStepMs = 100;
constexpr int kSteps = 14;

void WithSoak(devserver::ServerOptions& o) {
    o.soak = true;
    o.soak_step_ms = kStepMs;
    o.seed_characters = true;  // Hero, in the demo coat
}

// Into the world with the seeded Hero; the entry's packets are read until the loading answer,
// then, when asked, the client says it is ready on the map.
void EnterAndLoad(Harness& h, TestClient& c, bool load, bool ready) {
    ASSERT_NE(EnterGameServer(h, c, "TEST"), 0);
    c.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    for (;;) {
        const Packet p = h.Game(c);
        ASSERT_NE(p.opcode, 0) << "the entry ended early";
        if (p.opcode == 6)
            break;
    }
    if (!load)
        return;
    c.SendGame(32, {});
    for (;;) {
        const Packet p = h.Game(c);
        ASSERT_NE(p.opcode, 0);
        if (p.opcode == 32)
            break;
    }
    if (!ready)
        return;
    // Ready on the map: the interface's packets follow.
    c.SendGame(224, {});
    h.Pump([] { return false; }, 20);
    while (c.NextGame()) {
    }
}

uint64_t Le64(const Bytes& b, size_t at) {
    return Le32(b, at) | static_cast<uint64_t>(Le32(b, at + 4)) << 32;
}

// The packets of one cycle, a step at a time.
std::vector<Packet> OneCycle(Harness& h, TestClient& c) {
    std::vector<Packet> cycle;
    for (int step = 0; step < kSteps; ++step) {
        h.Advance(kStepMs);
        h.Pump([] { return false; }, 5);
        while (std::optional<Packet> p = c.NextGame())
            cycle.push_back(*p);
    }
    return cycle;
}

// The 16-bit ids of the records of a 103/104 payload (70 bytes each) or of a 99 (4 each).
std::multiset<uint32_t> Ids(const Packet& p, size_t record) {
    std::multiset<uint32_t> ids;
    const uint32_t n = Le32(p.bytes, 6);
    for (uint32_t i = 0; i < n && 10 + (i + 1) * record <= p.bytes.size(); ++i)
        ids.insert(Le16(p.bytes, 10 + i * record));
    return ids;
}

TEST(DevServerSoak, EachCycleTakesAwayWhatItBrought) {
    Harness h("", 0, std::function<void(devserver::ServerOptions&)>(&WithSoak));
    TestClient a(h.server().game_port());
    h.Watch(a);
    EnterAndLoad(h, a, true, true);
    h.Pump([] { return false; }, 5);
    while (a.NextGame()) {
    }

    const std::vector<Packet> first = OneCycle(h, a);
    std::vector<uint16_t> opcodes;
    for (const Packet& p : first)
        opcodes.push_back(p.opcode);
    EXPECT_EQ(opcodes, (std::vector<uint16_t>{103, 10, 10, 10, 104, 100, 10, 99, 114, 27, 27, 35,
                                              34, 149, 149, 35, 34, 115, 115}));
    ASSERT_EQ(first.size(), opcodes.size());
    // The NPCs that came are the ones that go; each struck NPC is one of them.
    const std::multiset<uint32_t> came = Ids(first[0], 70);
    EXPECT_EQ(came.size(), 3u);
    EXPECT_EQ(Ids(first[4], 70), came);
    for (int k = 1; k <= 3; ++k)
        EXPECT_EQ(came.count(Le16(first[static_cast<size_t>(k)].bytes, 6)), 1u);
    // The player and its pet come (count 2: the visitor's 276-byte record, the pet's 80) and
    // both leave.
    const Packet& visitor = first[5];
    ASSERT_EQ(visitor.size, 4u + 4 + 276 + 4 + 80);
    EXPECT_EQ(Le32(visitor.bytes, 6), 2u);
    const uint32_t player = Le32(visitor.bytes, 10), pet = Le32(visitor.bytes, 10 + 4 + 276);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&visitor.bytes[14])), "Visitor");
    EXPECT_EQ(Ids(first[7], 4), (std::multiset<uint32_t>{player, pet}));
    // The drops' keys are the ones picked up.
    const Packet& drops = first[8];
    ASSERT_EQ(Le32(drops.bytes, 6), 2u);
    std::set<uint32_t> dropped = {Le32(drops.bytes, 10), Le32(drops.bytes, 10 + 96)};
    std::set<uint32_t> gone = {Le32(first[17].bytes, 6), Le32(first[18].bytes, 6)};
    EXPECT_EQ(gone, dropped);
    // The coat goes off (equipment 0 to bag 50) and back (bag 50 to equipment 0), the same item.
    const Packet &off = first[9], &on = first[10];
    EXPECT_EQ((std::vector<int>{off.bytes[10], off.bytes[11], off.bytes[12], off.bytes[13]}),
              (std::vector<int>{0, 0, 1, 50}));
    EXPECT_EQ((std::vector<int>{on.bytes[10], on.bytes[11], on.bytes[12], on.bytes[13]}),
              (std::vector<int>{1, 50, 0, 0}));
    EXPECT_EQ(Le64(off.bytes, 26), Le64(on.bytes, 26));
    EXPECT_NE(Le64(off.bytes, 26), 0u) << "the seeded coat";
    // The arrival's bag slot is the one emptied, for the warehouse and at the end, and the
    // same slot takes the item back from the warehouse.
    const Packet &arrives = first[11], &back = first[15];
    for (const Packet* leaves : {&first[12], &first[16]}) {
        EXPECT_EQ(arrives.bytes[6 + 29], leaves->bytes[7]);
        EXPECT_EQ(leaves->bytes[6 + 12], 1) << "reason: it left";
    }
    EXPECT_EQ(back.bytes, arrives.bytes);
    // The warehouse takes the arrival onto its first page and gives it back whole: a deposit
    // (kind 3) of one, then a withdrawal (kind 5) leaving none, each done (result = kind), the
    // arrival's item and serial, in answers the warehouse window reads (130 bytes).
    const Packet &stored = first[13], &fetched = first[14];
    for (const auto& [answer, kind, left] :
         {std::tuple{&stored, 3u, 1u}, std::tuple{&fetched, 5u, 0u}}) {
        ASSERT_GE(answer->bytes.size(), 130u);
        EXPECT_EQ(Le32(answer->bytes, 6), kind);
        EXPECT_EQ(Le32(answer->bytes, 10), kind);
        EXPECT_EQ(Le64(answer->bytes, 14), Le64(arrives.bytes, 18)) << "the item";
        EXPECT_EQ(Le64(answer->bytes, 22), left);
        EXPECT_EQ(Le64(answer->bytes, 38), Le64(arrives.bytes, 10)) << "the serial";
    }

    bool logged = false;
    for (const std::string& line : h.log())
        logged = logged || line.find("soak cycle 1") != std::string::npos;
    EXPECT_TRUE(logged);

    // The next cycle sends the same bytes.
    const std::vector<Packet> second = OneCycle(h, a);
    ASSERT_EQ(second.size(), first.size());
    for (size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(second[i].bytes, first[i].bytes) << i;
}

void WithSoakOnEmote(devserver::ServerOptions& o) {
    WithSoak(o);
    o.soak_step_on_emote = true;
}

// The packets that came within a pump of the server.
std::vector<uint16_t> Arrived(Harness& h, TestClient& c) {
    h.Pump([] { return false; }, 5);
    std::vector<uint16_t> opcodes;
    while (std::optional<Packet> p = c.NextGame())
        opcodes.push_back(p->opcode);
    return opcodes;
}

// Paced by the player's emotes, the cycle takes one step for each and none by the clock,
// however long the client takes between two of them; the client's own motions (a pick-up's
// bow, 100) are no step.
TEST(DevServerSoak, OnEmoteEachOfThePlayersEmotesIsOneStep) {
    Harness h("", 0, std::function<void(devserver::ServerOptions&)>(&WithSoakOnEmote));
    TestClient a(h.server().game_port());
    h.Watch(a);
    EnterAndLoad(h, a, true, true);
    h.Advance(3 * kSteps * kStepMs);
    EXPECT_EQ(Arrived(h, a), std::vector<uint16_t>{}) << "a step by the clock";

    a.SendGame(36, Wire().u8(100).b, 0, 0);
    EXPECT_EQ(Arrived(h, a), std::vector<uint16_t>{36}) << "the client's own motion stepped";
    const std::vector<std::vector<uint16_t>> steps = {
        {36, 103},    {36, 10, 10, 10}, {36, 104}, {36, 100},      {36, 10},
        {36, 99},     {36, 114},        {36, 27},  {36, 27},       {36, 35},
        {36, 34, 149}, {36, 149, 35},   {36, 34},  {36, 115, 115}};
    ASSERT_EQ(steps.size(), static_cast<size_t>(kSteps));
    for (int cycle = 0; cycle < 2; ++cycle)
        for (size_t i = 0; i < steps.size(); ++i) {
            // A long pause between two emotes changes nothing: the next comes when asked.
            h.Advance(10 * kStepMs);
            EXPECT_EQ(Arrived(h, a), std::vector<uint16_t>{}) << "cycle " << cycle << " step " << i;
            a.SendGame(36, Wire().u8(static_cast<uint8_t>(1 + i % 19)).b, 0, 0);
            EXPECT_EQ(Arrived(h, a), steps[i]) << "cycle " << cycle << " step " << i;
        }
    int cycles = 0;
    for (const std::string& line : h.log())
        cycles += line.find("soak cycle ") != std::string::npos;
    EXPECT_EQ(cycles, 2);
}

TEST(DevServerSoak, WaitsForTheClientReadyOnItsMapAndItsOptionsParse) {
    Harness h("", 0, std::function<void(devserver::ServerOptions&)>(&WithSoak));
    TestClient a(h.server().game_port());
    h.Watch(a);
    EnterAndLoad(h, a, true, false);
    for (int i = 0; i < 3 * kSteps; ++i) {
        h.Advance(kStepMs);
        h.Pump([] { return false; }, 3);
    }
    while (std::optional<Packet> p = a.NextGame())
        EXPECT_NE(p->opcode, 103) << "a soak step before the client was ready";

    devserver::CommandLine cl;
    std::string error;
    ASSERT_TRUE(devserver::ParseArguments({"--soak", "--soak-step-ms", "50"}, &cl, &error))
        << error;
    EXPECT_TRUE(cl.server.soak);
    EXPECT_EQ(cl.server.soak_step_ms, 50);
    EXPECT_FALSE(cl.server.soak_step_on_emote);
    devserver::CommandLine paced;
    ASSERT_TRUE(devserver::ParseArguments({"--soak", "--soak-step-on", "emote"}, &paced, &error))
        << error;
    EXPECT_TRUE(paced.server.soak_step_on_emote);
    devserver::CommandLine bad;
    EXPECT_FALSE(devserver::ParseArguments({"--soak-step-ms", "5"}, &bad, &error));
    EXPECT_FALSE(devserver::ParseArguments({"--soak-step-on", "chat"}, &bad, &error));
}

}  // namespace
