/*
 * Loads one placed object from a map's mesh record, then colours, animates and draws it. Load
 * fills the data by kind; EnsureColourBuffer creates the colour stream and Recolour blends two day
 * phases into it. Draw does nothing until that stream exists. The morph clock picks morph frames
 * or legacy rotations, the keyframe clock samples the key tracks. Draw steps these clocks and
 * stamps lastDrawnTime; UpdateAnimation steps them for a mesh without this frame's stamp, so it
 * belongs after the draws. Light glows go through DrawLightBillboard, which needs neither unit nor
 * colours.
 */
#include "world/mesh/CMesh.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/PooledRelease.h"
#include "core/ResourcePoolRegistry.h"
#include "core/Texture.h"
#include "core/VertexBuffer.h"
#include "framework/DrawLayers.h"
#include "framework/FrameClock.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectMessage.h"
#include "platform/base/Clock.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/DeviceValues.h"
#include "world/map/MapFile.h"
#include "world/map/MapNumbers.h"
#include "world/map/MapTextures.h"
#include "world/map/WorldState.h"
#include "world/mesh/CMeshMng.h"

namespace gfx = platform::gfx;
using gfx::D3DXMATRIX;
using gfx::D3DXVECTOR3;
using mapformat::AnimKey;

namespace {

ClothFlagFactory g_clothFactory = nullptr;

D3DXMATRIX Identity() {
    D3DXMATRIX m;
    gfx::D3DXMatrixIdentity(&m);
    return m;
}

D3DXMATRIX Mul(const D3DXMATRIX& a, const D3DXMATRIX& b) {
    D3DXMATRIX r;
    gfx::D3DXMatrixMultiply(&r, &a, &b);
    return r;
}

// The key index and fraction of a track at t; fraction < 0: take key i as it is.
void KeySpan(const std::vector<AnimKey>& k, float t, int& i, float& f) {
    // With ticks 0, 160 and 320, t = 200 gives key 1 and fraction 40 / 160 = 0.25. Before the
    // first key and from the last key on, the fraction stays -1 and the pose is held, so the
    // samplers may read k[i + 1] only when f is not negative.
    const int n = static_cast<int>(k.size());
    i = FindKeyIndex(n, k.data(), t);
    f = -1.0f;
    if (i + 1 < n && (i > 0 || t >= static_cast<float>(k[0].tick))) {
        const float span = static_cast<float>(k[i + 1].tick) - static_cast<float>(k[i].tick);
        // Equal neighbouring ticks: the key itself, not a division by zero.
        if (span != 0.0f)
            f = (t - static_cast<float>(k[i].tick)) / span;
    }
}

rozu::cResourcePool<rozu::cVertexBuffer>* VertexPool() {
    rozu::ResourcePoolRegistry* r = rozu::GetResourcePoolRegistry();
    return r ? static_cast<rozu::cResourcePool<rozu::cVertexBuffer>*>(
                   r->FindPool(rozu::kVertexBufferPoolCode))
             : nullptr;
}

uint8_t PackChannel(float c) {
    if (c >= 1.0f)
        return 255;
    if (!(c > 0.0f))  // also a NaN
        return 0;
    // Adding 0.5 rounds to the nearest byte: 0.5 becomes 128. The tests above keep the cast within
    // 0..255.
    return static_cast<uint8_t>(static_cast<int>(c * 255.0f + 0.5f));
}

}  // namespace

void SetClothFlagFactory(ClothFlagFactory factory) {
    g_clothFactory = factory;
}

ClothFlagFactory GetClothFlagFactory() {
    return g_clothFactory;
}

void SplitOverbright(ColourF& scratch, ColourF& d, ColourF& s) {
    // All four sums are taken before d or s is overwritten, since both results need both inputs.
    // Diffuse 0.8 with specular 0.7 gives 1.304: d becomes 1 and the 0.304 left over goes to s.
    // Alpha is split the same way, so 1 and 0 come out as 0.87 and 0.
    scratch.r = (d.r + s.r) * kOverbrightFactor;
    scratch.g = (d.g + s.g) * kOverbrightFactor;
    scratch.b = (d.b + s.b) * kOverbrightFactor;
    scratch.a = (d.a + s.a) * kOverbrightFactor;
    s.r = std::max(scratch.r - 1.0f, 0.0f);
    s.g = std::max(scratch.g - 1.0f, 0.0f);
    s.b = std::max(scratch.b - 1.0f, 0.0f);
    s.a = std::max(scratch.a - 1.0f, 0.0f);
    d.r = std::min(scratch.r, 1.0f);
    d.g = std::min(scratch.g, 1.0f);
    d.b = std::min(scratch.b, 1.0f);
    d.a = std::min(scratch.a, 1.0f);
}

ColourF UnpackColour(uint32_t c) {
    return ColourF{static_cast<float>((c >> 16) & 0xFF) * kByteToUnit,
                   static_cast<float>((c >> 8) & 0xFF) * kByteToUnit,
                   static_cast<float>(c & 0xFF) * kByteToUnit,
                   static_cast<float>(c >> 24) * kByteToUnit};
}

uint32_t PackColour(const ColourF& c) {
    return (uint32_t(PackChannel(c.a)) << 24) | (uint32_t(PackChannel(c.r)) << 16) |
           (uint32_t(PackChannel(c.g)) << 8) | uint32_t(PackChannel(c.b));
}

int FindKeyIndex(int n, const AnimKey* keys, float t) {
    for (int i = 0; i < n; ++i) {
        const float tick = static_cast<float>(keys[i].tick);
        if (t <= tick)
            return i;
        if (tick <= t && (i == n - 1 || t < static_cast<float>(keys[i + 1].tick)))
            return i;
    }
    // Reached with no keys, where the 0 is not a valid index and the caller must have checked for
    // an empty track, or with a NaN time, which fails each comparison and takes the last key.
    return n > 0 ? n - 1 : 0;
}

D3DXMATRIX SamplePositionTrack(const std::vector<AnimKey>& k, float t) {
    if (k.empty())
        return Identity();
    int i;
    float f;
    KeySpan(k, t, i, f);
    float x = k[i].x, y = k[i].y, z = k[i].z;
    if (f >= 0.0f) {
        x += (k[i + 1].x - x) * f;
        y += (k[i + 1].y - y) * f;
        z += (k[i + 1].z - z) * f;
    }
    D3DXMATRIX m;
    gfx::D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

D3DXMATRIX SampleRotationTrack(const std::vector<AnimKey>& k, float t) {
    if (k.empty())
        return Identity();
    int i;
    float f;
    KeySpan(k, t, i, f);
    gfx::D3DXQUATERNION q(k[i].x, k[i].y, k[i].z, k[i].w);
    if (f >= 0.0f) {
        const gfx::D3DXQUATERNION a = q, b(k[i + 1].x, k[i + 1].y, k[i + 1].z, k[i + 1].w);
        // Slerp keeps the quaternion at unit length between the keys; a per-component blend as in
        // the other two tracks would not.
        gfx::D3DXQuaternionSlerp(&q, &a, &b, f);
    }
    D3DXMATRIX m;
    gfx::D3DXMatrixRotationQuaternion(&m, &q);
    return m;
}

D3DXMATRIX SampleScaleTrack(const std::vector<AnimKey>& k, float t) {
    if (k.empty())
        return Identity();
    int i;
    float f;
    KeySpan(k, t, i, f);
    float s[3] = {k[i].x, k[i].y, k[i].z};
    if (f >= 0.0f) {
        const float e[3] = {k[i + 1].x, k[i + 1].y, k[i + 1].z};
        for (int c = 0; c < 3; ++c)
            s[c] += (e[c] - s[c]) * f;
    }
    // A scale of 0 would flatten the geometry and make the matrix singular, and a negative one
    // would mirror it, so both become 0.1.
    for (float& c : s)
        if (c <= 0.0f)
            c = 0.1f;
    D3DXMATRIX m;
    gfx::D3DXMatrixScaling(&m, s[0], s[1], s[2]);
    return m;
}

namespace {

// The last entry whose tick is at most t, searched from the end; 0 when t precedes them all.
int LastTickAtMost(const std::vector<int32_t>& ticks, float t) {
    for (int i = static_cast<int>(ticks.size()) - 1; i >= 0; --i)
        if (static_cast<float>(ticks[i]) <= t)
            return i;
    return 0;
}

// Two equal ticks give 0, the earlier frame as it is, instead of a division by zero.
float SpanFraction(float t, int32_t from, int32_t to) {
    if (from == to)
        return 0.0f;
    return (t - static_cast<float>(from)) / (static_cast<float>(to) - static_cast<float>(from));
}

}  // namespace

// The frames form a ring: the last one blends into frame 0 over the span up to length. With ticks
// 0, 160, 320, 480, length 640 and t = 560, current is 3, the fraction is 80 / 160 = 0.5, previous
// is 2, next is 0 and secondNext is 1. Without ticks all indexes stay 0.
MorphFrames SelectMorphFrames(const std::vector<int32_t>& ticks, int32_t length, float t) {
    MorphFrames m;
    const int n = static_cast<int>(ticks.size());
    if (n == 0)
        return m;
    const int q = LastTickAtMost(ticks, t);
    const int32_t nextTick = q == n - 1 ? length : ticks[q + 1];
    m.current = q;
    m.fraction = SpanFraction(t, ticks[q], nextTick);
    // One or two frames have no separate neighbours: previous repeats current, and both next
    // indexes name the other frame, or frame 0 itself when it is the only one.
    if (n < 3) {
        m.previous = q;
        m.next = m.secondNext = q == n - 1 ? 0 : q + 1;
    } else if (n == 3) {
        // The row is the current frame; the columns are previous, next and second-next.
        static constexpr int kTable[3][3] = {{2, 1, 1}, {0, 2, 2}, {1, 0, 0}};
        m.previous = kTable[q][0];
        m.next = kTable[q][1];
        m.secondNext = kTable[q][2];
    } else if (q == n - 1) {
        m.previous = q - 1;
        m.next = 0;
        m.secondNext = 1;
    } else if (q == n - 2) {
        m.previous = q - 1;
        m.next = q + 1;
        m.secondNext = 0;
    } else if (q == 0) {
        m.previous = n - 1;
        m.next = 1;
        m.secondNext = 2;
    } else {
        m.previous = q - 1;
        m.next = q + 1;
        m.secondNext = q + 2;
    }
    for (int* i : {&m.previous, &m.current, &m.next, &m.secondNext})
        if (*i < 0)
            *i = 0;
    return m;
}

float AdvanceMorphClock(float clock, float seconds, float rate, int32_t length) {
    clock += seconds * rate;
    // A clock equal to the length is left there, which SelectMorphFrames reads as the last frame
    // fully blended into frame 0.
    if (clock > static_cast<float>(length)) {
        // A length of 0 would make the wrap a division by zero: the clock stays at the start.
        if (length <= 0)
            return 0.0f;
        // The remainder is taken on whole ticks, so the fraction is lost at the wrap: 1300.7 with
        // length 1280 goes on at 20.
        clock = static_cast<float>(static_cast<int64_t>(clock) % length);
    }
    return clock;
}

D3DXMATRIX LegacyRotation(const CRenderUnit& unit, float t) {
    const auto& ticks = unit.legacyTicks;
    const auto& keys = unit.legacyKeys;
    const int n = static_cast<int>(std::min(ticks.size(), keys.size()));
    if (n == 0)
        return Identity();
    const int q = LastTickAtMost(ticks, t);
    // The last key turns back into key 0 over the span up to unit.length, so the rotation does not
    // jump when the morph clock wraps.
    const int next = q == n - 1 ? 0 : q + 1;
    const int32_t nextTick = q == n - 1 ? unit.length : ticks[next];
    const float f = SpanFraction(t, ticks[q], nextTick);
    gfx::D3DXQUATERNION r;
    gfx::D3DXQuaternionSlerp(&r, &keys[q], &keys[next], f);
    D3DXMATRIX m;
    gfx::D3DXMatrixRotationQuaternion(&m, &r);
    return m;
}

// ---------------------------------------------------------------------------------------------

CMesh::CMesh() {
    gfx::D3DXMatrixIdentity(&world);
    gfx::D3DXMatrixIdentity(&finalWorld);
    boundsMax = boundsMin = D3DXVECTOR3(0, 0, 0);
}

CMesh::~CMesh() {
    // The manager's always-visible list holds plain pointers, so this mesh has to leave it before
    // its memory goes. The unit is not owned and is left alone.
    if (manager)
        manager->RemoveAlwaysVisible(this);
    delete clothFlag;
    ReleaseColourBuffer();
}

// Reads one record strictly in file order: header, animated field, then the body that its kind
// calls for. A false return leaves the mesh partly filled and the reader somewhere inside the
// record, so neither can be used further.
bool CMesh::Load(MapFileReader& file, CRenderUnitMng* units, gfx::IDirect3DDevice9* dev,
                 int vertexShaderFlag, CMeshMng* meshManager) {
    device = dev;
    manager = meshManager;
    mapformat::MeshRecordHeader h{};
    if (!file.Get(h))
        return false;
    meshId = h.meshId;
    unitId = h.unitId;
    std::memcpy(&world, h.world, sizeof h.world);
    kind = h.kind;
    flags = h.flags;
    boundsMax = D3DXVECTOR3(h.boundsMax[0], h.boundsMax[1], h.boundsMax[2]);
    boundsMin = D3DXVECTOR3(h.boundsMin[0], h.boundsMin[1], h.boundsMin[2]);
    animatedField = 0;
    // Files before 1.4 do not store this field; reading it anyway would shift everything after it
    // by four bytes. Its 0 keeps GetWorldMatrix from playing the key frames.
    if (MapVersionAtLeast(kMapVersionAnimatedMesh) && !file.Get(animatedField))
        return false;

    if (kind == mapformat::kMeshLightGlow) {
        if (!file.Get(lightType))
            return false;
        // A random period from 0.1 to 0.2 seconds keeps neighbouring glows from flickering in
        // step.
        flickerPeriod = 0.1f + static_cast<float>(std::rand() % 101) / 1000.0f;
    } else if (kind == mapformat::kMeshClothFlag) {
        // Without the models' factory the record's length is unknown: the section fails.
        if (!g_clothFactory)
            return false;
        clothFlag = g_clothFactory();
        if (!clothFlag || !clothFlag->LoadFromMap(file))
            return false;
    } else {
        // The count comes from the file, so it is checked against what the file holds before it
        // sizes the colour arrays and the reads below.
        if (!file.Get(colourCount) ||
            !file.Holds(colourCount, mapformat::kColourBytesPerVertex))
            return false;
        const size_t n = static_cast<size_t>(colourCount);
        currentDiffuse.assign(n, 0);
        currentSpecular.assign(n, 0);
        // Each phase stores all its diffuse colours and then all its specular ones, not pairs.
        for (int p = 0; p < mapformat::kPhaseCount; ++p) {
            diffuse[p].resize(n);
            specular[p].resize(n);
            file.Read(diffuse[p].data(), n * 4);
            file.Read(specular[p].data(), n * 4);
        }
        unit = units ? units->FindUnit(unitId) : nullptr;
        if (!unit)
            return false;
        // A draw reads as many colours as the unit has vertices: a shorter list would be read
        // past its end.
        if (static_cast<uint32_t>(colourCount) != unit->vertexCount)
            return false;
        duration = ComputeDuration();
        // The triangles are built with the placement matrix as loaded; later key frames change
        // finalWorld but not these.
        unit->BuildCollisionTriangles(world, collisionTriangles);
        textureId = unit->m_TextureClass ? unit->m_TextureClass->id : -1;
    }
    // Glows and cloth flags have no unit and so never take the shader path. The choice is also
    // written into the unit, which is looked up by id and can serve several meshes.
    if (unit && vertexShaderFlag) {
        morphShaderFlag = unit->morph ? 1 : 0;
        unit->useVertexShader = morphShaderFlag;
    } else {
        morphShaderFlag = 0;
    }
    finalWorld = world;
    return true;
}

float CMesh::ComputeDuration() const {
    if (!unit || !unit->animated || !MapVersionAtLeast(kMapVersionKeyframes))
        return 0.0f;
    if (unit->frameCount == 0.0f || unit->frameRate == 0.0f)
        return 0.0f;
    // Frames divided by frames per second gives seconds: 60 frames at a rate of 30 last 2 seconds.
    // A 0 from this method means there is no key-frame animation to time.
    return unit->frameCount / unit->frameRate;
}

// False means only that there is no manager. True does not promise a buffer: glows, cloth flags, a
// missing pool and a failed creation return it as well, so users test colourBuffer itself.
bool CMesh::EnsureColourBuffer() {
    if (!manager)
        return false;
    if (colourBuffer || kind == mapformat::kMeshLightGlow || kind == mapformat::kMeshClothFlag)
        return true;
    auto* pool = VertexPool();
    // The limit has to be checked here because the count is narrowed to 16 bits in the Create
    // call.
    if (!pool || colourCount <= 0 || colourCount > mapformat::kMaxBufferCount)
        return true;
    rozu::cVertexBuffer* vb = pool->CreateResource("m_DiffuseVBMesh");
    if (!vb)
        return true;
    // The stride of 8 bytes is one diffuse and one specular colour of 4 bytes each, the same pair
    // Recolour writes.
    if (!vb->Create(static_cast<uint16_t>(colourCount), 8, 0,
                    gfx::D3DFVF_DIFFUSE | gfx::D3DFVF_SPECULAR, nullptr)) {
        vb->Release();
        return true;
    }
    colourBuffer = vb;
    // A new buffer has no colours yet, so it is filled before a draw can use it.
    Recolour();
    return true;
}

void CMesh::ReleaseColourBuffer() {
    rozu::ReleasePooled(colourBuffer);
}

// Blends each vertex between the colours of the two current phases and uploads the result. With
// blend 0.25 a channel of 100 in the first phase and 200 in the second becomes 125.
void CMesh::Recolour() {
    if (!colourBuffer)
        return;
    auto* out = static_cast<uint32_t*>(colourBuffer->Lock(rozu::kLockModeWrite, 0, 0));
    if (!out)
        return;
    const TimeOfDayState& tod = TimeOfDay();
    // The phases index the colour arrays directly, so they are forced into range first.
    const int p = std::clamp(tod.fromPhase, 0, mapformat::kPhaseCount - 1);
    const int q = std::clamp(tod.toPhase, 0, mapformat::kPhaseCount - 1);
    const float b = tod.blend;
    const bool split = SceneTintMode() != 0;
    // The smaller count bounds the loop, so neither the locked buffer nor the arrays are overrun.
    const size_t n = std::min<size_t>(static_cast<size_t>(colourCount), colourBuffer->VertexCount());
    const uint32_t* dp = diffuse[p].data();
    const uint32_t* dq = diffuse[q].data();
    const uint32_t* sp = specular[p].data();
    const uint32_t* sq = specular[q].data();
    uint32_t* cd = currentDiffuse.data();
    uint32_t* cs = currentSpecular.data();
    auto lerp = [b](uint32_t from, uint32_t to) {
        const ColourF a = UnpackColour(from), c = UnpackColour(to);
        return ColourF{a.r + (c.r - a.r) * b, a.g + (c.g - a.g) * b, a.b + (c.b - a.b) * b,
                       a.a + (c.a - a.a) * b};
    };
    for (size_t i = 0; i < n; ++i) {
        ColourF d = lerp(dp[i], dq[i]);
        ColourF s = lerp(sp[i], sq[i]);
        // The split works on the blended floats, before packing clips them to bytes, so that light
        // above 1 can move into the specular colour.
        if (split) {
            ColourF scratch;
            SplitOverbright(scratch, d, s);
        }
        const uint32_t pd = PackColour(d), ps = PackColour(s);
        // The buffer interleaves the two colours, while the arrays keep them apart as copies that
        // can be read without a lock.
        out[2 * i] = pd;
        out[2 * i + 1] = ps;
        cd[i] = pd;
        cs[i] = ps;
    }
    colourBuffer->Unlock();
}

void CMesh::StepKeyframeClock(const CRenderUnit& u, float& clock, float seconds) const {
    if (playing != 1)
        return;
    // Rate times seconds is frames, and times ticksPerFrame is ticks: 30 frames per second, 0.02
    // seconds and 160 ticks per frame make a step of 96.
    const float step = u.frameRate * seconds * u.ticksPerFrame;
    const float length = u.ticksPerFrame * u.frameCount;
    if (direction == 1) {
        clock += step;
        // A looping clock carries the overshoot into the next round; otherwise it stops on the
        // exact end and holds the last pose.
        if (clock >= length)
            clock = loop == 1 ? clock - length : length;
    } else {
        clock -= step;
        // Playing backwards mirrors this at 0: with length 4800, a looping clock at 50 that steps
        // 96 goes on at 4754.
        if (clock <= 0.0f)
            clock = loop == 1 ? clock + length : 0.0f;
    }
}

D3DXMATRIX CMesh::AdvanceKeyframes(const CRenderUnit& u, float& clock) {
    StepKeyframeClock(u, clock, CurrentWorldFrame().frameSeconds);
    const D3DXMATRIX s = SampleScaleTrack(u.scaleKeys, clock);
    const D3DXMATRIX r = SampleRotationTrack(u.rotationKeys, clock);
    const D3DXMATRIX t = SamplePositionTrack(u.positionKeys, clock);
    // D3DX matrices act on row vectors, so the left factor applies first: scale, then rotation,
    // then translation. In another order the scale or rotation would also act on the translation.
    return Mul(Mul(s, r), t);
}

// More than a getter: for a mesh that plays key frames each call steps keyframeClock by the
// frame's seconds and rewrites finalWorld. Other meshes get the finalWorld that Load or the last
// draw left.
D3DXMATRIX CMesh::GetWorldMatrix() {
    if (animatedField == 1 && unit && unit->animated && MapVersionAtLeast(kMapVersionKeyframes)) {
        const D3DXMATRIX m = AdvanceKeyframes(*unit, keyframeClock);
        finalWorld = Mul(Mul(Mul(unit->matrixA, m), unit->matrixB), world);
    }
    return finalWorld;
}

void CMesh::UpdateAnimation() {
    // Draw has already stepped the clocks of a mesh drawn this frame; a second step would run its
    // animation at double speed.
    if (lastDrawnTime == GetFrameTime() || !colourBuffer || !unit)
        return;
    const float seconds = CurrentWorldFrame().frameSeconds;
    if (unit->morph) {
        morphClock = AdvanceMorphClock(morphClock, seconds, kMorphTicksPerSecond, unit->length);
    } else if (unit->animated) {
        morphClock = AdvanceMorphClock(morphClock, seconds, kLegacyTicksPerSecond, unit->length);
        if (MapVersionAtLeast(kMapVersionKeyframes))
            StepKeyframeClock(*unit, keyframeClock, seconds);
    }
}

void CMesh::SetAnimationTime(float ticks) {
    // The clock is in ticks, not seconds. A time below -0.001 asks for the end of the track, the
    // starting point for backward play; the small margin keeps a rounding error around 0 from
    // counting as that request.
    keyframeClock = ticks;
    if (ticks < -0.001f)
        keyframeClock = unit ? unit->ticksPerFrame * unit->frameCount : 0.0f;
}

void CMesh::UpdateFade() {
    if (alpha == 0)
        return;
    const float step = CurrentWorldFrame().frameSeconds * kFadeAlphaPerSecond;
    // All four bits must be set, not just one of them. They are cleared when the fade ends.
    if ((flags & kFlagsRemovable) == kFlagsRemovable) {
        // The cast drops the fraction, so even a small step of 0.3 takes a whole unit: 254.7
        // becomes 254.
        alpha = static_cast<int>(static_cast<float>(alpha) - step);
        if (alpha <= 0) {
            alpha = 0;
            flags &= ~kFlagsRemovable;
        }
        return;
    }
    if (alpha > kSeeThroughFloorAlpha)
        alpha = std::max(kSeeThroughFloorAlpha,
                         static_cast<int>(static_cast<float>(alpha) - step));
}

// Gives the fog to whichever pipeline draws next: render states for the fixed function, constants
// for the shader, which also receives its matrices here because SetTransform does not reach it.
void CMesh::SetFog(bool shaderPath, const D3DXMATRIX& worldMatrix) {
    const MapFogSettings& fog = CurrentMapFog();
    const bool fixedFog = CurrentMapProperties().terrainHeightOnly == 1;
    const float view = CurrentViewDistance();
    device->SetRenderState(gfx::D3DRS_FOGCOLOR, fixedFog ? kFixedFogColour : CurrentFogColour());
    if (!shaderPath) {
        device->SetVertexShader(nullptr);
        device->SetTransform(gfx::D3DTS_WORLD, gfx::AsDeviceMatrix(worldMatrix));
        const float start = fog.fogFilePresent ? fog.fogStart : view * 0.85f;
        const float end = fog.fogFilePresent ? fog.fogEnd : view * 0.95f;
        // Render states take a DWORD, so the float's bit pattern is passed, not its value
        // converted to an integer. A view distance of 1000 without a FOG file gives fog from 850
        // to 950.
        device->SetRenderState(gfx::D3DRS_FOGSTART, gfx::FloatBits(start));
        device->SetRenderState(gfx::D3DRS_FOGEND, gfx::FloatBits(end));
        device->SetRenderState(gfx::D3DRS_FOGVERTEXMODE, gfx::D3DFOG_LINEAR);
        return;
    }
    const WorldFrameValues frame = CurrentWorldFrame();
    D3DXMATRIX wvp = Mul(worldMatrix, frame.viewProjection), wv = Mul(worldMatrix, frame.view);
    D3DXMATRIX t;
    // The matrices are built for row vectors; transposing puts one column in each constant
    // register, so that a transformed component is a single dot product.
    gfx::D3DXMatrixTranspose(&t, &wvp);
    device->SetVertexShaderConstantF(0, &t._11, 4);
    gfx::D3DXMatrixTranspose(&t, &wv);
    device->SetVertexShaderConstantF(4, &t._11, 4);
    const float c15[4] = {0, 0, 1, 1};
    device->SetVertexShaderConstantF(15, c15, 1);
    float c16[4];
    if (fog.fogFilePresent) {
        const float span = fog.fogEnd - fog.fogStart;
        c16[0] = fog.fogStart;
        c16[1] = fog.fogEnd;
        // The third component is the reciprocal of the fog span, 1 / 350 for fog from 500 to 850;
        // an empty span gives 0 instead of a division by zero.
        c16[2] = span != 0.0f ? 1.0f / span : 0.0f;
    } else {
        const float s = view * (fixedFog ? 0.5f : 0.85f);
        const float e = view * 0.95f;
        c16[0] = s;
        c16[1] = e;
        c16[2] = e != s ? 1.0f / (e - s) : 0.0f;
    }
    c16[3] = 0.5f;
    device->SetVertexShaderConstantF(16, c16, 1);
}

void CMesh::Draw() {
    // The colours are a vertex stream of their own, so without the buffer there is nothing
    // complete to draw. The clocks are not stepped either, and the mesh is not stamped as drawn.
    if (!colourBuffer || !unit || !device)
        return;
    const bool shaderPath = morphShaderFlag == 1;
    // This comes first because on the fixed path it also clears the vertex shader and sets the
    // plain world matrix, which the animated branch below then replaces.
    SetFog(shaderPath, world);
    device->SetSamplerState(0, gfx::D3DSAMP_MAGFILTER, gfx::D3DTEXF_LINEAR);
    device->SetSamplerState(0, gfx::D3DSAMP_MINFILTER, gfx::D3DTEXF_LINEAR);
    // Alpha sits in the top byte over white, so the factor can fade the mesh without tinting it:
    // alpha 100 gives 0x64FFFFFF.
    device->SetRenderState(gfx::D3DRS_TEXTUREFACTOR,
                           (static_cast<uint32_t>(alpha & 0xFF) << 24) | 0xFFFFFF);
    const float seconds = CurrentWorldFrame().frameSeconds;
    if (unit->morph) {
        morphClock = AdvanceMorphClock(morphClock, seconds, kMorphTicksPerSecond, unit->length);
        const MorphFrames m = SelectMorphFrames(unit->ticks, unit->length, morphClock);
        if (shaderPath) {
            device->SetVertexShader(morphShader);
            const float f = m.fraction;
            // The powers of the fraction are the same for the whole mesh, so they are worked out
            // once per draw.
            const float c18[4] = {f, f * f, f * f * f, 0.5f};
            const float c19[4] = {1.0f, 1.5f, 2.0f, 2.5f};
            device->SetVertexShaderConstantF(18, c18, 1);
            device->SetVertexShaderConstantF(19, c19, 1);
            // The colours go to stream 4 on the shader path and to stream 2 otherwise;
            // DrawShadowReceiver has to make the same choice.
            colourBuffer->Activate(4, 0, false);
        } else {
            colourBuffer->Activate(2, 0, false);
        }
        unit->Draw(m.previous, m.current, m.next, m.secondNext, m.fraction);
    } else if (unit->animated) {
        morphClock = AdvanceMorphClock(morphClock, seconds, kLegacyTicksPerSecond, unit->length);
        // Maps from 1.3 on sample key tracks by keyframeClock; older ones have only the rotation
        // keys, read by morphClock.
        const D3DXMATRIX m = MapVersionAtLeast(kMapVersionKeyframes)
                                 ? AdvanceKeyframes(*unit, keyframeClock)
                                 : LegacyRotation(*unit, morphClock);
        // The animation acts between the unit's two matrices, and the placement in the map comes
        // last.
        finalWorld = Mul(Mul(Mul(unit->matrixA, m), unit->matrixB), world);
        device->SetTransform(gfx::D3DTS_WORLD, gfx::AsDeviceMatrix(finalWorld));
        colourBuffer->Activate(2, 0, false);
        unit->Draw(0, 0, 0, 0, 0.0f);
    } else {
        colourBuffer->Activate(2, 0, false);
        unit->Draw(0, 0, 0, 0, 0.0f);
    }
    lastDrawnTime = GetFrameTime();
}

void CMesh::DrawShadowReceiver(gfx::IDirect3DBaseTexture9* shadowTarget) {
    if (!unit || !device)
        return;
    D3DXMATRIX w = world;
    // The second pass lies slightly above the first so that the two surfaces do not fight in the
    // depth buffer. The lift is made on a copy; world is unchanged.
    w._42 += 0.05f;
    device->SetTransform(gfx::D3DTS_WORLD, gfx::AsDeviceMatrix(w));
    if (colourBuffer)
        colourBuffer->Activate(unit->morph && morphShaderFlag ? 4 : 2, 0, false);
    unit->DrawWithShadowTexture(shadowTarget);
}

void CMesh::DrawProjectedDecal(rozu::cTexture*) {
    if (!unit || !device)
        return;
    device->SetVertexShader(nullptr);
    device->SetTransform(gfx::D3DTS_WORLD, gfx::AsDeviceMatrix(world));
    unit->DrawPositionsOnly();
    lastDrawnTime = GetFrameTime();
}

void CMesh::GetScreenExtent(float& maxX, float& maxY, const D3DXMATRIX& m) const {
    // Without a unit both outputs keep the caller's values.
    if (unit)
        unit->GetProjectedExtent(maxX, maxY, Mul(world, m));
}

D3DXVECTOR3 CMesh::GetPosition() const {
    return D3DXVECTOR3(world._41, world._42, world._43);
}

void CMesh::SetAlwaysVisible(int on) {
    alwaysVisible = on;
    if (!manager)
        return;
    // Switching on also starts the key frames and creates the colour buffer at once, so the mesh
    // is ready to draw. Switching off only leaves the list; playing and the buffer stay as they
    // are.
    if (on == 1) {
        playing = 1;
        manager->AddAlwaysVisible(this);
        EnsureColourBuffer();
    } else {
        manager->RemoveAlwaysVisible(this);
    }
}

float CMesh::GetBlinkSeconds() {
    const uint32_t now = platform::base::GetTickCount();
    // 0 marks a clock that has not started, so the first call starts it and returns 0.
    if (blinkClockStart == 0)
        blinkClockStart = now;
    const uint32_t d = now >= blinkClockStart ? now - blinkClockStart : blinkClockStart - now;
    // The unit is 900 milliseconds, not a second: 1800 milliseconds give 2.0.
    return static_cast<float>(d) / 900.0f;
}

void CMesh::DrawLightBillboard(const D3DXMATRIX& r) {
    if (!device || !manager)
        return;
    // The billboard rotation applies first, about the quad's own origin, and world then moves the
    // turned quad to its place.
    D3DXMATRIX w = Mul(r, world);
    float eye[3] = {0, 0, 0};
    if (D3DXVECTOR3 e; CameraEyePosition(e)) {
        eye[0] = e.x, eye[1] = e.y, eye[2] = e.z;
    } else {
        const float(&pre)[3] = PreGameEyePosition();
        std::copy(pre, pre + 3, eye);
    }
    // Types 0 and 2 are moved 3.5 units from the lamp towards the eye, which brings the glow in
    // front of the geometry around it.
    D3DXVECTOR3 d(eye[0] - world._41, eye[1] - world._42, eye[2] - world._43);
    gfx::D3DXVec3Normalize(&d, &d);
    d *= 3.5f;
    rozu::cTexture* texture = nullptr;
    switch (lightType) {
        case 0:
            texture = manager->GlowTexture(0);
            w._41 += d.x, w._42 += d.y, w._43 += d.z;
            break;
        case 1: {
            // Eight frames share one blink unit, so each shows for 112.5 milliseconds: after 450
            // the value is 4 and glow texture 5 is used. The bound keeps the cast within int.
            const float blink = GetBlinkSeconds() * 8.0f;
            const int frame = blink < 1.0e9f ? static_cast<int>(blink) % 8 : 0;
            texture = manager->GlowTexture(1 + frame);
            break;
        }
        case 2:
            texture = manager->GlowTexture(9);
            w._41 += d.x, w._42 += d.y, w._43 += d.z;
            break;
        case 3:
            texture = manager->GlowTexture(10);
            break;
        default:
            break;
    }
    currentLightTexture = texture;
    rozu::cVertexBuffer* quad = manager->GlowQuad();
    // Once per period a single draw uses the flicker quad, and the timer starts again. Type 1 is
    // left out because it already changes its texture.
    if (lightType != 1) {
        flickerTimer += CurrentWorldFrame().frameSeconds;
        if (flickerTimer > flickerPeriod) {
            flickerTimer = 0.0f;
            quad = manager->FlickerQuad();
        }
    }
    if (!quad)
        return;
    quad->Activate(0, 0, false);
    device->SetFVF(kLightGlowFvf);
    device->SetVertexShader(nullptr);
    device->SetTransform(gfx::D3DTS_WORLD, gfx::AsDeviceMatrix(w));
    // The quad is drawn from both sides; culling is set back to CCW afterwards because the device
    // keeps the state for later draws.
    device->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
    if (texture)
        device->SetTexture(0, texture->GetD3DTexture());
    device->DrawPrimitive(gfx::D3DPT_TRIANGLESTRIP, 0, 2);
    device->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_CCW);
    lastDrawnTime = GetFrameTime();
}

// Sets only the world matrix: the quad's stream, its vertex format, the texture and the blend
// states must already be set on the device by the caller.
void CMesh::DrawFireOverlay(const D3DXMATRIX& r) {
    if (!device)
        return;
    const D3DXMATRIX w = Mul(r, world);
    device->SetTransform(gfx::D3DTS_WORLD, gfx::AsDeviceMatrix(w));
    device->DrawPrimitive(gfx::D3DPT_TRIANGLESTRIP, 0, 2);
    lastDrawnTime = GetFrameTime();
}
