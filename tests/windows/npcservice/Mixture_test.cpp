// The mixture frame: recipes by tab, ingredients against the bag, the quantity with its short
// flag, the request and the result lines.
#include <gtest/gtest.h>

#include "NpcFixture.h"
#include "windows/items/BagList.h"
#include "windows/npcservice/InterGibo.h"

namespace {

using npctest::NpcTest;
using fakes::PacketWriter;
using npctest::S;
using npctest::kSmith;

constexpr uint64_t kElixir = 1000000772, kPowder = 3001, kDew = 3002;

// Drives the mixture frame with one recipe: an elixir takes 3 powder and 1 dew per unit. Bag fills
// the global bag list, Choose selects the recipe at quantity 1, OnMessage presses the buttons and
// Result plays the server's answer. Ingredients must be in the bag before Choose, as the tests
// read the owned amounts right after it.
class Mixture : public NpcTest {
public:
    // Counts the calls that would end the NPC talk; closing the frame must leave it at 0.
    int talkCloses = 0;
    Mixture() {
        // items_ goes on from the base fixture's rows, so the potion, sword and helm are not
        // overwritten.
        ItemRecord& r = GameData().items.at(static_cast<size_t>(items_++));
        r.SetU64(0, kElixir);
        r.SetText(8, 64, "Elixir");
        r.SetU64(428, kPowder);
        r.SetU32(436, 3);
        // Entries are 16 bytes apart, the id at 428 and the amount 8 bytes after it. 444 + 16 * 4
        // is 508, the same as 428 + 16 * 5.
        r.SetU64(444 + 16 * 4, kDew);  // entry 5: under the second row
        r.SetU32(452 + 16 * 4, 1);
        Item(kPowder, "Powder", 3);
        Item(kDew, "Dew", 3);
        SetText(3208, "%s made %d");
        SetText(2546, "failed %d");
        BagList = new ListCtrl(0, kBagSlotTotal, nullptr);
        NpcEscapeLinks().sendNpcClose = [this] { ++talkCloses; };
    }
    ~Mixture() override {
        // The windows go before the list, so none of them can reach a bag list that has been
        // deleted. The pointer is then cleared because it is global and outlives the test.
        manager.reset();
        delete BagList;
        BagList = nullptr;
    }
    InterGibo& G() { return *manager->WindowAs<InterGibo>(S::kInterGibo); }
    // The unique id is 100 plus the slot, so two stacks of the same item stay distinct.
    void Bag(int slot, uint64_t id, int64_t count) {
        BagList->InsertSlot(ItemClass::ItemClassFromId(id, 100 + static_cast<uint64_t>(slot), count,
                                                       static_cast<uint16_t>(slot)),
                            slot);
    }
    // The elixir chosen as a click does: quantity 1.
    void Choose() {
        G().ShowMixture(true);
        G().SelectRecipe(0);
        // Selecting leaves the quantity at 0; this one step up makes it 1.
        G().ChangeQuantity(true);
    }
    // The count is the last field, at 18, so a whole result has 22 bytes and a smaller total cuts
    // into it.
    void Result(int16_t type, uint64_t item, int32_t count, int total = 22) {
        PacketWriter w(7, 6403, total);
        w.U16(8, static_cast<uint16_t>(type)).S64(10, static_cast<int64_t>(item));
        w.U32(18, static_cast<uint32_t>(count));
        const ReceivedPacketScope scope(total);
        G().OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), 0);
    }
    ItemClass* Ingredient(int k) { return AsItem(G().ingredientList->At(k)); }
};

TEST_F(Mixture, ThreePerUnitWithSevenHeldCoversTwoAndMasksTheThird) {
    // The powder lies in two stacks, 4 + 3 = 7. Two units need 6 and are covered, three need 9 and
    // are not; the 10 dew cover all three, so only the powder gets the mark.
    Bag(0, kPowder, 4);
    Bag(1, kPowder, 3);
    Bag(2, kDew, 10);
    Choose();
    EXPECT_EQ(G().owned[0], 7u) << "every stack in the bag counts";
    EXPECT_EQ(G().perUnit[0], 3u);
    EXPECT_EQ(G().quantity, 1u);
    G().OnMessage(1012, 108, 0);
    EXPECT_EQ(G().quantity, 2u);
    EXPECT_FALSE(G().shortFlag);
    G().OnMessage(1012, 108, 0);
    EXPECT_EQ(G().quantity, 3u);
    EXPECT_TRUE(G().shortFlag);
    EXPECT_EQ(Ingredient(0)->extraMark, 1);
    EXPECT_EQ(Ingredient(5)->extraMark, 0);
    G().OnMessage(1012, 108, 0);
    EXPECT_EQ(G().quantity, 3u) << "no plus while short";
    G().OnMessage(1012, 109, 0);
    EXPECT_EQ(G().quantity, 2u);
    EXPECT_FALSE(G().shortFlag);
    EXPECT_EQ(Ingredient(0)->extraMark, 0);
    G().OnMessage(1012, 109, 0);
    G().OnMessage(1012, 109, 0);
    EXPECT_EQ(G().quantity, 1u) << "the quantity stays at least 1";
}

TEST_F(Mixture, TwoShortIngredientsKeepTheFlagUntilBothAreCovered) {
    // 3 powder cover exactly one unit, so the powder is unmarked and the missing dew alone sets
    // the flag.
    Bag(0, kPowder, 3);
    Choose();
    EXPECT_TRUE(G().shortFlag) << "no dew at all";
    EXPECT_EQ(Ingredient(5)->extraMark, 1);
    EXPECT_EQ(Ingredient(0)->extraMark, 0);
    // A minus at quantity 1 changes nothing, so the flag stays and the request button gives a line
    // instead of a packet.
    G().OnMessage(1012, 109, 0);
    lines.clear();
    G().OnMessage(1012, 98, 0);
    EXPECT_EQ(LineTexts(), std::vector<int>{2488});
    EXPECT_TRUE(sent.empty());
}

TEST_F(Mixture, TheRequestAndAResultOfThreeOfFive) {
    Bag(0, kPowder, 30);
    Bag(1, kDew, 30);
    lines.clear();
    G().OnMessage(1012, 98, 0);
    EXPECT_EQ(LineTexts(), std::vector<int>{2484}) << "no recipe chosen";
    Choose();
    // Four steps up from 1 make 5, which needs 15 of the 30 powder and 5 of the 30 dew.
    for (int i = 0; i < 4; ++i)
        G().OnMessage(1012, 108, 0);
    OwnCharacterInfo().money = 100;
    G().OnMessage(1012, 98, 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 22u);
    EXPECT_EQ(Half(sent[0], 2), 6402);
    EXPECT_EQ(Word(sent[0], 6), 11u);
    // The id is below 2 to the power of 32, so its low word is the whole id.
    EXPECT_EQ(Word(sent[0], 10), static_cast<uint32_t>(kElixir));
    EXPECT_EQ(Word(sent[0], 18), 5u);
    lines.clear();
    OwnCharacterInfo().money = 150;  // money that grew gives no line
    Result(1, kElixir, 3);
    EXPECT_EQ(LineTexts(), (std::vector<int>{3202, 1023, 1022}));
    EXPECT_EQ(lines[1].scratch, "Elixir made 3");
    EXPECT_EQ(G().quantity, 0u);
    EXPECT_EQ(G().resultList->At(0), nullptr);
    EXPECT_NE(G().recipeList->At(0), nullptr) << "the recipe list stays";
    lines.clear();
    // One byte less than the full 22.
    Result(1, kElixir, 3, 21);
    EXPECT_TRUE(lines.empty()) << "a cut result changes nothing";
}

TEST_F(Mixture, TheTotalsOfTheSecondRowSitUnderTheirOwnSlots) {
    int x1, y1, x2, y2;
    // Slot 5 begins the second row: its rectangle starts 33 to the right of slot 0's and 51 lower,
    // 288 against 237.
    InterGibo::TotalRect(5, &x1, &y1, &x2, &y2);
    EXPECT_EQ(x1, 100 + 33);
    EXPECT_EQ(y1, 253 + 35);
    InterGibo::TotalRect(0, &x1, &y1, &x2, &y2);
    EXPECT_EQ(x1, 100);
    EXPECT_EQ(y1, 237);
    EXPECT_EQ(y2, 252);
}

TEST_F(Mixture, TheNpcBoxOpensTheFrameForItsChoice) {
    OpenTalk(kSmith);
    // The frame opens on the answer, and the recipe list must be filled by that alone, with no
    // further click.
    Answer(Reply(143, 143, kSmith));
    EXPECT_TRUE(G().MixtureShown());
    EXPECT_NE(G().recipeList->At(0), nullptr);
    EXPECT_EQ(talkCloses, 0);
    manager->CloseTopWindow();
    EXPECT_FALSE(G().MixtureShown()) << "Escape closes the frame";
    EXPECT_EQ(talkCloses, 0) << "without ending the talk";
}

}  // namespace
