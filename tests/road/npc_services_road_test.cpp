// The NPC services road (scripts/npc-services-road.input) with the real client and server
// programs: into the world and to the shopkeeper as the main road goes, then its warehouse
// entry: both pages arrive and the first is shown with its money.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RoadRun.h"

namespace {

using roadrun::Find;

class NpcServicesRoad : public roadrun::Run {};

TEST_F(NpcServicesRoad, TheShopkeepersWarehouseShowsItsPagesAndMoney) {
    const int loginPort = StartServer(
        {"--walker", "--walker-step-ms", "600000", "--npc-attack-ms", "4000", "--pet", "1"});
    ASSERT_GT(loginPort, 0);
    const roadrun::ScriptPlan plan = roadrun::ReadScriptPlan(NPC_SERVICES_INPUT);
    ASSERT_GT(plan.frames, 0);
    std::vector<std::string> stages;
    std::string shots = roadrun::ShotFrames(plan, install, &stages);
    EXPECT_EQ(stages, (std::vector<std::string>{"warehouse"}));
    ASSERT_EQ(RunClient(loginPort, "test",
                        {"CLIENT_EXIT_AFTER_FRAMES=" + std::to_string(plan.frames),
                         std::string("CLIENT_INPUT=") + NPC_SERVICES_INPUT,
                         "CLIENT_SCREENSHOT_FRAMES=" + shots}),
              0)
        << "the client did not end cleanly";
    const std::string log = ClientLog();
    EXPECT_EQ(Find(log, "gave up waiting"), std::string::npos);
    size_t at = 0;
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
