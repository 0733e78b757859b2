// The player trade against a built interface manager: the command and answer bytes, the states
// an invitation, acceptance, confirmation and cancellation lead to, the placement echoes and
// their limits, the marks a closed trade clears, and the exit and close-all steps.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "framework/OptionsRecord.h"
#include "app/ProcControl.h"
#include "ui/FeatureRules.h"
#include "ui/InterfaceLinks.h"
#include "ui/WindowManager.h"
#include "windows/hud/InterfaceInstall.h"
#include "windows/manager/NpcTalkState.h"
#include "ui/InterWindow.h"
#include "ui/MessageUnit.h"
#include "ui/controls/BoxMessage.h"
#include "ui/controls/InterMsgBox.h"
#include "windows/chat/InterChat.h"
#include "windows/manager/CharacterInfo.h"
#include "windows/hud/HudActions.h"
#include "windows/manager/InterfaceWindows.h"
#include "windows/manager/ManagerFixture.h"
#include "windows/items/BagList.h"
#include "windows/items/InterExchange.h"
#include "windows/items/TradeInstall.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"

namespace {

using fakes::PacketWriter;
using S = InterfaceWindowSlot;

constexpr int kPartnerId = 2999;

class TradeFixture : public fakes::ManagerFixture {
public:
    TradeWindowLinkSet savedLinks = TradeWindowLinks();
    OptionsRecord savedOptions = Options();
    ListCtrl* savedBag = BagList;
    ListCtrl* savedMoney = MoneyList;
    std::unique_ptr<ListCtrl> bag{new ListCtrl(0, kBagSlotTotal, nullptr)};
    std::unique_ptr<ListCtrl> money{new ListCtrl(0, 1, nullptr)};
    std::vector<int> voices;
    std::vector<uint64_t> sounds;
    int exitHold = 0;
    int inventoryOpens = 0;
    int cursorResets = 0;
    bool closeUp = false;

    TradeFixture() {
        shell.AddImage(MsgBoxBitmap(2), 300, 200);
        shell.AddImage(kTradeFrameImage, 256, 460);
        shell.AddImage(kTradeRequestImages[1], 300, 200);
        windows.Ops(S::kInterExchange).build = [](IFManager& m, WindowPositions&) -> OBJECT* {
            return new InterExchange(&m);
        };
        windows.Apply();
        TradeWindowLinkSet& l = TradeWindowLinks();
        l.cameraCloseUp = [this] { return closeUp; };
        l.voice = [this](int n) { voices.push_back(n); };
        l.itemSound = [this](uint64_t id) { sounds.push_back(id); };
        l.exitHold = [this](int d) { exitHold += d; };
        l.openInventory = [this] { ++inventoryOpens; };
        l.resetCursor = [this] { ++cursorResets; };
        Options().bAcceptTrade = 1;
        BagList = bag.get();
        MoneyList = money.get();
        TradeInvitePending = 0;
        for (int n : {186, 193, 194, 195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 1116})
            SetText(n, ("t" + std::to_string(n)).c_str());
        Rebuild();
    }
    void Rebuild() {
        Build();
        std::strcpy(OwnCharacterInfo().name, "Own");
        sent.clear();
        lines.clear();
    }
    ~TradeFixture() override {
        manager.reset();
        BagList = savedBag;
        MoneyList = savedMoney;
        TradeWindowLinks() = savedLinks;
        Options() = savedOptions;
        TradeInvitePending = 0;
        WindowBusyFlag = 0;
    }

    InterExchange& T() { return *manager->WindowAs<InterExchange>(S::kInterExchange); }

    void ToTrade(PacketWriter& w, intptr_t extra = 1) {
        const ReceivedPacketScope scope(static_cast<int>(w.Bytes().size()));
        T().OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), extra);
    }
    static PacketWriter Answer(int id, uint32_t command, uint32_t result,
                               const char* name = "Walker", const char* guild = "",
                               int8_t job = 1) {
        PacketWriter w(static_cast<uint16_t>(id), 152, 58);
        w.U32(6, command).U32(10, result).Text(18, name).Text(39, guild);
        w.U8(55, static_cast<uint8_t>(job));
        return w;
    }
    void Say(int id, uint32_t command, uint32_t result) {
        auto w = Answer(id, command, result);
        ToTrade(w);
    }
    static PacketWriter Placed(int id, uint64_t item, int64_t count, uint64_t serial = 77,
                               uint32_t result = 1) {
        PacketWriter w(static_cast<uint16_t>(id), 154, 110);
        w.U32(6, 1)
            .U32(10, result)
            .S64(18, static_cast<int64_t>(serial))
            .S64(30, static_cast<int64_t>(item));
        w.S64(38, count);
        for (int i = 0; i < 5; ++i)
            w.U32(46 + 4 * i, 100u + static_cast<uint32_t>(i));
        w.U32(102, 123456);
        return w;
    }
    void Place(int id, uint64_t item, int64_t count, uint64_t serial = 77) {
        auto w = Placed(id, item, count, serial);
        ToTrade(w);
    }
    // An open trade with Walker, the window's requests forgotten.
    void OpenTrade() {
        Say(ownId, 1, 1);
        Say(kPartnerId, 2, 2);
        sent.clear();
        lines.clear();
    }
    std::vector<uint32_t> Commands() const {
        std::vector<uint32_t> out;
        for (const auto& p : sent)
            if (p.size() == 58 && p[2] == 151)
                out.push_back(p[6] | p[7] << 8 | p[8] << 16 | static_cast<uint32_t>(p[9]) << 24);
        return out;
    }
    std::string LastScratch() const { return lines.empty() ? "" : lines.back().scratch; }
    ItemClass* Bag(int slot, uint64_t id, uint64_t serial) {
        ItemClass* item = ItemClass::ItemClassFromId(id, serial, 1, static_cast<uint16_t>(slot));
        bag->InsertSlot(item, slot);
        return item;
    }
    ItemClass* At(ListCtrl* list, int slot) { return dynamic_cast<ItemClass*>(list->At(slot)); }
};

TEST(TradePacketBytes, RequestAndAnswerFieldsSitAtTheirOffsets) {
    TradePacket t;
    t.command = 1;
    t.target = 0xFFFFFFFFu;
    std::strcpy(t.name, "Walker");
    const auto b = t.Bytes();
    EXPECT_EQ(b[2] | b[3] << 8, 151);
    EXPECT_EQ(b[4] | b[5] << 8, 52);
    EXPECT_EQ(b[6], 1);
    EXPECT_EQ(b[14], 0xFF);
    EXPECT_EQ(b[17], 0xFF);
    EXPECT_STREQ(reinterpret_cast<const char*>(b.data() + 18), "Walker");

    // The answer's jobs 6, 7 and 8 read as 11, 12 and 13; a name and a guild without their NUL
    // stop at their fields' ends; a short answer reads as nothing.
    struct Case {
        int8_t job, read;
    } jobs[] = {{5, 5}, {6, 11}, {7, 12}, {8, 13}, {9, 9}};
    for (const Case& c : jobs) {
        PacketWriter w(3, 152, 58);
        w.U8(55, static_cast<uint8_t>(c.job));
        TradePacket r;
        ASSERT_TRUE(TradePacket::Read(w.Bytes().data(), 58, &r));
        EXPECT_EQ(r.job, c.read) << int(c.job);
    }
    PacketWriter w(3, 152, 58);
    w.Text(18,
           "NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN");  // runs into the guild field and past it
    TradePacket r;
    ASSERT_TRUE(TradePacket::Read(w.Bytes().data(), 58, &r));
    EXPECT_EQ(std::strlen(r.name), 20u);
    EXPECT_EQ(std::strlen(r.guild), 15u);
    EXPECT_FALSE(TradePacket::Read(w.Bytes().data(), 57, &r));
    TradeItemAnswer a;
    EXPECT_FALSE(TradeItemAnswer::Read(w.Bytes().data(), 109, &a));
}

// The bag opened for a trade beside the centred frame, on the default 1024 x 768 screen with
// the demo's sizes: the trade frame 256 x 450 centred; the bag's frame 512 x 512 at its own
// place; the pouch 128 x 512; the chat's lines (0, 563) 400 x 128 under the filter strip
// (70, 543) 330 x 20. The pouch goes left of the frame and, where it would hang over the chat's
// tabs and lines, rises clear of them.
TEST(TradeBagPlacement, TheBagAndPouchStandBesideTheFrameAndOffTheChat) {
    const ScreenRect trade{384, 159, 256, 450}, chat{0, 543, 400, 148};
    struct Case {
        const char* what;
        ScreenRect trade, chat, bag;
        bool moved;
        ScreenRect bagAt, pouchAt;
    } cases[] = {
        {"default screen", trade, chat, {500, 50, 512, 512}, true, {640, 159, 512, 512},
         {256, 31, 128, 512}},
        {"no chat", trade, {}, {500, 50, 512, 512}, true, {640, 159, 512, 512},
         {256, 159, 128, 512}},
        {"a chat above the pouch's reach", trade, {0, 700, 400, 40}, {500, 50, 512, 512}, true,
         {640, 159, 512, 512}, {256, 159, 128, 512}},
        {"the chat too high for the pouch", trade, {0, 400, 400, 148}, {500, 50, 512, 512}, true,
         {640, 159, 512, 512}, {256, 0, 128, 512}},
        {"the bag apart from the frame", trade, chat, {640, 50, 300, 512}, false,
         {640, 50, 300, 512}, {900, 50, 128, 512}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScreenRect bag = c.bag, pouch{900, 50, 128, 512};
        EXPECT_EQ(PlaceBagBesideTrade(c.trade, c.chat, &bag, &pouch), c.moved);
        EXPECT_EQ(std::tie(bag.x, bag.y), std::tie(c.bagAt.x, c.bagAt.y));
        EXPECT_EQ(std::tie(pouch.x, pouch.y), std::tie(c.pouchAt.x, c.pouchAt.y));
        if (!c.moved)
            continue;
        EXPECT_FALSE(Overlap(bag, c.trade));
        EXPECT_FALSE(Overlap(pouch, c.trade));
        if (pouch.y > 0) {
            EXPECT_FALSE(Overlap(pouch, c.chat)) << pouch.x << "," << pouch.y;
        }
    }
    // Without a pouch the bag still moves.
    ScreenRect bag{500, 50, 512, 512};
    EXPECT_TRUE(PlaceBagBesideTrade(trade, chat, &bag, nullptr));
    EXPECT_EQ(bag.x, 640);
}

TEST_F(TradeFixture, InvitationsShowTheirPageOrAreDeclinedAtOnce) {
    // The own invitation's echo: page 0 with text 193 and class voice 12.
    TradeInvitePending = 1;
    TradeAnswerPending = 1;
    Say(ownId, 1, 1);
    EXPECT_EQ(TradeInvitePending, 0);
    EXPECT_EQ(TradeAnswerPending, 0);
    EXPECT_TRUE(T().RequestShown());
    EXPECT_EQ(T().RequestPage(), 0);
    EXPECT_STREQ(T().PageText(0), "t193\n");
    EXPECT_EQ(voices, std::vector<int>{12});
    EXPECT_EQ(WindowBusyFlag, 1u);

    // Another player's: page 1 with the name and texts 194 and 195, voice 13.
    Rebuild();
    voices.clear();
    Say(kPartnerId, 1, 1);
    EXPECT_EQ(T().RequestPage(), 1);
    EXPECT_STREQ(T().PageText(1), "Walker t194\nt195\n");
    EXPECT_EQ(voices, std::vector<int>{13});
    EXPECT_TRUE(Commands().empty());

    // With the option off another player's invitation is declined without being shown, the own
    // echo is not; in the camera's close-up both are.
    struct Case {
        bool optionOn, closeUp;
        int id;
        bool declined;
    } cases[] = {{false, false, kPartnerId, true},
                 {false, false, 7, false},
                 {true, true, 7, true},
                 {true, true, kPartnerId, true},
                 {true, false, kPartnerId, false}};
    for (const Case& c : cases) {
        Rebuild();
        Options().bAcceptTrade = c.optionOn ? 1 : 0;
        closeUp = c.closeUp;
        TradeAnswerPending = 1;  // the automatic decline does not wait for an answer
        auto w = Answer(c.id, 1, 1);
        ToTrade(w);
        EXPECT_EQ(Commands() == std::vector<uint32_t>{3}, c.declined) << c.id << c.optionOn;
        EXPECT_EQ(T().RequestShown(), !c.declined) << c.id << c.optionOn;
    }
}

TEST_F(TradeFixture, AcceptingOpensTheTradeFrameWithBothHalves) {
    Say(kPartnerId, 1, 1);
    T().OnMessage(1012, 96, 0);
    T().OnMessage(1012, 96, 0);  // the second press waits for the answer
    EXPECT_EQ(Commands(), std::vector<uint32_t>{2});
    std::strcpy(OwnCharacterInfo().guildName, "Owls");
    auto w = Answer(ownId, 2, 2, "Walker", "", 1);
    ToTrade(w);
    EXPECT_FALSE(T().RequestShown());
    EXPECT_TRUE(T().TradeShown());
    EXPECT_EQ(TradeWindowOpen, 1);
    EXPECT_EQ(inventoryOpens, 1);
    EXPECT_STREQ(LastScratch().c_str(), "Walker t197");
    EXPECT_STREQ(T().Name(true), "Own");
    EXPECT_STREQ(T().Guild(true), "Owls");
    EXPECT_STREQ(T().Name(false), "Walker");
    EXPECT_STREQ(T().Guild(false), "t1116");

    // A decline and a withdrawal close the request box with their lines.
    Rebuild();
    Say(kPartnerId, 1, 1);
    Say(kPartnerId, 3, 3);
    EXPECT_FALSE(T().RequestShown());
    EXPECT_EQ(LastScratch(), "Walker t198");
    EXPECT_EQ(WindowBusyFlag, 0u);
    Rebuild();
    Say(kPartnerId, 1, 1);
    Say(kPartnerId, 4, 4);
    EXPECT_EQ(LastScratch(), "t199");  // the inviter withdrew
    EXPECT_EQ(cursorResets, 1);
}

TEST_F(TradeFixture, ConfirmationsStampEachSideAndTheSecondEndsTheTrade) {
    OpenTrade();
    T().OnMessage(1012, 98, 0);
    ASSERT_TRUE(T().ConfirmBoxShown());
    T().OnMessage(MsgBoxMessageKind::kAnswer, T().confirmBox->slotIndex, 1);  // the second button
    EXPECT_TRUE(Commands().empty());
    T().OnMessage(MsgBoxMessageKind::kAnswer, T().confirmBox->slotIndex, 0);
    EXPECT_EQ(Commands(), std::vector<uint32_t>{5});

    Say(kPartnerId, 5, 21);  // refused: 1605, no flag
    EXPECT_EQ(lines.back().text, 1023);
    EXPECT_EQ(T().partnerConfirmed, 0);
    Say(kPartnerId, 5, 5);
    EXPECT_EQ(T().partnerConfirmed, 1);
    EXPECT_TRUE(T().TradeShown());
    EXPECT_EQ(LastScratch(), "Walker t202");
    Say(ownId, 5, 5);
    EXPECT_EQ(LastScratch(), "t201");
    EXPECT_FALSE(T().TradeShown());
    EXPECT_EQ(TradeWindowOpen, 0);
    EXPECT_EQ(WindowBusyFlag, 0u);
}

TEST_F(TradeFixture, PlacementsFillTheirSideWithinTheLimits) {
    OpenTrade();
    ItemClass* potion = Bag(3, 1100001, 77);
    Bag(4, 1100001, 78);
    Place(ownId, 1100001, 5, 77);
    ItemClass* placed = At(TradeOwnItemList, 0);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->itemId, 1100001u);
    EXPECT_EQ(placed->serial, 77u);
    EXPECT_EQ(placed->count, 5);
    EXPECT_EQ(placed->GetExpireTime(), 123456);
    int32_t options[5];
    placed->GetOptionValues(options);
    EXPECT_EQ(options[0], 100);
    EXPECT_EQ(options[4], 104);
    EXPECT_EQ(potion->inUseMark, 1);  // the bag item of that serial, not the other
    EXPECT_EQ(At(bag.get(), 4)->inUseMark, 0);
    EXPECT_EQ(sounds, std::vector<uint64_t>{1100001});

    // Money: exactly 20,000,000,000 of the own is shown, one more refused; the partner's half
    // takes counts the own limits refuse.
    SetText(378, "over");
    Place(ownId, kMoneyItemId, 20000000000LL);
    EXPECT_EQ(At(TradeOwnMoneyList, 0)->count, 20000000000LL);
    Place(ownId, kMoneyItemId, 20000000001LL);
    EXPECT_EQ(LastScratch(), "over");
    EXPECT_EQ(At(TradeOwnMoneyList, 0)->count, 20000000000LL);
    Place(ownId, 1100002, 10000);
    EXPECT_EQ(At(TradeOwnItemList, 1), nullptr);
    Place(kPartnerId, 1100002, 10000);
    ASSERT_NE(At(TradePartnerItemList, 0), nullptr);
    EXPECT_EQ(At(TradePartnerItemList, 0)->count, 10000);

    // A full half: 380 and nothing placed.
    for (int i = 1; i < kTradeSlots; ++i)
        Place(kPartnerId, 1100002, 1, 100 + static_cast<uint64_t>(i));
    SetText(380, "full");
    Place(kPartnerId, 1100003, 1);
    EXPECT_EQ(LastScratch(), "full");
}

TEST_F(TradeFixture, EndingTheTradeClearsMarksMoneyAndLists) {
    OpenTrade();
    ItemClass* kept = Bag(0, kTradeKeptMarkItemId, 1);
    ItemClass* other = Bag(1, 1100001, 2);
    ItemClass* cash = ItemClass::ItemClassFromId(kMoneyItemId, 0, 500, 0);
    money->InsertSlot(cash, 0);
    kept->inUseMark = other->inUseMark = cash->inUseMark = 1;
    Place(kPartnerId, kMoneyItemId, 1234567);
    EXPECT_STREQ(T().MoneyText(false), "1,234,567t186");
    Place(kPartnerId, 1100001, 1);
    TradeChatBox->AddMessage(MessageUnit::MessageUnitNamed("Walker", "hello", 11, true, 0, 0));
    ASSERT_NE(TradeChatBox->Line(0), nullptr);
    Say(kPartnerId, 6, 6);
    EXPECT_EQ(LastScratch(), "Walker t204");
    EXPECT_FALSE(T().TradeShown());
    EXPECT_EQ(kept->inUseMark, 1);
    EXPECT_EQ(other->inUseMark, 0);
    EXPECT_EQ(cash->inUseMark, 0);
    EXPECT_EQ(At(TradePartnerMoneyList, 0)->count, 0);
    EXPECT_STREQ(T().MoneyText(false), "0t186");
    EXPECT_EQ(TradePartnerItemList->CountItems(), 0);
    EXPECT_EQ(TradeChatBox->Line(0), nullptr);
}

TEST_F(TradeFixture, ResultCodesPostTheirTextsAndUnknownOnesNothing) {
    struct Case {
        uint16_t opcode;
        uint32_t command, result;
        int text;  // 0: no line
        bool closes;
    } cases[] = {
        {152, 1, 11, 187, true},   {152, 1, 12, 188, false}, {152, 1, 16, 1157, false},
        {152, 2, 18, 1243, true},  {152, 2, 19, 1242, true}, {152, 1, 22, 4254, false},
        {152, 1, 23, 4253, false}, {152, 1, 17, 0, false},   {152, 1, 99, 0, false},
        {154, 1, 11, 205, false},  {154, 1, 17, 815, true},  {154, 1, 24, 3759, false},
        {154, 1, 19, 0, false},    {154, 1, 99, 0, false},
    };
    for (const Case& c : cases) {
        Rebuild();
        OpenTrade();
        SetText(c.text ? c.text : 1, "line");
        if (c.opcode == 152) {
            auto w = Answer(kPartnerId, c.command, c.result);
            ToTrade(w);
        } else {
            auto w = Placed(kPartnerId, 1100001, 1, 77, c.result);
            ToTrade(w);
        }
        EXPECT_EQ(lines.size(), c.text ? 1u : 0u) << c.opcode << " " << c.result;
        if (c.text && !lines.empty()) {
            EXPECT_EQ(lines.back().scratch, "line") << c.opcode << " " << c.result;
        }
        EXPECT_EQ(T().TradeShown(), !c.closes) << c.opcode << " " << c.result;
        EXPECT_EQ(TradePartnerItemList->CountItems(), 0);
    }
    // Result 12 to an invitation plays class voice 11 and shows no request box.
    Rebuild();
    voices.clear();
    Say(kPartnerId, 1, 12);
    EXPECT_EQ(voices, std::vector<int>{11});
    EXPECT_FALSE(T().RequestShown());
}

TEST_F(TradeFixture, TheAbilityResetModeIgnoresTheTradeAndExtraZeroIsNotRead) {
    resetMode = true;
    Say(kPartnerId, 1, 1);
    EXPECT_FALSE(T().RequestShown());
    resetMode = false;
    auto w = Answer(kPartnerId, 1, 1);
    ToTrade(w, 0);
    EXPECT_FALSE(T().RequestShown());
    ToTrade(w, 1);
    EXPECT_TRUE(T().RequestShown());
}

TEST_F(TradeFixture, ExitHandshakeAndCloseAllSendByState) {
    // No trade: the hold goes up and down again.
    T().OnMessage(1072, 1, 0);
    EXPECT_EQ(exitHold, 0);
    EXPECT_TRUE(Commands().empty());
    // An open trade: the hold stays until the own cancel comes back.
    OpenTrade();
    T().OnMessage(1072, 1, 0);
    EXPECT_EQ(exitHold, 1);
    EXPECT_EQ(Commands(), std::vector<uint32_t>{6});
    Say(ownId, 6, 6);
    EXPECT_EQ(exitHold, 0);
    EXPECT_EQ(LastScratch(), "t203");

    // Close-all: 6 with the trade frame, 4 on the inviter's page, 3 on the invited one's, and
    // no wait for an answer.
    struct Case {
        int inviter;
        bool trading;
        uint32_t command;
    } cases[] = {{kPartnerId, true, 6}, {7, false, 4}, {kPartnerId, false, 3}};
    for (const Case& c : cases) {
        Rebuild();
        Say(c.inviter, 1, 1);
        if (c.trading)
            Say(kPartnerId, 2, 2);
        sent.clear();
        TradeAnswerPending = 1;
        T().CloseForShop();
        EXPECT_EQ(Commands(), std::vector<uint32_t>{c.command}) << c.command;
    }
    // The close button waits for the answer of the last command.
    Rebuild();
    OpenTrade();
    T().OnMessage(1012, 99, 0);
    T().OnMessage(1012, 99, 0);
    EXPECT_EQ(Commands(), std::vector<uint32_t>{6});
}

// Escape that no frame closes, with no NPC talk open, presses the close of a trade in progress.
TEST_F(TradeFixture, EscapeWithoutAnNpcTalkCancelsTheTradeInProgress) {
    const auto messages = ManagerMessages();  // the fixture's recorded sending
    InstallInterfaceManager();
    ManagerMessages() = messages;
    windows.Apply();
    OpenTrade();
    ASSERT_EQ(TradeWindowOpen, 1);
    ASSERT_EQ(CurrentNpcNumber, kNoNpcDialogue);
    // The close waits for the answer of the last command, as the button does.
    EXPECT_EQ(FeatureRules().EscapeAfterClose(), 1);
    EXPECT_EQ(FeatureRules().EscapeAfterClose(), 1);
    EXPECT_EQ(Commands(), std::vector<uint32_t>{6});
    SetFeatureWorld(nullptr);
    SceneLinks() = SceneLinkSet{};
    SetInterfaceManagerLink(nullptr);
}

}  // namespace
