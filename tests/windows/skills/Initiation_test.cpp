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
#include "windows/interface/UserFiles.h"

namespace {

using fakes::PacketWriter;

class Initiation : public fakes::SkillsFixture {
public:
    fakes::RecordingObject partner{"partner", 49};
    fakes::RecordingObject npc{"npc", 46};
    OBJECT* target = nullptr;
    int targetIndex = 5;

    Initiation() {
        partner.objectId = 31;
        npc.objectId = 2999;
        HudActions().targetIndex = [this] { return targetIndex; };
        HudActions().targetObject = [this] { return target; };
        InitiationDealBusy = 0;
        InitiationCompleted = 0;
    }
    ~Initiation() override {
        InitiationDealBusy = 0;
        InitiationCompleted = 0;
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
    EXPECT_EQ(W().lowerItems, 1);
    Offer(2001, 10000);
    EXPECT_EQ(LineTexts().back(), 377);
    EXPECT_EQ(W().lowerItems, 1);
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

