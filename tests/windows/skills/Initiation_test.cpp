#include "windows/skills/InterInitiateAbility.h"

#include <gtest/gtest.h>

#include <ctime>

#include "SkillsFixture.h"
#include "net/CharParser.h"
#include "ui/ButtonClass.h"
#include "ui/InterWindow.h"
#include "ui/TextBox.h"
#include "windows/items/InterExchange.h"
#include "windows/skills/InterMacro.h"
#include "windows/manager/UserFiles.h"
#include "windows/manager/CharacterInfo.h"
#include "ui/controls/BoxMessage.h"
#include "windows/slots/DragDrop.h"

namespace {

using fakes::PacketWriter;

class Initiation : public fakes::SkillsFixture {
public:
    fakes::RecordingObject partner{"partner", 49};
    fakes::RecordingObject npc{"npc", 46};
    OBJECT* target = nullptr;
    int targetIndex = 5;
    InitiationWindowLinkSet savedLinks = InitiationLinks();
    // What the window asked of the characters and the windows around it, in order.
    std::vector<std::string> asked;
    std::vector<uint64_t> sounds;

    Initiation() {
        partner.objectId = 31;
        npc.objectId = 2999;
        HudActions().targetIndex = [this] { return targetIndex; };
        HudActions().targetObject = [this] { return target; };
        InitiationDealBusy = 0;
        InitiationCompleted = 0;
        InitiationWindowLinkSet& l = InitiationLinks();
        l.removeOwnEffect = [this] { asked.push_back("effect"); };
        l.resetOwnMotion = [this] { asked.push_back("motion"); };
        l.closeCoupleStatus = [this] { asked.push_back("couple"); };
        l.voice = [this](int n) { asked.push_back("voice " + std::to_string(n)); };
        l.itemSound = [this](uint64_t id) { sounds.push_back(id); };
    }
    ~Initiation() override {
        InitiationDealBusy = 0;
        InitiationCompleted = 0;
        AnnounceChangesFlag = 0;
        InitiationLinks() = savedLinks;
    }
    // A bag item with its serial in a bag slot.
    ItemClass* BagItem(int slot, uint64_t id, uint64_t serial, int64_t count = 1) {
        ItemClass* item = ItemClass::ItemClassFromId(id, serial, count, static_cast<uint16_t>(slot));
        BagList->InsertSlot(item, slot);
        return item;
    }
    void OfferFrom(int sender, uint64_t item, uint64_t amount, uint64_t serial = 0,
                   uint32_t result = 1) {
        PacketWriter w(static_cast<uint16_t>(sender), 154, 106);
        w.U32(6, 1).U32(10, result).S64(18, static_cast<int64_t>(serial));
        w.S64(30, static_cast<int64_t>(item)).S64(38, static_cast<int64_t>(amount));
        w.U32(46, 7).U32(102, 5000);  // the first option code and the expiry
        const ReceivedPacketScope scope(106);
        W().OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), 1);
    }
    // The initiation opened by the item and accepted: the main frame is shown.
    void Open() {
        target = &partner;
        W().CheckUseItem(1, 4, kInitiationItems[0]);
        Answer(1, 1);
        Answer(2, 1);
    }
    InterInitiateAbility& W() {
        return *manager->WindowAs<InterInitiateAbility>(InterfaceWindowSlot::kInterInitiateAbility);
    }
    void Answer(uint32_t command, int32_t result, uint32_t time = 0) {
        PacketWriter w(0, 5663, 50);
        w.U32(6, command).U32(10, static_cast<uint32_t>(result)).U32(14, 31).Text(18, "Walker");
        w.U32(46, time);
        const ReceivedPacketScope scope(50);
        W().OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), 1);
    }
    void Offer(uint64_t item, uint64_t amount) {
        PacketWriter w(static_cast<uint16_t>(ownId), 154, 106);
        w.U32(6, 1).U32(10, 1).S64(30, static_cast<int64_t>(item)).S64(38, static_cast<int64_t>(amount));
        const ReceivedPacketScope scope(106);
        W().OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), 1);
    }
};

TEST_F(Initiation, TheItemIsRefusedOnTheOwnCharacterAnNpcAndTheClosedMaps) {
    Build();
    const struct {
        OBJECT* target;
        int mapNumber;
        int text;
    } cases[] = {{&playerObject, 101, 2206}, {&npc, 101, 1381}, {&partner, 9101, 40}};
    for (const auto& c : cases) {
        lines.clear();
        target = c.target;
        map = c.mapNumber;
        W().CheckUseItem(1, 4, kInitiationItems[0]);
        EXPECT_EQ(LineTexts(), std::vector<int>{c.text});
        EXPECT_FALSE(W().Shown());
        EXPECT_FALSE(SkillPreviewMode());
    }
    map = 101;
    target = &partner;
    W().CheckUseItem(1, 4, kInitiationItems[0]);
    EXPECT_TRUE(W().Shown());
    EXPECT_TRUE(SkillPreviewMode()) << "the preview starts with the first question";
    W().OnButton(100);
    ASSERT_EQ(SentOpcodes(), std::vector<uint16_t>{5662});
    EXPECT_EQ(sent[0].size(), 54u);
    EXPECT_EQ(U32At(sent[0], 6), 1u);
    EXPECT_EQ(U32At(sent[0], 14), 31u);
}

TEST_F(Initiation, ACancelKeepsTheQuickSlotsACompletionClearsThem) {
    Build();
    target = &partner;
    for (uint32_t command : {7u, 6u}) {
        ShortcutTable()[0].kind = 2;
        ShortcutTable()[0].id = 101101;
        W().CheckUseItem(1, 4, kInitiationItems[0]);
        Answer(2, 1);
        EXPECT_TRUE(W().mainFrame->visible);
        Answer(command, 1);
        EXPECT_FALSE(W().Shown());
        EXPECT_FALSE(SkillPreviewMode());
        EXPECT_EQ(InitiationDealBusy, 0);
        if (command == 7)
            EXPECT_EQ(ShortcutTable()[0].id, 101101u) << "a cancel changed nothing";
        else
            EXPECT_EQ(ShortcutTable()[0].id, 0u) << "a completion starts afresh";
    }
    EXPECT_EQ(LineTexts(), (std::vector<int>{2306, 2313}));
    EXPECT_EQ(InitiationCompleted, 1);
}

TEST_F(Initiation, ACompletionEmptiesTheQuestBoardsAndResetsStepsOnlyBelowALowerPartner) {
    Build();
    std::vector<int> resets;  // 1: with the steps reset, 0: the boards only
    ManagerMessages().abilityReset = [&](bool steps) { resets.push_back(steps ? 1 : 0); };
    OwnCharacterInfo().level = 20;
    target = &partner;
    // A lower partner in the players' table, one of the same level, then a higher one.
    for (int level : {19, 20, 21}) {
        TheCharParser().PlayerEntry(31)->record[39] = static_cast<uint8_t>(level);
        W().CheckUseItem(1, 4, kInitiationItems[0]);
        Answer(2, 1);
        Answer(6, 1);
    }
    EXPECT_EQ(resets, (std::vector<int>{1, 0, 0}));
    // A cancel touches no quest.
    W().CheckUseItem(1, 4, kInitiationItems[0]);
    Answer(2, 1);
    Answer(7, 1);
    EXPECT_EQ(resets.size(), 3u);
    TheCharParser().PlayerEntry(31)->record[39] = 0;
}

TEST_F(Initiation, ResultMinus24ShowsItsTimeAsALocalDate) {
    Build();
    SetText(3591, "%d-%d-%d %d:%d");
    std::tm when{};
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 19;
    when.tm_hour = 17;
    when.tm_min = 5;
    when.tm_isdst = -1;
    const std::time_t t = std::mktime(&when);
    Answer(1, -24, static_cast<uint32_t>(t));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].scratch, "2026-12-19 17:5");
    lines.clear();
    Answer(1, -36);
    EXPECT_TRUE(lines.empty()) << "results below -35 show nothing";
}

TEST_F(Initiation, OffersBeyondTheMoneyAndCountLimitsAreRefused) {
    Build();
    target = &partner;
    W().CheckUseItem(1, 4, kInitiationItems[0]);
    Offer(2000000000, 20000000000ULL);
    EXPECT_TRUE(lines.empty());
    Offer(2000000000, 20000000001ULL);
    EXPECT_EQ(LineTexts(), std::vector<int>{378});
    Offer(2001, 9999);
    EXPECT_EQ(W().ItemCount(false), 1);
    Offer(2001, 10000);
    EXPECT_EQ(LineTexts().back(), 377);
    EXPECT_EQ(W().ItemCount(false), 1);
}

// The main frame's two sides: item lists 81 (upper) and 82 (lower) of 18 slots in three rows,
// money slots 83 and 84 holding the money icon, the money texts showing the unit, and the
// message box; the slot grid finds each list through the manager.
TEST_F(Initiation, TheMainFrameCarriesBothSidesListsMoneySlotsAndTexts) {
    SetText(186, " Vang");
    Build();
    const InterWindow* frame = W().mainFrame;
    const struct {
        int list, slots, slot, x, y;
    } places[] = {{81, 18, 0, 30, 97},   {81, 18, 7, 62, 130},  {81, 18, 17, 195, 163},
                  {82, 18, 0, 30, 335},  {82, 18, 11, 195, 368}, {82, 18, 14, 96, 401},
                  {83, 1, 0, 60, 199},   {84, 1, 0, 60, 438}};
    for (const auto& e : places) {
        SCOPED_TRACE(e.list);
        ListCtrl* grid = FindGrid(e.list);
        ASSERT_NE(grid, nullptr) << "the slot grid reaches the list through the manager";
        EXPECT_EQ(grid, W().Grid(e.list));
        EXPECT_EQ(grid->slotCount, e.slots);
        EXPECT_NE(grid->countBox.frame, nullptr) << "an amount is typed into its count box";
        EXPECT_EQ(grid->slots[e.slot].x, e.x) << e.slot;
        EXPECT_EQ(grid->slots[e.slot].y, e.y) << e.slot;
    }
    for (int list : {83, 84}) {
        const auto* icon = dynamic_cast<ItemClass*>(W().Grid(list)->At(0));
        ASSERT_NE(icon, nullptr) << list;
        EXPECT_EQ(icon->itemId, kMoneyItemId);
    }
    EXPECT_STREQ(W().upperMoneyText->GetText(), " Vang");
    EXPECT_STREQ(W().lowerMoneyText->GetText(), " Vang");
    EXPECT_EQ(W().upperMoneyText->ScreenX() - frame->x, 60);
    EXPECT_EQ(W().lowerMoneyText->ScreenY() - frame->y, 438);
    ASSERT_NE(W().messageBox, nullptr);
    EXPECT_EQ(W().messageBox->attachedFrame, frame);
}

// The offers: money fills the sender's side (the own character named above fills the upper
// slot) with the amount and its text, an item goes into the first free slot of the lower list
// with its options and expiry, each bag source is marked and the item's sound plays; a full
// lower list refuses with 380. The ending empties both sides and every mark.
TEST_F(Initiation, OffersFillTheSidesAndTheEndingEmptiesThem) {
    SetText(186, " Vang");
    OwnCharacterInfo().level = 50;
    Build();
    std::strcpy(OwnCharacterInfo().name, "Own");
    TheCharParser().PlayerEntry(31)->record[39] = 40;  // the partner is below: the own side is upper
    Open();
    ASSERT_STREQ(W().upperName->GetText(), "Own");
    ItemClass* twin = BagItem(3, 2001, 78, 2);  // the same id under another serial comes first
    ItemClass* sword = BagItem(5, 2001, 77, 2);
    auto purse = std::make_unique<ListCtrl>(0, 1, nullptr);
    ListCtrl* savedMoney = MoneyList;
    MoneyList = purse.get();
    purse->InsertSlot(ItemClass::ItemClassFromId(kMoneyItemId, 0, 5000000, 0), 0);
    lines.clear();

    OfferFrom(ownId, kMoneyItemId, 1234567);
    EXPECT_EQ(W().Money(true), 1234567);
    EXPECT_EQ(W().Money(false), 0);
    EXPECT_STREQ(W().upperMoneyText->GetText(), "1,234,567 Vang");
    EXPECT_STREQ(W().lowerMoneyText->GetText(), " Vang");
    EXPECT_EQ(dynamic_cast<ItemClass*>(purse->At(0))->inUseMark, 1);
    OfferFrom(31, kMoneyItemId, 300);
    EXPECT_EQ(W().Money(false), 300) << "the partner's money fills the lower slot";
    EXPECT_EQ(W().Money(true), 1234567);

    OfferFrom(ownId, 2001, 2, 77);
    ASSERT_EQ(W().ItemCount(false), 1);
    EXPECT_EQ(W().ItemCount(true), 0);
    const auto* placed = dynamic_cast<ItemClass*>(W().lowerItems->At(0));
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->itemId, 2001u);
    EXPECT_EQ(placed->serial, 77u);
    EXPECT_EQ(placed->count, 2);
    EXPECT_EQ(placed->GetExpireTime(), 5000);
    int32_t codes[kItemOptionSlots] = {};
    placed->GetOptionValues(codes);
    EXPECT_EQ(codes[0], 7);
    EXPECT_EQ(sword->inUseMark, 1) << "the bag item of that serial";
    EXPECT_EQ(twin->inUseMark, 0) << "the same id under another serial";
    EXPECT_EQ(sounds, (std::vector<uint64_t>{kMoneyItemId, kMoneyItemId, 2001}));
    EXPECT_TRUE(lines.empty());

    for (int i = 1; i < kInitiationItemSlots; ++i)
        OfferFrom(31, 2001, 1, 100 + static_cast<uint64_t>(i));
    EXPECT_EQ(W().ItemCount(false), kInitiationItemSlots);
    OfferFrom(31, 2001, 1, 200);
    EXPECT_EQ(LineTexts(), std::vector<int>{380});

    Answer(7, 1);
    EXPECT_EQ(W().ItemCount(false), 0);
    EXPECT_EQ(W().Money(true), 0);
    EXPECT_EQ(W().Money(false), 0);
    EXPECT_STREQ(W().upperMoneyText->GetText(), " Vang");
    EXPECT_EQ(sword->inUseMark, 0);
    EXPECT_EQ(dynamic_cast<ItemClass*>(purse->At(0))->inUseMark, 0);
    EXPECT_NE(W().Grid(83)->At(0), nullptr) << "the money icon stays";
    MoneyList = savedMoney;
    TheCharParser().PlayerEntry(31)->record[39] = 0;
}

// The item in use is marked in the bag (another item in its slot is not); a slot past the bag
// logs and changes nothing.
TEST_F(Initiation, TheItemInUseIsMarkedInTheBag) {
    Build();
    target = &partner;
    ItemClass* item = BagItem(4, kInitiationItems[0], 1);
    ItemClass* other = BagItem(6, 2001, 2);
    W().CheckUseItem(1, 4, kInitiationItems[0]);
    EXPECT_EQ(item->inUseMark, 1);
    W().MarkBagItem(kInitiationItems[0], 6, 1);
    EXPECT_EQ(other->inUseMark, 0);
    W().MarkBagItem(kInitiationItems[0], 115, 1);
    EXPECT_TRUE(Logged("InitiateAbility SetItemMask slot error"));
    W().OnButton(101);
    EXPECT_EQ(item->inUseMark, 0) << "the ending clears the marks";
}

// An initiation that ends abnormally deletes the initiation effect on the own character and
// resets its motion: a refused answer, the refusal and withdrawal commands, and the offer's
// result 17; a cancel only deletes the effect, a completion neither. Every answer that goes on
// hides the couple's status panel first.
TEST_F(Initiation, AnAbnormalEndRemovesTheEffectAndResetsTheMotion) {
    Build();
    const struct {
        uint32_t command;
        int32_t result;
        std::vector<std::string> asked;
    } cases[] = {
        {1, -2, {"effect", "motion"}},
        {1, -6, {"voice 11", "effect", "motion"}},
        {3, 1, {"couple", "effect", "motion"}},
        {4, 1, {"couple", "effect", "motion"}},
        {7, 1, {"couple", "effect"}},
        {6, 1, {"couple"}},
        {5, 1, {"couple"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        asked.clear();
        Answer(c.command, c.result);
        EXPECT_EQ(asked, c.asked);
    }
    Open();
    asked.clear();
    OfferFrom(31, 2001, 1, 5, 17);
    EXPECT_EQ(asked, (std::vector<std::string>{"effect", "motion"}));
    EXPECT_FALSE(W().Shown());
    // The offer's refusals with a voice.
    asked.clear();
    OfferFrom(31, 2001, 1, 5, 11);
    OfferFrom(31, 2001, 1, 5, 12);
    EXPECT_EQ(asked, (std::vector<std::string>{"voice 14", "voice 15"}));
}

// The opening sets the manager's announce flag, the completion clears it; the completion
// closes the martial-arts window, the status window with its learn panel and the macro window.
TEST_F(Initiation, ACompletionClosesTheValueWindowsAndClearsTheAnnounceFlag) {
    bool statusShown = false, learnShown = false;
    windows.Ops(InterfaceWindowSlot::kInterStatus).query = [&](OBJECT*, InterfaceQuery q, intptr_t) {
        return q == InterfaceQuery::kShown && statusShown ? intptr_t{1} : intptr_t{0};
    };
    windows.Ops(InterfaceWindowSlot::kInterStatus).toggle = [&](OBJECT*, int on) {
        statusShown = on != 0;
    };
    windows.Apply();
    MugongLinks().learnPanelShown = [&] { return learnShown; };
    MugongLinks().showLearnPanel = [&](bool show, int, int) { learnShown = show; };
    Build();
    AnnounceChangesFlag = 0;
    Open();
    EXPECT_EQ(AnnounceChangesFlag, 1);
    W().OnButton(110);
    ASSERT_TRUE(Mugong().Shown());
    statusShown = learnShown = true;
    Macro().Toggle();
    ASSERT_TRUE(Macro().Shown());
    Answer(6, 1);
    EXPECT_FALSE(Mugong().Shown());
    EXPECT_FALSE(Macro().Shown());
    EXPECT_FALSE(statusShown);
    EXPECT_FALSE(learnShown);
    EXPECT_EQ(AnnounceChangesFlag, 0);
    // The learn panel alone (closing the martial-arts window would hide it too).
    Open();
    learnShown = true;
    Answer(6, 1);
    EXPECT_FALSE(learnShown);
}

// The slot grid's drop rule asks the window for the partner's level (+ 1; 0 without a partner
// the players' table holds).
TEST_F(Initiation, TheDropRuleReadsThePartnersLevel) {
    Build();
    SlotHandOver ask;
    ask.op = HandOverOp::kAbilityPartnerLevel;
    EXPECT_EQ(HandOver(InterfaceWindowSlot::kInterInitiateAbility, ask), 0);
    TheCharParser().PlayerEntry(31)->record[39] = 40;
    Answer(1, 1);
    EXPECT_EQ(HandOver(InterfaceWindowSlot::kInterInitiateAbility, ask), 41);
    W().OnButton(101);
    EXPECT_EQ(HandOver(InterfaceWindowSlot::kInterInitiateAbility, ask), 0) << "the ending forgets him";
    TheCharParser().PlayerEntry(31)->record[39] = 0;
}

// A screen-size change centres the question frame again, at y 95.
TEST_F(Initiation, TheQuestionFrameIsCentredAgainAfterAScreenChange) {
    shell.AddImage(kInitiationPages[1], 300, 200);
    Build();
    W().messageFrame->x = 3;
    W().messageFrame->y = 7;
    W().OnMessage(1097, 0, 0);
    EXPECT_EQ(W().messageFrame->x, (shell.ScreenWidth() - 300) / 2);
    EXPECT_EQ(W().messageFrame->y, 95);
}

// The window beside the main frame follows it, and the main frame moves left so that both fit.
TEST_F(Initiation, TheWindowBesideFollowsTheMainFrameOnTheScreen) {
    Build();
    Open();
    W().OnButton(109);
    ASSERT_TRUE(Macro().Shown());
    W().mainFrame->width = 256;
    Macro().frame->width = 200;
    W().mainFrame->x = shell.ScreenWidth() - 20;
    W().mainFrame->y = 40;
    W().OnMessage(8, 0, 0);
    EXPECT_EQ(W().mainFrame->x + W().mainFrame->width + Macro().frame->width, shell.ScreenWidth());
    EXPECT_EQ(Macro().frame->x, W().mainFrame->x + W().mainFrame->width);
    EXPECT_EQ(Macro().frame->y, 40);
}

// The higher-levelled side is the upper one: the own character above a partner of a lower
// level, the partner above an own character of the same or a lower level (and both then select
// each other). The invitation is sent again with the game options.
TEST_F(Initiation, TheHigherLevelledPlayerTakesTheUpperSide) {
    Build();
    std::strcpy(OwnCharacterInfo().name, "Hero");
    OwnCharacterInfo().level = 50;
    const struct {
        uint8_t partnerLevel;
        const char* upper;
        const char* lower;
        bool partnerSelectsOwn;
    } cases[] = {{49, "Hero", "Walker", false}, {50, "Walker", "Hero", true},
                 {51, "Walker", "Hero", true}};
    for (const auto& c : cases) {
        TheCharParser().PlayerEntry(31)->record[39] = c.partnerLevel;
        playerObject.received.clear();
        partner.received.clear();
        sent.clear();
        Answer(1, 1);
        const std::string at = "partner level " + std::to_string(c.partnerLevel);
        EXPECT_STREQ(W().upperName->GetText(), c.upper) << at;
        EXPECT_STREQ(W().lowerName->GetText(), c.lower) << at;
        ASSERT_FALSE(playerObject.received.empty()) << at;
        EXPECT_EQ(playerObject.received.back().kind, 1075);
        EXPECT_EQ(playerObject.received.back().param, 31) << "the own character selects the partner";
        EXPECT_EQ(!partner.received.empty() && partner.received.back().kind == 1075 &&
                      partner.received.back().param == ownId,
                  c.partnerSelectsOwn)
            << at;
        EXPECT_EQ(SentOpcodes().size(), 1u) << at << ": the game options go again";
    }
    TheCharParser().PlayerEntry(31)->record[39] = 0;
}

// Each confirm toggles its side's flag; the last question comes only once both are set, and the
// confirmations show the trade's "confirmed" line (the own one on the initiator's side, the
// partner's while the own character is not above it).
TEST_F(Initiation, TheLastQuestionComesOnlyWithBothConfirmations) {
    Build();
    SetText(201, "confirmed");
    target = &partner;
    OwnCharacterInfo().level = 50;
    TheCharParser().PlayerEntry(31)->record[39] = 60;
    W().CheckUseItem(1, 4, kInitiationItems[0]);
    Answer(2, 1);
    ASSERT_TRUE(W().mainFrame->visible);
    lines.clear();
    TradeAnswerPending = 0;
    W().OnButton(114);
    EXPECT_EQ(W().upperConfirm, 1);
    EXPECT_EQ(TradeAnswerPending, 1) << "the trade's confirm-pending flag";
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].scratch, "confirmed");
    EXPECT_NE(W().questionPage, 3) << "the partner has not confirmed";
    W().OnButton(114);
    EXPECT_EQ(W().upperConfirm, 0) << "a second press takes it back";
    Answer(5, 1);
    EXPECT_EQ(W().lowerConfirm, 1);
    EXPECT_NE(W().questionPage, 3) << "the own side has taken its confirmation back";
    EXPECT_EQ(lines.back().scratch, "confirmed") << "the partner is above the own character";
    W().OnButton(114);
    EXPECT_EQ(W().questionPage, 3);
    EXPECT_TRUE(W().messageFrame->visible);
    // Above the partner, the own side sees no line for the partner's confirmation.
    TheCharParser().PlayerEntry(31)->record[39] = 40;
    Answer(2, 1);
    lines.clear();
    Answer(5, 1);
    EXPECT_EQ(W().lowerConfirm, 1);
    EXPECT_TRUE(lines.empty());
    // There the partner's confirm button shows its state instead, until it is taken back.
    const ButtonClass* lowerButton = W().buttons[14];
    ASSERT_EQ(lowerButton->id, 113);
    EXPECT_TRUE(lowerButton->checked);
    Answer(5, 1);
    EXPECT_EQ(W().lowerConfirm, 0);
    EXPECT_FALSE(lowerButton->checked);
    TheCharParser().PlayerEntry(31)->record[39] = 0;
    TradeAnswerPending = 0;
}

// The tabs put the preview values beside the main frame, one window at a time: the martial-arts
// window filled with the preview pages, then the macro window in the same place.
TEST_F(Initiation, TheTabsShowOnePreviewWindowBesideTheMainFrame) {
    Build();
    target = &partner;
    W().CheckUseItem(1, 4, kInitiationItems[0]);
    Answer(2, 1);
    ASSERT_TRUE(W().mainFrame->visible);
    auto* macro = manager->WindowAs<InterMacro>(InterfaceWindowSlot::kInterMacro);
    ASSERT_NE(macro, nullptr);
    const int x = W().mainFrame->x + W().mainFrame->width, y = W().mainFrame->y;
    W().OnButton(110);
    ASSERT_TRUE(Mugong().Shown());
    EXPECT_EQ(Mugong().frame->x, x);
    EXPECT_EQ(Mugong().frame->y, y);
    EXPECT_TRUE(SkillPreviewMode()) << "the window shows the preview record";
    W().OnButton(109);
    EXPECT_FALSE(Mugong().Shown());
    ASSERT_TRUE(macro->Shown());
    EXPECT_EQ(macro->frame->x, x);
    EXPECT_EQ(macro->frame->y, y);
    W().OnButton(110);
    EXPECT_FALSE(macro->Shown());
    EXPECT_TRUE(Mugong().Shown());
}

// The window acts on the manager's forwarded copy only: the receiver's own copy of the
// acceptance leaves the main frame hidden; through the manager it opens.
TEST_F(Initiation, OnlyTheManagersForwardedCopyActs) {
    Build();
    target = &partner;
    W().CheckUseItem(1, 4, kInitiationItems[0]);
    PacketWriter w(0, 5663, 50);
    w.U32(6, 2).U32(10, 1).U32(14, 31).Text(18, "Walker");
    {
        const ReceivedPacketScope scope(50);
        W().OnMessage(1006, reinterpret_cast<intptr_t>(w.Bytes().data()), 0);
    }
    EXPECT_FALSE(W().mainFrame->visible) << "the receiver's copy";
    Dispatch(w);
    EXPECT_TRUE(W().mainFrame->visible);
}

// Both confirm buttons hold the player trade's commands back until its next answer; they do
// nothing before the main frame shows.
TEST_F(Initiation, TheConfirmsHoldTheTradeCommandsBack) {
    Build();
    target = &partner;
    W().CheckUseItem(1, 4, kInitiationItems[0]);
    for (int button : {113, 114}) {
        SCOPED_TRACE(button);
        TradeAnswerPending = 0;
        W().OnButton(button);
        EXPECT_EQ(TradeAnswerPending, 0) << "the main frame is not shown yet";
    }
    Answer(2, 1);
    ASSERT_TRUE(W().mainFrame->visible);
    for (int button : {113, 114}) {
        SCOPED_TRACE(button);
        TradeAnswerPending = 0;
        sent.clear();
        W().OnButton(button);
        EXPECT_EQ(TradeAnswerPending, 1);
        EXPECT_EQ(SentOpcodes(), button == 113 ? std::vector<uint16_t>{5662} : std::vector<uint16_t>{});
    }
    TradeAnswerPending = 0;
}

// The question pages and the main frame carry their buttons where the player clicks them.
TEST_F(Initiation, TheFramesCarryTheirButtonsInPlace) {
    Build();
    const struct {
        int id;
        bool main;
        int x, y;
    } expected[] = {{100, false, 126, 167}, {101, false, 278, 3},  {102, false, 126, 167},
                    {102, false, 278, 3},   {103, false, 94, 167}, {104, false, 157, 167},
                    {104, false, 278, 3},   {105, false, 94, 167}, {106, false, 157, 167},
                    {106, false, 278, 3},   {108, true, 33, 128},  {109, true, 97, 128},
                    {110, true, 161, 128},  {112, true, 227, 4},   {113, true, 195, 435},
                    {114, true, 195, 197}};
    ASSERT_EQ(W().buttons.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const auto& e = expected[i];
        const ButtonClass* b = W().buttons[i];
        ASSERT_NE(b, nullptr);
        const InterWindow* frame = e.main ? W().mainFrame : W().messageFrame;
        EXPECT_EQ(b->id, e.id) << i;
        EXPECT_EQ(b->ScreenX() - frame->x, e.x) << e.id;
        EXPECT_EQ(b->ScreenY() - frame->y, e.y) << e.id;
    }
}

}  // namespace

