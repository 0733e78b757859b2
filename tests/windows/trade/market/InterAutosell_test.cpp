// The consignment market window against a built interface manager, a manual clock and the
// captured requests: the search request from the text-input buffer, the result rows, sorting
// and paging, the buy popup with its queued requests, the registration's count popup and
// price calculator, the own sales with their remaining times and the settlement pages.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "MarketFixture.h"
#include "app/ImeView.h"
#include "framework/DataWriters.h"
#include "platform/base/MessageBox.h"
#include "platform/fs/FileSystem.h"
#include "ui/ButtonClass.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "ui/controls/Board.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "windows/trade/market/InterAutosell.h"
#include "windows/trade/market/MarketInstall.h"

namespace {

using fakes::PacketWriter;
using markettest::Entry;
using markettest::Field;
using markettest::kPotion;
using markettest::kSword;
using markettest::MarketFixture;

// The market as the frames' Escape, the restart and the inventory see it: shown while its main
// window is, and closed by the link's toggle, which closes the inventory beside it too.
TEST_F(MarketFixture, ItsViewLinksFollowTheMainWindow) {
    InstallMarketViewLinks();
    EXPECT_FALSE(MarketShown());
    Open();
    EXPECT_TRUE(MarketShown());
    inventory.clear();
    MarketViewLinks().toggle();
    EXPECT_FALSE(m->IsPopupShown());
    EXPECT_FALSE(MarketShown());
    EXPECT_EQ(inventory, (std::vector<std::pair<bool, int>>{{false, 0}}));
    MarketViewLinks() = {};
}

TEST_F(MarketFixture, TheSearchCarriesSortCategoriesPageAndTheTypedText) {
    EXPECT_FALSE(m->IsPopupShown());
    m->Toggle();
    EXPECT_TRUE(m->IsPopupShown());
    ASSERT_EQ(sent.size(), 1u);  // the opening searches page 0
    EXPECT_EQ(sent[0].size(), 107u);
    EXPECT_EQ(Field(sent[0], 2, 2), 325u);
    EXPECT_EQ(Field(sent[0], 6, 2), 3u);

    // Leading blanks go, inner ones stay; the level button pressed twice, then price once:
    // level low and price high with price pressed last is mode 7.
    Type("  red  potion");
    Click(250);
    Click(250);
    Click(251);
    EXPECT_EQ(m->sortMode, 7);
    m->categories.value[0] = 6;
    m->categories.value[1] = 9;
    m->categories.value[2] = 46;
    sent.clear();
    Click(104);
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& s = sent[0];
    EXPECT_EQ(Field(s, 6 + 2, 4), 7u);
    // Arms (6) with Long (46) is asked for under 4 whatever the second value is.
    EXPECT_EQ(Field(s, 6 + 6, 2), 6u);
    EXPECT_EQ(Field(s, 6 + 8, 2), 4u);
    EXPECT_EQ(Field(s, 6 + 10, 2), 46u);
    EXPECT_EQ(Field(s, 6 + 16, 4), 0u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.data() + 6 + 36)), "red  potion");
    // Blanks only: an empty text.
    Type("   ");
    Click(104);
    EXPECT_EQ(sent.back()[6 + 36], 0);
}

TEST_F(MarketFixture, SortModesFollowTheTable) {
    const int32_t expected[3][3][2] = {
        {{0, 0}, {3, 3}, {4, 4}}, {{1, 1}, {5, 9}, {6, 11}}, {{2, 2}, {7, 10}, {8, 12}}};
    for (int l = 0; l < 3; ++l)
        for (int p = 0; p < 3; ++p) {
            EXPECT_EQ(GetSortMode(l, p, false), expected[l][p][0]) << l << p;
            EXPECT_EQ(GetSortMode(l, p, true), expected[l][p][1]) << l << p;
        }
}

TEST_F(MarketFixture, ResultRowsShowPricesAndKeepTheOwnEntriesOutOfReach) {
    Open();
    ListAnswer(3, {{41, "Walker", kSword, 3, 1000}, {42, "Own", kSword, 1, 150000},
                   {43, "Mira", kPotion, 1, 12000000000LL}},
               2);
    ASSERT_EQ(m->resultTable->Count(), 3);
    EXPECT_STREQ(m->resultTable->Row(0)->Text(1), "Sword");
    EXPECT_STREQ(m->resultTable->Row(0)->Text(2), "Walker");
    EXPECT_STREQ(m->resultTable->Row(0)->Text(3), "1,000G / 333");
    EXPECT_STREQ(m->resultTable->Row(1)->Text(3), "150,000G");
    EXPECT_EQ(m->resultTable->Row(0)->columnColors[3], 0xC89EF9E4u);
    EXPECT_EQ(m->resultTable->Row(1)->columnColors[3], 0xFF48DE6Cu);
    EXPECT_EQ(m->resultTable->Row(2)->columnColors[3], 0xFFF0FA05u);
    EXPECT_TRUE(m->buyButtons[0]->IsShown());
    EXPECT_FALSE(m->buyButtons[0]->IsDisabled());
    EXPECT_TRUE(m->buyButtons[1]->IsDisabled());
    EXPECT_TRUE(m->checkButtons[1]->IsDisabled());
    EXPECT_FALSE(m->buyButtons[3]->IsShown());
    EXPECT_STREQ(m->pageText->GetText(), "1 / 2");
    // Select-all skips the own entry.
    Click(190);
    EXPECT_EQ(m->rowChecked[0], 1);
    EXPECT_EQ(m->rowChecked[1], 0);
    EXPECT_EQ(m->rowChecked[2], 1);

    // Paging: the first page has no previous; the next page goes out once, the last no further.
    sent.clear();
    Click(111);
    EXPECT_TRUE(sent.empty());
    Click(110);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Field(sent[0], 6 + 16, 4), 1u);
    Click(110);
    EXPECT_EQ(sent.size(), 1u);

    // A failed search empties the list; -13 shows the notice until its OK.
    Result(3, 0);
    EXPECT_EQ(m->resultTable->Count(), 0);
    EXPECT_EQ(LineTexts(), std::vector<int>{4225});
    Result(3, -13);
    EXPECT_TRUE(m->noticePopup->visible);
    EXPECT_EQ(LineTexts(), std::vector<int>{4225});
    Click(129);
    EXPECT_FALSE(m->noticePopup->visible);
}

TEST_F(MarketFixture, ABatchBuyPagesItsEntriesAndSendsThemAHundredMillisecondsApart) {
    Open();
    std::vector<Entry> entries;
    for (int i = 0; i < 8; ++i)
        entries.push_back({60 + i, "Walker", kSword, 1, 1000 + i});
    ListAnswer(3, entries);
    Click(106);  // nothing checked: nothing opens
    EXPECT_FALSE(m->buyPopup->visible);
    for (int row = 0; row < 7; ++row)
        Click(200 + row);
    Click(106);
    ASSERT_TRUE(m->buyPopup->visible);
    EXPECT_EQ(m->buyEntryCount, 7);
    EXPECT_EQ(m->buyTotal, 7 * 1000 + 21);
    EXPECT_STREQ(m->buyTotalText->GetText(), "7,021");
    EXPECT_STREQ(m->buyLines[0]->GetText(), "Sword / 1,000");
    Click(128);
    EXPECT_STREQ(m->buyLines[1]->GetText(), "Sword / 1,006");
    EXPECT_STREQ(m->buyLines[2]->GetText(), "");
    EXPECT_STREQ(m->buyPageText->GetText(), "2");

    // One unit short: 4224 and nothing goes out; exactly enough buys.
    OwnCharacterInfo().money = m->buyTotal - 1;
    Click(125);
    EXPECT_EQ(LineTexts(), std::vector<int>{4224});
    EXPECT_TRUE(sent.empty());
    OwnCharacterInfo().money = m->buyTotal;
    Click(125);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 58u);
    EXPECT_EQ(Field(sent[0], 6 + 6, 8), 60u);
    EXPECT_EQ(Field(sent[0], 6 + 44, 8), 1000u);
    EXPECT_EQ(m->QueuedRequests(), 6u);
    clock.Advance(99);
    Frame();
    EXPECT_EQ(sent.size(), 1u);
    for (int n = 2; n <= 7; ++n) {
        clock.Advance(1);
        Frame();
        ASSERT_EQ(sent.size(), static_cast<size_t>(n));
        EXPECT_EQ(Field(sent.back(), 6 + 6, 8), static_cast<uint64_t>(59 + n));
        clock.Advance(99);
        Frame();
    }
    EXPECT_EQ(m->QueuedRequests(), 0u);

    // Each answer closes the popup, starts over on page 0 and searches again.
    sent.clear();
    lines.clear();
    Result(2, 1);
    EXPECT_FALSE(m->buyPopup->visible);
    EXPECT_EQ(SentActions(), std::vector<uint16_t>{3});
    EXPECT_EQ(Field(sent[0], 6 + 16, 4), 0u);
    EXPECT_EQ(LineTexts(), std::vector<int>{4132});
    Result(2, -10);
    EXPECT_EQ(SentActions(), (std::vector<uint16_t>{3, 3}));
    EXPECT_EQ(LineTexts(), (std::vector<int>{4132, 225}));
}

TEST_F(MarketFixture, TheCountPopupRefusesNoneAndTheCalculatorKeepsTheLimits) {
    Bag(3, kPotion, 5);
    Bag(4, kSword, 1);
    Bag(5, kSword, 1);
    BagItem(5)->variantB = 1;  // locked
    Open();
    Click(101);
    ASSERT_TRUE(m->sellPopup->visible);
    EXPECT_EQ(AutosellSellPopupFlag, 1);
    m->RegisterFromInventory(5, kSword);
    EXPECT_EQ(LineTexts(), std::vector<int>{4226});
    EXPECT_EQ(m->sellItemId, 0u);

    m->RegisterFromInventory(3, kPotion);
    ASSERT_TRUE(m->countPopup->visible);
    EXPECT_EQ(BagItem(3)->inUseMark, 1);
    Type("0");
    Frame();
    EXPECT_STREQ(imeView.text, "");
    Click(113);  // no count: nothing goes into the slot
    EXPECT_EQ(m->sellList->At(0), nullptr);
    EXPECT_TRUE(m->countPopup->visible);
    Type("9");
    Frame();
    EXPECT_STREQ(imeView.text, "5");
    EXPECT_EQ(m->sellCount, 5);
    Type("4");
    Frame();
    Click(113);
    EXPECT_FALSE(m->countPopup->visible);
    auto* placed = dynamic_cast<ItemClass*>(m->sellList->At(0));
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->count, 4);

    // 4 x 5,000,000,000 is above the cap: the unit price comes down to 4,975,000,000.
    Type("5000000000");
    Frame();
    EXPECT_STREQ(imeView.text, "4,975,000,000");
    EXPECT_EQ(LineTexts().back(), 4245);
    sent.clear();
    Click(109);  // the excessive total of that pass: nothing goes out
    EXPECT_TRUE(sent.empty());
    Type("2,499");
    Frame();
    EXPECT_STREQ(m->totalText->GetText(), "9,996");
    EXPECT_STREQ(m->feeText->GetText(), "0");
    Click(109);
    EXPECT_EQ(LineTexts().back(), 4244);
    EXPECT_TRUE(sent.empty());
    Type("3,086,419");
    Frame();
    EXPECT_STREQ(m->feeText->GetText(), "12,345");
    Click(109);
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& r = sent[0];
    EXPECT_EQ(r.size(), 88u);
    EXPECT_EQ(Field(r, 6, 2), 1u);
    EXPECT_EQ(Field(r, 6 + 2, 4), 3u);
    EXPECT_EQ(Field(r, 6 + 6, 2), 1u);  // the period option
    EXPECT_EQ(Field(r, 6 + 8, 8), 12345676u);
    EXPECT_EQ(Field(r, 6 + 16, 2), 4u);
    EXPECT_EQ(Field(r, 6 + 18, 8), kPotion);

    // The answer empties the slot and frees the bag item.
    Result(1, 1);
    EXPECT_EQ(m->sellList->At(0), nullptr);
    EXPECT_EQ(BagItem(3)->inUseMark, 0);
    EXPECT_EQ(LineTexts().back(), 4135);

    // A letter in the count box closes both popups.
    m->RegisterFromInventory(3, kPotion);
    Type("4x");
    Frame();
    EXPECT_FALSE(m->countPopup->visible);
    EXPECT_FALSE(m->sellPopup->visible);
    EXPECT_EQ(AutosellSellPopupFlag, 0);
}

TEST_F(MarketFixture, OwnSalesShowTheirTimeAndACancelAsksAgainAfterTheGap) {
    Open();
    Click(103);
    EXPECT_EQ(SentActions(), std::vector<uint16_t>{4});
    EXPECT_EQ(sent[0].size(), 12u);
    ListAnswer(4, {{71, "Own", kSword, 1, 20000, 604500}, {72, "Own", kSword, 2, 20000, 604501},
                   {73, "Own", kSword, 1, 20000, 3599}});
    ListAnswer(4, {{74, "Own", kSword, 1, 20000, 90000}});
    ListAnswer(4, {{75, "Own", kSword, 1, 20000, 7200}});
    ASSERT_EQ(m->salesTable->Count(), 3);
    EXPECT_STREQ(m->salesTable->Row(0)->Text(2), "6t3167 23t3170");
    EXPECT_STREQ(m->salesTable->Row(1)->Text(2), "t4269");
    EXPECT_STREQ(m->salesTable->Row(2)->Text(2), "0t3170");
    EXPECT_STREQ(m->salesTable->Row(1)->Text(1), "20,000G / 10,000");
    EXPECT_STREQ(m->salesPageText->GetText(), "1 / 3");
    EXPECT_TRUE(m->cancelButtons[2]->IsShown());
    EXPECT_FALSE(m->cancelButtons[3]->IsShown());
    Click(117);
    Click(117);
    EXPECT_STREQ(m->salesPageText->GetText(), "3 / 3");
    Click(117);  // past the last: corrected, no redraw
    EXPECT_EQ(m->salesPage, 2);
    EXPECT_STREQ(m->salesPageText->GetText(), "3 / 3");

    sent.clear();
    Click(500);
    ASSERT_TRUE(m->cancelPopup->visible);
    Click(120);
    EXPECT_FALSE(m->cancelPopup->visible);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Field(sent[0], 6, 2), 6u);
    EXPECT_EQ(Field(sent[0], 6 + 6, 8), 75u);
    EXPECT_EQ(Field(sent[0], 6 + 44, 8), 0u);  // no price on a cancel

    // The success clears the list at once; the list is asked for 100 ms later.
    sent.clear();
    Result(6, 1);
    EXPECT_EQ(m->salesTable->Count(), 0);
    EXPECT_TRUE(sent.empty());
    clock.Advance(99);
    Frame();
    EXPECT_TRUE(sent.empty());
    clock.Advance(1);
    Frame();
    EXPECT_EQ(SentActions(), std::vector<uint16_t>{4});
    // A refused cancel leaves the list; -10 shows 238, 0 shows nothing.
    lines.clear();
    Result(6, -10);
    Result(6, 0);
    EXPECT_EQ(LineTexts(), std::vector<int>{238});
}

TEST_F(MarketFixture, TheSettlementHasTwoPagesAndASettlementAsksForTheListAgain) {
    Open();
    Click(102);
    EXPECT_EQ(SentActions(), std::vector<uint16_t>{7});
    ASSERT_TRUE(m->settlePopup->visible);
    std::vector<Entry> entries;
    for (int i = 0; i < 6; ++i)
        entries.push_back({80 + i, "", kSword, 1, 1000 * (i + 1)});
    ListAnswer(7, entries);
    ASSERT_EQ(m->settlePages.size(), 2u);
    EXPECT_STREQ(m->settleLines[4]->GetText(), "5,000");
    EXPECT_TRUE(m->settleButtons[4]->IsShown());
    Click(351);
    EXPECT_STREQ(m->settleLines[0]->GetText(), "6,000");
    EXPECT_FALSE(m->settleButtons[1]->IsShown());
    Click(352);  // no third page: nothing changes
    EXPECT_EQ(m->settlePage, 1);
    sent.clear();
    Click(451);  // an empty row does nothing
    EXPECT_TRUE(sent.empty());
    Click(450);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Field(sent[0], 6, 2), 5u);
    EXPECT_EQ(Field(sent[0], 6 + 6, 8), 85u);

    sent.clear();
    PacketWriter w(0, 326, 20);
    w.U16(6, 5).U32(8, 1).S64(12, 6000);
    Answer(w);
    EXPECT_EQ(LineTexts().back(), 4222);
    EXPECT_TRUE(sent.empty());
    clock.Advance(100);
    Frame();
    EXPECT_EQ(SentActions(), std::vector<uint16_t>{7});
    // Records 6 to 10 empty: one page, and the answer starts on it.
    ListAnswer(7, {{90, "", kSword, 1, 700}});
    EXPECT_EQ(m->settlePages.size(), 1u);
    EXPECT_EQ(m->settlePage, 0);
    EXPECT_STREQ(m->settleLines[0]->GetText(), "700");
}

TEST_F(MarketFixture, ShortAnswersChangeNothing) {
    Open();
    ListAnswer(3, {{41, "Walker", kSword, 1, 1000}});
    for (int n : {6, 11, 12, 20, 1679}) {
        PacketWriter w(0, 326, n);
        w.U16(6, 3).U32(8, 1);
        Answer(w);
        EXPECT_EQ(m->resultTable->Count(), 1) << n;
    }
}

// Without its category file the market cannot run: the box, the end of the client, and no
// file made in its place.
TEST_F(MarketFixture, AMissingCategoryFileEndsTheClientAndLeavesNoFile) {
    InterAutosell::DestroyAtExit();
    platform::fs::DeleteFile(kMarketCategoryFile);
    ResetQuitRequests();
    std::vector<std::string> boxes;
    platform::base::SetMessageBoxHandler([&](const platform::base::MessageBoxRequest& r) {
        boxes.push_back(r.text + "|" + r.caption);
        return platform::base::IDOK;
    });
    m = InterAutosell::Get();
    platform::base::SetMessageBoxHandler(nullptr);
    EXPECT_EQ(boxes, std::vector<std::string>{"ASCategory.Cfg file Error|Error"});
    EXPECT_EQ(QuitRequestCount(), 1);
    EXPECT_FALSE(platform::fs::Exists(kMarketCategoryFile));
    ResetQuitRequests();
}

}  // namespace
