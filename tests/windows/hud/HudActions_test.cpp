// The HUD acting for the player: its buttons and boxes, the numbered actions and the requests
// on the target, with their answers. A built interface manager whose HUD is real, the world
// and the windows around the HUD as links the test sets, the requests as they are sent.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "windows/manager/ManagerFixture.h"
#include "HudFixture.h"
#include "framework/GameDataTables.h"
#include "ui/ButtonClass.h"
#include "ui/InterStatic.h"
#include "ui/InterWindow.h"
#include "windows/hud/HudActions.h"
#include "windows/hud/InterEscape.h"
#include "windows/hud/InterMAIN.h"

namespace {

using fakes::PacketWriter;
using S = InterfaceWindowSlot;

// Reads a value stored low byte first. The index is not checked, so the packet must hold at least
// off + 2 bytes; cases assert the packet's size or count before they look inside.
uint16_t U16At(const std::vector<uint8_t>& p, int off) {
    return static_cast<uint16_t>(p[size_t(off)] | p[size_t(off) + 1] << 8);
}
// Joins two 16-bit reads, the low half first: offset 10 takes bytes 10 and 11 as the low half and
// 12 and 13 as the high half.
uint32_t U32At(const std::vector<uint8_t>& p, int off) {
    return uint32_t{U16At(p, off)} | uint32_t{U16At(p, off + 2)} << 16;
}

// The links set up here read the fixture's fields each time they are called, so a case changes the
// world by assigning a field such as level or target and the HUD sees it on its next call. What
// the HUD does goes into done, what it sends into sent, and the texts it shows into lines; most
// cases compare these three.
class HudActing : public fakes::ManagerFixture {
protected:
    HudActing() {
        for (int i = 0; i < kMainButtonCount; ++i)
            MainButtonPos[i].y = 18;
        hud.screenW = 1024;
        hud.screenH = 768;
        windows.Ops(S::kInterMAIN).build = [](IFManager& m, WindowPositions&) -> OBJECT* {
            return new InterMAIN(300, 200, 0, &m);
        };
        windows.Ops(S::kInterEscape).build = [](IFManager& m, WindowPositions&) -> OBJECT* {
            return new InterEscape(&m);
        };
        windows.Apply();
        InterfaceWorld().mapMode = [this] { return mapMode; };
        // The two map sets overlap: 7001 and 7101 belong to both, so the HUD's order of checks
        // matters there. 8001 is in this set only, and 2501 only in the next.
        InterfaceWorld().isMapSet4001 = [](int m) {
            return m == 4001 || m == 7001 || m == 7101 || m == 7201 || m == 8001;
        };
        InterfaceWorld().isMapSet2401 = [](int m) {
            return (m >= 2401 && m <= 3201) || m == 7001 || m == 7101;
        };
        HudActionLinks& h = HudActions();
        h.playerExists = [this] { return playerExists; };
        h.targetIndex = [this] { return targetIndex; };
        h.targetObject = [this]() -> OBJECT* { return target; };
        h.moveState = [this] { return moveState; };
        h.stateValue = [this] { return stateValue; };
        h.ownLevel = [this] { return level; };
        h.jobGrade = [this] { return grade; };
        h.warCode = [this] { return warCode; };
        h.regionAttribute = [this] { return region; };
        h.specialWarMap = [this] { return specialWar; };
        // A null object stands for the player here and gives ownSide. Both sides start as 1, so
        // side checks pass until a case changes one.
        h.side = [this](OBJECT* o) { return o ? targetSide : ownSide; };
        h.command60 = [this](int v) { Did("command60 " + std::to_string(v)); };
        h.startAttack = [this] { Did("attack"); };
        h.pickUpNearest = [this] { Did("pick up"); };
        h.challenge = [this](const char* n, int k, int v) {
            Did(std::string("challenge ") + n + " " + std::to_string(k) + " " + std::to_string(v));
        };
        h.warFlag = [] { return 1; };
        h.factionNameStored = [](int) { return true; };
        h.challengeFaction = [this] { Did("faction"); };
        h.showForceWar = [this] { Did("force war"); };
        h.partyId = [this] { return partyId; };
        h.revive = [this](int kind) { Did("revive " + std::to_string(kind)); };
        h.setMoveStyle = [this](int s) { Did("style " + std::to_string(s)); };
        // Writes the same field that the mapMode link reads, so an accepted PK answer changes the
        // mode the HUD sees at the next request.
        h.setMapMode = [this](int m) { mapMode = m; };
        h.guildRank = [this] { return rank; };
        // Only id 42, the id given to the other player below, has a name and level. For other ids
        // it returns false and leaves both outputs untouched.
        h.characterNameLevel = [](int id, char* name, int* lv) {
            if (id != 42)
                return false;
            std::strcpy(name, "Walker");
            *lv = 35;
            return true;
        };
        h.putLookAroundItem = [this](int slot, const LookAroundRecord& r) {
            Did("item " + std::to_string(slot) + " " + std::to_string(r.itemId) + " uses " +
                std::to_string(r.uses));
        };
        h.clearLookAround = [this] { Did("clear look"); };
        // Only the slot in bagSlot holds an item. It starts at -1, so the bag is empty until a
        // case names a slot.
        h.bagItem = [this](int slot, uint64_t* id, uint32_t* use) {
            if (slot != bagSlot)
                return false;
            *id = 2001;
            *use = 9;
            return true;
        };
        h.serviceCode = [this] { return serviceCode; };
        h.webShopExists = [] { return true; };
        h.showWebShop = [this] { Did("web shop"); };
        h.miniMapShownMap = [this] { return miniMap; };
        ResetGameData();
        GameData().SizeTables();
        Build();
        // These flags are globals that outlive a fixture. One left set by an earlier case would
        // hold back the first request of the next.
        PartyRequestPending = PartyInvitePending = TradeRequestPending = 0;
        PkModeRequestPending = 0;
        CharmDeadFlag = 0;
        QuickSlotPage = 0;
        other.objectId = 42;
        npc.objectId = 15121;
        target = &other;
        targetIndex = 5;
    }
    // The links capture this fixture, so they are replaced before it goes. The manager is
    // destroyed first, while the links still work for windows that call them on the way down.
    ~HudActing() override {
        manager.reset();
        HudActions() = HudActionLinks{};
        ResetGameData();
        QuickSlotPage = 0;
    }
    InterMAIN& Hud() { return *manager->WindowAs<InterMAIN>(S::kInterMAIN); }
    void Did(const std::string& s) { done.push_back(s); }
    // Hands the control's id straight to the HUD as message 1012, so the HUD's own gates are
    // tested without a mouse or a button's hit area.
    void Click(int id) { Hud().OnMessage(1012, id, 0); }
    void Answer(PacketWriter& w) { Dispatch(w); }
    // Gives the opcodes in the order sent, so comparing with a list also proves that nothing else
    // went out.
    std::vector<uint16_t> Opcodes() const {
        std::vector<uint16_t> out;
        for (const auto& p : sent)
            out.push_back(U16At(p, 2));
        return out;
    }

    hudtest::HudShell hud;
    // The other player matches the id that characterNameLevel knows, 42. The stone's id 15121 has
    // no name there, which is what makes it nameless for the challenge.
    fakes::RecordingObject other{"other", 49};
    fakes::RecordingObject npc{"stone", 50};
    OBJECT* target = nullptr;
    int targetIndex = 0xFFFF;
    bool playerExists = true;
    int mapMode = 0, moveState = 0, stateValue = 0, level = 20, grade = 2, warCode = 3;
    int region = 0, targetSide = 1, ownSide = 1, partyId = 0, rank = 0, bagSlot = -1;
    int miniMap = 101;
    bool specialWar = false;
    const char* serviceCode = "";
    std::vector<std::string> done;
};

// Each row expects its operation and nothing more. The same action 8100008 appears on maps 801 and
// 101 to show that the map decides, and the last row's number, 9100005, is one that does nothing.
TEST_F(HudActing, TheNumberedActionsReachTheirOperations) {
    const struct {
        int action;
        int mapNumber;
        std::vector<std::string> done;
        std::vector<uint16_t> sent;
    } cases[] = {
        {8000001, 101, {"command60 2"}, {}},
        {8000002, 101, {"command60 1"}, {}},
        {8000003, 101, {"attack"}, {}},
        {8000004, 101, {"pick up"}, {}},
        {8000006, 101, {"challenge Walker 0 0"}, {}},
        {8000007, 101, {"faction"}, {}},
        {8100001, 101, {}, {kPartyInviteOpcode}},
        {8100002, 101, {}, {}},  // not in a party
        {8100003, 101, {}, {kTradeRequestOpcode}},
        {8100007, 101, {}, {kLookAroundOpcode}},
        {8100008, 801, {"force war"}, {}},
        {8100008, 101, {}, {}},
        {8100005 + 1000000, 101, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        done.clear();
        sent.clear();
        // The party and trade rows leave their requests unanswered, so the pending flags are
        // cleared to keep one row from silencing another.
        PartyInvitePending = TradeRequestPending = 0;
        map = c.mapNumber;
        Hud().ExecuteAction(c.action);
        EXPECT_EQ(done, c.done);
        EXPECT_EQ(Opcodes(), c.sent);
    }
    // A nameless war stone is challenged by its kind.
    HudActions().npcKind = [](OBJECT*) { return 15122; };
    target = &npc;
    done.clear();
    Hud().ExecuteAction(8000006);
    EXPECT_EQ(done, std::vector<std::string>{"challenge 1512215122 15122 1"});
    target = &other;
    // The party leave goes out in a party; every action waits while the chat's entry is busy.
    partyId = 3;
    sent.clear();
    Hud().ExecuteAction(8100002);
    ASSERT_EQ(Opcodes(), std::vector<uint16_t>{kPartyLeaveOpcode});
    EXPECT_EQ(sent[0].size(), 6u);
    HudActions().chatEntryBusy = [] { return true; };
    done.clear();
    Hud().ExecuteAction(8000001);
    EXPECT_TRUE(done.empty());
}

TEST_F(HudActing, TheEscapeActionOpensTheDialogOnItsChoicePage) {
    Hud().ExecuteAction(8000005);
    auto* escape = manager->WindowAs<InterEscape>(S::kInterEscape);
    EXPECT_TRUE(escape->Open());
    EXPECT_EQ(escape->frame->GetPage(), 0);
}

TEST_F(HudActing, LookingAroundIsRefusedInOrderElseSendsItsFixedSizes) {
    // The first five rows spoil one thing each in a call that would work: no player, index 10000,
    // a target that is no player, map 8001, or oneself. The last row spoils two, and its text 396
    // shows that the map is checked before the target is compared with the player.
    const struct {
        bool exists;
        int index;
        OBJECT* who;
        int mapNumber;
        int text;
    } cases[] = {
        {false, 5, &other, 101, 393},   {true, 10000, &other, 101, 393},
        {true, 5, &npc, 101, 395},      {true, 5, &other, 8001, 396},
        {true, 5, &playerObject, 101, 397}, {true, 5, &playerObject, 8001, 396},
    };
    for (const auto& c : cases) {
        lines.clear();
        sent.clear();
        playerExists = c.exists;
        targetIndex = c.index;
        target = c.who;
        map = c.mapNumber;
        Hud().ExecuteAction(8100007);
        EXPECT_EQ(LineTexts(), std::vector<int>{c.text}) << c.text;
        EXPECT_TRUE(sent.empty());
    }
    playerExists = true;
    targetIndex = 5;
    target = &other;
    map = 101;
    Hud().ExecuteAction(8100007);
    ASSERT_EQ(sent.size(), 1u);
    // The packet is 110 bytes long although its size field says 2648, so the length sent cannot be
    // derived from the header. The target's id 42 stands at offset 10.
    EXPECT_EQ(sent[0].size(), 110u);
    EXPECT_EQ(U16At(sent[0], 4), 2648) << "the header keeps the size the server expects";
    EXPECT_EQ(U32At(sent[0], 6), 0u);
    EXPECT_EQ(U32At(sent[0], 10), 42u);
}

TEST_F(HudActing, TheLookAroundAnswerNamesItsResultOrShowsTheRecords) {
    // Fills three of the 88-byte records that start at offset 14: record 0, record 2 at 190 and
    // record 14 at 1246. The rest keep an id of 0 and must not reach the item link.
    auto answer = [](int32_t result, int32_t who) {
        PacketWriter w(7, kLookAroundAnswerOpcode, kLookAroundAnswerSize);
        w.U32(6, static_cast<uint32_t>(result)).U32(10, static_cast<uint32_t>(who));
        w.S64(14, 1100004).U32(14 + 16, 12345);                // counted uses
        w.S64(14 + 2 * 88, 1001).U32(14 + 2 * 88 + 16, 12345);  // plain item
        w.S64(14 + 14 * 88, static_cast<int64_t>(kTicketItemId));
        return w;
    };
    // Results other than 1 that have a text show it and leave the frame hidden. Result 9, further
    // down, has none and passes without a line.
    for (const auto& [result, text] : std::vector<std::pair<int, int>>{{0, 395}, {2, 393},
                                                                       {3, 397}, {4, 396}}) {
        lines.clear();
        auto w = answer(result, 42);
        Answer(w);
        EXPECT_EQ(LineTexts(), std::vector<int>{text});
        EXPECT_FALSE(Hud().m_pLookAroundFrame->visible);
    }
    lines.clear();
    auto unknown = answer(9, 42);
    Answer(unknown);
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(done.empty());

    auto w = answer(1, 42);
    Answer(w);
    EXPECT_TRUE(Hud().m_pLookAroundFrame->visible);
    EXPECT_EQ(Hud().m_wLookAroundOwner, 42u);
    EXPECT_STREQ(Hud().m_pLookAroundFrame->Title(), "Walker(35)");
    // The same raw value 12345 is read in two ways. Item 1100004 counts its uses and gets the last
    // three digits, 345, while the plain item and the ticket get -1 for no count.
    EXPECT_EQ(done, (std::vector<std::string>{"item 0 1100004 uses 345", "item 2 1001 uses -1",
                                              "item 14 1000000306 uses -1"}));
    // An id outside the character table keeps the owner and the title.
    done.clear();
    // No name is found for 5000, so the owner stays 42 and the title is kept, but the three
    // records are still passed on.
    auto far = answer(1, 5000);
    Answer(far);
    EXPECT_EQ(Hud().m_wLookAroundOwner, 42u);
    EXPECT_EQ(done.size(), 3u);
}

TEST(LookAroundTitle, IsCutToItsTwentyFourBytes) {
    char title[kLookAroundTitleSize];
    FormatLookAroundTitle(title, "Walker", 35);
    EXPECT_STREQ(title, "Walker(35)");
    // The full title would be 15 letters, two brackets and ten digits, 27 characters. It is cut to
    // 23, which leaves the last of the 24 bytes for the terminator.
    FormatLookAroundTitle(title, "ABCDEFGHIJKLMNO", 1234567890);
    EXPECT_EQ(std::strlen(title), 23u);
}

TEST_F(HudActing, CutAnswersAreReadOnlyAsFarAsTheyReach) {
    // Every length of the three answers the HUD reads, its own fields set: nothing is read
    // past the packet (the sanitizers watch), and a cut look-around answer shows no records.
    PacketWriter look(7, kLookAroundAnswerOpcode, kLookAroundAnswerSize);
    // Result 1, the known owner 42 and a real record make this an answer that would show its
    // records if it were whole, so an empty done proves that the cut was noticed.
    look.U32(6, 1).U32(10, 42).S64(14, 1001);
    PacketWriter pk(7, kPkModeAnswerOpcode, kPkModeAnswerSize);
    pk.U16(6, 1);
    PacketWriter play(7, kPlayTimeOpcode, 14);
    // The play-time notice also has a valid form without the mode field. Cut to ten bytes this
    // packet is as long as that form, but its header still announces the longer one, and the box
    // must stay hidden.
    play.U32(6, 4).U32(10, 0);
    for (PacketWriter* w : {&look, &pk, &play}) {
        const std::vector<uint8_t> whole = w->Bytes();
        // Stops one byte short of the full size: a complete answer is never sent here, since it
        // would rightly change the state checked below.
        for (size_t n = 6; n < whole.size(); ++n) {  // a packet always has its header
            std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(n));
            Dispatch(cut);
        }
    }
    EXPECT_TRUE(done.empty()) << "no record of a cut answer";
    EXPECT_EQ(mapMode, 0) << "a cut PK answer sets nothing";
    EXPECT_FALSE(Hud().m_pPlayTimeBox->visible);
}

TEST_F(HudActing, TheSavedPlaceListGoesToTheCharmWindowsWithItsLength) {
    std::vector<int> lengths;
    HudActions().savedPlaces = [&](const uint8_t* p, int n) {
        // Only the first four bytes are copied, enough to hold the opcode at offset 2. The length
        // passed on counts the header too: 8 + 33 = 41.
        EXPECT_EQ(U16At(std::vector<uint8_t>(p, p + 4), 2), kSavedPlacesOpcode);
        lengths.push_back(n);
    };
    PacketWriter places(7, kSavedPlacesOpcode, 8 + 33);
    places.U16(6, 1).U16(8, 10).Text(10, "Spawn");
    Dispatch(places);
    EXPECT_EQ(lengths, std::vector<int>{8 + 33});
}

// The byte sent is the action number less 8200000, so 8200019 becomes 19. That is the highest
// accepted: 8200020 and 8200000 send nothing and show no line.
TEST_F(HudActing, EmotesSendOneByteUnderASizeFieldOfZero) {
    Hud().SendEmote(8200019);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 7u);
    EXPECT_EQ(U16At(sent[0], 2), kEmoteOpcode);
    EXPECT_EQ(U16At(sent[0], 4), 0);
    EXPECT_EQ(sent[0][6], 19);
    Hud().SendEmote(8200020);
    Hud().SendEmote(8200000);
    EXPECT_EQ(sent.size(), 1u);
    map = 9101;
    Hud().SendEmote(8200001);
    EXPECT_EQ(LineTexts(), std::vector<int>{40});
    EXPECT_EQ(sent.size(), 1u);
}

// Resetting the ready mark and changing the move style are separate: in move state 3 the mark is
// still cleared, but the style is left alone until the state is 0 again.
TEST_F(HudActing, ReadyAndCommandSixtyKeepTheirRefusals) {
    Hud().m_bPlayerReady = 1;
    moveState = 3;
    Hud().ResetReady();
    EXPECT_EQ(Hud().m_bPlayerReady, 0);
    EXPECT_TRUE(done.empty()) << "no move style while blocked";
    moveState = 0;
    Hud().ResetReady();
    EXPECT_EQ(done, std::vector<std::string>{"style 1"});

    // Each row but the last changes one value of a call that would go through. The two maps answer
    // with a text, 40 on 8001 and 1902 on 2501, while the shop window, move state 4 and the states
    // 254 and 2 refuse silently.
    const struct {
        bool shopWindow;
        int mapNumber, move, state;
        std::vector<int> texts;
        bool sends;
    } cases[] = {
        {true, 101, 0, 0, {}, false},    {false, 8001, 0, 0, {40}, false},
        {false, 2501, 0, 0, {1902}, false}, {false, 101, 4, 0, {}, false},
        {false, 101, 0, 254, {}, false}, {false, 101, 0, 2, {}, false},
        {false, 101, 0, 0, {}, true},
    };
    for (const auto& c : cases) {
        done.clear();
        lines.clear();
        HudActions().shopSubWindowShown = [&c] { return c.shopWindow; };
        map = c.mapNumber;
        moveState = c.move;
        stateValue = c.state;
        Hud().SendCommand60();
        EXPECT_EQ(LineTexts(), c.texts) << c.mapNumber;
        EXPECT_EQ(done, c.sends ? std::vector<std::string>{"command60 1"}
                                : std::vector<std::string>{});
    }
}

TEST_F(HudActing, PartyTradeAndGuildRequestsWaitForTheirAnswers) {
    mapMode = 1;
    Hud().InviteTargetToParty();
    Hud().RequestTrade();
    EXPECT_EQ(LineTexts(), (std::vector<int>{1243, 1243}));
    mapMode = 0;
    // On a side map the sides must match.
    map = 4001;
    // The target's side stays at 2 after this, so the invitation that succeeds on map 101 below
    // also shows that sides are not compared there.
    targetSide = 2;
    lines.clear();
    Hud().InviteTargetToParty();
    EXPECT_EQ(LineTexts(), std::vector<int>{2210});
    map = 101;
    partyId = 9;
    Hud().InviteTargetToParty();
    // The second call finds the first still unanswered and sends nothing. The one packet is 38
    // bytes long with a size field of 6; it carries the party id 9 at offset 8 and the target's id
    // at 10.
    Hud().InviteTargetToParty();
    ASSERT_EQ(sent.size(), 1u) << "the invitation waits for its answer";
    EXPECT_EQ(sent[0].size(), 38u);
    EXPECT_EQ(U16At(sent[0], 4), 6);
    EXPECT_EQ(U16At(sent[0], 6), 1);
    EXPECT_EQ(U16At(sent[0], 8), 9);
    EXPECT_EQ(U16At(sent[0], 10), 42);

    sent.clear();
    lines.clear();
    level = 7;
    Hud().RequestTrade();
    EXPECT_EQ(LineTexts(), std::vector<int>{1138});
    level = 8;
    // The level is now high enough, so the target alone stops this request. It must also leave no
    // request pending, or the trade with the other player below would not go out.
    target = &playerObject;
    Hud().RequestTrade();
    EXPECT_TRUE(sent.empty()) << "no trade with oneself";
    target = &other;
    Hud().RequestTrade();
    Hud().RequestTrade();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 58u);
    EXPECT_EQ(U16At(sent[0], 4), 52);
    EXPECT_EQ(U32At(sent[0], 14), 42u);

    sent.clear();
    // Ranks 2 and 3 stand on either side of the limit for inviting to a guild. The accepted packet
    // carries the target's id at offset 6 and the name from offset 25.
    rank = 2;
    Hud().InviteTargetToGuild();
    EXPECT_TRUE(sent.empty());
    rank = 3;
    Hud().InviteTargetToGuild();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 40u);
    EXPECT_EQ(U16At(sent[0], 6), 42);
    EXPECT_EQ(sent[0][23], 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(sent[0].data() + 25), "Walker");
}

TEST_F(HudActing, PkModeCyclesThroughItsAnswersAndEachLineComesOnce) {
    // The answer does two things the loop below depends on: it sets the mode, from which the next
    // request is chosen, and it ends the wait that blocks further requests.
    auto pkAnswer = [this](int mode) {
        PacketWriter w(7, kPkModeAnswerOpcode, kPkModeAnswerSize);
        w.U16(6, static_cast<uint16_t>(mode));
        Answer(w);
    };
    std::vector<int> asked;
    // Starting from mode 0, the three requests ask for 1, 2 and then 0 again. Each is answered
    // with the mode it asked for, so the next step continues from there.
    for (int step = 0; step < 3; ++step) {
        Hud().TogglePkMode();
        Hud().TogglePkMode();  // pending: nothing more goes out
        ASSERT_EQ(sent.size(), size_t(step + 1));
        EXPECT_EQ(sent.back().size(), 8u);
        asked.push_back(U16At(sent.back(), 6));
        pkAnswer(asked.back());
    }
    EXPECT_EQ(asked, (std::vector<int>{1, 2, 0}));
    EXPECT_EQ(LineTexts(), (std::vector<int>{1234, 2140, 2776, 2777, 1235}));
    lines.clear();
    // The mode is already 0 after the cycle, so this answer repeats the current state and must not
    // bring its line back.
    pkAnswer(0);
    EXPECT_TRUE(lines.empty()) << "mode 0 again shows nothing";

    // Neighbouring rows differ in what decides. War code 4 with grade 1 is let through on map
    // 2301, region attribute 1 is refused on 101 but not on 201, and on a special war map the
    // refusals for war code 0 and for region 1 come without a text.
    const struct {
        int mapNumber, war, grade, region;
        bool special;
        std::vector<int> texts;
        bool sends;
    } cases[] = {
        {9001, 3, 2, 0, false, {2337}, false}, {801, 3, 2, 0, false, {}, false},
        {4001, 3, 2, 0, false, {}, false},     {101, 5, 2, 0, false, {1241}, false},
        {101, 13, 1, 0, false, {1236}, false}, {2301, 4, 1, 0, false, {}, true},
        {101, 3, 2, 1, false, {2337}, false},  {201, 3, 2, 1, false, {}, true},
        {101, 0, 2, 0, true, {}, false},       {101, 3, 2, 1, true, {}, false},
        {101, 3, 2, 0, true, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mapNumber);
        sent.clear();
        lines.clear();
        // Rows that send are not answered, so the pending flag would hold back the rows after
        // them; the mode is put back for the same reason.
        PkModeRequestPending = 0;
        mapMode = 0;
        map = c.mapNumber;
        warCode = c.war;
        grade = c.grade;
        region = c.region;
        specialWar = c.special;
        Hud().TogglePkMode();
        EXPECT_EQ(LineTexts(), c.texts);
        EXPECT_EQ(sent.size(), c.sends ? 1u : 0u);
        if (c.sends && c.special) {
            EXPECT_EQ(U16At(sent[0], 6), 2) << "a war map goes straight to mode 2";
        }
    }
}

TEST_F(HudActing, TheWebButtonStandsBesideTheBenefitWindowElseOverTheChat) {
    HudActions().chatBoxRect = [](int* r) {
        r[0] = 10, r[1] = 500, r[2] = 380, r[3] = 120;
        return true;
    };
    ASSERT_NE(Hud().m_pWebBtn, nullptr);
    EXPECT_FALSE(Hud().m_pWebBtn->visible) << "made hidden";
    Hud().PlaceWebButton();
    InterWindow* web = Hud().GetWebButtonFrame();
    EXPECT_TRUE(web->visible);
    EXPECT_TRUE(Hud().m_pWebBtn->visible) << "the button comes out with its frame";
    EXPECT_EQ(web->x, 10);
    // Above the chat the frame takes the chat's left edge, 10, and ends 25 pixels over its top
    // edge at 500.
    EXPECT_EQ(web->y, 500 - web->height - 25);
    HudActions().pcRoomWindowRect = [](int* r) {
        r[0] = 300, r[1] = 40, r[2] = 200, r[3] = 60;
        return true;
    };
    Hud().PlaceWebButton();
    // Beside the other window the frame stands 10 pixels to the right of its edge, 300 + 200 + 10
    // = 510, and level with its top at 40. This place wins although the chat's rectangle is still
    // available.
    EXPECT_EQ(web->x, 510);
    EXPECT_EQ(web->y, 40);
}

TEST_F(HudActing, ClicksPassTheGatesInOrder) {
    // The Flash mall or a premium offer takes every click; a hidden bar drops the bar's.
    HudActions().clicksBlocked = [] { return true; };
    Click(202);
    EXPECT_EQ(QuickSlotPage, 0);
    HudActions().clicksBlocked = nullptr;
    Hud().m_pMainBar->visible = 0;
    Click(202);
    EXPECT_EQ(QuickSlotPage, 0);
    Hud().m_pMainBar->visible = 1;
    // The page buttons stop at the ends (the click goes on to the manager there).
    Click(201);
    EXPECT_EQ(QuickSlotPage, 0);
    // Three clicks from page 0 reach 1, then 2, and the third stays at 2, the last page. One click
    // back must then give 1, which shows that the surplus click was not counted.
    Click(202);
    Click(202);
    Click(202);
    EXPECT_EQ(QuickSlotPage, 2);
    Click(201);
    EXPECT_EQ(QuickSlotPage, 1);
    // The popup hides and its look-around entry asks the server.
    Hud().m_pRButtonPopup->visible = 1;
    Click(1211);
    EXPECT_FALSE(Hud().m_pRButtonPopup->visible);
    EXPECT_EQ(Opcodes(), std::vector<uint16_t>{kLookAroundOpcode});
    // The notice box's area starts a whisper or a mail to the name it shows.
    std::vector<std::string> names;
    HudActions().startWhisper = [&](const char* n) { names.push_back(std::string("w ") + n); };
    HudActions().writeMailTo = [&](const char* n) { names.push_back(std::string("m ") + n); };
    std::strcpy(Hud().m_szNoticeName, "Mira");
    // The same control 1201 does two things, chosen by m_nNoticeAction: 1 starts a whisper and 2 a
    // mail. Both take the name from m_szNoticeName.
    Hud().m_nNoticeAction = 1;
    Click(1201);
    Hud().m_nNoticeAction = 2;
    Click(1201);
    EXPECT_EQ(names, (std::vector<std::string>{"w Mira", "m Mira"}));
}

TEST_F(HudActing, TheBarsButtonsReachTheirActions) {
    HudActions().toggleMacro = [this] { Did("macro"); };
    HudActions().toggleMailList = [this] { Did("mail"); };
    // Controls 15 and 18 close something instead of asking for it: 15 the look-around frame with
    // its owner and items, 18 the notice box. Neither sends a packet.
    const struct {
        int control;
        std::vector<std::string> done;
        std::vector<uint16_t> sent;
    } cases[] = {
        {1, {}, {kPkModeOpcode}},       {2, {"macro"}, {}},
        {3, {}, {kPartyInviteOpcode}},  {4, {}, {kTradeRequestOpcode}},
        {5, {"mail"}, {}},              {15, {"clear look"}, {}},
        {18, {}, {}},
    };
    for (const auto& c : cases) {
        done.clear();
        sent.clear();
        // Both boxes are shown again for each row, since a box already hidden would let the checks
        // for 15 and 18 pass without the click doing its work.
        Hud().m_pLookAroundFrame->visible = 1;
        Hud().m_wLookAroundOwner = 42;
        Hud().m_pNoticeBox->visible = 1;
        Click(c.control);
        EXPECT_EQ(done, c.done) << c.control;
        EXPECT_EQ(Opcodes(), c.sent) << c.control;
        if (c.control == 15) {
            EXPECT_FALSE(Hud().m_pLookAroundFrame->visible);
            // 0xFFFF marks that no owner is shown; 0 would be a possible id.
            EXPECT_EQ(Hud().m_wLookAroundOwner, 0xFFFFu);
        }
        if (c.control == 18) {
            EXPECT_FALSE(Hud().m_pNoticeBox->visible);
        }
    }
    // The action window stays shut in the ability-reset mode.
    resetMode = true;
    done.clear();
    Click(2);
    EXPECT_TRUE(done.empty());
}

TEST_F(HudActing, TheReviveButtonWaitsOutItsGuardAndMarksThePlaceOfDeath) {
    Hud().m_pReviveBox->visible = 1;
    Hud().m_bReviveText3 = 1;
    // The guard starts at the clock's present time. A click 2,999 ms later does nothing, and one
    // more millisecond lets it through, so the wait ends at exactly 3,000.
    Hud().m_dwReviveTime = platform::base::timeGetTime();
    clock.Advance(2999);
    Click(99);
    EXPECT_TRUE(done.empty()) << "inside the 3,000 ms guard";
    clock.Advance(1);
    Click(99);
    EXPECT_EQ(done, std::vector<std::string>{"revive 99"});
    EXPECT_FALSE(Hud().m_pReviveBox->visible);
    EXPECT_EQ(CharmDeadFlag, 1);

    // The first two rows vary the revive kind by map: 102 on 5401 and 106 on 8001. The last two
    // keep the plain kind 99 but leave the death mark at 0, once because the mini map shows 801
    // and once because the map itself is 2401.
    const struct {
        int mapNumber, shownMap;
        const char* revive;
        uint8_t flag;
    } cases[] = {
        {5401, 101, "revive 102", 1}, {8001, 101, "revive 106", 1},
        {101, 801, "revive 99", 0},   {2401, 101, "revive 99", 0},
    };
    for (const auto& c : cases) {
        done.clear();
        // Clears the mark that an earlier row may have set, so a 1 found after the click comes
        // from this row.
        CharmDeadFlag = 0;
        Hud().m_bReviveText3 = 0;
        Hud().m_pReviveBox->visible = 1;
        map = c.mapNumber;
        miniMap = c.shownMap;
        Click(99);
        EXPECT_EQ(done, std::vector<std::string>{c.revive}) << c.mapNumber;
        EXPECT_EQ(CharmDeadFlag, c.flag) << c.mapNumber;
    }
}

TEST_F(HudActing, ThePremiumReviveBoxChoosesItsKindAndTellsTheRebirthChoice) {
    bool rebirth = true;
    HudActions().premiumRebirthSelected = [&] { return rebirth; };
    HudActions().clearPremiumRebirth = [&] { rebirth = false; };
    const struct {
        int button, mapNumber;
        std::vector<std::string> done;
        std::vector<int> texts;
        int rebirthValue;  // -1: no 5924
    } cases[] = {
        {51, 5201, {}, {2245}, -1},
        {50, 5201, {"revive 102"}, {}, 1},
        {50, 23500, {"revive 105"}, {}, 1},
        {50, 101, {"revive 100"}, {}, 1},
        {51, 8001, {"revive 106"}, {}, 0},
        {51, 101, {"revive 99"}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mapNumber);
        done.clear();
        lines.clear();
        sent.clear();
        // An accepted click clears the choice through the link above, so it is set again for each
        // row; the 5924 packet is expected only with the choice set.
        rebirth = true;
        map = c.mapNumber;
        Hud().m_pPremiumReviveBox->visible = 1;
        Click(c.button);
        EXPECT_EQ(done, c.done);
        EXPECT_EQ(LineTexts(), c.texts);
        if (c.rebirthValue < 0) {
            EXPECT_TRUE(sent.empty());
            EXPECT_TRUE(Hud().m_pPremiumReviveBox->visible) << "the box stays open";
        } else {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].size(), 10u);
            EXPECT_EQ(U16At(sent[0], 2), kPremiumRebirthOpcode);
            EXPECT_EQ(U32At(sent[0], 6), uint32_t(c.rebirthValue));
            EXPECT_FALSE(rebirth) << "the choice is cleared";
        }
    }
}

TEST_F(HudActing, TheMessageBoxUsesOnlyAnItemOfTheBag) {
    // Without a pending slot or bag the click is ignored and the box stays. With both present the
    // box closes whether or not something is sent, so closing does not mean that the item was
    // used.
    const struct {
        int slot, bag, itemSlot;
        bool sends, closes;
    } cases[] = {
        {-1, 1, 3, false, false},  // no pending item: the box stays
        {3, -1, 3, false, false},
        {3, 1, -1, false, true},   // empty slot: nothing sent, the box closes
        {70, 1, 70, false, true},  // a slot off the bag sends nothing
        {3, 1, 3, true, true},
    };
    for (const auto& c : cases) {
        sent.clear();
        ASSERT_TRUE(Hud().ShowHudMessage(1, 0, -1));
        Hud().m_nAskSlot = c.slot;
        Hud().m_nAskBag = c.bag;
        // In the row for slot 70 the bag link would return an item, so it is the HUD's own limit
        // on the slot that keeps the request back, not an empty slot.
        bagSlot = c.itemSlot;
        Click(150);
        EXPECT_EQ(sent.size(), c.sends ? 1u : 0u) << c.slot;
        EXPECT_EQ(!Hud().m_pHudMsgBox->visible, c.closes) << c.slot;
        if (c.sends) {
            // The request names the bag at byte 6 and the slot at 7, then repeats what the bag
            // link returned: the id 2001 from offset 10 and the value 9 at 22.
            EXPECT_EQ(sent[0].size(), 34u);
            EXPECT_EQ(sent[0][6], 1);
            EXPECT_EQ(sent[0][7], 3);
            EXPECT_EQ(U32At(sent[0], 10), 2001u);
            EXPECT_EQ(U32At(sent[0], 22), 9u);
        }
    }
    Hud().ShowHudMessage(1, 0, -1);
    Click(151);
    EXPECT_FALSE(Hud().m_pHudMsgBox->visible);
}

// ShowHudMessage formats a text entry with one number, and ShowHudText with a name and a number.
// With entry 0 the given text is used as it stands and entry 123 is appended, which turns "Plain"
// into "Plain ok?".
TEST_F(HudActing, TheMessageTextsFormatTheirEntries) {
    SetText(1300, "Use %d?");
    SetText(1301, "Give %s %d?");
    SetText(123, " ok?");
    Hud().ShowHudMessage(1, 5, 1300);
    EXPECT_STREQ(Hud().m_pHudMsgText->GetText(), "Use 5?");
    Hud().ShowHudMessage(1, 0, 1301);  // value 0 keeps the text
    EXPECT_STREQ(Hud().m_pHudMsgText->GetText(), "Use 5?");
    Hud().ShowHudText(1, "Mira", 1301, 3);
    EXPECT_STREQ(Hud().m_pHudMsgText->GetText(), "Give Mira 3?");
    Hud().ShowHudText(1, "Plain", 0, 0);
    EXPECT_STREQ(Hud().m_pHudMsgText->GetText(), "Plain ok?");
    EXPECT_TRUE(Hud().m_pHudMsgBox->visible);
}

TEST_F(HudActing, TheWebButtonRefusesOnClosedMapsAndServiceCodesAndInPkMode) {
    // The first three rows each have one obstacle with its own line: the map, the service code
    // 1002 and PK mode. Code 1003 in the last row shows that a code as such does not close the
    // shop.
    const struct {
        int mapNumber, mode;
        const char* code;
        std::vector<int> texts;
        bool opens;
    } cases[] = {
        {9001, 0, "", {40}, false},
        {101, 0, "1002", {2085}, false},
        {101, 1, "", {1244}, false},
        {101, 0, "1003", {}, true},
    };
    for (const auto& c : cases) {
        done.clear();
        lines.clear();
        map = c.mapNumber;
        mapMode = c.mode;
        serviceCode = c.code;
        Click(160);
        EXPECT_EQ(LineTexts(), c.texts) << c.code;
        EXPECT_EQ(!done.empty(), c.opens) << c.code;
    }
    // The values of the last row, which opened the shop, are still in place, so the flag alone
    // refuses this click. It is a global and is put back below for the cases that follow.
    WindowBusyFlag = 1;
    done.clear();
    Click(160);
    EXPECT_TRUE(done.empty()) << "not while a modal window is open";
    WindowBusyFlag = 0;
}

TEST_F(HudActing, ThePlayTimeBoxButtonSavesTheFilesBeforeTheClientCloses) {
    // Gives the case a working directory of its own, made before the click because the click
    // writes TRpos.cfg there.
    fakes::ScopedWorkDir dir;
    Hud().m_pPlayTimeBox->visible = 1;
    Click(17);
    EXPECT_FALSE(Hud().m_pPlayTimeBox->visible);
    // The fixture records the request to close instead of ending the process, so the file can be
    // checked afterwards.
    EXPECT_EQ(closes, std::vector<std::string>{"apr Warning"});
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "TRpos.cfg"));
}

TEST_F(HudActing, ThePlayTimeNoticeFormatsItsHoursByMode) {
    SetText(1540, "%d hours played.");
    SetText(1541, "Rest now.");
    SetText(1542, "Over %d hours.");
    const struct {
        int size;  // the header's size field
        int32_t hours, mode;
        const char* text;  // null: unchanged
    } cases[] = {
        {4, 2, 2, "2 hours played."},  // no mode field: mode 0
        {8, 2, 0, "2 hours played."},
        {8, 4, 3, "4 hours played.\nOver 4 hours.\n"},
        {8, 1, 2, "Rest now."},
        {8, 5, 2, "Rest now.\nOver 5 hours.\n"},
        {8, 5, 1, nullptr},
    };
    for (const auto& c : cases) {
        // The marker text tells a box left alone from one that was given an empty or repeated
        // text.
        Hud().m_pPlayTimeText->SetText("before", false);
        Hud().m_pPlayTimeBox->visible = 0;
        PacketWriter w(7, kPlayTimeOpcode, 6 + c.size);
        w.U32(6, static_cast<uint32_t>(c.hours));
        // With a size of 4 the packet ends at byte 10, so there is no room for a mode and the HUD
        // has to take it as 0.
        if (c.size > 4)
            w.U32(10, static_cast<uint32_t>(c.mode));
        Answer(w);
        EXPECT_STREQ(Hud().m_pPlayTimeText->GetText(), c.text ? c.text : "before") << c.hours;
        EXPECT_EQ(Hud().m_pPlayTimeBox->visible != 0, c.text != nullptr);
    }
}

}  // namespace
