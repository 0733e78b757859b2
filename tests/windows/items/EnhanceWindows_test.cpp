// The attribute window and the aging window over the real inventory: opening at an NPC and
// through a charm, the requests, the placements the server accepts, the result tables with
// their voices, the grids that share a list id, and the ways out.
#include "EnhanceFixture.h"

#include "windows/slots/DragDrop.h"

namespace enhancetest {
namespace {

// The attribute window is created here instead of being fetched from the manager. The derived
// destructor runs before the base one, so the window is deleted while its manager still exists.
class AttributeTest : public EnhanceTest {
public:
    InterAttribute* window = nullptr;
    AttributeTest() { window = new InterAttribute(manager.get()); }
    ~AttributeTest() override {
        delete window;
        window = nullptr;
    }
    // Opening takes two halves: RequestOpen sends the 144 request with 138, and the 145 reply with
    // the same number shows the window.
    void OpenWithCharm(int slot) {
        window->RequestOpen(slot, GridList::kBag);
        Forward(*window, Reply(138));
    }
};

TEST_F(AttributeTest, AtAnNpcItOpensTitledWithTheNpcAndClosingSendsNothingByItself) {
    Bag({{6, invtest::kSword, 1, 13}});
    window->ShowAtNpc(0, 40, 50);
    ASSERT_TRUE(window->Shown());
    EXPECT_EQ(window->frame->x, 40);
    EXPECT_EQ(window->frame->y, 50);
    EXPECT_EQ(Title(window->frame), "");  // an NPC without a record: an empty title
    EXPECT_TRUE(Inv().frame->visible);
    // The third and the icon grid share list 56: the look-up gives the third.
    EXPECT_EQ(window->GridOf(56), window->thirdGrid);
    EXPECT_NE(window->thirdGrid, window->cashGrid);
    EXPECT_EQ(window->thirdGrid->slots[0].acceptedKind, 11);
    EXPECT_EQ(window->stoneGrid->slots[0].acceptedKind, 19);
    // Raises the busy flag, so that the check at the end proves that closing lowers it again.
    window->OnMessage(8, 0, 0);
    EXPECT_EQ(WindowBusyFlag, 1u);
    sent.clear();
    // ShowAtNpc on a window already shown closes it. The sent list was emptied just before, so it
    // speaks for the closing alone.
    window->ShowAtNpc(0, 0, 0);
    EXPECT_FALSE(window->Shown());
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(WindowBusyFlag, 0u);
}

TEST_F(AttributeTest, TheCharmOpensItWithTitleIconAndMasksAndClosingCancelsIt) {
    Bag({{0, kAttributeCharm, 1, 11}, {3, kOptionCharm, 1, 12}, {6, invtest::kSword, 1, 13}});
    OpenWithCharm(0);
    ASSERT_EQ(Sent(144).size(), 1u);
    EXPECT_EQ(W32(Sent(144)[0], 6), 138u);
    // The whole vector is compared: opening reports its kind and neither switches the offer nor
    // tries to show it.
    EXPECT_EQ(premium, std::vector<std::string>{"kind 17"});
    ASSERT_TRUE(window->Shown());
    EXPECT_EQ(window->charmMode, 1);
    EXPECT_EQ(Title(window->frame), "<2938>");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().scratch, "<2938><2298>");
    // The mask covers the charm in slot 3 too, though it did not open the window; the sword stays
    // free to be placed.
    EXPECT_EQ(MarkOf(BagList, 0), 1);
    EXPECT_EQ(MarkOf(BagList, 3), 1);
    EXPECT_EQ(MarkOf(BagList, 6), 0);
    // The icon only while the offer flag is set.
    window->SetCashItemIcon(true);
    EXPECT_EQ(window->cashGrid->At(0), nullptr);
    offerActive = true;
    // The flag is read at the time of the call, so the icon needs a second call after the flag
    // changes.
    window->SetCashItemIcon(true);
    ASSERT_NE(window->cashGrid->At(0), nullptr);
    EXPECT_EQ(window->cashGrid->At(0)->itemId, kAttributeCashIcon);
    // Cancel in charm mode closes: 169 with the charm's slot 0 and id.
    window->OnMessage(1012, 99, 0);
    EXPECT_FALSE(window->Shown());
    const auto cancel = Sent(80).back();
    EXPECT_EQ(W16(cancel, 6), 169);
    EXPECT_EQ(W32(cancel, 10), 0u);
    EXPECT_EQ(W64(cancel, 14), kAttributeCharm);
    EXPECT_EQ(window->charmMode, 0);
    // The test set this to true above, so false here shows that closing itself switched the offer
    // off.
    EXPECT_FALSE(offerActive);
    EXPECT_EQ(window->cashGrid->At(0), nullptr);
    EXPECT_EQ(MarkOf(BagList, 0), 0);
    EXPECT_EQ(MarkOf(BagList, 3), 0);
}

TEST_F(AttributeTest, OkAndCancelSendTheirSubCommands) {
    Bag({{2, kAttributeCharm, 1, 11}, {6, invtest::kSword, 1, 13}, {7, kStone, 1, 14}});
    window->ShowAtNpc(0, 0, 0);
    window->OnMessage(1012, 98, 0);  // no item: nothing
    window->OnMessage(1012, 99, 0);  // nothing placed: nothing
    EXPECT_TRUE(Sent(80).empty());
    // Answer 61 with result 1 is what places the item: the grid fills from the server's answer,
    // and the bag item is marked in use.
    Forward(*window, Answer(61, 1, 6, invtest::kSword));
    EXPECT_EQ(MarkOf(BagList, 6), 1);
    EXPECT_EQ(premium.back(), "try offer");
    window->OnMessage(1012, 98, 0);  // no stone: 2941
    EXPECT_EQ(LineTexts().back(), 2941);
    Forward(*window, Answer(62, 1, 7, kStone));
    window->OnMessage(1012, 98, 0);
    ASSERT_EQ(Sent(80).size(), 1u);
    const auto ok = Sent(80)[0];
    EXPECT_EQ(ok.size(), 110u);
    EXPECT_EQ(W16(ok, 6), 60);
    // At an NPC the charm field stays 0, although a charm lies in bag slot 2.
    EXPECT_EQ(W64(ok, 14), 0u);
    window->OnMessage(1012, 99, 0);
    // Cancel at an NPC sends 69 and leaves the window open. The items wait for the server's
    // answer, so both are still placed for the next step.
    EXPECT_EQ(W16(Sent(80).back(), 6), 69);
    // With the offer set and both placed, OK asks the premium window instead.
    offerActive = true;
    window->OnMessage(1012, 98, 0);
    EXPECT_EQ(premium.back(), "rebirth 1");
    // Still the two requests from before, 60 and 69: the premium question replaces the upgrade
    // request.
    EXPECT_EQ(Sent(80).size(), 2u);
    // Closes the shown window, so the charm opens it afresh.
    window->ShowAtNpc(0, 0, 0);
    // In charm mode OK is 160 with the charm.
    OpenWithCharm(2);
    // Charm mode uses the NPC numbers plus 100: 161 and 162 place, 160 upgrades, 169 cancels.
    Forward(*window, Answer(161, 1, 6, invtest::kSword));
    Forward(*window, Answer(162, 1, 7, kStone));
    offerActive = false;
    window->OnMessage(1012, 98, 0);
    EXPECT_EQ(W16(Sent(80).back(), 6), 160);
    EXPECT_EQ(W32(Sent(80).back(), 10), 2u);
    EXPECT_EQ(W64(Sent(80).back(), 14), kAttributeCharm);
}

TEST_F(AttributeTest, TheResultTableShowsItsLinesVoicesAndReturns) {
    // An empty unit means no chat text, an empty voice list means silence, and returned means the
    // item grid is emptied and the bag mark cleared. Of a voice list only its first and last
    // number are used, as a range.
    const struct {
        uint16_t sub, result;
        const char* unit;
        std::vector<int> voice;
        bool returned;
    } cases[] = {
        {60, 0, "<1421>", {19, 20, 21}, true}, {60, 1, "<1420>", {16, 17, 18}, true},
        {61, 0, "", {}, false},                {69, 1, "", {}, true},
        {62, 3, "<270>", {}, true},            {62, 4, "<271>", {}, true},
        {62, 5, "<272>", {}, true},            {62, 8, "<273>", {}, true},
        {62, 9, "<274>", {}, true},            {62, 12, "<1353>", {}, true},
        {62, 13, "<1353>", {}, true},          {62, 30, "<387>", {}, true},
        {62, 6, "", {}, false},                {64, 3, "", {}, false},
        {163, 1, "<268>", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sub) + "/" + std::to_string(c.result));
        Bag({{6, invtest::kSword, 1, 13}});
        // Called only when the window is closed, since a second call on a shown window would close
        // it.
        if (!window->Shown())
            window->ShowAtNpc(0, 0, 0);
        Forward(*window, Answer(61, 1, 6, invtest::kSword));
        ASSERT_NE(window->itemGrid->At(0), nullptr);
        // Emptied after the placement, so only the answer under test is counted.
        units.clear();
        voices.numbers.clear();
        Forward(*window, Answer(c.sub, c.result, 6, invtest::kSword, 500));
        EXPECT_EQ(units.empty() ? "" : units.back(), c.unit);
        ASSERT_LE(voices.numbers.size(), 1u);
        if (c.voice.empty())
            EXPECT_TRUE(voices.numbers.empty());
        else
            EXPECT_TRUE(!voices.numbers.empty() && voices.numbers[0] >= c.voice.front() &&
                        voices.numbers[0] <= c.voice.back());
        EXPECT_EQ(window->itemGrid->At(0) == nullptr, c.returned);
        EXPECT_EQ(MarkOf(BagList, 6), c.returned ? 0 : 1);
        // Rows that keep the item leave it in the grid; returning it gives the next row an empty
        // one.
        window->ReturnItems();
    }
}

TEST_F(AttributeTest, TheVoiceFollowsTheSeedAndTheMoneyLineFollowsTheResult) {
    Bag({{6, invtest::kSword, 1, 13}});
    window->ShowAtNpc(0, 0, 0);
    std::vector<int> picked;
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        enhance::VoiceSeed() = [seed] { return seed; };
        voices.numbers.clear();
        Forward(*window, Answer(60, 0));
        ASSERT_EQ(voices.numbers.size(), 1u);
        picked.push_back(voices.numbers[0]);
        voices.numbers.clear();
        // The seed is installed again so both answers start from the same source.
        enhance::VoiceSeed() = [seed] { return seed; };
        Forward(*window, Answer(60, 0));
        EXPECT_EQ(voices.numbers[0], picked.back()) << "the same seed, the same voice";
    }
    // Fails only if all six picks are equal; one differing voice is enough, and no even spread is
    // demanded.
    EXPECT_NE(std::count(picked.begin(), picked.end(), picked[0]), 6) << "the seed picks";
    lines.clear();
    Forward(*window, Answer(60, 1, 0, 0, 1500));
    ASSERT_EQ(lines.size(), 1u);
    // The chat line writes the amount without separators, followed directly by text 833.
    EXPECT_EQ(lines[0].scratch, "1500<833>");
    lines.clear();
    // The same 1500 in a placement answer prints no line.
    Forward(*window, Answer(61, 1, 0, 0, 1500));
    EXPECT_TRUE(lines.empty());
}

TEST_F(AttributeTest, TheCloseButtonAtAnNpcAsksTheTalkToEndOncePending) {
    window->ShowAtNpc(0, 0, 0);
    window->OnMessage(1012, 97, 0);
    // The second press finds the talk already pending, so only one request goes out.
    window->OnMessage(1012, 97, 0);
    ASSERT_EQ(Sent(144).size(), 1u);
    EXPECT_EQ(W32(Sent(144)[0], 6), 2u);
    EXPECT_EQ(manager->m_bNpcTalkPending, 1);
    // A reply clears the pending flag whoever it is for.
    Forward(*window, Reply(2, 99));
    EXPECT_EQ(manager->m_bNpcTalkPending, 0);
}

TEST_F(AttributeTest, TheCashIconStaysAfterTheReturnWithThePcRoomBenefit) {
    window->ShowAtNpc(0, 0, 0);
    offerActive = true;
    window->SetCashItemIcon(true);
    PremiumServiceFlag = 1;
    // Both returns run on the same icon with the offer still set by the test; only the service
    // flag differs between them.
    window->ReturnItems();
    EXPECT_NE(window->cashGrid->At(0), nullptr);
    PremiumServiceFlag = 0;
    window->ReturnItems();
    EXPECT_EQ(window->cashGrid->At(0), nullptr);
}

// ---- the aging window ---------------------------------------------------------------------------

class AgingTest : public EnhanceTest {
public:
    // Fetched from the manager on each call, because Build replaces the manager and a kept
    // reference would then dangle.
    InterMyAging& Aging() { return Window<InterMyAging>(S::kInterMyAging); }
    // Goes through the slot hand-over, as using the charm from a list does; the 101 reply then
    // shows the window. The list tells the own bag from the pet's.
    void Open(int slot, int list = GridList::kBag) {
        SlotHandOver h;
        h.op = HandOverOp::kUseRequestOpen;
        h.slot = slot;
        h.list = list;
        HandOver(S::kInterMyAging, h);
        Forward(Aging(), Reply(101));
    }
};

TEST_F(AgingTest, TheCharmOpensItTitledWithTheCharmsNameFromTheTextTable) {
    // Must come before Build, or the window would keep the earlier text.
    SetText(2179, "Jade");
    // The names are copied when the window is built.
    Build();
    Inv();
    Bag({{0, kAgingCharm, 1, 11}, {3, kStoneCharm, 1, 12}});
    Open(0);
    EXPECT_EQ(premium, std::vector<std::string>{"kind 99"});
    EXPECT_EQ(W32(Sent(144).back(), 6), 101u);
    ASSERT_TRUE(Aging().Shown());
    EXPECT_EQ(Title(Aging().frame), "Jade");
    EXPECT_EQ(MarkOf(BagList, 3), 1);
    EXPECT_EQ(AgingCharmNameIndex(1008000336), 7);
    // An unknown id falls back to index 0, whose name is text 1756.
    EXPECT_EQ(AgingCharmNameIndex(42), 0);
    // Every name is the table's text, none a name of the code's own.
    EXPECT_STREQ(AgingCharmName(0), MainTextTable().GetText(1756));
    EXPECT_EQ(Aging().GridOf(50), Aging().thirdGrid);
    EXPECT_EQ(Aging().thirdGrid->slots[0].acceptedKind, 11);
    // Index 2 is checked to show that the kind is set beyond the first material slot.
    EXPECT_EQ(Aging().materialGrid->slots[2].acceptedKind, 12);
    // Close: 49 with the own id, the slot and the charm; the masks and modal flag off.
    Aging().OnMessage(8, 0, 0);
    Aging().OnMessage(1012, 99, 0);
    EXPECT_FALSE(Aging().Shown());
    const auto close = Sent(80).back();
    EXPECT_EQ(W16(close, 0), ownId);
    EXPECT_EQ(W16(close, 6), 49);
    EXPECT_EQ(W64(close, 14), kAgingCharm);
    EXPECT_EQ(MarkOf(BagList, 3), 0);
    EXPECT_EQ(WindowBusyFlag, 0u);
}

TEST_F(AgingTest, PlacementsFillTheirGridsAndTheCostFields) {
    Bag({{1, kAgingCharm, 1, 11}, {6, invtest::kSword, 1, 13}, {7, kMaterial, 1, 14},
         {8, kMaterial, 1, 15}, {9, kMaterial, 1, 16}, {10, kStone, 1, 17}});
    Open(1);
    // The money is grouped in threes for its field, the points are written plainly.
    Forward(Aging(), Answer(41, 1, 6, invtest::kSword, 1234567, 42));
    ASSERT_NE(Aging().itemGrid->At(0), nullptr);
    EXPECT_STREQ(Aging().costField->GetText(), "1,234,567");
    EXPECT_STREQ(Aging().pointsField->GetText(), "42");
    EXPECT_EQ(premium.back(), "try offer");
    // Materials fill the grid in the order of their answers: bag slot 7 goes to grid slot 0, bag
    // slot 8 to grid slot 1.
    Forward(Aging(), Answer(42, 1, 7, kMaterial));
    Forward(Aging(), Answer(42, 1, 8, kMaterial));
    EXPECT_NE(Aging().materialGrid->At(0), nullptr);
    EXPECT_NE(Aging().materialGrid->At(1), nullptr);
    Forward(Aging(), Answer(43, 1, 10, kStone));
    EXPECT_NE(Aging().thirdGrid->At(0), nullptr);
    EXPECT_EQ(MarkOf(BagList, 7), 1);
    Aging().OnMessage(1012, 98, 0);
    EXPECT_EQ(W16(Sent(80).back(), 6), 40);
    // Success closes through the close path: items back, 49 sent.
    units.clear();
    Forward(Aging(), Answer(40, 1, 6, invtest::kSword, 0, 9));
    EXPECT_EQ(units, std::vector<std::string>{"<254>"});
    EXPECT_FALSE(Aging().Shown());
    EXPECT_EQ(W16(Sent(80).back(), 6), 49);
    EXPECT_EQ(MarkOf(BagList, 6), 0);
    EXPECT_EQ(MarkOf(BagList, 7), 0);
    EXPECT_EQ(Aging().materialGrid->At(0), nullptr);
    ASSERT_FALSE(voices.numbers.empty());
    EXPECT_GE(voices.numbers.back(), 16);
    EXPECT_LE(voices.numbers.back(), 18);
}

TEST_F(AgingTest, TheResultTableAndTheAnswersForAnyRequest) {
    // The result is signed so that a row can say -5; the cast for the packet turns it into 65531,
    // which the window must read back as negative. A sys of 0 means no system line. The rows with
    // subs 77 and 12 show that 10001 and 10002 are reported whatever the request was.
    const struct {
        uint16_t sub;
        int16_t result;
        const char* unit;
        int sys;
        bool returned;
    } cases[] = {
        {41, 2, "<259>", 0, true},   {41, 4, "<260>", 0, true},   {41, 5, "<261>", 0, false},
        {41, 6, "<262>", 0, false},  {41, 7, "<263>", 0, false},  {41, 10, "<3733>", 0, true},
        {41, 12, "", 1321, true},    {41, 13, "", 2176, false},   {41, 14, "", 2172, false},
        {41, 15, "", 0, false},      {41, 30, "<387>", 0, true},  {41, -5, "<4345>", 0, false},
        {49, 1, "<258>", 0, true},   {41, 99, "", 0, false},      {77, 10001, "<3953>", 0, false},
        {12, 10002, "<3954>", 0, false},
    };
    Bag({{1, kAgingCharm, 1, 11}, {6, invtest::kSword, 1, 13}});
    Open(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sub) + "/" + std::to_string(c.result));
        // The window is opened once for all rows, so each row must leave it open and start by
        // placing the sword again.
        Forward(Aging(), Answer(41, 1, 6, invtest::kSword));
        ASSERT_NE(Aging().itemGrid->At(0), nullptr);
        units.clear();
        lines.clear();
        Forward(Aging(), Answer(c.sub, static_cast<uint16_t>(c.result), 6, invtest::kSword));
        EXPECT_EQ(units.empty() ? "" : units.back(), c.unit);
        // Compares the whole list, so an extra system line fails the row as well.
        EXPECT_EQ(LineTexts(), c.sys ? std::vector<int>{c.sys} : std::vector<int>{});
        EXPECT_EQ(Aging().itemGrid->At(0) == nullptr, c.returned);
        Aging().ReturnItems();
    }
    // 10001 reaches the player with the window closed too.
    Aging().Toggle();
    units.clear();
    Forward(Aging(), Answer(40, 10001));
    EXPECT_EQ(units, std::vector<std::string>{"<3953>"});
}

TEST_F(AgingTest, TheCostLinePrefersTheMoneyAndThePointsComeAlone) {
    // Replaces the bracketed text with a format, because the points would not show in "<2120>".
    SetText(2120, "points %d");
    const struct {
        int64_t money;
        uint32_t points;
        const char* line;
    } cases[] = {{700, 5, "700<833>"}, {0, 5, "points 5"}, {0, 0, ""}};
    Bag({{1, kAgingCharm, 1, 11}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Each answer 40 closes the window even on result 0, so every row opens it again.
        Open(1);
        lines.clear();
        Forward(Aging(), Answer(40, 0, 0, 0, c.money, c.points));
        EXPECT_FALSE(Aging().Shown());
        std::string got;
        // Other lines may be written as well, so only scratch lines are looked at; got stays empty
        // when there is none.
        for (const fakes::ChatLine& l : lines)
            if (l.text == static_cast<int>(MsgTable::kScratchText2))
                got = l.scratch;
        EXPECT_EQ(got, c.line);
    }
}

TEST_F(AgingTest, NoOfferForTheFixedCharmsAndThePcRoomIconWithTheBenefit) {
    Bag({{1, 1008000111, 1, 11}, {6, invtest::kSword, 1, 13}});
    // Set before opening, because the icon is placed as the window opens.
    PremiumServiceFlag = 1;
    Open(1);
    ASSERT_NE(Aging().cashGrid->At(0), nullptr);
    EXPECT_EQ(Aging().cashGrid->At(0)->itemId, kAgingPcRoomIcon);
    Forward(Aging(), Answer(41, 1, 6, invtest::kSword));
    EXPECT_NE(Aging().itemGrid->At(0), nullptr);
    // The whole log is searched, since a missing call cannot be seen from the last entry. With
    // kAgingCharm the same placement does log the offer.
    EXPECT_TRUE(std::find(premium.begin(), premium.end(), "try offer") == premium.end());
}

TEST_F(AgingTest, ACharmFromThePetsBagAsksWithThePetsIdAndACharmInSlotZeroCounts) {
    // Slot 0 is chosen on purpose: it is a real slot and must not be taken for "no charm".
    PetItem(0, kAgingCharm);
    Open(0, GridList::kPetInventory);
    ASSERT_TRUE(Aging().Shown());
    SlotHandOver h;
    h.op = HandOverOp::kUseKeepsItem;
    // The answer 1 tells that the window is holding on to its charm.
    EXPECT_EQ(HandOver(S::kInterMyAging, h), 1);
    EXPECT_EQ(MarkOf(petBag, 0), 1);
    Aging().SendAgingRequest();
    // The packet starts with the pet's id, 40014, where a charm from the own bag gives the
    // character's id.
    EXPECT_EQ(W16(Sent(80).back(), 0), petOwnerId);
    EXPECT_EQ(W64(Sent(80).back(), 14), kAgingCharm);
}

TEST(UpgradeResult, FieldsAreReadOnlyWhenThePacketHoldsThem) {
    std::vector<uint8_t> p(106, 0);
    p[2] = 81;
    p[6] = 41;
    p[8] = 1;
    p[22] = 6;
    // Only low bytes are set, and the fields are little-endian, so the id reads as 0xE9.
    p[26] = 0xE9;
    p[90] = 0x10;
    p[98] = 7;
    p[102] = 9;
    enhance::UpgradeResult r;
    ASSERT_TRUE(enhance::UpgradeResult::Read(p.data(), 106, &r));
    EXPECT_TRUE(r.hasItem);
    EXPECT_EQ(r.itemId, 0xE9u);
    EXPECT_EQ(r.money, 0x10);
    EXPECT_EQ(r.points, 7u);
    EXPECT_EQ(r.expiry, 9u);
    // One byte short of the money, which takes 90 to 97 and so needs 98 bytes. It reads as 0, not
    // as the 0x10 left in r by the call before.
    ASSERT_TRUE(enhance::UpgradeResult::Read(p.data(), 97, &r));
    EXPECT_TRUE(r.hasItem);
    EXPECT_EQ(r.money, 0);
    // The id at 26 to 33 would still fit in 89 bytes, yet no item is reported: the item counts
    // only from some length between 90 and 97.
    ASSERT_TRUE(enhance::UpgradeResult::Read(p.data(), 89, &r));
    EXPECT_FALSE(r.hasItem);
    EXPECT_EQ(r.itemId, 0u);
    // The result occupies bytes 8 and 9, so nine bytes cannot hold it and the read fails.
    EXPECT_FALSE(enhance::UpgradeResult::Read(p.data(), 9, &r));
}

}  // namespace
}  // namespace enhancetest
