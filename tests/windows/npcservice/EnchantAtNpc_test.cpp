// The enchant window as the NPC box's service: the smith's enchant entry (kind 4) opens it at the
// box's place titled with the NPC, the slot grids find its lists through the box, the box
// forwards the upgrade answers to it, and the talk's end closes it.
#include "NpcFixture.h"

#include "windows/npcservice/InterNPCEnchant.h"

namespace npctest {
namespace {

TEST_F(NpcTest, TheSmithsEnchantEntryOpensTheEnchantWindow) {
    OpenTalk(kSmith);
    InterNPCEnchant* w = TheEnchantWindow();
    ASSERT_NE(w, nullptr);
    Answer(Reply(4 + 2, 4 + 2, kSmith));
    ASSERT_TRUE(w->Shown());
    EXPECT_EQ(w->npcNumber, kSmith);
    EXPECT_TRUE(Logged("npc enchant window shown : npc 2"));
    // The grids that share list 22: the look-up gives the extra slot, never the cash icon's.
    EXPECT_EQ(FindGrid(21), w->itemGrid);
    EXPECT_EQ(FindGrid(22), w->extraGrid);
    EXPECT_EQ(FindGrid(23), w->stoneGrid);
    PacketWriter refused(7, 81, 106);
    refused.U16(6, 21).U16(8, 9);
    Dispatch(refused);
    EXPECT_TRUE(Logged("npc enchant answer : sub 21 result 9"));
    Answer(Reply(2, 2, kSmith));
    EXPECT_FALSE(w->Shown());
    EXPECT_EQ(InteractionLock, 0);
}

}  // namespace
}  // namespace npctest
