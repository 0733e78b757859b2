// The effects of a fight made through the effect manager: the direction between two objects and
// the admission of skill effects, the hit marks and the weapon-letter rule, the arena's swing
// ids, the ids without resources, the explosions over shared frames, the fire ball's flight and
// hit, and the meditation ring and the protective burst.
#include <cstring>
#include <memory>

#include "EffectTestPlayer.h"
#include "EffectKindsFixture.h"
#include "character/Pinokio.h"
#include "character/PinokioFight.h"
#include "effect/CAloneDirEffect.h"
#include "effect/CEffectManager.h"
#include "effect/CFarAttackEffect.h"
#include "effect/CParticleEffect.h"
#include "effect/EffectResourceTables.h"
#include "effect/FxFileWriter.h"
#include "effect/MartialArtAuras.h"
#include "framework/FrameClock.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "framework/OptionsRecord.h"
#include "model/ASEModel.h"
#include "model/AseFileWriter.h"
#include "net/CombatMessages.h"
#include "world/map/MapNumbers.h"

namespace {

namespace gfx = platform::gfx;
using effecttest::EffectKinds;
namespace fs = std::filesystem;

// An object of a chosen class at a place: it answers the gone query, its world matrix (0 and 1)
// or position, and records the hits it takes.
class Thing final : public OBJECT {
public:
    Thing(int32_t cls, float x, float z) : OBJECT(cls, false) {
        layer = kNoLayer;
        MoveTo(x, z);
    }
    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override {
        if (kind == ObjectMessageKind::kDrawStateQuery)
            return gone;
        if (kind == ObjectMessageKind::kPositionQuery) {
            if (param == 0 || param == 1)
                return reinterpret_cast<intptr_t>(&world);
            auto* p = reinterpret_cast<float*>(param);
            p[0] = world._41, p[1] = world._42, p[2] = world._43;
            return 1;
        }
        if (kind == CombatMessage::kRangedHit) {
            const auto* hit = reinterpret_cast<const TechniqueHitRecord*>(param);
            const auto* detail = reinterpret_cast<const HitDetail*>(extra);
            hits.push_back(hit ? hit->value : -1);
            attackers.push_back(detail ? detail->userSlot : -1);
        }
        return 0;
    }
    void MoveTo(float x, float z) { world._41 = x, world._43 = z; }
    gfx::D3DXMATRIX world{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    intptr_t gone = 0;
    std::vector<int32_t> hits, attackers;
};

// A model of 100 frames at 30 frames a second, 160 ticks a frame (3.33 s).
CASEModel* FramesModel() {
    asefile::Node n;
    n.name = "Mark";
    n.vertices = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}};
    n.faces = {{0, 1, 2, 0, false}};
    asefile::Scene s;
    s.nodes = {n};
    auto* m = new CASEModel;
    m->LoadText(asefile::WriteAseModel(s));
    return m;
}

using Player = effect_test::TestPlayer;

bool g_shown = true;
bool Shown(OBJECT*) {
    return g_shown;
}

struct CombatEffects : EffectKinds {
    void SetUp() override {
        EffectKinds::SetUp();
        ResetObjectListForTests();
        ResetEffectAdmissionForTests();
        Options().bSkillEffects = 1;
        g_shown = true;
        SetMapNumber(1);
        CreateEffectManager();
        ASSERT_NE(TheEffectManager(), nullptr);
    }
    void TearDown() override {
        for (int cls : {46, 47, 49, 51})
            SetBoundVisibilityQuery(cls, nullptr);
        SetLocalPlayer(nullptr);
        GetFrameClock().deltaSeconds = 0;
        SetMapNumber(0);
        for (int i = 0; i < kObjectListSize; ++i)
            if (auto* e = dynamic_cast<CObjectInterface*>(ObjectAt(i)))
                delete e;
        BroadcastObjectMessage(ObjectMessageKind::kDumpOrDestroy, 0, kDestroyExtra);
        ReturnEffectRegistryHolds();
        EXPECT_EQ(LiveEffectObjects(), 0);
        ResetEffectAdmissionForTests();
        ResetObjectListForTests();
        EffectKinds::TearDown();
    }
    static EffectObject* Make(EffectKind kind, int32_t owner, int32_t target = -1, int32_t id = 0) {
        EffectCreation c;
        c.kind = kind;
        c.owner = owner;
        c.target = target;
        c.id = id;
        return TheEffectManager()->Create(c);
    }
    static OBJECT* AsObject(EffectObject* e) { return dynamic_cast<OBJECT*>(e); }
    // True while the effect still holds its slot.
    static bool Alive(EffectObject* e, int slot) {
        return IsLiveEffect(e) && ObjectAt(slot) == AsObject(e);
    }
    static void Draw(EffectObject* e) { AsObject(e)->OnMessage(ObjectMessageKind::kDraw, 0, 0); }
    void Put(const std::string& below, const std::string& text) {
        fs::create_directories((install / below).parent_path());
        std::ofstream(install / below, std::ios::binary) << text;
        platform::fs::InvalidateCache();
    }
    // The registry's index with a model and a composite in one section.
    void Index(const std::string& section, int32_t modelId, int32_t fxId = 0) {
        Put("datas/effect/amd/tri.amd", [] {
            asefile::Node n;
            n.vertices = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}};
            n.faces = {{0, 1, 2, 0, false}};
            asefile::Scene s;
            s.nodes = {n};
            return asefile::WriteAseModel(s);
        }());
        FxmFields f;
        FxmObjectFields mesh;
        mesh.mesh = true;
        mesh.file = "..\\datas\\effect\\amd\\tri.amd";
        mesh.followBone = "NONE";
        f.objects = {mesh};
        Put("datas/FX/glow.fxm", WriteFxmFile(f));
        std::string text = "<" + section + ">\n" + std::to_string(modelId) + " tri.amd\n";
        if (fxId)
            text += std::to_string(fxId) + " glow.fxm\n";
        Put("datas/effect/fxIndex.txt", text);
        FX::CFXResource::GetInstance().ReadIndex("..\\datas\\effect\\fxIndex.txt");
    }
};

TEST_F(CombatEffects, TheDirectionTurnsFromTheSecondObjectTowardsTheFirst) {
    gfx::D3DXMATRIX a, b;
    gfx::D3DXMatrixTranslation(&a, 10, 0, 0);
    gfx::D3DXMatrixTranslation(&b, 0, 0, 0);
    const gfx::D3DXMATRIX d = DirectionMatrix(a, b);
    EXPECT_FLOAT_EQ(d._31, 1);  // forward along x
    EXPECT_FLOAT_EQ(d._33, 0);
    EXPECT_FLOAT_EQ(d._11, 0);  // side (f.z, 0, -f.x)
    EXPECT_FLOAT_EQ(d._13, -1);
    EXPECT_FLOAT_EQ(d._22, 1);
    EXPECT_FLOAT_EQ(d._41, 0) << "no translation";
    EXPECT_FLOAT_EQ(d._44, 1);
    const gfx::D3DXMATRIX same = DirectionMatrix(a, a);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ((&same._11)[i], (i % 5 == 0) ? 1.0f : 0.0f) << i;
}

TEST_F(CombatEffects, SkillEffectsOfTheOwnGuildAndPartyAreExemptAndOthersAdmitted) {
    Pinokio own, guildmate, partner, near, far;
    own.m_guildId = guildmate.m_guildId = 12;
    partner.objectId = 77;
    near.m_position = {10, 0, 0};
    far.m_position = {100, 0, 0};
    guildmate.m_position = partner.m_position = {300, 0, 0};
    Player local;
    local.object = &own;
    SetLocalPlayer(&local);
    auto saved = PinokioFight().isPartyMember;
    PinokioFight().isPartyMember = [](int32_t id) { return id == 77; };
    Thing farNpc(ObjectClassId::kNpc, 100, 0);
    struct Case {
        OBJECT* source;
        bool admitted, exempt;
    };
    for (const Case& c : {Case{&own, true, true}, Case{&guildmate, true, true},
                          Case{&partner, true, true}, Case{&near, true, false},
                          Case{&far, false, false}, Case{&farNpc, false, false}}) {
        SCOPED_TRACE(c.source->slotIndex);
        std::unique_ptr<EffectAdmission> token(AdmitSkillEffect(c.source->slotIndex));
        EXPECT_EQ(token != nullptr, c.admitted);
        if (token) {
            EXPECT_EQ(token->Exempt(), c.exempt);
            token->Release();
        }
    }
    // Without a guild nobody shares one.
    own.m_guildId = guildmate.m_guildId = 0;
    EXPECT_EQ(AdmitSkillEffect(guildmate.slotIndex), nullptr);
    PinokioFight().isPartyMember = saved;
    // The characters ask for the local player as they go; it goes before they do.
    SetLocalPlayer(nullptr);
}

TEST_F(CombatEffects, HitMarksPlayTheirKindsModelOnceAndEndWithTheirObjects) {
    EffectResourceTableSet& t = EffectTables();
    for (CASEModel** m : {&t.normalHit, &t.normalMonsterHit, &t.criticalHit}) {
        DeleteEffectModel(*m);
        *m = FramesModel();
    }
    Thing struck(ObjectClassId::kNpc, 0, 0), attacker(ObjectClassId::kPlayerCharacter, 5, 0);
    struct Case {
        int32_t kind;
        CASEModel* model;
    };
    for (const Case& c : {Case{0, t.normalHit}, Case{1, t.criticalHit}, Case{2, t.normalMonsterHit},
                          Case{3, t.normalHit}}) {
        SCOPED_TRACE(c.kind);
        auto* mark = dynamic_cast<CHitMark*>(
            Make(EffectKind::kHitMark, struck.slotIndex, attacker.slotIndex, c.kind));
        ASSERT_NE(mark, nullptr);
        EXPECT_EQ(mark->classId, EffectClass::kHitMark);
        EXPECT_EQ(mark->model, c.model);
        delete mark;
    }
    // Played once (3.33 s): alive after three seconds, gone at the draw after the fourth.
    GetFrameClock().deltaSeconds = 1.0f;
    EffectObject* mark = Make(EffectKind::kHitMark, struck.slotIndex, attacker.slotIndex, 0);
    const int slot = AsObject(mark)->slotIndex;
    for (int i = 0; i < 3; ++i) {
        RunUpdatePass();
        Draw(mark);
        ASSERT_TRUE(Alive(mark, slot)) << i;
    }
    RunUpdatePass();
    Draw(mark);
    EXPECT_FALSE(Alive(mark, slot));
    // The attacker leaves: gone at the next update.
    auto* leaving = new Thing(ObjectClassId::kPlayerCharacter, 5, 0);
    EffectObject* second = Make(EffectKind::kHitMark, struck.slotIndex, leaving->slotIndex, 0);
    const int secondSlot = AsObject(second)->slotIndex;
    delete leaving;
    RunUpdatePass();
    EXPECT_FALSE(Alive(second, secondSlot));
    // A slot past the table is refused with its line and removed at the first update.
    EffectObject* over = Make(EffectKind::kHitMark, 10000, attacker.slotIndex, 0);
    EXPECT_TRUE(over->ConstructionFailed());
    RunUpdatePass();
    EXPECT_FALSE(IsLiveEffect(over));
    int logged = 0;
    for (const std::string& line : scratch.Lines("Install/client/test.log"))
        logged += line.find("hitmark  source over : 10000 ") != std::string::npos;
    EXPECT_EQ(logged, 1);
}

TEST_F(CombatEffects, TheWeaponLetterModelFollowsTheWeaponAndTheMarkKind) {
    EffectResourceTableSet& t = EffectTables();
    for (int i = 0; i < kHitWeaponLetters; ++i)
        for (CASEModel** m : {&t.yohwa[i], &t.yohwaF[i], &t.yohwaS[i], &t.weaponCraft[i]}) {
            DeleteEffectModel(*m);
            *m = FramesModel();
        }
    struct Case {
        int weapon, kind;
        int32_t map;
        bool armed, struckPlayer;
        CASEModel* expected;
    };
    const Case cases[] = {
        {1, 1, 1, true, false, t.yohwa[0]},       {6, 2, 1, true, false, t.yohwaF[5]},
        {3, 3, 1, true, false, t.yohwaS[2]},      {4, 4, 1, true, false, t.weaponCraft[3]},
        {2, 5, 1, true, false, nullptr},          {0, 1, 1, true, false, nullptr},
        {7, 1, 1, true, false, nullptr},          {1, 1, 8001, true, false, nullptr},
        {1, 1, 1, false, false, nullptr},         {1, 1, 1, true, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.weapon << " " << c.kind << " " << c.map);
        EXPECT_EQ(YohwaModel(c.weapon, c.kind, c.map, c.armed, c.struckPlayer), c.expected);
    }
    // A mark that got no model has nothing to show: it goes at once, not when its objects do.
    Thing struck(ObjectClassId::kPlayerCharacter, 0, 0);
    Pinokio attacker;
    EffectObject* bare = Make(EffectKind::kYohwaHitMark, struck.slotIndex, attacker.slotIndex);
    ASSERT_NE(bare, nullptr);
    EXPECT_FALSE(bare->ConstructionFailed());
    const int slot = AsObject(bare)->slotIndex;
    RunUpdatePass();
    EXPECT_FALSE(Alive(bare, slot));
}

TEST_F(CombatEffects, TheArenaSwingsUseTheirTablesIds) {
    struct Case {
        int32_t map, id, used;
    };
    for (const Case& c : {Case{8001, 1530512, 110402}, Case{8001, 1530528, 1530528},
                          Case{8001, 1529812, 120302}, Case{8001, 1529912, 1529912},
                          Case{8001, 1556512, 900103}, Case{8001, 1556912, 940102},
                          Case{1, 1530512, 1530512}}) {
        SCOPED_TRACE(c.id);
        SetMapNumber(c.map);
        EXPECT_EQ(ArenaEffectId(c.id), c.used);
    }
}

// An id the registry does not know joins the missing list once: the first creator gets an effect
// that removes itself, the next ones nothing.
TEST_F(CombatEffects, AnIdWithoutResourcesJoinsTheMissingListOnce) {
    Thing struck(ObjectClassId::kPlayerCharacter, 0, 0);
    for (EffectKind kind : {EffectKind::kMugongHit, EffectKind::kSpAtkDamage}) {
        const int32_t id = kind == EffectKind::kMugongHit ? 777 : 778;
        SCOPED_TRACE(id);
        EXPECT_FALSE(TheEffectManager()->IsMissingEffect(id));
        EffectObject* first = Make(kind, struck.slotIndex, -1, id);
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(first->ConstructionFailed());
        EXPECT_TRUE(TheEffectManager()->IsMissingEffect(id));
        EXPECT_EQ(Make(kind, struck.slotIndex, -1, id), nullptr);
        RunUpdatePass();
        EXPECT_FALSE(IsLiveEffect(first));
    }
}

// The explosion table: the skill shots' frames, else the other players' section's model, then
// its composite, else nothing.
TEST_F(CombatEffects, ExplosionsComeFromTheTableThenTheModelThenTheComposite) {
    EXPECT_EQ(ExplosionRow(1), 21);
    EXPECT_EQ(ExplosionRow(410302), 31);
    EXPECT_EQ(ExplosionRow(520403), 3);
    EXPECT_EQ(ExplosionRow(0), -1);
    Index("mugong_ase_other_pc", 900, 901);
    Thing struck(ObjectClassId::kNpc, 0, 0);
    auto* plain = dynamic_cast<CSpAtkDamage*>(Make(EffectKind::kSpAtkDamage, struck.slotIndex, -1, 1));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->billboard, EffectTables().billboards[21]);
    EXPECT_NE(plain->particles, nullptr);
    auto* byModel = dynamic_cast<CSpAtkDamage*>(Make(EffectKind::kSpAtkDamage, struck.slotIndex, -1, 900));
    ASSERT_NE(byModel, nullptr);
    EXPECT_NE(byModel->model, nullptr);
    EXPECT_EQ(byModel->fx, nullptr);
    auto* byFx = dynamic_cast<CSpAtkDamage*>(Make(EffectKind::kSpAtkDamage, struck.slotIndex, -1, 901));
    ASSERT_NE(byFx, nullptr);
    EXPECT_EQ(byFx->model, nullptr);
    EXPECT_NE(byFx->fx, nullptr);
    EXPECT_FALSE(byFx->ConstructionFailed());
}

// Two explosions of one kind share its frames but each keeps its own clock: each ends 3 s after
// its own start.
TEST_F(CombatEffects, OverlappingExplosionsEndIndependently) {
    Thing struck(ObjectClassId::kNpc, 0, 0);
    GetFrameClock().deltaSeconds = 0.5f;
    EffectObject* first = Make(EffectKind::kSpAtkDamage, struck.slotIndex, -1, 400101);
    const int a = AsObject(first)->slotIndex;
    RunUpdatePass();
    RunUpdatePass();
    EffectObject* second = Make(EffectKind::kSpAtkDamage, struck.slotIndex, -1, 400101);
    const int b = AsObject(second)->slotIndex;
    int firstEnd = 0, secondEnd = 0;
    for (int pass = 3; pass <= 12 && (!firstEnd || !secondEnd); ++pass) {
        RunUpdatePass();
        if (!firstEnd && !Alive(first, a))
            firstEnd = pass;
        if (!secondEnd && !Alive(second, b))
            secondEnd = pass;
    }
    EXPECT_EQ(firstEnd, 6);   // 3 s at 0.5 s a pass
    EXPECT_EQ(secondEnd, 8);  // begun two passes later
}

// A step arrives closer than 1.5 or past the aim on an axis it moves along; it grows by its
// increment at every call.
TEST_F(CombatEffects, TheStepArrivesNearOrPastTheAim) {
    Thing caster(ObjectClassId::kNpc, 0, 0), target(ObjectClassId::kNpc, 60, 0);
    auto* ball = dynamic_cast<CEffectFireBall*>(
        Make(EffectKind::kFireBall, caster.slotIndex, target.slotIndex, 0));
    ASSERT_NE(ball, nullptr);
    gfx::D3DXVECTOR3 out(0, 0, 0);
    float d = 0;
    EXPECT_TRUE(ball->StepTowards({0, 0, 0}, {1, 1, 0}, out, d, 3.4f));
    EXPECT_NEAR(d, 1.4142f, 1e-3);
    // Straight along x: the z axis does not move and is not a passed test.
    EXPECT_FALSE(ball->StepTowards({0, 0, 0}, {30, 0, 0}, out, d, 3.4f));
    EXPECT_FLOAT_EQ(out.x, 3.4f);
    EXPECT_FALSE(ball->StepTowards(out, {30, 0, 0}, out, d, 3.4f));
    EXPECT_FLOAT_EQ(out.x, 3.4f + 6.8f) << "the step grows";
    // The aim moved behind the ball on x: arrived, and the signs are taken afresh.
    EXPECT_TRUE(ball->StepTowards({20, 0, 0}, {10, 0, 5}, out, d, 3.4f));
    EXPECT_EQ(ball->captureSigns, 1);
}

// The fire ball homes on its target and hands it the record at arrival, in the same time at 30
// and at 60 frames a second; its caster gone, it ends without a hit; its caster hidden, the hit
// arrives at once.
TEST_F(CombatEffects, TheFireBallHomesAndDeliversItsRecord) {
    SetBoundVisibilityQuery(ObjectClassId::kNpc, &Shown);
    auto fly = [](EffectObject* ball, float dt, Thing* mover = nullptr) {
        GetFrameClock().deltaSeconds = dt;
        const int slot = AsObject(ball)->slotIndex;
        int frames = 0;
        while (Alive(ball, slot) && frames < 1000) {
            RunUpdatePass();
            if (Alive(ball, slot))
                Draw(ball);
            if (mover && frames == 5)
                mover->MoveTo(80, 20);
            ++frames;
        }
        return frames * dt;
    };
    auto shoot = [&](Thing& caster, Thing& target, int32_t damage) {
        EffectObject* ball = Make(EffectKind::kFireBall, caster.slotIndex, target.slotIndex, 0);
        EffectInitRecord record;
        record.value = damage;
        record.targetSlot = target.slotIndex;
        ball->Message(ObjectMessageKind::kInit, reinterpret_cast<intptr_t>(&record));
        return ball;
    };
    Thing caster(ObjectClassId::kNpc, 0, 0);
    float seconds[2] = {};
    for (int rate = 0; rate < 2; ++rate) {
        Thing target(ObjectClassId::kNpc, 60, 0);
        EffectObject* ball = shoot(caster, target, 40 + rate);
        EXPECT_EQ(AsObject(ball)->classId, EffectClass::kFireBall);
        seconds[rate] = fly(ball, rate == 0 ? 1.0f / 30.0f : 1.0f / 60.0f, &target);
        EXPECT_EQ(target.hits, std::vector<int32_t>{40 + rate});
        EXPECT_EQ(target.attackers, std::vector<int32_t>{caster.slotIndex});
    }
    EXPECT_NEAR(seconds[0], seconds[1], 1.5f / 30.0f) << "the flight does not follow the frame rate";
    EXPECT_GT(seconds[1], 0.1f);

    Thing target(ObjectClassId::kNpc, 60, 0);
    auto* gone = new Thing(ObjectClassId::kNpc, 0, 0);
    EffectObject* orphan = shoot(*gone, target, 5);
    const int orphanSlot = AsObject(orphan)->slotIndex;
    GetFrameClock().deltaSeconds = 1.0f / 60.0f;
    RunUpdatePass();
    Draw(orphan);
    delete gone;
    RunUpdatePass();
    EXPECT_FALSE(Alive(orphan, orphanSlot));
    EXPECT_TRUE(target.hits.empty());

    EffectObject* hiddenBall = shoot(caster, target, 6);
    g_shown = false;
    RunUpdatePass();
    Draw(hiddenBall);
    EXPECT_EQ(target.hits, std::vector<int32_t>{6}) << "delivered at the first draw";
}

// The ring stays where meditation began; after the model's first pass it repeats from tick
// 11200, so its opening plays only once.
TEST_F(CombatEffects, TheMeditationRingStaysWhereItBeganAndRepeatsItsLoop) {
    BodyEffectEntry& wungi = EffectTables().body[0];
    DeleteEffectModel(wungi.model);
    wungi.model = FramesModel();
    Thing meditating(ObjectClassId::kPlayerCharacter, 30, 40);
    auto* ring = dynamic_cast<CWoonGiJoSik*>(Make(EffectKind::kMeditation, meditating.slotIndex));
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(ring->classId, EffectClass::kWoonGiJoSik);
    meditating.MoveTo(90, 0);
    GetFrameClock().deltaSeconds = 3.0f;  // 14400 of its 16000 ticks
    RunUpdatePass();
    EXPECT_FLOAT_EQ(ring->playTime, 14400);
    EXPECT_FLOAT_EQ(ring->matrices[0]._41, 30) << "it does not follow its character";
    EXPECT_FLOAT_EQ(ring->particles->matrix._43, 40);
    GetFrameClock().deltaSeconds = 1.0f;
    RunUpdatePass();
    EXPECT_FLOAT_EQ(ring->playTime, kMeditationRepeatTick);
    EXPECT_TRUE(ring->playing);
    GetFrameClock().deltaSeconds = 0.5f;
    RunUpdatePass();
    EXPECT_FLOAT_EQ(ring->playTime, kMeditationRepeatTick + 2400);
    // Past the table: refused, removed at the first update.
    EffectObject* over = Make(EffectKind::kMeditation, 10000);
    EXPECT_TRUE(over->ConstructionFailed());
    RunUpdatePass();
    EXPECT_FALSE(IsLiveEffect(over));
}

// The protective burst goes at its next draw when its target leaves, while its source stays;
// without its model nothing starts.
TEST_F(CombatEffects, TheProtectiveBurstGoesWithItsTarget) {
    Index("gigong_ase_enemy", 16);
    Thing source(ObjectClassId::kNpc, 0, 0);
    auto* target = new Thing(ObjectClassId::kPlayerCharacter, 10, 0);
    EffectObject* burst = Make(EffectKind::kHoSinGangGi, source.slotIndex, target->slotIndex, 16);
    ASSERT_FALSE(burst->ConstructionFailed());
    const int slot = AsObject(burst)->slotIndex;
    GetFrameClock().deltaSeconds = 0.1f;
    RunUpdatePass();
    Draw(burst);
    ASSERT_TRUE(Alive(burst, slot));
    delete target;
    RunUpdatePass();
    ASSERT_TRUE(Alive(burst, slot)) << "the update tests only the source";
    Draw(burst);
    EXPECT_FALSE(Alive(burst, slot));

    EffectObject* missing = Make(EffectKind::kHoSinGangGi, source.slotIndex, -1, 17);
    EXPECT_TRUE(missing->ConstructionFailed());
    RunUpdatePass();
    EXPECT_FALSE(IsLiveEffect(missing));
}

}  // namespace
