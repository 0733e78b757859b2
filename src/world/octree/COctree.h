#pragma once
// The spatial index of the current map (class 60) and the world's per-frame visibility pass.
// The octree section is a tree of boxes with up to four children a node, whose leaves list the
// meshes and terrain cells in them; or, in its flat form, a list of space cells (CSpace). On
// every view change (message 1027) the octree turns the camera's frustum into five planes and a
// box, walks the tree, collects the meshes that are not outside into the mesh manager's
// candidate list, marks the visible terrain cells, flags the meshes standing between the camera
// and the player as see-through, and fills and sorts the mesh manager's four draw lists.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "framework/OBJECT.h"
#include "platform/gfx/d3dx/D3DXMath.h"

class CMesh;
class CMeshMng;
namespace rozu {
class cTexture;
}
class CSpace;
class MapFileReader;
class PathTerrain;
struct SpaceCell;
struct TerrainCell;

namespace OctreeMessage {
constexpr int kViewChanged = 1027;
constexpr int kBoxVisible = 1120;
constexpr int kClearCellFlags = 1050;  // to the terrain
}  // namespace OctreeMessage

// The record behind message 1120: a model's box and its world matrix (row-major, translation
// in the fourth row).
struct BoxVisibilityQuery {
    float boxMin[3];
    float boxMax[3];
    float unused[3];
    float world[16];
};
static_assert(sizeof(BoxVisibilityQuery) == 25 * sizeof(float), "25 floats");

// Where a leaf's part of the walk's tables lies (COctree keeps them, the leaves one after
// another as the walk meets them). The leaf's boxes, its meshes' then its cells', are side by
// side so that the walk tests them a plane at a time, four at once: coordinate k of box i (k:
// minimum x, y, z, maximum x, y, z) is at 6 * firstBox + k * stride + i of the box values,
// stride being the count rounded up to four.
struct LeafBoxes {
    uint32_t firstBox = 0, stride = 0, meshCount = 0, count = 0;
    uint32_t firstMesh = 0;  // in the table of mesh pointers
    uint32_t firstUncontained = 0, uncontainedCount = 0;
    uint32_t firstUnkeepable = 0, unkeepableCount = 0;
    uint32_t firstSlot = 0;  // in the table of cell-flag slots
    // The cells' slots are firstSlotValue, firstSlotValue + 1, ... (the cells of no earlier leaf).
    bool slotsInOrder = false;
    uint32_t firstSlotValue = 0;
};

struct OctreeNode {
    platform::gfx::D3DXVECTOR3 maximum{0, 0, 0}, minimum{0, 0, 0}, centre{0, 0, 0};
    int leaf = 0;
    int32_t id = -1;
    std::array<OctreeNode*, 4> neighbours{};  // only ReadNodeLinks fills them
    std::vector<CMesh*> meshes;               // leaves; not owned
    std::vector<TerrainCell*> cells;          // leaves; not owned
    // The cells of the list that exist (the terrain section comes before the octree's).
    std::vector<TerrainCell*> boxedCells;
    // The boxes of meshes (box i belongs to meshes[i]) and of boxedCells (box meshes.size() + i)
    // as they were when the section was read, so that the walk tests them without touching the
    // records it culls.
    LeafBoxes boxes;
    // The node's box lies within its parent's: the planes the parent is inside of hold it too.
    bool withinParent = false;
    bool hasChildren = false;
    std::array<std::unique_ptr<OctreeNode>, 4> children;
};

// The frustum plane n . p + d, oriented so that points outside give a positive distance.
struct FrustumPlane {
    platform::gfx::D3DXVECTOR3 n{0, 0, 0};
    float d = 0.0f;
    // Per axis, whether the box corner nearest the outside is the minimum (n > 0).
    bool nearIsMin[3] = {false, false, false};
};

// Box classification of COctree::TestBox.
namespace BoxClass {
constexpr int kOutside = 0;
constexpr int kInside = 1;
constexpr int kIntersecting = 2;
}  // namespace BoxClass

// The draw-list exception maps: an occluding or see-through mesh keeps its kind's list there
// (and a kind-1 mesh is drawn in no list).
bool IsSeeThroughExceptionMap(int32_t map);

// Separating-axis test of the segment p..q against the box: 1 when they touch.
int SegmentTouchesBox(const platform::gfx::D3DXVECTOR3& p, const platform::gfx::D3DXVECTOR3& q,
                      const platform::gfx::D3DXVECTOR3& minimum,
                      const platform::gfx::D3DXVECTOR3& maximum);

float MaxOf5(float a, float b, float c, float d, float e);
float MinOf5(float a, float b, float c, float d, float e);
// n . (x, y, z) + d truncated toward zero.
int PlaneDistance(const FrustumPlane& plane, float x, float y, float z);

class COctree : public OBJECT {
public:
    COctree();
    ~COctree() override;

    intptr_t OnMessage(int kind, intptr_t param, intptr_t extra) override;

    // Reads the section at the reader's position: 1 when it was read, 0 when it was refused (a
    // refused section leaves no tree and no space: the map goes on without culling data).
    int Load(MapFileReader& file, int flat);
    void SetProjection(float fov, float aspect, float nearZ, float farZ);
    void SetMeshManager(CMeshMng* manager) { meshManager_ = manager; }
    CMeshMng* MeshManager() const { return meshManager_; }

    // Message 1027.
    void UpdateVisibleSet();
    // The pre-game backdrop maps: every cell visible and every mesh in its list, once.
    void CollectAll();

    int TestBox(const platform::gfx::D3DXVECTOR3& minimum,
                const platform::gfx::D3DXVECTOR3& maximum) const;
    // TestBox with only the planes of `planes` (bit i: plane i) tested, the others taken as
    // inside; `straddled` gets the tested planes the box straddles.
    int TestBoxPlanes(const platform::gfx::D3DXVECTOR3& minimum,
                      const platform::gfx::D3DXVECTOR3& maximum, unsigned planes,
                      unsigned& straddled) const;
    void CullNode(OctreeNode* node, bool test);
    void CullSpaceCell(SpaceCell* cell);
    int IsBoxVisible(const BoxVisibilityQuery& query) const;
    int IsBoxVisibleAabb(const platform::gfx::D3DXVECTOR3& minimum,
                         const platform::gfx::D3DXVECTOR3& maximum) const;

    // Facilities nothing in the client calls.
    int ReadNodeLinks(OctreeNode* node, MapFileReader& file, int depth = 0);
    static OctreeNode* FindNode(OctreeNode* node, int32_t id);
    int DrawCellMeshesInBox(const platform::gfx::D3DXVECTOR3& boxMin,
                            const platform::gfx::D3DXVECTOR3& boxMax, SpaceCell* cell);
    void DrawCellMeshesInBoxForDecal(const platform::gfx::D3DXVECTOR3& boxMin,
                                     const platform::gfx::D3DXVECTOR3& boxMax, SpaceCell* cell,
                                     rozu::cTexture* texture);
    // Flat form: pulls `end` back to the first collision triangle the segment start..end
    // crosses (2 units off it along its normal); false when none is crossed.
    bool ClipSegmentToSpace(platform::gfx::D3DXVECTOR3& end, const platform::gfx::D3DXVECTOR3& start);
    int BothFaceAwayFromView(const float first[3], const float second[3]) const;

    // The candidates over the four draw lists, and the lists' sorts (steps 8 and 9).
    void Distribute();
    void SortLists(const platform::gfx::D3DXMATRIX& view);

    // Sets the frustum planes, box and eye from a view matrix (steps 3 to 5 of the update); the
    // node walk then runs for that camera.
    void BuildFrustum(const platform::gfx::D3DXMATRIX& view,
                      const platform::gfx::D3DXVECTOR3& eye);

    OctreeNode* Root() const { return root_.get(); }
    CSpace* Space() const { return space_.get(); }
    int FlatForm() const { return flat_; }
    int VisibleCellCount() const { return visibleCellCount_; }
    const FrustumPlane* Planes() const { return planes_; }
    const platform::gfx::D3DXVECTOR3& FrustumMin() const { return frustumMin_; }
    const platform::gfx::D3DXVECTOR3& FrustumMax() const { return frustumMax_; }
    const platform::gfx::D3DXVECTOR3* FrustumPoints() const { return points_; }

private:
    bool ReadNode(OctreeNode& node, MapFileReader& file, int depth);
    // Fills the walk's tables from the tree just read, and gives every cell the tree lists a
    // place among cellFlags_, in the order of the leaves.
    void BuildWalkTables(OctreeNode& root);
    // CullNode with the planes the node's box may cross (it is inside the others): the leaves
    // reached go to pendingLeaves_.
    void CullNodeWithin(OctreeNode* node, bool test, unsigned planes);
    // Marks the cells of the pending leaves that are in view and collects their meshes.
    void CullPendingLeaves();
    // Marks the leaf's cells in view and adds its meshes in view to keptMeshList_.
    void CullLeaf(OctreeNode& leaf, unsigned planes);
    // Sets kept_[i] to 1 for each box TestBox would not put outside (0 for those never kept),
    // given that the boxes within the leaf are inside every plane not in `planes`.
    void ClassifyBoxes(const LeafBoxes& boxes, unsigned planes);
    void OcclusionTest(CMesh& mesh);
    void AddAlwaysVisible();

    std::unique_ptr<CSpace> space_;
    int flat_ = 0;
    CMeshMng* meshManager_ = nullptr;
    PathTerrain* terrain_ = nullptr;  // read time only
    int visibleCellCount_ = 0;
    platform::gfx::D3DXVECTOR3 points_[5];  // camera space: apex and the four far corners
    FrustumPlane planes_[5];                // left, top, right, bottom, far
    platform::gfx::D3DXVECTOR3 frustumMin_{0, 0, 0}, frustumMax_{0, 0, 0};
    platform::gfx::D3DXVECTOR3 targets_[5];
    platform::gfx::D3DXVECTOR3 eye_{0, 0, 0};
    platform::gfx::D3DXVECTOR3 viewForward_{0, 0, 1};
    bool haveCamera_ = false;
    bool haveTargets_ = false;
    std::unique_ptr<OctreeNode> root_;
    // The walk's tables (LeafBoxes says where each leaf's part is).
    std::vector<float> boxValues_;
    // The boxes the walk never keeps: of meshes that do not exist or are animated (fixed once
    // the map is read).
    std::vector<uint32_t> unkeepable_;
    // The boxes that reach out of their leaf's own box. A plane the whole leaf is inside of
    // cannot put a box within it outside, so the walk tests those only against the planes the
    // leaf may cross (the result is the one of the full test); these take the full test.
    std::vector<uint32_t> uncontained_;
    std::vector<CMesh*> leafMeshes_;
    std::vector<uint32_t> cellSlots_;
    std::vector<int32_t> kept_;  // ClassifyBoxes' answer
    std::vector<std::pair<OctreeNode*, unsigned>> pendingLeaves_;  // and the planes to test
    std::vector<CMesh*> keptMeshList_;
    // The visible flags of the cells the tree lists, shared with the cells (CellVisibleFlag): the
    // walk marks a leaf's cells in a few adjacent cache lines.
    std::shared_ptr<int32_t[]> cellFlags_;
};

// The eye of the game camera and the position of the local player, by their position query
// (message 1002); false when the object does not exist.
// The octree of the loaded map: the first object of class 60 that is one.
COctree* FindOctree();
