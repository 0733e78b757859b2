// The development server's bag and quick bar: the bag and the server clock once the client is
// ready on its map, and the
// shortcut registrations answered and logged.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "Road.h"
#include "TestClient.h"

namespace devserver_test {
namespace {

// A character made and in the world, ready on its map; its id.
uint16_t EnterReady(Harness& h, TestClient& a) {
    // Id 0 is handed back for the caller to assert on, since the fatal gtest assertions cannot
    // stand in a function that returns a value.
    const uint16_t id = EnterGameServer(h, a, "TEST");
    if (id == 0)
        return 0;
    a.SendGame(20, CreatePayload("Walker"));
    h.Game(a);
    // The last argument is the size field: it says 1 although the payload has 4 bytes.
    a.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    a.SendGame(224, {});  // ready on the map: the interface exists
    return id;
}

TEST(DevServerItems, TheEntryBringsTheBagAndTheClock) {
    Harness h("");
    TestClient a(h.server().game_port());
    h.Watch(a);
    const uint16_t id = EnterReady(h, a);
    ASSERT_NE(id, 0);
    Packet bag = Next(h, a, 113);
    // 66 slots of 88 bytes after a 14-byte head, 5,822 bytes in all. The table below includes slot
    // 65, the last one, and expects it empty.
    ASSERT_EQ(bag.bytes.size(), 14u + 66 * 88);
    EXPECT_EQ(bag.id, id);
    struct Slot {
        int slot;
        uint32_t item;
        int count;
    } slots[] = {{0, 2001, 5},          {1, 1001, 1}, {2, 1002, 1}, {3, 1008000010, 2},
                 {4, 1008000074, 1}, {5, 0, 0},    {65, 0, 0}};
    for (const Slot& s : slots) {
        // For slot 3 the record starts at 278, its item id is at 286 and its count at 294.
        const size_t r = 14 + 88 * static_cast<size_t>(s.slot);
        EXPECT_EQ(Le32(bag.bytes, r + 8), s.item) << s.slot;
        EXPECT_EQ(bag.bytes[r + 16], s.count) << s.slot;
    }
    // Game takes the very next packet, where Next passes over other opcodes, so this line also
    // pins the clock to come directly after the bag.
    Packet clock = h.Game(a);
    EXPECT_EQ(clock.opcode, 8496);
    // A bound in September 2020, enough to tell real Unix time from zero or from a count since the
    // server's start.
    EXPECT_GT(Le32(clock.bytes, 6), 1600000000u);
    // The ring of equipment slot 6 expires on a whole minute 600 s after the clock.
    Packet limits = Next(h, a, 5652);
    // The header, 12 bytes for the number of groups, the list and its number of entries, then one
    // 24-byte entry from offset 18, which holds the slot, the item, the valid flag and the date.
    ASSERT_EQ(limits.bytes.size(), 6u + 12 + 24);
    EXPECT_EQ(Le32(limits.bytes, 6), 1u) << "one group";
    EXPECT_EQ(Le32(limits.bytes, 10), 0u) << "the equipment";
    EXPECT_EQ(Le32(limits.bytes, 14), 1u);
    EXPECT_EQ(Le32(limits.bytes, 18), 6u);
    EXPECT_EQ(Le32(limits.bytes, 22), 1500001u);
    EXPECT_EQ(limits.bytes[30], 1) << "valid";
    std::tm t{};
    // std::tm counts years from 1900 and months from 0, while the message holds the plain calendar
    // numbers.
    t.tm_year = (limits.bytes[32] | limits.bytes[33] << 8) - 1900;
    t.tm_mon = (limits.bytes[34] | limits.bytes[35] << 8) - 1;
    t.tm_mday = limits.bytes[36];
    t.tm_hour = limits.bytes[38];
    t.tm_min = limits.bytes[40];
    t.tm_isdst = 0;
    // The seconds stay 0 in t, so the difference is exactly 600 only if the clock stands on a
    // whole minute too.
    EXPECT_EQ(static_cast<uint32_t>(std::mktime(&t)) - Le32(clock.bytes, 6), 600u);
}

// The pet's summon and dismissal, and the item operation.
TEST(DevServerItems, ThePetSummonAndTheItemOperationAreAnswered) {
    // The type is spelled out because Harness is also built with a bool in this place, and a bare
    // lambda without captures can convert to either.
    const std::function<void(devserver::ServerOptions&)> withPet =
        [](devserver::ServerOptions& o) { o.pet_kind = 2; };
    Harness h("", 0, withPet);
    TestClient a(h.server().game_port());
    h.Watch(a);
    const uint16_t id = EnterReady(h, a);
    ASSERT_NE(id, 0);
    // The time limits follow the bag and the clock, so waiting for them clears the entry's
    // messages before Game reads the packet right after the summon.
    Next(h, a, 5652);
    // The first number is 0 to summon and 1 to dismiss. The answer repeats it at 6 and has its
    // result at 10.
    a.SendGame(4176, Wire().u32(0).b, id);
    Packet summon = Next(h, a, 4177);
    EXPECT_EQ(Le32(summon.bytes, 6), 0u);
    EXPECT_EQ(Le32(summon.bytes, 10), 1u);
    Packet records = h.Game(a);
    ASSERT_EQ(records.opcode, 100) << "the pet's records follow the summon";
    EXPECT_EQ(Le32(records.bytes, 6), 1u);
    // The pet's id is derived from its owner's: owner 5 would have pet 40010.
    EXPECT_EQ(Le32(records.bytes, 10), 40000u + 2 * id);
    a.SendGame(4176, Wire().u32(1).b, id);
    Packet dismiss = Next(h, a, 4177);
    EXPECT_EQ(Le32(dismiss.bytes, 6), 1u);
    EXPECT_EQ(Le32(dismiss.bytes, 10), 1u);
    a.SendGame(6422, Wire().u32(7).u32(8).zeros(88).b, 0);
    Packet op = Next(h, a, 6423);
    EXPECT_EQ(Le32(op.bytes, 6), 0u);
    a.SendGame(6422, Wire().u32(7).b, 0);
    EXPECT_TRUE(h.Pump([&] { return Logged(h, "ignored: short item operation"); }));
    EXPECT_TRUE(Logged(h, "item operation 7 8 -> 6423 result 0"));
}

TEST(DevServerItems, ShortcutRequestsAreAnsweredAndLogged) {
    Harness h("");
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NE(EnterGameServer(h, a, "TEST"), 0);
    // Operation 2 at index 3 gives code 1, operation 1 at the same index gives 4; index 30 and
    // operation 7 both give 2.
    struct Case {
        int operation, index, code;
    } cases[] = {{2, 3, 1}, {1, 3, 4}, {2, 30, 2}, {7, 4, 2}};
    for (const Case& c : cases) {
        a.SendGame(4119, Wire().u32(2001).u32(0).u8(0).u8(0).u16(static_cast<uint16_t>(c.operation))
                             .u8(static_cast<uint8_t>(c.index)).zeros(3).b);
        Packet r = Next(h, a, 4120);
        ASSERT_EQ(r.bytes.size(), 6u + 13);
        EXPECT_EQ(Le32(r.bytes, 6), 2001u);
        // The answer keeps the layout of the request's first 13 bytes, with the code at 16 in
        // place of the operation and the index still at 18.
        EXPECT_EQ(r.bytes[16], c.code) << c.operation << " " << c.index;
        EXPECT_EQ(r.bytes[18], c.index);
    }
    a.SendGame(4119, Wire().u32(2001).b);
    EXPECT_TRUE(h.Pump([&] { return Logged(h, "ignored: short shortcut request"); }));
    EXPECT_TRUE(Logged(h, "shortcut request: item 2001 bag 0 operation 2 index 3 -> 1"));
    EXPECT_TRUE(Logged(h, "SHORTCUT_RESULT"));
}

// The demo potion (bag slot 0, five of them) used six times: five answers of the bag with the
// count one lower and the potion's cool-time group, then none for a count of 0.
TEST(DevServerItems, AnItemUseLowersTheCountAndStartsItsGroup) {
    Harness h("");
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NE(EnterReady(h, a), 0);
    Next(h, a, 113);
    // The count is the one the client says it holds before the use, at the fifth 32-bit place of
    // the payload.
    const auto use = [&](uint32_t count) {
        a.SendGame(58, Wire().u8(1).u8(0).zeros(2).u32(2001).u32(0).zeros(4).u32(count)
                           .zeros(4).u32(0).b);
    };
    // Sends the counts 5, 4, 3, 2, 1 and expects 4, 3, 2, 1, 0 back.
    for (int left = 4; left >= 0; --left) {
        use(static_cast<uint32_t>(left + 1));
        Packet cool = Next(h, a, 8497);
        ASSERT_EQ(cool.bytes.size(), 6u + 16);
        EXPECT_EQ(Le32(cool.bytes, 6), 1u) << "the potion's cool-time group";
        EXPECT_EQ(Le32(cool.bytes, 10), 2001u);
        Packet result = h.Game(a);
        ASSERT_EQ(result.opcode, 59) << "the use result right after the group";
        ASSERT_EQ(result.bytes.size(), 6u + 24);
        EXPECT_EQ(result.bytes[6], 1) << "the bag";
        EXPECT_EQ(result.bytes[7], 0) << "slot 0";
        EXPECT_EQ(Le32(result.bytes, 10), 2001u);
        EXPECT_EQ(result.bytes[18], 1) << "used";
        EXPECT_EQ(Le32(result.bytes, 22), static_cast<uint32_t>(left)) << "the count lowered";
    }
    use(0);
    // No packet marks a use that goes unanswered, so the log line is what shows that the server
    // has read it.
    EXPECT_TRUE(h.Pump([&] { return Logged(h, "item use: item 2001 count already 0, no answer"); }));
    EXPECT_TRUE(Logged(h, "item use: list 1 slot 0 item 2001 count 1 target 0"));
    EXPECT_TRUE(Logged(h, "item use result: slot 0 count 0"));
    a.SendGame(58, Wire().u8(1).b);
    EXPECT_TRUE(h.Pump([&] { return Logged(h, "ignored: short item use"); }));
}

TEST(DevServerItems, TheDiscardTheTargetedUseAndTheNameCheckAreLoggedByField) {
    Harness h("");
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NE(EnterGameServer(h, a, "TEST"), 0);
    // The byte fields differ where they can (2, 3, 30), so fields read in the wrong order would
    // show in the log line.
    a.SendGame(14, Wire().u32(99).u32(0).u32(1001).u32(0).u32(1).u32(0).u8(1).u8(1).u8(2).u8(3)
                       .u8(30).u8(1).zeros(66).b);
    a.SendGame(5645, Wire().u32(1).u32(3).u32(1000000700).u32(0).u32(55).b);
    // The last argument is the header's id, logged as header 7. A whole check has 32 bytes of
    // payload; the next one, with 4, is the short one.
    a.SendGame(12403, Wire().zeros(4).u32(1008000126).u32(0).zeros(20).b, 7);
    a.SendGame(12403, Wire().zeros(4).b);
    // The short check was sent last on this connection, so the lines of the earlier requests are
    // in the log by then.
    EXPECT_TRUE(h.Pump([&] { return Logged(h, "ignored: short name change check"); }));
    EXPECT_TRUE(Logged(h, "discard: header 0 serial 99 item 1001 count 1 list 1 slot 1 byte79 2 "
                          "part 3 level 30 side 1"));
    EXPECT_TRUE(Logged(h, "targeted item use: list 1 slot 3 item 1000000700 target 55"));
    EXPECT_TRUE(Logged(h, "name change check: header 7 item 1008000126"));
}

}  // namespace
// The item result blocks of docs/devserver.md are scripts the server accepts, each one message
// of its full size.
TEST(DevServerItems, TheItemResultScenariosOfTheDocumentSendWholeMessages) {
    const std::string script = DocumentScenario("### Scenarios for the item results");
    devserver::Scenario scenario;
    std::string error;
    ASSERT_TRUE(scenario.ParseText(script, &error)) << error;
    ASSERT_EQ(scenario.blocks.size(), 3u);
    // Whole frames, header included, in the order of the blocks; the opcodes in the loop below
    // follow the same order.
    const size_t sizes[] = {121, 138, 10};
    // One block at a time: the blocks share their trigger.
    std::vector<std::string> blocks;
    // Each block runs from its trigger line to the next one. For the last, find gives npos, which
    // makes substr take the rest and then ends the loop.
    for (size_t start = script.find("on 224 once"); start != std::string::npos;) {
        const size_t end = script.find("on 224 once", start + 1);
        blocks.push_back(script.substr(start, end == std::string::npos ? end : end - start));
        start = end;
    }
    ASSERT_EQ(blocks.size(), 3u);
    for (size_t b = 0; b < 3; ++b) {
        // A fresh server for each block: EnterReady sends the 224 that triggers it, so just this
        // block's message is set off.
        Harness h(blocks[b]);
        TestClient a(h.server().game_port());
        h.Watch(a);
        ASSERT_NE(EnterReady(h, a), 0);
        const uint16_t opcodes[] = {13, 147, 4178};
        Packet p = Next(h, a, opcodes[b]);
        EXPECT_EQ(p.bytes.size(), sizes[b]) << opcodes[b];
    }
}

}  // namespace devserver_test
