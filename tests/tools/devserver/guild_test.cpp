// The development server's guild: the information with its two members, the notice and the
// demo mark; a grade change and a new notice that the next information carries.
#include <gtest/gtest.h>

#include <string>

#include "Road.h"

using namespace devserver_test;

namespace {

std::string Field(const Bytes& b, size_t at, size_t n) {
    std::string s(reinterpret_cast<const char*>(b.data() + at), n);
    return s.substr(0, s.find('\0'));
}

TEST(DevServerGuild, InformationGradeAndNotice) {
    Harness h("");
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NE(EnterGameServer(h, a, "TEST"), 0);
    a.SendGame(20, CreatePayload("Alpha"));
    h.Game(a);
    a.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    Next(h, a, 6);

    a.SendGame(232, Wire().b);
    Packet info = Next(h, a, 233);
    ASSERT_EQ(info.bytes.size(), 6u + 52 + 2 * 22 + 100);
    EXPECT_EQ(Le32(info.bytes, 6), 1u);
    EXPECT_EQ(Field(info.bytes, 10, 16), "Devs");
    EXPECT_EQ(info.bytes[26], 4);
    EXPECT_EQ(Le32(info.bytes, 34), 2u);
    EXPECT_EQ(Field(info.bytes, 58, 16), "Alpha");
    EXPECT_EQ(info.bytes[58 + 18], 6) << "the playing character is the master";
    EXPECT_EQ(Field(info.bytes, 80, 16), "Walker");
    EXPECT_EQ(Field(info.bytes, 102, 100), "Welcome");
    Packet mark = Next(h, a, 237);
    ASSERT_EQ(mark.bytes.size(), 6u + 778);
    EXPECT_EQ(mark.bytes[12], 1) << "mark version 1";

    a.SendGame(238, Wire().u16(2).fixed("Walker", 14).b);
    Packet grade = Next(h, a, 239);
    EXPECT_EQ(grade.bytes[6], 0);
    EXPECT_EQ(grade.bytes[6 + 19], 2);
    EXPECT_EQ(Field(grade.bytes, 6 + 21, 16), "Walker");

    a.SendGame(4145, Wire().u32(1).fixed("Dawn", 100).b);
    Packet done = Next(h, a, 4146);
    EXPECT_EQ(done.bytes[6], 0);
    a.SendGame(232, Wire().b);
    EXPECT_EQ(Field(Next(h, a, 233).bytes, 102, 100), "Dawn");
    EXPECT_TRUE(Logged(h, "guild notice: Dawn"));
}

}  // namespace
