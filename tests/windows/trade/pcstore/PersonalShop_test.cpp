// The personal shop against a built interface manager: the request and answer bytes, setting a
// shop up and selling, visiting and buying with the quantity clamp and the confirm page, the
// busy state other windows ask, the marks, the rows and the pages.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ShopFixture.h"
#include "app/ImeView.h"

namespace {

using namespace shoptest;

// ---- bytes ---------------------------------------------------------------------------------------

TEST(PersonalShopBytes, RequestsHaveTheirSizesAndFields) {
    const auto title = ShopTitleRequest("Goods", 5);
    ASSERT_EQ(title.size(), 6u + 8u);
    EXPECT_EQ(Field(title, 2, 2), 203u);
    EXPECT_EQ(Field(title, 4, 2), 8u);
    EXPECT_EQ(title[6], 1);
    EXPECT_EQ(Field(title, 7, 2), 5u);
    EXPECT_EQ(std::string(title.begin() + 9, title.end()), "Goods");

    PersonalShopItem item = Item(kPotion, 0x0102030405060708ULL, 7, 1234567);
    item.slot = 12;
    item.options[4] = -9;
    item.timeLimit[35] = 0x5A;
    item.expiry = 777;
    const auto reg = ShopItemRequest(item);
    ASSERT_EQ(reg.size(), 6u + 93u);
    EXPECT_EQ(reg[6], 2);
    EXPECT_EQ(Field(reg, 7, 8), kPotion);
    EXPECT_EQ(Field(reg, 15, 8), 0x0102030405060708ULL);
    EXPECT_EQ(Field(reg, 23, 2), 7u);
    EXPECT_EQ(Field(reg, 25, 2), 12u);
    EXPECT_EQ(Field(reg, 27, 8), 1234567u);
    EXPECT_EQ(static_cast<int32_t>(Field(reg, 7 + 44, 4)), -9);
    EXPECT_EQ(reg[7 + 48 + 35], 0x5A);
    EXPECT_EQ(Field(reg, 7 + 84, 4), 777u);
    EXPECT_EQ(Field(reg, 7 + 88, 4), 0u);

    for (auto a : {ShopSetupAction::kOpen, ShopSetupAction::kClose}) {
        const auto b = ShopOpenCloseRequest(a);
        ASSERT_EQ(b.size(), 7u);
        EXPECT_EQ(b[6], static_cast<uint8_t>(a));
    }
    const auto visit = ShopActionRequest(ShopAction::kVisit, kWalker, nullptr);
    ASSERT_EQ(visit.size(), 11u);
    EXPECT_EQ(Field(visit, 2, 2), 206u);
    EXPECT_EQ(visit[6], 1);
    EXPECT_EQ(Field(visit, 7, 4), static_cast<uint64_t>(kWalker));
    EXPECT_EQ(ShopActionRequest(ShopAction::kLeave, -1, nullptr).size(), 11u);
    const auto buy = ShopActionRequest(ShopAction::kBuy, kWalker, &item);
    ASSERT_EQ(buy.size(), 6u + 97u);
    EXPECT_EQ(Field(buy, 11, 8), kPotion);

    // The amount item's record: a 64-bit amount and a kind in the options' place.
    PersonalShopItem amount;
    amount.SetAmount(0x123456789LL, 4);
    uint8_t bytes[kPersonalShopItemSize];
    amount.ToBytes(bytes);
    const PersonalShopItem back = PersonalShopItem::FromBytes(bytes);
    EXPECT_EQ(back.Amount(), 0x123456789LL);
    EXPECT_EQ(back.AmountKind(), 4u);
}

TEST(PersonalShopBytes, AnswersStayInsideTheirBytes) {
    // A title longer than its buffer is cut at 32 bytes; one past the packet's end at the end.
    const std::string longTitle(40, 'T');
    PacketWriter t(0, 205, 10 + 40);
    t.U8(6, 1).U8(7, 1).U16(8, 40).Text(10, longTitle.c_str());
    ShopSetupResult setup;
    ASSERT_TRUE(ShopSetupResult::Read(t.Bytes().data(), t.Bytes().size(), &setup));
    EXPECT_EQ(std::string(setup.title), std::string(32, 'T'));
    ASSERT_TRUE(ShopSetupResult::Read(t.Bytes().data(), 15, &setup));
    EXPECT_EQ(std::string(setup.title), "TTTTT");
    // A registration answer without its whole record is not read.
    PacketWriter r(0, 205, 100);
    r.U8(6, 2).U8(7, 2);
    EXPECT_FALSE(ShopSetupResult::Read(r.Bytes().data(), 99, &setup));
    EXPECT_TRUE(ShopSetupResult::Read(r.Bytes().data(), 100, &setup));
    EXPECT_FALSE(ShopSetupResult::Read(r.Bytes().data(), 7, &setup));

    // A visit answer's items stop at the records the packet holds and at the eight rows.
    std::vector<PersonalShopItem> nine;
    for (int i = 0; i < 9; ++i)
        nine.push_back(Item(kPotion, 100 + static_cast<uint64_t>(i), 1, 10));
    auto w = ShopFixture::VisitAnswer("Shop", nine);
    ShopActionResult a;
    ASSERT_TRUE(ShopActionResult::Read(w.Bytes().data(), w.Bytes().size(), 7, &a));
    EXPECT_EQ(a.itemCount, 8);
    EXPECT_STREQ(a.title, "Shop");
    ASSERT_TRUE(ShopActionResult::Read(w.Bytes().data(), 20 + 92 * 3 + 50, 7, &a));
    EXPECT_EQ(a.itemCount, 3);
    auto lying = ShopFixture::VisitAnswer("Shop", {Item(kPotion, 1, 1, 1)}, 500);
    ASSERT_TRUE(ShopActionResult::Read(lying.Bytes().data(), lying.Bytes().size(), 7, &a));
    EXPECT_EQ(a.itemCount, 1);
    // A title length past the packet leaves no items and reads only what is there.
    PacketWriter cut(0, 207, 20);
    cut.U8(6, 1).U8(7, 1).U32(8, kWalker).U16(12, 30).Text(14, "Abcdef");
    ASSERT_TRUE(ShopActionResult::Read(cut.Bytes().data(), 20, 7, &a));
    EXPECT_STREQ(a.title, "Abcdef");
    EXPECT_EQ(a.itemCount, 0);
    // About the own shop: the visitor's id.
    PacketWriter own(0, 207, 14);
    own.U8(6, 1).U8(7, 1).U32(8, 7).U16(12, 55);
    ASSERT_TRUE(ShopActionResult::Read(own.Bytes().data(), 14, 7, &a));
    EXPECT_EQ(a.visitorId, 55);
    // A purchase answer needs its record and the remaining serial.
    PacketWriter buy(0, 207, 112);
    buy.U8(6, 2).U8(7, 2).S64(104, 4242);
    EXPECT_FALSE(ShopActionResult::Read(buy.Bytes().data(), 111, 7, &a));
    ASSERT_TRUE(ShopActionResult::Read(buy.Bytes().data(), 112, 7, &a));
    EXPECT_EQ(a.remainingSerial, 4242u);
    // A failure reads its shop-ended byte.
    PacketWriter failed(0, 207, 13);
    failed.U8(6, 1).U8(7, 12).U32(8, kWalker).U8(12, 1);
    ASSERT_TRUE(ShopActionResult::Read(failed.Bytes().data(), 13, 7, &a));
    EXPECT_TRUE(a.shopEnded);
    EXPECT_FALSE(ShopActionResult::Read(failed.Bytes().data(), 11, 7, &a));

    // Marks: entries only as far as the packet holds them.
    PacketWriter m(0, 38, 9 + 14 * 2);
    m.U16(7, 5).S64(9, 11).U32(17, static_cast<uint32_t>(-3)).S64(23, 22).U32(31, 2001);
    const auto marks = ReadShopItemMarks(m.Bytes().data(), m.Bytes().size());
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].serial, 11u);
    EXPECT_EQ(marks[0].itemId, -3);
    EXPECT_EQ(marks[1].itemId, 2001);
    EXPECT_TRUE(ReadShopItemMarks(m.Bytes().data(), 8).empty());
}

TEST(PersonalShopBytes, ResultTextsAndPriceColours) {
    struct Case {
        uint16_t opcode;
        int action, result, text;
    };
    const Case cases[] = {
        {205, 1, 1, 0},    {205, 1, 11, 756}, {205, 1, 12, 758}, {205, 1, 16, 762},
        {205, 1, 17, 0},   {205, 2, 21, 763}, {205, 3, 31, 763}, {205, 2, 38, 770},
        {205, 3, 28, 770}, {205, 2, 29, 2480}, {205, 2, 30, 0},  {205, 2, 43, 1623},
        {205, 3, 43, 0},   {205, 4, 44, 3593}, {205, 1, 44, 3593}, {205, 4, 41, 771},
        {205, 4, 42, 772}, {205, 0, 5, 756},  {205, 2, 0, 756},  {207, 1, 11, 773},
        {207, 1, 16, 778}, {207, 2, 21, 779}, {207, 2, 22, 780}, {207, 2, 27, 785},
        {207, 2, 28, 1620}, {207, 3, 31, 786}, {207, 3, 3, 0},   {207, 1, 44, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShopResultText(c.opcode, c.action, c.result), c.text)
            << c.opcode << " " << c.action << " " << c.result;
    const std::pair<int64_t, uint32_t> colours[] = {
        {10000000000LL, 0xFFF0FA05}, {9999999999LL, 0xFFFA3232}, {1000000000LL, 0xFFFA3232},
        {100000000LL, 0xFFF966FE},   {10000000LL, 0xFFEBAE21},   {1000000LL, 0xFF36F8FF},
        {100000LL, 0xFF48DE6C},      {99999LL, 0xC89EF9E4},      {-5, 0xC89EF9E4},
    };
    for (const auto& [price, colour] : colours)
        EXPECT_EQ(ShopPriceColour(price), colour) << price;
}

// ---- the own shop --------------------------------------------------------------------------------

TEST_F(ShopFixture, TheTitleIsCheckedBeforeItIsSent) {
    struct Case {
        std::string title;
        bool sent;
        int text;
    };
    const Case cases[] = {
        {"abc", false, 758}, {std::string(33, 'a'), false, 758}, {"abcd", true, 0},
        {std::string(32, 'a'), true, 0}, {"a bad shop", false, 951},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        SetupPending = 0;
        sent.clear();
        lines.clear();
        P().ShowPage(ShopPage::kTitleEntry, true);
        ASSERT_TRUE(P().PageShown(ShopPage::kTitleEntry));
        P().titleEdit->SetText(c.title.c_str());
        Click(91);
        const auto requests = Sent(203);
        ASSERT_EQ(requests.size(), c.sent ? 1u : 0u);
        if (c.sent) {
            EXPECT_EQ(requests[0].size(), 6 + c.title.size() + 3);
            EXPECT_EQ(Field(requests[0], 7, 2), c.title.size());
        } else {
            EXPECT_EQ(Texts(), std::vector<int>{c.text});
        }
        // A filtered title also closes the entry.
        EXPECT_EQ(P().PageShown(ShopPage::kTitleEntry), c.text != 951);
        P().ShowPage(ShopPage::kTitleEntry, false);
    }
    // One request at a time: a second title while the first is unanswered is dropped.
    SetupPending = 0;
    sent.clear();
    P().SendStoreSetup(1, 4, "abcd");
    P().SendStoreSetup(1, 4, "abcd");
    EXPECT_EQ(Sent(203).size(), 1u);
}

TEST_F(ShopFixture, TheTitleEntryNeedsLevelTwentyAndHoldsTheScreen) {
    OwnCharacterInfo().level = 19;
    P().ShowPage(ShopPage::kTitleEntry, true);
    EXPECT_FALSE(P().PageShown(ShopPage::kTitleEntry));
    EXPECT_EQ(Texts(), std::vector<int>{759});
    OwnCharacterInfo().level = 20;
    P().ShowPage(ShopPage::kTitleEntry, true);
    EXPECT_TRUE(P().PageShown(ShopPage::kTitleEntry));
    EXPECT_EQ(WindowBusyFlag, 1u);
    P().OnMessage(3, 1, 0);  // Escape
    EXPECT_FALSE(P().PageShown(ShopPage::kTitleEntry));
    EXPECT_EQ(WindowBusyFlag, 0u);
}

TEST_F(ShopFixture, SettingUpRegisteringOpeningAndClosing) {
    TitleAccepted("Fine goods");
    EXPECT_TRUE(P().PageShown(ShopPage::kOwnShop));
    EXPECT_EQ(ShopSetUp, 1);
    EXPECT_EQ(CurrentShopId, ownId);
    EXPECT_EQ(WindowBusyFlag, 1u);
    EXPECT_EQ(inventoryShown, std::vector<bool>{true});
    EXPECT_EQ(LastScratch(), "Fine goods t742");
    EXPECT_STREQ(P().OwnTitle(), "Fine goods");

    // Opening with no item: 740, nothing sent.
    lines.clear();
    Click(96);
    EXPECT_EQ(Texts(), std::vector<int>{740});
    EXPECT_TRUE(Sent(203).empty());

    Bag(3, kPotion, 900, 20);
    Registered(Item(kPotion, 900, 5, 1500));
    EXPECT_EQ(P().Row(0).count, 5);
    EXPECT_EQ(std::string(P().RowText(ShopPage::kOwnShop, 0, 0)->GetText()), "Potion");
    EXPECT_EQ(std::string(P().RowText(ShopPage::kOwnShop, 0, 1)->GetText()), "1,500");
    EXPECT_EQ(std::string(P().RowText(ShopPage::kOwnShop, 0, 2)->GetText()), "5");
    EXPECT_EQ(AsItem(bag->At(3))->inUseMark, 1);  // marked as in the shop
    EXPECT_EQ(LastScratch(), "Potion 5t743");
    EXPECT_EQ(sounds, std::vector<uint64_t>{kPotion});

    Click(96);
    ASSERT_EQ(Sent(203).size(), 1u);
    EXPECT_EQ(Sent(203)[0][6], 3);
    SetupAnswer(3, 3);
    EXPECT_EQ(ShopOpen, 1);
    EXPECT_EQ(P().ownShop->GetPage(), 1);
    EXPECT_TRUE(IsPersonalShopBusy());

    // While open: registering 754, opening again 755, nothing sent.
    sent.clear();
    lines.clear();
    const PersonalShopItem more = Item(kSword, 5, 1, 10);
    P().SendStoreSetup(2, 0, nullptr, &more);
    P().SendStoreSetup(3);
    EXPECT_EQ(Texts(), (std::vector<int>{754, 755}));
    EXPECT_TRUE(sent.empty());
    // Cancel does nothing on the open page; close asks first.
    Click(95);
    EXPECT_TRUE(sent.empty());
    Click(97);
    EXPECT_TRUE(P().PageShown(ShopPage::kConfirmClose));
    P().OnMessage(1005, 13, 0);  // Enter on the confirm page
    ASSERT_EQ(Sent(203).size(), 1u);
    EXPECT_EQ(Sent(203)[0][6], 4);
    SetupAnswer(4, 4);
    EXPECT_FALSE(P().PageShown(ShopPage::kOwnShop));
    EXPECT_EQ(ShopSetUp, 0);
    EXPECT_EQ(ShopOpen, 0);
    EXPECT_EQ(CurrentShopId, -1);
    EXPECT_EQ(WindowBusyFlag, 0u);
    EXPECT_EQ(AsItem(bag->At(3))->inUseMark, 0);
    EXPECT_TRUE(P().Row(0).Empty());
    lines.clear();
    EXPECT_FALSE(IsPersonalShopBusy());
    EXPECT_TRUE(lines.empty());
}

TEST_F(ShopFixture, AnEndedShopIsResetLocally) {
    TitleAccepted();
    SetupAnswer(2, 22, true);
    EXPECT_EQ(Texts().back(), 753);
    EXPECT_FALSE(P().PageShown(ShopPage::kOwnShop));
    EXPECT_EQ(ShopSetUp, 0);
    EXPECT_EQ(CurrentShopId, -1);
    EXPECT_EQ(SetupPending, 0);
}

TEST_F(ShopFixture, ASaleOfTheOwnShopAddsToTheSalesTotal) {
    TitleAccepted();
    Registered(Item(kPotion, 900, 5, 1500));
    SetupAnswer(3, 3);
    lines.clear();
    BuyAnswer(ownId, Item(kPotion, 900, 2, 1500), 901);
    EXPECT_EQ(P().SalesTotal(), 3000);
    EXPECT_EQ(P().Row(0).count, 3);
    EXPECT_EQ(P().Row(0).serial, 901u);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].scratch, "Potion 2t830");
    EXPECT_EQ(lines[1].scratch, "3000t831");
    EXPECT_EQ(std::string(P().salesText->GetText()), "3,000");
    // A visitor arriving: named when it is in the world, else 746; no visit window.
    PacketWriter w(0, 207, 14);
    w.U8(6, 1).U8(7, 1).U32(8, static_cast<uint32_t>(ownId)).U16(12, 55);
    ToShop(w);
    EXPECT_EQ(LastScratch(), "Visitort747");
    w.U16(12, 56);
    ToShop(w);
    EXPECT_EQ(Texts().back(), 746);
    EXPECT_FALSE(P().PageShown(ShopPage::kVisitShop));
}

// ---- busy ----------------------------------------------------------------------------------------

TEST_F(ShopFixture, BusyWhileSetUpOpenVisitingOrAsking) {
    struct Case {
        uint8_t setUp, open;
        int32_t shop;
        uint8_t pending;
        int text;
    };
    const Case cases[] = {
        {0, 0, -1, 0, 0}, {1, 1, 7, 0, 787}, {1, 0, 7, 0, 788}, {0, 0, kWalker, 0, 789},
        {0, 0, -1, 1, 789},
    };
    for (const Case& c : cases) {
        ShopSetUp = c.setUp;
        ShopOpen = c.open;
        CurrentShopId = c.shop;
        ActionPending = c.pending;
        lines.clear();
        EXPECT_EQ(IsPersonalShopBusy(), c.text != 0) << c.text;
        EXPECT_EQ(Texts(), c.text ? std::vector<int>{c.text} : std::vector<int>{}) << c.text;
        // The other windows ask the same state through their links and the manager's query.
        EXPECT_EQ(MugongLinks().personalShopBusy(), c.text != 0);
        EXPECT_EQ(ItemUseLinks().personalShopBusy(), c.text != 0);
        EXPECT_EQ(StatusWindowLinks().personalShopBusy(), c.text != 0);
        EXPECT_EQ(manager->Query(S::kInterPCStore, Q::kShopBusy) != 0, c.text != 0);
    }
    ShopSetUp = ShopOpen = ActionPending = 0;
    CurrentShopId = -1;
}

// ---- visiting ------------------------------------------------------------------------------------

TEST_F(ShopFixture, AVisitShowsTheShopAndLeavingClosesIt) {
    WindowBusyFlag = 1;  // the click on the sign holds the screen
    P().SendStoreAction(1, kWalker);
    ASSERT_EQ(Sent(206).size(), 1u);
    EXPECT_EQ(Sent(206)[0].size(), 11u);
    P().SendStoreAction(1, kWalker);
    EXPECT_EQ(Sent(206).size(), 1u);  // one at a time
    lines.clear();
    auto w = VisitAnswer("Walker's goods", {Item(kPotion, 10, 5, 200), Item(kSword, 11, 1, 2000000)});
    ToShop(w);
    EXPECT_EQ(ActionPending, 0);
    EXPECT_TRUE(P().PageShown(ShopPage::kVisitShop));
    EXPECT_EQ(VisitingShop, 1);
    EXPECT_EQ(CurrentShopId, kWalker);
    EXPECT_EQ(optionsHidden, 1);
    EXPECT_EQ(inventoryShown, std::vector<bool>{true});
    EXPECT_EQ(LastScratch(), "Walker's goods t748");
    EXPECT_TRUE(P().BuyButtonShown(0));
    EXPECT_TRUE(P().BuyButtonShown(1));
    EXPECT_FALSE(P().BuyButtonShown(2));
    EXPECT_EQ(P().RowText(ShopPage::kVisitShop, 1, 1)->Color(), 0xFF36F8FF);
    EXPECT_EQ(std::string(P().RowText(ShopPage::kVisitShop, 1, 0)->GetText()), "Sword");
    EXPECT_NE(P().visitList->At(1), nullptr);

    // Leave (98 or 99, or Escape through the manager) sends action 3.
    sent.clear();
    EXPECT_TRUE(P().EscapeStep());
    ASSERT_EQ(Sent(206).size(), 1u);
    EXPECT_EQ(Sent(206)[0][6], 3);
    EXPECT_EQ(static_cast<int32_t>(Field(Sent(206)[0], 7, 4)), kWalker);
    PacketWriter left(0, 207, 12);
    left.U8(6, 3).U8(7, 3).U32(8, kWalker);
    ToShop(left);
    EXPECT_FALSE(P().PageShown(ShopPage::kVisitShop));
    EXPECT_EQ(VisitingShop, 0);
    EXPECT_EQ(CurrentShopId, -1);
    EXPECT_EQ(WindowBusyFlag, 0u);
    EXPECT_EQ(inventoryShown, (std::vector<bool>{true, false}));
    EXPECT_EQ(Texts().back(), 753);
}

TEST_F(ShopFixture, ARefusedVisitLetsGoOfTheScreen) {
    for (bool ended : {false, true}) {
        WindowBusyFlag = 1;
        P().SendStoreAction(1, kWalker);
        PacketWriter w(0, 207, 13);
        w.U8(6, 1).U8(7, 13).U32(8, kWalker).U8(12, ended ? 1 : 0);
        lines.clear();
        ToShop(w);
        EXPECT_EQ(Texts(), std::vector<int>{775});
        EXPECT_EQ(WindowBusyFlag, 0u) << ended;
        EXPECT_EQ(ActionPending, 0);
        EXPECT_EQ(CurrentShopId, -1);
    }
    // A visit answer too short to read ends the wait as well.
    WindowBusyFlag = 1;
    P().SendStoreAction(1, kWalker);
    PacketWriter shortOne(0, 207, 9);
    shortOne.U8(6, 1).U8(7, 1);
    ToShop(shortOne);
    EXPECT_EQ(ActionPending, 0);
    EXPECT_EQ(WindowBusyFlag, 0u);
}

TEST_F(ShopFixture, BuyingShrinksOrEmptiesTheRow) {
    Visit({Item(kPotion, 10, 5, 200), Item(kSword, 11, 1, 300), Item(kPotion, 12, 4, 50)});
    BuyAnswer(kWalker, Item(kPotion, 10, 3, 200), 99);
    EXPECT_EQ(P().Row(0).count, 2);
    EXPECT_EQ(P().Row(0).serial, 99u);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].scratch, "Potion 3t832");
    EXPECT_EQ(lines[1].scratch, "600t833");
    // The whole stack (or more) empties the row; the rows close up by one pass.
    BuyAnswer(kWalker, Item(kSword, 11, 1, 300), 0);
    EXPECT_EQ(P().Row(1).itemId, kPotion);
    EXPECT_EQ(P().Row(1).serial, 12u);
    EXPECT_TRUE(P().Row(2).Empty());
    EXPECT_FALSE(P().BuyButtonShown(2));
    // No matching row: 749 and nothing changes.
    lines.clear();
    BuyAnswer(kWalker, Item(kPotion, 77, 1, 1), 0);
    EXPECT_EQ(Texts(), std::vector<int>{749});
    EXPECT_EQ(P().Row(0).count, 2);
}

TEST_F(ShopFixture, CompactRowsMovesUpByOnePass) {
    P().AddItem(Item(kPotion, 1, 1, 1));
    P().AddItem(Item(kPotion, 2, 1, 1));
    P().AddItem(Item(kPotion, 3, 1, 1));
    // Empty rows 0 and 1 by buying them out, leaving row 2 two places down.
    Visit({Item(kPotion, 1, 1, 1), Item(kPotion, 2, 1, 1), Item(kPotion, 3, 1, 1),
           Item(kPotion, 4, 1, 1)});
    BuyAnswer(kWalker, Item(kPotion, 1, 1, 1), 0);  // rows: 2 3 4 _
    BuyAnswer(kWalker, Item(kPotion, 3, 1, 1), 0);  // rows: 2 4 _ _
    EXPECT_EQ(P().Row(0).serial, 2u);
    EXPECT_EQ(P().Row(1).serial, 4u);
    EXPECT_TRUE(P().Row(2).Empty());
    // AddItem fills the first empty row, and a full set of rows takes nothing more.
    for (uint64_t s = 10; s < 20; ++s)
        P().AddItem(Item(kPotion, s, 1, 1));
    EXPECT_EQ(P().Row(2).serial, 10u);
    EXPECT_EQ(P().Row(7).serial, 15u);
}

TEST_F(ShopFixture, TheQuantityIsClampedEveryFrame) {
    Visit({Item(kPotion, 10, 10, 100), Item(kSword, 11, 1, 5000)});
    struct Case {
        const char* typed;
        int64_t money;
        int16_t load;
        int64_t held;  // the same item already in the bag
        const char* shown;
        bool warned;
    };
    const Case cases[] = {
        {"12", 1000000, 0, 0, "10", false},   // the row's count
        {"5", 1000000, 0, 9996, "3", true},   // the bag's stack
        {"8", 1000000, 950, 0, "5", false},   // free load 50 / weight 10
        {"8", 450, 0, 0, "4", false},         // money 450 / price 100
        {"3", 1000000, 0, 0, "3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        OwnCharacterInfo().money = c.money;
        OwnCharacterInfo().weight = c.load;
        bag->Clear();
        if (c.held)
            Bag(0, kPotion, 500, c.held);
        lines.clear();
        Click(80);
        ASSERT_TRUE(P().PageShown(ShopPage::kBuyQuantity));
        P().SetQuantityText(c.typed);
        P().OnMessage(8, 0, 0);
        EXPECT_EQ(std::string(P().QuantityText()), c.shown);
        EXPECT_EQ(!lines.empty() && lines.back().text == 379, c.warned);
        P().OnMessage(8, 0, 0);  // a frame later the text stands
        EXPECT_EQ(std::string(P().QuantityText()), c.shown);
        Click(94);
    }
    // The total shows red above the money; a non-digit closes the box.
    OwnCharacterInfo().money = 1000000;
    OwnCharacterInfo().weight = 0;
    bag->Clear();
    Click(80);
    P().SetQuantityText("7");
    P().OnMessage(8, 0, 0);
    EXPECT_EQ(std::string(P().totalText->GetText()), "700t186");
    EXPECT_EQ(P().totalText->Color(), 0xC89EF9E4);
    EXPECT_EQ(std::string(P().loadText->GetText()), "70");
    EXPECT_EQ(std::string(P().freeLoadText->GetText()), "/ 1000");
    P().SetQuantityText("7x");
    P().OnMessage(8, 0, 0);
    EXPECT_FALSE(P().PageShown(ShopPage::kBuyQuantity));
}

// While a box has the focus its typing stays in the IME's buffer until Enter: the title's OK,
// the clamp each frame and the quantity's OK read it there.
TEST_F(ShopFixture, TypingIsReadFromTheImeWhileTheBoxHasTheFocus) {
    ResetImeForTests();
    CImeView view;
    IME ime{&view};
    const auto type = [&view](const char* text) {
        std::snprintf(view.text, sizeof view.text, "%s", text);
        view.length = view.caret = static_cast<int32_t>(std::strlen(view.text));
    };
    P().ShowPage(ShopPage::kTitleEntry, true);
    ASSERT_TRUE(P().titleEdit->IsFocused());
    type("Fine goods");
    Click(91);
    ASSERT_EQ(Sent(203).size(), 1u);
    EXPECT_EQ(Field(Sent(203)[0], 7, 2), 10u);
    P().ShowPage(ShopPage::kTitleEntry, false);

    Visit({Item(kPotion, 10, 10, 100)});
    Click(80);
    ASSERT_TRUE(P().quantityEdit->IsFocused());
    type("3");
    P().OnMessage(8, 0, 0);
    EXPECT_EQ(std::string(P().totalText->GetText()), "300t186");
    Click(93);
    ASSERT_TRUE(P().PageShown(ShopPage::kConfirmBuy));
    EXPECT_EQ(P().Current().count, 3);
}

TEST_F(ShopFixture, TheConfirmPageSendsTheBuyOnce) {
    Visit({Item(kPotion, 10, 10, 500), Item(kSword, 11, 1, 5000)});
    // Zero opens no confirm page.
    Click(80);
    P().SetQuantityText("0");
    Click(93);
    EXPECT_FALSE(P().PageShown(ShopPage::kBuyQuantity));
    EXPECT_FALSE(P().PageShown(ShopPage::kConfirmBuy));
    Click(80);
    P().SetQuantityText("3");
    P().OnMessage(1005, 13, 0);
    ASSERT_TRUE(P().PageShown(ShopPage::kConfirmBuy));
    EXPECT_EQ(std::string(P().ConfirmText(2)), "Potion\n3 pieces for 1,500\nt979\n");
    Click(100);
    const auto buys = Sent(206);
    ASSERT_EQ(buys.size(), 1u);
    ASSERT_EQ(buys[0].size(), 103u);
    EXPECT_EQ(buys[0][6], 2);
    EXPECT_EQ(static_cast<int32_t>(Field(buys[0], 7, 4)), kWalker);
    EXPECT_EQ(Field(buys[0], 11, 8), kPotion);
    EXPECT_EQ(Field(buys[0], 11 + 16, 2), 3u);  // the quantity
    EXPECT_EQ(Field(buys[0], 11 + 18, 2), 0u);  // the row
    EXPECT_EQ(Field(buys[0], 11 + 20, 8), 500u);
    EXPECT_FALSE(P().PageShown(ShopPage::kConfirmBuy));
    EXPECT_TRUE(P().Current().Empty());
    // A single piece goes straight to the page; a second OK while unanswered sends nothing.
    Click(81);
    EXPECT_TRUE(P().PageShown(ShopPage::kConfirmBuy));
    Click(100);
    EXPECT_EQ(Sent(206).size(), 1u);
}

TEST_F(ShopFixture, TheConfirmTextNeverUsesAMismatchedFormat) {
    Visit({Item(kSword, 11, 1, 5000)});
    SetText(1782, "%s for %s %n");
    Click(80);
    EXPECT_EQ(std::string(P().ConfirmText(2)), "Sword\n%s for %s %n\nt979\n");
}

TEST_F(ShopFixture, ABuyAboveTheMoneyIsRefused) {
    Visit({Item(kSword, 11, 1, 5000)});
    OwnCharacterInfo().money = 4999;
    Click(80);
    Click(100);
    EXPECT_TRUE(Sent(206).empty());
    EXPECT_EQ(Texts().back(), 780);
    // A count and price whose product leaves the 64-bit range is refused, not wrapped.
    OwnCharacterInfo().money = INT64_MAX;
    const PersonalShopItem huge = Item(kSword, 11, 30000, INT64_MAX / 2);
    P().SendStoreAction(2, kWalker, &huge);
    EXPECT_TRUE(Sent(206).empty());
}

TEST_F(ShopFixture, MarksSetTheMatchingRows) {
    Visit({Item(kPotion, 10, 5, 200), Item(kSword, 11, 1, 300)});
    PacketWriter m(0, 38, 9 + 14 * 2);
    m.U16(7, 2).S64(9, 11).U32(17, static_cast<uint32_t>(kSword)).S64(23, 10).U32(31, 5);
    ToShop(m);
    EXPECT_EQ(P().Mark(0), 0);  // serial 10 but another id
    EXPECT_EQ(P().Mark(1), 1);
    EXPECT_EQ(AsItem(P().visitList->At(1))->extraMark, 1);
}

TEST_F(ShopFixture, EveryPageShowsAndHidesThroughTheManager) {
    Visit({Item(kSword, 11, 1, 300)});
    P().OnMessage(1012, 80, 0);  // current item for the buy page
    P().ShowPage(ShopPage::kConfirmBuy, false);
    const ShopPage pages[] = {ShopPage::kTitleEntry,  ShopPage::kBuyQuantity, ShopPage::kOwnShop,
                              ShopPage::kVisitShop,   ShopPage::kConfirmOpen, ShopPage::kConfirmClose,
                              ShopPage::kConfirmBuy};
    for (ShopPage page : pages) {
        SCOPED_TRACE(static_cast<int>(page));
        if (page == ShopPage::kTitleEntry)
            P().ShowPage(ShopPage::kVisitShop, false);
        manager->Query(S::kInterPCStore, Q::kShowPage, static_cast<int>(page) * 16 + 1);
        EXPECT_TRUE(P().PageShown(page));
        manager->Query(S::kInterPCStore, Q::kShowPage, static_cast<int>(page) * 16);
        EXPECT_FALSE(P().PageShown(page));
    }
    // The toggle only shows or hides the own shop.
    manager->Query(S::kInterPCStore, Q::kShowPage, 4 * 16 + 1);
    EXPECT_TRUE(P().PageShown(ShopPage::kOwnShop));
    manager->Query(S::kInterPCStore, Q::kShowPage, 4 * 16);
    EXPECT_FALSE(P().PageShown(ShopPage::kOwnShop));
    // The open question's OK leads to the title entry.
    manager->Query(S::kInterPCStore, Q::kShowPage, 6 * 16 + 1);
    EXPECT_EQ(std::string(P().ConfirmText(0)), "t976?\nt977\nt978\n");
    Click(100);
    EXPECT_FALSE(P().PageShown(ShopPage::kConfirmOpen));
    EXPECT_TRUE(P().PageShown(ShopPage::kTitleEntry));
    // Escape takes the title entry first.
    P().OnMessage(3, 1, 0);
    EXPECT_FALSE(P().PageShown(ShopPage::kTitleEntry));
}

TEST_F(ShopFixture, TheManagerOpensTheShopThroughItsQueries) {
    EXPECT_EQ(manager->Query(S::kInterPCStore, Q::kOwnShopOpen), 0);
    manager->OpenPersonalShop(1);
    EXPECT_TRUE(P().PageShown(ShopPage::kConfirmOpen));
    P().ShowPage(ShopPage::kConfirmOpen, false);
    TitleAccepted();
    SetupAnswer(3, 3);
    EXPECT_EQ(manager->Query(S::kInterPCStore, Q::kOwnShopOpen), 1);
    manager->OpenPersonalShop(0);  // the own shop toggles
    EXPECT_FALSE(P().PageShown(ShopPage::kOwnShop));
}

}  // namespace
