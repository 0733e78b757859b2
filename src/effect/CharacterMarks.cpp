/*
 * Advances and draws the marks worn by characters and NPCs, and the cut-in picture. A character
 * reaches a mark through a static adapter, which looks up the manager's shared object on each
 * call; that object moves the play time handed to it and draws its model near the wearer's pelvis.
 * NPC arrows take the same path through DrawNpcCaptainMark. Play times are kept outside the shared
 * marks, but the playing flag and the bound slot are in them, so the slot is bound anew for each
 * draw. The cut-in stands apart: it has its own clock and deletes itself.
 */
#include "effect/CharacterMarks.h"

#include "character/Pinokio.h"
#include "effect/CAloneDirEffect.h"
#include "effect/CEffectManager.h"
#include "effect/CFXResource.h"
#include "effect/EffectDraw.h"
#include "effect/EffectResourceTables.h"
#include "framework/FrameClock.h"
#include "framework/ObjectList.h"
#include "framework/ObjectMessage.h"
#include "model/ASEModel.h"
#include "model/D3DModel.h"
#include "npc/NPC1.h"
#include "world/map/WorldState.h"

namespace gfx = platform::gfx;
using namespace EffectActors;

namespace {

// How far below the pelvis the fortune marks sit, in world units.
constexpr float kMarkDrop = 5.0f;

// A model without meshes counts as missing, so callers need only this one test.
bool Usable(const CASEModel* model) {
    return model && model->MeshCount() > 0;
}

// The object's world matrix with its translation moved to the pelvis bone and lowered; left
// where it is when the model has no pelvis.
gfx::D3DXMATRIX PelvisWorld(int32_t slot, float lowered) {
    gfx::D3DXMATRIX world = WorldOf(slot);
    const ModelInstance* inst = InstanceOf(InSlot(slot));
    // Only the bone's translation is added; turn and scale stay the object's. An object at height
    // 10 with the pelvis at 12 and a lowering of 5 gives 17. The index test keeps a bone without a
    // matrix from reading past the array.
    if (inst && inst->skeletonRoot)
        if (const BoneNode* b = inst->skeletonRoot->FindByName("Bip01 Pelvis"))
            if (b->index < inst->boneMatrices.size()) {
                const gfx::D3DXMATRIX& m = inst->boneMatrices[b->index];
                world._41 += m._41;
                world._42 += m._42 - lowered;
                world._43 += m._43;
            }
    return world;
}

// Looping play that restarts at 0. The time belongs to the wearer, so several wearers can share
// one model at different points of its animation.
void LoopAdvance(CASEModel* m, float& time, bool& playing) {
    float dt = GetFrameClock().deltaSeconds;
    bool loop = true;
    float restart = 0, rate = 30;
    m->AdvanceTime(dt, time, playing, loop, restart, rate);
}

// The characters' MarkerEffect calls: Animate (state, slot, -) and Draw (slot).
class FortuneAdapter final : public MarkerEffect {
public:
    explicit FortuneAdapter(int mark) : mark_(mark) {}
    void Animate(float& state, int32_t slot, int32_t) override {
        // Looked up on each call instead of being kept, because the mark belongs to the manager;
        // without one the call does nothing.
        if (CUnseEffect* e = ResidentFortuneMark(mark_))
            e->AdvanceFor(slot, &state);
    }
    void Draw(int32_t slot, int32_t, float) override {
        if (CUnseEffect* e = ResidentFortuneMark(mark_))
            e->DrawFor(slot);
    }

private:
    int mark_;
};

// Animate (state, kind, side) and Draw (slot, kind, lift) of a character.
class CaptainAdapter final : public MarkerEffect {
public:
    void Animate(float& state, int32_t kind, int32_t side) override {
        if (CCaptainEffect* e = ResidentCaptainMark())
            e->Animate(&state, kind, side);
    }
    void Draw(int32_t slot, int32_t kind, float lift) override {
        if (CCaptainEffect* e = ResidentCaptainMark())
            e->RenderMark(0, slot, kind, lift);
    }
};

// Place 0 serves mark 1 and place 1 mark 2. Being static, they stay valid for characters that hold
// on to the pointer while the manager changes.
FortuneAdapter g_fortuneAdapters[2] = {FortuneAdapter(1), FortuneAdapter(2)};
CaptainAdapter g_captainAdapter;

}  // namespace

// -- the fortune marks ----------------------------------------------------------------------------

CUnseEffect::CUnseEffect(uint8_t mark) : mark(mark) {
    classId = EffectClass::kUnse;
    constructionFailed_ = 0;
}

CUnseEffect::~CUnseEffect() {
    DeleteEffectModel(model);
}

void CUnseEffect::Init(gfx::IDirect3DDevice9* device) {
    play.ResetPlay();
    boundIndex = 0;
    // Init may run again, so the former model goes before its replacement is loaded.
    DeleteEffectModel(model);
    const char* file = mark == 1   ? "..\\datas\\effect\\AMD\\bagua_2.AMD"
                       : mark == 2 ? "..\\datas\\effect\\AMD\\bagua_1.AMD"
                                   : nullptr;
    if (file)
        model = LoadEffectModel(device, FX::CFXResource::TexturePool(), file);
}

void CUnseEffect::AdvanceFor(int32_t slot, float* time) {
    if (!time || !InSlot(slot) || !Usable(model))
        return;
    if (mark == 2) {
        LoopAdvance(model, *time, play.playing);
        return;
    }
    if (mark != 1 || !play.playing)
        return;
    *time += model->FrameSpeed() * GetFrameClock().deltaSeconds * model->TicksPerFrame();
    // Time runs in ticks and the pass ends one tick before the last frame. With 160 ticks a frame,
    // a speed of 30 and a last frame of 60, a 0.02 second step adds 96 ticks and the end is at
    // 9599, reached on the 100th step.
    if (*time >= model->TicksPerFrame() * model->LastFrame() - 1) {
        // One pass: the mark goes with it.
        *time = 0;
        if (auto* p = dynamic_cast<Pinokio*>(InSlot(slot)))
            p->SetMarkAB(1, 0);
    }
}

void CUnseEffect::DrawFor(int32_t slot) {
    auto* p = dynamic_cast<Pinokio*>(InSlot(slot));
    if (!p || !Usable(model))
        return;
    // The visibility test takes no slot, so the slot must be bound first; the object would
    // otherwise still hold the one drawn before.
    boundIndex = slot;
    if (!IsBoundObjectShown())
        return;
    gfx::D3DXMATRIX world = PelvisWorld(slot, kMarkDrop), a = kIdentity, b = kIdentity,
                    c = kIdentity;
    float time = mark == 1 ? p->m_fortuneAState : p->m_fortuneBState;
    model->Render(time, world, a, b, c, play.playing);
}

// -- the captain tags and arrows ------------------------------------------------------------------

CCaptainEffect::CCaptainEffect() {
    classId = EffectClass::kCaptain;
    constructionFailed_ = 0;
}

CCaptainEffect::~CCaptainEffect() {
    for (CASEModel*& m : tags)
        DeleteEffectModel(m);
    for (CASEModel*& m : arrows)
        DeleteEffectModel(m);
}

void CCaptainEffect::Init(gfx::IDirect3DDevice9* device) {
    play.ResetPlay();
    boundIndex = 0;
    EffectTexturePool* pool = FX::CFXResource::TexturePool();
    // Both arrays are indexed by side minus one, but their colours run opposite ways: side 1 has
    // the blue tag and the red arrow.
    static const char* const kTags[2] = {"..\\datas\\effect\\amd\\BossTag_blue.AMD",
                                         "..\\datas\\effect\\amd\\BossTag_red.AMD"};
    static const char* const kArrows[2] = {"..\\datas\\effect\\amd\\Arrow_red.AMD",
                                           "..\\datas\\effect\\amd\\Arrow_blue.AMD"};
    for (int i = 0; i < 2; ++i) {
        DeleteEffectModel(tags[i]);
        DeleteEffectModel(arrows[i]);
        tags[i] = LoadEffectModel(device, pool, kTags[i]);
        arrows[i] = LoadEffectModel(device, pool, kArrows[i]);
    }
}

void CCaptainEffect::Animate(float* time, int kind, int side) {
    // The enabled flag stops only the clock. RenderMark does not look at it, so a disabled mark
    // stands still but is still drawn.
    if (!enabled || !time || side < 1 || side > 2)
        return;
    CASEModel* m = kind == 0 || kind == 2 ? tags[side - 1] : kind == 1 ? arrows[side - 1] : nullptr;
    if (Usable(m))
        LoopAdvance(m, *time, play.playing);
}

void CCaptainEffect::RenderMark(int ownerKind, int32_t slot, int kind, float lift) {
    OBJECT* o = InSlot(slot);
    if (!o)
        return;
    int side = 0;
    float time = 0;
    CASEModel* m = nullptr;
    if (ownerKind == 0) {
        auto* p = dynamic_cast<Pinokio*>(o);
        if (!p || (kind != 0 && kind != 2))
            return;  // a character's arrow is advanced but never drawn
        // Kind 2 forces the red tag whatever the grade. Kind 0 takes the grade as the side, so a
        // grade other than 1 or 2 shows no tag.
        side = kind == 2 ? 2 : p->m_grade;
        if (side < 1 || side > 2)
            return;
        m = tags[side - 1];
        time = p->m_captainTagState;
    } else {
        auto* npc = dynamic_cast<NPC1*>(o);
        if (!npc)
            return;
        // For an NPC the side and the time come from the NPC itself, and the kind passed in is not
        // consulted.
        side = npc->captainSide;
        if (side < 1 || side > 2)
            return;
        m = arrows[side - 1];
        time = npc->captainValue;
    }
    if (!Usable(m))
        return;
    boundIndex = slot;
    if (!IsBoundObjectShown())
        return;
    gfx::D3DXMATRIX world = PelvisWorld(slot, lift), a = kIdentity, b = kIdentity, c = kIdentity;
    // Only the characters' tags are turned to the camera; the arrows of NPCs keep the turn of
    // their object.
    if (ownerKind == 0)
        c = CameraFacingTurn(GameCameraMatrix());
    m->Render(time, world, a, b, c, play.playing);
}

// -- the cut-in -----------------------------------------------------------------------------------

CCutinEffect::CCutinEffect(bool noModel) {
    classId = EffectClass::kCutin;
    layer = kCutinLayer;
    // The model belongs to the effect tables, so it is not deleted here. Without one the first
    // Update removes the effect.
    if (!noModel)
        model = EffectTables().deathblow;
    constructionFailed_ = 0;
}

void CCutinEffect::Update() {
    if (DeleteIfConstructionFailed())
        return;
    // Tested before the time advances, so the frame in which play ends can still be drawn and the
    // effect goes on the next Update. Nothing may touch the object after DeleteSelf.
    if (!playing || !Usable(model)) {
        DeleteSelf();
        return;
    }
    float dt = GetFrameClock().deltaSeconds;
    float restart = 0, rate = 30;
    model->AdvanceTime(dt, playTime, playing, loop, restart, rate);
}

void CCutinEffect::Render() {
    if (DeleteIfConstructionFailed())
        return;
    gfx::IDirect3DDevice9* d = FX::CFXResource::GetInstance().GetDevice();
    if (!d || !Usable(model))
        return;
    d->SetRenderState(gfx::D3DRS_ZENABLE, 0);
    d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 0);
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
    d->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 0);
    d->SetRenderState(gfx::D3DRS_LIGHTING, 0);
    d->SetVertexShader(nullptr);
    d->SetPixelShader(nullptr);
    gfx::D3DXMATRIX world = kIdentity, view;
    d->SetTransform(gfx::D3DTS_WORLD, FX::AsDeviceMatrix(world));
    // A fixed camera 120 units in front of the origin keeps the picture in the same place wherever
    // the game's camera looks.
    const gfx::D3DXVECTOR3 eye{0, 0, -120}, at{0, 0, 0}, up{0, 1, 0};
    gfx::D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    d->SetTransform(gfx::D3DTS_VIEW, FX::AsDeviceMatrix(view));
    gfx::D3DXMATRIX a = kIdentity, b = kIdentity, c = kIdentity;
    // One plus inverse source colour, over the world whatever its depth.
    model->RenderBlendedZ(playTime, world, a, b, c, playing, 2, 4, 0, 0);
    // Depth testing, depth writing and the game's view are put back, or whatever is drawn next
    // would use the cut-in's camera. The other states set above, such as lighting and the world
    // matrix, are not restored here.
    d->SetRenderState(gfx::D3DRS_ZENABLE, 1);
    d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
    const gfx::D3DXMATRIX gameView = FX::EffectViewMatrix();
    d->SetTransform(gfx::D3DTS_VIEW, FX::AsDeviceMatrix(gameView));
}

// -- the resident marks ---------------------------------------------------------------------------

MarkerEffect* FortuneMarker(int mark) {
    // The number is checked first because it also indexes the adapters.
    if (mark != 1 && mark != 2)
        return nullptr;
    return ResidentFortuneMark(mark) ? &g_fortuneAdapters[mark - 1] : nullptr;
}

MarkerEffect* CaptainMarker() {
    return ResidentCaptainMark() ? &g_captainAdapter : nullptr;
}

void DrawNpcCaptainMark(OBJECT* npc, float& time, int side) {
    CCaptainEffect* e = ResidentCaptainMark();
    if (!e || !npc)
        return;
    // RenderMark reads captainValue and captainSide from the NPC, so the step shows only if time
    // refers to that captainValue and side equals that captainSide.
    e->Animate(&time, 1, side);
    // The lift is subtracted from the height, so 9 puts the arrow nine units below the pelvis.
    e->RenderMark(1, npc->slotIndex, 1, 9.0f);
}

CUnseEffect* ResidentFortuneMark(int mark) {
    // The result belongs to the manager and is null while there is none, so callers test it at
    // each use.
    CEffectManager* m = TheEffectManager();
    return m ? m->FortuneMark(mark) : nullptr;
}

CCaptainEffect* ResidentCaptainMark() {
    CEffectManager* m = TheEffectManager();
    return m ? m->CaptainMark() : nullptr;
}
