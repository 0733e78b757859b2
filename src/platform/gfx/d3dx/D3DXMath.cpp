/*
 * Vector, matrix, quaternion and plane maths in the D3DX style, for row vectors: a vector stands
 * left of the matrix, translation sits in the fourth row, and in a product the left factor acts
 * first. Quaternion products keep that same order, so both forms of a rotation can be composed
 * alike. Functions with an out parameter fill it and return it, which lets calls nest; the matrix
 * inverse and the plane-line intersection return null when there is no answer. Angles are in
 * radians, and no state is kept between calls.
 */
#include "platform/gfx/d3dx/D3DXMath.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace platform::gfx {

// --- D3DXMATRIX members ---

D3DXMATRIX::D3DXMATRIX(float m11, float m12, float m13, float m14, float m21, float m22, float m23,
                       float m24, float m31, float m32, float m33, float m34, float m41, float m42,
                       float m43, float m44)
    : _11(m11),
      _12(m12),
      _13(m13),
      _14(m14),
      _21(m21),
      _22(m22),
      _23(m23),
      _24(m24),
      _31(m31),
      _32(m32),
      _33(m33),
      _34(m34),
      _41(m41),
      _42(m42),
      _43(m43),
      _44(m44) {}

// Reads 16 floats row by row, so p[6] lands in m[1][2]. The pointer must lead to at least 16
// values.
D3DXMATRIX::D3DXMATRIX(const float* p) {
    for (int i = 0; i < 16; ++i) {
        m[i / 4][i % 4] = p[i];
    }
}

// Passes this matrix as both output and left operand, so it depends on D3DXMatrixMultiply
// accepting an output that is also an input.
D3DXMATRIX& D3DXMATRIX::operator*=(const D3DXMATRIX& b) {
    D3DXMatrixMultiply(this, this, &b);
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator+=(const D3DXMATRIX& b) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            m[r][c] += b.m[r][c];
        }
    }
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator-=(const D3DXMATRIX& b) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            m[r][c] -= b.m[r][c];
        }
    }
    return *this;
}

D3DXMATRIX& D3DXMATRIX::operator*=(float s) {
    for (auto& row : m) {
        for (float& v : row) {
            v *= s;
        }
    }
    return *this;
}

// Takes one reciprocal and multiplies by it, so the last bit can differ from a true division. With
// s of 0 the factor is infinite, and zero elements become NaN.
D3DXMATRIX& D3DXMATRIX::operator/=(float s) {
    float inv = 1.0f / s;
    return *this *= inv;
}

D3DXMATRIX D3DXMATRIX::operator-() const {
    return *this * -1.0f;
}

D3DXMATRIX D3DXMATRIX::operator*(const D3DXMATRIX& b) const {
    D3DXMATRIX r;
    D3DXMatrixMultiply(&r, this, &b);
    return r;
}

D3DXMATRIX D3DXMATRIX::operator+(const D3DXMATRIX& b) const {
    D3DXMATRIX r = *this;
    return r += b;
}

D3DXMATRIX D3DXMATRIX::operator-(const D3DXMATRIX& b) const {
    D3DXMATRIX r = *this;
    return r -= b;
}

D3DXMATRIX D3DXMATRIX::operator*(float s) const {
    D3DXMATRIX r = *this;
    return r *= s;
}

D3DXMATRIX D3DXMATRIX::operator/(float s) const {
    D3DXMATRIX r = *this;
    return r /= s;
}

// Compares exactly, without a tolerance, and D3DXMatrixIsIdentity inherits that: a matrix that
// rounding has moved slightly off identity fails. A NaN element makes a matrix unequal even to
// itself.
bool D3DXMATRIX::operator==(const D3DXMATRIX& b) const {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (m[r][c] != b.m[r][c]) {
                return false;
            }
        }
    }
    return true;
}

D3DXQUATERNION& D3DXQUATERNION::operator*=(const D3DXQUATERNION& q) {
    D3DXQuaternionMultiply(this, this, &q);
    return *this;
}

D3DXQUATERNION D3DXQUATERNION::operator*(const D3DXQUATERNION& q) const {
    D3DXQUATERNION r;
    D3DXQuaternionMultiply(&r, this, &q);
    return r;
}

// --- vectors ---

float D3DXVec2Length(const D3DXVECTOR2* v) {
    return std::sqrt(D3DXVec2LengthSq(v));
}
float D3DXVec2LengthSq(const D3DXVECTOR2* v) {
    return v->x * v->x + v->y * v->y;
}

// A vector of length 0 gives the zero vector instead of a division by zero. (3, 4) has length 5
// and becomes (0.6, 0.8).
D3DXVECTOR2* D3DXVec2Normalize(D3DXVECTOR2* out, const D3DXVECTOR2* v) {
    float len = D3DXVec2Length(v);
    *out = len > 0 ? *v / len : D3DXVECTOR2(0, 0);
    return out;
}

float D3DXVec3Length(const D3DXVECTOR3* v) {
    return std::sqrt(D3DXVec3LengthSq(v));
}
float D3DXVec3LengthSq(const D3DXVECTOR3* v) {
    return D3DXVec3Dot(v, v);
}
float D3DXVec3Dot(const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    return a->x * b->x + a->y * b->y + a->z * b->z;
}

// The new vector is complete before it is stored, so out may be a or b. Swapping the operands
// flips the sign: x cross y is (0, 0, 1), y cross x is (0, 0, -1).
D3DXVECTOR3* D3DXVec3Cross(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    *out = D3DXVECTOR3(a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z,
                       a->x * b->y - a->y * b->x);
    return out;
}

D3DXVECTOR3* D3DXVec3Subtract(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    *out = *a - *b;
    return out;
}

// The factor isn't clamped: from 10 to 20, 0.25 gives 12.5 and 2 runs past the end to 30.
D3DXVECTOR3* D3DXVec3Lerp(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b, float s) {
    *out = *a + (*b - *a) * s;
    return out;
}

// Works on each component alone, so the result can differ from both inputs: (1, 5, 3) and (2, 4,
// 3) give (1, 4, 3). Together with D3DXVec3Maximize it can grow a bounding box point by point.
D3DXVECTOR3* D3DXVec3Minimize(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    *out = D3DXVECTOR3(std::min(a->x, b->x), std::min(a->y, b->y), std::min(a->z, b->z));
    return out;
}

D3DXVECTOR3* D3DXVec3Maximize(D3DXVECTOR3* out, const D3DXVECTOR3* a, const D3DXVECTOR3* b) {
    *out = D3DXVECTOR3(std::max(a->x, b->x), std::max(a->y, b->y), std::max(a->z, b->z));
    return out;
}

// May work in place, as the look-at and plane code do. A zero vector stays zero, so callers that
// need a direction must rule it out themselves.
D3DXVECTOR3* D3DXVec3Normalize(D3DXVECTOR3* out, const D3DXVECTOR3* v) {
    float len = D3DXVec3Length(v);
    *out = len > 0 ? *v / len : D3DXVECTOR3(0, 0, 0);
    return out;
}

// Treats v as a point with w = 1, which is why the fourth row is added unscaled. The w of the
// result is left for the caller to divide by.
D3DXVECTOR4* D3DXVec3Transform(D3DXVECTOR4* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    D3DXVECTOR4 r;
    r.x = v->x * m->_11 + v->y * m->_21 + v->z * m->_31 + m->_41;
    r.y = v->x * m->_12 + v->y * m->_22 + v->z * m->_32 + m->_42;
    r.z = v->x * m->_13 + v->y * m->_23 + v->z * m->_33 + m->_43;
    r.w = v->x * m->_14 + v->y * m->_24 + v->z * m->_34 + m->_44;
    *out = r;
    return out;
}

D3DXVECTOR3* D3DXVec3TransformCoord(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    D3DXVECTOR4 r;
    D3DXVec3Transform(&r, v, m);
    // After a perspective matrix w is the view depth, and the division brings the point to screen
    // proportions. A point with w of 0 has no such image and keeps its undivided coordinates.
    if (r.w != 0) {
        r /= r.w;
    }
    *out = D3DXVECTOR3(r.x, r.y, r.z);
    return out;
}

// Leaves out the fourth row, so translation doesn't move a direction. The result isn't normalized
// again: a matrix that scales by 2 doubles the length.
D3DXVECTOR3* D3DXVec3TransformNormal(D3DXVECTOR3* out, const D3DXVECTOR3* v, const D3DXMATRIX* m) {
    D3DXVECTOR3 r(v->x * m->_11 + v->y * m->_21 + v->z * m->_31,
                  v->x * m->_12 + v->y * m->_22 + v->z * m->_32,
                  v->x * m->_13 + v->y * m->_23 + v->z * m->_33);
    *out = r;
    return out;
}

// --- matrices ---

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
    *out = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

bool D3DXMatrixIsIdentity(const D3DXMATRIX* m) {
    D3DXMATRIX id;
    D3DXMatrixIdentity(&id);
    return *m == id;
}

// Built in a local matrix because out may be m; writing in place would overwrite elements that are
// still to be read.
D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m) {
    D3DXMATRIX r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            r.m[i][j] = m->m[j][i];
        }
    }
    *out = r;
    return out;
}

namespace {

// The determinant by expansion over 2x2 minors, in double so that matrices of small integers
// (the singular ones the callers build) come out exactly 0.
double Determinant(const D3DXMATRIX& a) {
    auto e = [&](int r, int c) { return double(a.m[r][c]); };
    // The s values are the 2x2 minors of the top two rows and the c values those of the bottom
    // two. Elements are widened before they are multiplied, so the products are formed in double.
    double s0 = e(0, 0) * e(1, 1) - e(1, 0) * e(0, 1);
    double s1 = e(0, 0) * e(1, 2) - e(1, 0) * e(0, 2);
    double s2 = e(0, 0) * e(1, 3) - e(1, 0) * e(0, 3);
    double s3 = e(0, 1) * e(1, 2) - e(1, 1) * e(0, 2);
    double s4 = e(0, 1) * e(1, 3) - e(1, 1) * e(0, 3);
    double s5 = e(0, 2) * e(1, 3) - e(1, 2) * e(0, 3);
    double c5 = e(2, 2) * e(3, 3) - e(3, 2) * e(2, 3);
    double c4 = e(2, 1) * e(3, 3) - e(3, 1) * e(2, 3);
    double c3 = e(2, 1) * e(3, 2) - e(3, 1) * e(2, 2);
    double c2 = e(2, 0) * e(3, 3) - e(3, 0) * e(2, 3);
    double c1 = e(2, 0) * e(3, 2) - e(3, 0) * e(2, 2);
    double c0 = e(2, 0) * e(3, 1) - e(3, 0) * e(2, 1);
    // Each top minor meets the bottom minor of the two remaining columns; the sign is negative
    // where the pairs interleave, as columns 0, 2 with 1, 3. A diagonal of 2, 3, 4, 1 leaves s0 *
    // c5 = 6 * 4 = 24.
    return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
}

}  // namespace

// On failure returns null and leaves out untouched, though det, if given, has been written. Judge
// success by the pointer: a tiny determinant can turn into 0 when narrowed to float. The work is
// done on a copy, so out may be m.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* det, const D3DXMATRIX* m) {
    double d = Determinant(*m);
    if (det) {
        *det = float(d);
    }
    if (d == 0 || !std::isfinite(d)) {
        return nullptr;
    }
    // Gauss-Jordan elimination with partial pivoting: a zero on the diagonal (a permutation,
    // a swapped-axes basis) is handled by exchanging rows.
    double a[4][8];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // The left half starts as m and the right half as identity. Row operations that turn
            // the left half into identity turn the right half into the inverse.
            a[r][c] = m->m[r][c];
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    }
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        // Takes the largest element at or below the diagonal, which keeps the row factors at 1 or
        // less and limits rounding error. Rows above have already served as pivots and must stay
        // in place.
        for (int r = col + 1; r < 4; ++r) {
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) {
                pivot = r;
            }
        }
        // Rounding during elimination can empty a column even though the determinant wasn't 0, and
        // the reciprocal below needs a nonzero pivot.
        if (a[pivot][col] == 0) {
            return nullptr;
        }
        if (pivot != col) {
            // Exchanges whole rows of eight, so the right half stays in step with the left.
            std::swap(a[pivot], a[col]);
        }
        double inv = 1.0 / a[col][col];
        for (double& v : a[col]) {
            v *= inv;
        }
        for (int r = 0; r < 4; ++r) {
            if (r != col && a[r][col] != 0) {
                // Copied first, because the loop clears a[r][col] on its way and the columns after
                // it still need the factor. Rows above the pivot are cleared too, so no back
                // substitution follows.
                double f = a[r][col];
                for (int c = 0; c < 8; ++c) {
                    a[r][c] -= f * a[col][c];
                }
            }
        }
    }
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            out->m[r][c] = float(a[r][c + 4]);
        }
    }
    return out;
}

D3DXMATRIX* D3DXMatrixTranslation(D3DXMATRIX* out, float x, float y, float z) {
    // Must come first, since it overwrites the whole matrix, the fourth row included.
    D3DXMatrixIdentity(out);
    out->_41 = x;
    out->_42 = y;
    out->_43 = z;
    return out;
}

D3DXMATRIX* D3DXMatrixScaling(D3DXMATRIX* out, float sx, float sy, float sz) {
    *out = D3DXMATRIX(sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, 0, 0, 0, 1);
    return out;
}

// A positive angle turns y towards z: at a quarter turn the second row, the image of (0, 1, 0), is
// (0, 0, 1).
D3DXMATRIX* D3DXMatrixRotationX(D3DXMATRIX* out, float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1);
    return out;
}

// Turns z towards x, which puts the minus sign in the first row, unlike the rotations about x and
// z.
D3DXMATRIX* D3DXMatrixRotationY(D3DXMATRIX* out, float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixRotationZ(D3DXMATRIX* out, float angle) {
    float c = std::cos(angle), s = std::sin(angle);
    *out = D3DXMATRIX(c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    return out;
}

// The axis may have any length but zero. With a zero axis only the cosines on the diagonal remain,
// which scales instead of rotating. For the z axis the formula reduces to D3DXMatrixRotationZ.
D3DXMATRIX* D3DXMatrixRotationAxis(D3DXMATRIX* out, const D3DXVECTOR3* axis, float angle) {
    D3DXVECTOR3 n;
    D3DXVec3Normalize(&n, axis);
    float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    float x = n.x, y = n.y, z = n.z;
    *out = D3DXMATRIX(c + x * x * t, x * y * t + z * s, x * z * t - y * s, 0,  //
                      x * y * t - z * s, c + y * y * t, y * z * t + x * s, 0,  //
                      x * z * t + y * s, y * z * t - x * s, c + z * z * t, 0,  //
                      0, 0, 0, 1);
    return out;
}

// Roll is applied first, then pitch, then yaw, as the product is read from left to right. Another
// order gives a different orientation.
D3DXMATRIX* D3DXMatrixRotationYawPitchRoll(D3DXMATRIX* out, float yaw, float pitch, float roll) {
    D3DXMATRIX rz, rx, ry;
    D3DXMatrixRotationZ(&rz, roll);
    D3DXMatrixRotationX(&rx, pitch);
    D3DXMatrixRotationY(&ry, yaw);
    *out = rz * rx * ry;
    return out;
}

// Expects a unit quaternion; any other length distorts the matrix. For a quarter turn about z, z
// and w are both about 0.7071, so the first row is (0, 1, 0), the same as from
// D3DXMatrixRotationZ.
D3DXMATRIX* D3DXMatrixRotationQuaternion(D3DXMATRIX* out, const D3DXQUATERNION* q) {
    float x = q->x, y = q->y, z = q->z, w = q->w;
    *out = D3DXMATRIX(1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0,
                      2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0,
                      2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0,  //
                      0, 0, 0, 1);
    return out;
}

D3DXMATRIX* D3DXMatrixLookAtLH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up) {
    // The camera axes become the columns, which inverts the camera's rotation, and the fourth row
    // moves eye to the origin. From (0, 0, -5) towards the origin with y up, _43 is 5, so the
    // origin lies at depth 5. Up must not be parallel to the view direction, nor eye equal to at:
    // the cross product is then zero and the matrix singular.
    D3DXVECTOR3 zaxis = *at - *eye, xaxis, yaxis;
    D3DXVec3Normalize(&zaxis, &zaxis);
    D3DXVec3Cross(&xaxis, up, &zaxis);
    D3DXVec3Normalize(&xaxis, &xaxis);
    D3DXVec3Cross(&yaxis, &zaxis, &xaxis);
    *out = D3DXMATRIX(xaxis.x, yaxis.x, zaxis.x, 0,  //
                      xaxis.y, yaxis.y, zaxis.y, 0,  //
                      xaxis.z, yaxis.z, zaxis.z, 0,  //
                      -D3DXVec3Dot(&xaxis, eye), -D3DXVec3Dot(&yaxis, eye),
                      -D3DXVec3Dot(&zaxis, eye), 1);
    return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovY, float aspect, float zn,
                                       float zf) {
    float yScale = 1.0f / std::tan(fovY / 2);
    float xScale = yScale / aspect;
    // Maps depth zn to 0 and zf to 1 after the division by w. With 1 and 101, q is 1.01, and the
    // far plane gives (101 * 1.01 - 1.01) / 101 = 1. The planes must differ.
    float q = zf / (zf - zn);
    *out = D3DXMATRIX(xScale, 0, 0, 0, 0, yScale, 0, 0, 0, 0, q, 1, 0, 0, -zn * q, 0);
    return out;
}

D3DXMATRIX* D3DXMatrixOrthoLH(D3DXMATRIX* out, float w, float h, float zn, float zf) {
    *out =
        D3DXMATRIX(2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, 1 / (zf - zn), 0, 0, 0, zn / (zn - zf), 1);
    return out;
}

// Maps left to -1 and right to 1, bottom to -1 and top to 1. Passing bottom 600 and top 0 gives
// coordinates that grow downwards: y = 0 lands at 1 and y = 600 at -1.
D3DXMATRIX* D3DXMatrixOrthoOffCenterLH(D3DXMATRIX* out, float left, float right, float bottom,
                                       float top, float zn, float zf) {
    *out = D3DXMATRIX(2 / (right - left), 0, 0, 0, 0, 2 / (top - bottom), 0, 0, 0, 0, 1 / (zf - zn),
                      0, (left + right) / (left - right), (top + bottom) / (bottom - top),
                      zn / (zn - zf), 1);
    return out;
}

// --- quaternions ---

D3DXQUATERNION* D3DXQuaternionIdentity(D3DXQUATERNION* out) {
    *out = D3DXQUATERNION(0, 0, 0, 1);
    return out;
}

float D3DXQuaternionDot(const D3DXQUATERNION* a, const D3DXQUATERNION* b) {
    return a->x * b->x + a->y * b->y + a->z * b->z + a->w * b->w;
}

float D3DXQuaternionLength(const D3DXQUATERNION* q) {
    return std::sqrt(D3DXQuaternionDot(q, q));
}

// Rotates by a first and then by b, matching the matrix product. The local result lets out be a or
// b, which operator*= depends on.
D3DXQUATERNION* D3DXQuaternionMultiply(D3DXQUATERNION* out, const D3DXQUATERNION* a,
                                       const D3DXQUATERNION* b) {
    // Hamilton product b * a.
    D3DXQUATERNION r(b->w * a->x + b->x * a->w + b->y * a->z - b->z * a->y,
                     b->w * a->y - b->x * a->z + b->y * a->w + b->z * a->x,
                     b->w * a->z + b->x * a->y - b->y * a->x + b->z * a->w,
                     b->w * a->w - b->x * a->x - b->y * a->y - b->z * a->z);
    *out = r;
    return out;
}

D3DXQUATERNION* D3DXQuaternionRotationAxis(D3DXQUATERNION* out, const D3DXVECTOR3* axis,
                                           float angle) {
    D3DXVECTOR3 n;
    D3DXVec3Normalize(&n, axis);
    // A unit quaternion holds the sine and cosine of half the angle: half a turn about x is (1, 0,
    // 0, 0).
    float s = std::sin(angle / 2);
    *out = D3DXQUATERNION(n.x * s, n.y * s, n.z * s, std::cos(angle / 2));
    return out;
}

D3DXQUATERNION* D3DXQuaternionRotationMatrix(D3DXQUATERNION* out, const D3DXMATRIX* m) {
    float trace = m->_11 + m->_22 + m->_33;
    D3DXQUATERNION q;
    // The branches choose a component that is large enough to divide by; s is four times that
    // component, at least 2 for a pure rotation. Identity has trace 3, so s = 4 and w = 1. Half a
    // turn about z has trace -1 and takes the last branch, with z = 1 and w = 0. Scaling must be
    // removed from the matrix beforehand.
    if (trace > 0) {
        float s = std::sqrt(trace + 1) * 2;
        q = D3DXQUATERNION((m->_23 - m->_32) / s, (m->_31 - m->_13) / s, (m->_12 - m->_21) / s,
                           s / 4);
    } else if (m->_11 >= m->_22 && m->_11 >= m->_33) {
        float s = std::sqrt(1 + m->_11 - m->_22 - m->_33) * 2;
        q = D3DXQUATERNION(s / 4, (m->_12 + m->_21) / s, (m->_13 + m->_31) / s,
                           (m->_23 - m->_32) / s);
    } else if (m->_22 >= m->_33) {
        float s = std::sqrt(1 + m->_22 - m->_11 - m->_33) * 2;
        q = D3DXQUATERNION((m->_12 + m->_21) / s, s / 4, (m->_23 + m->_32) / s,
                           (m->_31 - m->_13) / s);
    } else {
        float s = std::sqrt(1 + m->_33 - m->_11 - m->_22) * 2;
        q = D3DXQUATERNION((m->_13 + m->_31) / s, (m->_23 + m->_32) / s, s / 4,
                           (m->_12 - m->_21) / s);
    }
    *out = q;
    return out;
}

// Composes in the order of D3DXMatrixRotationYawPitchRoll, so both describe the same rotation.
D3DXQUATERNION* D3DXQuaternionRotationYawPitchRoll(D3DXQUATERNION* out, float yaw, float pitch,
                                                   float roll) {
    D3DXQUATERNION qy, qx, qz;
    const D3DXVECTOR3 ax(1, 0, 0), ay(0, 1, 0), az(0, 0, 1);
    D3DXQuaternionRotationAxis(&qz, &az, roll);
    D3DXQuaternionRotationAxis(&qx, &ax, pitch);
    D3DXQuaternionRotationAxis(&qy, &ay, yaw);
    *out = qz * qx * qy;
    return out;
}

D3DXQUATERNION* D3DXQuaternionSlerp(D3DXQUATERNION* out, const D3DXQUATERNION* a,
                                    const D3DXQUATERNION* b, float t) {
    float cosTheta = D3DXQuaternionDot(a, b);
    float sign = 1;
    // A quaternion and its negative stand for the same rotation, so b can be negated when it lies
    // more than a quarter circle away. At t = 1 the result is then -b.
    if (cosTheta < 0) {  // the shorter arc
        cosTheta = -cosTheta;
        sign = -1;
    }
    float wa = 1 - t, wb = t;
    // Near 1 the sine gets too small to divide by, and rounding above 1 would make acos return
    // NaN, so nearly equal inputs keep the linear weights. At a right angle and t = 0.5, both
    // weights are about 0.7071, which keeps unit length.
    if (cosTheta < 0.9999f) {
        float theta = std::acos(cosTheta);
        float sinTheta = std::sin(theta);
        wa = std::sin((1 - t) * theta) / sinTheta;
        wb = std::sin(t * theta) / sinTheta;
    }
    wb *= sign;
    *out = D3DXQUATERNION(wa * a->x + wb * b->x, wa * a->y + wb * b->y, wa * a->z + wb * b->z,
                          wa * a->w + wb * b->w);
    return out;
}

// --- planes ---

D3DXPLANE* D3DXPlaneFromPointNormal(D3DXPLANE* out, const D3DXVECTOR3* point,
                                    const D3DXVECTOR3* normal) {
    *out = D3DXPLANE(normal->x, normal->y, normal->z, -D3DXVec3Dot(point, normal));
    return out;
}

// The order of the points decides which way the normal faces; swapping two flips it. (0, 0, 2),
// (1, 0, 2), (0, 1, 2) give normal (0, 0, 1) and d = -2. Points on one line give a plane of zeros.
D3DXPLANE* D3DXPlaneFromPoints(D3DXPLANE* out, const D3DXVECTOR3* p1, const D3DXVECTOR3* p2,
                               const D3DXVECTOR3* p3) {
    D3DXVECTOR3 e1 = *p2 - *p1, e2 = *p3 - *p1, n;
    D3DXVec3Cross(&n, &e1, &e2);
    D3DXVec3Normalize(&n, &n);
    return D3DXPlaneFromPointNormal(out, p1, &n);
}

// With a unit normal this is the signed distance, positive on the side the normal points to.
float D3DXPlaneDotCoord(const D3DXPLANE* p, const D3DXVECTOR3* v) {
    return p->a * v->x + p->b * v->y + p->c * v->z + p->d;
}

// Leaves out d, because a direction has no position.
float D3DXPlaneDotNormal(const D3DXPLANE* p, const D3DXVECTOR3* v) {
    return p->a * v->x + p->b * v->y + p->c * v->z;
}

// Treats a and b as two points of an endless line, so a hit beyond either of them counts. For the
// plane z = 2 and a line from z = 0 to z = 4, denom is 4 and t is 0.5. A parallel line, even one
// inside the plane, returns null and leaves out untouched.
D3DXVECTOR3* D3DXPlaneIntersectLine(D3DXVECTOR3* out, const D3DXPLANE* p, const D3DXVECTOR3* a,
                                    const D3DXVECTOR3* b) {
    D3DXVECTOR3 dir = *b - *a;
    float denom = D3DXPlaneDotNormal(p, &dir);
    if (denom == 0) {
        return nullptr;
    }
    float t = -D3DXPlaneDotCoord(p, a) / denom;
    *out = *a + dir * t;
    return out;
}

// Solves for the hit as p0 + u * e1 + v * e2 by the Möller-Trumbore method. The sign of det isn't
// tested, so both faces can be hit. The outputs are optional and stay untouched on a miss.
bool D3DXIntersectTri(const D3DXVECTOR3* p0, const D3DXVECTOR3* p1, const D3DXVECTOR3* p2,
                      const D3DXVECTOR3* rayPos, const D3DXVECTOR3* rayDir, float* u, float* v,
                      float* dist) {
    D3DXVECTOR3 e1 = *p1 - *p0, e2 = *p2 - *p0, pvec, qvec;
    D3DXVec3Cross(&pvec, rayDir, &e2);
    float det = D3DXVec3Dot(&e1, &pvec);
    if (det == 0) {
        return false;  // the ray runs parallel to the triangle (or the triangle is degenerate)
    }
    float inv = 1.0f / det;
    D3DXVECTOR3 tvec = *rayPos - *p0;
    float bu = D3DXVec3Dot(&tvec, &pvec) * inv;
    if (bu < 0 || bu > 1) {
        return false;
    }
    D3DXVec3Cross(&qvec, &tvec, &e1);
    float bv = D3DXVec3Dot(rayDir, &qvec) * inv;
    // With bu already known to be at least 0, the limit on the sum also keeps bv at 1 or below.
    if (bv < 0 || bu + bv > 1) {
        return false;
    }
    // Measured in lengths of rayDir, so it is a true distance only for a unit direction. A ray
    // from (0.25, 0.25, -3) along z onto the triangle (0, 0, 0), (1, 0, 0), (0, 1, 0) gives u = v
    // = 0.25 and t = 3.
    float t = D3DXVec3Dot(&e2, &qvec) * inv;
    if (t < 0) {
        return false;  // behind the ray's origin
    }
    if (u) {
        *u = bu;
    }
    if (v) {
        *v = bv;
    }
    if (dist) {
        *dist = t;
    }
    return true;
}

}  // namespace platform::gfx
