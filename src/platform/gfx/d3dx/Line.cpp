/*
 * Draws a screen-space polyline with a single DrawPrimitiveUP call per Draw, whatever the number
 * of points. Widths up to 1 go out as a line strip; wider lines are expanded on the CPU into two
 * triangles per segment. The object keeps a reference on its device from construction to
 * destruction, and Begin and End only track whether a pair is open.
 */
#include "platform/gfx/d3dx/Line.h"

#include <cmath>
#include <vector>

namespace platform::gfx {

namespace {
// The field order must match the FVF set in Draw: XYZRHW, then DIFFUSE.
struct Vertex {
    float x, y, z, rhw;
    D3DCOLOR color;
};
}  // namespace

ID3DXLine::ID3DXLine(IDirect3DDevice9* device) : device_(device) {
    device_->AddRef();
}
ID3DXLine::~ID3DXLine() {
    device_->Release();
}
uint32_t ID3DXLine::AddRef() {
    return ++refs_;
}
uint32_t ID3DXLine::Release() {
    uint32_t left = --refs_;
    if (left == 0)
        delete this;
    return left;
}

HRESULT ID3DXLine::SetWidth(float width) {
    // The negated comparison refuses NaN as well as zero and negative widths.
    if (!(width > 0))
        return D3DERR_INVALIDCALL;
    width_ = width;
    return D3D_OK;
}

HRESULT ID3DXLine::SetAntialias(BOOL) {
    return D3D_OK;
}

HRESULT ID3DXLine::Begin() {
    if (begun_)
        return D3DERR_INVALIDCALL;
    begun_ = true;
    return D3D_OK;
}

HRESULT ID3DXLine::End() {
    if (!begun_)
        return D3DERR_INVALIDCALL;
    begun_ = false;
    return D3D_OK;
}

HRESULT ID3DXLine::Draw(const LinePoint* points, DWORD count, D3DCOLOR color) {
    if (!points || count < 2)
        return D3DERR_INVALIDCALL;
    device_->SetTexture(0, nullptr);
    device_->SetVertexShader(nullptr);
    device_->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    device_->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    device_->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    std::vector<Vertex> v;
    if (width_ <= 1.0f) {
        for (DWORD i = 0; i < count; ++i)
            v.push_back({points[i].x, points[i].y, 0, 1, color});
        return device_->DrawPrimitiveUP(D3DPT_LINESTRIP, count - 1, v.data(), sizeof(Vertex));
    }
    float h = width_ * 0.5f;
    for (DWORD i = 0; i + 1 < count; ++i) {
        float dx = points[i + 1].x - points[i].x, dy = points[i + 1].y - points[i].y;
        float len = std::sqrt(dx * dx + dy * dy);
        // A repeated point gives no direction, and its zero length would be a divisor below.
        if (len == 0)
            continue;
        // The segment's normal scaled to half the width. From (0,0) to (10,0) at width 4, h is 2
        // and the normal (0,2), so the corners are (0,2), (10,2), (0,-2) and (10,-2).
        float nx = -dy / len * h, ny = dx / len * h;
        Vertex a{points[i].x + nx, points[i].y + ny, 0, 1, color};
        Vertex b{points[i + 1].x + nx, points[i + 1].y + ny, 0, 1, color};
        Vertex c{points[i].x - nx, points[i].y - ny, 0, 1, color};
        Vertex d{points[i + 1].x - nx, points[i + 1].y - ny, 0, 1, color};
        v.insert(v.end(), {a, b, c, c, b, d});
    }
    // Reached when all points coincide; there is nothing to draw, which counts as success.
    if (v.empty())
        return D3D_OK;
    return device_->DrawPrimitiveUP(D3DPT_TRIANGLELIST, UINT(v.size() / 3), v.data(),
                                    sizeof(Vertex));
}

HRESULT D3DXCreateLine(IDirect3DDevice9* device, ID3DXLine** line) {
    if (!device || !line)
        return D3DERR_INVALIDCALL;
    *line = new ID3DXLine(device);
    return D3D_OK;
}

}  // namespace platform::gfx
