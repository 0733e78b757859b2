// The manufacture window: opening through the server, the tabs and lists, catalysts, the make
// queue's steps, results and motions, and the cancel.
#include <gtest/gtest.h>

#include "CraftFixture.h"
#include "app/Cursor.h"
#include "framework/GameGlobals.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"

namespace {

using fakes::PacketWriter;

constexpr uint64_t kBlade = 1100, kAxe = 1101, kOre = 1200, kStone = 1300, kScrap = 1400;

// Gives the blade and the axe a need of one ore each and puts 20 ore into slot 0, so the tests
// never run short of material. The two texts carry conversions because the window fills in the
// item name and the rates.
class Manufacture : public fakes::CraftFixture {
public:
    Manufacture() {
        Item(kBlade, "Blade", 1, 3, {{kOre, 1}});
        Item(kAxe, "Axe", 1, 3, {{kOre, 1}});
        Item(kOre, "Ore");
        Item(kStone, "Stone");
        Item(kScrap, "Scrap", 3, 3);
        SetText(2512, "made %s");
        SetText(3914, "rates %d and %d");
        Build();
        Bag(0, kOre, 20);
    }
    // Sends a 5939 list, which replaces the recipes shown before; it does not open the window.
    void Recipes(std::vector<Recipe> list, std::vector<Catalyst> catalysts = {}) {
        Deliver(RecipeList(5939, std::move(list), std::move(catalysts)));
    }
};

TEST_F(Manufacture, OpeningIsRefusedWithoutAKindOrOnTheClosedMapsAndNeedsTheServersYes) {
    const struct {
        int kind, mapNumber, text;
    } refused[] = {{0, 101, 2496}, {1, 9101, 40}, {1, 9201, 40}};
    // The first case fails on the missing kind although its map is open, the other two on the map
    // although the kind is valid.
    for (const auto& c : refused) {
        lines.clear();
        OwnCraftValues().kind = static_cast<uint16_t>(c.kind);
        map = c.mapNumber;
        W().RequestToggle();
        EXPECT_EQ(LineTexts(), std::vector<int>{c.text});
        EXPECT_TRUE(Sent(144).empty()) << "a refused open sends nothing";
    }
    OwnCraftValues().kind = 1;
    map = 101;
    lines.clear();
    W().RequestToggle();
    ASSERT_EQ(Sent(144).size(), 1u);
    EXPECT_EQ(Sent(144)[0].size(), 30u);
    EXPECT_EQ(U32At(Sent(144)[0], 6), 110u);
    // The answer repeats the request and adds a result. Only a result equal to the request, 110
    // here, opens the window; 0 refuses it, and the interaction lock is not taken.
    OpenAnswer(110, 0);
    EXPECT_EQ(LineTexts(), std::vector<int>{40});
    EXPECT_FALSE(W().Shown());
    EXPECT_EQ(InteractionLock, 0);
    OpenAnswer(110, 110);
    EXPECT_TRUE(W().Shown());
    EXPECT_EQ(InteractionLock, 1);
    // Toggling a shown window merely sends the wish to close. The window and its lock stay until
    // the server answers 111.
    W().RequestToggle();
    ASSERT_EQ(Sent(144).size(), 2u);
    EXPECT_EQ(U32At(Sent(144)[1], 6), 111u) << "a shown window asks to close";
    OpenAnswer(111, 111);
    EXPECT_FALSE(W().Shown());
    EXPECT_EQ(InteractionLock, 0);
    EXPECT_EQ(States().back(), (std::pair{2, 0}));
}

TEST_F(Manufacture, KindThreeHasOneTabAndTheSliderChoosesTheFirstRow) {
    OwnCraftValues().kind = 3;
    Open();
    EXPECT_TRUE(W().tabs[0]->visible);
    for (int i = 1; i < 8; ++i)
        EXPECT_FALSE(W().tabs[i]->visible) << i;
    // Message 1012 is a button press with the button's number as its second argument.
    W().OnMessage(1012, 12, 0);
    EXPECT_EQ(W().category, 0) << "kind 3 ignores the other tabs";
    OwnCraftValues().kind = 1;
    std::vector<Recipe> twenty;
    for (int i = 0; i < 20; ++i) {
        Item(6000 + static_cast<uint64_t>(i), "R");
        twenty.push_back({6000 + static_cast<uint64_t>(i)});
    }
    // After the change of kind the window is closed and opened again, through the server as usual,
    // before the tabs are checked for kind 1.
    W().OnMessage(1012, 111, 0);
    OpenAnswer(111, 111);
    Open();
    EXPECT_TRUE(W().tabs[6]->visible);
    EXPECT_FALSE(W().tabs[7]->visible);
    Recipes(twenty);
    W().recipeSlider->SetPos(0);
    // SetPos only places the slider; the window learns of it through the message, so both are
    // needed.
    W().OnMessage(UiMessageKind::kSliderMovedV, 0, 0);
    EXPECT_TRUE(W().recipeList->slots[0].inUse);
    EXPECT_FALSE(W().recipeList->slots[4].inUse);
    EXPECT_STREQ(W().recipeNames[0]->GetText(), "R");
    W().recipeSlider->SetPos(100);
    W().OnMessage(UiMessageKind::kSliderMovedV, 100, 0);
    // inUse follows the rows on screen and not the contents: slot 19 holds a recipe but is
    // scrolled away, whereas slot 50 is on screen and empty. Four rows show at a time, 0 to 3 at
    // position 0 and 50 to 53 at position 100.
    EXPECT_FALSE(W().recipeList->slots[19].inUse);
    EXPECT_TRUE(W().recipeList->slots[50].inUse) << "row 50 is the first shown";
    EXPECT_TRUE(W().recipeList->slots[53].inUse);
    EXPECT_STREQ(W().recipeNames[0]->GetText(), "") << "rows 50..53 are empty";
}

TEST_F(Manufacture, ACatalystOpensItsSubWindowBoostsTheRatesAndACancelQueuesThePlainRecipe) {
    Open();
    // The blade's rates are 90, 10 and 5 in group 4. The stone, also of group 4, adds 20 to the
    // first two and 3 to the third, which gives 110 cut to 100, then 30 and 8. The scrap belongs
    // to group 9 and does not fit.
    Recipes({{kBlade, 9000, 1000, 500, 4}}, {{kStone, 4, 2000, 300}, {kScrap, 9, 100, 100}});
    ItemClass* stone = Bag(1, kStone, 1);
    Bag(2, kScrap, 1);
    W().QueueRecipe(kBlade);
    EXPECT_TRUE(W().catalystFrame->visible) << "an unreserved catalyst of the group is held";
    // The recipe waits in the sub-window until the player accepts or cancels; nothing is queued
    // before that.
    EXPECT_EQ(QueueAt(0), nullptr);
    lines.clear();
    W().DropCatalyst(kScrap, 2);
    EXPECT_EQ(LineTexts(), std::vector<int>{3917}) << "another group is refused";
    EXPECT_EQ(W().catalystList->At(0), nullptr);
    W().DropCatalyst(kStone, 1);
    EXPECT_EQ(stone->inUseMark, 1);
    const ItemClass* boosted = AsItem(W().catalystRecipeList->At(0));
    ASSERT_NE(boosted, nullptr);
    EXPECT_EQ(boosted->recipeValueA, 100) << "90 + 20 stops at 100";
    EXPECT_EQ(boosted->recipeValueB, 30) << "rate 2 still gets the whole bonus";
    EXPECT_EQ(boosted->recipeValueC, 8);
    EXPECT_STREQ(W().catalystTexts[0]->GetText(), "rates 100 and 30");
    // Button 20 cancels the sub-window and button 19 accepts it.
    W().OnMessage(1012, 20, 0);
    EXPECT_FALSE(W().catalystFrame->visible);
    ASSERT_NE(QueueAt(0), nullptr);
    EXPECT_EQ(QueueAt(0)->recipeValueA, 90) << "the cancel queues the plain values";
    EXPECT_EQ(stone->inUseMark, 0) << "and releases the catalyst";
    EXPECT_EQ(W().queueCatalysts[0].itemId, 0u);
    // Accepted by the server: the boosted copy with its catalyst.
    W().QueueRecipe(kBlade);
    W().DropCatalyst(kStone, 1);
    W().OnMessage(1012, 19, 0);
    ASSERT_EQ(Sent(5958).size(), 1u);
    EXPECT_EQ(U64At(Sent(5958)[0], 14), kStone);
    // Accepting only sends the request. The boosted copy enters the queue when the server answers
    // 1, into slot 1 because the plain copy from the cancel still holds slot 0.
    Result(5959, 1);
    ASSERT_NE(QueueAt(1), nullptr);
    EXPECT_EQ(QueueAt(1)->recipeValueA, 100);
    EXPECT_EQ(W().queueCatalysts[1].itemId, kStone);
    EXPECT_EQ(W().queueCatalysts[1].bagSlot, 1);
}

// The rate texts are data: both numbers of text 3914 go in wherever its conversions stand, and
// a text whose conversions do not fit its numbers is shown as it is.
TEST_F(Manufacture, TheRateTextsTakeTheirNumbersWhereverTheirConversionsStand) {
    // A width is kept, so 90 in %3d gets a leading blank. In the second text the %% is a literal
    // sign, so the d after it is no conversion and the 10 goes to the last %d. In the third, %s
    // does not fit a number and the bonus text asks for two numbers where there is one.
    const struct {
        const char* rates;
        const char* bonus;
        const char* shownRates;
        const char* shownBonus;
    } cases[] = {
        {"rates %3d and %d%%", "bonus %d%%", "rates  90 and 10%", "bonus 2%"},
        {"%d%%d, %d", "%d", "90%d, 10", "2"},
        {"rates %s and %d", "bonus %d %d", "rates %s and %d", "bonus %d %d"},
    };
    Open();
    // No catalyst is dropped in this test, so the texts show the plain values 90, 10 and 2. The 2
    // is the recipe's own third rate, 200 / 100, not the stone's 3.
    Recipes({{kBlade, 9000, 1000, 200, 4}}, {{kStone, 4, 2000, 300}});
    Bag(1, kStone, 1);
    for (const auto& c : cases) {
        SetText(3914, c.rates);
        SetText(3915, c.bonus);
        W().QueueRecipe(kBlade);
        ASSERT_TRUE(W().catalystFrame->visible);
        EXPECT_STREQ(W().catalystTexts[0]->GetText(), c.shownRates) << c.rates;
        EXPECT_STREQ(W().catalystTexts[1]->GetText(), c.shownBonus) << c.bonus;
        W().OnMessage(1012, 20, 0);
        // The cancel has just queued the plain recipe; taking it out lets the next case start with
        // an empty queue.
        W().RemoveFromQueue(0);
    }
}

TEST_F(Manufacture, TheMaterialsPageRunsItsItemsOneAfterTheOtherAndTheFirstFailureStops) {
    Open();
    W().frame->OnMessage(UiMessageKind::kSelectPage, 1, 0);
    EXPECT_TRUE(inventoryShown) << "the materials page opens the inventory";
    for (int i = 0; i < 3; ++i) {
        // Each copy has its own serial, 900 to 902, which is how the create requests below are
        // told apart.
        ItemClass* copy = ItemClass::ItemClassFromId(kScrap, 900 + static_cast<uint64_t>(i), 1,
                                                     static_cast<uint16_t>(10 + i));
        W().materialList->InsertSlot(copy, i);
    }
    sent.clear();
    W().OnMessage(1012, 1, 0);
    ASSERT_EQ(Sent(5938).size(), 1u);
    EXPECT_EQ(States(), (std::vector<std::pair<int, int>>{{1, 4}}));
    Tick(1000);
    EXPECT_TRUE(Sent(5936).empty()) << "the step takes 2,000 ms";
    // Ticks add up: 1,000 and 1,100 ms make 2,100, past the 2,000 of the step.
    Tick(1100);
    ASSERT_EQ(Sent(5936).size(), 1u);
    EXPECT_EQ(U64At(Sent(5936)[0], 6), 900u);
    Tick(10);
    EXPECT_EQ(Sent(5936).size(), 1u) << "one create request per finished step";
    // On this page a good result starts the next item directly, with no ContinueQueue in between
    // as the recipe queue needs.
    Result(5937, 1);
    EXPECT_EQ(Sent(5938).size(), 2u) << "the next item starts at once";
    Tick(2100);
    ASSERT_EQ(Sent(5936).size(), 2u);
    EXPECT_EQ(U64At(Sent(5936)[1], 6), 901u);
    lines.clear();
    Result(5937, -1);
    EXPECT_EQ(LineTexts(), std::vector<int>{2485});
    EXPECT_FALSE(W().IsMaking());
    // The failed item, serial 901, went in at slot 1 and now stands at slot 0, because the
    // finished one left the list and the rest moved up.
    EXPECT_EQ(AsItem(W().materialList->At(0))->workState, 0) << "the failed item is idle again";
    EXPECT_EQ(States().back(), (std::pair{1, 7}));
    Tick(5000);
    EXPECT_EQ(Sent(5936).size(), 2u) << "the chain stopped";
}

TEST_F(Manufacture, AMakeBelowTheAllowanceIsRefusedAndAPageSwitchStopsARunningStep) {
    Open();
    // The last number is the allowance the recipe requires. At 49 the make is refused before
    // anything is sent, at 50 it starts, so the limit itself is enough.
    Recipes({{kBlade, 100, 100, 100, 0, 50}});
    W().QueueRecipe(kBlade);
    OwnCraftValues().allowance = 49;
    sent.clear();
    lines.clear();
    W().OnMessage(1012, 1, 0);
    EXPECT_EQ(LineTexts(), std::vector<int>{3920});
    EXPECT_TRUE(sent.empty());
    OwnCraftValues().allowance = 50;
    W().OnMessage(1012, 1, 0);
    ASSERT_EQ(Sent(5943).size(), 1u);
    EXPECT_EQ(U64At(Sent(5943)[0], 6), kBlade);
    EXPECT_EQ(QueueAt(0)->workState, 1);
    EXPECT_TRUE(W().IsMaking());
    // Choosing the other page puts the running copy back to idle but leaves it in the queue, and
    // state (2, 0) ends the motion.
    W().frame->OnMessage(UiMessageKind::kSelectPage, 1, 0);
    EXPECT_EQ(QueueAt(0)->workState, 0);
    EXPECT_FALSE(W().IsMaking());
    EXPECT_EQ(States().back(), (std::pair{2, 0}));
}

TEST_F(Manufacture, AQueueRunsWithItsMotionsAndResultMinusElevenKeepsMaking) {
    Open();
    Recipes({{kBlade}, {kAxe}});
    W().QueueRecipe(kBlade);
    W().QueueRecipe(kAxe);
    sent.clear();
    W().OnMessage(1012, 1, 0);
    EXPECT_EQ(States(), (std::vector<std::pair<int, int>>{{1, 1}}));
    // A recipe step takes longer than a material step: nothing is sent after 9,000 ms, and the
    // create request is out at 10,100.
    Tick(9000);
    EXPECT_TRUE(Sent(5941).empty());
    Tick(1100);
    ASSERT_EQ(Sent(5941).size(), 1u);
    EXPECT_EQ(U64At(Sent(5941)[0], 6), kBlade);
    Result(5942, -11);
    EXPECT_TRUE(W().IsMaking());
    EXPECT_EQ(States().back(), (std::pair{1, 10})) << "motion 33";
    EXPECT_EQ(CraftMotionOfKind(10), 33);
    // The result has come but the motion is still playing, so time alone must not send another
    // request for the same recipe.
    Tick(10);
    EXPECT_EQ(Sent(5941).size(), 1u) << "no second create request";
    // The motion's end continues the queue: the next recipe runs.
    W().ContinueQueue();
    ASSERT_NE(QueueAt(0), nullptr);
    EXPECT_EQ(QueueAt(0)->itemId, kAxe);
    EXPECT_EQ(QueueAt(0)->workState, 1);
    // Starting the axe began a new step, so the full time has to pass again before its create
    // request.
    Tick(10100);
    ASSERT_EQ(Sent(5941).size(), 2u);
    Result(5942, 1);
    EXPECT_EQ(chat.back(), "made Axe");
    EXPECT_EQ(States().back(), (std::pair{1, 8}));
    // With the last recipe done there is nothing left to start: the queue is empty, making ends,
    // and state (2, 0) is sent.
    W().ContinueQueue();
    EXPECT_EQ(QueueAt(0), nullptr);
    EXPECT_FALSE(W().IsMaking());
    EXPECT_EQ(States().back(), (std::pair{2, 0}));
}

TEST_F(Manufacture, ARefusedMakeReturnsItsSlotToIdleAndKeepsTheBag) {
    Open();
    Recipes({{kBlade}});
    W().QueueRecipe(kBlade);
    W().OnMessage(1012, 1, 0);
    Tick(10100);
    Result(5942, -30);
    EXPECT_EQ(QueueAt(0)->workState, 0) << "Make retries it";
    EXPECT_FALSE(W().IsMaking());
    // The ore is neither used up nor left reserved after a refusal: the one stack still counts 20
    // and carries no mark, so the same recipe can be started again.
    EXPECT_EQ(BagList->CountItems(), 1);
    EXPECT_EQ(AsItem(BagList->At(0))->GetCount(), 20);
    EXPECT_EQ(AsItem(BagList->At(0))->inUseMark, 0);
    // A short result changes nothing.
    W().OnMessage(1012, 1, 0);
    Tick(10100);
    // Without a complete result the window can neither finish nor fail the step, so it goes on
    // waiting.
    PacketWriter cut(7, 5942, 8);
    Deliver(cut);
    EXPECT_TRUE(W().IsMaking());
}

TEST_F(Manufacture, ACancelWhileMakingPlaysTheCancelMotionAndItsEndClosesThroughTheServer) {
    Open();
    Recipes({{kBlade}});
    W().QueueRecipe(kBlade);
    W().OnMessage(1012, 1, 0);
    sent.clear();
    lines.clear();
    // Button 2 stops the step first and keeps the window open for the cancel motion. The request
    // to close follows when that motion ends, which the direct call of CloseOrCancel stands for.
    W().OnMessage(1012, 2, 0);
    EXPECT_EQ(LineTexts(), std::vector<int>{203});
    ASSERT_EQ(Sent(5943).size(), 1u);
    // Packet 5943 both starts and cancels a step: a recipe id starts it, 0 cancels it.
    EXPECT_EQ(U64At(Sent(5943)[0], 6), 0u) << "the running step is cancelled";
    EXPECT_EQ(States(), (std::vector<std::pair<int, int>>{{1, 11}})) << "motion 34";
    EXPECT_EQ(effectOffs, 1);
    EXPECT_TRUE(Sent(144).empty());
    EXPECT_TRUE(W().Shown());
    W().CloseOrCancel();  // the cancel motion ended
    ASSERT_EQ(Sent(144).size(), 1u);
    EXPECT_EQ(U32At(Sent(144)[0], 6), 111u);
}

// The slot code's clicks: the window's lists take them once it is shown (a recipe is picked
// up), and a queued recipe dropped onto no list leaves the queue with its catalyst record, the
// records below moving up with their slots and the catalyst going back to the bag.
TEST_F(Manufacture, ClicksPickARecipeUpAndAQueuedOneDroppedOntoNoListTakesItsCatalystAlong) {
    Cursor hand;
    ASSERT_EQ(TheCursor(), &hand);
    Open();
    Recipes({{kBlade, 5000, 1000, 200, 4}, {kAxe}}, {{kStone, 4, 2000, 300}});
    ItemClass* stone = Bag(1, kStone, 1);
    // Clicks 5 pixels inside a slot, adding the slot's offset to the position of its parent. The
    // hovered index is set separately and decides whether the click counts as over a slot, so the
    // same point can stand for a drop onto no list.
    auto press = [&](ListCtrl* list, int slot, bool overSlot) {
        const ListSlot& r = list->slots[slot];
        shell.mouseX = *r.parentX + r.x + 5;
        shell.mouseY = *r.parentY + r.y + 5;
        SetHoveredObjectIndex(overSlot ? 3 : kNoSlot);
        list->OnMessage(UiMessageKind::kPress, 120, 0);
    };
    // The list shows the recipes last-first: the axe in row 0.
    press(W().recipeList, 0, true);
    ASSERT_EQ(hand.draggedObject, W().recipeList->At(0)) << "the shown window's list takes the click";
    // Pressing the queue with a recipe in hand drops it there. The axe matches no catalyst group,
    // so it is queued without the sub-window.
    press(W().queueList, 0, true);
    ASSERT_NE(QueueAt(0), nullptr);
    EXPECT_EQ(QueueAt(0)->itemId, kAxe);
    W().QueueRecipe(kBlade);
    W().DropCatalyst(kStone, 1);
    W().OnMessage(1012, 19, 0);
    Result(5959, 1);
    ASSERT_NE(QueueAt(1), nullptr);
    ASSERT_EQ(W().queueCatalysts[1].itemId, kStone);
    ASSERT_EQ(stone->inUseMark, 1);
    // The plain axe leaves: the blade and its catalyst record move up together.
    press(W().queueList, 0, true);
    // The first press only picks the axe up, and it keeps its place in the queue until it is
    // dropped over no slot.
    ASSERT_EQ(hand.draggedObject, QueueAt(0));
    press(W().queueList, 0, false);
    EXPECT_EQ(hand.draggedObject, nullptr);
    ASSERT_NE(QueueAt(0), nullptr);
    EXPECT_EQ(QueueAt(0)->itemId, kBlade);
    EXPECT_EQ(W().queueCatalysts[0].itemId, kStone) << "the record moved up with its slot";
    EXPECT_EQ(W().queueCatalysts[0].bagSlot, 1);
    EXPECT_EQ(W().queueCatalysts[1].itemId, 0u);
    EXPECT_EQ(stone->inUseMark, 1) << "still reserved for the blade";
    // The blade leaves too: nothing holds its catalyst any more.
    press(W().queueList, 0, true);
    press(W().queueList, 0, false);
    EXPECT_EQ(QueueAt(0), nullptr);
    EXPECT_EQ(W().queueCatalysts[0].itemId, 0u);
    EXPECT_EQ(stone->inUseMark, 0) << "the catalyst goes back to the bag";
    // The hovered index is global, so it is put back here and does not leak into later tests.
    SetHoveredObjectIndex(kNoSlot);
}

TEST_F(Manufacture, MakeStateNotificationsPlayOnTheNamedCharacter) {
    PacketWriter w(7, 5953, 10);
    // The character to animate is the id at 6, which is 31, not the 7 in the packet's head. The
    // next two bytes give the rest of the motion, and the 9-byte packet lacks the last of them, so
    // one motion is expected from two packets.
    w.U16(6, 31).U8(8, 1).U8(9, 10);
    Deliver(w);
    PacketWriter cut(7, 5953, 9);
    Deliver(cut);
    EXPECT_EQ(motions, (std::vector<fakes::Motion>{{31, 1, 10}}));
}

}  // namespace
