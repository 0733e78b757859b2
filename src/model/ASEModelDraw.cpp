// Playback and drawing of the ".amd" effect models. The model keeps no play state: each user
// passes its own time, playing, loop and restart values, so one loaded model serves many
// effect instances. Drawing copies the load-time triangles into the shared dynamic buffer a
// batch at a time, stamping each node's sampled visibility into the vertex colour.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Texture.h"
#include "core/VertexBuffer.h"
#include "model/ASEModel.h"
#include "platform/gfx/Device.h"

namespace gfx = platform::gfx;
using gfx::D3DXMATRIX;
using gfx::D3DXQUATERNION;
using gfx::D3DXVECTOR3;

namespace {

// Keys stay in file order; the first pair whose later key lies beyond t interpolates (a time
// before the first key extrapolates from the first pair); past the last key, the last value.
template <class Key, class Mix>
Key SampleKeys(const std::vector<Key>& keys, int32_t t, Mix mix) {
    // Callers test for an empty list first, since keys.back() needs at least one key. A single key
    // skips the loop and holds for every time.
    for (size_t k = 0; k + 1 < keys.size(); ++k) {
        const Key& a = keys[k];
        const Key& b = keys[k + 1];
        // The strict comparison hands an exact key time to the pair that starts there. With keys
        // at 0, 100 and 200, t = 100 takes the pair 100..200 with f = 0, t = 150 gives f = 0.5,
        // and t = -50 gives f = -0.5 on the first pair.
        if (b.time > t) {
            // Both times become floats before the subtraction, so keys far apart can't overflow
            // int32_t. Two first keys at the same later time give a span of 0, and f = 0 then
            // yields the earlier key instead of a division by zero.
            const float span = static_cast<float>(b.time) - static_cast<float>(a.time);
            const float f =
                span != 0.0f ? (static_cast<float>(t) - static_cast<float>(a.time)) / span : 0.0f;
            return mix(a, b, f);
        }
    }
    return keys.back();
}

AseKey3 Lerp3(const AseKey3& a, const AseKey3& b, float f) {
    return {a.time, a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
}
AseKey4 Lerp4(const AseKey4& a, const AseKey4& b, float f) {
    return {a.time, a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f,
            a.w + (b.w - a.w) * f};
}
// Rotations blend on the sphere because a component-wise mix of two quaternions would lose unit
// length and turn at an uneven rate.
AseKey4 Slerp4(const AseKey4& a, const AseKey4& b, float f) {
    const D3DXQUATERNION qa(a.x, a.y, a.z, a.w), qb(b.x, b.y, b.z, b.w);
    D3DXQUATERNION q;
    gfx::D3DXQuaternionSlerp(&q, &qa, &qb, f);
    return {a.time, q.x, q.y, q.z, q.w};
}

// The device's Gaussian-quad texture filter (D3DTEXF_GAUSSIANQUAD); the GL backend draws every
// filter from linear up as linear.
constexpr uint32_t kGaussianQuadFilter = 7;

// Sampler 0 filters, depth and blend factors of the three render operations.
constexpr CASEModel::States kRenderStates{kGaussianQuadFilter, 1, 0, gfx::D3DBLEND_SRCCOLOR,
                                          gfx::D3DBLEND_ONE};

}  // namespace

D3DXVECTOR3 AseTrackSet::SamplePosition(int32_t t) const {
    if (positions.empty())
        return restPosition;
    const AseKey3 k = SampleKeys(positions, t, Lerp3);
    return {k.x, k.y, k.z};
}

D3DXVECTOR3 AseTrackSet::SampleScale(int32_t t) const {
    if (scales.empty())
        return restScale;
    const AseKey3 k = SampleKeys(scales, t, Lerp3);
    return {k.x, k.y, k.z};
}

D3DXQUATERNION AseTrackSet::SampleRotation(int32_t t) const {
    if (rotations.empty())
        return restRotation;
    const AseKey4 k = SampleKeys(rotations, t, Slerp4);
    return {k.x, k.y, k.z, k.w};
}

AseKey4 AseTrackSet::SampleVisibility(int32_t t) const {
    // A node without visibility keys is opaque white, which leaves the texture unchanged when the
    // stage modulates it by the vertex colour.
    if (visibility.empty())
        return {t, 1, 1, 1, 1};
    return SampleKeys(visibility, t, Lerp4);
}

// Rebuilds the node's colour, scale and world matrix from the tracks. The three outer matrices
// must be set beforehand, as RenderWith does. The world matrix is overwritten in full, which
// discards the instance placement that DrawMesh multiplied into it last time.
void CASEMesh::Sample(int32_t t) {
    const AseKey4 v = tracks.SampleVisibility(t);
    colour[0] = v.x, colour[1] = v.y, colour[2] = v.z, colour[3] = v.w;
    const D3DXQUATERNION q = tracks.SampleRotation(t);
    const D3DXVECTOR3 p = tracks.SamplePosition(t);
    const D3DXVECTOR3 s = tracks.SampleScale(t);
    scale[0] = s.x, scale[1] = s.y, scale[2] = s.z;
    D3DXMATRIX R, T, S, local, placed, ba, bac;
    gfx::D3DXMatrixRotationQuaternion(&R, &q);
    gfx::D3DXMatrixTranslation(&T, p.x, p.y, p.z);
    gfx::D3DXMatrixScaling(&S, s.x, s.y, s.z);
    // Direct3D multiplies row vectors from the left, so a vertex is scaled first, then rotated,
    // then moved. Another order would scale or turn the node's offset as well.
    gfx::D3DXMatrixMultiply(&local, &S, &R);
    gfx::D3DXMatrixMultiply(&local, &local, &T);
    // B comes before A and C last: a vertex passes through the local matrix, B, A and C, and then
    // through the caller's world matrix in DrawMesh.
    gfx::D3DXMatrixMultiply(&ba, &matrixB, &matrixA);
    gfx::D3DXMatrixMultiply(&bac, &ba, &matrixC);
    gfx::D3DXMatrixMultiply(&placed, &local, &bac);
    world = placed;
}

uint8_t AseColourByte(float f) {
    // The range tests precede the cast because converting an out-of-range float to uint8_t is
    // undefined. Adding 0.5 rounds to nearest: 0.5 becomes 127.5 + 0.5 = 128.
    if (f >= 1.0f)
        return 255;
    if (!(f > 0.0f))
        return 0;  // at or below 0, and a broken (NaN) factor
    return static_cast<uint8_t>(f * 255.0f + 0.5f);
}

void CASEModel::AdvanceTime(float& elapsed, float& time, bool& playing, bool& loop, float& restart,
                            float& /*unused*/) const {
    if (!playing)
        return;
    time += frameSpeed_ * elapsed * ticksPerFrame_;
    // The end lies one tick before the last frame: 30 frames of 160 ticks end at 4799. Reaching it
    // exactly counts as the end.
    if (time >= lastFrame_ * ticksPerFrame_ - 1.0f) {
        if (loop) {
            // The part of the step that ran past the end is dropped, so each loop begins exactly
            // at the restart time.
            time = restart;
        } else {
            // Stopping rewinds to 0 and not to the restart time. The visible flag is separate, so
            // a caller that leaves it set goes on drawing tick 0.
            time = 0.0f;
            playing = false;
        }
    }
}

void CASEModel::SetTime(float& source, float& time, bool& playing, bool& loop) const {
    if (!playing)
        return;
    // The time is taken over from the source, not accumulated. The source is only read: while it
    // stays past the end, a looping effect gets 0 on each call, and a non-looping one stops.
    time = source;
    if (time >= lastFrame_ * ticksPerFrame_ - 1.0f) {
        time = 0.0f;
        if (!loop)
            playing = false;
    }
}

int CASEModel::Render(float& time, D3DXMATRIX& world, D3DXMATRIX& a, D3DXMATRIX& b, D3DXMATRIX& c,
                      bool& visible) {
    // Depth is tested but not written, and the source colour is multiplied by itself and added to
    // the target: a source of 0.5 adds 0.25.
    return RenderWith(time, world, a, b, c, visible, kRenderStates);
}

int CASEModel::RenderBlended(float& time, D3DXMATRIX& world, D3DXMATRIX& a, D3DXMATRIX& b,
                             D3DXMATRIX& c, bool& visible, uint32_t srcBlend, uint32_t destBlend,
                             uint32_t zWrite) {
    return RenderWith(time, world, a, b, c, visible,
                      {kGaussianQuadFilter, 1, zWrite, srcBlend, destBlend});
}

int CASEModel::RenderBlendedZ(float& time, D3DXMATRIX& world, D3DXMATRIX& a, D3DXMATRIX& b,
                              D3DXMATRIX& c, bool& visible, uint32_t srcBlend, uint32_t destBlend,
                              uint32_t zEnable, uint32_t zWrite) {
    // Unlike the other two operations this one filters linearly and lets the caller switch the
    // depth test.
    return RenderWith(time, world, a, b, c, visible,
                      {gfx::D3DTEXF_LINEAR, zEnable, zWrite, srcBlend, destBlend});
}

int CASEModel::RenderWith(float time, const D3DXMATRIX& world, const D3DXMATRIX& a,
                          const D3DXMATRIX& b, const D3DXMATRIX& c, bool visible,
                          const States& st) {
    // The result is 0 whether or not something was drawn, so callers can't use it to tell the two
    // apart.
    if (!visible || !device_)
        return 0;
    // Truncated toward zero; a time beyond the integer range samples the last keys.
    const float clamped = std::isfinite(time) ? std::fmax(std::fmin(time, 2.0e9f), -2.0e9f) : 0.0f;
    // The clamp to 2.0e9 keeps the cast inside int32_t, whose maximum is 2147483647. NaN and the
    // infinities sample tick 0.
    const auto t = static_cast<int32_t>(clamped);
    // The sampled values live in the shared nodes, so sampling and drawing for one instance must
    // finish before the next instance renders.
    for (CASEMesh* m = meshes_; m; m = m->next) {
        m->matrixA = a, m->matrixB = b, m->matrixC = c;
        m->Sample(t);
    }
    gfx::IDirect3DDevice9* d = device_;
    d->SetSamplerState(0, gfx::D3DSAMP_MINFILTER, st.filter);
    d->SetSamplerState(0, gfx::D3DSAMP_MAGFILTER, st.filter);
    d->SetRenderState(gfx::D3DRS_DITHERENABLE, 0);
    d->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
    d->SetRenderState(gfx::D3DRS_LIGHTING, 0);
    d->SetRenderState(gfx::D3DRS_FOGENABLE, 0);
    d->SetRenderState(gfx::D3DRS_ZENABLE, st.zEnable);
    d->SetRenderState(gfx::D3DRS_ZWRITEENABLE, st.zWrite);
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
    d->SetRenderState(gfx::D3DRS_SRCBLEND, st.srcBlend);
    d->SetRenderState(gfx::D3DRS_DESTBLEND, st.destBlend);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG2, gfx::D3DTA_DIFFUSE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_MODULATE);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_TEXTURE);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG2, gfx::D3DTA_DIFFUSE);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_MODULATE);
    d->SetTextureStageState(1, gfx::D3DTSS_COLOROP, gfx::D3DTOP_DISABLE);
    d->SetTextureStageState(1, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_DISABLE);
    for (CASEMesh* m = meshes_; m; m = m->next)
        DrawMesh(m, world);
    // These are fixed values, not the states found on entry. Depth, lighting, fog, dithering and
    // the blend factors stay as set above, so a later draw must set the ones it depends on.
    d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
    d->SetSamplerState(0, gfx::D3DSAMP_MINFILTER, gfx::D3DTEXF_NONE);
    d->SetSamplerState(0, gfx::D3DSAMP_MAGFILTER, gfx::D3DTEXF_NONE);
    d->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_CCW);
    return 0;
}

gfx::HRESULT CASEModel::DrawMesh(CASEMesh* mesh, const D3DXMATRIX& world) {
    if (!mesh)
        return gfx::E_FAIL;
    gfx::IDirect3DDevice9* d = device_;
    rozu::cVertexBuffer* vb = sharedBuffer_;
    if (!d)
        return gfx::E_FAIL;
    // A mesh without a material draws with no texture (its vertex colour), not with whatever
    // the frame's last draw left bound.
    d->SetTexture(0, mesh->texture ? mesh->texture->GetD3DTexture() : nullptr);
    // With no vertex shader bound, the fixed-function pipeline applies the world transform that
    // flush sets.
    d->SetFVF(kAseDrawFvf);
    d->SetVertexShader(nullptr);
    // The shared buffer must hold whole 24-byte draw vertices; a batch never exceeds it.
    const bool usable = vb && vb->Stride() == sizeof(AseDrawVertex) && vb->VertexCount() >= 3;
    if (usable)
        vb->Activate(0, 0, false);
    const AseFaceGroup* g = mesh->faceGroup;
    if (usable && g && g->written > 0) {
        D3DXMATRIX placed;
        gfx::D3DXMatrixMultiply(&placed, &mesh->world, &world);
        // The product replaces the sampled matrix, so a second DrawMesh without a new Sample would
        // apply the caller's world matrix twice.
        mesh->world = placed;
        const int room = vb->VertexCount() - vb->VertexCount() % 3;
        // Whole triangles only: a batchSize of 500 becomes 498, and a buffer of 1000 vertices
        // offers 999. The floor of 3 matters because a batch of 0 would never equal the fill count
        // and writing would run off the buffer.
        const int batch = std::max(3, std::min(batchSize - batchSize % 3, room));
        // The packing is ARGB with alpha taken from the fourth component: red 1, green 0.5, blue
        // 0, alpha 1 gives 0xFFFF8000.
        const uint32_t colour = static_cast<uint32_t>(AseColourByte(mesh->colour[3])) << 24 |
                                static_cast<uint32_t>(AseColourByte(mesh->colour[0])) << 16 |
                                static_cast<uint32_t>(AseColourByte(mesh->colour[1])) << 8 |
                                AseColourByte(mesh->colour[2]);
        const size_t total = static_cast<size_t>(g->written) * 3;
        auto flush = [&](int count) {
            // Unlocking comes first even for an empty batch, since the buffer is locked again
            // after every full one. With 498 vertices and a batch of 498, the last call only
            // unlocks.
            vb->Unlock();
            if (count <= 0)
                return;
            d->SetTransform(gfx::D3DTS_WORLD,
                            reinterpret_cast<const gfx::D3DMATRIX*>(&mesh->world));
            d->DrawPrimitive(gfx::D3DPT_TRIANGLELIST, 0, static_cast<gfx::UINT>(count / 3));
        };
        auto* out = static_cast<AseDrawVertex*>(vb->Lock(rozu::kLockModeWrite, 0, 0));
        int filled = 0;
        // A failed lock leaves out null, which ends the loop and skips the final flush; the
        // remaining triangles are not drawn.
        for (size_t i = 0; out && i < total; ++i) {
            AseDrawVertex v = g->vertices[i];
            v.colour = colour;
            out[filled++] = v;
            if (filled == batch) {
                flush(filled);
                filled = 0;
                out = static_cast<AseDrawVertex*>(vb->Lock(rozu::kLockModeWrite, 0, 0));
            }
        }
        if (out)
            flush(filled);
    }
    // The world transform and texture slot are device state, so they are reset to keep later draws
    // from inheriting this node's placement and image.
    D3DXMATRIX identity;
    gfx::D3DXMatrixIdentity(&identity);
    d->SetTransform(gfx::D3DTS_WORLD, reinterpret_cast<const gfx::D3DMATRIX*>(&identity));
    d->SetTexture(0, nullptr);
    return gfx::D3D_OK;
}
