/*
 * Plays server answers and clicks through the NPC dialogue box and checks the state a talk holds:
 * the box, its service windows, the current NPC number, the interaction lock and the pending
 * flags. An answer of type 1 opens the talk and one of type 2 ends it. A menu choice travels as
 * its kind plus 2, and the answer comes back under that same number, with a result that grants or
 * refuses the service. Tables run their rows in one fixture, so a row closes its talk before the
 * next one opens, and global settings are put back at the end.
 */
#include "windows/npcservice/InterNpc.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "NpcFixture.h"
#include "app/SceneLoading.h"
#include "ui/FeatureRules.h"
#include "ui/InterStatic.h"
#include "windows/hud/HudBuffs.h"
#include "windows/skills/InterMugong.h"
#include "windows/slots/ItemUse.h"
#include "windows/social/InterParty.h"

namespace {

using namespace npctest;

TEST_F(NpcTest, TheOpenAnswerShowsTheNpcsEntriesOrItsRefusal) {
    // Set by hand as if a click had asked for the talk. A refusal must clear it just as an opening
    // does.
    manager->m_bNpcTalkPending = 1;
    Answer(Reply(1, 2, kSmith));
    EXPECT_FALSE(Box().Shown());
    EXPECT_EQ(LineTexts(), (std::vector<int>{949}));
    EXPECT_EQ(manager->m_bNpcTalkPending, 0);

    // For type 1 the result 1 opens the talk; the 2 above was a refusal with text 949.
    Answer(Reply(1, 1, kSmith));
    ASSERT_TRUE(Box().Shown());
    EXPECT_STREQ(Box().Frame()->Title(), "Smith");
    EXPECT_EQ(CurrentNpcNumber, kSmith);
    EXPECT_EQ(InteractionLock, 1);
    EXPECT_EQ(Box().talkOpen, 1);
    EXPECT_EQ(std::vector<int>(Box().kinds, Box().kinds + 4), (std::vector<int>{4, 6, 80, 78}));
    EXPECT_STREQ(NpcMenuLabel(4), "<29>");
    // A kind without a label gives an empty string, not null, which EXPECT_STREQ would tell apart.
    EXPECT_STREQ(NpcMenuLabel(200), "");
}

TEST_F(NpcTest, AnswersThatAreShortForAnotherCharacterOrForAnUnknownNpcShowNothing) {
    manager->m_bNpcTalkPending = 1;
    // The body is 27 bytes, one less than needed, and the flag stays set: the length is checked
    // before anything is touched.
    Answer(Reply(1, 1, kSmith, 0, 6 + 27));
    EXPECT_EQ(manager->m_bNpcTalkPending, 1);
    // Whole, but meant for character 8. The flag is cleared although nothing opens, so that
    // happens before the character is compared.
    Answer(Reply(1, 1, kSmith, 0, 6 + 28, 8));
    EXPECT_EQ(manager->m_bNpcTalkPending, 0);
    EXPECT_FALSE(Box().Shown());
    Answer(Reply(1, 1, 4444));
    EXPECT_FALSE(Box().Shown());
    EXPECT_EQ(CurrentNpcNumber, -1);
}

TEST_F(NpcTest, AMenuChoiceSendsItsKindOnceAndOnlyWhenTheChecksPass) {
    OpenTalk(kSmith);
    Box().OnMessage(1012, 91, 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 30u);
    EXPECT_EQ(Half(sent[0], 2), 144);
    // The first button holds kind 4, and the request carries 4 + 2 = 6.
    EXPECT_EQ(Word(sent[0], 6), 6u);  // kind 4 + 2
    EXPECT_EQ(Word(sent[0], 14), static_cast<uint32_t>(kSmith));
    EXPECT_EQ(Word(sent[0], 22), 1u);
    Box().OnMessage(1012, 92, 0);  // a choice is pending
    EXPECT_EQ(sent.size(), 1u);

    struct Case {
        const char* name;
        int npc, button, side, level, width;
        std::vector<int> texts;
        bool sends;
    };
    // On the sided NPC, side 1 is refused with 519 while sides 0 and 2 get through. Level 19
    // against 20 pins the limit for kind 176. A kind of 180 or more and an empty entry are dropped
    // without a text.
    const Case cases[] = {
        {"another side", kSided, 91, 1, 50, 1024, {519}, false},
        {"no side of its own", kSided, 91, 0, 50, 1024, {}, true},
        {"a kind of 180 or more", kSided, 92, 2, 50, 1024, {}, false},
        {"176 below level 20", kSided, 93, 2, 19, 1024, {4242}, false},
        {"176 at level 20", kSided, 93, 2, 20, 1024, {}, true},
        {"165 on an 800-wide screen", kSided, 94, 2, 50, 800, {717}, false},
        {"an empty entry", kShopkeeper, 93, 0, 50, 1024, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ends the talk of the row before, and in the first row the one with a choice still
        // pending, which would otherwise block the next click.
        Answer(Reply(2, 2, CurrentNpcNumber));  // close what was open
        OwnCharacterInfo().side = c.side;
        OwnCharacterInfo().level = static_cast<uint8_t>(c.level);
        shell.screenW = c.width;
        // Opening a talk also empties the record of sent packets, so the count below belongs to
        // this row alone.
        OpenTalk(static_cast<uint32_t>(c.npc));
        Box().OnMessage(1012, c.button, 0);
        EXPECT_EQ(LineTexts(), c.texts);
        EXPECT_EQ(sent.size(), c.sends ? 1u : 0u);
    }
}

TEST_F(NpcTest, ARefusedChoiceShowsItsTextAndTheTalkStaysOpen) {
    struct Case {
        uint32_t type;
        int32_t result;
        std::vector<int> texts;
        bool granted;  // the item lock (type 20) is granted by any result from 0 up
    };
    // Result 0 is silent for types 47, 105 and 138 but shows 519 for type 6, and a result with no
    // text of its own, such as 12345, shows nothing. The item lock is refused only below 0, here
    // with the pair 1940 and 1941.
    const Case cases[] = {
        {47, 0, {}, false},          {105, 0, {}, false},      {138, 0, {}, false},
        {20, 0, {}, true},           {20, 5, {}, true},        {20, -1, {1940, 1941}, false},
        {6, -2, {703}, false},       {6, 0, {519}, false},     {6, 12345, {}, false},
    };
    const auto lockShown = [this] {
        const NpcServiceOps& ops = NpcServiceRegistration(W::kItemLock);
        return ops.shown(Box().Service(W::kItemLock));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " result " << c.result);
        OpenTalk(kSmith);
        // No button was clicked, so the flag is set by hand to prove that the answer clears it,
        // granted or not.
        Box().selectPending = 1;
        Answer(Reply(c.type, c.result, kSmith));
        EXPECT_EQ(LineTexts(), c.texts);
        EXPECT_EQ(Box().selectPending, 0);
        EXPECT_TRUE(sent.empty());
        EXPECT_EQ(lockShown(), c.granted);
        // A granted service takes the place of the box, while a refusal leaves the box up for
        // another choice.
        EXPECT_EQ(Box().Shown(), !c.granted);
        Answer(Reply(2, 2, kSmith));
        EXPECT_FALSE(lockShown());
    }
}

TEST_F(NpcTest, FeeCodesDecideTheEntryRequest) {
    struct Case {
        uint32_t kind;
        int32_t code;
        std::string line;
        int mode;  // -1: no entry request
    };
    // Kinds 80 and 78 show an amount followed by a text, and kind 91 shows nothing. The code
    // decides whether the entry request follows: for 78, code 1 sends mode 2, while code 100
    // changes the text to 669 and sends nothing.
    const Case cases[] = {
        {80, 1, "42500<229>", 1}, {78, 1, "37500<229>", 2}, {78, 100, "37500<669>", -1},
        {91, 1, "", 1},           {91, 50, "", 1},          {91, 104, "", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " code " << c.code);
        OpenTalk(kSmith);
        // Type and result are both the kind plus 2, so kind 80 is answered with 82 and 82.
        Answer(Reply(c.kind + 2, static_cast<int32_t>(c.kind + 2), kSmith, c.code));
        const std::string shown = lines.empty() ? "" : lines[0].scratch;
        EXPECT_EQ(shown, c.line);
        if (c.mode < 0) {
            EXPECT_TRUE(sent.empty());
        } else {
            ASSERT_EQ(sent.size(), 1u);
            // 14 bytes are the 6-byte header and the 8 that the length field states; the mode sits
            // at offset 8.
            EXPECT_EQ(sent[0].size(), 14u);
            EXPECT_EQ(Half(sent[0], 2), 4147);
            EXPECT_EQ(Half(sent[0], 4), 8);
            EXPECT_EQ(Half(sent[0], 6), 3);
            EXPECT_EQ(Half(sent[0], 8), c.mode);
        }
        Answer(Reply(2, 2, kSmith));
    }
}

TEST_F(NpcTest, OtherWindowsAnswersClearOnlyTheManagersFlagAndTheWarpFormSendsTheShortWarp) {
    OpenTalk(kSmith);
    Box().selectPending = 1;
    manager->m_bNpcTalkPending = 1;
    // Type 101 is another window's business, so the box must keep its own pending choice.
    Answer(Reply(101, 0, kSmith));
    EXPECT_EQ(manager->m_bNpcTalkPending, 0);
    EXPECT_EQ(Box().selectPending, 1);

    PacketWriter warp = Reply(17, 17, kSmith);
    // The map number sits at offset 26, and it is the value that the request, the loading screen
    // and the remembered warp all have to show.
    warp.U32(22, 2).U32(26, 1201);
    Answer(warp);
    EXPECT_EQ(Box().selectPending, 1);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 10u);
    EXPECT_EQ(Half(sent[0], 2), 209);
    EXPECT_EQ(Half(sent[0], 4), 12);
    EXPECT_EQ(Word(sent[0], 6), 1201u);
    EXPECT_EQ(loadingMaps, (std::vector<int>{1201}));
    // The warp is remembered for the zone move: the completed move ends the request, and its
    // destination stays for the move's answers to read.
    EXPECT_EQ(Box().warpRequest.map, 1201);
    EXPECT_EQ(Box().warpRequest.pending, 1);
    EXPECT_EQ(Box().warpRequest.npc, kSmith);
    EXPECT_EQ(Box().warpRequest.sentAt, clock.TickMs());
    Box().ClearWarpRequest();
    EXPECT_EQ(Box().warpRequest.pending, 0);
    EXPECT_EQ(Box().warpRequest.npc, 0);
    EXPECT_EQ(Box().warpRequest.sentAt, 0u);
    EXPECT_EQ(Box().warpRequest.map, 1201);
}

TEST_F(NpcTest, TheCloseAnswerClosesEveryWindowOfTheTalk) {
    // Result 2 is the normal end and -3 a failure. Both must clear the same state; the failure
    // only adds texts 1940 and 1941.
    for (int32_t result : {2, -3}) {
        SCOPED_TRACE(result);
        OpenTalk(kShopkeeper);
        Answer(GoodsReply(kShopkeeper, {{kPotion, {}, -1}}, 0));
        ASSERT_TRUE(Shop().Shown());
        EXPECT_FALSE(Box().Shown());
        // The box is hidden but the talk goes on, and this flag records that. It has to return to
        // 0 with the close.
        EXPECT_EQ(Box().hiddenBehind, 1);
        lines.clear();
        Answer(Reply(2, result, kShopkeeper));
        EXPECT_EQ(LineTexts(), (result == 2 ? std::vector<int>{} : std::vector<int>{1940, 1941}));
        EXPECT_FALSE(Shop().Shown());
        EXPECT_FALSE(Box().Shown());
        EXPECT_EQ(Box().hiddenBehind, 0);
        EXPECT_EQ(CurrentNpcNumber, -1);
        EXPECT_EQ(InteractionLock, 0);
        EXPECT_EQ(Box().talkOpen, 0);
    }
}

// The parcel post (kind 149) opens the parcel window in place of the box; a later talk's opening
// puts it away before its own box shows, and so does the talk's end.
TEST_F(NpcTest, TheParcelPostOpensTheParcelWindowAndANewTalkOrTheEndPutsItAway) {
    std::vector<bool> calls;
    NpcBoxLinks().parcelWindow = [&calls](bool show) { calls.push_back(show); };
    OpenTalk(kShopkeeper);
    EXPECT_EQ(calls, std::vector<bool>{false}) << "the talk's opening";
    calls.clear();
    // Kind 149 plus 2 gives 151, and the equal result grants it.
    Answer(Reply(151, 151, kShopkeeper));
    EXPECT_EQ(calls, std::vector<bool>{true});
    EXPECT_FALSE(Box().Shown());
    EXPECT_EQ(Box().hiddenBehind, 1);
    calls.clear();
    Answer(Reply(2, 2, kShopkeeper));
    EXPECT_EQ(calls, std::vector<bool>{false}) << "the talk's end";
    calls.clear();
    Answer(Reply(1, 2, kSmith));
    EXPECT_TRUE(calls.empty()) << "a refused talk changes nothing";
    Answer(Reply(1, 1, kSmith));
    EXPECT_EQ(calls, std::vector<bool>{false}) << "the next talk's opening";
    EXPECT_TRUE(Box().Shown());
}

TEST_F(NpcTest, LeavingTheGameBehindAServiceWindowSendsOneCloseAndWaitsForItsAnswer) {
    OpenTalk(kShopkeeper);
    Answer(GoodsReply(kShopkeeper, {{kPotion, {}, -1}}, 0));
    sent.clear();
    // The shop covers the box, yet the talk is still open. The exit therefore asks for the close
    // first and holds itself until that is answered.
    Exit().BeginExitRequest();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Half(sent[0], 2), 144);
    EXPECT_EQ(Word(sent[0], 6), 2u);
    EXPECT_EQ(Exit().holdCount, 1);
    Answer(Reply(2, 2, kShopkeeper));
    EXPECT_EQ(Exit().holdCount, 0);
    // The close answer's 1073 lets the exit request go.
    EXPECT_EQ(Opcodes(), (std::vector<int>{144, kExitRequestOpcode}));
}

TEST_F(NpcTest, TheCloseButtonSendsOneCloseRequestUntilTheAnswer) {
    OpenTalk(kSmith);
    Box().OnMessage(1012, 90, 0);
    // This click comes before any answer, so it must not send a second request.
    Box().OnMessage(1012, 90, 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Word(sent[0], 6), 2u);
    EXPECT_EQ(Word(sent[0], 14), static_cast<uint32_t>(kSmith));
}

TEST_F(NpcTest, NoTalkStartsWhileADialogueKeepsThePlayerBusy) {
    // The lock alone stops the click: the same message sends the opening request, type 1, once it
    // is 0.
    InteractionLock = 1;
    manager->OnMessage(8, kNpcClickParam, kShopkeeper);
    EXPECT_TRUE(sent.empty());
    InteractionLock = 0;
    manager->OnMessage(8, kNpcClickParam, kShopkeeper);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Word(sent[0], 6), 1u);
}

// The frames' Escape during a talk reaches the service windows through these links.
TEST_F(NpcTest, EscapeDuringATalkPressesTheShopsCloseElseEndsTheTalk) {
    const NpcEscapeLinkSet& escape = NpcEscapeLinks();
    OpenTalk(kShopkeeper);
    EXPECT_FALSE(escape.shopShown());
    Answer(GoodsReply(kShopkeeper, {{kPotion, {}, -1}}, 0));
    sent.clear();
    // The shop does not count as a visible service, which is why Escape has a separate link to ask
    // about it.
    EXPECT_EQ(escape.visibleService(), -1);
    ASSERT_TRUE(escape.shopShown());
    // Button 91 of the shop is its close, and it sends the same type 2 request as the box.
    escape.clickShop(91);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Word(sent[0], 6), 2u);
    Answer(Reply(2, 2, kShopkeeper));
    OpenTalk(kSmith);
    escape.sendNpcClose();
    EXPECT_EQ(sent.size(), 1u);
}

// The party services send the party's sharing rule; a rule the party texts do not name sends 0.
TEST_F(NpcTest, ThePartyServicesSendTheSharingRule) {
    // Rules 2 and 3 pass through unchanged, while -1 and 4 lie outside the named ones and become
    // 0.
    const struct {
        int32_t rule, sent;
    } cases[] = {{-1, 0}, {0, 0}, {2, 2}, {3, 3}, {4, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule);
        PartyState().sharingRule = c.rule;
        for (int kind : {47, 52, 154})
            EXPECT_EQ(Box().GetSelectExtra(kind), c.sent);
        // A kind that is not a party service sends 0 whatever the rule is.
        EXPECT_EQ(Box().GetSelectExtra(4), 0);
    }
    // The party state is global, so it is reset for the tests that follow.
    ResetPartyState();
}

// The operator setting adds the refusal's code before its text.
TEST_F(NpcTest, AnOperatorSeesTheRefusalCodeFirst) {
    setenv("CLIENT_OPERATOR", "1", 1);
    Box().ShowNpcResult(-2);
    unsetenv("CLIENT_OPERATOR");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].scratch, "RESULT -2");
    EXPECT_EQ(lines[1].text, 703);
    lines.clear();
    // The same call without the variable shows no code, so the setting is read each time and not
    // kept from the first call.
    Box().ShowNpcResult(-2);
    EXPECT_EQ(LineTexts(), std::vector<int>{703});
}

// Kind 10 is a service of the servers of kind 3 only.
TEST_F(NpcTest, TheServerKindDecidesKindTen) {
    const struct {
        LoadingServerKindSource kind;
        bool hidden;
    } cases[] = {{[] { return 3; }, true}, {[] { return 1; }, false}, {nullptr, false}};
    // Kind 10 is answered as 12. Only a source that returns 3 opens the service and hides the box;
    // another number, or no source at all, leaves the box up with text 1781.
    for (const auto& c : cases) {
        SetLoadingServerKindSource(c.kind);
        OpenTalk(kSmith);
        Answer(Reply(12, 12, kSmith));
        EXPECT_EQ(Box().Shown(), !c.hidden);
        EXPECT_EQ(LineTexts(), c.hidden ? std::vector<int>{} : std::vector<int>{1781});
        Answer(Reply(2, 2, kSmith));
    }
    SetLoadingServerKindSource(nullptr);
}

// The HUD times the service buffs while the dialogue box exists; the bag holds still while an
// ability exchange runs.
TEST_F(NpcTest, ServiceBuffTimingAndTheAbilityExchange) {
    ASSERT_TRUE(HudBuffLinks().serviceTimerMode && ItemUseLinks().abilityExchange);
    EXPECT_EQ(HudBuffLinks().serviceTimerMode(), 2);
    SetSkillPreviewMode(true);
    EXPECT_TRUE(ItemUseLinks().abilityExchange());
    SetSkillPreviewMode(false);
    EXPECT_FALSE(ItemUseLinks().abilityExchange());
    // The link outlives the box, so it has to notice that the box is gone and answer -1.
    manager.reset();
    EXPECT_EQ(HudBuffLinks().serviceTimerMode(), -1);
    // These links are global too; clearing them keeps this test's functions from being called by a
    // later one.
    HudBuffLinks().serviceTimerMode = nullptr;
    ItemUseLinks().abilityExchange = nullptr;
}

}  // namespace
