// Heights, the step-by-step move with its triggers, the outline clipping and the small
// geometric helpers of the terrain.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "TerrainTestEnv.h"
#include "fakes/NetFakeSocket.h"
#include "net/CLSock.h"
#include "world/map/MapNumbers.h"
#include "world/map/WorldState.h"

namespace worldtest {
namespace {

using datatool::MakeSurface;
using datatool::TerrainSectionDesc;

// A horizontal surface at height h over the whole of cell (1, 1) of the 2 x 2 grid (x 0 .. 40,
// z -40 .. 0), listed by that cell only.
terrainformat::SurfaceRecord Deck(int32_t id, float h, bool up = true) {
    return MakeSurface(id, {0, h, 0}, {80, h, 0}, {0, h, -80}, up);
}

// The same with its stored normal tilted to the given slope (the ray still meets the triangle).
terrainformat::SurfaceRecord Tilted(int32_t id, float h, float degrees) {
    terrainformat::SurfaceRecord s = Deck(id, h);
    float k = std::cos(degrees / kRadToDeg);
    // The first cosine whose angle, as the terrain measures it, does not exceed the slope.
    while (std::acos(k) * kRadToDeg > degrees)
        k = std::nextafter(k, 2.0f);
    s.normal[0] = std::sqrt(1.0f - k * k);
    s.normal[1] = k;
    s.normal[2] = 0.0f;
    return s;
}

struct TerrainQueries : TerrainFixture {
    void LoadWith(std::vector<terrainformat::SurfaceRecord> surfaces, bool noGround = false) {
        TerrainSectionDesc d = FlatGrid(2);
        d.surfaces = surfaces;
        for (const auto& s : surfaces)
            d.cells[3].surfaces.push_back(s.id);
        d.cells[3].noGround = noGround ? 1 : 0;
        ASSERT_TRUE(Load(d));
        Attach();
    }
};

TEST_F(TerrainQueries, HeightQueriesPickTheirSurface) {
    LoadWith({Deck(1, 20), Deck(2, 50), Deck(3, -5)});
    struct Case {
        float y;
        float top, nearest;
    };
    const Case cases[] = {{45, 50, 50}, {10, 50, 20}, {-5, 50, 20}, {2000, 50, 0}};
    for (const Case& c : cases) {
        Vec p(10, c.y, -10), q = p;
        TerrainCellPos cell;
        EXPECT_EQ(terrain->GetTopHeight(p, &cell), 1);
        EXPECT_EQ(cell.column, 1);
        EXPECT_EQ(cell.row, 1);
        EXPECT_FLOAT_EQ(p.y, c.top) << c.y;
        EXPECT_EQ(terrain->GetNearestFloorHeight(q, nullptr), 1);
        EXPECT_FLOAT_EQ(q.y, c.nearest) << c.y;
    }
    // A dungeon map answers the ground even under the deck.
    LookUpMapProperties(401);
    ASSERT_EQ(CurrentMapProperties().terrainHeightOnly, 1);
    Vec p(10, 45, -10), q = p;
    terrain->GetTopHeight(p, nullptr);
    terrain->GetNearestFloorHeight(q, nullptr);
    EXPECT_FLOAT_EQ(p.y, 0.0f);
    EXPECT_FLOAT_EQ(q.y, 0.0f);
    // Moves still stand on it.
    Vec from(10, 45, -12), to(10, 45, -10);
    int32_t mask = 15;
    EXPECT_EQ(terrain->TestMove(from, to, nullptr, &mask, 0), MoveResult::kMoved);
    EXPECT_FLOAT_EQ(to.y, 50.0f);
    // Off the map nothing changes.
    Vec off(500, 7, 0);
    EXPECT_EQ(terrain->GetTopHeight(off, nullptr), 0);
    EXPECT_EQ(terrain->GetNearestFloorHeight(off, nullptr), 0);
    EXPECT_FLOAT_EQ(off.y, 7.0f);
    EXPECT_EQ(terrain->GetStepHeight(off, off, nullptr, 15), 2);
}

TEST_F(TerrainQueries, GroundHeightsAgreeWithTheCellPlanesEverywhere) {
    // A hilly 16 x 16 grid (x and z -320 .. 320): the height query must give each cell's plane
    // height wherever the point lies, inside either triangle, on the shared diagonal, on cell
    // edges and corners and on the map's far edges (the records past the last row and column).
    constexpr int n = 16;
    TerrainSectionDesc d = FlatGrid(n);
    for (int r = 0; r <= n; ++r)
        for (int c = 0; c <= n; ++c)
            d.heights.push_back(40.0f * std::sin(float(c) * 0.7f) * std::cos(float(r) * 0.45f) +
                                float(r * c) * 0.37f);
    ASSERT_TRUE(Load(d));
    // One cell whose stored planes do not pass through its corners is still answered by them.
    TerrainCell& odd = *terrain->CellAt(5, 9);
    odd.planes[0].d += 7.5f;
    odd.planes[1].normal = Vec(0.1f, 0.9f, -0.2f);
    terrain->RebuildGroundCache();

    std::vector<Vec> points;
    // Lattice lines, quarter cells, the far edges (x = -320 and z = 320 lie off the map).
    for (int i = 1; i <= 4 * n; ++i)
        for (int k = 1; k <= 4 * n; k += 3)
            points.emplace_back(-320.0f + 10.0f * float(i), 0.0f, 320.0f - 10.0f * float(k));
    for (int c = 0; c < n; ++c)  // on each cell's diagonal and just either side of it
        for (float e : {-0.01f, 0.0f, 0.01f})
            points.emplace_back(-320.0f + 40.0f * float(c) + 13.0f + e, 0.0f,
                                -320.0f + 40.0f * float(c) + 27.0f);
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24);
    };
    for (int i = 0; i < 2000; ++i)
        points.emplace_back(-319.0f + 639.0f * next(), 0.0f, -320.0f + 639.0f * next());
    points.emplace_back(-320.0f + 5 * 40.0f + 10.0f, 0.0f, 320.0f - 9 * 40.0f - 30.0f);
    points.emplace_back(-320.0f + 5 * 40.0f + 30.0f, 0.0f, 320.0f - 9 * 40.0f - 10.0f);

    for (const Vec& p : points) {
        TerrainCellPos cell;
        ASSERT_TRUE(terrain->PositionToCell(p, cell)) << p.x << "," << p.z;
        const float want = terrain->GroundHeight(*terrain->CellAt(cell.column, cell.row), p.x, p.z);
        Vec q = p;
        ASSERT_EQ(terrain->GetTopHeight(q, nullptr), 1);
        EXPECT_NEAR(q.y, want, 1.0e-3f * std::max(1.0f, std::fabs(want)))
            << "at " << p.x << "," << p.z << " cell " << cell.column << "," << cell.row;
    }
}

TEST_F(TerrainQueries, InlineHeightQueryMatchesTheGeneralOneToTheBit) {
    // The inline path answers plain ground cells itself and hands the rest on; on every point,
    // on every map shift, it must give the general query's return, cell and height, bit for bit.
    // A hilly 16 x 15 grid (the column count differs from the row count, which the cell
    // conversion uses crosswise) with a cell under a surface and one whose planes are its own.
    TerrainSectionDesc d = FlatGrid(16);
    d.columns = 15;
    d.cells.resize(size_t(16 * 15));
    d.heights.clear();
    for (int r = 0; r <= 16; ++r)
        for (int c = 0; c <= 15; ++c)
            d.heights.push_back(30.0f * std::sin(float(c) * 0.9f) * std::cos(float(r) * 0.4f) +
                                float(r - c) * 0.61f);
    d.surfaces = {MakeSurface(1, {-400, 90, 400}, {400, 90, 400}, {-400, 90, -400}, true)};
    d.cells[size_t(4 * 15 + 7)].surfaces.push_back(1);
    ASSERT_TRUE(Load(d));
    TerrainCell& odd = *terrain->CellAt(9, 11);
    odd.planes[0].d += 3.25f;
    terrain->RebuildGroundCache();

    uint32_t seed = 777;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / float(1 << 24);
    };
    std::vector<Vec> points;
    for (int i = 0; i < 4000; ++i)  // the grid and a cell or two beyond it each way
        points.emplace_back(-400.0f + 800.0f * next(), 0.0f, -400.0f + 800.0f * next());
    for (int k = -9; k <= 9; ++k)  // on cell edges and corners, either sign of zero
        for (float e : {0.0f, -0.0f, 1.0e-6f, -1.0e-6f}) {
            points.emplace_back(40.0f * float(k) + e, 0.0f, 40.0f * float(-k) + e);
            points.emplace_back(e, 0.0f, 40.0f * float(k) - e);
        }
    const float far = 1.0e7f, nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    for (float v : {far, -far, 3.0e9f, -3.0e9f, inf, -inf, nan}) {
        points.emplace_back(v, 0.0f, 10.0f);
        points.emplace_back(10.0f, 0.0f, v);
    }
    for (const int32_t map : {101, 201, 301}) {
        SetMapNumber(map);
        const float shift = map == 201 ? 5120.0f : map == 301 ? -5120.0f : 0.0f;
        int plainAnswers = 0;
        for (const Vec& base : points) {
            const Vec p(base.x + shift, 7.0f, base.z);
            Vec fast = p, general = p;
            TerrainCellPos fastCell, generalCell;
            const int fastResult = terrain->GetTopHeight(fast, &fastCell);
            const int generalResult = terrain->GetTopHeightGeneral(general, &generalCell);
            ASSERT_EQ(fastResult, generalResult) << map << " at " << p.x << "," << p.z;
            ASSERT_EQ(fastCell.column, generalCell.column) << map << " at " << p.x << "," << p.z;
            ASSERT_EQ(fastCell.row, generalCell.row) << map << " at " << p.x << "," << p.z;
            ASSERT_EQ(std::memcmp(&fast.y, &general.y, sizeof(float)), 0)
                << map << " at " << p.x << "," << p.z << ": " << fast.y << " vs " << general.y;
            plainAnswers += fastResult == 1 && fast.y != 90.0f;
        }
        EXPECT_GT(plainAnswers, 2000) << map;  // most points fell on plain ground
    }
    SetMapNumber(0);
}

TEST_F(TerrainQueries, StepReachIsElevenUnitsInclusiveForMovesExclusiveForSteps) {
    struct Case {
        float deck;
        float move, step;
    };
    const Case cases[] = {{11.0f, 11.0f, 0.0f}, {10.9f, 10.9f, 10.9f}, {11.1f, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        LoadWith({Deck(1, c.deck)});
        Vec from(10, 0, -14), to(10, 0, -10);
        int32_t mask = 15;
        ASSERT_EQ(terrain->TestMove(from, to, nullptr, &mask, 0), MoveResult::kMoved);
        EXPECT_FLOAT_EQ(to.y, c.move) << c.deck;
        Vec prev(10, 0, -14), p(10, 0, -10);
        EXPECT_EQ(terrain->GetStepHeight(prev, p, nullptr, 15), 1);
        EXPECT_FLOAT_EQ(p.y, c.step) << c.deck;
    }
}

TEST_F(TerrainQueries, SteepAndDownwardFacesAreNeverStoodOn) {
    struct Case {
        terrainformat::SurfaceRecord s;
        float top;
    };
    const Case cases[] = {
        {Tilted(1, 5, 68.0f), 5.0f},
        {Tilted(1, 5, 68.1f), 0.0f},
        {Deck(1, 5, false), 0.0f},
    };
    for (const Case& c : cases) {
        LoadWith({c.s});
        Vec p(10, 0, -10);
        terrain->GetTopHeight(p, nullptr);
        EXPECT_FLOAT_EQ(p.y, c.top);
    }
}

TEST_F(TerrainQueries, NoGroundCellsFallToTheFloorValue) {
    LoadWith({}, true);
    Vec from(10, 0, -14), to(10, 0, -10);
    int32_t mask = 15;
    EXPECT_EQ(terrain->TestMove(from, to, nullptr, &mask, 0), MoveResult::kMoved);
    EXPECT_FLOAT_EQ(to.y, kNoGroundHeight);
    Vec p(10, 0, -10);
    terrain->GetStepHeight(p, p, nullptr, 15);
    EXPECT_FLOAT_EQ(p.y, kNoGroundHeight);
    TerrainPlane vertical;
    vertical.normal = Vec(1, 0, 0);
    vertical.d = 3;
    EXPECT_FLOAT_EQ(PlaneHeightAt(vertical, 5, 5), 0.0f);
}

TEST_F(TerrainQueries, MovesAreWalkedInStepsOfFive) {
    LoadWith({});
    struct Case {
        float length;
        std::vector<float> steps;
    };
    const Case cases[] = {{12, {5, 5, 2}}, {5, {5}}, {0, {0}}};
    for (const Case& c : cases) {
        graph->steps.clear();
        Vec from(-30, 0, -10), to(-30 + c.length, 0, -10);
        int32_t mask = 15;
        EXPECT_EQ(terrain->TestMove(from, to, nullptr, &mask, 0), MoveResult::kMoved);
        ASSERT_EQ(graph->steps.size(), c.steps.size()) << c.length;
        for (size_t i = 0; i < c.steps.size(); ++i)
            EXPECT_FLOAT_EQ(graph->steps[i].second.x - graph->steps[i].first.x, c.steps[i]);
        EXPECT_FLOAT_EQ(to.x, -30 + c.length);
    }
    // Off the map: the last accepted point in from, the rejected one in to.
    Vec from(30, 0, -10), to(90, 0, -10);
    int32_t mask = 15;
    TerrainCellPos cell;
    EXPECT_EQ(terrain->TestMove(from, to, &cell, &mask, 1), MoveResult::kOffMap);
    EXPECT_FLOAT_EQ(from.x, 75.0f);
    EXPECT_FLOAT_EQ(to.x, 80.0f);
    EXPECT_EQ(cell.column, 3);
    // A blocking outline stops the move on the last allowed step.
    graph->lines.push_back({-17.5f, false});
    Vec a(-30, 0, -10), b(-10, 0, -10);
    EXPECT_EQ(terrain->TestMove(a, b, nullptr, &mask, 0), MoveResult::kBlocked);
    EXPECT_FLOAT_EQ(b.x, -20.0f);
    EXPECT_FLOAT_EQ(a.x, -20.0f);
    // A transition swaps the mover's mask.
    graph->lines.back().transition = true;
    Vec c(-30, 0, -10), d(-10, 0, -10);
    EXPECT_EQ(terrain->TestMove(c, d, nullptr, &mask, 0), MoveResult::kMoved);
    EXPECT_EQ(mask, 240);
}

struct TerrainTriggers : TerrainQueries {
    fakes::ScopedFakeTransport transport;
    CLSock sock;
    void SetUp() override {
        TerrainQueries::SetUp();
        ASSERT_TRUE(sock.Connect("127.0.0.1", 1));
        SetGameConnection(&sock);
        LoadWith({});
    }
    void TearDown() override {
        SetGameConnection(nullptr);
        TerrainQueries::TearDown();
    }
    int Move(float x0, float x1) {
        Vec from(x0, 0, -10), to(x1, 0, -10);
        int32_t mask = 15;
        return terrain->TestMove(from, to, nullptr, &mask, 1);
    }
    size_t Sent() { return transport.wire().sent.size() / 36; }
};

TEST_F(TerrainTriggers, GateSendsOnceUntilTheMoverLeaves) {
    regions->gates.push_back({10, 20, 1, 0x0123});
    links.local = true;
    EXPECT_EQ(Move(5, 12), MoveResult::kGateSent);
    ASSERT_EQ(Sent(), 1u);
    // The request as it goes out: frame head, then the 30-byte packet.
    const uint8_t* w = transport.wire().sent.data();
    const uint8_t* p = w + 4;
    EXPECT_EQ(w[0], 0xAA);
    EXPECT_EQ(p[2] | (p[3] << 8), 72);
    EXPECT_EQ(p[4] | (p[5] << 8), 24);
    int32_t command, gate, last;
    float x;
    std::memcpy(&command, p + 6, 4);
    std::memcpy(&x, p + 10, 4);
    std::memcpy(&gate, p + 22, 4);
    std::memcpy(&last, p + 26, 4);
    EXPECT_EQ(command, 88);
    EXPECT_FLOAT_EQ(x, 12.0f);  // the point the regions last answered for
    EXPECT_EQ(gate, 0x12);
    EXPECT_EQ(last, 0);
    EXPECT_EQ(Move(12, 14), MoveResult::kBlocked);  // latched: refused, nothing sent
    EXPECT_EQ(Sent(), 1u);
    EXPECT_EQ(Move(14, 25), MoveResult::kMoved);  // out: the latch clears
    EXPECT_EQ(terrain->gateLatch, 0);
    EXPECT_EQ(Move(25, 15), MoveResult::kGateSent);
    EXPECT_EQ(Sent(), 2u);
}

TEST_F(TerrainTriggers, GateWordsAndNotices) {
    EXPECT_EQ(terrain->EnterWarpRegion(0xF011, 1), MoveResult::kGateSent);
    int32_t gate;
    std::memcpy(&gate, transport.wire().sent.data() + 4 + 22, 4);
    EXPECT_EQ(gate, -268033855);
    terrain->gateLatch = 0;
    EXPECT_EQ(terrain->EnterWarpRegion(0x0120, 1), 1);  // a zero part clears the latch
    EXPECT_EQ(terrain->EnterWarpRegion(0x0003, 1), 1);
    SetMapNumber(2401);
    EXPECT_EQ(terrain->EnterWarpRegion(0x0123, 2), 0);  // the wrong side on the 2401 maps
    links.side = 6;
    EXPECT_EQ(terrain->EnterWarpRegion(0x0123, 2), MoveResult::kGateSent);
    int32_t command;
    std::memcpy(&command, transport.wire().sent.data() + 36 + 4 + 6, 4);
    EXPECT_EQ(command, 89);
    SetMapNumber(0);
    regions->gates = {{10, 20, 2, 0x0456}};
    EXPECT_EQ(Move(5, 12), MoveResult::kMoved);
    ASSERT_EQ(links.noticesOpened.size(), 1u);
    EXPECT_EQ(links.noticesOpened[0], 0x0456);
    EXPECT_EQ(Move(12, 30), MoveResult::kMoved);
    EXPECT_EQ(links.noticesClosed, 1);
}

// The old graph's detour is chosen by the regions' answer that also tests the height.
TEST_F(TerrainTriggers, PathDetourFollowsTheRegionsBoxedInHeight) {
    const Vec from(5, 0, -10), to(30, 0, -10);
    std::vector<PathPoint> path;
    regions->zoneBits = uint64_t(1) << 32;  // the flat answer alone does not route
    terrain->FindPath(from, to, 15, path);
    ASSERT_EQ(path.size(), 1u);
    regions->zoneBits = 0;
    regions->boxBits = uint64_t(1) << 32;  // the boxed answer sends it to the exit point,
    terrain->FindPath(from, to, 15, path);  // which this graph does not have
    EXPECT_TRUE(path.empty());
    // With one: to half a unit beside it (behind it when the point ahead lies outside the
    // area), then on to the target.
    graph->hasExit = true;
    graph->exit = Vec(12, 0, -10);
    terrain->FindPath(from, to, 15, path);
    ASSERT_EQ(path.size(), 2u);
    EXPECT_FLOAT_EQ(path[0].position.x, 12.5f);
    EXPECT_FLOAT_EQ(path[1].position.x, 30.0f);
    regions->boxHoleX0 = 12.4f, regions->boxHoleX1 = 12.6f;  // ahead lies outside the area
    terrain->FindPath(from, to, 15, path);
    ASSERT_EQ(path.size(), 2u);
    EXPECT_FLOAT_EQ(path[0].position.x, 11.5f);
    graph->newLayout = true;  // a graph of the new layout searches on its own
    terrain->FindPath(from, to, 15, path);
    ASSERT_EQ(path.size(), 1u);
    EXPECT_FLOAT_EQ(path[0].position.y, 1.0f);
    graph->newLayout = false;
    regions->boxBits = 0;
    terrain->FindPath(from, to, 240, path);  // the upper layer goes straight
    EXPECT_EQ(path.size(), 1u);
}

TEST_F(TerrainTriggers, ZoneBitsLocksAndSides) {
    regions->zoneBits = uint64_t(0x30) << 32 | 0xFFFF;
    EXPECT_EQ(Move(5, 8), MoveResult::kMoved);
    ASSERT_EQ(fogCalls.size(), 1u);
    EXPECT_EQ(fogCalls[0], 0x30u);
    EXPECT_TRUE(links.zoneStates.empty());
    SetMapNumber(2401);
    Move(8, 9);
    EXPECT_EQ(links.zoneStates.size(), 1u);
    SetMapNumber(0);
    links.hudBlock = true;
    EXPECT_EQ(Move(9, 10), MoveResult::kBlocked);
    links.hudBlock = false;
    links.stripLock = true;
    EXPECT_EQ(Move(9, 10), MoveResult::kBlocked);
    links.stripLock = false;
    terrain->CellAt(1, 1)->povSetCount = 1;
    links.povSideOk = false;
    EXPECT_EQ(Move(9, 10), MoveResult::kBlocked);
}

TEST_F(TerrainTriggers, BloodBattleZonesAtTheirDistances) {
    SetMapNumber(8001);
    links.local = true;
    links.zonesActive = {true, false, false, false, true};
    events.positions = {Vec(0, 0, -10), Vec(0, 0, 0), Vec(0, 0, 0), Vec(0, 0, 0), Vec(30, 0, -10)};
    struct Case {
        float x;  // the start of the last step
        std::vector<std::pair<int, int>> requests;
        bool entered;
    };
    // Zone 0 (a plain zone) at x 0, zone 4 (a toggle) at x 30.
    const Case cases[] = {
        {10.0f, {}, false},       // 10 from zone 0: not within 10; 20 from zone 4: not within
        {9.5f, {{0, 0}}, false},  // within 10 of zone 0
        {11.0f, {{4, 1}}, true},  // 19 from zone 4: entered
        {12.0f, {}, true},        // still inside: nothing more
        {-20.0f, {{4, 0}}, false},  // 50 away: left
    };
    for (const Case& c : cases) {
        links.zoneRequests.clear();
        EXPECT_EQ(Move(c.x, c.x + 0.5f), MoveResult::kMoved);
        EXPECT_EQ(links.zoneRequests, c.requests) << c.x;
        EXPECT_EQ(links.entered, c.entered) << c.x;
    }
    // Exactly 100 away: no leave request.
    links.entered = true;
    links.zoneRequests.clear();
    events.positions[4] = Vec(70, 0, -10);
    Move(-30.0f, -29.5f);
    EXPECT_TRUE(links.zoneRequests.empty());
    EXPECT_TRUE(links.entered);
}

struct TerrainClip : TerrainQueries {
    void SetUp() override {
        TerrainQueries::SetUp();
        LoadWith({});
    }
};

TEST_F(TerrainClip, ClipFollowsAtMostThreeCrossings) {
    struct Case {
        std::vector<FakePathGraph::Line> lines;
        float endX;
    };
    const Case cases[] = {
        {{}, 30.0f},
        {{{10, false}}, 8.5f},
        {{{0, true}, {10, false, 240}}, 8.5f},
        {{{-10, true}, {0, true, 240}, {10, false}}, 8.5f},
        {{{-10, true}, {0, true, 240}, {5, true}, {10, false, 240}}, 30.0f},
    };
    for (const Case& c : cases) {
        graph->lines = c.lines;
        Vec to(30, 7, -10);
        terrain->ClipMoveToPovSet(Vec(-30, 7, -10), to, 15, 0);
        EXPECT_FLOAT_EQ(to.x, c.endX) << c.lines.size();
        EXPECT_FLOAT_EQ(to.y, 7.0f);
        EXPECT_FLOAT_EQ(to.z, -10.0f);
    }
}

TEST_F(TerrainClip, DirectLineWalkability) {
    struct Case {
        std::vector<FakePathGraph::Line> lines;
        int32_t mask, expected;
        int result;
    };
    const Case cases[] = {
        {{}, 15, -1, 1},
        {{}, 15, 240, 0},
        {{}, 240, 240, 1},
        {{{0, false}}, 15, -1, 0},
        {{{0, true}}, 15, -1, 1},
        {{{-10, true}, {10, false}}, 15, -1, 0},
    };
    for (const Case& c : cases) {
        graph->lines = c.lines;
        EXPECT_EQ(terrain->IsDirectLineWalkable(Vec(-30, 0, -10), Vec(30, 0, -10), c.mask,
                                                c.expected),
                  c.result);
    }
}

TEST(TerrainGeometry, IntersectSegments2D) {
    struct Case {
        Vec a0, a1, b0, b1;
        int result;
    };
    const Case cases[] = {
        {{0, 0, 0}, {2, 0, 0}, {1, 0, 5}, {3, 0, 5}, 5},    // parallel
        {{0, 0, 0}, {2, 0, 0}, {3, 0, 0}, {5, 0, 0}, 0},    // collinear
        {{0, 0, 0}, {2, 0, 2}, {2, 0, 0}, {0, 0, 2}, 2},    // crossing
        {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 1}, 2},    // touching at an end point
        {{0, 0, 0}, {1, 0, 0}, {3, 0, -1}, {3, 0, 1}, 3},   // only B's range
        {{0, 0, 0}, {4, 0, 0}, {2, 0, 1}, {2, 0, 3}, 4},    // only A's range
        {{0, 0, 0}, {1, 0, 0}, {3, 0, 1}, {3, 0, 3}, 1},    // neither
    };
    for (const Case& c : cases) {
        Vec out(-1, -1, -1);
        EXPECT_EQ(IntersectSegments2D(c.a0, c.a1, c.b0, c.b1, &out), c.result);
    }
    Vec out;
    IntersectSegments2D({0, 0, 0}, {2, 0, 2}, {2, 0, 0}, {0, 0, 2}, &out);
    EXPECT_FLOAT_EQ(out.x, 1.0f);
    EXPECT_FLOAT_EQ(out.z, 1.0f);
}

TEST_F(TerrainQueries, LightColourAtACell) {
    LoadWith({});
    float out[4] = {9, 9, 9, 9};
    TimeOfDay().fromPhase = TimePhase::kDay;
    EXPECT_EQ(terrain->GetLightColor(0, 0, 0, 0, 0, nullptr, out), 0);
    EXPECT_FLOAT_EQ(out[0], 9.0f);
    SetMapNumber(1401);
    // W = 3: cell (column 2, row 3) averages light entries 11, 12, 14 and 15.
    for (size_t i = 0; i < terrain->lightArray.size(); ++i)
        terrain->lightArray[i] = 0xFF000000u | uint32_t(4 * i) << 16 | 0x000800u | 4;
    EXPECT_EQ(terrain->GetLightColor(0, 0, 0, 2, 3, nullptr, out), 1);
    EXPECT_FLOAT_EQ(out[0], float((44 + 48 + 56 + 60) / 4) / 255.0f);
    EXPECT_FLOAT_EQ(out[1], 8.0f / 255.0f);
    EXPECT_FLOAT_EQ(out[3], 1.0f);
    // Cell (0, 4): entries 12, 13 and 15; 16 is past the array and counts black, and the sum
    // is still divided by 4.
    EXPECT_EQ(terrain->GetLightColor(0, 0, 0, 0, 4, nullptr, out), 1);
    EXPECT_FLOAT_EQ(out[0], float((48 + 52 + 60) / 4) / 255.0f);
    EXPECT_FLOAT_EQ(out[2], float(12 / 4) / 255.0f);
}

}  // namespace
}  // namespace worldtest
