// The smith's enchant window over the real inventory: its go and cancel requests, the answer
// table (sub-command and result to text, slots and bag marks), the placements the server
// accepts or refuses, the cost and count lines, cash mode and its end, the benefit icon and the
// premium offer's hold on the buttons.
#include "EnhanceFixture.h"

#include "ui/InterStatic.h"
#include "windows/npcservice/InterNPCEnchant.h"
#include "windows/npcservice/UpgradeBands.h"
#include "windows/slots/SlotLinks.h"

namespace enhancetest {
namespace {

constexpr uint64_t kEnchantStone = 800000003, kExtra = 4101;

class NpcEnchantTest : public EnhanceTest {
public:
    InterNPCEnchant* window = nullptr;
    NpcEnchantTest() {
        for (int n : {264, 265, 267, 878, 1353, 2443, 2444, 3543, 4200, 4491})
            SetText(n, ("<" + std::to_string(n) + ">").c_str());
        SetText(2120, "count %d");
        Item(kEnchantStone, "EnchantStone", 10, 0);
        Item(kExtra, "Extra", 11, 0);
        window = new InterNPCEnchant(manager.get());
    }
    ~NpcEnchantTest() override {
        delete window;
        window = nullptr;
    }
    void Open() {
        Bag({{6, invtest::kSword, 1, 13}, {7, kEnchantStone, 1, 14}, {8, kExtra, 1, 15}});
        window->ShowAtNpc(2, 40, 50);
        sent.clear();
        lines.clear();
    }
    // The item and the stone placed by the server's answers.
    void PlaceBoth() {
        Forward(*window, Answer(21, 1, 6, invtest::kSword, 1500, 3));
        Forward(*window, Answer(22, 1, 7, kEnchantStone));
        units.clear();
        premium.clear();
    }
    bool Logged(const std::string& text) const {
        for (const std::string& l : log.Lines())
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::vector<uint32_t> UpgradeSubs() const {
        std::vector<uint32_t> out;
        for (const auto& p : Sent(80))
            out.push_back(W16(p, 6));
        return out;
    }
};

TEST_F(NpcEnchantTest, GoAndCancelAskOnlyWithWhatTheirRequestsNeed) {
    Open();
    window->OnMessage(1012, 99, 0);  // cancel with every slot empty
    EXPECT_TRUE(sent.empty());
    Forward(*window, Answer(21, 1, 6, invtest::kSword));
    window->OnMessage(1012, 98, 0);  // go without a stone
    EXPECT_TRUE(Sent(80).empty());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, 878);
    EXPECT_EQ(lines[0].colour, 12);
    Forward(*window, Answer(22, 1, 7, kEnchantStone));
    window->OnMessage(1012, 98, 0);
    window->OnMessage(1012, 99, 0);
    EXPECT_EQ(UpgradeSubs(), (std::vector<uint32_t>{20, 29}));
    ASSERT_EQ(Sent(80)[0].size(), 110u);
    EXPECT_EQ(W16(Sent(80)[0], 0), 0u);    // no id word outside cash mode
    EXPECT_EQ(W16(Sent(80)[0], 4), 104u);  // the size word
}

TEST_F(NpcEnchantTest, TheAnswerTableGivesTextSlotsAndMarks) {
    struct Case {
        uint16_t sub, result;
        int text;     // the chat line, 0 for none
        bool cleared; // the placed item and stone given back
    };
    const Case cases[] = {
        {20, 0, 264, true},   {20, 1, 265, true},  {29, 1, 0, true},    {21, 3, 270, true},
        {22, 4, 271, true},   {22, 5, 272, false}, {21, 8, 273, false}, {20, 9, 274, false},
        {21, 12, 1353, false}, {23, 13, 1353, false}, {20, 14, 2444, true}, {20, 15, 3543, false},
        {21, 20, 4200, false}, {21, 21, 4491, false}, {20, 30, 387, true}, {20, 77, 0, false},
        {22, 0, 0, false},
        // Another window's band (the aging's go) and an unknown sub-command change nothing.
        {10, 1, 0, false},    {24, 3, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.sub) + "/" + std::to_string(c.result));
        Open();
        PlaceBoth();
        Forward(*window, Answer(c.sub, c.result, 6, invtest::kSword));
        if (c.text) {
            ASSERT_EQ(units.size(), 1u);
            EXPECT_EQ(units[0], "<" + std::to_string(c.text) + ">");
        } else {
            EXPECT_TRUE(units.empty());
        }
        EXPECT_EQ(window->itemGrid->At(0) == nullptr, c.cleared);
        EXPECT_EQ(window->stoneGrid->At(0) == nullptr, c.cleared);
        EXPECT_EQ(MarkOf(BagList, 6), c.cleared ? 0 : 1);
        EXPECT_EQ(MarkOf(BagList, 7), c.cleared ? 0 : 1);
        window->ShowAtNpc(0, 0, 0);
        EXPECT_EQ(MarkOf(BagList, 6), 0);
    }
}

TEST_F(NpcEnchantTest, PlacementsFillTheirSlotsAndARefusalLeavesTheBagItemFree) {
    Open();
    // A refused placement: no icon, the bag item not drawn as in use.
    Forward(*window, Answer(21, 5, 6, invtest::kSword));
    EXPECT_EQ(window->itemGrid->At(0), nullptr);
    EXPECT_EQ(MarkOf(BagList, 6), 0);
    Forward(*window, Answer(21, 1, 6, invtest::kSword, 1234567, 3));
    ASSERT_NE(window->itemGrid->At(0), nullptr);
    EXPECT_EQ(window->itemGrid->At(0)->itemId, invtest::kSword);
    EXPECT_EQ(MarkOf(BagList, 6), 1);
    EXPECT_EQ(std::string(window->costText->GetText()), "1,234,567");
    EXPECT_EQ(std::string(window->countText->GetText()), "3");
    EXPECT_EQ(premium, std::vector<std::string>{"try offer"});
    Forward(*window, Answer(23, 1, 8, kExtra));
    EXPECT_EQ(window->extraGrid->At(0)->itemId, kExtra);
    EXPECT_EQ(window->cashGrid->At(0), nullptr);
    // A bag slot past the bag's range only logs the window's line; the icon is still placed.
    Forward(*window, Answer(22, 1, 200, kEnchantStone));
    EXPECT_TRUE(Logged("NPCEnchant SetItemMask  slot error :200"));
    EXPECT_EQ(window->stoneGrid->At(0)->itemId, kEnchantStone);
    EXPECT_EQ(MarkOf(BagList, 7), 0);
    // An answer too short for the fields the window reads is no answer.
    Forward(*window, Answer(29, 1, 0, 0, 0, 0, 60));
    EXPECT_NE(window->itemGrid->At(0), nullptr);
    // Closing gives everything back.
    window->ShowAtNpc(0, 0, 0);
    EXPECT_EQ(MarkOf(BagList, 6), 0);
    EXPECT_EQ(MarkOf(BagList, 8), 0);
    EXPECT_EQ(window->itemGrid->At(0), nullptr);
}

TEST_F(NpcEnchantTest, AGoAnswerIsFollowedByItsCostOrElseItsCountLine) {
    struct Case {
        int64_t cost;
        uint32_t count;
        size_t sysLines;
        const char* scratch;
    };
    const Case cases[] = {{0, 0, 0, ""}, {2500, 4, 1, "2500<833>"}, {0, 7, 1, "count 7"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scratch);
        Open();
        PlaceBoth();
        voices.numbers.clear();
        Forward(*window, Answer(20, 1, 6, invtest::kSword, c.cost, c.count));
        EXPECT_EQ(units, std::vector<std::string>{"<265>"});
        ASSERT_EQ(lines.size(), c.sysLines);
        if (c.sysLines) {
            EXPECT_EQ(lines[0].scratch, c.scratch);
            EXPECT_EQ(lines[0].colour, 9);
        }
        // The voice follows the given seed: 16 + (5's first draw mod 3).
        ASSERT_EQ(voices.numbers.size(), 1u);
        EXPECT_GE(voices.numbers[0], 16);
        EXPECT_LE(voices.numbers[0], 18);
        window->ShowAtNpc(0, 0, 0);
    }
}

TEST_F(NpcEnchantTest, CashModeAsksOpensAndEndsWithTheWindowAfterItsGo) {
    Bag({{3, 1008000041, 1, 11}, {6, invtest::kSword, 1, 13}, {7, kEnchantStone, 1, 14},
         {9, kOptionCharm, 1, 16}});
    window->RequestOpen(3, kCashFromBag);
    ASSERT_EQ(Sent(144).size(), 1u);
    EXPECT_EQ(W32(Sent(144)[0], 6), kEnchantCashTalk);
    EXPECT_EQ(Sent(144)[0].size(), 30u);
    EXPECT_EQ(premium, std::vector<std::string>{"kind 105"});
    // Another character's reply is not this window's.
    Forward(*window, Reply(105, 999));
    EXPECT_FALSE(window->Shown());
    Forward(*window, Reply(105));
    ASSERT_TRUE(window->Shown());
    EXPECT_EQ(window->cashMode, 1);
    EXPECT_EQ(window->CashItemId(), 1008000041u);
    EXPECT_EQ(MarkOf(BagList, 3), 1);
    EXPECT_EQ(MarkOf(BagList, 9), 1);
    EXPECT_EQ(MarkOf(BagList, 6), 0);
    PlaceBoth();
    sent.clear();
    window->OnMessage(1012, 98, 0);
    ASSERT_EQ(UpgradeSubs(), std::vector<uint32_t>{140});
    EXPECT_EQ(W32(Sent(80)[0], 10), 3u);
    EXPECT_EQ(W64(Sent(80)[0], 14), 1008000041u);
    sent.clear();
    // A refusal in cash mode has its own text, and still ends the mode with the window.
    Forward(*window, Answer(140, 9, 6, invtest::kSword));
    EXPECT_EQ(units, std::vector<std::string>{"<2443>"});
    EXPECT_FALSE(window->Shown());
    EXPECT_EQ(window->cashMode, 0);
    ASSERT_EQ(UpgradeSubs(), std::vector<uint32_t>{149});
    EXPECT_EQ(W16(Sent(80)[0], 0), static_cast<uint16_t>(ownId));
    EXPECT_EQ(W64(Sent(80)[0], 14), 1008000041u);
    EXPECT_EQ(MarkOf(BagList, 3), 0);
}

TEST_F(NpcEnchantTest, ACashItemFromThePetsBagEndsWithThePetsId) {
    PetItem(2, 1008000137);
    window->RequestOpen(2, kCashFromPetBag);
    Forward(*window, Reply(105));
    ASSERT_TRUE(window->Shown());
    sent.clear();
    window->OnMessage(1012, 97, 0);  // the close button in cash mode closes at once
    EXPECT_FALSE(window->Shown());
    ASSERT_EQ(UpgradeSubs(), std::vector<uint32_t>{149});
    EXPECT_EQ(W16(Sent(80)[0], 0), static_cast<uint16_t>(petOwnerId));
    EXPECT_EQ(W64(Sent(80)[0], 14), 1008000137u);
}

TEST_F(NpcEnchantTest, TheBenefitIconStaysThroughOpeningClearingAndClosing) {
    PremiumServiceFlag = 1;
    Open();
    ASSERT_NE(window->cashGrid->At(0), nullptr);
    EXPECT_EQ(window->cashGrid->At(0)->itemId, kBenefitIcon);
    PlaceBoth();
    Forward(*window, Answer(29, 1));
    EXPECT_EQ(window->cashGrid->At(0)->itemId, kBenefitIcon);
    window->ShowAtNpc(0, 0, 0);
    ASSERT_NE(window->cashGrid->At(0), nullptr);
    EXPECT_EQ(window->cashGrid->At(0)->itemId, kBenefitIcon);
}

TEST_F(NpcEnchantTest, ThePremiumOfferHoldsTheButtonsAndProposesTheCashItem) {
    bool framesShown = true;
    enhance::PremiumLinks().offerFramesShown = [&] { return framesShown; };
    Open();
    PlaceBoth();
    for (int button : {97, 98, 99})
        window->OnMessage(1012, button, 0);
    EXPECT_TRUE(sent.empty());
    framesShown = false;
    offerActive = true;
    window->OnMessage(1012, 98, 0);
    EXPECT_TRUE(Sent(80).empty());
    EXPECT_EQ(premium, std::vector<std::string>{"rebirth 1"});
    window->SetCashItemIcon(true);
    ASSERT_NE(window->cashGrid->At(0), nullptr);
    EXPECT_EQ(window->cashGrid->At(0)->itemId, kEnchantCashIcon);
    window->OnMessage(1012, 97, 0);
    EXPECT_EQ(Sent(144).size(), 1u);  // the close request
}

TEST(UpgradeBands, EachSubCommandHasOneWindow) {
    struct Case {
        uint16_t sub;
        NpcServiceWindow window;
    };
    const Case cases[] = {
        {20, NpcServiceWindow::kEnchant},         {149, NpcServiceWindow::kEnchant},
        {13, NpcServiceWindow::kAging},           {32, NpcServiceWindow::kCombination},
        {103, NpcServiceWindow::kPetEnchant},     {113, NpcServiceWindow::kPetItemUse},
        {204, NpcServiceWindow::kAccessoryUpgrade}, {206, NpcServiceWindow::kAccessoryDisassemble},
        {85, NpcServiceWindow::kManufactureUnion},
    };
    for (const Case& c : cases) {
        NpcServiceWindow w{};
        ASSERT_TRUE(UpgradeBandOwner(c.sub, &w)) << c.sub;
        EXPECT_EQ(w, c.window) << c.sub;
    }
    NpcServiceWindow w{};
    EXPECT_FALSE(UpgradeBandOwner(60, &w));  // the attribute window's own
    EXPECT_FALSE(UpgradeBandOwner(0, &w));
}

}  // namespace
}  // namespace enhancetest
