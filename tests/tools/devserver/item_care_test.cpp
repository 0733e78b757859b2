// The town NPCs' item care: the new menu kinds, the repair's steps, the lock with its locked
// forms, the unlock code (accepted, refused, never logged), the outfit exchange and the
// number-card game's verdicts.
#include <gtest/gtest.h>

#include "Road.h"

using namespace devserver_test;

namespace {

// Gives each test its own server and a client already in the world as Alpha, so bag changes and
// registrations do not pass from one test to the next.
struct ItemCare : ::testing::Test {
    Harness h{"", 5};
    // Members are built in the order of declaration: h has to stand before a, which asks it for
    // the port.
    TestClient a{h.server().game_port()};
    void SetUp() override {
        // A fatal failure inside the helper would end just the helper; the macro passes it on, and
        // a failed SetUp keeps the test body from running.
        h.Watch(a);
        ASSERT_NO_FATAL_FAILURE(EnterWorldAsAlpha(h, a));
    }
    static uint64_t Le64(const Bytes& b, size_t at) {
        // The upper half is widened before the shift; shifting a 32-bit value by 32 would be
        // undefined.
        return Le32(b, at) | static_cast<uint64_t>(Le32(b, at + 4)) << 32;
    }
    static int16_t Le16s(const Bytes& b, size_t at) {
        return static_cast<int16_t>(b[at] | b[at + 1] << 8);
    }
    // Sends a 92-byte request, 24 bytes of fields and then zeros, and returns its answer. In the
    // answer the mode is at 6, the step at 10, the result at 14, the slot at 18, the item id at 22
    // and the price at 30.
    Packet Repair(int32_t mode, int32_t step, int32_t slot = 0, uint64_t id = 0) {
        Wire w;
        w.u32(static_cast<uint32_t>(mode)).u32(static_cast<uint32_t>(step)).u32(0);
        w.u32(static_cast<uint32_t>(slot)).u32(static_cast<uint32_t>(id)).u32(static_cast<uint32_t>(id >> 32));
        w.zeros(92 - 24);
        a.SendGame(12580, w.b);
        return Next(h, a, 12581);
    }
};

TEST_F(ItemCare, TheNewKindsAreOfferedByTheirNpcs) {
    for (auto [npc, kind] : {std::pair{1u, 18u}, std::pair{1u, 53u}, std::pair{1u, 94u},
                             std::pair{2u, 174u}}) {
        // The request carries the kind plus 2, so kind 18 goes out as 20, and the answer repeats
        // that number at offset 10.
        a.SendGame(144, Wire().u32(kind + 2).u32(0).u32(npc).u32(0).u32(1).zeros(4).b);
        EXPECT_EQ(Le32(Next(h, a, 145).bytes, 10), kind + 2) << kind;
    }
}

TEST_F(ItemCare, TheRepairRegistersRepairsAndQuotesEveryItem) {
    Packet reg = Repair(2, 10, 1, 1001);
    EXPECT_EQ(Le32(reg.bytes, 6), 2u);
    EXPECT_EQ(Le32(reg.bytes, 10), 10u);
    EXPECT_EQ(Le32(reg.bytes, 18), 1u);
    EXPECT_EQ(Le64(reg.bytes, 22), 1001u);
    EXPECT_EQ(Le64(reg.bytes, 30), 12000u);
    EXPECT_EQ(reg.size, 92);
    // Step 12 names no item: the server repairs the one registered by step 10 and drops the
    // registration, so the same step again gives mode -1 and result -6.
    Packet done = Repair(2, 12);
    EXPECT_EQ(Le32(done.bytes, 10), 12u);
    EXPECT_EQ(Le64(done.bytes, 22), 1001u);
    Packet nothing = Repair(2, 12);  // nothing registered any more
    EXPECT_EQ(static_cast<int32_t>(Le32(nothing.bytes, 6)), -1);
    EXPECT_EQ(static_cast<int32_t>(Le32(nothing.bytes, 14)), -6);
    Packet quote = Repair(1, 13);
    // Three times the 12,000 quoted for the single item above.
    EXPECT_EQ(Le64(quote.bytes, 30), 36000u);
}

TEST_F(ItemCare, ALockAnswersTheLockedFormsOfItsItems) {
    // Kind 3, then the count 2 as two little-endian bytes, then 18 bytes for each item.
    Wire w;
    w.b.push_back(3);
    w.b.push_back(2);
    w.b.push_back(0);
    for (uint64_t id : {uint64_t{1001}, uint64_t{3000000000}})
        w.u32(static_cast<uint32_t>(id)).u32(static_cast<uint32_t>(id >> 32)).u32(5001).u32(0).zeros(2);
    a.SendGame(222, w.b);
    Packet r = Next(h, a, 223);
    EXPECT_EQ(r.bytes[6], 3);
    EXPECT_EQ(Le32(r.bytes, 7), 1110001u);
    EXPECT_EQ(Le16s(r.bytes, 11), 2);
    // Locking adds 20,000 to the small id (1001 becomes 21001) and 20,000,000 to the large one.
    // The answer's entries are 16 bytes apart.
    EXPECT_EQ(Le64(r.bytes, 13), 21001u);
    EXPECT_EQ(Le64(r.bytes, 13 + 16), 3020000000u);
}

TEST_F(ItemCare, TheUnlockCodeFreesTheItemOnlyWhenRightAndIsNeverLogged) {
    a.SendGame(222, Bytes{1, 3, 0});
    Packet sent = Next(h, a, 223);
    EXPECT_EQ(sent.bytes[6], 1);
    EXPECT_EQ(Le32(sent.bytes, 7), 1110001u);
    // Kind 4, six characters without a terminator, then two 16-bit slots, the locked item's and
    // the charm's. The literal must have at least six characters, as c + 6 is read blindly.
    const auto code = [](const char* c) {
        Bytes b{4};
        b.insert(b.end(), c, c + 6);
        b.insert(b.end(), {1, 0, 3, 0});
        return b;
    };
    // The wrong code goes first, which also shows that a refusal does not block the right one
    // afterwards.
    a.SendGame(222, code("111111"));
    Packet wrong = Next(h, a, 223);
    EXPECT_EQ(Le32(wrong.bytes, 7), 1110022u);
    a.SendGame(222, code("246810"));
    Packet right = Next(h, a, 223);
    EXPECT_EQ(Le32(right.bytes, 7), 1110001u);
    EXPECT_EQ(Le64(right.bytes, 11), 1001u);
    // 5000 plus the item's slot: 5001 for slot 1 here, 5019 for slot 19 in the repair choice test.
    EXPECT_EQ(Le64(right.bytes, 19), 5001u);
    EXPECT_FALSE(Logged(h, "246810"));
    EXPECT_FALSE(Logged(h, "111111"));
    EXPECT_TRUE(Logged(h, "lock 222 kind 4 code ******"));
}

// The smith's repair choice hands over the worn blade (its durability at the record's 24), a
// locked blade and the unlock charm; the blade's registration carries the worn durability, the
// repair the full one; the charm's use answers mode value 2, and the right code frees the
// locked blade to its plain id, in the bag as well.
TEST_F(ItemCare, TheRepairChoiceHandsOverTheWornBladeTheLockedBladeAndTheCharm) {
    a.SendGame(144, Wire().u32(177).u32(0).u32(2).u32(0).u32(1).zeros(4).b);
    EXPECT_EQ(Le32(Next(h, a, 145).bytes, 10), 177u);
    Packet bag = Next(h, a, 113);
    // The bag's records start at 14 and take 88 bytes, so slot 18 begins at 1598.
    const auto record = [](int slot) { return static_cast<size_t>(14 + 88 * slot); };
    EXPECT_EQ(Le64(bag.bytes, record(18) + 8), 1004001u);
    EXPECT_EQ(Le16s(bag.bytes, record(18) + 64), 50) << "the worn blade's durability";
    EXPECT_EQ(Le64(bag.bytes, record(19) + 8), 1024001u) << "the locked form";
    EXPECT_EQ(Le64(bag.bytes, record(26) + 8), 1008000086u);
    Packet reg = Repair(2, 10, 18, 1004001);
    // The item's record starts 56 bytes into the payload, and its durability is 24 further on, at
    // offset 86 of the frame.
    EXPECT_EQ(Le16s(reg.bytes, 6 + 56 + 24), 50);
    Packet done = Repair(2, 12);
    EXPECT_EQ(Le16s(done.bytes, 6 + 56 + 24), 800) << "full durability after the repair";
    // Registering the blade again reads the durability back from the server's own state, not from
    // the repair's answer.
    EXPECT_EQ(Le16s(Repair(2, 10, 18, 1004001).bytes, 6 + 56 + 24), 800)
        << "the repaired blade stays repaired";
    Repair(2, 11);
    Wire use;
    // List 1 and slot 26, then the item id, with the count 1 as the fourth number.
    use.b = {1, 26, 0, 0};
    use.u32(1008000086).u32(0).u32(0).u32(1).u32(0).u32(0);
    a.SendGame(58, use.b);
    Packet used = Next(h, a, 59);
    EXPECT_EQ(used.bytes[7], 26);
    EXPECT_EQ(used.bytes[18], 2) << "the unlock window opens";
    Bytes code{4, '2', '4', '6', '8', '1', '0', 19, 0, 26, 0};
    a.SendGame(222, code);
    Packet freed = Next(h, a, 223);
    EXPECT_EQ(Le32(freed.bytes, 7), 1110001u);
    EXPECT_EQ(Le64(freed.bytes, 11), 1004001u) << "the plain id";
    EXPECT_EQ(Le64(freed.bytes, 19), 5019u);
}

TEST_F(ItemCare, TheOutfitExchangePutsTheRewardInTheBag) {
    Wire w;
    w.u16(11).u16(0).u32(1002).u32(0).u16(2).u16(2);
    a.SendGame(5916, w.b);
    EXPECT_EQ(Next(h, a, 5917).bytes[8], 1);
    Packet bag = Next(h, a, 113);
    // The reward lies in slot 2, where the exchanged item 1002 was.
    EXPECT_EQ(Le64(bag.bytes, 14 + 88 * 2 + 8), 1008000568u);
}

TEST_F(ItemCare, TheCardGameJudgesAgainstItsSecret) {
    a.SendGame(5696, Wire().u16(0).u16(1).b);
    Packet card = Next(h, a, 5697);
    EXPECT_EQ(Le16s(card.bytes, 6), 1);
    EXPECT_EQ(Le64(card.bytes, 12), 2001u);
    a.SendGame(5696, Wire().u16(40).u16(2).b);
    EXPECT_EQ(Le16s(Next(h, a, 5697).bytes, 6), 2) << "an empty slot";
    // Slots 0, 1, 2 hold 2001, 1001, 1002: digits 1, 1, 2 against 3-7-1: two balls.
    a.SendGame(5698, Wire().u16(0).u16(1).u16(1).u16(2).u16(2).u16(3).b);
    // The digits are the ids' last ones. Both 1s count as balls because the secret has its 1 in
    // third place, and the 2 is not in it. The first card is the stack of five in slot 0, so 4
    // remain.
    Packet v = Next(h, a, 5699);
    EXPECT_EQ(Le16s(v.bytes, 6), 1);
    EXPECT_EQ(Le16s(v.bytes, 8), 2) << "the score";
    EXPECT_EQ(Le16s(v.bytes, 10), 9) << "tries left";
    EXPECT_EQ(Le16s(v.bytes, 12), 0);
    EXPECT_EQ(Le16s(v.bytes, 14), 4) << "the first card's count one lower";
}

}  // namespace
