/*
 * Builds the vertex and index buffers of a box whose six faces own separate corners, then stitches
 * the faces together along their shared edges. Corners are generated face by face, so vertex i
 * belongs to face i / 4, and the edge search depends on that layout. Both lists are finished in
 * memory before a buffer is made, and the mesh holds the two buffers until DeleteShadowMesh
 * releases them.
 */
#include "model/BoxShadowMesh.h"

#include <cstring>
#include <vector>

#include "model/ModelDraw.h"
#include "platform/gfx/Device.h"

namespace gfx = platform::gfx;

namespace {

struct Vertex {
    float p[3];
    float weight;
    uint8_t palette[4];
    float n[3];
};
static_assert(sizeof(Vertex) == kShadowSkinnedStride, "skinned shadow vertex");

}  // namespace

ShadowMesh* CreateBoxShadowMesh(gfx::IDirect3DDevice9* device, const float lo[3], const float hi[3],
                                uint8_t bone) {
    if (!device)
        return nullptr;
    std::vector<Vertex> verts;
    std::vector<uint16_t> idx;
    // Face (axis a, side s): its four corners in a fixed order of the other two axes.
    auto corner = [&](int a, int s, int u, int v) {
        // The modulo walks the other two axes in cyclic order: for a = 1, b is 2 and c is 0.
        const int b = (a + 1) % 3, c = (a + 2) % 3;
        Vertex out{};
        out.p[a] = s ? hi[a] : lo[a];
        out.p[b] = u ? hi[b] : lo[b];
        out.p[c] = v ? hi[c] : lo[c];
        // One bone carries the full weight; the zeroed palette selects entry 0, the only bone the
        // mesh stores.
        out.weight = 1.0f;
        out.n[a] = s ? 1.0f : -1.0f;
        return out;
    };
    for (int a = 0; a < 3; ++a)
        for (int s = 0; s < 2; ++s) {
            const auto base = static_cast<uint16_t>(verts.size());
            for (int k = 0; k < 4; ++k)
                verts.push_back(corner(a, s, k & 1, k >> 1));
            idx.insert(idx.end(), {base, uint16_t(base + 1), uint16_t(base + 3), base,
                                   uint16_t(base + 3), uint16_t(base + 2)});
        }
    // Edges: the copies of two corners on two faces make a zero-area quad.
    const auto same = [&](size_t x, size_t y) {
        // Comparing bytes is enough because copies of a corner take identical bits from lo and hi.
        return std::memcmp(verts[x].p, verts[y].p, 12) == 0;
    };
    for (size_t i = 0; i < verts.size(); ++i)
        for (size_t j = i + 1; j < verts.size(); ++j) {
            // A pair is taken once, lower index first, and must join two different faces.
            if (i / 4 == j / 4 || !same(i, j))
                continue;
            for (size_t k = i + 1; k < verts.size(); ++k) {
                if (k / 4 != i / 4)
                    continue;
                for (size_t l = 0; l < verts.size(); ++l) {
                    if (l / 4 != j / 4 || !same(k, l))
                        continue;
                    // With lo and hi apart on all three axes, each of the 12 edges matches once,
                    // giving 6 * 6 + 12 * 6 = 108 indices.
                    idx.insert(idx.end(), {uint16_t(i), uint16_t(k), uint16_t(l), uint16_t(i),
                                           uint16_t(l), uint16_t(j)});
                }
            }
        }
    gfx::IDirect3DVertexBuffer9* vb = nullptr;
    gfx::IDirect3DIndexBuffer9* ib = nullptr;
    if (device->CreateVertexBuffer(gfx::UINT(verts.size() * sizeof(Vertex)), 0, 0,
                                   gfx::D3DPOOL_MANAGED, &vb, nullptr) != gfx::D3D_OK ||
        !vb)
        return nullptr;
    if (device->CreateIndexBuffer(gfx::UINT(idx.size() * 2), 0, gfx::D3DFMT_INDEX16,
                                  gfx::D3DPOOL_MANAGED, &ib, nullptr) != gfx::D3D_OK ||
        !ib) {
        // No mesh owns the vertex buffer yet, so it must be released here.
        vb->Release();
        return nullptr;
    }
    void* p = nullptr;
    if (vb->Lock(0, 0, &p, 0) == gfx::D3D_OK && p) {
        std::memcpy(p, verts.data(), verts.size() * sizeof(Vertex));
        vb->Unlock();
    }
    p = nullptr;
    if (ib->Lock(0, 0, &p, 0) == gfx::D3D_OK && p) {
        std::memcpy(p, idx.data(), idx.size() * 2);
        ib->Unlock();
    }
    auto* mesh = new ShadowMesh;
    mesh->vertices = vb;
    mesh->indices = ib;
    mesh->boneCount = 1;
    mesh->bones[0] = bone;
    mesh->vertexCount = static_cast<uint32_t>(verts.size());
    mesh->triangleCount = static_cast<uint32_t>(idx.size() / 3);
    return mesh;
}

void DeleteShadowMesh(ShadowMesh* mesh) {
    if (!mesh)
        return;
    if (mesh->vertices)
        mesh->vertices->Release();
    if (mesh->indices)
        mesh->indices->Release();
    delete mesh;
}
