// The second stage of the force war on map 4001, reached as the force-war window's own child:
// the capture gauge and its countdown, the relics named from the item table, guards changing
// owner, the bearers, the point board on Caps Lock, the result banner, and one copy of each
// packet (the force-war window's forwarding).
#include "windows/npcservice/InterNPCWarTwo.h"
#include "windows/npcservice/InterWarStateMap.h"

#include <cstring>
#include <map>

#include "character/CharacterEffects.h"
#include "framework/FrameClock.h"
#include "ui/ToolTipRender.h"
#include "windows/npcservice/InterWar.h"
#include "framework/GameDataTables.h"
#include "windows/hud/InterMiniMap.h"
#include "windows/npcservice/ForceWarFixture.h"

namespace {

using wartest::ForceWar;
using fakes::PacketWriter;

constexpr const char* kGaugeBox = "..\\datas\\interface\\DATA\\force_war_2nd_gage_box.bmp";
constexpr const char* kWinPicture = "..\\datas\\interface\\DATA\\war_msg_win.bmp";

class WarTwo : public ForceWar {
public:
    std::vector<std::string> calls;
    std::map<int, int> guardSides;  // present guards and their owner side
    InterNPCWarTwo* two = nullptr;

    WarTwo() {
        map = kWarTwoMap;
        shell.AddImage(kGaugeBox, 250, 30);
        shell.AddImage(kWinPicture, 200, 60);
        shell.AddImage("..\\datas\\interface\\DATA\\force_war_2nd_point_condition.bmp", 670, 330);
        for (const char* p : {"force_war_2nd_GuardWarp.bmp", "force_war_2nd_GuardWarpSelect.bmp",
                              "force_war_2nd_WarStateMap_Interface_min.bmp",
                              "force_war_2nd_WarStateMap_Interface_normal.bmp"})
            shell.AddImage((std::string("..\\datas\\interface\\DATA\\") + p).c_str(), 280, 40);
        // Built again with the pictures above in place.
        war = std::make_unique<InterNPCWarEx>(manager.get());
        sent.clear();
        SetText(3608, "%d s");
        SetText(3612, "%s holds the guard");
        SetText(3622, "found %s");
        SetText(3626, "%s took the flag");
        SetText(3628, "%s holds the flag");
        SetText(3723, "%s bearer %s");
        WarTwoLinks& t = WarTwoWindow();
        t.ownId = [this] { return ownId; };
        t.guardHp = [this](int npc, uint32_t hp, uint32_t maxHp) {
            if (!guardSides.count(npc))
                return false;
            calls.push_back("hp " + std::to_string(npc) + " " + std::to_string(hp) + "/" +
                            std::to_string(maxHp));
            return true;
        };
        t.guardSide = [this](int npc) { return guardSides.count(npc) ? guardSides[npc] : -1; };
        t.guardMessage = [this](int npc, int a, int b) {
            calls.push_back("1149 " + std::to_string(npc) + " " + std::to_string(a) + " " +
                            std::to_string(b));
        };
        t.guardFlag = [this](int npc, int side) {
            calls.push_back("flag " + std::to_string(npc) + " " + std::to_string(side));
        };
        t.sideMark = [this](int id, int side) {
            calls.push_back("side mark " + std::to_string(id) + " " + std::to_string(side));
            return true;
        };
        t.zoneMark = [this](int id, int code) {
            calls.push_back("zone mark " + std::to_string(id) + " " + std::to_string(code));
            return true;
        };
        two = war->secondStage;
        ResetFrameClock();
    }
    ~WarTwo() override {
        // The window goes first: its shared trap effect logs its release into `calls`.
        war.reset();
        WarTwoWindow() = WarTwoLinks{};
        ResetGameData();
    }
    // One frame of `ms` on the frame clock: update, then draw.
    void Frame(uint32_t ms) {
        clock.Advance(ms);
        FrameClockTick();
        two->OnMessage(8, 0, 0);
        two->OnMessage(2, 0, 0);
    }
    void Capture(uint32_t c, uint32_t d, uint32_t e, uint32_t f, uint16_t headerId = 0) {
        PacketWriter w(headerId, ForceWarOpcode::kMessage, 6 + 46);
        w.U16(6, 9).U16(8, 2).U32(18, 15).U32(22, c).U32(26, d).U32(30, e).U32(34, f);
        w.Text(38, "Hero");
        Packet(w.Bytes());
    }
    void Relic(uint16_t player, uint32_t code) {
        PacketWriter w(player, WarTwoOpcode::kRelic, 6 + 20);
        w.U32(22, code);
        Packet(w.Bytes());
    }
    void Status(int count, int npc, uint32_t hp, int side, int size = kGuardStatusSize) {
        PacketWriter w(0, WarTwoOpcode::kGuardStatus, 6 + size);
        w.U32(6, static_cast<uint32_t>(count)).U16(10, static_cast<uint16_t>(npc));
        w.U32(12 + 8, hp).U32(12 + 12, 1000).U8(12 + 64, static_cast<uint8_t>(side));
        Packet(w.Bytes());
    }
    std::string Scratch() const { return MainTextTable().GetText(590); }
};

// An effect that writes what is done to it into a shared log.
class LoggedFx final : public FxComposite {
public:
    LoggedFx(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    FxComposite* Clone() override { return nullptr; }
    void AttachToModel(ModelInstance*) override {}
    void SetLoop(int) override {}
    void Update(float) override { log_.push_back(name_ + " update"); }
    int Render() override {
        log_.push_back(name_ + " render");
        return 1;
    }
    bool IsFinished() const override { return false; }
    bool LoadFile(const std::string&) override { return false; }
    void Release() override { log_.push_back(name_ + " release"); }
    const std::string& Name() const { return name_; }

private:
    std::string name_;
    std::vector<std::string>& log_;
};

// Trap markers get their code's effect; the draw plays a marker's own effect only within 100,
// draws markers within 200 with the shared trap effect at each, and frees the effects with
// their markers.
TEST_F(WarTwo, TrapsNearTheOwnCharacterDrawTheirEffectsAndTheSharedTrap) {
    WarTwoLinks& t = WarTwoWindow();
    t.cloneTrap = [this](int code) -> FxComposite* {
        return new LoggedFx(code == 0 ? "shared" : "trap" + std::to_string(code), calls);
    };
    t.placeEffect = [this](FxComposite* fx, float x, float, float) {
        calls.push_back("place " + static_cast<LoggedFx*>(fx)->Name() + " " +
                        std::to_string(static_cast<int>(x)));
    };
    t.ownPosition = [](float out[3]) {
        out[0] = 10, out[1] = 0, out[2] = 0;
        return true;
    };
    int restored = 0;
    t.restoreFogAndLight = [&restored] { ++restored; };
    EXPECT_EQ(two->CloneTrapEffect(12), nullptr);
    EXPECT_EQ(two->CloneTrapEffect(66), nullptr);
    EXPECT_EQ(two->CloneTrapEffect(0), nullptr);
    two->AddTrapMarker(TrapMarker{10044, 60, 1, 0, 44, 1});    // 50 away: played and drawn
    two->AddTrapMarker(TrapMarker{10011, 160, 1, 0, 11, 2});   // 150: drawn only
    two->AddTrapMarker(TrapMarker{10099, 10, 1, 40, 255, 0});  // no own effect
    two->AddTrapMarker(TrapMarker{10022, 10, 1, 210, 22, 0});  // 210: out of range
    EXPECT_EQ(calls, (std::vector<std::string>{"place trap44 60", "place trap11 160",
                                               "place trap22 10"}));
    calls.clear();
    two->DrawTraps(0.1f);
    EXPECT_EQ(calls, (std::vector<std::string>{
                         "trap44 update", "trap44 render", "place shared 60", "shared update",
                         "shared render", "trap11 render", "place shared 160", "shared update",
                         "shared render", "place shared 10", "shared update", "shared render"}));
    EXPECT_EQ(restored, 1);
    calls.clear();
    two->RemoveEffectEntry(10044);
    EXPECT_EQ(calls, (std::vector<std::string>{"trap44 release"}));
    calls.clear();
    two->ResetHud();
    EXPECT_EQ(calls, (std::vector<std::string>{"trap11 release", "trap22 release"}));
    EXPECT_TRUE(two->traps.empty());
}

TEST_F(WarTwo, ATenSecondCaptureFillsToTheBoxLessTwelveAndCountsDown) {
    Capture(0, 1, 10, 0);
    ASSERT_TRUE(two->captureOn);
    int last = two->captureRemaining;
    EXPECT_EQ(last, 10);
    for (int i = 0; i < 50; ++i)
        Frame(100);
    EXPECT_NEAR(two->captureWidth, 25 * 5, 1) << "250 div 10 pixels a second";
    EXPECT_EQ(two->captureRemaining, 5);
    for (int i = 0; i < 100; ++i) {
        Frame(100);
        EXPECT_LE(two->captureRemaining, last);
        last = two->captureRemaining;
    }
    EXPECT_FLOAT_EQ(two->captureWidth, 250 - 12) << "never past the limit";
    EXPECT_EQ(two->captureRemaining, 0) << "never below 0";
    // The flag taken by side 2: the gauge goes, the guard (the header's id) is told.
    Capture(1, 1, 0, 2, 640);
    EXPECT_FALSE(two->captureOn);
    EXPECT_EQ(two->captureWidth, 0);
    EXPECT_EQ(two->flagOwner, 2);
    EXPECT_EQ(Scratch(), "Sa holds the flag");
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "flag 640 2") << "the guard wears the taker's flag";
    EXPECT_EQ(calls.back(), "1149 640 1 0");
    // A capture of no length stands full at once.
    Capture(0, 1, 0, 0);
    Frame(100);
    EXPECT_FLOAT_EQ(two->captureWidth, 250 - 12);
}

TEST_F(WarTwo, RelicsAreNamedFromTheItemTableAndNeverPastItsEnd) {
    ResetGameData();
    GameData().SizeTables();
    TableVector<ItemRecord>& items = GameData().items;
    const size_t first = 40;
    const char* names[4] = {"Jade relic", "Iron relic", "Gold relic", "Bone relic"};
    for (size_t i = 0; i < 4; ++i) {
        items[first + i].SetU64(0, kFirstRelicItem + (i == 0 ? 0 : 1000 + i));
        items[first + i].SetText(8, 64, names[i]);
    }
    Relic(static_cast<uint16_t>(ownId), 11);
    EXPECT_EQ(Scratch(), "found Jade relic");
    Relic(static_cast<uint16_t>(ownId), 44);
    EXPECT_EQ(Scratch(), "found Bone relic") << "the third entry after the first relic";
    EXPECT_EQ(calls, (std::vector<std::string>{"zone mark 7 11", "zone mark 7 44"}));
    // Another player's pickup names nothing.
    std::strcpy(MainTextTable().GetText(590), "");
    Relic(9, 22);
    EXPECT_EQ(Scratch(), "");
    // The first relic in the table's last entry: the others would lie past it.
    items[first].SetU64(0, 0);
    items[kItemCount - 1].SetU64(0, kFirstRelicItem);
    Relic(static_cast<uint16_t>(ownId), 11);
    EXPECT_EQ(Scratch(), "found ");
    std::strcpy(MainTextTable().GetText(590), "");
    Relic(static_cast<uint16_t>(ownId), 33);
    EXPECT_EQ(Scratch(), "");
}

TEST_F(WarTwo, AGuardOfAnotherOwnerTurnsAndIsAnnounced) {
    guardSides = {{1149, 1}, {3612, 1}};
    Status(1, 1149, 700, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"hp 1149 700/1000"})) << "same owner: HP only";
    EXPECT_TRUE(lines.empty());
    calls.clear();
    Status(1, 3612, 400, 2);
    EXPECT_EQ(calls, (std::vector<std::string>{"hp 3612 400/1000", "1149 3612 2 2"}));
    ASSERT_EQ(LineTexts(), (std::vector<int>{590}));
    EXPECT_EQ(Scratch(), "Sa holds the guard");
    // A count repeats the record while the guard has not turned, a few times at most; once
    // it has turned, a repeat ends the count.
    calls.clear();
    lines.clear();
    Status(0x7FFFFFFF, 3612, 300, 2);
    EXPECT_EQ(calls.size(), 2u * kGuardStatusRepeats);
    calls.clear();
    guardSides[3612] = 2;
    Status(0x7FFFFFFF, 3612, 200, 2);
    EXPECT_EQ(calls, (std::vector<std::string>{"hp 3612 200/1000"}));
    // No count, an absent guard or a short body apply nothing.
    calls.clear();
    Status(0, 3612, 1, 2);
    Status(1, 77, 1, 2);
    Status(1, 3612, 1, 2, kGuardStatusSize - 1);
    EXPECT_TRUE(calls.empty());
}

TEST_F(WarTwo, BearersAreKeptForThePlayersComingIntoViewAndTheResetDropsThem) {
    PacketWriter w(0, ForceWarOpcode::kMessage, 6 + 46);
    w.U16(6, 9).U16(8, 2).U32(18, 17).U32(22, 1).U32(26, 55).U32(30, 2).Text(38, "Hero");
    Packet(w.Bytes());
    EXPECT_EQ(SideBearers().id[1], 55);
    EXPECT_EQ(SideBearers().id[0], -1);
    EXPECT_EQ(calls, (std::vector<std::string>{"side mark 55 2"}));
    EXPECT_EQ(Scratch(), "Sa bearer Hero");
    // The force war of type 2 closed: the HUD's state goes with it.
    Capture(0, 1, 10, 0);
    Capture(1, 1, 0, 1);
    EXPECT_EQ(two->flagOwner, 1);
    Msg(1, 2, 0, 1);  // a type-2 question sets the war type
    war->ResetWar();
    EXPECT_EQ(SideBearers().id[1], -1);
    EXPECT_EQ(two->flagOwner, 0);
}

// Zone marks go to the ids that arrived whatever the count says; casting runs the own gauge.
TEST_F(WarTwo, ZoneMarksAndCastingTakeOnlyWhatArrived) {
    PacketWriter marks(static_cast<uint16_t>(ownId), WarTwoOpcode::kZoneMark, 6 + 8);
    marks.U16(8, 200).U16(10, static_cast<uint16_t>(ownId)).U16(12, 9);
    Packet(marks.Bytes());
    EXPECT_EQ(calls, (std::vector<std::string>{"zone mark 7 55", "zone mark 9 55"}));
    EXPECT_EQ(LineTexts(), (std::vector<int>{3748}));
    std::vector<std::string> casts;
    WarTwoWindow().casting = [&casts](int id, int mode) {
        casts.push_back(std::to_string(id) + " " + std::to_string(mode));
        return id != 5;  // player 5 is not in view
    };
    const auto cast = [this](uint16_t id, uint8_t mode) {
        PacketWriter w(id, WarTwoOpcode::kCasting, 6 + 1);
        w.U8(6, mode);
        Packet(w.Bytes());
    };
    shell.AddImage("..\\datas\\interface\\DATA\\Casting_Gage_Outer.bmp", 120, 8);
    cast(static_cast<uint16_t>(ownId), 1);
    EXPECT_TRUE(two->castingOn);
    Frame(1000);
    EXPECT_NEAR(two->castingWidth, 24, 0.5) << "a fifth of the gauge a second";
    EXPECT_GT(two->castingWidth, 0);
    cast(9, 2);  // another player's end leaves the own gauge
    EXPECT_TRUE(two->castingOn);
    cast(static_cast<uint16_t>(ownId), 2);
    EXPECT_FALSE(two->castingOn);
    EXPECT_EQ(two->castingWidth, 0);
    EXPECT_EQ(LineTexts(), (std::vector<int>{3748, 3621}));
    cast(static_cast<uint16_t>(ownId), 1);
    cast(5, 7);  // nobody there: nothing
    EXPECT_TRUE(two->castingOn);
    EXPECT_EQ(casts.back(), "5 7");
}

TEST_F(WarTwo, CapsLockTogglesThePointBoardOnlyOnMap4001) {
    PacketWriter m(0, ForceWarOpcode::kMember, 6 + 32);
    wartest::ForceWar::Record(m, 6, 31, 2, "Lancer", 12);
    Packet(m.Bytes());
    two->OnMessage(3, 0x3A, 0);
    ASSERT_TRUE(two->boardFrame->visible);
    EXPECT_EQ(two->boardFrame->x, 172) << "the 1024-wide place";
    ASSERT_EQ(two->boards[1]->Count(), 1);
    EXPECT_EQ(std::string(two->boards[1]->Row(0)->Text(0)), "Lancer");
    EXPECT_EQ(std::string(two->boards[1]->Row(0)->Text(6)), "12");
    two->OnMessage(3, 0x3A, 0);
    EXPECT_FALSE(two->boardFrame->visible);
    map = 801;
    two->OnMessage(3, 0x3A, 0);
    EXPECT_FALSE(two->boardFrame->visible);
}

TEST_F(WarTwo, TheWarsEndShowsTheResultForTenSeconds) {
    Msg(1, 2, 0, 1);
    Msg(3, 2, 0, 0);  // the battle of war type 2
    Capture(0, 1, 10, 0);
    Msg(4, 2, 0, 0);  // a draw
    EXPECT_FALSE(two->captureOn);
    ASSERT_TRUE(two->resultOn);
    Frame(100);
    EXPECT_EQ(two->lastResultPicture, 2) << "war_msg_draw.bmp";
    Frame(9850);
    EXPECT_TRUE(two->resultOn);
    Frame(100);
    EXPECT_FALSE(two->resultOn);
}

TEST_F(WarTwo, OnlyTheForwardedCopyOnMap4001IsActedOn) {
    guardSides = {{3612, 1}};
    Status(1, 3612, 400, 1, kGuardStatusSize);
    ASSERT_EQ(calls.size(), 1u);
    // The dispatcher's own copy (extra 0) and a copy on another map change nothing.
    PacketWriter w(0, WarTwoOpcode::kGuardStatus, 6 + kGuardStatusSize);
    w.U32(6, 1).U16(10, 3612);
    std::vector<uint8_t>& bytes = w.Bytes();
    const ReceivedPacketScope scope(static_cast<int>(bytes.size()));
    EXPECT_EQ(two->OnMessage(1006, reinterpret_cast<intptr_t>(bytes.data()), 0), 1);
    map = 801;
    EXPECT_EQ(two->OnMessage(1006, reinterpret_cast<intptr_t>(bytes.data()), 1), 0);
    EXPECT_EQ(calls.size(), 1u);
}

// A 129 x 129-cell map (5160 units each way) on a 258-pixel picture: the centre is the
// picture's, guard post 1 (277, 143) lies right of and above it.
TEST(WarStateMapPoints, WorldPointsMapOntoThePicture) {
    const StatePoint centre = WarMapPoint(0, 0, 129 * 40, 129 * 40, 258, 258);
    EXPECT_EQ(centre.x, 129);
    EXPECT_EQ(centre.y, 129);
    const StatePoint post = WarMapPoint(277, 143, 5160, 5160, 258, 258);
    EXPECT_EQ(post.x, 142);
    EXPECT_EQ(post.y, 121);
    const StatePoint none = WarMapPoint(277, 143, 0, 0, 258, 258);
    EXPECT_EQ(none.x, 0) << "a map of no size divides by nothing";
}

// The own character standing at a world point, facing +z.
class PlacedPlayer : public OBJECT {
public:
    float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    intptr_t OnMessage(int kind, intptr_t, intptr_t) override {
        return kind == 1002 ? reinterpret_cast<intptr_t>(world) : 0;
    }
};

TEST_F(WarTwo, TheStateMapTakesTheGuardStateAndMarkersAndPlacesThem) {
    PlacedPlayer me;
    me.world[12] = 277;
    me.world[14] = 143;
    fakes::FakeLocalPlayer local(&me);
    SetLocalPlayer(&local);
    shell.AddImage("..\\datas\\interface\\DATA\\force_war_2nd_WarStateMap_Img.bmp", 258, 258);
    InterWarStateMap* m = two->stateMap;
    ASSERT_NE(m, nullptr);
    m->Place();
    MiniMapWorld().terrainMapSize = [](int* w, int* d) {
        *w = *d = 5160;
        return true;
    };
    Msg(1, 2, 0, 1);
    Msg(9, 2, 0, 12, 30);  // the countdown of war type 2 opens the HUD: the map expanded
    ASSERT_TRUE(m->expanded);
    EXPECT_TRUE(m->expandedFrame->visible && !m->collapsedFrame->visible);
    PacketWriter state(0, WarTwoOpcode::kGuardState, 6 + kGuardStateSize);
    state.U8(6 + 2 + 2, 2).U8(6 + 10, 1).U32(6 + 12, 1).U32(6 + 16, 0).U32(6 + 20, 0);
    Packet(state.Bytes());
    EXPECT_EQ(m->guardState.GuardOwner(2), 2);
    EXPECT_EQ(m->guardState.FlagPointOwner(), 1);
    const auto marker = [this](uint32_t key, int32_t x, int32_t z) {
        PacketWriter w(0, WarTwoOpcode::kMapMarker, 6 + kWarMapMarkerSize);
        w.U8(6, 1).U32(10, key).U32(14, static_cast<uint32_t>(x)).U32(18, static_cast<uint32_t>(z));
        Packet(w.Bytes());
    };
    marker(31, 10, 20);
    marker(32, 0, 0);
    marker(31, 277, 143);  // a known key moves its marker
    ASSERT_EQ(m->markers.size(), 2u);
    EXPECT_EQ(m->markers[0].x, 277);
    m->OnMessage(8, 0, 0);
    m->OnMessage(2, 1, 0);
    ASSERT_EQ(m->drawnMarkers.size(), 2u);
    EXPECT_EQ(m->drawnMarkers[0].px, 142);
    EXPECT_EQ(m->drawnMarkers[0].py, 121);
    EXPECT_EQ(m->guardPoints[0].x, 142);
    EXPECT_EQ(m->ownPoint.y, 121) << "the own character on guard post 1";
    EXPECT_EQ(m->carriedPoints[0].x, 129) << "side 1's flag carried at the centre";
    // The buttons fold and unfold it; the war's close hides both frames and empties it.
    m->OnMessage(1012, 312, 0);
    EXPECT_TRUE(!m->expanded && m->collapsedFrame->visible);
    war->ResetWar();
    EXPECT_FALSE(m->expandedFrame->visible || m->collapsedFrame->visible);
    EXPECT_TRUE(m->markers.empty());
    EXPECT_EQ(m->guardState.GuardOwner(2), 0);
    MiniMapWorld().terrainMapSize = nullptr;
    SetLocalPlayer(&player);
}

// The state map names the own side's players under the mouse; the own marker and enemies none.
TEST_F(WarTwo, TheStateMapsTooltipNamesOnlyOwnSideMembersUnderTheMouse) {
    PlacedPlayer me;
    fakes::FakeLocalPlayer local(&me);
    SetLocalPlayer(&local);
    shell.AddImage("..\\datas\\interface\\DATA\\force_war_2nd_WarStateMap_Img.bmp", 258, 258);
    InterWarStateMap* m = two->stateMap;
    m->Place();
    MiniMapWorld().terrainMapSize = [](int* w, int* d) {
        *w = *d = 5160;
        return true;
    };
    WarWindow().ownSide = [] { return 1; };
    CToolTipRender tip(nullptr);
    SetToolTipRenderer(&tip);
    fakes::FakeCursor cursor(shell);
    Msg(1, 2, 0, 1);
    Msg(9, 2, 0, 12, 30);
    ASSERT_TRUE(m->expanded);
    Member(31, 1, "Archer", 5);
    Member(32, 2, "Lancer", 5);
    Member(static_cast<uint32_t>(ownId), 1, "Myself", 5);
    const auto marker = [this](uint32_t key, int32_t x, int32_t z) {
        PacketWriter w(0, WarTwoOpcode::kMapMarker, 6 + kWarMapMarkerSize);
        w.U8(6, 1).U32(10, key).U32(14, static_cast<uint32_t>(x)).U32(18, static_cast<uint32_t>(z));
        Packet(w.Bytes());
    };
    marker(31, 277, 143);  // picture point (142, 121)
    marker(static_cast<uint32_t>(ownId), 277, 143);
    marker(32, -435, 995);
    m->OnMessage(8, 0, 0);
    ASSERT_EQ(m->drawnMarkers.size(), 3u);
    // Five pixels off in both directions still names the ally (the own marker on it is passed).
    shell.mouseX = m->origin.x + 142 + 5;
    shell.mouseY = m->origin.y + 121 - 5;
    m->OnMessage(8, 0, 0);
    ASSERT_TRUE(tip.Pending());
    EXPECT_STREQ(tip.Rows()[0].text, "Archer");
    EXPECT_EQ(tip.BoxX(), shell.mouseX - 4 * 6);
    EXPECT_EQ(tip.BoxY(), shell.mouseY - 17);
    EXPECT_EQ(tip.BoxWidth(), 8 * 6);
    // An enemy's marker, and six pixels off the ally, name nobody.
    const WarMapMarker& enemy = m->drawnMarkers[2];
    for (const auto& [x, y] : {std::pair{m->origin.x + enemy.px, m->origin.y + enemy.py},
                               std::pair{m->origin.x + 142 + 6, m->origin.y + 121}}) {
        CToolTipRender fresh(nullptr);
        SetToolTipRenderer(&fresh);
        shell.mouseX = x;
        shell.mouseY = y;
        m->OnMessage(8, 0, 0);
        EXPECT_FALSE(fresh.Pending()) << x << ", " << y;
    }
    SetToolTipRenderer(nullptr);
    WarWindow().ownSide = nullptr;
    MiniMapWorld().terrainMapSize = nullptr;
    SetLocalPlayer(&player);
}

TEST_F(WarTwo, TheGuardWarpEnablesTheServersPostsAndSendsTheChoice) {
    InterWarpToGuard* g = two->guardWarp;
    ASSERT_NE(g, nullptr);
    ASSERT_NE(g->frame, nullptr);
    Msg(1, 2, 0, 1);  // the war key (77) of war type 2
    PacketWriter w(0, WarTwoOpcode::kGuardWarp, 6 + 32);
    w.U32(6, 1).U32(6 + 28, 1);
    Packet(w.Bytes());
    ASSERT_TRUE(g->frame->visible);
    for (int i = 0; i < kGuardPosts; ++i) {
        const bool on = i == 0 || i == 7;
        EXPECT_EQ(g->buttons[i]->IsDisabled(), !on) << i;
        EXPECT_EQ(g->labels[i]->Color(), on ? 0xFFDCDCDCu : 0xFFC83232u) << i;
    }
    sent.clear();
    g->OnMessage(1012, 3, 0);
    ASSERT_EQ(sent.size(), 1u);
    const std::vector<uint8_t>& p = sent[0];
    ASSERT_EQ(p.size(), 38u);
    EXPECT_EQ(p[0] | p[1] << 8, ownId);
    EXPECT_EQ(p[2] | p[3] << 8, 8724);
    EXPECT_EQ(p[4] | p[5] << 8, 32);
    EXPECT_EQ(p[6] | p[7] << 8, 16);
    EXPECT_EQ(p[8] | p[9] << 8, 2);
    EXPECT_EQ(p[10] | p[11] << 8, 77);
    EXPECT_EQ(p[14], 3);
    EXPECT_FALSE(g->frame->visible);
    // The sent warp is under way until a warp lands; more landings never count below none.
    EXPECT_EQ(g->pendingMoves, 1);
    g->TakePendingMove();
    g->TakePendingMove();
    EXPECT_EQ(g->pendingMoves, 0);
    // Off map 4001 it cannot be shown.
    map = 801;
    g->Show(true);
    EXPECT_FALSE(g->frame->visible);
}

}  // namespace
