/*
 * Simulates a small hanging strip of cloth as a grid of point masses joined by springs, from the
 * file record to the drawn triangles. ReadFile sorts the stored vertices into rows and BuildGrid
 * turns them into nodes, springs and a triangle list. Advance then cuts the frame time into steps
 * and has each one sum the forces before moving the nodes, and Draw computes normals and refills a
 * vertex and an index buffer that the tassels share. Grid, rest pose, nodes and triangle indices
 * use one numbering, row * columns + column.
 */
#include "model/Tassel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "core/DeviceResourceSet.h"
#include "core/EngineContext.h"
#include "core/IndexBuffer.h"
#include "core/ResourcePoolRegistry.h"
#include "core/VertexBuffer.h"
#include "framework/Log.h"
#include "net/NetReader.h"
#include "platform/gfx/Device.h"

namespace gfx = platform::gfx;

namespace {

void PutU32(modelfiles::Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void PutF32(modelfiles::Bytes& out, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    PutU32(out, u);
}

}  // namespace

namespace {

rozu::cVertexBuffer* g_vertexBuffer = nullptr;
rozu::cIndexBuffer* g_indexBuffer = nullptr;
const char kVertexBufferName[] = "ClothVBTassel";
const char kIndexBufferName[] = "ClothIB";

template <class T>
rozu::cResourcePool<T>* Pool(uint32_t code) {
    rozu::ResourcePoolRegistry* r = rozu::GetResourcePoolRegistry();
    return r ? static_cast<rozu::cResourcePool<T>*>(r->FindPool(code)) : nullptr;
}

// The buffer of the name in its pool, made there (and kept, the pool holding its reference)
// when it is not: found by name each time so that a pool emptied or replaced (a device
// re-made, a test's pools) never leaves the pointer dangling.
template <class T, class Make>
T* Shared(uint32_t code, const char* name, T*& held, Make make) {
    rozu::cResourcePool<T>* pool = Pool<T>(code);
    if (!pool) {
        held = nullptr;
        return nullptr;
    }
    if (T* found = pool->FindResource(name)) {
        found->Release();  // the reference FindResource added; the pool keeps its own
        held = found;
        return held;
    }
    held = nullptr;
    if (!rozu::EngineDevice())
        return nullptr;
    T* made = pool->CreateResource(name);
    if (!made)
        return nullptr;
    if (!make(*made)) {
        LogLine("%s not made", name);
        return nullptr;  // kept in the pool under its name, without a device buffer
    }
    held = made;
    return held;
}

float Length(const float v[3]) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
}

// Inverse of the upper 3 x 3 of a row-vector matrix (translation cleared); the identity when
// it cannot be inverted.
void InverseRotation(const float m[16], float out[9]) {
    const float a = m[0], b = m[1], c = m[2], d = m[4], e = m[5], f = m[6], g = m[8], h = m[9],
                i = m[10];
    const float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    const float det = a * A + b * B + c * C;
    // Written as a negated test so that a NaN determinant also ends in the identity.
    if (!(std::fabs(det) > 1e-12f) || !std::isfinite(det)) {
        const float id[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::memcpy(out, id, sizeof id);
        return;
    }
    const float k = 1.0f / det;
    out[0] = A * k, out[1] = -(b * i - c * h) * k, out[2] = (b * f - c * e) * k;
    out[3] = B * k, out[4] = (a * i - c * g) * k, out[5] = -(a * f - c * d) * k;
    out[6] = C * k, out[7] = -(a * h - b * g) * k, out[8] = (a * e - b * d) * k;
}

}  // namespace

// Scales v to length 1 and snaps components below 0.0001 to 0: (3, 0, 4) becomes (0.6, 0, 0.8). A
// length of 0.0001 or less, or NaN, divides by 1 instead, so a zero vector stays zero.
void SafeNormalize(float v[3]) {
    float len = Length(v);
    if (!(len > 0.0001f))
        len = 1.0f;
    for (int a = 0; a < 3; ++a) {
        v[a] /= len;
        if (std::fabs(v[a]) < 0.0001f)
            v[a] = 0.0f;
    }
}

int ClothStepCount(float frameSeconds, float* stepSeconds) {
    // A negative or broken frame time takes no step rather than running the cloth backwards.
    if (!(frameSeconds > 0.0f)) {
        *stepSeconds = 0.0f;
        return 0;
    }
    const float steps = std::floor(frameSeconds / kClothStepSeconds);
    // A frame 2.5 steps long has floor 2 and returns 3 whole steps; a frame shorter than one step
    // is taken as a single step of its own length. The cap is compared as a float, before the
    // cast, so a huge frame time cannot overflow the int.
    if (steps >= 1.0f) {
        *stepSeconds = kClothStepSeconds;
        return steps >= static_cast<float>(kClothMaxSteps) ? kClothMaxSteps
                                                           : static_cast<int>(steps) + 1;
    }
    *stepSeconds = frameSeconds;
    return 1;
}

// Both ends are included: (0, 10) has span 11 and yields 0 to 10. An empty range gives a. The
// fixed seed repeats the same sequence in each run.
int ClothRandomRange(int a, int b) {
    static std::minstd_rand source(1);
    if (b <= a)
        return a;
    const long long span = static_cast<long long>(b) - a + 1;
    const long long v = a + static_cast<long long>(source() % static_cast<unsigned long long>(span));
    return static_cast<int>(std::clamp<long long>(v, a, b));
}

rozu::cVertexBuffer* TasselVertexBuffer() {
    return Shared<rozu::cVertexBuffer>(
        rozu::kVertexBufferPoolCode, kVertexBufferName, g_vertexBuffer,
        [](rozu::cVertexBuffer& vb) {
            return vb.Create(kTasselBufferVertices, sizeof(ClothDrawVertex), 0, kClothDrawFvf,
                             nullptr);
        });
}

rozu::cIndexBuffer* TasselIndexBuffer() {
    return Shared<rozu::cIndexBuffer>(
        rozu::kIndexBufferPoolCode, kIndexBufferName, g_indexBuffer, [](rozu::cIndexBuffer& ib) {
            return ib.Create(gfx::D3DPT_TRIANGLELIST, kTasselBufferIndices, 0, nullptr);
        });
}

Tassel::Tassel() {
    TasselVertexBuffer();
    TasselIndexBuffer();
}

// Writes what ReadFile reads, except that ReadFile starts at the vertex count and gets the first
// two bytes as cols and k. A vertex is eight floats, 32 bytes.
void PutTasselRecord(modelfiles::Bytes& out, const TasselRecord& rec) {
    out.push_back(rec.columnsMinusOne);
    out.push_back(rec.kind);
    PutU32(out, static_cast<uint32_t>(rec.vertices.size()));
    PutU32(out, static_cast<uint32_t>(rec.triangleCount));
    for (const TasselVertex& v : rec.vertices) {
        PutF32(out, v.x), PutF32(out, v.y), PutF32(out, v.z);
        PutF32(out, 0), PutF32(out, 0), PutF32(out, 1);  // the normal, not read
        PutF32(out, v.u), PutF32(out, v.v);
    }
}

// The checks come before the first member is written, so a false return leaves the tassel as it
// was, though r has moved on. n is held to what the bytes left in r can supply, which also bounds
// the allocations below.
bool Tassel::ReadFile(NetReader& r, uint8_t cols, uint8_t k, std::string* error) {
    auto fail = [&](const char* why) {
        if (error)
            *error = why;
        return false;
    };
    const int32_t n = r.S32();
    const int32_t t = r.S32();
    if (r.Overrun())
        return fail("tassel truncated");
    const int C = cols + 1;
    // Triangles are not stored, so their count is bounded by what the largest grid can hold.
    if (n < 0 || t < 0 || n > r.Remaining() / kTasselVertexBytes ||
        t > 2 * kTasselMaxColumns * kTasselMaxRows)
        return fail("tassel counts");
    const int R = n / C;
    if (C > kTasselMaxColumns || R > kTasselMaxRows)
        return fail("tassel grid");
    kind = k;
    columnsMinusOne = cols;
    rowsMinusOne = R - 1;
    vertexCount = n;
    triangleCount = t;
    // Row neighbours, column neighbours, then two diagonals per cell: 3 columns and 4 rows give 8
    // + 9 + 12 = 29. BuildGrid reserves by it and then replaces it with the true size.
    springCount = R > 0 ? (C - 1) * R + C * (R - 1) + 2 * (C - 1) * (R - 1) : 0;
    triangles.assign(static_cast<size_t>(t) * 3, 0);
    grid.resize(static_cast<size_t>(n));
    for (TasselVertex& v : grid) {
        v.x = r.F32(), v.y = r.F32(), v.z = r.F32();
        r.Skip(12);
        v.u = r.F32(), v.v = r.F32();
    }
    // Grid order: rows from the highest y, each row by x (from the highest for kind 1).
    std::stable_sort(grid.begin(), grid.end(),
                     [](const TasselVertex& a, const TasselVertex& b) { return a.y > b.y; });
    // Rows are cut by count, not height: with C = 3 the three highest vertices are row 0, so the
    // height sort must come first. std::min keeps a short last row inside the array.
    for (int row = 0; row * C < n; ++row) {
        auto first = grid.begin() + row * C;
        auto last = grid.begin() + std::min(n, (row + 1) * C);
        std::stable_sort(first, last, [k](const TasselVertex& a, const TasselVertex& b) {
            return k == 1 ? a.x > b.x : a.x < b.x;
        });
    }
    // Kind 3 with more than one row measures the gap between the first two rows, otherwise it is
    // the gap between the first two vertices of the top row. A spacing of 2 gives a total mass of
    // 5; a spacing of 0 gives no mass, and BuildGrid then pins the nodes.
    float spacing = 0;
    if (k == 3 && n > C)
        spacing = std::fabs(grid[0].y - grid[static_cast<size_t>(C)].y);
    else if (n >= 2)
        spacing = std::fabs(grid[0].x - grid[1].x);
    totalMass = spacing * 5.0f * 0.5f;
    triangleMass = t > 0 ? totalMass / static_cast<float>(t) : 0.0f;
    spare.assign(static_cast<size_t>(n) * 5 * 5, 0.0f);
    BuildGrid();
    return true;
}

// Rebuilds nodes, rest pose, springs and triangles from grid, dropping any motion. The nodes are
// filled before the springs are made, because AddGridSprings is given access to them.
void Tassel::BuildGrid() {
    const int C = Columns(), R = vertexCount > 0 ? Rows() : 0;
    const int lastR = R - 1, lastC = C - 1;
    // Each triangle carries the same share; a node a third of the shares it touches.
    const float share = triangleCount > 0 ? totalMass / static_cast<float>(triangleCount) : 0.0f;
    for (int r = 0; r < R; ++r)
        for (int c = 0; c < C; ++c) {
            // w stands for the triangles meeting at the node, given the diagonal from (r + 1, c)
            // to (r, c + 1): 6 inside, 3 along the top and bottom, and at the corners 2 where the
            // diagonal ends, else 1. Side nodes of the middle rows also use 6.
            float w = 6.0f;
            if (r == 0 || r == lastR) {
                const bool first = c == 0, last = c == lastC;
                w = 3.0f;
                if (first && last)
                    w = 1.0f;
                else if (first)
                    w = r == 0 ? 1.0f : 2.0f;
                else if (last)
                    w = r == 0 ? 2.0f : 1.0f;
            }
            ClothParticle& p = Node(r, c);
            const TasselVertex& v = grid[static_cast<size_t>(r * C + c)];
            p = ClothParticle{};
            // With a total mass of 4 over 8 triangles the share is 0.5, so an inner node weighs 1
            // and a corner with w = 1 about 0.167.
            p.mass = share * w / 3.0f;
            p.x = v.x, p.y = v.y, p.z = v.z, p.u = v.u, p.v = v.v;
            rest[r * C + c][0] = v.x, rest[r * C + c][1] = v.y, rest[r * C + c][2] = v.z;
            // The top row hangs from the add-on. A node without a usable mass (a record whose
            // spacing or triangle count is 0) cannot be integrated and stays where it is.
            const bool massless = !(p.mass > 0.0f) || !std::isfinite(1.0f / p.mass);
            p.pinned = r == 0 || massless;
            p.inverseMass = massless ? 0.0f : 1.0f / p.mass;
        }
    springs.clear();
    springs.reserve(static_cast<size_t>(springCount));
    AddGridSprings(springs, R, C, structuralStiffness, shearStiffness, springDamping,
                   [this](int row, int column) -> ClothParticle& { return Node(row, column); });
    springCount = static_cast<int32_t>(springs.size());
    // The grid's triangle list, each quad split from (r + 1, c) to (r, c + 1); no more
    // triangles than the file's count, which sized the array.
    std::vector<uint16_t> list;
    auto tri = [&](int r0, int c0, int r1, int c1, int r2, int c2) {
        for (int idx : {r0 * C + c0, r1 * C + c1, r2 * C + c2})
            list.push_back(static_cast<uint16_t>(idx));
    };
    if (C >= 2)
        for (int r = 0; r + 1 < R; ++r)
            for (int c = 0; c < C; ++c) {
                // Going along the columns, the two end columns add one triangle and those between
                // add two, which makes 2 * (C - 1) per pair of rows: 4 for C = 3.
                if (c == 0) {
                    tri(r + 1, 0, r, 1, r, 0);
                } else if (c < lastC) {
                    tri(r + 1, c - 1, r + 1, c, r, c);
                    tri(r + 1, c, r, c + 1, r, c);
                } else {
                    tri(r + 1, C - 2, r + 1, C - 1, r, C - 1);
                }
            }
    list.resize(std::min(list.size(), static_cast<size_t>(triangleCount) * 3));
    triangles = std::move(list);
}

// Starts the sums from zero, then adds gravity, drag and wind to the free nodes and the spring
// forces last. It has to run again before each move, as drag depends on the current velocity.
void Tassel::ComputeForces() {
    const int count = NodeCount();
    for (int i = 0; i < count; ++i)
        nodes[i].force[0] = nodes[i].force[1] = nodes[i].force[2] = 0.0f;
    // The wind is given in world axes and applied in the tassel's own space.
    float inv[9];
    InverseRotation(placement, inv);
    // Limited before the cast, since converting a float outside the int range is undefined. NaN,
    // infinite and negative strengths become 0.
    const int strength = std::isfinite(windStrength) && windStrength > 0.0f
                             ? static_cast<int>(std::min(windStrength, 1.0e6f))
                             : 0;
    for (int i = 0; i < count; ++i) {
        ClothParticle& p = nodes[i];
        if (p.pinned)
            continue;
        p.force[1] += p.mass * gravity;
        float drag[3] = {-p.velocity[0], -p.velocity[1], -p.velocity[2]};
        // Taken before drag is normalised, as the drag force grows with the square of the speed: a
        // velocity of (0, -2, 0) gives a push of 4 * dragCoefficient upward.
        const float speed2 = drag[0] * drag[0] + drag[1] * drag[1] + drag[2] * drag[2];
        SafeNormalize(drag);
        for (int a = 0; a < 3; ++a)
            p.force[a] += drag[a] * speed2 * dragCoefficient;
        // A new direction per free node and step, drawn in world axes; if both draws are 0 the
        // vector stays zero and this node gets no wind.
        wind[0] = static_cast<float>(random(0, 10));
        wind[1] = 0.0f;
        wind[2] = static_cast<float>(random(0, 1));
        float w[3];
        for (int a = 0; a < 3; ++a)
            w[a] = wind[0] * inv[a] + wind[1] * inv[3 + a] + wind[2] * inv[6 + a];
        SafeNormalize(w);
        const float gust = static_cast<float>(random(0, strength));
        for (int a = 0; a < 3; ++a)
            p.force[a] += w[a] * gust;
    }
    AddSpringForces(springs, [this](int row, int column) -> ClothParticle& {
        return Node(row, column);
    });
}

// Velocity is updated first and the position uses the new value, which keeps springs steadier than
// using the old one. pinned is not tested here: such a node stays put as long as it starts at rest
// and receives no force.
void Tassel::StepOnce(float h) {
    ComputeForces();
    const int count = NodeCount();
    for (int i = 0; i < count; ++i) {
        ClothParticle& p = nodes[i];
        float* pos[3] = {&p.x, &p.y, &p.z};
        for (int a = 0; a < 3; ++a) {
            p.acceleration[a] = p.force[a] * p.inverseMass;
            p.velocity[a] += p.acceleration[a] * h;
            *pos[a] += p.velocity[a] * h;
        }
    }
}

int Tassel::Substeps(float h) const {
    // Explicit steps stay stable while h x the fastest rate (spring frequency, damping) is
    // below about 1; a tassel's nodes are light, so a 0.016 s step is split as needed. The
    // rate of a node is bounded by 2 x its inverse mass x the sum over its springs.
    float stiff[kTasselMaxNodes] = {}, damp[kTasselMaxNodes] = {};
    const int C = Columns();
    for (const ClothSpring& s : springs)
        for (int end : {s.rowA * C + s.columnA, s.rowB * C + s.columnB}) {
            stiff[end] += std::fabs(s.stiffness);
            damp[end] += std::fabs(s.damping);
        }
    float rate = 0.0f;
    for (int i = 0; i < NodeCount(); ++i) {
        // Inverse mass 50 and a stiffness sum of 100 give a rate of sqrt(2 * 50 * 100) = 100; with
        // h = 0.016, need is ceil(1.6) = 2.
        const float k = 2.0f * nodes[i].inverseMass;
        rate = std::max({rate, std::sqrt(k * stiff[i]), k * damp[i]});
    }
    const float need = std::ceil(h * rate);
    if (!(need >= 1.0f))
        return 1;
    return need >= static_cast<float>(kClothMaxSubsteps) ? kClothMaxSubsteps
                                                          : static_cast<int>(need);
}

void Tassel::ResetToRest() {
    for (int i = 0; i < NodeCount(); ++i) {
        ClothParticle& p = nodes[i];
        p.x = rest[i][0], p.y = rest[i][1], p.z = rest[i][2];
        for (int a = 0; a < 3; ++a)
            p.velocity[a] = p.acceleration[a] = p.force[a] = 0.0f;
    }
}

int Tassel::Advance(float frameSeconds) {
    float h = 0;
    const int steps = ClothStepCount(frameSeconds, &h);
    // Worked out once per frame, since h, masses and springs do not change between the steps. With
    // 3 steps and a split of 2, StepOnce runs 6 times with h / 2.
    const int split = steps > 0 ? Substeps(h) : 1;
    for (int i = 0; i < steps * split; ++i)
        StepOnce(h / static_cast<float>(split));
    // A tassel too light for even the finest split (or fed broken parameters) that has run
    // away starts again from its rest pose rather than drawing far off or non-finite.
    for (int i = 0; i < NodeCount(); ++i) {
        const ClothParticle& p = nodes[i];
        const float d[3] = {p.x - rest[i][0], p.y - rest[i][1], p.z - rest[i][2]};
        // Negated so that NaN counts as run away. One such node resets the whole tassel, because
        // its neighbours are tied to it by springs.
        if (!(Length(d) < kClothRunaway)) {
            ResetToRest();
            break;
        }
    }
    return steps;
}

// Puts the simulated pose into grid, from which BuildGrid takes the rest pose; a BuildGrid after
// this would make the present pose the new rest.
void Tassel::CopyToVertices() {
    const int count = NodeCount();
    for (int i = 0; i < count; ++i) {
        TasselVertex& v = grid[static_cast<size_t>(i)];
        v.x = nodes[i].x, v.y = nodes[i].y, v.z = nodes[i].z, v.u = nodes[i].u, v.v = nodes[i].v;
    }
}

void Tassel::BuildDrawVertices(std::vector<ClothDrawVertex>& out) const {
    const int count = NodeCount();
    out.assign(static_cast<size_t>(count), ClothDrawVertex{});
    for (int i = 0; i < count; ++i) {
        const ClothParticle& p = nodes[i];
        out[static_cast<size_t>(i)] = {p.x, p.y, p.z, 0, 0, 0, p.u, p.v};
    }
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
        ClothDrawVertex* v[3] = {&out[triangles[t]], &out[triangles[t + 1]], &out[triangles[t + 2]]};
        const float e1[3] = {v[1]->x - v[0]->x, v[1]->y - v[0]->y, v[1]->z - v[0]->z};
        const float e2[3] = {v[2]->x - v[0]->x, v[2]->y - v[0]->y, v[2]->z - v[0]->z};
        // The cross product is left unnormalised, so large triangles weigh more in a node's summed
        // normal; the final loop brings the sums to unit length.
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

// The buffers are shared, so this tassel's vertices and indices are written again on each call,
// right before they are drawn. True means the draw call itself succeeded; false also covers an
// empty tassel, a missing device and a failed lock.
bool Tassel::Draw() {
    const int count = NodeCount();
    const int tris = DrawTriangleCount();
    gfx::IDirect3DDevice9* d = rozu::EngineDevice();
    rozu::cVertexBuffer* vb = TasselVertexBuffer();
    rozu::cIndexBuffer* ib = TasselIndexBuffer();
    if (count <= 0 || tris <= 0 || !d || !vb || !ib)
        return false;
    std::vector<ClothDrawVertex> verts;
    BuildDrawVertices(verts);
    void* vp = vb->Lock(rozu::kLockModeWrite, 0, static_cast<uint16_t>(count));
    if (!vp)
        return false;
    std::memcpy(vp, verts.data(), verts.size() * sizeof(ClothDrawVertex));
    vb->Unlock();
    uint16_t* ip = ib->Lock(rozu::kLockModeWrite, 0, static_cast<uint16_t>(triangles.size()));
    if (!ip)
        return false;
    std::memcpy(ip, triangles.data(), triangles.size() * sizeof(uint16_t));
    ib->Unlock();
    d->SetFVF(kClothDrawFvf);
    if (vb->Activate(0, 0, false) != gfx::D3D_OK || ib->Activate() != gfx::D3D_OK)
        return false;
    return d->DrawIndexedPrimitive(gfx::D3DPT_TRIANGLELIST, 0, 0, static_cast<gfx::UINT>(count), 0,
                                   static_cast<gfx::UINT>(tris)) == gfx::D3D_OK;
}
