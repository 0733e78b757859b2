// The town road (scripts/town-road.input) with the real client and server programs: into the
// world as the main road goes, with the merchant (NPC 3) the server's --merchant places beside
// the spawn; his box's lottery entry opens the ticket page with the server's draw, and his
// medicine entry makes one medicine: the server's answer shows the result frame; his item lock
// locks a sword of the bag: its lock mark and the fee line; his outfit exchange trades the robe
// the server grants for the first reward; his number-card game, for the party's leader, takes
// the three cards the server grants and shows the verdict; his guild uniform opens the uniform
// window for the guild's master.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "RoadRun.h"

namespace {

using roadrun::Find;
using roadrun::TextEdges;

class TownRoad : public roadrun::Run {};

TEST_F(TownRoad, TheMerchantsLotteryMedicineItemLockAndOutfitExchangeServeThroughHisBox) {
    const int loginPort = StartServer({"--walker", "--walker-step-ms", "600000", "--merchant"});
    ASSERT_GT(loginPort, 0);
    const roadrun::ScriptPlan plan = roadrun::ReadScriptPlan(TOWN_INPUT);
    ASSERT_GT(plan.frames, 0);
    std::vector<std::string> stages;
    std::string shots = roadrun::ShotFrames(plan, install, &stages);
    EXPECT_EQ(stages, (std::vector<std::string>{"lottery", "medicine", "lock", "outfit", "cardslaid",
                                                "cards", "uniform"}));
    ASSERT_EQ(RunClient(loginPort, "test",
                        {"CLIENT_EXIT_AFTER_FRAMES=" + std::to_string(plan.frames),
                         std::string("CLIENT_INPUT=") + TOWN_INPUT,
                         "CLIENT_SCREENSHOT_FRAMES=" + shots}),
              0)
        << "the client did not end cleanly";
    const std::string log = ClientLog();
    EXPECT_EQ(Find(log, "gave up waiting"), std::string::npos);
    // The lottery: the merchant's box, its first entry granted, the ticket page with the draw's
    // 40 numbers and six to pick; its close ends the talk. Then the medicine in a second talk.
    size_t at = 0;
    for (const char* line :
         {"bag contents : 14 items", "npc talk asked : 3", "npc box 3 shown (talk 1)",
          "npc select 172", "npc choice 172 granted", "lottery window 1 shown : 40 numbers, pick 6",
          "shot-lottery.png : 1", "npc talk with 3 ended", "npc box 3 shown (talk 2)",
          "npc select 93", "npc choice 93 granted", "Medicine: shown",
          "Medicine: make 3004001 x 1", "Medicine: result 1, 1 made", "npc talk with 3 ended",
          "shot-medicine.png : 1", "npc box 3 shown (talk 3)", "npc select 18",
          "npc choice 18 granted", "inventory opened", "slot picked up : list 1 slot 11",
          "item lock request : 1 items", "npc talk with 3 ended", "shot-lock.png : 1",
          "npc box 3 shown (talk 4)", "npc select 94", "npc choice 94 granted",
          "bag contents : 15 items", "slot picked up : list 1 slot 5", "shot-outfit.png : 1",
          "outfit exchange request : option 1", "npc talk with 3 ended", "Party members : 1",
          "npc box 3 shown (talk 5)", "npc select 53", "npc choice 53 granted",
          "SecretCode: shown at npc 3", "bag contents : 18 items",
          "SecretCode: card 1 laid from bag slot 18", "SecretCode: card 2 laid from bag slot 19",
          "SecretCode: card 3 laid from bag slot 26", "shot-cardslaid.png : 1",
          "SecretCode: verdict score 30, 9 tries left", "shot-cards.png : 1",
          "npc talk with 3 ended", "npc box 3 shown (talk 6)", "npc select 31",
          "npc choice 31 granted", "guild uniform window shown at 612, 128",
          "shot-uniform.png : 1", "npc talk with 3 ended"}) {
        const size_t found = Find(log, line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    const std::string slog = ServerLog();
    at = 0;
    for (const char* line : {"world: the merchant (kind 3) is npc 10006",
                             "npc talk 144 type 1 npc 3 -> 145 result 1",
                             "npc choice 144 type 174 kind 172 npc 3 -> 145 granted",
                             "lottery 12576 kind 160 -> 12577 buy draw 7",
                             "lottery schedule -> 12579 draw 7",
                             "npc talk 144 type 2 npc 3 -> 145 result 2",
                             "npc talk 144 type 1 npc 3 -> 145 result 1",
                             "npc choice 144 type 95 kind 93 npc 3 -> 145 granted",
                             "5914 item 3004001 quantity 1 -> 5915 made 1",
                             "npc choice 144 type 20 kind 18 npc 3 -> 145 granted",
                             "lock 222 kind 3 items 1 -> 223 locked",
                             "npc choice 144 type 96 kind 94 npc 3 -> 145 granted",
                             "outfit 1000000741 granted in slot 5",
                             "outfit exchange 5916 item 1000000741 option 1 -> 5917 1",
                             "party join: Walker accepts (53 result 1)",
                             "npc choice 144 type 55 kind 53 npc 3 -> 145 granted",
                             "number card 1008000203 granted in slot 18",
                             "number card 1008000207 granted in slot 19",
                             "number card 1008000211 granted in slot 26",
                             "card 5696 slot 18 position 1 -> 5697 laid",
                             "card 5696 slot 19 position 2 -> 5697 laid",
                             "card 5696 slot 26 position 3 -> 5697 laid",
                             "guess 5698 -> 5699 score 30 tries left 9",
                             "npc choice 144 type 33 kind 31 npc 3 -> 145 granted",
                             "npc talk 144 type 2 npc 3 -> 145 result 2"}) {
        const size_t found = Find(slog, line, at);
        ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << line;
        at = found;
    }
    // The other NPCs keep their ids: the merchant only comes after them.
    EXPECT_NE(Find(slog, "world: 5 npcs, 2 drops"), std::string::npos);
    // The ticket page: the number grid (its forty numbers drawn as text, 267 to 530 by 368 to
    // 530 on the screen) and the prize column's lines (630 to 740, 215 to 575).
    roadrun::img::Image lottery;
    ASSERT_TRUE(Shot(install / "shot-lottery.png", &lottery));
    const int gridEdges = TextEdges(lottery, 267, 368, 263, 162);
    const int prizeEdges = TextEdges(lottery, 630, 215, 110, 360);
    std::printf("lottery picture: number grid %d edges, prizes %d\n", gridEdges, prizeEdges);
    EXPECT_GT(gridEdges, 400) << "the forty numbers";
    EXPECT_GT(prizeEdges, 100) << "the prize lines";
    // The medicine's result frame (412, 227): its line "made 1" (470 to 560, 372 to 392), and the
    // frame's empty middle below it.
    roadrun::img::Image medicine;
    ASSERT_TRUE(Shot(install / "shot-medicine.png", &medicine));
    const int madeEdges = TextEdges(medicine, 470, 372, 90, 20);
    const int emptyEdges = TextEdges(medicine, 440, 450, 200, 150);
    std::printf("medicine picture: made line %d edges, frame below %d\n", madeEdges, emptyEdges);
    EXPECT_GT(madeEdges, 20) << "the made line";
    EXPECT_LT(emptyEdges, 10) << "the result frame's empty middle";
    // The lock: the mark in the top left corner of the sword's bag slot (681, 376), which the
    // unlocked slot beside it (648, 376) lacks, and the locked line and the fee at the chat's end.
    roadrun::img::Image lock;
    ASSERT_TRUE(Shot(install / "shot-lock.png", &lock));
    const int markEdges = TextEdges(lock, 681, 376, 16, 16);
    const int plainEdges = TextEdges(lock, 648, 376, 16, 16);
    const int lockLines = TextEdges(lock, 15, 661, 200, 30);
    std::printf("lock picture: marked corner %d edges, plain corner %d, lines %d\n", markEdges,
                plainEdges, lockLines);
    EXPECT_GT(markEdges, plainEdges + 10) << "the lock mark";
    EXPECT_GT(lockLines, 60) << "the locked line and the fee";
    // The outfit exchange's choice page at the box's place (384, 160): the two rewards' labels
    // (405 to 480, 250 to 290) and the page's empty lower part (400 to 620, 480 to 640).
    roadrun::img::Image outfit;
    ASSERT_TRUE(Shot(install / "shot-outfit.png", &outfit));
    const int labelEdges = TextEdges(outfit, 405, 250, 75, 40);
    const int pageEdges = TextEdges(outfit, 400, 480, 220, 160);
    std::printf("outfit picture: reward labels %d edges, page below %d\n", labelEdges, pageEdges);
    EXPECT_GT(labelEdges, 40) << "the two rewards' labels";
    EXPECT_LT(pageEdges, 10) << "the choice page's empty part";
    // The card game's frame at the box's place (384, 160): its three card slots (416, 462 and
    // 508 at y 262) hold the laid cards' icons, which the verdict clears; the verdict's two
    // lines come at the chat's end (15 to 215, 661 to 691) and push the earlier ones up, so
    // the chat's last lines differ (some 20 percent of their pixels; none without a verdict).
    roadrun::img::Image laid, cards;
    ASSERT_TRUE(Shot(install / "shot-cardslaid.png", &laid));
    ASSERT_TRUE(Shot(install / "shot-cards.png", &cards));
    for (int x : {416, 462, 508}) {
        const int before = TextEdges(laid, x, 262, 32, 32), after = TextEdges(cards, x, 262, 32, 32);
        std::printf("card slot at %d: %d edges laid, %d after the verdict\n", x, before, after);
        EXPECT_GT(before, after + 20) << "the card at " << x;
    }
    EXPECT_GT(roadrun::DifferentPercent(laid, cards, 15, 661, 200, 30), 10) << "the verdict's lines";
    // The uniform window (612, 128; its picture 192 x 320) over what the cards' picture shows
    // there: its caption and page keys (the top 60 rows) have text edges, and the colour code
    // box (747 to 788, 238 to 254) shows the colour 0.
    roadrun::img::Image uniform;
    ASSERT_TRUE(Shot(install / "shot-uniform.png", &uniform));
    const int keyEdges = TextEdges(uniform, 612, 128, 192, 60);
    const int codeEdges = TextEdges(uniform, 747, 238, 41, 16);
    std::printf("uniform picture: caption and keys %d edges, code box %d, %d%% differs\n",
                keyEdges, codeEdges, roadrun::DifferentPercent(cards, uniform, 612, 128, 192, 320));
    EXPECT_GT(roadrun::DifferentPercent(cards, uniform, 612, 128, 192, 320), 50) << "the window";
    EXPECT_GT(keyEdges, 60) << "the caption and the page keys";
    EXPECT_GT(codeEdges, 3) << "the colour code";
}

}  // namespace
