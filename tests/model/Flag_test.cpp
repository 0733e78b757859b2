// Map flags: the record, the grid it builds, the kinds, stepping, the pole and the drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "DrawTestData.h"
#include "core/IndexBuffer.h"
#include "core/VertexBuffer.h"
#include "model/CFlag.h"
#include "world/map/MapFile.h"

using namespace drawtest;

namespace {

// A flat lattice of columns x rows at unit spacing in z = 0 below y = 0, written scrambled.
FlagRecord Lattice(int kind, int columns, int rows, int triangles, int extraVertices = 0) {
    // Vertices past columns x rows continue the lattice in further rows below it, which lets a
    // test add a partial row.
    FlagRecord rec;
    rec.kind = kind;
    rec.columnsMinusOne = static_cast<uint8_t>(columns - 1);
    rec.triangleCount = triangles;
    const int n = columns * rows + extraVertices;
    for (int k = 0; k < n; ++k) {
        // Visits each index once as long as n is not a multiple of 37. With n = 16 the order
        // starts 3, 8, 13, 2.
        const int i = (k * 37 + 3) % n;  // any order
        const int r = i / columns, c = i % columns;
        rec.vertices.push_back({float(c), float(-r), 0, float(c) / columns, float(r) / rows});
    }
    return rec;
}

bool Load(CFlag& f, const FlagRecord& rec) {
    const std::vector<uint8_t> b = FlagRecordBytes(rec);
    MapFileReader r(b.data(), b.size());
    // Also demands that the reader is at the end, so a record that loads but leaves bytes behind
    // counts as a failure.
    return f.LoadFromMap(r) && r.Remaining() == 0;
}

// Stands in for the flag's random source and returns the lower bound, giving the weakest gust;
// MostRandom returns the upper bound for the strongest.
int NoRandom(int a, int) {
    return a;
}
int MostRandom(int, int b) {
    return b;
}

// Compares exactly, without a tolerance: a pinned node must keep its loaded position bit for bit,
// and the smallest drift counts as movement.
bool Still(const CFlag& f, int row, int column) {
    const ClothParticle& p = f.Node(row, column);
    const float* rest = f.rest[row * f.Columns() + column];
    return p.x == rest[0] && p.y == rest[1] && p.z == rest[2];
}

}  // namespace

TEST(FlagTest, RecordIsReadInFullAndTheNextRecordFollows) {
    for (int n : {0, 1, 12, 56}) {
        // For n = 0 the lattice is built with one vertex, which the resize below then removes.
        FlagRecord rec = Lattice(2, 1, 1, 0, n - 1 + (n == 0));
        rec.vertices.resize(static_cast<size_t>(n));
        rec.textureId = 7;
        rec.placement[12] = 5.0f;
        std::vector<uint8_t> b = FlagRecordBytes(rec);
        // 81 fixed bytes plus five floats per vertex: 12 vertices make 321 bytes.
        ASSERT_EQ(b.size(), 81u + 20u * n);
        b.push_back(0xAB);  // the next map record
        MapFileReader r(b.data(), b.size());
        CFlag f;
        ASSERT_TRUE(f.LoadFromMap(r));
        EXPECT_EQ(r.Position(), 81u + 20u * n);
        EXPECT_EQ(f.placement[12], 5.0f);
    }
}

TEST(FlagTest, GridMassesSpringsAndOrder) {
    // 4 x 3: 29 springs and masses 100 / 12 x w / 3.
    CFlag f;
    ASSERT_TRUE(Load(f, Lattice(0, 4, 3, 12)));
    EXPECT_EQ(f.Columns(), 4);
    EXPECT_EQ(f.Rows(), 3);
    // 9 springs along the rows, 8 down the columns and 12 diagonals, two for each of the 6 cells.
    EXPECT_EQ(f.springCount, 29);
    EXPECT_EQ(f.DrawTriangleCount(), 12);
    // The weight w scales a third of one triangle's share of the total 100. A corner with w = 1
    // weighs about 2.78 and an inner node with w = 6 about 16.67. The side nodes of the middle row
    // also have weight 6, unlike the 3 of the top and bottom edges.
    const struct {
        int row, column;
        float w;
    } masses[] = {{0, 0, 1}, {0, 3, 2}, {2, 0, 2}, {2, 3, 1}, {0, 1, 3}, {2, 2, 3},
                  {1, 0, 6}, {1, 3, 6}, {1, 1, 6}};
    for (const auto& m : masses) {
        const ClothParticle& p = f.Node(m.row, m.column);
        EXPECT_FLOAT_EQ(p.mass, 100.0f / 12.0f * m.w / 3.0f) << m.row << "," << m.column;
        EXPECT_FLOAT_EQ(p.inverseMass, 1.0f / p.mass);
    }
    // Scrambled input comes out row by row from the highest y, each row from the lowest x.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c) {
            EXPECT_EQ(f.Node(r, c).x, float(c));
            EXPECT_EQ(f.Node(r, c).y, float(-r));
        }
    // Kind 0 pins nothing.
    for (int i = 0; i < f.NodeCount(); ++i)
        EXPECT_EQ(f.nodes[i].pinned, 0);
}

TEST(FlagTest, KindsPinTheirEdgesAndSetTheirSprings) {
    // Kind 3 hangs from both sides with weaker gravity and stiffer springs. Kind 9 covers a value
    // outside the known kinds: it pins nothing and takes the common settings.
    const struct {
        int kind;
        float gravity, structural, shear;
        bool left, right, top;
    } cases[] = {
        {1, -32.174f, 500, 600, true, false, false},
        {2, -32.174f, 500, 600, false, false, true},
        {3, -10.174f, 900, 1000, true, true, false},
        {4, -32.174f, 500, 600, false, false, true},
        {9, -32.174f, 500, 600, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        CFlag f;
        ASSERT_TRUE(Load(f, Lattice(c.kind, 4, 4, 18)));
        f.random = MostRandom;
        EXPECT_EQ(f.Rows(), 4);
        EXPECT_EQ(f.DrawTriangleCount(), 18);
        EXPECT_EQ(f.springCount, 42);
        EXPECT_FLOAT_EQ(f.gravity, c.gravity);
        // Relies on the order in which springs are built: the first is structural and the third is
        // a shear spring.
        EXPECT_FLOAT_EQ(f.springs[0].stiffness, c.structural);
        EXPECT_FLOAT_EQ(f.springs[2].stiffness, c.shear);
        for (int i = 0; i < 120; ++i)
            f.Step(0.016f);
        for (int r = 0; r < 4; ++r) {
            // Checked in both directions: pinned nodes must not have moved, and free ones must
            // have. The two top corners stay still for the top-hung kinds even though their side
            // columns are free.
            EXPECT_EQ(Still(f, r, 0), c.left || (c.top && r == 0)) << r;
            EXPECT_EQ(Still(f, r, 3), c.right || (c.top && r == 0)) << r;
        }
        EXPECT_EQ(Still(f, 0, 1), c.top);
        EXPECT_FALSE(Still(f, 3, 1));  // a free node in the lowest row moves
        for (int i = 0; i < f.NodeCount(); ++i)
            EXPECT_TRUE(std::isfinite(f.nodes[i].x) && std::isfinite(f.nodes[i].y));
    }
}

TEST(FlagTest, SagAndWind) {
    // Both-sides cloth sags less than a top-hung one would under the full gravity: its free
    // middle node stays above where the same grid with kind 1's gravity would hang.
    auto sag = [](float gravity) {
        CFlag f;
        EXPECT_TRUE(Load(f, Lattice(3, 4, 4, 18)));
        // Set after loading, because loading picks the gravity from the kind.
        f.gravity = gravity;
        f.random = NoRandom;
        for (int i = 0; i < 400; ++i)
            f.Step(0.016f);
        // Positive when the node has dropped, since y points up.
        return f.rest[1 * 4 + 1][1] - f.Node(1, 1).y;
    };
    EXPECT_GT(sag(-32.174f), sag(-10.174f));
    EXPECT_GT(sag(-10.174f), 0.0f);

    // The gust: direction (10, 0, 1) normalised times the largest strength, in the flag's own
    // space; a quarter turn about y moves the world's x wind onto the flag's z.
    CFlag f;
    ASSERT_TRUE(Load(f, Lattice(2, 2, 2, 2)));
    f.random = MostRandom;
    f.ComputeForces();
    // About 99.5. The cloth is still at rest, so the springs add nothing and only wind and gravity
    // show; the wind has no y part, which leaves gravity alone in force[1].
    EXPECT_NEAR(f.Node(1, 0).force[0], 100.0f * 10 / std::sqrt(101.0f), 1e-3f);
    EXPECT_FLOAT_EQ(f.Node(1, 0).force[1], f.Node(1, 0).mass * -32.174f);
    EXPECT_EQ(f.Node(0, 0).force[0], 0.0f);
    // The last row is a translation, which must not affect the wind because that is a direction.
    // The first call left about 9.95 in force[2], so the check below also shows that forces are
    // recomputed and not added up. fabs accepts either sense of the turn.
    const float quarter[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 5, 6, 7, 1};
    std::copy(quarter, quarter + 16, f.placement);
    f.ComputeForces();
    EXPECT_NEAR(std::fabs(f.Node(1, 0).force[2]), 100.0f * 10 / std::sqrt(101.0f), 1e-3f);
}

TEST(FlagTest, PoleWrapsTheFreeNodesAroundIt) {
    // The pole is a cylinder of radius 1 around the flag's own y axis. A node inside is moved
    // straight out to the surface at the same height: x = 0.5 becomes 1, and z = -0.25 becomes -1.
    const struct {
        float x, y, z;
        float ex, ey, ez;
    } cases[] = {
        {0.5f, 2, 0, 1, 2, 0},   // pushed out to the pole's radius
        {0, 2, 0, 0, 2, 0},      // on the axis: no direction to push
        {0, 2, -0.25f, 0, 2, -1},
        {3, 2, 0, 3, 2, 0},      // outside: untouched
    };
    for (const auto& c : cases) {
        CFlag f;
        ASSERT_TRUE(Load(f, Lattice(4, 2, 2, 2)));
        ClothParticle& p = f.Node(1, 0);
        p.x = c.x, p.y = c.y, p.z = c.z;
        p.velocity[0] = 3.0f;
        if (f.FindPoleHits() > 0)
            f.ApplyPoleHits();
        EXPECT_FLOAT_EQ(p.x, c.ex);
        EXPECT_FLOAT_EQ(p.y, c.ey);
        EXPECT_FLOAT_EQ(p.z, c.ez);
        // A node exactly on the axis stays where it is but still counts as a hit, so it loses its
        // velocity.
        const bool hit = c.x * c.x + c.z * c.z < 1.0f;
        EXPECT_EQ(p.velocity[0], hit ? 0.0f : 3.0f);
        // The pinned top row is never pushed, though (0, 0, 0) lies on the axis.
        EXPECT_TRUE(Still(f, 0, 0));
    }
}

TEST(FlagTest, OversizedAndShortRecordsStayBounded) {
    // The grid keeps whole rows only, within 8 columns, 11 rows and 56 nodes; more than 8 columns
    // give no grid. The drawn triangles are the record's count, held between 0 and 2 x (columns -
    // 1) x (rows - 1). So 8 x 8 is cut to 8 x 7 with 2 x 7 x 6 = 84 triangles, and 2 x 20 to 2 x
    // 11 with 20.
    const struct {
        const char* what;
        FlagRecord rec;
        int nodes, triangles;
    } cases[] = {
        {"count not a multiple of the columns", Lattice(2, 3, 3, 8, 2), 9, 8},
        {"more than 56 vertices", Lattice(2, 8, 8, 98), 56, 84},
        {"more than 84 triangles", Lattice(2, 8, 7, 200), 56, 84},
        {"more than 11 rows", Lattice(2, 2, 20, 38), 22, 20},
        {"more than 8 columns", Lattice(2, 9, 2, 16), 0, 0},
        {"fewer triangles than the grid", Lattice(2, 3, 3, 3), 9, 3},
        {"no triangles", Lattice(2, 3, 3, 0), 9, 0},
        {"negative triangles", Lattice(2, 3, 3, -5), 9, 0},
        {"one column", Lattice(2, 1, 4, 2), 4, 0},
        {"fewer vertices than columns", Lattice(2, 4, 0, 2, 3), 0, 0},
    };
    // Loading and stepping work without a device, as the tests above do; Render needs this one.
    // Declared first so that it outlives the flags.
    DrawFixture fx;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CFlag f;
        f.random = MostRandom;
        ASSERT_TRUE(Load(f, c.rec));  // consumed in full
        EXPECT_EQ(f.NodeCount(), c.nodes);
        EXPECT_EQ(f.DrawTriangleCount(), c.triangles);
        // For an empty grid this demands an empty index list, since no index is below 0.
        for (uint16_t i : f.indices)
            EXPECT_LT(i, f.NodeCount());
        for (const ClothSpring& s : f.springs)
            EXPECT_LT(s.rowB * f.Columns() + s.columnB, f.NodeCount());
        for (int i = 0; i < 50; ++i)
            f.Step(0.016f);
        for (int i = 0; i < f.NodeCount(); ++i)
            EXPECT_TRUE(std::isfinite(f.nodes[i].x) && std::isfinite(f.nodes[i].y));
        platform::gfx::D3DXMATRIX m;
        platform::gfx::D3DXMatrixIdentity(&m);
        fx.ClearLog();
        // Render reports whether it drew, and the log must agree: a single draw call or none.
        EXPECT_EQ(f.Render(m), c.nodes > 0 && c.triangles > 0);
        EXPECT_EQ(fx.CountPrefix("DrawIndexedPrimitive"), c.nodes > 0 && c.triangles > 0 ? 1 : 0);
    }
    // A record whose counts run past the file fails without reading past it.
    for (int32_t n : {3, 1000, 0x7FFFFFFF, -1}) {
        FlagRecord rec = Lattice(2, 3, 1, 2);
        rec.vertexCountField = n;
        std::vector<uint8_t> b = FlagRecordBytes(rec);
        // The full record is 81 + 3 x 20 = 141 bytes. The first cut leaves it one byte short; the
        // others are shorter than the fixed part alone.
        for (size_t cut : {b.size() - 1, size_t{13}, size_t{5}}) {
            MapFileReader r(b.data(), cut);
            CFlag f;
            EXPECT_FALSE(f.LoadFromMap(r)) << n << " " << cut;
        }
    }
}

TEST(FlagTest, FlagsShareOneVertexBufferAndOutliveEachOther) {
    DrawFixture fx;
    platform::gfx::D3DXMATRIX m;
    platform::gfx::D3DXMatrixIdentity(&m);
    // Held by pointer so that it can be destroyed halfway through, while the second flag is still
    // alive.
    auto first = std::make_unique<CFlag>();
    CFlag second;
    ASSERT_TRUE(Load(*first, Lattice(2, 3, 3, 8)));
    ASSERT_TRUE(Load(second, Lattice(4, 4, 4, 18)));
    EXPECT_EQ(LiveFlagCount(), 2);
    rozu::cVertexBuffer* shared = FlagVertexBuffer();
    ASSERT_NE(shared, nullptr);
    EXPECT_NE(first->IndexBuffer(), second.IndexBuffer());
    EXPECT_TRUE(first->Render(m));
    first.reset();
    EXPECT_EQ(LiveFlagCount(), 1);
    // The vertex buffer must survive as long as one flag is left; index buffers belong to single
    // flags, as their counts differ.
    EXPECT_EQ(FlagVertexBuffer(), shared);
    fx.ClearLog();
    EXPECT_TRUE(second.Render(m));
    // Draws after the first flag is gone, which would fail if its destructor had taken the shared
    // buffer along.
    EXPECT_EQ(fx.CountPrefix("DrawIndexedPrimitive"), 1);
}
