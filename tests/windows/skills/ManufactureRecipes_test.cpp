// The recipe lists and the makeable counts of the manufacture window.
#include <gtest/gtest.h>

#include "CraftFixture.h"

namespace {

using fakes::PacketWriter;

constexpr uint64_t kBlade = 1100, kOre = 1200, kWood = 1201, kCoal = 1202;

// Registers the three materials and builds the window. The blade is left to the tests, because its
// materials, class and equipment kind differ between them.
class Recipes : public fakes::CraftFixture {
public:
    Recipes() {
        Item(kOre, "Ore");
        Item(kWood, "Wood");
        Item(kCoal, "Coal");
        Build();
    }
};

TEST_F(Recipes, TheMakeableCountAddsEveryStackOfAMaterialBeforeDividing) {
    const struct {
        std::vector<int64_t> stacks;
        int64_t need;
        int count;
    } cases[] = {
        {{7, 3}, 2, 5},   // each stack on its own would give 3 and 1, hence 1
        {{6, 6}, 10, 1},  // neither stack alone reaches the need
        {{1}, 2, 0},
        {{}, 2, 0},
    };
    for (const auto& c : cases) {
        // The constructor registered three items, so counting on from 3 lets the blade of this
        // case take the place of the previous one instead of adding a second record with the same
        // id.
        nextItem = 3;
        Item(kBlade, "Blade", 1, 3, {{kOre, c.need}, {kWood, 1}});
        for (int s = 0; s < kBagSlotTotal; ++s)
            BagList->RemoveSlot(0);
        int slot = 0;
        for (int64_t n : c.stacks)
            Bag(slot++, kOre, n);
        // One wood is needed and 50 are there, so wood would allow 50 copies and the ore alone
        // decides. For stacks of 7 and 3 with a need of 2 that is 10 / 2 = 5.
        Bag(slot, kWood, 50);
        if (!W().Shown())
            Open();
        Deliver(RecipeList(5939, {{kBlade}}));
        EXPECT_EQ(W().CountMakeable(kBlade), c.count) << c.stacks.size() << " stacks, need " << c.need;
        ItemClass* icon = AsItem(W().recipeList->At(0));
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->extraMark, c.count == 0 ? 1 : 0) << "an unmakeable recipe is darkened";
        std::vector<MaterialRow> rows;
        W().BuildMaterialRows(kBlade, &rows);
        // The rows keep the order of the recipe's materials, ore before wood, which the indices
        // below depend on.
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].name, "Ore");
        EXPECT_EQ(rows[0].needed, c.need);
        int64_t owned = 0;
        for (int64_t n : c.stacks)
            owned += n;
        EXPECT_EQ(rows[0].owned, owned) << "the tooltip shows the same sum";
    }
}

TEST_F(Recipes, AQueuedCopyReservesItsMaterials) {
    Item(kBlade, "Blade", 1, 3, {{kOre, 2}});
    // Four ore at two a copy make 2. The queued copy takes two of them out of the count, which
    // leaves 2 / 2 = 1, although the bag itself still holds all four.
    Bag(0, kOre, 4);
    Open();
    Deliver(RecipeList(5939, {{kBlade}}));
    EXPECT_EQ(W().CountMakeable(kBlade), 2);
    W().QueueRecipe(kBlade);
    ASSERT_NE(QueueAt(0), nullptr);
    EXPECT_EQ(W().CountMakeable(kBlade), 1);
    QueueAt(0)->workState = 2;
    W().MarkMakeable();
    EXPECT_EQ(W().CountMakeable(kBlade), 2) << "a finished copy reserves nothing";
}

TEST_F(Recipes, RatesAreTruncatedAndTheCategoriesFollowTheKindAndTheItemBytes) {
    // The last two arguments are the item class and the equipment kind. Under kind 1 the class
    // picks the category one below it: the blade's class 2 gives categories[1], the shirt's class
    // 5 gives categories[4].
    Item(kBlade, "Blade", 2, 3);
    Item(1101, "Charm", 1, 0);
    Item(1102, "Shirt", 5, 1);
    Item(1103, "Odd", 7, 3);
    Open();
    // Rates arrive in hundredths and are divided by 100 as integers: 250 becomes 2 and 99 becomes
    // 0. Rounding down would make -2 of the -150.
    Deliver(RecipeList(5939, {{kBlade, -150, 250, 99, 3, 40}, {1101}, {1102}, {1103}, {999999}}));
    ASSERT_EQ(W().categories[1].size(), 1u);
    const ManufactureRecipe& r = W().categories[1][0];
    EXPECT_EQ(r.rate1, -1) << "-150 / 100 truncates toward zero";
    EXPECT_EQ(r.rate2, 2);
    EXPECT_EQ(r.rate3, 0);
    EXPECT_EQ(r.group, 3);
    EXPECT_EQ(r.requirement, 40);
    EXPECT_EQ(W().categories[7].size(), 1u) << "kind 1: equipment kind 0 goes to page 2";
    EXPECT_EQ(W().categories[4].size(), 1u) << "kind 1: class 5 of equipment kind 1";
    size_t all = 0;
    for (const auto& c : W().categories)
        all += c.size();
    EXPECT_EQ(all, 3u) << "class 7 and the id without a record are dropped";
    OwnCraftValues().kind = 2;
    // Recipes are sorted when a list arrives, so the kind has to be set before this delivery. The
    // blade now goes to categories[7] whatever its class.
    Deliver(RecipeList(5939, {{1101}, {1102}, {kBlade}}));
    EXPECT_EQ(W().categories[8].size(), 1u) << "kind 2: equipment kind 0 goes to page 3";
    EXPECT_EQ(W().categories[4].size(), 1u) << "kind 2: equipment kind 1 sorts by class";
    EXPECT_EQ(W().categories[7].size(), 1u) << "kind 2: equipment kind 3 goes to page 2";
}

TEST_F(Recipes, AMoreListAppendsASecondListReplacesAndTheCatalystsStay) {
    Item(kBlade, "Blade");
    Item(1101, "Axe");
    Open();
    Deliver(RecipeList(5939, {{kBlade, 100, 100, 100, 1, 7}}, {{kCoal, 1, 500, 200}}));
    // Coal is listed a second time, now with group 2 and other bonuses. Both entries are kept, and
    // the order of arrival matters for the lookup further down.
    Deliver(RecipeList(5940, {{1101, 100, 100, 100, 1, 9}}, {{kCoal, 2, 900, 900}}));
    ASSERT_EQ(W().categories[0].size(), 2u);
    EXPECT_EQ(W().categories[0][1].requirement, 0) << "the more list sends no requirement";
    Deliver(RecipeList(5939, {{1101}}));
    ASSERT_EQ(W().categories[0].size(), 1u);
    EXPECT_EQ(W().categories[0][0].record.Id(), 1101u);
    // The replacing list named no catalysts, yet both earlier entries are still there: a new 5939
    // replaces the recipes only.
    ASSERT_EQ(W().catalysts.size(), 2u);
    EXPECT_EQ(W().catalysts[0].bonus1, 5);
    // The first entry with the id decides: group 1, not 2.
    Deliver(RecipeList(5939, {{kBlade, 100, 100, 100, 1}}));
    Bag(0, kCoal, 1);
    EXPECT_TRUE(W().HasCatalystFor(kBlade));
}

TEST_F(Recipes, OneHundredAndOneRecipesShowTheFirstHundredTheHundredthInSlotZero) {
    std::vector<Recipe> list;
    for (int i = 0; i < 101; ++i) {
        Item(5000 + static_cast<uint64_t>(i), "R");
        list.push_back({5000 + static_cast<uint64_t>(i)});
    }
    Open();
    Deliver(RecipeList(5939, list));
    EXPECT_EQ(W().categories[0].size(), 101u);
    EXPECT_EQ(W().recipeList->CountItems(), 100);
    // The list fills from the back: recipe index i goes to slot 99 - i. Index 99, id 5099, lands
    // in slot 0 and index 0, id 5000, in slot 99, while index 100 gets no slot but stays in its
    // category.
    EXPECT_EQ(W().recipeList->At(0)->itemId, 5099u);
    EXPECT_EQ(W().recipeList->At(99)->itemId, 5000u);
}

TEST_F(Recipes, ShortOrOverCountedListsChangeNothing) {
    Item(kBlade, "Blade");
    Open();
    Deliver(RecipeList(5939, {{kBlade}}));
    // The full list has two blades against the one already shown, so accepting even part of a cut
    // packet could be seen in the count. The head takes 8 bytes and a recipe 20: 27 is one byte
    // short of the first recipe's end, and 48 is right behind the second.
    auto full = RecipeList(5939, {{kBlade}, {kBlade}}, {{kCoal, 1, 0, 0}});
    // Cut in the head, in a recipe, before the catalyst count, in the catalyst.
    for (size_t cut : {size_t{7}, size_t{27}, size_t{48}, full.size() - 1}) {
        std::vector<uint8_t> b(full.begin(), full.begin() + static_cast<long>(cut));
        Deliver(b);
        EXPECT_EQ(W().categories[0].size(), 1u) << "cut at " << cut;
        EXPECT_TRUE(W().catalysts.empty());
    }
    auto negative = RecipeList(5939, {});
    // Bytes 6 and 7 are the recipe count. Set to 0xFF they read as -1 signed or 65535 unsigned,
    // and neither fits the bytes that follow.
    negative[6] = 0xFF;
    negative[7] = 0xFF;
    Deliver(negative);
    EXPECT_EQ(W().categories[0].size(), 1u);
}

}  // namespace
