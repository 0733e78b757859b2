// The pets road (scripts/pets-road.input) with the real client and server programs: into the
// world and to the shopkeeper as the main road goes, with the own pet out and the server's side
// in scripts/pets-road.scenario; the pet storage opens through the NPC box, the HUD's pet panel
// opens the pet menu and its status entry the pet status window; the popup's bar entry toggles
// the pet quick-slot bar, whose Shift+F1 orders the attack, and the bar's layout is in the pet's
// slot file at the exit. Last the shopkeeper's pet item use gives the pet the item the server
// grants.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "RoadRun.h"

namespace {

using roadrun::Find;
using roadrun::TextEdges;

class PetsRoad : public roadrun::Run {};

TEST_F(PetsRoad, TheStorageThePetMenuTheStatusWindowAndThePetItemUseOpen) {
    const int loginPort = StartServer({"--walker", "--walker-step-ms", "600000", "--npc-attack-ms",
                                       "4000", "--pet", "1", "--scenario", PETS_SCENARIO});
    ASSERT_GT(loginPort, 0);
    const roadrun::ScriptPlan plan = roadrun::ReadScriptPlan(PETS_INPUT);
    ASSERT_GT(plan.frames, 0);
    std::vector<std::string> stages;
    std::string shots = roadrun::ShotFrames(plan, install, &stages);
    EXPECT_EQ(stages,
              (std::vector<std::string>{"petmenu", "petbar", "pet", "petstore", "yongmuldan"}));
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
                             "pet quick bar shown : vertical",
                             "pet ordered to attack", "pet quick slot 0 used : 8600005",
                             "shot-petbar.png : 1", "pet status window shown : page 0",
                             "shot-pet.png : 1", "npc box 1 shown", "npc choice 26 granted",
                             "pet store 1 open", "shot-petstore.png : 1", "npc talk closed",
                             "npc box 1 shown", "npc choice 25 granted",
                             "npc pet yongmuldan window shown : npc 1 portrait 0",
                             "bag contents : 15 items", "slot picked up : list 1 slot 5",
                             "npc pet yongmuldan answer : sub 112 result 1",
                             "npc pet yongmuldan answer : sub 110 result 1",
                             "shot-yongmuldan.png : 1",
                             "pet slot file written : Demo Pet.scp"}) {
        const size_t found = Find(log, line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    EXPECT_NE(Find(log, "pet bar defaults for kind 1"), std::string::npos);
    // The slot file: the pet's name first, slot 0 the attack action from the action list's
    // slot 4 (kind 10, list 70).
    const std::string file = programs::ReadFile(install / "client" / "Demo Pet.scp");
    ASSERT_EQ(file.size(), 175u);
    EXPECT_EQ(file.substr(0, 9), std::string("Demo Pet\0", 9));
    const auto word = [&](size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = v << 8 | static_cast<uint8_t>(file[at + static_cast<size_t>(i)]);
        return v;
    };
    EXPECT_EQ(word(15), 10u);
    EXPECT_EQ(word(19), 70u);
    EXPECT_EQ(word(23), 4u);
    EXPECT_EQ(word(27), 8600005u);
    EXPECT_EQ(word(15 + 16 + 12), 0u) << "slot 1 stays empty";
    const std::string slog = ServerLog();
    EXPECT_NE(Find(slog, "pet windows: 160, 113, 105, 107 and 4185 for pet"), std::string::npos);
    // The pet item use: the granted item, its placement and the first go with its cost.
    at = 0;
    for (const char* line : {"npc choice 144 type 27 kind 25 npc 1 -> 145 granted",
                             "pet item 800000080 granted in slot 5",
                             "npc pet item use 80 sub 112 item 800000080 slot 5 -> 81 result 1",
                             "npc pet item use 80 sub 110 item 800000080 slot 5 -> 81 result 1 "
                             "cost 800"}) {
        const size_t found = Find(slog, line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    // The picture after the go: the chat's last two lines (the result and the cost) are drawn
    // text, the pet item slot (497, 226 on the screen) is empty again, and the portrait (497,
    // 312) shows the pet's frame.
    roadrun::img::Image shot;
    ASSERT_TRUE(Shot(install / "shot-yongmuldan.png", &shot));
    const int lineEdges = TextEdges(shot, 15, 661, 200, 30);
    const int slotEdges = TextEdges(shot, 499, 228, 28, 28);
    const int portraitEdges = TextEdges(shot, 497, 312, 32, 32);
    std::printf("yongmuldan picture: result lines %d edges, pet item slot %d, portrait %d\n",
                lineEdges, slotEdges, portraitEdges);
    EXPECT_GT(lineEdges, 60) << "the result and cost lines";
    EXPECT_LT(slotEdges, 10) << "the emptied pet item slot";
    EXPECT_GT(portraitEdges, 10) << "the portrait";
}

}  // namespace
