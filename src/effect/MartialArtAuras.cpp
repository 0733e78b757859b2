/*
 * Draws an aura around one bound object and two kinds of burst between a source and a target.
 * Models, textures and particle definitions are shared, while play time, particles and matrices
 * belong to the object. A constructor clears constructionFailed_ as its last step, and Update and
 * Render check for failure first, so the code behind that check can rely on what the constructor
 * set up. The bursts remove themselves when play ends or an actor goes, and return at once after
 * DeleteSelf.
 */
#include "effect/MartialArtAuras.h"

#include "effect/CFXResource.h"
#include "effect/CParticleEffect.h"
#include "effect/EffectResourceTables.h"
#include "framework/FrameClock.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "model/ASEModel.h"
#include "world/terrain/CTerrain.h"
#include "world/terrain/TerrainBridge.h"

namespace gfx = platform::gfx;
using namespace EffectActors;

namespace {

constexpr int kWungiModel = 0, kUngiParticles = 1, kWungiTexture = 7;
constexpr float kRingHalf = 10.0f;

// A model can be present yet hold no meshes, so the pointer alone does not tell whether there is
// anything to draw.
bool Usable(const CASEModel* model) {
    return model && model->MeshCount() > 0;
}

// Gone for a burst: no object, a non-zero gone answer, or not a character, NPC or pet.
bool BurstActorGone(int32_t slot) {
    return IsEffectOwnerGone(slot);
}

// Row vector times matrix, translation in the fourth row: without rotation, and with _41 = 5 and
// _43 = 7, the corner (-10, 0, 10) lands at (-5, 0, 17).
gfx::D3DXVECTOR3 Transform(const gfx::D3DXMATRIX& m, float x, float y, float z) {
    return {x * m._11 + y * m._21 + z * m._31 + m._41, x * m._12 + y * m._22 + z * m._32 + m._42,
            x * m._13 + y * m._23 + z * m._33 + m._43};
}

}  // namespace

// -- CWoonGiJoSik -----------------------------------------------------------------------------

CWoonGiJoSik::CWoonGiJoSik(int32_t owner) {
    classId = EffectClass::kWoonGiJoSik;
    if (owner > kMaxSlot)
        return;
    playTime = 0;
    playing = true;
    boundIndex = owner;
    particles = new CPART_DATA;
    particles->visible = 1;
    // The place is taken once here; Update and Render just read matrices[0]. An object of another
    // class leaves the matrix as it was.
    OBJECT* o = InSlot(owner);
    if (!o)
        matrices[0] = kIdentity;
    else if (o->classId == ObjectClassId::kPlayerCharacter)
        matrices[0] = WorldOf(owner);
    constructionFailed_ = 0;
}

CWoonGiJoSik::~CWoonGiJoSik() {
    delete particles;
}

void CWoonGiJoSik::Update() {
    if (DeleteIfConstructionFailed())
        return;
    const BodyEffectEntry* body = EffectTables().body;
    // The time advanced is this object's own, so several auras can share the table's model at
    // different points of its loop.
    if (CASEModel* m = body[kWungiModel].model; Usable(m)) {
        float dt = GetFrameClock().deltaSeconds;
        bool loop = true;
        float restart = kMeditationRepeatTick, rate = 30;
        m->AdvanceTime(dt, playTime, playing, loop, restart, rate);
    }
    if (CParticleEffect* p = body[kUngiParticles].particle) {
        particles->matrix = matrices[0];
        p->Update(*particles, GetFrameClock().deltaSeconds);
    }
}

void CWoonGiJoSik::Render() {
    if (DeleteIfConstructionFailed())
        return;
    // A hidden owner stops the drawing but keeps the aura, unlike the bursts below, which delete
    // themselves.
    if (!IsBoundObjectShown())
        return;
    const BodyEffectEntry* body = EffectTables().body;
    const gfx::D3DXMATRIX& w = matrices[0];
    // The corners run round the edge of a square 20 units wide. Without a ring texture or a
    // terrain, just the ring is left out.
    if (rozu::cTexture* ring = body[kWungiTexture].texture)
        if (auto* terrain = dynamic_cast<CTerrain*>(CurrentTerrainObject()))
            terrain->DrawGroundDecal(Transform(w, -kRingHalf, 0, kRingHalf),
                                     Transform(w, kRingHalf, 0, kRingHalf),
                                     Transform(w, kRingHalf, 0, -kRingHalf),
                                     Transform(w, -kRingHalf, 0, -kRingHalf), 0, ring);
    if (CASEModel* m = body[kWungiModel].model; Usable(m)) {
        gfx::D3DXMATRIX world = w, first = kIdentity, second, third;
        gfx::D3DXMatrixScaling(&second, 1.6f, 1.0f, 1.6f);
        gfx::D3DXMatrixTranslation(&third, -1.2f, 0, 0);
        m->Render(playTime, world, first, second, third, playing);
    }
    if (CParticleEffect* p = body[kUngiParticles].particle)
        p->Render(*particles);
}

// -- the bursts -------------------------------------------------------------------------------

void CBantanGiGong::Place(int32_t source, int32_t target) {
    boundIndex = source;
    secondIndex = target;
    firstWorld = WorldOf(source);
    secondWorld = WorldOf(target);
    RebuildDirection();
}

bool CBantanGiGong::SourceGone() const {
    return BurstActorGone(boundIndex);
}

CBantanGiGong::CBantanGiGong(int32_t source, int32_t target, int32_t id) {
    classId = EffectClass::kBantanGiGong;
    play.ResetPlay();
    Place(source, target);
    model = FX::CFXResource::GetInstance().FindModel(FX::FxTable::kGigongAsePc, id);
    // Render uses model without a null test; not clearing the flag for an unusable model is what
    // keeps it from getting that far.
    if (Usable(model))
        constructionFailed_ = 0;
}

void CBantanGiGong::Update() {
    if (DeleteIfConstructionFailed())
        return;
    if (SourceGone() || !play.playing) {
        DeleteSelf();
        return;
    }
    // Runs after the end test, so a burst that finishes in this step is removed by the Render or
    // Update that follows.
    AdvanceOnce(model);
}

void CBantanGiGong::Render() {
    if (DeleteIfConstructionFailed())
        return;
    if (SourceGone() || !IsBoundObjectShown() || !play.playing) {
        DeleteSelf();
        return;
    }
    model->Render(play.playTime, firstWorld, reference, reference, direction, play.playing);
}

CHoSinGangGi::CHoSinGangGi(int32_t source, int32_t target, int32_t id) {
    classId = EffectClass::kHoSinGangGi;
    play.ResetPlay();
    boundIndex = source;
    secondIndex = target;
    model = FX::CFXResource::GetInstance().FindModel(FX::FxTable::kGigongAseEnemy, id);
    if (!Usable(model))
        return;
    Place(source, target);
    constructionFailed_ = 0;
}

void CHoSinGangGi::Render() {
    if (DeleteIfConstructionFailed())
        return;
    // Both values stand for no target, and the burst then depends on its source alone. With a
    // target bound, losing either actor ends it.
    const bool hasTarget = secondIndex != kAloneUnbound && secondIndex != kUnboundSlot;
    if (!play.playing || SourceGone() || (hasTarget && BurstActorGone(secondIndex)) ||
        !IsBoundObjectShown()) {
        DeleteSelf();
        return;
    }
    model->Render(play.playTime, firstWorld, reference, reference, direction, play.playing);
}
