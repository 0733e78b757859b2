// The inventory window: opening and its refusals, the durability query, the pages, the money
// and weight labels, the bag refresh key, and the pouch beside it.
#include "InventoryFixture.h"

#include <algorithm>

#include "ui/ButtonClass.h"
#include "windows/manager/NpcTalkState.h"

namespace invtest {
namespace {

using Q = InterfaceQuery;

// Compares the little-endian opcode in bytes 2 and 3. The size test comes first, so a packet
// shorter than the six-byte header is skipped and not indexed past its end. The matches are copies
// in the order they were sent.
std::vector<std::vector<uint8_t>> Of(const std::vector<std::vector<uint8_t>>& sent,
                                     uint16_t opcode) {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& p : sent)
        if (p.size() >= 6 && (p[2] | p[3] << 8) == opcode)
            out.push_back(p);
    return out;
}

// The four windows are tried one at a time. While one of them answers 1 to its own query, the
// toggle must leave the inventory hidden. Once all the answers are gone the same toggle opens it,
// which shows that the answers caused the refusals.
TEST_F(InventoryTest, OtherWindowsStepsKeepItClosed) {
    const struct {
        S slot;
        Q query;
    } refusals[] = {{S::kInterAutoPlay, Q::kSettingsPageShown},
                    {S::kInterByulho, Q::kSubFrameShown},
                    {S::kInterHairdressing, Q::kShown},
                    {S::kInterChangeLooksPet, Q::kShown}};
    for (const auto& r : refusals) {
        SCOPED_TRACE(static_cast<int>(r.slot));
        // The lambda keeps its own copy of the query and answers 0 to any other question, so a
        // refusal can come from this one answer only.
        windows.Ops(r.slot).query = [q = r.query](OBJECT*, Q asked, intptr_t) -> intptr_t {
            return asked == q ? 1 : 0;
        };
        // The changed window is applied and the inventory installed before the manager is built. A
        // test that changes a window's query later must drop the manager and build again.
        windows.Apply();
        InstallInventory();
        Build();
        Inv().ToggleOpen();
        EXPECT_FALSE(Inv().Shown());
        windows.Ops(r.slot).query = nullptr;
        windows.Apply();
        InstallInventory();
        // The manager is dropped after the query is taken back, so the next round's Build starts
        // without one.
        manager.reset();
    }
    Build();
    Inv().ToggleOpen();
    EXPECT_TRUE(Inv().Shown());
    Inv().ToggleOpen();
    EXPECT_FALSE(Inv().Shown());
    // While the consignment market shows, the bag it registers from stays open.
    bool market = true;
    // The link reads the local flag by reference, so changing the flag below changes the market's
    // answer without installing anything again.
    MarketViewLinks().shown = [&market] { return market; };
    // The first toggle opens the inventory. The second would close it, but is refused while the
    // market shows.
    Inv().ToggleOpen();
    Inv().ToggleOpen();
    EXPECT_TRUE(Inv().Shown());
    market = false;
    Inv().ToggleOpen();
    EXPECT_FALSE(Inv().Shown());
    // The link refers to a local variable of this test and must be cleared before that variable
    // goes out of scope.
    MarketViewLinks() = {};
}

// Two rounds of opening and closing are compared. The first sends no query, and the second sends
// exactly one, for its opening.
TEST_F(InventoryTest, OpeningAsksDurabilityOnlyWithARepairableItemWorn) {
    Inv().ToggleOpen();
    Inv().ToggleOpen();
    EXPECT_TRUE(Of(sent, kDurabilityQueryOpcode).empty()) << "the sword is not repairable";
    // In the fixture's table the sword has kind 0 and the coat kind 50. The coat is what brings
    // the query.
    Equip({{3, kSword, 1, 11}, {0, kCoat, 1, 12}});
    Inv().ToggleOpen();
    Inv().ToggleOpen();  // closing sends nothing
    const auto queries = Of(sent, kDurabilityQueryOpcode);
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0].size(), size_t(kDurabilityQuerySize));
    EXPECT_EQ(queries[0][0] | queries[0][1] << 8, ownId);
    // Bytes 4 and 5 hold the length that follows the six-byte header, not that of the whole
    // packet.
    EXPECT_EQ(queries[0][4] | queries[0][5] << 8, kDurabilityQuerySize - 6);
}

TEST_F(InventoryTest, PageButtonsAndTheSecondSetByPcRoomLevel) {
    // The page number is two times the set plus one for the quest tab. With level 1, the second
    // set gives page 2, the quest tab then 3, and the first set then 1, so changing the set keeps
    // the tab and the other way round. Levels 0 and 3 refuse the second set and leave the page as
    // it was: quest followed by the second set stays at 1 with level 0.
    const struct {
        int level;
        std::vector<int> buttons;
        int page;
    } cases[] = {
        {0, {kInventoryTabQuest}, 1},
        {0, {kInventoryTabQuest, kInventoryTabItems}, 0},
        {0, {kInventoryTabQuest, kInventorySecondSet}, 1},
        {1, {kInventoryTabQuest, kInventorySecondSet}, 3},
        {2, {kInventorySecondSet, kInventoryTabItems}, 2},
        {1, {kInventorySecondSet, kInventoryTabQuest, kInventoryFirstSet}, 1},
        {3, {kInventorySecondSet}, 0},
    };
    Build();
    for (const auto& c : cases) {
        manager->m_wPcRoomLevel = static_cast<int16_t>(c.level);
        // One window serves all the cases, so the page left by the case before must be put back to
        // 0 before the clicks.
        Inv().frame->OnMessage(UiMessageKind::kSelectPage, 0, 0);
        for (int b : c.buttons)
            Inv().OnMessage(UiMessageKind::kClick, b, 0);
        EXPECT_EQ(Inv().frame->GetPage(), c.page) << "level " << c.level;
    }
    EXPECT_STREQ(Inv().pageButtons[3]->toolTip.lines[0], "<718>");
    // The last case was refused at level 3 and ended on page 0, so the second equipment page must
    // not be reported here.
    EXPECT_EQ(manager->Query(S::kInterInventory, Q::kSecondEquipPage), 0);
}

TEST_F(InventoryTest, MoneyInThousandsAndWeightInRedAboveTheLimit) {
    const struct {
        uint64_t money;
        const char* text;
    } money[] = {{0, "0<186>"},
                 {999, "999<186>"},
                 {1000, "1,000<186>"},
                 {20000000000ULL, "20,000,000,000<186>"}};
    for (const auto& m : money) {
        // The message is 22 bytes long: the money as 64 bits at 6, the weight at 14 and its limit
        // at 18.
        PacketWriter w(static_cast<uint16_t>(ownId), 124, 22);
        w.S64(6, static_cast<int64_t>(m.money)).U32(14, 50).U32(18, 100);
        Packet(w);
        EXPECT_EQ(Label(Inv().moneyLabel), m.text);
        // The amount is also kept as the count of the item in the money list's slot 0, so the
        // label and that item must agree after one message.
        EXPECT_EQ(At(MoneyList, 0)->count, static_cast<int64_t>(m.money));
    }
    EXPECT_EQ(Label(Inv().weightLabel), "50 / 100 (50.0%)");
    EXPECT_EQ(Inv().weightLabel->TextColor(), kWeightColour);
    PacketWriter heavy(static_cast<uint16_t>(ownId), 124, 22);
    heavy.S64(6, 20000000001LL).U32(14, 120).U32(18, 100);
    lines.clear();
    Packet(heavy);
    EXPECT_EQ(Label(Inv().weightLabel), "120 / 100 (120.0%)");
    EXPECT_EQ(Inv().weightLabel->TextColor(), kWeightOverColour);
    EXPECT_EQ(LineTexts(), std::vector<int>{374}) << "shown, and stored all the same";
    EXPECT_EQ(InventoryMoney, 20000000001ULL);
    // The redraw shows the share only.
    PacketWriter redraw(static_cast<uint16_t>(ownId), 108, 6);
    // The message is a bare header without a weight, so the 120.0% must come from the weight and
    // the limit stored by the message before it.
    Packet(redraw);
    EXPECT_EQ(Label(Inv().weightLabel), "120.0%");
}

TEST_F(InventoryTest, PageDownAsksForTheBagAtMostOncePerSecond) {
    // Returns the running total of requests sent so far, so an unchanged number means that this
    // release sent nothing.
    const auto release = [&](uint32_t after) {
        clock.Advance(after);
        Inv().OnMessage(UiMessageKind::kRelease, 209, 0);
        return Of(sent, kBagRefreshOpcode).size();
    };
    EXPECT_EQ(release(0), 1u) << "the first release always sends";
    // The releases come 0, 500, 999 and 1001 milliseconds after the first. Only the last is more
    // than a second after the request that was sent. The refused releases in between do not
    // restart the wait, or the one at 1001 would be refused too.
    EXPECT_EQ(release(500), 1u);
    EXPECT_EQ(release(499), 1u);
    EXPECT_EQ(release(2), 2u);
    const auto request = Of(sent, kBagRefreshOpcode)[0];
    EXPECT_EQ(request.size(), 6u);
    EXPECT_EQ(request[0] | request[1] << 8, ownId);
}

TEST_F(InventoryTest, TabOpensAndClosesUnlessThePremiumPanelsAreShown) {
    Inv().OnMessage(UiMessageKind::kPress, 15, 0);
    EXPECT_TRUE(Inv().Shown());
    Inv().OnMessage(UiMessageKind::kPress, 15, 0);
    EXPECT_FALSE(Inv().Shown());
    windows.Ops(S::kInterPremiumCashItem).query = [](OBJECT*, Q q, intptr_t) -> intptr_t {
        return q == Q::kPremiumPanelsShown;
    };
    windows.Apply();
    InstallInventory();
    // Inv() builds a manager when there is none. Dropping the old one here makes the next call
    // build the inventory against the premium window's new answer.
    manager.reset();
    Inv().OnMessage(UiMessageKind::kPress, 15, 0);
    EXPECT_FALSE(Inv().Shown());
}

// The pouch: the bag's slots 36..65 in three columns, its states and its request.
TEST_F(InventoryTest, PouchPlacesItsSlotsAndFollowsItsState) {
    Build();
    InterPouch& pouch = *Inv().pouch;
    EXPECT_EQ(pouch.offsetX, kPouchDefaultOffsetX) << "never saved";
    EXPECT_EQ(pouch.offsetY, 0);
    // Checks the first row, the step to the second row and the last slot. For k = 29, bag slot 65,
    // the column is 2 and the row 9, which gives x = 16 + 66 = 82 and y = 62 + 297 = 359.
    for (int k : {0, 1, 2, 3, 29}) {
        const ListSlot& s = BagList->slots[36 + k];
        EXPECT_EQ(s.x, 16 + 33 * (k % 3));
        EXPECT_EQ(s.y, 62 + 33 * (k / 3));
        // The slot holds the address of the frame's x, not a copy, so its place follows the frame
        // when the pouch moves. The frame must therefore outlive this use of the slot.
        EXPECT_EQ(s.parentX, &pouch.frame->x);
    }
    // Slot 2 lies in the bag proper and holds the pouch item. Slot 40 is one of the pouch's own
    // slots. The last argument is the pouch state carried by the bag list.
    Bag({{2, kPouchItemId, 1, 50}, {40, kPotion, 3, 51}}, 0);
    Inv().ToggleOpen();
    EXPECT_FALSE(pouch.Shown()) << "state 0 shows nothing";
    Inv().ToggleOpen();

    // The new state arrives while the inventory is closed, and the pouch appears with the next
    // opening.
    Bag({{2, kPouchItemId, 1, 50}, {40, kPotion, 3, 51}}, 1);
    Inv().ToggleOpen();
    EXPECT_TRUE(pouch.Shown());
    EXPECT_EQ(At(BagList, 2)->pouchMark, 1) << "the pouch item is locked while shown";
    EXPECT_EQ(At(BagList, 40)->pouchMark, 1) << "state 1: the pouch's items are locked";
    EXPECT_EQ(BagList->slots[40].inUse, 1);
    EXPECT_TRUE(pouch.pouchButton->IsShown());

    // State 2 arrives while the inventory is open and takes effect without another toggle: the
    // pouch's items are unlocked and its button is hidden.
    Bag({{2, kPouchItemId, 1, 50}, {40, kPotion, 3, 51}}, 2);
    EXPECT_EQ(At(BagList, 40)->pouchMark, 0);
    EXPECT_FALSE(pouch.pouchButton->IsShown());
    EXPECT_EQ(manager->Query(S::kInterInventory, Q::kPouchFrame),
              reinterpret_cast<intptr_t>(pouch.frame));

    // Only page 0 shows it, although page 2 shows the bag too.
    Inv().frame->OnMessage(UiMessageKind::kSelectPage, 2, 0);
    EXPECT_FALSE(pouch.Shown());
    Inv().frame->OnMessage(UiMessageKind::kSelectPage, 0, 0);
    EXPECT_TRUE(pouch.Shown());

    Inv().ToggleOpen();
    EXPECT_FALSE(pouch.Shown());
    // Closing undoes what opening did to the bag: the pouch item loses its lock, and the pouch's
    // slots go out of use.
    EXPECT_EQ(At(BagList, 2)->pouchMark, 0);
    EXPECT_EQ(BagList->slots[40].inUse, 0);
}

TEST_F(InventoryTest, PouchKeepsTheDraggedOffsetClampedToTheScreen) {
    Build();
    InterPouch& pouch = *Inv().pouch;
    // The saved offset is the pouch's place minus the inventory's: 150 - 100 = 50 across and 60 -
    // 40 = 20 down.
    Inv().frame->x = 100;
    Inv().frame->y = 40;
    pouch.frame->x = 150;
    pouch.frame->y = 60;
    // The same held message has two effects. Sent to the pouch it saves the offset, and sent to
    // the inventory it places the pouch by that offset. With the inventory at 300 the pouch goes
    // to 350, and its y stays at 40 + 20 = 60.
    pouch.OnMessage(UiMessageKind::kHeld, 120, 0);  // the player drags the pouch
    EXPECT_EQ(pouch.offsetX, 50);
    EXPECT_EQ(pouch.offsetY, 20);
    Inv().frame->x = 300;
    Inv().OnMessage(UiMessageKind::kHeld, 120, 0);  // then the inventory
    EXPECT_EQ(pouch.frame->x, 350);
    EXPECT_EQ(pouch.frame->y, 60);
    // The inventory is at 1180 on a screen 1280 wide, so an offset of 50 would put the pouch at
    // 1230. Its 130-pixel picture would then end at 1360, and the clamp moves it left until its
    // right edge meets the screen's.
    Inv().frame->x = shell.screenW - 100;
    pouch.FollowInventory(1, -1, -1);
    EXPECT_EQ(pouch.frame->x + pouch.frame->width, shell.screenW) << "kept on the screen";
}

// With the PC-room benefit on, opening gives the bag's PC-room items their PC-room icon and
// tooltip: a period item (bit 7 of its period value) text 3318, a listed id text 2076.
TEST_F(InventoryTest, OpeningWithThePcRoomBenefitGivesPcRoomItemsTheirIconAndTooltip) {
    constexpr uint64_t kListed = 1008000095;
    Item(kListed, "Phuc", 0, 0);
    // The order of the values in the tooltip is name, period, attack2, attack1, so the different
    // numbers set below show a mix-up.
    SetText(3318, "%s|%d|%d|%d");
    SetText(2076, "%s for PC rooms");
    // The sword gets a PC-room picture as well. Its icon can then stay unset only because the item
    // does not qualify, not because a picture is lacking.
    for (uint64_t id : {kPotion, kListed, kSword})
        shell.AddImage(("..\\datas\\interface\\ITEM\\" + std::to_string(id) + "_PC.d2s").c_str(),
                       32, 32);
    Bag({{0, kPotion, 5, 70}, {1, kListed, 1, 71}, {2, kSword, 1, 72}});
    ItemClass* period = At(BagList, 0);
    // Bit 7 marks the period item, and the remaining 7 is the number its tooltip shows. It is set
    // on the object, since the bag record built by the fixture does not carry it.
    period->optionStyle = 128 + 7;
    period->attack1 = 11;
    period->attack2 = 22;
    // A copy of the text, because a pointer into the item would show any later change on both
    // sides of the comparison.
    const std::string swordText = At(BagList, 2)->longText;

    Inv().ToggleOpen();  // without the benefit nothing changes
    Inv().ToggleOpen();
    EXPECT_EQ(period->icon, nullptr);
    EXPECT_EQ(At(BagList, 1)->icon, nullptr);

    PremiumServiceFlag = 1;
    Inv().ToggleOpen();
    // The flag is global, so it is cleared as soon as the inventory has opened. The icons and
    // texts were written during the opening and remain.
    PremiumServiceFlag = 0;
    EXPECT_NE(period->icon, nullptr);
    EXPECT_STREQ(period->longText, "Binh|7|22|11");
    EXPECT_NE(At(BagList, 1)->icon, nullptr);
    EXPECT_STREQ(At(BagList, 1)->longText, "Phuc for PC rooms");
    EXPECT_EQ(At(BagList, 2)->icon, nullptr) << "an ordinary item keeps its icon";
    EXPECT_EQ(At(BagList, 2)->longText, swordText);
}

// The bag's guard against a second use of item 1000000901 reads the inventory's use stamp, and a
// new inventory starts with it cleared.
TEST_F(InventoryTest, TheBagReadsTheUseStampAndANewInventoryClearsIt) {
    InventoryUseStamp = 5000;
    // The link is already in place although no manager has been built, and it reads the global
    // stamp. It is asserted because the next line calls it.
    ASSERT_TRUE(ItemUseLinks().lastGuardedResult);
    EXPECT_EQ(ItemUseLinks().lastGuardedResult(), 5000u);
    Build();
    EXPECT_EQ(InventoryUseStamp, 0u);
    EXPECT_EQ(ItemUseLinks().lastGuardedResult(), 0u);
}

// The demo install's pouch picture, as the file's size gives the frame, beside the inventory
// at its default place on a 1,024 x 768 screen: 305 pixels right, not pushed back by the clamp.
TEST_F(InventoryTest, TheDemoPouchPictureSitsBesideTheInventory) {
    shell.screenW = 1024;
    shell.screenH = 768;
    // The picture must be registered before Build, since the frame takes its size from it. For
    // each side the larger of the picture and its canvas counts.
    for (const datatool::DemoImage& d : datatool::InventoryDemoPictures())
        if (d.path.find("inventory_bag.bmp") != std::string::npos)
            shell.AddImage(kPouchImage, static_cast<uint32_t>(std::max(d.width, d.canvasWidth)),
                           static_cast<uint32_t>(std::max(d.height, d.canvasHeight)));
    Build();
    InterPouch& pouch = *Inv().pouch;
    // The sum rests on this place: 500 + 305 = 805, which leaves 219 pixels for the picture on a
    // screen 1,024 wide. A wider one would be pushed left by the clamp, and the check of x would
    // fail.
    ASSERT_EQ(Inv().frame->x, 500);
    pouch.FollowInventory(1, -1, -1);
    EXPECT_EQ(pouch.frame->x, 500 + kPouchDefaultOffsetX);
    EXPECT_EQ(pouch.frame->y, Inv().frame->y);
    EXPECT_LE(pouch.frame->x + pouch.frame->width, 1024);
}

TEST_F(InventoryTest, PouchRequestAsksFirstAndItsAnswers) {
    Build();
    InterPouch& pouch = *Inv().pouch;
    Bag({}, 1);
    // The click only shows the question and stores a bare six-byte request in the bag list. The
    // pouch state changes later, when the server answers.
    pouch.OnMessage(UiMessageKind::kClick, kPouchButton, 0);
    EXPECT_TRUE(BagList->requestBox.frame->visible);
    EXPECT_STREQ(BagList->requestBox.text->GetText(), "<2467>\n");
    ASSERT_EQ(BagList->storedRequestLength, 6);
    EXPECT_EQ(BagList->storedRequest[2] | BagList->storedRequest[3] << 8, kPouchRequestOpcode);
    EXPECT_EQ(BagList->storedRequest[0] | BagList->storedRequest[1] << 8, ownId);

    // Delivers an answer of ten bytes, with the result at 6, straight to the pouch and not through
    // the inventory. The scope gives the number of bytes received and must last for the whole
    // call.
    const auto answer = [&](int result) {
        PacketWriter w(static_cast<uint16_t>(ownId), kPouchAnswerOpcode, 10);
        w.U32(6, static_cast<uint32_t>(result));
        const ReceivedPacketScope scope(10);
        pouch.OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), 1);
    };
    lines.clear();
    // Result 3 gives a line and leaves state 1 as it is. Result 1 gives another line and sets the
    // state to 0.
    answer(3);
    EXPECT_EQ(LineTexts(), std::vector<int>{1325});
    EXPECT_EQ(pouch.GetState(), 1);
    answer(1);
    EXPECT_EQ(LineTexts(), (std::vector<int>{1325, 2700}));
    EXPECT_EQ(pouch.GetState(), 0);
}

}  // namespace
}  // namespace invtest
