/*
 * Runs a shared particle definition against separate emitter records. A script fills the
 * definition field by field, and its texture is loaded when the script ends. On each frame Update
 * moves the emitter clock, ages and moves the live particles, and then lets Emit turn the elapsed
 * time into a number of SpawnOne calls. Render packs the survivors into one vertex buffer and
 * draws them as additive point sprites. Clock, pool and previous position belong to the record,
 * while the fractional spawn carry, the texture and the device belong to the definition. SetDevice
 * has to come before LoadScript, because loading the texture uses the device.
 */
#include "effect/CParticleEffect.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "core/StageStates.h"
#include "core/Texture.h"
#include "core/VertexBuffer.h"
#include "effect/CFXResource.h"
#include "effect/EffectDraw.h"
#include "framework/Log.h"
#include "ui/InterfaceTexture.h"

namespace gfx = platform::gfx;
using gfx::D3DXMATRIX;
using gfx::D3DXVECTOR3;

// A failed allocation gives a null pool instead of an exception, so Update, SpawnOne and Render
// each test the pool before using it.
CPART_DATA::CPART_DATA() : pool(new (std::nothrow) ParticlePool) {}

CPART_DATA::~CPART_DATA() {
    delete pool;
    pool = nullptr;
}

// ---- the script ----------------------------------------------------------------------------

bool ParticleScriptKind::Keyword(const FxScriptLine& line) {
    CParticleEffect& e = effect_;
    std::string word;
    // These words are accepted and dropped so that they do not count as unknown keywords. The
    // blend words have no effect because Render sets its own factors.
    static constexpr const char* kIgnored[] = {"NAME",      "SRCBLEND",  "DESTBLEND",
                                               "COLOROP",   "COLORARG1", "COLORARG2",
                                               "ALPHAARG1", "ALPHAARG2", "ALPHAOP",
                                               "ADDPOS"};
    for (const char* w : kIgnored)
        if (line.KeywordIs(w))
            return true;
    struct Number {
        const char* keyword;
        float CParticleEffect::*field;
    };
    // Each keyword is paired with a pointer to the member it fills, so another single-number
    // keyword needs just one more row here.
    static constexpr Number kNumbers[] = {
        {"FRAMESPEED", &CParticleEffect::frameSpeed}, {"TICKSPERFRAME", &CParticleEffect::ticksPerFrame},
        {"LASTFRAME", &CParticleEffect::lastFrame},   {"GRAVITY", &CParticleEffect::gravity},
        {"ENDTIME", &CParticleEffect::endTime},       {"SIZE", &CParticleEffect::pointSize},
        {"LIFE", &CParticleEffect::particleLife},
    };
    for (const Number& n : kNumbers) {
        if (line.KeywordIs(n.keyword)) {
            line.Numbers(&(e.*n.field), 1);
            return true;
        }
    }
    // The array starts with the present bounds, so a component that Numbers leaves untouched keeps
    // its former value when all six are written back.
    auto box = [&](D3DXVECTOR3& lo, D3DXVECTOR3& hi) {
        float v[6] = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
        line.Numbers(v, 6);
        lo = D3DXVECTOR3(v[0], v[1], v[2]);
        hi = D3DXVECTOR3(v[3], v[4], v[5]);
        return true;
    };
    if (line.KeywordIs("RADIUS")) {
        e.hasRadius = true;  // also when the number cannot be read
        line.Numbers(&e.radius, 1);
        return true;
    }
    if (line.KeywordIs("EMITPOS"))
        return box(e.emitMin, e.emitMax);
    if (line.KeywordIs("SPAWNDIR"))
        return box(e.spawnMin, e.spawnMax);
    if (line.KeywordIs("EMITRATE")) {
        float v[2] = {e.emitRateMin, e.emitRateMax};
        line.Numbers(v, 2);
        e.emitRateMin = v[0], e.emitRateMax = v[1];
        return true;
    }
    // TAIL and LOOP share this branch, and the second keyword test picks which flag ReadFlag gets.
    // A line without a token leaves the flag as it was.
    if (line.KeywordIs("TAIL") || line.KeywordIs("LOOP")) {
        if (line.Token(0, word))
            ReadFlag(word, line.KeywordIs("TAIL") ? e.tail : e.loop);
        return true;
    }
    if (line.KeywordIs("TRANSLOCAL")) {
        // The three numbers go into a local array that is then dropped, so the line is accepted
        // without changing the definition.
        float discarded[3] = {0, 0, 0};
        line.Numbers(discarded, 3);
        return true;
    }
    if (line.KeywordIs("TEXTURE")) {
        if (line.Token(0, word))
            e.textureName = word;
        return true;
    }
    // Colour keys are the one kind of key-frame line let through here; other key-frame keywords
    // fall to the false below.
    if (line.KeywordIs("ADDCOLOR"))
        return ReadKeyFrameLine(line, e.events);
    return false;
}

// The texture waits until the script has been read, so when several TEXTURE lines occur just the
// last name is loaded.
void ParticleScriptKind::Finish() {
    effect_.LoadTexture();
}

void ParticleScriptKind::ReportUnknownKeyword(const std::string& keyword, int lineNumber,
                                              const char*) {
    DebugOutputPrintf("Invalid data: %s, %d, \n", keyword.c_str(), lineNumber);
}

// ---- the definition ------------------------------------------------------------------------

CParticleEffect::~CParticleEffect() {
    ReleaseTexture();
}

int CParticleEffect::SetDevice(gfx::IDirect3DDevice9* device, rozu::cVertexBuffer* buffer) {
    device_ = device;
    buffer_ = buffer;
    return 0;
}

void CParticleEffect::LoadScript(const char* path) {
    ParticleScriptKind kind(*this);
    ReadFxScript(path, kind);
}

void CParticleEffect::LoadTexture() {
    // The old reference is given up first, so a reload does not leak it. If the load yields
    // nothing, texture stays null and Render skips its SetTexture call.
    ReleaseTexture();
    rozu::cTexture* t = nullptr;
    LoadEffectTexture(device_, textureName, &t, InterfaceTextureQuality() != 0);
    if (t) {
        t->Load(nullptr);
        texture = t;
    }
}

void CParticleEffect::ReleaseTexture() {
    if (texture) {
        texture->Release();
        texture = nullptr;
    }
}

void CParticleEffect::SetTiming(float frameSpeedValue, float ticksPerFrameValue,
                                float lastFrameValue) {
    frameSpeed = frameSpeedValue;
    ticksPerFrame = ticksPerFrameValue;
    lastFrame = lastFrameValue;
}

void CParticleEffect::SetEmitRate(float minimum, float maximum) {
    emitRateMin = minimum;
    emitRateMax = maximum;
}

void CParticleEffect::SetSpawnDir(float minX, float minY, float minZ, float maxX, float maxY,
                                  float maxZ) {
    spawnMin = D3DXVECTOR3(minX, minY, minZ);
    spawnMax = D3DXVECTOR3(maxX, maxY, maxZ);
}

// ---- one frame -----------------------------------------------------------------------------

bool CParticleEffect::Update(CPART_DATA& instance, float dt) {
    // With the default factors the clock gains 160 * 30 = 4800 ticks a second, or 1200 for a dt of
    // 0.25. ENDTIME is measured in these ticks, not in seconds.
    instance.time += ticksPerFrame * dt * frameSpeed;
    // The end test stands before emission, so a non-looping emitter spawns nothing on the frame it
    // ends. Clearing the flag also makes Render skip this record. A looping clock restarts at 0
    // and drops the overshoot.
    if (endTime <= instance.time) {
        if (FX::LoopsFlag(instance))
            instance.time = 0;
        else
            FX::EmitsFlag(instance) = 0;
    }
    if (ParticlePool* pool = instance.pool) {
        for (int i = 0; i < ParticlePool::Capacity(); ++i) {
            if (!pool->IsUsed(i))
                continue;
            CParticle& p = pool->GetAt(i);
            // The colour is sampled before the age advances, so a particle gets the key for age 0
            // on its first pass through this loop.
            const FxColor c = events.GetColor(p.age);
            p.color[0] = c.r, p.color[1] = c.g, p.color[2] = c.b, p.color[3] = c.a;
            // Ageing uses the particle's own factors, which SpawnOne leaves at the template's
            // values. FRAMESPEED and TICKSPERFRAME therefore change the emitter clock but not how
            // fast particles age.
            p.age += dt * p.speedFactor * p.tickFactor;
            if (p.life <= p.age) {
                // Deleting inside the loop does not disturb it, because the loop walks slot
                // numbers and asks IsUsed for each one.
                pool->Delete(&p);
                continue;
            }
            // Velocity changes before position, so this frame's gravity already counts in the
            // move. With gravity -10, dt 0.5 and a vertical speed of 0, the speed becomes -5 and
            // the particle moves by -2.5.
            p.velocity.y += p.gravity * dt;
            p.position += p.velocity * dt;
        }
    }
    // Emission follows the ageing loop, so new particles are neither aged nor moved until the next
    // frame. The previous position is stored after Emit because tail particles take their velocity
    // from the old value.
    if (FX::EmitsFlag(instance)) {
        Emit(instance, dt);
        instance.previousPosition =
            D3DXVECTOR3(instance.matrix._41, instance.matrix._42, instance.matrix._43);
    }
    return false;
}

// Turns a rate per second into a whole number of particles and carries the fraction on. At a rate
// of 6 and a dt of 0.25, x is 1.5: one particle is spawned and 0.5 is carried. The second call
// brings the carry to exactly 1.0, which is not above 1, so one is spawned again. The third
// reaches 1.5, spawns two and leaves 0.5.
void CParticleEffect::Emit(CPART_DATA& instance, float dt) {
    const float rate = RandRange(emitRateMin, emitRateMax);
    const float x = rate * dt;
    // The carry outlives the call and is shared between emitters, so one infinite or NaN product
    // added to it would spoil later counts too.
    if (!std::isfinite(x))
        return;
    float whole = std::trunc(x);
    carry += x - whole;
    if (carry > 1.0f) {
        const float carried = std::trunc(carry);
        whole += carried;
        carry -= carried;
    }
    // More than the pool holds could never be spawned; the cap keeps the count an int.
    const int n = whole > 0 ? static_cast<int>(std::min(whole, float(kParticlePoolSize))) : 0;
    // A failed spawn ends the batch. The particles still due are dropped, not added to the carry.
    for (int i = 0; i < n; ++i)
        if (!SpawnOne(instance))
            return;
}

bool CParticleEffect::SpawnOne(CPART_DATA& instance) {
    CParticle* p = instance.pool ? instance.pool->New() : nullptr;
    if (p == nullptr)
        return false;
    p->life = particleLife;
    // The draws run x, z, y here and in the direction code below. Changing the order would change
    // which random value lands on which axis.
    const float x = RandRange(emitMin.x, emitMax.x);
    const float z = RandRange(emitMin.z, emitMax.z);
    const float y = RandRange(emitMin.y, emitMax.y);
    p->gravity = gravity;
    const D3DXVECTOR3 local(x, y, z);
    // The position is put into world space once, at birth, so a live particle does not follow its
    // emitter afterwards.
    gfx::D3DXVec3TransformCoord(&p->position, &local, &instance.matrix);
    const D3DXVECTOR3 emitter(instance.matrix._41, instance.matrix._42, instance.matrix._43);
    if (tail) {
        // On the first emission there is no earlier position to trail from, so the present one is
        // stored and the velocity comes out as zero.
        if (FX::FirstEmissionFlag(instance)) {
            FX::FirstEmissionFlag(instance) = 0;
            instance.previousPosition = emitter;
        }
        // Tail particles head back to where the emitter was: a move from x = 10 to x = 12 gives a
        // velocity of -2 along x. The return skips the spawn box and the radius.
        p->velocity = instance.previousPosition - emitter;
        return true;
    }
    D3DXVECTOR3 v(0, 0, 0);
    if (!hasRadius) {
        v.x = RandRange(spawnMin.x, spawnMax.x);
        v.z = RandRange(spawnMin.z, spawnMax.z);
        v.y = RandRange(spawnMin.y, spawnMax.y);
    } else if (radius > 0) {
        // Strictly inside the sphere. The draw is made in the unit cube and scaled, so that no
        // radius overflows the test; a radius of 0 or less (or none) leaves the particle at rest.
        constexpr int kTries = 1000;
        // Points are drawn in the cube until one falls inside the unit sphere, which about 52
        // percent do. Should all the tries miss, v stays zero and the particle starts at rest.
        for (int tries = 0; tries < kTries; ++tries) {
            const float ux = RandRange(-1.0f, 1.0f);
            const float uz = RandRange(-1.0f, 1.0f);
            const float uy = RandRange(-1.0f, 1.0f);
            if (ux * ux + uy * uy + uz * uz < 1.0f) {
                v = D3DXVECTOR3(ux * radius, uy * radius, uz * radius);
                break;
            }
        }
    }
    // A direction must not pick up the matrix's translation, so this uses the normal transform
    // where the position used the coordinate one.
    gfx::D3DXVec3TransformNormal(&p->velocity, &v, &instance.matrix);
    return true;
}

// ---- drawing -------------------------------------------------------------------------------

int PackParticleVertices(const ParticlePool& pool, FX::EffectVertex* out) {
    // The walk stops as soon as the live count has been reached, which saves scanning the empty
    // slots behind the last particle. The caller must provide room for GetCount() vertices.
    int n = 0;
    const int live = pool.GetCount();
    for (int i = pool.NextUsed(0); i < ParticlePool::Capacity() && n < live;
         i = pool.NextUsed(i + 1)) {
        const CParticle& p = pool.GetAt(i);
        FX::EffectVertex& v = out[n++];
        v.x = p.position.x, v.y = p.position.y, v.z = p.position.z;
        v.diffuse = FX::PackEffectColor(p.color[0], p.color[1], p.color[2], p.color[3]);
        v.u = v.v = 0;
    }
    return n;
}

void CParticleEffect::Render(CPART_DATA& instance) {
    gfx::IDirect3DDevice9* d = device_;
    if (!FX::EmitsFlag(instance) || d == nullptr || buffer_ == nullptr || instance.pool == nullptr)
        return;
    FX::SavedDrawStates saved(d);
    d->SetRenderState(gfx::D3DRS_LIGHTING, 0);
    d->SetRenderState(gfx::D3DRS_FOGENABLE, 0);
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
    // Source and destination are simply added, so the drawing order of the particles does not
    // matter. With depth writes off, the scene can hide a sprite but sprites do not hide each
    // other.
    d->SetRenderState(gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_ONE);
    d->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_ONE);
    d->SetRenderState(gfx::D3DRS_ZENABLE, 1);
    d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 0);
    rozu::SetModulatingStageAlone(d, gfx::D3DTA_DIFFUSE, gfx::D3DTA_TEXTURE);
    d->SetSamplerState(0, gfx::D3DSAMP_MINFILTER, gfx::D3DTEXF_LINEAR);
    d->SetSamplerState(0, gfx::D3DSAMP_MAGFILTER, gfx::D3DTEXF_LINEAR);
    d->SetRenderState(gfx::D3DRS_POINTSPRITEENABLE, 1);
    d->SetRenderState(gfx::D3DRS_POINTSCALEENABLE, 1);
    d->SetRenderState(gfx::D3DRS_POINTSIZE, FX::FloatState(pointSize));
    d->SetRenderState(gfx::D3DRS_POINTSIZE_MIN, FX::FloatState(0.0f));
    d->SetRenderState(gfx::D3DRS_POINTSIZE_MAX, FX::FloatState(64.0f));
    // With A and B at 0 and C at 1, the size on screen is viewport height * point size / distance.
    // At height 600 and size 1, distance 20 gives 30 pixels, while distance 5 gives 120 and is cut
    // to the maximum of 64.
    d->SetRenderState(gfx::D3DRS_POINTSCALE_A, FX::FloatState(0.0f));
    d->SetRenderState(gfx::D3DRS_POINTSCALE_B, FX::FloatState(0.0f));
    d->SetRenderState(gfx::D3DRS_POINTSCALE_C, FX::FloatState(1.0f));
    d->SetTransform(gfx::D3DTS_WORLD, FX::AsDeviceMatrix(world));
    buffer_->Activate(0, 0, false);
    d->SetFVF(FX::kEffectVertexFvf);
    d->SetVertexShader(nullptr);
    if (texture)
        d->SetTexture(0, texture->GetD3DTexture());

    // The pool holds no more particles than the buffer holds vertices: one lock, one draw.
    static_assert(kParticlePoolSize <= FX::kParticleVertices);
    auto* v = static_cast<FX::EffectVertex*>(buffer_->Lock(rozu::kLockModeWrite, 0, 0));
    if (v == nullptr)
        return;
    const int n = PackParticleVertices(*instance.pool, v);
    // The buffer has to be unlocked before the draw reads from it. The count test avoids a draw
    // call with zero primitives.
    buffer_->Unlock();
    if (n > 0)
        d->DrawPrimitive(gfx::D3DPT_POINTLIST, 0, static_cast<gfx::UINT>(n));
    d->SetTransform(gfx::D3DTS_WORLD, FX::AsDeviceMatrix(world));
    d->SetTexture(0, nullptr);
}
