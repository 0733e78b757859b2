// Add-on mesh files, their cache and their drawing, and the tassel records they carry.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "DrawTestData.h"
#include "app/ModelLink.h"
#include "app/ProcControl.h"
#include "app/RenderObjectToTexture.h"
#include "app/Startup.h"
#include "framework/OBJECT.h"
#include "net/NetReader.h"

using namespace drawtest;
using modelfiles::Matrix;
namespace gfx = platform::gfx;

namespace {

// A plain add-on: a triangle, optionally with an extended header and tassel records.
AddOnFile Plain(bool extended, int tassels = 0) {
    AddOnFile f;
    f.extended = extended;
    if (extended) {
        // The header bounds, -5 to 5, differ on purpose from the y range 0 to 3 of the vertices,
        // so a test can tell whether bounds were read or computed.
        f.header.kind = 1;
        f.header.boundsMin[1] = -5;
        f.header.boundsMax[1] = 5;
        f.header.value = 7;
    }
    f.material[0] = 0.25f;
    f.texture = "sword01.dds";
    const float n[3] = {0, 0, -1};
    const float p[3][3] = {{0, 0, 0}, {1, 2, 0}, {-1, 3, 0.5f}};
    for (const auto& v : p)
        PutAddOnPlainVertex(f.vertices, v, n, 0, 0);
    f.vertexCount = 3;
    f.indices = {0, 1, 2};
    for (int t = 0; t < tassels; ++t) {
        // Six vertices in two columns make three rows, which is two cells of two triangles each,
        // hence the triangle count of 4.
        TasselRecord r;
        r.columnsMinusOne = 1;
        r.kind = 0;
        r.triangleCount = 4;
        for (int i = 0; i < 6; ++i)
            r.vertices.push_back({float(i % 2), float(i / 2), 0, 0, 0});
        f.tassels.push_back(r);
    }
    return f;
}

// A bow: six bones, limbs 0-2 up and 3-5 down from the grip, hanging on the left hand.
AddOnFile Bow(std::vector<int32_t> palette) {
    AddOnFile f;
    f.extended = true;
    f.header.kind = kAddOnSkinnedKind;
    f.texture = "bow01.dds";
    const float ys[6] = {0, 20, 50, 0, -20, -50};
    // The parent of bone 0 names the skeleton bone the bow hangs on; it comes back as
    // attachBoneName of the loaded mesh.
    for (int b = 0; b < 6; ++b)
        f.bones.push_back(
            {"b" + std::to_string(b), b == 0 ? "Bip01 L Hand" : "x", Translation(0, ys[b], 0)});
    f.format = 2;
    const float n[3] = {0, 0, -1}, w = 1.0f;
    const uint8_t idx[4] = {0, 0, 0, 0};
    // The tips at y 50 and -50 give the loaded bow its length of 100 and its centre at 0.
    const float p[3][3] = {{0, 0, 0}, {1, 50, 0}, {-1, -50, 0}};
    for (const auto& v : p)
        modelfiles::PutSkinVertex(f.vertices, 2, v, &w, idx, n, 0, 0);
    f.vertexCount = 3;
    f.indices = {0, 1, 2};
    // Entries behind the given ones hold 5, a valid bone number, so just a -1 in the list ends the
    // palette. The list must not be longer than the fixed palette array, since the copy does not
    // check.
    f.palette.fill(5);
    for (size_t i = 0; i < palette.size(); ++i)
        f.palette[i] = palette[i];
    return f;
}

// Reads from memory through the same reader as the game data; error may be left null when the
// reason does not matter.
bool Read(const Bytes& b, AddOnFile& out, std::string* error = nullptr) {
    NetReader r(b.data(), static_cast<int>(b.size()));
    return ReadAddOnFile(r, out, error);
}

// Clears the shared object list on both sides, so a test neither meets entries of an earlier one
// nor leaves its own behind.
struct AddOnTest : ::testing::Test {
    void SetUp() override { ResetObjectListForTests(); }
    void TearDown() override { ResetObjectListForTests(); }
};

TEST_F(AddOnTest, FilesInTheirThreeForms) {
    AddOnFile plain;
    ASSERT_TRUE(Read(WriteAddOnFile(Plain(false)), plain));
    EXPECT_FALSE(plain.extended);
    // A plain file carries no header, so the reader fills in kind 1 and the default value itself.
    EXPECT_EQ(plain.header.kind, 1);
    EXPECT_EQ(plain.header.value, kAddOnDefaultValue);
    EXPECT_EQ(plain.texture, "sword01.dds");
    EXPECT_EQ(plain.vertexCount, 3);
    EXPECT_TRUE(plain.tassels.empty());  // the file ends right after its faces

    AddOnFile ext;
    ASSERT_TRUE(Read(WriteAddOnFile(Plain(true, 2)), ext));
    EXPECT_TRUE(ext.extended);
    EXPECT_EQ(ext.header.value, 7);
    EXPECT_FLOAT_EQ(ext.header.boundsMax[1], 5);
    ASSERT_EQ(ext.tassels.size(), 2u);

    AddOnFile bow;
    ASSERT_TRUE(Read(WriteAddOnFile(Bow({3, 1, 0, -1})), bow));
    EXPECT_TRUE(bow.Skinned());
    EXPECT_EQ(bow.bones.size(), 6u);
    EXPECT_EQ(bow.bones[0].parent, "Bip01 L Hand");
    // At this level the end mark is still an ordinary entry of the palette.
    EXPECT_EQ(bow.palette[3], -1);
}

// Each case damages one spot of an otherwise good file. A refusal must also give a reason, so the
// reader may not just return false.
TEST_F(AddOnTest, BrokenFilesAreRefused) {
    const Bytes plain = WriteAddOnFile(Plain(false));
    struct Case {
        const char* name;
        Bytes bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    // The vertices start at byte 116, so 130 leaves 14 bytes of the first one.
    cases.push_back({"cut in the vertices", Bytes(plain.begin(), plain.begin() + 130)});
    Bytes bigCount = plain;
    // Sets the two low bytes of the count, which asks for 65535 vertices from a file that holds
    // three.
    bigCount[108] = 0xFF, bigCount[109] = 0xFF;  // NV
    cases.push_back({"vertex count past the file", bigCount});
    Bytes badFace = plain;
    // Three vertices of 32 bytes take 96, so 116 + 96 is the first face index. With three vertices
    // the valid ones are 0 to 2.
    badFace[116 + 96] = 9;  // a face index naming no vertex
    cases.push_back({"face index", badFace});
    AddOnFile five = Bow({0, -1});
    // A skinned add-on needs all six bones, as the limbs are addressed by fixed position.
    five.bones.pop_back();
    cases.push_back({"bow of five bones", WriteAddOnFile(five)});
    AddOnFile k7 = Bow({0, -1});
    k7.format = 7;
    cases.push_back({"vertex format 7", WriteAddOnFile(k7)});
    Bytes cutHeader = WriteAddOnFile(Plain(true));
    cutHeader.resize(300);
    cases.push_back({"cut in the extended header", cutHeader});
    Bytes noPalette = WriteAddOnFile(Bow({0, -1}));
    // A bow without tassels ends with its palette, so bytes taken from the end are missing there.
    noPalette.resize(noPalette.size() - 50);
    cases.push_back({"cut in the palette", noPalette});
    for (const Case& c : cases) {
        AddOnFile f;
        std::string why;
        EXPECT_FALSE(Read(c.bytes, f, &why)) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
    }
}

// Tassels are optional extras behind the mesh: too many or a damaged one must not cost the add-on
// itself.
TEST_F(AddOnTest, TasselsBeyondFourAreReadPastAndABrokenOneEndsThem) {
    AddOnFile six = Plain(false, 6);
    Bytes bytes = WriteAddOnFile(six);
    AddOnFile f;
    ASSERT_TRUE(Read(bytes, f));
    EXPECT_EQ(f.tassels.size(), 4u);
    // A record whose vertex count runs past the file keeps the mesh and the ones before it.
    Bytes broken = WriteAddOnFile(Plain(false, 1));
    // The old end of the file is where the appended record begins, so its bytes can be reached as
    // at plus an offset.
    const size_t at = broken.size();
    TasselRecord r;
    r.columnsMinusOne = 1;
    PutTasselRecord(broken, r);
    // 64 vertices of 32 bytes would need 2048 bytes that are not there, so the record is dropped
    // and the one before it stays.
    broken[at + 2] = 0x40;  // n = 64, no bytes for them
    fakes::LogCapture log;
    ASSERT_TRUE(Read(broken, f));
    EXPECT_EQ(f.tassels.size(), 1u);
}

// ReadFile sorts the vertices into a grid, whatever their order in the file: rows go from the
// highest y down, and the kind decides from which side a row starts.
TEST_F(AddOnTest, TasselGridRunsFromTheTopRowByRow) {
    const struct {
        uint8_t kind;
        float firstX;
    } cases[] = {{0, 0}, {1, 1}};
    for (const auto& c : cases) {
        TasselRecord rec;
        rec.columnsMinusOne = 1;
        rec.kind = c.kind;
        rec.triangleCount = 4;
        // Scrambled: rows at y 0, 1, 2, columns at x 0 and 1.
        const float xy[6][2] = {{1, 0}, {0, 2}, {0, 0}, {1, 1}, {1, 2}, {0, 1}};
        // The texture coordinates repeat the position, so they move with their vertex when the
        // grid is sorted.
        for (const auto& p : xy)
            rec.vertices.push_back({p[0], p[1], 0, p[0], p[1]});
        Bytes b;
        PutTasselRecord(b, rec);
        // A record is a 10-byte head and 32 bytes for each vertex, 10 + 6 x 32 = 202 here.
        ASSERT_EQ(b.size(), 10u + 32u * 6u);
        b.push_back(7);  // the next record's first byte
        NetReader r(b.data(), static_cast<int>(b.size()));
        // The first two bytes are the column count and the kind. The caller reads them and passes
        // them on, so ReadFile must start behind them.
        r.Skip(2);
        Tassel t;
        ASSERT_TRUE(t.ReadFile(r, rec.columnsMinusOne, rec.kind, nullptr));
        EXPECT_EQ(r.Pos(), 10 + 32 * 6);  // right after the record
        // Six vertices over two columns are three rows, stored as 2.
        EXPECT_EQ(t.rowsMinusOne, 2);
        // One spring across in each of 3 rows, two down for each of 2 row steps, and two diagonals
        // in each of 2 cells: 3 + 4 + 4 = 11.
        EXPECT_EQ(t.springCount, 1 * 3 + 2 * 2 + 2 * 1 * 2);
        ASSERT_EQ(t.grid.size(), 6u);
        for (int row = 0; row < 3; ++row) {
            // Index 2 x row is the first vertex of a row, so y runs 2, 1, 0 while x is 0 for kind
            // 0 and 1 for kind 1.
            EXPECT_FLOAT_EQ(t.grid[size_t(2 * row)].y, float(2 - row));
            EXPECT_FLOAT_EQ(t.grid[size_t(2 * row)].x, c.firstX);
        }
        // The total is 2.5, and shared over four triangles that is 0.625 each.
        EXPECT_FLOAT_EQ(t.totalMass, 1 * 5 * 0.5f);
        EXPECT_FLOAT_EQ(t.triangleMass, t.totalMass / 4);
    }
}

struct AddOnDrawing : AddOnTest {
    DrawFixture f;
    D3DAddOn* addOns = nullptr;
    void SetUp() override {
        AddOnTest::SetUp();
        addOns = new D3DAddOn(f.dev.device, kRenderModeShader, true, f.folder.Root() + "shaders");
        addOns->SetTexturePool(&f.pools.texturePool1);
        SetAddOnManager(addOns);
    }
    // Writes the file where the manager looks for it and loads it by its bare name. A name still
    // in the cache would give the cached mesh and not the bytes just written.
    AddOnMesh* Load(const std::string& name, const AddOnFile& file) {
        f.folder.Write("datas/mesh/" + name, WriteAddOnFile(file));
        return addOns->Load(name);
    }
};

// Meshes are shared by name and counted: a second Load returns the same pointer, and the mesh goes
// when as many releases as loads have been made.
TEST_F(AddOnDrawing, CacheSharesByNameAndFreesAtZero) {
    f.loader.AddFile(f.folder.Root() + "datas\\texture\\sword01.d2s", 8, 8);
    AddOnMesh* a = Load("sword.bin", Plain(false));
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(addOns->HasShader());
    EXPECT_EQ(a->header.kind, 1);
    // The file has no header bounds, so the largest y comes from the vertex (-1, 3, 0.5).
    EXPECT_FLOAT_EQ(a->header.boundsMax[1], 3);  // computed from the vertices
    EXPECT_FLOAT_EQ(a->header.boundsMin[0], -1);
    EXPECT_FLOAT_EQ(a->material[4], 0.7f);
    EXPECT_FLOAT_EQ(a->material[8], 0.8f);
    ASSERT_NE(a->texture, nullptr);
    EXPECT_NE(a->texture->GetD3DTexture(), nullptr);  // sword01.dds -> sword01.d2s
    EXPECT_EQ(addOns->Load("sword.bin"), a);
    EXPECT_EQ(a->useCount, 2);
    AddOnMesh stranger;
    // The mesh is on the stack, so releasing it must do nothing: a count or a delete here would
    // hit memory the cache does not own.
    addOns->Release(&stranger);  // not in the cache: ignored
    addOns->Release(a);
    EXPECT_EQ(addOns->CacheSize(), 1u);
    // Second release for the second load. From here on the pointer must not be used.
    addOns->Release(a);
    EXPECT_EQ(addOns->CacheSize(), 0u);
    EXPECT_EQ(addOns->Load("missing.bin"), nullptr);
}

TEST_F(AddOnDrawing, BowKeepsItsPaletteToTheEnd) {
    AddOnMesh* bow = Load("bow.bin", Bow({3, 1, 0, -1}));
    ASSERT_NE(bow, nullptr);
    EXPECT_EQ(bow->skinned, 1);
    // The loaded palette is cut behind the -1 and keeps that mark as its last entry; the filler
    // entries of 5 are gone.
    EXPECT_EQ(bow->palette, (std::vector<int32_t>{3, 1, 0, -1}));
    EXPECT_FLOAT_EQ(bow->length, 100.0f);
    EXPECT_FLOAT_EQ(bow->centre[1], 0.0f);
    EXPECT_EQ(bow->attachBoneName, "Bip01 L Hand");
    EXPECT_TRUE(f.folder.LogHas("ADDON:bow.bin"));
    // Ten entries and no -1, so nothing but the limit of eight ends this palette.
    AddOnMesh* full = Load("bow9.bin", Bow({0, 1, 2, 3, 4, 5, 0, 1, 2, 3}));
    EXPECT_EQ(full->palette.size(), 8u);  // at most eight
    addOns->Release(bow);
    addOns->Release(full);
}

TEST_F(AddOnDrawing, SameMeshTwiceSetsItsBuffersOnceAndAFadedSwordBlends) {
    f.loader.AddFile(f.folder.Root() + "datas\\texture\\sword01.d2s", 8, 8);
    AddOnMesh* a = Load("sword.bin", Plain(false));
    const Matrix m1 = Translation(1, 2, 3), m2 = Translation(4, 5, 6);
    // Both entries name the same mesh with different matrices, so buffers and texture are set for
    // the first draw and left alone for the second.
    addOns->QueueDraw(a, &m1);
    addOns->QueueDraw(a, &m2);
    addOns->QueueDraw(nullptr, &m2);  // nothing
    ASSERT_EQ(DrawLists().addOnCount, 2);
    // Drops the calls made while loading, so the counts below belong to DrawList.
    f.ClearLog();
    addOns->DrawList();
    EXPECT_EQ(f.CountPrefix("SetStreamSource 0"), 1);
    EXPECT_EQ(f.CountPrefix("SetIndices buffer"), 1);
    EXPECT_EQ(f.CountPrefix("SetTexture 0 8x8"), 1);
    EXPECT_EQ(f.CountPrefix("DrawIndexedPrimitive TRIANGLELIST count=1"), 2);
    ClearAddOnList();
    // Faded: texture factor 0.4 x 255 = 102 in all four bytes, blending off afterwards.
    AddOnDrawEntry faded;
    faded.mesh = a;
    faded.matrix = &m1;
    faded.fade = 0.4f;
    faded.flag = 1;
    AppendAddOnEntry(faded);
    f.ClearLog();
    addOns->DrawList();
    EXPECT_EQ(f.Count("SetRenderState TEXTUREFACTOR 0x66666666"), 1);
    EXPECT_EQ(f.Count("SetRenderState ALPHABLENDENABLE 1"), 1);
    // Looks for the last blend state in the log, because the order matters: blending left on would
    // affect whatever is drawn next.
    const std::vector<std::string> log = f.Log();
    std::string last;
    for (const std::string& l : log)
        if (l.rfind("SetRenderState ALPHABLENDENABLE", 0) == 0)
            last = l;
    EXPECT_EQ(last, "SetRenderState ALPHABLENDENABLE 0");
    ClearAddOnList();
    addOns->Release(a);
}

TEST_F(AddOnDrawing, BowBendsInItsWindowAndIsStraightWithoutOne) {
    uint8_t header[modelfiles::kAniHeaderBytes] = {};
    // The bow bends between the two times in the animation header, here 320 and 960. Time 640 lies
    // inside and gives 0.2; 961 is one past the end and gives 0.
    modelfiles::SetHeaderI32(header, modelfiles::kAniHitTimesOffset, 320);
    modelfiles::SetHeaderI32(header, modelfiles::kAniMarkTimesOffset, 960);
    EXPECT_FLOAT_EQ(BowBendAngle(header, 640, 50, 100), 0.2f);
    EXPECT_FLOAT_EQ(BowBendAngle(header, 961, 50, 100), 0.0f);
    // With both times zero there is no window, and the angle is 0 for the same arguments that gave
    // 0.2.
    uint8_t none[modelfiles::kAniHeaderBytes] = {};
    EXPECT_FLOAT_EQ(BowBendAngle(none, 640, 50, 100), 0.0f);

    // A straight bow on its owner: its string is one line between the tips.
    AddOnMesh* bow = Load("bow.bin", Bow({0, 1, 2, 3, 4, 5, -1}));
    ModelInstance* inst = f.Instance(2, {0});
    inst->weaponAddOn = bow;
    // Queueing the character also queues the add-on it carries, which is why one entry appears
    // without a call to QueueDraw.
    f.model->QueueRender(inst, kNoOwner, true);
    ASSERT_EQ(DrawLists().addOnCount, 1);
    // With an owner the entry points at the live bone matrix of the instance and holds no copy, so
    // the instance has to exist until the list is drawn.
    EXPECT_EQ(DrawLists().addOns[0].matrix, &inst->boneMatrices[inst->attachBones[2]->index]);
    f.ClearLog();
    addOns->DrawList();
    EXPECT_EQ(f.CountPrefix("DrawPrimitiveUP LINELIST count=1"), 1);
    EXPECT_EQ(f.CountPrefix("DrawIndexedPrimitive TRIANGLELIST count=1 decl vs=skinmesh2.vso"), 1);
    ClearAddOnList();
    // Queued without an owner it is drawn rigid: no string, no instance read.
    const Matrix m = Translation(1, 2, 3);
    addOns->QueueDraw(bow, &m);
    EXPECT_EQ(DrawLists().addOns[0].withoutOwner, 1);
    f.ClearLog();
    addOns->DrawList();
    EXPECT_EQ(f.CountPrefix("DrawPrimitiveUP"), 0);
    EXPECT_EQ(f.CountPrefix("DrawIndexedPrimitive"), 1);
    ClearAddOnList();
    // Takes the bow off the instance before the mesh is released, so the instance is not left
    // pointing at a freed mesh.
    inst->weaponAddOn = nullptr;
    addOns->Release(bow);
}

// An arrow queues its draw after the character pass has drawn the list, so the list is drawn in
// the next frame's pass, after the update that may have ended the arrow: its entry must not read
// the arrow's matrix then. It is drawn where it was when it was queued.
TEST_F(AddOnDrawing, AMeshQueuedWithoutAnOwnerIsDrawnAtItsMatrixAsQueued) {
    AddOnMesh* a = Load("sword.bin", Plain(false));
    for (const bool gone : {false, true}) {
        SCOPED_TRACE(gone ? "its object gone" : "its object moved on");
        // On the heap, so that the matrix can really be gone before the list is drawn in the
        // second round.
        auto arrow = std::make_unique<Matrix>(Translation(1, 2, 3));
        addOns->QueueDraw(a, arrow.get());
        if (gone)
            arrow.reset();
        else
            *arrow = Translation(7, 8, 9);
        f.ClearLog();
        addOns->DrawList();
        EXPECT_EQ(f.CountPrefix("DrawIndexedPrimitive"), 1);
        // The translation is in the fourth component of these three constants. It must be (1, 2,
        // 3) as queued, not the later (7, 8, 9).
        const std::vector<float> x = f.Constant(9), y = f.Constant(10), z = f.Constant(11);
        EXPECT_FLOAT_EQ(x[3], 1);
        EXPECT_FLOAT_EQ(y[3], 2);
        EXPECT_FLOAT_EQ(z[3], 3);
        ClearAddOnList();
    }
    addOns->QueueDraw(a, nullptr);  // nothing to draw it at
    EXPECT_EQ(DrawLists().addOnCount, 0);
    addOns->Release(a);
}

// The mesh is shared between owners, so the bone it hangs on has to be found for the instance
// asked about and not remembered from another.
TEST_F(AddOnDrawing, BowFindsItsAttachBoneInEachOwnersSkeleton) {
    AddOnMesh* bow = Load("bow.bin", Bow({0, -1}));
    ModelInstance* a = f.Instance(2, {0});
    // A second, smaller skeleton that has the same hand bone as a different node.
    f.folder.Write("datas/bone/BoneFK.bon",
                   modelfiles::WriteBon(Skeleton({{"Bip01", ""}, {"Bip01 L Hand", "Bip01"}})));
    ModelInstance* b = f.model->CreateInstance();
    f.instances.push_back(b);
    ASSERT_TRUE(f.model->LoadSkeleton(b, f.folder.Root() + "datas\\bone\\BoneFK.bon", 12));
    BoneNode* ha = bow->AttachBone(*a);
    BoneNode* hb = bow->AttachBone(*b);
    ASSERT_NE(ha, nullptr);
    ASSERT_NE(hb, nullptr);
    EXPECT_NE(ha, hb);
    EXPECT_EQ(ha, a->skeletonRoot->FindByName("Bip01 L Hand"));
    EXPECT_EQ(hb, b->skeletonRoot->FindByName("Bip01 L Hand"));
    // Asked again after the other owner, the answer must still be the bone of the first one.
    EXPECT_EQ(bow->AttachBone(*a), ha);
    addOns->Release(bow);
}

}  // namespace

namespace {

TEST(AddOnManagerTest, MadeOnceFromTheModelManager) {
    // Must come before the fixture is made, since the fixture supplies the model manager the
    // add-on manager is built from.
    EXPECT_EQ(CreateAddOnManagerIfNone(true), nullptr);  // no model manager yet
    DrawFixture f;
    D3DAddOn* made = CreateAddOnManagerIfNone(true);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->HasShader());  // binmesh.vso from the model manager's folder
    // An existing manager is returned as it is, and the different argument changes nothing.
    EXPECT_EQ(CreateAddOnManagerIfNone(false), made);
    // Clears the global pointer while the fixture and its device still exist.
    SetAddOnManager(nullptr);
}

}  // namespace

#include "framework/DrawLayers.h"
#include "model/ModelInstall.h"

namespace {

// Items lying in the world are drawn and their list emptied by the opaque pass even when no
// character part was queued that frame.
TEST_F(AddOnDrawing, TheDrawPassTakesAddOnsWithoutCharacters) {
    InstallModel();
    ModelQueueLink* queue = GetModelQueueLink();
    ASSERT_NE(queue, nullptr);
    AddOnMesh* a = Load("sword.bin", Plain(false));
    const Matrix m = Translation(1, 2, 3);
    addOns->QueueDraw(a, &m);
    // No character is queued, so the count of 1 is the add-on. A pass that skipped an empty
    // character list would otherwise never reach it.
    EXPECT_EQ(queue->QueuedCount(0), 1);
    f.ClearLog();
    queue->RenderQueue(0);
    queue->ClearQueue(0);
    EXPECT_EQ(f.CountPrefix("DrawIndexedPrimitive"), 1);
    EXPECT_EQ(DrawLists().addOnCount, 0);
    addOns->Release(a);
    // These links are global and would carry over into later tests, so they are taken back one by
    // one.
    SetModelQueueLink(nullptr);
    SetModelLink(nullptr);
    SetShadowModelLinks(nullptr);
    SceneLinks().createModelManager = nullptr;
    SceneLinks().modelManagerExists = nullptr;
}

}  // namespace

namespace {

// The size limit applies when drawing on the CPU path, not when loading: the file loads normally
// and the draw is left out.
TEST(AddOnCpuTest, AnAddOnTooLargeForTheCpuBufferIsSkipped) {
    ResetObjectListForTests();
    DrawFixture f(kRenderModeCpu);
    auto* addOns = new D3DAddOn(f.dev.device, kRenderModeCpu, false);
    SetAddOnManager(addOns);
    EXPECT_FALSE(addOns->HasShader());
    AddOnFile big = Plain(false);
    const float n[3] = {0, 0, -1}, p[3] = {0, 0, 0};
    // Starts at 3 because the plain add-on already has three vertices, so the total is exactly one
    // more than the buffer holds.
    for (int i = 3; i < kAddOnCpuVertices + 1; ++i)
        PutAddOnPlainVertex(big.vertices, p, n, 0, 0);
    big.vertexCount = kAddOnCpuVertices + 1;
    f.folder.Write("datas/mesh/big.bin", WriteAddOnFile(big));
    AddOnMesh* a = addOns->Load("big.bin");
    ASSERT_NE(a, nullptr);
    const Matrix m = Translation(1, 2, 3);
    // Queued twice so that the single log message below shows that the complaint is not repeated
    // for each draw.
    addOns->QueueDraw(a, &m);
    addOns->QueueDraw(a, &m);
    f.ClearLog();
    addOns->DrawList();
    EXPECT_EQ(f.CountPrefix("Lock VB offset=0 size=56000"), 0);
    EXPECT_EQ(f.CountPrefix("DrawIndexedPrimitive"), 0);
    EXPECT_EQ(f.folder.LogCount("Add-on too large for the CPU buffer"), 1);
    ClearAddOnList();
    addOns->Release(a);
    SetAddOnManager(nullptr);
    ResetObjectListForTests();
}

}  // namespace
