// The development server's guild: the information with its two members, the notice and the
// demo mark; a grade change and a new notice that the next information carries; an invitation
// between two players, its answers, guild lines, removal and leaving; the honour transfer, the
// documented quiz and the warps to a member.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "Road.h"
#include "devserver/Scenario.h"
#include "devserver/Walker.h"

using namespace devserver_test;

namespace {

uint16_t Enter(Harness& h, TestClient& c, const std::string& account, const std::string& name) {
    const uint16_t id = EnterGameServer(h, c, account);
    c.SendGame(20, CreatePayload(name));
    h.Game(c);
    c.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    for (int i = 0; i < 20; ++i)
        if (h.Game(c).opcode == 6)
            break;
    h.Quiet(c);
    while (c.NextGame()) {
    }
    return id;
}

// A 231 request as the client sends it: id, 15 zero bytes, kind, code, the second name.
Bytes Membership(uint16_t id, int kind, int code, const std::string& second) {
    return Wire().u16(id).zeros(15).u8(kind).u8(code).fixed(second, 15).b;
}

struct MemberMsg {
    uint16_t id;
    int kind, code;
    std::string first, second;
};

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
    // The change is kept: the next information shows Walker with grade 2. Nobody of that name
    // (1) and the mastership (4) are refused and change nothing.
    a.SendGame(232, Wire().b);
    EXPECT_EQ(Next(h, a, 233).bytes[80 + 18], 2);
    const struct {
        int grade;
        const char* name;
        int result;
    } refused[] = {{3, "Nobody", 1}, {6, "Walker", 4}};
    for (const auto& r : refused) {
        a.SendGame(238, Wire().u16(r.grade).fixed(r.name, 14).b);
        EXPECT_EQ(Next(h, a, 239).bytes[6], r.result) << r.name;
    }
    a.SendGame(232, Wire().b);
    EXPECT_EQ(Next(h, a, 233).bytes[80 + 18], 2);

    a.SendGame(4145, Wire().u32(1).fixed("Dawn", 100).b);
    Packet done = Next(h, a, 4146);
    EXPECT_EQ(done.bytes[6], 0);
    a.SendGame(232, Wire().b);
    EXPECT_EQ(Field(Next(h, a, 233).bytes, 102, 100), "Dawn");
    EXPECT_TRUE(Logged(h, "guild notice: Dawn"));
}

void WithWalker(devserver::ServerOptions& o) {
    o.walker = true;
    o.walker_step_ms = 1000000;  // it stays on its first corner
}

MemberMsg ReadMember(const Packet& p) {
    EXPECT_EQ(p.bytes.size(), 6u + 34);
    if (p.bytes.size() < 6 + 34)
        return {};
    return {Le16(p.bytes, 6), p.bytes[6 + 17], p.bytes[6 + 18], Field(p.bytes, 8, 15),
            Field(p.bytes, 6 + 19, 15)};
}

TEST(DevServerGuild, InvitationAnswersLinesNoticeRemovalAndLeaving) {
    Harness h("");
    TestClient a(h.server().game_port());
    TestClient b(h.server().game_port());
    h.Watch(a);
    h.Watch(b);
    const uint16_t idA = Enter(h, a, "TEST", "Alpha");
    const uint16_t idB = Enter(h, b, "NOPIN", "Bravo");
    while (a.NextGame()) {
    }
    a.SendGame(232, Wire().b);  // Alpha asks first: the master
    Next(h, a, 237);

    // Nobody of that id: code 11 to the inviter only.
    a.SendGame(231, Membership(777, 1, 0, "Ghost"));
    MemberMsg m = ReadMember(Next(h, a, 232));
    EXPECT_EQ(m.kind, 1);
    EXPECT_EQ(m.code, 11);

    a.SendGame(231, Membership(idB, 1, 0, "Bravo"));
    Packet toB = Next(h, b, 232);
    EXPECT_EQ(toB.id, idA) << "the header names the inviter";
    m = ReadMember(toB);
    EXPECT_EQ(m.id, idB);
    EXPECT_EQ(m.kind, 1);
    EXPECT_EQ(m.code, 10);
    EXPECT_EQ(m.first, "Alpha");
    m = ReadMember(Next(h, a, 232));
    EXPECT_EQ(m.id, idB) << "not the inviter's own id: its cancel page";
    EXPECT_EQ(m.code, 10);

    // An accept names the inviter; an accept of another inviter changes nothing.
    b.SendGame(231, Membership(999, 2, 21, ""));
    EXPECT_TRUE(h.Pump([&] { return Logged(h, "guild answer without an invitation"); }));
    b.SendGame(231, Membership(idA, 2, 21, ""));
    for (TestClient* c : {&a, &b}) {
        m = ReadMember(Next(h, *c, 232));
        EXPECT_EQ(m.kind, 2);
        EXPECT_EQ(m.code, 21);
        EXPECT_EQ(m.id, idB);
        EXPECT_EQ(m.second, "Bravo");
    }
    b.SendGame(232, Wire().b);
    Packet info = Next(h, b, 233);
    ASSERT_EQ(info.bytes.size(), 6u + 52 + 3 * 22 + 100);
    EXPECT_EQ(Field(info.bytes, 58, 16), "Alpha");
    EXPECT_EQ(info.bytes[58 + 18], 6) << "the master stays the first asker";
    EXPECT_EQ(Field(info.bytes, 58 + 44, 16), "Bravo");
    EXPECT_EQ(info.bytes[58 + 44 + 18], 1);

    // A guild line reaches the other member; the notice's answer reaches both.
    b.SendGame(8, Wire().u8(3).fixed("", 21).u8(2).fixed("hi", 128).zeros(13).b);
    Packet line = Next(h, a, 102);
    EXPECT_EQ(line.id, idB);
    EXPECT_EQ(line.bytes[6], 3);
    a.SendGame(4145, Wire().u32(1).fixed("Dawn", 100).b);
    EXPECT_EQ(Next(h, a, 4146).bytes[6], 0);
    EXPECT_EQ(Next(h, b, 4146).bytes[6], 0);

    // Only the master removes; the removed member and the master hear code 32.
    b.SendGame(231, Membership(idB, 3, 32, ""));
    EXPECT_TRUE(h.Pump([&] { return Logged(h, "guild removal refused: not the master"); }));
    a.SendGame(231, Membership(idB, 3, 32, ""));
    for (TestClient* c : {&a, &b}) {
        m = ReadMember(Next(h, *c, 232));
        EXPECT_EQ(m.kind, 3);
        EXPECT_EQ(m.code, 32);
        EXPECT_EQ(m.id, idB);
        EXPECT_EQ(m.first, "Bravo");
    }
    // Bravo is invited again, joins and leaves (31): both hear it, the list shrinks.
    a.SendGame(231, Membership(idB, 1, 0, "Bravo"));
    Next(h, b, 232);
    b.SendGame(231, Membership(idA, 2, 21, ""));
    Next(h, b, 232);
    b.SendGame(231, Membership(idB, 3, 31, ""));
    Packet left = Next(h, a, 232);
    while (ReadMember(left).kind != 3)
        left = Next(h, a, 232);
    m = ReadMember(left);
    EXPECT_EQ(m.code, 31);
    EXPECT_EQ(m.second, "Bravo");
    a.SendGame(232, Wire().b);
    EXPECT_EQ(Le32(Next(h, a, 233).bytes, 34), 2u);
    // A decline of a fresh invitation closes both boxes.
    a.SendGame(231, Membership(idB, 1, 0, "Bravo"));
    Next(h, b, 232);
    b.SendGame(231, Membership(idA, 2, 22, ""));
    for (int i = 0; i < 4 && (m = ReadMember(Next(h, b, 232))).kind != 2; ++i) {
    }
    EXPECT_EQ(m.kind, 2);
    EXPECT_EQ(m.code, 22);
    EXPECT_TRUE(Logged(h, "guild invitation declined"));
    a.SendGame(231, Wire().u16(idB).b);
    EXPECT_TRUE(h.Pump([&] { return Logged(h, "ignored: short guild invitation"); }));
}

TEST(DevServerGuild, HonourQuizAndWarps) {
    Harness h("", 0, std::function<void(devserver::ServerOptions&)>(WithWalker));
    TestClient a(h.server().game_port());
    h.Watch(a);
    Enter(h, a, "TEST", "Alpha");

    const auto honour = [](int32_t amount) {
        return Wire().u16(20).zeros(2).i32(amount).u32(1).fixed("Walker", 14).b;
    };
    a.SendGame(5946, honour(600));
    Packet refused = Next(h, a, 5947);
    EXPECT_EQ(Le16(refused.bytes, 6), 21);
    a.SendGame(5946, honour(200));
    Packet done = Next(h, a, 5947);
    ASSERT_GE(done.bytes.size(), 6u + 27);
    EXPECT_EQ(Le16(done.bytes, 6), 22);
    EXPECT_EQ(Le32(done.bytes, 10), 200u);
    EXPECT_EQ(Field(done.bytes, 18, 16), "Walker");
    a.SendGame(232, Wire().b);
    EXPECT_EQ(Le32(Next(h, a, 233).bytes, 6 + 36), 300u) << "the honour points left";

    a.SendGame(5432, Wire().u16(7).fixed("blue", 128).zeros(2).i32(50).b);
    EXPECT_TRUE(h.Pump([&] { return Logged(h, "guild quiz answer 7: \"blue\" (value 50)"); }));

    for (const uint16_t opcode : {5648, 5680}) {
        const uint16_t answer = opcode == 5648 ? 5650 : 5681;
        a.SendGame(opcode, Wire().i32(0).i32(4).u32(1008000120).u32(0).fixed("Nobody", 14).b);
        Packet none = Next(h, a, answer);
        EXPECT_EQ(none.bytes[6 + 12], opcode == 5648 ? 6 : 5);
        a.SendGame(opcode, Wire().i32(0).i32(4).u32(1008000120).u32(0).fixed("Walker", 14).b);
        Packet result = Next(h, a, answer);
        ASSERT_EQ(result.bytes.size(), 6u + 24);
        EXPECT_EQ(result.bytes[6 + 1], 4) << "the used item's slot";
        EXPECT_EQ(result.bytes[6 + 12], 1);
        Packet entry = Next(h, a, 214);
        ASSERT_GE(entry.bytes.size(), 6u + 21);
        EXPECT_EQ(entry.bytes[6], 1);
        EXPECT_EQ(Le32(entry.bytes, 6 + 5), 101u);
        float x, z;
        std::memcpy(&x, entry.bytes.data() + 6 + 9, 4);
        std::memcpy(&z, entry.bytes.data() + 6 + 17, 4);
        EXPECT_EQ(x, devserver::kWalkerCorners[0][0]);
        EXPECT_EQ(z, devserver::kWalkerCorners[0][1]);
    }
    a.SendGame(5680, Wire().i32(0).i32(115).u32(1).u32(0).b);
    EXPECT_TRUE(h.Pump([&] { return Logged(h, "ignored: short or bad member warp"); }));
}

// The quiz of docs/devserver.md is a script the server accepts, and it asks with a 520-byte
// question.
TEST(DevServerGuild, TheDocumentsQuizParsesAndAsks) {
    const std::string script = DocumentScenario("### Scenario: a guild quiz");
    ASSERT_FALSE(script.empty());
    devserver::Scenario scenario;
    std::string error;
    EXPECT_TRUE(scenario.ParseText(script, &error)) << error;
    Harness h(script);
    TestClient a(h.server().game_port());
    h.Watch(a);
    Enter(h, a, "TEST", "Alpha");
    a.SendGame(232, Wire().b);
    Packet q = Next(h, a, 5432);
    ASSERT_EQ(q.bytes.size(), 6u + 520);
    EXPECT_EQ(Le16(q.bytes, 6), 7);
    EXPECT_EQ(Le32(q.bytes, 6 + 516), 50u);
}

// The uniform dresses the guild: the answer (5442, naming the asker) reaches the other members
// on the map too, and nobody outside the guild.
TEST(DevServerGuild, TheUniformReachesTheMembersInSight) {
    Harness h("");
    TestClient a(h.server().game_port());
    TestClient b(h.server().game_port());
    h.Watch(a);
    h.Watch(b);
    const uint16_t idA = Enter(h, a, "TEST", "Alpha");
    const uint16_t idB = Enter(h, b, "NOPIN", "Bravo");
    while (a.NextGame()) {
    }
    a.SendGame(232, Wire().b);
    Next(h, a, 237);
    const Bytes uniform = Wire().u32(1).u16(1).u16(3).u16(0xFE08).zeros(6).b;
    a.SendGame(5441, uniform);
    EXPECT_EQ(Next(h, a, 5442).id, idA);
    EXPECT_TRUE(h.Quiet(b)) << "Bravo is not of the guild yet";
    a.SendGame(231, Membership(idB, 1, 0, "Bravo"));
    Next(h, b, 232);
    b.SendGame(231, Membership(idA, 2, 21, ""));
    Next(h, b, 232);
    h.Quiet(a);
    while (a.NextGame()) {
    }
    b.SendGame(5441, uniform);
    EXPECT_EQ(Next(h, b, 5442).id, idB);
    Packet seen = Next(h, a, 5442);
    ASSERT_EQ(seen.opcode, 5442);
    ASSERT_GE(seen.bytes.size(), 16u);
    EXPECT_EQ(seen.id, idB) << "the packet names the member who set it";
    EXPECT_EQ(seen.bytes[12] | seen.bytes[13] << 8, 3);
    EXPECT_EQ(seen.bytes[14] | seen.bytes[15] << 8, 0xFE08);
}

// A grade an officer gives is kept per member and only below the giver's own grade; a member
// who leaves the world leaves the guild and its grade.
TEST(DevServerGuild, GradesAreKeptAndAMemberLeavingTheWorldLeavesTheGuild) {
    Harness h("");
    TestClient a(h.server().game_port());
    auto b = std::make_unique<TestClient>(h.server().game_port());
    h.Watch(a);
    h.Watch(*b);
    const uint16_t idA = Enter(h, a, "TEST", "Alpha");
    const uint16_t idB = Enter(h, *b, "NOPIN", "Bravo");
    while (a.NextGame()) {
    }
    a.SendGame(232, Wire().b);
    Next(h, a, 237);
    a.SendGame(231, Membership(idB, 1, 0, "Bravo"));
    Next(h, *b, 232);
    b->SendGame(231, Membership(idA, 2, 21, ""));
    Next(h, *b, 232);

    a.SendGame(238, Wire().u16(3).fixed("Bravo", 14).b);
    EXPECT_EQ(Next(h, a, 239).bytes[6], 0);
    // Bravo (grade 3) may give grade 2 to Walker, not grade 3, and nothing to the master.
    const struct {
        int grade;
        const char* name;
        int result;
    } cases[] = {{3, "Walker", 3}, {2, "Alpha", 3}, {2, "Walker", 0}};
    for (const auto& c : cases) {
        b->SendGame(238, Wire().u16(c.grade).fixed(c.name, 14).b);
        EXPECT_EQ(Next(h, *b, 239).bytes[6], c.result) << c.name << " " << c.grade;
    }
    a.SendGame(232, Wire().b);
    Packet info = Next(h, a, 233);
    ASSERT_EQ(Le32(info.bytes, 34), 3u);
    EXPECT_EQ(info.bytes[58 + 22 + 18], 2) << "Walker";
    EXPECT_EQ(Field(info.bytes, 58 + 44, 16), "Bravo");
    EXPECT_EQ(info.bytes[58 + 44 + 18], 3);

    // Bravo leaves the world: out of the guild; back in, it is no member and has no grade.
    h.Unwatch(*b);
    b.reset();
    EXPECT_TRUE(h.Pump([&] { return Logged(h, "guild member out of the world"); }));
    a.SendGame(232, Wire().b);
    EXPECT_EQ(Le32(Next(h, a, 233).bytes, 34), 2u);
    TestClient again(h.server().game_port());
    h.Watch(again);
    Enter(h, again, "NOPIN", "Bravo");
    again.SendGame(238, Wire().u16(1).fixed("Walker", 14).b);
    EXPECT_EQ(Next(h, again, 239).bytes[6], 3) << "no grade of its own any more";
}

}  // namespace
