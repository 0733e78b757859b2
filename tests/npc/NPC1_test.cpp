// The NPC object and its states: set-up, motions and their fallbacks, the type query, moves,
// attacks landing at their hit frames, death and revive fades, casting and stuns.
#include <cmath>

#include "npc/NpcTestWorld.h"

namespace {

using npctest::Body;
using npctest::NpcWorld;

constexpr int32_t kMonster = 15001;

TEST_F(NpcWorld, PlayMotionRefusesOutOfRangeAndTheCurrentMotionAndFallsBack) {
    // No motion 22 or 21 of its own: the walk comes from 23's file, the stand from 11's.
    WriteMonster(kMonster, {11, 23});
    NPC1* n = Make(10001, kMonster);
    EXPECT_EQ(n->motionAnims[22], nullptr);  // the set-up loads 22's own file only
    EXPECT_TRUE(n->PlayMotion(22, kPlayLoop));
    ASSERT_NE(n->motionAnims[22], nullptr);
    EXPECT_NE(n->motionAnims[22]->name.find("230.ANI"), std::string::npos) << n->motionAnims[22]->name;
    EXPECT_TRUE(n->PlayMotion(21, kPlayLoop));
    EXPECT_TRUE(n->motionAnims[21] != nullptr);  // placing played the stand from 11's file
    EXPECT_EQ(n->currentAnim, n->motionAnims[21]);
    EXPECT_FALSE(n->PlayMotion(21, kPlayLoop));  // already current: not restarted
    EXPECT_FALSE(n->PlayMotion(512, kPlayLoop));
    EXPECT_FALSE(n->PlayMotion(-1, kPlayLoop));
    EXPECT_FALSE(n->PlayMotion(28, kPlayLoop));  // no file
}

// The wedding's officiant motions go to every NPC of the number, and to no other.
TEST_F(NpcWorld, AMotionByNumberPlaysOnEveryNpcOfThatNumberOnly) {
    constexpr int32_t kOfficiant = 164;
    WriteMonster(kOfficiant, {11, 12});
    WriteMonster(kMonster, {11, 12});
    NPC1* a = Make(10001, kOfficiant);
    NPC1* b = Make(10002, kOfficiant, 5, 5);
    NPC1* other = Make(10003, kMonster, 9, 9);
    AniRecord* const otherWas = other->currentAnim;
    EXPECT_EQ(PlayMotionOnNpcs(kOfficiant, 12, kPlayLoopInPlace), 2);
    ASSERT_NE(a->motionAnims[12], nullptr);
    EXPECT_EQ(a->currentAnim, a->motionAnims[12]);
    EXPECT_EQ(b->currentAnim, b->motionAnims[12]);
    EXPECT_EQ(other->currentAnim, otherWas);
    EXPECT_EQ(PlayMotionOnNpcs(kOfficiant, 14, kPlayLoopInPlace), 0) << "no file for 14";
}

TEST_F(NpcWorld, AMissingModelLeavesAnNpcThatTakesItsMessages) {
    NPC1* n = Make(10001, kMonster);
    EXPECT_TRUE(n->modelMissing);
    EXPECT_EQ(n->model, nullptr);
    n->OnMessage(NpcMessage::kDie, 0, 0);
    Frames(n, 3, 0.1f);
    EXPECT_EQ(n->OnMessage(NpcMessage::kTypeQuery, 0, 0), 2);
}

TEST_F(NpcWorld, TheTypeQueryByNumber) {
    WriteMonster(9999, {21});
    WriteMonster(10000, {21});
    WriteMonster(15270, {21});
    struct Case {
        int32_t number;
        int type;
    } cases[] = {{9999, 1}, {10000, 2}, {15270, 3}};
    int32_t id = 10001;
    for (const Case& c : cases) {
        NPC1* n = Make(id++, c.number);
        EXPECT_EQ(n->OnMessage(NpcMessage::kTypeQuery, 0, 0), c.type) << c.number;
    }
}

TEST_F(NpcWorld, ADirectionOfZeroTurnsAtRandomAnyOtherFacesAlongIt) {
    WriteMonster(kMonster, {21, 22});
    NPC1* along = Make(10001, kMonster, 0, 0, 1, 0);
    // The facing's third row points from the target back to the NPC.
    EXPECT_NEAR(along->model->modelMatrix._31, -1.0f, 1e-5f);
    EXPECT_NEAR(along->model->modelMatrix._33, 0.0f, 1e-5f);
    std::srand(7);
    NPC1* random = Make(10002, kMonster, 0, 0, 0, 0);
    const float s = random->model->modelMatrix._31, c = random->model->modelMatrix._33;
    EXPECT_NEAR(s * s + c * c, 1.0f, 1e-4f);
    // Whole degrees only.
    const double deg = std::atan2(-s, c) * 180.0 / 3.141592;
    EXPECT_NEAR(deg, std::round(deg), 1e-2);
}

TEST_F(NpcWorld, AnNpcAtZeroHitPointsStaysThereUntilItsModelIsLoadedAgain) {
    WriteMonster(kMonster, {21, 22});
    NPC1* n = Make(10001, kMonster);
    n->hp = 0;
    uint8_t rec[68] = {};
    const int32_t hp = 80;
    std::memcpy(rec + 8, &hp, 4);
    std::memcpy(rec + 12, &hp, 4);
    n->ApplyStatus(rec);
    EXPECT_EQ(n->hp, 0);
    n->LoadModel(kMonster);
    EXPECT_EQ(n->hp, 100);
}

TEST_F(NpcWorld, AMoveToItsOwnPositionGoesStraightBackToStanding) {
    WriteMonster(kMonster, {21, 22});
    NPC1* n = Make(10001, kMonster, 5, 5);
    NpcMoveRecord m;
    m.x = 5, m.z = 5, m.mode = 1;
    n->OnMessage(NpcMessage::kMove, reinterpret_cast<intptr_t>(&m), 0);
    EXPECT_TRUE(n->Machine()->IsInState(TcNpcStand::Instance()));
    EXPECT_EQ(n->currentAnim, n->motionAnims[21]);
    EXPECT_EQ(n->moving, 0);
}

TEST_F(NpcWorld, AMoveWalksByRootTravelToItsTargetAndStands) {
    // The walk takes the root 10 units a second.
    WriteMonster(kMonster, {21, 22}, 4800, {}, 10.0f);
    NPC1* n = Make(10001, kMonster);
    NpcMoveRecord m;
    m.x = 6, m.z = 0, m.mode = 1;
    n->OnMessage(NpcMessage::kMove, reinterpret_cast<intptr_t>(&m), 0);
    EXPECT_TRUE(n->Machine()->IsInState(TcNpcMove::Instance()));
    EXPECT_EQ(n->currentAnim, n->motionAnims[22]);
    Frames(n, 5, 0.1f);
    const float mid = n->Position().x;
    EXPECT_GT(mid, 0.5f);
    EXPECT_LT(mid, 6.0f);
    Frames(n, 20, 0.1f);
    EXPECT_FLOAT_EQ(n->Position().x, 6.0f);
    EXPECT_TRUE(n->Machine()->IsInState(TcNpcStand::Instance()));
}

// A move or a placement whose floats are no world coordinates (NaN, an infinity, a value far
// past every map, as a lying server sends them) is refused whole: none of it reaches a cast to an
// integer, the position or the ground height. A sanitizer build stops at such a cast.
TEST_F(NpcWorld, MovesAndPlacementsOffTheWorldAreRefused) {
    WriteMonster(kMonster, {21, 22}, 4800, {}, 10.0f);
    NPC1* n = Make(10001, kMonster, 5, 5);
    n->groundHeight = 7;
    const float bad[] = {NAN, INFINITY, -INFINITY, 3.4e38f, -3.4e38f, 10001.0f};
    for (float v : bad) {
        for (int field = 0; field < 3; ++field) {
            NpcMoveRecord m;
            m.x = 6, m.z = 0, m.height = 3, m.mode = 1;
            (field == 0 ? m.x : field == 1 ? m.z : m.height) = v;
            n->OnMessage(NpcMessage::kMove, reinterpret_cast<intptr_t>(&m), 0);
            EXPECT_TRUE(n->Machine()->IsInState(TcNpcStand::Instance())) << v << " in " << field;
            EXPECT_EQ(n->groundHeight, 7) << v << " in " << field;
            float at[3] = {1, 2, 3};
            at[field] = v;
            n->OnMessage(NpcMessage::kPlace, reinterpret_cast<intptr_t>(at), 0);
            EXPECT_EQ(n->groundHeight, 7) << v << " in " << field;
            EXPECT_FLOAT_EQ(n->Position().x, 5) << v << " in " << field;
            EXPECT_FLOAT_EQ(n->Position().z, 5) << v << " in " << field;
        }
    }
    // At the edge of the world both still go.
    NpcMoveRecord m;
    m.x = 6, m.z = 0, m.height = -10000.0f, m.mode = 1;
    n->OnMessage(NpcMessage::kMove, reinterpret_cast<intptr_t>(&m), 0);
    EXPECT_TRUE(n->Machine()->IsInState(TcNpcMove::Instance()));
    EXPECT_EQ(n->groundHeight, -10000);
    const float edge[3] = {10000.0f, 12.5f, -10000.0f};
    n->OnMessage(NpcMessage::kPlace, reinterpret_cast<intptr_t>(edge), 0);
    EXPECT_EQ(n->groundHeight, 12);
    EXPECT_FLOAT_EQ(n->Position().x, 10000.0f);
}

struct Blocking final : NpcStateWorldLink {
    int TestMove(const float*, const float*, float*, int32_t*, const float*, bool) override {
        return 0;
    }
};

TEST_F(NpcWorld, ABlockedMovePutsTheNpcOnItsTarget) {
    WriteMonster(kMonster, {21, 22}, 4800, {}, 10.0f);
    Blocking blocked;
    SetNpcStateWorldLink(&blocked);
    NPC1* n = Make(10001, kMonster);
    NpcMoveRecord m;
    m.x = 30, m.z = -4, m.mode = 1;
    n->OnMessage(NpcMessage::kMove, reinterpret_cast<intptr_t>(&m), 0);
    Frames(n, 3, 0.1f);
    EXPECT_FLOAT_EQ(n->Position().x, 30.0f);
    EXPECT_FLOAT_EQ(n->Position().z, -4.0f);
    EXPECT_TRUE(n->Machine()->IsInState(TcNpcStand::Instance()));
}

TEST_F(NpcWorld, ThreeHitFramesOnTwoTargetsDamageOnlyOnTheFirst) {
    WriteMonster(kMonster, {21, 22, 29}, 4800, {800, 1600, 2400});
    NPC1* n = Make(10001, kMonster);
    Body a(ObjectClassId::kPlayerCharacter, 3, 10, 0), b(ObjectClassId::kPlayerCharacter, 4, 0, 10);
    NpcMultiAttackRecord rec{};
    rec.count = 2;
    rec.motion = 29;
    rec.ids[0] = 3, rec.ids[1] = 4;
    rec.damages[0] = 40, rec.damages[1] = 25;
    n->OnMessage(NpcMessage::kAttack, kNoSlot, reinterpret_cast<intptr_t>(&rec));
    EXPECT_TRUE(n->Machine()->IsInState(TcNpcAttack::Instance()));
    Frames(n, 8, 0.1f);  // past the three hit frames, before the loop ends
    EXPECT_EQ(a.damages, (std::vector<int32_t>{40, 0, 0}));
    EXPECT_EQ(b.damages, (std::vector<int32_t>{25, 0, 0}));
    Frames(n, 4, 0.1f);
    EXPECT_TRUE(n->Machine()->IsInState(TcNpcStand::Instance()));
}

TEST_F(NpcWorld, AnArcherShootsAnArrowAFireBallCasterAFireBall) {
    WriteMonster(kMonster, {21, 22, 29}, 4800, {800});
    WriteMonster(15002, {21, 22, 29}, 4800, {800});
    TableRow(0, kMonster, 4);
    TableRow(1, 15002, 5);
    std::vector<int32_t> balls;
    NpcEffects().fireBall = [&](int32_t, int32_t target, int32_t) { balls.push_back(target); };
    NPC1* archer = Make(10001, kMonster);
    NPC1* caster = Make(10002, 15002);
    Body target(ObjectClassId::kPlayerCharacter, 3, 10, 0);
    for (NPC1* n : {archer, caster}) {
        NpcAttackRecord rec;
        rec.target = 3, rec.value26 = 30, rec.motion = 29;
        n->OnMessage(NpcMessage::kAttack, target.slotIndex, reinterpret_cast<intptr_t>(&rec));
        Frames(n, 3, 0.1f);
    }
    int arrows = 0;
    for (int i = 0; i < kObjectListSize; ++i)
        arrows += dynamic_cast<FlyingOBJ*>(ObjectAt(i)) != nullptr;
    EXPECT_EQ(arrows, 1);
    EXPECT_EQ(balls, (std::vector<int32_t>{target.slotIndex}));
    EXPECT_TRUE(target.damages.empty());  // the projectiles carry the hit
}

TEST_F(NpcWorld, TheDeadFadeOutOverTwoAndAHalfSecondsAndReviveTheSameWay) {
    WriteMonster(kMonster, {21, 22, 27}, 480);
    NPC1* n = Make(10001, kMonster);
    n->OnMessage(NpcMessage::kDie, 0, 0);
    EXPECT_TRUE(n->Machine()->IsInState(TcNpcDead::Instance()));
    EXPECT_EQ(n->fadeStep, NpcFade::kDying);
    Frames(n, 2, 0.1f);  // the death motion reaches its held end
    EXPECT_EQ(n->fadeStep, NpcFade::kFadingOut);
    Frames(n, 12, 0.1f);
    EXPECT_GT(n->fadeValue, 0.4f);
    Frames(n, 14, 0.1f);
    EXPECT_EQ(n->fadeStep, NpcFade::kHidden);
    EXPECT_EQ(TheCharParser().NpcEntry(10001)->record[4], 0);
    n->OnMessage(NpcMessage::kRevive, 0, 0);
    Frames(n, 12, 0.1f);
    EXPECT_EQ(n->fadeStep, NpcFade::kFadingIn);
    Frames(n, 14, 0.1f);
    EXPECT_EQ(n->fadeStep, NpcFade::kNormal);
    Frames(n, 1, 0.1f);
    EXPECT_TRUE(n->Machine()->IsInState(TcNpcStand::Instance()));
}

TEST_F(NpcWorld, AHeldDeathKeepsTheBodyAtFullOpacity) {
    WriteMonster(15410, {21, 22, 27}, 480);
    NPC1* n = Make(10001, 15410);
    n->OnMessage(NpcMessage::kDie, 0, 0);
    Frames(n, 40, 0.1f);
    EXPECT_EQ(n->holdFade, 1);
    EXPECT_EQ(n->fadeStep, NpcFade::kFadingOut);
    EXPECT_FLOAT_EQ(n->fadeValue, 1.0f);
}

TEST_F(NpcWorld, CastsByKind) {
    // Kinds 2, 4 and 5 stand after the first loop of their motion; kinds 0 and 1 wait for the
    // next attack after the casting time, kind 3 plays its closing motion.
    struct Case {
        int kind;
        int motion;
    } cases[] = {{0, 320}, {1, 350}, {2, 340}, {3, 320}, {4, 360}, {5, 370}};
    WriteMonster(kMonster, {21, 22, 29, 320, 321, 322, 323, 340, 350, 351, 352, 360, 370}, 480);
    int32_t id = 10001;
    for (const Case& c : cases) {
        NPC1* n = Make(id++, kMonster);
        NpcCastingRecord r;
        r.kind = static_cast<uint16_t>(c.kind);
        r.seconds = 3;
        n->SetCastingInfo(r);
        n->OnMessage(NpcMessage::kCast, 0, 0);
        EXPECT_TRUE(n->Machine()->IsInState(TcNpcCasting::Instance())) << c.kind;
        EXPECT_EQ(n->currentAnim, n->motionAnims[static_cast<size_t>(c.motion)]) << c.kind;
        Frames(n, 2, 0.1f);
        const bool stands = c.kind == 2 || c.kind == 4 || c.kind == 5;
        EXPECT_EQ(n->Machine()->IsInState(TcNpcStand::Instance()), stands) << c.kind;
    }
}

TEST_F(NpcWorld, EachNpcClosesItsOwnCast) {
    WriteMonster(kMonster, {21, 22, 29, 320, 321, 322}, 480);
    NPC1* a = Make(10001, kMonster);
    NPC1* b = Make(10002, kMonster);
    for (NPC1* n : {a, b}) {
        NpcCastingRecord r;
        n->SetCastingInfo(r);  // kind 0
        n->OnMessage(NpcMessage::kCast, 0, 0);
        Frames(n, 2, 0.1f);
        n->action = NpcAction::kCastEnd;  // the casting time is over
    }
    Frames(a, 1, 0.1f);
    Frames(b, 1, 0.1f);
    EXPECT_EQ(a->attackAfterCast, 1);
    EXPECT_EQ(b->attackAfterCast, 1);
    Body target(ObjectClassId::kPlayerCharacter, 3, 10, 0);
    NpcAttackRecord rec;
    rec.target = 3, rec.motion = 29;
    b->OnMessage(NpcMessage::kAttack, target.slotIndex, reinterpret_cast<intptr_t>(&rec));
    EXPECT_TRUE(b->Machine()->IsInState(TcNpcAttack::Instance()));
    EXPECT_EQ(b->currentAnim, b->motionAnims[322]);
}

TEST_F(NpcWorld, AStunOffRunsTheClosingStepAndReturnsTheNpcToTheLiving) {
    WriteMonster(kMonster, {21, 22, 330, 331, 332}, 480);
    NPC1* n = Make(10001, kMonster);
    n->SetStunState(1, 1);
    n->OnMessage(NpcMessage::kStun, 0, 0);
    EXPECT_TRUE(n->Machine()->IsInState(TcNpcStun::Instance()));
    EXPECT_EQ(n->fadeStep, NpcFade::kGroggy);
    EXPECT_EQ(TheCharParser().NpcEntry(10001)->record[4], 0);
    // A hit during the stun is ignored.
    HitDetail hit;
    hit.damage = 10;
    n->OnMessage(NpcMessage::kHit, 0, reinterpret_cast<intptr_t>(&hit));
    EXPECT_EQ(n->hp, 100);
    Frames(n, 2, 0.1f);
    EXPECT_EQ(n->currentAnim, n->motionAnims[331]);
    n->SetStunState(0, 0);  // as the parser's stun-off stores it
    n->OnMessage(NpcMessage::kStun, 0, 0);
    Frames(n, 1, 0.1f);
    EXPECT_EQ(n->currentAnim, n->motionAnims[332]);
    Frames(n, 4, 0.1f);
    EXPECT_TRUE(n->Machine()->IsInState(TcNpcStand::Instance()));
    EXPECT_EQ(n->fadeStep, NpcFade::kNormal);
    EXPECT_EQ(TheCharParser().NpcEntry(10001)->record[4], 1);
}

TEST_F(NpcWorld, TheWarStonesStunsAnnounceThemselves) {
    const NpcInterfaceLinks saved = NpcInterface();
    std::vector<int> texts;
    NpcInterface().warNotice = [&](int text) { texts.push_back(text); };
    int id = 10001;
    for (int kind : {15410, 15411, static_cast<int>(kMonster)}) {
        WriteMonster(kind, {21, 22, 330, 331, 332}, 480);
        NPC1* n = Make(id++, kind);
        n->SetStunState(1, 1);
        n->OnMessage(NpcMessage::kStun, 0, 0);
        EXPECT_TRUE(n->Machine()->IsInState(TcNpcStun::Instance())) << kind;
    }
    NpcInterface() = saved;
    EXPECT_EQ(texts, (std::vector<int>{3529, 3530}));
}

TEST_F(NpcWorld, AReplacedModelIsReleased) {
    WriteMonster(kMonster, {21, 22});
    NPC1* n = Make(10001, kMonster);
    ModelPartDesc d = Desc(kMonster);
    ModelInstance* next = CreateCharacterModel(d);
    ASSERT_NE(next, nullptr);
    auto* built = new ModelBuildResult{0, next};
    n->OnMessage(NpcMessage::kReplaceModel, reinterpret_cast<intptr_t>(built), 0);
    EXPECT_EQ(n->model, next);
    EXPECT_EQ(n->currentAnim, n->motionAnims[21]);
    // The old instance went back to the manager (the leak check of the sanitizer build sees a
    // kept one); the NPC still plays.
    Frames(n, 2, 0.1f);
}

// A one-triangle add-on file.
std::vector<uint8_t> TriangleAddOn() {
    AddOnFile f;
    f.texture = "w.dds";
    for (int i = 0; i < 3; ++i) {
        const float p[3] = {float(i), float(i == 1), 0}, nrm[3] = {0, 0, 1};
        PutAddOnPlainVertex(f.vertices, p, nrm, 0, 0);
    }
    f.vertexCount = 3;
    f.indices = {0, 1, 2};
    return WriteAddOnFile(f);
}

TEST_F(NpcWorld, TheWeaponGoesBackWithTheNpc) {
    WriteMonster(kMonster, {21, 22});
    folder.Write("datas/mesh/WCS15001.mdl", TriangleAddOn());
    SetAddOnManager(new D3DAddOn(dev.device, kRenderModeShader, true));
    NPC1* n = Make(10001, kMonster);
    ASSERT_NE(n->model->weaponAddOn, nullptr);
    EXPECT_EQ(AddOnManager()->CacheSize(), 1u);
    n->LoadModel(kMonster);  // a reload takes it again, once
    EXPECT_EQ(AddOnManager()->CacheSize(), 1u);
    delete n;
    EXPECT_EQ(AddOnManager()->CacheSize(), 0u);
    SetAddOnManager(nullptr);
}

// A town NPC that gives quests (a function kind 2) takes the four quest-mark add-ons as its
// model loads and gives them back with itself; the mark of its bits is drawn from them. Other
// NPCs take none.
TEST_F(NpcWorld, AQuestGiverHoldsTheFourQuestMarksAndDrawsTheOneOfItsBits) {
    for (const char* file : {"ACS796.mdl", "ACS795.mdl", "ACS798.mdl", "ACS797.mdl"})
        folder.Write(std::string("datas/mesh/") + file, TriangleAddOn());
    SetAddOnManager(new D3DAddOn(dev.device, kRenderModeCpu, false));  // no shader file here
    TableRow(0, 101, 0, 2);  // a quest giver
    TableRow(1, 102, 0, 1);
    NPC1* giver = Make(10001, 101);
    NPC1* other = Make(10002, 102);
    for (AddOnMesh* mesh : giver->questMarkAddOns)
        EXPECT_NE(mesh, nullptr);
    for (AddOnMesh* mesh : other->questMarkAddOns)
        EXPECT_EQ(mesh, nullptr);
    EXPECT_EQ(AddOnManager()->CacheSize(), 4u);
    giver->LoadModel(101);  // a reload takes them again, once
    EXPECT_EQ(AddOnManager()->CacheSize(), 4u);

    const int before = dev.CountLog("DrawIndexedPrimitive");
    dev.device->BeginScene();  // the device draws only inside a scene
    giver->DrawQuestMarkModel(1);
    EXPECT_GT(dev.CountLog("DrawIndexedPrimitive"), before) << "no mark drawn";
    const int drawn = dev.CountLog("DrawIndexedPrimitive");
    other->DrawQuestMarkModel(1);
    EXPECT_EQ(dev.CountLog("DrawIndexedPrimitive"), drawn);
    dev.device->EndScene();

    delete giver;
    EXPECT_EQ(AddOnManager()->CacheSize(), 0u);
    delete other;
    SetAddOnManager(nullptr);
}

}  // namespace
