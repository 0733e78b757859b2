// The town NPCs' menus: choices granted or refused, the shop's goods and its buy, the warehouse's
// pages and its money.
#include <gtest/gtest.h>

#include "Road.h"
#include "devserver/Scenario.h"

using namespace devserver_test;

namespace {

struct NpcMenus : ::testing::Test {
    Harness h{"", 5};
    TestClient a{h.server().game_port()};
    void SetUp() override {
        h.Watch(a);
        ASSERT_NO_FATAL_FAILURE(EnterWorldAsAlpha(h, a));
    }
    Packet Choose(uint32_t npc, uint32_t kind) {
        a.SendGame(144, Wire().u32(kind + 2).u32(0).u32(npc).u32(0).u32(1).zeros(4).b);
        return Next(h, a, 145);
    }
    static uint64_t Le64(const Bytes& b, size_t at) {
        return Le32(b, at) | static_cast<uint64_t>(Le32(b, at + 4)) << 32;
    }
    // A deal request (146 or 148) of the slot grids' layout.
    static Bytes Deal(uint32_t action, uint64_t id, uint64_t count) {
        Wire w;
        w.u32(action).u32(0).u32(static_cast<uint32_t>(id)).u32(static_cast<uint32_t>(id >> 32));
        w.u32(static_cast<uint32_t>(count)).u32(0).zeros(132 - 24);
        return w.b;
    }
};

TEST_F(NpcMenus, AnOfferedKindIsGrantedAndAnyOtherRefused) {
    Packet shop = Choose(1, 1);
    EXPECT_NE(shop.id, 0) << "the own character's id";
    EXPECT_EQ(Le32(shop.bytes, 6), 3u);
    EXPECT_EQ(Le32(shop.bytes, 10), 3u);
    EXPECT_EQ(Le32(shop.bytes, 18), 3u) << "three goods";
    EXPECT_EQ(shop.bytes[32] | shop.bytes[33] << 8, 110) << "the shop rate";
    EXPECT_EQ(Le64(shop.bytes, 34), 1000000252u);
    EXPECT_EQ(Le64(shop.bytes, 34 + 16), 5u) << "the limited goods' stock";
    EXPECT_EQ(static_cast<int64_t>(Le64(shop.bytes, 34 + 24 + 16)), -1);
    EXPECT_EQ(shop.size, 28 + 3 * 24);

    Packet refused = Choose(1, 4);
    EXPECT_EQ(static_cast<int32_t>(Le32(refused.bytes, 10)), -6);
    EXPECT_EQ(Le32(Choose(2, 4).bytes, 10), 6u);
}

TEST_F(NpcMenus, TheWarehouseSendsItsTwoPagesAndKeepsItsMoney) {
    EXPECT_EQ(Le32(Choose(1, 3).bytes, 10), 5u);
    Packet page0 = Next(h, a, 150);
    EXPECT_EQ(Le32(page0.bytes, 14), 8u);
    EXPECT_EQ(Le64(page0.bytes, 18 + 8), 2001u);
    EXPECT_EQ(Le64(page0.bytes, 5298), 2500u);
    Packet page1 = Next(h, a, 150);
    EXPECT_EQ(Le32(page1.bytes, 14), 9u);
    a.SendGame(148, Deal(3, 2000000000, 500));
    Packet result = Next(h, a, 149);
    EXPECT_EQ(Le32(result.bytes, 6), 3u);
    EXPECT_EQ(Le32(result.bytes, 10), 3u);
    EXPECT_EQ(Le64(result.bytes, 22), 3000u) << "the page's new amount";
}

TEST_F(NpcMenus, ABuyAnswersAndPutsTheGoodsIntoTheBag) {
    Choose(1, 1);
    a.SendGame(146, Deal(1, 1000000252, 1));
    Packet trade = Next(h, a, 147);
    EXPECT_EQ(Le32(trade.bytes, 6), 1u);
    EXPECT_EQ(Le32(trade.bytes, 10), 1u);
    EXPECT_EQ(trade.size, 132);
    const int slot = trade.bytes[63];
    Packet bag = Next(h, a, 113);
    EXPECT_EQ(Le64(bag.bytes, 14 + 88 * static_cast<size_t>(slot) + 8), 1000000252u);
    Packet stock = Next(h, a, 16464);
    EXPECT_EQ(Le32(stock.bytes, 6), 1u);
    EXPECT_EQ(Le32(stock.bytes, 18), 4u);
    a.SendGame(146, Deal(1, 424242, 1));  // not sold here
    EXPECT_EQ(Le32(Next(h, a, 147).bytes, 10), 0u);
}

// The NPC services' scenario blocks of docs/devserver.md are scripts the server accepts.
TEST(DevServerNpcServices, TheScenariosOfTheDocumentParse) {
    const std::string script = DocumentScenario("### Scenarios for the NPC services");
    devserver::Scenario scenario;
    std::string error;
    ASSERT_TRUE(scenario.ParseText(script, &error)) << error;
    EXPECT_EQ(scenario.blocks.size(), 2u);
}

}  // namespace

namespace {

// The shopkeeper's pet item use: its first choice grants the demo pet item (with the option the
// pet takes) into the first free bag slot, once; its placements come back with the item, the
// first go succeeds with the cost and the next fails; its cancel is answered.
TEST_F(NpcMenus, ThePetItemUseGrantsItsItemAndAnswersItsBand) {
    EXPECT_EQ(Le32(Choose(1, 25).bytes, 10), 27u);
    const Packet bag = Next(h, a, 113);
    const size_t record = 6 + 8 + 88 * 5;  // slot 5, the first the demo bag leaves free
    ASSERT_GE(bag.bytes.size(), record + 40);
    EXPECT_EQ(Le64(bag.bytes, record + 8), 800000080u);
    EXPECT_EQ(Le32(bag.bytes, record + 20), 300025u) << "the first option code";
    const auto upgrade = [&](uint32_t sub, uint32_t slot, uint64_t item) {
        Wire w;
        w.u32(sub).u32(0).zeros(8).u32(slot).u32(static_cast<uint32_t>(item));
        w.u32(static_cast<uint32_t>(item >> 32)).u32(300025).zeros(104 - 32);
        a.SendGame(80, w.b);
        return Next(h, a, 81);
    };
    struct Step {
        uint32_t sub;
        uint16_t result;
        uint64_t item;
        int64_t cost;
    };
    for (const Step& s : {Step{112, 1, 800000080, 0}, Step{113, 1, 1003, 0},
                          Step{110, 1, 800000080, 800}, Step{110, 0, 800000080, 800},
                          Step{119, 1, 800000080, 0}}) {
        SCOPED_TRACE(s.sub);
        const Packet p = upgrade(s.sub, s.sub == 113 ? 12 : 5, s.sub == 113 ? 1003 : 800000080);
        EXPECT_EQ(p.bytes[6] | p.bytes[7] << 8, static_cast<int>(s.sub));
        EXPECT_EQ(p.bytes[8] | p.bytes[9] << 8, s.result);
        EXPECT_EQ(Le64(p.bytes, 26), s.item);
        EXPECT_EQ(static_cast<int64_t>(Le64(p.bytes, 90)), s.cost);
    }
    EXPECT_TRUE(
        Logged(h, "npc pet item use 80 sub 110 item 800000080 slot 5 -> 81 result 1 cost 800"));
    // A second choice grants nothing more.
    Choose(1, 25);
    EXPECT_FALSE(Logged(h, "pet item 800000080 granted in slot 6"));
}

}  // namespace
