/*
 * Produces shadow geometry along two separate paths. ShadowVolume works on the CPU: it keeps the
 * outline edges of the faces chosen by a light vector, stretches them into side quads and draws
 * these from its own array. VShadowVolume keeps a list of named meshes in device buffers, read
 * ready-made from a file or built from a plain mesh file through BuildShadowMeshGeometry, which
 * splits vertices per face plane and sews the gaps with triangles of no area. Both loaders look in
 * the shared list first, so the first mesh stored under a name is the one later calls get.
 */
#include "world/shadow/ShadowVolumes.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <unordered_map>

#include "app/Startup.h"
#include "platform/base/DebugOutput.h"
#include "platform/fs/FileSystem.h"
#include "platform/gfx/Device.h"

namespace gfx = platform::gfx;
using gfx::D3DXVECTOR3;

namespace {

// The position must be the first three floats of a vertex. It is copied bytewise, so any stride
// works, and the index is not checked here: BuildFromMesh tests it first.
D3DXVECTOR3 PositionAt(const ShadowSourceMesh& m, uint32_t i) {
    float p[3];
    std::memcpy(p, m.vertices + static_cast<size_t>(i) * m.stride, sizeof p);
    return D3DXVECTOR3(p[0], p[1], p[2]);
}

// Copies the value out because file fields can lie at unaligned offsets, such as the counts at 1
// and 5. The caller must have checked that the bytes exist.
template <class T>
T ReadAt(const std::vector<uint8_t>& b, size_t at) {
    T v{};
    std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}

// Positions within the tolerance on every axis count as one point: a grid of tolerance-sized
// cells finds the candidates in the 27 cells around a point.
class Welder {
public:
    // Returns the id of an earlier point within tolerance, or stores p under a new id. Points are
    // compared with the stored one, not chained: with tolerance t, x values 0, 0.8t and 1.6t give
    // ids 0, 0 and 1, since 1.6t is too far from the stored 0.
    int Weld(const D3DXVECTOR3& p) {
        const int64_t cx = Cell(p.x), cy = Cell(p.y), cz = Cell(p.z);
        // Cells are one tolerance wide, so a matching point lies at most one cell away on each
        // axis.
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dz = -1; dz <= 1; ++dz) {
                    auto it = grid_.find(Key(cx + dx, cy + dy, cz + dz));
                    if (it == grid_.end())
                        continue;
                    for (int id : it->second) {
                        const D3DXVECTOR3& q = points_[static_cast<size_t>(id)];
                        if (std::fabs(q.x - p.x) <= kShadowWeldTolerance &&
                            std::fabs(q.y - p.y) <= kShadowWeldTolerance &&
                            std::fabs(q.z - p.z) <= kShadowWeldTolerance)
                            return id;
                    }
                }
        const int id = static_cast<int>(points_.size());
        points_.push_back(p);
        grid_[Key(cx, cy, cz)].push_back(id);
        return id;
    }

private:
    // Floor keeps the cells equally wide across zero: -0.5 of a tolerance falls in cell -1, not 0.
    // The clamp keeps huge coordinates within what the integer cast can hold.
    static int64_t Cell(float v) {
        const double c = std::floor(static_cast<double>(v) / kShadowWeldTolerance);
        return c > 1e15 ? int64_t(1e15) : (c < -1e15 ? int64_t(-1e15) : static_cast<int64_t>(c));
    }
    // Different cells may hash to the same key. That costs time but not correctness, because Weld
    // compares the real coordinates of each candidate.
    static uint64_t Key(int64_t x, int64_t y, int64_t z) {
        uint64_t h = static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<uint64_t>(y) + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
        h ^= static_cast<uint64_t>(z) + 0x85EBCA77C2B2AE63ull + (h << 6) + (h >> 2);
        return h;
    }
    std::unordered_map<uint64_t, std::vector<int>> grid_;
    std::vector<D3DXVECTOR3> points_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------

void ShadowVolume::AddEdge(uint16_t a, uint16_t b) {
    // An edge that is already listed, in either direction, is removed instead of added: 3-7
    // followed by 7-3 leaves nothing. Edges between two chosen faces thus cancel and the outline
    // remains. Matching goes by vertex index, so the faces must share indices, not just positions.
    for (size_t i = 0; i < edges_.size(); ++i) {
        const auto& e = edges_[i];
        if ((e.first == a && e.second == b) || (e.first == b && e.second == a)) {
            // The last edge fills the gap, so the list keeps no order.
            edges_[i] = edges_.back();
            edges_.pop_back();
            return;
        }
    }
    edges_.emplace_back(a, b);
}

// Appends side quads after the positions already in vertices_; just the edge list starts afresh.
// Returns false for unusable input, and also when room runs out, in which case the quads written
// so far stay.
bool ShadowVolume::BuildFromMesh(const ShadowSourceMesh& mesh, float lx, float ly, float lz) {
    if (!mesh.vertices || !mesh.indices || mesh.stride < sizeof(float) * 3)
        return false;
    edges_.clear();
    // The edge buffer holds three edges a face of the largest mesh built so far.
    edges_.reserve(static_cast<size_t>(mesh.faceCount) * 3);
    const D3DXVECTOR3 light(lx, ly, lz);
    for (uint32_t f = 0; f < mesh.faceCount; ++f) {
        const uint16_t* i = mesh.indices + static_cast<size_t>(f) * 3;
        if (i[0] >= mesh.vertexCount || i[1] >= mesh.vertexCount || i[2] >= mesh.vertexCount)
            continue;
        const D3DXVECTOR3 a = PositionAt(mesh, i[0]), b = PositionAt(mesh, i[1]),
                          c = PositionAt(mesh, i[2]);
        D3DXVECTOR3 n;
        const D3DXVECTOR3 cb = c - b, ba = b - a;
        // This cross product points opposite to (b - a) x (c - a). For a (0,0,0), b (1,0,0), c
        // (0,1,0) it is (0,0,-1), so a light vector of (0,0,-1) gives 1 and chooses the face.
        // Edge-on faces give 0 and are chosen too.
        gfx::D3DXVec3Cross(&n, &cb, &ba);
        if (gfx::D3DXVec3Dot(&n, &light) >= 0.0f) {
            AddEdge(i[0], i[1]);
            AddEdge(i[1], i[2]);
            AddEdge(i[2], i[0]);
        }
    }
    const D3DXVECTOR3 away = light * kShadowExtrusion;
    bool complete = true;
    for (const auto& e : edges_) {
        // Each edge needs six positions, so testing for all six keeps half a quad from being
        // written.
        if (vertexCount_ + 6 > kShadowVolumeMaxPositions) {
            complete = false;
            break;
        }
        const D3DXVECTOR3 p0 = PositionAt(mesh, e.first), p1 = PositionAt(mesh, e.second);
        // The far ends are moved against the light vector. The two triangles p0 p1 p2 and p1 p3 p2
        // form one side; no end caps are made.
        const D3DXVECTOR3 p2 = p0 - away, p3 = p1 - away;
        for (const D3DXVECTOR3& p : {p0, p1, p2, p1, p3, p2})
            vertices_[vertexCount_++] = p;
    }
    return complete;
}

void ShadowVolume::Render(gfx::IDirect3DDevice9* device) {
    if (!device || vertexCount_ < 3)
        return;
    device->SetFVF(gfx::D3DFVF_XYZ);
    device->DrawPrimitiveUP(gfx::D3DPT_TRIANGLELIST, vertexCount_ / 3, vertices_.data(),
                            sizeof(D3DXVECTOR3));
}

// ---------------------------------------------------------------------------------------------

ShadowMeshGeometry BuildShadowMeshGeometry(const std::vector<D3DXVECTOR3>& positions,
                                           const std::vector<uint16_t>& faceIndices) {
    // Welds the positions, gives each face plane its own vertex copies, joins the copies along
    // shared edges and then closes the corners. A cube of 8 positions and 12 faces becomes 24
    // vertices and 44 triangles: 12 faces, 2 for each of 12 edges and 1 for each of 8 corners.
    ShadowMeshGeometry g;
    Welder welder;
    std::vector<int> weld(positions.size());
    for (size_t i = 0; i < positions.size(); ++i)
        weld[i] = welder.Weld(positions[i]);

    // Output vertices: one per welded position and face plane, so that coplanar neighbours
    // share theirs and need no join.
    std::map<std::tuple<int, int32_t, int32_t, int32_t>, uint16_t> vertexOf;
    std::vector<int> outWeld;
    bool overflow = false;
    auto vertexFor = [&](int w, const D3DXVECTOR3& p, const D3DXVECTOR3& n) -> uint16_t {
        // Normals are compared after rounding to 1/10000, so small calculation noise does not
        // split a plane: 0.70711 and 0.70714 both become 7071.
        auto q = [](float v) { return static_cast<int32_t>(std::lround(v * 10000.0f)); };
        const auto key = std::make_tuple(w, q(n.x), q(n.y), q(n.z));
        auto it = vertexOf.find(key);
        if (it != vertexOf.end())
            return it->second;
        // Returning 0 lets the loops run on with a valid index; the overflow flag makes the end of
        // the function discard the result.
        if (g.vertices.size() >= 0xFFFF) {
            overflow = true;
            return 0;
        }
        const auto index = static_cast<uint16_t>(g.vertices.size());
        g.vertices.push_back(ShadowMeshVertex{{p.x, p.y, p.z}, 0, {n.x, n.y, n.z}});
        outWeld.push_back(w);
        vertexOf.emplace(key, index);
        return index;
    };

    struct OpenEdge {
        uint16_t from, to;  // this face's copies of the edge's two ends
    };
    // Edges still waiting for their neighbour, keyed by welded ends in the face's own direction. A
    // neighbour wound the same way runs the edge backwards, so a face with 7 -> 4 looks for the
    // stored 4 -> 7.
    std::map<std::pair<int, int>, OpenEdge> open;
    const size_t faces = faceIndices.size() / 3;
    for (size_t f = 0; f < faces; ++f) {
        const uint16_t* i = &faceIndices[f * 3];
        if (i[0] >= positions.size() || i[1] >= positions.size() || i[2] >= positions.size())
            continue;
        const D3DXVECTOR3 &a = positions[i[0]], &b = positions[i[1]], &c = positions[i[2]];
        D3DXVECTOR3 n;
        const D3DXVECTOR3 ba = b - a, ca = c - a;
        gfx::D3DXVec3Cross(&n, &ba, &ca);
        gfx::D3DXVec3Normalize(&n, &n);
        const uint16_t v[3] = {vertexFor(weld[i[0]], a, n), vertexFor(weld[i[1]], b, n),
                               vertexFor(weld[i[2]], c, n)};
        g.indices.insert(g.indices.end(), v, v + 3);
        for (int e = 0; e < 3; ++e) {
            const int wa = weld[i[e]], wb = weld[i[(e + 1) % 3]];
            const uint16_t va = v[e], vb = v[(e + 1) % 3];
            auto it = open.find({wb, wa});
            if (it == open.end()) {
                open[{wa, wb}] = OpenEdge{va, vb};
                continue;
            }
            // The neighbour's copy runs wb -> wa: its `from` lies at b, its `to` at a.
            const uint16_t nb = it->second.from, na = it->second.to;
            open.erase(it);
            if (na == va && nb == vb)
                continue;  // the same plane: the faces share the edge's vertices
            if (na == va) {
                g.indices.insert(g.indices.end(), {vb, va, nb});
            } else if (nb == vb) {
                g.indices.insert(g.indices.end(), {vb, va, na});
            } else {
                // The quad runs against both faces' edges. With va 0, vb 1, nb 5 and na 6 it adds
                // 1,0,6 and 1,6,5, whose sides 1 -> 0 and 6 -> 5 answer 0 -> 1 and 5 -> 6. Its
                // short sides, 0 -> 6 and 5 -> 1, join copies of one point and are left to the
                // corner pass.
                g.indices.insert(g.indices.end(), {vb, va, na});
                g.indices.insert(g.indices.end(), {vb, na, nb});
            }
        }
    }
    // Edges left over have no neighbour, so the surface has a border. The mesh is still returned,
    // marked as not closed.
    if (!open.empty()) {
        g.closed = false;
        platform::base::OutputDebugStringA(kShadowNotClosed);
    }

    // Where three or more faces meet at a point their copies leave a hole of no area; a fan
    // over the copies closes it, so the extruded volume stays closed.
    std::map<std::pair<uint16_t, uint16_t>, int> directed;
    for (size_t t = 0; t + 2 < g.indices.size(); t += 3)
        for (int e = 0; e < 3; ++e)
            ++directed[{g.indices[t + e], g.indices[t + (e + 1) % 3]}];
    std::map<uint16_t, uint16_t> next;
    for (const auto& [edge, count] : directed) {
        (void)count;
        // A side with its reverse present is already matched. Of the rest, those joining two
        // copies of one welded point outline a corner gap.
        if (directed.count({edge.second, edge.first}))
            continue;
        if (outWeld[edge.first] == outWeld[edge.second])
            next[edge.first] = edge.second;
    }
    // Each step erases the link it follows, so the walk ends and no link is used twice.
    while (!next.empty()) {
        std::vector<uint16_t> cycle;
        uint16_t at = next.begin()->first;
        while (next.count(at)) {
            cycle.push_back(at);
            const uint16_t to = next[at];
            next.erase(at);
            at = to;
        }
        // Just a loop that came back to its start is filled. The fan is wound backwards so that
        // its sides answer the gap's: the loop 2, 5, 9 gives triangle 2,9,5.
        if (cycle.size() >= 3 && at == cycle.front())
            for (size_t j = 1; j + 1 < cycle.size(); ++j)
                g.indices.insert(g.indices.end(), {cycle[0], cycle[j + 1], cycle[j]});
    }
    if (g.indices.size() > 0xFFFF)
        platform::base::OutputDebugStringA(kShadowTooManyIndices);
    if (overflow)
        platform::base::OutputDebugStringA(kShadowTooManyVertices);
    // The emptied lists make MakeBuffers refuse the mesh, so BuildShadowMesh returns null. Too
    // many indices, by contrast, are just reported.
    if (overflow) {
        // 16-bit indices cannot name the rest: no mesh rather than a wrong one.
        g.vertices.clear();
        g.indices.clear();
    }
    return g;
}

// ---------------------------------------------------------------------------------------------

std::string ShadowMeshFilePath(const char* name) {
    char path[600];
    std::snprintf(path, sizeof path, "%s\\datas\\Mesh\\%s", InstallRoot(), name ? name : "");
    return path;
}

VShadowVolume::VShadowVolume(gfx::IDirect3DDevice9* device) : device_(device) {
    gfx::D3DCAPS9 caps{};
    // 0xFFFE0101 is vertex shader version 1.1 in Direct3D's encoding. The result decides the
    // vertex buffer's memory pool in MakeBuffers.
    if (device_ && gfx::Succeeded(device_->GetDeviceCaps(&caps)))
        hardwareShaders_ = caps.VertexShaderVersion >= 0xFFFE0101u ? 1 : 0;
}

// The list owns its meshes, so pointers handed out by the loaders end with this object.
VShadowVolume::~VShadowVolume() {
    for (ShadowVolumeMesh* m : meshes_) {
        if (m->vertexBuffer)
            m->vertexBuffer->Release();
        if (m->indexBuffer)
            m->indexBuffer->Release();
        delete m;
    }
}

// The match is case-sensitive. A name has to fit the name field with its terminator to be found
// again, as the loaders store it cut to that size.
ShadowVolumeMesh* VShadowVolume::FindShadowMesh(const char* name) {
    if (!name)
        return nullptr;
    for (ShadowVolumeMesh* m : meshes_)
        if (std::strncmp(m->name, name, sizeof m->name) == 0)
            return m;
    return nullptr;
}

ShadowVolumeMesh* VShadowVolume::Append(ShadowVolumeMesh* mesh) {
    meshes_.push_back(mesh);
    return mesh;
}

namespace {

// Buffers of the given bytes; false (nothing kept) when either cannot be made.
bool MakeBuffers(gfx::IDirect3DDevice9* device, bool hardware, const void* vertices,
                 size_t vertexBytes, const void* indices, size_t indexBytes,
                 ShadowVolumeMesh& out) {
    if (!device || vertexBytes == 0 || indexBytes == 0 || vertexBytes > 0x7FFFFFFF ||
        indexBytes > 0x7FFFFFFF)
        return false;
    if (gfx::Failed(device->CreateIndexBuffer(static_cast<gfx::UINT>(indexBytes), 0,
                                              gfx::D3DFMT_INDEX16, gfx::D3DPOOL_MANAGED,
                                              &out.indexBuffer, nullptr)) ||
        !out.indexBuffer)
        return false;
    // Without shader hardware the vertices are processed by the CPU, which reads them best from
    // system memory.
    const gfx::D3DPOOL pool = hardware ? gfx::D3DPOOL_MANAGED : gfx::D3DPOOL_SYSTEMMEM;
    if (gfx::Failed(device->CreateVertexBuffer(static_cast<gfx::UINT>(vertexBytes), 0, 0, pool,
                                               &out.vertexBuffer, nullptr)) ||
        !out.vertexBuffer) {
        // The caller deletes just the struct on failure, so the index buffer has to be released
        // here.
        out.indexBuffer->Release();
        out.indexBuffer = nullptr;
        return false;
    }
    void* p = nullptr;
    if (gfx::Succeeded(out.indexBuffer->Lock(0, 0, &p, 0)) && p) {
        std::memcpy(p, indices, indexBytes);
        out.indexBuffer->Unlock();
    }
    p = nullptr;
    if (gfx::Succeeded(out.vertexBuffer->Lock(0, 0, &p, 0)) && p) {
        std::memcpy(p, vertices, vertexBytes);
        out.vertexBuffer->Unlock();
    }
    return true;
}

}  // namespace

// File layout: one skipped byte, vertex count at 1, face count at 5, vertices from 9, six bytes of
// indices a face, then a 4-byte value and 50 bytes. Returns null when the list is full or the file
// is too short.
ShadowVolumeMesh* VShadowVolume::LoadShadowMesh(const char* name) {
    if (ShadowVolumeMesh* m = FindShadowMesh(name))
        return m;
    if (!name || meshes_.size() >= kMaxShadowMeshes)
        return nullptr;
    std::vector<uint8_t> b;
    if (!platform::fs::ReadWholeFile(ShadowMeshFilePath(name), b) || b.size() < 9)
        return nullptr;
    // The counts are widened to 64 bits so that the size products below cannot wrap and slip past
    // the length check.
    const uint64_t v = ReadAt<uint32_t>(b, 1), f = ReadAt<uint32_t>(b, 5);
    const uint64_t vertexBytes = v * kShadowFileVertexBytes, indexBytes = f * 6;
    if (9 + vertexBytes + indexBytes + 4 + 50 > b.size())
        return nullptr;
    auto* m = new ShadowVolumeMesh;
    if (!MakeBuffers(device_, hardwareShaders_ != 0, b.data() + 9, vertexBytes,
                     b.data() + 9 + vertexBytes, indexBytes, *m)) {
        delete m;
        return nullptr;
    }
    const size_t tail = 9 + vertexBytes + indexBytes;
    m->fileValue = ReadAt<uint32_t>(b, tail);
    // The length check counted 50 bytes here, so fileBytes must not grow beyond that.
    std::memcpy(m->fileBytes, b.data() + tail + 4, sizeof m->fileBytes);
    m->vertexCount = static_cast<uint32_t>(v);
    m->triangleCount = static_cast<uint32_t>(f);
    std::snprintf(m->name, sizeof m->name, "%s", name);
    return Append(m);
}

// Takes a plain mesh file and computes the joins itself, while LoadShadowMesh copies finished
// data. The stored counts are those of the built geometry, so they exceed the file's for a mesh
// such as a cube.
ShadowVolumeMesh* VShadowVolume::BuildShadowMesh(const char* name) {
    if (ShadowVolumeMesh* m = FindShadowMesh(name))
        return m;
    if (!name || meshes_.size() >= kMaxShadowMeshes)
        return nullptr;
    std::vector<uint8_t> b;
    if (!platform::fs::ReadWholeFile(ShadowMeshFilePath(name), b) ||
        b.size() < kShadowMeshFileCountsOffset + 8)
        return nullptr;
    const uint64_t v = ReadAt<uint32_t>(b, kShadowMeshFileCountsOffset);
    const uint64_t f = ReadAt<uint32_t>(b, kShadowMeshFileCountsOffset + 4);
    const size_t at = kShadowMeshFileCountsOffset + 8;
    if (at + v * kShadowFileVertexBytes + f * 6 > b.size())
        return nullptr;
    std::vector<D3DXVECTOR3> positions(static_cast<size_t>(v));
    // Just the position of each vertex record is kept; normals are computed anew from the faces.
    for (size_t i = 0; i < positions.size(); ++i) {
        float p[3];
        std::memcpy(p, b.data() + at + i * kShadowFileVertexBytes, sizeof p);
        positions[i] = D3DXVECTOR3(p[0], p[1], p[2]);
    }
    std::vector<uint16_t> faces(static_cast<size_t>(f) * 3);
    if (!faces.empty())
        std::memcpy(faces.data(), b.data() + at + v * kShadowFileVertexBytes, faces.size() * 2);
    const ShadowMeshGeometry g = BuildShadowMeshGeometry(positions, faces);
    auto* m = new ShadowVolumeMesh;
    if (!MakeBuffers(device_, hardwareShaders_ != 0, g.vertices.data(),
                     g.vertices.size() * sizeof(ShadowMeshVertex), g.indices.data(),
                     g.indices.size() * 2, *m)) {
        delete m;
        return nullptr;
    }
    m->vertexCount = static_cast<uint32_t>(g.vertices.size());
    m->triangleCount = static_cast<uint32_t>(g.indices.size() / 3);
    std::snprintf(m->name, sizeof m->name, "%s", name);
    return Append(m);
}
