// The martial-arts requests: learning answers 70, then 106 and 107 with the new points and the
// learned technique; refusals change nothing; restoring gives the point back; a combo
// registration is answered with 195 and 198.
#include <gtest/gtest.h>

#include "Road.h"
#include "devserver/Scenario.h"

using namespace devserver_test;

namespace {

// Walks one character through learning, restoring, a combo registration and an initiation, then
// checks that a documented scenario parses. The long test reads packets strictly one after another
// with h.Game, so each answer must be consumed in the order sent, and an extra or missing packet
// fails a later check. Its steps build on each other: the skill points and learned techniques left
// by one are what the next expects.
TEST(DevServerSkills, LearningRestoringAndCombosAreAnswered) {
    Harness h;
    TestClient a(h.server().game_port());
    h.Watch(a);
    const uint16_t own = static_cast<uint16_t>(EnterGameServer(h, a, "TEST"));
    ASSERT_NE(own, 0);
    a.SendGame(20, CreatePayload("Alpha"));
    h.Game(a);
    a.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    ASSERT_EQ(h.Game(a).opcode, 214);
    ASSERT_EQ(h.Game(a).opcode, 100);
    for (uint16_t opcode : {160, 105})
        ASSERT_EQ(h.Game(a).opcode, opcode);
    Packet start = h.Game(a);
    ASSERT_EQ(start.opcode, 106);
    EXPECT_EQ(Le32(start.bytes, 22), 3u) << "three skill points to start with";
    Packet record = h.Game(a);
    ASSERT_EQ(record.opcode, 107);
    EXPECT_EQ(Le32(record.bytes, 90 + 4), 0u) << "nothing learned yet";
    for (uint16_t opcode : {108, 126, 6})
        ASSERT_EQ(h.Game(a).opcode, opcode);

    // Reads only the 70. After a success the caller must still read the 106 and 107. The trailing
    // 3 is sent every time; the answer carries the server's own count in that place, at 6 + 312 =
    // 318.
    auto learn = [&](uint32_t id) {
        a.SendGame(69, Wire().u32(id).zeros(308).u32(3).b, own);
        return h.Game(a);
    };
    // Above the level (80 at level 12): refused, nothing follows.
    Packet refused = learn(101103);
    ASSERT_EQ(refused.opcode, 70);
    EXPECT_EQ(refused.bytes.size(), 322u);
    EXPECT_EQ(refused.bytes[10], 4);
    EXPECT_TRUE(Logged(h, "learn technique 101103: refused, 3 skill points"));

    // Had the refusal been followed by another packet, this call would read that instead of its
    // own answer.
    Packet learned = learn(101101);
    EXPECT_EQ(learned.bytes[10], 1);
    EXPECT_EQ(Le32(learned.bytes, 318), 2u);
    Packet experience = h.Game(a);
    ASSERT_EQ(experience.opcode, 106);
    EXPECT_EQ(Le32(experience.bytes, 22), 2u);
    Packet after = h.Game(a);
    ASSERT_EQ(after.opcode, 107);
    EXPECT_EQ(Le32(after.bytes, 90 + 4), 101101u) << "page slot 1";

    // Spending every point, then one more: the last is refused for the points.
    learn(101102);
    // The 106 and 107 of the second learn, which leaves 3 - 2 = 1 point; the restore below brings
    // it back to 2.
    h.Game(a);
    h.Game(a);
    a.SendGame(4099, Wire().u16(3).u16(2).u32(101102).b, own);
    Packet restored = h.Game(a);
    ASSERT_EQ(restored.opcode, 4100);
    EXPECT_EQ(Le16(restored.bytes, 6), 1);
    EXPECT_EQ(Le32(restored.bytes, 30), 101102u);
    EXPECT_EQ(Le32(restored.bytes, 34), 2u);
    ASSERT_EQ(h.Game(a).opcode, 107);
    a.SendGame(4099, Wire().u16(3).u16(2).u32(101102).b, own);
    // A refused restore sends no 107, so the next packet read is already the combo's 195.
    EXPECT_EQ(Le16(h.Game(a).bytes, 6), 2) << "no longer learned";

    a.SendGame(194, Wire().u32(1).u32(112101).u32(101101).u32(101102).u32(0).b, 0);
    Packet result = h.Game(a);
    ASSERT_EQ(result.opcode, 195);
    EXPECT_EQ(Le16(result.bytes, 6), 1);
    EXPECT_EQ(Le32(result.bytes, 12), 112101u);
    Packet info = h.Game(a);
    ASSERT_EQ(info.opcode, 198);
    EXPECT_EQ(Le32(info.bytes, 6), 3u);
    EXPECT_EQ(Le32(info.bytes, 14), 101101u);

    // The initiation with the walker: opened and accepted, then a cancel echoed.
    a.SendGame(5662, Wire().u32(1).u32(0).u32(2999).zeros(24).u32(4).zeros(8).b, 0);
    // The single request above gets two answers, command 1 and then command 2, so the loop only
    // reads.
    for (uint32_t command : {1u, 2u}) {
        Packet p = h.Game(a);
        ASSERT_EQ(p.opcode, 5663);
        EXPECT_EQ(Le32(p.bytes, 6), command);
        EXPECT_EQ(Le32(p.bytes, 10), 1u);
        EXPECT_EQ(Le32(p.bytes, 14), 2999u);
    }
    a.SendGame(5662, Wire().u32(7).u32(0).u32(2999).zeros(24).u32(4).zeros(8).b, 0);
    EXPECT_EQ(Le32(h.Game(a).bytes, 6), 7u);
    EXPECT_TRUE(Logged(h, "initiation command 7 with the walker"));
}

// The script is looked up by its heading in the document, so the two must keep the same wording.
// It is only parsed, not run, and must give exactly one block.
TEST(DevServerSkills, TheInitiationScenarioOfTheDocumentParses) {
    const std::string script = DocumentScenario("### Scenario: a cancelled initiation");
    devserver::Scenario scenario;
    std::string error;
    ASSERT_TRUE(scenario.ParseText(script, &error)) << error;
    EXPECT_EQ(scenario.blocks.size(), 1u);
}

}  // namespace
