// The development server's mailbox: the list of two mails, reading, sending with the new-mail
// notice to a recipient in the world, and deletions.
#include <gtest/gtest.h>

#include <string>

#include "Road.h"
#include "devserver/Scenario.h"

using namespace devserver_test;

namespace {

// The ASSERT macros return without a value, so this helper has to be void.
void Enter(Harness& h, TestClient& c, const std::string& account, const std::string& name) {
    ASSERT_NE(EnterGameServer(h, c, account), 0);
    c.SendGame(20, CreatePayload(name));
    h.Game(c);
    c.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    Next(h, c, 6);
}

// Without a zero byte find gives npos and substr keeps all n bytes, so a completely filled field
// is read too.
std::string Field(const Bytes& b, size_t at, size_t n) {
    std::string s(reinterpret_cast<const char*>(b.data() + at), n);
    return s.substr(0, s.find('\0'));
}

TEST(DevServerMail, ListReadSendAndDelete) {
    Harness h("");
    TestClient a(h.server().game_port());
    h.Watch(a);
    Enter(h, a, "TEST", "Alpha");
    TestClient b(h.server().game_port());
    h.Watch(b);
    Enter(h, b, "NOPIN", "Beta");

    a.SendGame(177, Wire().u8(0).b);
    Packet list = Next(h, a, 178);
    // The 6-byte header is followed by a kind byte, a 16-bit count and 32 bytes for each mail, so
    // the records begin at 9 and 41.
    ASSERT_EQ(list.bytes.size(), 6u + 3 + 2 * 32);
    EXPECT_EQ(list.bytes[6], 0);
    EXPECT_EQ(Le16(list.bytes, 7), 2);
    EXPECT_EQ(Field(list.bytes, 9 + 5, 20), "Walker");
    EXPECT_EQ(list.bytes[9 + 32 + 4], 9) << "the second is a report mail";

    a.SendGame(181, Wire().u32(102).b);
    Packet read = Next(h, a, 182);
    EXPECT_EQ(read.bytes[6], 0);
    // The 16-bit value at 11 is the length of the text that starts at 13.
    const std::string text = Field(read.bytes, 13, Le16(read.bytes, 11));
    EXPECT_EQ(text, "1 Bandit 12 3 Hill 40 7");
    a.SendGame(181, Wire().u32(999).b);
    EXPECT_EQ(Next(h, a, 182).bytes[6], 2);

    a.SendGame(179, Wire().u8(0).fixed("Beta", 20).u8(0).u16(5).fixed("hello", 200).b);
    EXPECT_EQ(Next(h, a, 180).bytes[6], 1);
    // Opcode 178 serves three purposes, told apart by byte 6: 0 the list, 1 a deletion, 2 this
    // notice on the recipient's own connection.
    Packet notice = Next(h, b, 178);
    EXPECT_EQ(notice.bytes[6], 2);

    // The second id has its top bit set, so the log line below also shows that ids are printed
    // unsigned, as 2147483650.
    a.SendGame(177, Wire().u8(1).u16(2).u32(101).u32(0x80000002u).b);
    Packet gone = Next(h, a, 178);
    EXPECT_EQ(gone.bytes[6], 1);
    EXPECT_EQ(Le16(gone.bytes, 7), 2);
    EXPECT_EQ(Le32(gone.bytes, 13), 0x80000002u);
    EXPECT_TRUE(Logged(h, "mail deleted: 101 2147483650"));
}

}  // namespace
