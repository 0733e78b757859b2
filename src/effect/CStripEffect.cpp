/*
 * Keeps the cross-sections of a ribbon and draws them as a glowing band. The script supplies the
 * life and colour keys; Process ages a ribbon's points and puts the newest at the end, and Render
 * copies them in that order into the vertex buffer. SetDevice has to come before Render, which
 * draws nothing without a device and a buffer. AddSegment, Draw and Empty give trail owners the
 * same steps.
 */
#include "effect/CStripEffect.h"

#include "core/StageStates.h"
#include "core/Texture.h"
#include "core/VertexBuffer.h"
#include "effect/CFXResource.h"
#include "effect/EffectDraw.h"
#include "framework/Log.h"

namespace gfx = platform::gfx;
using gfx::D3DXVECTOR3;

bool StripScriptKind::Keyword(const FxScriptLine& line) {
    // These words are accepted but not stored, since Render sets its blending and stage states
    // itself.
    static constexpr const char* kIgnored[] = {"NAME",      "SRCBLEND",  "DESTBLEND",
                                               "COLOROP",   "COLORARG1", "COLORARG2",
                                               "ALPHAARG1", "ALPHAARG2", "ALPHAOP"};
    for (const char* word : kIgnored)
        if (line.KeywordIs(word))
            return true;
    if (line.KeywordIs("LIFE")) {
        line.Numbers(&effect_.life, 1);
        return true;
    }
    if (line.KeywordIs("ADDCOLOR"))
        return ReadKeyFrameLine(line, effect_.events);
    return false;
}

void StripScriptKind::ReportUnknownKeyword(const std::string& keyword, int lineNumber,
                                           const char* path) {
    DebugOutputPrintf("Invalid data: %s, %d, %s", keyword.c_str(), lineNumber, path);
}

CStripEffect::~CStripEffect() {
    ReleaseTexture();
}

int CStripEffect::SetDevice(gfx::IDirect3DDevice9* device, rozu::cVertexBuffer* buffer) {
    device_ = device;
    buffer_ = buffer;
    return 0;
}

void CStripEffect::LoadScript(const char* path) {
    // Colour keys of an earlier load would otherwise stay among the new ones. The life is not
    // reset and keeps its value when the script has no LIFE line.
    events.Clear();
    StripScriptKind kind(*this);
    ReadFxScript(path, kind);
}

void CStripEffect::ReleaseTexture() {
    if (texture) {
        texture->Release();
        texture = nullptr;
    }
}

void CStripEffect::Process(float dt, StripInstance& instance, const D3DXVECTOR3& first,
                           const D3DXVECTOR3& second) {
    // A stopped ribbon is only flagged: its points neither age nor go.
    if (!instance.active) {
        instance.finished = 1;
        return;
    }
    auto& points = instance.points;
    // Erasing moves the next point into place i, so i advances only when the point stays. The
    // colour is read before the age grows and so belongs to the start of the step.
    for (size_t i = 0; i < points.size();) {
        StripPoint& p = points[i];
        const FxColor c = events.GetColor(p.age);
        p.color[0] = c.r, p.color[1] = c.g, p.color[2] = c.b, p.color[3] = c.a;
        // With a speedFactor of 30 and a tickFactor of 160 the age grows by 4800 a second, so a
        // life of 4800 lasts one second.
        p.age += p.speedFactor * dt * p.tickFactor;
        if (p.age >= p.life)
            points.erase(points.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
    StripPoint added;
    added.first = first;
    added.second = second;
    const FxColor c = events.GetColor(0);
    added.color[0] = c.r, added.color[1] = c.g, added.color[2] = c.b, added.color[3] = c.a;
    added.life = life;
    points.push_back(added);
    instance.lastFirst = first;
    instance.lastSecond = second;
}

int CStripEffect::Render(StripInstance& instance) {
    gfx::IDirect3DDevice9* d = device_;
    if (d == nullptr || buffer_ == nullptr || instance.points.empty())
        return 0;
    FX::SavedDrawStates saved(d);
    d->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
    d->SetRenderState(gfx::D3DRS_FOGENABLE, 0);
    d->SetRenderState(gfx::D3DRS_LIGHTING, 0);
    d->SetRenderState(gfx::D3DRS_ZENABLE, 1);
    d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 0);
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
    // Adds the colour multiplied by itself: a channel of 0.5 adds 0.25 and black adds nothing, so
    // the ribbon fades by darkening, not by alpha.
    d->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_SRCCOLOR);
    d->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_ONE);
    d->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 0);
    rozu::SetModulatingStageAlone(d, gfx::D3DTA_DIFFUSE, gfx::D3DTA_DIFFUSE);
    d->SetTexture(0, nullptr);
    d->SetFVF(FX::kEffectVertexFvf);
    d->SetVertexShader(nullptr);
    buffer_->Activate(0, 0, false);
    d->SetTransform(gfx::D3DTS_WORLD, FX::AsDeviceMatrix(world));

    auto* v = static_cast<FX::EffectVertex*>(buffer_->Lock(rozu::kLockModeWrite, 0, 0));
    if (v == nullptr)
        return 0;
    // Must not exceed the buffer and must be even: put writes two vertices at a time, and a full
    // batch is found by equality.
    const int capacity = FX::kModelVertices;
    int n = 0;
    auto put = [&](const StripPoint& p) {
        const float* c = p.color;
        v[n++] = {p.second.x, p.second.y, p.second.z,
                  FX::PackEffectColor(c[0], c[1], c[2], c[3]), 0, 0};
        v[n++] = {p.first.x, p.first.y, p.first.z,
                  FX::PackEffectColor(c[0] - 0.1f, c[1] - 0.1f, c[2] - 0.1f, c[3] - 0.1f), 0, 0};
    };
    for (const StripPoint& p : instance.points) {
        put(p);
        if (n == capacity) {
            // The buffer is full: draw this batch and begin the next with the same pair, so
            // the ribbon stays continuous.
            buffer_->Unlock();
            d->DrawPrimitive(gfx::D3DPT_TRIANGLESTRIP, 0, static_cast<gfx::UINT>(capacity - 2));
            v = static_cast<FX::EffectVertex*>(buffer_->Lock(rozu::kLockModeWrite, 0, 0));
            n = 0;
            if (v == nullptr)
                return 0;
            put(p);
        }
    }
    buffer_->Unlock();
    // A strip needs two cross-sections. With 60 vertices, 30 points exactly fill one batch, and
    // the repeated pair left over (n is 2) has nothing to join.
    if (n >= 4)
        d->DrawPrimitive(gfx::D3DPT_TRIANGLESTRIP, 0, static_cast<gfx::UINT>(n - 2));
    return 0;
}

void CStripEffect::AddSegment(float frameSeconds, TrailRecord& record, const D3DXVECTOR3& a,
                              const D3DXVECTOR3& b) {
    Process(frameSeconds, record, a, b);
}

void CStripEffect::Draw(TrailRecord& record) {
    Render(record);
}

void CStripEffect::Empty(TrailRecord& record) {
    record.points.clear();
}
