/*
 * Keeps the glows, flashes and models shown on one character, pet or spot placed, timed and drawn.
 * A constructor finds the place and clears constructionFailed_ once the effect can run; Update and
 * Render return early while that flag is still set. Models are shared between effects, so each
 * effect holds its own clock and play flag and passes them to the helpers Advance and Draw. Most
 * effects reread their owner through its slot number and remove themselves when the owner is gone
 * or the playback ends. The crafting, figure and pet effects instead skip drawing and stay in
 * place.
 */
#include "effect/CharacterStateEffects.h"

#include <cstdio>
#include <cstring>

#include "effect/CAloneDirEffect.h"
#include "effect/CFXManager.h"
#include "effect/CFXResource.h"
#include "effect/EffectResourceTables.h"
#include "framework/FrameClock.h"
#include "framework/ObjectList.h"
#include "model/ASEModel.h"
#include "model/D3DModel.h"

namespace gfx = platform::gfx;
using namespace EffectActors;

namespace {

// The body-effect table's rows (its load order).
constexpr int kLeopardRow = 2, kTigerRow = 3, kFalconRow = 5, kPenguinRow = 6;
// The crafting kinds take rows 8 to 24, directly below the two figure rows, so one more kind would
// run into row 25.
constexpr int kFirstCraftingRow = 8, kCraftingKinds = 17;
constexpr int kFigureRows[2] = {25, 26};
constexpr int32_t kClassPet = 47;

// A model without meshes counts as missing, so callers fall back to a composite, leave the
// construction failed or draw nothing.
bool Usable(const CASEModel* model) {
    return model && model->MeshCount() > 0;
}

float FrameSeconds() {
    return GetFrameClock().deltaSeconds;
}

// The clock and play flag belong to the calling effect and are passed by reference, because the
// model is shared. Playing turns false through this call, and the effects test it to find their
// end.
void Advance(CASEModel* m, float& time, bool& playing, bool loop) {
    float dt = FrameSeconds();
    float restart = 0, rate = 30;
    m->AdvanceTime(dt, time, playing, loop, restart, rate);
}

// The matrices are copied into locals, so whatever Render does with them cannot reach the caller's
// members or the shared kIdentity.
void Draw(CASEModel* m, float time, const gfx::D3DXMATRIX& world, const gfx::D3DXMATRIX& a,
          const gfx::D3DXMATRIX& b, const gfx::D3DXMATRIX& c, bool playing) {
    gfx::D3DXMATRIX w = world, first = a, second = b, third = c;
    m->Render(time, w, first, second, third, playing);
}

// The position of the object's bone in its model (added to a world translation); false when
// the object has no model or the model no such bone.
bool BoneOffset(OBJECT* o, const char* name, gfx::D3DXVECTOR3& out) {
    const ModelInstance* inst = InstanceOf(o);
    if (!inst || !inst->skeletonRoot)
        return false;
    const BoneNode* bone = inst->skeletonRoot->FindByName(name);
    // The index comes from the skeleton and the matrices from the instance, so it is checked
    // before use; out stays untouched on failure.
    if (!bone || bone->index >= inst->boneMatrices.size())
        return false;
    const gfx::D3DXMATRIX& b = inst->boneMatrices[bone->index];
    // The fourth row of a row-vector matrix holds its translation.
    out = {b._41, b._42, b._43};
    return true;
}

bool IsFollowedClass(const OBJECT* o) {
    return o && IsCreature(o);
}

// A grade glow starts where its owner stands (a creature's world and second matrices; the
// origin for anything else), lifted to the pelvis in modes 1 and 2.
void PlaceOnOwner(int32_t owner, int32_t mode, gfx::D3DXMATRIX& world, gfx::D3DXMATRIX& second) {
    OBJECT* o = InSlot(owner);
    const bool followed = IsFollowedClass(o);
    world = followed ? WorldOf(owner) : kIdentity;
    if (mode == 1 || mode == 2) {
        gfx::D3DXVECTOR3 pelvis;
        if (o && BoneOffset(o, "Bip01 Pelvis", pelvis)) {
            world._41 += pelvis.x;
            world._42 += pelvis.y;
            world._43 += pelvis.z;
        }
    }
    second = followed ? SecondOf(owner) : kIdentity;
}

}  // namespace

bool IsLoopingGradeUp(int32_t id) {
    return id == 89021 || id == 89022 || id == 1000501;
}

// -- CGradeUp -----------------------------------------------------------------------------------

CGradeUp::CGradeUp(int32_t owner, int32_t effectId, int32_t mode, bool follow)
    : mode(mode), follow(follow ? 1 : 0) {
    // An owner number above kMaxSlot leaves before the placement, and constructionFailed_ then
    // stays set.
    classId = EffectClass::kGradeUp;
    boundIndex = owner;
    loop = IsLoopingGradeUp(effectId) ? 1 : 0;
    if (owner > kMaxSlot)
        return;
    PlaceOnOwner(owner, mode, matrices[0], matrices[1]);
    FX::CFXResource& registry = FX::CFXResource::GetInstance();
    model = registry.FindModel(FX::FxTable::kUpgradeAndItemAse, effectId);
    // A successful construction leaves exactly one of model and composite set. Update and Render
    // rely on this: they test only model and use composite without a null check.
    if (!Usable(model)) {
        model = nullptr;
        composite = registry.CreateEffect(FX::FxTable::kUpgradeAndItemAse, effectId);
        if (!composite)
            return;
        // The composite is told not to loop, so it ends through IsFinished; the loop member acts
        // only on the model path.
        composite->SetLoop(0);
        if (OBJECT* o = InSlot(owner))
            composite->AttachToModel(InstanceOf(o));
    }
    constructionFailed_ = 0;
}

// Only the composite is owned here. The model belongs to the registry and must not be deleted.
CGradeUp::~CGradeUp() {
    if (composite) {
        composite->Release();
        delete composite;
    }
}

void CGradeUp::SetOwnerCheck(int check) {
    ownerCheck = check ? 1 : 0;
}

// Starts again from the owner's world matrix on each call, so the pelvis offset is added once and
// never piles up: an owner at x 100 with a pelvis offset of 2 gives 102 every frame. Mode 2
// returns first and keeps the place set at construction.
void CGradeUp::FollowOwner() {
    if (mode == 2)
        return;
    matrices[0] = WorldOf(boundIndex);
    if (mode == 1) {
        gfx::D3DXVECTOR3 pelvis;
        if (BoneOffset(InSlot(boundIndex), "Bip01 Pelvis", pelvis)) {
            matrices[0]._41 += pelvis.x;
            matrices[0]._42 += pelvis.y;
            matrices[0]._43 += pelvis.z;
        }
    }
    matrices[1] = SecondOf(boundIndex);
}

void CGradeUp::Update() {
    if (DeleteIfConstructionFailed())
        return;
    // The owner is tested before FollowOwner reads its matrices. Each DeleteSelf is followed by a
    // return, so no member is used after it.
    if (IsEffectOwnerGone(boundIndex)) {
        DeleteSelf();
        return;
    }
    // This test precedes the advance, so a model whose playback ends in this step is removed by
    // the next Update.
    if (model ? !playing : composite->IsFinished()) {
        DeleteSelf();
        return;
    }
    if (follow)
        FollowOwner();
    if (model) {
        Advance(model, playTime, playing, loop != 0);
    } else {
        composite->SetWorldMatrix(matrices[0]);
        composite->Update(FrameSeconds());
    }
}

void CGradeUp::Render() {
    if (constructionFailed_ || IsEffectOwnerGone(boundIndex)) {
        DeleteSelf();
        return;
    }
    // An owner that is not shown ends the glow for good, rather than hiding it for a while, unless
    // SetOwnerCheck(0) has switched this test off.
    if (ownerCheck && !IsBoundObjectShown()) {
        DeleteSelf();
        return;
    }
    if (model)
        Draw(model, playTime, matrices[0], matrices[2], matrices[2], matrices[1], playing);
    else
        composite->Render();
}

// -- CGradeUp2 and CGradeUp3 -------------------------------------------------------------------

CGradeUp2::CGradeUp2(const gfx::D3DXMATRIX& placement) {
    // Construction succeeds without a model, because SetModel supplies it afterwards and may be
    // called again to change it.
    classId = EffectClass::kGradeUp2;
    matrices[0] = placement;
    matrices[1] = placement;
    constructionFailed_ = 0;
}

bool CGradeUp2::SetModel(int32_t effectId) {
    model = FX::CFXResource::GetInstance().FindModel(FX::FxTable::kUpgradeAndItemAse, effectId);
    if (!Usable(model))
        model = nullptr;
    // The clock restarts with every new model. Without a usable one playing is false, so Advance
    // reports the end at once.
    playTime = 0;
    playing = model != nullptr;
    return model != nullptr;
}

// The step in which the playback ends still returns true; the following call returns false. The
// leading :: reaches the helper that this member's name hides.
bool CGradeUp2::Advance() {
    if (!model || !playing)
        return false;
    ::Advance(model, playTime, playing, false);
    return true;
}

void CGradeUp2::Draw() {
    if (model)
        ::Draw(model, playTime, matrices[0], matrices[2], matrices[2], matrices[1], playing);
}

CGradeUp3::CGradeUp3(int32_t owner, int32_t effectId, int32_t mode, uint8_t flag)
    : mode(mode), flag(flag) {
    classId = EffectClass::kGradeUp3;
    boundIndex = owner;
    // Number 1000501 loops in IsLoopingGradeUp but not here, so putting that function in place of
    // this test would change the behaviour.
    loop = effectId == 89021 || effectId == 89022 ? 1 : 0;
    scale = {1, 1, 1};
    if (owner > kMaxSlot)
        return;
    PlaceOnOwner(owner, mode, matrices[0], matrices[1]);
    model = FX::CFXResource::GetInstance().FindModel(FX::FxTable::kUpgradeAndItemAse, effectId);
    if (!Usable(model)) {
        model = nullptr;
        return;
    }
    constructionFailed_ = 0;
}

void CGradeUp3::Update() {
    if (DeleteIfConstructionFailed())
        return;
    if (IsEffectOwnerGone(boundIndex) || !playing) {
        DeleteSelf();
        return;
    }
    // Taking the owner's matrix afresh also discards the scale that Render wrote into the
    // diagonal.
    matrices[0] = WorldOf(boundIndex);
    Advance(model, playTime, playing, loop != 0);
}

void CGradeUp3::Render() {
    if (constructionFailed_ || IsEffectOwnerGone(boundIndex) || !IsBoundObjectShown()) {
        DeleteSelf();
        return;
    }
    // The scale replaces the diagonal instead of multiplying it, so drawing twice without an
    // Update between gives the same size: a scale of 3 stays 3 and does not become 9.
    matrices[0]._11 = scale.x;
    matrices[0]._22 = scale.y;
    matrices[0]._33 = scale.z;
    Draw(model, playTime, matrices[0], matrices[2], matrices[2], matrices[1], playing);
}

// -- CSimpleEffect ------------------------------------------------------------------------------

CSimpleEffect::CSimpleEffect(int32_t effectId, const gfx::D3DXVECTOR3& at) : position(at) {
    classId = EffectClass::kSimple;
    model = FX::CFXResource::GetInstance().FindModel(FX::FxTable::kUpgradeAndItemAse, effectId);
    // The unusable pointer may stay in model, because the failure flag keeps Update and Render
    // from reaching it.
    if (!Usable(model))
        return;
    playTime = 0;
    playing = true;
    gfx::D3DXMatrixTranslation(&matrices[0], at.x, at.y, at.z);
    constructionFailed_ = 0;
}

// There is no owner to test, so the end of the single pass is what removes the effect.
void CSimpleEffect::Update() {
    if (DeleteIfConstructionFailed())
        return;
    if (!playing) {
        DeleteSelf();
        return;
    }
    Advance(model, playTime, playing, false);
}

void CSimpleEffect::Render() {
    if (DeleteIfConstructionFailed())
        return;
    Draw(model, playTime, matrices[0], matrices[2], matrices[2], matrices[1], playing);
}

// -- CEffectInitiation --------------------------------------------------------------------------

CEffectInitiation::CEffectInitiation(int32_t owner, int32_t key, int32_t loop) : loop(loop) {
    classId = EffectClass::kInitiation;
    boundIndex = owner;
    if (InSlot(owner))
        Place();
    model = FX::CFXResource::GetInstance().FindModel(FX::FxTable::kAdditionalEffect, key);
    if (Usable(model))
        constructionFailed_ = 0;
}

// Serves both the constructor and each Update. With a pelvis offset of (2, 9, 1) the glow moves 2
// in x and 1 in z, while its height remains the owner's.
void CEffectInitiation::Place() {
    OBJECT* o = InSlot(boundIndex);
    matrices[0] = WorldOf(boundIndex);
    gfx::D3DXVECTOR3 pelvis;
    if (o && BoneOffset(o, "Bip01 Pelvis", pelvis)) {
        matrices[0]._41 += pelvis.x;  // the glow stays on the ground: no height
        matrices[0]._43 += pelvis.z;
    }
}

void CEffectInitiation::Update() {
    if (DeleteIfConstructionFailed())
        return;
    if (IsEffectOwnerGone(boundIndex) || !playing) {
        DeleteSelf();
        return;
    }
    Place();
    Advance(model, playTime, playing, loop != 0);
}

void CEffectInitiation::Render() {
    if (DeleteIfConstructionFailed())
        return;
    if (IsEffectOwnerGone(boundIndex)) {
        DeleteSelf();
        return;
    }
    Draw(model, playTime, matrices[0], matrices[2], matrices[2], matrices[1], playing);
}

// -- crafting and figure ------------------------------------------------------------------------

CASEModel* ManufactureModel(int kind) {
    // The range test keeps the lookup inside the crafting rows: kind 0 reads row 8 and kind 16
    // reads row 24.
    if (kind < 0 || kind >= kCraftingKinds)
        return nullptr;
    CASEModel* m = EffectTables().body[kFirstCraftingRow + kind].model;
    return Usable(m) ? m : nullptr;
}

CEffectManufactrue::CEffectManufactrue(int32_t owner) {
    classId = EffectClass::kManufacture;
    boundIndex = owner;
    play.ResetPlay();
    matrices[0] = InSlot(owner) ? WorldOf(owner) : kIdentity;
    // No model is needed yet. Model() looks it up at each Update and Render, so SetKind can choose
    // or change the kind later.
    constructionFailed_ = 0;
}

void CEffectManufactrue::Update() {
    if (DeleteIfConstructionFailed())
        return;
    CASEModel* m = Model();
    if (!m)
        return;
    // The clock is copied from the owner's animation instead of being advanced, which keeps effect
    // and motion in step. Without a model instance the last time read is used again.
    if (const ModelInstance* inst = InstanceOf(InSlot(boundIndex)))
        ownerTime = inst->time;
    // Only this copy is wrapped; ownerTime keeps the value read. With 160 ticks per frame and last
    // frame 30, the limit is 4799, and any later time shows the start until the owner's own clock
    // goes back.
    play.playTime = ownerTime;
    // The crafting motion loops: its effect wraps with it.
    if (play.playTime >= m->TicksPerFrame() * m->LastFrame() - 1)
        play.playTime = 0;
}

// A hidden owner only skips this draw, so the effect returns when the owner is shown again. The
// world matrix is the one from construction, while the second matrix is read from the owner at
// each draw.
void CEffectManufactrue::DrawModel(CASEModel* m) {
    if (!m || !InSlot(boundIndex) || !IsBoundObjectShown())
        return;
    Draw(m, play.playTime, matrices[0], kIdentity, kIdentity, SecondOf(boundIndex), play.playing);
}

void CEffectManufactrue::Render() {
    if (DeleteIfConstructionFailed())
        return;
    DrawModel(Model());
}

// Any figureKind other than 1 becomes 0, which keeps the index into kFigureRows valid. The classId
// set by the base constructor is then replaced.
CFigureEffect::CFigureEffect(int32_t owner, int figureKind)
    : CEffectManufactrue(owner), figureKind(static_cast<uint8_t>(figureKind == 1 ? 1 : 0)) {
    classId = EffectClass::kFigure;
}

CASEModel* CFigureEffect::Model() const {
    CASEModel* m = EffectTables().body[kFigureRows[figureKind]].model;
    return Usable(m) ? m : nullptr;
}

// Replaces the base Update because the figure runs on its own clock, for one pass, and not on the
// owner's.
void CFigureEffect::Update() {
    if (DeleteIfConstructionFailed())
        return;
    if (CASEModel* m = Model(); m && play.playing)
        Advance(m, play.playTime, play.playing, false);
}

void CFigureEffect::Render() {
    if (DeleteIfConstructionFailed())
        return;
    if (play.playing)
        DrawModel(Model());  // played once, then it stays invisible
}

// -- the pet ------------------------------------------------------------------------------------

CASEModel* PetEffectModel(int kind) {
    // The rows do not follow the order of the kinds: 4, 5, 6 and 7 read rows 6, 5, 2 and 3. Other
    // kinds return before the lookup, so the -1 is never used as an index.
    int row = -1;
    switch (kind) {
        case 4: row = kPenguinRow; break;
        case 5: row = kFalconRow; break;
        case 6: row = kLeopardRow; break;
        case 7: row = kTigerRow; break;
        default: return nullptr;
    }
    CASEModel* m = EffectTables().body[row].model;
    return Usable(m) ? m : nullptr;
}

// The kind starts at -1, which has no model, so nothing is drawn until AdvancePet has been called.
CPetEffect::CPetEffect(int32_t pet) {
    classId = EffectClass::kPet;
    boundIndex = pet;
    play.ResetPlay();
    constructionFailed_ = 0;
}

// Each call moves the clock by one frame time, so a second call in the same frame would play the
// effect at double speed. The kind is kept for Render.
void CPetEffect::AdvancePet(int petKind) {
    kind = petKind;
    if (CASEModel* m = PetEffectModel(petKind))
        Advance(m, play.playTime, play.playing, true);
}

void CPetEffect::Render() {
    if (DeleteIfConstructionFailed())
        return;
    OBJECT* o = InSlot(boundIndex);
    CASEModel* m = PetEffectModel(kind);
    // The slot is read anew at each draw, and its object must still be a pet, so an object of
    // another class in that slot gets no pet effect.
    if (!m || !o || o->classId != kClassPet || !IsBoundObjectShown())
        return;
    gfx::D3DXVECTOR3 spine;
    if (!BoneOffset(o, "Bip01 Spine1", spine))
        return;
    gfx::D3DXMATRIX world = WorldOf(boundIndex);
    // A spine offset of 10 raises the effect by 8 for kind 4, by 7 for kind 5 and by 3 for kinds 6
    // and 7.
    const float lowered = kind == 4 ? 2.0f : kind == 5 ? 3.0f : 7.0f;
    world._41 += spine.x;
    world._42 += spine.y - lowered;
    world._43 += spine.z;
    // The birds face the camera; the cats turn with the pet.
    const gfx::D3DXMATRIX third =
        kind >= 6 ? SecondOf(boundIndex) : CameraFacingTurn(GameCameraMatrix());
    Draw(m, play.playTime, world, kIdentity, kIdentity, third, play.playing);
}

// -- the weapon flash ---------------------------------------------------------------------------

CASEModel* WeaponFlashModel(int kind, int level) {
    if (kind < 0 || kind > 5)
        return nullptr;
    // Kinds 0 to 2 ignore the level and use entry 0; kinds 3 to 5 use entries 1 to 6. The
    // remainder by 3 picks the row, so kind 4 at level 2 gives flashS[3].
    int index = 0;
    if (kind >= 3) {
        if (level < 0 || level > 5)
            return nullptr;
        index = level + 1;
    }
    EffectResourceTableSet& t = EffectTables();
    CASEModel* const* row = kind % 3 == 0 ? t.flashK : kind % 3 == 1 ? t.flashS : t.flashB;
    CASEModel* m = row[index];
    return Usable(m) ? m : nullptr;
}

CBodyASE::CBodyASE(int32_t owner, const char* boneName, int kind, int level) {
    classId = EffectClass::kBodyASE;
    boundIndex = owner;
    play.ResetPlay();
    // The name is copied, so the caller's string need not outlive the call, and it is cut to fit
    // the array. The text NULL stands for no bone, and Render compares against it.
    std::snprintf(bone, sizeof bone, "%s", boneName ? boneName : "NULL");
    model = WeaponFlashModel(kind, level);
    constructionFailed_ = 0;
}

void CBodyASE::Update() {
    if (DeleteIfConstructionFailed())
        return;
    if (IsEffectOwnerGone(boundIndex)) {
        DeleteSelf();
        return;
    }
    if (model) {
        play.playTime += FrameSeconds();
        Advance(model, play.playTime, play.playing, false);
    }
}

void CBodyASE::Render() {
    if (DeleteIfConstructionFailed())
        return;
    // A finished flash, or one without a model, is removed here and not in Update. A hidden owner
    // also ends it.
    if (IsEffectOwnerGone(boundIndex) || !play.playing || !IsBoundObjectShown() || !model) {
        DeleteSelf();
        return;
    }
    gfx::D3DXMATRIX world = WorldOf(boundIndex);
    gfx::D3DXVECTOR3 at;
    // With no bone named, or one the owner's model lacks, the flash is drawn at the owner's own
    // position.
    if (std::strcmp(bone, "NULL") != 0 && BoneOffset(InSlot(boundIndex), bone, at)) {
        world._41 += at.x;
        world._42 += at.y;
        world._43 += at.z;
    }
    Draw(model, play.playTime, world, kIdentity, kIdentity, SecondOf(boundIndex), play.playing);
}
