// The enchant window as the NPC box's service: the smith's enchant entry (kind 4) opens it at the
// box's place titled with the NPC, the slot grids find its lists through the box, the box
// forwards the upgrade answers to it, and the talk's end closes it.
#include "NpcFixture.h"

#include "windows/npcservice/InterNPCAging.h"
#include "windows/npcservice/InterNPCEnchant.h"
#include "windows/npcservice/InterNPCPetYongmuldan.h"
#include "windows/items/ItemResultLinks.h"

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

// The smith's aging entry (kind 6) opens the aging window the same way; the grids 24 to 26 are
// its, and the box forwards the aging band's answers to it, not the enchant band's.
TEST_F(NpcTest, TheSmithsAgingEntryOpensTheAgingWindow) {
    OpenTalk(kSmith);
    InterNPCAging* w = TheAgingWindow();
    ASSERT_NE(w, nullptr);
    Answer(Reply(6 + 2, 6 + 2, kSmith));
    ASSERT_TRUE(w->Shown());
    EXPECT_EQ(w->npcNumber, kSmith);
    EXPECT_FALSE(TheEnchantWindow()->Shown());
    EXPECT_EQ(FindGrid(24), w->itemGrid);
    EXPECT_EQ(FindGrid(25), w->extraGrid);
    EXPECT_EQ(FindGrid(26), w->materialGrid);
    PacketWriter refused(7, 81, 106);
    refused.U16(6, 11).U16(8, 5);
    Dispatch(refused);
    EXPECT_TRUE(Logged("npc aging answer : sub 11 result 5"));
    EXPECT_FALSE(Logged("npc enchant answer : sub 11"));
    Answer(Reply(2, 2, kSmith));
    EXPECT_FALSE(w->Shown());
    EXPECT_EQ(InteractionLock, 0);
}

// The pet item-use entry (kind 25) opens its window only while the pet is out; its grids 67 and
// 68 are found through the box, which forwards its band's answers to it.
TEST_F(NpcTest, ThePetItemUseEntryNeedsThePetOut) {
    OpenTalk(kSmith);
    InterNPCPetYongmuldan* w = ThePetYongmuldanWindow();
    ASSERT_NE(w, nullptr);
    // The pets fill the box's question with the own pet object; the summon flag stands in here.
    NpcBoxLinks().petSummoned = [] { return OwnPetOutFlag != 0; };
    OwnPetOutFlag = 0;
    Answer(Reply(25 + 2, 25 + 2, kSmith));
    EXPECT_FALSE(w->Shown());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, 1622);
    OwnPetOutFlag = 1;
    Answer(Reply(25 + 2, 25 + 2, kSmith));
    ASSERT_TRUE(w->Shown());
    EXPECT_EQ(w->npcNumber, kSmith);
    EXPECT_EQ(FindGrid(67), w->petItemGrid);
    EXPECT_EQ(FindGrid(68), w->extraGrid);
    PacketWriter refused(7, 81, 106);
    refused.U16(6, 112).U16(8, 9);
    Dispatch(refused);
    EXPECT_TRUE(Logged("npc pet yongmuldan answer : sub 112 result 9"));
    EXPECT_FALSE(Logged("npc pet enchant answer : sub 112"));
    Answer(Reply(2, 2, kSmith));
    EXPECT_FALSE(w->Shown());
    OwnPetOutFlag = 0;
    NpcBoxLinks().petSummoned = nullptr;
}

}  // namespace
}  // namespace npctest
