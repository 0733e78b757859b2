/*
 * Carries a world point through the device's view and projection matrices by hand, then divides by
 * w and scales the result to the viewport. An optional second pass projects the same view-space
 * point nearer to the eye and replaces only the depth.
 */
#include "character/ScreenPoint.h"

#include <algorithm>

namespace gfx = platform::gfx;

bool ProjectToScreen(gfx::IDirect3DDevice9* d, const float world[3], float out[3], bool* behind,
                     float towardEye) {
    if (behind)
        *behind = false;
    gfx::D3DMATRIX view{}, proj{};
    gfx::D3DVIEWPORT9 vp{};
    if (!d || d->GetTransform(gfx::D3DTS_VIEW, &view) != gfx::D3D_OK ||
        d->GetTransform(gfx::D3DTS_PROJECTION, &proj) != gfx::D3D_OK ||
        d->GetViewport(&vp) != gfx::D3D_OK)
        return false;
    const float p[4] = {world[0], world[1], world[2], 1.0f};
    float v[4], c[4];
    for (int j = 0; j < 4; ++j)
        v[j] = p[0] * view.m[0][j] + p[1] * view.m[1][j] + p[2] * view.m[2][j] + view.m[3][j];
    for (int j = 0; j < 4; ++j)
        c[j] = v[0] * proj.m[0][j] + v[1] * proj.m[1][j] + v[2] * proj.m[2][j] +
               v[3] * proj.m[3][j];
    // w is tested before the divisions below, which would blow up near zero and mirror the point
    // for a negative w.
    if (c[3] <= 0.0001f) {
        if (behind)
            *behind = true;
        return false;
    }
    // With X 0 and Width 800, a projected x of 0.5 gives (0.5 + 1) * 0.5 * 800 = 600.
    out[0] = static_cast<float>(vp.X) + (c[0] / c[3] + 1.0f) * 0.5f * static_cast<float>(vp.Width);
    out[1] =
        static_cast<float>(vp.Y) + (1.0f - c[1] / c[3]) * 0.5f * static_cast<float>(vp.Height);
    out[2] = c[2] / c[3];
    if (towardEye > 0.0f) {
        v[2] -= towardEye;
        float z = 0.0f, w = 0.0f;
        for (int i = 0; i < 4; ++i) {
            z += v[i] * proj.m[i][2];
            w += v[i] * proj.m[i][3];
        }
        // The smaller depth wins, so the shift can never push the point farther away.
        out[2] = w > 0.0001f ? std::max(0.0f, std::min(z / w, out[2])) : 0.0f;
    }
    return true;
}
