// Tassels: the grid built from a record, its stepping, the shared buffers and the drawing.
#include <gtest/gtest.h>

#include <cmath>

#include "DrawTestData.h"
#include "core/IndexBuffer.h"
#include "core/VertexBuffer.h"
#include "model/Tassel.h"
#include "net/NetReader.h"

using namespace drawtest;

namespace {

// A flat lattice of columns x rows at unit spacing in z = 0, written in a scrambled order.
TasselRecord Lattice(int columns, int rows, int triangles, int extraVertices = 0,
                     float spacing = 1.0f) {
    TasselRecord rec;
    rec.columnsMinusOne = static_cast<uint8_t>(columns - 1);
    rec.triangleCount = triangles;
    // Runs from the last vertex to the first, so a loader that trusted the record's order would
    // build the grid upside down. With 4 columns, i = 6 is row 1, column 2. Extra vertices fall
    // beyond the last full row.
    for (int i = columns * rows + extraVertices - 1; i >= 0; --i) {
        const int r = i / columns, c = i % columns;
        // Spacing scales x only: y drops by one per row, and the last two values stay the plain
        // column and row even when spacing is 0.
        rec.vertices.push_back({c * spacing, float(-r), 0, float(c), float(r)});
    }
    return rec;
}

bool Load(Tassel& t, const TasselRecord& rec) {
    Bytes b;
    PutTasselRecord(b, rec);
    NetReader r(b.data(), static_cast<int>(b.size()));
    // ReadFile takes the column count and kind as arguments, so the reader must first move past
    // the record's two leading bytes.
    r.Skip(2);
    return t.ReadFile(r, rec.columnsMinusOne, rec.kind, nullptr);
}

// Replaces the tassel's random source with its lower bound, which in these tests means no wind and
// a repeatable run.
int NoRandom(int a, int) {
    return a;
}
// The upper bound gives the strongest push, with direction (10, 0, 1) before it is normalised.
int MostRandom(int, int b) {
    return b;
}

}  // namespace

TEST(TasselTest, GridNodesSpringsAndTriangles) {
    // A 4 x 3 grid: 29 springs, masses M / 12 x w / 3 with M = spacing x 5 x 0.5.
    Tassel t;
    ASSERT_TRUE(Load(t, Lattice(4, 3, 12)));
    // 3 * 3 = 9 springs along the rows, 4 * 2 = 8 down the columns and two diagonals in each of
    // the 6 quads make 29.
    EXPECT_EQ(t.springCount, 29);
    EXPECT_EQ(t.springs.size(), 29u);
    EXPECT_EQ(t.DrawTriangleCount(), 12);
    const float share = 2.5f / 12.0f;
    // The weight w depends on the node's place: 1 or 2 at the corners, 3 further along the top and
    // bottom rows, 6 in the middle row, its first column included. Node (1, 0) weighs 2.5 / 12 * 6
    // / 3 = 0.4167.
    const struct {
        int row, column;
        float w;
    } masses[] = {{0, 0, 1}, {0, 3, 2}, {2, 0, 2}, {2, 3, 1}, {0, 1, 3}, {2, 2, 3}, {1, 0, 6},
                  {1, 2, 6}};
    for (const auto& m : masses) {
        const ClothParticle& p = t.Node(m.row, m.column);
        EXPECT_FLOAT_EQ(p.mass, share * m.w / 3.0f) << m.row << "," << m.column;
        EXPECT_EQ(p.pinned, m.row == 0 ? 1 : 0);
        EXPECT_FLOAT_EQ(p.x, float(m.column));
        EXPECT_FLOAT_EQ(p.y, float(-m.row));
    }
    // Springs in visiting order: (0,0)-(0,1), (0,0)-(1,0), (0,0)-(1,1), then (0,1)-(0,2).
    ASSERT_GE(t.springs.size(), 4u);
    EXPECT_EQ(t.springs[2].rowB, 1);
    EXPECT_EQ(t.springs[2].columnB, 1);
    EXPECT_FLOAT_EQ(t.springs[2].stiffness, 600.0f);
    EXPECT_FLOAT_EQ(t.springs[2].restLength, std::sqrt(2.0f));
    EXPECT_EQ(t.springs[3].columnB, 2);
    // A 2 x 2 grid splits its quad from (1, 0) to (0, 1).
    Tassel q;
    ASSERT_TRUE(Load(q, Lattice(2, 2, 2)));
    // Indices are row * columns + column, so 2 is (1, 0) and 1 is (0, 1); both triangles share
    // that edge.
    EXPECT_EQ(q.triangles, (std::vector<uint16_t>{2, 1, 0, 2, 3, 1}));
}

TEST(TasselTest, FrameStepsAndSafeNormalize) {
    const struct {
        float frame;
        int steps;
        float step;
    } cases[] = {{0.010f, 1, 0.010f}, {0.040f, 3, 0.016f}, {0.5f, 4, 0.016f}, {0.0f, 0, 0.0f},
                 {-1.0f, 0, 0.0f},    {NAN, 0, 0.0f},      {1e30f, 4, 0.016f}};
    for (const auto& c : cases) {
        // Starts at a value no case expects, so a step length left unwritten is noticed.
        float h = -1;
        EXPECT_EQ(ClothStepCount(c.frame, &h), c.steps) << c.frame;
        EXPECT_FLOAT_EQ(h, c.step) << c.frame;
    }
    // A zero vector stays zero instead of dividing by its length. In the second row z would be
    // 0.00001 after scaling and has to come out as 0.
    const struct {
        float in[3], out[3];
    } norms[] = {{{0, 0, 0}, {0, 0, 0}}, {{3, 0, 0.00003f}, {1, 0, 0}}, {{0, -4, 3}, {0, -0.8f, 0.6f}}};
    for (const auto& n : norms) {
        float v[3] = {n.in[0], n.in[1], n.in[2]};
        SafeNormalize(v);
        for (int a = 0; a < 3; ++a)
            EXPECT_FLOAT_EQ(v[a], n.out[a]);
    }
}

TEST(TasselTest, StepsFallUnderGravityAndPinnedNodesStay) {
    Tassel t;
    ASSERT_TRUE(Load(t, Lattice(2, 3, 4)));
    t.random = NoRandom;
    // From rest the springs are at their length, so a free node only falls: y + g h^2.
    t.StepOnce(0.010f);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c) {
            const ClothParticle& p = t.Node(r, c);
            // One step of 0.01 s moves a free node by 32.174 * 0.0001 = 0.0032, so row 1 goes from
            // -1 to about -1.0032.
            const float expect = r == 0 ? 0.0f : float(-r) - 32.174f * 0.0001f;
            EXPECT_FLOAT_EQ(p.y, expect) << r << "," << c;
            EXPECT_FLOAT_EQ(p.x, float(c));
        }
    // Many frames later the top row has not moved at all and every node is finite.
    for (int i = 0; i < 300; ++i)
        t.Advance(0.040f);
    t.CopyToVertices();
    for (int i = 0; i < t.NodeCount(); ++i) {
        EXPECT_TRUE(std::isfinite(t.nodes[i].x) && std::isfinite(t.nodes[i].y));
        // With two columns the first two nodes are the pinned top row. They are compared exactly,
        // since a pinned node must not move even by rounding.
        if (i < 2) {
            EXPECT_EQ(t.nodes[i].x, float(i));
            EXPECT_EQ(t.nodes[i].y, 0.0f);
        }
        // The grid's vertices take the stepped positions through CopyToVertices, so they are
        // compared after that call.
        EXPECT_EQ(t.grid[size_t(i)].y, t.nodes[i].y);
    }
    EXPECT_LT(t.Node(2, 0).y, -2.0f);  // hangs lower than it was laid out
}

// A strength of 100 along (10, 0, 1) / sqrt(101) gives 99.50 in x and 9.95 in z. Gravity is
// checked in every row, so a NaN or negative strength may remove the wind but not the weight.
TEST(TasselTest, WindPushesFreeNodesInTheTasselsOwnSpace) {
    const struct {
        float windStrength;
        int (*random)(int, int);
        float fx, fz;
    } cases[] = {
        {100.0f, MostRandom, 100.0f * 10 / std::sqrt(101.0f), 100.0f / std::sqrt(101.0f)},
        {100.0f, NoRandom, 0, 0},
        {NAN, MostRandom, 0, 0},  // a broken strength blows no wind
        {-5.0f, MostRandom, 0, 0},
    };
    for (const auto& c : cases) {
        Tassel t;
        ASSERT_TRUE(Load(t, Lattice(2, 2, 2)));
        t.windStrength = c.windStrength;
        t.random = c.random;
        t.ComputeForces();
        const ClothParticle& free = t.Node(1, 0);
        EXPECT_NEAR(free.force[0], c.fx, 1e-3f);
        EXPECT_NEAR(free.force[2], c.fz, 1e-3f);
        EXPECT_FLOAT_EQ(free.force[1], free.mass * -32.174f);
        EXPECT_EQ(t.Node(0, 0).force[0], 0.0f);  // pinned: no force
    }
    // Turned a quarter about y, the world's x wind pushes along the tassel's z.
    Tassel t;
    ASSERT_TRUE(Load(t, Lattice(2, 2, 2)));
    // The rotation sends x to -z and z to x; the translation 5, 6, 7 is there to show that
    // position does not change a wind direction.
    const float quarter[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 5, 6, 7, 1};
    std::copy(quarter, quarter + 16, t.placement);
    t.random = MostRandom;
    t.ComputeForces();
    // Only the size is compared, so the sign of the turn is left open.
    EXPECT_NEAR(std::fabs(t.Node(1, 0).force[2]), 100.0f * 10 / std::sqrt(101.0f), 1e-3f);
}

// Whatever the record claims, node and triangle counts are cut to whole rows and to the grid. A 2
// x 3 lattice has two quads, so 100 claimed triangles become 4, and a seventh vertex is dropped.
// The largest grid has 7 * 10 * 2 = 140 triangles.
TEST(TasselTest, MalformedRecordsStayBounded) {
    const struct {
        const char* what;
        TasselRecord rec;
        int nodes, triangles;
    } cases[] = {
        {"count not a multiple of the columns", Lattice(2, 3, 4, 1), 6, 4},
        {"no triangles", Lattice(2, 3, 0), 6, 0},
        {"more triangles than the grid", Lattice(2, 3, 100), 6, 4},
        {"fewer triangles than the grid", Lattice(2, 3, 1), 6, 1},
        {"all vertices on one spot", Lattice(2, 3, 4, 0, 0.0f), 6, 4},
        {"one column", Lattice(1, 4, 2), 4, 0},
        {"fewer vertices than columns", Lattice(3, 0, 2, 2), 0, 0},
        {"the largest grid", Lattice(8, 11, 140), 88, 140},
    };
    // The fixture supplies the pools; without them Draw would return false for each record.
    DrawFixture f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Tassel t;
        t.random = MostRandom;
        ASSERT_TRUE(Load(t, c.rec));
        EXPECT_EQ(t.NodeCount(), c.nodes);
        EXPECT_EQ(t.DrawTriangleCount(), c.triangles);
        for (uint16_t i : t.triangles)
            EXPECT_LT(i, t.NodeCount());
        // The far end of each spring must be a real node. A diagonal running left from column 0
        // would show up as a negative column.
        for (const ClothSpring& s : t.springs) {
            EXPECT_LT(s.rowB * t.Columns() + s.columnB, t.NodeCount());
            EXPECT_GE(s.columnB, 0);
        }
        for (int i = 0; i < 50; ++i)
            t.Advance(0.040f);
        for (int i = 0; i < t.NodeCount(); ++i)
            EXPECT_TRUE(std::isfinite(t.nodes[i].x) && std::isfinite(t.nodes[i].y) &&
                        std::isfinite(t.nodes[i].z));
        f.ClearLog();
        EXPECT_EQ(t.Draw(), c.nodes > 0 && c.triangles > 0);
        EXPECT_EQ(f.CountPrefix("DrawIndexedPrimitive"), c.nodes > 0 && c.triangles > 0 ? 1 : 0);
    }
    // The largest grid's light nodes are stepped in finer steps and really hang; springs far
    // too stiff for the finest split send the tassel back to its rest pose, not to infinity.
    Tassel big;
    ASSERT_TRUE(Load(big, Lattice(8, 11, 140)));
    big.random = NoRandom;
    // Light nodes with stiff springs need a smaller step to stay stable, so one 0.016 s step is
    // split, though never beyond the limit.
    EXPECT_GT(big.Substeps(0.016f), 1);
    EXPECT_LE(big.Substeps(0.016f), kClothMaxSubsteps);
    for (int i = 0; i < 20; ++i)
        big.Advance(0.016f);
    // The bottom row was laid out at y = -10, so it must have sagged below that.
    EXPECT_LT(big.Node(10, 3).y, -10.0f);
    Tassel stiff;
    ASSERT_TRUE(Load(stiff, Lattice(2, 3, 4)));
    for (ClothSpring& sp : stiff.springs)
        sp.stiffness = 1e12f;
    // Springs at rest length give no force however stiff they are, so one node is pulled aside to
    // set them off.
    stiff.Node(2, 1).x += 0.5f;
    for (int i = 0; i < 10; ++i)
        stiff.Advance(0.016f);
    // Exact values: the node is back at its laid-out place, not merely near it.
    EXPECT_EQ(stiff.Node(2, 1).x, 1.0f);
    EXPECT_EQ(stiff.Node(2, 1).y, -2.0f);
    // Nine columns or twelve rows are refused outright.
    Tassel wide, tall;
    EXPECT_FALSE(Load(wide, Lattice(9, 2, 2)));
    EXPECT_FALSE(Load(tall, Lattice(2, 12, 2)));
}

TEST(TasselTest, SharedBuffersAreMadeOnceAndFedByTheDraw) {
    DrawFixture f;
    f.ClearLog();
    Tassel first;
    Tassel second;
    // Both tassels are alive here, yet each buffer was made once. 840 bytes hold 420 16-bit
    // indices, the 140 triangles of the largest grid.
    EXPECT_EQ(f.CountPrefix("CreateVertexBuffer 5632 "), 1);
    EXPECT_EQ(f.CountPrefix("CreateIndexBuffer 840"), 1);
    rozu::cVertexBuffer* vb = TasselVertexBuffer();
    ASSERT_NE(vb, nullptr);
    EXPECT_EQ(vb->VertexCount(), kTasselBufferVertices);
    EXPECT_EQ(vb->Fvf(), kClothDrawFvf);
    rozu::cVertexBuffer* found = f.pools.vertexBufferPool.FindResource("ClothVBTassel");
    EXPECT_EQ(found, vb);
    // The lookup by name hands out a counted reference, which has to be given back or the buffer
    // would outlive its owners.
    found->Release();
    ASSERT_NE(TasselIndexBuffer(), nullptr);

    ASSERT_TRUE(Load(first, Lattice(2, 3, 4)));
    std::vector<ClothDrawVertex> verts;
    first.BuildDrawVertices(verts);
    ASSERT_EQ(verts.size(), 6u);
    for (const ClothDrawVertex& v : verts) {  // a flat strip faces +z
        EXPECT_FLOAT_EQ(v.nz, 1.0f);
        EXPECT_EQ(v.nx, 0.0f);
    }
    // Vertex 5 is row 2, column 1 of the two-column strip.
    EXPECT_FLOAT_EQ(verts[5].x, 1.0f);
    EXPECT_FLOAT_EQ(verts[5].v, 2.0f);
    f.ClearLog();
    ASSERT_TRUE(first.Draw());
    EXPECT_EQ(f.Count("SetFVF 0x112"), 1);
    EXPECT_EQ(f.CountPrefix("DrawIndexedPrimitive TRIANGLELIST count=4"), 1);
    // Drawing fills the shared buffers and makes no new one.
    EXPECT_EQ(f.CountPrefix("CreateVertexBuffer"), 0);
}

// No DrawFixture is made here, so there are no pools. Loading still works, because it does not
// depend on the shared buffers.
TEST(TasselTest, WithoutPoolsNothingIsMadeOrDrawn) {
    Tassel t;
    ASSERT_TRUE(Load(t, Lattice(2, 3, 4)));
    EXPECT_EQ(TasselVertexBuffer(), nullptr);
    EXPECT_FALSE(t.Draw());
}
