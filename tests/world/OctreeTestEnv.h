#pragma once
// The octree tests' surroundings: a terrain grid of 129-wide rows (class 5) that clears its
// visible flags on message 1050, a camera (class 6) and a local player answering the position
// query, a view from a look-at, and a map built from render-unit and mesh descriptions.
#include <memory>
#include <vector>

#include "OctreeSections.h"
#include "WorldSections.h"
#include "WorldTestEnv.h"
#include "framework/GameGlobals.h"
#include "framework/ObjectMessage.h"
#include "world/map/MapFile.h"
#include "world/mesh/CMesh.h"
#include "world/mesh/CMeshMng.h"
#include "world/octree/COctree.h"
#include "world/terrain/TerrainCell.h"

namespace worldtest {

class FakeTerrain : public OBJECT, public PathTerrain {
public:
    FakeTerrain(int rows, int columns, float cellSize = 40.0f)
        : OBJECT(false), rows_(rows), columns_(columns) {
        classId = ObjectClassId::kTerrain;
        cells.resize(static_cast<size_t>(rows) * kTerrainRowStride);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < columns; ++c) {
                TerrainCell& cell = cells[static_cast<size_t>(r) * kTerrainRowStride + c];
                cell.boxMin = {c * cellSize, 0, r * cellSize};
                cell.boxMax = {(c + 1) * cellSize, 10, (r + 1) * cellSize};
            }
    }
    intptr_t OnMessage(int kind, intptr_t, intptr_t) override {
        if (kind == OctreeMessage::kClearCellFlags) {
            ++clears;
            for (TerrainCell& c : cells)
                c.visible = 0;
        }
        return 1;
    }
    int CellRows() const override { return rows_; }
    int CellColumns() const override { return columns_; }
    TerrainCell* CellAt(int x, int z) override {
        if (x < 0 || z < 0 || x >= columns_ || z >= rows_)
            return nullptr;
        return &cells[static_cast<size_t>(z) * kTerrainRowStride + x];
    }
    bool GetTopHeight(platform::gfx::D3DXVECTOR3&, int) override { return true; }
    int VisibleCount() const {
        int n = 0;
        for (const TerrainCell& c : cells)
            n += c.visible;
        return n;
    }

    std::vector<TerrainCell> cells;
    int clears = 0;

private:
    int rows_, columns_;
};

// An object at a fixed point: its position query (1002, parameter 0) answers its world matrix,
// whose translation row is the point, as a character's does.
class PositionedObject : public OBJECT {
public:
    PositionedObject(int32_t cls, platform::gfx::D3DXVECTOR3 p) : OBJECT(false), position(p) {
        classId = cls;
    }
    intptr_t OnMessage(int kind, intptr_t param, intptr_t) override {
        if (kind != ObjectMessageKind::kPositionQuery || param != 0)
            return 0;
        platform::gfx::D3DXMatrixTranslation(&world_, position.x, position.y, position.z);
        return reinterpret_cast<intptr_t>(&world_);
    }
    platform::gfx::D3DXVECTOR3 position;

private:
    platform::gfx::D3DXMATRIX world_;
};

class FakePlayerLink final : public LocalPlayerLink {
public:
    explicit FakePlayerLink(OBJECT* o) : object(o) {}
    OBJECT* PlayerObject() override { return object; }
    int32_t SelectedTargetSlot() const override { return 0xFFFF; }
    void SetSelectedTargetSlot(int32_t) override {}
    OBJECT* object;
};

inline WorldFrameValues& TestView() {
    static WorldFrameValues v;
    return v;
}
inline WorldFrameValues TestViewSource() {
    return TestView();
}

// A square wall of half-size h in the x-y plane (two triangles), for units that block the view.
inline datatool::RenderUnitDesc WallUnit(int32_t id, float h) {
    datatool::RenderUnitDesc u;
    u.id = id;
    u.vertices = {{{-h, -h, 0}, {0, 0, -1}, 0, 0},
                  {{h, -h, 0}, {0, 0, -1}, 1, 0},
                  {{h, h, 0}, {0, 0, -1}, 1, 1},
                  {{-h, h, 0}, {0, 0, -1}, 0, 1}};
    u.indices = {0, 1, 2, 0, 2, 3};
    return u;
}

// A mesh of the 4-vertex wall unit at (x, y, z) with a box of half-size h around it.
inline datatool::MeshDesc PlacedMesh(int32_t id, float x, float y, float z, float h = 1.0f,
                                     int32_t kind = mapformat::kMeshOrdinary, int32_t unit = 1) {
    datatool::MeshDesc m;
    m.meshId = id;
    m.unitId = unit;
    m.kind = kind;
    m.world[12] = x, m.world[13] = y, m.world[14] = z;
    m.boundsMax = {x + h, y + h, z + h};
    m.boundsMin = {x - h, y - h, z - h};
    if (kind == mapformat::kMeshOrdinary || kind == mapformat::kMeshSeeThrough)
        datatool::FillMeshColours(m, 4, 0xFF808080);
    return m;
}

// A node description with a box, as a leaf or an inner node.
inline datatool::OctreeNodeDesc Node(int32_t id, std::array<float, 3> mn, std::array<float, 3> mx,
                                     bool leaf) {
    datatool::OctreeNodeDesc n;
    n.id = id;
    n.minimum = mn;
    n.maximum = mx;
    for (int i = 0; i < 3; ++i)
        n.centre[i] = (mn[i] + mx[i]) * 0.5f;
    n.leaf = leaf ? 1 : 0;
    return n;
}

// A root with one leaf child covering [-500, 500]^3 that lists the given meshes.
inline datatool::OctreeNodeDesc OneLeaf(std::vector<int32_t> ids,
                                        std::vector<std::pair<int32_t, int32_t>> cells = {}) {
    datatool::OctreeNodeDesc root = Node(0, {-500, -500, -500}, {500, 500, 500}, false);
    datatool::OctreeNodeDesc leaf = Node(1, {-500, -500, -500}, {500, 500, 500}, true);
    leaf.meshIds = std::move(ids);
    leaf.cells = std::move(cells);
    root.children.emplace_back(0, leaf);
    return root;
}

struct OctreeFixture : WorldFixture {
    std::unique_ptr<CRenderUnitMng> units;
    std::unique_ptr<CMeshMng> meshes;
    std::unique_ptr<FakeTerrain> terrain;
    std::unique_ptr<PositionedObject> camera, player;
    std::unique_ptr<FakePlayerLink> playerLink;
    std::unique_ptr<COctree> octree;

    void SetUp() override {
        WorldFixture::SetUp();
        ResetGameGlobalsForTests();
        SetWorldFrameSource(&TestViewSource);
        TestView() = WorldFrameValues{};
        platform::gfx::D3DXMatrixIdentity(&TestView().view);
        platform::gfx::D3DXMatrixIdentity(&TestView().viewProjection);
    }
    void DropWorld() override {
        octree.reset();
        meshes.reset();
        units.reset();
        terrain.reset();
        SetGameCamera(nullptr);
        SetLocalPlayer(nullptr);
        playerLink.reset();
        camera.reset();
        player.reset();
        SetWorldFrameSource(nullptr);
        ResetGameGlobalsForTests();
    }

    void BuildMap(const std::vector<datatool::MeshDesc>& list, float version = 1.4f,
                  std::vector<datatool::RenderUnitDesc> unitList = {WallUnit(1, 1.0f)}) {
        MapFileVersion() = version;
        const auto ub = datatool::RenderUnitSection(unitList, version);
        units = std::make_unique<CRenderUnitMng>();
        units->Init(dev->device, 0);
        MapFileReader ur(ub.data(), ub.size());
        ASSERT_TRUE(units->Load(ur));
        datatool::MeshSectionDesc d;
        d.meshes = list;
        const auto mb = datatool::MeshSection(d, version);
        meshes = std::make_unique<CMeshMng>();
        MapFileReader mr(mb.data(), mb.size());
        ASSERT_TRUE(meshes->Load(mr, dev->device, 0));
        // Colour buffers as the terrain would give the meshes near the player.
        for (int32_t i = 0; i < meshes->MeshCount(); ++i)
            meshes->MeshAt(i)->EnsureColourBuffer();
    }
    void Terrain(int rows, int columns) { terrain = std::make_unique<FakeTerrain>(rows, columns); }
    // Reads a tree section; the result of COctree::Load.
    int ReadTree(const datatool::OctreeNodeDesc& root) {
        datatool::OctreeBytes b;
        datatool::WriteOctreeSection(b, root);
        return ReadBytes(b, 0);
    }
    int ReadBytes(const std::vector<uint8_t>& b, int flat) {
        octree = std::make_unique<COctree>();
        octree->SetMeshManager(meshes.get());
        MapFileReader r(b.data(), b.size());
        return octree->Load(r, flat);
    }
    // The camera at eye looking at `at`; the far distance of the frustum is `far`.
    void Look(platform::gfx::D3DXVECTOR3 eye, platform::gfx::D3DXVECTOR3 at, float far = 1000.0f,
              float aspect = 1.0f) {
        const platform::gfx::D3DXVECTOR3 up(0, 1, 0);
        platform::gfx::D3DXMatrixLookAtLH(&TestView().view, &eye, &at, &up);
        if (!camera) {
            camera = std::make_unique<PositionedObject>(ObjectClassId::kCamera, eye);
            SetGameCamera(camera.get());
        }
        camera->position = eye;
        if (octree)
            octree->SetProjection(3.14159265f / 4, aspect, 1.0f, far);
    }
    void Player(platform::gfx::D3DXVECTOR3 p) {
        player = std::make_unique<PositionedObject>(ObjectClassId::kDefault, p);
        playerLink = std::make_unique<FakePlayerLink>(player.get());
        SetLocalPlayer(playerLink.get());
    }
    // A map of the given meshes, a one-leaf tree over them and the camera at the origin looking
    // along +z (an identity view: world and camera space agree).
    void Scene(const std::vector<datatool::MeshDesc>& list) {
        BuildMap(list);
        std::vector<int32_t> ids;
        for (const auto& m : list)
            ids.push_back(m.meshId);
        ASSERT_EQ(ReadTree(OneLeaf(ids)), 1);
        Look({0, 0, 0}, {0, 0, 1});
    }

    void Update() { octree->OnMessage(OctreeMessage::kViewChanged, 0, 0); }
    std::vector<int32_t> ListIds(int list) {
        std::vector<int32_t> ids;
        for (int i = 0; i < meshes->DrawCount(list); ++i)
            ids.push_back(meshes->DrawList(list)[i]->meshId);
        return ids;
    }
    std::vector<int32_t> CandidateIds() {
        std::vector<int32_t> ids;
        for (int i = 0; i < meshes->CandidateCount(); ++i)
            ids.push_back(meshes->Candidates()[i]->meshId);
        return ids;
    }
};

}  // namespace worldtest
