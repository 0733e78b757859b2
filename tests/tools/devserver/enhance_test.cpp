// The enhancement windows' requests: the charms' openings granted, placements accepted with the
// item sent back, OK answered with the new option (the option charm's removal first, carrying
// it), cancels answered, other sub-commands only logged.
#include <gtest/gtest.h>

#include "Road.h"

using namespace devserver_test;

namespace {

struct Enhance : ::testing::Test {
    Harness h{"", 5};
    TestClient a{h.server().game_port()};
    void SetUp() override {
        h.Watch(a);
        ASSERT_NO_FATAL_FAILURE(EnterWorldAsAlpha(h, a));
    }
    static uint64_t Le64(const Bytes& b, size_t at) {
        return Le32(b, at) | static_cast<uint64_t>(Le32(b, at + 4)) << 32;
    }
    // The upgrade request (80) as the windows lay it out.
    void Upgrade(uint32_t sub, uint32_t keySlot, uint64_t key, uint32_t slot, uint64_t item,
                 uint32_t option = 0) {
        Wire w;
        w.u32(sub).u32(keySlot).u32(static_cast<uint32_t>(key)).u32(static_cast<uint32_t>(key >> 32));
        w.u32(slot).u32(static_cast<uint32_t>(item)).u32(static_cast<uint32_t>(item >> 32));
        w.u32(option).zeros(104 - 32);
        a.SendGame(80, w.b);
    }
};

TEST_F(Enhance, EachCharmsOpeningIsGrantedForTheOwnCharacter) {
    for (uint32_t type : {101u, 102u, 103u, 138u}) {
        SCOPED_TRACE(type);
        a.SendGame(144, Wire().u32(type).zeros(20).b);
        Packet reply = Next(h, a, 145);
        EXPECT_NE(reply.id, 0);
        EXPECT_EQ(Le32(reply.bytes, 6), type);
        EXPECT_EQ(Le32(reply.bytes, 10), 1u);
        EXPECT_EQ(reply.size, 28);
    }
}

TEST_F(Enhance, APlacementIsAcceptedAndOkGivesTheNewOptionAfterTheCharmsRemoval) {
    Upgrade(51, 10, 1008000026, 1, 1001, 10000003);
    Packet placed = Next(h, a, 81);
    EXPECT_EQ(placed.bytes[6] | placed.bytes[7] << 8, 51);
    EXPECT_EQ(placed.bytes[8] | placed.bytes[9] << 8, 1);
    EXPECT_EQ(Le32(placed.bytes, 22), 1u);
    EXPECT_EQ(Le64(placed.bytes, 26), 1001u);
    EXPECT_EQ(Le32(placed.bytes, 34), 10000003u);
    EXPECT_EQ(placed.size, 100);
    Upgrade(50, 10, 1008000026, 0, 0);
    Packet removed = Next(h, a, 34);
    EXPECT_EQ(removed.bytes[7], 10);
    EXPECT_EQ(Le64(removed.bytes, 10), 1008000026u);
    EXPECT_NE(removed.bytes[18], 0) << "removed by use";
    EXPECT_EQ(Le32(removed.bytes, 22), 0u);
    EXPECT_EQ(Le32(removed.bytes, 26), 30000025u);
    Packet ok = Next(h, a, 81);
    EXPECT_EQ(ok.bytes[6] | ok.bytes[7] << 8, 50);
    EXPECT_EQ(Le64(ok.bytes, 26), 1001u);
    EXPECT_EQ(Le32(ok.bytes, 38), 30000025u);
}

TEST_F(Enhance, CancelsAreAnsweredAndOtherSubCommandsOnlyLogged) {
    Upgrade(33, 0, 0, 0, 0);  // another window's
    Upgrade(169, 0, 1008000214, 0, 0);
    Packet cancel = Next(h, a, 81);
    EXPECT_EQ(cancel.bytes[6] | cancel.bytes[7] << 8, 169) << "the first 81 answers the cancel";
}

}  // namespace

// The manufacture union: placements come back with the item (the third material's first option
// value is its bag count), the first combination succeeds with its cost and the next fails, a
// cancel is answered; the craft profession is taken once.
TEST_F(Enhance, TheUnionCombinesOnceAndTheProfessionIsTakenOnce) {
    Upgrade(81, 0, 0, 1, 1001, 10000003);
    Packet first = Next(h, a, 81);
    EXPECT_EQ(first.bytes[6] | first.bytes[7] << 8, 81);
    EXPECT_EQ(first.bytes[8] | first.bytes[9] << 8, 1);
    EXPECT_EQ(Le64(first.bytes, 26), 1001u);
    EXPECT_EQ(Le32(first.bytes, 34), 10000003u);
    EXPECT_EQ(first.size, 92) << "through the amount, as the union reads it";
    Upgrade(83, 0, 0, 0, 2001);
    Packet third = Next(h, a, 81);
    EXPECT_EQ(Le32(third.bytes, 22), 0u);
    EXPECT_EQ(Le32(third.bytes, 34), 5u) << "the potions' count";
    for (uint16_t result : {1, 0}) {
        Upgrade(80, 0, 0, 0, 0);
        Packet go = Next(h, a, 81);
        EXPECT_EQ(go.bytes[8] | go.bytes[9] << 8, result);
        EXPECT_EQ(Le64(go.bytes, 90), 3000u);
    }
    Upgrade(89, 0, 0, 0, 0);
    EXPECT_EQ(Next(h, a, 81).bytes[8], 1);
    for (int8_t result : {2, -1}) {
        a.SendGame(5944, Wire().u8(2).zeros(23).b);
        Packet taken = Next(h, a, 5945);
        EXPECT_EQ(static_cast<int8_t>(taken.bytes[6]), result);
    }
    EXPECT_TRUE(Logged(h, "craft profession 5944 profession 2 -> 5945 result 2"));
}
