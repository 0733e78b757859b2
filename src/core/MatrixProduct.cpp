/*
 * Builds the 4x4 product element by element in a local matrix, so no operand changes while later
 * elements still need it.
 */
#include "core/MatrixProduct.h"

platform::gfx::D3DXMATRIX MultiplyMatrix(const platform::gfx::D3DXMATRIX& a,
                                         const platform::gfx::D3DXMATRIX& b) {
    platform::gfx::D3DXMATRIX out;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a.m[r][k] * b.m[k][c];
            out.m[r][c] = sum;
        }
    return out;
}
