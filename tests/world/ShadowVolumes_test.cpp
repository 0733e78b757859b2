// The shadow volume builders: the silhouette of a closed cube, the closed shadow mesh with its
// joins, the weld tolerance, the open-mesh warning, and the two mesh files with their limits.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <unistd.h>

#include "WorldTestEnv.h"
#include "app/Startup.h"
#include "platform/base/DebugOutput.h"
#include "world/shadow/ShadowVolumes.h"

namespace {

using platform::gfx::D3DXVECTOR3;

// A unit cube of 8 corners and 12 faces wound outward (counter-clockwise seen from outside,
// so that (B - A) x (C - A) points out).
struct Cube {
    // Corner i takes x, y and z from bits 0, 1 and 2 of i, so corner 6 is (0, 1, 1) and corner 7
    // is (1, 1, 1).
    std::vector<D3DXVECTOR3> p;
    std::vector<uint16_t> f;
    Cube() {
        for (int i = 0; i < 8; ++i)
            p.emplace_back(float(i & 1), float((i >> 1) & 1), float((i >> 2) & 1));
        // A row q becomes the triangles q0 q1 q2 and q0 q2 q3, which run along their shared
        // diagonal in opposite directions, so the mesh stays closed. Each row fills six indices in
        // order; the tolerance test uses that to pick out a single side.
        const uint16_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4},
                                      {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
        for (const auto& q : quads)
            f.insert(f.end(), {q[0], q[1], q[2], q[0], q[2], q[3]});
    }
    // Vertices of 32 bytes, position first, as the mesh files hold them.
    std::vector<uint8_t> Vertices() const {
        // Only the first 12 bytes of a vertex are filled and the other 20 stay zero, so a reader
        // that ignores the stride of 32 gets wrong positions.
        std::vector<uint8_t> v(p.size() * 32, 0);
        for (size_t i = 0; i < p.size(); ++i)
            std::memcpy(&v[i * 32], &p[i], 12);
        return v;
    }
};

// The whole line has to match. Recorded output piles up from test to test, so a caller clears it
// before the build it wants to judge.
bool HasLine(const char* text) {
    const auto lines = platform::base::DebugOutputLines();
    return std::find(lines.begin(), lines.end(), std::string(text)) != lines.end();
}

// Every directed edge of the triangles has its reverse.
bool Closed(const std::vector<uint16_t>& indices) {
    // A multiset, because several triangles may run along the same directed edge; the edge then
    // needs its reverse the same number of times.
    std::multiset<std::pair<uint16_t, uint16_t>> edges;
    // An empty list passes as closed, which is why the caller also checks the number of indices.
    for (size_t t = 0; t + 2 < indices.size(); t += 3)
        for (int e = 0; e < 3; ++e)
            edges.insert({indices[t + e], indices[t + (e + 1) % 3]});
    for (const auto& e : edges)
        if (edges.count({e.second, e.first}) != edges.count(e))
            return false;
    return true;
}

TEST(ShadowVolumeTest, TheSilhouetteOfACubeLiesBetweenLitAndUnlitFaces) {
    const Cube cube;
    const auto vertices = cube.Vertices();
    ShadowSourceMesh mesh{vertices.data(), 8, 32, cube.f.data(), 12};
    const D3DXVECTOR3 light(0.1f, 1.0f, 0.2f);
    ShadowVolume volume;
    ASSERT_TRUE(volume.BuildFromMesh(mesh, light.x, light.y, light.z));
    // The edges shared by a face the test adds and one it does not, found independently.
    std::map<std::pair<int, int>, std::vector<bool>> faces;
    for (int t = 0; t < 12; ++t) {
        const D3DXVECTOR3 &a = cube.p[cube.f[t * 3]], &b = cube.p[cube.f[t * 3 + 1]],
                          &c = cube.p[cube.f[t * 3 + 2]];
        // (c - b) x (b - a) points into the cube, against the winding. Face 0, 2, 3 gives (1,0,0)
        // x (0,1,0) = (0,0,1), while that side faces -z. So "lit" here marks the faces whose
        // outward side is turned away from the light vector.
        D3DXVECTOR3 n;
        const D3DXVECTOR3 cb = c - b, ba = b - a;
        platform::gfx::D3DXVec3Cross(&n, &cb, &ba);
        const bool lit = platform::gfx::D3DXVec3Dot(&n, &light) >= 0;
        for (int e = 0; e < 3; ++e) {
            // Neighbouring faces walk a shared edge in opposite directions, so the smaller index
            // goes first to bring both under one key.
            int i0 = cube.f[t * 3 + e], i1 = cube.f[t * 3 + (e + 1) % 3];
            faces[{std::min(i0, i1), std::max(i0, i1)}].push_back(lit);
        }
    }
    // A diagonal lies between two triangles of the same plane with equal flags, so it never gets
    // into the expected set.
    std::set<std::pair<int, int>> expected, found;
    for (const auto& [edge, lit] : faces)
        if (lit.size() == 2 && lit[0] != lit[1])
            expected.insert(edge);
    for (const auto& e : volume.Edges())
        found.insert({std::min(e.first, e.second), std::max(e.first, e.second)});
    EXPECT_EQ(found, expected);
    // The light is positive on all three axes, so the three sides meeting at corner 0 count as lit
    // and the three at corner 7 do not. The border between the two groups is a ring of six edges.
    EXPECT_EQ(expected.size(), 6u);
    // Six edges of two triangles each make 36 positions. This also catches an edge listed twice,
    // which the set comparison above would hide.
    ASSERT_EQ(volume.VertexCount(), 36u);
    // Each edge: p0, p1, p0 - 40 L, p1, p1 - 40 L, p0 - 40 L.
    const D3DXVECTOR3* v = volume.Vertices();
    // The light is used at its own length, not normalised: 40 L is (4, 40, 8) here.
    EXPECT_EQ(v[2], v[0] - light * 40.0f);
    EXPECT_EQ(v[3], v[1]);
    EXPECT_EQ(v[4], v[1] - light * 40.0f);
    // Builds add up and stop before 32,000 positions.
    int builds = 1;
    while (volume.BuildFromMesh(mesh, light.x, light.y, light.z))
        ++builds;
    EXPECT_EQ(builds, 888);  // 888 x 36 = 31,968
    // The build that returns false still leaves the edges it had room for: 31,968 plus five edges
    // of 6 is 31,998, and the sixth would have reached 32,004.
    EXPECT_LE(volume.VertexCount(), kShadowVolumeMaxPositions);
    EXPECT_EQ(volume.VertexCount(), 31998u);
}

TEST(ShadowVolumeTest, TheEdgeBufferGrowsForALargerMesh) {
    const Cube cube;
    const auto vertices = cube.Vertices();
    ShadowVolume volume;
    // The first build sees one face with three edges, the second twelve faces with 36, so room
    // made for the first is too small for the second.
    ShadowSourceMesh one{vertices.data(), 8, 32, cube.f.data(), 1};
    ASSERT_TRUE(volume.BuildFromMesh(one, 0, 0, -1));
    ShadowSourceMesh all{vertices.data(), 8, 32, cube.f.data(), 12};
    volume.Clear();
    ASSERT_TRUE(volume.BuildFromMesh(all, 0.1f, 1.0f, 0.2f));
    // The light is the one from the silhouette test, so the same six edges are expected.
    EXPECT_EQ(volume.Edges().size(), 6u);
}

TEST(ShadowMeshTest, AClosedCubeGivesAClosedShadowMesh) {
    platform::base::ClearDebugOutput();
    const Cube cube;
    // Corners are shared in the input, but the result needs one vertex per side and corner so that
    // each can carry the normal of its own side. The two triangles of a side share theirs, giving
    // 4 x 6 = 24.
    const ShadowMeshGeometry g = BuildShadowMeshGeometry(cube.p, cube.f);
    EXPECT_TRUE(g.closed);
    EXPECT_FALSE(HasLine(kShadowNotClosed));
    EXPECT_EQ(g.vertices.size(), 24u) << "four corners for each of the six sides";
    EXPECT_TRUE(Closed(g.indices));
    // 12 faces, 12 edges joined by two triangles each, 8 corners closed by one triangle each.
    EXPECT_EQ(g.indices.size(), (12u + 24u + 8u) * 3u);
    for (const ShadowMeshVertex& v : g.vertices) {
        // This is the squared length, which needs no root to be compared with 1.
        const float len = v.normal[0] * v.normal[0] + v.normal[1] * v.normal[1] +
                          v.normal[2] * v.normal[2];
        EXPECT_NEAR(len, 1.0f, 1e-5f);
    }
}

TEST(ShadowMeshTest, OneTriangleIsNotClosedAndKeptAlone) {
    platform::base::ClearDebugOutput();
    // None of the three edges has a second face, so there is nothing to join: the warning is
    // written and the triangle comes back with its indices unchanged.
    const ShadowMeshGeometry g =
        BuildShadowMeshGeometry({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    EXPECT_FALSE(g.closed);
    EXPECT_TRUE(HasLine(kShadowNotClosed));
    EXPECT_EQ(g.vertices.size(), 3u);
    EXPECT_EQ(g.indices, (std::vector<uint16_t>{0, 1, 2}));
}

TEST(ShadowMeshTest, PositionsWithinTheToleranceAreOnePoint) {
    struct Case {
        float shift;
        bool closed;
    };
    // The shift is scaled by 0.999 below, so the middle case tests 0.000999, just inside the
    // limit, and float rounding near 1.0 cannot push it across. The last case tests about 0.0015,
    // clearly outside.
    for (const Case c : {Case{0.0009f, true}, Case{0.001f, true}, Case{0.0015f, false}}) {
        platform::base::ClearDebugOutput();
        Cube cube;
        // Corner 7 given twice: the faces of one side use the copy, shifted a little.
        cube.p.push_back(cube.p[7] + D3DXVECTOR3(c.shift * 0.999f, 0, 0));
        // Indices 6 to 11 are the two triangles of the z = 1 side. The other two sides at this
        // corner keep 7, so the edges 5-7 and 7-6 only find their partners if 7 and 8 are welded.
        std::replace(cube.f.begin() + 6, cube.f.begin() + 12, uint16_t(7), uint16_t(8));
        const ShadowMeshGeometry g = BuildShadowMeshGeometry(cube.p, cube.f);
        EXPECT_EQ(g.closed, c.closed) << c.shift;
        EXPECT_EQ(HasLine(kShadowNotClosed), !c.closed) << c.shift;
    }
}

struct ShadowFileTest : worldtest::WorldFixture {
    std::filesystem::path root;
    std::string saved;
    void SetUp() override {
        WorldFixture::SetUp();
        // A copy is needed, because InstallRoot() hands out the buffer that is overwritten below.
        saved = InstallRoot();
        // The process id keeps test runs that go on side by side out of each other's folders.
        root = std::filesystem::temp_directory_path() / ("world_shadow_" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "datas" / "Mesh");
        std::snprintf(InstallRoot(), kInstallRootSize, "%s/", root.string().c_str());
    }
    void TearDown() override {
        std::snprintf(InstallRoot(), kInstallRootSize, "%s", saved.c_str());
        std::filesystem::remove_all(root);
        WorldFixture::TearDown();
    }
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::FILE* f = std::fopen((root / "datas" / "Mesh" / name).c_str(), "wb");
        // ASSERT only leaves this helper, not the test that called it; a failed write then shows
        // up again as a failed load.
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    // An ordinary mesh file: counts at byte 108, then the vertices and faces.
    static std::vector<uint8_t> MeshFile(const Cube& c, std::optional<uint32_t> faceCount = {}) {
        // faceCount changes the number in the header but not the data. With 1000 the header
        // promises 6,000 bytes of indices while 72 follow.
        std::vector<uint8_t> b(108, 0);
        const uint32_t counts[2] = {static_cast<uint32_t>(c.p.size()),
                                    faceCount.value_or(static_cast<uint32_t>(c.f.size() / 3))};
        const auto* p = reinterpret_cast<const uint8_t*>(counts);
        b.insert(b.end(), p, p + 8);
        const auto v = c.Vertices();
        b.insert(b.end(), v.begin(), v.end());
        const auto* f = reinterpret_cast<const uint8_t*>(c.f.data());
        b.insert(b.end(), f, f + c.f.size() * 2);
        return b;
    }
    // A prepared shadow-mesh file: a byte, V, F, the vertices, the faces, a word, 50 bytes.
    static std::vector<uint8_t> PreparedFile(const Cube& c, uint32_t vertexCount) {
        // The single leading byte puts the counts at offset 1, so the fields after it are not
        // aligned. The whole file is 1 + 8 + 256 + 72 + 4 + 50 = 391 bytes for the cube.
        std::vector<uint8_t> b(1, 7);
        const uint32_t counts[2] = {vertexCount, static_cast<uint32_t>(c.f.size() / 3)};
        const auto* p = reinterpret_cast<const uint8_t*>(counts);
        b.insert(b.end(), p, p + 8);
        const auto v = c.Vertices();
        b.insert(b.end(), v.begin(), v.end());
        const auto* f = reinterpret_cast<const uint8_t*>(c.f.data());
        b.insert(b.end(), f, f + c.f.size() * 2);
        // Four different bytes, so a read from the wrong offset or in the wrong byte order cannot
        // give the expected value.
        const uint32_t word = 0xA1B2C3D4;
        p = reinterpret_cast<const uint8_t*>(&word);
        b.insert(b.end(), p, p + 4);
        for (int i = 0; i < 50; ++i)
            b.push_back(static_cast<uint8_t>(i));
        return b;
    }
};

TEST_F(ShadowFileTest, BuildAndLoadFromTheMeshFolder) {
    const Cube cube;
    Write("cube.x", MeshFile(cube));
    Write("cube.svm", PreparedFile(cube, 8));
    Write("short.x", MeshFile(cube, 1000));
    // Nine vertices are claimed and eight written. The file would have to be 32 bytes longer, so
    // the load runs out of data.
    Write("short.svm", PreparedFile(cube, 9));
    VShadowVolume shadows(dev->device);
    ShadowVolumeMesh* built = shadows.BuildShadowMesh("cube.x");
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->vertexCount, 24u);
    EXPECT_EQ(built->triangleCount, 44u);
    EXPECT_STREQ(built->name, "cube.x");
    // The second call returns the same pointer, so a name already held is not built again.
    EXPECT_EQ(shadows.BuildShadowMesh("cube.x"), built) << "found by name";
    ShadowVolumeMesh* loaded = shadows.LoadShadowMesh("cube.svm");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->vertexCount, 8u);
    EXPECT_EQ(loaded->triangleCount, 12u);
    EXPECT_EQ(loaded->fileValue, 0xA1B2C3D4u);
    // The tail holds 0 to 49, so its last byte being 49 shows that it was read from the right
    // place and in full.
    EXPECT_EQ(loaded->fileBytes[49], 49);
    EXPECT_EQ(shadows.FindShadowMesh("cube.svm"), loaded);
    // Counts past the end of the file, and files that do not open.
    EXPECT_EQ(shadows.BuildShadowMesh("short.x"), nullptr);
    EXPECT_EQ(shadows.LoadShadowMesh("short.svm"), nullptr);
    EXPECT_EQ(shadows.LoadShadowMesh("missing"), nullptr);
    // Only cube.x and cube.svm are held: the repeated build added nothing and the failed ones took
    // no slot.
    EXPECT_EQ(shadows.Count(), 2);
}

TEST_F(ShadowFileTest, AHundredAndFirstMeshIsRefused) {
    const Cube cube;
    const auto bytes = PreparedFile(cube, 8);
    VShadowVolume shadows(dev->device);
    // The loop runs one step past the limit on purpose; only that last load must return null.
    for (int i = 0; i <= kMaxShadowMeshes; ++i) {
        const std::string name = "m" + std::to_string(i);
        Write(name, bytes);
        ShadowVolumeMesh* m = shadows.LoadShadowMesh(name.c_str());
        EXPECT_EQ(m != nullptr, i < kMaxShadowMeshes) << i;
    }
    EXPECT_EQ(shadows.Count(), kMaxShadowMeshes);
    // With the table full this can only succeed if the name is looked up before the limit is
    // applied.
    EXPECT_NE(shadows.LoadShadowMesh("m5"), nullptr) << "a kept one is still found";
}

}  // namespace
