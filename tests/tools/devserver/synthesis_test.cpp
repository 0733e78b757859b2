// The synthesis tools' windows: the warehouse's first choice hands over the tools and the
// ghost's items (the blade's record carrying the ghost's and the disassembly's bytes), the tools'
// talks are granted, placements come back with the item, the first go of a run succeeds after
// the used item's removal and the next fails; a later disassembly is refused with result 2.
#include <gtest/gtest.h>

#include "Road.h"

using namespace devserver_test;

namespace {

struct Synthesis : ::testing::Test {
    Harness h{"", 5};
    TestClient a{h.server().game_port()};
    void SetUp() override {
        h.Watch(a);
        ASSERT_NO_FATAL_FAILURE(EnterWorldAsAlpha(h, a));
    }
    static uint64_t Le64(const Bytes& b, size_t at) {
        return Le32(b, at) | static_cast<uint64_t>(Le32(b, at + 4)) << 32;
    }
    static int Le16(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }
    void Upgrade(uint32_t sub, uint32_t slot = 0, uint64_t item = 0) {
        Wire w;
        w.u32(sub).u32(0).u32(0).u32(0);
        w.u32(slot).u32(static_cast<uint32_t>(item)).u32(static_cast<uint32_t>(item >> 32));
        w.u32(0).zeros(104 - 32);
        a.SendGame(80, w.b);
    }
};

TEST_F(Synthesis, TheWarehouseHandsOverTheToolsAndTheGhostsItemsOnce) {
    a.SendGame(144, Wire().u32(5).u32(0).u32(1).u32(0).u32(1).zeros(4).b);
    Next(h, a, 145);
    Next(h, a, 150);
    Next(h, a, 150);
    Packet bag = Next(h, a, 113);
    const uint64_t want[] = {1000000330, 1000000350, 1000000351, 1000000367};
    const size_t slots[] = {5, 6, 7, 8};  // the demo bag's first free slots
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(Le64(bag.bytes, 14 + 88 * slots[i] + 8), want[i]) << i;
    const size_t blade = 14 + 88 * 6 + 40;
    EXPECT_EQ(bag.bytes[blade + 2], 1) << "the disassembly's flag";
    EXPECT_EQ(Le16(bag.bytes, blade + 26), 1) << "the ghost's value";
    EXPECT_EQ(bag.bytes[14 + 88 * 5 + 40 + 2], 0);
}

TEST_F(Synthesis, TheToolsTalksAreGrantedForTheOwnCharacter) {
    for (uint32_t type : {146u, 122u}) {
        SCOPED_TRACE(type);
        a.SendGame(144, Wire().u32(type).zeros(20).b);
        Packet reply = Next(h, a, 145);
        EXPECT_NE(reply.id, 0);
        EXPECT_EQ(Le32(reply.bytes, 6), type);
        EXPECT_EQ(Le32(reply.bytes, 10), 1u);
    }
}

TEST_F(Synthesis, TheFirstGoSucceedsAfterTheGemIsUsedAndTheNextFails) {
    Upgrade(171, 6, 1000000350);
    Packet placed = Next(h, a, 81);
    EXPECT_EQ(Le16(placed.bytes, 6), 171);
    EXPECT_EQ(Le16(placed.bytes, 8), 1);
    EXPECT_EQ(Le32(placed.bytes, 22), 6u);
    EXPECT_EQ(Le64(placed.bytes, 26), 1000000350u);
    EXPECT_EQ(Le16(placed.bytes, 54 + 26), 1) << "the blade's record";
    EXPECT_EQ(placed.size, 100);
    Upgrade(172, 7, 1000000351);
    Next(h, a, 81);
    Upgrade(170);
    Packet used = Next(h, a, 34);
    EXPECT_EQ(used.bytes[7], 7);
    EXPECT_EQ(Le64(used.bytes, 10), 1000000351u);
    Packet made = Next(h, a, 81);
    EXPECT_EQ(Le16(made.bytes, 6), 170);
    EXPECT_EQ(Le16(made.bytes, 8), 1);
    EXPECT_EQ(Le64(made.bytes, 90), 1000u) << "the cost";
    Upgrade(170);
    EXPECT_EQ(Le16(Next(h, a, 81).bytes, 8), 0);
}

TEST_F(Synthesis, ALaterDisassemblyIsRefusedWithResultTwo) {
    Upgrade(191, 6, 1000000350);
    Next(h, a, 81);
    Upgrade(190);
    Next(h, a, 34);
    Packet first = Next(h, a, 81);
    EXPECT_EQ(Le16(first.bytes, 8), 1);
    EXPECT_EQ(Le64(first.bytes, 90), 500u);
    Upgrade(190);
    Packet refused = Next(h, a, 81);
    EXPECT_EQ(Le16(refused.bytes, 6), 190);
    EXPECT_EQ(Le16(refused.bytes, 8), 2);
    Upgrade(199);
    EXPECT_EQ(Le16(Next(h, a, 81).bytes, 6), 199);
}

}  // namespace
