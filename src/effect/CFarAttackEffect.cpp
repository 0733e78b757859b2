/*
 * Runs a ranged attack on screen, from the glow at the caster's weapon to the explosion on the
 * struck object. Update refreshes the matrices of the followed slots and the clocks, Render draws,
 * and either may end the effect by deleting it. For the fire ball, Render also moves the ball,
 * detects the landing and hands the stored hit record to the target. Billboards, models and
 * particle definitions are shared, so each effect keeps its own clock and particle data and passes
 * them in around its own draw. An effect whose constructor leaves constructionFailed_ set is
 * removed no later than its first update or draw.
 */
#include "effect/CFarAttackEffect.h"

#include <cmath>

#include "character/CharacterEffects.h"
#include "character/Pinokio.h"
#include "effect/CAniSequence.h"
#include "effect/CEffectManager.h"
#include "effect/CFXManager.h"
#include "effect/CFXResource.h"
#include "effect/CParticleEffect.h"
#include "effect/EffectResourceTables.h"
#include "framework/FrameClock.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "model/ASEModel.h"
#include "model/D3DModel.h"
#include "net/CombatMessages.h"
#include "npc/FlyingOBJ.h"

namespace gfx = platform::gfx;
using namespace EffectActors;

namespace {

constexpr float kArrivalDistance = 1.5f;
constexpr float kFireBallIncrement = 3.4f;  // per 1/60 s of frame time
constexpr float kAimLift = 6.5f;
constexpr float kExplosionSeconds = 3.0f;
// At 60 updates a second each update adds 4800 / 60 = 80 ticks, so the glow passes 5450 at the
// 69th update (68 x 80 = 5440 is still short).
constexpr float kPlainChargeTicks = 5450.0f, kChargeTicksPerSecond = 4800.0f;
constexpr int kPlainExplosionRow = 21;

float FrameSeconds() {
    return GetFrameClock().deltaSeconds;
}

bool Usable(const CASEModel* model) {
    return model && model->MeshCount() > 0;
}

// The side of the aim an axis starts on; 0 for an axis the flight does not move along.
int Sign(float v) {
    return v == 0.0f ? 0 : v < 0.0f ? -1 : 1;
}

// Tells whether the explosion may still take its matrices from the slot. A non-zero answer to the
// draw state query counts as absent. The class test is a range, 46 to 49, so it takes in doors
// (48) as well as NPCs, pets and player characters.
bool StruckPresent(int32_t slot) {
    OBJECT* o = InSlot(slot);
    if (!o || o->OnMessage(ObjectMessageKind::kDrawStateQuery, 0, 0) != 0)
        return false;
    return o->classId >= ObjectClassId::kNpc && o->classId <= ObjectClassId::kPlayerCharacter;
}

gfx::D3DXMATRIX Translation(const gfx::D3DXVECTOR3& p) {
    gfx::D3DXMATRIX m;
    gfx::D3DXMatrixTranslation(&m, p.x, p.y, p.z);
    return m;
}

}  // namespace

// -- the base ---------------------------------------------------------------------------------

CFarAttackEffect::CFarAttackEffect() {
    classId = EffectClass::kInterface;
    layer = kEffectLayer;
}

// Example with increment 3.4, frames 1 and an aim 8 away along x: the first call moves 3.4, the
// second 6.8, which puts the point at 10.2. On the third call dx is -2.2, too far for the distance
// test, but its sign is now opposite to the stored xSign, so the flight counts as arrived. Without
// the sign test a fast effect could jump back and forth over its aim.
bool CFarAttackEffect::StepTowards(const gfx::D3DXVECTOR3& current, const gfx::D3DXVECTOR3& aim,
                                   gfx::D3DXVECTOR3& out, float& distance, float increment,
                                   float frames) {
    const float dx = aim.x - current.x, dy = aim.y - current.y, dz = aim.z - current.z;
    distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Tested before the division by distance below, which therefore never sees zero. On either
    // arrival out is left unwritten, so the caller must place the effect itself.
    if (distance < kArrivalDistance)
        return true;
    // The starting side is taken once per flight and kept while the aim moves, so a target that
    // crosses to the other side of the effect also ends the flight. Height has no sign: a purely
    // vertical flight ends by distance alone.
    if (captureSigns) {
        xSign = Sign(dx);
        zSign = Sign(dz);
        captureSigns = 0;
    }
    // Passed the aim on an axis it moves along. An axis without movement is not tested: a
    // flight straight along the other axis would otherwise count as arrived at its first step.
    if ((xSign != 0 && dx * static_cast<float>(xSign) <= 0.0f) ||
        (zSign != 0 && dz * static_cast<float>(zSign) <= 0.0f)) {
        // Rearms the capture so that a later flight of the same object takes fresh signs.
        captureSigns = 1;
        return true;
    }
    // The speed grows before the move, otherwise the first step would have length 0.
    stepLength += increment * frames;
    const float move = stepLength * frames / distance;
    out = {current.x + dx * move, current.y + dy * move, current.z + dz * move};
    return false;
}

// -- the charge glows -------------------------------------------------------------------------

CParticleEffect* ChargeParticleFor(int32_t skill) {
    const EffectResourceTableSet& t = EffectTables();
    // Skill 0, which a source that is not a Pinokio gets, falls to the default as well.
    switch (skill) {
        case 500101:
        case 520201:
        case 520202:
        case 520203:
        case 520301:
        case 520302:
        case 520303:
            return t.chargeParticle;
        case 510201:
        case 510202:
        case 510301:
        case 510302:
        case 510303:
            return t.hanChonParticle;
        default:
            return t.healParticle;
    }
}

CPrepSpFarAttack::CPrepSpFarAttack(int32_t source) : sourceWorld(kIdentity) {
    classId = EffectClass::kPrepSpFarAttack;
    // Leaves early with constructionFailed_ still set and both points null. The first update or
    // draw then removes the object, and deleting the null points does nothing.
    if (source > kMaxSlot) {
        LogLine("prepsp over");
        return;
    }
    boundIndex = source;
    weaponPoint = new CPART_DATA;
    fingerPoint = new CPART_DATA;
    sourceWorld = WorldOf(source);
    const auto* p = dynamic_cast<const Pinokio*>(InSlot(source));
    chargedSkill = p ? p->m_currentSkill : 0;
    definition = ChargeParticleFor(chargedSkill);
    constructionFailed_ = 0;
}

CPrepSpFarAttack::~CPrepSpFarAttack() {
    delete weaponPoint;
    delete fingerPoint;
}

void CPrepSpFarAttack::Update() {
    if (DeleteIfConstructionFailed())
        return;
    // The charge lasts while its character still prepares the skill it began with.
    const auto* p = dynamic_cast<const Pinokio*>(InSlot(boundIndex));
    // For a source that is not a Pinokio there is no skill to compare, so its glow lasts until the
    // actor is gone or the weapon bone is not found.
    if (IsEffectActorGone(boundIndex) || (p && p->m_currentSkill != chargedSkill)) {
        DeleteSelf();
        return;
    }
    sourceWorld = WorldOf(boundIndex);
    const ModelInstance* inst = InstanceOf(InSlot(boundIndex));
    gfx::D3DXMATRIX weapon, finger;
    // The weapon bone is required, the finger bone is not: without the finger both glows sit at
    // the weapon.
    if (!BoneMatrix(inst, "dummy_weapon", weapon)) {
        DeleteSelf();
        return;
    }
    if (!BoneMatrix(inst, "Bip01 L Finger0", finger))
        finger = weapon;
    // Only the position of the bone goes into the particle matrix; its rotation and scale are
    // dropped.
    weaponPoint->matrix = Translation(Position(weapon));
    fingerPoint->matrix = Translation(Position(finger));
    if (definition) {
        definition->Update(*weaponPoint, FrameSeconds());
        definition->Update(*fingerPoint, FrameSeconds());
    }
}

void CPrepSpFarAttack::Render() {
    if (DeleteIfConstructionFailed())
        return;
    if (!IsBoundObjectShown() || IsEffectActorGone(boundIndex)) {
        DeleteSelf();
        return;
    }
    if (definition) {
        definition->Render(*weaponPoint);
        definition->Render(*fingerPoint);
    }
}

// The flag is cleared whatever the source is; a source index that names no actor is caught by the
// IsEffectActorGone test of the first Update or Render.
CDocPrepFarAttack::CDocPrepFarAttack(int32_t source) : sourceWorld(kIdentity) {
    classId = EffectClass::kDocPrepFarAttack;
    boundIndex = source;
    sourceWorld = WorldOf(source);
    point = new CPART_DATA;
    constructionFailed_ = 0;
}

CDocPrepFarAttack::~CDocPrepFarAttack() {
    delete point;
}

void CDocPrepFarAttack::Update() {
    if (DeleteIfConstructionFailed())
        return;
    gfx::D3DXMATRIX weapon;
    if (IsEffectActorGone(boundIndex) ||
        !BoneMatrix(InstanceOf(InSlot(boundIndex)), "dummy_weapon", weapon)) {
        DeleteSelf();
        return;
    }
    gfx::D3DXMATRIX lift;
    gfx::D3DXMatrixTranslation(&lift, 0, 1.8f, 0);
    // The lift is multiplied after the bone matrix, so the 1.8 goes straight up and does not turn
    // with the weapon.
    gfx::D3DXMatrixMultiply(&point->matrix, &weapon, &lift);
    if (CParticleEffect* def = EffectTables().chargeParticle)
        def->Update(*point, FrameSeconds());
    // Only counted here; Render compares the count with the limit and ends the glow.
    counter += FrameSeconds() * kChargeTicksPerSecond;
}

void CDocPrepFarAttack::Render() {
    if (DeleteIfConstructionFailed())
        return;
    if (IsEffectActorGone(boundIndex) || counter >= kPlainChargeTicks) {
        DeleteSelf();
        return;
    }
    if (IsBoundObjectShown())
        if (CParticleEffect* def = EffectTables().chargeParticle)
            def->Render(*point);
}

// -- the explosion ----------------------------------------------------------------------------

int ExplosionRow(int32_t skill) {
    // A result of -1 sends CSpAtkDamage on to the model and composite lookup. Skills 510303 and
    // 520303 take that path although they have a projectile row.
    switch (skill) {
        case 1: return kPlainExplosionRow;
        case 400101: return 24;
        case 400102: return 25;
        case 400103: return 26;
        case 410201: return 27;
        case 410202: return 28;
        case 410203: return 29;
        case 410301: return 30;
        case 410302: return 31;
        case 420201: return 32;
        case 420202: return 33;
        case 420203: return 34;
        case 420301: return 35;
        case 420302: return 36;
        case 500101: return 19;
        case 510202: return 15;
        case 510301: return 5;
        case 510302: return 7;
        case 510401:
        case 510403: return 1;
        case 520202: return 17;
        case 520301: return 9;
        case 520302: return 11;
        case 520401:
        case 520403: return 3;
        default: return -1;
    }
}

int ProjectileRow(int32_t skill) {
    // Here -1 means the plain row 20, chosen by the fire ball's constructor. The 400xxx and 420xxx
    // skills that have explosion rows therefore still fly as the plain shot.
    switch (skill) {
        case 0: return 20;
        case 5: return 22;
        case 500101: return 18;
        case 510202: return 14;
        case 510301: return 4;
        case 510302: return 6;
        case 510303: return 12;
        case 510401:
        case 510403: return 0;
        case 520202: return 16;
        case 520301: return 8;
        case 520302: return 10;
        case 520303: return 13;
        case 520401:
        case 520403: return 2;
        default: return -1;
    }
}

// Picks one visual in a fixed order: billboard row, then model, then a composite of its own. A
// skill with a row stops there even when its billboard is null; it does not fall back to the
// model. When nothing is found the flag stays set and the object is removed.
CSpAtkDamage::CSpAtkDamage(int32_t struck, int32_t skill)
    : world(kIdentity), second(kIdentity), identity(kIdentity) {
    classId = EffectClass::kSpAtkDamage;
    play.ResetPlay();
    boundIndex = struck;
    // An empty slot leaves both matrices at identity, so the explosion then plays at the origin.
    if (InSlot(struck)) {
        world = WorldOf(struck);
        second = SecondOf(struck);
    }
    EffectResourceTableSet& t = EffectTables();
    if (const int row = ExplosionRow(skill); row >= 0) {
        billboard = t.billboards[row];
        if (skill == 1) {
            particleDef = t.docHitParticle;
            particles = new CPART_DATA;
        }
        if (billboard) {
            size = billboard->size;
            constructionFailed_ = 0;
        }
        return;
    }
    FX::CFXResource& registry = FX::CFXResource::GetInstance();
    model = registry.FindModel(FX::FxTable::kMugongAseOtherPc, skill);
    if (Usable(model)) {
        constructionFailed_ = 0;
        return;
    }
    // A model without meshes is dropped, because Update and Render test model first and would
    // never reach fx.
    model = nullptr;
    fx = registry.CreateEffect(FX::FxTable::kMugongAseOtherPc, skill);
    if (!fx) {
        if (CEffectManager* m = TheEffectManager())
            m->AddMissingEffect(skill);
        return;
    }
    fx->SetLoop(0);
    fx->AttachToModel(InstanceOf(InSlot(struck)));
    constructionFailed_ = 0;
}

// Only the composite and the particle data belong to this object; the model, billboard and
// particle definition stay with their owners.
CSpAtkDamage::~CSpAtkDamage() {
    if (fx) {
        fx->Release();
        delete fx;
    }
    delete particles;
}

void CSpAtkDamage::Update() {
    if (DeleteIfConstructionFailed())
        return;
    if (!model && !fx && !billboard && !particleDef) {
        DeleteSelf();
        return;
    }
    // When the struck object disappears the last matrices are kept, so the explosion finishes
    // where the object last stood.
    if (StruckPresent(boundIndex)) {
        world = WorldOf(boundIndex);
        second = SecondOf(boundIndex);
    }
    const float dt = FrameSeconds();
    // The model plays once: loop is false, and the effect ends when AdvanceTime leaves playing
    // false.
    if (model) {
        bool loop = false;
        float elapsed = dt, restart = 0, rate = 30;
        model->AdvanceTime(elapsed, play.playTime, play.playing, loop, restart, rate);
        if (!play.playing) {
            DeleteSelf();
            return;
        }
    } else if (fx) {
        gfx::D3DXMATRIX w;
        gfx::D3DXMatrixMultiply(&w, &second, &world);
        fx->SetWorldMatrix(w);
        fx->Update(dt);
        if (fx->IsFinished()) {
            DeleteSelf();
            return;
        }
    }
    if (billboard) {
        // The explosion's own clock: the frames are shared by every explosion of the kind.
        frameClock += dt;
        // An upper limit only; Render ends the explosion earlier when its frames add up to less
        // than three seconds.
        if (frameClock >= kExplosionSeconds) {
            DeleteSelf();
            return;
        }
    }
    if (particleDef && particles) {
        particles->matrix = world;
        particleDef->Update(*particles, dt);
    }
}

void CSpAtkDamage::Render() {
    if (DeleteIfConstructionFailed())
        return;
    if (!IsBoundObjectShown() || !EffectsSwitchedOn()) {
        DeleteSelf();
        return;
    }
    if (model) {
        gfx::D3DXMATRIX a = identity, b = identity;
        model->Render(play.playTime, world, a, b, second, play.playing);
    } else if (fx) {
        fx->Render();
    }
    if (billboard) {
        // This explosion's frame, place and size, set just before its own draw: the frames
        // and the billboard are shared by every explosion of the kind.
        float total = 0;
        // Without a sequence the total stays 0, so the explosion ends at its first draw after the
        // clock has moved.
        if (const CAniSequence* s = billboard->sequence)
            for (const auto& f : s->Frames())
                total += f->duration;
        if (frameClock > total) {
            DeleteSelf();
            return;
        }
        // A copy is passed, so whatever Update does with its argument cannot disturb this
        // explosion's clock.
        float t = frameClock;
        billboard->Update(t);
        billboard->SetSize(size);
        billboard->SetPosition(world._41, world._42 + kAimLift, world._43);
        if (!billboard->Render()) {
            DeleteSelf();
            return;
        }
    }
    if (particleDef && particles)
        particleDef->Render(*particles);
}

// -- the fire ball ----------------------------------------------------------------------------

CEffectFireBall::CEffectFireBall(int32_t source, int32_t target, int32_t npcSkill)
    : sourceWorld(kIdentity), sourceSecond(kIdentity), targetWorld(kIdentity) {
    classId = EffectClass::kFireBall;
    boundIndex = source;
    targetIndex = target;
    OBJECT* s = InSlot(source);
    // A Pinokio's own current skill wins over npcSkill, which counts only for other sources.
    if (const auto* p = dynamic_cast<const Pinokio*>(s))
        skill = p->m_currentSkill;
    else
        skill = npcSkill;
    const int row = ProjectileRow(skill);
    // A skill without projectile frames flies as the plain shot.
    billboard = EffectTables().billboards[row >= 0 ? row : ProjectileRow(0)];
    sourceWorld = WorldOf(source);
    sourceSecond = SecondOf(source);
    targetWorld = WorldOf(target);
    play.current = Position(sourceWorld);
    play.current.y += skill == 520303 ? 18.0f : 6.0f;
    play.next = {0, 0, 0};
    aim = Position(targetWorld);
    aim.y += kAimLift;
    if (billboard)
        constructionFailed_ = 0;
}

// The check runs before every message, including the one that brings the hit record. Update and
// Render rely on it and use billboard without a null test.
intptr_t CEffectFireBall::OnMessage(int kind, intptr_t param, intptr_t extra) {
    if (DeleteIfConstructionFailed())
        return 0;
    return CObjectInterface::OnMessage(kind, param, extra);
}

void CEffectFireBall::Update() {
    if (IsEffectActorGone(boundIndex) || IsEffectActorGone(targetIndex)) {
        DeleteSelf();
        return;
    }
    sourceWorld = WorldOf(boundIndex);
    sourceSecond = SecondOf(boundIndex);
    targetWorld = WorldOf(targetIndex);
    frameClock += FrameSeconds();
    // Aiming again at each update makes the ball follow a moving target.
    aim = Position(targetWorld);
    aim.y += kAimLift;
}

// Without a target or a received record nothing is sent. The detail, and the pointer in it to the
// sourceWorld member, are good only during the call, since the callers delete the ball right
// after.
void CEffectFireBall::Deliver() {
    OBJECT* target = InSlot(targetIndex);
    if (!target || !init.received)
        return;
    HitDetail detail;
    detail.one = 1;
    detail.userSlot = boundIndex;
    detail.flag = 1;
    detail.launchPoint = reinterpret_cast<intptr_t>(&sourceWorld);
    detail.damage = init.value;
    target->OnMessage(CombatMessage::kRangedHit, reinterpret_cast<intptr_t>(&init),
                      reinterpret_cast<intptr_t>(&detail));
}

void CEffectFireBall::Render() {
    if (IsEffectActorGone(boundIndex) || IsEffectActorGone(targetIndex)) {
        DeleteSelf();
        return;
    }
    // Set before the step, so the ball is drawn where it stood before this frame's move and its
    // first draw is at the starting point.
    billboard->SetPosition(play.current.x, play.current.y, play.current.z);
    if (!play.arrived) {
        float distance = 0;
        // The step is per 1/60 s of frame time: the flight takes as long at any frame rate.
        if (StepTowards(play.current, aim, play.next, distance, kFireBallIncrement,
                        FrameSeconds() * 60.0f)) {
            // StepTowards wrote no new position, so x and z snap to the target here. The landing
            // code below then runs in this same draw.
            play.arrived = 1;
            play.current.x = targetWorld._41;
            play.current.z = targetWorld._43;
        } else {
            play.current = play.next;
        }
    }
    if (!play.arrived) {
        if (IsBoundObjectShown()) {
            float t = frameClock;
            billboard->Update(t);
            billboard->Render();
            return;
        }
        // A hidden caster's ball lands at once.
        Deliver();
        DeleteSelf();
        return;
    }
    // A ball that never received a record disappears without a hit, a mark or a change to the
    // counter.
    if (init.received) {
        if (auto* caster = dynamic_cast<Pinokio*>(InSlot(boundIndex))) {
            // The result at the caster's hit counter, read only inside the record's entries.
            const int i = caster->m_hitIndex;
            const int result = i >= 0 && i < static_cast<int>(std::size(caster->m_action.hitResult))
                                   ? caster->m_action.hitResult[i]
                                   : 0;
            // Other results, including the 0 used for an index outside the array, show no mark;
            // the counter advances all the same.
            if (result == 1 || result == 2)
                if (OBJECT* marked = InSlot(init.targetSlot))
                    ShowShotMark(*marked, result, kFireBallMarks);
            ++caster->m_hitIndex;
        }
        Deliver();
    }
    DeleteSelf();
}
