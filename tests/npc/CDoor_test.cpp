// Doors and gates: struck only on the war maps, never moving, opening their gate or fading the
// screen towards themselves when they die; the clone crowd refuses hits and spawns by quadrant.
#include "npc/CDoor.h"

#include "app/KeyHandler.h"
#include "app/ScrFader.h"
#include "framework/OptionsRecord.h"
#include "framework/WarState.h"
#include "model/ModelDraw.h"
#include "npc/NpcTestWorld.h"
#include "world/map/MapNumbers.h"

namespace {

using npctest::Body;
using npctest::NpcWorld;

constexpr int32_t kGateDoorA = 15454, kGateDoorB = 15455, kPlainDoor = 15169;
constexpr int32_t kDungeonDoor = 15209;

struct Doors : NpcWorld {
    Body* attacker = nullptr;
    HitDetail detail;
    std::vector<int> gates;
    std::vector<int32_t> registered, openedKinds;
    std::vector<std::pair<int, int>> lines;

    void SetUp() override {
        NpcWorld::SetUp();
        for (int32_t n : {kGateDoorA, kGateDoorB, kPlainDoor, kDungeonDoor, 805})
            WriteMonster(n, {21, 22, 24, 27}, 480);
        attacker = new Body(ObjectClassId::kPlayerCharacter, 3, -10, 0);
        detail.userSlot = attacker->slotIndex;
        NpcDoors().openGate = [this](int v) { gates.push_back(v); };
        NpcDoors().registerDungeonDoor = [this](int32_t id) { registered.push_back(id); };
        NpcDoors().dungeonDoorOpened = [this](int32_t k) { openedKinds.push_back(k); };
        NpcInterface().addSysMessage = [this](int t, int c) { lines.push_back({t, c}); };
    }
    void TearDown() override {
        for (int i = 0; i < kObjectListSize; ++i)
            if (auto* f = dynamic_cast<ScrFader*>(ObjectAt(i)))
                delete f;
        ResetKeyHandlersForTests();
        NpcDoors() = NpcDoorLinks{};
        CurrentGateState() = 0;
        ResetOptions();
        ClearOpaqueList();
        ClearBlendedList();
        ClearAddOnList();
        SetMapNumber(0);
        NpcWorld::TearDown();
    }
    // A door as the parser's record road makes it, with 100 hit points.
    CDoor* MakeDoor(int32_t id, int32_t number) {
        touchedIds.push_back(id);
        auto* d = new CDoor(id - kFirstNpcId);
        EntityManager::GetInstance().RegisterEntity(d);
        d->objectId = id;
        d->LoadDoor(number);
        d->InitStateMachine();
        const float p[3] = {0, 0, 0};
        d->OnMessage(NpcMessage::kPlace, reinterpret_cast<intptr_t>(p), 0);
        uint8_t rec[68] = {};
        const int32_t hp = 100;
        std::memcpy(rec + 8, &hp, 4);
        std::memcpy(rec + 12, &hp, 4);
        d->ApplyStatus(rec);
        return d;
    }
    intptr_t Hit(NPC1* who, int32_t damage) {
        TechniqueHitRecord a;
        a.value = damage;
        return who->OnMessage(NpcMessage::kHit, reinterpret_cast<intptr_t>(&a),
                              reinterpret_cast<intptr_t>(&detail));
    }
};

TEST_F(Doors, OnlyTheWarMapsLetADoorBeHoveredOrStruck) {
    const struct {
        int32_t map;
        bool takesHits;
    } cases[] = {{1001, false}, {2501, true}, {4001, true}, {101, false}};
    int32_t id = 10100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.map);
        SetMapNumber(c.map);
        CDoor* d = MakeDoor(++id, kGateDoorA);
        ASSERT_EQ(d->hp, 100);
        d->OnMessage(NpcMessage::kMouseOver, 0, 0);
        EXPECT_EQ(d->mouseOver, c.takesHits ? 1 : 0);
        EXPECT_EQ(Hit(d, 30), c.takesHits ? 1 : 0);
        EXPECT_EQ(d->hp, c.takesHits ? 70 : 100);
    }
}

TEST_F(Doors, ADoorNeverMoves) {
    SetMapNumber(2501);
    CDoor* d = MakeDoor(10101, kGateDoorA);
    NpcMoveRecord r;
    r.x = 50, r.z = 50, r.distance = 70;
    EXPECT_EQ(d->OnMessage(NpcMessage::kMove, reinterpret_cast<intptr_t>(&r), 0), 0);
    EXPECT_FALSE(d->Machine()->IsInState(TcNpcMove::Instance()));
    Frames(d, 10, 0.1f);
    EXPECT_FLOAT_EQ(d->Position().x, 0.0f);
    EXPECT_FLOAT_EQ(d->Position().z, 0.0f);
}

// What a door's death opens, by its NPC number; the placement's gate state changes none of it.
TEST_F(Doors, ADyingDoorOpensItsGateOrFadesTheScreenTowardsItself) {
    const struct {
        int32_t number;
        std::vector<int> gates;
        int faders;
    } cases[] = {{kGateDoorA, {0}, 0}, {kGateDoorB, {7}, 0}, {kPlainDoor, {}, 1}};
    int32_t id = 10200;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        gates.clear();
        CurrentGateState() = 5;  // the last gate notice's value
        CDoor* d = MakeDoor(++id, c.number);
        d->SetPlacement(1.0f, 0.0f);
        EXPECT_EQ(d->gateState, 5);
        const int before = LiveScreenFaderCount();
        d->OnMessage(NpcMessage::kDie, 0, 0);
        EXPECT_EQ(gates, c.gates);
        EXPECT_EQ(LiveScreenFaderCount() - before, c.faders);
        EXPECT_EQ(d->dead, 1) << "the NPC's own death still runs";
    }
}

TEST_F(Doors, ADungeonDoorOpensTheDungeonGateOnce) {
    CDoor* d = MakeDoor(10301, kDungeonDoor);
    EXPECT_EQ(registered, (std::vector<int32_t>{10301}));
    d->OnMessage(NpcMessage::kDie, 0, 0);
    d->OnMessage(NpcMessage::kDie, 0, 0);
    EXPECT_EQ(openedKinds, (std::vector<int32_t>{kDungeonDoor}));
    EXPECT_EQ(LiveScreenFaderCount(), 1) << "the fade towards the door runs once";
    EXPECT_TRUE(gates.empty());
    // A placement in between leaves the kind the dungeon is told.
    CDoor* e = MakeDoor(10302, kDungeonDoor);
    CurrentGateState() = 3;
    e->SetPlacement(0.0f, 1.0f);
    e->OnMessage(NpcMessage::kDie, 0, 0);
    EXPECT_EQ(openedKinds, (std::vector<int32_t>{kDungeonDoor, kDungeonDoor}));
}

// The door's own draw: the hover glow (pulse + 2.15, blended) only on the war maps, a fade
// blended with its value, and a near door handed to the shadow texture while the switch is on.
TEST_F(Doors, TheDoorsDrawGlowsOnlyOnTheWarMapsAndHandsNearDoorsToTheShadow) {
    std::vector<OBJECT*> handed;
    NpcDoors().renderToTexture = [&](OBJECT* o) { handed.push_back(o); };
    const struct {
        int32_t map;
        int32_t over;
        bool fading;
        float distance;
        uint8_t shadow;
        float fadeLow, fadeHigh;  // the blended entries' value; both 0: none blended
        bool handed;
    } cases[] = {
        {2501, 1, false, 50, 1, 2.35f, 2.65f, true},
        {4001, 1, false, 150, 1, 2.35f, 2.65f, false},  // too far for the shadow
        {1001, 1, false, 50, 1, 0, 0, true},            // no glow off the war maps
        {2501, 0, false, 50, 0, 0, 0, false},           // shadow switched off
        {1001, 0, true, 50, 1, 0.4f, 0.4f, true},
    };
    int32_t id = 10400;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.map << " over " << c.over << " fading " << c.fading);
        SetMapNumber(c.map);
        Options().bShadow = c.shadow;
        handed.clear();
        ClearOpaqueList();
        ClearBlendedList();
        CDoor* d = MakeDoor(++id, kGateDoorA);
        d->shown = 1;
        d->mouseOver = c.over;
        d->distance = c.distance;
        if (c.fading)
            d->fadeStep = NpcFade::kFadingOut, d->fadeValue = 0.4f;
        GetFrameClock().deltaSeconds = 0.3f;  // the pulse moves from its low end
        EXPECT_EQ(d->OnMessage(ObjectMessageKind::kDraw, 0, 0), 1);
        const ModelDrawLists& lists = DrawLists();
        if (c.fadeHigh == 0) {
            EXPECT_EQ(lists.blendedCount, 0);
        } else {
            ASSERT_GT(lists.blendedCount, 0);
            for (int i = 0; i < lists.blendedCount; ++i) {
                EXPECT_GE(lists.blended[i].fade, c.fadeLow - 1e-4f);
                EXPECT_LE(lists.blended[i].fade, c.fadeHigh + 1e-4f);
                EXPECT_EQ(lists.blended[i].ownerClass, kDoorClass);
            }
        }
        EXPECT_EQ(handed, c.handed ? std::vector<OBJECT*>{d} : std::vector<OBJECT*>{});
    }
}

TEST(DoorDetail, TheDetailFallsWithTheDepthInTheView) {
    const struct {
        float depth;
        int level;
    } cases[] = {{271, 0}, {270, 1}, {231, 1}, {230, 2}, {121, 2}, {120, 3}, {-5, 3}};
    for (const auto& c : cases)
        EXPECT_EQ(DoorDetailLevel(c.depth), c.level) << c.depth;
}

TEST_F(Doors, AStruckCloneSaysSoAndTakesNothing) {
    touchedIds.push_back(90006);
    auto* c = new CCloneNPC(90006 - kFirstNpcId);
    c->objectId = 90006;
    c->LoadModel(805);
    c->InitStateMachine();
    uint8_t rec[68] = {};
    const int32_t hp = 100;
    std::memcpy(rec + 8, &hp, 4);
    std::memcpy(rec + 12, &hp, 4);
    c->hp = 100;
    c->ApplyStatus(rec);
    ASSERT_EQ(c->hp, 100);
    EXPECT_EQ(Hit(c, 40), 0);
    EXPECT_EQ(c->hp, 100);
    EXPECT_NE(c->action, NpcAction::kHit);
    EXPECT_EQ(lines, (std::vector<std::pair<int, int>>{{kCloneHitText, kCloneHitColour}}));
}

// The quadrant of a record index picks the signs; the two randoms the place within the spread
// (0 the low edge, spread - 1 the high one).
TEST(CloneSpawnPoints, TheQuadrantPicksTheSignsAndTheRandomsThePlace) {
    const struct {
        int32_t map;
        int index;
        uint32_t r1, r2;
        float x, z;
    } cases[] = {
        {2401, 6, 0, 0, -250 - 290, 250 - 290},    // index 6: quadrant (-1, +1)
        {2401, 6, 289, 289, -250 + 288, 250 + 288},
        {2401, 6, 290, 579, -250 - 290, 250 + 288},  // the randoms wrap at the spread
        {2401, 0, 0, 0, -250 - 290, -250 - 290},
        {2401, 1, 0, 0, 250 - 290, -250 - 290},
        {2401, 3, 0, 0, 250 - 290, 250 - 290},
        {101, 2, 0, 99, -100, 98},                  // no area: offsets 0, spread 100
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.map << " #" << c.index << " " << c.r1 << "/" << c.r2);
        float x = 1e9f, z = 1e9f;
        GetCloneSpawnPoint(c.map, c.index, c.r1, c.r2, x, z);
        EXPECT_FLOAT_EQ(x, c.x);
        EXPECT_FLOAT_EQ(z, c.z);
    }
    EXPECT_EQ(GetCloneNpcNumber(2401), 805);
    EXPECT_EQ(GetCloneNpcNumber(101), 0);
    ASSERT_NE(FindCloneSpawnArea(2401), nullptr);
    EXPECT_EQ(FindCloneSpawnArea(2401)->crowdLimit, 20);
}

}  // namespace
