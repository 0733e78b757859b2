/*
 * Drives the charm windows from the use of a charm to the server's answer. CheckUseItem either
 * posts one refusal line or opens the premium window and marks the charms in both bags; clicks in
 * that window then select entries or put packets in sent, and answers fed back change the
 * saved-place names. The three fixtures differ in their starting point: a destination already
 * known, nothing known, or the window already open over a charm in bag slot 0. Tests clear lines
 * between steps because each posted text stays there.
 */
#include <gtest/gtest.h>

#include "character/Pinokio.h"
#include "ui/ButtonClass.h"
#include "ui/InterWindow.h"
#include "windows/manager/SharedOperations.h"
#include "windows/items/ItemResultLinks.h"
#include "windows/chat/SlashCommands.h"
#include "windows/npcservice/InterNpc.h"
#include "windows/trade/market/InterAutosell.h"
#include "windows/trade/market/MarketInstall.h"
#include "windows/slots/DragDrop.h"
#include "windows/slots/ItemUse.h"
#include "windows/trade/premium/CharmFixture.h"

namespace {

using charm_test::CharmFixture;
using charm_test::kCharm;
using charm_test::kInstant;
using fakes::PacketWriter;
using S = InterfaceWindowSlot;
namespace B = PremiumCharmButton;

// ---- the use check -------------------------------------------------------------------------

class CharmUse : public CharmFixture {
public:
    // One known destination is needed, or CheckUseItem refuses with 933 before a test reaches what
    // it wants to check.
    CharmUse() { CharmSaveFlag = 1; }
    // Matches any part of a logged line, so a test can give just the beginning of the message.
    bool Logged(const std::string& text) const {
        for (const std::string& l : log.Lines())
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
};

// One way to make the use check refuse. The setters capture nothing, so they convert to plain
// function pointers and reach the world through the fixture they are given.
struct Refusal {
    const char* what;
    void (*set)(CharmUse& f);
    int text;
};

// Text 921 stands for a refusal by the map and 933 for one by the character's state. Apart from
// the row with a trade on map 9001, each row changes a single condition, so a failure names its
// cause.
const Refusal kRefusals[] = {
    {"2401 set", [](CharmUse& f) { f.set2401.insert(f.map); }, 921},
    {"21001 set", [](CharmUse& f) { f.set21001.insert(f.map); }, 921},
    {"map 801", [](CharmUse& f) { f.map = 801; }, 921},
    {"map 1201", [](CharmUse& f) { f.map = 1201; }, 921},
    {"map 8001", [](CharmUse& f) { f.map = 8001; }, 921},
    {"map 4001", [](CharmUse& f) { f.map = 4001; }, 921},
    {"map 25900", [](CharmUse& f) { f.map = 25900; }, 921},
    {"map 9101", [](CharmUse& f) { f.map = 9101; }, 921},
    {"map 9001", [](CharmUse& f) { f.map = 9001; }, 921},
    {"map 9201", [](CharmUse& f) { f.map = 9201; }, 921},
    {"war map", [](CharmUse& f) { f.war = true; }, 921},
    // The map comes first: an open trade on a closed map is still the map's refusal.
    {"trade on map 9001", [](CharmUse& f) { f.map = 9001, f.trade = true; }, 921},
    {"close-up", [](CharmUse& f) { f.closeUp = true; }, 933},
    {"trade", [](CharmUse& f) { f.trade = true; }, 933},
    {"trade window", [](CharmUse& f) { f.open[S::kInterExchange] = true; }, 933},
    {"party", [](CharmUse& f) { f.open[S::kInterParty] = true; }, 933},
    {"pet look", [](CharmUse& f) { f.open[S::kInterChangeLooksPet] = true; }, 933},
    {"mail", [](CharmUse& f) { f.open[S::kInterMail] = true; }, 933},
    {"party search", [](CharmUse& f) { f.open[S::kInterPartySearch] = true; }, 933},
    {"hairdressing", [](CharmUse& f) { f.open[S::kInterHairdressing] = true; }, 933},
    {"dye", [](CharmUse& f) { f.open[S::kCInterDye] = true; }, 933},
    {"title box", [](CharmUse& f) { f.open[S::kInterByulho] = true; }, 933},
    {"modal", [](CharmUse&) { WindowBusyFlag = 1; }, 933},
    {"input lock", [](CharmUse&) { PinokioShared().inputBlocked = 1; }, 933},
    {"mark state", [](CharmUse& f) { f.mark = 1; }, 933},
    {"nowhere to go", [](CharmUse&) { CharmSaveFlag = 0; }, 933},
};

TEST_F(CharmUse, EachRefusalPostsItsTextAndOpensNothing) {
    ItemClass* charm = Put(*bag, 0, kCharm);
    for (const Refusal& r : kRefusals) {
        // All rows share one manager and one set of globals, so everything a setter can touch goes
        // back to a passing state first. Without this a row could be refused for the reason of the
        // row before it.
        map = 101;
        set2401.clear(), set21001.clear(), open.clear();
        war = trade = closeUp = false;
        mark = 0;
        WindowBusyFlag = 0;
        PinokioShared().inputBlocked = 0;
        CharmSaveFlag = 1;
        lines.clear();
        r.set(*this);
        Charm().CheckUseItem(kCharm, 0, 1);
        // Comparing the whole list also catches a check that goes on after refusing and posts a
        // second line.
        EXPECT_EQ(LineTexts(), std::vector<int>{r.text}) << r.what;
        EXPECT_FALSE(Premium().MainShown()) << r.what;
        EXPECT_EQ(charm->inUseMark, 0) << r.what;
    }
    // Any one destination is enough.
    map = 101;
    set2401.clear(), set21001.clear(), open.clear();
    war = trade = closeUp = false;
    mark = 0;
    WindowBusyFlag = 0;
    PinokioShared().inputBlocked = 0;
    CharmSaveFlag = 0;
    // The table's last row had all three destination flags at 0 and was refused, so this flag
    // alone makes the difference.
    CharmDeadFlag = 1;
    lines.clear();
    Charm().CheckUseItem(kCharm, 0, 1);
    EXPECT_TRUE(lines.empty());
    EXPECT_TRUE(Premium().MainShown());
}

TEST_F(CharmUse, TheHandOverOpensThePlacesAndMarksTheCharmsOfBothBags) {
    ItemClass* used = Put(*bag, 0, kCharm);
    ItemClass* other = Put(*bag, 5, 1700002);
    ItemClass* instant = Put(*bag, 6, kInstant);
    ItemClass* pets = Put(*pet, 3, 1007000021);
    ItemClass* plain = Put(*bag, 7, 1000000011);
    // Through the item use's hand-over, as the bag's right-click reaches it.
    SlotHandOver h;
    // The hand-over names the list by number: 1 is the bag, and the pet bag is 60 in the tests
    // below.
    h.op = HandOverOp::kUseCheck;
    h.list = 1;
    h.slot = 0;
    h.id = kCharm;
    EXPECT_EQ(HandOver(S::kCInterCharm, h), 1);
    EXPECT_TRUE(lines.empty());
    InterPremiumCharm& w = Premium();
    EXPECT_TRUE(w.MainShown());
    EXPECT_EQ(w.charmSlot, 0);  // bag slot 0 is a charm in use like any other
    EXPECT_EQ(w.charmList, 1);
    EXPECT_EQ(Charm().sourceListId, 1);
    EXPECT_EQ(used->inUseMark, 1);
    EXPECT_EQ(other->inUseMark, 1);
    EXPECT_EQ(pets->inUseMark, 1);
    EXPECT_EQ(instant->inUseMark, 0);
    EXPECT_EQ(plain->inUseMark, 0);
    // This question is answered 1 while the window holds a charm and 0 once it is closed, as the
    // end of the test shows.
    SlotHandOver keeps;
    keeps.op = HandOverOp::kUseKeepsItem;
    EXPECT_EQ(HandOver(S::kCInterCharm, keeps), 1);
    // Closing releases every charm, the instant one in the bag too.
    instant->inUseMark = 1;
    Click(B::kClose);
    EXPECT_EQ(LineTexts(), std::vector<int>{901});
    EXPECT_FALSE(w.MainShown());
    for (ItemClass* i : {used, other, instant, pets})
        EXPECT_EQ(i->inUseMark, 0);
    // The empty value has to differ from 0, which is a real bag slot.
    EXPECT_EQ(w.charmSlot, kNoCharmSlot);
    EXPECT_EQ(HandOver(S::kCInterCharm, keeps), 0);
}

// The chat's premium charm word hands over the bag slot it found: the window opens with that
// charm and dims the charms; refused by the window's own checks it keeps no charm and dims none.
TEST_F(CharmUse, TheChatWordOpensTheWindowWithItsBagCharmAndDimsOnlyWhenShown) {
    ItemClass* used = Put(*bag, 4, kCharm);
    ItemClass* instant = Put(*bag, 6, kInstant);
    InterPremiumCharm& w = Premium();
    // This local hides the fixture's map of shown windows for the rest of the test.
    const auto& open = SlashCommandLinks().openPremiumCharm;
    ASSERT_TRUE(open && SlashCommandLinks().premiumCharmShown);

    open(4);
    EXPECT_TRUE(w.MainShown());
    EXPECT_TRUE(SlashCommandLinks().premiumCharmShown());
    EXPECT_EQ(w.charmSlot, 4);
    EXPECT_EQ(w.charmList, 1);
    EXPECT_EQ(used->inUseMark, 1);
    EXPECT_EQ(instant->inUseMark, 1) << "the chat finds the instant charm too";
    Click(B::kClose);
    EXPECT_EQ(used->inUseMark, 0);
    EXPECT_EQ(instant->inUseMark, 0);

    CharmSaveFlag = 0;
    // The close click posted its own line, which would otherwise stand before the refusal in the
    // comparison.
    lines.clear();
    // The link reports the refusal by its return value as well as by the posted text, so the
    // caller can tell that no window came up.
    EXPECT_FALSE(open(4));
    EXPECT_EQ(LineTexts(), std::vector<int>{933});
    EXPECT_FALSE(w.MainShown());
    EXPECT_EQ(w.charmSlot, kNoCharmSlot);
    EXPECT_EQ(used->inUseMark, 0);
}

// The item use's warp-point link is the charm windows': it makes the warp button offered.
TEST_F(CharmUse, AWarpPointFromTheItemUseShowsTheWarpButton) {
    const auto& recorded = ItemUseLinks().warpPointRecorded;
    ASSERT_TRUE(recorded);
    EXPECT_EQ(CharmWarpFlag, 0);
    recorded();
    EXPECT_EQ(CharmWarpFlag, 1);
    Put(*bag, 0, kCharm);
    Charm().CheckUseItem(kCharm, 0, 1);
    ASSERT_TRUE(Premium().MainShown());
    // Drawing is what carries CharmWarpFlag over to the button's visibility, so the list is drawn
    // again after each change of the flag before the button is read.
    Premium().DrawPlaceList();
    EXPECT_EQ(Premium().warpButton->visible, 1);
    ClearCharmFlags();
    Premium().DrawPlaceList();
    EXPECT_EQ(Premium().warpButton->visible, 0) << "a zone move forgets it";
}

// The NPC box's consignment-market entry puts the teleport window away before the market
// opens, giving its charms up.
TEST_F(CharmUse, TheNpcBoxsMarketEntryHidesThePlaceList) {
    // InstallMarket replaces links that the charm fixture does not save, so this test keeps its
    // own copies and puts them back at the end.
    const NpcBoxLinkSet savedNpc = NpcBoxLinks();
    const AutosellLinkSet savedAutosell = AutosellLinks();
    InstallMarket();
    ItemClass* used = Put(*bag, 0, kCharm);
    Charm().CheckUseItem(kCharm, 0, 1);
    ASSERT_TRUE(Premium().MainShown());
    ASSERT_EQ(used->inUseMark, 1);
    ASSERT_TRUE(NpcBoxLinks().openMarket);
    NpcBoxLinks().openMarket();
    EXPECT_FALSE(Premium().MainShown());
    EXPECT_EQ(used->inUseMark, 0);
    EXPECT_EQ(Premium().charmSlot, kNoCharmSlot);
    EXPECT_NE(InterAutosell::Existing(), nullptr) << "the market opened";
    // The market window opened above is destroyed here, while the links installed for it are still
    // in place.
    InterAutosell::DestroyAtExit();
    AutosellLinks() = savedAutosell;
    NpcBoxLinks() = savedNpc;
}

TEST_F(CharmUse, APetBagCharmIsCheckedAgainstThePetBagsSixteenSlots) {
    ItemClass* charm = Put(*pet, 15, kCharm);
    ItemClass* inBag = Put(*bag, 2, 1007000003);
    // Slot 16 would be valid in the bag's 66 slots, so this refusal shows that list 60 selects the
    // smaller limit. It goes to the log only and posts no line to the player.
    Charm().CheckUseItem(kCharm, 16, 60);
    EXPECT_TRUE(Logged("charm CheckUseItem slot error : 16 "));
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(Premium().MainShown());
    Charm().CheckUseItem(kCharm, 15, 60);
    EXPECT_TRUE(Premium().MainShown());
    EXPECT_EQ(Charm().sourceListId, 60);
    EXPECT_EQ(Premium().charmList, 60);
    EXPECT_EQ(charm->inUseMark, 1);
    // The marks reach both bags whichever one the charm was used from.
    EXPECT_EQ(inBag->inUseMark, 1);
    // A bag slot past the bag's 66 is no slot either.
    Premium().Toggle(false);
    Charm().CheckUseItem(kCharm, 66, 1);
    EXPECT_TRUE(Logged("charm CheckUseItem slot error : 66 "));
    EXPECT_FALSE(Premium().MainShown());
}

TEST_F(CharmUse, AnEmptySlotOpensThePlacesButMarksNothing) {
    ItemClass* charm = Put(*bag, 4, kCharm);
    // The id passed in is a charm's, but slot 3 holds nothing. The window still opens, and even
    // the real charm in slot 4 stays unmarked.
    Charm().CheckUseItem(kCharm, 3, 1);
    EXPECT_TRUE(Premium().MainShown());
    EXPECT_EQ(charm->inUseMark, 0);
    // Closed over an empty slot, the window keeps no charm in use.
    Premium().Toggle(false);
    EXPECT_EQ(Premium().charmSlot, kNoCharmSlot);
}

TEST_F(CharmUse, HidingTheGateReleasesTheMarksWhateverSlotTheCharmCameFrom) {
    ItemClass* a = Put(*bag, 9, kCharm);
    ItemClass* b = Put(*pet, 2, 1700001);
    Charm().CheckUseItem(kCharm, 9, 1);
    ASSERT_EQ(a->inUseMark, 1);
    // The gate alone: the premium window still shows, its slot names the charm.
    CharmUseSlot = 4;
    Charm().Show(0);
    EXPECT_EQ(a->inUseMark, 0);
    EXPECT_EQ(b->inUseMark, 0);
    EXPECT_EQ(CharmUseSlot, 0);
    EXPECT_TRUE(Premium().MainShown());
    // The manager's charm closing hides both.
    manager->CloseCharmWindows();
    EXPECT_FALSE(Premium().MainShown());
}

TEST_F(CharmUse, AMoveOfTheOwnCharacterClosesTheCharmWindows) {
    ItemClass* charm = Put(*bag, 0, kCharm);
    Charm().CheckUseItem(kCharm, 0, 1);
    ASSERT_TRUE(Premium().MainShown());
    // The writer's first argument is the character id the packet speaks of. One past ownId belongs
    // to somebody else and must leave the window open.
    PacketWriter other(static_cast<uint16_t>(ownId + 1), 121, 26);
    Dispatch(other);
    EXPECT_TRUE(Premium().MainShown()) << "another character's move";
    PacketWriter own(static_cast<uint16_t>(ownId), 121, 26);
    own.U32(18, 102);
    Dispatch(own);
    EXPECT_FALSE(Premium().MainShown());
    EXPECT_EQ(charm->inUseMark, 0);
}

// ---- the saved-place list ------------------------------------------------------------------

PacketWriter SavedPlaces(int16_t count, std::initializer_list<std::pair<int, const char*>> records,
                         int extra = 0) {
    // Lays out the packet: the count at byte 6, then records of 33 bytes from byte 8, each a
    // two-byte place followed by its name. Record 1 therefore starts at 41. The count is a
    // separate argument so that it can disagree with the records, and extra adds room for a broken
    // record after them.
    const int n = static_cast<int>(records.size());
    PacketWriter w(0, CharmOpcode::kSavedPlaces, 8 + 33 * n + extra);
    w.U16(6, static_cast<uint16_t>(count));
    int k = 0;
    for (const auto& [place, name] : records) {
        w.U16(8 + 33 * k, static_cast<uint16_t>(place));
        w.Text(8 + 33 * k + 2, name);
        ++k;
    }
    return w;
}

class SavedPlaceList : public CharmFixture {};

TEST_F(SavedPlaceList, NamesGoToTheirEntriesAndStrayPlacesAreSkipped) {
    // A 15-byte name keeps its first 14; places 9 and 40 name no entry.
    PacketWriter w = SavedPlaces(5, {{10, "Spawn"}, {9, "Before"}, {40, "After"},
                                     {11, "Pond"}, {39, "ABCDEFGHIJKLMNO"}});
    // Goes through the link rather than straight to the gate, because the flag checked next is
    // raised there and not by OnSavedPlaces.
    HudActions().savedPlaces(w.Bytes().data(), static_cast<int>(w.Bytes().size()));
    EXPECT_EQ(CharmSaveFlag, 1);
    const auto& t = manager->m_szSavedPlaceNames;
    EXPECT_STREQ(t[0], "Spawn");
    EXPECT_STREQ(t[1], "Pond");
    EXPECT_STREQ(t[29], "ABCDEFGHIJKLMN");
    // Places 10, 11 and 39 land in entries 0, 1 and 29; the entries between must stay empty, so
    // the two skipped records were not moved to a neighbour.
    for (int e = 2; e < 29; ++e)
        EXPECT_EQ(t[e][0], 0) << e;
    // Two records of one place: the later stays.
    PacketWriter again = SavedPlaces(2, {{12, "First"}, {12, "Later"}});
    Charm().OnSavedPlaces(again.Bytes().data(), static_cast<int>(again.Bytes().size()));
    EXPECT_STREQ(t[2], "Later");
}

TEST_F(SavedPlaceList, ACountBeyondThePayloadReadsOnlyTheRecordsThere) {
    // The count claims 50 records; one is there, and half of a second.
    PacketWriter w = SavedPlaces(50, {{13, "Hill"}}, 20);
    // The packet is 61 bytes long and this record starts at 41, leaving 20 of its 33 bytes. Its
    // place and name are readable, yet the record must be dropped because it is not whole.
    w.U16(8 + 33, 14).Text(8 + 33 + 2, "Half");
    Charm().OnSavedPlaces(w.Bytes().data(), static_cast<int>(w.Bytes().size()));
    EXPECT_STREQ(manager->m_szSavedPlaceNames[3], "Hill");
    EXPECT_EQ(manager->m_szSavedPlaceNames[4][0], 0);
    EXPECT_EQ(CharmSaveFlag, 1);
}

TEST_F(SavedPlaceList, AnEmptyListChangesNoNameButMakesTheWindowOpenable) {
    Name(10, "Kept");
    for (int16_t count : {0, -3}) {
        // The flag is cleared in each round, or the second count would start with the 1 left by
        // the first.
        ClearCharmFlags();
        // A record is present although the count denies it, so reading by packet size alone would
        // rename entry 0. The count -3 travels as 65533 and has to be taken as signed.
        PacketWriter w = SavedPlaces(count, {{10, "Other"}});
        Charm().OnSavedPlaces(w.Bytes().data(), static_cast<int>(w.Bytes().size()));
        EXPECT_EQ(CharmSaveFlag, 0) << count;
        HudActions().savedPlaces(w.Bytes().data(), static_cast<int>(w.Bytes().size()));
        EXPECT_STREQ(manager->m_szSavedPlaceNames[0], "Kept");
        // The premium window's part: a character without places can still save its first.
        EXPECT_EQ(CharmSaveFlag, 1) << count;
    }
}

// ---- the premium window --------------------------------------------------------------------

class PremiumCharm : public CharmFixture {
public:
    // The flag must be set before CheckUseItem, or the window would not open. With places 10 and
    // 11 named, entries 1 and 2 are taken and entry 3 is the first free one, which the save tests
    // rely on.
    PremiumCharm() {
        CharmSaveFlag = 1;
        Name(10, "Spawn");
        Name(11, "Pond");
        Put(*bag, 0, kCharm);
        Charm().CheckUseItem(kCharm, 0, 1);
        lines.clear();
    }
};

TEST_F(PremiumCharm, AFirstClickSelectsARowAndASecondTravels) {
    Click(B::kFirstRow + 1);
    EXPECT_TRUE(sent.empty());
    // Entries count from 1 while rows count from 0, so row 1 of the first tab is entry 2.
    EXPECT_EQ(Premium().selectedEntry, 2);
    EXPECT_TRUE(Premium().rows[1]->checked);
    // Set after the selecting click, so the grade in the packet is the one in force when the
    // journey is requested.
    manager->m_wPcRoomLevel = 2;
    Click(B::kFirstRow + 1);
    ASSERT_EQ(sent.size(), 1u);
    const auto& p = sent[0];
    ASSERT_EQ(p.size(), 12u);
    EXPECT_EQ(Le(p, 0, 2), 0u);
    EXPECT_EQ(Le(p, 2, 2), 4101u);
    // This field counts the bytes after the six-byte header: 12 - 6 = 6.
    EXPECT_EQ(Le(p, 4, 2), 6u);
    EXPECT_EQ(Le(p, 6, 2), 0u);   // the charm's slot
    EXPECT_EQ(Le(p, 8, 2), 11u);  // entry 2 is place 11
    EXPECT_EQ(Le(p, 10, 2), 1u);  // the second buff grade is 2
    EXPECT_FALSE(Premium().MainShown());
}

TEST_F(PremiumCharm, AnEmptySelectedRowSendsNothingAndATabSwitchClearsTheSelection) {
    Click(B::kFirstRow + 4);
    // Row 4 is entry 5, place 14, which has no name. The first click only selects it; the second,
    // which would travel, is refused.
    Click(B::kFirstRow + 4);
    EXPECT_EQ(LineTexts(), std::vector<int>{1110});
    EXPECT_TRUE(sent.empty());
    Click(B::kTab2);
    EXPECT_EQ(Premium().currentTab, 1);
    EXPECT_EQ(Premium().selectedEntry, 0);
    EXPECT_TRUE(Premium().tabs[1]->checked);
    EXPECT_FALSE(Premium().tabs[0]->checked);
    Click(B::kFirstRow + 4);
    // Each tab shows ten entries, so row 4 of the second tab is 10 + 4 + 1 = 15.
    EXPECT_EQ(Premium().selectedEntry, 15);
}

TEST_F(PremiumCharm, TheWarpAndDeathButtonsSendTheirDestinations) {
    struct Case {
        int button, destination;
    } cases[] = {{B::kWarp, 1}, {B::kDeath, 2}};
    for (const Case& c : cases) {
        sent.clear();
        // Sending closes the window and closing forgets the charm, so the slot is set and the
        // window shown again for each button.
        Premium().charmSlot = 7;
        Premium().Toggle(true);
        Click(c.button);
        ASSERT_EQ(sent.size(), 1u) << c.button;
        EXPECT_EQ(Le(sent[0], 6, 2), 7u);
        // Destinations 1 and 2 share the field that carries saved places, which start at 10, so
        // the values cannot collide.
        EXPECT_EQ(Le(sent[0], 8, 2), static_cast<uint32_t>(c.destination));
        EXPECT_EQ(Le(sent[0], 10, 2), 0u);
        EXPECT_FALSE(Premium().MainShown());
    }
}

TEST_F(PremiumCharm, TheThirdTabNeedsAPremiumGrade) {
    Click(B::kTab3);
    EXPECT_EQ(LineTexts(), std::vector<int>{2464});
    // A refused tab click leaves the current tab as it was. The grade is read again at the next
    // click, so raising it takes effect without reopening the window.
    EXPECT_EQ(Premium().currentTab, 0);
    EXPECT_EQ(Premium().tabs[2]->overImage, nullptr);
    manager->m_wPremiumLevel = 1;
    Click(B::kTab3);
    EXPECT_EQ(Premium().currentTab, 2);
    EXPECT_TRUE(Premium().tabs[2]->checked);
}

TEST_F(PremiumCharm, SavingIntoTheFirstFreeEntrySendsTheTypedName) {
    Click(B::kSave);
    EXPECT_EQ(LineTexts(), std::vector<int>{2469});
    InterPremiumCharm& w = Premium();
    EXPECT_TRUE(w.NameShown());
    // Nothing was selected, so the button picked the first unnamed entry and noted in autoChosen
    // that the choice was its own.
    EXPECT_EQ(w.selectedEntry, 3);
    EXPECT_EQ(w.autoChosen, 1);
    Type("Home");
    Click(B::kNameOk);
    ASSERT_EQ(sent.size(), 1u);
    const auto& p = sent[0];
    ASSERT_EQ(p.size(), 23u);
    EXPECT_EQ(Le(p, 2, 2), 4108u);
    // The 23 bytes are a six-byte header, a 15-byte name field from byte 6 and the place at byte
    // 21, so this length is 17. Entry 3 is sent as place 12.
    EXPECT_EQ(Le(p, 4, 2), 17u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.data() + 6)), "Home");
    EXPECT_EQ(Le(p, 21, 2), 12u);
    EXPECT_FALSE(w.NameShown());
    // The entry was the save button's choice: it is given up with the name frame.
    EXPECT_EQ(w.selectedEntry, 0);
    EXPECT_EQ(w.autoChosen, 0);
}

TEST_F(PremiumCharm, ALongNameIsCutWithOneWarningAndAnEmptyOneIsRefused) {
    Click(B::kSave);
    lines.clear();
    Type("ABCDEFGHIJKLMNOPQ");
    // The cut to 14 characters happens on the update message, not while typing, so each typed text
    // needs one before it is read back.
    Premium().OnMessage(UiMessageKind::kUpdate, 0, 0);
    EXPECT_STREQ(TheImeView()->text, "ABCDEFGHIJKLMN");
    Type("ABCDEFGHIJKLMNOP");
    Premium().OnMessage(UiMessageKind::kUpdate, 0, 0);
    // Two overlong texts were cut while the name frame stayed open, yet the warning appears once.
    EXPECT_EQ(LineTexts(), std::vector<int>{915});
    lines.clear();
    Type("");
    Click(B::kNameOk);
    EXPECT_EQ(LineTexts(), std::vector<int>{913});
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(Premium().NameShown());
    // Escape leaves the name frame first, then the window.
    EXPECT_TRUE(Premium().OnEscape());
    EXPECT_FALSE(Premium().NameShown());
    EXPECT_TRUE(Premium().MainShown());
}

TEST_F(PremiumCharm, WithEveryEntryTakenAndNoneChosenNothingIsSaved) {
    for (int place = 10; place <= 39; ++place)
        Name(place, "Full");
    Click(B::kSave);
    EXPECT_EQ(LineTexts(), std::vector<int>{2469});
    EXPECT_FALSE(Premium().NameShown());
    Type("Nine");
    // The name frame never opened, but the message is delivered anyway; with no entry to save
    // into, no packet may leave.
    Click(B::kNameOk);
    EXPECT_TRUE(sent.empty());
}

TEST_F(PremiumCharm, NoPlaceIsSavedOnMap24000) {
    map = 24000;
    Click(B::kSave);
    // The map is checked before the prompt: 921 is the only line, and the usual 2469 does not
    // appear.
    EXPECT_EQ(LineTexts(), std::vector<int>{921});
    EXPECT_FALSE(Premium().NameShown());
}

TEST_F(PremiumCharm, DeletingAskesFirstThenSendsTheStoredName) {
    // Nothing is selected yet. An empty row gets 1110 instead, and only a named one opens the
    // confirmation.
    Click(B::kDelete);
    EXPECT_EQ(LineTexts(), std::vector<int>{2470});
    lines.clear();
    Click(B::kFirstRow + 5);
    Click(B::kDelete);
    EXPECT_EQ(LineTexts(), std::vector<int>{1110});
    EXPECT_FALSE(Premium().DeleteShown());
    // One click selects the row; a second on the same row would travel instead.
    Click(B::kFirstRow);
    Click(B::kDelete);
    EXPECT_TRUE(Premium().DeleteShown());
    Click(B::kDeleteOk);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(Le(sent[0], 2, 2), 4110u);
    EXPECT_EQ(sent[0].size(), 23u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent[0].data() + 6)), "Spawn");
    EXPECT_EQ(Le(sent[0], 21, 2), 10u);
    EXPECT_FALSE(Premium().DeleteShown());
}

// Builds the answer both to a save and to a delete: the result at byte 6, the place at 8 and the
// name in the last 15 of 25 bytes.
PacketWriter PlaceResult(uint16_t opcode, int16_t result, int place, const char* name) {
    PacketWriter w(0, opcode, 25);
    w.U16(6, static_cast<uint16_t>(result)).U16(8, static_cast<uint16_t>(place)).Text(10, name);
    return w;
}

TEST_F(PremiumCharm, TheSaveAndDeleteAnswersUpdateTheTable) {
    PacketWriter saved = PlaceResult(CharmOpcode::kSaveResult, 1, 12, "Home");
    ToPremium(saved);
    EXPECT_STREQ(manager->m_szSavedPlaceNames[2], "Home");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, 1023);
    // The line's scratch text is the place name followed by text 902, which the fixture makes read
    // as <902>.
    EXPECT_EQ(lines[0].scratch, "Home<902>");
    lines.clear();
    // Any result tested here other than 1 is a failure: the name in the answer must not reach
    // entry 3.
    PacketWriter failed = PlaceResult(CharmOpcode::kSaveResult, 2, 13, "Nope");
    ToPremium(failed);
    EXPECT_EQ(LineTexts(), std::vector<int>{903});
    EXPECT_EQ(manager->m_szSavedPlaceNames[3][0], 0);
    lines.clear();
    PacketWriter deleted = PlaceResult(CharmOpcode::kDeleteResult, 1, 10, "Spawn");
    ToPremium(deleted);
    EXPECT_EQ(manager->m_szSavedPlaceNames[0][0], 0);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].scratch, "Spawn<930>");
    // Answers naming a place outside 10..39 touch nothing, neither the table nor its neighbours.
    lines.clear();
    for (int place : {9, 40, 65535}) {
        PacketWriter s = PlaceResult(CharmOpcode::kSaveResult, 1, place, "Stray");
        ToPremium(s);
        // Carries the name of entry 1 with a place outside the table, so a delete that searched by
        // name would wrongly empty that entry.
        PacketWriter d = PlaceResult(CharmOpcode::kDeleteResult, 1, place, "Pond");
        ToPremium(d);
    }
    EXPECT_TRUE(lines.empty());
    EXPECT_STREQ(manager->m_szSavedPlaceNames[1], "Pond");
    EXPECT_STREQ(manager->m_szSavedPlaceNames[29], "");
    // A short answer is not read.
    PacketWriter shortOne(0, CharmOpcode::kSaveResult, 12);
    shortOne.U16(6, 1).U16(8, 14);
    ToPremium(shortOne);
    EXPECT_EQ(manager->m_szSavedPlaceNames[4][0], 0);
}

TEST_F(PremiumCharm, ThePlaceListDrawsNamesEmptyEntriesAndTheGreyedButtons) {
    fakes::UiDrawRecorder draws;
    InterPremiumCharm& w = Premium();
    w.DrawPlaceList();
    std::vector<std::string> texts;
    for (const auto& c : draws.calls)
        if (c.kind == 'T') {
            texts.push_back(c.text);
            EXPECT_EQ(c.color, kCharmTextColour);
        }
    ASSERT_EQ(texts.size(), 11u);  // the title and ten rows
    EXPECT_EQ(texts[1], "[Spawn]<1111>");
    EXPECT_EQ(texts[2], "[Pond]<1111>");
    EXPECT_EQ(texts[3], "place 3");
    EXPECT_EQ(texts[10], "place 10");
    EXPECT_EQ(w.warpButton->visible, 0u);
    EXPECT_EQ(w.deathButton->visible, 0u);
    // Both greyed pictures have the same size, so the texture is what tells the warp button's
    // apart from the death button's.
    const void* grey = shell.DeviceTextureOf(kPremiumCharmWarpGreyImage);
    int greyDraws = 0;
    for (const auto& c : draws.calls)
        if (c.kind == 'S' && c.texture == grey) {
            ++greyDraws;
            EXPECT_EQ(c.x1, w.mainFrame->x + 16);
            EXPECT_EQ(c.color, 0xFFD5D5D5u);
        }
    EXPECT_EQ(greyDraws, 1);
    // Known destinations show their buttons instead.
    CharmWarpFlag = CharmDeadFlag = 1;
    draws.calls.clear();
    w.DrawPlaceList();
    EXPECT_EQ(w.warpButton->visible, 1u);
    EXPECT_EQ(w.deathButton->visible, 1u);
    for (const auto& c : draws.calls)
        EXPECT_FALSE(c.kind == 'S' && c.texture == grey);
    // The second tab lists entries 11 to 20; an empty entry's text goes through the checked
    // formatter, so a stray conversion in the table's text reads nothing.
    SetText(1363, "%s place");
    Click(B::kTab2);
    draws.calls.clear();
    w.DrawPlaceList();
    ASSERT_GE(draws.calls.size(), 2u);
    EXPECT_EQ(draws.calls[1].text, "%s place");
}

}  // namespace
