/*
 * Draws aura models at the pelvis of game objects, with one set of models serving many owners. The
 * owner's level and side choose a model, AdvanceFor steps the owner's play time, and DrawFor reads
 * the same values back through a replaceable query and renders. AdvanceModel and DrawModelFor do
 * the same for a model the caller supplies. Play time belongs to the owner, whereas the playing
 * flag and the bound slot are shared by the users of the renderer. Init must have loaded the
 * models before the level-based calls can show anything.
 */
#include "effect/CPlasmaEffect.h"

#include <cstdio>

#include "character/Pinokio.h"
#include "effect/CFXResource.h"
#include "effect/EffectResourceTables.h"
#include "framework/FrameClock.h"
#include "framework/Log.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "model/ASEModel.h"
#include "model/D3DModel.h"

namespace gfx = platform::gfx;

namespace {

const gfx::D3DXMATRIX kIdentity(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
constexpr int kInstanceQuery = 1024;
constexpr float kPelvisDrop = 5.0f;

// The cast yields null for an object of another class, and state is then left unchanged.
bool ReadPinokio(OBJECT* object, PlasmaOwnerState& state) {
    auto* p = dynamic_cast<Pinokio*>(object);
    if (!p)
        return false;
    state.level = p->m_buffMark;
    state.side = p->m_grade;
    state.time = p->m_plasmaState;
    return true;
}

PlasmaOwnerQuery g_query = &ReadPinokio;

// Steps the caller's play time at a fixed rate of 30 and loops back to 0. The time belongs to the
// caller, but the callers here pass the renderer's single playing flag.
void Advance(CASEModel* model, float& time, bool& playing) {
    float dt = GetFrameClock().deltaSeconds;
    bool loop = true;
    float restart = 0, rate = 30;
    model->AdvanceTime(dt, time, playing, loop, restart, rate);
}

// The object's world matrix with the translation moved to its pelvis bone, lowered; false when
// the object answers no world matrix.
bool PelvisWorld(OBJECT* o, gfx::D3DXMATRIX& world) {
    const auto* m =
        reinterpret_cast<const gfx::D3DXMATRIX*>(o->OnMessage(ObjectMessageKind::kPositionQuery, 0, 0));
    if (!m)
        return false;
    // The matrix is copied, so the shift to the pelvis does not alter the object's own matrix.
    world = *m;
    auto* inst = reinterpret_cast<ModelInstance*>(o->OnMessage(kInstanceQuery, 0, 0));
    // Without a model instance, a skeleton or a pelvis bone the object's own position stands, and
    // the answer is still true. The index check keeps a bone without a matrix from reading past
    // the array.
    if (inst && inst->skeletonRoot) {
        if (BoneNode* pelvis = inst->skeletonRoot->FindByName("Bip01 Pelvis"))
            if (pelvis->index < inst->boneMatrices.size()) {
                const gfx::D3DXMATRIX& b = inst->boneMatrices[pelvis->index];
                // Just the translation changes; rotation and scale stay the object's. An object at
                // height 10 with a pelvis height of 12 gives 10 + 12 - 5 = 17.
                world._41 += b._41;
                world._42 += b._42 - kPelvisDrop;
                world._43 += b._43;
            }
    }
    return true;
}

}  // namespace

void SetPlasmaOwnerQuery(PlasmaOwnerQuery query) {
    // Null is replaced by the default reader, so g_query is never null and DrawFor can call it
    // untested.
    g_query = query ? query : &ReadPinokio;
}

CPlasmaEffect::CPlasmaEffect() {
    classId = EffectClass::kPlasma;
    // Cleared as the last step of construction. Init and the advance and draw methods ask
    // DeleteIfConstructionFailed first and return without touching a member if it answers true.
    constructionFailed_ = 0;
}

CPlasmaEffect::~CPlasmaEffect() {
    for (int i = 0; i < kPlasmaModels; ++i) {
        DeleteEffectModel(blue[i]);
        DeleteEffectModel(red[i]);
    }
}

void CPlasmaEffect::Init(gfx::IDirect3DDevice9* device) {
    if (DeleteIfConstructionFailed())
        return;
    play.ResetPlay();
    boundIndex = 0;
    static const char* const kRanks[5] = {"3rd", "4th", "5th", "6th", "7th"};
    EffectTexturePool* pool = FX::CFXResource::TexturePool();
    // Models of an earlier Init are deleted before new ones are loaded, so a second call does not
    // leak them.
    for (int i = 0; i < kPlasmaModels; ++i) {
        DeleteEffectModel(blue[i]);
        DeleteEffectModel(red[i]);
    }
    // The bound is the length of kRanks, not kPlasmaModels, so index 5 is not filled. Index 0
    // holds the "3rd" model, which is why the callers subtract 3 from the level.
    for (int i = 0; i < 5; ++i) {
        char path[96];
        std::snprintf(path, sizeof path, "..\\datas\\effect\\amd\\AuraBlueMH%s.AMD", kRanks[i]);
        blue[i] = LoadEffectModel(device, pool, path);
    }
    for (int i = 0; i < 5; ++i) {
        char path[96];
        std::snprintf(path, sizeof path, "..\\datas\\effect\\amd\\AuraRedMH%s.AMD", kRanks[i]);
        red[i] = LoadEffectModel(device, pool, path);
    }
}

// Gives null for an index outside the row, for a side other than 1 or 2, and for an empty entry,
// so callers have to test the result.
CASEModel* CPlasmaEffect::ModelFor(int index, int32_t side) const {
    if (index < 0 || index >= kPlasmaModels)
        return nullptr;
    if (side == 1)
        return blue[index];
    if (side == 2)
        return red[index];
    return nullptr;
}

void CPlasmaEffect::AdvanceFor(float& playTime, int32_t level, int32_t side) {
    if (DeleteIfConstructionFailed())
        return;
    // Levels 2 and 3 both use index 0, and level 7 uses index 4. Level 8 reaches the empty index 5
    // and does nothing, and level 9 is logged and refused.
    if (level < 2)
        return;
    int index = level - 3;
    if (index < 0)
        index = 0;
    if (index >= kPlasmaModels) {
        LogLine("Muhoon over 1 : %d ", level);
        return;
    }
    if (CASEModel* m = ModelFor(index, side))
        Advance(m, playTime, play.playing);
}

void CPlasmaEffect::DrawFor(int32_t slot) {
    if (DeleteIfConstructionFailed())
        return;
    OBJECT* o = ObjectAt(slot);
    PlasmaOwnerState s;
    if (!o || !g_query(o, s) || s.level <= 1)
        return;
    // The slot must be bound first, because IsBoundObjectShown asks about the bound object.
    boundIndex = slot;
    if (!IsBoundObjectShown())
        return;
    int index = s.level - 3;
    if (index < 0)
        index = 0;
    if (s.level > 8) {
        LogLine("Muhoon over 2 : %d ", index);
        return;
    }
    CASEModel* m = ModelFor(index, s.side);
    gfx::D3DXMATRIX world;
    if (!m || !PelvisWorld(o, world))
        return;
    gfx::D3DXMATRIX turn = CameraFacingTurn(GameCameraMatrix());
    gfx::D3DXMATRIX a = kIdentity, b = kIdentity;
    m->Render(s.time, world, a, b, turn, play.playing);
}

void CPlasmaEffect::AdvanceModel(float& playTime, CASEModel* model) {
    if (DeleteIfConstructionFailed())
        return;
    if (model)
        Advance(model, playTime, play.playing);
}

// Works like DrawFor without the owner query: the caller gives the model and the play time, and
// its extra matrix takes the place of the second identity.
void CPlasmaEffect::DrawModelFor(int32_t slot, float& playTime, CASEModel* model,
                                 const gfx::D3DXMATRIX& extra) {
    if (DeleteIfConstructionFailed())
        return;
    OBJECT* o = ObjectAt(slot);
    if (!model || !o)
        return;
    boundIndex = slot;
    if (!IsBoundObjectShown())
        return;
    gfx::D3DXMATRIX world;
    if (!PelvisWorld(o, world))
        return;
    gfx::D3DXMATRIX turn = CameraFacingTurn(GameCameraMatrix());
    gfx::D3DXMATRIX a = kIdentity, b = extra;
    model->Render(playTime, world, a, b, turn, play.playing);
}

void PlasmaMarker::Animate(float& state, int32_t level, int32_t side) {
    // The renderer is fetched anew on each call, so a marker may exist before the renderer does;
    // until then the call does nothing.
    if (CPlasmaEffect* p = plasma_())
        p->AdvanceFor(state, level, side);
}

void PlasmaMarker::Draw(int32_t slot, int32_t, float) {
    if (CPlasmaEffect* p = plasma_())
        p->DrawFor(slot);
}
