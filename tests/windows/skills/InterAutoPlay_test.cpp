/*
 * Drives the automatic play window by its commands, window messages and received packets, then
 * checks its fields, the packets and lines it sends and the file it saves. The fixture owns the
 * bag, the login values and the selected slot that the window reads through global links, so they
 * have to be in place before Open builds the window. Open then swaps in a fake host whose clock,
 * position and target a test sets by hand. Nothing advances by itself: a test changes the bag, the
 * host or a preset, starts play and sends message 8 to make the window act on it. The last parts
 * check the number rules without a window and the range sliders with their rings in the object
 * table.
 */
#include "windows/skills/InterAutoPlay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "framework/GameDataTables.h"
#include "net/GameEntryLinks.h"
#include "platform/fs/FileSystem.h"
#include "ui/ButtonClass.h"
#include "ui/InterWindow.h"
#include "windows/manager/ManagerFixture.h"
#include "windows/items/BagList.h"
#include "windows/items/ItemResultLinks.h"
#include "windows/skills/AutoPlayFakes.h"
#include "windows/slots/ItemClass.h"
#include "windows/slots/ListCtrl.h"
#include "character/Pinokio.h"
#include "effect/CharacterStateEffects.h"
#include "framework/ObjectList.h"
#include "fakes/UiFakes.h"
#include "ui/TextBox.h"

namespace {

using S = InterfaceWindowSlot;
namespace Id = AutoPlayId;

// Only the account matters to these tests: it gives the save file its name (TEST becomes
// TEST.aut). A test that needs another one changes the field before Open, since the name is
// already settled when Open returns.
class Login final : public LoginValuesLink {
public:
    const char* Account() override { return account; }
    int ServerType() override { return 0; }
    uint32_t ServerId() override { return 0; }
    uint32_t ChannelId() override { return 0; }
    const char* account = "TEST";
};

// Points the global links at its own members and takes them back at the end, so a window must not
// outlive the fixture that opened it.
class AutoPlayWindow : public fakes::ManagerFixture {
protected:
    AutoPlayWindow() {
        ResetGameData();
        GameData().SizeTables();
        savedLogin = GameEntryLinks().login;
        GameEntryLinks().login = &login;
        // The slot is read at each call, not copied.
        InterfaceWorld().selectedCharacterSlot = [this] { return slot; };
        bag.listId = 1;
        BagList = &bag;
    }
    ~AutoPlayWindow() override {
        // PutInBag stores raw pointers, so the items are freed here. The comma joins both
        // expressions into the loop's body: each slot is nulled in the same pass that frees it.
        for (int s = 0; s < bag.slotCount; ++s)
            delete bag.objects[s], bag.objects[s] = nullptr;
        BagList = nullptr;
        GameEntryLinks().login = savedLogin;
        // The manager belongs to the base class and would otherwise outlive the bag, the login and
        // the other members here, which are destroyed first. It therefore goes while they still
        // exist.
        manager.reset();
        ClearInterfaceWindowRegistry();
        ResetGameData();
    }
    // Installs, registers and builds the window, in that order. A second call in the same test
    // needs manager.reset() first, as the save test does.
    InterAutoPlay& Open() {
        InstallAutoPlayWindow();
        windows.Ops(S::kInterAutoPlay) = InterfaceWindowRegistration(S::kInterAutoPlay);
        windows.Apply();
        Build();
        auto* w = dynamic_cast<InterAutoPlay*>(manager->Window(S::kInterAutoPlay));
        EXPECT_NE(w, nullptr);
        auto host = std::make_unique<fakes::FakeHost>();
        // Ownership moves to the window on the next line. The member is only a borrowed pointer
        // for setting the clock, position and target, and is stale once the window is gone.
        this->host = host.get();
        w->SetHost(std::move(host));
        // Drops whatever building the window sent or printed, so tests can count packets and lines
        // from zero.
        sent.clear();
        lines.clear();
        return *w;
    }
    // Overwrites the slot without freeing what it held, so the caller empties an occupied slot
    // first. With expired left at 0 the item counts as live.
    void PutInBag(int s, uint64_t id, int expired = 0) {
        auto* item = ItemClass::ItemClassFromId(id, 1, 1, static_cast<uint16_t>(s));
        item->expired = expired;
        bag.objects[s] = item;
    }
    // Builds a 30-byte notice from the own character: item id at 10, the bar flag at 18, and the
    // value in the last four bytes, 26 to 29.
    std::vector<uint8_t> Notice(uint64_t id, int32_t value, uint8_t showBar) {
        fakes::PacketWriter w(static_cast<uint16_t>(ownId), 59, 30);
        w.S64(10, static_cast<int64_t>(id)).U8(18, showBar).U32(26, static_cast<uint32_t>(value));
        return w.Bytes();
    }
    // The packet is taken by value, so its buffer lasts through the call. The scope announces the
    // vector's real size, which is how a shortened packet arrives as short.
    void Receive(InterAutoPlay& w, std::vector<uint8_t> p) {
        const ReceivedPacketScope scope(static_cast<int>(p.size()));
        w.OnMessage(1006, reinterpret_cast<intptr_t>(p.data()), 1);
    }
    std::vector<uint16_t> Opcodes() const {
        std::vector<uint16_t> out;
        // The opcode is stored low byte first in bytes 2 and 3: 0x18, 0x19 gives 0x1918, which is
        // 6424.
        for (const auto& p : sent)
            out.push_back(static_cast<uint16_t>(p[2] | p[3] << 8));
        return out;
    }

    fakes::ScopedWorkDir dir;
    Login login;
    LoginValuesLink* savedLogin = nullptr;
    int slot = 2;
    ListCtrl bag{0, kBagSlotTotal, nullptr};
    fakes::FakeHost* host = nullptr;
};

TEST_F(AutoPlayWindow, WithoutALiveAutoPlayItemTheBarHidesAndPlayStopsWithTheTownWarp) {
    InterAutoPlay& w = Open();
    struct Case {
        int expired;
        int map;
        bool warp;
    };
    // An expired value of -1 leaves the slot empty and 1 puts in an expired item; both must end
    // play. Maps 5401 and 5601 differ from 101 only in that no warp follows.
    for (const Case& c : {Case{-1, 101, true}, Case{1, 101, true}, Case{-1, 5401, false},
                          Case{-1, 5601, false}}) {
        SCOPED_TRACE(c.map);
        delete bag.objects[3];
        bag.objects[3] = nullptr;
        if (c.expired >= 0)
            PutInBag(3, autoplay::kAutoPlayItem, c.expired);
        map = c.map;
        sent.clear();
        w.ShowPanels(0, 1);
        w.OnCommand(Id::kPlay);
        ASSERT_TRUE(w.Running());
        // Play is still running up to here although no live item is in the bag; it is this message
        // that makes the window look.
        w.OnMessage(8, 0, 0);
        EXPECT_FALSE(w.BarShown());
        EXPECT_FALSE(w.Running());
        ASSERT_GE(sent.size(), 1u);
        EXPECT_EQ(sent[0], (std::vector<uint8_t>{0, 0, 0x18, 0x19, 1, 0, 1}));  // 6424, 1
        if (c.warp) {
            // The start packet and the warp are all that went out: this stop sends no 6424 with 0,
            // unlike the stop command further down.
            ASSERT_EQ(sent.size(), 2u);
            ASSERT_EQ(sent[1].size(), 30u);
            EXPECT_EQ(Opcodes()[1], 72);
            EXPECT_EQ(sent[1][6], 81);
            EXPECT_EQ(sent[1][22], 101);
        } else {
            EXPECT_EQ(sent.size(), 1u);
        }
    }
    // A live item keeps the bar and play.
    PutInBag(3, autoplay::kAutoPlayItem, 0);
    // The last case left the bar hidden and play stopped, so both are started again.
    w.ShowPanels(0, 1);
    w.OnCommand(Id::kPlay);
    w.OnMessage(8, 0, 0);
    EXPECT_TRUE(w.BarShown());
    EXPECT_TRUE(w.Running());
    sent.clear();
    w.OnCommand(Id::kStop);
    EXPECT_EQ(sent, (std::vector<std::vector<uint8_t>>{{0, 0, 0x18, 0x19, 1, 0, 0}}));
    EXPECT_EQ(LineTexts().back(), 3062);
}

TEST_F(AutoPlayWindow, ItemNoticesEnableTheFeatureGroups) {
    shell.AddImage("..\\datas\\interface\\data\\auto_btn_Premuim.bmp", 20, 20);
    InterAutoPlay& w = Open();
    ASSERT_TRUE(w.premiumButton);
    Receive(w, Notice(autoplay::kAutoPlayItem, 1111, 1));
    EXPECT_TRUE(w.BarShown());
    EXPECT_TRUE(w.premiumActive);
    for (int id : {Id::kElixirFeature, Id::kCoupleFeature, Id::kFilterFeature, Id::kFilterWindow})
        EXPECT_FALSE(w.ButtonOf(id)->IsDisabled()) << id;
    // Switched on first, so that the next notice has something to turn off.
    w.OnCommand(Id::kElixirFeature);
    ASSERT_EQ(w.live.elixirOn, 1);
    // Against 1111, the value 110 lacks the thousands and the units digit. The elixir feature is
    // lost with it, while the couple and filter features stay.
    Receive(w, Notice(1700102, 110, 0));
    EXPECT_EQ(w.live.elixirOn, 0);  // turned off by the notice
    EXPECT_TRUE(w.ButtonOf(Id::kElixirFeature)->IsDisabled());
    EXPECT_FALSE(w.ButtonOf(Id::kCoupleFeature)->IsDisabled());
    EXPECT_FALSE(w.ButtonOf(Id::kFilterFeature)->IsDisabled());
    EXPECT_FALSE(w.premiumActive);
    // Another character's notice and a short one change nothing.
    std::vector<uint8_t> other = Notice(autoplay::kAutoPlayItem, 1111, 0);
    // Byte 0 is the low byte of the sender's id, so the notice no longer comes from the own
    // character.
    other[0] = 9;
    Receive(w, other);
    std::vector<uint8_t> cut = Notice(autoplay::kAutoPlayItem, 1111, 0);
    // One byte less cuts into the value at 26 to 29. Both notices carry the item and value that
    // set premiumActive above, so the flag staying false shows they were dropped.
    cut.resize(29);
    Receive(w, cut);
    EXPECT_FALSE(w.premiumActive);
}

TEST_F(AutoPlayWindow, OnOffPairsChangeOnlyOnTheOtherHalf) {
    InterAutoPlay& w = Open();
    ButtonClass* attack = w.ButtonOf(Id::kAttack);
    ASSERT_NE(attack, nullptr);
    // The look is compared with its own earlier state, so the test does not depend on which value
    // of checked stands for attack.
    const bool before = attack->checked;
    w.OnCommand(Id::kAttack);  // already attack mode: nothing
    EXPECT_EQ(attack->checked, before);
    EXPECT_EQ(w.live.huntAttack, 1);
    w.OnCommand(Id::kHeal);
    EXPECT_EQ(w.live.huntAttack, 0);
    EXPECT_NE(attack->checked, before);
}

TEST_F(AutoPlayWindow, SaveWritesTheCurrentSlotAndLoadAppliesIt) {
    {
        InterAutoPlay& w = Open();
        EXPECT_EQ(w.live.huntAttack, 1);
        EXPECT_EQ(w.live.huntRange, 20.0f);
        // Built switched on, a new account's record turns them off.
        EXPECT_EQ(w.live.hpOutStop, 0);
        EXPECT_EQ(w.live.pickUp, 0);
        w.OnCommand(Id::kHeal);
        w.OnCommand(57);  // pick-up on
        w.OnCommand(Id::kFilterFirst + 3);
        w.OnCommand(Id::kSave);
        EXPECT_EQ(LineTexts().back(), 3063);
    }
    std::vector<uint8_t> file;
    ASSERT_TRUE(platform::fs::ReadWholeFile("TEST.aut", file));
    // Four bytes come first, then four records of 1392 bytes, one for each character slot.
    ASSERT_EQ(file.size(), 4u + 4u * 1392u);
    // Slot 2 starts at 4 + 2 x 1392 = 2788. In the record, byte 0 is the attack choice, 147 the
    // pick-up switch and 1183 the first pick filter, so filter 3 is at 1186.
    const uint8_t* record = file.data() + 4 + 2 * 1392;
    EXPECT_EQ(record[0], 0);
    EXPECT_EQ(record[147], 1);
    EXPECT_EQ(record[1183 + 3], 1);
    EXPECT_EQ(file[4], 0);  // slot 0 untouched: a new account's cleared record
    // The first window has to go, so that the second one can know the settings only from the file.
    manager.reset();
    InterAutoPlay& again = Open();
    EXPECT_EQ(again.live.huntAttack, 0);
    EXPECT_EQ(again.live.pickUp, 1);
    EXPECT_EQ(again.live.pickFilter[3], 1);
    EXPECT_EQ(again.live.hpOutStop, 0);
}

TEST_F(AutoPlayWindow, ALoginIdThatNamesNoFileSaysSoAndSavesNothing) {
    login.account = "../up";
    InterAutoPlay& w = Open();
    EXPECT_TRUE(w.store.fileName.empty());
    w.OnCommand(Id::kSave);
    EXPECT_TRUE(LineTexts().empty() || LineTexts().back() != 3063);
    EXPECT_FALSE(platform::fs::Exists("../up.aut"));
}

TEST_F(AutoPlayWindow, PickFilterAllTicksEveryEntryAndAnEntryOffClearsAll) {
    InterAutoPlay& w = Open();
    w.OnCommand(Id::kFilterAll);
    for (int i = 0; i < kAutoPlayPickFilters; ++i)
        EXPECT_EQ(w.live.pickFilter[i], 1) << i;
    // The press toggles entry 4 off. Only the flag for "all" falls with it; the other entries keep
    // their ticks, as entry 5 shows.
    w.OnCommand(Id::kFilterFirst + 4);
    EXPECT_EQ(w.live.pickFilterAll, 0);
    EXPECT_EQ(w.live.pickFilter[4], 0);
    EXPECT_EQ(w.live.pickFilter[5], 1);
}

TEST_F(AutoPlayWindow, APremiumRunHoldsTheEngineAndRevivalsCountDown) {
    shell.AddImage("..\\datas\\interface\\data\\auto_btn_Premuim.bmp", 20, 20);
    InterAutoPlay& w = Open();
    auto supplyHost = std::make_unique<fakes::FakeSupplyHost>();
    fakes::FakeSupplyHost* supply = supplyHost.get();
    w.SetSupplyHost(std::move(supplyHost));
    PutInBag(3, autoplay::kAutoPlayItem);
    Receive(w, Notice(autoplay::kAutoPlayItem, 1000, 1));
    ASSERT_TRUE(w.premiumActive);
    // The preset is edited in place before play starts, and it has to be the record of the
    // selected slot.
    AutoPlayPreset& record = w.presets.records[slot];
    record.premiumFlags[4] = 1;  // revival
    record.rebirthCount = 2;
    record.premiumFlags[2] = 1;  // a supply run every second
    record.supplyEverySeconds = 1;
    w.OnCommand(Id::kPlay);
    EXPECT_TRUE(w.IsAutoRebirthOn());
    EXPECT_TRUE(PinokioWindows().autoRebirthRunning());
    // The engine and the supply run have separate hosts with separate clocks, so both are moved
    // on. 1001 ms is just past the one-second interval.
    supply->ms += 1001;
    host->ms += 1001;
    w.OnMessage(8, 0, 0);
    ASSERT_EQ(w.Supply()->state, 2);
    // An unrelated talk reply changes nothing; the supply answer moves the run.
    Receive(w, fakes::PacketWriter(0, 145, 14).Bytes());
    EXPECT_EQ(w.Supply()->state, 2);
    fakes::PacketWriter answer(0, 311, 18);
    answer.U32(10, 77).U32(14, 1);
    Receive(w, answer.Bytes());
    EXPECT_EQ(w.Supply()->state, 3);
    // Two revivals, then the death is the player's.
    supply->rebirthWindow = true;
    // With rebirthCount 2 the first two deaths each ask for a revival and the third asks for none,
    // hence two entries of 903 for three rounds.
    for (int death = 0; death < 3; ++death) {
        Receive(w, fakes::PacketWriter(static_cast<uint16_t>(ownId), 136, 6).Bytes());
        w.OnRevived();
    }
    EXPECT_EQ(supply->rebirth, (std::vector<int>{903, 903}));
    EXPECT_FALSE(w.IsAutoRebirthOn());
}

// What the window's install hands the layers below: the character's pick-up filter, home radius
// and walk-home point, the inventory's charm page, and the parser's combat and revival notes.
TEST_F(AutoPlayWindow, TheSupplyRunReadsTheInventorysWeightsAndWornAmmunition) {
    InterAutoPlay& w = Open();
    // Open replaces only the engine's host, so this is the supply host the window brought itself,
    // reading the real inventory globals.
    autoplay::SupplyHost* supply = w.SupplyHostInUse();
    ASSERT_NE(supply, nullptr);
    InventoryWeight = 120;
    InventoryWeightLimit = 500;
    EXPECT_EQ(supply->CarryWeight(), 120);
    EXPECT_EQ(supply->MaxCarryWeight(), 500);
    EXPECT_EQ(supply->AmmunitionId(), 0u) << "no equipment lists yet";
    ListCtrl equipment(0, kEquipSlotTotal, nullptr);
    EquipList = &equipment;
    EXPECT_EQ(supply->AmmunitionCount(), 0) << "nothing worn in the ammunition slot";
    ItemClass* arrows = ItemClass::ItemClassFromId(400000001, 7, 30, 12);
    ASSERT_TRUE(equipment.InsertSlot(arrows, 12));
    EXPECT_EQ(supply->AmmunitionId(), 400000001u);
    EXPECT_EQ(supply->AmmunitionCount(), 30);
    // The item and the global pointer are cleared before the local list goes out of scope, and the
    // weights are set back because globals outlast the test.
    delete equipment.objects[12];
    equipment.objects[12] = nullptr;
    EquipList = nullptr;
    InventoryWeight = InventoryWeightLimit = 0;
}

TEST_F(AutoPlayWindow, TheInstallHandsTheCharacterAndTheParserTheirLinks) {
    shell.AddImage("..\\datas\\interface\\data\\auto_btn_Premuim.bmp", 20, 20);
    InterAutoPlay& w = Open();
    w.SetSupplyHost(std::make_unique<fakes::FakeSupplyHost>());
    const auto& charm = ItemResultLinks().autoPlayCharmPageShown;
    ASSERT_TRUE(charm);
    EXPECT_FALSE(charm()) << "the bar hidden";
    PutInBag(3, autoplay::kAutoPlayItem);
    Receive(w, Notice(autoplay::kAutoPlayItem, 1111, 1));
    EXPECT_TRUE(charm()) << "the bar is the charm's page";

    // Set before play starts, because the position at that moment becomes home: x 100, z 50. A
    // point at x 120 is exactly 20 away and still inside; 121 is outside.
    host->own = {100, 0, 50};
    w.presets.records[slot].premiumFlags[4] = 1;
    w.presets.records[slot].rebirthCount = 2;
    w.OnCommand(Id::kPlay);
    PinokioWindowLinks& links = PinokioWindows();
    ASSERT_TRUE(links.autoPlayIsHomeInRadius && links.autoPlayPassesPickFilter &&
                links.autoPlayHomeWalk);
    EXPECT_TRUE(links.autoPlayIsHomeInRadius(120, 50)) << "the second radius, 20";
    EXPECT_FALSE(links.autoPlayIsHomeInRadius(121, 50));
    EXPECT_TRUE(links.autoPlayPassesPickFilter(1001)) << "the filter off: everything";
    w.live.pickFilterOn = 1;
    EXPECT_FALSE(links.autoPlayPassesPickFilter(1001)) << "no entry ticked";
    float home[3] = {0, 0, 0};
    EXPECT_FALSE(links.autoPlayHomeWalk(home)) << "no walk home under way";
    w.Engine()->homeWalk = true;
    ASSERT_TRUE(links.autoPlayHomeWalk(home));
    EXPECT_EQ(home[0], 100);
    EXPECT_EQ(home[2], 50);
    w.Engine()->homeWalk = false;

    // The parser's notes reach the window through its slot's queries.
    ASSERT_TRUE(w.IsAutoRebirthOn());
    // Set by hand in place of a death. The query then uses up one of the two revivals and clears
    // the flag.
    w.Supply()->revivePending = true;
    manager->Query(S::kInterAutoPlay, InterfaceQuery::kAutoPlayRevived);
    EXPECT_EQ(w.Supply()->remainingRevivals, 1);
    EXPECT_FALSE(w.Supply()->revivePending);
    // The fake clock stood at 100000 when play began, so this step runs at 105000 and leaves
    // lastFightMs alone. The combat note alone stamps no time either: the next step does, at
    // 106000.
    host->ms += 5000;
    host->target = 5;  // in a fight: the buff pass waits, the hunting step runs
    w.OnMessage(8, 0, 0);
    EXPECT_EQ(w.Engine()->lastFightMs, 100000u) << "no combat note yet";
    manager->Query(S::kInterAutoPlay, InterfaceQuery::kAutoPlayCombat);
    host->ms += 1000;
    host->target = 5;  // the step released the target it could not find
    w.OnMessage(8, 0, 0);
    EXPECT_EQ(w.Engine()->lastFightMs, 106000u) << "the hunting step took the combat note";
}

TEST(AutoPlayNumbers, ComboIntervalAndPurchaseShares) {
    // A combo outside the range falls back to 1 and is not clamped to the nearest end: 6 gives 1,
    // not 5.
    EXPECT_EQ(autoplay::CorrectCombo(6), 1);
    EXPECT_EQ(autoplay::CorrectCombo(0), 1);
    EXPECT_EQ(autoplay::CorrectCombo(5), 5);
    // One limit for the box and the stored value.
    EXPECT_EQ(autoplay::CorrectElixirInterval(3), 20);
    EXPECT_EQ(autoplay::CorrectElixirInterval(20), 20);
    EXPECT_EQ(autoplay::CorrectElixirInterval(21), 21);
    int32_t percent[3] = {};
    autoplay::ApplyBuyPercent(percent, 0, 50);
    autoplay::ApplyBuyPercent(percent, 1, 40);
    // The shares may not pass 100 together: 50 + 40 + 20 is 110, so the third becomes 0 instead of
    // being cut to 10. The later 9 makes 99 and is kept.
    autoplay::ApplyBuyPercent(percent, 2, 20);
    EXPECT_EQ(percent[0], 50);
    EXPECT_EQ(percent[1], 40);
    EXPECT_EQ(percent[2], 0);
    autoplay::ApplyBuyPercent(percent, 2, 9);
    EXPECT_EQ(percent[2], 9);
}

// The range rings in the object table: their owners' slots and scales.
std::vector<CGradeUp3*> RangeRings() {
    // Empty places cast to null and are skipped. The pointers are borrowed from the table, so the
    // list is only good until a ring is deleted.
    std::vector<CGradeUp3*> rings;
    for (int i = 0; i < kObjectListSize; ++i)
        if (auto* r = dynamic_cast<CGradeUp3*>(ObjectAt(i)))
            rings.push_back(r);
    return rings;
}

// A range slider of page 0 that the left button went down on stores its radius when let go
// (150 - 1.3 x position) and shows the range ring on the own character, a quarter of the radius
// wide; a release without that press, an unchanged radius, a press beside the slider or on
// another page show nothing. A loaded radius puts the slider back where it gives that radius.
TEST_F(AutoPlayWindow, ALetGoRangeSliderStoresItsRadiusAndShowsTheRangeRing) {
    fakes::FakeCursor cursor(shell);
    InterAutoPlay& w = Open();
    ASSERT_TRUE(w.rangeSliders[0] && w.rangeSliders[1]);
    EXPECT_EQ(w.rangeSliders[0]->GetPos(), 100) << "the default radius 20";
    // The formula backwards: (150 - 85) / 1.3 = 50.
    EXPECT_EQ(autoplay::SliderPositionOfRange(85.0f), 50);
    w.OnCommand(Id::kOptions);
    ASSERT_TRUE(w.OptionsShown());
    // The mouse is placed relative to the slider before the button message, since the window takes
    // the press position from the shell.
    const auto pressAt = [&](int slider, int dx, int dy) {
        shell.mouseX = w.rangeSliders[slider]->ScreenX() + dx;
        shell.mouseY = w.rangeSliders[slider]->ScreenY() + dy;
        w.OnMessage(3, 120, 0);
    };
    const auto release = [&] { w.OnMessage(6, 120, 0); };

    pressAt(1, 60, 4);
    w.rangeSliders[1]->SetPos(50);  // the drag itself is the slider's
    release();
    EXPECT_FLOAT_EQ(w.live.partyRadius, 85.0f);
    EXPECT_FLOAT_EQ(w.live.huntRange, 20.0f) << "the other slider was not pressed";
    std::vector<CGradeUp3*> rings = RangeRings();
    ASSERT_EQ(rings.size(), 1u);
    EXPECT_EQ(rings[0]->boundIndex, playerObject.slotIndex);
    EXPECT_FLOAT_EQ(rings[0]->scale.x, 85.0f * 0.25f);
    EXPECT_FLOAT_EQ(rings[0]->scale.y, 1.0f);
    EXPECT_FLOAT_EQ(rings[0]->scale.z, 85.0f * 0.25f);

    release();  // no press before it
    pressAt(1, 60, 4);
    release();  // the same radius
    // Position 10 would give 150 - 13 = 137, so a press wrongly taken as the slider's would show
    // in huntRange. The slider stays there for the page check too.
    w.rangeSliders[0]->SetPos(10);
    pressAt(0, 60, 20);  // below the slider
    release();
    EXPECT_FLOAT_EQ(w.live.huntRange, 20.0f);
    w.options->OnMessage(UiMessageKind::kSelectPage, 1, 0);
    pressAt(0, 60, 4);
    release();
    EXPECT_FLOAT_EQ(w.live.huntRange, 20.0f) << "the slider is page 0's";
    EXPECT_EQ(RangeRings().size(), 1u);
    // The rings are collected before the loop starts, so deleting them does not disturb the walk
    // through the table.
    for (CGradeUp3* r : RangeRings())
        delete r;
}

}  // namespace
