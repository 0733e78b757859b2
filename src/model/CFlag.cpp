/*
 * Loads a cloth grid from a map record, simulates it as masses on springs and draws it with the
 * fixed-function pipeline. LoadFromMap fills the record fields and calls Init, which sorts the
 * vertices into grid order and derives nodes, springs, triangles and buffers from them. Step moves
 * only the nodes; CopyToVertices carries their positions into the vertex array, and Render draws
 * from that array, so the copy must come between the two. Flags share one vertex buffer, rewritten
 * before each draw, while each keeps its own index buffer, filled in Init.
 */
#include "model/CFlag.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/CDirectX.h"
#include "core/EngineContext.h"
#include "core/IndexBuffer.h"
#include "core/ResourcePoolRegistry.h"
#include "core/Texture.h"
#include "core/VertexBuffer.h"
#include "framework/Log.h"
#include "model/DrawHelpers.h"
#include "platform/gfx/Device.h"
#include "world/WorldLight.h"
#include "world/map/MapFile.h"
#include "world/map/WorldState.h"
#include "world/map/MapTextures.h"

namespace gfx = platform::gfx;
using modeldraw::FloatBits;

namespace {

const char kVertexBufferName[] = "ClothVBFlag";
// Each flag's own index buffer. The tassels find theirs by the name "ClothIB" in the same
// pool, so the flags register under a name of their own: a tassel that found a flag's smaller
// buffer first would lock past its end.
const char kIndexBufferName[] = "ClothIBFlag";
// Five floats: x, y, z, u and v.
constexpr int kVertexBytes = 20;

int g_liveFlags = 0;

template <class T>
rozu::cResourcePool<T>* Pool(uint32_t code) {
    rozu::ResourcePoolRegistry* r = rozu::GetResourcePoolRegistry();
    // The cast is unchecked, so T must be the resource type that the pool code stands for.
    return r ? static_cast<rozu::cResourcePool<T>*>(r->FindPool(code)) : nullptr;
}

float Length(const float v[3]) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    // Lowest byte first: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutF32(std::vector<uint8_t>& out, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    PutU32(out, u);
}

// Mass weight of a node: the number of the grid's triangles it touches (corners 1 or 2,
// edges 3, inside 6).
float MassWeight(int r, int c, int lastR, int lastC) {
    if (r > 0 && r < lastR)
        return 6.0f;
    // Opposite corners differ because of the way Init splits its quads: the first corner of row 0
    // lies in one triangle and the last corner in two, and the last row is the reverse.
    const bool first = c == 0, last = c == lastC;
    if (first && last)
        return 1.0f;
    if (r == 0)
        return first ? 1.0f : (last ? 2.0f : 3.0f);
    return first ? 2.0f : (last ? 1.0f : 3.0f);
}

}  // namespace

// Writes the fields in the order LoadFromMap reads them: 13 bytes of header, 20 per vertex, then 4
// for the texture and 64 for the placement. A vertexCountField of zero or more is written as it
// stands, even if it differs from the number of vertices that follow.
void PutFlagRecord(std::vector<uint8_t>& out, const FlagRecord& rec) {
    PutU32(out, static_cast<uint32_t>(rec.kind));
    out.push_back(rec.columnsMinusOne);
    PutU32(out, static_cast<uint32_t>(rec.triangleCount));
    PutU32(out, static_cast<uint32_t>(rec.vertexCountField >= 0
                                          ? rec.vertexCountField
                                          : static_cast<int32_t>(rec.vertices.size())));
    for (const ClothGridVertex& v : rec.vertices)
        for (float f : {v.x, v.y, v.z, v.u, v.v})
            PutF32(out, f);
    PutU32(out, static_cast<uint32_t>(rec.textureId));
    for (float f : rec.placement)
        PutF32(out, f);
}

std::vector<uint8_t> FlagRecordBytes(const FlagRecord& record) {
    std::vector<uint8_t> out;
    PutFlagRecord(out, record);
    return out;
}

// The pointer is borrowed: callers use it without releasing it. If Create fails, that is only
// logged and the resource is still returned, so Render also has to check the result of Lock.
rozu::cVertexBuffer* FlagVertexBuffer() {
    auto* pool = Pool<rozu::cVertexBuffer>(rozu::kVertexBufferPoolCode);
    if (!pool)
        return nullptr;
    if (rozu::cVertexBuffer* found = pool->FindResource(kVertexBufferName)) {
        found->Release();  // the pool keeps its own reference
        return found;
    }
    if (!rozu::EngineDevice())
        return nullptr;
    rozu::cVertexBuffer* made = pool->CreateResource(kVertexBufferName);
    if (made && !made->Create(kFlagMaxVertices, sizeof(ClothDrawVertex), rozu::kBufferDynamic,
                              kClothDrawFvf, nullptr))
        LogLine("%s not made", kVertexBufferName);
    return made;
}

int LiveFlagCount() {
    return g_liveFlags;
}

CFlag::CFlag() {
    ++g_liveFlags;
}

CFlag::~CFlag() {
    if (indexBuffer_) {
        // The index buffer belongs to this flag alone, so its count is expected to reach zero
        // here; anything else is only logged.
        const int left = indexBuffer_->Release();
        if (left != 0)
            LogLine("WARNING: non-zero reference count on release (%i)", left);
        indexBuffer_ = nullptr;
    }
    --g_liveFlags;
}

bool CFlag::LoadFromMap(MapFileReader& file) {
    int32_t k = 0, tris = 0, n = 0;
    uint8_t cols = 0;
    // Everything is read into locals first, so a record that is refused leaves the flag's fields
    // as they were.
    if (!file.Get(k) || !file.Get(cols) || !file.Get(tris) || !file.Get(n))
        return false;
    // The whole record must lie inside the file; then it is consumed whatever its counts say,
    // so the records after it are read in step.
    if (n < 0 || !file.Holds(n, kVertexBytes) ||
        file.Remaining() - static_cast<size_t>(n) * kVertexBytes < 4 + 64)
        return false;
    std::vector<ClothGridVertex> read(static_cast<size_t>(n));
    for (ClothGridVertex& v : read) {
        float f[5] = {};
        file.Read(f, sizeof f);
        v.x = f[0], v.y = f[1], v.z = f[2], v.u = f[3], v.v = f[4];
    }
    int32_t textureId = -1;
    file.Get(textureId);
    file.Read(placement, sizeof placement);

    kind = k;
    columnsMinusOne = cols;
    triangleCount = tris;
    vertices = std::move(read);
    texture = nullptr;
    if (MapTextureSet* set = FindMapTextureSet())
        if (CTexture* t = set->FindTexture(textureId))
            texture = t->texture;  // none: the flag draws untextured
    // Init works from kind, columnsMinusOne, triangleCount and vertices, so they must be set
    // before this call.
    Init();
    CDirectX* app = DirectX();
    shaderMode = app && app->vertexShader11 ? 1 : 0;
    return true;
}

void CFlag::Init() {
    // Held at both sides, the cloth gets about a third of the default gravity and stiffer springs.
    // This has to precede AddGridSprings, which is passed the stiffness values.
    if (kind == FlagKind::kBothSides) {
        gravity = -10.174f;
        structuralStiffness = 900.0f;
        shearStiffness = 1000.0f;
    }
    const int C = Columns();
    // Only whole rows within the node storage and the shared vertex buffer are built; a grid
    // wider than the storage builds nothing.
    int R = C <= kFlagMaxColumns ? static_cast<int>(vertices.size()) / C : 0;
    // C is at least 1, so the divisions are defined. With 7 columns the vertex buffer allows 56 /
    // 7 = 8 rows. No whole row gives R = 0, and the loops over nodes then do nothing.
    R = std::min({R, kFlagMaxRows, kFlagMaxVertices / C});
    nodeCount_ = R * C;
    rowsMinusOne = R - 1;
    vertexCount = nodeCount_;

    // Grid order: rows from the highest y, each row from the lowest x.
    std::stable_sort(vertices.begin(), vertices.end(),
                     [](const ClothGridVertex& a, const ClothGridVertex& b) { return a.y > b.y; });
    // Cutting after the sort drops the vertices with the lowest y, those that do not fit the rows
    // kept. From here on vertex i and node i are the same grid point.
    vertices.resize(static_cast<size_t>(nodeCount_));
    for (int r = 0; r < R; ++r)
        std::stable_sort(vertices.begin() + r * C, vertices.begin() + (r + 1) * C,
                         [](const ClothGridVertex& a, const ClothGridVertex& b) {
                             return a.x < b.x;
                         });

    const int lastR = R - 1, lastC = C - 1;
    // Mass of one triangle, which its three nodes divide equally. A 2 by 2 grid with two triangles
    // has a share of 50 and weights 1, 2, 2, 1, so its nodes weigh about 16.7, 33.3, 33.3 and
    // 16.7, together 100.
    const float share = triangleCount > 0 ? kFlagTotalMass / static_cast<float>(triangleCount)
                                          : 0.0f;
    for (int r = 0; r < R; ++r)
        for (int c = 0; c < C; ++c) {
            const int i = r * C + c;
            const ClothGridVertex& v = vertices[static_cast<size_t>(i)];
            ClothParticle& p = nodes[i];
            p = ClothParticle{};
            p.mass = share * MassWeight(r, c, lastR, lastC) / 3.0f;
            p.x = v.x, p.y = v.y, p.z = v.z, p.u = v.u, p.v = v.v;
            rest[i][0] = v.x, rest[i][1] = v.y, rest[i][2] = v.z;
            bool pinned = false;
            // A kind outside these four pins no node by position; only the mass test below can
            // still hold one.
            switch (kind) {
                case FlagKind::kLeftEdge: pinned = c == 0; break;
                case FlagKind::kTopEdge:
                case FlagKind::kPole: pinned = r == 0; break;
                case FlagKind::kBothSides: pinned = c == 0 || c == lastC; break;
                default: break;
            }
            // A node without a usable mass (a record with no triangles) cannot be integrated.
            const bool massless = !(p.mass > 0.0f) || !std::isfinite(1.0f / p.mass);
            p.pinned = pinned || massless;
            p.inverseMass = massless ? 0.0f : 1.0f / p.mass;
        }

    // Cleared first so that a repeated Init does not double the springs.
    springs.clear();
    AddGridSprings(springs, R, C, structuralStiffness, shearStiffness, springDamping,
                   [this](int row, int column) -> ClothParticle& { return Node(row, column); });
    springCount = static_cast<int32_t>(springs.size());

    // Each quad between two rows is split from (r + 1, c) to (r, c + 1); no more triangles
    // than the record's count or the index buffer holds.
    indices.clear();
    auto tri = [&](int r0, int c0, int r1, int c1, int r2, int c2) {
        for (int idx : {r0 * C + c0, r1 * C + c1, r2 * C + c2})
            indices.push_back(static_cast<uint16_t>(idx));
    };
    // The loop runs over columns, not quads: a middle column closes the quad on its left and opens
    // the one on its right, while the first and last columns add one triangle each. With C = 3 the
    // first row gives (3,1,0), (3,4,1), (4,2,1) and (4,5,2). The winding is the same throughout,
    // which lets BuildDrawVertices add up the normals without cancelling them.
    if (C >= 2)
        for (int r = 0; r + 1 < R; ++r)
            for (int c = 0; c < C; ++c) {
                if (c == 0) {
                    tri(r + 1, 0, r, 1, r, 0);
                } else if (c < lastC) {
                    tri(r + 1, c - 1, r + 1, c, r, c);
                    tri(r + 1, c, r, c + 1, r, c);
                } else {
                    tri(r + 1, C - 2, r + 1, C - 1, r, C - 1);
                }
            }
    // A negative count keeps nothing, and 84 triangles use exactly the 252 indices of the buffer.
    // The cut takes triangles from the last rows first.
    const int keep = std::clamp(triangleCount, 0, kFlagMaxTriangles);
    indices.resize(std::min(indices.size(), static_cast<size_t>(keep) * 3));

    // FindPoleHits records a node at most once, so this leaves more room than it can fill.
    poleHits.assign(static_cast<size_t>(nodeCount_) * 5, ClothPoleHit{});
    wind[0] = 0, wind[1] = 0, wind[2] = 10;

    // Called for its side effect: the shared buffer is made now rather than at the first draw.
    FlagVertexBuffer();
    if (!indexBuffer_ && rozu::EngineDevice())
        if (auto* pool = Pool<rozu::cIndexBuffer>(rozu::kIndexBufferPoolCode)) {
            indexBuffer_ = pool->CreateResource(kIndexBufferName);
            if (indexBuffer_ &&
                !indexBuffer_->Create(gfx::D3DPT_TRIANGLELIST, kFlagIndexCapacity, 0, nullptr))
                LogLine("%s not made", kIndexBufferName);
        }
    // Only positions change during simulation, so the triangle list is uploaded once here and not
    // in Render.
    if (indexBuffer_ && !indices.empty()) {
        if (uint16_t* ip = indexBuffer_->Lock(rozu::kLockModeWrite, 0,
                                              static_cast<uint16_t>(indices.size()))) {
            std::memcpy(ip, indices.data(), indices.size() * sizeof(uint16_t));
            indexBuffer_->Unlock();
        }
    }
    CopyToVertices();
}

// Rebuilds the force on each node from nothing: gravity, drag and wind for the free nodes, then
// the springs on top. It reads positions and velocities but changes neither, so Step must call it
// before integrating.
void CFlag::ComputeForces() {
    for (int i = 0; i < nodeCount_; ++i)
        nodes[i].force[0] = nodes[i].force[1] = nodes[i].force[2] = 0.0f;
    // The wind is given in world axes and applied in the flag's own space.
    gfx::D3DXMATRIX m;
    std::memcpy(&m, placement, sizeof placement);
    // The wind is a direction, so the flag's position must not shift it; without the translation
    // the inverse only turns and scales. A matrix that cannot be inverted leaves the wind in world
    // axes.
    m._41 = m._42 = m._43 = 0.0f;
    gfx::D3DXMATRIX inv;
    if (!gfx::D3DXMatrixInverse(&inv, nullptr, &m))
        gfx::D3DXMatrixIdentity(&inv);
    // Limited before the conversion, because a float outside the range of int has no defined
    // result. Fractions are cut off, so a strength of 0.5 gives no wind.
    const int strength = std::isfinite(windStrength) && windStrength > 0.0f
                             ? static_cast<int>(std::min(windStrength, 1.0e6f))
                             : 0;
    for (int i = 0; i < nodeCount_; ++i) {
        ClothParticle& p = nodes[i];
        if (p.pinned)
            continue;
        p.force[1] += p.mass * gravity;
        float drag[3] = {-p.velocity[0], -p.velocity[1], -p.velocity[2]};
        // The square is taken before drag is normalized, since the length is lost afterwards. A
        // velocity of (3, 0, 4) gives 25 and the direction (-0.6, 0, -0.8), so at a coefficient of
        // 0.01 the force is (-0.15, 0, -0.2).
        const float speed2 = drag[0] * drag[0] + drag[1] * drag[1] + drag[2] * drag[2];
        SafeNormalize(drag);
        for (int a = 0; a < 3; ++a)
            p.force[a] += drag[a] * speed2 * dragCoefficient;
        // Direction and gust are drawn anew for each free node, so neighbours are pushed
        // differently and the cloth flutters. The vector is normalized below, so these numbers set
        // only the direction and gust sets the size.
        wind[0] = static_cast<float>(random(0, 10));
        wind[1] = 0.0f;
        wind[2] = static_cast<float>(random(0, 1));
        float w[3];
        modeldraw::Point(wind, inv, w);
        SafeNormalize(w);
        const float gust = static_cast<float>(random(0, strength));
        // The gust is not scaled by mass, unlike gravity, so lighter nodes are accelerated more by
        // it.
        for (int a = 0; a < 3; ++a)
            p.force[a] += w[a] * gust;
    }
    AddSpringForces(springs, [this](int row, int column) -> ClothParticle& {
        return Node(row, column);
    });
}

void CFlag::Step(float h) {
    // Written as a negation so that NaN is refused too.
    if (!(h > 0.0f) || !std::isfinite(h))
        return;  // a broken frame time never runs the cloth backwards
    ComputeForces();
    for (int i = 0; i < nodeCount_; ++i) {
        ClothParticle& p = nodes[i];
        float* pos[3] = {&p.x, &p.y, &p.z};
        for (int a = 0; a < 3; ++a) {
            p.acceleration[a] = p.force[a] * p.inverseMass;
            // The position uses the velocity just updated, so the order of these statements
            // matters. A force of 20 on a mass of 10 for 0.01 seconds adds 0.02 to the velocity,
            // and that alone moves the node by 0.0002. Pinned is not tested here: a pinned node
            // stays in place only while its force and velocity are zero.
            p.velocity[a] += p.acceleration[a] * h;
            *pos[a] += p.velocity[a] * h;
        }
    }
    if (kind == FlagKind::kPole && FindPoleHits() > 0)
        ApplyPoleHits();
    // A flag fed broken parameters that has run away starts again from its rest pose rather
    // than drawing far off or non-finite.
    for (int i = 0; i < nodeCount_; ++i) {
        const ClothParticle& p = nodes[i];
        const float d[3] = {p.x - rest[i][0], p.y - rest[i][1], p.z - rest[i][2]};
        // The negated test also catches NaN, for which every ordered comparison is false. One such
        // node resets the whole flag, so the search can stop.
        if (!(Length(d) < kClothRunaway)) {
            ResetToRest();
            break;
        }
    }
}

// Clears the motion along with the positions; a velocity left over would carry the nodes off again
// in the next step.
void CFlag::ResetToRest() {
    for (int i = 0; i < nodeCount_; ++i) {
        ClothParticle& p = nodes[i];
        p.x = rest[i][0], p.y = rest[i][1], p.z = rest[i][2];
        for (int a = 0; a < 3; ++a)
            p.velocity[a] = p.acceleration[a] = p.force[a] = 0.0f;
    }
}

// Treats the pole as a vertical cylinder around the y axis of the flag's own space and moves free
// nodes inside it straight out to its surface, keeping their height. A node at (0.3, 5, 0.4) is
// 0.5 from the axis and is sent to (0.6, 5, 0.8). Nodes are not changed here, only recorded.
int CFlag::FindPoleHits() {
    for (ClothPoleHit& h : poleHits)
        h = ClothPoleHit{};
    const int C = Columns();
    size_t used = 0;
    for (int i = 0; i < nodeCount_ && used < poleHits.size(); ++i) {
        const ClothParticle& p = nodes[i];
        if (p.pinned || !(std::sqrt(p.x * p.x + p.z * p.z) < kFlagPoleRadius))
            continue;
        float u[3] = {p.x, 0.0f, p.z};
        SafeNormalize(u);
        ClothPoleHit& h = poleHits[used++];
        // Undoes the row * C + column numbering of the nodes.
        h.row = i / C, h.column = i % C;
        h.corrected[0] = u[0] * kFlagPoleRadius, h.corrected[1] = p.y,
        h.corrected[2] = u[2] * kFlagPoleRadius;
    }
    return static_cast<int>(used);
}

void CFlag::ApplyPoleHits() {
    // Hits are packed at the front, at most one per node, so the first nodeCount_ entries hold all
    // of them; unused ones still have row -1.
    const size_t n = std::min(poleHits.size(), static_cast<size_t>(nodeCount_));
    for (size_t i = 0; i < n; ++i) {
        const ClothPoleHit& h = poleHits[i];
        if (h.row < 0 || h.column < 0)
            continue;
        ClothParticle& p = Node(h.row, h.column);
        // The whole velocity is dropped, not just the part towards the pole, so the node starts
        // its next step at rest on the surface.
        for (int a = 0; a < 3; ++a)
            p.velocity[a] = p.force[a] = 0.0f;
        p.x = h.corrected[0], p.y = h.corrected[1], p.z = h.corrected[2];
    }
}

void CFlag::CopyToVertices() {
    for (int i = 0; i < nodeCount_; ++i) {
        ClothGridVertex& v = vertices[static_cast<size_t>(i)];
        v.x = nodes[i].x, v.y = nodes[i].y, v.z = nodes[i].z, v.u = nodes[i].u, v.v = nodes[i].v;
    }
}

void CFlag::BuildDrawVertices(std::vector<ClothDrawVertex>& out) const {
    out.assign(static_cast<size_t>(nodeCount_), ClothDrawVertex{});
    for (int i = 0; i < nodeCount_; ++i) {
        const ClothGridVertex& v = vertices[static_cast<size_t>(i)];
        out[static_cast<size_t>(i)] = {v.x, v.y, v.z, 0, 0, 0, v.u, v.v};
    }
    for (size_t t = 0; t + 2 < indices.size(); t += 3) {
        ClothDrawVertex* v[3] = {&out[indices[t]], &out[indices[t + 1]], &out[indices[t + 2]]};
        const float e1[3] = {v[1]->x - v[0]->x, v[1]->y - v[0]->y, v[1]->z - v[0]->z};
        const float e2[3] = {v[2]->x - v[0]->x, v[2]->y - v[0]->y, v[2]->z - v[0]->z};
        // The cross product is left at full length, twice the triangle's area, so larger triangles
        // weigh more in the normals of the nodes they share.
        const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                            e1[0] * e2[1] - e1[1] * e2[0]};
        for (ClothDrawVertex* d : v)
            d->nx += n[0], d->ny += n[1], d->nz += n[2];
    }
    for (ClothDrawVertex& d : out) {
        float n[3] = {d.nx, d.ny, d.nz};
        SafeNormalize(n);
        d.nx = n[0], d.ny = n[1], d.nz = n[2];
    }
}

bool CFlag::Render(const gfx::D3DXMATRIX& world) {
    gfx::IDirect3DDevice9* d = rozu::EngineDevice();
    rozu::cVertexBuffer* vb = FlagVertexBuffer();
    const int tris = DrawTriangleCount();
    // These checks and the lock come before any device state is touched, so an early return leaves
    // the device as it was.
    if (!d || !vb || !indexBuffer_ || nodeCount_ <= 0 || tris <= 0)
        return false;
    std::vector<ClothDrawVertex> verts;
    BuildDrawVertices(verts);
    void* vp = vb->Lock(rozu::kLockModeWrite, 0, static_cast<uint16_t>(nodeCount_));
    if (!vp)
        return false;
    std::memcpy(vp, verts.data(), verts.size() * sizeof(ClothDrawVertex));
    vb->Unlock();

    d->SetRenderState(gfx::D3DRS_SPECULARENABLE, 0);
    // The cloth is one layer thick and must be visible from both sides.
    d->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
    d->SetRenderState(gfx::D3DRS_FOGCOLOR, WorldFogColour());
    // No cloth vertex shader exists, so flags always take the fixed-function path.
    d->SetVertexShader(nullptr);
    d->SetFVF(kClothDrawFvf);
    const float distance = WorldFogDistance();
    // Render states take integers, so the fog distances are passed as the bits of the floats.
    d->SetRenderState(gfx::D3DRS_FOGSTART, FloatBits(distance * 0.85f));
    d->SetRenderState(gfx::D3DRS_FOGEND, FloatBits(distance * 0.95f));
    const BlendedLightColour& c = CurrentBlendedLight();
    const float light[3] = {c.r, c.g, c.b};
    auto byte = [](float f) {
        const float v = f * 255.0f;
        // The range test precedes the conversion and turns negative values and NaN into 0. A light
        // of 0.5 becomes 127.
        return static_cast<uint32_t>(v > 0.0f && v < 4.0e9f ? static_cast<int64_t>(v) : 0) & 0xFF;
    };
    d->SetRenderState(gfx::D3DRS_AMBIENT,
                      0xFF000000u | byte(light[0]) << 16 | byte(light[1]) << 8 | byte(light[2]));
    d->SetTransform(gfx::D3DTS_WORLD, reinterpret_cast<const gfx::D3DMATRIX*>(&world));
    d->SetTexture(0, texture ? texture->GetD3DTexture() : nullptr);
    bool drawn = false;
    if (vb->Activate(0, 0, false) == gfx::D3D_OK && indexBuffer_->Activate() == gfx::D3D_OK) {
        d->SetRenderState(gfx::D3DRS_CULLMODE, gfx::D3DCULL_NONE);
        drawn = d->DrawIndexedPrimitive(gfx::D3DPT_TRIANGLELIST, 0, 0,
                                        static_cast<gfx::UINT>(nodeCount_), 0,
                                        static_cast<gfx::UINT>(tris)) == gfx::D3D_OK;
    }
    // Runs whether or not the draw succeeded, because the states above were already changed; these
    // settings stay in force for whatever is drawn next.
    d->SetRenderState(gfx::D3DRS_LIGHTING, 0);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG2, gfx::D3DTA_DIFFUSE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLORARG1, gfx::D3DTA_TEXTURE);
    d->SetTextureStageState(0, gfx::D3DTSS_COLOROP, gfx::D3DTOP_MODULATE);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_SELECTARG1);
    d->SetTextureStageState(0, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_TEXTURE);
    d->SetRenderState(gfx::D3DRS_SPECULARENABLE, 1);
    return drawn;
}

namespace {
MeshClothFlag* MakeFlag() {
    // The caller receives ownership of the new flag.
    return new CFlag;
}
}  // namespace

void InstallClothFlags() {
    SetClothFlagFactory(&MakeFlag);
}
