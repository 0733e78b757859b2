// The NPC services road (scripts/npc-services-road.input) with the real client and server
// programs: into the world as the main road goes; the smith's enchant: a sword and a stone
// placed, the enchant's success and its cost line; then to the shopkeeper and its warehouse
// entry: both pages arrive and the first is shown with its money.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "RoadRun.h"

namespace {

using roadrun::Find;
using roadrun::TextEdges;

class NpcServicesRoad : public roadrun::Run {};

TEST_F(NpcServicesRoad, TheSmithEnchantsAndTheShopkeepersWarehouseShowsItsPagesAndMoney) {
    const int loginPort = StartServer(
        {"--walker", "--walker-step-ms", "600000", "--npc-attack-ms", "4000", "--pet", "1"});
    ASSERT_GT(loginPort, 0);
    const roadrun::ScriptPlan plan = roadrun::ReadScriptPlan(NPC_SERVICES_INPUT);
    ASSERT_GT(plan.frames, 0);
    std::vector<std::string> stages;
    std::string shots = roadrun::ShotFrames(plan, install, &stages);
    EXPECT_EQ(stages, (std::vector<std::string>{"enchant", "warehouse"}));
    ASSERT_EQ(RunClient(loginPort, "test",
                        {"CLIENT_EXIT_AFTER_FRAMES=" + std::to_string(plan.frames),
                         std::string("CLIENT_INPUT=") + NPC_SERVICES_INPUT,
                         "CLIENT_SCREENSHOT_FRAMES=" + shots}),
              0)
        << "the client did not end cleanly";
    const std::string log = ClientLog();
    EXPECT_EQ(Find(log, "gave up waiting"), std::string::npos);
    // The smith's enchant: the window at the smith, both placements accepted, the go's success.
    size_t at = 0;
    for (const char* line : {"npc talk asked : 2", "npc box 2 shown", "npc choice 4 granted",
                             "npc enchant window shown : npc 2", "bag contents : 15 items",
                             "slot picked up : list 1 slot 11", "npc enchant answer : sub 21 result 1",
                             "slot picked up : list 1 slot 5", "npc enchant answer : sub 22 result 1",
                             "npc enchant answer : sub 20 result 1", "shot-enchant.png : 1",
                             "npc enchant window closed", "npc talk closed : 2"}) {
        const size_t found = Find(log, line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    at = 0;
    for (const char* line : {"npc talk asked : 1", "npc box 1 shown", "npc select 3",
                             "npc choice 3 granted", "npc store 1 open",
                             "npc store page 0 : 2 items", "npc store page 1 : 1 items",
                             "shot-warehouse.png : 1"}) {
        const size_t found = Find(log, line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    const std::string slog = ServerLog();
    at = 0;
    for (const char* line : {"npc choice 144 type 6 kind 4 npc 2 -> 145 granted",
                             "enchant stone 800000003 granted in slot 5",
                             "npc enchant 80 sub 21 item 1005 slot 11 -> 81 result 1 cost 1500",
                             "npc enchant 80 sub 22 item 800000003 slot 5 -> 81 result 1",
                             "npc enchant 80 sub 20 item 1005 slot 11 -> 81 result 1 cost 1500"}) {
        const size_t found = Find(slog, line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    // The picture after the go: the chat's last two lines (the result and the cost) are drawn
    // text; the window's item slot (497, 313 on the screen) is empty again.
    roadrun::img::Image enchant;
    ASSERT_TRUE(Shot(install / "shot-enchant.png", &enchant));
    const int lineEdges = TextEdges(enchant, 15, 661, 200, 30);
    const int slotEdges = TextEdges(enchant, 499, 315, 28, 28);
    std::printf("enchant picture: result lines %d edges, item slot %d\n", lineEdges, slotEdges);
    EXPECT_GT(lineEdges, 60) << "the result and cost lines";
    EXPECT_LT(slotEdges, 10) << "the emptied item slot";
    at = 0;
    for (const char* line : {"npc talk 144 type 1 npc 1 -> 145 result 1",
                             "npc choice 144 type 5 kind 3 npc 1 -> 145 granted",
                             "npc store page 0 -> 150 money 2500",
                             "npc store page 1 -> 150 money 0"}) {
        const size_t found = Find(slog, line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
}

}  // namespace
