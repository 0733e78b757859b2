// The premium cash-item window over the real interface manager: the rebirth road and the
// enhancement road with recording served windows, the one-frame-at-a-time rule, the offer's
// conditions, the notice, and answers that do not read.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "character/Pinokio.h"
#include "ui/ButtonClass.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "app/ProcControl.h"
#include "ui/FeatureRules.h"
#include "ui/InterfaceLinks.h"
#include "ui/WindowManager.h"
#include "windows/hud/InterfaceInstall.h"
#include "windows/hud/HudActions.h"
#include "windows/manager/ManagerFixture.h"
#include "windows/items/EnhanceCommon.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/slots/ItemUse.h"
#include "windows/trade/premium/InterPremiumCashItem.h"
#include "windows/trade/premium/PremiumInstall.h"
#include "windows/trade/web/InterWeb.h"

namespace {

using fakes::PacketWriter;
using S = InterfaceWindowSlot;
using Q = InterfaceQuery;
namespace B = PremiumCashButton;

// What a served window was asked: "icon 1", "icon 0", "go 1", "go 0", with the window's name.
struct Served {
    // The six served windows share this one list, so the order of calls across different windows
    // is checked too. It only grows; a test that cares about the later calls clears it first.
    std::vector<std::string> calls;
    // The name is copied into both lambdas, but this object is held by pointer, so it has to
    // outlive every link it was recorded into.
    void Record(PremiumServedWindow& w, const std::string& name) {
        w.setIcon = [this, name](bool put) { calls.push_back(name + " icon " + (put ? "1" : "0")); };
        w.request = [this, name](bool go) { calls.push_back(name + " go " + (go ? "1" : "0")); };
    }
};

// Runs the real premium window with its outward links replaced by recorders. Tests press buttons
// with Click, feed answers with ToWindow, then read what was sent, what the served windows were
// asked and what the rebirth links saw. The links are globals, so each set replaced here is saved
// and put back.
class PremiumCashTest : public fakes::ManagerFixture {
public:
    // These copies are made by the member initialisers, before the constructor body installs
    // anything, so they hold the links as they stood before this fixture's own changes. A link set
    // newly changed by the constructor or by a test needs a copy here and a line in the
    // destructor.
    PremiumCashLinkSet savedCash = PremiumCashLinks();
    enhance::PremiumLinkSet savedEnhance = enhance::PremiumLinks();
    HudActionLinks savedHud = HudActions();
    NpcBoxLinkSet savedBox = NpcBoxLinks();
    WebShopLinks savedWeb = WebShopWorld();
    PinokioWindowLinks savedPinokio = PinokioWindows();
    ItemUseLinkSet savedUse = ItemUseLinks();

    Served served;
    std::vector<std::string> rebirth;  // "chosen 1", "chosen 0", "cleared"
    std::vector<intptr_t> reviveBoxes;  // the HUD's revive box shown: 0 death window, 1 again
    bool autoRebirth = false, pcRoom = false;
    int grade = 0, grade2 = 0, npcBoxClosed = 0;
    std::vector<std::vector<uint8_t>> autoPlaySaw;

    PremiumCashTest() {
        // The stub HUD says it has a revive box and records each request to show it; other queries
        // get 0. With this record a test can tell the first death window (0) from the return to it
        // after a bought rebirth (1).
        windows.Ops(S::kInterMAIN).query = [this](OBJECT*, Q q, intptr_t arg) -> intptr_t {
            if (q == Q::kReviveBoxExists)
                return 1;
            if (q == Q::kShowReviveBox)
                reviveBoxes.push_back(arg);
            return 0;
        };
        windows.Apply();
        InstallPremiumWindows();
        // The recorders go in after InstallPremiumWindows, so nothing the install puts in the
        // links can replace them, and before Build, so the window finds them from its first
        // moment.
        PremiumCashLinkSet& l = PremiumCashLinks();
        served.Record(l.npcEnchant, "enchant");
        served.Record(l.npcAging, "npcaging");
        served.Record(l.attribute, "attribute");
        served.Record(l.petEnchant, "petenchant");
        served.Record(l.petYongmuldan, "yongmuldan");
        served.Record(l.aging, "aging");
        l.closeNpcBox = [this] { ++npcBoxClosed; };
        l.setRebirthChosen = [this](bool c) { rebirth.push_back(c ? "chosen 1" : "chosen 0"); };
        l.clearOwnRebirthState = [this] { rebirth.push_back("cleared"); };
        // Copies the bytes instead of keeping the pointer, because ToWindow's buffer is gone once
        // the message has been handled.
        l.autoPlayCashResult = [this](const uint8_t* p, int n) { autoPlaySaw.emplace_back(p, p + n); };
        // These four links read the fixture's fields at the time of the call, so a test can change
        // autoRebirth, pcRoom or a grade between two messages and the next one sees the new value.
        l.autoRebirthOn = [this] { return autoRebirth; };
        l.pcRoomBenefit = [this] { return pcRoom; };
        l.buffGrade = [this] { return grade; };
        l.buffGrade2 = [this] { return grade2; };
        for (const char* image : {kRebirthChoiceImage1, kRebirthChoiceImage2, kCashConfirmImage,
                                  kNoCashImage, kOfferImage, kCashNoticeImage})
            shell.AddImage(image, 300, 250);
        // Each text reads as its own number, so a check on a shown string tells which text was
        // used. Text 2583 is set apart because it takes the price: 300 gives "costs 300 cash".
        for (int n : {2582, 2584, 2585, 2586, 2589, 2590, 3056, 3057})
            SetText(n, ("<" + std::to_string(n) + ">").c_str());
        SetText(2583, "costs %d cash");
        Build();
    }
    ~PremiumCashTest() override {
        // The manager goes first, while the recorders are still in place, so a window that uses a
        // link as it is destroyed does not reach the restored ones. The links must then be
        // restored here, since the recorders point into this fixture.
        manager.reset();
        PremiumCashLinks() = savedCash;
        enhance::PremiumLinks() = savedEnhance;
        HudActions() = savedHud;
        NpcBoxLinks() = savedBox;
        WebShopWorld() = savedWeb;
        PinokioWindows() = savedPinokio;
        ItemUseLinks() = savedUse;
    }

    InterPremiumCashItem& W() {
        return *manager->WindowAs<InterPremiumCashItem>(S::kInterPremiumCashItem);
    }
    // The message goes straight to the window, past the frames and the button's own state. A test
    // can therefore click a hidden or disabled button and see that the window itself refuses it.
    void Click(int id) { W().OnMessage(UiMessageKind::kClick, id, 0); }
    // Receive's copy, as the window gets it (the forwarded copy is not this window's).
    void ToWindow(std::vector<uint8_t> p, intptr_t extra = 0) {
        // Tells the window how many bytes arrived, separately from the length in the packet's
        // header. The last case of ShortOrForwardedAnswersChangeNothing depends on the two being
        // different.
        const ReceivedPacketScope scope(static_cast<int>(p.size()));
        W().OnMessage(1006, reinterpret_cast<intptr_t>(p.data()), extra);
    }
    // The answer's flag is at offset 6, then 4700 at 10, 5000 at 14 and the price at 18, 22 bytes
    // in all. With the default price the numbers agree, 5000 - 300 = 4700. The confirmation shows
    // them in the opposite order to the packet: firstNumber is the 5000, secondNumber the 4700.
    static std::vector<uint8_t> QueryResult(int enough, int price = 300) {
        PacketWriter w(7, kCashQueryResultOpcode, 22);
        w.U32(6, static_cast<uint32_t>(enough)).U32(10, 4700).U32(14, 5000).U32(18,
                                                                              static_cast<uint32_t>(price));
        return w.Bytes();
    }
    // The result is 32 bits at offset 6 and the item id 64 bits at offset 10, 18 bytes in all. The
    // tests use 1 for a purchase that went through, and 0 and 3 for ones that failed.
    static std::vector<uint8_t> UseResult(int result, int64_t item) {
        PacketWriter w(7, kCashItemUseResultOpcode, 18);
        w.U32(6, static_cast<uint32_t>(result)).S64(10, item);
        return w.Bytes();
    }
    // State 1 shows the notice with its retry button disabled, 2 enables the retry, and 0 takes
    // the notice away.
    static std::vector<uint8_t> Notice(int state) {
        PacketWriter w(7, kCashNoticeOpcode, 10);
        w.U32(6, static_cast<uint32_t>(state));
        return w.Bytes();
    }
    // Reads eight bytes, lowest first: 01 02 followed by six zeros gives 0x0201, or 513. The
    // caller must make sure that off + 8 bytes exist; ExpectSent checks the size of 14 before it
    // reads at 6.
    static int64_t Le64(const std::vector<uint8_t>& p, int off) {
        uint64_t v = 0;
        for (int i = 0; i < 8; ++i)
            v |= uint64_t{p[static_cast<size_t>(off + i)]} << (8 * i);
        return static_cast<int64_t>(v);
    }
    // The last request: its opcode and item id (14 bytes in all).
    void ExpectSent(uint16_t opcode, int64_t item) {
        // A failed ASSERT here leaves only this helper and the calling test goes on, so the guard
        // protects the reads below and not the rest of the test.
        ASSERT_FALSE(sent.empty());
        const std::vector<uint8_t>& p = sent.back();
        ASSERT_EQ(p.size(), 14u);
        EXPECT_EQ(p[2] | (p[3] << 8), opcode);
        // The header's length counts what follows the 6 header bytes: 14 - 6 = 8, which is just
        // the item id.
        EXPECT_EQ(p[4] | (p[5] << 8), 8);
        EXPECT_EQ(Le64(p, 6), item);
    }
};

// ---- the rebirth road ------------------------------------------------------------------------

TEST_F(PremiumCashTest, TheFirstRebirthGoesFromTheChoiceToTheDeathPanelAgain) {
    // The death hook the own character calls offers the choice with the second rebirth.
    PinokioWindows().showPremiumRebirth(1);
    InterPremiumCashItem& w = W();
    ASSERT_TRUE(w.ChoiceShown());
    EXPECT_EQ(w.secondChoiceAllowed, 1);
    EXPECT_FALSE(w.secondRebirth->IsDisabled());

    Click(B::kFirstRebirth);
    EXPECT_FALSE(w.ChoiceShown());
    EXPECT_TRUE(w.queryInFlight);
    EXPECT_EQ(rebirth, (std::vector<std::string>{"chosen 1"}));
    ExpectSent(kCashQueryOpcode, kFirstRebirthItem);

    ToWindow(QueryResult(1));
    EXPECT_FALSE(w.queryInFlight);
    ASSERT_TRUE(w.ConfirmShown());
    EXPECT_STREQ(w.priceText->GetText(), "costs 300 cash");
    EXPECT_STREQ(w.firstNumber->GetText(), "5000");
    EXPECT_STREQ(w.secondNumber->GetText(), "4700");
    EXPECT_EQ(autoPlaySaw.size(), 1u);  // the auto-play sees the answer that showed a frame

    Click(B::kConfirmOk);
    EXPECT_FALSE(w.ConfirmShown());
    ExpectSent(kCashItemUseOpcode, kFirstRebirthItem);

    // The flag has to be set before the answer arrives, since the window asks for it through the
    // link while handling the result. The press of the HUD's button 50 checked below depends on
    // it.
    autoRebirth = true;
    ToWindow(UseResult(1, kFirstRebirthItem));
    EXPECT_EQ(LineTexts(), (std::vector<int>{2589, 2590}));
    EXPECT_EQ(reviveBoxes, (std::vector<intptr_t>{1}));  // the death panel again
    bool pressed50 = false;
    for (const auto& m : Slot(S::kInterMAIN)->received)
        pressed50 |= m.kind == UiMessageKind::kClick && m.param == 50;
    EXPECT_TRUE(pressed50);
    EXPECT_TRUE(served.calls.empty());
}

// With 0 as the second argument the choice is up but its second button is disabled. The click is
// delivered all the same and must send nothing and leave the choice open; showing the window again
// with 1 lifts the refusal.
TEST_F(PremiumCashTest, TheSecondRebirthIsRefusedWithoutTheOfferAndLinesOnlyTheUse) {
    W().ShowRebirthWindow(true, 0);
    EXPECT_TRUE(W().secondRebirth->IsDisabled());
    Click(B::kSecondRebirth);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(W().ChoiceShown());

    W().ShowRebirthWindow(true, 1);
    Click(B::kSecondRebirth);
    ExpectSent(kCashQueryOpcode, kSecondRebirthItem);
    ToWindow(QueryResult(1));
    Click(B::kConfirmOk);
    ToWindow(UseResult(1, kSecondRebirthItem));
    EXPECT_EQ(LineTexts(), (std::vector<int>{2589}));
    // Without the auto rebirth the HUD is not pressed.
    for (const auto& m : Slot(S::kInterMAIN)->received)
        EXPECT_FALSE(m.kind == UiMessageKind::kClick && m.param == 50);
}

TEST_F(PremiumCashTest, TheOrdinaryRevivalClearsTheStateAndShowsTheDeathWindow) {
    W().ShowRebirthWindow(true, 1);
    Click(B::kOrdinaryRevival);
    EXPECT_FALSE(W().ChoiceShown());
    // The order counts: the choice is first withdrawn, then the own rebirth state is cleared.
    EXPECT_EQ(rebirth, (std::vector<std::string>{"chosen 0", "cleared"}));
    EXPECT_EQ(W().secondChoiceAllowed, 0);
    EXPECT_TRUE(W().secondRebirth->IsDisabled());
    EXPECT_EQ(reviveBoxes, (std::vector<intptr_t>{0}));
    // The HUD's revive buttons clear the same state through their link.
    rebirth.clear();
    HudActions().clearPremiumRebirth();
    EXPECT_EQ(rebirth, (std::vector<std::string>{"cleared"}));
}

TEST_F(PremiumCashTest, NoCashOpensTheMallOrGoesBackToTheChoice) {
    W().ShowRebirthWindow(true, 1);
    Click(B::kFirstRebirth);
    ToWindow(QueryResult(0));
    EXPECT_TRUE(W().NoCashShown());
    EXPECT_EQ(npcBoxClosed, 0);  // the rebirth road has no NPC box to close
    Click(B::kMallOk);
    EXPECT_FALSE(W().NoCashShown());
    bool mall = false;
    for (const auto& m : Slot(S::kInterWebShop)->received)
        mall |= m.kind == UiMessageKind::kClick && m.param == 99;
    EXPECT_TRUE(mall);

    Click(B::kFirstRebirth);  // no frame is shown: nothing
    // The one packet is the query from the first click. The mall button closed the last frame, so
    // this click finds none to belong to and sends nothing.
    EXPECT_EQ(sent.size(), 1u);
    W().ShowRebirthWindow(true, 1);
    Click(B::kFirstRebirth);
    ToWindow(QueryResult(0));
    rebirth.clear();
    // Unlike the ordinary revival, cancelling the mall only withdraws the choice. The own rebirth
    // state is not cleared, because the player is back at the choice and can still pick a rebirth.
    Click(B::kMallCancel);
    EXPECT_TRUE(W().ChoiceShown());
    EXPECT_EQ(rebirth, (std::vector<std::string>{"chosen 0"}));
}

TEST_F(PremiumCashTest, AFailedPurchaseGoesBackToTheChoiceOverTheDeathWindow) {
    W().ShowRebirthWindow(true, 1);
    Click(B::kFirstRebirth);
    ToWindow(QueryResult(1));
    Click(B::kConfirmOk);
    // Drops the "chosen 1" of the first click, so the check below sees only what the failed result
    // does.
    rebirth.clear();
    ToWindow(UseResult(3, kFirstRebirthItem));
    EXPECT_EQ(LineTexts(), (std::vector<int>{2586}));
    EXPECT_TRUE(W().ChoiceShown());
    EXPECT_EQ(W().secondChoiceAllowed, 1);
    EXPECT_EQ(reviveBoxes, (std::vector<intptr_t>{0}));
    EXPECT_EQ(rebirth, (std::vector<std::string>{"chosen 0"}));
    EXPECT_FALSE(W().queryInFlight);
}

// ---- the enhancement road --------------------------------------------------------------------

struct KindCase {
    // The offer's kind, and the name under which Served records the window that kind must reach.
    // Kinds 4 and 105 both lead to the enchant window.
    int kind;
    const char* window;
};
constexpr KindCase kKinds[] = {{4, "enchant"},     {6, "npcaging"},    {17, "attribute"},
                               {24, "petenchant"}, {25, "yongmuldan"}, {99, "aging"},
                               {105, "enchant"}};

// The same window runs through all the kinds, so each pass starts by emptying the recorders and
// ends by making the offer inactive. State left over from one kind would otherwise show up as a
// failure of the next.
TEST_F(PremiumCashTest, EveryKindRunsTheOfferToItsServedWindowsRequest) {
    for (const KindCase& k : kKinds) {
        SCOPED_TRACE(k.kind);
        const std::string name = k.window;
        served.calls.clear();
        sent.clear();
        lines.clear();
        // The NPC box and the windows' own openers name the served window.
        if (k.kind == 4 || k.kind == 6 || k.kind == 24 || k.kind == 25)
            NpcBoxLinks().premiumSetKind(k.kind);
        else
            enhance::PremiumLinks().setKind(k.kind);
        EXPECT_EQ(W().offerKind, k.kind);
        enhance::PremiumLinks().tryShowOffer();
        ASSERT_TRUE(W().OfferShown());
        EXPECT_TRUE(enhance::PremiumLinks().offerFramesShown());
        Click(B::kOfferOk);
        EXPECT_TRUE(enhance::PremiumLinks().offerActive());
        EXPECT_TRUE(enhance::PremiumLinks().busy());
        ExpectSent(kCashQueryOpcode, kEnhanceCashItem);
        EXPECT_EQ(W().offerKind, k.kind);
        // Enough cash only puts the icon: no frame, the auto-play is not told.
        const size_t seen = autoPlaySaw.size();
        ToWindow(QueryResult(1));
        EXPECT_FALSE(W().ConfirmShown());
        EXPECT_EQ(autoPlaySaw.size(), seen);
        EXPECT_EQ(served.calls, (std::vector<std::string>{name + " icon 1"}));
        // The served window's go asks for the confirmation.
        enhance::PremiumLinks().showRebirthOffer(1);
        EXPECT_TRUE(W().confirmPending);
        // This is the same answer that only put the icon before. The pending confirmation is what
        // makes it open a frame this time.
        ToWindow(QueryResult(1));
        ASSERT_TRUE(W().ConfirmShown());
        Click(B::kConfirmOk);
        ExpectSent(kCashItemUseOpcode, kEnhanceCashItem);
        ToWindow(UseResult(1, kEnhanceCashItem));
        EXPECT_EQ(LineTexts(), (std::vector<int>{2584}));
        EXPECT_EQ(served.calls, (std::vector<std::string>{name + " icon 1", name + " go 1"}));
        enhance::PremiumLinks().setOfferActive(false);  // the served window closes
    }
    EXPECT_TRUE(rebirth.empty());
}

TEST_F(PremiumCashTest, CancellingTheOfferOrTheConfirmationGivesTheServedWindowBack) {
    W().SetKind(OfferKind::kAttribute);
    W().TryShowOffer();
    Click(B::kOfferCancel);
    EXPECT_FALSE(W().OfferShown());
    EXPECT_FALSE(W().cashItemChosen);
    // Giving up the offer also tells the served window to take its icon out, so the item is not
    // left lying in a slot for a purchase that was never made.
    EXPECT_EQ(served.calls, (std::vector<std::string>{"attribute icon 0"}));
    // Kind 105 empties its slot with true (the chosen flag is clear by then).
    served.calls.clear();
    W().SetKind(OfferKind::kItemEnchant);
    W().TryShowOffer();
    Click(B::kOfferClose);
    EXPECT_EQ(served.calls, (std::vector<std::string>{"enchant icon 1"}));
    EXPECT_FALSE(W().cashItemChosen);
    // The confirmation's cancel is the served window's cancel.
    served.calls.clear();
    W().SetKind(OfferKind::kAging);
    // Set by hand in place of going through the offer's OK, since only the confirmation's cancel
    // is under test. That cancel reaches the served window as a go with false and not as an icon
    // call.
    W().cashItemChosen = 1;
    W().ShowRebirthOffer(true);
    ToWindow(QueryResult(1));
    Click(B::kConfirmCancel);
    EXPECT_FALSE(W().confirmPending);
    EXPECT_EQ(served.calls, (std::vector<std::string>{"aging go 0"}));
    EXPECT_TRUE(W().ChoiceShown() == false);
}

TEST_F(PremiumCashTest, NoCashOnTheEnhancementRoadClosesTheNpcBoxAndOffersAgain) {
    W().SetKind(OfferKind::kNpcEnchant);
    W().TryShowOffer();
    Click(B::kOfferOk);
    ToWindow(QueryResult(0));
    EXPECT_EQ(npcBoxClosed, 1);
    EXPECT_TRUE(W().NoCashShown());
    Click(B::kMallCancel);
    // The box is closed once when the answer says there is no cash and once more on the cancel,
    // just before the offer returns. On the rebirth road the same answer closes nothing.
    EXPECT_EQ(npcBoxClosed, 2);
    EXPECT_TRUE(W().OfferShown());
    EXPECT_TRUE(rebirth.empty());
}

TEST_F(PremiumCashTest, AFailedPurchaseOnTheEnhancementRoadTakesTheIconBack) {
    W().SetKind(OfferKind::kAttribute);
    W().TryShowOffer();
    Click(B::kOfferOk);
    ToWindow(QueryResult(1));
    W().ShowRebirthOffer(true);
    // Two answers are needed to reach the purchase: the first puts the icon, the second, after
    // ShowRebirthOffer, opens the confirmation.
    ToWindow(QueryResult(1));
    Click(B::kConfirmOk);
    served.calls.clear();
    ToWindow(UseResult(0, kEnhanceCashItem));
    EXPECT_EQ(LineTexts(), (std::vector<int>{2586}));
    EXPECT_FALSE(W().cashItemChosen);
    EXPECT_FALSE(W().queryInFlight);
    EXPECT_FALSE(W().confirmPending);
    EXPECT_EQ(served.calls, (std::vector<std::string>{"attribute icon 0"}));
    EXPECT_FALSE(W().ChoiceShown());
    EXPECT_TRUE(reviveBoxes.empty());
}

TEST_F(PremiumCashTest, TheOfferIsShownByKindBuffAndTheTodayCheck) {
    struct Case {
        int kind, grade, grade2;
        bool pcRoom, shown;
    };
    // Kinds 17 and 0 are offered whatever the grades, and 17 also with the PC room benefit, which
    // hides kind 4. Grade 2 hides 4, 24, 25 and 105 but not 6 and 99; grade 3 hides 6 as well. The
    // second grade hides 99 at 1 and 105 at 2.
    const Case cases[] = {
        {4, 0, 0, false, true},    {17, 0, 0, true, true},    {4, 0, 0, true, false},
        {6, 2, 0, false, true},    {99, 2, 0, false, true},   {4, 2, 0, false, false},
        {24, 2, 0, false, false},  {25, 2, 0, false, false},  {105, 2, 0, false, false},
        {6, 3, 0, false, false},   {99, 0, 1, false, false},  {105, 0, 2, false, false},
        {17, 3, 2, false, true},   {0, 3, 2, false, true},
    };
    for (const Case& c : cases) {
        // Packs the case into one number for the failure message: kind 99 with grades 0 and 1
        // reads 99001. The PC room flag is not in it, so the first and third cases both read 4000.
        SCOPED_TRACE(c.kind * 1000 + c.grade * 10 + c.grade2);
        // Hides what the previous case left up; otherwise a case that must not show the offer
        // would still find it shown.
        W().ShowOfferFrame(false);
        W().SetKind(c.kind);
        grade = c.grade;
        grade2 = c.grade2;
        pcRoom = c.pcRoom;
        // The return value is the reverse of what the name suggests: false when the offer went up,
        // true when there was none to show.
        EXPECT_EQ(W().TryShowOffer(), !c.shown);
        EXPECT_EQ(W().OfferShown(), c.shown);
    }
    // The today check closes the offer and keeps it away for every kind, 5926 included.
    grade = grade2 = 0;
    pcRoom = false;
    W().SetKind(OfferKind::kAttribute);
    W().ShowOfferFrame(true);
    served.calls.clear();
    Click(B::kOfferToday);
    EXPECT_TRUE(W().skipToday);
    EXPECT_FALSE(W().OfferShown());
    EXPECT_EQ(served.calls, (std::vector<std::string>{"attribute icon 0"}));
    for (const KindCase& k : kKinds) {
        W().SetKind(k.kind);
        EXPECT_TRUE(W().TryShowOffer());
    }
    ToWindow(PacketWriter(7, kCashOfferRequestOpcode, 6).Bytes());
    EXPECT_FALSE(W().OfferShown());
    // Checking it again (with the offer up) turns the skip off.
    W().ShowOfferFrame(true);
    Click(B::kOfferToday);
    EXPECT_FALSE(W().skipToday);
    EXPECT_TRUE(W().OfferShown());
    W().ShowOfferFrame(false);
    ToWindow(PacketWriter(7, kCashOfferRequestOpcode, 6).Bytes());
    EXPECT_TRUE(W().OfferShown());
}

TEST_F(PremiumCashTest, OnlyTheFirstShownFrameAnswersClicks) {
    W().SetKind(OfferKind::kAttribute);
    W().ShowOfferFrame(true);
    W().ShowRebirthWindow(true, 1);
    // The offer and the choice are both up, and the choice comes first. The loop takes the button
    // ids from kConfirmOk to kNoticeClose as one unbroken run; none of them may act while the
    // choice is showing.
    for (int id = B::kConfirmOk; id <= B::kNoticeClose; ++id)
        Click(id);
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(W().OfferShown());
    EXPECT_FALSE(W().cashItemChosen);
    EXPECT_TRUE(served.calls.empty());
    // After the choice the offer answers; 901 took the rebirth road (kind 0).
    Click(B::kFirstRebirth);
    EXPECT_EQ(W().offerKind, OfferKind::kRebirth);
    Click(B::kOfferOk);
    // One query came from the choice and one from the offer, which became the first shown frame
    // when the choice closed.
    EXPECT_EQ(sent.size(), 2u);
}

// ---- the notice and answers that do not read --------------------------------------------------

TEST_F(PremiumCashTest, TheNoticeWaitsThenRetriesTheLastQuery) {
    W().ShowRebirthWindow(true, 1);
    Click(B::kSecondRebirth);
    ToWindow(Notice(1));
    ASSERT_TRUE(W().NoticeShown());
    EXPECT_TRUE(W().noticeButtons[0]->IsDisabled());
    EXPECT_STREQ(W().noticeBody->GetText(), "<3056>\n");
    // While the notice waits the query still counts as in flight; state 2 ends it, which leaves
    // the window free to send the retry. The retry repeats the item last asked for, here the
    // second rebirth.
    EXPECT_TRUE(W().queryInFlight);
    ToWindow(Notice(2));
    EXPECT_FALSE(W().noticeButtons[0]->IsDisabled());
    EXPECT_STREQ(W().noticeBody->GetText(), "<3057>\n");
    EXPECT_FALSE(W().queryInFlight);
    Click(B::kNoticeRetry);
    EXPECT_FALSE(W().NoticeShown());
    EXPECT_EQ(sent.size(), 2u);
    ExpectSent(kCashQueryOpcode, kSecondRebirthItem);
    // Cancel on the rebirth road is the ordinary revival.
    ToWindow(Notice(2));
    rebirth.clear();
    Click(B::kNoticeCancel);
    EXPECT_EQ(rebirth, (std::vector<std::string>{"chosen 0", "cleared"}));
    EXPECT_EQ(reviveBoxes, (std::vector<intptr_t>{0}));
    // Puts the notice up again so that state 0 has something to take away.
    ToWindow(Notice(2));
    ToWindow(Notice(0));
    EXPECT_FALSE(W().NoticeShown());
}

TEST_F(PremiumCashTest, ShortOrForwardedAnswersChangeNothing) {
    W().ShowRebirthWindow(true, 1);
    Click(B::kFirstRebirth);
    // 5921 one byte short of its price, 5923 short of its item, 6340 short of its state.
    std::vector<uint8_t> q = QueryResult(1);
    q.pop_back();
    // The header's length is lowered to match, 21 - 6 = 15, so the answer is consistent and only
    // too short for its fields. The two packets below are cut the same way, to 17 - 6 = 11 and 9 -
    // 6 = 3.
    q[4] = static_cast<uint8_t>(q.size() - 6);
    ToWindow(q);
    EXPECT_TRUE(W().queryInFlight);
    EXPECT_FALSE(W().ConfirmShown());
    // The forwarded copy (extra 1) is not this window's.
    ToWindow(QueryResult(1), 1);
    EXPECT_FALSE(W().ConfirmShown());
    std::vector<uint8_t> u = UseResult(1, kFirstRebirthItem);
    u.resize(17);
    u[4] = 11;
    ToWindow(u);
    std::vector<uint8_t> n = Notice(1);
    n.resize(9);
    n[4] = 3;
    ToWindow(n);
    EXPECT_FALSE(W().NoticeShown());
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(reviveBoxes.empty());
    // A header that claims more than arrived reads only what arrived.
    std::vector<uint8_t> lying = QueryResult(1);
    // The header still claims 16 bytes after itself while only 12 - 6 = 6 arrived.
    lying.resize(12);
    ToWindow(lying);
    EXPECT_FALSE(W().ConfirmShown());
}

TEST_F(PremiumCashTest, TheWebShopClosingBringsTheOfferBack) {
    W().SetKind(OfferKind::kNpcEnchant);
    // Stands for a purchase that was under way when the player went to the web shop. The shop
    // reads the same flag through its own link, as the last check shows.
    W().cashItemChosen = 1;
    manager->Query(S::kInterPremiumCashItem, Q::kWebShopClosed);
    EXPECT_TRUE(W().OfferShown());
    EXPECT_EQ(manager->Query(S::kInterPremiumCashItem, Q::kPremiumPanelsShown), 1);
    EXPECT_TRUE(WebShopWorld().cashItemChosen());
}

// The frames' rules read the window: its offer or confirmation blocks every frame's input;
// any of its four boxes, or a query in flight, keeps the NPC talk's Escape.
TEST_F(PremiumCashTest, TheFramesRulesSeeItsBoxesAndItsQuery) {
    const auto messages = ManagerMessages();  // the fixture's recorded sending
    // The real install is run for the rules behind Features(). The recorded sending and the stub
    // windows are then put back over it, so the rest of the fixture works as before.
    InstallInterfaceManager();
    ManagerMessages() = messages;
    windows.Apply();
    FeatureWorld& f = Features();
    // Starts with every box hidden and no query, so each case below is the only reason for what
    // the rules answer.
    for (InterWindow* frame : {W().offerFrame, W().confirmFrame, W().noCashFrame, W().noticeFrame})
        ShowFrame(frame, false);
    W().queryInFlight = 0;
    EXPECT_FALSE(f.PremiumBlockingBoxShown());
    EXPECT_FALSE(f.PremiumConfirmBusy());
    struct Case {
        InterWindow* frame;
        bool blocks;
    };
    const Case cases[] = {{W().offerFrame, true}, {W().confirmFrame, true},
                          {W().noCashFrame, false}, {W().noticeFrame, false}};
    for (const Case& c : cases) {
        ShowFrame(c.frame, true);
        EXPECT_EQ(f.PremiumBlockingBoxShown(), c.blocks);
        EXPECT_TRUE(f.PremiumConfirmBusy());
        ShowFrame(c.frame, false);
    }
    W().queryInFlight = 1;
    EXPECT_FALSE(f.PremiumBlockingBoxShown());
    EXPECT_TRUE(f.PremiumConfirmBusy());
    W().queryInFlight = 0;
    // The fixture's destructor does not restore what InstallInterfaceManager set, so the test
    // takes it down by hand. Left in place, these globals would carry over into later tests of the
    // same process.
    SetFeatureWorld(nullptr);
    SceneLinks() = SceneLinkSet{};
    SetInterfaceManagerLink(nullptr);
}

}  // namespace
