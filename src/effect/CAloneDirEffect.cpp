/*
 * Plays short effects on an object, some of them turned by where a second object stands. A
 * constructor reads the objects' matrices, finds a shared model or makes an fx of its own, and
 * clears constructionFailed_ as its last step, so an early return leaves an effect that its next
 * Update or Render removes. Update advances the time and, except for the travelling model, then
 * reads the followed object's matrix for the next frame; Render draws, and either may end the
 * effect. Objects are held by slot number and looked up at each use, because they can leave
 * between frames.
 */
#include "effect/CAloneDirEffect.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "character/CharacterEffects.h"
#include "character/Pinokio.h"
#include "character/PinokioFight.h"
#include "effect/CEffectManager.h"
#include "effect/CFXManager.h"
#include "effect/CFXResource.h"
#include "effect/CParticleEffect.h"
#include "effect/EffectResourceTables.h"
#include "framework/FrameClock.h"
#include "framework/GameGlobals.h"
#include "framework/Log.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "model/ASEModel.h"
#include "model/D3DModel.h"
#include "world/map/MapNumbers.h"

namespace gfx = platform::gfx;
using namespace EffectActors;

namespace {

constexpr int32_t kArenaMap = 8001;
constexpr int kNpcPatternState = 15;

// A model without meshes counts as no model. For the skill effects this is what makes them fall
// back to an fx.
bool Usable(const CASEModel* model) {
    return model && model->MeshCount() > 0;
}

int NoHitMarkKind(OBJECT*) {
    return 0;
}
// One query serves all marks and is never null, because SetHitMarkKindQuery puts this default back
// when given null. The default answers 0, a kind for which YohwaModel has no model.
HitMarkKindQuery g_hitMarkKind = &NoHitMarkKind;

// Takes the pointer by reference and nulls it, so a second call does nothing. Release comes before
// delete because it still needs the object.
void ReleaseFx(CFXManager*& fx) {
    if (fx) {
        fx->Release();
        delete fx;
        fx = nullptr;
    }
}

void MarkMissing(int32_t id) {
    if (CEffectManager* m = TheEffectManager())
        m->AddMissingEffect(id);
}

// Asks only for an object of the right class in the slot. Present is stricter: the object must
// also answer the draw state query with 0.
bool ExistsAsCreature(int32_t slot) {
    OBJECT* o = InSlot(slot);
    return o && IsCreature(o);
}

bool Present(int32_t slot) {
    OBJECT* o = InSlot(slot);
    return o && o->OnMessage(ObjectMessageKind::kDrawStateQuery, 0, 0) == 0 && IsCreature(o);
}

float FrameSeconds() {
    return GetFrameClock().deltaSeconds;
}

// The definition is shared between effects, so the placement goes into this effect's own instance,
// and it must be there before Update runs on that instance.
void AdvanceParticles(CParticleEffect* def, CPART_DATA* instance, const gfx::D3DXMATRIX& at) {
    if (!def || !instance)
        return;
    instance->matrix = at;
    def->Update(*instance, FrameSeconds());
}

void DrawParticles(CParticleEffect* def, CPART_DATA* instance) {
    if (def && instance)
        def->Render(*instance);
}

}  // namespace

namespace EffectActors {

const gfx::D3DXMATRIX kIdentity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);

OBJECT* InSlot(int32_t slot) {
    // Slots outside 0..9999 end here as null, so the callers can pass an unchecked or negative
    // slot and need to handle only the empty case.
    return slot >= 0 && slot <= kMaxSlot ? ObjectAt(slot) : nullptr;
}

// The object must not be null; the callers test the slot first.
bool IsCreature(const OBJECT* o) {
    const int32_t c = o->classId;
    return c == ObjectClassId::kNpc || c == ObjectClassId::kPet ||
           c == ObjectClassId::kPlayerCharacter;
}

gfx::D3DXMATRIX WorldOf(int32_t slot) {
    OBJECT* o = InSlot(slot);
    // The message answers with a pointer packed into its integer result, 0 meaning no matrix. The
    // matrix is copied out, so no caller keeps a pointer into an object that may go away.
    const auto* m = o ? reinterpret_cast<const gfx::D3DXMATRIX*>(
                            o->OnMessage(ObjectMessageKind::kPositionQuery, 0, 0))
                      : nullptr;
    return m ? *m : kIdentity;
}

gfx::D3DXMATRIX SecondOf(int32_t slot) {
    OBJECT* o = InSlot(slot);
    const auto* m = o ? reinterpret_cast<const gfx::D3DXMATRIX*>(
                            o->OnMessage(ObjectMessageKind::kPositionQuery, 1, 0))
                      : nullptr;
    return m ? *m : kIdentity;
}

ModelInstance* InstanceOf(OBJECT* o) {
    return o ? reinterpret_cast<ModelInstance*>(o->OnMessage(PinokioMessage::kInstanceQuery, 0, 0))
             : nullptr;
}

bool BoneMatrix(const ModelInstance* instance, const char* name, gfx::D3DXMATRIX& out) {
    const auto* m = FindBoneMatrix(instance, name);
    if (!m)
        return false;
    out = *m;
    // Only the position of the instance is added, not its rotation: a bone at (1, 2, 0) of an
    // instance at (10, 0, 5) comes out at (11, 2, 5). When the bone is not found, out is left
    // untouched.
    out._41 += instance->world._41;
    out._42 += instance->world._42;
    out._43 += instance->world._43;
    return true;
}

}  // namespace EffectActors

// Forward is the unit vector from b to a, and side is forward turned a quarter in the ground
// plane. With a at (3, 0, 4) and b at the origin the length is 5, forward is (0.6, 0, 0.8) and
// side is (0.8, 0, -0.6). The up row stays (0, 1, 0) even when forward is tilted.
gfx::D3DXMATRIX DirectionMatrix(const gfx::D3DXMATRIX& a, const gfx::D3DXMATRIX& b) {
    const float dx = a._41 - b._41, dy = a._42 - b._42, dz = a._43 - b._43;
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Written as a negated test so that a length that is not a number also gives the identity,
    // besides guarding the divisions below.
    if (!(length > 0.0f))
        return kIdentity;
    const gfx::D3DXVECTOR3 f(dx / length, dy / length, dz / length);
    float sx = f.z, sz = -f.x;
    const float sl = std::sqrt(sx * sx + sz * sz);
    if (sl > 0.0f)
        sx /= sl, sz /= sl;
    else
        sx = 1, sz = 0;  // straight above or below: any side will do
    return gfx::D3DXMATRIX(sx, 0, sz, 0, 0, 1, 0, 0, f.x, f.y, f.z, 0, 0, 0, 0, 1);
}

// The caller owns the result; the effects keep it in admission, and their base destructor releases
// and deletes it. An empty slot is refused like a distant object would be: with null.
EffectAdmission* AdmitSkillEffect(int32_t slot) {
    OBJECT* o = InSlot(slot);
    if (!o)
        return nullptr;
    if (auto* p = dynamic_cast<Pinokio*>(o)) {
        OBJECT* own = LocalPlayer() ? LocalPlayer()->PlayerObject() : nullptr;
        const auto* ownCharacter = dynamic_cast<const Pinokio*>(own);
        // Guild id 0 means no guild, so two characters without one do not count as members of the
        // same guild.
        const bool guild = ownCharacter && p->m_guildId != 0 && p->m_guildId == ownCharacter->m_guildId;
        const bool party = PinokioFight().isPartyMember && PinokioFight().isPartyMember(p->objectId);
        // The exempt ones get an admission made directly, without asking AdmitEffectAt about their
        // position.
        if (o == own || guild || party)
            return new EffectAdmission(1);
        return AdmitEffectAt(p->m_position.x, p->m_position.y, p->m_position.z);
    }
    const gfx::D3DXVECTOR3 at = Position(WorldOf(slot));
    return AdmitEffectAt(at.x, at.y, at.z);
}

// Splits the id into a number (id / 100) and two last digits. The number is looked up and the
// digits are dropped, except that ids ending in 28 pass unchanged, as do numbers found in no
// table. On the arena map 1530601 gives 15306, which is the third entry of the row starting at
// 15304, so the result is 110502.
int32_t ArenaEffectId(int32_t id) {
    if (GetMapNumber() != kArenaMap || id % 100 == 28)
        return id;
    const int32_t npc = id / 100;
    struct Row {
        int32_t first, last;
        int32_t ids[5];
    };
    // Each row must cover exactly five numbers, since the offset from first indexes ids without a
    // further check.
    static const Row kRows[] = {
        {15304, 15308, {110302, 110402, 110502, 110602, 110702}},
        {15309, 15313, {220302, 220402, 220502, 220602, 220702}},
        {15314, 15318, {210302, 210402, 210502, 210602, 210702}},
        {15319, 15323, {310302, 310402, 310502, 310602, 310702}},
        {15324, 15328, {320302, 320402, 320502, 320602, 320702}},
        {15329, 15333, {810302, 810402, 810502, 810602, 810702}},
        {15334, 15338, {820302, 820402, 820502, 820602, 820702}},
        {15471, 15475, {510302, 510402, 510502, 510602, 510702}},
        {15476, 15480, {520302, 520402, 520502, 520602, 520702}},
    };
    // The first row skips 15299.
    static const int32_t kFirst[5] = {15298, 15300, 15301, 15302, 15303};
    static const int32_t kFirstIds[5] = {120302, 120402, 120502, 120602, 120702};
    // These numbers have a gap, so they are matched one by one instead of by offset: 15300 is the
    // second entry and gives 120402.
    for (int i = 0; i < 5; ++i)
        if (npc == kFirst[i])
            return kFirstIds[i];
    for (const Row& r : kRows)
        if (npc >= r.first && npc <= r.last)
            return r.ids[npc - r.first];
    switch (npc) {
        case 15560:
        case 15565:
            return 900103;
        case 15561: return 910603;
        case 15562: return 910701;
        case 15563: return 910703;
        case 15564: return 930102;
        case 15566: return 920603;
        case 15567: return 920701;
        case 15568: return 920703;
        case 15569: return 940102;
        default:
            return id;
    }
}

// -- the base ---------------------------------------------------------------------------------

CAloneDirEffect::CAloneDirEffect()
    : reference(kIdentity), firstWorld(kIdentity), secondWorld(kIdentity), direction(kIdentity) {
    layer = kEffectLayer;
    boundIndex = kAloneUnbound;
}

// Frees what the base holds for each effect. An fx is released by the destructor of the class that
// has one, and the models and particle definitions are shared, so they are left alone.
CAloneDirEffect::~CAloneDirEffect() {
    if (admission) {
        admission->Release();
        delete admission;
    }
    delete particles;
}

// Without a usable model this returns with the playing flag unchanged, so a caller that waits for
// the end of play has to deal with that case itself, as CHitMark::Update does.
void CAloneDirEffect::AdvanceOnce(CASEModel* model) {
    if (!Usable(model))
        return;
    float dt = FrameSeconds();
    bool loop = false;
    float restart = 0, rate = 30;
    model->AdvanceTime(dt, play.playTime, play.playing, loop, restart, rate);
}

// -- CHitMark ---------------------------------------------------------------------------------

CHitMark::CHitMark(int32_t struck, int32_t attacker, int32_t kind) {
    classId = EffectClass::kHitMark;
    // Only the upper bound is tested here. A negative slot gets through, but InSlot finds nothing
    // there, so the matrices become the identity and the first Update or Render deletes the mark.
    if (struck > kMaxSlot) {
        LogLine("hitmark  source over : %d ", struck);
        return;
    }
    if (attacker > kMaxSlot) {
        LogLine("hitmark  targer over : %d ", attacker);
        return;
    }
    play.ResetPlay();
    boundIndex = struck;
    secondIndex = attacker;
    particles = new CPART_DATA;
    firstWorld = WorldOf(struck);
    secondWorld = WorldOf(attacker);
    RebuildDirection();
    const EffectResourceTableSet& t = EffectTables();
    model = kind == 1 ? t.criticalHit : kind == 2 ? t.normalMonsterHit : t.normalHit;
    particleDef = t.normalHitParticle;
    constructionFailed_ = 0;
}

void CHitMark::Update() {
    if (DeleteIfConstructionFailed())
        return;
    AdvanceOnce(model);
    // With the flag down, the next Render deletes the mark before it reaches the call on the
    // model.
    if (!Usable(model))
        play.playing = false;  // a mark without its model has nothing to play
    // The struck object's matrix is refreshed each frame while the attacker's stays as read in the
    // constructor. The mark therefore turns when the struck object moves, but not when the
    // attacker does.
    RebuildDirection();
    gfx::D3DXMATRIX at;
    // The turn comes first in the product, so it is applied in the struck object's own space and
    // the object's matrix then places the result in the world.
    gfx::D3DXMatrixMultiply(&at, &direction, &firstWorld);
    AdvanceParticles(particleDef, particles, at);
    if (!ExistsAsCreature(boundIndex) || !ExistsAsCreature(secondIndex)) {
        DeleteSelf();
        return;
    }
    // Read only after both objects were found, because WorldOf gives the identity for an empty
    // slot and would move the mark to the origin.
    firstWorld = WorldOf(boundIndex);
}

void CHitMark::Render() {
    if (DeleteIfConstructionFailed())
        return;
    if (!Present(boundIndex) || IsEffectOwnerGone(secondIndex) || !play.playing ||
        !IsBoundObjectShown()) {
        DeleteSelf();
        return;
    }
    model->Render(play.playTime, firstWorld, reference, reference, direction, play.playing);
    DrawParticles(particleDef, particles);
}

// -- CYohwaHitMark ----------------------------------------------------------------------------

void SetHitMarkKindQuery(HitMarkKindQuery query) {
    g_hitMarkKind = query ? query : &NoHitMarkKind;
}

// The range test on weaponKind also protects the table lookups, which use weaponKind - 1 as index.
// For example kind 3 with k 2 gives yohwaF[2]; any k outside 1..4 gives null. The caller still has
// to check that the table entry is usable.
CASEModel* YohwaModel(int weaponKind, int k, int32_t map, bool attackerHasWeapon,
                      bool struckIsPlayer) {
    if (weaponKind < 1 || weaponKind > kHitWeaponLetters || map == kArenaMap ||
        !attackerHasWeapon || struckIsPlayer)
        return nullptr;
    const EffectResourceTableSet& t = EffectTables();
    const int i = weaponKind - 1;
    switch (k) {
        case 1: return t.yohwa[i];
        case 2: return t.yohwaF[i];
        case 3: return t.yohwaS[i];
        case 4: return t.weaponCraft[i];
        default: return nullptr;
    }
}

CYohwaHitMark::CYohwaHitMark(int32_t struck, int32_t attacker) {
    classId = EffectClass::kYohwaHitMark;
    if (struck > kMaxSlot) {
        LogLine("yohwa  source over : %d ", struck);
        return;
    }
    if (attacker > kMaxSlot) {
        LogLine("yohwa  targer over : %d ", attacker);
        return;
    }
    play.ResetPlay();
    boundIndex = struck;
    secondIndex = attacker;
    particles = new CPART_DATA;
    firstWorld = WorldOf(struck);
    OBJECT* a = InSlot(attacker);
    // An attacker that is no player leaves model null. The construction still counts as done, and
    // the first Update or Render then deletes the mark.
    auto* player = dynamic_cast<Pinokio*>(a);
    if (player)
        secondWorld = WorldOf(attacker);
    RebuildDirection();
    if (player) {
        const ModelInstance* inst = player->m_instance;
        OBJECT* s = InSlot(struck);
        model = YohwaModel(player->m_look.weaponKind, g_hitMarkKind(a), GetMapNumber(),
                           inst && inst->weaponAddOn,
                           s && s->classId == ObjectClassId::kPlayerCharacter);
        // An unusable model is turned into null, so Update and Render need to test only the
        // pointer.
        if (!Usable(model))
            model = nullptr;
    }
    constructionFailed_ = 0;
}

void CYohwaHitMark::Update() {
    if (DeleteIfConstructionFailed())
        return;
    // Without a model there is nothing to show: the mark goes at once instead of lingering
    // until one of its objects leaves.
    if (!model) {
        DeleteSelf();
        return;
    }
    AdvanceOnce(model);
    RebuildDirection();
    if (!ExistsAsCreature(boundIndex) || !ExistsAsCreature(secondIndex)) {
        DeleteSelf();
        return;
    }
    firstWorld = WorldOf(boundIndex);
}

void CYohwaHitMark::Render() {
    if (DeleteIfConstructionFailed())
        return;
    if (!model || !play.playing || !IsBoundObjectShown()) {
        DeleteSelf();
        return;
    }
    model->Render(play.playTime, firstWorld, reference, reference, direction, play.playing);
}

// -- CMugongHit -------------------------------------------------------------------------------

CMugongHit::CMugongHit(int32_t slot, int32_t effectId) {
    classId = EffectClass::kMugongHit;
    play.ResetPlay();
    boundIndex = slot;
    if (!Present(slot)) {
        LogLine("MugongH  source over : %d ", slot);
        return;
    }
    firstWorld = WorldOf(slot);
    // A refused admission does not stop the hit: it runs through its time in Update and Render
    // just draws nothing. CMugongDirToEnemyOnPino, in contrast, gives up at once when refused.
    admission = AdmitSkillEffect(slot);
    FX::CFXResource& registry = FX::CFXResource::GetInstance();
    model = registry.FindModel(FX::FxTable::kMugongAseEnemy, effectId);
    // The model has priority and the fx is only made when there is none. After a successful
    // construction exactly one of the two is set, and the else branches in Update and Render rely
    // on it.
    if (!Usable(model)) {
        model = nullptr;
        fx = registry.CreateEffect(FX::FxTable::kMugongAseEnemy, effectId);
        if (!fx) {
            MarkMissing(effectId);
            return;
        }
        fx->SetLoop(0);
        fx->AttachToModel(InstanceOf(InSlot(slot)));
    }
    constructionFailed_ = 0;
}

CMugongHit::~CMugongHit() {
    ReleaseFx(fx);
}

void CMugongHit::Update() {
    if (DeleteIfConstructionFailed())
        return;
    if (!Present(boundIndex)) {
        DeleteSelf();
        return;
    }
    if (model) {
        AdvanceOnce(model);
    } else {
        gfx::D3DXMATRIX w;
        // This class does not set direction, which keeps the identity from the base, so the
        // product equals firstWorld.
        gfx::D3DXMatrixMultiply(&w, &direction, &firstWorld);
        fx->SetWorldMatrix(w);
        fx->Update(FrameSeconds());
    }
    firstWorld = WorldOf(boundIndex);
    // The model reports its end through the playing flag and the fx through IsFinished. Looping
    // was switched off for the fx in the constructor, as otherwise it could run on.
    if ((model && !play.playing) || (fx && fx->IsFinished()))
        DeleteSelf();
}

void CMugongHit::Render() {
    if (DeleteIfConstructionFailed())
        return;
    if (!IsBoundObjectShown()) {
        DeleteSelf();
        return;
    }
    // These cases skip the drawing only. Time goes on in Update, so a hit whose effects are
    // switched on again midway shows from its current point.
    if (!EffectsSwitchedOn() || !admission || IsEffectOwnerGone(boundIndex))
        return;
    if (model) {
        gfx::D3DXMATRIX a = kIdentity, b = kIdentity, c = kIdentity;
        model->Render(play.playTime, firstWorld, a, b, c, play.playing);
    } else {
        fx->Render();
    }
}

// -- CMugongHitNPCPattern ---------------------------------------------------------------------

CMugongHitNPCPattern::CMugongHitNPCPattern(int32_t slot, int32_t npcNumber) {
    classId = EffectClass::kMugongHitNpcPattern;
    play.ResetPlay();
    boundIndex = slot;
    if (!Present(slot)) {
        LogLine("MugongHP  source over : %d ", slot);
        return;
    }
    firstWorld = WorldOf(slot);
    // Unlike the skill hit there is no model to try first and no admission. Without an fx the
    // construction stays failed, so Update and Render can use fx untested.
    fx = FX::CFXResource::GetInstance().CreateNpcEffect(npcNumber, kNpcPatternState);
    if (!fx)
        return;
    fx->SetLoop(0);
    fx->AttachToModel(InstanceOf(InSlot(slot)));
    constructionFailed_ = 0;
}

CMugongHitNPCPattern::~CMugongHitNPCPattern() {
    ReleaseFx(fx);
}

void CMugongHitNPCPattern::Update() {
    if (DeleteIfConstructionFailed())
        return;
    if (!Present(boundIndex)) {
        DeleteSelf();
        return;
    }
    // The fx gets the matrix read at the end of the previous Update, or in the constructor for the
    // first one.
    fx->SetWorldMatrix(firstWorld);
    fx->Update(FrameSeconds());
    firstWorld = WorldOf(boundIndex);
    if (fx->IsFinished())
        DeleteSelf();
}

void CMugongHitNPCPattern::Render() {
    if (DeleteIfConstructionFailed())
        return;
    if (!IsBoundObjectShown()) {
        DeleteSelf();
        return;
    }
    if (EffectsSwitchedOn() && !IsEffectOwnerGone(boundIndex))
        fx->Render();
}

// -- CMugongDirToEnemyOnPino ------------------------------------------------------------------

CMugongDirToEnemyOnPino::CMugongDirToEnemyOnPino(int32_t caster, int32_t enemy, int32_t id) {
    classId = EffectClass::kDirToEnemy;
    // A swing made while effects are off never shows, even once they are switched on.
    if (!EffectsSwitchedOn())
        return;
    if (caster > kMaxSlot) {
        LogLine("MugongDT  source over : %d ", caster);
        return;
    }
    boundIndex = caster;
    secondIndex = enemy;
    play.ResetPlay();
    particles = new CPART_DATA;
    firstWorld = WorldOf(caster);
    admission = AdmitSkillEffect(caster);
    // The particles made above are not lost on this or a later return: the base destructor deletes
    // them.
    if (!admission)
        return;
    // Tests the id as passed in, before the arena table replaces it. The listed ids take their
    // turn ready-made from the local player's second matrix, or the identity without a local
    // player; the others are turned along the line between enemy and caster.
    switch (id) {
        case 110701:
        case 110702:
        case 120203:
        case 120303:
        case 120701:
        case 120702: {
            OBJECT* own = LocalPlayer() ? LocalPlayer()->PlayerObject() : nullptr;
            direction = own ? SecondOf(own->slotIndex) : kIdentity;
            break;
        }
        default:
            secondWorld = WorldOf(enemy);
            RebuildDirection();
            break;
    }
    // From here on the replaced id counts, for the model, the fx and the trail alike.
    effectId = ArenaEffectId(id);
    FX::CFXResource& registry = FX::CFXResource::GetInstance();
    model = registry.FindModel(FX::FxTable::kMugongAsePc, effectId);
    if (!Usable(model)) {
        model = nullptr;
        fx = registry.CreateEffect(FX::FxTable::kMugongAsePc, effectId);
        if (!fx) {
            MarkMissing(effectId);
            return;
        }
        fx->SetLoop(0);
        fx->AttachToModel(InstanceOf(InSlot(caster)));
    }
    const EffectResourceTableSet& t = EffectTables();
    // The first digit of a six-digit id picks the trail. On the arena map 1530601 has become
    // 110502, which gives 1 and trailDo; elsewhere it stays as it is, gives 15 and has no trail.
    switch (effectId / 100000) {
        case 1: trail = t.trailDo; break;
        case 2: trail = t.trailGum; break;
        case 3: trail = t.trailChang; break;
        default: trail = nullptr; break;
    }
    constructionFailed_ = 0;
}

CMugongDirToEnemyOnPino::~CMugongDirToEnemyOnPino() {
    ReleaseFx(fx);
}

void CMugongDirToEnemyOnPino::Update() {
    if (DeleteIfConstructionFailed())
        return;
    if (model) {
        AdvanceOnce(model);
    } else {
        gfx::D3DXMATRIX w;
        // The direction was fixed in the constructor and is not rebuilt, so the swing keeps its
        // turn even if the enemy moves on.
        gfx::D3DXMatrixMultiply(&w, &direction, &firstWorld);
        fx->SetWorldMatrix(w);
        fx->Update(FrameSeconds());
    }
    // When either object is missing the last matrix is kept and the trail is not advanced.
    if (ExistsAsCreature(secondIndex) && ExistsAsCreature(boundIndex)) {
        firstWorld = WorldOf(boundIndex);
        gfx::D3DXMATRIX bone;
        if (trail && BoneMatrix(InstanceOf(InSlot(boundIndex)), "dummy_weapon", bone)) {
            gfx::D3DXMATRIX turn, at;
            gfx::D3DXMatrixRotationX(&turn, 3.14159265f / 2.0f);
            // The quarter turn about x is the left factor, so it happens in the bone's own space
            // before the bone places the trail in the world.
            gfx::D3DXMatrixMultiply(&at, &turn, &bone);
            AdvanceParticles(trail, particles, at);
        }
    }
}

void CMugongDirToEnemyOnPino::Render() {
    if (DeleteIfConstructionFailed())
        return;
    const auto* casterPlayer = dynamic_cast<const Pinokio*>(InSlot(boundIndex));
    // The end of play is tested here, not in Update. A player as caster also ends the swing by
    // being in action state 1; for other casters the cast gives null and that test is skipped.
    if ((model && !play.playing) || (fx && fx->IsFinished()) || IsEffectOwnerGone(boundIndex) ||
        IsEffectOwnerGone(secondIndex) || (casterPlayer && casterPlayer->m_action.state == 1) ||
        !IsBoundObjectShown()) {
        DeleteSelf();
        return;
    }
    if (!EffectsSwitchedOn())
        return;
    if (model)
        model->Render(play.playTime, firstWorld, reference, reference, direction, play.playing);
    else
        fx->Render();
    DrawParticles(trail, particles);
}

// -- CMugongDirMoveToEnemyOnPino --------------------------------------------------------------

CMugongDirMoveToEnemyOnPino::CMugongDirMoveToEnemyOnPino(int32_t caster, int32_t enemy,
                                                         int32_t id)
    : moving(kIdentity) {
    classId = EffectClass::kDirMoveToEnemy;
    if (caster > kMaxSlot) {
        LogLine("MugongDM  source over : %d ", caster);
        return;
    }
    boundIndex = caster;
    secondIndex = enemy;
    play.ResetPlay();
    firstWorld = WorldOf(caster);
    secondWorld = WorldOf(enemy);
    RebuildDirection();
    // Starts from the caster's whole matrix. Update changes only the position in it, so the
    // rotation stays that of the caster at the start.
    moving = firstWorld;
    // The goal is a copy of the enemy's position. Neither Update nor Render looks at the enemy
    // again, so the model does not chase it.
    goal = Position(secondWorld);
    model = FX::CFXResource::GetInstance().FindModel(FX::FxTable::kAdditionalEffect, id);
    if (!Usable(model)) {
        model = nullptr;
        return;
    }
    constructionFailed_ = 0;
}

void CMugongDirMoveToEnemyOnPino::Update() {
    if (DeleteIfConstructionFailed())
        return;
    const float dx = goal.x - moving._41, dy = goal.y - moving._42, dz = goal.z - moving._43;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The travel is per 1/60 s of frame time, so that it does not depend on the frame rate;
    // it stops on the goal instead of overshooting and hovering around it.
    const float step = speed * FrameSeconds() * 60.0f;
    // Guards the division once the goal is reached. At speed 1.5 a frame of 1/30 s gives a step of
    // 3: from 12 units away s is 0.25, and from 2 units away the step is cut to 2, so s is 1 and
    // the model lands on the goal.
    if (d > 0.0f) {
        const float s = std::min(step, d) / d;
        moving._41 += dx * s, moving._42 += dy * s, moving._43 += dz * s;
    }
    AdvanceOnce(model);
}

void CMugongDirMoveToEnemyOnPino::Render() {
    if (DeleteIfConstructionFailed())
        return;
    // Reaching the goal does not end the effect. It stays there until its model has played through
    // or the caster is gone or hidden.
    if (!play.playing || IsEffectOwnerGone(boundIndex) || !IsBoundObjectShown()) {
        DeleteSelf();
        return;
    }
    if (!EffectsSwitchedOn())
        return;
    model->Render(play.playTime, moving, reference, reference, direction, play.playing);
}
