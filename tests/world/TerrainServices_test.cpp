// The terrain's small services: cell conversion, map size, the pick ray, the gate word and the
// segment normal.
#include <gtest/gtest.h>

#include <cstdint>

#include "world/map/MapNumbers.h"
#include "world/path/CPathFinding.h"
#include "world/terrain/TerrainServices.h"

namespace {

namespace gfx = platform::gfx;

// On map 402 the two counts are ignored and both sides come out as 1600. On map 101 each count is
// multiplied by the 40-unit cell side: 16 * 40 = 640 and 8 * 40 = 320.
TEST(TerrainServices, MapSizeIsFixedOnTheWarMaps) {
    int32_t a = 0, b = 0;
    MapSizeFor(402, 16, 8, &a, &b);
    EXPECT_EQ(a, 1600);
    EXPECT_EQ(b, 1600);
    MapSizeFor(101, 16, 8, &a, &b);
    EXPECT_EQ(a, 640);
    EXPECT_EQ(b, 320);
}

TEST(TerrainServices, FineGridCellsOf10Units) {
    // Other tests set the map number, and that state outlives a test, so start again from the
    // defaults.
    ResetMapNumbersForTests();
    int32_t out[2];
    // The origin belongs to the lower cell on both axes, 255, while exactly 10 units away gives
    // 257, so 256 is for positions strictly between. The second index grows as z falls, which is
    // why -10 in z also goes up.
    WorldToFineGrid(0.0f, 0.0f, 0.0f, out);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 255);
    WorldToFineGrid(10.0f, 0.0f, -10.0f, out);
    EXPECT_EQ(out[0], 257);
    EXPECT_EQ(out[1], 257);
}

struct RayCase {
    const char* name;
    float min[3], max[3], origin[3], dir[3];
    int hit;
};

TEST(TerrainServices, RayBoxTest) {
    // The direction need not have unit length: in the slanted row {1, 0, 1} reaches the box centre
    // (10, 0, 10) at ten times its length. An origin lying exactly on a face counts as inside, but
    // a box without extent is refused even when the ray runs through it.
    const RayCase cases[] = {
        {"point box even under the ray", {0, 0, 5}, {0, 0, 5}, {0, 0, 0}, {0, 0, 1}, 0},
        {"camera inside", {-1, -1, -1}, {1, 1, 1}, {0, 0, 0}, {0, 0, 1}, 1},
        {"camera on the bound", {0, -1, -1}, {1, 1, 1}, {0, 0, 0}, {0, 0, 1}, 1},
        {"ahead", {-1, -1, 4}, {1, 1, 6}, {0, 0, 0}, {0, 0, 1}, 1},
        {"behind", {-1, -1, -6}, {1, 1, -4}, {0, 0, 0}, {0, 0, 1}, 0},
        {"beside", {3, -1, 4}, {5, 1, 6}, {0, 0, 0}, {0, 0, 1}, 0},
        {"slanted hit", {9, -1, 9}, {11, 1, 11}, {0, 0, 0}, {1, 0, 1}, 1},
    };
    for (const RayCase& c : cases) {
        // All rows share one expectation, so the trace is what tells which row failed.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RayHitsBox(c.min, c.max, c.origin, c.dir), c.hit);
    }
}

TEST(TerrainServices, PickThroughTheScreenCentreHitsTheBoxAhead) {
    gfx::D3DXMATRIX proj, view;
    // 0.7853982 is a 45 degree vertical field of view, and 4:3 matches the 1024 x 768 screen used
    // below.
    gfx::D3DXMatrixPerspectiveFovLH(&proj, 0.7853982f, 4.0f / 3.0f, 3.25f, 1000.0f);
    gfx::D3DXMatrixIdentity(&view);  // the camera at the origin looking along +z
    BoxPickQuery q{};
    const float ahead[2][3] = {{-1, -1, 10}, {1, 1, 12}};
    for (int i = 0; i < 3; ++i) {
        q.boxMin[i] = ahead[0][i];
        q.boxMax[i] = ahead[1][i];
    }
    // Half of 1024 and half of 768, so the ray runs straight along +z and enters the box at z =
    // 10.
    q.screenX = 512;
    q.screenY = 384;
    EXPECT_EQ(PickBoxOnScreen(q, 1024, 768, proj, view), 1);
    // At the left edge x falls by tan(22.5 degrees) * 4 / 3, about 0.55, per unit of z. The ray is
    // near x = -5.5 at z = 10, well outside the box's -1 to 1.
    q.screenX = 0;  // the left edge looks past it
    EXPECT_EQ(PickBoxOnScreen(q, 1024, 768, proj, view), 0);
    for (int i = 0; i < 3; ++i)
        q.boxMin[i] = q.boxMax[i] = 11.0f;
    // Both corners are now (11, 11, 11): a box without extent, and off the centre ray, which stays
    // at x = y = 0.
    q.screenX = 512;
    EXPECT_EQ(PickBoxOnScreen(q, 1024, 768, proj, view), 0);
}

TEST(TerrainServices, OnlyTheOneGateWordIsTranslated) {
    int32_t v = 61457;
    EXPECT_EQ(TranslateGateWord(v), 1);
    // The shift drops the top four bits in 32-bit arithmetic: 25100 is 0x620C, so 0xFF00620C
    // becomes 0xF00620C0, and the final 1 gives 0xF00620C1.
    EXPECT_EQ(uint32_t(v), (((25100u | 0xFF000000u) << 4) | 1u));
    // The direct neighbours, a value 16 higher and the negated word must return 0 and also leave
    // the argument as it was.
    for (int32_t other : {0, 61456, 61458, 61457 + 16, -61457}) {
        int32_t w = other;
        EXPECT_EQ(TranslateGateWord(w), 0);
        EXPECT_EQ(w, other);
    }
}

TEST(TerrainServices, SegmentNormalIsComputedOnceAndPointsRightOfTheDirection) {
    Segment2D s({0, 0}, {0, 2});
    EXPECT_EQ(s.normalValid, 0);
    // The first side query fills in the normal, so callers need not call ComputeNormal themselves.
    // The segment runs along +y, its right is +x, and (1, 1) lies 1 unit that way, beyond the 0.1
    // tolerance: side 2.
    EXPECT_EQ(SegmentSide(s, {1, 1}, 0.1f), 2);
    EXPECT_EQ(s.normalValid, 1);
    EXPECT_FLOAT_EQ(s.normal.x, 1.0f);
    EXPECT_FLOAT_EQ(s.normal.y, 0.0f);
    EXPECT_EQ(SegmentSide(s, {-1, 1}, 0.1f), 1);
    // 0.05 is within the 0.1 tolerance, which reads as on the line.
    EXPECT_EQ(SegmentSide(s, {0.05f, 1}, 0.1f), 0);
    // y = 7 is past the segment's end at 2, yet the result is still -3: the distance is taken to
    // the endless line, not to the nearest end point.
    EXPECT_FLOAT_EQ(SegmentSignedDistance(s, {-3, 7}), -3.0f);
    // A segment without length has no direction; its normal must be zero, not the NaN a division
    // by its length would give.
    Segment2D zero({1, 1}, {1, 1});
    zero.ComputeNormal();
    EXPECT_FLOAT_EQ(zero.normal.x, 0.0f);
    EXPECT_FLOAT_EQ(zero.normal.y, 0.0f);
}

TEST(TerrainServices, PovLookupsMatchPositionsExactly) {
    PovSet set;
    // Size the nodes before linking: the links hold raw pointers into this vector, and a later
    // resize could move the nodes away from under them.
    set.nodes.resize(3);
    set.nodes[0].position = {1, 0, 1};
    set.nodes[1].position = {2, 0, 2};
    set.nodes[2].position = {2, 0, 2};
    set.links.resize(2);
    set.links[0].node = &set.nodes[0];
    set.links[1].node = &set.nodes[2];
    // Nodes 1 and 2 share a position, and the lower index wins.
    EXPECT_EQ(FindPovNodeAt(2, 0, 2, set), &set.nodes[1]);
    // No tolerance is applied, so a difference of 0.0001 in z is already a miss.
    EXPECT_EQ(FindPovNodeAt(2, 0, 2.0001f, set), nullptr);
    // A link is found through the position of the node it points to, here node 2.
    EXPECT_EQ(FindPovLinkAt(2, 0, 2, set), &set.links[1]);
    EXPECT_EQ(FindPovLinkAt(3, 0, 3, set), nullptr);
}

}  // namespace

// ---- The services on the terrain itself ----

#include "fakes/RecordingObject.h"
#include "platform/base/MessageBox.h"
#include "world/terrain/CTerrain.h"
#include "world/texture/CTexture.h"

namespace {

class TerrainMembers : public ::testing::Test {
protected:
    void SetUp() override {
        fakes::ResetFrameworkState();
        ResetMapNumbersForTests();
        platform::base::ClearRecordedMessageBoxes();
        terrain = std::make_unique<CTerrain>(nullptr);
        terrain->SetGridSize(16, 12);  // N1 rows, N2 cells a row
    }
    // The slots may still point at the fixture's own textures, which the terrain does not own.
    // They are emptied before the terrain is destroyed, so that its destructor finds nothing there
    // to release.
    void TearDown() override {
        for (auto*& t : terrain->layers)
            t = nullptr;
        for (auto*& t : terrain->masks)
            t = nullptr;
        terrain->shadow = nullptr;
        terrain.reset();
        platform::base::ClearRecordedMessageBoxes();
    }
    std::vector<std::string> Boxes() {
        std::vector<std::string> out;
        for (const auto& r : platform::base::RecordedMessageBoxes())
            out.push_back(r.text);
        return out;
    }
    std::unique_ptr<CTerrain> terrain;
    CTexture layer, mask, shadow;
};

struct CellCase {
    int32_t map;
    float x, z;
    int dx, dz;  // expected offsets from H1 = N1 / 2 and H2 = N2 / 2
};

TEST_F(TerrainMembers, WorldToCellAtTheEdgesOfItsRule) {
    terrain->SetGridSize(16, 12);
    const int h1 = 8, h2 = 6;
    // The rows fit one rule: divide by 40, drop the fraction, and take one off when the coordinate
    // is zero or below. So x = 39.9 gives 0, 40 gives 1, 0 gives -1 and -40 gives -2. The row
    // follows the same rule on -z. Maps 201 and 301 first move x by 5120 units, or 128 cells, in
    // opposite directions.
    const CellCase cases[] = {
        {201, 5120.0f, 0.0f, -1, -1}, {301, -5120.0f, 0.0f, -1, -1},
        {101, 0.0f, 0.0f, -1, -1},    {101, 40.0f, 0.0f, 1, -1},
        {101, -40.0f, 0.0f, -2, -1},  {101, -39.9f, 0.0f, -1, -1},
        {101, 39.9f, 0.0f, 0, -1},    {101, 0.0f, 40.0f, -1, -2},
        {101, 0.0f, -40.0f, -1, 1},   {101, 0.0f, -39.9f, -1, 0},
        {201, 0.0f, 0.0f, -128 - 1, -1},
    };
    for (const CellCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.map) + " " + std::to_string(c.x) + "," + std::to_string(c.z));
        // The x shift depends on the current map, so set it before converting.
        SetMapNumber(c.map);
        TerrainCellPos cell;
        terrain->WorldToCell(c.x, 0.0f, c.z, cell);
        EXPECT_EQ(cell.column, h1 + c.dx);
        EXPECT_EQ(cell.row, h2 + c.dz);
    }
}

TEST_F(TerrainMembers, CellAttributeInsideTheTableAndZeroOutside) {
    ASSERT_GE(terrain->cells.size(), size_t(129 * 129));
    // Rows are always 129 cells apart in the table, whatever the grid size. Both counts are valid
    // indices themselves, so column 12 of row 16 is the last cell that answers, and column 13 or
    // row 17 gives 0.
    terrain->cells[size_t(16) * 129 + 12].attribute = 77;  // row N1, column N2
    terrain->cells[size_t(3) * 129 + 5].attribute = 9;
    struct Case {
        int32_t x, z, expected;
    };
    for (const Case c : {Case{5, 3, 9}, Case{12, 16, 77}, Case{13, 16, 0}, Case{12, 17, 0},
                         Case{-1, 3, 0}, Case{5, -1, 0}}) {
        // The pair is passed as x then z, the reverse of the row-first table index.
        const int32_t cell[2] = {c.x, c.z};
        EXPECT_EQ(terrain->GetCellAttribute(cell), c.expected) << c.x << "," << c.z;
    }
}

TEST_F(TerrainMembers, MapSizeOfTheCountsOrTheWarMaps) {
    int32_t a = 0, b = 0;
    // The 16 x 12 grid gives 16 * 40 = 640 and 12 * 40 = 480 until map 402 overrides the counts.
    terrain->GetMapSize(&a, &b);
    EXPECT_EQ(a, 640);
    EXPECT_EQ(b, 480);
    SetMapNumber(402);
    terrain->GetMapSize(&a, &b);
    EXPECT_EQ(a, 1600);
    EXPECT_EQ(b, 1600);
}

TEST_F(TerrainMembers, RestoreReportsTheFirstMissingTextureAndStops) {
    struct Case {
        const char* name;
        int layers;
        bool secondLayer, secondMask, withShadow;
        const char* box;  // null: none
    };
    const Case cases[] = {
        {"no layers, the shadow alone", 0, false, false, true, nullptr},
        {"two good layers", 2, true, true, true, nullptr},
        {"second layer missing", 2, false, true, true, "RESTORE FAILED.(TERRAIN ERROR) LAYER 1"},
        {"second mask missing", 2, true, false, true,
         "RESTORE FAILED.(TERRAIN ERROR) MASK LAYER 1"},
        {"no shadow", 1, false, false, false, "RESTORE FAILED.(TERRAIN ERROR) SHADOW"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::base::ClearRecordedMessageBoxes();
        // Slots past this count are not looked at: the last row leaves the second layer and mask
        // null, yet reports the shadow.
        terrain->layerCount = c.layers;
        terrain->layers[0] = &layer;
        terrain->masks[0] = &mask;
        terrain->layers[1] = c.secondLayer ? &layer : nullptr;
        terrain->masks[1] = c.secondMask ? &mask : nullptr;
        terrain->shadow = c.withShadow ? &shadow : nullptr;
        // The message answers 1 even when a texture is missing; the box is the sole sign of
        // failure. Comparing the whole list also proves that nothing more is reported after the
        // first one.
        EXPECT_EQ(terrain->OnMessage(TerrainMsg::kDeviceRestored, 0, 0), 1);
        if (c.box)
            EXPECT_EQ(Boxes(), std::vector<std::string>{c.box});
        else
            EXPECT_TRUE(Boxes().empty());
    }
}

TEST_F(TerrainMembers, OctreeRelayAndTheBoxPickMessage) {
    EXPECT_EQ(terrain->ForwardToOctree(1120, 5, 6), 0) << "no octree";
    fakes::RecordingObject octree("octree", ObjectClassId::kOctree);
    octree.onMessage = [](fakes::RecordingObject&, int, intptr_t, intptr_t) { return 7; };
    terrain->octree = &octree;
    EXPECT_EQ(terrain->ForwardToOctree(1120, 5, 6), 7);
    ASSERT_EQ(octree.received.size(), 1u);
    EXPECT_EQ(octree.received[0].param, 5);
    // The octree is a local of this test, so unhook it before it goes out of scope. The pick
    // message then runs without one and must answer 0.
    terrain->octree = nullptr;
    BoxPickQuery q{};
    EXPECT_EQ(terrain->OnMessage(TerrainMsg::kScreenRay, reinterpret_cast<intptr_t>(&q), 0), 0);
}

}  // namespace
