// The development server's personal shop (the own set-up echoed, the walker's shop with its
// sign, a visit, a purchase with the item arriving, a leave) and the consignment market's
// answers to every action.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Road.h"
#include "devserver/Scenario.h"
#include "devserver/Walker.h"

using namespace devserver_test;

namespace {

// Drives a running development server through a test client: the client's own shop, the walker's
// shop and the consignment market. Each test switches the walker's shop on, enters the world as a
// fresh character, sends hand-built payloads and checks fields of the answers at fixed offsets.
// Offsets count from the start of the packet, whose payload begins at byte 6. Each test builds its
// own server, so money, bag and sales start afresh.
void WithWalkerShop(devserver::ServerOptions& o) {
    o.walker = true;
    o.walker_shop = true;
    o.walker_step_ms = 60000;
}

// Creates the character before entering with it, reading one answer in between. The packets caused
// by the entry itself are left unread, so callers wait for an opcode with Next. Returns the id
// from EnterGameServer, which callers require to be non-zero.
uint16_t Enter(Harness& h, TestClient& c) {
    const uint16_t id = EnterGameServer(h, c, "TEST");
    c.SendGame(20, CreatePayload("Alpha"));
    h.Game(c);
    c.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    return id;
}

// Cuts the n bytes at the first NUL, or keeps all of them when there is none, so it reads both
// padded and length-prefixed text. The range from at to at + n must lie inside b.
std::string Field(const Bytes& b, size_t at, size_t n) {
    std::string s(reinterpret_cast<const char*>(b.data() + at), n);
    return s.substr(0, s.find('\0'));
}

TEST(DevServerShop, TheOwnSetUpIsEchoed) {
    Harness h("", 0, std::function<void(devserver::ServerOptions&)>(&WithWalkerShop));
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NE(Enter(h, a), 0);
    // The title goes as a length and its letters, without a terminator, and comes back in the same
    // form after two action bytes.
    a.SendGame(203, Wire().u8(1).u16(4).u8('S').u8('h').u8('o').u8('p').b);
    Packet title = Next(h, a, 205);
    EXPECT_EQ(title.bytes[6], 1);
    EXPECT_EQ(title.bytes[7], 1);
    EXPECT_EQ(Le16(title.bytes, 8), 4u);
    EXPECT_EQ(Field(title.bytes, 10, 4), "Shop");
    // One action byte, then a 92-byte item record: 28 bytes of fields and 64 of zeros. The answer
    // is 6 + 2 + 92 = 100 bytes, so the record starts at 8 and its count, at record offset 16, is
    // read at 24.
    a.SendGame(203, Wire().u8(2).u32(2001).u32(0).u32(5005).u32(0).u16(3).u16(0).u32(700).u32(0)
                        .zeros(92 - 28).b);
    Packet item = Next(h, a, 205);
    ASSERT_EQ(item.bytes.size(), 100u);
    EXPECT_EQ(item.bytes[7], 2);
    EXPECT_EQ(Le32(item.bytes, 8), 2001u);
    EXPECT_EQ(Le16(item.bytes, 24), 3u);
    for (uint8_t action : {3, 4}) {
        a.SendGame(203, Wire().u8(action).b);
        Packet p = Next(h, a, 205);
        EXPECT_EQ(p.bytes[6], action);
        EXPECT_EQ(p.bytes[7], action);
    }
}

TEST(DevServerShop, TheWalkersShopIsVisitedAndSellsAnItem) {
    Harness h("", 0, std::function<void(devserver::ServerOptions&)>(&WithWalkerShop));
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NE(Enter(h, a), 0);
    // Nothing was asked for here: the sign comes as part of entering the world.
    Packet sign = Next(h, a, 202);
    EXPECT_EQ(Le32(sign.bytes, 6), 1u);
    EXPECT_EQ(Le32(sign.bytes, 10), static_cast<uint32_t>(devserver::kWalkerId));
    EXPECT_EQ(Le32(sign.bytes, 14), static_cast<uint32_t>(devserver::kWalkerId));
    EXPECT_EQ(Field(sign.bytes, 20, Le16(sign.bytes, 18)), "Walker's goods");

    a.SendGame(206, Wire().u8(1).u32(devserver::kWalkerId).b);
    Packet visit = Next(h, a, 207);
    EXPECT_EQ(visit.bytes[6], 1);
    EXPECT_EQ(visit.bytes[7], 1);
    EXPECT_EQ(Le32(visit.bytes, 8), static_cast<uint32_t>(devserver::kWalkerId));
    // The title's length moves everything behind it: the item count sits at 14 + n and the 92-byte
    // records start at 16 + n.
    const size_t n = Le16(visit.bytes, 12);
    EXPECT_EQ(Field(visit.bytes, 14, n), "Walker's goods");
    ASSERT_EQ(Le16(visit.bytes, 14 + n), 2u);
    ASSERT_EQ(visit.bytes.size(), 16 + n + 2 * 92);
    EXPECT_EQ(Le32(visit.bytes, 16 + n), 1002u);
    EXPECT_EQ(Le32(visit.bytes, 16 + n + 92), 2001u);

    // The coat (1,500) costs more than the 1,000 the character has: refused, nothing arrives.
    a.SendGame(206, Wire().u8(2).u32(devserver::kWalkerId).u32(1002).u32(0).u32(8101).u32(0)
                        .u16(1).u16(0).u32(1500).u32(0).zeros(92 - 28).b);
    Packet refused = Next(h, a, 207);
    // Byte 6 still names the action asked for, while byte 7 carries the outcome: 22 here, but the
    // action's own number when it succeeds.
    EXPECT_EQ(refused.bytes[6], 2);
    EXPECT_EQ(refused.bytes[7], 22);
    // Two potions at 200: bought, into the bag, and the money reported is 600.
    a.SendGame(206, Wire().u8(2).u32(devserver::kWalkerId).u32(2001).u32(0).u32(8102).u32(0)
                        .u16(2).u16(1).u32(200).u32(0).zeros(92 - 28).b);
    Packet bought = Next(h, a, 207);
    // The item record starts at 12 in this answer, which puts its count at 12 + 16 = 28.
    ASSERT_EQ(bought.bytes.size(), 112u);
    EXPECT_EQ(bought.bytes[7], 2);
    EXPECT_EQ(Le32(bought.bytes, 12), 2001u);
    EXPECT_EQ(Le16(bought.bytes, 28), 2u);
    Packet arrived = Next(h, a, 35);
    EXPECT_EQ(Le32(arrived.bytes, 18), 2001u);
    Packet money = Next(h, a, 124);
    // 1,000 - 2 * 200 = 600, which also shows that the refused coat cost nothing.
    EXPECT_EQ(Le32(money.bytes, 6), 600u);

    a.SendGame(206, Wire().u8(3).u32(0xFFFFFFFFu).b);
    Packet left = Next(h, a, 207);
    EXPECT_EQ(left.bytes[6], 3);
    EXPECT_EQ(left.bytes[7], 3);
}

TEST(DevServerShop, TheMarketAnswersEveryAction) {
    Harness h("", 0, std::function<void(devserver::ServerOptions&)>(&WithWalkerShop));
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NE(Enter(h, a), 0);
    // Indexed by action, so entry 0 is only a filler. The list answers hold ten records of 166
    // bytes from offset 20: 20 + 10 * 166 = 1680.
    const size_t sizes[8] = {0, 12, 12, 1680, 1680, 20, 12, 1680};
    for (uint16_t action = 1; action <= 7; ++action) {
        a.SendGame(325, Wire().u16(action).zeros(4).b);
        Packet p = Next(h, a, 326);
        SCOPED_TRACE(action);
        EXPECT_EQ(Le16(p.bytes, 6), action);
        EXPECT_EQ(Le32(p.bytes, 8), 1u);
        ASSERT_EQ(p.bytes.size(), sizes[action]);
        if (action == 3) {
            // Two sales, 41 and 42, then an id of 0 for an unused record. The 41 added in the next
            // check is an offset within the record, not the sale's id.
            EXPECT_EQ(Le32(p.bytes, 20), 41u);
            EXPECT_EQ(Field(p.bytes, 20 + 41, 23), "Walker");
            EXPECT_EQ(Le32(p.bytes, 20 + 166), 42u);
            EXPECT_EQ(Le32(p.bytes, 20 + 2 * 166), 0u);
        }
        if (action == 5) {
            EXPECT_EQ(Le32(p.bytes, 12), 900u);
        }
        if (action == 2) {
            // Action 2 also brings a 35, the opcode that delivered the item bought from the
            // walker.
            Next(h, a, 35);
        }
    }
}

// A search carries the five category values at payload 6 and the text at payload 36: only the
// entries on that category path whose plain name holds the text come back.
TEST(DevServerShop, TheMarketSearchFiltersByCategoryAndText) {
    Harness h("", 0, std::function<void(devserver::ServerOptions&)>(&WithWalkerShop));
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NE(Enter(h, a), 0);
    const struct {
        uint16_t cat1, cat2;
        const char* text;
        std::vector<uint32_t> sales;
    } cases[] = {
        {0, 0, "", {41, 42}},
        {2, 0, "", {41}},
        {1, 11, "", {42}},
        {1, 21, "", {}},
        {0, 0, "VAI", {42}},
        {2, 0, "vai", {}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.text) + " " + std::to_string(k.cat1));
        Wire req;
        req.u16(3).u32(0).u16(k.cat1).u16(k.cat2).u16(0).u16(0).u16(0).u32(0).zeros(16);
        // Zero-filled to the field's fixed 65 bytes, so a shorter text ends in a NUL.
        Bytes text(65, 0);
        std::memcpy(text.data(), k.text, std::strlen(k.text));
        req.b.insert(req.b.end(), text.begin(), text.end());
        a.SendGame(325, req.b);
        Packet p = Next(h, a, 326);
        ASSERT_EQ(p.bytes.size(), 1680u);
        // Checks all ten records, so an entry that should have been filtered out shows up as a
        // non-zero id.
        for (size_t i = 0; i < 10; ++i) {
            const uint32_t want = i < k.sales.size() ? k.sales[i] : 0;
            EXPECT_EQ(Le32(p.bytes, 20 + 166 * i), want) << i;
        }
    }
}

// What the client registers is what its own sales list shows; a cancel takes it off.
TEST(DevServerShop, TheOwnSalesListWhatWasRegistered) {
    Harness h("", 0, std::function<void(devserver::ServerOptions&)>(&WithWalkerShop));
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NE(Enter(h, a), 0);
    // Asks the server anew on each call, so the list reflects the registrations and cancels made
    // so far.
    auto mySales = [&] {
        a.SendGame(325, Wire().u16(4).zeros(4).b);
        return Next(h, a, 326);
    };
    EXPECT_EQ(Le32(mySales().bytes, 20), 0u);
    a.SendGame(325, Wire().u16(1).u32(3).u16(1).u32(50000).u32(0).u16(2).u32(1003).u32(0)
                        .zeros(56).b);
    // The registration's answer has the same opcode as the list's; left unread, it would be taken
    // for the list by mySales.
    Next(h, a, 326);
    Packet listed = mySales();
    // The server picks the sale's id, so the cancel below has to use the one read from the list.
    const uint32_t sale = Le32(listed.bytes, 20);
    EXPECT_NE(sale, 0u);
    EXPECT_EQ(Le32(listed.bytes, 20 + 72), 1003u);
    EXPECT_EQ(Le16(listed.bytes, 20 + 80), 2u);
    EXPECT_EQ(Le32(listed.bytes, 20 + 152), 50000u);
    EXPECT_EQ(Le32(listed.bytes, 20 + 166), 0u);
    a.SendGame(325, Wire().u16(6).u32(0).u32(sale).u32(0).zeros(38).b);
    Next(h, a, 326);
    EXPECT_EQ(Le32(mySales().bytes, 20), 0u);
}

}  // namespace
