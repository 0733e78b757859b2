/*
 * Pins down the conventions of the vector and matrix types with small hand-checked numbers.
 * Matrices multiply column vectors, so the rightmost factor of a product acts first; rotations are
 * right-handed, and projections look down -z with depth running from -1 to 1. Exact comparison is
 * used where the arithmetic is exact, and a tolerance where sines, cosines or divisions round.
 */
#include "core/VectorMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

using namespace rozu;

namespace {

std::string Dump(const vector2& v) {
    char buf[128] = {};
    // One byte less than the buffer, so the zeroed last byte always ends the string. The text is
    // complete only after fclose has flushed it.
    std::FILE* f = fmemopen(buf, sizeof buf - 1, "w");
    v.Print(f, "");
    std::fclose(f);
    return buf;
}

matrix44 FromRows(const float r[4][4]) {
    matrix44 m;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) m.At(i, j) = r[i][j];
    return m;
}

}  // namespace

TEST(VectorMath, VectorEdgeCases) {
    vector3 zero(0, 0, 0);
    // A zero vector has no direction and stays zero instead of being divided by its length.
    EXPECT_EQ(zero.Normalize(), vector3(0, 0, 0));
    vector2 v(3, 4);
    v.Normalize();
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.y, 0.8f);
    EXPECT_FALSE(IsWithin(vector2(0, 0), vector2(3, 4), 5.0f));  // 25 is not below 25
    EXPECT_TRUE(IsWithin(vector2(0, 0), vector2(3, 4), 5.01f));
    EXPECT_TRUE(vector2(0, -0.0f) == vector2(0, 0));
    vector2 nan(NAN, 0);
    EXPECT_FALSE(nan == nan);
    EXPECT_EQ(Dump(vector2(1, 2)), "vector2: <1.000000, 2.000000>\n");
    vector3 c;
    Cross(c, vector3(1, 0, 0), vector3(0, 1, 0));
    EXPECT_EQ(c, vector3(0, 0, 1));
}

TEST(VectorMath, RotationsAreRightHandedColumnTransforms) {
    matrix44 m;
    m.SetIdentity();
    // Rotation writes only the 3x3 part, so the rest must be set beforehand.
    m.Rotation('Z', 3.14159265f / 2);
    vector4 r = m * vector4(1, 0, 0, 1);
    EXPECT_NEAR(r.x, 0, 1e-6);
    EXPECT_NEAR(r.y, 1, 1e-6);
    matrix44 keep;
    keep.SetIdentity();
    // A value that no identity has, to show that the part was left alone and not reset.
    keep.At(0, 1) = 5;
    keep.Rotation('q', 1.0f);
    EXPECT_EQ(keep.At(0, 1), 5);  // unknown axis keeps the 3x3 part
    // v * M equals the transpose's transform
    matrix44 t = m.Transposed();
    EXPECT_EQ(vector4(1, 2, 3, 4) * m, t * vector4(1, 2, 3, 4));
}

TEST(VectorMath, InvertPivotsAndSingular) {
    const float rows[4][4] = {{0, 1, 0, 0}, {2, 0, 0, 0}, {0, 0, 4, 0}, {0, 0, 0, 1}};
    matrix44 m = FromRows(rows);  // first column (0, 2, 0, 0): rows 0 and 1 swap
    matrix44 inv = m.Inverted();
    matrix44 id;
    id.SetIdentity();
    EXPECT_EQ(m * inv, id);
    // Rows 0 and 1 map (x, y) to (y, 2x), so the inverse has 0.5 at (0, 1) and 1 at (1, 0).
    EXPECT_FLOAT_EQ(inv.At(0, 1), 0.5f);
    EXPECT_FLOAT_EQ(inv.At(1, 0), 1.0f);
    EXPECT_FLOAT_EQ(inv.At(2, 2), 0.25f);

    // Row 1 is twice row 0, so there is no inverse, and Invert leaves the identity, not the
    // original matrix.
    const float sing[4][4] = {{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    matrix44 s = FromRows(sing);
    s.Invert();
    EXPECT_EQ(s, id);

    matrix33 a;
    a.RotationZ(0.7f);
    matrix33 b = a * a.Inverted();
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(b.At(r, c), r == c ? 1.0f : 0.0f, 1e-6);
}

TEST(VectorMath, ProjectionsMapNearAndFar) {
    matrix44 p;
    p.Perspective(90.0f, 1.0f, 1.0f, 100.0f);
    vector4 nearPt = p * vector4(0, 0, -1, 1);
    vector4 farPt = p * vector4(0, 0, -100, 1);
    EXPECT_NEAR(nearPt.z / nearPt.w, -1.0f, 1e-5);
    EXPECT_NEAR(farPt.z / farPt.w, 1.0f, 1e-5);
    EXPECT_NEAR(p.At(0, 0), 1.0f, 1e-6);  // cot(45 degrees)

    matrix44 o;
    o.Ortho(0, 10, 0, 20, 1, 3);
    // The right, top, far corner of the box, with far 3 lying at z = -3, lands on (1, 1, 1).
    vector4 q = o * vector4(10, 20, -3, 1);
    EXPECT_FLOAT_EQ(q.x, 1);
    EXPECT_FLOAT_EQ(q.y, 1);
    EXPECT_FLOAT_EQ(q.z, 1);

    matrix44 look;
    // The up vector is the second argument and the target the third.
    look.LookAtRotation(vector3(0, 0, 0), vector3(0, 1, 0), vector3(0, 0, -5));
    matrix44 id;
    id.SetIdentity();
    EXPECT_EQ(look, id);  // looking down -z with y up is the identity rotation
}

TEST(VectorMath, ResultsAreIndependentValues) {
    // Two results alive at once must not share storage.
    const vector3 a(1, 0, 0), b(0, 1, 0);
    // If the operators returned a reference to one shared result, sum would read (1, -1, 0) after
    // the next line.
    const vector3& sum = a + b;
    const vector3& diff = a - b;
    EXPECT_EQ(sum, vector3(1, 1, 0));
    EXPECT_EQ(diff, vector3(1, -1, 0));
    EXPECT_NE(vector2(1, 0) * 2.0f, vector2(0, 1) * 2.0f);
    matrix33 r;
    r.RotationZ(0.5f);
    matrix33 t = r.Transposed(), i = r.Inverted();
    EXPECT_NE(&t, &i);
    EXPECT_EQ(r * vector3(1, 0, 0) == r * vector3(0, 1, 0), false);
}

TEST(VectorMath, ProductOrderAndHomogeneousTranslation) {
    matrix44 t, s;
    t.Translation(1, 2, 3);
    s.Scaling(2, 2, 2, 1);
    vector4 p(1, 1, 1, 1);
    // x is 1 * 2 + 1 = 3 here, and (1 + 1) * 2 = 4 with the factors swapped.
    EXPECT_EQ((t * s) * p, vector4(3, 4, 5, 1));  // scale first, then translate
    EXPECT_EQ((s * t) * p, vector4(4, 6, 8, 1));
    matrix33 m;
    m.Translation(5, -1);
    EXPECT_EQ(m * vector3(1, 1, 1), vector3(6, 0, 1));
    matrix44 fromSmall;
    fromSmall = m;
    EXPECT_EQ(fromSmall.At(3, 3), 1.0f);
    // The 3x3 translation stays in column 2; it does not move to column 3, where a 4x4 matrix
    // keeps its own.
    EXPECT_EQ(fromSmall.At(0, 2), 5.0f);
    EXPECT_EQ(fromSmall.At(3, 2), 0.0f);
}
