// The debug drawing of the path graph, through the fixed-function pipeline.
#include <cstring>
#include <vector>

#include "core/EngineContext.h"
#include "platform/gfx/Device.h"
#include "world/path/CPathFinding.h"

namespace gfx = platform::gfx;

namespace {

// The three floats followed by a 32-bit colour must keep this order, because DrawDebug declares
// the vertices as D3DFVF_XYZ | D3DFVF_DIFFUSE and passes the size of this struct as the stride.
struct LineVertex {
    float x, y, z;
    gfx::D3DCOLOR colour;
};

constexpr gfx::D3DCOLOR kRed = 0xFFFF0000;
constexpr gfx::D3DCOLOR kPink = 0xFFFF80C0;
constexpr gfx::D3DCOLOR kDarkCyan = 0xFF008080;
constexpr gfx::D3DCOLOR kLightYellow = 0xFFFFFF80;
constexpr gfx::D3DCOLOR kYellow = 0xFFFFFF00;
constexpr gfx::D3DCOLOR kViolet = 0xFF8000FF;
constexpr gfx::D3DCOLOR kWhite = 0xFFFFFFFF;
constexpr gfx::D3DCOLOR kGreen = 0xFF00FF00;
constexpr float kPointSize = 5.0f;

void Add(std::vector<LineVertex>& v, const Vec3& p, gfx::D3DCOLOR c) {
    v.push_back({p.x, p.y, p.z, c});
}

// A render state is passed as a DWORD, so a float state has to carry its bit pattern: 5.0f becomes
// 0x40A00000, where a plain cast would give 5.
gfx::DWORD Bits(float f) {
    gfx::DWORD d;
    static_assert(sizeof d == sizeof f);
    std::memcpy(&d, &f, sizeof d);
    return d;
}

}  // namespace

// Gathers the geometry into one line list and one point list before drawing, so the graph costs at
// most two draw calls however many sets it has. Without a device nothing happens.
void CPathFinding::DrawDebug() {
    gfx::IDirect3DDevice9* device = rozu::EngineDevice();
    if (!device)
        return;
    gfx::D3DMATERIAL9 white{};
    white.Diffuse = white.Ambient = {1, 1, 1, 1};
    device->SetMaterial(&white);
    device->SetRenderState(gfx::D3DRS_LIGHTING, 0);
    device->SetVertexShader(nullptr);
    device->SetTexture(0, nullptr);
    device->SetFVF(gfx::D3DFVF_XYZ | gfx::D3DFVF_DIFFUSE);
    device->SetRenderState(gfx::D3DRS_POINTSIZE, Bits(kPointSize));

    std::vector<LineVertex> lines, points;
    // Joins the points into an open chain: three points give two segments, which is four line
    // vertices. The first point has no predecessor and starts no line.
    for (size_t i = 0; i < debugPoints.size(); ++i) {
        Add(points, debugPoints[i].position, kRed);
        if (i > 0) {
            Add(lines, debugPoints[i - 1].position, kRed);
            Add(lines, debugPoints[i].position, kRed);
        }
    }
    for (const PovSet& s : sets_) {
        for (const PovNode& n : s.nodes) {
            const gfx::D3DCOLOR c = n.kind != 0 ? kRed : kPink;
            Add(points, n.outer, c);
            Add(points, n.nearPoint, c);
        }
        // The tests run from the top, so a disabled set is white whatever its kind, and a layer
        // switch is dark cyan whatever its layer mask.
        const gfx::D3DCOLOR edge = !s.enabled                        ? kWhite
                                   : s.kind == PovKind::kLayerSwitch ? kDarkCyan
                                   : s.layerMask == kUpperLayer      ? kLightYellow
                                                                     : kYellow;
        const gfx::D3DCOLOR nearLine = s.enabled ? kViolet : kWhite;
        for (const PovLink& l : s.links) {
            // Both ends are dereferenced below, so a link that lacks either one is left out.
            if (!l.node || !l.next)
                continue;
            Add(lines, l.node->position, edge);
            Add(lines, l.next->position, edge);
            Add(lines, l.node->nearPoint, nearLine);
            Add(lines, l.next->nearPoint, nearLine);
            const Vec3 mid((l.node->position.x + l.next->position.x) / 2,
                           (l.node->position.y + l.next->position.y) / 2,
                           (l.node->position.z + l.next->position.z) / 2);
            // The 2D normal is used if either component is non-zero, otherwise x and z of the 3D
            // normal. A 2D normal of (0, 1) ends the tick 10 units along z from the middle of the
            // link.
            const float nx = l.normal2D[0] != 0 || l.normal2D[1] != 0 ? l.normal2D[0] : l.normal.x;
            const float nz = l.normal2D[0] != 0 || l.normal2D[1] != 0 ? l.normal2D[1] : l.normal.z;
            Add(lines, mid, kGreen);
            Add(lines, Vec3(mid.x + nx * 10.0f, mid.y, mid.z + nz * 10.0f), kGreen);
        }
    }
    // The call takes a count of primitives and not of vertices: 6 vertices are 3 lines.
    if (lines.size() >= 2)
        device->DrawPrimitiveUP(gfx::D3DPT_LINELIST, gfx::UINT(lines.size() / 2), lines.data(),
                                sizeof(LineVertex));
    if (!points.empty())
        device->DrawPrimitiveUP(gfx::D3DPT_POINTLIST, gfx::UINT(points.size()), points.data(),
                                sizeof(LineVertex));
    device->SetRenderState(gfx::D3DRS_FILLMODE, gfx::D3DFILL_SOLID);
}
