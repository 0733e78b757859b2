#pragma once
// Small device and matrix helpers the model drawing paths (parts, add-ons, shadow volumes)
// share, so the shader register layout and the row-vector transforms are written once.
#include <cstdint>
#include <cstring>

#include "model/ModelFiles.h"
#include "platform/gfx/Device.h"

namespace modeldraw {

inline void RS(platform::gfx::IDirect3DDevice9* d, platform::gfx::D3DRENDERSTATETYPE s,
               platform::gfx::DWORD v) {
    d->SetRenderState(s, v);
}
inline void TS(platform::gfx::IDirect3DDevice9* d, platform::gfx::DWORD stage,
               platform::gfx::D3DTEXTURESTAGESTATETYPE t, platform::gfx::DWORD v) {
    d->SetTextureStageState(stage, t, v);
}
// Alpha blending with the texture's alpha scaled by the factor b (0..255) on every channel:
// how a fading part or add-on is drawn.
inline void BlendFadedByFactor(platform::gfx::IDirect3DDevice9* d, uint32_t b) {
    namespace gfx = platform::gfx;
    RS(d, gfx::D3DRS_ALPHABLENDENABLE, 1);
    RS(d, gfx::D3DRS_SRCBLEND, gfx::D3DBLEND_SRCALPHA);
    RS(d, gfx::D3DRS_DESTBLEND, gfx::D3DBLEND_INVSRCALPHA);
    TS(d, 0, gfx::D3DTSS_ALPHAOP, gfx::D3DTOP_MODULATE);
    TS(d, 0, gfx::D3DTSS_ALPHAARG1, gfx::D3DTA_TFACTOR);
    TS(d, 0, gfx::D3DTSS_ALPHAARG2, gfx::D3DTA_TEXTURE);
    RS(d, gfx::D3DRS_TEXTUREFACTOR, (b << 24) | (b << 16) | (b << 8) | b);
}
// A float render-state value passes as its bits.
inline platform::gfx::DWORD FloatBits(float f) {
    platform::gfx::DWORD b;
    std::memcpy(&b, &f, 4);
    return b;
}
inline void Const4(platform::gfx::IDirect3DDevice9* d, int reg, float x, float y, float z,
                   float w) {
    const float v[4] = {x, y, z, w};
    d->SetVertexShaderConstantF(static_cast<platform::gfx::UINT>(reg), v, 1);
}
// The transposed matrix's first three rows: what the shaders dot a position with.
inline void Rows3(platform::gfx::IDirect3DDevice9* d, int reg, const modelfiles::Matrix& m) {
    modelfiles::Matrix t;
    platform::gfx::D3DXMatrixTranspose(&t, &m);
    d->SetVertexShaderConstantF(static_cast<platform::gfx::UINT>(reg), &t._11, 3);
}
// Rows3 of each palette matrix into consecutive registers, handed over in one call (a skinned
// part sets up to 28 of them per draw).
inline void PaletteRows3(platform::gfx::IDirect3DDevice9* d, int reg,
                         const modelfiles::Matrix* palette, int n) {
    constexpr int kMost = 32;
    float rows[kMost * 12];
    for (int done = 0; done < n;) {
        const int count = n - done < kMost ? n - done : kMost;
        for (int k = 0; k < count; ++k) {
            modelfiles::Matrix t;
            platform::gfx::D3DXMatrixTranspose(&t, &palette[done + k]);
            std::memcpy(rows + 12 * k, &t._11, 12 * sizeof(float));
        }
        d->SetVertexShaderConstantF(static_cast<platform::gfx::UINT>(reg + 3 * done), rows,
                                    static_cast<platform::gfx::UINT>(3 * count));
        done += count;
    }
}
inline modelfiles::Matrix Mul(const modelfiles::Matrix& a, const modelfiles::Matrix& b) {
    modelfiles::Matrix out;
    platform::gfx::D3DXMatrixMultiply(&out, &a, &b);
    return out;
}
// Row vector times matrix: a position takes the translation, a normal does not.
inline void Point(const float p[3], const modelfiles::Matrix& m, float out[3]) {
    out[0] = p[0] * m._11 + p[1] * m._21 + p[2] * m._31 + m._41;
    out[1] = p[0] * m._12 + p[1] * m._22 + p[2] * m._32 + m._42;
    out[2] = p[0] * m._13 + p[1] * m._23 + p[2] * m._33 + m._43;
}
inline void Normal(const float n[3], const modelfiles::Matrix& m, float out[3]) {
    out[0] = n[0] * m._11 + n[1] * m._21 + n[2] * m._31;
    out[1] = n[0] * m._12 + n[1] * m._22 + n[2] * m._32;
    out[2] = n[0] * m._13 + n[1] * m._23 + n[2] * m._33;
}

}  // namespace modeldraw
