#pragma once
// The heightfield ground of the current map (class 5, layer 1): up to 128 x 128 cells of 40
// units, each two triangles, with the object surfaces (walkable faces of map objects) standing
// over them. It reads the terrain section of the map file, answers the height, movement, pick
// and camera queries of everything that walks or looks at the ground, and draws itself with up
// to 16 masked texture layers, a shadow pass and day-phase vertex colours.
//
// World axes: x and z span the ground, y is up; cell columns grow with x and rows grow as z
// decreases; the grid's centre is the world origin.
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/OBJECT.h"
#include "platform/gfx/d3dx/D3DXMath.h"
#include "world/map/MapNumbers.h"
#if defined(__SSE__) || defined(_M_X64)
#define CLIENT_TERRAIN_SSE 1
#include <xmmintrin.h>
#endif
#include "world/path/CPathFinding.h"
#include "world/terrain/TerrainCell.h"
#include "world/terrain/TerrainNeighbours.h"
#include "world/terrain/TerrainSectionFormat.h"

struct BoxPickQuery;
class CMeshMng;
class CPathFinding;
struct CTexture;
class MapFileReader;
namespace platform::gfx {
class IDirect3DDevice9;
class IDirect3DVertexShader9;
}  // namespace platform::gfx
namespace rozu {
class cVertexBuffer;
class cTexture;
}  // namespace rozu

constexpr const char* kTerrainBufferName = "m_VertexBufferTerrain";
constexpr const char* kGroundShaderFile = "%s\\datas\\ZURData\\groundVS.vsh";
constexpr const char* kTerrainLayerFolder = "%s\\datas\\ZURData\\%d\\";
constexpr const char* kTerrainLoadFailed = "MAP LOADING FAILED. (TERRAIN ERROR)";
constexpr const char* kRefreshMeshFailed = " REFRESH MESH FAILED x=%d y=%d ";
constexpr int32_t kTerrainLayer = 1;
constexpr float kNoGroundHeight = -10000.0f;
constexpr float kMoveStep = 5.0f;
constexpr float kStepReach = 11.0f;
constexpr float kMaxStandSlope = 68.0f;
constexpr float kMaxPickSlope = 70.0f;
constexpr float kRadToDeg = 57.2957763671875f;
constexpr int kRefreshReach = 31;
constexpr int kMaxCameraCells = 16;

// Messages of the terrain.
namespace TerrainMsg {
constexpr int kDraw = 2;
constexpr int kPick = 1018;
constexpr int kScreenRay = 1021;
constexpr int kDayPhase = 1046;
constexpr int kSnapDayPhase = 1047;
constexpr int kDebugMode = 1048;
constexpr int kClearVisible = 1050;
constexpr int kSurfaceView = 1070;
constexpr int kDeviceLost = 1116;
constexpr int kDeviceRestored = 1117;
constexpr int kDetachDoors = 1118;
constexpr int kReattachDoors = 1119;
}  // namespace TerrainMsg

// The results of CTerrain::TestMove.
namespace MoveResult {
constexpr int kBlocked = 0;
constexpr int kMoved = 1;
constexpr int kOffMap = 2;
constexpr int kGateSent = 3;
}  // namespace MoveResult

// A cell position: column (x index) and row (z index).
struct TerrainCellPos {
    int32_t column = 0;
    int32_t row = 0;
};

// The height of the plane of a ground triangle at (x, z); 0 when the plane is vertical.
float PlaneHeightAt(const TerrainPlane& plane, float x, float z);
// 0 collinear, 5 parallel, 2 the segments meet, 3 only B's range holds the crossing, 4 only
// A's, 1 neither (x and z only; bounds inclusive). out: the crossing on A's line.
int IntersectSegments2D(const platform::gfx::D3DXVECTOR3& a0, const platform::gfx::D3DXVECTOR3& a1,
                        const platform::gfx::D3DXVECTOR3& b0, const platform::gfx::D3DXVECTOR3& b1,
                        platform::gfx::D3DXVECTOR3* out);
// Separating-axis test of a segment against an axis-aligned box.
bool SegmentOverlapsBox(const platform::gfx::D3DXVECTOR3& a, const platform::gfx::D3DXVECTOR3& b,
                        const platform::gfx::D3DXVECTOR3& boxMin,
                        const platform::gfx::D3DXVECTOR3& boxMax);
// Lighting modes 1 and 2 fold the specular part into the diffuse one: s = (d + s) / 1.15 per
// channel, diffuse = min(s, 1), specular = max(s - 1, 0). Channels are 0..1.
void CombineLightColours(float diffuse[4], float specular[4]);

// The world colour tables of the four day phases, set by the terrain's constructor; table B's
// day entry only while the lighting mode (WorldLight().mode) is 0, since the game entry writes
// 0xFFBFBFC9 (mode 1) or 0xFF8C8C96 (mode 2) there when it sets the mode.
uint32_t (&WorldColourTableA())[4];
uint32_t (&WorldColourTableB())[4];

// What the terrain's draw reads of the options and the shell: the options record's terrain
// shadow and terrain detail bytes, the shell's z-buffer mode and its vertex-shader flag.
struct TerrainDrawSettings {
    int terrainShadow = 1;
    int terrainDetail = 1;
};
TerrainDrawSettings CurrentTerrainDrawSettings();

// The weather controller's fog tint that the terrain's draw folds into the fog colour: its four
// colour bytes in memory order (blue, green, red, alpha) and its factor.
// owner: subsystem 5, the weather controller (its owner writes these while it runs)
struct WeatherTint {
    int32_t active = 0;
    uint8_t colour[4] = {};
    float factor = 0.0f;
};
WeatherTint& CurrentWeatherTint();

// The camera the pick looks through: view and projection matrices and the viewport size. The
// application's by default; tests install their own.
struct TerrainPickView {
    platform::gfx::D3DXMATRIX view, projection;
    float width = 1024.0f, height = 768.0f;
};
using TerrainPickViewSource = TerrainPickView (*)();
void SetTerrainPickViewSource(TerrainPickViewSource source);  // null: the application's

class CTerrain : public OBJECT, public PathTerrain {
public:
    explicit CTerrain(platform::gfx::IDirect3DDevice9* device);
    ~CTerrain() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    // PathTerrain (the path graph's view of the grid).
    // Sets N1 and N2 without a section (tests and fakes; both 0..128).
    void SetGridSize(int rows, int columns);
    // The ground's vertex buffer holds one strip per row of cells, grid (row + 1, c) and
    // (row, c) for c = 0..B, so each cell's four strip vertices are shared with its neighbours
    // in the row: A (B + 1) 2 vertices, which keeps the largest grid (128 x 128) inside one
    // buffer's 16-bit count. The first vertex of cell (row, column):
    int32_t StripStart(int row, int column) const { return (row * (columns_ + 1) + column) * 2; }
    // Writes the grid into the buffer in that order (vertexCount records).
    void FillGroundStrips(terrainformat::GridVertex* out) const;
    int CellRows() const override { return rows_; }
    int CellColumns() const override { return columns_; }
    TerrainCell* CellAt(int xIndex, int zIndex) override;
    bool GetTopHeight(platform::gfx::D3DXVECTOR3& position, int layerMask) override;

    // ---- The terrain section (TerrainSection.cpp) ----
    // 1 success, 0 failure. With the shader flag the ground vertex program must assemble.
    int Load(MapFileReader& file, int shaderFlag, int pathGraphOff);
    // 1 success, 0 failure: A or B outside 1..128, L above 16, a name of 256 bytes or more or
    // past the file, a surface id no record carries, a texture that does not load, a record
    // cut short. Nothing read so far is rolled back.
    int ReadTerrainSection(MapFileReader& file);
    // The surface record of the id (the record at index id when it carries the id, else the
    // first that does), or null.
    TerrainSurface* FindSurfaceTriangle(int32_t id);

    // ---- Cells, heights and moves (TerrainQueries.cpp) ----
    // The cell of a world position; no range check (the map 201 and 301 x shifts apply).
    void WorldToCell(float x, float y, float z, TerrainCellPos& cell) const;
    // The cell, and true when it lies on the map (column <= N2, row <= N1, both >= 0).
    bool PositionToCell(const platform::gfx::D3DXVECTOR3& p, TerrainCellPos& cell) const;
    // x moved by the current map's grid offset (maps 201 and 301), and the cell of such a
    // point; out-of-range values give a cell off the grid where the processor allows it.
    static float MapShiftedX(float x);
    void CellOfShifted(float x, float z, TerrainCellPos& cell) const;
    // 0 <= column <= N2 and 0 <= row <= N1.
    bool OnGrid(const TerrainCellPos& cell) const;
    // The ground height of a point of the cell (first triangle below the diagonal).
    float GroundHeight(const TerrainCell& cell, float x, float z) const;
    // Builds the small tables the height queries read instead of the cell records: the corner
    // heights of the grid (as a bilinear sample would read them) and one kind byte a cell. A
    // cell whose triangles sit on the 40-unit lattice of cell (0, 0), share their diagonal and
    // corners with the grid and lie on their planes is answered from its corners; any other
    // cell from its planes. The section reader calls it, and whoever edits the ground
    // triangles, planes or surface lists afterwards must call it again.
    void RebuildGroundCache();
    // The height of the surface under a ray cast from 11000 units above the point, when the
    // surface faces up and is at most 68 degrees steep.
    bool HitSurfaceFromAbove(const TerrainSurface& s, const platform::gfx::D3DXVECTOR3& p,
                             float& height) const;
    // 1 with the highest ground or surface under the point in position.y; 0 off the map. Ground-
    // only cells, by far the most asked about, are answered inline from the corner heights;
    // every other point by GetTopHeightGeneral, which gives the same answer for any point.
    int GetTopHeight(platform::gfx::D3DXVECTOR3& position, TerrainCellPos* cell);
    int GetTopHeightGeneral(platform::gfx::D3DXVECTOR3& position, TerrainCellPos* cell);
    int GetNearestFloorHeight(platform::gfx::D3DXVECTOR3& position, TerrainCellPos* cell);
    int GetStepHeight(const platform::gfx::D3DXVECTOR3& previous,
                      platform::gfx::D3DXVECTOR3& position, TerrainCellPos* cell, int32_t mask);
    // 0 blocked, 1 moved, 2 off the map, 3 gate request sent (MoveResult).
    int TestMove(platform::gfx::D3DXVECTOR3& from, platform::gfx::D3DXVECTOR3& to,
                 TerrainCellPos* cell, int32_t* mask, int trigger);
    void ClipMoveToPovSet(const platform::gfx::D3DXVECTOR3& from, platform::gfx::D3DXVECTOR3& to,
                          int32_t mask, uint8_t flag);
    int IsDirectLineWalkable(const platform::gfx::D3DXVECTOR3& from,
                             const platform::gfx::D3DXVECTOR3& to, int32_t mask,
                             int32_t expected);
    void FindPath(const platform::gfx::D3DXVECTOR3& from, const platform::gfx::D3DXVECTOR3& to,
                  int32_t mask, std::vector<PathPoint>& path);
    int GetCellClamped(const platform::gfx::D3DXVECTOR3& position, TerrainCellPos& cell);
    int GetLightColor(float x, float y, float z, int column, int row, const void* lights,
                      float out[4]);
    int EnterWarpRegion(uint16_t gateWord, int kind);
    void SendTerrainPosition(int32_t command, float x, float y, float z, int32_t gateId,
                             int32_t last);
    void ComputeOutlineEdgeLengths();
    void BuildCellOutlineLists();
    void ComputeOutlineEdgeNormals();
    void CheckPovSets();

    // ---- Drawing and messages (TerrainDraw.cpp) ----
    void Draw();
    void DrawDebugOverlay();
    // The day-phase colour update (message 1046) with the blend t between phase p and q.
    void UpdateDayPhaseColours(int phase, int nextPhase, float t);
    // Fog colour and world light colours of the blend (messages 1046 and 1047).
    void UpdateWorldColours(int phase, int nextPhase, float t);
    void DetachDoorSurfaces();
    // Gives the door surfaces back to the cells 1118 took them from (message 1119).
    void ReattachDoorSurfaces();
    void RefreshMeshesAround(int column, int row);
    void DrawGroundDecal(const platform::gfx::D3DXVECTOR3& p1, const platform::gfx::D3DXVECTOR3& p2,
                         const platform::gfx::D3DXVECTOR3& p3, const platform::gfx::D3DXVECTOR3& p4,
                         int ignored, rozu::cTexture* texture);
    // After a device reset: refill the vertex buffer from the grid and restore the textures
    // (message 1117).
    void RestoreDevice(intptr_t param);
    // The cells the last detailed draw listed (the shadow pass and the surface view reuse it).
    const std::vector<TerrainCell*>& VisibleCells() const { return visibleCells_; }
    void DrawCellStrip(const TerrainCell& cell);
    // Clears the visible flag of every cell of the grid (message 1050).
    void ClearGridVisibleFlags();
    // The strips of cellCount cells side by side in a row, the first one's at firstVertex.
    void DrawStripRun(int32_t firstVertex, int cellCount);

    // ---- Picking and the camera (TerrainPick.cpp) ----
    int Pick(int screenX, int screenY);
    int ClampCamera(platform::gfx::D3DXVECTOR3& camera, const platform::gfx::D3DXVECTOR3& target);
    int PullCameraToSurfaces(platform::gfx::D3DXVECTOR3& camera,
                             const platform::gfx::D3DXVECTOR3& target);
    int CameraFloorHit(const platform::gfx::D3DXVECTOR3& target,
                       const platform::gfx::D3DXVECTOR3& camera, platform::gfx::D3DXVECTOR3& hit,
                       const TerrainSurface& surface);
    int CameraCeilingHit(const platform::gfx::D3DXVECTOR3& target,
                         const platform::gfx::D3DXVECTOR3& camera, platform::gfx::D3DXVECTOR3& hit,
                         const TerrainSurface& surface);

    // ---- Attached managers (set by the map load) ----
    // Wraps the map's path graph (owned from here on).
    void AttachPathGraph(std::unique_ptr<CPathFinding> graph);
    void SetPathGraph(std::unique_ptr<TerrainPathGraph> graph) { pathGraph_ = std::move(graph); }
    TerrainPathGraph* PathGraph() const { return pathGraph_.get(); }
    CPathFinding* LandedPathGraph() const { return landedGraph_; }
    void SetRegions(std::unique_ptr<TerrainRegions> r) { regions_ = std::move(r); }
    TerrainRegions* Regions() const { return regions_.get(); }
    void SetFogZones(std::unique_ptr<TerrainFogZones> f) { fogZones_ = std::move(f); }
    // The fog zones are an object of the table too: deleted on their own (the destroy
    // broadcast), they let go of the terrain's hold so that it does not delete them again.
    void ForgetFogZones(const TerrainFogZones* f) {
        if (fogZones_.get() == f)
            (void)fogZones_.release();
    }
    void SetEvents(TerrainEvents* e) { events_ = e; }
    void SetMeshManager(CMeshMng* m) { meshManager_ = m; }

    // ---- Data (the map load, the octree and the tests read and set these) ----
    platform::gfx::IDirect3DDevice9* device = nullptr;
    OBJECT* octree = nullptr;   // not owned; the octree draws the visible marks
    OBJECT* miniMap = nullptr;  // the first object of class 43
    OBJECT* renderUnits = nullptr;
    OBJECT* eventManager = nullptr;
    int32_t mapNumber = 0;
    int32_t shaderFlag = 0;
    int32_t pathGraphOff = 0;
    int32_t gateLatch = 0;

    // The grid: (rows + 1) rows of 129 vertices.
    std::vector<terrainformat::GridVertex> grid;
    // 129 x 129 cells, index row * 129 + column.
    std::vector<TerrainCell> cells;
    rozu::cVertexBuffer* vertexBuffer = nullptr;
    int32_t vertexCount = 0;
    std::vector<TerrainSurface> surfaces;
    int32_t layerCount = 0;
    CTexture* layers[kTerrainLayerSlots] = {};
    CTexture* masks[kTerrainLayerSlots] = {};
    CTexture* shadow = nullptr;
    // Per day phase: diffuse and specular per grid vertex; and the light array (the blended
    // diffuse colour the characters tint themselves with).
    std::vector<uint32_t> phaseDiffuse[terrainformat::kPhaseCount];
    std::vector<uint32_t> phaseSpecular[terrainformat::kPhaseCount];
    std::vector<uint32_t> lightArray;
    platform::gfx::IDirect3DVertexShader9* vertexShader = nullptr;
    int32_t minFilter = 2, magFilter = 2;
    int32_t debugMode = 0;
    int32_t surfaceView = 0;
    std::vector<PathPoint> lastPath;
    platform::gfx::D3DXVECTOR3 pickResult{0, 0, 0};
    // The cell range the last mesh refresh visited (both ends inclusive).
    struct CellRange {
        int column0 = 0, row0 = 0, column1 = -1, row1 = -1;
    } lastRefresh;

private:
    struct DetachedSurface {
        int row, column;
        size_t index;
        TerrainSurface* surface;
    };
    void ReleaseTextures();
    int ReadLayerName(MapFileReader& file, char* name);
    CTexture* LoadLayerTexture(const char* name, bool mask, int index, int& ok);

    int32_t rows_ = 0;     // N1: cell rows
    int32_t columns_ = 0;  // N2: cells in a row
    // The halves the cell conversion adds, kept beside the counts (SetGridSize sets all four):
    // N1 / 2 for columns and N2 / 2 for rows, as floats and less one as integers.
    float halfRowsF_ = 0.0f, halfColumnsF_ = 0.0f;
    int32_t halfRowsLess1_ = -1, halfColumnsLess1_ = -1;
    std::unique_ptr<TerrainPathGraph> pathGraph_;
    CPathFinding* landedGraph_ = nullptr;  // inside pathGraph_ when attached from the map load
    std::unique_ptr<TerrainRegions> regions_;
    std::unique_ptr<TerrainFogZones> fogZones_;
    TerrainEvents* events_ = nullptr;
    CMeshMng* meshManager_ = nullptr;
    std::vector<TerrainCell*> visibleCells_;
    std::vector<DetachedSurface> detachedDoors_;
    // Kind bits of a cell in groundKinds_.
    static constexpr uint8_t kGroundHasSurfaces = 1;
    static constexpr uint8_t kGroundFromPlanes = 2;
    std::vector<uint8_t> groundKinds_;   // index row * 129 + column, or empty
    // Bit per cell: its kind is not 0 (every bit set until the kinds are built). Inside the
    // terrain, so that the height query reaches it without loading a pointer first.
    static constexpr size_t kGroundSpecialWords =
        (size_t(kTerrainRowStride) * kTerrainRowStride + 63) / 64;
    uint64_t groundSpecial_[kGroundSpecialWords];
    std::vector<float> groundHeights_;   // grid corner heights, index row * 129 + column
    float groundOriginX_ = 0.0f;         // smallest x of column 0
    float groundOriginZ_ = 0.0f;         // largest z of row 0
    float CachedGround(int column, int row, float x, float z, bool& hasSurfaces) const;
    // The ground of a plain cell (kind 0) from its four corner heights; i is its record index.
    float PlainGround(size_t i, int column, int row, float x, float z) const;
    // The highest object surface over the point that rises above `best`, else `best`.
    float TopOfSurfaces(const TerrainCellPos& cell, const platform::gfx::D3DXVECTOR3& p,
                        float best);
    void LogOffMap(const TerrainCellPos& cell) const;

public:
    int lastCameraCells_ = 0;  // how many cells the last pull tested (tests read it)

public:
    // Terrain services (TerrainServices.cpp)
    // The attribute word of the cell (x index, z index); 0 outside 0..N2 and 0..N1 (the table
    // has room for the row and column one past the counts).
    int32_t GetCellAttribute(const int32_t cell[2]) const;
    // The map's size in world units (1600 x 1600 on the war maps 401-403 and 501-503).
    void GetMapSize(int32_t* first, int32_t* second) const;
    // Message 1021: 1 when the mouse ray of the application's camera hits the query's box.
    int PickBox(BoxPickQuery query) const;
    // The octree's answer to the message, 0 without an octree.
    intptr_t ForwardToOctree(int kind, intptr_t param, intptr_t extra);
};

// The current terrain: the first object of class 5 that is one.
CTerrain* CurrentTerrain();

// ---- Inline parts of the height query ----

namespace terrain_detail {

// Float to int toward zero. Where SSE is there, out-of-range values and NaN give INT_MIN (as
// the instruction does) instead of undefined behaviour, so that the height query's one range
// check refuses them; elsewhere the caller checks the range first.
inline int32_t Truncate(float v) {
#if defined(CLIENT_TERRAIN_SSE)
    return _mm_cvtt_ss2si(_mm_set_ss(v));
#else
    return static_cast<int32_t>(v);
#endif
}

// a or b by a condition that scattered points make unpredictable. Both are made opaque first,
// or the compiler would move their work into the two arms of a branch that mispredicts half
// the time; then the pick is a conditional move.
inline int32_t Select(bool first, int32_t a, int32_t b) {
#if defined(__GNUC__)
    asm("" : "+r"(a), "+r"(b));
#endif
    return first ? a : b;
}

}  // namespace terrain_detail

inline void CTerrain::CellOfShifted(float x, float z, TerrainCellPos& cell) const {
    // Columns: x > 0 counts whole cells up from N1 / 2, x <= 0 down from it (x / -40 is exactly
    // -(x / 40), and truncation is symmetric); rows likewise from N2 / 2 with z. Both forms are
    // worked out and one picked, so that a point's side of the origin costs no branch.
    const float qx = x / kTerrainCellSize, qz = z / kTerrainCellSize;
    const int32_t east = terrain_detail::Truncate(halfRowsF_ + qx);
    const int32_t west = int32_t(uint32_t(halfRowsLess1_) + uint32_t(terrain_detail::Truncate(qx)));
    const int32_t south = terrain_detail::Truncate(halfColumnsF_ - qz);
    const int32_t north =
        int32_t(uint32_t(halfColumnsLess1_) - uint32_t(terrain_detail::Truncate(qz)));
    cell.column = terrain_detail::Select(x > 0.0f, east, west);
    cell.row = terrain_detail::Select(z < 0.0f, south, north);
}

inline float CTerrain::MapShiftedX(float x) {
    // The grids of maps 201 and 301 lie 5120 units east and west of the origin (x - 5120 is
    // exactly x + -5120).
    return x + MapCellShiftX();
}

inline void CTerrain::WorldToCell(float x, float /*y*/, float z, TerrainCellPos& cell) const {
    CellOfShifted(MapShiftedX(x), z, cell);
}

inline bool CTerrain::OnGrid(const TerrainCellPos& cell) const {
    // Unsigned, so that one comparison also refuses a negative index.
    return static_cast<uint32_t>(cell.column) <= static_cast<uint32_t>(columns_) &&
           static_cast<uint32_t>(cell.row) <= static_cast<uint32_t>(rows_);
}

inline bool CTerrain::PositionToCell(const platform::gfx::D3DXVECTOR3& p,
                                     TerrainCellPos& cell) const {
    // Far outside any grid the float-to-int conversion would overflow.
    if (!(std::fabs(p.x) < 1.0e7f) || !(std::fabs(p.z) < 1.0e7f)) [[unlikely]] {
        cell.column = cell.row = -1;
        return false;
    }
    WorldToCell(p.x, p.y, p.z, cell);
    return OnGrid(cell);
}

inline float CTerrain::PlainGround(size_t i, int column, int row, float x, float z) const {
    // u and v run 0..1 across the cell from its smallest-x, smallest-z corner. The first
    // triangle is the half below the diagonal u + v = 1 (which both share): from corner
    // (r + 1, c) along u to (r + 1, c + 1) and along v to (r, c); the second from (r, c + 1)
    // back along 1 - u to (r, c) and 1 - v to (r + 1, c + 1). The corners are picked rather
    // than the sum branched on: scattered points fall either side at random.
    constexpr float kInvCell = 1.0f / kTerrainCellSize;
    const float u = (x - groundOriginX_) * kInvCell - float(column);
    const float v = (z - groundOriginZ_) * kInvCell + float(row + 1);
    const float* top = groundHeights_.data() + i;   // (r, c) and (r, c + 1)
    const float* bottom = top + kTerrainRowStride;  // (r + 1, c) and (r + 1, c + 1)
    const float hA = top[0], hHi = top[1], hLo = bottom[0], hB = bottom[1];
    const float lower = hLo + u * (hB - hLo) + v * (hA - hLo);
    const float upper = hHi + (1.0f - u) * (hA - hHi) + (1.0f - v) * (hB - hHi);
    const uint32_t pick = u + v < 1.0f ? 0u : ~0u;
    return std::bit_cast<float>((std::bit_cast<uint32_t>(lower) & ~pick) |
                                (std::bit_cast<uint32_t>(upper) & pick));
}

inline int CTerrain::GetTopHeight(platform::gfx::D3DXVECTOR3& position, TerrainCellPos* cellOut) {
    const float x = position.x, z = position.z;
#if !defined(CLIENT_TERRAIN_SSE)
    // Without the processor's defined conversion, points too far out are refused first.
    if (!(std::fabs(x) < 1.0e7f) || !(std::fabs(z) < 1.0e7f))
        return GetTopHeightGeneral(position, cellOut);
#endif
    TerrainCellPos c;
    CellOfShifted(MapShiftedX(x), z, c);
    // Points off the grid (where those too far out or NaN land) and cells that are not plain
    // ground take the general query.
    if (OnGrid(c)) [[likely]] {
        const uint32_t i = uint32_t(c.row) * kTerrainRowStride + uint32_t(c.column);
        if (!((groundSpecial_[i >> 6] >> (i & 63)) & 1u)) [[likely]] {
            if (cellOut)
                *cellOut = c;
            position.y = PlainGround(i, c.column, c.row, x, z);
            return 1;
        }
    }
    // Through a copy, so that the caller's point can stay in registers on the fast path (the
    // general query writes y alone).
    platform::gfx::D3DXVECTOR3 p = position;
    const int r = GetTopHeightGeneral(p, cellOut);
    position.y = p.y;
    return r;
}
