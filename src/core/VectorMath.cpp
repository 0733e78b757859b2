/*
 * Builds the longer vector and matrix operations: lengths, products, inversion, rotations, camera
 * projections and printing. Two macros stamp out the same bodies for each size, so an edit inside
 * one changes every type it is used for. The matrix members rest on the vector operators and on
 * two templates that reach elements through At. Rotations, translations and projections write into
 * the matrix they are called on instead of multiplying into it, so transforms are combined
 * afterwards with the product.
 */
#include "core/VectorMath.h"

#include <cmath>
#include <utility>

namespace rozu {

// ---- vectors ---------------------------------------------------------------------------------

#define ROZU_VECTOR_IMPL(V, N)                                                      \
    float V::Length() const { return std::sqrt(LengthSquared()); }                  \
    V& V::Normalize() {                                                             \
        float len = Length();                                                       \
        float k = len > 0.0f ? 1.0f / len : 0.0f;                                   \
        return *this *= k;                                                          \
    }                                                                               \
    bool operator==(const V& a, const V& b) {                                       \
        for (int i = 0; i < N; ++i)                                                 \
            if (!(a[i] == b[i])) return false;                                      \
        return true;                                                                \
    }                                                                               \
    float Dot(const V& a, const V& b) {                                             \
        float s = 0.0f;                                                             \
        for (int i = 0; i < N; ++i) s += a[i] * b[i];                               \
        return s;                                                                   \
    }                                                                               \
    void Swap(V& a, V& b) { std::swap(a, b); }
// Normalize multiplies by 1 / length: (3, 4) has length 5 and becomes (0.6, 0.8). A zero length
// gives the factor 0, so a zero vector stays zero instead of turning into NaN. In the equality
// test a NaN component makes a vector differ even from itself, while 0.0 and -0.0 match.
ROZU_VECTOR_IMPL(vector2, 2)
ROZU_VECTOR_IMPL(vector3, 3)
ROZU_VECTOR_IMPL(vector4, 4)
#undef ROZU_VECTOR_IMPL

void vector2::Print(std::FILE* f, const char* prefix) const {
    // The prefix goes straight before the type name, so it must bring its own separator, and it
    // must be a real string, not null.
    std::fprintf(f, "%svector2: <%f, %f>\n", prefix, x, y);
}
void vector3::Print(std::FILE* f, const char* prefix) const {
    std::fprintf(f, "%svector3: <%f, %f, %f>\n", prefix, x, y, z);
}
void vector4::Print(std::FILE* f, const char* prefix) const {
    std::fprintf(f, "%svector4: <%f, %f, %f, %f>\n", prefix, x, y, z, w);
}

vector3& Cross(vector3& out, const vector3& a, const vector3& b) {
    // Built in r first, so out may be the same object as a or b. (1, 0, 0) and (0, 1, 0) give (0,
    // 0, 1).
    vector3 r(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
    out = r;
    return out;
}

// The factor is pi / 180, so 180 gives about 3.14159.
float DegToRad(float degrees) { return degrees * 0.017453292f; }

// ---- matrices --------------------------------------------------------------------------------

namespace {

// Gauss-Jordan elimination with partial pivoting; a singular matrix becomes the identity.
template <class M, int N>
void InvertInPlace(M& target) {
    // The row steps that turn w into the identity turn inv from the identity into the inverse.
    // target is not written until the outcome is known.
    M w = target;
    M inv;
    inv.SetIdentity();
    for (int a = 0; a < N; ++a) {
        // Picks the row, from a downwards, with the largest absolute value in column a. This
        // avoids dividing by small numbers, which magnifies rounding errors, and gets past a 0 on
        // the diagonal: with a = 0 and the column (0, 2, -5), p ends as 2.
        int p = a;
        for (int r = a + 1; r < N; ++r) {
            if (std::fabs(w.At(r, a)) > std::fabs(w.At(p, a))) {
                p = r;
            }
        }
        // If even the largest value is 0, no row can supply a pivot and there is no inverse. The
        // test is exact, so a nearly singular matrix carries on and yields very large elements.
        if (w.At(p, a) == 0.0f) {
            target.SetIdentity();
            return;
        }
        if (p != a) {
            for (int c = 0; c < N; ++c) {
                std::swap(w.At(a, c), w.At(p, c));
                std::swap(inv.At(a, c), inv.At(p, c));
            }
        }
        // Copied before the loop, because At(a, a) becomes 1 at c == a and the later columns would
        // then be divided by 1.
        float d = w.At(a, a);
        for (int c = 0; c < N; ++c) {
            w.At(a, c) /= d;
            inv.At(a, c) /= d;
        }
        // Clears column a above and below the pivot, so no back substitution is needed. k is saved
        // for the same reason as d.
        for (int j = 0; j < N; ++j) {
            if (j == a) {
                continue;
            }
            float k = w.At(j, a);
            for (int c = 0; c < N; ++c) {
                w.At(j, c) -= k * w.At(a, c);
                inv.At(j, c) -= k * inv.At(a, c);
            }
        }
    }
    target = inv;
}

template <class M, int N>
M Product(const M& a, const M& b) {
    // A separate result lets operator*= assign over its own operand, even in m *= m. Element (i,
    // j) is row i of a times column j of b, so on a column vector b acts first.
    M r;
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            float s = 0.0f;
            for (int k = 0; k < N; ++k) {
                s += a.At(i, k) * b.At(k, j);
            }
            r.At(i, j) = s;
        }
    }
    return r;
}

}  // namespace

// N is both the number of columns and the length of each, so the elementwise operators can handle
// a whole column at a time. Transposed fills a second matrix because writing in place would
// overwrite elements still to be read.
#define ROZU_MATRIX_IMPL(M, V, N)                                                   \
    M& M::operator+=(const M& b) {                                                  \
        for (int i = 0; i < N; ++i) v[i] += b.v[i];                                 \
        return *this;                                                               \
    }                                                                               \
    M& M::operator-=(const M& b) {                                                  \
        for (int i = 0; i < N; ++i) v[i] -= b.v[i];                                 \
        return *this;                                                               \
    }                                                                               \
    M& M::operator*=(float s) {                                                     \
        for (int i = 0; i < N; ++i) v[i] *= s;                                      \
        return *this;                                                               \
    }                                                                               \
    M& M::operator*=(const M& b) { return *this = Product<M, N>(*this, b); }       \
    void M::SetIdentity() {                                                         \
        for (int c = 0; c < N; ++c)                                                 \
            for (int r = 0; r < N; ++r) At(r, c) = r == c ? 1.0f : 0.0f;            \
    }                                                                               \
    M M::Transposed() const {                                                       \
        M t;                                                                        \
        for (int c = 0; c < N; ++c)                                                 \
            for (int r = 0; r < N; ++r) t.At(r, c) = At(c, r);                      \
        return t;                                                                   \
    }                                                                               \
    void M::Transpose() { *this = Transposed(); }                                   \
    void M::Invert() { InvertInPlace<M, N>(*this); }                                \
    M M::Inverted() const {                                                         \
        M r = *this;                                                                \
        r.Invert();                                                                 \
        return r;                                                                   \
    }                                                                               \
    bool operator==(const M& a, const M& b) {                                       \
        for (int i = 0; i < N; ++i)                                                 \
            if (a.v[i] != b.v[i]) return false;                                     \
        return true;                                                                \
    }                                                                               \
    V operator*(const M& m, const V& x) {                                           \
        V r;                                                                        \
        for (int i = 0; i < N; ++i) {                                               \
            float s = 0.0f;                                                         \
            for (int c = 0; c < N; ++c) s += m.At(i, c) * x[c];                     \
            r[i] = s;                                                               \
        }                                                                           \
        return r;                                                                   \
    }                                                                               \
    V operator*(const V& x, const M& m) {                                           \
        V r;                                                                        \
        for (int c = 0; c < N; ++c) r[c] = Dot(m.v[c], x);                          \
        return r;                                                                   \
    }
ROZU_MATRIX_IMPL(matrix33, vector3, 3)
ROZU_MATRIX_IMPL(matrix44, vector4, 4)
#undef ROZU_MATRIX_IMPL

void matrix33::RotationZ(float a) {
    float c = std::cos(a), s = std::sin(a);
    // The arguments are columns, so the first one is where the x axis goes: an angle of pi / 2
    // turns (1, 0) into (0, 1).
    Set(vector3(c, s, 0.0f), vector3(-s, c, 0.0f), vector3(0.0f, 0.0f, 1.0f));
}

void matrix33::Translation(float tx, float ty) {
    SetIdentity();
    // Moves 2D points held as (x, y, 1): with tx = 5 and ty = 0, (1, 2, 1) becomes (6, 2, 1).
    v[2] = vector3(tx, ty, 1.0f);
}

void matrix33::Scaling(float sx, float sy, float sz) {
    Set(vector3(sx, 0.0f, 0.0f), vector3(0.0f, sy, 0.0f), vector3(0.0f, 0.0f, sz));
}

void matrix33::Print(std::FILE* f, const char* prefix) const {
    std::fprintf(f, "%smatrix33:\n", prefix);
    // Each printed line is a stored column, so the output reads as the transpose of the usual row
    // layout.
    for (const auto& c : v) c.Print(f, "\t");
}

void matrix44::Set(const matrix33& m) {
    // The conversion sets w to 0, which gives the bottom row (0, 0, 0, 1) once the last column is
    // set.
    for (int c = 0; c < 3; ++c) v[c] = vector4(m.v[c]);
    v[3] = vector4(0.0f, 0.0f, 0.0f, 1.0f);
}

// The angle is in radians. A letter other than x, y or z leaves the upper 3x3 elements as they
// were, and only the fourth row and column are reset.
void matrix44::Rotation(char axis, float a) {
    float c = std::cos(a), s = std::sin(a);
    switch (axis) {
        case 'X':
        case 'x':
            v[0] = vector4(1.0f, 0.0f, 0.0f, 0.0f);
            v[1] = vector4(0.0f, c, s, 0.0f);
            v[2] = vector4(0.0f, -s, c, 0.0f);
            break;
        case 'Y':
        case 'y':
            // The sine signs are the other way round from the X and Z cases because about y the z
            // axis turns towards x: pi / 2 takes (0, 0, 1) to (1, 0, 0).
            v[0] = vector4(c, 0.0f, -s, 0.0f);
            v[1] = vector4(0.0f, 1.0f, 0.0f, 0.0f);
            v[2] = vector4(s, 0.0f, c, 0.0f);
            break;
        case 'Z':
        case 'z':
            v[0] = vector4(c, s, 0.0f, 0.0f);
            v[1] = vector4(-s, c, 0.0f, 0.0f);
            v[2] = vector4(0.0f, 0.0f, 1.0f, 0.0f);
            break;
        default:
            break;
    }
    // The cases above do not touch v[3], so without this an earlier translation would stay in the
    // matrix.
    for (int i = 0; i < 3; ++i) {
        At(3, i) = 0.0f;
        At(i, 3) = 0.0f;
    }
    At(3, 3) = 1.0f;
}

void matrix44::RotationAxis(const vector3& axisIn, float a) {
    vector3 n = axisIn;
    // The formula below holds for a unit axis only, so the axis passed in must not be zero.
    n.Normalize();
    float x = n.x, y = n.y, z = n.z;
    float c = std::cos(a), s = std::sin(a), t = 1.0f - c;
    // Rodrigues' formula, written by rows. For the axis (0, 0, 1) it reduces to {c, -s, 0}, {s, c,
    // 0}, {0, 0, 1}, which is Rotation with 'z'.
    const float rows[3][3] = {{c + x * x * t, x * y * t - z * s, x * z * t + y * s},
                              {x * y * t + z * s, c + y * y * t, y * z * t - x * s},
                              {x * z * t - y * s, y * z * t + x * s, c + z * z * t}};
    SetIdentity();
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col) At(r, col) = rows[r][col];
}

void matrix44::Translation(float tx, float ty, float tz) {
    SetIdentity();
    v[3] = vector4(tx, ty, tz, 1.0f);
}

void matrix44::Scaling(float sx, float sy, float sz, float sw) {
    Set(vector4(sx, 0, 0, 0), vector4(0, sy, 0, 0), vector4(0, 0, sz, 0), vector4(0, 0, 0, sw));
}

void matrix44::LookAtRotation(const vector3& eye, const vector3& upIn, const vector3& target) {
    vector3 f = target - eye;
    f.Normalize();
    vector3 up = upIn;
    up.Normalize();
    vector3 s, u;
    // The argument order makes s point to the right of the view; swapping f and up would point it
    // left. up must not be parallel to f, or s and u both become zero.
    Cross(s, f, up);
    Cross(u, s, f);
    // With the camera axes as rows, a world direction is turned into camera space, and f itself
    // lands on negative z. eye serves only to find f, so the matrix holds no translation.
    const vector3 rows[3] = {s, u, -f};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) At(r, c) = rows[r][c];
        At(r, 3) = 0.0f;
    }
    v[0].w = v[1].w = v[2].w = 0.0f;
    At(3, 3) = 1.0f;
}

void matrix44::Frustum(float l, float r, float b, float t, float n, float f) {
    for (auto& c : v) c = vector4(0, 0, 0, 0);
    At(0, 0) = 2.0f * n / (r - l);
    At(1, 1) = 2.0f * n / (t - b);
    At(0, 2) = (r + l) / (r - l);
    At(1, 2) = (t + b) / (t - b);
    // With n = 1 and f = 3 the two depth terms are -2 and -3. Then z = -1 gives 2 - 3 = -1 over w
    // = 1, and z = -3 gives 6 - 3 = 3 over w = 3, so the near plane lands on -1 and the far plane
    // on 1.
    At(2, 2) = -(f + n) / (f - n);
    At(2, 3) = -2.0f * f * n / (f - n);
    // Copies -z into w, so that the later divide by w makes distant things smaller.
    At(3, 2) = -1.0f;
}

void matrix44::Perspective(float fovDegrees, float aspect, float n, float f) {
    for (auto& c : v) c = vector4(0, 0, 0, 0);
    float h = DegToRad(fovDegrees) * 0.5f;
    // The cotangent of half the vertical angle: 90 degrees gives k = 1, and an aspect of 2 then
    // makes the x scale 0.5.
    float k = std::cos(h) / std::sin(h);
    At(0, 0) = k / aspect;
    At(1, 1) = k;
    At(2, 2) = -(f + n) / (f - n);
    At(2, 3) = -2.0f * f * n / (f - n);
    At(3, 2) = -1.0f;
}

void matrix44::Ortho(float l, float r, float b, float t, float n, float f) {
    for (auto& c : v) c = vector4(0, 0, 0, 0);
    At(0, 0) = 2.0f / (r - l);
    At(1, 1) = 2.0f / (t - b);
    At(2, 2) = -2.0f / (f - n);
    // Shifts the centre of the box to 0: l = 0 and r = 10 give scale 0.2 and offset -1, so x = 0
    // lands on -1 and x = 10 on 1.
    At(0, 3) = -(r + l) / (r - l);
    At(1, 3) = -(t + b) / (t - b);
    At(2, 3) = -(f + n) / (f - n);
    At(3, 3) = 1.0f;
}

void matrix44::Print(std::FILE* f, const char* prefix) const {
    std::fprintf(f, "%smatrix44:\n", prefix);
    for (const auto& c : v) c.Print(f, "\t");
}

}  // namespace rozu
