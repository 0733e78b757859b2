/*
 * Runs a repeating decal: Init takes the data and starts a period, Update ages the element by its
 * rates and applies the events that fall due, and Render lays the result on the ground at the
 * caller's position. The cursor into the event list moves only forward within a period and returns
 * to the start in ResetElement. Events must be sorted by ascending time, since both the period's
 * length and the cursor depend on it.
 */
#include "effect/CFXGroundSeq.h"

#include "app/CDirectX.h"
#include "core/StageStates.h"
#include "effect/EffectDraw.h"
#include "platform/gfx/Device.h"
#include "world/terrain/CTerrain.h"

namespace gfx = platform::gfx;
using gfx::D3DXVECTOR3;

namespace FX {

namespace {

// Built on first use, so a drawer may be set before this unit's other statics exist.
GroundDecalDrawer& Drawer() {
    static GroundDecalDrawer drawer;
    return drawer;
}

bool DrawOnTerrain(const D3DXVECTOR3 (&c)[4], uint32_t colour, rozu::cTexture* texture) {
    CTerrain* terrain = CurrentTerrain();
    if (terrain == nullptr)
        return false;
    terrain->DrawGroundDecal(c[0], c[1], c[2], c[3], static_cast<int>(colour), texture);
    return true;
}

}  // namespace

void SetGroundDecalDrawer(GroundDecalDrawer drawer) {
    Drawer() = std::move(drawer);
}

CFXGroundSeq::~CFXGroundSeq() {
    ReleaseData();
}

// The old data is deleted before the new pointer is stored, so the data passed in must not be the
// one already held.
void CFXGroundSeq::Init(CFXGroundSeqData* data) {
    ReleaseData();
    data_ = data;
    CDirectX* app = DirectX();
    device_ = app ? app->Device() : nullptr;
    element_.age = 0;
    ResetElement();
    gfx::D3DXMatrixIdentity(&world_);
}

void CFXGroundSeq::ReleaseData() {
    delete data_;  // through its virtual destructor
    data_ = nullptr;
}

// Both callers zero the age first. The rates are not touched here, so they carry into the new
// period until an event changes them.
void CFXGroundSeq::ResetElement() {
    if (data_ == nullptr)
        return;
    element_.position = data_->position;
    element_.texture = data_->texture;
    element_.size = data_->size;
    element_.rotation = 0;
    element_.color[0] = element_.color[1] = element_.color[2] = element_.color[3] = 1.0f;
    const FXEventSequence* events = data_->events;
    // Events at 0, 1 and 2 give a life of 2, whatever the data's own life says.
    element_.life = events && !events->empty() ? events->back()->Time() : data_->life;
    cursor_ = 0;
    ApplyDue(true);
}

// From the cursor on, applies the events that are due: those at time 0 (a new period), or those
// whose time the age has reached.
void CFXGroundSeq::ApplyDue(bool onlyAtZero) {
    const FXEventSequence* events = data_ ? data_->events : nullptr;
    if (events == nullptr) {
        element_.eventCursor = nullptr;
        return;
    }
    // Stops at the first event not yet due, so one long step can apply several events, but an
    // early event behind a late one would wait.
    while (cursor_ < events->size()) {
        IFXEvent* e = (*events)[cursor_];
        const bool due = onlyAtZero ? e->Time() == 0.0f : e->Time() <= element_.age;
        if (!due)
            break;
        e->Apply(element_);
        ++cursor_;
    }
    element_.eventCursor = cursor_ < events->size() ? (*events)[cursor_] : nullptr;
}

void CFXGroundSeq::Update(float dt) {
    if (data_ == nullptr)
        return;
    CFXElement& e = element_;
    e.age += dt;
    e.position += e.velocity * dt;
    e.size += e.sizeRate * dt;
    for (int i = 0; i < 4; ++i)
        e.color[i] += e.colorRate[i] * dt;
    e.rotation += e.rotationRate * dt;
    // At an age equal to the life the period restarts instead, so with events at 0, 1 and 2 the
    // last one only marks the end and is not applied.
    if (e.life > e.age) {
        ApplyDue(false);
        return;
    }
    // The period is over; the next begins from the data, not from the overshoot.
    e.age = 0;
    ResetElement();
}

void CFXGroundSeq::Render(const D3DXVECTOR3& position, int) {
    gfx::IDirect3DDevice9* d = device_;
    FX::SavedDrawStates saved(d);
    if (d) {
        d->SetVertexShader(nullptr);
        d->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
        d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
        // The source is multiplied by itself and added to the target: a channel of 0.5 adds 0.25,
        // and black adds nothing.
        d->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_SRCCOLOR);
        d->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_ONE);
        d->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 1);
        d->SetRenderState(gfx::D3DRS_ALPHAREF, 0);
        d->SetRenderState(gfx::D3DRS_ALPHAFUNC, gfx::D3DCMP_GREATER);
        d->SetRenderState(gfx::D3DRS_LIGHTING, 0);
        d->SetRenderState(gfx::D3DRS_FOGENABLE, 0);
        d->SetRenderState(gfx::D3DRS_ZENABLE, 1);
        d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 0);
        rozu::SetModulatingStageAlone(d, gfx::D3DTA_DIFFUSE, gfx::D3DTA_TEXTURE);
        d->SetSamplerState(0, gfx::D3DSAMP_MINFILTER, gfx::D3DTEXF_LINEAR);
        d->SetSamplerState(0, gfx::D3DSAMP_MAGFILTER, gfx::D3DTEXF_LINEAR);
    }
    world_._41 = position.x, world_._42 = position.y, world_._43 = position.z;
    const float w = element_.size.x, depth = element_.size.y;
    // A size of (4, 2) gives corners at x -2 and 2, z 1 and -1; the size's y runs along z because
    // the decal lies flat.
    const D3DXVECTOR3 local[4] = {{-w / 2, 0, depth / 2},
                                  {w / 2, 0, depth / 2},
                                  {w / 2, 0, -depth / 2},
                                  {-w / 2, 0, -depth / 2}};
    for (int i = 0; i < 4; ++i)
        gfx::D3DXVec3TransformCoord(&corners_[i], &local[i], &world_);
    if (element_.texture) {
        if (Drawer())
            Drawer()(corners_, 0xFFFFFFFFu, element_.texture);
        else
            DrawOnTerrain(corners_, 0xFFFFFFFFu, element_.texture);
    }
    // Only the translation was set, so this leaves no position behind for the next draw.
    gfx::D3DXMatrixIdentity(&world_);
    if (d) {
        d->SetRenderState(gfx::D3DRS_LIGHTING, 0);
        d->SetRenderState(gfx::D3DRS_FOGENABLE, 1);
        d->SetRenderState(gfx::D3DRS_ZENABLE, 1);
        d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 1);
        d->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 0);
    }
}

// The list takes ownership; a null is ignored.
void CFXSeqList::Add(IFXSeq* sequence) {
    if (sequence)
        sequences_.emplace_back(sequence);
}

void CFXSeqList::Update(float seconds) {
    for (auto& s : sequences_)
        s->Update(seconds);
}

void CFXSeqList::Render(const D3DXVECTOR3& position, int value) {
    for (auto& s : sequences_)
        s->Render(position, value);
}

void CFXSeqList::Clear() {
    sequences_.clear();
}

}  // namespace FX
