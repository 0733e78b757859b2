// The guild services' answers: the founding's name check and founding, the war entry with the
// server's request of the participants, the list, the withdrawal, the wear synthesis, the
// uniform and the title change.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "Road.h"
#include "devserver/Walker.h"

using namespace devserver_test;

namespace {

struct GuildServices : ::testing::Test {
    Harness h{"", 5};
    // Takes its port from the harness above, so the two members must keep this order.
    TestClient a{h.server().game_port()};
    void SetUp() override {
        h.Watch(a);
        ASSERT_NO_FATAL_FAILURE(EnterWorldAsAlpha(h, a));
    }
    // Lays the name in an 18-byte field padded with zeros. The copy has no bound of its own, so a
    // name must fit in those 18 bytes.
    static Bytes Name(const std::string& name) {
        Bytes b(18, 0);
        std::copy(name.begin(), name.end(), b.begin());
        return b;
    }
    // Reads from offset 6 up to the first zero byte, so it relies on the padding after the name.
    static std::string NameAt(const Packet& p) {
        return std::string(reinterpret_cast<const char*>(p.bytes.data() + 6));
    }
    // A little-endian half-word as an unsigned value: bytes 08 FE give 0xFE08, or 65032, not a
    // negative number.
    static int Half(const Packet& p, size_t at) { return p.bytes[at] | p.bytes[at + 1] << 8; }
};

TEST_F(GuildServices, ANameIsCheckedAndTheGuildFounded) {
    a.SendGame(227, Name("Devsab"));
    Packet taken = Next(h, a, 228);
    EXPECT_EQ(NameAt(taken), "Devsab");
    EXPECT_EQ(Half(taken, 22), 1);
    a.SendGame(227, Name("Bladeab"));
    // The result follows the 16-byte name field, at 6 + 16 = 22. The free name gets 99 here and
    // again when the guild is founded, while the first name got 1.
    EXPECT_EQ(Half(Next(h, a, 228), 22), 99);
    a.SendGame(229, Name("Bladeab"));
    Packet founded = Next(h, a, 230);
    EXPECT_EQ(NameAt(founded), "Bladeab");
    EXPECT_EQ(Half(founded, 22), 99);
    a.SendGame(227, Bytes(10, 0));  // short: logged only
    a.SendGame(4154, Wire().u32(1).b);
    EXPECT_EQ(Le32(Next(h, a, 4155).bytes, 6), 1u);
}

// A call's answer: accepted ends it with result 1, refused with 2; a short one gets nothing.
TEST_F(GuildServices, ACallAnswerIsAnswered) {
    const struct {
        uint32_t answer;
        uint32_t result;
    } cases[] = {{1, 1}, {2, 2}};
    for (const auto& k : cases) {
        a.SendGame(5689, Wire().fixed("Alpha", 16).u32(k.answer).b);
        EXPECT_EQ(Le32(Next(h, a, 5688).bytes, 6), k.result) << k.answer;
    }
    a.SendGame(5689, Wire().fixed("Alpha", 16).b);
    EXPECT_TRUE(h.Quiet(a));
}

TEST_F(GuildServices, TheWarEntryAsksForTheParticipants) {
    Wire entry;
    // The id and the half-word take 6 bytes, so the zeros fill the body up to 752.
    entry.u32(1).u16(1).zeros(752 - 6);
    a.SendGame(4156, entry.b);
    EXPECT_EQ(Le32(Next(h, a, 4157).bytes, 6), 0u);
    // The client asks nothing between 4157 and this packet: the server sends 4148 by itself, and
    // the 4149 below answers it with the same body as the entry.
    Next(h, a, 4148);
    a.SendGame(4149, entry.b);
    EXPECT_EQ(Le32(Next(h, a, 4150).bytes, 6), 0u);
}

TEST_F(GuildServices, SynthesisUniformAndTitleAreAnswered) {
    Wire synthesis;
    // The synthesis shares opcode 80 with the upgrades and is told apart by its sub-command, 120,
    // which comes back at offset 6 with the result after it.
    synthesis.u32(120).zeros(100);
    a.SendGame(80, synthesis.b);
    Packet made = Next(h, a, 81);
    EXPECT_EQ(Half(made, 6), 120);
    EXPECT_EQ(Half(made, 8), 1);
    a.SendGame(5441, Wire().u32(1).u16(1).u16(12).u16(0xFE08).zeros(6).b);
    Packet worn = Next(h, a, 5442);
    EXPECT_EQ(Le32(worn.bytes, 6), 1u);
    // The 12 and the 0xFE08 of the request come back side by side, at 12 and 14.
    EXPECT_EQ(Half(worn, 12), 12);
    EXPECT_EQ(Half(worn, 14), 0xFE08);
    EXPECT_EQ(Le32(worn.bytes, 18), 1000000u);
    a.SendGame(6000, Wire().u32(0).u32(12).u32(1008000189).u32(0).u32(3).i32(-1).i32(-1).u32(0).b);
    Packet title = Next(h, a, 6001);
    EXPECT_EQ(Le32(title.bytes, 22), 3u);
    EXPECT_EQ(Half(title, 34), 1);
    a.SendGame(5682, Wire().u32(5).u32(1).u32(1008000123).u32(0).u32(1).b);
    Packet call = Next(h, a, 5683);
    // The exact size is asserted first because the checks below index as far as byte 887.
    ASSERT_EQ(call.bytes.size(), 935u);
    EXPECT_EQ(call.bytes[5], 1);  // Walker, an ordinary member
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(call.bytes.data() + 53 + 15)), "Walker");
    EXPECT_EQ(call.bytes[887], 1);
}

// With Walker in the world, a title change is followed by Walker's own title (6002 from his id:
// grade 1, number 2, the default colours); without him by nothing.
TEST(GuildServicesWalker, ATitleChangeShowsWalkersTitle) {
    // Each pass builds its own server and client, so nothing carries over; the pass without Walker
    // shows that the notice depends on him.
    for (const bool walker : {false, true}) {
        Harness h{"", 5,
                  std::function<void(devserver::ServerOptions&)>(
                      [walker](devserver::ServerOptions& o) {
                          o.walker = walker;
                          o.walker_step_ms = 1000000;  // no walks in the way
                      })};
        TestClient a{h.server().game_port()};
        h.Watch(a);
        ASSERT_NE(EnterGameServer(h, a, "TEST"), 0);
        a.SendGame(20, CreatePayload("Alpha"));
        h.Game(a);
        a.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
        Next(h, a, 114);
        // Lets the packets of entering the world arrive, then the loop drops them, so that the
        // notice or the silence checked below belongs to the title change.
        h.Quiet(a);
        while (a.NextGame()) {
        }
        a.SendGame(6000,
                   Wire().u32(0).u32(12).u32(1008000189).u32(0).u32(3).i32(-1).i32(-1).u32(0).b);
        // The title's own answer is taken first in both passes; left unread, it could disturb the
        // check for silence.
        Next(h, a, 6001);
        if (!walker) {
            EXPECT_TRUE(h.Quiet(a)) << "no Walker, no notice";
            continue;
        }
        Packet notice = Next(h, a, 6002);
        EXPECT_EQ(notice.id, devserver::kWalkerId);
        ASSERT_EQ(notice.bytes.size(), 6u + 16);
        EXPECT_EQ(Le32(notice.bytes, 6), 1u);
        EXPECT_EQ(Le32(notice.bytes, 10), 2u);
        EXPECT_EQ(Le32(notice.bytes, 14), 0xFFFFFFFFu);
    }
}

}  // namespace
