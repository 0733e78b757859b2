/*
 * Provides vector and matrix value types that hold nothing but their floats and can be copied
 * freely. The compound operators change their left side in place, and two macros derive the binary
 * operators from them. A matrix is an array of column vectors, so indexing it yields a column,
 * while At takes the row first. Default construction leaves the floats unset, so a value has to be
 * filled by a constructor, Set or one of the matrix builders before it is read.
 */
#pragma once
// The engine core's small math library: vectors and column-stored matrices in single precision.
// Points are column vectors (M * v transforms a point); rotations are right-handed; projections
// map camera space looking down -z to clip z in [-1, 1]. No tolerance anywhere: equality and the
// zero tests compare exactly.
#include <cstdio>

namespace rozu {

struct vector2 {
    float x, y;
    // A plain "vector2 v;" leaves both floats indeterminate, while vector2() gives zeros.
    vector2() = default;
    vector2(float x_, float y_) : x(x_), y(y_) {}
    void Set(float x_, float y_) { x = x_, y = y_; }
    // Steps from x to the following member, so the members must stay adjacent floats in this
    // order. The index is not checked and must be 0 or 1.
    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
    vector2& operator+=(const vector2& b) { x += b.x, y += b.y; return *this; }
    vector2& operator-=(const vector2& b) { x -= b.x, y -= b.y; return *this; }
    vector2& operator*=(float s) { x *= s, y *= s; return *this; }
    vector2& operator/=(float s) { x /= s, y /= s; return *this; }
    float LengthSquared() const { return x * x + y * y; }
    float Length() const;
    vector2& Normalize();
    bool IsZero() const { return x == 0.0f && y == 0.0f; }
    void Print(std::FILE* f, const char* prefix) const;
};

struct vector3 {
    float x, y, z;
    vector3() = default;
    vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
    // Explicit, so that a vector2 is not silently widened inside an expression.
    explicit vector3(const vector2& v) : x(v.x), y(v.y), z(0.0f) {}
    void Set(float x_, float y_, float z_) { x = x_, y = y_, z = z_; }
    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
    vector3& operator+=(const vector3& b) { x += b.x, y += b.y, z += b.z; return *this; }
    vector3& operator-=(const vector3& b) { x -= b.x, y -= b.y, z -= b.z; return *this; }
    vector3& operator*=(float s) { x *= s, y *= s, z *= s; return *this; }
    vector3& operator/=(float s) { x /= s, y /= s, z /= s; return *this; }
    float LengthSquared() const { return x * x + y * y + z * z; }
    float Length() const;
    vector3& Normalize();
    bool IsZero() const { return x == 0.0f && y == 0.0f && z == 0.0f; }
    void Print(std::FILE* f, const char* prefix) const;
};

struct vector4 {
    float x, y, z, w;
    vector4() = default;
    vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
    // With w = 0 the result acts as a direction: the translation column of a matrix44 has no
    // effect on it. A point needs w = 1, given through the constructor with four floats.
    explicit vector4(const vector3& v) : x(v.x), y(v.y), z(v.z), w(0.0f) {}
    explicit vector4(const vector2& v) : x(v.x), y(v.y), z(0.0f), w(0.0f) {}
    void Set(float x_, float y_, float z_, float w_) { x = x_, y = y_, z = z_, w = w_; }
    float& operator[](int i) { return (&x)[i]; }
    float operator[](int i) const { return (&x)[i]; }
    vector4& operator+=(const vector4& b) { x += b.x, y += b.y, z += b.z, w += b.w; return *this; }
    vector4& operator-=(const vector4& b) { x -= b.x, y -= b.y, z -= b.z, w -= b.w; return *this; }
    vector4& operator*=(float s) { x *= s, y *= s, z *= s, w *= s; return *this; }
    vector4& operator/=(float s) { x /= s, y /= s, z /= s, w /= s; return *this; }
    float LengthSquared() const { return x * x + y * y + z * z + w * w; }
    float Length() const;
    vector4& Normalize();
    bool IsZero() const { return x == 0.0f && y == 0.0f && z == 0.0f && w == 0.0f; }
    void Print(std::FILE* f, const char* prefix) const;
};

#define ROZU_VECTOR_OPS(V)                                                          \
    inline V operator+(V a, const V& b) { return a += b; }                          \
    inline V operator-(V a, const V& b) { return a -= b; }                          \
    inline V operator*(V a, float s) { return a *= s; }                             \
    inline V operator*(float s, V a) { return a *= s; }                             \
    inline V operator/(V a, float s) { return a /= s; }                             \
    inline V operator-(V a) { return a *= -1.0f; }                                  \
    bool operator==(const V& a, const V& b);                                        \
    inline bool operator!=(const V& a, const V& b) { return !(a == b); }            \
    float Dot(const V& a, const V& b);                                              \
    void Swap(V& a, V& b);                                                          \
    inline bool IsWithin(const V& a, const V& b, float d) { return (a - b).LengthSquared() < d * d; }
// The binary operators take the left operand by value and change that copy, so the caller's object
// stays as it was. IsWithin compares squares to spare a square root, and its bound is strict: (0,
// 0) and (3, 4) give 25 < 25 for d = 5, which is false. With d = 0 it is false even for equal
// vectors, and the sign of d does not matter.
ROZU_VECTOR_OPS(vector2)
ROZU_VECTOR_OPS(vector3)
ROZU_VECTOR_OPS(vector4)
#undef ROZU_VECTOR_OPS

vector3& Cross(vector3& out, const vector3& a, const vector3& b);

float DegToRad(float degrees);

// Element (row r, column c) is component r of stored vector c.
struct matrix33 {
    vector3 v[3];
    // Returns a column, so m[2][0] is the same element as At(0, 2).
    vector3& operator[](int i) { return v[i]; }
    const vector3& operator[](int i) const { return v[i]; }
    float& At(int r, int c) { return v[c][r]; }
    float At(int r, int c) const { return v[c][r]; }
    // The arguments are columns; values written out row by row would end up transposed.
    void Set(const vector3& c0, const vector3& c1, const vector3& c2) { v[0] = c0, v[1] = c1, v[2] = c2; }
    matrix33& operator+=(const matrix33& b);
    matrix33& operator-=(const matrix33& b);
    matrix33& operator*=(float s);
    // b goes on the right, so a column vector meets b first and the former matrix second.
    matrix33& operator*=(const matrix33& b);
    void SetIdentity();
    void Transpose();
    matrix33 Transposed() const;
    void Invert();
    matrix33 Inverted() const;
    void RotationZ(float angle);
    void Translation(float tx, float ty);
    void Scaling(float sx, float sy, float sz);
    void Print(std::FILE* f, const char* prefix) const;
};

struct matrix44 {
    // Sixteen floats, column after column. The translation sits in v[3], at elements 12 to 14.
    vector4 v[4];
    vector4& operator[](int i) { return v[i]; }
    const vector4& operator[](int i) const { return v[i]; }
    float& At(int r, int c) { return v[c][r]; }
    float At(int r, int c) const { return v[c][r]; }
    void Set(const vector4& c0, const vector4& c1, const vector4& c2, const vector4& c3) {
        v[0] = c0, v[1] = c1, v[2] = c2, v[3] = c3;
    }
    void Set(const matrix33& m);
    // Set also fills the fourth row and column, so nothing of the former value survives. The
    // ordinary copy assignment from another matrix44 still exists beside this one.
    matrix44& operator=(const matrix33& m) {
        Set(m);
        return *this;
    }
    matrix44& operator+=(const matrix44& b);
    matrix44& operator-=(const matrix44& b);
    matrix44& operator*=(float s);
    matrix44& operator*=(const matrix44& b);
    void SetIdentity();
    void Transpose();
    matrix44 Transposed() const;
    void Invert();
    matrix44 Inverted() const;
    void Rotation(char axis, float angle);
    // The angle is in radians, as in Rotation; Perspective is the method that takes degrees. The
    // axis may have any length except zero.
    void RotationAxis(const vector3& axis, float angle);
    void Translation(float tx, float ty, float tz);
    void Scaling(float sx, float sy, float sz, float sw);
    void LookAtRotation(const vector3& eye, const vector3& up, const vector3& target);
    // The four sides are measured on the near plane. zNear and zFar are positive distances in
    // front of the camera, although it looks down -z, and they must differ because their
    // difference is a divisor.
    void Frustum(float left, float right, float bottom, float top, float zNear, float zFar);
    void Perspective(float fovDegrees, float aspect, float zNear, float zFar);
    void Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
    void Print(std::FILE* f, const char* prefix) const;
};

#define ROZU_MATRIX_OPS(M, V)                                                   \
    inline M operator+(M a, const M& b) { return a += b; }                      \
    inline M operator-(M a, const M& b) { return a -= b; }                      \
    inline M operator*(M a, const M& b) { return a *= b; }                      \
    inline M operator*(M a, float s) { return a *= s; }                         \
    inline M operator*(float s, M a) { return a *= s; }                         \
    bool operator==(const M& a, const M& b);                                    \
    inline bool operator!=(const M& a, const M& b) { return !(a == b); }        \
    V operator*(const M& m, const V& v);                                        \
    V operator*(const V& v, const M& m);
// A vector on the right is taken as a column and one on the left as a row, so v * m equals
// m.Transposed() * v.
ROZU_MATRIX_OPS(matrix33, vector3)
ROZU_MATRIX_OPS(matrix44, vector4)
#undef ROZU_MATRIX_OPS

}  // namespace rozu
