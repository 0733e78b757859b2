// The pets road (scripts/pets-road.input) with the real client and server programs: into the
// world and to the shopkeeper as the main road goes, with the own pet out and the server's side
// in scripts/pets-road.scenario; the pet storage opens through the NPC box, the HUD's pet panel
// opens the pet menu and its status entry the pet status window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RoadRun.h"

namespace {

using roadrun::Find;

class PetsRoad : public roadrun::Run {};

TEST_F(PetsRoad, TheStorageThePetMenuAndTheStatusWindowOpen) {
    const int loginPort = StartServer({"--walker", "--walker-step-ms", "600000", "--npc-attack-ms",
                                       "4000", "--pet", "1", "--scenario", PETS_SCENARIO});
    ASSERT_GT(loginPort, 0);
    const roadrun::ScriptPlan plan = roadrun::ReadScriptPlan(PETS_INPUT);
    ASSERT_GT(plan.frames, 0);
    std::vector<std::string> stages;
    std::string shots = roadrun::ShotFrames(plan, install, &stages);
    EXPECT_EQ(stages, (std::vector<std::string>{"petmenu", "pet", "petstore"}));
    ASSERT_EQ(RunClient(loginPort, "test",
                        {"CLIENT_EXIT_AFTER_FRAMES=" + std::to_string(plan.frames),
                         std::string("CLIENT_INPUT=") + PETS_INPUT,
                         "CLIENT_SCREENSHOT_FRAMES=" + shots}),
              0)
        << "the client did not end cleanly";
    const std::string log = ClientLog();
    EXPECT_EQ(Find(log, "gave up waiting"), std::string::npos);
    size_t at = 0;
    for (const char* line : {"pet panel shown", "pet menu shown at", "shot-petmenu.png : 1",
                             "pet status window shown : page 0", "shot-pet.png : 1",
                             "npc box 1 shown", "npc choice 26 granted", "pet store 1 open",
                             "shot-petstore.png : 1"}) {
        const size_t found = Find(log, line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    const std::string slog = ServerLog();
    EXPECT_NE(Find(slog, "pet windows: 160, 113, 105, 107 and 4185 for pet"), std::string::npos);
}

}  // namespace
