// The combat road (scripts/combat-road.input) with the real client and server programs: into the
// world and the attack on the walker as the main road goes, then one stage for each answer of
// the fight. Each stage's client log lines are checked in order, and the server's; pictures are
// saved for a look but their pixels are not compared where they depend on the frame rate (an
// arrow's place in its flight): the selected monster's life gauge is.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "RoadRun.h"

namespace {

using roadrun::Find;
namespace img = roadrun::img;

class CombatRoad : public roadrun::Run {};

// The longest horizontal run of the demo's life-gauge red (one colour, drawn unlit) below the
// HUD's own gauges at the top of the screen.
int LongestGaugeRun(const img::Image& frame) {
    int best = 0;
    for (uint32_t y = 80; y < 700; ++y) {
        int run = 0;
        for (uint32_t x = 0; x < 1024; ++x) {
            const uint32_t p = frame.Pixel32(x, y);
            const int r = static_cast<int>((p >> 16) & 0xFF), g = static_cast<int>((p >> 8) & 0xFF),
                      b = static_cast<int>(p & 0xFF);
            run = (r > 200 && g < 60 && b < 60) ? run + 1 : 0;
            best = std::max(best, run);
        }
    }
    return best;
}

// The pixels of a drop's sparkle (a light yellow no ground, sky, window or character of the
// demo shows) in a box around a point.
int SparklePixels(const img::Image& frame, uint32_t cx, uint32_t cy) {
    int n = 0;
    for (uint32_t y = cy - 40; y < cy + 40; ++y)
        for (uint32_t x = cx - 40; x < cx + 40; ++x) {
            const uint32_t p = frame.Pixel32(x, y);
            n += ((p >> 16) & 0xFF) > 200 && ((p >> 8) & 0xFF) > 200 && (p & 0xFF) < 150;
        }
    return n;
}

TEST_F(CombatRoad, TheStruckWalkerShootsBackWithItsBow) {
    // The monsters attack within their reach every 4 s, one blow of the own character's takes
    // all a monster's hit points, and the NPCs keep their places: the script's clicks find them
    // where they stand however fast the machine runs.
    const int loginPort = StartServer({"--walker", "--walker-step-ms", "600000",
                                       "--walker-shoots-back", "--npc-attack-ms", "4000",
                                       "--npc-damage", "100", "--npc-step-ms", "0"});
    ASSERT_GT(loginPort, 0);
    const roadrun::ScriptPlan plan = roadrun::ReadScriptPlan(COMBAT_INPUT);
    ASSERT_GT(plan.frames, 0);
    std::vector<std::string> stages;
    std::string shots = roadrun::ShotFrames(plan, install, &stages);
    ASSERT_GE(stages.size(), 9u);
    EXPECT_EQ(std::vector<std::string>(stages.begin(), stages.begin() + 7),
              (std::vector<std::string>{"attack", "arrow", "arrow-hit", "target", "kill",
                                        "npc-arrow", "npc-arrow-hit"}));
    EXPECT_EQ(std::vector<std::string>(stages.begin() + 7, stages.begin() + 9),
              (std::vector<std::string>{"drops", "pickup"}));
    ASSERT_EQ(RunClient(loginPort, "test",
                        {"CLIENT_EXIT_AFTER_FRAMES=" + std::to_string(plan.frames),
                         std::string("CLIENT_INPUT=") + COMBAT_INPUT,
                         "CLIENT_SCREENSHOT_FRAMES=" + shots}),
              0)
        << "the client did not end cleanly";
    const std::string log = ClientLog();
    EXPECT_EQ(Find(log, "gave up waiting"), std::string::npos);
    // Stage "arrow": the walker's answer flies as an arrow from its bow, and its 7 rises over
    // the own character only after the arrow has left the bow.
    size_t at = 0;
    for (const char* line : {"Map Loading Success : 101", "first hit number : 105",
                             "shot-attack.png : 1", "arrow in flight : from slot",
                             "shot-arrow.png : 1", "own hit number : 7", "shot-arrow-hit.png : 1"}) {
        const size_t found = Find(log, line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    // Stage "kill": the melee monster's number rises, then it dies and fades. Stage "npc-arrow":
    // the archer's arrow flies toward the own character (object id 1), then its 6 rises there.
    for (const char* line : {"npc targeted : 10003", "shot-target.png : 1",
                             "npc 10003 hit : 100, 0 left", "npc 10003 fades out",
                             "shot-kill.png : 1", "npc under the mouse : 10004",
                             "npc 10004 arrow toward 1", "shot-npc-arrow.png : 1",
                             "own hit number : 6 by 10004", "shot-npc-arrow-hit.png : 1"}) {
        const size_t found = Find(log, line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    // Stage "pickup": the click on the money under the pointer walks to it (not to the ground
    // under it), the server's pick-up motion asks it for its request, and the answer takes it.
    for (const char* line : {"ground item under the mouse : 7000", "shot-drops.png : 1",
                             "emote 100 of 1: state 7", "ground item pick-up : 7000",
                             "ground item removed : 7000", "shot-pickup.png : 1"}) {
        const size_t found = Find(log, line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    EXPECT_EQ(roadrun::Count(log, "ground item pick-up : "), 1) << "one request";
    const size_t melonGone = Find(log, "ground item removed : 7001");
    EXPECT_TRUE(melonGone == std::string::npos || melonGone > at) << "the other drop stays";
    // The money's sparkle under the pointer before; where it lay, beside the character that
    // walked to it, nothing of it after.
    img::Image drops, pickup;
    ASSERT_TRUE(Shot(install / "shot-drops.png", &drops));
    ASSERT_TRUE(Shot(install / "shot-pickup.png", &pickup));
    std::printf("sparkle pixels: %d before, %d after\n", SparklePixels(drops, 243, 452),
                SparklePixels(pickup, 478, 365));
    EXPECT_GT(SparklePixels(drops, 243, 452), 20);
    EXPECT_EQ(SparklePixels(pickup, 478, 365), 0);
    // Stage "target": the selected monster's target box holds its full life gauge, 110 pixels
    // of the gauge's red; after the kill no gauge is left.
    img::Image target, kill;
    ASSERT_TRUE(Shot(install / "shot-target.png", &target));
    ASSERT_TRUE(Shot(install / "shot-kill.png", &kill));
    EXPECT_NEAR(LongestGaugeRun(target), 110, 2);
    EXPECT_LT(LongestGaugeRun(kill), 100);
    const std::string slog = ServerLog();
    at = 0;
    for (const char* line : {"walker: attacked for 105", "walker: shot back",
                             "npc 10003: hit for 100, 0 left", "npc 10003: dead (136)",
                             "npc 10004: attacks (8709, hit)", "emote 100 (size field 0, 7 bytes)",
                             "pick-up 7000: item 2000000000 x1500 taken"}) {
        const size_t found = Find(slog, line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    EXPECT_EQ(roadrun::Count(slog, "walker: shot back"), 1) << "the walker answers once";
}

}  // namespace
