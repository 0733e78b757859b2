// The demo quests: the lists once the client is ready, the quest request's answers, the herb
// found with --quest-item and the level-up notice of the scenario in docs/devserver.md.
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <vector>

#include "Road.h"
#include "devserver/Options.h"

using namespace devserver_test;

namespace {

TEST(DevServerQuests, TheListsComeWithTheReadyClientAndEachActionIsAnswered) {
    Harness h;
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NE(EnterGameServer(h, a, "TEST"), 0);
    a.SendGame(20, CreatePayload("Alpha"));
    h.Game(a);
    a.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    ASSERT_EQ(h.Game(a).opcode, 214);
    a.SendGame(224, {});
    Packet current = Next(h, a, 133);
    ASSERT_GE(current.bytes.size(), 6u + 12u);
    EXPECT_EQ(Le32(current.bytes, 6), 1u);
    EXPECT_EQ(Le16(current.bytes, 10), 1);  // quest 1
    EXPECT_EQ(Le16(current.bytes, 12), 1);  // at step 1
    EXPECT_EQ(Le32(current.bytes, 14), 0u);
    Packet finished = Next(h, a, 139);
    EXPECT_EQ(Le32(finished.bytes, 6), 1u);
    EXPECT_EQ(Le16(finished.bytes, 10), 2);

    // Quest 3: opened (its offer at step 0), accepted (step 1), completed once.
    struct Case {
        int action, result, step;
    } cases[] = {{1, 111, 0}, {2, 21, 1}, {1, 111, 1}, {3, 31, 1}, {4, 41, 0}, {5, 1111, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        a.SendGame(131, Wire().u16(3).u16(static_cast<uint16_t>(c.action)).u16(0).b);
        Packet answer = Next(h, a, 132);
        EXPECT_EQ(Le16(answer.bytes, 6), 3);
        EXPECT_EQ(Le16(answer.bytes, 8), c.result);
        EXPECT_EQ(Le16(answer.bytes, 10), c.step);
    }
    // A finished quest's completion is not answered again.
    a.SendGame(131, Wire().u16(3).u16(5).u16(2).b);
    a.SendGame(131, Wire().u16(3).u16(1).u16(2).b);  // a request the server does answer
    Packet after = Next(h, a, 132);
    EXPECT_EQ(Le16(after.bytes, 8), 111);
    EXPECT_TRUE(Logged(h, "quest 131 quest 3 action 5 step 2 -> 132 result 0"));
}

// The ready client in the world; the quest lists are the entry's last quest messages.
void ReadyAsAlpha(Harness& h, TestClient& a) {
    ASSERT_NE(EnterGameServer(h, a, "TEST"), 0);
    a.SendGame(20, CreatePayload("Alpha"));
    h.Game(a);
    a.SendGame(5, Wire().u8(0).zeros(3).b, 0, 1);
    ASSERT_EQ(h.Game(a).opcode, 214);
    a.SendGame(224, {});
}

// The packets of these opcodes until the server falls quiet.
std::vector<Packet> Collect(Harness& h, TestClient& a, std::initializer_list<uint16_t> opcodes) {
    std::vector<Packet> out;
    h.Quiet(a);
    while (std::optional<Packet> p = a.NextGame())
        for (uint16_t o : opcodes)
            if (p->opcode == o)
                out.push_back(*p);
    return out;
}

// With --quest-item the herb comes as the one quest item message the inventory reads (130:
// serial, id, count, 24 bytes), then the quest notice naming its text (324 kind 2), both after
// the quest lists; without the option neither comes.
TEST(DevServerQuests, TheHerbIsFoundAndNamedByAQuestNoticeOnlyWithTheOption) {
    devserver::CommandLine cl;
    std::string error;
    ASSERT_TRUE(devserver::ParseArguments({"--quest-item"}, &cl, &error)) << error;
    EXPECT_TRUE(cl.server.quest_item);
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on);
        Harness h("", 0, [on](devserver::ServerOptions& o) { o.quest_item = on; });
        TestClient a(h.server().game_port());
        h.Watch(a);
        ASSERT_NO_FATAL_FAILURE(ReadyAsAlpha(h, a));
        const uint16_t own = Next(h, a, 139).id;
        const std::vector<Packet> after = Collect(h, a, {130, 324});
        if (!on) {
            EXPECT_TRUE(after.empty());
            continue;
        }
        ASSERT_EQ(after.size(), 2u);
        const Packet& item = after[0];
        ASSERT_EQ(item.opcode, 130);
        EXPECT_EQ(item.id, own);
        ASSERT_EQ(item.bytes.size(), 24u);
        EXPECT_EQ(Le32(item.bytes, 6), 9101u);
        EXPECT_EQ(Le32(item.bytes, 10), 0u);
        EXPECT_EQ(Le32(item.bytes, 14), 3000001u);
        EXPECT_EQ(Le32(item.bytes, 18), 0u);
        EXPECT_EQ(Le16(item.bytes, 22), 1);
        const Packet& notice = after[1];
        ASSERT_EQ(notice.opcode, 324);
        ASSERT_EQ(notice.bytes.size(), 14u);
        EXPECT_EQ(Le32(notice.bytes, 6), 2u);
        EXPECT_EQ(Le32(notice.bytes, 10), 4720u);
        EXPECT_TRUE(
            Logged(h, "quest item 3000001 count 1 (130), then quest notice 324 kind 2 text 4720"));
    }
}

// The level-up scenario of docs/devserver.md: the ready client gets 119 for its own character,
// level 13 with the mail byte set, after the quest lists.
TEST(DevServerQuests, TheDocumentsLevelUpScenarioSendsTheNotice) {
    const std::string script = DocumentScenario("### Scenario: a level-up and its quest mail");
    devserver::Scenario scenario;
    std::string error;
    ASSERT_TRUE(scenario.ParseText(script, &error)) << error;
    Harness h(script);
    TestClient a(h.server().game_port());
    h.Watch(a);
    ASSERT_NO_FATAL_FAILURE(ReadyAsAlpha(h, a));
    const uint16_t own = Next(h, a, 139).id;
    const std::vector<Packet> level = Collect(h, a, {119});
    ASSERT_EQ(level.size(), 1u);
    EXPECT_EQ(level[0].id, own);
    ASSERT_EQ(level[0].bytes.size(), 8u);
    EXPECT_EQ(level[0].bytes[6], 13);
    EXPECT_EQ(level[0].bytes[7], 1);
}

}  // namespace
