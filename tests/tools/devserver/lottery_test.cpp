// The lottery's draw answers, the ticket sale with its numbers in the bag, and the lucky box's
// prize after a golden key's use.
#include <gtest/gtest.h>

#include "Road.h"

using namespace devserver_test;

namespace {

// The first seeded character in the world, ready on its map.
uint16_t EnterReady(Harness& h, TestClient& a) {
    // Id 0 means the entry failed: nothing more is sent, and the ASSERT_NE in SetUp stops the
    // test.
    const uint16_t id = EnterGameServer(h, a, "TEST");
    if (id == 0)
        return 0;
    a.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    a.SendGame(224, {});
    return id;
}

// The next packet of the opcode, past everything the world entry sent before it.
Packet Until(Harness& h, TestClient& c, uint16_t opcode) {
    // A packet without bytes ends the search early, so a missing answer comes back either as that
    // packet or as the empty one below.
    for (int i = 0; i < 400; ++i) {
        Packet p = h.Game(c);
        if (p.opcode == opcode || p.bytes.empty())
            return p;
    }
    return Packet{};
}

// The cast comes before the shift because shifting a 32-bit value by 32 is undefined; << binds
// tighter than |, so the high half moves first.
uint64_t Le64(const Bytes& b, size_t at) {
    return Le32(b, at) | static_cast<uint64_t>(Le32(b, at + 4)) << 32;
}

// gtest builds a new fixture for each test, so draws and bags are not carried over. h must stay
// declared before a, whose constructor takes the port from it.
struct Lottery : ::testing::Test {
    Harness h{"", 0, true};  // with the seeded characters
    TestClient a{h.server().game_port()};
    void SetUp() override {
        h.Watch(a);
        ASSERT_NE(EnterReady(h, a), 0);
    }
    // The payload is 464 bytes: 6 zeros, the kind in 2, then 456 zeros. Behind the 6-byte packet
    // header the kind lies at offset 12, where the answer has it too.
    void Ask(uint16_t kind) { a.SendGame(12576, Wire().zeros(6).u16(kind).zeros(464 - 8).b); }
};

TEST_F(Lottery, TheInfoRequestIsAnsweredWithTheDrawOfItsKind) {
    Ask(160);
    Packet buy = Until(h, a, 12577);
    ASSERT_EQ(buy.bytes.size(), 6u + 464);
    EXPECT_EQ(buy.bytes[6], 7) << "the draw";
    EXPECT_EQ(buy.bytes[8], 40) << "the numbers";
    EXPECT_EQ(buy.bytes[10], 6) << "the pick limit";
    EXPECT_EQ(buy.bytes[12] | buy.bytes[13] << 8, 160);
    EXPECT_EQ(Le64(buy.bytes, 6 + 32), 2000000000u) << "the first prize is money";
    // The second prize lies 72 bytes after the first.
    EXPECT_EQ(Le64(buy.bytes, 6 + 32 + 72), 2001u);
    Packet schedule = Until(h, a, 12579);
    ASSERT_EQ(schedule.bytes.size(), 6u + 64);
    EXPECT_EQ(Le32(schedule.bytes, 6), 1u);
    EXPECT_EQ(Le32(schedule.bytes, 10), 7u);
    Ask(176);
    Packet exchange = Until(h, a, 12577);
    EXPECT_EQ(exchange.bytes[12] | exchange.bytes[13] << 8, 176);
    // Number n is bit n - 1, so 0x7F, with bits 0 to 6 set, stands for 1 to 7.
    EXPECT_EQ(Le64(exchange.bytes, 6 + 24), 0x7Fu) << "1 to 7 drawn";
    // Kind 5 comes back as kind 192, and byte 6, elsewhere the draw, then holds the error code.
    Ask(5);
    Packet error = Until(h, a, 12577);
    EXPECT_EQ(error.bytes[12] | error.bytes[13] << 8, 192);
    EXPECT_EQ(error.bytes[6], 6) << "the error code";
    a.SendGame(12576, Wire().u16(0).b);
    EXPECT_TRUE(h.Pump([&] { return Logged(h, "ignored: short lottery request"); }));
    a.SendGame(12578, Wire().u32(1000000306).u32(0).u16(1).u16(9).u32(0x2A).u32(0).b);
    EXPECT_TRUE(h.Pump([&] { return Logged(h, "lottery exchange 12578 item 1000000306 slot 9 mask 2a"); }));
}

TEST_F(Lottery, ATicketIsSoldIntoTheBagWithItsNumbersAndDraw) {
    Wire w;
    // The five words take 20 bytes and the zeros 44, which puts the numbers at packet offset 6 +
    // 64 = 70. With their 8 bytes and the last 60 zeros the payload is 132 bytes.
    w.u32(1).u32(0).u32(1000000306).u32(0).u32(1).zeros(70 - 6 - 20).u32(0x3F).u32(0).zeros(138 - 78);
    a.SendGame(146, w.b);
    Packet sold = Until(h, a, 147);
    EXPECT_EQ(Le32(sold.bytes, 10), 1u) << "sold";
    EXPECT_EQ(Le64(sold.bytes, 14), 1000000306u);
    Packet bag = Until(h, a, 113);
    // Records of 88 bytes start at offset 14, so slot 5 starts at 14 + 440 = 454.
    const size_t record = 14 + 88 * 5;  // the first empty slot
    EXPECT_EQ(Le64(bag.bytes, record + 8), 1000000306u);
    EXPECT_EQ(Le64(bag.bytes, record + 20), 0x3Fu) << "the numbers";
    EXPECT_EQ(Le32(bag.bytes, record + 28), 7u) << "the draw";
}

TEST_F(Lottery, AGoldenKeysUseOpensTheLuckyBoxWithAPrize) {
    a.SendGame(58, Wire().u8(1).u8(13).zeros(2).u32(1008000259).u32(0).zeros(4).u32(1)
                       .zeros(4).u32(0).b);
    Packet result = Until(h, a, 59);
    EXPECT_EQ(result.bytes[18], 1) << "used";
    Packet prize = Until(h, a, 5708);
    ASSERT_EQ(prize.bytes.size(), 6u + 40);
    // The name is read up to its zero byte, so the size check before it has to be a fatal one.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(prize.bytes.data()) + 6), "Hero");
    EXPECT_EQ(Le64(prize.bytes, 22), 1000000426u);
    EXPECT_EQ(Le64(prize.bytes, 30), 2001u);
}

}  // namespace
