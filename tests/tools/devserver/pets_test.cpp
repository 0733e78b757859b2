// The own pet of --pet: its entry in 100 after the own record and the answers to its requests.
#include <gtest/gtest.h>

#include <functional>

#include "Road.h"
#include "devserver/Scenario.h"

using namespace devserver_test;

namespace {

// Reads the packets strictly in order with Game, so one extra or missing packet shifts every later
// check. That is why the opcodes during entry are asserted and not just expected.
TEST(DevServerPets, TheOwnPetComesWithTheRecordsAndItsRequestsAreAnswered) {
    const std::function<void(devserver::ServerOptions&)> withPet = [](devserver::ServerOptions& o) { o.pet_kind = 1; };
    Harness h("", 0, withPet);
    TestClient a(h.server().game_port());
    h.Watch(a);
    const uint16_t own = static_cast<uint16_t>(EnterGameServer(h, a, "TEST"));
    ASSERT_NE(own, 0);
    a.SendGame(20, CreatePayload("Alpha"));
    h.Game(a);
    a.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    ASSERT_EQ(h.Game(a).opcode, 214);
    Packet records = h.Game(a);
    ASSERT_EQ(records.opcode, 100);
    EXPECT_EQ(Le32(records.bytes, 6), 2u) << "the own record and its pet";
    // The pet's entry: its id, then the 80-byte record (kind byte at 22).
    const size_t petAt = records.bytes.size() - 84;
    // The pet's id follows from its owner's: an owner with id 3 has pet 40006. Requests for the
    // pet are sent under this id and their answers come back under it.
    const uint16_t pet = static_cast<uint16_t>(40000 + 2 * own);
    EXPECT_EQ(Le32(records.bytes, petAt), pet);
    EXPECT_EQ(records.bytes[petAt + 4 + 22], 1);
    // Takes the rest of the entry sequence off the queue, so that the next packet read is the
    // answer to the first pet request.
    for (uint16_t opcode : {160, 105, 106, 107, 108, 126, 6})
        ASSERT_EQ(h.Game(a).opcode, opcode);

    // Two request opcodes can share one answer: 9 and 196 both give 10, 60 and 197 both give 61.
    // The second of each pair carries two more bytes at its end.
    const struct {
        uint16_t opcode;
        Bytes body;
        uint16_t answer;
        const char* log;
    } cases[] = {
        {7, Wire().u8(100).zeros(15).f32(12).f32(0).f32(3).zeros(4).f32(10).u16(own).zeros(2).b, 101,
         "pet move 7 kind 100"},
        {9, Wire().u16(2999).zeros(2).u32(0).f32(1).f32(0).f32(2).b, 10, "pet attack 9 on 2999"},
        {196, Wire().u16(2999).zeros(2).u32(0).f32(1).f32(0).f32(2).u16(3).b, 10,
         "pet attack 196 on 2999"},
        {60, Wire().u32(700101).zeros(8).f32(1).f32(0).f32(2).b, 61, "pet skill 60 700101 -> 61 result 1"},
        {197, Wire().u32(700102).zeros(8).f32(1).f32(0).f32(2).u16(3).b, 61, "pet skill 197 700102"},
        {4180, Wire().u8(3).b, 4181, "pet command 4180 3 -> 4181 3"},
        {4180, Wire().u8(4).b, 4181, "pet command 4180 4 -> 4181 4"},
    };
    for (const auto& c : cases) {
        a.SendGame(c.opcode, c.body, pet);
        Packet p = h.Game(a);
        EXPECT_EQ(p.opcode, c.answer) << c.opcode;
        EXPECT_EQ(p.id, pet) << c.opcode;
        EXPECT_TRUE(Logged(h, c.log)) << c.log;
    }
    // The pet bar's shortcut registration: registered (1), and released (4) for an unregister.
    for (const auto& [action, result] : {std::pair<uint16_t, uint16_t>{1, 1}, {2, 4}}) {
        a.SendGame(4119, Wire().u32(1008000065).u32(0).u8(3).u8(0).u16(action).u8(2).zeros(3).b,
                   pet);
        Packet reply = h.Game(a);
        ASSERT_EQ(reply.opcode, 4120);
        EXPECT_EQ(reply.id, pet);
        EXPECT_EQ(Le32(reply.bytes, 6), 1008000065u);
        EXPECT_EQ(reply.bytes[6 + 8], 3);
        // The result stands at offset 10 of the body, where the request had its action; the id at
        // 0 and the 3 at 8 come back unchanged.
        EXPECT_EQ(Le16(reply.bytes, 6 + 10), result);
    }
    // The pet bar's item use: 59 with the count lowered by one; a buff item also starts its buff.
    const auto use = [&](uint64_t id, uint32_t count) {
        a.SendGame(58, Wire().u8(60).u8(2).zeros(2).u32(static_cast<uint32_t>(id))
                           .u32(static_cast<uint32_t>(id >> 32)).zeros(4).u32(count).zeros(8).b,
                   pet);
    };
    // A count of 5 has to come back as 4.
    use(1000000179, 5);
    Packet used = h.Game(a);
    ASSERT_EQ(used.opcode, 59);
    EXPECT_EQ(used.id, pet);
    EXPECT_EQ(used.bytes[6], 60);
    EXPECT_EQ(used.bytes[6 + 1], 2);
    EXPECT_EQ(Le32(used.bytes, 6 + 4), 1000000179u);
    EXPECT_EQ(used.bytes[6 + 12], 1);
    EXPECT_EQ(Le32(used.bytes, 6 + 16), 4u);
    EXPECT_TRUE(Logged(h, "pet item use 58 1000000179 -> 59 count 4"));
    // The item answer must come before the buff. The buff names the item's id at 0, has a nonzero
    // value at 12 and 60000 at 16.
    use(1000000170, 1);
    ASSERT_EQ(h.Game(a).opcode, 59);
    Packet buff = h.Game(a);
    ASSERT_EQ(buff.opcode, 135);
    EXPECT_EQ(Le32(buff.bytes, 6), 1000000170u);
    EXPECT_NE(Le32(buff.bytes, 6 + 12), 0u);
    EXPECT_EQ(Le32(buff.bytes, 6 + 16), 60000u);
    // A granted skill: the buff's flag 0, a ride skill's 1 (its boost starts).
    for (const auto& [skill, flag] : {std::pair<uint32_t, uint8_t>{700101, 0}, {700402, 1}}) {
        a.SendGame(60, Wire().u32(skill).zeros(8).f32(1).f32(0).f32(2).b, pet);
        Packet reply = h.Game(a);
        ASSERT_EQ(reply.opcode, 61);
        EXPECT_EQ(reply.bytes[6 + 4], 1) << skill;
        EXPECT_EQ(reply.bytes[6 + 5], flag) << skill;
    }
    // The move reply carries the destination and the reported distance.
    a.SendGame(7, cases[0].body, pet);
    Packet move = h.Game(a);
    EXPECT_FLOAT_EQ(LeF32(move.bytes, 6 + 16), 12.0f);
    EXPECT_FLOAT_EQ(LeF32(move.bytes, 6 + 32), 10.0f);
    EXPECT_EQ(Le16(move.bytes, 6 + 36), own);
}

TEST(DevServerPets, ThePetScenariosOfTheDocumentParse) {
    const std::string script = DocumentScenario("### Scenarios for the own pet");
    devserver::Scenario scenario;
    std::string error;
    ASSERT_TRUE(scenario.ParseText(script, &error)) << error;
    // A successful parse alone would not show a lost block, so the number of blocks is checked
    // too.
    EXPECT_EQ(scenario.blocks.size(), 2u);
}

}  // namespace
