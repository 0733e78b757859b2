/*
 * Finds what the camera can see on a map and fills the mesh manager's draw lists with it. Load
 * reads either a tree, whose leaves are then flattened into box tables, or a flat set of cells. On
 * a view change UpdateVisibleSet builds the frustum, walks the tree to collect leaves, tests their
 * boxes four at a time, marks meshes that hide the player, and then distributes and sorts the
 * candidates; flat cells go straight to the draw lists. SetProjection has to run before a frustum
 * is of use, and ReadNodeLinks needs a loaded tree. Further methods clip a segment against the
 * flat cells or draw the meshes of one cell.
 */
#include "world/octree/COctree.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "framework/GameGlobals.h"
#include "framework/ObjectList.h"
#include "framework/ObjectLookup.h"
#include "framework/ObjectMessage.h"
#include "world/map/MapFile.h"
#include "world/map/MapNumbers.h"
#include "world/map/WorldState.h"
#include "world/mesh/CMesh.h"
#include "world/mesh/CMeshMng.h"
#include "world/octree/OctreeFormat.h"
#include "world/space/CSpace.h"
#include "world/terrain/TerrainCell.h"

namespace gfx = platform::gfx;
using gfx::D3DXMATRIX;
using gfx::D3DXVECTOR3;

namespace {

// The draw list of a mesh kind: opaque, glowing or cloth; other kinds are listed elsewhere.
void ListByKind(CMeshMng& meshes, CMesh* m) {
    switch (m->kind) {
        case mapformat::kMeshOrdinary:
            meshes.AddToDrawList(MeshDrawList::kOpaque, m);
            break;
        case mapformat::kMeshLightGlow:
            meshes.AddToDrawList(MeshDrawList::kGlow, m);
            break;
        case mapformat::kMeshClothFlag:
            meshes.AddToDrawList(MeshDrawList::kCloth, m);
            break;
        default:
            break;
    }
}

// Null when there is no terrain object or when it does not offer the cell interface; ReadNode then
// loads the tree without cells.
PathTerrain* FindTerrainCells() {
    return dynamic_cast<PathTerrain*>(FindFirstObjectOfClass(ObjectClassId::kTerrain));
}

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    D3DXVECTOR3 r;
    gfx::D3DXVec3Cross(&r, &a, &b);
    return r;
}

// The order of the three points sets the side the normal faces. BuildFrustum orders them so that
// normals point out of the frustum and a positive distance means outside.
FrustumPlane MakePlane(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c) {
    FrustumPlane p;
    const D3DXVECTOR3 n = Cross(b - a, c - a);
    gfx::D3DXVec3Normalize(&p.n, &n);
    p.d = -gfx::D3DXVec3Dot(&p.n, &a);
    // Tells which corner of an axis-aligned box has the smallest signed distance. For a normal of
    // (1, 0, 0) that corner takes the minimum x; on an axis where the component is 0 the choice
    // makes no difference.
    p.nearIsMin[0] = p.n.x > 0;
    p.nearIsMin[1] = p.n.y > 0;
    p.nearIsMin[2] = p.n.z > 0;
    return p;
}

float Dist(const FrustumPlane& p, const D3DXVECTOR3& v) {
    return p.n.x * v.x + p.n.y * v.y + p.n.z * v.z + p.d;
}

// A distance truncated toward zero is above 0 exactly when it is at least 1 (NaN never is).
bool TruncatedPositive(float d) {
    return d >= 1.0f;
}

// Per axis (0.5 / (maximum - centre)) x (p - centre) within [-0.5, 0.5]; a zero extent fails.
bool InsideByCentre(const D3DXVECTOR3& p, const D3DXVECTOR3& centre, const D3DXVECTOR3& maximum) {
    const float e[3] = {maximum.x - centre.x, maximum.y - centre.y, maximum.z - centre.z};
    const float d[3] = {p.x - centre.x, p.y - centre.y, p.z - centre.z};
    // The comparison is negated so that a NaN coordinate counts as not inside, and the node then
    // gets the plane test.
    for (int i = 0; i < 3; ++i)
        if (e[i] == 0.0f || !(std::fabs(d[i]) <= std::fabs(e[i])))
            return false;
    return true;
}

// The test shared by culling, distribution and the walks over a cell's meshes: null entries and
// animated meshes are passed over there.
bool Usable(const CMesh* m) {
    return m && !m->HasAnimation();
}

// Touching faces count as within. Plane narrowing rests on this: a box within its node cannot
// cross a plane the node lies wholly inside of.
bool Within(const D3DXVECTOR3& mn, const D3DXVECTOR3& mx, const OctreeNode& node) {
    return mn.x >= node.minimum.x && mn.y >= node.minimum.y && mn.z >= node.minimum.z &&
           mx.x <= node.maximum.x && mx.y <= node.maximum.y && mx.z <= node.maximum.z;
}

// Four boxes' coordinates, distances or tests at once.
typedef float Floats4 __attribute__((vector_size(16)));
typedef int32_t Ints4 __attribute__((vector_size(16)));

Floats4 Load4(const float* p) {
    // The copy lets p have any float alignment; reading through a cast pointer would demand 16
    // bytes.
    Floats4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

}  // namespace

// On these maps Distribute sends no mesh to the see-through list, even if it hides the player.
// Both ends of the range, 23001 and 24000, belong to it.
bool IsSeeThroughExceptionMap(int32_t map) {
    switch (map) {
        case 401: case 402: case 403: case 501: case 502: case 503: case 1401: case 1501:
        case 1601: case 1701: case 1801: case 1901: case 2001:
            return true;
        default:
            return map >= 23001 && map <= 24000;
    }
}

// A separating axis test with the box centre as origin: m is the middle of the segment and h half
// its length as a vector. Touching counts as a hit. For a box of -1 to 1, a segment from x = 3 to
// x = 5 has m.x = 4 and h.x = 1, and 4 > 1 + 1 rejects it.
int SegmentTouchesBox(const D3DXVECTOR3& p, const D3DXVECTOR3& q, const D3DXVECTOR3& minimum,
                      const D3DXVECTOR3& maximum) {
    const D3DXVECTOR3 c = (maximum + minimum) * 0.5f;
    const D3DXVECTOR3 e = maximum - c;
    const D3DXVECTOR3 m = ((p - c) + (q - c)) * 0.5f;
    const D3DXVECTOR3 h = (q - c) - m;
    if (std::fabs(m.x) > e.x + std::fabs(h.x) || std::fabs(m.y) > e.y + std::fabs(h.y) ||
        std::fabs(m.z) > e.z + std::fabs(h.z))
        return 0;
    // The cross products with the box axes catch segments that pass a corner diagonally. From (3,
    // 0, 0) to (0, 3, 0) past a box of -1 to 1, the tests above see 1.5 against 2.5 and let it
    // through; the z product below gives 4.5 against 3 and rejects it.
    if (std::fabs(m.y * h.z - m.z * h.y) > e.y * std::fabs(h.z) + e.z * std::fabs(h.y))
        return 0;
    if (std::fabs(m.x * h.z - m.z * h.x) > e.x * std::fabs(h.z) + e.z * std::fabs(h.x))
        return 0;
    if (std::fabs(m.x * h.y - m.y * h.x) > e.x * std::fabs(h.y) + e.y * std::fabs(h.x))
        return 0;
    return 1;
}

float MaxOf5(float a, float b, float c, float d, float e) {
    return std::max({a, b, c, d, e});
}
float MinOf5(float a, float b, float c, float d, float e) {
    return std::min({a, b, c, d, e});
}
int PlaneDistance(const FrustumPlane& plane, float x, float y, float z) {
    const float v = plane.n.x * x + plane.n.y * y + plane.n.z * z + plane.d;
    // Converting a float beyond the int range is undefined, so such values are clamped to the
    // nearest limit. 2147483520 is the largest float below 2^31. NaN also lands here and gives 0.
    if (!(std::fabs(v) < 2147483520.0f))
        return v > 0 ? INT32_MAX : (v < 0 ? INT32_MIN : 0);
    return static_cast<int>(v);
}

COctree* FindOctree() {
    return FindFirstObjectOfClassAs<COctree>(ObjectClassId::kOctree);
}

// ---------------------------------------------------------------------------------------------

COctree::COctree() : OBJECT(false) {
    classId = ObjectClassId::kOctree;
    for (auto& p : points_)
        p = D3DXVECTOR3(0, 0, 0);
    for (auto& t : targets_)
        t = D3DXVECTOR3(0, 0, 0);
}

COctree::~COctree() = default;

// A box query passes a pointer to its record in param and gets 1 or 0; a null pointer counts as
// not visible. Kinds not handled here answer 1.
intptr_t COctree::OnMessage(int kind, intptr_t param, intptr_t) {
    switch (kind) {
        case OctreeMessage::kViewChanged:
            UpdateVisibleSet();
            return 1;
        case OctreeMessage::kBoxVisible: {
            const auto* q = reinterpret_cast<const BoxVisibilityQuery*>(param);
            return q ? IsBoxVisible(*q) : 0;
        }
        default:
            return 1;
    }
}

// ---------------------------------------------------------------------------------------------
// Reading

int COctree::Load(MapFileReader& file, int flat) {
    flat_ = flat;
    // Both forms are dropped first, so at most one exists and a failed read leaves no old tree to
    // walk.
    root_.reset();
    space_.reset();
    if (flat) {
        // The space's own result is not passed on. A section it refused (no mesh manager, or
        // broken) leaves the cells it had read whole, and counts them only once all are read.
        space_ = std::make_unique<CSpace>();
        space_->Load(file);
        return 1;
    }
    auto root = std::make_unique<OctreeNode>();
    // The value is read to move the reader on and is not used further.
    int32_t header = 0;
    if (!file.Get(header))
        return 0;
    if (!meshManager_)
        meshManager_ = FindMeshManager();
    // Set only while the nodes are read, so no terrain pointer is kept between loads. The leaves
    // do keep pointers to its cells.
    terrain_ = FindTerrainCells();
    const bool ok = ReadNode(*root, file, 0);
    terrain_ = nullptr;
    visibleCellCount_ = 0;
    if (!ok)
        return 0;
    // The tables are finished before the tree is installed. Moving the owning pointer leaves the
    // nodes where they are.
    BuildWalkTables(*root);
    root_ = std::move(root);
    return 1;
}

// Lays the boxes of each leaf out as six columns (minimum x, y, z, then maximum x, y, z), meshes
// first and terrain cells after them. Each node stores where its parts begin in the shared arrays.
// The tables are a snapshot: a change to a leaf's meshes, their bounds or its cells needs a
// rebuild.
void COctree::BuildWalkTables(OctreeNode& root) {
    boxValues_.clear();
    unkeepable_.clear();
    uncontained_.clear();
    leafMeshes_.clear();
    cellSlots_.clear();
    std::unordered_map<TerrainCell*, uint32_t> slots;
    std::vector<TerrainCell*> order;
    std::vector<OctreeNode*> stack{&root};
    // Depth first, children in slot order: the leaves as the walk meets them.
    while (!stack.empty()) {
        OctreeNode& n = *stack.back();
        stack.pop_back();
        // Pushed from the last slot to the first, because the stack hands back the newest entry
        // first.
        for (size_t i = n.children.size(); i-- > 0;)
            if (n.children[i])
                stack.push_back(n.children[i].get());
        LeafBoxes& b = n.boxes;
        b = LeafBoxes{};
        if (!n.leaf)
            continue;
        b.meshCount = static_cast<uint32_t>(n.meshes.size());
        b.count = b.meshCount + static_cast<uint32_t>(n.boxedCells.size());
        // Rounded up to a multiple of four so that ClassifyBoxes can load whole groups. Five
        // meshes and two cells give a count of 7, a stride of 8 and 48 floats.
        b.stride = (b.count + 3u) & ~3u;
        // Counted in boxes, not floats; the division is exact because each leaf adds six times its
        // stride.
        b.firstBox = static_cast<uint32_t>(boxValues_.size() / 6);
        b.firstMesh = static_cast<uint32_t>(leafMeshes_.size());
        b.firstUncontained = static_cast<uint32_t>(uncontained_.size());
        b.firstUnkeepable = static_cast<uint32_t>(unkeepable_.size());
        b.firstSlot = static_cast<uint32_t>(cellSlots_.size());
        const size_t values = boxValues_.size();
        // Padding and the entries of unusable meshes stay zero boxes. Their test results must not
        // be used: CullLeaf reads no further than the count, and unusable meshes are cleared by
        // index.
        boxValues_.resize(values + size_t(6) * b.stride, 0.0f);
        auto put = [&](uint32_t i, const D3DXVECTOR3& mn, const D3DXVECTOR3& mx) {
            const float v[6] = {mn.x, mn.y, mn.z, mx.x, mx.y, mx.z};
            for (int k = 0; k < 6; ++k)
                boxValues_[values + size_t(k) * b.stride + i] = v[k];
            // A box reaching out of its leaf may cross planes the leaf does not, so it is noted
            // for a test against all five.
            if (!Within(mn, mx, n))
                uncontained_.push_back(i);
        };
        // An unusable mesh still takes up its index; otherwise box i and mesh i would no longer
        // belong together.
        for (uint32_t i = 0; i < b.meshCount; ++i)
            if (const CMesh* m = n.meshes[i]; Usable(m))
                put(i, m->boundsMin, m->boundsMax);
            else
                unkeepable_.push_back(i);
        leafMeshes_.insert(leafMeshes_.end(), n.meshes.begin(), n.meshes.end());
        b.slotsInOrder = true;
        for (uint32_t i = b.meshCount; i < b.count; ++i) {
            TerrainCell* cell = n.boxedCells[i - b.meshCount];
            put(i, cell->boxMin, cell->boxMax);
            // A cell listed in several leaves gets one slot, given at its first appearance, so all
            // of them mark the same flag.
            const auto [it, added] = slots.emplace(cell, static_cast<uint32_t>(order.size()));
            if (added)
                order.push_back(cell);
            if (i == b.meshCount)
                b.firstSlotValue = it->second;
            // True while the leaf's slots run without a gap: 10, 11, 12 lets CullLeaf write the
            // flags as one run, while 10, 12 needs the slot table.
            b.slotsInOrder = b.slotsInOrder && it->second == b.firstSlotValue + (i - b.meshCount);
            cellSlots_.push_back(it->second);
        }
        b.uncontainedCount = static_cast<uint32_t>(uncontained_.size()) - b.firstUncontained;
        b.unkeepableCount = static_cast<uint32_t>(unkeepable_.size()) - b.firstUnkeepable;
    }
    cellFlags_.reset();
    if (order.empty())
        return;
    // The flags start at zero. Each cell's pointer shares ownership of the whole array, so a flag
    // outlives the octree or a reload for as long as a cell is bound to it.
    cellFlags_ = std::make_shared<int32_t[]>(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i]->visible.Bind(std::shared_ptr<int32_t>(cellFlags_, &cellFlags_[i]));
}

// Reads a node, its leaf content and then its children, depth first. After a failure the node is
// only partly filled; Load discards the whole tree in that case.
bool COctree::ReadNode(OctreeNode& node, MapFileReader& file, int depth) {
    // Limits the recursion, so a file with endlessly nested nodes fails instead of using up the
    // stack.
    if (depth > octreeformat::kMaxDepth)
        return false;
    octreeformat::NodeHead h{};
    if (!file.Get(h))
        return false;
    node.centre = D3DXVECTOR3(h.centre[0], h.centre[1], h.centre[2]);
    node.maximum = D3DXVECTOR3(h.maximum[0], h.maximum[1], h.maximum[2]);
    node.minimum = D3DXVECTOR3(h.minimum[0], h.minimum[1], h.minimum[2]);
    node.id = h.id;
    node.leaf = h.leaf;
    if (node.leaf) {
        // The count is checked against the file once, ahead of the reserve, which is why the reads
        // in the loop are not tested one by one.
        int32_t m = 0;
        if (!file.Get(m) || !file.Holds(m, sizeof(int32_t)))
            return false;
        node.meshes.reserve(static_cast<size_t>(m));
        for (int32_t i = 0; i < m; ++i) {
            int32_t id = 0;
            file.Get(id);
            // Without a mesh manager the entry is null; null entries keep their place and are
            // never drawn.
            node.meshes.push_back(meshManager_ ? meshManager_->FindMesh(id) : nullptr);
        }
        int32_t c = 0;
        if (!file.Get(c) || !file.Holds(c, octreeformat::kCellEntryBytes))
            return false;
        node.cells.reserve(static_cast<size_t>(c));
        for (int32_t i = 0; i < c; ++i) {
            int32_t column = 0, row = 0;
            file.Get(column);
            file.Get(row);
            if (column < 0 || column >= octreeformat::kCellRowStride || row < 0 ||
                row >= octreeformat::kMaxCellRows)
                return false;
            // Without terrain the cell is stored as null and gets no box. With terrain, a position
            // that has no cell fails the load.
            TerrainCell* cell = nullptr;
            if (terrain_) {
                cell = terrain_->CellAt(column, row);
                if (!cell)
                    return false;
            }
            node.cells.push_back(cell);
            if (cell)
                node.boxedCells.push_back(cell);
        }
    }
    int32_t k = 0;
    if (!file.Get(k) || !file.Holds(k, octreeformat::kChildEntryMinBytes))
        return false;
    if (k > 0)
        node.hasChildren = true;
    for (int32_t i = 0; i < k; ++i) {
        int32_t slot = 0;
        if (!file.Get(slot) || slot < 0 || slot >= octreeformat::kChildSlots)
            return false;
        auto child = std::make_unique<OctreeNode>();
        if (!ReadNode(*child, file, depth + 1))
            return false;
        // Lets CullNodeWithin hand the child its parent's reduced set of planes. If a file names a
        // slot twice, the later child replaces the earlier one.
        child->withinParent = Within(child->minimum, child->maximum, node);
        node.children[static_cast<size_t>(slot)] = std::move(child);
    }
    return true;
}

// Reads the neighbour ids in a second pass over the finished tree, since a link may name any node
// in it. An id that is not found leaves that neighbour null.
int COctree::ReadNodeLinks(OctreeNode* node, MapFileReader& file, int depth) {
    if (!node || depth > octreeformat::kMaxDepth)
        return 0;
    int32_t links = 0;
    if (!file.Get(links) || !file.Holds(links, 8))
        return 0;
    for (int32_t i = 0; i < links; ++i) {
        int32_t direction = 0, id = 0;
        file.Get(direction);
        file.Get(id);
        if (direction < 0 || direction >= 4)
            return 0;
        node->neighbours[static_cast<size_t>(direction)] = FindNode(root_.get(), id);
    }
    for (auto& child : node->children) {
        if (!child)
            continue;
        // The slot number is read and not compared; the record goes to the next existing child in
        // slot order.
        int32_t slot = 0;
        if (!file.Get(slot))
            return 0;
        if (!ReadNodeLinks(child.get(), file, depth + 1))
            return 0;
    }
    return 1;
}

// Searches depth first through the whole subtree, so the first match wins if an id occurs twice.
OctreeNode* COctree::FindNode(OctreeNode* node, int32_t id) {
    if (!node)
        return nullptr;
    if (node->id == id)
        return node;
    for (auto& child : node->children)
        if (OctreeNode* found = FindNode(child.get(), id))
            return found;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Frustum

void COctree::SetProjection(float fov, float aspect, float, float farZ) {
    const float t1 = std::tan(fov * aspect * 0.5f);
    const float t2 = std::tan(fov * 0.5f);
    points_[0] = D3DXVECTOR3(0, 0, 0);
    points_[1] = D3DXVECTOR3(-farZ * t1, -farZ * t2, farZ);
    points_[2] = D3DXVECTOR3(-farZ * t1, farZ * t2, farZ);
    points_[3] = D3DXVECTOR3(farZ * t1, farZ * t2, farZ);
    points_[4] = D3DXVECTOR3(farZ * t1, -farZ * t2, farZ);
}

void COctree::BuildFrustum(const D3DXMATRIX& v, const D3DXVECTOR3& eye) {
    eye_ = eye;
    haveCamera_ = true;
    // Inverts the view by transposing its rotation and putting the eye in the translation row.
    // This holds only for a view matrix without scaling.
    D3DXMATRIX toWorld(v._11, v._21, v._31, 0, v._12, v._22, v._32, 0, v._13, v._23, v._33, 0,
                       eye.x, eye.y, eye.z, 1);
    D3DXVECTOR3 w[5];
    for (int i = 0; i < 5; ++i)
        gfx::D3DXVec3TransformCoord(&w[i], &points_[i], &toWorld);
    // Four sides through the apex, then the far plane. There is no near plane. The bit numbers in
    // the plane masks follow this order.
    planes_[0] = MakePlane(w[1], w[2], w[0]);
    planes_[1] = MakePlane(w[2], w[3], w[0]);
    planes_[2] = MakePlane(w[3], w[4], w[0]);
    planes_[3] = MakePlane(w[4], w[1], w[0]);
    planes_[4] = MakePlane(w[3], w[2], w[1]);
    // The box around the five corners serves the last rejection in TestBoxPlanes and its
    // counterpart in ClassifyBoxes.
    frustumMin_ = frustumMax_ = w[0];
    for (int i = 1; i < 5; ++i) {
        gfx::D3DXVec3Minimize(&frustumMin_, &frustumMin_, &w[i]);
        gfx::D3DXVec3Maximize(&frustumMax_, &frustumMax_, &w[i]);
    }
    viewForward_ = D3DXVECTOR3(v._13, v._23, v._33);
}

int COctree::TestBox(const D3DXVECTOR3& mn, const D3DXVECTOR3& mx) const {
    unsigned straddled = 0;
    return TestBoxPlanes(mn, mx, 0x1F, straddled);
}

// Tests only the planes whose bits are set; bit i stands for planes_[i]. On return straddled holds
// the planes that cut the box, and it is complete only when the answer is not outside.
int COctree::TestBoxPlanes(const D3DXVECTOR3& mn, const D3DXVECTOR3& mx, unsigned planes,
                           unsigned& straddled) const {
    straddled = 0;
    bool allInside = true;
    for (int i = 0; i < 5; ++i) {
        if (!(planes & (1u << i)))
            continue;
        const FrustumPlane& p = planes_[i];
        const D3DXVECTOR3 nearCorner(p.nearIsMin[0] ? mn.x : mx.x, p.nearIsMin[1] ? mn.y : mx.y,
                                     p.nearIsMin[2] ? mn.z : mx.z);
        const D3DXVECTOR3 farCorner(p.nearIsMin[0] ? mx.x : mn.x, p.nearIsMin[1] ? mx.y : mn.y,
                                    p.nearIsMin[2] ? mx.z : mn.z);
        // If even the corner with the smallest distance is out, the whole box is. The threshold
        // gives one unit of tolerance: a box whose nearest corner is 0.6 beyond a plane is not
        // rejected by it.
        if (TruncatedPositive(Dist(p, nearCorner)))
            return BoxClass::kOutside;
        if (TruncatedPositive(Dist(p, farCorner))) {
            allInside = false;
            straddled |= 1u << i;
        }
    }
    if (allInside)
        return BoxClass::kInside;
    // A large box beside the frustum can be cut by planes without meeting it, so the bounding
    // boxes are compared as well.
    if (mx.x < frustumMin_.x || frustumMax_.x < mn.x || mx.y < frustumMin_.y ||
        frustumMax_.y < mn.y || mx.z < frustumMin_.z || frustumMax_.z < mn.z)
        return BoxClass::kOutside;
    return BoxClass::kIntersecting;
}

int COctree::IsBoxVisibleAabb(const D3DXVECTOR3& mn, const D3DXVECTOR3& mx) const {
    return TestBox(mn, mx) != BoxClass::kOutside ? 1 : 0;
}

// Moves the eight corners to world space and tests the axis-aligned box around them. For a rotated
// box this is larger than the box itself, so the answer may be visible where the exact box would
// not be.
int COctree::IsBoxVisible(const BoxVisibilityQuery& q) const {
    D3DXMATRIX world;
    std::copy(q.world, q.world + 16, &world._11);
    D3DXVECTOR3 mn(10000.0f, 10000.0f, 10000.0f), mx(-10000.0f, -10000.0f, -10000.0f);
    for (int i = 0; i < 8; ++i) {
        // The three bits of i pick the side per axis: i = 5 is maximum x, minimum y, maximum z.
        const D3DXVECTOR3 corner(i & 1 ? q.boxMax[0] : q.boxMin[0], i & 2 ? q.boxMax[1] : q.boxMin[1],
                                 i & 4 ? q.boxMax[2] : q.boxMin[2]);
        D3DXVECTOR3 t;
        gfx::D3DXVec3TransformCoord(&t, &corner, &world);
        gfx::D3DXVec3Minimize(&mn, &mn, &t);
        gfx::D3DXVec3Maximize(&mx, &mx, &t);
    }
    return IsBoxVisibleAabb(mn, mx);
}

int COctree::BothFaceAwayFromView(const float a[3], const float b[3]) const {
    auto away = [this](const float* v) {
        float dot = v[0] * viewForward_.x + v[1] * viewForward_.y + v[2] * viewForward_.z;
        // Rounding can push the product of two unit vectors slightly past 1, where acos would
        // return NaN.
        dot = std::clamp(dot, -1.0f, 1.0f);
        return std::acos(dot) * 57.2957764f > 90.0f;
    };
    return away(a) && away(b) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// The visible set

void COctree::UpdateVisibleSet() {
    visibleCellCount_ = 0;
    if (meshManager_)
        meshManager_->ClearDrawLists();
    if (OBJECT* terrain = FindFirstObjectOfClass(ObjectClassId::kTerrain))
        terrain->OnMessage(OctreeMessage::kClearCellFlags, 0, 0);
    const WorldFrameValues frame = CurrentWorldFrame();
    D3DXVECTOR3 eye;
    haveCamera_ = CameraEyePosition(eye);
    if (haveCamera_) {
        const D3DXMATRIX& v = frame.view;
        BuildFrustum(v, eye);
        D3DXVECTOR3 player;
        // Without a local player there is nothing to keep in sight: no occlusion test.
        haveTargets_ = LocalPlayerPosition(player);
        if (haveTargets_) {
            // Four points around the player and one in the middle, spread along the camera's right
            // and up axes. For a player at (100, 0, 100) and a camera with unrotated axes they are
            // x = 97 and 103 at heights 5 and 10, and (100, 5, 100).
            const D3DXVECTOR3 c(player.x, player.y + 5.0f, player.z);
            const D3DXVECTOR3 r(v._11, v._21, v._31), u(v._12, v._22, v._32);
            targets_[0] = c - r * 3.0f + u * 5.0f;
            targets_[1] = c - r * 3.0f;
            targets_[2] = c + r * 3.0f + u * 5.0f;
            targets_[3] = c + r * 3.0f;
            targets_[4] = c;
        }
        if (flat_) {
            if (space_)
                for (int i = 0; i < space_->CellCount(); ++i)
                    CullSpaceCell(space_->CellAt(i));
        } else if (meshManager_ && root_) {
            // These go in before the walk, and their collected mark keeps the walk from adding
            // them again.
            if (MapVersionAtLeast(kMapVersionKeyframes))
                AddAlwaysVisible();
            // The walk begins at the children; the root's own box is not tested.
            for (auto& child : root_->children)
                CullNode(child.get(), true);
            // Has to follow the whole walk: a mesh tested late can still mark a linked candidate
            // that was added earlier.
            Distribute();
        }
    }
    SortLists(frame.view);
}

// These meshes skip the box and occlusion tests. The first refusal by the candidate list ends the
// loop.
void COctree::AddAlwaysVisible() {
    for (CMesh* m : meshManager_->AlwaysVisible()) {
        if (!meshManager_->AddCandidate(m))
            break;
        m->collected = 1;
    }
}

// The walk only gathers leaves with their planes. Their content is tested afterwards in one pass,
// so that the next leaf is known and can be prefetched.
void COctree::CullNode(OctreeNode* node, bool test) {
    pendingLeaves_.clear();
    CullNodeWithin(node, test, 0x1F);
    CullPendingLeaves();
}

namespace {

void PrefetchBoxes(const float* values, uint32_t stride) {
    const char* p = reinterpret_cast<const char*>(values);
    const size_t bytes = size_t(6) * stride * sizeof(float);
    // Steps of 64 bytes, the usual cache line size. A leaf with a stride of 8 holds 192 bytes and
    // gets three requests.
    for (size_t o = 0; o < bytes; o += 64)
        __builtin_prefetch(p + o);
}

}  // namespace

void COctree::CullPendingLeaves() {
    // The leaves in the walk's order, the boxes of the next asked for while one is tested; then
    // the meshes kept, each record asked for a few meshes ahead of its use.
    keptMeshList_.clear();
    const size_t leaves = pendingLeaves_.size();
    if (leaves != 0) {
        const LeafBoxes& first = pendingLeaves_[0].first->boxes;
        PrefetchBoxes(boxValues_.data() + size_t(6) * first.firstBox, first.stride);
    }
    for (size_t i = 0; i < leaves; ++i) {
        if (i + 1 < leaves) {
            const LeafBoxes& next = pendingLeaves_[i + 1].first->boxes;
            PrefetchBoxes(boxValues_.data() + size_t(6) * next.firstBox, next.stride);
        }
        CullLeaf(*pendingLeaves_[i].first, pendingLeaves_[i].second);
    }
    pendingLeaves_.clear();
    constexpr size_t kAhead = 12;
    const size_t n = keptMeshList_.size();
    // The second argument asks for the line with intent to write, as the marks in the record are
    // about to be set.
    for (size_t t = 0; t < n && t < kAhead; ++t)
        __builtin_prefetch(&keptMeshList_[t]->occluding, 1);
    for (size_t t = 0; t < n; ++t) {
        if (t + kAhead < n)
            __builtin_prefetch(&keptMeshList_[t + kAhead]->occluding, 1);
        CMesh* m = keptMeshList_[t];
        // A mesh may lie in several leaves; the mark admits it once.
        if (m->collected)
            continue;
        // Skipped when all the never-see-through bits are set, or when a linked mesh has already
        // marked this one.
        if ((m->flags & kFlagsNeverSeeThrough) != kFlagsNeverSeeThrough && !m->occluding)
            OcclusionTest(*m);
        if (meshManager_ && meshManager_->AddCandidate(m))
            m->collected = 1;
    }
    keptMeshList_.clear();
}

// Walks down with the planes that can still matter. A node containing the eye is not tested and
// passes its planes on unchanged; one wholly inside turns the test off for its descendants; one
// wholly outside ends its branch.
void COctree::CullNodeWithin(OctreeNode* node, bool test, unsigned planes) {
    if (!node || !haveCamera_)
        return;
    bool tested = false;
    if (test && !InsideByCentre(eye_, node->centre, node->maximum)) {
        // The planes left out hold the box inside: the answer is the full test's.
        unsigned straddled = 0;
        const int c = TestBoxPlanes(node->minimum, node->maximum, planes, straddled);
        if (c == BoxClass::kOutside)
            return;
        if (c == BoxClass::kInside)
            test = false;
        // If a node straddles planes 0 and 3, the mask becomes 9 and a child within it is tested
        // against just those two.
        planes = straddled;
        tested = true;
    }
    if (node->leaf) {
        // An untested leaf (eye inside, or an enclosing node inside) narrows its planes to those
        // it straddles, unless it lies outside one.
        if (!tested && node->boxes.count != 0) {
            unsigned straddled = 0;
            if (TestBoxPlanes(node->minimum, node->maximum, planes, straddled) !=
                BoxClass::kOutside)
                planes = straddled;
        }
        pendingLeaves_.emplace_back(node, planes);
        return;
    }
    if (node->hasChildren)
        for (auto& child : node->children)
            if (child)
                CullNodeWithin(child.get(), test, child->withinParent ? planes : 0x1Fu);
}

// Writes 1 or 0 per box of the leaf into kept_, meshes before cells, as TestBox would decide it.
// The buffer only grows, so entries past the stride are left from other leaves.
void COctree::ClassifyBoxes(const LeafBoxes& b, unsigned planes) {
    if (kept_.size() < b.stride)
        kept_.resize(b.stride);
    int32_t* kept = kept_.data();
    const float* values = boxValues_.data() + size_t(6) * b.firstBox;
    const float *lx = values, *ly = lx + b.stride, *lz = ly + b.stride;
    const float *hx = lz + b.stride, *hy = hx + b.stride, *hz = hy + b.stride;
    if (planes == 0) {
        std::fill(kept, kept + b.stride, 1);
    } else {
        // Per tested plane, the columns of the box corner nearest its outside and of the
        // farthest, and its coefficients four times over.
        struct Tested {
            Floats4 a, c, e, d;
            const float *nx, *ny, *nz, *fx, *fy, *fz;
        } tested[5];
        int n = 0;
        for (int i = 0; i < 5; ++i)
            if (planes & (1u << i)) {
                const FrustumPlane& p = planes_[i];
                Tested& t = tested[n++];
                t.a = Floats4{} + p.n.x;
                t.c = Floats4{} + p.n.y;
                t.e = Floats4{} + p.n.z;
                t.d = Floats4{} + p.d;
                // The corner depends only on the signs of the plane's normal, so the columns are
                // chosen once per plane instead of once per box.
                t.nx = p.nearIsMin[0] ? lx : hx, t.fx = p.nearIsMin[0] ? hx : lx;
                t.ny = p.nearIsMin[1] ? ly : hy, t.fy = p.nearIsMin[1] ? hy : ly;
                t.nz = p.nearIsMin[2] ? lz : hz, t.fz = p.nearIsMin[2] ? hz : lz;
            }
        const Floats4 one = Floats4{} + 1.0f;
        const D3DXVECTOR3 fmin = frustumMin_, fmax = frustumMax_;
        for (uint32_t j = 0; j < b.stride; j += 4) {
            // Per box: some plane has the whole box outside; some plane cuts it. The
            // distances are TestBox's, term by term in the same order.
            Ints4 out = {0, 0, 0, 0}, cut = {0, 0, 0, 0};
            for (int k = 0; k < n; ++k) {
                const Tested& t = tested[k];
                const Floats4 dn = t.a * Load4(t.nx + j) + t.c * Load4(t.ny + j) +
                                   t.e * Load4(t.nz + j) + t.d;
                const Floats4 df = t.a * Load4(t.fx + j) + t.c * Load4(t.fy + j) +
                                   t.e * Load4(t.fz + j) + t.d;
                // A true vector comparison sets all bits of its lane (-1), so lanes can be
                // combined with plain bit operations.
                out |= dn >= one;
                cut |= df >= one;
            }
            // A box a plane cuts is kept only if it meets the frustum's box.
            const Ints4 apart = (Load4(hx + j) < fmin.x) | (fmax.x < Load4(lx + j)) |
                                (Load4(hy + j) < fmin.y) | (fmax.y < Load4(ly + j)) |
                                (Load4(hz + j) < fmin.z) | (fmax.z < Load4(lz + j));
            // The final & 1 turns -1 into 1, which CullLeaf adds up as a count. A box that is cut
            // and also apart gives 0; one that is cut but not apart gives 1.
            const Ints4 in = ~out & ~(cut & apart) & 1;
            std::memcpy(kept + j, &in, sizeof in);
        }
    }
    // The boxes that reach out of the leaf take every plane.
    for (uint32_t u = 0; u < b.uncontainedCount; ++u) {
        const uint32_t j = uncontained_[b.firstUncontained + u];
        const D3DXVECTOR3 mn(lx[j], ly[j], lz[j]), mx(hx[j], hy[j], hz[j]);
        kept[j] = TestBox(mn, mx) != BoxClass::kOutside ? 1 : 0;
    }
    // Comes last, since the steps above may have set 1 for the zero boxes standing in these
    // places.
    for (uint32_t u = 0; u < b.unkeepableCount; ++u)
        kept[unkeepable_[b.firstUnkeepable + u]] = 0;
}

void COctree::CullLeaf(OctreeNode& leaf, unsigned planes) {
    // The box tests first: a culled mesh or cell is never touched (the result is the same).
    const LeafBoxes& b = leaf.boxes;
    if (b.count == 0)
        return;
    ClassifyBoxes(b, planes);
    const int32_t* kept = kept_.data();
    const int32_t* cellKept = kept + b.meshCount;
    const uint32_t cells = b.count - b.meshCount;
    int32_t* flags = cellFlags_.get();
    int marked = 0;
    if (b.slotsInOrder) {
        int32_t* f = flags + b.firstSlotValue;
        for (uint32_t i = 0; i < cells; ++i) {
            // A flag is set but never cleared here, so a cell kept through another leaf stays
            // visible. The count goes by leaf: a cell kept in two leaves adds two.
            f[i] = cellKept[i] ? 1 : f[i];
            marked += cellKept[i];
        }
    } else {
        const uint32_t* slots = cellSlots_.data() + b.firstSlot;
        for (uint32_t i = 0; i < cells; ++i) {
            int32_t& flag = flags[slots[i]];
            flag = cellKept[i] ? 1 : flag;
            marked += cellKept[i];
        }
    }
    visibleCellCount_ += marked;
    CMesh* const* meshes = leafMeshes_.data() + b.firstMesh;
    size_t n = keptMeshList_.size();
    // Makes room for all the leaf's meshes and trims afterwards. Each mesh is written at n, and n
    // moves on only if it is kept: for A, B, C with 1, 0, 1, C overwrites B and n grows by two.
    keptMeshList_.resize(n + b.meshCount);
    CMesh** list = keptMeshList_.data();
    for (uint32_t i = 0; i < b.meshCount; ++i) {
        list[n] = meshes[i];
        n += kept[i];
    }
    keptMeshList_.resize(n);
}

// Marks a mesh that stands between the player's points and the eye. The box test comes first to
// avoid going through the triangles. One hit is enough; the directly linked meshes are marked with
// it, but their own links are not followed.
void COctree::OcclusionTest(CMesh& mesh) {
    if (!haveTargets_)
        return;
    for (const D3DXVECTOR3& t : targets_) {
        if (!SegmentTouchesBox(t, eye_, mesh.boundsMin, mesh.boundsMax))
            continue;
        const D3DXVECTOR3 dir = eye_ - t;
        for (const MeshTriangle& tri : mesh.collisionTriangles) {
            if (!gfx::D3DXIntersectTri(&tri.corner[0], &tri.corner[1], &tri.corner[2], &t, &dir,
                                       nullptr, nullptr, nullptr))
                continue;
            mesh.occluding = 1;
            for (CMesh* linked : mesh.links)
                if (linked)
                    linked->occluding = 1;
            return;
        }
    }
}

// The flat form has no candidates and no occlusion test. Meshes of a cell wholly inside the
// frustum are listed without testing their own boxes.
void COctree::CullSpaceCell(SpaceCell* cell) {
    if (!cell || !meshManager_)
        return;
    const int c = TestBox(cell->minimum, cell->maximum);
    if (c == BoxClass::kOutside)
        return;
    for (CMesh* m : cell->meshes) {
        if (!Usable(m) || m->collected)
            continue;
        if (c == BoxClass::kIntersecting && TestBox(m->boundsMin, m->boundsMax) == BoxClass::kOutside)
            continue;
        // The kind serves directly as the number of the draw list, so it has to be in range.
        if (m->kind < 0 || m->kind >= MeshDrawList::kCount)
            continue;
        if (meshManager_->AddToDrawList(m->kind, m))
            m->collected = 1;
    }
    cell->visible = 1;
}

// Turns the candidates into draw lists. A mesh hiding the player goes to the see-through list
// instead of the list of its kind, not to both.
void COctree::Distribute() {
    if (!meshManager_)
        return;
    const int32_t map = GetMapNumber();
    const bool exception = IsSeeThroughExceptionMap(map);
    CMesh** candidates = meshManager_->Candidates();
    const int n = meshManager_->CandidateCount();
    for (int i = 0; i < n; ++i) {
        CMesh* m = candidates[i];
        if (!Usable(m))
            continue;
        if (!exception && (m->occluding || m->kind == mapformat::kMeshSeeThrough)) {
            meshManager_->AddToDrawList(MeshDrawList::kSeeThrough, m);
            continue;
        }
        ListByKind(*meshManager_, m);
    }
}

void COctree::SortLists(const D3DXMATRIX& v) {
    if (!meshManager_)
        return;
    // Puts meshes with the same texture next to each other. std::sort is not stable, so the order
    // within one texture is not fixed.
    auto byTexture = [](const CMesh* a, const CMesh* b) { return a->textureId < b->textureId; };
    for (int list : {MeshDrawList::kOpaque, MeshDrawList::kSeeThrough, MeshDrawList::kCloth}) {
        CMesh** l = meshManager_->DrawList(list);
        std::sort(l, l + meshManager_->DrawCount(list), byTexture);
    }
    CMesh** glows = meshManager_->DrawList(MeshDrawList::kGlow);
    const int n = meshManager_->DrawCount(MeshDrawList::kGlow);
    for (int i = 0; i < n; ++i) {
        CMesh* m = glows[i];
        // The view-space z of the mesh's origin, from the third column of the view. With an
        // identity rotation, v._43 = 5 and a mesh at z = 20 it is 25.
        m->viewDepth = v._13 * m->world._41 + v._23 * m->world._42 + v._33 * m->world._43 + v._43;
    }
    // Far to near for the additive blending. The depths are compared as they are: a difference
    // truncated to an integer is no strict weak ordering.
    std::sort(glows, glows + n, [](const CMesh* a, const CMesh* b) {
        return a->viewDepth > b->viewDepth;
    });
}

// Takes in everything without culling: all terrain cells are made visible and each mesh is listed
// by its kind, animated ones included. The flag on the mesh keeps it from entering the recolour
// list twice.
void COctree::CollectAll() {
    if (PathTerrain* terrain = FindTerrainCells()) {
        const int rows = terrain->CellRows(), columns = terrain->CellColumns();
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c)
                if (TerrainCell* cell = terrain->CellAt(c, r))
                    cell->visible = 1;
    }
    if (!meshManager_)
        meshManager_ = FindMeshManager();
    if (!meshManager_)
        return;
    for (int32_t i = 0; i < meshManager_->MeshCount(); ++i) {
        CMesh* m = meshManager_->MeshAt(i);
        m->EnsureColourBuffer();
        if (!m->recolourListed && meshManager_->AddToRecolourList(m))
            m->recolourListed = 1;
        ListByKind(*meshManager_, m);
    }
}

namespace {

// Boxes that merely touch are not disjoint, so such meshes are still drawn.
bool BoxesDisjoint(const CMesh& m, const D3DXVECTOR3& mn, const D3DXVECTOR3& mx) {
    return m.boundsMax.x < mn.x || mx.x < m.boundsMin.x || m.boundsMax.y < mn.y ||
           mx.y < m.boundsMin.y || m.boundsMax.z < mn.z || mx.z < m.boundsMin.z;
}

}  // namespace

void COctree::DrawCellMeshesInBoxForDecal(const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax,
                                          SpaceCell* cell, rozu::cTexture* texture) {
    if (!cell)
        return;
    for (CMesh* m : cell->meshes)
        if (Usable(m) && !BoxesDisjoint(*m, boxMin, boxMax))
            m->DrawProjectedDecal(texture);
}

// Shortens a segment at its nearest crossing with the meshes of the flat cells. end is changed
// only when true is returned; with the tree form loaded the answer is false. Crossings 10000 units
// or more from start are ignored.
bool COctree::ClipSegmentToSpace(D3DXVECTOR3& end, const D3DXVECTOR3& start) {
    if (!space_)
        return false;
    float best = 10000.0f;
    bool found = false;
    D3DXVECTOR3 hit(0, 0, 0), normal(0, 0, 0);
    auto crosses = [](const MeshTriangle& t, const D3DXVECTOR3& a, const D3DXVECTOR3& b,
                      float& fromA) {
        // A ray has no far end, so the triangle must be hit from both ends; only then does it lie
        // between them.
        const D3DXVECTOR3 ab = b - a, ba = a - b;
        float d1 = 0, d2 = 0;
        if (!gfx::D3DXIntersectTri(&t.corner[0], &t.corner[1], &t.corner[2], &b, &ba, nullptr,
                                   nullptr, &d1) ||
            !gfx::D3DXIntersectTri(&t.corner[0], &t.corner[1], &t.corner[2], &a, &ab, nullptr,
                                   nullptr, &d2))
            return false;
        // The direction is not normalised, so d2 is a fraction of the segment: 0.25 of a length of
        // 40 is 10 units from a.
        fromA = d2 * gfx::D3DXVec3Length(&ab);
        return true;
    };
    for (int c = 0; c < space_->CellCount(); ++c) {
        SpaceCell* cell = space_->CellAt(c);
        if (!cell || !SegmentTouchesBox(start, end, cell->minimum, cell->maximum))
            continue;
        for (CMesh* m : cell->meshes) {
            if (!Usable(m) || !SegmentTouchesBox(start, end, m->boundsMin, m->boundsMax))
                continue;
            for (const MeshTriangle& t : m->collisionTriangles) {
                float distance = 0;
                // The second try moves the end 2 units against the triangle's normal, which also
                // catches an end that stops just in front of the surface.
                const D3DXVECTOR3 moved = end - t.normal * 2.0f;
                if (!crosses(t, start, end, distance) && !crosses(t, start, moved, distance))
                    continue;
                if (distance < best) {
                    best = distance;
                    D3DXVECTOR3 dir = end - start;
                    gfx::D3DXVec3Normalize(&dir, &dir);
                    hit = start + dir * distance;
                    normal = t.normal;
                    found = true;
                }
            }
        }
    }
    // The new end stands 2 units off the surface along its normal: a hit on a floor at height 0
    // gives height 2.
    if (found)
        end = hit + normal * 2.0f;
    return found;
}

// Returns how many meshes were drawn; a null cell gives 0.
int COctree::DrawCellMeshesInBox(const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax,
                                 SpaceCell* cell) {
    if (!cell)
        return 0;
    int drawn = 0;
    for (CMesh* m : cell->meshes) {
        if (!Usable(m) || BoxesDisjoint(*m, boxMin, boxMax))
            continue;
        m->DrawShadowReceiver(nullptr);
        ++drawn;
    }
    return drawn;
}
