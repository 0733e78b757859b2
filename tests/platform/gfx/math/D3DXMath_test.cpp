// The D3DX math builders against values worked out by hand (row vectors, left-handed).
#include "platform/gfx/d3dx/D3DXMath.h"

#include <gtest/gtest.h>

using namespace platform::gfx;

namespace {

// Absolute tolerance for values around one; larger results such as coordinates in the tens use it
// too.
constexpr float kEps = 1e-5f;

// Compares element by element, so that a failure names the row and column where a builder went
// wrong.
void ExpectNear(const D3DXMATRIX& a, const D3DXMATRIX& b, float eps = kEps) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(a(r, c), b(r, c), eps) << "element " << r << "," << c;
        }
    }
}

void ExpectNear(const D3DXVECTOR3& a, const D3DXVECTOR3& b, float eps = kEps) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

// Returns the transformed point by value, so it can be nested in an expectation. The result is
// already divided by w.
D3DXVECTOR3 Coord(const D3DXVECTOR3& v, const D3DXMATRIX& m) {
    D3DXVECTOR3 r;
    D3DXVec3TransformCoord(&r, &v, &m);
    return r;
}

}  // namespace

TEST(D3DXMatrix, InverseOfScaleAndTranslationWithDeterminant) {
    // With row vectors the translation sits in the last row, here (1, 2, 3). The determinant is
    // the product of the scales, 2 * 4 * 8 = 64.
    D3DXMATRIX m(2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 1, 2, 3, 1), inv;
    float det = 0;
    // On success the function returns its output pointer, which is what lets calls be nested.
    ASSERT_EQ(D3DXMatrixInverse(&inv, &det, &m), &inv);
    EXPECT_FLOAT_EQ(det, 64.0f);
    // The inverse undoes the move in scaled units: -1 / 2, -2 / 4 and -3 / 8 in the last row.
    ExpectNear(
        inv, D3DXMATRIX(0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 0.125f, 0, -0.5f, -0.5f, -0.375f, 1));
    D3DXMATRIX id;
    ExpectNear(m * inv, *D3DXMatrixIdentity(&id));
}

TEST(D3DXMatrix, InverseNeedsRowExchangesForAZeroDiagonal) {
    // x and y swapped, then moved by (5, 6, 7): (x, y, z) -> (y + 5, x + 6, z + 7).
    D3DXMATRIX m(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1), inv;
    float det = 0;
    ASSERT_NE(D3DXMatrixInverse(&inv, &det, &m), nullptr);
    // Swapping two axes mirrors space, hence the negative sign. The first diagonal element is 0,
    // so elimination that did not exchange rows would divide by zero.
    EXPECT_FLOAT_EQ(det, -1.0f);
    ExpectNear(inv, D3DXMATRIX(0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, -6, -5, -7, 1));
    // Checks the inverse on a point: (20, 10, 30) goes to (10 + 5, 20 + 6, 30 + 7) = (15, 26, 37),
    // and this brings it back.
    ExpectNear(Coord(D3DXVECTOR3(15, 26, 37), inv), D3DXVECTOR3(20, 10, 30));
}

TEST(D3DXMatrix, SingularMatrixHasNoInverse) {
    // The second row is twice the first, so the determinant is zero.
    D3DXMATRIX singular(1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1);
    // Filled with nines so that any write to the output of a failed inversion would show.
    D3DXMATRIX out(9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9), before = out;
    float det = 5;
    EXPECT_EQ(D3DXMatrixInverse(&out, &det, &singular), nullptr);
    // The determinant is still reported when there is no inverse, while the output matrix keeps
    // its old contents.
    EXPECT_EQ(det, 0.0f);
    EXPECT_EQ(out, before);
    D3DXMATRIX zero{};
    // The determinant pointer is optional.
    EXPECT_EQ(D3DXMatrixInverse(&out, nullptr, &zero), nullptr);
}

TEST(D3DXMatrix, ProductAppliesTheLeftMatrixFirst) {
    D3DXMATRIX s, t;
    D3DXMatrixScaling(&s, 2, 3, 4);
    D3DXMatrixTranslation(&t, 1, 1, 1);
    // Scaling first gives (2, 3, 4), and the move then adds one to each. In the other order below,
    // (2, 2, 2) is scaled to (4, 6, 8).
    ExpectNear(Coord(D3DXVECTOR3(1, 1, 1), s * t), D3DXVECTOR3(3, 4, 5));
    ExpectNear(Coord(D3DXVECTOR3(1, 1, 1), t * s), D3DXVECTOR3(4, 6, 8));
    D3DXMATRIX st;
    D3DXMatrixMultiply(&st, &s, &t);
    EXPECT_EQ(st, s * t);
    D3DXMatrixMultiply(&s, &s, &t);  // the output may be an input
    EXPECT_EQ(s, st);
    D3DXMATRIX tt;
    D3DXMatrixTranspose(&tt, &t);
    // The x translation moves from the last row to the last column, the layout used with column
    // vectors.
    EXPECT_EQ(tt._14, 1.0f);
    EXPECT_EQ(tt._41, 0.0f);
    D3DXVECTOR3 n(1, 1, 1), r;
    D3DXVec3TransformNormal(&r, &n, &st);  // directions ignore the translation
    ExpectNear(r, D3DXVECTOR3(2, 3, 4));
}

TEST(D3DXMatrix, RotationsTurnClockwiseLookingDownTheirAxis) {
    const float q = D3DX_PI / 2;
    D3DXMATRIX m;
    // A quarter turn takes +x to +y about z, +y to +z about x and +z to +x about y; a wrong sign
    // in a builder would give the negative axis.
    ExpectNear(Coord(D3DXVECTOR3(1, 0, 0), *D3DXMatrixRotationZ(&m, q)), D3DXVECTOR3(0, 1, 0));
    ExpectNear(Coord(D3DXVECTOR3(0, 1, 0), *D3DXMatrixRotationX(&m, q)), D3DXVECTOR3(0, 0, 1));
    ExpectNear(Coord(D3DXVECTOR3(0, 0, 1), *D3DXMatrixRotationY(&m, q)), D3DXVECTOR3(1, 0, 0));

    D3DXMATRIX axis, z;
    D3DXVECTOR3 longZ(0, 0, 2);  // the axis is normalised
    D3DXMatrixRotationAxis(&axis, &longZ, 0.7f);
    ExpectNear(axis, *D3DXMatrixRotationZ(&z, 0.7f));

    // Roll, then pitch, then yaw.
    D3DXMATRIX ypr, rx, ry, rz;
    // The arguments are yaw about y, pitch about x and roll about z, which is not the order in
    // which they are applied.
    D3DXMatrixRotationYawPitchRoll(&ypr, 0.3f, 0.5f, 0.7f);
    D3DXMatrixRotationX(&rx, 0.5f);
    D3DXMatrixRotationY(&ry, 0.3f);
    D3DXMatrixRotationZ(&rz, 0.7f);
    // With row vectors the leftmost factor acts first, so the roll stands on the left.
    ExpectNear(ypr, rz * rx * ry);
}

TEST(D3DXMatrix, LookAtLeftHanded) {
    D3DXVECTOR3 eye(0, 0, -10), at(0, 0, 0), up(0, 1, 0);
    D3DXMATRIX v;
    D3DXMatrixLookAtLH(&v, &eye, &at, &up);
    // The eye looks along +z, so the axes stay as they are and the world just moves 10 forward.
    ExpectNear(v, D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 10, 1));

    // From +x looking at the origin: +z lies to the right, the origin 10 ahead.
    D3DXVECTOR3 side(10, 0, 0);
    D3DXMatrixLookAtLH(&v, &side, &at, &up);
    // Looking along -x with y up, the right-hand axis is up cross forward = +z. The point's z of 5
    // therefore becomes its x in view space.
    ExpectNear(Coord(D3DXVECTOR3(0, 0, 5), v), D3DXVECTOR3(5, 0, 10));
    ExpectNear(Coord(D3DXVECTOR3(0, 3, 0), v), D3DXVECTOR3(0, 3, 10));
}

TEST(D3DXMatrix, ProjectionsMapDepthToZeroOne) {
    D3DXMATRIX p;
    D3DXMatrixPerspectiveFovLH(&p, D3DX_PI / 2, 2.0f, 1.0f, 101.0f);
    // A vertical angle of 90 degrees gives a y scale of 1, and the aspect of 2 halves it for x.
    // The depth scale is 101 / (101 - 1) = 1.01.
    ExpectNear(p, D3DXMATRIX(0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1.01f, 1, 0, 0, -1.01f, 0));
    ExpectNear(Coord(D3DXVECTOR3(0, 0, 1), p), D3DXVECTOR3(0, 0, 0));
    ExpectNear(Coord(D3DXVECTOR3(0, 0, 101), p), D3DXVECTOR3(0, 0, 1));
    // Depth is not linear: at z = 2 it is (2 * 1.01 - 1.01) / 2 = 0.505, already past the middle
    // of the range although the far plane is at 101.
    ExpectNear(Coord(D3DXVECTOR3(2, 1, 2), p), D3DXVECTOR3(0.5f, 0.5f, 0.505f));

    D3DXMATRIX o;
    D3DXMatrixOrthoLH(&o, 512, 512, 1, 1000);
    // A volume 512 wide and high reaches 256 to either side of the centre, so this point is a
    // corner of the near plane.
    ExpectNear(Coord(D3DXVECTOR3(256, -256, 1), o), D3DXVECTOR3(1, -1, 0));
    ExpectNear(Coord(D3DXVECTOR3(0, 0, 1000), o), D3DXVECTOR3(0, 0, 1));

    // Passing the bottom (600) ahead of the top (0) is what turns y over, so the screen's top left
    // corner lands at (-1, 1).
    D3DXMatrixOrthoOffCenterLH(&o, 0, 800, 600, 0, 0, 1);  // screen pixels, y down
    ExpectNear(Coord(D3DXVECTOR3(0, 0, 0), o), D3DXVECTOR3(-1, 1, 0));
    ExpectNear(Coord(D3DXVECTOR3(800, 600, 1), o), D3DXVECTOR3(1, -1, 1));
}

TEST(D3DXQuaternion, MatchesTheMatrixBuilders) {
    // Not of unit length, so both the quaternion and the matrix builder have to normalise it.
    D3DXVECTOR3 axis(1, 2, 3);
    D3DXQUATERNION q;
    D3DXQuaternionRotationAxis(&q, &axis, 0.9f);
    D3DXMATRIX fromQ, fromAxis;
    D3DXMatrixRotationQuaternion(&fromQ, &q);
    ExpectNear(fromQ, *D3DXMatrixRotationAxis(&fromAxis, &axis, 0.9f));

    // Multiply(a, b) is a followed by b.
    D3DXVECTOR3 ax(1, 0, 0), az(0, 0, 1);
    D3DXQUATERNION a, b, ab;
    D3DXQuaternionRotationAxis(&a, &ax, 0.4f);
    D3DXQuaternionRotationAxis(&b, &az, 1.1f);
    D3DXQuaternionMultiply(&ab, &a, &b);
    D3DXMATRIX ma, mb, mab;
    D3DXMatrixRotationQuaternion(&ma, &a);
    D3DXMatrixRotationQuaternion(&mb, &b);
    D3DXMatrixRotationQuaternion(&mab, &ab);
    // The quaternion product composes in the same order as the matrix product, so the two forms
    // can be swapped without reversing the factors.
    ExpectNear(mab, ma * mb);
    EXPECT_EQ(a * b, ab);

    D3DXQUATERNION ypr;
    D3DXMATRIX mypr;
    D3DXQuaternionRotationYawPitchRoll(&ypr, 0.3f, 0.5f, 0.7f);
    D3DXMatrixRotationQuaternion(&fromQ, &ypr);
    ExpectNear(fromQ, *D3DXMatrixRotationYawPitchRoll(&mypr, 0.3f, 0.5f, 0.7f));
}

TEST(D3DXQuaternion, FromMatrixCoversEveryBranch) {
    // Small angles (positive trace) and half turns about each axis (the three other branches).
    struct Case {
        D3DXVECTOR3 axis;
        float angle;
    };
    // The trace of a rotation is 1 + 2 * cos(angle), so it is -1 for a half turn and the largest
    // diagonal element selects the branch. The axis (1, 1, 0) makes x and y tie, and (-1, 2, 5)
    // has z as the largest with signs mixed.
    const Case cases[] = {{{0, 1, 0}, 0.3f},    {{1, 0, 0}, D3DX_PI}, {{0, 1, 0}, D3DX_PI},
                          {{0, 0, 1}, D3DX_PI}, {{1, 1, 0}, 3.0f},    {{-1, 2, 5}, 2.5f}};
    for (const auto& c : cases) {
        D3DXMATRIX m, back;
        D3DXMatrixRotationAxis(&m, &c.axis, c.angle);
        D3DXQUATERNION q;
        D3DXQuaternionRotationMatrix(&q, &m);
        EXPECT_NEAR(D3DXQuaternionLength(&q), 1.0f, 1e-5f);
        // Matrices are compared and not quaternions, because q and -q stand for the same rotation.
        ExpectNear(*D3DXMatrixRotationQuaternion(&back, &q), m, 1e-5f);
    }
}

TEST(D3DXQuaternion, SlerpEndpointsAndMidpoint) {
    D3DXQUATERNION id, quarter, out;
    D3DXQuaternionIdentity(&id);
    D3DXVECTOR3 z(0, 0, 1);
    D3DXQuaternionRotationAxis(&quarter, &z, D3DX_PI / 2);
    D3DXQuaternionSlerp(&out, &id, &quarter, 0);
    // At 0 the result must be the first input exactly, without rounding.
    EXPECT_EQ(out, id);
    D3DXQuaternionSlerp(&out, &id, &quarter, 1);
    EXPECT_NEAR(out.z, quarter.z, 1e-6f);
    EXPECT_NEAR(out.w, quarter.w, 1e-6f);
    D3DXQuaternionSlerp(&out, &id, &quarter, 0.5f);
    D3DXQUATERNION eighth;
    D3DXQuaternionRotationAxis(&eighth, &z, D3DX_PI / 4);
    EXPECT_NEAR(out.z, eighth.z, 1e-6f);
    EXPECT_NEAR(out.w, eighth.w, 1e-6f);

    // The same rotation with the opposite sign: the short way round, still 45 degrees.
    D3DXQUATERNION negated = -quarter;
    D3DXQuaternionSlerp(&out, &id, &negated, 0.5f);
    // The result keeps the sign of the first input, so it can be compared with eighth directly.
    EXPECT_NEAR(out.z, eighth.z, 1e-6f);
    EXPECT_NEAR(out.w, eighth.w, 1e-6f);
    D3DXQuaternionSlerp(&out, &quarter, &quarter, 0.3f);  // equal ends: no division by sin 0
    EXPECT_NEAR(out.z, quarter.z, 1e-6f);
}

TEST(D3DXIntersect, TriangleHitsAndMisses) {
    // A right triangle in the plane z = 0. A hit lies at p0 + u * (p1 - p0) + v * (p2 - p0), so
    // here u and v are simply its x and y.
    const D3DXVECTOR3 p0(0, 0, 0), p1(1, 0, 0), p2(0, 1, 0);
    struct Case {
        const char* name;
        D3DXVECTOR3 pos, dir;
        bool hit;
        float u, v, dist;
    };
    // The distance counts in lengths of dir, which is not normalised: one unit away with a
    // direction of length 2 gives 0.5. Back faces and points on an edge (u + v = 1) count as hits;
    // u + v = 1.6, a negative u or a negative distance are misses.
    const Case cases[] = {
        {"front", {0.25f, 0.5f, -1}, {0, 0, 2}, true, 0.25f, 0.5f, 0.5f},
        {"back face", {0.25f, 0.25f, 1}, {0, 0, -1}, true, 0.25f, 0.25f, 1},
        {"on an edge", {0.5f, 0.5f, -1}, {0, 0, 1}, true, 0.5f, 0.5f, 1},
        {"beyond the hypotenuse", {0.8f, 0.8f, -1}, {0, 0, 1}, false, 0, 0, 0},
        {"left of the triangle", {-0.1f, 0.5f, -1}, {0, 0, 1}, false, 0, 0, 0},
        {"behind the origin", {0.25f, 0.25f, 1}, {0, 0, 1}, false, 0, 0, 0},
        {"parallel", {0.25f, 0.25f, 0}, {1, 0, 0}, false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting at -1, a value no hit in the table produces, shows up an output that was never
        // written.
        float u = -1, v = -1, dist = -1;
        EXPECT_EQ(D3DXIntersectTri(&p0, &p1, &p2, &c.pos, &c.dir, &u, &v, &dist), c.hit);
        if (c.hit) {
            EXPECT_NEAR(u, c.u, kEps);
            EXPECT_NEAR(v, c.v, kEps);
            EXPECT_NEAR(dist, c.dist, kEps);
        }
    }
}

TEST(D3DXVector, PlanesAndVectorHelpers) {
    D3DXVECTOR3 a(0, 0, 3), b(1, 0, 3), c(0, 1, 3);
    D3DXPLANE p;
    D3DXPlaneFromPoints(&p, &a, &b, &c);
    // The normal is (b - a) cross (c - a) = (0, 0, 1), and the last term is -3 because the plane
    // lies at z = 3.
    EXPECT_EQ(p, D3DXPLANE(0, 0, 1, -3));
    D3DXVECTOR3 above(5, 5, 7);
    // With a unit normal this is the signed distance: 7 - 3 = 4, on the side the normal points to.
    EXPECT_FLOAT_EQ(D3DXPlaneDotCoord(&p, &above), 4);
    D3DXVECTOR3 from(1, 1, 0), to(1, 1, 6), hit;
    ASSERT_NE(D3DXPlaneIntersectLine(&hit, &p, &from, &to), nullptr);
    ExpectNear(hit, D3DXVECTOR3(1, 1, 3));

    D3DXVECTOR3 zero(0, 0, 0), n;
    // A zero vector has no direction; it comes back as zero rather than as a division by zero.
    EXPECT_EQ(*D3DXVec3Normalize(&n, &zero), zero);
    D3DXVECTOR3 v(3, 0, 4);
    EXPECT_FLOAT_EQ(D3DXVec3Length(&v), 5);
    ExpectNear(*D3DXVec3Normalize(&n, &v), D3DXVECTOR3(0.6f, 0, 0.8f));
    D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0), z;
    EXPECT_EQ(*D3DXVec3Cross(&z, &x, &y), D3DXVECTOR3(0, 0, 1));
    EXPECT_FLOAT_EQ(D3DXVec3Dot(&v, &x), 3);
    D3DXVECTOR3 mid;
    ExpectNear(*D3DXVec3Lerp(&mid, &x, &v, 0.5f), D3DXVECTOR3(2, 0, 2));
    EXPECT_EQ(2.0f * x + y - x, D3DXVECTOR3(1, 1, 0));

    // TransformCoord divides by w: a perspective-like matrix with w = z.
    D3DXMATRIX w(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0);
    ExpectNear(Coord(D3DXVECTOR3(4, 2, 2), w), D3DXVECTOR3(2, 1, 1));
}
