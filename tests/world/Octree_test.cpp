// The octree: its section in both states (well formed and broken), box classification against
// the frustum, the node walk, the occlusion of meshes between camera and player, the draw-list
// distribution and sorting, box queries and the backdrop maps' collect-all; the walk against the
// plain one it replaces over random views, and the cell flags the tree shares with the cells.
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <set>

#include "OctreeTestEnv.h"
#include "world/map/MapNumbers.h"

namespace {

using namespace worldtest;
using datatool::OctreeNodeDesc;
using platform::gfx::D3DXVECTOR3;

// Drives the octree end to end: a map, a terrain and a tree are built from descriptions in memory,
// the camera is placed, one view-changed message runs the update, and the candidate list, draw
// lists and cell flags are read back. The order of calls matters. BuildMap comes before ReadTree,
// which hands the current mesh manager to a new tree, and Look comes after it, since the
// projection is set on the tree that exists at that moment. Two tests compare the update's walk
// with simpler code that puts the boxes of meshes and cells through TestBox one by one.
struct OctreeTest : OctreeFixture {};

// --- the section -------------------------------------------------------------------------------

TEST_F(OctreeTest, TheTreeReadsBoxesMeshesCellsAndChildSlots) {
    BuildMap({PlacedMesh(7, 0, 0, 10), PlacedMesh(8, 0, 0, 20)});
    Terrain(4, 4);
    OctreeNodeDesc root = Node(-5, {0, 0, 0}, {160, 10, 160}, false);
    OctreeNodeDesc leaf = Node(3, {0, 0, 0}, {80, 10, 80}, true);
    // The unknown id sits in the middle on purpose: it must keep its place as a null entry, so the
    // list stays three long and mesh 7 remains at index 2. Code that walks a leaf's meshes
    // therefore has to check for null.
    leaf.meshIds = {8, 99, 7};  // 99: no such mesh
    leaf.cells = {{1, 2}, {3, 0}};
    root.children.emplace_back(2, leaf);
    ASSERT_EQ(ReadTree(root), 1);
    OctreeNode* r = octree->Root();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->id, -5);
    EXPECT_TRUE(r->hasChildren);
    EXPECT_EQ(r->children[0], nullptr);
    ASSERT_NE(r->children[2], nullptr);
    const OctreeNode& l = *r->children[2];
    EXPECT_EQ(l.leaf, 1);
    EXPECT_EQ(l.maximum, D3DXVECTOR3(80, 10, 80));
    EXPECT_EQ(l.centre, D3DXVECTOR3(40, 5, 40));
    ASSERT_EQ(l.meshes.size(), 3u);
    EXPECT_EQ(l.meshes[0], meshes->FindMesh(8));
    EXPECT_EQ(l.meshes[1], nullptr);
    EXPECT_EQ(l.meshes[2], meshes->FindMesh(7));
    ASSERT_EQ(l.cells.size(), 2u);
    // A cell pair is column first, then row: {1, 2} is column 1 of row 2, element 2 * 129 + 1 =
    // 259 of the terrain's array, and {3, 0} is element 3.
    EXPECT_EQ(l.cells[0], terrain->CellAt(1, 2));
    EXPECT_EQ(l.cells[1], &terrain->cells[3]);
    EXPECT_EQ(COctree::FindNode(r, 3), &l);
}

TEST_F(OctreeTest, BrokenSectionsAreRefusedAndLeaveNoTree) {
    BuildMap({PlacedMesh(1, 0, 0, 10)});
    Terrain(4, 4);
    // The well-formed tree that the cases below copy and then spoil in one place, so a refusal can
    // be put down to that one change.
    OctreeNodeDesc good = OneLeaf({1}, {{0, 0}});
    datatool::OctreeBytes bytes;
    datatool::WriteOctreeSection(bytes, good);

    struct Case {
        const char* what;
        OctreeNodeDesc root;
    };
    std::vector<Case> cases;
    {
        OctreeNodeDesc r = good;
        r.children[0].first = 7;
        cases.push_back({"child slot 7", r});
        r.children[0].first = -1;
        cases.push_back({"child slot -1", r});
    }
    {
        OctreeNodeDesc r = good;
        // Column 129 of row 0 would land on element 129, which is column 0 of row 1 and still
        // inside the array. A check of the flat index alone would let it through, so the column
        // needs a check of its own.
        r.children[0].second.cells = {{129, 0}};
        cases.push_back({"cell column 129", r});
        r.children[0].second.cells = {{2, 4}};
        cases.push_back({"cell row beyond the terrain", r});
        // Column 4 fits the 129-wide row but not this terrain, whose columns run from 0 to 3. The
        // limit is the terrain's own size, not the row stride.
        r.children[0].second.cells = {{4, 0}};
        cases.push_back({"cell column beyond the terrain", r});
        r.children[0].second.cells = {{0, -1}};
        cases.push_back({"negative row", r});
    }
    {
        OctreeNodeDesc r = good;
        // The count field claims 268,435,456 ids while the leaf has one, so the reader has to
        // measure a count against the bytes that remain.
        r.children[0].second.meshCountField = 1 << 28;
        cases.push_back({"mesh count past the end", r});
        r = good;
        r.children[0].second.cellCountField = -3;
        cases.push_back({"negative cell count", r});
        r = good;
        r.childCountField = 100000;
        cases.push_back({"child count past the end", r});
    }
    {
        // Built from the bottom up: each turn wraps the tree so far in a new parent, which puts
        // the innermost node 70 levels below the root. The test after this one holds the other
        // side of the limit, where 64 levels are accepted.
        OctreeNodeDesc deep = Node(0, {0, 0, 0}, {1, 1, 1}, false);
        for (int i = 0; i < 70; ++i) {
            OctreeNodeDesc parent = Node(i + 1, {0, 0, 0}, {1, 1, 1}, false);
            parent.children.emplace_back(0, deep);
            deep = parent;
        }
        cases.push_back({"70 levels deep", deep});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A refused load still leaves a COctree object behind, only without a root. That is why
        // the update below can be sent to it and must cope with having nothing to walk.
        EXPECT_EQ(ReadTree(c.root), 0);
        EXPECT_EQ(octree->Root(), nullptr);
        // Without culling data the update empties the lists and goes on.
        Look({0, 0, 0}, {0, 0, 1});
        Update();
        EXPECT_EQ(meshes->CandidateCount(), 0);
    }
    // Cuts the good section at every length from 0 to one byte short of the whole. Each prefix
    // must be refused, so the section has no spare bytes at its end that a reader could miss
    // unnoticed.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        std::vector<uint8_t> b(bytes.begin(), bytes.begin() + static_cast<long>(cut));
        EXPECT_EQ(ReadBytes(b, 0), 0) << "cut at " << cut;
        EXPECT_EQ(octree->Root(), nullptr);
    }
    // The same bytes uncut are accepted, which shows that the refusals above came from the cut and
    // not from the section itself.
    EXPECT_EQ(ReadBytes(bytes, 0), 1);
}

TEST_F(OctreeTest, SixtyFourLevelsAreStillRead) {
    BuildMap({PlacedMesh(1, 0, 0, 10)});
    // The leaf has id 64 and is wrapped in parents 63 down to 0, so it lies 64 levels below the
    // root: 65 nodes in one chain. Finding id 64 afterwards shows that the deepest node was kept
    // and not silently dropped.
    OctreeNodeDesc deep = Node(64, {0, 0, 0}, {1, 1, 1}, true);
    for (int i = 63; i >= 0; --i) {
        OctreeNodeDesc parent = Node(i, {0, 0, 0}, {1, 1, 1}, false);
        parent.children.emplace_back(3, deep);
        deep = parent;
    }
    EXPECT_EQ(ReadTree(deep), 1);
    EXPECT_NE(COctree::FindNode(octree->Root(), 64), nullptr);
}

// --- box classification ------------------------------------------------------------------------

TEST_F(OctreeTest, TestBoxAgainstThePlanesAndTheFrustumBox) {
    Scene({PlacedMesh(1, 0, 0, 10)});
    // Scene sends no update, so the frustum has to be built by hand before the planes and TestBox
    // can be used.
    octree->BuildFrustum(TestView().view, D3DXVECTOR3(0, 0, 0));
    // The far plane of this view is z = 1000 with the normal (0, 0, 1).
    ASSERT_EQ(octree->Planes()[4].n, D3DXVECTOR3(0, 0, 1));
    struct Case {
        const char* what;
        D3DXVECTOR3 mn, mx;
        int expected;
    };
    // The first two cases fix the slack of the plane test: a point 0.9 beyond the far plane still
    // counts as inside, one exactly 1.0 beyond is out. The left-plane case has x = -200 well
    // outside and x = 0 on the axis, so the box has corners on both sides.
    const Case cases[] = {
        {"0.9 beyond the far plane", {0, 0, 1000.9f}, {0, 0, 1000.9f}, BoxClass::kInside},
        {"1.0 beyond the far plane", {0, 0, 1001}, {0, 0, 1001}, BoxClass::kOutside},
        {"inside", {-5, -5, 100}, {5, 5, 110}, BoxClass::kInside},
        {"straddling the left plane", {-200, -5, 100}, {0, 5, 110}, BoxClass::kIntersecting},
        {"straddling the far plane", {-5, -5, 990}, {5, 5, 1010}, BoxClass::kIntersecting},
        {"far to the right", {2000, -5, 100}, {2010, 5, 110}, BoxClass::kOutside},
        // Behind the eye: no plane alone puts it outside, the frustum box does.
        {"behind the eye", {-100, -100, -20}, {100, 100, -10}, BoxClass::kOutside},
    };
    for (const Case& c : cases)
        EXPECT_EQ(octree->TestBox(c.mn, c.mx), c.expected) << c.what;
}

TEST_F(OctreeTest, AMeshJustBeyondAPlaneIsStillCollected) {
    // With a half-size of 0 the mesh boxes shrink to points at z = 1000.9 and z = 1001, the same
    // two points as in the TestBox cases. The update must keep the same slack of one unit. Both
    // points lie outside the leaf's own box, but the eye is inside that leaf, so the node is
    // entered regardless.
    Scene({PlacedMesh(1, 0, 0, 1000.9f, 0), PlacedMesh(2, 0, 0, 1001, 0)});
    Update();
    EXPECT_EQ(CandidateIds(), std::vector<int32_t>{1});
}

// --- the node walk ----------------------------------------------------------------------------

TEST_F(OctreeTest, NodeWalkCases) {
    BuildMap({PlacedMesh(1, 0, 0, 50), PlacedMesh(2, 10, 0, 60), PlacedMesh(3, 0, 0, 70)});
    Terrain(2, 2);
    terrain->cells[0].boxMin = {-5, -5, 40};
    terrain->cells[0].boxMax = {5, 5, 45};
    // Root: its own lists are never used. Leaf A and leaf B both list mesh 1 and cell (0, 0).
    OctreeNodeDesc root = Node(0, {-500, -500, -500}, {500, 500, 500}, true);
    // Mesh 3 is in plain view at z = 70 and the root is even flagged as a leaf, so its absence
    // from the candidates shows that the walk starts at the root's children.
    root.meshIds = {3};
    OctreeNodeDesc a = Node(1, {-100, -100, 0}, {100, 100, 100}, true);
    a.meshIds = {1};
    a.cells = {{0, 0}};
    OctreeNodeDesc b = a;
    b.id = 2;
    // A leaf's children are read but never walked.
    OctreeNodeDesc under = Node(3, {-100, -100, 0}, {100, 100, 100}, true);
    under.meshIds = {2};
    // Mesh 2 is in view and listed nowhere else, so it would turn up among the candidates if the
    // walk went on below leaf B.
    b.children.emplace_back(1, under);
    root.children.emplace_back(0, a);
    root.children.emplace_back(3, b);
    ASSERT_EQ(ReadTree(root), 1);
    Look({0, 0, 0}, {0, 0, 1});
    Update();
    EXPECT_EQ(CandidateIds(), std::vector<int32_t>{1}) << "once, though in two leaves";
    EXPECT_EQ(octree->VisibleCellCount(), 2) << "a cell in two leaves counts twice";
    EXPECT_EQ(terrain->cells[0].visible, 1);
    // One update sends the clear message once, and it has to come before the walk: a clear after
    // it would wipe the flag just checked.
    EXPECT_EQ(terrain->clears, 1);
}

TEST_F(OctreeTest, AnEyeInsideANodeWalksItWithoutTheBoxTest) {
    BuildMap({PlacedMesh(1, 0, 0, 50)});
    OctreeNodeDesc root = Node(0, {-500, -500, -500}, {500, 500, 500}, false);
    // The centre and maximum hold the eye; the minimum corner alone would put the node behind
    // the camera, outside.
    OctreeNodeDesc leaf = Node(1, {-100, -100, -100}, {100, 100, 100}, true);
    // The eye test works from the centre and the maximum, here extents of 100, 100 and 200 around
    // the origin, and ignores the minimum. The eye at the origin is therefore inside, although the
    // box from z = -300 to -200 lies behind the camera. At y = 150 the eye is beyond the extent of
    // 100, and the box test decides.
    leaf.minimum = {-100, -100, -300};
    leaf.maximum = {100, 100, -200};
    leaf.centre = {0, 0, 0};
    leaf.meshIds = {1};
    root.children.emplace_back(0, leaf);
    ASSERT_EQ(ReadTree(root), 1);
    Look({0, 0, 0}, {0, 0, 1});
    Update();
    EXPECT_EQ(CandidateIds(), std::vector<int32_t>{1});
    // Moved out of the node (above it, looking away from its box), the box test culls it.
    Look({0, 150, 0}, {0, 150, 1});
    Update();
    EXPECT_EQ(CandidateIds(), std::vector<int32_t>{});
}

// --- occlusion and distribution ---------------------------------------------------------------

TEST_F(OctreeTest, DistributionByKindMapAndOcclusion) {
    struct Case {
        int32_t map;
        std::vector<int32_t> opaque, seeThrough;
    };
    // Mesh 1 occluding kind 0, mesh 2 kind 1, mesh 3 ordinary kind 0.
    const Case cases[] = {{100, {3}, {1, 2}}, {23500, {1, 3}, {}}, {401, {1, 3}, {}},
                          {24001, {3}, {1, 2}}};
    // The scene is rebuilt for each map, so the occluding flag set by hand starts from a new mesh.
    // On maps 23500 and 401 the see-through list stays empty and its meshes go to the opaque list
    // instead.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map);
        Scene({PlacedMesh(1, 0, 0, 50), PlacedMesh(2, 5, 0, 50, 1, mapformat::kMeshSeeThrough),
               PlacedMesh(3, -5, 0, 50)});
        SetMapNumber(c.map);
        // There is no player in this test, and the update must leave the flag as set here. If it
        // cleared the flag first, mesh 1 would land among the opaque meshes on map 100.
        meshes->FindMesh(1)->occluding = 1;
        Update();
        auto opaque = ListIds(MeshDrawList::kOpaque);
        auto seeThrough = ListIds(MeshDrawList::kSeeThrough);
        // Sorted because the order inside a draw list follows the textures, and this test asks
        // only which list a mesh ends up in.
        std::sort(opaque.begin(), opaque.end());
        std::sort(seeThrough.begin(), seeThrough.end());
        EXPECT_EQ(opaque, c.opaque);
        EXPECT_EQ(seeThrough, c.seeThrough);
    }
}

TEST_F(OctreeTest, AWallBetweenCameraAndPlayerTurnsSeeThroughWithItsLinks) {
    struct Case {
        uint32_t flags;
        bool player;
        int occluding;
    };
    const Case cases[] = {{0, true, 1}, {0x0F, true, 0}, {0xFF, true, 0}, {0, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << c.flags << " player " << c.player);
        datatool::MeshDesc wall = PlacedMesh(1, 0, 5, 50, 20);
        wall.flags = c.flags;
        wall.links = {2};
        // The wall uses unit 2, whose half-size of 20 matches its box. Centred on (0, 5, 50) it
        // covers y from -15 to 25, so it crosses the lines from the eye to the points around the
        // player at z = 100.
        std::vector<datatool::RenderUnitDesc> u = {WallUnit(1, 1.0f), WallUnit(2, 20.0f)};
        wall.unitId = 2;
        BuildMap({wall, PlacedMesh(2, 100, 0, 300)}, 1.4f, u);
        // Mesh 2 is left out of the tree, so its occluding flag can come only through the wall's
        // link. It is not collected either, which is why the see-through list below holds one mesh
        // and not two.
        ASSERT_EQ(ReadTree(OneLeaf({1})), 1);
        Look({0, 0, 0}, {0, 0, 1});
        if (c.player)
            Player({0, 0, 100});  // behind the wall, seen through it
        Update();
        EXPECT_EQ(meshes->FindMesh(1)->occluding, c.occluding);
        EXPECT_EQ(meshes->FindMesh(2)->occluding, c.occluding) << "the linked mesh";
        EXPECT_EQ(ListIds(MeshDrawList::kSeeThrough).size(), static_cast<size_t>(c.occluding));
        // The global link goes first, since the link object keeps a plain pointer to the player
        // that the next line destroys. Clearing both also keeps the player out of the last case,
        // which wants none.
        SetLocalPlayer(nullptr);
        player.reset();
    }
}

TEST_F(OctreeTest, EachOfTheFivePointsAtThePlayerIsKeptInSight) {
    // The camera at the origin looks along +z at the player 100 ahead: right is +x, up +y, and
    // the five points are C - 3r + 5u, C - 3r, C + 3r + 5u, C + 3r and C, C 5 above the player.
    // A small wall halfway along one point's line to the eye hides that point alone.
    struct Case {
        float x, y;
        int occluding;
    };
    // With the player at z = 100 and C at (0, 5, 100), the point C - 3r + 5u is (-3, 10, 100), and
    // its line to the origin passes (-1.5, 5) at z = 50. The other entries are halved the same
    // way. The last one, (0, 5), belongs to (0, 10, 100), which is not among the five points, so a
    // wall there hides nothing.
    const Case cases[] = {{-1.5f, 5, 1},   {-1.5f, 2.5f, 1}, {1.5f, 5, 1},
                          {1.5f, 2.5f, 1}, {0, 2.5f, 1},     {0, 5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        BuildMap({PlacedMesh(1, c.x, c.y, 50, 0.5f, mapformat::kMeshOrdinary, 2)}, 1.4f,
                 {WallUnit(1, 1.0f), WallUnit(2, 0.4f)});
        ASSERT_EQ(ReadTree(OneLeaf({1})), 1);
        Look({0, 0, 0}, {0, 0, 1});
        Player({0, 0, 100});
        Update();
        EXPECT_EQ(meshes->FindMesh(1)->occluding, c.occluding);
        SetLocalPlayer(nullptr);
        player.reset();
    }
}

TEST_F(OctreeTest, AlwaysVisibleMeshesFromVersionOnePointThree) {
    for (float version : {1.2f, 1.3f}) {
        SCOPED_TRACE(version);
        // Mesh 2 stands 500 behind the camera, so frustum culling alone would drop it.
        BuildMap({PlacedMesh(1, 0, 0, 50), PlacedMesh(2, 0, 0, -500)}, version);
        ASSERT_EQ(ReadTree(OneLeaf({1, 2})), 1);
        Look({0, 0, 0}, {0, 0, 1});
        meshes->FindMesh(2)->SetAlwaysVisible(1);
        Update();
        // From version 1.3 on, the always-visible mesh is a candidate and comes before the walked
        // ones, although the leaf lists mesh 1 first. Under 1.2 the flag has no effect.
        const auto expected = version >= 1.3f ? std::vector<int32_t>{2, 1} : std::vector<int32_t>{1};
        EXPECT_EQ(CandidateIds(), expected);
    }
}

TEST_F(OctreeTest, WithoutACameraTheListsStayEmpty) {
    Scene({PlacedMesh(1, 0, 0, 50)});
    // The first update fills the lists and marks the mesh as collected, so the zeros after the
    // camera is gone prove that they were emptied and not just left untouched.
    Update();
    ASSERT_EQ(meshes->DrawCount(MeshDrawList::kOpaque), 1);
    SetGameCamera(nullptr);
    EXPECT_EQ(octree->OnMessage(OctreeMessage::kViewChanged, 0, 0), 1);
    for (int list = 0; list < MeshDrawList::kCount; ++list)
        EXPECT_EQ(meshes->DrawCount(list), 0);
    EXPECT_EQ(meshes->FindMesh(1)->collected, 0);
}

TEST_F(OctreeTest, ListsAreSortedByTextureAndGlowsFarToNear) {
    std::vector<datatool::MeshDesc> list;
    std::vector<datatool::RenderUnitDesc> u;
    for (int i = 0; i < 3; ++i) {
        u.push_back(WallUnit(10 + i, 1.0f));
        // Texture ids fall as mesh ids rise: meshes 1, 2 and 3 get textures 3, 2 and 1. Sorting by
        // texture must therefore give 3, 2, 1, the reverse of the order in the leaf.
        u.back().textureId = 3 - i;
        list.push_back(PlacedMesh(1 + i, float(i), 0, 50, 1, 0, 10 + i));
    }
    // Glows at depths 100.0, 300.0, 100.5 and 200.
    const float depths[] = {100.0f, 300.0f, 100.5f, 200.0f};
    for (int i = 0; i < 4; ++i)
        list.push_back(PlacedMesh(20 + i, 0, 0, depths[i], 1, mapformat::kMeshLightGlow));
    BuildMap(list, 1.4f, u);
    std::vector<int32_t> ids;
    for (const auto& m : list)
        ids.push_back(m.meshId);
    ASSERT_EQ(ReadTree(OneLeaf(ids)), 1);
    Look({0, 0, 0}, {0, 0, 1});
    Update();
    EXPECT_EQ(ListIds(MeshDrawList::kOpaque), (std::vector<int32_t>{3, 2, 1}));
    const auto glows = ListIds(MeshDrawList::kGlow);
    ASSERT_EQ(glows.size(), 4u);
    EXPECT_EQ(glows[0], 21);
    EXPECT_EQ(glows[1], 23);
    EXPECT_EQ(glows[2], 22) << "100.5 before 100.0: depths compare as they are";
    EXPECT_EQ(glows[3], 20);
    EXPECT_FLOAT_EQ(meshes->FindMesh(21)->viewDepth, 300.0f);
}

// --- box queries ------------------------------------------------------------------------------

TEST_F(OctreeTest, BoxQueriesOfMessage1120) {
    Scene({PlacedMesh(1, 0, 0, 50)});
    // The camera moves to x = 10,000 so that the third case can tell a bounding box that starts at
    // 10,000 from one that starts at its true minimum of 20,000. Update then builds the frustum
    // that the queries are tested against.
    Look({10000, 0, -100}, {10000, 0, 1});
    Update();
    auto query = [](std::array<float, 3> mn, std::array<float, 3> mx, float tx) {
        BoxVisibilityQuery q{};
        std::copy(mn.begin(), mn.end(), q.boxMin);
        std::copy(mx.begin(), mx.end(), q.boxMax);
        // The translation sits in elements 12 to 14, the last row, as D3DX matrices for row
        // vectors have it. With tx = 8000 the box ends up 2000 to the left of the camera's axis,
        // far outside the view at that depth.
        const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, tx, 0, 0, 1};
        std::copy(m, m + 16, q.world);
        return q;
    };
    struct Case {
        const char* what;
        BoxVisibilityQuery q;
        intptr_t visible;
    };
    const Case cases[] = {
        {"in view", query({-1, -1, -1}, {1, 1, 1}, 10000), 1},
        {"moved out of view by its matrix", query({-1, -1, -1}, {1, 1, 1}, 8000), 0},
        // Every x above 10,000: the bounding box starts at 10,000, which is in view.
        {"all above 10,000", query({20000, -1, 100}, {20010, 1, 110}, 0), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(octree->OnMessage(OctreeMessage::kBoxVisible, reinterpret_cast<intptr_t>(&c.q), 0),
                  c.visible)
            << c.what;
}

TEST(SegmentTouchesBoxTest, SeparatingAxes) {
    const D3DXVECTOR3 mn(-1, -1, -1), mx(1, 1, 1);
    struct Case {
        D3DXVECTOR3 p, q;
        int touches;
    };
    // Segment (3, 3) to (5, 5) lies on a line through the box but stops short of it. Segment (3.5,
    // -1) to (-1, 3.5) overlaps the box on both the x and y axes, yet x + y = 2.5 along it while
    // the corner (1, 1) reaches only 2, so it takes an axis perpendicular to the segment to
    // separate them.
    const Case cases[] = {
        {{-5, 0, 0}, {5, 0, 0}, 1},   {{-5, 2, 0}, {5, 2, 0}, 0},  {{0, 0, 0}, {0, 0, 0}, 1},
        {{3, 3, 0}, {5, 5, 0}, 0},    {{-3, 0, 3}, {3, 0, -3}, 1}, {{3.5f, -1, 0}, {-1, 3.5f, 0}, 0},
        {{1.5f, -1.5f, 0}, {-1, 2, 0}, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SegmentTouchesBox(c.p, c.q, mn, mx), c.touches)
            << c.p.x << "," << c.p.y << " - " << c.q.x << "," << c.q.y;
}

// --- collect-all and capacity -----------------------------------------------------------------

TEST_F(OctreeTest, CollectAllFillsTheListsOnceAndStopsAtCapacity) {
    std::vector<datatool::MeshDesc> list;
    // Twenty more ordinary meshes than the opaque list can hold: the list must stop at its
    // capacity, and the glow added after them must still reach its own list.
    for (int i = 0; i < kMeshDrawListCapacity + 20; ++i)
        list.push_back(PlacedMesh(i, float(i), 0, 0));
    list.push_back(PlacedMesh(5000, 0, 0, 0, 1, mapformat::kMeshLightGlow));
    list.push_back(PlacedMesh(5001, 0, 0, 0, 1, mapformat::kMeshSeeThrough));
    BuildMap(list);
    Terrain(3, 5);
    // CollectAll has to work without a loaded tree and without a camera, so neither is set up
    // here.
    octree = std::make_unique<COctree>();
    octree->SetMeshManager(meshes.get());
    octree->CollectAll();
    EXPECT_EQ(meshes->DrawCount(MeshDrawList::kOpaque), kMeshDrawListCapacity);
    EXPECT_EQ(ListIds(MeshDrawList::kGlow), std::vector<int32_t>{5000});
    EXPECT_EQ(meshes->DrawCount(MeshDrawList::kSeeThrough), 0);
    // Recolouring covers the whole mesh list, including the meshes that found no room in the
    // opaque list.
    EXPECT_EQ(meshes->RecolourCount(), static_cast<int>(list.size()));
    // 3 rows of 5 columns make 15. The count runs over the full 129-wide rows, so it would also
    // show marks set on the unused cells beyond column 4.
    EXPECT_EQ(terrain->VisibleCount(), 15);
}

// --- the tree walk against classifying every mesh ---------------------------------------------

TEST_F(OctreeTest, TheTreeWalkFindsWhatClassifyingEveryMeshFinds) {
    std::mt19937 rng(28);
    // Offsets from 2 to 38 with a half-size of 1.5 keep a mesh box between 0.5 and 39.5 of its
    // 40-wide cell, so no mesh crosses a cell border.
    std::uniform_real_distribution<float> within(2.0f, 38.0f);
    std::uniform_int_distribution<int> cell(0, 31);
    std::vector<datatool::MeshDesc> list;
    std::vector<datatool::OctreeMeshBox> boxes;
    for (int i = 0; i < 600; ++i) {
        const float x = cell(rng) * 40.0f + within(rng), z = cell(rng) * 40.0f + within(rng);
        list.push_back(PlacedMesh(i, x, 5, z, 1.5f));
        boxes.push_back({i, {x - 1.5f, 3.5f, z - 1.5f}, {x + 1.5f, 6.5f, z + 1.5f}});
    }
    BuildMap(list);
    Terrain(32, 32);
    ASSERT_EQ(ReadTree(datatool::GridOctree(32, 32, 40.0f, 4, boxes, -10, 50)), 1);
    for (int step = 0; step < 12; ++step) {
        SCOPED_TRACE(step);
        const float a = step * 0.5f;
        // The eye moves round a circle of radius 300 about (640, 640), the middle of the 1280-wide
        // field. Twelve steps of half a radian end at 5.5, just short of a full turn.
        const D3DXVECTOR3 eye(640 + 300 * std::cos(a), 40, 640 + 300 * std::sin(a));
        Look(eye, {640, 0, 640}, 500.0f, 4.0f / 3.0f);
        Update();
        std::vector<int32_t> walked = CandidateIds(), brute;
        for (int32_t i = 0; i < meshes->MeshCount(); ++i) {
            CMesh* m = meshes->MeshAt(i);
            if (octree->TestBox(m->boundsMin, m->boundsMax) != BoxClass::kOutside)
                brute.push_back(m->meshId);
        }
        // The walk returns meshes in tree order, so its list is sorted. The other list needs no
        // sorting as long as MeshAt runs in the order of loading, where the ids rise from 0 to
        // 599.
        std::sort(walked.begin(), walked.end());
        EXPECT_EQ(walked, brute);
        EXPECT_FALSE(walked.empty());
        // The cells the walk marks are those whose boxes the same test keeps.
        int wrongCells = 0, seenCells = 0;
        for (int r = 0; r < 32; ++r)
            for (int c = 0; c < 32; ++c) {
                const TerrainCell* cell = terrain->CellAt(c, r);
                const bool kept =
                    octree->TestBox(cell->boxMin, cell->boxMax) != BoxClass::kOutside;
                wrongCells += (cell->visible != 0) != kept ? 1 : 0;
                seenCells += kept ? 1 : 0;
            }
        EXPECT_EQ(wrongCells, 0);
        EXPECT_GT(seenCells, 0);
    }
}

// The walk as first built: every mesh and cell of each leaf reached tested with TestBox, in the
// order of the tree. The walk must give the same candidates in the same order, the same cell
// marks and the same count.
struct PlainWalk {
    // TestBox answers for the frustum of the last update, so a plain walk has to run after Update
    // and before the view changes again.
    const COctree& tree;
    D3DXVECTOR3 eye;
    std::vector<int32_t> meshes;
    std::set<const CMesh*> collected;
    std::set<const TerrainCell*> cells;
    // Counts listings, not distinct cells: a visible cell listed in two leaves adds 2 here but one
    // entry to the set above, just as VisibleCellCount does.
    int cellCount = 0;

    static bool EyeInside(const D3DXVECTOR3& p, const OctreeNode& n) {
        // The half-extents come from the maximum and the centre alone, as the minimum plays no
        // part. A point on the border counts as inside: with centre 40 and maximum 80, a
        // coordinate of 0 gives 40 <= 40. A box with no extent on some axis never holds the eye,
        // and the negated comparison also rejects a NaN.
        const float e[3] = {n.maximum.x - n.centre.x, n.maximum.y - n.centre.y,
                            n.maximum.z - n.centre.z};
        const float d[3] = {p.x - n.centre.x, p.y - n.centre.y, p.z - n.centre.z};
        for (int i = 0; i < 3; ++i)
            if (e[i] == 0.0f || !(std::fabs(d[i]) <= std::fabs(e[i])))
                return false;
        return true;
    }
    // A node fully inside the frustum turns the box test off for everything below it. A node that
    // merely holds the eye skips its own test, but its children are still tested, because the eye
    // being inside says nothing about where they lie.
    void Walk(const OctreeNode& n, bool test) {
        if (test && !EyeInside(eye, n)) {
            const int c = tree.TestBox(n.minimum, n.maximum);
            if (c == BoxClass::kOutside)
                return;
            if (c == BoxClass::kInside)
                test = false;
        }
        if (n.leaf) {
            // Meshes are tested one by one even when the leaf is fully inside, since a mesh box
            // may reach out of its leaf. Null entries and meshes with an animation are passed
            // over, and a mesh listed in several leaves is taken at its first listing, which fixes
            // the order.
            for (const CMesh* m : n.meshes)
                if (m && !m->HasAnimation() && !collected.count(m) &&
                    tree.TestBox(m->boundsMin, m->boundsMax) != BoxClass::kOutside) {
                    collected.insert(m);
                    meshes.push_back(m->meshId);
                }
            for (const TerrainCell* c : n.cells)
                if (c && tree.TestBox(c->boxMin, c->boxMax) != BoxClass::kOutside) {
                    cells.insert(c);
                    ++cellCount;
                }
            return;
        }
        for (const auto& child : n.children)
            if (child)
                Walk(*child, test);
    }
};

TEST_F(OctreeTest, TheTreeWalkMatchesThePlainWalkOverRandomViews) {
    // Small meshes within a leaf, larger ones listed in every leaf they reach into, tall ones
    // reaching out of the tree's boxes; leaves listing ids of no mesh and cells of an earlier
    // leaf again.
    constexpr int kSide = 24;
    std::mt19937 rng(2828);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::vector<datatool::MeshDesc> list;
    std::vector<datatool::OctreeMeshBox> boxes;
    for (int i = 0; i < 700; ++i) {
        const float x = unit(rng) * kSide * 40, z = unit(rng) * kSide * 40, y = unit(rng) * 30;
        const float r = unit(rng);
        // One random number decides both width and height. Below 0.7 a mesh is small, above that
        // its half-widths run from 5 to 40, and the tall ones from 0.95 up are therefore among the
        // wide ones. With a half-height of 60 and y between 0 and 30 they reach up to 60 below the
        // ground or 90 above it.
        const float hx = r < 0.7f ? 0.5f + 3 * unit(rng) : 5 + 35 * unit(rng);
        const float hz = r < 0.7f ? 0.5f + 3 * unit(rng) : 5 + 35 * unit(rng);
        const float hy = r < 0.95f ? 0.5f + 5 * unit(rng) : 60;
        datatool::MeshDesc m = PlacedMesh(i, x, y, z);
        m.boundsMin = {x - hx, y - hy, z - hz};
        m.boundsMax = {x + hx, y + hy, z + hz};
        list.push_back(m);
        boxes.push_back({i, m.boundsMin, m.boundsMax});
    }
    BuildMap(list);
    Terrain(kSide, kSide);
    OctreeNodeDesc root = datatool::GridOctree(kSide, kSide, 40.0f, 3, boxes, -10, 40);
    int leafNumber = 0;
    std::pair<int32_t, int32_t> lastCell{0, 0};
    std::function<void(OctreeNodeDesc&)> vary = [&](OctreeNodeDesc& n) {
        if (n.leaf) {
            // Leaves 2, 5, 8 and so on list the first cell of the leaf before them again. Leaf 0
            // is not one of them, so the starting value of lastCell is not used. The extra cell
            // goes to the back, which leaves the leaf's own first cell at the front for the next
            // leaf to take.
            if (leafNumber % 3 == 2)
                n.cells.push_back(lastCell);
            if (leafNumber % 5 == 1)
                n.meshIds.insert(n.meshIds.begin() + long(n.meshIds.size() / 2), 99999);
            lastCell = n.cells.front();
            ++leafNumber;
        }
        for (auto& child : n.children)
            vary(child.second);
    };
    vary(root);
    ASSERT_EQ(ReadTree(root), 1);

    int meshesSeen = 0, cellsSeen = 0;
    for (int view = 0; view < 150; ++view) {
        SCOPED_TRACE(view);
        const D3DXVECTOR3 eye(-100 + unit(rng) * (kSide * 40 + 200), -20 + unit(rng) * 140,
                              -100 + unit(rng) * (kSide * 40 + 200));
        // The pitch stays within 1.2 radians, short of the 1.57 of a vertical view, where the
        // look-at matrix would break down because the direction runs parallel to the up vector.
        const float yaw = unit(rng) * 6.2831853f, pitch = (unit(rng) - 0.5f) * 2.4f;
        const D3DXVECTOR3 at = eye + D3DXVECTOR3(std::cos(yaw) * std::cos(pitch), std::sin(pitch),
                                                 std::sin(yaw) * std::cos(pitch)) * 100.0f;
        Look(eye, at, 150 + unit(rng) * 1000, 4.0f / 3.0f);
        Update();
        PlainWalk plain{*octree, eye, {}, {}, {}, 0};
        for (const auto& child : octree->Root()->children)
            if (child)
                plain.Walk(*child, true);
        // Compared without sorting: the order of the candidates is part of what must agree, not
        // just the set.
        EXPECT_EQ(CandidateIds(), plain.meshes);
        EXPECT_EQ(octree->VisibleCellCount(), plain.cellCount);
        int wrongCells = 0;
        for (int r = 0; r < kSide; ++r)
            for (int c = 0; c < kSide; ++c) {
                const TerrainCell* cell = terrain->CellAt(c, r);
                wrongCells += (cell->visible != 0) != (plain.cells.count(cell) != 0) ? 1 : 0;
            }
        EXPECT_EQ(wrongCells, 0);
        meshesSeen += int(plain.meshes.size());
        cellsSeen += int(plain.cells.size());
    }
    // Guards against an empty success: if the random views saw next to nothing, the comparisons
    // above would agree without testing much. 2000 over 150 views is about 13 per view.
    EXPECT_GT(meshesSeen, 2000);
    EXPECT_GT(cellsSeen, 2000);
}

// The cells share their visible flags with the tree that lists them: the tree marks them there
// and they read, write and clear them there, whichever of the two goes first.
TEST_F(OctreeTest, CellFlagsSharedWithTheTree) {
    BuildMap({PlacedMesh(1, 20, 5, 20)});
    Terrain(2, 2);
    OctreeNodeDesc root = OneLeaf({1}, {{0, 0}, {1, 0}});
    ASSERT_EQ(ReadTree(root), 1);
    Look({20, 50, -200}, {20, 0, 40});
    Update();
    EXPECT_EQ(terrain->cells[0].visible, 1);
    EXPECT_EQ(terrain->cells[1].visible, 1);
    EXPECT_EQ(terrain->CellAt(0, 1)->visible, 0) << "not listed";
    // A write through the cell must stick when the flag is kept by the tree, and it must not touch
    // the neighbour: the count falls from 2 to 1.
    terrain->cells[0].visible = 0;
    EXPECT_EQ(terrain->cells[0].visible, 0);
    EXPECT_EQ(terrain->VisibleCount(), 1);

    // A copy is a cell of its own; a moved cell keeps the tree's flag.
    TerrainCell copy = terrain->cells[1];
    copy.visible = 5;
    EXPECT_EQ(terrain->cells[1].visible, 1);
    TerrainCell moved = std::move(terrain->cells[0]);
    // The moved cell takes over its link to the tree's flag along with the value 0 written above,
    // so the next update marks it. The copy has no such link and keeps its 5 through the same
    // update.
    EXPECT_EQ(moved.visible, 0);
    Update();
    EXPECT_EQ(moved.visible, 1);
    EXPECT_EQ(copy.visible, 5);

    // A second tree over the same cells takes their flags over with their values.
    root.children[0].second.cells = {{1, 0}};
    // ReadTree replaces the old tree before it loads the new one. The flag of cell 1 must outlive
    // the first tree and be carried into the second, and this is checked before any update could
    // set it again.
    ASSERT_EQ(ReadTree(root), 1);
    Look({20, 50, -200}, {20, 0, 40});
    EXPECT_EQ(terrain->cells[1].visible, 1);
    terrain->OnMessage(OctreeMessage::kClearCellFlags, 0, 0);
    EXPECT_EQ(terrain->cells[1].visible, 0);
    Update();
    EXPECT_EQ(terrain->cells[1].visible, 1);

    // The tree gone, the cells keep their flags.
    octree.reset();
    EXPECT_EQ(terrain->cells[1].visible, 1);
    terrain->cells[1].visible = 0;
    EXPECT_EQ(terrain->VisibleCount(), 0);
}

TEST_F(OctreeTest, TheGridSectionOfAMapCoversEveryCellOnce) {
    const std::vector<datatool::MeshDesc> list = {PlacedMesh(1, 100, 5, 100), PlacedMesh(2, 500, 5, 60),
                                                  PlacedMesh(3, 620, 5, 620)};
    // The three meshes lie well inside single 40-wide cells, so each belongs to one leaf. A mesh
    // that crossed a leaf border could be listed twice and would upset the exact list compared
    // below.
    BuildMap(list);
    Terrain(16, 16);
    datatool::OctreeBytes b;
    datatool::WriteGridOctreeSection(b, 16, 16, list);
    ASSERT_EQ(ReadBytes(b, 0), 1);
    std::map<TerrainCell*, int> seen;
    std::vector<int32_t> listed;
    std::function<void(const OctreeNode&)> walk = [&](const OctreeNode& n) {
        if (n.leaf) {
            EXPECT_LE(n.cells.size(), 16u);
            for (TerrainCell* c : n.cells)
                ++seen[c];
            for (CMesh* m : n.meshes)
                listed.push_back(m->meshId);
            return;
        }
        for (const auto& c : n.children)
            if (c)
                walk(*c);
    };
    walk(*octree->Root());
    // 16 * 16 = 256 distinct cells, each counted once in the loop that follows: together they show
    // that no cell is missing and none is shared between leaves.
    EXPECT_EQ(seen.size(), 256u);
    for (const auto& [cell, count] : seen)
        EXPECT_EQ(count, 1);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<int32_t>{1, 2, 3}));
    Look({0, 50, 0}, {100, 5, 100});
    Update();
    const auto ids = CandidateIds();
    EXPECT_NE(std::find(ids.begin(), ids.end(), 1), ids.end());
    EXPECT_GT(octree->VisibleCellCount(), 0);
}

}  // namespace
