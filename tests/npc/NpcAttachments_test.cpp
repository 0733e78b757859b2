// The soul orbs of a dying monster: their count, their flight through four segments into the
// absorbing player, and a player whose slot was taken over.
#include "npc/NpcTestWorld.h"

#include "fakes/EffectFakes.h"

namespace {

using npctest::Body;
using npctest::NpcWorld;

struct NpcOrbs : NpcWorld {
    NPC1* n = nullptr;
    Body* player = nullptr;
    int clones = 0, released = 0, drawn = 0;
    std::vector<int32_t> absorbed;
    void SetUp() override {
        NpcWorld::SetUp();
        WriteMonster(15001, {21, 22});
        n = Make(10001, 15001);
        player = new Body(ObjectClassId::kPlayerCharacter, 3, 40, 0);
        NpcEffectLinks& e = NpcEffects();
        e.cloneOrb = [this] { return reinterpret_cast<void*>(static_cast<uintptr_t>(++clones)); };
        e.releaseOrb = [this](void*) { ++released; };
        e.drawOrb = [this](void*, const float*, float) { ++drawn; };
        e.orbsAbsorbed = [this](OBJECT* o, uint32_t) { absorbed.push_back(static_cast<int32_t>(o->objectId)); };
        e.orbRandom = [] { return 9u; };  // the largest step, every time
    }
    void TearDown() override {
        NpcEffects().cloneOrb = nullptr;
        NpcEffects().releaseOrb = nullptr;
        NpcEffects().drawOrb = nullptr;
        NpcEffects().orbsAbsorbed = nullptr;
        NpcEffects().orbRandom = nullptr;
        NpcWorld::TearDown();
    }
    // The absorb message's binding (opcode 6361).
    void Absorb(int count) { n->BindOrbsTo(player, count); }
};

TEST_F(NpcOrbs, TheCountIsTenAtMostOneForANegativeAndNoneForZero) {
    struct Case {
        int asked, kept;
    } cases[] = {{15, 10}, {-3, 1}, {0, 0}, {4, 4}};
    int before = 0;
    for (const Case& c : cases) {
        n->SetOrbCount(c.asked);
        EXPECT_EQ(n->orbCount, c.kept) << c.asked;
        EXPECT_EQ(clones - before, c.kept) << c.asked;
        before = clones;
    }
    // Each call gives back the orbs of the one before.
    EXPECT_EQ(released, 10 + 1 + 0);
}

TEST_F(NpcOrbs, FourSegmentsEndInTheAbsorbingPlayer) {
    Absorb(1);
    int steps = 0;
    int lastSegment = 0;
    while (n->orbsActive && steps < 1000) {
        EXPECT_GE(n->orbSegment, lastSegment);
        lastSegment = n->orbSegment;
        n->StepOrb(0);
        ++steps;
    }
    EXPECT_EQ(n->orbsActive, 0);
    EXPECT_EQ(absorbed, (std::vector<int32_t>{static_cast<int32_t>(player->objectId)}));
    EXPECT_EQ(lastSegment, 3);
    // 0.045 a step on segment 0, 0.0675 on 1 and 2, 0.09 on 3.
    EXPECT_EQ(steps, 23 + 15 + 15 + 12);
    EXPECT_EQ(released, 1);
    EXPECT_EQ(n->orbCount, 0);
}

TEST_F(NpcOrbs, AReplacedTargetStopsThem) {
    Absorb(2);
    n->StepOrb(0);
    const float progress = n->orbProgress;
    EXPECT_GT(progress, 0);
    player->objectId = 4;  // the slot now holds someone else
    for (int i = 0; i < 100; ++i)
        n->StepOrb(0);
    EXPECT_EQ(n->orbProgress, progress);
    EXPECT_TRUE(absorbed.empty());
    EXPECT_EQ(n->orbsActive, 1);
}

// Stone: no mouse-over while it lasts; restored, the fade starts over.
TEST_F(NpcOrbs, PetrifyAndRestore) {
    n->mouseOver = 1;
    n->fadeStep = 2;
    n->SetStone(true);
    EXPECT_EQ(n->petrified, 1);
    EXPECT_EQ(n->mouseOver, 0);
    EXPECT_EQ(n->fadeStep, 2);
    n->SetStone(false);
    EXPECT_EQ(n->petrified, 0);
    EXPECT_EQ(n->fadeStep, 0);
}

// The clone monsters' weapons: the class letter and number by the monster's number; outside
// the table class X with 35 or 36 from the attachments' generator.
TEST_F(NpcOrbs, AClonesWeaponIsItsPlayerClassesByNumber) {
    const struct {
        int32_t number;
        const char* file;
    } cases[] = {{15301, "WCK036.mdl"}, {15298, "WCK036.mdl"}, {15304, "WCK035.mdl"},
                 {15313, "WCS036.mdl"}, {15319, "WCB035.mdl"}, {15338, "WCD036.mdl"},
                 {15471, "WCE035.mdl"}, {15490, "WCA036.mdl"}, {15560, "WCM035.mdl"},
                 {15565, "WCM036.mdl"}};
    for (const auto& c : cases)
        EXPECT_EQ(CloneWeaponFile(c.number), c.file) << c.number;
    NpcEffects().orbRandom = [] { return 1u; };
    EXPECT_EQ(CloneWeaponFile(15340), "WCX036.mdl");
    NpcEffects().orbRandom = [] { return 4u; };
    EXPECT_EQ(CloneWeaponFile(15340), "WCX035.mdl");
    for (int32_t number : {15299, 15349, 15470, 15491, 15559, 15570, 15001})
        EXPECT_FALSE(IsPlayerCloneNpc(number)) << number;
    for (int32_t number : {15298, 15300, 15348, 15471, 15490, 15560, 15569})
        EXPECT_TRUE(IsPlayerCloneNpc(number)) << number;
}

// A clone monster's model load puts its class weapon in the hand; the add-on goes back to the
// cache with the NPC.
TEST_F(NpcOrbs, AClonesModelLoadTakesItsClassWeapon) {
    WriteMonster(15301, {21, 22});
    folder.Write("datas/mesh/WCK036.mdl", [] {
        AddOnFile f;
        f.texture = "w.dds";
        for (int i = 0; i < 3; ++i) {
            const float p[3] = {float(i), float(i == 1), 0}, nrm[3] = {0, 0, 1};
            PutAddOnPlainVertex(f.vertices, p, nrm, 0, 0);
        }
        f.vertexCount = 3;
        f.indices = {0, 1, 2};
        return WriteAddOnFile(f);
    }());
    SetAddOnManager(new D3DAddOn(dev.device, kRenderModeShader, true));
    NPC1* clone = Make(10002, 15301);
    ASSERT_NE(clone->model, nullptr);
    ASSERT_NE(clone->model->weaponAddOn, nullptr);
    EXPECT_EQ(clone->model->weaponAddOn->name, "WCK036.mdl");
    delete clone;
    EXPECT_EQ(AddOnManager()->CacheSize(), 0u);
    SetAddOnManager(nullptr);
}

// The limb trails follow the bones the model has, in their order (right hand before pelvis),
// and skip the five it lacks; switched off, none is stepped or drawn.
TEST_F(NpcOrbs, LimbTrailsFollowTheBonesTheModelHasAndSkipTheRest) {
    WriteMonster(15002, {21, 22});
    folder.Write("datas/bone/BoneN15002.bon",
                 modelfiles::WriteBon(modeltest::Skeleton({{"Bip01", ""},
                                                           {"Bip01 Pelvis", "Bip01"},
                                                           {"Bip01 R Hand", "Bip01"}})));
    NPC1* boss = Make(10003, 15002, 5, 6);
    ASSERT_NE(boss->model, nullptr);
    fakes::EffectLog log;
    std::vector<std::unique_ptr<fakes::RecordingSprite>> trails;
    for (int i = 0; i < 7; ++i)
        trails.push_back(std::make_unique<fakes::RecordingSprite>(std::to_string(i), &log));
    NpcEffects().limbTrail = [&](int i) { return trails[static_cast<size_t>(i)].get(); };
    boss->OnMessage(ObjectMessageKind::kDraw, 0, 0);  // the bones take their pose
    log.clear();
    boss->EnableLimbTrails();
    boss->DrawLimbTrails();
    EXPECT_EQ(log, (fakes::EffectLog{"sprite-update 2", "sprite-render 2", "sprite-update 6",
                                     "sprite-render 6"}));
    ASSERT_EQ(trails[6]->matrices.size(), 1u);
    const auto& pelvis = boss->model->boneMatrices[boss->model->skeletonRoot->FindByName(
                                                        "Bip01 Pelvis")->index];
    EXPECT_FLOAT_EQ(trails[6]->matrices[0]._41, pelvis._41);
    EXPECT_FLOAT_EQ(trails[6]->matrices[0]._43, pelvis._43);

    log.clear();
    boss->DisableLimbTrails();
    boss->DrawLimbTrails();
    EXPECT_TRUE(log.empty());
    NpcEffects().limbTrail = nullptr;
    delete boss;
}

// NPC 15422 draws its own model effect in the second pass on its own clock, once a pass; other
// NPCs and the first pass do not.
TEST_F(NpcOrbs, OnlyNpc15422DrawsTheSpecialModelInTheSecondPass) {
    WriteMonster(15422, {21, 22});
    WriteMonster(15002, {21, 22});
    NPC1* special = Make(10004, 15422);
    NPC1* other = Make(10005, 15002);
    std::vector<std::pair<OBJECT*, float*>> calls;
    NpcEffects().specialModel = [&](OBJECT* npc, float& time) {
        calls.emplace_back(npc, &time);
        time += 1.0f;
    };
    for (NPC1* n : {special, other})
        for (int pass : {0, 1})
            n->OnMessage(ObjectMessageKind::kDraw, pass, 0);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].first, special);
    EXPECT_EQ(calls[0].second, &special->specialEffectTime);
    special->OnMessage(ObjectMessageKind::kDraw, 1, 0);
    EXPECT_FLOAT_EQ(special->specialEffectTime, 2.0f) << "the clock is the NPC's own and kept";
    NpcEffects().specialModel = nullptr;
    delete special;
    delete other;
}

// NPC 15137's hair strip is on while its motion 29 plays: placed beyond the tail bone's end
// (twice the head-to-tail step further, 1.3 up) on the NPC's world matrix, stepped with its
// orientation and drawn; back on another motion it is off and nothing is drawn.
TEST_F(NpcOrbs, ThePonytailStripFollowsMotion29FromTheTailBone) {
    WriteMonster(15137, {21, 22, 29});
    folder.Write("datas/bone/BoneN15137.bon",
                 modelfiles::WriteBon(modeltest::Skeleton({{"Bip01", ""},
                                                           {"Bip01 Head", "Bip01"},
                                                           {"Bip01 Ponytail1", "Bip01 Head"}})));
    NPC1* girl = Make(10006, 15137, 30, 40);
    ASSERT_NE(girl->model, nullptr);
    fakes::EffectLog log;
    fakes::RecordingSprite strip("hair", &log);
    NpcEffects().hairStrip = [&] { return &strip; };
    girl->OnMessage(ObjectMessageKind::kDraw, 1, 0);
    EXPECT_TRUE(log.empty()) << "the idle motion has no strip";
    ASSERT_TRUE(girl->PlayMotion(29, kPlayLoop));
    girl->shown = 1;  // every bone takes its pose
    girl->OnMessage(ObjectMessageKind::kDraw, 0, 0);
    girl->OnMessage(ObjectMessageKind::kDraw, 1, 0);
    EXPECT_EQ(girl->ponytailOn, 1);
    EXPECT_EQ(log, (fakes::EffectLog{"sprite-update hair", "sprite-render hair"}));
    ASSERT_NE(girl->ponytailRecord, nullptr);
    const auto& bones = girl->model->boneMatrices;
    const auto& h = bones[girl->model->skeletonRoot->FindByName("Bip01 Head")->index];
    const auto& t = bones[girl->model->skeletonRoot->FindByName("Bip01 Ponytail1")->index];
    const auto& placed = girl->ponytailRecord->matrix;
    const auto& w = girl->model->world;
    EXPECT_FLOAT_EQ(placed._41, w._41 + t._41 + 2 * (t._41 - h._41));
    EXPECT_FLOAT_EQ(placed._42, w._42 + t._42 + 2 * (t._42 - h._42) + 1.3f);
    EXPECT_FLOAT_EQ(placed._43, w._43 + t._43 + 2 * (t._43 - h._43));
    ASSERT_EQ(strip.matrices.size(), 1u);
    EXPECT_FLOAT_EQ(strip.matrices[0]._11, girl->model->modelMatrix._11) << "its orientation";

    log.clear();
    ASSERT_TRUE(girl->PlayMotion(21, kPlayLoop));
    girl->OnMessage(ObjectMessageKind::kDraw, 1, 0);
    EXPECT_EQ(girl->ponytailOn, 0);
    EXPECT_EQ(girl->ponytailMotion, nullptr);
    EXPECT_TRUE(log.empty());
    NpcEffects().hairStrip = nullptr;
    delete girl;
}

// NPC 218 on map 4001 trades its attached effect for the war mark of the side holding the
// flag: placed once, 20 below the model, and drawn where it was put (not bound to the model);
// another side only takes the old effect away, and a later effect is the model's again.
TEST_F(NpcOrbs, TheWarMarkStandsTwentyBelowTheNpcOffItsModel) {
    WriteMonster(218, {21, 22});
    NPC1* guard = Make(10007, 218, 30, 40);
    ASSERT_NE(guard->model, nullptr);
    guard->shown = 1;
    NpcEffectLinks& e = NpcEffects();
    int attachedReleased = 0;
    std::vector<int> sides;
    std::vector<float> heights, xs;
    std::vector<bool> onModel;
    static int effect = 0, mark = 0;
    e.createAttached = [](int32_t, int) -> void* { return &effect; };
    e.releaseAttached = [&](void*) { ++attachedReleased; };
    e.drawAttached = [&](void*, OBJECT*, float, bool bound) { onModel.push_back(bound); };
    e.teamMark = [&](int side, const float* world) -> void* {
        sides.push_back(side);
        xs.push_back(world[12]);
        heights.push_back(world[13]);
        return &mark;
    };
    guard->SetEffect(1);
    guard->AttachTeamEffect(2);
    EXPECT_EQ(attachedReleased, 1) << "the earlier effect goes first";
    ASSERT_EQ(sides, (std::vector<int>{2}));
    EXPECT_FLOAT_EQ(xs[0], 30.0f);
    EXPECT_FLOAT_EQ(heights[0], guard->model->world._42 - 20.0f);
    EXPECT_EQ(guard->attachedEffect, &mark);
    guard->OnMessage(ObjectMessageKind::kDraw, 0, 0);
    guard->AttachTeamEffect(0);
    EXPECT_EQ(attachedReleased, 2);
    EXPECT_EQ(guard->attachedEffect, nullptr);
    EXPECT_EQ(sides.size(), 1u) << "no mark for side 0";
    guard->SetEffect(1);
    guard->OnMessage(ObjectMessageKind::kDraw, 0, 0);
    EXPECT_EQ(onModel, (std::vector<bool>{false, true}));
    guard->ClearEffect();
    e.createAttached = nullptr;
    e.releaseAttached = nullptr;
    e.drawAttached = nullptr;
    e.teamMark = nullptr;
    delete guard;
}

// The special pose (1149 sub-kind 2) of values 1 and 2 trades the attached effect for the
// state effect of that value, drawn on the model; other values keep what the NPC wears.
TEST_F(NpcOrbs, TheSpecialPoseWearsItsStateEffectOnTheModel) {
    WriteMonster(15371, {21, 22, 27});
    NPC1* npc = Make(10008, 15371, 30, 40);
    ASSERT_NE(npc->model, nullptr);
    npc->shown = 1;
    NpcEffectLinks& e = NpcEffects();
    static int effect = 0, states[3] = {};
    int released = 0;
    std::vector<bool> onModel;
    e.createAttached = [](int32_t, int) -> void* { return &effect; };
    e.releaseAttached = [&](void*) { ++released; };
    e.drawAttached = [&](void*, OBJECT*, float, bool bound) { onModel.push_back(bound); };
    e.stateEffect = [](int n) -> void* { return n == 1 || n == 2 ? &states[n] : nullptr; };
    const struct {
        int value;
        void* wears;
        int released;
    } cases[] = {{1, &states[1], 1}, {2, &states[2], 1}, {3, &effect, 0}, {0, &effect, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        npc->SetEffect(1);
        released = 0;
        npc->OnMessage(1149, 2, c.value);
        EXPECT_EQ(npc->specialState, c.value);
        EXPECT_EQ(npc->attachedEffect, c.wears);
        EXPECT_EQ(released, c.released);
    }
    npc->OnMessage(1149, 2, 1);
    onModel.clear();
    npc->OnMessage(ObjectMessageKind::kDraw, 0, 0);
    EXPECT_EQ(onModel, (std::vector<bool>{true})) << "bound to the model";
    npc->attachedEffect = nullptr;
    e.createAttached = nullptr;
    e.releaseAttached = nullptr;
    e.drawAttached = nullptr;
    e.stateEffect = nullptr;
    delete npc;
}

// A trap NPC (record type 55) hands the war window its marker: its id, its place one above the
// model, the code of its number and the side byte of its record; its death takes it back, while
// another NPC's death takes nothing.
TEST_F(NpcOrbs, ATrapNpcsMarkerComesWithItAndGoesWithItsDeath) {
    struct Case {
        int32_t number, code;
    } cases[] = {{15457, 11}, {15459, 33}, {15461, 55}, {15456, 255}, {15462, 255}};
    std::vector<NpcWarMarker> added;
    std::vector<int32_t> removed;
    NpcInterface().addWarMarker = [&](const NpcWarMarker& m) { added.push_back(m); };
    NpcInterface().removeWarMarker = [&](int32_t id) { removed.push_back(id); };
    int32_t id = 10010;
    for (const Case& c : cases) {
        WriteMonster(c.number, {21, 22});
        NPC1* trap = Make(id, c.number, 12, -7);
        NpcRecordEntry* rec = TheCharParser().NpcEntry(id);
        ASSERT_NE(rec, nullptr);
        const int32_t type = 55, sideWord = 0x0302;
        std::memcpy(rec->record + 60, &type, 4);
        std::memcpy(rec->record + 64, &sideWord, 4);
        added.clear();
        trap->AddWarMapMarker();
        ASSERT_EQ(added.size(), 1u) << c.number;
        EXPECT_EQ(added[0].id, id);
        EXPECT_EQ(added[0].code, c.code) << c.number;
        EXPECT_EQ(added[0].side, 2);
        EXPECT_FLOAT_EQ(added[0].x, 12.0f);
        EXPECT_FLOAT_EQ(added[0].y, trap->Position().y + 1.0f);
        EXPECT_FLOAT_EQ(added[0].z, -7.0f);
        trap->OnMessage(NpcMessage::kDie, 0, 0);
        EXPECT_EQ(removed, (std::vector<int32_t>{id})) << c.number;
        removed.clear();
        const int32_t plain = 0;
        std::memcpy(rec->record + 60, &plain, 4);
        delete trap;
        ++id;
    }
    NPC1* other = Make(id, 15001);
    other->OnMessage(NpcMessage::kDie, 0, 0);
    EXPECT_TRUE(removed.empty()) << "not a trap NPC";
    delete other;
    NpcInterface().addWarMarker = nullptr;
    NpcInterface().removeWarMarker = nullptr;
}

}  // namespace
