// The NPC services road (scripts/npc-services-road.input) with the real client and server
// programs: into the world as the main road goes; the smith's enchant: a sword and a stone
// placed, the enchant's success and its cost line; the smith's aging: the sword and an aging
// material placed, the aging's announcement and its cost line; the smith's costume upgrade: the
// costume the server granted placed in the window; then to the shopkeeper and its warehouse
// entry: both pages arrive and the first is shown with its money; the ghost tool the warehouse
// handed over, used from the bag, opens the ghost frame, a blade and a gem are placed and the
// go makes the ghost: the made line and its cost. Between the costume and the warehouse: the
// smith's attribute entry opens the attribute window; his repair: a worn blade registered and
// repaired, the cost line; the unlock charm used from the bag, a locked blade placed, the code
// typed (it reaches neither log) and the blade free again. At the fight, the scenario's gate
// door stands in view and opens after the first blow. Last, the blood-battle herald, called by a
// chat line, shows today's schedule beside his box.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "RoadRun.h"

namespace {

using roadrun::Find;
using roadrun::TextEdges;

class NpcServicesRoad : public roadrun::Run {};

TEST_F(NpcServicesRoad, TheSmithEnchantsTheWarehouseShowsItsPagesAndTheGhostToolMakesAGhost) {
    const int loginPort = StartServer(
        {"--walker", "--walker-step-ms", "600000", "--npc-attack-ms", "4000", "--pet", "1",
         "--scenario", NPC_SERVICES_SCENARIO, "--blood-battle"});
    ASSERT_GT(loginPort, 0);
    const roadrun::ScriptPlan plan = roadrun::ReadScriptPlan(NPC_SERVICES_INPUT);
    ASSERT_GT(plan.frames, 0);
    std::vector<std::string> stages;
    std::string shots = roadrun::ShotFrames(plan, install, &stages);
    EXPECT_EQ(stages, (std::vector<std::string>{"door", "door-open", "enchant", "aging", "costume",
                                                "attribute", "repair", "unlock", "warehouse",
                                                "ghost", "blood-battle"}));
    ASSERT_EQ(RunClient(loginPort, "test",
                        {"CLIENT_EXIT_AFTER_FRAMES=" + std::to_string(plan.frames),
                         std::string("CLIENT_INPUT=") + NPC_SERVICES_INPUT,
                         "CLIENT_SCREENSHOT_FRAMES=" + shots}),
              0)
        << "the client did not end cleanly";
    const std::string log = ClientLog();
    EXPECT_EQ(Find(log, "gave up waiting"), std::string::npos);
    // The gate door: made at the entry, standing in "door", dead after the first
    // blow: its gate opens (the terrain's 1118 with 0), it fades out and is gone in "door-open".
    size_t at = 0;
    for (const char* line : {"door 10090 made : kind 15454", "first hit number :",
                             "shot-door.png : 1", "door 10090 opens gate 0", "npc 10090 fades out",
                             "npc 10090 hidden", "shot-door-open.png : 1"}) {
        const size_t found = Find(log, line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    EXPECT_EQ(roadrun::Count(log, "opens gate"), 1) << "the gate opens once";
    {
        const std::string slog = ServerLog();
        const size_t appear = Find(slog, "send UNKNOWN (103) id=0 bytes=80");
        const size_t attack = Find(slog, "walker: attacked for", appear);
        const size_t dies = Find(slog, "send UNKNOWN (136) id=10090", attack);
        EXPECT_NE(appear, std::string::npos) << "the door's announcement";
        EXPECT_NE(attack, std::string::npos) << "the first blow after it";
        EXPECT_NE(dies, std::string::npos) << "the door's death after the blow";
    }
    // The door's magenta (its demo colour, lit darker or brighter) in both pictures.
    const auto magentaPixels = [](const roadrun::img::Image& frame) {
        int n = 0;
        for (uint32_t y = 0; y < frame.height; ++y)
            for (uint32_t x = 0; x < frame.width; ++x) {
                const uint32_t c = frame.Pixel32(x, y);
                const int r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
                n += r >= 60 && b >= 60 && std::abs(r - b) * 4 <= r && g * 3 <= r;
            }
        return n;
    };
    roadrun::img::Image doorShut, doorOpen;
    ASSERT_TRUE(Shot(install / "shot-door.png", &doorShut));
    ASSERT_TRUE(Shot(install / "shot-door-open.png", &doorOpen));
    const int shut = magentaPixels(doorShut), open = magentaPixels(doorOpen);
    std::printf("door pictures: %d magenta pixels standing, %d after it opened\n", shut, open);
    EXPECT_GT(shut, 200) << "the door stands in view";
    EXPECT_LT(open, 20) << "the opened door is gone";
    // The smith's enchant: the window at the smith, both placements accepted, the go's success.
    at = 0;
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
    // The smith's aging in a second talk: the window, both placements, the go's success.
    for (const char* line : {"npc box 2 shown (talk 2)", "npc choice 6 granted",
                             "npc aging window shown : npc 2", "bag contents : 16 items",
                             "npc aging answer : sub 11 result 1", "slot picked up : list 1 slot 6",
                             "npc aging answer : sub 12 result 1",
                             "npc aging answer : sub 10 result 1", "shot-aging.png : 1",
                             "npc aging window closed", "npc talk closed : 2"}) {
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
                             "npc enchant 80 sub 20 item 1005 slot 11 -> 81 result 1 cost 1500",
                             "npc choice 144 type 8 kind 6 npc 2 -> 145 granted",
                             "aging material 800000006 granted in slot 6",
                             "npc aging 80 sub 11 item 1005 slot 11 -> 81 result 1 cost 0",
                             "npc aging 80 sub 12 item 800000006 slot 6 -> 81 result 1",
                             "npc aging 80 sub 10 item 1005 slot 11 -> 81 result 1 cost 2000"}) {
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
    // After the aging's go: the announcement and the cost line, the item slot empty again.
    roadrun::img::Image aging;
    ASSERT_TRUE(Shot(install / "shot-aging.png", &aging));
    const int agingLines = TextEdges(aging, 15, 661, 200, 30);
    const int agingSlot = TextEdges(aging, 499, 314, 28, 28);
    std::printf("aging picture: result lines %d edges, item slot %d\n", agingLines, agingSlot);
    EXPECT_GT(agingLines, 60) << "the announcement and cost lines";
    EXPECT_LT(agingSlot, 10) << "the emptied item slot";
    // The costume upgrade: the box's sixth entry, the granted costume placed, the window closed.
    at = Find(log, "npc aging window closed");
    for (const char* line : {"npc box 2 shown (talk 3)", "npc select 177",
                             "npc costume upgrade shown : npc 2", "bag contents : 18 items",
                             "slot picked up : list 1 slot 7",
                             "npc costume upgrade answer : sub 211 result 1",
                             "shot-costume.png : 1", "npc costume upgrade closed",
                             "npc talk closed : 2"}) {
        const size_t found = Find(log, line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    at = 0;
    for (const char* line : {"npc choice 144 type 179 kind 177 npc 2 -> 145 granted",
                             "costume item 1000000560 granted in slot 7",
                             "costume item 1000000545 granted in slot 8",
                             "npc costume 80 sub 211 item 1000000560 slot 7 -> 81 result 1",
                             "npc costume 80 sub 210 item 1000000560 slot 7 -> 81 result 1"}) {
        const size_t found = Find(slog, line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    // The picture after the placement: the costume's icon in the costume slot (497 to 529, 304
    // to 336 on the screen; its framed edges stand out of the window's smooth picture), the
    // placement's line at the chat's end.
    roadrun::img::Image costume;
    ASSERT_TRUE(Shot(install / "shot-costume.png", &costume));
    const int iconEdges = TextEdges(costume, 490, 298, 46, 44);
    const int placedLine = TextEdges(costume, 15, 676, 200, 15);
    std::printf("costume picture: costume slot %d edges, placement line %d\n", iconEdges,
                placedLine);
    EXPECT_GT(iconEdges, 40) << "the placed costume's icon";
    EXPECT_GT(placedLine, 30) << "the placement's line";
    // The attribute entry: the window at the smith, its talk ended by the close button.
    at = Find(log, "npc costume upgrade closed");
    for (const char* line : {"npc box 2 shown (talk 4)", "npc select 17", "npc choice 17 granted",
                             "attribute window shown : npc 2, charm 0", "shot-attribute.png : 1",
                             "attribute window closed",
                             "npc talk closed : 2"}) {
        const size_t found = Find(log, line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    // The repair: the worn blade granted, registered with its cost, repaired; the frame closed
    // with the talk.
    for (const char* line : {"npc box 2 shown (talk 5)", "npc select 175", "npc choice 175 granted",
                             "npc repair window shown", "bag contents : 21 items",
                             "slot picked up : list 1 slot 18",
                             "npc repair answer : mode 2 step 10 slot 18 cost 12000",
                             "npc repair answer : mode 2 step 12 slot 18 cost 12000",
                             "shot-repair.png : 1", "npc close request 2",
                             "npc repair window closed", "npc talk closed : 2"}) {
        const size_t found = Find(log, line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    // The unlock: the charm's use opens the window, the locked blade placed, the code asked and
    // typed, the blade free again (its plain id) and both windows closed.
    for (const char* line : {"inventory opened", "unlock window shown",
                             "slot picked up : list 1 slot 19", "unlock code asked : item slot 19",
                             "unlock code request answer : 1110001", "unlock code window shown",
                             "unlock code sent : item slot 19", "unlock code answer : 1110001",
                             "item unlocked : slot 19 item 1004001", "unlock code window closed",
                             "shot-unlock.png : 1"}) {
        const size_t found = Find(log, line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    at = Find(slog, "npc costume 80 sub 210");
    for (const char* line : {"npc choice 144 type 19 kind 17 npc 2 -> 145 granted",
                             "npc choice 144 type 177 kind 175 npc 2 -> 145 granted",
                             "worn blade 1004001 granted in slot 18",
                             "locked blade 1024001 granted in slot 19",
                             "unlock charm 1008000086 granted in slot 26",
                             "repair 12580 mode 2 step 10 slot 18 item 1004001 -> 12581 mode 2 cost 12000",
                             "repair 12580 mode 2 step 12 slot 0 item 0 -> 12581 mode 2 cost 12000",
                             "item use: unlock charm in slot 26 -> mode 2",
                             "lock 222 kind 1 unlock item slot 26 -> 223 code sent",
                             "lock 222 kind 4 code ****** slot 19 -> 223 unlocked"}) {
        const size_t found = Find(slog, line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    // The typed code reaches neither log.
    EXPECT_EQ(roadrun::Count(log, "246810"), 0) << "the unlock code in the client's log";
    EXPECT_EQ(roadrun::Count(slog, "246810"), 0) << "the unlock code in the server's log";
    // The attribute window's picture: its title (the smith's name) is drawn text at the frame's
    // top (384, 160 on the screen), and its item slot (497, 313) is empty.
    roadrun::img::Image attribute;
    ASSERT_TRUE(Shot(install / "shot-attribute.png", &attribute));
    const int titleEdges = TextEdges(attribute, 400, 162, 220, 22);
    const int attributeSlot = TextEdges(attribute, 499, 315, 28, 28);
    std::printf("attribute picture: title %d edges, item slot %d\n", titleEdges, attributeSlot);
    EXPECT_GT(titleEdges, 30) << "the window's title";
    EXPECT_LT(attributeSlot, 10) << "the empty item slot";
    // After the repair: the repaired line and the cost at the chat's end; the repair slot empty.
    roadrun::img::Image repair;
    ASSERT_TRUE(Shot(install / "shot-repair.png", &repair));
    const int repairLines = TextEdges(repair, 15, 661, 200, 30);
    const int repairSlot = TextEdges(repair, 499, 314, 28, 28);
    std::printf("repair picture: result lines %d edges, repair slot %d\n", repairLines,
                repairSlot);
    EXPECT_GT(repairLines, 60) << "the repaired and cost lines";
    EXPECT_LT(repairSlot, 10) << "the emptied repair slot";
    // After the unlock: the unlocked line at the chat's end, both windows gone (the unlock
    // frame's slot, 368 to 400, 318 to 350, shows the world again: no frame border there).
    roadrun::img::Image unlock;
    ASSERT_TRUE(Shot(install / "shot-unlock.png", &unlock));
    const int unlockedLine = TextEdges(unlock, 15, 676, 200, 15);
    std::printf("unlock picture: unlocked line %d edges\n", unlockedLine);
    EXPECT_GT(unlockedLine, 30) << "the unlocked line";
    at = 0;
    for (const char* line : {"npc talk 144 type 1 npc 1 -> 145 result 1",
                             "npc choice 144 type 5 kind 3 npc 1 -> 145 granted",
                             "npc store page 0 -> 150 money 2500",
                             "npc store page 1 -> 150 money 0"}) {
        const size_t found = Find(slog, line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    // The ghost: the tool's grant opens the frame, both placements are accepted, the go makes it
    // and the frame closes, ending the work.
    at = 0;
    for (const char* line : {"npc store page 1 : 1 items", "bag contents : 25 items",
                             "npc talk with 1 ended", "inventory opened",
                             "ghost tool asked : slot 9", "ghost frame shown : tool slot 9",
                             "slot picked up : list 1 slot 15", "ghost answer : sub 171 result 1",
                             "slot picked up : list 1 slot 16", "ghost answer : sub 172 result 1",
                             "ghost answer : sub 170 result 1", "ghost frame closed",
                             "shot-ghost.png : 1"}) {
        const size_t found = Find(log, line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    at = 0;
    for (const char* line : {"synthesis items granted in slots 9 15 16 17",
                             "ghost tool talk 144 type 146 -> 145 granted",
                             "synthesis 80 sub 174 item 0 slot 0 -> 81 result 1",
                             "synthesis 80 sub 171 item 1000000350 slot 15 -> 81 result 1",
                             "synthesis 80 sub 172 item 1000000351 slot 16 -> 81 result 1",
                             "synthesis used up item 1000000351 in slot 16 -> 34",
                             "synthesis 80 sub 170 item 0 slot 0 -> 81 result 1 cost 1000",
                             "synthesis 80 sub 179 item 0 slot 0 -> 81 result 1"}) {
        const size_t found = Find(slog, line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    // The picture after the go: the chat's last lines (the made line and the cost) are drawn
    // text.
    roadrun::img::Image ghost;
    ASSERT_TRUE(Shot(install / "shot-ghost.png", &ghost));
    const int madeEdges = TextEdges(ghost, 15, 661, 200, 30);
    std::printf("ghost picture: made lines %d edges\n", madeEdges);
    EXPECT_GT(madeEdges, 60) << "the made and cost lines";

    // The blood-battle herald: called by the chat line, his talk, the window's grant and the
    // schedule of today (two of its three battles), in order on both sides.
    at = 0;
    for (const char* line : {"Chat: own line back on channel 2", "npc under the mouse : 10006",
                             "npc talk asked : 6", "npc box 6 shown",
                             "blood battle window shown : npc 6", "blood battle schedule : 2 rows",
                             "shot-blood-battle.png : 1"}) {
        const size_t found = Find(log, line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    at = 0;
    for (const char* line : {"blood battle : the herald (kind 6) comes in as npc 10006 (103)",
                             "npc choice 144 type 132 kind 130 npc 6 -> 145 granted",
                             "blood battle : schedule of today, 2 battles and 1 of tomorrow"}) {
        const size_t found = Find(slog, line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    // The window stands right of the box (from x 640, y 160): its two schedule lines are drawn
    // text where the ghost's picture had none of its own there.
    roadrun::img::Image battle;
    ASSERT_TRUE(Shot(install / "shot-blood-battle.png", &battle));
    const int scheduleEdges = TextEdges(battle, 672, 240, 180, 44);
    const int ghostEdges = TextEdges(ghost, 672, 240, 180, 44);
    std::printf("blood-battle picture: schedule lines %d edges (ghost picture %d)\n",
                scheduleEdges, ghostEdges);
    EXPECT_GT(scheduleEdges, 60) << "the two schedule lines";
    EXPECT_GT(scheduleEdges, ghostEdges + 30) << "the region differs from the ghost picture";
}

}  // namespace
