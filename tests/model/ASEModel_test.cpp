// The ".amd" effect models: what the reader keeps of the exporter's text (written by our own
// writer), broken files, and playback and drawing on the headless device's call log.
#include "model/ASEModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ModelTestData.h"
#include "core/DeviceResourceSet.h"
#include "core/ResourcePoolRegistry.h"
#include "core/Texture.h"
#include "core/VertexBuffer.h"
#include "fakes/CoreDevice.h"
#include "model/AseFileWriter.h"
#include "platform/base/DebugOutput.h"
#include "platform/gfx/TestControl.h"

namespace gfx = platform::gfx;
using asefile::Node;
using asefile::Scene;

namespace {

// One node with a triangle (file coordinates) and its texture coordinates.
Node Triangle(const std::string& name = "Box01") {
    // The positions are in file axes; the reader swaps y and z, so the third vertex (0, 1, 0)
    // becomes (0, 0, 1) in the loaded mesh.
    Node n;
    n.name = name;
    n.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // A face lists its three corners, then the material id, then whether its smoothing group is
    // written empty.
    n.faces = {{0, 1, 2, 0, false}};
    n.tvertices = {{0, 0, 0}, {1, 0.25f, 0}, {0, 1, 0}};
    n.tfaces = {{0, 1, 2}};
    return n;
}

Scene OneNode(const Node& n) {
    Scene s;
    s.nodes = {n};
    return s;
}

// LoadText answers 1 even when nothing is kept from the text, as the first-line cases below show,
// so this check says nothing about the number of meshes.
std::unique_ptr<CASEModel> Loaded(const Scene& s) {
    auto m = std::make_unique<CASEModel>();
    EXPECT_EQ(m->LoadText(asefile::WriteAseModel(s)), 1);
    return m;
}

// Walks the next links from the head. The reader puts a new mesh in front, so the last node of the
// file comes out first.
std::vector<std::string> Names(const CASEModel& m) {
    std::vector<std::string> out;
    for (CASEMesh* mesh = m.Meshes(); mesh; mesh = mesh->next)
        out.emplace_back(mesh->nodeName);
    return out;
}

// Sets the install root for one scope. The destructor also runs when an ASSERT leaves the test
// early, so a changed root does not reach the next test.
struct RootGuard {
    explicit RootGuard(const char* root) { safe_strcpy(InstallRoot(), root, kInstallRootSize); }
    ~RootGuard() { ResetStartupValuesForTests(); }
};

}  // namespace

// Pins two filters: the first line must hold the export keyword, or no node is kept, and certain
// node names are dropped even from an accepted file.
TEST(AseReader, FirstLineAndNodeNamesDecideWhatIsKept) {
    struct Case {
        const char* firstLine;
        std::vector<std::string> nodes;
        std::vector<std::string> kept;  // list order: reverse file order
    };
    // In the last case Bip01, Bip01 Spine and xBip0y are dropped while bip01 and BIP01 stay. The
    // name match is therefore case-sensitive and also finds its text in the middle of a name,
    // unlike the keyword match.
    const Case cases[] = {
        {"*3DSMAX_ASCIIEXPORT\t200", {"Box01", "Ring"}, {"Ring", "Box01"}},
        {"*3dsmax_asciiexport 200", {"Box01"}, {"Box01"}},  // keywords ignore case
        {"*COMMENT first", {"Box01"}, {}},
        {"", {"Box01"}, {}},
        {"*3DSMAX_ASCIIEXPORT",
         {"Bip01", "bip01", "Bip01 Spine", "xBip0y", "BIP01"},
         {"BIP01", "bip01"}},
    };
    for (const Case& c : cases) {
        Scene s;
        s.firstLine = c.firstLine;
        for (const std::string& n : c.nodes)
            s.nodes.push_back(Triangle(n));
        auto m = Loaded(s);
        EXPECT_EQ(Names(*m), c.kept) << c.firstLine;
    }
}

TEST(AseReader, MaterialsBecomeLowerCaseEffectTexturePaths) {
    RootGuard root("C:\\Game");
    struct Case {
        std::vector<std::pair<int, std::vector<std::string>>> materials;
        int id;
        const char* path;  // null: no entry
    };
    // When two materials share an id the first one wins: id 2 stays first.dxt although second.tga
    // follows. A name whose file part is empty or just two dots makes no entry at all.
    const Case cases[] = {
        {{{2, {"C:\\maps\\Ring_A.TGA"}}}, 2, "c:\\game\\datas\\effect\\amd\\ring_a.dxt"},
        {{{2, {"C:\\maps\\first.tga"}}, {2, {"C:\\maps\\second.tga"}}},
         2,
         "c:\\game\\datas\\effect\\amd\\first.dxt"},
        // Only the file part survives: no climbing out, no drive, no root.
        {{{1, {"..\\..\\..\\etc\\Evil.TGA"}}}, 1, "c:\\game\\datas\\effect\\amd\\evil.dxt"},
        {{{1, {"/abs/x.png"}}}, 1, "c:\\game\\datas\\effect\\amd\\x.dxt"},
        {{{1, {"C:\\maps\\.."}}}, 1, nullptr},
        {{{1, {"D:"}}}, 1, nullptr},
        // Bitmaps of one diffuse map run together; a short name still loses three characters.
        {{{4, {"a", "b.tga"}}}, 4, "c:\\game\\datas\\effect\\amd\\ab.dxt"},
        {{{5, {"fx"}}}, 5, "c:\\game\\datas\\effect\\amddxt"},
    };
    for (const Case& c : cases) {
        // A new scene for each case keeps materials of an earlier case from answering the lookup.
        Scene s;
        for (const auto& [id, bitmaps] : c.materials) {
            asefile::Material mat;
            mat.id = id;
            mat.bitmaps = bitmaps;
            mat.withOpacityMap = true;  // its bitmap is skipped
            s.materials.push_back(mat);
        }
        auto m = Loaded(s);
        const std::string* p = m->Materials().Find(c.id);
        // Find gives null for an id without an entry, which is the expected result for the names
        // that have no usable file part.
        if (!c.path) {
            EXPECT_EQ(p, nullptr);
            continue;
        }
        ASSERT_NE(p, nullptr) << c.path;
        EXPECT_EQ(*p, c.path);
    }
}

// The reader looks a texture up in the pool under the path built from the material and does not
// create one. A reference that leads nowhere leaves the mesh with a null texture, and the mesh is
// still kept.
TEST(AseReader, MaterialReferenceFindsOnlyARegisteredTexture) {
    RootGuard root("C:\\Game");
    fakes::CoreDevice dev;
    rozu::ResourcePoolRegistry registry;
    rozu::DeviceResourceSet pools;
    pools.RegisterPools();
    // The name is given in the lower-case form that the reader builds, with the root set above in
    // front, because that is the path the lookup uses.
    rozu::cTexture* registered =
        pools.texturePool1.CreateResource("c:\\game\\datas\\effect\\amd\\ring_a.dxt");
    Scene s;
    s.materials = {{2, {"C:\\maps\\Ring_A.TGA"}, false}, {3, {"other.tga"}, false}};
    Node a = Triangle("A"), b = Triangle("B"), c = Triangle("C");
    // Three ways a reference can end: 2 has a material and a texture, 3 has a material but no
    // texture in the pool, 9 has no material.
    a.materialRef = 2, b.materialRef = 3, c.materialRef = 9;
    s.nodes = {a, b, c};
    {
        // The model lives in its own block so that it is gone before the texture is released and
        // the pools are destroyed; its meshes point at both the texture and what the pool owns.
        CASEModel m;
        // The pool has to be known before LoadText, since the meshes carry their texture pointers
        // as soon as it returns.
        m.SetTexturePool(&pools.texturePool1);
        m.LoadText(asefile::WriteAseModel(s));
        ASSERT_EQ(m.MeshCount(), 3);
        EXPECT_EQ(m.Meshes()->texture, nullptr);                 // C: no such material
        EXPECT_EQ(m.Meshes()->next->texture, nullptr);           // B: not registered
        EXPECT_EQ(m.Meshes()->next->next->texture, registered);  // A
    }
    // Gives back the reference from CreateResource while the pool still exists, then the pools are
    // emptied and unregistered in that order.
    registered->Release();
    pools.DestroyPooledResources();
    pools.UnregisterPools();
}

TEST(AseReader, TracksKeepTheirKeysWithTheRestValues) {
    Node n = Triangle();
    n.pos = {1, 2, 3};  // converted: (1, 3, 2)
    // Neither position key is at time 0, so the reader puts the rest position in front and two
    // keys become three.
    n.posKeys = {{160, {5, 6, 7}}, {320, {8, 9, 10}}};
    n.scaleKeys = {{0, {2, 2, 2}}};
    const float quarter = static_cast<float>(M_PI / 2);
    // Rotation keys in the file are turns relative to the key before. The reader multiplies them
    // up, so the second stored key is 90 + 90 = 180 degrees.
    n.rotKeys = {{160, {0, 0, 1}, quarter}, {320, {0, 0, 1}, quarter}};
    // The first key is at 80, so a key at 0 is added here too. It takes the value of that first
    // key, 0.5, and not the neutral 1.
    n.visibilityKeys = {{80, 0.5f}, {160, 1.0f}};
    auto m = Loaded(OneNode(n));
    ASSERT_EQ(m->MeshCount(), 1);
    const AseTrackSet& t = m->Meshes()->tracks;
    // The track set keeps the name with the quotes of the file, while nodeName of the mesh, as
    // compared through Names, is without them.
    EXPECT_EQ(t.nodeName, "\"Box01\"");
    ASSERT_EQ(t.positions.size(), 3u);
    EXPECT_EQ(t.positions[0].time, 0);
    EXPECT_FLOAT_EQ(t.positions[0].y, 3.0f);
    EXPECT_FLOAT_EQ(t.positions[1].y, 7.0f);  // file z
    ASSERT_EQ(t.scales.size(), 1u);           // the first key is at 0 already
    ASSERT_EQ(t.rotations.size(), 2u);        // no key at 0 is added
    EXPECT_EQ(t.rotations[0].time, 160);
    // Two quarter turns about the file's z (the engine's y) are stored as the half turn.
    EXPECT_NEAR(std::fabs(t.rotations[1].y), 1.0f, 1e-4f);
    // A half turn about y is the quaternion (0, 1, 0, 0). Its negative is the same rotation, which
    // is why y is compared by its absolute value and w against 0.
    EXPECT_NEAR(t.rotations[1].w, 0.0f, 1e-4f);
    ASSERT_EQ(t.visibility.size(), 3u);
    EXPECT_EQ(t.visibility[0].time, 0);
    EXPECT_FLOAT_EQ(t.visibility[0].w, 0.5f);
    EXPECT_FLOAT_EQ(t.restScale.x, 1.0f);
}

// The reader exchanges the second and third corner of a face. Swapping y and z mirrors the
// triangle and so reverses its winding, and the exchange turns it back.
TEST(AseReader, FacesTakeCornersTextureCoordinatesAndMaterials) {
    Node n = Triangle();
    // The second face has its smoothing group left empty, which shifts the words on its line; the
    // material id 3 must still be found behind it.
    n.faces = {{0, 1, 2, 4, false}, {0, 2, 1, 3, true}};
    n.tfaces = {{0, 1, 2}, {0, 1, 2}};
    auto m = Loaded(OneNode(n));
    ASSERT_EQ(m->MeshCount(), 1);
    const CASEMesh& mesh = *m->Meshes();
    ASSERT_EQ(mesh.faces.size(), 2u);
    const AseFace& f = mesh.faces[0];
    // File corners 0, 1, 2 are stored as 0, 2, 1, and the texture coordinates are reordered in the
    // same way.
    EXPECT_EQ(f.corner[0], 0);
    EXPECT_EQ(f.corner[1], 2);
    EXPECT_EQ(f.corner[2], 1);
    EXPECT_EQ(f.materialId, 4);
    EXPECT_EQ(mesh.faces[1].materialId, 3);  // empty smoothing group
    // Corner 2 is the file's B, texture vertex 1: v 0.25 stored as 0.75.
    EXPECT_FLOAT_EQ(f.uv[2][0], 1.0f);
    EXPECT_FLOAT_EQ(f.uv[2][1], 0.75f);
    EXPECT_FLOAT_EQ(f.uv[1][1], 0.0f);  // texture vertex 2, v 1
    ASSERT_NE(mesh.faceGroup, nullptr);
    // Counts the triangles that went into the face group. It can be lower than faces.size(),
    // because a face with a corner outside the vertex list is kept but not written.
    EXPECT_EQ(mesh.faceGroup->written, 2);
    EXPECT_TRUE(mesh.texVertices.empty());  // freed with the face group built
    // Draw vertices follow the corners: corner 1 is vertex 2, file (0, 1, 0) -> (0, 0, 1).
    EXPECT_FLOAT_EQ(mesh.faceGroup->vertices[1].z, 1.0f);
    // The bounds are in engine axes: the largest y of the file, 1, is the largest z here.
    EXPECT_FLOAT_EQ(m->BoundsMax()[2], 1.0f);
}

// File vertices are in world space and the reader takes the node transform out of them, so that
// playback can place the node by its tracks.
TEST(AseReader, VerticesMoveIntoNodeSpace) {
    Node n = Triangle();
    n.tm[3] = {5, 6, 7};  // the translation row (file axes)
    // After the axis swap the node is at (5, 7, 6). The first vertex lands on it and becomes the
    // origin; the third is (5, 8, 6) and becomes (0, 1, 0).
    n.vertices = {{5, 6, 7}, {6, 6, 7}, {5, 6, 8}};
    auto m = Loaded(OneNode(n));
    ASSERT_EQ(m->MeshCount(), 1);
    const CASEMesh& mesh = *m->Meshes();
    EXPECT_FLOAT_EQ(mesh.nodeTransform._42, 7.0f);  // file z in the engine's y
    for (float c : {mesh.vertices[0].x, mesh.vertices[0].y, mesh.vertices[0].z})
        EXPECT_NEAR(c, 0.0f, 1e-5f);
    EXPECT_NEAR(mesh.vertices[2].y, 1.0f, 1e-5f);
    // A node without a transform block keeps identity and neutral rest values.
    Node bare = Triangle();
    bare.withNodeTm = false;
    // The same vertices as above, but with no transform to take out they are just axis-swapped, so
    // the first one keeps y = 7.
    bare.vertices = {{5, 6, 7}, {6, 6, 7}, {5, 6, 8}};
    auto b = Loaded(OneNode(bare));
    ASSERT_EQ(b->MeshCount(), 1);
    const CASEMesh& bm = *b->Meshes();
    EXPECT_TRUE(gfx::D3DXMatrixIsIdentity(&bm.nodeTransform));
    EXPECT_FLOAT_EQ(bm.vertices[0].y, 7.0f);
    EXPECT_FLOAT_EQ(bm.tracks.restRotation.w, 1.0f);
    EXPECT_FLOAT_EQ(bm.tracks.restScale.y, 1.0f);
    EXPECT_FLOAT_EQ(bm.tracks.restPosition.x, 0.0f);
}

TEST(AseReader, SceneValuesAreReadAndLongLinesTakeSeveralReads) {
    Scene s = OneNode(Triangle());
    s.lastFrame = 50, s.frameSpeed = 25, s.ticksPerFrame = 192;
    // The comment is put behind the first line because that line must stay the export keyword for
    // anything to be read.
    std::string text = asefile::WriteAseModel(s);
    // A 600-character comment after the first line is three line reads, none of them a block.
    text.insert(text.find('\n') + 1, "*COMMENT " + std::string(591, 'x') + "\n");
    CASEModel m;
    m.LoadText(text);
    // A second model reads the text without the comment, so the check needs the difference in line
    // reads and not the number of lines the writer happens to produce.
    CASEModel plain;
    plain.LoadText(asefile::WriteAseModel(s));
    EXPECT_EQ(m.LinesRead(), plain.LinesRead() + 3);
    EXPECT_EQ(m.MeshCount(), 1);
    EXPECT_FLOAT_EQ(m.LastFrame(), 50.0f);
    EXPECT_FLOAT_EQ(m.FrameSpeed(), 25.0f);
    EXPECT_FLOAT_EQ(m.TicksPerFrame(), 192.0f);
}

// A failed Load must return 0 before it touches the meshes already held, whereas a successful one
// replaces them.
TEST(AseReader, OpenFailureIsReportedAndKeepsTheModel) {
    modeltest::InstallFolder folder;
    CASEModel m;
    m.LoadText(asefile::WriteAseModel(OneNode(Triangle())));
    // Emptied so that the last line looked at below can come from the failed open and not from
    // earlier output.
    platform::base::ClearDebugOutput();
    EXPECT_EQ(m.Load((folder.Root() + "missing.amd").c_str()), 0);
    EXPECT_EQ(m.MeshCount(), 1);
    const auto lines = platform::base::DebugOutputLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("missing.amd open failed\n"), std::string::npos);
    // The file is stored as Ring.amd and opened as ring.amd with backslashes, so the open has to
    // ignore case and accept both separators.
    folder.Write("datas/effect/amd/Ring.amd", [] {
        const std::string t = asefile::WriteAseModel(OneNode(Triangle("Ring")));
        return modelfiles::Bytes(t.begin(), t.end());
    }());
    EXPECT_EQ(m.Load((folder.Root() + "datas\\effect\\amd\\ring.amd").c_str()), 1);
    // Box01 from the first LoadText is gone: loading replaces the list and does not add to it.
    EXPECT_EQ(Names(m), std::vector<std::string>{"Ring"});
}

// Damaged text still makes LoadText return 1 with the node in the list. What is checked is how
// much of the mesh survives, and that out-of-range counts and indices are never used to reach into
// a list.
TEST(AseReader, BrokenInputIsRefusedWithoutHarm) {
    // Opens a node block that the loop closes again with a final brace, so each body holds just
    // the mesh part.
    const std::string head = std::string(kAseExportKeyword) + "\n*GEOMOBJECT {\n*NODE_NAME \"N\"\n";
    struct Case {
        const char* what;
        std::string body;
        // Expected sizes of the vertex and face lists, followed by the number of triangles written
        // to the face group.
        size_t vertices, faces;
        int written;
    };
    // Counts that are huge or negative leave both lists empty. A face with corners 7 and -1 over
    // one vertex stays in the list, but 0 triangles are written. Bad texture indices do not cost
    // the triangle, since its corners are valid.
    const Case cases[] = {
        {"huge counts",
         "*MESH {\n*TIMEVALUE 0\n*MESH_NUMVERTEX 1000000000\n*MESH_NUMFACES 2000000000\n}\n", 0, 0,
         0},
        {"negative counts", "*MESH {\n*TIMEVALUE 0\n*MESH_NUMVERTEX -5\n*MESH_NUMFACES -1\n}\n", 0,
         0, 0},
        {"corner outside the vertices",
         "*MESH {\n*TIMEVALUE 0\n*MESH_NUMVERTEX 1\n*MESH_NUMFACES 1\n*MESH_VERTEX_LIST {\n"
         "*MESH_VERTEX 0 1 2 3\n}\n*MESH_FACE_LIST {\n*MESH_FACE 0: A: 0 B: 7 C: -1 AB: 1 BC: 1 "
         "CA: 0 *MESH_SMOOTHING 1 *MESH_MTLID 0\n}\n}\n",
         1, 1, 0},
        {"texture indices outside their lists",
         "*MESH {\n*TIMEVALUE 0\n*MESH_NUMVERTEX 3\n*MESH_NUMFACES 1\n*MESH_VERTEX_LIST {\n"
         "*MESH_VERTEX 0 0 0 0\n*MESH_VERTEX 1 1 0 0\n*MESH_VERTEX 2 0 1 0\n}\n*MESH_FACE_LIST {\n"
         "*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 0 *MESH_SMOOTHING 1 *MESH_MTLID 0\n}\n"
         "*MESH_NUMTVERTEX 2\n*MESH_TVERTLIST {\n*MESH_TVERT 9 0.5 0.5 0\n*MESH_TVERT -3 1 1 0\n}\n"
         "*MESH_NUMTVFACES 2\n*MESH_TFACELIST {\n*MESH_TFACE 0 0 1 5\n*MESH_TFACE 8 0 0 0\n}\n}\n",
         3, 1, 1},
        {"long words",
         "*MESH {\n*TIMEVALUE 0\n*MESH_NUMVERTEX 3\n*MESH_NUMFACES 1\n*MESH_VERTEX_LIST {\n" +
             std::string(200, 'W') +
             " 0 0 0 0\n*MESH_VERTEX 1 1 0 0\n*MESH_VERTEX 2 0 1 0\n}\n"
             "*MESH_FACE_LIST {\n*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 0 *MESH_SMOOTHING " +
             std::string(60, 'S') + " " + std::string(60, 'M') + " 7\n}\n}\n",
         3, 1, 1},
    };
    for (const Case& c : cases) {
        CASEModel m;
        EXPECT_EQ(m.LoadText(head + c.body + "}\n"), 1) << c.what;
        ASSERT_EQ(m.MeshCount(), 1) << c.what;
        const CASEMesh& mesh = *m.Meshes();
        EXPECT_EQ(mesh.vertices.size(), c.vertices) << c.what;
        EXPECT_EQ(mesh.faces.size(), c.faces) << c.what;
        // The face group exists even when the mesh has no faces, so code that draws it can rely on
        // the pointer and go by written.
        ASSERT_NE(mesh.faceGroup, nullptr);
        EXPECT_EQ(mesh.faceGroup->written, c.written) << c.what;
    }
    // Every cut of a whole file loads (possibly as less) without reading past its text.
    Node n = Triangle();
    // Gives the scene position, rotation and visibility keys and a material, so that the cuts
    // below also fall inside those blocks.
    n.posKeys = {{160, {1, 1, 1}}};
    n.rotKeys = {{0, {0, 0, 1}, 1.0f}};
    n.visibilityKeys = {{10, 0.5f}};
    Scene s = OneNode(n);
    s.materials = {{1, {"C:\\a.tga"}, true}};
    const std::string whole = asefile::WriteAseModel(s);
    // The step of 7 makes the cuts fall at varying places in words, numbers and blocks; cut 0 is
    // the empty text, which also returns 1.
    for (size_t cut = 0; cut < whole.size(); cut += 7) {
        CASEModel m;
        // The view is not closed by a zero character at the cut, because the rest of the text
        // follows in memory. The reader has to stop by length.
        EXPECT_EQ(m.LoadText(std::string_view(whole).substr(0, cut)), 1);
    }
}

// ---- playback ----

TEST(AsePlayback, TimeAdvancesAndEndsAsTheSceneSays) {
    Scene s = OneNode(Triangle());
    // 30 frames of 160 ticks are 4800 ticks a second, and the scene ends at 100 x 160 - 1 = 15999.
    s.frameSpeed = 30, s.ticksPerFrame = 160, s.lastFrame = 100;
    auto m = Loaded(s);
    struct Case {
        float start, elapsed;
        bool loop;
        float time;
        bool playing;
    };
    // Half a second adds 2400 ticks. From 15000 a quarter second adds 1200 and gives 16200, past
    // the end: a single play stops at time 0 and a looping one continues from its restart time,
    // 320.
    const Case cases[] = {
        {0, 0.5f, false, 2400, true},
        {15000, 0.25f, false, 0, false},  // past 15999
        {15000, 0.25f, true, 320, true},  // back to the restart time
        {15998, 0.0f, false, 15998, true},
    };
    for (const Case& c : cases) {
        // Copies for each case, because AdvanceTime changes time and playing in place.
        float elapsed = c.elapsed, time = c.start, restart = 320, unused = 30;
        bool playing = true, loop = c.loop;
        m->AdvanceTime(elapsed, time, playing, loop, restart, unused);
        EXPECT_FLOAT_EQ(time, c.time) << c.start;
        EXPECT_EQ(playing, c.playing) << c.start;
    }
    // A stopped play stays; SetTime restarts a looping play at 0, not at its restart time.
    float elapsed = 1, time = 7, restart = 320, unused = 30, source = 16000;
    bool playing = false, loop = true;
    // One second would add 4800 ticks, but with playing false the time stays at 7.
    m->AdvanceTime(elapsed, time, playing, loop, restart, unused);
    EXPECT_FLOAT_EQ(time, 7);
    playing = true;
    // The source time 16000 is one past the last tick, so it counts as the end. Looping keeps
    // playing set; the call after it, without looping, clears it.
    m->SetTime(source, time, playing, loop);
    EXPECT_FLOAT_EQ(time, 0);
    EXPECT_TRUE(playing);
    loop = false;
    m->SetTime(source, time, playing, loop);
    EXPECT_FALSE(playing);
    // A time well inside the scene, to show that it is the cleared playing flag and not the range
    // that keeps SetTime from storing it.
    source = 100;
    m->SetTime(source, time, playing, loop);
    EXPECT_FLOAT_EQ(time, 0);  // not playing: unchanged
}

// Sampling holds the last key after the end but extends the first segment before the start: at -50
// the position is 10 - 0.5 x 10 = 5, while at 150 it stays 20.
TEST(AsePlayback, TracksInterpolateBetweenTheirKeys) {
    AseTrackSet t;
    t.positions = {{0, 10, 0, 0}, {100, 20, 0, 0}};
    struct Case {
        int32_t time;
        float x;
    };
    for (const Case& c : {Case{50, 15}, Case{150, 20}, Case{100, 20}, Case{-50, 5}})
        EXPECT_FLOAT_EQ(t.SamplePosition(c.time).x, c.x) << c.time;
    // A track without keys answers with its rest value, and visibility without keys answers 1.
    t.restScale = {2, 3, 4};
    EXPECT_FLOAT_EQ(t.SampleScale(9).y, 3);
    EXPECT_FLOAT_EQ(t.SampleVisibility(9).w, 1);
    t.visibility = {{0, 0, 0, 0, 0}, {100, 1, 1, 1, 1}};
    EXPECT_FLOAT_EQ(t.SampleVisibility(50).x, 0.5f);
    // From no turn to a half turn about y. Halfway is a quarter turn, whose y is the sine of 45
    // degrees, the square root of 0.5.
    t.rotations = {{0, 0, 0, 0, 1}, {100, 0, 1, 0, 0}};
    const gfx::D3DXQUATERNION q = t.SampleRotation(50);
    EXPECT_NEAR(q.y, std::sqrt(0.5f), 1e-4f);
    // The value is clamped to 0 to 1 and rounded: 0.5 x 255 = 127.5 gives 128. NaN needs its own
    // answer, 0, since converting it to an integer is undefined.
    struct Byte {
        float f;
        uint8_t b;
    };
    for (const Byte& b : {Byte{1.0f, 255}, Byte{2.0f, 255}, Byte{0.5f, 128}, Byte{0.0f, 0},
                          Byte{-1.0f, 0}, Byte{NAN, 0}})
        EXPECT_EQ(AseColourByte(b.f), b.b) << b.f;
}

// ---- drawing ----

namespace {

// The device is declared first and so is destroyed last, after the vertex buffer made on it. The
// scene is open from constructor to destructor, so tests draw without opening one.
struct DrawFixture {
    fakes::CoreDevice dev;
    rozu::cVertexBuffer buffer;
    gfx::D3DXMATRIX world, a, b, c;
    DrawFixture() {
        // Made readable as well as dynamic so that a test can lock it afterwards and look at the
        // vertices of the last batch.
        EXPECT_TRUE(buffer.Create(kAseSharedBufferVertices, sizeof(AseDrawVertex),
                                  rozu::kBufferDynamic | rozu::kBufferReadable, kAseDrawFvf,
                                  nullptr));
        gfx::D3DXMatrixIdentity(&world);
        a = b = c = world;
        dev.device->BeginScene();
    }
    ~DrawFixture() { dev.device->EndScene(); }
    std::vector<std::string> Log() const { return gfx::DeviceLog(dev.device); }
    void ClearLog() const { gfx::ClearDeviceLog(dev.device); }
    // Keeps the order and the repeats of the log, so comparing with a table also catches a state
    // set twice or in another order.
    std::vector<std::string> States() const {
        std::vector<std::string> out;
        for (const std::string& l : Log())
            if (l.rfind("SetRenderState", 0) == 0 || l.rfind("SetSamplerState", 0) == 0 ||
                l.rfind("SetTextureStageState", 0) == 0)
                out.push_back(l);
        return out;
    }
    // Cuts the line before the vertex format and leaves the primitive type and count to compare.
    std::vector<std::string> Draws() const {
        std::vector<std::string> out;
        for (const std::string& l : Log())
            if (l.rfind("DrawPrimitive", 0) == 0)
                out.push_back(l.substr(0, l.find(" fvf")));
        return out;
    }
};

std::vector<std::string> StateTable(unsigned filter, const std::string& z, const std::string& zw,
                                    unsigned src, unsigned dest) {
    // The rows follow the order of the calls. The last four come after drawing: blending goes off,
    // both filters return to 0 and culling to 3.
    std::vector<std::string> t = {
        "SetSamplerState 0 MINFILTER " + std::to_string(filter),
        "SetSamplerState 0 MAGFILTER " + std::to_string(filter),
        "SetRenderState DITHERENABLE 0",
        "SetRenderState CULLMODE 1",
        "SetRenderState LIGHTING 0",
        "SetRenderState FOGENABLE 0",
        "SetRenderState ZENABLE " + z,
        "SetRenderState ZWRITEENABLE " + zw,
        "SetRenderState ALPHABLENDENABLE 1",
        "SetRenderState SRCBLEND " + std::to_string(src),
        "SetRenderState DESTBLEND " + std::to_string(dest),
        "SetTextureStageState 0 COLORARG1 2",
        "SetTextureStageState 0 COLORARG2 0",
        "SetTextureStageState 0 COLOROP 4",
        "SetTextureStageState 0 ALPHAARG1 2",
        "SetTextureStageState 0 ALPHAARG2 0",
        "SetTextureStageState 0 ALPHAOP 4",
        "SetTextureStageState 1 COLOROP 1",
        "SetTextureStageState 1 ALPHAOP 1",
        "SetRenderState ALPHABLENDENABLE 0",
        "SetSamplerState 0 MINFILTER 0",
        "SetSamplerState 0 MAGFILTER 0",
        "SetRenderState CULLMODE 3",
    };
    return t;
}

}  // namespace

// The three calls share one sequence of states and differ in filter, depth and blend values.
// Render has them fixed, while the other two take the blend factors from the caller.
TEST(AseDraw, TheThreeRenderOperationsSetTheirStateTables) {
    DrawFixture f;
    CASEModel empty;  // no meshes: the states are still set and restored
    empty.SetDevice(f.dev.device, &f.buffer);
    float time = 0;
    bool visible = true;
    struct Case {
        int op;
        std::vector<std::string> table;
    };
    // In the third case the final arguments 0 and 1 of RenderBlendedZ come out as ZENABLE 0 and
    // ZWRITEENABLE 1.
    const Case cases[] = {
        {0, StateTable(7, "1", "0", 3, 2)},
        {1, StateTable(7, "1", "1", 5, 6)},
        {2, StateTable(2, "0", "1", 5, 6)},
    };
    for (const Case& c : cases) {
        f.ClearLog();
        if (c.op == 0)
            empty.Render(time, f.world, f.a, f.b, f.c, visible);
        else if (c.op == 1)
            empty.RenderBlended(time, f.world, f.a, f.b, f.c, visible, 5, 6, 1);
        else
            empty.RenderBlendedZ(time, f.world, f.a, f.b, f.c, visible, 5, 6, 0, 1);
        EXPECT_EQ(f.States(), c.table) << c.op;
    }
    // An invisible model returns before the first state is set, so the log stays completely empty.
    visible = false;
    f.ClearLog();
    empty.Render(time, f.world, f.a, f.b, f.c, visible);
    EXPECT_TRUE(f.Log().empty());
    EXPECT_EQ(empty.DrawMesh(nullptr, f.world), gfx::E_FAIL);
}

TEST(AseDraw, FacesGoOutInBatchesWithTheVisibilityColour) {
    DrawFixture f;
    Node n;
    // The triangles share no vertices: triangle i uses 3i to 3i + 2. Eleven of them are one more
    // than a batch of ten holds.
    for (int i = 0; i < 11; ++i) {
        const float x = static_cast<float>(i);
        n.vertices.push_back({x, 0, 0});
        n.vertices.push_back({x + 1, 0, 0});
        n.vertices.push_back({x, 1, 0});
        n.faces.push_back({3 * i, 3 * i + 1, 3 * i + 2, 0, false});
    }
    // Two equal keys keep the visibility at 0.5 for the sampled time 10, whatever the
    // interpolation does.
    n.visibilityKeys = {{0, 0.5f}, {1000, 0.5f}};
    Node plain = Triangle("Plain");
    Scene s;
    s.nodes = {n, plain};
    auto m = Loaded(s);
    m->SetDevice(f.dev.device, &f.buffer);
    float time = 10;
    bool visible = true;
    f.ClearLog();
    m->Render(time, f.world, f.a, f.b, f.c, visible);
    // The list holds the nodes in reverse order: the plain triangle first, then 10 + 1.
    const std::vector<std::string> draws = {"DrawPrimitive TRIANGLELIST count=1",
                                            "DrawPrimitive TRIANGLELIST count=10",
                                            "DrawPrimitive TRIANGLELIST count=1"};
    EXPECT_EQ(f.Draws(), draws);
    // The last batch left the second mesh's colour in the buffer: 0.5 -> 128 in all four bytes.
    auto* v = static_cast<AseDrawVertex*>(f.buffer.Lock(rozu::kLockModeRead, 0, 3));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v[0].colour, 0x80808080u);
    f.buffer.Unlock();
    // Without visibility keys the plain node draws opaque white.
    EXPECT_EQ(m->Meshes()->colour[3], 1.0f);
    EXPECT_EQ(AseColourByte(m->Meshes()->colour[0]), 255);
}

// The node and the two caller matrices move along different axes, so each component of the result
// shows one contribution. The order of multiplication is not pinned by this, because translations
// can be exchanged.
TEST(AseDraw, TheCallersMatricesPlaceTheSampledNode) {
    DrawFixture f;
    Node n = Triangle();
    n.posKeys = {{0, {1, 0, 0}}, {100, {3, 0, 0}}};
    auto m = Loaded(OneNode(n));
    m->SetDevice(f.dev.device, &f.buffer);
    gfx::D3DXMatrixTranslation(&f.a, 0, 10, 0);
    gfx::D3DXMatrixTranslation(&f.world, 0, 0, 100);
    // At 50 the position is 1 + 0.5 x 2 = 2 exactly; an untruncated 50.9 would give 2.018 and fail
    // the check.
    float time = 50.9f;  // truncated to 50
    bool visible = true;
    m->Render(time, f.world, f.a, f.b, f.c, visible);
    const gfx::D3DXMATRIX& w = m->Meshes()->world;
    EXPECT_FLOAT_EQ(w._41, 2.0f);
    EXPECT_FLOAT_EQ(w._42, 10.0f);
    EXPECT_FLOAT_EQ(w._43, 100.0f);
}
