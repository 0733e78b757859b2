#pragma once
// A map's path graph: the outlines of the areas a walking character may not enter (closed
// "POV sets") and the open lines where the walking layer changes or a walk must stop, read from
// "%d_POV.TOM" in either of its two layouts and registered in the terrain's cells, with the
// geometric queries the movement code and the path searches ask of it.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/gfx/d3dx/D3DXMath.h"

class MapFileReader;
class PathTerrain;
struct TerrainCell;
struct PovSet;
struct PovLink;
struct OutlineJunction;

using Vec3 = platform::gfx::D3DXVECTOR3;

constexpr int32_t kPathTagOld = 0x46444C4F;  // "OLDF" in file byte order
constexpr int32_t kPathTagNew = 0x46505154;  // "TQPF"
constexpr int32_t kGroundLayer = 15;
constexpr int32_t kUpperLayer = 240;
constexpr int kMaxQueryCells = 1023;

namespace PovKind {
constexpr int32_t kClosed = 0;
constexpr int32_t kLayerSwitch = 1;
constexpr int32_t kStop = 2;
}  // namespace PovKind

struct PovNode {
    int32_t id = -1;
    Vec3 position{0, 0, 0};
    Vec3 outer{0, 0, 0};
    Vec3 nearPoint{0, 0, 0};
    int32_t searchMark = 0;
    int32_t kind = 0;
    float searchDistance = -1.0f;
    PovLink* link = nullptr;
};

// A crossing of two edges of different closed outlines, where a walk around one switches to
// the other so that it follows the outer boundary of their union.
struct OutlineJunction {
    Vec3 position{0, 0, 0};
    Vec3 offset{0, 0, 0};
    PovLink* first = nullptr;
    PovLink* second = nullptr;
    float firstDistance = 0.0f, secondDistance = 0.0f;
    uint8_t firstEnd = 0, secondEnd = 0;  // 0 the link's node, 1 its next node
    int32_t kind = 0;
    int32_t searchMark = 0;
    float searchDistance = -1.0f;
};

struct PovLink {
    PovNode* node = nullptr;
    PovNode* previous = nullptr;
    PovNode* next = nullptr;
    Vec3 normal{0, 0, 0};
    PovSet* set = nullptr;
    float length = 0.0f;
    uint8_t junctionsBuilt = 0;
    uint8_t windingFlag = 0;
    float normal2D[2] = {0, 0};  // x, z
    std::multimap<float, OutlineJunction*> fromNode, fromNext;

    void AddJunction(OutlineJunction* junction, int end);
    OutlineJunction* FindJunctionAfter(int endFlag, float distance) const;
};

struct PovSet {
    int32_t nodeCount = 0;
    int32_t linkCount = 0;
    std::vector<PovNode> nodes;
    std::vector<PovLink> links;
    int32_t layerMask = kGroundLayer;
    int32_t kind = PovKind::kClosed;
    int32_t hasOwner = 0;
    int32_t ownerId = 0;
    int32_t enabled = 1;
    int32_t crossed = 0;

    bool AppliesTo(int32_t mask) const { return (layerMask & mask) == mask; }
    void Clear();
};

struct PathPoint {
    Vec3 position{0, 0, 0};
    PovNode* node = nullptr;
    PovSet* set = nullptr;
    int32_t kind = 0;
    int32_t flag = 0;
};

// Primitives in the x-z plane (x, z pairs as Vec3 with y ignored unless stated).
bool SegmentsCross2D(float ax, float az, float bx, float bz, float cx, float cz, float dx,
                     float dz);
bool LineIntersection2D(float ax, float az, float bx, float bz, float cx, float cz, float dx,
                        float dz, float& outX, float& outZ);
float PointSegmentDistance(const Vec3& p, const Vec3& a, const Vec3& b);  // 3-D
float NodePathLength(const std::vector<PovNode*>& nodes);
float PointPathLength(const std::vector<const Vec3*>& points);
bool SegmentTouchesCell(float ax, float az, float bx, float bz, const TerrainCell& cell);
bool FindEdgeCrossing(float ax, float az, float bx, float bz, const PovSet& set, float& outX,
                      float& outZ);
PovLink* FindNearestEdgeCrossing(float ax, float az, float bx, float bz, PovSet& set,
                                 float& outX, float& outZ);
PovLink* FindNearestEdge(PovLink* links, int count, const Vec3& p, float& outDistance);
bool IsBehindEdge(const PovLink& link, const Vec3& p);
bool ProjectOntoEdge(const PovLink& link, Vec3& p);
PovLink* NearestCrossedLink(const std::vector<PovLink*>& links, const Vec3& p);

// One cell of the cell search: the cell, a point in it, the cost so far and the detour to walk
// from the parent's point to this one.
struct CellSearchNode {
    CellSearchNode* parent = nullptr;
    TerrainCell* cell = nullptr;
    int32_t xIndex = 0, zIndex = 0;
    int32_t g = 0, f = 0;
    int32_t open = 0, closed = 0;
    Vec3 position{0, 0, 0};
    std::vector<PathPoint> detour;
};

constexpr int kMaxCellChecks = 200;  // the 201st check builds the path

class CPathFinding {
public:
    explicit CPathFinding(PathTerrain* terrain);
    virtual ~CPathFinding();
    CPathFinding(const CPathFinding&) = delete;
    CPathFinding& operator=(const CPathFinding&) = delete;

    bool LoadGraph(MapFileReader& file);
    bool ReadPovSet(MapFileReader& file, PovSet& set);
    static PovNode* FindNodeById(int32_t id, PovSet& set);
    static PovLink* FindLinkOfNode(int32_t id, PovSet& set);
    void ResetSearchMarks();
    void DisableOwnerSets(int32_t ownerId);
    void EnableOwnerSets(int32_t ownerId);
    static void CopyPovSet(const PovSet& source, PovSet& dest);
    bool CheckSetOverlap(const PovSet& set);
    bool CheckOuterPointInSets(const PovNode& node, int32_t mask);

    // Cells.
    bool WorldToCell(const Vec3& p, int& xIndex, int& zIndex) const;
    bool WorldToCells(const Vec3& a, const Vec3& b, int& ax, int& az, int& bx, int& bz) const;
    static bool GetCellPoint(int which, const TerrainCell* cell, Vec3& out);

    // Outlines and points.
    bool PointInSet(const Vec3& p, int32_t mask, const PovSet& set, bool nearOutline) const;
    int TestPovSet(const Vec3& p, int32_t mask);
    static bool IsSegmentClearOfSet(float ax, float az, float bx, float bz, const PovSet& set);
    bool IsLineClear(const Vec3& a, const Vec3& b);
    bool CrossLayerLines(const Vec3& a, const Vec3& b, int32_t& mask);
    // The same walk over the cells clamped into the grid (so no end is refused), writing where
    // the segment crosses the line it stops at (x and z; a's height).
    bool CrossLayerLinesAt(const Vec3& a, const Vec3& b, int32_t& mask, Vec3& crossing);
    Vec3& FindNearestPortal(Vec3& out, const Vec3& start, const Vec3& target, Vec3& direction);
    PovSet* FindFirstCrossedSet(const PathPoint& farEnd, const PathPoint& origin,
                                PovLink*& holder, int& crossings, int32_t mask,
                                bool distanceMode);

    bool EscapeObstacle(const Vec3& p, int32_t mask, bool& inside, Vec3& out);
    bool PushOutAlongMove(const Vec3& from, Vec3& p, int32_t mask);
    int NearestVisiblePoint(const Vec3& p, const std::vector<PathPoint>& points);

    // The cell search (graphs of the new layout).
    int FindCellPath(const PathPoint& start, const PathPoint& target, int32_t& mask,
                     std::vector<PathPoint>& path);
    bool BeginCellSearch(Vec3& start, const Vec3& target, int32_t mask);
    CellSearchNode* CheckCellNode(CellSearchNode* s, int32_t& mask);
    int32_t ScoreCellNode(const CellSearchNode& s, CellSearchNode& n, int32_t mask) const;
    PovSet* FindNearestCrossedSet(const Vec3& p1, const Vec3& p2, std::vector<PovLink*>& crossed,
                                  int32_t mask, int x1, int z1, int x2, int z2,
                                  std::vector<PovSet*>& handled);
    bool RouteAroundSet(Vec3& p1, Vec3& p2, PovSet& set, const std::vector<PovLink*>& crossed,
                        int32_t mask, std::vector<PathPoint>& out);
    void BuildCellPath(CellSearchNode* last, std::vector<PathPoint>& path);

    // The open list, a binary min-heap on f.
    void OpenPush(CellSearchNode* n);
    CellSearchNode* OpenPop();
    void OpenRaise(CellSearchNode* n);
    void CloseAllOpen();
    size_t OpenSize() const { return open_.size(); }
    // Every entry's f at least its parent's (the heap order the pops rely on).
    bool OpenListOrdered() const {
        for (size_t i = 1; i < open_.size(); ++i)
            if (open_[(i - 1) / 2]->f > open_[i]->f)
                return false;
        return true;
    }
    // How many nodes were taken through the step's own slot instead of the heap.
    int SlotTakes() const { return slotTakes_; }
    int CheckCount() const { return checks_; }
    const Vec3& GoalPosition() const { return goalPosition_; }

    // The outline search (graphs of the old layout): 1 reached, 2 stopped short, 3 off the grid,
    // a repeated point or a stop line.
    int FindOutlinePath(const PathPoint& start, const PathPoint& target, int32_t& mask,
                        std::vector<PathPoint>& path);
    void FindOutlinePathShort(const PathPoint& start, const PathPoint& target, int32_t mask,
                              std::vector<PathPoint>& path);
    int OutlineStep(const PathPoint& target, PathPoint& current, int32_t& mask,
                    std::vector<PathPoint>& path);
    int OutlineStepClosed(const PathPoint& target, PathPoint& current, int32_t& mask,
                          std::vector<PathPoint>& path);
    PovSet* FindFirstCrossedClosedSet(const PathPoint& farEnd, const PathPoint& origin,
                                      PovLink*& holder, int& crossings, int32_t mask);
    int RouteAroundOutline(const PathPoint& target, PathPoint& current, PovSet& set,
                           std::vector<PathPoint>& path, PovLink* holder, int32_t mask);
    int ChooseDetourNodes(const PathPoint& target, const PathPoint& current, PovSet& set,
                          PovLink* holder, PovNode*& first, PovNode*& second);
    // An entry of a walk: an outline vertex or a junction.
    struct WalkEntry {
        PovNode* node = nullptr;
        OutlineJunction* junction = nullptr;
        const Vec3& Position() const { return node ? node->position : junction->position; }
        const Vec3& Offset() const { return node ? node->outer : junction->offset; }
        int32_t Kind() const { return node ? node->kind : junction->kind; }
    };
    bool WalkOutline(const Vec3& current, const Vec3& target, PovNode* start, PovNode* end,
                     PovSet& set, std::vector<WalkEntry>& out);
    // The link a walk leaves the node by in the junction direction: its own, or the previous
    // node's when the direction differs from its winding flag.
    void EnsureJunctions(PovNode* node, int direction);
    void BuildJunctions(PovLink& link);
    void RefinePath(std::vector<PathPoint>& path, int32_t mask, bool closedOnly);
    size_t JunctionCount() const { return junctions_.size(); }

    // Draws the graph with the engine's device (debug): the debug points, every node's offset
    // points, the edges and their near-point lines, and the edge normals.
    void DrawDebug();

    int32_t Tag() const { return tag_; }
    float Version() const { return version_; }
    int32_t SetCount() const { return static_cast<int32_t>(sets_.size()); }
    PovSet& SetAt(int32_t i) { return sets_[static_cast<size_t>(i)]; }
    PathTerrain* Terrain() const { return terrain_; }

    std::vector<PathPoint> debugPoints;

private:
    // The cells of the rectangle between the two end cells that the segment touches.
    std::vector<TerrainCell*> TouchedCells(const Vec3& a, const Vec3& b, int ax, int az, int bx,
                                           int bz);
    // CrossLayerLines over the cells between the given end cells.
    bool WalkLayerLines(const Vec3& a, const Vec3& b, int ax, int az, int bx, int bz, int32_t& mask,
                        Vec3* crossing);

    void ResetCellSearch();
    int ChooseReferencePoint(const TerrainCell& cell, const Vec3& target) const;
    void HeightFor(Vec3& p, int32_t mask);
    CellSearchNode* MakeNode(CellSearchNode* parent, TerrainCell* cell, int x, int z,
                             const Vec3& position, int32_t mask);

    int RunOutlineSearch(const PathPoint& start, const PathPoint& target, int32_t& mask,
                         std::vector<PathPoint>& path, bool closedOnly, size_t maxPoints);

    PathTerrain* terrain_;
    std::vector<PovSet> sets_;
    std::vector<std::unique_ptr<OutlineJunction>> junctions_;
    // Cell search state.
    std::unique_ptr<CellSearchNode> startNode_;
    std::map<TerrainCell*, std::unique_ptr<CellSearchNode>> nodes_;
    std::vector<CellSearchNode*> open_;
    // The node the search takes next before the heap (a step that left its cell).
    CellSearchNode* takeNext_ = nullptr;
    TerrainCell* goalCell_ = nullptr;
    Vec3 goalPosition_{0, 0, 0}, targetPosition_{0, 0, 0}, startPosition_{0, 0, 0};
    int checks_ = 0;
    int referencePoint_ = 0;
    int slotTakes_ = 0;
    int32_t tag_ = kPathTagOld;
    float version_ = 0.0f;
};
