/*
 * Keeps a trail of quads that fade out, and draws them through a vertex buffer and an index buffer
 * found by name in the resource pools. AddSegment joins each new pair of points to the quad before
 * it; the draw message then lowers the alpha of the quads below the count, draws those that
 * changed and clears those already too faint. One four-vertex buffer serves every quad, so each is
 * written and drawn before the next. The box tests at the end share nothing with the trail: one
 * measures corners against a box, the other casts edges against faces.
 */
#include "app/Blur.h"

#include <cmath>
#include <cstring>

#include "app/CDirectX.h"
#include "core/DebugServices.h"
#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/IndexBuffer.h"
#include "core/ResourcePoolRegistry.h"
#include "core/VertexBuffer.h"
#include "framework/ObjectList.h"
#include "platform/gfx/Device.h"
#include "platform/gfx/d3dx/D3DXMath.h"

namespace gfx = platform::gfx;

namespace {

const char kVertexBufferName[] = "BlurVertexBuffer";
const char kIndexBufferName[] = "ClothIB";
// Two triangles over a quad's corners, sharing the diagonal from 0 to 2.
constexpr uint16_t kIndices[6] = {0, 1, 2, 2, 3, 0};

template <class T>
rozu::cResourcePool<T>* Pool(uint32_t code) {
    rozu::ResourcePoolRegistry* r = rozu::GetResourcePoolRegistry();
    return r ? static_cast<rozu::cResourcePool<T>*>(r->FindPool(code)) : nullptr;
}

// The pooled buffer of the name, made there when missing; found by name each time so that a
// pool emptied or replaced never leaves a pointer dangling. The pool keeps the reference.
template <class T, class Make>
T* Shared(uint32_t code, const char* name, Make make) {
    rozu::cResourcePool<T>* pool = Pool<T>(code);
    if (!pool)
        return nullptr;
    // The look-up adds a reference, which is given back at once: callers get a borrowed pointer
    // and must not release it.
    if (T* found = pool->FindResource(name)) {
        found->Release();
        return found;
    }
    // Checked before CreateResource, so that a call without a device leaves no unfilled entry
    // under the name for later look-ups to find.
    if (!rozu::EngineDevice())
        return nullptr;
    T* made = pool->CreateResource(name);
    if (!made || !make(*made))
        return nullptr;
    return made;
}

rozu::cVertexBuffer* BlurVertexBuffer() {
    // Room for a single quad: four vertices of 16 bytes, the size of BlurVertex.
    return Shared<rozu::cVertexBuffer>(rozu::kVertexBufferPoolCode, kVertexBufferName,
                                       [](rozu::cVertexBuffer& vb) {
                                           return vb.Create(4, 16, 0x10, kBlurFvf, nullptr);
                                       });
}

rozu::cIndexBuffer* BlurIndexBuffer() {
    return Shared<rozu::cIndexBuffer>(rozu::kIndexBufferPoolCode, kIndexBufferName,
                                      [](rozu::cIndexBuffer& ib) {
                                          if (!ib.Create(gfx::D3DPT_TRIANGLELIST, 6, 0, nullptr))
                                              return false;
                                          uint16_t* p = ib.Lock(rozu::kLockModeWrite, 0, 6);
                                          if (!p)
                                              return false;
                                          std::memcpy(p, kIndices, sizeof kIndices);
                                          ib.Unlock();
                                          return true;
                                      });
}

int Alpha(uint32_t c) { return static_cast<int>(c >> 24); }

}  // namespace

int ReleaseWithWarningCount(int left) {
    if (left != 0)
        rozu::DebugMessagePrintf(rozu::DebugChannels(), 0,
                                 "WARNING: non-zero reference count on release (%i)\n", left);
    return left;
}

Blur::Blur() : OBJECT(kBlurClassId, false) {
    owner = nullptr;
    SetLayer(kBlurLayer);
    // Made ahead of the first draw. The result is not needed here, since DrawQuad asks for the
    // buffer again.
    BlurVertexBuffer();
}

Blur::~Blur() {
    // The last blur gives the vertex buffer back. "ClothIB" stays: the tassels and the render
    // units draw from the same pooled index buffer.
    int others = 0;
    ObjectClassIterator it;
    // The base part is destroyed only after this body, so the list may still hold this object; it
    // must not count itself.
    for (OBJECT* o = FindFirstObjectOfClass(kBlurClassId, it); o != nullptr;
         o = FindNextObjectOfClass(it))
        others += o != this ? 1 : 0;
    if (others == 0) {
        if (auto* pool = Pool<rozu::cVertexBuffer>(rozu::kVertexBufferPoolCode)) {
            if (rozu::cVertexBuffer* vb = pool->FindResource(kVertexBufferName)) {
                vb->Release();  // the look-up's reference
                // Gives up the reference kept since the buffer was made; the warning is written if
                // some other holder remains.
                ReleaseWithWarning(&vb);
            }
        }
    }
}

void Blur::AddSegment(float x1, float y1, float z1, float x2, float y2, float z2) {
    hasContent_ = 1;
    const BlurVertex a{x1, y1, z1, kBlurFirstColour};
    const BlurVertex b{x2, y2, z2, kBlurSecondColour};
    if (count_ == 0) {
        // The first segment has no quad to join, so its corners fold onto one edge and cover no
        // area. It only provides the edge that the next segment starts from.
        quads_[0] = BlurQuad{{a, b, b, a}, 1};
        BlurIndexBuffer();
        count_ = 1;
        return;
    }
    // count_ is both the next slot to write and the limit of Draw's loop. At 512 it returns to 0,
    // and the quad before slot 0 is then slot 511.
    if (count_ > kBlurQuads - 1)
        count_ = 0;
    const BlurQuad& previous = quads_[count_ == 0 ? kBlurQuads - 1 : count_ - 1];
    // The corners run around the rim: new first point, new second point, then the previous quad's
    // second and first. Swapping the last two would cross the quad over itself. The old corners
    // are copied with their faded colours, so the trail has no step in brightness at the joint.
    quads_[count_] = BlurQuad{{a, b, previous.v[1], previous.v[0]}, 1};
    ++count_;
}

// With the count at 0 the next segment starts a new trail instead of joining the old one.
void Blur::Clear() {
    count_ = 0;
    hasContent_ = 0;
    std::memset(quads_, 0, sizeof quads_);
}

intptr_t Blur::OnMessage(int kind, intptr_t, intptr_t) {
    if (kind == 2 && hasContent_)
        Draw();
    return 1;
}

void Blur::Draw() {
    const CDirectX* app = DirectX();
    // Without an application object the elapsed time is 0, and the quads are drawn at the alpha
    // they already have.
    Draw(app ? app->ElapsedTime() : 0.0f);
}

void Blur::Draw(float elapsedSeconds) {
    drawn_ = 0;
    gfx::IDirect3DDevice9* d = rozu::EngineDevice();
    rozu::cIndexBuffer* ib = BlurIndexBuffer();
    // Only the drawing needs a device; the fading below runs without one too.
    if (d != nullptr) {
        gfx::D3DMATRIX identity{};
        identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
        // The points are used as world coordinates, so no object's transform may remain set.
        d->SetTransform(gfx::D3DTS_WORLD, &identity);
        d->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
        d->SetRenderState(gfx::D3DRS_FOGENABLE, 0);
        d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 1);
        if (ib != nullptr) {
            // The pooled index buffer is shared with the tassels, which write their own
            // triangles into it: put the quad's two back before drawing.
            if (uint16_t* p = ib->Lock(rozu::kLockModeWrite, 0, 6)) {
                std::memcpy(p, kIndices, sizeof kIndices);
                ib->Unlock();
            }
            ib->Activate();
        }
    }
    // A clock that ran backwards fades nothing: a raised alpha would spill into the colour.
    const float fade = 1200.0f * (elapsedSeconds > 0 ? elapsedSeconds : 0.0f);
    for (int i = 0; i < count_ && i < kBlurQuads; ++i) {
        BlurQuad& q = quads_[i];
        if (!q.active)
            continue;
        bool lowered = false;
        for (BlurVertex& v : q.v) {
            const int a = Alpha(v.colour);
            // Corners below 21 stop fading, and the quad lives while one corner is still at 21 or
            // more. At 0.01 s a frame the fade is 12: the second colour goes 40, 28, 16 and stays
            // there, while the first goes on from 120 to 12 in nine frames. On the tenth no corner
            // is lowered and the quad is cleared.
            if (a >= 21) {
                // The lowered alpha is truncated, not the amount taken off it.
                const float lowered_to = static_cast<float>(a) - fade;
                // With a fade of 20.4, alpha 120 becomes 99.6 and is stored as 99. The floor at 0
                // matters after a long frame: 24 less 60 is negative and would wrap round to a
                // wrong alpha.
                const int next = lowered_to > 0 ? static_cast<int>(lowered_to) : 0;
                v.colour = (v.colour & 0x00FFFFFFu) | static_cast<uint32_t>(next) << 24;
                lowered = true;
            }
        }
        if (lowered) {
            DrawQuad(q);
            // Counts quads handed to DrawQuad, even when that returns early for want of a device
            // or buffer.
            ++drawn_;
        } else {
            // Also zeroes the active flag, so later frames skip the slot.
            std::memset(&q, 0, sizeof q);
        }
    }
    if (d != nullptr)
        d->SetRenderState(gfx::D3DRS_ALPHABLENDENABLE, 0);
}

// Relies on Draw for the world transform and for alpha blending being enabled; a direct caller has
// to set both first.
void Blur::DrawQuad(const BlurQuad& quad) {
    gfx::IDirect3DDevice9* d = rozu::EngineDevice();
    rozu::cVertexBuffer* vb = BlurVertexBuffer();
    rozu::cIndexBuffer* ib = BlurIndexBuffer();
    if (!d || !vb || !ib)
        return;
    void* p = vb->Lock(rozu::kLockModeWrite, 0, 4);
    if (!p)
        return;
    // Copies the four vertices only, 64 bytes; the active flag behind them would not fit the
    // buffer.
    std::memcpy(p, quad.v, sizeof quad.v);
    vb->Unlock();
    d->SetRenderState(gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_ONE);
    d->SetRenderState(gfx::D3DRS_FOGENABLE, 0);
    // With lighting off the device takes the colours stored in the vertices.
    d->SetRenderState(gfx::D3DRS_LIGHTING, 0);
    d->SetTexture(0, nullptr);
    d->SetFVF(kBlurFvf);
    if (vb->Activate(0, 0, false) != gfx::D3D_OK || ib->Activate() != gfx::D3D_OK)
        return;
    d->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
    d->DrawIndexedPrimitive(gfx::D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
}

namespace {

struct Vec {
    float x, y, z;
};

// Each bit of the index picks the second value on one axis: corner 5, bits 1 and 4, is (x2, y1,
// z2).
void Corners(float x1, float y1, float z1, float x2, float y2, float z2, Vec out[8]) {
    for (int i = 0; i < 8; ++i)
        out[i] = {(i & 1) ? x2 : x1, (i & 2) ? y2 : y1, (i & 4) ? z2 : z1};
}

// Places c on a scale where the box runs from -0.5 to 0.5. For a range of 2 to 6, c = 3 gives (3 -
// 4) * 0.5 / 2 = -0.25, which is inside.
float Unit(float c, float mn, float mx) {
    const float centre = (mn + mx) / 2;
    float half = mx - centre;
    if (half == 0)
        half = mn + mx;  // an axis of no extent, as the original measure has it
    // Reached when both ends are 0, where the division is impossible. Only c = 0 then counts as
    // inside, because 1 lies beyond 0.5.
    if (half == 0)
        return c == centre ? 0.0f : 1.0f;
    return (c - centre) * 0.5f / half;
}

// Tests a ray that starts at from and runs on past to, so a hit alone does not mean the triangle
// lies between the two points.
bool RayHits(const Vec tri[3], const Vec& from, const Vec& to) {
    gfx::D3DXVECTOR3 p0{tri[0].x, tri[0].y, tri[0].z}, p1{tri[1].x, tri[1].y, tri[1].z},
        p2{tri[2].x, tri[2].y, tri[2].z};
    gfx::D3DXVECTOR3 pos{from.x, from.y, from.z};
    gfx::D3DXVECTOR3 dir{to.x - from.x, to.y - from.y, to.z - from.z};
    const float len = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
    // Two equal points give no direction and would divide by zero.
    if (!(len > 0))
        return false;
    dir.x /= len, dir.y /= len, dir.z /= len;
    float u, v, dist;
    return gfx::D3DXIntersectTri(&p0, &p1, &p2, &pos, &dir, &u, &v, &dist);
}

}  // namespace

// Touching counts as inside, since both limits are included. A box B that encloses A has no corner
// in it and gives false, so the order of the boxes matters.
bool BoxCornerInBox(float aMinX, float aMinY, float aMinZ, float aMaxX, float aMaxY, float aMaxZ,
                    float bX1, float bY1, float bZ1, float bX2, float bY2, float bZ2) {
    Vec b[8];
    Corners(bX1, bY1, bZ1, bX2, bY2, bZ2, b);
    for (const Vec& c : b) {
        const float ux = Unit(c.x, aMinX, aMaxX), uy = Unit(c.y, aMinY, aMaxY),
                    uz = Unit(c.z, aMinZ, aMaxZ);
        if (ux >= -0.5f && ux <= 0.5f && uy >= -0.5f && uy <= 0.5f && uz >= -0.5f && uz <= 0.5f)
            return true;
    }
    return false;
}

bool BoxesIntersect(float aMinX, float aMinY, float aMinZ, float aMaxX, float aMaxY, float aMaxZ,
                    float bX1, float bY1, float bZ1, float bX2, float bY2, float bZ2) {
    Vec a[8], b[8];
    Corners(aMinX, aMinY, aMinZ, aMaxX, aMaxY, aMaxZ, a);
    Corners(bX1, bY1, bZ1, bX2, bY2, bZ2, b);
    // Corner index bits: 1 x, 2 y, 4 z. The 12 edges join corners differing in one bit; each
    // face is two triangles over its four corners.
    static const int kEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3},
                                      {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    // Corners are listed around the rim, so the first and third are opposite and the two triangles
    // cover the face without overlapping.
    static const int kFaces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                     {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};
    for (const auto& f : kFaces) {
        const Vec tris[2][3] = {{b[f[0]], b[f[1]], b[f[2]]}, {b[f[0]], b[f[2]], b[f[3]]}};
        // An edge crosses only if the ray hits from both ends. For an edge from x = 0 to 2, a
        // triangle at x = 1 is hit both ways, but one at x = 5 only from 0. A box wholly inside
        // the other crosses no face and gives false.
        for (const auto& t : tris)
            for (const auto& e : kEdges)
                if (RayHits(t, a[e[0]], a[e[1]]) && RayHits(t, a[e[1]], a[e[0]]))
                    return true;
    }
    return false;
}
