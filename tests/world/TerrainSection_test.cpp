// The texture and terrain sections: what a good section fills and how broken ones fail.
#include <cstring>

#include "TerrainTestEnv.h"
#include "world/texture/CTextureMng.h"

namespace worldtest {
namespace {

using datatool::TerrainSectionDesc;

// Adds no member to TerrainFixture. The test framework builds a new fixture object for each test,
// so a test has to add the files and load the terrain it needs itself.
struct TerrainSection : TerrainFixture {};

// The nine heights are the 3 x 3 grid points row by row, so point (r, c) has height r * 3 + c. The
// expected values below follow from that.
TEST_F(TerrainSection, TwoByTwoGridFillsCellsBuffersAndColours) {
    TerrainSectionDesc d = FlatGrid(2);
    d.heights = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    // Id 7 belongs to the only record, at index 0, so the cell's list can only be resolved through
    // the id the record carries.
    d.surfaces = {datatool::MakeSurface(7, {-40, 10, 40}, {0, 10, 40}, {-40, 10, 0})};
    // The description lists cells row by row, while CellAt takes the column first: cells[1] is
    // CellAt(1, 0) and cells[3] is CellAt(1, 1).
    d.cells[0].surfaces = {7};
    d.cells[3].noGround = 1;
    d.cells[1].layerFlags = {0, 1};
    ASSERT_TRUE(Load(d));
    EXPECT_EQ(terrain->CellRows(), 2);
    EXPECT_EQ(terrain->vertexCount, 12);  // two row strips of three grid columns, two each
    ASSERT_NE(terrain->vertexBuffer, nullptr);
    const TerrainCell& c0 = *terrain->CellAt(0, 0);
    ASSERT_EQ(c0.surfaces.size(), 1u);
    EXPECT_EQ(c0.surfaces[0]->id, 7);
    EXPECT_EQ(terrain->CellAt(1, 0)->firstVertex, 2);
    EXPECT_EQ(terrain->CellAt(0, 1)->firstVertex, 6);
    EXPECT_EQ(terrain->CellAt(1, 0)->layerFlags[0], 0);
    EXPECT_EQ(terrain->CellAt(1, 1)->noGround, 1);
    // The box spans the cell's corners; heights 0, 1 / 3, 4 around cell (0, 0).
    EXPECT_FLOAT_EQ(c0.boxMin.x, -40.0f);
    // Rows run towards smaller z, so row 0 has the larger values, 0 .. 40.
    EXPECT_FLOAT_EQ(c0.boxMax.z, 40.0f);
    EXPECT_FLOAT_EQ(c0.boxMin.y, 0.0f);
    EXPECT_FLOAT_EQ(c0.boxMax.y, 4.0f);
    // Each cell's strip from its first vertex: grid (r + 1, c), (r, c), (r + 1, c + 1),
    // (r, c + 1).
    auto* v = static_cast<terrainformat::GridVertex*>(
        terrain->vertexBuffer->Lock(rozu::kLockModeWrite, 0, 0));
    ASSERT_NE(v, nullptr);
    const struct {
        int column, row;
        // Cell (1, 1) uses points (2, 1), (1, 1), (2, 2) and (1, 2), which gives 7, 4, 8, 5. Its
        // strip starts at 6 + 2 = 8 and ends at 11, the last of the 12 vertices.
        float heights[4];
    } strips[] = {{0, 0, {3, 0, 4, 1}}, {1, 0, {4, 1, 5, 2}}, {1, 1, {7, 4, 8, 5}}};
    // The checks inside the loop are not fatal ones: a fatal failure would return from the test
    // with the buffer still locked.
    for (const auto& s : strips)
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(v[terrain->CellAt(s.column, s.row)->firstVertex + k].position[1],
                            s.heights[k])
                << "cell " << s.column << "," << s.row << " vertex " << k;
    terrain->vertexBuffer->Unlock();
    EXPECT_EQ(terrain->phaseDiffuse[1][8], d.phaseColours[1]);
    // LightColourAtACell in the query tests depends on this size: on a grid of the same size it
    // reads entries 12, 13 and 15 and expects 16 to be past the end.
    EXPECT_EQ(terrain->lightArray.size(), 16u);
    EXPECT_EQ(terrain->lightArray[0], 0u);
    EXPECT_EQ(terrain->layerCount, 1);
    ASSERT_NE(terrain->shadow, nullptr);
    EXPECT_STREQ(terrain->shadow->name, "shadow.bmp");
}

// A terrain's cell table is made in the storage the last terrain left: none of that map's
// cells, set or bound, reaches the next one.
TEST_F(TerrainSection, ANewTerrainsCellsAreFreshInTheStorageTheLastOneLeft) {
    TerrainSectionDesc d = FlatGrid(2);
    d.surfaces = {datatool::MakeSurface(7, {-40, 10, 40}, {0, 10, 40}, {-40, 10, 0})};
    d.cells[0].surfaces = {7};
    d.cells[3].noGround = 1;
    d.cells[1].layerFlags = {0, 1};
    ASSERT_TRUE(Load(d));
    // This cell lies far outside the 2 x 2 grid, so what is written to it goes away only if the
    // next terrain resets the whole table, not just the cells its section fills.
    TerrainCell* far = terrain->CellAt(128, 128);
    ASSERT_NE(far, nullptr);
    far->attribute = 77;
    far->povSetCount = 3;
    auto slot = std::make_shared<int32_t>(0);
    far->visible.Bind(slot);
    far->visible = 1;
    // Kept only to compare addresses. After the reset below, neither this pointer nor far may be
    // used to reach a cell.
    const TerrainCell* storage = terrain->cells.data();
    // The old terrain owns the table while it lives, so it has to go before the next one can take
    // the storage over.
    terrain.reset();

    ASSERT_TRUE(Load(FlatGrid(1)));
    EXPECT_EQ(terrain->cells.data(), storage) << "the storage was not kept";
    ASSERT_EQ(terrain->cells.size(), size_t(kTerrainRowStride) * kTerrainRowStride);
    // A count of 1 means that only the test's own pointer is left.
    EXPECT_EQ(slot.use_count(), 1) << "the old octree slot is still bound";
    EXPECT_TRUE(terrain->CellAt(0, 0)->surfaces.empty());
    // This was cells[3] of the first terrain, marked as having no ground. It lies outside the new
    // 1 x 1 grid, so an old mark would show here.
    EXPECT_EQ(terrain->CellAt(1, 1)->noGround, 0);
    const TerrainCell fresh{};
    for (int r = 2; r < kTerrainRowStride; ++r)
        for (int c = 2; c < kTerrainRowStride; ++c) {
            const TerrainCell& cell = *terrain->CellAt(c, r);
            ASSERT_EQ(cell.attribute, fresh.attribute) << c << "," << r;
            ASSERT_EQ(cell.povSetCount, fresh.povSetCount) << c << "," << r;
            ASSERT_EQ(int32_t(cell.visible), 0) << c << "," << r;
            // A cell still bound to a slot holding 0 would pass the value check above, so the
            // binding is tested separately.
            ASSERT_EQ(cell.visible.Slot(), nullptr) << c << "," << r;
            ASSERT_EQ(cell.surfaceCount, fresh.surfaceCount) << c << "," << r;
            ASSERT_EQ(cell.value3, fresh.value3) << c << "," << r;
        }
}

TEST_F(TerrainSection, OneCellWithoutLayersStillLoadsItsShadow) {
    TerrainSectionDesc d = FlatGrid(1);
    d.layers.clear();
    ASSERT_TRUE(Load(d));
    EXPECT_EQ(terrain->layerCount, 0);
    EXPECT_NE(terrain->shadow, nullptr);
    TerrainCellPos c;
    terrain->WorldToCell(1.0f, 0, -1.0f, c);  // one cell: x 0 .. 40, z -40 .. 0
    EXPECT_EQ(c.column, 0);
    EXPECT_EQ(c.row, 0);
}

TEST_F(TerrainSection, SurfaceLookupPrefersItsIndex) {
    TerrainSectionDesc d = FlatGrid(1);
    d.surfaces = {datatool::MakeSurface(1, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}),
                  datatool::MakeSurface(1, {0, 5, 0}, {1, 5, 0}, {0, 5, 1}),
                  datatool::MakeSurface(9, {0, 9, 0}, {1, 9, 0}, {0, 9, 1})};
    ASSERT_TRUE(Load(d));
    // Records 0 and 1 both carry id 1. A search from the front would stop at record 0 and give
    // height 0; trying the id as an index first gives 5.
    EXPECT_FLOAT_EQ(terrain->FindSurfaceTriangle(1)->p[0].y, 5.0f);  // record 1 carries id 1
    // Id 9 is past the three records, so it must not be used as an index.
    EXPECT_FLOAT_EQ(terrain->FindSurfaceTriangle(9)->p[0].y, 9.0f);  // found by search
    EXPECT_EQ(terrain->FindSurfaceTriangle(4), nullptr);
}

TEST_F(TerrainSection, BrokenSectionsFailCleanly) {
    struct Case {
        const char* what;
        void (*edit)(TerrainSectionDesc&);
    };
    // The members ending in Field change a count or length written to the section without changing
    // the data behind it. Counts such as 1 << 29 are large enough for count times entry size to
    // wrap in 32 bits (times 8 is 2^32, which becomes 0), so comparing such a product with the
    // bytes left would not catch them.
    const Case cases[] = {
        {"no rows", [](TerrainSectionDesc& d) { d.rowsField = 0; }},
        {"no columns", [](TerrainSectionDesc& d) { d.columnsField = 0; }},
        {"129 rows", [](TerrainSectionDesc& d) { d.rowsField = 129; }},
        {"negative columns", [](TerrainSectionDesc& d) { d.columnsField = -2; }},
        {"a huge surface count", [](TerrainSectionDesc& d) { d.surfaceCountField = 0x7FFFFFFF; }},
        {"a negative surface count", [](TerrainSectionDesc& d) { d.surfaceCountField = -1; }},
        {"17 layers", [](TerrainSectionDesc& d) { d.layerCountField = 17; }},
        {"a 256-byte layer name",
         [](TerrainSectionDesc& d) { d.layers[0].name = std::string(256, 'a'); }},
        {"a name length past the file",
         [](TerrainSectionDesc& d) { d.layers[0].maskLengthField = 200; }},
        {"a negative name length", [](TerrainSectionDesc& d) { d.layers[0].nameLengthField = -5; }},
        {"a surface id no record carries", [](TerrainSectionDesc& d) { d.cells[0].surfaces = {3}; }},
        {"a cell surface count past the file",
         [](TerrainSectionDesc& d) { d.cells[1].surfaceCountField = 1 << 28; }},
        {"a mesh count past the file",
         [](TerrainSectionDesc& d) { d.cells[2].meshCountField = 1 << 29; }},
        {"a missing layer texture", [](TerrainSectionDesc& d) { d.layers[0].name = "none.bmp"; }},
        {"a missing shadow", [](TerrainSectionDesc& d) { d.shadow = "gone.bmp"; }},
        {"colour arrays cut off", [](TerrainSectionDesc& d) { d.cutColours = true; }},
    };
    for (const Case& c : cases) {
        // Each case edits its own description, so one breakage cannot hide behind an earlier one.
        TerrainSectionDesc d = FlatGrid(2);
        c.edit(d);
        EXPECT_FALSE(Load(d)) << c.what;
        // Destroys the partly loaded terrain within its own case, so its clean-up is exercised
        // too.
        terrain.reset();
    }
    // Every cut of a good section fails without reading past what is left.
    const datatool::SectionBytes good = datatool::TerrainSection(FlatGrid(2));
    // The whole section has to load first, or the failures below would prove nothing about the
    // cuts.
    ASSERT_TRUE(Load(good));
    // The lengths are 0, 13, 26, 39 and so on. As 13 is odd, the cuts fall at all four offsets
    // within a 4-byte field, and the full length is never reached.
    for (size_t n = 0; n < good.size(); n += 13) {
        // The copy ends at the cut, so a read too far leaves the buffer instead of quietly finding
        // the rest of the good section.
        const datatool::SectionBytes cut(good.begin(), good.begin() + long(n));
        EXPECT_FALSE(Load(cut)) << n;
        terrain.reset();
    }
}

TEST_F(TerrainSection, TextureSectionKeepsNameOrderAndCountsIdsPastADuplicate) {
    loader->AddFile(MapPath(101, "b.bmp"), 4, 4);
    loader->AddFile(MapPath(101, "A.bmp"), 4, 4);
    loader->AddFile(MapPath(101, "c.bmp"), 4, 4);
    CTextureMng set;
    set.SetFolder("101");
    const auto bytes = datatool::TextureSection(
        {{5, 0, "b.bmp", {}}, {5, 1, "A.bmp", {}}, {5, 0, "a.BMP", {}}, {5, 0, "c.bmp", {}}});
    // The file exists under this spelling too, so the entry is dropped as a duplicate of A.bmp,
    // names being compared without case. A missing file would make the whole section return 0
    // instead.
    loader->AddFile(MapPath(101, "a.BMP"), 4, 4);
    MapFileReader file(bytes.data(), bytes.size());
    ASSERT_EQ(set.ReadTextureSection(file, dev->device), 1);
    ASSERT_EQ(set.GetCount(), 3);
    EXPECT_STREQ(set.GetAt(0)->name, "A.bmp");
    // Only the second entry was given the 1, so the flag has moved with its texture into name
    // order.
    EXPECT_EQ(set.GetAt(0)->twoSided, 1);
    // Ids follow the place in the section: b.bmp 0, A.bmp 1, a.BMP 2, c.bmp 3. With three textures
    // kept, the highest id equals the count, so an id is not an index for GetAt.
    EXPECT_EQ(set.FindById(3)->name, std::string("c.bmp"));  // the dropped entry's 2 is not reused
    EXPECT_EQ(set.FindById(2), nullptr);
    ASSERT_EQ(BoxTexts().size(), 1u);
    EXPECT_EQ(BoxTexts()[0], "MAP LOADING FAILED.(TEXTURE NOT INSERT) a.BMP");
    EXPECT_EQ(FindMapTextureManager(), &set);
}

TEST_F(TerrainSection, TextureSectionCountsAndBrokenEntries) {
    struct Case {
        datatool::SectionBytes bytes;
        int result;
        int count;
    };
    loader->AddFile(MapPath(0, "t.bmp"), 4, 4);
    // A negative count reads as an empty section and succeeds. A count of 1000 with one entry
    // behind it fails and leaves the set empty, although that entry is good.
    const Case cases[] = {
        {datatool::TextureSection({}), 1, 0},
        {datatool::TextureSection({}, -3), 1, 0},
        {datatool::TextureSection({{0, 0, "t.bmp", {}}}, 1000), 0, 0},
        {datatool::TextureSection({{0, 0, "t.bmp", 300}}), 0, 0},
        {datatool::TextureSection({{0, 0, "t.bmp", 256}}), 0, 0},
        {datatool::TextureSection({{0, 0, "missing.bmp", {}}}), 0, 0},
        {datatool::TextureSection({{0, 0, "t.bmp", {}}}), 1, 1},
    };
    for (const Case& c : cases) {
        CTextureMng set;
        set.SetFolder("0");
        MapFileReader file(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(set.ReadTextureSection(file, dev->device), c.result);
        EXPECT_EQ(set.GetCount(), c.count);
    }
    // The missing file is the last failing case and the good one after it adds no text, so a new
    // failing case has to go before it.
    EXPECT_EQ(BoxTexts().back(), "MAP LOADING FAILED.(TEXTURE ERROR) missing.bmp");
}

TEST_F(TerrainSection, ShaderFlagNeedsTheGroundProgram) {
    const datatool::SectionBytes bytes = datatool::TerrainSection(FlatGrid(1));
    terrain = std::make_unique<CTerrain>(dev->device);
    MapFileReader file(bytes.data(), bytes.size());
    EXPECT_EQ(terrain->Load(file, 1, 0), 1);
    EXPECT_NE(terrain->vertexShader, nullptr);
    // Both loads use the same bytes and flag; only the root differs, so the ground program can no
    // longer be found.
    std::snprintf(InstallRoot(), kInstallRootSize, "%s", "/nonexistent-root");
    terrain = std::make_unique<CTerrain>(dev->device);
    MapFileReader again(bytes.data(), bytes.size());
    // Texture paths start at the root as well. Without these three files the load would fail on a
    // texture and never show that the program is what is missing.
    loader->AddFile("/nonexistent-root\\datas\\ZURData\\0\\layer0.bmp", 4, 4);
    loader->AddFile("/nonexistent-root\\datas\\ZURData\\0\\mask0.bmp", 4, 4);
    loader->AddFile("/nonexistent-root\\datas\\ZURData\\0\\shadow.bmp", 4, 4);
    EXPECT_EQ(terrain->Load(again, 1, 0), 0);  // the section was read, the program is missing
    EXPECT_EQ(terrain->CellRows(), 1);
}

}  // namespace
}  // namespace worldtest
