// The mesh section read from sections the data tool writes: record versions, the kinds without
// colours, links, lookups, the morph shader and broken sections.
#include <cstring>
#include <filesystem>

#include "WorldSections.h"
#include "WorldTestEnv.h"
#include "app/Startup.h"
#include "world/map/MapFile.h"
#include "world/mesh/CMesh.h"
#include "world/mesh/CMeshMng.h"

namespace {

using datatool::MeshDesc;
using datatool::MeshSectionDesc;
using datatool::RenderUnitDesc;

// Builds vertices at x = 0, 1, 2 and so on, with z switching between 0 and 1, so the triangle 0,
// 1, 2 has an area. The fixed indices need at least three vertices.
RenderUnitDesc Unit(int32_t id, size_t vertices, int animated = 0, int morph = 0) {
    RenderUnitDesc u;
    u.id = id;
    for (size_t i = 0; i < vertices; ++i)
        u.vertices.push_back({{float(i), 0, float(i % 2)}, {0, 1, 0}, 0, 0});
    u.indices = {0, 1, 2};
    u.animated = animated;
    // 20 frames at 10 per second give the 2.0 s duration that the tests expect from an animated
    // unit.
    u.frameCount = 20;
    u.frameRate = 10;  // 2 seconds
    if (morph) {
        u.morph = 1;
        u.morphLength = 320;
        // Both frames copy the vertices, so this has to come before the clear. A morph unit keeps
        // its vertices in the frames and none in the plain list.
        u.frames = {{0, u.vertices}, {160, u.vertices}};
        u.vertices.clear();
    }
    return u;
}

// The default of 3 colours matches a Unit with 3 vertices, as the section is refused when the
// counts differ. Glows and cloth flags pass 0.
MeshDesc Mesh(int32_t id, int32_t unit, size_t colours = 3) {
    MeshDesc m;
    m.meshId = id;
    m.unitId = unit;
    // Using the id as the x offset lets a test recognise a mesh by its position: mesh 10 moves a
    // vertex from x = 1 to x = 11.
    m.world[12] = float(id);  // translation row
    datatool::FillMeshColours(m, colours, 0xFF808080);
    return m;
}

// A cloth flag whose record is 12 bytes.
struct FakeCloth : MeshClothFlag {
    // The length has to match the 12 bytes the tests write into clothRecord. Otherwise the reader
    // would be out of step for the rest of the section.
    bool LoadFromMap(MapFileReader& file) override { return file.Skip(12); }
    void Simulate(float) override {}
    void UpdateVertices() override {}
    void Draw(const platform::gfx::D3DXMATRIX&) override {}
};
MeshClothFlag* MakeCloth() {
    return new FakeCloth;
}

// A test first calls LoadUnits, because meshes refer to units by id, and then Read or ReadBytes.
// These leave the manager in meshes and the reader's end position in consumed, so a test can check
// both the result and how far the load got.
struct MeshSectionTest : worldtest::WorldFixture {
    std::unique_ptr<CRenderUnitMng> units;
    std::unique_ptr<CMeshMng> meshes;
    std::vector<uint8_t> bytes;
    size_t consumed = 0;

    // Meshes hold pointers into the units, so they are dropped first.
    void DropWorld() override {
        meshes.reset();
        units.reset();
        SetClothFlagFactory(nullptr);
    }
    void SetUp() override {
        WorldFixture::SetUp();
        SetClothFlagFactory(nullptr);
    }
    // The version is set globally for the reader and also passed to the writer. The two have to
    // agree, or the reader would expect another record layout than the one written.
    void LoadUnits(const std::vector<RenderUnitDesc>& descs, float version) {
        MapFileVersion() = version;
        const auto b = datatool::RenderUnitSection(descs, version);
        units = std::make_unique<CRenderUnitMng>();
        units->Init(dev->device, 0);
        MapFileReader r(b.data(), b.size());
        ASSERT_TRUE(units->Load(r));
    }
    // Keeps the written section in bytes, so a test can compare its size with consumed and notice
    // fields read too short or too long.
    bool Read(const MeshSectionDesc& d, float version) {
        MapFileVersion() = version;
        bytes = datatool::MeshSection(d, version);
        return ReadBytes(bytes);
    }
    // Every call starts with a new manager, so nothing from an earlier load can affect the result.
    // The position is stored after a failed load too, which the tests of broken sections rely on.
    bool ReadBytes(const std::vector<uint8_t>& b) {
        meshes = std::make_unique<CMeshMng>();
        MapFileReader r(b.data(), b.size());
        const bool ok = meshes->Load(r, dev->device, 0);
        consumed = r.Position();
        return ok;
    }
};

TEST_F(MeshSectionTest, VersionThirteenRecordsHaveNoAnimatedField) {
    for (float version : {1.3f, 1.4f}) {
        SCOPED_TRACE(version);
        LoadUnits({Unit(1, 3, 1)}, version);
        MeshSectionDesc d;
        d.meshes = {Mesh(10, 1), Mesh(11, 1)};
        d.meshes[0].animated = 1;
        d.meshes[0].flags = 0xF0;
        ASSERT_TRUE(Read(d, version));
        EXPECT_EQ(consumed, bytes.size());
        CMesh* m = meshes->FindMesh(10);
        ASSERT_NE(m, nullptr);
        // The description asks for animated = 1 in both versions, but a 1.3 record has no place
        // for it, so the field must read as 0 there. The consumed check above shows that the
        // reader does not take the missing field from the next bytes.
        EXPECT_EQ(m->animatedField, version >= 1.4f ? 1 : 0);
        EXPECT_EQ(m->flags, 0xF0u);
        EXPECT_EQ(m->unit, units->FindUnit(1));
        EXPECT_EQ(m->textureId, 0);
        EXPECT_FLOAT_EQ(m->duration, 2.0f);
        EXPECT_FLOAT_EQ(m->finalWorld._41, 10.0f);
        EXPECT_EQ(m->collisionTriangles.size(), 1u);
        EXPECT_FLOAT_EQ(m->collisionTriangles[0].corner[1].x, 11.0f);  // moved by the world
        EXPECT_EQ(meshes->FindMesh(11)->diffuse[3].size(), 3u);
        // Dropped inside the loop, meshes first, because the next LoadUnits replaces the units
        // these meshes still point to.
        meshes.reset();
        units.reset();
    }
}

TEST_F(MeshSectionTest, PhaseLightsGoToTheSharedColours) {
    LoadUnits({Unit(1, 3)}, 1.4f);
    MeshSectionDesc d;
    d.phaseLights = {0xFF010203, 0xFF040506, 0xFF070809, 0xFF0A0B0C};
    d.meshes = {Mesh(1, 1)};
    ASSERT_TRUE(Read(d, 1.4f));
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(PhaseLightColours()[p], d.phaseLights[p]);
}

TEST_F(MeshSectionTest, GlowsAndClothFlagsCarryNoColoursAndTakeALinksDuration) {
    LoadUnits({Unit(1, 3, 1)}, 1.4f);
    SetClothFlagFactory(&MakeCloth);
    MeshSectionDesc d;
    // Unit 99 does not exist. Glows and cloth flags load all the same, since the unit id is not
    // looked up for these kinds, while an ordinary mesh with an unknown unit fails the section.
    MeshDesc glow = Mesh(1, 99, 0);
    glow.kind = mapformat::kMeshLightGlow;
    glow.lightType = 2;
    // The glow links to mesh 3, which stands later in the section, so links can be resolved only
    // once the meshes have been read. It has no duration of its own and takes the 2.0 s of mesh 3,
    // while the cloth flag has no link and stays at 0.
    glow.links = {3};
    MeshDesc cloth = Mesh(2, 99, 0);
    cloth.kind = mapformat::kMeshClothFlag;
    cloth.clothRecord.assign(12, 0xAB);
    d.meshes = {glow, cloth, Mesh(3, 1)};
    ASSERT_TRUE(Read(d, 1.4f));
    EXPECT_EQ(consumed, bytes.size());
    CMesh* g = meshes->FindMesh(1);
    EXPECT_EQ(g->unit, nullptr);
    EXPECT_EQ(g->lightType, 2);
    // The test checks a range and not one value, so the period may differ between glows as long as
    // it lies between 0.1 and 0.2.
    EXPECT_GE(g->flickerPeriod, 0.1f);
    EXPECT_LE(g->flickerPeriod, 0.2f);
    EXPECT_FLOAT_EQ(g->duration, 2.0f);  // raised by its link
    CMesh* c = meshes->FindMesh(2);
    EXPECT_NE(c->clothFlag, nullptr);
    EXPECT_FLOAT_EQ(c->duration, 0.0f);
    // Having no colours counts as success: the call returns true and leaves the buffer null.
    // Callers must not take true as proof that a buffer exists.
    EXPECT_TRUE(c->EnsureColourBuffer());
    EXPECT_EQ(c->ColourBuffer(), nullptr);

    // Without the models' cloth factory the record cannot be read.
    SetClothFlagFactory(nullptr);
    platform::base::ClearRecordedMessageBoxes();
    EXPECT_FALSE(Read(d, 1.4f));
    EXPECT_EQ(worldtest::BoxTexts(), std::vector<std::string>{kMeshLoadingFailed});
}

TEST_F(MeshSectionTest, UnknownIdsAndMismatchedColourCountsFailTheSection) {
    LoadUnits({Unit(1, 3)}, 1.4f);
    struct Case {
        const char* name;
        MeshSectionDesc section;
    };
    MeshSectionDesc unknownUnit;
    unknownUnit.meshes = {Mesh(1, 1), Mesh(2, 7)};
    MeshSectionDesc unknownLink;
    unknownLink.meshes = {Mesh(1, 1), Mesh(2, 1)};
    // The first link is valid and the second is not, so the reader has to check every link of an
    // entry and not just the first.
    unknownLink.meshes[1].links = {1, 9};
    MeshSectionDesc unknownEntry;
    unknownEntry.meshes = {Mesh(1, 1)};
    unknownEntry.meshes[0].meshId = 1;
    MeshSectionDesc fewColours;
    // The unit has 3 vertices, so 2 colours are one too few and the 4 below one too many. Both
    // must be refused, as colours are matched to vertices one to one.
    fewColours.meshes = {Mesh(1, 1, 2)};
    MeshSectionDesc manyColours;
    manyColours.meshes = {Mesh(1, 1, 4)};
    const Case cases[] = {{"unit id", unknownUnit},
                          {"linked id", unknownLink},
                          {"fewer colours than vertices", fewColours},
                          {"more colours than vertices", manyColours}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::base::ClearRecordedMessageBoxes();
        EXPECT_FALSE(Read(c.section, 1.4f));
        EXPECT_EQ(worldtest::BoxTexts(), std::vector<std::string>{kMeshLoadingFailed});
    }
    // A link entry naming a mesh that does not exist.
    MeshSectionDesc d;
    d.meshes = {Mesh(1, 1)};
    auto b = datatool::MeshSection(d, 1.4f);
    const int32_t wrong = 42;
    // The link entries stand at the end of the section. With no links in the last entry, its mesh
    // id begins 8 bytes before the end, and overwriting it with 42 names a mesh that is not there.
    std::memcpy(b.data() + b.size() - 8, &wrong, 4);
    EXPECT_FALSE(ReadBytes(b));
}

TEST_F(MeshSectionTest, LinksInAnyOrderWithEmptyEntries) {
    LoadUnits({Unit(1, 3)}, 1.4f);
    MeshSectionDesc d;
    d.meshes = {Mesh(5, 1), Mesh(6, 1), Mesh(7, 1)};
    d.meshes[1].links = {7, 5};
    // Writes the link entries for meshes 7, 5 and 6 in that order, so an entry has to be matched
    // by its mesh id and not by its place. Within one entry the order does count: mesh 6 must keep
    // 7 before 5.
    d.linkOrder = {2, 0, 1};
    ASSERT_TRUE(Read(d, 1.4f));
    EXPECT_EQ(consumed, bytes.size());
    CMesh* six = meshes->FindMesh(6);
    ASSERT_EQ(six->links.size(), 2u);
    EXPECT_EQ(six->links[0], meshes->FindMesh(7));
    EXPECT_EQ(six->links[1], meshes->FindMesh(5));
    EXPECT_TRUE(meshes->FindMesh(5)->links.empty());
}

// A repeated id is not an error. Both meshes are kept and a lookup returns the first one read, so
// the later one can be reached only by its index.
TEST_F(MeshSectionTest, DuplicateMeshIdsFindTheEarlierMesh) {
    LoadUnits({Unit(1, 3)}, 1.4f);
    MeshSectionDesc d;
    d.meshes = {Mesh(4, 1), Mesh(4, 1)};
    ASSERT_TRUE(Read(d, 1.4f));
    EXPECT_EQ(meshes->FindMesh(4), meshes->MeshAt(0));
}

// No units have been loaded here, and the load must give up before it takes a single byte.
TEST_F(MeshSectionTest, WithoutRenderUnitsNothingIsRead) {
    MeshSectionDesc d;
    d.meshes = {Mesh(1, 1)};
    EXPECT_FALSE(Read(d, 1.4f));
    EXPECT_EQ(consumed, 0u);
}

TEST_F(MeshSectionTest, ASectionCutAnywhereOrWithCountsPastTheFileFails) {
    LoadUnits({Unit(1, 3)}, 1.4f);
    SetClothFlagFactory(&MakeCloth);
    MeshSectionDesc d;
    MeshDesc glow = Mesh(2, 0, 0);
    glow.kind = mapformat::kMeshLightGlow;
    MeshDesc cloth = Mesh(3, 0, 0);
    cloth.kind = mapformat::kMeshClothFlag;
    cloth.clothRecord.assign(12, 0);
    d.meshes = {Mesh(1, 1), glow, cloth};
    d.meshes[0].links = {2, 3};
    for (float version : {1.3f, 1.4f}) {
        MapFileVersion() = version;
        const auto full = datatool::MeshSection(d, version);
        // The whole section has to load first. This shows that the failures below come from the
        // cut and not from the data.
        ASSERT_TRUE(ReadBytes(full));
        // Tries every shorter length, starting with no bytes at all, so the cut falls into each
        // field once. The reader must report failure and never move past the bytes it was given.
        for (size_t cut = 0; cut < full.size(); ++cut) {
            std::vector<uint8_t> part(full.begin(), full.begin() + cut);
            EXPECT_FALSE(ReadBytes(part)) << version << " " << cut;
            EXPECT_LE(consumed, cut);
        }
    }
    MeshSectionDesc counts;
    counts.meshes = {Mesh(1, 1)};
    // The count is far larger than the file could hold, and the next case makes it negative. Both
    // must be refused before the count is used to size or read anything.
    counts.meshes[0].colourCountField = 0x7FFFFFFF;
    EXPECT_FALSE(Read(counts, 1.4f));
    counts.meshes[0].colourCountField = -1;
    EXPECT_FALSE(Read(counts, 1.4f));
    // Takes the colour count back to its proper value, so the mesh count is the only wrong field
    // in the last case. MeshCount must then be 0, not the number the file claimed.
    counts.meshes[0].colourCountField.reset();
    counts.meshCountField = 1 << 30;
    EXPECT_FALSE(Read(counts, 1.4f));
    EXPECT_EQ(meshes->MeshCount(), 0);
}

TEST_F(MeshSectionTest, TheMorphShaderIsMadeOnlyWithVertexShaders) {
    // Unit 1 is a morph unit and unit 2 is not, so one section shows both which meshes get the
    // shader and which are left alone.
    LoadUnits({Unit(1, 3, 0, 1), Unit(2, 3)}, 1.4f);
    MeshSectionDesc d;
    d.meshes = {Mesh(1, 1), Mesh(2, 2)};
    const auto b = datatool::MeshSection(d, 1.4f);
    const std::string saved = InstallRoot();
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("world_mesh_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "datas" / "ZURData");
    std::snprintf(InstallRoot(), kInstallRootSize, "%s/", root.string().c_str());
    AddGlowFiles();

    // Without vertex shaders no file is read: its absence does not matter.
    meshes = std::make_unique<CMeshMng>();
    MapFileReader r0(b.data(), b.size());
    ASSERT_TRUE(meshes->Load(r0, dev->device, 0));
    EXPECT_EQ(meshes->FindMesh(1)->morphShaderFlag, 0);
    EXPECT_EQ(meshes->MorphShader(), nullptr);

    platform::base::ClearRecordedMessageBoxes();
    meshes = std::make_unique<CMeshMng>();
    MapFileReader r1(b.data(), b.size());
    // The folder exists but the shader file does not. With vertex shaders on, the missing file
    // fails the whole load with one message, though the same bytes loaded without them.
    EXPECT_FALSE(meshes->Load(r1, dev->device, 1));
    EXPECT_EQ(worldtest::BoxTexts(), std::vector<std::string>{kMorphShaderAssemblyFailed});

    {
        std::FILE* f = std::fopen((root / "datas" / "ZURData" / "TWEEN_VS.vsh").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("vs.1.1\n", f);
        std::fclose(f);
    }
    meshes = std::make_unique<CMeshMng>();
    MapFileReader r2(b.data(), b.size());
    ASSERT_TRUE(meshes->Load(r2, dev->device, 1));
    ASSERT_NE(meshes->MorphShader(), nullptr);
    EXPECT_EQ(meshes->FindMesh(1)->morphShader, meshes->MorphShader());
    EXPECT_EQ(meshes->FindMesh(1)->morphShaderFlag, 1);
    EXPECT_EQ(meshes->FindMesh(2)->morphShaderFlag, 0);
    // The units were set up with vertex shaders off, so it is the mesh load that switches this on,
    // and only for the unit that morphs.
    EXPECT_EQ(units->FindUnit(1)->useVertexShader, 1);
    EXPECT_EQ(units->FindUnit(2)->useVertexShader, 0);

    // The install root is shared by the whole test program, so it has to go back to the saved path
    // before the folder it names is deleted.
    std::snprintf(InstallRoot(), kInstallRootSize, "%s", saved.c_str());
    std::filesystem::remove_all(root);
}

}  // namespace
