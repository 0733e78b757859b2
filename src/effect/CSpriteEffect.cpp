/*
 * Runs camera-facing sprites for a shared definition, with a separate record for each emitter. A
 * script sets sizes, timing, blending and key frames, and its textures form a list that new
 * sprites take in turn. Update ages and moves the live sprites first and then spawns new ones,
 * unless the record is paused. Render sets the common device states once and draws each live
 * sprite as its own quad. The record owns the clock and the previous position, while the spawn
 * remainder and the texture cursor are shared by its emitters. SetDevice must come before
 * LoadScript, because textures are loaded as their lines are read.
 */
#include "effect/CSpriteEffect.h"

#include <algorithm>
#include <cmath>

#include "core/Texture.h"
#include "core/VertexBuffer.h"
#include "effect/CFXResource.h"
#include "effect/EffectDraw.h"
#include "ui/InterfaceTexture.h"

namespace gfx = platform::gfx;
using gfx::D3DXMATRIX;
using gfx::D3DXVECTOR3;

// ---- the script ----------------------------------------------------------------------------

void SpriteScriptKind::Prepare() {
    // Without this the keys of a second script would be added to those of the first.
    effect_.events.Clear();
}

void SpriteScriptKind::Finish() {
    effect_.textureCursor = 0;
}

bool SpriteScriptKind::Keyword(const FxScriptLine& line) {
    CSpriteEffect& e = effect_;
    std::string word;
    auto number = [&](float& field) {
        line.Numbers(&field, 1);
        return true;
    };
    auto vectors = [&](D3DXVECTOR3& a, D3DXVECTOR3& b) {
        // The array is seeded with the present values, so a component that Numbers does not write
        // keeps its old value.
        float v[6] = {a.x, a.y, a.z, b.x, b.y, b.z};
        line.Numbers(v, 6);
        a = D3DXVECTOR3(v[0], v[1], v[2]);
        b = D3DXVECTOR3(v[3], v[4], v[5]);
        return true;
    };
    auto flag = [&](bool& field) {
        if (line.Token(0, word))
            ReadFlag(word, field);
        return true;
    };
    // The reader's result is not used, so a line with an unknown name still counts as handled.
    auto name = [&](bool (*reader)(std::string_view, uint32_t&), uint32_t& field) {
        if (line.Token(0, word))
            reader(word, field);
        return true;
    };
    if (line.KeywordIs("NAME") || line.KeywordIs("SINGLE"))
        return true;
    if (line.KeywordIs("ENDTIME"))
        return number(e.endTime);
    if (line.KeywordIs("LIFETIME"))
        return number(e.lifetime);
    if (line.KeywordIs("HEIGHT"))
        return number(e.height);
    if (line.KeywordIs("WIDTH"))
        return number(e.width);
    if (line.KeywordIs("FRAMESPEED"))
        return number(e.frameSpeed);
    if (line.KeywordIs("TICKSPERFRAME"))
        return number(e.ticksPerFrame);
    if (line.KeywordIs("GRAVITY"))
        return number(e.gravity);
    if (line.KeywordIs("TEXTURE")) {
        // Each TEXTURE line appends one more texture for Spawn to cycle through, while textureName
        // keeps just the last name.
        if (line.Token(0, word)) {
            e.textureName = word;
            e.AddTexture(word);
        }
        return true;
    }
    if (line.KeywordIs("EMITRATE")) {
        float v[2] = {e.emitRateMin, e.emitRateMax};
        line.Numbers(v, 2);
        e.emitRateMin = v[0], e.emitRateMax = v[1];
        return true;
    }
    if (line.KeywordIs("SPAWNDIR"))
        return vectors(e.spawnMin, e.spawnMax);
    // This fills two corners of a box. The same fields become the ends of a line only after
    // SetEmitSegment has been called.
    if (line.KeywordIs("EMITPOS"))
        return vectors(e.emitA, e.emitB);
    if (line.KeywordIs("LOOP"))
        return flag(e.loop);
    if (line.KeywordIs("BODY"))
        return flag(e.body);
    if (line.KeywordIs("SRCBLEND"))
        return name(&ReadBlendName, e.srcBlend);
    if (line.KeywordIs("DESTBLEND"))
        return name(&ReadBlendName, e.destBlend);
    if (line.KeywordIs("COLOROP"))
        return name(&ReadStageOpName, e.colorOp);
    if (line.KeywordIs("ALPHAOP"))
        return name(&ReadStageOpName, e.alphaOp);
    if (line.KeywordIs("COLORARG1"))
        return name(&ReadStageArgName, e.colorArg1);
    if (line.KeywordIs("COLORARG2"))
        return name(&ReadStageArgName, e.colorArg2);
    if (line.KeywordIs("ALPHAARG1"))
        return name(&ReadStageArgName, e.alphaArg1);
    if (line.KeywordIs("ALPHAARG2"))
        return name(&ReadStageArgName, e.alphaArg2);
    // Whatever is left is tried as a key-frame line, so its answer decides whether the keyword is
    // known.
    return ReadKeyFrameLine(line, e.events);
}

// ---- the definition ------------------------------------------------------------------------

CSpriteEffect::CSpriteEffect() = default;

CSpriteEffect::~CSpriteEffect() {
    ReleaseTextures();
}

int CSpriteEffect::SetDevice(gfx::IDirect3DDevice9* device, rozu::cVertexBuffer* buffer) {
    device_ = device;
    buffer_ = buffer;
    return 0;
}

void CSpriteEffect::LoadScript(const char* path) {
    SpriteScriptKind kind(*this);
    ReadFxScript(path, kind);
}

bool CSpriteEffect::AddTexture(const std::string& name) {
    // A failed load is stored as null and keeps its place, so the list has one entry for each name
    // and sprites that draw this turn get no texture.
    textures.push_back(LoadTexture(name));
    return true;
}

rozu::cTexture* CSpriteEffect::LoadTexture(const std::string& name) {
    if (device_ == nullptr)
        return nullptr;
    rozu::cTexture* texture = nullptr;
    LoadEffectTexture(device_, name, &texture, InterfaceTextureQuality() != 0);
    if (texture)
        texture->Load(nullptr);
    return texture;
}

// Gives back the list's references and empties it. Spawn hands the same pointers to sprites
// without taking a further reference, so sprites still alive should not be drawn after this.
void CSpriteEffect::ReleaseTextures() {
    for (rozu::cTexture* t : textures)
        if (t)
            t->Release();
    textures.clear();
    textureCursor = 0;
}

void CSpriteEffect::SetEmitRate(float minimum, float maximum) {
    emitRateMin = minimum;
    emitRateMax = maximum;
}

void CSpriteEffect::SetSpawnDir(float minX, float minY, float minZ, float maxX, float maxY,
                                float maxZ) {
    spawnMin = D3DXVECTOR3(minX, minY, minZ);
    spawnMax = D3DXVECTOR3(maxX, maxY, maxZ);
}

void CSpriteEffect::SetFixedSpawnDir(float x, float y, float z) {
    // Equal bounds leave RandRange no spread, so each sprite gets this same vector.
    spawnMin = spawnMax = D3DXVECTOR3(x, y, z);
}

void CSpriteEffect::SetEmitSegment(float ax, float ay, float az, float bx, float by, float bz) {
    emitA = D3DXVECTOR3(ax, ay, az);
    emitB = D3DXVECTOR3(bx, by, bz);
    // From here on Spawn picks points on the line from a to b instead of in the box between them.
    segmentEmission = 1;
}

// ---- one frame -----------------------------------------------------------------------------

bool CSpriteEffect::Update(float& seconds, CBILLBOARD_DATA& record, const D3DXMATRIX* matrix) {
    const float dt = seconds;
    // Sprites are stepped before new ones are added, so a new sprite is not aged in the frame of
    // its birth. A paused record stops spawning, but its live sprites go on ageing.
    UpdateSprites(dt, record);
    if (!record.paused)
        Emit(dt, record, matrix);
    // True while there is still something to run: the record emits, or sprites are left in its
    // pool.
    return FX::EmitsFlag(record) != 0 || (record.trails && record.trails->GetCount() > 0);
}

bool CSpriteEffect::Update(CBILLBOARD_DATA& record, const D3DXMATRIX& matrix, float frameSeconds) {
    // The sense is reversed against the other overload: true here means that the effect has
    // finished.
    return !Update(frameSeconds, record, &matrix);
}

void CSpriteEffect::UpdateSprites(float dt, CBILLBOARD_DATA& record) {
    TrailPool* pool = record.trails;
    if (pool == nullptr)
        return;
    // The clock restarts only when the loop flag is set. Otherwise it runs on past endTime, and
    // emission is not ended here.
    record.time += ticksPerFrame * dt * frameSpeed;
    if (record.time >= endTime && FX::LoopsFlag(record))
        record.time = 0;
    for (int i = 0; i < TrailPool::Capacity(); ++i) {
        if (!pool->IsUsed(i))
            continue;
        TRAIL& s = pool->GetAt(i);
        // The keys are sampled at the age before this frame's step.
        const FxColor c = events.GetColor(s.age);
        s.color[0] = c.r, s.color[1] = c.g, s.color[2] = c.b, s.color[3] = c.a;
        s.scale = events.GetScale(s.age);
        // The turn is about the Z axis, which lies across the quad's plane, so the sprite spins
        // flat once the billboard matrix is applied.
        gfx::D3DXMatrixRotationZ(&s.rotation, events.GetRotate(s.age));
        // Each sprite ages by the factors it was given at birth, so changing the definition later
        // does not alter the speed of live ones.
        s.age += dt * s.ticksPerFrame * s.frameSpeed;
        // A sprite is freed as soon as its age reaches its lifetime, and the continue keeps the
        // freed slot from being moved.
        if (s.age >= s.lifetime) {
            pool->Delete(&s);
            continue;
        }
        s.position += s.velocity * dt;
    }
}

void CSpriteEffect::Emit(float dt, CBILLBOARD_DATA& record, const D3DXMATRIX* matrix) {
    // The factor scales both bounds, so a factor of 0.5 turns a range of 40 to 60 into 20 to 30.
    const float rate = RandRange(emitRateMin * emitRateFactor, emitRateMax * emitRateFactor);
    const float x = dt * rate;
    if (!std::isfinite(x))
        return;
    float whole = std::trunc(x);
    // The fraction is saved for later frames. With x at 0.75, the first call spawns nothing, the
    // second brings the remainder to 1.5, spawns one and keeps 0.5. Non-finite products were
    // turned away above because they would stay in this sum.
    emissionRemainder += x - whole;
    if (emissionRemainder > 1.0f) {
        const float carried = std::trunc(emissionRemainder);
        whole += carried;
        emissionRemainder -= carried;
    }
    // More than the pool holds could never be spawned; the cap keeps the count an int.
    const int n = whole > 0 ? static_cast<int>(std::min(whole, float(TrailPool::Capacity()))) : 0;
    // Spawn is called even for a count of 0, because it also keeps the previous position up to
    // date.
    Spawn(n, record, matrix);
}

void CSpriteEffect::Spawn(int n, CBILLBOARD_DATA& record, const D3DXMATRIX* matrix) {
    const D3DXVECTOR3 p(record.matrix._41, record.matrix._42, record.matrix._43);
    // A reference, so assigning to q updates the record itself.
    D3DXVECTOR3& q = record.previousPosition;
    // The first call makes both positions equal. A directional emitter that needs movement
    // therefore spawns nothing on that call.
    if (FX::FirstEmissionFlag(record)) {
        FX::FirstEmissionFlag(record) = 0;
        q = p;
    }
    const bool directional = FX::IsDirectional(record);
    if (directional && p.x == q.x && p.y == q.y && p.z == q.z && needsMovement)
        return;
    // A record that is not emitting returns before the end, so its previous position stays where
    // it was.
    if (!FX::EmitsFlag(record) || record.trails == nullptr)
        return;
    for (int i = 0; i < n; ++i) {
        TRAIL* s = record.trails->New();
        if (s == nullptr)
            return;  // a full pool: the previous position stays
        // Lifetime and timing are copied into the sprite, which makes it independent of later
        // changes to the definition.
        s->lifetime = lifetime;
        s->frameSpeed = frameSpeed;
        s->ticksPerFrame = ticksPerFrame;
        if (segmentEmission) {
            // One value serves the three axes, which keeps the point on the line. With 25 from
            // RandPercent and ends at 0 and 8, the coordinate is 2. The box branches draw each
            // axis separately.
            const float h = static_cast<float>(RandPercent()) * 0.01f;
            s->position = emitA + (emitB - emitA) * h;
            if (!localSpace)
                s->position += p;
        } else if (!localSpace) {
            const float x = RandRange(emitA.x, emitB.x);
            const float y = RandRange(emitA.y, emitB.y);
            const float z = RandRange(emitA.z, emitB.z);
            s->position = D3DXVECTOR3(x, y, z) + p;
        } else {
            const float x = RandRange(emitB.x, emitA.x);
            const float y = RandRange(emitB.y, emitA.y);
            const float z = RandRange(emitB.z, emitA.z);
            s->position = D3DXVECTOR3(x, y, z) + p;
        }
        const float rx = RandRange(spawnMin.x, spawnMax.x);
        const float ry = RandRange(spawnMin.y, spawnMax.y);
        const float rz = RandRange(spawnMin.z, spawnMax.z);
        const D3DXVECTOR3 r(rx, ry, rz);
        // Without the directional flag the random vector is the velocity as it stands, and neither
        // the matrix nor the emitter's movement plays a part.
        if (!directional) {
            s->velocity = r;
        } else {
            D3DXVECTOR3 nq;
            gfx::D3DXVec3Normalize(&nq, &q);
            // A matrix takes precedence over the body flag, which is consulted just when no matrix
            // was passed.
            if (matrix) {
                D3DXVECTOR3 moved = r;
                if (!localSpace)
                    gfx::D3DXVec3TransformCoord(&moved, &r, matrix);
                s->velocity = nq + moved;
            } else if (!body) {
                // The sprite is sent back along the emitter's path, with each axis scaled
                // separately. A move from x = 0 to x = 2 gives the direction (-1, 0, 0), and r =
                // (3, 3, 3) then gives (-3, 0, 0).
                D3DXVECTOR3 back = q - p, dir;
                gfx::D3DXVec3Normalize(&dir, &back);
                s->velocity = D3DXVECTOR3(dir.x * r.x, dir.y * r.y, dir.z * r.z);
            } else {
                s->velocity = nq + r;
            }
        }
        if (textures.empty()) {
            s->texture = nullptr;
        } else {
            // Brings a cursor beyond the end of the list back to the start before it is used as an
            // index. With three textures the turns run 0, 1, 2, 0.
            if (textureCursor >= textures.size())
                textureCursor = 0;
            s->texture = textures[textureCursor];
            textureCursor = textureCursor + 1 < textures.size() ? textureCursor + 1 : 0;
        }
    }
    // Stored after the whole batch, so the sprites of one call share the same earlier position.
    q = p;
}

// ---- drawing -------------------------------------------------------------------------------

int CSpriteEffect::Render(const CBILLBOARD_DATA& record, const D3DXMATRIX* offset) {
    gfx::IDirect3DDevice9* d = device_;
    if (d == nullptr || record.trails == nullptr)
        return 0;
    FX::SavedDrawStates saved(d);
    // Nothing is culled, so a quad shows whichever way its corners wind.
    d->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(gfx::D3DRS_SRCBLEND, srcBlend);
    d->SetRenderState(gfx::D3DRS_DESTBLEND, destBlend);
    d->SetRenderState(gfx::D3DRS_LIGHTING, 0);
    d->SetRenderState(gfx::D3DRS_FOGENABLE, 0);
    // Pixels with an alpha of 0 are rejected by the test and do not reach the blend.
    d->SetRenderState(gfx::D3DRS_ALPHATESTENABLE, 1);
    d->SetRenderState(gfx::D3DRS_ALPHAREF, 0);
    d->SetRenderState(gfx::D3DRS_ALPHAFUNC, gfx::D3DCMP_GREATER);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG2, gfx::D3DTA_DIFFUSE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_MODULATE);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_TEXTURE);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG2, gfx::D3DTA_DIFFUSE);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_MODULATE);
    d->SetRenderState(gfx::D3DRS_ZENABLE, 1);
    // Sprites are tested against the scene's depth but leave none of their own, so they do not cut
    // holes into one another.
    d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, 0);
    // The view is read once and passed on, so the sprites of this call face the same camera.
    const D3DXMATRIX view = FX::EffectViewMatrix();
    for (int i = 0; i < TrailPool::Capacity(); ++i)
        if (record.trails->IsUsed(i))
            DrawSprite(record.trails->GetAt(i), record, view, offset);
    return 0;
}

void CSpriteEffect::Render(const CBILLBOARD_DATA& record, const D3DXMATRIX& world) {
    // Just the translation of the matrix counts, because DrawSprite adds its fourth row and
    // ignores the rest.
    Render(record, &world);
}

void CSpriteEffect::DrawSprite(const TRAIL& s, const CBILLBOARD_DATA& record,
                               const D3DXMATRIX& view, const D3DXMATRIX* offset) {
    if (buffer_ == nullptr)
        return;
    gfx::IDirect3DDevice9* d = device_;
    // The scale key is added to the size, not multiplied: a width of 10 with a scale of 4 gives a
    // half width of 7.
    const float w = (width + s.scale.x) * 0.5f;
    const float h = (height + s.scale.y) * 0.5f;
    const uint32_t c = FX::PackEffectColor(s.color[0], s.color[1], s.color[2], s.color[3]);
    auto* v = static_cast<FX::EffectVertex*>(buffer_->Lock(rozu::kLockModeWrite, 0, 0));
    if (v == nullptr)
        return;
    // Two triangles without an index buffer, so two corners appear twice. The buffer must have
    // room for six vertices.
    v[0] = {-w, h, 0, c, 0, 0};
    v[1] = {w, h, 0, c, 1, 0};
    v[2] = {w, -h, 0, c, 1, 1};
    v[3] = {-w, h, 0, c, 0, 0};
    v[4] = {w, -h, 0, c, 1, 1};
    v[5] = {-w, -h, 0, c, 0, 1};
    buffer_->Unlock();
    if (s.texture)
        d->SetTexture(0, s.texture->GetD3DTexture());
    d->SetFVF(FX::kEffectVertexFvf);
    d->SetVertexShader(nullptr);
    buffer_->Activate(0, 0, false);
    // Facing the camera: the inverse view, moved along the viewing direction.
    gfx::D3DXMatrixInverse(&billboard, nullptr, &view);
    // The third column of the view matrix is the camera's viewing axis in world space.
    const D3DXVECTOR3 look(view._13, view._23, view._33);
    D3DXVECTOR3 o;
    gfx::D3DXVec3Normalize(&o, &look);
    // The factors multiply. With neither flag the quad shifts by -5 along the viewing axis, with
    // body alone by 1, with localSpace alone by 0.5 and with both by -0.1.
    if (!body)
        o *= -5.0f;
    if (localSpace)
        o *= -0.1f;
    D3DXVECTOR3 centre = s.position;
    // Local sprites are placed by the record's present matrix at drawing time, so they follow the
    // emitter after birth.
    if (localSpace)
        gfx::D3DXVec3TransformCoord(&centre, &s.position, &record.matrix);
    D3DXVECTOR3 t = o + centre;
    if (offset)
        t += D3DXVECTOR3(offset->_41, offset->_42, offset->_43);
    // The inverse view carries the camera's position in this row, so it has to be overwritten with
    // the sprite's place.
    billboard._41 = t.x, billboard._42 = t.y, billboard._43 = t.z;
    D3DXMATRIX world;
    // The spin comes first in the product, so the quad turns about its own centre before it is
    // faced to the camera and moved.
    gfx::D3DXMatrixMultiply(&world, &s.rotation, &billboard);
    d->SetTransform(gfx::D3DTS_WORLD, FX::AsDeviceMatrix(world));
    d->DrawPrimitive(gfx::D3DPT_TRIANGLELIST, 0, 2);
}
