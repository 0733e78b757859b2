/*
 * Plays an animated effect model as one member of a composite, with its own clock, blend pair,
 * texture scroll and correction matrix. The model comes from LoadFxModel and is shared between a
 * mesh and its clones, while animation time, world matrix and scroll offsets belong to the single
 * mesh. Update advances the clock and scroll, and Render turns that state into device states and
 * one blended draw. The shared registry must be filled before Load, because device, model buffer
 * and texture pool come from it.
 */
#include "effect/CFXMesh.h"

#include <cstring>

#include "core/VertexBuffer.h"
#include "effect/CFXResource.h"
#include "effect/EffectDraw.h"
#include "model/ASEModel.h"

namespace gfx = platform::gfx;
using gfx::D3DXMATRIX;
using gfx::D3DXVECTOR3;

// The model is set up completely before Load, and the buffer gains its reference only once loading
// succeeded, so the failure path has no reference to give back. From then on the deleter pairs
// that AddRef with a Release, after the model that draws through the buffer is destroyed.
std::shared_ptr<CASEModel> LoadFxModel(const char* path) {
    FX::CFXResource& r = FX::CFXResource::GetInstance();
    rozu::cVertexBuffer* vb = r.GetModelVB();
    if (!path || !vb)
        return nullptr;
    auto* m = new CASEModel;
    m->SetDevice(r.GetDevice(), vb);
    m->SetTexturePool(FX::CFXResource::TexturePool());
    if (!m->Load(path)) {
        m->Destroy();
        delete m;
        return nullptr;
    }
    vb->AddRef();
    return std::shared_ptr<CASEModel>(m, [vb](CASEModel* p) {
        p->Destroy();
        delete p;
        vb->Release();
    });
}

// Both matrices start as identity, so a mesh drawn before its parent places it sits at the origin,
// unturned and unscaled.
CFXMesh::CFXMesh() : IFXObject(kMesh) {
    gfx::D3DXMatrixIdentity(&world_);
    gfx::D3DXMatrixIdentity(&revision_);
}

CFXMesh::~CFXMesh() {
    Release();
}

bool CFXMesh::Release() {
    // A shared model goes with its last holder.
    model_.reset();
    return true;
}

// An unknown mode leaves both the old mode and the old pair in force, so blendMode_ and the two
// factors keep matching.
void CFXMesh::SetBlendMode(int mode) {
    FX::BlendPair p;
    if (!FX::BlendPairOf(mode, p))
        return;
    blendMode_ = mode;
    srcBlend_ = p.src, destBlend_ = p.dest;
}

// Setting the scroll also rewinds it; Reset relies on this by passing the current settings back
// in.
void CFXMesh::SetUVTransform(int enable, float delay, float u, float v) {
    uvEnabled_ = enable, uvDelay_ = delay, uStep_ = u, vStep_ = v;
    uOffset_ = vOffset_ = uvTimer_ = 0;
}

void CFXMesh::SetRevision(bool enable, const D3DXVECTOR3& p, const D3DXVECTOR3& r,
                          const D3DXVECTOR3& s) {
    revisionFlag_ = enable ? 1 : 0;
    if (enable) {
        revPosition_ = p, revRotation_ = r, revScale_ = s;
        revision_ = RevisionMatrix(p, r, s);
    } else {
        revPosition_ = {0, 0, 0}, revRotation_ = {0, 0, 0}, revScale_ = {1, 1, 1};
        gfx::D3DXMatrixIdentity(&revision_);
    }
}

bool CFXMesh::Reset() {
    SetUVTransform(uvEnabled_, uvDelay_, uStep_, vStep_);
    SetRevision(revisionFlag_ != 0, revPosition_, revRotation_, revScale_);
    return true;
}

// The old model goes first, so after a failed load the mesh has none: Update then returns false
// and Clone returns null. A null path is caught in LoadFxModel, before the string is built from
// it.
bool CFXMesh::Load(const char* path) {
    // A model loaded before is let go (freed unless a clone shares it).
    model_.reset();
    if (!FX::CFXResource::GetInstance().GetModelVB())
        return false;
    model_ = LoadFxModel(path);
    if (!model_)
        return false;
    Reset();
    modelFile_ = std::string(path).substr(0, 255);
    return true;
}

// The fourth row of the world matrix is its translation; the revision offset is not included.
D3DXVECTOR3& CFXMesh::GetPosition(D3DXVECTOR3& out) {
    out = {world_._41, world_._42, world_._43};
    return out;
}

bool CFXMesh::Update(float dt) {
    if (!enabled_ || !model_ || !(playing_ || loop_))
        return false;
    float frame = FX::FxShellFrameSeconds(), restart = 0, unused = 0;
    bool loop = loop_ != 0;
    // The model advances by the shell's frame time, while dt counts only towards the scroll delay.
    model_->AdvanceTime(frame, time_, playing_, loop, restart, unused);
    if (uvEnabled_) {
        uvTimer_ += dt;
        if (uvTimer_ >= uvDelay_) {
            uOffset_ += uStep_;
            vOffset_ += vStep_;
        }
    }
    return true;
}

bool CFXMesh::Render() {
    if (!enabled_)
        return true;
    gfx::IDirect3DDevice9* d = FX::CFXResource::GetInstance().GetDevice();
    if (!d)
        return true;
    FX::SavedDrawStates saved(d);
    d->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_MODULATE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
    if (uvEnabled_) {
        d->SetTextureStageState(0, gfx::D3DTSS_TEXTURETRANSFORMFLAGS, gfx::D3DTTFF_COUNT2);
        D3DXMATRIX t;
        gfx::D3DXMatrixIdentity(&t);
        // Two-component coordinates enter the texture matrix as (u, v, 1), so the third row is
        // what shifts them: u 0.25 with uOffset_ 0.5 samples at 0.75. Wrapping lets the offsets
        // grow past 1, where 1.25 samples like 0.25.
        t._31 = uOffset_, t._32 = vOffset_, t._33 = 0, t._34 = 0;
        d->SetTransform(gfx::D3DTS_TEXTURE0, FX::AsDeviceMatrix(t));
        d->SetSamplerState(0, gfx::D3DSAMP_ADDRESSU, gfx::D3DTADDRESS_WRAP);
        d->SetSamplerState(0, gfx::D3DSAMP_ADDRESSV, gfx::D3DTADDRESS_WRAP);
    }
    D3DXMATRIX world = world_;
    // With row vectors the left matrix acts first, so the correction applies in the mesh's own
    // space before the parent transform moves it.
    if (revisionFlag_)
        gfx::D3DXMatrixMultiply(&world, &revision_, &world_);
    if (model_) {
        D3DXMATRIX a, b, c;
        gfx::D3DXMatrixIdentity(&a);
        b = c = a;
        model_->RenderBlended(time_, world, a, b, c, playing_, srcBlend_, destBlend_,
                              useZBuffer_ ? 1u : 0u);
    }
    d->SetTextureStageState(0, gfx::D3DTSS_TEXTURETRANSFORMFLAGS, gfx::D3DTTFF_DISABLE);
    return true;
}

// The clone shares the model but starts with a fresh clock, zero scroll offsets and an identity
// world matrix. Blend factors are derived again from the mode, and the model is not read from disk
// a second time.
IFXObject* CFXMesh::Clone() {
    if (!model_ || modelFile_.empty())
        return nullptr;
    auto* c = new CFXMesh;
    c->model_ = model_;
    c->SetUVTransform(uvEnabled_, uvDelay_, uStep_, vStep_);
    c->SetRevision(revisionFlag_ != 0, revPosition_, revRotation_, revScale_);
    c->SetFileName(modelFile_.c_str());
    c->modelFile_ = modelFile_;
    c->SetBlendMode(blendMode_);
    c->useZBuffer_ = useZBuffer_;
    c->followBone_ = followBone_;
    return c;
}
