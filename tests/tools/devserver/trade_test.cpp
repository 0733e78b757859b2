// The development server's trade with the walker (invitation, acceptance, placements, the two
// confirmations and the goods changing hands) and its parcel post (the waiting notice, the
// list of two parcels, a send with its fee, a take with the item arriving and a send-back).
#include <gtest/gtest.h>

#include <string>

#include "Road.h"
#include "devserver/Scenario.h"
#include "devserver/Walker.h"

using namespace devserver_test;

namespace {

// The one-minute step keeps the walker on its first corner while the trade's short exchange runs.
void WithWalker(devserver::ServerOptions& o) {
    o.walker = true;
    o.walker_step_ms = 60000;
}

// Creates Alpha and requests entry, taking only the creation reply off the queue. The entry's own
// packets stay queued, so callers pick theirs out by opcode with Next. The result is 0 when the
// login failed, which both tests assert against.
uint16_t Enter(Harness& h, TestClient& c) {
    const uint16_t id = EnterGameServer(h, c, "TEST");
    c.SendGame(20, CreatePayload("Alpha"));
    h.Game(c);
    c.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    return id;
}

// Reads a fixed-width text of n bytes, cut at its first zero byte; a text filling the whole width
// comes back uncut. The caller must make sure that at + n lies within the packet.
std::string Field(const Bytes& b, size_t at, size_t n) {
    std::string s(reinterpret_cast<const char*>(b.data() + at), n);
    return s.substr(0, s.find('\0'));
}

// The payload is 12 + 21 + 16 + 3 = 52 bytes. Replies have the same layout behind a 6-byte header:
// 58 bytes, with the name at 6 + 12 = 18 and the next text at 18 + 21 = 39.
Bytes Command(uint32_t command, uint32_t target = 0) {
    return Wire().u32(command).u32(0).u32(target).zeros(21 + 16 + 3).b;
}

TEST(DevServerTrade, TheWalkerAcceptsPlacesItsItemAndConfirms) {
    Harness h("", 0, std::function<void(devserver::ServerOptions&)>(&WithWalker));
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NE(Enter(h, a), 0);
    // Must be read before the trade starts: the entry's first 100 is the own record, while the
    // walker's carries kWalkerId.
    const uint16_t own = Next(h, a, 100).id;

    a.SendGame(151, Command(1, devserver::kWalkerId));
    // Both answers are 152, so only their order and sender id tell the echo from the acceptance.
    Packet echo = Next(h, a, 152);
    EXPECT_EQ(echo.id, own);
    EXPECT_EQ(Le32(echo.bytes, 6), 1u);
    EXPECT_EQ(Le32(echo.bytes, 10), 1u);
    Packet accepted = Next(h, a, 152);
    EXPECT_EQ(accepted.id, devserver::kWalkerId);
    EXPECT_EQ(Le32(accepted.bytes, 6), 2u);
    EXPECT_EQ(Le32(accepted.bytes, 10), 2u);
    EXPECT_EQ(Field(accepted.bytes, 18, 21), "Walker");
    EXPECT_EQ(Field(accepted.bytes, 39, 16), "Wanderers");
    ASSERT_EQ(accepted.bytes.size(), 58u);

    // The own potion from bag slot 5: echoed, then the walker's offer.
    a.SendGame(153, Wire()
                        .u32(1)
                        .u32(0)
                        .u32(0)
                        .u32(5005)
                        .u32(0)
                        .u32(5)
                        .u32(2001)
                        .u32(0)
                        .u32(1)
                        .u32(0)
                        .zeros(64)
                        .b);
    // The echo keeps the 104-byte request behind the header: the seventh word, 2001, is at 6 + 24
    // = 30. The second word went out as 0 and returns as 1.
    Packet placed = Next(h, a, 154);
    EXPECT_EQ(placed.id, own);
    EXPECT_EQ(Le32(placed.bytes, 10), 1u);
    EXPECT_EQ(Le32(placed.bytes, 30), 2001u);
    Packet walker = Next(h, a, 154);
    EXPECT_EQ(walker.id, devserver::kWalkerId);
    ASSERT_EQ(walker.bytes.size(), 110u);

    a.SendGame(151, Command(5));
    EXPECT_EQ(Next(h, a, 152).id, own);
    Packet theirs = Next(h, a, 152);
    EXPECT_EQ(theirs.id, devserver::kWalkerId);
    EXPECT_EQ(Le32(theirs.bytes, 6), 5u);
    // Goods move only after both confirmations. Both offers are item 2001, so the opcode gives the
    // direction: 34 empties slot 5, 35 brings the walker's item.
    Packet gone = Next(h, a, 34);
    EXPECT_EQ(gone.bytes[6], 1);
    EXPECT_EQ(gone.bytes[7], 5);
    Packet came = Next(h, a, 35);
    EXPECT_EQ(Le32(came.bytes, 18), 2001u);
    EXPECT_EQ(came.bytes[35], 6);
    Next(h, a, 124);
    EXPECT_TRUE(Logged(h, "trade done: item 2001 for item 2001"));

    // An invitation of somebody else is only logged.
    a.SendGame(151, Command(1, 4242));
    // The next 152 must carry 6; a reply to the stranger's invitation would have come first, with
    // 1.
    a.SendGame(151, Command(6));
    EXPECT_EQ(Le32(Next(h, a, 152).bytes, 6), 6u);
    EXPECT_TRUE(Logged(h, "trade invitation: nobody to trade with"));
}

TEST(DevServerParcels, NoticeListSendTakeAndSendBack) {
    Harness h;
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NE(Enter(h, a), 0);
    a.SendGame(224, Wire().b);
    Packet notice = Next(h, a, 8495);
    EXPECT_EQ(Le16(notice.bytes, 10), 1);

    a.SendGame(8480, Wire().u8(0).b);
    Packet list = Next(h, a, 8481);
    // Two records of 356 bytes follow 17 bytes of header and counts, so the second starts at 17 +
    // 356 = 373.
    ASSERT_EQ(list.bytes.size(), 17u + 2 * 356);
    EXPECT_EQ(list.bytes[12], 0);
    EXPECT_EQ(Le16(list.bytes, 13), 2);
    EXPECT_EQ(Le16(list.bytes, 15), 2);
    EXPECT_EQ(list.bytes[17], 3);
    EXPECT_EQ(Field(list.bytes, 17 + 8, 32), "Walker");
    EXPECT_EQ(list.bytes[17 + 356], 5);

    a.SendGame(8482, Wire()
                         .zeros(4)
                         .fixed("Alpha", 15)
                         .fixed("Walker", 15)
                         .u16(2)
                         .fixed("hi", 212)
                         .u32(5001)
                         .u32(0)
                         .u32(1001)
                         .u32(0)
                         .u16(1)
                         .zeros(70)
                         .u32(300)
                         .u32(0)
                         .b);
    // Byte 6 is the result in 8483, 8487 and 8489 alike, 0 for success.
    EXPECT_EQ(Next(h, a, 8483).bytes[6], 0);
    Next(h, a, 124);
    EXPECT_TRUE(Logged(h, "parcel send to Walker: item 1001 count 1 money 300"));

    a.SendGame(8486, Wire().u32(501).u8(3).b);
    EXPECT_EQ(Next(h, a, 8487).bytes[6], 0);
    EXPECT_EQ(Le32(Next(h, a, 35).bytes, 18), 1002u);
    a.SendGame(8488, Wire().u32(502).b);
    EXPECT_EQ(Next(h, a, 8489).bytes[6], 0);
    // A short send-back is logged and not answered.
    a.SendGame(8488, Wire().u8(1).b);
    // This list request serves as a fence: once its 8481 arrives, the short send-back before it
    // has been handled and its log line can be checked.
    a.SendGame(8480, Wire().u8(0).b);
    Next(h, a, 8481);
    EXPECT_TRUE(Logged(h, "ignored: short parcel send-back"));
}

}  // namespace
