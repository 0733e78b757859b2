/*
 * Drives the coat-change window from the use of its item to the answer that closes it.
 * CheckUseItem opens the window and marks the item, DropItem places a costume in its grid, and
 * button 99 sends the request. Answer builds the reply packets, which the window takes or ignores
 * by id, item and block. The outcome is read back from the posted lines, the sent packets, the
 * grid and the items' in-use marks.
 */
#include <gtest/gtest.h>

#include "windows/items/InterCoatChange.h"
#include "windows/items/ItemUseArgs.h"
#include "windows/items/looks/LooksFixture.h"
#include "windows/slots/ItemUse.h"

namespace looks_test {
namespace {

constexpr uint64_t kItem = kCoatChangeItemId;
constexpr uint64_t kCostume = 2005000001234;  // digit 2 at the 10^12 place

TEST(CoatChangeResults, TheTable) {
    struct Case {
        int result;
        int64_t costume;
        int text;
    };
    // Result 0 picks its text by the costume id divided by 10^12: 1005000000001 gives 1 and text
    // 1165, 2005000000001 gives 2 and 1166, and a 3 has no text. Results -1, 2 and 6 share 1164,
    // while 9 and -2 yield 0, for no text.
    for (const Case& c : {Case{0, 1005000000001, 1165}, Case{0, 2005000000001, 1166},
                          Case{0, 3005000000001, 0}, Case{1, 0, 1196}, Case{3, 0, 1169},
                          Case{4, 0, 1170}, Case{5, 0, 1171}, Case{7, 0, 1172}, Case{-1, 0, 1164},
                          Case{2, 0, 1164}, Case{6, 0, 1164}, Case{9, 0, 0}, Case{-2, 0, 0}})
        EXPECT_EQ(CoatChangeResultText(c.result, c.costume), c.text)
            << c.result << " " << c.costume;
}

class CoatChangeTest : public LooksFixture {
public:
    // Copied before the constructor body replaces the two hooks. The replacements capture this, so
    // the destructor has to put the copy back or later tests would call into a destroyed fixture.
    ItemUseLinkSet savedUse = ItemUseLinks();
    bool trade = false, npc = false;
    CoatChangeTest() {
        ItemUseLinks().tradeOpen = [this] { return trade; };
        ItemUseLinks().npcDialogueOpen = [this] { return npc; };
    }
    ~CoatChangeTest() override { ItemUseLinks() = savedUse; }
    InterCoatChange& Coat() { return *manager->WindowAs<InterCoatChange>(S::kInterCoatChange); }
    PacketWriter Answer(int headerId, uint64_t itemId, int16_t result, int64_t costume) {
        ItemUseArgs a;
        a.Clear();
        a.flags = 3;
        a.itemId = static_cast<int64_t>(itemId);
        a.slot = 2;
        a.slotCount = 1;
        a.slots[0] = 6;
        a.itemIdCount = 1;
        a.itemIds[0] = costume;
        a.result = result;
        uint8_t bytes[6 + kItemUseMaxBlock];
        const int n = BuildItemUsePacket(a, static_cast<uint16_t>(headerId), bytes);
        PacketWriter w(static_cast<uint16_t>(headerId), kItemUseOpcode, n);
        // The built bytes bring their own header, so the copy starts at offset 0 and replaces the
        // writer's.
        std::copy(bytes, bytes + n, w.Bytes().begin());
        return w;
    }
};

TEST_F(CoatChangeTest, UseFromEitherBagAndTheRefusals) {
    Put(*bag, 2, kItem);
    Put(*pet, 5, kItem);
    trade = true;
    Coat().CheckUseItem(kItem, 2, GridList::kBag);
    trade = false;
    npc = true;
    Coat().CheckUseItem(kItem, 2, GridList::kBag);
    npc = false;
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(Coat().FrameShown());
    Coat().CheckUseItem(kItem, 2, GridList::kBag);
    EXPECT_TRUE(Coat().FrameShown());
    // The slot grid and the buttons answer clicks only while their owner window is visible.
    EXPECT_TRUE(Coat().visible);
    // Use from bag slot 2 marks the pet bag's copy too, so cancel has two marks to clear.
    EXPECT_EQ(At(*bag, 2)->inUseMark, 1);
    EXPECT_EQ(At(*pet, 5)->inUseMark, 1);
    Coat().CheckUseItem(kItem, 2, GridList::kBag);
    EXPECT_EQ(LineTexts(), std::vector<int>{929});
    // The change button with nothing placed sends nothing; cancel posts 1396 and unmarks.
    Click(Coat(), 99);
    EXPECT_TRUE(sent.empty());
    lines.clear();
    Click(Coat(), 98);
    EXPECT_EQ(LineTexts(), std::vector<int>{1396});
    EXPECT_FALSE(Coat().visible);
    EXPECT_EQ(At(*bag, 2)->inUseMark, 0);
    EXPECT_EQ(At(*pet, 5)->inUseMark, 0);
    // A pet-bag slot is checked against the pet bag's 16.
    Coat().CheckUseItem(kItem, 16, GridList::kPetInventory);
    // The slots run from 0 to 15, so 16 is the first one past the end.
    EXPECT_FALSE(Coat().FrameShown());
}

TEST_F(CoatChangeTest, RequestWithThePlacedCostume) {
    Put(*pet, 2, kItem);
    Put(*bag, 6, kCostume, 55);
    Coat().CheckUseItem(kItem, 2, GridList::kPetInventory);
    Coat().DropItem(6, kCostume, 55);
    EXPECT_EQ(At(*bag, 6)->inUseMark, 1);
    ASSERT_NE(Coat().Grid()->At(0), nullptr);
    Click(Coat(), 99);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Le(sent[0], 0, 2), 40000u + 2 * 7);  // the pet's id for the pet bag's item
    EXPECT_EQ(Le(sent[0], 2, 2), 225u);
    // The length at offset 4 leaves out the 6-byte header: 28 stands for a 34-byte packet.
    EXPECT_EQ(Le(sent[0], 4, 2), 28u);
    ItemUseArgs a;
    ASSERT_TRUE(a.Read(sent[0].data() + 6, static_cast<int>(sent[0].size()) - 6));
    EXPECT_EQ(a.flags, 3);
    EXPECT_EQ(static_cast<uint64_t>(a.itemId), kItem);
    EXPECT_EQ(a.slot, 2);
    EXPECT_EQ(a.slots[0], 6);
    EXPECT_EQ(static_cast<uint64_t>(a.itemIds[0]), kCostume);
    EXPECT_EQ(a.result, -1);

    // Only the own id's answer about this item is taken.
    PacketWriter petAnswer = Answer(40014, kItem, 0, static_cast<int64_t>(kCostume));
    PacketWriter otherItem = Answer(ownId, 1008000021, 0, static_cast<int64_t>(kCostume));
    // Each of the two fails one condition: the first has the right item under the pet's id 40014,
    // the second the own id with another item.
    To(Coat(), petAnswer);
    To(Coat(), otherItem);
    EXPECT_TRUE(Coat().FrameShown());
    PacketWriter done = Answer(ownId, kItem, 0, static_cast<int64_t>(kCostume));
    To(Coat(), done);
    EXPECT_EQ(LineTexts(), std::vector<int>{1166});
    EXPECT_FALSE(Coat().FrameShown());
    EXPECT_EQ(Coat().Grid()->At(0), nullptr);
    EXPECT_EQ(At(*bag, 6)->inUseMark, 0);
    EXPECT_EQ(At(*pet, 2)->inUseMark, 0);
}

TEST_F(CoatChangeTest, AnswerWithoutTextStillClosesAndAWarpLetsTheCostumeGo) {
    Put(*bag, 2, kItem);
    Put(*bag, 6, kCostume, 55);
    Coat().CheckUseItem(kItem, 2, GridList::kBag);
    Coat().DropItem(6, kCostume, 55);
    // Result 9 has no text, so this shows that closing does not depend on a line being posted.
    PacketWriter nine = Answer(ownId, kItem, 9, static_cast<int64_t>(kCostume));
    To(Coat(), nine);
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(Coat().FrameShown());
    // A broken block is ignored.
    Coat().CheckUseItem(kItem, 2, GridList::kBag);
    Coat().DropItem(6, kCostume, 55);
    PacketWriter cut = Answer(ownId, kItem, 1, static_cast<int64_t>(kCostume));
    cut.Bytes().pop_back();
    // The length is lowered along with the cut, so header and size still agree and the block
    // itself is what fails to read.
    cut.U16(4, static_cast<uint16_t>(cut.Bytes().size() - 6));
    To(Coat(), cut);
    EXPECT_TRUE(Coat().FrameShown());
    // The warp closes the window and lets the placed costume go.
    manager->CloseWindowsOnWarp();
    EXPECT_FALSE(Coat().FrameShown());
    EXPECT_EQ(At(*bag, 6)->inUseMark, 0);
    EXPECT_EQ(Coat().Grid()->At(0), nullptr);
    // A drop from beyond the bag is only logged.
    Coat().DropItem(66, kCostume, 55);
    // The warp had emptied the cell, so null here means slot 66 placed nothing.
    EXPECT_EQ(Coat().Grid()->At(0), nullptr);
}

}  // namespace
}  // namespace looks_test
