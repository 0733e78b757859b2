// The pets road (scripts/pets-road.input) with the real client and server programs: into the
// world and to the shopkeeper as the main road goes, with the own pet out and the server's side
// in scripts/pets-road.scenario; the pet storage opens through the NPC box, the HUD's pet panel
// opens the pet menu and its status entry the pet status window; the popup's bar entry toggles
// the pet quick-slot bar, whose Shift+F1 orders the attack, and the bar's layout is in the pet's
// slot file at the exit. A monster the scenario brings is selected and Shift+F1 sends the pet at
// it: its walk and attack requests in the server's log, the blow over the monster in the
// picture. Last the shopkeeper's pet item use gives the pet the item the server grants.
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
              (std::vector<std::string>{"petmenu", "petbar", "pet", "petattack", "petstore",
                                        "yongmuldan"}));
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
                             "shot-pet.png : 1", "npc targeted : 10006", "pet ordered to attack",
                             "pet request 9 (26 bytes)", "npc 10006 hit : 25",
                             "shot-petattack.png : 1", "npc box 1 shown", "npc choice 26 granted",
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
    // Left behind by the warp, the pet runs back to its owner at the run's rate of its size
    // class (1.7 times the walk's) and walks the last of the way at the walk's.
    const size_t warp = Find(log, "warp marker of");
    const size_t runs = Find(log, "pet 40002 paces at 1.7", warp);
    ASSERT_NE(runs, std::string::npos);
    const size_t walks = Find(log, "pet 40002 paces at 1.0", runs);
    EXPECT_LT(walks, Find(log, "pet 40002 stands beside its owner at 270 -10", runs));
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
    // The pet's fight: the party line that brings the monster, the pet's walk to it (a move to a
    // target, kind 101) and its attack request on it.
    at = 0;
    for (const char* line : {"text=\"pet, attack\"", "pet move 7 kind 101 to (280.0, -30.0) -> 101",
                             "pet attack 9 on 10006 -> 10 damage 25"}) {
        const size_t found = Find(slog, line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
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
    // The fight's picture against the status window's (the same view, taken before the monster
    // came): the monster stands on the field right of the shopkeeper (728..772, 285..410), the
    // blow's number rises over it (745..790, 232..256, sky before) and its name label shows
    // under its gauge since it is selected (680..850, 252..268).
    roadrun::img::Image before, fight;
    ASSERT_TRUE(Shot(install / "shot-pet.png", &before));
    ASSERT_TRUE(Shot(install / "shot-petattack.png", &fight));
    const int monster = roadrun::DifferentPercent(before, fight, 728, 285, 44, 125);
    const int numberBefore = TextEdges(before, 745, 232, 45, 24);
    const int number = TextEdges(fight, 745, 232, 45, 24);
    const int label = TextEdges(fight, 680, 252, 170, 16);
    std::printf("petattack picture: monster %d%% changed, number %d edges (before %d), label %d\n",
                monster, number, numberBefore, label);
    EXPECT_GT(monster, 40) << "the monster on the field";
    EXPECT_GT(number, numberBefore + 30) << "the blow's number over the monster";
    EXPECT_GT(label, 100) << "the selected monster's name";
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
