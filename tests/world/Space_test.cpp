// The flat form of the octree section: space cells with meshes, lights and neighbour links, the
// refusal of broken sections, point tracking and the culling pass over the cells.
#include "OctreeTestEnv.h"
#include "world/space/CSpace.h"

namespace {

using namespace worldtest;
using datatool::SpaceCellDesc;
using datatool::SpaceLinkDesc;

// Boxes differ only along x: y and z run from -10 to 10 in each, and the centre sits on the x
// axis. Cell(20, 20, 40) spans x 20 to 40 with its centre at x = 30, so it shares the face x = 20
// with Cell(10, 0, 20).
SpaceCellDesc Cell(int32_t id, float x0, float x1, std::vector<int32_t> meshIds = {}) {
    SpaceCellDesc c;
    c.id = id;
    c.minimum = {x0, -10, -10};
    c.maximum = {x1, 10, 10};
    c.centre = {(x0 + x1) / 2, 0, 0};
    c.meshIds = std::move(meshIds);
    return c;
}

// A count is passed only to make the record's count field disagree with the list, as the -1 over
// an empty list does in the refusal cases.
SpaceLinkDesc L(int32_t id, std::vector<int32_t> neighbours,
                std::optional<int32_t> count = std::nullopt) {
    SpaceLinkDesc l;
    l.cellId = id;
    l.neighbours = std::move(neighbours);
    l.countField = count;
    return l;
}

struct SpaceTest : OctreeFixture {
    // Keeps the written section in bytes, so a test can check its size or cut it short after the
    // read. The return value is the space's own verdict, not the octree's.
    int ReadFlat(const std::vector<SpaceCellDesc>& cells, const std::vector<SpaceLinkDesc>& links,
                 std::optional<int32_t> countField = std::nullopt) {
        datatool::OctreeBytes b;
        datatool::WriteSpaceSection(b, cells, links, countField);
        bytes = b;
        return ReadSpace(b);
    }
    // The octree reads the flat form whatever the space says; the space's own result.
    int ReadSpace(const std::vector<uint8_t>& b) {
        // The section is read twice. The octree must report 1 even for a section the space
        // refuses, so its result can't tell the two apart; a second, local CSpace gives the
        // verdict and is dropped on return. Tests that look at cells use octree->Space(), which
        // the first read filled.
        EXPECT_EQ(ReadBytes(b, 1), 1);
        EXPECT_NE(octree->Space(), nullptr);
        CSpace space;
        MapFileReader r(b.data(), b.size());
        return space.Load(r);
    }
    datatool::OctreeBytes bytes;
};

TEST_F(SpaceTest, CellsLightsAndLinksInAnyOrder) {
    datatool::MeshDesc flat = PlacedMesh(2, 0, 0, 0);
    flat.boundsMax = {1, 0, 1};
    flat.boundsMin = {-1, 0, -1};
    BuildMap({PlacedMesh(1, 0, 0, 0), flat, PlacedMesh(3, 0, 0, 0)});
    // No mesh has the id 77. Its slot stays in the cell's list as null, so the list still has
    // three entries and code walking it has to expect nulls.
    auto a = Cell(10, 0, 20, {1, 2, 77});
    SpaceLight light;
    light.position[0] = 5;
    light.range = 40;
    a.lights = {light, SpaceLight{}};
    const auto b = Cell(20, 20, 40), c = Cell(30, 40, 60);
    // Links name their own cell and come in any order.
    ASSERT_EQ(ReadFlat({a, b, c}, {L(30, {20}), L(10, {20, 30}), L(20, {})}), 1);
    CSpace* s = octree->Space();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->CellCount(), 3);
    SpaceCell* ca = s->FindCell(10);
    ASSERT_NE(ca, nullptr);
    EXPECT_EQ(ca->minimum, platform::gfx::D3DXVECTOR3(0, -10, -10));
    ASSERT_EQ(ca->meshes.size(), 3u);
    EXPECT_EQ(ca->meshes[2], nullptr);
    EXPECT_EQ(ca->lightCount, 2);
    EXPECT_EQ(ca->lights[0].range, 40);
    EXPECT_EQ(ca->lights[0].position[0], 5.0f);
    EXPECT_EQ(ca->neighbourCount, 2);
    // Neighbour ids have become cell pointers in the order the link listed them. Links run one
    // way: cell 10 lists 20, yet cell 20 has no neighbours.
    EXPECT_EQ(ca->neighbours[0], s->FindCell(20));
    EXPECT_EQ(ca->neighbours[1], s->FindCell(30));
    EXPECT_EQ(s->FindCell(30)->neighbours[0], s->FindCell(20));
    EXPECT_EQ(s->FindCell(20)->neighbourCount, 0);
    // The flat mesh (equal y bounds) is marked when a cell lists it; the others are not.
    EXPECT_EQ(meshes->FindMesh(2)->flat, 1);
    EXPECT_EQ(meshes->FindMesh(1)->flat, 0);
    EXPECT_EQ(meshes->FindMesh(3)->flat, 0);

    // Tracking a point from cell to cell through the links.
    SpaceCell* at = ca;
    // The cell argument is both the starting point and the result: x = 25 lies outside cell 10 but
    // inside its neighbour 20, so the pointer moves there. x = 100 lies in no cell and gives 0.
    EXPECT_EQ(s->TrackCell(25, 0, 0, at), 1);
    EXPECT_EQ(at, s->FindCell(20));
    EXPECT_EQ(s->TrackCell(100, 0, 0, at), 0);
    EXPECT_EQ(s->FindCellAt(50, 0, 0), s->FindCell(30));
    EXPECT_EQ(s->FindCellAt(50, 0, 11), nullptr);
    EXPECT_EQ(ca->ContainsPoint(19, 9, -9), 1);
    EXPECT_EQ(ca->ContainsPoint(21, 0, 0), 0);
}

TEST_F(SpaceTest, AnEmptySectionReadsOnlyItsCount) {
    BuildMap({PlacedMesh(1, 0, 0, 0)});
    ASSERT_EQ(ReadFlat({}, {}), 1);
    // Four bytes are the int32 cell count alone; with no cells, no link records follow.
    EXPECT_EQ(bytes.size(), 4u);
    EXPECT_EQ(octree->Space()->CellCount(), 0);
}

TEST_F(SpaceTest, WithoutAMeshManagerNothingIsRead) {
    // BuildMap is not called here, which is what leaves the space without meshes to resolve ids
    // against.
    EXPECT_EQ(ReadFlat({Cell(1, 0, 1)}, {L(1, {})}), 0);
    EXPECT_EQ(octree->Space()->CellCount(), 0);
}

TEST_F(SpaceTest, BrokenSectionsAreRefused) {
    BuildMap({PlacedMesh(1, 0, 0, 0)});
    struct Case {
        const char* what;
        std::vector<SpaceCellDesc> cells;
        std::vector<SpaceLinkDesc> links;
        std::optional<int32_t> count;
    };
    // All 17 entries name cell 1, which exists, so only the number of neighbours can cause the
    // refusal.
    std::vector<int32_t> seventeen(17, 1);
    SpaceCellDesc manyLights = Cell(1, 0, 1);
    manyLights.lightCountField = 1 << 27;
    SpaceCellDesc manyMeshes = Cell(1, 0, 1);
    // Mesh ids take 4 bytes each, so 2^29 of them need 2^31 bytes, one more than a signed 32-bit
    // size can hold. The count has to be refused without relying on such a product.
    manyMeshes.meshCountField = 1 << 29;
    const Case cases[] = {
        {"17 neighbours", {Cell(1, 0, 1)}, {L(1, seventeen)}, std::nullopt},
        {"a link naming no cell", {Cell(1, 0, 1)}, {L(2, {})}, std::nullopt},
        {"a negative neighbour count", {Cell(1, 0, 1)}, {L(1, {}, -1)}, std::nullopt},
        {"2^27 lights", {manyLights}, {L(1, {})}, std::nullopt},
        {"mesh count past the end", {manyMeshes}, {L(1, {})}, std::nullopt},
        {"cell count past the end", {Cell(1, 0, 1)}, {L(1, {})}, 1000000},
        {"missing link records", {Cell(1, 0, 1), Cell(2, 1, 2)}, {L(1, {})}, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadFlat(c.cells, c.links, c.count), 0) << c.what;
    // Sixteen is the largest accepted neighbour count. The entries also show that a cell may link
    // to itself and repeat a neighbour.
    ASSERT_EQ(ReadFlat({Cell(1, 0, 1)}, {L(1, std::vector<int32_t>(16, 1))}), 1) << "16 is fine";
    const datatool::OctreeBytes good = bytes;
    // Tries each shorter length, from no bytes to one byte missing, so the data also ends in the
    // middle of fields.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        std::vector<uint8_t> b(good.begin(), good.begin() + static_cast<long>(cut));
        EXPECT_EQ(ReadSpace(b), 0) << cut;
    }
}

TEST_F(SpaceTest, TheCullingPassTestsCellsAndFillsTheListsByKind) {
    BuildMap({PlacedMesh(1, 0, 0, 50), PlacedMesh(2, 0, 0, 50, 1, mapformat::kMeshLightGlow),
              PlacedMesh(3, 0, 0, -50), PlacedMesh(4, 300, 0, 50)});
    SpaceCellDesc front;
    front.id = 1;
    front.minimum = {-400, -10, 0};
    front.maximum = {400, 10, 100};
    front.centre = {0, 0, 50};
    // Mesh 1 is listed twice but must reach the opaque list once.
    front.meshIds = {1, 2, 4, 1};
    SpaceCellDesc behind = front;
    behind.id = 2;
    behind.minimum = {-10, -10, -100};
    behind.maximum = {10, 10, -40};
    behind.meshIds = {3};
    ASSERT_EQ(ReadFlat({front, behind}, {L(1, {2}), L(2, {1})}), 1);
    Look({0, 0, 0}, {0, 0, 1});
    Update();
    // The front cell straddles: its meshes are tested, mesh 4 lies outside the view.
    EXPECT_EQ(ListIds(MeshDrawList::kOpaque), std::vector<int32_t>{1});
    EXPECT_EQ(ListIds(MeshDrawList::kGlow), std::vector<int32_t>{2});
    EXPECT_EQ(octree->Space()->FindCell(1)->visible, 1);
    // This cell spans z -100 to -40, wholly behind a camera at the origin looking along +z, so its
    // mesh 3 appears in neither list.
    EXPECT_EQ(octree->Space()->FindCell(2)->visible, 0);
    octree->Space()->ClearVisible();
}

TEST_F(SpaceTest, ASegmentIsClippedAtTheFirstWallItCrosses) {
    // Walls of half-size 20 facing +z at z = 50 and z = 80.
    BuildMap({PlacedMesh(1, 0, 0, 80, 20, 0, 2), PlacedMesh(2, 0, 0, 50, 20, 0, 2)}, 1.4f,
             {WallUnit(1, 1.0f), WallUnit(2, 20.0f)});
    SpaceCellDesc cell;
    cell.id = 1;
    cell.minimum = {-100, -100, -100};
    cell.maximum = {100, 100, 100};
    // The farther wall, at z = 80, is listed first, so stopping at 52 shows that the nearest hit
    // wins and not the first one tested.
    cell.meshIds = {1, 2};
    ASSERT_EQ(ReadFlat({cell}, {L(1, {})}), 1);
    platform::gfx::D3DXVECTOR3 end(0, 0, 100);
    ASSERT_TRUE(octree->ClipSegmentToSpace(end, {0, 0, 0}));
    EXPECT_NEAR(end.z, 52.0f, 1e-3f) << "the nearer wall, 2 units along its normal";
    EXPECT_NEAR(end.x, 0.0f, 1e-4f);
    // At y = 30 the segment passes above both walls, which reach only y = 20. Nothing is hit, and
    // the end point must stay as it was.
    platform::gfx::D3DXVECTOR3 clear(0, 30, 100);
    EXPECT_FALSE(octree->ClipSegmentToSpace(clear, {0, 30, 0}));
    EXPECT_EQ(clear.z, 100.0f);
}

}  // namespace
