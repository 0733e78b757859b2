#include <algorithm>

#include "CharParserTestUtil.h"
#include "framework/FrameClock.h"
#include "net/CharParserDetail.h"

using namespace cptest;

namespace {

class ScanTest : public ParserTest {
protected:
    void SetUp() override {
        ParserTest::SetUp();
        world.MakeOwnCharacter(1, 0, 0);
        world.MakeTerrain();
    }
    int PositionQueries() {
        return static_cast<int>(std::count(world.own->messages.begin(), world.own->messages.end(),
                                           ObjectMessageKind::kPositionQuery));
    }
};

TEST_F(ScanTest, CreationUsesTheViewDistanceDeletionTheHideDistance) {
    Deliver(NpcList(103, {{.id = 10005, .x = 260, .dx = 100}, {.id = 10006, .x = 100}}));
    Scan();
    EXPECT_EQ(Npc(10005), nullptr);  // d1 >= 250
    ASSERT_NE(Npc(10006), nullptr);
    // Between the two distances an object keeps its state; past the hide distance it goes.
    world.own->pos[0] = -180;
    Scan();
    EXPECT_NE(Npc(10006), nullptr);
    world.own->pos[0] = -250;
    Scan();
    EXPECT_EQ(Npc(10006), nullptr);
    EXPECT_FALSE(parser->NpcEntry(10006)->spawned);
    EXPECT_TRUE(parser->NpcEntry(10006)->present);
}

TEST_F(ScanTest, WideMapsShowEverythingWithinAHundredThousand) {
    hooks.mapNumber = 9001;
    EXPECT_EQ(GetViewDistance(), 100000.0f);
    EXPECT_EQ(GetViewDistanceWide(), 100000.0f);
    // Far past the ordinary view, near the world's edge (a record past it is dropped).
    Deliver(NpcList(103, {{.id = 10005, .x = 9999}}));
    Scan();
    EXPECT_NE(Npc(10005), nullptr);
    hooks.mapNumber = 1;
    EXPECT_EQ(GetViewDistance(), 250.0f);
    EXPECT_EQ(GetViewDistanceWide(), 300.0f);
}

TEST_F(ScanTest, ARunCreatesAtMost41NpcsOr21Players) {
    std::vector<cptest::Npc> npcs;
    for (int i = 0; i < 50; ++i)
        npcs.push_back({.id = static_cast<int16_t>(10000 + i), .x = static_cast<float>(i)});
    Deliver(NpcList(103, npcs));
    Scan();
    EXPECT_EQ(world.CountPrefix("CreateNpc"), 41);
    world.Clear();
    ParserTest::TearDown();
    ParserTest::SetUp();
    world.MakeOwnCharacter(2999, 0, 0);
    for (int id = 0; id < 30; ++id)
        parser->StorePlayerRecord(id, PlayerRecord({.x = static_cast<float>(id)}).data());
    Scan();
    EXPECT_EQ(world.CountPrefix("CreateCharacter"), 21);
    Scan();
    EXPECT_EQ(world.CountPrefix("CreateCharacter"), 30);
}

TEST_F(ScanTest, PendingDebuffsAreAppliedOnce) {
    PendingDebuffEntry* d = parser->PendingDebuff(5);
    d->mode = 1;
    for (int i = 0; i < kPendingDebuffCount; ++i)
        d->ids[i] = 100 + i;
    parser->StorePlayerRecord(5, PlayerRecord({.x = 10}).data());
    Scan();
    ASSERT_NE(Char(5), nullptr);
    EXPECT_EQ(world.CountPrefix("char5 AddDebuffIcon"), kPendingDebuffCount);
    EXPECT_EQ(parser->PendingDebuff(5)->mode, -1);
    world.own->pos[0] = 1000;
    Scan();
    world.own->pos[0] = 0;
    Scan();
    ASSERT_NE(Char(5), nullptr);
    EXPECT_EQ(world.CountPrefix("char5 AddDebuffIcon"), kPendingDebuffCount);
}

TEST_F(ScanTest, GroundItemsShowWithinTheirLifeAndHideOnlyPastBothAxes) {
    Deliver(DropList(9, {{1, 1, 10, 10}}));
    clock.Advance(200001);
    Deliver(DropList(9, {{2, 2, 20, 10}}));
    Scan();
    EXPECT_FALSE(parser->GroundItems()[0]->shown);  // dropped 200,001 ms ago
    EXPECT_TRUE(parser->GroundItems()[1]->shown);
    // 400 units away along x but 10 along z: it stays shown.
    world.own->pos[0] = 420;
    world.Clear();
    Scan();
    EXPECT_TRUE(parser->GroundItems()[1]->shown);
    EXPECT_FALSE(world.Has("effects 115 2 2"));
    // 400 along x and 300 along z: hidden.
    world.own->pos[2] = 310;
    Scan();
    EXPECT_FALSE(parser->GroundItems()[1]->shown);
    EXPECT_TRUE(world.Has("effects 115 2 2"));
    EXPECT_TRUE(world.Has("destroyed item2"));
    // Between view and hide distance a hidden item stays hidden.
    world.own->pos[0] = 290;
    world.own->pos[2] = 10;
    Scan();
    EXPECT_FALSE(parser->GroundItems()[1]->shown);
}

// What the effect manager and the item object are told of a ground item, word for word: when it
// is shown, when it is picked up (115), and when the world is cleared.
TEST_F(ScanTest, GroundItemPayloads) {
    const auto drop = [](int32_t k1, int32_t k2) {
        return Pkt(9, 114)
            .Put<int32_t>(6, 1)
            .Put<int32_t>(10, k1)
            .Put<int32_t>(14, k2)
            .Put<int32_t>(18, 6)
            .Put<int32_t>(22, 7)
            .Put<int32_t>(26, 8)
            .Put<float>(30, 10)
            .Put<float>(38, 12)
            .Length(10 + 96)
            .Done();
    };
    Deliver(drop(4, 5));
    Scan();
    EXPECT_TRUE(world.Has("item4 SetupData 4 5 9 6 7 8"));
    EXPECT_TRUE(world.Has("effectwords 114 4 5 6 7 8 10 1.5 12"));
    world.Clear();
    Deliver(Pkt(0, 115).Put<int32_t>(6, 4).Put<int32_t>(10, 5).Done());
    EXPECT_TRUE(world.Has("effectwords 115 4 5 0 0 0 0 0 0"));
    EXPECT_TRUE(parser->GroundItems().empty());
    Deliver(drop(2, 3));
    Scan();
    world.Clear();
    parser->ClearGroundItems();
    // The entry's own height (no dropper object: 15), not the shown one.
    EXPECT_TRUE(world.Has("effectwords 122 2 3 6 7 8 10 15 12"));
    EXPECT_TRUE(world.Has("destroyed item2"));
}

TEST_F(ScanTest, ReadyNoticeOncePerMap) {
    Scan();
    Scan();
    EXPECT_EQ(SentWithOpcode(kReadyNoticeOpcode), 1);
    parser->ClearTables();  // the next map
    Scan();
    EXPECT_EQ(SentWithOpcode(kReadyNoticeOpcode), 2);
}

// A run that created something and took the spawn counter to 45 leaves the notice for a later
// run; at 44 it goes at once.
TEST_F(ScanTest, ACrowdedRunPutsTheReadyNoticeOff) {
    for (const int before : {43, 42}) {
        ParserTest::TearDown();
        ParserTest::SetUp();
        world.MakeOwnCharacter(1, 0, 0);
        parser->StorePlayerRecord(5, PlayerRecord({.x = 10}).data());
        const int sent = SentWithOpcode(kReadyNoticeOpcode);
        parser->spawnCounter = before;  // a player created here counts 2
        parser->VisibilityScan();
        ASSERT_NE(Char(5), nullptr);
        EXPECT_EQ(SentWithOpcode(kReadyNoticeOpcode) - sent, before + 2 >= 45 ? 0 : 1) << before;
    }
    // A run that creates nothing sends it whatever the counter says.
    ParserTest::TearDown();
    ParserTest::SetUp();
    world.MakeOwnCharacter(1, 0, 0);
    const int sent = SentWithOpcode(kReadyNoticeOpcode);
    parser->spawnCounter = 50;
    parser->VisibilityScan();
    EXPECT_EQ(SentWithOpcode(kReadyNoticeOpcode) - sent, 1);
}

// Instance-dungeon doors are made however far they stand (a type-7 one is told it is down); on
// the dungeon maps they are never taken away, elsewhere the same run takes a far one away again.
TEST_F(ScanTest, InstanceDungeonDoorsAreMadeAnywhereAndStayOnTheirMaps) {
    world.dungeonKind = 1;
    world.dungeonMap = true;
    Deliver(NpcList(103, {{.id = 10006, .kind = 15169, .x = 5000, .type = 7}}));
    Scan();
    OBJECT* door = FindObjectByIdAndClass(10006, ObjectClassId::kDoor);
    ASSERT_NE(door, nullptr);
    EXPECT_TRUE(world.Has("door10006 msg 1110 0 0"));
    Scan();
    EXPECT_EQ(FindObjectByIdAndClass(10006, ObjectClassId::kDoor), door);
    EXPECT_TRUE(parser->NpcEntry(10006)->spawned);
    world.dungeonMap = false;
    world.Clear();
    Scan();
    EXPECT_EQ(FindObjectByIdAndClass(10006, ObjectClassId::kDoor), nullptr);
    EXPECT_FALSE(parser->NpcEntry(10006)->spawned);
    EXPECT_TRUE(world.Has("destroyed door10006"));
}

TEST_F(ScanTest, NoScanWithoutOwnCharacterOrInAnotherCameraMode) {
    world.cameraMode = 3;
    Scan();
    EXPECT_EQ(SentWithOpcode(kReadyNoticeOpcode), 0);
    world.cameraMode = 10;
    Scan();
    EXPECT_EQ(SentWithOpcode(kReadyNoticeOpcode), 1);
}

TEST_F(ScanTest, TwoTicksWithinASecondScanOnce) {
    const int before = PositionQueries();
    Second();
    clock.Advance(500);
    parser->OnMessage(ObjectMessageKind::kUpdate, 255, 0);
    parser->OnMessage(ObjectMessageKind::kUpdate, 0, 0);  // the update pass's kind 8
    EXPECT_EQ(PositionQueries(), before + 1);
    // Across the wrap of the tick counter too.
    clock.Set(0xFFFFFF00u);
    parser->OnMessage(ObjectMessageKind::kUpdate, 255, 0);
    EXPECT_EQ(PositionQueries(), before + 2);
    clock.Set(0x00000100u);  // 512 ms later
    parser->OnMessage(ObjectMessageKind::kUpdate, 255, 0);
    EXPECT_EQ(PositionQueries(), before + 2);
    clock.Set(0x00000400u);
    parser->OnMessage(ObjectMessageKind::kUpdate, 255, 0);
    EXPECT_EQ(PositionQueries(), before + 3);
}

// A script's frames each take the fixed step on the frame clock: the scan comes every so many
// frames however long they really take, so that a visitor a script shows for a couple of dozen
// frames is scanned in them on a fast machine (a real second is a hundred frames) and on a
// slow one alike.
TEST_F(ScanTest, AScriptedRunScansByTheFrameClocksSteps) {
    struct Reset {
        ~Reset() { SetFixedFrameStep(0); }
    } reset;
    for (const uint32_t realMsPerFrame : {1u, 400u}) {
        SCOPED_TRACE(realMsPerFrame);
        SetFixedFrameStep(30);
        parser->lastScanTime = WorldTickCount();
        const int before = PositionQueries();
        int scannedAt = 0;
        for (int frame = 1; frame <= 70 && scannedAt == 0; ++frame) {
            clock.Advance(realMsPerFrame);
            FrameClockTick();
            parser->OnMessage(ObjectMessageKind::kUpdate, 255, 0);
            if (PositionQueries() > before)
                scannedAt = frame;
        }
        EXPECT_EQ(scannedAt, 34);  // 34 steps of 30 ms: past the scan's second
    }
    // Without a script the real second counts again.
    SetFixedFrameStep(0);
    parser->lastScanTime = WorldTickCount();
    const int before = PositionQueries();
    clock.Advance(400);
    parser->OnMessage(ObjectMessageKind::kUpdate, 255, 0);
    EXPECT_EQ(PositionQueries(), before);
    clock.Advance(601);
    parser->OnMessage(ObjectMessageKind::kUpdate, 255, 0);
    EXPECT_EQ(PositionQueries(), before + 1);
}

TEST_F(ScanTest, TheTickForgetsADeletedTerrain) {
    delete FindFirstObjectOfClass(ObjectClassId::kTerrain);
    const int before = PositionQueries();
    Second();
    EXPECT_EQ(PositionQueries(), before);  // no terrain, no scan
    world.MakeTerrain();
    Second();
    EXPECT_EQ(PositionQueries(), before + 1);
}

TEST_F(ScanTest, PetsFarAwayAreHiddenAndTheirRecordsKept) {
    parser->StorePlayerRecord(5, PlayerRecord({.x = 10}).data());
    parser->StorePetRecord(40010, PetRecord("Rex", 1, 12, 0).data());
    Scan();  // pets come before players: the owner first, its pet on the next run
    EXPECT_EQ(Pet(40010), nullptr);
    Scan();
    OBJECT* pet = Pet(40010);
    ASSERT_NE(pet, nullptr);
    float* at = static_cast<fakes::WorldObject*>(pet)->pos;
    at[0] = 600;
    at[1] = 4;
    at[2] = 7;
    Scan();
    EXPECT_EQ(Pet(40010), nullptr);
    ASSERT_EQ(parser->Pets().count(40010), 1u);
    EXPECT_EQ(parser->Pets().at(40010)->state, 1);
    // Position and destination both take where the pet was last.
    for (int off : {28, 64}) {
        EXPECT_EQ(charparser::F32(parser->Pets().at(40010)->record, off), 600.0f) << off;
        EXPECT_EQ(charparser::F32(parser->Pets().at(40010)->record, off + 4), 4.0f) << off;
        EXPECT_EQ(charparser::F32(parser->Pets().at(40010)->record, off + 8), 7.0f) << off;
    }
    parser->Pets().at(40010)->state = 9;
    Scan();
    EXPECT_EQ(parser->Pets().count(40010), 0u);
}

}  // namespace
